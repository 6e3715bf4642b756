// Pictures of several slice segments under thread type 1: the row tasks
// read the later slice segment headers as the rows reach them and
// reconstruct every CTU with its own slice's header and reference lists.
// Their output equals the single-thread output byte for byte (and the
// writer's reference where it models the stream) for independent and
// dependent segments starting anywhere in a row, with and without
// wavefront substreams, with the in-loop filters across slice boundaries
// on and off, and with deblocking switches and weighted prediction that
// differ from slice to slice. Broken access units fail as on the serial
// path; decoding allocates nothing per picture.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/qz265d_nal.h"
#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"
#include "support/testing/alloc_counter.h"

namespace {

using qz265d_test::CompareWithReference;
using qz265d_test::DecoderTest;
using qz265d_test::ReconSetup;
using Segments = std::vector<h265w::WriterOptions::SegmentStart>;

constexpr uint32_t kWidth = 128;  // 8 x 6 CTBs of 16
constexpr uint32_t kHeight = 96;

struct Layout {
  const char* name;
  Segments segments;
};

Segments SegmentPerCtu(int first, int last) {
  Segments s;
  for (int a = first; a <= last; ++a) {
    s.push_back({a, a % 2 == 0});
  }
  return s;
}

const Layout kLayouts[] = {
    {"independent slices at row starts", {{16, false}, {32, false}}},
    {"slices and dependent segments starting mid-row", {{5, false}, {11, true}, {19, false}, {30, true}, {41, false}}},
    {"dependent segments only, ending mid-row", {{7, true}, {20, true}, {33, true}}},
    {"a segment per CTU over two rows", SegmentPerCtu(1, 17)},
};

// How the slices' headers differ and what the filters do at their edges.
struct HeaderCase {
  const char* name;
  bool filters;         // deblocking, SAO and QP deltas
  bool acrossSlices;    // the in-loop filters cross slice boundaries
  bool perSliceHeader;  // deblocking switches and weights change per slice
  bool reference;       // the writer's reference models the stream
};

const HeaderCase kHeaders[] = {
    {"no in-loop filters", false, false, false, true},
    {"deblocking, SAO and QP deltas across slices", true, true, false, true},
    {"in-loop filters stopping at slice boundaries", true, false, false, false},
    {"deblocking and weighted prediction per slice", true, true, true, false},
};

// The header of the k-th slice segment of a picture.
h265w::SliceSyntax SegmentHeader(const h265w::SliceSyntax& base, const h265w::WrittenSegment& seg, int independent,
                                 const HeaderCase& hc) {
  h265w::SliceSyntax s = qz265d_test::PlaceSegment(base, seg);
  if (hc.perSliceHeader && base.slice_type == 1) {
    s.weights_l0.assign(1, h265w::WeightSyntax{});  // default weights in the first slice
  }
  if (hc.perSliceHeader && independent > 0) {
    s.deblocking_filter_override_flag = 1;
    s.slice_deblocking_filter_disabled_flag = independent % 3 == 1 ? 1 : 0;
    s.slice_beta_offset_div2 = independent % 5 - 2;
    s.slice_tc_offset_div2 = 2 - independent % 5;
    if (base.slice_type == 1) {
      h265w::WeightSyntax w;
      w.luma_weight_flag = 1;
      w.chroma_weight_flag = 1;
      w.delta_luma_weight = independent * 7 % 40 - 20;
      w.luma_offset = independent * 11 % 60 - 30;
      w.delta_chroma_weight[0] = independent * 5 % 30 - 15;
      w.delta_chroma_weight[1] = 15 - independent * 3 % 30;
      w.delta_chroma_offset[0] = independent * 13 % 80 - 40;
      w.delta_chroma_offset[1] = 40 - independent * 9 % 80;
      s.weights_l0.assign(1, w);
    }
  }
  return s;
}

using Stream = qz265d_test::SegmentedStream;

// An intra picture and a P picture predicted from it, both cut into the
// layout's slice segments.
Stream MakeStream(bool wpp, const Layout& layout, const HeaderCase& hc, uint32_t seed) {
  ReconSetup setup(kWidth, kHeight);
  setup.pps.entropy_coding_sync_enabled_flag = wpp ? 1 : 0;
  setup.pps.dependent_slice_segments_enabled_flag = 1;
  setup.pps.pps_loop_filter_across_slices_enabled_flag = hc.acrossSlices ? 1 : 0;
  setup.pps.deblocking_filter_override_enabled_flag = hc.perSliceHeader ? 1 : 0;
  setup.pps.weighted_pred_flag = hc.perSliceHeader ? 1 : 0;
  h265w::SliceSyntax base;
  base.slice_loop_filter_across_slices_enabled_flag = hc.acrossSlices ? 1 : 0;
  h265w::WriterOptions o;
  o.segments = layout.segments;
  o.intra = 20;
  if (hc.filters) qz265d_test::EnableInLoopFilters(&setup, &base, &o);
  return qz265d_test::WriteSegmentedStream(
      setup, base, o, seed, [&hc](const h265w::SliceSyntax& picture, const h265w::WrittenSegment& seg, int independent) {
        return SegmentHeader(picture, seg, independent, hc);
      });
}

class MultiSliceTest : public qz265d_test::SegmentedStreamTest {};

TEST_F(MultiSliceTest, RowTasksDecodeLikeTheSerialPath) {
  for (int wpp = 0; wpp < 2; ++wpp) {
    for (const Layout& layout : kLayouts) {
      for (const HeaderCase& hc : kHeaders) {
        const std::string name = std::string(layout.name) + ", " + hc.name + (wpp != 0 ? ", wavefront" : "");
        const Stream stream = MakeStream(wpp != 0, layout, hc, static_cast<uint32_t>(name.size()));
        const Decoded serial = DecodeStream(0, stream);
        const Decoded threaded = DecodeStream(1, stream);
        ASSERT_EQ(serial.codes.size(), stream.accessUnits.size()) << name;
        ASSERT_EQ(threaded.codes.size(), stream.accessUnits.size()) << name;
        EXPECT_EQ(threaded.rowTaskPictures, stream.accessUnits.size())
            << name << ": the pictures did not go through the row tasks";
        for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
          ASSERT_EQ(serial.codes[i], QZ265D_OK) << name << ", picture " << i << ": " << qz265d_test::Callbacks::All();
          ASSERT_EQ(threaded.codes[i], QZ265D_OK) << name << ", picture " << i << ": " << qz265d_test::Callbacks::All();
          ASSERT_FALSE(serial.pictures[i].empty()) << name << ", picture " << i << " was not output";
          EXPECT_TRUE(threaded.pictures[i] == serial.pictures[i])
              << name << ", picture " << i << ": thread type 1 differs from the single-thread output";
          if (hc.reference) {
            EXPECT_EQ(serial.referenceDiffs[i], "") << name << ", picture " << i;
          }
        }
      }
    }
  }
}

