// The channel functions through the flat interface: the encoder's parameter
// checks and their in-place corrections, the decoder's type and size
// checks, the render's merged-window rules, the capture parameter ranges
// and the length checks of both frame entries (capture and decoder input)
// before any byte is read.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"

namespace oxe_channel_functions_test {
namespace {

using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::TestEncoderParams;

// Each test runs with an engine that SetUp has already started, so a body can go straight to
// creating channels. The helpers are static because some callers are lambdas without captures that
// become plain function pointers, and those have no fixture object to call through.
class ChannelFunctions : public EngineFixture {
 protected:
  // The base set-up runs first and Start second, so test bodies don't call Start themselves.
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }
  // Hands back a copy, so a caller can take a valid set and spoil one field of it. The refusal
  // cases do this with the payload type, the frame rate and the data channel flag.
  static OXE_V_ENC_PARAMS Params(int32_t type, uint32_t w, uint32_t h, uint32_t kbit) {
    return TestEncoderParams(static_cast<uint32_t>(type), w, h, kbit, 0, 96);
  }
  // An H.264 decoder's parameters for pictures up to 640x360.
  static OXE_V_DEC_PARAMS DecParams(uint32_t payloadType) {
    OXE_V_DEC_PARAMS p;
    // Zeroing first leaves the fields not named here, such as bDataChannel and uiLtrMaxNum, at 0
    // instead of at whatever the stack held.
    memset(&p, 0, sizeof(p));
    p.eCodecType = 2000;
    p.uiPayloadType = payloadType;
    p.uiMaxWidth = 640;
    p.uiMaxHeight = 360;
    return p;
  }
  // The smallest frame a started decoder of payload type 96 takes: an
  // access-unit delimiter, written into the caller's bytes.
  static OXE_V_DEC_INPUT_FRAME DelimiterFrame(uint8_t (&delimiter)[6]) {
    const uint8_t unit[6] = {0, 0, 0, 1, 9, 0xF0};
    memcpy(delimiter, unit, sizeof(unit));
    OXE_V_DEC_INPUT_FRAME f;
    memset(&f, 0, sizeof(f));
    // The frame only points at the caller's array and owns nothing, so the array must outlive each
    // use of the frame. That is why callers declare the six bytes next to the frame and keep both
    // in the same scope.
    f.pcData = delimiter;
    // The parameter is a reference to an array, so sizeof gives 6. With a plain pointer parameter
    // it would give the size of the pointer.
    f.uiLength = sizeof(delimiter);
    // This is the same 96 that callers give DecParams for the decoder they feed. A test that sets
    // up another payload type can't assume that this frame is taken.
    f.ucFrameFlag = 96;
    return f;
  }
};

// SetParams takes the set by pointer and writes its corrections and the automatic levels back into
// it, so the checks read the caller's own p after the call.
TEST_F(ChannelFunctions, EncoderParametersAreCheckedAndCorrectedInPlace) {
  struct Case {
    const char* name;
    int32_t type;
    uint32_t w, h, kbit;
    uint32_t levels;  // automatic levels filled
    uint32_t first_w, last_w;
    // Worked values: 1280 halves to 640, 767 halves to 383 with the remainder dropped, and 768
    // with three levels starts at a quarter, 192. Area alone doesn't choose the level count, since
    // 767x1080 has more pixels than 768x768 but one level fewer. The last rate agrees with 320 x
    // 180 x 12 bits = 691 whole kbit a picture, times 30 fps, divided by 5 = 4146. Dropping the
    // fraction only at the end would give 4147.
    uint32_t want_w, want_kbit;
  } cases[] = {
      {"720p: half and full size", 1000, 1280, 720, 1500, 2, 640, 1280, 1280, 1500},
      {"768x768: three levels", 1000, 768, 768, 1500, 3, 192, 768, 768, 1500},
      {"767x1080: two levels", 1000, 767, 1080, 1500, 2, 383, 767, 767, 1500},
      {"SVC width 1282 aligned down", 1020, 1282, 720, 1500, 2, 641, 1282, 1280, 1500},
      {"rate above one fifth of raw", 1000, 320, 180, 30000, 1, 320, 320, 320, 4146},
  };
  for (const Case& c : cases) {
    // A new encoder for each row keeps what one call stored from influencing the next.
    OXE_V_HANDLE enc = nullptr;
    ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0) << c.name;
    OXE_V_ENC_PARAMS p = Params(c.type, c.w, c.h, c.kbit);
    // A corrected set still returns 0, so the return value doesn't tell the caller that something
    // changed. Only reading p back, or the log, shows it.
    EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0) << c.name;
    EXPECT_EQ(p.uiResolutionLevel, c.levels) << c.name;
    // For type 1020 the first level is aligned down to 16 as well: 641 % 16 is 1, so 640 is
    // expected. The other types keep an odd width such as 383.
    EXPECT_EQ(p.stResolutionArch[0].uiWidth, c.first_w - (c.type == 1020 ? c.first_w % 16 : 0))
        << c.name;
    EXPECT_EQ(p.stResolutionArch[0].uiMinFrameRate, 15u) << c.name;
    // Levels are filled from the smallest up, so the last filled entry, index levels - 1, is the
    // full-size one. The minimum rate is checked on the first entry and the maximum on this one.
    EXPECT_EQ(p.stResolutionArch[c.levels - 1].uiMaxFrameRate, 30u) << c.name;
    EXPECT_EQ(p.uiWidth, c.want_w) << c.name;
    EXPECT_EQ(p.uiBitRate, c.want_kbit) << c.name;
    EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0) << c.name;
  }
  // The SVC width's two warnings: the misalignment, then the new width.
  EXPECT_TRUE(ApiLogHas("Input width(1282) is not align(16)"));
  EXPECT_TRUE(ApiLogHas("Input width change to (1280)!"));
}

