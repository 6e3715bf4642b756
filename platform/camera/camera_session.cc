/*
 * Makes camera frames in software and hands them to a delegate through a serial queue. StepFrames
 * and the producer thread both go through ProduceAndPost, which queues one DeliveryContext per
 * frame; DeliverTask then calls the delegate, releases the buffer and lowers the waiting count.
 * mutex_ guards the session's state and is let go before the delegate or the observer is called,
 * while notifyMutex_ is held across observer calls and is taken before mutex_. Starting may take a
 * program's virtual camera setting, with a producer thread of its own, and stopping joins that
 * thread.
 */
#include "platform/camera/camera_session.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

#include "platform/camera/virtual_camera.h"
#include "platform/os/step_clock.h"
#include "platform/os/step_clock.h"

namespace platform {
namespace camera {
namespace {

// Holds what one queued frame needs, including a reference on the buffer that DeliverTask gives
// up. The session is held weakly, so frames still in the queue do not keep a session alive that
// its owner has dropped.
struct DeliveryContext {
  std::weak_ptr<CameraCaptureSession> session;
  graphics::PixelBuffer* buffer = nullptr;
  int64_t timeMs = 0;
  uint32_t index = 0;
};

}  // namespace

namespace {
// Guards both LatestSession and AllSessions, which must only be touched with it held.
std::mutex& LatestSessionMutex() {
  static std::mutex mutex;
  return mutex;
}
std::weak_ptr<CameraCaptureSession>& LatestSession() {
  static std::weak_ptr<CameraCaptureSession> latest;
  return latest;
}
std::vector<std::weak_ptr<CameraCaptureSession>>& AllSessions() {
  static std::vector<std::weak_ptr<CameraCaptureSession>> all;
  return all;
}
}  // namespace

std::shared_ptr<CameraCaptureSession> CameraCaptureSession::Create() {
  std::shared_ptr<CameraCaptureSession> session(new (std::nothrow) CameraCaptureSession());
  if (session == nullptr) return nullptr;
  session->delivery_ = SerialQueueCreate(kCameraDeliveryQueueLabel);
  if (session->delivery_ == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(LatestSessionMutex());
  LatestSession() = session;
  auto& all = AllSessions();
  for (auto it = all.begin(); it != all.end();) it = it->expired() ? all.erase(it) : it + 1;
  all.push_back(session);
  return session;
}

std::shared_ptr<CameraCaptureSession> CameraLatestSessionForTesting() {
  std::lock_guard<std::mutex> hold(LatestSessionMutex());
  return LatestSession().lock();
}

CameraCaptureSession::~CameraCaptureSession() {
  // The producer thread works on a bare this pointer, so it has to be joined before any member
  // goes away.
  StopRealTime();
  // Frames still queued find the session gone (weak reference) and are
  // released there.
  if (delivery_ != nullptr) SerialQueueRelease(delivery_);
}

bool CameraCaptureSession::PresetSupportedLocked(int32_t preset) const {
  if (CameraPresetInfoOf(preset) == nullptr) return false;
  if (input_.empty()) {
    for (const CameraDeviceDescription& device : CameraDevices()) {
      if (device.presets[preset]) return true;
    }
    return false;
  }
  CameraDeviceDescription device;
  return CameraFindDevice(input_, &device) && device.presets[preset];
}

bool CameraCaptureSession::CanSetPreset(int32_t preset) {
  std::lock_guard<std::mutex> hold(mutex_);
  return PresetSupportedLocked(preset);
}

bool CameraCaptureSession::SetPreset(int32_t preset) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!PresetSupportedLocked(preset)) return false;
  preset_ = preset;
  return true;
}

int32_t CameraCaptureSession::Preset() {
  std::lock_guard<std::mutex> hold(mutex_);
  return preset_;
}

bool CameraCaptureSession::CanAddInput(const std::string& uniqueId) {
  std::lock_guard<std::mutex> hold(mutex_);
  return input_.empty() && CameraFindDevice(uniqueId, nullptr);
}

bool CameraCaptureSession::AddInput(const std::string& uniqueId) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (!input_.empty() || !CameraFindDevice(uniqueId, nullptr)) return false;
  input_ = uniqueId;
  return true;
}

