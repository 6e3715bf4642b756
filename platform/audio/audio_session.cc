/*
 * Keeps the session's state behind one mutex and turns changes to it into notifications for
 * registered observers. Plain getters and setters only lock and copy; the methods that notify
 * change the state in an inner block, release the lock and then call Post, which takes the same
 * non-recursive lock itself. Post picks the addressees at once and leaves the delivery to a task
 * on the main queue, which calls the observers with no lock held. Interruptions also reach the
 * virtual hardware, which in turn reads the buffer duration from here when a unit starts.
 */
#include "platform/audio/audio_session.h"

#include <sys/utsname.h>

#include <utility>

#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"

namespace platform {
namespace audio {

namespace {

// The virtual hardware hands samples to the callbacks as they are heard and
// played: beyond the I/O buffer itself there is no converter latency.
constexpr double kDefaultInputLatency = 0.0;
constexpr double kDefaultOutputLatency = 0.0;
// In seconds. With no fixed quantum set, the hardware rounds this to a power of two: at 48000 Hz,
// 0.023 s is 1104 frames and gives a quantum of 1024.
constexpr double kDefaultIoBuffer = 0.023;
constexpr float kDefaultVolume = 0.5f;

}  // namespace

// If uname fails, the three strings stay empty; the processor type is set either way.
DeviceInfo DefaultDeviceInfo() {
  DeviceInfo info;
  struct utsname name;
  if (uname(&name) == 0) {
    info.machine = name.machine;
    info.systemName = name.sysname;
    info.systemVersion = name.release;
  }
  info.cpuType = kCpuTypeArm64;
  return info;
}

AudioSession::AudioSession() { Reset(); }

// nextToken_ is deliberately absent from the list: tokens go on rising, so one handed out before
// the reset can never match or remove an observer added after it. A delivery already queued finds
// its tokens gone and calls nobody. The hardware's suspension is not touched here.
void AudioSession::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  category_ = Category::kSoloAmbient;
  options_ = 0;
  active_ = false;
  everActivated_ = false;
  inputAvailable_ = true;
  otherAudio_ = false;
  inputLatency_ = kDefaultInputLatency;
  outputLatency_ = kDefaultOutputLatency;
  ioBufferDuration_ = kDefaultIoBuffer;
  volume_ = kDefaultVolume;
  route_ = {"Receiver"};
  speakerOverride_ = false;
  failActiveCode_ = 0;
  failActiveTimes_ = 0;
  failDurationCode_ = 0;
  failDurationTimes_ = 0;
  activations_ = 0;
  observers_.clear();
  callHandler_ = nullptr;
  device_ = DefaultDeviceInfo();
}

Category AudioSession::category() {
  std::lock_guard<std::mutex> hold(lock_);
  return category_;
}

uint32_t AudioSession::categoryOptions() {
  std::lock_guard<std::mutex> hold(lock_);
  return options_;
}

void AudioSession::SetCategory(Category category, uint32_t options) {
  std::lock_guard<std::mutex> hold(lock_);
  category_ = category;
  options_ = options;
}

// Injected refusals apply to activation only; deactivation always succeeds. A refused call changes
// neither active_ nor activations_, and does not use up the first activation: after
// FailSetActive(code, 2), two activations return the code, and the third returns 0 and posts the
// route change.
int32_t AudioSession::SetActive(bool active, uint32_t /*options*/) {
  bool firstActivation = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (active && failActiveTimes_ > 0) {
      --failActiveTimes_;
      return failActiveCode_;
    }
    if (active) {
      ++activations_;
      firstActivation = !everActivated_;
      everActivated_ = true;
    }
    active_ = active;
  }
  if (firstActivation) {
    SessionNotification n;
    n.event = SessionEvent::kRouteChange;
    n.hasValue = true;
    n.value = kReasonCategoryChange;
    Post(n);
  }
  return 0;
}

bool AudioSession::active() {
  std::lock_guard<std::mutex> hold(lock_);
  return active_;
}

