#include "examples/loopback_call/call_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace loopback {

namespace {

constexpr double kMaxDurationS = 3600.0;

bool ParseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParsePort(const std::string& text, uint16_t* out) {
  double v = 0.0;
  if (!ParseNumber(text, &v) || v < 1.0 || v > 65535.0 || v != std::floor(v)) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

const char* CallUsage() {
  return "usage: loopback_call [options]\n"
         "  Two endpoints of the media layer in an audio call (Opus, RED, SRTP).\n"
         "  --duration S      call length in seconds (default 20)\n"
         "  --out DIR         directory for the WAV, CSV and chart files (default loopback_out)\n"
         "  --wav-a FILE      microphone of side A: 16-bit mono PCM WAV at the device rate\n"
         "  --wav-b FILE      microphone of side B (default for both: speech made by espeak-ng)\n"
         "  --pcap FILE       capture of the wire in pcap format\n"
         "  --clear-pcap FILE the same capture decrypted with the call's keys (in-process)\n"
         "  --no-srtp         send RTP and RTCP in the clear\n"
         "  --echo            acoustic loop on side A (the echo canceller's work)\n"
         "  --quiet           no live line per second\n"
         "  --no-chart        no gnuplot chart\n"
         " simulated network (in-process call):\n"
         "  --delay MS        one-way delay (default 20)\n"
         "  --jitter MS       extra random delay, 0..MS (default 0)\n"
         "  --reorder PCT     packets that arrive out of order (default 0)\n"
         "  --loss PCT        random loss (default 0)\n"
         "  --burst PCT       chance per packet to start a loss burst (default 0)\n"
         "  --burst-len N     mean burst length in packets (default 3)\n"
         "  --bandwidth KBPS  bandwidth cap (default none)\n"
         "  --seed N          seed of the network's random choices (default 1)\n"
         " two processes over UDP on 127.0.0.1:\n"
         "  --udp PORT        wait for the peer on 127.0.0.1:PORT\n"
         "  --peer HOST:PORT  call the peer (HOST must be 127.0.0.1 or localhost)\n"
         "  --far-wav FILE    the peer's microphone input, to compare with what we played\n"
         "  --device-rate     print the sample rate microphone WAVs must have, and exit\n";
}

bool ParseCallOptions(const std::vector<std::string>& args, CallOptions* out,
                      std::string* error) {
  CallOptions o;
  bool haveUdp = false;
  bool havePeer = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = a + " needs a value";
        return false;
      }
      *v = args[++i];
      return true;
    };
    auto number = [&](double lo, double hi, const char* what, double* v) {
      std::string text;
      if (!value(&text)) return false;
      if (!ParseNumber(text, v) || *v < lo || *v > hi) {
        *error = a + " needs " + what + " (got '" + text + "')";
        return false;
      }
      return true;
    };
    double n = 0.0;
    std::string text;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--device-rate") {
      o.printDeviceRate = true;
    } else if (a == "--duration") {
      if (!number(0.5, kMaxDurationS, "a number of seconds between 0.5 and 3600", &o.durationS))
        return false;
    } else if (a == "--out") {
      if (!value(&o.outDir)) return false;
      if (o.outDir.empty()) {
        *error = "--out needs a directory name";
        return false;
      }
    } else if (a == "--wav-a") {
      if (!value(&o.wavA)) return false;
    } else if (a == "--wav-b") {
      if (!value(&o.wavB)) return false;
    } else if (a == "--far-wav") {
      if (!value(&o.farWav)) return false;
    } else if (a == "--pcap") {
      if (!value(&o.pcapPath)) return false;
      if (o.pcapPath.empty()) {
        *error = "--pcap needs a file name";
        return false;
      }
    } else if (a == "--clear-pcap") {
      if (!value(&o.clearPcapPath)) return false;
      if (o.clearPcapPath.empty()) {
        *error = "--clear-pcap needs a file name";
        return false;
      }
    } else if (a == "--no-srtp") {
      o.srtp = false;
    } else if (a == "--echo") {
      o.echo = true;
    } else if (a == "--quiet") {
      o.live = false;
    } else if (a == "--no-chart") {
      o.chart = false;
    } else if (a == "--delay") {
      if (!number(0, 10000, "a delay in ms between 0 and 10000", &o.net.delayMs)) return false;
    } else if (a == "--jitter") {
      if (!number(0, 10000, "a jitter in ms between 0 and 10000", &o.net.jitterMs)) return false;
    } else if (a == "--reorder") {
      if (!number(0, 100, "a percentage between 0 and 100", &o.net.reorderPercent)) return false;
    } else if (a == "--loss") {
      if (!number(0, 100, "a percentage between 0 and 100", &o.net.lossPercent)) return false;
    } else if (a == "--burst") {
      if (!number(0, 100, "a percentage between 0 and 100", &o.net.burstStartPercent))
        return false;
    } else if (a == "--burst-len") {
      if (!number(1, 1000, "a mean length between 1 and 1000 packets", &o.net.burstMeanPackets))
        return false;
    } else if (a == "--bandwidth") {
      if (!number(1, 1000000, "a rate in kbit/s between 1 and 1000000", &o.net.bandwidthKbps))
        return false;
    } else if (a == "--seed") {
      if (!number(0, 4294967295.0, "a whole number between 0 and 4294967295", &n)) return false;
      if (n != std::floor(n)) {
        *error = "--seed needs a whole number";
        return false;
      }
      o.net.seed = static_cast<uint32_t>(n);
    } else if (a == "--udp") {
      if (!value(&text)) return false;
      if (!ParsePort(text, &o.udpPort)) {
        *error = "--udp needs a port between 1 and 65535 (got '" + text + "')";
        return false;
      }
      haveUdp = true;
    } else if (a == "--peer") {
      if (!value(&text)) return false;
      const size_t colon = text.rfind(':');
      const std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
      if (colon == std::string::npos || !ParsePort(text.substr(colon + 1), &o.udpPort)) {
        *error = "--peer needs HOST:PORT (got '" + text + "')";
        return false;
      }
      if (host != "127.0.0.1" && host != "localhost") {
        *error = "--peer: this example sends only to 127.0.0.1 (got '" + host + "')";
        return false;
      }
      havePeer = true;
    } else {
      *error = "unknown option " + a + " (see --help)";
      return false;
    }
  }
  if (haveUdp && havePeer) {
    *error = "--udp and --peer name the two sides of one call: give one of them";
    return false;
  }
  o.mode = haveUdp ? CallMode::kUdpListen : havePeer ? CallMode::kUdpCall : CallMode::kInProcess;
  if (o.mode == CallMode::kInProcess && !o.farWav.empty()) {
    *error = "--far-wav is for a call over UDP; an in-process call knows both inputs";
    return false;
  }
  if (o.mode != CallMode::kInProcess && !o.clearPcapPath.empty()) {
    *error = "--clear-pcap is for an in-process call, which holds both sides' keys";
    return false;
  }
  if (o.mode != CallMode::kInProcess && !o.wavB.empty()) {
    *error = "--wav-b is for an in-process call; a UDP side has one microphone (--wav-a)";
    return false;
  }
  const char* reason = nullptr;
  if (!ValidateNetModelConfig(o.net, &reason)) {
    *error = reason;
    return false;
  }
  *out = o;
  return true;
}

}  // namespace loopback
