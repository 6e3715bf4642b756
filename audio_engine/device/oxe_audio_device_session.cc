/*
 * Links the platform's audio session, telephony and application state to the handlers of the I/O
 * unit module. Creation publishes one process-wide object; the register functions then make it
 * observe events, and each delivery passes through a static handler into the module. g_objectLock
 * guards the pointer to that object, while the object's own lock guards its observer tokens.
 * Create has to come first, since the register calls do nothing without an object, and the
 * interruption unregister last, since it releases the object. The rest reads or sets the shared
 * session, judges the device generation and copies system text into caller buffers.
 */
#include "audio_engine/device/oxe_audio_device_session.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <regex>

#include "audio_engine/device/oxe_audio_device_core_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/audio/main_queue.h"

namespace {

using platform::audio::Category;
using platform::audio::Session;
using platform::audio::SessionEvent;
using platform::audio::SessionNotification;

// Wait between a call's disconnect and the resume it triggers, in milliseconds.
constexpr uint32_t kCallEndDelayMs = 1500;
constexpr int32_t kNotifyVolume = 2;

#define SESSION_LOG(level, function, ...) OXE_LOG_FN(OXE_LOG_AUDEV, (level), (function), __VA_ARGS__)

// The process-wide wrapper object and the lock that guards its pointer
// against delayed work (the call-end handler) running after its release.
std::mutex g_objectLock;
// Null before creation and after the interruption unregister. Event delivery tests it to learn
// whether anyone still wants the events.
OXE_AudioDevice_AudioSession* g_object = nullptr;

// Runs the method with g_objectLock held, so the object cannot be deleted halfway through. The
// mutex is not recursive: a method passed in here must not call anything that takes g_objectLock
// itself. Without an object the call is silently dropped.
template <typename Method>
void WithObject(Method method) {
  std::lock_guard<std::mutex> hold(g_objectLock);
  if (g_object != nullptr) method(g_object);
}

}  // namespace

// ------------------------------------------------------------ the object ----

OXE_AudioDevice_AudioSession::~OXE_AudioDevice_AudioSession() {
  Forget(&interruptionToken_);
  Forget(&routeToken_);
  Forget(&becomeActiveToken_);
  // The call handler is a single slot with no token, so it is cleared just when this object had
  // installed one.
  if (callCenter_) Session().SetCallEventHandler(nullptr);
}

// Starts observing one event and keeps its token. A token of 0 means not observing, so a second
// registration returns early and the event is not delivered twice. The callback captures the event
// by value and not the object, which lets it outlive the object without touching freed memory.
void OXE_AudioDevice_AudioSession::Observe(int32_t* token, SessionEvent event) {
  std::lock_guard<std::mutex> hold(lock_);
  if (*token != 0) return;
  *token = Session().AddObserver(event, [event](const SessionNotification& n) {
    // Delivered on the main queue; the object may have gone meanwhile. The
    // handlers use no state of the object, so it is not held while they run:
    // they may tear the device down, which releases the object.
    {
      std::lock_guard<std::mutex> objectHold(g_objectLock);
      if (g_object == nullptr) return;
    }
    // One callback body serves all observed events; the captured value picks the handler. The
    // background and resign events belong to DeviceStateMgr and would fall to the default here.
    switch (event) {
      case SessionEvent::kInterruption:
        InterruptionListener(n);
        break;
      case SessionEvent::kRouteChange:
        PropListener(n);
        break;
      case SessionEvent::kAppDidBecomeActive:
        BecomeActiveListener();
        break;
      case SessionEvent::kOutputVolume:
        observeValueForKeyPath(n);
        break;
      case SessionEvent::kMediaServicesReset:
        MediaServicesResetListener();
        break;
      default:
        break;
    }
  });
}

// Stops observing and resets the token to 0, so that a repeated call does nothing and a later
// registration works again.
void OXE_AudioDevice_AudioSession::Forget(int32_t* token) {
  std::lock_guard<std::mutex> hold(lock_);
  if (*token != 0) Session().RemoveObserver(*token);
  *token = 0;
}

