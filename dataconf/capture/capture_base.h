// One capture of the capture manager: the screen buffer the application's
// pictures are copied into, the lock that guards it, and a capture thread
// that paces the capture at the current frame rate and counts capture
// cycles. Pictures never pass through the thread: pushes copy into the
// buffer under the lock, and the screen-share capture object copies out of
// it under the same lock; the counted cycles only decide when the buffer
// may be handed out. CCaptureScaling fixes the size reported for the buffer.
//
// The thread paces on the data conference's clock (get_tick_count and
// mc_sleep_ms), so a test that installs a virtual clock runs it on virtual
// time. Threads: the control calls (start, stop, rates, pause) come from the
// screen-share control; pushes from the thread that delivers pictures;
// LockScreenBuffer / UnlockScreenBuffer from the ENCODE task. A stop blocks
// its caller until the thread has left its loop (at most one sleep).
#ifndef DATACONF_CAPTURE_CAPTURE_BASE_H
#define DATACONF_CAPTURE_CAPTURE_BASE_H

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "dataconf/capture/capture_types.h"
#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/mc_thread.h"

class CMonitor;

// The size a capture reports for its buffer: the source (monitor) size, or
// a smaller destination rounded down to even sizes.
class CCaptureScaling {
 public:
  static constexpr uint32_t kAlgSource = 0;
  static constexpr uint32_t kAlgDestination = 3;

  // False for a zero destination (silently) or one wider or taller than
  // the source (logged); the record then keeps its old values.
  bool SetFrameSize(uint32_t srcWidth, uint32_t srcHeight, uint32_t dstWidth, uint32_t dstHeight);

  uint32_t srcWidth = 0;
  uint32_t srcHeight = 0;
  uint32_t dstWidth = 0;
  uint32_t dstHeight = 0;
  uint32_t capWidth = 0;
  uint32_t capHeight = 0;
  uint32_t algorithm = 0;
};

// Geometry of one pushed YUV picture: three planes (Y, U, V) with their
// lengths, row strides and pixel strides, as the platform's image reader
// gives them (a pixel stride of 2 means interleaved chroma).
struct CapYuvPlanes {
  const uint8_t* planes[3];
  uint32_t lengths[3];
  uint32_t rowStrides[3];
  uint32_t pixelStrides[3];
  uint32_t planeCount;
};

class CCaptureBase {
 public:
  static constexpr uint32_t kDefaultFrameRate = 3;
  static constexpr uint32_t kMaxFrameRate = 30;
  static constexpr uint32_t kPausedSleepMs = 500;
  static constexpr uint32_t kMaxSleepMs = 1000;
  static constexpr uint32_t kYuvBudgetMs = 20;

  // `monitor` may be null (an empty capture of size 0 x 0).
  CCaptureBase(const CMonitor* monitor, uint32_t captureType, uint32_t shareType);
  // The thread must have been stopped (StopCapture) first. Waits a little
  // for a holder of the buffer lock to finish before freeing the buffer.
  virtual ~CCaptureBase();
  CCaptureBase(const CCaptureBase&) = delete;
  CCaptureBase& operator=(const CCaptureBase&) = delete;

  // Starts the capture thread and clears the pause: CAP_START_OK (also when
  // it already runs) or CAP_START_FAILED when no thread could be created.
  virtual uint32_t StartCapture();
  // True when the pause state changed.
  virtual bool PauseCapture(bool pause);
  // Rates: SetMaxFrameRate refuses rate <= 0 and lowers the current rate to
  // the new maximum; UpdateFrameRate refuses rates outside 1..30 and keeps
  // the current rate at or below the maximum.
  virtual bool SetMaxFrameRate(int32_t rate);
  virtual bool UpdateFrameRate(uint32_t rate);
  virtual bool IsSerialModeSupported() { return false; }
  // The scaling's SetFrameSize with the monitor's size as source.
  virtual bool SetFrameSize(uint32_t width, uint32_t height);

  // Stops the thread and waits until it has left the loop; frameCount 0.
  void StopCapture();
  uint32_t GetMaxFrameRate() const { return m_maxFrameRate.load(); }
  uint32_t GetCurFrameRate() const { return m_nCurFrameRate.load(); }
  uint32_t GetCapFailResult() const { return m_capFailResult.load(); }
  void SetCustomVersion(uint32_t version) { m_customVersion = version; }
  uint32_t GetCustomVersion() const { return m_customVersion; }
  void SetCaptureMode(uint32_t mode);
  uint32_t GetCaptureMode() const { return m_captureMode.load(); }
  void SetSupportDownSample(bool support);
  // Restarts the capture when the type changes or `resetCapture` is set.
  void UpdateMotionType(uint32_t type, bool resetCapture);

