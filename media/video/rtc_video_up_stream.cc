/*
 * Runs one outgoing video stream, from the capture through the encoder to the glue that feeds the
 * network library. OpenUpStream configures the encoder, connects the capture, builds the glue and
 * makes the stream findable by its SSRC just before both are started; CloseUpStream ends the
 * frames before it frees what they flow into. A second way of opening has neither capture nor
 * glue: the application pushes raw frames in and receives encoded ones through its own callback. A
 * non-null m_pEncoder marks the stream as open. Later changes are mostly stored in members first
 * and then handed to the encoder together by SetEncoderParams.
 */
#include "media/video/rtc_video_up_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_engine_life.h"
#include "media/video/rtc_video_rtcp.h"
#include "media/video/rtc_video_trox_up_stream.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace rtc_video_up_stream {

// UpdateUpStream answers this once the new values have gone to the encoder, even if the encoder
// refused some of them: failures of SetArsParams and SetPreProcessParams there are logged and not
// returned.
constexpr int32_t kUpdated = 1;
constexpr float kForcedFrameRate = 15.0f;
// Small streams (above 180 wide, up to 320 wide, up to 180 high) do not
// report their codec type.
constexpr uint32_t kSmallWidthAbove = 180;
// Both limits are inclusive, the lower width bound is not: 320x180 counts as small and stays
// silent, while 180x180 and 320x240 are reported.
constexpr uint32_t kSmallWidthMax = 320;
constexpr uint32_t kSmallHeightMax = 180;
constexpr uint32_t kRtcpKind = 1;
constexpr uint32_t kRtcpFlag = 1;

// The alarm record of the up stream: its second word is the SSRC.
struct UpStreamAlarm {
  uint32_t uiAlarmId;
  uint32_t uiSsrc;
  int32_t iErrorCode;
  char acTypeDesc[32];
  char acAlarmText[512];
};
// Three 4-byte words plus 32 and 512 characters make 556 with no padding. The record is delivered
// as raw bytes with its size, so a new or resized field changes what the receiver has to read.
static_assert(sizeof(UpStreamAlarm) == 556, "the alarm record is 556 bytes");

uint32_t CodecTypeOf(uint32_t protocol) {
  if (protocol == kRtcEncProtocolH264) {
    return TROX_CODEC_H264;
  }
  // The screen-content encoder writes an H.265 stream.
  if (protocol == kRtcEncProtocolH265 || protocol == kRtcEncProtocolH265Screen) {
    return TROX_CODEC_H265;
  }
  // Any other protocol value is passed on as "no codec" instead of failing the open, so a newly
  // added protocol needs its own branch above.
  return TROX_CODEC_NONE;
}

uint32_t FecTypeOf(uint32_t fecMode) {
  if (fecMode == kRtcFecModeSec3) {
    return Lumora::QZV_FEC_SEC3;
  }
  if (fecMode == kRtcFecModeRers) {
    return Lumora::QZV_FEC_RERS;
  }
  // Unknown modes fall back to no FEC, so an unexpected value costs loss protection but does not
  // stop the stream.
  return Lumora::QZV_FEC_NONE;
}

bool ResSetFits(const VideoResolutionSet& set) {
  // The count comes from the caller, so it is checked before the set is stored or given to the
  // encoder. A count equal to the maximum passes; one more is refused.
  if (set.uiNum > kRtcMaxResolutionEntries) {
    MEDIA_LOG(kLogError, "resolution set announces %u entries, at most %u fit", set.uiNum,
              kRtcMaxResolutionEntries);
    return false;
  }
  return true;
}

}  // namespace rtc_video_up_stream


CRTCVideoUpStream::CRTCVideoUpStream() = default;

CRTCVideoUpStream::~CRTCVideoUpStream() {
  MEDIA_LOG(kLogInfo, "Enter");
  // Both ways of opening create the encoder before anything else that has to be freed, and the
  // close and abort paths delete it together with the glue, so without an encoder there is nothing
  // left to close.
  if (m_pEncoder != nullptr) {
    CloseUpStream();
  }
  MEDIA_LOG(kLogInfo, "Leave");
}

// ---- opening and closing ----

