// Reader of grid files (current and older compressed forms) and the two
// recognised formats that are not read.
//
// A grid file gives one grid per (time step, variable), found again later by
// step and variable; all share the file's projection entry, and variables
// with equal level ranges share a vertical-system entry. The grid file
// library accepts headers without a projection or vertical system, or with
// one that the importer cannot convert through (an unknown kind, heights
// that do not increase, a Lambert cone that does not exist); such a file is
// refused whole here with a message, and any entry made for it is removed,
// so every grid in the database can be resampled.
#include <cstdio>
#include <cstring>
#include <memory>

#include "import/database.h"
#include "import/projlist.h"
#include "import/readers.h"

namespace talvor::importer {

namespace {

struct open_file {
  std::unique_ptr<tlgstruct> s = std::make_unique<tlgstruct>();
  bool open = false;
  explicit open_file(const char* name) { open = tlgOpenFile(name, s.get()) != nullptr; }
  ~open_file() {
    if (open) tlgCloseFile(s.get());
  }
};

std::string field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

int get_tlg_info(const char* name, grid_db* db) {
  open_file f(name);
  if (!f.open) return 0;
  const tlgstruct& s = *f.s;
  if (s.Projection < 0 || s.Projection > 4) return refuse_file(name, "has no valid map projection");
  if (s.VerticalSystem < 0 || s.VerticalSystem > 3) return refuse_file(name, "has no valid vertical coordinate system");
  if (s.Nr < 2 || s.Nc < 2) return refuse_file(name, "has fewer than 2 rows or columns");
  for (int v = 0; v < s.NumVars; v++)
    if (s.Nl[v] < 1) return refuse_file(name, "has a variable without levels");

  const int nproj = db->NumProj, nvcs = db->NumVcs;
  proj_info* proj = new_projection(db, s.Projection, s.Nr, s.Nc, s.ProjArgs);
  if (!proj) {
    trim_lists(db, nproj, nvcs);
    return refuse_file(name, "has a bad map projection");
  }
  vcs_info* vcs[MAXVARS];
  for (int v = 0; v < s.NumVars; v++) {
    vcs[v] = new_vcs(db, s.VerticalSystem, s.Nl[v], s.LowLev[v], s.VertArgs);
    if (!vcs[v]) {
      trim_lists(db, nproj, nvcs);
      return refuse_file(name, "has a bad vertical coordinate system");
    }
  }

  int count = 0;
  for (int t = 0; t < s.NumTimes; t++) {
    for (int v = 0; v < s.NumVars; v++) {
      grid_info* g = alloc_grid_info();
      if (!g) {
        std::printf("Error:  out of memory in get_tlg_info\n");
        return count;
      }
      g->FileName = name;
      g->Format = FORMAT_TLG;
      g->TimeStep = t;
      g->VarNum = v;
      g->Nr = s.Nr;
      g->Nc = s.Nc;
      g->Nl = s.Nl[v];
      g->DateStamp = s.DateStamp[t];
      g->TimeStamp = s.TimeStamp[t];
      g->VarName = field(s.VarName[v], sizeof s.VarName[v]);
      g->Units = field(s.Units[v], sizeof s.Units[v]);
      g->Proj = proj;
      g->Vcs = vcs[v];
      append_grid(g, db);
      count++;
    }
  }
  return count;
}

values get_tlg_data(const grid_info* grid) {
  open_file f(grid->FileName.c_str());
  if (!f.open) {
    std::printf("error in get_tlg_data\n");
    return nullptr;
  }
  const tlgstruct& s = *f.s;
  // The file may have been replaced since it was listed: read only what
  // still has the listed shape.
  if (grid->TimeStep < 0 || grid->TimeStep >= s.NumTimes || grid->VarNum < 0 || grid->VarNum >= s.NumVars ||
      s.Nr != grid->Nr || s.Nc != grid->Nc || s.Nl[grid->VarNum] != grid->Nl) {
    std::printf("Error: %s has changed since it was read\n", grid->FileName.c_str());
    return nullptr;
  }
  values data = alloc_values(static_cast<int64_t>(grid->Nr) * grid->Nc * grid->Nl);
  if (!data) {
    std::printf("Error:  out of memory in get_tlg_data\n");
    return nullptr;
  }
  if (!tlgReadGrid(f.s.get(), grid->TimeStep, grid->VarNum, data.get())) return nullptr;
  return data;
}

int get_epa_info(const char*, grid_db*) {
  std::printf("Warning:  Can't read EPA mm4 files on this system\n");
  return 0;
}

values get_epa_data(const grid_info*) { return nullptr; }

int get_grid_info(const char*, grid_db*) {
  std::printf("Warning: can't read Sarvic GRID files on this system.\n");
  return 0;
}

values get_grid_data(const grid_info*) { return nullptr; }

}  // namespace talvor::importer