// Sets up two sources for the end of an interruption: the session's own notification and the end
// of a phone call. The second covers a call after which the session reports no end.
void OXE_AudioDevice_AudioSession::registerInterruptionForNotifations() {
  Observe(&interruptionToken_, SessionEvent::kInterruption);
  callCenter_ = true;
  Session().SetCallEventHandler([](platform::audio::CallState state) {
    // Other call states, such as an incoming or connected call, start nothing.
    if (state != platform::audio::CallState::kDisconnected) return;
    SESSION_LOG(OXE_LOG_INFO, "registerInterruptionForNotifations", "init, sim call state : %s.",
                "CTCallStateDisconnected");
    platform::audio::Main().AsyncAfter(kCallEndDelayMs, [] {
      {
        std::lock_guard<std::mutex> hold(g_objectLock);
        // Checked when the delay has run out, not when the call ended, because the object may be
        // released within those 1.5 s. An object created meanwhile also passes, which is harmless
        // as the handler is static.
        if (g_object == nullptr) return;
      }
      OXE_AudioDevice_AudioSession::CallEndListener();
    });
  });
}

void OXE_AudioDevice_AudioSession::registerRouteForNotifations() {
  Observe(&routeToken_, SessionEvent::kRouteChange);
}

void OXE_AudioDevice_AudioSession::registerDidBecomeActionNotifications() {
  Observe(&becomeActiveToken_, SessionEvent::kAppDidBecomeActive);
}

void OXE_AudioDevice_AudioSession::registerVolumeChangeNotifications() {
  Observe(&volumeToken_, SessionEvent::kOutputVolume);
}

void OXE_AudioDevice_AudioSession::registerMediaServicesWereResetNotifications() {
  Observe(&resetToken_, SessionEvent::kMediaServicesReset);
}

void OXE_AudioDevice_AudioSession::unregisterVolumeChangeNotifications() { Forget(&volumeToken_); }
void OXE_AudioDevice_AudioSession::unregisterDidBecomeActionNotifications() {
  Forget(&becomeActiveToken_);
}
void OXE_AudioDevice_AudioSession::unregisterRouteForNotifations() { Forget(&routeToken_); }
// Drops the session observer alone; the call handler stays installed until the destructor clears
// it.
void OXE_AudioDevice_AudioSession::unregisterInterruptionForNotifations() {
  Forget(&interruptionToken_);
}
void OXE_AudioDevice_AudioSession::unregisterMediaServicesWereResetNotifications() {
  Forget(&resetToken_);
}

void OXE_AudioDevice_AudioSession::notifyDidChangeOutputVolume(float volume) {
  SESSION_LOG(OXE_LOG_INFO, "-[OXE_AudioDevice_AudioSession notifyDidChangeOutputVolume:]",
              "output volume changed, new volume = %f", static_cast<double>(volume));
  // Hands over the address of a local parameter. It is valid just during this call, so a receiver
  // that needs the volume later has to copy the float.
  OXE_EngineLinks_Get()->pfnNotify(kNotifyVolume, &volume);
}

void OXE_AudioDevice_AudioSession::observeValueForKeyPath(const SessionNotification& change) {
  notifyDidChangeOutputVolume(change.newVolume);
}

void OXE_AudioDevice_AudioSession::InterruptionListener(const SessionNotification& notification) {
  // Without the type key the value reads as 0: handled as an end.
  const int32_t type = notification.hasValue ? notification.value : 0;
  SESSION_LOG(OXE_LOG_INFO, "InterruptionListener", "AVAudioSession interrupted ---%s---",
              type == 1 ? "Begin Interruption" : "End Interruption");
  oxe_engine::interruptionListener(type);
}

// A change without a value is passed on as 0, the same reading the interruption handler uses.
void OXE_AudioDevice_AudioSession::PropListener(const SessionNotification& notification) {
  oxe_engine::propListener(notification.hasValue ? notification.value : 0);
}

void OXE_AudioDevice_AudioSession::BecomeActiveListener() { oxe_engine::becomeActiveListener(); }

void OXE_AudioDevice_AudioSession::MediaServicesResetListener() {
  oxe_engine::mediaServicesResetListener();
}

