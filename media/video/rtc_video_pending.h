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
class CRTCVideoRender {
 public:
  // The session's local self-view render.
  static CRTCVideoRender* CreateLocal();
};

// ---- statistics ----
class CRTCVideoStatistcs {
 public:
  // `dataInspect` chooses the data procedure of the inspection timer.
  CRTCVideoStatistcs(void* owner, uint32_t dataInspect) : m_pOwner(owner), m_uiData(dataInspect) {}
  uint32_t IsInspecting() const { return 0; }
  void Inspect() {}
  // The inspect timer: only remembered until the statistics land.
  void Start() { m_bTimer = true; }
  void Stop() { m_bTimer = false; }
  bool HasTimer() const { return m_bTimer; }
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
  // The requested total of the receive tracks, and each track's share:
  // `count` pairs {SSRC, kbit/s} (at most 26).
  void SetDownStreamTmmbr(uint32_t value) { m_uiDownStreamTmmbr = value; }
  uint32_t GetDownStreamTmmbr() const { return m_uiDownStreamTmmbr; }
  void SetVideoDistributeTmmbr(const uint32_t* pairs, uint32_t count) {
    m_uiDistributeCount = count < 26 ? count : 26;
    for (uint32_t i = 0; i < 2 * m_uiDistributeCount; ++i) {
      m_auiDistribute[i] = pairs[i];
    }
  }
  uint32_t GetDistributeCount() const { return m_uiDistributeCount; }
  const uint32_t* GetDistributeTmmbr() const { return m_auiDistribute; }

 private:
  void* m_pOwner;
  uint32_t m_uiData;
  uint32_t m_uiVideoTmmbr = 0;
  uint32_t m_uiStreamBandwidth = 0;
  uint32_t m_uiUpStreamBandwidth = 0;
  uint32_t m_uiDataTmmbr = 0;
  uint32_t m_uiVideoVqa = 0;
  uint32_t m_uiDownStreamTmmbr = 0;
  bool m_bTimer = false;
  uint32_t m_uiDistributeCount = 0;
  uint32_t m_auiDistribute[52] = {};
  MEDIA_DOT_CFG m_stDot = {};
};

// ---- up streams and receive tracks ----
// Until the streams land, each slot keeps the identity its owner gives it
// (the resolution set of an open or update, the entry of a track) and
// records what it was asked, so the owner's tables can be driven and
// checked; no encoder, decoder or transport stream runs behind them.

// The resolution set of one up stream (232 bytes), an entry of the send
// strategy's resolution table handed over whole.
struct VideoResolutionRow {
  uint16_t usHeight;
  uint16_t usWidth;
  uint16_t usMinFrameRate;
  uint16_t usMaxFrameRate;
  uint16_t usMaxBitRate;
  uint16_t usMinBitRate;
};
struct VideoResolutionSet {
  uint32_t uiLayerIndex;
  uint32_t uiEncodeType;  // 0 H.264, 1 H.265
  uint32_t uiSsrc;
  uint16_t usHeight;
  uint16_t usWidth;
  uint16_t usMaxBitRate;
  uint16_t usFrameRate;
  uint32_t uiNum;
  VideoResolutionRow astRes[16];
  uint64_t ulStreamId;
  uint32_t bEnableLtrf;
  uint32_t uiForceUpdate;
};
static_assert(sizeof(VideoResolutionSet) == 232, "the resolution set is 232 bytes");

// What UpdateUpStream takes: the set, the hardware switch and the scale P
// number (1000 keeps the stream's).
struct VideoUpStreamUpdateParams {
  VideoResolutionSet stResSet;
  uint32_t bHardEncoder;
  uint32_t uiScalePNum;
};

class CRTCTroxSendConnection;
class CRTCVideoBase;
typedef int32_t (*RtcEncodedFrameFunc)(void* upStream, void* record);
typedef int32_t (*RtcEngineMsgFunc)(uint64_t user, uint32_t msgType, void* payload);
typedef int32_t (*RtcFrameHookFunc)(void* owner, uint32_t unused, void* frame);

// What OpenUpStream takes.
struct VideoUpStreamOpenParams {
  uint32_t uiScalePNum;
  uint32_t uiPayloadType;
  uint32_t uiInitSeq;
  uint32_t bHardEncoder;
  uint32_t bAuxStream;
  uint32_t uiH265Mode;
  uint32_t uiArsMode;
  uint32_t uiResizeMode;
  uint32_t uiKeyInterval;
  CRTCTroxSendConnection* pSendConnection;
  CRTCVideoCapture* pCapture;
  CRTCVideoBase* pOwner;
  uint32_t bVbr;
  uint32_t uiH264Param;
  uint32_t emEncProtocol;
  VideoResolutionSet stResSet;
  RtcEncodedFrameFunc pfnEncodedFrame;
  RtcFrameHookFunc pfnPayloadEncrypt;
  RtcEngineMsgFunc pfnEncoderMsg;
  uint32_t uiFecMode;
  uint32_t uiExtParam;
  uint32_t bPadding;
};