int32_t CRTCVideoUpStream::OpenUpStream(const VideoUpStreamOpenParams& params) {
  using namespace rtc_video_up_stream;
  // An open stream has to be closed first. Going on would overwrite the pointer to the running
  // encoder, which would then never be stopped or deleted.
  if (m_pEncoder != nullptr) {
    MEDIA_LOG(kLogError, "err>m_pEncoder(%u) is already exist, ssrc(%u)", Low16(m_pEncoder),
              GetSSRC());
    return kRtcEncoderErr;
  }
  if (!ResSetFits(params.stResSet)) {
    return kRtcEncoderErr;
  }
  // Built unpublished: the owner's receive and send paths find the stream
  // by its SSRC, which stays 0 until everything they read is set.
  SetResSet(params.stResSet);
  const uint32_t ssrc = m_stResSet.uiSsrc;
  m_uiScalePNum = params.uiScalePNum;
  m_uiPayloadType = params.uiPayloadType;
  m_uiInitSeq = params.uiInitSeq;
  m_bHardEncoder = params.bHardEncoder;
  m_bAuxStream = params.bAuxStream;
  m_uiH265Mode = params.uiH265Mode;
  m_uiArsMode = params.uiArsMode;
  m_uiResizeMode = params.uiResizeMode;
  m_uiKeyInterval = params.uiKeyInterval;
  m_pSendConnection = params.pSendConnection;
  m_pCapture = params.pCapture;
  m_bVbr = params.bVbr;
  m_uiH264Param = params.uiH264Param;
  m_emEncProtocol = params.emEncProtocol;
  m_pfnPayloadEncrypt = params.pfnPayloadEncrypt;
  m_uiFecMode = params.uiFecMode;
  m_uiExtParam = params.uiExtParam;
  m_bPadding = params.bPadding;
  // The requested values are kept apart from the ones in use: ClearUpStream zeroes m_bEnableLtrf
  // but leaves m_bRequestedLtrf, and IsResSetChanged compares against the requested one.
  m_ulRequestedStreamId = params.stResSet.ulStreamId;
  m_bRequestedLtrf = params.stResSet.bEnableLtrf;
  m_ulUserStreamId = m_ulRequestedStreamId;
  m_bEnableLtrf = m_bRequestedLtrf;
  MEDIA_LOG(kLogInfo, "trace in ssrc(%d) streamId(%llu) sendConnectionId(%u) bHardEncoder(%d)",
            static_cast<int32_t>(ssrc), static_cast<unsigned long long>(m_ulUserStreamId),
            m_pSendConnection != nullptr
                ? RtcVideoUpStreamEnvironment()->connectionId(m_pSendConnection)
                : 0u,
            static_cast<int32_t>(m_bHardEncoder));

  if (m_pCapture == nullptr || m_bCaptureConnected != 0) {
    // Copied before ClearUpStream resets both members, so that the log line still shows why the
    // open was refused.
    const uint32_t connected = m_bCaptureConnected;
    const uint32_t capture = Low16(m_pCapture);
    ClearUpStream();
    MEDIA_LOG(kLogError, "err>m_pCapture(%u) is null, or m_bCaptureConnected = %d.", capture,
              static_cast<int32_t>(connected));
    return kRtcEncoderErr;
  }

  m_pEncoder = CRTCVideoEncoder::CreateEncoder(this, m_ulUserStreamId);
  if (m_pEncoder == nullptr) {
    AlarmMsgNotify(kRtcAlarmStartEncoder, "video_start_encoder", kRtcEncoderErr, "CreateEncoder");
    ClearUpStream();
    MEDIA_LOG(kLogError, "err>OXE_V_Encoder_Create failed");
    return kRtcEncoderErr;
  }
  m_pEncoder->SetSsrc(ssrc);

  // Has to follow the member assignments above, as SetEncoderParams takes its values from the
  // members and not from params.
  SetEncoderParams();
  // From here the results are OR-ed together, so one failing step keeps result non-zero while the
  // later steps still run. The sum is tested after the capture connects and again after the start.
  int32_t result = m_pEncoder->RegisterEncoderDataCallBack(this, params.pfnEncodedFrame);
  m_pOwner = params.pOwner;
  result |= m_pEncoder->SetChrParams();
  // Only a hardware encoder with the switch on and an owner present reports errors to the
  // application. The registration result is logged but kept out of result, so a failure here does
  // not prevent the open.
  if (GetEnableEncoderChangedSwitch() != 0 && m_bHardEncoder != 0 && m_pOwner != nullptr) {
    const uint32_t mediaId = m_pOwner->GetCallbackSessionId();
    const int32_t registered = m_pEncoder->RegisterEncoderErrorCallback(mediaId, params.pfnEncoderMsg);
    MEDIA_LOG(kLogInfo, "Media id = %d, ret = %d", static_cast<int32_t>(mediaId), registered);
  }
  if (m_emEncProtocol == kRtcEncProtocolH265) {
    result |= m_pEncoder->SetEncoder265Params(m_uiH265Mode);
  } else {
    result |= m_pEncoder->SetEncoder264Params(m_uiH264Param);
  }
  result |= m_pEncoder->SetPreProcessParams(m_uiResizeMode);
  result |= m_pEncoder->SetArsParams(m_stResSet, m_uiArsMode);

  // A capture object without an engine handle is accepted: the stream opens unconnected, and
  // UpdateCapture can connect the same capture later because m_bCaptureConnected stays 0.
  const OXE_V_HANDLE captureHandle = m_pCapture->GetHandle();
  if (captureHandle != nullptr) {
    result |= m_pCapture->ConnectEncoder(m_pEncoder->GetHandle());
    if (result != 0) {
      AbortOpen(false, false);
      MEDIA_LOG(kLogError, "err>Prepare encoder :ret(%d)", result);
      return kRtcEncoderErr;
    }
    m_bCaptureConnected = 1;
    MEDIA_LOG(kLogInfo, "Prepare encoder success, ssrc(%d) hCapture(%u) hEncoder(%u)",
              static_cast<int32_t>(ssrc), Low16(captureHandle), Low16(m_pEncoder->GetHandle()));
  } else {
    m_bCaptureConnected = 0;
    MEDIA_LOG(kLogWarning, "capture is not ready, skip connect encoder. m_pCapture:%u, hcapture:%u.",
              Low16(m_pCapture), Low16(captureHandle));
  }

  // A null glue means the allocation failed, which ends the open at once. Any other failure leaves
  // the glue in place and is carried in result to the check after the start, where AbortOpen also
  // deletes the transport.
  result |= CreateTROXStream();
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr) {
    AbortOpen(false, false);
    MEDIA_LOG(kLogError, "err>CreateTROXStream :ret(%d)", result);
    return kRtcEncoderErr;
  }
  // Connected before the start, so that key-frame requests and bit-rate notices find an encoder
  // from the first packet on.
  glue->ConnectEncoder(m_pEncoder);
  // Whole now: the receive paths may hand it the peer's RTCP, and the send
  // path must know its first packets, which follow the starts below.
  Publish(params.pTablesLock);
  result |= glue->Start();
  // Kept apart from result because a failed encoder start is fatal in one case only, software
  // H.264. If result is 0 and the start fails, a software H.264 stream is torn down, whereas
  // hardware H.264 or any H.265 stream stays open and reports a late start.
  const int32_t started = m_pEncoder->Start();

  const bool softwareH264 = m_emEncProtocol == kRtcEncProtocolH264 && m_bHardEncoder == 0;
  if (result != 0 || (started != 0 && softwareH264)) {
    // The SSRC is withdrawn before anything is freed, so the owner's lookups by SSRC stop finding
    // the stream while AbortOpen takes it apart.
    Unpublish(params.pTablesLock);
    AbortOpen(true, true);
    MEDIA_LOG(kLogError, "err>OpenUpStream failed, result(%d) encoder start(%d)", result, started);
    return kRtcEncoderErr;
  }
  if (started != 0) {
    // Hardware and H.265 encoders may come up late: the application hears
    // of it, the stream stays open.
    if (GetEnableEncoderChangedSwitch() != 0 && m_pOwner != nullptr) {
      MEDIA_LOG(kLogInfo, "trace out ssrc(%u), userId: %llu, m_emEncProtocol: %d", ssrc,
                static_cast<unsigned long long>(m_ulUserStreamId),
                static_cast<int32_t>(m_emEncProtocol));
      uint32_t value = m_emEncProtocol == kRtcEncProtocolH265 ? kRtcEncoderLateH265
                                                              : kRtcEncoderLateOther;
      ReportEvent(kRtcEventEncoderStartLate, &value, sizeof(value));
    }
  } else {
    const uint32_t width = m_stResSet.usWidth;
    const uint32_t height = m_stResSet.usHeight;
    MEDIA_LOG(kLogInfo, "usWidth:%u, usHeight:%u", width, height);
    const bool small = width > kSmallWidthAbove && width <= kSmallWidthMax && height <= kSmallHeightMax;
    if (!small) {
      int32_t codecType = m_pEncoder->GetCodecType();
      ReportEvent(kRtcEventEncoderCodecType, &codecType, sizeof(codecType));
    }
  }
  MEDIA_LOG(kLogInfo, "trace out ssrc(%d), userId: %u", static_cast<int32_t>(ssrc),
            static_cast<uint32_t>(m_ulUserStreamId));
  return kRtcEncoderOk;
}

