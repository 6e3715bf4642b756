// Test helper: the video object's up streams and receive tracks running for
// real against a fake engine table and fake network streams. The encoder
// side records through video_encoder_fake; decoder channels get one handle
// each so a test can tell tracks apart; the up streams send through a real
// send connection of the network library (video_up_stream_env); each track's
// receive stream is a recording stand-in. A test installs it in SetUp and
// removes it in TearDown; the video object is given stand-in connections
// only after its open (the open applies bandwidth to the real connection
// objects, which these stand-ins are not).
#ifndef MEDIA_VIDEO_TESTS_VIDEO_STREAMS_FIXTURE_H
#define MEDIA_VIDEO_TESTS_VIDEO_STREAMS_FIXTURE_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "media/session/oxe_video_table.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_down_stream.h"
#include "media/video/rtc_video_trox_down_stream.h"
#include "media/video/rtc_video_trox_up_stream.h"
#include "media/video/tests/video_encoder_fake_engine.h"
#include "media/video/tests/video_up_stream_env.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace video_streams_fixture {

// ---- decoder channels ----
struct Decoders {
  std::mutex lock;
  uint32_t handles = 0;
  uint32_t creates = 0;
  uint32_t deletes = 0;
  std::vector<OXE_V_DEC_PARAMS> params;
  // The last parameters each decoder handle was given (what it reports).
  std::map<OXE_V_HANDLE, OXE_V_DEC_PARAMS> last;
  // Every freeze-time switch per decoder handle, in order.
  std::map<OXE_V_HANDLE, std::vector<uint32_t>> freeze;
  // Runs as a decoder is made (a track's open, under the video object's
  // stream tables' lock): a test holds the open there.
  std::function<void()> onCreate;
};
inline Decoders& D() {
  static Decoders decoders;
  return decoders;
}
inline int32_t DecCreateEx(OXE_V_HANDLE* handle, OXE_V_DEC_CREATE_EX_PARAMS*) {
  std::function<void()> onCreate;
  {
    std::lock_guard<std::mutex> hold(D().lock);
    onCreate = D().onCreate;
  }
  if (onCreate) {
    onCreate();
  }
  std::lock_guard<std::mutex> hold(D().lock);
  ++D().creates;
  *handle = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(0x5000 + ++D().handles));
  return 0;
}
inline int32_t DecSetParams(OXE_V_HANDLE handle, OXE_V_DEC_PARAMS* params) {
  std::lock_guard<std::mutex> hold(D().lock);
  D().params.push_back(*params);
  D().last[handle] = *params;
  return 0;
}
inline int32_t DecGetParams(OXE_V_HANDLE handle, OXE_V_DEC_PARAMS* params) {
  std::lock_guard<std::mutex> hold(D().lock);
  auto it = D().last.find(handle);
  if (it == D().last.end()) {
    return -1;
  }
  *params = it->second;
  return 0;
}
inline int32_t DecOk(OXE_V_HANDLE) { return 0; }
inline int32_t DecDelete(OXE_V_HANDLE) {
  std::lock_guard<std::mutex> hold(D().lock);
  ++D().deletes;
  return 0;
}
inline int32_t DecInput(OXE_V_HANDLE, OXE_V_DEC_INPUT_FRAME*) { return 0; }
inline int32_t DecFreeze(OXE_V_HANDLE handle, uint32_t on) {
  std::lock_guard<std::mutex> hold(D().lock);
  D().freeze[handle].push_back(on);
  return 0;
}
inline int32_t HookAccept(OXE_V_HANDLE, uint64_t, uint32_t, OXE_V_HOOK_CALLBACK) { return 0; }
// The freeze-time switches the track's decoder received so far.
inline std::vector<uint32_t> FreezeOf(const CRTCVideoDownStream* track) {
  if (track == nullptr || track->GetDecoder() == nullptr) {
    return {};
  }
  std::lock_guard<std::mutex> hold(D().lock);
  return D().freeze[track->GetDecoder()->GetHandle()];
}

inline const OxeVideoEngineApi* EngineTable() {
  static const OxeVideoEngineApi table = [] {
    OxeVideoEngineApi api = *video_encoder_fake::Table();
    api.Decoder_Create_Ex = DecCreateEx;
    api.Decoder_SetParams = DecSetParams;
    api.Decoder_GetParams = DecGetParams;
    api.Decoder_Start = DecOk;
    api.Decoder_Stop = DecOk;
    api.Decoder_Delete = DecDelete;
    api.Decoder_InputData = DecInput;
    api.Decoder_EnableCaculateFreezeTime = DecFreeze;
    api.DFX_SetHookCallback = HookAccept;
    return api;
  }();
  return &table;
}

// ---- receive streams of the tracks ----
class FakeDownStream : public Lumora::LmrTroxDownStream {
 public:
  int32_t SendIdrRequest() override { return 0; }
  int32_t SendExpectFrameRate(uint32_t) override { return 0; }
  int32_t Start() override { return 0; }
  int32_t Stop() override { return 0; }
  void RegisterEventCallback(const Lumora::LmrDownStreamEventEnabled&,
                             Lumora::LmrDownStreamEventCallback*) override {}
  void RegisterDataOutputCallback(Lumora::LmrDownStreamDataCallback*) override {}
  void RegisterPayloadDecrypt(Lumora::LmrPayloadDecrypt* decrypt) override { this->decrypt = decrypt; }
  int32_t SetRtpParam(const Lumora::LmrDownRtpParam& param) override {
    rtp = param;
    for (uint32_t i = 0; i < param.codecPtArrSize && param.codecPtArr != nullptr; ++i) {
      payloadTypes.push_back(static_cast<uint8_t>(param.codecPtArr[i].payloadType));
    }
    rtcpSsrc = param.rtcpSsrc;
    return 0;
  }
  int32_t SetRtpDynamicParam(const Lumora::LmrRtpDynamicParam& param) override {
    rtcpSsrc = param.rtcpSsrc;
    return 0;
  }
  Lumora::LmrDownStreamStatistics GetStatistics() override { return {}; }
  void SetDynamicParam(const Lumora::LmrDynamicParam&) override {}

