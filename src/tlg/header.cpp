// The grid file header: the record's initial state, its validity check and
// dump, the date/time and pressure/height conversions, and the reading and
// writing of the tagged big-endian header.
//
// Layout of a file: a sequence of items (int32 tag, int32 payload length,
// payload), the first being the magic "TLG\n" with length 0 and the last the
// end item 9999, whose length is the size of the reserved header space that
// follows it; then one grid record per (time step, variable), all variables
// of step 0 first. A new header reserves 10000 bytes behind the end item so a
// later rewrite (with more names, units or stamps filled in) fits before the
// first grid; a rewrite stretches the end item to end exactly at the first
// grid.
//
// The reader trusts nothing in the file: every length is checked against
// the item it belongs to, every index against its array, and counts that the
// record cannot hold fail the read before anything sizes a buffer by them.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "binio/binio.h"
#include "tlg/grpak.h"
#include "tlg/tlg.h"
#include "tlg/tlg_internal.h"

namespace talvor::tlg {
namespace {

// The four bytes "TLG\n" read as one big-endian int32.
constexpr int32_t TAG_MAGIC = 0x544C470A;

// The reader accepts all of these tags, while write_tlg_header writes none of those marked as
// older. Tags 3001 to 3013 must stay consecutive, because the reader tests them as a range and
// uses the distance from TAG_PROJ_FIRST as a row of old_proj_slot.
enum Tag : int32_t {
  TAG_VERSION = 1000,
  TAG_NUMTIMES = 1001,
  TAG_NUMVARS = 1002,
  TAG_VARNAME = 1003,
  TAG_NR = 1004,
  TAG_NC = 1005,
  TAG_NL_ALL = 1006,  // older writers: one level count for every variable
  TAG_NL = 1007,
  TAG_LOWLEV = 1008,
  TAG_TIME = 1010,
  TAG_DATE = 1011,
  TAG_MINVAL = 1012,
  TAG_MAXVAL = 1013,
  TAG_COMPRESS = 1014,
  TAG_UNITS = 1015,
  TAG_VERTICAL = 2000,
  TAG_VERT_ARG0 = 2001,  // older writers
  TAG_VERT_ARG1 = 2002,  // older writers
  TAG_VERT_ARGK = 2003,  // older writers: level index and height
  TAG_VERT_ARGS = 2100,
  TAG_PROJECTION = 3000,
  TAG_PROJ_FIRST = 3001,  // older writers: 3001 .. 3013, one argument each
  TAG_PROJ_LAST = 3013,
  TAG_PROJ_ARGS = 3100,
  TAG_END = 9999,
};

// Written into a 10-byte field of every header and compared as text with the version of a file
// being read, so a new value must still sort after the earlier ones.
constexpr char LIBRARY_VERSION[] = "4.2a";
// Sized for the largest counts a record may have, because the put methods of HeaderBuffer do no
// bounds check of their own. The writer runs tlgVerifyStruct on the record before it fills the
// buffer.
constexpr int MAX_HEADER_BYTES = static_cast<int>(header_bytes(MAXVARS, MAXTIMES));

// Where the older per-argument projection items 3001 .. 3013 land in
// ProjArgs, by projection 0 .. 4; -1 where the item has no place.
constexpr int8_t old_proj_slot[13][5] = {
    {0, 0, -1, -1, 0},    // 3001
    {1, 1, -1, -1, 1},    // 3002
    {2, 2, -1, -1, 2},    // 3003
    {3, 3, 5, 4, 3},      // 3004
    {-1, -1, 0, -1, -1},  // 3005
    {-1, -1, 1, -1, -1},  // 3006
    {-1, -1, 2, -1, -1},  // 3007
    {-1, -1, 3, -1, -1},  // 3008
    {-1, -1, 4, 1, 5},    // 3009
    {-1, -1, -1, 0, 4},   // 3010
    {-1, -1, -1, 2, -1},  // 3011
    {-1, -1, -1, 3, -1},  // 3012
    {-1, -1, -1, -1, 6},  // 3013
};

// Indexed by the day number of tlgYYDDDtoDays modulo 7. 1 January 2000 is day 36525, which leaves
// 6, a Saturday.
const char* const day[7] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                            "Thursday", "Friday", "Saturday"};

// Loop bounds over a record's arrays: a count outside the array never
// drives an index past it.
int var_count(const tlgstruct* s) { return s->NumVars < 0 ? 0 : (s->NumVars > MAXVARS ? MAXVARS : s->NumVars); }
// Verification and printing carry on after a bad count, so they need this clamp: a NumTimes of -3
// gives no steps, and one above MAXTIMES gives MAXTIMES.
int time_count(const tlgstruct* s) { return s->NumTimes < 0 ? 0 : (s->NumTimes > MAXTIMES ? MAXTIMES : s->NumTimes); }

// L: the largest Nl + LowLev over the variables, 0 without variables.
int64_t top_level(const tlgstruct* s) {
  int64_t top = 0;
  for (int v = 0; v < var_count(s); v++) {
    // Added in 64 bits, since both numbers may come unchecked from a file and their sum could
    // overflow an int. A negative sum leaves top at 0.
    int64_t l = static_cast<int64_t>(s->Nl[v]) + s->LowLev[v];
    if (l > top) top = l;
  }
  return top;
}

// Builds the header in memory; the bytes go to the file in one write.
struct HeaderBuffer {
  unsigned char bytes[MAX_HEADER_BYTES];
  // Bytes laid out so far. It is the next write position, the size of the final write, and the
  // base from which a rewrite works out the length of its end item.
  int len = 0;

