// Seam: the KBDF, GrADS and VIS readers are not built yet. Their files are
// recognised, and reading one says that it cannot be read; the readers
// replace this file, keeping the entry points of readers.h.
#include <cstdio>

#include "import/readers.h"

namespace talvor::importer {

namespace {
int not_readable(const char* name, const char* format) {
  std::printf("Warning:  %s is a %s; this importer can't read those yet\n", name, format);
  return 0;
}
}  // namespace

int get_kbdf_info(const char* name, grid_db*) { return not_readable(name, "KBDF 3-D grid file"); }
values get_kbdf_data(const grid_info*) { return nullptr; }

int get_grads_info(const char* name, grid_db*) { return not_readable(name, "GrADS descriptor"); }
values get_grads_data(const grid_info*) { return nullptr; }

int get_qmvis_info(const char* name, grid_db*) { return not_readable(name, "QM-PEL model VIS file"); }
values get_qmvis_data(const grid_info*) { return nullptr; }

}  // namespace talvor::importer
