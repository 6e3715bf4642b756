#include "media/dataconf/rtc_data_trox_connection_log.h"

#include <atomic>

#include "media/common/media_log.h"

namespace data_trox_connection_log {

constexpr const char* kModule = "qel_connection_dataconf";
constexpr const char* kFile = "qel_connection_dataconf.txt";
constexpr int32_t kDefaultLevel = 2;
constexpr uint32_t kTypeError = 1;
constexpr uint32_t kTypeWarning = 2;
constexpr uint32_t kTypeInfo = 3;
constexpr int32_t kHighestMediaLevel = 3;

std::atomic<int32_t> g_level{kDefaultLevel};

}  // namespace data_trox_connection_log

void CRTCDataTroxConnectionLog::OutputLog(uint32_t type, const char* text, uint32_t) {
  using namespace data_trox_connection_log;
  if (text == nullptr) {
    return;
  }
  // The record names this function and file: the log writer drops a record
  // whose source file name is empty.
  switch (type) {
    case kTypeError:
      DoLog(kModule, kLogError, kLogModeRaw, __FUNCTION__, __FILE__, 0, "[Err]%s", text);
      break;
    case kTypeWarning:
      DoLog(kModule, kLogWarning, kLogModeRaw, __FUNCTION__, __FILE__, 0, "[War]%s", text);
      break;
    case kTypeInfo:
      DoLog(kModule, kLogInfo, kLogModeRaw, __FUNCTION__, __FILE__, 0, "[Inf]%s", text);
      break;
    default:
      DoLog(kModule, kLogDebug, kLogModeRaw, __FUNCTION__, __FILE__, 0, "[Dbg]%s", text);
      break;
  }
}

void CRTCDataTroxConnectionLog::SetPrintLevel(int32_t level) {
  using namespace data_trox_connection_log;
  MEDIA_LOG(kLogInfo, "log level: %d", level);
  g_level = level;
  const bool known = level >= 0 && level <= kHighestMediaLevel;
  Lumora::SetLogLevel(known ? level + 1 : Lumora::kLmrLogInfo);
}

int32_t CRTCDataTroxConnectionLog::GetPrintLevel() { return data_trox_connection_log::g_level.load(); }

int32_t CRTCDataTroxConnectionLog::OpenDataConfConnectionLog() {
  const int32_t level = GetPrintLevel();
  const int32_t result = MediaLog_InitConnectionDataConfLog(level, data_trox_connection_log::kFile);
  SetPrintLevel(level);
  Lumora::SetDataConfLogCallback(Instance());
  return result;
}

CRTCDataTroxConnectionLog* CRTCDataTroxConnectionLog::Instance() {
  static CRTCDataTroxConnectionLog instance;
  return &instance;
}
