// The decoded picture buffer and the slice flow: slot counts, one output
// picture per call in sequence-counter then POC order, IRAP and RASL
// handling, a full buffer, incomplete pictures, picture geometry and its
// limits, border extension, and no allocation while decoding.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/tests/qz265d_test_harness.h"
#include "support/testing/alloc_counter.h"

namespace {

using qz265d_test::Callbacks;
using qz265d_test::DecoderTest;
using qz265d_test::DefaultParam;
using qz265d_test::FakeSliceData;
using qz265d_test::StreamSetup;

// Drives a whole decoder through Create, Decode and the output arguments, and looks inside it
// through Obj() where the output alone is not enough. Picture() and StreamSetup build coded slices
// whose reference picture sets decide which earlier pictures stay in the buffer. The harness's
// fake slice data, or PaintCtu in the border test, takes the place of real CTU decoding, so the
// tests see slice flow, slot use and output order. Parameter sets have to reach the decoder before
// lone slices are sent. A test that needs another configuration deletes the decoder and creates a
// new one.
h265w::SliceSyntax Picture(uint32_t type, uint32_t sliceType, uint32_t pocLsb, h265w::StRpsSyntax rps) {
  h265w::SliceSyntax s;
  s.nal_unit_type = type;
  s.slice_type = sliceType;
  s.slice_pic_order_cnt_lsb = pocLsb;
  // The set is written in the slice header itself, so each test states per picture what is kept:
  // deltas to earlier POCs and their used flags, then deltas to later POCs and theirs.
  s.short_term_ref_pic_set_sps_flag = 0;
  s.st_rps = rps;
  return s;
}

// setup_ holds the parameter sets the slices are written with. A test changes them before
// KeyFrame(), which puts them in the stream; Send() writes a bare slice and relies on the decoder
// having them already.
class DpbTest : public DecoderTest {
 protected:
  qz265d_test::DecodeResult Send(const h265w::SliceSyntax& s, uint64_t user = 0) {
    return Decode(setup_.Slice(s), user);
  }
  StreamSetup setup_;
};

TEST_F(DpbTest, EachCallOutputsItsOwnPicture) {
  ASSERT_EQ(Create(), QZ265D_OK);
  setup_.vps.vps_timing_info_present_flag = 1;
  setup_.vps.vps_num_units_in_tick = 1;
  setup_.vps.vps_time_scale = 25;
  setup_.sps.conformance_window_flag = 1;
  // Window offsets count chroma samples, two luma samples each in 4:2:0, so left 2 removes 4
  // columns and bottom 4 removes 8 rows.
  setup_.sps.conf_win_left_offset = 2;
  setup_.sps.conf_win_bottom_offset = 4;
  setup_.sps.vui_parameters_present_flag = 1;
  setup_.sps.vui.aspect_ratio_info_present_flag = 1;
  setup_.sps.vui.aspect_ratio_idc = 255;
  setup_.sps.vui.sar_width = 4;
  setup_.sps.vui.sar_height = 3;
  const std::vector<uint8_t> key = setup_.KeyFrame();
  const qz265d_test::DecodeResult r0 = Decode(key, 100);
  ASSERT_EQ(r0.code, QZ265D_OK) << Callbacks::All();
  ASSERT_EQ(r0.out.uiDecodeStatus, 0u);
  EXPECT_EQ(r0.out.iPoc, 0);
  EXPECT_EQ(r0.out.uiFrameType, 0u);
  EXPECT_EQ(r0.out.ulUserValue, 100u);
  EXPECT_EQ(r0.out.uiUserData, 7u);
  EXPECT_EQ(r0.out.uiWidth, 60u) << "64 - 2 * 2";
  EXPECT_EQ(r0.out.uiHeight, 56u) << "64 - 2 * 4";
  EXPECT_EQ(r0.out.uiYStride, 64u + 256) << "width and margins, whole CTBs";
  EXPECT_EQ(r0.out.uiUVStride, 160u);
  EXPECT_EQ(r0.out.uiBitDepthY, 8u);
  EXPECT_EQ(r0.out.uiAspectRatioIdc, 255u);
  EXPECT_EQ(r0.out.uiSarWidth, 4u);
  EXPECT_EQ(r0.out.uiSarHeight, 3u);
  EXPECT_EQ(r0.out.uiNumUnitsInTick, 1u);
  EXPECT_EQ(r0.out.uiTimeScale, 25u);
  const QZ265D_Picture& slot0 = Obj()->pictures[0];
  EXPECT_EQ(r0.out.pY, slot0.planes.origin[0] + 2 * 2) << "the window starts two chroma samples in";
  EXPECT_EQ(r0.out.pU, slot0.planes.origin[1] + 2);
  // Luma sample (0, 0) lies 80 rows of 320 bytes and then 128 columns into the buffer, which
  // leaves room for the margins above and to the left.
  EXPECT_EQ(slot0.planes.origin[0], slot0.planes.buffer[0] + 80 * 320 + 128);
  EXPECT_EQ(r0.out.uiPicBytes, key.size() - setup_.ParameterSets().size());
  for (uint32_t poc = 1; poc <= 2; ++poc) {
    const qz265d_test::DecodeResult r = Decode(setup_.PFrame(poc), 100 + poc);
    ASSERT_EQ(r.code, QZ265D_OK);
    EXPECT_EQ(r.out.iPoc, static_cast<int32_t>(poc));
    EXPECT_EQ(r.out.uiFrameType, 1u);
    EXPECT_EQ(r.out.ulUserValue, 100u + poc);
  }
}

TEST_F(DpbTest, SlotsAreRefNumPlusTwoAndPlusTheSpareWithScreenContent) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxRefNum = 1;
  ASSERT_EQ(Create(p), QZ265D_OK);
  EXPECT_EQ(Obj()->numPictures, 3);
  EXPECT_EQ(Obj()->sparePic, nullptr);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  std::vector<int32_t> slots;
  for (uint32_t poc = 1; poc <= 6; ++poc) {
    ASSERT_EQ(Decode(setup_.PFrame(poc)).code, QZ265D_OK) << Callbacks::All();
    // POC 1 refers to POC 0 in slot 0, so it takes slot 1. POC 2 keeps just POC 1, which frees
    // slot 0 before a slot is chosen. From there the two slots alternate and the third stays
    // unused.
    slots.push_back(Obj()->curPic->slotIndex);
  }
  // The previous picture stays a reference, the one before is free again.
  EXPECT_EQ(slots, (std::vector<int32_t>{1, 0, 1, 0, 1, 0}));
  IQZ265D_Delete(handle_);
  handle_ = nullptr;
  p.bSccEnable = 1;
  ASSERT_EQ(Create(p), QZ265D_OK);
  EXPECT_EQ(Obj()->numPictures, 4);
  EXPECT_EQ(Obj()->sparePic, &Obj()->pictures[3]);
}

