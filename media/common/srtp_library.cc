#include "media/common/srtp_library.h"

#include <mutex>

#include <srtp2/srtp.h>

#include "media/common/media_log.h"

namespace srtp_library {
namespace {

// Starts of the library not yet undone; the library runs while above 0.
std::mutex g_startLock;
uint32_t g_starts = 0;

// libsrtp's lines go to our log. Debug lines are dropped: they are only
// produced with the library's debug modules on, which can print key material.
void SrtpLogHandler(srtp_log_level_t level, const char* msg, void* /*data*/) {
  if (level == srtp_log_level_debug || msg == nullptr) {
    return;
  }
  int32_t ours = level == srtp_log_level_error     ? kLogError
                 : level == srtp_log_level_warning ? kLogWarning
                                                   : kLogInfo;
  MEDIA_LOG(ours, "SRTPINFO libsrtp: %s", msg);
}

}  // namespace
}  // namespace srtp_library

void OXE_SvcSrtpLock(CRTCMutex* lock) {
  if (lock != nullptr) {
    lock->Lock();
  }
}

void OXE_SvcSrtpUnlock(CRTCMutex* lock) {
  if (lock != nullptr) {
    lock->Unlock();
  }
}

int32_t OXE_SvcSrtpInit() {
  std::lock_guard<std::mutex> hold(srtp_library::g_startLock);
  if (srtp_library::g_starts > 0) {
    ++srtp_library::g_starts;
    return 0;
  }
  srtp_err_status_t ret = srtp_init();
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_init failed, ret:%d", static_cast<int32_t>(ret));
    return static_cast<int32_t>(ret);
  }
  if (srtp_install_log_handler(srtp_library::SrtpLogHandler, nullptr) != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "SRTPINFO register log handle failed.");
  }
  srtp_library::g_starts = 1;
  return 0;
}

int32_t OXE_SvcSrtpUninit() {
  std::lock_guard<std::mutex> hold(srtp_library::g_startLock);
  if (srtp_library::g_starts == 0) {
    MEDIA_LOG(kLogError, "srtp stop without a start");
    return 1;
  }
  if (--srtp_library::g_starts > 0) {
    return 0;
  }
  srtp_err_status_t ret = srtp_shutdown();
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_shutdown failed, ret:%d", static_cast<int32_t>(ret));
  }
  return static_cast<int32_t>(ret);
}
