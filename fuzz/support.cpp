// What the harnesses share: the input as a file, the scratch folder, the
// sample data set and contexts opened on it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "api/talvor.h"
#include "engine/context.h"
#include "engine/grid_cache.h"
#include "engine/locks.h"
#include "engine/pool.h"
#include "engine/projection.h"
#include "engine/tasks.h"
#include "engine/work_queue.h"
#include "harness.h"
#include "sarvic/kbdf.h"
#include "sarvic/runtime.h"
#include "tlg/tlg.h"

namespace talvor::api {
// Null until the slot table exists; start_interface uses that to tell whether its work has already
// been done.
extern talvor_context** ctx_table;
}

namespace talvor::fuzz {

namespace {

// mkdtemp replaces the six X's inside the string itself, so the returned text is the real folder
// name.
std::string make_scratch_dir() {
  std::string templ = (std::filesystem::temp_directory_path() / "talvor-fuzz-XXXXXX").string();
  if (!mkdtemp(templ.data())) {
    std::perror("talvor fuzz: mkdtemp");
    std::abort();
  }
  return templ;
}

void remove_scratch();

// Never destroyed: the exit handler that removes the folder still needs it.
const std::string& scratch() {
  // The lambda runs once, on the first call. The exit handler is registered only after the folder
  // exists, so when it calls scratch() it gets the stored name back and makes no new folder.
  static const std::string* dir = [] {
    auto* d = new std::string(make_scratch_dir());
    std::atexit(remove_scratch);
    return d;
  }();
  return *dir;
}

void remove_scratch() {
  std::error_code ec;
  std::filesystem::remove_all(scratch(), ec);
}

}  // namespace

const std::string& scratch_dir() { return scratch(); }

void write_numbered(const std::string& dir, const std::string& prefix,
                    const std::vector<std::string>& texts) {
  for (size_t k = 0; k < texts.size(); k++)
    write_file(dir + "/" + prefix + std::to_string(k), texts[k]);
}

talvor_context* must(talvor_context* ctx) {
  if (!ctx) {
    std::fprintf(stderr, "talvor fuzz: a harness context could not be made\n");
    std::abort();
  }
  return ctx;
}

// Each call returns the same path and replaces the contents, so a result is good only until the
// next call.
const std::string& input_file(const uint8_t* data, size_t size) {
  static const std::string path = scratch() + "/input";
  // Rewritten in place: the descriptor stays open for the life of the process.
  static const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  // Emptied first, or a short input would keep the tail of a longer one before it.
  if (fd < 0 || ftruncate(fd, 0) != 0) {
    std::perror("talvor fuzz: input file");
    std::abort();
  }
  size_t done = 0;
  while (done < size) {
    // pwrite may take only part of the data, so the loop goes on from the count reached. The
    // explicit offset makes the descriptor's own position irrelevant.
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      std::perror("talvor fuzz: input file");
      std::abort();
    }
    done += static_cast<size_t>(n);
  }
  return path;
}

// Writes variables of 6, 1 and 4 levels, the third starting at level 2. Names are cut to 9
// characters to fit their buffers, and a false return can leave a partial file behind.
bool write_sample_grid(const std::string& path, int compress, const std::array<std::string, 3>& given) {
  char names[3][10] = {};
  for (int v = 0; v < 3; v++) std::snprintf(names[v], sizeof names[v], "%s", given[size_t(v)].c_str());
  const int nl[3] = {6, 1, 4};
  const int lowlev[3] = {0, 0, 2};
  int times[SAMPLE_TIMES], dates[SAMPLE_TIMES];
  for (int t = 0; t < SAMPLE_TIMES; t++) {
    times[t] = 20000 + 10000 * t;
    dates[t] = 99001;
  }
  // The map generator's region (tools/make_maps): its outlines and its
  // mountain lie inside the box.
  float proj[MAXPROJARGS] = {60.0f, 120.0f, 8.75f, 50.0f / 6.0f};
  float vert[MAXVERTARGS] = {0.0f, 1.0f};
  if (tlgCreate(path.c_str(), SAMPLE_TIMES, 3, SAMPLE_ROWS, SAMPLE_COLS, nl, names, times, dates,
                compress, 1, proj, 1, vert) != 1)
    return false;
  bool ok = tlgSetLowLev(lowlev) == 1 && tlgSetUnits(1, "K") == 1 && tlgSetUnits(2, "Pa") == 1;
  for (int t = 0; ok && t < SAMPLE_TIMES; t++) {
    for (int v = 0; ok && v < 3; v++) {
      std::vector<float> g(size_t{SAMPLE_ROWS} * SAMPLE_COLS * static_cast<size_t>(nl[v]));
      // Values tell step, variable and position apart: t=1, v=2, i=3 gives 1000 + 200 + 3 = 1203.
      // Positions 5, 22, 39 and so on are missing, so readers meet gaps too.
      for (size_t i = 0; i < g.size(); i++)
        g[i] = (i % 17 == 5) ? MISSING : 1000.0f * t + 100.0f * v + static_cast<float>(i % 23);
      ok = tlgWrite(t + 1, v + 1, g.data()) == 1;
    }
  }
  // tlgClose stands first so that the file is closed even when an earlier call failed.
  return tlgClose() == 1 && ok;
}

