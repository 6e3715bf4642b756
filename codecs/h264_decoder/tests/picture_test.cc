// Whole pictures through the decoder with streams written by the test:
// I_PCM pictures, skipped P pictures, multiple slices, losses and the
// decoded picture buffer.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"

namespace {

using h264_test::BitWriter;
using h264_test::Harness;
using h264_test::Nal;
using h264_test::PpsParams;
using h264_test::PpsRbsp;
using h264_test::SliceParams;
using h264_test::SpsParams;
using h264_test::SpsRbsp;

// A picture of W x H macroblocks, its planes row by row.
struct Picture {
  // In luma samples, not macroblocks: a 2 x 2 macroblock picture has w = h = 32.
  int w, h;
  std::vector<uint8_t> y, u, v;
  // The same size and seed give the same samples in each run, and different seeds let a test tell
  // which picture came out. Chroma is 4:2:0, a quarter of the luma size per plane.
  Picture(int wm, int hm, uint32_t seed) : w(16 * wm), h(16 * hm) {
    y.resize(w * h);
    u.resize(w * h / 4);
    v.resize(w * h / 4);
    uint32_t s = seed;
    auto next = [&s]() {
      // The arithmetic wraps modulo 2^32. The low bits of such a generator repeat after short
      // periods, so the top byte is taken.
      s = s * 1664525u + 1013904223u;
      return static_cast<uint8_t>(s >> 24);
    };
    for (auto& b : y) b = next();
    for (auto& b : u) b = next();
    for (auto& b : v) b = next();
  }
  // The 384 I_PCM samples of macroblock (mx, my).
  std::vector<uint8_t> Pcm(int mx, int my) const {
    // The order is luma, Cb, Cr, each row by row: 256 + 64 + 64 = 384 samples, as I_PCM carries
    // them.
    std::vector<uint8_t> s;
    for (int r = 0; r < 16; ++r) {
      // In a picture two macroblocks wide (w = 32), macroblock (1, 1) starts at index 16 * 32 + 16
      // = 528.
      for (int c = 0; c < 16; ++c) s.push_back(y[(16 * my + r) * w + 16 * mx + c]);
    }
    for (int r = 0; r < 8; ++r) {
      // Chroma rows are w / 2 samples long and a macroblock covers 8 x 8 of them.
      for (int c = 0; c < 8; ++c) s.push_back(u[(8 * my + r) * (w / 2) + 8 * mx + c]);
    }
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) s.push_back(v[(8 * my + r) * (w / 2) + 8 * mx + c]);
    }
    return s;
  }
};

// Owns one decoder and builds the slices fed to it. SetUpStream has to run before PcmSlice, which
// takes the picture width from sps_.
class PictureTest : public ::testing::Test {
 protected:
  void SetUpStream(const SpsParams& sps, const PpsParams& pps) {
    // Kept so that PcmSlice can turn macroblock addresses into columns and rows.
    sps_ = sps;
    ASSERT_EQ(h_.Decode(Nal(3, 7, SpsRbsp(sps))), IQZ264D_OK);
    ASSERT_EQ(h_.Decode(Nal(3, 8, PpsRbsp(pps))), IQZ264D_OK);
  }

  // A slice of I_PCM macroblocks first..last of `pic`.
  std::vector<uint8_t> PcmSlice(const SliceParams& sp, const Picture& pic, int first, int last) {
    // `first` and `last` are raster addresses and both are included. `first` replaces whatever
    // first_mb the caller set in `sp`.
    BitWriter w;
    SliceParams p = sp;
    p.first_mb = first;
    h264_test::WriteSliceHeader(w, p);
    for (int mb = first; mb <= last; ++mb) {
      if (p.slice_type % 5 == 0) {
        w.Ue(0);  // mb_skip_run
      }
      // With a width of 3, address 4 is column 1 of row 1.
      const std::vector<uint8_t> s = pic.Pcm(mb % sps_.width_mbs, mb / sps_.width_mbs);
      h264_test::WritePcmMb(w, p.slice_type % 5 == 0, s.data());
    }
    w.Trailing();
    // NAL type 5 marks an IDR slice, 1 any other slice.
    return Nal(p.nal_ref_idc, p.idr ? 5 : 1, w.Bytes());
  }

