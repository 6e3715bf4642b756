/*
 * Runs one received video stream from opening to closing by tying together a decoder channel, the
 * network stream that feeds it frames and the render that shows the pictures.
 * SetDownStreamBasicParams comes first, since opening reads the payload tables, connection and
 * callbacks it stores. Opening builds the decoder, then the network stream, starts them in that
 * order and adds the render last; closing disables the render, then stops the network stream
 * before the decoder. Packets enter through InputPacket, which relies on two shared words, the
 * connection and the input stream id, where an id of 0 means that no packet is taken. The SSRC
 * doubles as the open mark: closing sets it to 0.
 */
#include "media/video/rtc_video_down_stream.h"

#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/session/rtc_media_callback.h"
#include "media/video/rtc_video_trox_down_stream.h"
#include "media/video/rtc_video_engine_life.h"
#include "support/securec/securec.h"

namespace rtc_video_down_stream {
namespace {

// Key-frame requests are counted under SSRC * 100 + reason, so SSRC 1234 with reason 3 gives key
// 123403. The product may wrap in 32 bits; FlushIdrRequestCounts subtracts the same wrapped
// product and still gets the reason back.
constexpr uint32_t kIdrKeyFactor = 100;
constexpr uint32_t kRtpKind = 0;
constexpr uint32_t kRtcpKind = 1;
constexpr uint32_t kFecTypeErasure = 2;
constexpr uint32_t kFecTypeDefault = 1;
constexpr uint32_t kLayerStreamAux = 2;
constexpr uint32_t kLayerStreamMain = 1;
constexpr int32_t kLayerCodecH264 = 1;
constexpr int32_t kLayerCodecH265 = 2;
// Negative, so it cannot be mistaken for a stored codec kind: those are unsigned 16-bit values and
// 0 is one of them.
constexpr int32_t kNoCodecKind = -1;

// Key-frame request notice {0, reason, SSRC, count}.
struct IdrTrackRecord {
  uint32_t zero;
  uint32_t reason;
  uint32_t ssrc;
  uint32_t count;
};
// The record leaves as a bare pointer and a byte length, so its size and word order are the whole
// contract with whoever receives it.
static_assert(sizeof(IdrTrackRecord) == 16, "the key-frame track record is 16 bytes");
// Jitter-buffer re-initialisation notice {count, SSRC, 0}.
struct JbTrackRecord {
  uint32_t count;
  uint32_t ssrc;
  uint32_t zero;
};
static_assert(sizeof(JbTrackRecord) == 12, "the re-initialisation track record is 12 bytes");

// The default receiver of track notices. The manager's result is dropped, so a notice that fails
// has no effect on the stream.
void AuxManagerNotify(uint32_t type, const void* record, uint32_t length) {
  (void)CRTCAuxManager::GetInstance()->NotifyCommonTrack(type, record, length);
}
// Loaded afresh for each notice, so a replacement set from another thread takes effect with the
// next notice and without a lock.
std::atomic<RtcTrackNotifyFunc> g_trackNotify{AuxManagerNotify};

// Keeps just the low 32 bits so that a pointer fits a %u field. On a 64-bit platform two different
// pointers can print the same number, so use it for logs and not for comparisons.
uint32_t PointerLogValue(const void* pointer) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Translates the negotiated codec kind into the network layer's numbering, where both H.265 kinds
// share one value.
int32_t LayerCodecType(uint16_t codecKind) {
  if (codecKind == kRtcDownCodecH264) {
    return kLayerCodecH264;
  }
  if (codecKind == kRtcDownCodecH265 || codecKind == kRtcDownCodecH265Alt) {
    return kLayerCodecH265;
  }
  // An unknown kind keeps its place in the codec list with type 0, so the list stays as long as
  // the payload table.
  return 0;
}

}  // namespace
}  // namespace rtc_video_down_stream


void RtcDownStreamSetTrackNotifyForTesting(RtcTrackNotifyFunc notify) {
  // Null puts the default receiver back, so the stored pointer can be called without a check.
  rtc_video_down_stream::g_trackNotify = notify != nullptr ? notify : rtc_video_down_stream::AuxManagerNotify;
}

CRTCVideoDownStream::CRTCVideoDownStream() = default;

CRTCVideoDownStream::~CRTCVideoDownStream() {
  MEDIA_LOG(kLogInfo, "Enter");
  if (m_pDecoder != nullptr || m_troxDownStream != nullptr) {
    // Destroyed while open: the decoder channel and the network stream (whose
    // frame thread still delivers to this track) would be left behind.
    MEDIA_LOG(kLogWarning, "downstream(%u) destroyed while open, closing it", m_uiSsrc.load());
    (void)CloseDownStream();
  }
  // After CloseDownStream the pointer is already null and this does nothing; it covers a render
  // left on a track that has neither decoder nor network stream.
  delete m_pVideoRender;
  m_pVideoRender = nullptr;
  MEDIA_LOG(kLogInfo, "Leave");
}

