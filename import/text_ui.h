// The text command interface: a line-oriented command loop on standard
// input that lists the database, selects grids, sets the output parameters,
// reads files, writes the output file and starts the visualizer.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "import/importer.h"

namespace talvor::importer {

// The output level count of this interface.
extern int MaxNl;

// Limits of an input line and of a completed file name, in characters.
inline constexpr size_t MAX_INPUT_LINE = 1999;
inline constexpr size_t MAX_FILE_NAME = 999;

// Runs until a command ends the program or the input ends (status 0).
[[noreturn]] void ui_loop(grid_db* db, tlgstruct* out);
void parse_command(const std::string& line, grid_db* db, tlgstruct* out);
// Reads one line of standard input without its line feed; false at the end
// of the input. A line longer than MAX_INPUT_LINE is read to its end and
// reported as too long.
bool read_command_line(std::string* line, bool* too_long);

// Words split at blanks, tabs and line feeds; at most 1000.
std::vector<std::string> tokenize(const std::string& line);

void do_help(const std::string& topic);
// what: 0 grids, 1 variables, 2 time steps, 3 projections, 4 vertical systems.
void do_list(const grid_db* db, int what);
void do_select_var(grid_db* db, const std::string& name, int on);
void do_select_timesteps(grid_db* db, int first, int last, int on);
void do_select_times(grid_db* db, int date1, int time1, int date2, int time2, int on);
void do_info(const tlgstruct* out);
void do_read(grid_db* db, tlgstruct* out, const std::string& name);
void do_make(grid_db* db, tlgstruct* out, const std::string& name);
// name null: the user's name followed by ".tlg" (default_output_name).
void do_go(grid_db* db, tlgstruct* out, const std::string* name);
// The value of USER (or "user" when it is not set) followed by ".tlg".
std::string default_output_name();

// A name not beginning with '/' gets the -path directory in front; false
// (after a message) when the result is longer than MAX_FILE_NAME.
bool complete_name(const std::string& name, std::string* completed);

}  // namespace talvor::importer
