#include "video_engine/video_processing/deflickering.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "support/securec/securec.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

// Quantile probabilities in Q11 (0.05, 0.1, 0.2 ... 0.9, 0.95, 0.97); the
// first and last quantiles are fixed at 0 and 255.
constexpr int32_t kDeflickerProbQ11[12] = {102,  205,  410,  614,  819,  1024,
                                           1229, 1434, 1638, 1843, 1946, 1987};
// Target weights in Q15 of the first nine quantiles (0.5 to 1.0).
constexpr int32_t kDeflickerWeightQ15[9] = {16384, 18432, 20480, 22528, 24576,
                                            26624, 28672, 30720, 32768};
// 90 kHz ticks x 16 (Q4 rates): one interval, and 31 of them.
constexpr int64_t kDeflickerTicksQ4 = 1440000;
constexpr int64_t kDeflickerTicks31Q4 = 44640000;
// Half a period of 90 kHz in Q4 (changes of side per second x 16).
constexpr int64_t kDeflickerHalfPeriodsQ4 = 720000;
// Frame rate (Q4) from which detection is off: 32 frames per second.
constexpr int32_t kDeflickerMaxRateQ4 = 512;
// Side band of the mean brightness around the window's average (Q4).
constexpr int32_t kDeflickerBandQ4 = 160;
// Frequencies in Q4: 2 Hz floor, 100 Hz and 120 Hz, the match tolerance
// and the alias ceiling.
constexpr int64_t kDeflickerMinFreqQ4 = 32;
constexpr int64_t kDeflicker100HzQ4 = 1600;
constexpr int64_t kDeflicker120HzQ4 = 1920;
constexpr int64_t kDeflickerToleranceQ4 = 40;
constexpr int64_t kDeflickerAliasCeilingQ4 = 1960;

#define DEFLICKER_TRACE(...) OXEV_TRACE(kTraceTypeModule, kTraceError, id_, __VA_ARGS__)

}  // namespace

Deflickering::Deflickering() { Reset(); }

void Deflickering::Reset() {
  window_ = 0;
  frame_rate_ = 0;
  known_stamps_ = 0;
  std::memset(mean_history_, 0, sizeof(mean_history_));
  std::memset(timestamp_history_, 0, sizeof(timestamp_history_));
  for (int32_t row = 0; row < kQuantileRows; ++row) {
    quantile_history_[row][0] = 0;
    for (int32_t k = 0; k < 12; ++k) {
      quantile_history_[row][k + 1] = static_cast<uint8_t>((kDeflickerProbQ11[k] * 255 + 1024) >> 11);
    }
    quantile_history_[row][kQuantiles - 1] = 255;
  }
}

int32_t Deflickering::UpdateHistory(uint32_t timestamp, const FrameStats& stats) {
  if (stats.numPixels == 0) return kVpmGeneralError;
  const int32_t mean_q4 = static_cast<int32_t>(static_cast<uint64_t>(stats.sum) * 16 / stats.numPixels);
  std::memmove(mean_history_ + 1, mean_history_, sizeof(mean_history_[0]) * (kMaxWindow - 1));
  std::memmove(timestamp_history_ + 1, timestamp_history_,
               sizeof(timestamp_history_[0]) * (kMaxWindow - 1));
  mean_history_[0] = mean_q4;
  timestamp_history_[0] = timestamp;
  if (known_stamps_ < kMaxWindow) ++known_stamps_;
  // Intervals in 90 kHz ticks; unsigned differences follow the stamp's wrap.
  auto since = [&](int32_t index) -> int64_t {
    return static_cast<uint32_t>(timestamp - timestamp_history_[index]);
  };
  int64_t rate = 0;
  if (known_stamps_ >= kMaxWindow && since(kMaxWindow - 1) > 0) {
    rate = kDeflickerTicks31Q4 / since(kMaxWindow - 1);
  } else if (known_stamps_ >= 2 && since(1) > 0) {
    rate = kDeflickerTicksQ4 / since(1);
  }
  if (rate >= kDeflickerMaxRateQ4) {
    window_ = 0;
    return kDeflickerUndecided;
  }
  window_ = rate == 0 ? 1 : static_cast<int32_t>(rate / 16);
  if (window_ > 1 && known_stamps_ >= window_ && since(window_ - 1) > 0) {
    frame_rate_ = static_cast<int32_t>((window_ - 1) * kDeflickerTicksQ4 / since(window_ - 1));
  } else if (known_stamps_ >= 2 && since(1) > 0) {
    frame_rate_ = static_cast<int32_t>(kDeflickerTicksQ4 / since(1));
  } else {
    frame_rate_ = static_cast<int32_t>(rate);
  }
  return 0;
}

