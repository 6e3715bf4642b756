// CRTCAuxDownStream: the two halves of a received share, its requests to
// the sharer and its key-frame request tracking (rtc_aux_downstream.h).
#include "media/dataconf/rtc_aux_downstream.h"

#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "support/securec/securec.h"

namespace aux_downstream {

// While this is null, Make builds the real stream. A test that stores a function here gets the
// result of that function from Make instead, until null is stored again.
std::atomic<CRTCAuxDownStream::Factory> g_factory{nullptr};

// Codec kinds of the open record that are H.265; the others are H.264.
constexpr uint32_t kCodecKindH265A = 2;
// Both H.265 kinds become the one H.265 codec number when CreateGlue fills the codec table: kinds
// 2 and 3 give 2, and every other kind, 0 for example, gives 1.
constexpr uint32_t kCodecKindH265B = 3;
constexpr int32_t kTroxCodecH264 = 1;
constexpr int32_t kTroxCodecH265 = 2;
constexpr uint32_t kMaxCodecEntries = 4;
constexpr uint32_t kStreamTypeData = 2;
constexpr uint32_t kTmmbrBufferSize = 1500;
constexpr uint32_t kIdrKeyFactor = 100;

// Used for log output, so a line shows just the low 16 bits of a handle: 0x12345678 is printed as
// 5678. Two handles can share these bits, so the result does not identify a decoder.
uint32_t Low16(uint64_t handle) { return static_cast<uint32_t>(handle & 0xFFFFu); }

// Turns the application's description into the form the aux manager takes. The record is zeroed
// first so that fields not set here hold zero. The render handle travels as a 64-bit integer and
// becomes a pointer again, and the description's unnamed `value` is the render mode.
AuxDownStreamShare ShareOf(const AuxDownStreamDesc& desc) {
  AuxDownStreamShare share;
  memset(&share, 0, sizeof(share));
  share.type = desc.type;
  share.width = desc.width;
  share.height = desc.height;
  share.ssrc = desc.ssrc;
  share.userNo = desc.userNo;
  share.render = reinterpret_cast<void*>(static_cast<uintptr_t>(desc.render));
  share.renderMode = desc.value;
  return share;
}

// Each byte is widened to unsigned before the shift, since a first byte of 0x80 or more shifted by
// 24 would not fit a signed int. The bytes 00 01 E2 40 give 0x0001E240, which is 123456.
uint32_t BigEndian32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
}

}  // namespace aux_downstream

void CRTCAuxDownStream::SetFactoryForTesting(Factory factory) { aux_downstream::g_factory.store(factory); }

// A null result from the normal path means memory was short, as the allocation does not throw.
CRTCAuxDownStream* CRTCAuxDownStream::Make(CMediaAux* owner) {
  const Factory factory = aux_downstream::g_factory.load();
  if (factory != nullptr) {
    return factory(owner);
  }
  return new (std::nothrow) CRTCAuxDownStream(owner);
}

CRTCAuxDownStream::CRTCAuxDownStream(CMediaAux* owner) : m_owner(owner) {}

// The timers are started with this object as their callback data, so they are taken down here and
// not merely stopped as in CloseDownStreamTrox. The glue holds a pointer to this stream too, and
// RetireGlue stops it while the members it reports to still exist.
CRTCAuxDownStream::~CRTCAuxDownStream() {
  MEDIA_LOG_FUNC("~CRTCAuxDownStream", kLogInfo, "Enter");
  MEDIA_LOG_FUNC("~CRTCAuxDownStream", kLogInfo, "free tmmbr timer");
  FreeTimer(&m_tmmbrTimer);
  MEDIA_LOG_FUNC("~CRTCAuxDownStream", kLogInfo, "free expect frame rate timer");
  FreeTimer(&m_frameRateTimer);
  MEDIA_LOG_FUNC("~CRTCAuxDownStream", kLogInfo, "stop first frame timer!");
  FreeTimer(&m_firstFrameTimer);
  FreeTimer(&m_qosTimer);
  // A session deleted with a share still open: the glue and the decoder
  // wrapper are the stream's own.
  RetireGlue();
  MEDIA_LOG_FUNC("~CRTCAuxDownStream", kLogInfo, "Leave");
  std::lock_guard<std::mutex> hold(m_idrLock);
  m_idrRequestCounts.clear();
}

