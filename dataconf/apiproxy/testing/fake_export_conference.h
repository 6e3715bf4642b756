// One conference driven through the exports on the process's controller and
// its real "MAIN", over the recording conference logic and recording
// screen-share and document-share components: initialised, created and
// (unless asked otherwise) joined with both components loaded. Code can be
// run on "MAIN" itself, from the conference's sink callback. The library
// is stopped again when the object goes. One at a time per process.
#ifndef DATACONF_APIPROXY_TESTING_FAKE_EXPORT_CONFERENCE_H
#define DATACONF_APIPROXY_TESTING_FAKE_EXPORT_CONFERENCE_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace dc_testing {

class FakeExportConference {
 public:
  explicit FakeExportConference(bool join = true) : as(&components), wb(&components) {
    s_current = this;
    script.components[IID_COMPONENT_AS] = as.base();
    script.components[IID_COMPONENT_WB] = wb.base();
    if (wuj_conf_init(nullptr) != WUJ_CONF_OK) return;
    const WujConfInfo info = ConfInfo(81);
    if (wuj_conf_new(&FakeExportConference::OnMsg, &info, 5189, &m_handle) != WUJ_CONF_OK) return;
    if (join) {
      if (wuj_conf_join(m_handle) != WUJ_CONF_OK) return;
      WujConfSessionInfo session;
      std::memset(&session, 0, sizeof(session));
      session.channelId = 4;
      if (wuj_conf_init_session(m_handle, &session) != WUJ_CONF_OK) return;
    }
    components.calls.clear();
    m_ready = true;
  }
  ~FakeExportConference() {
    wuj_conf_uninit();
    rtc_testing::WaitUntil([] { return ThreadsNamed("MEETING_MAIN") == 0; });
    s_current = nullptr;
  }
  FakeExportConference(const FakeExportConference&) = delete;
  FakeExportConference& operator=(const FakeExportConference&) = delete;

  bool ready() const { return m_ready; }
  uint64_t handle() const { return m_handle; }

  // The component calls since the last look, as "com:op" (read while "MAIN"
  // is idle: every export waited for it).
  std::vector<std::string> TakeOps() {
    std::vector<std::string> ops;
    for (const ComponentCall& call : components.calls) ops.push_back(std::to_string(call.com_id) + ":" + call.op);
    components.calls.clear();
    return ops;
  }
  std::vector<ComponentCall> Take() {
    std::vector<ComponentCall> calls;
    calls.swap(components.calls);
    return calls;
  }

  // Runs `task` on "MAIN" (from the heartbeat's sink message) and waits.
  // The task starts only once the heartbeat export that delivered it has
  // returned, so it never runs while this thread is still in an export.
  bool OnMain(std::function<void()> task) {
    rtc_testing::Latch done(1);
    rtc_testing::Latch delivered(1);
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_task = [&] {
        delivered.Wait(rtc_testing::kPatienceMs);
        task();
        done.CountDown();
      };
    }
    const bool sent = wuj_conf_heartbeat(m_handle) == WUJ_CONF_OK;
    delivered.CountDown();
    if (!sent) {
      bool taken;
      {
        std::lock_guard<std::mutex> hold(m_mutex);
        taken = !m_task;
        m_task = nullptr;
      }
      // A task already taken refers to this frame: it must end first.
      if (taken) done.Wait(rtc_testing::kPatienceMs);
      return false;
    }
    return done.Wait(rtc_testing::kPatienceMs);
  }

  FakeLogicScript script;
  FakeComponentScript components;
  FakeAsComponent as;
  FakeDsComponent wb;

 private:
  static void OnMsg(uint64_t, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
    FakeExportConference* self = s_current;
    if (self == nullptr || msg_id != CONF_MSG_HEARTBEAT) return;
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(self->m_mutex);
      task.swap(self->m_task);
    }
    if (task) task();
  }

  static inline FakeExportConference* s_current = nullptr;
  uint64_t m_handle = 0;
  bool m_ready = false;
  std::mutex m_mutex;
  std::function<void()> m_task;
};

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_FAKE_EXPORT_CONFERENCE_H
