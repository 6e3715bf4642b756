// The video object's setters that the session forwards while a call runs:
// encoder mirroring, the packet-loss mode, key-frame requests, the encoder
// fed by application frames with its key-frame timer, SRTP on and off, the
// bandwidth given to the connections, the multi-stream RTCP type, the dot
// settings, the statistics values, TMMBR adjustment and the entry of
// received packets.
//
// All but the packet entry, the plain setters and the screen-mode store
// follow the posting pattern: off "rtc_m_v" they post their record and
// answer at once; on it they do the work.
#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/rtc_media_callback.h"
#include "media/session/rtc_media_strategy.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "support/msg/rel_timer.h"

namespace {

// Serves both as the lowest rate and as the amount held back from a larger bandwidth.
constexpr uint32_t kBweFloorKbps = 64;
constexpr uint32_t kBweOverheadAbove = 128;
constexpr uint32_t kMsPerSecond = 1000;
constexpr uint32_t kEventNoCaptureEncoder = 1034;
constexpr uint32_t kEventApplyTmmbr = 1010;
constexpr const char* kSelfIdrTimerName = "StartSelfEncodeIdrTimer";

// The no-capture encoder record (32 bytes).
struct NoCaptureEncoderRecord {
  // Nonzero opens the encoder and uses the fields below; zero closes it and leaves them unread.
  uint32_t open;
  uint32_t width;
  uint32_t height;
  uint32_t keyIntervalSec;
  uint32_t bitrate;
  uint32_t frameRate;
  RtcEncodeOutputFunc output;
};
// Six 4-byte fields and an 8-byte function pointer make 24 + 8 = 32. The record is posted and
// copied as raw bytes, so a change of its layout must stop the build.
static_assert(sizeof(NoCaptureEncoderRecord) == 32, "the no-capture encoder record is 32 bytes");

}  // namespace

// Screen mode of the process (1: the receive side gets half as much again).
extern std::atomic<uint32_t> g_uiRtcVideoScreenMode;
// One value for all video objects of the process, while the receive bandwidth that goes with it is
// kept in each object.
std::atomic<uint32_t> g_uiRtcVideoScreenMode{0};

void RtcVideoBweConnectionRates(uint32_t bandwidth, uint32_t screenMode, uint32_t* sendKbps,
                                uint32_t* recvKbps) {
  // Above 128 the floor is held back, otherwise the floor itself is used: 1000 gives 936, 129
  // gives 65 and 128 gives 64. The subtraction therefore cannot wrap, and the rate does not fall
  // below 64. In screen mode 1, 936 becomes 936 * 3 / 2 = 1404 for receiving.
  const uint32_t rate = bandwidth > kBweOverheadAbove ? bandwidth - kBweFloorKbps : kBweFloorKbps;
  *sendKbps = rate;
  *recvKbps = screenMode == 1 ? rate * 3 / 2 : rate;
}

// ---- encoder settings ----

void CRTCVideo::SetAdvancedEncoderConfig(uint32_t setting) {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y, 0, 0, &setting, sizeof(setting));
    return;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_ENCODER_MIRROR_Y");
  // Taken after the thread check, so a caller that just posts does not wait for the streams.
  CRTCAutoLock hold(&m_streamLock);
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    // Idle streams get the setting too; there is no SSRC test here as there is in the setters
    // below.
    if (up != nullptr) {
      up->SetAdvancedEncoderConfig(setting);
    }
  }
}

int32_t CRTCVideo::UpdatePacketLossMode(uint32_t mode) {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_LOSS_MODE antiPacket:%d",
              static_cast<int32_t>(mode));
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_LOSS_MODE, 0, 0, &mode, sizeof(mode));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "UpdatePacketLossMode, antiPacket%d", static_cast<int32_t>(mode));
  // Kept in the object as well, so the mode is not lost when no up stream is live at this moment.
  m_uiPacketLossMode = mode;
  CRTCAutoLock hold(&m_streamLock);
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      up->UpdateFecType(mode);
    }
  }
  return kRtcVideoOk;
}

int32_t CRTCVideo::SendKeyFrame() {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME");
    // Nothing but the message type is needed. The OK that follows means the request was posted,
    // not that a key frame was made.
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SEND_KEY_FRAME, 0, 0, nullptr, 0);
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "SendKeyFrame");
  CRTCAutoLock hold(&m_streamLock);
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      up->SendKeyFrame();
    }
  }
  return kRtcVideoOk;
}