// Stores what the next opening uses. A decoder or network stream that already exists is not told
// of the new values, apart from the connection, which InputPacket reads for every packet.
int32_t CRTCVideoDownStream::SetDownStreamBasicParams(const VideoDownStreamBasicParams* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "basic params is null");
    return kRtcDownErr;
  }
  uint16_t count = params->usPayloadCount;
  // A missing table counts as an empty payload list; the other parameters are still taken over.
  if (params->pusPayloadTypes == nullptr || params->pusCodecKinds == nullptr) {
    count = 0;
  }
  if (count > kRtcDownMaxPayloads) {
    // The tables hold 18 entries: the rest are not negotiable here.
    MEDIA_LOG(kLogError, "payload count %u above %u, the rest is ignored", count,
              kRtcDownMaxPayloads);
    count = kRtcDownMaxPayloads;
  }
  // Cleared first because the new list may be shorter: going from three payload types to one must
  // not leave the old second and third behind.
  memset(m_decPts, 0, sizeof(m_decPts));
  memset(m_decProtocols, 0, sizeof(m_decProtocols));
  if (count != 0) {
    if (memcpy_s(m_decPts, sizeof(m_decPts), params->pusPayloadTypes, count * sizeof(uint16_t)) !=
            EOK ||
        memcpy_s(m_decProtocols, sizeof(m_decProtocols), params->pusCodecKinds,
                 count * sizeof(uint16_t)) != EOK) {
      MEDIA_LOG_FUNC("CRTCVideoDownStream::SetDownStreamBasicParams", kLogError, "memcpy_s");
    }
  }
  m_usPayloadCount = count;
  m_uiDecoderValue = params->uiDecoderValue;
  m_uiMainUpStreamSsrc = params->uiMainUpStreamSsrc;
  m_auiDecoderCallbackIds[0] = params->auiDecoderCallbackIds[0];
  m_auiDecoderCallbackIds[1] = params->auiDecoderCallbackIds[1];
  m_uiDecoderValue2 = params->uiDecoderValue2;
  m_recvConnection = params->recvConnection;
  m_uiStreamKind = params->uiStreamKind;
  m_pOwner = params->owner;
  m_pfnRenderMsgCallback = params->pfnRenderMsgCallback;
  m_apfnDecoderCallbacks[0] = params->apfnDecoderCallbacks[0];
  m_apfnDecoderCallbacks[1] = params->apfnDecoderCallbacks[1];
  m_pfnPayloadDecrypt = params->pfnPayloadDecrypt;
  m_uiFecMode = params->uiFecMode;
  // A null connection is logged but does not fail the call. InputPacket refuses packets for as
  // long as it stays null.
  if (params->recvConnection != nullptr) {
    MEDIA_LOG(kLogInfo, "Set recv connection id : %u",
              RtcRecvConnection()->connectionId(params->recvConnection));
  } else {
    MEDIA_LOG(kLogError, "m_recvConnection is null!");
  }
  return kRtcDownOk;
}

// ---- opening ----

int32_t CRTCVideoDownStream::OpenDownStream(const VideoDownStreamParams* params,
                                            VideoDownTrackCreateInfo* created) {
  // All refusals down to the already-open check come before the first member is written, so they
  // leave a running track untouched.
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstDownStreamParam is null!");
    return kRtcDownRefused;
  }
  MEDIA_LOG(kLogInfo, "Create downstream(%u) enter, isZero: %d", params->uiSsrc,
            static_cast<int32_t>(params->isZero));
  // SSRC 0 is reserved as the mark of a closed track. The width check also protects the division
  // in the widening step below.
  if (params->uiSsrc == 0 || params->uiWidth == 0 || params->uiHeight == 0) {
    MEDIA_LOG(kLogError, "Fields of pstDownStreamParam error, %d %u*%u!",
              static_cast<int32_t>(params->uiSsrc), params->uiWidth, params->uiHeight);
    return kRtcDownRefused;
  }
  // Closing resets the stored SSRC to 0, so the same stream can be opened again after
  // CloseDownStream.
  if (params->uiSsrc == m_uiSsrc) {
    MEDIA_LOG(kLogError,
              "Open downstream failed, the ssrc is already exist. Should call update instead.");
    return kRtcDownRefused;
  }
  if (m_troxDownStream != nullptr) {
    // Opening over a track still open under another SSRC would orphan its
    // network stream and frame thread: the owner closes the track first.
    MEDIA_LOG(kLogError, "Open downstream failed, the track is open with ssrc %u", m_uiSsrc.load());
    return kRtcDownRefused;
  }
  m_uiSsrc = params->uiSsrc;
  m_uiWidth = params->uiWidth;
  m_uiHeight = params->uiHeight;
  // The height grows by the whole-number quotient of minimum and actual width, which is at least 1
  // because the width is below the minimum. A stream of half the minimum width gets factor 2, so
  // its height doubles with it.
  if (params->isZero != 0 && params->uiWidth < kRtcDownZeroMinWidth) {
    m_uiWidth = kRtcDownZeroMinWidth;
    m_uiHeight = params->uiHeight * (kRtcDownZeroMinWidth / params->uiWidth);
    MEDIA_LOG(kLogInfo, "zero stream expand width. width: %u, height: %u", m_uiWidth, m_uiHeight);
  }
  m_uiFrameSkipMode = params->uiFrameSkipMode;
  m_stCombineInfo = params->stCombineInfo;
  m_uiIsZero = params->isZero;
  // Stands in when the caller does not want the creation details, so the code below can fill and
  // pass on one record in both cases.
  VideoDownTrackCreateInfo local = {};
  VideoDownTrackCreateInfo* info = created != nullptr ? created : &local;
  info->stCombineInfo = params->stCombineInfo;
  info->uiRenderStreamId = params->uiRenderStreamId;
  if (params->isZero != 0) {
    info->uiRenderStreamId = kRtcDownZeroStreamId;
    MEDIA_LOG(kLogInfo, "zero downstream. streamId 999");
  }
  // The decoder channel is created with this id and every later EnableRender passes the same one,
  // which is how the render is matched to its channel. It therefore has to be settled before
  // CreateDownTrack.
  m_uiRenderStreamId = info->uiRenderStreamId;
  // CreateDownTrack undoes its own partial work, so nothing has to be released here.
  if (CreateDownTrack(info) != kRtcDownOk) {
    MEDIA_LOG(kLogError, "Open downstream failed, create codec failed.");
    return kRtcDownRefused;
  }
  (void)m_troxDownStream->SetIsZero(params->isZero);
  (void)CreateRender(params);
  MEDIA_LOG(kLogInfo,
            "Create downstream leave,eRenderMode:%d, uiRenderFrameRate:%u, isCombine: %u, combine "
            "left: %u, render width: %u, decode width: %u",
            static_cast<int32_t>(params->eRenderMode), params->uiRenderFrameRate,
            m_stCombineInfo.isCombine, m_stCombineInfo.left, m_stCombineInfo.renderWidth,
            m_stCombineInfo.decodeWidth);
  // The render's result does not decide the opening: a track without a window, or whose render
  // failed to start, still receives and decodes, and UpdateDownStream can start the render later.
  return kRtcDownOk;
}

