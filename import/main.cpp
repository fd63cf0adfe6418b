// tlgimport: reads grids from files of several formats, lets the user
// choose which go into one output grid file and onto which grid and levels,
// resamples them, writes the file and can start the visualizer on it.
//
//   tlgimport [-t] [-debug] [-path directory] [file ...]
//
// -t runs the text commands on standard input instead of the window
// interface; -path names the directory that relative names given to the
// commands are taken from. Every other argument is an input file, read at
// once. Every message goes to standard output.
#include <cstdio>
#include <cstring>

#include "import/database.h"
#include "import/formats.h"
#include "import/gui.h"
#include "import/text_ui.h"

using namespace talvor::importer;

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  grid_db* db = alloc_grid_db();
  tlgstruct* out = tlgNewStruct();
  if (!db || !out) {
    std::printf("Error: out of memory\n");
    return 1;
  }
  Debug = 0;
  bool text = false;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-t") == 0) {
      text = true;
    } else if (std::strcmp(argv[i], "-debug") == 0) {
      Debug = 1;
    } else if (std::strcmp(argv[i], "-path") == 0) {
      if (i + 1 < argc)
        path = argv[++i];
      else
        std::printf("Warning: -path needs a directory name\n");
    } else {
      get_file_info(argv[i], db);
    }
  }
  analyze_grids(db);
  select_all(db, SELECT_ALL, 1);
  setup_defaults(db, out, 1, 1, 1);
  DB = db;
  TLGout = out;
  if (text) ui_loop(db, out);
  if (!make_gui()) return 1;
  gui_loop(db, out);
}
