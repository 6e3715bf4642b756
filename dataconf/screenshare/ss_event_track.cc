#include "dataconf/screenshare/ss_event_track.h"

#include <cstdio>
#include <cstring>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/commonlib/loghelper/log_privacy.h"

namespace {

const char* const kEventNames[SS_ET_EVENT_COUNT] = {
    "Capability Req", "Capability Cfm", "Monitor Info", "Capture Info", "First Frame", "I Frame Req",
    "State Ind", "Start Req", "Start Cfm", "Start Share", "Stop Share", "Begin Anno", "End Anno", "View Start",
    "View Stop", "View Begin Anno", "View End Anno", "Reset Share", "Control", "Negotiate Req", "Negotiate Cfm",
    "Black Screen", "TMMBR Feedback", "Cap Enc Frame Rate", "Share content", "Limit Thread Num",
    "force key frame", "create render", "is diplay anno name", "control data", "cap type update",
    "cap interrupted", "anno page operate", "black screen reset", "view render mode", "share codec type",
    "capture err code", "init encoder", "init decoder", "monitor disconnect", "init dxgi fail", "wgc init fail",
    "wgc start fail", "first frame input", "out of monitor", "cap state info", "expect frame rate", "mac cap kit",
    "capture exception", "expect frame tout", "cursor hook info", "cursor cap status", "down grade gdi",
    "control input"};
const char* const kDirections[] = {"Send", "Recv"};
const char* const kShareTypes[] = {"Desktop", "App", "Rect", "Video"};
const char* const kCodecs[] = {"TCP-1.0", "RTP-H264_BP", "RTP-H264_HP", "RTP-H265", "RTP-SCC", "TCP-H265", "TCP-SCC"};
const char* const kControlOps[] = {"Delete", "Add"};
const char* const kBackgrounds[] = {"Static", "Dynamic"};
const char* const kCaptureTypes[] = {"AUTO", "MD",  "GDIEX",     "MAGOLD",      "MAC", "ANDROID",
                                     "VIEW", "DXGI", "SERIALGDI", "SERIALGDIEX", "MAG", "WGC"};
const char* const kStages[] = {"CAPTURE", "ENCODE", "DECODE", "RENDER"};

template <size_t N>
const char* Lookup(const char* const (&table)[N], uint32_t index) {
  return index < N ? table[index] : "";
}

const char* ResultName(uint32_t result) { return result == 0 ? "Success" : "Failed"; }

// The frequent kinds reach the application only.
bool Quiet(uint32_t etId) {
  return etId == 23124 || etId == 23130 || etId == 23137 || etId == 24001 || etId == 24002;
}

void FormatFailed() { MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "snprintf_s failed."; }

// snprintf into a record buffer; a cut record is logged and kept.
void Format(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Format(char* out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(out, SS_ET_RECORD_SIZE, format, args);
  va_end(args);
  if (n < 0 || static_cast<uint32_t>(n) >= SS_ET_RECORD_SIZE) FormatFailed();
}

}  // namespace

CSsEventTrack::CSsEventTrack(uint32_t confId, SsComponentCallback* callbackField)
    : m_confId(confId), m_pCallback(callbackField) {
  memset(m_process, 0, sizeof(m_process));
  memset(&m_control, 0, sizeof(m_control));
}

CSsEventTrack::~CSsEventTrack() { m_pCallback.store(nullptr); }

const char* CSsEventTrack::EventName(uint32_t index) { return Lookup(kEventNames, index); }
const char* CSsEventTrack::CodecName(uint32_t type) { return Lookup(kCodecs, type); }

std::string CSsEventTrack::MaskToken(const char* token) { return LogPrivacyMaskString(token, kMaskRuleLongId); }

void CSsEventTrack::SetShareTokenId(const char* token) {
  const std::string forApp = MaskToken(token);
  std::lock_guard<std::mutex> hold(m_mutex);
  m_tokenForApp = forApp;
  // The log files hold the token as a credential: nothing of it is kept.
  m_tokenForLog.assign(token != nullptr ? strlen(token) : 0, '*');
}

void CSsEventTrack::SetLoginId(const char* loginId) {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_loginId = loginId != nullptr ? loginId : "";
}

void CSsEventTrack::SetResultText(char* field, uint32_t result, uint32_t textLen, const char* text) {
  if (text == nullptr) {
    snprintf(field, SS_ET_RECORD_SIZE, "%s", ResultName(result));
    return;
  }
  uint32_t n = static_cast<uint32_t>(strnlen(text, textLen));
  if (n >= SS_ET_RECORD_SIZE) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "secure function return=" << n;
    n = SS_ET_RECORD_SIZE - 1;
  }
  memcpy(field, text, n);
  field[n] = '\0';
}