// Hands out a counted copy made under the lock. The caller can then use the glue with no lock
// held, and a RetireGlue on another thread cannot destroy it in the middle of that call.
CRTCAuxDownStream::GluePtr CRTCAuxDownStream::Glue() {
  CRTCAutoLock hold(&m_streamLock);
  return m_troxDownStream;
}

CRTCAuxDownStream::DecoderPtr CRTCAuxDownStream::Decoder() {
  CRTCAutoLock hold(&m_streamLock);
  return m_decoder;
}

// The decoder is published together with reading the glue, in one hold of the lock, and the calls
// into the glue come after the lock is released. The decoder has to be connected before Start,
// which sets the frames moving. With either of the two missing nothing is started.
void CRTCAuxDownStream::StartGlue(const DecoderPtr& decoder) {
  GluePtr glue;
  {
    CRTCAutoLock hold(&m_streamLock);
    m_decoder = decoder;
    glue = m_troxDownStream;
  }
  if (glue != nullptr && decoder != nullptr) {
    glue->ConnectDecoder(decoder.get());
    glue->Start();
  }
}

void CRTCAuxDownStream::StopGlue(GluePtr glue) {
  if (glue == nullptr) return;
  // Stop ends the frame thread before the decoder is disconnected.
  glue->Stop();
  glue->ConnectDecoder(nullptr);
}

// Both pointers are moved out in one hold of the lock, so of two threads closing at once just one
// finds the glue and stops it, while the other gets null and has nothing to do. Stopping happens
// outside the lock because the glue's threads call back into methods that take it.
void CRTCAuxDownStream::RetireGlue() {
  GluePtr glue;
  DecoderPtr decoder;
  {
    CRTCAutoLock hold(&m_streamLock);
    glue = std::move(m_troxDownStream);
    decoder = std::move(m_decoder);
    m_troxDownStream = nullptr;
    m_decoder = nullptr;
  }
  // The decoder goes after the frame thread that fed it has ended.
  StopGlue(std::move(glue));
  decoder.reset();
}

// The pointer is borrowed: this class does not delete the connection. Null is allowed and makes
// CreateGlue, RecvPacket and UpdateMaxRecvBandwidth return kDataConfErr. CreateGlue passes the
// pointer on to the glue it builds, and a change made here is not passed on to a glue that already
// exists.
void CRTCAuxDownStream::SetRecvConnection(CRTCDataTroxRecvConnection* connection) {
  m_recvConnection.store(connection);
}

AuxDownStreamShare CRTCAuxDownStream::Share() const {
  CRTCAutoLock hold(&m_shareLock);
  return m_share;
}

// ---- the aux half ----

int32_t CRTCAuxDownStream::OpenDownStreamAux(const AuxDownStreamDesc& desc) {
  // This half comes before the network half, because CreateTroxDownStream takes the SSRC and the
  // picture size from the share stored here. The members are filled before the manager is told, so
  // calls that come back during the open find the new user and share.
  const AuxDownStreamShare share = aux_downstream::ShareOf(desc);
  m_ssrc.store(share.ssrc);
  m_userNo.store(share.userNo);
  {
    CRTCAutoLock hold(&m_shareLock);
    m_share = share;
  }
  m_auxOpened.store(1);
  CRTCAuxManager::GetInstance()->OpenDownStreamAux(&share);
  return kDataConfOk;
}

void CRTCAuxDownStream::CloseDownStreamAux(uint32_t reset) {
  MEDIA_LOG(kLogInfo, "start");
  // The manager finds the share by its user number, so the stop has to go out before m_userNo is
  // cleared below.
  CRTCAuxManager::GetInstance()->StopRecvShare(m_userNo.load(), reset);
  m_auxOpened.store(0);
  m_userNo.store(0);
}

// A new type, width or height closes both halves and reopens the aux half alone; the network half
// then needs its own OpenDownStreamTrox. If just the render differs, the manager switches it and
// the network stream keeps running.
void CRTCAuxDownStream::UpdateDownStream(const AuxDownStreamDesc& desc) {
  const AuxDownStreamShare share = aux_downstream::ShareOf(desc);
  const AuxDownStreamShare stored = Share();
  if (share.type != stored.type || share.width != stored.width || share.height != stored.height) {
    MEDIA_LOG(kLogInfo, "update stream. need close down stream.");
    CloseDownStreamAux(1);
    // Has to run before the reopening, because it sets m_ssrc to 0 and OpenDownStreamAux stores
    // the new one.
    CloseDownStreamTrox();
    OpenDownStreamAux(desc);
    return;
  }
  if (share.render == stored.render) {
    MEDIA_LOG(kLogInfo, "render is the same.");
    return;
  }
  CRTCAuxManager::GetInstance()->UpdateDownStreamRender(&share);
  CRTCAutoLock hold(&m_shareLock);
  m_share = share;
}

