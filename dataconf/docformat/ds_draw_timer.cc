#include "dataconf/docformat/ds_draw_timer.h"

CDrawTimer::CDrawTimer(MC_Server_Engine* engine, IDsDrawTimerTarget* target) : MC_Timer(engine), m_pFormat(target) {}

CDrawTimer::~CDrawTimer() { Stop(); }

int CDrawTimer::Start(uint32_t interval_ms) {
  std::lock_guard<std::mutex> hold(m_tickLock);
  return start_heartbeat(interval_ms);
}

void CDrawTimer::Stop() {
  std::lock_guard<std::mutex> hold(m_tickLock);
  m_pFormat = nullptr;
  cancel_schedule();
  stop_heartbeat();
}

void CDrawTimer::on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) {
  // The engine calls without holding any of its locks, so this lock comes
  // first on both paths: tick lock, then the engine's timer lock (Stop) or
  // the model's lock (the tick).
  std::lock_guard<std::mutex> hold(m_tickLock);
  MC_Timer::on_schedule(id, tag, cnt);
}

void CDrawTimer::on_heartbeat() {
  if (m_pFormat == nullptr) return;
  m_pFormat->AnnoNameInvisibleCheck();
  if (m_pFormat->TakeDelayDraw()) m_pFormat->RedrawCurrentPage();
}
