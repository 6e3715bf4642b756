#include "dataconf/mcs/mc_log.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>

#include "support/commonlib/loghelper/log_assister.h"
#include "support/securec/securec.h"

namespace {

// The observer and its context change under the exclusive lock; lines call
// the observer under the shared one, so once the observer is replaced
// nobody runs or reaches the old one, while lines of several threads may
// still be observed at once (an observer may block one of them). The atomic
// lets lines skip the lock while no observer is set.
std::atomic<MC_Log_Observer> g_mc_log_observer{nullptr};
void* g_mc_log_observer_context = nullptr;

// Static storage, never destroyed: lines may be logged during exit.
std::shared_mutex& ObserverLock() {
  alignas(std::shared_mutex) static unsigned char storage[sizeof(std::shared_mutex)];
  static std::shared_mutex* const lock = new (storage) std::shared_mutex();
  return *lock;
}

char g_mc_error_msgs[MC_ERROR_MSG_SLOTS][MC_ERROR_MSG_SLOT_BYTES];
uint32_t g_mc_error_msg_count = 0;
bool g_mc_error_msg_filled = false;
std::atomic<uint32_t> g_mc_log_config{0};

// The file's name without its folders: assertion records name the source
// file, not the checkout it was built in.
const char* ShortFileName(const char* file) {
  if (file == nullptr) return "";
  const char* slash = strrchr(file, '/');
  return slash != nullptr ? slash + 1 : file;
}

}  // namespace

void mc_log_text(const char* module, int32_t level, const char* func, const char* file,
                 int32_t line, const char* text) {
  if (g_mc_log_observer.load(std::memory_order_relaxed) != nullptr) {
    std::shared_lock<std::shared_mutex> hold(ObserverLock());
    const MC_Log_Observer observer = g_mc_log_observer.load(std::memory_order_relaxed);
    if (observer != nullptr) observer(g_mc_log_observer_context, module, level, text);
  }
  DoLog(module, level, kLogModeRaw, func, file, line, "%s", text);
}

void mc_write_log(int32_t level, const char* text) {
  mc_log_text(MC_LOG_MODULE_NORMAL, level, nullptr, nullptr, 0, text);
}

void mc_assert_record(const char* condition, const char* file, int32_t line) {
  char storage[MC_LOG_LINE_CAPACITY];
  MC_Text_Stream record(storage, sizeof(storage), MC_TEXT_STREAM_GROW_STEP);
  record << "[" << ShortFileName(file) << ": " << static_cast<int>(line) << "] failed "
         << condition;
  mc_write_log(MC_LOG_WARNING, record.text());
}

MC_Log_Line::MC_Log_Line(const char* module, int32_t level, const char* func, const char* file,
                         int32_t line)
    : m_stream(m_storage, sizeof(m_storage), MC_TEXT_STREAM_GROW_STEP),
      m_module(module),
      m_func(func),
      m_file(file),
      m_level(level),
      m_line(line) {}

MC_Log_Line::~MC_Log_Line() { mc_log_text(m_module, m_level, m_func, m_file, m_line, m_stream.text()); }

void mc_set_log_observer(MC_Log_Observer observer, void* context) {
  std::unique_lock<std::shared_mutex> hold(ObserverLock());
  g_mc_log_observer_context = context;
  g_mc_log_observer.store(observer, std::memory_order_relaxed);
}

void ResetErrorMsg() {
  (void)memset_s(g_mc_error_msgs, sizeof(g_mc_error_msgs), 0, sizeof(g_mc_error_msgs));
  g_mc_error_msg_count = 0;
  g_mc_error_msg_filled = false;
}

char* GetErrorMsgSlot(uint32_t n) {
  if (n >= MC_ERROR_MSG_SLOTS || g_mc_error_msg_count < n || !g_mc_error_msg_filled) return nullptr;
  return g_mc_error_msgs[n];
}

void set_log_config(uint32_t value) { g_mc_log_config.store(value); }
uint32_t get_log_config() { return g_mc_log_config.load(); }
