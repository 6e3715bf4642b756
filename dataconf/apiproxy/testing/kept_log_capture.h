// A log capture for tests whose "MAIN" thread is the process's: the thread
// writes its last line after ExitController has returned (its end event is
// set before that line), so a capture destroyed at the end of a test could
// be written by a thread that is still finishing. A kept capture is never
// destroyed; each test takes a fresh one, which installs itself.
#ifndef DATACONF_APIPROXY_TESTING_KEPT_LOG_CAPTURE_H
#define DATACONF_APIPROXY_TESTING_KEPT_LOG_CAPTURE_H

#include <mutex>
#include <vector>

#include "dataconf/mcs/testing/mc_log_capture.h"

namespace dc_testing {

inline mc_testing::LogCapture& KeptLogCapture() {
  static std::mutex mutex;
  static std::vector<mc_testing::LogCapture*>* kept = new std::vector<mc_testing::LogCapture*>();
  std::lock_guard<std::mutex> hold(mutex);
  kept->push_back(new mc_testing::LogCapture());
  return *kept->back();
}

// Ends `capture`'s observing when its test is over, so that lines of later
// tests are neither kept nor paid for (the capture allocates per line). The
// observer's context stays `capture`: a thread still finishing a line reaches
// either the capture or the empty observer, never a torn pair.
inline void StopKeptLogCapture(mc_testing::LogCapture& capture) {
  mc_set_log_observer([](void*, const char*, int32_t, const char*) {}, &capture);
}

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_KEPT_LOG_CAPTURE_H
