// The sharer's ENCODE task (pacing, one pass, black-screen filter, hand-over
// to the encoder), its statistics task and the engine's messages.
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_util.h"

// Drives the sharer's encoding as a chain: HandleTask enters EncodeTask, which repeats EncodePass
// for pacing and rate changes, then Encode to obtain a picture, then EncodeFrame to pass its slot
// to the encoder. Other threads steer it through stored values: a rate put in m_uiNewFrameRate is
// noticed when it differs from m_uiOldFrameRate, and m_dwTaskState decides whether to capture. A
// key-frame request taken with GetNextFrameType has to be given back with KeyFrameNotMade when no
// key frame results. Engine messages enter through EncodeMsgCallBack and act on the same shared
// state.
#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_SHARER_LOG_OPER(level) MC_LOG_OPER(level) << "[TCAS]"

namespace {

// Longest wait for a capture update in a pass without a capture object, so the loop gets back to
// its stop check about once a second.
constexpr uint32_t kCaptureWaitMs = 1000;
constexpr uint32_t kMediaDotPeriodMs = 1000;
// One period of 1000 ms is slept as 20 slices of 50 ms.
constexpr uint32_t kMediaDotSliceMs = 50;
// The skip messages share one counter, m_encodeLogCount; its values 0, 100, 200 and so on are the
// ones logged.
constexpr uint32_t kEncodeSkipLogEvery = 100;
// Delays given to SetKeyFrameReq by RTSPForceKeyFrame: the short one for types 0 and 1, the long
// one from type 2 up.
constexpr uint32_t kKeyFrameDelayShort = 1000;
constexpr uint32_t kKeyFrameDelayLong = 3000;

}  // namespace

// The base class is asked first, and a non-zero answer means it has dealt with the type. The loops
// below run to their end inside this call, so the returned 1 comes when the task is over; 0 marks
// an unknown type.
uint32_t CSsRoleSharer::HandleTask(uint32_t type) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::HandleTask [Share] [Task] dwTaskType:" << type;
  uint32_t ret = CSsRole::HandleTask(type);
  if (ret == 0) {
    ret = 1;
    switch (type) {
      case SS_TASK_ENCODE: EncodeTask(); break;
      case SS_TASK_RENDER: RenderTask(); break;
      // No work is done for this type here, but it still counts as handled.
      case SS_TASK_CURSOR:
        SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::CursorTask.   [Share][Task]";
        SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::CursorTask  [Share][Task].";
        break;
      case SS_TASK_MEDIA_DOT: MediaEncDotTask(); break;
      case SS_TASK_CAST_SCREEN: CastScreenRenderTask(); break;
      default: ret = 0; break;
    }
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::HandleTask [Share] ret:" << ret;
  return ret;
}

void CSsRoleSharer::EncodeTask() {
  if (m_pCap == nullptr) return;
  m_uiMaxFrameRate.store(SsClampMaxFrameRate(m_pCap->GetMaxFrameRate()));
  const uint32_t current = m_pCap->GetCurFrameRate();
  // Old and new rate start equal, so the first pass does not mistake the starting rate for a
  // change.
  m_uiNewFrameRate.store(current);
  m_uiOldFrameRate.store(current);
  uint32_t interval = SsEncodeInterval(current);
  ResetKeyFrameLimit();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::EncodeTask.max frameRate:" << m_uiMaxFrameRate.load()
                             << ", m_dwTaskState = " << m_dwTaskState.load()
                             << ", m_uiNewFrameRate = " << m_uiNewFrameRate.load()
                             << ", dwTempInterval = " << interval;
  // Drops the wake time of an earlier run, so the first pass does not pace itself by it.
  m_lastWake = 0;
  while (KeepRunning(m_pTaskEncode)) EncodePass(&interval);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::EncodeTask. HandelTaskWin  [Share][Task].";
}