  // Shifting an unsigned copy gives big-endian order on any host and keeps negative values well
  // defined. The value 1000 (0x3E8) goes out as 00 00 03 E8.
  void put_int(int32_t i) {
    uint32_t u = static_cast<uint32_t>(i);
    bytes[len++] = static_cast<unsigned char>(u >> 24);
    bytes[len++] = static_cast<unsigned char>(u >> 16);
    bytes[len++] = static_cast<unsigned char>(u >> 8);
    bytes[len++] = static_cast<unsigned char>(u);
  }
  // The bit pattern is copied unchanged and then ordered like an integer, so 1.0f becomes 3F 80 00
  // 00. A numeric cast to int32 would lose the fraction.
  void put_float(float f) {
    int32_t i;
    std::memcpy(&i, &f, 4);
    put_int(i);
  }
  // Exactly n bytes are added whatever the text holds, which keeps the length given to write_tag
  // true. "4.2a" in a field of 10 gives four characters and six NULs; a text that fills the field
  // gets no NUL, and get_text cuts it when reading.
  void put_text(const char* t, int n) {
    // The field is written whole; a text shorter than the field ends in NULs.
    int i = 0;
    for (; i < n && t[i] != 0; i++) bytes[len++] = static_cast<unsigned char>(t[i]);
    for (; i < n; i++) bytes[len++] = 0;
  }
};

// Tag and length of one item; advances CurPos over the whole item.
void write_tag(tlgstruct* s, HeaderBuffer& b, int32_t tag, int32_t length) {
  // The length must equal the payload bytes the caller puts next, or a reader loses its place. For
  // the end item it also covers the reserved space, so CurPos finishes at the position of the
  // first grid.
  b.put_int(tag);
  b.put_int(length);
  s->CurPos += 8 + length;
}

// A grid record is the codes from tlgSizeofGrid plus 8 bytes per level for its two floats, ga and
// gb. With 30 rows, 40 columns, 10 levels and one byte per point that is 12000 + 80 = 12080 bytes.
// grid_position depends on these sizes, so they must be computed again when counts or CompressMode
// change.
void compute_grid_sizes(tlgstruct* s) {
  int64_t sum = 0;
  for (int v = 0; v < var_count(s); v++) {
    int64_t size = static_cast<int64_t>(tlgSizeofGrid(s, 0, v)) + 8 * static_cast<int64_t>(s->Nl[v]);
    s->GridSize[v] = static_cast<int32_t>(size);
    sum += size;
  }
  s->SumGridSizes = static_cast<int32_t>(sum);
}

// ---- Header reader ----

// Reads the items of a tagged header; a failure has printed its message.
class HeaderReader {
 public:
  // The descriptor must already stand behind the 8 bytes of the magic item; read_tlg_header
  // consumes those before it builds the reader.
  explicit HeaderReader(tlgstruct* s) : s_(s), fd_(s->FileDesc) {}

  // Takes items in the order the file has them until the end item, and a repeated item overwrites
  // the earlier value. Two older kinds depend on order: TAG_NL_ALL needs NumVars, and the single
  // projection arguments need Projection, to have been read before them.
  int run() {
    // A file without a TAG_COMPRESS item is thereby read as one byte per grid point.
    s_->CompressMode = 1;
    for (;;) {
      int32_t tag, length;
      if (!read_int4(fd_, &tag) || !read_int4(fd_, &length)) return premature_eof();
      // The end item's payload is the reserved space, which is skipped and not read. Afterwards
      // the descriptor stands at the first grid, and read_tlg_header takes FirstGridPos from
      // there. A negative length would move it back into the header, so it is refused.
      if (tag == TAG_END) {
        if (length < 0) return bad_length(tag, length);
        if (lseek(fd_, length, SEEK_CUR) < 0) return premature_eof();
        return 1;
      }
      if (!item(tag, length)) return 0;
    }
  }

 private:
  tlgstruct* s_;
  int fd_;

  // The three error helpers print and give 0, so that a caller can report and fail in a single
  // return statement.
  static int premature_eof() {
    std::printf("Error while reading header, premature EOF\n");
    return 0;
  }
  static int bad_length(int32_t tag, int32_t length) {
    std::printf("Error while reading header, bad length %d for tag %d\n", length, tag);
    return 0;
  }
  static int bad_index(int32_t tag, int32_t index, int limit) {
    std::printf("Error while reading header, index %d of tag %d outside 0..%d\n", index, tag, limit - 1);
    return 0;
  }

  // The getters give 1 or 0 and have printed their own message on failure, which lets item() chain
  // them with && and pass the result straight on.
  int get_int(int32_t* i) { return read_int4(fd_, i) ? 1 : premature_eof(); }
  int get_float(float* f) { return read_float4(fd_, f) ? 1 : premature_eof(); }
  // All n bytes are consumed even when the text is short, so the next read starts at the next
  // item. A 10-byte name field keeps at most nine characters.
  int get_text(char* t, int n) {
    if (read_bytes(fd_, t, n) != n) return premature_eof();
    // A name that fills its field is cut to leave room for its end.
    t[n - 1] = 0;
    return 1;
  }
  // Index of an indexed item, checked against its array.
  int get_index(int32_t tag, int limit, int32_t* index) {
    if (!get_int(index)) return 0;
    // The index comes from the file and is used as a subscript straight after this test, so
    // negative values must be refused as well as those at or past the limit.
    if (*index < 0 || *index >= limit) return bad_index(tag, *index, limit);
    return 1;
  }
  // The payload is a count followed by that many floats. Fewer than limit is accepted and leaves
  // the remaining entries of args as they were.
  int get_args(int32_t tag, int32_t length, float* args, int limit) {
    int32_t count;
    if (length < 4) return bad_length(tag, length);
    if (!get_int(&count)) return 0;
    // Must precede the length test: once count is known to be within limit, 4 * count + 4 cannot
    // overflow. A count of 3, for example, calls for a length of 16.
    if (count < 0 || count > limit) {
      std::printf("Error while reading header, count %d of tag %d outside 0..%d\n", count, tag, limit);
      return 0;
    }
    if (length != 4 * count + 4) return bad_length(tag, length);
    if (count > 0 && read_float4_array(fd_, args, count) != count) return premature_eof();
    return 1;
  }

