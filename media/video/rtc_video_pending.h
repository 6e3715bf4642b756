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

class CRTCVideoSrtp;

// ---- capture object ----
constexpr uint32_t kRtcCameraInfoSize = 1300;
class CRTCVideoCapture {
 public:
  CRTCVideoCapture() = default;
  void SetCameraCRCId(uint32_t crcId) { m_uiCameraCRCId = crcId; }
  void SetSessionId(uint32_t sessionId) { m_uiSessionId = sessionId; }
  uint32_t GetCameraCRCId() const { return m_uiCameraCRCId; }
  uint32_t GetSessionId() const { return m_uiSessionId; }
  // An application frame for the capture; not available yet.
  int32_t InputExternFrame(void* frame);
  // The processing sub-record (from its parameter mask on); not available yet.
  int32_t SetProcessInfo(const uint8_t* videoProcess, uint32_t length);
  // The camera list of the capture layer.
  static int32_t GetCameraCount(int32_t* count);
  // Fills a kRtcCameraInfoSize-byte record; its CRC id is the word at 0.
  static int32_t GetCameraInfo(int32_t index, uint8_t* record);
  // Forgets the devices it enumerated (engine unload).
  static void ClearDeviceInfo();

 private:
  uint32_t m_uiCameraCRCId = 0;
  uint32_t m_uiSessionId = 0;
};

// ---- renders ----
// Render information exchanged with GetRenderInfo and SetRenderInfo.
struct RtcVideoRenderInfo {
  int32_t iId;
  void* hWindow;
  uint32_t eRenderMode;
  uint8_t ucDisplayType;
  uint8_t ucCacheMirrorType;
  uint8_t ucMirrorType;
  uint8_t ucRotation;
  char acStartImage[513];
  uint8_t ucDeviceOrientation;
  uint8_t ucFrameRate;
};
struct RtcVideoCombineInfo;
// A render of one video source into one window; the receive tracks hold
// one each (a combined stream that is not the main one holds the do-nothing
// kind). Until renders land every operation answers "not available" (-1)
// or nothing.
class CRTCVideoRenderBase {
 public:
  virtual ~CRTCVideoRenderBase() = default;
  virtual int32_t EnableRender(OXE_V_HANDLE stream, uint32_t streamId, uint32_t noStreamId);
  virtual int32_t DisableRender();
  virtual uint32_t IsRenderStarted();
  virtual int32_t GetRenderInfo(RtcVideoRenderInfo* out);
  virtual int32_t SetRenderInfo(const RtcVideoRenderInfo* info);
  virtual int32_t GetRenderStatistics(void* out);
  virtual uint32_t ShouldRenderRestart(const RtcVideoRenderInfo* info);
  virtual void getWindowHandle(void** out);
  virtual void DeleteRenderIfExisted();
  virtual int32_t RegisterRenderMsgCallback(uint64_t user, OXE_V_MSG_CALLBACK callback);
  // The stream's place in a combined render.
  void SetCombineInfo(const RtcVideoCombineInfo& info);
};
class CRTCVideoRender : public CRTCVideoRenderBase {
 public:
  CRTCVideoRender() = default;
  // A remote (1) or local (0) render of a stream placed by `combine`.
  CRTCVideoRender(uint32_t renderType, const RtcVideoCombineInfo& combine);
  // The session's local self-view render.
  static CRTCVideoRender* CreateLocal();
};
class CRTCVideoRenderCombine : public CRTCVideoRenderBase {};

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

  // Test control until stream opening gives streams their identity.
  void SetIdentityForTesting(uint32_t ssrc, uint32_t troxStreamId) {
    m_uiSsrc = ssrc;
    m_uiTroxStreamId = troxStreamId;
  }

 private:
  uint32_t m_uiSsrc = 0;
  uint32_t m_uiTroxStreamId = 0;
};

// Receive tracks: media/video/rtc_video_down_stream.h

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
// The extra-information value of the codec configuration.
void RtcVideoCodecSetExtraInfo(uint32_t value);
// The two codec capability entries (44 bytes each) of the configuration.
int32_t RtcVideoGetCodecCaps(uint8_t entries[2][44]);
// 1 when the device has a hardware H.264 decoder (waits for the load).
uint32_t RtcVideoIsSupportH264HardDecoder();

// ---- engine callbacks, background processing, capture names ----
int32_t NotifyMsgProcCallback(uint64_t user, uint32_t msgType, void* payload);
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
