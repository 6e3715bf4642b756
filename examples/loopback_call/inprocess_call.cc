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
#include "examples/loopback_call/device_hiccups.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/net_model.h"
#include "examples/loopback_call/net_profile.h"
#include "examples/loopback_call/pcap_writer.h"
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
  kTagCounters = 0x40,  // EndpointCounters
  kTagReady = 0x41,     // int32 quantum frames (virtual time), int32 device rate
  kTagFailed = 0x42,    // text
  kTagStop = 0x43,
  kTagStopped = 0x44,   // EndpointCounters, then an error text (empty: fine)
  kTagStep = 0x45,      // StepCommand
  kTagStepped = 0x46,   // EndpointCounters, then an error text (empty: fine)
};

struct StepCommand {
  int64_t nowUs;
  int32_t quanta;
};

constexpr size_t kMaxMessage = 4096;
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kStartTimeoutUs = 20 * kUsPerSecond;
constexpr int64_t kStopTimeoutUs = 20 * kUsPerSecond;
// A step of a side waits this long (real time) before the side counts as gone.
constexpr int kStepTimeoutMs = 60000;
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

// One message from the coordinator; false once the call is to stop.
bool ChildHandle(int fd, const uint8_t* buf, size_t len, bool* failed) {
  if (buf[0] == kTagRtp || buf[0] == kTagRtcp) {
    EndpointReceive(buf[0], buf + 1, static_cast<uint32_t>(len - 1));
  } else if (buf[0] == kTagStep && len == 1 + sizeof(StepCommand)) {
    StepCommand step;
    std::memcpy(&step, buf + 1, sizeof(step));
    std::string error;
    if (!StepEndpoint(step.nowUs, step.quanta, &error)) *failed = true;
    SendCountersAndText(fd, kTagStepped, SampleEndpoint(), error);
  } else if (buf[0] == kTagStop) {
    return false;
  }
  return true;
}

[[noreturn]] void RunChild(int fd, const EndpointConfig& config) {
  g_childFd = fd;
  std::string error;
  if (!StartEndpoint(config, ChildSend, &error)) {
    SendMessage(fd, kTagFailed, error.data(), error.size());
    _exit(kExitCallFailed);
  }
  const int32_t ready[2] = {EndpointQuantumFrames(), EndpointDeviceRate()};
  SendMessage(fd, kTagReady, ready, sizeof(ready));
  int64_t nextTick = NowUs() + kUsPerSecond;
  uint8_t buf[kMaxMessage];
  bool failed = false;
  while (true) {
    // On virtual time the coordinator asks for the counters with each step.
    const int64_t wait = config.step ? -1 : std::max<int64_t>(0, (nextTick - NowUs()) / 1000);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait)) > 0) {
      const ssize_t got = ::recv(fd, buf, sizeof(buf), 0);
      if (got <= 0) break;  // the coordinator went away: stop as well
      if (!ChildHandle(fd, buf, static_cast<size_t>(got), &failed)) break;
    }
    if (!config.step && NowUs() >= nextTick) {
      const EndpointCounters c = SampleEndpoint();
      SendMessage(fd, kTagCounters, &c, sizeof(c));
      nextTick += kUsPerSecond;
    }
  }
  // The start times and the loudspeaker's figures go with the devices when
  // the endpoint stops.
  const EndpointCounters running = SampleEndpoint();
  error.clear();
  const bool ok = StopEndpoint(&error) && !failed;
  EndpointCounters c = SampleEndpoint();
  c.micStartNs = running.micStartNs;
  c.speakerStartNs = running.speakerStartNs;
  c.speakerSamples = running.speakerSamples;
  c.speakerEnergy = running.speakerEnergy;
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
  UdpAddress rtp, rtcp;
};

