/*
 * Carries the shared lifetime and logging base of the core's objects, a bounds-checked byte buffer
 * and a scope timer. An object is born with a count of one and deletes itself when
 * release_reference brings that to zero; its destructor clears the validity mark and logs any
 * count left over. The buffer keeps its pointer, data length, allocated size and ownership flag in
 * step, so that allocation, writing, detaching and destruction agree on who frees the memory.
 * Failures are logged and shown in return values, not thrown.
 */
#include "dataconf/mcs/mc_object.h"

#include <cstdio>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"

namespace {

void LogSecureFailure(int ret) {
  MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

}  // namespace

// ---- MC_Object -------------------------------------------------------------

MC_Object::MC_Object() {
  errno_t ret = memset_s(m_obj_key, sizeof(m_obj_key), 0, sizeof(m_obj_key));
  if (ret != EOK) LogSecureFailure(ret);
  ret = memset_s(m_obj_class, sizeof(m_obj_class), 0, sizeof(m_obj_class));
  if (ret != EOK) LogSecureFailure(ret);
  // The number is the low 16 bits of the address: an object at 0x7f001234 becomes "obj_4660". Two
  // objects can therefore share a key, which is good for log lines but not for identity.
  const int len = snprintf(m_obj_key, sizeof(m_obj_key), "obj_%u",
                           static_cast<unsigned>(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(this))));
  if (len <= 0) MC_LOG(MC_LOG_WARNING) << "snprintf_s failed.";
}

MC_Object::~MC_Object() {
  // Cleared before anything else so that check_magic answers false from here on.
  m_magic.store(0);
  const int32_t count = m_ref_cnt.load();
  if (count != 0) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << m_obj_key << "]abnormal release_reference ref_cnt="
                           << count;
  }
}

int MC_Object::add_reference() {
  const int32_t count = m_ref_cnt.fetch_add(1, std::memory_order_relaxed) + 1;
  // Kept in 64 bits because the steps 255, 4095, 65535 and so on reach 4294967295, beyond the
  // 32-bit count.
  int64_t threshold = m_warning_threshold.load(std::memory_order_relaxed);
  // Only the thread that moves the threshold logs, so each level warns once.
  while (count > threshold) {
    // A failed exchange reloads threshold, so the loop tests again and stops if another thread has
    // already raised it past this count.
    if (m_warning_threshold.compare_exchange_weak(threshold, threshold * 16 + 15)) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << m_obj_key << "]add_reference ref_cnt=" << count;
      break;
    }
  }
  return count;
}

int MC_Object::release_reference() {
  int32_t count = m_ref_cnt.load(std::memory_order_relaxed);
  // A compare-and-swap loop instead of a plain subtraction, so a surplus release cannot push the
  // count below zero. The acquire-release order makes other threads' earlier writes visible to the
  // one that deletes.
  do {
    if (count < 1) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << m_obj_key << "]release_reference exception ref_cnt = "
                             << count;
      return count;
    }
  } while (!m_ref_cnt.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
  // After this line the object may be gone, so the return value uses only the local count.
  if (count - 1 == 0) delete this;
  return count - 1;
}

void MC_Object::on_post_message(uint32_t, void*) {}

void MC_Object::on_schedule(uint32_t, uint64_t, uint32_t) {}

bool MC_Object::check_magic() {
  if (m_magic.load() != MC_OBJECT_MAGIC) {
    MC_ASSERT_TEXT(false, "m_magic == 5621");
    return false;
  }
  return m_ref_cnt.load() > 0;
}

void MC_Object::set_obj_key(const char* key) {
  errno_t ret = memset_s(m_obj_key, sizeof(m_obj_key), 0, sizeof(m_obj_key));
  if (ret == EOK && key != nullptr) {
    // The limit of size - 1 makes strncpy_s cut a longer key and still terminate it, where a limit
    // of the full size would make it fail.
    ret = strncpy_s(m_obj_key, sizeof(m_obj_key), key, sizeof(m_obj_key) - 1);
  }
  if (ret != EOK) LogSecureFailure(ret);
}

