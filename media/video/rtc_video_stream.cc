// Opening, updating and closing the video object's streams: the negotiated
// stream parameters, the send strategy's SVC resolution table (up streams),
// the description of the remote streams to receive (receive tracks), the
// per-remote-stream switches and the close of both sides.
//
// Every operation posts itself to "rtc_m_v" when called elsewhere and does
// its work there. The up-stream and track tables are fixed arrays whose
// objects live as long as the video object; a slot is in use while its
// object's SSRC is not 0. Changes that remove or replace table entries hold
// m_streamLock because the send and receive paths read the tables on their
// own threads; a new up stream is built with its SSRC at 0 and published
// under that lock once whole, and a track's parameters are set under it.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_interface.h"
#include "media/session/rtc_media_manager.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_srtp.h"
#include "media/video/rtc_video_tmmbr.h"
#include "support/securec/securec.h"

namespace rtc_video_stream {
namespace {

// The placement of a combined view inside a down-stream entry, as the
// session lays it out (44 bytes at position 96 of the entry).
struct DownEntryCombine {
  uint32_t isCombine;
  uint32_t renderWidth;
  uint32_t renderHeight;
  uint32_t left;
  uint32_t top;
  uint32_t extWidth;
  uint32_t extHeight;
  // What the caller put here does not count: UpdateDownStreamsNow clears it in each entry and then
  // sets it to 1 on the first entry with isCombine set.
  uint32_t isMain;
  // UpdateDownStreamsNow writes this on the main entry alone; the other entries keep the value
  // they came with.
  uint32_t combineCount;
  uint32_t decodeWidth;
  uint32_t reserved;
};
// Eleven 32-bit words make 11 * 4 = 44 bytes with no padding. A field added or dropped would move
// isZero and uiRenderStreamId, which follow the placement in DownEntry.
static_assert(sizeof(DownEntryCombine) == 44, "the combine placement is 44 bytes");

// One entry of the down-stream description (152 bytes).
struct DownEntry {
  // The layout counts on 8-byte pointers: 8 for the window and 13 words of 4 make 60, and the 36
  // reserved bytes then bring stCombine to offset 96. With 4-byte pointers the asserts below stop
  // the build.
  void* pWindow;
  uint32_t uiSsrc;
  uint32_t uiWidth;
  uint32_t uiHeight;
  uint32_t uiRenderValue;
  uint32_t eRenderMode;
  uint32_t uiRmtDisplayType;
  uint32_t uiRmtRotateType;
  uint32_t uiRmtMirrorType;
  uint32_t uiDevideOrientation;
  uint32_t uiFinishLabel;
  uint32_t bForceRestartRender;
  uint32_t uiFrameSkipMode;
  uint32_t uiRenderFrameRate;
  uint8_t aucReserved[36];
  DownEntryCombine stCombine;
  uint32_t isZero;
  uint32_t uiRenderStreamId;
  // The placement ends at 96 + 44 = 140, and the three words after it end at 152, a multiple of
  // the pointer's alignment. The entries therefore follow each other in the array without hidden
  // padding.
  uint32_t uiReserved;
};
static_assert(sizeof(DownEntry) == 152, "a down-stream entry is 152 bytes");
static_assert(offsetof(DownEntry, stCombine) == 96, "the combine placement starts at 96");

// The down-stream description (3,968 bytes), the payload of message 33.
struct VideoDownStreamDescription {
  uint32_t uiCount;
  uint32_t uiReserved;
  DownEntry astEntries[RTCV_MAX_DOWN_STREAM_NUM];
  uint32_t uiReserved2;
  uint32_t uiSeq;
};
// The four words around the array take 16 bytes, so the entries take 3,952, which is 26 entries of
// 152. Changing RTCV_MAX_DOWN_STREAM_NUM changes the record's size and fails here.
static_assert(sizeof(VideoDownStreamDescription) == 3968, "the description is 3,968 bytes");
// The application's bytes are copied straight into this type, so the two declarations must agree
// in size, in entry count and in the place of uiRenderStreamId near the entry's end.
static_assert(sizeof(VideoDownStreamDescription) == sizeof(MEDIA_VIDEO_DOWN_STREAMS) &&
                  RTCV_MAX_DOWN_STREAM_NUM == MEDIA_VIDEO_MAX_DOWN_STREAMS &&
                  offsetof(DownEntry, uiRenderStreamId) ==
                      offsetof(MEDIA_VIDEO_DOWN_ENTRY, uiRenderStreamId),
              "the application's record is the one read here");
// The update and add passes copy a whole table layer over stResSet with memcpy_s, which works only
// while the two types have the same size.
static_assert(sizeof(MediaSvcLayer) == sizeof(VideoResolutionSet),
              "a resolution entry is the up stream's resolution set");
static_assert(sizeof(MediaSvcResolutionTable) == 3736, "the resolution table is 3,736 bytes");

constexpr uint32_t kEmptyPacketSlotVideo = 1;
constexpr uint32_t kEventDownStreamsUpdated = 1021;
constexpr uint32_t kH264ParamOfVideo = 4;
// The starting value for an existing stream's update; it goes to the encoder as it is unless
// GetEncoderConfig writes another. A new stream starts from kScalePNumDefault instead.
constexpr uint32_t kScalePNumKeep = 1000;
constexpr uint32_t kScalePNumDefault = 3;
// A single remote stream at least this wide is the main picture.
constexpr uint32_t kMainPicMinWidth = 321;
// Lies outside both stream tables and the description's entries, so it cannot be confused with
// index 0. It also stands for "no combined entry" in UpdateDownStreamsNow.
constexpr uint32_t kNoSlot = 0xFFFFFFFF;
// Positions in the processing record handed to a new track.
constexpr uint32_t kProcessParamMaskAt = 3620;
constexpr uint32_t kProcessTrackMask = 0x1E0;
// These four positions are neighbouring words, 4 bytes apart. The last one ends at 4168 + 4 =
// 4172, so the record has to be at least that long; PutWord does not check.
constexpr uint32_t kProcessSuperResolutionAt = 4156;
constexpr uint32_t kProcessSharpnessAt = 4160;
constexpr uint32_t kProcessDeringAt = 4164;
constexpr uint32_t kProcessVqaAt = 4168;

// The track's parameters of a description entry.
VideoDownStreamParams TrackParamsOf(const DownEntry& entry) {
  // Starts from zero, so a parameter that is not copied below reads 0. The reserved bytes of the
  // entry are not carried over.
  VideoDownStreamParams params = {};
  params.hWindow = entry.pWindow;
  params.uiSsrc = entry.uiSsrc;
  params.uiWidth = entry.uiWidth;
  params.uiHeight = entry.uiHeight;
  params.uiRenderValue = entry.uiRenderValue;
  params.eRenderMode = entry.eRenderMode;
  params.uiRmtDisplayType = entry.uiRmtDisplayType;
  params.uiRmtRotateType = entry.uiRmtRotateType;
  params.uiRmtMirrorType = entry.uiRmtMirrorType;
  params.uiDevideOrientation = entry.uiDevideOrientation;
  params.uiFinishLabel = entry.uiFinishLabel;
  params.bForceRestartRender = entry.bForceRestartRender;
  params.uiFrameSkipMode = entry.uiFrameSkipMode;
  params.uiRenderFrameRate = entry.uiRenderFrameRate;
  // Copied field by field, so the order of the two types need not agree. On the way from
  // UpdateDownStreamsNow the entry already carries the isMain and combineCount worked out there,
  // which is why the marks must be set before a track gets its parameters.
  const DownEntryCombine& from = entry.stCombine;
  RtcVideoStreamPlace& to = params.stCombineInfo;
  to.isCombine = from.isCombine;
  to.left = from.left;
  to.top = from.top;
  to.renderWidth = from.renderWidth;
  to.renderHeight = from.renderHeight;
  to.extWidth = from.extWidth;
  to.extHeight = from.extHeight;
  to.isMain = from.isMain;
  to.combineCount = from.combineCount;
  to.decodeWidth = from.decodeWidth;
  to.reserved = from.reserved;
  params.isZero = entry.isZero;
  params.uiRenderStreamId = entry.uiRenderStreamId;
  return params;
}

// The engine's hook signature around the decoded-output callbacks (the
// user value is the track).
int32_t DecoderOutputHook(uint64_t user, uint64_t, void* frame) {
  // The user value is the track's address carried as a 64-bit integer, so it goes through
  // uintptr_t on its way back to a pointer. The hook's middle argument is not used and the
  // callback gets null in its place.
  return VideoDecoderOutputCallback(reinterpret_cast<void*>(static_cast<uintptr_t>(user)), nullptr,
                                    static_cast<const RtcEngineDecodedFrame*>(frame));
}
int32_t DecoderRenderOutputHook(uint64_t user, uint64_t, void* frame) {
  return VideoDecoderRenderOutputCallback(reinterpret_cast<void*>(static_cast<uintptr_t>(user)),
                                          nullptr, static_cast<const RtcEngineDecodedFrame*>(frame));
}

bool EntryMatches(const CRTCVideoUpStream* up, const MediaSvcLayer& layer) {
  // Both the SSRC and the encode type have to agree. If SSRC 500 stays in the table but its
  // protocol changes from 1 to 2, the stream counts as not listed: the delete pass closes it and
  // the add pass opens it again with the new protocol, so a running stream is not switched over.
  return up->GetSSRC() == layer.ssrc && up->GetResSet().uiEncodeType == layer.protocol;
}

void PutWord(uint8_t* record, uint32_t at, uint32_t value) {
  // Copies bytes because the record is a plain byte buffer and a cast to uint32_t* would assume
  // alignment. The caller must keep at + 4 within the record.
  memcpy(record + at, &value, sizeof(value));
}

}  // namespace
}  // namespace rtc_video_stream

