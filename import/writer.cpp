// The output writer.
//
// One call writes one file, in this order:
//   1. the output projection and the full output vertical system (maxnl
//      levels from the bottom) are made as list entries;
//   2. each selected variable gets the range of output levels its included
//      grids span (from the heights of their lowest and highest levels),
//      held within maxnl levels;
//   3. the selected variables (up to 30) and time steps (up to 400) fill the
//      output header; each variable gets the vertical-system entry of its
//      own range;
//   4. every (time step, variable) cell is gathered, its single-level grids
//      stacked into 3-D grids, every grid resampled onto the output systems,
//      co-located grids combined (the finest grid that has a value at a
//      point gives it, or the mean of the values present), and the result
//      written; a cell that gives no data becomes a grid of missing values;
//   5. the resamplers and every list entry the call made are freed again.
// Only one cell's values are held at a time.
//
// Nothing half-written is left under the output name: the file is written
// under a temporary name beside it and renamed when it is complete. Any
// output system that cannot be made stops the call before a file is
// created, and a grid with no projection or vertical-system entry is skipped
// with a warning (it cannot be resampled).
#include "import/writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/rules.h"
#include "import/database.h"
#include "import/formats.h"
#include "import/geometry.h"
#include "import/projlist.h"
#include "import/resample.h"

namespace talvor::importer {

namespace {

constexpr int kMaxCellGrids = 100;

int64_t count3(int nr, int nc, int nl) { return static_cast<int64_t>(nr) * nc * nl; }

// A grid the resampler can take: both entries present and of its size.
bool usable(const grid_info* g) {
  const char* missing = !g->Proj ? "map projection" : (!g->Vcs ? "vertical coordinate system" : nullptr);
  if (missing) {
    std::printf("Warning: grid %s %05d %06d of %s has no %s, skipped\n", g->VarName.c_str(), g->DateStamp,
                g->TimeStamp, g->FileName.c_str(), missing);
    return false;
  }
  if (g->Nr != g->Proj->Nr || g->Nc != g->Proj->Nc || g->Nl != g->Vcs->Nl) {
    std::printf("Warning: grid %s %05d %06d of %s does not match its systems, skipped\n", g->VarName.c_str(),
                g->DateStamp, g->TimeStamp, g->FileName.c_str());
    return false;
  }
  return true;
}

// Height of a grid's own level k (0 its lowest).
float grid_height(const grid_info* g, int k) {
  return level_to_height(static_cast<float>(g->Vcs->LowLev + k), g->Vcs);
}

// The output is written under a temporary name in the same folder and
// renamed over the target once whole.
class staged_file {
 public:
  explicit staged_file(const std::string& target) : target_(target) {
    std::string pattern = target + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    // mkstemp makes the file private; give it the mode a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temp_ = pattern;
  }
  ~staged_file() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  bool ok() const { return !temp_.empty(); }
  const char* name() const { return temp_.c_str(); }
  bool commit() {
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    return true;
  }