void CSsRoleSharer::EncodePass(uint32_t* interval) {
  if (m_pCap != nullptr) {
    // SsEncodeSleep gets the time since the last wake and the interval. The wake time is taken
    // after the sleep and before the encoding, so the work of one pass counts against the sleep of
    // the next.
    mc_sleep_ms(SsEncodeSleep(get_tick_count() - m_lastWake, *interval));
    m_lastWake = get_tick_count();
  }
  // Read once, so capture, encoder and interval all get the same rate; a value stored meanwhile by
  // another thread is found in the next pass.
  const uint32_t requested = m_uiNewFrameRate.load();
  if (requested != m_uiOldFrameRate.load()) {
    SS_SHARER_LOG(MC_LOG_INFO) << "==> EncodeTask. m_uiNewFrameRate: " << requested
                               << " m_uiOldFrameRate: " << m_uiOldFrameRate.load();
    // Marked as applied before the calls below, so an encoder that refuses the rate is logged once
    // and not asked again in every pass.
    m_uiOldFrameRate.store(requested);
    if (m_pCap != nullptr) m_pCap->UpdateFrameRate(requested);
    if (m_pEncoder != nullptr) {
      const uint32_t ret = m_pEncoder->SetEncodeMaxFramerate(requested);
      if (ret != 0) SS_SHARER_LOG(MC_LOG_ERROR) << "[CPU]==> EncodeTask. set new frame rate failed. iRet: " << ret;
    }
    // A rate of 15 gives 1000 / 15 = 66 ms. Zero would divide by zero, so the previous interval is
    // kept.
    if (requested != 0) *interval = 1000 / requested;
  }
  if (m_pCap != nullptr) {
    Encode();
  } else if (captureUpdateEvent.wait(kCaptureWaitMs) != 0 || m_dwTaskState.load() == SS_TASK_STATE_PAUSED) {
    // Cleared before Encode, so an update signalled during it is still seen by the next wait. With
    // m_pCap still null, Encode gives the cursor its turn and returns SS_ERR_INVALIDSTATE; a
    // paused task gets here after a timeout too.
    captureUpdateEvent.reset();
    Encode();
  }
}

// One attempt to produce a frame. The result speaks for the cursor or the capture; a failure
// inside EncodeFrame is logged but not returned.
uint32_t CSsRoleSharer::Encode() {
  // Taken once, so a pause or start that arrives halfway does not mix two states in one pass.
  const uint32_t state = m_dwTaskState.load();
  if (state == SS_TASK_STATE_NULL) {
    SS_SHARER_LOG_OPER(MC_LOG_WARNING) << "<== CSsRoleSharer::Encode() SKIP! m_dwEncodeState:" << state;
    return SS_OK;
  }
  uint32_t result = SS_OK;
  {
    // Held during OnPicture, so SetCursorSender cannot return while the old cursor sender is still
    // in use here.
    std::lock_guard<std::mutex> use(m_cursorUse);
    CSsCursorSender* cursor = m_pCursor.load();
    if (cursor != nullptr) result = cursor->OnPicture();
  }
  if (m_pCap == nullptr) return SS_ERR_INVALIDSTATE;
  // Asked after the null check on m_pCap, so a pass that cannot encode does not use up a pending
  // key-frame request.
  const uint32_t type = GetNextFrameType();
  if (state == SS_TASK_STATE_RUNNING) {
    result = m_pCap->CapFrame();
    // Without a fresh capture a P frame has nothing to add and the pass ends. A key frame goes on,
    // because it can be made from the picture already held.
    if (type == SS_FRAME_TYPE_P && result != SS_OK) {
      if (m_encodeLogCount++ % kEncodeSkipLogEvery == 0) SS_SHARER_LOG_OPER(MC_LOG_DEBUG) << "SS_ERR_N0_CHANGE return";
      return SS_ERR_N0_CHANGE;
    }
  }
  // Nothing has been captured so far, so even a key frame has no content to encode.
  if (m_pCap->IsDataUpdated() == 0) {
    if (m_encodeLogCount++ % kEncodeSkipLogEvery == 0) {
      SS_SHARER_LOG(MC_LOG_WARNING) << "=== CSsRoleSharer::Encode [Share], first frame is absent...";
    }
    // No picture, no key frame: the request waits for the first picture.
    if (type == SS_FRAME_TYPE_KEY) KeyFrameNotMade();
    return result;
  }
  // A P frame waits up to SS_ENCODE_FRAME_WAIT_MS for a new picture and gives up without one. A
  // key frame skips the wait, as a still screen might not bring a new picture; a missing
  // m_pFrameData is then dealt with in EncodeFrame, which puts the request back.
  if (type == SS_FRAME_TYPE_P && (m_pFrameData == nullptr || m_pFrameData->WaitFrameUpdate(SS_ENCODE_FRAME_WAIT_MS) == 0)) {
    return result;
  }
  if (EncodeFrame(type, 1) == nullptr) {
    SS_SHARER_LOG_OPER(MC_LOG_WARNING) << "=== CSsRoleSharer::Encode [Share], Call EncodeFrame failed! pFrame:" << 0;
  }
  return result;
}

