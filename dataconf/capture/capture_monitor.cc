#include "dataconf/capture/capture_monitor.h"

#include "dataconf/capture/capture_log.h"

CMonitor::CMonitor(uint32_t index, uint32_t width, uint32_t height, uint32_t bitCount)
    : m_dwIndex(index),
      m_rcMonitor{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)},
      m_nBitCount(bitCount) {
  (void)m_reserved;
  CAP_LOG(MC_LOG_INFO) << "CMonitor::CMonitor m_dwIndex = " << m_dwIndex
                       << ", m_rcMonitor.right = " << m_rcMonitor.right
                       << ", m_rcMonitor.bottom = " << m_rcMonitor.bottom
                       << ", m_nBitCount = " << m_nBitCount;
}

void CMonitor::GetMonitorRect(CapRect* rect) const {
  if (rect == nullptr) return;
  *rect = m_rcMonitor;
  CAP_LOG(MC_LOG_INFO) << "CMonitor::GetMonitorRect rect.left = " << rect->left
                       << ", rect.top = " << rect->top << ", rect.right = " << rect->right
                       << ", rect.bottom = " << rect->bottom;
}
