/*
 * Counts down a random gap, withholds a few quanta, then pays them back in one tick, so between
 * hiccups the quanta run equal the ticks asked for.
 */
#include "examples/loopback_call/device_hiccups.h"

#include <algorithm>

namespace loopback {

DeviceHiccups::DeviceHiccups(uint32_t seed, bool on, const HiccupShape& shape)
    : on_(on), shape_(shape), rng_(seed) {
  std::uniform_int_distribution<int32_t> gap(shape_.minGapQuanta, shape_.maxGapQuanta);
  untilNext_ = gap(rng_);
}

int32_t DeviceHiccups::NextTick() {
  if (!on_) return 1;
  if (lateLeft_ > 0) {
    --lateLeft_;
    if (lateLeft_ > 0) return 0;
    // Caught up: the missed quanta and this tick's, back to back.
    const int32_t run = owed_ + 1;
    owed_ = 0;
    std::uniform_int_distribution<int32_t> gap(shape_.minGapQuanta, shape_.maxGapQuanta);
    untilNext_ = gap(rng_);
    return run;
  }
  // A gap of 34 gives 33 ticks of 1; the 34th starts the hiccup.
  if (--untilNext_ > 0) return 1;
  std::uniform_int_distribution<int32_t> late(shape_.minLateQuanta, shape_.maxLateQuanta);
  owed_ = late(rng_);
  // With 2 owed, the ticks return 0, 0, 3: this one is already late, and the countdown ends on the
  // catch-up tick.
  lateLeft_ = owed_;
  ++hiccups_;
  longestLate_ = std::max(longestLate_, owed_);
  return 0;
}

}  // namespace loopback
