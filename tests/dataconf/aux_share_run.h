// The screen share of a relay participant whose conference the media layer
// drives (aux_media_driver.h): participant 1 shares, participant 2 views,
// both through the MEDIA_ functions and the library's real exports, with
// SRTP (AES-CM-128, HMAC-SHA1-80) on the aux stream, or without it where a
// test reads the share's RTP on the wire.
//
// Each side opens its aux stream with its own send key and the other's as
// its receive key (both given by the caller, so an outside check can use
// them too). The viewer lists the sharer's stream (MEDIA_AUX_UpdateDownStream):
// the conference asks its screen-share component to receive, whose fake
// makes a real decoder channel and reports 2175, and the media layer opens
// the down stream on it. The sharer starts its share (native call 23): the
// component's fake makes a real encoder channel and reports 2176, and the
// media layer opens the up stream on it. Generated screen pictures are then
// offered at the share's frame rate on the wall clock (the engine paces its
// encoder on it); the viewer's decoded pictures are compared with the
// generated ones. The viewer's bandwidth is lower than the sharer's: its
// TMMBR must bring the sharer's encoder down to it.
//
// The participant supplies the barrier with the relay and the send
// function, and makes this object before the media layer starts.
#ifndef TESTS_DATACONF_AUX_SHARE_RUN_H
#define TESTS_DATACONF_AUX_SHARE_RUN_H

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/testing/fake_components.h"
#include "dataconf/testing/screen_share_source.h"
#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_downstream.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_sdk_wrapper.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_aux_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/wait_until.h"
#include "tests/dataconf/aux_media_driver.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace aux_share {

constexpr uint32_t kWidth = 352;
constexpr uint32_t kHeight = 288;
constexpr uint32_t kFps = 15;
constexpr uint32_t kFrames = 60;  // 4 s
constexpr uint32_t kStartKbps = 1200;
constexpr uint32_t kSharerMaxKbps = 2000;
constexpr uint8_t kPayloadType = 106;
constexpr uint32_t kSharerSsrc = 0x5EC0A11D;
constexpr uint32_t kViewerSsrc = 0x0B5E7E11;
constexpr uint64_t kSharerUserNo = 1001;
constexpr double kMinPsnr = 35.0;
// Native calls of MEDIA_Aux_NativeSDKFunc.
constexpr uint32_t kNativeStartShare = 23;
constexpr uint32_t kNativeStopShare = 9;
// One direction's master key and salt (AES-CM-128).
constexpr uint32_t kKeyBytes = 30;

struct Settings {
  bool sharer = false;
  bool srtp = true;                // off: the keys are not used
  std::vector<uint8_t> sharerKey;  // the sharer's send key, the viewer's receive key
  std::vector<uint8_t> viewerKey;  // the other way
  uint32_t viewerMaxKbps = 700;    // what the viewer may receive
  MEDIA_SEND_PACKET_FUNC send = nullptr;
  // Waits until every participant has reached this point (the relay's
  // barrier, heartbeats going on meanwhile): false when it did not come.
  std::function<bool(const char* stage)> barrier;
};

// "ab01..." → bytes; empty when malformed.
inline std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  if (text.size() % 2 != 0) return bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (sscanf(text.c_str() + i, "%2x", &value) != 1) return {};
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

class AuxShareRun {
 public:
  // Made before the media layer starts: the conference's negotiation asks
  // the component for the codecs it takes, which the source answers. The
  // object stays until the media layer has ended.
  AuxShareRun(const Settings& settings, dc_testing::FakeComponentScript* script)
      : settings_(settings), script_(script), source_(SourceSettings()) {
    script->share_source = &source_;
    // The bandwidth the media layer reads when it opens its streams: the
    // sharer may send more than the viewer may receive.
    WujSetGlobalInt32Cfg(kAuxCfgMaxBandwidth,
                         static_cast<int32_t>(settings.sharer ? kSharerMaxKbps : settings.viewerMaxKbps));
  }
  ~AuxShareRun() { script_->share_source = nullptr; }
  AuxShareRun(const AuxShareRun&) = delete;
  AuxShareRun& operator=(const AuxShareRun&) = delete;

  // `session` is the media session (MEDIA_CreateSessionByType); the media
  // layer must have loaded the video engine and the SRTP library (MEDIA_Init
  // with video enabled). Every barrier is passed on failure too, so that the
  // other participant does not wait in vain.
  bool Run(uint32_t session) {
    session_ = session;
    bool ok = OpenAuxStream();
    if (!settings_.sharer) ok = ok && StartViewing();
    ok = settings_.barrier("everybody's aux stream") && ok;
    if (settings_.sharer) ok = ok && Share();
    ok = settings_.barrier("the share's end") && ok;
    if (!settings_.sharer) ok = ok && CheckPictures();
    ok = settings_.barrier("the checks") && ok;
    // The component stops its channels on the conference's thread, which
    // has done so once it answered the heartbeats of the barrier.
    Close();
    ok = settings_.barrier("the share's close") && ok;
    return ok;
  }