TEST_F(DpbTest, WaitingPicturesLeaveOnePerCallSmallestPocFirst) {
  ASSERT_EQ(Create(), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  // One call with POC 4, 2 and 6.
  std::vector<uint8_t> bytes = setup_.Slice(Picture(1, 1, 4, h265w::ExplicitRps({-4}, {1})));
  // POC 2 lists POC 4 as kept but not used. Without that entry POC 4 would lose its reference
  // marking and POC 6 could not predict from it.
  h265w::Append(bytes, setup_.Slice(Picture(1, 1, 2, h265w::ExplicitRps({-2}, {1}, {2}, {0}))));
  h265w::Append(bytes, setup_.Slice(Picture(1, 1, 6, h265w::ExplicitRps({-2, -4}, {1, 0}))));
  qz265d_test::DecodeResult r = Decode(bytes);
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.iPoc, 2);
  const int32_t expected[] = {4, 6, 8};
  for (int32_t poc : expected) {
    // The same POC 8 picture is sent each time. One picture leaves per call, so 4 and 6, which
    // still wait, go out before a POC 8.
    r = Send(Picture(1, 1, 8, h265w::ExplicitRps({-2}, {1})));
    ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
    EXPECT_EQ(r.out.iPoc, poc);
    if (poc == 8) {
      break;
    }
  }
}