// Returns 1 for a black picture and 0 otherwise, keeping count of the current run. Three black
// pictures followed by a normal one give 1, 1, 1, 0: the first stamps blackStartTick, the count
// climbs to 3, and the fourth call reports the count and duration to the tracker and sets the
// count back to 0.
uint32_t CSsRoleSharer::BlackScreenDetect(const SsFrameSlot* slot) {
  const int black = IsBlackFrameInBuffer(slot->pBuffer, slot->dwSize, static_cast<int32_t>(slot->dwFormat),
                                         static_cast<int32_t>(slot->dwWidth), static_cast<int32_t>(slot->dwHeight),
                                         static_cast<int32_t>(slot->dwLineSize));
  const uint32_t now = get_tick_count();
  if (black != 0) {
    if (m_continueBlackDetectCount == 0) blackStartTick = now;
    ++m_continueBlackDetectCount;
    return 1;
  }
  // Entered by the first non-black picture after a run, so a run is summed up once, when it ends.
  if (m_continueBlackDetectCount != 0) {
    const uint32_t lasted = now - blackStartTick;
    SS_SHARER_LOG(MC_LOG_WARNING) << "=== CSsRoleSharer::BlackScreenDetect, Black Detected! continueBlackDetectCount:"
                                  << m_continueBlackDetectCount << ", continueBlackScreenTime:" << lasted
                                  << ", w*h:" << slot->dwWidth << "*" << slot->dwHeight
                                  << ", Format:" << slot->dwFormat << ", m_uiNewFrameRate:" << m_uiNewFrameRate.load();
    if (m_pTrack != nullptr) {
      m_pTrack->BlackScreenDetect(slot->dwWidth, slot->dwHeight, m_continueBlackDetectCount, lasted,
                                  m_uiNewFrameRate.load(), 1);
    }
    m_continueBlackDetectCount = 0;
  }
  return 0;
}

