// One side of a call between two processes over UDP on 127.0.0.1.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "examples/loopback_call/call_report.h"
#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/call_stats.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/pcap_writer.h"
#include "examples/loopback_call/signalling.h"
#include "examples/loopback_call/thread_priority.h"
#include "examples/loopback_call/udp_link.h"
#include "examples/loopback_call/video_direction.h"
#include "examples/loopback_call/video_input.h"
#include "examples/loopback_call/wav_file.h"
#include "media/api/rtc_media_api.h"

namespace loopback {

namespace {

constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kCallerWaitUs = 15 * kUsPerSecond;
constexpr int64_t kListenerWaitUs = 60 * kUsPerSecond;
constexpr int64_t kHelloIntervalUs = 200000;
constexpr size_t kMaxDatagram = 2048;
constexpr double kMaxDelayMs = 1500.0;
constexpr double kFollowSpanMs = 400.0;
// The frames sent in the last 300 ms of a call are still on their way.
constexpr int64_t kVideoSettleUs = 300000;

int64_t ClockUs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000;
}
int64_t NowUs() { return ClockUs(CLOCK_MONOTONIC); }

// Sequence numbers of the RTP that arrived, for the loss the receiver sees.
struct SeqTracker {
  bool started = false;
  uint16_t first = 0;
  int64_t highest = 0;  // extended, relative to first
  uint64_t received = 0;
  void Add(uint16_t seq) {
    if (!started) {
      started = true;
      first = seq;
    }
    const int64_t rel = static_cast<int16_t>(static_cast<uint16_t>(seq - first - highest));
    if (rel > 0) highest += rel;
    received++;
  }
  uint64_t expected() const { return started ? static_cast<uint64_t>(highest + 1) : 0; }
};

struct UdpSide {
  UdpLink link;
  std::mutex pcapLock;  // the capture, and the probe of our own video
  PcapWriter pcap;
  // Set before the endpoint starts: a capture is written (audio then takes
  // the capture's lock too).
  bool capturing = false;
  int64_t wallOffsetUs = 0;
  // Our own video as it leaves: frames sent, and our RTCP's requests.
  VideoDirection outgoing;
};
// Read on the layer's sending threads, set around the endpoint's life.
std::atomic<UdpSide*> g_side{nullptr};

void UdpSend(uint32_t kind, const uint8_t* data, uint32_t len) {
  // Audio and video, RTP and RTCP share the socket; the receiver tells them
  // apart.
  UdpSide* side = g_side.load();
  if (side == nullptr) return;
  side->link.Send(data, len);
  // The audio's sending thread does not wait behind the probe of a video
  // packet (an SRTP unprotect of its copy, on a thread of normal policy that
  // may be preempted while it holds the lock) unless a capture is written.
  const bool video = kind == MEDIA_PACKET_VIDEO_RTP || kind == MEDIA_PACKET_VIDEO_RTCP;
  if (!video && !side->capturing) return;
  std::lock_guard<std::mutex> hold(side->pcapLock);
  if (video) {
    const int64_t now = NowUs();
    side->outgoing.OnPacket(data, len, kind == MEDIA_PACKET_VIDEO_RTCP, now, true, now);
  }
  if (side->pcap.is_open()) {
    side->pcap.Write(NowUs() + side->wallOffsetUs, side->link.local(), side->link.peer(), data,
                     len);
  }
}

// One side's call: the link, the files, the signalling and the running call.
class UdpCall {
 public:
  UdpCall(const CallOptions& options, const CallFiles& files)
      : options_(options), files_(files), listener_(options.mode == CallMode::kUdpListen),
        name_(listener_ ? 'B' : 'A') {}
  int Run();

