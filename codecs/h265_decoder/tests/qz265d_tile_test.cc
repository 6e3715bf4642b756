// Tile pictures: uniform and explicit column and row boundaries, slices
// that span whole tiles and tiles that hold several slice segments, with
// the in-loop filters crossing tile edges or stopping at them. The serial
// path matches the writer's reference, and thread type 1 outputs the same
// bytes as thread type 0, the pictures of several slice segments going
// through the row tasks tile by tile.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"
#include "support/testing/alloc_counter.h"

namespace qz265d_tile_test {
namespace {

using qz265d_test::CompareWithReference;
using qz265d_test::DecoderTest;
using qz265d_test::ReconSetup;
using Segments = std::vector<h265w::WriterOptions::SegmentStart>;

constexpr uint32_t kWidth = 128;  // 8 x 6 CTBs of 16
constexpr uint32_t kHeight = 96;

struct TileLayout {
  const char* name;
  uint32_t columns, rows;
  std::vector<uint32_t> widthsMinus1, heightsMinus1;  // empty: uniform spacing
  Segments segments;  // in decoding order, raster addresses
};

const TileLayout kLayouts[] = {
    {"2x2 uniform tiles, one slice", 2, 2, {}, {}, {}},
    {"2x2 uniform tiles, a slice per tile", 2, 2, {}, {}, {{4, false}, {24, false}, {28, false}}},
    {"2x2 uniform tiles, two tiles in a slice and a tile of three segments",
     2, 2, {}, {}, {{24, false}, {26, true}, {33, false}, {28, false}}},
    {"explicit 2-5-1 columns and 1-3-2 rows, a slice per tile row, dependent segments at tile starts",
     3, 3, {1, 4}, {0, 2}, {{8, false}, {10, true}, {15, true}, {32, false}}},
    {"four columns in one tile row, a tile of two slice segments", 4, 1, {}, {}, {{2, false}, {4, false}, {20, true}, {6, false}}},
};

struct FilterCase {
  const char* name;
  bool filters;       // deblocking, SAO and QP deltas
  bool acrossTiles;   // loop_filter_across_tiles_enabled_flag
};

const FilterCase kFilters[] = {
    {"no in-loop filters", false, true},
    {"in-loop filters across tile edges", true, true},
    {"in-loop filters stopping at tile edges", true, false},
};

using Stream = qz265d_test::SegmentedStream;

// An intra picture and a P picture predicted from it, both in the layout.
Stream MakeStream(const TileLayout& layout, const FilterCase& fc, uint32_t seed) {
  ReconSetup setup(kWidth, kHeight);
  setup.pps.tiles_enabled_flag = 1;
  setup.pps.num_tile_columns_minus1 = layout.columns - 1;
  setup.pps.num_tile_rows_minus1 = layout.rows - 1;
  setup.pps.uniform_spacing_flag = layout.widthsMinus1.empty() ? 1 : 0;
  setup.pps.column_width_minus1 = layout.widthsMinus1;
  setup.pps.row_height_minus1 = layout.heightsMinus1;
  setup.pps.loop_filter_across_tiles_enabled_flag = fc.acrossTiles ? 1 : 0;
  setup.pps.dependent_slice_segments_enabled_flag = 1;
  setup.pps.pps_loop_filter_across_slices_enabled_flag = 1;
  h265w::SliceSyntax base;
  base.slice_loop_filter_across_slices_enabled_flag = 1;
  h265w::WriterOptions o;
  o.segments = layout.segments;
  o.intra = 20;
  if (fc.filters) qz265d_test::EnableInLoopFilters(&setup, &base, &o);
  return qz265d_test::WriteSegmentedStream(
      setup, base, o, seed, [](const h265w::SliceSyntax& picture, const h265w::WrittenSegment& seg, int) {
        return qz265d_test::PlaceSegment(picture, seg);
      });
}

class TileTest : public qz265d_test::SegmentedStreamTest {};

TEST_F(TileTest, TilePicturesMatchTheReferenceOnBothThreadTypes) {
  for (const TileLayout& layout : kLayouts) {
    for (const FilterCase& fc : kFilters) {
      const std::string name = std::string(layout.name) + ", " + fc.name;
      const Stream stream = MakeStream(layout, fc, static_cast<uint32_t>(name.size()));
      const Decoded serial = DecodeStream(0, stream);
      const Decoded threaded = DecodeStream(1, stream);
      ASSERT_EQ(serial.codes.size(), stream.accessUnits.size()) << name;
      ASSERT_EQ(threaded.codes.size(), stream.accessUnits.size()) << name;
      if (!layout.segments.empty()) {
        EXPECT_EQ(threaded.rowTaskPictures, stream.accessUnits.size())
            << name << ": the pictures did not go through the row tasks";
      }
      for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
        ASSERT_EQ(serial.codes[i], QZ265D_OK) << name << ", picture " << i << ": " << qz265d_test::Callbacks::All();
        ASSERT_EQ(threaded.codes[i], QZ265D_OK) << name << ", picture " << i << ": " << qz265d_test::Callbacks::All();
        ASSERT_FALSE(serial.pictures[i].empty()) << name << ", picture " << i << " was not output";
        EXPECT_EQ(serial.referenceDiffs[i], "") << name << ", picture " << i << ": the serial path differs from the reference";
        EXPECT_TRUE(threaded.pictures[i] == serial.pictures[i])
            << name << ", picture " << i << ": thread type 1 differs from the single-thread output";
      }
    }
  }
}

// Tile access units that break off or go wrong between slice segments
// (slices spanning tiles, a tile of three segments): thread type 1 answers
// what the single-thread path answers, and the next picture decodes again.
TEST_F(TileTest, BrokenTileAccessUnitsFailLikeTheSerialPath) {
  const Stream good = MakeStream(kLayouts[2], kFilters[1], 5);
  // VPS, SPS, PPS, then the segments at 0 (two tiles), 24, 26, 33 and 28.
  const std::vector<std::vector<uint8_t>>& units = good.firstUnits;
  ASSERT_EQ(units.size(), 8u);
  std::vector<uint8_t> sets;
  for (size_t i = 0; i < 3; ++i) h265w::Append(sets, units[i]);
  auto join = [&](std::vector<size_t> order) {
    std::vector<uint8_t> au = sets;
    for (size_t i : order) h265w::Append(au, units[i]);
    return au;
  };
  std::vector<uint8_t> corrupt = good.accessUnits[0];
  // The middle of the segment that opens the third tile.
  const size_t thirdEnd = sets.size() + units[3].size() + units[4].size();
  for (size_t i = thirdEnd - units[4].size() / 2; i < thirdEnd; ++i) corrupt[i] ^= 0x5A;
  struct BrokenCase {
    const char* name;
    std::vector<uint8_t> au;
    uint32_t code;
  };
  const BrokenCase cases[] = {
      {"a segment missing inside a tile", join({3, 4, 6, 7}), QZ265D_ERR_SLICE_DATA},
      {"the segment of the last tile missing", join({3, 4, 5, 6}), QZ265D_OK},
      {"segments out of order across tiles", join({3, 4, 5, 7, 6}), QZ265D_ERR_SLICE_DATA},
      {"a segment repeated after the last tile", join({3, 4, 5, 6, 7, 7}), QZ265D_ERR_SLICE_DATA},
      {"corrupt data at the start of a tile", corrupt, QZ265D_ERR_SLICE_DATA},
  };
  for (const BrokenCase& c : cases) {
    const Stream broken{{c.au, good.accessUnits[0]}, {}, {good.expected[0], good.expected[0]}};
    const Decoded serial = DecodeStream(0, broken);
    const Decoded threaded = DecodeStream(1, broken);
    ASSERT_EQ(serial.codes.size(), 2u) << c.name;
    ASSERT_EQ(threaded.codes.size(), 2u) << c.name;
    EXPECT_EQ(threaded.codes[0], serial.codes[0]) << c.name << ": thread type 1 answers otherwise";
    EXPECT_EQ(serial.codes[0], c.code) << c.name << ": the single-thread path answers otherwise";
    EXPECT_TRUE(threaded.pictures[0].empty()) << c.name << ": a picture was output";
    EXPECT_TRUE(threaded.pictures[0] == serial.pictures[0]) << c.name << ": thread type 1 outputs otherwise";
    EXPECT_EQ(threaded.codes[1], QZ265D_OK) << c.name << ": the next picture failed";
    EXPECT_EQ(threaded.referenceDiffs[1], "") << c.name << ": the next picture";
  }
}

// After the first picture, tile pictures of several slice segments
// allocate nothing on either thread type.
TEST_F(TileTest, TilePicturesAfterTheFirstAllocateNothing) {
  const Stream stream = MakeStream(kLayouts[3], kFilters[2], 9);
  // The later pictures come without parameter sets: the PPS's warning about
  // narrow tile columns would reach the test's log callback, which keeps a
  // copy of every message.
  std::vector<uint8_t> slicesOnly;
  for (size_t i = 3; i < stream.firstUnits.size(); ++i) h265w::Append(slicesOnly, stream.firstUnits[i]);
  for (int threaded = 0; threaded < 2; ++threaded) {
    ASSERT_EQ(Create(Param(threaded), false), QZ265D_OK);
    std::vector<uint8_t> copy(stream.accessUnits[0].size() + 16);
    auto decode = [&](const std::vector<uint8_t>& au) {
      std::memcpy(copy.data(), au.data(), au.size());
      IQZ265D_InArgs in{};
      in.pStream = copy.data();
      in.uiStreamLen = static_cast<uint32_t>(au.size());
      IQZ265D_OutArgs out{};
      return IQZ265D_Decode(handle_, &in, &out);
    };
    ASSERT_EQ(decode(stream.accessUnits[0]), QZ265D_OK) << "thread type " << threaded;
    const int before = qz265d_test::Callbacks::Mallocs();
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(decode(slicesOnly), QZ265D_OK) << "thread type " << threaded;
    }
    EXPECT_EQ(scope.Count(), 0u) << "thread type " << threaded << " allocated on the heap per picture";
    EXPECT_EQ(qz265d_test::Callbacks::Mallocs(), before)
        << "thread type " << threaded << " called the allocation function per picture";
    if (threaded != 0) {
      EXPECT_EQ(Obj()->pool.multiSlicePictures, 3u) << "the pictures did not go through the row tasks";
    }
    IQZ265D_Delete(handle_);
    handle_ = nullptr;
  }
}

}  // namespace
}  // namespace qz265d_tile_test
