/*
 * Emulates audio I/O units in software, with one thread acting as the sound device. The free
 * functions check their arguments, store formats and callbacks in the unit and pass its life cycle
 * to the hardware object; a client sets properties, initializes, then starts. While running, the
 * thread fills a microphone buffer each quantum, calls the input callback, which fetches samples
 * through AudioUnitRender, then lets the render callback fill the buffer that goes to the speaker
 * sink and the acoustic loop. Device state is guarded by lock_, which is released while callbacks
 * run, and raising generation_ tells the thread to end.
 */
#include "platform/audio/audio_unit.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/audio/audio_session.h"
#include "platform/os/step_clock.h"

namespace platform {
namespace audio {

struct VirtualComponent {
  AudioComponentDescription desc;
};

// The property setters write these fields without the hardware's lock. What keeps them steady for
// the audio thread is the state checks: formats and enable flags change only before
// initialization, callbacks only while the unit is not started.
struct VirtualUnit {
  VirtualComponent* component = nullptr;
  uint32_t inputEnabled = 0;   // element 1
  uint32_t outputEnabled = 1;  // element 0
  bool haveInputFormat = false;
  bool haveOutputFormat = false;
  // The format of microphone samples handed to the client; outputFormat is the format in which the
  // client supplies samples for the loudspeaker.
  AudioStreamBasicDescription inputFormat{};
  AudioStreamBasicDescription outputFormat{};
  // Asked to fill the loudspeaker buffer, while `input` is told that microphone samples are ready.
  // Both structs name their function inputProc.
  AURenderCallbackStruct render{};
  AURenderCallbackStruct input{};
  bool initialized = false;
  bool started = false;
};

namespace {

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;
// Caps a quantum set by hand as well as one derived from the session.
constexpr int32_t kMaxQuantum = 8192;
constexpr int32_t kRealTimePriority = 47;
// How far the audio thread may fall behind the device clock before samples
// are lost: what the device's buffers hold.
constexpr auto kBacklog = std::chrono::milliseconds(200);
constexpr int64_t kSettleBoundMs = 30000;
// Measured in real time; a Step that is not done by then returns false.
constexpr auto kStepDeadline = std::chrono::seconds(60);

VirtualComponent g_voiceProcessing{{kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO,
                                    kAudioUnitManufacturer_Apple, 0, 0}};
VirtualComponent g_remoteIo{{kAudioUnitType_Output, kAudioUnitSubType_RemoteIO,
                             kAudioUnitManufacturer_Apple, 0, 0}};

std::mutex g_logLock;
std::function<void(const std::string&)> g_log;

void Log(const std::string& line) {
  // Copied out and called without the lock, so a handler may itself log or install another
  // handler.
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> hold(g_logLock);
    handler = g_log;
  }
  if (handler) {
    handler(line);
  } else {
    fprintf(stderr, "%s\n", line.c_str());
  }
}

// Accepts only signed 16-bit mono PCM with two bytes a frame, at 8000 to 48000 Hz inclusive. The
// buffers and byte counts further down (frames * 2) rely on this.
bool FormatUsable(const AudioStreamBasicDescription& f) {
  return f.mFormatID == kAudioFormatLinearPCM &&
         (f.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0 && f.mBitsPerChannel == 16 &&
         f.mChannelsPerFrame == 1 && f.mBytesPerFrame == 2 && f.mSampleRate >= kMinRate &&
         f.mSampleRate <= kMaxRate;
}

// The output format decides whenever output is enabled, even if input has a format too. Any
// fraction of the rate is dropped, and 0 means no enabled direction has a format, which Start
// refuses.
int32_t UnitRate(const VirtualUnit* unit) {
  if (unit->outputEnabled != 0 && unit->haveOutputFormat) {
    return static_cast<int32_t>(unit->outputFormat.mSampleRate);
  }
  if (unit->inputEnabled != 0 && unit->haveInputFormat) {
    return static_cast<int32_t>(unit->inputFormat.mSampleRate);
  }
  return 0;
}

}  // namespace

// ------------------------------------------------------------- components ----

AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc) {
  // A description matches one component at most, so a search continued after a first hit ends at
  // once. Type, subtype and manufacturer must match exactly; the flags are ignored.
  if (after != nullptr || desc == nullptr) return nullptr;
  if (desc->componentType != kAudioUnitType_Output ||
      desc->componentManufacturer != kAudioUnitManufacturer_Apple) {
    return nullptr;
  }
  if (desc->componentSubType == kAudioUnitSubType_VoiceProcessingIO) return &g_voiceProcessing;
  if (desc->componentSubType == kAudioUnitSubType_RemoteIO) return &g_remoteIo;
  return nullptr;
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* out) {
  if (component == nullptr || out == nullptr) return kAudio_ParamError;
  *out = component->desc;
  return kNoErr;
}

OSStatus AudioComponentInstanceNew(AudioComponent component, AudioUnit* out) {
  if (component == nullptr || out == nullptr) return kAudio_ParamError;
  *out = nullptr;
  // The caller's handle is already null here, so a refused creation never leaves an old pointer in
  // it.
  if (Hardware().InstanceNewFails()) return kAudioUnitErr_CannotDoInCurrentContext;
  VirtualUnit* unit = new (std::nothrow) VirtualUnit();
  if (unit == nullptr) return kAudio_ParamError;
  unit->component = component;
  *out = unit;
  return kNoErr;
}

AudioComponent AudioComponentInstanceGetComponent(AudioUnit unit) {
  return unit == nullptr ? nullptr : unit->component;
}

OSStatus AudioComponentInstanceDispose(AudioUnit unit) {
  if (unit == nullptr) return kAudio_ParamError;
  // The audio thread works on the raw unit pointer, so it has to be stopped before the delete;
  // from another thread, Stop returns only after joining it.
  Hardware().Stop(unit);
  delete unit;
  return kNoErr;
}

// The size must equal the property's type exactly, and values are copied with memcpy because
// `data` carries no promise of alignment. A refused call leaves the unit as it was.
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t id, uint32_t scope, uint32_t element,
                              const void* data, uint32_t size) {
  if (unit == nullptr || data == nullptr) return kAudio_ParamError;
  switch (id) {
    case kAudioOutputUnitProperty_EnableIO: {
      if (size != sizeof(uint32_t)) return kAudioUnitErr_InvalidParameter;
      if (unit->initialized) return kAudioUnitErr_Initialized;
      uint32_t on = 0;
      memcpy(&on, data, sizeof(on));
      if (scope == kAudioUnitScope_Input && element == kInputElement) {
        unit->inputEnabled = on != 0 ? 1 : 0;
      } else if (scope == kAudioUnitScope_Output && element == kOutputElement) {
        unit->outputEnabled = on != 0 ? 1 : 0;
      } else {
        return kAudioUnitErr_InvalidProperty;
      }
      return kNoErr;
    }
    case kAudioUnitProperty_StreamFormat: {
      if (size != sizeof(AudioStreamBasicDescription)) return kAudioUnitErr_InvalidParameter;
      if (unit->initialized) return kAudioUnitErr_Initialized;
      AudioStreamBasicDescription f;
      memcpy(&f, data, sizeof(f));
      if (!FormatUsable(f)) return kAudioUnitErr_FormatNotSupported;
      // The client's side of each element carries the format: what comes out of the input element
      // and what goes into the output element. The scopes are therefore the reverse of those for
      // EnableIO.
      if (scope == kAudioUnitScope_Output && element == kInputElement) {
        unit->inputFormat = f;
        unit->haveInputFormat = true;
      } else if (scope == kAudioUnitScope_Input && element == kOutputElement) {
        unit->outputFormat = f;
        unit->haveOutputFormat = true;
      } else {
        return kAudioUnitErr_InvalidProperty;
      }
      return kNoErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
    case kAudioOutputUnitProperty_SetInputCallback: {
      if (size != sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidParameter;
      // Callbacks may still be set after initialization, just not while started. Scope and element
      // are not looked at.
      if (unit->started) return kAudioUnitErr_CannotDoInCurrentContext;
      AURenderCallbackStruct cb;
      memcpy(&cb, data, sizeof(cb));
      (id == kAudioUnitProperty_SetRenderCallback ? unit->render : unit->input) = cb;
      return kNoErr;
    }
    default:
      return kAudioUnitErr_InvalidProperty;
  }
}

OSStatus AudioUnitInitialize(AudioUnit unit) {
  if (unit == nullptr) return kAudio_ParamError;
  return Hardware().Initialize(unit);
}

OSStatus AudioUnitUninitialize(AudioUnit unit) {
  if (unit == nullptr) return kAudio_ParamError;
  // Formats, enable flags and callbacks survive, so the unit can be initialized again as it is or
  // after changing them.
  Hardware().Stop(unit);
  unit->initialized = false;
  return kNoErr;
}

OSStatus AudioOutputUnitStart(AudioUnit unit) {
  if (unit == nullptr) return kAudio_ParamError;
  return Hardware().Start(unit);
}

OSStatus AudioOutputUnitStop(AudioUnit unit) {
  if (unit == nullptr) return kAudio_ParamError;
  return Hardware().Stop(unit);
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* /*flags*/,
                         const AudioTimeStamp* /*timeStamp*/, uint32_t bus, uint32_t frames,
                         AudioBufferList* data) {
  if (unit == nullptr || data == nullptr) return kAudio_ParamError;
  return Hardware().Render(unit, bus, frames, data);
}

void SetLogHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_log = std::move(handler);
}

// --------------------------------------------------------------- hardware ----

VirtualAudioHardware& Hardware() {
  // Never deleted, since an audio thread may still be using it while the process exits.
  static VirtualAudioHardware* hardware = new VirtualAudioHardware();
  return *hardware;
}

// Leaves a running unit, its rate and its quantum alone. The thread picks up the cleared source,
// sink, loop and observer at its next quantum, because it copies them afresh each time.
void VirtualAudioHardware::Reset() {
  std::lock_guard<std::mutex> hold(lock_);
  mode_ = ClockMode::kRealTime;
  quantumSetting_ = 0;
  mic_.reset();
  speaker_.reset();
  loop_.reset();
  failInitCode_ = 0;
  failInitTimes_ = 0;
  failStartCode_ = 0;
  failStartTimes_ = 0;
  failNew_.store(false);
  stallCapture_.store(false);
  stallRender_.store(false);
  suspended_.store(false);
  settleAfterCapture_.store(false);
  observer_ = nullptr;
  quanta_.store(0);
  lostQuanta_.store(0);
  captures_.store(0);
  renders_.store(0);
  initializes_.store(0);
}

void VirtualAudioHardware::SetMode(ClockMode mode) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    mode_ = mode;
  }
  // Wakes the thread from either kind of wait: for a step credit or for the next due time.
  changed_.notify_all();
}