// ---- the network half ----

int32_t CRTCAuxDownStream::OpenDownStreamTrox(const AuxDownStreamParams& params) {
  MEDIA_LOG(kLogInfo, "OpenTROXDownStream, handle: %x", aux_downstream::Low16(params.decoder));
  const int32_t created = CreateTroxDownStream(params);
  if (created != 0) {
    MEDIA_LOG(kLogError, "CreateTroxDownStream failed");
    return created;
  }
  // Set before StartGlue, so that messages raised by the first packets and frames already find the
  // callback.
  m_msgSlot.Set(params.msgCallback);
  DecoderPtr decoder(CRTCDataConfDecoder::Create(reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(params.decoder)),
                                                 params.decWidth, params.decHeight));
  if (decoder == nullptr) {
    // Without a decoder neither half is of use, so both are closed. The aux close still finds its
    // user number, as the network close leaves m_userNo alone.
    CloseDownStreamTrox();
    CloseDownStreamAux(0);
    return kDataConfErr;
  }
  // The glue is started with no lock of ours held: starting the network
  // stream takes the layer's locks, which its threads hold while they call
  // back up into this stream.
  StartGlue(decoder);
  StartFirstFrameTimer();
  m_isStarted.store(1);
  return kDataConfOk;
}

int32_t CRTCAuxDownStream::CreateTroxDownStream(const AuxDownStreamParams& params) {
  // SSRC and size come from the share of the aux half, the RTCP SSRC from the caller's up stream.
  // Without an earlier OpenDownStreamAux the stream would be set up without this share's values.
  const AuxDownStreamShare share = Share();
  AuxGlueConfig config = GlueConfigOf(params);
  config.rtpSsrc = share.ssrc;
  config.rtcpSsrc = params.upStreamSsrc;
  config.maxWidth = share.width;
  config.maxHeight = share.height;
  const int32_t created = CreateGlue(config);
  if (created != kDataConfOk) {
    return created;
  }
  GluePtr glue = Glue();
  // Applies a policy change that was asked for while no glue existed. The flag is read after
  // CreateGlue has swapped the glue in: a ChangeFramePolicy that ran earlier has set the flag, and
  // a later one finds the glue itself. The flag stays set until CloseDownStreamTrox, so a repeated
  // open without a close applies it again.
  if (m_hardTerminalPending.load() != 0 && glue != nullptr) {
    MEDIA_LOG(kLogInfo, "change frame policy");
    glue->ChangeFramePolicy();
  }
  return kDataConfOk;
}

