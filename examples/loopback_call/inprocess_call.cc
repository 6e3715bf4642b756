// The in-process call: two endpoint children and the simulated network.
//
// In real time this process moves each datagram when the network model says
// it arrives, on the monotonic clock. On virtual time (--step) it is the
// clock itself: tick by tick (one device quantum each) it delivers what is
// due to each side, tells each side to run its device's quanta for the tick
// (one, or none then several when a scripted hiccup makes a side late), and
// waits until both sides report that the layer finished the tick's work.
// Nothing then depends on the machine's speed or load: one seed gives the
// same call.
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "examples/loopback_call/call_report.h"
#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/call_stats.h"
#include "examples/loopback_call/child_channel.h"
#include "examples/loopback_call/device_hiccups.h"
#include "examples/loopback_call/echo_loss.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/net_model.h"
#include "examples/loopback_call/net_profile.h"
#include "examples/loopback_call/pcap_writer.h"
#include "examples/loopback_call/stage_cpu.h"
#include "examples/loopback_call/thread_priority.h"
#include "examples/loopback_call/video_direction.h"
#include "examples/loopback_call/video_input.h"
#include "examples/loopback_call/wav_file.h"
#include "examples/loopback_call/wire_analysis.h"
#include "media/api/rtc_media_api.h"

namespace loopback {

namespace {

// Messages between this process and an endpoint child (one per datagram of
// a SOCK_SEQPACKET pair): a tag byte, then the body.
enum Tag : uint8_t {
  kTagRtp = MEDIA_PACKET_AUDIO_RTP,
  kTagRtcp = MEDIA_PACKET_AUDIO_RTCP,
  kTagVideoRtp = MEDIA_PACKET_VIDEO_RTP,
  kTagVideoRtcp = MEDIA_PACKET_VIDEO_RTCP,
  kTagCounters = 0x40,  // EndpointCounters
  kTagReady = 0x41,     // int32 quantum frames (virtual time), int32 device rate
  kTagFailed = 0x42,    // text
  kTagStop = 0x43,
  kTagStopped = 0x44,   // EndpointCounters, then an error text (empty: fine)
  kTagStep = 0x45,      // StepCommand
  kTagStepped = 0x46,   // EndpointCounters, then an error text (empty: fine)
  kTagVideoEvents = 0x47,  // VideoFrameEvent records
};

bool IsPacketTag(uint8_t tag) {
  return tag == kTagRtp || tag == kTagRtcp || tag == kTagVideoRtp || tag == kTagVideoRtcp;
}
bool IsVideoTag(uint8_t tag) { return tag == kTagVideoRtp || tag == kTagVideoRtcp; }

struct StepCommand {
  int64_t nowUs;
  int32_t quanta;
  int32_t videoFrames;
};

constexpr size_t kMaxMessage = 4096;
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kStartTimeoutUs = 20 * kUsPerSecond;
constexpr int64_t kStopTimeoutUs = 20 * kUsPerSecond;
// A step of a side waits this long (real time) before the side counts as gone.
constexpr int kStepTimeoutMs = 60000;
// In real time a side sends its pictures' events this often.
constexpr int64_t kEventsEveryMs = 50;
// Where the virtual clock starts: far from 0, so that no time stamp of the
// layer is near a wrap.
constexpr int64_t kVirtualStartUs = 1000000000;
// A redundant copy still counts as recovery when it arrives within this long
// of the lost packet's own arrival: about what the jitter buffer holds.
constexpr int64_t kPlayoutAllowanceUs = 200000;
// Packets handed over later than this after their arrival time are noted.
constexpr int64_t kLateNoticeUs = 20000;
// The ports the capture shows for the sides' RTP (RTCP on the next port).
constexpr uint16_t kRtpPortA = 5004;
constexpr uint16_t kRtpPortB = 6004;
constexpr uint16_t kVideoRtpPortA = 5006;
constexpr uint16_t kVideoRtpPortB = 6006;
// The frames sent in the last 300 ms of a call are still on their way.
constexpr int64_t kVideoSettleUs = 300000;
// The longest mouth-to-ear delay the comparison looks for, and how far the
// per-second figures look from the overall delay.
constexpr double kMaxDelayMs = 1500.0;
constexpr double kFollowSpanMs = 400.0;

int64_t ClockUs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<int64_t>(ts.tv_sec) * kUsPerSecond + ts.tv_nsec / 1000;
}
int64_t NowUs() { return ClockUs(CLOCK_MONOTONIC); }

bool SendMessage(int fd, uint8_t tag, const void* body, size_t len) {
  uint8_t buf[kMaxMessage];
  if (len + 1 > sizeof(buf)) return false;
  buf[0] = tag;
  if (len > 0) std::memcpy(buf + 1, body, len);
  while (true) {
    const ssize_t sent = ::send(fd, buf, len + 1, MSG_NOSIGNAL);
    if (sent == static_cast<ssize_t>(len + 1)) return true;
    if (sent < 0 && errno == EINTR) continue;
    return false;
  }
}

bool SendCountersAndText(int fd, uint8_t tag, const EndpointCounters& c, const std::string& text) {
  std::vector<uint8_t> body(sizeof(c));
  std::memcpy(body.data(), &c, sizeof(c));
  body.insert(body.end(), text.begin(), text.end());
  return SendMessage(fd, tag, body.data(), body.size());
}

// ---- the endpoint child ----

int g_childFd = -1;

void ChildSend(uint32_t kind, const uint8_t* data, uint32_t len) {
  SendMessage(g_childFd, static_cast<uint8_t>(kind), data, len);
}

// The pictures captured and shown since the last call, to the coordinator.
void SendVideoEvents(int fd) {
  static std::vector<VideoFrameEvent> events;
  events.clear();
  TakeVideoEvents(&events);
  constexpr size_t kPerMessage = (kMaxMessage - 1) / sizeof(VideoFrameEvent);
  for (size_t at = 0; at < events.size(); at += kPerMessage) {
    const size_t n = std::min(kPerMessage, events.size() - at);
    SendMessage(fd, kTagVideoEvents, events.data() + at, n * sizeof(VideoFrameEvent));
  }
}

// One message from the coordinator; false once the call is to stop.
bool ChildHandle(int fd, const uint8_t* buf, size_t len, bool* failed) {
  if (IsPacketTag(buf[0])) {
    EndpointReceive(buf[0], buf + 1, static_cast<uint32_t>(len - 1));
  } else if (buf[0] == kTagStep && len == 1 + sizeof(StepCommand)) {
    StepCommand step;
    std::memcpy(&step, buf + 1, sizeof(step));
    std::string error;
    if (!StepEndpoint(step.nowUs, step.quanta, step.videoFrames, &error)) *failed = true;
    // What the step showed goes before its answer: the coordinator has it
    // when the step is over.
    SendVideoEvents(fd);
    SendCountersAndText(fd, kTagStepped, SampleEndpoint(), error);
  } else if (buf[0] == kTagStop) {
    return false;
  }
  return true;
}

[[noreturn]] void RunChild(int fd, const EndpointConfig& config) {
  g_childFd = fd;
  KeepSoftwareGlOnItsOwnThread();
  std::string error;
  if (!StartEndpoint(config, ChildSend, &error)) {
    SendMessage(fd, kTagFailed, error.data(), error.size());
    _exit(kExitCallFailed);
  }
  const int32_t ready[2] = {EndpointQuantumFrames(), EndpointDeviceRate()};
  SendMessage(fd, kTagReady, ready, sizeof(ready));
  // In real time this thread is the application's network thread: what it
  // hands the layer carries the audio's arrival times.
  if (!config.step) RaiseToRealTime(kNetworkThreadPriority);
  int64_t nextTick = NowUs() + kUsPerSecond;
  int64_t lastEventsUs = NowUs();
  uint8_t buf[kMaxMessage];
  bool failed = false;
  while (true) {
    // On virtual time the coordinator asks for the counters with each step;
    // in real time the pictures' events leave at least every 50 ms.
    const int64_t wait =
        config.step ? -1 : std::min<int64_t>(kEventsEveryMs,
                                             std::max<int64_t>(0, (nextTick - NowUs()) / 1000));
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait)) > 0) {
      const ssize_t got = ::recv(fd, buf, sizeof(buf), 0);
      if (got <= 0) break;  // the coordinator went away: stop as well
      if (!ChildHandle(fd, buf, static_cast<size_t>(got), &failed)) break;
    }
    if (!config.step) {
      ServiceEndpoint();
      if (NowUs() >= lastEventsUs + kEventsEveryMs * 1000) {
        SendVideoEvents(fd);
        lastEventsUs = NowUs();
      }
    }
    if (!config.step && NowUs() >= nextTick) {
      const EndpointCounters c = SampleEndpoint();
      SendMessage(fd, kTagCounters, &c, sizeof(c));
      nextTick += kUsPerSecond;
    }
  }
  // The start times and the loudspeaker's figures go with the devices when
  // the endpoint stops, the threads' processor time with the threads.
  EndpointCounters running = SampleEndpoint();
  running.stages = SampleStageCpu();
  error.clear();
  const bool ok = StopEndpoint(&error) && !failed;
  SendVideoEvents(fd);
  EndpointCounters c = SampleEndpoint();
  c.micStartNs = running.micStartNs;
  c.speakerStartNs = running.speakerStartNs;
  c.speakerSamples = running.speakerSamples;
  c.speakerEnergy = running.speakerEnergy;
  c.stages = running.stages;
  SendCountersAndText(fd, kTagStopped, c, error);
  _exit(ok ? kExitOk : kExitCallFailed);
}

