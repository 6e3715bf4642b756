// Stand-in for the platform's shared audio session, its telephony call
// centre, the application-state notifications and the device information the
// audio device module reads (machine identifier, system name and version,
// processor type).
//
// Shape: one process-wide session (Session()) with a category and options,
// activation, the current route (a list of output port types such as
// "Speaker", "Receiver", "Headphones", "BluetoothHFP"), input availability,
// latencies and I/O buffer duration, output volume and an output-port
// override. Observers register per event kind; every notification is
// delivered on the main queue (main_queue.h), never on the caller's thread,
// to the observers registered when it was posted and still registered when
// it is delivered: one added after the post never hears it, however soon the
// main queue gets to it.
// The first activation after Reset() posts one route change (reason 3,
// category change), as the platform does when a play-and-record session
// becomes active.
//
// Nothing here is hardware. Test controls change the route, begin and end
// interruptions (which also suspend the virtual audio hardware, as the system
// stops a running I/O unit), reset media services, change the output volume,
// end a cellular call, change the application state and make activation or
// the buffer-duration request fail.
#ifndef PLATFORM_AUDIO_AUDIO_SESSION_H
#define PLATFORM_AUDIO_AUDIO_SESSION_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace audio {

// Categories, numbered as the engine reports them.
enum class Category : int32_t {
  kPlayAndRecord = 0,
  kRecord = 1,
  kSoloAmbient = 2,
  kAmbient = 3,
  kPlayback = 4,
  kAudioProcessing = 5,
  kMultiRoute = 6,
};

// Route-change reasons.
enum RouteChangeReason : int32_t {
  kReasonUnknown = 0,
  kReasonNewDeviceAvailable = 1,
  kReasonOldDeviceUnavailable = 2,
  kReasonCategoryChange = 3,
  kReasonOverride = 4,
};

// Interruption types.
enum InterruptionType : int32_t { kInterruptionEnded = 0, kInterruptionBegan = 1 };

enum class SessionEvent {
  kInterruption,
  kRouteChange,
  kMediaServicesReset,
  kOutputVolume,
  kAppDidBecomeActive,
  kAppWillResignActive,
  kAppDidEnterBackground,
};

struct SessionNotification {
  SessionEvent event = SessionEvent::kInterruption;
  // Interruption type or route-change reason; hasValue false when the
  // notification carries no such key.
  bool hasValue = false;
  int32_t value = 0;
  float oldVolume = 0.0f;  // kOutputVolume
  float newVolume = 0.0f;
};

using SessionObserver = std::function<void(const SessionNotification&)>;

enum class CallState { kDialing, kIncoming, kConnected, kDisconnected };
using CallEventHandler = std::function<void(CallState)>;

// Option of SetActive(false, ...): tell other applications audio is free.
constexpr uint32_t kNotifyOthersOnDeactivation = 1;

// What the system reports about the device. The default machine identifier is
// the host's own (uname), so no phone generation is claimed; the processor
// type is 64-bit ARM because the NEON code paths run here through SIMDe.
struct DeviceInfo {
  std::string machine;
  std::string systemName;
  std::string systemVersion;
  int32_t cpuType = 0;
  bool readable = true;  // false: the system record cannot be read
};
constexpr int32_t kCpuTypeArm64 = 16777228;

class AudioSession {
 public:
  AudioSession();
  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;

  // ---- what the platform offers ----
  Category category();
  uint32_t categoryOptions();
  // The application sets the category; the engine never does.
  void SetCategory(Category category, uint32_t options);
  // 0, or the refusal's code. Activation after Reset() posts one route change.
  int32_t SetActive(bool active, uint32_t options);
  bool active();
  bool inputAvailable();
  bool otherAudioPlaying();
  double inputLatency();
  double outputLatency();
  double ioBufferDuration();
  // 0, or the refusal's code; the duration takes the requested value.
  int32_t SetPreferredIOBufferDuration(double seconds);
  float outputVolume();
  // Output port types of the current route, first output first.
  std::vector<std::string> outputs();
  // true: play through the speaker whatever the route; false: remove the
  // override. Posts a route change (reason 4) when the route changes. 0.
  int32_t OverrideOutputToSpeaker(bool speaker);

  // Observers, delivered on the main queue; the token removes them. An
  // observer hears the notifications posted after it was added.
  int32_t AddObserver(SessionEvent event, SessionObserver observer);
  void RemoveObserver(int32_t token);
  // The call centre's handler (one at a time; an empty function removes it).
  void SetCallEventHandler(CallEventHandler handler);

  // ---- test controls ----
  // Back to the defaults: inactive, category solo ambient, route "Receiver",
  // volume 0.5, input available, no faults, no observers kept, default device
  // information.
  void Reset();
  // New route and a route-change notification with `reason`.
  void ChangeRoute(const std::vector<std::string>& outputs, int32_t reason);
  // Interruption begins: the session is deactivated, the virtual hardware
  // suspended, and type 1 is posted. Ends: the hardware resumes and type 0 is
  // posted (without the type key when `withType` is false).
  void BeginInterruption();
  void EndInterruption(bool withType);
  void ResetMediaServices();
  void SetOutputVolume(float volume);
  void SetOtherAudioPlaying(bool playing);
  void SetInputAvailable(bool available);
  void SetLatencies(double input, double output);
  // The call centre reports a call state (on the main queue).
  void ReportCall(CallState state);
  void PostApplicationEvent(SessionEvent event);
  // The next `times` activations (or requests for a buffer duration) fail
  // with `code`.
  void FailSetActive(int32_t code, int32_t times);
  void FailPreferredIOBufferDuration(int32_t code, int32_t times);
  void SetDeviceInfo(const DeviceInfo& info);
  DeviceInfo deviceInfo();
  // Counters for tests.
  int32_t activations();
  size_t observerCount();

 private:
  void Post(const SessionNotification& notification);

  std::mutex lock_;
  Category category_;
  uint32_t options_ = 0;
  bool active_ = false;
  bool everActivated_ = false;
  bool inputAvailable_ = true;
  bool otherAudio_ = false;
  double inputLatency_ = 0.0;
  double outputLatency_ = 0.0;
  double ioBufferDuration_ = 0.0;
  float volume_ = 0.5f;
  std::vector<std::string> route_;
  bool speakerOverride_ = false;
  int32_t failActiveCode_ = 0;
  int32_t failActiveTimes_ = 0;
  int32_t failDurationCode_ = 0;
  int32_t failDurationTimes_ = 0;
  int32_t activations_ = 0;
  int32_t nextToken_ = 1;
  std::map<int32_t, std::pair<SessionEvent, SessionObserver>> observers_;
  CallEventHandler callHandler_;
  DeviceInfo device_;
};

// The process-wide session.
AudioSession& Session();

// The default device information (host machine, arm64 processor type).
DeviceInfo DefaultDeviceInfo();

}  // namespace audio
}  // namespace platform

#endif  // PLATFORM_AUDIO_AUDIO_SESSION_H