using rtc_video_stream::DownEntry;
using rtc_video_stream::DownEntryCombine;
using rtc_video_stream::VideoDownStreamDescription;
using rtc_video_stream::EntryMatches;
using rtc_video_stream::PutWord;
using rtc_video_stream::kEmptyPacketSlotVideo;
using rtc_video_stream::kEventDownStreamsUpdated;
using rtc_video_stream::kH264ParamOfVideo;
using rtc_video_stream::kScalePNumKeep;
using rtc_video_stream::kScalePNumDefault;
using rtc_video_stream::kMainPicMinWidth;
using rtc_video_stream::kNoSlot;
using rtc_video_stream::kProcessParamMaskAt;
using rtc_video_stream::kProcessTrackMask;
using rtc_video_stream::kProcessSuperResolutionAt;
using rtc_video_stream::kProcessSharpnessAt;
using rtc_video_stream::kProcessDeringAt;
using rtc_video_stream::kProcessVqaAt;

// ---- opening ----

int32_t CRTCVideo::OpenStream(const MEDIA_STREAM_PARAMS* params) {
  // Away from "rtc_m_v" a return of kRtcVideoOk means that the open was posted, not that it has
  // been carried out; OpenStreamNow does the rest when the message is handled.
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "OpenStream: no stream parameters");
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() != 0) {
    OpenStreamNow(params);
    return kRtcVideoOk;
  }
  // Stored before the message goes out because OpenStreamNow falls back to it when the parameters
  // carry no uiBweBandwidth.
  m_uiStreamValue = params->uiBandwidth;
  // The send codecs' payload types and the receive codec lists are taken
  // on "rtc_m_v" (OpenStreamNow), under the tables' lock there: the caller
  // takes no lock of the stream tables, which the video thread holds while
  // it closes a receive track and waits for the track's decoder, whose
  // delivery the caller may be in.
  SetSendSSRCRange(params->uiSendSsrcStart, params->uiSendSsrcEnd);
  // CloseUpStreamEvents and CloseDownStreamEvents set these to 1 as their closing step, so an open
  // has to take them back to 0.
  m_bUpStreamClosed = 0;
  m_bDownStreamClosed = 0;
  MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM m_uiSendSSRCStart %d m_uiSendSSRCEnd %d",
            static_cast<int32_t>(params->uiSendSsrcStart), static_cast<int32_t>(params->uiSendSsrcEnd));
  VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, 0, 0, params, sizeof(*params));
  return kRtcVideoOk;
}

void CRTCVideo::OpenStreamNow(const MEDIA_STREAM_PARAMS* params) {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM");
  {
    // The add pass reads the map, and a track's open copies the receive
    // codec lists, on this thread; the tables' lock orders them with the
    // passes' copies all the same.
    const MEDIA_VIDEO_CODEC_PARAMS& codec = params->unCodec.stVideo;
    CRTCAutoLock hold(&m_streamLock);
    // At most two send codecs are read, whatever count the parameters give: a count of 5 uses
    // entries 0 and 1.
    const uint32_t sendCount = codec.usSendCodecNum < 2 ? codec.usSendCodecNum : 2;
    for (uint32_t i = 0; i < sendCount; ++i) {
      // emplace leaves an existing key as it is, so the old entry has to go first or a new open
      // would keep the previous payload type. Protocols that this open does not list keep their
      // entries from earlier opens.
      m_ssrcMap.erase(codec.astSendCodec[i].uiProtocolType);
      m_ssrcMap.emplace(codec.astSendCodec[i].uiProtocolType, codec.astSendCodec[i].usPayloadType);
    }
    const uint16_t recvCount = codec.usRecvCodecNum < 2 ? codec.usRecvCodecNum : 2;
    // The two lists are parallel: index i holds a codec kind in list A and its payload type in
    // list B, valid below this count. AddNewDownStream hands the lists and the count to the
    // tracks, so the three must change together.
    m_usValueListCount = recvCount;
    for (uint32_t i = 0; i < recvCount; ++i) {
      m_ausValueListA[i] = static_cast<uint16_t>(codec.astRecvCodec[i].uiProtocolType);
      m_ausValueListB[i] = codec.astRecvCodec[i].usPayloadType;
    }
  }
  // A nonzero uiBweBandwidth wins; otherwise the stream's own bandwidth is used. With uiBandwidth
  // 2000 and uiBweBandwidth 0 the result is 2000, and with uiBweBandwidth 1500 it is 1500.
  const uint32_t bandwidth = params->uiBweBandwidth != 0 ? params->uiBweBandwidth : m_uiStreamValue.load();
  m_uiRecvBandwidth = bandwidth;
  SetBWEParam(bandwidth);
  // Read as uiFecMode when an up stream or a receive track is opened, so it has to be set before
  // the first stream table or description is handled.
  m_uiPacketLossMode = params->uiAntiLossType;
  if (m_pMediaBWCtrl != nullptr) {
    m_pMediaBWCtrl->Reset();
  }
  // Empty packets keep the path open until the first up stream sends.
  TellSessionNeedSend(1);
  // Paired with the Stop at the start of CloseUpStreamEvents.
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->Start();
  }
}

