// One side of the call, as a meeting application drives the media layer
// through its public interface: it initialises the layer, points the
// virtual audio device at its files, creates a session, opens the audio
// streams with the records signalling would have negotiated (Opus, RED,
// SRTP with the given keys), starts sending and receiving, and hands each
// received datagram to the layer. Outgoing packets leave through the
// `send` function given to Start, on the layer's sending thread.
//
// One endpoint per process: the layer and its audio device are
// process-wide, so the in-process call runs each side in its own child
// process.
#ifndef EXAMPLES_LOOPBACK_CALL_ENDPOINT_H
#define EXAMPLES_LOOPBACK_CALL_ENDPOINT_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "examples/loopback_call/call_options.h"
#include "examples/loopback_call/endpoint_video.h"
#include "examples/loopback_call/stage_cpu.h"
#include "examples/loopback_call/wire_analysis.h"

namespace loopback {

// What signalling negotiated for one side.
struct EndpointConfig {
  char side = 'A';
  std::string micWav;      // 16-bit mono WAV at the device rate
  std::string speakerWav;  // written when the endpoint stops
  bool srtp = true;
  uint8_t sendKey[kSrtpMasterKeyAndSaltBytes] = {};
  uint8_t recvKey[kSrtpMasterKeyAndSaltBytes] = {};
  uint32_t localSsrc = 0;
  uint32_t remoteSsrc = 0;
  bool echo = false;       // acoustic loop: the microphone hears the loudspeaker
  // Virtual time: the device runs only the quanta StepEndpoint asks for, and
  // the layer's clocks read a virtual clock starting at `virtualStartUs`.
  bool step = false;
  int64_t virtualStartUs = 0;
  VideoEndpointConfig video;  // video.on: the call has video both ways
  std::string logDir;         // the layer's logs
  // The device's route moves to these output ports at these times into the
  // call (the audio session posts each move as a route change).
  std::vector<RouteChange> routeChanges;
  bool detailedLogs = false;  // every detail, or errors only
};

// Payload types and rates the example's signalling agrees on.
constexpr uint8_t kOpusPayloadType = 111;
constexpr uint8_t kRedPayloadType = 127;

// Cumulative figures of the endpoint, sampled once a second.
struct EndpointCounters {
  uint64_t packetsSent = 0;
  uint64_t bytesSent = 0;
  uint64_t packetsReceived = 0;
  uint64_t bytesReceived = 0;
  uint64_t speakerSamples = 0;
  double speakerEnergy = 0.0;  // sum of squared samples (full scale 1.0)
  double cpuSeconds = 0.0;     // of this process
  // When the devices took their first samples (monotonic clock, ns; 0: not
  // yet): what lines the two sides' files up in time.
  int64_t micStartNs = 0;
  int64_t speakerStartNs = 0;
  // From the layer's latest audio statistics report (its receive stream):
  // the MOS estimate (1 to 5; < 0 while no report carried one) and the
  // jitter buffer's figures (delays in ms, counts cumulative).
  double mosEstimate = -1.0;
  uint32_t statsReports = 0;  // reports received so far
  bool haveJitterBuffer = false;
  uint32_t jbDelayMs = 0;
  uint32_t jbTargetMs = 0;
  uint32_t concealedFrames = 0;
  uint32_t stretchedFrames = 0;
  uint32_t shrunkFrames = 0;
  uint32_t latePackets = 0;
  // Quanta the device lost to a stalled audio thread (real time only).
  uint64_t lostQuanta = 0;
  VideoCounters video;
  StageCpu stages;  // processor time by stage (sampled when the call ends)
};

using SendFunction = std::function<void(uint32_t kind, const uint8_t* data, uint32_t len)>;

// Starts the layer and the call. False with a one-line reason when a step
// fails (the layer is then taken down again).
bool StartEndpoint(const EndpointConfig& config, SendFunction send, std::string* error);
// Hands a received datagram (MEDIA_PACKET_AUDIO_RTP, _RTCP, or the video
// kinds) to the layer.
void EndpointReceive(uint32_t kind, const uint8_t* data, uint32_t len);
// Virtual time: moves the clock to `nowUs`, runs `quanta` device quanta and
// has the camera draw `videoFrames` pictures, returning once the layer has
// done what they set off. False with a reason.
bool StepEndpoint(int64_t nowUs, int32_t quanta, int32_t videoFrames, std::string* error);
// What the endpoint's main loop does between messages: answers the layer's
// requests that must not be answered inside its callback.
void ServiceEndpoint();
// The device's quantum (samples) and rate once its unit runs, 0 before.
int32_t EndpointQuantumFrames();
EndpointCounters SampleEndpoint();
// Closes the streams, deletes the session, stops the layer and writes the
// loudspeaker's WAV and the video files. False with a reason when a file
// could not be written.
bool StopEndpoint(std::string* error);

// The device's sample rate the microphone WAV must have.
int32_t EndpointDeviceRate();

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_ENDPOINT_H