// Enters the module through a function of its own, so a call's end can be told apart from an
// interruption end reported by the session.
void OXE_AudioDevice_AudioSession::CallEndListener() {
  oxe_engine::interruptionListenerByCallEnd();
}

bool OXE_AudioDevice_AudioSession::isiPhone15OrNewer() {
  return isDeviceModelNewerOrEqualToGeneration(OXE_DEVICE_BASE_GENERATION, getDeviceIdentifier());
}

// Compares the number after "iPhone" with the generation. A higher number passes at once, a lower
// one fails, and an equal one is decided by a list. With generation 15, "iPhone16,3" passes by
// number, "iPhone15,4" by the list, and "iPhone15,2" fails because the list lacks it.
bool OXE_AudioDevice_AudioSession::isDeviceModelNewerOrEqualToGeneration(
    int32_t generation, const std::string& identifier) {
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test. "iPad14,1" and "x86_64" stop here.
  if (identifier.rfind("iPhone", 0) != 0) return false;
  const int32_t parsed = parseGenerationFromIdentifier(identifier);
  // This test must precede the comparison below: INT32_MAX exceeds any generation, so an
  // unreadable identifier would otherwise count as the newest device.
  if (parsed == INT32_MAX) return false;
  if (parsed > generation) return true;
  if (parsed == generation) return isDeviceInBaseGeneration(generation, identifier);
  return false;
}

// Answers the digits that follow "iPhone", 16 for "iPhone16,1", or INT32_MAX when there are none.
// Callers must treat INT32_MAX as no answer.
int32_t OXE_AudioDevice_AudioSession::parseGenerationFromIdentifier(const std::string& identifier) {
  // Static, so the pattern is compiled on the first call and reused.
  static const std::regex pattern("iPhone(\\d+)");
  std::smatch match;
  if (!std::regex_search(identifier, match, pattern)) return INT32_MAX;
  // A number too long for 32 bits reads as no generation at all.
  const std::string digits = match[1].str();
  // Nine digits reach at most 999,999,999, which fits an int32_t; ten digits might not.
  if (digits.size() > 9) return INT32_MAX;
  return static_cast<int32_t>(strtol(digits.c_str(), nullptr, 10));
}

bool OXE_AudioDevice_AudioSession::isDeviceInBaseGeneration(int32_t generation,
                                                            const std::string& identifier) {
  for (const std::string& valid : validIdentifiersForBaseGeneration(generation)) {
    if (valid == identifier) return true;
  }
  return false;
}

// A generation without a list gets an empty one, so a device of exactly that generation is
// refused. Changing the base generation therefore needs a new list here.
std::vector<std::string> OXE_AudioDevice_AudioSession::validIdentifiersForBaseGeneration(
    int32_t generation) {
  if (generation == OXE_DEVICE_BASE_GENERATION) {
    return {"iPhone15,4", "iPhone15,5", "iPhone16,1", "iPhone16,2"};
  }
  return {};
}

std::string OXE_AudioDevice_AudioSession::getDeviceIdentifier() {
  return Session().deviceInfo().machine;
}

bool OXE_AudioDevice_AudioSession::isIOS17OrAbove() {
  // atoi stops at the first character that is no digit: "17.4" gives 17, and text without a
  // leading number gives 0, which answers false.
  return atoi(Session().deviceInfo().systemVersion.c_str()) >= 17;
}

// ------------------------------------------------------- DeviceStateMgr ----

DeviceStateMgr* DeviceStateMgr::shareManager() {
  // Lives for the process.
  static DeviceStateMgr* manager = [] {
    DeviceStateMgr* made = new DeviceStateMgr();
    // Runs inside the initialisation of the static, which happens once even when several threads
    // ask first, so the observers are not added twice.
    made->registerNotification();
    return made;
  }();
  return manager;
}

