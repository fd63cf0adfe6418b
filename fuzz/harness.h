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

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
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
// Writes a grid file of that shape with the given compression (1, 2 or 4).
bool write_sample_grid(const std::string& path, int compress);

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
// A new record with the sample data set open; null when any step fails.
talvor_context* sample_context(int megabytes, bool curved);
void free_context(talvor_context* ctx);

// The interface's slot table and work queue, started without a display.
void start_interface();
// Slot `index` initialised on the sample data set through the interface,
// with the memory setting `megabytes` (0: no pool). False when it failed.
bool open_slot(int index, int megabytes);

// Splits text at its NUL bytes (an empty piece at the end is dropped).
std::vector<std::string> split_at_nul(const uint8_t* data, size_t size);

}  // namespace talvor::fuzz