CSsEventTrack::ProcessRecord& CSsEventTrack::BeginProcess(ProcessKind kind, uint32_t index, uint32_t result,
                                                          uint32_t textLen, const char* text) {
  ProcessRecord& r = m_process[kind];
  r.index = index;
  r.result = result;
  SetResultText(r.text, result, textLen, text);
  return r;
}

void CSsEventTrack::Emit(std::unique_lock<std::mutex>& hold, uint32_t index, bool withToken, const char* format,
                         ...) {
  char body[SS_ET_RECORD_SIZE];
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(body, sizeof(body), format, args);
  va_end(args);
  if (n < 0 || static_cast<uint32_t>(n) >= sizeof(body)) FormatFailed();
  char forApp[SS_ET_RECORD_SIZE];
  char forLog[SS_ET_RECORD_SIZE];
  const char* name = EventName(index);
  if (withToken) {
    Format(forApp, "\"-\",\"%s\",\"%s\",%s", name, m_tokenForApp.c_str(), body);
    Format(forLog, "\"-\",\"%s\",\"%s\",%s", name, m_tokenForLog.c_str(), body);
  } else {
    Format(forApp, "\"-\",\"%s\",%s", name, body);
    memcpy(forLog, forApp, sizeof(forLog));
  }
  hold.unlock();
  Deliver(SS_ET_ID_BASE + index, forApp, forLog);
}

void CSsEventTrack::Deliver(uint32_t etId, const char* appRecord, const char* logRecord) {
  if (!Quiet(etId)) {
    MC_LOG(MC_LOG_INFO) << "[O]" << "EventTrack, EtID:" << etId << ", Log:[" << logRecord << "]";
  }
  SsComponentCallback* field = m_pCallback.load();
  if (field == nullptr || *field == nullptr) return;
  char bracketed[SS_ET_RECORD_SIZE];
  Format(bracketed, "[%s]", appRecord);
  (*field)(SS_CB_EVENT_TRACK, etId, 0, 0, bracketed, strlen(bracketed) + 1);
}

uint32_t CSsEventTrack::NotifyToApp(uint32_t etId, const char* record) {
  if (record == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CSsEventTrack::NotifyToApp  pTrackData == NULL";
    return 0;
  }
  char bracketed[SS_ET_RECORD_SIZE];
  Format(bracketed, "[%s]", record);
  if (!Quiet(etId)) MC_LOG(MC_LOG_INFO) << "[O]" << "EventTrack, EtID:" << etId << ", Log:" << bracketed;
  SsComponentCallback* field = m_pCallback.load();
  if (field == nullptr || *field == nullptr) return 0;
  return (*field)(SS_CB_EVENT_TRACK, etId, 0, 0, bracketed, strlen(bracketed) + 1);
}

void CSsEventTrack::TrackPrcess(std::unique_lock<std::mutex>& hold, ProcessKind kind, uint32_t nodeA,
                                uint32_t nodeB) {
  const ProcessRecord& r = m_process[kind];
  if (kind == kStart || kind == kViewStart) {
    Emit(hold, r.index, true, "\"%s\",\"%u\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%llu\"",
         Lookup(kShareTypes, r.k), r.result, r.text, r.k, r.x1, r.x2, r.x3, nodeA, nodeB,
         static_cast<unsigned long long>(r.L));
  } else if (kind == kBeginAnno) {
    Emit(hold, r.index, true, "\"%s\",\"%u\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"",
         Lookup(kBackgrounds, r.k), r.result, r.text, r.k, r.x1, r.x2, r.x3, nodeA, nodeB);
  } else {
    Emit(hold, r.index, true, "\"%u\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"", r.result, r.text, r.k, r.x1,
         r.x2, r.x3, nodeA, nodeB);
  }
}

void CSsEventTrack::StartReq(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kStartReq, SS_ET_START_REQ, result, textLen, text);
  m_startReqTick.store(get_tick_count());
  TrackPrcess(hold, kStartReq, nodeA, nodeB);
}

void CSsEventTrack::Start(uint32_t result, uint32_t textLen, uint32_t shareType, const char* text, uint32_t nodeA,
                          uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kStart, SS_ET_START, result, textLen, text).k = shareType;
  TrackPrcess(hold, kStart, nodeA, nodeB);
}

