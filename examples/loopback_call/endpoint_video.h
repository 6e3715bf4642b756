// The video half of one side of the call, driven through the layer's public
// interface only: the camera stand-in draws this side's pictures (the
// pattern or the user's Y4M, each stamped with its number) through the
// virtual camera's fill callback, the far side's pictures are rendered into
// a window made with the virtual camera's controls, and the session gets the
// records signalling would negotiate: H.264 with a table of two layers,
// forward error correction and retransmission, SRTP with the call's keys.
// The session's video events are answered as an application does: the
// receive side's bandwidth estimate goes back to the layer as the TMMBR to
// ask of the far sender (MEDIA_SetTmmbr).
//
// Per process, like the rest of the endpoint: StartVideo after the session
// exists, StopVideo before it is deleted, ReleaseVideoWindows after
// MEDIA_Uninit, all on the endpoint's main thread.
#ifndef EXAMPLES_LOOPBACK_CALL_ENDPOINT_VIDEO_H
#define EXAMPLES_LOOPBACK_CALL_ENDPOINT_VIDEO_H

#include <cstdint>
#include <string>
#include <vector>

#include "examples/loopback_call/shown_video.h"
#include "examples/loopback_call/video_direction.h"
#include "examples/loopback_call/wire_analysis.h"
#include "media/api/rtc_media_api.h"

namespace loopback {

constexpr uint8_t kH264PayloadType = 106;
constexpr int32_t kVideoFps = 30;
constexpr int32_t kSendFps = 20;

struct VideoEndpointConfig {
  bool on = false;
  char side = 'A';
  char farSide = 'B';
  int32_t width = 640;          // what this side's camera captures and sends
  int32_t height = 360;
  int32_t farWidth = 640;       // what the far side sends (the reference's size)
  int32_t farHeight = 360;
  std::string input;            // this side's Y4M ("" for the pattern)
  std::string farInput;         // the far side's, for the comparison
  bool farReference = true;     // the far input is known here (else no PSNR)
  std::string receivedPrefix;   // "out/a_received": .y4m, _0002s.png, ..., _last.png
  std::string selfViewY4m;      // "" for none
  bool srtp = true;
  uint8_t sendKey[kSrtpMasterKeyAndSaltBytes] = {};
  uint8_t recvKey[kSrtpMasterKeyAndSaltBytes] = {};
  uint32_t localSsrc = 0;       // the first of this side's video SSRCs
  uint32_t remoteSsrc = 0;      // the far side's first
  bool step = false;            // frames only when StepVideo asks
  int64_t callStartUs = 0;      // on the layer's clock, for the snapshots' times
  // This long into the call the application asks the camera for another
  // size and rate (MEDIA_UpdateCapture); negative: never.
  double cameraUpdateAtS = -1.0;
  int32_t cameraUpdateWidth = 0, cameraUpdateHeight = 0, cameraUpdateFps = 0;
  // How long StopVideo waits for the layer to say the video is closed.
  int32_t closeWaitMs = 5000;
};

// The layer-chosen layer: what event 1001 said last.
struct VideoLayerChoice {
  uint16_t width = 0, height = 0;
  uint16_t kbps = 0;
  bool sending = false;
};

// Cumulative video figures of the side.
struct VideoCounters {
  uint64_t captured = 0;        // pictures the camera drew
  uint64_t shown = 0;           // pictures of the far side shown
  uint64_t decoded = 0;         // pictures the decoder output (0: not reported)
  uint64_t keyFramesAsked = 0;  // MEDIA_SendKeyFrame calls of this side
  uint64_t analysisDropped = 0; // shown while the analysis was full: not measured
  uint32_t localTmmbrKbps = 0;  // the receive side's latest estimate (event 1011)
  uint32_t appliedTmmbrKbps = 0;  // the far side's latest request in force (event 1010)
  uint32_t tmmbrAsked = 0;      // MEDIA_SetTmmbr calls
  uint32_t tmmbrRaised = 0;     // rises of the rate in force asked with MEDIA_AdjustTmmbr
  VideoLayerChoice layer;
};

// Sets the camera up and makes the windows, before the layer starts. False
// with a reason.
bool PrepareVideo(const VideoEndpointConfig& config, std::string* error);
// Opens the session's video both ways, its packets leaving through `send`,
// and starts the capture. False with a reason.
bool StartVideo(uint32_t session, MEDIA_SEND_PACKET_FUNC send, std::string* error);
// The session's video events (called from the endpoint's event callback):
// noted, and answered by ServiceVideo.
void OnVideoEvent(const MEDIA_EVENT* event);
// Answers what the events asked for (a new TMMBR to request) and asks the
// camera for the configured update once its time (`nowUs` on the layer's
// clock) came: on the endpoint's main thread, outside the layer's callback.
void ServiceVideo(int64_t nowUs);
// Virtual time: the camera draws `frames` pictures now, and the call
// returns once the layer took them and the pictures shown so far are
// measured. False with a reason.
bool StepVideo(int32_t frames, std::string* error);
// Moves the events since the last call to the end of *out.
void TakeVideoEvents(std::vector<VideoFrameEvent>* out);
VideoCounters SampleVideo();
// The report's view of a direction's counters: the sender's and the
// receiver's.
VideoLayerFigures LayerFigures(const VideoCounters& sender, const VideoCounters& receiver);
// Virtual time: the pictures shown from now on are not recorded (the call
// ended with its last step).
void SealVideo();
// Closes the capture and the streams (the session is deleted after),
// waiting at most config.closeWaitMs for the layer to say they are closed,
// removes the camera's setting and finishes the measured pictures' files.
// Safe to call when video never started. False with a reason when a file
// could not be written; *files lists those written. The windows stay: the
// layer draws into them until its close has removed their renders, and a
// close that did not finish within the wait ends in MEDIA_Uninit.
bool StopVideo(uint32_t session, std::vector<std::string>* files, std::string* error);
// Destroys the windows, once MEDIA_Uninit has answered 0 (or when no
// session was made): only then can no render of the layer still draw into
// them.
void ReleaseVideoWindows();
// The windows (VCAMERA_ handles) the far side's pictures and this side's
// self-view are shown in, null while there is none. The endpoint's main
// thread.
void* FarVideoWindow();
void* SelfViewWindow();

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_ENDPOINT_VIDEO_H
