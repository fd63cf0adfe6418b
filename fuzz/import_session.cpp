// tlgimport's text command sessions: the input is what the user types on
// standard input, in a session that starts as "tlgimport -t sample.tlg"
// does, in a folder that also holds a GrADS data set, a VIS file and a KBDF
// file to read. Each line is taken as the command loop takes it (read to
// its end, refused when too long, echoed, passed over when empty or a
// comment) and handed to the command parser; prompted level values are
// read from the same input.
//
// A line that would end the program (exit, quit, visualize, which also
// starts the visualizer) ends the session here, and a line naming anything
// outside the folder (any '/') is passed over, so that make writes only
// there; what a session wrote is removed after it.
#include <cstdio>
#include <memory>
#include <string>

#include "../tests/import/foreign_files.h"
#include "harness.h"
#include "import/database.h"
#include "import/formats.h"
#include "import/importer.h"
#include "import/text_ui.h"

namespace talvor::fuzz {
namespace {

namespace im = talvor::importer;

std::string folder;
const std::vector<std::string> FIXTURES = {"sample.tlg", "model.ctl", "model.dat", "run.vis", "KBDF0001"};

bool ends_the_program(const std::string& line) {
  const std::vector<std::string> w = im::tokenize(line);
  return !w.empty() && (w[0] == "exit" || w[0] == "quit" || w[0] == "visualize");
}

void session(im::grid_db* db, tlgstruct* out) {
  std::string line;
  bool too_long;
  while (im::read_command_line(&line, &too_long)) {
    if (too_long) {
      std::printf("Error: line too long, %zu characters is limit\n", im::MAX_INPUT_LINE);
      continue;
    }
    std::printf(">> %s\n", line.c_str());
    if (line.empty() || line[0] == '#' || line.find('/') != std::string::npos) continue;
    if (ends_the_program(line)) return;
    im::parse_command(line, db, out);
  }
}

void one(const uint8_t* data, size_t size) {
  const std::string& typed = input_file(data, size);
  in_folder here(folder);
  if (!std::freopen(typed.c_str(), "r", stdin)) std::abort();
  // Both records are large: not on the stack.
  const auto db = std::make_unique<im::grid_db>();
  static tlgstruct out;
  tlgInitStruct(&out);
  im::path.clear();
  im::Debug = 0;
  im::get_file_info("sample.tlg", db.get());
  im::analyze_grids(db.get());
  im::select_all(db.get(), im::SELECT_ALL, 1);
  im::setup_defaults(db.get(), &out, 1, 1, 1);
  im::DB = db.get();
  im::TLGout = &out;
  im::MaxNl = im::compute_maxnl(&out);
  session(db.get(), &out);
  std::fflush(stdout);
  im::DB = nullptr;
  im::TLGout = nullptr;
  remove_all_but(folder, FIXTURES);
}

void init() {
  if (!folder.empty()) return;
  folder = scratch_folder("import_session");
  const std::string grads = std::string(TALVOR_SOURCE_DIR) + "/tests/import/grads/";
  const std::vector<std::string> kbdf = kbdf_seed_files();
  if (!write_sample_grid(folder + "/sample.tlg", 1) ||
      !write_file(folder + "/model.ctl", read_file(grads + "model.ctl")) ||
      !write_file(folder + "/model.dat", read_file(grads + "model.dat")) ||
      !write_file(folder + "/run.vis", talvor::test::vis::vis_file({})) || kbdf.empty() ||
      !write_file(folder + "/KBDF0001", kbdf_expand(kbdf[0])))
    std::abort();
}

// Sessions through every command, as the importer's tests type them.
void seeds(const std::string& dir) {
  write_numbered(dir, "session", {
      "list\nlist vars\nlist variables\nlist v\nlist times\nlist proj\nlist vcs\ninfo\nomit var T\nlist\n"
      "keep var Nope\nomit all\nkeep var T\nkeep all\nomit timestep 2\nkeep timesteps 1 2\n"
      "omit times 95001 120000 95002 0\nkeep time 99001 20000\nomit vcs 2\nomit proj 1\nkeep proj 1\n"
      "keep proj 5\nkeep vcs 9\nkeep\nkeep bogus\nkeep var\nkeep timestep\nkeep time 1\nkeep timestep abc\n",
      "rows 30\nrows abc\nrows 1\ncolumns 40\nlevels 5 6\nlevels 1\nlevels 4\n"
      "proj lambert 60 30 -50 25 90 100\ninfo\nproj polar 60 90 14.5 24.5 100\ninfo\n"
      "proj generic 10 20 0.5 0.25\ninfo\nproj linear 50\nproj foo 1\nproj 9\nproj 1\nproj\n"
      "vert unequal 1 2 4\ninfo\nvert pressure 1000 850 700\ninfo\nvert equal 0 0.5\nvert generic 2 0.5\n"
      "vert 7\nvert foo bar\nvert\nvert 1\nmake out.tlg\n",
      "levels 3\nvert unequal\n1\n2.5\n4\ninfo\nvert pressure\n1000\n500\nx\ninfo\nmake p.tlg\n",
      "read model.ctl\nread run.vis\nread KBDF0001\nlist\nlist vars\nlist proj\nlist vcs\n"
      "keep vcs 2\nrows 10\ncol 12\nmake all.tlg\nread\nread a b\nmake\nread nosuch\n",
      "# a comment\n\nhelp\nhelp intro\nhelp list\nhelp keep\nhelp omit\nhelp make\nhelp visualize\n"
      "help exit\nhelp read\nhelp info\nhelp rows\nhelp col\nhelp lev\nhelp proj\nhelp vertical\n"
      "help nosuch\nfrobnicate now\nquit\nlist\n",
  });
}

}  // namespace

extern const target import_session_target = {"import_session", init, one, seeds};

}  // namespace talvor::fuzz