// ---- the coordinator ----

struct Side {
  char name = 'A';
  pid_t pid = -1;
  int fd = -1;
  bool ready = false;
  bool stepped = false;  // answered the current step
  bool stopped = false;
  int32_t quantumFrames = 0;
  int32_t rate = 0;
  std::string failure;
  EndpointCounters latest;      // the child's last sample
  EndpointCounters previous;    // at the previous second
  EndpointCounters final;
  uint64_t bytesArrived = 0;    // delivered to this side by the network
  uint64_t bytesArrivedBefore = 0;
  uint64_t datagramsArrived = 0;
  UdpAddress rtp, rtcp, videoRtp, videoRtcp;
};

struct Direction {
  NetModel model;
  DelayLine line;
  WireAnalysis wire;
  VideoDirection video;
  // In real time: how far behind their arrival time this process handed
  // packets over (a machine that holds it back delays them all).
  int64_t maxLateUs = 0;
  uint64_t lateOver20Ms = 0;
  explicit Direction(const NetModelConfig& c) : model(c) {}
};

// Where a packet of `kind` leaves or arrives in the capture.
const UdpAddress& PortOf(const Side& s, uint32_t kind) {
  switch (kind) {
    case kTagRtcp:
      return s.rtcp;
    case kTagVideoRtp:
      return s.videoRtp;
    case kTagVideoRtcp:
      return s.videoRtcp;
    default:
      return s.rtp;
  }
}

bool StartChild(Side* side, const EndpointConfig& config) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return false;
  }
  if (pid == 0) {
    ::close(pair[0]);
    RunChild(pair[1], config);
  }
  ::close(pair[1]);
  side->pid = pid;
  side->fd = pair[0];
  return true;
}

double Kbps(uint64_t bytes) { return static_cast<double>(bytes) * 8.0 / 1000.0; }

void Terminate(Side* s) {
  if (s->pid > 0) {
    ::kill(s->pid, SIGKILL);
    ::waitpid(s->pid, nullptr, 0);
    s->pid = -1;
  }
}

