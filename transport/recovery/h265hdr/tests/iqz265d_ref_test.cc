// Creation, framing and parameter sets of the H.265 header decoder.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/recovery/h265hdr/tests/h265_test_harness.h"

namespace h265test {
namespace {

using h265hdr::Pps;
using h265hdr::Sps;
using h265hdr::Vps;

// Drives the H.265 header decoder with hand-built byte streams and checks three things together:
// the return code, the logged line, and the fields left in the decoder's parameter-set slots and
// output record. Tables of single-field changes cover the refusals, starting from a known good
// record so that the changed field is what triggers the result. Order matters because an SPS needs
// its VPS stored first and a PPS its SPS, and because a slot is overwritten when its id is sent
// again. The fixture's teardown deletes the decoder and compares allocation and free counts, so
// tests that manage a handle themselves must leave both consistent.
TEST_F(H265HdrTest, CreateRefusesEachOutOfRangeParameter) {
  struct Case {
    const char* name;
    std::function<void(IQZ265DRef_InitParam&)> change;
    uint32_t code;
    const char* line;  // nullptr: no line expected
  };
  // Numeric cases sit just outside a limit where there is one, such as width 7 and width 16385.
  // Bit depth 9 comes back with the same code as a bad iMaxRefNum, so the log text is what tells
  // those two apart.
  const std::vector<Case> cases = {
      {"no log", [](IQZ265DRef_InitParam& p) { p.LogFxn = nullptr; }, IQZ265DREF_ERR_LOG_FXN, nullptr},
      {"no malloc", [](IQZ265DRef_InitParam& p) { p.MallocFxn = nullptr; }, IQZ265DREF_ERR_MALLOC_FXN,
       "MallocFxn is NULL"},
      {"no free", [](IQZ265DRef_InitParam& p) { p.FreeFxn = nullptr; }, IQZ265DREF_ERR_FREE_FXN,
       "FreeFxn is NULL"},
      {"width 7", [](IQZ265DRef_InitParam& p) { p.iMaxWidth = 7; }, IQZ265DREF_ERR_MAX_WIDTH, "iMaxWidth"},
      {"width 16385", [](IQZ265DRef_InitParam& p) { p.iMaxWidth = 16385; }, IQZ265DREF_ERR_MAX_WIDTH,
       "iMaxWidth"},
      {"height 7", [](IQZ265DRef_InitParam& p) { p.iMaxHeight = 7; }, IQZ265DREF_ERR_MAX_HEIGHT,
       "iMaxHeight"},
      {"ref -1", [](IQZ265DRef_InitParam& p) { p.iMaxRefNum = -1; }, IQZ265DREF_ERR_MAX_REF_NUM,
       "iMaxRefNum"},
      {"ref 16", [](IQZ265DRef_InitParam& p) { p.iMaxRefNum = 16; }, IQZ265DREF_ERR_MAX_REF_NUM,
       "iMaxRefNum"},
      {"vps 0", [](IQZ265DRef_InitParam& p) { p.iMaxVPSNum = 0; }, IQZ265DREF_ERR_MAX_VPS_NUM,
       "iMaxVPSNum"},
      {"vps 17", [](IQZ265DRef_InitParam& p) { p.iMaxVPSNum = 17; }, IQZ265DREF_ERR_MAX_VPS_NUM,
       "iMaxVPSNum"},
      {"sps 17", [](IQZ265DRef_InitParam& p) { p.iMaxSPSNum = 17; }, IQZ265DREF_ERR_MAX_SPS_NUM,
       "iMaxSPSNum"},
      {"pps 65", [](IQZ265DRef_InitParam& p) { p.iMaxPPSNum = 65; }, IQZ265DREF_ERR_MAX_PPS_NUM,
       "iMaxPPSNum"},
      {"bit depth 9", [](IQZ265DRef_InitParam& p) { p.iBitDepth = 9; }, IQZ265DREF_ERR_MAX_REF_NUM,
       "iBitDepth should be 8 or 10"},
      {"thread 2", [](IQZ265DRef_InitParam& p) { p.eThreadType = 2; }, IQZ265DREF_ERR_THREAD_TYPE,
       "eThreadType"},
  };
  for (const Case& c : cases) {
    Harness::Lines().clear();
    IQZ265DRef_InitParam p = DefaultParam();
    c.change(p);
    // A local handle is used instead of handle_, so teardown has nothing to delete after these
    // refused creations.
    H265RefDecObj* h = nullptr;
    EXPECT_EQ(IQZ265DRef_Create(&h, &p), c.code) << c.name;
    EXPECT_EQ(h, nullptr) << c.name;
    // With LogFxn null there is nothing to log through, so the return code is the sole sign of
    // that refusal.
    if (c.line == nullptr) {
      EXPECT_TRUE(Harness::Lines().empty()) << c.name;
    } else {
      EXPECT_TRUE(Logged(c.line, 0)) << c.name << ": " << AllLines();
    }
  }
  EXPECT_EQ(Harness::Mallocs(), 0) << "a refused record allocates nothing";
  IQZ265DRef_InitParam p = DefaultParam();
  EXPECT_EQ(IQZ265DRef_Create(nullptr, &p), IQZ265DREF_ERR_NULL_POINTER);
  H265RefDecObj* h = nullptr;
  EXPECT_EQ(IQZ265DRef_Create(&h, nullptr), IQZ265DREF_ERR_NULL_POINTER);
}

// eOutputOrder 5 is corrected to 1 in the caller's own record with a level 1 line, and creation
// still succeeds. The record is therefore passed by reference and read back afterwards.
TEST_F(H265HdrTest, CreateRewritesOutputOrderAndFreesEverythingOnDelete) {
  IQZ265DRef_InitParam p = DefaultParam();
  p.eOutputOrder = 5;
  Create(p);
  EXPECT_EQ(p.eOutputOrder, 1);
  EXPECT_TRUE(Logged("eOutputOrder is invalid", 1));
  // The count is tied to the default record, which has screen content enabled. A new allocation in
  // the decoder's creation path changes this number.
  EXPECT_EQ(Harness::Mallocs(), 8) << "object, VPS, PTL, SPS, PPS, two tile arrays, SEI";
  EXPECT_EQ(IQZ265DRef_Delete(handle_), 0u);
  // Cleared by hand because the decoder is already gone; teardown would otherwise delete it a
  // second time.
  handle_ = nullptr;
  EXPECT_EQ(Harness::Frees(), Harness::Mallocs());
  EXPECT_EQ(IQZ265DRef_Delete(nullptr), IQZ265DREF_ERR_NULL_POINTER);
}

// Fails one allocation at a time and expects the blocks already handed out to be returned. With
// failAt 3, three requests succeed, the fourth gets null, and three frees must follow. The failing
// request is not counted by the harness, so the two counters can be compared directly.
TEST_F(H265HdrTest, CreateReleasesEverythingWhenAnyRequestFails) {
  for (int failAt = 0; failAt < 12; ++failAt) {
    for (int scc = 0; scc < 2; ++scc) {
      Harness::Mallocs() = 0;
      Harness::Frees() = 0;
      Harness::FailAt() = failAt;
      IQZ265DRef_InitParam p = DefaultParam();
      p.iMaxWidth = 64;
      p.iMaxHeight = 64;
      p.bSccEnable = scc;
      H265RefDecObj* h = nullptr;
      const uint32_t r = IQZ265DRef_Create(&h, &p);
      // Once failAt is past the last request creation makes, nothing fails and the decoder is
      // built. Success is thus a valid outcome for high indexes, and the handle has to be deleted
      // here to keep the counts equal.
      if (r == 0) {
        EXPECT_EQ(IQZ265DRef_Delete(h), 0u);
      } else {
        EXPECT_EQ(r, IQZ265DREF_ERR_MALLOC) << failAt;
        EXPECT_EQ(h, nullptr);
      }
      EXPECT_EQ(Harness::Frees(), Harness::Mallocs()) << "fail at " << failAt << " scc " << scc;
    }
  }
  // The harness disarms itself only when a request actually fails, so rounds that succeeded leave
  // the index set.
  Harness::FailAt() = -1;
}

TEST_F(H265HdrTest, DecodeRefusesBadArgumentsAndMissingStartCodes) {
  Create();
  IQZ265DRef_InArgs in{};
  IQZ265DRef_OutArgs out{};
  // A non-zero flag shows that decode clears uiFlag even when it then refuses the null handle.
  in.uiFlag = 7;
  EXPECT_EQ(IQZ265DRef_Decode(nullptr, &in, &out), IQZ265DREF_ERR_NULL_POINTER);
  EXPECT_EQ(in.uiFlag, 0u);
  EXPECT_EQ(IQZ265DRef_Decode(handle_, nullptr, &out), IQZ265DREF_ERR_NULL_POINTER);
  // The record was zero-initialised, so pStream is still null here; the buffer is attached just
  // below to let the next call reach the check of the output record.
  EXPECT_EQ(IQZ265DRef_Decode(handle_, &in, &out), IQZ265DREF_ERR_NULL_POINTER);
  EXPECT_TRUE(Logged("pStream is NULL", 0));
  uint8_t bytes[3] = {0, 0, 1};
  in.pStream = bytes;
  in.iStreamLen = 3;
  EXPECT_EQ(IQZ265DRef_Decode(handle_, &in, nullptr), IQZ265DREF_ERR_NULL_POINTER);
  EXPECT_TRUE(Logged("pstOutArgs is NULL", 0));

  Harness::Lines().clear();
  // Inputs with no 00 00 01 in them, including an empty one and a run of zeros. They share the
  // null-pointer code but log nothing, which separates them from a real null argument. For the
  // empty input the helper still passes a non-null one-byte buffer, so the refusal does not come
  // from the pointer check.
  const std::vector<std::vector<uint8_t>> silent = {
      {}, {0, 0}, {0, 0, 2}, {1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0, 0, 0}};
  for (const auto& s : silent) {
    EXPECT_EQ(Decode(s), IQZ265DREF_ERR_NULL_POINTER) << s.size();
  }
  EXPECT_TRUE(Harness::Lines().empty()) << AllLines();

  // A decoder whose magic word is wrong is refused by decode and delete.
  const uint32_t magic = handle_->magic;
  // The real value is put back at the end of the test; without it teardown's delete would be
  // refused and the blocks would stay allocated.
  handle_->magic = 1;
  EXPECT_EQ(Decode({0, 0, 1, 0x40, 1}), IQZ265DREF_ERR_HANDLE);
  EXPECT_EQ(IQZ265DRef_Delete(handle_), IQZ265DREF_ERR_HANDLE);
  handle_->magic = magic;
}

// Units that fail before their payload is looked at. The helper zeroes out_ before the call, so
// kind 64 and picture type 3 are values the decoder writes on this path, not leftovers.
TEST_F(H265HdrTest, NalLayerFailures) {
  Create();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;
  };
  // A temporal id of -1 means the three-bit plus-one field read as 0. That happens both when a
  // second start code follows at once and when the unit ends after its first header byte.
  const std::vector<Case> cases = {
      {"back-to-back start codes", {0, 0, 1, 0, 0, 1, 0x40, 0x01, 0x0C}, "nuh_temporal_id is -1"},
      {"access unit delimiter", Nal(35, {0x50}), "The NAL type 35 is not support"},
      {"filler data", Nal(38, {0xFF, 0x80}), "The NAL type 38 is not support"},
      {"reserved VCL type 10", Nal(10, {0x80}), "The NAL type 10 is not support"},
      {"one byte after the start code", {0, 0, 1, 0x40}, "nuh_temporal_id is -1"},
  };
  for (const Case& c : cases) {
    Harness::Lines().clear();
    EXPECT_EQ(Decode(c.bytes), IQZ265DREF_ERR_NAL_HEADER) << c.name;
    EXPECT_TRUE(Logged(c.line, 0)) << c.name << ": " << AllLines();
    EXPECT_EQ(out_.eNalKind, 64) << c.name;
    EXPECT_EQ(out_.iPicType, 3) << c.name;
  }
}

TEST_F(H265HdrTest, HeaderWarningsDoNotStopTheUnit) {
  Create();
  // The first byte is 0x80 | 0x4A = 0xCA, type 37 with the forbidden bit set. The second byte 0x02
  // holds temporal id plus one = 2, so the id is 1. Both oddities are logged at level 1 and the
  // unit is still accepted.
  std::vector<uint8_t> eos = {0, 0, 1, static_cast<uint8_t>(0x80 | (37 << 1)), 0x02};
  EXPECT_EQ(Decode(eos), 0u);
  EXPECT_EQ(out_.eNalKind, 37);
  EXPECT_TRUE(Logged("forbidden_zero_bit is 1", 1));
  EXPECT_TRUE(Logged("should not be equal to 0 when nal_unit_type is equal to VPS_NUT", 1));
}

TEST_F(H265HdrTest, LeadingBytesAreIgnoredAndEmulationBytesMoveDown) {
  Create();
  std::vector<uint8_t> stream = {0x12, 0x34};
  // An SEI whose user data holds 00 00 01 needs an emulation byte.
  BitWriter w;
  // Payload type 240, size 4, then the four bytes 00 00 01 02. The size counts bytes before
  // emulation prevention, so the inserted 03 is not part of it.
  w.U(8, 240);
  w.U(8, 4);
  w.U(32, 0x00000102);
  w.Trailing();
  const std::vector<uint8_t> sei = Nal(39, w.Bytes());
  Append(stream, sei);
  ASSERT_EQ(Decode(stream), 0u) << AllLines();
  // A unit of type 39 is reported as kind 40, so eNalKind is not simply a copy of the NAL type.
  EXPECT_EQ(out_.eNalKind, 40);
  EXPECT_EQ(handle_->sei->user_data_length, 4u);
  EXPECT_EQ(handle_->sei->user_data[2], 0x01);
  EXPECT_EQ(handle_->sei->user_data[3], 0x02);
  // Header at offset 6; payload 240 4 00 00 03 01 02 80 compacts to 240 4 00 00 01 02 80.
  const uint8_t* unit = buf_.get() + 2 + 4;
  // Before decoding, these two positions held 03 and 01. Decode removes the emulation byte inside
  // the caller's buffer and shifts the rest down, so the input must be writable and is changed
  // afterwards.
  EXPECT_EQ(unit[2 + 4], 0x01);
  EXPECT_EQ(unit[2 + 5], 0x02);
}

TEST_F(H265HdrTest, VpsWithSubLayersAndHrdIsStored) {
  Create();
  VpsFields v;
  v.id = 1;
  // Three sub-layers. That also makes nesting 0 acceptable, which is refused when there is a
  // single sub-layer.
  v.maxSubLayersMinus1 = 2;
  v.nesting = 0;
  // The second sub-layer sends a level without a profile. Its level 61 comes out right only if the
  // decoder skips no profile bits for it, and the fields that follow depend on the same bit
  // position.
  v.ptl.subProfilePresent = {1, 0};
  v.ptl.subLevelPresent = {1, 1};
  v.timing = true;
  v.pocProportional = true;
  v.ticksPocDiffMinus1 = 5;
  v.numHrd = 1;
  ASSERT_EQ(Decode(WriteVps(v)), 0u) << AllLines();
  EXPECT_EQ(out_.eNalKind, 32);
  EXPECT_EQ(out_.iPicType, 0);
  const Vps& vps = handle_->pstVPSList[1];
  EXPECT_EQ(vps.valid, 1u);
  EXPECT_EQ(vps.vps_max_sub_layers_minus1, 2u);
  EXPECT_EQ(vps.vps_max_dec_pic_buffering[2], 5u);
  EXPECT_EQ(vps.ptl->general.level_idc, 93u);
  EXPECT_EQ(vps.ptl->sub_layer[0].profile_idc, 1u);
  EXPECT_EQ(vps.ptl->sub_layer[0].level_idc, 60u);
  EXPECT_EQ(vps.ptl->sub_layer[1].level_idc, 61u);
  EXPECT_EQ(vps.vps_num_ticks_poc_diff_one_minus1, 5u);
  // The HRD data comes late in the VPS, so correct values in its last sub-layer also show that the
  // earlier optional parts were consumed at their exact length.
  EXPECT_EQ(vps.hrd.sub_layer[2].nal[0].bit_rate_value_minus1, 1000u);
  EXPECT_EQ(vps.hrd.sub_layer[2].nal[0].cpb_size_value_minus1, 2000u);
}

TEST_F(H265HdrTest, VpsRejections) {
  struct Case {
    const char* name;
    std::function<void(VpsFields&)> change;
    const char* line;
    int32_t level;
  };
  // Logged values are those after the plus-one: dpbMinus1 18 shows up as 19. The level column
  // exists because the nesting case refuses the VPS while logging at level 1, unlike the others at
  // level 0.
  const std::vector<Case> cases = {
      {"id equals iMaxVPSNum", [](VpsFields& v) { v.id = 2; }, "Please enlarge the parameter of iMaxVPSNum", 0},
      {"dpb 18", [](VpsFields& v) { v.dpbMinus1 = 18; }, "vps_max_dec_pic_buffering[0] is 19", 0},
      {"reorder above dpb", [](VpsFields& v) { v.reorder = 5; }, "vps_num_reorder_pics[0] is bigger", 0},
      {"nesting 0 with one sub-layer", [](VpsFields& v) { v.nesting = 0; }, "vps_temporal_id_nesting_flag should be equal to 1", 1},
      {"sub-layers 7", [](VpsFields& v) { v.maxSubLayersMinus1 = 7; }, "vps_max_sub_layers_minus1 is 7", 0},
      {"layer sets 1024", [](VpsFields& v) { v.numLayerSetsMinus1 = 1024; }, "vps_num_layer_sets_minus1 is 1024", 0},
      {"hrd count 1025", [](VpsFields& v) { v.timing = true; v.numHrd = 1025; }, "vps_num_hrd_parameters is 1025", 0},
  };
  Create();
  for (const Case& c : cases) {
    Harness::Lines().clear();
    VpsFields v;
    c.change(v);
    EXPECT_EQ(Decode(WriteVps(v)), IQZ265DREF_ERR_VPS) << c.name;
    EXPECT_TRUE(Logged(c.line, c.level)) << c.name << ": " << AllLines();
    // The decoder has two VPS slots, so id 2 names none of them and indexing with it would read
    // past the list; slot 0 is looked at instead.
    EXPECT_EQ(handle_->pstVPSList[v.id < 2 ? v.id : 0].valid, 0u) << c.name;
  }
  VpsFields ok;
  ok.dpbMinus1 = 17;
  EXPECT_EQ(Decode(WriteVps(ok)), 0u) << "17 is the largest buffering accepted";
  VpsFields sub;
  sub.maxSubLayersMinus1 = 0;
  EXPECT_EQ(Decode(WriteVps(sub, 1)), IQZ265DREF_ERR_VPS) << "TemporalId 1 above the sub-layers";
}

TEST_F(H265HdrTest, SpsFieldsIncludingConformanceWindowAndPredictedSets) {
  Create();
  SpsFields s;
  s.width = 1920;
  // Height 1088 is above the default iMaxHeight of 1080 and is still accepted. The output later
  // reports 1088 as well, so it gives the coded height before the conformance window is applied.
  s.height = 1088;
  s.confWin = true;
  s.confBottom = 4;
  s.log2PocLsbMinus4 = 4;
  s.longTerm = true;
  s.ltLsb = {3, 9};
  s.ltUsed = {1, 0};
  RpsFields a;
  a.s0 = {-1, -3};
  a.s0Used = {1, 0};
  a.s1 = {2};
  RpsFields b;  // predicted from a with deltaRps -1: entries {-2,-4} from s0, {1} from s1, and -1 itself
  b.inter = true;
  b.deltaRps = -1;
  b.used = {1, 1, 0, 1};  // entries s0[0], s0[1], s1[0], then deltaRps itself
  // An entry whose used flag is 0 stays in the set because its useDelta flag is 1. Here that keeps
  // the positive entry 2 - 1 = 1, marked as unused.
  b.useDelta = {1, 1, 1, 1};
  s.rps = {a, b};
  s.ptl.levelIdc = 186;
  VpsFields v;
  ASSERT_EQ(Decode(ParamSets(v, s, PpsFields{})), 0u) << AllLines();
  EXPECT_FALSE(Logged("general_profile_idc is", 1)) << "level 186 passes";
  EXPECT_EQ(out_.eNalKind, 34);
  EXPECT_EQ(out_.iPicWidth, 1920);
  EXPECT_EQ(out_.iPicHeight, 1088);
  EXPECT_EQ(out_.iSccFlag, 0);
  // A reference into the slot itself. The later SPS units in this test go to slot 0 too and
  // overwrite it, so these checks have to come before them.
  const Sps& sps = handle_->pstSPSList[0];
  EXPECT_EQ(sps.conf_win_bottom_offset, 4u);
  EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb, 8u);
  EXPECT_EQ(sps.log2_ctb_size, 4u);
  // CTBs are 16x16 here, since log2_ctb_size is 4: 1920 / 16 = 120 and 1088 / 16 = 68.
  EXPECT_EQ(sps.pic_width_in_ctbs, 120u);
  EXPECT_EQ(sps.pic_height_in_ctbs, 68u);
  EXPECT_EQ(sps.num_long_term_ref_pics_sps, 2u);
  EXPECT_EQ(sps.lt_ref_pic_poc_lsb_sps[1], 9u);
  const h265hdr::StRps& ra = sps.st_rps[0];
  ASSERT_EQ(ra.num_negative_pics, 2);
  EXPECT_EQ(ra.delta_poc_s0[1], -3);
  EXPECT_EQ(ra.used_s0[1], 0);
  EXPECT_EQ(ra.delta_poc_s1[0], 2);
  const h265hdr::StRps& rb = sps.st_rps[1];
  // Negative entries are kept nearest first. Moving -1 and -3 by -1 gives -2 and -4, and the delta
  // itself, -1, goes in front of them.
  ASSERT_EQ(rb.num_negative_pics, 3);
  ASSERT_EQ(rb.num_positive_pics, 1);
  EXPECT_EQ(rb.delta_poc_s0[0], -1);  // deltaRps itself
  EXPECT_EQ(rb.delta_poc_s0[1], -2);
  EXPECT_EQ(rb.delta_poc_s0[2], -4);
  EXPECT_EQ(rb.delta_poc_s1[0], 1);
  EXPECT_EQ(rb.used_s1[0], 0);