void CRTCVideo::TellSessionNeedSend(uint32_t needSend) {
  // The session is looked up by its id and held for the length of the call. When the hold is empty
  // there is nobody to tell and the call does nothing.
  CMediaHold media(m_uiSessionId);
  if (media) {
    media->SetNeedSend(kEmptyPacketSlotVideo, needSend);
  }
}

// ---- the SVC up-stream table ----

int32_t CRTCVideo::UpdateUpStream(const MediaSvcResolutionTable* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "UpdateUpStream pstResTable is null!");
    return kRtcVideoErr;
  }
  // The caller's kRtcVideoOk on this path says only that the table was posted; what the passes do
  // with it shows up in the log.
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_UPSTREAM");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPSTREAM, 0, 0, table, sizeof(*table));
    return kRtcVideoOk;
  }
  return UpdateUpStreamNow(table);
}

int32_t CRTCVideo::UpdateUpStreamNow(const MediaSvcResolutionTable* table) {
  // The range comes first because the delete pass compares each closed SSRC with it. If the range
  // moves from 100-109 to 200-209, the closing stream 105 is measured against the new range, falls
  // outside and has its SRTP state reset.
  SetSendSSRCRange(table->ssrcStart, table->ssrcEnd);
  MEDIA_LOG(kLogInfo, "SSRC Range[%u, %u], UPPER SVC RESOLUTION TABLE(%d)", table->ssrcStart,
            table->ssrcEnd, static_cast<int32_t>(table->layerCount));
  // Layers beyond the table of up streams are left out of all three passes, so a running stream
  // listed only there is closed as not listed.
  uint32_t count = table->layerCount;
  if (count > RTCV_MAX_SVC_UP_STREAM_NUM) {
    MEDIA_LOG(kLogInfo, "Encoder Svc Count(%d) Change to RTCV_MAX_SVC_UP_STREAM_NUM(%d)",
              static_cast<int32_t>(count), static_cast<int32_t>(RTCV_MAX_SVC_UP_STREAM_NUM));
    count = RTCV_MAX_SVC_UP_STREAM_NUM;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const MediaSvcLayer& layer = table->layers[i];
    MEDIA_LOG(kLogInfo, "RES TABLE(%d)BEGIN==============================", static_cast<int32_t>(i));
    MEDIA_LOG(kLogInfo, "%d (%d) %d*%d %dkbps %dfps protocol(%d) streamId(%llu) bEnableLtrf(%d)",
              static_cast<int32_t>(layer.resolutionClass), static_cast<int32_t>(layer.ssrc),
              layer.width, layer.height, layer.bandwidth, layer.frameRate,
              static_cast<int32_t>(layer.protocol), static_cast<unsigned long long>(layer.streamId),
              static_cast<int32_t>(layer.ltrfEnabled));
    // The step count comes from the caller, so the log loop is held to the entries the layer has.
    const uint32_t steps = layer.stepCount < kSvcMaxDatarateSteps ? layer.stepCount : kSvcMaxDatarateSteps;
    for (uint32_t k = 0; k < steps; ++k) {
      const MediaSvcDatarateStep& step = layer.steps[k];
      MEDIA_LOG(kLogInfo, "TABLE(%d) (%d) %d*%d %d~%dfps %d~%dkbps", static_cast<int32_t>(i),
                static_cast<int32_t>(k), step.width, step.height, step.minFrameRate, step.frameRate,
                step.minBitrate, step.maxBitrate);
    }
  }
  // The order matters. Updating first touches streams that stay, deleting next frees their slots,
  // and adding last can then use those slots. With adding before deleting, a full table would have
  // no free slot for a new layer, and a layer whose protocol changed would be skipped because its
  // SSRC was still present.
  TravelAndUpateExistedUpStream(table, count);
  TravelAndDelNotExistUpStream(table, count);
  TravelAndAddNewUpStream(table, count);
  SVCUpdateDownStreamEncSsrc();
  m_uiUpStreamNum = count;
  // With at least one layer the streams' own packets keep the path open, so the empty packets
  // asked for by OpenStreamNow end. An empty table asks for them again.
  TellSessionNeedSend(count > 0 ? 0 : 1);
  MEDIA_LOG(kLogInfo, "UpdateUpStream process success");
  return kRtcVideoOk;
}

void CRTCVideo::TravelAndUpateExistedUpStream(const MediaSvcResolutionTable* table, uint32_t count) {
  for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
    CRTCVideoUpStream* up = m_pVideoUpStreams[slot];
    if (up == nullptr || up->GetSSRC() == 0) {
      continue;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const MediaSvcLayer& layer = table->layers[i];
      VideoUpStreamUpdate update = {};
      CheckSafeFuncRet("CRTCVideo::TravelAndUpateExistedUpStream stResSet", "memcpy_s",
                       memcpy_s(&update.stResSet, sizeof(update.stResSet), &layer, sizeof(layer)), 0);
      // An entry that repeats the stream's current set is passed over, so sending the same table
      // twice does not touch the encoder.
      if (!EntryMatches(up, layer) || !up->IsResSetChanged(update.stResSet)) {
        continue;
      }
      MEDIA_LOG(kLogInfo,
                "Update UpStream[%d] Ssrc(%u) from Resolution(%u*%u) Table[%d].tableNum(%u) "
                "bEnableLtrf(%d)",
                static_cast<int32_t>(slot), layer.ssrc, layer.width, layer.height,
                static_cast<int32_t>(i), layer.stepCount, static_cast<int32_t>(layer.ltrfEnabled));
      // The fields start at values that hold if GetEncoderConfig writes nothing: no hardware
      // encoder and no LTRF.
      RtcVideoEncoderConfig config = {0, kScalePNumKeep, 0};
      CRTCVideoCodecConfigSingleton::GetEncoderConfig(layer.protocol, layer.width, layer.height,
                                                      &config);
      // Works on the copy inside update, so the caller's table, which the later passes read as
      // well, stays as it came.
      if (config.bSupportHardEncoder != 0) {
        up->SVCUpdateUpStreamEncInfo(update.stResSet);
      }
      update.bHardEncoder = config.bSupportHardEncoder;
      update.uiScalePNum = config.uiScalePNum;
      // The configuration can only withdraw LTRF, not switch it on: table 1 with configuration 1
      // stays 1, table 1 with configuration 0 becomes 0, and table 0 stays 0.
      if (config.bEnableLtrf == 0) {
        update.stResSet.bEnableLtrf = 0;
      }
      up->UpdateUpStream(&update);
      up->UpdateRtpStreamTypePadding(up->IsPictureUpStream() ? 1 : 0);
      break;
    }
  }
}