void CameraCaptureSession::RemoveInput(const std::string& uniqueId) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (input_ == uniqueId) input_.clear();
}

std::string CameraCaptureSession::InputDevice() {
  std::lock_guard<std::mutex> hold(mutex_);
  return input_;
}

bool CameraCaptureSession::CanAddOutput() {
  std::lock_guard<std::mutex> hold(mutex_);
  return !hasOutput_;
}

bool CameraCaptureSession::AddOutput() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (hasOutput_) return false;
  hasOutput_ = true;
  return true;
}

void CameraCaptureSession::RemoveOutput() {
  std::lock_guard<std::mutex> hold(mutex_);
  hasOutput_ = false;
}

bool CameraCaptureSession::HasOutput() {
  std::lock_guard<std::mutex> hold(mutex_);
  return hasOutput_;
}

void CameraCaptureSession::SetSampleDelegate(CameraSampleDelegate* delegate) {
  std::unique_lock<std::mutex> hold(mutex_);
  // Swapped before the wait, so a delivery that begins meanwhile calls the new delegate. The wait
  // lets go of mutex_, which Deliver needs to lower delegateCalls_ and wake it.
  delegate_ = delegate;
  // A delegate clearing itself from its own call does not wait for itself.
  idle_.wait(hold, [this] {
    return delegateCalls_ == 0 || deliveringThread_ == std::this_thread::get_id();
  });
}

void CameraCaptureSession::SetOutputPixelFormat(uint32_t format) {
  std::lock_guard<std::mutex> hold(mutex_);
  outputFormat_ = format;
}

void CameraCaptureSession::SetDiscardsLateFrames(bool discard) {
  std::lock_guard<std::mutex> hold(mutex_);
  discardsLate_ = discard;
}

void CameraCaptureSession::BeginConfiguration() {}
void CameraCaptureSession::CommitConfiguration() {}

void CameraCaptureSession::StartRunning() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Starting an interrupted session forces it to run again.
    if (running_ && !interrupted_) return;
    // Also reached by a running but interrupted session: its startCount_ goes from 1 to 2 and a
    // second start notice follows, while a virtual setting it already holds is kept, as
    // virtualActive_ is still set.
    running_ = true;
    interrupted_ = false;
    ++startCount_;
  }
  TakeVirtualSetting();
  CameraNotification started;
  started.name = kCameraNotificationDidStartRunning;
  Post(started);
}

void CameraCaptureSession::StopRunning() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!running_) return;
    running_ = false;
  }
  DropVirtualSetting();
  CameraNotification stopped;
  stopped.name = kCameraNotificationDidStopRunning;
  Post(stopped);
}

bool CameraCaptureSession::IsRunning() {
  std::lock_guard<std::mutex> hold(mutex_);
  return running_;
}

void CameraCaptureSession::SetNotificationObserver(CameraNotificationObserver* observer) {
  // The same order as in Post: notifyMutex_ first, then mutex_. It is recursive, so an observer
  // can replace itself from inside a notice, while other threads wait here until the call under
  // way returns.
  std::lock_guard<std::recursive_mutex> calls(notifyMutex_);
  std::lock_guard<std::mutex> hold(mutex_);
  observer_ = observer;
}

void CameraCaptureSession::Post(const CameraNotification& notification) {
  // The observer may drop the last owner of this session from inside the
  // notice (a reset from a failure notice does): the pin keeps it alive
  // until the lock below is released, as the platform's session retains
  // itself while it posts.
  const std::shared_ptr<CameraCaptureSession> pin = weak_from_this().lock();
  std::lock_guard<std::recursive_mutex> calls(notifyMutex_);
  CameraNotificationObserver* observer;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Copied out so that mutex_ is free during the call: the observer can then ask IsRunning or
    // call StopRunning, which locks mutex_ and posts again on the same thread.
    observer = observer_;
  }
  if (observer != nullptr) observer->OnCameraSessionNotification(notification);
}

void CameraCaptureSession::UsePatternSource() {
  std::lock_guard<std::mutex> hold(mutex_);
  patternSource_ = true;
  source_.OpenPattern(2, 2);  // reopened at the right size by the next frame
}

