/*
 * Tests the reference-only H.264 decoder through its C interface and, where a result is not
 * visible there, through the fields of its handle. The fixture creates a decoder with counting
 * memory callbacks and a recording log callback, and checks at the end that the blocks were given
 * back. Most tests send an SPS and a PPS, then slices from the stream writer, and check the result
 * code, the POC and the reference list in out_. The decoder keeps parameter sets and references
 * between calls, so the order of units matters. Log texts are compared too, since many refusals
 * share one result code.
 */
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/refdec/iqz264d_ref.h"
#include "transport/recovery/refdec/iqz264d_ref_internal.h"
#include "transport/recovery/refdec/tests/h264_stream_writer.h"

namespace {

using h264test::BuildPps;
using h264test::BuildSlice;
using h264test::BuildSps;
using h264test::PpsFields;
using h264test::SliceFields;
using h264test::SpsFields;

// Text after formatting, so tests compare it with the numbers already filled in.
struct LogLine {
  int32_t level;
  std::string text;
};
// The callbacks are plain functions without access to the fixture, so what they record is global.
// SetUp resets it for each test.
std::vector<LogLine> g_log;
int g_mallocs = 0;        // calls
int g_live = 0;           // blocks handed out and not yet freed
// Compared with the zero-based call index; -1 matches no call.
int g_failMallocAt = -1;  // fail the call with this index

// A refused call still advances g_mallocs but not g_live, so a failure leaves nothing for the
// decoder to give back.
void* TestMalloc(uint64_t, uint32_t size) {
  if (g_mallocs++ == g_failMallocAt) {
    return nullptr;
  }
  ++g_live;
  return std::malloc(size);
}
// Lowers the count on each call, so a block freed twice or a free without a block would leave
// g_live unbalanced for TearDown to report.
void TestFree(uint64_t, void* p) {
  --g_live;
  std::free(p);
}
// Text beyond 511 characters is cut off, so an expected message has to be shorter than that.
void TestLog(uint64_t, int32_t level, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  g_log.push_back({level, text});
}

// Matches the whole text including a trailing newline. A negative level accepts a line of any
// level.
int CountLog(const std::string& text, int32_t level = -1) {
  int n = 0;
  for (const auto& l : g_log) {
    if (l.text == text && (level < 0 || l.level == level)) {
      ++n;
    }
  }
  return n;
}

class H264RefDecoderTest : public ::testing::Test {
 protected:
  // The counters are cleared before Create, so the blocks it takes are part of the balance
  // TearDown checks.
  void SetUp() override {
    g_log.clear();
    g_mallocs = g_live = 0;
    g_failMallocAt = -1;
    IQZ264DRef_InitParam init{7, TestMalloc, TestFree, TestLog};
    ASSERT_EQ(IQZ264DRef_Create(&h_, &init), 0u);
  }
  // Clearing h_ after the delete lets this run again without deleting twice, as happens when
  // Recreate has called it and creating the new decoder then fails.
  void TearDown() override {
    if (h_ != nullptr) {
      EXPECT_EQ(IQZ264DRef_Delete(h_), 0u);
      h_ = nullptr;
    }
    EXPECT_EQ(g_live, 0) << "every block is given back";
  }
  // Starts over with an empty decoder in the middle of a test and applies the leak check to the
  // old one. The log and the counters carry on.
  void Recreate() {
    TearDown();
    IQZ264DRef_InitParam init{7, TestMalloc, TestFree, TestLog};
    ASSERT_EQ(IQZ264DRef_Create(&h_, &init), 0u);
  }

  // out_ is zeroed first, so a field the decoder does not write reads as 0 and not as the previous
  // unit's value. With single at 1 the buffer is taken as one unit; with 0 the decoder looks for
  // the start codes around it.
  uint32_t Decode(std::vector<uint8_t> unit, int32_t single = 1) {
    out_ = IQZ264DRef_OutArgs{};
    IQZ264DRef_InArgs in{unit.data(), static_cast<int32_t>(unit.size()), single};
    return IQZ264DRef_Decode(h_, &in, &out_);
  }
  // SPS, PPS and any number of slices; returns the last result.
  void SetUpStream(const SpsFields& sps, const PpsFields& pps) {
    // Remembered for Slice(), whose header fields depend on the widths and flags of these sets.
    sps_ = sps;
    pps_ = pps;
    ASSERT_EQ(Decode(BuildSps(sps)), 0u);
    ASSERT_EQ(Decode(BuildPps(pps)), 0u);
  }
  // Uses the sets remembered last; a test that switches streams must change sps_ and pps_ first.
  uint32_t Slice(const SliceFields& f) { return Decode(BuildSlice(f, sps_, pps_)); }
  // frameNum keeps its default 0, which an IDR slice must have.
  static SliceFields Idr(uint32_t pocLsb = 0) {
    SliceFields f;
    f.nalType = 5;
    f.nalRefIdc = 3;
    f.sliceType = 7;
    f.pocLsb = pocLsb;
    return f;
  }
  // A refIdc of 0 makes the picture a non-reference one, and the writer then leaves out the
  // reference marking part of the header.
  static SliceFields P(uint32_t frameNum, uint32_t pocLsb, uint32_t refIdc = 2) {
    SliceFields f;
    f.nalType = 1;
    f.nalRefIdc = refIdc;
    f.sliceType = 5;
    f.frameNum = frameNum;
    f.pocLsb = pocLsb;
    return f;
  }

