// The in-process call: two endpoint children and the simulated network.
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "examples/loopback_call/call_report.h"
#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/call_stats.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/net_model.h"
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
  kTagReady = 0x41,
  kTagFailed = 0x42,    // text
  kTagStop = 0x43,
  kTagStopped = 0x44,   // EndpointCounters, then an error text (empty: fine)
};

constexpr size_t kMaxMessage = 4096;
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kStartTimeoutUs = 20 * kUsPerSecond;
constexpr int64_t kStopTimeoutUs = 20 * kUsPerSecond;
// A redundant copy still counts as recovery when it arrives within this long
// of the lost packet's own arrival: about what the jitter buffer holds.
constexpr int64_t kPlayoutAllowanceUs = 200000;
// The ports the capture shows for the sides' RTP (RTCP on the next port).
constexpr uint16_t kRtpPortA = 5004;
constexpr uint16_t kRtpPortB = 6004;
// The longest mouth-to-ear delay the comparison looks for.
constexpr double kMaxDelayMs = 1500.0;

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

// ---- the endpoint child ----

int g_childFd = -1;

void ChildSend(uint32_t kind, const uint8_t* data, uint32_t len) {
  SendMessage(g_childFd, static_cast<uint8_t>(kind), data, len);
}

[[noreturn]] void RunChild(int fd, const EndpointConfig& config) {
  g_childFd = fd;
  std::string error;
  if (!StartEndpoint(config, ChildSend, &error)) {
    SendMessage(fd, kTagFailed, error.data(), error.size());
    _exit(kExitCallFailed);
  }
  SendMessage(fd, kTagReady, nullptr, 0);
  int64_t nextTick = NowUs() + kUsPerSecond;
  uint8_t buf[kMaxMessage];
  bool stop = false;
  while (!stop) {
    const int64_t wait = std::max<int64_t>(0, (nextTick - NowUs()) / 1000);
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(wait));
    if (ready > 0) {
      const ssize_t got = ::recv(fd, buf, sizeof(buf), 0);
      if (got <= 0) break;  // the coordinator went away: stop as well
      if (buf[0] == kTagRtp || buf[0] == kTagRtcp) {
        EndpointReceive(buf[0], buf + 1, static_cast<uint32_t>(got - 1));
      } else if (buf[0] == kTagStop) {
        stop = true;
      }
    }
    if (NowUs() >= nextTick) {
      const EndpointCounters c = SampleEndpoint();
      SendMessage(fd, kTagCounters, &c, sizeof(c));
      nextTick += kUsPerSecond;
    }
  }
  error.clear();
  // The start times go with the devices when the endpoint stops.
  const EndpointCounters running = SampleEndpoint();
  const bool ok = StopEndpoint(&error);
  EndpointCounters c = SampleEndpoint();
  c.micStartNs = running.micStartNs;
  c.speakerStartNs = running.speakerStartNs;
  c.speakerSamples = running.speakerSamples;
  c.speakerEnergy = running.speakerEnergy;
  std::vector<uint8_t> body(sizeof(c));
  std::memcpy(body.data(), &c, sizeof(c));
  body.insert(body.end(), error.begin(), error.end());
  SendMessage(fd, kTagStopped, body.data(), body.size());
  _exit(ok ? kExitOk : kExitCallFailed);
}

// ---- the coordinator ----