ClockMode VirtualAudioHardware::mode() {
  std::lock_guard<std::mutex> hold(lock_);
  return mode_;
}

void VirtualAudioHardware::SetQuantumFrames(int32_t frames) {
  std::lock_guard<std::mutex> hold(lock_);
  // Negative values become 0, which means derive the quantum from the session, and 10000 becomes
  // 8192. A running unit keeps its size until the next start.
  quantumSetting_ = std::max(0, std::min(frames, kMaxQuantum));
}

void VirtualAudioHardware::SetMicrophone(std::shared_ptr<AudioSource> source) {
  std::lock_guard<std::mutex> hold(lock_);
  mic_ = std::move(source);
}

void VirtualAudioHardware::SetSpeaker(std::shared_ptr<AudioSink> sink) {
  std::lock_guard<std::mutex> hold(lock_);
  speaker_ = std::move(sink);
}

void VirtualAudioHardware::SetAcousticLoop(const AcousticLoopConfig& config) {
  std::lock_guard<std::mutex> hold(lock_);
  // Each call builds a new loop, so echo of earlier playback is forgotten. A quantum in progress
  // finishes with the old one, which its shared pointer keeps alive.
  loop_ = std::make_shared<AcousticLoop>(config);
}

void VirtualAudioHardware::ClearAcousticLoop() {
  std::lock_guard<std::mutex> hold(lock_);
  loop_.reset();
}

