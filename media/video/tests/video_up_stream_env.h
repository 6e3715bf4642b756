// Test helper: the up stream's environment for tests. A real send
// connection of the video network library stands in for the session's
// send connection (whose glue has not landed), time is virtual, and the
// key-frame timers run on a wheel that the test advances. The streams the
// library creates are wrapped so a test sees what the up stream asks of
// them; every call is forwarded, so frames really leave as RTP packets.
#ifndef MEDIA_VIDEO_TESTS_VIDEO_UP_STREAM_ENV_H
#define MEDIA_VIDEO_TESTS_VIDEO_UP_STREAM_ENV_H

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_trox_up_stream.h"
#include "platform/os/step_clock.h"
#include "support/msg/rel_timer.h"
#include "transport/lumora/lmr_interfaces.h"

namespace video_up_stream_env {

// What the up stream asked of its library stream, and the stream itself.
class SpyUpStream : public Lumora::LmrTroxUpStream {
 public:
  explicit SpyUpStream(std::shared_ptr<Lumora::LmrTroxUpStream> real) : real_(std::move(real)) {}
  int32_t SetBandwidth(uint32_t encode, uint32_t stream) override {
    encodeBitrate = encode;
    streamBitrate = stream;
    return real_->SetBandwidth(encode, stream);
  }
  int32_t Start() override { return real_->Start(); }
  int32_t Stop() override {
    ++stops;
    return real_->Stop();
  }
  void RegisterEventCallback(const Lumora::LmrUpStreamEventEnabled& enabled,
                             Lumora::LmrUpStreamEventCallback* callback) override {
    events = enabled;
    eventCallback = callback;
    real_->RegisterEventCallback(enabled, callback);
  }
  void RegisterPayloadEncrypt(Lumora::LmrPayloadEncrypt* encrypt) override {
    this->encrypt = encrypt;
    real_->RegisterPayloadEncrypt(encrypt);
  }
  int32_t CarryInfoInSendingPackets(uint32_t carry, uint32_t type, uint64_t value) override {
    if (type == Lumora::LMR_CARRY_USER_STREAM_ID) userStreamId = value;
    if (type == Lumora::LMR_CARRY_STREAM_TYPE) streamType = value;
    return real_->CarryInfoInSendingPackets(carry, type, value);
  }
  int32_t SetBweBandwidthParams(uint32_t maxBandwidth, uint32_t minBandwidth) override {
    return real_->SetBweBandwidthParams(maxBandwidth, minBandwidth);
  }
  void SetTotalTmmbr(uint32_t total) override {
    totalTmmbr = total;
    real_->SetTotalTmmbr(total);
  }
  int32_t InputFrame(const Lumora::LmrFrameInfo& frame) override {
    lastFrame = frame;
    ++frames;
    return forwardFrames ? real_->InputFrame(frame) : Lumora::LMR_OK;
  }
  int32_t UpdateFecEncParams(const Lumora::LmrUpRtpParam& param) override {
    fecUpdates.push_back(param.fecType);
    return real_->UpdateFecEncParams(param);
  }
  int32_t SetRtpParam(Lumora::LmrUpRtpParam& param) override {
    rtp = param;
    return real_->SetRtpParam(param);
  }
  Lumora::LmrUpStreamStatistics GetStatistics() override { return real_->GetStatistics(); }

  Lumora::LmrTroxUpStream* Real() { return real_.get(); }

  uint32_t encodeBitrate = 0;
  uint32_t streamBitrate = 0;
  uint32_t stops = 0;
  Lumora::LmrUpStreamEventEnabled events{};
  Lumora::LmrUpStreamEventCallback* eventCallback = nullptr;
  Lumora::LmrPayloadEncrypt* encrypt = nullptr;
  uint64_t userStreamId = 0;
  uint64_t streamType = 0;
  uint32_t totalTmmbr = 0;
  Lumora::LmrFrameInfo lastFrame{};
  uint32_t frames = 0;
  // Off: frames stop here, for measuring the media layer's share alone (the
  // library's pacing queue grows with frames handed in faster than real time).
  bool forwardFrames = true;
  std::vector<uint32_t> fecUpdates;
  Lumora::LmrUpRtpParam rtp{};

 private:
  std::shared_ptr<Lumora::LmrTroxUpStream> real_;
};

// The process-wide state the environment functions reach.
struct Env : public Lumora::LmrSendConnectionDataCallback {
  Env() : wheel(&clock) {
    wheel.MarkStarted();
    connection.reset(Lumora::LmrTroxSendConnection::Create(connectionId, 0));
    if (connection != nullptr) {
      connection->RegisterDataCallback(this);
      // As the video object sets it when the streams open: the pacer sends
      // only within an estimated bandwidth.
      Lumora::LmrBweParams bwe{};
      bwe.currBandwidth = 4000;
      bwe.miniBandwidth = 300;
      bwe.maxBandwidth = 4000;
      connection->SetBweParams(bwe);
    }
  }
  ~Env() override {
    if (connection != nullptr) connection->RegisterDataCallback(nullptr);
  }