// The wrapper's destructor does not touch the engine, so freeing it without Stop and Delete would
// leave the engine channel behind. Does nothing without a decoder, which lets failure paths call
// it freely.
void CRTCVideoDownStream::DestroyDecoder() {
  if (m_pDecoder == nullptr) {
    return;
  }
  (void)m_pDecoder->Stop();
  (void)m_pDecoder->Delete();
  delete m_pDecoder;
  m_pDecoder = nullptr;
}

void CRTCVideoDownStream::DestroyTroxStream() {
  // Zeroed before the stream is freed, so that InputPacket stops handing over packets under an id
  // that is about to disappear.
  m_inputStreamId.store(0);
  delete m_troxDownStream;
  m_troxDownStream = nullptr;
  m_uiTroxStreamId = 0;
}

// Builds and starts the receiving chain from its far end: decoder, network stream, connection
// between them, then both starts. Each failure takes down what was built so far, the network
// stream before the decoder it feeds.
int32_t CRTCVideoDownStream::CreateDownTrack(VideoDownTrackCreateInfo* created) {
  if (CreateDecoder(created) != kRtcDownOk) {
    MEDIA_LOG(kLogInfo, "<<<<create down stream codecs failed ssrc:%u", m_uiSsrc.load());
    return kRtcDownErr;
  }
  if (CreateTroxStream() != kRtcDownOk) {
    DestroyDecoder();
    MEDIA_LOG(kLogInfo, "<<<<create down stream troxStream failed ssrc:%u", m_uiSsrc.load());
    return kRtcDownErr;
  }
  if (m_troxDownStream == nullptr) {
    MEDIA_LOG(kLogInfo, "<<<<m_troxDownStream is null");
    DestroyDecoder();
    return kRtcDownErr;
  }
  // Connected before either side starts, so the first complete frame already has a decoder to go
  // to.
  m_troxDownStream->ConnectDecoder(m_pDecoder);
  // The decoder has to run before the network stream starts delivering. The check avoids a second
  // start of a channel that is already running.
  if (m_pDecoder->IsStarted() == 0 && m_pDecoder->Start() != 0) {
    DestroyTroxStream();
    DestroyDecoder();
    MEDIA_LOG(kLogInfo, "<<<<create down stream failed ssrc:%u", m_uiSsrc.load());
    return kRtcDownErr;
  }
  // Started last, because from here on the frame thread may call into the decoder at any moment.
  if (m_troxDownStream->Start() != Lumora::LMR_OK) {
    DestroyTroxStream();
    DestroyDecoder();
    MEDIA_LOG(kLogInfo, "<<<<create down stream failed ssrc:%u", m_uiSsrc.load());
    return kRtcDownErr;
  }
  (void)EnableCaculateFreezeTime();
  // The freeze-time switch set just above carries over a camera state that was stored while no
  // decoder existed.
  MEDIA_LOG(kLogInfo, "<<<<create down codec ssrc(%u) Leave", m_uiSsrc.load());
  return kRtcDownOk;
}

int32_t CRTCVideoDownStream::CreateDecoder(const VideoDownTrackCreateInfo* created) {
  // A running decoder is kept as it is; the combine place and stream id in the creation record are
  // not applied to it.
  if (m_pDecoder != nullptr && m_pDecoder->IsStarted() != 0) {
    MEDIA_LOG(kLogInfo, "The downstream is already working....");
    return kRtcDownOk;
  }
  if (m_pDecoder != nullptr) {
    // A decoder left stopped by an earlier failure is replaced.
    DestroyDecoder();
  }
  m_pDecoder = CRTCVideoDecoder::CreateDecoder(created->stCombineInfo.isCombine,
                                               created->uiRenderStreamId);
  if (m_pDecoder == nullptr) {
    (void)AlarmMsgNotify(kRtcAlarmCreateDecoder, "video_create_decoder",
                         static_cast<uint32_t>(kRtcDownErr), "CreateDecoder");
    MEDIA_LOG(kLogError, "err>CreateDecoder failed");
    return kRtcDownErr;
  }
  // Place, callbacks, parameters and skip mode are all set while no network stream is connected,
  // so no frame can be decoded with half of them.
  m_pDecoder->SetCombineInfo(created->stCombineInfo);
  DecoderCallbackParams callbacks = {};
  // Slot 0 of the ids and of the callbacks belongs to the decoder output and slot 1 to the render
  // output; an id of 999 means that there is no such hook.
  callbacks.uiDecoderDataFormat = m_auiDecoderCallbackIds[0];
  callbacks.uiDecoderRenderDataFormat = m_auiDecoderCallbackIds[1];
  callbacks.pfnMsgCallback = NotifyMsgProcCallback;
  callbacks.pfnDecoderOutput = m_apfnDecoderCallbacks[0];
  callbacks.pfnDecoderRenderOutput = m_apfnDecoderCallbacks[1];
  (void)m_pDecoder->RegisterDecoderCallbacks(this, callbacks);
  DecoderBasicParams basic = {};
  basic.usPtCount = m_usPayloadCount;
  basic.pusPts = m_decPts;
  basic.pusProtocols = m_decProtocols;
  // These are the stored sizes, so a widened zero stream gives the decoder its enlarged width and
  // height.
  basic.uiMaxWidth = m_uiWidth;
  basic.uiMaxHeight = m_uiHeight;
  basic.uiSsrc = m_uiSsrc;
  basic.bDataChannel = m_uiDecoderValue;
  (void)m_pDecoder->SetBasicParams(&basic);
  m_pDecoder->SetDropMode(m_uiFrameSkipMode);
  return kRtcDownOk;
}