void VirtualAudioHardware::FailInitialize(OSStatus code, int32_t times) {
  std::lock_guard<std::mutex> hold(lock_);
  failInitCode_ = code;
  failInitTimes_ = times;
}

void VirtualAudioHardware::FailStart(OSStatus code, int32_t times) {
  std::lock_guard<std::mutex> hold(lock_);
  failStartCode_ = code;
  failStartTimes_ = times;
}

void VirtualAudioHardware::FailInstanceNew(bool fail) { failNew_.store(fail); }
// A stalled callback is skipped while the quantum goes on: the microphone is still read, and a
// stalled render plays silence.
void VirtualAudioHardware::StallCapture(bool stalled) { stallCapture_.store(stalled); }
void VirtualAudioHardware::StallRender(bool stalled) { stallRender_.store(stalled); }
void VirtualAudioHardware::SetSettleAfterCapture(bool settle) { settleAfterCapture_.store(settle); }

// The thread keeps running while suspended, reading the microphone and playing silence, but calls
// no callbacks, and Start is refused. Needs no lock, as the flag is atomic.
void VirtualAudioHardware::SetSuspended(bool suspended) {
  suspended_.store(suspended);
  changed_.notify_all();
}

bool VirtualAudioHardware::running() {
  std::lock_guard<std::mutex> hold(lock_);
  return unit_ != nullptr;
}

