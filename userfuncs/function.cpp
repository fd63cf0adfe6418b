// The program side of an external function (see function.h): the main
// routine, the connection, the header and the loop over time steps.
//
// Buffers: the input holds one slot of Nr x Nc x MaxNl floats per input
// variable; a variable with fewer levels fills the start of its slot and
// the levels above it are zero at every step, so a user routine never sees
// what an earlier step or a failed read left there. Nothing is sized or
// indexed from a header count before the count is checked.
#include "function.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/sockio/sockio.h"
#include "sarvic/kbdf.h"

namespace talvor::extprog {

// Serves one caller over a local socket: main0_ connects and sends a greeting, read_header fills
// these globals, and call_user_function then answers one time step after another until a negative
// step number or the end of the connection. The globals are the shared state: the buffer sizes,
// the grid reader and the Fortran-callable probe functions at the end all read them. The header
// therefore has to be read and checked before anything else here is used.
int NumTimes = 0, NumVars = 0, Nr = 0, Nc = 0;
// Both are indexed by variable, not by level; the header sets the first NumVars entries.
int Nl[MAXLEVELS] = {}, LowLev[MAXLEVELS] = {};
// The largest entry of Nl, which gives every variable's slot the same size.
int MaxNl = 0;
int Projection = 0, Vertical = 0;
float Proj_Args[PROTOCOL_ARGS] = {}, Vert_Args[PROTOCOL_ARGS] = {};
float ProbeRow = 0, ProbeCol = 0, ProbeLev = 0, ProbeLat = 0, ProbeLon = 0, ProbeHgt = 0;
char VarNames[MAXVARS][NAMELEN] = {};
float ProbeValue[MAXVARS] = {};
float Argument[5] = {};

namespace {

namespace sio = talvor::sockio;

constexpr int CONNECT_TRIES = 5;
// A quarter of a second. Five tries have four pauses between them, so connecting gives up after
// about one second of waiting.
constexpr long CONNECT_PAUSE_NS = 250000000L;
constexpr float MISSING_PROBE = 1.0e30f;

// The buffers come from calloc, so they must go back through free and not delete[].
struct free_deleter {
  void operator()(float* p) const { std::free(p); }
};
using buffer = std::unique_ptr<float[], free_deleter>;

// Zero-filled room for n floats, or null.
buffer zeroed(int64_t n) {
  // With no variables the size is 0, for which calloc may return null; asking for at least one
  // float keeps null meaning out of memory.
  return buffer(static_cast<float*>(std::calloc(static_cast<size_t>(std::max<int64_t>(n, 1)), sizeof(float))));
}

void pause_between_tries() {
  struct timespec ts = {0, CONNECT_PAUSE_NS};
  // nanosleep stores the time still left in ts, so an interrupted pause resumes instead of
  // starting over.
  while (nanosleep(&ts, &ts) < 0 && errno == EINTR) {
  }
}

bool receive_ints(int socket, int* v, int n) {
  for (int i = 0; i < n; i++)
    if (!sio::receive_int(socket, &v[i])) return false;
  return true;
}

bool receive_floats(int socket, float* v, int64_t n) {
  // A count of 0 succeeds without touching the socket. Otherwise anything short of the full n * 4
  // bytes is a failure.
  return n <= 0 || sio::receive_data(socket, v, n * 4) == n * 4;
}

// Returns 0 so that read_header can report and fail in one statement.
int refuse(const char* what) {
  std::printf("External Function Error: bad header: %s\n", what);
  return 0;
}

// Floats in one variable's slot, for example 30 x 40 x 10 = 12000. Starting with a 64-bit factor
// keeps the whole product in 64 bits.
int64_t slot_size() { return int64_t{Nr} * Nc * MaxNl; }

// Step t's input grids into their slots: false when the connection failed;
// failed is set when a grid could not be read from its KBDF file.
bool receive_grids(int socket, float* in, bool& failed) {
  const int64_t plane = int64_t{Nr} * Nc;
  for (int j = 0; j < NumVars; j++) {
    int32_t file = 0, grid = 0;
    if (!sio::receive_int(socket, &file) || !sio::receive_int(socket, &grid)) return false;
    float* slot = in + j * slot_size();
    // The pair 0, 0 announces that the grid itself follows on the socket; any other pair names a
    // KBDF file and a grid to read from it.
    if (file == 0 && grid == 0) {
      if (!receive_floats(socket, slot, plane * Nl[j])) return false;
      std::fill(slot + plane * Nl[j], slot + slot_size(), 0.0f);
    } else if (!get_sarvicgrid(file, grid, slot, j)) {
      std::printf("External Function Error: Couldn't read KBDF%04d, grid %d\n", file, grid);
      // The loop goes on after a failed read, because the remaining variables' data is still on
      // the socket and must be consumed before the next step number.
      failed = true;
    }
  }
  return true;
}

// Sends the answer of one step: the status and, on success, the grid.
void answer(int socket, int code, const float* out, int nl, int lowlev) {
  // A routine that reports success with an impossible level range is treated as failed, so the
  // caller never receives such a range.
  if (code == 0 && (nl < 1 || lowlev < 0)) {
    std::printf("Error in user function: %d levels from level %d\n", nl, lowlev);
    code = 1;
  }
  // A nonzero status is the whole answer; level counts and data follow only after 0.
  if (!sio::send_int(socket, code) || code != 0) return;
  // The output buffer has room for MaxNl levels: if MaxNl is 20 and the routine claims 25, 20 are
  // sent.
  nl = std::min(nl, MaxNl);
  if (sio::send_int(socket, nl) && sio::send_int(socket, lowlev))
    sio::send_data(socket, out, int64_t{Nr} * Nc * nl * 4);
}

}  // namespace

int create_socket(const char* path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    std::fprintf(stderr, "function creating socket: %s\n", std::strerror(errno));
    return -1;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t len = std::strlen(path);
  // The path needs room for its terminating zero, which the zeroed addr supplies, so a path that
  // exactly fills sun_path is refused.
  if (len >= sizeof addr.sun_path) {
    std::fprintf(stderr, "External Function Error: function connect failed: %s\n", std::strerror(ENAMETOOLONG));
    close(fd);
    return -1;
  }
  std::memcpy(addr.sun_path, path, len);
  for (int k = 1; k <= CONNECT_TRIES; k++) {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return fd;
    std::fprintf(stderr, "External Function Error: function connect failed: %s\n", std::strerror(errno));
    if (k < CONNECT_TRIES) pause_between_tries();
  }
  close(fd);
  return -1;
}

// Fills the globals in the order the values arrive. Each count is checked before it bounds a later
// read or array index; a refused header can leave the globals partly changed.
int read_header(int socket) {
  if (!sio::receive_int(socket, &NumTimes) || !sio::receive_int(socket, &NumVars) ||
      !sio::receive_int(socket, &Nr) || !sio::receive_int(socket, &Nc))
    return refuse("it ends early");
  if (NumVars < 0 || NumVars > MAXVARS) return refuse("more than 30 variables");
  if (Nr < 1 || Nr > MAXROWS || Nc < 1 || Nc > MAXCOLUMNS) return refuse("rows or columns outside 1 to 200");
  if (!receive_ints(socket, Nl, NumVars) || !receive_ints(socket, LowLev, NumVars)) return refuse("it ends early");
  MaxNl = 0;
  for (int j = 0; j < NumVars; j++) {
    // Subtracting instead of adding LowLev and Nl avoids overflow on wild input. With a limit of
    // 100, a variable of 20 levels may start at level 80 at most.
    if (Nl[j] < 1 || Nl[j] > MAXLEVELS || LowLev[j] < 0 || LowLev[j] > MAXLEVELS - Nl[j])
      return refuse("levels outside the 100 of a data set");
    MaxNl = std::max(MaxNl, Nl[j]);
  }
  for (int j = 0; j < NumVars; j++) {
    char name[NAMEBUFFER];
    if (!sio::receive_str(socket, name, sizeof name)) return refuse("a name that cannot be read");
    sarvic::rt::assign(VarNames[j], NAMELEN, std::string_view(name, strnlen(name, sizeof name)));
  }
  float probe[6];
  if (!sio::receive_int(socket, &Projection) || !receive_floats(socket, Proj_Args, PROTOCOL_ARGS) ||
      !sio::receive_int(socket, &Vertical) || !receive_floats(socket, Vert_Args, PROTOCOL_ARGS) ||
      !receive_floats(socket, probe, 6))
    return refuse("it ends early");
  ProbeRow = probe[0];
  ProbeCol = probe[1];
  ProbeLev = probe[2];
  ProbeLat = probe[3];
  ProbeLon = probe[4];
  ProbeHgt = probe[5];
  return 1;
}

// Returns 1 when the caller ends the session between steps, and 0 for a bad header, lack of memory
// or a connection lost inside a step. The first two are answered with -1, since the caller still
// expects a reply.
int call_user_function(int socket) {
  if (!read_header(socket)) {
    sio::send_int(socket, -1);
    return 0;
  }
  buffer in = zeroed(slot_size() * NumVars), out = zeroed(slot_size());
  if (!in || !out) {
    std::printf("External Function Error: out of memory\n");
    sio::send_int(socket, -1);
    return 0;
  }
  for (;;) {
    int32_t t;
    // A connection closed at this point counts as a normal end, just like a negative step number.
    if (!sio::receive_int(socket, &t) || t < 0) return 1;
    std::printf("Computing time step %d\n", t);
    int32_t date = 0, time = 0;
    bool failed = false;
    if (!sio::receive_int(socket, &date) || !sio::receive_int(socket, &time) ||
        !receive_floats(socket, ProbeValue, NumVars) || !receive_grids(socket, in.get(), failed)) {
      std::printf("External Function Error: the connection failed in time step %d\n", t);
      return 0;
    }
    // The status starts as failure, so a step whose grid could not be read skips the user routine,
    // is answered with 1, and the loop continues with the next step.
    int code = 1, out_nl = 0, out_lowlev = 0;
    if (!failed) {
      // Fortran calling convention: arguments go by address, and the length of one name follows by
      // value at the end for the character array.
      code = userfunc_(out.get(), &out_nl, &out_lowlev, in.get(), &Nr, &Nc, Nl, LowLev, &MaxNl, &NumVars,
                       &VarNames[0][0], &date, &time, &Projection, Proj_Args, &Vertical, Vert_Args, NAMELEN);
      if (code != 0) std::printf("Error in user function, return code was: %d\n", code);
    }
    answer(socket, code, out.get(), out_nl, out_lowlev);
  }
}

// Reads grid g of file f into dest for variable var, counted from 0. dest must hold slot_size()
// floats, all of which are cleared first, so levels above the variable's own stay zero. Returns 1
// on success and 0 on failure.
int get_sarvicgrid(int f, int g, float* dest, int var) {
  std::printf("Getting Sarvic grid %d %d %p\n", f, g, static_cast<void*>(dest));
  std::fill(dest, dest + slot_size(), 0.0f);
  if (f == 0 && g == 0) {
    std::printf("Filling grid with zeros\n");
    return 1;
  }
  const int room = static_cast<int>(slot_size());
  int nr = 0, nc = 0, nl = 0;
  sarvic::KbdfWords entry{};
  const int r = iggt3d_(&f, &g, &room, dest, &nr, &nc, &nl, entry.data());
  // A grid that was read but has other dimensions than the header gave is refused too; the message
  // then shows result=0.
  if (r == 0 && nr == Nr && nc == Nc && nl == Nl[var]) return 1;
  std::printf("External Function Error: get_sarvicgrid error: result=%d\n", r);
  return 0;
}

}  // namespace talvor::extprog

