#include "dataconf/docshare/ds_record_callback.h"

#include <cstring>

#include "dataconf/component_contract.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"
#include "support/thread/callback_slot.h"

#define DS_REC_LOG(level) MC_LOG(level) << "[TCSS]"

CDsRecordCallback::CDsRecordCallback(platform::os::Clock* clock) : m_clock(clock) {
  const errno_t err = memset_s(m_block, sizeof(m_block), 0, sizeof(m_block));
  if (err != 0) DS_REC_LOG(MC_LOG_WARNING) << "secure function return=" << err;
}

CDsRecordCallback::~CDsRecordCallback() {
  // A body still running ends before the members go.
  if (m_running.load()) (void)StopTask(0xFFFFFFFFu);
  uint8_t* buffer = nullptr;
  memcpy(&buffer, m_block + 8, sizeof(buffer));
  delete[] buffer;
}

void CDsRecordCallback::SetCallback(ComRecordCallback callback) {
  MC_Lock_Guard hold(m_cs);
  m_callback = callback;
}

uint32_t CDsRecordCallback::StartTask() {
  DS_REC_LOG(MC_LOG_INFO) << "==> CDsRecordCallback::StartTask()This:" << reinterpret_cast<uintptr_t>(this);
  m_quit.store(false);
  m_wake.reset();
  m_running.store(true);
  uint32_t result = 0;
  if (!create()) {
    m_running.store(false);
    result = 440000003;
  }
  DS_REC_LOG(MC_LOG_INFO) << "<== CDsRecordCallback::StartTask()  ret:" << result;
  return result;
}

uint32_t CDsRecordCallback::StopTask(uint32_t time_out) {
  DS_REC_LOG(MC_LOG_INFO) << "==> CDsRecordCallback::StopTask() dwTimeout:" << time_out
                          << ", This:" << reinterpret_cast<uintptr_t>(this);
  // Wake the body's sleep first: it then waits for the stop flag in short
  // steps and ends at once, long before the time-out would have it
  // cancelled.
  m_quit.store(true);
  m_wake.set();
  const uint32_t result = stop(time_out) ? 1 : 0;
  // Ended, or cancelled after the time-out: either way the next start
  // makes a new body.
  m_running.store(false);
  DS_REC_LOG(MC_LOG_INFO) << "<== CDsRecordCallback::StopTask()  ret:" << result
                          << ", This:" << reinterpret_cast<uintptr_t>(this);
  return result;
}

uint32_t CDsRecordCallback::NowMs() const {
  // The wrap of the 32-bit tick is harmless: only differences are used.
  return m_clock != nullptr ? static_cast<uint32_t>(m_clock->NowMs()) : get_tick_count();
}

void CDsRecordCallback::Sleep(uint32_t ms) {
  if (m_clock == nullptr) {
    (void)m_wake.wait(ms);
    return;
  }
  // A clock's sleep cannot be woken: take a wake-up already given instead
  // of sleeping through it.
  if (m_wake.wait(0) != 0) return;
  m_clock->SleepUs(static_cast<int64_t>(ms) * 1000);
}

void CDsRecordCallback::thread_run() {
  DS_REC_LOG(MC_LOG_INFO) << "==> CDsRecordCallback::thread_run() start";
  uint32_t last = 0;
  while (!is_stop_requested()) {
    const uint32_t elapsed = NowMs() - last;
    uint32_t sleep_ms =
        elapsed < DS_RECORD_PERIOD_MS - DS_RECORD_MIN_SLEEP_MS ? DS_RECORD_PERIOD_MS - elapsed : DS_RECORD_MIN_SLEEP_MS;
    // A stop is on its way: its flag is raised right after the wake, so
    // wait for it in short steps rather than a whole period.
    if (m_quit.load()) sleep_ms = 1;
    Sleep(sleep_ms);
    last = NowMs();
    if (is_stop_requested()) break;
    if (m_pending.load() != 0) {
      // Read under the lock, called without it: the application may
      // register again (or call any export) from inside. The call is marked
      // as one into the application.
      ComRecordCallback callback = nullptr;
      {
        MC_Lock_Guard hold(m_cs);
        callback = m_callback;
      }
      if (callback != nullptr) {
        rtc_thread::CallOutMark in_callback;
        callback(IID_COMPONENT_WB, m_block);
      }
      m_pending.store(0);
    }
  }
  DS_REC_LOG(MC_LOG_INFO) << "<== CDsRecordCallback::thread_run() finish";
}