// What signalling would negotiate: SSRCs and a fresh key per direction. On
// virtual time they come from the seed, so that the wire repeats too.
// Each stream has keys of its own: the audio's and the video's of each
// direction.
bool NegotiateKeys(const CallOptions& options, EndpointConfig* a, EndpointConfig* b) {
  uint32_t ssrcs[4] = {0, 0, 0, 0};
  uint8_t* keys[4] = {a->sendKey, b->sendKey, a->video.sendKey, b->video.sendKey};
  if (options.step) {
    std::mt19937 rng(options.net.seed ^ 0x5EEDu);
    for (uint8_t* key : keys) {
      for (size_t i = 0; i < kSrtpMasterKeyAndSaltBytes; ++i) key[i] = static_cast<uint8_t>(rng());
    }
    for (uint32_t& ssrc : ssrcs) ssrc = rng();
  } else {
    for (uint8_t* key : keys) {
      if (!RandomBytes(key, kSrtpMasterKeyAndSaltBytes)) return false;
    }
    if (!RandomBytes(reinterpret_cast<uint8_t*>(ssrcs), sizeof(ssrcs))) return false;
  }
  if (ssrcs[0] == ssrcs[1]) ssrcs[1] ^= 1u;
  // A side's video takes a range of SSRCs from its first: the ranges stay
  // apart from each other and from the audio SSRCs.
  ssrcs[2] = (ssrcs[2] & ~0xFFu) | 0x10u;
  ssrcs[3] = (ssrcs[2] ^ 0x100u);
  std::memcpy(b->recvKey, a->sendKey, sizeof(a->sendKey));
  std::memcpy(a->recvKey, b->sendKey, sizeof(b->sendKey));
  std::memcpy(b->video.recvKey, a->video.sendKey, sizeof(a->video.sendKey));
  std::memcpy(a->video.recvKey, b->video.sendKey, sizeof(b->video.sendKey));
  a->localSsrc = b->remoteSsrc = ssrcs[0];
  b->localSsrc = a->remoteSsrc = ssrcs[1];
  a->video.localSsrc = b->video.remoteSsrc = ssrcs[2];
  b->video.localSsrc = a->video.remoteSsrc = ssrcs[3];
  return true;
}

class InProcessCall {
 public:
  InProcessCall(const CallOptions& options, const CallFiles& files)
      : options_(options), files_(files), aToB_(options.net), bToA_(options.net) {
    // The two directions draw from different seeds of the one given.
    NetModelConfig reverse = options.net;
    reverse.seed = options.net.seed ^ 0x9E3779B9u;
    bToA_.model = NetModel(reverse);
    // A phase at 0 s is the network the call starts on: what the sides
    // send while they start meets it too (a receive path that hands packets
    // over in groups does so from the first packet).
    const NetModelConfig first = NetConfigAt(options.net, options.profile, 0.0);
    aToB_.model.SetConfig(first);
    bToA_.model.SetConfig(first);
  }
  int Run();

 private:
  int OpenOutputs();
  int Refuse(const std::string& path);
  bool StartSides();
  bool WaitReady();
  void PrintHeader() const;
  void ReadFrom(int i, int64_t now);
  void OnFromSide(int i, uint8_t tag, const uint8_t* body, size_t len, int64_t now);
  void Deliver(int64_t now);
  void Pump(int64_t until);
  void PollSides(int timeoutMs, int64_t stamp);
  void FollowProfile(int64_t now);
  void RunRealTime();
  bool RunStepped();
  bool StepBoth(int64_t nowUs, const int32_t quanta[2], int32_t videoFrames);
  void AddSecond(double t, int64_t tickUs);
  int StopSides();
  void Report();
  void ReportVideo(double callSeconds, std::vector<std::string>* results);
  SecondStats MakeSecond(double t, Side* s, Direction* towards, int64_t tickUs);
  void ConfigureVideo(EndpointConfig* a, EndpointConfig* b) const;
  void OnVideoEvents(int i, const uint8_t* body, size_t len);
  int32_t VideoFramesDue(int64_t now);

  CallOptions options_;
  CallFiles files_;
  Direction aToB_, bToA_;
  Direction* towards_[2] = {&bToA_, &aToB_};  // what travels to side i
  Direction* from_[2] = {&aToB_, &bToA_};     // what side i sends
  Side sides_[2];
  PcapWriter pcap_, clearPcap_;
  StatsLog stats_;
  int64_t t0_ = 0;            // the call's start, on its clock
  int64_t wallOffsetUs_ = 0;  // from the call's clock to wall time (the capture's)
  // Where the network profile's time starts; none before the call's clock
  // runs (what the sides send while they start meets the command line's
  // network with the phase at 0 s, if any).
  int64_t profileFrom_ = -1;
  size_t phase_ = 0;          // profile phases applied
  int64_t stepEndUs_ = 0;     // virtual time: where the clock stopped
  int64_t callStartUs_ = 0;   // when the sides were started (video times count from it)
  int64_t callEndUs_ = 0;     // when the call's time was over
  int64_t videoFramesStepped_ = 0;  // virtual time: camera pictures asked for
  bool callOver_ = false;
  bool networkRealTime_ = false;  // real time: this process moves packets at real-time priority
};

int InProcessCall::Refuse(const std::string& path) {
  std::fprintf(stderr, "loopback_call: cannot write %s\n", path.c_str());
  for (PcapWriter* w : {&pcap_, &clearPcap_}) {
    if (w->is_open()) w->Close();
  }
  if (pcap_.records() == 0 && !files_.pcap.empty() && path != files_.pcap) {
    std::remove(files_.pcap.c_str());
  }
  return kExitBadInput;
}

// The capture, its decrypted twin and the per-second figures; a refusal
// leaves none of the files this call created.
int InProcessCall::OpenOutputs() {
  if (!files_.pcap.empty() && !pcap_.Open(files_.pcap)) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", files_.pcap.c_str());
    return kExitBadInput;
  }
  if (!options_.clearPcapPath.empty() && !clearPcap_.Open(options_.clearPcapPath)) {
    return Refuse(options_.clearPcapPath);
  }
  if (!stats_.Open(files_.csv)) {
    if (clearPcap_.is_open()) std::remove(options_.clearPcapPath.c_str());
    return Refuse(files_.csv);
  }
  return kExitOk;
}