struct Side {
  char name = 'A';
  pid_t pid = -1;
  int fd = -1;
  bool ready = false;
  bool stopped = false;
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

SecondStats MakeSecond(double t, Side* s, const Direction& towards, int64_t tickUs) {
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
  r.jbDelayMs = std::nan("");  // the layer does not report it yet
  const uint64_t n = s->latest.speakerSamples - s->previous.speakerSamples;
  const double e = s->latest.speakerEnergy - s->previous.speakerEnergy;
  r.levelDbfs = n == 0 ? std::nan("") : (e <= 0.0 ? -120.0 : 10.0 * std::log10(e / n));
  s->previous = s->latest;
  s->bytesArrivedBefore = s->bytesArrived;
  return r;
}

void Terminate(Side* s) {
  if (s->pid > 0) {
    ::kill(s->pid, SIGKILL);
    ::waitpid(s->pid, nullptr, 0);
    s->pid = -1;
  }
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
  if (!WriteChartScript(files.chartScript, files.csv, files.chartPng, title, present)) {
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
  // What signalling would negotiate: SSRCs and a fresh key per direction.
  EndpointConfig a, b;
  a.side = 'A';
  b.side = 'B';
  a.micWav = files.micA;
  b.micWav = files.micB;
  a.speakerWav = files.speakerA;
  b.speakerWav = files.speakerB;
  a.srtp = b.srtp = options.srtp;
  a.echo = options.echo;
  uint32_t ssrcs[2] = {0, 0};
  if (!RandomBytes(a.sendKey, sizeof(a.sendKey)) || !RandomBytes(b.sendKey, sizeof(b.sendKey)) ||
      !RandomBytes(reinterpret_cast<uint8_t*>(ssrcs), sizeof(ssrcs))) {
    std::fprintf(stderr, "loopback_call: no random bytes for the keys\n");
    return kExitCallFailed;
  }
  if (ssrcs[0] == ssrcs[1]) ssrcs[1] ^= 1u;
  std::memcpy(b.recvKey, a.sendKey, sizeof(a.sendKey));
  std::memcpy(a.recvKey, b.sendKey, sizeof(b.sendKey));
  a.localSsrc = b.remoteSsrc = ssrcs[0];
  b.localSsrc = a.remoteSsrc = ssrcs[1];

  Direction aToB(options.net), bToA(options.net);
  // The two directions draw from different seeds of the one given.
  NetModelConfig reverse = options.net;
  reverse.seed = options.net.seed ^ 0x9E3779B9u;
  bToA.model = NetModel(reverse);

  PcapWriter pcap;
  if (!files.pcap.empty() && !pcap.Open(files.pcap)) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", files.pcap.c_str());
    return kExitBadInput;
  }
  PcapWriter clearPcap;
  // A refusal leaves none of the files this call created.
  auto refuse = [&](const std::string& path) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", path.c_str());
    for (PcapWriter* w : {&pcap, &clearPcap}) {
      if (w->is_open()) w->Close();
    }
    if (pcap.records() == 0 && !files.pcap.empty() && path != files.pcap) {
      std::remove(files.pcap.c_str());
    }
    return kExitBadInput;
  };
  if (!options.clearPcapPath.empty() && !clearPcap.Open(options.clearPcapPath)) {
    return refuse(options.clearPcapPath);
  }
  StatsLog stats;
  if (!stats.Open(files.csv)) {
    if (clearPcap.is_open()) std::remove(options.clearPcapPath.c_str());
    return refuse(files.csv);
  }

  Side sides[2];
  sides[0].name = 'A';
  sides[1].name = 'B';
  sides[0].rtp = {0x7F000001u, kRtpPortA};
  sides[0].rtcp = {0x7F000001u, kRtpPortA + 1};
  sides[1].rtp = {0x7F000001u, kRtpPortB};
  sides[1].rtcp = {0x7F000001u, kRtpPortB + 1};
  if (!StartChild(&sides[0], a) || !StartChild(&sides[1], b)) {
    std::fprintf(stderr, "loopback_call: cannot start the endpoint processes\n");
    Terminate(&sides[0]);
    Terminate(&sides[1]);
    return kExitCallFailed;
  }
  // The probes start libsrtp in this process only now: children forked
  // from a process that had started it would find it started, and the
  // layer's own start would fail there.
  if (!aToB.wire.Init(options.srtp ? a.sendKey : nullptr, kRedPayloadType, kPlayoutAllowanceUs) ||
      !bToA.wire.Init(options.srtp ? b.sendKey : nullptr, kRedPayloadType, kPlayoutAllowanceUs)) {
    std::fprintf(stderr, "loopback_call: libsrtp refused the wire probe's keys\n");
    Terminate(&sides[0]);
    Terminate(&sides[1]);
    return kExitCallFailed;
  }
  Direction* towards[2] = {&bToA, &aToB};  // what travels to side i
  Direction* from[2] = {&aToB, &bToA};     // what side i sends

