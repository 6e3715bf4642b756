// The skin-tone table the beauty filters weight their effect with: its
// telling rows, its zero rim, grey outside it and the saturated core.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/gl_filter/gl_skin_table.h"

namespace gl_skin_table_test {

using namespace oxe_engine;

std::vector<uint8_t> Table() {
  std::vector<uint8_t> table(kSkinTableBytes, 0xAB);
  EXPECT_TRUE(FillSkinToneTable(table.data(), table.size()));
  return table;
}

uint8_t At(const std::vector<uint8_t>& table, int v, int u) {
  return table[static_cast<size_t>(v) * kSkinTableSide + u];
}

TEST(GlSkinTableTest, TellingRowsHoldTheirWeights) {
  const std::vector<uint8_t> table = Table();
  struct Row {
    int v;
    int first_column;
    std::vector<int> values;  // from first_column on
  };
  std::vector<int> row155 = {11, 30, 53, 76, 99, 122, 145, 169, 192, 215, 238, 251};
  row155.insert(row155.end(), 131 - 95 + 1, 255);
  for (int value : {251, 238, 215, 192, 169, 145, 122, 99, 76, 53, 30, 11}) row155.push_back(value);
  const std::vector<int> ramp = {2, 4, 6, 8, 11, 13, 15, 17, 19, 21};
  const std::vector<int> down = {21, 19, 17, 15, 13, 11, 8, 6, 4, 2};
  std::vector<int> row126 = ramp;
  row126.insert(row126.end(), 8, 23);
  row126.insert(row126.end(), down.begin(), down.end());
  std::vector<int> row184 = ramp;
  row184.insert(row184.end(), 9, 23);
  row184.insert(row184.end(), down.begin(), down.end());
  const Row rows[] = {{126, 92, row126}, {155, 83, row155}, {184, 107, row184}};
  for (const Row& row : rows) {
    for (int u = 0; u < kSkinTableSide; ++u) {
      const int index = u - row.first_column;
      const int expected =
          index >= 0 && index < static_cast<int>(row.values.size()) ? row.values[index] : 0;
      ASSERT_EQ(At(table, row.v, u), expected) << "row " << row.v << " column " << u;
    }
  }
}

TEST(GlSkinTableTest, OnlyTheOvalIsSkinAndItsCoreIsFull) {
  const std::vector<uint8_t> table = Table();
  for (int v = 0; v < kSkinTableSide; ++v) {
    for (int u = 0; u < kSkinTableSide; ++u) {
      const bool in_block = v >= 126 && v <= 184 && u >= 83 && u <= 143;
      if (!in_block) {
        ASSERT_EQ(At(table, v, u), 0) << "outside the block at V " << v << " U " << u;
      }
    }
  }
  // Grey (128, 128) and the texels its filtered lookup mixes (127-128 on
  // both axes), with a margin.
  for (int v = 126; v <= 128; ++v) {
    for (int u = 126; u <= 129; ++u) EXPECT_EQ(At(table, v, u), 0) << "V " << v << " U " << u;
  }
  // Row 128 is skin only at columns 87-125.
  for (int u = 0; u < kSkinTableSide; ++u) {
    EXPECT_EQ(At(table, 128, u) != 0, u >= 87 && u <= 125) << "row 128 column " << u;
  }
  // Rows 151-174 span the block's whole width; rows 136-174 saturate;
  // rows outside 136-174 never do.
  for (int v = 126; v <= 184; ++v) {
    int peak = 0;
    for (int u = 83; u <= 143; ++u) peak = std::max<int>(peak, At(table, v, u));
    EXPECT_EQ(peak == 255, v >= 136 && v <= 174) << "row " << v << " peak " << peak;
    if (v >= 151 && v <= 174) {
      EXPECT_NE(At(table, v, 83), 0) << "row " << v;
      EXPECT_NE(At(table, v, 143), 0) << "row " << v;
    }
  }
  // The typical skin chroma (U 100, V 155) and every texel its lookup mixes.
  for (int v = 154; v <= 156; ++v) {
    for (int u = 99; u <= 101; ++u) EXPECT_EQ(At(table, v, u), 255) << "V " << v << " U " << u;
  }
}

TEST(GlSkinTableTest, ShortOrMissingBufferIsRefusedUntouched) {
  std::vector<uint8_t> small(kSkinTableBytes - 1, 0x5A);
  EXPECT_FALSE(FillSkinToneTable(small.data(), small.size()));
  for (uint8_t byte : small) ASSERT_EQ(byte, 0x5A);
  EXPECT_FALSE(FillSkinToneTable(nullptr, kSkinTableBytes));
}

}  // namespace gl_skin_table_test
