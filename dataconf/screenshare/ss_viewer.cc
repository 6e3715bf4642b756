/*
 * Runs the receiving side of a screen share: a start announcement becomes frame buffers, a
 * renderer, a decoder and the threads that work on them, and a stop takes them down again.
 * RecvStart goes through StartViewNew to StartTask; Stop goes through OnRecvStopView to StopView,
 * which ends the threads before it releases what they use. The major state, 1 while a view exists,
 * decides whether a start builds and whether a stop tears down. Decoder and renderer report
 * through static callbacks that turn their user value back into the viewer, which passes most news
 * on with Notify.
 */
#include "dataconf/screenshare/ss_viewer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_controller.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"

// The numbered step lines use MC_LOG directly instead, so that they begin with the "[O]" that
// StepHead writes.
#define SS_VIEWER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace ss_viewer {

// The totals are only the number after the slash in a step line and control nothing; a step added
// to either sequence needs its total changed by hand.
constexpr uint8_t kStartSteps = 12;
constexpr uint8_t kStopSteps = 13;
// Printed as 99/13 when a stop arrives and there is no view, so the line cannot be taken for one
// of the regular steps.
constexpr uint8_t kStepOutside = 99;

// Builds the front of a step line and leaves a bracket open for the caller's text: step 3 of 12
// with the start trail gives "[O][Viewer][Start][Step][3/12][", and LogStartStep adds "init
// buffer][Ret:0]". Two 8-bit numbers need at most 8 characters with the slash and the terminator,
// so the buffer of 16 holds them.
std::string StepHead(const char* trail, uint8_t step, uint8_t total) {
  char numbers[16];
  snprintf(numbers, sizeof(numbers), "%hhu/%hhu", step, total);
  return std::string("[O]") + trail + numbers + "][";
}

}  // namespace ss_viewer

CSsRoleViewer::CSsRoleViewer() = default;

CSsRoleViewer::~CSsRoleViewer() {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::~CSsRoleViewer() begin";
  // The tasks end before the objects they draw with go: the base would
  // otherwise wait for them only after this part of the viewer is gone.
  m_dwTaskState.store(SS_TASK_STATE_NULL);
  for (CSsTask* task : {m_pTaskRender, m_pTaskDecode, m_pTaskMediaDot}) {
    if (task != nullptr) task->StopTask(MC_INFINITE);
  }
  // The render thread has ended by now, so the cursor player it was started with can go.
  delete m_pCursorPlayer;
  m_pCursorPlayer = nullptr;
  delete m_pController;
  m_pController = nullptr;
  // Uninit comes first, while m_pDecoder still points to the decoder; TakeDecoder then clears the
  // pointer under decoderLock before the object is deleted.
  if (m_pDecoder != nullptr) m_pDecoder->Uninit();
  delete TakeDecoder();
  if (m_pRender != nullptr) m_pRender->Uninit(0);
  delete m_pRender;
  m_pRender = nullptr;
  m_dwMouseMoveNum = 0;
  m_dwLastNoFrameLogTime = 0;
  m_bRemoteControl = 0;
  m_bFirstKeyFrame = 0;
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::~CSsRoleViewer() end";
}

// May run more than once: an existing cursor player or controller is kept. A cursor player that
// could not be allocated does not fail the call, because StartRenderHandler tries again when a
// view starts.
uint32_t CSsRoleViewer::Init(SsComponentCallback callback, uint32_t nodeId, CSsNetwork* network, CSsState* state,
                             uint64_t userId) {
  CSsRole::Init(callback, nodeId, network, state, 0, userId);
  m_dwUserId = userId;
  if (m_pCursorPlayer == nullptr) m_pCursorPlayer = new (std::nothrow) CSsCursorPlayer();
  if (m_pCursorPlayer == nullptr) SS_VIEWER_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::Init, m_pCursorPlayer new failed";
  if (m_pController == nullptr) {
    m_pController = new (std::nothrow) CSsControllerIOS();
    if (m_pController != nullptr) m_pController->InitController();
  }
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::Init() ret:" << 0;
  return 0;
}

