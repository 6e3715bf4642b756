// Tile pictures: uniform and explicit column and row boundaries, slices
// that span whole tiles and tiles that hold several slice segments, with
// the in-loop filters crossing tile edges or stopping at them. The serial
// path matches the writer's reference, and thread type 1 outputs the same
// bytes as thread type 0, the pictures of several slice segments going
// through the row tasks tile by tile.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"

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

struct Stream {
  std::vector<std::vector<uint8_t>> accessUnits;
  std::vector<h265w::RefPicture> expected;
};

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
  if (fc.filters) {
    setup.sps.sample_adaptive_offset_enabled_flag = 1;
    setup.pps.pps_deblocking_filter_disabled_flag = 0;
    setup.pps.cu_qp_delta_enabled_flag = 1;
    base.slice_sao_luma_flag = 1;
    base.slice_sao_chroma_flag = 1;
    base.slice_qp_delta = 8;
    o.qpDelta = 40;
    o.sao = 70;
  }
  Stream out;
  out.expected.reserve(2);
  for (uint32_t poc = 0; poc < 2; ++poc) {
    h265w::SliceSyntax s = base;
    if (poc > 0) {
      s.nal_unit_type = 1;
      s.slice_type = 1;
      s.slice_pic_order_cnt_lsb = poc;
    }
    o.seed = seed * 2654435761u + poc;
    h265w::Reference ref;
    ref.recon.poc = static_cast<int>(poc);
    if (poc > 0) ref.refList[0].push_back(&out.expected.back());
    h265w::CtuWriter writer(setup.sps, setup.pps, s, &ref, o);
    const std::vector<uint8_t> data = writer.WritePicture();
    std::vector<uint8_t> au;
    if (poc == 0) {
      h265w::Append(au, h265w::WriteVps(setup.vps));
      h265w::Append(au, h265w::WriteSps(setup.sps));
      h265w::Append(au, h265w::WritePps(setup.pps));
    }
    for (const h265w::WrittenSegment& seg : writer.Segments()) {
      h265w::SliceSyntax header = s;
      header.first_slice_segment_in_pic_flag = seg.address == 0 ? 1 : 0;
      header.dependent_slice_segment_flag = seg.dependent ? 1 : 0;
      header.slice_segment_address = static_cast<uint32_t>(seg.address);
      header.entry_point_offset_minus1 = seg.entryPoints;
      uint32_t largest = 0;
      for (uint32_t e : seg.entryPoints) largest = e > largest ? e : largest;
      header.offset_len_minus1 = largest < 256 ? 7 : 15;
      header.slice_data.assign(data.begin() + static_cast<std::ptrdiff_t>(seg.begin),
                               data.begin() + static_cast<std::ptrdiff_t>(seg.end));
      h265w::Append(au, h265w::WriteSlice(header, setup.sps, setup.pps));
    }
    h265w::RefPicture pic = ref.Output();
    pic.poc = ref.recon.poc;
    pic.col = ref.recon.col;
    out.expected.push_back(pic);
    out.accessUnits.push_back(au);
  }
  return out;
}

// The samples of an output picture, row by row.
std::vector<uint8_t> Samples(const IQZ265D_OutArgs& out) {
  std::vector<uint8_t> s;
  if (out.uiDecodeStatus != 0) return s;
  const uint8_t* planes[3] = {out.pY, out.pU, out.pV};
  const uint32_t strides[3] = {out.uiYStride, out.uiUVStride, out.uiUVStride};
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = c == 0 ? out.uiWidth : out.uiWidth / 2;
    const uint32_t h = c == 0 ? out.uiHeight : out.uiHeight / 2;
    for (uint32_t y = 0; y < h; ++y) {
      s.insert(s.end(), planes[c] + static_cast<size_t>(y) * strides[c], planes[c] + static_cast<size_t>(y) * strides[c] + w);
    }
  }
  return s;
}

class TileTest : public DecoderTest {
 protected:
  struct Decoded {
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::string> referenceDiffs;
    uint32_t rowTaskPictures = 0;  // of several slice segments
  };

  Decoded DecodeStream(int threaded, const Stream& stream) {
    Decoded d;
    IQZ265D_InitParam p = qz265d_test::DefaultParam();
    p.iMaxWidth = 128;
    p.iMaxHeight = 128;
    p.eThreadType = threaded != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
    if (Create(p, false) != QZ265D_OK) {
      ADD_FAILURE() << "the decoder was not created";
      return d;
    }
    for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
      const qz265d_test::DecodeResult r = Decode(stream.accessUnits[i]);
      d.codes.push_back(r.code);
      d.pictures.push_back(Samples(r.out));
      d.referenceDiffs.push_back(CompareWithReference(r.out, stream.expected[i]));
    }
    d.rowTaskPictures = Obj()->pool.multiSlicePictures;
    IQZ265D_Delete(handle_);
    handle_ = nullptr;
    return d;
  }
};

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

}  // namespace
}  // namespace qz265d_tile_test