// Creates and configures the network stream but does not start it. Every failure frees it again,
// so the caller finds either a fully configured stream or null.
int32_t CRTCVideoDownStream::CreateTroxStream() {
  m_troxDownStream = new (std::nothrow) CRTCVideoTroxDownStream(m_recvConnection.load(), m_pOwner);
  if (m_troxDownStream == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCTroxDownStream failed");
    return kRtcDownErr;
  }
  uint32_t streamId = 0;
  if (m_troxDownStream->Initialize(streamId) != kRtcTroxDownOk) {
    MEDIA_LOG(kLogError, "Initialize failed");
    DestroyTroxStream();
    return kRtcDownErr;
  }
  m_uiTroxStreamId = streamId;
  // The same condition sets enableE2EE below: the decrypt hook and the flag have to agree, or
  // encrypted payloads would meet a stream set up for plain ones.
  if (m_pfnPayloadDecrypt != nullptr) {
    (void)m_troxDownStream->RegisterPayloadDecrypt();
  }
  // Lives on the stack while rtp.codecPtArr points into it, so the pointer is good for the
  // SetRtpParam call and not beyond this function. Just the first m_usPayloadCount entries are
  // filled.
  Lumora::LmrCodecPt codecs[kRtcDownMaxPayloads];
  for (uint32_t i = 0; i < m_usPayloadCount; ++i) {
    // RTP payload types have seven bits, so 96 to 127 pass through unchanged. A table value above
    // 255 would lose its upper bits: 300 would become 44.
    codecs[i].payloadType = static_cast<int8_t>(static_cast<uint8_t>(m_decPts[i]));
    codecs[i].codecType = rtc_video_down_stream::LayerCodecType(m_decProtocols[i]);
  }
  Lumora::LmrDownRtpParam rtp;
  rtp.rtpSsrc = m_uiSsrc;
  rtp.rtcpSsrc = m_uiMainUpStreamSsrc;
  rtp.enableE2EE = m_pfnPayloadDecrypt != nullptr ? 1 : 0;
  rtp.fecType = m_uiFecMode != 0 ? rtc_video_down_stream::kFecTypeErasure : rtc_video_down_stream::kFecTypeDefault;
  rtp.streamType = m_uiStreamKind == kRtcDownStreamKindAux ? rtc_video_down_stream::kLayerStreamAux
                                                           : rtc_video_down_stream::kLayerStreamMain;
  rtp.maxWidth = m_uiWidth;
  rtp.maxHeight = m_uiHeight;
  rtp.codecPtArrSize = m_usPayloadCount;
  rtp.codecPtArr = codecs;
  const int32_t ret = m_troxDownStream->SetRtpParam(rtp);
  if (ret != Lumora::LMR_OK) {
    MEDIA_LOG(kLogError, "SetRtpParam failed ret:%d ssrc:%u", ret, m_uiSsrc.load());
    DestroyTroxStream();
    return kRtcDownErr;
  }
  // The stream now refers back to this track, so it must be deregistered and destroyed before the
  // track goes away; DeleteDownTrack does both.
  if (m_troxDownStream->RegisterDownStream(this) != kRtcTroxDownOk) {
    MEDIA_LOG(kLogError, "RegisterDownStream failed");
    DestroyTroxStream();
    return kRtcDownErr;
  }
  // Published last: until this store InputPacket sees 0 and refuses packets, so none reaches a
  // stream that is still being configured.
  m_inputStreamId.store(streamId);
  return kRtcDownOk;
}

void CRTCVideoDownStream::FillRenderInfo(const VideoDownStreamParams* params,
                                         RtcVideoRenderInfo* info) const {
  // Fields not assigned below stay zero instead of holding stack contents.
  memset(info, 0, sizeof(*info));
  info->hWindow = params->hWindow;
  info->eRenderMode = params->eRenderMode;
  // The display values are stored as single bytes, so callers must stay within 0 to 255. A type of
  // 256 would be kept as 0, and IsKeyRenderParamsChanged, which compares the full value, would
  // report a change.
  info->ucDisplayType = static_cast<uint8_t>(params->uiRmtDisplayType);
  info->ucMirrorType = static_cast<uint8_t>(params->uiRmtMirrorType);
  info->ucRotation = static_cast<uint8_t>(params->uiRmtRotateType);
  info->ucDevOrientation = static_cast<uint8_t>(params->uiDevideOrientation);
  info->ucFrameRate = static_cast<uint8_t>(params->uiRenderFrameRate);
}

// The render takes the combine record whole; the track and the render name
// its words after what each of them reads.
static RtcVideoCombineInfo RenderCombineOf(const RtcVideoStreamPlace& place) {
  static_assert(sizeof(RtcVideoStreamPlace) == sizeof(RtcVideoCombineInfo),
                "one combine record");
  RtcVideoCombineInfo combine;
  // Copied byte by byte because reading one struct through a pointer to the other would break the
  // aliasing rules; the assertion above keeps the sizes equal.
  memcpy(&combine, &place, sizeof(combine));
  return combine;
}

int32_t CRTCVideoDownStream::CreateRender(const VideoDownStreamParams* params) {
  if (m_pVideoRender != nullptr) {
    MEDIA_LOG(kLogWarning, "delete render. recreate");
    delete m_pVideoRender;
    m_pVideoRender = nullptr;
  }
  const RtcVideoStreamPlace& combine = params->stCombineInfo;
  // A stream shown alone and the main stream of a combined picture get a full render. A combined
  // stream that is not the main one, isCombine 1 with isMain 0, gets the combine variant.
  if (combine.isCombine == 0 || combine.isMain != 0) {
    const RtcVideoCombineInfo renderCombine = RenderCombineOf(combine);
    m_pVideoRender = new (std::nothrow) CRTCVideoRender(kRtcRenderTypeRemote, &renderCombine);
    MEDIA_LOG(kLogInfo, "render is created. not combine or main. combine: %u, isMain: %u",
              combine.isCombine, combine.isMain);
  } else {
    m_pVideoRender = new (std::nothrow) CRTCVideoRenderCombine();
    MEDIA_LOG(kLogInfo, "render is created. not main. combine: %u, isMain: %u", combine.isCombine,
              combine.isMain);
  }
  if (m_pVideoRender == nullptr) {
    MEDIA_LOG(kLogError, "new video render failed");
    return kRtcDownRefused;
  }
  SetCombineCoordinator(m_pVideoRender, combine);
  m_uiRenderValue = params->uiRenderValue;
  // Without a window the render keeps its place but is not started. UpdateDownStream starts it
  // once a window arrives, because it then finds a render that exists and is not running.
  if (params->hWindow == nullptr) {
    return kRtcDownOk;
  }
  RtcVideoRenderInfo info;
  FillRenderInfo(params, &info);
  int32_t ret = m_pVideoRender->SetRenderInfo(&info);
  if (ret == kRtcDownOk) {
    ret = m_pVideoRender->EnableRender(m_pDecoder != nullptr ? m_pDecoder->GetHandle() : nullptr,
                                       m_uiRenderStreamId, m_uiIsZero);
  }
  // A failure raises an alarm and keeps the render object, so a later update can try again. The
  // message callback is registered just for a render that was enabled.
  if (ret != kRtcDownOk) {
    (void)AlarmMsgNotify(kRtcAlarmCreateRender, "video_create_render", static_cast<uint32_t>(ret),
                         "CreateRender");
  } else {
    (void)m_pVideoRender->RegisterRenderMsgCallback(reinterpret_cast<uintptr_t>(this),
                                                    m_pfnRenderMsgCallback);
  }
  return kRtcDownOk;
}

