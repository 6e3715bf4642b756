// A call through the audio streams on the real audio engine: one engine in
// the process, two sessions' stream managers on it. Speech on the virtual
// microphone is captured by the sending session's send stream (its engine
// channel encodes it with Opus, its send front packs RTP, its audio base
// protects it with SRTP); the test carries every packet into the receiving
// session (SRTP unprotect, SSRC demultiplexing, receive front, engine
// jitter buffer), whose receive stream's channel plays it on the virtual
// loudspeaker. Receiver reports travel back the same way. The engine runs in
// step mode on virtual time (the call rig of the engine's tests); nothing
// depends on the machine's speed.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/engine/tests/oxe_call_rig.h"
#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_base.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_audio_srtp.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/audio/tests/rtc_audio_srtp_peer.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "netate/core/oxe_redundancy.h"
#include "netate/tests/netate_test_util.h"

namespace {

namespace pa = platform::audio;

constexpr uint32_t kSenderSsrc = 0x5E5D0A0A;
constexpr uint32_t kPacketMs = 20;
// Mean power (dB of 16-bit sample squares) above which a segment has speech.
constexpr double kSpeechLevelDb = 40.0;

const char kSpeech[] =
    "The quick brown fox jumps over the lazy dog. Every voice in the meeting should arrive "
    "clearly at the other end.";

// One session's audio side: its SRTP holder and audio base, its stream
// manager, and the session's send function, which protects each packet and
// keeps it for the test to carry to the other session.
class Endpoint {
 public:
  struct Packet {
    int32_t kind;
    std::vector<uint8_t> bytes;
  };

  Endpoint() { base_.SetMediaSrtpPtr(&srtp_); }
  ~Endpoint() {
    mgr_.RTCAudioCloseStream();
    base_.DisableSRTP();
  }

  int32_t EnableSrtp(const RTCAudioSrtpDirection& send, const RTCAudioSrtpDirection& recv) {
    RTCAudioSrtpParams keys;
    memset(&keys, 0, sizeof(keys));
    keys.stSend = send;
    keys.stRecv = recv;
    return base_.EnableSRTP(&keys);
  }

  int32_t OpenSend(uint32_t ssrc) {
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = 1;
    up.uiStreamSsrc = ssrc;
    return mgr_.RTCAudioUpdateStream(1, this, RTC_AUDIO_UPDATE_SEND, &up, &callbacks_,
                                     netate_test::LogDir());
  }

  int32_t OpenRecv(uint32_t remoteSsrc) {
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{remoteSsrc, 10};
    return mgr_.RTCAudioUpdateStream(1, this, RTC_AUDIO_UPDATE_RECV, &down, &callbacks_,
                                     netate_test::LogDir());
  }

  int32_t Channel(uint32_t ssrc) {
    CRTCAudioStream* stream = mgr_.GetStreamBySsrc(ssrc);
    const int32_t channel = stream != nullptr ? stream->Channel() : -1;
    if (stream != nullptr) stream->Release();
    return channel;
  }

  std::vector<Packet> TakeSent() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Packet> out;
    out.swap(outbox_);
    return out;
  }

  // The session's receive path: SRTP, then the demultiplexer. False when the
  // SRTP step did not unprotect the packet.
  bool Receive(const Packet& packet) {
    int32_t length = 0;
    const int32_t step = base_.UnprotectReceived(packet.kind, packet.bytes.data(),
                                                 static_cast<int32_t>(packet.bytes.size()), &length,
                                                 nullptr, nullptr);
    if (step != RTC_AUDIO_SRTP_DONE) return false;
    mgr_.RecvPacket(packet.kind, base_.PacketBuffer(), static_cast<uint32_t>(length));
    return true;
  }

  // What the session's receive thread does after each render pull.
  void ProcessReceived() { mgr_.ProcessDownStreams(); }