bool CameraCaptureSession::UseY4mSource(const std::string& path, bool loop) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (source_.OpenY4m(path, loop) != kCameraSourceOk) return false;
  patternSource_ = false;
  return true;
}

bool CameraCaptureSession::UseCallbackSource(VCAMERA_FILL_FUNC fill, void* user, int32_t width,
                                             int32_t height) {
  std::lock_guard<std::mutex> hold(mutex_);
  if (source_.OpenCallback(fill, user, input_, width, height) != kCameraSourceOk) return false;
  patternSource_ = false;
  return true;
}

void CameraCaptureSession::TakeVirtualSetting() {
  VirtualCameraSetting setting;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // The registry's lock is taken here while mutex_ is held, so code holding the registry's lock
    // must not call into a session that locks mutex_. The block ends before the source is opened
    // because the Use functions lock mutex_ themselves.
    if (virtualActive_ || !VirtualCameraSettingFor(input_, &setting)) return;
  }
  const bool opened = setting.y4m ? UseY4mSource(setting.path, true)
                                  : UseCallbackSource(setting.fill, setting.user, setting.width,
                                                      setting.height);
  if (!opened) return;  // the file went away since it was checked: no frames
  {
    std::lock_guard<std::mutex> hold(mutex_);
    virtualActive_ = true;
  }
  if (!setting.step) StartRealTime(setting.fps);
  VirtualCameraSessionStarted(shared_from_this());
}

void CameraCaptureSession::DropVirtualSetting() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!virtualActive_) return;
    virtualActive_ = false;
  }
  // Called without mutex_, because the producer needs that lock to see the stop and finish;
  // joining it with the lock held would hang.
  StopRealTime();
  VirtualCameraSessionStopped(this);
}

void CameraCaptureSession::SetPatternSizeOverride(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> hold(mutex_);
  overrideWidth_ = width;
  overrideHeight_ = height;
}

void CameraCaptureSession::SetDeliveredFormatOverride(uint32_t format) {
  std::lock_guard<std::mutex> hold(mutex_);
  formatOverride_ = format;
}

void CameraCaptureSession::SetRowPadding(uint32_t extraRowBytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  padding_ = extraRowBytes;
}

// Needs mutex_ held. Asked once when a frame is made and again when it is delivered, because the
// session may stop or lose its delegate while the frame is queued.
bool CameraCaptureSession::FramesFlowLocked() const {
  return running_ && !interrupted_ && hasOutput_ && delegate_ != nullptr;
}

int32_t CameraCaptureSession::ProduceAndPost(int32_t count, bool realTime) {
  int32_t posted = 0;
  // Held for the whole batch, and Deliver needs the same lock, so the delegate sees the first
  // frame only after the last one is queued: a step of 3 takes waiting_ from 0 to 3 before the
  // first call.
  std::lock_guard<std::mutex> hold(mutex_);
  for (int32_t i = 0; i < count && FramesFlowLocked(); ++i) {
    // A real-time frame is not made while the delegate is behind: a camera
    // keeps no backlog of pictures for a busy application (each one waiting
    // would hold a picture buffer, made anew once the pool's are all taken).
    if (realTime && waiting_ >= (discardsLate_ ? 1u : kCameraMostFramesWaiting)) {
      // When late frames are discarded, one waiting frame is enough to drop the next. Otherwise a
      // frame is still made with 7 waiting, which brings the count to 8, and the one after that is
      // dropped.
      ++discardedLate_;
      continue;
    }
    if (patternSource_) {
      const CameraPresetInfo* preset = CameraPresetInfoOf(preset_);
      const int32_t width = overrideWidth_ != 0 ? overrideWidth_ : preset->width;
      const int32_t height = overrideHeight_ != 0 ? overrideHeight_ : preset->height;
      if (source_.Width() != width || source_.Height() != height) {
        if (source_.OpenPattern(width, height) != kCameraSourceOk) break;
      }
    }
    graphics::PixelBuffer* buffer = nullptr;
    const uint32_t index = source_.FrameCount();
    const uint32_t format = formatOverride_ != 0 ? formatOverride_ : outputFormat_;
    source_.SetNextCaptureUs(os::ClockNowUs());
    const int32_t next = source_.NextFrame(format, padding_, &buffer);
    // A skipped picture uses up one of the count, so 5 asked for with 1 skipped posts 4; other
    // failures end the batch.
    if (next == kCameraSourceSkip) continue;
    if (next != kCameraSourceOk) break;
    auto* context = new (std::nothrow) DeliveryContext;
    if (context == nullptr) {
      graphics::PixelBufferRelease(buffer);
      break;
    }
    context->session = weak_from_this();
    context->buffer = buffer;
    context->timeMs = os::ClockNowMs();
    context->index = index;
    if (SerialQueueAsync(delivery_, &CameraCaptureSession::DeliverTask, context) != kQueueOk) {
      graphics::PixelBufferRelease(buffer);
      delete context;
      break;
    }
    // Raised after queuing without a race: DeliveryDone needs mutex_, which is still held, so the
    // count cannot be lowered before it goes up.
    ++waiting_;
    ++posted;
  }
  return posted;
}

