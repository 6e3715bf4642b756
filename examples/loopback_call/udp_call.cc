// One side of a call between two processes over UDP on 127.0.0.1.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "examples/loopback_call/call_report.h"
#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/call_stats.h"
#include "examples/loopback_call/endpoint.h"
#include "examples/loopback_call/pcap_writer.h"
#include "examples/loopback_call/signalling.h"
#include "examples/loopback_call/udp_link.h"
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
  std::mutex pcapLock;
  PcapWriter pcap;
  int64_t wallOffsetUs = 0;
};
UdpSide* g_side = nullptr;

void UdpSend(uint32_t kind, const uint8_t* data, uint32_t len) {
  (void)kind;  // RTP and RTCP share the socket; the receiver tells them apart
  if (g_side == nullptr) return;
  g_side->link.Send(data, len);
  std::lock_guard<std::mutex> hold(g_side->pcapLock);
  if (g_side->pcap.is_open()) {
    g_side->pcap.Write(NowUs() + g_side->wallOffsetUs, g_side->link.local(), g_side->link.peer(),
                       data, len);
  }
}

}  // namespace

int RunUdpCall(const CallOptions& options, const CallFiles& files) {
  const bool listener = options.mode == CallMode::kUdpListen;
  const char name = listener ? 'B' : 'A';
  UdpSide side;
  side.wallOffsetUs = ClockUs(CLOCK_REALTIME) - NowUs();
  std::string error;
  if (listener ? !side.link.Listen(options.udpPort, &error)
               : !side.link.Connect(options.udpPort, &error)) {
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    return kExitBadInput;
  }
  if (!files.pcap.empty() && !side.pcap.Open(files.pcap)) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", files.pcap.c_str());
    return kExitBadInput;
  }
  StatsLog stats;
  if (!stats.Open(files.csv)) {
    std::fprintf(stderr, "loopback_call: cannot write %s\n", files.csv.c_str());
    if (side.pcap.is_open()) {
      side.pcap.Close();
      std::remove(files.pcap.c_str());
    }
    return kExitBadInput;
  }

  Offer mine;
  mine.srtp = options.srtp;
  if (!RandomBytes(mine.key, sizeof(mine.key)) ||
      !RandomBytes(reinterpret_cast<uint8_t*>(&mine.ssrc), sizeof(mine.ssrc))) {
    std::fprintf(stderr, "loopback_call: no random bytes for the keys\n");
    return kExitCallFailed;
  }

  // Signalling: the caller offers until answered; the listener answers the
  // first offer (and any repeat of it).
  std::printf("%s on 127.0.0.1:%u%s\n", listener ? "waiting for the peer" : "calling the peer",
              static_cast<unsigned>(listener ? side.link.local().port : options.udpPort),
              listener ? "" : "");
  std::fflush(stdout);
  Offer theirs;
  bool agreed = false;
  uint8_t buf[kMaxDatagram];
  const int64_t deadline = NowUs() + (listener ? kListenerWaitUs : kCallerWaitUs);
  int64_t nextHello = 0;
  const std::string hello = FormatOffer("HELLO", mine);
  const std::string welcome = FormatOffer("WELCOME", mine);
  while (!agreed && NowUs() < deadline) {
    if (!listener && NowUs() >= nextHello) {
      side.link.Send(reinterpret_cast<const uint8_t*>(hello.data()), hello.size());
      nextHello = NowUs() + kHelloIntervalUs;
    }
    const int got = side.link.Receive(buf, sizeof(buf), 50);
    if (got <= 0) continue;
    if (listener && ParseOffer(buf, static_cast<size_t>(got), "HELLO", &theirs)) {
      side.link.Send(reinterpret_cast<const uint8_t*>(welcome.data()), welcome.size());
      agreed = true;
    } else if (!listener && ParseOffer(buf, static_cast<size_t>(got), "WELCOME", &theirs)) {
      agreed = true;
    }
  }
  if (!agreed) {
    std::fprintf(stderr, "loopback_call: no peer answered on 127.0.0.1:%u\n",
                 static_cast<unsigned>(options.udpPort));
    return kExitCallFailed;
  }
  if (theirs.srtp != mine.srtp) {
    std::fprintf(stderr, "loopback_call: the peer %s SRTP and this side %s: give both sides the "
                 "same --no-srtp\n", theirs.srtp ? "uses" : "does not use",
                 mine.srtp ? "does" : "does not");
    return kExitBadInput;
  }
  if (theirs.ssrc == mine.ssrc) {
    std::fprintf(stderr, "loopback_call: both sides drew the same SSRC; call again\n");
    return kExitCallFailed;
  }

  EndpointConfig config;
  config.side = name;
  config.micWav = files.micA;
  config.speakerWav = files.speakerA;
  config.srtp = options.srtp;
  config.echo = options.echo;
  config.localSsrc = mine.ssrc;
  config.remoteSsrc = theirs.ssrc;
  std::memcpy(config.sendKey, mine.key, sizeof(mine.key));
  std::memcpy(config.recvKey, theirs.key, sizeof(theirs.key));
  g_side = &side;
  if (!StartEndpoint(config, UdpSend, &error)) {
    g_side = nullptr;
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    return kExitCallFailed;
  }
  WireAnalysis incoming;
  incoming.Init(options.srtp ? theirs.key : nullptr, kRedPayloadType, 0);
  SeqTracker seq;
  std::printf("call: side %c (%s) with the peer at 127.0.0.1:%u, %s, %.0f s\n", name,
              files.micA.c_str(), static_cast<unsigned>(side.link.peer().port),
              options.srtp ? "SRTP" : "clear RTP", options.durationS);

  const int64_t t0 = NowUs();
  const int64_t end = t0 + static_cast<int64_t>(options.durationS * kUsPerSecond);
  int64_t tick = t0 + kUsPerSecond;
  uint64_t datagrams = 0, bytesIn = 0, bytesInBefore = 0;
  uint64_t expectedBefore = 0, receivedBefore = 0;
  EndpointCounters previous;
  int64_t peerMicNs = 0, ownMicNs = 0, ownSpeakerNs = 0;
  while (NowUs() < end) {
    const int64_t wait = std::min(tick, end) - NowUs();
    const int got = side.link.Receive(buf, sizeof(buf), static_cast<int>(std::max<int64_t>(0, wait / 1000)));
    if (got > 0) {
      const size_t len = static_cast<size_t>(got);
      if (IsSignalling(buf, len)) {
        int64_t micNs = 0;
        if (ParseMicStart(buf, len, &micNs)) {
          peerMicNs = micNs;
        } else if (listener && ParseOffer(buf, len, "HELLO", &theirs)) {
          // A repeated offer: our answer was lost or late; answer again.
          side.link.Send(reinterpret_cast<const uint8_t*>(welcome.data()), welcome.size());
        }
      } else {
        const bool rtcp = IsRtcpDatagram(buf, len);
        {
          std::lock_guard<std::mutex> hold(side.pcapLock);
          if (side.pcap.is_open()) {
            side.pcap.Write(NowUs() + side.wallOffsetUs, side.link.peer(), side.link.local(), buf,
                            len);
          }
        }
        const int64_t now = NowUs();
        incoming.OnPacket(buf, len, rtcp, now, true, now);
        if (!rtcp && !incoming.last_clear().empty()) {
          const auto& c = incoming.last_clear();
          seq.Add(static_cast<uint16_t>(c[2] << 8 | c[3]));
        }
        datagrams++;
        bytesIn += len;
        EndpointReceive(rtcp ? MEDIA_PACKET_AUDIO_RTCP : MEDIA_PACKET_AUDIO_RTP, buf,
                        static_cast<uint32_t>(len));
      }
    }
    if (NowUs() >= tick) {
      const EndpointCounters c = SampleEndpoint();
      if (c.micStartNs != 0) {
        ownMicNs = c.micStartNs;
        ownSpeakerNs = c.speakerStartNs;
        const std::string mic = FormatMicStart(c.micStartNs);
        side.link.Send(reinterpret_cast<const uint8_t*>(mic.data()), mic.size());
      }
      SecondStats s;
      s.timeS = static_cast<double>(tick - t0) / kUsPerSecond;
      s.side = name;
      s.sendKbps = static_cast<double>(c.bytesSent - previous.bytesSent) * 8.0 / 1000.0;
      s.recvKbps = static_cast<double>(bytesIn - bytesInBefore) * 8.0 / 1000.0;
      const uint64_t expected = seq.expected() - expectedBefore;
      const uint64_t received = seq.received - receivedBefore;
      s.lossBeforePct = expected == 0 || received >= expected
                            ? 0.0
                            : 100.0 * static_cast<double>(expected - received) / expected;
      s.lossAfterPct = std::nan("");
      s.jbDelayMs = std::nan("");
      const uint64_t n = c.speakerSamples - previous.speakerSamples;
      const double e = c.speakerEnergy - previous.speakerEnergy;
      s.levelDbfs = n == 0 ? std::nan("") : (e <= 0.0 ? -120.0 : 10.0 * std::log10(e / n));
      stats.Add(s, options.live);
      previous = c;
      bytesInBefore = bytesIn;
      expectedBefore = seq.expected();
      receivedBefore = seq.received;
      tick += kUsPerSecond;
    }
  }
  int status = kExitOk;
  // The peer may still be talking: tell it once more when our microphone
  // started, and take in what it sent meanwhile.
  if (ownMicNs != 0) {
    const std::string mic = FormatMicStart(ownMicNs);
    side.link.Send(reinterpret_cast<const uint8_t*>(mic.data()), mic.size());
  }
  const bool stopped = StopEndpoint(&error);
  const EndpointCounters final = SampleEndpoint();
  g_side = nullptr;
  if (!stopped) {
    std::fprintf(stderr, "loopback_call: %s\n", error.c_str());
    status = kExitCallFailed;
  }
  stats.Close();
  {
    std::lock_guard<std::mutex> hold(side.pcapLock);
    side.pcap.Close();
  }

  std::printf("\n==== report ====\n");
  SideReport r;
  r.side = name;
  r.wireKnown = false;
  r.wire.rtpSent = seq.expected();
  r.wire.rtpLost = seq.expected() > seq.received ? seq.expected() - seq.received : 0;
  r.wire.malformed = incoming.totals().malformed;
  r.packetsReceived = datagrams;
  r.cpuSeconds = final.cpuSeconds;
  r.mosEstimate = final.mosEstimate;
  r.outputWav = files.speakerA;
  r.farInputWav = options.farWav;
  std::printf("  RTP from the peer: %llu expected by sequence number, %llu missing; "
              "malformed %llu\n",
              static_cast<unsigned long long>(r.wire.rtpSent),
              static_cast<unsigned long long>(r.wire.rtpLost),
              static_cast<unsigned long long>(r.wire.malformed));
  WavAudio out, in;
  if (!options.farWav.empty() && ReadWavFile(r.outputWav, &out) == WavStatus::kOk &&
      ReadWavFile(options.farWav, &in) == WavStatus::kOk && out.rate == in.rate &&
      out.channels == 1 && in.channels == 1) {
    r.compared = true;
    r.linedUp = ownSpeakerNs != 0 && peerMicNs != 0;
    const int64_t lead = r.linedUp ? (ownSpeakerNs - peerMicNs) * in.rate / 1000000000 : 0;
    r.comparison =
        CompareSignals(in.samples, OnInputTimeLine(out.samples, lead), in.rate, kMaxDelayMs);
  }
  PrintSideReport(r);
  DrawChart(options, files, std::string("UDP call, side ") + name, stats.present());
  std::printf("files: %s %s, csv %s%s%s\n", files.micA.c_str(), files.speakerA.c_str(),
              files.csv.c_str(), files.pcap.empty() ? "" : ", pcap ", files.pcap.c_str());
  std::printf("%s\n", ResultLine(r).c_str());
  return status;
}

}  // namespace loopback