// A viewer has nothing of its own to share, so the request is refused whatever the motion type.
uint32_t CSsRoleViewer::HandleShareContent(uint32_t motionType) {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::HandleShareContent()...[Share] uiMotionType:" << motionType;
  return SS_ERR_INVALIDSTATE;
}

void CSsRoleViewer::LogStartStep(uint8_t step, const char* text, uint32_t ret) {
  MC_LOG(ret == 0 ? MC_LOG_INFO : MC_LOG_ERROR) << ss_viewer::StepHead("[Viewer][Start][Step][", step,
                                                                       ss_viewer::kStartSteps).c_str()
                                                << text << "][Ret:" << ret << "]";
}

void CSsRoleViewer::LogStopStep(uint8_t step, const char* text, uint32_t ret) {
  MC_LOG(ret == 0 ? MC_LOG_INFO : MC_LOG_ERROR) << ss_viewer::StepHead("[Viewer][Stop][Step][", step,
                                                                       ss_viewer::kStopSteps).c_str()
                                                << text << "][Ret:" << ret << "]";
}

// ---- start ----------------------------------------------------------------

uint32_t CSsRoleViewer::RecvStart(const SsRecvStartInfo* info) {
  if (info == nullptr) return SS_ERR_NULL_ARG;
  SetUserNo(info->userNo);
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  if (major == 1) {
    SS_VIEWER_LOG(MC_LOG_INFO) << "CSsRoleViewer::RecvStart eMajorState:" << major;
    return 0;
  }
  // Height goes into the upper 32 bits and width into the lower: 1920 x 1080 becomes
  // 0x0000043800000780. The cast must come before the shift, since a 32-bit value cannot be
  // shifted by 32.
  SetSize((static_cast<uint64_t>(info->height) << 32) | info->width);
  // The state becomes 1 before anything is built and is not taken back here on failure, so a later
  // Stop passes the check in OnRecvStopView and clears up whatever a partial start left.
  SetMajorState(1);
  const uint32_t ret = StartViewNew(info);
  TrackViewStart(ret);
  if (ret == 0) {
    SsRecvAuxInfo aux = {};
    aux.decChannel = CSsSetting::GetInstance()->GetDecChannel();
    aux.decWidth = static_cast<uint16_t>(info->width);
    aux.decHeight = static_cast<uint16_t>(info->height);
    aux.recvParam = info->recvParam;
    aux.userNo = info->userNo;
    SS_VIEWER_LOG(MC_LOG_INFO) << "CSsRoleViewer::RecvStart COMPT_MSG_AS_ON_RECV_AUX decWidth:" << aux.decWidth
                               << ",decHeight:" << aux.decHeight;
    // Sent only after a successful start, with the size and receive parameters from the
    // announcement and the decode channel from the settings.
    Notify(SS_CB_AUX, COMPT_MSG_AS_ON_RECV_AUX, 0, 0, &aux, sizeof(aux));
  }
  if (m_pRender != nullptr) m_pRender->SetAnnouncedSize(info->width, info->height);
  return ret;
}

// Builds the view in the order its parts depend on each other: the frame buffers first, because
// the decoder is given them, then the renderer, the decoder and last the threads that use all
// three. The first failing step ends the start and its code is returned.
uint32_t CSsRoleViewer::StartViewNew(const SsRecvStartInfo* size) {
  if (size == nullptr) return SS_ERR_INVALIDSTATE;
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StartViewNew [View][Task] W:" << size->width
                             << ", H:" << size->height;
  ResetFrameUpdateEvent();
  ResetAnnoUpdateEvent();
  m_wLastCursorX = 1;
  m_wLastCursorY = 1;
  m_dwLastCursorShape = 1;
  uint32_t ret = InitFramePduBuffNew(size);
  LogStartStep(3, "init buffer", ret);
  if (ret != 0) return ret;
  ret = InitRender();
  LogStartStep(4, "init render", ret);
  if (ret != 0) return ret;
  ret = InitDecoderNew(size, 1);
  if (ret != 0) {
    // Only the renderer is undone here. The frame buffers from step 3 stay until StopView calls
    // UninitFrameData.
    UninitRender(0);
    LogStartStep(5, "init decoder", ret);
    if (m_pTrack != nullptr) m_pTrack->InitDecoder(static_cast<int32_t>(ret));
    return ret;
  }
  LogStartStep(5, "init decoder", ret);
  ret = StartTask();
  if (ret != 0) {
    SS_VIEWER_LOG(MC_LOG_ERROR) << "<== CSsRoleViewer::StartViewNew Call StartTask failed! ret:" << ret;
    Notify(SS_CB_STATE, SHCBK_STATE_SHARE_INIT_FAIL, SS_INIT_FAIL_STAGE_TASK, ret, nullptr, 0);
  } else {
    const SsRemoteSize remote = {static_cast<int32_t>(size->width), static_cast<int32_t>(size->height)};
    // The size is recorded only once the tasks run; from then on SetPropViewSize can work out a
    // factor for this sharer.
    CSsSetting::GetInstance()->SetRemoteSize(GetUserNo(), &remote);
    CallBackRemoteScreenSize();
  }
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::StartViewNew [View] iRet:" << ret << ", [Task] Handler:" << 0;
  return ret;
}

