/*
 * Provides time, byte-order, site-identifier and segment-size helpers. Tick and sleep read the
 * same installed clock pointer, so mc_use_clock redirects both together. The other shared state is
 * the cached MTU, where 0 stands for not yet read.
 */
#include "dataconf/mcs/mc_misc.h"

#include <cstring>
#include <mutex>

#include "dataconf/mcs/mc_conf.h"
#include "dataconf/mcs/mc_log.h"

namespace {

std::atomic<platform::os::Clock*> g_mc_clock{nullptr};
std::atomic<uint16_t> g_mc_cached_mtu{0};

// The default tick: milliseconds of the monotonic clock since the first
// call, so a step of the wall clock neither freezes nor jumps the timers.
uint32_t MonotonicTickCount() {
  platform::os::Clock* monotonic = platform::os::Clock::Monotonic();
  static const int64_t base_ms = monotonic->NowMs();
  // The cast wraps after about 49.7 days, so two ticks compare correctly only by their unsigned
  // difference.
  return static_cast<uint32_t>(monotonic->NowMs() - base_ms);
}

bool IsSiteByte(unsigned char c) {
  return c == 0 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool HostIsLittleEndian() {
  const uint16_t probe = 1;
  unsigned char first = 0;
  memcpy(&first, &probe, 1);
  return first == 1;
}

}  // namespace

uint32_t get_tick_count() {
  platform::os::Clock* clock = g_mc_clock.load(std::memory_order_acquire);
  if (clock != nullptr) return static_cast<uint32_t>(clock->NowMs());
  return MonotonicTickCount();
}

void mc_sleep_ms(uint32_t ms) {
  platform::os::Clock* clock = g_mc_clock.load(std::memory_order_acquire);
  if (clock == nullptr) clock = platform::os::Clock::Monotonic();
  // Widening before the multiplication keeps sleeps above 4294967 ms from overflowing 32 bits.
  clock->SleepUs(static_cast<int64_t>(ms) * 1000);
}

void mc_use_clock(platform::os::Clock* clock) {
  // The release store pairs with the acquire loads above, so a thread that sees the pointer also
  // sees the clock as it was set up before.
  g_mc_clock.store(clock, std::memory_order_release);
}

void* byte_stream_swap(void* data, uint32_t length) {
  if (data == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "data is nullptr";
    return nullptr;
  }
  if (length < 2 || !HostIsLittleEndian()) return data;
  unsigned char* bytes = static_cast<unsigned char*>(data);
  // The length check above also keeps length - 1 from wrapping at 0. With an odd length the middle
  // byte stays where it is.
  for (uint32_t i = 0, j = length - 1; i < j; ++i, --j) {
    const unsigned char first = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = first;
  }
  return data;
}

int pack_site_id(const char* text, uint32_t* out) {
  if (out == nullptr) return 0;
  *out = 0;
  if (text == nullptr) return 1;
  unsigned char bytes[4] = {0, 0, 0, 0};
  // Short text is padded with zero bytes: "AB" becomes 0x41420000, which unpack_site_id turns back
  // into "AB".
  for (int i = 0; i < 4 && text[i] != '\0'; ++i) bytes[i] = static_cast<unsigned char>(text[i]);
  *out = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  return 1;
}

int unpack_site_id(uint32_t value, char* out) {
  if (out == nullptr) return 0;
  out[4] = '\0';
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = static_cast<unsigned char>(value >> (24 - 8 * i));
    // On this failure the bytes before the refused one are already in out.
    if (!IsSiteByte(c)) return 0;
    out[i] = static_cast<char>(c);
  }
  return 1;
}

uint16_t get_max_segment_size() {
  uint16_t mtu = g_mc_cached_mtu.load();
  if (mtu == 0) {
    uint32_t configured = GetConfUInt("ms", "mtu", MC_MTU_DEFAULT);
    // Clamping happens before the narrowing to 16 bits, so 70000 becomes 1500 and not 4464. It
    // also keeps the stored value from being 0, which would read as an empty cache.
    if (configured < MC_MTU_MIN) configured = MC_MTU_MIN;
    if (configured > MC_MTU_MAX) configured = MC_MTU_MAX;
    mtu = static_cast<uint16_t>(configured);
    g_mc_cached_mtu.store(mtu);
  }
  return static_cast<uint16_t>(mtu - MC_SEGMENT_OVERHEAD);
}

void mc_reset_max_segment_size() { g_mc_cached_mtu.store(0); }
