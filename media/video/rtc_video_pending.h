// What the session's video object calls that has not landed yet: its
// streams, capture, renders, statistics, codec configuration, engine
// callbacks and the transport connection logs.
//
// Each neighbour is declared here with exactly the operations the video
// object calls, and implemented in rtc_video_pending.cc as a seam that
// says what it does meanwhile (see the comment at the top of that file).
// When a neighbour lands, its real header replaces its section here (same
// class and operation names) and its section of the .cc goes; the video
// object stays as it is.
#ifndef MEDIA_VIDEO_RTC_VIDEO_PENDING_H
#define MEDIA_VIDEO_RTC_VIDEO_PENDING_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/session/oxe_video_pending.h"
#include "media/video/rtc_video_capture.h"

class CRTCVideoSrtp;

// ---- renders ----
// Render information record (544 bytes): a word (the change mask of the
// video object's requests, -1 from GetRenderInfo), the window, the render
// mode, display type, cache mirror type (requested), mirror type (applied),
// rotation, start image path, device orientation and frame rate.
struct RtcVideoRenderInfo {
  uint32_t uiParamMask;
  void* hWnd;
  uint32_t eRenderMode;
  uint8_t ucDisplayType;
  uint8_t ucCacheMirrorType;
  uint8_t ucMirrorType;
  uint8_t ucRotation;
  char szStartImage[513];
  uint8_t ucDeviceOrient;
  uint8_t ucFrameRate;
};
static_assert(sizeof(RtcVideoRenderInfo) == 544, "the render information record is 544 bytes");

class CRTCVideoRender {
 public:
  virtual ~CRTCVideoRender() = default;
  // The session's local self-view render.
  static CRTCVideoRender* CreateLocal();
  // A plain render (not local, no combining), or null.
  static CRTCVideoRender* CreatePlain();
  // Renders of this seam show nothing: enabling answers "not available".
  virtual int32_t EnableRender(OXE_V_HANDLE stream, uint64_t streamId, uint32_t noStreamId);
  virtual int32_t DisableRender();
  virtual uint32_t IsRenderStarted();
  virtual int32_t GetRenderInfo(RtcVideoRenderInfo* out);
  virtual int32_t SetRenderInfo(const RtcVideoRenderInfo* info);
  virtual int32_t GetRenderStatistics(void* out);
  virtual uint32_t ShouldRenderRestart(const RtcVideoRenderInfo* info);
  virtual void getWindowHandle(void** out);
  virtual OXE_V_HANDLE getRenderHandle();
  // Passes a window's new size to the engine render.
  virtual int32_t SetWindowResolution(uint32_t width, uint32_t height);
  void SetLastFrameKeepMode(uint32_t mode) { m_eKeepLastFrame = mode; }
  uint32_t GetLastFrameKeepMode() const { return m_eKeepLastFrame; }
  static int32_t SetRenderCacheNum(uint32_t number);

 protected:
  uint32_t m_eKeepLastFrame = 0;
  RtcVideoRenderInfo m_stInfo = {};
};

// ---- statistics ----
class CRTCVideoStatistcs {
 public:
  // `dataInspect` chooses the data procedure of the inspection timer.
  CRTCVideoStatistcs(void* owner, uint32_t dataInspect) : m_pOwner(owner), m_uiData(dataInspect) {}
  uint32_t IsInspecting() const { return 0; }
  void Inspect() {}
  void SetMediaDotParam(const MEDIA_DOT_CFG* config) { m_stDot = *config; }
  const MEDIA_DOT_CFG& GetMediaDotParam() const { return m_stDot; }
  void SetVideoTmmbr(uint32_t value) { m_uiVideoTmmbr = value; }
  void SetStreamBandwidth(uint32_t value) { m_uiStreamBandwidth = value; }
  void SetUpStreamBandwidth(uint32_t value) { m_uiUpStreamBandwidth = value; }
  void SetDataTmmbr(uint32_t value) { m_uiDataTmmbr = value; }
  void SetVideoVqa(uint32_t value) { m_uiVideoVqa = value; }
  uint32_t GetVideoVqa() const { return m_uiVideoVqa; }
  uint32_t GetVideoTmmbr() const { return m_uiVideoTmmbr; }
  uint32_t GetStreamBandwidth() const { return m_uiStreamBandwidth; }
  uint32_t GetUpStreamBandwidth() const { return m_uiUpStreamBandwidth; }
  uint32_t GetDataTmmbr() const { return m_uiDataTmmbr; }

 private:
  void* m_pOwner;
  uint32_t m_uiData;
  uint32_t m_uiVideoTmmbr = 0;
  uint32_t m_uiStreamBandwidth = 0;
  uint32_t m_uiUpStreamBandwidth = 0;
  uint32_t m_uiDataTmmbr = 0;
  uint32_t m_uiVideoVqa = 0;
  MEDIA_DOT_CFG m_stDot = {};
};

