// The grid database.
//
// Readers append grid records in any order; analyze_grids then puts the list
// in order and derives everything else from it:
//   1. the variable list grows by every name not met before, in order of
//      first appearance (at most 70 names);
//   2. the grids are sorted by date, then time of day, then the position of
//      their variable in that list; grids equal in all three keep their
//      reading order;
//   3. the distinct (date, time) pairs in that order become the time steps
//      (at most 1000);
//   4. each (time step, variable) cell gets the chain of its grids in list
//      order. Grids beyond the limits belong to no cell and are never
//      selected.
// Selections set bits on the grids of cells; a grid is included in the
// output when all four bits are set.
#include "import/database.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>

#include "common/rules.h"
#include "import/geometry.h"
#include "import/projlist.h"

namespace talvor::importer {

int Debug = 0;
std::string path;
grid_db* DB = nullptr;
tlgstruct* TLGout = nullptr;

values alloc_values(int64_t n) {
  if (n <= 0) return nullptr;
  return values(new (std::nothrow) float[static_cast<size_t>(n)]);
}

std::string bounded_format(const char* format, ...) {
  char line[MAX_LINE + 1];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  return line;
}

grid_db::~grid_db() { free_all_grids(this); }

grid_info* alloc_grid_info() { return new (std::nothrow) grid_info(); }

void free_grid_info(grid_info* grid) { delete grid; }

grid_db* alloc_grid_db() { return new (std::nothrow) grid_db(); }

void free_grid_db(grid_db* db) { delete db; }

void append_grid(grid_info* grid, grid_db* db) {
  grid->Next = nullptr;
  if (db->LastGrid)
    db->LastGrid->Next = grid;
  else
    db->FirstGrid = grid;
  db->LastGrid = grid;
  db->NumGrids++;
  db->Sorted = 0;
}

void free_all_grids(grid_db* db) {
  for (grid_info* g = db->FirstGrid; g;) {
    grid_info* next = g->Next;
    free_grid_info(g);
    g = next;
  }
  db->FirstGrid = db->LastGrid = nullptr;
  db->NumGrids = 0;
  trim_lists(db, 0, 0);
  for (int v = 0; v < MAX_DB_VARS; v++) {
    db->VarName[v].clear();
    db->Units[v].clear();
  }
  db->NumVars = 0;
  db->NumTimes = 0;
  std::memset(db->Grid, 0, sizeof db->Grid);
  db->Sorted = 0;
}

namespace {

// Position of a name in the variable list, or -1.
int find_variable(const grid_db* db, const std::string& name) {
  for (int v = 0; v < db->NumVars; v++)
    if (db->VarName[v] == name) return v;
  return -1;
}

void extend_variable_list(grid_db* db) {
  for (grid_info* g = db->FirstGrid; g; g = g->Next) {
    int v = find_variable(db, g->VarName);
    if (v >= 0) {
      if (db->Units[v].empty() && !g->Units.empty()) db->Units[v] = g->Units;
    } else if (db->NumVars < MAX_DB_VARS) {
      db->VarName[db->NumVars] = g->VarName;
      db->Units[db->NumVars] = g->Units;
      db->NumVars++;
    } else {
      std::printf("Error: too many variables, %d is limit,", MAX_DB_VARS);
      std::printf(" ignoring %s\n", g->VarName.c_str());
    }
  }
}

struct sort_key {
  int64_t days, seconds;
  int var;
  bool operator<(const sort_key& o) const {
    if (days != o.days) return days < o.days;
    if (seconds != o.seconds) return seconds < o.seconds;
    return var < o.var;
  }
};

// Each listed variable's position in the list.
using variable_positions = std::unordered_map<std::string, int>;

variable_positions positions_of_variables(const grid_db* db) {
  variable_positions position;
  for (int v = 0; v < db->NumVars; v++) position.emplace(db->VarName[v], v);
  return position;
}

void sort_grids(grid_db* db, const variable_positions& position) {
  if (db->NumGrids >= 2) {
    struct entry {
      sort_key key;
      grid_info* grid;
    };
    std::vector<entry> all;
    all.reserve(static_cast<size_t>(db->NumGrids));
    for (grid_info* g = db->FirstGrid; g; g = g->Next) {
      auto it = position.find(g->VarName);
      all.push_back({{tlgYYDDDtoDays(g->DateStamp), tlgHHMMSStoSeconds(g->TimeStamp),
                      it == position.end() ? db->NumVars : it->second},
                     g});
    }
    std::stable_sort(all.begin(), all.end(), [](const entry& a, const entry& b) { return a.key < b.key; });
    db->FirstGrid = all.front().grid;
    for (size_t i = 0; i + 1 < all.size(); i++) all[i].grid->Next = all[i + 1].grid;
    db->LastGrid = all.back().grid;
    db->LastGrid->Next = nullptr;
  }
  db->Sorted = 1;
}

uint64_t pair_key(int32_t date, int32_t time) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(date)) << 32) | static_cast<uint32_t>(time);
}

