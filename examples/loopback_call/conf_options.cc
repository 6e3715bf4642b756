/*
 * Turns the command line's words into a ConfOptions in two stages: a loop matches each word and
 * reads its value, then the options are checked against each other once all are known. The helpers
 * share one convention: they get the index of the option's own word, move it on to the value, and
 * on failure fill the error text and return false. The loop passes that false straight up, so the
 * first bad option ends the parse with its message. Moments that may be left out keep a negative
 * default, which the ranges let no typed value reach.
 */
#include "examples/loopback_call/conf_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace loopback {

namespace {

// The whole text must be a number within lo..hi, both ends included. Fractions pass ("2.5" gives
// 2.5), so callers that want an integer compare with floor themselves. *out is written only on
// success.
bool ParseWhole(const std::string& text, double lo, double hi, double* out) {
  if (text.empty()) return false;
  // strtod reports a number out of range through errno and does not clear it on success, so an
  // error left from an earlier call would refuse a good value.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The end test refuses trailing text such as "12x". isfinite is needed for "nan", which would
  // pass both range comparisons because they are false for it.
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Holds a reference to the arguments and the caller's two pointers, so it must not outlive them;
// ParseConfOptions uses it as a temporary for a single Run.
class ConfParser {
 public:
  ConfParser(const std::vector<std::string>& args, ConfOptions* o, std::string* error)
      : args_(args), o_(o), error_(error) {}

  // On false the options may already hold values read before the bad one, so they must not be
  // used.
  bool Run() {
    // The fields alone cannot show that an option was given: role starts as viewer, and a missing
    // --conf would pass for one.
    bool role = false, relay = false, user = false;
    for (size_t i = 0; i < args_.size(); ++i) {
      const std::string a = args_[i];
      // Help ends the parse at once: later words are not looked at and the required options are
      // not asked for. A bad option before it still fails first.
      if (a == "--help" || a == "-h") {
        o_->help = true;
        return true;
      }
      if (a == "--conf") {
        role = true;
        // The index goes by pointer so that the helper can step onto the value; the loop's ++i
        // then lands on the next option.
        if (!Role(&i)) return false;
      } else if (a == "--relay") {
        relay = true;
        if (!Relay(&i)) return false;
      } else if (a == "--user") {
        user = true;
        double v = 0;
        // The whole-number check and the range make the cast below exact.
        if (!Number(&i, 1, 999, true, "a participant number between 1 and 999", &v)) return false;
        o_->user = static_cast<uint32_t>(v);
      } else if (a == "--slides") {
        if (!Text(&i, "--slides needs a directory", &o_->slidesDir)) return false;
      } else if (a == "--srtp-keys") {
        if (!Text(&i, "--srtp-keys needs a file name", &o_->srtpKeyFile)) return false;
      } else if (a == "--out") {
        if (!Text(&i, "--out needs a directory name", &o_->outDir)) return false;
      } else if (a == "--share-codec") {
        std::string v;
        if (!Text(&i, "--share-codec needs h265 or h264", &v)) return false;
        if (v != "h265" && v != "h264") return Fail("--share-codec needs h265 or h264 (got '" + v + "')");
        o_->codec = v == "h264" ? ShareCodec::kH264 : ShareCodec::kH265;
      } else if (a == "--seconds") {
        if (!Number(&i, 1, 3600, false, "a number of seconds between 1 and 3600", &o_->seconds)) return false;
      } else if (a == "--view-from") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->viewFromS)) return false;
      } else if (a == "--leave-at") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->leaveAtS)) return false;
      } else if (a == "--rejoin-at") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->rejoinAtS)) return false;
      } else if (a == "--screen") {
        if (!Screen(&i)) return false;
      } else if (a == "--fps") {
        double v = 0;
        if (!Number(&i, 1, 30, true, "a frame rate between 1 and 30", &v)) return false;
        o_->fps = static_cast<int32_t>(v);
      } else if (a == "--wb-turn") {
        o_->wbTurn = true;
      } else if (a == "--wb-save-at") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->wbSaveAtS)) return false;
      } else if (a == "--control-at") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->controlAtS)) return false;
      } else if (a == "--anno-at") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->annoAtS)) return false;
      } else if (a == "--after-kill") {
        o_->afterKill = true;
      } else if (a == "--black-at") {
        if (!Number(&i, 0, 3600, false, "a number of seconds between 0 and 3600", &o_->blackAtS)) return false;
      } else if (a == "--share-fps") {
        double v = 0;
        if (!Number(&i, 1, 30, true, "a frame rate between 1 and 30", &v)) return false;
        o_->shareFps = static_cast<int32_t>(v);
      } else if (a == "--kbps") {
        double v = 0;
        if (!Number(&i, 100, 20000, true, "a rate in kbit/s between 100 and 20000", &v)) return false;
        o_->kbps = static_cast<uint32_t>(v);
      } else {
        return Fail("unknown option " + a + " in the conference mode (see --conf sharer --help)");
      }
    }
    if (!role) return Fail("the conference mode needs --conf sharer, viewer or report");
    // The report works from the records alone, so it needs neither relay nor user, and the checks
    // on viewing times are skipped.
    if (o_->role == ConfRole::kReport) return true;
    if (!relay) return Fail("--conf needs --relay 127.0.0.1:PORT");
    if (!user) return Fail("--conf needs --user N");
    // Checked after the loop, so the order of the two options does not matter. With the default of
    // 30 seconds, --view-from 30 is refused and 29 passes.
    if (o_->viewFromS >= o_->seconds) return Fail("--view-from must be earlier than --seconds");
    // The test for a negative leaveAtS comes first: its default of -1 would otherwise count as an
    // earlier moment and let --rejoin-at 5 pass alone. Leaving at 10 and rejoining at 10 is
    // refused, rejoining at 12 is accepted.
    if (o_->rejoinAtS >= 0 && (o_->leaveAtS < 0 || o_->rejoinAtS <= o_->leaveAtS)) {
      return Fail("--rejoin-at needs an earlier --leave-at");
    }
    // With the default --view-from of 0 this also refuses --leave-at 0, which its own range
    // admits.
    if (o_->leaveAtS >= 0 && o_->leaveAtS <= o_->viewFromS) return Fail("--leave-at must be later than --view-from");
    return true;
  }

 private:
  // Returns false in every case, so that a caller can store the message and leave in one
  // statement.
  bool Fail(const std::string& message) {
    *error_ = message;
    return false;
  }
  // Takes the next word whatever it looks like, even with a leading dash. The index moves only
  // when there is a word to take, so the message can still name the option.
  bool Value(size_t* i, std::string* v) {
    if (*i + 1 >= args_.size()) return Fail(args_[*i] + " needs a value");
    *v = args_[++*i];
    return true;
  }
  bool Text(size_t* i, const char* emptyError, std::string* v) {
    if (!Value(i, v)) return false;
    return v->empty() ? Fail(emptyError) : true;
  }
  bool Number(size_t* i, double lo, double hi, bool whole, const char* what, double* v) {
    // Copied before Value moves the index, since the message below must name the option and not
    // its value.
    const std::string name = args_[*i];
    std::string text;
    if (!Value(i, &text)) return false;
    // ParseWhole runs first and sets *v, so floor sees the new number: 10.5 is refused where a
    // whole one is wanted, 10.0 is not.
    if (!ParseWhole(text, lo, hi, v) || (whole && *v != std::floor(*v))) {
      return Fail(name + " needs " + what + " (got '" + text + "')");
    }
    return true;
  }
  bool Role(size_t* i) {
    std::string v;
    if (!Value(i, &v)) return false;
    if (v == "sharer") {
      o_->role = ConfRole::kSharer;
    } else if (v == "viewer") {
      o_->role = ConfRole::kViewer;
    } else if (v == "report") {
      o_->role = ConfRole::kReport;
    } else {
      return Fail("--conf needs sharer, viewer or report (got '" + v + "')");
    }
    return true;
  }
  // Only this host: the relay is the test's conference server.
  bool Relay(size_t* i) {
    std::string v;
    if (!Value(i, &v)) return false;
    // Splits at the last colon, so everything before it must match one of the two accepted host
    // names.
    const size_t colon = v.rfind(':');
    const std::string host = colon == std::string::npos ? "" : v.substr(0, colon);
    double port = 0;
    // The missing colon must be tested first: npos + 1 wraps to 0, and a bare "5000" would then be
    // read as the port.
    if (colon == std::string::npos || !ParseWhole(v.substr(colon + 1), 1, 65535, &port) ||
        port != std::floor(port)) {
      return Fail("--relay needs 127.0.0.1:PORT (got '" + v + "')");
    }
    // Compares the text only; no name is looked up, so other spellings of the local address are
    // refused.
    if (host != "127.0.0.1" && host != "localhost") {
      return Fail("--relay must be on this machine: 127.0.0.1:PORT (got '" + v + "')");
    }
    o_->relayPort = static_cast<uint16_t>(port);
    return true;
  }
  bool Screen(size_t* i) {
    std::string v;
    if (!Value(i, &v)) return false;
    const size_t x = v.find('x');
    double w = 0, h = 0;
    // Splits at the first 'x': "1280x720x2" leaves "720x2" for the height, which ParseWhole
    // refuses. The floor tests stand before the casts, so the evenness tests work on exact values.
    if (x == std::string::npos || !ParseWhole(v.substr(0, x), kShareMinWidth, kShareMaxWidth, &w) ||
        !ParseWhole(v.substr(x + 1), kShareMinHeight, kShareMaxHeight, &h) || w != std::floor(w) ||
        h != std::floor(h) || static_cast<int32_t>(w) % 2 != 0 || static_cast<int32_t>(h) % 2 != 0) {
      return Fail("--screen needs WxH with even sides from " + std::to_string(kShareMinWidth) + "x" +
                  std::to_string(kShareMinHeight) + " to " + std::to_string(kShareMaxWidth) + "x" +
                  std::to_string(kShareMaxHeight) + " (got '" + v + "')");
    }
    o_->width = static_cast<int32_t>(w);
    o_->height = static_cast<int32_t>(h);
    return true;
  }

  const std::vector<std::string>& args_;
  ConfOptions* o_;
  std::string* error_;
};

}  // namespace