int32_t VirtualAudioHardware::rate() { return rate_.load(); }
int32_t VirtualAudioHardware::quantumFrames() { return quantum_.load(); }
uint64_t VirtualAudioHardware::quanta() { return quanta_.load(); }
uint64_t VirtualAudioHardware::lostQuanta() { return lostQuanta_.load(); }
int64_t VirtualAudioHardware::quantumTimeNs() { return quantumNs_.load(); }
uint64_t VirtualAudioHardware::captureCallbacks() { return captures_.load(); }
uint64_t VirtualAudioHardware::renderCallbacks() { return renders_.load(); }
uint64_t VirtualAudioHardware::initializeCalls() { return initializes_.load(); }
bool VirtualAudioHardware::realTimePriority() { return realTime_.load(); }

void VirtualAudioHardware::SetCallbackObserver(std::function<void(bool)> observer) {
  std::lock_guard<std::mutex> hold(lock_);
  observer_ = std::move(observer);
}

// Called with lock_ held, and takes the session's lock inside; session code must therefore never
// ask for this lock while holding its own. The result is the largest power of two up to 1.5 times
// the wanted size: 0.01 s at 48000 Hz wants 480 frames, the limit is 720, so doubling stops at
// 512.
int32_t VirtualAudioHardware::DeriveQuantum(int32_t rate) {
  if (quantumSetting_ > 0) return quantumSetting_;
  const double wanted = Session().ioBufferDuration() * rate;
  int32_t frames = 1;
  while (frames < kMaxQuantum && frames * 2 <= wanted * 1.5) frames *= 2;
  return frames;
}

OSStatus VirtualAudioHardware::Initialize(VirtualUnit* unit) {
  std::lock_guard<std::mutex> hold(lock_);
  // Counts refused attempts too.
  initializes_.fetch_add(1);
  if (failInitTimes_ > 0) {
    --failInitTimes_;
    return failInitCode_;
  }
  // An enabled direction needs its format first. Output is enabled by default, so a capture-only
  // client must turn it off or give it a format.
  if ((unit->inputEnabled != 0 && !unit->haveInputFormat) ||
      (unit->outputEnabled != 0 && !unit->haveOutputFormat)) {
    return kAudioUnitErr_FormatNotSupported;
  }
  unit->initialized = true;
  return kNoErr;
}

OSStatus VirtualAudioHardware::Start(VirtualUnit* unit) {
  std::unique_lock<std::mutex> hold(lock_);
  if (!unit->initialized) return kAudioUnitErr_Uninitialized;
  // Starting a started unit succeeds without using up an injected failure.
  if (unit->started) return kNoErr;
  if (failStartTimes_ > 0) {
    --failStartTimes_;
    return failStartCode_;
  }
  if (suspended_.load()) return kSessionErr_Interrupted;
  // The device serves one unit at a time. During a Stop from another thread unit_ stays set until
  // the join is over, so a start in that window is refused as well.
  if (unit_ != nullptr) return kAudioUnitErr_CannotDoInCurrentContext;
  // A thread stopped from its own callback may still be finishing its
  // quantum; it cannot start its successor itself.
  if (std::this_thread::get_id() == audioThread_) return kAudioUnitErr_CannotDoInCurrentContext;
  // A thread that stopped itself is detached and cannot be joined, and may still be using the
  // buffers resized below. The wait gives up the lock, which that thread needs in order to finish.
  changed_.wait(hold, [&] { return liveThreads_ == 0; });
  const int32_t rate = UnitRate(unit);
  if (rate == 0) return kAudioUnitErr_FormatNotSupported;
  const int32_t frames = DeriveQuantum(rate);
  micBuffer_.assign(static_cast<size_t>(frames), 0);
  outBuffer_.assign(static_cast<size_t>(frames), 0);
  rate_.store(rate);
  quantum_.store(frames);
  unit_ = unit;
  unit->started = true;
  const uint64_t generation = ++generation_;
  // Steps left over from an earlier run must not drive the new thread.
  credits_ = 0;
  ++liveThreads_;
  // The new thread first blocks on lock_, still held here, so it sees the unit, rate and quantum
  // fully set. Its copy of the generation lets a later Stop end exactly this run.
  thread_ = std::thread([this, generation] { ThreadMain(generation); });
  return kNoErr;
}