  // Same fields plus the screen-content extension, so the change of iSccFlag from 0 to 1 comes
  // from the extension alone.
  SpsFields scc = s;
  scc.scc = true;
  scc.palette = true;
  ASSERT_EQ(Decode(WriteSps(scc)), 0u) << AllLines();
  EXPECT_EQ(out_.iSccFlag, 1);
  SpsFields levelHigh;
  // One above the level accepted silently earlier in the test. It produces a level 1 line but the
  // SPS still decodes.
  levelHigh.ptl.levelIdc = 187;
  ASSERT_EQ(Decode(WriteSps(levelHigh)), 0u);
  EXPECT_TRUE(Logged("general_profile_idc is 187", 1));
  SpsFields scaling;
  scaling.scalingList = true;
  scaling.scalingData = true;
  scaling.tmvp = true;
  ASSERT_EQ(Decode(WriteSps(scaling)), 0u) << AllLines();
  EXPECT_EQ(handle_->pstSPSList[0].sps_temporal_mvp_enabled_flag, 1u)
      << "fields after the scaling lists keep their values";
}

TEST_F(H265HdrTest, SpsRejections) {
  struct Case {
    const char* name;
    std::function<void(SpsFields&)> change;
    const char* line;
  };
  // A predicted set needs an earlier one to predict from, so the table places this behind a plain
  // set. The coded magnitude is 40000 - 1 = 39999, the number in the log line.
  RpsFields bad;
  bad.inter = true;
  bad.deltaRps = -40000;
  // Many values in the log lines are derived from the coded field: log2PocLsbMinus4 13 gives 17,
  // dpbMinus1 18 gives 19, log2DiffMaxMinCb 4 on a minimum of 3 gives 7. In the last case a
  // palette size of 63 passes its own check so that the sum 63 + 66 = 129 is reached.
  const std::vector<Case> cases = {
      {"vps id beyond", [](SpsFields& s) { s.vpsId = 2; }, "sps_video_parameter_set_id is 2"},
      {"vps missing", [](SpsFields& s) { s.vpsId = 1; }, "The ID of VPS that current SPS refered is 1"},
      {"sps id 16", [](SpsFields& s) { s.spsId = 16; }, "sps_seq_parameter_set_id is 16, should be less than 16"},
      {"sps id beyond slots", [](SpsFields& s) { s.spsId = 2; }, "Please enlarge the parameter of iMaxSPSNum"},
      {"4:4:4", [](SpsFields& s) { s.chroma = 3; }, "chroma_format_idc is 3"},
      {"10-bit luma", [](SpsFields& s) { s.bitDepthLumaMinus8 = 2; }, "bit_depth_luma is 10"},
      {"10-bit chroma", [](SpsFields& s) { s.bitDepthChromaMinus8 = 2; }, "bit_depth_chroma is 10"},
      {"conformance left", [](SpsFields& s) { s.confWin = true; s.confLeft = 32; }, "conf_win_left_offset or conf_win_right_offset"},
      {"conformance sum", [](SpsFields& s) { s.confWin = true; s.confTop = 16; s.confBottom = 16; }, "conf_win_top_offset and conf_win_bottom_offset"},
      {"poc lsb 17 bits", [](SpsFields& s) { s.log2PocLsbMinus4 = 13; }, "log2_max_pic_order_cnt_lsb is 17"},
      {"dpb 19", [](SpsFields& s) { s.dpbMinus1 = 18; }, "sps_max_dec_pic_buffering is 19, should be less than 19"},
      {"dpb above vps", [](SpsFields& s) { s.dpbMinus1 = 5; }, "should not be bigger than vps_max_dec_pic_buffering"},
      {"reorder above vps", [](SpsFields& s) { s.reorder = 1; }, "sps_max_dec_pic_buffering is 1, should not be bigger"},
      {"min cb 64x64 + 1", [](SpsFields& s) { s.log2MinCbMinus3 = 4; }, "log2_min_coding_block_size is 7"},
      {"width not multiple of min cb", [](SpsFields& s) { s.width = 68; }, "pic_width_in_luma_samples is 68"},
      {"height 0", [](SpsFields& s) { s.height = 0; }, "pic_height_in_luma_samples is 0"},
      {"ctb 128", [](SpsFields& s) { s.log2DiffMaxMinCb = 4; }, "log2_ctb_size is 7"},
      {"max transform above ctb", [](SpsFields& s) { s.log2DiffMaxMinTb = 3; }, "iLog2MaxTrafoSize"},
      {"65 short-term sets", [](SpsFields& s) { s.numRpsOverride = 65; }, "num_short_term_ref_pic_sets is 65"},
      {"abs_delta_rps 40000", [bad](SpsFields& s) { RpsFields a; a.s0 = {-1}; s.rps = {a, bad}; }, "abs_delta_rps_minus1 is 39999"},
      {"too many negatives", [](SpsFields& s) { RpsFields a; a.s0 = {-1, -2, -3, -4, -5, -6}; s.rps = {a}; }, "num_negative_pics is 6"},
      {"33 long-term", [](SpsFields& s) { s.longTerm = true; s.ltLsb.assign(33, 1); s.ltUsed.assign(33, 1); }, "num_long_term_ref_pics_sps is 33"},
      {"vui chroma location 6", [](SpsFields& s) { s.vui = true; s.vuiLocTop = 6; }, "chroma_sample_loc_type_top_field is error"},
      {"palette size 64", [](SpsFields& s) { s.scc = true; s.palette = true; s.paletteMaxSize = 64; }, "palette_max_size is 64"},
      {"palette predictor 129", [](SpsFields& s) { s.scc = true; s.palette = true; s.paletteMaxSize = 63; s.deltaPaletteMax = 66; }, "PaletteMaxPredictorSize is 129"},
  };
  Create();
  // VPS 0 is the one that gets stored, which makes id 1 in range but missing and id 2 out of
  // range.
  ASSERT_EQ(Decode(WriteVps(VpsFields{})), 0u);
  for (const Case& c : cases) {
    SpsFields good;
    // A good SPS is decoded before each change, so slot 0 starts out valid and no failure carries
    // over to the next case.
    ASSERT_EQ(Decode(WriteSps(good)), 0u) << c.name;
    Harness::Lines().clear();
    SpsFields s;
    c.change(s);
    EXPECT_EQ(Decode(WriteSps(s)), IQZ265DREF_ERR_SPS) << c.name;
    EXPECT_TRUE(Logged(c.line, 0)) << c.name << ": " << AllLines();
    // The helper zeroed out_, so the decoder itself writes -1 when an SPS is refused; 0 and 1 are
    // kept for accepted ones.
    EXPECT_EQ(out_.iSccFlag, -1) << c.name;
  }
  // The last failure named slot 0: it stays unusable for a PPS.
  EXPECT_EQ(handle_->pstSPSList[0].valid, 0u);
  // A refused SPS also takes away the good one stored before it under the same id, so a PPS naming
  // slot 0 now fails as if no SPS had been sent.
  EXPECT_EQ(Decode(WritePps(PpsFields{})), IQZ265DREF_ERR_PPS);
  EXPECT_TRUE(Logged("The ID of SPS that current PPS refered is 0", 0));
}