void CRTCVideo::SendKeyFrameWithoutTrox() {
  MEDIA_LOG(kLogInfo, "SendKeyFrameWithoutTrox");
  // Works on the virtual up stream, which is not in the table walked by SendKeyFrame. There is no
  // thread check, so this runs on the caller's thread.
  if (m_pVideoVirtualUpStream != nullptr) {
    m_pVideoVirtualUpStream->SendKeyFrameWithoutTROX();
  }
}

// ---- processing and extra information ----

namespace {

// Positions in the processing record (bytes).
constexpr uint32_t kProcessMaskAt = 0;
// Without this bit in the record's first word, ApplyVideoProcessInfo leaves the video part unread.
constexpr uint32_t kProcessSubRecordBit = 0x20000000;
// The video part begins with its own parameter mask, so this position and the next one are equal.
// The positions below count from the start of the whole record, not from this part.
constexpr uint32_t kVideoProcessAt = 3620;
constexpr uint32_t kParamMaskAt = 3620;
constexpr uint32_t kResizeModeAt = 3624;
constexpr uint32_t kBackgroundModeAt = 3628;
constexpr uint32_t kBeautyAt = 4144;
constexpr uint32_t kBrightenAt = 4148;
constexpr uint32_t kSuperResolutionAt = 4156;
constexpr uint32_t kSharpnessAt = 4160;
constexpr uint32_t kDeringAt = 4164;
constexpr uint32_t kVqaAt = 4168;
// Parameter-mask bits read here.
constexpr uint32_t kParamResize = 0x1;
constexpr uint32_t kParamSuperResolution = 0x20;
constexpr uint32_t kParamSharpness = 0x40;
constexpr uint32_t kParamDering = 0x80;
constexpr uint32_t kParamVqa = 0x100;
constexpr uint32_t kExtraValueBit = 0x1;

uint32_t ProcessWord(const uint8_t* record, uint32_t at) {
  uint32_t value = 0;
  // The record is plain bytes with no promised alignment, so the word is copied out instead of
  // being read through a cast pointer.
  memcpy(&value, record + at, sizeof(value));
  return value;
}

}  // namespace

int32_t CRTCVideo::SetVideoProcessInfo(const void* processInfo) {
  if (processInfo == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoProcessInfo pstProcessInfo null");
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO");
    // The full record size is handed over, so the caller's pointer must lead to that many bytes
    // and not just to the fields it has set.
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_VIDEOPROCESSINFO, 0, 0, processInfo,
                     kRtcVideoProcessInfoSize);
    return kRtcVideoOk;
  }
  // A copy: each receive track gets its own super-resolution switch in it.
  uint8_t* record = new (std::nothrow) uint8_t[kRtcVideoProcessInfoSize];
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoProcessInfo: no memory for the copy of the record");
    return kRtcVideoErr;
  }
  memcpy(record, processInfo, kRtcVideoProcessInfoSize);
  const int32_t ret = ApplyVideoProcessInfo(record);
  // ApplyVideoProcessInfo has several returns; freeing here covers all of them.
  delete[] record;
  return ret;
}