OSStatus VirtualAudioHardware::Stop(VirtualUnit* unit) {
  std::unique_lock<std::mutex> hold(lock_);
  // Stopping a unit that is not running is no error.
  if (unit_ != unit || !unit->started) return kNoErr;
  ++generation_;
  changed_.notify_all();
  // Moved out under the lock so that only one caller can join it; a second Stop meanwhile finds
  // `started` false and returns.
  std::thread thread = std::move(thread_);
  unit->started = false;
  if (std::this_thread::get_id() == audioThread_) {
    // Stopped from one of its own callbacks: the thread ends after it returns.
    thread.detach();
    unit_ = nullptr;
    rate_.store(0);
    return kNoErr;
  }
  // The thread has to take lock_ to leave its loop, so joining while holding it would never end.
  hold.unlock();
  if (thread.joinable()) thread.join();
  hold.lock();
  unit_ = nullptr;
  rate_.store(0);
  // Also wakes a Step still waiting for quanta that will not come; it then returns false.
  changed_.notify_all();
  return kNoErr;
}

OSStatus VirtualAudioHardware::Render(VirtualUnit* unit, uint32_t bus, uint32_t frames,
                                      AudioBufferList* data) {
  // Microphone samples exist for the client only during its input callback, on the audio thread
  // and for the running unit. That is also why micBuffer_ can be read here without the lock.
  if (!inInput_.load() || std::this_thread::get_id() != audioThread_ || unit != unit_) {
    return kAudioUnitErr_CannotDoInCurrentContext;
  }
  // Fewer frames than the quantum are allowed, but copying always begins at the start of the
  // buffer: a second call in the same callback gets the same samples again.
  if (bus != kInputElement || data->mNumberBuffers < 1 ||
      frames > static_cast<uint32_t>(inputFrames_)) {
    return kAudio_ParamError;
  }
  AudioBuffer& buffer = data->mBuffers[0];
  const uint32_t bytes = frames * 2;
  if (buffer.mData == nullptr) {
    // No copy is made in this case: the client receives a pointer into the device's own buffer,
    // which the next quantum overwrites.
    buffer.mData = micBuffer_.data();
  } else {
    if (buffer.mDataByteSize < bytes) return kAudio_ParamError;
    memcpy(buffer.mData, micBuffer_.data(), bytes);
  }
  buffer.mDataByteSize = bytes;
  buffer.mNumberChannels = 1;
  return kNoErr;
}

void VirtualAudioHardware::RaisePriority() {
  sched_param param;
  memset(&param, 0, sizeof(param));
  // Clamped to the range the system allows for SCHED_FIFO.
  param.sched_priority =
      std::min(std::max(kRealTimePriority, sched_get_priority_min(SCHED_FIFO)),
               sched_get_priority_max(SCHED_FIFO));
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
    realTime_.store(true);
    return;
  }
  realTime_.store(false);
  static std::atomic<bool> logged{false};
  // Reported once per process, however many audio threads are refused.
  if (!logged.exchange(true)) {
    Log("audio io: real-time priority refused, the audio thread runs at normal priority");
  }
}

