// The scheduler hiccups of a loaded machine, scripted for a call on virtual
// time: now and then a side's audio thread runs late by a few quanta, then
// catches up by running the quanta it missed back to back (late, then
// bunched device callbacks), as the virtual device does in real time.
// Repeatable: one seed, one pattern.
#ifndef EXAMPLES_LOOPBACK_CALL_DEVICE_HICCUPS_H
#define EXAMPLES_LOOPBACK_CALL_DEVICE_HICCUPS_H

#include <cstdint>
#include <random>

namespace loopback {

struct HiccupShape {
  int32_t minGapQuanta = 34;   // quanta between hiccups (about 0.2 s at 256 frames, 44.1 kHz)
  int32_t maxGapQuanta = 172;  // (about 1 s)
  int32_t minLateQuanta = 1;   // how late the thread runs
  int32_t maxLateQuanta = 2;
};

class DeviceHiccups {
 public:
  // `on` false: every tick runs one quantum.
  DeviceHiccups(uint32_t seed, bool on, const HiccupShape& shape = HiccupShape());

  // Quanta the device runs at the next tick (ticks are the device's quantum
  // periods, asked for in order): 1 normally, 0 while the thread is late,
  // then 1 + the quanta it missed.
  int32_t NextTick();

  uint64_t hiccups() const { return hiccups_; }
  int32_t longestLate() const { return longestLate_; }

 private:
  bool on_;
  HiccupShape shape_;
  std::mt19937 rng_;
  int32_t untilNext_ = 0;  // ticks before the next hiccup starts
  int32_t lateLeft_ = 0;   // ticks of the current hiccup still late
  int32_t owed_ = 0;       // quanta missed in the current hiccup
  uint64_t hiccups_ = 0;
  int32_t longestLate_ = 0;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_DEVICE_HICCUPS_H