  CRTCAudioStreamMgr& mgr() { return mgr_; }
  uint32_t RtpToEngine() const { return rtpToEngine_.load(); }
  uint32_t SendDrops() const { return base_.SendSrtpDrops(); }

 private:
  // The session's send function: the engine's send thread for the send
  // stream, the receive thread (here the test) for receiver reports.
  static int64_t Send(void* owner, int32_t isRtcp, uint8_t* data, uint32_t length,
                      uint32_t capacity) {
    Endpoint* self = static_cast<Endpoint*>(owner);
    const int32_t kind = isRtcp != 0 ? RTC_AUDIO_PKT_RTCP : RTC_AUDIO_PKT_RTP;
    int32_t len = static_cast<int32_t>(length);
    if (self->base_.ProtectOutgoing(kind, data, &len, static_cast<int32_t>(capacity)) !=
        RTC_AUDIO_SRTP_DONE) {
      return 0;
    }
    std::lock_guard<std::mutex> hold(self->lock_);
    self->outbox_.push_back(Packet{kind, std::vector<uint8_t>(data, data + len)});
    return 0;
  }
  // Called for every packet a receive stream hands to its engine channel.
  static int32_t Hook(void* owner, int32_t isRtcp, OXE_Packet*) {
    if (isRtcp == 0) static_cast<Endpoint*>(owner)->rtpToEngine_.fetch_add(1);
    return 0;
  }

  CRTCAudioSrtp srtp_;
  CRTCAudioBase base_;
  CRTCAudioStreamMgr mgr_;
  RTCAudioStreamCallbacks callbacks_{&Endpoint::Send, &Endpoint::Hook};
  std::mutex lock_;
  std::vector<Packet> outbox_;
  std::atomic<uint32_t> rtpToEngine_{0};
};

// The lines of the audio engine-interface error ring.
std::string EngineInterfaceErrors() {
  static std::string text;
  text.clear();
  RTCNotifyOxeInterfaceErrors(
      0,
      [](uint32_t, uint32_t, void* data, uint32_t length) -> int32_t {
        text.assign(static_cast<const char*>(data), length);
        return 0;
      },
      0);
  return text;
}

// Whether every line of `errors` names one of the engine entries that have
// not landed (the codec list, the data hooks): any other line is a channel
// call the engine refused.
bool OnlyPendingEntriesFailed(const std::string& errors) {
  size_t at = 0;
  while (at < errors.size()) {
    size_t end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    const std::string line = errors.substr(at, end - at);
    if (!line.empty() && line != "\r" && line.find("OXE_GetNofCodecs") == std::string::npos &&
        line.find("OXE_GetCodecInfor") == std::string::npos) {
      return false;
    }
    at = end + 1;
  }
  return true;
}

// The similarity of `played` to `spoken` after delay alignment, where the
// delay may change during the call: each segment of the speech is aligned on
// its own (lags 0 .. maxLag) and the normalised cross-correlation is taken
// over all segments at their lags. The lags of the segments with speech in
// them go to `lags` (a silent segment has no delay to find).
double SegmentAlignedNcc(const std::vector<int16_t>& spoken, const std::vector<int16_t>& played,
                         size_t segment, size_t maxLag, std::vector<size_t>* lags) {
  double xy = 0.0, xx = 0.0, yy = 0.0;
  for (size_t at = 0; at < spoken.size(); at += segment) {
    const size_t end = std::min(spoken.size(), at + segment);
    const std::vector<int16_t> x(spoken.begin() + static_cast<std::ptrdiff_t>(at),
                                 spoken.begin() + static_cast<std::ptrdiff_t>(end));
    if (at >= played.size()) break;
    const size_t tail = std::min(played.size(), end + maxLag);
    const std::vector<int16_t> y(played.begin() + static_cast<std::ptrdiff_t>(at),
                                 played.begin() + static_cast<std::ptrdiff_t>(tail));
    const oxe_test::Alignment a = oxe_test::Align(x, y, maxLag);
    if (oxe_test::EnergyDb(x, 0, x.size()) > kSpeechLevelDb) lags->push_back(a.lag);
    for (size_t i = 0; i < x.size() && i + a.lag < y.size(); ++i) {
      const double u = x[i];
      const double v = y[i + a.lag];
      xy += u * v;
      xx += u * u;
      yy += v * v;
    }
  }
  return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
}

