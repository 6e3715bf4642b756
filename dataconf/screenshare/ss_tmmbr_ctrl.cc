/*
 * Raises a rate limit step by step through timed states. An expiry reaches
 * CTmmbrCtrlTimer::on_schedule, which matches its id against the stored timer ids and calls the
 * matching time-out of CSsTmmbrCtrlProcQel. That time-out picks the next state by comparing the
 * current value with the external limit and, unless it returns to the initial state, arms the next
 * timer and stores its id. m_timerLock guards the timer object against replacement while a timer
 * is being armed.
 */
#include "dataconf/screenshare/ss_tmmbr_ctrl.h"

#include <cstdint>
#include <mutex>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/screenshare/ss_qel_adapter.h"

namespace {

constexpr const char* kNcEngine = "NC";

std::atomic<CSsTmmbrCtrlProcQel*> m_TmmbrCtrlInstance{nullptr};
std::mutex g_tmmbrInstanceLock;

}  // namespace

CTmmbrCtrlTimer::~CTmmbrCtrlTimer() { CancelAll(); }

void CTmmbrCtrlTimer::CancelAll() {
  for (std::atomic<uint32_t>* id : {&keepTimerId, &downTimerId, &riseTimerId}) {
    // The exchange takes each id exactly once, so the second pass from the destructor after
    // Destroy finds zeros and cancels nothing twice.
    const uint32_t pending = id->exchange(0);
    if (pending != 0) MC_Svr_Cancel_Timer(kNcEngine, pending);
  }
}

void CTmmbrCtrlTimer::Destroy() {
  // A pending timer holds a reference; cancelling drops it, so the last
  // release below (or the engine's) ends the object.
  CancelAll();
  release_reference();
}

void CTmmbrCtrlTimer::on_schedule(uint32_t id, uint64_t /*tag*/, uint32_t /*cnt*/) {
  CSsTmmbrCtrlProcQel* ctrl = CSsTmmbrCtrlProcQel::GetInstance();
  // Id 0 marks an empty slot in the three fields and would otherwise match a timer that is not
  // armed.
  if (ctrl == nullptr || id == 0) return;
  // Only the object the machine currently owns drives it: an expiry that
  // reaches a timer object replaced by Reinit is stale.
  if (ctrl->GetTimer() != this) return;
  if (id == keepTimerId.load()) {
    keepTimerId = 0;
    ctrl->TmmbrKeepStateTimeOut();
  } else if (id == riseTimerId.load()) {
    // Cleared before the time-out runs, because that call may arm the next rise timer and store
    // its id in this same field. Clearing afterwards would lose the new id, and CancelAll could no
    // longer cancel it.
    riseTimerId = 0;
    ctrl->TmmbrRiseStateTimeOut();
  } else if (id == downTimerId.load()) {
    downTimerId = 0;
    ctrl->TmmbrDownStateTimeOut();
  }
}

CSsTmmbrCtrlProcQel* CSsTmmbrCtrlProcQel::GetInstance() {
  CSsTmmbrCtrlProcQel* instance = m_TmmbrCtrlInstance.load();
  if (instance != nullptr) return instance;
  std::lock_guard<std::mutex> hold(g_tmmbrInstanceLock);
  // Looked up again under the lock, since another thread may have made the instance while this one
  // waited.
  instance = m_TmmbrCtrlInstance.load();
  if (instance != nullptr) return instance;
  instance = new (std::nothrow) CSsTmmbrCtrlProcQel();
  if (instance == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== m_TmmbrCtrlInstance new failed";
    return nullptr;
  }
  instance->InitData();
  // Published only after InitData, so that no caller sees an instance whose timer object is not
  // set up yet.
  m_TmmbrCtrlInstance.store(instance);
  return instance;
}

CSsTmmbrCtrlProcQel* CSsTmmbrCtrlProcQel::PeekInstance() { return m_TmmbrCtrlInstance.load(); }

void CSsTmmbrCtrlProcQel::InitData() {
  CTmmbrCtrlTimer* timer = new (std::nothrow) CTmmbrCtrlTimer();
  if (timer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]E== CSsTmmbrCtrlProcQel::InitData, m_pTmmbrCtrlTimer new failed";
  }
  // A failed allocation stores null. The values are still cleared, and the schedule methods then
  // return without arming anything.
  m_pTmmbrCtrlTimer.store(timer);
  m_currentTmmbr = 0;
  m_tmmbrFromExternal = 0;
  m_tmmbrFromInternal = 0;
  m_tmmbrState = SS_TMMBR_STATE_INIT;
}

void CSsTmmbrCtrlProcQel::Reinit() {
  // Held over the swap, the destruction and InitData. InitData therefore must not take this lock
  // itself.
  std::lock_guard<std::mutex> hold(m_timerLock);
  CTmmbrCtrlTimer* old = m_pTmmbrCtrlTimer.exchange(nullptr);
  if (old != nullptr) old->Destroy();
  InitData();
}

