// CRTCAudioStreamMgr: the audio streams of one session, keyed by SSRC. At
// most one send stream (the session's local SSRC) and one receive stream per
// remote SSRC. The session audio object CRTCAudio owns one manager and calls
// every operation:
//   - at open, RTCAudioOpenStream (makes the session's coder); at each
//     MEDIA_UpdateStream, RTCAudioUpdateStream (creates, updates and closes
//     streams); at close, RTCAudioCloseStream (closes every stream, drops the
//     coder) -- all on the media message thread "rtc_m_a", as are the
//     fan-outs, the interrupt and resume switches and the information poll;
//   - for every received audio packet, after SRTP, RecvPacket (the
//     demultiplexer) on the packet-delivery thread (several at once for one
//     session), with no lock of the audio object held;
//   - after every render pull, ProcessDownStreams on the receive thread
//     "RTCA-RecvPktProc".
// The statistics borrow streams with GetStreamBySsrc (a counted reference,
// released with CRTCAudioStream::Release).
//
// The map's read-write lock guards every walk and look-up: creation and
// removal take it for writing, the rest for reading. Streams are closed
// after they left the map, and the receive thread processes the streams it
// took references to outside the lock; the other stream calls made during a
// walk run under it. The demultiplexer allocates nothing.
#ifndef MEDIA_AUDIO_RTC_AUDIO_STREAM_MGR_H
#define MEDIA_AUDIO_RTC_AUDIO_STREAM_MGR_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "media/audio/rtc_audio_coder.h"
#include "media/common/media_call_out.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_audio_stream.h"
#include "media/common/media_lock.h"
#include "netate/netate_statistics.h"

constexpr uint32_t RTC_AUDIO_MAX_RECV_ENTRIES = 17;
constexpr uint32_t RTC_AUDIO_MAX_STREAM_INFO = 18;

// Receive-stream update modes.
constexpr int32_t RTC_AUDIO_STREAM_CLOSE = 0;
constexpr int32_t RTC_AUDIO_STREAM_OPEN = 1;
constexpr int32_t RTC_AUDIO_STREAM_UPDATE = 2;

// Kinds of RTCAudioUpdateStream.
constexpr int32_t RTC_AUDIO_UPDATE_SEND = 0;
constexpr int32_t RTC_AUDIO_UPDATE_RECV = 1;

// The send-stream update record (40 bytes).
struct RTCAudioUpStreamUpdate {
  int32_t bSendRTPData;
  uint64_t ullUserNo;
  int32_t bUpdateReport;
  int32_t bNeedCapture;
  int32_t bEmptyPktExtFlag;
  uint32_t uiStreamSsrc;
  int32_t iUnused;
  int32_t bVadReport;
};
static_assert(sizeof(RTCAudioUpStreamUpdate) == 40, "the send-stream update is 40 bytes");

// The receive-stream update record (144 bytes).
struct RTCAudioDownStreamEntry {
  uint32_t uiStreamSsrc;
  int32_t iOutGain;  // tenths
};
struct RTCAudioDownStreamUpdate {
  int32_t iStreamMode;  // RTC_AUDIO_STREAM_CLOSE, _OPEN or _UPDATE
  uint32_t uiStreamNum;  // at most 17
  RTCAudioDownStreamEntry astStream[RTC_AUDIO_MAX_RECV_ENTRIES];
};
static_assert(sizeof(RTCAudioDownStreamUpdate) == 144, "the receive-stream update is 144 bytes");

// The callbacks every stream an update creates is given.
struct RTCAudioStreamCallbacks {
  RTCAudioSendFunc pfnSend;
  RTCAudioPacketHookFunc pfnHook;
};

// The stream-information record of the activity poll.
struct RTCAudioStreamInfoEntry {
  int32_t iDirection;
  uint32_t uiSsrc;
  int32_t iChannel;  // -1 for an idle stream
  int32_t iActive;
};
struct AllStreamsInfo {
  uint8_t ucCount;
  RTCAudioStreamInfoEntry astStream[RTC_AUDIO_MAX_STREAM_INFO];
};

// One entry of the receive packet statistics (20 bytes): words 0, 1 and 3
// are written, words 2 and 4 left as the caller set them.
struct RTCAudioRxTxEntry {
  uint32_t auiWord[5];
};
struct RTCAudioRxTxRequest {
  int32_t iCount;  // in: capacity; out: entries written
  RTCAudioRxTxEntry* pstEntries;
};

// What the manager keeps of the session's audio caps.
constexpr uint32_t RTC_AUDIO_CAPS_AUDIO_PARAMS = 1u << 1;
constexpr uint32_t AUDIO_MIC_PERMISSION_PARAMS_MASK = 1u << 18;
constexpr uint32_t RTC_AUDIO_CAPS_SUB_INPUT_GAIN = 1u << 0;
constexpr uint32_t RTC_AUDIO_CAPS_SUB_UP_STREAM = 1u << 1;
struct RTCAudioStreamCaps {
  uint32_t uiFlags;       // flag word: RTC_AUDIO_CAPS_AUDIO_PARAMS, AUDIO_MIC_PERMISSION_PARAMS_MASK
  uint32_t uiSubFlags;    // RTC_AUDIO_CAPS_SUB_INPUT_GAIN
  int32_t iInputGain;     // tenths
  uint32_t uiMicPermission;  // non-zero: granted
  uint64_t ullMask;
};

