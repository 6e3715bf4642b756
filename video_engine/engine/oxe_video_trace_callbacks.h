// How the engine's trace reaches the application and the engine's log
// files: an application message function held in a slot that may be
// replaced while the trace calls it, the report callback (message types
// 700 and 702), the key-log callback (701), and the line callback that
// writes each trace line into the log file of its kind.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_TRACE_CALLBACKS_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_TRACE_CALLBACKS_H

#include <cstdint>
#include <mutex>

#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

// An application message function and its user value. Call reads both
// under the slot's mutex and calls with it released; Set returns once no
// call of the replaced function runs on another thread (inside a
// DeferredGateWaits scope of its thread, once the scope waited).
class OxeMsgSlot {
 public:
  void Set(uint64_t user, OXE_V_MSG_CALLBACK fn);
  // Threads waiting for a call in flight (tests sequence on it).
  int WaitersForTesting() { return calls_.WaitingForTesting(); }
  // False when no function is stored.
  bool Call(uint32_t type, void* payload);
  bool HasFunction();

 private:
  std::mutex mutex_;
  uint64_t user_ = 0;
  OXE_V_MSG_CALLBACK fn_ = nullptr;
  CallGate calls_;
};

// Operations reports: OnOpsMsg as type 700 with (name, text), OnDotMsg as
// type 702 with (id text, JSON text); user value 0.
class TraceReportCallbackImpl : public TraceReportCallback {
 public:
  void OnOpsMsg(const char* name, const char* text) override;
  void OnDotMsg(const char* id, const char* json) override;
  OxeMsgSlot& report() { return report_; }
  OxeMsgSlot& report_with_args() { return report_with_args_; }
  ~TraceReportCallbackImpl() override = default;

 private:
  OxeMsgSlot report_;
  OxeMsgSlot report_with_args_;
};

// Key log lines as type 701 with (flag as a number, text).
class TraceKeyLogCBImpl : public TraceKeyLogCB {
 public:
  void OnKeyLog(bool flag, const char* text) override;
  OxeMsgSlot& slot() { return slot_; }
  ~TraceKeyLogCBImpl() override = default;

 private:
  OxeMsgSlot slot_;
};

// The process-wide objects the engine registers with the trace.
TraceKeyLogCBImpl& OxeKeyLogCallback();
TraceCallback& OxeLogLineCallback();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_TRACE_CALLBACKS_H