  // The payload length a tag must have, including the 4-byte index of the indexed items: a name
  // takes 4 + 10 = 14, a unit 4 + 20 = 24, and an indexed number 4 + 4 = 8.
  static int32_t fixed_length(int32_t tag) {
    switch (tag) {
      case TAG_VERSION: return 10;
      case TAG_VARNAME: return 14;
      case TAG_UNITS: return 24;
      case TAG_NUMTIMES: case TAG_NUMVARS: case TAG_NR: case TAG_NC: case TAG_COMPRESS:
      case TAG_VERTICAL: case TAG_PROJECTION: case TAG_NL_ALL: case TAG_VERT_ARG0:
      case TAG_VERT_ARG1:
        return 4;
      case TAG_NL: case TAG_LOWLEV: case TAG_TIME: case TAG_DATE: case TAG_MINVAL:
      case TAG_MAXVAL: case TAG_VERT_ARGK:
        return 8;
      default:
        if (tag >= TAG_PROJ_FIRST && tag <= TAG_PROJ_LAST) return 4;
        return -1;  // variable length or unknown
    }
  }

  // Handles one item whose tag and length have been read, and on success leaves the descriptor at
  // the start of the next item. TAG_END does not come here, as run() deals with it.
  int item(int32_t tag, int32_t length) {
    int32_t want = fixed_length(tag);
    // The cases below read a fixed number of bytes without looking at length again. If the two
    // differed, the next tag would be taken from the middle of a payload, or from beyond the next
    // item's start.
    if (want >= 0 && length != want) return bad_length(tag, length);
    int32_t index;
    switch (tag) {
      case TAG_VERSION:
        if (!get_text(s_->FileVersion, 10)) return 0;
        // The first five characters are compared as text, so "4.2b" gives the warning and "4.2a"
        // does not. Reading goes on either way.
        if (std::strncmp(s_->FileVersion, LIBRARY_VERSION, 5) > 0) {
          std::printf("Warning: Trying to read a version %s file, you should", s_->FileVersion);
          std::printf(" upgrade Talvor.\n");
        }
        return 1;
      case TAG_NUMTIMES: return get_int(&s_->NumTimes);
      case TAG_NUMVARS: return get_int(&s_->NumVars);
      case TAG_NR: return get_int(&s_->Nr);
      case TAG_NC: return get_int(&s_->Nc);
      case TAG_COMPRESS: return get_int(&s_->CompressMode);
      case TAG_VERTICAL:
        if (!get_int(&s_->VerticalSystem)) return 0;
        // A bad value is only reported here. It stays in the record and the read continues, unlike
        // a bad projection, which fails it.
        if (s_->VerticalSystem < 0 || s_->VerticalSystem > 3)
          std::printf("Error: bad vertical coordinate system: %d\n", s_->VerticalSystem);
        return 1;
      case TAG_PROJECTION:
        if (!get_int(&s_->Projection)) return 0;
        if (s_->Projection < 0 || s_->Projection > 4) {
          std::printf("Error while reading header, bad projection (%d)\n", s_->Projection);
          return 0;
        }
        return 1;
      // In this and the other indexed cases the && matters: the array element is filled only after
      // get_index has accepted the index.
      case TAG_VARNAME:
        return get_index(tag, MAXVARS, &index) && get_text(s_->VarName[index], 10);
      case TAG_UNITS:
        return get_index(tag, MAXVARS, &index) && get_text(s_->Units[index], 20);
      case TAG_NL:
        return get_index(tag, MAXVARS, &index) && get_int(&s_->Nl[index]);
      case TAG_LOWLEV:
        return get_index(tag, MAXVARS, &index) && get_int(&s_->LowLev[index]);
      case TAG_TIME:
        return get_index(tag, MAXTIMES, &index) && get_int(&s_->TimeStamp[index]);
      case TAG_DATE:
        return get_index(tag, MAXTIMES, &index) && get_int(&s_->DateStamp[index]);
      case TAG_MINVAL:
        return get_index(tag, MAXVARS, &index) && get_float(&s_->MinVal[index]);
      case TAG_MAXVAL:
        return get_index(tag, MAXVARS, &index) && get_float(&s_->MaxVal[index]);
      case TAG_VERT_ARGS: return get_args(tag, length, s_->VertArgs, MAXVERTARGS);
      case TAG_PROJ_ARGS: return get_args(tag, length, s_->ProjArgs, MAXPROJARGS);
      case TAG_NL_ALL: {
        int32_t nl;
        if (!get_int(&nl)) return 0;
        // NumVars has not been checked at this point, so the loop uses the clamped count.
        // Variables get the level count only if the NumVars item came earlier in the file.
        for (int v = 0; v < var_count(s_); v++) s_->Nl[v] = nl;
        return 1;
      }
      case TAG_VERT_ARG0: return get_float(&s_->VertArgs[0]);
      case TAG_VERT_ARG1: return get_float(&s_->VertArgs[1]);
      case TAG_VERT_ARGK:
        return get_index(tag, MAXVERTARGS, &index) && get_float(&s_->VertArgs[index]);
      default:
        break;
    }
    if (tag >= TAG_PROJ_FIRST && tag <= TAG_PROJ_LAST) {
      float f;
      // The value is read before its slot is looked up, so that the payload is consumed even when
      // the argument has no place.
      if (!get_float(&f)) return 0;
      int p = s_->Projection;
      // With Projection still at its initial -1 the argument is dropped. As an example, tag 3009
      // under projection 3 uses row 8, column 3 of the table and lands in ProjArgs[1], the center
      // longitude.
      if (p >= 0 && p <= 4) {
        int slot = old_proj_slot[tag - TAG_PROJ_FIRST][p];
        if (slot >= 0) s_->ProjArgs[slot] = f;
      }
      return 1;
    }
    // Unknown items are reported and stepped over, so a file with additional tags can still be
    // opened. The negative length is refused first, because seeking backwards could make the loop
    // read the same items again and again.
    std::printf("Unknown tag: %d  length=%d\n", tag, length);
    if (length < 0) return bad_length(tag, length);
    if (lseek(fd_, length, SEEK_CUR) < 0) return premature_eof();
    return 1;
  }
};

// The counts a record must respect to be usable at all: they size its
// arrays and every grid buffer.
bool record_can_hold(const tlgstruct* s) {
  // Looser than tlgVerifyStruct: zero rows or an empty variable name pass, since they endanger no
  // array. NumVars has to be tested first because it bounds the loop over Nl and LowLev below.
  if (s->NumVars < 0 || s->NumVars > MAXVARS) return false;
  if (s->NumTimes < 0 || s->NumTimes > MAXTIMES) return false;
  if (s->Nr < 0 || s->Nr > MAXROWS || s->Nc < 0 || s->Nc > MAXCOLUMNS) return false;
  for (int v = 0; v < s->NumVars; v++) {
    int64_t nl = s->Nl[v], low = s->LowLev[v];
    if (nl < 0 || nl > MAXLEVELS || low < 0 || low > MAXLEVELS || nl + low > MAXLEVELS) return false;
  }
  // CompressMode is the number of bytes per grid point and multiplies every grid size, so another
  // value fails the read even though it is not a count.
  return s->CompressMode == 1 || s->CompressMode == 2 || s->CompressMode == 4;
}

}  // namespace