class AudioStreamsEngineCallTest : public oxe_test::CallRig {
 protected:
  void SetUp() override {
    CallRig::SetUp();
    // libsrtp itself is started once for the whole test program by the SRTP
    // tests' environment, as the layer's start-up does.
    RTCResetOxeInterfaceErrorsForTesting();
    RTCAudio_SetEngineForTesting(nullptr);
    netClock_.Set(nowMs_);
  }
  void TearDown() override {
    senderSession_.reset();
    receiverSession_.reset();
    CallRig::TearDown();
  }

  // Carries what each session sent into the other one and lets the receiving
  // session's streams process it, as its receive thread would after a pull.
  void Carry(bool* allUnprotected) {
    netClock_.Set(nowMs_);
    for (const Endpoint::Packet& p : senderSession_->TakeSent()) {
      if (p.kind == RTC_AUDIO_PKT_RTP) ++rtpCarried_;
      if (!receiverSession_->Receive(p)) *allUnprotected = false;
    }
    receiverSession_->ProcessReceived();
    for (const Endpoint::Packet& p : receiverSession_->TakeSent()) {
      if (!senderSession_->Receive(p)) *allUnprotected = false;
    }
  }

  // The call both tests run: espeak-ng speech at 16 kHz on the virtual
  // microphone of a 16 kHz device, `speaker` as its loudspeaker, the two
  // sessions with the same SRTP keys at both ends of each direction, 16 kHz
  // Opus in 20 ms packets, the sender's stream opened on both sides and
  // capture started. Call it under ASSERT_NO_FATAL_FAILURE.
  void OpenSrtpSpeechCall(const std::shared_ptr<pa::MemorySink>& speaker, pa::WavData* speech,
                          int32_t* sendChannel, int32_t* recvChannel) {
    const std::string wav = oxe_test::MakeSpeech(dir_.path(), kSpeech, 16000, "speech");
    ASSERT_FALSE(wav.empty()) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
    ASSERT_TRUE(pa::ReadWav(wav, speech));
    ASSERT_EQ(speech->rate, 16000);
    pa::Hardware().SetMicrophone(std::make_shared<pa::WavSource>(wav));
    pa::Hardware().SetSpeaker(speaker);
    StartEngine("iPhone16,1", 256);  // a 16 kHz device
    const RTCAudioSrtpDirection forward =
        rtc_audio_testing::SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 21);
    const RTCAudioSrtpDirection backward =
        rtc_audio_testing::SrtpDirection(RTC_AUDIO_SUITE_AES_CM_128_HMAC_SHA1_80, 77);
    ASSERT_EQ(senderSession_->EnableSrtp(forward, backward), 0);
    ASSERT_EQ(receiverSession_->EnableSrtp(backward, forward), 0);
    ASSERT_EQ(
        receiverSession_->mgr().RTCAudioOpenStream(rtc_audio_testing::OpusParams(16, kPacketMs)), 0);
    ASSERT_EQ(senderSession_->mgr().RTCAudioOpenStream(rtc_audio_testing::OpusParams(16, kPacketMs)),
              0);
    ASSERT_EQ(receiverSession_->OpenRecv(kSenderSsrc), 0);
    ASSERT_EQ(senderSession_->OpenSend(kSenderSsrc), 0);
    *sendChannel = senderSession_->Channel(kSenderSsrc);
    *recvChannel = receiverSession_->Channel(kSenderSsrc);
    ASSERT_GE(*sendChannel, 0) << "the send stream got an engine channel";
    ASSERT_GE(*recvChannel, 0) << "the receive stream got an engine channel";
    ASSERT_NE(*sendChannel, *recvChannel);
    sender_ = static_cast<uint32_t>(*sendChannel);  // the rig waits for its send pool
    KickProcess();
    ASSERT_EQ(OXE_StartCapture(), 0) << "the microphone is allowed: the unit gets its input";
  }

  netate_test::VirtualClock netClock_;
  std::unique_ptr<Endpoint> senderSession_{new Endpoint};
  std::unique_ptr<Endpoint> receiverSession_{new Endpoint};
  uint32_t rtpCarried_ = 0;
};