  // A P slice whose macroblocks are all skipped.
  std::vector<uint8_t> SkipSlice(const SliceParams& sp, int count) {
    // The slice data is a single skip run with no macroblock after it, so `count` has to reach the
    // end of the picture for it to be complete: 4 for 2 x 2 macroblocks. The NAL type is fixed at
    // 1, so `sp` must not be an IDR slice.
    BitWriter w;
    h264_test::WriteSliceHeader(w, sp);
    w.Ue(count);
    w.Trailing();
    return Nal(sp.nal_ref_idc, 1, w.Bytes());
  }

  // Relies on the defaults of SliceParams describing an IDR slice.
  static SliceParams IdrSlice() { return SliceParams{}; }
  static SliceParams PSlice(int frame_num) {
    SliceParams p;
    // Type 5 is P with the promise that the other slices of the picture are P too.
    p.slice_type = 5;
    p.idr = false;
    p.frame_num = frame_num;
    return p;
  }

  // Checks the output of the latest Decode call, so call it before decoding the next unit. The
  // match is exact, since I_PCM is lossless and a skipped macroblock without motion is a plain
  // copy. The ready flag is asserted first, so planes are compared only when a picture came out.
  void ExpectPicture(const Picture& pic, const char* what) {
    ASSERT_EQ(h_.out().iPicReady, 1) << what;
    EXPECT_EQ(h_.Luma(), pic.y) << what << ": luma differs";
    EXPECT_EQ(h_.Cb(), pic.u) << what << ": Cb differs";
    EXPECT_EQ(h_.Cr(), pic.v) << what << ": Cr differs";
  }

  Harness h_;
  SpsParams sps_;
};

TEST_F(PictureTest, PcmPictureDecodesToItsSamples) {
  SetUpStream(SpsParams{}, PpsParams{});
  const Picture pic(2, 2, 1);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 0, 3)), IQZ264D_OK);
  ExpectPicture(pic, "IDR of I_PCM macroblocks");
  EXPECT_EQ(h_.out().iFrameType, 3);
  EXPECT_EQ(h_.out().iPoc, 0);
  EXPECT_EQ(h_.out().uiNalType, 5u);
}

TEST_F(PictureTest, SkippedPictureRepeatsItsReference) {
  SetUpStream(SpsParams{}, PpsParams{});
  const Picture pic(2, 2, 2);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 0, 3)), IQZ264D_OK);
  // Each skipped picture becomes the reference of the next, so picture 3 is a copy of a copy of a
  // copy of the IDR picture, and an error in any step would show.
  for (int f = 1; f <= 3; ++f) {
    ASSERT_EQ(h_.Decode(SkipSlice(PSlice(f), 4)), IQZ264D_OK) << "picture " << f;
    ExpectPicture(pic, "skipped P picture");
    // frame_num 1, 2, 3 give order counts 2, 4, 6.
    EXPECT_EQ(h_.out().iPoc, 2 * f) << "POC type 2 counts reference frames by 2";
    EXPECT_EQ(h_.out().stMbStat.iSkipMbs, 4);
    EXPECT_EQ(h_.out().iFrameType, 0);
  }
}

TEST_F(PictureTest, SeveralSlicesMakeOnePicture) {
  SpsParams sps;
  sps.width_mbs = 3;
  sps.height_mbs = 2;
  SetUpStream(sps, PpsParams{});
  const Picture pic(3, 2, 3);
  // The cuts fall inside macroblock rows: 0..1, then 2..4 across the row boundary, then 5 alone.
  // The picture may be reported only once all six macroblocks are there.
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 0, 1)), IQZ264D_OK);
  EXPECT_EQ(h_.out().iPicReady, 0);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 2, 4)), IQZ264D_OK);
  EXPECT_EQ(h_.out().iPicReady, 0);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 5, 5)), IQZ264D_OK);
  ExpectPicture(pic, "three slices");
}

TEST_F(PictureTest, SliceGapIsRefused) {
  SpsParams sps;
  sps.width_mbs = 4;
  SetUpStream(sps, PpsParams{});
  const Picture pic(4, 2, 4);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 0, 3)), IQZ264D_OK);
  // The first slice ended at macroblock 3, so 4 has to come next; this slice starts at 5.
  EXPECT_EQ(h_.Decode(PcmSlice(IdrSlice(), pic, 5, 7)), IQZ264D_ERR_BITSTREAM);
  EXPECT_TRUE(h_.Logged("decode_slice : mb_idx is not continuous!"));
}

