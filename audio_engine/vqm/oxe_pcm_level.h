// Small PCM tools of the engine's capture, render and mixing paths:
// - a gain with a 10-sample ramp from the previous gain and peak limiting, so
//   gain changes neither click nor clip (microphone, playout, mixer gains);
// - the 0..10 level meter behind the input and output level queries;
// - the 0..127 energy value (frame variance below full scale, in dB) with a
//   10-frame history;
// - loudest-three selection and soft mixing for the conference mixer.
//
// All functions work in place on caller buffers, allocate nothing per frame
// and keep their state in the caller's records; one record per thread, except
// that a level meter's index may be read (OXE_PCM_GetLevel) from any thread
// while the thread that meters updates it.
#ifndef AUDIO_ENGINE_VQM_OXE_PCM_LEVEL_H
#define AUDIO_ENGINE_VQM_OXE_PCM_LEVEL_H

#include <stdint.h>

#include <atomic>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_PCM_GAIN_RAMP 10
#define OXE_ENERGY_QUE_SIZE 10
#define OXE_PCM_LOUDEST 3

// Applies `newGain` to `count` samples in place (at least 10). When it
// differs from `prevGain` the first ten samples ramp from the previous gain.
// The gain is lowered so the frame's peak does not clip; the gain finally
// applied goes to *outGain (the caller's next previous gain). 0, or -1 for
// null arguments or a short frame (samples untouched).
int32_t OXE_PCM_ApplyGain(int16_t* samples, int32_t count, float* outGain, float newGain,
                          float prevGain);

// The engine meters on its processing thread while the audio statistics read
// the level from the media layer's queue: the indices they share are atomic
// words (each read is a whole index; the two entries may come from
// neighbouring updates, which the larger-of-two reading allows).
typedef struct OXE_PCM_LevelMeter {
  std::atomic<int16_t> level;  // latest level index 0..10
  int64_t sum;                 // sum of per-frame mean squares
  int32_t frames;
  std::atomic<int16_t> history[2];
  int32_t next;                // history entry written next
} OXE_PCM_LevelMeter;

// Meters one frame; every 10th frame computes a new level index. One thread
// meters a record. 0, or -1 for null arguments or an empty frame.
int32_t OXE_PCM_CalcLevel(const int16_t* samples, OXE_PCM_LevelMeter* meter, int32_t count);
// The larger of the last two level indices; any thread. 0, or -1 for null
// arguments.
int32_t OXE_PCM_GetLevel(const OXE_PCM_LevelMeter* meter, int16_t* out);

typedef struct OXE_EnergyNode {
  uint8_t value;
  struct OXE_EnergyNode* next;
} OXE_EnergyNode;

typedef struct OXE_EnergyQue {
  int32_t count;
  OXE_EnergyNode* head;  // oldest
  OXE_EnergyNode* tail;
  uint8_t energy;        // latest output
} OXE_EnergyQue;

// Builds the 10 nodes (a failed allocation leaves the count below 10 and the
// queue reports 0); does nothing for a complete queue.
void OXE_EnergyQue_Init(OXE_EnergyQue* queue);
void OXE_EnergyQue_Free(OXE_EnergyQue* queue);
// Energy value of one frame, -10 log10(variance / 32767^2) limited to 0..127
// (127 silent, 0 full scale), smoothed against the last ten: the smaller of
// their average and the current value, 0 until the queue is complete. Returns
// and stores the output; an empty frame gives 0.
int32_t PCM_EnergyNorm(const int16_t* samples, OXE_EnergyQue* queue, int32_t count);
// The latest energy output; 0, or -1 for null arguments.
int32_t OXE_PCM_GetEnergyNorm(const OXE_EnergyQue* queue, uint8_t* out);

// One mixer input: its frame, its smoothed energy and its selection mark.
typedef struct OXE_PCM_MixInput {
  const int16_t* samples;
  int32_t energy;
  uint8_t selected;
} OXE_PCM_MixInput;

// Marks every input when there are three or fewer, else the three with the
// largest smoothed energies (ties: the later input).
void OXE_PCM_SelectLoudest(OXE_PCM_MixInput* inputs, int32_t count);
// Soft sum of `inputCount` frames of `samples` each into `dest`: a + b - ab /
// 32767 (both negative: a + b + ab / 32768), which never leaves 16 bits.
void OXE_PCM_Mix(int32_t samples, const int16_t* const* inputs, int16_t* dest,
                 int32_t inputCount);
// Selects the loudest three by the current energies, updates every input's
// smoothed energy with this frame's mean square, and sums the selected
// frames into `acc` (cleared first).
void OXE_PCM_MixLoudest(int32_t samples, OXE_PCM_MixInput* inputs, int32_t* acc,
                        int32_t inputCount);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_PCM_LEVEL_H
