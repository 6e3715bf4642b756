// A recording application callback for tests of what a conference proxy
// reports: every sink message it receives, with a copy of its data and the
// thread it arrived on. One process-wide record (the callback is a plain
// function); a test clears it first. Messages may arrive on any thread.
#ifndef DATACONF_APIPROXY_TESTING_SINK_RECORDER_H
#define DATACONF_APIPROXY_TESTING_SINK_RECORDER_H

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dc_testing {

struct SinkSeen {
  uint64_t handle;
  uint32_t msg_id;
  uint32_t value1;
  int64_t value2;
  std::string data;  // the data block's bytes (empty for none)
  uint32_t length;
  bool has_data;
  std::thread::id thread;
};

class SinkRecorder {
 public:
  // The callback to register (the user-value form).
  static void Callback(uint64_t handle, uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
                       uint32_t length) {
    SinkSeen seen{handle, msg_id, value1, value2, {}, length, data != nullptr, std::this_thread::get_id()};
    if (data != nullptr) seen.data.assign(static_cast<const char*>(data), length);
    std::lock_guard<std::mutex> hold(Mutex());
    Seen().push_back(seen);
  }
  // The component-callback form; recorded with the handle kComponentRoute.
  static void ComCallback(uint32_t msg_id, uint32_t value1, int64_t value2, const void* data, uint32_t length) {
    Callback(kComponentRoute, msg_id, value1, value2, data, length);
  }
  static constexpr uint64_t kComponentRoute = ~0ull;

  static void Clear() {
    std::lock_guard<std::mutex> hold(Mutex());
    Seen().clear();
  }
  static std::vector<SinkSeen> All() {
    std::lock_guard<std::mutex> hold(Mutex());
    return Seen();
  }
  // The messages with `msg_id`.
  static std::vector<SinkSeen> Of(uint32_t msg_id) {
    std::vector<SinkSeen> found;
    for (const SinkSeen& seen : All()) {
      if (seen.msg_id == msg_id) found.push_back(seen);
    }
    return found;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<SinkSeen>& Seen() {
    static std::vector<SinkSeen> seen;
    return seen;
  }
};

// What a table case expects as the one message recorded since the last
// Clear: its route (the handle, or a component callback's stand-in), id,
// values and data bytes (empty: none).
struct SinkExpected {
  uint64_t route;
  uint32_t msg_id;
  uint32_t value1;
  int64_t value2;
  std::string data;
};

// Checks that exactly that message was recorded; `name` names the case.
inline void ExpectOnlyMessage(const char* name, const SinkExpected& expected) {
  const std::vector<SinkSeen> seen = SinkRecorder::All();
  ASSERT_EQ(seen.size(), 1u) << name;
  EXPECT_EQ(seen[0].handle, expected.route) << name;
  EXPECT_EQ(seen[0].msg_id, expected.msg_id) << name;
  EXPECT_EQ(seen[0].value1, expected.value1) << name;
  EXPECT_EQ(seen[0].value2, expected.value2) << name;
  EXPECT_EQ(seen[0].data, expected.data) << name;
  EXPECT_EQ(seen[0].has_data, !expected.data.empty()) << name;
}

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_SINK_RECORDER_H