  IQZ264DRef_Handle* h_ = nullptr;
  IQZ264DRef_OutArgs out_{};
  SpsFields sps_;
  PpsFields pps_;
};

// --- Creation, deletion and the NAL layer ---

TEST_F(H264RefDecoderTest, CreateRefusesMissingArguments) {
  IQZ264DRef_Handle* h = nullptr;
  IQZ264DRef_InitParam init{0, TestMalloc, TestFree, TestLog};
  EXPECT_EQ(IQZ264DRef_Create(nullptr, &init), IQZ264DREF_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264DRef_Create(&h, nullptr), IQZ264DREF_ERR_NULL_ARG);
  // Without a log callback the refusal can only be a result code; the missing malloc and free
  // callbacks are also logged at level 0.
  IQZ264DRef_InitParam noLog{0, TestMalloc, TestFree, nullptr};
  EXPECT_EQ(IQZ264DRef_Create(&h, &noLog), IQZ264DREF_ERR_NO_LOG);
  IQZ264DRef_InitParam noMalloc{0, nullptr, TestFree, TestLog};
  EXPECT_EQ(IQZ264DRef_Create(&h, &noMalloc), IQZ264DREF_ERR_NO_MALLOC);
  EXPECT_EQ(CountLog("IQZ264DRef_Create : pstInitParam->MallocFxn is NULL !\n", 0), 1);
  IQZ264DRef_InitParam noFree{0, TestMalloc, nullptr, TestLog};
  EXPECT_EQ(IQZ264DRef_Create(&h, &noFree), IQZ264DREF_ERR_NO_FREE);
  EXPECT_EQ(CountLog("IQZ264DRef_Create : pstInitParam->FreeFxn is NULL !\n", 0), 1);
  // None of the refused calls stored a handle.
  EXPECT_EQ(h, nullptr);
}

// Creation takes two blocks, the decoder object and then the picture buffer. Failing the second is
// the harder case, because the first is already held and has to be freed.
TEST_F(H264RefDecoderTest, CreateReleasesEverythingWhenAllocationFails) {
  for (int failAt : {0, 1}) {
    const int live = g_live;
    // g_mallocs already includes the fixture's own creation, so the index is counted from there.
    g_failMallocAt = g_mallocs + failAt;
    IQZ264DRef_Handle* h = nullptr;
    IQZ264DRef_InitParam init{0, TestMalloc, TestFree, TestLog};
    EXPECT_EQ(IQZ264DRef_Create(&h, &init), IQZ264DREF_ERR_MALLOC) << failAt;
    EXPECT_EQ(g_live, live) << "nothing kept, failAt " << failAt;
    g_failMallocAt = -1;
  }
  // One line from each round: index 0 fails on the object, index 1 on the picture buffer.
  EXPECT_EQ(CountLog("IQZ264DRef_Create : p_dec_obj malloc failed!\n"), 1);
  EXPECT_EQ(CountLog("IQZ264DRef_Create : p_dpb malloc failed!\n"), 1);
}

TEST_F(H264RefDecoderTest, BlocksAreAlignedAndDeleteChecksTheHandle) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h_) % 16, 0u);
  EXPECT_EQ(IQZ264DRef_Delete(nullptr), IQZ264DREF_ERR_NO_HANDLE);
  IQZ264DRef_OutArgs out{};
  // The input is null as well, so the result shows that the handle is checked first.
  EXPECT_EQ(IQZ264DRef_Decode(nullptr, nullptr, &out), IQZ264DREF_ERR_NO_HANDLE);
  // One flipped bit makes the handle invalid. Delete must refuse it without freeing, and the same
  // flip afterwards restores it for TearDown.
  h_->magic ^= 1;
  EXPECT_EQ(IQZ264DRef_Delete(h_), IQZ264DREF_ERR_MAGIC);
  EXPECT_EQ(IQZ264DRef_Decode(h_, nullptr, &out), IQZ264DREF_ERR_MAGIC);
  h_->magic ^= 1;
}

TEST_F(H264RefDecoderTest, DecodeChecksItsArguments) {
  std::vector<uint8_t> five = {0, 0, 1, 0x06, 0x05};
  IQZ264DRef_InArgs in{five.data(), 5, 1};
  IQZ264DRef_OutArgs out{};
  EXPECT_EQ(IQZ264DRef_Decode(h_, nullptr, &out), IQZ264DREF_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264DRef_Decode(h_, &in, nullptr), IQZ264DREF_ERR_NULL_ARG);
  // Five bytes are refused and six are parsed, so the smallest accepted unit is a 3-byte start
  // code, the header and two bytes of payload.
  EXPECT_EQ(IQZ264DRef_Decode(h_, &in, &out), IQZ264DREF_ERR_STREAM_SIZE);
  EXPECT_EQ(CountLog("IQZ264DRef_Decode : pstInArgs->iStreamSize is too small !\n", 0), 1);
  IQZ264DRef_InArgs noStream{nullptr, 100, 1};
  EXPECT_EQ(IQZ264DRef_Decode(h_, &noStream, &out), IQZ264DREF_ERR_NO_STREAM);
  EXPECT_EQ(Decode({0, 0, 1, 0x06, 0x05, 0x80}), 0u) << "6 bytes are parsed";
  EXPECT_EQ(out_.iNalType, 6);
}

TEST_F(H264RefDecoderTest, NalUnitTypesAndDelimiting) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t single;
    uint32_t result;
    int32_t nalType;
  };
  // With single at 1 the start code must be at the front. With 0 leading bytes are skipped, but
  // the unit counts only if another start code ends it: 06 05 80 followed by 00 00 01 passes, and
  // the same unit followed by 11 does not. The type is the low five bits of the header, so 0x54 is
  // type 20.
  const std::vector<Case> cases = {
      {"sei ignored", {0, 0, 0, 1, 0x06, 0x05, 0x80}, 1, 0, 6},
      {"aud ignored", {0, 0, 1, 0x09, 0x10, 0x00}, 1, 0, 9},
      {"no start code", {1, 0, 0, 1, 0x06, 0x05}, 1, IQZ264DREF_ERR_NAL, 0},
      {"type 20", {0, 0, 0, 1, 0x54, 0x05, 0x80}, 1, IQZ264DREF_ERR_NAL, 20},
      {"type 0", {0, 0, 0, 1, 0x00, 0x05, 0x80}, 1, IQZ264DREF_ERR_NAL, 0},
      {"empty unit", {0, 0, 0, 1, 0, 0, 0}, 1, IQZ264DREF_ERR_NAL, -1},
      {"search without next", {9, 0, 0, 1, 0x06, 0x05, 0x80, 0x11}, 0, IQZ264DREF_ERR_NAL, 0},
      {"search with next", {9, 0, 0, 1, 0x06, 0x05, 0x80, 0, 0, 1, 0x09}, 0, 0, 6},
      {"search, 2 bytes only", {9, 9, 0, 0, 1, 0x06, 0x05}, 0, IQZ264DREF_ERR_NAL, 0},
  };
  for (const auto& c : cases) {
    g_log.clear();
    EXPECT_EQ(Decode(c.bytes, c.single), c.result) << c.name;
    EXPECT_EQ(out_.iNalType, c.nalType) << c.name;
  }
  g_log.clear();
  // 0x54 has nal_ref_idc 2 and 0x14 has 0, both with type 20. The result is the same, but only the
  // unit marked as reference is logged.
  EXPECT_EQ(Decode({0, 0, 0, 1, 0x54, 0x05, 0x80}), IQZ264DREF_ERR_NAL);
  EXPECT_EQ(CountLog("IQZ264DRef_Decode :ref nal type err,waiting for I slice!\n"), 1);
  g_log.clear();
  EXPECT_EQ(Decode({0, 0, 0, 1, 0x14, 0x05, 0x80}), IQZ264DREF_ERR_NAL);
  EXPECT_TRUE(g_log.empty()) << "nal_ref_idc 0: no log line";
}