// The frame handed to the application's audio data callbacks (80 bytes).
struct AUDIO_HOOK_FRAME {
  int32_t iFrameKind;
  int32_t aiReserved1[4];
  int32_t iSamples;
  int32_t iSampleRate;
  int32_t iBytesPerSample;  // 2 for a mono block, 0 otherwise
  int32_t iChannels;
  int16_t* psData;
  uint32_t uiDataLen;
  uint32_t uiBufferLen;
  uint64_t ullBlockValue;
  int32_t aiReserved2[4];
};
static_assert(sizeof(void*) != 8 || sizeof(AUDIO_HOOK_FRAME) == 80, "the hook frame is 80 bytes");
// The application's data callback, as its caps record gives it: (session id,
// AUDIO_HOOK_FRAME).
typedef int32_t (*RTCAudioDataCallback)(int32_t sessionId, void* frame);
// The calls of the application's audio data callback of caps callback-mask
// bit `bit` (0 to 7), every session's included: each call announces itself
// under this mark before it reads the callback, so that a replacement can
// wait for the calls of the callback it replaced
// (MediaWaitForDeliveriesElsewhere). The mark is never stopped.
const MediaDeliveryMark& RtcAudioDataCallbackCalls(uint32_t bit);

// What a delivery of a session's audio holds while it runs (a data
// callback, a packet to the send function): the session, as the work the
// session's other deliveries come from holds it, so that deleting the
// session on another thread meanwhile returns at once and its teardown
// waits for the delivery elsewhere. The holder is read before the delivery
// is let through and used only once it was: a deleted session's deliveries
// are ended before its last reference goes, so a holder that is being
// freed is never used.
class IRTCAudioDeliveryHolder {
 public:
  // False once the holder's last reference went (a teardown is under way):
  // the callback is then not called.
  virtual bool HoldForDelivery() = 0;
  // Called inside the delivery's call-out mark: a last reference dropped
  // there hands the teardown to the media thread.
  virtual void ReleaseAfterDelivery() = 0;

 protected:
  ~IRTCAudioDeliveryHolder() = default;
};

// One delivery of a session's audio (its data callbacks, its send
// function): MediaDeliverOr of `mark`, the call held by `holder` (null:
// nothing holds it). `stopped` when nothing was called.
template <typename R, typename Fn, typename... Args>
R RtcAudioDeliverHeldOr(R stopped, const MediaDeliveryMark& mark, IRTCAudioDeliveryHolder* holder,
                        Fn fn, Args&&... args) {
  MediaApplicationCallScope scope(&mark);
  if (!scope.Delivers()) return stopped;
  if (holder != nullptr && !holder->HoldForDelivery()) return stopped;
  const R result = static_cast<R>(fn(std::forward<Args>(args)...));
  if (holder != nullptr) holder->ReleaseAfterDelivery();
  return result;
}

class CRTCAudioStreamMgr {
 public:
  CRTCAudioStreamMgr();
  // The streams must have been closed (RTCAudioCloseStream) before.
  ~CRTCAudioStreamMgr();
  CRTCAudioStreamMgr(const CRTCAudioStreamMgr&) = delete;
  CRTCAudioStreamMgr& operator=(const CRTCAudioStreamMgr&) = delete;

  // Replaces the coder with one made from `params`. 0 or -1.
  int32_t RTCAudioOpenStream(const RTCAudioCodecParams& params);
  void RTCAudioSetDataCallBack(RTCAudioDataCallback beforeEncode, RTCAudioDataCallback afterEncode,
                               RTCAudioDataCallback beforeDecode);
  // The owner's mark of whether its streams still deliver: the data
  // callbacks above are not called once the application closed them.
  void SetDeliveries(const MediaDeliveryMark* deliveries) { m_deliveries.store(deliveries); }
  // What each data callback holds while it runs (null: nothing); it must
  // outlive the callbacks let through while it was set.
  void SetDeliveryHolder(IRTCAudioDeliveryHolder* holder) { m_holder.store(holder); }
  // `kind` RTC_AUDIO_UPDATE_SEND with an RTCAudioUpStreamUpdate or
  // RTC_AUDIO_UPDATE_RECV with an RTCAudioDownStreamUpdate. `owner` is given
  // back to the callbacks; `logPath` (not owned) must outlive the streams.
  int32_t RTCAudioUpdateStream(uint32_t sessionId, void* owner, int32_t kind, const void* record,
                               const RTCAudioStreamCallbacks* callbacks, const char* logPath);
  int32_t RTCAudioUpdateUpStream(void* owner, const RTCAudioUpStreamUpdate* record,
                                 const RTCAudioStreamCallbacks* callbacks, const char* logPath);
  int32_t RTCAudioUpdateDownStream(void* owner, const RTCAudioDownStreamUpdate* record,
                                   const RTCAudioStreamCallbacks* callbacks, const char* logPath);

