/*
 * Connects one send stream of the network layer to an encoder and the owning video base. Control
 * calls and frames lock a weak reference to the stream and fail once it is gone; the layer's
 * notices come back to the encoder, the base or the connection. A received key-frame request does
 * not reach the encoder directly: it starts a one-shot timer, spaced from the last key frame,
 * whose callback posts to the base, and SendKeyFrame later does the work. m_mutex guards the
 * key-frame time and the drop counter and is released before the timer or the encoder is called.
 */
#include "media/video/rtc_video_trox_up_stream.h"

#include <chrono>
#include <cstring>

#include "media/common/media_log.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_encoder.h"
#include "platform/os/step_clock.h"

namespace rtc_video_trox_up_stream {

std::shared_ptr<Lumora::LmrTroxUpStream> DefaultCreateStream(CRTCTroxSendConnection* connection,
                                                             uint32_t& streamId) {
  return connection->CreateStream(streamId);
}
int32_t DefaultDeleteStream(CRTCTroxSendConnection* connection, uint32_t streamId) {
  return connection->DeleteStream(streamId);
}
void DefaultInputPacket(CRTCTroxSendConnection* connection, uint32_t streamId, uint8_t* packet,
                        uint32_t length, uint32_t kind, uint32_t flag) {
  connection->InputPacket(streamId, packet, length, kind, flag);
}
int32_t DefaultUpdateSrRr(CRTCTroxSendConnection* connection, int32_t lossRate, int32_t rtt,
                          int32_t redRate, int32_t headRate) {
  return connection->UpdateSrRrStatistics(lossRate, rtt, redRate, headRate);
}
uint32_t DefaultConnectionId(CRTCTroxSendConnection* connection) {
  return connection->GetConnectionId();
}
// Turns the process-wide wheel's reference into the pointer that the table entry returns.
RelTimerWheel* ProcessWheel() { return &RelTimerWheel::Process(); }

// A null clock makes EnvNowMs use the process clock. The wheel is given as a function, so it is
// not touched until a stream needs its first timer.
const RtcVideoUpStreamEnv kDefaultEnv = {
    .createStream = DefaultCreateStream,
    .deleteStream = DefaultDeleteStream,
    .inputPacket = DefaultInputPacket,
    .updateSrRr = DefaultUpdateSrRr,
    .connectionId = DefaultConnectionId,
    .clock = nullptr,
    .timerWheel = ProcessWheel,
};

std::atomic<const RtcVideoUpStreamEnv*> g_env{&kDefaultEnv};

constexpr const char* kReissueTimerName = "ReissueIDR";

// Looks up the environment on each call, so a clock installed by a test takes effect for streams
// that already exist. Times are compared only with others from this function.
uint64_t EnvNowMs() {
  platform::os::Clock* clock = RtcVideoUpStreamEnvironment()->clock;
  if (clock == nullptr) clock = platform::os::Clock::Process();
  return static_cast<uint64_t>(clock->NowMs());
}

}  // namespace rtc_video_trox_up_stream

const RtcVideoUpStreamEnv* RtcVideoUpStreamEnvironment() {
  return rtc_video_trox_up_stream::g_env.load();
}

// Keeps the pointer only, so the table must outlive its use. A stream that already has its timer
// stays with the wheel that made it; a new table's wheel serves timers created afterwards.
void RtcVideoSetUpStreamEnvForTesting(const RtcVideoUpStreamEnv* env) {
  rtc_video_trox_up_stream::g_env =
      env != nullptr ? env : &rtc_video_trox_up_stream::kDefaultEnv;
}


CRTCVideoTroxUpStream::CRTCVideoTroxUpStream(CRTCTroxSendConnection* connection,
                                             CRTCVideoBase* owner)
    : m_pSendConnection(connection), m_videoBase(owner) {}

CRTCVideoTroxUpStream::~CRTCVideoTroxUpStream() {
  // Cleared before the timer is freed: a key-frame request arriving from here on stops at the
  // missing encoder in HandleIdrRequest and so does not create or start a timer.
  m_encoder.Set(nullptr);
  // Taking the handle out and leaving null in one step means that the timer is freed once and that
  // no later load finds the old handle.
  QARN_RelTimer* timer = m_hReissurIDRTimer.exchange(nullptr);
  if (timer != nullptr) {
    MEDIA_LOG(kLogInfo, "stop && free m_hReissurIDRTimer");
    // Waits for a firing callback to return, so none runs after this.
    m_pTimerWheel.load()->Free(timer);
  }
  // The library keeps plain pointers to its callbacks; whoever still holds
  // the stream must not reach this object once it is gone. Registration
  // waits for a notice or encryption in progress.
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream != nullptr) {
    stream->RegisterEventCallback(Lumora::LmrUpStreamEventEnabled{}, nullptr);
    stream->RegisterPayloadEncrypt(nullptr);
  }
  // Drops the local reference so that it does not prolong the stream's life past the deletion
  // below.
  stream.reset();
  // An id of 0 is taken to mean that no stream was created, and there is then nothing to delete.
  if (m_pSendConnection != nullptr && m_uiStreamId != 0) {
    RtcVideoUpStreamEnvironment()->deleteStream(m_pSendConnection, m_uiStreamId);
  }
}