// ---- up streams and receive tracks: idle until stream opening lands ----
typedef int32_t (*RtcEncodeOutputFunc)(void* user, const void* frame);
class CRTCVideoUpStream {
 public:
  uint32_t GetSSRC() const { return m_uiSsrc; }
  uint32_t GetTroxStreamId() const { return m_uiTroxStreamId; }
  // Synchronous bit-rate notification: not available yet.
  int32_t NotifyBitrateSync(uint32_t encoderBitrate, uint32_t totalBitrate);
  // Key frame through the transport stream: not available yet.
  int32_t SendKeyFrame();
  // Key frame asked of the encoder directly: not available yet.
  int32_t SendKeyFrameWithoutTROX();
  void SetAdvancedEncoderConfig(uint32_t mirror);
  int32_t UpdateFecType(uint32_t antiLossMode);
  int32_t SetVideoPreProcessResizeMode(uint32_t mode);
  void SetNoCaptureResolution(uint32_t width, uint32_t height, uint32_t bitrate,
                              uint32_t frameRate);
  // The encoder fed by application frames; not available yet.
  int32_t OpenUpStreamWithoutSSRCNoCapture(RtcEncodeOutputFunc output, void* user);
  int32_t CloseUpStream();
  int32_t InputExternData(void* frame);
  // Re-applies the encoder parameters; not available yet.
  int32_t UpdateUpStreamRightNow();
  // The capture that feeds the stream: stored only, or stored and connected.
  void SetCapture(CRTCVideoCapture* capture) { m_pCapture = capture; }
  int32_t UpdateCapture(CRTCVideoCapture* capture);
  CRTCVideoCapture* GetCaptureForTesting() const { return m_pCapture; }
  // True when the capture feeding the stream is a picture capture.
  bool IsPictureUpStream() const;
  // RTP stream-type padding of the transport stream; not available yet.
  int32_t UpdateRtpStreamTypePadding(uint32_t value);

  // Test control until stream opening gives streams their identity.
  void SetIdentityForTesting(uint32_t ssrc, uint32_t troxStreamId) {
    m_uiSsrc = ssrc;
    m_uiTroxStreamId = troxStreamId;
  }

 private:
  uint32_t m_uiSsrc = 0;
  uint32_t m_uiTroxStreamId = 0;
  CRTCVideoCapture* m_pCapture = nullptr;
};

class CRTCVideoDownStream {
 public:
  uint32_t GetSSRC() const { return m_uiSsrc; }
  // The processing record (4,224 bytes) for the track's decoder; kept until
  // the decoder set-up lands.
  void SetProcessInfo(const uint8_t* record, uint32_t length);
  uint32_t GetLastSuperResolution() const { return m_uiLastSuperResolution; }
  uint32_t GetProcessInfoCount() const { return m_uiProcessInfoCount; }
  void SetSsrcForTesting(uint32_t ssrc) { m_uiSsrc = ssrc; }

 private:
  uint32_t m_uiSsrc = 0;
  uint32_t m_uiLastSuperResolution = 0;
  uint32_t m_uiProcessInfoCount = 0;
};

// ---- receive paths ----
void RtcVideoRecvRtpPacket(void* video, const uint8_t* data, uint32_t length);
void RtcVideoRecvRtcpPacket(void* video, const uint8_t* data, uint32_t length);

// ---- the encoder output towards the application ----
int32_t VideoEncodeOutputCallback(void* user, const void* frame);

// ---- codec configuration ----
// Texture-output support bits of the codec configuration (0x4, 0x8).
uint32_t RtcVideoCodecTextureSupport();
// Loads the process-wide codec configuration (run on a detached thread).
void LoadCodecConfigWhenInit();
// Waits for the configuration to finish loading, then loads it again.
void RtcVideoReloadCodecConfig(const char* waiter);
// The codec performance level (its two low bits: texture capture possible).
uint32_t GetCodecPerformanceLevel();
// The extra-information value of the codec configuration.
void RtcVideoCodecSetExtraInfo(uint32_t value);
// The two codec capability entries (44 bytes each) of the configuration.
int32_t RtcVideoGetCodecCaps(uint8_t entries[2][44]);

// ---- engine callbacks, background processing, capture names ----
int32_t NotifyMsgProcCallback(uint64_t user, uint32_t msgType, void* payload);
// The capture hooks of the video object (user value: the video object).
int32_t VideoPreprocessinOutputCallback(uint64_t user, uint64_t kind, void* frame);
int32_t VideoRenderOutputCallback(uint64_t user, uint64_t kind, void* frame);
int32_t VideoHardCodeCallBack(uint64_t user, uint32_t msgType, void* payload);
int32_t StorageDataCallback(void* user, uint32_t* request);
int32_t RegisterBPAbilityCallback();
uint32_t FindBestBackGroundProcessAbility();
// The camera name of a device id; -1 when the device is not known.
int32_t RtcVideoGetCameraNameById(uint32_t deviceId, char* name, uint32_t nameSize);

// A video message whose handler has not landed: logged once per process.
void RtcVideoHandlerMissing(const char* name);

// ---- transport connection logs ----
class CRTCTroxConnection {
 public:
  static void OpenConnectionLog();
  static void CloseConnectionLog();
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_PENDING_H