TEST_F(PictureTest, LostReferenceWaitsForTheNextIdr) {
  SetUpStream(SpsParams{}, PpsParams{});
  const Picture first(2, 2, 5);
  const Picture second(2, 2, 6);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), first, 0, 3)), IQZ264D_OK);
  ASSERT_EQ(h_.Decode(SkipSlice(PSlice(1), 4)), IQZ264D_OK);
  // frame_num 3 after 1: a reference picture was lost. The slice itself is
  // still decoded; later units wait for a key picture.
  ASSERT_EQ(h_.Decode(SkipSlice(PSlice(3), 4)), IQZ264D_OK);
  ExpectPicture(first, "picture after the gap");
  // frame_num 4 directly follows 3, so there is no new gap here: the refusal comes from the wait
  // state the earlier gap started.
  EXPECT_EQ(h_.Decode(SkipSlice(PSlice(4), 4)), IQZ264D_ERR_NAL);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), second, 0, 3)), IQZ264D_OK);
  ExpectPicture(second, "the IDR picture that ends the wait");
  // The IDR picture restarts frame_num at 0, so 1 is the next value without a gap.
  ASSERT_EQ(h_.Decode(SkipSlice(PSlice(1), 4)), IQZ264D_OK);
  ExpectPicture(second, "decoding goes on after the IDR");
}

TEST_F(PictureTest, GapWithReorderingIsTrusted) {
  SetUpStream(SpsParams{}, PpsParams{});
  const Picture first(2, 2, 9);
  ASSERT_EQ(h_.Decode(PcmSlice(IdrSlice(), first, 0, 3)), IQZ264D_OK);
  // frame_num 3 after 0, but the slice reorders its list (a recovery from
  // a known picture): no wait state.
  SliceParams p = PSlice(3);
  p.reorder = true;
  // Command 0 subtracts its operand plus one, here 2 + 1 = 3, from the current PicNum; command 3
  // ends the list.
  p.reorder_cmds = {{0, 2}, {3, 0}};  // picNum 3 - 3 = 0
  ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
  ExpectPicture(first, "recovery picture");
  // The same frame_num 4 without reordering is refused in LostReferenceWaitsForTheNextIdr.
  ASSERT_EQ(h_.Decode(SkipSlice(PSlice(4), 4)), IQZ264D_OK) << "later units are not refused";
}

TEST_F(PictureTest, TruncatedSliceFailsWithoutCrashing) {
  // The decoding below uses its own harness; this call is needed for the sps_ that PcmSlice reads.
  SetUpStream(SpsParams{}, PpsParams{});
  const Picture pic(2, 2, 7);
  std::vector<uint8_t> unit = PcmSlice(IdrSlice(), pic, 0, 3);
  // `cut` stays below the unit size, so at least one byte is missing each time.
  for (size_t cut = 6; cut < unit.size(); cut += 37) {
    // A new decoder per cut keeps the state left by one failure out of the next attempt.
    Harness h;
    ASSERT_EQ(h.Decode(Nal(3, 7, SpsRbsp(SpsParams{}))), IQZ264D_OK);
    ASSERT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_OK);
    const std::vector<uint8_t> part(unit.begin(), unit.begin() + cut);
    const uint32_t ret = h.Decode(part);
    EXPECT_EQ(h.out().iPicReady, 0) << "a picture cut at " << cut << " must not be output";
    EXPECT_NE(ret, IQZ264D_OK) << "cut at " << cut;
  }
}

TEST_F(PictureTest, PocType0FollowsTheLsbWraps) {
  SpsParams sps;
  sps.poc_type = 0;
  sps.log2_max_poc_lsb_minus4 = 0;  // MaxPicOrderCntLsb 16
  SetUpStream(sps, PpsParams{});
  const Picture pic(2, 2, 8);
  SliceParams idr = IdrSlice();
  // Must equal log2_max_poc_lsb_minus4 + 4, or the header fields after the order count would be
  // read at the wrong bit position.
  idr.poc_lsb_bits = 4;
  ASSERT_EQ(h_.Decode(PcmSlice(idr, pic, 0, 3)), IQZ264D_OK);
  EXPECT_EQ(h_.out().iPoc, 0);
  // The steps 0 to 6 and 6 to 12 are below half of 16, so no wrap is seen. From 12 to 2 the value
  // drops by 10, at least half, so the upper part grows by 16: 16 + 2 = 18.
  const int lsbs[] = {6, 12, 2};
  const int pocs[] = {6, 12, 18};
  for (int i = 0; i < 3; ++i) {
    SliceParams p = PSlice(i + 1);
    p.poc_lsb_bits = 4;
    p.poc_lsb = lsbs[i];
    ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
    EXPECT_EQ(h_.out().iPoc, pocs[i]) << "lsb " << lsbs[i];
  }
}