  Lumora::LmrDownRtpParam rtp{};
  std::vector<uint8_t> payloadTypes;
  uint32_t rtcpSsrc = 0;
  Lumora::LmrPayloadDecrypt* decrypt = nullptr;
};

struct Network {
  std::mutex lock;
  uint32_t nextDownId = 1;
  std::map<uint32_t, std::shared_ptr<FakeDownStream>> down;
  std::map<uint32_t, std::shared_ptr<video_up_stream_env::SpyUpStream>> up;
};
inline Network& N() {
  static Network network;
  return network;
}
inline std::shared_ptr<Lumora::LmrTroxDownStream> CreateDown(CRTCTroxRecvConnection*,
                                                             uint32_t& streamId) {
  std::lock_guard<std::mutex> hold(N().lock);
  streamId = N().nextDownId++;
  auto stream = std::make_shared<FakeDownStream>();
  N().down[streamId] = stream;
  return stream;
}
inline int32_t DeleteDown(CRTCTroxRecvConnection*, uint32_t streamId) {
  std::lock_guard<std::mutex> hold(N().lock);
  N().down.erase(streamId);
  return 0;
}
inline void InputDown(CRTCTroxRecvConnection*, uint32_t, const uint8_t*, uint32_t, uint32_t,
                      uint32_t) {}
inline uint32_t DownConnectionId(const CRTCTroxRecvConnection*) { return 3; }
inline const RtcRecvConnectionOps* RecvOps() {
  static const RtcRecvConnectionOps ops = {
      .createStream = CreateDown,
      .deleteStream = DeleteDown,
      .inputPacket = InputDown,
      .connectionId = DownConnectionId,
  };
  return &ops;
}
// The receive stream of an open track (null when it has none).
inline std::shared_ptr<FakeDownStream> DownOf(const CRTCVideoDownStream* track) {
  std::lock_guard<std::mutex> hold(N().lock);
  auto it = N().down.find(track->GetTroxStreamId());
  return it != N().down.end() && track->GetTroxDownStream() != nullptr ? it->second : nullptr;
}

// The up streams' send streams, by stream id.
inline std::shared_ptr<Lumora::LmrTroxUpStream> CreateUp(CRTCTroxSendConnection* connection,
                                                         uint32_t& streamId) {
  std::shared_ptr<Lumora::LmrTroxUpStream> stream =
      video_up_stream_env::CreateStream(connection, streamId);
  if (stream != nullptr) {
    std::lock_guard<std::mutex> hold(N().lock);
    N().up[streamId] = video_up_stream_env::Current()->streams.back();
  }
  return stream;
}
inline const RtcVideoUpStreamEnv* UpEnv() {
  static const RtcVideoUpStreamEnv table = [] {
    RtcVideoUpStreamEnv env = *video_up_stream_env::Table();
    env.createStream = CreateUp;
    return env;
  }();
  return &table;
}
// The send stream of an open up stream (null when it has none).
inline video_up_stream_env::SpyUpStream* UpOf(const CRTCVideoUpStream* up) {
  std::lock_guard<std::mutex> hold(N().lock);
  auto it = N().up.find(up->GetTroxStreamId());
  return it != N().up.end() && up->GetTroxUpStream() != nullptr ? it->second.get() : nullptr;
}

// Installs everything; `Remove` undoes it.
class Streams {
 public:
  void Install() {
    video_encoder_fake::Reset();
    {
      std::lock_guard<std::mutex> hold(D().lock);
      D().handles = 0;
      D().creates = 0;
      D().deletes = 0;
      D().params.clear();
      D().last.clear();
      D().freeze.clear();
    }
    {
      std::lock_guard<std::mutex> hold(N().lock);
      N().down.clear();
      N().up.clear();
    }
    OxeVideoSetEngineForTesting(EngineTable());
    // Codec queries wait for a configuration load; load it (from the fake
    // engine) first.
    CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
    WujGlobalCfgReset();
    env_ = std::make_unique<video_up_stream_env::Env>();
    video_up_stream_env::Current() = env_.get();
    RtcVideoSetUpStreamEnvForTesting(UpEnv());
    RtcSetRecvConnectionOpsForTesting(RecvOps());
  }
  void Remove() {
    RtcSetRecvConnectionOpsForTesting(nullptr);
    RtcVideoSetUpStreamEnvForTesting(nullptr);
    {
      std::lock_guard<std::mutex> hold(N().lock);
      N().down.clear();
      N().up.clear();
    }
    video_up_stream_env::Current() = nullptr;
    env_.reset();
    OxeVideoSetEngineForTesting(nullptr);
    WujGlobalCfgReset();
  }
  // Stand-ins for the session's connections: the environment tables above
  // never look inside them.
  static CRTCTroxSendConnection* SendConnection() { return video_up_stream_env::FakeConnection(); }
  static CRTCTroxRecvConnection* RecvConnection() {
    static uint8_t storage[8];
    return reinterpret_cast<CRTCTroxRecvConnection*>(storage);
  }

 private:
  std::unique_ptr<video_up_stream_env::Env> env_;
};

}  // namespace video_streams_fixture

#endif  // MEDIA_VIDEO_TESTS_VIDEO_STREAMS_FIXTURE_H