bool AudioSession::inputAvailable() {
  std::lock_guard<std::mutex> hold(lock_);
  return inputAvailable_;
}

bool AudioSession::otherAudioPlaying() {
  std::lock_guard<std::mutex> hold(lock_);
  return otherAudio_;
}

double AudioSession::inputLatency() {
  std::lock_guard<std::mutex> hold(lock_);
  return inputLatency_;
}

double AudioSession::outputLatency() {
  std::lock_guard<std::mutex> hold(lock_);
  return outputLatency_;
}

double AudioSession::ioBufferDuration() {
  std::lock_guard<std::mutex> hold(lock_);
  return ioBufferDuration_;
}

// A zero or negative request returns 0 but keeps the old duration. A running unit keeps its
// quantum; the new value counts at its next start.
int32_t AudioSession::SetPreferredIOBufferDuration(double seconds) {
  std::lock_guard<std::mutex> hold(lock_);
  if (failDurationTimes_ > 0) {
    --failDurationTimes_;
    return failDurationCode_;
  }
  if (seconds > 0.0) ioBufferDuration_ = seconds;
  return 0;
}

float AudioSession::outputVolume() {
  std::lock_guard<std::mutex> hold(lock_);
  return volume_;
}

std::vector<std::string> AudioSession::outputs() {
  std::lock_guard<std::mutex> hold(lock_);
  // The override only masks route_, so removing it brings the earlier route back.
  if (speakerOverride_) return {"Speaker"};
  return route_;
}

int32_t AudioSession::OverrideOutputToSpeaker(bool speaker) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the first output decides. With route "Receiver", setting the override posts, setting it
    // again does not, and removing it posts once more; with route "Speaker" none of these posts.
    const bool wasSpeaker = speakerOverride_ || (!route_.empty() && route_[0] == "Speaker");
    speakerOverride_ = speaker;
    const bool isSpeaker = speakerOverride_ || (!route_.empty() && route_[0] == "Speaker");
    changed = wasSpeaker != isSpeaker;
  }
  if (changed) {
    SessionNotification n;
    n.event = SessionEvent::kRouteChange;
    n.hasValue = true;
    n.value = kReasonOverride;
    Post(n);
  }
  return 0;
}

int32_t AudioSession::AddObserver(SessionEvent event, SessionObserver observer) {
  std::lock_guard<std::mutex> hold(lock_);
  // Tokens rise and the map is ordered by them, so observers of one event are called in the order
  // they were added.
  const int32_t token = nextToken_++;
  observers_[token] = {event, std::move(observer)};
  return token;
}

// An unknown token is ignored. A delivery that has already copied its targets still calls the
// removed observer.
void AudioSession::RemoveObserver(int32_t token) {
  std::lock_guard<std::mutex> hold(lock_);
  observers_.erase(token);
}

void AudioSession::SetCallEventHandler(CallEventHandler handler) {
  std::lock_guard<std::mutex> hold(lock_);
  callHandler_ = std::move(handler);
}

void AudioSession::Post(const SessionNotification& notification) {
  // The addressees are fixed now, as the platform's notification centre
  // fixes them when a notification is posted: whether an observer added
  // right after the post hears it must not depend on how soon the main
  // queue's thread runs (the engine registers for route changes just after
  // its first activation posts one). They are looked up again on delivery,
  // so one removed in between is not called.
  std::vector<int32_t> addressees;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& entry : observers_) {
      if (entry.second.first == notification.event) addressees.push_back(entry.first);
    }
  }
  // With nobody registered for the event, no task is queued.
  if (addressees.empty()) return;
  Main().Async([this, notification, addressees] {
    std::vector<SessionObserver> targets;
    {
      std::lock_guard<std::mutex> hold(lock_);
      for (int32_t token : addressees) {
        auto entry = observers_.find(token);
        if (entry != observers_.end()) targets.push_back(entry->second.second);
      }
    }
    // The observers run on copies and without the lock, so they may call the session again, even
    // to remove themselves.
    for (auto& observer : targets) observer(notification);
  });
}