  void RTCAudioCloseDownStream(const RTCAudioDownStreamUpdate* record);
  void RTCAudioCloseStreamBySsrc(uint32_t ssrc);
  void RTCAudioCloseAllDownStreams();
  void RTCAudioCloseStream();

  // A counted reference, or null.
  CRTCAudioStream* GetStreamBySsrc(uint32_t ssrc);
  // Inserts the stream (the map takes the caller's reference); an SSRC
  // already present keeps its entry and false is answered.
  bool AddStream(uint32_t ssrc, CRTCAudioStream* stream);
  // The demultiplexer; `data` is the unprotected packet.
  void RecvPacket(int32_t kind, const uint8_t* data, uint32_t length);
  void ProcessDownStreams();
  void RTCAudioGetAllStreamInfo(AllStreamsInfo* info);
  // The network adaptation's figures of the stream of `ssrc` (`stats`
  // zero-filled first) and, for a receive stream, its active time in ms (0
  // when unknown). 0, or RTC_AUDIO_FAIL when the stream or its adaptation is
  // gone.
  int32_t GetStreamNetStatistics(uint32_t ssrc, NetATEStatistics* stats, int32_t* activeTime);
  int32_t GetRecvStreamRxTxStat(RTCAudioRxTxRequest* request);
  // The coder's sample rate (Hz) and channels; false without a coder.
  bool GetCoderFormat(uint32_t* rate, uint32_t* channels);
  // The jitter (ms) of the remote report of the send stream of `ssrc`: 0, or
  // RTC_AUDIO_FAIL without such a stream or its adaptation.
  int32_t GetSendRemoteJitter(uint32_t ssrc, uint32_t* jitterMs);

  void InterruptStreams(int32_t direction);
  void ResumeStreams(int32_t direction);
  void EnableForcedForwarding(int32_t on);
  void SetDisableRed(uint32_t flag);
  void EnableAutoExtractAudioEmb(int32_t on);
  void SetJitterBufferParams(const uint32_t* params);
  int32_t SetLogPath(const char* path);
  void RTCAudioSetRecvingRTPDataFlag(int32_t flag);
  int32_t RTCAudioSetAudioCaps(const RTCAudioStreamCaps* caps);
  void RTCAudioSetChannelVolumeScale(bool input, int32_t gainTenths, int32_t channel);
  void RTCAudioSetDataHookCallback(int32_t channel, int32_t hookPoint);
  void RTCAudioReSetDataHookCallback(int32_t channel, int32_t hookPoint);
  // The engine's data hook (engine audio threads).
  static int32_t RTCAudioDataHookCallBack(RTCAudioHookRecord* record);
  int32_t RTCAudioCaptureInput(const AUDIO_HOOK_FRAME* frame);

  int32_t IsReceivingRtp() const { return m_bRecvingRTPData.load(); }
  uint32_t LocalSsrc() const { return m_uiLocalSsrc.load(); }
  CRTCAudioCoder* Coder() const { return m_pRtcAudioCoder.get(); }
  // The process-wide last input scale the caps query reports.
  static float LastInputScale();

 private:
  // Delivery of one packet to the stream of `ssrc` (counted reference).
  void DeliverTo(uint32_t ssrc, int32_t kind, const uint8_t* data, uint32_t length);
  void UpdateUpHooks(int32_t channel);
  void CloseAndRelease(CRTCAudioStream* stream);
  // Unregisters the engine data hooks the stream's channel may carry.
  void RemoveDataHooks(CRTCAudioStream* stream);

  // Shared with every stream built from it (ShareCoder): a new open
  // replaces the session's coder for the streams made afterwards while the
  // running ones keep theirs.
  std::shared_ptr<CRTCAudioCoder> m_pRtcAudioCoder;
  std::map<uint32_t, CRTCAudioStream*> m_streams;
  CRTCRWLock m_lock;
  RTCAudioStreamCaps m_caps;
  int32_t m_iSecondInputGain = 10;
  std::atomic<int32_t> m_bRecvingRTPData{0};
  std::atomic<uint32_t> m_uiLocalSsrc{0};
  std::atomic<uint32_t> m_uiSessionId{0};
  std::atomic<RTCAudioDataCallback> m_pfnBeforeEncode{nullptr};
  std::atomic<RTCAudioDataCallback> m_pfnAfterEncode{nullptr};
  std::atomic<RTCAudioDataCallback> m_pfnBeforeDecode{nullptr};
  std::atomic<const MediaDeliveryMark*> m_deliveries{nullptr};
  std::atomic<IRTCAudioDeliveryHolder*> m_holder{nullptr};
  int32_t m_bSendRTPData = 0;
  std::atomic<int32_t> m_bSendInterrupted{0};
  std::atomic<int32_t> m_bRecvInterrupted{0};
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_STREAM_MGR_H
