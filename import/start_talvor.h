// Starting the visualizer on a written file.
#pragma once

#include <string>
#include <vector>

namespace talvor::importer {

// The visualizer's arguments: the file name (made "./name" when it would
// read as an option), then the words of the first line of "talvor_options"
// in the working directory, when that file opens.
std::vector<std::string> talvor_arguments(const std::string& file);
// Prints the command and starts talvor, found along PATH, directly as a
// background process with its standard input from /dev/null; does not wait
// for it. 1 when it started.
int start_talvor(const std::string& file);

}  // namespace talvor::importer