uint32_t CSsRoleViewer::InitFramePduBuffNew(const SsRecvStartInfo* size) {
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::InitFramePduBuffNew [View] W:" << size->width
                             << ", H:" << size->height;
  // Four bytes a pixel without row padding: a width of 1920 gives lines of 7680 bytes, and 1080 of
  // them make a slot of 8294400 bytes.
  const uint32_t lineSize = size->width * 32 / 8;
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::InitFramePduBuffNew dwFrameSize = "
                             << size->height * size->width * 4;
  SsFrameSlot tmpl = {};
  tmpl.dwSize = size->height * lineSize;
  tmpl.dwLineSize = lineSize;
  tmpl.dwBitCount = 32;
  tmpl.dwWidth = size->width;
  tmpl.dwHeight = size->height;
  tmpl.dwFormat = 0;
  ResetPduCount();
  // The template describes one slot; InitFrameData gets it together with the number of slots to
  // set up.
  const uint32_t ret = InitFrameData(tmpl, SS_VIEWER_PDU_COUNT, 0);
  if (ret != 0) {
    SS_VIEWER_LOG(MC_LOG_ERROR) << "<== CSsRoleViewer::InitFramePduBuffNew, Call InitFrameData failed! ret:" << ret;
  }
  return ret;
}

// The renderer object outlives a view: StopView only calls its Uninit, and the next start finds it
// here and initialises it again with the current user number. A paint setting stored before the
// start is applied now; without one GetPaintProp supplies zeros.
uint32_t CSsRoleViewer::InitRender() {
  if (m_pRender == nullptr) m_pRender = NewRender(m_dwDevice, GetUserNo(), 0);
  if (m_pRender == nullptr) {
    SS_VIEWER_LOG(MC_LOG_ERROR) << "m_pRender is nullptr";
    return SS_ERR_MISSING;
  }
  const uint32_t ret = m_pRender->Init(m_pCallback, m_dwDevice, m_pTrack, GetUserNo());
  m_pRender->SetCallback(this, &CSsRoleViewer::RenderMsgCallBack);
  const SsPaintProp prop = CSsSetting::GetInstance()->GetPaintProp(GetUserNo());
  m_pRender->SetPaintProp(&prop);
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::InitRender [View] iRet:" << ret;
  return ret;
}

uint32_t CSsRoleViewer::UninitRender(uint32_t reset) {
  return m_pRender != nullptr ? m_pRender->Uninit(reset) : 0;
}

