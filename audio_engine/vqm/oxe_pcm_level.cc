/*
 * Scales, meters and mixes 16-bit PCM frames, keeping what must survive between frames in the
 * caller's records. The gain function hands back the gain it really used, which the caller passes
 * in as the previous gain of the next frame. The level meter and the energy queue both gather ten
 * frames, but the meter yields a value once per ten while the queue slides by one. A queue must
 * start zeroed and be filled by OXE_EnergyQue_Init before its energy means anything. Loudest-input
 * mixing ranks by energies from earlier frames, then refreshes them.
 */
#include "audio_engine/vqm/oxe_pcm_level.h"

#include <math.h>
#include <new>

#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kLevelFrames = 10;
constexpr double kFullScaleDb = 90.308999;  // 20 log10(32768)
constexpr double kFullScaleSquare = 1073676289.0;  // 32767^2

// The range is tested before the cast because converting an out-of-range float to int16_t is
// undefined. Values inside the range are truncated toward zero.
inline int16_t Limit16(float v) {
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(v);
}

inline int16_t Limit16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

}  // namespace

extern "C" {

int32_t OXE_PCM_ApplyGain(int16_t* samples, int32_t count, float* outGain, float newGain,
                          float prevGain) {
  // The ramp loop writes OXE_PCM_GAIN_RAMP samples without checking count, so shorter frames must
  // be refused here.
  if (samples == nullptr || outGain == nullptr || count < OXE_PCM_GAIN_RAMP) return -1;
  if (newGain == 1.0f && prevGain == 1.0f) {
    *outGain = 1.0f;
    return 0;
  }
  int32_t peak = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t m = samples[i] < 0 ? -samples[i] : samples[i];
    if (m > peak) peak = m;
  }
  // Example: a peak of 20000 with a gain of 2.0 would reach 40000, so the gain drops to 32767 /
  // 20000 = 1.638. This happens before the ramp so that the ramp ends on the lowered gain.
  if (peak > 0 && peak * newGain > 32767.0f) newGain = 32767.0f / static_cast<float>(peak);
  int32_t i = 0;
  if (newGain != prevGain) {
    for (; i < OXE_PCM_GAIN_RAMP; ++i) {
      // From 1.0 to 2.0 the steps are 1.1, 1.2 up to 2.0 at the tenth sample. A previous gain
      // above the lowered one can still push early samples past the range, which Limit16 catches.
      const float g = prevGain + (newGain - prevGain) * static_cast<float>(i + 1) / 10.0f;
      samples[i] = Limit16(samples[i] * g);
    }
  }
  for (; i < count; ++i) samples[i] = Limit16(samples[i] * newGain);
  *outGain = newGain;
  return 0;
}

int32_t OXE_PCM_CalcLevel(const int16_t* samples, OXE_PCM_LevelMeter* meter, int32_t count) {
  if (samples == nullptr || meter == nullptr || count <= 0) return -1;
  int64_t squares = 0;
  for (int32_t i = 0; i < count; ++i) {
    // The square of -32768 is 2^30; it is counted as 2^30 - 1.
    squares += samples[i] == -32768 ? 0x3FFFFFFF : samples[i] * samples[i];
  }
  meter->sum += (squares + count / 2) / count;
  if (++meter->frames < kLevelFrames) return 0;

  const int64_t average = (meter->sum + 5) / kLevelFrames;
  // A silent stretch is set to the floor directly, since log10(0) is minus infinity.
  const double db = average == 0 ? -kFullScaleDb : 10.0 * log10(static_cast<double>(average)) - kFullScaleDb;
  const double offset = 10.0 + log10(10.0 * count);
  double index = db > -50.0 ? db / 3.0 + offset : db / 5.0 + offset;
  int32_t level = static_cast<int32_t>(index);
  if (level < 0) level = 0;
  if (level > 10) level = 10;
  meter->level.store(static_cast<int16_t>(level), std::memory_order_relaxed);
  // The two entries are written in turn, so a rise shows in OXE_PCM_GetLevel after one update,
  // while a fall shows only once both entries have been replaced.
  meter->history[meter->next & 1].store(static_cast<int16_t>(level), std::memory_order_relaxed);
  meter->next = (meter->next + 1) & 1;
  meter->sum = 0;
  meter->frames = 0;
  return 0;
}

int32_t OXE_PCM_GetLevel(const OXE_PCM_LevelMeter* meter, int16_t* out) {
  if (meter == nullptr || out == nullptr) return -1;
  const int16_t first = meter->history[0].load(std::memory_order_relaxed);
  const int16_t second = meter->history[1].load(std::memory_order_relaxed);
  *out = first > second ? first : second;
  return 0;
}

void OXE_EnergyQue_Init(OXE_EnergyQue* queue) {
  if (queue == nullptr) return;
  // Counting up from the current count lets a later call finish a queue that an earlier failed
  // allocation left short.
  while (queue->count < OXE_ENERGY_QUE_SIZE) {
    OXE_EnergyNode* node = new (std::nothrow) OXE_EnergyNode();
    if (node == nullptr) {
      OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "OXE_EnergyQue_Init OXE_malloc fail.");
      return;
    }
    node->value = 0;
    node->next = nullptr;
    if (queue->tail == nullptr) {
      queue->head = node;
    } else {
      queue->tail->next = node;
    }
    queue->tail = node;
    queue->count++;
  }
}

