// The viewer's loops: DECODE hands PDUs that reached the role as session
// data to the decoder; RENDER draws the next decoded picture with the
// sharer's cursor about every 17 ms (at least every 200 ms); MediaDot ticks
// once a second. The screen stream itself reaches the engine decoder
// channel through the auxiliary down stream, and the engine writes the
// pictures into the frame ring, which wakes RENDER through the role's
// frame-update event.
#include <atomic>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_viewer.h"

#define SS_VTASK_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_VTASK_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

namespace ss_viewer_tasks {

// One counter for all viewers: only picks which draws log verbosely.
std::atomic<uint32_t> g_drawCounter{0};
constexpr uint32_t kVerboseEvery = 200;

bool DirectSlot(uint32_t method) { return method == 1 || method == 2; }

}  // namespace ss_viewer_tasks

namespace svt = ss_viewer_tasks;

uint32_t CSsRoleViewer::DecodeFrame() {
  SS_VTASK_LOG_OPER(MC_LOG_DEBUG) << "[O]" << "==> CSsRoleViewer::DecodeFrame() [View]";
  uint32_t ret = 0;
  SsPduSlot* pdu = GetPdu();
  while (pdu != nullptr && m_pDecoder != nullptr) {
    ret = m_pDecoder->DecodeFrame(pdu->pBuffer, pdu->dwSizePDU, pdu->type);
    ReleasePdu(pdu);
    if (m_dwTaskState.load() == SS_TASK_STATE_NULL) {
      SS_VTASK_LOG(MC_LOG_INFO) << "CSsRoleViewer::DecodeFrame() m_dwTaskState == SS_TASK_STATE_NULL ";
      pdu = nullptr;
      break;
    }
    pdu = GetPdu();
  }
  // A PDU taken while no decoder exists goes back unread.
  if (pdu != nullptr) ReleasePdu(pdu);
  SS_VTASK_LOG_OPER(MC_LOG_DEBUG) << "[O]" << "<== CSsRoleViewer::DecodeFrame() [View] ret:" << ret;
  return ret;
}

void CSsRoleViewer::RenderTask() {
  uint32_t infoMark = get_tick_count();
  uint32_t rateMark = infoMark;
  SS_VTASK_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::RenderTask Begin. [View]";
  m_dwRenderLastBlack.store(SS_RENDER_LAST_BLACK_NONE);
  while (KeepRunning(m_pTaskRender)) {
    const uint32_t start = get_tick_count();
    RenderFrame();
    CursorAdaptViewSize();
    const uint32_t now = get_tick_count();
    if (now - infoMark >= SS_RENDER_INFO_MS) {
      PrintRenderInfo();
      infoMark = now;
    }
    if (now - rateMark >= SS_RENDER_RATE_MS) {
      ProcessExpectFrameRate();
      rateMark = now;
    }
    SendReleaseKeyForWindowLossFocus();
    const uint32_t elapsed = now - start;
    mc_sleep_ms(elapsed <= SS_RENDER_PERIOD_MS - SS_RENDER_MIN_SLEEP_MS ? SS_RENDER_PERIOD_MS - elapsed
                                                                        : SS_RENDER_MIN_SLEEP_MS);
  }
  SS_VTASK_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::RenderTask End.[View]";
}

void CSsRoleViewer::ReadCursor(uint32_t* pos, CSsCursorBitmap** bitmap, uint32_t* shape) {
  *pos = 0;
  *bitmap = nullptr;
  *shape = SS_CURSOR_SHAPE_HIDDEN;
  if (m_pCursorPlayer == nullptr || HasControlPrivilege(m_dwUserId)) return;
  *pos = m_pCursorPlayer->GetPositionWord();
  *bitmap = m_pCursorPlayer->GetBitmap();
  if (*bitmap != nullptr) *shape = (*bitmap)->GetShapeId();
}