struct Direction {
  NetModel model;
  DelayLine line;
  WireAnalysis wire;
  // In real time: how far behind their arrival time this process handed
  // packets over (a machine that holds it back delays them all).
  int64_t maxLateUs = 0;
  uint64_t lateOver20Ms = 0;
  explicit Direction(const NetModelConfig& c) : model(c) {}
};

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
bool NegotiateKeys(const CallOptions& options, EndpointConfig* a, EndpointConfig* b) {
  uint32_t ssrcs[2] = {0, 0};
  if (options.step) {
    std::mt19937 rng(options.net.seed ^ 0x5EEDu);
    for (uint8_t* key : {a->sendKey, b->sendKey}) {
      for (size_t i = 0; i < kSrtpMasterKeyAndSaltBytes; ++i) key[i] = static_cast<uint8_t>(rng());
    }
    ssrcs[0] = rng();
    ssrcs[1] = rng();
  } else if (!RandomBytes(a->sendKey, sizeof(a->sendKey)) ||
             !RandomBytes(b->sendKey, sizeof(b->sendKey)) ||
             !RandomBytes(reinterpret_cast<uint8_t*>(ssrcs), sizeof(ssrcs))) {
    return false;
  }
  if (ssrcs[0] == ssrcs[1]) ssrcs[1] ^= 1u;
  std::memcpy(b->recvKey, a->sendKey, sizeof(a->sendKey));
  std::memcpy(a->recvKey, b->sendKey, sizeof(b->sendKey));
  a->localSsrc = b->remoteSsrc = ssrcs[0];
  b->localSsrc = a->remoteSsrc = ssrcs[1];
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
  bool StepBoth(int64_t nowUs, const int32_t quanta[2]);
  void AddSecond(double t, int64_t tickUs);
  int StopSides();
  void Report();
  SecondStats MakeSecond(double t, Side* s, const Direction& towards, int64_t tickUs);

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
  int64_t profileFrom_ = 0;   // where the network profile's time starts
  size_t phase_ = 0;          // profile phases applied
  int64_t stepEndUs_ = 0;     // virtual time: where the clock stopped
  bool callOver_ = false;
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
  a.step = b.step = options_.step;
  a.virtualStartUs = b.virtualStartUs = kVirtualStartUs;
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
  if (!StartChild(&sides_[0], a) || !StartChild(&sides_[1], b)) {
    std::fprintf(stderr, "loopback_call: cannot start the endpoint processes\n");
    return false;
  }
  // The probes start libsrtp in this process only now: children forked
  // from a process that had started it would find it started, and the
  // layer's own start would fail there.
  if (!aToB_.wire.Init(options_.srtp ? a.sendKey : nullptr, kRedPayloadType, kPlayoutAllowanceUs) ||
      !bToA_.wire.Init(options_.srtp ? b.sendKey : nullptr, kRedPayloadType, kPlayoutAllowanceUs)) {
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
  if (tag == kTagRtp || tag == kTagRtcp) {
    Direction& d = *from_[i];
    int64_t arrive = 0;
    const bool delivered = d.model.Offer(len, now, &arrive) == NetVerdict::kDeliver;
    d.wire.OnPacket(body, len, tag == kTagRtcp, now, delivered, arrive);
    if (delivered) d.line.Push(arrive, tag, body, len, d.wire.last_clear());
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
  const ssize_t got = ::recv(s.fd, buf, sizeof(buf), MSG_DONTWAIT);
  if (got <= 0) {
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      if (!s.stopped && s.failure.empty()) s.failure = "the endpoint process ended early";
      ::close(s.fd);
      s.fd = -1;
    }
    return;
  }
  OnFromSide(i, buf[0], buf + 1, static_cast<size_t>(got - 1), now);
}

// The network changes as the profile says; its time is the call's.
void InProcessCall::FollowProfile(int64_t now) {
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
      const bool rtcp = p.kind == kTagRtcp;
      const UdpAddress& src = rtcp ? fromSide.rtcp : fromSide.rtp;
      const UdpAddress& dst = rtcp ? to.rtcp : to.rtp;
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

SecondStats InProcessCall::MakeSecond(double t, Side* s, const Direction& towards, int64_t tickUs) {
  SecondStats r;
  r.timeS = t;
  r.side = s->name;
  r.sendKbps = Kbps(s->latest.bytesSent - s->previous.bytesSent);
  r.recvKbps = Kbps(s->bytesArrived - s->bytesArrivedBefore);
  // Packets sent in the second before last: by now their redundant copies
  // have had time to come.
  const WireTotals now = towards.wire.TotalsSentBefore(tickUs - kUsPerSecond);
  const WireTotals before = towards.wire.TotalsSentBefore(tickUs - 2 * kUsPerSecond);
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
  s->previous = s->latest;
  s->bytesArrivedBefore = s->bytesArrived;
  return r;
}

void InProcessCall::AddSecond(double t, int64_t tickUs) {
  for (int i = 0; i < 2; ++i) {
    stats_.Add(MakeSecond(t, &sides_[i], *towards_[i], tickUs), options_.live);
    // The next second asks from here on: what is settled need not be kept.
    towards_[i]->wire.Forget(tickUs - 2 * kUsPerSecond);
  }
}

void InProcessCall::RunRealTime() {
  t0_ = NowUs();
  profileFrom_ = t0_;
  wallOffsetUs_ = ClockUs(CLOCK_REALTIME) - t0_;
  const int64_t end = t0_ + static_cast<int64_t>(options_.durationS * kUsPerSecond);
  int64_t tick = t0_ + kUsPerSecond;
  while (tick <= end) {
    Pump(tick);
    AddSecond(static_cast<double>(tick - t0_) / kUsPerSecond, tick);
    tick += kUsPerSecond;
  }
  Pump(end);
}

// One tick on virtual time: both sides run their quanta at `nowUs` and
// answer; what they send meanwhile leaves at `nowUs`.
bool InProcessCall::StepBoth(int64_t nowUs, const int32_t quanta[2]) {
  for (int i = 0; i < 2; ++i) {
    sides_[i].stepped = false;
    const StepCommand step{nowUs, quanta[i]};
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
  wallOffsetUs_ = ClockUs(CLOCK_REALTIME) - t0_;
  DeviceHiccups hiccups[2] = {DeviceHiccups(options_.net.seed * 2 + 1, options_.hiccups),
                              DeviceHiccups(options_.net.seed * 2 + 2, options_.hiccups)};
  const int64_t ticks = static_cast<int64_t>(options_.durationS * rate / frames);
  int64_t nextSecond = 1;
  for (int64_t tick = 0; tick < ticks; ++tick) {
    const int64_t now = t0_ + tick * frames * kUsPerSecond / rate;
    FollowProfile(now);
    Deliver(now);
    const int32_t quanta[2] = {hiccups[0].NextTick(), hiccups[1].NextTick()};
    if (!StepBoth(now, quanta)) return false;
    if (now - t0_ >= nextSecond * kUsPerSecond) {
      AddSecond(static_cast<double>(nextSecond), now);
      ++nextSecond;
    }
    stepEndUs_ = now;
  }
  if (options_.hiccups) {
    std::printf("device hiccups: side A %llu (longest %d quanta late), side B %llu (longest %d)\n",
                static_cast<unsigned long long>(hiccups[0].hiccups()), hiccups[0].longestLate(),
                static_cast<unsigned long long>(hiccups[1].hiccups()), hiccups[1].longestLate());
  }
  return true;
}

int InProcessCall::StopSides() {
  callOver_ = true;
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
    std::printf("network stand-in: packets handed over up to %.0f ms (to A) and %.0f ms (to B) "
                "after their arrival time, %llu and %llu of them over 20 ms late%s\n",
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
  ChartSeries present = stats_.present();
  present.delay = WriteDelayCsv(files_.delayCsv, reports) &&
                  (!reports[0].seconds.empty() || !reports[1].seconds.empty());
  DrawChart(options_, files_, options_.step ? "loopback call (virtual time)" : "loopback call",
            present);
  std::printf("files: %s %s %s %s, csv %s%s%s\n", files_.micA.c_str(), files_.micB.c_str(),
              files_.speakerA.c_str(), files_.speakerB.c_str(), files_.csv.c_str(),
              files_.pcap.empty() ? "" : ", pcap ", files_.pcap.c_str());
  for (const std::string& line : results) std::printf("%s\n", line.c_str());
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
