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

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_KEPT_LOG_CAPTURE_H
