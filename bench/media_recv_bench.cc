// Received audio through the public API, per 20 ms packet: MEDIA_RecvPacket
// of a protected RTP packet (an 80-byte Opus frame) into one session with a
// send stream and 17 receive streams, one per remote sender: the registry
// lookup and reference, routing by kind, the audio object's receive lock and
// SRTP step, the stream manager's demultiplexer, the receive stream's front;
// then the receive thread's turn up to the engine's packet record (a fake
// engine that keeps the records). The clear variant shows what SRTP costs.
//
// Heap allocations per packet are counted in builds without sanitizers
// (mallocs_per_packet, every thread, dependencies included); the remote
// senders' protection runs in batches outside the timing and the counting.
// Beside it, bare libsrtp unprotecting the same senders' packets: Debian's
// libsrtp allocates inside its crypto backend on every packet (and the
// RTCP reports the streams send as virtual time passes are protected too),
// so with SRTP on the path's own share is its count less libsrtp's; the
// clear variant and the media tests' counting allocator show that share is 0.
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "bench/audio_bench_malloc.h"
#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "media/audio/tests/rtc_audio_srtp_peer.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_manager.h"
#include "netate/osbase/oxe_string.h"
#include "platform/os/step_clock.h"

namespace {

constexpr uint32_t kSenders = 17;
constexpr uint32_t kFirstRemote = 0x10000;
constexpr uint32_t kLocal = 0x51515151;
constexpr uint32_t kPayloadBytes = 80;
constexpr size_t kBatch = 4096;
constexpr uint32_t kDrainRecvId = 98;
constexpr int kWarmUpPackets = 300 * kSenders;

// Virtual time runs as in a call: 17 senders each send every 20 ms, so one
// packet arrives every 20/17 ms (kept in microseconds so the step is exact).
constexpr uint64_t kPacketStepUs = 20000 / kSenders;
platform::os::ManualClock g_clock(INT64_C(1000000) * 1000);

long AppSend(uint32_t, uint32_t, const uint8_t*, uint32_t) { return 0; }

RTCAudioSrtpDirection Key() {
  return rtc_audio_testing::SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 21);
}

// Waits until the audio queue has handled everything posted before.
std::mutex g_drainLock;
std::condition_variable g_drainCv;
uint64_t g_drained = 0;
void DrainHandler(MsgBlock*) {
  std::lock_guard<std::mutex> hold(g_drainLock);
  ++g_drained;
  g_drainCv.notify_all();
}
void DrainAudioQueue() {
  uint64_t target = 0;
  {
    std::lock_guard<std::mutex> hold(g_drainLock);
    target = g_drained + 1;
  }
  const uint8_t marker = 0;
  QARN_MSG_AsynSend(&marker, 1, kRtcAudioMsgQueue, 0, kRtcAudioMsgQueue, kDrainRecvId, 0, 0);
  std::unique_lock<std::mutex> hold(g_drainLock);
  g_drainCv.wait(hold, [&] { return g_drained >= target; });
}

struct Packet {
  std::vector<uint8_t> bytes;
};

