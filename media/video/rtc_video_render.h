// Video renders: one video source (a capture for the local preview, a
// decoder for a remote stream) drawn into one application window through a
// render of the video engine.
//
// CRTCVideoRenderBase is the interface the video object and the receive
// tracks hold. CRTCVideoRender is the working render: it creates the engine
// render for its window, attaches the source, applies mirror, rotation and
// frame rate, starts it, and tears it down again. CRTCVideoRenderCombine
// stands for a stream drawn inside a combined (merged) render and does
// nothing itself.
//
// A process-wide registry maps windows and engine render handles to render
// objects, so a window is never drawn by two renders (enabling one on a
// held window disables the holder first) and engine messages, which carry
// only the engine handle, find their render. The registry is shared with the
// engine's render threads and guarded by a read-write lock: lookups shared,
// insertions and removals exclusive.
//
// Threads: render objects are driven from the video message thread; only the
// registry lookups run on other threads.
#ifndef MEDIA_VIDEO_RTC_VIDEO_RENDER_H
#define MEDIA_VIDEO_RTC_VIDEO_RENDER_H

#include <cstdint>

#include "media/video/rtc_video_codes.h"
#include "media/session/oxe_video_table.h"

// Render types.
constexpr uint32_t kRtcRenderTypeLocal = 0;
constexpr uint32_t kRtcRenderTypeRemote = 1;

// Result codes: rtc_video_codes.h.

// Platform configuration items the render parameters read.
// 144: 1 asks for the low render frame rate.
constexpr uint32_t kCfgRenderLowFrameRate = 144;
// 42: the device's render class (default 8); 10 renders from data buffers.
constexpr uint32_t kCfgRenderDeviceClass = 42;
constexpr int32_t kCfgRenderDeviceClassDefault = 8;
constexpr int32_t kCfgRenderDeviceClassData = 10;

// Stream ids the engine render is created with when the caller has none.
constexpr uint64_t kRtcRenderLocalStreamId = 111;
constexpr uint64_t kRtcRenderNoStreamId = 999;

// Keep-last-frame modes.
constexpr uint32_t kRtcKeepLastFrameNone = 0;
constexpr uint32_t kRtcKeepLastFrameKeep = 2;

// Where a stream sits in a combined render (eleven 32-bit words).
struct RtcVideoCombineInfo {
  uint32_t isCombine;
  uint32_t uiWindowWidth;   // the merged window
  uint32_t uiWindowHeight;
  uint32_t auiFrameExt[4];  // handed to the decoder with each frame
  uint32_t uiReserved;
  uint32_t combineCount;
  uint32_t uiPictureWidth;  // the merged picture
  uint32_t uiPictureHeight;
};
static_assert(sizeof(RtcVideoCombineInfo) == 44, "the combine record is eleven words");

// The render information exchanged with the application (544 bytes).
constexpr uint32_t kRtcRenderImagePathSize = 513;
struct RtcVideoRenderInfo {
  // The change mask of a request; -1 (all) when read from a render.
  uint32_t uiParamMask;
  void* hWindow;
  uint32_t eRenderMode;
  uint8_t ucDisplayType;
  uint8_t ucCacheMirrorType;
  uint8_t ucMirrorType;
  uint8_t ucRotation;
  char acStartImage[kRtcRenderImagePathSize];
  uint8_t ucDevOrientation;
  uint8_t ucFrameRate;
};
static_assert(sizeof(RtcVideoRenderInfo) == 544, "the render information is 544 bytes");

class CRTCVideoRenderBase {
 public:
  virtual ~CRTCVideoRenderBase() = default;
  // Creates (when needed), attaches stream `stream` and starts the engine
  // render. 0; -1 or the engine's result on failure.
  virtual int32_t EnableRender(OXE_V_HANDLE stream, uint64_t streamId, uint32_t noStreamId) = 0;
  // Stops, detaches and deletes the engine render. Always 0.
  virtual int32_t DisableRender() = 0;
  virtual uint32_t IsRenderStarted() = 0;
  virtual int32_t GetRenderInfo(RtcVideoRenderInfo* info) = 0;
  virtual int32_t SetRenderInfo(const RtcVideoRenderInfo* info) = 0;
  virtual int32_t GetRenderStatistics(OXE_V_RENDER_STATISTICS* stats) = 0;
  // 1 when `info` names another window than the one held.
  virtual uint32_t ShouldRenderRestart(const RtcVideoRenderInfo* info) = 0;
  virtual void getWindowHandle(void** window) = 0;
  virtual void DeleteRenderIfExisted() = 0;
  virtual void RegisterRenderMsgCallback(uint64_t userId, OXE_V_MSG_CALLBACK callback) = 0;
  virtual OXE_V_HANDLE getRenderHandle() = 0;
  virtual uint32_t getRenderType() = 0;
  virtual uint32_t IsLocalRender() = 0;
  // The stream's place in a combined render (the combine record); a render
  // drawn inside another one keeps nothing.
  virtual void SetCombineInfo(const RtcVideoCombineInfo* info) { (void)info; }
};