// Looks at every word, including one that is the value of another option.
bool WantsConference(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a == "--conf") return true;
  }
  return false;
}

// Starts from fresh defaults, so nothing from an earlier use of *out remains.
bool ParseConfOptions(const std::vector<std::string>& args, ConfOptions* out, std::string* error) {
  *out = ConfOptions();
  return ConfParser(args, out, error).Run();
}

// The defaults and limits in this text are typed by hand; a change to ConfOptions or to the
// parser's ranges must be repeated here.
const char* ConfUsage() {
  return "usage: loopback_call --conf sharer|viewer --relay 127.0.0.1:PORT --user N [options]\n"
         "       loopback_call --conf report [--out DIR]\n"
         "  One endpoint of a data conference; the relay (dataconf_relay) forwards the\n"
         "  conference's packets and the screen's RTP and RTCP between the endpoints.\n"
         "  --conf ROLE       sharer: shares its screen; viewer: draws the sharer's screen;\n"
         "                    report: merges the endpoints' records in --out into\n"
         "                    share.csv and report.txt\n"
         "  --relay ADDR      the relay, 127.0.0.1:PORT\n"
         "  --user N          the participant's number, 1 to 999\n"
         "  --slides DIR      sharer: show the PNG files of DIR (same size, at most\n"
         "                    3840x2176) instead of the generated screen\n"
         "  --share-codec C   h265 (screen content, default) or h264\n"
         "  --screen WxH      the generated screen's size (default 1280x720)\n"
         "  --black-at S      the generated screen's black second starts at S (default 12,\n"
         "                    or 60 % into runs shorter than 20 s); a viewer takes the\n"
         "                    sharer's value\n"
         "  --fps N           pictures pushed a second (default 10)\n"
         "  --share-fps N     sharer: the share's capture and coding rate (default: the\n"
         "                    component's 30, which codes each pushed picture again)\n"
         "  --kbps N          the share's bit rate (default 2000)\n"
         "  --seconds S       how long the endpoint stays (default 30)\n"
         "  --view-from S     viewer: starts viewing S seconds after it started (default 0)\n"
         "  --leave-at S      viewer: leaves the view S seconds after it started\n"
         "  --rejoin-at S     viewer: views again S seconds after it started\n"
         "  --srtp-keys FILE  the screen's SRTP keys: two lines of 60 hex digits, the\n"
         "                    sharer's and the viewers' key and salt (default: no SRTP)\n"
         "  --wb-turn         viewer: turns the whiteboard to its last page for everybody\n"
         "                    and draws a stroke on it\n"
         "  --wb-save-at S    saves the whiteboard's pages S seconds after the start\n"
         "                    (default: one second before the endpoint leaves)\n"
         "  --control-at S    remote control from S seconds on: a viewer's pointer moves\n"
         "                    before the sharer's grant, after it and after the revoke\n"
         "  --anno-at S       annotation over the shared screen at S seconds: a viewer draws\n"
         "                    a stroke over it, the sharer saves its annotated picture\n"
         "  --after-kill      another viewer is killed partway (its time in OUT/scenario.txt):\n"
         "                    stays until the share after the kill holds the span judged\n"
         "  --out DIR         where the pictures and records go (default build/demo/dataconf)\n";
}

}  // namespace loopback