TEST_F(H264RefDecoderTest, TrailingZerosFollowTheStartCodeLength) {
  // A PPS whose last byte is the stop bit: zeros after a 4-byte start code
  // are not part of the unit; after a 3-byte one they are, and then the
  // optional tail is read from them.
  SpsFields sps;
  ASSERT_EQ(Decode(BuildSps(sps)), 0u);
  PpsFields pps;
  std::vector<uint8_t> four = BuildPps(pps);
  four.insert(four.end(), {0, 0, 0});
  EXPECT_EQ(Decode(four), 0u);
  // No tail was read, so the second chroma offset takes the value of the first, which the writer
  // sets to 2.
  EXPECT_EQ(h_->pps[0].second_chroma_qp_index_offset, 2);
  // Dropping one leading zero turns the 4-byte start code into a 3-byte one and leaves the rest of
  // the unit as it was.
  std::vector<uint8_t> three(four.begin() + 1, four.end());
  EXPECT_EQ(Decode(three), 0u);
  EXPECT_EQ(h_->pps[0].transform_8x8_mode_flag, 1u) << "the stop bit read as the tail";
  EXPECT_EQ(h_->pps[0].second_chroma_qp_index_offset, 0) << "zeros read as the tail";
}

// --- Sequence parameter sets ---

TEST_F(H264RefDecoderTest, SpsFieldsOfTheThreeProfiles) {
  // The default size is 20 by 15 macroblocks, 320x240.
  SpsFields baseline;
  ASSERT_EQ(Decode(BuildSps(baseline)), 0u);
  EXPECT_EQ(out_.iNalType, 7);
  EXPECT_EQ(out_.iWidth, 320);
  EXPECT_EQ(out_.iHeight, 240);
  EXPECT_EQ(out_.iKeyFlag, 3);
  EXPECT_EQ(out_.iPoc, 0);

  SpsFields main;
  main.profile = 77;
  main.level = 40;
  main.spsId = 31;
  main.widthMbsMinus1 = 119;
  main.heightMbsMinus1 = 67;
  main.crop = true;
  // 68 macroblock rows are 1088 lines. The crop counts in steps of 2 lines, so 4 removes 8 and
  // leaves 1080.
  main.crop4[3] = 4;
  main.vui = 1;
  main.pocType = 1;
  main.offsetNonRef = -(1 << 30);  // long zero runs: emulation prevention inside
  main.offsetTopBottom = 3;
  main.cycle = {2, 4, -1};
  main.numRefFrames = 16;
  main.gaps = 1;
  main.log2MaxFrameNumMinus4 = 12;
  const auto bytes = BuildSps(main);
  bool hasEmulation = false;
  // Starts behind the start code and header, so a match comes from the payload.
  for (size_t i = 5; i + 2 < bytes.size(); ++i) {
    hasEmulation |= bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 3;
  }
  EXPECT_TRUE(hasEmulation) << "the crafted unit carries 00 00 03";
  ASSERT_EQ(Decode(bytes), 0u);
  EXPECT_EQ(out_.iWidth, 1920);
  EXPECT_EQ(out_.iHeight, 1080);
  // The id selects the slot; 31 is the highest accepted.
  const auto& s = h_->sps[31];
  EXPECT_EQ(s.profile_idc, 77u);
  EXPECT_EQ(s.level_idc, 40u);
  EXPECT_EQ(s.frame_cropping_flag, 1u);
  EXPECT_EQ(s.frame_crop_bottom_offset, 4u);
  EXPECT_EQ(s.vui_parameters_present_flag, 1u);
  EXPECT_EQ(s.pic_order_cnt_type, 1u);
  EXPECT_EQ(s.offset_for_non_ref_pic, -(1 << 30));
  EXPECT_EQ(s.offset_for_top_to_bottom_field, 3);
  EXPECT_EQ(s.num_ref_frames_in_pic_order_cnt_cycle, 3u);
  EXPECT_EQ(s.offset_for_ref_frame[2], -1);
  EXPECT_EQ(s.num_ref_frames, 16u);
  EXPECT_EQ(s.gaps_in_frame_num_value_allowed_flag, 0u) << "stored as 0";
  EXPECT_EQ(s.log2_max_frame_num_minus4, 12u);

  SpsFields high;
  high.profile = 100;
  high.level = 51;
  high.spsId = 2;
  // The writer sends 8 and then 1s as deltas. From the starting value 8 that gives 16, 17, 18 and
  // so on in zig-zag order. Zig-zag position 2 is the first column of the second row: index 4 in a
  // 4x4 list, 8 in an 8x8 one.
  high.scalingMatrix = true;
  g_log.clear();
  ASSERT_EQ(Decode(BuildSps(high)), 0u);
  // The SPS is accepted all the same; the message comes at level 1, where the refusals log at
  // level 0.
  EXPECT_EQ(CountLog("decode_sps : decode Scaling_List error!", 1), 1);
  const auto& hs = h_->sps[2];
  EXPECT_EQ(hs.seq_scaling_matrix_present_flag, 1u);
  EXPECT_EQ(hs.scaling.present[7], 1u);
  EXPECT_EQ(hs.scaling.list4x4[0][0], 16);
  EXPECT_EQ(hs.scaling.list4x4[0][1], 17) << "zig-zag position 1";
  EXPECT_EQ(hs.scaling.list4x4[0][4], 18) << "zig-zag position 2";
  EXPECT_EQ(hs.scaling.list8x8[1][8], 18);
}