int32_t CRTCAuxDownStream::CreateGlue(const AuxGlueConfig& config) {
  CRTCDataTroxRecvConnection* connection = m_recvConnection.load();
  if (connection == nullptr) {
    return kDataConfErr;
  }
  // The transport is called without the stream lock: its processing thread
  // holds its own locks while it reports back here (a bandwidth change arms
  // our timers; a packet's arrival) and the timer thread takes the stream
  // lock, so a call into the transport under it closes a cycle of locks.
  // The connection's bandwidth bounds are the connection's (as in
  // UpdateMaxRecvBandwidth), and the new glue is made and set up before
  // anyone else can see it; only the swap is under the lock.
  connection->SetBweParams(config.currBandwidth, kAuxDownMinBandwidth, config.maxBandwidth);
  // A half left open by an earlier open is replaced, never leaked.
  RetireGlue();
  // Until the swap below just this local pointer holds the glue, so each early return destroys it
  // and leaves the stream with no network half, the earlier one having been retired above.
  GluePtr glue(new (std::nothrow) CRTCDataTroxDownStream(connection, this));
  if (glue == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCTroxDownStream failed");
    return kDataConfErr;
  }
  uint32_t streamId = 0;
  if (glue->Initialize(&streamId) != 0) {
    MEDIA_LOG(kLogError, "Initialize failed");
    return kDataConfErr;
  }

  // The table is on the stack and `rtp.codecPtArr` points into it, so the pointer is good just
  // until this function returns. Extra entries are dropped: a codecNum of 6 is handled as 4.
  Lumora::LmrCodecPt codecs[aux_downstream::kMaxCodecEntries];
  const uint32_t count = config.codecNum < aux_downstream::kMaxCodecEntries ? config.codecNum
                                                                            : aux_downstream::kMaxCodecEntries;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t kind = config.codecs[i].codecType;
    codecs[i].payloadType = static_cast<int8_t>(config.codecs[i].payloadType & 0xFFu);
    codecs[i].codecType = (kind == aux_downstream::kCodecKindH265A || kind == aux_downstream::kCodecKindH265B)
                              ? aux_downstream::kTroxCodecH265
                              : aux_downstream::kTroxCodecH264;
    MEDIA_LOG(kLogInfo, "payloadType: %d, codecType: %d", static_cast<int32_t>(codecs[i].payloadType),
              codecs[i].codecType);
  }
  Lumora::LmrDownRtpParam rtp;
  rtp.rtpSsrc = config.rtpSsrc;
  rtp.rtcpSsrc = config.rtcpSsrc;
  rtp.enableE2EE = 0;
  rtp.fecType = ConvertAntiTypeToLmr(config.antiLossType);
  rtp.streamType = aux_downstream::kStreamTypeData;
  rtp.maxWidth = config.maxWidth;
  rtp.maxHeight = config.maxHeight;
  rtp.codecPtArrSize = count;
  rtp.codecPtArr = codecs;
  MEDIA_LOG(kLogInfo, "codecPtArrSize: %u, fecType: %d", count, static_cast<int32_t>(rtp.fecType));
  if (glue->SetRtpParam(rtp) != 0) {
    MEDIA_LOG(kLogError, "SetRtpParam failed");
  }
  GluePtr replaced;
  {
    CRTCAutoLock hold(&m_streamLock);
    // Another open between the two holds: the later glue stands.
    replaced = std::move(m_troxDownStream);
    m_troxDownStream = std::move(glue);
    m_streamId.store(streamId);
  }
  StopGlue(std::move(replaced));
  return kDataConfOk;
}

// The order matters. The message slot is emptied first, and the glue is stopped before the timers,
// so its frame thread has ended by then. The IDR counts are flushed while m_ssrc still holds the
// value their keys were made with. The timers are stopped but kept in their slots, where the next
// open finds them again.
void CRTCAuxDownStream::CloseDownStreamTrox() {
  MEDIA_LOG(kLogInfo, "start");
  m_msgSlot.Set(nullptr);
  MEDIA_LOG(kLogInfo, "delete object");
  RetireGlue();
  StopTimer(&m_tmmbrTimer, "free tmmbr timer");
  StopTimer(&m_frameRateTimer, "free expect frame rate timer");
  StopTimer(&m_firstFrameTimer, "stop first frame timer!");
  StopQosTimer();
  FlushIdrRequestCounts();
  m_isStarted.store(0);
  m_ssrc.store(0);
  m_hardTerminalPending.store(0);
  std::lock_guard<std::mutex> hold(m_qosLock);
  m_qos.Clear();
}

int32_t CRTCAuxDownStream::UpdateMaxRecvBandwidth(uint32_t current, uint32_t maximum) {
  CRTCDataTroxRecvConnection* connection = m_recvConnection.load();
  if (connection == nullptr) {
    return kDataConfErr;
  }
  connection->SetBweParams(current, kAuxDownMinBandwidth, maximum);
  return kDataConfOk;
}

// With no decoder the answer is true, so the caller treats it as one to be opened. The lock is
// held through the comparison so that RetireGlue cannot take the decoder away meanwhile. Width and
// height are compared as 16-bit values.
bool CRTCAuxDownStream::IsDecoderChanged(uint64_t decoder, uint32_t width, uint32_t height) {
  CRTCAutoLock hold(&m_streamLock);
  if (m_decoder == nullptr) {
    return true;
  }
  return m_decoder->Differs(reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(decoder)),
                            static_cast<uint16_t>(width), static_cast<uint16_t>(height)) != 0;
}

void CRTCAuxDownStream::ChangeFramePolicy() {
  MEDIA_LOG(kLogInfo, "change frame policy.");
  GluePtr glue;
  {
    CRTCAutoLock hold(&m_streamLock);
    glue = m_troxDownStream;
    // Recorded under the lock: an open swapping its glue in reads it after.
    if (glue == nullptr) m_hardTerminalPending.store(1);
  }
  if (glue != nullptr) {
    glue->ChangeFramePolicy();
    return;
  }
  MEDIA_LOG(kLogInfo, "record hard ternimal policy.");
}

// ---- received packets ----