int32_t CRTCVideoTroxUpStream::Initialize(uint32_t* streamId) {
  if (m_pSendConnection == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed troxSendConnection is nullptr");
    return kRtcEncoderErr;
  }
  uint32_t id = 0;
  std::shared_ptr<Lumora::LmrTroxUpStream> stream =
      RtcVideoUpStreamEnvironment()->createStream(m_pSendConnection, id);
  // Tested before any member changes, so a failed creation leaves the object as it was.
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "Initialize failed create stream failed");
    return kRtcEncoderErr;
  }
  // The id and the reference are set before the callbacks are registered, because a notice may
  // arrive at once and uses the id for its log line, its bitrate record or the timer's post.
  m_uiStreamId = id;
  m_troxUpStream = stream;
  // Requests the four notices that this class passes on to the encoder or the base.
  Lumora::LmrUpStreamEventEnabled enabled{};
  enabled.enableReceivedIdrRequestNotify = 1;
  enabled.enableLtrNotify = 1;
  enabled.enableBitrateNotify = 1;
  enabled.enableDropFrameNotify = 1;
  stream->RegisterEventCallback(enabled, this);
  // A caller that does not need the id may pass null.
  if (streamId != nullptr) {
    *streamId = id;
  }
  MEDIA_LOG(kLogInfo, "Initialize upstream success streamId:%u", id);
  return kRtcEncoderOk;
}

void CRTCVideoTroxUpStream::RegisterPayloadEncrypt() {
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return;
  }
  // Until this call payloads do not come to EncryptPayload. If the stream is already gone the
  // caller learns nothing, as only the log records it.
  stream->RegisterPayloadEncrypt(this);
}

void CRTCVideoTroxUpStream::UnregisterPayloadEncrypt() {
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return;
  }
  stream->RegisterPayloadEncrypt(nullptr);
}

int32_t CRTCVideoTroxUpStream::SetRtpParam(Lumora::LmrUpRtpParam& param) {
  MEDIA_LOG(kLogInfo, "ssrc[%u], pt[%u] streamId:%u", param.ssrc,
            static_cast<uint32_t>(param.payloadType), m_uiStreamId);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  const int32_t result = stream->SetRtpParam(param);
  // The layer's code goes to the log and the caller gets the plain kRtcEncoderErr. SetBandwidth,
  // Start, Stop and UpdateFecEncParams instead return the layer's code as it is.
  if (result != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "LmrTroxUpStream SetRtpParam failed! res:%d", result);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

int32_t CRTCVideoTroxUpStream::SetUserDefinedStreamID(uint64_t userStreamId) {
  MEDIA_LOG(kLogInfo, "userStreamId:%llu streamId:%u",
            static_cast<unsigned long long>(userStreamId), m_uiStreamId);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  // The id travels inside the stream's outgoing packets, so no separate message is sent.
  // UpdateStreamRtpType uses the same carrier under another key.
  const int32_t result =
      stream->CarryInfoInSendingPackets(1, Lumora::LMR_CARRY_USER_STREAM_ID, userStreamId);
  if (result != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "SetUserDefinedStreamID failed! res:%d", result);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

int32_t CRTCVideoTroxUpStream::SetBandwidth(uint32_t encodeBitrate, uint32_t streamBandwidth) {
  MEDIA_LOG(kLogInfo, "bandwidth [%u] streamId:%u", streamBandwidth, m_uiStreamId);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  return stream->SetBandwidth(encodeBitrate, streamBandwidth);
}

int32_t CRTCVideoTroxUpStream::Start() {
  MEDIA_LOG(kLogInfo, "streamId:%u", m_uiStreamId);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  return stream->Start();
}

int32_t CRTCVideoTroxUpStream::Stop() {
  MEDIA_LOG(kLogInfo, "streamId:%u", m_uiStreamId);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  return stream->Stop();
}

void CRTCVideoTroxUpStream::ConnectEncoder(CRTCConnectionEncoder* encoder) {
  MEDIA_LOG(kLogInfo, "encoder:%u streamId:%u", Low16(encoder), m_uiStreamId);
  // Replaces the encoder for the key-frame, reference, bitrate and drop notices together. With
  // null they fail with kRtcEncoderErr, while InputFrame still works because it does not use the
  // slot.
  m_encoder.Set(encoder);
}

int32_t CRTCVideoTroxUpStream::UpdateFecEncParams(const Lumora::LmrUpRtpParam& param) {
  MEDIA_LOG(kLogInfo, "fecType:%d", static_cast<int32_t>(param.fecType));
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  return stream->UpdateFecEncParams(param);
}

void CRTCVideoTroxUpStream::SetTotalTmmbr(uint32_t totalTmmbr) {
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return;
  }
  stream->SetTotalTmmbr(totalTmmbr);
}

int32_t CRTCVideoTroxUpStream::UpdateStreamRtpType(uint32_t streamType) {
  MEDIA_LOG(kLogInfo, "streamType:%d streamId:%u", static_cast<int32_t>(streamType), m_uiStreamId);
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return kRtcEncoderErr;
  }
  const int32_t result =
      stream->CarryInfoInSendingPackets(1, Lumora::LMR_CARRY_STREAM_TYPE, streamType);
  if (result != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "CarryInfoInSendingPackets streamtype failed! res:%d", result);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

Lumora::LmrUpStreamStatistics CRTCVideoTroxUpStream::GetStatistics() {
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    // Empty statistics stand for a missing stream, so a caller that must tell this from an idle
    // one asks hasUpStream.
    return Lumora::LmrUpStreamStatistics{};
  }
  return stream->GetStatistics();
}