TEST_F(AudioStreamsEngineCallTest, SpeechTravelsFromTheSendStreamToTheReceiveStreamOverSrtp) {
  const int32_t rate = 16000;
  pa::WavData speech;
  auto speaker = std::make_shared<pa::MemorySink>();
  int32_t sendChannel = -1;
  int32_t recvChannel = -1;
  ASSERT_NO_FATAL_FAILURE(OpenSrtpSpeechCall(speaker, &speech, &sendChannel, &recvChannel));

  bool allUnprotected = true;
  const int64_t total = static_cast<int64_t>(speech.samples.size()) + rate;  // + 1 s of tail
  while (samplesRun_ < total) {
    ASSERT_TRUE(StepQuantum(-1)) << "at sample " << samplesRun_;
    Carry(&allUnprotected);
  }
  const std::vector<int16_t> played = speaker->Samples();
  pa::WriteWav(dir_.File("played.wav"), rate, 1, played);

  EXPECT_TRUE(allUnprotected) << "every packet crossed with SRTP and was unprotected";
  EXPECT_EQ(senderSession_->SendDrops(), 0u) << "the sending session protected every packet";
  EXPECT_GT(rtpCarried_, static_cast<uint32_t>(speech.samples.size() / (rate / 50) / 2))
      << "the send stream sent a packet per 20 ms of speech";
  // Once the receiver's reports arrive the send front adds redundancy, and
  // the receive front then holds the newest packets back until their
  // redundant copies could have arrived.
  const uint32_t mayHold = OXE_RED_MAX_HOLD_MS / kPacketMs;
  EXPECT_LE(rtpCarried_ - receiverSession_->RtpToEngine(), mayHold)
      << "every RTP packet reached the receive stream's engine channel, " << rtpCarried_
      << " carried, " << receiverSession_->RtpToEngine() << " handed to the engine";

  // The jitter buffer deepens when redundancy starts, so the delay is found
  // second by second.
  std::vector<size_t> lags;
  const double ncc = SegmentAlignedNcc(speech.samples, played, static_cast<size_t>(rate),
                                       static_cast<size_t>(rate), &lags);
  ASSERT_FALSE(lags.empty());
  std::string delays;
  for (size_t lag : lags) delays += " " + std::to_string(lag * 1000 / rate);
  printf(
      "[ measure  ] streams on the engine, 16 kHz: NCC %.3f, mouth-to-ear delay per spoken second "
      "(ms):%s\n",
      ncc, delays.c_str());
  EXPECT_GE(ncc, 0.8) << "the loudspeaker played the captured speech, delayed";
  for (size_t i = 0; i < lags.size(); ++i) {
    EXPECT_GT(lags[i], 0u) << "spoken second " << i;
    EXPECT_LT(lags[i], static_cast<size_t>(rate / 2))
        << "spoken second " << i << ": under half a second";
  }

  senderSession_.reset();
  receiverSession_.reset();
  const std::string errors = EngineInterfaceErrors();
  EXPECT_TRUE(OnlyPendingEntriesFailed(errors))
      << "the engine refused a channel call of the streams:\n"
      << errors;
}