int32_t CRTCAuxDownStream::RecvPacket(uint32_t isRtcp, const uint8_t* data, uint32_t length) {
  if (data == nullptr) {
    return kDataConfErr;
  }
  // An RTP header is at least 12 bytes long and has its SSRC in bytes 8 to 11. RTCP is left out
  // because its layout differs. The value stored here goes into the TMMBR request, and answers for
  // both TMMBR and frame rate are checked against it.
  if (isRtcp == 0 && length >= 12) {
    m_remoteSsrc.store(aux_downstream::BigEndian32(data + 8));
  }
  // The network layer copies the packet into the stream's queue; a stream
  // closed meanwhile is no longer found there and the packet is refused.
  GluePtr glue = Glue();
  CRTCDataTroxRecvConnection* connection = m_recvConnection.load();
  if (connection == nullptr || glue == nullptr) {
    return kDataConfErr;
  }
  connection->InputPacket(glue->StreamId(), data, length, isRtcp != 0 ? 1 : 0, 0);
  return kDataConfOk;
}

// ---- TMMBR ----

void CRTCAuxDownStream::SendAssignedTmmbr(uint32_t tmmbr, uint32_t resend) {
  const uint32_t remote = m_remoteSsrc.load();
  MEDIA_LOG(kLogInfo, "send tmmbr: %u, ssrc: %u", tmmbr, remote);
  uint8_t packet[aux_downstream::kTmmbrBufferSize] = {};
  uint32_t length = 0;
  // The request is addressed to the SSRC seen in the last RTP packet, which is 0 until one has
  // arrived. If the packet cannot be built, sending is skipped but the rest still runs, so a
  // resend tries to build it again.
  const RtcpTmmbrItem item{remote, tmmbr};
  if (OXE_BuildTMMBRPacket(0, &item, 1, packet, &length) == 0) {
    SendTmmbrPacket(packet, length);
  }
  uint32_t value = tmmbr;
  SendMsg(MEDIA_DOWNSTREAM_MSG_TMMBR_SENT, &value);
  // Stored before the timer is armed, because the timeout resends whatever m_tmmbr holds and
  // HandleTMMBNPacket compares the answer with it.
  m_tmmbr.store(tmmbr);
  // Counts sends, the first included. With a limit of M and a count starting at 0, sends 1 to M
  // each arm the timer and send M + 1 does not, which makes one request and at most M resends. A
  // matching TMMBN sets the count back to 0.
  const uint32_t count = m_tmmbrSendCount.fetch_add(1) + 1;
  if (resend == 1 && count <= kAuxMaxResends) {
    WaitForTMMBN();
  }
}

void CRTCAuxDownStream::WaitForTMMBN() {
  static const ResendTimerTexts kTexts = {"WaitForTMMBN", "create reltimer for resending tmmbr!",
                                          "stop reltimer for resending tmmbr!", "start timer for resend tmmbr!"};
  ArmResendTimer(&m_tmmbrTimer, WaitForDataTMMBNTimeoutProcess, kTexts, kAuxTmmbrResendMs);
}

// Shared by the TMMBR and frame-rate requests. A timer still running for an earlier request is
// stopped first, so the wait is counted anew from the latest send.
void CRTCAuxDownStream::ArmResendTimer(std::atomic<QARN_RelTimer*>* slot, QARN_RelTimerCallback callback,
                                       const ResendTimerTexts& texts, uint32_t delayMs) {
  QARN_RelTimer* timer = TimerOf(slot, callback, texts.name, texts.create);
  if (timer == nullptr) {
    return;
  }
  if (Wheel().IsRunning(timer) != 0) {
    MEDIA_LOG(kLogDebug, "%s", texts.stop);
    Wheel().Stop(timer);
  }
  MEDIA_LOG(kLogDebug, "%s", texts.start);
  if (Wheel().Start(timer, delayMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
  }
}

void CRTCAuxDownStream::WaitForDataTMMBNTimeoutProcess(void* data) {
  CRTCAuxDownStream* stream = static_cast<CRTCAuxDownStream*>(data);
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "resend tmmbr failed, pData is null!");
    return;
  }
  // The timer fires once per start, so the chain goes on through this call: with `resend` at 1,
  // SendAssignedTmmbr arms it again while the count allows.
  stream->SendAssignedTmmbr(stream->m_tmmbr.load(), 1);
  MEDIA_LOG(kLogDebug, "resend tmmbr ok!");
}