void CRTCVideo::TravelAndDelNotExistUpStream(const MediaSvcResolutionTable* table, uint32_t count) {
  // Held over the whole pass, including the close of each stream, so the send and receive paths do
  // not meet a stream that is half closed.
  CRTCAutoLock hold(&m_streamLock);
  for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
    CRTCVideoUpStream* up = m_pVideoUpStreams[slot];
    if (up == nullptr || up->GetSSRC() == 0) {
      continue;
    }
    // With a count of 0 the loop does not run and nothing is listed, so every open stream is
    // closed. CloseAllUpStream relies on this.
    bool listed = false;
    for (uint32_t i = 0; i < count && !listed; ++i) {
      listed = EntryMatches(up, table->layers[i]);
    }
    if (listed) {
      continue;
    }
    // Read before the close, because a closed stream's SSRC is 0 and the log and the range check
    // below still need the old one.
    const uint32_t ssrc = up->GetSSRC();
    up->CloseUpStream();
    MEDIA_LOG(kLogInfo, "Delete UpStream[%d] Ssrc(%d)", static_cast<int32_t>(slot),
              static_cast<int32_t>(ssrc));
    // An SSRC inside the send range may be opened again, and TravelAndAddNewUpStream then
    // continues from its last sequence number, so its SRTP state is kept. Only an SSRC outside the
    // range has its send session and last packet number reset.
    if (ssrc < m_uiSendSSRCStart.load() || ssrc > m_uiSendSSRCEnd.load()) {
      ReinitSrtpSessionParam(ssrc);
    }
  }
}

void CRTCVideo::TravelAndAddNewUpStream(const MediaSvcResolutionTable* table, uint32_t count) {
  if (count == 0) {
    return;
  }
  // The first layer's protocol decides whether the pass runs at all: without a payload type for it
  // no stream is opened.
  const uint32_t firstType = table->layers[0].protocol;
  std::map<uint32_t, uint16_t> payloadTypes;
  {
    CRTCAutoLock hold(&m_streamLock);
    // A copy lets the lookups below go on after the lock is released, since the opens in the loop
    // must run without it.
    payloadTypes = m_ssrcMap;
  }
  if (payloadTypes.find(firstType) == payloadTypes.end()) {
    MEDIA_LOG(kLogError, "Can't find payload type of encode type : %d", static_cast<int32_t>(firstType));
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const MediaSvcLayer& layer = table->layers[i];
    bool present = false;
    uint32_t target = kNoSlot;
    for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
      const CRTCVideoUpStream* up = m_pVideoUpStreams[slot];
      if (up == nullptr) {
        continue;
      }
      // The search goes through all slots even after a free one turns up, because the SSRC may sit
      // behind it. With SSRCs 0, 500, 0 in the slots, layer 500 is present and skipped, while
      // layer 600 gets slot 0. The SSRC alone is compared here; a stream with the same SSRC and
      // another protocol was closed by the delete pass.
      present = present || up->GetSSRC() == layer.ssrc;
      if (target == kNoSlot && up->GetSSRC() == 0) {
        target = slot;
      }
    }
    if (present) {
      continue;
    }
    if (target == kNoSlot) {
      target = 0;
    }
    CRTCVideoUpStream* up = m_pVideoUpStreams[target];
    if (up == nullptr) {
      continue;
    }
    MEDIA_LOG(kLogInfo, "Add UpStream[%d] Ssrc(%d) from Resolution Table[%d]",
              static_cast<int32_t>(target), static_cast<int32_t>(layer.ssrc), static_cast<int32_t>(i));
    VideoUpStreamOpenParams open = {};
    if (memcpy_s(&open.stResSet, sizeof(open.stResSet), &layer, sizeof(layer)) != EOK) {
      MEDIA_LOG(kLogError, "memcpy_s failed");
    }
    RtcVideoEncoderConfig config = {0, kScalePNumDefault, 0};
    CRTCVideoCodecConfigSingleton::GetEncoderConfig(layer.protocol, layer.width, layer.height,
                                                    &config);
    if (config.bSupportHardEncoder != 0) {
      up->SVCUpdateUpStreamEncInfo(open.stResSet);
    }
    const auto payload = payloadTypes.find(layer.protocol);
    // A later layer with no payload type ends the pass: the streams opened before it stay open and
    // the layers after it are not tried.
    if (payload == payloadTypes.end()) {
      MEDIA_LOG(kLogError, "Can't find payload type of encode type : %d", static_cast<int32_t>(firstType));
      return;
    }
    MEDIA_LOG(kLogInfo, "Add UpStream,set encType(%d),pt(%d),bHardEncoder(%d)",
              static_cast<int32_t>(layer.protocol), static_cast<int32_t>(payload->second),
              static_cast<int32_t>(config.bSupportHardEncoder));
    open.uiScalePNum = config.uiScalePNum;
    open.uiPayloadType = payload->second;
    // Loaded once so that the check and the calls use the same pointer. Without an SRTP object
    // uiInitSeq stays 0 from the initialisation above.
    CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
    if (srtp != nullptr) {
      // A reopened SSRC continues its sequence where the last packet left it.
      open.uiInitSeq = m_bSendSrtpEnabled.load() != 0 ? srtp->OXE_SrtpGetLastSendSn(layer.ssrc)
                                                     : srtp->OXE_GetUpStreamLastPktSnBySSRC(layer.ssrc);
    }
    open.bHardEncoder = config.bSupportHardEncoder;
    open.bAuxStream = 0;
    open.uiArsMode = table->adjustResolution;
    open.uiResizeMode = m_uiResizeMode;
    open.uiKeyInterval = Media_GetKeyFrameInterval();
    open.pSendConnection = m_sendConnection.load();
    open.pCapture = m_pCapture;
    open.pOwner = this;
    open.bVbr = 0;
    open.uiH264Param = kH264ParamOfVideo;
    open.emEncProtocol = layer.protocol;
    if (config.bEnableLtrf == 0) {
      open.stResSet.bEnableLtrf = 0;
    }
    open.pfnEncodedFrame = VideoEncodedFrameCallback;
    open.pfnEncoderMsg = NotifyMsgProcCallback;
    // The transport glue calls the base's hook; the up stream only needs to
    // know whether one is set.
    open.pfnPayloadEncrypt = m_pfnEncryptAfterEncoder.load();
    open.uiFecMode = m_uiPacketLossMode.load();
    open.bPadding = m_uiPaddingSwitch;
    // The receive paths hand the peer's RTCP to a stream they matched by
    // SSRC under the tables' lock: the stream is published under it, once
    // whole (the open itself runs without it: it calls the engine, the
    // transport and the application's event callback).
    open.pTablesLock = &m_streamLock;
    // A stream that fails to open is passed over and the loop goes on with the next layer.
    if (up->OpenUpStream(open) == 0) {
      up->UpdateRtpStreamTypePadding(up->IsPictureUpStream() ? 1 : 0);
    }
  }
}