// The callbacks capture the manager itself. That holds because the shared manager is never
// deleted; one with a shorter life would have to remove them first.
void DeviceStateMgr::registerNotification() {
  tokens_.push_back(Session().AddObserver(SessionEvent::kAppDidBecomeActive,
                                          [this](const SessionNotification&) { appDidBecomeActive(); }));
  tokens_.push_back(Session().AddObserver(SessionEvent::kAppDidEnterBackground,
                                          [this](const SessionNotification&) { appDidEnterBackground(); }));
  tokens_.push_back(Session().AddObserver(SessionEvent::kAppWillResignActive,
                                          [this](const SessionNotification&) { appWillResignActive(); }));
}

void DeviceStateMgr::removeNotification() {
  for (int32_t token : tokens_) Session().RemoveObserver(token);
  tokens_.clear();
}

// ------------------------------------------------------- plain functions ----

OXE_AudioDevice_AudioSession* OXE_AudioSession_Object(void) {
  std::lock_guard<std::mutex> hold(g_objectLock);
  // The lock covers just the read. The pointer stays valid until the next creation or interruption
  // unregister.
  return g_object;
}

int32_t OXE_AudioSession_Create(void) {
  OXE_AudioDevice_AudioSession* made = new (std::nothrow) OXE_AudioDevice_AudioSession();
  // Without memory the previous object stays in place with its observers, and the answer is 0, the
  // same as for an older device.
  if (made == nullptr) return 0;
  OXE_AudioDevice_AudioSession* old = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_objectLock);
    old = g_object;
    g_object = made;
  }
  // Deleted after the swap and outside g_objectLock, so that removing observers does not hold up
  // deliveries waiting for that lock. The new object observes nothing yet: registrations have to
  // be made again after each creation.
  delete old;
  return made->isiPhone15OrNewer() ? 1 : 0;
}