// Each side's camera, window and files; the keys and SSRCs come with the
// negotiation.
void InProcessCall::ConfigureVideo(EndpointConfig* a, EndpointConfig* b) const {
  if (!options_.video) return;
  VideoEndpointConfig* v[2] = {&a->video, &b->video};
  const std::string* input[2] = {&options_.videoInA, &options_.videoInB};
  const std::string* prefix[2] = {&files_.videoReceivedA, &files_.videoReceivedB};
  const std::string* self[2] = {&files_.selfViewA, &files_.selfViewB};
  int32_t w[2], h[2];
  for (int i = 0; i < 2; ++i) VideoSendSize(options_, *input[i], &w[i], &h[i]);
  for (int i = 0; i < 2; ++i) {
    VideoEndpointConfig& c = *v[i];
    c.on = true;
    c.side = static_cast<char>('A' + i);
    c.farSide = static_cast<char>('B' - i);
    c.width = w[i];
    c.height = h[i];
    c.farWidth = w[1 - i];
    c.farHeight = h[1 - i];
    c.input = *input[i];
    c.farInput = *input[1 - i];
    c.receivedPrefix = *prefix[i];
    c.selfViewY4m = options_.selfView ? *self[i] : "";
    c.srtp = options_.srtp;
    c.step = options_.step;
    c.callStartUs = callStartUs_;
    c.cameraUpdateAtS = options_.cameraUpdateAtS;
    c.cameraUpdateWidth = options_.cameraUpdateWidth;
    c.cameraUpdateHeight = options_.cameraUpdateHeight;
    c.cameraUpdateFps = options_.cameraUpdateFps;
  }
}

void InProcessCall::OnVideoEvents(int i, const uint8_t* body, size_t len) {
  if (len % sizeof(VideoFrameEvent) != 0) return;
  for (size_t at = 0; at < len; at += sizeof(VideoFrameEvent)) {
    VideoFrameEvent e;
    std::memcpy(&e, body + at, sizeof(e));
    if (e.kind == VideoFrameEvent::kCaptured) {
      from_[i]->video.OnSenderEvent(e);
    } else {
      towards_[i]->video.OnReceiverEvent(e);
    }
  }
}

// Virtual time: the camera pictures due by `now`, at the cameras' rate.
int32_t InProcessCall::VideoFramesDue(int64_t now) {
  if (!options_.video) return 0;
  const int64_t due = (now - t0_) * kVideoFps / kUsPerSecond + 1;
  const int32_t frames = static_cast<int32_t>(std::max<int64_t>(0, due - videoFramesStepped_));
  videoFramesStepped_ += frames;
  return frames;
}

bool InProcessCall::StartSides() {
  EndpointConfig a, b;
  a.side = 'A';
  b.side = 'B';
  a.micWav = files_.micA;
  b.micWav = files_.micB;
  a.speakerWav = files_.speakerA;
  b.speakerWav = files_.speakerB;
  a.srtp = b.srtp = options_.srtp;
  a.echo = options_.echo;
  a.routeChanges = options_.routeChanges;
  a.step = b.step = options_.step;
  a.virtualStartUs = b.virtualStartUs = kVirtualStartUs;
  a.logDir = options_.logDir + "/a";
  b.logDir = options_.logDir + "/b";
  a.detailedLogs = b.detailedLogs = options_.detailedLogs;
  callStartUs_ = options_.step ? kVirtualStartUs : NowUs();
  // Set before the sides start: what they send while starting is captured
  // at its wall time too.
  // On virtual time the capture is dated as the layer dates it there (a
  // fixed day), so one seed writes the same capture.
  constexpr int64_t kVirtualDateUs = INT64_C(1704067200) * kUsPerSecond;
  wallOffsetUs_ = (options_.step ? kVirtualDateUs : ClockUs(CLOCK_REALTIME)) - callStartUs_;
  ConfigureVideo(&a, &b);
  if (!NegotiateKeys(options_, &a, &b)) {
    std::fprintf(stderr, "loopback_call: no random bytes for the keys\n");
    return false;
  }
  sides_[0].name = 'A';
  sides_[1].name = 'B';
  sides_[0].rtp = {0x7F000001u, kRtpPortA};
  sides_[0].rtcp = {0x7F000001u, kRtpPortA + 1};
  sides_[1].rtp = {0x7F000001u, kRtpPortB};
  sides_[1].rtcp = {0x7F000001u, kRtpPortB + 1};
  sides_[0].videoRtp = {0x7F000001u, kVideoRtpPortA};
  sides_[0].videoRtcp = {0x7F000001u, kVideoRtpPortA + 1};
  sides_[1].videoRtp = {0x7F000001u, kVideoRtpPortB};
  sides_[1].videoRtcp = {0x7F000001u, kVideoRtpPortB + 1};
  if (!StartChild(&sides_[0], a) || !StartChild(&sides_[1], b)) {
    std::fprintf(stderr, "loopback_call: cannot start the endpoint processes\n");
    return false;
  }
  // The probes start libsrtp in this process only now: children forked
  // from a process that had started it would find it started, and the
  // layer's own start would fail there.
  if (!aToB_.wire.Init(options_.srtp ? a.sendKey : nullptr, kRedPayloadType, kPlayoutAllowanceUs) ||
      !bToA_.wire.Init(options_.srtp ? b.sendKey : nullptr, kRedPayloadType, kPlayoutAllowanceUs) ||
      !aToB_.video.Init(options_.srtp ? a.video.sendKey : nullptr, kH264PayloadType,
                        callStartUs_, MostPicturesShown(options_.durationS)) ||
      !bToA_.video.Init(options_.srtp ? b.video.sendKey : nullptr, kH264PayloadType,
                        callStartUs_, MostPicturesShown(options_.durationS))) {
    std::fprintf(stderr, "loopback_call: libsrtp refused the wire probe's keys\n");
    return false;
  }
  return true;
}