// Whole time steps are skipped first, then the variables before var. With a first grid at 10500
// and two variables of 12080 and 6040 bytes, step 2 of variable 1 is at 10500 + 2 * 18120 + 12080
// = 58820. The sum is 64-bit because grids can lie beyond 2 GB. It serves both formats, as each
// header reader fills in the sizes.
int64_t grid_position(const tlgstruct* s, int time, int var) {
  int64_t pos = static_cast<int64_t>(s->FirstGridPos) + static_cast<int64_t>(time) * s->SumGridSizes;
  for (int v = 0; v < var && v < MAXVARS; v++) pos += s->GridSize[v];
  return pos;
}

// A seek by zero from the current position moves nothing and returns the offset, or -1 on failure,
// which the caller must test.
int64_t file_offset(int fd) { return lseek(fd, 0, SEEK_CUR); }

// Fills s from the file open on s->FileDesc, which must be positioned at its start. The first word
// selects the format; for the tagged one, the items are read, checked, and only then turned into
// grid positions and sizes. Gives 1, or 0 after printing a message.
int read_tlg_header(tlgstruct* s) {
  int fd = s->FileDesc;
  int32_t magic, length;
  bool got_magic = read_int4(fd, &magic) == 1;
  // length has a value only when this read succeeds, so got_length must be tested ahead of it. A
  // failure here still lets the older format be recognised from its first word alone.
  bool got_length = got_magic && read_int4(fd, &length) == 1;
  if (got_length && magic == TAG_MAGIC && length == 0) {
    s->FileFormat = 0;
  } else if (got_magic && is_grpak_magic(magic)) {
    // A nonzero FileFormat marks the record as the older format, which write_tlg_header refuses.
    // read_comp_header seeks back to the start by itself, so the second word consumed above does
    // no harm.
    s->FileFormat = magic;
    if (!read_comp_header(fd, s)) return 0;
    if (!record_can_hold(s)) {
      std::printf("Error while reading header, counts beyond the format limits\n");
      return 0;
    }
    return 1;
  } else {
    std::printf("Error: not a tlg file\n");
    return 0;
  }

  HeaderReader reader(s);
  if (!reader.run()) return 0;

  // The result is deliberately not used to fail the read: time stamps out of order, for example,
  // are printed as a problem but the file still opens. Only the limits tested next are fatal.
  tlgVerifyStruct(s);
  if (!record_can_hold(s)) {
    std::printf("Error while reading header, counts beyond the format limits\n");
    return 0;
  }

  // The reader stopped just behind the reserved space, so this offset is where the first grid
  // begins. FirstGridPos is an int32, hence the upper limit.
  int64_t pos = file_offset(fd);
  if (pos < 0 || pos > INT32_MAX) {
    std::printf("Error while reading header, bad header length\n");
    return 0;
  }
  s->FirstGridPos = static_cast<int32_t>(pos);
  compute_grid_sizes(s);
  return 1;
}

