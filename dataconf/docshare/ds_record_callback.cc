#include "dataconf/docshare/ds_record_callback.h"

#include <cstring>

#include "dataconf/component_contract.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "support/securec/securec.h"

#define DS_REC_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// The millisecond tick and an event wait.
class TickClock : public IDsRecordClock {
 public:
  uint32_t NowMs() override { return get_tick_count(); }
  void Sleep(uint32_t ms, MC_Event* wake) override { (void)wake->wait(ms); }
};

TickClock g_tick_clock;

}  // namespace

CDsRecordCallback::CDsRecordCallback(IDsRecordClock* clock) : m_clock(clock != nullptr ? clock : &g_tick_clock) {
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

void CDsRecordCallback::thread_run() {
  DS_REC_LOG(MC_LOG_INFO) << "==> CDsRecordCallback::thread_run() start";
  uint32_t last = 0;
  while (!is_stop_requested()) {
    const uint32_t elapsed = m_clock->NowMs() - last;
    uint32_t sleep_ms =
        elapsed < DS_RECORD_PERIOD_MS - DS_RECORD_MIN_SLEEP_MS ? DS_RECORD_PERIOD_MS - elapsed : DS_RECORD_MIN_SLEEP_MS;
    // A stop is on its way: its flag is raised right after the wake, so
    // wait for it in short steps rather than a whole period.
    if (m_quit.load()) sleep_ms = 1;
    m_clock->Sleep(sleep_ms, &m_wake);
    last = m_clock->NowMs();
    if (is_stop_requested()) break;
    if (m_pending.load() != 0) {
      {
        MC_Lock_Guard hold(m_cs);
        if (m_callback != nullptr) m_callback(IID_COMPONENT_WB, m_block);
      }
      m_pending.store(0);
    }
  }
  DS_REC_LOG(MC_LOG_INFO) << "<== CDsRecordCallback::thread_run() finish";
}