// Posts even when the new route equals the old one, and drops any speaker override, so outputs()
// then returns exactly `outputs`.
void AudioSession::ChangeRoute(const std::vector<std::string>& outputs, int32_t reason) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    route_ = outputs;
    speakerOverride_ = false;
  }
  SessionNotification n;
  n.event = SessionEvent::kRouteChange;
  n.hasValue = true;
  n.value = reason;
  Post(n);
}

// State and hardware change before the post, so an observer runs with the interruption already in
// force.
void AudioSession::BeginInterruption() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    active_ = false;
  }
  Hardware().SetSuspended(true);
  SessionNotification n;
  n.event = SessionEvent::kInterruption;
  n.hasValue = true;
  n.value = kInterruptionBegan;
  Post(n);
}

void AudioSession::EndInterruption(bool withType) {
  // Resumes first, so an observer that restarts its unit is not refused as interrupted. The
  // session itself stays inactive until someone calls SetActive(true).
  Hardware().SetSuspended(false);
  SessionNotification n;
  n.event = SessionEvent::kInterruption;
  n.hasValue = withType;
  n.value = kInterruptionEnded;
  Post(n);
}

void AudioSession::ResetMediaServices() {
  SessionNotification n;
  n.event = SessionEvent::kMediaServicesReset;
  Post(n);
}

void AudioSession::SetOutputVolume(float volume) {
  SessionNotification n;
  n.event = SessionEvent::kOutputVolume;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Read under the same lock as the write, so concurrent changes give notifications whose old
    // and new values link up. The volume is stored as given, without clamping, and an unchanged
    // one is posted too.
    n.oldVolume = volume_;
    volume_ = volume;
  }
  n.newVolume = volume;
  Post(n);
}

void AudioSession::SetOtherAudioPlaying(bool playing) {
  std::lock_guard<std::mutex> hold(lock_);
  otherAudio_ = playing;
}

void AudioSession::SetInputAvailable(bool available) {
  std::lock_guard<std::mutex> hold(lock_);
  inputAvailable_ = available;
}

void AudioSession::SetLatencies(double input, double output) {
  std::lock_guard<std::mutex> hold(lock_);
  inputLatency_ = input;
  outputLatency_ = output;
}

void AudioSession::ReportCall(CallState state) {
  Main().Async([this, state] {
    CallEventHandler handler;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Unlike Post, this looks the handler up only on delivery: one set after the report but
      // before the task runs is called.
      handler = callHandler_;
    }
    if (handler) handler(state);
  });
}

void AudioSession::PostApplicationEvent(SessionEvent event) {
  SessionNotification n;
  n.event = event;
  Post(n);
}

// Replaces whatever was left of an earlier setting; `times` of 0 ends the refusals.
void AudioSession::FailSetActive(int32_t code, int32_t times) {
  std::lock_guard<std::mutex> hold(lock_);
  failActiveCode_ = code;
  failActiveTimes_ = times;
}

void AudioSession::FailPreferredIOBufferDuration(int32_t code, int32_t times) {
  std::lock_guard<std::mutex> hold(lock_);
  failDurationCode_ = code;
  failDurationTimes_ = times;
}

void AudioSession::SetDeviceInfo(const DeviceInfo& info) {
  std::lock_guard<std::mutex> hold(lock_);
  device_ = info;
}

DeviceInfo AudioSession::deviceInfo() {
  std::lock_guard<std::mutex> hold(lock_);
  return device_;
}

int32_t AudioSession::activations() {
  std::lock_guard<std::mutex> hold(lock_);
  return activations_;
}

size_t AudioSession::observerCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return observers_.size();
}

AudioSession& Session() {
  // Never deleted, so tasks that captured its pointer stay valid through process exit.
  static AudioSession* session = new AudioSession();
  return *session;
}

}  // namespace audio
}  // namespace platform
