// The sharer's capture object. The operating system gives the media layer
// no screen here: the application pushes its pictures into the capture
// manager, and this object carries them from there into the sharer's frame
// ring, from which the ENCODE task encodes them. It also owns the capture
// geometry the sharer encodes and annotates with: the monitor size, the
// captured picture size (always even), the scale factors between them and
// the down-sampling rules.
//
// CSsCapture implements the geometry and forwards frame-rate calls; its
// picture operations do nothing. CSsCapExternal, the one the sharer makes,
// starts and stops a capture in the capture manager, accepts the pushed
// pictures and implements CapFrame.
//
// Threads: CapFrame on the ENCODE task; the pushes on the thread that
// delivers the application's pictures; Init, StartCap, StopCap and the rate
// calls on the screen-share control thread. CapFrame holds the frame ring's
// lock, then the capture's; every path releases both.
#ifndef DATACONF_SCREENSHARE_SS_CAPTURE_H
#define DATACONF_SCREENSHARE_SS_CAPTURE_H

#include <atomic>
#include <cstdint>

#include "dataconf/screenshare/ss_frame_data.h"

// Results of the capture object besides SS_OK and the common codes.
constexpr uint32_t SS_ERR_NO_SCREEN_DATA = 1224;
constexpr uint32_t SS_ERR_CAPTURE_START_BASE = 1270;  // + the manager's 1: 1271

// Capture types of the object.
constexpr uint32_t SS_CAPTURE_TYPE_BASE = 2;
constexpr uint32_t SS_CAPTURE_TYPE_EXTERNAL = 6;

// Share strategies: 0 clear, 1 smooth, 2 clear and smooth.
constexpr uint32_t SS_STRATEGY_CLEAR = 0;
constexpr uint32_t SS_STRATEGY_SMOOTH = 1;
constexpr uint32_t SS_STRATEGY_CLEAR_AND_SMOOTH = 2;

class CSsCapture {
 public:
  CSsCapture() = default;
  virtual ~CSsCapture();
  CSsCapture(const CSsCapture&) = delete;
  CSsCapture& operator=(const CSsCapture&) = delete;

  // Registers a new capture index, reads the monitor and fills four fields
  // of `slotTemplate` (size = monitor width x 4 x height, 32 bits per
  // pixel, the capture picture's width and height).
  virtual void Init(uint32_t monitorIndex, uint32_t reserved, SsFrameSlot* slotTemplate, uint32_t shareType,
                    uint32_t shareStrategy, uint32_t type);
  // A new monitor for the same capture index.
  virtual void InitBuffer(uint32_t monitorIndex, SsFrameSlot* slotTemplate);
  virtual void UninitBuffer() {}
  virtual uint32_t GetMaxFrameRate();
  virtual uint32_t GetCurFrameRate();
  virtual bool UpdateFrameRate(uint32_t rate);
  virtual uint32_t StartCap(CSsFrameData* frameRing, uint32_t reserved);
  virtual void UpdateScreenBuffer(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t lineOffset,
                                  const void* data, uint32_t length);
  virtual uint32_t StopCap() { return SS_OK_CAPTURE; }
  virtual uint32_t CapFrame() { return SS_OK_CAPTURE; }
  virtual void InitCaptureType(uint32_t monitorIndex, uint32_t reserved, SsFrameSlot* slotTemplate,
                               uint32_t shareType, uint32_t shareStrategy, uint32_t type);
  virtual bool IsPPTFullScreenPlaying(uint32_t* monitorIndex);
  virtual void UpdateYuvData(uint32_t width, uint32_t height, const uint8_t* const planes[3],
                             const uint32_t lengths[3], const uint32_t rowStrides[3],
                             const uint32_t pixelStrides[3], uint32_t planeCount);
  virtual bool PauseCapture() { return true; }
  virtual bool ResumeCapture() { return true; }
  virtual void SetCaptureType(uint32_t type) { m_dwCaptureType = type; }
  virtual void SetShareMethod(uint32_t method) { m_dwShareMethod = method; }
  virtual uint32_t IsDataUpdated() { return m_dataUpdated.load(); }

