#include "platform/ui/device_state_manager.h"

#include "platform/ui/application_state.h"

namespace platform {
namespace ui {

DeviceStateManager* DeviceStateManager::SharedManager() {
  static DeviceStateManager* const instance = new DeviceStateManager();
  return instance;
}

DeviceStateManager::DeviceStateManager() { RegisterNotification(); }

void DeviceStateManager::RegisterNotification() {
  RemoveNotification();
  token_ = AddApplicationObserver(
      ApplicationNotification::kDidEnterBackground,
      [this] { application_state_.store(kStateBackground); });
  const uint64_t active = AddApplicationObserver(
      ApplicationNotification::kDidBecomeActive,
      [this] { application_state_.store(kStateActive); });
  const uint64_t resign = AddApplicationObserver(
      ApplicationNotification::kWillResignActive,
      [this] { application_state_.store(kStateInactive); });
  extra_tokens_[0] = active;
  extra_tokens_[1] = resign;
}

void DeviceStateManager::RemoveNotification() {
  if (token_ != 0) {
    RemoveApplicationObserver(token_);
    RemoveApplicationObserver(extra_tokens_[0]);
    RemoveApplicationObserver(extra_tokens_[1]);
    token_ = 0;
  }
}

}  // namespace ui
}  // namespace platform
