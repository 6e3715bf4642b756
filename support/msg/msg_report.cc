// Diagnostics of the message bus: the code-name table and the hand-over of
// reports to the callbacks the media layer installs.
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "support/msg/qarn_msg.h"

namespace {

// The name points at a string literal, so a name handed out by QARN_MSG_ErrorName stays valid for
// the whole run.
struct ErrorName {
  uint32_t code;
  const char* name;
};

// Filled at compile time; the bus prints these names instead of the numbers.
constexpr ErrorName QARN_MSG_ErrorNames[] = {
    {QARN_ERR_MSG_NOMEM, "QARN_ERR_MSG_NOMEM"},
    {QARN_ERR_MSG_NULLPTR, "QARN_ERR_MSG_NULLPTR"},
    {QARN_ERR_MSG_INVAL, "QARN_ERR_MSG_INVAL"},
    {QARN_ERR_MSG_BADRECV, "QARN_ERR_MSG_BADRECV"},
    {QARN_ERR_MSG_TIMEOUT, "QARN_ERR_MSG_TIMEOUT"},
    {QARN_ERR_MSG_NOINIT, "QARN_ERR_MSG_NOINIT"},
    {QARN_ERR_MSG_NODESTR, "QARN_ERR_MSG_NODESTR"},
    {QARN_ERR_MSG_NOAPPNAME, "QARN_ERR_MSG_NOAPPNAME"},
    {QARN_ERR_MSG_REHANDLE, "QARN_ERR_MSG_REHANDLE"},
    {QARN_ERR_MSG_TRACE, "QARN_ERR_MSG_TRACE"},
    {QARN_ERR_MSG_SENDERR, "QARN_ERR_MSG_SENDERR"},
    {QARN_ERR_MSG_BADFUNC, "QARN_ERR_MSG_BADFUNC"},
    {QARN_ERR_MSG_NOTIFY, "QARN_ERR_MSG_NOTIFY"},
    {QARN_ERR_MSG_NOTFIND, "QARN_ERR_MSG_NOTFIND"},
    {QARN_ERR_MSG_NOMSG, "QARN_ERR_MSG_NOMSG"},
    {QARN_ERR_MSG_NOTFINDMID, "QARN_ERR_MSG_NOTFINDMID"},
    {QARN_ERR_MSG_TAG_NOT_EXIST, "QARN_ERR_MSG_TAG_NOT_EXIST"},
    {QARN_ERR_MSG_QUEUE_FULL, "QARN_ERR_MSG_QUEUE_FULL"},
    {QARN_ERR_MSG_TAG_ALREADY_EXIST, "QARN_ERR_MSG_TAG_ALREADY_EXIST"},
    {QARN_ERR_MSG_UNKOWN, "QARN_ERR_MSG_UNKOWN"},
};

// Atomic because a callback may be installed or removed on one thread while another reports; null
// means none is installed.
std::atomic<QARN_MSG_LogCallback> g_logCallback{nullptr};
std::atomic<QARN_MSG_DotDataCallback> g_dotCallback{nullptr};

}  // namespace

extern "C" const char* QARN_MSG_ErrorName(uint32_t code) {
  // Plain linear scan. No entry has code 0, so success gives null just like an unknown code.
  for (const ErrorName& entry : QARN_MSG_ErrorNames) {
    if (entry.code == code) return entry.name;
  }
  return nullptr;
}

extern "C" uint32_t QARN_MSG_SetLogCallback(QARN_MSG_LogCallback callback) {
  g_logCallback.store(callback);
  return 0;
}

extern "C" uint32_t QARN_MSG_SetDotDataCallback(QARN_MSG_DotDataCallback callback) {
  g_dotCallback.store(callback);
  return 0;
}

extern "C" void QARN_MSG_ReportError(int32_t level, uint32_t code, const char* file, int32_t line,
                                     const char* text, uint32_t event) {
  // Loaded once into a local, so the null test and the call use the same pointer even if another
  // thread removes the callback in between.
  QARN_MSG_LogCallback log = g_logCallback.load();
  if (log != nullptr) {
    const char* base = "";
    if (file != nullptr) {
      // "support/msg/a.cc" is cut to "a.cc"; a path without a slash is passed whole.
      const char* slash = std::strrchr(file, '/');
      base = slash != nullptr ? slash + 1 : file;
    }
    const char* name = QARN_MSG_ErrorName(code);
    // Room for the ten digits of 4294967295 and the terminator. Declared outside the branch
    // because name may still point here when log runs.
    char number[16];
    if (name == nullptr) {
      std::snprintf(number, sizeof(number), "%" PRIu32, code);
      name = number;
    }
    log(level, name, base, line, text != nullptr ? text : "");
  }
  QARN_MSG_DotDataCallback dot = g_dotCallback.load();
  // Independent of the log callback: with none installed, a non-zero event still arrives, carrying
  // the raw code.
  if (event != 0 && dot != nullptr) dot(event, code);
}