// Creates the decoder on first use or after UninitDecoder deleted it, fills its parameters from
// the settings and initialises it on the frame buffers. InitFramePduBuffNew must have run before,
// as m_pFrameData is handed over here.
uint32_t CSsRoleViewer::InitDecoderNew(const SsRecvStartInfo* size, uint32_t firstStart) {
  if (size == nullptr) return SS_ERR_INVALIDSTATE;
  if (m_pDecoder == nullptr) {
    CSsDecoderQel* decoder = new (std::nothrow) CSsDecoderQel();
    // Only the pointer is set under the lock; the construction stays outside, so other users of
    // decoderLock do not wait for it.
    std::lock_guard<std::mutex> hold(decoderLock);
    m_pDecoder = decoder;
  }
  if (m_pDecoder == nullptr) {
    // The view then starts without decoding.
    SS_VIEWER_LOG(MC_LOG_ERROR) << "<== CSsRoleViewer::InitDecoderNew[View] iRet: " << 0 << ", no decoder";
    return 0;
  }
  CSsSetting* setting = CSsSetting::GetInstance();
  SsCodecCapability codecs[16];
  SsDecodersInfo negotiated = {};
  setting->CopyDecoderInfoRemote(&negotiated, codecs, 16);
  // The words not set below stay 0. This array, `codecs` and `params` are locals, so the pointers
  // passed to Init are good only until this method returns.
  uint32_t rates[SS_DEC_RATE_WORDS] = {};
  rates[0] = setting->GetRemoteMaxBitRate();
  rates[5] = setting->GetDecodeMaxBitRate();
  rates[6] = 64;
  SsDecoderInitParams params = {};
  params.width = size->width;
  params.height = size->height;
  params.reserved = 32;
  params.codecCount = negotiated.ucInfoCount;
  params.codecs = negotiated.pDcodeInfo;
  params.rates = rates;
  params.dering = 0;
  params.bCooperateDetect = setting->GetCooperateDetect();
  params.renderMethod = setting->GetRenderMethod();
  params.surfaceViewHandle = 0;
  params.surfaceId = "";
  params.uiEnableRedundant = firstStart == 1 ? 1 : 0;
  // Set before Init, so a message raised during Init already finds its way to this viewer. The
  // address travels as a 64-bit number, which DecodeMsgCallBack turns back into a pointer.
  m_pDecoder->SetCallback(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)), &CSsRoleViewer::DecodeMsgCallBack);
  const uint32_t ret = m_pDecoder->Init(&params, m_pFrameData, m_pDispatcher);
  // The application learns the stage that failed as well as the code; StartViewNew reports a
  // failure of the tasks in the same way with its own stage.
  if (ret != 0) Notify(SS_CB_STATE, SHCBK_STATE_SHARE_INIT_FAIL, SS_INIT_FAIL_STAGE_DECODER, ret, nullptr, 0);
  m_pDecoder->SetHookEnable(setting->GetCaptureTrace());
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::InitDecoderNew[View] iRet: " << ret;
  return ret;
}

uint32_t CSsRoleViewer::StartTask() {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StartTask [View] m_dwTaskState:" << m_dwTaskState.load();
  // StopTask leaves the state at NULL and the stop event set. Both are put back before the first
  // thread starts, or a new thread could still act on the previous stop.
  m_dwTaskState.store(SS_TASK_STATE_RUNNING);
  ResetStopEvent();
  uint32_t ret = StartDecodeHandler();
  LogStartStep(6, "start decoder", ret);
  if (ret != 0) return ret;
  ret = StartRenderHandler();
  LogStartStep(7, "start render", ret);
  if (ret != 0) return ret;
  ret = StartMediaDotHandler();
  if (ret != 0) {
    SS_VIEWER_LOG(MC_LOG_ERROR) << "<== CSsRoleViewer::StartTask [Share], Call StartMediaDotHandler failed! ret:" << ret;
    return ret;
  }
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::StartTask [Share], Call StartMediaDotHandler success, taskid = "
                             << static_cast<unsigned long long>(m_pTaskMediaDot->GetThreadId());
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::StartTask() [View] ret:" << 0;
  return 0;
}

