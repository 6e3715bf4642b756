// The base of every core object that owns timers: it remembers its engine
// by name and keeps one repeating heartbeat timer and one scheduled
// (one-shot) timer, delivered to on_heartbeat and on_scheduled on the
// engine's thread. Every scheduled timer holds a reference on the object,
// so its destructor runs only after the engine dropped them.
#ifndef DATACONF_MCS_MC_TIMER_H
#define DATACONF_MCS_MC_TIMER_H

#include <cstdint>

#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_server_engine.h"

class MC_Timer : public MC_Object {
 public:
  // Remembers the engine's name (null: none).
  explicit MC_Timer(MC_Server_Engine* engine);

  void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) override;
  // MC_RESULT_FAILED when a heartbeat runs; else schedules one (id 0 when
  // the engine is not registered: a later call tries again).
  virtual int start_heartbeat(uint32_t elapse);
  virtual void stop_heartbeat();
  // MC_RESULT_FAILED when a schedule is pending and `replace` is false.
  virtual int schedule(uint32_t elapse, bool replace);
  virtual void cancel_schedule();
  virtual void on_heartbeat();
  virtual void on_scheduled();

  uint32_t heartbeat_id() const { return m_heartbeat_id; }
  uint32_t schedule_id() const { return sch_id; }
  const char* engine_name() const { return m_engine_name; }

 protected:
  ~MC_Timer() override;

 private:
  char m_engine_name[MC_ENGINE_NAME_SIZE] = {};
  uint32_t m_heartbeat_id = 0;
  uint32_t sch_id = 0;
};

#endif  // DATACONF_MCS_MC_TIMER_H