 private:
  int OpenLinkAndFiles();
  int Signal();
  bool StartCall();
  // `backlog`: the datagram waited in the socket while this side started
  // (counted; handed to the layer like every other).
  void OnDatagram(const uint8_t* buf, size_t len, bool backlog = false);
  void TakeStartBacklog();
  void EverySecond(int64_t tick);
  void TakeVideo();
  void SendCaptures(const std::vector<CaptureTime>& captures);
  bool IsVideo(const uint8_t* buf, size_t len, bool rtcp) const;
  void ReportVideo();
  int64_t OwnKeyRequests();
  void Loop();
  int Stop();
  void Report(int status);

  const CallOptions& options_;
  const CallFiles& files_;
  const bool listener_;
  const char name_;
  UdpSide side_;
  StatsLog stats_;
  Offer mine_, theirs_;
  std::string welcome_;
  WireAnalysis incoming_;
  VideoDirection incomingVideo_;  // the peer's video as it arrives
  std::vector<VideoFrameEvent> videoEvents_;
  std::vector<CaptureTime> ownCaptures_, peerCaptures_;
  SeqTracker seq_;
  int64_t t0_ = 0;
  uint64_t datagrams_ = 0, bytesIn_ = 0, bytesInBefore_ = 0;
  uint64_t backlogAudio_ = 0;  // audio RTP that waited in the socket while this side started
  uint64_t expectedBefore_ = 0, receivedBefore_ = 0;
  EndpointCounters previous_;
  EndpointCounters final_;
  StageCpu stages_;  // processor time by stage, when the call ended
  int64_t peerMicNs_ = 0, ownMicNs_ = 0, ownSpeakerNs_ = 0;
};

int UdpCall::OpenLinkAndFiles() {
  side_.wallOffsetUs = ClockUs(CLOCK_REALTIME) - NowUs();
  std::string error;
  if (listener_ ? !side_.link.Listen(options_.udpPort, &error)
                : !side_.link.Connect(options_.udpPort, &error)) {
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (!files_.pcap.empty() && !side_.pcap.Open(files_.pcap)) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", files_.pcap.c_str());
    return kExitBadInput;
  }
  side_.capturing = side_.pcap.is_open();
  if (!stats_.Open(files_.csv)) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", files_.csv.c_str());
    if (side_.pcap.is_open()) {
      side_.pcap.Close();
      std::remove(files_.pcap.c_str());
    }
    return kExitBadInput;
  }
  return kExitOk;
}