TEST_F(DpbTest, RaslPicturesOfAStartingCraAreSkipped) {
  ASSERT_EQ(Create(), QZ265D_OK);
  std::vector<uint8_t> bytes = setup_.ParameterSets();
  // The set names POC 4, which was never decoded. The entry is marked unused and the CRA is intra,
  // so the result is still QZ265D_OK.
  h265w::Append(bytes, setup_.Slice(Picture(21, 2, 8, h265w::ExplicitRps({-4}, {0}))));
  qz265d_test::DecodeResult r = Decode(bytes);
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.iPoc, 8);
  const int32_t decodedBefore = FakeSliceData::Decoded();
  r = Send(Picture(9, 1, 6, h265w::ExplicitRps({}, {}, {2}, {1})));
  EXPECT_EQ(r.code, QZ265D_OK);
  EXPECT_EQ(r.out.uiDecodeStatus, 2u);
  EXPECT_EQ(r.out.bRaslSkipped, 1u);
  EXPECT_TRUE(Callbacks::Logged("The NAL type is NAL_RASL,which is not display and not used as reference pictures", 1));
  EXPECT_EQ(FakeSliceData::Decoded(), decodedBefore) << "no CTU of the RASL picture is decoded";
  r = Send(Picture(1, 1, 9, h265w::ExplicitRps({-1}, {1})));
  EXPECT_EQ(r.out.iPoc, 9);

  // A CRA in the middle of the stream keeps its RASL pictures.
  r = Send(Picture(21, 2, 16, h265w::ExplicitRps({-7}, {0})));
  ASSERT_EQ(r.code, QZ265D_OK);
  EXPECT_EQ(r.out.iPoc, 16);
  r = Send(Picture(9, 1, 12, h265w::ExplicitRps({-3}, {1}, {4}, {1})));
  ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.iPoc, 12);
}

TEST_F(DpbTest, AnIdrMayDropPicturesStillWaitingForOutput) {
  for (uint32_t noOutput = 0; noOutput <= 1; ++noOutput) {
    if (handle_ != nullptr) {
      IQZ265D_Delete(handle_);
      handle_ = nullptr;
    }
    ASSERT_EQ(Create(), QZ265D_OK);
    ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
    std::vector<uint8_t> two = setup_.PFrame(1);
    h265w::Append(two, setup_.PFrame(2));
    ASSERT_EQ(Decode(two).out.iPoc, 1) << "POC 2 waits";
    h265w::SliceSyntax idr;
    idr.no_output_of_prior_pics_flag = noOutput;
    const qz265d_test::DecodeResult r = Send(idr);
    ASSERT_EQ(r.code, QZ265D_OK);
    // Pictures of the older sequence leave first, so without the flag the waiting POC 2 comes out
    // ahead of the IDR's POC 0. With the flag POC 2 is discarded and the IDR is output at once.
    EXPECT_EQ(r.out.iPoc, noOutput != 0 ? 0 : 2) << "no_output_of_prior_pics_flag " << noOutput;
    EXPECT_EQ(Obj()->cvsCounter, 2);
  }
}