void MC_Object::set_obj_class(const char* obj_class) {
  errno_t ret = memset_s(m_obj_class, sizeof(m_obj_class), 0, sizeof(m_obj_class));
  if (ret == EOK && obj_class != nullptr) {
    ret = strncpy_s(m_obj_class, sizeof(m_obj_class), obj_class, sizeof(m_obj_class) - 1);
  }
  if (ret != EOK) LogSecureFailure(ret);
}

// ---- MC_Data ---------------------------------------------------------------

MC_Data::MC_Data() = default;

MC_Data::MC_Data(uint32_t length) { (void)allocate_buffer(length); }

MC_Data::~MC_Data() {
  if (m_owner) delete[] m_data;
  m_data = nullptr;
  m_length = 0;
  m_size = 0;
}

uint8_t* MC_Data::allocate_buffer(uint32_t length) {
  // Zero and oversized requests return before the old buffer is touched, so it stays usable. When
  // memory runs out further down, the old buffer is already freed and the object is left empty.
  if (length == 0) return nullptr;
  if (length > MC_DATA_MAX_LENGTH) {
    MC_LOG(MC_LOG_WARNING) << "allocate_buffer failed. buffer size=" << length;
    return nullptr;
  }
  if (m_owner) delete[] m_data;
  m_data = nullptr;
  m_length = 0;
  m_size = 0;
  m_owner = false;
  const uint32_t size = length + MC_DATA_SPARE;
  m_data = new (std::nothrow) uint8_t[size];
  if (m_data == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "allocate_buffer failed. Insufficient memory: " << length;
    return nullptr;
  }
  (void)memset_s(m_data, size, 0, size);
  // The length counts as filled at once: after allocate_buffer(100) the size is 108 and append
  // starts at 100, so only the 8 spare bytes are left for it.
  m_length = length;
  m_size = size;
  m_owner = true;
  return m_data;
}

uint32_t MC_Data::write(uint32_t position, const void* source, uint32_t count) {
  if (m_data == nullptr || m_size == 0 || source == nullptr || count == 0) return 0;
  // Added in 64 bits, since position 4294967295 plus 2 would wrap to 1 in 32 bits and pass. The
  // bound is the allocated size, so the spare bytes may be written; m_length does not move here.
  if (static_cast<uint64_t>(position) + count > m_size) return 0;
  const errno_t ret = memcpy_s(m_data + position, m_size - position, source, count);
  if (ret != EOK) LogSecureFailure(ret);
  return count;
}

uint32_t MC_Data::append(const void* source, uint32_t count) {
  const uint32_t written = write(m_length, source, count);
  m_length += written;
  return written;
}

// The caller must fetch data() beforehand, because the pointer is lost here, and must free it with
// delete[].
void MC_Data::detach_buffer() {
  m_data = nullptr;
  m_length = 0;
  m_size = 0;
  m_owner = false;
}

// ---- MC_Funcion_Timeout ----------------------------------------------------

MC_Funcion_Timeout::MC_Funcion_Timeout(const char* name, uint32_t limit_ms)
    : m_name(name), m_start(get_tick_count()), m_limit(limit_ms) {}

MC_Funcion_Timeout::~MC_Funcion_Timeout() {
  // Unsigned subtraction stays right when the tick counter wraps: a start of 4294967290 and a
  // current tick of 10 give 16.
  const uint32_t elapsed = get_tick_count() - m_start;
  MC_LOG(elapsed > m_limit ? MC_LOG_WARNING : MC_LOG_DEBUG)
      << "exec " << m_name << " timeout=" << elapsed;
}

void MC_Funcion_Timeout::check_timeout(const char* text, uint32_t limit_ms) const {
  // Measures from construction and does not restart the watch, so successive checks report
  // cumulative time. The limit is the argument, not the one given to the constructor.
  const uint32_t elapsed = get_tick_count() - m_start;
  if (elapsed > limit_ms) {
    MC_LOG(MC_LOG_WARNING) << "exec " << m_name << " " << text << " timeout=" << elapsed;
  }
}