// Each row differs in one value from a 640x360, 800 kbit/s set of type 1000, which other tests see
// accepted, so the refusal can only come from that value.
TEST_F(ChannelFunctions, EncoderRefusals) {
  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  struct Case {
    const char* name;
    OXE_V_ENC_PARAMS p;
    int32_t want;
  } cases[] = {
      {"unknown codec", Params(1005, 640, 360, 800), OXE_V_ERR_BAD_PARAM},
      {"payload type 0", [] { auto p = Params(1000, 640, 360, 800); p.uiPayloadType = 0; return p; }(),
       OXE_V_ERR_BAD_PARAM},
      {"31 fps", [] { auto p = Params(1000, 640, 360, 800); p.fFrameRate = 31; return p; }(),
       OXE_V_ERR_BAD_PARAM},
      {"width 89", Params(1000, 89, 360, 800), OXE_V_ERR_BAD_PARAM},
      {"11 kbit/s", Params(1000, 640, 360, 11), OXE_V_ERR_BAD_PARAM},
      {"data channel in CBR", [] { auto p = Params(1000, 640, 360, 800); p.bDataChannel = 1; return p; }(),
       OXE_V_ERR_BAD_PARAM},
  };
  // One encoder serves all the rows, because a refused set is meant to leave nothing behind on it.
  for (Case& c : cases) EXPECT_EQ(OXE_V_Encoder_SetParams(enc, &c.p), c.want) << c.name;
  // This shows that none of the refused sets was stored: the encoder still counts as having no
  // parameters.
  EXPECT_EQ(OXE_V_Encoder_Start(enc), OXE_V_ERR_PARAMS_NOT_SET);
  EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
  // The handle is no longer known after the first delete, so a second delete reports a bad handle.
  EXPECT_EQ(OXE_V_Encoder_Delete(enc), OXE_V_ERR_BAD_HANDLE);
}

// Seven encoders can exist at once. Tests that create encoders have to stay within that number or
// delete some on the way.
TEST_F(ChannelFunctions, EighthEncoderIsRefused) {
  OXE_V_HANDLE enc[8] = {};
  for (int i = 0; i < 7; ++i) ASSERT_EQ(OXE_V_Encoder_Create(&enc[i]), 0) << i;
  {
    // Refused before any record or engine channel is made.
    rtc_testing::AllocScope allocations;
    EXPECT_EQ(OXE_V_Encoder_Create(&enc[7]), OXE_V_ERR_NO_FREE_CHANNEL);
    // The count is taken inside the scope, right after the refused call, so it covers that call
    // and not the seven creations before it.
    EXPECT_EQ(allocations.Count(), 0u);
  }
  // The refused call leaves the caller's handle as it was, here null from the array's initializer.
  EXPECT_EQ(enc[7], nullptr);
  // The teardown of the engine deletes what is left.
}

TEST_F(ChannelFunctions, ArsFrameRatesAreOrderedAndKept) {
  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  OXE_V_ENC_PARAMS p = Params(1000, 640, 360, 800);
  ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
  // The last two values, 20 and 25, are the frame rates in the wrong order. The call accepts them
  // and lowers the higher one, so both read back as 20.
  OXE_V_ARS_PARAMS ars = {1, 0, 1, 800, 100, 20, 25};
  EXPECT_EQ(OXE_V_Encoder_SetArsParams(enc, 1, &ars), 0);
  EXPECT_EQ(ars.uiMinFrameRate, 20u);
  OXE_V_ARS_PARAMS back;
  // Filling with 0xff, and starting the flag at 0, makes sure that the values checked below were
  // written by the call and weren't there before.
  memset(&back, 0xff, sizeof(back));
  tBOOL on = 0;
  EXPECT_EQ(OXE_V_Encoder_GetArsParams(enc, &on, &back), 0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(back.uiMinFrameRate, 20u);
  EXPECT_EQ(back.uiMaxFrameRate, 20u);
  // The fourth value rises from the accepted 800 to 8001. Unlike the frame rates, it is refused
  // and not corrected.
  OXE_V_ARS_PARAMS bad = {1, 0, 1, 8001, 100, 30, 15};
  EXPECT_EQ(OXE_V_Encoder_SetArsParams(enc, 1, &bad), OXE_V_ERR_BAD_PARAM);
}

// The quality-mode ranges land in the levels the resolution selector reads:
// without them every level caps the encoder's rate to nothing.
TEST_F(ChannelFunctions, QualityModeRangesReachTheLevels) {
  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  OXE_V_ENC_PARAMS p = Params(1000, 1280, 720, 1500);
  // This call has to come first: it fills the two levels of a 1280x720 picture, whose sizes the
  // quality ranges must later leave alone.
  ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &p), 0);
  // Only the level count and the first range vary. The second range stays at a valid 300 to 1500,
  // so in the two-level rows a refusal comes from the first range.
  auto quality = [](uint16_t levels, uint16_t min0, uint16_t max0) {
    OXE_V_QM_PARAMS q;
    memset(&q, 0, sizeof(q));
    q.uiResolutionLevel = levels;
    q.qmRateArch[0] = {min0, max0};
    q.qmRateArch[1] = {300, 1500};
    return q;
  };
  // The last row combines two things refused in the rows above, a level count of 0 and a range
  // from 600 down to 100, yet expects 0 because the mode is being switched off.
  struct Case {
    const char* name;
    tBOOL enable;
    OXE_V_QM_PARAMS q;
    int32_t want;
  } refusals[] = {
      {"no level", 1, quality(0, 100, 600), OXE_V_ERR_BAD_PARAM},
      {"twelve levels", 1, quality(12, 100, 600), OXE_V_ERR_BAD_PARAM},
      {"maximum below minimum", 1, quality(2, 600, 100), OXE_V_ERR_BAD_PARAM},
      {"minimum below 12", 1, quality(2, 11, 600), OXE_V_ERR_BAD_PARAM},
      {"maximum above 8000", 1, quality(2, 100, 8001), OXE_V_ERR_BAD_PARAM},
      {"switched off: nothing checked", 0, quality(0, 600, 100), 0},
  };
  for (Case& c : refusals) {
    EXPECT_EQ(OXE_V_Encoder_SetQulityModeParams(enc, c.enable, &c.q), c.want) << c.name;
  }
  EXPECT_EQ(OXE_V_Encoder_SetQulityModeParams(enc, 1, nullptr), OXE_V_ERR_BAD_PARAM);
  // The handle is a pointer to the channel's record. The test reads the engine's channel number
  // from it so that it can ask the engine itself what arrived, not just trust the return codes.
  const int32_t channel = static_cast<oxe_engine::OxeEncoderChannel*>(enc)->channel_id;
  oxe_engine::ArsParamRecord ars;
  ASSERT_EQ(oxe_engine::OxeBase()->GetArsParam(channel, &ars), 0);
  // In a level's row, index 0 is the width, 4 the minimum rate and 5 the maximum, as the checks
  // below show. The switched-off call ran before this too, so it also has to leave the maximum at
  // 0.
  EXPECT_EQ(ars.levels[0][5], 0u) << "a refused call changes nothing";

  OXE_V_QM_PARAMS good = quality(2, 100, 600);
  ASSERT_EQ(OXE_V_Encoder_SetQulityModeParams(enc, 1, &good), 0);
  ASSERT_EQ(oxe_engine::OxeBase()->GetArsParam(channel, &ars), 0);
  EXPECT_EQ(ars.qualityMode, 1u);
  EXPECT_EQ(ars.levelCount, 2u) << "the levels' sizes stay";
  EXPECT_EQ(ars.levels[1][0], 1280u);
  EXPECT_EQ(ars.levels[0][4], 100u);
  EXPECT_EQ(ars.levels[0][5], 600u);
  EXPECT_EQ(ars.levels[1][4], 300u);
  EXPECT_EQ(ars.levels[1][5], 1500u);
  // The parameters are good and only the handle is wrong: it is the address of the parameter
  // block, which isn't a channel.
  EXPECT_EQ(OXE_V_Encoder_SetQulityModeParams(reinterpret_cast<OXE_V_HANDLE>(&good), 1, &good),
            OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
}