void VirtualAudioHardware::ThreadMain(uint64_t generation) {
  pthread_setname_np(pthread_self(), "audio io");
  std::unique_lock<std::mutex> hold(lock_);
  audioThread_ = std::this_thread::get_id();
  // Kept locally because a stop from a callback clears unit_ while the quantum is still using the
  // unit.
  VirtualUnit* unit = unit_;
  const int32_t rate = rate_.load();
  const int32_t frames = quantum_.load();
  // Released because raising the priority may log, and a log handler is free to call back into the
  // hardware.
  hold.unlock();
  RaisePriority();
  hold.lock();
  using Clock = std::chrono::steady_clock;
  // The device clock: quantum k is due at start + k periods, kept exactly in
  // samples so that it never drifts from the monotonic clock.
  auto start = Clock::now();
  int64_t due = 0;
  // Computed from k each time, not by adding up periods, so rounding never accumulates: with 512
  // frames at 48000 Hz, quantum 1 is due at 10666666 ns and quantum 3 at exactly 32000000 ns.
  auto dueTime = [&](int64_t k) {
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
                       k * frames * INT64_C(1000000000) / rate));
  };
  while (generation == generation_) {
    bool lost = false;
    if (mode_ == ClockMode::kStep) {
      if (credits_ <= 0) {
        // A wake-up proves nothing by itself; the loop checks generation, mode and credits again.
        changed_.wait(hold);
        // Back in real time, the device clock starts again from now.
        start = Clock::now();
        due = 0;
        continue;
      }
    } else {
      // A thread that wakes late runs the quanta it missed back to back, as
      // a device delivers what its buffers kept; beyond what they hold, the
      // samples are lost, but the device clock runs on.
      const auto now = Clock::now();
      // With 10 ms quanta and 250 ms since the start, a quantum due at 40 ms is lost, being before
      // the 50 ms limit, while one due at 100 ms still runs.
      lost = dueTime(due) < now - kBacklog;
      // True means stopped or switched to stepping, so everything is checked again; false means
      // the due time has come. An overdue quantum passes without sleeping.
      if (!lost && changed_.wait_until(hold, dueTime(due), [&] {
            return generation != generation_ || mode_ == ClockMode::kStep;
          })) {
        continue;
      }
    }
    ++due;
    // Tells Step that work is in progress while the lock is released for the callbacks.
    inQuantum_ = true;
    hold.unlock();
    if (lost) {
      RunLostQuantum(frames, rate);
    } else {
      RunQuantum(unit, frames, rate);
    }
    hold.lock();
    inQuantum_ = false;
    // Taken after the quantum, so credits_ reaches 0 only once the last requested one has run.
    if (generation == generation_ && mode_ == ClockMode::kStep && credits_ > 0) --credits_;
    changed_.notify_all();
  }
  // Thread ids can be reused, so a stale one could make a later, unrelated thread look like the
  // audio thread.
  if (audioThread_ == std::this_thread::get_id()) audioThread_ = std::thread::id();
  --liveThreads_;
  // Start may be waiting for liveThreads_ to reach 0.
  changed_.notify_all();
}

