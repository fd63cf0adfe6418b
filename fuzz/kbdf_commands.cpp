// The commands of grdcalc and grdutil on a KBDF file: the input is a byte
// choosing the program (even: grdcalc, odd: grdutil), a command line (its
// NUL-separated words after the program name) and, after the separator
// below, the file KBDF0001 in the compact form of harness.h. The command
// runs as the program runs it, in a folder of its own: grdcalc's listings,
// statistics, copies, derived grids and time commands read the file's
// directory and grids and write their results back into it; grdutil's
// copies read every grid of the file into a new one, its listings and
// description writes read the header.
//
// A number the command line cannot give ends the program, as the tools do
// on a bad number, and so do grdutil's copy of a file onto itself, its
// making of a file with no room and grdcalc's shift of a grid it cannot
// shift; such an input is passed over here. Every word is looked up as a number but the
// command, grdcalc's MAK option and fill value, grdutil's REN and the
// values of -NAME: a line runs only when those read as numbers.
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "sarvic/kbdf.h"
#include "sarvic/runtime.h"
#include "sarvic/sarvic.h"

extern "C" void grdcalc_main0_();
extern "C" void grdutil_main0_();

namespace talvor::fuzz {
namespace {

namespace sv = talvor::sarvic;
namespace rt = talvor::sarvic::rt;

constexpr std::string_view SEPARATOR("\0--kbdf--\0", 10);

std::string folder;

struct program {
  const char* name;
  void (*main)();
};
const program PROGRAMS[] = {{"grdcalc", grdcalc_main0_}, {"grdutil", grdutil_main0_}};

bool keyword_word(const std::string& w) { return !w.empty() && w[0] == '-' && !(w.size() > 1 && w[1] >= '0' && w[1] <= '9'); }

// Whether a keyword word names -NAME (at least "-N"): its values are texts.
bool names_the_name(const std::string& w) { return w.size() >= 2 && std::string_view("NAME").starts_with(w.substr(1)); }

// The positional arguments (upper-cased, the command first) and whether
// every number looked up among the words reads.
bool numbers_read(bool grdcalc, const std::vector<std::string>& words, std::vector<std::string>& positional) {
  std::vector<std::string> up;
  for (const std::string& w : words) up.push_back(rt::upper(w));
  const std::string command = up.empty() ? "" : up[0].substr(0, 3);
  const bool fill = grdcalc && command == "MAK" && up.size() > 2 && up[2].starts_with("FIL");
  bool texts = false;  // within the values of -NAME
  bool keywords = false;
  for (const std::string& w : up) {
    if (keyword_word(w)) {
      texts = grdcalc && names_the_name(w);
      keywords = true;
      continue;
    }
    if (!keywords) positional.push_back(w);
    const size_t position = keywords ? 0 : positional.size();
    if (texts || position == 1) continue;
    if (grdcalc && command == "MAK" && position == 3) continue;
    if (!grdcalc && (command == "MOV" || command == "COP") && position == 4) continue;
    // Numbers are read from a word's first 12 characters.
    const std::string head = w.substr(0, 12);
    if (fill && position == 4 ? !(head == "MISS" || reads_double(head)) : !reads_int(head)) return false;
  }
  return true;
}

// Positional argument k read as grdutil reads it (its numbers read).
int number_at(const std::vector<std::string>& positional, size_t k, int def) {
  int32_t v = def;
  if (k <= positional.size() && !rt::trim(positional[k - 1].substr(0, 12)).empty())
    rt::read_int(positional[k - 1].substr(0, 12), v);
  return v;
}

std::string command_of(const std::vector<std::string>& positional) {
  return positional.empty() ? "" : positional[0].substr(0, 3);
}

// grdutil's copy of a file onto itself ends the program, and so does the
// making of a file with no room for a value.
bool grdutil_stops(const std::vector<std::string>& positional) {
  const std::string command = command_of(positional);
  if (command == "MAK") return number_at(positional, 3, 9000) <= 0;
  if (command != "MOV" && command != "COP") return false;
  const int source = number_at(positional, 2, 0);
  return number_at(positional, 3, source) == source;
}

// grdcalc's shift of a grid in a projection other than the two it can
// shift ends the program: LAG and INT run only on files whose grids all can
// be shifted (a file whose directory does not read gives no grid to shift).
bool grdcalc_stops(const std::vector<std::string>& positional) {
  const std::string command = command_of(positional);
  if (command != "LAG" && command != "INT") return false;
  sv::KbdfDirectory dir;
  if (sv::kbdf_read_directory("KBDF0001", dir) != sv::KbdfProblem::None) return false;
  for (const sv::KbdfWords& e : dir.entries)
    if (e[sv::E_SIZE] > 0 && e[sv::E_PROJECTION] != 1 && e[sv::E_PROJECTION] != 4) return true;
  return false;
}

void one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const program& p = PROGRAMS[data[0] % std::size(PROGRAMS)];
  const bool grdcalc = p.main == grdcalc_main0_;
  const auto [line, file] = split_at({reinterpret_cast<const char*>(data) + 1, size - 1}, SEPARATOR);
  std::vector<std::string> words = split_at_nul(reinterpret_cast<const uint8_t*>(line.data()), line.size());
  if (words.size() >= size_t{sv::MAXWORDS}) words.resize(sv::MAXWORDS - 1);
  std::vector<std::string> positional;
  if (!numbers_read(grdcalc, words, positional) || (!grdcalc && grdutil_stops(positional))) return;
  std::vector<char*> argv;
  std::string name = p.name;
  argv.push_back(name.data());
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  in_folder here(folder);
  sv::lw_close_all();
  remove_all_but(folder, {});
  if (!write_file("KBDF0001", kbdf_expand(file))) std::abort();
  if (grdcalc && grdcalc_stops(positional)) return;
  if (!sv::set_arguments(static_cast<int>(argv.size() - 1), argv.data())) return;
  p.main();
  sv::lw_close_all();
}

void init() {
  if (folder.empty()) folder = scratch_folder("kbdf_commands");
}

// Every command of the programs' tests, on each KBDF file of the tools' routines.
void seeds(const std::string& dir) {
  const std::vector<std::vector<std::string>> grdcalc = {
      {"LIS"},
      {"LIS", "1", "3", "-DEBUG"},
      {"DEL", "2"},
      {"INF"},
      {"INF", "1", "3"},
      {"GET", "1", "1", "3", "1", "5"},
      {"COP", "1", "4", "-NAME", "UCOP"},
      {"MAK", "1", "SPD", "-V", "1"},
      {"MAK", "1", "SUB", "1"},
      {"MAK", "1", "SUBL", "1", "-GRID", "6"},
      {"MAK", "1", "FIL", "MISS", "1", "2"},
      {"MAK", "3", "FIL", "2.5", "2", "9", "-GRID", "9"},
      {"ADD", "1", "1", "1", "-NAME", "SUM"},
      {"RH", "1", "1", "1"},
      {"THE", "1", "1", "500"},
      {"W", "1", "1", "1", "-GRID", "4"},
      {"LAG", "1", "96124", "0", "5", "-3"},
      {"INT", "1", "96123", "130000", "-LAG", "2", "3", "-SETDEL", "2", "2"},
      {"AVE", "6", "1", "3"},
      {"AVE", "6", "1", "3", "96123", "180000"},
  };
  const std::vector<std::vector<std::string>> grdutil = {
      {"COP", "1", "2"},
      {"MOV", "1", "3", "REN"},
      {"MAK", "2", "500"},
      {"DIR", "1", "96200", "12"},
      {"LIS", "1", "3", "-PRO", "0", "0", "-DAY", "96000", "0"},
      {"DEL", "1", "1"},
      {"SET", "1"},
  };
  std::vector<std::string> inputs;
  for (const std::string& file : kbdf_seed_files())
    for (int which : {0, 1})
      for (const std::vector<std::string>& l : which == 0 ? grdcalc : grdutil) {
        std::string in(1, static_cast<char>(which));
        for (const std::string& w : l) in += w + '\0';
        inputs.push_back(in + std::string(SEPARATOR) + file);
      }
  write_numbered(dir, "command", inputs);
}

}  // namespace

extern const target kbdf_commands_target = {"kbdf_commands", init, one, seeds};

}  // namespace talvor::fuzz
