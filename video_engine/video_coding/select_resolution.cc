#include "video_engine/video_coding/select_resolution.h"

#include <algorithm>

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {

namespace {

constexpr uint32_t kSizeClasses = 9;
// Upper pixel-count bounds of size classes 0..7; anything larger is class 8.
constexpr uint64_t kSizeClassBounds[kSizeClasses - 1] = {
    90600, 175088, 260000, 356352, 548352, 806400, 1152000, 1920000};
constexpr double kSizeClassReference[kSizeClasses] = {
    56300, 130560, 225280, 307200, 405504, 691200, 921600, 1382400, 2073600};
// kbit/s a size class needs at 30 frames per second, per codec class.
constexpr double kBitRateAt30Fps[2][kSizeClasses] = {
    {420, 580, 735, 900, 1050, 1145, 1488, 2200, 3200},
    {350, 480, 640, 700, 800, 985, 1180, 1635, 2250},
};

// Float to an unsigned count, truncated, clamped to what 32 bits hold (a
// huge rate from the network must not make the conversion undefined).
uint32_t Trunc(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

uint32_t SizeClass(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  for (uint32_t i = 0; i < kSizeClasses - 1; ++i) {
    if (pixels < kSizeClassBounds[i]) return i;
  }
  return kSizeClasses - 1;
}

// The table's rows that its arrays hold. SetScopeTable stores no more; the
// bound is taken again where rows are indexed so that it stands beside
// every read.
uint32_t RowsOf(const VideoScopeTable& table) { return std::min(table.rows, VideoScopeTable::kMaxRows); }

}  // namespace

SelectResolution::SelectResolution(platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {}

void SelectResolution::SetCodecClass(int32_t codecClass, int32_t motionMode) {
  codecClass_ = codecClass;
  motionMode_ = motionMode;
}

void SelectResolution::SetMaxResolution(uint32_t width, uint32_t height) {
  maxWidth_ = width;
  maxHeight_ = height;
}

void SelectResolution::SetScopeTable(const VideoScopeTable& table, int32_t scopeFlag) {
  table_ = table;
  // Rows past the arrays' end would be read later.
  table_.rows = RowsOf(table);
  scopeFlag_ = scopeFlag;
  curListNO_ = table_.rows;
}

void SelectResolution::AddMotionValue(int32_t motionLevel) {
  // Wrapping sums of a value nothing reads are not worth undefined behaviour.
  motionSum_ = static_cast<int32_t>(static_cast<uint32_t>(motionSum_) +
                                    static_cast<uint32_t>(motionLevel));
  if (motionCount_ < INT32_MAX) ++motionCount_;
}

uint32_t SelectResolution::FrameRateFromRow(uint32_t row, double b) const {
  if (row >= VideoScopeTable::kMaxRows) {
    return 0;
  }
  const double fmin = table_.minFrameRate[row];
  const double fmax = table_.maxFrameRate[row];
  const double bmin = table_.minBitRate[row];
  const double bmax = table_.maxBitRate[row];
  // Rates below or above the row's range scale its end point's per-frame
  // cost; written as products so an empty range divides by nothing.
  if (b < bmin) {
    return Trunc(b * fmin / bmin);  // bmin > b >= 0
  }
  if (b > bmax) {
    return bmax > 0.0 ? Trunc(b * fmax / bmax) : Trunc(fmax);
  }
  if (fmin == fmax) {
    return bmin > 0.0 ? Trunc(b * fmin / bmin) : Trunc(fmin);
  }
  // Within the range: linear from (bmin, fmin) to (bmax, fmax); a range of
  // one bit rate is fully funded.
  const double v = bmax > bmin ? Trunc((b - bmin) * (fmax - fmin) / (bmax - bmin) + fmin) : fmax;
  const double r = v > fmin ? v : fmin + 1.0;
  return Trunc(std::min(r, fmax));
}

uint32_t SelectResolution::FrameRateForBitrate(uint32_t width, uint32_t height, double b) const {
  const uint32_t cls = SizeClass(width, height);
  const double ratio = static_cast<double>(uint64_t{width} * height) / kSizeClassReference[cls];
  double f = 1.0;
  if (ratio > 1.1) {
    f = std::min(0.9 * ratio, 1.5);
  } else if (ratio < 0.8) {
    f = std::max(1.2 * ratio, 0.5);
  }
  const int codec = codecClass_ == kCodecClassH264 ? 0 : 1;
  const double r30 = Trunc(kBitRateAt30Fps[codec][cls] * f);
  const double e = r30 / 30.0;  // at least 175 / 30: never zero
  double rate;
  if (b > 25.0 * e) {
    rate = b / e;
  } else {
    // Fewer frames cost more each: the encoder spends more per picture to
    // keep each one watchable.
    double cost;
    if (b > 22.0 * e) {
      cost = 1.05 * e;
    } else if (b > 18.0 * e) {
      cost = 1.15 * e;
    } else if (b > 13.0 * e) {
      cost = 1.25 * e;
    } else if (b > 7.0 * e) {
      cost = 1.35 * e;
    } else {
      cost = 1.4 * e;
    }
    rate = b / cost;
  }
  return Trunc(rate + 0.5);
}

uint32_t SelectResolution::RowFrameRate(uint32_t row, double b) const {
  if (scopeFlag_ != 0) {
    return FrameRateFromRow(row, b);
  }
  if (row >= VideoScopeTable::kMaxRows) {
    return 0;
  }
  return FrameRateForBitrate(table_.width[row], table_.height[row], b);
}

void SelectResolution::ResetListNO(uint32_t b) {
  curListNO_ = 0;
  const uint32_t n = RowsOf(table_);
  if (maxWidth_ == 0 || maxHeight_ == 0 || n <= 1) {
    return;
  }
  while (curListNO_ + 1 < n && RowFrameRate(curListNO_ + 1, b) > table_.minFrameRate[curListNO_ + 1]) {
    ++curListNO_;
  }
}

uint32_t SelectResolution::updateCurListNO(uint32_t b) {
  const uint32_t before = curListNO_;
  const uint32_t n = RowsOf(table_);
  if (curListNO_ >= n) {
    ResetListNO(b);
  }
  // The size model errs towards keeping the current size and towards not
  // stepping up; the table's rule takes the target as it is.
  const double bCur = scopeFlag_ != 0 ? b : static_cast<double>(b) * 11.0 / 10.0;
  const double bNext = scopeFlag_ != 0 ? b : static_cast<double>(b) * 9.0 / 10.0;
  const uint32_t last = VideoScopeTable::kMaxRows - 1;

  if (curListNO_ <= last && RowFrameRate(curListNO_, bCur) < table_.minFrameRate[curListNO_]) {
    upCount_ = 0;
  }
  if (curListNO_ + 1 < n && RowFrameRate(curListNO_ + 1, bNext) > table_.minFrameRate[curListNO_ + 1]) {
    ++upCount_;
  }
  while (curListNO_ >= 1 && curListNO_ <= last &&
         RowFrameRate(curListNO_, bCur) < table_.minFrameRate[curListNO_]) {
    --curListNO_;
  }
  const int64_t now = clock_->NowMs();
  lastCallBitRate_ = b;
  lastCallMs_ = now;
  if (!(b == lastStepUpCheckBitRate_ && now - lastStepUpCheckMs_ < kStepUpHoldMs)) {
    lastStepUpCheckBitRate_ = b;
    lastStepUpCheckMs_ = now;
    if (curListNO_ + 1 < n && (upCount_ > kStepUpCount || allowStepUp_ != 0) &&
        RowFrameRate(curListNO_ + 1, bNext) > table_.minFrameRate[curListNO_ + 1]) {
      ++curListNO_;
      upCount_ = 0;
    }
  }
  if (curListNO_ != before) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1, "m_curListNO: %d", static_cast<int>(curListNO_));
  }
  return curListNO_;
}

bool SelectResolution::LevelAtSize(uint32_t width, uint32_t height, uint32_t* bitRate,
                                   uint32_t* frameRate) const {
  const uint32_t n = RowsOf(table_);
  if (n == 0 || bitRate == nullptr || frameRate == nullptr) return false;
  uint32_t row = n - 1;
  for (uint32_t i = 0; i < n; ++i) {
    if ((table_.width[i] == width && table_.height[i] == height) ||
        (table_.width[i] == height && table_.height[i] == width)) {
      row = i;
      break;
    }
  }
  if (table_.maxBitRate[row] != 0) *bitRate = std::min(*bitRate, table_.maxBitRate[row]);
  const uint32_t r = RowFrameRate(row, *bitRate);
  *frameRate = std::min(std::max(r, table_.minFrameRate[row]), table_.maxFrameRate[row]);
  return true;
}

uint32_t SelectResolution::GetResolution(uint32_t* bitRate, uint32_t* width, uint32_t* height,
                                         uint32_t* frameRate, int32_t allowStepUp) {
  if (bitRate == nullptr || width == nullptr || height == nullptr || frameRate == nullptr) {
    return 0;
  }
  allowStepUp_ = allowStepUp;
  const uint32_t row = updateCurListNO(*bitRate);
  const uint32_t r = RowFrameRate(row, *bitRate);
  *width = table_.width[row];
  *height = table_.height[row];
  *frameRate = std::min(std::max(r, table_.minFrameRate[row]), table_.maxFrameRate[row]);
  *bitRate = std::min(*bitRate, table_.maxBitRate[row]);
  lastWidth_ = *width;
  lastHeight_ = *height;
  lastFrameRate_ = *frameRate;
  return r;
}

}  // namespace oxe_engine