void CRTCVideoDownStream::SetCombineCoordinator(CRTCVideoRenderBase* render,
                                                const RtcVideoStreamPlace& info) {
  MEDIA_LOG(kLogInfo, "combine coordinator. isCombine: %u, left: %u, renderWidth: %u",
            info.isCombine, info.left, info.renderWidth);
  if (render != nullptr) {
    const RtcVideoCombineInfo renderCombine = RenderCombineOf(info);
    render->SetCombineInfo(&renderCombine);
  }
}

// ---- updating ----

bool CRTCVideoDownStream::IsKeyRenderParamsChanged(void* window, const RtcVideoRenderInfo* info,
                                                   const VideoDownStreamParams* params) const {
  // Sizes are compared with those stored at opening, after any widening, and the display values
  // with what the render holds. Render mode and frame rate are not compared, so a new frame rate
  // alone does not count as a change.
  if (params->uiWidth == m_uiWidth && params->uiHeight == m_uiHeight && window == params->hWindow &&
      params->uiSsrc == m_uiSsrc && params->uiRenderValue == m_uiRenderValue &&
      params->uiRmtDisplayType == info->ucDisplayType &&
      params->uiRmtMirrorType == info->ucMirrorType &&
      params->uiRmtRotateType == info->ucRotation &&
      params->uiDevideOrientation == info->ucDevOrientation) {
    return false;
  }
  MEDIA_LOG(kLogInfo, "key render params changed!");
  return true;
}

int32_t CRTCVideoDownStream::UpdateDownStream(const VideoDownStreamParams* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstDownStreamParam is NULL");
    return kRtcDownRefused;
  }
  MEDIA_LOG(kLogInfo, "Update down stream(%u) Enter (window: %u, %u*%u %u) bForceRestartRender(%u)",
            params->uiSsrc, rtc_video_down_stream::PointerLogValue(params->hWindow), params->uiWidth, params->uiHeight,
            params->uiRenderValue, params->bForceRestartRender);
  // Skip mode and place reach the decoder before any early return, so they apply even when the
  // render needs no update or does not exist.
  if (m_pDecoder != nullptr) {
    m_pDecoder->SetDropMode(params->uiFrameSkipMode);
    m_pDecoder->SetCombineInfo(params->stCombineInfo);
  }
  if (m_pVideoRender == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoRender is NULL");
    return kRtcDownRefused;
  }
  RtcVideoRenderInfo held;
  (void)m_pVideoRender->GetRenderInfo(&held);
  void* window = nullptr;
  m_pVideoRender->getWindowHandle(&window);
  const bool changed = IsKeyRenderParamsChanged(window, &held, params);
  const bool started = m_pVideoRender->IsRenderStarted() != 0;
  // An update without effect returns the same code as a null parameter, so a caller cannot tell
  // the two apart by the result.
  if (!changed && started && params->bForceRestartRender == 0) {
    MEDIA_LOG(kLogInfo, "Update down stream(%u) leave, nothing changed", params->uiSsrc);
    return kRtcDownRefused;
  }
  if (params->uiFinishLabel != 0) {
    m_ulLabel = 0;
    MEDIA_LOG(kLogInfo, "finish Update down stream id, m_uiSsrc:%d, ulLable:%d",
              static_cast<int32_t>(m_uiSsrc.load()), 0);
  }
  OXE_V_HANDLE decoder = m_pDecoder != nullptr ? m_pDecoder->GetHandle() : nullptr;
  // Just the value 1 asks for a plain restart with the settings the render already holds. Another
  // non-zero value, such as 2, gets past the check above and runs through the full update below.
  if (!changed && started && params->bForceRestartRender == 1) {
    MEDIA_LOG(kLogInfo, "Update down stream restart render only");
    return m_pVideoRender->EnableRender(decoder, m_uiRenderStreamId, m_uiIsZero);
  }
  // Remembered so that the next update with the same value compares as unchanged. The restart-only
  // path can skip this because its value was already equal.
  m_uiRenderValue = params->uiRenderValue;
  MEDIA_LOG(kLogInfo,
            "uiRmtDisplayType:%d uiRmtMirrorType:%d uiRmtRotateType:%d uiDevideOrientation:%d  "
            "eRenderMode:%d",
            static_cast<int32_t>(params->uiRmtDisplayType),
            static_cast<int32_t>(params->uiRmtMirrorType),
            static_cast<int32_t>(params->uiRmtRotateType),
            static_cast<int32_t>(params->uiDevideOrientation),
            static_cast<int32_t>(params->eRenderMode));
  RtcVideoRenderInfo info;
  FillRenderInfo(params, &info);
  int32_t ret = kRtcDownOk;
  // Reached when the track was opened without a window or an earlier start failed. The settings go
  // in before the start, and if they are refused the render is not started.
  if (!started) {
    MEDIA_LOG(kLogInfo, "render is not started, set param and start");
    ret = m_pVideoRender->SetRenderInfo(&info);
    if (ret != kRtcDownOk) {
      MEDIA_LOG(kLogError, ">>>update down stream(%u) Level, SetRenderInfo ret = %d", m_uiSsrc.load(),
                ret);
      return ret;
    }
    ret = m_pVideoRender->EnableRender(decoder, m_uiRenderStreamId, m_uiIsZero);
    if (ret == kRtcDownOk) {
      (void)m_pVideoRender->RegisterRenderMsgCallback(reinterpret_cast<uintptr_t>(this),
                                                      m_pfnRenderMsgCallback);
      MEDIA_LOG(kLogInfo, ">>>update down stream(%u) Level", m_uiSsrc.load());
    }
    return ret;
  }
  // The render itself judges whether the new settings can be applied while it runs; if so, the
  // picture is not interrupted.
  if (m_pVideoRender->ShouldRenderRestart(&info) == 0) {
    MEDIA_LOG(kLogInfo, "render don't need restarted, just do set param");
    return m_pVideoRender->SetRenderInfo(&info);
  }
  MEDIA_LOG(kLogInfo, "to do render restart");
  // A failure to disable or to set is logged and the sequence goes on, so the render is still
  // asked to start again. The function's result is that of EnableRender alone.
  ret = m_pVideoRender->DisableRender();
  if (ret != kRtcDownOk) {
    MEDIA_LOG(kLogError, "DisableRender failed,  ret = %d", ret);
  }
  ret = m_pVideoRender->SetRenderInfo(&info);
  if (ret != kRtcDownOk) {
    MEDIA_LOG(kLogError, "SetRenderInfo failed, ret = %d", ret);
  }
  ret = m_pVideoRender->EnableRender(decoder, m_uiRenderStreamId, m_uiIsZero);
  if (ret == kRtcDownOk) {
    (void)m_pVideoRender->RegisterRenderMsgCallback(reinterpret_cast<uintptr_t>(this),
                                                    m_pfnRenderMsgCallback);
    MEDIA_LOG(kLogInfo, "Update down stream(%u) leave", m_uiSsrc.load());
  }
  return ret;
}

