/*
 * Shares one run of libsrtp among several users by counting starts and stops under one lock. The
 * first start initialises the library and the last stop shuts it down; with two users the count
 * goes 1, 2, 1, 0 and only the two ends reach libsrtp. The log handler does not take that lock, so
 * libsrtp can log while a start holds it.
 */
#include "media/common/srtp_library.h"

#include <srtp2/srtp.h>

#include <mutex>

#include "media/common/media_log.h"

namespace srtp_library {
namespace {

std::mutex g_libraryLock;
uint32_t g_users = 0;  // guarded by g_libraryLock

// libsrtp's lines go to our log. Debug lines are dropped: they are only
// produced with the library's debug modules on, which can print key material.
void SrtpLogHandler(srtp_log_level_t level, const char* msg, void* /*data*/) {
  if (level == srtp_log_level_debug || msg == nullptr) {
    return;
  }
  const int32_t ours = level == srtp_log_level_error     ? kLogError
                       : level == srtp_log_level_warning ? kLogWarning
                                                         : kLogInfo;
  MEDIA_LOG(ours, "SRTPINFO libsrtp: %s", msg);
}

}  // namespace
}  // namespace srtp_library

int32_t RtcSrtpLibraryStart() {
  std::lock_guard<std::mutex> hold(srtp_library::g_libraryLock);
  if (srtp_library::g_users != 0) {
    ++srtp_library::g_users;
    return kSrtpLibraryOk;
  }
  const srtp_err_status_t ret = srtp_init();
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_init failed, ret:%d", static_cast<int32_t>(ret));
    // The count is still 0, so the next start tries again.
    return static_cast<int32_t>(ret);
  }
  if (srtp_install_log_handler(srtp_library::SrtpLogHandler, nullptr) != srtp_err_status_ok) {
    // A missing handler costs only the library's log lines, so the start still succeeds.
    MEDIA_LOG(kLogError, "SRTPINFO register log handle failed.");
  }
  srtp_library::g_users = 1;
  return kSrtpLibraryOk;
}

int32_t RtcSrtpLibraryStop() {
  std::lock_guard<std::mutex> hold(srtp_library::g_libraryLock);
  if (srtp_library::g_users == 0) {
    MEDIA_LOG(kLogWarning, "srtp stop without a start");
    return kSrtpLibraryNotStarted;
  }
  // The count drops first, so even a failed shutdown leaves it at 0 and the next start runs
  // srtp_init.
  if (--srtp_library::g_users != 0) {
    return kSrtpLibraryOk;
  }
  (void)srtp_install_log_handler(nullptr, nullptr);
  const srtp_err_status_t ret = srtp_shutdown();
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_shutdown failed, ret:%d", static_cast<int32_t>(ret));
  }
  return static_cast<int32_t>(ret);
}

uint32_t RtcSrtpLibraryUsers() {
  std::lock_guard<std::mutex> hold(srtp_library::g_libraryLock);
  return srtp_library::g_users;
}