  std::printf("call: A (%s) <-> B (%s), %s, %.0f s; network: delay %.0f ms, jitter %.0f ms, "
              "loss %.1f %%, bursts %.1f %%, reorder %.1f %%, cap %s\n",
              files.micA.c_str(), files.micB.c_str(), options.srtp ? "SRTP" : "clear RTP",
              options.durationS, options.net.delayMs, options.net.jitterMs,
              options.net.lossPercent, options.net.burstStartPercent,
              options.net.reorderPercent,
              options.net.bandwidthKbps > 0 ? (std::to_string(static_cast<int>(
                                                   options.net.bandwidthKbps)) + " kbit/s").c_str()
                                            : "none");

  // The capture's time stamps are wall-clock times.
  const int64_t wallOffsetUs = ClockUs(CLOCK_REALTIME) - NowUs();
  uint8_t buf[kMaxMessage];
  auto readFrom = [&](int i, int64_t now) {
    Side& s = sides[i];
    const ssize_t got = ::recv(s.fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (got <= 0) {
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (!s.stopped && s.failure.empty()) s.failure = "the endpoint process ended early";
        ::close(s.fd);
        s.fd = -1;
      }
      return;
    }
    const uint8_t tag = buf[0];
    const uint8_t* body = buf + 1;
    const size_t len = static_cast<size_t>(got - 1);
    if (tag == kTagRtp || tag == kTagRtcp) {
      Direction& d = *from[i];
      int64_t arrive = 0;
      const bool delivered = d.model.Offer(len, now, &arrive) == NetVerdict::kDeliver;
      d.wire.OnPacket(body, len, tag == kTagRtcp, now, delivered, arrive);
      if (delivered) d.line.Push(arrive, tag, body, len, d.wire.last_clear());
    } else if (tag == kTagCounters && len == sizeof(EndpointCounters)) {
      std::memcpy(&s.latest, body, sizeof(s.latest));
    } else if (tag == kTagReady) {
      s.ready = true;
    } else if (tag == kTagFailed) {
      s.failure.assign(reinterpret_cast<const char*>(body), len);
    } else if (tag == kTagStopped && len >= sizeof(EndpointCounters)) {
      std::memcpy(&s.final, body, sizeof(s.final));
      s.failure.assign(reinterpret_cast<const char*>(body) + sizeof(EndpointCounters),
                       len - sizeof(EndpointCounters));
      s.stopped = true;
    }
  };
  auto deliver = [&](int64_t now) {
    DelayLine::Packet p;
    for (int i = 0; i < 2; ++i) {
      Side& to = sides[i];
      Side& fromSide = sides[1 - i];
      while (towards[i]->line.PopDue(now, &p)) {
        const bool rtcp = p.kind == kTagRtcp;
        const UdpAddress& src = rtcp ? fromSide.rtcp : fromSide.rtp;
        const UdpAddress& dst = rtcp ? to.rtcp : to.rtp;
        if (pcap.is_open()) pcap.Write(now + wallOffsetUs, src, dst, p.bytes.data(), p.bytes.size());
        if (clearPcap.is_open() && !p.shadow.empty()) {
          clearPcap.Write(now + wallOffsetUs, src, dst, p.shadow.data(), p.shadow.size());
        }
        to.bytesArrived += p.bytes.size();
        to.datagramsArrived++;
        if (to.fd >= 0 && !to.stopped) {
          SendMessage(to.fd, static_cast<uint8_t>(p.kind), p.bytes.data(), p.bytes.size());
        }
      }
    }
  };
  auto pump = [&](int64_t until) {
    while (true) {
      const int64_t now = NowUs();
      deliver(now);
      if (now >= until) return;
      int64_t next = until;
      for (Direction* d : {&aToB, &bToA}) {
        if (d->line.NextDueUs() >= 0) next = std::min(next, d->line.NextDueUs());
      }
      pollfd p[2];
      int n = 0;
      int index[2];
      for (int i = 0; i < 2; ++i) {
        if (sides[i].fd >= 0) {
          p[n] = {sides[i].fd, POLLIN, 0};
          index[n++] = i;
        }
      }
      const int waitMs = static_cast<int>(std::max<int64_t>(0, (next - now + 999) / 1000));
      const int ready = ::poll(p, static_cast<nfds_t>(n), waitMs);
      if (ready <= 0) continue;
      for (int k = 0; k < n; ++k) {
        if (p[k].revents != 0) readFrom(index[k], NowUs());
      }
    }
  };

