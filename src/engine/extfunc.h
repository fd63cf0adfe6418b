// External functions: new variables computed by separate programs that the
// visualizer starts and feeds over a local stream socket, one time step
// after another (the exchange is synchronous and bypasses the work queue).
//
// A function program named NAME in a folder DIR is the pair of files
// DIR/NAME.f and DIR/NAME; it is started as DIR/NAME with the socket path as
// its one argument. The wire encoding and the socket routines are those of
// engine/sockio/sockio.h; the messages, in order (V visualizer, F program):
//
//   1. F->V  int greeting (any value; 0x1234 by convention), not checked.
//   2. V->F  the header: int NumTimes; int n (the input variables: those
//            before the destination); int Nr; int Nc; n ints Nl; n ints
//            LowLev; n strings VarName; int Projection and 100 floats of its
//            arguments; int VerticalSystem and 100 floats of its arguments;
//            6 floats: the 3-D cursor as grid row, column, level (from 0) and
//            as latitude, longitude, height.
//   3. V->F  per time step: int t; int DayStamp[t]; int TimeStamp[t]; n
//            floats, the value of each input at the cursor; then for each
//            input int Sarvic file, int Sarvic grid (both 0 here) and its
//            grid of Nr x Nc x Nl floats, row fastest, then column, level.
//   4. F->V  per step: int status (0 success; nothing follows otherwise),
//            int nl, int lowlev, and the grid of Nr x Nc x nl floats.
//   5. V->F  after the last step: int -1, the end marker.
//
// The socket lives in a private folder (mkdtemp, mode 0700) under the
// temporary folder, so no other user can make it first or connect first; it
// is named TALVOR_socket, is removed with its folder once the program has
// connected, and only a connection from the started process itself (same
// user, same process id) is taken. The program is started directly, with no
// descriptors beyond standard input, output and error and with default
// signal handling; every started process is reaped.
#pragma once

struct talvor_context;

namespace talvor::engine {

// The listing: at most this many names of at most this many bytes (with the
// terminator) each.
inline constexpr int MAX_ANALYSIS_FUNCS = 100;
inline constexpr int ANALYSIS_NAME_SIZE = 1000;

// Milliseconds start_external_function waits for the program to connect
// (a program that ends before connecting is noticed at once), and that
// stopping an instance waits for its program to end before killing it.
extern int ExtFuncConnectMs;
extern int ExtFuncExitMs;

// The function programs of directory, in ascending byte order of their
// names: each NAME whose DIR/NAME.f is an entry of the folder and whose
// DIR/NAME opens for reading, at most MAX_ANALYSIS_FUNCS of them. Returns
// how many were written to names (0 when the folder cannot be read).
int find_analysis_functions(const char* directory, char names[][ANALYSIS_NAME_SIZE]);

// Removes a socket file and its private folder. 0.
int unlink_socket_name(const char* path);

// Starts the program and waits for its connection: the connected socket, or
// -1 with a report on standard error (nothing is left running or on disk).
int start_external_function(talvor_context* ctx, const char* program);

// Closes an instance's socket and reaps its program (killed if it has not
// ended within ExtFuncExitMs). A socket that is no instance's is left alone.
// Returns 0.
int stop_external_function(int socket);

// Computes variable var of every time step with instances copies of the
// program (at least 1, at most 7), the steps on instance 1: 1 when every
// step succeeded, 0 otherwise (steps that succeeded keep their grids).
int compute_analysis_variable(talvor_context* ctx, int var, const char* program, int instances);

// What became of one time step's answer.
enum class ext_answer {
  installed,  // a grid was read (and, when asked, installed)
  failed,     // the step failed; the connection is still in step
  broken,     // the connection failed or sent what cannot be trusted
};

// Reads one answer (message 4) from fd and, when install is set, installs
// its grid as step t of variable var. Checks every count before use: a level
// count and lowest level must lie within the MaxNl levels of the data set.
ext_answer read_ext_func_answer(talvor_context* ctx, int fd, int time, int var, bool install);

}  // namespace talvor::engine
