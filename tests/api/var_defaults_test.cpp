// The defaults a variable starts with, whichever way it or its data set is
// made: a data set opened through the interface alone (as a script opens one
// in a second context, with no control panel), a clone, an expression, an
// external function, an empty new variable and a variable read from a binary
// settings file all get the default color tables, slice positions, contour
// intervals and isosurface level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "api/colors.h"
#include "api/restore.h"
#include "api/vars.h"
#include "api/vars_seams.h"
#include "engine/discard.h"
#include "engine/grid_cache.h"
#include "engine/topography.h"
#include "interface_fixture.h"

using namespace apia;
namespace seams = talvor::api::seams;

namespace {

class Defaults : public Interface {};

// The table a type gets by default: the default curve, opacity 255 (the
// volume's opacity follows its curve).
void default_table(int type, uint32_t out[256]) {
  float p[7] = {};
  talvor_color_table_init_params(p, 1, 1);
  talvor_color_table_set_alpha(p, type == TALVOR_VOLUME ? -1.0f : 255.0f);
  std::memset(out, 0, 256 * sizeof(uint32_t));
  talvor_color_table_recompute(out, 256, p, 1, 1);
}

// Every table of variable var (and, for var -1, the terrain's by height) is
// the default one, and every graphic setting is the default of its range and
// levels.
void expect_defaults(int slot, int var, const char* what) {
  SCOPED_TRACE(what);
  talvor_context* c = talvor::api::context_at(slot);
  ASSERT_NE(c, nullptr);
  for (int type : {TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_CVSLICE, TALVOR_VOLUME, TALVOR_TRAJ,
                   TALVOR_TOPO}) {
    uint32_t want[256];
    default_table(type, want);
    uint32_t* got = nullptr;
    ASSERT_EQ(talvor_get_color_table_address(slot, type, var, &got), TALVOR_OK);
    EXPECT_EQ(std::memcmp(got, want, 255 * sizeof(uint32_t)), 0) << "type " << type;
    if (type != TALVOR_VOLUME) {
      EXPECT_EQ(got[0] >> 24, 255u) << "type " << type;
    }
  }
  const float mn = c->MinVal[var], mx = c->MaxVal[var];
  EXPECT_EQ(c->IsoLevel[var], mn);
  const float level = static_cast<float>(c->Nl[var] - 1) / 2.0f + static_cast<float>(c->LowLev[var]);
  EXPECT_EQ(c->HSliceLevel[var], level);
  EXPECT_EQ(c->CHSliceLevel[var], level);
  EXPECT_EQ(c->HSliceInterval[var], talvor::engine::round((mx - mn) / 10.0f));
  EXPECT_GT(c->HSliceInterval[var], 0.0f);
  EXPECT_EQ(c->HSliceLowLimit[var], mn);
  EXPECT_EQ(c->VSliceHighLimit[var], mx);
  const float row = static_cast<float>(NR - 1) / 2.0f;
  EXPECT_EQ(c->VSliceR1[var], row);
  EXPECT_EQ(c->CVSliceR2[var], row);
  EXPECT_EQ(c->CVSliceC2[var], static_cast<float>(NC - 1));
  // The derived box positions of the slices are those of their levels and
  // end points, not zero.
  float z = 0, h = 0;
  talvor::engine::new_hslice_pos(c, level, &z, &h);
  EXPECT_EQ(c->CHSliceZ[var], z);
  EXPECT_NE(c->CVSliceX2[var], c->CVSliceX1[var]);
}

int fake_program(talvor_context* ctx, int var, const char*) {
  std::vector<float> g(static_cast<size_t>(NR) * NC * 2);
  for (size_t i = 0; i < g.size(); i++) g[i] = static_cast<float>(i);
  for (int t = 0; t < NT; t++)
    if (!talvor::engine::install_new_grid(ctx, t, var, g.data(), 2, 1)) return 0;
  return 1;
}

TEST_F(Defaults, EveryWayOfMakingAVariable) {
  // Two data sets, neither through the front end.
  for (int slot : {0, 3}) {
    open_context(slot);
    for (int v = 0; v < NV; v++)
      if (talvor::api::context_at(slot)->Nl[v] > 1) {
        expect_defaults(slot, v, "file variable");
      }
    // The terrain's table by height holds its height colors.
    talvor_context* c = talvor::api::context_at(slot);
    uint32_t want[256], *got = nullptr;
    talvor::engine::init_topo_color_table(want, 256, c->MinTopoHgt, c->MaxTopoHgt);
    ASSERT_EQ(talvor_get_color_table_address(slot, TALVOR_TOPO, -1, &got), TALVOR_OK);
    EXPECT_EQ(std::memcmp(got, want, 256 * sizeof(uint32_t)), 0) << "terrain by height";
    EXPECT_EQ(c->TopoHeightParams[3], 255.0f);
  }

  int v = -1;
  ASSERT_EQ(talvor_make_clone_variable(3, 0, "Tc", &v), TALVOR_OK);
  expect_defaults(3, v, "clone");

  char name[100], message[149];
  int rec = 0;
  ASSERT_EQ(talvor_make_expr_var(3, "E = T * 2 + Q", name, sizeof name, message, sizeof message,
                                 &v, &rec),
            TALVOR_OK)
      << message;
  expect_defaults(3, v, "expression");

  auto keep = seams::compute_analysis_variable;
  seams::compute_analysis_variable = fake_program;
  capture_stdout([&] { ASSERT_EQ(talvor_compute_ext_func(3, "userfuncs/spd", &v), TALVOR_OK); });
  seams::compute_analysis_variable = keep;
  expect_defaults(3, v, "external function");

  // An empty new variable has no range yet: its contour interval is 0, its
  // tables are the defaults.
  ASSERT_EQ(talvor_make_new_var(3, "N", 3, 1, &v), TALVOR_OK);
  for (int type : {TALVOR_ISOSURF, TALVOR_CHSLICE, TALVOR_VOLUME}) {
    uint32_t want[256], *got = nullptr;
    default_table(type, want);
    ASSERT_EQ(talvor_get_color_table_address(3, type, v, &got), TALVOR_OK);
    EXPECT_EQ(std::memcmp(got, want, 255 * sizeof(uint32_t)), 0) << "new variable " << type;
  }
  EXPECT_EQ(talvor::api::context_at(3)->HSliceLevel[v], 2.0f);
  EXPECT_EQ(talvor::api::context_at(3)->CVSliceC2[v], static_cast<float>(NC - 1));
}

TEST_F(Defaults, AVariableReadFromABinarySettingsFile) {
  talvor_context* c = open_context(0);
  // The variable table (tag 39): the three file variables and an expression
  // variable "E" over levels 1 and 2 with a range of 10 .. 110.
  std::string b;
  auto word = [&](uint32_t w) {
    for (int k = 0; k < 4; k++) b += static_cast<char>((w >> (8 * k)) & 0xffu);
  };
  auto flt = [&](float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    word(w);
  };
  word(4);
  for (int t : {TALVOR_REGULAR, TALVOR_REGULAR, TALVOR_REGULAR, TALVOR_EXPRESSION}) word(t);
  for (int s : {0, 1, 2, 3}) word(s);
  const char* names[4] = {"T", "PS", "Q", "E"};
  for (int k = 0; k < 4; k++) {
    flt(k == 3 ? 10.0f : 0.0f);
    flt(k == 3 ? 110.0f : 1.0f);
    std::string n = names[k];
    n.resize(10, '\0');
    b += n;
    word(k == 3 ? 2 : NL[k]);
    word(k == 3 ? 1 : LOWLEV[k]);
  }
  const std::string payload = b;
  b.clear();
  word(39);
  word(static_cast<uint32_t>(payload.size()));
  const std::string path = dir_->file("table.save");
  talvor::test::write_file(path, b + payload);
  ASSERT_EQ(talvor_restore(0, path.c_str()), TALVOR_OK);
  ASSERT_EQ(c->NumVars, NV + 1);
  expect_defaults(0, NV, "restored expression variable");
  EXPECT_EQ(c->HSliceInterval[NV], 10.0f);
}

}  // namespace