TEST_F(H265HdrTest, PredictedSetLargerThanItsRecordIsRefused) {
  Create();
  VpsFields v;
  // Raised together with the SPS value below, because an SPS may not ask for more buffering than
  // its VPS and the buffering limits how many negative entries a set may have. Otherwise the
  // 18-entry set would be refused first.
  v.dpbMinus1 = 17;
  SpsFields s;
  s.dpbMinus1 = 17;
  RpsFields full;
  for (int32_t i = 1; i <= 18; ++i) {
    full.s0.push_back(-i);
  }
  RpsFields grown;  // all 18 entries moved by -1, plus -1 itself: 19 negatives
  grown.inter = true;
  grown.deltaRps = -1;
  // One flag for each of the 18 reference entries and one for the delta itself. Entries marked as
  // used are kept without needing a useDelta value.
  grown.used.assign(19, 1);
  s.rps = {full, grown};
  EXPECT_EQ(Decode(ParamSets(v, s, PpsFields{})), IQZ265DREF_ERR_SPS);
  EXPECT_TRUE(Logged("num_positive_pics is out of the range", 0)) << AllLines();
  s.rps = {full};
  EXPECT_EQ(Decode(ParamSets(v, s, PpsFields{})), 0u) << "18 entries fit";
}

TEST_F(H265HdrTest, PpsTilesAndRejections) {
  IQZ265DRef_InitParam p = DefaultParam();
  Create(p);
  SpsFields s;
  s.width = 1280;
  s.height = 720;
  // The minimum block is 8x8, so a difference of 3 gives log2 6, or 64 samples. 1280 / 64 is
  // exactly 20, while 720 / 64 = 11.25 is rounded up to 12 rows.
  s.log2DiffMaxMinCb = 3;  // 64x64 CTBs: 20 x 12
  ASSERT_EQ(Decode(ParamSets(VpsFields{}, s, PpsFields{})), 0u) << AllLines();

  PpsFields uniform;
  uniform.ppsId = 3;
  uniform.tiles = true;
  uniform.tileColsMinus1 = 5;  // 20 CTBs in 6 columns: 3,3,4,3,3,4
  uniform.tileRowsMinus1 = 1;
  Harness::Lines().clear();
  ASSERT_EQ(Decode(WritePps(uniform)), 0u) << AllLines();
  const Pps& pps = handle_->pstPPSList[3];
  EXPECT_EQ(pps.tiles_enabled_flag, 1u);
  EXPECT_EQ(pps.num_tile_columns, 6u);
  EXPECT_EQ(pps.num_tile_rows, 2u);
  // Uniform columns end at (i + 1) * 20 / 6 in integer division: 3, 6, 10, 13, 16, 20. The widths
  // are the differences, so they vary by one and the remainder is spread out instead of being put
  // in the last column.
  const uint32_t expected[6] = {3, 3, 4, 3, 3, 4};
  for (int i = 0; i < 6; ++i) {
    // Tile sizes are kept in the decoder, not in the PPS record, so they must be checked before
    // the next PPS with tiles replaces them.
    EXPECT_EQ(handle_->tileColumnWidth[i], expected[i]) << i;
  }
  EXPECT_EQ(handle_->tileRowHeight[1], 6u);
  int narrow = 0;
  for (const LogLine& l : Harness::Lines()) {
    // Adds 1 for a matching warning and 0 otherwise. Columns of 3 CTBs are 192 samples wide and
    // count; those of 4 are exactly 256 and do not.
    narrow += (l.level == 1 && l.text.find("it should be bigger than 256") != std::string::npos);
  }
  EXPECT_EQ(narrow, 4) << "one warning per column narrower than 256 samples (3 CTBs)";

  PpsFields explicitTiles;
  explicitTiles.tiles = true;
  explicitTiles.uniform = false;
  explicitTiles.tileColsMinus1 = 2;
  explicitTiles.colWidthMinus1 = {4, 5};
  explicitTiles.tileRowsMinus1 = 1;
  explicitTiles.rowHeightMinus1 = {3};
  ASSERT_EQ(Decode(WritePps(explicitTiles)), 0u) << AllLines();
  // The last column and row are not coded but take what is left: 20 - 5 - 6 = 9 columns and 12 - 4
  // = 8 rows.
  EXPECT_EQ(handle_->tileColumnWidth[2], 9u);
  EXPECT_EQ(handle_->tileRowHeight[1], 8u);

  struct Case {
    const char* name;
    std::function<void(PpsFields&)> change;
    const char* line;
  };
  // Several cases rest on the SPS decoded at the top, with 20 CTB columns of 64 samples. An
  // explicit first column of 19 + 1 = 20 leaves 0 for the second, and a merge level of 5 + 2 = 7
  // exceeds the CTB's log2 size of 6. The deblocking offsets are coded halved, so 7 is logged as
  // 14 and -7 as -14.
  const std::vector<Case> cases = {
      {"id 64", [](PpsFields& f) { f.ppsId = 64; }, "pps_pic_parameter_set_id is 64, it should be less than 64"},
      {"id beyond slots", [](PpsFields& f) { f.ppsId = 4; }, "Please enlarge the parameter of iMaxPPSNum"},
      {"sps id beyond", [](PpsFields& f) { f.spsId = 2; }, "pps_seq_parameter_set_id is 2"},
      {"sps missing", [](PpsFields& f) { f.spsId = 1; }, "The ID of SPS that current PPS refered is 1"},
      {"l0 default 16", [](PpsFields& f) { f.l0DefaultMinus1 = 15; }, "num_ref_idx_l0_default_active_minus1 is 15"},
      {"init qp -27", [](PpsFields& f) { f.initQpMinus26 = -27; }, "init_qp_minus26 is -27"},
      {"cb offset 13", [](PpsFields& f) { f.cbQpOffset = 13; }, "pps_cb_qp_offset is 13"},
      {"tiles and wpp", [](PpsFields& f) { f.tiles = true; f.wpp = true; }, "tile and wpp can not be both open"},
      {"21 tile columns", [](PpsFields& f) { f.tiles = true; f.tileColsMinus1 = 20; }, "num_tile_columns is 21"},
      {"one tile", [](PpsFields& f) { f.tiles = true; f.tileColsMinus1 = 0; }, "should not be both equal to 1"},
      {"explicit columns overflow", [](PpsFields& f) { f.tiles = true; f.uniform = false; f.tileColsMinus1 = 1; f.colWidthMinus1 = {19}; f.tileRowsMinus1 = 0; }, "column_width[1] of tile is 0"},
      {"beta 14", [](PpsFields& f) { f.deblockControl = true; f.betaDiv2 = 7; }, "pps_beta_offset is 14"},
      {"tc -14", [](PpsFields& f) { f.deblockControl = true; f.tcDiv2 = -7; }, "pps_tc_offset is -14"},
      {"merge level above ctb", [](PpsFields& f) { f.log2MergeMinus2 = 5; }, "log2_parallel_merge_level is 7"},
  };
  for (const Case& c : cases) {
    Harness::Lines().clear();
    PpsFields f;
    c.change(f);
    EXPECT_EQ(Decode(WritePps(f)), IQZ265DREF_ERR_PPS) << c.name;
    EXPECT_TRUE(Logged(c.line, 0)) << c.name << ": " << AllLines();
  }
}