// Null means that no encoder or slot was available. Any other result is a sign that a slot was
// dealt with, not that encoding succeeded; the slot has been handed back by then, so the caller
// must not read its contents.
SsFrameSlot* CSsRoleSharer::EncodeFrame(uint32_t frameType, uint32_t mode) {
  SS_SHARER_LOG_OPER(MC_LOG_DEBUG) << "==> CSsRoleSharer::EncodeFrame [Share] ";
  // A key frame that reaches no encoder leaves its request pending: the
  // viewer that asked cannot decode until one comes, and on a still screen
  // no later picture would bring it.
  if (m_pEncoder == nullptr || m_pFrameData == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::HandleFrame [Share] iRet:" << SS_ERR_INVALIDSTATE;
    if (frameType == SS_FRAME_TYPE_KEY) KeyFrameNotMade();
    return nullptr;
  }
  // In the sharer layout the slot lock is held from here until the slot is
  // handed back; every path below hands it back.
  SsFrameSlot* slot = m_pFrameData->GetFrameToHandle();
  if (slot == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== GetFrameToHandle NULL";
    if (frameType == SS_FRAME_TYPE_KEY) KeyFrameNotMade();
    return nullptr;
  }
  // The meeting-room device shows what it shares in its cast-screen view.
  if (castFrameData != nullptr) CastPicture(*slot);
  const uint32_t motion = m_motionType.load();
  // The order of the tests matters: for motion type 1 and MOTION_TYPE_PPT the detector is not
  // called at all, so such pictures are neither filtered nor counted in a black run.
  if (motion != 1 && motion != MOTION_TYPE_PPT && BlackScreenDetect(slot) != 0) {
    // Within a run, black P frames are dropped until the count reaches a multiple of
    // SS_BLACK_SEND_EVERY. That one is passed on, so a screen that really is black does reach the
    // viewers.
    if (m_continueBlackDetectCount % SS_BLACK_SEND_EVERY != 0) {
      if (frameType == SS_FRAME_TYPE_P) {
        SS_SHARER_LOG_OPER(MC_LOG_WARNING) << "=== CSsRoleSharer::BlackScreenDetect, Black Detected, drop this Frame";
        // DropFrame takes the place of SetFrameHandled on this path; calling both would hand the
        // slot back twice.
        m_pFrameData->DropFrame(slot);
        return slot;
      }
      // A black key frame is sent despite the filter, as a viewer may be waiting for it to start
      // decoding.
      MC_LOG(MC_LOG_ERROR) << "[O]=== CSsRoleSharer::BlackScreenDetect, Black Detected, key frame." << frameType
                           << ", m_continueBlackDetectCount: " << m_continueBlackDetectCount;
    } else {
      const uint32_t lasted = get_tick_count() - blackStartTick;
      if (m_pTrack != nullptr) {
        m_pTrack->BlackScreenDetect(slot->dwWidth, slot->dwHeight, m_continueBlackDetectCount, lasted,
                                    m_uiNewFrameRate.load(), 1);
      }
      MC_LOG(MC_LOG_INFO) << "[O]=== CSsRoleSharer::BlackScreenDetect, Black Detected, Send this Frame. "
                             "continueBlackDetectCount:"
                          << m_continueBlackDetectCount << ", continueBlackScreenTime:" << lasted
                          << ", w*h:" << slot->dwWidth << "*" << slot->dwHeight << ", Format:" << slot->dwFormat
                          << ", m_uiNewFrameRate:" << m_uiNewFrameRate.load();
    }
  }
  // While paused, P frames are taken out of the ring and discarded, but key frames still go to the
  // encoder so that a viewer asking for one gets a picture.
  if (frameType == SS_FRAME_TYPE_P && m_dwTaskState.load() == SS_TASK_STATE_PAUSED) {
    SS_SHARER_LOG_OPER(MC_LOG_INFO) << "CSsRoleSharer::EncodeFrame SKIP! m_dwTaskState:" << SS_TASK_STATE_PAUSED
                                    << ", dwFrameType:" << 0;
    m_pFrameData->SetFrameHandled(slot);
    return slot;
  }
  CSsSetting* setting = CSsSetting::GetInstance();
  const uint32_t ret = m_pEncoder->EncodeFrame(slot, frameType, mode, setting->GetDctSkip());
  if (ret != 0) SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::EncodeFrame [Share], Call EncodeFrame failed! ret:" << ret;
  // The request is made pending again, so a later pass repeats the key frame.
  if (ret != 0 && frameType == SS_FRAME_TYPE_KEY) KeyFrameNotMade();
  if (frameType == SS_FRAME_TYPE_KEY) {
    // Counts key frames handed to the encoder, including those it failed to encode.
    const uint32_t count = ++m_acturalCallKeyFrameCount;
    SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::EncodeFrame [Share],m_acturalCallKeyFrameCount:" << count;
  }
  // Handed back after the encoder call, whatever its result, which also ends the hold on the slot
  // lock.
  m_pFrameData->SetFrameHandled(slot);
  SS_SHARER_LOG_OPER(MC_LOG_DEBUG) << "<== CSsRoleSharer::EncodeFrame [Share]  ret:" << ret
                                   << ", pFrameRet:" << SsLogPtr(slot) << ", dwFrameType:" << frameType;
  return slot;
}

void CSsRoleSharer::MediaEncDotTask() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::MediaEncDotTask Begin.";
  // Clears the encoder window before the first period, so values gathered before this run are not
  // mixed in.
  if (m_pMediaDotData != nullptr) MediaDotData::ResetEncoderWindow();
  while (KeepRunning(m_pTaskMediaDot)) {
    TrackEncodeQos();
    // Sliced so a stop is answered within a slice.
    for (uint32_t slept = 0; slept < kMediaDotPeriodMs && KeepRunning(m_pTaskMediaDot); slept += kMediaDotSliceMs) {
      mc_sleep_ms(kMediaDotSliceMs);
    }
  }
  ResetStopEvent();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::MediaEncDotTask End.";
}

