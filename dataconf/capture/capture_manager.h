// The capture manager: the door through which screen pictures enter screen
// sharing. The application describes its screen as a virtual monitor and
// pushes each picture; the sharer's capture object asks for a capture
// index, starts a capture on a monitor and takes the newest picture under
// the capture's lock once per ENCODE cycle.
//
// The flat CapMgr_ functions work on one process-wide registry,
// CMonitorManager, that keeps the virtual monitors (a monitor's position in
// the list is its index) and one entry per capture index with at most one
// capture. Entries are never removed. The registry has one lock for its
// lists; a capture looked up is held by reference while it is used, so a
// stop on the control thread never frees a capture that a pushing thread or
// the ENCODE task is still using. Every function may be called from any
// thread; an unknown index or missing capture answers 0, false or nothing.
#ifndef DATACONF_CAPTURE_CAPTURE_MANAGER_H
#define DATACONF_CAPTURE_CAPTURE_MANAGER_H

#include <cstdint>

#include "dataconf/capture/capture_base.h"
#include "dataconf/capture/capture_types.h"

uint32_t CapMgr_GetMonitorCount();
// False (record all zero) for a position at or past the monitor count;
// false for a null record.
bool CapMgr_GetMonitorInfo(uint32_t monitorIndex, MonitorInfoRecord* record);
// A new capture index with an empty entry.
uint32_t CapMgr_GenerateCaptureIndex();
// Appends a virtual monitor (0, 0, width, height).
void CapMgr_GenerateMonitor(uint32_t width, uint32_t height, uint32_t bitCount);
// Deletes every monitor; running captures keep their copied rectangle.
void CapMgr_DestroyMonitor();
void CapMgr_UpdateMonitor();
void CapMgr_OnMonitorInfoChange();

// Rate 0 is refused; above 30 becomes 30. Stored in the entry (applied at
// the next start) and given to the capture.
bool CapMgr_SetMaxFrameRate(uint32_t captureIndex, uint32_t rate);
uint32_t CapMgr_GetMaxFrameRate(uint32_t captureIndex);
uint32_t CapMgr_GetCurFrameRate(uint32_t captureIndex);
// Stored without a limit; the capture refuses rates outside 1..30.
bool CapMgr_UpdateFrameRate(uint32_t captureIndex, uint32_t rate);
uint32_t CapMgr_GetCapFailResult(uint32_t captureIndex);

// Creates (capture type 6 only) or keeps the entry's capture and starts
// it: CAP_START_OK, or CAP_START_FAILED for every failure.
uint32_t CapMgr_StartCapture(uint32_t captureIndex, uint32_t monitorIndex, uint32_t captureType,
                             uint32_t shareType, uint32_t customVersion, uint32_t captureMode);
// Stops and deletes the entry's capture (waiting for its thread); false
// when there was none.
bool CapMgr_StopCapture(uint32_t captureIndex, bool flushWnd);
bool CapMgr_PauseCapture(uint32_t captureIndex);
bool CapMgr_ResumeCapture(uint32_t captureIndex);
bool CapMgr_IsSerialMode(uint32_t captureIndex);

// The capture's buffer with its lock held when pScreenData is set (release
// with CapMgr_UnlockScreenBuffer on the same index, on the same thread,
// before locking again); an all-zero record and no lock otherwise.
ScreenBufferInfo CapMgr_LockScreenBuffer(uint32_t captureIndex, bool* yuvUpdated = nullptr);
// CAP_UNLOCK_RUNNING, or 0 when the capture stopped meanwhile or nothing
// was locked. Releases the capture that was locked even when it has been
// stopped or replaced since.
uint32_t CapMgr_UnlockScreenBuffer(uint32_t captureIndex);
// A pushed 32-bit picture of `length` bytes.
void CapMgr_UpdateScreenBuffer(uint32_t captureIndex, const void* data, uint32_t length);
// Pushed planes: three pointers (Y, U, V) and three lengths, row strides
// and pixel strides each.
void CapMgr_UpdateYuvDataBuffer(uint32_t captureIndex, uint32_t width, uint32_t height,
                                const uint8_t* const planes[3], const uint32_t lengths[3],
                                const uint32_t rowStrides[3], const uint32_t pixelStrides[3],
                                uint32_t planeCount);
// Width or height 0 is refused. Stored in the entry (applied at the next
// start); true when the capture's scaling accepted it.
bool CapMgr_SetCaptureFrameSize(uint32_t captureIndex, uint32_t width, uint32_t height);
void CapMgr_UpdateMotionType(uint32_t captureIndex, uint32_t type, bool resetCapture);
void CapMgr_UpdateCapMornitorInfo(uint32_t captureIndex, int32_t left, int32_t top, int32_t right,
                                  int32_t bottom);
uint32_t CapMgr_GetCaptureFrameCount(uint32_t captureIndex);
bool CapMgr_IsCaptureRunning(uint32_t captureIndex);

// For tests, from a thread that does not hold it: whether the buffer lock
// of the index's capture is free (true without a capture).
bool CapMgrTestIsBufferLockFree(uint32_t captureIndex);

#endif  // DATACONF_CAPTURE_CAPTURE_MANAGER_H