// Undoes a partly finished open. stopEncoder is for failures after the encoder's start was
// attempted, deleteTransport for those where a glue may exist. The encoder goes first and the glue
// second, since encoded frames flow from the one into the other; ClearUpStream comes last because
// it only nulls the pointers.
void CRTCVideoUpStream::AbortOpen(bool stopEncoder, bool deleteTransport) {
  RtcEngineChannelEnd ending;  // as CloseUpStream
  if (m_pEncoder != nullptr) {
    CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
    if (glue != nullptr) {
      // Returns once no library notice is still calling the encoder on another thread, so it has
      // to come before the encoder is stopped and deleted.
      glue->ConnectEncoder(nullptr);
    }
    if (stopEncoder) {
      m_pEncoder->Stop();
    }
    m_pEncoder->Delete();
    delete m_pEncoder;
    m_pEncoder = nullptr;
  }
  if (deleteTransport) {
    DeleteTROXStream();
  }
  ClearUpStream();
}

void CRTCVideoUpStream::SetResSet(const VideoResolutionSet& set) {
  m_stResSet = set;
  // Packs both dimensions into one word, width in the upper 16 bits: 1280x720 becomes 0x050002D0.
  // A reader thus gets a width and height that belong together. Changing m_stResSet without this
  // method would leave the two out of step.
  m_uiSize = static_cast<uint32_t>(set.usWidth) << 16 | set.usHeight;
}

void CRTCVideoUpStream::Publish(CRTCMutex* lock) {
  // The owner's tables lock makes the switch from 0 to the real SSRC visible to lookups under that
  // lock only after the fields written before it.
  CRTCAutoLock hold(lock);
  m_uiSsrc = m_stResSet.uiSsrc;
}

void CRTCVideoUpStream::Unpublish(CRTCMutex* lock) {
  CRTCAutoLock hold(lock);
  m_uiSsrc = 0;
}

void CRTCVideoUpStream::ReportEvent(uint32_t eventId, void* data, uint32_t length) {
  if (m_pOwner == nullptr) {
    // Without an owner there is no session id or delivery list to address, so the event goes
    // through the general callback with session 0.
    MediaVideoEventCallback(eventId, 0, data, length);
    return;
  }
  MediaVideoEventOf(m_pOwner->StreamDeliveries(), eventId, m_pOwner->GetCallbackSessionId(), data,
                    length);
}

Lumora::LmrUpRtpParam CRTCVideoUpStream::BuildRtpParam() const {
  using namespace rtc_video_up_stream;
  Lumora::LmrUpRtpParam param{};
  // Taken from the resolution set, not from m_uiSsrc, which is still 0 when CreateTROXStream
  // builds these parameters ahead of Publish.
  param.ssrc = m_stResSet.uiSsrc;
  param.payloadType = static_cast<uint8_t>(m_uiPayloadType);
  param.codecType = CodecTypeOf(m_emEncProtocol);
  param.enableE2EE = m_pfnPayloadEncrypt != nullptr ? 1 : 0;
  param.isInitSeq = 1;
  // Only the low 16 bits are used, the width of an RTP sequence number: an initial value of 70000
  // starts the stream at 4464.
  param.initSeq = static_cast<uint16_t>(m_uiInitSeq);
  param.fecType = FecTypeOf(m_uiFecMode);
  param.streamType = m_bAuxStream != 0 ? Lumora::LMR_STREAM_AUX : Lumora::LMR_STREAM_MAIN;
  param.enablePadding = m_bPadding != 0 ? 1 : 0;
  param.enableServiceStreamId = 1;
  return param;
}