void make_time_list(grid_db* db) {
  db->NumTimes = 0;
  for (grid_info* g = db->FirstGrid; g && db->NumTimes < MAX_DB_TIMES; g = g->Next) {
    int n = db->NumTimes;
    if (n > 0 && db->DateStamp[n - 1] == g->DateStamp && db->TimeStamp[n - 1] == g->TimeStamp) continue;
    db->DateStamp[n] = g->DateStamp;
    db->TimeStamp[n] = g->TimeStamp;
    db->NumTimes++;
  }
}

void make_cells(grid_db* db, const variable_positions& var) {
  std::memset(db->Grid, 0, sizeof db->Grid);
  std::fill(std::begin(db->VarSelected), std::end(db->VarSelected), 0);
  std::fill(std::begin(db->TimeSelected), std::end(db->TimeSelected), 0);
  std::fill(std::begin(db->ProjSelected), std::end(db->ProjSelected), 0);
  std::fill(std::begin(db->VcsSelected), std::end(db->VcsSelected), 0);

  // A (date, time) pair can be met again after others that sort equal to it
  // (day 366 of one year is day 1 of the next), so steps are found by pair.
  std::unordered_map<uint64_t, int> step;
  for (int t = db->NumTimes - 1; t >= 0; t--) step[pair_key(db->DateStamp[t], db->TimeStamp[t])] = t;

  std::vector<grid_info*> tail(static_cast<size_t>(MAX_DB_TIMES) * MAX_DB_VARS, nullptr);
  for (grid_info* g = db->FirstGrid; g; g = g->Next) {
    g->Sibling = nullptr;
    auto ts = step.find(pair_key(g->DateStamp, g->TimeStamp));
    auto vs = var.find(g->VarName);
    if (ts == step.end() || vs == var.end()) {
      g->SelectBits = 0;
      g->Changed = 1;
      continue;
    }
    const size_t cell = static_cast<size_t>(ts->second) * MAX_DB_VARS + static_cast<size_t>(vs->second);
    if (!tail[cell])
      db->Grid[ts->second][vs->second] = g;
    else
      tail[cell]->Sibling = g;
    tail[cell] = g;
  }
}

void set_select_bits(grid_info* g, int bits, int on) {
  if (on)
    g->SelectBits |= bits;
  else
    g->SelectBits &= ~bits;
  g->Changed = 1;
}

void set_cell_selection(grid_db* db, int t, int v, int bits, int on) {
  for (grid_info* g = db->Grid[t][v]; g; g = g->Sibling) set_select_bits(g, bits, on);
}

// Sets or clears a bit on every grid of every cell whose entry matches.
template <typename Match>
void select_matching(grid_db* db, int bit, int on, Match match) {
  for (int t = 0; t < db->NumTimes; t++)
    for (int v = 0; v < db->NumVars; v++)
      for (grid_info* g = db->Grid[t][v]; g; g = g->Sibling)
        if (match(g)) set_select_bits(g, bit, on);
}

}  // namespace

void analyze_grids(grid_db* db) {
  extend_variable_list(db);
  const variable_positions position = positions_of_variables(db);
  sort_grids(db, position);
  make_time_list(db);
  make_cells(db, position);
}

void select_time(grid_db* db, int t, int on) {
  if (t < 0 || t >= db->NumTimes) return;
  db->TimeSelected[t] = on;
  for (int v = 0; v < db->NumVars; v++) set_cell_selection(db, t, v, SELECT_TIME, on);
}

void select_variable(grid_db* db, int v, int on) {
  if (v < 0 || v >= db->NumVars) return;
  db->VarSelected[v] = on;
  for (int t = 0; t < db->NumTimes; t++) set_cell_selection(db, t, v, SELECT_VAR, on);
}