// The caller offers until answered; the listener answers the first offer
// (and any repeat of it).
int UdpCall::Signal() {
  mine_.srtp = options_.srtp;
  if (!RandomBytes(mine_.key, sizeof(mine_.key)) ||
      !RandomBytes(reinterpret_cast<uint8_t*>(&mine_.ssrc), sizeof(mine_.ssrc)) ||
      !RandomBytes(mine_.videoKey, sizeof(mine_.videoKey)) ||
      !RandomBytes(reinterpret_cast<uint8_t*>(&mine_.videoSsrc), sizeof(mine_.videoSsrc))) {
    std::fprintf(stderr, "loopback_call: no random bytes for the keys\n");
    return kExitCallFailed;
  }
  mine_.video = options_.video;
  if (mine_.video) {
    // The video range (16 SSRCs) stays clear of the audio SSRC.
    mine_.videoSsrc = (mine_.videoSsrc & ~0xFFu) | 0x10u;
    if ((mine_.videoSsrc & ~0xFFu) == (mine_.ssrc & ~0xFFu)) mine_.videoSsrc ^= 0x100u;
    int32_t w = 0, h = 0;
    VideoSendSize(options_, options_.videoInA, &w, &h);
    mine_.width = static_cast<uint16_t>(w);
    mine_.height = static_cast<uint16_t>(h);
    mine_.pattern = options_.videoInA.empty();
  } else {
    mine_.videoSsrc = 0;
  }
  std::printf("%s on 127.0.0.1:%u\n", listener_ ? "waiting for the peer" : "calling the peer",
              static_cast<unsigned>(listener_ ? side_.link.local().port : options_.udpPort));
  std::fflush(stdout);
  bool agreed = false;
  uint8_t buf[kMaxDatagram];
  const int64_t deadline = NowUs() + (listener_ ? kListenerWaitUs : kCallerWaitUs);
  int64_t nextHello = 0;
  const std::string hello = FormatOffer("HELLO", mine_);
  welcome_ = FormatOffer("WELCOME", mine_);
  while (!agreed && NowUs() < deadline) {
    if (!listener_ && NowUs() >= nextHello) {
      side_.link.Send(reinterpret_cast<const uint8_t*>(hello.data()), hello.size());
      nextHello = NowUs() + kHelloIntervalUs;
    }
    const int got = side_.link.Receive(buf, sizeof(buf), 50);
    if (got <= 0) continue;
    if (listener_ && ParseOffer(buf, static_cast<size_t>(got), "HELLO", &theirs_)) {
      side_.link.Send(reinterpret_cast<const uint8_t*>(welcome_.data()), welcome_.size());
      agreed = true;
    } else if (!listener_ && ParseOffer(buf, static_cast<size_t>(got), "WELCOME", &theirs_)) {
      agreed = true;
    }
  }
  if (!agreed) {
    std::fprintf(stderr, "loopback_call: no peer answered on 127.0.0.1:%u\n",
                 static_cast<unsigned>(listener_ ? side_.link.local().port : options_.udpPort));
    return kExitCallFailed;
  }
  if (theirs_.srtp != mine_.srtp) {
    std::fprintf(stderr, "loopback_call: the peer %s SRTP and this side %s: give both sides the "
                 "same --no-srtp\n", theirs_.srtp ? "uses" : "does not use",
                 mine_.srtp ? "does" : "does not");
    return kExitBadInput;
  }
  if (theirs_.video != mine_.video) {
    std::fprintf(stderr, "loopback_call: the peer %s video and this side %s: give both sides the "
                 "same --no-video\n", theirs_.video ? "sends" : "does not send",
                 mine_.video ? "does" : "does not");
    return kExitBadInput;
  }
  if (theirs_.video && (theirs_.width < kVideoMinWidth || theirs_.height < kVideoMinHeight ||
                        theirs_.width > kVideoMaxWidth || theirs_.height > kVideoMaxHeight)) {
    std::fprintf(stderr, "loopback_call: the peer offers video of %ux%u\n", theirs_.width,
                 theirs_.height);
    return kExitCallFailed;
  }
  if (theirs_.ssrc == mine_.ssrc) {
    std::fprintf(stderr, "loopback_call: both sides drew the same SSRC; call again\n");
    return kExitCallFailed;
  }
  return kExitOk;
}