// Access units that break off or go wrong between slice segments: thread
// type 1 answers what the single-thread path answers, and the next picture
// decodes again.
TEST_F(MultiSliceTest, BrokenAccessUnitsFailLikeTheSerialPath) {
  const Layout& layout = kLayouts[1];
  const Stream good = MakeStream(true, layout, kHeaders[1], 5);
  // The slice segment NAL units of the intra picture (after VPS, SPS, PPS).
  const std::vector<std::vector<uint8_t>>& units = good.firstUnits;
  ASSERT_GT(units.size(), 6u);
  std::vector<uint8_t> sets;
  for (size_t i = 0; i < 3; ++i) h265w::Append(sets, units[i]);
  auto join = [&](std::vector<size_t> order) {
    std::vector<uint8_t> au = sets;
    for (size_t i : order) h265w::Append(au, units[i]);
    return au;
  };
  std::vector<uint8_t> corrupt = good.accessUnits[0];
  // The middle of the third slice segment's data.
  const size_t thirdEnd = sets.size() + units[3].size() + units[4].size() + units[5].size();
  for (size_t i = thirdEnd - units[5].size() / 2; i < thirdEnd; ++i) corrupt[i] ^= 0x5A;
  struct BrokenCase {
    const char* name;
    std::vector<uint8_t> au;
    uint32_t code;
  };
  const BrokenCase cases[] = {
      {"a slice segment missing in the middle", join({3, 4, 6, 7, 8}), QZ265D_ERR_SLICE_DATA},
      {"slice segments out of order", join({3, 5, 4, 6, 7, 8}), QZ265D_ERR_SLICE_DATA},
      {"a slice segment repeated after the last", join({3, 4, 5, 6, 7, 8, 8}), QZ265D_ERR_SLICE_DATA},
      // The picture stays open and is not output.
      {"the access unit ending inside the picture", join({3, 4, 5}), QZ265D_OK},
      {"corrupt data in a later slice segment", corrupt, QZ265D_ERR_SLICE_DATA},
      // The SPS after the last segment is the caller's to decode once the
      // rows are done; a worker looking for the picture's next segment must
      // not reach it (a new SPS drops the picture the rows reconstruct).
      {"the access unit ending inside the picture before an SPS", join({3, 4, 5, 1}), QZ265D_OK},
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

// A row task that needs the picture's next slice segment searches the
// collected units only up to the access unit's last segment. The SPS that
// follows it is decoded by the caller once every row is done: decoded by a
// worker, it dropped the picture (curPic null) while other rows were still
// reconstructing it, a null dereference whenever the timing let it happen.
// Driven here without the timing: the search is handed a list whose only
// unit is that SPS while the picture is open.
TEST_F(MultiSliceTest, TheNextSegmentSearchLeavesATrailingSpsToTheCaller) {
  const Stream good = MakeStream(true, kLayouts[1], kHeaders[0], 3);
  const std::vector<std::vector<uint8_t>>& units = good.firstUnits;
  ASSERT_GT(units.size(), 6u);
  std::vector<uint8_t> open;
  for (size_t i = 0; i < 5; ++i) h265w::Append(open, units[i]);  // sets and two segments
  ASSERT_EQ(Create(Param(1), false), QZ265D_OK);
  ASSERT_EQ(Decode(open).code, QZ265D_OK) << qz265d_test::Callbacks::All();
  QZ265D_DecObj* dec = Obj();
  ASSERT_EQ(dec->picInProgress, 1) << "the picture should stay open";
  ASSERT_NE(dec->curPic, nullptr);
  const std::vector<uint8_t>& sps = units[1];
  constexpr size_t kStartCode = 4;
  ASSERT_GE(dec->streamBufferSize, sps.size());
  QZ265D_NalList* list = &dec->nalList;
  ASSERT_NE(list->buffer, nullptr);
  std::memcpy(list->buffer, sps.data() + kStartCode, sps.size() - kStartCode);
  list->count = 1;
  list->used = static_cast<int32_t>(sps.size() - kStartCode);
  list->endOffset[0] = list->used;
  list->type[0] = 33;  // SPS_NUT
  list->startCodeTotal[0] = 0;
  list->startCodeTotal[1] = static_cast<int32_t>(kStartCode);
  list->startCodeBytes = static_cast<int32_t>(kStartCode);
  list->index = 0;
  int32_t next = 0;
  int32_t found = -1;
  const uint32_t code = ParseNextSliceNal(dec, &next, 30, &found);
  EXPECT_EQ(code, QZ265D_OK);
  EXPECT_EQ(found, 0) << "no segment follows";
  EXPECT_EQ(dec->picInProgress, 1) << "the SPS was decoded by the search and dropped the open picture";
  EXPECT_NE(dec->curPic, nullptr);
  list->count = 0;
  list->used = 0;
  list->startCodeBytes = 0;
}

// After the first picture, pictures of several slice segments allocate
// nothing on either thread type.
TEST_F(MultiSliceTest, PicturesAfterTheFirstAllocateNothing) {
  const Stream stream = MakeStream(true, kLayouts[1], kHeaders[3], 9);
  std::vector<std::vector<uint8_t>> aus = {stream.accessUnits[0], stream.accessUnits[0], stream.accessUnits[0]};
  for (int threaded = 0; threaded < 2; ++threaded) {
    ASSERT_EQ(Create(Param(threaded), false), QZ265D_OK);
    std::vector<uint8_t> copy(aus[0].size() + 16);
    auto decode = [&](const std::vector<uint8_t>& au) {
      std::memcpy(copy.data(), au.data(), au.size());
      IQZ265D_InArgs in{};
      in.pStream = copy.data();
      in.uiStreamLen = static_cast<uint32_t>(au.size());
      IQZ265D_OutArgs out{};
      return IQZ265D_Decode(handle_, &in, &out);
    };
    ASSERT_EQ(decode(aus[0]), QZ265D_OK) << "thread type " << threaded;
    const int before = qz265d_test::Callbacks::Mallocs();
    rtc_testing::AllocScope scope;
    for (size_t i = 1; i < aus.size(); ++i) {
      ASSERT_EQ(decode(aus[i]), QZ265D_OK) << "thread type " << threaded;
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
