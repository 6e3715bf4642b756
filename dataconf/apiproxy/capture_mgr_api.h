// The screen-share capture manager's functions that the conference proxy's
// capture view calls: a virtual monitor of the size the application
// captures at, and the screen buffers the application pushes into it
// (declared with the rest of the capture manager in
// dataconf/capture/capture_manager.h). Any thread; no result is used.
//
// The proxy reaches these functions through ConfCaptureMgr(), so that a
// test can put a recording capture manager in their place.
#ifndef DATACONF_APIPROXY_CAPTURE_MGR_API_H
#define DATACONF_APIPROXY_CAPTURE_MGR_API_H

#include <cstdint>

#include "dataconf/capture/capture_manager.h"

// The capture manager as the proxy sees it.
class ICaptureMgr {
 public:
  virtual ~ICaptureMgr() = default;
  virtual void GenerateMonitor(uint32_t width, uint32_t height, uint32_t bit_count) = 0;
  virtual void DestroyMonitor() = 0;
  virtual void UpdateScreenBuffer(uint32_t capture_index, const void* data, uint32_t length) = 0;
};

// The capture manager in use: the CapMgr_ functions unless one was set.
ICaptureMgr& ConfCaptureMgr();
// Puts `mgr` in place of the CapMgr_ functions (null restores them). The
// caller keeps `mgr` alive until it restores; set while no capture view
// call runs.
void SetConfCaptureMgr(ICaptureMgr* mgr);

#endif  // DATACONF_APIPROXY_CAPTURE_MGR_API_H
