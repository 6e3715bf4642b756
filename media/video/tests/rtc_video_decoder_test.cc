// The decoder wrapper of a receive track against a fake engine table: what
// the engine is asked (parameters per payload type, message and hook
// registrations, frames with or without their combined-view place), how
// frame skipping drops frames, and how engine failures come back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_decoder.h"

namespace rtc_video_decoder_test {
namespace {

using media_testing::LogCapture;

struct HookCall {
  uint64_t user;
  uint32_t type;
  bool set;
};
struct MsgCall {
  uint64_t user;
  uint32_t type;
  bool set;
};

struct Engine {
  int32_t createResult = 0, setParamsResult = 0, startResult = 0, stopResult = 0;
  int32_t deleteResult = 0, inputResult = 0, hookResult = 0, msgResult = 0, getParamsResult = 0;
  int32_t setParamsFailAt = -1;  // index of the call to refuse
  OXE_V_DEC_CREATE_EX_PARAMS created = {};
  std::vector<OXE_V_DEC_PARAMS> params;
  std::vector<HookCall> hooks;
  std::vector<MsgCall> msgs;
  std::vector<uint32_t> inputTypes;
  std::vector<OXE_V_DEC_FRAME_EXT_INFO> extInfos;
  int inputs = 0, inputsEx = 0, starts = 0, stops = 0, deletes = 0;
  uint32_t maxWidth = 1280, maxHeight = 1920;
};
Engine* g_engine = nullptr;
int g_handleTag = 0;

int32_t FakeCreateEx(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS* params) {
  g_engine->created = *params;
  *handle = &g_handleTag;
  return g_engine->createResult;
}
int32_t FakeSetParams(OXE_V_HANDLE, OXE_V_DEC_PARAMS* params) {
  const int32_t index = static_cast<int32_t>(g_engine->params.size());
  g_engine->params.push_back(*params);
  return index == g_engine->setParamsFailAt ? 7 : g_engine->setParamsResult;
}
int32_t FakeStart(OXE_V_HANDLE) {
  ++g_engine->starts;
  return g_engine->startResult;
}
int32_t FakeStop(OXE_V_HANDLE) {
  ++g_engine->stops;
  return g_engine->stopResult;
}
int32_t FakeDelete(OXE_V_HANDLE) {
  ++g_engine->deletes;
  return g_engine->deleteResult;
}
int32_t FakeInput(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME* frame) {
  ++g_engine->inputs;
  g_engine->inputTypes.push_back(frame->uiFrameType);
  return g_engine->inputResult;
}
int32_t FakeInputEx(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME* frame, OXE_V_DEC_FRAME_EXT_INFO* ext) {
  ++g_engine->inputsEx;
  g_engine->inputTypes.push_back(frame->uiFrameType);
  g_engine->extInfos.push_back(*ext);
  return g_engine->inputResult;
}
int32_t FakeHook(OXE_V_HANDLE, uint64_t user, uint32_t type, OXE_V_HOOK_CALLBACK callback) {
  g_engine->hooks.push_back({user, type, callback != nullptr});
  return g_engine->hookResult;
}
int32_t FakeMsg(uint64_t user, uint32_t type, OXE_V_HANDLE, OXE_V_MSG_CALLBACK callback) {
  g_engine->msgs.push_back({user, type, callback != nullptr});
  return g_engine->msgResult;
}
int32_t FakeGetParams(OXE_V_HANDLE, OXE_V_DEC_PARAMS* params) {
  params->uiMaxWidth = g_engine->maxWidth;
  params->uiMaxHeight = g_engine->maxHeight;
  return g_engine->getParamsResult;
}
int32_t FakeMsgCallback(uint64_t, uint32_t, void*) { return 0; }
int32_t FakeOutputHook(uint64_t, uint64_t, void*) { return 0; }

class VideoDecoderSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engine = &engine;
    api = *OxeVideoDefaultEngine();
    api.Decoder_Create_Ex = FakeCreateEx;
    api.Decoder_SetParams = FakeSetParams;
    api.Decoder_Start = FakeStart;
    api.Decoder_Stop = FakeStop;
    api.Decoder_Delete = FakeDelete;
    api.Decoder_InputData = FakeInput;
    api.Decoder_InputData_Ex = FakeInputEx;
    api.DFX_SetHookCallback = FakeHook;
    api.Engine_SetMsgCallback = FakeMsg;
    api.Decoder_GetParams = FakeGetParams;
    OxeVideoSetEngineForTesting(&api);
    // Codec queries wait up to three seconds for a configuration that was
    // never loaded; load it (from the fake engine) first.
    CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
  }
  void TearDown() override {
    OxeVideoSetEngineForTesting(nullptr);
    g_engine = nullptr;
  }
  CRTCVideoDecoder* Make(uint32_t combine = 0) {
    CRTCVideoDecoder* decoder = CRTCVideoDecoder::CreateDecoder(combine, 77);
    EXPECT_NE(decoder, nullptr) << "the engine created a channel";
    return decoder;
  }
  // Frames of these engine types, in order; answers the types the engine got.
  std::vector<uint32_t> Feed(CRTCVideoDecoder* decoder, const std::vector<uint32_t>& types) {
    engine.inputTypes.clear();
    for (uint32_t type : types) {
      OXE_V_DEC_INPUT_FRAME frame = {};
      frame.uiFrameType = type;
      EXPECT_EQ(decoder->InputData(&frame), kRtcDecoderOk) << "type " << type;
    }
    return engine.inputTypes;
  }

