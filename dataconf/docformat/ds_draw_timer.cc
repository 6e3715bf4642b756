#include "dataconf/docformat/ds_draw_timer.h"

CDrawTimer::CDrawTimer(MC_Server_Engine* engine, IDsDrawTimerTarget* target) : MC_Timer(engine), m_pFormat(target) {}

CDrawTimer::~CDrawTimer() { Stop(); }

void CDrawTimer::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_tickLock);
    m_pFormat = nullptr;
  }
  cancel_schedule();
  stop_heartbeat();
}

void CDrawTimer::on_heartbeat() {
  std::lock_guard<std::mutex> hold(m_tickLock);
  if (m_pFormat == nullptr) return;
  m_pFormat->AnnoNameInvisibleCheck();
  if (m_pFormat->TakeDelayDraw()) m_pFormat->RedrawCurrentPage();
}