typedef int32_t (*RtcEncodeOutputFunc)(void* user, const void* frame);
class CRTCVideoUpStream {
 public:
  uint32_t GetSSRC() const { return m_stResSet.uiSsrc; }
  uint32_t GetTroxStreamId() const { return m_uiTroxStreamId; }
  // The stream's resolution set (SSRC, encode type, size).
  const VideoResolutionSet& GetResSet() const { return m_stResSet; }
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
  // Takes the set as the stream's identity; 0, -1 when already open.
  int32_t OpenUpStream(const VideoUpStreamOpenParams* params);
  // Forgets the identity.
  int32_t CloseUpStream();
  // Replaces the set when its SSRC is not 0; 1.
  int32_t UpdateUpStream(const VideoUpStreamUpdateParams* params);
  // True when size, row count or long-term switch differ, or force update.
  bool IsResSetChanged(const VideoResolutionSet* set) const;
  void SVCUpdateUpStreamEncInfo(const VideoResolutionSet* set);
  bool IsPictureUpStream() const { return false; }
  // Not available yet (no transport stream).
  int32_t UpdateRtpStreamTypePadding(uint32_t value);
  // Bandwidth of the transport stream: not available yet.
  int32_t SetUpStreamTmmbr(uint32_t encodeBitrate, uint32_t tmmbr);
  void SetTotalTmmbr(uint32_t value);
  int32_t InputExternData(void* frame);
  // Re-applies the encoder parameters; not available yet.
  int32_t UpdateUpStreamRightNow();

  // Test control and record until the up streams land.
  void SetIdentityForTesting(uint32_t ssrc, uint32_t troxStreamId) {
    m_stResSet.uiSsrc = ssrc;
    m_uiTroxStreamId = troxStreamId;
  }
  struct SeamRecord {
    uint32_t opens = 0;
    uint32_t closes = 0;
    uint32_t updates = 0;
    uint32_t encInfoRefreshes = 0;
    uint32_t totalTmmbr = 0;
    uint32_t tmmbrCalls = 0;
    uint32_t lastTmmbr = 0;
    uint32_t lastEncodeBitrate = 0;
    uint32_t lastPadding = 0xFFFFFFFF;
    VideoUpStreamOpenParams lastOpen = {};
    VideoUpStreamUpdateParams lastUpdate = {};
  };
  const SeamRecord& GetSeamRecordForTesting() const { return m_record; }

 private:
  VideoResolutionSet m_stResSet = {};
  uint32_t m_uiTroxStreamId = 0;
  bool m_bOpen = false;
  SeamRecord m_record;
};

class CRTCTroxRecvConnection;

// The placement of a combined view inside a down-stream entry (44 bytes).
struct VideoCombineInfo {
  uint32_t isCombine;
  uint32_t renderWidth;
  uint32_t renderHeight;
  uint32_t left;
  uint32_t top;
  uint32_t auiReserved[2];
  uint32_t isMain;
  uint32_t combineCount;
  uint32_t decodeWidth;
  uint32_t decodeHeight;
};
static_assert(sizeof(VideoCombineInfo) == 44, "the combine information is 44 bytes");

// One entry of the down-stream description (152 bytes), handed whole to the
// track that receives it.
struct VideoDownStreamParams {
  void* pWindow;
  uint32_t uiSsrc;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiRenderValue;
  uint32_t eRenderMode;
  uint32_t uiRmtDisplayType;
  uint32_t uiRmtRotateType;
  uint32_t uiRmtMirrorType;
  uint32_t uiDevideOrientation;
  uint32_t uiFinishLabel;
  uint32_t bForceRestartRender;
  uint32_t uiFrameSkipMode;
  uint32_t uiRenderFrameRate;
  uint8_t aucReserved[36];
  VideoCombineInfo stCombine;
  uint32_t isZero;
  uint32_t uiRenderStreamId;
  uint32_t uiReserved;
};
static_assert(sizeof(VideoDownStreamParams) == 152, "a down-stream entry is 152 bytes");