void CRTCVideo::ReinitSrtpSessionParam(uint32_t ssrc) {
  CRTCVideoSrtp* srtp = m_pVideoSrtp.load();
  if (srtp == nullptr) {
    return;
  }
  // The two resets do not depend on each other: a failure of the first is logged and the second
  // still runs.
  if (srtp->OXE_SrtpReinitSendSession(ssrc) != 0) {
    MEDIA_LOG(kLogWarning, "SSRC(%d) not found, OXE_SrtpReinitSendSession fail!", static_cast<int32_t>(ssrc));
  }
  if (srtp->OXE_LastPktSnReInit(ssrc) != 0) {
    MEDIA_LOG(kLogWarning, "SSRC(%d) not found, OXE_LastPktSnReInit fail!", static_cast<int32_t>(ssrc));
  }
}

// ---- the remote streams to receive ----

int32_t CRTCVideo::UpdateDownStreams(const void* record) {
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "pstDownStreams is null!");
    return kRtcVideoErr;
  }
  // The caller's bytes carry no alignment promise; the handler also writes
  // the main-render marks into this copy.
  VideoDownStreamDescription copy;
  memcpy(&copy, record, sizeof(copy));
  const VideoDownStreamDescription* description = &copy;
  const uint32_t count = description->uiCount;
  MEDIA_LOG(kLogInfo, "_count(%u),seq(%u)", count, description->uiSeq);
  // One entry of size 0*0 counts as nothing to receive. So count 0 gives 0, one entry of 0*0 gives
  // 0, one entry of 640*360 gives 1, and two or more entries give 1 whatever their sizes.
  uint8_t hasDownStream = 0;
  if (count == 1) {
    hasDownStream =
        (description->astEntries[0].uiWidth != 0 || description->astEntries[0].uiHeight != 0) ? 1 : 0;
  } else if (count > 1) {
    hasDownStream = 1;
  }
  // Set on the calling thread, before the posted description is handled, so it can be ahead of the
  // state of the tracks.
  m_bHasDownStream = hasDownStream;
  if (hasDownStream == 0) {
    SetVideoTmmbrAudioDeducted(0);
  }
  // Bounds the log loop to the entries the record holds; the unbounded count is still what goes
  // into the log and the message, and UpdateDownStreamsNow limits it again.
  const uint32_t entries = count < RTCV_MAX_DOWN_STREAM_NUM ? count : RTCV_MAX_DOWN_STREAM_NUM;
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM");
    for (uint32_t i = 0; i < entries; ++i) {
      const DownEntry& entry = description->astEntries[i];
      MEDIA_LOG(kLogInfo, "%u  %u %u*%u %u", i, entry.uiSsrc, entry.uiWidth, entry.uiHeight,
                entry.uiRenderValue);
      // Views are plain handles on this platform: nothing to retain.
      MEDIA_LOG(kLogInfo, "CallObjectiveC_Retain : %p", entry.pWindow);
    }
    MEDIA_LOG(kLogInfo, "uiStreamNum(%u),seq(%u)", count, description->uiSeq);
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM, 0, 0, record, sizeof(*description));
    return kRtcVideoOk;
  }
  return UpdateDownStreamsNow(reinterpret_cast<uint8_t*>(&copy));
}

