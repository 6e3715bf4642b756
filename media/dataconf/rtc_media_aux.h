// CMediaAux: the media side of one joined data conference, the aux
// (screen-share) media session.
//
// The aux manager (rtc_aux_manager.h) creates one when it joins and deletes
// it when it leaves; the media registry (CMediaManager) keeps it under its
// session id and hands out counted references. The session owns the up
// stream of the local share (CRTCAuxUpStream), two down-stream slots for
// remote shares, the send connection onto the video network layer, the
// scratch block the RTCP parser needs, and the aux SRTP contexts.
//
// Threads: every operation that opens, closes or steers a stream runs on
// the thread of the queue "media_auxconf_queue". Called on any other
// thread it copies its parameters behind the session pointer into a
// message, posts it (the message holds a use reference) and answers 0 at
// once; the queue's procedure runs the same operation again on its thread,
// where it does the work. The direct operations (queries, settings that the
// next open reads) run on the caller's thread.
//
// Lifetime: the registry holds one reference from creation until
// DeleteMediaObject; each lookup and each posted message holds one. Whoever
// brings the count to 0 once the session has left the registry deletes it:
// the registry's delete, the procedure run of the last queued message, or a
// lookup's DecRef. A session is never deleted while the registry holds it.
//
// Locks: the receive lock, the message lock (around posting) and the
// use-count lock nest only in that order. The user-number map has a lock of
// its own so a lookup from the aux manager's threads never sees it
// half-changed.
#ifndef MEDIA_DATACONF_RTC_MEDIA_AUX_H
#define MEDIA_DATACONF_RTC_MEDIA_AUX_H

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

#include "media/api/rtc_media_api.h"
#include "media/common/media_lock.h"
#include "media/dataconf/rtc_aux_downstream.h"
#include "media/dataconf/rtc_data_trox_recvconnection.h"
#include "media/dataconf/rtc_aux_share_records.h"
#include "media/dataconf/rtc_media_session_msg.h"
#include "media/dataconf/rtc_session_last_release.h"
#include "media/session/media_msg.h"
#include "support/msg/qarn_msg.h"

class CRTCAuxUpStream;
class CRTCDataTroxSendConnection;
class CRTCDataConfAuxSrtp;


// The size of the RTCP parser's scratch block, made once per session.
constexpr uint32_t kMediaAuxRtcpBlockSize = 423680;
// A parameter copy of this size or more is refused before posting.
constexpr uint32_t kMediaAuxMaxMsgParams = 10225;
// The only receiver id the session posts to.
constexpr uint32_t kMediaAuxMsgRecvId = kDataConfMsgRecvId;
// Result of OpenUpStream without an up stream.
constexpr int32_t kMediaAuxNoStream = 1002;
// Configuration item: non-zero turns off the weak-network deduction.
constexpr uint32_t kMediaAuxCfgNoAudioDeduction = 136;
constexpr uint32_t kMediaAuxSlots = 2;

// Bytes of the receive buffer a received RTP packet is copied into.
constexpr uint32_t kMediaAuxRecvBufferSize = 1500;
// Bytes of the stack copy an outgoing RTCP packet is protected in.
constexpr uint32_t kMediaAuxRtcpSendBufferSize = 2000;
// Per-SSRC compounds one received RTCP packet is split into.
constexpr uint32_t kMediaAuxRtcpBlocks = 20;
// Packet kinds of the aux side.
constexpr uint32_t kMediaAuxPacketRtp = 4;
constexpr uint32_t kMediaAuxPacketRtcp = 5;
// The TMMBR track record of NotifyCommonTrack kind 2 (28 bytes).
constexpr uint32_t kMediaAuxTmmbrTrackKind = 2;
constexpr uint32_t kMediaAuxTmmbrTrackSize = 28;

