// The session's neighbours that have not landed yet: the process-wide
// auxiliary manager of the data conference and its companions.
//
// Each is declared here with exactly the operations the session and the
// exported functions call, and implemented in media_pending.cc as a seam
// that answers "not available":
// - the process-wide entries answer the failure their caller expects from a
//   component that is not there (every auxiliary-manager call -1 or
//   nothing).
// The camera video object, the auxiliary object, the video SRTP holder, the
// empty-packet sender and the transport connections have landed
// (media/video/).
// When a neighbour lands, its real header replaces its section here (same
// class and operation names) and its section of media_pending.cc goes; the
// session code and the exported functions stay as they are.
#ifndef MEDIA_SESSION_MEDIA_PENDING_H
#define MEDIA_SESSION_MEDIA_PENDING_H

#include <cstdint>
#include <memory>

#include "media/api/rtc_media_api.h"
#include "media/common/media_utils.h"
#include "media/session/media_codes.h"
#include "media/strategy/strategy_interface.h"
#include "media/video/rtc_data.h"
#include "media/video/rtc_empty_packet.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_srtp.h"
#include "transport/lumora/lmr_interfaces.h"
#include "support/commonlib/time_taken/time_taken.h"

namespace Lumora {
class LmrTroxDownStream;
}

// ---- auxiliary (screen-share) object: media/video/rtc_video_aux.h ----

// ---- data channel: media/video/rtc_data.h ----

// ---- empty-packet and keep-alive sender: media/video/rtc_empty_packet.h ----

// ---- video SRTP contexts (media/video/rtc_video_srtp.h) and transport
// connections (media/video/rtc_trox_connection.h) ----
// Hands the session's connections to its video or auxiliary object (null:
// detach).
void RtcVideoSetConnection(CRTCVideo* video, CRTCTroxSendConnection* send,
                           CRTCTroxRecvConnection* recv);
void RtcAuxSetConnection(CRTCAux* aux, CRTCTroxSendConnection* send, CRTCTroxRecvConnection* recv);

// ---- engine device tests of the audio side (record and loopback test,
// volume notification) ----
int32_t RtcAudioRecordDeviceTest(uint32_t upSwitch, uint32_t downSwitch);
int32_t RtcAudioDeviceVolNotify(uint32_t on, uint32_t intervalMs);
void RtcAudioSetDevTestType(uint32_t record, uint32_t loopPlay, uint32_t filePlay);

// ---- the session's audio rate for the video TMMBR ----
// Real: the session's forwarding (rtc_media_interface.cc) and one
// process-wide word (media_pending.cc); declared here, where the receive
// sides already look for them.
// The total audio bit rate of the first session (kbit/s): its audio
// statistics' figure; 0 without a session or an audio object.
uint32_t GetTotalBitrateAudioDirect();
// Whether the video side subtracted the audio rate from its TMMBR (the aux
// and data-conference down streams then do not subtract it again).
void SetVideoTmmbrAudioDeducted(uint32_t deducted);
uint32_t IsVideoTmmbrAudioDeducted();