TEST_F(ChannelFunctions, DecoderParameterChecks) {
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_DEC_PARAMS back;
  // Before a first accepted set, both reading the parameters and starting report that they are
  // missing.
  EXPECT_EQ(OXE_V_Decoder_GetParams(dec, &back), OXE_V_ERR_PARAMS_NOT_SET);
  EXPECT_EQ(OXE_V_Decoder_Start(dec), OXE_V_ERR_PARAMS_NOT_SET);
  // Unlike the encoder, which answers these mistakes with one general code, the decoder has a
  // separate code for each field, so every row names the exact one. The rows that are accepted
  // stand last because the check after the loop depends on them.
  struct Case {
    const char* name;
    uint32_t data, type, pt, w, h, ltr;
    int32_t want;
  } cases[] = {
      {"type 2033", 0, 2033, 96, 1280, 720, 0, OXE_V_ERR_DEC_CODEC_TYPE},
      {"width 3841", 0, 2000, 96, 3841, 720, 0, OXE_V_ERR_DEC_MAX_WIDTH},
      {"11 long-term refs", 1, 2030, 96, 1280, 720, 11, OXE_V_ERR_DEC_LTR_COUNT},
      {"payload type 128", 0, 2000, 128, 1280, 720, 0, OXE_V_ERR_DEC_PAYLOAD_TYPE},
      {"height 2177", 0, 2000, 96, 1280, 2177, 0, OXE_V_ERR_DEC_MAX_HEIGHT},
      {"H.265 area too small", 0, 2030, 96, 89, 90, 0, OXE_V_ERR_DEC_SIZE},
      {"defaults", 0, 2000, 1, 1920, 1200, 0, 0},
      {"720p H.264", 0, 2000, 96, 1280, 720, 0, 0},
  };
  // The same decoder goes through all the rows, so the accepted ones also show that earlier
  // refusals don't block it.
  for (const Case& c : cases) {
    OXE_V_DEC_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.bDataChannel = c.data;
    p.eCodecType = c.type;
    p.uiPayloadType = c.pt;
    p.uiMaxWidth = c.w;
    p.uiMaxHeight = c.h;
    p.uiLtrMaxNum = c.ltr;
    EXPECT_EQ(OXE_V_Decoder_SetParams(dec, &p), c.want) << c.name;
  }
  ASSERT_EQ(OXE_V_Decoder_GetParams(dec, &back), 0);
  // Two rows are accepted, first with payload type 1 and then with 96. Reading back 96 shows that
  // a later set replaces the earlier one.
  EXPECT_EQ(back.uiPayloadType, 96u);
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

TEST_F(ChannelFunctions, DecoderInputIsCheckedBeforeAnyByteIsRead) {
  uint8_t bytes[16] = {};
  OXE_V_DEC_INPUT_FRAME frame;
  memset(&frame, 0, sizeof(frame));
  frame.pcData = bytes;
  frame.uiLength = sizeof(bytes);
  EXPECT_EQ(OXE_V_Decoder_InputData(nullptr, &frame), OXE_V_ERR_BAD_HANDLE);
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  // The frame is well formed here, so the answer depends on the channel's state alone.
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, &frame), OXE_V_ERR_NOT_STARTED);
  OXE_V_DEC_PARAMS p = DecParams(96);
  ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &p), 0);
  ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
  OXE_V_DEC_INPUT_FRAME bad = frame;
  bad.pcData = nullptr;
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, &bad), OXE_V_ERR_BAD_PARAM) << "length without bytes";
  bad = frame;
  // 0x80000000 is 2^31, the first length that no longer fits a signed 32-bit integer. Only 16
  // bytes stand behind the pointer, so the refusal has to come from the number itself.
  bad.uiLength = 0x80000000u;
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, &bad), OXE_V_ERR_BAD_PARAM) << "length past 2 GiB";
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, nullptr), OXE_V_ERR_BAD_PARAM);
  // Garbage bytes reach the decoder and are refused or dropped there.
  (void)OXE_V_Decoder_InputData(dec, &frame);
  // The address of a live local buffer is readable memory but isn't a channel, so the handle must
  // be refused by look-up and not by what its bytes contain.
  OXE_V_HANDLE foreign = bytes;
  EXPECT_EQ(OXE_V_Decoder_InputData(foreign, &frame), OXE_V_ERR_BAD_HANDLE);
  // The decoder is still started here. Delete doesn't need a Stop before it.
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, &frame), OXE_V_ERR_BAD_HANDLE);
}

TEST_F(ChannelFunctions, MergedWindowRules) {
  static int window;
  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
  // A merged stream needs the window's resolution first, so the order is create, set the
  // resolution, then add. A good decoder handle doesn't change that.
  EXPECT_EQ(OXE_V_Render_AddStream_Ex(render, dec, &merge), OXE_V_ERR_NO_WINDOW_RESOLUTION);
  // The first row has an odd width. The second has the height 722, which is even but not a
  // multiple of 4, so an even number isn't enough.
  OXE_V_RENDER_MERGE_PARAMS sizes[] = {{1281, 720, 1280, 720}, {1280, 722, 1280, 720}};
  for (OXE_V_RENDER_MERGE_PARAMS& s : sizes) {
    EXPECT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &s), OXE_V_ERR_NOT_ALIGNED);
  }
  // The alignment rule covers the first two values only: 1281 and 3 pass in the last two places.
  OXE_V_RENDER_MERGE_PARAMS good = {1280, 720, 1281, 3};
  EXPECT_EQ(OXE_V_Render_SetWindowResolution_Ex(render, &good), 0);
  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  // The resolution is set by now, so the refusal is about the handle: a capture channel can't be
  // merged, and an encoder below can't be added as a stream at all.
  EXPECT_EQ(OXE_V_Render_AddStream_Ex(render, cap, &merge), OXE_V_ERR_BAD_HANDLE);
  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  EXPECT_EQ(OXE_V_Render_AddStream(render, enc), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Render_Delete(render), 0);
  EXPECT_EQ(OXE_V_Render_Delete(render), OXE_V_ERR_BAD_HANDLE);
}

