// The fuzzing harnesses: one per reader of outside input.
//
// A harness is three functions: `init` (once per process: files and state
// every input shares), `one` (one input, read the way the program reads such
// a file or text, every result thrown away) and `seeds` (writes the starting
// corpus into a folder, made by the project's own writers and test fixtures).
// Harnesses never judge what they read: a reader must answer any input with a
// message and a failure, and the sanitizers report everything else.
//
// The same harnesses serve three programs: the libFuzzer program of each
// target (main.cpp), the seed writer (make_seeds.cpp) and the replay test of
// the ordinary test run, which feeds every seed and every kept crash file
// (fuzz/regressions/<target>/) through them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run.h"

struct talvor_context;

namespace talvor::fuzz {

struct target {
  const char* name;
  void (*init)();
  void (*one)(const uint8_t* data, size_t size);
  void (*seeds)(const std::string& dir);
};

// Every target, in a fixed order; null when there is no such name.
const std::vector<const target*>& targets();
const target* find_target(const std::string& name);

// ---- Shared by the harnesses ----

// The input as a file of its own (one per process, rewritten for each input).
const std::string& input_file(const uint8_t* data, size_t size);
// A scratch folder of the process, removed at exit.
const std::string& scratch_dir();
// Files read and written whole, by the tests' own helpers (write_file is
// false when it cannot).
using talvor::test::read_file;
using talvor::test::write_file;
// Writes each text as a seed file dir/<prefix><n>, n counting from 0.
void write_numbered(const std::string& dir, const std::string& prefix,
                    const std::vector<std::string>& texts);
// Aborts the fuzzing process when a harness's own set-up failed.
talvor_context* must(talvor_context* ctx);

// The sample data set every context-based harness opens: 3 steps of 5 rows x
// 7 columns, variables T (6 levels), PS (1 level) and Q (4 levels from level
// 2), cylindrical equidistant over 60 N to 25 N and 120 W to 70 W (the map
// generator's region), levels 1 km apart; values 1 byte each. Written once
// per process.
inline constexpr int SAMPLE_ROWS = 5, SAMPLE_COLS = 7, SAMPLE_TIMES = 3;
const std::string& sample_grid();
// Writes a grid file of that shape with the given compression (1, 2 or 4),
// its three variables named as given.
bool write_sample_grid(const std::string& path, int compress,
                       const std::array<std::string, 3>& names = {"T", "PS", "Q"});

// Contexts built by the engine alone (no interface slot, no display). A
// record is several megabytes, and a fresh one per input would cost more
// than reading the input: harnesses make theirs once and open one data set
// after another in them, as a re-opening does.
//
// A new record with a pool of `megabytes` (0: no pool, so that every block
// is an allocation of its own and the sanitizer sees an overrun of any of
// them); null when it cannot be had.
talvor_context* new_context_with_pool(int megabytes);
// Opens a grid file as the record's data set (the old one closed, every
// pool block given back), with the grid cache, a box and the projection;
// `curved` gives the spherical display of the grid. False when a step fails.
bool open_data_set(talvor_context* ctx, const std::string& path, bool curved);
// A new record with the grid file at `path` open as its data set; null when
// any step fails.
talvor_context* context_on(const std::string& path, int megabytes, bool curved);
// The same on the sample data set.
talvor_context* sample_context(int megabytes, bool curved);
void free_context(talvor_context* ctx);

// The interface's slot table and work queue, started without a display.
void start_interface();
// Slot `index` initialised on the sample data set through the interface,
// with the memory setting `megabytes` (0: no pool). False when it failed.
bool open_slot(int index, int megabytes);

// Splits text at its NUL bytes (an empty piece at the end is dropped).
std::vector<std::string> split_at_nul(const uint8_t* data, size_t size);
// The text before the first separator (all of it when there is none) and
// the text after it (empty when there is none).
std::pair<std::string_view, std::string_view> split_at(std::string_view text, std::string_view separator);
// Writes each command line as a seed dir/args<n>: its words, each ended by a NUL.
void write_command_lines(const std::string& dir, const std::vector<std::vector<std::string>>& lines);

// Whether the 3-D grid file tools' number lookups read a text without ending
// the program: an integer (or a blank, which gives the default), a number.
bool reads_int(std::string_view text);
bool reads_double(std::string_view text);

// A folder of the scratch folder, made when missing; every input of a
// harness that uses one starts from what its init left there.
std::string scratch_folder(const std::string& name);
// Runs the readers inside a folder (those that name files relative to the
// working folder, as the 3-D grid file tools do) and goes back after.
class in_folder {
 public:
  explicit in_folder(const std::string& dir);
  ~in_folder();
  in_folder(const in_folder&) = delete;
  in_folder& operator=(const in_folder&) = delete;

 private:
  int back_;
};
// Removes every entry of a folder but the named ones.
void remove_all_but(const std::string& dir, const std::vector<std::string>& keep);

// KBDF files in a form a fuzzer can work on. A real file is at least
// 128064 words long, since the data areas begin there whatever the number
// of slots, and most of it is fill. The compact form holds the header and
// the entries of the first 16 slots (fewer when the header gives fewer),
// then whatever follows the data start: expanding it puts fill words
// between the two. An input shorter than its head is a file cut short
// there; one exactly as long is the directory alone (its later entries
// fill, no data areas). Compacting drops the later entries and the gap
// whatever they hold, so only a file whose later entries and gap are all
// fill expands back to itself (the seeds are such files).
std::string kbdf_expand(std::string_view compact);
std::string kbdf_compact(const std::string& file);
// KBDF files written by the tools' own routines (igmk3d_, igpt3d_, and a
// slot freed as grdcalc frees one), in compact form.
std::vector<std::string> kbdf_seed_files();

}  // namespace talvor::fuzz
