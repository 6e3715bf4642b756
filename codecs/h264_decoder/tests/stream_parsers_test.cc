// The stateless parsers IQZ264D_DecodeSpsPps and IQZ264D_DecodeSliceHeader.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"

namespace {

using h264_test::Nal;
using h264_test::PpsParams;
using h264_test::PpsRbsp;
using h264_test::SpsParams;
using h264_test::SpsRbsp;

// Sink for the running test. The parsers take a plain function as their logger, with no link to
// the fixture, so SetUp points this at the fixture's vector and TearDown clears it. While it is
// null, Log drops the text.
std::vector<std::string>* g_logs = nullptr;
// Checks the fixed user value and level 0 on each call, then keeps the bare format string; the
// variable arguments are not expanded.
void Log(void* user, int32_t level, const char* format, ...) {
  EXPECT_EQ(user, reinterpret_cast<void*>(static_cast<uintptr_t>(0xAF001AB0u)));
  EXPECT_EQ(level, 0);
  if (g_logs != nullptr) g_logs->push_back(format);
}

struct ParserTest : public ::testing::Test {
  void SetUp() override { g_logs = &logs; }
  void TearDown() override { g_logs = nullptr; }
  // info is cleared before each call so that values left by an earlier parse cannot satisfy an
  // expectation.
  uint32_t Parse(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps) {
    sps_ = sps;
    pps_ = pps;
    info = QZ264D_StreamInfo{};
    return IQZ264D_DecodeSpsPps(sps_.data(), static_cast<int32_t>(sps_.size()), pps_.data(),
                                static_cast<int32_t>(pps_.size()), &info, Log);
  }
  std::vector<std::string> logs;
  QZ264D_StreamInfo info{};
  std::vector<uint8_t> sps_, pps_;
};

// The coded height is 68 * 16 = 1088. A bottom crop of 4 counts units of two rows in 4:2:0, so 8
// rows go and 1080 remain, while iPicHeightInMapUnits still reports the uncropped 68.
TEST_F(ParserTest, ReportsSizeProfileAndTools) {
  SpsParams sps;
  sps.profile_idc = 100;
  sps.level_idc = 40;
  sps.width_mbs = 120;
  sps.height_mbs = 68;
  sps.crop = true;
  sps.crop_bottom = 4;
  sps.num_ref_frames = 4;
  sps.log2_max_frame_num_minus4 = 2;
  PpsParams pps;
  pps.cabac = true;
  pps.extended = true;
  pps.transform_8x8 = true;
  ASSERT_EQ(Parse(Nal(3, 7, SpsRbsp(sps)), Nal(3, 8, PpsRbsp(pps))), IQZ264D_OK);
  EXPECT_EQ(info.iProfileIdc, 100);
  EXPECT_EQ(info.iLevelIdc, 40);
  EXPECT_EQ(info.iWidth, 1920);
  EXPECT_EQ(info.iHeight, 1080);
  EXPECT_EQ(info.iNumRefFrames, 4);
  EXPECT_EQ(info.iEntropyCodingModeFlag, 1);
  EXPECT_EQ(info.iTransform8x8ModeFlag, 1);
  EXPECT_EQ(info.iPicWidthInMbs, 120);
  EXPECT_EQ(info.iPicHeightInMapUnits, 68);
  EXPECT_EQ(info.iLog2MaxFrameNumMinus4, 2);
}

// Both units of the first case are cut short, and the code expected is the PPS one.
TEST_F(ParserTest, RefusesWhatItCannotRead) {
  const std::vector<uint8_t> sps = Nal(3, 7, SpsRbsp(SpsParams{}));
  const std::vector<uint8_t> pps = Nal(3, 8, PpsRbsp(PpsParams{}));
  struct Case {
    const char* name;
    std::vector<uint8_t> sps, pps;
    uint32_t code;
  };
  SpsParams level14;
  level14.level_idc = 14;
  SpsParams profile88;
  profile88.profile_idc = 88;
  std::vector<uint8_t> bad_start = sps;
  // With a third byte of 2 the unit opens with neither the three-byte nor the four-byte start
  // code.
  bad_start[2] = 2;
  const Case cases[] = {
      {"SPS of 6 bytes, PPS of 5", {0, 0, 0, 1, 0x67, 0x42}, {0, 0, 0, 1, 0x68}, IQZ264D_ERR_PPS},
      {"SPS start code 00 00 02", bad_start, pps, IQZ264D_ERR_BITSTREAM},
      {"PPS where the SPS should be", pps, pps, IQZ264D_ERR_SPS},
      {"level 14", Nal(3, 7, SpsRbsp(level14)), pps, IQZ264D_ERR_BITSTREAM},
      {"profile 88 is taken", Nal(3, 7, SpsRbsp(profile88)), pps, IQZ264D_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Parse(c.sps, c.pps), c.code) << c.name;
  }
  // The stated length of 8 is plausible, so the null pointer alone has to cause the refusal.
  EXPECT_EQ(IQZ264D_DecodeSpsPps(nullptr, 8, pps.data(), 8, &info, Log), IQZ264D_ERR_NULL_ARG);
}

// The size after cropping, for every profile whose SPS carries
// chroma_format_idc (the syntax after it is read in the right place) and
// crop offsets counted in the chroma format's units; a window that leaves
// no sample is refused.
TEST_F(ParserTest, CroppedSizeFollowsTheChromaFormat) {
  // The coded picture is 1280x1088 in every case. Left 1 and bottom 4 remove 2 columns and 8 rows
  // in 4:2:0 (1278x1080), 2 and 4 in 4:2:2 (1278x1084), 1 and 4 in 4:4:4 (1279x1084). Field coding
  // doubles the vertical unit: (1 + 1) * 4 = 8 rows. In the refused cases 320 + 320 units of 2
  // take all 1280 columns, and 272 + 272 units of 2 all 1088 rows.
  struct Case {
    const char* name;
    int profile, chroma;
    bool separate;
    int left, right, top, bottom;
    bool frames;
    int width, height;
    uint32_t code;
  };
  const Case cases[] = {
      {"Baseline, 4:2:0", 66, 1, false, 1, 0, 0, 4, true, 1278, 1080, IQZ264D_OK},
      {"High, 4:2:0", 100, 1, false, 1, 0, 0, 4, true, 1278, 1080, IQZ264D_OK},
      {"High 4:2:2 (122), 4:2:2", 122, 2, false, 1, 0, 0, 4, true, 1278, 1084, IQZ264D_OK},
      {"High 4:4:4 (244), 4:4:4", 244, 3, false, 1, 0, 0, 4, true, 1279, 1084, IQZ264D_OK},
      {"CAVLC 4:4:4 (44), separate colour planes", 44, 3, true, 1, 0, 0, 4, true, 1279, 1084, IQZ264D_OK},
      {"High 10 (110), monochrome", 110, 0, false, 1, 2, 3, 4, true, 1277, 1081, IQZ264D_OK},
      {"Scalable High (86), 4:2:0", 86, 1, false, 0, 0, 0, 0, true, 1280, 1088, IQZ264D_OK},
      {"field coding, 4:2:0", 77, 1, false, 0, 0, 1, 1, false, 1280, 1080, IQZ264D_OK},
      {"a window of no columns", 66, 1, false, 320, 320, 0, 0, true, 1280, 1088, IQZ264D_ERR_BITSTREAM},
      {"a window of no rows", 66, 1, false, 0, 0, 272, 272, true, 1280, 1088, IQZ264D_ERR_BITSTREAM},
  };
  const std::vector<uint8_t> pps = Nal(3, 8, PpsRbsp(PpsParams{}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpsParams sps;
    sps.profile_idc = c.profile;
    sps.chroma_format_idc = c.chroma;
    sps.separate_colour_plane = c.separate;
    sps.width_mbs = 80;
    // With field coding a map unit spans two macroblock rows, so 34 units give the same 1088 rows
    // as 68 do for frames.
    sps.height_mbs = c.frames ? 68 : 34;
    sps.frame_mbs_only = c.frames;
    sps.crop = true;
    sps.crop_left = c.left;
    sps.crop_right = c.right;
    sps.crop_top = c.top;
    sps.crop_bottom = c.bottom;
    sps.num_ref_frames = 3;
    EXPECT_EQ(Parse(Nal(3, 7, SpsRbsp(sps)), pps), c.code);
    // Checked for the refused windows too: their rows expect the uncropped 1280x1088 in info along
    // with the error code.
    EXPECT_EQ(info.iWidth, c.width);
    EXPECT_EQ(info.iHeight, c.height);
    EXPECT_EQ(info.iNumRefFrames, 3) << "the fields after the chroma syntax were misread";
    EXPECT_EQ(info.iProfileIdc, c.profile);
  }
}

TEST_F(ParserTest, ReadsSliceGroupsItDoesNotDecode) {
  h264_test::BitWriter w;
  // Both ids are 0, followed by CAVLC entropy coding and no bottom-field order syntax.
  w.Ue(0);
  w.Ue(0);
  w.U(1, 0);
  w.U(1, 0);
  w.Ue(1);  // two slice groups
  w.Ue(0);  // slice_group_map_type 0
  // Run lengths are coded minus one, so the two groups get runs of 4 and 6 macroblocks. A parser
  // that skipped them would read every later field from the wrong bit.
  w.Ue(3);
  w.Ue(5);  // run lengths
  w.Ue(0);
  w.Ue(0);
  w.U(1, 0);
  w.U(2, 0);
  w.Se(0);
  w.Se(0);
  w.Se(0);
  w.U(3, 0);
  w.Trailing();
  EXPECT_EQ(Parse(Nal(3, 7, SpsRbsp(SpsParams{})), Nal(3, 8, w.Bytes())), IQZ264D_OK);
}

TEST_F(ParserTest, SliceHeaderGivesFirstMacroblockAndFrameNumber) {
  h264_test::BitWriter w;
  h264_test::SliceParams p;
  p.first_mb = 37;
  p.slice_type = 5;
  p.idr = false;
  // Frame number 9 fits the 4-bit field that a log2_max_frame_num_minus4 of 0 gives, the value
  // handed to the parser below.
  p.frame_num = 9;
  h264_test::WriteSliceHeader(w, p);
  w.Trailing();
  std::vector<uint8_t> unit = Nal(2, 1, w.Bytes());
  for (int i = 0; i < 40; ++i) unit.push_back(0x55);  // only the first 32 bytes are read
  QZ264D_SliceInfo slice{};
  ASSERT_EQ(IQZ264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()), 0, &slice, Log),
            IQZ264D_OK);
  EXPECT_EQ(slice.uiFirstMbInSlice, 37u);
  EXPECT_EQ(slice.uiFrameNum, 9u);
  // H.264 limits log2_max_frame_num_minus4 to 12, so 13 is refused before it can set a field
  // width.
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(unit.data(), static_cast<int32_t>(unit.size()), 13, &slice, Log),
            IQZ264D_ERR_SLICE_INFO);
  // The buffer holds a complete slice, but the stated length of 4 must win over what lies behind
  // it.
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(unit.data(), 4, 0, &slice, Log), IQZ264D_ERR_SLICE_INFO);
  h264_test::BitWriter b;
  h264_test::SliceParams bp;
  // A B slice is a proper slice unit of an unsupported type and gives the bitstream code; the SPS
  // passed further down is no slice at all and gives the slice-info code.
  bp.slice_type = 6;  // B
  h264_test::WriteSliceHeader(b, bp);
  b.Trailing();
  const std::vector<uint8_t> bunit = Nal(2, 1, b.Bytes());
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(bunit.data(), static_cast<int32_t>(bunit.size()), 0, &slice, Log),
            IQZ264D_ERR_BITSTREAM);
  const std::vector<uint8_t> sps = Nal(3, 7, SpsRbsp(SpsParams{}));
  EXPECT_EQ(IQZ264D_DecodeSliceHeader(sps.data(), static_cast<int32_t>(sps.size()), 0, &slice, Log),
            IQZ264D_ERR_SLICE_INFO);
}

}  // namespace
