// tlgappend: joins grid files in time.
//
// The time steps of the input files are appended, in the order given, to a
// target file. A target that does not exist yet is created with the variables
// of the first input, less the variables named to be omitted, and no steps.
// Variables are matched by name; a target variable that an input lacks gets
// an all-missing grid for that input's steps. Between files that store values
// with the same number of bytes the grids are copied as stored (codes and
// per-level scale and bias) without decoding; otherwise they are decoded and
// compressed again for the target.
//
// Nothing is written before the whole append is known to fit: every input is
// opened and checked first (rows, columns, the level counts of same-named
// variables), and so are the total number of steps, the room the target's
// header has for the new stamps and the order of those stamps. Should a read
// or write fail all the same, the target is put back as it was, byte for
// byte (a target this run created is removed), and the program ends with
// status 1.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tlg/tlg.h"

namespace {

constexpr int kMaxInputs = 100;

// Bytes of a rewritten header with n variables and t steps, its 8-byte end
// item included: it must fit before the target's first grid.
int64_t header_bytes(int n, int t) { return 946 + 118 * static_cast<int64_t>(n) + 32 * static_cast<int64_t>(t); }

// Index of the first entry of list equal to name, or -1.
int member(const char* name, int count, const char* const* list) {
  for (int i = 0; i < count; i++)
    if (strcmp(name, list[i]) == 0) return i;
  return -1;
}

int member_var(const char* name, const tlgstruct* s) {
  const char* list[MAXVARS];
  const int n = s->NumVars < MAXVARS ? s->NumVars : MAXVARS;
  for (int i = 0; i < n; i++) list[i] = s->VarName[i];
  return member(name, n, list);
}

// The target as it was before this run, to put it back when the append
// cannot complete.
struct Snapshot {
  bool created = false;     // the target did not exist: remove it
  int64_t size = 0;         // its length
  std::string head;         // its header bytes (up to the first grid)
  int64_t tail_pos = 0;     // bytes behind its last grid record, which new
  std::string tail;         // grids would overwrite
};

struct Target {
  const char* name;
  tlgstruct* rec;
  Snapshot snap;
};

bool pread_all(int fd, std::string& out, int64_t pos, int64_t n) {
  out.resize(static_cast<size_t>(n));
  int64_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd, out.data() + got, static_cast<size_t>(n - got), static_cast<off_t>(pos + got));
    if (r <= 0) return false;
    got += r;
  }
  return true;
}

bool pwrite_all(int fd, const std::string& in, int64_t pos) {
  int64_t done = 0;
  const int64_t n = static_cast<int64_t>(in.size());
  while (done < n) {
    ssize_t r = pwrite(fd, in.data() + done, static_cast<size_t>(n - done), static_cast<off_t>(pos + done));
    if (r <= 0) return false;
    done += r;
  }
  return true;
}

bool take_snapshot(Target& tg) {
  struct stat st {};
  const int fd = tg.rec->FileDesc;
  if (fstat(fd, &st) != 0) return false;
  tg.snap.size = st.st_size;
  const int64_t head = tg.rec->FirstGridPos < tg.snap.size ? tg.rec->FirstGridPos : tg.snap.size;
  if (!pread_all(fd, tg.snap.head, 0, head)) return false;
  const int64_t grids_end =
      tg.rec->FirstGridPos + static_cast<int64_t>(tg.rec->NumTimes) * tg.rec->SumGridSizes;
  tg.snap.tail_pos = grids_end;
  if (tg.snap.size > grids_end && !pread_all(fd, tg.snap.tail, grids_end, tg.snap.size - grids_end))
    return false;
  return true;
}

// Puts the target back as it was (or removes the one this run created).
void restore(Target& tg) {
  tlgstruct* s = tg.rec;
  if (tg.snap.created) {
    if (s->FileDesc >= 0) close(s->FileDesc);
    s->FileDesc = -1;
    s->Mode = 0;
    unlink(tg.name);
    return;
  }
  int fd = s->FileDesc >= 0 ? s->FileDesc : open(tg.name, O_WRONLY);
  bool ok = fd >= 0 && pwrite_all(fd, tg.snap.head, 0) &&
            pwrite_all(fd, tg.snap.tail, tg.snap.tail_pos) &&
            ftruncate(fd, static_cast<off_t>(tg.snap.size)) == 0;
  if (fd >= 0) close(fd);
  s->FileDesc = -1;
  s->Mode = 0;
  if (!ok) printf("Error: couldn't restore %s, it may be damaged\n", tg.name);
}

[[noreturn]] void stop(Target& tg, bool stopping) {
  restore(tg);
  if (stopping) printf("Stopping.\n");
  exit(1);
}

