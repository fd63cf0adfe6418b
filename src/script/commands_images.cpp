// Script commands for window images, the settings files and the pause.
#include <cstring>
#include <string>

#include "api/restore.h"
#include "api/settings.h"
#include "api/talvor.h"
#include "api/window_api.h"
#include "script/commands.h"
#include "script/commands_bind.h"

namespace talvor::script::detail {

// The formats that can be written now, as a braced list of their names.
// Takes any words.
int cmd_get_image_formats(ClientData, Tcl_Interp* interp, int, const char*[]) {
  int formats = talvor_get_image_formats();
  static const struct {
    int bit;
    const char* name;
  } names[] = {
      {TALVOR_RGB, "TALVOR_RGB "}, {TALVOR_GIF, "TALVOR_GIF "},           {TALVOR_XWD, "TALVOR_XWD "},
      {TALVOR_PS, "TALVOR_PS "},   {TALVOR_COLOR_PS, "TALVOR_COLOR_PS "},
  };
  std::string text = "{ ";
  for (const auto& n : names)
    if (formats & n.bit) text += n.name;
  text += "}";
  tcl_set_result(interp, "%s", text.c_str());
  return TCL_OK;
}

namespace {

int cmd_save_window(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 3, 3)) return TCL_ERROR;
  static const struct {
    const char* name;
    int format;
  } formats[] = {
      {"TALVOR_RGB", TALVOR_RGB}, {"TALVOR_GIF", TALVOR_GIF},           {"TALVOR_XWD", TALVOR_XWD},
      {"TALVOR_PS", TALVOR_PS},   {"TALVOR_COLOR_PS", TALVOR_COLOR_PS},
  };
  int format = 0;
  for (const auto& f : formats)
    if (std::strcmp(f.name, argv[3]) == 0) format = f.format;
  if (format == 0) {
    tcl_set_result(interp, "talvor_save_window: bad format");
    return TCL_ERROR;
  }
  return error_check(interp, argv[0], talvor_save_window(word_to_int(argv[1]), argv[2], format));
}

// Writes the settings script of a context.
int cmd_save(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], tcl_save(word_to_int(argv[1]), argv[2]));
}

// Reads a binary settings file into a context.
int cmd_restore(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 2, 2)) return TCL_ERROR;
  return error_check(interp, argv[0], talvor_restore(word_to_int(argv[1]), argv[2]));
}

// Pauses for a number of milliseconds; nothing else runs meanwhile.
int cmd_sleep(ClientData, Tcl_Interp* interp, int argc, const char* argv[]) {
  if (!arg_check(interp, argv[0], argc, 1, 1)) return TCL_ERROR;
  talvor::script::sleep_milliseconds(word_to_int(argv[1]));
  tcl_set_result(interp, "%s", "");
  return TCL_OK;
}

const CommandEntry image_table[] = {
    {"talvor_save_window", cmd_save_window},
    {"talvor_save", cmd_save},
    {"talvor_restore", cmd_restore},
    {"talvor_sleep", cmd_sleep},
};

}  // namespace

TALVOR_CMD_GROUP(image_commands, image_table)

}  // namespace talvor::script::detail
