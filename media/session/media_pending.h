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

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/api/rtc_media_api.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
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

// ---- process-wide auxiliary manager of the data conference and its
// heart-beat monitor: media/dataconf/rtc_aux_manager.h and
// media/dataconf/rtc_aux_monitor.h ----

// ---- the aux media session of a joined data conference ----
// The session itself (its streams, connections and queue) has not landed:
// the registry makes none, so every aux step that needs one logs
// "dataconf media is invalid" and skips the session. The class keeps the
// operations the aux manager calls, each answering "not available", and a
// test seam through which a test registers a stand-in session (a subclass
// overriding what it observes) that the registry then creates.
class CMediaAux {
 public:
  // Makes the session of a new id in the registry: 0 with the id, or -1
  // ("Create media dataconf fail") when none was made.
  static int32_t CreateMediaObject(uint32_t* sessionId);
  // Removes the id and drops the registry's reference.
  static void DeleteMediaObject(uint32_t sessionId);
  // The session with one use reference taken (DecRef when done), or null.
  static CMediaAux* GetMediaObject(uint32_t sessionId);
  static int32_t OpenMediaLog(const void* config);

  explicit CMediaAux(uint32_t sessionId) : m_sessionId(sessionId) {}
  virtual ~CMediaAux() = default;
  CMediaAux(const CMediaAux&) = delete;
  CMediaAux& operator=(const CMediaAux&) = delete;
  uint32_t SessionId() const { return m_sessionId; }
  // Raise or lower the use count (answers the new count); the holder that
  // brings it to 0 deletes the session.
  int32_t IncRef();
  int32_t DecRef();

  // Stream control and settings (all "not available" until the session lands).
  virtual void UpdateSendCb(MEDIA_SEND_PACKET_FUNC send);
  virtual void UpdateFec(uint32_t type);
  virtual void ConfigSrtpInfo(uint32_t enable, const MEDIA_SRTP_PARAMS* params);
  virtual int32_t OpenUpStream(const void* params);
  virtual int32_t CloseUpStream();
  virtual int32_t OpenDownStreamTrox(const void* params);
  virtual int32_t CloseDownStreamAll();
  virtual int32_t UpdateDownStreams(const void* list);
  // {current, maximum} receive bandwidth in kbit/s.
  virtual int32_t UpdateMaxRecvBandwidth(const uint32_t* bandwidth);
  virtual int32_t SendKeyFrame(uint32_t reason);
  virtual int32_t DownStreamSendIdrRequest(uint32_t ssrc);
  virtual int32_t DownStreamSendExpectFrameRateRequest(uint32_t ssrc, uint32_t frameRate);
  virtual int32_t AuxStartScreenShare();
  virtual int32_t HandleCurrentPageInd(uint32_t docId, uint32_t pageId);
  virtual int32_t ChangeResolution(uint32_t width, uint32_t height);
  virtual int32_t SetDotFeq(uint32_t frequency);
  virtual void ChangeFramePolicy(uint32_t ssrc);
  virtual void UpStreamBandWidthChanged(uint32_t bandwidth);
  virtual void GetQosData(void* records, uint32_t* count);
  virtual int32_t AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length, uint32_t value);
  // Queries.
  virtual uint32_t GetSsrcByUserNo(uint64_t userNo);
  virtual bool IsDecChannelChanged(uint32_t ssrc, uint64_t decoderHandle, uint32_t width, uint32_t height);
  virtual bool IsUpStreamOpen();
  virtual bool IsDownStreamStarted();
  virtual uint32_t GetUpStreamBandwidth();

  // Test seam: `factory` makes the session CreateMediaObject registers
  // (null: none is made, the answer until the session lands).
  using Factory = CMediaAux* (*)(uint32_t sessionId);
  static void SetFactoryForTesting(Factory factory);

 private:
  const uint32_t m_sessionId;
  std::atomic<int32_t> m_useCount{1};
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