// Rows, columns and the level counts of same-named variables must agree.
// With report set every mismatch is printed; false when there was one.
bool check_input(const tlgstruct* in, const char* inname, const Target& tg, bool report) {
  const tlgstruct* t = tg.rec;
  bool ok = true;
  if (in->Nr != t->Nr) {
    if (report) printf("Error: number of rows in %s (%d) doesn't match %s (%d)\n", inname, in->Nr, tg.name, t->Nr);
    ok = false;
  }
  if (in->Nc != t->Nc) {
    if (report) printf("Error: number of column in %s (%d) doesn't match %s (%d)\n", inname, in->Nc, tg.name,
           t->Nc);
    ok = false;
  }
  for (int v = 0; v < t->NumVars; v++) {
    const int m = member_var(t->VarName[v], in);
    if (m >= 0 && in->Nl[m] != t->Nl[v]) {
      if (report) printf("Error: variable %s has %d levels in %s but %d in %s\n", t->VarName[v], in->Nl[m],
             inname, t->Nl[v], tg.name);
      ok = false;
    }
  }
  return ok;
}

// Builds the header of a new target from the first input, less the omitted
// variables.
void init_tlgstruct(const char* first, tlgstruct* t, int omitted, const char* const* names) {
  auto in = std::make_unique<tlgstruct>();
  if (!tlgOpenFile(first, in.get())) {
    printf("Error: couldn't open %s\n", first);
    exit(1);
  }
  *t = *in;
  tlgCloseFile(in.get());
  t->NumTimes = 0;
  t->NumVars = 0;
  for (int v = 0; v < in->NumVars; v++) {
    if (member(in->VarName[v], omitted, names) >= 0) continue;
    const int j = t->NumVars++;
    memcpy(t->VarName[j], in->VarName[v], sizeof t->VarName[j]);
    memcpy(t->Units[j], in->Units[v], sizeof t->Units[j]);
    t->Nl[j] = in->Nl[v];
    t->LowLev[j] = in->LowLev[v];
    t->MinVal[j] = in->MinVal[v];
    t->MaxVal[j] = in->MaxVal[v];
  }
}

// Everything that can be known before a grid is written: every input opens
// and matches, the steps fit the record and the header space, and the new
// stamps keep the header valid.
void check_all(int n, char** inputs, Target& tg) {
  auto in = std::make_unique<tlgstruct>();
  auto final = std::make_unique<tlgstruct>();
  *final = *tg.rec;
  int total = tg.rec->NumTimes;
  for (int i = 0; i < n; i++) {
    if (!tlgOpenFile(inputs[i], in.get())) {
      printf("Error: couldn't open %s\n", inputs[i]);
      stop(tg, false);
    }
    if (!check_input(in.get(), inputs[i], tg, false)) {
      printf("Appending %s onto %s\n", inputs[i], tg.name);
      check_input(in.get(), inputs[i], tg, true);
      tlgCloseFile(in.get());
      stop(tg, true);
    }
    for (int s = 0; s < in->NumTimes; s++, total++) {
      if (total < MAXTIMES) {
        final->TimeStamp[total] = in->TimeStamp[s];
        final->DateStamp[total] = in->DateStamp[s];
      }
    }
    tlgCloseFile(in.get());
  }
  if (total > MAXTIMES) {
    printf("Error: %s would get %d time steps, the limit is %d\n", tg.name, total, MAXTIMES);
    stop(tg, true);
  }
  const int64_t need = header_bytes(tg.rec->NumVars, total);
  if (need > tg.rec->FirstGridPos) {
    printf("Error: not enough header space in %s for %d time steps (%lld bytes needed, %d there)\n",
           tg.name, total, static_cast<long long>(need), tg.rec->FirstGridPos);
    stop(tg, true);
  }
  final->NumTimes = total;
  if (!tlgVerifyStruct(final.get())) {
    printf("Error: the header of %s would not be valid after appending\n", tg.name);
    stop(tg, true);
  }
}