bool CRTCVideoTroxUpStream::hasUpStream() {
  // A snapshot only: the stream may go right after the answer, which is why the other methods take
  // their own reference and do not rely on this one.
  if (m_troxUpStream.expired()) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is nullptr");
    return false;
  }
  return true;
}

int32_t CRTCVideoTroxUpStream::InputFrame(const Lumora::LmrFrameInfo& frame) {
  std::shared_ptr<Lumora::LmrTroxUpStream> stream = m_troxUpStream.lock();
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "m_troxUpStream.lock() is null");
    return kRtcEncoderErr;
  }
  const int32_t result = stream->InputFrame(frame);
  // A missing stream is logged on each call above, while a refusal by the layer is sampled.
  if (result != Lumora::LMR_OK) {
    // Per frame: the first failure and then one in every kRtcFrameFailLogEvery.
    if (m_uiFrameFailCount.fetch_add(1) % kRtcFrameFailLogEvery == 0) {
      MEDIA_LOG(kLogError, "InputFrame failed res:%d streamId:%u", result, m_uiStreamId);
    }
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

// ---- key frames ----

int32_t CRTCVideoTroxUpStream::SendKeyFrame() {
  MEDIA_LOG(kLogInfo, "streamId:%u", m_uiStreamId);
  // Held until return, so the encoder stays usable for the SendKeyFrame call at the end. Without
  // an encoder the method leaves early, and neither the key-frame time nor a pending timer is
  // touched.
  MediaCallbackSlot<CRTCConnectionEncoder>::Use encoder = m_encoder.Acquire();
  if (!encoder) {
    MEDIA_LOG(kLogError, "m_encoder is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    // Recorded before the encoder is asked, so a request that arrives during the call below is
    // already spaced from this key frame.
    m_ulLastKeyFrameMs = rtc_video_trox_up_stream::EnvNowMs();
  }
  // The key frame about to be sent also answers a waiting request, so its timer is stopped. The
  // handle is null as long as no request has ever come in.
  QARN_RelTimer* timer = m_hReissurIDRTimer.load();
  if (timer != nullptr) {
    m_pTimerWheel.load()->Stop(timer);
  }
  return encoder->SendKeyFrame();
}

// Creates the timer on first use and returns the same one from then on; null means that creation
// failed, and the next request tries again.
QARN_RelTimer* CRTCVideoTroxUpStream::ReissueTimer() {
  QARN_RelTimer* timer = m_hReissurIDRTimer.load();
  if (timer != nullptr) {
    return timer;
  }
  RelTimerWheel* wheel = RtcVideoUpStreamEnvironment()->timerWheel();
  QARN_RelTimer* made = wheel->Create(OnReissueIdrTimer, QARN_RELTIMER_ONESHOT,
                                      rtc_video_trox_up_stream::kReissueTimerName);
  if (made == nullptr) {
    MEDIA_LOG(kLogError, "Fail to create reltimer!");
    return nullptr;
  }
  // The wheel is stored before the handle is published: whoever reads a non-null timer then also
  // finds the wheel to stop, start or free it with.
  m_pTimerWheel.store(wheel);
  // Two first requests on two threads: one timer stays, the other goes.
  if (!m_hReissurIDRTimer.compare_exchange_strong(timer, made)) {
    // `timer` was null going in, and the failed exchange has put the winner's handle into it, so
    // the return below hands out the timer that stayed.
    wheel->Free(made);
    return timer;
  }
  MEDIA_LOG(kLogInfo, "create reltimer for m_hReissurIDRTimer!");
  return made;
}

void CRTCVideoTroxUpStream::ReissueIDR(uint32_t delayMs) {
  MEDIA_LOG(kLogInfo, "streamid=%u,delay = %d", m_uiStreamId, static_cast<int32_t>(delayMs));
  QARN_RelTimer* timer = ReissueTimer();
  if (timer == nullptr) {
    return;
  }
  RelTimerWheel* wheel = m_pTimerWheel.load();
  // For example, a request at 10400 with 600 ms to wait and another at 10700 with 300 ms both aim
  // at 11000; the second finds the timer running and adds nothing.
  if (wheel->IsRunning(timer) != 0) {
    // The earlier deadline stands: requests in between merge into it.
    MEDIA_LOG(kLogInfo, "m_hReissurIDRTimer already exist");
    return;
  }
  // `this` comes back as `user` in OnReissueIdrTimer, so the destructor has to free the timer
  // before the object goes.
  if (wheel->Start(timer, delayMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
    return;
  }
  MEDIA_LOG(kLogInfo, "start timer for m_hReissurIDRTimer!");
}

void CRTCVideoTroxUpStream::OnReissueIdrTimer(void* user) {
  // Runs on the timer facility's side. The stream is named by its id and not by this pointer, so
  // the post does not depend on the object still existing when it is handled.
  CRTCVideoTroxUpStream* self = static_cast<CRTCVideoTroxUpStream*>(user);
  if (self == nullptr || self->m_videoBase == nullptr) {
    return;
  }
  // Only posts: the key frame is sent on "rtc_m_v" through SendKeyFrame.
  self->m_videoBase->ReissueIDR(self->m_uiStreamId);
}

int32_t CRTCVideoTroxUpStream::HandleIdrRequest() {
  MEDIA_LOG(kLogInfo, "NotifyReceivedIdrRequest streamId:%u", m_uiStreamId);
  // Only checks that an encoder is connected; it is not called here. SendKeyFrame takes a proper
  // hold when the timer's post is carried out.
  if (m_encoder.Peek() == nullptr) {
    MEDIA_LOG(kLogError, "m_encoder is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  if (m_videoBase == nullptr) {
    MEDIA_LOG(kLogError, "m_videoBase is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  uint32_t delayMs = kRtcKeyFrameShortDelayMs;
  {
    std::lock_guard<std::mutex> hold(m_mutex);
    const uint64_t now = rtc_video_trox_up_stream::EnvNowMs();
    const uint64_t due = m_ulLastKeyFrameMs + m_uiKeyFrameSpacingMs;
    // With the last key frame at 10000 and a spacing of 1000, due is 11000: a request at 10400
    // waits 600 ms, one at 10999 waits 1 ms, and one at 11000 or later takes the short delay. The
    // test also keeps the unsigned subtraction from wrapping.
    if (now < due) {
      delayMs = static_cast<uint32_t>(due - now);
    }
  }
  // The timer facility calls its callbacks under its own lock: it is never
  // entered with the glue's mutex held.
  ReissueIDR(delayMs);
  return kRtcEncoderOk;
}

void CRTCVideoTroxUpStream::NotifyReceivedIdrRequest(uint32_t requestCode) {
  (void)requestCode;
  HandleIdrRequest();
}

// ---- encoder notices ----

int32_t CRTCVideoTroxUpStream::HandleLtrEvent(const Lumora::LmrLtrEvent& event) {
  MEDIA_LOG(kLogInfo, "NotifyLtrEvent streamId:%u", m_uiStreamId);
  MediaCallbackSlot<CRTCConnectionEncoder>::Use encoder = m_encoder.Acquire();
  if (!encoder) {
    MEDIA_LOG(kLogError, "m_encoder is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  // The frame's time stamp (its reference id) low, the round-trip time high.
  const uint64_t info = (static_cast<uint64_t>(event.rtt) << 32) | event.ltrfId;
  // With rtt 50 and ltrfId 0x1234 the encoder receives 0x0000003200001234. The cast to 64 bits has
  // to come before the shift, so that the upper half has room for rtt.
  return encoder->SetLtrfInfo(info, event.useLtrf);
}

void CRTCVideoTroxUpStream::NotifyLtrEvent(const Lumora::LmrLtrEvent& event) {
  HandleLtrEvent(event);
}

int32_t CRTCVideoTroxUpStream::HandleBitrate(uint32_t encoderBitrate, uint32_t mediaBitrate) {
  if (m_uiBitrateCount.fetch_add(1) % kRtcBitrateLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "encBitrate:%u, totalBitrate: %u, streamId:%u", encoderBitrate,
              mediaBitrate, m_uiStreamId);
  }
  if (m_videoBase == nullptr) {
    MEDIA_LOG(kLogError, "m_videoBase is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  // The base reads the values by position: stream id, encoder bitrate, media bitrate. The array is
  // local and valid for the duration of the call only.
  const uint32_t record[3] = {m_uiStreamId, encoderBitrate, mediaBitrate};
  return m_videoBase->SetEncBitrate(record);
}

void CRTCVideoTroxUpStream::NotifyBitrate(uint32_t encoderBitrate, uint32_t mediaBitrate) {
  HandleBitrate(encoderBitrate, mediaBitrate);
}

// Passes the bitrates straight to the connected encoder and returns its result, whereas
// HandleBitrate goes to the base and needs no encoder.
int32_t CRTCVideoTroxUpStream::NotifyBitrateSync(uint32_t encoderBitrate, uint32_t totalBitrate) {
  MediaCallbackSlot<CRTCConnectionEncoder>::Use encoder = m_encoder.Acquire();
  if (!encoder) {
    MEDIA_LOG(kLogError, "m_encoder is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  return encoder->SetEncBitrate(encoderBitrate, totalBitrate);
}

int32_t CRTCVideoTroxUpStream::HandleDropFrame() {
  MEDIA_LOG(kLogInfo, "streamId:%u", m_uiStreamId);
  MediaCallbackSlot<CRTCConnectionEncoder>::Use encoder = m_encoder.Acquire();
  if (!encoder) {
    MEDIA_LOG(kLogError, "m_encoder is nullptr streamId:%u", m_uiStreamId);
    return kRtcEncoderErr;
  }
  {
    // The lock ends with this block, so DropFrame runs without it and the encoder is free to take
    // locks of its own.
    std::lock_guard<std::mutex> hold(m_mutex);
    ++m_uiDropFrameCount;
    // Swallows one notice out of every m_uiDropFrameDivisor and reports it as handled: with a
    // divisor of 4, notices 1, 2 and 3 reach the encoder, the 4th does not. The divisor must not
    // be zero. Notices without an encoder return earlier and are not counted.
    if (m_uiDropFrameCount % m_uiDropFrameDivisor == 0) {
      return kRtcEncoderOk;
    }
  }
  return encoder->DropFrame();
}

void CRTCVideoTroxUpStream::NotifyDropFrame() { HandleDropFrame(); }

void CRTCVideoTroxUpStream::NotifySrRrStatistics(uint32_t lostRate, uint32_t rttMs,
                                                 uint32_t redRate, uint32_t headerRateKbps) {
  if (m_pSendConnection == nullptr) {
    return;
  }
  // These figures go to the connection and not to the encoder, and no stream id is passed with
  // them.
  RtcVideoUpStreamEnvironment()->updateSrRr(
      m_pSendConnection, static_cast<int32_t>(lostRate), static_cast<int32_t>(rttMs),
      static_cast<int32_t>(redRate), static_cast<int32_t>(headerRateKbps));
}

int32_t CRTCVideoTroxUpStream::EncryptPayload(Lumora::LmrPayloadData& payload) {
  // Without a base the payload goes out unchanged and the call still reports success.
  if (m_videoBase == nullptr) {
    return kRtcEncoderOk;
  }
  RtcVideoPayloadRequest request;
  memset(&request, 0, sizeof(request));
  request.uiMarker = MEDIA_VIDEO_PAYLOAD_SEND;
  request.pData = payload.data;
  request.uiLength = payload.length;
  request.uiBufferSize = payload.capacity;
  // The hook works on the layer's buffer and leaves the resulting length in the request. That
  // length is copied back because encryption may change the size: if 1000 bytes become 1016, the
  // layer must send 1016.
  m_videoBase->CallEncryptAfterEncoder(&request);
  // The library refuses a length beyond its buffer itself.
  payload.length = request.uiLength;
  return kRtcEncoderOk;
}
