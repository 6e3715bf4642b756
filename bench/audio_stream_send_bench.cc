// The audio send path per 20 ms packet, with SRTP on: an encoded frame from
// the engine's send thread through the send stream's transport, its send
// front (RTP header and extension, redundancy, send statistics, the RTCP
// schedule), the stream's send buffer and the audio base's SRTP step, to the
// protected packet the application's send function gets. Beside it, bare
// libsrtp protecting the same packet, so the path's own cost and its own
// allocations (mallocs per packet, counted in builds without sanitizers)
// stand apart from the dependency's.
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
constexpr uint32_t kPayloadBytes = 80;  // 20 ms of Opus at 32 kbit/s
constexpr int32_t kCapacity = 1500;

platform::os::ManualClock g_clock(INT64_C(1000000) * 1000);

const char* LogDir() {
  static const char kDir[] = "/tmp/rtc_audio_stream_bench";
  static const bool made = mkdir(kDir, 0700) == 0 || errno == EEXIST;
  return made ? kDir : "/tmp";
}

RTCAudioSrtpDirection Key() {
  return rtc_audio_testing::SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 5);
}

// A session's send side: its audio base with SRTP, its stream manager with
// the send stream, and the application's send function.
struct SendPath {
  SendPath() {
    OXE_SvcSrtpInit();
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
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.uiStreamSsrc = kLocal;
    const RTCAudioStreamCallbacks callbacks{&Send, nullptr};
    mgr.RTCAudioUpdateStream(1, this, RTC_AUDIO_UPDATE_SEND, &up, &callbacks, LogDir());
    CRTCAudioStream* stream = mgr.GetStreamBySsrc(kLocal);
    channel = stream != nullptr ? stream->Channel() : -1;
    if (stream != nullptr) stream->Release();
    // The peer's receiver report: the send stream then sends its reports too.
    const uint8_t rr[32] = {0x81, 201, 0, 7, 0x62, 0x62, 0x62, 0x62, 0x51, 0x51, 0x51, 0x51};
    mgr.RecvPacket(RTC_AUDIO_PKT_RTCP, rr, sizeof(rr));
    memset(&payload, 0x3C, sizeof(payload));
    memset(&frame, 0, sizeof(frame));
    frame.uiPayloadType = 111;
    frame.uiNewSeq = 1;
    frame.pstPacket = &payload;
    frame.uiPayloadLen = kPayloadBytes;
    frame.ucAudioLevel = 40;
    ok = ok && channel >= 0;
  }
  ~SendPath() {
    mgr.RTCAudioCloseStream();
    base.DisableSRTP();
    NetATE_UseClock(nullptr);
  }
  static int64_t Send(void* owner, int32_t isRtcp, uint8_t* data, uint32_t length,
                      uint32_t capacity) {
    SendPath* self = static_cast<SendPath*>(owner);
    int32_t len = static_cast<int32_t>(length);
    if (isRtcp == 0 && self->clearRtp.empty()) self->clearRtp.assign(data, data + length);
    if (self->base.ProtectOutgoing(isRtcp != 0 ? RTC_AUDIO_PKT_RTCP : RTC_AUDIO_PKT_RTP, data,
                                   &len, static_cast<int32_t>(capacity)) == RTC_AUDIO_SRTP_DONE) {
      ++(isRtcp != 0 ? self->rtcp : self->rtp);
      self->bytes += static_cast<uint64_t>(len);
    }
    return 0;
  }
  // One 20 ms frame of the engine's send thread.
  void Frame() {
    g_clock.AdvanceMs(20);
    frame.uiMediaTimeStamp += 960;
    engine.Deliver(channel, &frame);
  }

  rtc_audio_testing::FakeAudioEngine engine;
  CRTCAudioSrtp srtp;
  CRTCAudioBase base;
  CRTCAudioStreamMgr mgr;
  OXE_Packet payload;
  OXE_EncodedFrame frame;
  int32_t channel = -1;
  bool ok = false;
  uint64_t rtp = 0;
  uint64_t rtcp = 0;
  uint64_t bytes = 0;
  std::vector<uint8_t> clearRtp;
};

void BM_SendFrameToProtectedPacket(benchmark::State& state) {
  SendPath path;
  if (!path.ok) {
    state.SkipWithError("set-up failed");
    return;
  }
  for (int i = 0; i < 300; ++i) path.Frame();  // warm-up: sources, reports
  const uint64_t before = path.rtp;
  audio_bench::MallocScope mallocs;
  for (auto _ : state) path.Frame();
  const uint64_t packets = path.rtp - before;
  if (packets != static_cast<uint64_t>(state.iterations())) {
    state.SkipWithError("a frame did not become a protected packet");
    return;
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_SendFrameToProtectedPacket);

// Bare libsrtp protecting the packet the path produces (same size, header
// extension included), with a new sequence number each time.
void BM_BareLibsrtpProtect(benchmark::State& state) {
  std::vector<uint8_t> clear;
  {
    SendPath path;
    for (int i = 0; i < 3 && path.ok; ++i) path.Frame();
    clear = path.clearRtp;
  }
  OXE_SvcSrtpInit();
  rtc_audio_testing::SrtpPeer session(Key(), true);
  if (clear.size() < 12 || !session.ok()) {
    state.SkipWithError("set-up failed");
    return;
  }
  uint8_t buffer[kCapacity];
  uint16_t seq = 0;
  audio_bench::MallocScope mallocs;
  for (auto _ : state) {
    memcpy(buffer, clear.data(), clear.size());
    buffer[2] = static_cast<uint8_t>(seq >> 8);
    buffer[3] = static_cast<uint8_t>(seq);
    ++seq;
    int len = static_cast<int>(clear.size());
    if (srtp_protect(session.Raw(), buffer, &len) != srtp_err_status_ok) {
      state.SkipWithError("srtp_protect failed");
      break;
    }
    benchmark::DoNotOptimize(buffer);
  }
  audio_bench::ReportPerPacket(state, mallocs);
}
BENCHMARK(BM_BareLibsrtpProtect);

}  // namespace