// What the application's data callbacks saw during a call.
struct HookSeen {
  std::atomic<int32_t> frames{0};
  std::atomic<int32_t> session{-1};
  std::atomic<int32_t> samples{0};
  std::atomic<int32_t> rate{0};
  std::atomic<uint32_t> bytes{0};
};
HookSeen g_beforeEncode, g_afterEncode, g_beforeDecode;
void NoteHook(HookSeen* seen, int32_t session, void* frame) {
  const AUDIO_HOOK_FRAME* f = static_cast<const AUDIO_HOOK_FRAME*>(frame);
  seen->frames++;
  seen->session = session;
  seen->samples = f->iSamples;
  seen->rate = f->iSampleRate;
  seen->bytes = f->uiDataLen;
}
int32_t BeforeEncodeSeen(int32_t session, void* frame) {
  NoteHook(&g_beforeEncode, session, frame);
  return 0;
}
int32_t AfterEncodeSeen(int32_t session, void* frame) {
  NoteHook(&g_afterEncode, session, frame);
  return 0;
}
int32_t BeforeDecodeSeen(int32_t session, void* frame) {
  NoteHook(&g_beforeDecode, session, frame);
  return 0;
}

TEST_F(AudioStreamsEngineCallTest, ApplicationDataCallbacksSeeTheEnginesFramesAndPayloads) {
  senderSession_->mgr().RTCAudioSetDataCallBack(BeforeEncodeSeen, AfterEncodeSeen, nullptr);
  receiverSession_->mgr().RTCAudioSetDataCallBack(nullptr, nullptr, BeforeDecodeSeen);
  pa::WavData speech;
  int32_t sendChannel = -1;
  int32_t recvChannel = -1;
  ASSERT_NO_FATAL_FAILURE(OpenSrtpSpeechCall(std::make_shared<pa::MemorySink>(), &speech,
                                             &sendChannel, &recvChannel));
  bool allUnprotected = true;
  const int64_t second = 16000;
  while (samplesRun_ < second) {
    ASSERT_TRUE(StepQuantum(-1)) << "at sample " << samplesRun_;
    Carry(&allUnprotected);
  }
  // Before encoding: 10 ms PCM frames at the coder's rate.
  EXPECT_GE(g_beforeEncode.frames.load(), 90) << "a frame per 10 ms of the second";
  EXPECT_EQ(g_beforeEncode.rate.load(), 16000);
  EXPECT_EQ(g_beforeEncode.samples.load(), 160);
  EXPECT_EQ(g_beforeEncode.bytes.load(), 320u);
  // After encoding and before decoding: the Opus payloads, one per packet.
  EXPECT_GE(g_afterEncode.frames.load(), 45) << "a payload per 20 ms packet";
  EXPECT_GT(g_afterEncode.bytes.load(), 0u);
  EXPECT_EQ(g_afterEncode.rate.load(), 0) << "a payload has no sample rate";
  EXPECT_GE(g_beforeDecode.frames.load(), 30) << "the receiver decoded most of the packets";
  EXPECT_GT(g_beforeDecode.bytes.load(), 0u);
  senderSession_.reset();
  receiverSession_.reset();
  const std::string errors = EngineInterfaceErrors();
  EXPECT_TRUE(OnlyPendingEntriesFailed(errors)) << errors;
}