  // A pushed picture of `length` bytes: copied when it fits the buffer,
  // dropped otherwise; ignored while paused.
  void UpdateBuffer(const void* data, uint32_t length);
  // Pushed planes, converted to tightly packed planar 4:2:0 (Y of w x h,
  // then U and V of (w / 2) x (h / 2)). Geometry, strides and lengths are
  // checked in 64 bits before anything is read; a push that does not fit
  // is logged and copies nothing. Ignored while paused.
  void UpdateYuvDataBuffer(uint32_t width, uint32_t height, const CapYuvPlanes& yuv);

  // The buffer for reading, with the lock held when pScreenData is set; an
  // all-zero record (no lock) while stopped or before the first counted
  // cycle. `yuvUpdated`, when given, says whether planes were pushed since
  // the last unlock.
  ScreenBufferInfo LockScreenBuffer(bool* yuvUpdated);
  // Releases what LockScreenBuffer took: CAP_UNLOCK_RUNNING, or 0 once
  // stopped. Only after a LockScreenBuffer that returned data.
  uint32_t UnlockScreenBuffer();
  // A new monitor rectangle; grows the buffer when it needs more.
  void UpdateCapMonitorInfo(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Shared ownership between the manager's registry and the threads that
  // use a capture it looked up: created with one reference, the last
  // Release deletes. A capture on the stack is never released.
  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  uint32_t GetMonitorIndex() const { return m_monitorIndex; }
  uint32_t GetCaptureType() const { return m_nCapType; }
  uint32_t GetShareType() const { return m_nShareType; }
  uint32_t GetFrameCount() const { return m_frameCount.load(); }
  bool IsRunning() const { return m_running.load(); }
  bool IsPaused() const { return m_paused.load(); }
  CCaptureScaling GetScaling();
  // For tests, from a thread that does not hold it: whether the buffer
  // lock is free.
  bool IsBufferLockFree() {
    if (!m_lock.try_lock()) return false;
    m_lock.unlock();
    return true;
  }

 protected:
  // One capture step of the loop, its set-up and clean-up.
  virtual bool CaptureFrame() { return true; }
  virtual bool InitCapture() { return true; }
  virtual void UninitCapture() {}

 private:
  uint32_t StartLocked();
  void StopLocked();
  static void* CaptureThread(void* self);
  void Capture();
  void OnCaptureSuccess();
  void SleepCycle(uint32_t intervalMs, uint32_t cycleStart);
  bool CopyYuvPlanes(uint32_t width, uint32_t height, const CapYuvPlanes& yuv);
  void LogYuvStatistics(uint32_t width, uint32_t height, const CapYuvPlanes& yuv);

  std::atomic<int32_t> m_refs{1};
  uint32_t m_nCapType;
  uint32_t m_nShareType;
  MC_Data m_lpBuffer;
  MC_Critical_Section m_lock;
  CapRect m_monitorRect{0, 0, 0, 0};
  uint32_t m_monitorIndex = 0;
  uint32_t m_customVersion = 0;
  std::atomic<uint32_t> m_captureMode{CAP_MODE_PARALLEL};
  std::atomic<uint32_t> m_maxFrameRate{kDefaultFrameRate};
  std::atomic<uint32_t> m_nCurFrameRate{kDefaultFrameRate};
  std::atomic<bool> m_ended{false};
  std::atomic<uint32_t> m_capFailResult{0};
  std::atomic<bool> m_supportDownSample{false};
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_running{false};
  CCaptureScaling m_scaling;  // under m_lock
  std::atomic<uint32_t> m_frameCount{0};
  std::atomic<uint32_t> m_pushCount{0};
  std::atomic<uint32_t> m_motionType{0};
  // Start, stop and motion changes one at a time; the thread handle.
  std::mutex m_controlMutex;
  pthread_t m_thread{};
  bool m_hasThread = false;
  // YUV statistics, on the pushing thread under m_lock.
  uint32_t m_yuvStatTick = 0;
  uint32_t m_yuvStatCount = 0;
  bool m_yuvStatStarted = false;
  bool m_yuvUpdated = false;  // under m_lock
};

#endif  // DATACONF_CAPTURE_CAPTURE_BASE_H
