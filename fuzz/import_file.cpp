// The importer's input files: format recognition and every reader it hands
// a file to (KBDF directories, GrADS descriptors with their data files, VIS
// files, grid files, and the formats only recognised), as the program reads
// a file named on its command line: the file's grids listed, sorted and
// selected, the output parameters set from them, then each grid's values
// read through its format's data reader.
//
// An input is a byte choosing the file's name (the name decides KBDF and
// GRID files), the file, and after the separator below the bytes of the
// file named "data" beside it (the data file of a descriptor that says
// "DSET ^data"). A KBDF file is given in the compact form of harness.h.
#include <memory>
#include <string>
#include <string_view>

#include "../tests/import/foreign_files.h"
#include "harness.h"
#include "import/database.h"
#include "import/formats.h"
#include "import/importer.h"

namespace talvor::fuzz {
namespace {

namespace im = talvor::importer;

constexpr std::string_view SEPARATOR("\0--data--\0", 10);
const char* const NAMES[] = {"KBDF0001", "GRID0001", "input"};
// Grids whose values are read per input at most (a descriptor may list
// 400 steps of 30 variables; every grid goes through the same reading).
constexpr int MAX_GRIDS_READ = 64;

std::string folder;

void read_as_the_program_does(const char* name) {
  // Both records are large: not on the stack.
  const auto db = std::make_unique<im::grid_db>();
  static tlgstruct out;
  tlgInitStruct(&out);
  im::get_file_info(name, db.get());
  im::analyze_grids(db.get());
  im::select_all(db.get(), im::SELECT_ALL, 1);
  im::setup_defaults(db.get(), &out, 1, 1, 1);
  im::print_grid_list(db.get());
  int n = 0;
  for (const im::grid_info* g = db->FirstGrid; g && n < MAX_GRIDS_READ; g = g->Next, n++) im::get_file_data(g);
}

void one(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const auto [file, beside] = split_at({reinterpret_cast<const char*>(data) + 1, size - 1}, SEPARATOR);
  const size_t which = data[0] % std::size(NAMES);
  in_folder here(folder);
  remove_all_but(folder, {});
  if (!write_file(NAMES[which], which == 0 ? kbdf_expand(file) : std::string(file)) ||
      !write_file("data", std::string(beside)))
    std::abort();
  read_as_the_program_does(NAMES[which]);
}

void init() {
  if (folder.empty()) folder = scratch_folder("import_file");
}

std::string input(int name, const std::string& file, const std::string& beside = "") {
  std::string in(1, static_cast<char>(name));
  in += file;
  if (!beside.empty()) in += std::string(SEPARATOR) + beside;
  return in;
}

// A descriptor with its data file named "data" beside it.
std::string descriptor_for_data(std::string text) {
  const size_t at = text.find('^');
  const size_t end = text.find('\n', at);
  return at == std::string::npos ? text : text.replace(at, end - at, "^data");
}

// KBDF files from the tools' routines, GrADS data sets (one GrADS itself
// wrote, kept with the tests, and the tests' descriptor of every keyword),
// VIS files from the tests' encoder, the sample grid file, and a file under
// a GRID name.
void seeds(const std::string& dir) {
  namespace gr = talvor::test::grads;
  namespace vi = talvor::test::vis;
  std::vector<std::string> inputs;
  for (const std::string& k : kbdf_seed_files()) inputs.push_back(input(0, k));
  const std::string fixtures = std::string(TALVOR_SOURCE_DIR) + "/tests/import/grads/";
  inputs.push_back(input(2, descriptor_for_data(read_file(fixtures + "model.ctl")), read_file(fixtures + "model.dat")));
  inputs.push_back(input(2, descriptor_for_data(gr::kEverything), gr::big_endian(gr::everything_data())));
  vi::Vis heights;
  vi::Vis equal;
  equal.nl = 4;
  equal.heights.clear();
  equal.names = {"U", "V", "        "};
  inputs.push_back(input(2, vi::vis_file(heights)));
  inputs.push_back(input(2, vi::vis_file(equal)));
  const std::string grid = scratch_dir() + "/import_seed.tlg";
  if (write_sample_grid(grid, 2)) inputs.push_back(input(2, read_file(grid)));
  inputs.push_back(input(1, std::string(200, 'G')));
  write_numbered(dir, "file", inputs);
}

}  // namespace

extern const target import_file_target = {"import_file", init, one, seeds};

}  // namespace talvor::fuzz
