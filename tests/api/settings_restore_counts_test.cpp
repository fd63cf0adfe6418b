// The binary settings reader against counts chosen to overflow its checks:
// a variable's lowest level plus its level count summed in 32 bits, and a
// colored slice's rows x columns x 7 bytes in 64 bits. Each file must be
// refused or passed over with nothing entering the context.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "api/restore.h"
#include "engine/context.h"
#include "interface_fixture.h"
#include "save_file.h"

namespace apia {

using api_test::Bytes;
using api_test::SaveFile;
namespace {

class SettingsRestoreCounts : public Interface {
 protected:
  int run(const SaveFile& file, std::string* printed) {
    const std::string path = dir_->file("counts.save");
    talvor::test::write_file(path, file.data);
    int rc = -99;
    *printed = capture_stdout([&] { rc = talvor_restore(0, path.c_str()); });
    return rc;
  }
};

// The sample's three variables as they are, and a fourth of the given type
// whose level range wraps: 0x100 + 0x7fffff00 is negative in 32 bits.
Bytes wrapping_table(int32_t type) {
  Bytes b;
  b.i(4).i(90).i(90).i(90).i(type).i(0).i(1).i(2).i(3);
  const char* names[] = {"T", "PS", "Q", "HUGE"};
  for (int v = 0; v < 4; v++) {
    b.f(0).f(1).text(names[v], 10);
    b.i(v < NV ? NL[v] : 0x7fffff00).i(v < NV ? LOWLEV[v] : 0x100);
  }
  return b;
}

TEST_F(SettingsRestoreCounts, VariableWhoseLevelSumWrapsIsPassedOver) {
  // An external-function variable followed by its grids (none: the count is
  // 0, which a huge scratch grid once followed), and a new variable, whose
  // empty grids alone would take hundreds of gigabytes.
  for (int32_t type : {TALVOR_EXT_FUNC, TALVOR_NEW_VAR}) {
    SCOPED_TRACE(type);
    talvor_context* c = open_context(0);
    ASSERT_NE(c, nullptr);
    const Bytes table = wrapping_table(type);
    SaveFile f;
    f.block(39, table).block(37, Bytes().i(3).i(0));
    std::string printed;
    EXPECT_EQ(run(f, &printed), TALVOR_OK);
    EXPECT_EQ(printed,
              "skipping block (tag=39,len=" + std::to_string(table.s.size()) + ")\n");
    EXPECT_EQ(c->NumVars, NV);
    EXPECT_EQ(c->VarType[3], 0);
  }
}

TEST_F(SettingsRestoreCounts, ColoredSliceMeshWhoseSizeWrapsIsDamage) {
  // rows = columns = 2^31 - 1: rows x columns x 7 does not fit in 64 bits.
  const Bytes h = Bytes().i(0).i(0).f(1.0f).i(INT32_MAX).i(INT32_MAX).verts(2);
  const Bytes v = Bytes().i(0).i(0).f(0).f(0).f(4).f(6).i(INT32_MAX).i(INT32_MAX).verts(2);
  for (const auto& [tag, payload] : {std::pair{62, h}, std::pair{63, v}}) {
    SCOPED_TRACE(tag);
    talvor_context* c = open_context(0);
    ASSERT_NE(c, nullptr);
    std::string printed;
    EXPECT_EQ(run(SaveFile().block(tag, payload), &printed), TALVOR_FAIL);
    EXPECT_EQ(printed, "Bad .SAVE file: block (tag=" + std::to_string(tag) +
                           ",len=" + std::to_string(payload.s.size()) +
                           ") is damaged, restore aborted\n");
    EXPECT_EQ(c->CHSliceTable[0][0].valid, 0);
    EXPECT_EQ(c->CVSliceTable[0][0].valid, 0);
    EXPECT_EQ(c->CHSliceTable[0][0].verts, nullptr);
    EXPECT_EQ(c->CVSliceTable[0][0].verts, nullptr);
  }
}

}  // namespace
}  // namespace apia
