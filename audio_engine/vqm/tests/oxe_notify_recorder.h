// Stands in for the engine's notification neighbour: records the id and the
// first 32-bit value of every notification the detectors raise, with the
// frame index at which it arrived.
#ifndef AUDIO_ENGINE_VQM_TESTS_OXE_NOTIFY_RECORDER_H
#define AUDIO_ENGINE_VQM_TESTS_OXE_NOTIFY_RECORDER_H

#include <stdint.h>

#include <vector>

#include "audio_engine/engine/oxe_engine_links.h"

namespace oxe_vqm_test {

struct Notification {
  int32_t id;
  int32_t value;
  int64_t frame;
};

class NotifyRecorder {
 public:
  NotifyRecorder() {
    links_ = *OXE_EngineLinks_Default();
    links_.pfnNotify = [](int32_t id, void* data) {
      Current()->events.push_back(
          {id, data == nullptr ? -1 : *static_cast<int32_t*>(data), Current()->frame});
    };
    Current() = this;
    OXE_EngineLinks_Set(&links_);
  }
  ~NotifyRecorder() {
    OXE_EngineLinks_Set(nullptr);
    Current() = nullptr;
  }
  int32_t Count(int32_t id) const {
    int32_t n = 0;
    for (const auto& e : events) n += e.id == id ? 1 : 0;
    return n;
  }
  std::vector<Notification> events;
  int64_t frame = 0;

 private:
  static NotifyRecorder*& Current() {
    static NotifyRecorder* current = nullptr;
    return current;
  }
  OXE_EngineLinks links_;
};

}  // namespace oxe_vqm_test

#endif  // AUDIO_ENGINE_VQM_TESTS_OXE_NOTIFY_RECORDER_H
