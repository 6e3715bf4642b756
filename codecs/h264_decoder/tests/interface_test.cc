// The IQZ264D_ interface: handle checks, unit location, the wait state,
// parameter sets and the memory drawn from the caller.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"

namespace {

using h264_test::Harness;
using h264_test::Nal;
using h264_test::PpsParams;
using h264_test::PpsRbsp;
using h264_test::SpsParams;
using h264_test::SpsRbsp;

// Drives the decoder's public calls with small hand-made units and checks the return code, the
// output fields, the log text and the caller's block list. Most tests go through a harness that
// owns a decoder and keeps its last output; the create test calls the interface directly with its
// own caller state. Parameter sets come from writers whose defaults describe a valid
// 32-sample-wide picture, so a test alters just what it needs. Order matters within a test,
// because one decoder carries its parameter sets, wait state and allocation failures from call to
// call.
TEST(InterfaceTest, CreateChecksItsArguments) {
  h264_test::CallerState state;
  QZ264D_InitParam init{&state, 15, h264_test::TestMalloc, h264_test::TestFree, h264_test::TestLog};
  IQZ264D_HANDLE h = nullptr;
  EXPECT_EQ(IQZ264D_Create(nullptr, &init), IQZ264D_ERR_NULL_ARG);
  QZ264D_InitParam bad = init;
  bad.LogFxn = nullptr;
  EXPECT_EQ(IQZ264D_Create(&h, &bad), IQZ264D_ERR_NO_LOG_FXN);
  bad = init;
  bad.MallocFxn = nullptr;
  EXPECT_EQ(IQZ264D_Create(&h, &bad), IQZ264D_ERR_NO_MALLOC_FXN);
  bad = init;
  bad.FreeFxn = nullptr;
  EXPECT_EQ(IQZ264D_Create(&h, &bad), IQZ264D_ERR_NO_FREE_FXN);
  bad = init;
  bad.iRsolutionInterval = 14;
  EXPECT_EQ(IQZ264D_Create(&h, &bad), IQZ264D_ERR_RESOLUTION_INTERVAL);
  // Walks the failure point through the first six allocations. The counter restarts each round, so
  // round 2 lets two allocations pass and fails the third. A create that made fewer than six would
  // succeed in the last rounds and trip the check.
  for (int64_t fail = 0; fail < 6; ++fail) {
    state.fail_after = fail;
    state.allocations = 0;
    EXPECT_EQ(IQZ264D_Create(&h, &init), IQZ264D_ERR_MALLOC) << "failing allocation " << fail;
    EXPECT_TRUE(state.live.empty()) << "create must release what it took, failing at " << fail;
  }
}

TEST(InterfaceTest, DecodeChecksHandleAndArguments) {
  Harness h;
  ASSERT_EQ(h.create_result(), IQZ264D_OK);
  QZ264D_OutArgs out{};
  std::vector<uint8_t> buf = {0, 0, 0, 1, 9, 0xF0};
  QZ264D_InArgs in{buf.data(), 6, 1};
  EXPECT_EQ(IQZ264D_Decode(nullptr, &in, &out), IQZ264D_ERR_NULL_HANDLE);
  EXPECT_EQ(IQZ264D_Decode(h.handle(), nullptr, &out), IQZ264D_ERR_NULL_ARG);
  EXPECT_EQ(IQZ264D_Decode(h.handle(), &in, nullptr), IQZ264D_ERR_NULL_ARG);
  QZ264D_InArgs no_stream{nullptr, 6, 1};
  EXPECT_EQ(IQZ264D_Decode(h.handle(), &no_stream, &out), IQZ264D_ERR_NULL_STREAM);
  // A zeroed 256-byte block gives the handle check real memory to read, so the refusal has to come
  // from its content and not from a null pointer.
  uint32_t junk[64] = {};
  EXPECT_EQ(IQZ264D_Decode(reinterpret_cast<IQZ264D_HANDLE>(junk), &in, &out),
            IQZ264D_ERR_BAD_HANDLE);
}

TEST(InterfaceTest, UnitsAreLocatedAndCounted) {
  Harness h;
  EXPECT_EQ(h.Decode({0, 0, 0, 1, 9, 0xF0}), IQZ264D_OK) << "access unit delimiter";
  EXPECT_EQ(h.out().iPicReady, 0);
  EXPECT_EQ(h.out().iBytesUsed, 6);
  EXPECT_EQ(h.out().uiNalType, 9u);

  // Five bytes are refused on length alone, although they hold a start code and a unit, and none
  // of them is counted as used.
  EXPECT_EQ(h.Decode({0, 0, 1, 9, 0xF0}), IQZ264D_ERR_STREAM_SIZE);
  EXPECT_EQ(h.out().iBytesUsed, 0);

  // A start code does exist at offset 1, but single mode accepts one at offset 0 only. The error
  // still reports all seven bytes as used.
  EXPECT_EQ(h.Decode({1, 0, 0, 1, 9, 0xF0, 0}), IQZ264D_ERR_NAL) << "single mode needs a start code";
  EXPECT_EQ(h.out().iBytesUsed, 7);

  EXPECT_EQ(h.Decode({0, 0, 0, 1, 9, 0xF0, 0, 0, 0}), IQZ264D_OK);
  EXPECT_EQ(h.out().iBytesUsed, 6) << "zero bytes behind a 4-byte code's unit are dropped";

  EXPECT_EQ(h.Decode({5, 0, 0, 1, 9, 0xF0, 0, 0, 1, 9}, false), IQZ264D_OK) << "search mode";
  // The unit runs from the start code at offset 1 up to the next one at offset 6. That makes 5
  // bytes, so the stray byte in front is not counted.
  EXPECT_EQ(h.out().iBytesUsed, 5);
  EXPECT_EQ(h.Decode({5, 0, 0, 1, 9, 0xF0, 7, 7}, false), IQZ264D_ERR_NAL)
      << "search mode needs the next start code";
}

TEST(InterfaceTest, SlicesNeedParameterSets) {
  Harness h;
  // 0x41 is nal_ref_idc 2 with type 1. 0x9A reads as 1, 00110, 1: first macroblock 0, slice type 5
  // (P) and parameter set id 0.
  const std::vector<uint8_t> p_slice = {0, 0, 0, 1, 0x41, 0x9A, 0x00, 0x10};
  EXPECT_EQ(h.Decode(p_slice), IQZ264D_ERR_NO_SPS);
  EXPECT_EQ(h.Decode(Nal(3, 7, SpsRbsp(SpsParams{}))), IQZ264D_OK);
  EXPECT_EQ(h.out().iFrameType, 3);
  EXPECT_EQ(h.out().iWidth, 32);
  EXPECT_EQ(h.out().iStride, 32 + 64);
  EXPECT_EQ(h.Decode(p_slice), IQZ264D_ERR_NO_PPS);
}

TEST(InterfaceTest, ReservedReferenceUnitStartsTheWaitState) {
  Harness h;
  // Both parameter sets are loaded first, so the later refusal of the P slice cannot be put down
  // to a missing set.
  ASSERT_EQ(h.Decode(Nal(3, 7, SpsRbsp(SpsParams{}))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_OK);
  EXPECT_EQ(h.Decode({0, 0, 0, 1, 0x0D, 0x80}), IQZ264D_ERR_NAL) << "type 13, nal_ref_idc 0";
  EXPECT_FALSE(h.Logged("waiting for I slice"));
  EXPECT_EQ(h.Decode({0, 0, 0, 1, 0x2D, 0x80}), IQZ264D_ERR_NAL) << "type 13, nal_ref_idc 1";
  EXPECT_TRUE(h.Logged("IQZ264D_Decode :ref nal type err,waiting for I slice!"));
  EXPECT_EQ(h.Decode({0, 0, 0, 1, 0x41, 0x9A, 0x00, 0x10}), IQZ264D_ERR_NAL)
      << "P slices are refused while waiting";
  EXPECT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_OK) << "a PPS ends the wait";
}

TEST(InterfaceTest, VersionAndLongIndexOnAFreshDecoder) {
  QZ264_VersionInfo v{};
  ASSERT_EQ(IQZ264D_GetVersion(&v), IQZ264D_OK);
  EXPECT_STREQ(v.CodecVersion, "LOG-Zorvia Video CODEC_BUSINESS 2.2.1_QZ264Dec");
  EXPECT_STREQ(v.ReleaseTime, "2019.11.05");
  EXPECT_EQ(v.uiCompileVersion, 4u);
  EXPECT_EQ(sizeof(QZ264_VersionInfo), 80u);
  Harness h;
  int32_t pocs[32];
  // Starts at a value other than 0, so the check below proves that the call wrote it.
  int32_t sei = 7;
  ASSERT_EQ(IQZ264D_GetLongIndex(h.handle(), pocs, &sei), IQZ264D_OK);
  for (int32_t p : pocs) {
    EXPECT_EQ(p, -1);
  }
  EXPECT_EQ(sei, 0);
  // An SEI whose payload starts with 00101 carries the value 4.
  EXPECT_EQ(h.Decode({0, 0, 0, 1, 6, 0x2C}), IQZ264D_OK);
  // 0x2C is 00101 followed by 100. Two leading zeros and then binary 101 give 5, less 1 is 4.
  ASSERT_EQ(IQZ264D_GetLongIndex(h.handle(), pocs, &sei), IQZ264D_OK);
  EXPECT_EQ(sei, 4);
}

struct SpsCase {
  const char* name;
  SpsParams sps;
  uint32_t code;
};

TEST(ParameterSetTest, SpsLimits) {
  // Applies one change to a fresh default set, so a row differs from an accepted SPS only in the
  // fields it names.
  auto with = [](auto change) {
    SpsParams p;
    change(p);
    return p;
  };
  // Several rows sit on either side of a limit: 240x135 macroblocks pass and 241x135 do not. The
  // crop row asks for 9 + 8 = 17 units, one more than half of the default width of 32.
  const SpsCase cases[] = {
      {"profile 88", with([](SpsParams& p) { p.profile_idc = 88; }), IQZ264D_ERR_SPS_PROFILE},
      {"level 14", with([](SpsParams& p) { p.level_idc = 14; }), IQZ264D_ERR_SPS},
      {"level 9", with([](SpsParams& p) { p.level_idc = 9; }), IQZ264D_OK},
      {"level 52", with([](SpsParams& p) { p.level_idc = 52; }), IQZ264D_ERR_SPS_LEVEL},
      {"one macroblock wide", with([](SpsParams& p) { p.width_mbs = 1; }), IQZ264D_ERR_SPS_PIC_SIZE},
      {"3840x2160", with([](SpsParams& p) { p.width_mbs = 240; p.height_mbs = 135; }), IQZ264D_OK},
      {"241x135", with([](SpsParams& p) { p.width_mbs = 241; p.height_mbs = 135; }),
       IQZ264D_ERR_SPS_PIC_SIZE},
      {"17 reference frames", with([](SpsParams& p) { p.num_ref_frames = 17; }),
       IQZ264D_ERR_SPS_REF_FRAMES},
      {"fields", with([](SpsParams& p) { p.frame_mbs_only = false; }), IQZ264D_ERR_SPS_FIELD},
      {"4:0:0", with([](SpsParams& p) { p.profile_idc = 100; p.chroma_format_idc = 0; }),
       IQZ264D_ERR_SPS},
      {"crop beyond half", with([](SpsParams& p) { p.crop = true; p.crop_left = 9; p.crop_right = 8; }),
       IQZ264D_ERR_SPS},
  };
  for (const SpsCase& c : cases) {
    // A new decoder per row keeps an SPS accepted earlier from influencing the next result.
    Harness h;
    EXPECT_EQ(h.Decode(Nal(3, 7, SpsRbsp(c.sps))), c.code) << c.name;
  }
}

TEST(ParameterSetTest, PpsLimitsAndShortPps) {
  Harness h;
  h264_test::BitWriter w;
  w.Ue(0);
  w.Ue(0);
  w.U(1, 0);
  w.U(1, 0);
  w.Ue(1);  // two slice groups
  w.Ue(0);
  w.Trailing();
  EXPECT_EQ(h.Decode(Nal(3, 8, w.Bytes())), IQZ264D_ERR_PPS);
  EXPECT_TRUE(h.Logged("decode_pps : num_slice_groups_minus1 is not 0!"));
  PpsParams offset;
  // The standard allows -12 to 12, so 13 is the first value out of range.
  offset.chroma_qp_index_offset = 13;
  EXPECT_EQ(h.Decode(Nal(3, 8, PpsRbsp(offset))), IQZ264D_ERR_PPS);
  EXPECT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_OK);
}

TEST(MemoryTest, DeleteReturnsEveryBlock) {
  h264_test::CallerState* state = nullptr;
  {
    Harness h;
    state = &h.state();
    ASSERT_EQ(h.Decode(Nal(3, 7, SpsRbsp(SpsParams{}))), IQZ264D_OK);
    ASSERT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_OK);
    h.Release();
    // Read while the harness is still in scope, since the state is reached through it.
    EXPECT_TRUE(state->live.empty()) << "delete leaves " << state->live.size() << " blocks";
  }
}

TEST(MemoryTest, AFailedAllocationDisablesTheDecoder) {
  Harness h;
  // Setting the limit to the number of allocations already made lets the next one fail.
  h.state().fail_after = h.state().allocations;  // the SPS record fails
  EXPECT_EQ(h.Decode(Nal(3, 7, SpsRbsp(SpsParams{}))), IQZ264D_ERR_MALLOC);
  // With the injected failure lifted, the second error can only come from what the decoder
  // remembers.
  h.state().fail_after = -1;
  EXPECT_EQ(h.Decode(Nal(3, 8, PpsRbsp(PpsParams{}))), IQZ264D_ERR_MALLOC)
      << "the manager refuses every later allocation";
}

}  // namespace