using namespace talvor::extprog;

extern "C" {

void main0_() {
  namespace sv = talvor::sarvic;
  if (sv::Argc != 2) {
    std::printf("Parameter Error: no socket name.\n");
    std::printf("This is a Talvor external function.  It can only be used\n");
    std::printf("via talvor.\n");
    talvor::sarvic::rt::stop(1);
  }
  const int socket = create_socket(sv::Argvl[1].c_str());
  if (socket < 0) {
    sv::set_exit_status(1);
    return;
  }
  // The greeting must go out before the header is read. A failure only sets the exit status, so
  // the socket is still closed below.
  if (!talvor::sockio::send_int(socket, GREETING) || !call_user_function(socket)) sv::set_exit_status(1);
  close(socket);
}

// Row, column and level are counted from 0 here and from 1 in Fortran, so position 0 is reported
// as 1. Latitude, longitude and height pass unchanged.
void probepos_(float* row, float* col, float* lev, float* lat, float* lon, float* hgt) {
  *row = ProbeRow + 1;
  *col = ProbeCol + 1;
  *lev = ProbeLev + 1;
  *lat = ProbeLat;
  *lon = ProbeLon;
  *hgt = ProbeHgt;
}

// k counts from 1 as in Fortran; outside 1 to NumVars the result is 1.0e30 instead of a read
// beyond the received values.
float probeval_(const int* k) { return *k >= 1 && *k <= NumVars ? ProbeValue[*k - 1] : MISSING_PROBE; }

float argument_(const int* k) { return *k >= 1 && *k <= 5 ? Argument[*k - 1] : 0.0f; }

void pf_(const float* x) { std::printf("%g\n", static_cast<double>(*x)); }

}  // extern "C"