TEST_F(ChannelFunctions, CameraParameterRangesAndChannelLimits) {
  OXE_V_CAMERA_INFO camera;
  memset(&camera, 0, sizeof(camera));
  snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.back.0");
  OXE_V_HANDLE cams[3] = {};
  ASSERT_EQ(OXE_V_Capture_Create(&cams[0], &camera, 0), 0);
  // The first word of a capture channel's record is its id, which is why the handle can be read as
  // an int32_t. Ids start at 4097 for the first slot and go up by one per slot.
  EXPECT_EQ(*static_cast<int32_t*>(cams[0]), 4097);
  struct Case {
    const char* name;
    uint32_t w, h, fps;
    int32_t want;
  } cases[] = {
      {"width 89", 89, 360, 30, OXE_V_ERR_BAD_PARAM},
      {"width 3841", 3841, 360, 30, OXE_V_ERR_BAD_PARAM},
      {"height 2161", 640, 2161, 30, OXE_V_ERR_BAD_PARAM},
      {"1 fps", 640, 360, 1, OXE_V_ERR_BAD_PARAM},
      {"31 fps", 640, 360, 31, OXE_V_ERR_BAD_PARAM},
      {"90 x 2160 at 30", 90, 2160, 30, 0},
  };
  // The accepted row sits on three limits at once: width 90, height 2160 and 30 fps. The rows
  // above it go one step beyond them, with 89, 2161 and 31.
  for (const Case& c : cases) {
    OXE_V_CAPTURE_PARAMS p;
    memset(&p, 0, sizeof(p));
    p.uiWidth = c.w;
    p.uiHeight = c.h;
    p.uiFrameRate = c.fps;
    // Any value other than 1 would do here. The accepted row checks that it is rewritten in the
    // caller's struct.
    p.eCaptureSource = 2;
    EXPECT_EQ(OXE_V_Capture_SetParams(cams[0], &p), c.want) << c.name;
    if (c.want == 0) {
      EXPECT_EQ(p.eCaptureSource, 0u) << "a source other than 1 becomes 0";
    }
  }
  snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.front.1");
  ASSERT_EQ(OXE_V_Capture_Create(&cams[1], &camera, 0), 0);
  EXPECT_EQ(*static_cast<int32_t*>(cams[1]), 4098);
  // Channels with a camera have a limit of two, apart from the four slots of the table. External
  // channels, created with a null camera, don't count towards it.
  EXPECT_EQ(OXE_V_Capture_Create(&cams[2], &camera, 0), OXE_V_ERR_NO_FREE_CHANNEL)
      << "a third camera channel though slots are free";
  // Deleting this channel gives back both its slot and its place among the two cameras. The
  // external channel below takes the slot, and the camera channel further down uses the place.
  EXPECT_EQ(OXE_V_Capture_Delete(cams[0]), 0);
  OXE_V_HANDLE external = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&external, nullptr, 0), 0);
  EXPECT_EQ(*static_cast<int32_t*>(external), 4097) << "the freed slot is taken again";
  // Ids follow the slots up to the fourth: 4099 and 4100, then the table is
  // full.
  OXE_V_HANDLE more[3] = {};
  ASSERT_EQ(OXE_V_Capture_Create(&more[0], nullptr, 0), 0);
  EXPECT_EQ(*static_cast<int32_t*>(more[0]), 4099);
  snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", "camera.back.0");
  // A camera channel is allowed again because only the front one is still alive. It takes the
  // fourth and last slot.
  ASSERT_EQ(OXE_V_Capture_Create(&more[1], &camera, 0), 0);
  EXPECT_EQ(*static_cast<int32_t*>(more[1]), 4100);
  EXPECT_EQ(OXE_V_Capture_Create(&more[2], nullptr, 0), OXE_V_ERR_NO_FREE_CHANNEL);
}

TEST_F(ChannelFunctions, ExternalFramesAreCheckedBeforeAnyByteIsRead) {
  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Capture_Start(cap), 0);
  // This is 90 x 91 x 3 / 2 = 12285 bytes. A 90x90 picture needs 12150 and fits, and so would
  // 89x91, so that row is refused for its width and not for its length. A 640x480 picture would
  // need 460800.
  std::vector<uint8_t> small(90 * 91 * 3 / 2);
  struct Case {
    const char* name;
    uint32_t format, w, h, len;
    bool refused;
  } cases[] = {
      {"89 x 91", 100, 89, 91, static_cast<uint32_t>(small.size()), true},
      {"90 x 90", 100, 90, 90, static_cast<uint32_t>(small.size()), false},
      {"7681 x 4320", 100, 7681, 4320, static_cast<uint32_t>(small.size()), true},
      {"sides whose product wraps", 100, 65536, 65537, static_cast<uint32_t>(small.size()), true},
      {"raw type 99", 99, 90, 90, static_cast<uint32_t>(small.size()), true},
      {"raw type 203", 203, 90, 90, static_cast<uint32_t>(small.size()), true},
      {"I420 longer than its buffer says", 100, 640, 480, static_cast<uint32_t>(small.size()), true},
  };
  for (const Case& c : cases) {
    OXE_V_EXTERNAL_FRAME f;
    memset(&f, 0, sizeof(f));
    f.eVideoFormat = c.format;
    f.uiWidth = c.w;
    f.uiHeight = c.h;
    f.pData = small.data();
    f.uiDataLen = c.len;
    // The 90x90 rows of type 99 and 203 use the same size and length as the accepted row of type
    // 100, so their refusal depends on the format alone.
    const int32_t r = OXE_V_Capture_InputData(cap, &f);
    if (c.refused) {
      EXPECT_EQ(r, OXE_V_ERR_BAD_PARAM) << c.name;
    } else {
      EXPECT_EQ(r, 0) << c.name;
    }
  }
  // The largest picture passes the checks (it reaches the capturer).
  std::vector<uint8_t> big(7680u * 4320u * 3 / 2, 128);
  OXE_V_EXTERNAL_FRAME f = oxe_engine_testing::I420Frame(big, 7680, 4320);
  // Only the parameter refusal is ruled out. What the capturer then answers for a picture of this
  // size isn't part of the test.
  EXPECT_NE(OXE_V_Capture_InputData(cap, &f), OXE_V_ERR_BAD_PARAM);
}