 private:
  std::string target_, temp_;
};

// The list entries made by one call, removed when it ends.
struct entry_scope {
  grid_db* db;
  int nproj, nvcs;
  explicit entry_scope(grid_db* d) : db(d), nproj(d->NumProj), nvcs(d->NumVcs) {}
  ~entry_scope() {
    free_resamplers();
    trim_lists(db, nproj, nvcs);
  }
};

void print_debug_values(const char* label, const float* v, int64_t n) {
  if (!Debug) return;
  std::printf("%s", label);
  print_min_max(v, n);
}

}  // namespace

int check_output_size(int nr, int nc, int levels) {
  if (nr < 2 || nr > MAXROWS) {
    std::printf("Error: too few or too many grid rows, range is [2,%d]\n", MAXROWS);
    return 0;
  }
  if (nc < 2 || nc > MAXCOLUMNS) {
    std::printf("Error: too few or too many grid columns, range is [2,%d]\n", MAXCOLUMNS);
    return 0;
  }
  if (levels < 1 || levels > MAXLEVELS) {
    std::printf("Error: too few or too many grid levels, range is [1,%d]\n", MAXLEVELS);
    return 0;
  }
  return 1;
}

void find_min_max_heights(grid_db* db, int var, float* min, float* max) {
  *min = 1.0e30f;
  *max = -1.0e30f;
  for (int t = 0; t < db->NumTimes; t++) {
    if (!db->TimeSelected[t]) continue;
    for (const grid_info* g = db->Grid[t][var]; g; g = g->Sibling) {
      if (g->SelectBits != SELECT_ALL || !g->Vcs) continue;
      const float lo = grid_height(g, 0), hi = grid_height(g, g->Vcs->Nl - 1);
      *min = std::min(*min, lo);
      *max = std::max(*max, hi);
    }
  }
}

void compute_grid_levels(grid_db* db, const vcs_info* outvcs, int* lowlev, int* nl) {
  for (int v = 0; v < db->NumVars; v++) {
    if (!db->VarSelected[v]) {
      lowlev[v] = nl[v] = 0;
    } else {
      float min, max, level;
      find_min_max_heights(db, v, &min, &max);
      const int low = height_to_level(min, &level, outvcs, 0.0f) ? saturate_cast<int>(level + LEVEL_SLACK) : 0;
      int high = height_to_level(max, &level, outvcs, 0.0f) ? saturate_cast<int>(level - LEVEL_SLACK + 0.99999f)
                                                            : outvcs->Nl - 1;
      if (high < low) high = low;
      lowlev[v] = low;
      nl[v] = high - low + 1;
    }
    std::printf("%s: lowlev=%d nl=%d\n", db->VarName[v].c_str(), lowlev[v], nl[v]);
  }
}

void average_values(int64_t n, const std::vector<const float*>& arrays, float* out) {
  for (int64_t p = 0; p < n; p++) {
    long double sum = 0;
    int count = 0;
    for (const float* a : arrays)
      if (!is_missing(a[p])) {
        sum += a[p];
        count++;
      }
    out[p] = count ? static_cast<float>(sum / count) : MISSING;
  }
}

void merge_values(int64_t n, const std::vector<const float*>& arrays, float* out) {
  for (int64_t p = 0; p < n; p++) {
    float v = MISSING;
    for (const float* a : arrays)
      if (!is_missing(a[p])) {
        v = a[p];
        break;
      }
    out[p] = v;
  }
}

int write_missing_grid(tlgstruct* out, int t, int v, int nr, int nc, int nl) {
  static std::vector<float> missing;
  const size_t n = static_cast<size_t>(count3(nr, nc, nl));
  if (missing.size() < n) {
    missing.clear();
    missing.shrink_to_fit();
    missing.assign(n, MISSING);
  }
  return tlgWriteGrid(out, t, v, missing.data());
}

std::unique_ptr<grid_info> combine_2d_grids(grid_db* db, const std::vector<grid_info*>& group) {
  struct layer {
    float height;
    grid_info* grid;
  };
  std::vector<layer> layers;
  for (grid_info* g : group) layers.push_back({grid_height(g, 0), g});
  // In chain order among equal heights, so that the earlier grid is kept.
  std::stable_sort(layers.begin(), layers.end(), [](const layer& a, const layer& b) { return a.height < b.height; });
  layers.erase(std::unique(layers.begin(), layers.end(), [](const layer& a, const layer& b) { return a.height == b.height; }),
               layers.end());
  const int n = static_cast<int>(layers.size());
  if (n < 2) return nullptr;

  std::vector<float> args;
  const float step = layers[1].height - layers[0].height;
  bool equal = true;
  for (int i = 2; i < n && equal; i++) equal = layers[static_cast<size_t>(i)].height - layers[static_cast<size_t>(i) - 1].height == step;
  int kind;
  if (equal) {
    kind = group.front()->Vcs->Kind == 0 ? 0 : 1;
    args = {layers[0].height, step};
  } else {
    kind = 2;
    for (const layer& l : layers) args.push_back(l.height);
  }
  vcs_info* vcs = new_vcs(db, kind, n, 0, args.data());
  if (!vcs) return nullptr;

  proj_info* proj = group.front()->Proj;
  const int64_t plane = static_cast<int64_t>(proj->Nr) * proj->Nc;
  values data = alloc_values(plane * n);
  if (!data) return nullptr;
  for (int i = 0; i < n; i++) {
    float* dst = data.get() + plane * i;
    values layer_values = get_file_data(layers[static_cast<size_t>(i)].grid);
    if (layer_values)
      std::memcpy(dst, layer_values.get(), static_cast<size_t>(plane) * sizeof(float));
    else
      std::fill(dst, dst + plane, MISSING);
  }
  auto combined = std::unique_ptr<grid_info>(alloc_grid_info());
  if (!combined) return nullptr;
  const grid_info* first = layers[0].grid;
  combined->FileName = first->FileName;
  combined->Format = first->Format;
  combined->VarName = first->VarName;
  combined->DateStamp = first->DateStamp;
  combined->TimeStamp = first->TimeStamp;
  combined->Nr = proj->Nr;
  combined->Nc = proj->Nc;
  combined->Nl = vcs->Nl;
  combined->Proj = proj;
  combined->Vcs = vcs;
  combined->Data = std::move(data);
  return combined;
}

void find_and_combine_2d_grids(grid_db* db, std::vector<grid_info*>* grids,
                               std::vector<std::unique_ptr<grid_info>>* made) {
  std::vector<grid_info*> in = *grids, result;
  for (size_t i = 0; i < in.size(); i++) {
    grid_info* g = in[i];
    if (!g) continue;
    if (g->Vcs->Nl > 1) {
      result.push_back(g);
      continue;
    }
    std::vector<grid_info*> group{g};
    for (size_t j = i + 1; j < in.size(); j++) {
      if (in[j] && in[j]->Vcs->Nl == 1 && in[j]->Proj == g->Proj) {
        group.push_back(in[j]);
        in[j] = nullptr;
      }
    }
    const bool one_height = std::all_of(group.begin(), group.end(),
                                        [&](const grid_info* o) { return grid_height(o, 0) == grid_height(g, 0); });
    std::unique_ptr<grid_info> combined = one_height ? nullptr : combine_2d_grids(db, group);
    if (one_height) {
      // One grid, or several at one height: the first stands for them all.
      result.push_back(g);
    } else if (combined) {
      result.push_back(combined.get());
      made->push_back(std::move(combined));
    } else {
      // A group that could not be combined goes on grid by grid; each is
      // placed on its own output level and merged with the others.
      result.insert(result.end(), group.begin(), group.end());
    }
    if (result.size() >= static_cast<size_t>(kMaxCellGrids)) break;
  }
  *grids = std::move(result);
}

values get_resampled_3d_data(grid_db*, grid_info* grid, proj_info* outproj, vcs_info* outvcs, int outnl) {
  if (outvcs->Nl != outnl) std::printf("**** outvcs->Nl != outnl in get_r_3_d\n");
  values data = grid->Data ? std::move(grid->Data) : get_file_data(grid);
  if (!data) return nullptr;
  resampler* r = get_resampler(grid->Proj, grid->Vcs, outproj, outvcs, outnl);
  print_debug_values("Input grid:          ", data.get(), count3(grid->Nr, grid->Nc, grid->Nl));
  if (r->do_vertical) {
    values v = alloc_values(count3(r->inR, r->inC, outnl));
    if (!v) return nullptr;
    resample_vertical(r, data.get(), v.get());
    data = std::move(v);
    print_debug_values("After vert resamp:   ", data.get(), count3(r->inR, r->inC, outnl));
  }
  if (r->do_horizontal) {
    values h = alloc_values(count3(r->outR, r->outC, outnl));
    if (!h) return nullptr;
    resample_horizontal(r, data.get(), h.get());
    data = std::move(h);
    print_debug_values("After horiz resamp:  ", data.get(), count3(r->outR, r->outC, outnl));
  }
  return data;
}

values get_combined_resampled_data(grid_db* db, int t, int v, proj_info* outproj, vcs_info* outvcs, int outnl,
                                   int combine) {
  if (outvcs->Nl != outnl) std::printf("***** outvcs->nl != outnl in get_c_r_d\n");
  std::vector<grid_info*> grids;
  for (grid_info* g = db->Grid[t][v]; g && grids.size() < static_cast<size_t>(kMaxCellGrids); g = g->Sibling)
    if (g->SelectBits == SELECT_ALL && usable(g)) grids.push_back(g);
  if (grids.empty()) return nullptr;
  std::vector<std::unique_ptr<grid_info>> made;
  if (grids.size() >= 2) find_and_combine_2d_grids(db, &grids, &made);

  struct resampled {
    values data;
    float resolution;
  };
  std::vector<resampled> arrays;
  for (grid_info* g : grids) {
    values d = get_resampled_3d_data(db, g, outproj, outvcs, outnl);
    if (d) arrays.push_back({std::move(d), proj_resolution(g->Proj)});
  }
  if (arrays.empty()) return nullptr;
  if (arrays.size() == 1) return std::move(arrays.front().data);

  const int64_t n = count3(outproj->Nr, outproj->Nc, outnl);
  values result = alloc_values(n);
  if (!result) return nullptr;
  if (!combine)  // finest first: each position exchanged with every later finer one
    for (size_t i = 0; i < arrays.size(); i++)
      for (size_t j = i + 1; j < arrays.size(); j++)
        if (arrays[j].resolution < arrays[i].resolution) std::swap(arrays[i], arrays[j]);
  std::vector<const float*> inputs;
  for (const resampled& a : arrays) inputs.push_back(a.data.get());
  if (combine)
    average_values(n, inputs, result.get());
  else
    merge_values(n, inputs, result.get());
  return result;
}

int make_output_file(grid_db* db, tlgstruct* out, const char* name, int maxnl, int combine, int compress) {
  std::printf("Writing a 4.2 file!\n");
  if (!check_output_size(out->Nr, out->Nc, maxnl)) return 0;
  if (out->Projection < 0 || out->Projection > 4) {
    std::printf("Error: the output file has no map projection, no file made\n");
    return 0;
  }
  if (out->VerticalSystem < 0 || out->VerticalSystem > 3) {
    std::printf("Error: the output file has no vertical coordinate system, no file made\n");
    return 0;
  }
  if (compress != 1 && compress != 2 && compress != 4) {
    std::printf("Error: bad bytes per grid point: %d\n", compress);
    return 0;
  }
  entry_scope scope(db);

  proj_info* outproj = new_projection(db, out->Projection, out->Nr, out->Nc, out->ProjArgs);
  if (!outproj) {
    std::printf("Error: bad output map projection, no file made\n");
    return 0;
  }
  vcs_info* fullvcs = new_vcs(db, out->VerticalSystem, maxnl, 0, out->VertArgs);
  if (!fullvcs) {
    std::printf("Error: bad output vertical coordinate system, no file made\n");
    return 0;
  }

  int low[MAX_DB_VARS], nl[MAX_DB_VARS];
  compute_grid_levels(db, fullvcs, low, nl);
  for (int v = 0; v < db->NumVars; v++) {
    if (low[v] + nl[v] > maxnl) {
      if (nl[v] > maxnl) {
        low[v] = 0;
        nl[v] = maxnl;
      } else {
        low[v] = maxnl - nl[v];
      }
    }
  }

  // The header's tables are this file's alone: nothing of an earlier one stays.
  int varmap[MAXVARS], timemap[MAXTIMES];
  out->NumVars = 0;
  for (int j = 0; j < MAXVARS; j++) {
    out->VarName[j][0] = 0;
    out->Units[j][0] = 0;
    out->Nl[j] = out->LowLev[j] = 0;
    out->MinVal[j] = MISSING;
    out->MaxVal[j] = -MISSING;
  }
  for (int v = 0; v < db->NumVars; v++) {
    if (!db->VarSelected[v]) continue;
    if (out->NumVars >= MAXVARS) {
      std::printf("Warning: too many variables, %d is limit,", MAXVARS);
      std::printf(" ignoring %s\n", db->VarName[v].c_str());
      continue;
    }
    const int j = out->NumVars++;
    std::snprintf(out->VarName[j], sizeof out->VarName[j], "%s", db->VarName[v].c_str());
    std::snprintf(out->Units[j], sizeof out->Units[j], "%s", db->Units[v].c_str());
    out->Nl[j] = nl[v];
    out->LowLev[j] = low[v];
    varmap[j] = v;
  }
  out->NumTimes = 0;
  for (int t = 0; t < db->NumTimes; t++) {
    if (!db->TimeSelected[t]) continue;
    if (out->NumTimes >= MAXTIMES) {
      std::printf("Warning: too many time steps, %d is limit,", MAXTIMES);
      std::printf(" ignoring %05d %06d\n", db->DateStamp[t], db->TimeStamp[t]);
      continue;
    }
    const int k = out->NumTimes++;
    out->DateStamp[k] = db->DateStamp[t];
    out->TimeStamp[k] = db->TimeStamp[t];
    timemap[k] = t;
  }

  vcs_info* varvcs[MAXVARS];
  for (int j = 0; j < out->NumVars; j++) {
    varvcs[j] = new_vcs(db, out->VerticalSystem, out->Nl[j], out->LowLev[j], out->VertArgs);
    if (!varvcs[j]) {
      std::printf("Error: bad output vertical coordinate system, no file made\n");
      return 0;
    }
  }

  out->CompressMode = compress;
  out->FileFormat = 0;
  out->FirstGridPos = 0;
  staged_file file(name);
  if (!file.ok()) {
    std::printf("Error in tlgCreateFile: can't create %s\n", name);
    std::printf("Error in tlgCreateFile\n");
    return 0;
  }
  if (!tlgCreateFile(file.name(), out)) {
    std::printf("Error in tlgCreateFile\n");
    return 0;
  }
  bool written = true;
  for (int t = 0; t < out->NumTimes && written; t++) {
    for (int j = 0; j < out->NumVars && written; j++) {
      std::printf("Time: %d  Var: %s\n", t + 1, out->VarName[j]);
      values data = get_combined_resampled_data(db, timemap[t], varmap[j], outproj, varvcs[j], out->Nl[j], combine);
      if (data) {
        written = tlgWriteGrid(out, t, j, data.get()) == 1;
      } else {
        if (Debug) std::printf("missing: %d %d\n", t, j);
        written = write_missing_grid(out, t, j, out->Nr, out->Nc, out->Nl[j]) == 1;
      }
    }
  }
  written = tlgCloseFile(out) == 1 && written;
  if (!written) {
    std::printf("Error: writing %s failed, no file made\n", name);
    return 0;
  }
  if (!file.commit()) {
    std::printf("Error: can't write %s\n", name);
    return 0;
  }
  return 1;
}

}  // namespace talvor::importer
