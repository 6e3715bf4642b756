// Stand-in for the platform's input/output audio unit: the component lookup,
// the unit's properties, initialisation, start and stop, and the render call
// an input callback makes to fetch the microphone samples.
//
// There is no sound card on these machines. The unit runs on virtual
// hardware (VirtualAudioHardware): while a unit is started, one audio thread
// ("audio io") runs, per quantum of `quantumFrames` samples, the unit's input
// callback (which fetches the microphone quantum with AudioUnitRender) and
// then its render callback (which fills the loudspeaker quantum). The
// microphone quantum comes from a source (audio_io.h), optionally through the
// acoustic loop (near end + room-filtered playback + noise); the loudspeaker
// quantum goes to a sink. Both callbacks see the rate of the unit's stream
// formats and 16-bit mono samples.
//
// Time: in real-time mode the thread paces quanta on the monotonic clock and
// asks for a real-time policy (falling back to the default policy with one
// log line when the kernel refuses). Like a device's hardware clock, the
// pacing never slips: a thread that wakes late runs the quanta it missed back
// to back (late, then bunched callbacks), and beyond 200 ms of backlog the
// missed quanta are lost (microphone samples dropped, silence played) while
// the clock runs on. In step mode it runs exactly the quanta a test asks for
// with Step(), so a test decides how much audio time passes; the quanta's
// time stamps then come from the process's virtual clock when one is set
// (platform/os/step_clock.h).
//
// Faults a test can inject: failures of initialisation and start (with the
// platform's codes, for a number of attempts), capture and render stalls
// (the callback is not called; time still passes), and suspension (what an
// interruption does to a running unit: no callbacks until it ends).
//
// The names, numbers and records below follow the platform interface the
// engine's device module is written against; they are declared here, not
// copied from any platform header.
#ifndef PLATFORM_AUDIO_AUDIO_UNIT_H
#define PLATFORM_AUDIO_AUDIO_UNIT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_io.h"

namespace platform {
namespace audio {

using OSStatus = int32_t;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}

constexpr uint32_t kAudioUnitType_Output = FourCC('a', 'u', 'o', 'u');
constexpr uint32_t kAudioUnitSubType_VoiceProcessingIO = FourCC('v', 'p', 'i', 'o');
constexpr uint32_t kAudioUnitSubType_RemoteIO = FourCC('r', 'i', 'o', 'c');
constexpr uint32_t kAudioUnitManufacturer_Apple = FourCC('a', 'p', 'p', 'l');
constexpr uint32_t kAudioFormatLinearPCM = FourCC('l', 'p', 'c', 'm');
constexpr uint32_t kAudioFormatFlagIsSignedInteger = 4;
constexpr uint32_t kAudioFormatFlagIsPacked = 8;

// Properties, scopes and elements.
constexpr uint32_t kAudioUnitProperty_StreamFormat = 8;
constexpr uint32_t kAudioUnitProperty_SetRenderCallback = 23;
constexpr uint32_t kAudioOutputUnitProperty_EnableIO = 2003;
constexpr uint32_t kAudioOutputUnitProperty_SetInputCallback = 2005;
constexpr uint32_t kAudioUnitScope_Global = 0;
constexpr uint32_t kAudioUnitScope_Input = 1;
constexpr uint32_t kAudioUnitScope_Output = 2;
constexpr uint32_t kOutputElement = 0;  // the loudspeaker side
constexpr uint32_t kInputElement = 1;   // the microphone side

// Results.
constexpr OSStatus kNoErr = 0;
constexpr OSStatus kAudio_ParamError = -50;
constexpr OSStatus kAudioUnitErr_InvalidProperty = -10879;
constexpr OSStatus kAudioUnitErr_InvalidParameter = -10878;
constexpr OSStatus kAudioUnitErr_Initialized = -10849;
constexpr OSStatus kAudioUnitErr_Uninitialized = -10867;
constexpr OSStatus kAudioUnitErr_CannotDoInCurrentContext = -10863;
constexpr OSStatus kAudioUnitErr_FormatNotSupported = -10868;
// Audio-session codes the unit can answer with ('!pri', '!pla', '!act', '!int').
constexpr OSStatus kSessionErr_InsufficientPriority = static_cast<OSStatus>(FourCC('!', 'p', 'r', 'i'));
constexpr OSStatus kSessionErr_CannotStartPlaying = static_cast<OSStatus>(FourCC('!', 'p', 'l', 'a'));
constexpr OSStatus kSessionErr_IsBusy = static_cast<OSStatus>(FourCC('!', 'a', 'c', 't'));
constexpr OSStatus kSessionErr_Interrupted = static_cast<OSStatus>(FourCC('!', 'i', 'n', 't'));

struct AudioComponentDescription {
  uint32_t componentType;
  uint32_t componentSubType;
  uint32_t componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};

// 40 bytes, the layout the device module copies.
struct AudioStreamBasicDescription {
  double mSampleRate;
  uint32_t mFormatID;
  uint32_t mFormatFlags;
  uint32_t mBytesPerPacket;
  uint32_t mFramesPerPacket;
  uint32_t mBytesPerFrame;
  uint32_t mChannelsPerFrame;
  uint32_t mBitsPerChannel;
  uint32_t mReserved;
};

struct AudioBuffer {
  uint32_t mNumberChannels;
  uint32_t mDataByteSize;
  void* mData;
};

struct AudioBufferList {
  uint32_t mNumberBuffers;
  AudioBuffer mBuffers[1];
};

struct AudioTimeStamp {
  double mSampleTime;  // samples since the unit started
  uint64_t mHostTime;  // nanoseconds of the monotonic clock
};

using AudioUnitRenderActionFlags = uint32_t;
using AURenderCallback = OSStatus (*)(void* refCon, AudioUnitRenderActionFlags* flags,
                                      const AudioTimeStamp* timeStamp, uint32_t bus,
                                      uint32_t frames, AudioBufferList* data);
struct AURenderCallbackStruct {
  AURenderCallback inputProc;
  void* inputProcRefCon;
};

struct VirtualComponent;
struct VirtualUnit;
using AudioComponent = VirtualComponent*;
using AudioUnit = VirtualUnit*;

// The voice-processing and the remote input/output components exist; `after`
// non-null finds nothing further.
AudioComponent AudioComponentFindNext(AudioComponent after, const AudioComponentDescription* desc);
OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* out);
OSStatus AudioComponentInstanceNew(AudioComponent component, AudioUnit* out);
AudioComponent AudioComponentInstanceGetComponent(AudioUnit unit);
// Stops a running unit and frees it.
OSStatus AudioComponentInstanceDispose(AudioUnit unit);
// EnableIO (a 32-bit flag) on the input scope of element 1 or the output scope
// of element 0; StreamFormat on the output scope of element 1 (microphone
// samples as delivered) or the input scope of element 0 (loudspeaker samples
// as given); SetRenderCallback (input scope, element 0); SetInputCallback
// (global scope). Formats must be 16-bit signed mono linear PCM at 8,000 to
// 48,000 Hz. EnableIO and formats are refused while initialised.
OSStatus AudioUnitSetProperty(AudioUnit unit, uint32_t id, uint32_t scope, uint32_t element,
                              const void* data, uint32_t size);