TEST_F(ChannelFunctions, CompressedFrameKeepsItsOwnLength) {
  // A 2 KB JPEG announced as 640x480: the engine is given the real length,
  // never w x h x 3 / 2, so nothing reads past the caller's 2 KB (the
  // address sanitizer would stop an overread here).
  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Capture_Start(cap), 0);
  std::vector<uint8_t> jpeg(2048, 0);
  // Only the two marker pairs at the ends are set and the rest stays zero, so this is a frame by
  // its length and not a picture that could be decoded.
  jpeg[0] = 0xFF, jpeg[1] = 0xD8, jpeg[2046] = 0xFF, jpeg[2047] = 0xD9;
  OXE_V_EXTERNAL_FRAME f;
  memset(&f, 0, sizeof(f));
  f.eVideoFormat = 300;
  f.uiWidth = 640;
  f.uiHeight = 480;
  f.pData = jpeg.data();
  f.uiDataLen = static_cast<uint32_t>(jpeg.size());
  const int32_t r = OXE_V_Capture_InputData(cap, &f);
  EXPECT_NE(r, OXE_V_ERR_BAD_PARAM) << "compressed pictures are exempt from the raw-size check";
}

}  // namespace
}  // namespace oxe_channel_functions_test

namespace oxe_channel_functions_test {
namespace {

// The pictures the capture channel's capturer has handed on.
uint64_t DeliveredBy(OXE_V_HANDLE cap) {
  // The capturer is looked up anew on every call and used only while this scoped object lives, so
  // no pointer to it is kept between polls. A missing capturer counts as 0 pictures, which makes a
  // waiting test time out instead of crashing.
  oxe_engine::ViEInputManagerScoped captures(*oxe_engine::OxeEngineObject()->input_manager());
  oxe_engine::ViECapturer* capturer =
      captures.Capture(static_cast<oxe_engine::OxeCaptureChannel*>(cap)->capture_id);
  return capturer != nullptr ? capturer->DeliveredFrames() : 0;
}

TEST_F(ChannelFunctions, DataPathsAllocateAndTraceNothingPerFrame) {
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_DEC_PARAMS p = DecParams(96);
  ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &p), 0);
  ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
  uint8_t delimiter[6];
  OXE_V_DEC_INPUT_FRAME empty = DelimiterFrame(delimiter);
  empty.uiFrameType = 1;
  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Capture_Start(cap), 0);
  std::vector<uint8_t> picture(96 * 96 * 3 / 2, 128);
  OXE_V_EXTERNAL_FRAME frame = oxe_engine_testing::I420Frame(picture, 96, 96);
  // These frames let the decoder path make its first-use allocations before counting begins.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(OXE_V_Decoder_InputData(dec, &empty), 0);
  // The capturer passes each picture between the caller's slot and its
  // thread's: warm once both have held a picture.
  for (uint64_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(OXE_V_Capture_InputData(cap, &frame), 0);
    // Waiting after each picture makes sure that it was handed on before the next goes in. Three
    // quick inputs without waits wouldn't prove that both slots had been used.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return DeliveredBy(cap) >= n; })) << n;
  }
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) OXE_V_Decoder_InputData(dec, &empty);
    EXPECT_EQ(scope.Count(), 0u) << "decoder input";
  }
  {
    // Each entry gets its own scope, so a count above zero points at the one that allocated.
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 100; ++i) EXPECT_EQ(OXE_V_Capture_InputData(cap, &frame), 0);
    EXPECT_EQ(scope.Count(), 0u) << "capture input";
  }
  // Neither entry writes a trace line of its own on success, at any level:
  // no line names a source file of the flat interface (what the decoder
  // behind it says about the garbage frames is its own). Only the lines
  // queued while the entries run count: the set-up calls above write lines
  // of the same files, which the trace's writer thread may still be handing
  // on when the collection starts.
  vci_testing::TraceLines lines;
  for (int i = 0; i < 200; ++i) {
    // Both results are asserted because the rule is about successful calls. A refused frame may
    // well write a line.
    ASSERT_EQ(OXE_V_Decoder_InputData(dec, &empty), 0);
    ASSERT_EQ(OXE_V_Capture_InputData(cap, &frame), 0);
  }
  std::string traced;
  for (const std::string& line : lines.Lines()) {
    // The offending lines are gathered into one string and not just counted, so a failure prints
    // them.
    if (line.find("<oxe_video_") != std::string::npos) traced += line;
  }
  EXPECT_EQ(traced, "") << "a frame entry traced on success";
}

}  // namespace
}  // namespace oxe_channel_functions_test

