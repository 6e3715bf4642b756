// The example caller's command line: what a call looks like and where its
// files go. Parsing never touches the file system; a bad option or value
// answers one line of text for the user and the program exits non-zero
// before anything is created.
#ifndef EXAMPLES_LOOPBACK_CALL_CALL_OPTIONS_H
#define EXAMPLES_LOOPBACK_CALL_CALL_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "examples/loopback_call/net_model.h"
#include "examples/loopback_call/net_profile.h"

namespace loopback {

// One scripted move of a device's route: this long into the call, to this
// output port.
struct RouteChange {
  double atS = 0.0;
  std::string port;
};

enum class CallMode {
  kInProcess,  // both endpoints, the simulated network between them
  kUdpListen,  // one endpoint, waiting on 127.0.0.1:PORT for its peer
  kUdpCall,    // one endpoint, calling HOST:PORT
};

// The picture sizes the example's encoder settings take: even sides (4:2:0
// chroma), the stamp needs 72 rows, and the call's largest layer is 1080p.
constexpr int32_t kVideoMinWidth = 128;
constexpr int32_t kVideoMinHeight = 72;
constexpr int32_t kVideoMaxWidth = 1920;
constexpr int32_t kVideoMaxHeight = 1080;
// The most pictures a second the camera is asked for.
constexpr int32_t kMaxCameraFps = 60;

struct CallOptions {
  CallMode mode = CallMode::kInProcess;
  double durationS = 20.0;
  std::string outDir = "loopback_out";
  std::string wavA;       // microphone of side A ("" = generated speech)
  std::string wavB;       // microphone of side B
  std::string farWav;     // UDP: the peer's input, for the comparison
  std::string pcapPath;   // "" = no capture
  std::string clearPcapPath;  // in-process: the wire decrypted with the call's keys
  bool srtp = true;
  bool echo = false;      // acoustic loop on side A (side of a UDP process)
  bool live = true;       // a line per second on stdout
  bool chart = true;      // gnuplot chart of the per-second figures
  bool compare = true;    // what each side played against what the other said
  bool videoFiles = true; // what each side showed, as Y4M and PNG snapshots
  bool step = false;      // in-process: on a virtual clock
  bool hiccups = false;   // with step: scripted late and bunched device callbacks
  uint16_t udpPort = 0;   // kUdpListen: our port (0: any free one); kUdpCall: the peer's
  // Video both ways (H.264). The camera of a side reads its Y4M, or draws
  // a moving pattern with the frame number stamped in ("" below).
  bool video = true;
  int32_t videoWidth = 640;
  int32_t videoHeight = 360;
  bool videoSizeGiven = false;  // --video named a size (a Y4M's own size must match it)
  std::string videoInA;
  std::string videoInB;
  bool selfView = false;        // write each side's self-view as Y4M too
  // --camera-update S:WxH@FPS: this long into the call each side's
  // application asks its camera for another size and rate
  // (MEDIA_UpdateCapture), as when the user picks another resolution.
  double cameraUpdateAtS = -1.0;  // negative: never
  int32_t cameraUpdateWidth = 0, cameraUpdateHeight = 0, cameraUpdateFps = 0;
  // --route-change S:PORT,...: side A's device moves to another output port
  // this long into the call (headphones plugged in, pulled out), in time
  // order; the audio session posts each as a route change.
  std::vector<RouteChange> routeChanges;
  // The layer's own logs, a folder per side: in DIR with every detail when
  // --logs names one, else in OUT/logs with errors only (the layer writes
  // them somewhere; without a folder, into the working directory).
  std::string logDir;
  bool detailedLogs = false;
  NetModelConfig net;
  NetProfile profile;     // the network over time (in-process)
  bool help = false;
  bool printDeviceRate = false;  // --device-rate: print it and exit
};

// Parses argv[1..]. False with *error set ("unknown option --x", "--loss
// needs a number between 0 and 100", ...) on bad input.
bool ParseCallOptions(const std::vector<std::string>& args, CallOptions* out,
                      std::string* error);

// Parses "WxH" (--video's value) and checks the encoder takes the size.
// False with *error set.
bool ParseVideoSize(const std::string& text, int32_t* width, int32_t* height,
                    std::string* error, const char* option = "--video");

// Parses "S:PORT[,S:PORT...]" (--route-change's value): times into the call
// in increasing order, each port one of Speaker, Receiver, Headphones,
// BluetoothHFP. False with *error set.
bool ParseRouteChanges(const std::string& text, std::vector<RouteChange>* out, std::string* error);

// Parses "S:WxH@FPS" (--camera-update's value): a time into the call, a
// size the encoder takes and a rate of 1 to 60 pictures a second.
bool ParseCameraUpdate(const std::string& text, CallOptions* options, std::string* error);

// The usage text for --help.
const char* CallUsage();

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CALL_OPTIONS_H