// Reference lists and marking, seen through skipped pictures: a P_Skip
// picture with zero motion repeats the picture at index 0 of its list.
class ReferenceTest : public PictureTest {
 protected:
  void SetUp() override {
    SpsParams sps;
    // Room for exactly the pictures a, b and c, so the next reference picture forces one out
    // unless marking makes room.
    sps.num_ref_frames = 3;
    SetUpStream(sps, PpsParams{});
  }
  // IDR a, then reference P pictures b (frame 1) and c (frame 2), all I_PCM.
  void ThreePictures(bool long_term_idr) {
    // Leaves the buffer full with PicNum 0, 1 and 2, or with a as long-term index 0 when the flag
    // is set.
    SliceParams idr = IdrSlice();
    idr.long_term_reference = long_term_idr;
    ASSERT_EQ(h_.Decode(PcmSlice(idr, a_, 0, 3)), IQZ264D_OK);
    ASSERT_EQ(h_.Decode(PcmSlice(PSlice(1), b_, 0, 3)), IQZ264D_OK);
    ASSERT_EQ(h_.Decode(PcmSlice(PSlice(2), c_, 0, 3)), IQZ264D_OK);
    ExpectPicture(c_, "third picture");
  }
  // Different seeds, so the output of a skipped picture reveals which reference it was copied
  // from.
  const Picture a_{2, 2, 11};
  const Picture b_{2, 2, 12};
  const Picture c_{2, 2, 13};
};

TEST_F(ReferenceTest, ListStartsWithTheLatestShortTermPicture) {
  ThreePictures(false);
  ASSERT_EQ(h_.Decode(SkipSlice(PSlice(3), 4)), IQZ264D_OK);
  ExpectPicture(c_, "index 0 is the highest PicNum");
}

TEST_F(ReferenceTest, ReorderingMovesAnOlderPictureToTheFront) {
  ThreePictures(false);
  SliceParams p = PSlice(3);
  p.reorder = true;
  p.reorder_cmds = {{0, 2}, {3, 0}};  // picNum 3 - 3 = 0: the IDR picture
  ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
  ExpectPicture(a_, "reordered to the IDR picture");
  SliceParams q = PSlice(4);
  q.reorder = true;
  // 4 - 10 is negative and wraps by MaxFrameNum, which is at least 16, giving 10 or more. The
  // sliding window has left only PicNum 1 to 3.
  q.reorder_cmds = {{0, 9}, {3, 0}};  // a PicNum no reference has
  EXPECT_EQ(h_.Decode(SkipSlice(q, 4)), IQZ264D_ERR_BITSTREAM);
}

TEST_F(ReferenceTest, LongTermIdrIsKeptAndReachedByItsIndex) {
  ThreePictures(true);
  int32_t pocs[32];
  int32_t sei = 0;
  ASSERT_EQ(IQZ264D_GetLongIndex(h_.handle(), pocs, &sei), IQZ264D_OK);
  // The array is indexed by long-term frame index; an index holding no frame reads -1.
  EXPECT_EQ(pocs[0], 0) << "the long-term IDR picture has POC 0";
  EXPECT_EQ(pocs[1], -1);
  // Sliding windows remove short-term pictures first.
  for (int f = 3; f < 6; ++f) {
    ASSERT_EQ(h_.Decode(SkipSlice(PSlice(f), 4)), IQZ264D_OK);
  }
  SliceParams p = PSlice(6);
  p.reorder = true;
  // Command 2 selects by long-term number. Without it index 0 would be frame 5, a copy of c.
  p.reorder_cmds = {{2, 0}, {3, 0}};  // long_term_pic_num 0
  ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
  ExpectPicture(a_, "the long-term picture after three sliding windows");
}

TEST_F(ReferenceTest, MemoryManagementUnmarksAndConverts) {
  ThreePictures(false);
  // MMCO 4 allows index 0, MMCO 1 on picNum 1 (b), then MMCO 3 turns
  // picNum 2 (c) into long-term 0.
  SliceParams p = PSlice(3);
  p.adaptive_marking = true;
  // Operation 4 carries the maximum index plus one, so 1 allows index 0 only. Operations 1 and 3
  // name a picture by difference minus one: 3 - 2 = 1 is b, 3 - 1 = 2 is c. The buffer then holds
  // a, c and this picture.
  p.mmco = {{4, 1}, {1, 1}, {3, 0, 0}};
  ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
  SliceParams q = PSlice(4);
  q.reorder = true;
  q.reorder_cmds = {{0, 2}, {3, 0}};  // picNum 4 - 3 = 1: b, no longer a reference
  EXPECT_EQ(h_.Decode(SkipSlice(q, 4)), IQZ264D_ERR_BITSTREAM);
  // Uses frame_num 4 again: the refused slice must not keep the decoder from taking the next one.
  SliceParams r = PSlice(4);
  r.reorder = true;
  r.reorder_cmds = {{2, 0}, {3, 0}};
  ASSERT_EQ(h_.Decode(SkipSlice(r, 4)), IQZ264D_OK);
  ExpectPicture(c_, "long-term index 0 after MMCO 3");
}