// A session whose audio is open with SRTP (or without) and 17 senders.
class Call {
 public:
  explicit Call(bool srtp) : srtp_(srtp) {
    OXE_SvcSrtpInit();
    NetATE_UseClock(&g_clock);
    MediaMsgProcs procs = {};
    procs.audio = CRTCAudio::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    g_MediaMsg.Init();
    QARN_MSG_RegisterMIDByName(kRtcAudioMsgQueue, kDrainRecvId, DrainHandler);
    id_ = MediaManager().CreatMedia(&media_, 0);
    audio_ = media_->GetAudio();
    audio_->SetMediaSrtpPtr(media_->m_pAudioSrtp);
    audio_->RTCAudioSetSendPktCallback(AppSend);

    MEDIA_STREAM_PARAMS open;
    memset(&open, 0, sizeof(open));
    open.enMediaType = MEDIA_TYPE_AUDIO;
    open.uiBandwidth = 32000;
    open.unCodec.stAudio.stCodec = {RTC_AUDIO_CODEC_TYPE_OPUS, 111, 20, 48, 16};
    open.unCodec.stAudio.uiCodecValue = 1;
    open.unCodec.stAudio.uiLocalSsrc = kLocal;
    audio_->RTCAudioOpenStream(0, &open);
    if (srtp_) {
      MEDIA_SRTP_PARAMS keys;
      const RTCAudioSrtpDirection key = Key();
      memcpy(&keys.stSend, &key, sizeof(key));
      memcpy(&keys.stRecv, &key, sizeof(key));
      keys.uiReserved = 0;
      audio_->EnableAudioSRTP(&keys);
    }
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.uiStreamSsrc = kLocal;
    audio_->RTCAudioUpdateStreamEx(RTC_AUDIO_UPDATE_SEND, &up, sizeof(up));
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = kSenders;
    for (uint32_t s = 0; s < kSenders; ++s) {
      down.astStream[s] = RTCAudioDownStreamEntry{kFirstRemote + s, 10};
      peers_.push_back(std::make_unique<rtc_audio_testing::SrtpPeer>(Key(), true));
    }
    audio_->RTCAudioUpdateStreamEx(RTC_AUDIO_UPDATE_RECV, &down, sizeof(down));
    DrainAudioQueue();
  }

  ~Call() {
    audio_->RTCAudioCloseStream();
    DrainAudioQueue();
    MediaManager().DeleteMedia(id_);
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    NetATE_UseClock(nullptr);
    OXE_SvcSrtpUninit();
  }

  bool ready() const { return audio_ != nullptr && (!srtp_ || audio_->IsRecvSrtpOn()); }

  // One packet in, then the receive thread's turn.
  void Packet(benchmark::State* state) {
    if (next_ == batch_.size()) {
      if (state != nullptr) state->PauseTiming();
      const bool armed = audio_bench::g_mallocArmed.exchange(false);
      Refill();
      audio_bench::g_mallocArmed.store(armed);
      if (state != nullptr) state->ResumeTiming();
    }
    const std::vector<uint8_t>& p = batch_[next_++].bytes;
    MEDIA_RecvPacket(id_, MEDIA_PACKET_AUDIO_RTP, p.data(), static_cast<uint32_t>(p.size()));
    g_clock.AdvanceUs(kPacketStepUs);
    audio_->GetStreamMgr()->ProcessDownStreams();
  }

  uint64_t Delivered() const { return engine_.received.size(); }

 private:
  // The next packets, senders interleaved, sequence numbers fresh.
  void Refill() {
    engine_.received.clear();
    batch_.resize(kBatch);
    for (size_t i = 0; i < batch_.size(); ++i) {
      const uint32_t sender = static_cast<uint32_t>(i % kSenders);
      const uint32_t ssrc = kFirstRemote + sender;
      const uint16_t seq = seq_[sender]++;
      std::vector<uint8_t>& p = batch_[i].bytes;
      p.assign(12 + kPayloadBytes, 0x2D);
      p[0] = 0x80;
      p[1] = 111;
      p[2] = static_cast<uint8_t>(seq >> 8);
      p[3] = static_cast<uint8_t>(seq);
      const uint32_t ts = 960u * seq;
      for (int b = 0; b < 4; ++b) {
        p[4 + b] = static_cast<uint8_t>(ts >> (24 - 8 * b));
        p[8 + b] = static_cast<uint8_t>(ssrc >> (24 - 8 * b));
      }
      if (srtp_) {
        peers_[sender]->Protect(&p);
      }
    }
    next_ = 0;
  }

  bool srtp_;
  rtc_audio_testing::FakeAudioEngine engine_;
  uint32_t id_ = 0;
  CMedia* media_ = nullptr;
  CRTCAudio* audio_ = nullptr;
  std::vector<std::unique_ptr<rtc_audio_testing::SrtpPeer>> peers_;
  std::vector<struct Packet> batch_;
  uint16_t seq_[kSenders] = {};
  size_t next_ = 0;
};