int32_t CRTCVideoUpStream::CreateTROXStream() {
  MEDIA_LOG(kLogInfo, "in ");
  CRTCVideoTroxUpStream* glue = new (std::nothrow) CRTCVideoTroxUpStream(m_pSendConnection, m_pOwner);
  if (glue == nullptr) {
    MEDIA_LOG(kLogError, "m_pTroxUpstream is nullptr");
    return kRtcEncoderErr;
  }
  // Stored before it is initialised, so that a failure in any step below still leaves the glue
  // where DeleteTROXStream finds and frees it.
  m_pTroxUpstream = glue;
  // Creates the library stream that the calls below act on; they answer -1 without it, hence the
  // early return.
  int32_t result = glue->Initialize(&m_uiTroxStreamId);
  if (result != kRtcEncoderOk) {
    return result;
  }
  if (m_pfnPayloadEncrypt != nullptr) {
    glue->RegisterPayloadEncrypt();
  }
  Lumora::LmrUpRtpParam param = BuildRtpParam();
  result = glue->SetRtpParam(param);
  if (result == kRtcEncoderOk) {
    result = glue->SetUserDefinedStreamID(m_ulUserStreamId);
  }
  if (result == kRtcEncoderOk) {
    uint32_t bandwidth = m_stResSet.usMaxBitRate;
    if (m_bAuxStream == 0) {
      // Only the main stream is capped; an auxiliary stream gets the full maximum of its
      // resolution set. The same figure serves as encoder bit rate and stream bandwidth until
      // SetUpStreamTmmbr brings new ones. A maximum of 0 would make the library drop the frames.
      bandwidth = std::min(bandwidth, kRtcCameraStreamBandwidthCap);
    }
    result = glue->SetBandwidth(bandwidth, bandwidth);
  }
  if (result != kRtcEncoderOk) {
    MEDIA_LOG(kLogError, "Associate send connection(%u) failed.",
              m_pSendConnection != nullptr
                  ? RtcVideoUpStreamEnvironment()->connectionId(m_pSendConnection)
                  : 0u);
  }
  return result;
}

int32_t CRTCVideoUpStream::DeleteTROXStream() {
  // Taking the pointer out makes a second call a no-op and hides the glue from later loads. It
  // does not wait for a thread that has already loaded it, so the encoder must be stopped before
  // this runs.
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.exchange(nullptr);
  if (glue == nullptr) {
    return kRtcEncoderOk;
  }
  // With the library stream already gone there is nothing to stop or unregister, but the glue
  // object itself still has to be deleted.
  if (glue->hasUpStream()) {
    MEDIA_LOG(kLogInfo, "in");
    glue->Stop();
    if (m_pfnPayloadEncrypt != nullptr) {
      glue->UnregisterPayloadEncrypt();
    }
    glue->ConnectEncoder(nullptr);
  }
  delete glue;
  return kRtcEncoderOk;
}

int32_t CRTCVideoUpStream::CloseUpStream() {
  // The encoder's frames end before the glue and the stream they go into
  // are freed or reused, also while the engine is being torn down.
  RtcEngineChannelEnd ending;
  MEDIA_LOG(kLogInfo, "trace in ssrc(%d)", static_cast<int32_t>(GetSSRC()));
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "err! m_pEncoder is null");
    // Nothing open is nothing to close.
    return kRtcEncoderOk;
  }
  {
    // The application's frames stop here, before the encoder goes.
    CRTCAutoLock hold(&m_externLock);
    // InputExternData holds the same lock for its whole call, so this waits for a frame in
    // progress, and later frames find null and are refused.
    m_pExternEncoder = nullptr;
  }
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue != nullptr) {
    // Detached before Stop and Delete, so that no key-frame or bit-rate notice from the library's
    // threads reaches an encoder that is going away.
    glue->ConnectEncoder(nullptr);
  }
  m_pEncoder->Stop();
  if (m_pCapture != nullptr) {
    // Needs the encoder's handle, so it has to run before Delete. A failure is logged and the
    // close carries on, as the encoder is removed either way.
    const int32_t result = m_pCapture->DisconnectEncoder(m_pEncoder->GetHandle());
    if (result != 0) {
      MEDIA_LOG(kLogError, "err>DisconnectEncoder(capture,encoder) ret(%d)", result);
    } else {
      m_bCaptureConnected = 0;
      MEDIA_LOG(kLogInfo, "DisconnectEncoder ok ssrc(%d)", static_cast<int32_t>(GetSSRC()));
    }
  }
  m_pEncoder->DeregisterEncoderDataCallback();
  m_pEncoder->Delete();
  delete m_pEncoder;
  m_pEncoder = nullptr;
  // Comes after the encoder is deleted, because encoded frames enter the glue through
  // InputEncodedFrame.
  DeleteTROXStream();
  const uint32_t ssrc = GetSSRC();
  ClearUpStream();
  MEDIA_LOG(kLogInfo, "trace out ssrc(%d)", static_cast<int32_t>(ssrc));
  return kRtcEncoderOk;
}

void CRTCVideoUpStream::ClearUpStream() {
  // Resets the state for another open without freeing anything: the encoder and glue must have
  // been deleted before, or the encoder pointer would be lost. The glue pointer, the owner, the
  // send connection and the requested values are left as they are.
  MEDIA_LOG(kLogInfo, "SVCClearUpStream Ssrc(%d)", static_cast<int32_t>(GetSSRC()));
  m_uiRtcpCount = 0;
  m_uiSendPktCount = 0;
  m_uiScalePNum = 0;
  m_uiInitSeq = 0;
  m_bMirrorY = 0;
  m_bEnableLtrf = 0;
  m_uiTroxStreamId = 0;
  m_bCaptureConnected = 0;
  m_pEncoder = nullptr;
  m_pCapture = nullptr;
  // Clears the packed size along with the set, so both read 0x0 on a closed stream.
  SetResSet(VideoResolutionSet{});
  m_uiSsrc = 0;
}

