// The application-state stand-in: observers of one notification run on the
// posting thread in registration order, removal by token stops them, and
// the device state manager follows the three notifications. The device
// profile replaces what the platform would report.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/device_profile.h"
#include "platform/ui/application_state.h"
#include "platform/ui/device_state_manager.h"

namespace application_state_test {

using platform::ui::ApplicationNotification;

// Removal must go by token: `first` and `second` listen to the same notification, so after `first`
// is removed a second post has to reach `second` alone. The lambdas hold `seen` by reference, so
// every observer added here is removed before the test returns.
TEST(ApplicationState, ObserversByNameAndToken) {
  std::vector<std::string> seen;
  const uint64_t first = platform::ui::AddApplicationObserver(
      ApplicationNotification::kDidEnterBackground,
      [&] { seen.push_back("first"); });
  const uint64_t second = platform::ui::AddApplicationObserver(
      ApplicationNotification::kDidEnterBackground,
      [&] { seen.push_back("second"); });
  const uint64_t other = platform::ui::AddApplicationObserver(
      ApplicationNotification::kWillResignActive,
      [&] { seen.push_back("other"); });
  EXPECT_NE(first, 0u);
  platform::ui::PostApplicationNotification(
      ApplicationNotification::kDidEnterBackground);
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  platform::ui::RemoveApplicationObserver(first);
  seen.clear();
  platform::ui::PostApplicationNotification(
      ApplicationNotification::kDidEnterBackground);
  EXPECT_EQ(seen, std::vector<std::string>{"second"}) << "removed observer ran";
  platform::ui::RemoveApplicationObserver(second);
  platform::ui::RemoveApplicationObserver(other);
  // No observer of this test listens to this one. It ends the test on the active notification,
  // because observers elsewhere in the process, such as the shared device state manager, may have
  // followed the background posts.
  platform::ui::PostApplicationNotification(
      ApplicationNotification::kDidBecomeActive);
}

TEST(ApplicationState, DeviceStateManagerFollowsNotifications) {
  platform::ui::DeviceStateManager* manager =
      platform::ui::DeviceStateManager::SharedManager();
  ASSERT_EQ(manager, platform::ui::DeviceStateManager::SharedManager());
  struct Step {
    ApplicationNotification posted;
    int expected;
  };
  // The order matters: the table ends at 0, so the background post after RemoveNotification would
  // show as 2 if the manager still listened.
  const Step steps[] = {
      {ApplicationNotification::kDidEnterBackground, 2},
      {ApplicationNotification::kWillResignActive, 1},
      {ApplicationNotification::kDidBecomeActive, 0},
  };
  for (const Step& s : steps) {
    platform::ui::PostApplicationNotification(s.posted);
    EXPECT_EQ(manager->GetAppState(), s.expected);
  }
  // Removed from the centre, it keeps its last state.
  manager->RemoveNotification();
  platform::ui::PostApplicationNotification(
      ApplicationNotification::kDidEnterBackground);
  EXPECT_EQ(manager->GetAppState(), 0);
  // The manager is shared by the whole process, so it is registered again and brought back to
  // active for whichever test runs next.
  manager->RegisterNotification();
  platform::ui::PostApplicationNotification(
      ApplicationNotification::kDidBecomeActive);
}

TEST(DeviceProfile, ReplacesWhatThePlatformReports) {
  // The profile is process-wide, so the old one is kept and put back. The checks are EXPECT, not
  // ASSERT, so that a failing one still reaches the restore.
  const platform::DeviceProfile saved = platform::CurrentDeviceProfile();
  platform::DeviceProfile profile;
  profile.machine = "iPad14,1";
  profile.system_version = "16.2";
  platform::SetDeviceProfile(profile);
  EXPECT_EQ(platform::CurrentDeviceProfile().machine, "iPad14,1");
  EXPECT_EQ(platform::CurrentDeviceProfile().system_version, "16.2");
  platform::SetDeviceProfile(saved);
}

}  // namespace application_state_test
