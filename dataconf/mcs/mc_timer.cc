#include "dataconf/mcs/mc_timer.h"

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_result.h"
#include "support/securec/securec.h"

MC_Timer::MC_Timer(MC_Server_Engine* engine) {
  if (engine != nullptr) {
    (void)strncpy_s(m_engine_name, sizeof(m_engine_name), engine->get_name(),
                    sizeof(m_engine_name) - 1);
  }
}

MC_Timer::~MC_Timer() {
  if (sch_id != 0) {
    MC_Svr_Cancel_Timer(m_engine_name, sch_id);
    sch_id = 0;
  }
  stop_heartbeat();
}

void MC_Timer::on_schedule(uint32_t id, uint64_t, uint32_t cnt) {
  if (id == m_heartbeat_id) {
    on_heartbeat();
  } else if (id == sch_id) {
    if (cnt == 0) sch_id = 0;
    on_scheduled();
  }
}

int MC_Timer::start_heartbeat(uint32_t elapse) {
  if (m_heartbeat_id != 0) return MC_RESULT_FAILED;
  m_heartbeat_id = MC_Svr_Schedule_Timer(m_engine_name, this, elapse, 0, MC_TIMER_FOREVER);
  return MC_RESULT_OK;
}

void MC_Timer::stop_heartbeat() {
  if (m_heartbeat_id == 0) return;
  MC_Svr_Cancel_Timer(m_engine_name, m_heartbeat_id);
  m_heartbeat_id = 0;
}

int MC_Timer::schedule(uint32_t elapse, bool replace) {
  if (sch_id != 0) {
    if (!replace) {
      MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]repeated schdule sch_id = "
                             << sch_id << ", elapse=" << elapse;
      return MC_RESULT_FAILED;
    }
    MC_Svr_Cancel_Timer(m_engine_name, sch_id);
    sch_id = 0;
  }
  sch_id = MC_Svr_Schedule_Timer(m_engine_name, this, elapse, 0, 1);
  return MC_RESULT_OK;
}

void MC_Timer::cancel_schedule() {
  if (sch_id == 0) return;
  MC_Svr_Cancel_Timer(m_engine_name, sch_id);
  sch_id = 0;
}

void MC_Timer::on_heartbeat() {}

void MC_Timer::on_scheduled() {}