void VirtualAudioHardware::RunQuantum(VirtualUnit* unit, int32_t frames, int32_t rate) {
  std::shared_ptr<AudioSource> mic;
  std::shared_ptr<AudioSink> speaker;
  std::function<void(bool)> observer;
  std::shared_ptr<AcousticLoop> loop;
  {
    // Local copies keep source, sink and loop alive if a setter replaces them mid-quantum, and let
    // them be called without the lock.
    std::lock_guard<std::mutex> hold(lock_);
    mic = mic_;
    speaker = speaker_;
    observer = observer_;
    loop = loop_;
  }
  // The count before this quantum gives its first sample's position: the third quantum of 480
  // frames is stamped 960. The count runs on across stops and starts until Reset().
  const uint64_t sample = quanta_.fetch_add(1) * static_cast<uint64_t>(frames);
  const int64_t hostNs = platform::os::ClockIsVirtual()
                             ? platform::os::ClockNowUs() * 1000
                             : std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
  quantumNs_.store(hostNs);
  AudioTimeStamp stamp{static_cast<double>(sample), static_cast<uint64_t>(hostNs)};
  // The microphone hears the room whether or not anybody listens.
  if (mic) {
    mic->Read(micBuffer_.data(), frames, rate);
  } else {
    std::fill(micBuffer_.begin(), micBuffer_.end(), static_cast<int16_t>(0));
  }
  if (loop) loop->AddEcho(micBuffer_.data(), frames);
  // Cleared before anything can skip the render callback, so a suspended, stalled or disabled
  // output plays silence.
  std::fill(outBuffer_.begin(), outBuffer_.end(), static_cast<int16_t>(0));
  if (!suspended_.load()) {
    // The observer brackets the callbacks with true and false, on the audio thread. It is called
    // even if both callbacks are stalled, but not while suspended.
    if (observer) observer(true);
    if (unit->inputEnabled != 0 && unit->input.inputProc != nullptr && !stallCapture_.load()) {
      AudioUnitRenderActionFlags flags = 0;
      // Set before inInput_ opens Render, which uses it as the upper limit for a request.
      inputFrames_ = frames;
      inInput_.store(true);
      // No buffer list is passed, so the client has to fetch the samples with AudioUnitRender
      // before it returns.
      unit->input.inputProc(unit->input.inputProcRefCon, &flags, &stamp, kInputElement,
                            static_cast<uint32_t>(frames), nullptr);
      inInput_.store(false);
      captures_.fetch_add(1);
      // Holds up the audio thread between the two callbacks, so the render callback starts only
      // after this wait returns.
      if (settleAfterCapture_.load()) platform::os::WaitForHandOversServed(kSettleBoundMs);
    }
    if (unit->outputEnabled != 0 && unit->render.inputProc != nullptr && !stallRender_.load()) {
      AudioUnitRenderActionFlags flags = 0;
      AudioBufferList list;
      list.mNumberBuffers = 1;
      list.mBuffers[0].mNumberChannels = 1;
      list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(frames * 2);
      // The callback must write into this memory: playback reads outBuffer_, so pointing mData
      // elsewhere has no audible effect.
      list.mBuffers[0].mData = outBuffer_.data();
      const OSStatus status = unit->render.inputProc(unit->render.inputProcRefCon, &flags, &stamp,
                                                     kOutputElement,
                                                     static_cast<uint32_t>(frames), &list);
      // A failed render plays silence, never what was left in the buffer.
      if (status != kNoErr) std::fill(outBuffer_.begin(), outBuffer_.end(), static_cast<int16_t>(0));
      renders_.fetch_add(1);
    }
    if (observer) observer(false);
  }
  // Written every quantum, silent or not, so the recording keeps pace with the microphone.
  if (speaker) speaker->Write(outBuffer_.data(), frames, rate);
  // Comes after AddEcho, so what is played now can be heard by the microphone in the next quantum
  // at the earliest.
  if (loop) loop->Played(outBuffer_.data(), frames);
}

// Moves source and sink on by one quantum without any callback, which keeps both in line with the
// device clock. The acoustic loop is called for neither direction, so its playback and microphone
// sides stay level.
void VirtualAudioHardware::RunLostQuantum(int32_t frames, int32_t rate) {
  std::shared_ptr<AudioSource> mic;
  std::shared_ptr<AudioSink> speaker;
  {
    std::lock_guard<std::mutex> hold(lock_);
    mic = mic_;
    speaker = speaker_;
  }
  quanta_.fetch_add(1);
  lostQuanta_.fetch_add(1);
  // What the microphone heard meanwhile is gone; the loudspeaker played
  // silence.
  if (mic) mic->Read(micBuffer_.data(), frames, rate);
  std::fill(outBuffer_.begin(), outBuffer_.end(), static_cast<int16_t>(0));
  if (speaker) speaker->Write(outBuffer_.data(), frames, rate);
}

// Blocks until all granted quanta have finished, and returns false if the device is not stepping,
// the unit stops or the deadline passes. Never call it from a callback: inQuantum_ stays true
// until that callback returns, so it would wait out the whole deadline.
bool VirtualAudioHardware::Step(int32_t quanta) {
  std::unique_lock<std::mutex> hold(lock_);
  if (unit_ == nullptr || mode_ != ClockMode::kStep) return false;
  VirtualUnit* unit = unit_;
  credits_ += quanta;
  changed_.notify_all();
  const bool done = changed_.wait_for(hold, kStepDeadline, [&] {
    return unit_ != unit || (credits_ == 0 && !inQuantum_);
  });
  return done && unit_ == unit;
}

bool VirtualAudioHardware::StepSamples(int64_t samples) {
  const int32_t frames = quantum_.load();
  if (frames <= 0) return false;
  // Rounds up to whole quanta, at least one: 1000 samples at 480 frames a quantum take 3, and 0
  // samples still take 1.
  const int64_t quanta = std::max<int64_t>(1, (samples + frames - 1) / frames);
  return Step(static_cast<int32_t>(quanta));
}

}  // namespace audio
}  // namespace platform