// The statistics' view of a session's streams: the manager of the test's
// endpoint behind the interface the session audio object hands the
// statistics run. Only the statistics queries are used.
class StatsView : public IRTCAudioStreamMgr {
 public:
  explicit StatsView(CRTCAudioStreamMgr* mgr) : mgr_(mgr) {}
  int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS*) override { return kRtcAudioErr; }
  void SetJitterBufferParams(const MEDIA_JB_PARAMS*) override {}
  int32_t RTCAudioUpdateStream(uint32_t, void*, int32_t, const void*, uint32_t,
                               const RTCAudioStreamCallbacks*) override {
    return kRtcAudioErr;
  }
  void RTCAudioCloseStream() override {}
  void InterruptStreams(int32_t) override {}
  void ResumeStreams(int32_t) override {}
  void SetDisableRed(uint32_t) override {}
  void RTCAudioSetRecvingRTPDataFlag(int32_t) override {}
  void SetLogPath(const char*) override {}
  void RecvPacket(int32_t, const uint8_t*, uint32_t) override {}
  void ProcessDownStreams() override {}
  void RTCAudioGetAllStreamInfo(AllStreamsInfo* info) override {
    mgr_->RTCAudioGetAllStreamInfo(info);
  }
  int32_t GetStreamNetStatistics(uint32_t ssrc, NetATEStatistics* stats,
                                 int32_t* activeTime) override {
    return mgr_->GetStreamNetStatistics(ssrc, stats, activeTime);
  }
  bool GetCoderFormat(uint32_t* rate, uint32_t* channels) override {
    return mgr_->GetCoderFormat(rate, channels);
  }
  int32_t GetSendRemoteJitter(uint32_t ssrc, uint32_t* jitterMs) override {
    return mgr_->GetSendRemoteJitter(ssrc, jitterMs);
  }

 private:
  CRTCAudioStreamMgr* mgr_;
};

// The statistics run gathers from whichever session's view is current.
StatsView* g_statsView = nullptr;
void GatherFromView(CRTCAudio*, AUDIO_DOTDATA_STATISTICS* record) {
  RtcAudioGatherStreamStatistics(g_statsView, record);
}