 private:
  static dc_testing::ScreenShareSource::Settings SourceSettings() {
    dc_testing::ScreenShareSource::Settings s;
    s.width = kWidth;
    s.height = kHeight;
    s.frameRate = kFps;
    s.bitrateKbps = kStartKbps;
    s.payloadType = kPayloadType;
    s.h264Only = true;
    s.sharerUserNo = kSharerUserNo;
    s.keepPictures = kFrames;
    return s;
  }

  bool Fail(const char* what) const {
    fprintf(stderr, "aux share %s: failed at %s\n", settings_.sharer ? "sharer" : "viewer", what);
    return false;
  }

  static void SetKey(MEDIA_SRTP_DIR_PARAMS* dir, const std::vector<uint8_t>& key) {
    dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    dir->ulSrtpKeyLen = static_cast<uint32_t>(key.size());
    memcpy(dir->acSrtpKey, key.data(), key.size());
  }

  bool OpenAuxStream() {
    MEDIA_STREAM_PARAMS params{};
    params.enMediaType = MEDIA_TYPE_AUX;
    params.pfnSendPacket = settings_.send;
    params.uiAuxUpStreamSsrc = settings_.sharer ? kSharerSsrc : kViewerSsrc;
    if (settings_.srtp) {
      if (settings_.sharerKey.size() != kKeyBytes || settings_.viewerKey.size() != kKeyBytes) return Fail("the keys");
      params.bSrtpEnable = 1;
      SetKey(&params.stSrtpParams.stSend, settings_.sharer ? settings_.sharerKey : settings_.viewerKey);
      SetKey(&params.stSrtpParams.stRecv, settings_.sharer ? settings_.viewerKey : settings_.sharerKey);
    }
    if (MEDIA_OpenStream(session_, &params) != 0) return Fail("MEDIA_OpenStream (aux)");
    memset(&params.stSrtpParams, 0, sizeof(params.stSrtpParams));
    return true;
  }

  // The session's stream objects, held for the call.
  template <typename Op>
  static auto WithSession(Op op) -> decltype(op(static_cast<CMediaAux*>(nullptr))) {
    CMediaAux* session = CMediaAux::GetMediaObject(CRTCAuxManager::GetInstance()->StreamSessionId());
    if (session == nullptr) return decltype(op(session))();
    auto result = op(session);
    session->DecRef();
    return result;
  }

  template <typename Op>
  static uint32_t WithUpStream(Op op) {
    return WithSession([&](CMediaAux* s) { return s->UpStream() != nullptr ? op(s->UpStream()) : 0u; });
  }

  static AuxDownStreamInfo Streams(uint32_t count) {
    AuxDownStreamInfo info{};
    info.streamNum = count;
    info.streams[0].ssrc = kSharerSsrc;
    info.streams[0].userNo = kSharerUserNo;
    info.streams[0].type = 1;
    info.streams[0].width = kWidth;
    info.streams[0].height = kHeight;
    info.seq = count;
    return info;
  }

  // The conference receives the share on the component (whose fake makes
  // the decoder channel) and the media layer opens the down stream on it.
  bool StartViewing() {
    const AuxDownStreamInfo info = Streams(1);
    MEDIA_AUX_UpdateDownStream(&info);
    if (!rtc_testing::WaitUntil([] { return CRTCAuxManager::GetInstance()->HasAuxRecvShare(); })) {
      return Fail("the down stream on the share's decoder channel");
    }
    return true;
  }