  Engine engine;
  OxeVideoEngineApi api;
};

TEST_F(VideoDecoderSetupTest, CreationPassesCombineFlagAndStreamIdAndRefusesEngineFailure) {
  CRTCVideoDecoder* decoder = Make(1);
  EXPECT_EQ(engine.created.uiMergeEnable, 1u) << "combine flag";
  EXPECT_EQ(engine.created.ulStreamId, 77u) << "stream id";
  EXPECT_EQ(decoder->GetHandle(), &g_handleTag) << "handle kept";
  EXPECT_EQ(decoder->IsStarted(), 0u) << "not started at creation";
  delete decoder;

  engine.createResult = 0xF00007;
  EXPECT_EQ(CRTCVideoDecoder::CreateDecoder(0, 1), nullptr) << "a refused channel gives no wrapper";
}

TEST_F(VideoDecoderSetupTest, OneParameterCallPerPayloadTypeWithItsCodecType) {
  CRTCVideoDecoder* decoder = Make();
  const uint16_t pts[] = {96, 98, 100};
  const uint16_t protocols[] = {kRtcDecodeProtocolH264, kRtcDecodeProtocolH265,
                                kRtcDecodeProtocolH264};
  const DecoderBasicParams basic = {3, pts, protocols, 1920, 1080, 1234, 1};
  ASSERT_EQ(decoder->SetBasicParams(&basic), kRtcDecoderOk);
  ASSERT_EQ(engine.params.size(), 3u) << "one call per payload type";
  const uint32_t codecs[] = {OXE_V_DECODER_H264_SW, OXE_V_DECODER_H265_SW, OXE_V_DECODER_H264_SW};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(engine.params[i].uiPayloadType, pts[i]) << "payload " << i;
    EXPECT_EQ(engine.params[i].eCodecType, codecs[i]) << "codec of payload " << i;
    EXPECT_EQ(engine.params[i].eCodecDataType, 0u) << "data type of payload " << i;
    EXPECT_EQ(engine.params[i].uiMaxWidth, 1920u) << "width of payload " << i;
    EXPECT_EQ(engine.params[i].uiMaxHeight, 1080u) << "height of payload " << i;
    EXPECT_EQ(engine.params[i].bDataChannel, 1u) << "data channel flag of payload " << i;
  }
  delete decoder;
}

TEST_F(VideoDecoderSetupTest, UnknownProtocolStopsTheListAndEngineRefusalFails) {
  CRTCVideoDecoder* decoder = Make();
  const uint16_t pts[] = {96, 97, 98};
  const uint16_t protocols[] = {kRtcDecodeProtocolH264, 5, kRtcDecodeProtocolH264};
  const DecoderBasicParams basic = {3, pts, protocols, 640, 360, 1, 0};
  LogCapture log;
  EXPECT_EQ(decoder->SetBasicParams(&basic), kRtcDecoderOk) << "the list stops without failing";
  EXPECT_EQ(engine.params.size(), 1u) << "only the payload before the unknown protocol is set";
  EXPECT_TRUE(log.Contains("decode protocol is invalid: 5 97")) << "the refused payload is logged";

  engine.params.clear();
  engine.setParamsFailAt = 1;
  const uint16_t good[] = {kRtcDecodeProtocolH264, kRtcDecodeProtocolH264, kRtcDecodeProtocolH264};
  const DecoderBasicParams second = {3, pts, good, 640, 360, 1, 0};
  EXPECT_EQ(decoder->SetBasicParams(&second), kRtcDecoderErr) << "an engine refusal fails";
  EXPECT_EQ(engine.params.size(), 2u) << "nothing is set after the refusal";

  OXE_V_DEC_PARAMS out = {};
  EXPECT_EQ(CRTCVideoDecoder::ChooseCodecType(3, &basic, &out), kRtcDecoderCodecRefused)
      << "an index past the count is refused, never read";
  EXPECT_EQ(CRTCVideoDecoder::ChooseCodecType(0, nullptr, &out), kRtcDecoderCodecRefused)
      << "a missing record is refused";
  delete decoder;
}