int32_t CRTCVideo::ApplyVideoProcessInfo(uint8_t* record) {
  // A record without the video part is not an error: nothing changes and the answer is OK.
  if ((ProcessWord(record, kProcessMaskAt) & kProcessSubRecordBit) == 0) {
    return kRtcVideoOk;
  }
  const uint32_t paramMask = ProcessWord(record, kParamMaskAt);
  MEDIA_LOG(kLogInfo,
            "SetVideoProcessInfo, stVideoProcess.uiParamMask(%u) uiResizeMode(%d) "
            "backgroundProcessMode(%d) bVideoBeauty(%d)         bVideoBrighten(%d) "
            "bVideoSuperResolution(%d) bVideoSharpness(%d) bVideoDering(%d) bVideoVqa(%d)",
            paramMask, static_cast<int32_t>(ProcessWord(record, kResizeModeAt)),
            static_cast<int32_t>(ProcessWord(record, kBackgroundModeAt)),
            static_cast<int32_t>(ProcessWord(record, kBeautyAt)),
            static_cast<int32_t>(ProcessWord(record, kBrightenAt)),
            static_cast<int32_t>(ProcessWord(record, kSuperResolutionAt)),
            static_cast<int32_t>(ProcessWord(record, kSharpnessAt)),
            static_cast<int32_t>(ProcessWord(record, kDeringAt)),
            static_cast<int32_t>(ProcessWord(record, kVqaAt)));
  // A record with the resize bit ends at the return in this block: mask 0x21 sets the resize mode
  // and leaves the super-resolution switch and the capture as they were.
  if ((paramMask & kParamResize) != 0) {
    m_uiResizeMode = ProcessWord(record, kResizeModeAt);
    int32_t ret = kRtcVideoOk;
    CRTCAutoLock hold(&m_streamLock);
    for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
      if (up != nullptr && up->GetSSRC() != 0 &&
          up->SetVideoPreProcessResizeMode(m_uiResizeMode) != 0) {
        // The other up streams still take the new mode.
        ret = kRtcVideoErr;
      }
    }
    return ret;
  }
  // Within this group a switch whose bit is clear keeps its value: mask 0x60 updates super
  // resolution and sharpness, while dering and VQA stay. The receive tracks are visited if at
  // least one of the four bits is set.
  if ((paramMask & (kParamSuperResolution | kParamSharpness | kParamDering | kParamVqa)) != 0) {
    if ((paramMask & kParamSuperResolution) != 0) {
      m_bVideoSuperResolution = ProcessWord(record, kSuperResolutionAt);
    }
    if ((paramMask & kParamSharpness) != 0) {
      m_bVideoSharpness = ProcessWord(record, kSharpnessAt);
    }
    if ((paramMask & kParamDering) != 0) {
      m_bVideoDering = ProcessWord(record, kDeringAt);
    }
    if ((paramMask & kParamVqa) != 0) {
      m_bVideoVqa = ProcessWord(record, kVqaAt);
      if (m_pVideoStatistcs != nullptr) {
        m_pVideoStatistcs->SetVideoVqa(m_bVideoVqa);
      }
    }
    CRTCAutoLock hold(&m_streamLock);
    for (CRTCVideoDownStream* down : m_pVideoDownStreams) {
      if (down == nullptr) {
        continue;
      }
      uint32_t superResolution = 0;
      // Super resolution goes to the main picture's track alone, and to none while there is no
      // main picture; the other tracks are given 0 even if the record asks for it.
      if (m_bNoMainPic == 0 && down->GetSSRC() == m_uiMainPicSsrc) {
        superResolution = m_bVideoSuperResolution;
        if (superResolution != 0) {
          MEDIA_LOG(kLogInfo, "enable super resolution on MainPic: %u", m_uiMainPicSsrc);
        }
      }
      // Written anew for each track because all of them share this one copy; otherwise the main
      // picture's value would carry over to the track after it.
      memcpy(record + kSuperResolutionAt, &superResolution, sizeof(superResolution));
      down->SetProcessInfo(record, kRtcVideoProcessInfoSize);
    }
  }
  // Also reached by masks with none of the bits above. The error does not undo what the tracks
  // have already taken.
  if (m_pCapture == nullptr) {
    return kRtcVideoErr;
  }
  // The capture receives the video part alone, from its parameter mask to the end of the record.
  return m_pCapture->SetProcessInfo(record + kVideoProcessAt,
                                    kRtcVideoProcessInfoSize - kVideoProcessAt);
}

int32_t CRTCVideo::SetVideoExtraInfo(const void* extraInfo) {
  if (extraInfo == nullptr) {
    MEDIA_LOG(kLogError, "SetVideoExtraInfo pstVideoExtraInfo null");
    return kRtcVideoErr;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_VIDEOEXTRAINFO, 0, 0, extraInfo,
                     kRtcVideoExtraInfoSize);
    return kRtcVideoOk;
  }
  // The first word is a mask that says whether the second word holds a value.
  uint32_t words[2];
  memcpy(words, extraInfo, sizeof(words));
  if ((words[0] & kExtraValueBit) != 0) {
    // Goes to the codec configuration singleton, not to the streams of this object.
    CRTCVideoCodecConfigSingleton::SetVideoExtraInfo(words[1]);
  }
  return kRtcVideoOk;
}

void CRTCVideo::UpdateUpStreamRightNow() {
  MEDIA_LOG(kLogInfo, "Update up stream.");
  // This method does not post, so the calling thread itself waits here for the streams.
  CRTCAutoLock hold(&m_streamLock);
  for (CRTCVideoUpStream* up : m_pVideoUpStreams) {
    if (up != nullptr && up->GetSSRC() != 0) {
      up->UpdateUpStreamRightNow();
    }
  }
}