void OXE_EnergyQue_Free(OXE_EnergyQue* queue) {
  if (queue == nullptr) return;
  OXE_EnergyNode* node = queue->head;
  while (node != nullptr) {
    OXE_EnergyNode* next = node->next;
    delete node;
    node = next;
  }
  // Resetting the links and the count leaves an empty queue that OXE_EnergyQue_Init can build
  // again.
  queue->head = queue->tail = nullptr;
  queue->count = 0;
  queue->energy = 0;
}

int32_t PCM_EnergyNorm(const int16_t* samples, OXE_EnergyQue* queue, int32_t count) {
  if (samples == nullptr || queue == nullptr) return 0;
  if (count <= 0) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "invalid sample numbers.");
    queue->energy = 0;
    return 0;
  }
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) sum += samples[i];
  // Removing the mean keeps a constant offset in the signal from counting as energy.
  const double mean = static_cast<double>(sum) / count;
  double var = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    const double d = samples[i] - mean;
    var += d * d;
  }
  var /= count;
  // Zero variance keeps 127 and never reaches log10. Example: a variance of 1000000 is 30.3 dB
  // below full scale and gives 30.
  int32_t value = 127;
  if (var > 0.0) {
    const double db = -10.0 * log10(var / kFullScaleSquare);
    value = db <= 0.0 ? 0 : (db >= 127.0 ? 127 : static_cast<int32_t>(db));
  }
  if (queue->count < OXE_ENERGY_QUE_SIZE) {
    queue->energy = 0;
    return 0;
  }
  // The oldest node takes the new value and moves to the tail, so the history slides without any
  // allocation.
  OXE_EnergyNode* oldest = queue->head;
  oldest->value = static_cast<uint8_t>(value);
  if (oldest != queue->tail) {
    queue->head = oldest->next;
    oldest->next = nullptr;
    queue->tail->next = oldest;
    queue->tail = oldest;
  }
  int32_t total = 0;
  for (OXE_EnergyNode* n = queue->head; n != nullptr; n = n->next) total += n->value;
  const int32_t average = total / OXE_ENERGY_QUE_SIZE;
  // Taking the smaller value lets a loud frame show at once while silence has to last. Nine nodes
  // at 20 and a current 127 average to 30 and give 30; nine at 127 and a current 20 give 20.
  queue->energy = static_cast<uint8_t>(average < value ? average : value);
  return queue->energy;
}

int32_t OXE_PCM_GetEnergyNorm(const OXE_EnergyQue* queue, uint8_t* out) {
  if (queue == nullptr || out == nullptr) return -1;
  *out = queue->energy;
  return 0;
}

void OXE_PCM_SelectLoudest(OXE_PCM_MixInput* inputs, int32_t count) {
  if (inputs == nullptr || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) inputs[i].selected = count <= OXE_PCM_LOUDEST ? 1 : 0;
  if (count <= OXE_PCM_LOUDEST) return;
  for (int32_t round = 0; round < OXE_PCM_LOUDEST; ++round) {
    int32_t best = -1;
    for (int32_t i = 0; i < count; ++i) {
      // With more than three inputs and at most two marked so far, a candidate remains in each
      // round, so best is a valid index afterwards.
      if (!inputs[i].selected && (best < 0 || inputs[i].energy >= inputs[best].energy)) best = i;
    }
    inputs[best].selected = 1;
  }
}

void OXE_PCM_Mix(int32_t samples, const int16_t* const* inputs, int16_t* dest,
                 int32_t inputCount) {
  if (inputs == nullptr || dest == nullptr || samples <= 0 || inputCount <= 0 ||
      inputs[0] == nullptr) {
    return;
  }
  // The destination may be the first input itself but not a later one, which this copy would
  // overwrite before it is mixed.
  for (int32_t i = 0; i < samples; ++i) dest[i] = inputs[0][i];
  for (int32_t k = 1; k < inputCount; ++k) {
    const int16_t* in = inputs[k];
    if (in == nullptr) continue;
    for (int32_t i = 0; i < samples; ++i) {
      const int32_t a = dest[i];
      const int32_t b = in[i];
      // Example: 20000 and 20000 give 40000 - 12207 = 27793, and two samples of -32768 give
      // exactly -32768. The product is at most 2^30, so it fits 32 bits.
      const int32_t v = (a < 0 && b < 0) ? a + b + a * b / 32768 : a + b - a * b / 32767;
      dest[i] = Limit16(v);
    }
  }
}

void OXE_PCM_MixLoudest(int32_t samples, OXE_PCM_MixInput* inputs, int32_t* acc,
                        int32_t inputCount) {
  if (inputs == nullptr || acc == nullptr || samples <= 0 || inputCount <= 0) return;
  OXE_PCM_SelectLoudest(inputs, inputCount);
  for (int32_t i = 0; i < samples; ++i) acc[i] = 0;
  for (int32_t k = 0; k < inputCount; ++k) {
    const int16_t* in = inputs[k].samples;
    if (in == nullptr) continue;
    int32_t meanSquare = 0;
    // Dividing each square before adding keeps the sum within 2^30. Small samples vanish: with 160
    // samples, a value of 12 adds 144 / 160 = 0.
    for (int32_t i = 0; i < samples; ++i) meanSquare += in[i] * in[i] / samples;
    // Moves the energy by 1/64 of the difference: from 0 with a mean square of 6400 it becomes
    // 100. The shift rounds down, so a falling energy stops up to 63 above the mean square.
    inputs[k].energy -= (inputs[k].energy - meanSquare) >> 6;
    if (inputs[k].selected) {
      // The sums are not limited to 16 bits; three inputs can reach about 98300 in magnitude.
      for (int32_t i = 0; i < samples; ++i) acc[i] += in[i];
    }
  }
}

}  // extern "C"
