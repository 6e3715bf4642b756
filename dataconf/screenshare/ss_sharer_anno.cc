// The sharer's annotation start and end: the share pauses, the annotation
// layer starts over the newest captured picture and the RENDER task shows
// the annotated picture; the end undoes it in the opposite order. Each step
// is a journal line so a failed start or stop can be followed in the log.
#include <string>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_sharer_journal.h"

// Runs the sharer's side of an annotation session. The two BeginAnno overloads record whether the
// background is dynamic and pass the work to BeginAnnoBase, which pauses sending, announces the
// new sub state, hands a captured frame to the annotation layer through StartAnnoModel and then
// starts rendering. EndAnno and EndAnnoNew both go through EndAnnoBase, which stops rendering and
// resumes the share. The sub state in the share record links the two halves: it decides whether a
// begin or end has work to do, and a changed copy of that record is what gets signalled to the
// others.
#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Starts with a comma because callers append it after a first field and close the bracket
// themselves: 2, 1, 3 gives ", MajorState:2, SubState:1, ShareType:3". The order here is major,
// sub, type, while GetShareState fills type, major, sub. All are uint32_t, so a swapped argument
// would compile without complaint.
std::string StateDetail(uint32_t major, uint32_t sub, uint32_t type) {
  return ", MajorState:" + std::to_string(major) + ", SubState:" + std::to_string(sub) +
         ", ShareType:" + std::to_string(type);
}

int32_t LevelOf(uint32_t ret) { return ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR; }

}  // namespace

// Guarded entry: it answers from the current state before touching anything, so BeginAnnoBase runs
// only for a share that is not idle and not already being annotated.
uint32_t CSsRoleSharer::BeginAnno() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::BeginAnno()...[Share] ";
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (m_pState == nullptr || major == SS_MAJOR_STATE_IDLE) {
    SsAnnoStartJournal(SS_ANNO_START_NO_SHARE,
                       "[Ret:" + std::to_string(SS_ERR_INVALIDSTATE) + StateDetail(major, sub, type) + "]",
                       MC_LOG_ERROR);
    return SS_ERR_INVALIDSTATE;
  }
  // A repeated begin counts as success and returns before BeginAnnoBase, so the share is not
  // paused, nor the annotation layer started, a second time.
  if (major == SS_MAJOR_STATE_RUNNING && sub == SS_SUB_STATE_ANNO) {
    SsAnnoStartJournal(SS_ANNO_START_ALREADY, "[Ret:0" + StateDetail(major, sub, type) + "]");
    return SS_OK;
  }
  SsAnnoStartJournal(SS_ANNO_START_BEGIN, "[m_bDynamicBg:" + std::to_string(m_bDynamicBg) +
                                              ", m_bSettingDynamicBg:" + std::to_string(m_bSettingDynamicBg) +
                                              StateDetail(major, sub, type) + "]");
  // The comparison and the || bind tighter than ?:, so either source alone gives 1: m_bDynamicBg 0
  // with the PPT setting at 1 yields 1, both at 0 yield 0. The value stays in the member because
  // EndAnno reports it later.
  m_bAnnoBeginDynamicBgCap =
      m_bDynamicBg != 0 || CSsSetting::GetInstance()->GetSupportAnnoFollowPPTScreening() != 0 ? 1 : 0;
  const uint32_t ret = BeginAnnoBase("BeginAnnoBase()");
  TrackBeginAnno(ret, m_bAnnoBeginDynamicBgCap);
  SsAnnoStartJournal(SS_ANNO_START_END, SsRet(ret));
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::BeginAnno()...[Share]  ret:" << ret
                             << ", m_bAnnoBeginDynamicBgCap:" << m_bAnnoBeginDynamicBgCap;
  return ret;
}

// The argument is unnamed and unused; it just selects this overload. Unlike BeginAnno() it has no
// early return for an idle or already annotated share, so the caller decides when the call is
// valid.
uint32_t CSsRoleSharer::BeginAnno(uint32_t) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::BeginAnno...[Share] ";
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  SsAnnoStartJournal(SS_ANNO_START_BEGIN, "[m_bDynamicBg:" + std::to_string(m_bDynamicBg) +
                                              ", m_bSettingDynamicBg:" + std::to_string(m_bSettingDynamicBg) +
                                              StateDetail(major, sub, type) + "]");
  m_bAnnoBeginDynamicBgCap =
      m_bDynamicBg != 0 || CSsSetting::GetInstance()->GetSupportAnnoFollowPPTScreening() != 0 ? 1 : 0;
  // The name is used for log lines only; the missing parentheses tell this overload apart from
  // BeginAnno() in the log.
  const uint32_t ret = BeginAnnoBase("BeginAnnoBase");
  if (ret == SS_OK) SetSubState(SS_SUB_STATE_ANNO);
  TrackBeginAnno(ret, m_bAnnoBeginDynamicBgCap);
  SsAnnoStartJournal(SS_ANNO_START_END, SsRet(ret));
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::BeginAnno...[Share]  ret:" << ret
                             << ", m_bAnnoBeginDynamicBgCap:" << m_bAnnoBeginDynamicBgCap;
  return ret;
}