OSStatus AudioUnitInitialize(AudioUnit unit);
OSStatus AudioUnitUninitialize(AudioUnit unit);
// Starts the audio thread (one started unit at a time).
OSStatus AudioOutputUnitStart(AudioUnit unit);
// Stops it; returns when no callback of the unit runs any more (when called
// from one of the unit's own callbacks, the thread ends after it returns).
OSStatus AudioOutputUnitStop(AudioUnit unit);
// Only inside the unit's input callback, for bus 1 and at most the quantum's
// frames: points a buffer whose data is null at the microphone quantum, or
// copies into the caller's buffer.
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* flags,
                         const AudioTimeStamp* timeStamp, uint32_t bus, uint32_t frames,
                         AudioBufferList* data);

// Where the platform's own messages go (one line each, e.g. the real-time
// priority fallback); stderr when none is set.
void SetLogHandler(std::function<void(const std::string&)> handler);

enum class ClockMode { kRealTime, kStep };

// The virtual hardware behind every unit; one per process (Hardware()).
class VirtualAudioHardware {
 public:
  VirtualAudioHardware() = default;
  VirtualAudioHardware(const VirtualAudioHardware&) = delete;
  VirtualAudioHardware& operator=(const VirtualAudioHardware&) = delete;

  // ---- set-up (tests and the example caller) ----
  // Back to defaults: real-time mode, derived quantum, no source, sink, loop or
  // fault. Only while no unit runs.
  void Reset();
  void SetMode(ClockMode mode);
  ClockMode mode();
  // Samples per quantum; 0 derives it from the session's I/O buffer duration
  // at the unit's rate, rounded to a power of two.
  void SetQuantumFrames(int32_t frames);
  void SetMicrophone(std::shared_ptr<AudioSource> source);
  void SetSpeaker(std::shared_ptr<AudioSink> sink);
  void SetAcousticLoop(const AcousticLoopConfig& config);
  void ClearAcousticLoop();