void CameraCaptureSession::DeliverTask(void* context) {
  auto* delivery = static_cast<DeliveryContext*>(context);
  // A strong reference for the rest of the task, so the session outlives the delegate call even if
  // the delegate drops its last other owner. The buffer is released whether or not the session is
  // still there.
  std::shared_ptr<CameraCaptureSession> session = delivery->session.lock();
  if (session != nullptr) {
    session->Deliver(delivery->buffer, delivery->timeMs, delivery->index);
  }
  graphics::PixelBufferRelease(delivery->buffer);
  delete delivery;
  // After the release: a frame no longer waiting holds no buffer.
  if (session != nullptr) session->DeliveryDone();
}

void CameraCaptureSession::Deliver(graphics::PixelBuffer* buffer, int64_t timeMs, uint32_t index) {
  CameraSampleDelegate* delegate;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!FramesFlowLocked()) return;
    delegate = delegate_;
    // Counted under the same lock that read delegate_, so SetSampleDelegate either swaps the
    // pointer first or sees this call and waits for it.
    ++delegateCalls_;
    deliveringThread_ = std::this_thread::get_id();
  }
  CameraSampleBuffer sample;
  sample.imageBuffer = buffer;
  sample.presentationTimeMs = timeMs;
  sample.frameIndex = index;
  delegate->OnCameraSampleBuffer(sample);
  std::lock_guard<std::mutex> hold(mutex_);
  --delegateCalls_;
  ++delivered_;
  idle_.notify_all();
}

void CameraCaptureSession::DeliveryDone() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (waiting_ > 0) --waiting_;
}

int32_t CameraCaptureSession::StepFrames(int32_t count) {
  const std::shared_ptr<CameraCaptureSession> pin = weak_from_this().lock();
  const uint32_t before = DeliveredFrames();
  ProduceAndPost(count, false);
  // Waits for the queued frames to run. A frame that Deliver turned away, because the session
  // stopped meanwhile, does not raise delivered_: with 10 before and 12 after a step of 3, the
  // answer is 2.
  SerialQueueDrain(delivery_);
  return static_cast<int32_t>(DeliveredFrames() - before);
}

void CameraCaptureSession::InjectRuntimeError(int32_t errorCode) {
  // Two notices: the first may end the session's last owner (see Post).
  const std::shared_ptr<CameraCaptureSession> pin = weak_from_this().lock();
  bool wasRunning;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    wasRunning = running_;
    // Cleared before either notice, so an observer that asks IsRunning from the error notice hears
    // false unless the session has been started again.
    running_ = false;
  }
  CameraNotification error;
  error.name = kCameraNotificationRuntimeError;
  error.hasError = true;
  error.errorCode = errorCode;
  Post(error);
  if (wasRunning) {
    CameraNotification stopped;
    stopped.name = kCameraNotificationDidStopRunning;
    Post(stopped);
  }
}

void CameraCaptureSession::InjectInterruption(uint32_t reason) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    interrupted_ = true;
  }
  CameraNotification interrupted;
  interrupted.name = kCameraNotificationWasInterrupted;
  interrupted.hasReason = true;
  interrupted.reason = reason;
  Post(interrupted);
}