// The TMMBR track record: `mark` (the side), the tmmbr, then the
// estimator's state (zeros without one).
void FillTmmbrTrackRecord(uint8_t* record, uint16_t mark, const BweChangeInfo* state, uint32_t tmmbr);
// A receive estimate on a weak network (state 2 or more, below 80 % of a
// known maximum and falling) with the audio bit rate taken off, unless
// disabled, already done by the video side, or the rest would not keep
// 256 above the audio. Logs the deduction with `side`.
uint32_t DeductAudioOnWeakNet(const BweChangeInfo& state, uint32_t tmmbr, uint32_t previous, int32_t noAudioDeduction,
                              const char* side);

// Splits one received RTCP compound into at most kMediaAuxRtcpBlocks
// per-SSRC `blocks` (`count` of them) and the TMMBR and expected-frame-rate
// feedback, with `work` (kMediaAuxRtcpBlockSize bytes) as the parser's
// scratch block. False, logged, when the parser refuses the compound.
bool SplitRtcpCompound(const uint8_t* data, uint32_t length, uint8_t* work, RtcpSingleStreamPkt* blocks,
                       uint8_t* count, RtcpTmmbrFeedback* tmmbr, RtcpExpectFrameRateFeedback* frameRate);

class CMediaAux : public IMediaMsgTarget, public CRTCDataTroxRecvCallback {
 public:
  // ---- life cycle and registry (any thread) ----
  // Makes a session of a new id in the registry: 0 with the id, or -1
  // ("Create media dataconf fail") when none was made.
  static int32_t CreateMediaObject(uint32_t* sessionId);
  // Removes the id and drops the registry's reference.
  static void DeleteMediaObject(uint32_t sessionId);
  // The session with one use reference taken (DecRef when done), or null.
  static CMediaAux* GetMediaObject(uint32_t sessionId);
  // Opens the media layer's logs for the aux side from an AuxLogConfig (or
  // the application's record of the same layout). 0 or -1.
  static int32_t OpenMediaLog(const void* config);
  // The queue's procedure, registered for receiver id 3.
  static void ProcessQARNMsg(MsgBlock* block);

  // The real session: streams, connections, scratch block and SRTP made
  // here; a part whose allocation fails stays null.
  explicit CMediaAux(uint32_t sessionId);
  ~CMediaAux() override;
  CMediaAux(const CMediaAux&) = delete;
  CMediaAux& operator=(const CMediaAux&) = delete;

  uint32_t SessionId() const { return m_sessionId; }
  // Raise or lower the use count (the new count). The DecRef that takes the
  // count to 0 after the session left the registry deletes it.
  int32_t IncRef();
  int32_t DecRef();
  int32_t CreateTROXConnection();
  int32_t DeleteTROXConnection();

  // How the registry makes sessions: null restores the real one.
  using Factory = CMediaAux* (*)(uint32_t sessionId);
  static void SetFactoryForTesting(Factory factory);
  // A factory that makes no session (the registry then fails the create).
  static CMediaAux* MakeNoneForTesting(uint32_t sessionId);
  static CMediaAux* Make(uint32_t sessionId);

  // ---- queue plumbing ----
  // 1 on the queue thread (the caller does the work); otherwise posts the
  // message and answers 0, whatever the post's result.
  uint32_t CheckMainThreadSendMsg(uint32_t msgId, const void* params, uint32_t size);
  // This session's side of a posting to its queue.
  SessionMsgPoster MsgPoster();
  // Posts one message to receiver `recvId` (only 3 posts): 0, -1 or the
  // bus's error.
  int32_t DataSendAsynMsg(uint32_t msgId, uint32_t param1, uint32_t param2, const void* params,
                          uint32_t size, uint32_t recvId);