// Writes a first header or rewrites an existing one in place, giving 1 or 0. The record must pass
// tlgVerifyStruct in full, which is stricter than what reading demands.
int write_tlg_header(tlgstruct* s) {
  if (s->FileFormat != 0) {
    std::printf("Error: tlg library can't write grpak format files.\n");
    return 0;
  }
  if (!tlgVerifyStruct(s)) return 0;

  // tlgInitStruct leaves FirstGridPos at 0, and it becomes nonzero once a header has been read or
  // written, so zero means that no grid position has been fixed yet.
  const bool is_new = s->FirstGridPos == 0;
  const int n = s->NumVars, t = s->NumTimes;
  compute_grid_sizes(s);

  // On a rewrite the first grid stays where it is, so a header that has grown past that position
  // would overwrite grid data.
  if (!is_new && header_bytes(n, t) > s->FirstGridPos) {
    std::printf("Error: out of header space!\n");
    return 0;
  }

  // The whole header is laid out before anything reaches the file.
  HeaderBuffer buffer;
  HeaderBuffer* b = &buffer;
  s->CurPos = 0;
  write_tag(s, *b, TAG_MAGIC, 0);
  // The file gets this library's version, not the FileVersion the record may have taken from the
  // file it was read from.
  write_tag(s, *b, TAG_VERSION, 10);
  b->put_text(LIBRARY_VERSION, 10);
  write_tag(s, *b, TAG_NUMTIMES, 4);
  b->put_int(t);
  write_tag(s, *b, TAG_NUMVARS, 4);
  b->put_int(n);
  for (int v = 0; v < n; v++) {
    write_tag(s, *b, TAG_VARNAME, 14);
    b->put_int(v);
    b->put_text(s->VarName[v], 10);
  }
  for (int v = 0; v < n; v++) {
    write_tag(s, *b, TAG_UNITS, 24);
    b->put_int(v);
    b->put_text(s->Units[v], 20);
  }
  // Each step adds two items of 16 bytes, so the number of steps has a direct effect on whether a
  // rewrite still fits.
  for (int i = 0; i < t; i++) {
    write_tag(s, *b, TAG_TIME, 8);
    b->put_int(i);
    b->put_int(s->TimeStamp[i]);
    write_tag(s, *b, TAG_DATE, 8);
    b->put_int(i);
    b->put_int(s->DateStamp[i]);
  }
  write_tag(s, *b, TAG_NR, 4);
  b->put_int(s->Nr);
  write_tag(s, *b, TAG_NC, 4);
  b->put_int(s->Nc);
  // Level counts are written per variable, so variables of one file may differ in both Nl and
  // LowLev.
  for (int v = 0; v < n; v++) {
    write_tag(s, *b, TAG_NL, 8);
    b->put_int(v);
    b->put_int(s->Nl[v]);
    write_tag(s, *b, TAG_LOWLEV, 8);
    b->put_int(v);
    b->put_int(s->LowLev[v]);
  }
  for (int v = 0; v < n; v++) {
    write_tag(s, *b, TAG_MINVAL, 8);
    b->put_int(v);
    b->put_float(s->MinVal[v]);
    write_tag(s, *b, TAG_MAXVAL, 8);
    b->put_int(v);
    b->put_float(s->MaxVal[v]);
  }
  write_tag(s, *b, TAG_COMPRESS, 4);
  b->put_int(s->CompressMode);
  write_tag(s, *b, TAG_VERTICAL, 4);
  b->put_int(s->VerticalSystem);
  // The whole array is written whatever the vertical system uses, so the item has the same size in
  // every header and a rewrite with other levels takes no more room. The projection arguments
  // below follow the same rule.
  write_tag(s, *b, TAG_VERT_ARGS, 4 + 4 * MAXVERTARGS);
  b->put_int(MAXVERTARGS);
  for (float a : s->VertArgs) b->put_float(a);
  write_tag(s, *b, TAG_PROJECTION, 4);
  b->put_int(s->Projection);
  write_tag(s, *b, TAG_PROJ_ARGS, 4 + 4 * MAXPROJARGS);
  b->put_int(MAXPROJARGS);
  for (float a : s->ProjArgs) b->put_float(a);
  // The 8 counts the end item's own tag and length, which are not in the buffer yet. With the
  // first grid at 11200 and 1192 bytes laid out, the length is 11200 - 1200 = 10000; if names and
  // stamps add 200 bytes, it shrinks to 9800 and the grid stays put.
  const int32_t end_length =
      is_new ? RESERVED_HEADER_SPACE : static_cast<int32_t>(s->FirstGridPos - (b->len + 8));
  write_tag(s, *b, TAG_END, end_length);

  if (lseek(s->FileDesc, 0, SEEK_SET) != 0) return 0;
  // A short write fails before FirstGridPos is set, so a new file's record still counts as new
  // afterwards.
  if (write_bytes(s->FileDesc, b->bytes, b->len) != b->len) {
    std::printf("Error: unable to write the header, disk full?\n");
    return 0;
  }
  // The reserved space is stepped over without being written, and the position reached is fixed as
  // the first grid for later rewrites. After a rewrite the descriptor is instead left right behind
  // the end item, so grid access has to seek for itself.
  if (is_new) {
    off_t pos = lseek(s->FileDesc, RESERVED_HEADER_SPACE, SEEK_CUR);
    if (pos < 0) return 0;
    s->FirstGridPos = static_cast<int32_t>(pos);
  }
  return 1;
}

}  // namespace talvor::tlg

using talvor::tlg::day;
using talvor::tlg::top_level;
using talvor::tlg::var_count;
using talvor::tlg::time_count;

// Must run before a record is used. Zeroing also sets FirstGridPos and FileFormat to 0, which the
// writer takes to mean a new file in the tagged format.
void tlgInitStruct(tlgstruct* s) {
  std::memset(s, 0, sizeof *s);
  for (int v = 0; v < MAXVARS; v++) {
    // Minimum and maximum start the wrong way round to mark a variable without a value range;
    // tlgPrintStruct shows MISSING while MinVal exceeds MaxVal.
    s->MinVal[v] = MISSING;
    s->MaxVal[v] = -MISSING;
  }
  // -1 is outside the valid range of both fields, so a caller who forgets to choose a vertical
  // system or projection is stopped by tlgVerifyStruct. FileDesc is -1 because 0 would be a real
  // descriptor.
  s->VerticalSystem = -1;
  s->Projection = -1;
  s->CompressMode = 1;
  std::strcpy(s->FileVersion, talvor::tlg::LIBRARY_VERSION);
  s->FileDesc = -1;
}

// Gives NULL when memory runs out. The caller owns the record and must release it with
// tlgFreeStruct, which matches the malloc used here.
tlgstruct* tlgNewStruct() {
  auto* s = static_cast<tlgstruct*>(std::malloc(sizeof(tlgstruct)));
  if (s) tlgInitStruct(s);
  return s;
}

// Frees the record alone; it does not close FileDesc. NULL is allowed, as it is for free.
void tlgFreeStruct(tlgstruct* s) { std::free(s); }

// Counts the codes only, without the floats stored per level: 30 * 40 * 10 points at 2 bytes give
// 24000. The step makes no difference, because a variable has the same dimensions at all times.
int tlgSizeofGrid(const tlgstruct* s, int time, int var) {
  (void)time;
  if (var < 0 || var >= MAXVARS) return 0;
  int64_t size = static_cast<int64_t>(s->Nr) * s->Nc * s->Nl[var] * s->CompressMode;
  // A size that does not fit in an int is given as 0, the same result as for a var outside the
  // array.
  return size < 0 || size > INT32_MAX ? 0 : static_cast<int>(size);
}

int tlgGetSarvicgrid(const tlgstruct* s, int time, int var, int* file, int* grid) {
  // The array limit is tested besides NumTimes because the record may not have been verified. On
  // failure *file and *grid are left unset.
  if (time < 0 || time >= s->NumTimes || time >= MAXTIMES) {
    std::printf("Bad time argument to tlgGetSarvicgrid: %d\n", time);
    return 0;
  }
  if (var < 0 || var >= s->NumVars || var >= MAXVARS) {
    std::printf("Bad var argument to tlgGetSarvicgrid: %d\n", var);
    return 0;
  }
  *file = s->SarvicFile[time][var];
  *grid = s->SarvicGrid[time][var];
  return 1;
}