// Defines one plain function that logs its own name and forwards to the object. The log line is
// written even when no object exists and nothing is forwarded.
#define OXE_SESSION_FORWARD(name, method)                                      \
  void name(void) {                                                            \
    SESSION_LOG(OXE_LOG_INFO, #name, #name);                                   \
    WithObject([](OXE_AudioDevice_AudioSession* self) { self->method(); });    \
  }

OXE_SESSION_FORWARD(OXE_AudioSession_RegisterInterruptionNotification,
                    registerInterruptionForNotifations)
OXE_SESSION_FORWARD(OXE_AudioSession_RegisterRouteNotification, registerRouteForNotifations)
OXE_SESSION_FORWARD(OXE_AudioSession_RegisterDidBecomeActionNotification,
                    registerDidBecomeActionNotifications)
OXE_SESSION_FORWARD(OXE_AudioSession_RegisterVolumeChangeNotification,
                    registerVolumeChangeNotifications)
OXE_SESSION_FORWARD(OXE_AudioSession_RegisterMediaServicesWereResetNotification,
                    registerMediaServicesWereResetNotifications)
OXE_SESSION_FORWARD(OXE_AudioSession_UnRegisterRouteNotification, unregisterRouteForNotifations)
OXE_SESSION_FORWARD(OXE_AudioSession_UnRegisterDidBecomeActionNotification,
                    unregisterDidBecomeActionNotifications)
OXE_SESSION_FORWARD(OXE_AudioSession_UnRegisterVolumeChangeNotification,
                    unregisterVolumeChangeNotifications)
OXE_SESSION_FORWARD(OXE_AudioSession_UnRegisterMediaServicesWereResetNotification,
                    unregisterMediaServicesWereResetNotifications)

void OXE_AudioSession_UnRegisterInterruptionNotification(void) {
  SESSION_LOG(OXE_LOG_INFO, "OXE_AudioSession_UnRegisterInterruptionNotification",
              "OXE_AudioSession_UnRegisterInterruptionNotification");
  OXE_AudioDevice_AudioSession* old = nullptr;
  {
    // The pointer is cleared before the object is torn down, so deliveries and delayed call ends
    // that arrive from here on find null and stop. The other unregister functions then find no
    // object either, which is why they have to be called before this one.
    std::lock_guard<std::mutex> hold(g_objectLock);
    old = g_object;
    g_object = nullptr;
  }
  if (old != nullptr) {
    old->unregisterInterruptionForNotifations();
    delete old;
  }
}

void OXE_AudioSession_GetCategory(int32_t* out) {
  if (out == nullptr) return;
  const int32_t category = static_cast<int32_t>(Session().category());
  *out = (category >= 0 && category <= static_cast<int32_t>(Category::kMultiRoute))
             ? category
             : OXE_SESSION_CATEGORY_OTHER;
}

int32_t OXE_AudioSession_SetActive(int32_t on) {
  return on == 1 ? Session().SetActive(true, 0)
                 : Session().SetActive(false, platform::audio::kNotifyOthersOnDeactivation);
}

int32_t OXE_AudioSession_IsInputAvailable(void) { return Session().inputAvailable() ? 1 : 0; }
float OXE_AudioSession_GetInputLatency(void) { return static_cast<float>(Session().inputLatency()); }
float OXE_AudioSession_GetOutputLatency(void) {
  return static_cast<float>(Session().outputLatency());
}
float OXE_AudioSession_GetIOBufferDuration(void) {
  return static_cast<float>(Session().ioBufferDuration());
}
float OXE_AudioSession_GetOutputVolume(void) { return Session().outputVolume(); }
uint32_t OXE_AudioSession_GetCategoryOptions(void) { return Session().categoryOptions(); }
int32_t OXE_AudioSession_IsOtherAudioPlaying(void) { return Session().otherAudioPlaying() ? 1 : 0; }

void OXE_AudioSession_GetAudioRoute(char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return;
  const std::vector<std::string> outputs = Session().outputs();
  std::string route;
  if (outputs.empty()) {
    route = "routeDescriptionFailed";
  } else if (outputs[0].empty()) {
    route = "currentRouteFailed";
  } else {
    route = outputs[0];
  }
  SESSION_LOG(OXE_LOG_INFO, "OXE_AudioSession_GetAudioRoute", "OXE_AudioSession_GetAudioRoute :%s ",
              route.c_str());
  // Leaves room for the terminator: with a size of 50 at most 49 characters are copied. The check
  // for size 0 above keeps size - 1 from wrapping round.
  const size_t n = route.size() < size - 1 ? route.size() : size - 1;
  memcpy(buffer, route.data(), n);
  buffer[n] = '\0';
}

int32_t OXE_AudioSession_OverrideOutputToSpeaker(int32_t on) {
  return Session().OverrideOutputToSpeaker(on != 0);
}

int32_t OXE_AudioSession_SetPreferredHardwareIOBufferDuration(float seconds) {
  const int32_t code = Session().SetPreferredIOBufferDuration(seconds);
  // A refusal is logged and also returned; the session keeps whatever duration it had, so callers
  // should read the actual one back.
  if (code != 0) {
    SESSION_LOG(OXE_LOG_ERR, "OXE_AudioSession_SetPreferredHardwareIOBufferDuration",
                "OXE_AudioSession_SetPreferredHardwareIOBufferDuration :%s ", "request refused");
  }
  return code;
}

int32_t OXE_iOS_StartDeviceStateMgr(void) {
  DeviceStateMgr::shareManager();
  return 0;
}

int32_t OXE_iOS_GetSystemInfo(char* machine, char* version, char* name) {
  const platform::audio::DeviceInfo info = Session().deviceInfo();
  // Leaves all three buffers untouched, so their contents mean nothing after a result of 1.
  if (!info.readable) return 1;
  auto copy = [](char* out, const std::string& text) {
    if (out == nullptr) return;
    // Copies at most 255 characters, so the terminator lands at index 255 at the latest. The size
    // is assumed, not passed: a shorter buffer would be overrun.
    const size_t n = text.size() < OXE_SYSINFO_LEN - 1 ? text.size() : OXE_SYSINFO_LEN - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
  };
  copy(machine, info.machine);
  copy(version, info.systemVersion);
  copy(name, info.systemName);
  return 0;
}

// Division that cannot trap: a zero divisor gives 0, and -1 is handled apart because INT32_MIN /
// -1 does not fit 32 bits.
int32_t OXE_SafeDivide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  // -a overflows for the smallest value: answer the largest, as near as 32
  // bits get.
  if (b == -1) return a == INT32_MIN ? INT32_MAX : -a;
  return a / b;
}
