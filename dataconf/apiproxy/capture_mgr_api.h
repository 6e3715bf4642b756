// The screen-share capture manager's functions that the conference proxy's
// capture view calls: a virtual monitor of the size the application
// captures at, and the screen buffers the application pushes into it. The
// capture manager itself belongs to the screen-share media subsystem; until
// it is built, capture_mgr_pending.cc answers as a capture manager without
// a monitor manager does (the calls are logged and change nothing).
// Any thread; no result is used.
#ifndef DATACONF_APIPROXY_CAPTURE_MGR_API_H
#define DATACONF_APIPROXY_CAPTURE_MGR_API_H

#include <cstdint>

// Makes the virtual monitor of `width` x `height` pixels at `bit_count` bits.
void CapMgr_GenerateMonitor(uint32_t width, uint32_t height, uint32_t bit_count);
// Drops the virtual monitor.
void CapMgr_DestroyMonitor();
// Hands `length` bytes of screen to the capture of `capture_index`.
void CapMgr_UpdateScreenBuffer(uint32_t capture_index, const void* data, uint32_t length);

#endif  // DATACONF_APIPROXY_CAPTURE_MGR_API_H