void CSsRoleSharer::TrackEncodeQos() {
  // The encoder gives no statistics records yet (the engine adapter's
  // statistics call answers nothing); the window stays empty until it does.
  if (m_pEncoder == nullptr) return;
}

// ---- engine messages ------------------------------------------------------

int32_t CSsRoleSharer::EncodeMsgCallBack(uint64_t sharer, uint32_t msg, void* data) {
  // The engine carries the sharer as a 64-bit number; going through uintptr_t brings it to pointer
  // width before it becomes a pointer again.
  CSsRoleSharer* self = reinterpret_cast<CSsRoleSharer*>(static_cast<uintptr_t>(sharer));
  SS_SHARER_LOG(MC_LOG_INFO) << "=== EncodeMsgCallBack, eMsg:" << msg
                             << ", pSsRoleSharer = " << SsLogPtr(self);
  if (self == nullptr) return 0;
  uint32_t word = 0;
  // Copied bytewise, so the payload needs no particular alignment, but a non-null one must hold at
  // least four bytes. Messages whose payload is missing are handled one by one below, because a
  // word of 0 could also be a real value.
  if (data != nullptr) memcpy(&word, data, sizeof(word));
  switch (msg) {
    case SS_ENC_MSG_IDR_RECIEVE:
      if (self->m_dwTaskState.load() == SS_TASK_STATE_PAUSED) {
        SS_SHARER_LOG(MC_LOG_INFO) << "=== EncodeMsgCallBack, eMsg:DECODE_MSG_TYPE_IDR_RECIEVE,  SS_ENCODE_STATE_PAUSE == ";
      }
      break;
    case SS_ENC_MSG_TMMBR:
      if (data != nullptr) self->m_senderTmmbr.store(word);
      break;
    // Without a payload the error code passed on is 1.
    case SS_ENC_MSG_CHANGE_TO_SOFTENCODER: self->ChangeToSoftEncoder(data != nullptr ? word : 1); break;
    case SS_ENC_MSG_CAMERA_UNPLUGGED:
      SS_SHARER_LOG(MC_LOG_INFO) << "=== EncodeMsgCallBack, eMsg:DECODE_MSG_TYPE_CAMERA_UNPULGGED, stop share";
      // Stop runs inside the engine's callback, on the thread that delivered the message.
      self->Stop(1);
      break;
    case SS_ENC_MSG_FORCE_KEY_FRAME:
      if (data != nullptr) {
        SS_SHARER_LOG(MC_LOG_INFO) << "=== EncodeMsgCallBack, eMsg:DECODE_MSG_TYPE_FORCE_KEY_FRAME,  forceKeyFrameType: "
                                   << word;
        self->RTSPForceKeyFrame(word);
      }
      break;
    default: break;
  }
  return 0;
}