namespace oxe_channel_functions_test {
namespace {

TEST_F(ChannelFunctions, CameraEnumeration) {
  uint32_t count = 0;
  ASSERT_EQ(OXE_V_Engine_GetCameraCount(&count), 0);
  ASSERT_EQ(count, 2u) << "the stand-in's back and front cameras";
  OXE_V_CAMERA_INFO camera;
  ASSERT_EQ(OXE_V_Engine_EnumCamera(0, &camera), 0);
  EXPECT_STREQ(camera.szCameraID, "camera.back.0");
  EXPECT_NE(OXE_V_Engine_EnumCamera(5, &camera), 0) << "no sixth camera";
  // The camera is fetched again because the failed query above was given the same struct, and the
  // queries below need a valid id in it.
  ASSERT_EQ(OXE_V_Engine_EnumCamera(0, &camera), 0);
  uint32_t modes = 0;
  ASSERT_EQ(OXE_V_Engine_GetCapabilityCount(&camera, &modes), 0);
  // At least one mode must exist, or asking for mode 0 below would have nothing to return.
  ASSERT_GT(modes, 0u);
  OXE_V_CAPABILITY mode;
  memset(&mode, 0, sizeof(mode));
  EXPECT_EQ(OXE_V_Engine_EnumCapability(&camera, 0, &mode), 0);
  EXPECT_GT(mode.uiWidth, 0u);
  EXPECT_EQ(OXE_V_Engine_EnumCapability(&camera, modes + 1000, &mode), OXE_V_ERR_UNSUPPORTED)
      << "a failed query is 'unsupported', not the last error";
  // An all-zero struct has an empty camera id, which both capability queries refuse as a bad
  // parameter.
  OXE_V_CAMERA_INFO nameless;
  memset(&nameless, 0, sizeof(nameless));
  EXPECT_EQ(OXE_V_Engine_GetCapabilityCount(&nameless, &modes), OXE_V_ERR_BAD_PARAM);
  EXPECT_EQ(OXE_V_Engine_EnumCapability(&nameless, 0, &mode), OXE_V_ERR_BAD_PARAM);
  int32_t orientation = -1;
  EXPECT_EQ(OXE_V_Engine_GetOrientation(&camera, nullptr), OXE_V_ERR_BAD_PARAM);
  (void)OXE_V_Engine_GetOrientation(&camera, &orientation);
}

// Calls on encoder, decoder and capture handles from several threads at
// once, while other threads create and delete channels of the same
// families: no call may see a half-made or freed channel (the sanitizers
// watch the memory, the lock order keeps it deadlock-free).
TEST_F(ChannelFunctions, ConcurrentCallsOnAllFamilies) {
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_DEC_PARAMS dp = DecParams(96);
  ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &dp), 0);
  ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Capture_Start(cap), 0);
  // The encoder takes the table's second slot and leaves the first free
  // for the fourth thread's encoders: a look-up of it reads that slot.
  OXE_V_HANDLE first = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&first), 0);
  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  ASSERT_EQ(OXE_V_Encoder_Delete(first), 0);
  OXE_V_ENC_PARAMS ep = Params(1000, 640, 360, 800);
  ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &ep), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> rounds{0};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    uint8_t delimiter[6];
    OXE_V_DEC_INPUT_FRAME f = DelimiterFrame(delimiter);
    while (!stop.load()) EXPECT_EQ(OXE_V_Decoder_InputData(dec, &f), 0);
  });
  threads.emplace_back([&] {
    std::vector<uint8_t> picture(96 * 96 * 3 / 2, 100);
    OXE_V_EXTERNAL_FRAME f = oxe_engine_testing::I420Frame(picture, 96, 96);
    while (!stop.load()) EXPECT_EQ(OXE_V_Capture_InputData(cap, &f), 0);
  });
  threads.emplace_back([&] {
    OXE_V_ARS_PARAMS ars;
    tBOOL on = 0;
    while (!stop.load()) {
      EXPECT_EQ(OXE_V_Encoder_GetArsParams(enc, &on, &ars), 0);
      EXPECT_EQ(OXE_V_Encoder_SetBitrate(enc, 700), 0);
    }
  });
  // The encoder's unlocked controls, as the network's threads call them:
  // their handle look-up reads the table slot the fourth thread's creations
  // and deletions write.
  threads.emplace_back([&] {
    while (!stop.load()) {
      // The encoder was never started, so these calls may fail for other reasons. Only a bad
      // handle would mean that the look-up missed a live channel while the table was changing.
      EXPECT_NE(OXE_V_Encoder_SetKeyFrame(enc), OXE_V_ERR_BAD_HANDLE);
      EXPECT_NE(OXE_V_Encoder_DropFrame(enc), OXE_V_ERR_BAD_HANDLE);
      EXPECT_NE(OXE_V_Encoder_SetLtrfInfo(enc, 0, 0), OXE_V_ERR_BAD_HANDLE);
    }
  });
  // Each round deletes all it creates, so at most two decoders, two encoders and two captures
  // exist at a time, well inside the tables. The encoder goes before the capture that is connected
  // to it, which also exercises deletion of a connected target.
  threads.emplace_back([&] {
    for (int i = 0; i < 20; ++i) {
      OXE_V_HANDLE d = nullptr;
      OXE_V_HANDLE e = nullptr;
      OXE_V_HANDLE c = nullptr;
      EXPECT_EQ(OXE_V_Decoder_Create(&d), 0);
      EXPECT_EQ(OXE_V_Encoder_Create(&e), 0);
      EXPECT_EQ(OXE_V_Capture_Create(&c, nullptr, 0), 0);
      EXPECT_EQ(OXE_V_Capture_Connect(c, e), 0);
      EXPECT_EQ(OXE_V_Encoder_Delete(e), 0);
      EXPECT_EQ(OXE_V_Capture_Delete(c), 0);
      EXPECT_EQ(OXE_V_Decoder_Delete(d), 0);
      // Counting after the deletions means that 20 is reached only once the last round has cleaned
      // up.
      rounds.fetch_add(1);
    }
  });
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return rounds.load() == 20; }, 60000));
  // The loops are stopped and joined even if the wait ran out. The threads use this function's
  // locals by reference, and from the first thread on only EXPECT checks are used: an ASSERT would
  // return early and destroy threads that were still joinable.
  stop.store(true);
  for (std::thread& t : threads) t.join();
}

// The transport's frame thread feeds a channel while the application stops
// it from two threads at once: all three hold the decoder lock shared, so
// the channel's started flag is what the frame thread reads while a Stop
// writes it, and the two Stops meet on the same channel (ThreadSanitizer
// reported the flag in a screen-share call while it was a plain word). The
// feeder runs until a frame is refused as not started; the Stops come once
// it has fed, released together by a latch. Both Stops succeed, and the
// channel starts and takes frames again.
TEST_F(ChannelFunctions, StopsWhileTheFrameThreadFeedsTheChannel) {
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_DEC_PARAMS dp = DecParams(96);
  ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &dp), 0);
  ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
  uint8_t delimiter[6];
  OXE_V_DEC_INPUT_FRAME f = DelimiterFrame(delimiter);
  // The first accepted frame opens this latch, which proves that the feeder is really running
  // before any Stop is sent.
  rtc_testing::Latch fed(1);
  rtc_testing::Latch go(1);
  std::atomic<bool> give_up{false};
  std::atomic<int32_t> refused{0};
  std::thread feeder([&] {
    while (!give_up.load()) {
      const int32_t r = OXE_V_Decoder_InputData(dec, &f);
      if (r != 0) {
        // The refusal code is kept so that the test can tell a stopped channel from any other
        // failure. A non-zero value also serves as the sign that the feeder has finished.
        refused.store(r);
        return;
      }
      fed.CountDown();
    }
  });
  // Starting at -1 means that a thread whose wait ran out, and which never called Stop, fails the
  // check for 0.
  std::atomic<int32_t> stops[2] = {{-1}, {-1}};
  std::vector<std::thread> stoppers;
  for (std::atomic<int32_t>& result : stops) {
    // The loop variable is a reference to an array element, so each thread writes to its own entry
    // even after the loop has moved on.
    stoppers.emplace_back([&] {
      if (go.Wait(rtc_testing::kPatienceMs)) result.store(OXE_V_Decoder_Stop(dec));
    });
  }
  const bool feeding = fed.Wait(rtc_testing::kPatienceMs);
  // The latch is opened even when feeding never began, so the stopping threads can end and be
  // joined.
  go.CountDown();
  for (std::thread& t : stoppers) t.join();
  // The feeder sees the stop at its next frame; the bound only turns a
  // channel that never stops into a failure instead of a hang.
  const bool saw_stop = rtc_testing::WaitUntil([&] { return refused.load() != 0; });
  // This is set whether or not the stop was seen, so the join below can't wait on a feeder that
  // would run on.
  give_up.store(true);
  feeder.join();
  // The fatal checks come only after all the joins. A failed ASSERT returns from the function, and
  // a thread that was still joinable would then end the whole program.
  ASSERT_TRUE(feeding) << "the frame thread never fed the channel";
  EXPECT_EQ(stops[0].load(), 0);
  EXPECT_EQ(stops[1].load(), 0);
  ASSERT_TRUE(saw_stop) << "the frame thread was never refused after the stop";
  EXPECT_EQ(refused.load(), OXE_V_ERR_NOT_STARTED);
  ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, &f), 0) << "started again, the channel takes frames";
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

}  // namespace
}  // namespace oxe_channel_functions_test

