#include "dataconf/mcs/mc_misc.h"

#include <sys/time.h>
#include <time.h>

#include <cstring>
#include <mutex>

#include "dataconf/mcs/mc_conf.h"
#include "dataconf/mcs/mc_log.h"

namespace {

std::atomic<const MC_Clock_Source*> g_mc_clock_source{nullptr};
std::atomic<uint16_t> g_mc_cached_mtu{0};

uint32_t RealTickCount() {
  static std::once_flag base_once;
  static time_t base_seconds = 0;
  struct timeval now = {};
  gettimeofday(&now, nullptr);
  std::call_once(base_once, [&now] { base_seconds = now.tv_sec; });
  const uint64_t ms = static_cast<uint64_t>(now.tv_sec - base_seconds) * 1000u +
                      static_cast<uint64_t>(now.tv_usec) / 1000u;
  return static_cast<uint32_t>(ms);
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
  const MC_Clock_Source* source = g_mc_clock_source.load(std::memory_order_acquire);
  if (source != nullptr && source->tick != nullptr) return source->tick(source->context);
  return RealTickCount();
}

void mc_sleep_ms(uint32_t ms) {
  const MC_Clock_Source* source = g_mc_clock_source.load(std::memory_order_acquire);
  if (source != nullptr && source->sleep_ms != nullptr) {
    source->sleep_ms(source->context, ms);
    return;
  }
  struct timespec wait = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void mc_set_clock_source(const MC_Clock_Source* source) {
  g_mc_clock_source.store(source, std::memory_order_release);
}

MC_Virtual_Clock::MC_Virtual_Clock(uint32_t start) : m_now(start) {
  m_source.tick = &MC_Virtual_Clock::tick;
  m_source.sleep_ms = &MC_Virtual_Clock::sleep;
  m_source.context = this;
}

MC_Virtual_Clock::~MC_Virtual_Clock() {
  if (m_installed) mc_set_clock_source(nullptr);
}

void MC_Virtual_Clock::install() {
  m_installed = true;
  mc_set_clock_source(&m_source);
}

uint32_t MC_Virtual_Clock::tick(void* self) { return static_cast<MC_Virtual_Clock*>(self)->m_now.load(); }

void MC_Virtual_Clock::sleep(void* self, uint32_t ms) {
  MC_Virtual_Clock* clock = static_cast<MC_Virtual_Clock*>(self);
  clock->m_now.fetch_add(ms);
  clock->m_slept.fetch_add(ms);
}

void* byte_stream_swap(void* data, uint32_t length) {
  if (data == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "data is nullptr";
    return nullptr;
  }
  if (length < 2 || !HostIsLittleEndian()) return data;
  unsigned char* bytes = static_cast<unsigned char*>(data);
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
    if (!IsSiteByte(c)) return 0;
    out[i] = static_cast<char>(c);
  }
  return 1;
}

uint16_t get_max_segment_size() {
  uint16_t mtu = g_mc_cached_mtu.load();
  if (mtu == 0) {
    uint32_t configured = GetConfUInt("ms", "mtu", MC_MTU_DEFAULT);
    if (configured < MC_MTU_MIN) configured = MC_MTU_MIN;
    if (configured > MC_MTU_MAX) configured = MC_MTU_MAX;
    mtu = static_cast<uint16_t>(configured);
    g_mc_cached_mtu.store(mtu);
  }
  return static_cast<uint16_t>(mtu - MC_SEGMENT_OVERHEAD);
}

void mc_reset_max_segment_size() { g_mc_cached_mtu.store(0); }
