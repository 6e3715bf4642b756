// Stand-in for the platform's application-state notifications: the default
// notification centre posts "did enter background", "will enter
// foreground", "did become active" and "will resign active", and observers
// registered for a name are called on the posting thread, in registration
// order. Nothing here is driven by a real window system: tests and the
// example caller post the notifications (PostApplicationNotification) to
// simulate the application moving between foreground and background.
#ifndef PLATFORM_UI_APPLICATION_STATE_H
#define PLATFORM_UI_APPLICATION_STATE_H

#include <cstdint>
#include <functional>

namespace platform {
namespace ui {

enum class ApplicationNotification {
  kDidEnterBackground,
  kDidBecomeActive,
  kWillResignActive,
  kWillEnterForeground,
};

using NotificationObserver = std::function<void()>;

// Registers an observer of one notification; answers a token for
// RemoveObserver (never 0).
uint64_t AddApplicationObserver(ApplicationNotification name,
                                NotificationObserver observer);
// Removes every registration made under the token.
void RemoveApplicationObserver(uint64_t token);
// Posts a notification: every observer of that name runs on this thread,
// outside the centre's lock.
void PostApplicationNotification(ApplicationNotification name);

}  // namespace ui
}  // namespace platform

#endif  // PLATFORM_UI_APPLICATION_STATE_H
