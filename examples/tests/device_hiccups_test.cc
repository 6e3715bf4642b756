// The scripted hiccups of a virtual-time call: late, then bunched quanta,
// never a quantum lost or added, and one pattern per seed.
#include <gtest/gtest.h>

#include <vector>

#include "examples/loopback_call/device_hiccups.h"

namespace loopback {
namespace {

std::vector<int32_t> Ticks(uint32_t seed, bool on, int n) {
  DeviceHiccups h(seed, on);
  std::vector<int32_t> out;
  for (int i = 0; i < n; ++i) out.push_back(h.NextTick());
  return out;
}

TEST(DeviceHiccupsTest, LateThenBunchedAndTheDeviceKeepsItsTime) {
  const int n = 20000;  // about two minutes of 5.8 ms quanta
  DeviceHiccups h(11, true);
  int64_t run = 0;
  int32_t late = 0;
  int32_t longest = 0;
  for (int i = 0; i < n; ++i) {
    const int32_t q = h.NextTick();
    run += q;
    ASSERT_LE(run, i + 1) << "never ahead of the device clock";
    if (q == 0) {
      ++late;
    } else {
      if (late > 0) {
        EXPECT_EQ(q, late + 1) << "catches up exactly what it missed";
        longest = std::max(longest, late);
      }
      EXPECT_EQ(run, i + 1) << "a tick that runs leaves nothing owed";
      late = 0;
    }
  }
  EXPECT_GT(h.hiccups(), 100u);
  EXPECT_EQ(h.longestLate(), longest);
  EXPECT_GE(longest, 1);
  EXPECT_LE(longest, HiccupShape().maxLateQuanta);
  EXPECT_EQ(Ticks(11, true, 5000), Ticks(11, true, 5000)) << "one seed, one pattern";
  EXPECT_NE(Ticks(11, true, 5000), Ticks(12, true, 5000));
  EXPECT_EQ(Ticks(11, false, 100), std::vector<int32_t>(100, 1)) << "off: one quantum a tick";
}

}  // namespace
}  // namespace loopback