TEST_F(VideoDecoderSetupTest, FrameSkipModesDropEngineTypeOneOnly) {
  CRTCVideoDecoder* decoder = Make();
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<uint32_t> in;
    std::vector<uint32_t> decoded;
  };
  const Case cases[] = {
      {"no skipping", 0, {0, 1, 1, 2}, {0, 1, 1, 2}},
      {"every other type-1 frame", kRtcDecoderDropHalf, {1, 1, 0, 1, 2, 1}, {1, 0, 2, 1}},
      {"no type-1 frame", kRtcDecoderDropAll, {0, 1, 2, 1, 3}, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    decoder->SetDropMode(c.mode);
    EXPECT_EQ(Feed(decoder, c.in), c.decoded) << c.name;
  }
  delete decoder;
}

TEST_F(VideoDecoderSetupTest, CombinedStreamsGiveTheirPlaceWithEachFrame) {
  CRTCVideoDecoder* decoder = Make(1);
  RtcVideoStreamPlace info = {};
  info.isCombine = 1;
  info.renderWidth = 11;
  info.renderHeight = 22;
  info.extWidth = 33;
  info.extHeight = 44;
  decoder->SetCombineInfo(info);
  OXE_V_DEC_INPUT_FRAME frame = {};
  ASSERT_EQ(decoder->InputData(&frame), kRtcDecoderOk);
  ASSERT_EQ(engine.inputsEx, 1) << "a combined stream uses the extended input";
  EXPECT_EQ(engine.inputs, 0) << "and not the plain one";
  EXPECT_EQ(engine.extInfos[0].uiLeft, 11u);
  EXPECT_EQ(engine.extInfos[0].uiTop, 22u);
  EXPECT_EQ(engine.extInfos[0].uiWidth, 33u);
  EXPECT_EQ(engine.extInfos[0].uiHeight, 44u);

  engine.inputResult = 0xF00002;
  EXPECT_EQ(decoder->InputData(&frame), kRtcDecoderErr) << "an engine refusal comes back as -1";
  EXPECT_EQ(decoder->InputData(nullptr), kRtcDecoderErr) << "no frame";
  delete decoder;
}

TEST_F(VideoDecoderSetupTest, RegistersMessagesAndHooksWithTheTrackAsUserValue) {
  CRTCVideoDecoder* decoder = Make();
  int track = 0;
  const uint64_t user = reinterpret_cast<uintptr_t>(&track);
  const DecoderCallbackParams params = {kRtcDecoderFormatI420, kRtcDecoderFormatRgba,
                                        FakeMsgCallback, FakeOutputHook, FakeOutputHook};
  engine.msgResult = -3;  // every failure is reported and the sequence goes on
  EXPECT_EQ(decoder->RegisterDecoderCallbacks(&track, params), kRtcDecoderOk);
  std::vector<uint32_t> types;
  for (const MsgCall& call : engine.msgs) {
    EXPECT_EQ(call.user, user) << "message " << call.type << " carries the track";
    EXPECT_TRUE(call.set) << "message " << call.type << " registered";
    types.push_back(call.type);
  }
  EXPECT_EQ(types, (std::vector<uint32_t>{401, 410, 400, 412, 415})) << "the decoder's messages";
  ASSERT_EQ(engine.hooks.size(), 2u) << "decoder output and render output";
  EXPECT_EQ(engine.hooks[0].type, OXE_V_HOOK_DECODER_OUTPUT);
  EXPECT_EQ(engine.hooks[1].type, OXE_V_HOOK_DECODER_OUTPUT_RGBA) << "format 206 is RGBA";
  EXPECT_EQ(engine.hooks[1].user, user);

  engine.msgs.clear();
  engine.hooks.clear();
  EXPECT_EQ(decoder->DeregisterDecoderCallbacks(), kRtcDecoderOk);
  for (const MsgCall& call : engine.msgs) {
    EXPECT_FALSE(call.set) << "message " << call.type << " cleared";
  }
  EXPECT_EQ(engine.msgs.size(), 5u) << "all five messages cleared";
  ASSERT_EQ(engine.hooks.size(), 1u) << "only the decoder-output hook is cleared";
  EXPECT_EQ(engine.hooks[0].type, OXE_V_HOOK_DECODER_OUTPUT);
  EXPECT_FALSE(engine.hooks[0].set);
  delete decoder;
}