// The two numbers live only in the record; write_tlg_header has no item for them.
int tlgSetSarvicgrid(tlgstruct* s, int time, int var, int file, int grid) {
  if (time < 0 || time >= s->NumTimes || time >= MAXTIMES) {
    std::printf("Bad time argument to tlgSetSarvicgrid: %d\n", time);
    return 0;
  }
  if (var < 0 || var >= s->NumVars || var >= MAXVARS) {
    std::printf("Bad var argument to tlgSetSarvicgrid: %d\n", var);
    return 0;
  }
  // Stored in 16 bits, so larger numbers do not survive: 70000 comes back as 4464.
  s->SarvicFile[time][var] = static_cast<int16_t>(file);
  s->SarvicGrid[time][var] = static_cast<int16_t>(grid);
  return 1;
}

// Day 1 is 1 January 1900. Two-digit years below 50 belong to the 2000s, and (y - 1) / 4 adds the
// leap days of the years already past. 97123 gives 365 * 97 + 24 + 123 = 35552, and 00001 gives
// 36500 + 24 + 1 = 36525.
int tlgYYDDDtoDays(int yyddd) {
  int64_t y = yyddd / 1000;
  int64_t d = yyddd - 1000 * y;
  if (y < 50) y += 100;
  return static_cast<int>(365 * y + (y - 1) / 4 + d);
}

// Inverse of tlgYYDDDtoDays, with 1461 being the days of four years. Day 36525 gives y = 146100 /
// 1461 = 100 and d = 1; the century is then dropped, leaving 00001. Day 36524 gives 99365, the
// last day of 1999.
int tlgDaysToYYDDD(int days) {
  int64_t y = 4 * static_cast<int64_t>(days) / 1461;
  int64_t d = days - (365 * y + (y - 1) / 4);
  if (y > 99) y -= 100;
  return static_cast<int>(1000 * y + d);
}

// The time conversions work in 64 bits: a hostile file's counts must not
// overflow; the result wraps back into an int.
int tlgHHMMSStoSeconds(int hhmmss) {
  // The digits are split in pairs: 123456 is 12 hours, 34 minutes and 56 seconds, thus 43200 +
  // 2040 + 56 = 45296.
  const int64_t t = hhmmss;
  return static_cast<int>(3600 * (t / 10000) + 60 * ((t / 100) % 100) + t % 100);
}

int tlgSecondsToHHMMSS(int seconds) {
  // 45296 seconds give 12, 34 and 56 and so 123456. Hours are not wrapped at a day: 90000 seconds
  // become 250000.
  const int64_t t = seconds;
  return static_cast<int>(10000 * (t / 3600) + 100 * ((t / 60) % 60) + t % 60);
}

// Height in km from pressure in mb by an exponential atmosphere, where 1012.5 mb lies at height 0
// and 500 mb at about 5.08 km. p must be above zero for the logarithm to be finite.
float pressure_to_height(float p) {
  return static_cast<float>(-7.2 * std::log(static_cast<double>(p) / 1012.5));
}

float height_to_pressure(float h) {
  return static_cast<float>(1012.5 * std::exp(static_cast<double>(h) / -7.2));
}