// ---- the encoder fed by application frames ----

int32_t CRTCVideo::OpenNoCaptureEncoder(void* params) {
  if (IsRtcVideoMsgThread() == 0) {
    // Checked before posting, because the message is made from the record's bytes. The same test
    // below covers direct calls on the message thread.
    if (params == nullptr) {
      MEDIA_LOG(kLogError, "encodeParam is nullptr");
      return kRtcVideoErr;
    }
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_OPEN_NO_CAPTURE_ENCODER");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_NO_CAPTURE_ENCODER, 0, 0, params,
                     sizeof(NoCaptureEncoderRecord));
    return kRtcVideoOk;
  }
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "encodeParam is nullptr");
    return kRtcVideoErr;
  }
  NoCaptureEncoderRecord record;
  memcpy(&record, params, sizeof(record));
  int32_t result = kRtcVideoOk;
  if (record.open != 0) {
    if (m_pVideoVirtualUpStream == nullptr) {
      // Without a virtual up stream the answer is OK and no event is raised, so a caller waiting
      // for the event gets none.
      return kRtcVideoOk;
    }
    // Size and rates are set before the open, so that they are in place when the encoder starts.
    m_pVideoVirtualUpStream->SetNoCaptureResolution(record.width, record.height, record.bitrate,
                                                    record.frameRate);
    // A null output keeps the function given by an earlier open.
    if (record.output != nullptr) {
      m_pfnEncodeOutput = record.output;
    }
    MEDIA_LOG(kLogInfo, "open encoder.");
    result = m_pVideoVirtualUpStream->OpenUpStreamWithoutSSRCNoCapture(this,
                                                                       VideoEncodeOutputCallback);
    // The key-frame timer runs only for an encoder that did open; a failed open is reported by the
    // event below.
    if (result == 0) {
      StartSelfEncodeIdrTimer(record.keyIntervalSec);
    }
  } else {
    // Stopped before the close, so the timer does not go on asking a closed encoder for key
    // frames, and before the null test, so it goes away even without a virtual up stream.
    StopSelfEncodeIdrTimer();
    if (m_pVideoVirtualUpStream == nullptr) {
      return kRtcVideoOk;
    }
    result = m_pVideoVirtualUpStream->CloseUpStream();
  }
  // The second word is where the caller learns the outcome, since the method answers OK even if
  // the open or close failed.
  uint32_t report[2] = {record.open, static_cast<uint32_t>(result)};
  RaiseEvent(kEventNoCaptureEncoder, report, sizeof(report));
  return kRtcVideoOk;
}

int32_t CRTCVideo::StartSelfEncodeIdrTimer(uint32_t seconds) {
  // The timer is made on first use and reused by later starts. It is one-shot: a start leads to
  // one tick, and another key frame needs another start.
  if (m_hSelfEncodeIDRTimer == nullptr) {
    m_hSelfEncodeIDRTimer =
        QARN_CreateRelTimer(CRTCVideo::SelfEncodeIDRProcess, QARN_RELTIMER_ONESHOT,
                            kSelfIdrTimerName);
    if (m_hSelfEncodeIDRTimer == nullptr) {
      MEDIA_LOG(kLogError, "Fail to create reltimer!");
      return kRtcVideoErr;
    }
    MEDIA_LOG(kLogInfo, "create reltimer for m_hSelfEncodeIDRTimer!");
  }
  // Seconds become milliseconds: 2 gives 2000. The timer keeps a plain pointer to this object, so
  // StopSelfEncodeIdrTimer must run before the object goes away.
  if (QARN_StartRelTimer(m_hSelfEncodeIDRTimer, seconds * kMsPerSecond, this) != 0) {
    MEDIA_LOG(kLogError, "start timer error!");
    QARN_FreeRelTimer(m_hSelfEncodeIDRTimer);
    // Cleared together with the free, so the next start makes a new timer and a later stop does
    // not free this one twice.
    m_hSelfEncodeIDRTimer = nullptr;
    return kRtcVideoErr;
  }
  return kRtcVideoOk;
}

int32_t CRTCVideo::StopSelfEncodeIdrTimer() {
  if (m_hSelfEncodeIDRTimer != nullptr) {
    MEDIA_LOG(kLogInfo, "StopSelfEncodeIdrTimer m_hSelfEncodeIDRTimer");
    // Stopped first, then freed, then cleared; a second call finds null and does nothing.
    QARN_StopRelTimer(m_hSelfEncodeIDRTimer);
    QARN_FreeRelTimer(m_hSelfEncodeIDRTimer);
    m_hSelfEncodeIDRTimer = nullptr;
  }
  return kRtcVideoOk;
}