TEST_F(H264RefDecoderTest, SpsOutOfRangeValuesAreRefused) {
  struct Case {
    const char* name;
    SpsFields f;
    uint32_t result;
    const char* log;
  };
  // Changes one aspect of an otherwise valid SPS, so the refusal can be traced to that value.
  auto with = [](auto change) {
    SpsFields f;
    change(f);
    return f;
  };
  // Several cases sit right beside a limit. 120 by 76 macroblocks is 9120, too many although each
  // side is allowed by itself. Crop offsets 100 and 61 remove 2 * 161 = 322 columns from a width
  // of 320. A cycle length of 0 is reported with the slice error code, unlike the other cycle
  // check.
  const std::vector<Case> cases = {
      {"profile 88", with([](SpsFields& f) { f.profile = 88; }), IQZ264DREF_ERR_SPS_PROFILE,
       "decode_sps : profile_idc is not 66/77/100!\n"},
      {"level 52", with([](SpsFields& f) { f.level = 52; }), IQZ264DREF_ERR_SPS_LEVEL,
       "decode_sps : level_idc exceeds 51!\n"},
      {"level 14", with([](SpsFields& f) { f.level = 14; }), IQZ264DREF_ERR_SPS,
       "decode_sps : level_idc is not the value in h.264 white paper ANEX. A!\n"},
      {"sps id 32", with([](SpsFields& f) { f.spsId = 32; }), IQZ264DREF_ERR_SPS,
       "decode_sps : sps_id exceeds 31!\n"},
      {"chroma 2", with([](SpsFields& f) { f.profile = 100; f.chromaFormat = 2; }),
       IQZ264DREF_ERR_SPS, "decode_sps : chroma_format_idc is not 1!\n"},
      {"10 bit", with([](SpsFields& f) { f.profile = 100; f.bitDepthLuma = 2; }),
       IQZ264DREF_ERR_SPS, "decode_sps : bit_depth_luma_minus8 is not 0!\n"},
      {"frame num 13", with([](SpsFields& f) { f.log2MaxFrameNumMinus4 = 13; }),
       IQZ264DREF_ERR_SPS, "decode_sps : log2_max_frame_num_minus4 exceeds 12: 13."},
      {"poc type 3", with([](SpsFields& f) { f.pocType = 3; }), IQZ264DREF_ERR_SPS,
       "decode_sps : pic_order_cnt_type exceeds 2: 3"},
      {"poc lsb 13", with([](SpsFields& f) { f.log2MaxPocLsbMinus4 = 13; }), IQZ264DREF_ERR_SPS,
       "decode_sps : log2_max_pic_order_cnt_lsb_minus4 exceeds 12: 13"},
      {"cycle 0", with([](SpsFields& f) { f.pocType = 1; f.cycle = {}; }), IQZ264DREF_ERR_SLICE,
       "decode_sps : num_ref_frames_in_pic_order_cnt_cycle can't equal to 0: 0"},
      {"cycle 256", with([](SpsFields& f) { f.pocType = 1; f.cycleCountOverride = 256; }),
       IQZ264DREF_ERR_SPS, "decode_sps : num_ref_frames_in_pic_order_cnt_cycle exceeds 255: 256"},
      {"17 refs", with([](SpsFields& f) { f.numRefFrames = 17; }), IQZ264DREF_ERR_SPS_REF_FRAMES,
       "decode_sps : num_ref_frames exceeds 16: 17"},
      {"width 16", with([](SpsFields& f) { f.widthMbsMinus1 = 0; }), IQZ264DREF_ERR_SPS_PIC_SIZE,
       "decode_sps : pic_width_in_mbs_minus1 exceeds the range: 0"},
      {"height 16", with([](SpsFields& f) { f.heightMbsMinus1 = 0; }), IQZ264DREF_ERR_SPS_PIC_SIZE,
       "decode_sps : pic_height_in_map_units_minus1 exceeds the range: 0"},
      {"9120 mbs", with([](SpsFields& f) { f.widthMbsMinus1 = 119; f.heightMbsMinus1 = 75; }),
       IQZ264DREF_ERR_SPS_PIC_SIZE,
       "decode_sps : pic_width_in_mbs_minus1 and pic_height_in_map_units_minus1  exceeds the "
       "range, width: 119, uint: 75"},
      {"fields", with([](SpsFields& f) { f.frameMbsOnly = 0; }), IQZ264DREF_ERR_SPS_FIELD,
       "decode_sps : frame_mbs_only_flag indicates field!"},
      {"crop", with([](SpsFields& f) { f.crop = true; f.crop4[0] = 100; f.crop4[1] = 61; }),
       IQZ264DREF_ERR_SPS, "decode_sps : crop offsets exceeds limits!"},
  };
  for (const auto& c : cases) {
    g_log.clear();
    EXPECT_EQ(Decode(BuildSps(c.f)), c.result) << c.name;
    EXPECT_EQ(out_.iNalType, 7) << c.name;
    EXPECT_EQ(CountLog(c.log, 0), 1) << c.name;
    // The cases share one decoder, so this holds only as long as no valid SPS is sent before the
    // loop ends.
    EXPECT_EQ(h_->spsSeen, 0) << c.name << ": a refused SPS is not seen";
  }
  // 120 * 75 = 9000, the largest size that passes, against 120 * 76 in the table above.
  SpsFields max;
  max.widthMbsMinus1 = 119;
  max.heightMbsMinus1 = 74;
  EXPECT_EQ(Decode(BuildSps(max)), 0u) << "9000 macroblocks";
  std::vector<uint8_t> forbidden = BuildSps(SpsFields());
  // Byte 4 follows the 4-byte start code and is the NAL header; its top bit must be 0.
  forbidden[4] |= 0x80;
  EXPECT_EQ(Decode(forbidden), IQZ264DREF_ERR_NAL);
  EXPECT_EQ(CountLog("decode_sps_nal : forbidden_bit is not 0!\n"), 1);
}

TEST_F(H264RefDecoderTest, RefusedSpsLeavesTheGoodSlotIntact) {
  SpsFields good;
  good.numRefFrames = 3;
  ASSERT_EQ(Decode(BuildSps(good)), 0u);
  SpsFields bad = good;
  bad.numRefFrames = 17;
  // This field comes before num_ref_frames in the SPS and 9 is in range, so it has been parsed
  // when the 17 is refused. Parsing straight into the slot would leave the 9 behind; the slot must
  // still read 0.
  bad.log2MaxFrameNumMinus4 = 9;
  EXPECT_EQ(Decode(BuildSps(bad)), IQZ264DREF_ERR_SPS_REF_FRAMES);
  EXPECT_EQ(h_->sps[0].num_ref_frames, 3u);
  EXPECT_EQ(h_->sps[0].log2_max_frame_num_minus4, 0u);
}

// --- Picture parameter sets ---

TEST_F(H264RefDecoderTest, PpsOutOfRangeValuesAreRefused) {
  struct Case {
    const char* name;
    PpsFields f;
    uint32_t result;
    const char* log;
  };
  auto with = [](auto change) {
    PpsFields f;
    change(f);
    return f;
  };
  // Two checks cover slice groups: 8 is beyond what the syntax allows, while 1 is valid syntax
  // that this decoder does not take. The QP cases test both ends of the range, -27 below -26 and
  // 26 above 25.
  const std::vector<Case> cases = {
      {"pps id 256", with([](PpsFields& f) { f.ppsId = 256; }), IQZ264DREF_ERR_PPS,
       "decode_pps : pps_id exceeds 255!\n"},
      {"sps id 32", with([](PpsFields& f) { f.spsId = 32; }), IQZ264DREF_ERR_PPS,
       "decode_pps : sps_id exceeds 31!\n"},
      {"8 groups", with([](PpsFields& f) { f.sliceGroupsMinus1 = 8; }), IQZ264DREF_ERR_PPS,
       "decode_pps : num_slice_groups_minus1 exceeds 7!\n"},
      {"2 groups", with([](PpsFields& f) { f.sliceGroupsMinus1 = 1; }), IQZ264DREF_ERR_PPS,
       "decode_pps : num_slice_groups_minus1 is not 0!\n"},
      {"l0 32", with([](PpsFields& f) { f.l0DefaultMinus1 = 32; }), IQZ264DREF_ERR_PPS,
       "decode_pps : num_ref_idx_l0_active_minus1 exceeds 31!\n"},
      {"l1 32", with([](PpsFields& f) { f.l1DefaultMinus1 = 32; }), IQZ264DREF_ERR_PPS,
       "decode_pps : num_ref_idx_l1_active_minus1 exceeds 31!\n"},
      {"weighted", with([](PpsFields& f) { f.weightedPred = 1; }), IQZ264DREF_ERR_PPS_WEIGHTED,
       "decode_pps : weighted_pred_flag is not 0!\n"},
      {"bipred", with([](PpsFields& f) { f.weightedBipred = 1; }), IQZ264DREF_ERR_PPS_WEIGHTED,
       "decode_pps : weighted_bipred_idc is not 0!\n"},
      {"qp -27", with([](PpsFields& f) { f.qpMinus26 = -27; }), IQZ264DREF_ERR_PPS,
       "decode_pps : pic_init_qp_minus26 exceeds range!\n"},
      {"qs 26", with([](PpsFields& f) { f.qsMinus26 = 26; }), IQZ264DREF_ERR_PPS,
       "decode_pps : pic_init_qs_minus26 exceeds range!\n"},
      {"chroma 13", with([](PpsFields& f) { f.chromaQpOffset = 13; }), IQZ264DREF_ERR_PPS,
       "decode_pps : chroma_qp_index_offset exceeds range!\n"},
  };
  for (const auto& c : cases) {
    g_log.clear();
    EXPECT_EQ(Decode(BuildPps(c.f)), c.result) << c.name;
    EXPECT_EQ(out_.iNalType, 8) << c.name;
    EXPECT_EQ(CountLog(c.log, 0), 1) << c.name;
    // A refused PPS must not count as seen, or a later slice would get past the missing-PPS check.
    EXPECT_EQ(h_->ppsSeen, 0) << c.name;
  }
}

