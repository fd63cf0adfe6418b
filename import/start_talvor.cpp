// Starting the visualizer.
//
// talvor is started directly with its argument vector (posix_spawnp), never
// through a command interpreter, so a file name is one argument whatever
// characters it holds. It runs in the background, as a job started with '&'
// by a script would: the importer does not wait for it, and it reads its
// standard input from /dev/null rather than from the importer's commands.
#include "import/start_talvor.h"

#include <fcntl.h>
#include <spawn.h>

#include <cstdio>
#include <cstring>

#include "import/readers.h"

extern char** environ;

namespace talvor::importer {

namespace {

// The first line of a regular file that opens, without its line feed. Only a
// regular file is read: opening a named pipe would wait for a writer.
bool first_line(const char* name, std::string* line) {
  FILE* f = fopen_regular_file(name);
  if (!f) return false;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') line->push_back(static_cast<char>(c));
  std::fclose(f);
  return true;
}

}  // namespace

std::vector<std::string> talvor_arguments(const std::string& file) {
  std::vector<std::string> args;
  args.push_back(!file.empty() && file[0] == '-' ? "./" + file : file);
  std::string line;
  if (first_line("talvor_options", &line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // a line end written as CR LF
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
      size_t j = i;
      while (j < line.size() && line[j] != ' ' && line[j] != '\t') j++;
      if (j > i) args.push_back(line.substr(i, j - i));
      i = j;
    }
  }
  return args;
}

int start_talvor(const std::string& file) {
  std::printf("Starting Talvor...\n");
  std::vector<std::string> args = talvor_arguments(file);
  std::string command = "talvor";
  for (const std::string& a : args) command += " " + a;
  std::printf("command:  %s\n", command.c_str());
  std::fflush(stdout);

  std::vector<char*> argv;
  std::string program = "talvor";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, "talvor", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::printf("Error: couldn't start talvor: %s\n", std::strerror(rc));
    return 0;
  }
  return 1;
}

}  // namespace talvor::importer
