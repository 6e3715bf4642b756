// Stand-in for the device information the platform reports: the machine
// identifier (the "machine" field of the system name record, such as
// "iPhone16,1") and the operating-system version text. Not read from this
// machine: a fixed profile that tests and the example caller may replace.
#ifndef PLATFORM_OS_DEVICE_PROFILE_H
#define PLATFORM_OS_DEVICE_PROFILE_H

#include <string>

namespace platform {

struct DeviceProfile {
  std::string machine = "iPhone16,1";
  std::string system_version = "17.4";
};

// A copy of the current profile.
DeviceProfile CurrentDeviceProfile();
// Replaces the profile (test control).
void SetDeviceProfile(const DeviceProfile& profile);

}  // namespace platform

#endif  // PLATFORM_OS_DEVICE_PROFILE_H