TEST_F(H264RefDecoderTest, PpsOptionalTail) {
  SpsFields sps;
  ASSERT_EQ(Decode(BuildSps(sps)), 0u);
  // Without the tail, the second chroma offset repeats the first (-5) and the 8x8 transform is
  // off.
  PpsFields shortPps;
  shortPps.ppsId = 4;
  shortPps.chromaQpOffset = -5;
  ASSERT_EQ(Decode(BuildPps(shortPps)), 0u);
  EXPECT_EQ(out_.iNalType, 8);
  // A PPS has no size of its own; the result repeats what the SPS gave.
  EXPECT_EQ(out_.iWidth, 320);
  EXPECT_EQ(out_.iKeyFlag, 3);
  EXPECT_EQ(h_->pps[4].second_chroma_qp_index_offset, -5);
  EXPECT_EQ(h_->pps[4].transform_8x8_mode_flag, 0u);

  PpsFields tail;
  tail.ppsId = 255;
  // SPS 31 has not been sent. The PPS is accepted and keeps the id, so a PPS may arrive before the
  // SPS it names.
  tail.spsId = 31;
  tail.tail = true;
  // With the 8x8 transform on, the writer sends 6 + 2 = 8 list flags and fills in the even ones,
  // so list 6 is present and list 7 is not.
  tail.transform8x8 = 1;
  tail.scalingMatrix = true;
  tail.secondChromaQpOffset = -7;
  ASSERT_EQ(Decode(BuildPps(tail)), 0u);
  const auto& p = h_->pps[255];
  EXPECT_EQ(p.seq_parameter_set_id, 31u);
  EXPECT_EQ(p.transform_8x8_mode_flag, 1u);
  EXPECT_EQ(p.pic_scaling_matrix_present_flag, 1u);
  EXPECT_EQ(p.scaling.present[6], 1u);
  EXPECT_EQ(p.scaling.present[7], 0u);
  // The first delta is 4 and the rest are 0, so 8 + 4 = 12 runs through to the last of the 64
  // entries.
  EXPECT_EQ(p.scaling.list8x8[0][63], 12);
  EXPECT_EQ(p.second_chroma_qp_index_offset, -7);
}

// --- Slices ---

TEST_F(H264RefDecoderTest, SliceBeforeParameterSets) {
  SpsFields sps;
  PpsFields pps;
  SliceFields idr = Idr();
  EXPECT_EQ(Decode(BuildSlice(idr, sps, pps)), IQZ264DREF_ERR_NO_SPS);
  EXPECT_EQ(out_.iNalType, 5);
  ASSERT_EQ(Decode(BuildSps(sps)), 0u);
  EXPECT_EQ(Decode(BuildSlice(idr, sps, pps)), IQZ264DREF_ERR_NO_PPS);
  ASSERT_EQ(Decode(BuildPps(pps)), 0u);
  EXPECT_EQ(Decode(BuildSlice(idr, sps, pps)), 0u);
  EXPECT_EQ(out_.iKeyFlag, 3);
}