// ---- process-wide auxiliary manager of the data conference ----
class CRTCAuxManager {
 public:
  static CRTCAuxManager* GetInstance();
  static void AuxMainThreadTimeoutNotify(TimeTakenReport* report);
  void AuxInit();
  void AuxUninit();
  void AuxSetLogParams(const MEDIA_LOG_PARAMS* params);
  void SetAuxUpStreamSsrc(uint32_t ssrc);
  int32_t UpdateSendRtpCallback(MEDIA_SEND_PACKET_FUNC send);
  int32_t UpdateAntiType(uint32_t antiType);
  int32_t UpdateSrtpParam(uint32_t enable, const MEDIA_SRTP_PARAMS* params);
  int32_t AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length);
  int32_t DataRecvPackage(const uint8_t* data, uint32_t length);
  // The data conference's packet send function and the decrypt function of
  // its received packets (null: none).
  void RegSendPackageCallback(RtcDataSendPacketFunc send);
  void RegRecvPackageDecryptCallback(RtcDataDecryptPacketFunc decrypt);
  // Inserts the T.120 frame header (kind 0 data, 1 keep-alive) in front of
  // the buffer's `*length` bytes within `size`, updating `*length`. 0, else
  // non-zero with the buffer unchanged (always, until the manager lands).
  int32_t DataAddT120Header(uint32_t kind, uint8_t* buffer, uint32_t* length, uint32_t size);
  int32_t NotifyCommonTrack(uint32_t kind, const void* record, uint32_t length);
  // Share session and conference of the auxiliary fronts.
  int32_t UpdateUpStream(const void* request);
  void UpdateDownStream(const void* request);
  void UnInitSession(uint32_t value);
  void LeaveConf();
  void AuxSetInitParam(const void* param);
  // The joined conference, or null before the first join.
  void* GetConfHandle();
  // 0, or non-zero when the conference library refused the new conference.
  int32_t AuxJoinConf();
  void AuxReInit();
  // Join progress: 1 negotiation, 2 session initialisation.
  void AuxJoinConfNotifyUI(uint32_t progress);
  void AuxGetNegotiateData(void* record);
  void AuxInitSession(const void* record);
  void GetStartShareParams(void* record);
  int32_t SetCpuDetectResult(const void* result);
  void SetAnnoNameDisplay(const void* record);
  int32_t SetRecordCallback(void* callback);
  int32_t SetCastShareParam(const void* record);
  int32_t SetASRenderViewSize(void* view, int32_t width, int32_t height);
  int32_t GetPaintProp(void* view, int32_t* prop1, int32_t* prop2, int32_t* prop3);
  int32_t SetPaintProp(void* view, int32_t prop1, int32_t prop2, int32_t prop3);
  void SetForegroundAnnoWindow();
  int32_t GetShareRenderScaleOffset(void* view, float* scaleX, float* scaleY, float* offsetX,
                                    float* offsetY);
  int32_t GetRemotePPIVal(void* view, float* ppiX, float* ppiY);
  int32_t SetSharePreview(void* surface);
  void ChangeResolution(const void* record, uint32_t value);
  int32_t UpdateViewDataInfo(const void* record);
  int32_t GetScreenData(void* record);
  void GetQosData(void* record, uint32_t* value);
  int32_t SetAnnoPen(int32_t v1, int32_t v2, int32_t v3, int32_t v4);
  int32_t SetAnnoBrush(int32_t v1, int32_t v2);
  int32_t DrawAnnotationStart(void* anno, int32_t x, int32_t y);
  int32_t DrawAnnotationUpdate(void* anno, int32_t x, int32_t y);
  int32_t DrawAnnotationDone(void* anno, uint32_t value);
  int32_t EndAnnoShare(void* anno);
  int32_t NativeSDKFunc(void* record);
  void SendKeyFrame(uint32_t value);
  void UpdateNetLossType(uint32_t lossType);
  int32_t PrepareDataShare(const void* display);
  int32_t ReleasePreparedDataShare();
  int32_t UpdateDisplayInfo(const void* display);
  int32_t SetSkipPrivacyWindowInfo(void* windows, uint32_t count);
  int32_t SetAudioMixInfo(const void* record);
  void UpdateConfRunningMode(int32_t mode);
  int32_t UpdateShareRenderFrameMode(int32_t mode);
};

// The heart-beat monitor of the auxiliary main thread.
class CRTCAuxMonitor {
 public:
  static CRTCAuxMonitor* GetInstance();
  void AuxStartHeartBeatTimer();
  void AuxStopHeartBeatTimer();
};

// The auxiliary side's media logs.
class CMediaAux {
 public:
  static int32_t OpenMediaLog(const void* config);
};

// ---- data-conference media sessions ----
class CMediaDataConf {
 public:
  static int32_t OpenMediaLog(const void* config);
  // 0 with the new id in `sessionId`, else non-zero.
  static int32_t CreateMediaObject(uint32_t* sessionId);
  static int32_t DeleteMediaObject(uint32_t sessionId);
  // The session with its use count raised (DecRef when done), or null.
  static CMediaDataConf* GetMediaObject(uint32_t sessionId);
  void DecRef();
  int32_t OpenUpStream(const void* params);
  int32_t CloseUpStream();
  int32_t OpenDownStream(const void* params);
  int32_t CloseDownStream();
  int32_t RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t value);
  int32_t UpStreamChrStatistics(void* out);
  int32_t DownStreamChrStatistics(void* out);
  int32_t UpdateMaxRecvBandwidth(const uint32_t* bandwidthAndMaxBitrate);
  int32_t SetDownStreamAssignedTMMBR(uint32_t tmmbr);
  int32_t DownStreamSendIdrRequest();
  int32_t DownStreamSendExpectFrameRateRequest(uint32_t frameRate);
  int32_t DownStreamGetDecodeFrameTimeTaken(uint32_t* out);
  int32_t SetUpStreamHighExtAttribute(int32_t type, void* data);
  int32_t SetDownStreamHighExtAttribute(int32_t type, void* data);
  int32_t SetMsgCallback(uint32_t direction, void* user, uint32_t value);
};

// ---- session registry: camera sharing ----
class CMedia;
class CRTCVideoCapture;
// Another session than `sessionId` whose video capture uses the same camera
// as `capture`, with one reference taken (ReleaseMediaObject when done); null
// when there is none. Until the registry's camera lookup lands no session is
// found, so every camera capture opens an engine capture of its own.
CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t sessionId, CRTCVideoCapture* capture);

#endif  // MEDIA_SESSION_MEDIA_PENDING_H