TEST_F(VideoDecoderSetupTest, OutputFormatsChooseTheHookTypeOrNone) {
  struct Case {
    const char* name;
    uint32_t decoderFormat;
    uint32_t renderFormat;
    bool withHook;
    std::vector<uint32_t> hooks;
  };
  const Case cases[] = {
      {"I420 both", kRtcDecoderFormatI420, kRtcDecoderFormatI420, true, {5, 13}},
      {"BGRA render", 999, kRtcDecoderFormatBgra, true, {16}},
      {"decoder output other than I420 registers nothing", 206, 999, true, {}},
      {"format 999 with a function is refused", 999, 999, true, {}},
      {"unknown render format", 999, 300, true, {}},
      {"no functions", kRtcDecoderFormatI420, kRtcDecoderFormatI420, false, {}},
  };
  for (const Case& c : cases) {
    CRTCVideoDecoder* decoder = Make();
    engine.hooks.clear();
    const DecoderCallbackParams params = {c.decoderFormat, c.renderFormat, FakeMsgCallback,
                                          c.withHook ? FakeOutputHook : nullptr,
                                          c.withHook ? FakeOutputHook : nullptr};
    decoder->RegisterDecoderCallbacks(nullptr, params);
    std::vector<uint32_t> types;
    for (const HookCall& call : engine.hooks) {
      types.push_back(call.type);
    }
    EXPECT_EQ(types, c.hooks) << c.name;
    delete decoder;
  }
}

TEST_F(VideoDecoderSetupTest, StartStopDeleteKeepStateOnlyOnSuccess) {
  CRTCVideoDecoder* decoder = Make();
  EXPECT_EQ(decoder->Stop(), kRtcDecoderOk) << "stopping a decoder never started";
  EXPECT_EQ(engine.stops, 0) << "does not reach the engine";

  engine.startResult = 0xF00003;
  EXPECT_EQ(decoder->Start(), 0xF00003) << "the engine's start result";
  EXPECT_EQ(decoder->IsStarted(), 0u);
  engine.startResult = 0;
  EXPECT_EQ(decoder->Start(), 0);
  EXPECT_EQ(decoder->IsStarted(), 1u);
  EXPECT_NE(decoder->GetStartTime(), 0u) << "start time taken";

  engine.stopResult = 5;
  EXPECT_EQ(decoder->Stop(), kRtcDecoderErr) << "a refused stop";
  EXPECT_EQ(decoder->IsStarted(), 1u) << "leaves the decoder started";
  engine.stopResult = 0;
  EXPECT_EQ(decoder->Stop(), kRtcDecoderOk);
  EXPECT_EQ(decoder->IsStarted(), 0u);
  EXPECT_EQ(decoder->GetStartTime(), 0u) << "start time cleared";

  engine.deleteResult = 4;
  EXPECT_EQ(decoder->Delete(), kRtcDecoderErr) << "a refused delete";
  EXPECT_NE(decoder->GetHandle(), nullptr) << "keeps the handle";
  engine.deleteResult = 0;
  EXPECT_EQ(decoder->Delete(), kRtcDecoderOk);
  EXPECT_EQ(decoder->GetHandle(), nullptr);
  EXPECT_EQ(decoder->Delete(), kRtcDecoderOk) << "deleting twice";
  EXPECT_EQ(engine.deletes, 2) << "the second delete does not reach the engine";
  delete decoder;
}

TEST_F(VideoDecoderSetupTest, MaxSizeIsTheLargerSideOrZeroOnFailure) {
  CRTCVideoDecoder* decoder = Make();
  EXPECT_EQ(decoder->GetMaxWidthOrHeight(), 1920u) << "1280 by 1920";
  engine.getParamsResult = 2;
  EXPECT_EQ(decoder->GetMaxWidthOrHeight(), 0u) << "engine failure";
  delete decoder;
}

}  // namespace
}  // namespace rtc_video_decoder_test