void InProcessCall::PrintHeader() const {
  const NetModelConfig& n = options_.net;
  std::printf("call: A (%s) <-> B (%s), %s, %.0f s%s; network: delay %.0f ms, jitter %.0f ms, "
              "loss %.1f %%, bursts %.1f %%, reorder %.1f %%, cap %s%s%s\n",
              files_.micA.c_str(), files_.micB.c_str(), options_.srtp ? "SRTP" : "clear RTP",
              options_.durationS,
              options_.step ? (options_.hiccups ? " on virtual time, device hiccups scripted"
                                                : " on virtual time")
                            : "",
              n.delayMs, n.jitterMs, n.lossPercent, n.burstStartPercent, n.reorderPercent,
              n.bandwidthKbps > 0 ? (std::to_string(static_cast<int>(n.bandwidthKbps)) +
                                     " kbit/s").c_str()
                                  : "none",
              options_.profile.empty() ? "" : "; profile ",
              options_.profile.empty() ? "" : DescribeNetProfile(options_.profile).c_str());
}

void InProcessCall::OnFromSide(int i, uint8_t tag, const uint8_t* body, size_t len, int64_t now) {
  Side& s = sides_[i];
  if ((tag == kTagRtp || tag == kTagRtcp) && callOver_) {
    return;  // what a side sends while it hangs up is not part of the call
  }
  if (IsPacketTag(tag)) {
    Direction& d = *from_[i];
    int64_t arrive = 0;
    const bool delivered = d.model.Offer(len, now, &arrive, tag) == NetVerdict::kDeliver;
    if (IsVideoTag(tag)) {
      d.video.OnPacket(body, len, tag == kTagVideoRtcp, now, delivered, arrive);
      if (delivered) d.line.Push(arrive, tag, body, len, d.video.last_clear());
    } else {
      d.wire.OnPacket(body, len, tag == kTagRtcp, now, delivered, arrive);
      if (delivered) d.line.Push(arrive, tag, body, len, d.wire.last_clear());
    }
  } else if (tag == kTagVideoEvents) {
    OnVideoEvents(i, body, len);
  } else if (tag == kTagCounters && len == sizeof(EndpointCounters)) {
    std::memcpy(&s.latest, body, sizeof(s.latest));
  } else if (tag == kTagStepped && len >= sizeof(EndpointCounters)) {
    std::memcpy(&s.latest, body, sizeof(s.latest));
    if (len > sizeof(EndpointCounters) && s.failure.empty()) {
      s.failure.assign(reinterpret_cast<const char*>(body) + sizeof(EndpointCounters),
                       len - sizeof(EndpointCounters));
    }
    s.stepped = true;
  } else if (tag == kTagReady && len == 2 * sizeof(int32_t)) {
    std::memcpy(&s.quantumFrames, body, sizeof(int32_t));
    std::memcpy(&s.rate, body + sizeof(int32_t), sizeof(int32_t));
    s.ready = true;
  } else if (tag == kTagFailed) {
    s.failure.assign(reinterpret_cast<const char*>(body), len);
  } else if (tag == kTagStopped && len >= sizeof(EndpointCounters)) {
    std::memcpy(&s.final, body, sizeof(s.final));
    s.failure.assign(reinterpret_cast<const char*>(body) + sizeof(EndpointCounters),
                     len - sizeof(EndpointCounters));
    s.stopped = true;
  }
}

void InProcessCall::ReadFrom(int i, int64_t now) {
  Side& s = sides_[i];
  uint8_t buf[kMaxMessage];
  size_t got = 0;
  const ChannelRead read = ReadChannelMessage(s.fd, buf, sizeof(buf), &got);
  if (read == ChannelRead::kClosed) {
    if (!s.stopped && s.failure.empty()) s.failure = "the endpoint process ended early";
    ::close(s.fd);
    s.fd = -1;
    return;
  }
  if (read == ChannelRead::kMessage) OnFromSide(i, buf[0], buf + 1, got - 1, now);
}

// The network changes as the profile says; its time is the call's.
void InProcessCall::FollowProfile(int64_t now) {
  if (profileFrom_ < 0) return;
  const std::vector<NetPhase>& phases = options_.profile.phases;
  while (phase_ < phases.size() &&
         now - profileFrom_ >= static_cast<int64_t>(phases[phase_].startS * kUsPerSecond)) {
    const double at = phases[phase_].startS;
    aToB_.model.SetConfig(NetConfigAt(options_.net, options_.profile, at));
    bToA_.model.SetConfig(NetConfigAt(options_.net, options_.profile, at));
    ++phase_;
  }
}

void InProcessCall::Deliver(int64_t now) {
  DelayLine::Packet p;
  for (int i = 0; i < 2; ++i) {
    Side& to = sides_[i];
    Side& fromSide = sides_[1 - i];
    while (towards_[i]->line.PopDue(now, &p)) {
      const int64_t late = now - p.deliverUs;
      towards_[i]->maxLateUs = std::max(towards_[i]->maxLateUs, late);
      if (late > kLateNoticeUs) towards_[i]->lateOver20Ms++;
      const UdpAddress& src = PortOf(fromSide, p.kind);
      const UdpAddress& dst = PortOf(to, p.kind);
      if (pcap_.is_open()) pcap_.Write(now + wallOffsetUs_, src, dst, p.bytes.data(), p.bytes.size());
      if (clearPcap_.is_open() && !p.shadow.empty()) {
        clearPcap_.Write(now + wallOffsetUs_, src, dst, p.shadow.data(), p.shadow.size());
      }
      to.bytesArrived += p.bytes.size();
      to.datagramsArrived++;
      if (to.fd >= 0 && !to.stopped) {
        SendMessage(to.fd, static_cast<uint8_t>(p.kind), p.bytes.data(), p.bytes.size());
      }
    }
  }
}