  // ---- faults ----
  void FailInitialize(OSStatus code, int32_t times);
  void FailStart(OSStatus code, int32_t times);
  void FailInstanceNew(bool fail);
  void StallCapture(bool stalled);
  void StallRender(bool stalled);
  // What an interruption does to a running unit; the session's interruption
  // controls call it.
  void SetSuspended(bool suspended);

  // ---- step mode ----
  // While set (step mode of a whole call), each quantum waits after its
  // capture callback until every hand-over of the process was served
  // (platform/os/step_clock.h), then runs its render callback: what the
  // capture handed to other threads is done before anything is played, as
  // when processing is fast, and the same every run.
  void SetSettleAfterCapture(bool settle);
  // Runs `quanta` quanta on the audio thread and returns when they are done:
  // true, or false when no unit is started (or it stopped meanwhile).
  bool Step(int32_t quanta);
  // Runs quanta until `samples` more samples have passed (at least one).
  bool StepSamples(int64_t samples);

  // ---- observation ----
  bool running();
  int32_t rate();           // of the started unit, 0 when none
  int32_t quantumFrames();  // in effect for the started unit
  uint64_t quanta();        // run since the last Reset()
  // Quanta the audio thread fell too far behind to deliver (real-time mode):
  // their microphone samples were dropped and the loudspeaker played silence.
  uint64_t lostQuanta();
  // The device-clock time of the quantum being run (or last run), in ns of
  // the monotonic clock, or of the virtual clock while one is set.
  int64_t quantumTimeNs();
  uint64_t captureCallbacks();
  uint64_t renderCallbacks();
  uint64_t initializeCalls();
  // Whether the audio thread got the real-time policy.
  bool realTimePriority();
  // Called on the audio thread before (true) and after (false) the callbacks
  // of each quantum, e.g. to count what they allocate.
  void SetCallbackObserver(std::function<void(bool before)> observer);

  // ---- used by the unit functions ----
  bool InstanceNewFails() { return failNew_.load(); }
  OSStatus Initialize(VirtualUnit* unit);
  OSStatus Start(VirtualUnit* unit);
  OSStatus Stop(VirtualUnit* unit);
  OSStatus Render(VirtualUnit* unit, uint32_t bus, uint32_t frames, AudioBufferList* data);

 private:
  void ThreadMain(uint64_t generation);
  void RunQuantum(VirtualUnit* unit, int32_t frames, int32_t rate);
  void RunLostQuantum(int32_t frames, int32_t rate);
  int32_t DeriveQuantum(int32_t rate);
  void RaisePriority();

  std::mutex lock_;
  std::condition_variable changed_;
  ClockMode mode_ = ClockMode::kRealTime;
  int32_t quantumSetting_ = 0;
  std::shared_ptr<AudioSource> mic_;
  std::shared_ptr<AudioSink> speaker_;
  std::shared_ptr<AcousticLoop> loop_;
  OSStatus failInitCode_ = 0;
  int32_t failInitTimes_ = 0;
  OSStatus failStartCode_ = 0;
  int32_t failStartTimes_ = 0;
  std::atomic<bool> failNew_{false};
  std::atomic<bool> stallCapture_{false};
  std::atomic<bool> stallRender_{false};
  std::atomic<bool> suspended_{false};
  std::atomic<bool> settleAfterCapture_{false};
  std::function<void(bool)> observer_;

  // The started unit and its thread.
  VirtualUnit* unit_ = nullptr;
  std::thread thread_;
  uint64_t generation_ = 0;  // each start and stop moves it on; a thread runs while it matches
  int64_t credits_ = 0;      // step mode: quanta still to run
  bool inQuantum_ = false;
  std::atomic<int32_t> rate_{0};
  std::atomic<int32_t> quantum_{0};
  std::atomic<uint64_t> quanta_{0};
  std::atomic<uint64_t> lostQuanta_{0};
  std::atomic<int64_t> quantumNs_{0};
  std::atomic<uint64_t> captures_{0};
  std::atomic<uint64_t> renders_{0};
  std::atomic<uint64_t> initializes_{0};
  std::atomic<bool> realTime_{false};
  std::thread::id audioThread_;
  int32_t liveThreads_ = 0;  // audio threads not yet ended (a detached one included)

  // Audio-thread buffers, sized at start.
  std::vector<int16_t> micBuffer_;
  std::vector<int16_t> outBuffer_;
  std::atomic<bool> inInput_{false};
  int32_t inputFrames_ = 0;
};

VirtualAudioHardware& Hardware();

}  // namespace audio
}  // namespace platform

#endif  // PLATFORM_AUDIO_AUDIO_UNIT_H
