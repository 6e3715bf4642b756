// Records the application passes to MEDIA_UpdateStream for audio, and the
// payloads of the video events it reads, as the layer's interface lays them
// out (the public header carries them only as an untyped pointer). Checked
// against their sizes.
#ifndef EXAMPLES_LOOPBACK_CALL_MEDIA_RECORDS_H
#define EXAMPLES_LOOPBACK_CALL_MEDIA_RECORDS_H

#include <cstddef>
#include <cstdint>

namespace loopback {

// Send stream (40 bytes).
struct AudioSendUpdate {
  int32_t sendRtp;        // non-zero: the stream sends audio
  uint64_t userNumber;
  int32_t updateReport;   // 1: report the result as event 17
  int32_t needCapture;
  int32_t emptyPacketExtension;
  uint32_t ssrc;
  int32_t unused;
  int32_t voiceActivityReport;
};
static_assert(sizeof(AudioSendUpdate) == 40, "the send-stream update is 40 bytes");

constexpr int32_t kRecvStreamOpen = 1;
constexpr uint32_t kMaxRecvStreams = 17;
constexpr int32_t kUnityGainTenths = 10;

// Receive streams (144 bytes): one entry per remote SSRC.
struct AudioRecvUpdate {
  int32_t mode;  // 0 close, 1 open, 2 update
  uint32_t count;
  struct {
    uint32_t ssrc;
    int32_t gainTenths;
  } entries[kMaxRecvStreams];
};
static_assert(sizeof(AudioRecvUpdate) == 144, "the receive-stream update is 144 bytes");

// The audio caps record of MEDIA_SetAudioCaps (7,080 bytes on 64-bit
// targets): the example fills only the words that grant the microphone, as
// an application does once the user allowed it.
constexpr size_t kAudioCapsBytes = 7080;
constexpr size_t kAudioCapsSessionAt = 0;
constexpr size_t kAudioCapsMaskAt = 1900;
constexpr size_t kAudioCapsMicPermissionAt = 1908;
constexpr uint32_t kAudioCapsMicPermissionBit = 1u << 18;

// The payload of the receive side's bandwidth estimate (event 1011, 28
// bytes): the rate to ask of the far sender, then the estimator's state.
struct LocalTmmbrReport {
  uint32_t zero;
  uint32_t tmmbrKbps;
  uint8_t estimatorState[16];
  uint32_t maxTmmbrKbps;
};
static_assert(sizeof(LocalTmmbrReport) == 28, "the local TMMBR report is 28 bytes");

// The change bits of a render record (MEDIA_VIDEO_RENDER_INFO.uiParamMask):
// the window; the other fields keep their values.
constexpr uint32_t kRenderInfoWindow = 0x1;

// MEDIA_SetTmmbr's directions: the rate the far receivers asked for the
// local camera video (the send side), and the budget of what this side
// receives, which the layer shares out among the pictures it watches and
// asks of their senders as TMMBR (the receive side).
constexpr int32_t kTmmbrDirectionVideo = 0;
constexpr int32_t kTmmbrDirectionReceive = 1;

// MEDIA_AdjustTmmbr's words: the camera video's send path, a rise, and what
// the application saw on its socket (send failures low: raise; the periodic
// check against the far receiver's request). Status 5: below the request.
constexpr uint32_t kAdjustVideo = 1;
constexpr uint32_t kAdjustUp = 0;
constexpr uint32_t kAdjustSendFailuresLow = 0;
constexpr uint32_t kAdjustCheckBase = 2;
constexpr uint32_t kAdjustStatusBelowBase = 5;

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_MEDIA_RECORDS_H
