// Records the capture manager hands across its flat CapMgr_ interface: a
// monitor rectangle, the description of a virtual monitor, and the locked
// screen buffer of a capture.
#ifndef DATACONF_CAPTURE_CAPTURE_TYPES_H
#define DATACONF_CAPTURE_CAPTURE_TYPES_H

#include <cstdint>

struct CapRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

constexpr uint32_t CAP_MONITOR_NAME_SIZE = 64;

// The absolute distance between two rectangle edges: a rectangle's width
// or height whichever way round its edges were given.
inline uint32_t CapRectSpan(int32_t a, int32_t b) {
  const int64_t d = static_cast<int64_t>(a) - static_cast<int64_t>(b);
  return static_cast<uint32_t>(d < 0 ? -d : d);
}

// Filled by CapMgr_GetMonitorInfo; bits per pixel is always 32 (the
// screen buffers are 32-bit whatever the monitor was created with).
struct MonitorInfoRecord {
  uint32_t index;
  char name[CAP_MONITOR_NAME_SIZE];
  CapRect rect;
  uint32_t reserved;
  uint32_t bitsPerPixel;
  uint8_t primary;
};

// A capture's screen buffer while it is locked for reading. pScreenData is
// null when nothing is locked. length is the picture's planar 4:2:0 size
// at the capture size (width x height x 1.5); bufferSize is how many bytes
// the buffer really holds, so that a reader sized for another monitor
// never reads past it.
struct ScreenBufferInfo {
  uint8_t* pScreenData;
  uint32_t length;
  uint32_t width;
  uint32_t height;
  uint32_t bufferSize;
};

// Capture types and modes.
constexpr uint32_t CAP_TYPE_EXTERNAL = 6;
constexpr uint32_t CAP_MODE_SERIAL = 0;
constexpr uint32_t CAP_MODE_PARALLEL = 1;

// CapMgr_StartCapture's answers, and CapMgr_UnlockScreenBuffer's while the
// capture runs.
constexpr uint32_t CAP_START_OK = 0;
constexpr uint32_t CAP_START_FAILED = 1;
constexpr uint32_t CAP_UNLOCK_RUNNING = 3;

#endif  // DATACONF_CAPTURE_CAPTURE_TYPES_H