void select_projection(grid_db* db, int i, int on) {
  if (i < 0 || i >= db->NumProj) return;
  db->ProjSelected[i] = on;
  const proj_info* p = db->ProjList[i];
  select_matching(db, SELECT_PROJ, on, [p](const grid_info* g) { return g->Proj == p; });
}

void select_vcs(grid_db* db, int i, int on) {
  if (i < 0 || i >= db->NumVcs) return;
  db->VcsSelected[i] = on;
  const vcs_info* s = db->VcsList[i];
  select_matching(db, SELECT_VCS, on, [s](const grid_info* g) { return g->Vcs == s; });
}

void select_all(grid_db* db, int bits, int on) {
  for (int t = 0; t < db->NumTimes; t++)
    for (int v = 0; v < db->NumVars; v++) set_cell_selection(db, t, v, bits, on);
  if (bits & SELECT_TIME)
    for (int t = 0; t < db->NumTimes; t++) db->TimeSelected[t] = on;
  if (bits & SELECT_VAR)
    for (int v = 0; v < db->NumVars; v++) db->VarSelected[v] = on;
  if (bits & SELECT_PROJ)
    for (int i = 0; i < db->NumProj; i++) db->ProjSelected[i] = on;
  if (bits & SELECT_VCS)
    for (int i = 0; i < db->NumVcs; i++) db->VcsSelected[i] = on;
}

int system_levels(const vcs_info* vcs) { return vcs->LowLev + vcs->Nl; }

void copy_projection(tlgstruct* out, const proj_info* proj) {
  out->Projection = proj->Kind;
  std::fill(std::begin(out->ProjArgs), std::end(out->ProjArgs), 0.0f);
  std::copy(proj->Args.begin(), proj->Args.end(), out->ProjArgs);
}

void copy_vcs(tlgstruct* out, const vcs_info* vcs) {
  out->VerticalSystem = vcs->Kind;
  std::fill(std::begin(out->VertArgs), std::end(out->VertArgs), 0.0f);
  std::copy(vcs->Args.begin(), vcs->Args.end(), out->VertArgs);
}

int compute_maxnl(const tlgstruct* out) {
  int m = 0;
  for (int v = 0; v < MAXVARS; v++) m = std::max(m, static_cast<int>(out->Nl[v]));
  return m;
}

namespace {

bool vcs_selected(const grid_db* db, const vcs_info* vcs) {
  const int i = lookup_vcs(db, vcs);
  return i > 0 && db->VcsSelected[i - 1];
}

// Each variable's level count: the most levels a selected multi-level
// system of its grids needs, or the number of distinct single-level systems
// among its included grids over all selected steps, whichever is larger.
void default_levels(const grid_db* db, tlgstruct* out) {
  const int nv = std::min(db->NumVars, MAXVARS);
  for (int v = 0; v < nv; v++) {
    if (!db->VarSelected[v]) {
      out->Nl[v] = 0;
      continue;
    }
    int multi = 0;
    std::vector<const vcs_info*> met;
    for (int t = 0; t < db->NumTimes; t++) {
      if (!db->TimeSelected[t]) continue;
      for (const grid_info* g = db->Grid[t][v]; g; g = g->Sibling) {
        if (!g->Vcs) continue;
        if (g->Vcs->Nl > 1) {
          if (vcs_selected(db, g->Vcs)) multi = std::max(multi, system_levels(g->Vcs));
        } else if (g->SelectBits == SELECT_ALL && std::find(met.begin(), met.end(), g->Vcs) == met.end()) {
          met.push_back(g->Vcs);
        }
      }
    }
    out->Nl[v] = std::min(std::max(multi, static_cast<int>(met.size())), MAXLEVELS);
  }
}

void default_projection(const grid_db* db, tlgstruct* out) {
  for (int i = 0; i < db->NumProj; i++) {
    if (!db->ProjSelected[i]) continue;
    copy_projection(out, db->ProjList[i]);
    return;
  }
}

void default_vertical(const grid_db* db, tlgstruct* out) {
  const int n = compute_maxnl(out);
  int m = 0, s = 0;
  const vcs_info* widest = nullptr;
  for (int i = 0; i < db->NumVcs; i++) {
    if (!db->VcsSelected[i]) continue;
    const vcs_info* e = db->VcsList[i];
    if (e->Nl > 1) {
      if (system_levels(e) > m) {
        m = system_levels(e);
        widest = e;
      }
    } else {
      s++;
    }
  }
  if (m == 0 && s == 0) return;  // nothing selected: the output keeps its own
  if (m > s) {
    copy_vcs(out, widest);
    return;
  }
  std::fill(std::begin(out->VertArgs), std::end(out->VertArgs), 0.0f);

  // Single-level systems: their heights, each seen from the grid's own level.
  struct level {
    float height;
    const vcs_info* vcs;
  };
  std::vector<level> levels;
  for (int i = 0; i < db->NumVcs && levels.size() < static_cast<size_t>(MAXLEVELS); i++) {
    const vcs_info* e = db->VcsList[i];
    if (db->VcsSelected[i] && e->Nl <= 1) levels.push_back({level_to_height(static_cast<float>(e->LowLev), e), e});
  }
  std::stable_sort(levels.begin(), levels.end(), [](const level& a, const level& b) { return a.height < b.height; });
  // Two systems at one height give one level: the heights must increase.
  levels.erase(std::unique(levels.begin(), levels.end(),
                           [](const level& a, const level& b) { return a.height == b.height; }),
               levels.end());
  if (levels.size() == 1) {
    rebased_args(levels[0].vcs, out->VertArgs, MAXVERTARGS);
    out->VerticalSystem = levels[0].vcs->Kind;
    return;
  }
  out->VerticalSystem = 2;
  const int k0 = static_cast<int>(levels.size());
  for (int k = 0; k < k0; k++) out->VertArgs[k] = levels[static_cast<size_t>(k)].height;
  const float top = out->VertArgs[k0 - 1], step = top - out->VertArgs[k0 - 2];
  for (int k = k0; k < n && k < MAXVERTARGS; k++) out->VertArgs[k] = top + step * static_cast<float>(k - k0 + 1);
}

}  // namespace

