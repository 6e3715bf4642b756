// A recording capture manager for tests of the conference's capture view:
// installed in place of the CapMgr_ functions for its lifetime, it records
// each call as "GenerateMonitor(w, h, bits)", "DestroyMonitor" or
// "UpdateScreenBuffer(index, length)", in order, from any thread. One at a
// time.
#ifndef DATACONF_TESTING_FAKE_CAPTURE_MGR_H
#define DATACONF_TESTING_FAKE_CAPTURE_MGR_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/apiproxy/capture_mgr_api.h"

namespace dc_testing {

class FakeCaptureMgr : public ICaptureMgr {
 public:
  FakeCaptureMgr() { SetConfCaptureMgr(this); }
  ~FakeCaptureMgr() override { SetConfCaptureMgr(nullptr); }
  FakeCaptureMgr(const FakeCaptureMgr&) = delete;
  FakeCaptureMgr& operator=(const FakeCaptureMgr&) = delete;

  void GenerateMonitor(uint32_t width, uint32_t height, uint32_t bit_count) override {
    Record("GenerateMonitor(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
           std::to_string(bit_count) + ")");
  }
  void DestroyMonitor() override { Record("DestroyMonitor"); }
  void UpdateScreenBuffer(uint32_t capture_index, const void* data, uint32_t length) override {
    Record("UpdateScreenBuffer(" + std::to_string(capture_index) + ", " + std::to_string(length) + ")");
    std::lock_guard<std::mutex> hold(m_mutex);
    m_lastBuffer = data;
  }

  // The calls so far, and forgets them.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(m_mutex);
    std::vector<std::string> calls;
    calls.swap(m_calls);
    return calls;
  }
  const void* last_buffer() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_lastBuffer;
  }

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back(call);
  }
  std::mutex m_mutex;
  std::vector<std::string> m_calls;
  const void* m_lastBuffer = nullptr;
};

}  // namespace dc_testing

#endif  // DATACONF_TESTING_FAKE_CAPTURE_MGR_H
