// Projection and vertical-system lists.
//
// Every grid points to one entry of each list. An entry is found again when
// a reader (or the output writer) asks for one with the same kind and size
// and arguments that differ by less than 0.001 each, so grids on one grid
// geometry share one entry: the user selects by entry, the writer compares
// entries by identity and the resampler cache is keyed by them.
//
// Checks made here, once, instead of in every conversion:
//   - Lambert conformal: the hemisphere, cone and cone factor are derived as
//     the visualizer derives them, a southern cone being the mirror image of
//     the northern one; standard latitudes of different signs, in the wrong
//     order, at a pole or on the equator are refused;
//   - zero column spacing of Lambert and stereographic grids is refused (the
//     conversions divide by it);
//   - unequally spaced heights must increase; an equal-km increment must not
//     be negative; arguments that are not finite numbers are refused.
// A refused entry prints why and gives none; the caller decides what that
// means for its grids.
#include "import/projlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "import/database.h"

namespace talvor::importer {

namespace {

// Degrees to radians, pi taken as 3.1415926.
constexpr double kDegToRad = 0.017453292222222222;
constexpr double kEarthRadiusKm = 6371.23;

bool equal(float a, float b) {
  const float d = a - b;
  return d > -0.001f && d < 0.001f;
}

bool equal_args(const std::vector<float>& a, const float* b, int n) {
  for (int i = 0; i < n; i++)
    if (!equal(a[static_cast<size_t>(i)], b[i])) return false;
  return true;
}

bool all_finite(const float* a, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(a[i])) return false;
  return true;
}

bool refuse(const char* message) {
  std::fputs(message, stdout);
  return false;
}

int sign(float x) { return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0); }

// Hemisphere, cone factor and cone of a Lambert conformal grid.
bool lambert_aux(const float* a, std::vector<float>* aux) {
  const float lat1 = a[0], lat2 = a[1], colinc = a[5];
  if (!(std::fabs(lat1) < 90.0f) || !(std::fabs(lat2) < 90.0f))
    return refuse("Error: standard latitudes must lie strictly between the poles.\n");
  if (colinc == 0.0f) return refuse("Error: column increment must be non-zero.\n");
  double c1, cone;
  float hemisphere;
  if (lat1 == lat2) {
    if (lat1 == 0.0f) return refuse("Error: standard latitudes must not lie on the equator.\n");
    hemisphere = lat1 > 0.0f ? 1.0f : -1.0f;
    c1 = (90.0 - hemisphere * lat1) * kDegToRad;
    cone = std::cos(c1);
  } else {
    if (sign(lat1) != sign(lat2)) return refuse("Error: standard latitudes must have the same sign.\n");
    if (lat1 < lat2) return refuse("Error: Lat1 must be >= Lat2\n");
    hemisphere = lat1 > 0.0f ? 1.0f : -1.0f;
    c1 = (90.0 - hemisphere * lat1) * kDegToRad;
    const double c2 = (90.0 - hemisphere * lat2) * kDegToRad;
    cone = (std::log(std::sin(c1)) - std::log(std::sin(c2))) /
           (std::log(std::tan(c1 / 2)) - std::log(std::tan(c2 / 2)));
  }
  const double factor = kEarthRadiusKm * std::sin(c1) / (colinc * cone * std::pow(std::tan(c1 / 2), cone));
  if (!std::isfinite(cone) || !(cone > 0.0) || !std::isfinite(factor) || factor == 0.0)
    return refuse("Error: bad Lambert conformal projection arguments.\n");
  *aux = {hemisphere, static_cast<float>(factor), static_cast<float>(cone)};
  return true;
}

