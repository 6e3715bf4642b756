#include "video_engine/engine/oxe_video_trace_callbacks.h"

#include <cstring>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_utility.h"
#include "video_engine/video_engine/vie_callback_impl.h"

namespace oxe_engine {

void OxeMsgSlot::Set(uint64_t user, OXE_V_MSG_CALLBACK fn) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    user_ = user;
    fn_ = fn;
  }
  // The message registration stores under its general lock, which a call
  // in flight (on a reporting thread or the trace writer) may take: the
  // wait is then left to its scope.
  calls_.WaitForCallsElsewhereOrDefer();
}

bool OxeMsgSlot::Call(uint32_t type, void* payload) {
  CallGate::Call call(calls_);
  uint64_t user = 0;
  OXE_V_MSG_CALLBACK fn = nullptr;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    user = user_;
    fn = fn_;
  }
  if (fn == nullptr) {
    return false;
  }
  (void)user;  // reports carry user value 0 by contract
  rtc_thread::CallOutMark mark;
  fn(0, type, payload);
  return true;
}

bool OxeMsgSlot::HasFunction() {
  std::lock_guard<std::mutex> hold(mutex_);
  return fn_ != nullptr;
}

void TraceReportCallbackImpl::OnOpsMsg(const char* name, const char* text) {
  const void* words[2] = {name, text};
  report_.Call(OXE_V_MSG_LOG_REPORT, const_cast<void**>(words));
}

void TraceReportCallbackImpl::OnDotMsg(const char* id, const char* json) {
  const void* words[2] = {id, json};
  report_with_args_.Call(OXE_V_MSG_LOG_REPORT_WITH_ARGS, const_cast<void**>(words));
}

void TraceKeyLogCBImpl::OnKeyLog(bool flag, const char* text) {
  const void* words[2] = {reinterpret_cast<const void*>(static_cast<uintptr_t>(flag ? 1 : 0)),
                          text};
  slot_.Call(OXE_V_MSG_KEY_LOG, const_cast<void**>(words));
}

namespace {

void OxeTraceLineToLogFile(int32_t, int32_t, int32_t, int32_t trace_type, int32_t, int32_t flag,
                           const char* text) {
  if (text == nullptr) {
    return;
  }
  OxeLogFiles::Instance().Write(trace_type, static_cast<int32_t>(strlen(text)), text, flag != 0);
}

}  // namespace

TraceKeyLogCBImpl& OxeKeyLogCallback() {
  static TraceKeyLogCBImpl* callback = new TraceKeyLogCBImpl();  // lives as long as the trace
  return *callback;
}

TraceCallback& OxeLogLineCallback() {
  static TraceCallbackImpl* callback = new TraceCallbackImpl(&OxeTraceLineToLogFile);
  return *callback;
}

}  // namespace oxe_engine