int32_t CRTCVideoUpStream::OpenUpStreamWithoutSSRCNoCapture(void* user,
                                                            OXE_V_ENC_DATA_CALLBACK callback) {
  // Opens an encoder with no SSRC, capture or network stream. Encoded frames go to the given
  // callback with user as its context. Methods that need the glue, such as SendKeyFrame, answer an
  // error on such a stream; SendKeyFrameWithoutTROX asks the encoder directly.
  MEDIA_LOG(kLogInfo, "enter. uiUserId:%llu",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(user)));
  if (m_pEncoder != nullptr) {
    MEDIA_LOG(kLogError, "err>m_pEncoder(%u) is already exist, ssrc(%u)", Low16(m_pEncoder),
              GetSSRC());
    return kRtcEncoderErr;
  }
  m_pEncoder = CRTCVideoEncoder::CreateEncoder(this, m_ulUserStreamId);
  if (m_pEncoder == nullptr) {
    AlarmMsgNotify(kRtcAlarmStartEncoder, "video_start_encoder", kRtcEncoderErr, "CreateEncoder");
    ClearUpStream();
    MEDIA_LOG(kLogError, "err>OXE_V_Encoder_Create failed");
    return kRtcEncoderErr;
  }
  m_pEncoder->SetIsExternalSend(1);
  // Set ahead of SetEncoderParams, which passes it on as bDataChannel.
  m_bAuxStream = 1;
  SetEncoderParams();
  int32_t result = m_pEncoder->RegisterEncoderDataCallBack(user, callback);
  result |= m_pEncoder->SetEncoder264Params(m_uiH264Param);
  result |= m_pEncoder->Start();
  if (result == 0) {
    CRTCAutoLock hold(&m_externLock);
    // Published last, so InputExternData refuses frames until the encoder has started. A failed
    // open never sets it, which is why AbortOpen need not clear it.
    m_pExternEncoder = m_pEncoder;
    MEDIA_LOG(kLogInfo, "OpenUpStreamWithoutSSRCNoCapture end");
    return kRtcEncoderOk;
  }
  AbortOpen(true, true);
  MEDIA_LOG(kLogError, "err>OpenUpStreamWithoutSSRCNoCapture failed, result(%d)", result);
  return kRtcEncoderErr;
}

int32_t CRTCVideoUpStream::SetNoCaptureResolution(uint32_t width, uint32_t height, uint32_t bitrate,
                                                  uint32_t frameRate) {
  // Only stores the values, so call it before opening without a capture, or follow it with
  // UpdateUpStreamRightNow. All four are narrowed to 16 bits and should not exceed 65535. Closing
  // the stream clears them again.
  VideoResolutionSet set = m_stResSet;
  set.usWidth = static_cast<uint16_t>(width);
  set.usHeight = static_cast<uint16_t>(height);
  set.usMaxBitRate = static_cast<uint16_t>(bitrate);
  set.usFrameRate = static_cast<uint16_t>(frameRate);
  SetResSet(set);
  return kRtcEncoderOk;
}

// ---- frames and packets ----

namespace {

// The engine's frame type to the network library's: 0 key, 1 and 2 the
// two non-key kinds, anything else unknown.
uint32_t LmrFrameTypeOf(uint32_t frameType) {
  switch (frameType) {
    case 0:
      return Lumora::LMR_FRAME_KEY;
    case 1:
      return Lumora::LMR_FRAME_NON_KEY_1;
    case 2:
      return Lumora::LMR_FRAME_NON_KEY_2;
    default:
      return Lumora::LMR_FRAME_UNKNOWN;
  }
}

}  // namespace

Lumora::LmrFrameInfo LmrFrameOfEncoded(const EncodedDataCallbackRecord& record,
                                       bool flagsCarryPayloadType) {
  Lumora::LmrFrameInfo frame;
  // The frame points at the encoder's buffer and takes no copy, so it may be used only as long as
  // the record's data is valid.
  frame.data = record.pData;
  frame.length = record.uiLength;
  frame.timestamp = record.uiRtpTimeStamp;
  if (flagsCarryPayloadType) {
    // Just the low 8 bits are kept: 0x162 becomes 0x62. When the flag is false, frameFlags keeps
    // the default of LmrFrameInfo.
    frame.frameFlags = static_cast<uint8_t>(record.iPayloadType & 0xFF);
  }
  frame.frameType = LmrFrameTypeOf(record.uiFrameType);
  frame.width = record.uiWidth;
  frame.height = record.uiHeight;
  frame.isLtrf = record.bIsLtrf;
  frame.markLtrf = record.bMarkLtrf;
  frame.useLtrf = record.bUseLtrf;
  return frame;
}

int32_t CRTCVideoUpStream::InputEncodedFrame(const EncodedDataCallbackRecord* record) {
  // Loaded once into a local, so that the null test and the call use the same pointer even if a
  // close clears the member in between.
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr || record == nullptr) {
    return kRtcEncoderErr;
  }
  return glue->InputFrame(LmrFrameOfEncoded(*record, true));
}

int32_t CRTCVideoUpStream::InputExternData(void* frame) {
  // Held until the engine has taken the frame, so that CloseUpStream cannot delete the encoder in
  // the middle of Encoder_InputData.
  CRTCAutoLock hold(&m_externLock);
  CRTCVideoEncoder* encoder = m_pExternEncoder;
  if (encoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pEncoder is null");
    return kRtcEncoderErr;
  }
  if (frame == nullptr) {
    MEDIA_LOG(kLogError, "frame is null");
    return kRtcEncoderErr;
  }
  const OXE_V_ENC_INPUT_FRAME* input = static_cast<const OXE_V_ENC_INPUT_FRAME*>(frame);
  const uint32_t width = encoder->GetWidth();
  const uint32_t height = encoder->GetHeight();
  // The frame must have exactly the encoder's size; nothing is scaled here. The zero test matters
  // because a 0x0 frame would otherwise match an encoder whose size has not been set yet.
  if (width == 0 || height == 0 || input->uiWidth != width || input->uiHeight != height) {
    MEDIA_LOG(kLogError, "w or h error");
    return kRtcEncoderErr;
  }
  // Rebuilt from zero, so only the five fields below reach the engine and whatever else the
  // application put into its record is ignored.
  OXE_V_ENC_INPUT_FRAME record = {};
  record.uiRawType = input->uiRawType;
  record.uiWidth = width;
  record.uiHeight = height;
  record.pcData = input->pcData;
  record.uiDataLen = input->uiDataLen;
  const int32_t result = OxeVideoEngine()->Encoder_InputData(encoder->GetHandle(), &record);
  if (result != 0) {
    MEDIA_LOG(kLogError, "OXE_V_Encoder_InputData failed, ret = %d", result);
    return kRtcEncoderErr;
  }
  return kRtcEncoderOk;
}