// Most steps are best effort: a failed pause, dispatcher call, signal, model start or InitRender
// is logged and the sequence goes on. Past the m_pAnno check, the result is that of
// StartRenderHandler alone.
uint32_t CSsRoleSharer::BeginAnnoBase(const char* name) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::" << name << "...[Share] ";
  const uint32_t paused = Pause();
  SsAnnoStartJournal(SS_ANNO_START_PAUSE_TASK, SsRet(paused));
  SsAnnoStartJournal(SS_ANNO_START_SKIP_WND, SS_DETAIL_NULL);
  {
    // The pointer is loaded and used inside the same locked scope; keep both there. The lock is
    // dropped before the dispatcher is called.
    std::lock_guard<std::mutex> use(m_cursorUse);
    if (CSsCursorSender* cursor = m_pCursor.load()) cursor->SetCursorPauseSendFlag(true);
  }
  if (m_pDispatcher != nullptr) {
    const uint32_t d = m_pDispatcher->OnAnnoBegin(GetUserNo(), 1);
    if (d != SS_OK) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::" << name << ",[Share] Call OnAnnoBegin failed! ret:" << d;
    }
    SsAnnoStartJournal(SS_ANNO_START_SET_SUB_STATE, SsRet(d));
  } else {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::" << name << "[Share], m_pDispatcher is NULL!  ";
  }
  // This also writes the annotation sub state into the share record, so it has to come before
  // CallBackCurrentState below reports the state.
  const uint32_t signal = SendStartAnnoSingnal();
  SsAnnoStartJournal(SS_ANNO_START_SEND_SIGNAL, SsRet(signal), LevelOf(signal));

  // The newest captured picture becomes the background. The ring's slot
  // lock is held until the slot goes back, and the ENCODE task needs that
  // lock after the resume: every path below hands the slot back.
  SsFrameSlot* background = m_pFrameData != nullptr ? m_pFrameData->GetFrameToHandle() : nullptr;
  if (background != nullptr) {
    SsAnnoStartJournal(SS_ANNO_START_BACKGROUND,
                       "[Ret:0, pBuffer:" + std::to_string(SsLogPtr(background->pBuffer)) +
                           ", BGW:" + std::to_string(background->dwWidth) +
                           ", BGH:" + std::to_string(background->dwHeight) + "]");
  } else {
    SsAnnoStartJournal(SS_ANNO_START_BACKGROUND, "[Ret:0, pBuffer:NULL]");
  }
  if (m_pAnno == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::" << name << " m_pAnno is NULL!";
    if (background != nullptr) m_pFrameData->SetFrameHandled(background);
    return SS_ERR_NULL_ARG;
  }
  const uint32_t model = StartAnnoModel(name, background);
  // StartAnnoModel has returned by now, so the picture is no longer needed here. Do not read
  // background after this line, as the slot is back with the ring.
  if (background != nullptr) m_pFrameData->SetFrameHandled(background);

  CallBackCurrentState();
  SsAnnoStartJournal(SS_ANNO_START_CALLBACK, SsRet(model));
  const uint32_t render = InitRender();
  SsAnnoStartJournal(SS_ANNO_START_INIT_RENDER, SsRet(render));
  if (render != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::" << name << ",[Share] Call InitRender failed! ret:" << render;
  }
  const uint32_t ret = StartRenderHandler();
  if (ret != SS_OK) {
    SsAnnoStartJournal(SS_ANNO_START_RENDER, SsRet(ret), MC_LOG_ERROR);
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::" << name
                                << ",[Share] Call StartRenderHandler failed! ret:" << ret;
  } else {
    // The task id is for the journal; 0 means there is no render task object to ask.
    const unsigned long taskId =
        m_pTaskRender != nullptr ? static_cast<unsigned long>(m_pTaskRender->GetThreadId()) : 0;
    SsAnnoStartJournal(SS_ANNO_START_RENDER, "[Ret:0, TaskID:" + std::to_string(taskId) + "]");
  }
  // Raised after the attempt to start the handler, on the failure branch as well.
  SetAnnoUpdateEvent();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::" << name << "...[Share]  ret:" << ret;
  return ret;
}

