// Small utilities of the multipoint core: the 32-bit millisecond tick and
// the clock behind it, the host-to-network byte swap, four-character site
// identifiers and the segment size derived from the configured MTU.
#ifndef DATACONF_MCS_MC_MISC_H
#define DATACONF_MCS_MC_MISC_H

#include <atomic>
#include <cstdint>

#include "platform/os/step_clock.h"

// Milliseconds since the first call (wraps at 32 bits) of the conference's
// clock, or the installed clock's milliseconds. Any thread.
uint32_t get_tick_count();
// Sleeps `ms` on the conference's clock. The engines' idle waits go through
// it.
void mc_sleep_ms(uint32_t ms);

// The conference's clock: by default platform::os::Clock::Monotonic(), real
// time even while a step driver runs the rest of the process on virtual
// time (the conference's peers and servers keep real time). Tests install
// a clock of their own, typically a ManualClock whose sleeps advance it
// (kSleepAdvances) so engines and timers run without real time passing.
// `clock` must outlive its use; null returns to the default.
void mc_use_clock(platform::os::Clock* clock);

// Installs a clock for the life of the object (or from use() on), then the
// default again.
class MC_Scoped_Clock {
 public:
  MC_Scoped_Clock() = default;
  explicit MC_Scoped_Clock(platform::os::Clock* clock) { use(clock); }
  ~MC_Scoped_Clock() {
    if (m_used) mc_use_clock(nullptr);
  }
  MC_Scoped_Clock(const MC_Scoped_Clock&) = delete;
  MC_Scoped_Clock& operator=(const MC_Scoped_Clock&) = delete;
  void use(platform::os::Clock* clock) {
    mc_use_clock(clock);
    m_used = true;
  }

 private:
  bool m_used = false;
};

// Reverses `length` bytes in place on a little-endian host (big-endian
// order for PDU fields); answers `data`. Null logs and answers null.
void* byte_stream_swap(void* data, uint32_t length);

// Up to four characters, the first in the most significant byte. Answers 1.
int pack_site_id(const char* text, uint32_t* out);
// The four bytes, most significant first, and a terminator into out[0..4];
// 0 at the first byte that is neither an ASCII letter, digit nor 0.
int unpack_site_id(uint32_t value, char* out);

constexpr uint16_t MC_MTU_DEFAULT = 1200;
constexpr uint16_t MC_MTU_MIN = 576;
constexpr uint16_t MC_MTU_MAX = 1500;
constexpr uint16_t MC_SEGMENT_OVERHEAD = 60;
// MTU ("ms"/"mtu" of the settings file, default 1200, clamped to 576..1500,
// read once) minus 60.
uint16_t get_max_segment_size();
// Forgets the cached MTU so the next call reads the settings again (tests).
void mc_reset_max_segment_size();

#endif  // DATACONF_MCS_MC_MISC_H
