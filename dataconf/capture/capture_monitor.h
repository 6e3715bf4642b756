// A virtual monitor of the capture manager: the application describes its
// screen (width, height, bit count) and the manager keeps one CMonitor per
// description. A capture copies the rectangle when it is created, so
// replacing a monitor never touches a running capture.
#ifndef DATACONF_CAPTURE_CAPTURE_MONITOR_H
#define DATACONF_CAPTURE_CAPTURE_MONITOR_H

#include <cstdint>
#include <string>

#include "dataconf/capture/capture_types.h"

class CMonitor {
 public:
  // Rectangle (0, 0, width, height), primary, no name.
  CMonitor(uint32_t index, uint32_t width, uint32_t height, uint32_t bitCount);
  virtual ~CMonitor() = default;
  CMonitor(const CMonitor&) = delete;
  CMonitor& operator=(const CMonitor&) = delete;

  // The rectangle (logged on every call).
  void GetMonitorRect(CapRect* rect) const;
  // The rectangle without the log line (for copies under a lock).
  CapRect GetRect() const { return m_rcMonitor; }
  uint32_t GetIndex() const { return m_dwIndex; }
  const std::string& GetName() const { return m_name; }
  bool IsPrimary() const { return m_primary; }
  uint32_t GetBitCount() const { return m_nBitCount; }

 private:
  uint32_t m_reserved = 0;
  uint32_t m_dwIndex;
  std::string m_name;
  CapRect m_rcMonitor;
  bool m_primary = true;
  uint32_t m_nBitCount;
};

#endif  // DATACONF_CAPTURE_CAPTURE_MONITOR_H