  uint32_t GetCapPicWidth() const { return m_dwCapPicWidth; }
  uint32_t GetCapPicHeight() const { return m_dwCapPicHeight; }
  uint32_t GetMonitorIndex() const { return m_monitorIndex; }
  uint32_t GetCaptureIndex() const { return m_captureIndex; }
  uint32_t GetCaptureType() const { return m_dwCaptureType; }
  uint32_t GetCapFailResult();
  bool SetMaxFrameRate(uint32_t rate);
  void UpdateMotionType(uint32_t type, bool resetCapture);
  // Monitor size over capture size, unchanged (and logged) before Init.
  void GetScaleFactor(double* factorX, double* factorY);
  void UpdateFinalFrameSizeTROX(uint32_t type);

  static uint32_t GetPrimaryMonitorIndex() { return 0; }
  static uint32_t GetMonitorPosition(uint32_t monitorIndex, int32_t* left, int32_t* top);
  static bool GetMonitorSize(uint32_t monitorIndex, uint32_t* width, uint32_t* height);
  static void GetMonitorCapResolution(uint32_t monitorIndex, uint32_t* width, uint32_t* height, uint32_t* flag);
  static void GetCapResolution(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight,
                               uint32_t* flag);
  // Fits (width, height) into 1920 x 1080 (strategies 0 and 2) or
  // 1280 x 720, keeping the aspect ratio; sizes come out even.
  static void CalculDownSampleResolution(uint32_t width, uint32_t height, uint32_t* outWidth,
                                         uint32_t* outHeight, uint32_t shareStrategy);

 protected:
  static constexpr uint32_t SS_OK_CAPTURE = 0;
  // Monitor and capture size into the members and the slot template.
  void ReadGeometry(SsFrameSlot* slotTemplate);

  CSsFrameData* m_pFrameData = nullptr;
  uint32_t m_captureIndex = 0;
  uint32_t m_monitorIndex = 0;
  uint32_t m_dwOriginMonitorWidth = 0;
  uint32_t m_dwOriginMonitorHeight = 0;
  uint32_t m_dwCapPicWidth = 0;
  uint32_t m_dwCapPicHeight = 0;
  std::atomic<uint32_t> m_dataUpdated{0};
  uint32_t m_dwShareMethod = 0;
  uint32_t m_dwCaptureType = SS_CAPTURE_TYPE_BASE;
  uint32_t m_dwShareType = 0;
  uint32_t m_dwShareStrategy = 0;
  uint32_t m_motionType = 0;
};

class CSsCapExternal : public CSsCapture {
 public:
  explicit CSsCapExternal(uint16_t deviceType = 0);

  uint32_t StartCap(CSsFrameData* frameRing, uint32_t reserved) override;
  void UpdateScreenBuffer(uint32_t width, uint32_t height, uint32_t bitCount, uint32_t lineOffset,
                          const void* data, uint32_t length) override;
  uint32_t StopCap() override;
  // Copies the newest picture into the ring: SS_OK (also for a share type
  // other than 0, with nothing inserted), SS_ERR_NULL_ARG without a ring or
  // slot, SS_ERR_NO_SCREEN_DATA when the manager has no picture to give.
  uint32_t CapFrame() override;
  void InitCaptureType(uint32_t monitorIndex, uint32_t reserved, SsFrameSlot* slotTemplate, uint32_t shareType,
                       uint32_t shareStrategy, uint32_t type) override;
  void UpdateYuvData(uint32_t width, uint32_t height, const uint8_t* const planes[3], const uint32_t lengths[3],
                     const uint32_t rowStrides[3], const uint32_t pixelStrides[3], uint32_t planeCount) override;
  bool PauseCapture() override;
  bool ResumeCapture() override;

 private:
  uint32_t m_logCount = 0;
};

#endif  // DATACONF_SCREENSHARE_SS_CAPTURE_H