bool vcs_ok(int kind, int n, const float* a) {
  if (!all_finite(a, n)) {
    for (int i = 0; i < n; i++)
      if (!std::isfinite(a[i])) std::printf("Error in VCS, bad value: %g\n", static_cast<double>(a[i]));
    return false;
  }
  if (kind == 2 || kind == 3) {
    for (int i = 1; i < n; i++) {
      if (a[i] > a[i - 1]) continue;
      const bool km = kind == 2;
      std::printf(km ? "Error in VCS, heights should increase:" : "Error in VCS, pressures should increase:");
      const float p = km ? a[i - 1] : height_to_pressure(a[i - 1]);
      const float q = km ? a[i] : height_to_pressure(a[i]);
      std::printf(" hgt[%d]=%g hgt[%d]=%g\n", i - 1, static_cast<double>(p), i, static_cast<double>(q));
      return false;
    }
  }
  if (kind == 1 && a[1] < 0.0f) {
    std::printf("Error in VCS, increment can't be negative: %g\n", static_cast<double>(a[1]));
    return false;
  }
  return true;
}

// The line of a list entry, without prefix and line end.
std::string projection_line(int number, const proj_info* p) {
  static const char* const names[] = {"Generic Linear   ", "Cyl. Equidistant ", "Lambert Conformal",
                                      "Stereographic    ", "Rotated          "};
  std::string line = bounded_format("%3d %s %4d %4d  ", number, names[p->Kind], p->Nr, p->Nc);
  for (float a : p->Args) line += bounded_format(" %g", static_cast<double>(a));
  return line.substr(0, MAX_LINE);
}

std::string vcs_line(int number, const vcs_info* v) {
  static const char* const names[] = {"Generic Linear            ", "Equally-spaced Linear km  ",
                                      "Unequally-spaced Linear km", "Unequally-spaced Pressure mb"};
  std::string line = bounded_format("%3d %s %4d  ", number, names[v->Kind], v->Nl);
  // A single-level unequally spaced system has one height to show.
  const size_t shown = std::min<size_t>(2, v->Args.size());
  for (size_t i = 0; i < shown; i++) {
    const float a = v->Kind == 3 ? height_to_pressure(v->Args[i]) : v->Args[i];
    line += bounded_format(" %g", static_cast<double>(a));
  }
  return line;
}

template <typename Entry>
void remove_entry(Entry* e, Entry** list, int32_t* selected, int32_t* count) {
  for (int i = 0; i < *count; i++) {
    if (list[i] != e) continue;
    for (int j = i; j + 1 < *count; j++) {
      list[j] = list[j + 1];
      selected[j] = selected[j + 1];
    }
    (*count)--;
    list[*count] = nullptr;
    selected[*count] = 0;
    delete e;
    return;
  }
}

}  // namespace

int proj_arg_count(int kind) {
  switch (kind) {
    case 0: case 1: return 4;
    case 2: return 6;
    case 3: return 5;
    case 4: return 7;
  }
  return -1;
}

int vcs_arg_count(int kind, int nl, int lowlev) {
  switch (kind) {
    case 0: case 1: return 2;
    case 2: case 3: return lowlev + nl;
  }
  return -1;
}

proj_info* new_projection(grid_db* db, int kind, int nr, int nc, const float* args) {
  const int n = proj_arg_count(kind);
  if (n < 0) {
    std::printf("Error: unknown map projection: %d\n", kind);
    return nullptr;
  }
  for (int i = 0; i < db->NumProj; i++) {
    proj_info* p = db->ProjList[i];
    if (p->Kind == kind && p->Nr == nr && p->Nc == nc && equal_args(p->Args, args, n)) return p;
  }
  if (!all_finite(args, n)) {
    std::printf("Error: bad map projection arguments\n");
    return nullptr;
  }
  std::vector<float> aux;
  if (kind == 2 && !lambert_aux(args, &aux)) return nullptr;
  if (kind == 3 && args[4] == 0.0f) {
    refuse("Error: column increment must be non-zero.\n");
    return nullptr;
  }
  if (db->NumProj >= MAX_PROJ) {
    std::printf("Error:  too many map projections, %d is limit\n", MAX_PROJ);
    return nullptr;
  }
  auto* p = new proj_info{nr, nc, kind, std::vector<float>(args, args + n), std::move(aux)};
  db->ProjList[db->NumProj] = p;
  db->ProjSelected[db->NumProj] = 0;
  db->NumProj++;
  return p;
}