// Real time: moves packets until `until`.
void InProcessCall::Pump(int64_t until) {
  while (true) {
    const int64_t now = NowUs();
    FollowProfile(now);
    Deliver(now);
    if (now >= until) return;
    int64_t next = until;
    for (Direction* d : {&aToB_, &bToA_}) {
      if (d->line.NextDueUs() >= 0) next = std::min(next, d->line.NextDueUs());
    }
    pollfd p[2];
    int n = 0;
    int index[2];
    for (int i = 0; i < 2; ++i) {
      if (sides_[i].fd >= 0) {
        p[n] = {sides_[i].fd, POLLIN, 0};
        index[n++] = i;
      }
    }
    const int waitMs = static_cast<int>(std::max<int64_t>(0, (next - now + 999) / 1000));
    if (::poll(p, static_cast<nfds_t>(n), waitMs) <= 0) continue;
    for (int k = 0; k < n; ++k) {
      if (p[k].revents != 0) ReadFrom(index[k], NowUs());
    }
  }
}

// Virtual time outside the steps: the sides' messages are read as they
// come, whatever they send is stamped with the clock's `stamp`.
void InProcessCall::PollSides(int timeoutMs, int64_t stamp) {
  pollfd p[2] = {{sides_[0].fd, POLLIN, 0}, {sides_[1].fd, POLLIN, 0}};
  if (::poll(p, 2, timeoutMs) <= 0) return;
  for (int i = 0; i < 2; ++i) {
    if (p[i].fd >= 0 && p[i].revents != 0) ReadFrom(i, stamp);
  }
}

// Both sides up, or the reason one is not.
bool InProcessCall::WaitReady() {
  const int64_t startDeadline = NowUs() + kStartTimeoutUs;
  while (!(sides_[0].ready && sides_[1].ready) && NowUs() < startDeadline &&
         sides_[0].failure.empty() && sides_[1].failure.empty()) {
    if (options_.step) {
      // What the sides send while they start leaves at the virtual start.
      PollSides(50, kVirtualStartUs);
    } else {
      Pump(std::min(startDeadline, NowUs() + 50000));
    }
  }
  // The side that said why it failed goes first: the other one, still
  // starting when the wait ended, has nothing to tell.
  for (int pass = 0; pass < 2; ++pass) {
    for (Side& s : sides_) {
      if (s.ready || (pass == 0 && s.failure.empty())) continue;
      std::fprintf(stderr, "loopback_call: side %c did not start: %s\n", s.name,
                   s.failure.empty() ? "no answer" : s.failure.c_str());
      return false;
    }
  }
  if (options_.step && (sides_[0].quantumFrames <= 0 || sides_[0].rate <= 0 ||
                        sides_[0].quantumFrames != sides_[1].quantumFrames ||
                        sides_[0].rate != sides_[1].rate)) {
    std::fprintf(stderr, "loopback_call: the sides' devices run different quanta\n");
    return false;
  }
  return true;
}

SecondStats InProcessCall::MakeSecond(double t, Side* s, Direction* towards, int64_t tickUs) {
  SecondStats r;
  r.timeS = t;
  r.side = s->name;
  r.sendKbps = Kbps(s->latest.bytesSent - s->previous.bytesSent);
  r.recvKbps = Kbps(s->bytesArrived - s->bytesArrivedBefore);
  // Packets sent in the second before last: by now their redundant copies
  // have had time to come.
  const WireTotals now = towards->wire.TotalsSentBefore(tickUs - kUsPerSecond);
  const WireTotals before = towards->wire.TotalsSentBefore(tickUs - 2 * kUsPerSecond);
  const uint64_t sent = now.rtpSent - before.rtpSent;
  const uint64_t lost = now.rtpLost - before.rtpLost;
  const uint64_t still = now.StillLost() - before.StillLost();
  r.lossBeforePct = sent == 0 ? 0.0 : 100.0 * static_cast<double>(lost) / sent;
  r.lossAfterPct = sent == 0 ? 0.0 : 100.0 * static_cast<double>(still) / sent;
  const EndpointCounters& c = s->latest;
  const EndpointCounters& p = s->previous;
  r.jbDelayMs = c.haveJitterBuffer ? c.jbDelayMs : std::nan("");
  r.jbTargetMs = c.haveJitterBuffer ? c.jbTargetMs : std::nan("");
  r.concealed = c.haveJitterBuffer ? c.concealedFrames - p.concealedFrames : std::nan("");
  r.stretched = c.haveJitterBuffer ? c.stretchedFrames - p.stretchedFrames : std::nan("");
  const uint64_t n = c.speakerSamples - p.speakerSamples;
  const double e = c.speakerEnergy - p.speakerEnergy;
  r.levelDbfs = n == 0 ? std::nan("") : (e <= 0.0 ? -120.0 : 10.0 * std::log10(e / n));
  if (options_.video) {
    const VideoSecond v = towards->video.TakeSecond(tickUs);
    FillVideoSecond(v, c.video.localTmmbrKbps, towards->model.config().bandwidthKbps, &r);
  }
  s->previous = s->latest;
  s->bytesArrivedBefore = s->bytesArrived;
  return r;
}

void InProcessCall::AddSecond(double t, int64_t tickUs) {
  for (int i = 0; i < 2; ++i) {
    stats_.Add(MakeSecond(t, &sides_[i], towards_[i], tickUs), options_.live);
    // The next second asks from here on: what is settled need not be kept.
    towards_[i]->wire.Forget(tickUs - 2 * kUsPerSecond);
  }
}

void InProcessCall::RunRealTime() {
  // The wire does not wait for the endpoints' processors (the sides were
  // forked before: they keep the normal policy for their own threads).
  networkRealTime_ = RaiseToRealTime(kNetworkThreadPriority);
  t0_ = NowUs();
  profileFrom_ = t0_;
  const int64_t end = t0_ + static_cast<int64_t>(options_.durationS * kUsPerSecond);
  int64_t tick = t0_ + kUsPerSecond;
  while (tick <= end) {
    Pump(tick);
    AddSecond(static_cast<double>(tick - t0_) / kUsPerSecond, tick);
    tick += kUsPerSecond;
  }
  Pump(end);
  callEndUs_ = end;
}