uint32_t CSsRoleViewer::RenderFrame() {
  if (m_pFrameData == nullptr || m_pState == nullptr) {
    SS_VTASK_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::RenderFrame() iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  const uint32_t now = get_tick_count();
  const uint32_t sinceDraw = now - m_lastAnnoRenderTick.load();
  const uint32_t frameMode = CSsSetting::GetInstance()->GetShareRenderFrameMode();
  uint32_t ret = 0;
  if (major == 1 && sub == 0) ret = RenderPlainView(now, sinceDraw, frameMode);
  if (major == 1 && sub == 1) ret = RenderAnnoView(now, sinceDraw, frameMode);
  return ret;
}

// During annotation the layer's annotated picture is drawn, the application
// is asked to refresh the background when the screen changed, and an
// awaited background key frame is asked for again.
uint32_t CSsRoleViewer::RenderAnnoView(uint32_t now, uint32_t sinceDraw, uint32_t frameMode) {
  if (m_pAnno == nullptr) return 0;
  uint32_t ret = 0;
  const bool due = sinceDraw > SS_RENDER_FORCE_MS || (frameMode == 0 && WaitForAnnoUpdateEvent(SS_RENDER_PERIOD_MS) != 0);
  if (due) {
    ResetAnnoUpdateEvent();
    uint32_t type = 0, major = 0, sub = 0;
    GetShareState(type, major, sub);
    if (major != 1 || sub != 1) {
      SS_VTASK_LOG(MC_LOG_WARNING) << "E== CSsRoleViewer::RenderFrame() ANNO State Change!  Major = " << major
                                   << ", Sub = " << sub;
      return SS_ERR_INVALIDSTATE;
    }
    ClearAnnoChanged();
    SsFrameSlot* frame = m_pAnno->LockAnnoFrame();
    if (frame != nullptr && frame->pBuffer != nullptr && m_dwAnnoBgUpdateTime.load() == 0 && m_pRender != nullptr) {
      uint32_t pos = 0, shape = SS_CURSOR_SHAPE_HIDDEN;
      CSsCursorBitmap* bitmap = nullptr;
      ReadCursor(&pos, &bitmap, &shape);
      uint8_t result[16] = {};
      ret = m_pRender->RendeFrame(frame, pos, bitmap, 0, result);
      if (ret != 0) SS_VTASK_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::RenderFrame(), Call RendeFrame failed!  ret:" << ret;
    }
    m_pAnno->UnlockAnnoFrame();
    m_lastAnnoRenderTick.store(now);
  }
  const uint32_t sinceNotify = now - m_lastAnnoBgNotifyTick;
  if (sinceNotify > SS_ANNO_BG_NOTIFY_MS ||
      ((frameMode != 1 || sinceNotify >= SS_ANNO_BG_NOTIFY_MIN_MS) && WaitForFrameUpdateEvent(0) != 0)) {
    m_lastAnnoBgNotifyTick = now;
    ResetFrameUpdateEvent();
    uint64_t sharer = GetUserNo();
    Notify(SS_CB_ANNO_BG, 0, 0, 0, &sharer, sizeof(sharer));
  }
  if (m_renderSizeChanged.load() == 1) {
    SsRenderSize size{};
    CSsSetting::GetInstance()->GetAndroidRenderSize(&size);
    const DsSize display{size.x, size.y};
    ret = m_pAnno->UpdateDispSize(&display);
    m_renderSizeChanged.store(0);
  }
  const uint32_t awaited = m_dwAnnoBgUpdateTime.load();
  const uint32_t tick = get_tick_count();
  if (awaited != 0 && tick - awaited > SS_ANNO_KEY_FRAME_RETRY_MS) {
    SS_VTASK_LOG(MC_LOG_WARNING) << "=== CSsRoleViewer::RenderFrame() Request Key Frmae again, Last:" << awaited
                                 << ", Now:" << tick;
    uint64_t sharer = GetUserNo();
    Notify(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST, 0, 0, &sharer, sizeof(sharer));
    m_dwAnnoBgUpdateTime.store(0);
    SS_VTASK_LOG(MC_LOG_INFO) << "CSsRoleViewer::RenderFrame() ReqKeyFrame m_dwAnnoBgUpdateTime: " << 0;
  }
  return ret;
}

uint32_t CSsRoleViewer::RenderPlainView(uint32_t now, uint32_t sinceDraw, uint32_t frameMode) {
  const uint32_t counter = svt::g_drawCounter.fetch_add(1);
  if ((counter + 1) % svt::kVerboseEvery == 0) svt::g_drawCounter.store(0);
  const bool due = m_drawPending || sinceDraw > SS_RENDER_FORCE_MS ||
                   (frameMode == 0 && WaitForFrameUpdateEvent(SS_RENDER_PERIOD_MS) != 0);
  if (!due) return 0;
  // The display drops a picture that comes sooner than its frame rate
  // allows, while the ring would count it drawn: a picture decoded just
  // after another (the ones queued behind a large picture) would never be
  // shown. It stays in the ring until the display takes it.
  if (m_pRender != nullptr && m_pRender->DisplayWaitMs() > 0) {
    m_drawPending = true;
    return 0;
  }
  m_drawPending = false;
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (major != 1 || sub != 0) {
    SS_VTASK_LOG(MC_LOG_WARNING) << "E== CSsRoleViewer::RenderFrame() State Change!  Major = " << major << ", Sub = " << sub;
    return SS_ERR_INVALIDSTATE;
  }
  ResetFrameUpdateEvent();
  const uint32_t method = CSsSetting::GetInstance()->GetRenderMethod();
  SsFrameSlot* frame = svt::DirectSlot(method) ? m_pFrameData->GetFirstSlot() : m_pFrameData->GetFrameToDraw();
  if (frame == nullptr || (svt::DirectSlot(method) && frame->pBuffer == nullptr)) {
    if (now - m_dwLastNoFrameLogTime >= SS_RENDER_NO_FRAME_LOG_MS) {
      SS_VTASK_LOG(MC_LOG_INFO) << "E== CSsRoleViewer::RenderFrame(), Call GetFrameToHandle failed! Time:" << sinceDraw;
      m_dwLastNoFrameLogTime = now;
    }
    return SS_ERR_INVALIDSTATE;
  }
  uint32_t pos = 0, shape = SS_CURSOR_SHAPE_HIDDEN;
  CSsCursorBitmap* bitmap = nullptr;
  ReadCursor(&pos, &bitmap, &shape);
  const uint16_t x = static_cast<uint16_t>(pos & 0xFFFF), y = static_cast<uint16_t>(pos >> 16);
  if (svt::DirectSlot(method) && x == m_wLastCursorX && y == m_wLastCursorY && shape == m_dwLastCursorShape) {
    return 0;  // a still screen under an unchanged cursor costs nothing
  }
  m_wLastCursorX = x;
  m_wLastCursorY = y;
  m_dwLastCursorShape = shape;
  uint32_t ret = 0;
  if (m_pRender != nullptr) {
    ret = m_pRender->RendeFrame(frame, pos, bitmap, 0, nullptr);
    if (ret != 0) SS_VTASK_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::RenderFrame(), Call RendeFrame failed! ret:" << ret;
  }
  if (ret == 0 && now - m_blackStartTick >= SS_RENDER_BLACK_CHECK_MS && method != 1) {
    m_blackStartTick = now;
    const bool black = IsBlackFrameInBuffer(frame->pBuffer, frame->dwSize, static_cast<int32_t>(frame->dwFormat),
                                            static_cast<int32_t>(frame->dwWidth), static_cast<int32_t>(frame->dwHeight),
                                            static_cast<int32_t>(frame->dwLineSize)) != 0;
    if (black) {
      m_dwRenderLastBlack.store(SS_RENDER_LAST_BLACK_YES);
      SS_VTASK_LOG(MC_LOG_WARNING) << "=== CSsRoleViewer::RenderFrame, Black Detected! " << frame->dwWidth << "*"
                                   << frame->dwHeight << ", Format:" << frame->dwFormat;
    } else {
      m_dwRenderLastBlack.store(SS_RENDER_LAST_BLACK_NO);
    }
  }
  if (!svt::DirectSlot(method)) {
    m_pFrameData->SetFrameHandled(frame);
    // The rest of a burst is drawn on the next passes, not at the next
    // picture's arrival.
    m_drawPending = m_pFrameData->HasReadyFrame();
  }
  m_lastAnnoRenderTick.store(now);
  return ret;
}

void CSsRoleViewer::MediaDecDotTask() {
  SS_VTASK_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::MediaDecDotTask Begin.";
  while (KeepRunning(m_pTaskMediaDot)) {
    TrackDecodeQos();
    // Once a second, or at once when the view stops.
    m_stopEvent.wait(1000);
  }
  ResetStopEvent();
  SS_VTASK_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::MediaDecDotTask End.";
}

uint32_t CSsRoleViewer::FlushScreenData() {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (major != 0) {
    if (sub == 0) {
      SetFrameUpdateEvent();
    } else if (sub == 1) {
      SetAnnoUpdateEvent();
    }
    return 0;
  }
  SS_VTASK_LOG(MC_LOG_WARNING) << "CSsRoleViewer::FlushScreenData, State: " << 0;
  return SS_ERR_INVALIDSTATE;
}

void CSsRoleViewer::PrintInfo() {
  // On the DECODE task while the component's thread may replace the
  // decoder: its counters are read under the lock of its replacement.
  uint32_t rtp = 0, rtpFailed = 0, rtcp = 0, rtcpFailed = 0, frames = 0, framesFailed = 0;
  {
    std::lock_guard<std::mutex> hold(decoderLock);
    if (m_pDecoder == nullptr) return;
    rtp = m_pDecoder->dwRtpInputCount.load();
    rtpFailed = m_pDecoder->dwRtpInputFailCount.load();
    rtcp = m_pDecoder->dwRtcpInputCount.load();
    rtcpFailed = m_pDecoder->dwRtcpInputFailCount.load();
    frames = m_pDecoder->dwFrameOutputCount.load();
    framesFailed = m_pDecoder->dwFrameOutputFailCount.load();
  }
  SS_VTASK_LOG(MC_LOG_INFO) << "== CSsRoleViewer::PrintInfo [View] Decode info, RTP S:" << rtp << ", F:" << rtpFailed
                            << ", RTCP S:" << rtcp << ", F:" << rtcpFailed << ", Frame S:" << frames
                            << ", F:" << framesFailed;
}

void CSsRoleViewer::PrintRenderInfo() {
  if (m_pRender == nullptr) {
    SS_VTASK_LOG(MC_LOG_ERROR) << "== CSsRoleViewer::PrintRenderInfo [Share] m_pRender is NULL";
    return;
  }
  SS_VTASK_LOG(MC_LOG_INFO) << "== CSsRoleViewer::PrintRenderInfo [Share] render Frame success:"
                            << m_pRender->dwRenderCount.load() << ", failed:" << m_pRender->dwRenderFailCount.load()
                            << ", dwFullFrameRenderCnt:" << m_pRender->dwRenderCount.load()
                            << ", dwRegionRenderCnt:" << 0 << ", W*H:" << m_pRender->m_dwViewStreamWidth.load() << "*"
                            << m_pRender->m_dwViewStreamHeight.load();
}