  // ---- stream control (queued: 0 at once off the queue thread) ----
  // `params` is an AuxUpStreamParams.
  virtual int32_t OpenUpStream(const void* params);
  virtual int32_t CloseUpStream();
  // `params` is an AuxDownStreamParams.
  virtual int32_t OpenDownStreamTrox(const void* params);
  virtual int32_t CloseDownStreamAll();
  // `list` is an AuxDownStreamInfo.
  virtual int32_t UpdateDownStreams(const void* list);
  // {current, maximum} receive bandwidth in kbit/s.
  virtual int32_t UpdateMaxRecvBandwidth(const uint32_t* bandwidth);
  virtual int32_t SetUpStreamTmmbr(uint32_t tmmbr);
  virtual int32_t SendKeyFrame(uint32_t reason);
  virtual int32_t SetBitrate(uint32_t encoderBitrate, uint32_t totalBitrate);
  virtual int32_t DownStreamSendIdrRequest(uint32_t ssrc);
  virtual int32_t DownStreamSendExpectFrameRateRequest(uint32_t ssrc, uint32_t frameRate);
  virtual int32_t AuxStartScreenShare();
  virtual int32_t HandleCurrentPageInd(uint32_t docId, uint32_t pageId);
  virtual int32_t ChangeResolution(uint32_t width, uint32_t height);
  virtual int32_t SetDotFeq(uint32_t frequency);

