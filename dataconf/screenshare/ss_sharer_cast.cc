// The sharer's cast-screen view on a meeting-room device (device type 14):
// its frame ring and render made by the share preparation, the pictures
// the ENCODE task copies into the ring, the CASTSCREEN task that draws
// them with the local cursor, its start and stop with the share's tasks,
// and the switch the application turns the view on and off with
// (property 42).
#include <mutex>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "support/securec/securec.h"

// Mirrors the sharer's own pictures into a local view. CastPicture, called while a picture is
// being encoded, copies it into the castFrameData ring; CastScreenRenderTask takes pictures out on
// the CASTSCREEN thread and draws each with the cursor player's position and bitmap. castRendering
// and castRenderTaskState, guarded by castRenderingMutex and announced through castRenderingCv,
// park or end that loop, while castFrameEvent paces single frames. InitRenderFrameData and
// InitCastScreenRender have to run before StartCastScreenHandler, which otherwise reports success
// without starting anything.
#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace ss_sharer_cast {

// Bytes of a planar 4:2:0 picture with the slot's luma pitch.
uint64_t I420Bytes(const SsFrameSlot& p) {
  // Widened to 64 bits first, so pitch times rows cannot wrap as a 32-bit product would. A pitch
  // of 640 with 480 rows gives 307200 luma bytes plus 2 * 320 * 240 = 153600 chroma bytes, 460800
  // in all; an odd height rounds its chroma rows up, 5 rows needing 3.
  const uint64_t pitch = p.dwLineSize, rows = p.dwHeight;
  return pitch * rows + 2 * (pitch / 2) * ((rows + 1) / 2);
}

}  // namespace ss_sharer_cast

// Yields null when memory runs out, which InitCastScreenRender turns into SS_ERR_INVALIDSTATE.
CSsRender* CSsRoleSharer::NewCastScreenRender() { return new (std::nothrow) CSsCastScreenRender(GetUserNo()); }

void CSsRoleSharer::SetCSRendering(bool on) {
  {
    // The flag is atomic, yet it is stored under the mutex: the render task tests it and falls
    // asleep under the same mutex, so the change cannot slip in between the two and lose its
    // wake-up.
    std::lock_guard<std::mutex> hold(castRenderingMutex);
    castRendering.store(on);
  }
  // Switching off needs no notification, because a running loop reads the flag at the top of its
  // next pass and parks itself.
  if (on) castRenderingCv.notify_all();
  SS_SHARER_LOG(MC_LOG_INFO) << "SetCSRendering" << " cast screen rendering state changes to "
                             << (on ? "true" : "false");
}

// Zero ends CastScreenRenderTask. The notification is sent for any value, since a parked task has
// to wake up to see the zero.
void CSsRoleSharer::SetCastRenderTaskState(uint32_t state) {
  {
    std::lock_guard<std::mutex> hold(castRenderingMutex);
    castRenderTaskState.store(state);
  }
  castRenderingCv.notify_all();
}

// The ring object is created once and kept for later calls, which run InitBuffer again with the
// new template. It also stays after a failed InitBuffer, so a non-null castFrameData does not
// prove that its slots have buffers; CastPicture therefore checks each slot.
uint32_t CSsRoleSharer::InitRenderFrameData(const SsFrameSlot& frameInfo) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::InitRenderFrameData [Share] ";
  if (castFrameData == nullptr) castFrameData = new (std::nothrow) CSsFrameData();
  if (castFrameData == nullptr) return SS_ERR_ALLOC;
  const uint32_t ret = castFrameData->InitBuffer(this, &CSsRoleSharer::CastScreenRenderFrameCallBack, frameInfo, false);
  if (ret != SS_OK) {
    // An allocation failure is also announced to the application and the tracker; other codes are
    // just logged and returned.
    if (ret == SS_ERR_ALLOC) {
      Sink(SS_CB_USER_DEFINED, 5, 0, 0, nullptr, 0);
      TrackStop(SS_ERR_ALLOC, 1, 4, 0);
    }
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::InitRenderFrameData(), Call InitBuffer(FrameData) failed! ret:"
                                << ret;
    return ret;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::InitRenderFrameData [Share]";
  return SS_OK;
}

uint32_t CSsRoleSharer::InitCastScreenRender() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::InitCastScreenRender [Share] ";
  // The view draws into a picture of its own that the application pulls
  // (GetScreenData): a drawing-surface render would need a window that no
  // operation ever gives the cast view.
  if (m_pCastScreenRender == nullptr) m_pCastScreenRender = NewCastScreenRender();
  if (m_pCastScreenRender == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::InitCastScreenRender, m_pCastScreenRender is nullptr ";
    return SS_ERR_INVALIDSTATE;
  }
  // The caller gets Init's result, but the paint properties are applied whatever that result is.
  const uint32_t ret = m_pCastScreenRender->Init(m_pCallback, m_dwDevice, m_pTrack, GetUserNo());
  const SsPaintProp prop = CSsSetting::GetInstance()->GetPaintProp(GetUserNo());
  m_pCastScreenRender->SetPaintProp(&prop);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::InitCastScreenRender [Share] ";
  return ret;
}