void CRTCAuxDownStream::HandleTMMBNPacket(const RtcpTmmbrFeedback& info) {
  const uint32_t ssrc = info.stTmmbn[0].uiSsrc;
  const uint32_t bitrate = info.stTmmbn[0].uiBitrate;
  MEDIA_LOG(kLogInfo, "recv tmmbn, ssrc: %u, tmmbr: %u", ssrc, bitrate);
  if (info.rtcpTMMBNNum == 0) {
    MEDIA_LOG(kLogError, "err>>HandleTMMBRPacket, pstFbTmmbrInfo->rtcpTMMBNNum <= 0");
    return;
  }
  QARN_RelTimer* timer = m_tmmbrTimer.load();
  // Both the SSRC and the bit rate have to match the latest request. A late answer to an earlier
  // value is just logged, and the timer keeps running for the value now wanted.
  if (ssrc == m_remoteSsrc.load() && bitrate == m_tmmbr.load() && timer != nullptr) {
    Wheel().Stop(timer);
    MEDIA_LOG(kLogDebug, "recv tmmbn, stop hTmmbrResendTimer!");
    m_tmmbrSendCount.store(0);
    return;
  }
  MEDIA_LOG(kLogWarning, "[ssrc,tmmbn]:[%u,%u],[stored ssrc,tmmbr]:[%u,%u]", ssrc, bitrate, m_remoteSsrc.load(),
            m_tmmbr.load());
}

// ---- expected frame rate ----

void CRTCAuxDownStream::SendExpectFrameRate(uint32_t frameRate) {
  MEDIA_LOG(kLogInfo, "send expect frame rate: %u", frameRate);
  if (GluePtr glue = Glue()) {
    glue->SendExpectFrameRate(frameRate);
  }
  // Kept for the timeout, which sends the same rate again, and for matching the answer. Once the
  // count passes kAuxMaxResends no timer is armed and the manager is told that the sharer did not
  // answer.
  m_frameRate.store(frameRate);
  const uint32_t count = m_frameRateSendCount.fetch_add(1) + 1;
  if (count <= kAuxMaxResends) {
    StartExpectFrameRateTimer();
    return;
  }
  OnExpectFrameRateTimeout(frameRate);
}

void CRTCAuxDownStream::SendTmmbrPacket(const uint8_t* packet, uint32_t length) {
  if (m_owner != nullptr) {
    m_owner->AuxRtcpSendProc(packet, length);
  }
}

void CRTCAuxDownStream::OnExpectFrameRateTimeout(uint32_t frameRate) {
  CRTCAuxManager::GetInstance()->ExpectFrameRateTimeout(static_cast<uint32_t>(m_userNo.load()), frameRate);
}

void CRTCAuxDownStream::StartExpectFrameRateTimer() {
  static const ResendTimerTexts kTexts = {"WaitForExpectFrameRateRes",
                                          "create reltimer for resending expect frame rate!",
                                          "stop reltimer for resending expect frame rate!",
                                          "start timer for expect frame rate!"};
  ArmResendTimer(&m_frameRateTimer, WaitForDataExpectFrameRateTimeoutProcess, kTexts, kAuxExpectFrameRateResendMs);
}

void CRTCAuxDownStream::WaitForDataExpectFrameRateTimeoutProcess(void* data) {
  CRTCAuxDownStream* stream = static_cast<CRTCAuxDownStream*>(data);
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "resend expect frame rate failed, pData is null!");
    return;
  }
  stream->SendExpectFrameRate(stream->m_frameRate.load());
  MEDIA_LOG(kLogDebug, "resend expect frame rate ok!");
}

void CRTCAuxDownStream::HandleExpectFrameRatePacket(const RtcpExpectFrameRateFeedback& info) {
  if (info.ucNum == 0) {
    MEDIA_LOG(kLogError, "err>> pstFbExpectFrameRateInfo->rtcpExpectFrameRateNum <= 0");
    return;
  }
  const uint32_t ssrc = info.stItems[0].uiMediaSsrc;
  const uint32_t rate = info.stItems[0].ucFrameRate;
  MEDIA_LOG(kLogInfo, "recv expect frame rate, ssrc: %u, expectFrameRate: %u", ssrc, rate);
  QARN_RelTimer* timer = m_frameRateTimer.load();
  // Same rule as for TMMBN: an answer for another SSRC or another rate does not end the resending.
  if (ssrc == m_remoteSsrc.load() && rate == m_frameRate.load() && timer != nullptr) {
    Wheel().Stop(timer);
    MEDIA_LOG(kLogInfo, "recv expectFrameRate rsp, stop m_hExpectFrameRateResendTimer!");
    m_frameRateSendCount.store(0);
    return;
  }
  MEDIA_LOG(kLogWarning, "[ssrc,expectFrameRate]:[%u,%u],[stored ssrc,expectFrameRate]:[%u,%u]", ssrc, rate,
            m_remoteSsrc.load(), m_frameRate.load());
}

