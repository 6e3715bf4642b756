// The default stream manager of the session audio object: the audio streams
// of rtc_audio_stream_mgr.h behind the narrow interface CRTCAudio uses.
#include "media/audio/rtc_audio_stream_port.h"

#include <cstring>
#include <mutex>
#include <new>

#include "media/audio/rtc_audio.h"
#include "media/common/media_log.h"

namespace {

// Stands between the session audio object and the real stream manager, which it holds by value;
// most calls pass straight through to it. The work done here is at the edges: the open record is
// translated into the coder's own parameter block, update records are measured before the manager
// reads them through a cast, and the log path is kept in a fixed buffer. Streams borrow that
// buffer's address instead of copying the text, so this object must outlive them and
// RTCAudioCloseStream has to run before it is destroyed. One mutex keeps a path change and a
// stream update from overlapping.
class CRTCAudioStreamMgrPort : public IRTCAudioStreamMgr {
 public:
  // Starting from the engine's path gives streams a log directory even when SetLogPath is not
  // called before the first update.
  CRTCAudioStreamMgrPort() { CRTCAudio::GetEngineLogPath(m_acLogPath, sizeof(m_acLogPath)); }
  ~CRTCAudioStreamMgrPort() override = default;

  int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS* params) override {
    if (params == nullptr) {
      return kRtcAudioErr;
    }
    RTCAudioCodecParams codec;
    // Clearing the block first means a field that is not copied below reaches the coder as zero,
    // not as stack content.
    memset(&codec, 0, sizeof(codec));
    const MEDIA_AUDIO_CODEC_ENTRY& entry = params->unCodec.stAudio.stCodec;
    codec.stCodec.enProtocolType = entry.enProtocolType;
    codec.stCodec.uiPayloadType = entry.uiPayloadType;
    codec.stCodec.uiPacketTime = entry.uiPacketTime;
    // Both rates are copied as they stand; no unit conversion takes place here, whatever the
    // source names suggest.
    codec.stCodec.uiSampleRate = entry.uiSampleRateKHz;
    codec.stCodec.uiSecondSampleRate = entry.uiSecondRateKHz;
    codec.uiCodecValue = params->unCodec.stAudio.uiCodecValue;
    codec.uiBandwidth = params->uiBandwidth;
    codec.bRedEnable = params->bRedEnable;
    codec.uiRedPayloadType = params->uiRedPayloadType;
    codec.uiRedParam = params->uiRedParam;
    codec.bDisableRed = params->bDisableRed;
    // The copy below is sized by the destination, so a smaller source block would be read past its
    // end and a larger one cut short.
    static_assert(sizeof(codec.stCodecExtParams) == sizeof(params->stCodecExtParams),
                  "the extra codec block has one size");
    memcpy(codec.stCodecExtParams, params->stCodecExtParams, sizeof(codec.stCodecExtParams));
    return m_manager.RTCAudioOpenStream(codec);
  }

  void SetJitterBufferParams(const MEDIA_JB_PARAMS* params) override {
    if (params != nullptr) {
      m_manager.SetJitterBufferParams(params->auiValue);
    }
  }

  int32_t RTCAudioUpdateStream(uint32_t sessionId, void* owner, int32_t kind, const void* record,
                               uint32_t length, const RTCAudioStreamCallbacks* callbacks) override {
    // A send record needs 40 bytes; every other kind is measured as a receive record. All 144
    // bytes are required even when uiStreamNum is 1, because the manager is given a pointer to the
    // whole struct and no length.
    const size_t needed = kind == RTC_AUDIO_UPDATE_SEND ? sizeof(RTCAudioUpStreamUpdate)
                                                        : sizeof(RTCAudioDownStreamUpdate);
    if (record == nullptr || length < needed) {
      MEDIA_LOG(kLogError, "update record of kind %d too short: %u", kind, length);
      return kRtcAudioErr;
    }
    // The streams keep the log path's address; it is written only under
    // this lock, which a path change holds too.
    std::lock_guard<std::mutex> hold(m_pathLock);
    return m_manager.RTCAudioUpdateStream(sessionId, owner, kind, record, callbacks, m_acLogPath);
  }