int32_t CRTCVideoDownStream::UpdateDownStreamRtcpSsrc(uint32_t ssrc) {
  // Checked before the open state, so repeating the current SSRC succeeds even on a closed track.
  if (ssrc == m_uiMainUpStreamSsrc) {
    MEDIA_LOG(kLogInfo,
              "The uiMainUpStreamSsrc is equal to m_uiMainUpStreamSsrc, no need to update.");
    return kRtcDownOk;
  }
  if (m_uiSsrc == 0 || m_troxDownStream == nullptr) {
    MEDIA_LOG(kLogError, "Update downstream rtcp ssrc failed, m_uiSsrc:%u m_troxDownStream:%u",
              m_uiSsrc.load(), rtc_video_down_stream::PointerLogValue(m_troxDownStream));
    return kRtcDownErr;
  }
  // Stored as well as sent, because CreateTroxStream reads this member when the track is opened
  // again.
  m_uiMainUpStreamSsrc = ssrc;
  Lumora::LmrRtpDynamicParam param;
  param.rtcpSsrc = ssrc;
  (void)m_troxDownStream->SetRtpDynamicParam(param);
  return kRtcDownOk;
}

// ---- closing ----

int32_t CRTCVideoDownStream::CloseDownStream() {
  // The decoder's and the render's deliveries end before what they use is
  // reset or freed, also while the engine is being torn down.
  RtcEngineChannelEnd ending;
  MEDIA_LOG(kLogInfo, ">>>remove downstream(%u) Enter", m_uiSsrc.load());
  // Drawing ends before the decoder whose handle the render was given is deleted; the render
  // object itself is freed further down.
  if (m_pVideoRender != nullptr) {
    const int32_t ret = m_pVideoRender->DisableRender();
    if (ret == 1) {
      MEDIA_LOG(kLogWarning, "war>DisableRender(iResult:%u)", static_cast<uint32_t>(ret));
    }
  }
  (void)DeleteDownTrack();
  // Must run before the SSRC is reset: the reason of each count is recovered by subtracting SSRC *
  // 100 from its key.
  FlushIdrRequestCounts();
  m_uiRenderValue = 0;
  // Marks the track closed. Payload tables, connection and callbacks are kept, so it can be opened
  // again without setting the basic parameters anew.
  m_uiSsrc = 0;
  m_uiTroxStreamId = 0;
  m_ulLabel = 0;
  if (m_pVideoRender != nullptr) {
    MEDIA_LOG(kLogWarning, "delete render");
    delete m_pVideoRender;
    m_pVideoRender = nullptr;
  }
  MEDIA_LOG(kLogInfo, ">>>remove downstream Level");
  return kRtcDownOk;
}

int32_t CRTCVideoDownStream::DeleteDownTrack() {
  // With one half missing the other is still released; the call fails just when there is nothing
  // to release at all.
  if (m_pDecoder == nullptr || m_troxDownStream == nullptr) {
    MEDIA_LOG(kLogError, "err! null point, m_pDecoder(%u), m_troxDownStream(%u)",
              rtc_video_down_stream::PointerLogValue(m_pDecoder), rtc_video_down_stream::PointerLogValue(m_troxDownStream));
    if (m_pDecoder == nullptr && m_troxDownStream == nullptr) {
      return kRtcDownErr;
    }
  }
  MEDIA_LOG(kLogInfo, "<<< Release Down Stream codec m_uiSsrc (%u) Enter", m_uiSsrc.load());
  // No packet is handed to the stream from here on.
  m_inputStreamId.store(0);
  // The network stream first: its frame thread hands frames to the decoder.
  if (m_troxDownStream != nullptr) {
    // A refused stop is logged and the release goes on, as the objects have to be freed in any
    // case.
    const int32_t ret = m_troxDownStream->Stop();
    if (ret != Lumora::LMR_OK) {
      MEDIA_LOG(kLogError, "stop trox down stream failed res:%d", ret);
    }
  }
  if (m_pDecoder != nullptr) {
    // Stopped after its source, so the frame thread does not feed a channel that is being stopped.
    const int32_t ret = m_pDecoder->Stop();
    if (ret != kRtcDecoderOk) {
      MEDIA_LOG(kLogError, "stop decoder failed res:%d", ret);
    }
  }
  if (m_troxDownStream != nullptr) {
    // Mirrors the registration in CreateTroxStream, which was made under the same condition.
    if (m_pfnPayloadDecrypt != nullptr) {
      (void)m_troxDownStream->UnregisterPayloadDecrypt();
    }
    m_troxDownStream->DeregisterDownStream();
    DestroyTroxStream();
  }
  // The channel's callbacks carry this track as their user value, so they are cleared before the
  // channel is deleted and the wrapper freed.
  if (m_pDecoder != nullptr) {
    (void)m_pDecoder->DeregisterDecoderCallbacks();
    (void)m_pDecoder->Delete();
    delete m_pDecoder;
    m_pDecoder = nullptr;
  }
  MEDIA_LOG(kLogInfo, "<<< Release Down Stream codec m_uiSsrc (%u) Leave", m_uiSsrc.load());
  return kRtcDownOk;
}

