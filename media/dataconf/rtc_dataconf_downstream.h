// CRTCDataConfDownStream: the receive stream of a data-conference media
// session. It is an aux down stream without the aux half: the application
// opens and closes the network half itself and gets the stream's events
// through its own message callback; TMMBR requests and the receiver's RTCP
// leave unprotected through the application's send function. It also owns
// the session's receive connection callbacks (the receiver's RTCP and its
// bandwidth estimate, reported as message 202 after the weak-network audio
// deduction), and watches the key-frame requests of the first 30 seconds
// after an open: more than 5 tell the conference (sub-code 34).
//
// Threads: open, close, bandwidth and the application's requests on the
// session's queue thread; callbacks registration on the application's
// thread; RecvPacket on the receiving thread; DataRtcpSendProc and
// ReportLocalTmmbr on the receive connection's process thread; timers on the
// timer thread. The send function and the message callback are called with
// no lock held (callback slots), so the application may close the stream
// from inside either; clearing them waits for calls in flight on other
// threads.
#ifndef MEDIA_DATACONF_RTC_DATACONF_DOWNSTREAM_H
#define MEDIA_DATACONF_RTC_DATACONF_DOWNSTREAM_H

#include <atomic>
#include <cstdint>

#include "media/dataconf/rtc_aux_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"

// The application's message callback: (userId, message id, value valid
// during the call).
typedef void (*DataConfFnMsgCallback)(uint32_t userId, uint32_t msgId, void* value);

// The application's open record of the down stream.
struct DataConfDownStreamParams {
  AuxDownStreamCodec codecs[4];       // 0
  uint16_t codecNum;                  // 64, at most 4
  uint16_t pad66;
  uint32_t currBandwidth;             // 68
  uint32_t maxBandwidth;              // 72
  uint32_t antiLossType;              // 76: 0 SEC3, 1 RERS, else none
  uint32_t unused80;
  uint32_t maxWidth;                  // 84
  uint32_t maxHeight;                 // 88
  uint32_t pad92;
  uint64_t decoder;                   // 96: the video engine's decoder
  DataConfSendPktCallback sendPktCb;  // 104
  uint64_t userValue;                 // 112
};

// Key-frame requests within the watch above which the conference is told.
constexpr uint32_t kDataConfIFrameCountLimit = 5;
constexpr uint32_t kDataConfIFrameCountWatchMs = 30000;
// The data conference's mark in its track records.
constexpr uint32_t kDataConfTrackMark = 1;

class CRTCDataConfDownStream : public CRTCAuxDownStream, public CRTCDataTroxRecvCallback {
 public:
  CRTCDataConfDownStream();
  ~CRTCDataConfDownStream() override;

  // ---- queue thread ----
  // 0, -1, or the failure of making the network half.
  int32_t OpenTROXDownStream(const DataConfDownStreamParams& params);
  // The queued part of the open of `turn` (TakeOpenTurn): 0 and nothing
  // opened (nor the send function stored) when the application opened or
  // closed the stream again since; else as OpenTROXDownStream.
  int32_t OpenTROXDownStream(const DataConfDownStreamParams& params, uint32_t turn);
  // Clears both callbacks whatever the turns, closes the network half. 0.
  int32_t CloseTROXDownStream();
  // The queued part of a close: the network half only; the callbacks are
  // left as the application's latest turn left them. 0.
  int32_t CloseNetworkHalf();
  // The application's assigned TMMBR: a fresh series of resends.
  void SendApplicationTmmbr(uint32_t tmmbr);
  // The application's expected frame rate: a fresh series of resends.
  void SendApplicationExpectFrameRate(uint32_t frameRate);
  // The decode time of the glue (ms), -1 without one.
  int32_t GetDecodeFrameTimeTaken(uint32_t* ms);

  // ---- application's thread ----
  int32_t SetMsgCallback(uint32_t userId, DataConfFnMsgCallback callback);
  // An open of the application's: its turn (rtc_dataconf_send_turns.h);
  // the send function is stored when the open runs.
  uint32_t TakeOpenTurn();
  // A close of the application's: a turn, and the message callback and
  // the send function emptied.
  void ClearDownStreamCallback();

  // ---- receiving thread ----
  // A nonzero kind is RTCP. Always 0; without a network half the packet
  // is dropped.
  int32_t RecvPacket(uint32_t kind, const uint8_t* data, uint32_t length) override;

  // ---- CRTCDataTroxRecvCallback (receive connection's process thread) ----
  void DataRtcpSendProc(uint32_t reserved, uint32_t tag, uint32_t kind, const uint8_t* data, uint32_t length,
                        uint32_t reserved2) override;
  void ReportLocalTmmbr(const BweChangeInfo* recvNetState, uint32_t tmmbr) override;

  // ---- network layer callbacks that differ from the aux stream ----
  void UpdateJBBufferUsedLevel(uint32_t level) override;
  void NotifyUpdateDecodeTimeTaken(uint32_t ms) override;

  static void WaitForIFrameCountProcess(void* data);
  uint32_t LastTmmbr() const { return m_lastTmmbr.load(); }
  void SetNoAudioDeductionForTesting(int32_t value) { m_noAudioDeduction = value; }

 protected:
  void SendMsg(uint32_t msgId, void* value) override;
  void SendTmmbrPacket(const uint8_t* packet, uint32_t length) override;
  void OnExpectFrameRateTimeout(uint32_t frameRate) override;

 private:
  void StartIFrameCountTimer();

  // Sends through the send function with no lock held: false when none is
  // set, else true with the function's answer in `result`.
  bool SendToApplication(uint32_t kind, const uint8_t* data, uint32_t length, int32_t* result);

  DataConfSendTurns m_sendSlot;
  // The message callback and the user id it is called with.
  rtc_thread::CallbackSlot<void(uint32_t, uint32_t, void*), uint32_t> m_dataMsgSlot;
  std::atomic<QARN_RelTimer*> m_iFrameCountTimer{nullptr};
  std::atomic<uint32_t> m_lastTmmbr{0};
  int32_t m_noAudioDeduction = 0;
};

#endif  // MEDIA_DATACONF_RTC_DATACONF_DOWNSTREAM_H
