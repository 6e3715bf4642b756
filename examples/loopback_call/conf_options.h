// The example caller's data-conference mode: one process per endpoint of a
// conference whose packets go through a relay on 127.0.0.1, one sharing its
// screen and the others viewing it. Parsing never touches the file system
// (the slides folder is read later, before anything is written); a bad
// option or value answers one line for the user and the program exits with
// kExitBadInput.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_OPTIONS_H
#define EXAMPLES_LOOPBACK_CALL_CONF_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace loopback {

enum class ConfRole {
  kSharer,  // pushes its screen pictures and owns the whiteboard
  kViewer,  // draws the sharer's screen
  kReport,  // reads the endpoints' records in --out and writes the report
};

enum class ShareCodec { kH265, kH264 };

// The largest screen the share's encoder takes (its level's picture limit).
constexpr int32_t kShareMaxWidth = 3840;
constexpr int32_t kShareMaxHeight = 2176;
// The screen sizes the generator draws: the stamp needs 64 rows and 128
// columns, and 4:2:0 coding needs even sides.
constexpr int32_t kShareMinWidth = 160;
constexpr int32_t kShareMinHeight = 96;

struct ConfOptions {
  ConfRole role = ConfRole::kViewer;
  uint16_t relayPort = 0;
  uint32_t user = 0;             // the participant's number (1 to 999)
  std::string slidesDir;         // "" = the generated sequence
  ShareCodec codec = ShareCodec::kH265;
  double seconds = 30.0;         // how long this endpoint stays
  double viewFromS = 0.0;        // viewer: starts viewing this long after it started
  double leaveAtS = -1.0;        // viewer: leaves the view then (negative: never)
  double rejoinAtS = -1.0;       // viewer: views again then (negative: never)
  std::string outDir = "build/demo/dataconf";
  int32_t width = 1280;          // the generated screen
  int32_t height = 720;
  int32_t fps = 10;
  // When the generated screen's black second starts (negative: 12 s, or
  // 60 % into runs shorter than 20 s). Viewers take the sharer's value:
  // they draw the pushed pictures again to compare.
  double blackAtS = -1.0;
  int32_t shareFps = 0;          // the share's capture and coding rate (0: the component's own, 30)
  uint32_t kbps = 2000;          // the share's bit rate
  // A file of two lines of 60 hex digits: the sharer's and the viewers'
  // SRTP master key and salt (AES-CM-128, HMAC-SHA1-80) for the screen's
  // RTP and RTCP. "" = the screen goes in the clear. A file rather than an
  // option, so the keys do not show in the process list.
  std::string srtpKeyFile;
  // Viewer: turns the whiteboard to its last page for everybody and draws a
  // stroke on it once the sharer's whiteboard has arrived.
  bool wbTurn = false;
  // When this endpoint saves its whiteboard pages (seconds after its start;
  // negative: one second before it leaves).
  double wbSaveAtS = -1.0;
  // Remote control from this time on (seconds after the start; negative:
  // none): a viewer sends pointer moves then, one second later and two
  // seconds later; the sharer grants it control half a second after the
  // first and takes it back half a second after the second.
  double controlAtS = -1.0;
  // Annotation over the shared screen at this time (seconds after the
  // start; negative: none): a viewer draws a stroke over the sharer's
  // screen; the sharer annotates its share until the stroke arrives and
  // saves its annotated picture.
  double annoAtS = -1.0;
  // Another viewer of the conference is killed partway (the demo notes
  // when in OUT/scenario.txt): the sharer shares and a viewer views past
  // the planned end until the share after the kill holds the span the
  // report judges, wherever the kill fell.
  bool afterKill = false;
  bool help = false;
};

// True when `args` asks for the data-conference mode (it names --conf).
bool WantsConference(const std::vector<std::string>& args);

// Parses argv[1..] of the data-conference mode. False with *error set.
bool ParseConfOptions(const std::vector<std::string>& args, ConfOptions* out, std::string* error);

const char* ConfUsage();

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_OPTIONS_H