// ---- packets ----

int32_t CRTCVideoDownStream::InputPacket(const uint8_t* data, uint32_t length, uint32_t kind) {
  // Only the shared words are read: the stream and its id are written by
  // opening and closing under another lock than the receive paths'.
  CRTCTroxRecvConnection* connection = m_recvConnection.load();
  // Both words are copied once, so the values checked are the values used even if the track is
  // closed in between.
  const uint32_t streamId = m_inputStreamId.load();
  if (connection == nullptr || streamId == 0 || data == nullptr) {
    return kRtcDownErr;
  }
  const uint32_t flag = m_uiStreamKind == kRtcDownStreamKindAux ? 0 : 1;
  // The connection's answer is not passed on: kRtcDownOk means that the packet was handed over,
  // not that it was accepted.
  RtcRecvConnection()->inputPacket(connection, streamId, data, length, kind, flag);
  return kRtcDownOk;
}

int32_t CRTCVideoDownStream::InputRtpPacket(const uint8_t* data, uint32_t length) {
  return InputPacket(data, length, rtc_video_down_stream::kRtpKind);
}

int32_t CRTCVideoDownStream::InputRtcpPacket(const uint8_t* data, uint32_t length) {
  return InputPacket(data, length, rtc_video_down_stream::kRtcpKind);
}

// ---- notices ----

int32_t CRTCVideoDownStream::NotifyUserStreamType(uint32_t type) {
  MEDIA_LOG(kLogInfo, "NotifyUserStreamType userStreamType:%d streamId:%u",
            static_cast<int32_t>(type), m_uiTroxStreamId.load());
  m_streamType = type;
  return EnableCaculateFreezeTime();
}

void CRTCVideoDownStream::ReportIdrRequest(uint32_t reason, uint32_t count) {
  rtc_video_down_stream::IdrTrackRecord record = {0, reason, m_uiSsrc, count};
  rtc_video_down_stream::g_trackNotify.load()(kRtcTrackIdrRequest, &record, sizeof(record));
}

// Counts requests per reason and thins out the reports. If kRtcIdrReportAll were 10, requests 1 to
// 10 would each be reported, then just the 20th, the 30th and so on.
void CRTCVideoDownStream::NotifySendIdrRequest(uint32_t reason) {
  const uint32_t key = m_uiSsrc * rtc_video_down_stream::kIdrKeyFactor + reason;
  uint32_t count = 0;
  {
    std::lock_guard<std::mutex> hold(m_idrLock);
    // A new key starts at 0, so the first request counts as 1. The result is copied out so that
    // logging and the notice run without the lock.
    count = ++m_idrRequestCounts[key];
  }
  if (count <= kRtcIdrReportAll || count % kRtcIdrReportAll == 0) {
    DoLog(MEDIA_LOG_MODULE, kLogInfo, kLogModeRaw, "data", __FILE__, __LINE__,
          "ssrc: %u, reason: %u", m_uiSsrc.load(), reason);
    ReportIdrRequest(reason, count);
  }
}

void CRTCVideoDownStream::FlushIdrRequestCounts() {
  std::map<uint32_t, uint32_t> counts;
  {
    std::lock_guard<std::mutex> hold(m_idrLock);
    // Takes all counts and empties the shared map in one step, so the reports below run unlocked
    // and a reopened track starts from zero.
    counts.swap(m_idrRequestCounts);
  }
  for (const auto& entry : counts) {
    // Reports just the totals that NotifySendIdrRequest has not yet sent. With a threshold of 10,
    // a total of 23 is reported here, while 7 and 20 already were.
    if (entry.second > kRtcIdrReportAll && entry.second % kRtcIdrReportAll != 0) {
      // Undoes the key: 123403 - 1234 * 100 gives reason 3.
      ReportIdrRequest(entry.first - m_uiSsrc * rtc_video_down_stream::kIdrKeyFactor, entry.second);
    }
  }
}

void CRTCVideoDownStream::NotifyJbReinit(uint32_t count) {
  rtc_video_down_stream::JbTrackRecord record = {count, m_uiSsrc, 0};
  rtc_video_down_stream::g_trackNotify.load()(kRtcTrackJbReinit, &record, sizeof(record));
}

// ---- sender and application state ----

int32_t CRTCVideoDownStream::EnableCaculateFreezeTime() {
  // The setters store their value before calling this, so before opening they return an error and
  // yet the value is kept; CreateDownTrack applies it once a decoder exists.
  if (m_pDecoder == nullptr) {
    MEDIA_LOG(kLogError, "m_pDecoder:%u", 0u);
    return kRtcDownErr;
  }
  // The camera state alone decides, and just the value 1 counts as open. Stream type, stream
  // status and the remote-stream switch are logged but do not change the outcome.
  if (m_isVideoOpen.load() == 1) {
    MEDIA_LOG(kLogInfo, "EnableCaculateFreezeTime true");
    return m_pDecoder->EnableCaculateFreezeTime(true);
  }
  MEDIA_LOG(kLogInfo,
            "EnableCaculateFreezeTime false, m_enableRcvRemoteStream: %d, m_streamStatus: %d, "
            "m_streamType: %d, m_isVideoOpen: %d",
            static_cast<int32_t>(m_enableRcvRemoteStream.load()),
            static_cast<int32_t>(m_streamStatus.load()), static_cast<int32_t>(m_streamType.load()),
            static_cast<int32_t>(m_isVideoOpen.load()));
  return m_pDecoder->EnableCaculateFreezeTime(false);
}