int32_t Deflickering::CheckFlicker() {
  if (window_ < 2 || window_ > kMaxWindow || known_stamps_ < window_) return kDeflickerUndecided;
  int64_t sum = 0;
  for (int32_t i = 0; i < window_; ++i) sum += mean_history_[i];
  const int64_t average = (sum + window_ / 2) / window_;
  // Changes of side along the window, newest to oldest; values inside the
  // band keep the current side.
  int32_t side = 0;
  int32_t changes = 0;
  for (int32_t i = 0; i < window_; ++i) {
    int32_t here = 0;
    if (mean_history_[i] >= average + kDeflickerBandQ4) here = 1;
    if (mean_history_[i] <= average - kDeflickerBandQ4) here = -1;
    if (here != 0 && here != side) {
      ++changes;
      side = here;
    }
  }
  const int64_t span = static_cast<uint32_t>(timestamp_history_[0] - timestamp_history_[window_ - 1]);
  if (span <= 0 || frame_rate_ <= 0) return kDeflickerUndecided;
  const int64_t frequency = changes * kDeflickerHalfPeriodsQ4 / span;
  oscillation_q4_ = frequency;
  if (frequency <= kDeflickerMinFreqQ4) return kDeflickerUndecided;
  // Aliases of the oscillation against the frame rate: R - f, R + f,
  // 2R - f, 2R + f, ... until one lands on the light's flicker or passes it.
  for (int64_t k = 1;; ++k) {
    for (int64_t alias : {k * frame_rate_ - frequency, k * frame_rate_ + frequency}) {
      if (std::llabs(alias - kDeflicker100HzQ4) <= kDeflickerToleranceQ4 ||
          std::llabs(alias - kDeflicker120HzQ4) <= kDeflickerToleranceQ4) {
        return kDeflickerFlicker;
      }
      if (alias >= kDeflickerAliasCeilingQ4) return kDeflickerNoFlicker;
    }
  }
}

void Deflickering::Correct(uint8_t* frame, uint32_t width, uint32_t height,
                           const uint32_t hist[256], uint32_t count) {
  // Quantiles of the sub-sampled rows: the sample at sorted index
  // (count x p) >> 11, read from the histogram.
  uint8_t quantiles[kQuantiles];
  quantiles[0] = 0;
  quantiles[kQuantiles - 1] = 255;
  uint32_t value = 0;
  uint32_t below = hist[0];  // samples with a value up to `value`
  for (int32_t k = 0; k < 12; ++k) {
    const uint32_t index = static_cast<uint32_t>((static_cast<uint64_t>(count) * kDeflickerProbQ11[k]) >> 11);
    while (below <= index && value < 255) below += hist[++value];
    quantiles[k + 1] = static_cast<uint8_t>(value);
  }
  if (memmove_s(quantile_history_[1], sizeof(quantile_history_) - kQuantiles, quantile_history_[0],
                sizeof(quantile_history_) - kQuantiles) != EOK) {
    DEFLICKER_TRACE("memmove_s error");
  }
  std::memcpy(quantile_history_[0], quantiles, kQuantiles);
  // Spread of each quantile over the latest half second.
  int32_t rows = (frame_rate_ + 32) >> 5;
  if (rows > kQuantileRows) rows = kQuantileRows;
  int32_t target_q7[kQuantiles];
  for (int32_t k = 0; k < kQuantiles; ++k) {
    int32_t low = 255;
    int32_t high = 0;
    for (int32_t r = 0; r < rows; ++r) {
      if (quantile_history_[r][k] < low) low = quantile_history_[r][k];
      if (quantile_history_[r][k] > high) high = quantile_history_[r][k];
    }
    target_q7[k] = k < 9 ? (kDeflickerWeightQ15[k] * high + (32768 - kDeflickerWeightQ15[k]) * low) >> 8
                         : high << 7;
  }
  uint8_t map[256];
  for (int32_t j = 1; j < kQuantiles; ++j) {
    const int32_t from = quantiles[j - 1];
    const int32_t to = quantiles[j];
    const int16_t step = to > from ? static_cast<int16_t>((target_q7[j] - target_q7[j - 1]) / (to - from)) : 0;
    int32_t level = target_q7[j - 1];
    for (int32_t x = from; x <= to; ++x, level += step) {
      const int32_t mapped = (level + 64) >> 7;
      map[x] = static_cast<uint8_t>(mapped < 0 ? 0 : (mapped > 255 ? 255 : mapped));
    }
  }
  const size_t samples = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < samples; ++i) frame[i] = map[frame[i]];
}

int32_t Deflickering::ProcessFrame(uint8_t* frame, uint32_t width, uint32_t height,
                                   uint32_t timestamp, FrameStats* stats) {
  if (frame == nullptr) {
    DEFLICKER_TRACE("Null frame pointer");
    return kVpmGeneralError;
  }
  if (width == 0 || height < 2) {
    DEFLICKER_TRACE("Invalid frame size");
    return kVpmGeneralError;
  }
  if (stats == nullptr || !FrameStatsValid(stats)) {
    DEFLICKER_TRACE("Invalid frame stats");
    return kVpmGeneralError;
  }
  UpdateHistory(timestamp, *stats);
  if (CheckFlicker() != kDeflickerFlicker) {
    ClearFrameStats(stats);
    return kVpmOk;
  }
  const uint64_t count = static_cast<uint64_t>(width) * (((height - 1) >> 3) + 1);
  if (count >= kMaxSubsampled) {
    DEFLICKER_TRACE("Subsampled number of pixels too large");
    return kVpmGeneralError;
  }
  uint32_t hist[256] = {};
  for (uint32_t row = 0; row < height; row += 8) {
    const uint8_t* line = frame + static_cast<size_t>(row) * width;
    for (uint32_t x = 0; x < width; ++x) ++hist[line[x]];
  }
  Correct(frame, width, height, hist, static_cast<uint32_t>(count));
  ClearFrameStats(stats);
  return kVpmOk;
}

}  // namespace oxe_engine

#undef DEFLICKER_TRACE