// What SetDownStreamBasicParams takes.
struct VideoDownStreamBasicParams {
  const uint16_t* pusPayloadTypes;
  const uint16_t* pusCodecKinds;
  uint16_t usPayloadCount;
  uint32_t uiDecoderValue;
  uint32_t uiMainUpStreamSsrc;
  uint32_t auiDecoderCallbackIds[2];
  uint32_t uiDecoderValue2;
  CRTCTroxRecvConnection* pRecvConnection;
  uint32_t uiStreamKind;
  CRTCVideoBase* pOwner;
  void* pRenderUser;
  RtcFrameHookFunc pfnDecoderOutput;
  RtcFrameHookFunc pfnDecoderRenderOutput;
  RtcFrameHookFunc pfnPayloadDecrypt;
  uint32_t uiFecMode;
};

class CRTCVideoDownStream {
 public:
  uint32_t GetSSRC() const { return m_stParams.uiSsrc; }
  // The processing record (4,224 bytes) for the track's decoder; kept until
  // the decoder set-up lands.
  void SetProcessInfo(const uint8_t* record, uint32_t length);
  uint32_t GetLastSuperResolution() const { return m_uiLastSuperResolution; }
  uint32_t GetProcessInfoCount() const { return m_uiProcessInfoCount; }
  int32_t SetDownStreamBasicParams(const VideoDownStreamBasicParams* params);
  // Takes the entry as the track's identity; 0, 1 when already open.
  int32_t OpenDownStream(const VideoDownStreamParams* params, const uint8_t* processRecord);
  int32_t UpdateDownStream(const VideoDownStreamParams* params);
  int32_t CloseDownStream();
  // Reported as started while open: there is no decoder yet.
  uint32_t IsDecoderStarted() const { return m_bOpen ? 1 : 0; }
  uint32_t GetMaxWidthOrHeight() const;
  const VideoCombineInfo& GetCombineInfo() const { return m_stParams.stCombine; }
  int32_t SetEnableRecvRemoteStream(bool enable);
  int32_t SetStreamStatus(uint32_t status);
  int32_t UpdateCameraStatus(uint32_t open);
  int32_t UpdateDownStreamRtcpSsrc(uint32_t ssrc);
  void SetSsrcForTesting(uint32_t ssrc) { m_stParams.uiSsrc = ssrc; }

  struct SeamRecord {
    uint32_t opens = 0;
    uint32_t closes = 0;
    uint32_t updates = 0;
    uint32_t enableRecv = 1;
    uint32_t enableRecvCalls = 0;
    uint32_t streamStatus = 0xFFFFFFFF;
    uint32_t cameraOpen = 0xFFFFFFFF;
    uint32_t rtcpSsrc = 0;
    VideoDownStreamBasicParams basic = {};
    uint32_t lastSuperResolution = 0;
    uint32_t lastParamMask = 0;
  };
  const SeamRecord& GetSeamRecordForTesting() const { return m_record; }

 private:
  VideoDownStreamParams m_stParams = {};
  bool m_bOpen = false;
  uint32_t m_uiLastSuperResolution = 0;
  uint32_t m_uiProcessInfoCount = 0;
  SeamRecord m_record;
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
// The extra-information value of the codec configuration.
void RtcVideoCodecSetExtraInfo(uint32_t value);
// The two codec capability entries (44 bytes each) of the configuration.
int32_t RtcVideoGetCodecCaps(uint8_t entries[2][44]);
// How one resolution of an up stream is encoded.
struct RtcVideoEncoderConfig {
  uint32_t bSupportHardEncoder;
  uint32_t uiScalePNum;
  uint32_t bEnableLtrf;
};
// 0 with `out` filled; not available yet (`out` left as it is).
int32_t GetEncoderConfig(uint32_t protocol, uint32_t width, uint32_t height,
                         RtcVideoEncoderConfig* out);

// ---- engine callbacks, background processing, capture names ----
int32_t NotifyMsgProcCallback(uint64_t user, uint32_t msgType, void* payload);
// The engine's encoded frames into an up stream, decoded frames out of a
// receive track, and the payload hooks around encoder and decoder.
int32_t VideoEncodedFrameCallback(void* upStream, void* record);
int32_t VideoDecoderOutputCallback(void* track, uint32_t unused, void* frame);
int32_t VideoDecoderRenderOutputCallback(void* track, uint32_t unused, void* frame);
int32_t VideoEncryptAfterEncoderCallback(void* owner, uint32_t unused, void* frame);
int32_t VideoDecryptBeforeDecoderCallback(void* track, uint32_t unused, void* frame);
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
