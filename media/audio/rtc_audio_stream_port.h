// What the session audio object asks of its stream manager: the narrow
// interface between CRTCAudio and the audio streams (the send stream, the
// receive streams and their SSRC demultiplexer).
//
// CRTCAudio owns one manager, made through the factory below when the object
// is constructed. Until the stream manager lands the factory makes none: the
// audio object then runs without streams, as it does when the manager's
// allocation fails (open answers -1 "m_pAudioStreamMgr is null", received
// packets are unprotected and dropped). Tests install a factory of their own.
//
// Threads: RecvPacket runs on the application's packet-delivery thread under
// the audio object's receive lock; ProcessDownStreams on "RTCA-RecvPktProc";
// every other operation on the "rtc_m_a" queue thread. The manager guards its
// own map.
#ifndef MEDIA_AUDIO_RTC_AUDIO_STREAM_PORT_H
#define MEDIA_AUDIO_RTC_AUDIO_STREAM_PORT_H

#include <cstdint>

#include "media/api/rtc_media_api.h"

// What a receive stream reports of every RTP packet it hands to the engine:
// the sender's user number (header extension), the SSRC and the audio level
// (-dBov, 0 loudest, 127 silence).
struct RtcAudioRecvPktInfo {
  uint64_t userNo;
  uint32_t ssrc;
  uint8_t audioLevel;
};

// The stream send function: protects the packet in place (the buffer holds
// `capacity` bytes) and hands it to the application. Answers the
// application's result, 0 when nothing was sent.
typedef long (*RtcAudioStreamSendFunc)(void* owner, uint32_t pktType, uint8_t* data,
                                       uint32_t length, uint32_t capacity);
// The packet hook: called for every packet a receive stream gives the engine.
typedef int32_t (*RtcAudioRecvHookFunc)(void* owner, uint32_t pktType,
                                        const RtcAudioRecvPktInfo* info);

struct RtcAudioStreamCallbacks {
  RtcAudioStreamSendFunc sendPacket;
  RtcAudioRecvHookFunc recvHook;
};

// Update kinds of RTCAudioUpdateStream.
constexpr uint32_t kRtcAudioUpdateSend = 0;
constexpr uint32_t kRtcAudioUpdateRecv = 1;
// Stream directions of InterruptStreams / ResumeStreams.
constexpr uint32_t kRtcAudioDirSend = 1;
constexpr uint32_t kRtcAudioDirRecv = 2;

// The 40-byte send-stream update record.
struct RtcAudioUpStreamUpdate {
  int32_t bSendRtp;
  uint64_t ullUserNo;
  int32_t bReportUpdate;
  int32_t bNeedCapture;
  int32_t bEmptyPktExt;
  uint32_t uiSsrc;
  int32_t iUnused;
  int32_t bVadReport;
};
static_assert(sizeof(RtcAudioUpStreamUpdate) == 40, "the send-stream update is 40 bytes");

// The 144-byte receive-stream update record.
constexpr uint32_t kRtcAudioMaxDownStreams = 17;
struct RtcAudioDownStreamEntry {
  uint32_t uiSsrc;
  int32_t iOutputGain;  // tenths
};
struct RtcAudioDownStreamUpdate {
  int32_t iStreamMode;  // 0 close, 1 open, 2 update
  uint32_t uiStreamNum;
  RtcAudioDownStreamEntry astStreams[kRtcAudioMaxDownStreams];
};
static_assert(sizeof(RtcAudioDownStreamUpdate) == 144, "the receive-stream update is 144 bytes");

class IRTCAudioStreamMgr {
 public:
  virtual ~IRTCAudioStreamMgr() = default;

  // Creates the session's coder from the open record. 0 or -1.
  virtual int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS* params) = 0;
  virtual void SetJitterBufferParams(const MEDIA_JB_PARAMS* params) = 0;
  // Creates, changes or removes streams from an update record of `kind`.
  virtual int32_t RTCAudioUpdateStream(uint32_t sessionId, void* owner, uint32_t kind,
                                       const void* record, uint32_t length,
                                       const RtcAudioStreamCallbacks* callbacks,
                                       const char* logPath) = 0;
  // Closes every stream and drops the coder.
  virtual void RTCAudioCloseStream() = 0;
  virtual void InterruptStreams(uint32_t direction) = 0;
  virtual void ResumeStreams(uint32_t direction) = 0;
  virtual void SetDisableRed(uint32_t disable) = 0;
  virtual void RTCAudioSetRecvingRTPDataFlag(uint32_t flag) = 0;
  virtual void SetLogPath(const char* path) = 0;

  // Routes one received packet (already unprotected) to its stream.
  virtual void RecvPacket(uint32_t pktType, uint8_t* data, uint32_t length) = 0;
  // Lets every receive stream process what it queued and feed the engine.
  virtual void ProcessDownStreams() = 0;
};

// Makes the manager of a new audio object; null when none can be made.
typedef IRTCAudioStreamMgr* (*RtcAudioStreamMgrFactory)();
// The factory in use (the default one makes none until the streams land).
RtcAudioStreamMgrFactory RtcAudioGetStreamMgrFactory();
// Installs a factory (null: the default). Before objects are constructed.
void RtcAudioSetStreamMgrFactory(RtcAudioStreamMgrFactory factory);

#endif  // MEDIA_AUDIO_RTC_AUDIO_STREAM_PORT_H