  int32_t OnSendPacket(uint32_t, uint32_t, const Lumora::LmrPacket& packet) override {
    std::lock_guard<std::mutex> hold(lock);
    if (packet.packetType == Lumora::LMR_PACKET_RTP) {
      rtpPackets.emplace_back(packet.data, packet.data + packet.length);
    }
    return 0;
  }
  size_t RtpCount() {
    std::lock_guard<std::mutex> hold(lock);
    return rtpPackets.size();
  }
  // Virtual time forward in whole timer steps, firing due timers.
  void Advance(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += RelTimerWheel::kStepMs) {
      clock.AdvanceMs(RelTimerWheel::kStepMs);
      wheel.Tick(1);
    }
  }

  uint64_t NowMs() const { return static_cast<uint64_t>(clock.NowMs()); }

  platform::os::ManualClock clock{int64_t{100000} * 1000};
  RelTimerWheel wheel;
  uint32_t connectionId = 0;
  std::unique_ptr<Lumora::LmrTroxSendConnection> connection;
  std::vector<std::shared_ptr<SpyUpStream>> streams;
  std::vector<uint32_t> deleted;
  std::vector<std::vector<uint8_t>> rtcpIn;
  std::vector<uint32_t> rtcpStreamIds;
  std::vector<std::vector<int32_t>> srRr;
  std::mutex lock;
  std::vector<std::vector<uint8_t>> rtpPackets;
};

inline Env*& Current() {
  static Env* env = nullptr;
  return env;
}

inline std::shared_ptr<Lumora::LmrTroxUpStream> CreateStream(CRTCTroxSendConnection*,
                                                             uint32_t& streamId) {
  Env* env = Current();
  streamId = 0;
  if (env == nullptr || env->connection == nullptr) return nullptr;
  std::shared_ptr<Lumora::LmrTroxUpStream> real = env->connection->CreateStream(streamId);
  if (real == nullptr) return nullptr;
  auto spy = std::make_shared<SpyUpStream>(real);
  env->streams.push_back(spy);
  return spy;
}
inline int32_t DeleteStream(CRTCTroxSendConnection*, uint32_t streamId) {
  Env* env = Current();
  env->deleted.push_back(streamId);
  return env->connection->DeleteStream(streamId);
}
inline void InputPacket(CRTCTroxSendConnection*, uint32_t streamId, uint8_t* packet,
                        uint32_t length, uint32_t, uint32_t) {
  Current()->rtcpIn.emplace_back(packet, packet + length);
  Current()->rtcpStreamIds.push_back(streamId);
}
inline int32_t UpdateSrRr(CRTCTroxSendConnection*, int32_t a, int32_t b, int32_t c, int32_t d) {
  Current()->srRr.push_back({a, b, c, d});
  return 0;
}
inline uint32_t ConnectionId(CRTCTroxSendConnection*) { return Current()->connectionId; }
// The current environment's clock, for the table that outlives each one.
class CurrentClock : public platform::os::Clock {
 public:
  int64_t NowUs() const override { return Current()->clock.NowUs(); }
};
inline platform::os::Clock* EnvClock() {
  static CurrentClock clock;
  return &clock;
}
inline RelTimerWheel* Wheel() { return &Current()->wheel; }

inline const RtcVideoUpStreamEnv* Table() {
  static const RtcVideoUpStreamEnv table = {
      .createStream = CreateStream,
      .deleteStream = DeleteStream,
      .inputPacket = InputPacket,
      .updateSrRr = UpdateSrRr,
      .connectionId = ConnectionId,
      .clock = EnvClock(),
      .timerWheel = Wheel,
  };
  return &table;
}

// Any non-null pointer stands for the session's send connection: the
// environment never looks inside it.
inline CRTCTroxSendConnection* FakeConnection() {
  static uint8_t storage[8];
  return reinterpret_cast<CRTCTroxSendConnection*>(storage);
}

// The owner as the video object behaves towards its up streams: a key-frame
// re-issue is handled at once (the queue hop is the video object's), bit-rate
// notices and payload requests are recorded.
class Owner : public CRTCVideoBase {
 public:
  Owner() { m_uiCallbackSessionId = 5; }
  ~Owner() override = default;
  uint32_t IsStatisticsInspecting() override { return 0; }
  void ReleaseMsgRef() override {}
  void ReissueIDR(uint32_t troxStreamId) override {
    reissues.push_back(troxStreamId);
    if (onReissue) onReissue();
  }
  int32_t SetEncBitrate(const uint32_t* record) override {
    bitrates.push_back({record[0], record[1], record[2]});
    return 0;
  }
  std::vector<uint32_t> reissues;
  std::function<void()> onReissue;
  std::vector<std::vector<uint32_t>> bitrates;
};

// An Annex B frame the library can packetise: one IDR slice NAL unit.
inline std::vector<uint8_t> AnnexBFrame(uint32_t payloadBytes) {
  std::vector<uint8_t> frame = {0, 0, 0, 1, 0x65};
  for (uint32_t i = 0; i < payloadBytes; ++i) frame.push_back(static_cast<uint8_t>(0x10 + i % 200));
  return frame;
}

}  // namespace video_up_stream_env

#endif  // MEDIA_VIDEO_TESTS_VIDEO_UP_STREAM_ENV_H