const std::string& sample_grid() {
  static const std::string path = [] {
    std::string p = scratch() + "/sample.tlg";
    if (!write_sample_grid(p, 1)) {
      std::fprintf(stderr, "talvor fuzz: cannot write the sample grid file\n");
      std::abort();
    }
    return p;
  }();
  return path;
}

talvor_context* new_context_with_pool(int megabytes) {
  talvor_context* c = talvor::engine::new_context();
  // Widened to 64 bits before the shift, since 2048 megabytes would already overflow an int.
  if (c && !talvor::engine::init_memory(c, int64_t{megabytes} << 20)) {
    free_context(c);
    return nullptr;
  }
  return c;
}

// On false the context stays with the caller, half set up; context_on frees it.
bool open_data_set(talvor_context* c, const std::string& path, bool curved) {
  using namespace talvor::engine;
  // As a re-opening does: the old file closed, every pool block given back.
  if (c->G.Mode != 0) tlgCloseFile(&c->G);
  clear_context(c);
  char name[1000];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  float fraction = 0;
  // The grid cache gets two fifths of the context's memory limit, or 104857600 bytes when the
  // limit is zero.
  if (!open_gridfile(c, name) ||
      !init_grid_cache(c, c->memory_limit ? c->memory_limit * 2 / 5 : 104857600, &fraction))
    return false;
  c->Xmin = c->Ymin = -1.0f;
  c->Xmax = c->Ymax = 1.0f;
  c->Zmin = -1.0f;
  c->Zmax = 1.0f;
  c->UserProjection = curved ? PROJ_SPHERICAL : -1;
  c->CurvedBox = curved ? 1 : 0;
  // A flat box is narrowed in Y and Z; a curved one keeps the full -1 to 1 on each axis. The
  // bounds are settled before the two setup calls below.
  if (!curved) c->Ymin = -0.7f, c->Ymax = 0.7f, c->Zmin = -0.3f, c->Zmax = 0.3f;
  return setup_projection(c) && setup_vertical_system(c);
}

talvor_context* context_on(const std::string& path, int megabytes, bool curved) {
  talvor_context* c = new_context_with_pool(megabytes);
  if (c && !open_data_set(c, path, curved)) {
    free_context(c);
    return nullptr;
  }
  return c;
}

talvor_context* sample_context(int megabytes, bool curved) {
  return context_on(sample_grid(), megabytes, curved);
}

void free_context(talvor_context* ctx) { talvor::engine::destroy_context(ctx, 0); }

void start_interface() {
  // The slot table and the queue as talvor_initialize makes them, without
  // the display it also opens.
  if (talvor::api::ctx_table) return;
  talvor::engine::init_sync();
  talvor::engine::init_queue();
  talvor::engine::init_work();
  // Six empty slots. The table is made last because its being non-null marks the sync, queue and
  // work setup as done.
  talvor::api::ctx_table = static_cast<talvor_context**>(std::calloc(6, sizeof(talvor_context*)));
}

// The calls run in this order and stop at the first that does not return 0, so talvor_init_end is
// reached only when every earlier step succeeded.
bool open_slot(int index, int megabytes) {
  start_interface();
  const std::string path = scratch() + "/";
  return talvor_init_begin(index) == 0 && talvor_init_memory(index, megabytes) == 0 &&
         talvor_init_path(index, path.c_str()) == 0 && talvor_init_topo(index, "", 0) == 0 &&
         talvor_open_gridfile(index, sample_grid().c_str(), 0) == 0 &&
         talvor_init_end(index) == 0;
}

// A NUL ends a part, so "a", NUL, NUL, "b" gives "a", "" and "b". A final NUL adds no extra part,
// which makes this the inverse of write_command_lines for one line.
std::vector<std::string> split_at_nul(const uint8_t* data, size_t size) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(static_cast<char>(data[i]));
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Cuts at the first separator. Both results are views into the caller's text and must not outlive
// it; a missing separator and one at the very end both give an empty second half.
std::pair<std::string_view, std::string_view> split_at(std::string_view text, std::string_view separator) {
  const size_t cut = text.find(separator);
  if (cut == std::string_view::npos) return {text, {}};
  return {text.substr(0, cut), text.substr(cut + separator.size())};
}