// One tick on virtual time: both sides run their quanta at `nowUs` and
// answer; what they send meanwhile leaves at `nowUs`.
bool InProcessCall::StepBoth(int64_t nowUs, const int32_t quanta[2], int32_t videoFrames) {
  for (int i = 0; i < 2; ++i) {
    sides_[i].stepped = false;
    const StepCommand step{nowUs, quanta[i], videoFrames};
    if (sides_[i].fd < 0 || !SendMessage(sides_[i].fd, kTagStep, &step, sizeof(step))) {
      if (sides_[i].failure.empty()) sides_[i].failure = "the endpoint process is gone";
      return false;
    }
  }
  while (!(sides_[0].stepped && sides_[1].stepped)) {
    pollfd p[2] = {{sides_[0].fd, POLLIN, 0}, {sides_[1].fd, POLLIN, 0}};
    if (::poll(p, 2, kStepTimeoutMs) <= 0) {
      for (Side& s : sides_) {
        if (!s.stepped && s.failure.empty()) s.failure = "no answer to a step within 60 s";
      }
      return false;
    }
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents != 0) ReadFrom(i, nowUs);
      if (sides_[i].fd < 0) return false;
    }
  }
  return sides_[0].failure.empty() && sides_[1].failure.empty();
}

// Virtual time: one tick per device quantum, the packets due delivered
// before each, a line of figures per second.
bool InProcessCall::RunStepped() {
  const int64_t frames = sides_[0].quantumFrames;
  const int64_t rate = sides_[0].rate;
  t0_ = kVirtualStartUs;
  profileFrom_ = t0_;
  DeviceHiccups hiccups[2] = {DeviceHiccups(options_.net.seed * 2 + 1, options_.hiccups),
                              DeviceHiccups(options_.net.seed * 2 + 2, options_.hiccups)};
  const int64_t ticks = static_cast<int64_t>(options_.durationS * rate / frames);
  int64_t nextSecond = 1;
  for (int64_t tick = 0; tick < ticks; ++tick) {
    const int64_t now = t0_ + tick * frames * kUsPerSecond / rate;
    FollowProfile(now);
    Deliver(now);
    const int32_t quanta[2] = {hiccups[0].NextTick(), hiccups[1].NextTick()};
    if (!StepBoth(now, quanta, VideoFramesDue(now))) return false;
    if (now - t0_ >= nextSecond * kUsPerSecond) {
      AddSecond(static_cast<double>(nextSecond), now);
      ++nextSecond;
    }
    stepEndUs_ = now;
  }
  callEndUs_ = stepEndUs_;
  if (options_.hiccups) {
    std::printf("device hiccups: side A %llu (longest %d quanta late), side B %llu (longest %d)\n",
                static_cast<unsigned long long>(hiccups[0].hiccups()), hiccups[0].longestLate(),
                static_cast<unsigned long long>(hiccups[1].hiccups()), hiccups[1].longestLate());
  }
  return true;
}

int InProcessCall::StopSides() {
  callOver_ = true;
  for (Direction* d : {&aToB_, &bToA_}) d->video.EndCall(callEndUs_);
  for (Side& s : sides_) {
    if (s.fd >= 0) SendMessage(s.fd, kTagStop, nullptr, 0);
  }
  const int64_t stopDeadline = NowUs() + kStopTimeoutUs;
  while (!(sides_[0].stopped || sides_[0].fd < 0) || !(sides_[1].stopped || sides_[1].fd < 0)) {
    if (NowUs() >= stopDeadline) break;
    const int64_t until = std::min(stopDeadline, NowUs() + 50000);
    if (options_.step) {
      // The clock stopped with the call: only the answers matter now.
      PollSides(static_cast<int>(std::max<int64_t>(0, until - NowUs()) / 1000), stepEndUs_);
    } else {
      Pump(until);
    }
  }
  int status = kExitOk;
  for (Side& s : sides_) {
    if (!s.stopped) {
      std::fprintf(stderr, "loopback_call: side %c did not stop cleanly: %s\n", s.name,
                   s.failure.empty() ? "no answer" : s.failure.c_str());
      Terminate(&s);
      status = kExitCallFailed;
      continue;
    }
    int childStatus = 0;
    ::waitpid(s.pid, &childStatus, 0);
    s.pid = -1;
    if (!s.failure.empty()) {
      std::fprintf(stderr, "loopback_call: side %c: %s\n", s.name, s.failure.c_str());
      status = kExitCallFailed;
    }
    if (s.fd >= 0) ::close(s.fd);
  }
  return status;
}

void InProcessCall::Report() {
  std::printf("\n==== report ====\n");
  if (!options_.step) {
    std::printf("network stand-in%s: packets handed over up to %.0f ms (to A) and %.0f ms (to B) "
                "after their arrival time, %llu and %llu of them over 20 ms late%s\n",
                networkRealTime_ ? "" : " (normal priority: real time refused)",
                static_cast<double>(bToA_.maxLateUs) / 1000.0,
                static_cast<double>(aToB_.maxLateUs) / 1000.0,
                static_cast<unsigned long long>(bToA_.lateOver20Ms),
                static_cast<unsigned long long>(aToB_.lateOver20Ms),
                std::max(aToB_.maxLateUs, bToA_.maxLateUs) > kLateNoticeUs
                    ? ": the machine's load held this process back, which the endpoints see "
                      "as network jitter"
                    : "");
  }
  std::vector<std::string> results;
  std::vector<SideReport> reports;
  for (int i = 0; i < 2; ++i) {
    SideReport r;
    r.side = sides_[i].name;
    r.wire = towards_[i]->wire.totals();
    r.packetsReceived = sides_[i].datagramsArrived;
    r.counters = sides_[i].final;
    r.outputWav = i == 0 ? files_.speakerA : files_.speakerB;
    r.farInputWav = i == 0 ? files_.micB : files_.micA;
    const int64_t speakerNs = sides_[i].final.speakerStartNs;
    const int64_t micNs = sides_[1 - i].final.micStartNs;
    if (options_.compare) CompareFiles(&r, speakerNs, micNs, kMaxDelayMs, kFollowSpanMs);
    PrintSideReport(r);
    results.push_back(ResultLine(r));
    reports.push_back(r);
  }
  // --echo: what B hears of its own voice from A's room.
  if (options_.echo && options_.compare) {
    EchoFiles echo;
    echo.talkerMicWav = files_.micB;
    echo.talkerSpeakerWav = files_.speakerB;
    echo.farMicWav = files_.micA;
    echo.talkerMicStartNs = sides_[1].final.micStartNs;
    echo.talkerSpeakerStartNs = sides_[1].final.speakerStartNs;
    echo.farMicStartNs = sides_[0].final.micStartNs;
    const EchoLossReport loss = MeasureEchoLossFiles(echo, kMaxDelayMs, kSettleSeconds);
    PrintEchoLoss(loss, sides_[1].name, sides_[0].name, kSettleSeconds);
    results[1] += EchoLossFields(loss);
  }
  ChartSeries present = stats_.present();
  present.delay = WriteDelayCsv(files_.delayCsv, reports) &&
                  (!reports[0].seconds.empty() || !reports[1].seconds.empty());
  DrawChart(options_, files_, options_.step ? "loopback call (virtual time)" : "loopback call",
            present);
  if (options_.video) {
    ReportVideo(static_cast<double>(callEndUs_ - t0_) / kUsPerSecond, &results);
  }
  std::printf("%s", stats_.FormatLiftRecovery().c_str());
  std::printf("files: %s %s %s %s, csv %s%s%s\n", files_.micA.c_str(), files_.micB.c_str(),
              files_.speakerA.c_str(), files_.speakerB.c_str(), files_.csv.c_str(),
              files_.pcap.empty() ? "" : ", pcap ", files_.pcap.c_str());
  if (options_.video) PrintVideoFiles(files_, 'A');
  for (const std::string& line : results) std::printf("%s\n", line.c_str());
}

