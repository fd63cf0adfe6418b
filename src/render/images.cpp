// Window pictures: choosing the converters, running them, printing.
//
// A save writes the X window dump first. For the X dump format the target
// itself is the dump; for every other format the dump (and, for GIF and
// color PostScript, the SGI image made from it) goes to a file made with
// mkstemps in a private folder made with mkdtemp, and the folder goes away
// with everything in it when the save ends. Converters are looked up along
// PATH and then in the working directory, and started with posix_spawn and
// an argument vector: a file name is always exactly one argument. A
// converter that is missing, ends with a non-zero status or writes nothing
// makes the save fail, and a partial target is removed.

#include "render/images.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/discard.h"  // which: PATH, then the working directory
#include "render/xwd.h"

extern char** environ;

namespace talvor::render {

namespace {

std::string g_print_file = DEFAULT_PRINT_FILE;

// A private folder for intermediate files, removed with its files.
class PrivateDir {
 public:
  PrivateDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base && *base ? base : "/tmp") + "/talvor-image-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path_ = buf.data();
  }
  ~PrivateDir() {
    for (const auto& f : files_) unlink(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;

  bool ok() const { return !path_.empty(); }

  // Creates a fresh empty file "<stem>-XXXXXX<suffix>" and returns its name
  // (empty on failure). The file is removed with the folder.
  std::string make_file(const std::string& stem, const std::string& suffix) {
    if (path_.empty()) return {};
    std::string templ = path_ + "/" + stem + "-XXXXXX" + suffix;
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = mkstemps(buf.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {};
    close(fd);
    files_.push_back(buf.data());
    return files_.back();
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

bool nonempty_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// A target that exists as something other than a regular file: a device or
// a pipe the user named. It is written to, but neither checked for content
// nor removed after a failure (removing /dev/null would hurt everyone).
bool special_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void remove_partial(const std::string& path) {
  if (!special_file(path)) unlink(path.c_str());
}

// True when others than the owner may create files in the folder: a fixed
// file name there could be taken over by another user.
bool shared_folder(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH));
}

// A file name handed to a converter must not read as an option.
std::string as_argument(const std::string& file) {
  return (!file.empty() && file[0] == '-') ? "./" + file : file;
}

// Runs one program with its arguments and waits for it. stdout_fd, when not
// negative, becomes the program's standard output. Returns true when the
// program was found, started and ended with status 0; *started tells
// whether it ran at all (and so may have written its output).
bool run_program(const std::vector<std::string>& argv, int stdout_fd, bool* started = nullptr) {
  if (started) *started = false;
  std::string line;
  for (const auto& a : argv) line += (line.empty() ? "" : " ") + a;
  std::printf("Executing: %s\n", line.c_str());
  std::fflush(stdout);

  std::string path;
  if (!find_program(argv[0], &path)) {
    std::printf("Error: %s not found\n", argv[0].c_str());
    return false;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> cargv;
  for (auto& a : args) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::printf("Error: cannot start %s: %s\n", path.c_str(), std::strerror(rc));
    return false;
  }
  if (started) *started = true;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::printf("Error: lost track of %s\n", argv[0].c_str());
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  if (WIFSIGNALED(status))
    std::printf("Error: %s ended by signal %d\n", argv[0].c_str(), WTERMSIG(status));
  else
    std::printf("Error: %s failed with status %d\n", argv[0].c_str(), WEXITSTATUS(status));
  return false;
}

// Runs a program whose standard output is the target file; *touched tells
// whether the target was opened (and so truncated).
bool run_to_file(const std::vector<std::string>& argv, const std::string& target, bool private_file,
                 bool* touched) {
  *touched = false;
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (private_file ? O_NOFOLLOW : 0);
  int fd = open(target.c_str(), flags, private_file ? 0600 : 0666);
  if (fd < 0) {
    std::printf("Error unable to open %s for writing\n", target.c_str());
    return false;
  }
  *touched = true;
  bool ok = run_program(argv, fd);
  if (close(fd) != 0) ok = false;
  return ok;
}

// Writes the dump to `path` (created or truncated). A failed dump leaves no file.
bool write_dump(Display* display, int screen, Window window, const std::string& path,
                const std::string& target, bool private_file) {
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (private_file ? O_NOFOLLOW : 0);
  int fd = open(path.c_str(), flags, private_file ? 0600 : 0666);
  FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    std::printf("Error unable to open %s for writing\n", target.c_str());
    return false;
  }
  bool ok = Window_Dump(display, screen, window, f) == 1;
  if (std::fclose(f) != 0 && ok) {
    std::fprintf(stderr, "xdump: error: closing %s failed: %s\n", path.c_str(), std::strerror(errno));
    ok = false;
  }
  if (!ok) remove_partial(path);
  return ok;
}

int save_window(Display* display, int screen, Window window, const std::string& target, int format,
                bool private_file) {
  if (format != TALVOR_RGB && format != TALVOR_GIF && format != TALVOR_XWD && format != TALVOR_PS &&
      format != TALVOR_COLOR_PS) {
    std::printf("Error unknown image format %d\n", format);
    return IMAGE_FAILED;
  }
  if (target.empty()) {
    std::printf("Error unable to open %s for writing\n", target.c_str());
    return IMAGE_NO_DUMP;
  }
  // Every converter the format needs must be there before anything is written.
  std::vector<std::string> needed;
  if (format == TALVOR_RGB) needed = {"fromxwd"};
  if (format == TALVOR_GIF) needed = {"fromxwd", "togif"};
  if (format == TALVOR_PS) needed = {"xpr"};
  if (format == TALVOR_COLOR_PS) needed = {"fromxwd", "tops"};
  for (const auto& program : needed) {
    if (!program_installed(program)) {
      std::printf("Error: %s not found\n", program.c_str());
      std::printf("Error writing image file %s\n", target.c_str());
      return IMAGE_FAILED;
    }
  }

  if (format == TALVOR_XWD) {
    if (!write_dump(display, screen, window, target, target, private_file)) return IMAGE_NO_DUMP;
    std::printf("Done writing image file.\n");
    return IMAGE_WRITTEN;
  }

  PrivateDir tmp;
  std::string dump = tmp.make_file("tmp", ".xwd");
  if (dump.empty() || !write_dump(display, screen, window, dump, target, true)) {
    if (dump.empty()) std::printf("Error unable to open %s for writing\n", target.c_str());
    return IMAGE_NO_DUMP;
  }

  const std::string out = as_argument(target);
  bool ok = false;
  bool target_touched = false;  // a converter began writing the target
  switch (format) {
    case TALVOR_RGB:
      ok = run_program({"fromxwd", dump, out}, -1, &target_touched);
      break;
    case TALVOR_GIF: {
      std::string rgb = tmp.make_file("tmp", ".rgb");
      ok = !rgb.empty() && run_program({"fromxwd", dump, rgb}, -1);
      if (ok) ok = run_program({"togif", rgb, out}, -1, &target_touched);
      break;
    }
    case TALVOR_PS:
      ok = run_to_file({"xpr", "-device", "ps", "-gray", "4", "-input", dump}, target, private_file,
                       &target_touched);
      break;
    case TALVOR_COLOR_PS: {
      std::string rgb = tmp.make_file("tmp", ".rgb");
      ok = !rgb.empty() && run_program({"fromxwd", dump, rgb}, -1);
      if (ok) ok = run_to_file({"tops", rgb, "-rgb"}, target, private_file, &target_touched);
      break;
    }
  }
  if (ok && !special_file(target) && !nonempty_file(target)) {
    std::printf("Error: no image was written to %s\n", target.c_str());
    ok = false;
  }
  if (!ok) {
    if (target_touched) remove_partial(target);
    std::printf("Error writing image file %s\n", target.c_str());
    return IMAGE_FAILED;
  }
  std::printf("Done writing image file.\n");
  return IMAGE_WRITTEN;
}

}  // namespace

bool find_program(const std::string& name, std::string* path) {
  return !name.empty() && talvor::engine::which(name.c_str(), path) == 1;
}

bool program_installed(const std::string& name) { return find_program(name, nullptr); }

int save_formats() {
  int formats = TALVOR_XWD;
  if (program_installed("xpr")) formats |= TALVOR_PS;
  if (program_installed("fromxwd")) {
    formats |= TALVOR_RGB;
    if (program_installed("togif")) formats |= TALVOR_GIF;
    if (program_installed("tops")) formats |= TALVOR_COLOR_PS;
  }
  return formats;
}

int save_3d_window(Display* display, int screen, Window window, const char* file, int format) {
  return save_window(display, screen, window, file ? file : "", format, false);
}

void set_print_file(const std::string& path) { g_print_file = path; }
const std::string& print_file() { return g_print_file; }

int print_3d_window(Display* display, int screen, Window window) {
  // The set print file is used where its folder exists and only its owner
  // may write there; otherwise (a missing folder, or a shared one such as
  // /tmp or /var/tmp) a fresh file in a private folder stands in for it.
  PrivateDir tmp;
  std::string file = g_print_file;
  const size_t slash = file.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  if (shared_folder(dir)) file = tmp.make_file("Talvor_image", ".ps");
  if (file.empty()) {
    std::printf("Error unable to open %s for writing\n", g_print_file.c_str());
    return IMAGE_NO_DUMP;
  }

  int r = save_window(display, screen, window, file, TALVOR_PS, true);
  if (r != IMAGE_WRITTEN) {
    remove_partial(file);
    return r;
  }
  bool sent = false;
  if (program_installed("lpr")) {
    sent = run_program({"lpr", as_argument(file)}, -1);
  } else {
    std::printf("Error: lpr not found; nothing printed\n");
  }
  remove_partial(file);
  return sent ? IMAGE_WRITTEN : IMAGE_FAILED;
}

}  // namespace talvor::render