void CRTCVideo::SelfEncodeIDRProcess(void* user) {
  if (user == nullptr) {
    MEDIA_LOG(kLogError, "SelfEncodeIDRProcess user is null");
    return;
  }
  // Always through the queue: the timer thread only posts.
  static_cast<CRTCVideo*>(user)->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SELF_ENCODE_IDR, 0, 0,
                                                  nullptr, 0);
}

int32_t CRTCVideo::EncoderInput(void* frame) { return InputExternData(frame); }

// ---- SRTP ----

int32_t CRTCVideo::EnableVideoSRTP(const MEDIA_SRTP_PARAMS* params) {
  if (IsRtcVideoMsgThread() == 0) {
    if (params == nullptr) {
      MEDIA_LOG(kLogError, "pstSrtpParams is null!");
      return kRtcVideoErr;
    }
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP");
    // Cleared at the time of the request, so SRTP no longer counts as idle while the message is
    // still waiting.
    m_bSrtpIdle = 0;
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP, 0, 0, params, sizeof(*params));
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP");
  EnableSRTP(params);
  return kRtcVideoOk;
}

int32_t CRTCVideo::DisableVideoSRTP() {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
    // Must come before the post: the message thread may finish the work at once and set the flag
    // to 1, and clearing it afterwards would leave it at 0 with nothing pending.
    m_bSrtpIdle = 0;
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP, 0, 0, nullptr, 0);
    return kRtcVideoOk;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_DISABLE_SRTP");
  DisableSRTP();
  // Set after DisableSRTP has returned, so a reader that sees 1 knows the work is done.
  m_bSrtpIdle = 1;
  return kRtcVideoOk;
}

// ---- bandwidth and RTCP type of the connections ----

void CRTCVideo::SetBWEParam(uint32_t bandwidth) {
  MEDIA_LOG(kLogInfo, "uiBandwidth(%u)", bandwidth);
  // Zero leaves the connections at the rates they have.
  if (bandwidth == 0) {
    return;
  }
  CRTCTroxSendConnection* send = m_sendConnection.load();
  CRTCTroxRecvConnection* recv = m_recvConnection.load();
  // Both connections are required before either is changed, so one is not left with new rates
  // beside the other's old ones.
  if (send == nullptr || recv == nullptr) {
    MEDIA_LOG(kLogError, "m_sendConnection:%u m_recvConnection:%u",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(send)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recv)));
    return;
  }
  uint32_t sendKbps = 0;
  uint32_t recvKbps = 0;
  // Read once, so the rates and the log line below go by the same mode even if another thread
  // changes it meanwhile.
  const uint32_t screenMode = g_uiRtcVideoScreenMode.load();
  RtcVideoBweConnectionRates(bandwidth, screenMode, &sendKbps, &recvKbps);
  // The floor of 64 in the middle cannot exceed the rate around it, because
  // RtcVideoBweConnectionRates returns at least 64.
  send->SetBweParams(sendKbps, kBweFloorKbps, sendKbps);
  if (screenMode == 1) {
    MEDIA_LOG(kLogInfo, "screen mode is double. bandwidth: %d", static_cast<int32_t>(recvKbps));
  }
  recv->SetBweParams(recvKbps, kBweFloorKbps, recvKbps);
}

void CRTCVideo::SetScreenModeAndRecvBandwidth(const void* watchParam) {
  if (watchParam == nullptr) {
    return;
  }
  MediaWatchParams params;
  // The whole structure is copied, so the caller must supply all of it although two fields are
  // used.
  memcpy(&params, watchParam, sizeof(params));
  const uint32_t mode = static_cast<uint32_t>(params.screenMode);
  const uint32_t bandwidth = params.recvMaxBandwidth;
  const uint32_t oldMode = g_uiRtcVideoScreenMode.load();
  // A repeat of both values posts nothing; a change in one of them is enough to go on.
  if (mode == oldMode && bandwidth == m_uiRecvBandwidth.load()) {
    return;
  }
  MEDIA_LOG(kLogInfo, "SetScreenModeAndRecvBandwidth. old: %d, new: %d, recvBandwidth: %d",
            static_cast<int32_t>(oldMode), static_cast<int32_t>(mode),
            static_cast<int32_t>(bandwidth));
  // Both values are stored before the post, because the message carries no data and its handler
  // has to find them in place.
  g_uiRtcVideoScreenMode = mode;
  m_uiRecvBandwidth = bandwidth;
  MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_BWE_BANDWIDTH");
  VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_BWE_BANDWIDTH, 0, 0, nullptr, 0);
}