// Checks the whole record and prints each problem found instead of stopping at the first, so a
// caller sees them together. It changes nothing in the record and gives 0 for a null pointer. As
// it also runs on counts straight from a file, its loops must keep to the clamped counts.
int tlgVerifyStruct(const tlgstruct* s) {
  if (!s) return 0;
  bool ok = true;
  auto problem = [&ok] { ok = false; };

  if (s->NumVars < 0) {
    std::printf("Invalid number of variables: %d\n", s->NumVars);
    problem();
  } else if (s->NumVars > MAXVARS) {
    std::printf("Too many variables: %d  (Maximum is %d)\n", s->NumVars, MAXVARS);
    problem();
  }
  for (int v = 0; v < var_count(s); v++) {
    if (s->VarName[v][0] == 0) {
      std::printf("Missing variable name: VarName[%d]=\"\"\n", v);
      problem();
    }
  }

  if (s->NumTimes < 0) {
    std::printf("Invalid number of timesteps: %d\n", s->NumTimes);
    problem();
  } else if (s->NumTimes > MAXTIMES) {
    std::printf("Too many timesteps: %d  (Maximum is %d)\n", s->NumTimes, MAXTIMES);
    problem();
  }
  for (int t = 1; t < time_count(s); t++) {
    // Stamps are compared after conversion because YYDDD does not sort across the century: 99365
    // followed by 00001 is valid, being days 36524 and 36525. Two equal stamps are refused.
    int d0 = tlgYYDDDtoDays(s->DateStamp[t - 1]), d1 = tlgYYDDDtoDays(s->DateStamp[t]);
    int s0 = tlgHHMMSStoSeconds(s->TimeStamp[t - 1]), s1 = tlgHHMMSStoSeconds(s->TimeStamp[t]);
    if (!(d1 > d0 || (d1 == d0 && s1 > s0))) {
      std::printf("Timestamp for step %d must be later than step %d\n", t, t - 1);
      problem();
    }
  }

  if (s->Nr < 2) {
    std::printf("Too few rows: %d (2 is minimum)\n", s->Nr);
    problem();
  } else if (s->Nr > MAXROWS) {
    std::printf("Too many rows: %d (%d is maximum)\n", s->Nr, MAXROWS);
    problem();
  }
  if (s->Nc < 2) {
    std::printf("Too few columns: %d (2 is minimum)\n", s->Nc);
    problem();
  } else if (s->Nc > MAXCOLUMNS) {
    std::printf("Too many columns: %d (%d is maximum)\n", s->Nc, MAXCOLUMNS);
    problem();
  }

  for (int v = 0; v < var_count(s); v++) {
    // The name is printed with %.10s, so one that fills its field without a closing NUL is not
    // read past its end.
    const char* name = s->VarName[v];
    if (s->LowLev[v] < 0) {
      std::printf("Low level cannot be negative for var %.10s: %d\n", name, s->LowLev[v]);
      problem();
    }
    if (s->Nl[v] < 1) {
      std::printf("Too few levels for var %.10s: %d (1 is minimum)\n", name, s->Nl[v]);
      problem();
    }
    // Nl counts the levels stored from LowLev upwards, so it is their sum that must fit: 20 levels
    // starting at level 5 need 25.
    int64_t top = static_cast<int64_t>(s->Nl[v]) + s->LowLev[v];
    if (top > MAXLEVELS) {
      std::printf("Too many levels for var %.10s: %lld (%d is maximum)\n", name,
                  static_cast<long long>(top), MAXLEVELS);
      problem();
    }
  }

  if (s->CompressMode != 1 && s->CompressMode != 2 && s->CompressMode != 4) {
    std::printf("Bad CompressMode: %d (must be 1, 2 or 4)\n", s->CompressMode);
    problem();
  }

  int64_t levels = top_level(s);
  // The level loops below index VertArgs, and an Nl already reported as too large would otherwise
  // carry them past its end.
  if (levels > MAXVERTARGS) levels = MAXVERTARGS;
  const float* h = s->VertArgs;
  switch (s->VerticalSystem) {
    case 0:
    case 1:
      // Systems 0 and 1 use just two arguments, the bottom bound and the increment. A negative
      // increment passes; only zero, which would put all levels at one height, is refused.
      if (h[1] == 0.0f) {
        std::printf("Vertical level increment is zero, must be non-zero\n");
        problem();
      }
      break;
    case 2:
      for (int k = 1; k < levels; k++) {
        // Equal neighbours are refused too. The loop stops at the first bad pair, so one misplaced
        // height does not print a line for every level after it.
        if (h[k] <= h[k - 1]) {
          std::printf("Height[%d]=%f <= Height[%d]=%f, level heights must increase\n", k,
                      static_cast<double>(h[k]), k - 1, static_cast<double>(h[k - 1]));
          problem();
          break;
        }
      }
      break;
    case 3:
      for (int k = 1; k < levels; k++) {
        // System 3 keeps its levels in VertArgs as heights and turns them into pressures only for
        // display. Falling pressure is rising height (1000 mb is about 0.09 km, 500 mb about 5.08
        // km), which is why the test is the same as for system 2.
        if (h[k] <= h[k - 1]) {
          std::printf("Pressure[%d]=%f >= Pressure[%d]=%f, level pressures must decrease\n", k,
                      static_cast<double>(height_to_pressure(h[k])), k - 1,
                      static_cast<double>(height_to_pressure(h[k - 1])));
          problem();
          break;
        }
      }
      break;
    default:
      std::printf("VerticalSystem = %d, must be in 0..3\n", s->VerticalSystem);
      problem();
  }

  const float* p = s->ProjArgs;
  auto g = [](float f) { return static_cast<double>(f); };
  // The limits themselves are allowed, so a latitude of exactly 90 or -90 passes.
  auto outside = [](float f, float limit) { return f < -limit || f > limit; };
  // The slots of ProjArgs change meaning with the projection: the column increment is slot 3 for
  // projections 0, 1 and 4, but slot 5 for 2 and slot 4 for 3. The labels in tlgPrintStruct and
  // the table old_proj_slot must agree with this.
  switch (s->Projection) {
    case 0:
      if (p[2] == 0.0f) { std::printf("Row Increment (ProjArgs[2]) can't be zero\n"); problem(); }
      if (p[3] == 0.0f) { std::printf("Column increment (ProjArgs[3]) can't be zero\n"); problem(); }
      break;
    case 1:
      if (p[2] < 0.0f) { std::printf("Row Increment (ProjArgs[2]) = %g  (must be >=0.0)\n", g(p[2])); problem(); }
      if (p[3] <= 0.0f) { std::printf("Column Increment (ProjArgs[3]) = %g  (must be >=0.0)\n", g(p[3])); problem(); }
      break;
    case 2:
      if (outside(p[0], 90.0f)) { std::printf("Lat1 (ProjArgs[0]) out of range: %g\n", g(p[0])); problem(); }
      if (outside(p[1], 90.0f)) { std::printf("Lat2 (ProjArgs[1] out of range: %g\n", g(p[1])); problem(); }
      if (p[5] <= 0.0f) { std::printf("ColInc (ProjArgs[5]) = %g  (must be >=0.0)\n", g(p[5])); problem(); }
      break;
    case 3:
      if (outside(p[0], 90.0f)) {
        std::printf("Central Latitude (ProjArgs[0]) out of range: ");
        std::printf("%g  (must be in +/-90)\n", g(p[0]));
        problem();
      }
      if (outside(p[1], 180.0f)) {
        std::printf("Central Longitude (ProjArgs[1]) out of range: ");
        std::printf("%g  (must be in +/-180)\n", g(p[1]));
        problem();
      }
      if (p[4] < 0.0f) { std::printf("Column spacing (ProjArgs[4]) = %g  (must be positive)\n", g(p[4])); problem(); }
      break;
    case 4:
      if (p[2] <= 0.0f) { std::printf("Row Increment (ProjArgs[2]) = %g  (must be >=0.0)\n", g(p[2])); problem(); }
      if (p[3] <= 0.0f) { std::printf("Column Increment = (ProjArgs[3]) %g  (must be >=0.0)\n", g(p[3])); problem(); }
      if (outside(p[4], 90.0f)) {
        std::printf("Central Latitude (ProjArgs[4]) out of range: ");
        std::printf("%g  (must be in +/-90)\n", g(p[4]));
        problem();
      }
      if (outside(p[5], 180.0f)) {
        std::printf("Central Longitude (ProjArgs[5]) out of range: ");
        std::printf("%g  (must be in +/-180)\n", g(p[5]));
        problem();
      }
      if (outside(p[6], 180.0f)) {
        std::printf("Rotation (ProjArgs[6]) out of range: ");
        std::printf("%g  (must be in +/-180)\n", g(p[6]));
        problem();
      }
      break;
    default:
      std::printf("Projection = %d, must be in 0..4\n", s->Projection);
      problem();
  }
  return ok ? 1 : 0;
}