int32_t CRTCVideoUpStream::RecvRtcpPacket(RtcpSingleStreamPkt* packet) {
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (packet == nullptr || m_pSendConnection == nullptr || glue == nullptr) {
    MEDIA_LOG(kLogError, "err>RecvRtcpPacket pRtcpPacket is null");
    return kRtcEncoderErr;
  }
  // The length is part of the packet and is checked before the library is told to read that many
  // bytes of aucData.
  if (packet->usLen > kRtcpMaxDataLen) {
    MEDIA_LOG(kLogError, "err>RecvRtcpPacket length %u beyond %u", packet->usLen, kRtcpMaxDataLen);
    return kRtcEncoderErr;
  }
  // fetch_add returns the value before the increment, so the first packet, count 0, is logged and
  // then one in every kRtcUpStreamRtcpLogEvery.
  const uint32_t count = m_uiRtcpCount.fetch_add(1);
  if (count % kRtcUpStreamRtcpLogEvery == 0) {
    MEDIA_LOG(kLogInfo, "svc_rtcp_decode input packet, ssrc:%u, count:%u", GetSSRC(), count);
  }
  RtcVideoUpStreamEnvironment()->inputPacket(m_pSendConnection, m_uiTroxStreamId, packet->aucData,
                                             packet->usLen, rtc_video_up_stream::kRtcpKind,
                                             rtc_video_up_stream::kRtcpFlag);
  return kRtcEncoderOk;
}

// ---- changes while running ----

int32_t CRTCVideoUpStream::UpdateUpStream(const VideoUpStreamUpdate* update) {
  if (update == nullptr) {
    return kRtcEncoderErr;
  }
  const VideoResolutionSet& set = update->stResSet;
  MEDIA_LOG(kLogInfo, "SSRC:%d Params: bHardEncoder:%d stResSet.uiSsrc:%d H:%d W:%d PN:%d bEnableLtrf:%d",
            static_cast<int32_t>(GetSSRC()), static_cast<int32_t>(update->bHardEncoder),
            static_cast<int32_t>(set.uiSsrc), set.usHeight, set.usWidth,
            static_cast<int32_t>(update->uiScalePNum), static_cast<int32_t>(set.bEnableLtrf));
  // Checked before any member changes, so a refused set leaves the stream as it was. An SSRC of 0
  // means that the update carries no new resolution set and only the other values apply.
  if (set.uiSsrc != 0 && !rtc_video_up_stream::ResSetFits(set)) {
    return kRtcEncoderErr;
  }
  // Remembered before it is overwritten; the comparison near the end needs the old value to see
  // whether LTR was switched.
  const uint32_t oldLtrf = m_bEnableLtrf;
  m_bHardEncoder = update->bHardEncoder;
  m_bEnableLtrf = set.bEnableLtrf;
  m_bRequestedLtrf = set.bEnableLtrf;
  const bool newSet = set.uiSsrc != 0;
  if (newSet) {
    // The same SSRC (the owner matched the entry by it): only the set
    // changes, and the send thread's copy of its size.
    SetResSet(set);
    m_uiSsrc = set.uiSsrc;
  }
  bool scaleChanged = false;
  // The keep value leaves the current setting alone. Only a real difference counts as a change, so
  // repeating the same number does not trigger UpdateEncoder264Params.
  if (update->uiScalePNum != kRtcUpStreamScalePNumKeep) {
    scaleChanged = update->uiScalePNum != m_uiScalePNum;
    m_uiScalePNum = update->uiScalePNum;
    MEDIA_LOG(kLogInfo, "UpdateUpStream update scale PNUM m_uiScalePNum = %d",
              static_cast<int32_t>(m_uiScalePNum));
  }
  SetEncoderParams();
  // The new values remain stored although the caller gets an error.
  if (m_pEncoder == nullptr) {
    return kRtcEncoderErr;
  }
  if (newSet) {
    int32_t result = m_pEncoder->SetArsParams(m_stResSet, m_uiArsMode);
    if (result != 0) {
      MEDIA_LOG(kLogError, "err>EncoderSetArsParams:iResult(%d) ssrc(%u)", result, GetSSRC());
    }
    result = m_pEncoder->SetPreProcessParams(m_uiResizeMode);
    if (result != 0) {
      MEDIA_LOG(kLogError, "err>SetPreProcessParams:iResult(%d) ssrc(%u)", result, GetSSRC());
    }
  }
  if (scaleChanged) {
    m_pEncoder->UpdateEncoder264Params();
  }
  // Of the streams whose LTR setting changed, only software ones with H.264 in the set's
  // uiEncodeType get their H.264 parameters renewed here.
  if (m_bHardEncoder == 0 && m_stResSet.uiEncodeType == kRtcEncProtocolH264 &&
      oldLtrf != m_bEnableLtrf) {
    m_pEncoder->UpdateEncoder264Params();
  }
  return rtc_video_up_stream::kUpdated;
}

bool CRTCVideoUpStream::IsResSetChanged(const VideoResolutionSet& resSet) const {
  // Bit rate and frame rate are not compared: going from 15 to 30 frames per second at the same
  // size gives false unless the sender sets bForceUpdate.
  return resSet.usWidth != m_stResSet.usWidth || resSet.usHeight != m_stResSet.usHeight ||
         resSet.uiNum != m_stResSet.uiNum || resSet.bEnableLtrf != m_bRequestedLtrf ||
         resSet.bForceUpdate != 0;
}