// The task object is kept after a stop and started again for the next view, so it is allocated
// only once. The cursor player gets a second chance here if Init could not create it.
uint32_t CSsRoleViewer::StartRenderHandler() {
  if (m_pTaskRender == nullptr) {
    m_pTaskRender = new (std::nothrow) CSsTask(SS_TASK_RENDER, this);
    if (m_pTaskRender == nullptr) return SS_ERR_ALLOC;
  }
  m_pTaskRender->SetThreadName("RENDER");
  const uint32_t started = m_pTaskRender->StartTask();
  if (started != 0) SS_VIEWER_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::StartRenderHandler(), Call StartTask failed! ret:" << started;
  if (m_pCursorPlayer == nullptr) {
    m_pCursorPlayer = new (std::nothrow) CSsCursorPlayer();
    if (m_pCursorPlayer == nullptr) return SS_ERR_ALLOC;
  }
  const uint32_t ret = m_pCursorPlayer->Start(this, &CSsRole::RenderUpdateCallback, 0);
  if (ret != 0) SS_VIEWER_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::StartRenderHandler(), Call Start failed! ret:" << ret;
  // A placeholder without a time stamp: the player ignores it.
  return m_pCursorPlayer->InputPosition(SS_CURSOR_SHAPE_HIDDEN, 0, 0, 255, 0, false, true);
}

// ---- stop -------------------------------------------------------------------

uint32_t CSsRoleViewer::Stop(uint32_t, uint32_t isResetView) {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::Stop...";
  if (m_pState == nullptr) return SS_ERR_UNKNOWN_USER;
  const uint32_t ret = OnRecvStopView(isResetView);
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::Stop... iRet:" << ret;
  return ret;
}

