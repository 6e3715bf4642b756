// Everything the I/O unit module needs from the platform's audio session,
// application state and telephony, in one place: the observer object
// OXE_AudioDevice_AudioSession that forwards interruptions, route changes,
// media-services resets, output-volume changes and the end of cellular calls
// to the module's handlers; plain functions over the shared session
// (category, activation, latencies, route, output override, buffer duration);
// the device-generation test that decides the default device rate; the
// system-information reader; and DeviceStateMgr, which tracks the application
// state.
//
// The engine never sets the session's category or mode: the application owns
// them. It only activates and deactivates the session and overrides the
// output port. Notifications arrive on the platform's main queue and call the
// module, which takes its own lock.
#ifndef AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_SESSION_H
#define AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_SESSION_H

#include <stdint.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_session.h"

// Category numbers reported by OXE_AudioSession_GetCategory.
#define OXE_SESSION_CATEGORY_OTHER 7
#define OXE_ROUTE_TEXT_LEN 50
#define OXE_SYSINFO_LEN 256
#define OXE_DEVICE_BASE_GENERATION 15

// The observer object. One process-wide instance (see OXE_AudioSession_Create).
class OXE_AudioDevice_AudioSession {
 public:
  OXE_AudioDevice_AudioSession() = default;
  ~OXE_AudioDevice_AudioSession();
  OXE_AudioDevice_AudioSession(const OXE_AudioDevice_AudioSession&) = delete;
  OXE_AudioDevice_AudioSession& operator=(const OXE_AudioDevice_AudioSession&) = delete;

  void registerInterruptionForNotifations();
  void registerRouteForNotifations();
  void registerDidBecomeActionNotifications();
  void registerVolumeChangeNotifications();
  void registerMediaServicesWereResetNotifications();
  void unregisterVolumeChangeNotifications();
  void unregisterDidBecomeActionNotifications();
  void unregisterRouteForNotifations();
  void unregisterInterruptionForNotifations();
  void unregisterMediaServicesWereResetNotifications();

  // Handlers of the observed events; they forward to the I/O unit module and
  // use no state of the object.
  static void notifyDidChangeOutputVolume(float volume);
  static void observeValueForKeyPath(const platform::audio::SessionNotification& change);
  static void InterruptionListener(const platform::audio::SessionNotification& notification);
  static void PropListener(const platform::audio::SessionNotification& notification);
  static void BecomeActiveListener();
  static void MediaServicesResetListener();
  static void CallEndListener();

  bool isiPhone15OrNewer();
  static bool isDeviceModelNewerOrEqualToGeneration(int32_t generation, const std::string& identifier);
  static int32_t parseGenerationFromIdentifier(const std::string& identifier);
  static bool isDeviceInBaseGeneration(int32_t generation, const std::string& identifier);
  static std::vector<std::string> validIdentifiersForBaseGeneration(int32_t generation);
  static std::string getDeviceIdentifier();
  static bool isIOS17OrAbove();

  // Whether a call-event handler is installed (the call centre exists).
  bool hasCallCenter() const { return callCenter_; }

 private:
  void Observe(int32_t* token, platform::audio::SessionEvent event);
  void Forget(int32_t* token);

  std::mutex lock_;
  int32_t interruptionToken_ = 0;
  int32_t routeToken_ = 0;
  int32_t becomeActiveToken_ = 0;
  int32_t volumeToken_ = 0;
  int32_t resetToken_ = 0;
  bool callCenter_ = false;
};

// The application-state tracker: 0 active, 1 about to resign, 2 background.
class DeviceStateMgr {
 public:
  static DeviceStateMgr* shareManager();
  void registerNotification();
  void removeNotification();
  void appDidBecomeActive() { applicationState_ = 0; }
  void appWillResignActive() { applicationState_ = 1; }
  void appDidEnterBackground() { applicationState_ = 2; }
  int32_t getAppState() const { return applicationState_; }

 private:
  DeviceStateMgr() = default;
  std::vector<int32_t> tokens_;
  volatile int32_t applicationState_ = 0;
};

extern "C" {

// Allocates the process-wide wrapper object; answers isiPhone15OrNewer (1/0).
int32_t OXE_AudioSession_Create(void);
void OXE_AudioSession_RegisterInterruptionNotification(void);
void OXE_AudioSession_RegisterRouteNotification(void);
void OXE_AudioSession_RegisterDidBecomeActionNotification(void);
void OXE_AudioSession_RegisterVolumeChangeNotification(void);
void OXE_AudioSession_RegisterMediaServicesWereResetNotification(void);
// Also releases the wrapper object.
void OXE_AudioSession_UnRegisterInterruptionNotification(void);
void OXE_AudioSession_UnRegisterRouteNotification(void);
void OXE_AudioSession_UnRegisterDidBecomeActionNotification(void);
void OXE_AudioSession_UnRegisterVolumeChangeNotification(void);
void OXE_AudioSession_UnRegisterMediaServicesWereResetNotification(void);
// Category number 0..6, 7 for anything else.
void OXE_AudioSession_GetCategory(int32_t* out);
// 1 activates; anything else deactivates telling other applications. The
// refusal's code, 0 without error.
int32_t OXE_AudioSession_SetActive(int32_t on);
int32_t OXE_AudioSession_IsInputAvailable(void);
float OXE_AudioSession_GetInputLatency(void);
float OXE_AudioSession_GetOutputLatency(void);
float OXE_AudioSession_GetIOBufferDuration(void);
float OXE_AudioSession_GetOutputVolume(void);
uint32_t OXE_AudioSession_GetCategoryOptions(void);
int32_t OXE_AudioSession_IsOtherAudioPlaying(void);
// The first output's port type, or "routeDescriptionFailed",
// "routePortFailed", "currentRouteFailed", cut to fit `size` (50).
void OXE_AudioSession_GetAudioRoute(char* buffer, uint32_t size);
int32_t OXE_AudioSession_OverrideOutputToSpeaker(int32_t on);
int32_t OXE_AudioSession_SetPreferredHardwareIOBufferDuration(float seconds);
int32_t OXE_iOS_StartDeviceStateMgr(void);
// Machine, version and system name (each 256 bytes, or null): 0, or 1 when
// the system record cannot be read.
int32_t OXE_iOS_GetSystemInfo(char* machine, char* version, char* name);
int32_t OXE_SafeDivide(int32_t a, int32_t b);

}  // extern "C"

// Test view: the process-wide wrapper object (null when none).
OXE_AudioDevice_AudioSession* OXE_AudioSession_Object(void);

#endif  // AUDIO_ENGINE_DEVICE_OXE_AUDIO_DEVICE_SESSION_H
