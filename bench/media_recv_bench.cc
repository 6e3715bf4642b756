// Received audio through the public API: MEDIA_RecvPacket of an SRTP audio
// packet (an 80-byte Opus frame) into one session whose 17 remote senders
// each have their SRTP receive context, up to the record handed to the
// stream manager: the registry lookup and reference, routing by kind, the
// audio object's receive lock, unprotection into its packet buffer.
//
// The stream manager here only counts; what the receive streams do with the
// packet has benchmarks of its own. The clear variant shows what SRTP costs.
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/session/rtc_media_manager.h"

namespace {

constexpr uint32_t kSenders = 17;
constexpr size_t kPacketsPerSender = 2048;
constexpr uint32_t kFirstSsrc = 0x10000;
constexpr size_t kBufSize = 1500;
constexpr size_t kPayload = 80;

class CountingStreamMgr : public IRTCAudioStreamMgr {
 public:
  int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS*) override { return 0; }
  void SetJitterBufferParams(const MEDIA_JB_PARAMS*) override {}
  int32_t RTCAudioUpdateStream(uint32_t, void*, uint32_t, const void*, uint32_t,
                               const RtcAudioStreamCallbacks*, const char*) override {
    return 0;
  }
  void RTCAudioCloseStream() override {}
  void InterruptStreams(uint32_t) override {}
  void ResumeStreams(uint32_t) override {}
  void SetDisableRed(uint32_t) override {}
  void RTCAudioSetRecvingRTPDataFlag(uint32_t) override {}
  void SetLogPath(const char*) override {}
  void RecvPacket(uint32_t, uint8_t* data, uint32_t length) override {
    benchmark::DoNotOptimize(data[length - 1]);
    ++received;
  }
  void ProcessDownStreams() override {}
  static inline uint64_t received = 0;
};

IRTCAudioStreamMgr* MakeCounting() { return new CountingStreamMgr(); }

MEDIA_SRTP_PARAMS AppParams() {
  MEDIA_SRTP_PARAMS params;
  memset(&params, 0, sizeof(params));
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSend, &params.stRecv}) {
    dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) {
      dir->acSrtpKey[i] = static_cast<uint8_t>(i * 5 + 9);
    }
  }
  return params;
}

struct Packet {
  uint8_t bytes[kBufSize];
  uint32_t length;
};

// One session with receive SRTP, and 17 peers that protect what they send.
class Call {
 public:
  explicit Call(bool srtp) : srtp_(srtp) {
    OXE_SvcSrtpInit();
    RtcAudioSetStreamMgrFactory(MakeCounting);
    id_ = MediaManager().CreatMedia(&media_, 0);
    const MEDIA_SRTP_PARAMS params = AppParams();
    if (srtp_) {
      media_->GetAudio()->SetMediaSrtpPtr(media_->m_pAudioSrtp);
      media_->GetAudio()->EnableSRTP(&params);
    }
    OXE_SRTP_PARAMS send = {};
    send.iCipherType = 1;
    send.iCipherKeyLen = 30;
    send.iAuthType = 3;
    send.iAuthKeyLen = 20;
    send.iAuthTagLen = 10;
    memcpy(send.aucSrtpKey, params.stSend.acSrtpKey, 30);
    for (uint32_t s = 0; s < kSenders; ++s) {
      peers_.push_back(std::make_unique<CRTCAudioSrtp>());
      peers_.back()->OXE_EnableSvcSrtp(&send, 1);
    }
    packets_.resize(kSenders * kPacketsPerSender);
  }
  ~Call() {
    for (auto& peer : peers_) {
      peer->OXE_DisableSvcSrtp(1);
    }
    MediaManager().DeleteMedia(id_);
    RtcAudioSetStreamMgrFactory(nullptr);
    OXE_SvcSrtpUninit();
  }

  // The next batch of packets, senders interleaved, sequence numbers fresh
  // so that replay protection accepts every one.
  void Refill() {
    for (size_t i = 0; i < packets_.size(); ++i) {
      const uint32_t sender = static_cast<uint32_t>(i % kSenders);
      const uint16_t seq = seq_[sender]++;
      Packet& p = packets_[i];
      const uint32_t ssrc = kFirstSsrc + sender;
      p.bytes[0] = 0x80;
      p.bytes[1] = 111;
      p.bytes[2] = static_cast<uint8_t>(seq >> 8);
      p.bytes[3] = static_cast<uint8_t>(seq);
      const uint32_t ts = seq * 960u;
      for (int b = 0; b < 4; ++b) {
        p.bytes[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
        p.bytes[8 + b] = static_cast<uint8_t>(ssrc >> (24 - 8 * b));
      }
      memset(p.bytes + 12, seq & 0xFF, kPayload);
      int32_t length = static_cast<int32_t>(12 + kPayload);
      if (srtp_) {
        peers_[sender]->OXE_SrtpProtectRtp(p.bytes, &length, kBufSize);
      }
      p.length = static_cast<uint32_t>(length);
    }
    next_ = 0;
  }

  const Packet& Next() { return packets_[next_++]; }
  bool Exhausted() const { return next_ >= packets_.size(); }
  uint32_t id() const { return id_; }

 private:
  bool srtp_;
  uint32_t id_ = 0;
  CMedia* media_ = nullptr;
  std::vector<std::unique_ptr<CRTCAudioSrtp>> peers_;
  std::vector<Packet> packets_;
  uint16_t seq_[kSenders] = {};
  size_t next_ = 0;
};

void BM_MediaRecvAudioPacket(benchmark::State& state) {
  Call call(state.range(0) != 0);
  call.Refill();
  CountingStreamMgr::received = 0;
  uint64_t sent = 0;
  for (auto _ : state) {
    if (call.Exhausted()) {
      state.PauseTiming();
      call.Refill();
      state.ResumeTiming();
    }
    const Packet& p = call.Next();
    benchmark::DoNotOptimize(
        MEDIA_RecvPacket(call.id(), MEDIA_PACKET_AUDIO_RTP, p.bytes, p.length));
    ++sent;
  }
  if (CountingStreamMgr::received != sent) {
    state.SkipWithError("a packet did not reach the stream manager");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MediaRecvAudioPacket)->ArgName("srtp")->Arg(1)->Arg(0);

}  // namespace