void setup_defaults(grid_db* db, tlgstruct* out, int size, int proj, int vcs) {
  if (size) {
    for (int i = 0; i < db->NumProj; i++) {
      if (db->ProjSelected[i]) {
        out->Nr = db->ProjList[i]->Nr;
        out->Nc = db->ProjList[i]->Nc;
        break;
      }
    }
    default_levels(db, out);
  }
  if (proj) default_projection(db, out);
  if (vcs) default_vertical(db, out);
}

void print_grid_list(const grid_db* db) {
  std::printf("  Grid  Date  Time    Variable    Nr  Nc  Nl  Proj#  Vcs#  Filename\n");
  int n = 1;
  for (const grid_info* g = db->FirstGrid; g; g = g->Next, n++) {
    std::printf("%c %4d  %05d %06d  %-10s %3d %3d %3d   %3d   %3d   %s\n", g->SelectBits == SELECT_ALL ? '*' : ' ', n,
                g->DateStamp, g->TimeStamp, g->VarName.c_str(), g->Nr, g->Nc, g->Nl, lookup_proj(db, g->Proj),
                lookup_vcs(db, g->Vcs), g->FileName.c_str());
  }
  std::printf("*=include grid in output file\n");
}

std::vector<std::string> sprint_grid_list(const grid_db* db) {
  std::vector<std::string> lines;
  int n = 1;
  for (const grid_info* g = db->FirstGrid; g; g = g->Next, n++) {
    // The file name gives way to the line's limit; the chain mark stays last.
    std::string line = bounded_format("%4d  %05d %06d  %-10s%3d %3d %3d   %2d    %2d   ", n, g->DateStamp,
                                      g->TimeStamp, g->VarName.c_str(), g->Nr, g->Nc, g->Nl,
                                      lookup_proj(db, g->Proj), lookup_vcs(db, g->Vcs));
    if (line.size() < MAX_LINE) line += g->FileName.substr(0, MAX_LINE - line.size());
    if (line.size() == MAX_LINE) line.pop_back();
    line += g->Sibling ? ',' : ' ';
    lines.push_back(std::move(line));
  }
  return lines;
}

void print_min_max(const float* values, int64_t n) {
  float min = 1.0e30f, max = -1.0e30f;
  int missing = 0;
  for (int64_t i = 0; i < n; i++) {
    const float x = values[i];
    if (is_missing(x)) {
      missing++;
    } else {
      if (x < min) min = x;
      if (x > max) max = x;
    }
  }
  std::printf("min=%g  max=%g  missing=%d\n", static_cast<double>(min), static_cast<double>(max), missing);
}

}  // namespace talvor::importer