uint32_t CSsRoleSharer::StartCastScreenHandler() {
  // Another device type or a missing preparation is not an error: the share goes on without a cast
  // view.
  if (GetDeviceType() != SS_DEVICE_TYPE_MEETING_ROOM || castFrameData == nullptr || m_pCastScreenRender == nullptr) {
    return SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StartCastScreenHandler [Share] rendering:"
                             << SsSharerBool(castRendering.load());
  // A new position wakes the view so the cursor moves without waiting for
  // the next picture.
  if (m_pCastCursorPlayer != nullptr) {
    m_pCastCursorPlayer->Start(this, &CSsRoleSharer::CastScreenRenderFrameCallBack, 1);
  }
  // Restarts the redraw clock, so the first pass does not measure from a picture drawn in an
  // earlier share.
  lastCastRenderTick = get_tick_count();
  const uint32_t ret = StartTaskOf(m_pTaskCastScreen, SS_TASK_CAST_SCREEN, "CASTSCREEN");
  SS_SHARER_LOG(ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR)
      << "<== CSsRoleSharer::StartCastScreenHandler [Share] ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::StopCastScreenHandler() {
  // The task goes first, as its loop reads position and bitmap from the cursor player stopped
  // next.
  if (m_pTaskCastScreen != nullptr) m_pTaskCastScreen->StopTask(MC_INFINITE);
  if (m_pCastCursorPlayer != nullptr) m_pCastCursorPlayer->Stop();
  return SS_OK;
}

// Runs inside EncodeFrame while the source slot is held. Each failure simply leaves the picture
// out of the view; the encoding of the same slot is not affected.
void CSsRoleSharer::CastPicture(const SsFrameSlot& picture) {
  CSsFrameData* ring = castFrameData;
  if (ring == nullptr || !castRendering.load() || picture.pBuffer == nullptr ||
      picture.dwFormat != SS_FRAME_FORMAT_I420) {
    return;
  }
  const uint64_t bytes = ss_sharer_cast::I420Bytes(picture);
  // A slot whose pitch and height describe more bytes than it holds would make the copy read past
  // its end.
  if (bytes > picture.dwSize) return;
  SsFrameSlot* slot = ring->GetFrameToInsert();
  // The ring was sized from the same template as the sharer's: a picture
  // that does not fit (a size change under way) is left out.
  if (slot == nullptr || slot->pBuffer == nullptr || bytes > slot->dwSize) return;
  if (memcpy_s(slot->pBuffer, slot->dwSize, picture.pBuffer, static_cast<size_t>(bytes)) != EOK) return;
  // The geometry travels with the bytes, because the pitch decides where the chroma planes begin.
  // SetFrameInserted comes last, after the slot is completely filled.
  slot->dwWidth = picture.dwWidth;
  slot->dwHeight = picture.dwHeight;
  slot->dwLineSize = picture.dwLineSize;
  slot->dwBitCount = picture.dwBitCount;
  slot->dwFormat = picture.dwFormat;
  slot->dwTime = get_tick_count();
  ring->SetFrameInserted(slot);
}

void CSsRoleSharer::CastScreenRenderTask() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::CastScreenRenderTask  [Share]. taskStateCastScreenRenderskState:"
                             << castRenderTaskState.load();
  uint32_t lastPrint = get_tick_count();
  const CSsTask* task = m_pTaskCastScreen;
  // The task's stop request counts only when this loop runs on that task's own thread; on another
  // thread castRenderTaskState alone ends it.
  const auto stopAsked = [task] {
    return task != nullptr && pthread_equal(task->GetThreadId(), pthread_self()) && task->IsStopRequested();
  };
  while (castRenderTaskState.load() != 0 && !stopAsked()) {
    if (!castRendering.load()) {
      std::unique_lock<std::mutex> hold(castRenderingMutex);
      // The predicate covers spurious wake-ups and looks at the two flags, not at stopAsked, so a
      // parked task is ended through SetCastRenderTaskState(0).
      castRenderingCv.wait(hold, [&] { return castRendering.load() || castRenderTaskState.load() == 0; });
      if (castRenderTaskState.load() == 0) break;
      SS_SHARER_LOG(MC_LOG_INFO) << "CastScreenRenderTask" << " cast screen rendering waked up";
    }
    const uint32_t begin = get_tick_count();
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
    if (begin - lastPrint >= SS_SHARER_RENDER_PRINT_MS) {
      PrintCastScreenRenderInfo();
      lastPrint = begin;
    }
    CastScreenRenderFrame();
    mc_sleep_ms(SsRenderSleep(get_tick_count() - begin));
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::CastScreenRenderTask  [Share].";
}

uint32_t CSsRoleSharer::CastScreenRenderFrame() {
  if (castFrameData == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E==" << "CastScreenRenderFrame" << " [sharer] iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  if (GetMajorState() != SS_MAJOR_STATE_RUNNING) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E==" << "CastScreenRenderFrame" << " [sharer] MAJOR_STATE: " << GetMajorState();
    return SS_ERR_INVALIDSTATE;
  }
  // A wait of 0 means no signal came. The pass then ends early unless the last draw is at least
  // SS_SHARER_RENDER_REDRAW_MS old, so a still screen is redrawn from time to time.
  if (castFrameEvent.wait(SS_SHARER_RENDER_PERIOD_MS) == 0 &&
      get_tick_count() - lastCastRenderTick < SS_SHARER_RENDER_REDRAW_MS) {
    return SS_OK;
  }
  // Cleared before the picture is taken: a signal that arrives during the drawing stays set and
  // starts the next pass without delay.
  castFrameEvent.reset();
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (major != SS_MAJOR_STATE_RUNNING || sub != SS_SUB_STATE_NONE) {
    SS_SHARER_LOG(MC_LOG_WARNING) << "E== " << "CastScreenRenderFrame" << " [sharer] Major = " << major
                                  << ", Sub = " << sub;
    return SS_ERR_INVALIDSTATE;
  }
  if (m_pCastScreenRender == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::CastScreenRenderFrame(), m_pCastScreenRender is nullptr";
    return SS_ERR_INVALIDSTATE;
  }
  // From here on the slot has to go back through SetFrameHandled, which is reached after a failed
  // draw too.
  SsFrameSlot* picture = castFrameData->GetFrameToHandle();
  if (picture == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== " << "CastScreenRenderFrame" << " [sharer], Call GetFrameToHandle failed! Time:"
                                << get_tick_count() - lastCastRenderTick;
    return SS_ERR_INVALIDSTATE;
  }
  const uint32_t position = m_pCastCursorPlayer != nullptr ? m_pCastCursorPlayer->GetPositionWord() : 0;
  CSsCursorBitmap* bitmap = m_pCastCursorPlayer != nullptr ? m_pCastCursorPlayer->GetBitmap() : nullptr;
  const uint32_t ret = m_pCastScreenRender->RendeFrame(picture, position, bitmap, 0, nullptr);
  if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "E== CastScreenRenderFrame [sharer] RendeFrame failed, ret:" << ret;
  castFrameData->SetFrameHandled(picture);
  // Moved forward on failure as well, so a failed draw is tried again at the next signal or redraw
  // period and not in a tight loop.
  lastCastRenderTick = get_tick_count();
  return ret;
}

// Given to both the ring and the cursor player, with the sharer as owner. It just sets
// castFrameEvent, so the drawing stays on the task's thread and not on the caller's.
int CSsRoleSharer::CastScreenRenderFrameCallBack(void* owner, int value) {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "==> " << "CastScreenRenderFrameCallBack" << " [sharer] handle addr "
                              << SsLogPtr(owner) << " Parm: " << value;
  if (owner == nullptr) {
    SS_SHARER_LOG(MC_LOG_DEBUG) << "<== " << "CastScreenRenderFrameCallBack" << " [sharer] handle is null  ret: "
                                << SS_ERR_NULL_ARG;
    return static_cast<int>(SS_ERR_NULL_ARG);
  }
  static_cast<CSsRoleSharer*>(owner)->castFrameEvent.set();
  SS_SHARER_LOG(MC_LOG_DEBUG) << "<== " << "CastScreenRenderFrameCallBack" << " [sharer] ret: " << 0;
  return 0;
}

void CSsRoleSharer::PrintCastScreenRenderInfo() {
  if (m_pCastScreenRender == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "== CSsRoleSharer::PrintCastScreenRenderInfo [Share] m_pCastScreenRender is NULL";
    return;
  }
  // The counters are read one after another while drawing may go on, so the line is not an exact
  // snapshot.
  SS_SHARER_LOG(MC_LOG_INFO) << "== CSsRoleSharer::PrintCastScreenRenderInfo [Share] render Frame success:"
                             << m_pCastScreenRender->dwRenderCount.load()
                             << ", failed:" << m_pCastScreenRender->dwRenderFailCount.load()
                             << ", W*H:" << m_pCastScreenRender->m_dwViewStreamWidth.load() << "*"
                             << m_pCastScreenRender->m_dwViewStreamHeight.load();
}