TEST_F(H264RefDecoderTest, PocType0WithMsbWrap) {
  SpsFields sps;  // MaxPicOrderCntLsb 16, MaxFrameNum 16
  SetUpStream(sps, PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  EXPECT_EQ(out_.iPoc, 0);
  EXPECT_EQ(out_.iNumRefPoc, 0);
  // The LSB has 4 bits. Going from 14 to 0 is a drop of at least half of 16, which is read as a
  // wrap: the upper part grows by 16 and the POC continues with 16 and 18.
  const uint32_t lsbs[] = {2, 4, 6, 8, 10, 12, 14, 0, 2};
  const int32_t pocs[] = {2, 4, 6, 8, 10, 12, 14, 16, 18};
  for (uint32_t i = 0; i < 9; ++i) {
    ASSERT_EQ(Slice(P(i + 1, lsbs[i])), 0u) << i;
    EXPECT_EQ(out_.iPoc, pocs[i]) << i;
    EXPECT_EQ(out_.iFrameNum, static_cast<int32_t>(i + 1));
    EXPECT_EQ(out_.iNumRefPoc, 1);
    // With one reference frame, a P picture's list holds just the picture before it, the IDR for
    // the first one.
    EXPECT_EQ(out_.aiRefPoc[0], i == 0 ? 0 : pocs[i - 1]) << i;
    EXPECT_EQ(out_.iKeyFlag, 0);
  }
}

// Type 2 takes the POC from frame_num alone: 2 * frame_num, one less for a non-reference picture.
// Type 1 adds up the offsets of the cycle instead.
TEST_F(H264RefDecoderTest, PocType1And2) {
  SpsFields t2;
  t2.pocType = 2;
  t2.numRefFrames = 2;
  SetUpStream(t2, PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  EXPECT_EQ(out_.iPoc, 0);
  ASSERT_EQ(Slice(P(1, 0)), 0u);
  EXPECT_EQ(out_.iPoc, 2);
  ASSERT_EQ(Slice(P(2, 0, 0)), 0u) << "non-reference";
  EXPECT_EQ(out_.iPoc, 3) << "2 * (0 + 2) - 1";
  // Repeats frame_num 2 because the picture before it was not a reference and did not use the
  // number up.
  ASSERT_EQ(Slice(P(2, 0)), 0u);
  EXPECT_EQ(out_.iPoc, 4);

  // The second stream runs on the same decoder under ids 1, so its slices must name PPS 1.
  SpsFields t1;
  t1.pocType = 1;
  t1.spsId = 1;
  t1.cycle = {2};
  t1.offsetNonRef = -1;
  t1.numRefFrames = 2;
  PpsFields pps1;
  pps1.ppsId = 1;
  pps1.spsId = 1;
  SetUpStream(t1, pps1);
  SliceFields idr = Idr();
  idr.ppsId = 1;
  ASSERT_EQ(Slice(idr), 0u);
  EXPECT_EQ(out_.iPoc, 0);
  // A cycle of one offset, 2, adds 2 per reference picture, which gives POC 2, 4 and 6.
  for (uint32_t fn = 1; fn <= 3; ++fn) {
    SliceFields p = P(fn, 0);
    p.ppsId = 1;
    ASSERT_EQ(Slice(p), 0u) << fn;
    EXPECT_EQ(out_.iPoc, static_cast<int32_t>(2 * fn)) << fn;
  }
  SliceFields nonRef = P(4, 0, 0);
  nonRef.ppsId = 1;
  nonRef.delta0 = 0;
  ASSERT_EQ(Slice(nonRef), 0u);
  // absFrameNum 4 - 1 = 3: two cycles of 2 plus offset_for_ref_frame[0] 2,
  // then offset_for_non_ref_pic -1.
  EXPECT_EQ(out_.iPoc, 5);
  SliceFields negative = P(4, 0);
  negative.ppsId = 1;
  // A negative delta is refused for POC type 1, with a log line of its own because the result code
  // is the general slice error.
  negative.delta0 = -1;
  EXPECT_EQ(Slice(negative), IQZ264DREF_ERR_SLICE);
  EXPECT_EQ(CountLog("decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type "
                     "equal to 1!\n"),
            1);
}

// frame_num has 4 bits here, so 0 after 15 is a step of 1. A step of 2 is let through only when
// the slice also carries list reordering or similar evidence; a step of 3 is refused even with
// both reordering and marking commands.
TEST_F(H264RefDecoderTest, FrameNumContinuity) {
  SpsFields sps;
  sps.numRefFrames = 4;
  sps.pocType = 2;
  SetUpStream(sps, PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  for (uint32_t fn = 1; fn < 16; ++fn) {
    ASSERT_EQ(Slice(P(fn, 0)), 0u) << fn;
  }
  ASSERT_EQ(Slice(P(0, 0)), 0u) << "wrap from 15 to 0";
  EXPECT_EQ(Slice(P(2, 0)), IQZ264DREF_ERR_FRAME_GAP) << "jump of 2 without the conditions";
  SliceFields tolerated = P(2, 0);
  // frame_num goes from 0 to 2. The same slice without the reordering was refused just before.
  tolerated.reorder = {{0, 1}};  // abs_diff_pic_num_minus1 1
  EXPECT_EQ(Slice(tolerated), 0u) << "jump of 2 with reordering";
  EXPECT_EQ(out_.iPoc, 2 * (16 + 2));
  // The last accepted frame_num is 2, so 5 is a step of 3.
  SliceFields three = P(5, 0);
  three.reorder = {{0, 1}};
  three.mmco = {{1, 0}};
  EXPECT_EQ(Slice(three), IQZ264DREF_ERR_FRAME_GAP) << "a jump of 3 always fails";
}

// Encoders number non-reference pictures in two ways: repeating the last reference frame_num, or
// taking the next one. The decoder learns which from the stream and then holds it to that.
TEST_F(H264RefDecoderTest, NonReferenceFrameNumConvention) {
  SpsFields sps;
  sps.numRefFrames = 2;
  SetUpStream(sps, PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  // Frame_num 1 again with a new POC tells the decoder that this stream repeats.
  ASSERT_EQ(Slice(P(1, 4, 0)), 0u) << "repeats the last reference frame_num, POC step 2";
  ASSERT_EQ(Slice(P(2, 6)), 0u);
  // The last reference has frame_num 2. Under the learned convention a non-reference picture
  // should carry 2 again, so 3 counts as a gap.
  EXPECT_EQ(Slice(P(3, 8, 0)), IQZ264DREF_ERR_FRAME_GAP) << "convention known to repeat";
  ASSERT_EQ(Slice(Idr()), 0u) << "an IDR forgets the convention";
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  // Takes the next number, 2 after 1, which was refused before the IDR.
  ASSERT_EQ(Slice(P(2, 4, 0)), 0u) << "now the other convention";
}

TEST_F(H264RefDecoderTest, DuplicatePocAndNotFirstSlice) {
  SetUpStream(SpsFields(), PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  ASSERT_EQ(Slice(Idr()), 0u) << "two pictures of POC 0 pass";
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  g_log.clear();
  // POC 2 twice is refused without a log line, while the repeated POC 0 of two IDRs is let
  // through.
  EXPECT_EQ(Slice(P(1, 2)), IQZ264DREF_ERR_SAME_POC);
  EXPECT_TRUE(g_log.empty());
  SliceFields later = P(2, 4);
  // A slice that does not start at macroblock 0 is not the first of its picture. It has its own
  // result code, and its NAL type is still reported.
  later.firstMb = 10;
  EXPECT_EQ(Slice(later), IQZ264DREF_ERR_NOT_FIRST_SLICE);
  EXPECT_EQ(out_.iNalType, 1);
}

TEST_F(H264RefDecoderTest, SliceHeaderValuesAreChecked) {
  SpsFields sps;
  // Two reference frames are the bound for the list-size cases: 3 active entries are already too
  // many.
  sps.numRefFrames = 2;
  struct Case {
    const char* name;
    PpsFields pps;
    SliceFields slice;
    const char* log;
  };
  auto withPps = [](auto change) {
    PpsFields f;
    change(f);
    return f;
  };
  // Starts from a P slice that is valid on these sets; the case changes what it tests.
  auto withSlice = [](auto change) {
    SliceFields f = P(1, 2);
    change(f);
    return f;
  };
  // The values come from simple sums. qpDelta 26 on an initial QP of 26 gives 52, one above the
  // range. A reorder value of 16 stands for a difference of 17, beyond the 16 values of frame_num.
  // cabac_init_idc is written only when the PPS selects CABAC, so that case changes both
  // structures.
  const std::vector<Case> cases = {
      {"b slice", PpsFields(), withSlice([](SliceFields& f) { f.sliceType = 6; }),
       "decode_slice_header : slice_type is not i or p slice!\n"},
      {"override = num_ref_frames", PpsFields(),
       withSlice([](SliceFields& f) { f.overrideRefs = true; f.numRefIdxMinus1 = 2; }),
       "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
      {"default l0 16", withPps([](PpsFields& f) { f.l0DefaultMinus1 = 16; }), P(1, 2),
       "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds 15!\n"},
      {"default l0 2", withPps([](PpsFields& f) { f.l0DefaultMinus1 = 2; }), P(1, 2),
       "decode_slice_header : num_ref_idx_l0_active_minus1 exceeds num_ref_frames - 1!\n"},
      {"I slice, l1 16", withPps([](PpsFields& f) { f.l1DefaultMinus1 = 16; }),
       withSlice([](SliceFields& f) { f.sliceType = 7; }),
       "decode_slice_header : num_ref_idx_l0/l1_active_minus1 exceeds 15!\n"},
      {"reorder 3 first", PpsFields(),
       withSlice([](SliceFields& f) { f.reorder = {{3, 0}}; f.reorderRaw = true; }),
       "decode_slice_header : ref_pic_list_reordering failed!\n"},
      {"reorder idc 4", PpsFields(),
       withSlice([](SliceFields& f) { f.reorder = {{4, 0}}; f.reorderRaw = true; }),
       "decode_slice_header : ref_pic_list_reordering failed!\n"},
      {"reorder beyond MaxFrameNum", PpsFields(),
       withSlice([](SliceFields& f) { f.reorder = {{0, 16}}; }),
       "decode_slice_header : ref_pic_list_reordering failed!\n"},
      {"mmco 7", PpsFields(), withSlice([](SliceFields& f) { f.mmco = {{7}}; }),
       "decode_slice_header : dec_ref_pic_marking failed!\n"},
      {"cabac 3", withPps([](PpsFields& f) { f.entropy = 1; }),
       withSlice([](SliceFields& f) { f.cabacInitIdc = 3; }),
       "decode_slice_header : cabac_init_idc exceeds 2!\n"},
      {"qp 52", PpsFields(), withSlice([](SliceFields& f) { f.qpDelta = 26; }),
       "decode_slice_header : slice_qp is exceeds range [0,51]!\n"},
      {"deblock 3", PpsFields(), withSlice([](SliceFields& f) { f.deblockIdc = 3; }),
       "decode_slice_header : disable_deblocking_filter_idc exceeds 2 !\n"},
      {"alpha 7", PpsFields(), withSlice([](SliceFields& f) { f.alpha = 7; }),
       "decode_slice_header : slice_alpha_c0_offset_div2 exceeds range [-6,6]!\n"},
      {"beta -7", PpsFields(), withSlice([](SliceFields& f) { f.beta = -7; }),
       "decode_slice_header : slice_beta_offset_div_2 exceeds range [-6,6]!\n"},
      {"idr frame_num 1", PpsFields(),
       [] { SliceFields f = Idr(); f.frameNum = 1; return f; }(),
       "decode_slice_header : frame_num must be 0 when idr slice!\n"},
      {"bottom delta < 0", withPps([](PpsFields& f) { f.bottomFieldPresent = 1; }),
       withSlice([](SliceFields& f) { f.deltaBottom = -1; }),
       "decode_slice_header : delta_pic_order_cnt is minus when pic_order_cnt_type equal to 0!\n"},
  };
  for (const auto& c : cases) {
    // A new decoder per case keeps the parameter sets and state of one case out of the next. No
    // IDR is sent first, so these checks must fire without a reference picture.
    Recreate();
    SetUpStream(sps, c.pps);
    g_log.clear();
    EXPECT_EQ(Slice(c.slice), IQZ264DREF_ERR_SLICE) << c.name;
    // The cases share one result code, so the log text is what shows which check refused the
    // slice.
    EXPECT_EQ(CountLog(c.log, 0), 1) << c.name;
  }
}

TEST_F(H264RefDecoderTest, LongTermIdrIsListedAfterShortTerms) {
  SpsFields sps;
  sps.numRefFrames = 3;
  PpsFields pps;
  // Allows 3 list entries. The list is shorter while fewer references exist, which is why the
  // count grows 1, 2, 3.
  pps.l0DefaultMinus1 = 2;
  SetUpStream(sps, pps);
  SliceFields idr = Idr();
  // Marks the IDR as a long-term reference. Short-term pictures are listed first, newest to
  // oldest, so POC 0 stays at the end as more arrive.
  idr.longTermRef = 1;
  ASSERT_EQ(Slice(idr), 0u);
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  EXPECT_EQ(out_.iNumRefPoc, 1);
  ASSERT_EQ(Slice(P(2, 4)), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 2);
  EXPECT_EQ(out_.aiRefPoc[0], 2) << "short-term first";
  EXPECT_EQ(out_.aiRefPoc[1], 0) << "the long-term IDR last";
  // All three frames of the window are in use: short-term POC 4 and 2, then the long-term IDR.
  ASSERT_EQ(Slice(P(3, 6)), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 3);
  EXPECT_EQ(out_.aiRefPoc[0], 4);
  EXPECT_EQ(out_.aiRefPoc[1], 2);
  EXPECT_EQ(out_.aiRefPoc[2], 0);
}

// With two reference frames, storing POC 4 pushes out the IDR, so the picture after it sees 4 and
// 2.
TEST_F(H264RefDecoderTest, SlidingWindowAndReordering) {
  SpsFields sps;
  sps.numRefFrames = 2;
  PpsFields pps;
  pps.l0DefaultMinus1 = 1;
  SetUpStream(sps, pps);
  ASSERT_EQ(Slice(Idr()), 0u);
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  ASSERT_EQ(Slice(P(2, 4)), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 2);
  EXPECT_EQ(out_.aiRefPoc[0], 2);
  EXPECT_EQ(out_.aiRefPoc[1], 0);
  ASSERT_EQ(Slice(P(3, 6)), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 2) << "the IDR left the window";
  EXPECT_EQ(out_.aiRefPoc[0], 4);
  EXPECT_EQ(out_.aiRefPoc[1], 2);
  SliceFields reordered = P(4, 8);
  // The value is the difference minus 1, so 1 means frame_num 4 - 2 = 2. The default order 6, 4
  // becomes 4, 6.
  reordered.reorder = {{0, 1}};  // picNum 4 - 2 = 2 (POC 4) first
  ASSERT_EQ(Slice(reordered), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 2);
  EXPECT_EQ(out_.aiRefPoc[0], 4);
  EXPECT_EQ(out_.aiRefPoc[1], 6);
  SliceFields missing = P(5, 10);
  // Frame_num 5 - 4 = 1 is POC 2, which has left the window, and a command that names a missing
  // picture fails the slice.
  missing.reorder = {{0, 3}};  // picNum 1 is no longer a reference
  EXPECT_EQ(Slice(missing), IQZ264DREF_ERR_SLICE);
}

TEST_F(H264RefDecoderTest, MemoryManagementOperations) {
  SpsFields sps;
  sps.numRefFrames = 3;
  PpsFields pps;
  pps.l0DefaultMinus1 = 2;
  SetUpStream(sps, pps);
  ASSERT_EQ(Slice(Idr()), 0u);
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  SliceFields drop = P(2, 4);
  // Without the command the IDR would still fit in the window of three and the next list would
  // have three entries. The command works on the stored pictures after this one is decoded, so its
  // effect shows in the next slice.
  drop.mmco = {{1, 1}};  // picNum 2 - 2 = 0: the IDR
  ASSERT_EQ(Slice(drop), 0u);
  ASSERT_EQ(Slice(P(3, 6)), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 2);
  EXPECT_EQ(out_.aiRefPoc[0], 4);
  EXPECT_EQ(out_.aiRefPoc[1], 2);
  SliceFields longTerm = P(4, 8);
  // Operation 4 comes first because it raises the number of long-term slots to 1; only then is
  // index 0 available for operation 6.
  longTerm.mmco = {{4, 1}, {6, 0}};  // the current picture becomes long-term 0
  ASSERT_EQ(Slice(longTerm), 0u);
  ASSERT_EQ(Slice(P(5, 10)), 0u);
  ASSERT_EQ(out_.iNumRefPoc, 3);
  EXPECT_EQ(out_.aiRefPoc[2], 8) << "long-term last";
}

// Operation 5 drops the references and restarts frame_num behind the picture that carries it. That
// picture still reports POC 4, and the following one lists it under that value.
TEST_F(H264RefDecoderTest, MemoryManagementOperation5RestartsNumbering) {
  SpsFields sps;
  sps.numRefFrames = 3;
  PpsFields pps;
  pps.l0DefaultMinus1 = 2;
  SetUpStream(sps, pps);
  ASSERT_EQ(Slice(Idr()), 0u);
  ASSERT_EQ(Slice(P(1, 2)), 0u);
  SliceFields reset = P(2, 4);
  reset.mmco = {{5}};
  ASSERT_EQ(Slice(reset), 0u);
  EXPECT_EQ(out_.iPoc, 4);
  ASSERT_EQ(Slice(P(1, 6)), 0u) << "frame_num restarts after the reset picture";
  ASSERT_EQ(out_.iNumRefPoc, 1) << "every older reference was dropped";
  EXPECT_EQ(out_.aiRefPoc[0], 4);
  // Numbering now stands at 1, so 3 is a step of 2 without reordering. Had the old count gone on
  // from 2, it would have been the expected next number.
  EXPECT_EQ(Slice(P(3, 8)), IQZ264DREF_ERR_FRAME_GAP);
}

TEST_F(H264RefDecoderTest, NoReferenceFramesFailInTheSlidingWindow) {
  SpsFields sps;
  sps.numRefFrames = 0;
  SetUpStream(sps, PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  SliceFields i = P(1, 2);
  i.sliceType = 7;
  EXPECT_EQ(Slice(i), IQZ264DREF_ERR_SLICE);
}

TEST_F(H264RefDecoderTest, SecondSpsAndSizeChange) {
  SpsFields a;
  PpsFields pa;
  SpsFields b;
  // 40 by 30 macroblocks, 640x480, against 320x240 for SPS 0.
  b.spsId = 1;
  b.widthMbsMinus1 = 39;
  b.heightMbsMinus1 = 29;
  PpsFields pb;
  pb.ppsId = 1;
  pb.spsId = 1;
  // Both SPS go first, so the last one decoded is SPS 1. SetUpStream sends one pair at a time and
  // could not give this order.
  ASSERT_EQ(Decode(BuildSps(a)), 0u);
  ASSERT_EQ(Decode(BuildSps(b)), 0u);
  ASSERT_EQ(Decode(BuildPps(pa)), 0u);
  ASSERT_EQ(Decode(BuildPps(pb)), 0u);
  sps_ = a;
  pps_ = pa;
  // The summary size is the last SPS decoded (640x480): an SPS 0 picture
  // does not match it.
  EXPECT_EQ(Slice(Idr()), IQZ264DREF_ERR_NAL);
  sps_ = b;
  pps_ = pb;
  SliceFields idrB = Idr();
  idrB.ppsId = 1;
  g_log.clear();
  // The first slice on the new SPS is refused but makes the decoder switch, so sending the same
  // unit again succeeds. A caller has to expect one lost picture here.
  EXPECT_EQ(Slice(idrB), IQZ264DREF_ERR_SLICE);
  EXPECT_EQ(CountLog("decode_slice_header : more than 1 sps in one frame!\n"), 1);
  EXPECT_EQ(Slice(idrB), 0u) << "the switch happened";
  EXPECT_EQ(h_->width, 640);
  EXPECT_EQ(h_->numStores, 2u);
}

TEST_F(H264RefDecoderTest, TruncatedSlicesAreSafe) {
  SpsFields sps;
  sps.numRefFrames = 2;
  SetUpStream(sps, PpsFields());
  ASSERT_EQ(Slice(Idr()), 0u);
  const auto full = BuildSlice(P(1, 2), sps_, pps_);
  // Starts at 6 bytes, the shortest unit Decode accepts, and stops one byte short of the full
  // slice.
  for (size_t n = 6; n < full.size(); ++n) {
    // Copied into a buffer of exactly n bytes, so a read past the cut leaves the allocation
    // instead of finding the rest of the slice.
    std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    Decode(cut);  // any result; ASan guards the reads
  }
}

TEST_F(H264RefDecoderTest, NoAllocationPerSliceAfterSetup) {
  SpsFields sps;
  sps.numRefFrames = 2;
  SetUpStream(sps, PpsFields());
  std::vector<std::vector<uint8_t>> slices;
  for (uint32_t fn = 1; fn < 40; ++fn) {
    // frame_num and the POC LSB are both reduced to their 4 bits; at fn 16 both are 0 again, so
    // the run goes through the wraps as well.
    slices.push_back(BuildSlice(P(fn % 16, (2 * fn) % 16), sps_, pps_));
  }
  auto idr = BuildSlice(Idr(), sps_, pps_);
  ASSERT_EQ(Decode(idr), 0u);
  IQZ264DRef_OutArgs out{};
  // Decoder memory comes through the callbacks and is counted here; the scope counts the heap use
  // of the program itself. Both must stay still.
  const int mallocs = g_mallocs;
  rtc_testing::AllocScope scope;
  for (auto& s : slices) {
    // Calls the decoder directly because the Decode helper copies the unit, and that copy would be
    // counted.
    IQZ264DRef_InArgs in{s.data(), static_cast<int32_t>(s.size()), 1};
    out = IQZ264DRef_OutArgs{};
    ASSERT_EQ(IQZ264DRef_Decode(h_, &in, &out), 0u);
  }
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(g_mallocs, mallocs);
}

}  // namespace