// Needs a non-null m_pAnno, which BeginAnnoBase checks first. background may be null and is passed
// on as it is.
uint32_t CSsRoleSharer::StartAnnoModel(const char* name, const SsFrameSlot* background) {
  uint32_t ppiX = 0, ppiY = 0;
  CSsAnnotation::GetLocalPPI(&ppiX, &ppiY);
  SsRenderSize android{};
  CSsSetting::GetInstance()->GetAndroidRenderSize(&android);
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  SsShareState record = ReadRecord();
  DsSize share{static_cast<int32_t>(record.wWidth), static_cast<int32_t>(record.wHeight)};
  // One bad dimension voids both: 1920 x 0 becomes 0 x 0, so the annotation layer gets either a
  // full size or none.
  if (share.cx < 1 || share.cy < 1) share = DsSize{0, 0};
  const DsSize render{android.x, android.y};
  m_pAnno->SetAnnotFollowPPTScreening(CSsSetting::GetInstance()->GetSupportAnnoFollowPPTScreening());
  m_pAnno->SetMyUserNo(GetUserNo());
  // Packs both values into one word, X in the low 16 bits and Y in the high 16: 96 and 96 give
  // 0x00600060. The mask keeps a large X from spilling into Y.
  const uint32_t ppi = (ppiX & 0xFFFFu) | (ppiY << 16);
  const uint32_t ret = m_pAnno->BeginAnno(background, ppi, share, &render, 1, nullptr, 0, false, 0, 0, nullptr,
                                          nullptr, nullptr);
  SsAnnoStartJournal(SS_ANNO_START_MODEL, "[Ret:" + std::to_string(ret) + ", PpiX:" + std::to_string(ppiX) +
                                              ", PpiY:" + std::to_string(ppiY) + ", sizeX:" + std::to_string(share.cx) +
                                              ", sizeY:" + std::to_string(share.cy) +
                                              ", AndroidX:" + std::to_string(render.cx) +
                                              ", AndroidY:" + std::to_string(render.cy) + "]");
  // 1.0 is the starting value handed to GetScaleFactor. Without a capturer the annotation layer's
  // scale is left untouched.
  double fx = 1.0, fy = 1.0;
  if (m_pCap != nullptr) {
    m_pCap->GetScaleFactor(&fx, &fy);
    m_pAnno->SetScaleFactor(fx, fy);
  }
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::" << name << ",[Share] Call BeginAnno failed! ret:" << ret;
  }
  return ret;
}

uint32_t CSsRoleSharer::EndAnno(uint32_t sendSignal) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::EndAnno()...[Share] , iRet:" << 0;
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  // Captures by reference, but major, sub and type are read once above, so each stop line shows
  // the state as it was before EndAnnoBase changed it.
  const auto detail = [&](uint32_t r) {
    return "[Ret:" + std::to_string(r) + ", SendSingnal:" + std::to_string(sendSignal) +
           ", m_bAnnoBeginDynamicBgCap:" + std::to_string(m_bAnnoBeginDynamicBgCap) + StateDetail(major, sub, type) +
           "]";
  };
  if (m_pState == nullptr || major == SS_MAJOR_STATE_IDLE) {
    SsAnnoStopJournal(SS_ANNO_STOP_NO_SHARE, detail(SS_ERR_INVALIDSTATE), MC_LOG_ERROR);
    return SS_ERR_INVALIDSTATE;
  }
  // Ending an annotation that is not running is a success with no effect: no signal, no resume,
  // and the root key and cursor setting below are left alone.
  if (major == SS_MAJOR_STATE_RUNNING && sub == SS_SUB_STATE_NONE) {
    SsAnnoStopJournal(SS_ANNO_STOP_NOT_STARTED, detail(0));
    return SS_OK;
  }
  SsAnnoStopJournal(SS_ANNO_STOP_BEGIN, detail(0));
  const uint32_t ret = EndAnnoBase(sendSignal);
  SsAnnoStopJournal(SS_ANNO_STOP_END, SsRet(ret));
  // Comes after EndAnnoBase, which still calls OnAnnoEnd on this dispatcher for the same user.
  if (m_pDispatcher != nullptr) m_pDispatcher->DestoryRootKey(GetUserNo());
  TrackEndAnno(ret);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::EndAnno()...[Share]  ret:" << ret;
  // The setting is passed as an address and a size, so the zero needs a variable. It is written
  // whatever EndAnnoBase returned.
  const uint32_t off = 0;
  CSsSetting::GetInstance()->SetPauseAnnotCursorCapture(&off, sizeof(off));
  return ret;
}

