// tlgedit's sessions: the program's own code run on a fresh copy of a grid
// file with the input as its standard input, saving or not as the answers
// say. Whatever descriptor the program leaves open at its end (it ends the
// process when not saving) is closed here.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "harness.h"

int tlgedit_main(int argc, char** argv);  // util/tlgedit.cpp, built under this name

namespace talvor::fuzz {
namespace {

constexpr int WATCHED_FDS = 64;

std::string pristine;  // bytes of the file every session starts from

void init() {
  if (!pristine.empty()) return;
  const std::string path = scratch_dir() + "/edit_source.tlg";
  if (!write_sample_grid(path, 2)) std::abort();
  pristine = read_file(path);
}

void one(const uint8_t* data, size_t size) {
  const std::string file = scratch_dir() + "/edit.tlg";
  if (!write_file(file, pristine)) std::abort();
  const std::string& answers = input_file(data, size);
  if (!std::freopen(answers.c_str(), "r", stdin)) std::abort();
  bool open_before[WATCHED_FDS];
  for (int fd = 0; fd < WATCHED_FDS; fd++) open_before[fd] = fcntl(fd, F_GETFD) != -1;
  std::string name = file;
  char prog[] = "tlgedit";
  char* argv[] = {prog, name.data(), nullptr};
  tlgedit_main(2, argv);
  std::fflush(stdout);
  for (int fd = 0; fd < WATCHED_FDS; fd++)
    if (!open_before[fd] && fcntl(fd, F_GETFD) != -1) close(fd);
}

// Sessions through every menu, as the program's tests type them.
void seeds(const std::string& dir) {
  write_numbered(dir, "session", {
      "1\n2\nTEMPERATURE\nq\n2\n1\nknots\n2\n\nq\n3\n3\n130000\n95007\nq\nq\ny\n",
      "4\n3\n-105.5\n1\n5\n6\n45\nq\nq\ny\n",
      "5\n0\n4\n4\n700\nq\nq\ny\n",
      "6\n1\n2\n2\n97\n3\n5\nq\nq\ny\n",
      "4\n1\n3\n2\n5\n7\n1\nq\nq\nn\n",
      "5\n0\n3\n2\n3.5\n0\n1\nq\n7\nq\ny\n",
      "1\n0\n1\n\n2\nTEMPERATURE\nq\nq\nn\n",
  });
}

}  // namespace

extern const target tlgedit_session_target = {"tlgedit_session", init, one, seeds};

}  // namespace talvor::fuzz