vcs_info* new_vcs(grid_db* db, int kind, int nl, int lowlev, const float* args) {
  const int n = vcs_arg_count(kind, nl, lowlev);
  if (n < 0) {
    std::printf("Error: unknown vertical coordinate system: %d\n", kind);
    return nullptr;
  }
  if (nl < 1 || lowlev < 0 || n > MAXVERTARGS) {
    std::printf("Error in VCS, bad level range: %d levels from level %d\n", nl, lowlev);
    return nullptr;
  }
  if (!vcs_ok(kind, n, args)) return nullptr;
  for (int i = 0; i < db->NumVcs; i++) {
    vcs_info* v = db->VcsList[i];
    if (v->Kind == kind && v->Nl == nl && v->LowLev == lowlev && equal_args(v->Args, args, n)) return v;
  }
  if (db->NumVcs >= MAX_VCS) {
    std::printf("Error: too many vertical coordinate systems, %d is limit\n", MAX_VCS);
    return nullptr;
  }
  auto* v = new vcs_info{nl, kind, std::vector<float>(args, args + n), lowlev};
  db->VcsList[db->NumVcs] = v;
  db->VcsSelected[db->NumVcs] = 0;
  db->NumVcs++;
  return v;
}

void free_projection(grid_db* db, proj_info* proj) {
  remove_entry(proj, db->ProjList, db->ProjSelected, &db->NumProj);
}

void free_vcs(grid_db* db, vcs_info* vcs) { remove_entry(vcs, db->VcsList, db->VcsSelected, &db->NumVcs); }

void trim_lists(grid_db* db, int nproj, int nvcs) {
  while (db->NumProj > nproj) free_projection(db, db->ProjList[db->NumProj - 1]);
  while (db->NumVcs > nvcs) free_vcs(db, db->VcsList[db->NumVcs - 1]);
}

int lookup_proj(const grid_db* db, const proj_info* proj) {
  if (!proj) return 0;
  for (int i = 0; i < db->NumProj; i++)
    if (db->ProjList[i] == proj) return i + 1;
  return 0;
}

int lookup_vcs(const grid_db* db, const vcs_info* vcs) {
  if (!vcs) return 0;
  for (int i = 0; i < db->NumVcs; i++)
    if (db->VcsList[i] == vcs) return i + 1;
  return 0;
}

void rebased_args(const vcs_info* vcs, float* out, int n) {
  std::fill(out, out + n, 0.0f);
  if (vcs->Kind <= 1) {
    if (n >= 2) {
      out[0] = vcs->Args[0] + static_cast<float>(vcs->LowLev) * vcs->Args[1];
      out[1] = vcs->Args[1];
    }
    return;
  }
  for (size_t i = static_cast<size_t>(vcs->LowLev), k = 0; i < vcs->Args.size() && k < static_cast<size_t>(n); i++, k++)
    out[k] = vcs->Args[i];
}

void print_projection_list(const grid_db* db) {
  for (int i = 0; i < db->NumProj; i++)
    std::printf("%s%s\n", db->ProjSelected[i] ? "* " : "  ", projection_line(i + 1, db->ProjList[i]).c_str());
}

void print_vcs_list(const grid_db* db) {
  for (int i = 0; i < db->NumVcs; i++)
    std::printf("%s%s\n", db->VcsSelected[i] ? "* " : "  ", vcs_line(i + 1, db->VcsList[i]).c_str());
}

std::vector<std::string> sprint_projection_list(const grid_db* db) {
  std::vector<std::string> lines;
  for (int i = 0; i < db->NumProj; i++) lines.push_back(projection_line(i + 1, db->ProjList[i]));
  return lines;
}

std::vector<std::string> sprint_vcs_list(const grid_db* db) {
  std::vector<std::string> lines;
  for (int i = 0; i < db->NumVcs; i++) lines.push_back(vcs_line(i + 1, db->VcsList[i]));
  return lines;
}

}  // namespace talvor::importer