// Gives up remote control first, even if it turns out that no view exists. With a view it then
// releases everything, sets the major state to 0 and tells the application, in that order.
uint32_t CSsRoleViewer::OnRecvStopView(uint32_t isResetView) {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::OnRecvStopView() [View]. isResetView: " << isResetView;
  if (m_bRemoteControl.load()) ClearPrivilege();
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  LogStopStep(2, "stop view begin", 0);
  if (major != 1) {
    MC_LOG(MC_LOG_ERROR) << ss_viewer::StepHead("[Viewer][Stop][Step][", ss_viewer::kStepOutside, ss_viewer::kStopSteps).c_str()
                         << "stop failed, No View exist][Ret:" << SS_ERR_INVALIDSTATE << ", Major:" << major
                         << ", Sub:" << sub << ", Type:" << type << "]";
    SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::OnRecvStopView() [View] iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  LogStopStep(3, "clear privilege", 0);
  StopView(isResetView);
  uint32_t ret = SetMajorState(0);
  if (ret != 0) SS_VIEWER_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::OnRecvStopView(), Call SetMajorState failed! ret:" << ret;
  LogStopStep(11, "set view state", ret);
  // Reads the state back from GetShareState, so it must follow SetMajorState; called earlier it
  // would still report major state 1.
  CallBackCurrentState();
  LogStopStep(12, "callback to app for view state", 0);
  LogStopStep(13, "stop view end", ret);
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::OnRecvStopView() [View] ret:" << ret;
  return ret;
}

// Tears the view down but leaves the major state to the callers, OnRecvStopView and RoleChange.
// Failures on the way are logged and do not cut the teardown short; the result is always 0.
uint32_t CSsRoleViewer::StopView(uint32_t isResetView) {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StopView() [View][Task] Handler:" << 0;
  m_stopEvent.set();
  m_stopEvent.reset();
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StopView()...Type:" << type << ", Major:" << major << ", Sub:" << sub;
  // An annotation in progress is ended while the threads and the renderer still exist. Step 4 is
  // logged on both branches, so the numbering has no gap.
  if (sub == SS_SUB_STATE_ANNO) {
    MC_LOG(MC_LOG_INFO) << ss_viewer::StepHead("[Viewer][AnnoStop][Step][", 1, 7).c_str()
                        << "stop view call stop annotation][NULL]";
    LogStopStep(4, "stop view annotation", OnRecvStopAnno(0));
  } else {
    LogStopStep(4, "skip stop view annotation", 0);
  }
  // The threads must end before the three releases below, because they work with the renderer, the
  // decoder and the frame slots.
  const uint32_t ret = StopTask();
  if (ret != 0) SS_VIEWER_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::StopView(), Call StopTask failed! ret:" << ret;
  // Must stay between StopTask and UninitDecoder: the counters are final once the threads have
  // ended, and they are gone once the decoder is deleted.
  StopTrackLog(ret);
  UninitRender(isResetView);
  LogStopStep(8, "uninit render", ret);
  UninitDecoder();
  LogStopStep(9, "uninit decoder", 0);
  // Comes after the decoder, which was given m_pFrameData in its Init.
  UninitFrameData();
  LogStopStep(10, "uninit buffer", 0);
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::StopView(), Call UninitFrameData !";
  m_dwMouseMoveNum = 0;
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::StopView() ret:" << 0 << ", [View][Task] Handler:" << 0;
  return 0;
}

// Ends the threads in the order media dot, decoder, renderer. Only the render result is returned;
// StopView logs it and passes it on to StopTrackLog.
uint32_t CSsRoleViewer::StopTask() {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::StopTask() [View] m_dwTaskState:" << m_dwTaskState.load();
  m_dwTaskState.store(SS_TASK_STATE_NULL);
  m_stopEvent.set();  // MediaDot waits on it between its rounds
  const uint32_t dot = StopMediaDotHandler();
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::StopTask() StopMediaDotHandler ret:" << dot;
  StopDecodeHandler();
  LogStopStep(5, "stop decoder", 0);
  const uint32_t ret = StopRenderHandler();
  LogStopStep(7, "stop render", ret);
  return ret;
}

// Waits without a time limit for the render thread and then stops the cursor player. Neither being
// there is not an error: a start that failed early never created the task.
uint32_t CSsRoleViewer::StopRenderHandler() {
  if (m_pTaskRender != nullptr) {
    m_pTaskRender->StopTask(MC_INFINITE);
  } else {
    SS_VIEWER_LOG(MC_LOG_WARNING) << "=== CSsRoleViewer::StopRenderHandler()  m_pTaskRender is NULL.";
  }
  if (m_pCursorPlayer == nullptr) {
    SS_VIEWER_LOG(MC_LOG_WARNING) << "=== CSsRoleViewer::StopRenderHandler()  m_pCursorPlayer is NULL.";
    return 0;
  }
  const uint32_t ret = m_pCursorPlayer->Stop();
  if (ret != 0) SS_VIEWER_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::StopRenderHandler(), Call Stop failed! ret:" << ret;
  return ret;
}

// Sums up the view for the tracking record from the decoder's and the renderer's counters.
void CSsRoleViewer::StopTrackLog(uint32_t stopResult) {
  uint32_t rtp = 0, frames = 0, renders = 0;
  uint32_t decodeResult = 255, renderResult = 255;
  if (m_pDecoder != nullptr) {
    rtp = m_pDecoder->dwRtpInputCount;
    frames = m_pDecoder->dwFrameOutputCount;
    // The tests follow the path of the data, so the code names the first stage that produced
    // nothing: 1 for no packets, 2 for packets but no frame, then 0 or 3 by the black-picture
    // state. With 500 packets and no frames the result is 2. 255 stays when there is no decoder or
    // its black state is neither yes nor no.
    if (rtp == 0) {
      decodeResult = 1;
    } else if (frames == 0) {
      decodeResult = 2;
    } else if (m_pDecoder->dwBlackState == SS_DEC_BLACK_NO) {
      decodeResult = 0;
    } else if (m_pDecoder->dwBlackState == SS_DEC_BLACK_YES) {
      decodeResult = 3;
    }
  }
  if (m_pRender != nullptr) {
    renders = m_pRender->dwRenderCount.load();
    const uint32_t black = m_dwRenderLastBlack.load();
    // The numbers differ from the decoder's: a black last picture is 2 here and 3 there, and 1
    // means that nothing was drawn.
    if (renders == 0) {
      renderResult = 1;
    } else if (black == SS_RENDER_LAST_BLACK_NO) {
      renderResult = 0;
    } else if (black == SS_RENDER_LAST_BLACK_YES) {
      renderResult = 2;
    }
  }
  SS_VIEWER_LOG(MC_LOG_INFO) << "dwRecvRtpSuccess: " << rtp << ",dwDecodeFrameSucces: " << frames
                             << ", renderResult: " << renderResult << ",dwRenderSuccess: " << renders
                             << ", m_dwRenderLastBlack: " << m_dwRenderLastBlack.load();
  // A view counts as good only when both results are 0, so an undecided 255 on either side counts
  // as failed.
  const uint32_t failed = (decodeResult == 0 && renderResult == 0) ? 0 : 1;
  TrackViewStop(stopResult, failed, decodeResult, renderResult);
}

// Takes the decoder out of the viewer and hands its ownership to the caller, who deletes it after
// the lock is released. Code that holds decoderLock for as long as it uses m_pDecoder finds either
// a decoder not yet deleted or null.
CSsDecoderQel* CSsRoleViewer::TakeDecoder() {
  std::lock_guard<std::mutex> hold(decoderLock);
  CSsDecoderQel* decoder = m_pDecoder;
  m_pDecoder = nullptr;
  return decoder;
}

// A second call does nothing, since TakeDecoder has left the pointer null; the next InitDecoderNew
// then creates a new decoder.
void CSsRoleViewer::UninitDecoder() {
  if (m_pDecoder == nullptr) return;
  m_pDecoder->Uninit();
  delete TakeDecoder();
}

// Ends a running view when this side changes its role, with the same order of teardown, state and
// notice as OnRecvStopView but without clearing the remote-control privilege.
uint32_t CSsRoleViewer::RoleChange() {
  if (GetMajorState() == 1) {
    StopView(0);
    SetMajorState(0);
    CallBackCurrentState();
  } else {
    SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::RoleChange... SS_MAJOR_STATE_NULL";
  }
  return 0;
}

uint32_t CSsRoleViewer::HandleTask(uint32_t type) {
  SS_VIEWER_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::HandleTask() dwTaskType:" << type;
  // The base class gets the task first, and a non-zero result from it means that nothing more is
  // run here.
  uint32_t ret = CSsRole::HandleTask(type);
  if (ret == 0) {
    if (type == SS_TASK_RENDER) {
      RenderTask();
      ret = 1;
    } else if (type == SS_TASK_MEDIA_DOT) {
      MediaDecDotTask();
    }
  }
  SS_VIEWER_LOG(MC_LOG_INFO) << "<== CSsRoleViewer::HandleTask() ret:" << ret;
  return ret;
}

uint32_t CSsRoleViewer::HandleDisplayEvent(uint32_t eventId) {
  // A monitor was added or its layout changed: the capture manager reads
  // the monitors again.
  if (eventId == 1 || eventId == 3) CapMgr_OnMonitorInfoChange();
  return 0;
}


// ---- callbacks -------------------------------------------------------------

int32_t CSsRoleViewer::DecodeMsgCallBack(uint64_t user, uint32_t msg, void* data) {
  auto* viewer = reinterpret_cast<CSsRoleViewer*>(static_cast<uintptr_t>(user));
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== DecodeMsgCallBack, eMsg:" << msg << ", pSsRoleViewer = " << user;
  if (viewer == nullptr) return 0;
  uint32_t size[2] = {0, 0};
  // Two 32-bit words are copied for every message, so a sender that passes data must supply at
  // least 8 readable bytes, even with a key request.
  if (data != nullptr) memcpy(size, data, sizeof(size));
  switch (msg) {
    case SS_DECODE_MSG_KEY_REQUEST: {
      uint64_t sharer = viewer->GetUserNo();
      viewer->Notify(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST, 0, 0, &sharer, sizeof(sharer));
      break;
    }
    case SS_DECODE_MSG_KEY_FRAME:
      // Without data the key frame is still reported, with a decoded size of 0 x 0; a screen-size
      // message without data is dropped instead.
      viewer->CallBackKeyFrame(size[0], size[1]);
      break;
    case SS_DECODE_MSG_SCREEN_SIZE:
      if (data == nullptr) {
        SS_VIEWER_LOG(MC_LOG_ERROR) << " DecodeMsgCallBack DECODE_MSG_TYPE_IDR_DECODE_SCREENSIZE data == NULL";
        break;
      }
      viewer->CallBackRealScreenSize(size[0], size[1]);
      break;
    default:
      break;
  }
  return 0;
}

// Tells the application which sharer's key frame arrived, then records the size held in the share
// state beside the decoded one, so that the two can be compared.
void CSsRoleViewer::CallBackKeyFrame(uint32_t width, uint32_t height) {
  m_bFirstKeyFrame.store(1);
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::CallBackKeyFrame() decode_width: " << width
                             << ", decode_height: " << height;
  uint64_t sharer = GetUserNo();
  Notify(SS_CB_VIEW, SS_VIEW_MSG_KEY_FRAME, 0, 0, &sharer, sizeof(sharer));
  if (m_pTrack != nullptr && m_pState != nullptr) {
    uint32_t w = 0, h = 0;
    m_pState->GetSize(sharer, w, h);
    m_pTrack->RecordFirstFrameInfo(w, h, width, height);
  }
}

// Sends two words, 8 bytes, under the same message id for which CallBackRemoteScreenSize sends 16.
// The receiver has to tell them apart by the length.
void CSsRoleViewer::CallBackRealScreenSize(uint32_t width, uint32_t height) {
  SS_VIEWER_LOG(MC_LOG_INFO) << " CSsRoleViewer::CallBackRealScreenSize width: " << width << ", height:" << height;
  uint32_t size[2] = {width, height};
  Notify(SS_CB_VIEW, SS_VIEW_MSG_SIZE, 0, 0, size, sizeof(size));
}

// The 16 bytes are width, height and the 64-bit user number, the same layout as SsViewSize. The
// size comes from the share state, not from the start announcement.
void CSsRoleViewer::CallBackRemoteScreenSize() {
  if (m_pState == nullptr) return;
  uint32_t record[4] = {};
  const uint64_t sharer = GetUserNo();
  m_pState->GetSize(sharer, record[0], record[1]);
  memcpy(&record[2], &sharer, sizeof(sharer));
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::CallBackRemoteScreenSize()... cx: " << record[0]
                             << ", cy: " << record[1];
  Notify(SS_CB_VIEW, SS_VIEW_MSG_SIZE, 0, 0, record, sizeof(record));
}

void CSsRoleViewer::CallBackCurrentState() {
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  uint8_t record[8] = {};
  // Sub state 1 sets bit 9, so the first word is 0x200, and otherwise 0. The second word of the
  // 8-byte record stays 0.
  const uint32_t flags = sub == 1 ? (1u << 9) : 0;
  memcpy(record, &flags, sizeof(flags));
  SS_VIEWER_LOG(MC_LOG_INFO)
      << "== COMPT_MSG_AS_ON_SHARING_CAPBILITY CSsRoleViewer::CallBackCapbility,stAsCap.ucAnnotationForbidden:" << 0
      << ",stAsCap.ucControlForbidden:" << 0;
  Notify(SS_CB_STATE, SS_STATE_MSG_CURRENT, type, major, record, sizeof(record));
}

// The renderer's counterpart of DecodeMsgCallBack, with the viewer passed as a plain pointer. A
// failure without data is reported with code 0, and unknown messages are ignored.
void CSsRoleViewer::RenderMsgCallBack(void* user, uint32_t msg, void* data) {
  auto* viewer = static_cast<CSsRoleViewer*>(user);
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== RenderMsgCallBack, eMsg:" << msg
                             << ", pSsRoleViewer = " << static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(user));
  if (viewer == nullptr) return;
  if (msg == SS_RENDER_MSG_FAIL) {
    uint32_t error = 0;
    if (data != nullptr) memcpy(&error, data, sizeof(error));
    viewer->CallBackRenderFail(error);
  } else if (msg == SS_RENDER_MSG_DOWNGRADE) {
    viewer->CallBackRenderDowngrade();
  }
}

void CSsRoleViewer::CallBackRenderFail(uint32_t error) {
  SS_VIEWER_LOG(MC_LOG_ERROR) << "=== CSsRoleViewer::CallBackRenderFail() uiError:" << error;
  Notify(SS_CB_VIEW, SS_VIEW_MSG_RENDER_FAIL, 0, 0, &error, sizeof(error));
}

// The notice goes straight back to the renderer, which carries out the downgrade itself; the
// application is not told from here.
void CSsRoleViewer::CallBackRenderDowngrade() {
  SS_VIEWER_LOG(MC_LOG_INFO) << "=== CSsRoleViewer::CallBackRenderDowngrade()";
  if (m_pRender != nullptr) m_pRender->OnRenderDowngrade();
}