// Recomputes the permitted rate for the monitor and encoder size, lowers or raises the running
// rate to fit, and then tells the encoder to switch. Without the setting, a capture or an encoder
// it leaves everything as it was.
void CSsRoleSharer::ChangeToSoftEncoder(uint32_t errorCode) {
  CSsSetting* setting = CSsSetting::GetInstance();
  if (setting->GetEnableEncoderChangedSwitch() == 0) return;
  if (m_pCap == nullptr || m_pEncoder == nullptr) return;
  uint32_t width = 0, height = 0, encoderWidth = 0, encoderHeight = 0, flag = 0;
  CSsCapture::GetMonitorSize(m_dwMonitorIndex, &width, &height);
  m_pCap->UpdateFinalFrameSizeTROX(0);
  CSsCapture::GetMonitorCapResolution(m_dwMonitorIndex, &encoderWidth, &encoderHeight, &flag);
  const uint32_t maxRate =
      setting->GetMaxFrameRate(setting->GetCodecType(), width, height, false, false, false, encoderWidth, encoderHeight);
  m_uiMaxFrameRate.store(maxRate);
  const uint32_t current = m_pCap->GetCurFrameRate();
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::ChangeToSoftEncoder  dwWidth: " << width << ", dwHeight: " << height
                             << ", dwEncoderWidth: " << encoderWidth << ", dwEncoderHeight: " << encoderHeight
                             << ", m_uiMaxFrameRate: " << maxRate << ", currentCapFrameRate: " << current
                             << ", errorCode: " << errorCode;
  m_pCap->SetMaxFrameRate(maxRate);
  const uint32_t strategy = setting->GetShareStrategy();
  uint32_t rateChanged = 0;
  // The smooth strategy moves to the new maximum in either direction; otherwise the rate is
  // touched only when it is too high. With a maximum of 10, a current rate of 15 drops to 10,
  // while a rate of 8 stays and rateChanged remains 0.
  if (strategy == SS_STRATEGY_SMOOTH || current > maxRate) {
    m_pCap->UpdateFrameRate(maxRate);
    // One below the new rate, so the ENCODE task sees a change and paces anew.
    m_uiOldFrameRate.store(maxRate <= 2 ? 1 : maxRate - 1);
    // For a maximum of 15 the pair becomes old 14 and new 15, so the next EncodePass finds a
    // difference and sets its interval to 66 ms.
    m_uiNewFrameRate.store(maxRate);
    rateChanged = 1;
  }
  m_pEncoder->ChangeToSoftEncoder(maxRate, encoderWidth, encoderHeight, rateChanged, errorCode);
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::ChangeToSoftEncoder m_uiOldFrameRate: " << m_uiOldFrameRate.load()
                             << ", m_uiNewFrameRate: " << m_uiNewFrameRate.load()
                             << ", uiShareStragegy(0:CLARITY,1:SMOOTHNESS): " << strategy;
  m_pCap->UpdateMotionType(0, false);
  // Going back to the normal motion type also puts EncodeFrame's black-picture filter back to work
  // if a presentation type had switched it off.
  if (m_motionType.load() != MOTION_TYPE_NORMAL) {
    CheckFrameState();
    m_motionType.store(MOTION_TYPE_NORMAL);
  }
}

void CSsRoleSharer::RTSPForceKeyFrame(uint32_t type) {
  uint32_t method = 0;
  // Preset to 0, so a property that is not filled in leads to the delayed request below.
  CSsSetting::GetInstance()->GetProp(AS_PROP_VIEW_UPDATE_METHOD, &method, sizeof(method));
  // With these update methods the encoder is asked directly; the request does not pass through
  // SetKeyFrameReq and its delay.
  if (GetDeviceType() == SS_DEVICE_TYPE_MEETING_ROOM && (method == 1 || method == 2)) {
    if (m_pEncoder != nullptr) {
      m_pEncoder->EncoderForceKeyFrame();
    } else {
      SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::RTSPForceKeyFrame..m_pEncoder is NULL!";
    }
    return;
  }
  if (type >= 2) {
    SetKeyFrameReq(kKeyFrameDelayLong);
    ++forcedKeyFrameLongCount;
  } else {
    SetKeyFrameReq(kKeyFrameDelayShort);
    ++forcedKeyFrameShortCount;
  }
}

void CSsRoleSharer::ShareMsgCallBack(void* context, uint32_t msg) {
  SS_SHARER_LOG(MC_LOG_INFO) << "=== ShareMsgCallBack, eMsg:" << msg << ", pSsRoleSharer = " << SsLogPtr(context);
  // Message 1 is the one acted on. The results of the three support queries are not used here.
  if (context == nullptr || msg != 1) return;
  SS_SHARER_LOG(MC_LOG_INFO) << "=== ShareMsgCallBack, eMsg:DECODE_MSG_TYPE_SUPPORT_HARD_CODEC";
  CSsUtil::GetH265HardEncoderSupport(1);
  CSsUtil::GetH265SccEncoderSupport(1);
  CSsUtil::GetH264HardEncoderSupport(1);
}

void CSsRoleSharer::UpdateMobileMaxFrameRate(uint32_t rate) {
  // Accepts 1 to 30, so 0 and 31 are ignored and the old rate stays. The stored value takes effect
  // when the next EncodePass compares it with the rate in use.
  if (rate >= 1 && rate <= 30 && rate != m_uiNewFrameRate.load()) m_uiNewFrameRate.store(rate);
}