void append(int n, char** inputs, Target& tg) {
  tlgstruct* t = tg.rec;
  const size_t plane = static_cast<size_t>(t->Nr) * static_cast<size_t>(t->Nc);
  std::unique_ptr<float[]> missing(new (std::nothrow) float[MAXLEVELS * plane]);
  std::unique_ptr<float[]> values(new (std::nothrow) float[MAXLEVELS * plane]);
  std::unique_ptr<uint8_t[]> codes(new (std::nothrow) uint8_t[MAXLEVELS * plane * 4]);
  if (!missing || !values || !codes) {
    printf("Error: couldn't allocate temp arrays\n");
    stop(tg, false);
  }
  for (size_t i = 0; i < MAXLEVELS * plane; i++) missing[i] = MISSING;
  float ga[MAXLEVELS], gb[MAXLEVELS];

  auto in = std::make_unique<tlgstruct>();
  for (int i = 0; i < n; i++) {
    if (!tlgOpenFile(inputs[i], in.get())) {
      printf("Error: couldn't open %s\n", inputs[i]);
      stop(tg, false);
    }
    printf("Appending %s onto %s\n", inputs[i], tg.name);
    // The file may have changed since it was checked.
    const bool fits = t->NumTimes + in->NumTimes <= MAXTIMES;
    if (!fits) printf("Error: %s would get more than %d time steps\n", tg.name, MAXTIMES);
    if (!check_input(in.get(), inputs[i], tg, true) || !fits) {
      tlgCloseFile(in.get());
      stop(tg, true);
    }
    for (int s = 0; s < in->NumTimes; s++) {
      const int step = t->NumTimes;
      t->TimeStamp[step] = in->TimeStamp[s];
      t->DateStamp[step] = in->DateStamp[s];
      t->NumTimes++;
      for (int v = 0; v < t->NumVars; v++) {
        const int m = member_var(t->VarName[v], in.get());
        bool ok;
        if (m < 0) {
          ok = tlgWriteGrid(t, step, v, missing.get());
        } else if (in->CompressMode == t->CompressMode) {
          ok = tlgReadCompressedGrid(in.get(), s, m, ga, gb, codes.get()) &&
               tlgWriteCompressedGrid(t, step, v, ga, gb, codes.get());
        } else {
          ok = tlgReadGrid(in.get(), s, m, values.get()) && tlgWriteGrid(t, step, v, values.get());
        }
        if (m >= 0) {
          if (in->MinVal[m] < t->MinVal[v]) t->MinVal[v] = in->MinVal[m];
          if (in->MaxVal[m] > t->MaxVal[v]) t->MaxVal[v] = in->MaxVal[m];
        }
        if (!ok) {
          printf("Error: couldn't append %s of step %d of %s\n", t->VarName[v], s + 1, inputs[i]);
          tlgCloseFile(in.get());
          stop(tg, true);
        }
      }
    }
    tlgCloseFile(in.get());
  }
  if (!tlgCloseFile(t)) {
    printf("Error: couldn't write the header of %s\n", tg.name);
    stop(tg, true);
  }
  printf("Done.\n");
}

void usage() {
  printf("tlgappend:\n");
  printf("   Append a number of tlg files onto a target file.\n");
  printf("Usage:\n");
  printf("   tlgappend [-var] [...] file.tlg [...] target.tlg\n");
  printf("Arguments:\n");
  printf("   [-var] [...] is an optional list of variables to omit whe creating target.\n");
  printf("   file.tlg [...] is the list of input files.\n");
  printf("   target.tlg is the name of the file to append onto\n");
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc < 3) {
    usage();
    return 0;
  }
  const char* target = argv[argc - 1];
  const char* omit[MAXVARS];
  int omitted = 0;
  char* inputs[kMaxInputs];
  int n = 0;
  for (int i = 1; i < argc - 1; i++) {
    if (argv[i][0] == '-') {
      if (omitted == MAXVARS) {
        printf("Error: too many variables to omit, limit is %d\n", MAXVARS);
        return 1;
      }
      omit[omitted++] = argv[i] + 1;
    } else {
      if (n == kMaxInputs) {
        printf("Error: too many input files, limit is 100\n");
        break;
      }
      inputs[n++] = argv[i];
    }
  }
  if (n == 0) {
    printf("Error: no input files given\n");
    return 1;
  }

  auto rec = std::make_unique<tlgstruct>();
  Target tg{target, rec.get(), {}};
  struct stat st {};
  const bool exists = stat(target, &st) == 0;
  if (tlgUpdateFile(target, rec.get())) {
    printf("Appending onto %s\n", target);
    if (omitted > 0) printf("Note: no need to specify variables to omit when appending!\n");
    if (rec->FileFormat != 0) {
      printf("Error: %s is of the older compressed format, which can't be appended onto\n", target);
      close(rec->FileDesc);
      return 1;
    }
    if (!take_snapshot(tg)) {
      printf("Error: couldn't read %s\n", target);
      close(rec->FileDesc);
      return 1;
    }
  } else if (exists) {
    // Creating it anew would destroy whatever the file holds.
    printf("Error: %s exists but can't be opened as a grid file for appending\n", target);
    return 1;
  } else {
    printf("Creating %s\n", target);
    init_tlgstruct(inputs[0], rec.get(), omitted, omit);
    tg.snap.created = true;
    if (!tlgCreateFile(target, rec.get())) stop(tg, false);
  }
  check_all(n, inputs, tg);
  append(n, inputs, tg);
  return 0;
}