int32_t CRTCVideoDownStream::SetEnableRecvRemoteStream(bool enable) {
  m_enableRcvRemoteStream = enable ? 1 : 0;
  return EnableCaculateFreezeTime();
}

int32_t CRTCVideoDownStream::SetStreamStatus(uint32_t status) {
  m_streamStatus = status;
  return EnableCaculateFreezeTime();
}

int32_t CRTCVideoDownStream::UpdateCameraStatus(uint32_t bOpen) {
  MEDIA_LOG(kLogInfo, "UpdateVideoStatus, bOpen: %d", static_cast<int32_t>(bOpen));
  m_isVideoOpen = bOpen;
  return EnableCaculateFreezeTime();
}

// ---- queries ----

int32_t CRTCVideoDownStream::SendIdrRequest() {
  if (m_troxDownStream == nullptr) {
    return kRtcDownErr;
  }
  return m_troxDownStream->SendIdrRequest();
}

uint64_t CRTCVideoDownStream::GetUserStreamID(uint32_t timeStamp) {
  if (m_troxDownStream == nullptr) {
    // Without a network stream there is nothing to look the timestamp up in, so a stored value is
    // returned.
    return m_ulUserStreamIdForTesting;
  }
  return m_troxDownStream->GetUserStreamID(timeStamp);
}

int32_t CRTCVideoDownStream::AlarmMsgNotify(uint32_t alarmId, const char* typeDesc,
                                            uint32_t errorCode, const char* alarmText) {
  RtcVideoAlarm alarm;
  // The alarm is sent as raw bytes, so padding and the unused ends of the text fields are cleared
  // first.
  memset(&alarm, 0, sizeof(alarm));
  alarm.uiAlarmId = alarmId;
  alarm.uiZero = m_uiSsrc;  // the track's SSRC in the second word
  alarm.uiErrorCode = errorCode;
  if (strcpy_s(alarm.acTypeDesc, sizeof(alarm.acTypeDesc), typeDesc != nullptr ? typeDesc : "") !=
      EOK) {
    MEDIA_LOG(kLogError, "strcpy_s typde desc failed");
  }
  // The code is printed as signed, so 0xFFFFFFFF reads as "err:-1" in the text while the numeric
  // field keeps the unsigned form.
  if (sprintf_s(alarm.acAlarmText, sizeof(alarm.acAlarmText), "%s err:%d",
                alarmText != nullptr ? alarmText : "", static_cast<int32_t>(errorCode)) < 0) {
    MEDIA_LOG(kLogError, "sprintf_s failed");
  }
  // Any non-zero stream kind selects the auxiliary alarm event. A track without an owner still
  // sends the alarm, with no delivery target given.
  const uint32_t eventId = m_uiStreamKind != 0 ? kRtcEventAuxAlarm : kRtcEventVideoAlarm;
  (void)MediaVideoEventOf(m_pOwner != nullptr ? &m_pOwner->StreamDeliveries() : nullptr, eventId,
                          0, &alarm, sizeof(alarm));
  return kRtcDownOk;
}

int32_t CRTCVideoDownStream::GetRecvStatistics(OxeDecChrStatistics* engineOut,
                                               Lumora::LmrDownStreamStatistics* out) {
  // Both halves must exist and the decoder must be running; otherwise neither output is written.
  if (m_pDecoder == nullptr || m_pDecoder->IsStarted() == 0 || m_troxDownStream == nullptr ||
      engineOut == nullptr || out == nullptr) {
    return kRtcDownErr;
  }
  (void)m_pDecoder->GetRecvStatisticInfos(engineOut);
  *out = m_troxDownStream->GetStatistics();
  // The engine's own result is dropped, so success here does not prove that the engine filled its
  // record.
  return kRtcDownOk;
}

uint32_t CRTCVideoDownStream::IsDecoderStarted() const {
  return m_pDecoder != nullptr ? m_pDecoder->IsStarted() : 0;
}

uint64_t CRTCVideoDownStream::GetDecoderStartTime() const {
  return m_pDecoder != nullptr ? m_pDecoder->GetStartTime() : 0;
}

uint32_t CRTCVideoDownStream::GetMaxWidthOrHeight() {
  if (m_pDecoder != nullptr) {
    return m_pDecoder->GetMaxWidthOrHeight();
  }
  // Without a decoder the larger stored dimension answers: 1280 for 1280*720, and 0 before the
  // first opening if both sizes start at 0.
  return m_uiWidth > m_uiHeight ? m_uiWidth : m_uiHeight;
}

int32_t CRTCVideoDownStream::GetRenderStatistics(void* out) {
  if (m_pVideoRender == nullptr) {
    return kRtcDownErr;
  }
  // The untyped pointer must refer to an OXE_V_RENDER_STATISTICS record, as nothing here can check
  // it.
  return m_pVideoRender->GetRenderStatistics(static_cast<OXE_V_RENDER_STATISTICS*>(out));
}

int32_t CRTCVideoDownStream::GetCodecTypeByPayloadType(uint32_t payloadType) const {
  // The search stops at the negotiated count, since the unused entries hold 0 and would otherwise
  // match payload type 0. If a payload type is listed twice, the first entry wins.
  for (uint32_t i = 0; i < m_usPayloadCount; ++i) {
    if (m_decPts[i] == payloadType) {
      return m_decProtocols[i];
    }
  }
  return rtc_video_down_stream::kNoCodecKind;
}

void CRTCVideoDownStream::RefreshDecoder() {
  if (m_pDecoder != nullptr) {
    m_pDecoder->RefreshDecoder();
  }
}

void CRTCVideoDownStream::SetProcessInfo(const uint8_t* record, uint32_t length) {
  constexpr uint32_t kSuperResolutionAt = 4156;
  // The value takes bytes 4156 to 4159, so a record needs at least 4160 bytes. A shorter or null
  // record leaves both the last value and the count unchanged.
  if (record != nullptr && length >= kSuperResolutionAt + sizeof(uint32_t)) {
    // Copied with memcpy because the byte record need not be aligned for a 32-bit read.
    memcpy(&m_uiLastSuperResolution, record + kSuperResolutionAt, sizeof(uint32_t));
    ++m_uiProcessInfoCount;
  }
}