// ---- key frames ----

void CRTCAuxDownStream::SendIdrRequest() {
  MEDIA_LOG(kLogInfo, "send idr request");
  if (GluePtr glue = Glue()) {
    glue->SendIdrRequest();
  }
}

// Armed when the network half opens. If StopFirstFrameTimer or a close does not come in time, one
// key frame is requested; the callback does not arm the timer again.
void CRTCAuxDownStream::StartFirstFrameTimer() {
  MEDIA_LOG(kLogInfo, "start frist frame timer");
  QARN_RelTimer* timer =
      TimerOf(&m_firstFrameTimer, WaitForFirstFrameProcess, "StartFirstFrameTimer", "create first frame timer!");
  if (timer == nullptr) {
    return;
  }
  if (Wheel().Start(timer, kAuxFirstFrameWaitMs, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
  }
}

void CRTCAuxDownStream::WaitForFirstFrameProcess(void* data) {
  CRTCAuxDownStream* stream = static_cast<CRTCAuxDownStream*>(data);
  if (stream == nullptr) {
    MEDIA_LOG(kLogError, "send idr failed, pData is null!");
    return;
  }
  MEDIA_LOG(kLogInfo, "no first frame, send idr");
  stream->SendIdrRequest();
}

void CRTCAuxDownStream::StopFirstFrameTimer() {
  MEDIA_LOG(kLogInfo, "stop frist frame timer");
  QARN_RelTimer* timer = m_firstFrameTimer.load();
  if (timer != nullptr) {
    Wheel().Stop(timer);
    MEDIA_LOG(kLogInfo, "stop frist frame timer success");
  }
}

void CRTCAuxDownStream::NotifySendIdrRequest(uint32_t reason) {
  const uint32_t ssrc = m_ssrc.load();
  // One number holds both SSRC and reason: SSRC 7 with reason 3 gives 703. Reasons have to stay
  // below 100, or they would run into the keys of the next SSRC.
  const uint32_t key = ssrc * aux_downstream::kIdrKeyFactor + reason;
  uint32_t count = 0;
  {
    std::lock_guard<std::mutex> hold(m_idrLock);
    count = ++m_idrRequestCounts[key];
  }
  // With a step of N, requests 1 to N are reported one by one, then just 2N, 3N and so on, which
  // keeps a long series from flooding the application with events.
  if (count <= kAuxIdrTrackEvery || count % kAuxIdrTrackEvery == 0) {
    MEDIA_LOG(kLogInfo, "ssrc: %u, reason: %u", ssrc, reason);
    ReportIdrTrack(reason, count);
  }
}

void CRTCAuxDownStream::ReportIdrTrack(uint32_t reason, uint32_t count) {
  // The receiver reads these words by position: mark, reason, SSRC, count. JbReinitDotdata uses
  // another order, with the mark last.
  const uint32_t record[4] = {m_trackMark, reason, m_ssrc.load(), count};
  CRTCAuxManager::GetInstance()->NotifyCommonTrack(kAuxTrackKindIdr, record, sizeof(record));
}

// Reports the totals that NotifySendIdrRequest held back. With a step of N, a total of 2N + 3 was
// last reported at 2N and gets a closing record here, while totals up to N or at a multiple of N
// are already known.
void CRTCAuxDownStream::FlushIdrRequestCounts() {
  std::map<uint32_t, uint32_t> counts;
  {
    std::lock_guard<std::mutex> hold(m_idrLock);
    // The swap empties the map for the next share, and the reports then go out with the lock
    // released.
    counts.swap(m_idrRequestCounts);
  }
  const uint32_t ssrc = m_ssrc.load();
  for (const auto& entry : counts) {
    if (entry.second > kAuxIdrTrackEvery && entry.second % kAuxIdrTrackEvery != 0) {
      // Undoes the key: 703 less 7 * 100 is reason 3. A large SSRC overflows 32 bits in the
      // product, but the unsigned subtraction wraps by the same amount, so the reason still comes
      // out right as long as m_ssrc is unchanged.
      ReportIdrTrack(entry.first - ssrc * aux_downstream::kIdrKeyFactor, entry.second);
    }
  }
}

// ---- glue notifications ----

void CRTCAuxDownStream::NotifyJBFull(uint32_t count) {
  MEDIA_LOG(kLogInfo, "JB full, count: %u", count);
  uint32_t value = count;
  SendMsg(MEDIA_DOWNSTREAM_MSG_JB_FULL, &value);
}

void CRTCAuxDownStream::NotifyUserDefinedStreamId(uint64_t userStreamId) {
  MEDIA_LOG(kLogInfo, "notify message MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED, userStreamId:%llu",
            static_cast<unsigned long long>(userStreamId));
  m_userStreamId.store(userStreamId);
  // This message carries a 64-bit value, while JB_FULL and TMMBR_SENT point to 32-bit ones, so the
  // callback has to pick the width by message id.
  uint64_t value = userStreamId;
  SendMsg(MEDIA_DOWNSTREAM_MSG_STREAM_CHANGED, &value);
}

void CRTCAuxDownStream::NotifyUserCodecType(uint32_t codecParams) {
  MEDIA_LOG(kLogInfo, "codecType: %d", static_cast<int32_t>(codecParams));
  m_codecType.store(codecParams);
}

void CRTCAuxDownStream::UpdateJBBufferUsedLevel(uint32_t level) {
  MEDIA_LOG(kLogInfo, "UpdateJBBufferUsedLevel JBBufferUsedLevel: %u", level);
  CRTCAuxManager::GetInstance()->UpdateJBBufferUsedLevel(static_cast<uint32_t>(m_userNo.load()), level);
}

void CRTCAuxDownStream::NotifyUpdateDecodeTimeTaken(uint32_t ms) {
  MEDIA_LOG(kLogDebug, "NotifyUpdateDecodeTimeTaken decodeTimeTaken: %u", ms);
  CRTCAuxManager::GetInstance()->UpdateDecodeFrameTimeTaken(static_cast<uint32_t>(m_userNo.load()), ms);
}

void CRTCAuxDownStream::JbReinitDotdata(uint32_t value) {
  const uint32_t record[3] = {value, m_ssrc.load(), m_trackMark};
  CRTCAuxManager::GetInstance()->NotifyCommonTrack(kAuxTrackKindJb, record, sizeof(record));
}

// `value` points to a local of the sender and is gone after the call, so a callback that needs it
// later must copy it. After CloseDownStreamTrox has emptied the slot, messages are dropped with a
// log line.
void CRTCAuxDownStream::SendMsg(uint32_t msgId, void* value) {
  const uint64_t userNo = m_userNo.load();
  const bool called = m_msgSlot.Call(
      [&](void (*callback)(uint64_t, uint32_t, void*), bool) { callback(userNo, msgId, value); });
  if (!called) {
    MEDIA_LOG(kLogError, "m_pfnMsgCallback is nullptr");
  }
}

// ---- timers ----

QARN_RelTimer* CRTCAuxDownStream::TimerOf(std::atomic<QARN_RelTimer*>* slot, QARN_RelTimerCallback callback,
                                          const char* name, const char* createText) {
  // Timers are made on first use and then reused from their slot. Several threads may get here
  // together without a lock, which the exchange below settles.
  QARN_RelTimer* timer = slot->load();
  if (timer != nullptr) {
    return timer;
  }
  MEDIA_LOG(kLogDebug, "%s", createText);
  QARN_RelTimer* made = Wheel().Create(callback, QARN_RELTIMER_ONESHOT, name);
  if (made == nullptr) {
    MEDIA_LOG(kLogError, "Fail to create reltimer!");
    return nullptr;
  }
  // On failure the exchange writes the winner's timer into `timer`, so the loser frees its own and
  // both threads return the same one.
  if (!slot->compare_exchange_strong(timer, made)) {
    Wheel().Free(made);  // another thread made it first
    return timer;
  }
  return made;
}

void CRTCAuxDownStream::StopTimer(std::atomic<QARN_RelTimer*>* slot, const char* text) {
  QARN_RelTimer* timer = slot->load();
  if (timer != nullptr) {
    MEDIA_LOG(kLogInfo, "%s", text);
    Wheel().Stop(timer);
  }
}

void CRTCAuxDownStream::FreeTimer(std::atomic<QARN_RelTimer*>* slot) {
  // Taking the pointer out in one atomic step means that a second call finds null and the timer is
  // freed once.
  QARN_RelTimer* timer = slot->exchange(nullptr);
  if (timer != nullptr) {
    Wheel().Free(timer);
  }
}