void CSsEventTrack::Stop(uint32_t result, uint32_t textLen, uint32_t x1, uint32_t x2, uint32_t x3, const char* text,
                         uint32_t nodeA, uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  ProcessRecord& r = BeginProcess(kStop, SS_ET_STOP, result, textLen, text);
  r.x1 = x1;
  r.x2 = x2;
  r.x3 = x3;
  TrackPrcess(hold, kStop, nodeA, nodeB);
}

void CSsEventTrack::BeginAnno(uint32_t result, uint32_t background, uint32_t textLen, const char* text,
                              uint32_t nodeA, uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kBeginAnno, SS_ET_BEGIN_ANNO, result, textLen, text).k = background;
  TrackPrcess(hold, kBeginAnno, nodeA, nodeB);
}

void CSsEventTrack::EndAnno(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kEndAnno, SS_ET_END_ANNO, result, textLen, text);
  TrackPrcess(hold, kEndAnno, nodeA, nodeB);
}

void CSsEventTrack::ViewStart(uint32_t result, uint32_t textLen, uint32_t shareType, const char* text,
                              uint32_t nodeA, uint32_t nodeB, uint64_t userNo) {
  std::unique_lock<std::mutex> hold(m_mutex);
  ProcessRecord& r = BeginProcess(kViewStart, SS_ET_VIEW_START, result, textLen, text);
  r.k = shareType;
  r.L = userNo;
  TrackPrcess(hold, kViewStart, nodeA, nodeB);
}

void CSsEventTrack::ViewStop(uint32_t result, uint32_t textLen, uint32_t x1, uint32_t x2, uint32_t x3,
                             const char* text, uint32_t nodeA, uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  ProcessRecord& r = BeginProcess(kViewStop, SS_ET_VIEW_STOP, result, textLen, text);
  r.x1 = x1;
  r.x2 = x2;
  r.x3 = x3;
  TrackPrcess(hold, kViewStop, nodeA, nodeB);
}

void CSsEventTrack::ViewBeginAnno(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA,
                                  uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kViewBeginAnno, SS_ET_VIEW_BEGIN_ANNO, result, textLen, text);
  TrackPrcess(hold, kViewBeginAnno, nodeA, nodeB);
}

void CSsEventTrack::ViewEndAnno(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA,
                                uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kViewEndAnno, SS_ET_VIEW_END_ANNO, result, textLen, text);
  TrackPrcess(hold, kViewEndAnno, nodeA, nodeB);
}

void CSsEventTrack::Reset(uint32_t result, uint32_t textLen, const char* text, uint32_t nodeA, uint32_t nodeB,
                          uint32_t value) {
  std::unique_lock<std::mutex> hold(m_mutex);
  BeginProcess(kReset, SS_ET_RESET, result, textLen, text).k = value;
  TrackPrcess(hold, kReset, nodeA, nodeB);
}

void CSsEventTrack::Control(uint32_t direction, uint32_t action, uint64_t userNo, uint64_t value, uint32_t result,
                            uint32_t textLen, const char* text) {
  std::unique_lock<std::mutex> hold(m_mutex);
  ControlRecord& r = m_control;
  r.index = SS_ET_CONTROL;
  r.direction = direction;
  r.result = result;
  r.action = action;
  r.userNo = userNo;
  r.value = value;
  SetResultText(r.text, result, textLen, text);
  Emit(hold, r.index, true, "\"%s\",\"%s\",\"%llu\",\"%u\",\"%s\",\"%u\",\"%u\",\"%llu\",\"%llu\"",
       Lookup(kDirections, r.direction), Lookup(kControlOps, r.action), static_cast<unsigned long long>(r.userNo),
       r.result, r.text, r.direction, r.action, static_cast<unsigned long long>(r.userNo),
       static_cast<unsigned long long>(r.value));
}

void CSsEventTrack::RecordCaptureInfo(uint32_t monitorId, uint32_t captureType, uint32_t width, uint32_t height,
                                      uint32_t strategy, uint32_t nodeA, uint32_t nodeB, uint64_t h264AndShareType) {
  const int32_t item52 = WujGetGlobalInt32CfgWithDefVal(52, 0);
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_CAPTURE_INFO, true,
       "\"0\",\"Success\",\"%u\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%d\"", monitorId,
       Lookup(kCaptureTypes, captureType), width, height, strategy, nodeA, nodeB,
       static_cast<uint32_t>(h264AndShareType), static_cast<uint32_t>(h264AndShareType >> 32), item52);
}