void CRTCVideo::SetMutiStreamRTCPType(uint32_t type) {
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_MUTI_STREAM_RTCP_TYPE");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_MUTI_STREAM_RTCP_TYPE, 0, 0, &type, sizeof(type));
    return;
  }
  CRTCTroxSendConnection* send = m_sendConnection.load();
  CRTCTroxRecvConnection* recv = m_recvConnection.load();
  // As in SetBWEParam, the type is set on both connections or on neither.
  if (send == nullptr || recv == nullptr) {
    MEDIA_LOG(kLogError, "m_sendConnection:%u m_recvConnection:%u",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(send)),
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(recv)));
    return;
  }
  send->SetMutiStreamRTCPType(type);
  recv->SetMutiStreamRTCPType(type);
}

// ---- statistics ----

void CRTCVideo::SetVideoDotConfig(const MEDIA_DOT_CFG* config) {
  // Tested ahead of the thread check, so one test serves both the posting and the working path; a
  // null is ignored without a log line.
  if (config == nullptr) {
    return;
  }
  if (IsRtcVideoMsgThread() == 0) {
    MEDIA_LOG(kLogInfo, "Send Msg MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM Begin");
    VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM, 0, 0, config, sizeof(*config));
    return;
  }
  MEDIA_LOG(kLogInfo, "Handle Msg MEDIA_MSG_ASYN_VIDEO_SET_DOT_PARAM Begin");
  if (m_pVideoStatistcs == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideoStatistcs is null");
    return;
  }
  m_pVideoStatistcs->SetMediaDotParam(config);
}

void CRTCVideo::SetStreamBandwidthStatistic(uint32_t bandwidth) {
  // This setter and the three after it run on the caller's thread, and the value is dropped if
  // there is no statistics object.
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetStreamBandwidth(bandwidth);
  }
}

void CRTCVideo::SetUpStreamBandwidthStatistic(uint32_t bandwidth) {
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetUpStreamBandwidth(bandwidth);
  }
}

void CRTCVideo::SetDataTmmbrStatistic(uint32_t tmmbr) {
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetDataTmmbr(tmmbr);
  }
}

void CRTCVideo::SetVideoTmmbrStatistic(uint32_t tmmbr) {
  if (m_pVideoStatistcs != nullptr) {
    m_pVideoStatistcs->SetVideoTmmbr(tmmbr);
  }
}

// Just stored: no stream is told about the change here.
void CRTCVideo::SetPaddingSwitch(uint32_t paddingSwitch) { m_uiPaddingSwitch = paddingSwitch; }

// ---- TMMBR adjustment ----

int32_t CRTCVideo::AdjustTmmbr(void* request, uint32_t* status) {
  if (m_pMediaBWCtrl == nullptr) {
    MEDIA_LOG(kLogError, "m_pMediaBWCtrl is null.");
    return kRtcVideoErr;
  }
  uint32_t newTmmbr = 0;
  // A result of 1 means there is a new limit to apply, which the event then carries to the
  // session. With another result no event is raised, yet the answer is still OK. The controller
  // receives the status pointer unchanged.
  if (m_pMediaBWCtrl->AdjustTmmbr(static_cast<const MediaTmmbrAdjustRequest*>(request), &newTmmbr,
                                  status) == 1) {
    RaiseEvent(kEventApplyTmmbr, &newTmmbr, sizeof(newTmmbr));
  }
  return kRtcVideoOk;
}

// ---- received packets ----

void CRTCVideo::RecvPacket(uint32_t pktType, const uint8_t* data, uint32_t length) {
  // Packets are handled directly on the calling thread and not posted. An unknown type is logged
  // and dropped.
  if (pktType == kRtcPktVideoRtp) {
    VideoSvcDecoderRecvRtpPacket(data, length);
  } else if (pktType == kRtcPktVideoRtcp) {
    VideoSvcDecoderRecvRtcpPacket(data, length);
  } else {
    MEDIA_LOG(kLogError, "unkonw media package type (%d)", static_cast<int32_t>(pktType));
  }
}