void write_command_lines(const std::string& dir, const std::vector<std::vector<std::string>>& lines) {
  std::vector<std::string> texts;
  for (const auto& l : lines) {
    texts.emplace_back();
    // The NUL is added as a char; as a string literal it would count as empty and the words would
    // run together.
    for (const std::string& w : l) texts.back() += w + '\0';
  }
  write_numbered(dir, "args", texts);
}

// Blank text counts as readable here, whereas reads_double leaves blanks to read_double.
bool reads_int(std::string_view text) {
  int32_t v = 0;
  return sarvic::rt::trim(text).empty() || sarvic::rt::read_int(text, v).status != sarvic::rt::ReadStatus::Error;
}

bool reads_double(std::string_view text) {
  double v = 0;
  return sarvic::rt::read_double(text, v).status != sarvic::rt::ReadStatus::Error;
}

// A folder that already exists is accepted with its contents, so callers using the same name share
// it.
std::string scratch_folder(const std::string& name) {
  const std::string dir = scratch() + "/" + name;
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    std::perror("talvor fuzz: scratch folder");
    std::abort();
  }
  return dir;
}

// The old folder is held as a descriptor, so the destructor can return to it without its path. The
// working folder belongs to the whole process, so other threads see the change as well.
in_folder::in_folder(const std::string& dir) : back_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (back_ < 0 || chdir(dir.c_str()) != 0) {
    std::perror("talvor fuzz: changing folder");
    std::abort();
  }
}

in_folder::~in_folder() {
  if (fchdir(back_) != 0) std::abort();
  close(back_);
}

void remove_all_but(const std::string& dir, const std::vector<std::string>& keep) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  // Names are gathered first and removed after closedir, because deleting entries during readdir
  // makes it uncertain which ones it still returns.
  std::vector<std::string> gone;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != ".." && std::find(keep.begin(), keep.end(), name) == keep.end())
      gone.push_back(name);
  }
  closedir(d);
  std::error_code ec;
  for (const std::string& name : gone) std::filesystem::remove_all(dir + "/" + name, ec);
}

namespace {

namespace sv = talvor::sarvic;

constexpr size_t KBDF_ENTRY_BYTES = 4 * size_t{sv::KBDF_WORDS};  // the header and each entry
constexpr size_t KBDF_HEAD_SLOTS = 16;
constexpr size_t KBDF_DATA_BYTES = 4 * size_t{sv::KBDF_DATA_START};

// The slot count of the header, held to what the format allows.
size_t kbdf_slots(std::string_view b) {
  const size_t at = 4 * size_t{sv::H_SLOTS};
  if (b.size() < at + 4) return 0;
  int32_t w = 0;
  // Most significant byte first: 0, 0, 1, 2 gives 258. The shift is done unsigned, and a negative
  // result is then clamped to 0.
  for (size_t i = at; i < at + 4; i++) w = static_cast<int32_t>((static_cast<uint32_t>(w) << 8) | static_cast<uint8_t>(b[i]));
  return static_cast<size_t>(std::clamp(w, 0, sv::KBDF_MAXSLOTS));
}

// The header plus at most 16 entries: 40 slots give 17 entry sizes, 3 slots give 4.
size_t kbdf_head_bytes(std::string_view b) {
  return KBDF_ENTRY_BYTES * (1 + std::min(kbdf_slots(b), KBDF_HEAD_SLOTS));
}

}  // namespace

// Rebuilds a full file from the short form, which is the head followed directly by the data. Input
// shorter than its own head comes back unchanged.
std::string kbdf_expand(std::string_view c) {
  const size_t head = kbdf_head_bytes(c);
  if (c.size() < head) return std::string(c);
  std::string file(c.substr(0, head));
  if (c.size() == head) {
    // The directory alone: its later entries are fill.
    file.resize(KBDF_ENTRY_BYTES * (1 + kbdf_slots(c)), '\x80');
    return file;
  }
  // Fills the gap after the head so that the data lands at its fixed offset.
  file.resize(KBDF_DATA_BYTES, '\x80');
  file.append(c.substr(head));
  return file;
}

// Drops what lies between the head and the data. Expanding again puts the data back at the same
// offset, but directory entries past the sixteenth return as fill. A file that ends at or before
// the data start keeps only its head.
std::string kbdf_compact(const std::string& file) {
  const size_t head = std::min(kbdf_head_bytes(file), file.size());
  std::string c = file.substr(0, head);
  if (file.size() > KBDF_DATA_BYTES) c += file.substr(KBDF_DATA_BYTES);
  return c;
}

}  // namespace talvor::fuzz