TEST_F(DpbTest, AnEndOfSequenceLetsACraStartANewSequence) {
  ASSERT_EQ(Create(), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  ASSERT_EQ(Decode(setup_.PFrame(1)).code, QZ265D_OK);
  EXPECT_EQ(Obj()->cvsCounter, 1);
  // The end-of-sequence unit makes the CRA behind it start a new sequence, so cvsCounter goes from
  // 1 to 2 and earlier pictures have no part in its POC.
  std::vector<uint8_t> bytes = h265w::WriteEndOfSequence();
  h265w::Append(bytes, setup_.Slice(Picture(21, 2, 5, h265w::ExplicitRps({}, {}))));
  const qz265d_test::DecodeResult r = Decode(bytes);
  ASSERT_EQ(r.code, QZ265D_OK);
  EXPECT_EQ(Obj()->cvsCounter, 2);
  EXPECT_EQ(r.out.iPoc, 5) << "the MSB starts again at 0";
}

TEST_F(DpbTest, AFullBufferTakesOverSlotZeroAndSaysSo) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxRefNum = 0;  // two slots
  ASSERT_EQ(Create(p), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  // Intra pictures that keep every earlier one for later pictures.
  ASSERT_EQ(Send(Picture(1, 2, 1, h265w::ExplicitRps({-1}, {0}))).code, QZ265D_OK);
  // POC 0 and POC 1 fill both slots and this set keeps them, so no slot is free. The new picture
  // is still decoded and output; the loss shows in the warning code and the log.
  const qz265d_test::DecodeResult r = Send(Picture(1, 2, 2, h265w::ExplicitRps({-1, -2}, {0, 0})));
  EXPECT_EQ(r.code, QZ265D_WARN_MISSING_REFERENCE);
  EXPECT_TRUE(Callbacks::Logged("the DPB is full, the picture in slot 0 is dropped!", 1));
  EXPECT_EQ(Obj()->curPic->slotIndex, 0);
  EXPECT_EQ(r.out.iPoc, 2);
}

TEST_F(DpbTest, PicturesNotForOutputAreDecodedButNotOutput) {
  ASSERT_EQ(Create(), QZ265D_OK);
  // Has to be set before KeyFrame() writes the PPS. Without it the slice header carries no
  // pic_output_flag and the picture counts as one to output.
  setup_.pps.output_flag_present_flag = 1;
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  h265w::SliceSyntax hidden = Picture(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
  hidden.pic_output_flag = 0;
  const qz265d_test::DecodeResult r = Send(hidden);
  // A hidden picture reports the same status and bRaslSkipped value as a skipped RASL picture;
  // curPic->decoded tells that this one was decoded.
  EXPECT_EQ(r.out.uiDecodeStatus, 2u);
  EXPECT_EQ(r.out.bRaslSkipped, 1u);
  EXPECT_EQ(Obj()->curPic->decoded, 1);
  EXPECT_EQ(Send(Picture(1, 1, 2, h265w::ExplicitRps({-1}, {1}))).out.iPoc, 2) << "it still serves as a reference";
}

TEST_F(DpbTest, AMissingSliceSegmentLeavesThePictureUnfinished) {
  ASSERT_EQ(Create(), QZ265D_OK);
  ASSERT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
  // Each slice now ends after 4 CTUs, so the first covers 0 to 3. The other one starts at address
  // 8, which leaves 4 to 7 missing.
  FakeSliceData::CtusPerSlice() = 4;
  h265w::SliceSyntax first = Picture(1, 1, 1, h265w::ExplicitRps({-1}, {1}));
  h265w::SliceSyntax third = first;
  third.first_slice_segment_in_pic_flag = 0;
  third.slice_segment_address = 8;
  std::vector<uint8_t> bytes = setup_.Slice(first);
  h265w::Append(bytes, setup_.Slice(third));
  EXPECT_EQ(Decode(bytes).code, QZ265D_ERR_SLICE_DATA);
  EXPECT_TRUE(Callbacks::Logged("the Curcent iCtbAddrTs is 8,the last decode LcuCnt is 4!", 0));
  FakeSliceData::CtusPerSlice() = 0;
  // Refers to POC 0 and not to the unfinished POC 1, so no missing reference is reported here.
  const qz265d_test::DecodeResult r = Send(Picture(1, 1, 2, h265w::ExplicitRps({-2}, {1})));
  EXPECT_EQ(r.code, QZ265D_OK) << Callbacks::All();
  EXPECT_EQ(r.out.iPoc, 2) << "the unfinished picture is never output";
}

TEST_F(DpbTest, ASliceRunningPastThePictureMarksTheNextCalls) {
  ASSERT_EQ(Create(), QZ265D_OK);
  FakeSliceData::NeverEnd() = true;
  EXPECT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_ERR_SLICE_DATA);
  EXPECT_TRUE(Callbacks::Logged("the iCtbAddrTs is 16,it should not be bigger than 15!", 1));
  EXPECT_EQ(Decode(setup_.ParameterSets()).code, QZ265D_WARN_MISSING_REFERENCE) << "until the next picture starts";
  FakeSliceData::NeverEnd() = false;
  EXPECT_EQ(Decode(setup_.KeyFrame()).code, QZ265D_OK);
}

TEST_F(DpbTest, GeometryOfAFullHdSequence) {
  // The second size is the first turned round: a decoder created for 1080x1920 has to take the
  // 1920x1080 stream with the same strides.
  const int32_t sizes[][2] = {{1920, 1080}, {1080, 1920}};
  for (const auto& size : sizes) {
    if (handle_ != nullptr) {
      IQZ265D_Delete(handle_);
      handle_ = nullptr;
    }
    IQZ265D_InitParam p = DefaultParam();
    p.iMaxWidth = size[0];
    p.iMaxHeight = size[1];
    p.iMaxRefNum = 0;
    ASSERT_EQ(Create(p), QZ265D_OK);
    StreamSetup st;
    st.sps.pic_width_in_luma_samples = 1920;
    st.sps.pic_height_in_luma_samples = 1080;
    st.sps.log2_diff_max_min_luma_coding_block_size = 3;  // 64x64 CTBs
    const qz265d_test::DecodeResult r = Decode(st.KeyFrame());
    ASSERT_EQ(r.code, QZ265D_OK) << size[0] << "x" << size[1] << ":\n" << Callbacks::All();
    EXPECT_EQ(r.out.uiYStride, 2176u);
    EXPECT_EQ(r.out.uiUVStride, 1088u);
    const QZ265D_PicGeometry& g = Obj()->geometry;
    EXPECT_EQ(g.PicWidthInCtbsY, 30);
    // 1080 / 64 is just under 17, so the last CTB row lies partly outside the picture. The 8x8
    // height below comes from the picture height, 1080 / 8 = 135, and not from 17 whole CTBs,
    // which would give 136.
    EXPECT_EQ(g.PicHeightInCtbsY, 17);
    EXPECT_EQ(g.widthIn4x4, 480);
    EXPECT_EQ(g.heightIn8x8, 135);
  }
}

TEST_F(DpbTest, PicturesLargerThanTheCreatedBuffersAreRefused) {
  IQZ265D_InitParam p = DefaultParam();
  p.iMaxWidth = 1920;
  p.iMaxHeight = 64;
  p.iMaxRefNum = 0;
  ASSERT_EQ(Create(p), QZ265D_OK);
  StreamSetup st;
  st.sps.pic_width_in_luma_samples = 1024;  // passes the SPS limits (1920 both ways)
  st.sps.pic_height_in_luma_samples = 320;  // and the planes, but not the per-block stores
  const qz265d_test::DecodeResult r = Decode(st.KeyFrame());
  EXPECT_EQ(r.code, QZ265D_ERR_PIC_BUFFER_SIZE);
  EXPECT_EQ(FakeSliceData::Decoded(), 0);

  // The slice header's own checks, on an SPS record wider than MaxDim.
  QZ265D_SPS wide = *Obj()->curSps;
  wide.pic_width_in_luma_samples = 1922;
  Obj()->curSps = &wide;
  QZ265D_PicGeometry g{};
  EXPECT_EQ(SetupPicGeometry(Obj(), &g), QZ265D_ERR_PIC_BUFFER_SIZE) << "too wide and too large for the planes";
  // For the same SPS SetupPicGeometry answers with the buffer size error, so the width and height
  // errors are taken from FillPicGeometry directly.
  EXPECT_EQ(FillPicGeometry(Obj(), &g), QZ265D_ERR_MAX_WIDTH);
  EXPECT_TRUE(Callbacks::Logged("PicWidthInSamplesY is 1922, should be less than or equal to 1920!", 0));
  wide.pic_width_in_luma_samples = 64;
  wide.pic_height_in_luma_samples = 1928;
  EXPECT_EQ(FillPicGeometry(Obj(), &g), QZ265D_ERR_MAX_HEIGHT);
  // wide is a local copy, so curSps has to go back to the decoder's own store before the test
  // ends, or it would point to a dead object at teardown.
  Obj()->curSps = &Obj()->spsStore[0];
}

// A slice data stand-in that writes each CTU's raster address into its
// luma samples, so that the border extension has something to extend.
uint32_t PaintCtu(QZ265D_DecObj* dec, int32_t ts, int32_t rs, int32_t* end) {
  const QZ265D_PicGeometry& g = dec->geometry;
  const int32_t size = 1 << dec->sliceState.CtbLog2SizeY;
  const int32_t x0 = (rs % g.PicWidthInCtbsY) * size;
  const int32_t y0 = (rs / g.PicWidthInCtbsY) * size;
  // With screen content the CTUs go into the spare picture, whose planes the output picture
  // receives once it is finished. Painting curPic in that case would leave the pattern out of the
  // output.
  QZ265D_Picture* pic = dec->sparePic != nullptr ? dec->sparePic : dec->curPic;
  for (int32_t y = y0; y < y0 + size && y < g.PicHeightInSamplesY; ++y) {
    for (int32_t x = x0; x < x0 + size && x < g.PicWidthInSamplesY; ++x) {
      // Neighbouring columns differ by 1, so a left margin filled from column 1 instead of column
      // 0 shows up. CTU 0 holds 1 and 2, CTU 15 holds 16 and 17.
      pic->planes.origin[0][y * g.lumaStride + x] = static_cast<uint8_t>(rs + 1 + (x & 1));
    }
  }
  *end = ts + 1 == g.PicSizeInCtbsY ? 1 : 0;
  return QZ265D_OK;
}

TEST_F(DpbTest, FinishedPicturesHaveTheirBordersExtended) {
  for (int32_t scc = 0; scc <= 1; ++scc) {
    if (handle_ != nullptr) {
      IQZ265D_Delete(handle_);
      handle_ = nullptr;
    }
    IQZ265D_InitParam p = DefaultParam();
    p.bSccEnable = scc;
    ASSERT_EQ(Create(p), QZ265D_OK);
    Obj()->DecodeCtu = PaintCtu;
    const QZ265D_PlaneSet spareBefore = scc != 0 ? Obj()->sparePic->planes : QZ265D_PlaneSet{};
    const qz265d_test::DecodeResult r = Decode(setup_.KeyFrame());
    ASSERT_EQ(r.code, QZ265D_OK) << Callbacks::All();
    const int32_t stride = static_cast<int32_t>(r.out.uiYStride);
    const uint8_t* y = r.out.pY;
    for (int32_t row = -80; row < 64 + 80; row += 7) {
      // A margin sample equals the nearest picture sample: row -80 takes row 0 and row 137 takes
      // row 63. At columns -128 and 191 such rows test the corner areas as well.
      const int32_t inside = row < 0 ? 0 : (row > 63 ? 63 : row);
      EXPECT_EQ(y[row * stride - 128], y[inside * stride]) << "left margin, row " << row;
      EXPECT_EQ(y[row * stride + 63 + 128], y[inside * stride + 63]) << "right margin, row " << row;
    }
    EXPECT_EQ(y[0], 1) << "CTU 0, even column";
    EXPECT_EQ(y[63 * stride + 63], 15 + 1 + 1) << "CTU 15, odd column";
    if (scc != 0) {
      // The output picture carries the plane set that was filtered (the
      // spare's); the spare keeps the other one.
      EXPECT_EQ(Obj()->pictures[0].planes.buffer[0], spareBefore.buffer[0]);
      EXPECT_NE(Obj()->sparePic->planes.buffer[0], spareBefore.buffer[0]);
    }
  }
}

TEST_F(DpbTest, DecodingAllocatesNothingAfterCreate) {
  ASSERT_EQ(Create(), QZ265D_OK);
  std::vector<std::vector<uint8_t>> frames = {setup_.KeyFrame()};
  for (uint32_t poc = 1; poc <= 40; ++poc) {
    frames.push_back(setup_.PFrame(poc % 256));
  }
  // The frames and this buffer are built before the scope opens, and the loop calls IQZ265D_Decode
  // directly, so the test's own allocations stay out of the count. The buffer has to hold the
  // largest frame.
  std::vector<uint8_t> work(Obj()->streamBufferSize);
  const int mallocs = Callbacks::Mallocs();
  rtc_testing::AllocScope scope;
  for (const std::vector<uint8_t>& frame : frames) {
    std::memcpy(work.data(), frame.data(), frame.size());
    IQZ265D_InArgs in{};
    in.pStream = work.data();
    in.uiStreamLen = static_cast<uint32_t>(frame.size());
    IQZ265D_OutArgs out{};
    ASSERT_EQ(IQZ265D_Decode(handle_, &in, &out), QZ265D_OK);
    ASSERT_EQ(out.uiDecodeStatus, 0u);
  }
  EXPECT_EQ(scope.Count(), 0u) << "heap allocations while decoding";
  EXPECT_EQ(Callbacks::Mallocs(), mallocs) << "MallocFxn calls while decoding";
}

}  // namespace