// The range and screen-content extensions of a PPS: what the slices and the
// adapter later read is stored, over-long lists are cut to what the record
// holds, and the screen-content extension is not looked for behind a
// multi-layer extension it cannot skip.
struct PpsExtensions {
  // Sets the flag bit and nothing more; no multi-layer payload is written, so the screen-content
  // fields sit exactly where such a payload would begin.
  bool multilayer = false;
  uint64_t chromaQpListLenMinus1 = 7;  // eight pairs; the record keeps six
  // Entries per colour component, so the stream carries three times this many values.
  uint64_t paletteInitializers = 2;
};

// Writes a PPS with id 1 field by field in syntax order, for SPS 0. There are no markers between
// fields, so adding, dropping or resizing one write shifts the meaning of everything behind it.
std::vector<uint8_t> WritePpsWithExtensions(const PpsExtensions& x) {
  BitWriter w;
  w.Ue(1);  // pps_pic_parameter_set_id
  w.Ue(0);
  w.U(1, 0);
  w.U(1, 0);
  w.U(3, 0);
  w.U(1, 0);
  w.U(1, 0);
  w.Ue(0);
  w.Ue(0);
  w.Se(0);
  w.U(1, 0);
  // Has to be 1: the range extension carries the transform-skip block size only when transform
  // skip is on.
  w.U(1, 1);  // transform_skip_enabled_flag
  w.U(1, 0);
  w.Se(0);
  w.Se(0);
  for (int i = 0; i < 6; ++i) {
    w.U(1, 0);  // chroma offsets, weighted prediction, bypass, tiles, WPP
  }
  w.U(1, 0);
  w.U(1, 0);  // deblocking control
  w.U(1, 0);
  w.U(1, 0);
  w.Ue(0);
  w.U(1, 0);
  w.U(1, 1);  // pps_extension_present_flag
  w.U(1, 1);  // range
  w.U(1, x.multilayer ? 1 : 0);
  w.U(1, 0);
  w.U(1, 1);  // screen content
  w.U(4, 0);
  w.Ue(1);  // log2_max_transform_skip_block_size_minus2
  w.U(1, 1);
  w.U(1, 1);  // chroma_qp_offset_list_enabled_flag
  w.Ue(1);
  w.Ue(x.chromaQpListLenMinus1);
  // The bound is inclusive because the count is coded minus one. Pair i holds i - 3 and 3 - i, so
  // the values differ by position and a misplaced entry is visible. All eight pairs are in the
  // stream, and a decoder that keeps six must still read the other two to find the next field.
  for (uint64_t i = 0; i <= x.chromaQpListLenMinus1; ++i) {
    w.Se(static_cast<int64_t>(i) - 3);
    w.Se(3 - static_cast<int64_t>(i));
  }
  w.Ue(2);
  w.Ue(1);
  w.U(1, 1);  // pps_curr_pic_ref_enabled_flag
  w.U(1, 1);  // residual_adaptive_colour_transform_enabled_flag
  w.U(1, 1);
  w.Se(-5);
  w.Se(-5);
  w.Se(-3);
  w.U(1, 1);  // pps_palette_predictor_initializers_present_flag
  w.Ue(x.paletteInitializers);
  // With a count of 0 the syntax has no further palette fields. With 129 nothing follows either,
  // since the decoder is expected to refuse on the count itself.
  if (x.paletteInitializers > 0 && x.paletteInitializers <= 128) {
    w.U(1, 0);  // monochrome_palette_flag
    w.Ue(0);
    w.Ue(0);
    // The values rise by one from 0x10 across the components: with two entries they are 10 11,
    // then 12 13, then 14 15 in hex. Component 2, entry 1 is therefore 0x15.
    for (uint64_t i = 0; i < 3 * x.paletteInitializers; ++i) {
      w.U(8, 0x10 + i);
    }
  }
  w.Trailing();
  return Nal(34, w.Bytes());
}

