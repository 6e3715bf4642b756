// The application-state follower the video engine reads: one shared
// instance, created on first use, that observes the application's
// background / active / resign-active notifications and keeps the last
// state (0 active, 1 inactive, 2 background; 0 until the first
// notification). Written on the posting thread, read from engine threads.
#ifndef PLATFORM_UI_DEVICE_STATE_MANAGER_H
#define PLATFORM_UI_DEVICE_STATE_MANAGER_H

#include <atomic>
#include <cstdint>

namespace platform {
namespace ui {

class DeviceStateManager {
 public:
  static constexpr int kStateActive = 0;
  static constexpr int kStateInactive = 1;
  static constexpr int kStateBackground = 2;

  // The one instance (never destroyed).
  static DeviceStateManager* SharedManager();

  int GetAppState() const { return application_state_.load(); }

  void RegisterNotification();
  void RemoveNotification();

 private:
  DeviceStateManager();

  std::atomic<int> application_state_{kStateActive};
  uint64_t token_ = 0;
  uint64_t extra_tokens_[2] = {0, 0};
};

}  // namespace ui
}  // namespace platform

#endif  // PLATFORM_UI_DEVICE_STATE_MANAGER_H