int32_t CRTCVideo::UpdateDownStreamsNow(uint8_t* record) {
  auto* description = reinterpret_cast<VideoDownStreamDescription*>(record);
  // The application's count is not trusted beyond the entries the record holds.
  const uint32_t count =
      description->uiCount < RTCV_MAX_DOWN_STREAM_NUM ? description->uiCount : RTCV_MAX_DOWN_STREAM_NUM;
  // Written back because DownStreamResolutionCheck and FindMainPicSsrc take their loop bound from
  // the record and not from this local value.
  description->uiCount = count;
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_DOWNSTREAM");
  bool changed = false;
  {
    // Covers the removal pass only. The entry loop further down takes the lock again for each
    // close and open, and AddNewDownStream takes it by itself.
    CRTCAutoLock hold(&m_streamLock);
    for (CRTCVideoDownStream* track : m_pVideoDownStreams) {
      if (track == nullptr || track->GetSSRC() == 0) {
        continue;
      }
      bool listed = false;
      for (uint32_t i = 0; i < count && !listed; ++i) {
        listed = description->astEntries[i].uiSsrc == track->GetSSRC();
      }
      if (!listed) {
        MEDIA_LOG(kLogInfo, ".ssrc: %u", track->GetSSRC());
        track->CloseDownStream();
        changed = true;
      } else {
        // May close the track because it was opened too small. The entry loop then finds no track
        // with this SSRC and opens a new one, which also sets changed.
        DownStreamResolutionCheck(track, record);
      }
    }
  }
  // Has to run before any track is added: AddNewDownStream reads m_bNoMainPic and m_uiMainPicSsrc
  // to decide on super resolution.
  FindMainPicSsrc(record);

  uint32_t combined = 0;
  uint32_t mainIndex = kNoSlot;
  for (uint32_t i = 0; i < count; ++i) {
    DownEntryCombine& combine = description->astEntries[i].stCombine;
    // The first combined entry becomes the main one and carries the number of combined entries.
    // With isCombine 0, 1, 1 in three entries, entry 1 gets isMain 1 and combineCount 2, and
    // entries 0 and 2 get isMain 0.
    combine.isMain = 0;
    if (combine.isCombine != 0) {
      ++combined;
      if (mainIndex == kNoSlot) {
        mainIndex = i;
      }
    }
  }
  if (mainIndex != kNoSlot) {
    DownEntryCombine& main = description->astEntries[mainIndex].stCombine;
    main.isMain = 1;
    main.combineCount = combined;
    MEDIA_LOG(kLogInfo,
              "combine main render, mainIndex: %u, render: %u, left: %u, renderWidth: %u, decodeWidth: %u",
              mainIndex, combined, main.left, main.renderWidth, main.decodeWidth);
  }

  for (uint32_t k = 0; k < count; ++k) {
    const DownEntry& entry = description->astEntries[k];
    const DownEntryCombine& combine = entry.stCombine;
    MEDIA_LOG(kLogInfo,
              "update downstream, i: %d,  ssrc: %u, isCombine: %u, isMain: %u, render: %u, left: %u, "
              "width: %u, renderWidth: %u, decodeWidth: %u",
              static_cast<int32_t>(k), entry.uiSsrc, combine.isCombine, combine.isMain,
              combine.combineCount, combine.left, entry.uiWidth, combine.renderWidth,
              combine.decodeWidth);
    if (entry.uiSsrc == 0) {
      // A track opened for SSRC 0 would look idle and never be closed.
      MEDIA_LOG(kLogError, "downstream %u has no ssrc, not received", k);
      continue;
    }
    // The whole table is searched: stopping at the first free slot would miss
    // a track behind a slot freed above and open a second track for the SSRC.
    uint32_t found = kNoSlot;
    for (uint32_t slot = 0; slot < RTCV_MAX_DOWN_STREAM_NUM && found == kNoSlot; ++slot) {
      const CRTCVideoDownStream* track = m_pVideoDownStreams[slot];
      if (track != nullptr && track->GetSSRC() == entry.uiSsrc) {
        found = slot;
      }
    }
    CRTCVideoDownStream* track = found != kNoSlot ? m_pVideoDownStreams[found] : nullptr;
    if (track != nullptr && track->IsDecoderStarted() != 0) {
      const RtcVideoStreamPlace& current = track->GetCombineInfo();
      // Only a change of these two marks needs a new track. A combined view that moves, say from
      // left 0 to left 640, goes through UpdateDownStream; one that becomes the main render is
      // closed and opened again.
      if (current.isCombine == combine.isCombine && current.isMain == combine.isMain) {
        MEDIA_LOG(kLogInfo, "no need recreate. update downstream");
        const VideoDownStreamParams params = rtc_video_stream::TrackParamsOf(entry);
        track->UpdateDownStream(&params);
      } else {
        MEDIA_LOG(kLogInfo, "combine stream change, recreate.");
        {
          // The inner scope releases the lock before AddNewDownStream, which takes it itself. The
          // freed slot is handed over, so the new track takes the old one's place.
          CRTCAutoLock hold(&m_streamLock);
          track->CloseDownStream();
        }
        AddNewDownStream(record, k, static_cast<int32_t>(found));
        changed = true;
      }
    } else {
      MEDIA_LOG(kLogInfo, "add new downstream");
      // A negative slot asks AddNewDownStream to look for the first free one.
      AddNewDownStream(record, k, -1);
      changed = true;
    }
    MEDIA_LOG(kLogInfo, "CallObjectiveC_Release : %p", entry.pWindow);
  }
  MEDIA_LOG(kLogInfo, "step out UpdateDownStreams ");
  // Stays 1 when the description only updated running tracks in place; a close, an added entry or
  // a recreation makes it 0. The event also returns the description's sequence number, so the
  // receiver can tell which description it answers.
  uint32_t unchanged = changed ? 0 : 1;
  MediaVideoEventOf(m_streamDeliveries, kEventDownStreamsUpdated, description->uiSeq, nullptr,
                    unchanged);
  return kRtcVideoOk;
}

void CRTCVideo::DownStreamResolutionCheck(CRTCVideoDownStream* track, const uint8_t* record) {
  // The caller holds m_streamLock, which the close below needs.
  if (track == nullptr || track->GetSSRC() == 0) {
    return;
  }
  const auto* description = reinterpret_cast<const VideoDownStreamDescription*>(record);
  // The SSRC is read again in each round because the close sets it to 0, which ends the loop.
  for (uint32_t i = 0; i < description->uiCount && track->GetSSRC() != 0; ++i) {
    const DownEntry& entry = description->astEntries[i];
    if (entry.uiSsrc != track->GetSSRC()) {
      continue;
    }
    // The longer sides are compared, so a rotation does not close the track: 1280*720 and 720*1280
    // both give 1280. A track opened at 640 is closed when 1280 is wanted, while one opened at
    // 1280 stays for 640.
    const uint32_t wanted = entry.uiWidth > entry.uiHeight ? entry.uiWidth : entry.uiHeight;
    const uint32_t opened = track->GetMaxWidthOrHeight();
    if (wanted > opened) {
      track->CloseDownStream();
      MEDIA_LOG(kLogInfo, "uiMaxFrameWidthOrHeight:%u uiMaxParamsWidthOrHeight:%u close downstream",
                opened, wanted);
    }
  }
}

void CRTCVideo::FindMainPicSsrc(const uint8_t* record) {
  const auto* description = reinterpret_cast<const VideoDownStreamDescription*>(record);
  const uint32_t count = description->uiCount;
  if (count == 1) {
    const DownEntry& only = description->astEntries[0];
    // A single stream 321 wide is the main picture; at 320 the SSRC is set to 0. m_bNoMainPic is 0
    // in both cases, but entries with SSRC 0 are not opened, so a stored 0 matches no track.
    m_uiMainPicSsrc = only.uiWidth >= kMainPicMinWidth ? only.uiSsrc : 0;
    m_bNoMainPic = 0;
    MEDIA_LOG(kLogInfo, "MainPicSsrc: %u", m_uiMainPicSsrc);
    return;
  }
  // Assumes equal windows until one entry differs in size from the largest found so far. For
  // 320*180, 1280*720, 320*180 the second entry clears the flag and becomes the main picture, and
  // the third has a smaller area and changes nothing.
  m_bNoMainPic = 1;
  if (count == 0) {
    MEDIA_LOG(kLogInfo, "the wnd is evenly divided, main pic not exist");
    return;
  }
  const DownEntry* main = &description->astEntries[0];
  for (uint32_t i = 1; i < count; ++i) {
    const DownEntry& entry = description->astEntries[i];
    if (entry.uiWidth == main->uiWidth && entry.uiHeight == main->uiHeight) {
      continue;
    }
    m_bNoMainPic = 0;
    // The areas are 64-bit products because a 32-bit one could wrap: 65536 * 65536 would become 0.
    // Equal areas of different shape, such as 640*360 and 360*640, keep the earlier entry.
    if (static_cast<uint64_t>(entry.uiWidth) * entry.uiHeight >
        static_cast<uint64_t>(main->uiWidth) * main->uiHeight) {
      main = &entry;
    }
  }
  // m_uiMainPicSsrc keeps its previous value here, so a reader must check m_bNoMainPic before
  // using it, as AddNewDownStream does.
  if (m_bNoMainPic != 0) {
    MEDIA_LOG(kLogInfo, "the wnd is evenly divided, main pic not exist");
    return;
  }
  m_uiMainPicSsrc = main->uiSsrc;
  MEDIA_LOG(kLogInfo, "MainPicSsrc: %u", m_uiMainPicSsrc);
}