TEST_F(H265HdrTest, PpsRangeAndScreenContentExtensions) {
  Create();
  ASSERT_EQ(Decode(ParamSets(VpsFields{}, SpsFields{}, PpsFields{})), 0u) << AllLines();

  ASSERT_EQ(Decode(WritePpsWithExtensions(PpsExtensions{})), 0u) << AllLines();
  const Pps& p = handle_->pstPPSList[1];
  EXPECT_EQ(p.log2_max_transform_skip_block_size, 3u);
  EXPECT_EQ(p.cross_component_prediction_enabled_flag, 1u);
  EXPECT_EQ(p.diff_cu_chroma_qp_offset_depth, 1u);
  EXPECT_EQ(p.chroma_qp_offset_list_len, 6u) << "eight pairs, six kept";
  // Index 5 is the last pair kept: 5 - 3 = 2 and 3 - 5 = -2.
  EXPECT_EQ(p.cb_qp_offset_list[5], 2);
  EXPECT_EQ(p.cr_qp_offset_list[5], -2);
  EXPECT_EQ(p.log2_sao_offset_scale_luma, 2u);
  EXPECT_EQ(p.log2_sao_offset_scale_chroma, 1u);
  EXPECT_EQ(p.pps_curr_pic_ref_enabled_flag, 1u)
      << "the screen-content extension follows the range one";
  EXPECT_EQ(p.pps_slice_act_qp_offsets_present_flag, 1u);
  // Stored as coded, with the offset of 3 in the name not taken off.
  EXPECT_EQ(p.pps_act_cr_qp_offset_plus3, -3);
  EXPECT_EQ(p.pps_num_palette_predictor_initializers, 2u);
  EXPECT_EQ(p.luma_bit_depth_entry, 8u);
  EXPECT_EQ(p.pps_palette_predictor_initializers[2][1], 0x15)
      << "initialisers are stored one component after the other";
  EXPECT_EQ(p.valid, 1u);

  PpsExtensions behindMultiLayer;
  behindMultiLayer.multilayer = true;
  ASSERT_EQ(Decode(WritePpsWithExtensions(behindMultiLayer)), 0u) << AllLines();
  // The same slot held 1 after the previous decode, so 0 also shows that the old PPS does not
  // shine through when its id is sent again.
  EXPECT_EQ(handle_->pstPPSList[1].pps_curr_pic_ref_enabled_flag, 0u)
      << "screen-content fields read from where a multi-layer extension starts";
  // The range extension comes before the multi-layer one and is still read and stored.
  EXPECT_EQ(handle_->pstPPSList[1].log2_sao_offset_scale_luma, 2u);

  PpsExtensions tooMany;
  tooMany.paletteInitializers = 129;
  Harness::Lines().clear();
  EXPECT_EQ(Decode(WritePpsWithExtensions(tooMany)), IQZ265DREF_ERR_PPS);
  EXPECT_TRUE(Logged("pps_num_palette_predictor_initializer is 129", 0)) << AllLines();
  // The slot was valid before this unit, so a refused PPS also disables the earlier one with the
  // same id.
  EXPECT_EQ(handle_->pstPPSList[1].valid, 0u);
}

}  // namespace
}  // namespace h265test
