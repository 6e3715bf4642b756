// The audio receive path per 20 ms packet, with SRTP on: a protected RTP
// packet from the network through the audio base's SRTP step into its packet
// buffer, the stream manager's demultiplexer, the receive stream and its
// receive front's queue, then the receive thread's turn (network statistics,
// packet-duration detection, redundancy decoding, reordering) to the
// engine's packet record. Beside it, bare libsrtp unprotecting the same
// packets, so the path's own cost and its own allocations (mallocs per
// packet, counted in builds without sanitizers) stand apart from the
// dependency's. Packets are protected ahead in batches, outside the timing.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <srtp2/srtp.h>

#include "bench/audio_bench_malloc.h"
#include "media/audio/rtc_audio_base.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "media/audio/tests/rtc_audio_srtp_peer.h"
#include "netate/osbase/oxe_string.h"
#include "platform/os/step_clock.h"

namespace {

constexpr uint32_t kLocal = 0x51515151;
constexpr uint32_t kRemote = 0x62626262;
constexpr uint32_t kPayloadBytes = 80;
constexpr size_t kBatch = 4096;

platform::os::ManualClock g_clock(INT64_C(1000000) * 1000);

const char* LogDir() {
  static const char kDir[] = "/tmp/rtc_audio_stream_bench";
  static const bool made = mkdir(kDir, 0700) == 0 || errno == EEXIST;
  return made ? kDir : "/tmp";
}

RTCAudioSrtpDirection Key() {
  return rtc_audio_testing::SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 9);
}

int64_t Send(void*, int32_t, uint8_t*, uint32_t, uint32_t) { return 0; }

// The remote sender: RTP packets of one stream, protected in batches.
class Remote {
 public:
  Remote() : session_(Key(), true) {}
  bool ok() const { return session_.ok(); }
  // The next protected packet (protecting the next batch when needed).
  const std::vector<uint8_t>& Next(benchmark::State* state) {
    if (next_ == batch_.size()) {
      // Neither timed nor counted: the remote's work, not the receiver's.
      if (state != nullptr) state->PauseTiming();
      const bool armed = audio_bench::g_mallocArmed.exchange(false);
      Fill();
      audio_bench::g_mallocArmed.store(armed);
      if (state != nullptr) state->ResumeTiming();
    }
    return batch_[next_++];
  }

 private:
  void Fill() {
    batch_.resize(kBatch);
    for (std::vector<uint8_t>& p : batch_) {
      p.assign(12 + kPayloadBytes, 0x2D);
      p[0] = 0x80;
      p[1] = 111;
      p[2] = static_cast<uint8_t>(seq_ >> 8);
      p[3] = static_cast<uint8_t>(seq_);
      const uint32_t ts = 960u * seq_;
      for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
      for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(kRemote >> (24 - 8 * i));
      ++seq_;
      session_.Protect(&p);
    }
    next_ = 0;
  }
  rtc_audio_testing::SrtpPeer session_;
  std::vector<std::vector<uint8_t>> batch_;
  size_t next_ = 0;
  uint32_t seq_ = 1;
};

// libsrtp is started before any session of it is made.
struct SrtpStarted {
  SrtpStarted() { OXE_SvcSrtpInit(); }
};

// A session's receive side: its audio base with SRTP and its stream
// manager with a send stream and the receive stream of the remote.
struct RecvPath {
  RecvPath() {
    NetATE_UseClock(&g_clock);
    base.SetMediaSrtpPtr(&srtp);
    RTCAudioSrtpParams keys;
    memset(&keys, 0, sizeof(keys));
    keys.stSend = Key();
    keys.stRecv = Key();
    ok = base.EnableSRTP(&keys) == RTC_AUDIO_OK;
    RTCAudioCodecParams codec;
    memset(&codec, 0, sizeof(codec));
    codec.stCodec = RTCAudioCodecEntry{RTC_AUDIO_CODEC_TYPE_OPUS, 111, 20, 48, 16};
    codec.uiCodecValue = 1;
    codec.uiBandwidth = 32000;
    mgr.RTCAudioOpenStream(codec);
    const RTCAudioStreamCallbacks callbacks{&Send, nullptr};
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.uiStreamSsrc = kLocal;
    mgr.RTCAudioUpdateStream(1, nullptr, RTC_AUDIO_UPDATE_SEND, &up, &callbacks, LogDir());
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{kRemote, 10};
    mgr.RTCAudioUpdateStream(1, nullptr, RTC_AUDIO_UPDATE_RECV, &down, &callbacks, LogDir());
    ok = ok && remote.ok();
  }
  ~RecvPath() {
    mgr.RTCAudioCloseStream();
    base.DisableSRTP();
    NetATE_UseClock(nullptr);
  }
  // One packet in, one render pull's turn of the receive thread.
  bool Packet(benchmark::State* state) {
    const std::vector<uint8_t>& p = remote.Next(state);
    int32_t length = 0;
    if (base.UnprotectReceived(RTC_AUDIO_PKT_RTP, p.data(), static_cast<int32_t>(p.size()), &length,
                               nullptr, nullptr) != RTC_AUDIO_SRTP_DONE) {
      return false;
    }
    mgr.RecvPacket(RTC_AUDIO_PKT_RTP, base.PacketBuffer(), static_cast<uint32_t>(length));
    g_clock.AdvanceMs(20);
    mgr.ProcessDownStreams();
    return true;
  }

  SrtpStarted started;
  rtc_audio_testing::FakeAudioEngine engine;
  CRTCAudioSrtp srtp;
  CRTCAudioBase base;
  CRTCAudioStreamMgr mgr;
  Remote remote;
  bool ok = false;
};

void BM_ReceivedPacketToEngineRecord(benchmark::State& state) {
  RecvPath path;
  if (!path.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (int i = 0; i < 300; ++i) path.Packet(nullptr);  // warm-up: sources, reports
  path.engine.received.clear();
  audio_bench::MallocScope mallocs;
  uint64_t unprotected = 0;
  for (auto _ : state) unprotected += path.Packet(&state) ? 1 : 0;
  if (unprotected != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("a packet did not unprotect");
    return;
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_ReceivedPacketToEngineRecord);

// Bare libsrtp unprotecting the same packets.
void BM_BareLibsrtpUnprotect(benchmark::State& state) {
  SrtpStarted started;
  Remote remote;
  rtc_audio_testing::SrtpPeer session(Key(), false);
  if (!remote.ok() || !session.ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  uint8_t buffer[1500];
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    const std::vector<uint8_t>& p = remote.Next(&state);
    memcpy(buffer, p.data(), p.size());
    int len = static_cast<int>(p.size());
    if (srtp_unprotect(session.Raw(), buffer, &len) != srtp_err_status_ok) {
      state.SkipWithError("srtp_unprotect failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_BareLibsrtpUnprotect);

}  // namespace
