// What the session audio object asks of its stream manager: the narrow
// interface between CRTCAudio and the audio streams (the send stream, the
// receive streams and their SSRC demultiplexer, rtc_audio_stream_mgr.h).
//
// CRTCAudio owns one manager, made through the factory below when the object
// is constructed. The default factory wraps a CRTCAudioStreamMgr; tests
// install a factory of their own (a fake that records what it is handed).
// When no manager can be made the audio object runs without streams, as it
// does when an allocation fails: open answers -1 "m_pAudioStreamMgr is null"
// and received packets are unprotected and dropped.
//
// Threads: RecvPacket runs on the application's packet-delivery thread under
// the audio object's receive lock; ProcessDownStreams on "RTCA-RecvPktProc";
// SetLogPath on the application's control thread; every other operation on
// the "rtc_m_a" queue thread. The manager guards its own map.
#ifndef MEDIA_AUDIO_RTC_AUDIO_STREAM_PORT_H
#define MEDIA_AUDIO_RTC_AUDIO_STREAM_PORT_H

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio_stream_mgr.h"
#include "media/session/media_codes.h"
#include "netate/netate_statistics.h"

class IRTCAudioStreamMgr {
 public:
  virtual ~IRTCAudioStreamMgr() = default;

  // Creates the session's coder from the open record. 0 or -1.
  virtual int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS* params) = 0;
  virtual void SetJitterBufferParams(const MEDIA_JB_PARAMS* params) = 0;
  // Creates, changes or removes streams from an update record of `kind`
  // (RTC_AUDIO_UPDATE_SEND: RTCAudioUpStreamUpdate, RTC_AUDIO_UPDATE_RECV:
  // RTCAudioDownStreamUpdate) that is at least `length` bytes long.
  virtual int32_t RTCAudioUpdateStream(uint32_t sessionId, void* owner, int32_t kind,
                                       const void* record, uint32_t length,
                                       const RTCAudioStreamCallbacks* callbacks) = 0;
  // Closes every stream and drops the coder.
  virtual void RTCAudioCloseStream() = 0;
  // `direction` RTC_AUDIO_DIR_SEND or RTC_AUDIO_DIR_RECV.
  virtual void InterruptStreams(int32_t direction) = 0;
  virtual void ResumeStreams(int32_t direction) = 0;
  virtual void SetDisableRed(uint32_t disable) = 0;
  // The session's part of an audio caps record (input gain, microphone
  // permission); a manager without caps handling answers -1.
  virtual int32_t RTCAudioSetAudioCaps(const RTCAudioStreamCaps* caps) {
    (void)caps;
    return -1;
  }
  virtual void RTCAudioSetRecvingRTPDataFlag(int32_t flag) = 0;
  // The directory of the streams' network-adaptation logs.
  virtual void SetLogPath(const char* path) = 0;

  // Routes one received packet (already unprotected) to its stream.
  virtual void RecvPacket(int32_t pktType, const uint8_t* data, uint32_t length) = 0;
  // Lets every receive stream process what it queued and feed the engine.
  virtual void ProcessDownStreams() = 0;

  // For the statistics run ("rtc_m_a"): the streams that carried media since
  // the previous call (ascending SSRC; an idle stream has channel -1), and the
  // figures of one stream's network adaptation with, for a receive stream,
  // its active time (ms, 0 when unknown). A manager without streams reports
  // none; a stream that is gone or has no adaptation answers -1.
  virtual void RTCAudioGetAllStreamInfo(AllStreamsInfo* info) {
    if (info != nullptr) info->ucCount = 0;
  }
  virtual int32_t GetStreamNetStatistics(uint32_t /*ssrc*/, NetATEStatistics* /*stats*/,
                                         int32_t* /*activeTime*/) {
    return kRtcAudioErr;
  }
  // The application's before-encode, after-encode and before-decode
  // callbacks, handed over before every stream update so the streams'
  // engine hooks follow the latest ones.
  virtual void RTCAudioSetDataCallBack(RTCAudioDataCallback /*beforeEncode*/,
                                       RTCAudioDataCallback /*afterEncode*/,
                                       RTCAudioDataCallback /*beforeDecode*/) {}
  // The audio object's mark of whether its streams still deliver to the
  // application (the data callbacks test it); set once, at construction.
  virtual void SetDeliveries(const MediaDeliveryMark* /*deliveries*/) {}
  // What the data callbacks hold while they run (null: nothing); set by
  // the session once it is made, cleared before it is freed.
  virtual void SetDeliveryHolder(IRTCAudioDeliveryHolder* /*holder*/) {}
  // Fan-outs to the send stream(s).
  virtual void EnableForcedForwarding(int32_t /*on*/) {}
  virtual void EnableAutoExtractAudioEmb(int32_t /*on*/) {}
  // Per receive stream: SSRC and RTP/RTCP received counts. 0 or -1.
  virtual int32_t GetRecvStreamRxTxStat(RTCAudioRxTxRequest* /*request*/) { return kRtcAudioErr; }
  // One externally captured frame into the engine's external recording.
  virtual int32_t RTCAudioCaptureInput(const AUDIO_HOOK_FRAME* /*frame*/) { return kRtcAudioErr; }
  // For the statistics run: the session coder's sample rate (Hz) and channel
  // count (false without a coder), and the jitter the remote end reported for
  // the send stream of `ssrc` (ms; -1 without one).
  virtual bool GetCoderFormat(uint32_t* /*rate*/, uint32_t* /*channels*/) { return false; }
  virtual int32_t GetSendRemoteJitter(uint32_t /*ssrc*/, uint32_t* /*jitterMs*/) {
    return kRtcAudioErr;
  }
};

// Makes the manager of a new audio object; null when none can be made.
typedef IRTCAudioStreamMgr* (*RtcAudioStreamMgrFactory)();
// The factory in use.
RtcAudioStreamMgrFactory RtcAudioGetStreamMgrFactory();
// Installs a factory (null: the default). Before objects are constructed.
void RtcAudioSetStreamMgrFactory(RtcAudioStreamMgrFactory factory);
// The default: the streams of rtc_audio_stream_mgr.h.
IRTCAudioStreamMgr* RtcAudioMakeStreamMgr();
// The default factory (RtcAudioMakeStreamMgr).
RtcAudioStreamMgrFactory RtcAudioDefaultStreamMgrFactory();

#endif  // MEDIA_AUDIO_RTC_AUDIO_STREAM_PORT_H
