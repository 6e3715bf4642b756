/*
 * Computes the wait before the next frame from JbPacingInput alone, keeping no state between
 * calls. Both functions mostly pick a rate from the frame rate and the waiting frames and return
 * 1000 divided by it, and both shorten waits of 151 ms or more when the frame counts allow.
 */
#include "transport/recovery/jitter_buffer/jitter_pacing.h"

#include <algorithm>

namespace trox {

namespace {

constexpr uint32_t kSlowRate = 5;
constexpr uint32_t kRateForGap = 8;
constexpr uint32_t kManyWaiting = 5;
constexpr int32_t kLongInterval = 151;
constexpr uint32_t kMinSpread = 7;
constexpr uint32_t kMaxSpread = 1000;
constexpr int32_t kNoRateInterval = 33;
constexpr int32_t kMaxProtectMs = 2500;
constexpr int32_t kProtectMarginMs = 100;

// Seven frames or more give at most 142 ms, below kLongInterval; the upper bound keeps 1000 /
// frames from reaching 0.
bool Spreads(uint32_t frames) { return frames >= kMinSpread && frames <= kMaxSpread; }

// Average rates of 11 to 20 need more than 10 fps, above 20 more than 20,
// before output may go quick.
uint32_t QuickRateThreshold(uint32_t averageRate) {
  if (averageRate <= 10) return 0;
  if (averageRate <= 20) return 10;
  return 20;
}

}  // namespace

int32_t JbNormalInterval(const JbPacingInput& in) {
  const uint32_t r = in.frameRate;
  const uint32_t k = in.okWaiting;
  const int32_t base = (in.jitter + 1000) / static_cast<int32_t>(r + 1);
  if (r <= kSlowRate) {
    if (k > kManyWaiting) return static_cast<int32_t>(1000 / k);
  } else if (r >= kRateForGap && k < in.protect) {
    // Too few frames wait, so output slows a little: 30 fps gives g = 27 and 37 ms instead of 33.
    const uint32_t g = std::max<uint32_t>(
        1, std::max<uint32_t>(r - 5, static_cast<uint32_t>(0.9 * r)));
    if (g <= 6 && Spreads(k)) return static_cast<int32_t>(1000 / k);
    return static_cast<int32_t>(1000 / g);
  }
  if (k == 0) return base;
  int32_t t = std::min<int32_t>(static_cast<int32_t>(in.spacingMs), base);
  t = std::max<int32_t>(t, r != 0 ? static_cast<int32_t>(1000 / r) : kNoRateInterval);
  const uint32_t s = k + r != 0 ? k + r : 1;
  // With r = 5, k = 3, jitter 100 and spacing 200, t is 200 and s = 8 cuts it to 125.
  if (t >= kLongInterval && Spreads(s)) return static_cast<int32_t>(1000 / s);
  return t;
}

int32_t JbCatchUpInterval(const JbPacingInput& in, bool& quick) {
  const uint32_t r = in.frameRate != 0 ? in.frameRate : 1;
  const uint32_t k = in.okWaiting;
  const int32_t j = in.jitter;
  // The added 1 avoids dividing by zero jitter. At r = 30 and j = 99, 3 waiting frames give e =
  // 33, while 9 give -33, which selects fast2 and 28 ms.
  const int64_t drain = static_cast<int64_t>(r) - static_cast<int64_t>(k) * 1000 / (j + 1);
  const int64_t e = static_cast<int64_t>(1000 / r) + drain * 1000 / (static_cast<int64_t>(r) * r);
  const uint32_t fast1 = std::max<uint32_t>(1, std::min<uint32_t>(r + 3, static_cast<uint32_t>(1.2 * r)));
  uint32_t fast2 = std::max<uint32_t>(1, std::min<uint32_t>(r + 5, static_cast<uint32_t>(1.25 * r)));
  const int32_t protectMs = j > kMaxProtectMs ? kMaxProtectMs : j + kProtectMarginMs;
  quick = false;
  // At r = 30 and j = 100 the protected 200 ms equal 6 frames, so quick needs 7 waiting.
  if (static_cast<double>(k) - static_cast<double>(protectMs) * r / 1000.0 >= 1.0 &&
      !in.dataChannel && r > QuickRateThreshold(in.averageRate)) {
    quick = true;
    if (in.quickActive) {
      quick = false;
      fast2 = std::max<uint32_t>(1, std::min<uint32_t>(r + 8, static_cast<uint32_t>(1.5 * r)));
    }
  }
  // r - 5 is chosen only above 15 fps, so the unsigned subtraction cannot wrap.
  uint32_t g = 0.67 * r < static_cast<double>(r) - 5 ? r - 5 : static_cast<uint32_t>(0.67 * r);
  g = std::max<uint32_t>(g, 1);
  int64_t interval = 0;
  if (e < 0) {
    interval = 1000 / fast2;
  } else {
    interval = 1000 / fast1;
    if (e >= interval) interval = std::min<int64_t>(e, 1000 / g);
  }
  if (interval >= kLongInterval && Spreads(k)) interval = 1000 / k;
  return static_cast<int32_t>(interval);
}

}  // namespace trox