  bool Share() {
    AuxNativeSdkParam call{};
    call.type = kNativeStartShare;
    if (MEDIA_Aux_NativeSDKFunc(&call) != 0) return Fail("the start of the share");
    if (!rtc_testing::WaitUntil([] { return CRTCAuxManager::GetInstance()->IsAuxUpStreamOpen(); })) {
      return Fail("the up stream on the share's encoder channel");
    }
    // One picture every 1/15 s, paced from the previous one so that a
    // loaded machine does not send a burst the encoder thins.
    auto next = std::chrono::steady_clock::now();
    for (uint32_t n = 0; n < kFrames; ++n) {
      std::this_thread::sleep_until(next);
      next = std::chrono::steady_clock::now() + std::chrono::microseconds(1000000 / kFps);
      if (source_.Feed(n) != 0) return Fail("a picture the encoder took");
    }
    const uint32_t frames = WithUpStream([](CRTCAuxUpStream* up) { return up->FrameCount(); });
    // The viewer's TMMBR holds its bandwidth, below what the sharer started
    // with: the encoder comes down to it (within the codec's dead band).
    const uint32_t cap = settings_.viewerMaxKbps + oxe_engine::kRateDeadBandKbit;
    const bool capped = rtc_testing::WaitUntil([&] { return CodecRate() <= cap; });
    const uint32_t rtcpIn = WithUpStream([](CRTCAuxUpStream* up) { return up->RtcpInCount(); });
    const uint32_t protectFails = WithUpStream([](CRTCAuxUpStream* up) { return up->ProtectFailCount(); });
    const uint32_t tmmbrs = aux_media::AuxMediaDriver::ShareMsgCount(MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED);
    const uint32_t tmmbr = aux_media::AuxMediaDriver::ShareMsgValue(MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED);
    fprintf(stderr, "aux share sharer: %u pictures encoded, %u RTCP packets in, %u protection failures, %u TMMBR "
            "applied (the last %u kbit/s), codec at %u kbit/s (started at %u, the viewer may receive %u)\n",
            frames, rtcpIn, protectFails, tmmbrs, tmmbr, CodecRate(), kStartKbps, settings_.viewerMaxKbps);
    bool ok = true;
    if (frames < kFrames / 2) ok = Fail("most pictures encoded");
    if (rtcpIn == 0) ok = Fail("the viewer's RTCP, unprotected");
    if (protectFails != 0) ok = Fail("every packet protected");
    if (tmmbrs == 0 || tmmbr == 0 || tmmbr > settings_.viewerMaxKbps) ok = Fail("the viewer's TMMBR applied");
    if (!capped) ok = Fail("the encoder capped by the viewer's TMMBR");
    return ok;
  }

  // The rate the share's encoder runs at (kbit/s).
  uint32_t CodecRate() {
    OXE_V_HANDLE handle = source_.Encoder();
    if (handle == nullptr) return 0;
    oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
    oxe_engine::ViEEncoder* encoder =
        scoped.Encoder(static_cast<oxe_engine::OxeEncoderChannel*>(handle)->channel_id);
    uint32_t rate = 0;
    if (encoder != nullptr && encoder->Vcm() != nullptr) encoder->Vcm()->EncoderBitrate(&rate);
    return rate;
  }

  // Every decoded picture against the generated ones, in order (a decoded
  // picture is matched to the best of the next generated pictures: the
  // encoder may have thinned some).
  bool CheckPictures() {
    // The last pictures may still be on their way through the decoder.
    rtc_testing::WaitUntil([&] { return source_.DecodedCount() >= kFrames * 3 / 4; });
    const std::vector<std::vector<uint8_t>> pictures = source_.DecodedPictures();
    uint32_t next = 0;
    uint32_t good = 0;
    double lowest = 99.0;
    double sum = 0.0;
    for (const std::vector<uint8_t>& picture : pictures) {
      double best = 0.0;
      uint32_t bestN = next;
      for (uint32_t n = next; n < kFrames && n < next + 16; ++n) {
        const double psnr = source_.LumaPsnr(picture, n);
        if (psnr > best) best = psnr, bestN = n;
      }
      next = bestN + 1;
      good += best >= kMinPsnr ? 1 : 0;
      lowest = std::min(lowest, best);
      sum += best;
    }
    const uint32_t tmmbrs = aux_media::AuxMediaDriver::ShareMsgCount(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT);
    const uint32_t tmmbr = aux_media::AuxMediaDriver::ShareMsgValue(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT);
    fprintf(stderr, "aux share viewer: %zu pictures decoded, %u at %.0f dB or more, lowest %.1f dB, mean %.1f dB, "
            "%u TMMBR sent (the last %u kbit/s)\n",
            pictures.size(), good, kMinPsnr, pictures.empty() ? 0.0 : lowest,
            pictures.empty() ? 0.0 : sum / static_cast<double>(pictures.size()), tmmbrs, tmmbr);
    bool ok = true;
    if (pictures.size() < kFrames / 2) ok = Fail("most pictures decoded");
    if (good * 100 < pictures.size() * 95) ok = Fail("95 % of the pictures at 35 dB");
    if (tmmbrs == 0 || tmmbr == 0 || tmmbr > settings_.viewerMaxKbps) ok = Fail("a TMMBR within the viewer's bandwidth");
    return ok;
  }

  void Close() {
    if (settings_.sharer) {
      AuxNativeSdkParam call{};
      call.type = kNativeStopShare;
      MEDIA_Aux_NativeSDKFunc(&call);
    } else {
      const AuxDownStreamInfo none = Streams(0);
      MEDIA_AUX_UpdateDownStream(&none);
    }
    MEDIA_CloseStream(session_, MEDIA_TYPE_AUX);
  }

  Settings settings_;
  dc_testing::FakeComponentScript* script_;
  dc_testing::ScreenShareSource source_;
  uint32_t session_ = 0;
};

}  // namespace aux_share

#endif  // TESTS_DATACONF_AUX_SHARE_RUN_H