void CameraCaptureSession::InjectInterruptionEnded() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    interrupted_ = false;
  }
  CameraNotification ended;
  ended.name = kCameraNotificationInterruptionEnded;
  Post(ended);
}

bool CameraCaptureSession::StartRealTime(double fps) {
  if (fps <= 0.0) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  if (realTime_.joinable()) return false;
  realTimeStop_ = false;
  // The new thread blocks on mutex_ in its first round until this function is done. realTime_
  // stays joinable until StopRealTime joins it, so there is one producer at a time.
  realTime_ = std::thread([this, fps] { RealTimeLoop(fps); });
  producing_ = true;
  return true;
}

void CameraCaptureSession::RealTimeLoop(double fps) {
  pthread_setname_np(pthread_self(), kCameraRealTimeThreadName);
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / fps));
  auto due = std::chrono::steady_clock::now();
  for (;;) {
    // Counted from the last due time rather than from now, so the time spent making frames does
    // not add up as drift. At 30 frames a second the period is about 33.3 ms.
    due += period;
    {
      std::unique_lock<std::mutex> hold(mutex_);
      if (realTimeWake_.wait_until(hold, due, [this] { return realTimeStop_; })) return;
      // Held back past its next period (a busy machine), the producer does
      // not make the missed frames up in a burst: a sensor's frames that
      // nobody took are gone. The next one comes a period from now.
      const auto now = std::chrono::steady_clock::now();
      if (now - due >= period) {
        // With a period of 40 ms, waking 100 ms late counts 100 / 40 = 2 missed periods and makes
        // one frame now, the next being due 40 ms on. Waking 10 ms late keeps the old schedule, so
        // the next wait is about 30 ms.
        missedPeriods_ += static_cast<uint64_t>((now - due) / period);
        due = now;
      }
    }
    ProduceAndPost(1, true);
  }
}

void CameraCaptureSession::StopRealTime() {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set under mutex_ so the wake-up cannot slip in between the producer's test of the flag and
    // its wait.
    realTimeStop_ = true;
  }
  realTimeWake_.notify_all();
  if (realTime_.joinable()) realTime_.join();
  std::lock_guard<std::mutex> hold(mutex_);
  producing_ = false;
}

int32_t CameraCaptureSession::StartCount() {
  std::lock_guard<std::mutex> hold(mutex_);
  return startCount_;
}

uint32_t CameraCaptureSession::DeliveredFrames() {
  std::lock_guard<std::mutex> hold(mutex_);
  return delivered_;
}

uint32_t CameraCaptureSession::FramesWaiting() {
  std::lock_guard<std::mutex> hold(mutex_);
  return waiting_;
}

uint64_t CameraCaptureSession::DiscardedLateFrames() {
  std::lock_guard<std::mutex> hold(mutex_);
  return discardedLate_;
}

uint64_t CameraCaptureSession::MissedPeriods() {
  std::lock_guard<std::mutex> hold(mutex_);
  return missedPeriods_;
}

std::string CameraSessionsDescribeForTesting() {
  std::vector<std::shared_ptr<CameraCaptureSession>> live;
  {
    std::lock_guard<std::mutex> hold(LatestSessionMutex());
    // The sessions are pinned under the list's lock and described after it is released, so this
    // lock is not held while waiting for a session's mutex_.
    for (const auto& weak : AllSessions()) {
      if (auto s = weak.lock()) live.push_back(s);
    }
  }
  std::string out;
  for (const auto& s : live) out += s->DescribeForTesting() + "; ";
  return out.empty() ? "no camera session" : out;
}

std::string CameraCaptureSession::DescribeForTesting() {
  std::lock_guard<std::mutex> hold(mutex_);
  char text[512];
  std::snprintf(text, sizeof(text),
                "%s: running %d interrupted %d output %d delegate %d virtual %d producer %d "
                "stop %d starts %d delivered %u waiting %u discarded %llu missed %llu",
                input_.c_str(), running_, interrupted_, hasOutput_, delegate_ != nullptr,
                virtualActive_, producing_, realTimeStop_, startCount_, delivered_,
                waiting_, static_cast<unsigned long long>(discardedLate_),
                static_cast<unsigned long long>(missedPeriods_));
  return text;
}

}  // namespace camera
}  // namespace platform