// Marking the standard forbids fails the picture and changes nothing in
// the buffer; later P pictures wait for an IDR picture. The first two cases
// are what an encoder of ours once wrote after an IDR picture kept
// long-term. Each case runs on a fresh stream: IDR a (long-term or not),
// then b (frame 1) and c (frame 2), with num_ref_frames 3.
TEST(ReferenceMarking, ForbiddenMarkingIsRefused) {
  struct Case {
    const char* name;
    bool long_term_idr;
    std::vector<std::vector<int>> setup;  // operations of c, empty: sliding window
    bool adaptive;
    std::vector<std::vector<int>> mmco;   // operations of the picture with frame 3
    bool allowed;
  };
  // Each inner list is an operation number and its operands. In frame 3, {1, 2} names PicNum 3 - 3
  // = 0 and {4, 2} allows indices 0 and 1. A leading {1, 0} drops c to make room, so that the
  // refusal is due to the later operation and not to a full buffer. Adaptive marking with no
  // operations removes nothing, so a, b, c and the current picture make four. In the last case the
  // setup turns a, b and c into long-term 0, 1 and 2, and the window finds no short-term frame to
  // remove.
  const Case cases[] = {
      {"operation 1 on the long-term IDR picture", true, {}, true, {{1, 2}}, false},
      {"operation 6 with index 1 while MaxLongTermFrameIdx is 0", true, {}, true, {{6, 1}}, false},
      {"operation 4 raising the maximum, then 6 with index 1", true, {}, true, {{4, 2}, {6, 1}, {1, 0}}, true},
      {"operation 1 on a PicNum no frame has", false, {}, true, {{1, 5}}, false},
      {"operation 6 without long-term frame indices", false, {}, true, {{1, 0}, {6, 0}}, false},
      {"operation 3 above the maximum in force", false, {}, true, {{4, 1}, {3, 0, 1}}, false},
      {"operation 3 before the operation 4 allowing it", false, {}, true, {{3, 0, 0}, {4, 1}}, false},
      {"operation 2 on a picture that is not long-term", false, {}, true, {{1, 0}, {2, 0}}, false},
      {"operation 4 above num_ref_frames", false, {}, true, {{1, 0}, {4, 4}}, false},
      {"operation 4 twice", false, {}, true, {{1, 0}, {4, 1}, {4, 2}}, false},
      {"operation 1 twice on one picture", false, {}, true, {{1, 0}, {1, 0}}, false},
      {"four reference frames where num_ref_frames is 3", false, {}, true, {}, false},
      {"a sliding window over long-term frames only", true, {{4, 3}, {3, 0, 1}, {6, 2}}, false, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    SpsParams sps;
    sps.num_ref_frames = 3;
    ASSERT_EQ(h.Decode(Nal(3, 7, SpsRbsp(sps))), IQZ264D_OK);
    ASSERT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_OK);
    SliceParams idr;
    idr.long_term_reference = c.long_term_idr;
    const Picture a(2, 2, 21);
    const Picture b(2, 2, 22);
    const Picture cpic(2, 2, 23);
    // Codes a whole picture of 2 x 2 macroblocks as one slice, with the skip run of 0 that P
    // slices need before each macroblock.
    auto pcm = [&](const SliceParams& sp, const Picture& pic) {
      BitWriter w;
      h264_test::WriteSliceHeader(w, sp);
      for (int mb = 0; mb < 4; ++mb) {
        if (sp.slice_type % 5 == 0) w.Ue(0);
        const std::vector<uint8_t> samples = pic.Pcm(mb % 2, mb / 2);
        h264_test::WritePcmMb(w, sp.slice_type % 5 == 0, samples.data());
      }
      w.Trailing();
      return Nal(sp.nal_ref_idc, sp.idr ? 5 : 1, w.Bytes());
    };
    auto skip = [](const SliceParams& sp) {
      BitWriter w;
      h264_test::WriteSliceHeader(w, sp);
      w.Ue(4);
      w.Trailing();
      return Nal(sp.nal_ref_idc, 1, w.Bytes());
    };
    auto p_slice = [](int frame_num) {
      SliceParams p;
      p.slice_type = 5;
      p.idr = false;
      p.frame_num = frame_num;
      return p;
    };
    ASSERT_EQ(h.Decode(pcm(idr, a)), IQZ264D_OK);
    ASSERT_EQ(h.Decode(pcm(p_slice(1), b)), IQZ264D_OK);
    SliceParams third = p_slice(2);
    // An empty setup leaves c to the sliding window, which has nothing to remove while only a and
    // b are held.
    third.adaptive_marking = !c.setup.empty();
    third.mmco = c.setup;
    ASSERT_EQ(h.Decode(pcm(third, cpic)), IQZ264D_OK);
    // Snapshot taken after c, compared below to show that a refused picture left the long-term
    // frames alone.
    int32_t before[32];
    int32_t sei = 0;
    ASSERT_EQ(IQZ264D_GetLongIndex(h.handle(), before, &sei), IQZ264D_OK);

    SliceParams p = p_slice(3);
    p.adaptive_marking = c.adaptive;
    p.mmco = c.mmco;
    const uint32_t ret = h.Decode(skip(p));
    if (c.allowed) {
      EXPECT_EQ(ret, IQZ264D_OK);
      EXPECT_EQ(h.out().iPicReady, 1);
      // The remaining checks are about refusal and the wait for an IDR picture.
      continue;
    }
    EXPECT_EQ(ret, IQZ264D_ERR_BITSTREAM) << "the picture was not refused";
    EXPECT_EQ(h.out().iPicReady, 0) << "a refused picture was output";
    int32_t after[32];
    ASSERT_EQ(IQZ264D_GetLongIndex(h.handle(), after, &sei), IQZ264D_OK);
    EXPECT_TRUE(std::equal(before, before + 32, after)) << "the long-term frames changed";
    EXPECT_NE(h.Decode(skip(p_slice(4))), IQZ264D_OK) << "a P picture after the refused one was decoded";
    // The samples of b differ from those of a, so the luma check below cannot pass on the first
    // IDR picture.
    ASSERT_EQ(h.Decode(pcm(idr, b)), IQZ264D_OK) << "an IDR picture ends the wait";
    EXPECT_EQ(h.Luma(), b.y);
  }
}