TEST_F(AudioStreamsEngineCallTest, StatisticsCarryTheEngineMosOfTheReceiveStream) {
  const int32_t rate = 16000;
  pa::WavData speech;
  int32_t sendChannel = -1;
  int32_t recvChannel = -1;
  ASSERT_NO_FATAL_FAILURE(OpenSrtpSpeechCall(std::make_shared<pa::MemorySink>(), &speech, &sendChannel,
                                             &recvChannel));

  StatsView senderView(&senderSession_->mgr());
  StatsView receiverView(&receiverSession_->mgr());
  RtcAudioStatsResetForTesting();
  RtcAudioSetStatsGatherer(GatherFromView);
  CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
  rtc_audio_testing::EventRecorder events;
  CRTCAudioStatistcs senderStats(nullptr);
  CRTCAudioStatistcs receiverStats(nullptr);

  // One inspection run per second of call on each side, as the session's
  // timer would post them.
  bool allUnprotected = true;
  const int64_t total = static_cast<int64_t>(speech.samples.size());
  int64_t nextRun = rate;
  while (samplesRun_ < total) {
    ASSERT_TRUE(StepQuantum(-1)) << "at sample " << samplesRun_;
    Carry(&allUnprotected);
    if (samplesRun_ >= nextRun) {
      nextRun += rate;
      g_statsView = &senderView;
      senderStats.AudioInspectProcess();
      g_statsView = &receiverView;
      receiverStats.AudioInspectProcess();
    }
  }
  RtcAudioSetStatsGatherer(nullptr);
  CRTCAudio::RTCAudioSetEventCallback(nullptr);
  g_statsView = nullptr;

  // Each run pair raises the user-interface report on the second tick:
  // sender's record first, then the receiver's.
  const std::vector<rtc_audio_testing::Event> reports = events.Of(10);
  ASSERT_GE(reports.size(), 2u) << "a call of " << total / rate << " s gives a report per side";
  AUDIO_DOTDATA_STATISTICS sent;
  AUDIO_DOTDATA_STATISTICS received;
  ASSERT_EQ(reports[reports.size() - 2].data.size(), sizeof(sent));
  memcpy(&sent, reports[reports.size() - 2].data.data(), sizeof(sent));
  memcpy(&received, reports.back().data.data(), sizeof(received));

  EXPECT_EQ(sent.ECount, 1u) << "the sender's record has its send stream";
  EXPECT_EQ(sent.Ssrc, kSenderSsrc);
  EXPECT_EQ(sent.ChannelId, sendChannel);
  EXPECT_GT(sent.PktSnd, 0u) << "the send front counted its packets";
  EXPECT_GT(sent.SrcAudioBitRate, 0u) << "a bit rate over the period";
  EXPECT_EQ(sent.DownCount, 0u) << "the sender receives no audio";

  EXPECT_EQ(received.ECount, 0u) << "the receiver sends no audio";
  ASSERT_EQ(received.DownCount, 1u) << "the receiver's record has its receive stream";
  const AUDIO_DOWN_STREAM_STATISTICS& down = received.Down[0];
  EXPECT_EQ(down.Ssrc, kSenderSsrc);
  EXPECT_EQ(down.ChannelId, recvChannel);
  EXPECT_GT(down.PktRecd, 0u) << "the receive front counted the packets";
  EXPECT_GT(down.DstAudioBitRate, 0u) << "a receive bit rate over the period";
  printf("[ measure  ] engine MOS estimate of the receive stream: %.2f, loss %u %%, "
         "net delay %u ms\n",
         static_cast<double>(down.Mos), down.DstAudioRealLostRate, down.NetAteCurDelay);
  EXPECT_GE(down.Mos, 1.0f) << "the engine's MOS estimate is on the 1 to 5 scale";
  EXPECT_LE(down.Mos, 5.0f) << "the engine's MOS estimate is on the 1 to 5 scale";
  EXPECT_TRUE(allUnprotected);

  // The engine's call statistics of each side's channel.
  printf("[ measure  ] engine figures: send captures %u, VQE delay max %u ms, encoder-send "
         "packets %u; receive buffer %u ms (max %u, mean %u), %u packets held, lost %u, "
         "playout level %u, capture block %u bytes\n",
         sent.UpCaptureCnt, sent.UpVqeMaxDelay, sent.UpEncSendPktCnt, down.BufferLength,
         down.BufferMaxLength, down.BufferMeanLength, down.JbPktCurNumDelay, down.CumulativeLost,
         received.DstDownVEL, static_cast<unsigned>(sizeof(sent.AUDIO_CAP_PLAY_STATISTICS)));
  EXPECT_GT(sent.UpEncSendPktCnt, 0u) << "the sender's engine timed its encoder-to-send path";
  EXPECT_EQ(sent.SampleRate, 16000u) << "the session coder's rate";
  EXPECT_EQ(sent.Channels, 1u) << "the session coder's channels";
  EXPECT_EQ(sent.CodecSampleRate, 0u) << "the user-interface report has a coder";
  printf("[ measure  ] remote-report jitter of the send stream: %u ms\n", sent.Jitter);
  EXPECT_GT(down.BufferMeanLength, 0u) << "a mean buffering delay over the period";
  // The jitter buffer's own figures, by name: on this clean call the packets
  // wait in the buffer, nothing comes too late and nothing is stretched.
  printf("[ measure  ] jitter buffer: delay %u ms, target %u ms, concealed %u, stretched %u, "
         "shrunk %u, late %u, dropped %u\n",
         down.JbCurrentDelay, down.JbTargetDelay, down.ConcealedFrames, down.StretchedFrames,
         down.ShrunkFrames, down.LatePackets, down.JbDroppedPackets);
  EXPECT_GT(down.JbCurrentDelay, 0u) << "the last packet played waited in the buffer";
  EXPECT_EQ(down.JbCurrentDelay, down.BufferLength) << "the same waiting time, two names";
  EXPECT_LE(down.StretchedFrames, down.ConcealedFrames);
  EXPECT_EQ(down.LatePackets, 0u) << "a clean call";
  EXPECT_LE(down.LatePackets, down.JbDroppedPackets);
  bool capPlay = false;
  for (uint8_t byte : sent.AUDIO_CAP_PLAY_STATISTICS) capPlay = capPlay || byte != 0;
  EXPECT_TRUE(capPlay) << "the capture and playout figures of the engine";
}

}  // namespace