bool UdpCall::StartCall() {
  EndpointConfig config;
  config.side = name_;
  config.micWav = files_.micA;
  config.speakerWav = files_.speakerA;
  config.srtp = options_.srtp;
  config.echo = options_.echo;
  config.routeChanges = options_.routeChanges;
  config.localSsrc = mine_.ssrc;
  config.remoteSsrc = theirs_.ssrc;
  std::memcpy(config.sendKey, mine_.key, sizeof(mine_.key));
  std::memcpy(config.recvKey, theirs_.key, sizeof(theirs_.key));
  config.logDir = options_.logDir + "/" + static_cast<char>(name_ - 'A' + 'a');
  config.detailedLogs = options_.detailedLogs;
  const int64_t start = NowUs();
  if (mine_.video) {
    VideoEndpointConfig& v = config.video;
    v.on = true;
    v.side = name_;
    v.farSide = listener_ ? 'A' : 'B';
    v.width = mine_.width;
    v.height = mine_.height;
    v.farWidth = theirs_.width;
    v.farHeight = theirs_.height;
    v.input = options_.videoInA;
    v.farReference = theirs_.pattern;  // a peer's own file is not here to compare with
    v.receivedPrefix = files_.videoReceivedA;
    v.selfViewY4m = options_.selfView ? files_.selfViewA : "";
    v.srtp = options_.srtp;
    std::memcpy(v.sendKey, mine_.videoKey, sizeof(mine_.videoKey));
    std::memcpy(v.recvKey, theirs_.videoKey, sizeof(theirs_.videoKey));
    v.localSsrc = mine_.videoSsrc;
    v.remoteSsrc = theirs_.videoSsrc;
    v.callStartUs = start;
    v.cameraUpdateAtS = options_.cameraUpdateAtS;
    v.cameraUpdateWidth = options_.cameraUpdateWidth;
    v.cameraUpdateHeight = options_.cameraUpdateHeight;
    v.cameraUpdateFps = options_.cameraUpdateFps;
  }
  // The probes start libsrtp only once the layer has started it: the
  // layer's own start would fail otherwise. Our video packets may leave
  // before the probe of them is ready; they go uncounted.
  g_side.store(&side_);
  std::string error;
  if (!StartEndpoint(config, UdpSend, &error)) {
    g_side.store(nullptr);
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    return false;
  }
  incoming_.Init(options_.srtp ? theirs_.key : nullptr, kRedPayloadType, 0);
  if (mine_.video) {
    std::lock_guard<std::mutex> hold(side_.pcapLock);
    if (!incomingVideo_.Init(options_.srtp ? theirs_.videoKey : nullptr, kH264PayloadType,
                             start, MostPicturesShown(options_.durationS)) ||
        !side_.outgoing.Init(options_.srtp ? mine_.videoKey : nullptr, kH264PayloadType, start)) {
      std::fprintf(stderr, "loopback_call: libsrtp refused the video probe's keys\n");
    }
  }
  std::printf("call: side %c (%s) with the peer at 127.0.0.1:%u, %s, %.0f s\n", name_,
              files_.micA.c_str(), static_cast<unsigned>(side_.link.peer().port),
              options_.srtp ? "SRTP" : "clear RTP", options_.durationS);
  return true;
}

void UdpCall::OnDatagram(const uint8_t* buf, size_t len, bool backlog) {
  if (IsSignalling(buf, len)) {
    int64_t micNs = 0;
    if (ParseMicStart(buf, len, &micNs)) {
      peerMicNs_ = micNs;
    } else if (mine_.video && ParseCaptures(buf, len, &peerCaptures_)) {
      for (const CaptureTime& c : peerCaptures_) {
        VideoFrameEvent e;
        e.kind = VideoFrameEvent::kCaptured;
        e.number = c.number;
        e.timeUs = c.monotonicUs;
        incomingVideo_.OnSenderEvent(e);
      }
    } else if (listener_ && ParseOffer(buf, len, "HELLO", &theirs_)) {
      // A repeated offer: our answer was lost or late; answer again.
      side_.link.Send(reinterpret_cast<const uint8_t*>(welcome_.data()), welcome_.size());
    }
    return;
  }
  const bool rtcp = IsRtcpDatagram(buf, len);
  {
    std::lock_guard<std::mutex> hold(side_.pcapLock);
    if (side_.pcap.is_open()) {
      side_.pcap.Write(NowUs() + side_.wallOffsetUs, side_.link.peer(), side_.link.local(), buf,
                       len);
    }
  }
  const int64_t now = NowUs();
  datagrams_++;
  bytesIn_ += len;
  if (IsVideo(buf, len, rtcp)) {
    incomingVideo_.OnPacket(buf, len, rtcp, now, true, now);
    EndpointReceive(rtcp ? MEDIA_PACKET_VIDEO_RTCP : MEDIA_PACKET_VIDEO_RTP, buf,
                    static_cast<uint32_t>(len));
    return;
  }
  incoming_.OnPacket(buf, len, rtcp, now, true, now);
  if (!rtcp && !incoming_.last_clear().empty()) {
    const auto& c = incoming_.last_clear();
    seq_.Add(static_cast<uint16_t>(c[2] << 8 | c[3]));
  }
  if (backlog && !rtcp) {
    ++backlogAudio_;
  }
  EndpointReceive(rtcp ? MEDIA_PACKET_AUDIO_RTCP : MEDIA_PACKET_AUDIO_RTP, buf,
                  static_cast<uint32_t>(len));
}