namespace oxe_channel_functions_test {
namespace {

TEST_F(ChannelFunctions, TablesRefuseTheChannelPastTheirSize) {
  // The table holds 29 decoders. The thirtieth entry exists only to receive the refused call.
  std::vector<OXE_V_HANDLE> decoders(30, nullptr);
  for (int i = 0; i < 29; ++i) ASSERT_EQ(OXE_V_Decoder_Create(&decoders[i]), 0) << i;
  EXPECT_EQ(OXE_V_Decoder_Create(&decoders[29]), OXE_V_ERR_NO_FREE_CHANNEL);
  // A window may be drawn into by one render only, so every render needs its own address, the
  // refused nineteenth included.
  static int windows[19];
  std::vector<OXE_V_HANDLE> renders(19, nullptr);
  for (int i = 0; i < 18; ++i) ASSERT_EQ(OXE_V_Render_Create(&renders[i], &windows[i], 21), 0) << i;
  EXPECT_EQ(OXE_V_Render_Create(&renders[18], &windows[18], 21), OXE_V_ERR_NO_FREE_CHANNEL);
  // The full table is traced, every slot with its handle.
  for (int i = 0; i < 18; ++i) {
    char entry[64];
    // The expected text is the slot number and the handle in hex, padded to at least eight digits.
    // Longer 64-bit addresses aren't cut.
    snprintf(entry, sizeof(entry), "%d: 0x%08llx", i,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(renders[i])));
    EXPECT_TRUE(ErrorLogHas(entry)) << entry;
  }
  OXE_V_HANDLE again = nullptr;
  // The same window gives two different answers. While the table is full the missing slot is
  // reported first, and the window already in use is noticed only once a slot is free.
  EXPECT_EQ(OXE_V_Render_Create(&again, &windows[0], 21), OXE_V_ERR_NO_FREE_CHANNEL);
  ASSERT_EQ(OXE_V_Render_Delete(renders[3]), 0);
  EXPECT_EQ(OXE_V_Render_Create(&again, &windows[0], 21), OXE_V_ERR_BAD_HANDLE)
      << "a window already drawn into";
  EXPECT_EQ(OXE_V_Render_Create(&again, &windows[18], 21), 0) << "the freed slot is taken";
  EXPECT_TRUE(ApiLogHas("No free render channel id to create a new render channel!"));
}

}  // namespace
}  // namespace oxe_channel_functions_test