// Goes straight to EndAnnoBase without looking at the share state; the idle and not-started
// answers belong to EndAnno.
uint32_t CSsRoleSharer::EndAnnoNew(uint32_t sendSignal) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::EndAnnoNew...[Share] , iRet:" << 0;
  const uint32_t ret = EndAnnoBase(sendSignal);
  SsAnnoStopJournal(SS_ANNO_STOP_END, SsRet(ret));
  TrackEndAnno(ret);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::EndAnnoNew...[Share]  ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::EndAnnoBase(uint32_t sendSignal) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::EndAnnoBase()...[Share] , iRet:" << 0;
  // Exactly 1 sends the signal; any other value, 2 included, ends the annotation locally without
  // telling the others.
  if (sendSignal == 1) SendStopAnnoSingnal();
  SetSubState(SS_SUB_STATE_NONE);
  // Stop the handler before undoing the render set-up, the reverse of InitRender then
  // StartRenderHandler at the start, so that no running handler is left with a torn-down renderer.
  StopRenderHandler();
  UninitRender(0);
  uint32_t ret = ResumeTask();
  if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::EndAnnoBase(),[Share] Call ResumeTask failed! ret:" << ret;
  {
    std::lock_guard<std::mutex> use(m_cursorUse);
    if (CSsCursorSender* cursor = m_pCursor.load()) cursor->SetCursorPauseSendFlag(false);
  }
  // ResumeCapture reports a bool, so its failure is logged and does not change ret.
  if (m_pCap != nullptr && !m_pCap->ResumeCapture()) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::EndAnnoBase(),[Share] Call ResumeCapture failed!";
  }
  if (m_pAnno != nullptr) {
    ret = m_pAnno->EndAnno(1);
    if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::EndAnnoBase(),[Share] Call EndAnno failed! ret:" << ret;
  }
  if (m_pDispatcher != nullptr) {
    ret = m_pDispatcher->OnAnnoEnd(GetUserNo(), 1);
    if (ret != SS_OK) SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::EndAnnoBase(),[Share] Call OnAnnoEnd failed! ret:" << ret;
  }
  // Called after the sub state is cleared and the teardown steps have been tried, even if some of
  // them failed.
  CallBackCurrentState();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::EndAnnoBase()...[Share]  ret:" << ret;
  return ret;
}

// Updates the share record first and tells the others only if that worked. The journal line is
// written in both cases.
uint32_t CSsRoleSharer::SendStartAnnoSingnal() {
  if (m_pState == nullptr) return SS_ERR_INVALIDSTATE;
  const uint32_t ret = m_pState->SetSubState(GetUserNo(), SS_SUB_STATE_ANNO);
  SsShareState copy = ReadRecord();
  copy.dwSubState = SS_SUB_STATE_ANNO;
  uint32_t x = 0, y = 0;
  // One call gives two forms: the return value goes into the signalled record, while x and y serve
  // the journal line.
  copy.dwPPI = CSsAnnotation::GetLocalPPI(&x, &y);
  SsAnnoStartJournal(SS_ANNO_START_NOTIFY_SESSION,
                     "[Ret:" + std::to_string(ret) + ", MajorState:" + std::to_string(copy.dwMajorState) +
                         ", SubState:1, ShareType:" + std::to_string(copy.dwShareType) +
                         ", PPI:" + std::to_string(copy.dwPPI) + "], LocalPPI=[" + std::to_string(x) + ", " +
                         std::to_string(y) + "]");
  if (ret == SS_OK) SendStateIndSingnal(copy);
  return ret;
}

// Changes a copy only; the shared record is cleared by SetSubState in EndAnnoBase, after this
// call. With no state object nothing is sent and the result is still SS_OK.
uint32_t CSsRoleSharer::SendStopAnnoSingnal() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::SendStopAnnoSingnal [Share] ";
  if (m_pState != nullptr) {
    SsShareState copy = ReadRecord();
    copy.dwSubState = SS_SUB_STATE_NONE;
    SendStateIndSingnal(copy);
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::SendStopAnnoSingnal [Share]  ret:" << 0;
  }
  return SS_OK;
}
