// Received audio through a session's audio streams, over the fake engine:
// the audio base's copy into its packet buffer (SRTP off), the stream
// manager's demultiplexer, the receive streams and their fronts (queueing,
// packet-duration detection, network statistics, redundancy decoding,
// reordering, RTCP parsing, their own reports) and the send stream's front
// for RTCP addressed to it (reports, loss feedback, bandwidth control).
//
// Input: one configuration byte (bit 0: decoder at 48 kHz instead of
// 16 kHz), then records of
//   kind (bits 0-1: 0 RTP, 1 RTCP, 2 muted-SSRC list, 3 an encoded frame
//   from the engine instead of a received packet; bits 4-7: clock step in
//   5 ms units), length (2 bytes, big-endian), then `length` bytes (the last
//   record takes what is left).
// The session has a send stream (SSRC 0x10000001) and receive streams for
// 0x20000002 and 0x30000003; after every record the receive thread's turn
// runs. A session serves 1,000 inputs and is then made afresh.
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "media/audio/rtc_audio_base.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/testing/rtc_audio_fake_engine.h"
#include "netate/osbase/oxe_string.h"
#include "platform/os/step_clock.h"

namespace {

constexpr uint32_t kLocal = 0x10000001;
constexpr uint32_t kRemote1 = 0x20000002;
constexpr uint32_t kRemote2 = 0x30000003;
constexpr size_t kRecordHeader = 3;
constexpr int32_t kMaxRecords = 64;
constexpr uint32_t kInputsPerSession = 1000;
constexpr uint32_t kStepMs = 5;

platform::os::ManualClock g_clock(INT64_C(1000000) * 1000);

int64_t Send(void*, int32_t, uint8_t*, uint32_t, uint32_t) { return 0; }
int32_t Hook(void*, int32_t, OXE_Packet*) { return 0; }

RTCAudioCodecParams Codec(bool wide) {
  RTCAudioCodecParams p;
  memset(&p, 0, sizeof(p));
  p.stCodec.enProtocolType = RTC_AUDIO_CODEC_TYPE_OPUS;
  p.stCodec.uiPayloadType = 111;
  p.stCodec.uiPacketTime = 20;
  p.stCodec.uiSampleRate = wide ? 48 : 16;
  p.stCodec.uiSecondSampleRate = 16;
  p.uiCodecValue = 1;
  p.uiBandwidth = 32000;
  return p;
}

// One fake engine for the whole run, kept until the process ends.
rtc_audio_testing::FakeAudioEngine& Engine() {
  static rtc_audio_testing::FakeAudioEngine* engine = new rtc_audio_testing::FakeAudioEngine;
  return *engine;
}

struct Session {
  explicit Session(bool wide) {
    Engine();
    NetATE_UseClock(&g_clock);
    mgr.RTCAudioOpenStream(Codec(wide));
    const RTCAudioStreamCallbacks callbacks{&Send, &Hook};
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.uiStreamSsrc = kLocal;
    mgr.RTCAudioUpdateStream(1, nullptr, RTC_AUDIO_UPDATE_SEND, &up, &callbacks, LogDir());
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 2;
    down.astStream[0] = RTCAudioDownStreamEntry{kRemote1, 10};
    down.astStream[1] = RTCAudioDownStreamEntry{kRemote2, 10};
    mgr.RTCAudioUpdateStream(1, nullptr, RTC_AUDIO_UPDATE_RECV, &down, &callbacks, LogDir());
    memset(&payload, 0, sizeof(payload));
    memset(&frame, 0, sizeof(frame));
  }
  ~Session() {
    mgr.RTCAudioCloseStream();
    NetATE_UseClock(nullptr);
  }
  // One scratch directory for the fronts' logs, reused by every run (their
  // files are size-limited), never the root directory.
  static const char* LogDir() {
    static const char kDir[] = "/tmp/rtc_audio_stream_recv_fuzz";
    static const bool made = mkdir(kDir, 0700) == 0 || errno == EEXIST;
    return made ? kDir : "/tmp";
  }

  void EngineFrame(const uint8_t* bytes, uint32_t length) {
    CRTCAudioStream* up = mgr.GetStreamBySsrc(kLocal);
    if (up == nullptr) return;
    const uint32_t n = length < sizeof(payload.aucData) ? length : 0;
    if (n > 0) memcpy(payload.aucData, bytes, n);
    frame.uiPayloadType = 111;
    frame.uiNewSeq = 1;
    frame.uiMediaTimeStamp += 960;
    frame.pstPacket = &payload;
    frame.uiPayloadLen = n;
    Engine().Deliver(up->Channel(), &frame);
    up->Release();
  }

  CRTCAudioBase base;
  CRTCAudioStreamMgr mgr;
  OXE_Packet payload;
  OXE_EncodedFrame frame;
};

// One session per decoder rate; the last ones stay until the process ends
// (a session torn down during exit would log through a facility already
// gone).
Session* g_sessions[2] = {nullptr, nullptr};
uint32_t g_inputs[2] = {0, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int wide = data[0] & 1;
  if (g_sessions[wide] == nullptr || ++g_inputs[wide] >= kInputsPerSession) {
    delete g_sessions[wide];
    g_sessions[wide] = new Session(wide != 0);
    g_inputs[wide] = 0;
  }
  Session& s = *g_sessions[wide];
  size_t at = 1;
  for (int32_t r = 0; r < kMaxRecords && at + kRecordHeader <= size; ++r) {
    const uint8_t kind = data[at] & 0x03;
    g_clock.AdvanceMs(kStepMs * (data[at] >> 4));
    size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
    at += kRecordHeader;
    if (length > size - at || r == kMaxRecords - 1) length = size - at;
    const uint8_t* bytes = data + at;
    at += length;
    if (kind == 3) {
      s.EngineFrame(bytes, static_cast<uint32_t>(length));
      continue;
    }
    const int32_t mediaKind = kind == 0 ? RTC_AUDIO_PKT_RTP
                              : kind == 1 ? RTC_AUDIO_PKT_RTCP
                                          : RTC_AUDIO_PKT_MUTED_LIST;
    int32_t routed = 0;
    if (s.base.UnprotectReceived(mediaKind, bytes, static_cast<int32_t>(length), &routed, nullptr,
                                 nullptr) != RTC_AUDIO_SRTP_DROP) {
      s.mgr.RecvPacket(mediaKind, s.base.PacketBuffer(), static_cast<uint32_t>(routed));
    }
    s.mgr.ProcessDownStreams();
  }
  g_clock.AdvanceMs(20);
  s.mgr.ProcessDownStreams();
  return 0;
}
