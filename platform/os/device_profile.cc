/*
 * Holds one process-wide DeviceProfile, copied in and out under a mutex; both objects are created
 * on first use and never destroyed, so calls during static teardown still find them.
 */
#include "platform/os/device_profile.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& ProfileLock() {
  static std::mutex* const lock = new std::mutex();
  return *lock;
}

DeviceProfile& Profile() {
  static DeviceProfile* const profile = new DeviceProfile();
  return *profile;
}

}  // namespace

DeviceProfile CurrentDeviceProfile() {
  std::lock_guard<std::mutex> hold(ProfileLock());
  return Profile();
}

void SetDeviceProfile(const DeviceProfile& profile) {
  std::lock_guard<std::mutex> hold(ProfileLock());
  Profile() = profile;
}

}  // namespace platform
