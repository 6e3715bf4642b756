#include "platform/ui/application_state.h"

#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace ui {
namespace {

struct Registration {
  uint64_t token;
  ApplicationNotification name;
  NotificationObserver observer;
};

struct Centre {
  std::mutex lock;
  std::vector<Registration> registrations;
  uint64_t next_token = 1;
};

Centre& DefaultCentre() {
  static Centre* const centre = new Centre();
  return *centre;
}

}  // namespace

uint64_t AddApplicationObserver(ApplicationNotification name,
                                NotificationObserver observer) {
  Centre& centre = DefaultCentre();
  std::lock_guard<std::mutex> hold(centre.lock);
  const uint64_t token = centre.next_token++;
  centre.registrations.push_back({token, name, std::move(observer)});
  return token;
}

void RemoveApplicationObserver(uint64_t token) {
  Centre& centre = DefaultCentre();
  std::lock_guard<std::mutex> hold(centre.lock);
  auto& regs = centre.registrations;
  for (size_t i = 0; i < regs.size();) {
    if (regs[i].token == token) {
      regs.erase(regs.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void PostApplicationNotification(ApplicationNotification name) {
  std::vector<NotificationObserver> due;
  {
    Centre& centre = DefaultCentre();
    std::lock_guard<std::mutex> hold(centre.lock);
    for (const Registration& reg : centre.registrations) {
      if (reg.name == name) {
        due.push_back(reg.observer);
      }
    }
  }
  for (NotificationObserver& observer : due) {
    observer();
  }
}

}  // namespace ui
}  // namespace platform