void BM_MediaRecvAudioPacket(benchmark::State& state) {
  Call call(state.range(0) != 0);
  if (!call.ready()) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (int i = 0; i < kWarmUpPackets; ++i) call.Packet(nullptr);
  audio_bench::MallocScope mallocs;
  for (auto _ : state) call.Packet(&state);
  audio_bench::ReportPerPacket(state, mallocs);
  if (call.Delivered() == 0) {
    state.SkipWithError("no packet reached the engine record");
  }
}
BENCHMARK(BM_MediaRecvAudioPacket)->ArgName("srtp")->Arg(1)->Arg(0);

// Bare libsrtp unprotecting packets of the same 17 senders with the same key:
// what the SRTP step costs by itself, allocations included (libsrtp's crypto
// backend may allocate per packet), so the path's own share can be read off.
class BareSenders {
 public:
  BareSenders() {
    for (uint32_t s = 0; s < kSenders; ++s) {
      peers_.push_back(std::make_unique<rtc_audio_testing::SrtpPeer>(Key(), true));
    }
    batch_.resize(kBatch);
  }
  // The next protected packet; a new batch is made when one runs out.
  const std::vector<uint8_t>& Next() {
    if (next_ == batch_.size()) Refill();
    return batch_[next_++];
  }
  bool NeedsRefill() const { return next_ == batch_.size(); }
  void Refill() {
    for (size_t i = 0; i < batch_.size(); ++i) {
      const uint32_t sender = static_cast<uint32_t>(i % kSenders);
      const uint32_t ssrc = kFirstRemote + sender;
      const uint16_t seq = seq_[sender]++;
      std::vector<uint8_t>& p = batch_[i];
      p.assign(12 + kPayloadBytes, 0x2D);
      p[0] = 0x80;
      p[1] = 111;
      p[2] = static_cast<uint8_t>(seq >> 8);
      p[3] = static_cast<uint8_t>(seq);
      for (int b = 0; b < 4; ++b) p[8 + b] = static_cast<uint8_t>(ssrc >> (24 - 8 * b));
      peers_[sender]->Protect(&p);
    }
    next_ = 0;
  }

 private:
  std::vector<std::unique_ptr<rtc_audio_testing::SrtpPeer>> peers_;
  std::vector<std::vector<uint8_t>> batch_;
  uint16_t seq_[kSenders] = {};
  size_t next_ = kBatch;
};

bool Unprotect(const rtc_audio_testing::SrtpPeer& receiver, const std::vector<uint8_t>& p,
               uint8_t* buffer) {
  memcpy(buffer, p.data(), p.size());
  int len = static_cast<int>(p.size());
  return srtp_unprotect(receiver.Raw(), buffer, &len) == srtp_err_status_ok;
}

void BM_BareLibsrtpUnprotect17(benchmark::State& state) {
  OXE_SvcSrtpInit();
  {
    BareSenders senders;
    rtc_audio_testing::SrtpPeer receiver(Key(), false);
    uint8_t buffer[1500];
    // Each sender's first packet makes libsrtp build that sender's stream.
    for (uint32_t s = 0; s < kSenders; ++s) Unprotect(receiver, senders.Next(), buffer);
    audio_bench::MallocScope mallocs;
    for (auto _ : state) {
      if (senders.NeedsRefill()) {
        state.PauseTiming();
        const bool armed = audio_bench::g_mallocArmed.exchange(false);
        senders.Refill();
        audio_bench::g_mallocArmed.store(armed);
        state.ResumeTiming();
      }
      if (!Unprotect(receiver, senders.Next(), buffer)) {
        state.SkipWithError("srtp_unprotect failed");
        break;
      }
      benchmark::DoNotOptimize(buffer);
    }
    audio_bench::ReportPerPacket(state, mallocs);
  }
  OXE_SvcSrtpUninit();
}
BENCHMARK(BM_BareLibsrtpUnprotect17);

}  // namespace