// The video of both directions: what the far side sent and this side
// showed of it.
void InProcessCall::ReportVideo(double callSeconds, std::vector<std::string>* results) {
  for (int i = 0; i < 2; ++i) {
    const Side& receiver = sides_[i];
    const Side& sender = sides_[1 - i];
    const std::string direction = std::string(1, sender.name) + " -> " + receiver.name;
    const VideoLayerFigures layer = LayerFigures(sender.final.video, receiver.final.video);
    const VideoDirectionReport r = towards_[i]->video.Report(kVideoSettleUs);
    // The receiver asks for key frames in its own RTCP: the other
    // direction's probe read them.
    const RtcpFeedback& asked = from_[i]->video.Feedback();
    const int64_t keyRequests = asked.plis + asked.firs;
    std::printf("%s", FormatVideoDirection(direction, r, layer, keyRequests, callSeconds).c_str());
    stats_.NoteCallEnd(receiver.name, callSeconds, r.lastHeight > 0 ? r.lastHeight : NAN);
    std::printf("    processor time of side %c by stage (per picture it sent): %s\n", sender.name,
                FormatStageCpu(sender.final.stages, from_[1 - i]->video.FramesSent()).c_str());
    results->push_back(VideoResultLine(std::string(1, sender.name) + receiver.name, r, layer,
                                       keyRequests));
  }
}

int InProcessCall::Run() {
  const int opened = OpenOutputs();
  if (opened != kExitOk) return opened;
  if (!StartSides() || !WaitReady()) {
    Terminate(&sides_[0]);
    Terminate(&sides_[1]);
    return kExitCallFailed;
  }
  PrintHeader();
  bool ran = true;
  if (options_.step) {
    ran = RunStepped();
  } else {
    RunRealTime();
  }
  int status = StopSides();
  if (!ran) status = kExitCallFailed;
  stats_.Close();
  pcap_.Close();
  clearPcap_.Close();
  Report();
  return status;
}

}  // namespace

bool RandomBytes(uint8_t* key, size_t len) {
  size_t got = 0;
  while (got < len) {
    const ssize_t n = getrandom(key + got, len - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

void PrintVideoFiles(const CallFiles& files, char firstSide) {
  std::printf("video files (each Y4M runs at the pace the pictures were shown, a picture held\n"
              "until the next; its PNG snapshots side by side: montage PREFIX_0*s.png -tile 6x\n"
              "-geometry +2+2 sheet.png, with ImageMagick):\n");
  const std::string* prefixes[2] = {&files.videoReceivedA, &files.videoReceivedB};
  const std::string* selves[2] = {&files.selfViewA, &files.selfViewB};
  for (int i = 0; i < 2; ++i) {
    if (prefixes[i]->empty()) continue;
    const char side = i == 0 ? firstSide : static_cast<char>('A' + 'B' - firstSide);
    struct stat st;
    const std::string y4m = *prefixes[i] + ".y4m";
    if (::stat(y4m.c_str(), &st) == 0) {
      std::printf("  %s  what %c showed of %c; snapshots every 2 s %s_NNNNs.png, last %s_last.png\n",
                  y4m.c_str(), side, static_cast<char>('A' + 'B' - side), prefixes[i]->c_str(),
                  prefixes[i]->c_str());
    } else {
      std::printf("  %c showed nothing of %c (no %s)\n", side, static_cast<char>('A' + 'B' - side),
                  y4m.c_str());
    }
    if (!selves[i]->empty() && ::stat(selves[i]->c_str(), &st) == 0) {
      std::printf("  %s  %c's self-view\n", selves[i]->c_str(), side);
    }
  }
}

void DrawChart(const CallOptions& options, const CallFiles& files, const std::string& title,
               const ChartSeries& present) {
  if (!options.chart) return;
  if (!WriteChartScript(files.chartScript, files.csv, files.delayCsv, files.chartPng, title,
                        present)) {
    std::printf("chart: cannot write %s\n", files.chartScript.c_str());
    return;
  }
  const std::string why = RunGnuplot(files.chartScript);
  if (why.empty()) {
    std::printf("chart: %s\n", files.chartPng.c_str());
  } else {
    std::printf("chart: none (%s)\n", why.c_str());
  }
}

int RunInProcessCall(const CallOptions& options, const CallFiles& files) {
  InProcessCall call(options, files);
  return call.Run();
}

}  // namespace loopback