// Usable on a record that fails verification: counts are clamped, and unknown system or projection
// numbers are printed as bad.
void tlgPrintStruct(const tlgstruct* s) {
  if (s->FileFormat != 0)
    std::printf("File format: grpak  (TALVOR 3.3 or older)\n");
  else if (s->FileVersion[0] != 0)
    std::printf("File format: tlg  version: %.10s\n", s->FileVersion);
  else
    std::printf("File format: tlg  version: (4.0 or 4.1)\n");
  if (s->CompressMode == 1)
    std::printf("Compression:  1 byte per gridpoint.\n");
  else
    std::printf("Compression:  %d bytes per gridpoint.\n", s->CompressMode);
  std::printf("header size=%d\n", s->FirstGridPos);
  std::printf("sizeof(tlgstruct)=%d\n", static_cast<int>(sizeof(tlgstruct)));
  std::printf("\n");

  std::printf("NumVars = %d\n", s->NumVars);
  std::printf("Var  Name       Units      Rows  Cols  Levels LowLev  MinVal       MaxVal\n");
  // Variables, steps and levels are numbered from 1 in this listing, whereas the messages of
  // tlgVerifyStruct give array indices from 0.
  for (int v = 0; v < var_count(s); v++) {
    std::printf("%3d  %-10.10s %-10.20s %3d   %3d   %3d    %3d", v + 1, s->VarName[v], s->Units[v],
                s->Nr, s->Nc, s->Nl[v], s->LowLev[v]);
    if (s->MinVal[v] > s->MaxVal[v])
      std::printf("     MISSING      MISSING\n");
    else
      std::printf("     %-12g %-12g\n", static_cast<double>(s->MinVal[v]),
                  static_cast<double>(s->MaxVal[v]));
  }
  std::printf("\n");

  std::printf("NumTimes = %d\n", s->NumTimes);
  std::printf("Step    Date(YYDDD)    Time(HH:MM:SS)   Day\n");
  for (int t = 0; t < time_count(s); t++) {
    // The stamp is taken apart for display only: 93005 prints as 9:30:05.
    int hms = s->TimeStamp[t];
    int weekday = tlgYYDDDtoDays(s->DateStamp[t]) % 7;
    // The remainder of a negative day number is negative in C++, and without this step it would
    // index in front of the day table.
    if (weekday < 0) weekday += 7;
    std::printf("%3d        %05d       %5d:%02d:%02d     %s\n", t + 1, s->DateStamp[t], hms / 10000,
                (hms / 100) % 100, hms % 100, day[weekday]);
  }
  std::printf("\n");

  int64_t levels = top_level(s);
  // Same clamp as in tlgVerifyStruct, so that a bad Nl or LowLev cannot take the listing of
  // heights past VertArgs.
  if (levels > MAXVERTARGS) levels = MAXVERTARGS;
  const float* h = s->VertArgs;
  auto f = [](float x) { return static_cast<double>(x); };
  switch (s->VerticalSystem) {
    case 0:
      std::printf("Generic linear vertical coordinate system:\n");
      std::printf("\tBottom Bound: %f\n", f(h[0]));
      std::printf("\tIncrement between levels:  %f\n", f(h[1]));
      break;
    case 1:
      std::printf("Equally spaced levels in km:\n");
      std::printf("\tBottom Bound: %f\n", f(h[0]));
      std::printf("\tIncrement: %f\n", f(h[1]));
      break;
    case 2:
      std::printf("Unequally spaced levels in km:\n");
      std::printf("Level\tHeight(km)\n");
      for (int k = 0; k < levels; k++) std::printf("%3d     %10.3f\n", k + 1, f(h[k]));
      break;
    case 3:
      std::printf("Unequally spaced levels in mb:\n");
      std::printf("Level\tPressure(mb)\n");
      for (int k = 0; k < levels; k++)
        std::printf("%3d     %10.3f\n", k + 1, f(height_to_pressure(h[k])));
      break;
    default:
      std::printf("Bad VerticalSystem value: %d\n", s->VerticalSystem);
  }
  std::printf("\n");

  const float* p = s->ProjArgs;
  switch (s->Projection) {
    case 0:
      std::printf("Generic linear projection:\n");
      std::printf("\tNorth Boundary: %f\n", f(p[0]));
      std::printf("\tWest Boundary: %f\n", f(p[1]));
      std::printf("\tRow Increment: %f\n", f(p[2]));
      std::printf("\tColumn Increment: %f\n", f(p[3]));
      break;
    case 1:
      std::printf("Cylindrical Equidistant projection:\n");
      std::printf("\tNorth Boundary: %f degrees\n", f(p[0]));
      std::printf("\tWest Boundary: %f degrees\n", f(p[1]));
      std::printf("\tRow Increment: %f degrees\n", f(p[2]));
      std::printf("\tColumn Increment: %f degrees\n", f(p[3]));
      break;
    case 2:
      std::printf("Lambert Conformal projection:\n");
      std::printf("\tStandard Latitude 1: %f\n", f(p[0]));
      std::printf("\tStandard Latitude 2: %f\n", f(p[1]));
      std::printf("\tNorth/South Pole Row: %f\n", f(p[2]));
      std::printf("\tNorth/South Pole Column: %f\n", f(p[3]));
      std::printf("\tCentral Longitude: %f\n", f(p[4]));
      std::printf("\tColumn Increment: %f km\n", f(p[5]));
      break;
    case 3:
      std::printf("Stereographic:\n");
      std::printf("\tCenter Latitude: %f\n", f(p[0]));
      std::printf("\tCenter Longitude: %f\n", f(p[1]));
      std::printf("\tCenter Row: %f\n", f(p[2]));
      std::printf("\tCenter Column: %f\n", f(p[3]));
      std::printf("\tColumn Spacing: %f\n", f(p[4]));
      break;
    case 4:
      std::printf("Rotated equidistant projection:\n");
      std::printf("\tLatitude of grid(0,0): %f\n", f(p[0]));
      std::printf("\tLongitude of grid(0,0): %f\n", f(p[1]));
      std::printf("\tRow Increment: %f degress\n", f(p[2]));
      std::printf("\tColumn Increment: %f degrees\n", f(p[3]));
      std::printf("\tCenter Latitude: %f\n", f(p[4]));
      std::printf("\tCenter Longitude: %f\n", f(p[5]));
      std::printf("\tRotation: %f degrees\n", f(p[6]));
      break;
    default:
      std::printf("Bad projection number: %d\n", s->Projection);
  }
}