void CRTCVideoUpStream::SVCUpdateUpStreamEncInfo(const VideoResolutionSet& resSet) {
  (void)resSet;
  MEDIA_LOG(kLogInfo, "SVCUpdateUpStreamEncInfo");
}

int32_t CRTCVideoUpStream::SetEncoderParams() {
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "err>SetEncoderParams m_pEncode is null");
    return kRtcEncoderErr;
  }
  // Sends the complete parameter block on each call, so a method that changes one setting has to
  // store it in its member first; otherwise the next call would bring back the old value.
  EncoderParams params = {};
  params.uiWidth = m_stResSet.usWidth;
  params.uiHeight = m_stResSet.usHeight;
  params.pResSet = &m_stResSet;
  // With the configuration value at 1, 15 frames per second replace the rate of the set, so a set
  // asking for 30 still encodes at 15. Any other value leaves the set's rate in force.
  params.fFrameRate = WujGetGlobalInt32CfgWithDefVal(kCfgForceFrameRate15, 0) == 1
                          ? rtc_video_up_stream::kForcedFrameRate
                          : static_cast<float>(m_stResSet.usFrameRate);
  params.uiPayloadType = m_uiPayloadType;
  params.uiKeyInterval = m_uiKeyInterval;
  params.emEncProtocol = m_emEncProtocol;
  params.bHardEncoder = m_bHardEncoder;
  params.bDataChannel = m_bAuxStream;
  params.uiScalePNum = m_uiScalePNum;
  params.bMirrorY = m_bMirrorY;
  params.bVbr = m_bVbr;
  // A stream without a capture has no texture source, so the flag is 0.
  params.bSupportTexture = m_pCapture != nullptr ? m_pCapture->GetTextureFlag() : 0;
  params.uiExtParam = m_uiExtParam;
  params.bEnableLtrf = m_bEnableLtrf;
  return m_pEncoder->SetEncoderParams(params);
}

int32_t CRTCVideoUpStream::UpdateUpStreamRightNow() {
  if (m_pEncoder == nullptr) {
    return kRtcEncoderOk;
  }
  MEDIA_LOG(kLogInfo, "Update up stream");
  return SetEncoderParams();
}

int32_t CRTCVideoUpStream::SetAdvancedEncoderConfig(uint32_t mirrorY) {
  if (mirrorY == m_bMirrorY) {
    MEDIA_LOG(kLogInfo, "SetAdvancedEncoderConfig bMirrorY:%d is same to before",
              static_cast<int32_t>(mirrorY));
    return kRtcEncoderOk;
  }
  // Stored even without an encoder: a value given before the open is picked up by SetEncoderParams
  // there. ClearUpStream resets it, so it has to be given again after a close.
  m_bMirrorY = mirrorY;
  if (m_pEncoder == nullptr) {
    return kRtcEncoderOk;
  }
  MEDIA_LOG(kLogInfo, "SetAdvancedEncoderConfig bMirrorY:%d", static_cast<int32_t>(mirrorY));
  return SetEncoderParams();
}

int32_t CRTCVideoUpStream::SetVideoPreProcessResizeMode(uint32_t mode) {
  // Kept in the member because UpdateUpStream passes m_uiResizeMode again with each new resolution
  // set.
  m_uiResizeMode = mode;
  if (m_pEncoder == nullptr) {
    return kRtcEncoderOk;
  }
  MEDIA_LOG(kLogInfo, "SetVideoPreProcessResizeMode uiResizeMode:%d", static_cast<int32_t>(mode));
  return m_pEncoder->SetPreProcessParams(mode);
}

int32_t CRTCVideoUpStream::SetUpStreamTmmbr(uint32_t encodeBitrate, uint32_t tmmbr) {
  MEDIA_LOG(kLogInfo, "SetUpStreamTmmbr ssrc(%u) tmmbr:%u encodeBiterate:%u", GetSSRC(), tmmbr,
            encodeBitrate);
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr) {
    MEDIA_LOG(kLogWarning, "SetUpStreamTmmbr failure. m_pTroxUpstream has already destroyed");
    return kRtcEncoderErr;
  }
  // Both figures pass through unchanged; the camera cap of CreateTROXStream is not applied here. A
  // tmmbr of 0 makes the library drop frames.
  return glue->SetBandwidth(encodeBitrate, tmmbr);
}

void CRTCVideoUpStream::SetTotalTmmbr(uint32_t value) {
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue != nullptr) {
    glue->SetTotalTmmbr(value);
  }
}

int32_t CRTCVideoUpStream::UpdateFecType(uint32_t fecMode) {
  m_uiFecMode = fecMode;
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr) {
    return kRtcEncoderErr;
  }
  // The whole block is rebuilt from the members, so apart from the new FEC type it repeats the
  // values the stream currently holds.
  return glue->UpdateFecEncParams(BuildRtpParam());
}

bool CRTCVideoUpStream::IsPictureUpStream() const {
  if (m_pCapture != nullptr && m_pCapture->GetCaptureType() == kRtcCaptureTypePicture) {
    MEDIA_LOG(kLogInfo, "is picture stream");
    return true;
  }
  MEDIA_LOG(kLogInfo, "not picture Type, capture:%u", Low16(m_pCapture));
  return false;
}

int32_t CRTCVideoUpStream::UpdateRtpStreamTypePadding(uint32_t value) {
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr) {
    MEDIA_LOG(kLogWarning, "encoder:%u", Low16(m_pEncoder));
    return kRtcEncoderErr;
  }
  MEDIA_LOG(kLogInfo, "set rtp padding:%d", static_cast<int32_t>(value));
  return glue->UpdateStreamRtpType(value);
}

