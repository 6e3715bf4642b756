// CDrawTimer: the document model's redraw timer. A repeating heartbeat of
// the model's redraw interval on a server engine (the node controller's
// "NC", beaten by the conference's "MAIN" loop); each tick hides owner-name
// labels shown for too long and, when a redraw is due, draws the current
// page. The model does the work through IDsDrawTimerTarget; the timer only
// sequences it.
//
// Lifetime: the engine's schedule holds a reference on the timer, so the
// owner calls Stop() (which also detaches the target) and then
// release_reference(). Stop() waits for a tick in progress to finish: call
// it without holding a lock the tick takes (the model's lock), so the
// model's lock is never wanted by a tick while Stop() waits for that tick.
#ifndef DATACONF_DOCFORMAT_DS_DRAW_TIMER_H
#define DATACONF_DOCFORMAT_DS_DRAW_TIMER_H

#include <cstdint>
#include <mutex>

#include "dataconf/mcs/mc_timer.h"

// What a tick asks of the model; called on the engine's thread.
class IDsDrawTimerTarget {
 public:
  virtual ~IDsDrawTimerTarget() = default;
  // Hides owner-name labels of the current page shown longer than their
  // time; hiding one makes a redraw due.
  virtual void AnnoNameInvisibleCheck() = 0;
  // Whether a redraw is due, clearing the request (one atomic step, so a
  // request made while the page is being drawn is kept for the next tick).
  virtual bool TakeDelayDraw() = 0;
  // Draws the current page in full and notifies (takes the model's lock).
  virtual void RedrawCurrentPage() = 0;
};

class CDrawTimer : public MC_Timer {
 public:
  CDrawTimer(MC_Server_Engine* engine, IDsDrawTimerTarget* target);

  // Starts the repeating tick of `interval_ms`. Any thread.
  int Start(uint32_t interval_ms);
  // Detaches the target (after a tick in progress), cancels a scheduled
  // timer and stops the heartbeat. Any thread.
  void Stop();

  // The engine's delivery: the timer ids and the target are read under the
  // tick lock that Start and Stop also hold.
  void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) override;
  void on_heartbeat() override;

 protected:
  ~CDrawTimer() override;

 private:
  std::mutex m_tickLock;  // held by a tick, Start and Stop
  IDsDrawTimerTarget* m_pFormat;
};

#endif  // DATACONF_DOCFORMAT_DS_DRAW_TIMER_H