// A frame lost in transport leaves a gap in frame_num; the standard's
// decoder holds the lost frames as short-term frames, so an operation 1
// naming one of them is allowed. The picture predicts from the long-term
// IDR picture.
TEST_F(ReferenceTest, Operation1OnALostFrameIsAllowed) {
  ThreePictures(true);
  // Frames 3 and 4 are lost.
  SliceParams p = PSlice(5);
  p.reorder = true;
  // Puts long-term picture 0 first. Reordering also keeps the frame_num gap from starting the wait
  // state, as in GapWithReorderingIsTrusted.
  p.reorder_cmds = {{2, 0}, {3, 0}};
  p.adaptive_marking = true;
  // 5 - 1 = 4. By the standard the lost frames 3 and 4 have pushed out b and c, and removing 4
  // makes room for this picture.
  p.mmco = {{1, 0}};  // PicNum 4: lost
  ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
  ExpectPicture(a_, "predicted from the long-term IDR picture");
}

TEST_F(ReferenceTest, Mmco5RestartsOrderCountsAndFrameNumbers) {
  ThreePictures(false);
  SliceParams p = PSlice(3);
  p.adaptive_marking = true;
  // Operation 5 has no operands. It unmarks all references and makes this picture count as
  // frame_num 0.
  p.mmco = {{5}};
  ASSERT_EQ(h_.Decode(SkipSlice(p, 4)), IQZ264D_OK);
  // Without the reset the order count would be 2 * 3 = 6.
  EXPECT_EQ(h_.out().iPoc, 0) << "MMCO 5 resets the picture's order count";
  // Follows the restarted 0, so it is no gap although the last frame_num sent was 3.
  ASSERT_EQ(h_.Decode(SkipSlice(PSlice(1), 4)), IQZ264D_OK) << "frame_num restarts after MMCO 5";
  ExpectPicture(c_, "only the MMCO 5 picture (a copy of c) is left to reference");
  // Twice the new frame_num of 1, counted from the reset.
  EXPECT_EQ(h_.out().iPoc, 2);
}

}  // namespace
