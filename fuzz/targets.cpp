// The list of harnesses. A new reader's harness adds its target here and
// its name to TALVOR_FUZZ_TARGETS in CMakeLists.txt.
#include "harness.h"

namespace talvor::fuzz {

extern const target grid_file_target, grpak_file_target, topography_target, map_outlines_target,
    sgi_image_target, image_sequence_target, settings_restore_target, script_target,
    expression_target, tlgedit_session_target, color_file_target, command_line_target,
    elevinfo_report_target;

const std::vector<const target*>& targets() {
  static const std::vector<const target*> all = {
      &grid_file_target,       &grpak_file_target,     &topography_target,
      &map_outlines_target,    &sgi_image_target,      &image_sequence_target,
      &settings_restore_target, &script_target,        &expression_target,
      &tlgedit_session_target, &color_file_target,     &command_line_target,
      &elevinfo_report_target,
  };
  return all;
}

const target* find_target(const std::string& name) {
  for (const target* t : targets())
    if (name == t->name) return t;
  return nullptr;
}

}  // namespace talvor::fuzz
