// The PCM frame record that carries 10 ms of audio through the engine: from
// the capture entry into the up PCM pool, through the processing chain and the
// mixer into each channel's send stream, and in every PCM pool slot.
//
// The record does not own its samples: `psData` points into a pool slot or a
// caller's buffer, and `iLength` says how many bytes of it hold audio.
#ifndef AUDIO_ENGINE_ENGINE_OXE_AUDIO_FRAME_H
#define AUDIO_ENGINE_ENGINE_OXE_AUDIO_FRAME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct OXE_AudioFrame {
  int16_t* psData;         // interleaved when several channels
  int32_t iLength;         // bytes of data
  int32_t iSampleRate;     // Hz
  int32_t iBitsPerSample;  // 16
  int32_t iChannels;       // 1 or 2
  int32_t iFrameStamp;     // running frame number of the delay monitor
  int32_t iTimeStamp;      // engine clock (ms) when the frame entered
  int32_t iProcessTime;    // ms spent in the capture-side chain
  int32_t iInterval;       // ms since the previous frame entered
  int64_t llCaptureTime;   // ms: engine clock for device capture, caller's value otherwise
  uint8_t ucProcessed;     // clear for frames from the capture entries
} OXE_AudioFrame;

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_AUDIO_FRAME_H