void CRTCVideo::AddNewDownStream(uint8_t* record, uint32_t entryIndex, int32_t slot) {
  const auto* description = reinterpret_cast<const VideoDownStreamDescription*>(record);
  uint32_t target = kNoSlot;
  if (slot >= 0 && static_cast<uint32_t>(slot) < RTCV_MAX_DOWN_STREAM_NUM) {
    target = static_cast<uint32_t>(slot);
  } else {
    for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM && target == kNoSlot; ++i) {
      if (m_pVideoDownStreams[i] != nullptr && m_pVideoDownStreams[i]->GetSSRC() == 0) {
        target = i;
      }
    }
    // With no free slot the entry is logged and not received; the tracks already open are left
    // alone.
    if (target == kNoSlot) {
      MEDIA_LOG(kLogError, "no down stream. streamIndex: %d", static_cast<int32_t>(RTCV_MAX_DOWN_STREAM_NUM));
      return;
    }
  }
  CRTCVideoDownStream* track = m_pVideoDownStreams[target];
  if (track == nullptr) {
    return;
  }
  const DownEntry& entry = description->astEntries[entryIndex];

  VideoDownStreamBasicParams basic = {};
  // These point at the member lists themselves, and the matching count is filled in further down,
  // under the lock that OpenStreamNow holds while it rewrites them.
  basic.pusPayloadTypes = m_ausValueListB;
  basic.pusCodecKinds = m_ausValueListA;
  basic.uiDecoderValue = m_uiPairFirst;
  basic.uiDecoderValue2 = m_uiPairSecond;
  basic.auiDecoderCallbackIds[0] = m_uiDecoderDataFormat.load();
  basic.auiDecoderCallbackIds[1] = m_uiDecoderRenderDataFormat.load();
  basic.recvConnection = m_recvConnection.load();
  basic.uiStreamKind = 0;
  basic.owner = this;
  basic.pfnRenderMsgCallback = NotifyMsgProcCallback;
  basic.apfnDecoderCallbacks[0] = rtc_video_stream::DecoderOutputHook;
  basic.apfnDecoderCallbacks[1] = rtc_video_stream::DecoderRenderOutputHook;
  // The transport glue calls the base's hook; the track only needs to know
  // whether one is set.
  basic.pfnPayloadDecrypt = m_pfnDecryptBeforeDecoder.load();
  basic.uiFecMode = m_uiPacketLossMode.load();
  basic.uiMainUpStreamSsrc = LargestUpStreamSsrc();
  {
    // The receive paths hand sender reports to every track, open or not,
    // under the tables' lock: the track's parameters change under it.
    // The open's caller writes the receive codec lists under it too.
    CRTCAutoLock hold(&m_streamLock);
    basic.usPayloadCount = m_usValueListCount;
    track->SetDownStreamBasicParams(&basic);
  }

  // A zeroed scratch record in which only the words set below differ from 0. If the allocation
  // fails, the function returns before the track is opened.
  uint8_t* process = new (std::nothrow) uint8_t[kRtcVideoProcessInfoSize];
  if (process == nullptr) {
    MEDIA_LOG(kLogError, "no memory for the track's copy of the process-info record");
    return;
  }
  memset(process, 0, kRtcVideoProcessInfoSize);
  PutWord(process, kProcessParamMaskAt, kProcessTrackMask);
  uint32_t superResolution = 0;
  // Super resolution goes to the main picture alone, and only if it is switched on. It is decided
  // here as the track is opened; a running track that goes through UpdateDownStream does not pass
  // this point.
  if (m_bNoMainPic == 0 && entry.uiSsrc == m_uiMainPicSsrc) {
    superResolution = m_bVideoSuperResolution;
    if (superResolution != 0) {
      MEDIA_LOG(kLogInfo, "enable super resolution on MainPic: %u", m_uiMainPicSsrc);
    }
  }
  PutWord(process, kProcessSuperResolutionAt, superResolution);
  PutWord(process, kProcessSharpnessAt, m_bVideoSharpness);
  PutWord(process, kProcessDeringAt, m_bVideoDering);
  PutWord(process, kProcessVqaAt, m_bVideoVqa);
  const VideoDownStreamParams params = rtc_video_stream::TrackParamsOf(entry);
  {
    CRTCAutoLock hold(&m_streamLock);
    // The process record is set before the open, both under one hold of the lock, so the track
    // starts with its switches in place.
    track->SetProcessInfo(process, kRtcVideoProcessInfoSize);
    track->OpenDownStream(&params, nullptr);
  }
  // The record ends here, so the track may not keep a pointer into it after SetProcessInfo.
  delete[] process;
}

// ---- per-remote-stream switches ----

int32_t CRTCVideo::UpdateRmoteStreamStatus(const void* status) {
  if (status == nullptr) {
    MEDIA_LOG(kLogError, "UpdateRmoteStreamStatus pstStatus is null!");
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS Begin");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS, 0, 0, status,
                     sizeof(MEDIA_REMOTE_STREAM_STATUS));
    return kRtcVideoOk;
  }
  return UpdateRmoteStreamStatusNow(static_cast<const uint8_t*>(status));
}

int32_t CRTCVideo::UpdateRmoteStreamStatusNow(const uint8_t* record) {
  // Copied out because the record arrives as bytes without a promise of alignment.
  MEDIA_REMOTE_STREAM_STATUS status;
  memcpy(&status, record, sizeof(status));
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_UPDATE_REMOTE_STREAM_STATUS, ssrc:%d, status:%d",
            static_cast<int32_t>(status.uiSsrc), static_cast<int32_t>(status.uiStatus));
  CRTCAutoLock hold(&m_streamLock);
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    CRTCVideoDownStream* track = m_pVideoDownStreams[i];
    if (track == nullptr || track->GetSSRC() != status.uiSsrc) {
      continue;
    }
    MEDIA_LOG(kLogInfo, "got i:%d, ssrc:%d, status:%d", static_cast<int32_t>(i),
              static_cast<int32_t>(status.uiSsrc), static_cast<int32_t>(status.uiStatus));
    // Any other status value is ignored. That case and an SSRC without a track both end in
    // kRtcVideoOk, unlike UpdateDownStreamCameraStatusNow, which reports an unknown SSRC as an
    // error.
    if (status.uiStatus == 0 || status.uiStatus == 1) {
      return track->SetStreamStatus(status.uiStatus);
    }
  }
  return kRtcVideoOk;
}