  // ---- direct operations (caller's thread) ----
  virtual void UpdateSendCb(MEDIA_SEND_PACKET_FUNC send);
  virtual void UpdateFec(uint32_t type);
  virtual void ConfigSrtpInfo(uint32_t enable, const MEDIA_SRTP_PARAMS* params);
  virtual void ChangeFramePolicy(uint32_t ssrc);
  virtual void UpStreamBandWidthChanged(uint32_t bandwidth);
  // `records` is an array of AuxCodecQosInfo; `count` in: room, out: filled.
  virtual void GetQosData(void* records, uint32_t* count);
  // ---- receive path (the caller's receive thread; rtc_media_aux_recv.cc) ----
  // Received aux RTP (kind 4) or RTCP (kind 5): unprotected, routed by SSRC
  // to a slot, RTCP feedback split and routed. 0 also for a packet too
  // short to act on; -1 for a dropped packet. RTCP is unprotected in the
  // caller's buffer, so `data` must be writable for kind 5.
  virtual int32_t AuxRecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length, uint32_t value);
  // One packet after unprotection: kind 1 RTCP, any other RTP for `ssrc`.
  int32_t RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t ssrc);
  // Splits one RTCP compound and routes its parts and feedback.
  void DataConfSvcDecoderRecvRtcpPacket(const uint8_t* data, uint32_t length);
  // Protects (SRTCP) and sends one RTCP packet as kind 5. False when it was
  // dropped (too long, or protection failed).
  bool AuxRtcpSendProc(const uint8_t* data, uint32_t length);
  // CRTCDataTroxRecvCallback: RTCP the receive connection built, and its
  // bandwidth estimate turned into TMMBR requests of the slots.
  void DataRtcpSendProc(uint32_t reserved, uint32_t tag, uint32_t kind, const uint8_t* data, uint32_t length,
                        uint32_t reserved2) override;
  void ReportLocalTmmbr(const BweChangeInfo* recvNetState, uint32_t tmmbr) override;
  uint32_t LastTmmbr() const { return m_lastTmmbr.load(); }
  // Outgoing RTCP packets dropped (too long, or protection failed).
  uint32_t RtcpSendDropped() const { return m_rtcpSendDropped.load(); }
  // Received packets dropped by the receive path (SSRC 0, no slot, too
  // long, unprotection failed, split refused).
  uint32_t RecvDropped() const { return m_recvDropped.load(); }
  CRTCDataTroxRecvConnection* RecvConnection() const { return m_recvConnection; }
  // Test control: where ReportLocalTmmbr reads the audio bit rate (null:
  // the session's).
  using AudioBitrateSource = uint32_t (*)();
  static void SetAudioBitrateSourceForTesting(AudioBitrateSource source);
  void SetNoAudioDeductionForTesting(int32_t value) { m_noAudioDeduction = value; }
  virtual uint32_t GetSsrcByUserNo(uint64_t userNo);
  virtual bool IsDecChannelChanged(uint32_t ssrc, uint64_t decoderHandle, uint32_t width, uint32_t height);
  virtual bool IsUpStreamOpen();
  virtual bool IsDownStreamStarted();
  virtual uint32_t GetUpStreamBandwidth();
  CRTCAuxDownStream* GetDownStreamBySsrc(uint32_t ssrc);

  // Parts, for the streams and tests.
  CRTCAuxUpStream* UpStream() const { return m_upStream; }
  CRTCAuxDownStream* Slot(uint32_t index) const { return index < kMediaAuxSlots ? m_slots[index] : nullptr; }
  CRTCDataTroxSendConnection* SendConnection() const { return m_sendConnection; }
  CRTCDataConfAuxSrtp* AuxSrtp() const { return m_auxSrtp; }
  const uint8_t* RtcpBlock() const { return m_rtcpBlock; }
  uint32_t DotFrequency() const { return m_dotFrequency.load(); }
  MEDIA_SEND_PACKET_FUNC SendFunction() const { return m_sendFunc.load(); }
  uint32_t UserValue() const { return m_userValue.load(); }
  int32_t NoAudioDeduction() const { return m_noAudioDeduction; }
  int32_t UseCountForTesting() { return m_useCount.Get(); }
  // Network work merged into a message already waiting (CMediaLatestWork).
  uint64_t MergedNetworkWorkForTesting() const { return m_networkWork.Merged(); }

 protected:
  // A stand-in session for tests: only the id and the use count, no parts.
  struct BareForTesting {};
  CMediaAux(uint32_t sessionId, BareForTesting);

 private:
  friend class CMediaManager;
  friend class SessionLastRelease<CMediaAux>;

  // The destruction at the last reference (rtc_session_last_release.h).
  int32_t PostLastRelease();
  void DestroyNow();

  // IMediaMsgTarget: a posted message's reference (the hub gives it back
  // itself when no procedure takes the message).
  void AddMsgRef() override { IncRef(); }
  void ReleaseMsgRef() override;
  // Drops one reference; at 0 deletes the session unless the registry still
  // holds it. `func` names the caller in the log.
  int32_t ReleaseRef(const char* func);
  // Runs the operation of one delivered message.
  void RunMsg(const SessionMsg& msg);

  void UpdateDownStreamsProc(const AuxDownStreamInfo& list);
  void AddNewDownStream(const AuxDownStreamInfo& list, uint32_t index);
  void CloseDownStream(CRTCAuxDownStream* slot);
  void ForgetUser(uint64_t userNo);

  const uint32_t m_sessionId;
  CRTCAuxUpStream* m_upStream = nullptr;
  CRTCAuxDownStream* m_slots[kMediaAuxSlots] = {nullptr, nullptr};
  CRTCRefCount m_useCount;
  CRTCDataTroxSendConnection* m_sendConnection = nullptr;
  CRTCDataTroxRecvConnection* m_recvConnection = nullptr;
  CRTCMutex m_recvLock;
  CRTCMutex m_msgLock;
  // The network work the up stream sets off per received report: one
  // message of each kind waits, carrying the latest.
  CMediaLatestWork m_networkWork;
  uint8_t* m_rtcpBlock = nullptr;
  CRTCDataConfAuxSrtp* m_auxSrtp = nullptr;
  std::atomic<uint32_t> m_fecType{0};
  std::atomic<uint32_t> m_enableEncrypt{0};
  std::mutex m_srtpParamLock;
  MEDIA_SRTP_PARAMS m_srtpParams{};
  std::atomic<MEDIA_SEND_PACKET_FUNC> m_sendFunc{nullptr};
  std::atomic<uint32_t> m_userValue{0};
  std::mutex m_userMapLock;
  std::map<uint64_t, uint32_t> m_userNoToSsrc;
  std::atomic<uint32_t> m_dotFrequency{5};
  std::atomic<uint32_t> m_lastTmmbr{0};
  int32_t m_noAudioDeduction = 0;
  uint8_t m_recvBuffer[kMediaAuxRecvBufferSize] = {};  // under m_recvLock
  std::atomic<uint32_t> m_rtcpSendDropped{0};
  std::atomic<uint32_t> m_recvDropped{0};
  CMediaAux* m_nextOrphan = nullptr;
};

#endif  // MEDIA_DATACONF_RTC_MEDIA_AUX_H
