/*
 * Turns the argument list into one CallOptions, or into a line of error text. ParseCallOptions
 * walks the arguments with a Parser, which looks each one up in three tables (flags, text values,
 * ranged network numbers) and leaves the options with a shape of their own to Special and the
 * Parse functions further down. Options may come in any order, so whatever depends on several of
 * them waits until the walk is over: the call mode, the log directory, CheckCombination and the
 * network checks. The caller's options are written only after every check has passed.
 */
#include "examples/loopback_call/call_options.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <cstdlib>

namespace loopback {

namespace {

// The error text for --duration in Special spells this bound out as 3600, so the two have to
// change together.
constexpr double kMaxDurationS = 3600.0;

// Accepts text only when strtod consumes all of it and the result is finite: "20" and "2e1" both
// give 20, while "20ms", "nan" and the empty string are refused. *out keeps its old value on
// failure.
bool ParseNumber(const std::string& text, double* out) {
  if (text.empty()) return false;
  // strtod reports a range error such as "1e999" through errno but does not clear errno on
  // success, so a value left by an earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Takes whole numbers from 1 to 65535. Port 0 is refused here, which suits --peer; --udp, where 0
// means any free port, accepts it separately. The range test comes before the cast because
// converting an out-of-range double to uint16_t is undefined.
bool ParsePort(const std::string& text, uint16_t* out) {
  double v = 0.0;
  if (!ParseNumber(text, &v) || v < 1.0 || v > 65535.0 || v != std::floor(v)) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

// One string literal joined by the language, so the caller has nothing to free. Defaults and
// ranges are repeated by hand: "default 20" and "default 640x360" have to follow the initial
// values in CallOptions. --conf is described here but has no entry in the parser below, which
// answers it as an unknown option.
const char* CallUsage() {
  return "usage: loopback_call [options]\n"
         "  Two endpoints of the media layer in a call: audio (Opus, RED) and video\n"
         "  (H.264, two SVC layers, FEC and NACK), both with SRTP.\n"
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
         "  --no-compare      played sound not compared with the far microphone (long\n"
         "                    calls: the comparison reads both whole recordings)\n"
         "  --logs DIR        the layer's own logs with every detail, in DIR/a and DIR/b\n"
         "                    (default: errors only, in OUT/logs/a and OUT/logs/b)\n"
         " video:\n"
         "  --video WxH       picture size sent (default 640x360; 1280x720 for HD)\n"
         "  --no-video        an audio call only\n"
         "  --video-in-a FILE camera of side A: a progressive 4:2:0 8-bit Y4M, looped\n"
         "  --video-in-b FILE camera of side B (default for both: a moving pattern with\n"
         "                    the frame number stamped in)\n"
         "  --camera-update S:WxH@FPS\n"
         "                    S seconds into the call each side asks its camera for WxH\n"
         "                    at FPS pictures a second (MEDIA_UpdateCapture)\n"
         "  --route-change S:PORT[,S:PORT...]\n"
         "                    S seconds into the call side A's device moves to the output\n"
         "                    PORT (Speaker, Receiver, Headphones or BluetoothHFP), as\n"
         "                    when headphones are plugged in or pulled out\n"
         "  --no-video-files  no Y4M or PNG of what each side showed (long calls: a\n"
         "                    640x360 Y4M grows by about 17 GB an hour); the figures stay\n"
         "  --self-view       also write what each side showed of itself (a_self.y4m)\n"
         "                    (cameras capture 30 pictures a second; 20 are sent, what\n"
         "                    the layer's render shows at most)\n"
         " simulated network (in-process call):\n"
         "  --delay MS        one-way delay (default 20)\n"
         "  --jitter MS       extra random delay, 0..MS (default 0)\n"
         "  --reorder PCT     packets that arrive out of order (default 0)\n"
         "  --loss PCT        random loss (default 0)\n"
         "  --burst PCT       chance per packet to start a loss burst (default 0)\n"
         "  --burst-len N     mean burst length in packets (default 3)\n"
         "  --bandwidth KBPS  bandwidth cap (default none)\n"
         "  --net-profile P   the network over time: SECONDS:ITEM[+ITEM],... with ITEM d<ms>\n"
         "                    delay, j<ms> jitter, l<%> loss, u<%> bursts, r<%> reorder,\n"
         "                    g<ms> grouped hand-over (what arrived is handed over together\n"
         "                    every <ms>), b<kbit/s> or a bare number: cap (0:j0,10:j80,30:j0;\n"
         "                    0:1000,10:300; 0:g100)\n"
         "  --seed N          seed of the network's random choices (default 1)\n"
         " virtual time (in-process call):\n"
         "  --step            run the call on a virtual clock: the devices and the network\n"
         "                    advance quantum by quantum, so the machine's load changes\n"
         "                    nothing and one seed gives the same call, audio and video\n"
         "                    (with --no-srtp, the same packets too)\n"
         "  --hiccups         with --step: the devices' threads run late now and then and\n"
         "                    catch up with bunched callbacks, as on a loaded machine\n"
         " two processes over UDP on 127.0.0.1:\n"
         "  --udp PORT        wait for the peer on 127.0.0.1:PORT (0: any free port, printed)\n"
         "  --peer HOST:PORT  call the peer (HOST must be 127.0.0.1 or localhost)\n"
         "  --far-wav FILE    the peer's microphone input, to compare with what we played\n"
         "  --device-rate     print the sample rate microphone WAVs must have, and exit\n"
         "Data conference (one process per participant, through the test relay):\n"
         "  --conf sharer|viewer ...  share a screen, or view it: loopback_call --conf sharer\n"
         "                    --help lists its options (examples/loopback_call/conf_demo.sh\n"
         "                    runs a whole conference)\n";
}

namespace {

// One option with a numeric value and its range.
struct NumberOption {
  // Compared with the whole argument, so "--burst" and "--burst-len" cannot be mistaken for each
  // other, whatever their order in the table.
  const char* name;
  // Both ends are allowed values.
  double lo, hi;
  // Completes the error sentence after "needs": --loss 150 answers "--loss needs a percentage
  // between 0 and 100 (got '150')". The range is written out in it, so it has to change with lo
  // and hi.
  const char* what;
  // A pointer to member, so that one loop in Parser::One can store any of these options; a new one
  // needs only a table row.
  double NetModelConfig::*field;
};
constexpr NumberOption kNetOptions[] = {
    {"--delay", 0, 10000, "a delay in ms between 0 and 10000", &NetModelConfig::delayMs},
    {"--jitter", 0, 10000, "a jitter in ms between 0 and 10000", &NetModelConfig::jitterMs},
    {"--reorder", 0, 100, "a percentage between 0 and 100", &NetModelConfig::reorderPercent},
    {"--loss", 0, 100, "a percentage between 0 and 100", &NetModelConfig::lossPercent},
    {"--burst", 0, 100, "a percentage between 0 and 100", &NetModelConfig::burstStartPercent},
    {"--burst-len", 1, 1000, "a mean length between 1 and 1000 packets",
     &NetModelConfig::burstMeanPackets},
    {"--bandwidth", 1, 1000000, "a rate in kbit/s between 1 and 1000000",
     &NetModelConfig::bandwidthKbps},
};

// Flags and text options without a range.
struct FlagOption {
  const char* name;
  // The member that is set to `value`; switches that are on by default, such as srtp and chart,
  // have a --no- option that stores false.
  bool CallOptions::*field;
  bool value;
};
// --help and --device-rate are only recorded like the others: the remaining arguments must still
// parse and the final checks still run. Giving a flag twice changes nothing.
constexpr FlagOption kFlags[] = {
    {"--help", &CallOptions::help, true},         {"-h", &CallOptions::help, true},
    {"--device-rate", &CallOptions::printDeviceRate, true},
    {"--no-srtp", &CallOptions::srtp, false},     {"--echo", &CallOptions::echo, true},
    {"--quiet", &CallOptions::live, false},       {"--no-chart", &CallOptions::chart, false},
    {"--step", &CallOptions::step, true},         {"--hiccups", &CallOptions::hiccups, true},
    {"--no-compare", &CallOptions::compare, false},
    {"--no-video-files", &CallOptions::videoFiles, false},
    {"--no-video", &CallOptions::video, false},   {"--self-view", &CallOptions::selfView, true},
};

struct TextOption {
  const char* name;
  std::string CallOptions::*field;
  const char* emptyError;  // null: an empty value is allowed
};
constexpr TextOption kTexts[] = {
    {"--out", &CallOptions::outDir, "--out needs a directory name"},
    {"--wav-a", &CallOptions::wavA, nullptr},
    {"--wav-b", &CallOptions::wavB, nullptr},
    {"--far-wav", &CallOptions::farWav, nullptr},
    {"--pcap", &CallOptions::pcapPath, "--pcap needs a file name"},
    {"--clear-pcap", &CallOptions::clearPcapPath, "--clear-pcap needs a file name"},
    {"--video-in-a", &CallOptions::videoInA, "--video-in-a needs a Y4M file name"},
    {"--video-in-b", &CallOptions::videoInB, "--video-in-b needs a Y4M file name"},
    {"--logs", &CallOptions::logDir, "--logs needs a directory name"},
};

// What the options parsed so far say beyond CallOptions.
struct Seen {
  // Kept apart from CallOptions because its mode holds one value only: with both --udp and --peer
  // given, the mode alone could not show the conflict to CheckCombination.
  bool udp = false;
  bool peer = false;
};

class Parser {
 public:
  Parser(const std::vector<std::string>& args, CallOptions* o, Seen* seen, std::string* error)
      : args_(args), o_(o), seen_(seen), error_(error) {}
  // Parses args[*i] (and its value); false with *error set.
  bool One(size_t* i);

 private:
  // Moves *i onto the value, so that the loop in ParseCallOptions steps to the next option
  // afterwards. The next argument is taken whatever it looks like: "--loss -5" reads "-5" as the
  // value and leaves the refusal to the range check.
  bool Value(size_t* i, std::string* v) {
    if (*i + 1 >= args_.size()) {
      *error_ = args_[*i] + " needs a value";
      return false;
    }
    *v = args_[++*i];
    return true;
  }
  bool Number(size_t* i, double lo, double hi, const char* what, double* v) {
    // Bound before Value moves *i, so the error message still names the option and not its value.
    const std::string& name = args_[*i];
    std::string text;
    if (!Value(i, &text)) return false;
    // *v may already hold the out-of-range number when this fails. That does no harm to the
    // caller, since ParseCallOptions then drops its local options.
    if (!ParseNumber(text, v) || *v < lo || *v > hi) {
      *error_ = name + " needs " + what + " (got '" + text + "')";
      return false;
    }
    return true;
  }
  // Answers two things: the return value is false when a value was bad and *error is set, and
  // *handled is false when the option is not one of its own.
  bool Special(size_t* i, bool* handled);

  // Borrowed, as are the pointers below: the argument list and the three targets must outlive the
  // parser.
  const std::vector<std::string>& args_;
  CallOptions* o_;
  Seen* seen_;
  std::string* error_;
};

bool Parser::One(size_t* i) {
  const std::string& a = args_[*i];
  for (const FlagOption& f : kFlags) {
    if (a == f.name) {
      o_->*(f.field) = f.value;
      return true;
    }
  }
  for (const TextOption& t : kTexts) {
    if (a != t.name) continue;
    // The value goes straight into its field, so a repeated option replaces the earlier value.
    if (!Value(i, &(o_->*(t.field)))) return false;
    if (t.emptyError != nullptr && (o_->*(t.field)).empty()) {
      *error_ = t.emptyError;
      return false;
    }
    return true;
  }
  for (const NumberOption& n : kNetOptions) {
    if (a == n.name) return Number(i, n.lo, n.hi, n.what, &(o_->net.*(n.field)));
  }
  bool handled = false;
  // False here means that *error already tells what was wrong with the value, so it must not be
  // overwritten by the unknown-option text.
  if (!Special(i, &handled)) return false;
  if (!handled) *error_ = "unknown option " + a + " (see --help)";
  return handled;
}

// The options with a shape of their own.
bool Parser::Special(size_t* i, bool* handled) {
  const std::string a = args_[*i];
  std::string text;
  double n = 0.0;
  *handled = true;
  if (a == "--duration") {
    return Number(i, 0.5, kMaxDurationS, "a number of seconds between 0.5 and 3600",
                  &o_->durationS);
  }
  if (a == "--seed") {
    // The upper end is the largest uint32_t, which a double holds exactly; within this range the
    // cast below is well defined.
    if (!Number(i, 0, 4294967295.0, "a whole number between 0 and 4294967295", &n)) return false;
    // A fraction such as 1.5 passes the range check, and the cast would silently cut it to 1.
    if (n != std::floor(n)) {
      *error_ = "--seed needs a whole number";
      return false;
    }
    o_->net.seed = static_cast<uint32_t>(n);
    return true;
  }
  if (a == "--video") {
    if (!Value(i, &text) || !ParseVideoSize(text, &o_->videoWidth, &o_->videoHeight, error_)) {
      return false;
    }
    // Needed because the size alone cannot tell "--video 640x360" from the default;
    // CheckCombination uses it to refuse --video together with --no-video.
    o_->videoSizeGiven = true;
    return true;
  }
  if (a == "--route-change") {
    return Value(i, &text) && ParseRouteChanges(text, &o_->routeChanges, error_);
  }
  if (a == "--camera-update") {
    return Value(i, &text) && ParseCameraUpdate(text, o_, error_);
  }
  if (a == "--net-profile") {
    return Value(i, &text) && ParseNetProfile(text, &o_->profile, error_);
  }
  if (a == "--udp") {
    if (!Value(i, &text)) return false;
    // ParsePort refuses 0, so the exact text "0" is let through here.
    if (!ParsePort(text, &o_->udpPort) && text != "0") {
      *error_ = "--udp needs a port between 0 and 65535 (got '" + text + "')";
      return false;
    }
    // ParsePort left the field alone for "0", so a port from an earlier option has to be cleared:
    // "--udp 5000 --udp 0" ends with 0.
    if (text == "0") o_->udpPort = 0;
    seen_->udp = true;
    return true;
  }
  if (a == "--peer") {
    if (!Value(i, &text)) return false;
    const size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    // The test for a missing colon comes first, since npos + 1 wraps to 0 and the whole text would
    // be read as the port. "localhost:5000" splits into host "localhost" and port 5000.
    if (colon == std::string::npos || !ParsePort(text.substr(colon + 1), &o_->udpPort)) {
      *error_ = "--peer needs HOST:PORT (got '" + text + "')";
      return false;
    }
    // The host is only checked, not stored; the port is all that CallOptions keeps of the peer's
    // address.
    if (host != "127.0.0.1" && host != "localhost") {
      *error_ = "--peer: this example sends only to 127.0.0.1 (got '" + host + "')";
      return false;
    }
    seen_->peer = true;
    return true;
  }
  *handled = false;
  return true;
}

// Options that belong to one kind of call only.
bool CheckCombination(const CallOptions& o, const Seen& seen, std::string* error) {
  // Relies on o.mode, so the mode has to be settled before this function is called.
  const bool udp = o.mode != CallMode::kInProcess;
  const char* why = nullptr;
  // The first rule that matches gives the message, so a command line with several conflicts
  // reports one at a time. Text options count as given when they are not empty.
  if (seen.udp && seen.peer) {
    why = "--udp and --peer name the two sides of one call: give one of them";
  } else if (!udp && !o.farWav.empty()) {
    why = "--far-wav is for a call over UDP; an in-process call knows both inputs";
  } else if (udp && !o.clearPcapPath.empty()) {
    why = "--clear-pcap is for an in-process call, which holds both sides' keys";
  } else if (udp && !o.wavB.empty()) {
    why = "--wav-b is for an in-process call; a UDP side has one microphone (--wav-a)";
  } else if (udp && o.step) {
    why = "--step is for an in-process call: two processes over UDP run in real time";
  } else if (udp && !o.profile.empty()) {
    why = "--net-profile is for an in-process call, whose network is simulated";
  } else if (udp && !o.videoInB.empty()) {
    why = "--video-in-b is for an in-process call; a UDP side has one camera (--video-in-a)";
  } else if (!o.video && (!o.videoInA.empty() || !o.videoInB.empty() || o.selfView ||
                          o.videoSizeGiven || o.cameraUpdateAtS >= 0.0 || !o.videoFiles)) {
    // The camera update is recognised by a time of 0 or more: the default is -1 and
    // ParseCameraUpdate refuses negative times.
    why = "--no-video leaves no use for --video, --video-in-a, --video-in-b, --self-view, "
          "--camera-update or --no-video-files";
  } else if (o.hiccups && !o.step) {
    why = "--hiccups scripts the devices of a --step call; in real time the machine has its own";
  }
  if (why != nullptr) *error = why;
  return why == nullptr;
}

}  // namespace

// Writes both sizes or neither. `option` is the name put into the error text, as ParseCameraUpdate
// shares this function with --video.
bool ParseVideoSize(const std::string& text, int32_t* width, int32_t* height,
                    std::string* error, const char* option) {
  const size_t x = text.find('x');
  double w = 0.0, h = 0.0;
  // Limits the text to digits and x before any number is read; ParseNumber alone would also take
  // signs, fractions and exponents, as in "6.4e2x360".
  const bool digits = x != std::string::npos && x > 0 && x + 1 < text.size() &&
                      text.find_first_not_of("0123456789x") == std::string::npos;
  if (!digits || !ParseNumber(text.substr(0, x), &w) || !ParseNumber(text.substr(x + 1), &h)) {
    *error = std::string(option) + " needs a size WxH such as 640x360 or 1280x720 (got '" +
             text + "')";
    return false;
  }
  // The range tests come first so that the casts to int64_t see only small values. 641x360 is
  // inside the range but refused for its odd width.
  if (w < kVideoMinWidth || w > kVideoMaxWidth || h < kVideoMinHeight || h > kVideoMaxHeight ||
      static_cast<int64_t>(w) % 2 != 0 || static_cast<int64_t>(h) % 2 != 0) {
    *error = std::string(option) + " " + text + ": the encoder takes even sizes from " +
             std::to_string(kVideoMinWidth) + "x" + std::to_string(kVideoMinHeight) + " to " +
             std::to_string(kVideoMaxWidth) + "x" + std::to_string(kVideoMaxHeight);
    return false;
  }
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  return true;
}

bool ParseCallOptions(const std::vector<std::string>& args, CallOptions* out,
                      std::string* error) {
  // Everything is collected in a local copy, so *out is untouched when any option or check fails.
  CallOptions o;
  Seen seen;
  Parser parser(args, &o, &seen, error);
  for (size_t i = 0; i < args.size(); ++i) {
    if (!parser.One(&i)) return false;
  }
  // With both options seen this picks kUdpListen, but the mode does not survive: CheckCombination
  // refuses the pair.
  o.mode = seen.udp ? CallMode::kUdpListen : seen.peer ? CallMode::kUdpCall : CallMode::kInProcess;
  // Has to be read before the next line fills in the default, after which logDir is no longer
  // empty. "--out x" without --logs gives "x/logs" and detailedLogs false. Both wait for the end
  // of the loop because --out may be the last option.
  o.detailedLogs = !o.logDir.empty();
  if (o.logDir.empty()) o.logDir = o.outDir + "/logs";
  if (!CheckCombination(o, seen, error)) return false;
  const char* reason = nullptr;
  // The single options are within range by now; this judges the network settings as a whole. On
  // failure `reason` must have been pointed at a text, as a std::string cannot be assigned from
  // null.
  if (!ValidateNetModelConfig(o.net, &reason)) {
    *error = reason;
    return false;
  }
  // Takes o.net as well as the profile, so it has to wait until the network options are all in,
  // including those after --net-profile.
  if (!ValidateNetProfile(o.net, o.profile, error)) return false;
  *out = o;
  return true;
}

bool ParseRouteChanges(const std::string& text, std::vector<RouteChange>* out, std::string* error) {
  static const char* const kPorts[] = {"Speaker", "Receiver", "Headphones", "BluetoothHFP"};
  // Collected here and stored only when every item is good. The list replaces *out as a whole, so
  // a second --route-change does not add to the first.
  std::vector<RouteChange> changes;
  size_t start = 0;
  // The <= makes an empty text, or the empty item after a trailing comma, go through the checks
  // and be refused. For "5:Speaker,9:Receiver" (20 characters) the items start at 0 and 10, then
  // start becomes 21 and the loop ends.
  while (start <= text.size()) {
    // Without another comma find answers npos, and min turns that into the end of the text.
    const size_t end = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, end - start);
    const size_t colon = item.find(':');
    RouteChange change;
    bool numberOk = false;
    if (colon != std::string::npos && colon > 0) {
      const std::string seconds = item.substr(0, colon);
      char* rest = nullptr;
      change.atS = std::strtod(seconds.c_str(), &rest);
      // `rest` must have reached the end, so "5s" fails; a number too large for a double comes
      // back infinite and fails the second test.
      numberOk = *rest == '\0' && std::isfinite(change.atS);
      change.port = item.substr(colon + 1);
    }
    // Times must strictly increase: two moves at the same second are refused. back() is reached
    // only when there is an earlier item.
    const bool timeOk = numberOk && change.atS >= 0.0 &&
                        (changes.empty() || change.atS > changes.back().atS);
    const bool portOk = std::find(std::begin(kPorts), std::end(kPorts), change.port) != std::end(kPorts);
    if (!timeOk || !portOk) {
      *error = "--route-change needs SECONDS:PORT items in time order, PORT one of Speaker, "
               "Receiver, Headphones, BluetoothHFP (got '" + item + "')";
      return false;
    }
    changes.push_back(change);
    start = end + 1;
  }
  *out = changes;
  return true;
}

// Splits "5:320x180@15" at the colon (1) and the at sign (9) into 5 seconds, the 7 characters
// "320x180" and 15 pictures a second. The options are written only at the end, so a refused value
// changes none of them.
bool ParseCameraUpdate(const std::string& text, CallOptions* options, std::string* error) {
  const size_t colon = text.find(':');
  const size_t at = text.find('@');
  double seconds = 0.0, fps = 0.0;
  int32_t width = 0, height = 0;
  const auto refuse = [&] {
    *error = "--camera-update needs SECONDS:WxH@FPS such as 5:320x180@15 (got '" + text + "')";
    return false;
  };
  // An at sign before the colon is refused here because the length at - colon - 1 below is
  // unsigned and would wrap. A fractional rate such as 15.5 gets the same message about the form.
  if (colon == std::string::npos || at == std::string::npos || at < colon ||
      !ParseNumber(text.substr(0, colon), &seconds) || seconds < 0.0 ||
      !ParseNumber(text.substr(at + 1), &fps) || fps != std::floor(fps)) {
    return refuse();
  }
  if (!ParseVideoSize(text.substr(colon + 1, at - colon - 1), &width, &height, error,
                      "--camera-update")) {
    return false;
  }
  // Checked apart from the form so that a rate such as 61 is answered with the allowed range.
  if (fps < 1.0 || fps > kMaxCameraFps) {
    *error = "--camera-update " + text + ": the camera takes 1 to " +
             std::to_string(kMaxCameraFps) + " pictures a second";
    return false;
  }
  options->cameraUpdateAtS = seconds;
  options->cameraUpdateWidth = width;
  options->cameraUpdateHeight = height;
  options->cameraUpdateFps = static_cast<int32_t>(fps);
  return true;
}

}  // namespace loopback
