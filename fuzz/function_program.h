// The two ends of the external-function exchange as the harnesses drive
// them: the program side (speedfn's own code) run on given messages, and
// the visualizer's messages as the visualizer sends them.
#pragma once

#include <string>
#include <vector>

namespace talvor::fuzz {

// Runs speedfn's exchange in this process on the visualizer's messages
// (header and steps), handed over a socket pair as the visualizer would
// send them, in a folder whose KBDF0001 holds grids of the sample's shape.
// Gives what the program answered when keep is set.
std::string run_function_program(const std::string& messages, bool keep);

// What the visualizer sends a function program (header, steps, end marker)
// when it computes a variable of the sample's shape: with inputs U, V and W
// (sent as grids, and with two of them named as KBDF grids), and with T, PS
// and Q. Recorded by the tests' recording function program, which the
// visualizer starts; empty when that program cannot be run.
std::vector<std::string> visualizer_messages();

}  // namespace talvor::fuzz