void CSsTmmbrCtrlProcQel::ScheduleKeepTimer(uint32_t ms) {
  // Keeps Reinit from releasing the timer object between the load and the schedule call. Do not
  // call this with m_timerLock already held.
  std::lock_guard<std::mutex> hold(m_timerLock);
  CTmmbrCtrlTimer* timer = m_pTmmbrCtrlTimer.load();
  if (timer == nullptr) return;
  timer->keepTimerId = MC_Svr_Schedule_Timer(kNcEngine, timer, ms, 0, 1);
}

void CSsTmmbrCtrlProcQel::ScheduleRiseTimer(uint32_t ms) {
  std::lock_guard<std::mutex> hold(m_timerLock);
  CTmmbrCtrlTimer* timer = m_pTmmbrCtrlTimer.load();
  if (timer == nullptr) return;
  timer->riseTimerId = MC_Svr_Schedule_Timer(kNcEngine, timer, ms, 0, 1);
}

void CSsTmmbrCtrlProcQel::TmmbrDownStateTimeOut() {
  m_tmmbrState = SS_TMMBR_STATE_KEEP;
  ScheduleKeepTimer(SS_TMMBR_KEEP_MS);
  MC_LOG(MC_LOG_INFO) << "[TCSS]CSsTmmbrCtrlProcQel::TmmbrDownStateTimeOut tmmbr down state --> "
                         "tmmbr keep state, m_currentTmmbr: "
                      << m_currentTmmbr.load() << ", m_tmmbrFromExternal: " << m_tmmbrFromExternal.load();
}

void CSsTmmbrCtrlProcQel::TmmbrKeepStateTimeOut() {
  // Only a value below the external limit starts a rise; an equal or higher one ends the recovery,
  // and no timer is armed.
  if (m_currentTmmbr.load() < m_tmmbrFromExternal.load()) {
    EnterTmmbrRiseState();
    MC_LOG(MC_LOG_INFO)
        << "[TCSS]CSsTmmbrCtrlProcQel::TmmbrKeepStateTimeOut tmmbr keep state --> tmmbr rise state.";
  } else {
    m_tmmbrState = SS_TMMBR_STATE_INIT;
    MC_LOG(MC_LOG_INFO)
        << "[TCSS]CSsTmmbrCtrlProcQel::TmmbrKeepStateTimeOut tmmbr keep state --> tmmbr init state.";
  }
}

void CSsTmmbrCtrlProcQel::TmmbrRiseStateTimeOut() {
  if (m_currentTmmbr.load() < m_tmmbrFromExternal.load()) {
    EnterTmmbrRiseState();
    MC_LOG(MC_LOG_INFO)
        << "[TCSS]CSsTmmbrCtrlProcQel::TmmbrRiseStateTimeOut tmmbr rise state --> tmmbr rise state.";
  } else {
    m_tmmbrState = SS_TMMBR_STATE_INIT;
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsTmmbrCtrlProcQel::TmmbrRiseStateTimeOut tmmbr rise state --> "
                           "tmmbr init state, m_currentTmmbr: "
                        << m_currentTmmbr.load()
                        << ", m_tmmbrFromExternal: " << m_tmmbrFromExternal.load();
  }
}

void CSsTmmbrCtrlProcQel::EnterTmmbrRiseState() {
  // Multiplies before dividing to keep the integer quarter: 1000 gives 5000 / 4 = 1250. With an
  // external limit of 1100 the current value becomes 1100, and the next time-out returns to the
  // initial state.
  const uint32_t internal = static_cast<uint32_t>(m_currentTmmbr.load() * 5u) / 4u;
  m_tmmbrFromInternal = internal;
  CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance();
  MC_Message_QEL* relay = adapter != nullptr ? adapter->m_qelMessage : nullptr;
  // Without a relay the current value stays as it was, but the state and timer below are still
  // set, so the same step is tried again a minute later.
  if (relay != nullptr) {
    const uint32_t external = m_tmmbrFromExternal.load();
    const uint32_t current = internal < external ? internal : external;
    m_currentTmmbr = current;
    // The number itself travels in the pointer argument; it is no address, so the receiver must
    // not dereference or free it.
    MC_Svr_Post_Message(kNcEngine, relay, SS_RELAY_MSG_TMMBR,
                        reinterpret_cast<void*>(static_cast<uintptr_t>(current)));
    MC_LOG(MC_LOG_INFO) << "[TCSS]CSsTmmbrCtrlProcQel::EnterTmmbrRiseState m_currentTmmbr: "
                        << current << "m_tmmbrFromInternal: " << internal
                        << "m_tmmbrFromExternal: " << external;
    adapter->TrackTmmbrFeedback(current, 2);
  }
  m_tmmbrState = SS_TMMBR_STATE_RISE;
  ScheduleRiseTimer(SS_TMMBR_RISE_MS);
}