  // Both sides up, or the reason one is not.
  const int64_t startDeadline = NowUs() + kStartTimeoutUs;
  while (!(sides[0].ready && sides[1].ready) && NowUs() < startDeadline &&
         sides[0].failure.empty() && sides[1].failure.empty()) {
    pump(std::min(startDeadline, NowUs() + 50000));
  }
  // The side that said why it failed goes first: the other one, still
  // starting when the wait ended, has nothing to tell.
  for (int pass = 0; pass < 2; ++pass) {
    for (Side& s : sides) {
      if (s.ready || (pass == 0 && s.failure.empty())) continue;
      std::fprintf(stderr, "loopback_call: side %c did not start: %s\n", s.name,
                   s.failure.empty() ? "no answer" : s.failure.c_str());
      Terminate(&sides[0]);
      Terminate(&sides[1]);
      return kExitCallFailed;
    }
  }

  const int64_t t0 = NowUs();
  const int64_t end = t0 + static_cast<int64_t>(options.durationS * kUsPerSecond);
  int64_t tick = t0 + kUsPerSecond;
  while (tick <= end) {
    pump(tick);
    const double t = static_cast<double>(tick - t0) / kUsPerSecond;
    for (int i = 0; i < 2; ++i) {
      stats.Add(MakeSecond(t, &sides[i], *towards[i], tick), options.live);
    }
    tick += kUsPerSecond;
  }
  pump(end);
  for (Side& s : sides) {
    if (s.fd >= 0) SendMessage(s.fd, kTagStop, nullptr, 0);
  }
  const int64_t stopDeadline = NowUs() + kStopTimeoutUs;
  while (!(sides[0].stopped || sides[0].fd < 0) || !(sides[1].stopped || sides[1].fd < 0)) {
    if (NowUs() >= stopDeadline) break;
    pump(std::min(stopDeadline, NowUs() + 50000));
  }
  int status = kExitOk;
  for (Side& s : sides) {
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
  stats.Close();
  pcap.Close();
  clearPcap.Close();

  std::printf("\n==== report ====\n");
  std::vector<std::string> results;
  for (int i = 0; i < 2; ++i) {
    SideReport r;
    r.side = sides[i].name;
    r.wire = towards[i]->wire.totals();
    r.packetsReceived = sides[i].datagramsArrived;
    r.cpuSeconds = sides[i].final.cpuSeconds;
    r.mosEstimate = sides[i].final.mosEstimate;
    r.outputWav = i == 0 ? files.speakerA : files.speakerB;
    r.farInputWav = i == 0 ? files.micB : files.micA;
    WavAudio out, in;
    if (ReadWavFile(r.outputWav, &out) == WavStatus::kOk &&
        ReadWavFile(r.farInputWav, &in) == WavStatus::kOk && out.rate == in.rate &&
        out.channels == 1 && in.channels == 1) {
      r.compared = true;
      const int64_t speakerNs = sides[i].final.speakerStartNs;
      const int64_t micNs = sides[1 - i].final.micStartNs;
      r.linedUp = speakerNs != 0 && micNs != 0;
      const int64_t lead = r.linedUp ? (speakerNs - micNs) * in.rate / 1000000000 : 0;
      r.comparison =
          CompareSignals(in.samples, OnInputTimeLine(out.samples, lead), in.rate, kMaxDelayMs);
    }
    PrintSideReport(r);
    results.push_back(ResultLine(r));
  }
  DrawChart(options, files, "loopback call", stats.present());
  std::printf("files: %s %s %s %s, csv %s%s%s\n", files.micA.c_str(), files.micB.c_str(),
              files.speakerA.c_str(), files.speakerB.c_str(), files.csv.c_str(),
              files.pcap.empty() ? "" : ", pcap ", files.pcap.c_str());
  for (const std::string& line : results) std::printf("%s\n", line.c_str());
  return status;
}

}  // namespace loopback
