// Small utilities of the multipoint core: the 32-bit millisecond tick and
// the clock behind it, the host-to-network byte swap, four-character site
// identifiers and the segment size derived from the configured MTU.
#ifndef DATACONF_MCS_MC_MISC_H
#define DATACONF_MCS_MC_MISC_H

#include <atomic>
#include <cstdint>

// Milliseconds since the first call (wall clock; wraps at 32 bits), or the
// installed clock source's tick. Any thread.
uint32_t get_tick_count();
// Sleeps `ms` on the installed clock source (real time by default). The
// engines' idle waits go through it.
void mc_sleep_ms(uint32_t ms);

// Where the tick and the idle sleeps come from. Tests install a virtual
// clock so engines and timers run without real time passing.
struct MC_Clock_Source {
  uint32_t (*tick)(void* context) = nullptr;
  void (*sleep_ms)(void* context, uint32_t ms) = nullptr;
  void* context = nullptr;
};
// Installs `source` (must outlive its use; null returns to real time).
void mc_set_clock_source(const MC_Clock_Source* source);

// A virtual clock: time stands still until advanced; a sleep advances it by
// the time slept (an idle engine cycle costs no real time). Any thread.
class MC_Virtual_Clock {
 public:
  explicit MC_Virtual_Clock(uint32_t start = 0);
  ~MC_Virtual_Clock();  // uninstalls itself when installed
  void install();
  void advance(uint32_t ms) { m_now.fetch_add(ms); }
  void set(uint32_t now) { m_now.store(now); }
  uint32_t now() const { return m_now.load(); }
  uint64_t slept_ms() const { return m_slept.load(); }

 private:
  static uint32_t tick(void* self);
  static void sleep(void* self, uint32_t ms);
  std::atomic<uint32_t> m_now;
  std::atomic<uint64_t> m_slept{0};
  MC_Clock_Source m_source;
  bool m_installed = false;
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