namespace oxe_channel_functions_test {
namespace {

// A handle that was deleted, or one of another family, is refused with
// 0xF00002 by every function of a family, before anything behind it is
// read (the deleted handles point at freed records: the address sanitizer
// stops any read of them), and the live channels keep what they had.
TEST_F(ChannelFunctions, ForeignOrDeletedHandlesTouchNothing) {
  static int windows[2];
  OXE_V_HANDLE enc = nullptr, dec = nullptr, cap = nullptr, ren = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  OXE_V_ENC_PARAMS ep = Params(1000, 640, 360, 800);
  ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &ep), 0);
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_DEC_PARAMS dp = DecParams(97);
  ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &dp), 0);
  ASSERT_EQ(OXE_V_Capture_Create(&cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Render_Create(&ren, &windows[0], 21), 0);
  // These channels are made beside the live ones and then deleted, and nothing is created
  // afterwards. A new channel could otherwise land on a freed address and make an old handle valid
  // again.
  OXE_V_HANDLE gone_enc = nullptr, gone_dec = nullptr, gone_cap = nullptr, gone_ren = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&gone_enc), 0);
  ASSERT_EQ(OXE_V_Decoder_Create(&gone_dec), 0);
  ASSERT_EQ(OXE_V_Capture_Create(&gone_cap, nullptr, 0), 0);
  ASSERT_EQ(OXE_V_Render_Create(&gone_ren, &windows[1], 21), 0);
  ASSERT_EQ(OXE_V_Encoder_Delete(gone_enc), 0);
  ASSERT_EQ(OXE_V_Decoder_Delete(gone_dec), 0);
  ASSERT_EQ(OXE_V_Capture_Delete(gone_cap), 0);
  ASSERT_EQ(OXE_V_Render_Delete(gone_ren), 0);

  // The calls below are lambdas turned into function pointers, so they can't capture anything. The
  // picture and the live handles are static so that the lambdas can still reach them.
  static std::vector<uint8_t> picture(640 * 360 * 3 / 2, 100);
  static OXE_V_HANDLE live_enc, live_dec;
  live_enc = enc;
  live_dec = dec;
  using Call = int32_t (*)(OXE_V_HANDLE);
  // A family pairs the handles it must refuse with its calls. Every call has the same shape,
  // taking just the handle, so one loop can run them all.
  struct Family {
    const char* name;
    std::vector<OXE_V_HANDLE> refused;  // deleted, then other families'
    std::vector<std::pair<const char*, Call>> calls;
  } families[] = {
      {"encoder",
       {gone_enc, dec, cap, ren},
       {{"Start", [](OXE_V_HANDLE h) { return OXE_V_Encoder_Start(h); }},
        {"Stop", [](OXE_V_HANDLE h) { return OXE_V_Encoder_Stop(h); }},
        {"SetParams",
         [](OXE_V_HANDLE h) {
           // These values differ from the live encoder's 640x360, so a call that wrote to the
           // wrong channel would show up in the width check at the end.
           OXE_V_ENC_PARAMS p = Params(1000, 320, 180, 300);
           return OXE_V_Encoder_SetParams(h, &p);
         }},
        {"SetKeyFrame", [](OXE_V_HANDLE h) { return OXE_V_Encoder_SetKeyFrame(h); }},
        {"SetBitrate", [](OXE_V_HANDLE h) { return OXE_V_Encoder_SetBitrate(h, 100); }},
        {"DropFrame", [](OXE_V_HANDLE h) { return OXE_V_Encoder_DropFrame(h); }},
        {"GetArsParams",
         [](OXE_V_HANDLE h) {
           tBOOL on = 0;
           OXE_V_ARS_PARAMS ars;
           return OXE_V_Encoder_GetArsParams(h, &on, &ars);
         }},
        {"GetStatistics",
         [](OXE_V_HANDLE h) {
           OXE_V_ENC_STATISTICS st;
           return OXE_V_Encoder_GetStatistics(h, 0, &st);
         }},
        {"InputData",
         [](OXE_V_HANDLE h) {
           // The frame itself is complete and valid, which leaves the handle as the only reason to
           // refuse.
           OXE_V_ENC_INPUT_FRAME f{100, 640, 360, picture.data(),
                                   static_cast<uint32_t>(picture.size())};
           return OXE_V_Encoder_InputData(h, &f);
         }},
        {"Delete", [](OXE_V_HANDLE h) { return OXE_V_Encoder_Delete(h); }}}},
      {"decoder",
       {gone_dec, enc, cap, ren},
       {{"Start", [](OXE_V_HANDLE h) { return OXE_V_Decoder_Start(h); }},
        {"Stop", [](OXE_V_HANDLE h) { return OXE_V_Decoder_Stop(h); }},
        {"GetParams",
         [](OXE_V_HANDLE h) {
           OXE_V_DEC_PARAMS p;
           return OXE_V_Decoder_GetParams(h, &p);
         }},
        {"InputData",
         [](OXE_V_HANDLE h) {
           OXE_V_DEC_INPUT_FRAME f;
           memset(&f, 0, sizeof(f));
           f.pcData = picture.data();
           f.uiLength = 16;
           return OXE_V_Decoder_InputData(h, &f);
         }},
        {"Delete", [](OXE_V_HANDLE h) { return OXE_V_Decoder_Delete(h); }}}},
      {"capture",
       {gone_cap, enc, dec, ren},
       {{"Start", [](OXE_V_HANDLE h) { return OXE_V_Capture_Start(h); }},
        {"Stop", [](OXE_V_HANDLE h) { return OXE_V_Capture_Stop(h); }},
        {"Connect", [](OXE_V_HANDLE h) { return OXE_V_Capture_Connect(h, live_enc); }},
        {"InputData",
         [](OXE_V_HANDLE h) {
           OXE_V_EXTERNAL_FRAME f = oxe_engine_testing::I420Frame(picture, 640, 360);
           return OXE_V_Capture_InputData(h, &f);
         }},
        {"Delete", [](OXE_V_HANDLE h) { return OXE_V_Capture_Delete(h); }}}},
      {"render",
       {gone_ren, enc, dec, cap},
       {{"Start", [](OXE_V_HANDLE h) { return OXE_V_Render_Start(h); }},
        {"Stop", [](OXE_V_HANDLE h) { return OXE_V_Render_Stop(h); }},
        {"AddStream", [](OXE_V_HANDLE h) { return OXE_V_Render_AddStream(h, live_dec); }},
        {"GetParams",
         [](OXE_V_HANDLE h) {
           OXE_V_RENDER_PARAMS p;
           return OXE_V_Render_GetParams(h, &p);
         }},
        {"Delete", [](OXE_V_HANDLE h) { return OXE_V_Render_Delete(h); }}}},
  };
  for (const Family& family : families) {
    for (const auto& call : family.calls) {
      // Every call meets all four refused handles: ten encoder calls and five for each other
      // family make 25, or 100 refusals in total.
      for (OXE_V_HANDLE h : family.refused) {
        EXPECT_EQ(call.second(h), OXE_V_ERR_BAD_HANDLE)
            << family.name << " " << call.first << " with " << h;
      }
    }
  }
  // Streams and connections that name a deleted channel are refused too.
  EXPECT_EQ(OXE_V_Render_AddStream(ren, gone_dec), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Render_AddStream(ren, gone_cap), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(OXE_V_Capture_Connect(cap, gone_enc), OXE_V_ERR_BAD_HANDLE);

  // The live channels are as they were.
  OXE_V_DEC_PARAMS back;
  ASSERT_EQ(OXE_V_Decoder_GetParams(dec, &back), 0);
  EXPECT_EQ(back.uiPayloadType, 97u);
  // This decoder was never started, yet the answer is a bad parameter and not "not started": a
  // null frame is noticed before the channel's state is looked at.
  EXPECT_EQ(OXE_V_Decoder_InputData(dec, nullptr), OXE_V_ERR_BAD_PARAM);
  tBOOL on = 1;
  OXE_V_ARS_PARAMS ars;
  EXPECT_EQ(OXE_V_Encoder_GetArsParams(enc, &on, &ars), 0);
  EXPECT_EQ(static_cast<oxe_engine::OxeEncoderChannel*>(enc)->started, 0) << "not started";
  EXPECT_EQ(static_cast<oxe_engine::OxeEncoderChannel*>(enc)->params.uiWidth, 640u);
  // Connect was tried both from wrong handles and from this channel to a deleted encoder. Neither
  // may leave it marked as connected.
  EXPECT_EQ(static_cast<oxe_engine::OxeCaptureChannel*>(cap)->connected, 0);
  // The refused AddStream calls above named this render, so its stream has to be still empty.
  EXPECT_EQ(static_cast<oxe_engine::OxeRenderChannel*>(ren)->stream, nullptr);
  EXPECT_EQ(static_cast<oxe_engine::OxeRenderChannel*>(ren)->started, 0);
  for (OXE_V_HANDLE h : {enc, dec, cap, ren}) EXPECT_NE(h, nullptr);
  // These deletes succeed only if no refused Delete in the loop took one of the live channels
  // away.
  EXPECT_EQ(OXE_V_Render_Delete(ren), 0);
  EXPECT_EQ(OXE_V_Capture_Delete(cap), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
  EXPECT_EQ(OXE_V_Encoder_Delete(enc), 0);
}

}  // namespace
}  // namespace oxe_channel_functions_test
