// Running a pipeline of programs, each started directly with its arguments.
#pragma once

#include <string>
#include <vector>

namespace talvor::converters {

using Command = std::vector<std::string>;

// Runs the stages connected by pipes: the first reads input_fd, the last
// writes output_fd. Each stage is looked up on PATH and started with
// posix_spawnp (no shell). Returns true when every stage ended with status
// 0; otherwise names the failing stages on standard error.
bool run_pipeline(const char* program, const std::vector<Command>& stages, int input_fd,
                  int output_fd);

// Opens an input file (the name is never handed to another program, so it
// cannot be taken for an option). -1 after a message on failure.
int open_input(const char* program, const std::string& path);

// Creates or truncates an output file. -1 after a message on failure.
int open_output(const char* program, const std::string& path);

// Removes the output of a failed run, unless it is a device or a pipe (the
// user's /dev/null stays where it is).
void remove_output(const std::string& path);

// Runs the stages from the input file into the output file; a failed run
// removes the output. Returns the program's exit status (0 or 1).
int convert_file(const char* program, const std::vector<Command>& stages, const std::string& in,
                 const std::string& out);

}  // namespace talvor::converters