int32_t CRTCVideoUpStream::UpdateCapture(CRTCVideoCapture* capture) {
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "failed, m_pEncoder is null pointer");
    return kRtcEncoderErr;
  }
  if (capture != nullptr) {
    // A connected capture, or a different one already set, is left in place and the call still
    // reports success. To swap captures, pass null first and then the new one.
    if ((m_pCapture != nullptr && m_pCapture != capture) || m_bCaptureConnected != 0) {
      return kRtcEncoderOk;
    }
    m_pCapture = capture;
    const int32_t result = capture->ConnectEncoder(m_pEncoder->GetHandle());
    if (result != 0) {
      MEDIA_LOG(kLogError, "err>OXE_V_Capture_Connect(capture,encoder):ret(%d)", result);
      return result;
    }
    m_bCaptureConnected = 1;
    MEDIA_LOG(kLogInfo, "OXE_V_Capture_Connect ok ssrc(%d) hCapture(%u) hEncoder(%u)",
              static_cast<int32_t>(GetSSRC()), Low16(capture->GetHandle()),
              Low16(m_pEncoder->GetHandle()));
    return kRtcEncoderOk;
  }
  if (m_pCapture != nullptr && m_bCaptureConnected != 0) {
    const int32_t result = m_pCapture->DisconnectEncoder(m_pEncoder->GetHandle());
    if (result != 0) {
      MEDIA_LOG(kLogError, "err>CaptureDisconnect(capture,encoder):ret(%d)", result);
    } else {
      MEDIA_LOG(kLogInfo, "CaptureDisconnect ok ssrc(%d) hCapture(%u) hEncoder(%u)",
                static_cast<int32_t>(GetSSRC()), Low16(m_pCapture->GetHandle()),
                Low16(m_pEncoder->GetHandle()));
    }
    // The capture is forgotten even if the disconnect failed, so that a later call can connect a
    // new one; the caller still receives the error.
    m_pCapture = nullptr;
    m_bCaptureConnected = 0;
    return result;
  }
  return kRtcEncoderOk;
}

int32_t CRTCVideoUpStream::SendKeyFrame() {
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr) {
    return kRtcEncoderErr;
  }
  // Goes through the glue rather than straight to the encoder, so that this key frame counts
  // towards the spacing and a pending re-issue is dropped.
  return glue->SendKeyFrame();
}

int32_t CRTCVideoUpStream::SendKeyFrameWithoutTROX() {
  if (m_pEncoder == nullptr) {
    MEDIA_LOG(kLogError, "err>SendKeyFrameWithoutTROX m_pEncode is null");
    return kRtcEncoderErr;
  }
  return m_pEncoder->SendKeyFrame();
}

int32_t CRTCVideoUpStream::NotifyBitrateSync(uint32_t encoderBitrate, uint32_t totalBitrate) {
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (glue == nullptr) {
    return kRtcEncoderErr;
  }
  return glue->NotifyBitrateSync(encoderBitrate, totalBitrate);
}

int32_t CRTCVideoUpStream::GetSendStatistics(OXE_V_ENC_STATISTICS* engineStat,
                                             Lumora::LmrUpStreamStatistics* transportStat) {
  if (m_pEncoder == nullptr || m_pEncoder->IsStarted() == 0) {
    return kRtcEncoderErr;
  }
  // Filled before the transport is checked, so an error returned further down can still come with
  // valid encoder figures. Before the encoder has started, neither structure is written.
  m_pEncoder->GetSendStatisticInfo(engineStat);
  CRTCVideoTroxUpStream* glue = m_pTroxUpstream.load();
  if (transportStat == nullptr || glue == nullptr || !glue->hasUpStream()) {
    return kRtcEncoderErr;
  }
  *transportStat = glue->GetStatistics();
  return kRtcEncoderOk;
}

uint32_t CRTCVideoUpStream::IsEncoderStarted() const {
  return m_pEncoder != nullptr ? m_pEncoder->IsStarted() : 0;
}

uint32_t CRTCVideoUpStream::GetEnableEncoderChangedSwitch() const {
  const int32_t value = WujGetGlobalInt32CfgWithDefVal(kCfgEnableEncoderChanged, 0);
  MEDIA_LOG(kLogInfo, "enableEncoderChanged: %d", value);
  // Callers only compare the result with 0, so any non-zero configuration value, a negative one
  // included, switches the reports on.
  return static_cast<uint32_t>(value);
}

int32_t CRTCVideoUpStream::AlarmMsgNotify(uint32_t alarmId, const char* typeDesc, int32_t errorCode,
                                          const char* alarmText) {
  rtc_video_up_stream::UpStreamAlarm alarm = {};
  alarm.uiAlarmId = alarmId;
  // Also the SSRC of a stream still being opened (not published yet).
  alarm.uiSsrc = m_stResSet.uiSsrc;
  alarm.iErrorCode = errorCode;
  // The description has to fit 32 bytes with its terminator: "video_start_encoder" takes 20. A
  // text that does not fit is logged, and the alarm is still sent.
  if (strcpy_s(alarm.acTypeDesc, sizeof(alarm.acTypeDesc), typeDesc != nullptr ? typeDesc : "") !=
      EOK) {
    MEDIA_LOG(kLogError, "strcpy_s typde desc failed");
  }
  // Appends the code to the text: "CreateEncoder" with code 7 reads "CreateEncoder err:7".
  if (sprintf_s(alarm.acAlarmText, sizeof(alarm.acAlarmText), "%s err:%d",
                alarmText != nullptr ? alarmText : "", errorCode) < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  const uint32_t eventId = m_bAuxStream != 0 ? kRtcEventAuxAlarm : kRtcEventVideoAlarm;
  // The null case does occur: an alarm about a failed encoder creation can be raised before
  // OpenUpStream has stored the owner.
  MediaVideoEventOf(m_pOwner != nullptr ? &m_pOwner->StreamDeliveries() : nullptr, eventId, 0,
                    &alarm, sizeof(alarm));
  return kRtcEncoderOk;
}