class CRTCVideoRender : public CRTCVideoRenderBase {
 public:
  CRTCVideoRender(uint32_t renderType, const RtcVideoCombineInfo* combine);
  CRTCVideoRender(uint32_t renderType, const RtcVideoCombineInfo* combine, uint32_t localRender);
  ~CRTCVideoRender() override;
  CRTCVideoRender(const CRTCVideoRender&) = delete;
  CRTCVideoRender& operator=(const CRTCVideoRender&) = delete;

  int32_t EnableRender(OXE_V_HANDLE stream, uint64_t streamId, uint32_t noStreamId) override;
  int32_t DisableRender() override;
  uint32_t IsRenderStarted() override { return m_bRenderStarted; }
  int32_t GetRenderInfo(RtcVideoRenderInfo* info) override;
  int32_t SetRenderInfo(const RtcVideoRenderInfo* info) override;
  int32_t GetRenderStatistics(OXE_V_RENDER_STATISTICS* stats) override;
  uint32_t ShouldRenderRestart(const RtcVideoRenderInfo* info) override;
  void getWindowHandle(void** window) override;
  void DeleteRenderIfExisted() override;
  void RegisterRenderMsgCallback(uint64_t userId, OXE_V_MSG_CALLBACK callback) override;
  OXE_V_HANDLE getRenderHandle() override { return m_hRender; }
  uint32_t getRenderType() override { return m_uiRenderType; }
  uint32_t IsLocalRender() override { return m_bLocalRender; }
  void SetCombineInfo(const RtcVideoCombineInfo* info) override {
    if (info != nullptr) {
      m_stCombine = *info;
    }
  }

  // The engine's render cache size (a desktop feature); the engine's result.
  static int32_t SetRenderCacheNum(uint32_t number);
  void SetLastFrameKeepMode(uint32_t mode);
  // The application window's new size: kept for the next merged layout (the
  // engine takes a window's size with the merge parameters). Always 0.
  int32_t SetWindowResolution(uint32_t width, uint32_t height);
  uint32_t GetWindowWidth() const { return m_uiWindowWidth; }
  uint32_t GetWindowHeight() const { return m_uiWindowHeight; }
  uint32_t GetLastFrameKeepMode() const { return m_eKeepLastFrame; }

  // ---- the registry (any thread) ----
  // The render object holding `window`, or null. For the video message
  // thread, which is the only one that destroys render objects.
  static CRTCVideoRender* FindRenderByWindow(void* window);
  // The type of the render object with engine handle `render`, read under
  // the registry lock so the object cannot go away meanwhile. False when no
  // render object has that handle.
  static bool FindRenderTypeByHandle(OXE_V_HANDLE render, uint32_t* type);

 private:
  int32_t SetStartImage();
  int32_t SetRenderParams();
  int32_t AttachStream(OXE_V_HANDLE stream);
  int32_t CreateEngineRender(uint64_t streamId, uint32_t noStreamId);
  // Deletes the engine render after a failed enable (one the engine no
  // longer has is forgotten as deleted); always -1.
  int32_t AbandonEngineRender();
  void ReleaseWindow();

  RtcVideoCombineInfo m_stCombine = {};
  OXE_V_HANDLE m_hRender = nullptr;
  uint32_t m_uiRenderType = kRtcRenderTypeRemote;
  void* m_hWindow = nullptr;
  uint32_t m_eRenderMode = 0;
  uint32_t m_uiDisplayType = 0;
  uint32_t m_uiMirrorType = 0;
  uint32_t m_uiCacheMirrorType = 0;
  uint32_t m_uiRotation = 0;
  uint32_t m_uiDevOrientation = 0;
  char m_acStartImage[256] = {};
  uint32_t m_uiFrameRate = 0;
  uint32_t m_bRenderStarted = 0;
  uint32_t m_bLocalRender = 0;
  uint32_t m_eKeepLastFrame = 0;
  uint32_t m_uiWindowWidth = 0;
  uint32_t m_uiWindowHeight = 0;
};

// A stream drawn inside a combined render: the combined render does the
// work, so every operation only logs.
class CRTCVideoRenderCombine : public CRTCVideoRenderBase {
 public:
  int32_t EnableRender(OXE_V_HANDLE stream, uint64_t streamId, uint32_t noStreamId) override;
  int32_t DisableRender() override;
  uint32_t IsRenderStarted() override;
  int32_t GetRenderInfo(RtcVideoRenderInfo* info) override;
  int32_t SetRenderInfo(const RtcVideoRenderInfo* info) override;
  int32_t GetRenderStatistics(OXE_V_RENDER_STATISTICS* stats) override;
  uint32_t ShouldRenderRestart(const RtcVideoRenderInfo* info) override;
  void getWindowHandle(void** window) override;
  void DeleteRenderIfExisted() override;
  void RegisterRenderMsgCallback(uint64_t userId, OXE_V_MSG_CALLBACK callback) override;
  OXE_V_HANDLE getRenderHandle() override;
  uint32_t getRenderType() override;
  uint32_t IsLocalRender() override { return 0; }
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_RENDER_H