int32_t CRTCVideo::UpdateDownStreamCameraStatus(int32_t status, int32_t ssrc) {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_CAMERA_STATUS_UPDATE Begin, ssrc: %u, bOpen:%u",
              static_cast<uint32_t>(ssrc), static_cast<uint32_t>(status));
    // The message carries the SSRC first and the status second, the reverse of this function's
    // parameters; the handler of the message has to read them in that order.
    const uint32_t record[2] = {static_cast<uint32_t>(ssrc), static_cast<uint32_t>(status)};
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CAMERA_STATUS_UPDATE, 0, 0, record, sizeof(record));
    return kRtcVideoOk;
  }
  return UpdateDownStreamCameraStatusNow(static_cast<uint32_t>(ssrc), static_cast<uint32_t>(status));
}

int32_t CRTCVideo::UpdateDownStreamCameraStatusNow(uint32_t ssrc, uint32_t open) {
  // Runs on "rtc_m_v", the thread that changes the table, so the search takes no lock here. The
  // first track with the SSRC gets the status.
  for (CRTCVideoDownStream* track : m_pVideoDownStreams) {
    if (track != nullptr && track->GetSSRC() == ssrc) {
      track->UpdateCameraStatus(open);
      return kRtcVideoOk;
    }
  }
  return kRtcVideoErr;
}

// ---- closing ----

int32_t CRTCVideo::CloseStream() {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM Begin,remain:%d",
              static_cast<int32_t>(GetRtcVideoMsgRemain()));
    m_bUpStreamClosed = 0;
    m_bDownStreamClosed = 0;
    // The up side is posted before the receive side. The call returns without waiting;
    // m_bUpStreamClosed and m_bDownStreamClosed turn to 1 once the handlers have finished.
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM, 0, 0, nullptr, 0);
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM Begin");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM, 0, 0, nullptr, 0);
  }
  MEDIA_LOG(kLogInfo, "CloseStream End");
  return kRtcVideoOk;
}

void CRTCVideo::CloseUpStreamEvents() {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM");
  // The statistics read the up streams, so they are stopped before the streams close.
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->Stop();
  }
  CloseAllUpStream();
  {
    // The timer is stopped, then released, and the handle is cleared under the same lock, so a
    // second close finds null and does not release it twice.
    CRTCAutoLock hold(&m_tmmbrTimerLock);
    if (hTmmbrResendTimer != nullptr) {
      MEDIA_LOG(kLogInfo, "CloseUpStreamEvents stop && free tmmbr resend timer");
      RtcVideoTmmbrTimer()->stop(hTmmbrResendTimer);
      RtcVideoTmmbrTimer()->release(hTmmbrResendTimer);
      hTmmbrResendTimer = nullptr;
    }
  }
  TellSessionNeedSend(0);
  // Comes after CloseAllUpStream has given up m_streamLock. The closed flag follows the wait, so
  // by the time it is set the streams are closed and the wait for their deliveries is over.
  WaitForStreamDeliveries();
  m_bUpStreamClosed = 1;
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM end");
}

void CRTCVideo::CloseStreamsOfEndingSession() {
  // The camera first, as the application closes it: its pictures stop
  // reaching the encoders and, through the capture's hooks, this object.
  CloseCaptureOfEndingSession();
  // The state is gathered under the lock and acted on after its release, since both close handlers
  // take the lock themselves. If the streams were closed before the session ends, both values stay
  // false and neither handler runs again.
  bool upOpen = false;
  bool downOpen = false;
  {
    CRTCAutoLock hold(&m_streamLock);
    for (const CRTCVideoUpStream* up : m_pVideoUpStreams) {
      upOpen = upOpen || (up != nullptr && up->GetSSRC() != 0);
    }
    for (const CRTCVideoDownStream* down : m_pVideoDownStreams) {
      downOpen = downOpen || (down != nullptr && down->GetSSRC() != 0);
    }
  }
  if (upOpen) {
    MEDIA_LOG(kLogInfo, "session %u ends with its up streams open", m_uiSessionId);
    CloseUpStreamEvents();
  }
  if (downOpen) {
    MEDIA_LOG(kLogInfo, "session %u ends with its receive tracks open", m_uiSessionId);
    CloseDownStreamEvents();
  }
}

void CRTCVideo::CloseAllUpStream() {
  MEDIA_LOG(kLogInfo, "CloseAllUpStream begin");
  // An empty table with count 0 lists no stream, so the delete pass closes all that are open and
  // applies the same SRTP rule as for a single removal.
  MediaSvcResolutionTable empty = {};
  TravelAndDelNotExistUpStream(&empty, 0);
  MEDIA_LOG(kLogInfo, "CloseAllUpStream end");
}

void CRTCVideo::CloseDownStreamEvents() {
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_DOWNSTREAM");
  {
    CRTCAutoLock hold(&m_streamLock);
    for (CRTCVideoDownStream* track : m_pVideoDownStreams) {
      if (track != nullptr && track->GetSSRC() != 0) {
        track->CloseDownStream();
      }
    }
  }
  // Waits after the lock is released, then sets the flag, in the same order as the up side.
  WaitForStreamDeliveries();
  m_bDownStreamClosed = 1;
}

void CRTCVideo::CloseUpStream(uint32_t ssrc) {
  MEDIA_LOG(kLogInfo, "ssrc:%d", static_cast<int32_t>(ssrc));
  // An SSRC of 0 marks a free slot, so without this check the search in CloseUpStreamNow would
  // match an idle stream and close it.
  if (ssrc == 0) {
    return;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM ssrc:%d", static_cast<int32_t>(ssrc));
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_ONE_UPSTREAM, 0, 0, &ssrc, sizeof(ssrc));
    return;
  }
  CloseUpStreamNow(ssrc);
}

void CRTCVideo::CloseUpStreamNow(uint32_t ssrc) {
  CRTCAutoLock hold(&m_streamLock);
  for (uint32_t slot = 0; slot < RTCV_MAX_SVC_UP_STREAM_NUM; ++slot) {
    CRTCVideoUpStream* up = m_pVideoUpStreams[slot];
    if (up == nullptr || up->GetSSRC() != ssrc) {
      continue;
    }
    up->CloseUpStream();
    // The rule of TravelAndDelNotExistUpStream: an SSRC within the send range keeps its SRTP state
    // for a reopening. With a range of 200-209, closing 205 keeps it and closing 105 resets it.
    if (ssrc < m_uiSendSSRCStart.load() || ssrc > m_uiSendSSRCEnd.load()) {
      ReinitSrtpSessionParam(ssrc);
    }
    MEDIA_LOG(kLogInfo, "Delete UpStream[%d] Ssrc(%d)", static_cast<int32_t>(slot), static_cast<int32_t>(ssrc));
    // One stream per SSRC is expected, so the search ends at the first match. An SSRC that no slot
    // holds changes nothing.
    return;
  }
}
