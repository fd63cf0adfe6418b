// Context records: defaults, reset for another file, wind level range.

#include <gtest/gtest.h>

#include "core_fixture.h"
#include "engine/context.h"

using namespace talvor::engine;
using talvor::test::make_context;

namespace {

// Follows a context record from creation to destruction: the values new_context gives it, what
// clear_context resets or keeps, how the wind level range is derived, and which hooks run at the
// end. Records come from make_context, whose deleter calls destroy_context with 0; the hook test
// owns raw pointers instead, so that it can choose the second argument. The hooks are shared by
// all records of the process, so that test puts them back to null once its last record is gone.
TEST(CoreContext, NewRecordHasItsDefaults) {
  auto c = make_context();
  EXPECT_EQ(c->MegaBytes, 32);
  EXPECT_EQ(c->ContnumFlag, 1);
  EXPECT_EQ(c->DisplayBox, 1);
  EXPECT_EQ(c->DisplayClock, 1);
  EXPECT_EQ(c->DisplayTraj[0], 1);
  EXPECT_EQ(c->DisplayTraj[1], 0);
  EXPECT_EQ(c->DisplayCursor, 0);
  EXPECT_EQ(c->CurrentVolume, -1);
  EXPECT_EQ(c->CursorColor, &c->TrajColor[0]);
  EXPECT_EQ(c->BoxColor, 0xffffffffu);
  EXPECT_EQ(c->LabelColor, 0xffffffffu);
  EXPECT_EQ(c->MapColor, 0xffffffffu);
  EXPECT_EQ(c->BgColor, 0xff000000u);
  EXPECT_EQ(c->mempool, nullptr);
  EXPECT_EQ(c->UserProjection, -1);
  EXPECT_EQ(c->UserVerticalSystem, -1);
  EXPECT_EQ(c->PointerX, -1);
  EXPECT_EQ(c->PointerY, -1);
  EXPECT_EQ(c->FirstArea, -1);
  EXPECT_EQ(c->FontHeight, 20);
  EXPECT_EQ(c->FontName[0], '\0');
  EXPECT_EQ(c->LineWidth, 1.0f);
  EXPECT_EQ(c->DepthCue, 1);
  EXPECT_EQ(c->LegendPosition, TALVOR_BOTTOM);
  EXPECT_EQ(c->LegendSize, 128);
  EXPECT_EQ(c->Zoom, 1.0f);
  // The matrix is 4 by 4 and stored flat, so its diagonal lies at 0, 5, 10 and 15, the indices
  // divisible by 5.
  for (int i = 0; i < 16; i++) EXPECT_EQ(c->CTM[i], i % 5 == 0 ? 1.0f : 0.0f);
  for (int v = 0; v < MAXVARS; v++) EXPECT_EQ(c->IsoColorVar[v], -1);
  for (int s = 0; s < 8; s++) EXPECT_EQ(c->TrajColorVar[s], -1);
  // No wind variable chosen and the terrain colored by height, not variable 0.
  for (int s = 0; s < 2; s++) {
    EXPECT_EQ(c->Uvar[s], -1);
    EXPECT_EQ(c->Vvar[s], -1);
    EXPECT_EQ(c->Wvar[s], -1);
  }
  EXPECT_EQ(c->TrajU, -1);
  EXPECT_EQ(c->TrajV, -1);
  EXPECT_EQ(c->TrajW, -1);
  EXPECT_EQ(c->TopoColorVar, -1);
  EXPECT_EQ(c->Surf[29][399].valid, 0);
}

TEST(CoreContext, ClearKeepsSettingsAndEmptiesGraphics) {
  auto c = make_context();
  ASSERT_EQ(init_memory(c.get(), 1048576), 1);
  c->NumTimes = 3;
  c->NumVars = 2;
  c->DisplayHSlice[1] = 1;
  c->Color[1][2] = 0x12345678u;
  c->HSliceInterval[1] = 5;
  c->Uvar[0] = 0;
  c->TrajW = 1;
  c->Zoom = 3;
  c->CTM[1] = 2;
  c->CursorColor = &c->TrajColor[5];
  std::snprintf(c->ExprText[1], 500, "U+V");
  c->VStreamTable[1][2].valid = 1;
  c->Surf[0][0].valid = 1;
  c->Surf[0][0].verts = static_cast<int16_t(*)[3]>(allocate(c.get(), 60));
  c->NumTraj = 1;
  c->TrajTable[0] = static_cast<traj_graphic*>(allocate(c.get(), sizeof(traj_graphic)));
  clear_context(c.get());
  // Neither the 60 bytes of vertices nor the trajectory record may still count; 16 bytes is also
  // what the discard tests find once their graphics are gone.
  EXPECT_EQ(mem_used(c.get()), 16);
  EXPECT_EQ(c->DisplayHSlice[1], 1);
  EXPECT_EQ(c->Color[1][2], 0x12345678u);
  EXPECT_EQ(c->HSliceInterval[1], 5);
  EXPECT_EQ(c->Uvar[0], -1);
  EXPECT_EQ(c->TrajW, -1);
  EXPECT_EQ(c->Zoom, 1.0f);
  EXPECT_EQ(c->CTM[1], 0.0f);
  // This pointer aims into the record itself, so it has to come back to entry 0 rather than to
  // null.
  EXPECT_EQ(c->CursorColor, &c->TrajColor[0]);
  EXPECT_EQ(c->ExprText[1][0], '\0');
  EXPECT_EQ(c->VStreamTable[1][2].valid, 0);
  EXPECT_EQ(c->Surf[0][0].valid, 0);
  EXPECT_EQ(c->Surf[0][0].verts, nullptr);
  EXPECT_EQ(c->NumTraj, 0);
  EXPECT_EQ(c->TrajTable[0], nullptr);
  EXPECT_EQ(c->GridCache[0][0].Pos, -1);
}

TEST(CoreContext, WindLevelsAreTheCommonRange) {
  auto c = make_context();
  c->MaxNl = 12;
  c->LowLev[0] = 2, c->Nl[0] = 8;  // levels 2 to 9
  c->LowLev[1] = 0, c->Nl[1] = 6;  // levels 0 to 5
  for (int s = 0; s < 2; s++) c->Uvar[s] = c->Vvar[s] = c->Wvar[s] = -1;
  c->TrajU = c->TrajV = c->TrajW = -1;
  compute_wind_levels(c.get());
  // With no wind variable chosen there is nothing to intersect, and the range is all MaxNl levels
  // from 0.
  EXPECT_EQ(c->WindLow, 0);
  EXPECT_EQ(c->WindNl, 12);
  c->Uvar[0] = 0;
  c->Vvar[0] = 1;
  compute_wind_levels(c.get());
  // Levels 2 to 9 and 0 to 5 share 2 to 5. WindNl is the end of that range, min(10, 6) = 6, and
  // not its count, which would be 4.
  EXPECT_EQ(c->WindLow, 2);
  EXPECT_EQ(c->WindNl, 6);
  adjust_wind_level_info(c.get(), TALVOR_FAIL);  // a failed name look-up changes nothing
  EXPECT_EQ(c->WindNl, 6);
}

TEST(CoreContext, HooksOfTheRenderLayer) {
  static int windows = 0, frames = 0;
  free_window_hook = [](talvor_context*) { windows++; };
  free_frames_hook = [](talvor_context*) { frames++; };
  destroy_context(new_context(), 0);
  EXPECT_EQ(windows, 0);
  // The second argument decides about the window hook alone; the frames hook runs for 0 and for 1.
  EXPECT_EQ(frames, 1);
  destroy_context(new_context(), 1);
  EXPECT_EQ(windows, 1);
  EXPECT_EQ(frames, 2);
  talvor_context* c = new_context();
  clear_context(c);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(windows, 1);
  destroy_context(c, 0);
  // A null record is accepted and calls neither hook, so only the line before adds to frames.
  destroy_context(nullptr, 1);
  EXPECT_EQ(frames, 4);
  free_window_hook = nullptr;
  free_frames_hook = nullptr;
}

}  // namespace