  void RTCAudioCloseStream() override { m_manager.RTCAudioCloseStream(); }
  void InterruptStreams(int32_t direction) override { m_manager.InterruptStreams(direction); }
  void ResumeStreams(int32_t direction) override { m_manager.ResumeStreams(direction); }
  void SetDisableRed(uint32_t disable) override { m_manager.SetDisableRed(disable); }
  int32_t RTCAudioSetAudioCaps(const RTCAudioStreamCaps* caps) override {
    return m_manager.RTCAudioSetAudioCaps(caps);
  }
  void RTCAudioSetRecvingRTPDataFlag(int32_t flag) override {
    m_manager.RTCAudioSetRecvingRTPDataFlag(flag);
  }

  void SetLogPath(const char* path) override {
    if (path == nullptr) {
      return;
    }
    std::lock_guard<std::mutex> hold(m_pathLock);
    // The scan stops at the buffer size, so a result equal to that size means there is no room for
    // the terminator. The longest accepted path is one character shorter than the buffer; a longer
    // one leaves the current path in force.
    const size_t length = strnlen(path, sizeof(m_acLogPath));
    if (length >= sizeof(m_acLogPath)) {
      return;
    }
    memcpy(m_acLogPath, path, length + 1);
    // The member buffer is handed on, not the caller's pointer, since streams keep the address
    // they get and the caller's string may be gone after this call.
    m_manager.SetLogPath(m_acLogPath);
  }

  void RecvPacket(int32_t pktType, const uint8_t* data, uint32_t length) override {
    m_manager.RecvPacket(pktType, data, length);
  }
  void ProcessDownStreams() override { m_manager.ProcessDownStreams(); }
  void RTCAudioSetDataCallBack(RTCAudioDataCallback beforeEncode, RTCAudioDataCallback afterEncode,
                               RTCAudioDataCallback beforeDecode) override {
    m_manager.RTCAudioSetDataCallBack(beforeEncode, afterEncode, beforeDecode);
  }
  void SetDeliveries(const MediaDeliveryMark* deliveries) override {
    m_manager.SetDeliveries(deliveries);
  }
  void SetDeliveryHolder(IRTCAudioDeliveryHolder* holder) override {
    m_manager.SetDeliveryHolder(holder);
  }
  void EnableForcedForwarding(int32_t on) override { m_manager.EnableForcedForwarding(on); }
  void EnableAutoExtractAudioEmb(int32_t on) override { m_manager.EnableAutoExtractAudioEmb(on); }
  int32_t GetRecvStreamRxTxStat(RTCAudioRxTxRequest* request) override {
    return m_manager.GetRecvStreamRxTxStat(request);
  }
  int32_t RTCAudioCaptureInput(const AUDIO_HOOK_FRAME* frame) override {
    return m_manager.RTCAudioCaptureInput(frame);
  }
  bool GetCoderFormat(uint32_t* rate, uint32_t* channels) override {
    return m_manager.GetCoderFormat(rate, channels);
  }
  int32_t GetSendRemoteJitter(uint32_t ssrc, uint32_t* jitterMs) override {
    return m_manager.GetSendRemoteJitter(ssrc, jitterMs);
  }
  void RTCAudioGetAllStreamInfo(AllStreamsInfo* info) override {
    m_manager.RTCAudioGetAllStreamInfo(info);
  }
  int32_t GetStreamNetStatistics(uint32_t ssrc, NetATEStatistics* stats,
                                 int32_t* activeTime) override {
    return m_manager.GetStreamNetStatistics(ssrc, stats, activeTime);
  }

 private:
  // Its destructor expects the streams to be closed already; nothing in this class closes them on
  // destruction.
  CRTCAudioStreamMgr m_manager;
  std::mutex m_pathLock;
  // Overwritten in place, so the address borrowed by running streams stays the same across path
  // changes.
  char m_acLogPath[kRtcAudioLogPathSize] = {};
};

}  // namespace

// The caller owns the result. A failed allocation gives null instead of an exception, which the
// audio object takes as running without streams.
IRTCAudioStreamMgr* RtcAudioMakeStreamMgr() { return new (std::nothrow) CRTCAudioStreamMgrPort(); }