// The peer's video RTP carries the H.264 payload type; its RTCP names a
// sender other than its audio SSRC (both read in the clear part of SRTP
// and SRTCP).
bool UdpCall::IsVideo(const uint8_t* buf, size_t len, bool rtcp) const {
  if (!mine_.video || len < 8) return false;
  if (!rtcp) return (buf[1] & 0x7F) == kH264PayloadType;
  return ReadBe32(buf + 4) != theirs_.ssrc;
}

// The pictures shown since the last call go to the figures.
// The pictures shown since the last call go to the figures; the capture
// times of our own pictures go to the peer, which shows them.
void UdpCall::TakeVideo() {
  if (!mine_.video) return;
  videoEvents_.clear();
  ownCaptures_.clear();
  TakeVideoEvents(&videoEvents_);
  for (const VideoFrameEvent& e : videoEvents_) {
    if (e.kind == VideoFrameEvent::kCaptured) {
      if (e.number >= 0) ownCaptures_.push_back({e.number, e.timeUs});
    } else {
      incomingVideo_.OnReceiverEvent(e);
    }
  }
  SendCaptures(ownCaptures_);
}

// Both processes run on this machine, so the capture times (its monotonic
// clock) compare directly with the peer's show times.
void UdpCall::SendCaptures(const std::vector<CaptureTime>& captures) {
  // A pair takes at most 40 characters ("<19 digits>=<19 digits> ").
  constexpr size_t kPerDatagram = (kMaxCaptureDatagram - 16) / 40;
  for (size_t first = 0; first < captures.size(); first += kPerDatagram) {
    const size_t n = std::min(kPerDatagram, captures.size() - first);
    const std::string text = FormatCaptures(
        std::vector<CaptureTime>(captures.begin() + first, captures.begin() + first + n));
    side_.link.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
}

void UdpCall::EverySecond(int64_t tick) {
  const EndpointCounters c = SampleEndpoint();
  if (c.micStartNs != 0) {
    ownMicNs_ = c.micStartNs;
    ownSpeakerNs_ = c.speakerStartNs;
    const std::string mic = FormatMicStart(c.micStartNs);
    side_.link.Send(reinterpret_cast<const uint8_t*>(mic.data()), mic.size());
  }
  SecondStats s;
  s.timeS = static_cast<double>(tick - t0_) / kUsPerSecond;
  s.side = name_;
  s.sendKbps = static_cast<double>(c.bytesSent - previous_.bytesSent) * 8.0 / 1000.0;
  s.recvKbps = static_cast<double>(bytesIn_ - bytesInBefore_) * 8.0 / 1000.0;
  const uint64_t expected = seq_.expected() - expectedBefore_;
  const uint64_t received = seq_.received - receivedBefore_;
  s.lossBeforePct = expected == 0 || received >= expected
                        ? 0.0
                        : 100.0 * static_cast<double>(expected - received) / expected;
  s.lossAfterPct = std::nan("");
  s.jbDelayMs = c.haveJitterBuffer ? c.jbDelayMs : std::nan("");
  s.jbTargetMs = c.haveJitterBuffer ? c.jbTargetMs : std::nan("");
  s.concealed = c.haveJitterBuffer ? c.concealedFrames - previous_.concealedFrames : std::nan("");
  s.stretched = c.haveJitterBuffer ? c.stretchedFrames - previous_.stretchedFrames : std::nan("");
  const uint64_t n = c.speakerSamples - previous_.speakerSamples;
  const double e = c.speakerEnergy - previous_.speakerEnergy;
  s.levelDbfs = n == 0 ? std::nan("") : (e <= 0.0 ? -120.0 : 10.0 * std::log10(e / n));
  if (mine_.video) {
    TakeVideo();
    FillVideoSecond(incomingVideo_.TakeSecond(tick), c.video.localTmmbrKbps, 0.0, &s);
  }
  ServiceEndpoint();
  stats_.Add(s, options_.live);
  // Only the call's totals are read here: the packets need not be kept.
  incoming_.Forget(tick);
  previous_ = c;
  bytesInBefore_ = bytesIn_;
  expectedBefore_ = seq_.expected();
  receivedBefore_ = seq_.received;
}

// The peer starts sending as soon as its own endpoint runs, and this side
// reads its socket only once its endpoint has started, audio and video (in
// the sanitizer build on two busy cores that can take over half a second).
// What waited meanwhile is handed over at once, as an application whose
// network thread was held up at call start would: the audio reaches the
// jitter buffer as one burst, which starts playout at its initial depth.
// The report counts the audio packets that waited.
void UdpCall::TakeStartBacklog() {
  uint8_t buf[kMaxDatagram];
  for (;;) {
    const int got = side_.link.Receive(buf, sizeof(buf), 0);
    if (got <= 0) break;
    OnDatagram(buf, static_cast<size_t>(got), true);
  }
}

void UdpCall::Loop() {
  // This thread is the application's network thread: what it hands the
  // layer carries the audio's arrival times (the layer's own threads were
  // started before and keep their policies).
  RaiseToRealTime(kNetworkThreadPriority);
  TakeStartBacklog();
  uint8_t buf[kMaxDatagram];
  t0_ = NowUs();
  const int64_t end = t0_ + static_cast<int64_t>(options_.durationS * kUsPerSecond);
  int64_t tick = t0_ + kUsPerSecond;
  while (NowUs() < end) {
    // Video answers (a TMMBR) wait at most 50 ms for a quiet socket.
    const int64_t wait = std::min<int64_t>(std::min(tick, end) - NowUs(), 50000);
    const int got =
        side_.link.Receive(buf, sizeof(buf), static_cast<int>(std::max<int64_t>(0, wait / 1000)));
    if (got > 0) OnDatagram(buf, static_cast<size_t>(got));
    ServiceEndpoint();
    if (NowUs() >= tick) {
      EverySecond(tick);
      tick += kUsPerSecond;
    }
  }
}

int UdpCall::Stop() {
  int status = kExitOk;
  // The peer may still be talking: tell it once more when our microphone
  // started.
  if (ownMicNs_ != 0) {
    const std::string mic = FormatMicStart(ownMicNs_);
    side_.link.Send(reinterpret_cast<const uint8_t*>(mic.data()), mic.size());
  }
  const int64_t end = NowUs();
  stages_ = SampleStageCpu();
  TakeVideo();
  incomingVideo_.EndCall(end);
  std::string error;
  const bool stopped = StopEndpoint(&error);
  final_ = SampleEndpoint();
  g_side.store(nullptr);
  if (!stopped) {
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    status = kExitCallFailed;
  }
  stats_.Close();
  std::lock_guard<std::mutex> hold(side_.pcapLock);
  side_.pcap.Close();
  return status;
}

void UdpCall::Report(int status) {
  (void)status;
  std::printf("\n==== report ====\n");
  SideReport r;
  r.side = name_;
  r.wireKnown = false;
  r.wire.rtpSent = seq_.expected();
  r.wire.rtpLost = seq_.expected() > seq_.received ? seq_.expected() - seq_.received : 0;
  r.wire.malformed = incoming_.totals().malformed;
  r.packetsReceived = datagrams_;
  r.counters = final_;
  r.outputWav = files_.speakerA;
  r.farInputWav = options_.farWav;
  std::printf(
      "  RTP from the peer: %llu expected by sequence number, %llu missing; "
      "malformed %llu; %llu audio packets waited in the socket while this side started\n",
      static_cast<unsigned long long>(r.wire.rtpSent),
      static_cast<unsigned long long>(r.wire.rtpLost),
      static_cast<unsigned long long>(r.wire.malformed),
      static_cast<unsigned long long>(backlogAudio_));
  if (options_.compare && !options_.farWav.empty()) {
    CompareFiles(&r, ownSpeakerNs_, peerMicNs_, kMaxDelayMs, kFollowSpanMs);
  }
  PrintSideReport(r);
  ChartSeries present = stats_.present();
  present.delay = WriteDelayCsv(files_.delayCsv, {r}) && !r.seconds.empty();
  DrawChart(options_, files_, std::string("UDP call, side ") + name_, present);
  std::printf("files: %s %s, csv %s%s%s\n", files_.micA.c_str(), files_.speakerA.c_str(),
              files_.csv.c_str(), files_.pcap.empty() ? "" : ", pcap ", files_.pcap.c_str());
  if (mine_.video) ReportVideo();
  std::printf("%s\n", ResultLine(r).c_str());
  if (mine_.video) {
    const char peer = listener_ ? 'A' : 'B';
    const VideoLayerFigures layer = LayerFigures(VideoCounters(), final_.video);
    std::printf("%s\n", VideoResultLine(std::string(1, peer) + name_,
                                        incomingVideo_.Report(kVideoSettleUs), layer,
                                        OwnKeyRequests())
                            .c_str());
  }
}

// The peer's video as this side received and showed it (what the peer
// captured and sent is in the peer's own report), and what this side sent.
void UdpCall::ReportVideo() {
  const char peer = listener_ ? 'A' : 'B';
  const VideoLayerFigures layer = LayerFigures(VideoCounters(), final_.video);
  const VideoDirectionReport in = incomingVideo_.Report(kVideoSettleUs);
  std::printf("%s", FormatVideoDirection(std::string(1, peer) + " -> " + name_, in, layer,
                                         OwnKeyRequests(), options_.durationS)
                        .c_str());
  std::lock_guard<std::mutex> hold(side_.pcapLock);
  const VideoWireTotals out = side_.outgoing.Report(0).wire;
  std::printf("  video %c -> %c: %llu pictures captured, %llu frames sent (%llu packets, %llu of "
              "them parity, %llu resent); the peer asked for %u key frames\n",
              name_, peer, static_cast<unsigned long long>(final_.video.captured),
              static_cast<unsigned long long>(out.framesSent),
              static_cast<unsigned long long>(out.rtpSent),
              static_cast<unsigned long long>(out.paritySent),
              static_cast<unsigned long long>(out.resent),
              incomingVideo_.Feedback().plis + incomingVideo_.Feedback().firs);
  std::printf("    processor time of side %c by stage (per picture it sent): %s\n", name_,
              FormatStageCpu(stages_, out.framesSent).c_str());
  PrintVideoFiles(files_, name_);
}

// Key frames this side asked the peer for, in its own RTCP.
int64_t UdpCall::OwnKeyRequests() {
  std::lock_guard<std::mutex> hold(side_.pcapLock);
  const RtcpFeedback& f = side_.outgoing.Feedback();
  return f.plis + f.firs;
}

int UdpCall::Run() {
  int status = OpenLinkAndFiles();
  if (status != kExitOk) return status;
  status = Signal();
  if (status != kExitOk) return status;
  if (!StartCall()) return kExitCallFailed;
  Loop();
  status = Stop();
  Report(status);
  return status;
}

}  // namespace

int RunUdpCall(const CallOptions& options, const CallFiles& files) {
  UdpCall call(options, files);
  return call.Run();
}

}  // namespace loopback