void CSsEventTrack::RecordFirstFrameInfo(uint32_t screenWidth, uint32_t screenHeight, uint32_t decodeWidth,
                                         uint32_t decodeHeight) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_FIRST_FRAME, true, "\"%u\",\"%u\",\"%u\",\"%u\"", screenWidth, screenHeight, decodeWidth,
       decodeHeight);
}

void CSsEventTrack::RecordShareStateInd(uint32_t direction, const SsShareState& s, uint32_t nodeA, uint32_t nodeB) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_STATE_IND, true,
       "\"%s\",\"%u\",\"%u\",\"%s\",\"%u\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"",
       Lookup(kDirections, direction), s.dwMajorState, s.dwSubState, Lookup(kShareTypes, s.dwShareType),
       static_cast<uint32_t>(s.wExtra), CodecName(s.stEncInfo.eType), static_cast<uint32_t>(s.wWidth),
       static_cast<uint32_t>(s.wHeight), s.stEncInfo.dwMFS, s.stEncInfo.dwMMBPS, s.dwPPI, s.dwReserved1,
       s.dwReserved2, nodeA, nodeB, static_cast<uint32_t>(s.stEncInfo.ucSVCLevel));
}

void CSsEventTrack::InitEncoder(int32_t result) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_INIT_ENCODER, false, "\"%d\"", result);
}

void CSsEventTrack::InitDecoder(int32_t result) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_INIT_DECODER, false, "\"%d\"", result);
}

void CSsEventTrack::RecordCapInterrupted(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_CAP_INTERRUPTED, false, "\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"", a, b, c, d, e);
}

void CSsEventTrack::TrackTmmbrFeedback(uint32_t value, uint32_t state) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_TMMBR_FEEDBACK, true, "\"Send\",\"%u\",\"%u\"", value, state);
}

void CSsEventTrack::TrackCreateRenderFail(uint32_t code) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_CREATE_RENDER, true, "\"Send\",\"%u\"", code);
}

void CSsEventTrack::TrackBdisplayAnnoName(uint32_t flag) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_ANNO_NAME, true, "\"Send\",\"%u\"", flag);
}

void CSsEventTrack::TrackControlData(uint32_t flag, uint32_t pduCount, uint32_t keyCount, uint32_t mouseCount) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_CONTROL_DATA, true, "\"%s\",\"%u\",\"%u\",\"%u\",\"%u\"", flag == 0 ? "Send" : "Recv", flag,
       pduCount, keyCount, mouseCount);
}

void CSsEventTrack::TrackControlInput(uint32_t refused, uint32_t keyTaken, uint32_t mouseTaken, uint64_t sender) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_CONTROL_INPUT, true, "\"Recv\",\"%u\",\"%u\",\"%u\",\"%llu\"", refused, keyTaken, mouseTaken,
       static_cast<unsigned long long>(sender));
}

void CSsEventTrack::TrackForceKeyFrameStatistic(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_FORCE_KEY_FRAME, true, "\"Send\",\"%u\",\"%u\",\"%u\",\"%u\"", a, b, c, d);
}

void CSsEventTrack::TrackViewRenderMode(uint32_t a, int32_t b, uint32_t c) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_VIEW_RENDER_MODE, true, "\"Recv\",\"%u\",\"%d\",\"%u\"", a, b, c);
}

void CSsEventTrack::TrackCodecParams(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                                     int32_t g) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_CODEC_PARAMS, true, "\"Send\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\",\"%d\"", a, b, c, d, e,
       f, g);
}

void CSsEventTrack::TrackFirstEncodeFrame(uint32_t width, uint32_t height) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_FIRST_ENCODE_FRAME, true, "\"Send\",\"%u\",\"%u\"", width, height);
}

void CSsEventTrack::TrackExpectFrameRate(uint32_t rate, uint32_t value) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_EXPECT_FRAME_RATE, true, "\"Recv\",\"%u\",\"%u\"", rate, value);
}

void CSsEventTrack::TrackExpectFrameRateTimeout(uint32_t value) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_EXPECT_FRAME_TIMEOUT, true, "\"Recv\",\"%u\"", value);
}

void CSsEventTrack::BlackScreenDetect(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t stage) {
  std::unique_lock<std::mutex> hold(m_mutex);
  Emit(hold, SS_ET_BLACK_SCREEN, true, "\"%s\",\"%s\",\"%u\",\"%u\",\"%u\",\"%u\",\"%u\"", stage <= 1 ? "Send" : "Recv",
       Lookup(kStages, stage), a, b, c, d, e);
}
