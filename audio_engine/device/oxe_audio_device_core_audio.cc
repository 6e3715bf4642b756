/*
 * Drives one iOS audio unit that captures and plays mono 16-bit PCM, and offers it to the device
 * layer as a factory table and a stream table. The state sits in g_ca and the flags beside it, so
 * the tables carry no context and a second stream replaces the first. factory_init prepares
 * session, lock and component, factory_create_stream builds the unit, stream_start and stream_stop
 * run it, and stream_destroy and then factory_destroy undo this. While the unit runs, its two
 * callbacks recut the hardware's buffers into engine frames. The listeners at the end report route
 * changes and stop or restart the unit around interruptions.
 */
#include "audio_engine/device/oxe_audio_device_core_audio.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "audio_engine/device/oxe_audio_device.h"
#include "audio_engine/device/oxe_audio_device_session.h"
#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"
#include "platform/audio/audio_unit.h"

namespace pa = platform::audio;

namespace {

// Ids for the engine's pfnNotify. Notify sends the first three with a pointer to an int32 value;
// the last goes out from stream_start with a null pointer.
constexpr int32_t kNotifyDeviceEvent = 15;
constexpr int32_t kNotifyRoute = 18;
constexpr int32_t kNotifyInterruption = 22;
constexpr int32_t kNotifyStreamStarting = 24;
constexpr int32_t kVqmInterruptionBegan = 8;
constexpr int32_t kVqmInterruptionEnded = 9;
constexpr int32_t kVqmRouteChanged = 10;
constexpr uint32_t kCapMask = 40966;
constexpr uint32_t kInfoLast = 3;
constexpr uint32_t kCategoryOptionsForCap = 7;
constexpr int32_t kCategoryOptionsCapValue = 2;
// Turns the session's float volume into an integer: 0.5 is reported as 5000.
constexpr int32_t kVolumeScale = 10000;
// Placeholder latencies in milliseconds, held in g_ca.param from factory_init until a latency is
// read or a creation replaces the parameters.
constexpr int32_t kDefaultInputLatencyMs = 100;
constexpr int32_t kDefaultOutputLatencyMs = 140;
constexpr uint32_t kFactoryInitFlags = 6;
// Bits of OXE_iOS_GetPending; both directions waiting gives 3.
constexpr int32_t kPendingCapture = 1;
constexpr int32_t kPendingRender = 2;
// Device events of notification 15.
constexpr int32_t kEventBluetoothRemoved = 0;
constexpr int32_t kEventBluetoothAdded = 1;
constexpr int32_t kEventHeadphonesRemoved = 2;
constexpr int32_t kEventHeadphonesAdded = 3;

// State of the one unit. The atomics are read by callbacks, listeners and getters without the
// lock. The plain buffers and their fill counts belong to the callbacks while the unit runs, so
// other code changes them only before a start or after the unit is disposed.
struct CoreAudioState {
  // Exists from factory_init to factory_destroy. Listeners test `factory` before they take it,
  // because there is nothing to enter outside that span.
  OXE_OS_CriticalSection* lock;
  // Non-null means initialised: set as the last step of factory_init, cleared by factory_destroy.
  std::atomic<const OXE_AudDevFactory*> factory;
  OXE_AudDevInfo info;
  OXE_AudDevStreamParam param;
  // Samples fetched from the engine for playout. A restart of the unit does not reset it;
  // stream_destroy does.
  std::atomic<uint32_t> renderCounter;
  // Samples per channel accepted by the engine, stamped into each captured frame. It begins again
  // at 0 whenever stream_start really starts the unit.
  std::atomic<uint32_t> captureCounter;
  pa::AudioComponent component;
  std::atomic<pa::AudioUnit> unit;
  pa::AudioStreamBasicDescription inFormat;
  pa::AudioStreamBasicDescription outFormat;
  pa::AudioBufferList* bufferList;
  // 1 from a successful AudioOutputUnitStart until a successful stop or a disposal. A failed stop
  // leaves it at 1, so the next stop tries again.
  std::atomic<uint8_t> running;
  // Gates per direction. One unit serves both, so a direction is switched off by closing its gate
  // while the other keeps the unit running.
  std::atomic<uint8_t> captureOn;
  std::atomic<uint8_t> renderOn;
  // Samples left over from earlier input callbacks, less than one engine frame between calls.
  // captureStaged is their count in samples, not bytes.
  int16_t* captureStage;
  int32_t captureStaged;
  // One engine frame long. Between callbacks its first renderLeft samples are audio already
  // fetched from the engine but not yet played.
  int16_t* renderStage;
  int32_t renderLeft;
  // Last route propListener reported, or -1 after init and after each creation, so that the first
  // known route counts as a change.
  std::atomic<int32_t> lastRoute;
  std::atomic<int32_t> latencyParam;
};

CoreAudioState g_ca;

// Guards g_ca.param where threads meet: the engine's threads read it whole
// (stream_get_param) while latency reads update its latency fields, and a
// creation replaces it. The audio callbacks read the frame fields without
// it: those change only while no unit runs.
std::mutex g_paramLock;

// Process-wide flags beside the state record.
std::atomic<uint8_t> g_newGeneration{0};
// While 0, interruption, become-active and other-audio events are ignored, and a start refused for
// low priority is not recorded as an interruption.
std::atomic<uint8_t> g_dealInterruptByEngine{0};
std::atomic<uint8_t> g_categoryByEngine{0};
// Set when an interruption stops the unit or a start is refused for low priority; cleared once a
// listener has restarted the unit.
std::atomic<uint8_t> g_interrupted{0};
// A pending direction is wanted but not running: its start failed or an interruption stopped it.
// becomeActiveListener restarts what is pending, and a deliberate stop clears the mark.
std::atomic<uint8_t> g_pendingCapture{0};
std::atomic<uint8_t> g_pendingRender{0};
// Set by OXE_iOS_ReCreateAudioUnitWithInput and kept across stream and factory destruction, so
// later units are built with the input switch applied as well.
std::atomic<uint8_t> g_inputAllowed{0};
// Route before the current change, which tells propListener which device went away. -1 until a
// first route is seen.
std::atomic<int32_t> g_previousEventRoute{-1};
std::atomic<int32_t> g_lastOtherAudio{-1};
std::atomic<uint32_t> g_lastOtherAudioCheck{0};
// Kept apart from the time of the last check because 0 is a valid tick value and cannot stand for
// "not yet checked".
std::atomic<bool> g_otherAudioChecked{false};
std::atomic<uint32_t> g_captureTimes{0};
std::atomic<uint32_t> g_renderTimes{0};
std::atomic<int32_t> g_routeChangeTimes{0};
std::atomic<int32_t> g_defaultRoute{0};

#define CA_LOG(level, ...) OXE_LOG(OXE_LOG_AUDEV, (level), __VA_ARGS__)

const OXE_EngineLinks* Links() { return OXE_EngineLinks_Get(); }

// Scoped hold on the module's section. Holders call functions that enter it again, such as
// interruptionListener calling stream_start, so the section has to admit the same thread
// repeatedly.
class ModuleLock {
 public:
  ModuleLock() : lock_(g_ca.lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~ModuleLock() { OXE_OS_CriticalSection_Leave(lock_); }
  ModuleLock(const ModuleLock&) = delete;
  ModuleLock& operator=(const ModuleLock&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

// The answer depends on the generation flag that factory_init sets from OXE_AudioSession_Create,
// so it is meaningful only after that call.
uint32_t DeviceRate() {
  return g_newGeneration.load() != 0 ? OXE_IOS_RATE_NEW_GENERATION : OXE_IOS_RATE_DEFAULT;
}

// The receiver gets the address of a local, valid only until pfnNotify returns; a receiver that
// needs the value later must copy it.
void Notify(int32_t id, int32_t value) {
  int32_t data = value;
  Links()->pfnNotify(id, &data);
}

// Cuts the text to size - 1 characters and terminates it. `size` must be at least 1, otherwise the
// subtraction wraps.
void CopyText(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  memcpy(out, text, n);
  out[n] = '\0';
}

// The short-buffer test: machines other than phones, pods and pads pass;
// those pass from a major number (the integer after the prefix).
bool PassesShortBufferTest(const std::string& machine) {
  struct Prefix {
    const char* name;
    int32_t minMajor;
  };
  static const Prefix kPrefixes[] = {{"iPhone", 4}, {"iPod", 5}, {"iPad", 2}};
  for (const Prefix& p : kPrefixes) {
    const size_t length = strlen(p.name);
    if (machine.compare(0, length, p.name) == 0) {
      // atoi stops at the comma: "iPhone10,3" gives 10 and passes the minimum of 4, "iPod4,1"
      // gives 4 and fails the minimum of 5. A prefix without digits gives 0 and fails.
      return atoi(machine.c_str() + length) >= p.minMajor;
    }
  }
  // An empty machine name, left when the system query failed, matches no prefix and passes as
  // well.
  return true;
}

// Maps a session port name to a route. Bluetooth is matched by its first nine letters because the
// system has several such ports, for example BluetoothHFP and BluetoothA2DPOutput. For LineOut the
// result is 0 with *route untouched, so a caller should preload *route with the value it wants
// kept.
int32_t RouteFromPort(const char* port, int32_t* route) {
  if (strcmp(port, "Speaker") == 0) {
    *route = OXE_ROUTE_SPEAKER;
  } else if (strncmp(port, "Bluetooth", 9) == 0) {
    *route = OXE_ROUTE_BLUETOOTH;
  } else if (strcmp(port, "Receiver") == 0) {
    *route = OXE_ROUTE_RECEIVER;
  } else if (strcmp(port, "Headphones") == 0) {
    *route = OXE_ROUTE_HEADPHONES;
  } else if (strcmp(port, "LineOut") == 0) {
    // Known, but no route of ours: the value stays as it was.
  } else {
    CA_LOG(OXE_LOG_ERR, "GetAudioRoute error, CurrentRoute:%s", port);
    return OXE_AUDDEV_ERR_STREAM;
  }
  return 0;
}

// Device latency plus one I/O buffer, both in seconds, cut to whole milliseconds before `extra` is
// added. With 0.0155 s and a 0.02 s buffer the sum is 35.5, cut to 35, and an extra of 1 gives 36.
int32_t LatencyMs(float latency, int32_t extra) {
  return static_cast<int32_t>(truncf((latency + OXE_AudioSession_GetIOBufferDuration()) * 1000.0f)) +
         extra;
}

// Call only after the unit is disposed, since a running callback reads and writes these buffers.
// The pointers are nulled, so a second call does nothing harmful and the callbacks' null tests
// hold.
void FreeBuffers() {
  delete[] g_ca.captureStage;
  delete[] g_ca.renderStage;
  if (g_ca.bufferList != nullptr) {
    delete g_ca.bufferList;
  }
  g_ca.captureStage = nullptr;
  g_ca.renderStage = nullptr;
  g_ca.bufferList = nullptr;
  g_ca.captureStaged = 0;
  g_ca.renderLeft = 0;
}

// ----------------------------------------------------------- callbacks ----

pa::OSStatus input_callback(void* /*ref*/, pa::AudioUnitRenderActionFlags* flags,
                            const pa::AudioTimeStamp* stamp, uint32_t bus, uint32_t frames,
                            pa::AudioBufferList* /*data*/) {
  // Recuts hardware buffers into engine frames of n samples. With n = 160 and callbacks of 256,
  // the first call delivers 160 and stages 96. The second completes that frame with 64 new
  // samples, delivers another 160 directly and stages the remaining 32.
  pa::AudioBufferList* list = g_ca.bufferList;
  if (list == nullptr || g_ca.captureOn.load() == 0) return -1;
  // A null data pointer makes AudioUnitRender supply its own buffer. It has to be cleared each
  // time, because the previous call left its pointer in the list.
  list->mBuffers[0].mData = nullptr;
  list->mBuffers[0].mDataByteSize = frames * g_ca.inFormat.mBytesPerFrame;
  const pa::OSStatus status = pa::AudioUnitRender(g_ca.unit.load(), flags, stamp, bus, frames, list);
  // Counted before the status is examined, so a failing render still shows as a callback that
  // arrived.
  const uint32_t times = g_captureTimes.fetch_add(1) + 1;
  if (times % OXE_IOS_CALLBACK_LOG_EVERY == 0) {
    CA_LOG(OXE_LOG_INFO, "IOS System Capture Times %u", times);
  }
  if (status != pa::kNoErr) {
    CA_LOG(OXE_LOG_ERR, "Error: core audio unit render error(%d)", status);
    return -1;
  }
  const int32_t n = static_cast<int32_t>(g_ca.param.uiSamplesPerFrame);
  const int32_t c = static_cast<int32_t>(g_ca.inFormat.mChannelsPerFrame);
  const int16_t* data = static_cast<const int16_t*>(list->mBuffers[0].mData);
  const int32_t staged = g_ca.captureStaged;
  const int32_t m = static_cast<int32_t>(frames) * c;
  // What AudioUnitRender delivered bounds what is read.
  const int32_t available = static_cast<int32_t>(list->mBuffers[0].mDataByteSize / 2);
  // In samples, like n and staged: the smaller of what was asked for and what the returned byte
  // size holds.
  const int32_t total = m < available ? m : available;
  if (data == nullptr || n <= 0 || c <= 0) return -1;
  // Not enough for a frame yet: collect and wait. The sum stays below n, so the copy fits the
  // stage of n samples.
  if (staged + total < n) {
    memcpy(g_ca.captureStage + staged, data, static_cast<size_t>(total) * 2);
    g_ca.captureStaged = staged + total;
    return 0;
  }
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  // In bytes: 160 samples make 320.
  frame.iLength = n * 2;
  frame.iSampleRate = static_cast<int32_t>(g_ca.param.uiClockRate);
  frame.iBitsPerSample = 16;
  frame.iChannels = c;
  int32_t offset = 0;
  if (staged > 0) {
    // The samples missing from the staged frame. The test above guarantees staged + total >= n, so
    // this is at most `total`.
    offset = n - staged;
    memcpy(g_ca.captureStage + staged, data, static_cast<size_t>(offset) * 2);
    frame.psData = g_ca.captureStage;
    frame.iFrameStamp = static_cast<int32_t>(g_ca.captureCounter.load());
    // Sent before the newer samples to keep the audio in order. A refusal ends the callback and
    // empties the stage, and the counter does not advance, so the next accepted frame continues
    // from the same stamp.
    if (Links()->pfnPutCaptureFrame(&frame) != 0) {
      g_ca.captureStaged = 0;  // the rest of the buffer is dropped
      return 0;
    }
    g_ca.captureCounter.fetch_add(static_cast<uint32_t>(n / c));
  }
  // Whole frames go straight from the unit's buffer, without a detour through the stage.
  while (total - offset >= n) {
    // The engine copies the frame into its pool; the unit's memory is read only.
    frame.psData = const_cast<int16_t*>(data + offset);
    frame.iFrameStamp = static_cast<int32_t>(g_ca.captureCounter.load());
    if (Links()->pfnPutCaptureFrame(&frame) != 0) {
      g_ca.captureStaged = 0;
      return 0;
    }
    g_ca.captureCounter.fetch_add(static_cast<uint32_t>(n / c));
    offset += n;
  }
  // Less than n once the loop has ended, so it fits the stage and begins the next callback's first
  // frame.
  const int32_t rest = total - offset;
  memcpy(g_ca.captureStage, data + offset, static_cast<size_t>(rest) * 2);
  g_ca.captureStaged = rest;
  return 0;
}

pa::OSStatus output_renderer(void* /*ref*/, pa::AudioUnitRenderActionFlags* /*flags*/,
                             const pa::AudioTimeStamp* /*stamp*/, uint32_t /*bus*/, uint32_t frames,
                             pa::AudioBufferList* data) {
  // Fills the hardware buffer from the leftover first, then from engine frames of n samples. With
  // n = 160 and 256 wanted, one frame is written directly, a second goes to the stage, 96 of it
  // are played and 64 kept. The next call plays those 64, fetches 160 directly, and takes its last
  // 32 from a third frame, keeping 128.
  if (g_ca.renderOn.load() == 0 || data == nullptr || data->mNumberBuffers < 1) return -1;
  int16_t* out = static_cast<int16_t*>(data->mBuffers[0].mData);
  const int32_t n = static_cast<int32_t>(g_ca.param.uiSamplesPerFrame);
  const int32_t room = static_cast<int32_t>(data->mBuffers[0].mDataByteSize / 2);
  // Sound is mono, so a frame is one 16-bit sample and `frames` compares directly with the
  // buffer's room in samples.
  const int32_t need = static_cast<int32_t>(frames) < room ? static_cast<int32_t>(frames) : room;
  if (out == nullptr || n <= 0 || g_ca.renderStage == nullptr) return -1;
  int32_t pos = g_ca.renderLeft < need ? g_ca.renderLeft : need;
  if (pos > 0) {
    memcpy(out, g_ca.renderStage, static_cast<size_t>(pos) * 2);
    g_ca.renderLeft -= pos;
    // Moves the unplayed rest to the front so that leftover audio begins at index 0. The ranges
    // may overlap, which rules out memcpy.
    memmove(g_ca.renderStage, g_ca.renderStage + pos, static_cast<size_t>(g_ca.renderLeft) * 2);
  }
  const uint32_t times = g_renderTimes.fetch_add(1) + 1;
  if (times % OXE_IOS_CALLBACK_LOG_EVERY == 0) {
    CA_LOG(OXE_LOG_INFO, "IOS System Render Times %u", times);
  }
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.iSampleRate = static_cast<int32_t>(g_ca.param.uiClockRate);
  frame.iBitsPerSample = 16;
  frame.iChannels = 1;
  while (pos < need) {
    const int32_t remaining = need - pos;
    // Set again on each turn because the engine receives a writable frame and may have changed the
    // length.
    frame.iLength = n * 2;
    // A whole frame still fits, so the engine writes into the hardware buffer itself and one copy
    // is saved.
    if (remaining >= n) {
      frame.psData = out + pos;
      if (Links()->pfnGetRenderFrame(&frame) != 0) return -1;
      g_ca.renderCounter.fetch_add(static_cast<uint32_t>(n));
      pos += n;
    } else {
      // The stage is free here: the loop runs only if the leftover was smaller than `need`, and
      // then all of it has been played.
      frame.psData = g_ca.renderStage;
      if (Links()->pfnGetRenderFrame(&frame) != 0) return -1;
      // Counts the whole fetched frame, including the part that is played only in the next
      // callback.
      g_ca.renderCounter.fetch_add(static_cast<uint32_t>(n));
      memcpy(out + pos, g_ca.renderStage, static_cast<size_t>(remaining) * 2);
      g_ca.renderLeft = n - remaining;
      memmove(g_ca.renderStage, g_ca.renderStage + remaining,
              static_cast<size_t>(g_ca.renderLeft) * 2);
      pos = need;
    }
  }
  return 0;
}

// ---------------------------------------------------------- unit set-up ----

int32_t create_audio_unit() {
  // Builds the unit in the order it needs: instance, I/O switches, formats, callbacks, buffers.
  // Initialising is left to stream_start, which relies on all of this being in place. Callers hold
  // ModuleLock and must have filled g_ca.param, both formats and g_ca.component beforehand.
  const uint32_t inputEnable = (g_ca.param.uiFlags & OXE_AUDDEV_FLAG_INPUT) != 0 ? 1 : 0;
  const uint32_t outputEnable = (g_ca.param.uiFlags & OXE_AUDDEV_FLAG_OUTPUT) != 0 ? 1 : 0;
  CA_LOG(OXE_LOG_INFO, "inputEnable %d, outputEnable %d", inputEnable, outputEnable);
  int32_t category = 0;
  OXE_AudioSession_GetCategory(&category);
  CA_LOG(OXE_LOG_INFO,
         "create_audio_unit current audio session category is (%d), destination category is (%d).",
         category, (inputEnable != 0 && outputEnable == 0) ? 1 : 0);
  pa::AudioUnit unit = nullptr;
  pa::OSStatus status = pa::AudioComponentInstanceNew(g_ca.component, &unit);
  if (status != pa::kNoErr) {
    CA_LOG(OXE_LOG_ERR, "Warning: cannot alloc new AudioComponentInstance (%d)", status);
    return OXE_AUDDEV_ERR_UNIT;
  }
  // Published before the set-up so that, when a later step fails, DisposeUnit can still find the
  // instance.
  g_ca.unit.store(unit);
  // Until input has been allowed, the unit keeps its own default for the input switch, whatever
  // the flags ask.
  if (g_inputAllowed.load() != 0) {
    CA_LOG(OXE_LOG_INFO, "CoreAudio Set input_ Enable  (%d)", inputEnable);
    status = pa::AudioUnitSetProperty(unit, pa::kAudioOutputUnitProperty_EnableIO,
                                      pa::kAudioUnitScope_Input, pa::kInputElement, &inputEnable,
                                      sizeof(inputEnable));
    if (status != pa::kNoErr) {
      CA_LOG(OXE_LOG_ERR, "Warning: cannot enable IO of capture device (%d)", status);
    }
  }
  CA_LOG(OXE_LOG_INFO,
         "strm_->uiChannelCount (%d), dstrm_->uiSamplesPerFrame (%d), strm_->stream_param.uiClockRate (%d)",
         g_ca.param.uiChannelCount, g_ca.param.uiSamplesPerFrame, g_ca.param.uiClockRate);
  CA_LOG(OXE_LOG_INFO, "CoreAudio Set output Enable  (%d)", outputEnable);
  status = pa::AudioUnitSetProperty(unit, pa::kAudioOutputUnitProperty_EnableIO,
                                    pa::kAudioUnitScope_Output, pa::kOutputElement, &outputEnable,
                                    sizeof(outputEnable));
  if (status != pa::kNoErr) {
    CA_LOG(OXE_LOG_ERR, "Warning: cannot enable IO of playback device (%d)", status);
  }
  if (inputEnable != 0) {
    // The output scope of the input element is the side facing the application: this is the format
    // in which AudioUnitRender hands over captured samples.
    status = pa::AudioUnitSetProperty(unit, pa::kAudioUnitProperty_StreamFormat,
                                      pa::kAudioUnitScope_Output, pa::kInputElement, &g_ca.inFormat,
                                      sizeof(g_ca.inFormat));
    if (status != pa::kNoErr) {
      CA_LOG(OXE_LOG_ERR, "Warning: cannot set recording stream format (%d)", status);
      return OXE_AUDDEV_ERR_UNIT;
    }
  }
  if (outputEnable != 0) {
    // The counterpart for playout: the input scope of the output element describes what
    // output_renderer must write.
    status = pa::AudioUnitSetProperty(unit, pa::kAudioUnitProperty_StreamFormat,
                                      pa::kAudioUnitScope_Input, pa::kOutputElement, &g_ca.outFormat,
                                      sizeof(g_ca.outFormat));
    if (status != pa::kNoErr) {
      CA_LOG(OXE_LOG_ERR, "Warning: cannot set playback stream format (%d)", status);
    }
    pa::AURenderCallbackStruct render{&output_renderer, &g_ca};
    status = pa::AudioUnitSetProperty(unit, pa::kAudioUnitProperty_SetRenderCallback,
                                      pa::kAudioUnitScope_Input, pa::kOutputElement, &render,
                                      sizeof(render));
    if (status != pa::kNoErr) {
      CA_LOG(OXE_LOG_ERR, "Warning: cannot set output_renderer callback (%d)", status);
      return OXE_AUDDEV_ERR_UNIT;
    }
  }
  // Both stages hold exactly one engine frame. The callbacks' copy lengths rest on this, so
  // uiSamplesPerFrame must not change while the unit exists.
  const size_t samples = g_ca.param.uiSamplesPerFrame;
  g_ca.renderStage = new (std::nothrow) int16_t[samples]();
  g_ca.renderLeft = 0;
  if (g_ca.renderStage == nullptr) return OXE_AUDDEV_ERR_UNIT;
  if (inputEnable != 0) {
    pa::AURenderCallbackStruct input{&input_callback, &g_ca};
    status = pa::AudioUnitSetProperty(unit, pa::kAudioOutputUnitProperty_SetInputCallback,
                                      pa::kAudioUnitScope_Global, pa::kOutputElement, &input,
                                      sizeof(input));
    if (status != pa::kNoErr) {
      CA_LOG(OXE_LOG_ERR, "Warning: cannot set input_callback (%d)", status);
      return OXE_AUDDEV_ERR_UNIT;
    }
  }
  // Read back from the instance only to log which kind of unit is really in use.
  pa::AudioComponentDescription desc{};
  pa::AudioComponentGetDescription(pa::AudioComponentInstanceGetComponent(unit), &desc);
  if (desc.componentSubType == pa::kAudioUnitSubType_VoiceProcessingIO) {
    CA_LOG(OXE_LOG_INFO, "Info : CoreAudio is using VPIO");
  } else {
    CA_LOG(OXE_LOG_INFO, "Info : CoreAudio is using RMIO");
  }
  g_ca.bufferList = new (std::nothrow) pa::AudioBufferList();
  g_ca.captureStage = new (std::nothrow) int16_t[samples]();
  if (g_ca.bufferList == nullptr || g_ca.captureStage == nullptr) return OXE_AUDDEV_ERR_UNIT;
  // One interleaved buffer, matching the packed format; input_callback reads mBuffers[0] only.
  g_ca.bufferList->mNumberBuffers = 1;
  g_ca.bufferList->mBuffers[0].mNumberChannels = g_ca.inFormat.mChannelsPerFrame;
  g_ca.captureStaged = 0;
  return 0;
}

// The exchange takes the handle out of g_ca first, so no later reader finds a unit that is being
// disposed and a second call returns at once. A failed uninitialise is logged and the disposal
// goes on. Each text must contain one %d for the status. Callers hold ModuleLock.
void DisposeUnit(const char* uninitFailure, const char* disposeFailure) {
  pa::AudioUnit unit = g_ca.unit.exchange(nullptr);
  if (unit == nullptr) return;
  pa::OSStatus status = pa::AudioUnitUninitialize(unit);
  if (status != pa::kNoErr) CA_LOG(OXE_LOG_ERR, uninitFailure, status);
  status = pa::AudioComponentInstanceDispose(unit);
  if (status != pa::kNoErr) CA_LOG(OXE_LOG_ERR, disposeFailure, status);
  g_ca.running.store(0);
}

// ------------------------------------------------------------- stream ----

void SetPendingFor(int32_t direction) {
  // Testing for "not the other direction" lets one line serve two cases: capture alone sets the
  // first flag, render alone the second, and 3 sets both.
  if (direction != OXE_DEV_RENDER) g_pendingCapture.store(1);
  if (direction != OXE_DEV_CAPTURE) g_pendingRender.store(1);
}

void ClearOnFor(int32_t direction) {
  if (direction != OXE_DEV_RENDER) g_ca.captureOn.store(0);
  if (direction != OXE_DEV_CAPTURE) g_ca.renderOn.store(0);
}

// A start refused because another app, such as a phone call, has priority is recorded as an
// interruption. Without this mark interruptionListener would ignore the later end event, since the
// unit was not running and no beginning was recorded.
void HandleLowPriority(pa::OSStatus status) {
  if (status == pa::kSessionErr_InsufficientPriority && g_dealInterruptByEngine.load() != 0 &&
      g_interrupted.load() == 0) {
    CA_LOG(OXE_LOG_INFO, "AVAudioSession !pri, set interruptionType=1");
    g_interrupted.store(1);
  }
}

// Opens the gates of the direction and starts the unit unless it already runs; adding a direction
// to a running unit therefore needs only the gate and returns 0. When a start fails, the gates
// close again and the direction becomes pending for becomeActiveListener. The lock is held
// throughout, pauses between attempts included.
int32_t stream_start(int32_t direction) {
  ModuleLock hold;
  CA_LOG(OXE_LOG_INFO, "stream_start enDir (%d)", direction);
  pa::AudioUnit unit = g_ca.unit.load();
  if (unit == nullptr) {
    CA_LOG(OXE_LOG_ERR, "Error: stream_start failed, io_unit did not created");
    return OXE_AUDDEV_ERR_STREAM;
  }
  // The gates open before the unit starts, because callbacks may arrive before
  // AudioOutputUnitStart returns and would be turned away.
  if (direction == OXE_DEV_CAPTURE_AND_RENDER) {
    g_ca.captureOn.store(1);
    g_ca.renderOn.store(1);
  } else if (direction == OXE_DEV_RENDER) {
    g_ca.renderOn.store(1);
  } else if (direction == OXE_DEV_CAPTURE) {
    g_ca.captureOn.store(1);
  } else {
    CA_LOG(OXE_LOG_ERR, "Error: stream_start invalid para enDir (%d)", direction);
    return OXE_AUDDEV_ERR_STREAM;
  }
  // Any earlier wish to restart is met by this attempt; a failure below sets the mark again.
  if (direction != OXE_DEV_RENDER) g_pendingCapture.store(0);
  if (direction != OXE_DEV_CAPTURE) g_pendingRender.store(0);
  if (g_ca.running.load() != 0) {
    CA_LOG(OXE_LOG_ERR, "Error: stream is running");
    return 0;
  }
  for (int32_t attempt = 1;; ++attempt) {
    const pa::OSStatus status = pa::AudioUnitInitialize(unit);
    // Reported for each attempt, successful ones included, so the receiver sees the latest system
    // result.
    Links()->pfnDeviceNotifySetSysApiResult(OXE_DEVNOTIFY_CAPTURE, status, nullptr);
    if (status == pa::kNoErr) break;
    CA_LOG(OXE_LOG_ERR, "AVAudioSession Warning: AudioUnitInitialize err, ErrCode is (%d)", status);
    // The last failure leaves without another pause. The gates must close here, or a later stop of
    // the other direction would believe this one still runs.
    if (attempt >= OXE_IOS_INIT_ATTEMPTS) {
      CA_LOG(OXE_LOG_ERR, "Too many initialization attempts.");
      ClearOnFor(direction);
      SetPendingFor(direction);
      HandleLowPriority(status);
      CA_LOG(OXE_LOG_ERR,
             "AVAudioSession Warning: AudioUnitInitialize not on Active, wait for restart, stream "
             "start dir is (%d)",
             direction);
      return OXE_AUDDEV_ERR_STREAM;
    }
    // The session may have become inactive, so it is reactivated before the retry. Other errors
    // are only given time.
    if (status == pa::kSessionErr_CannotStartPlaying) {
      CA_LOG(OXE_LOG_INFO, "Attempting to reactivate audio session and retry initialization.");
      const int32_t active = OXE_AudioSession_SetActive(1);
      if (active != 0) CA_LOG(OXE_LOG_ERR, "Failed to reactivate audio session. Err code is %d", active);
    }
    CA_LOG(OXE_LOG_INFO, "Pause 100ms and try audio unit initialization again.");
    OXE_OS_Sleep(OXE_IOS_RETRY_PAUSE_MS);
  }
  // Reset while no callback runs yet, so audio left from before the stop is not joined to new
  // audio.
  g_ca.captureStaged = 0;
  g_ca.renderLeft = 0;
  g_ca.captureCounter.store(0);
  int32_t category = 0;
  OXE_AudioSession_GetCategory(&category);
  const int32_t destination = direction == OXE_DEV_CAPTURE ? 1 : 0;
  CA_LOG(OXE_LOG_INFO, "stream_start destinationCategory (%d)", destination);
  CA_LOG(OXE_LOG_INFO,
         "stream_start current audio session category is (%d), destination category is (%d).",
         category, destination);
  // A failed activation is only logged; the start below gives the verdict.
  const int32_t active = OXE_AudioSession_SetActive(1);
  if (active != 0) {
    CA_LOG(OXE_LOG_ERR, "stream start: AVAudioSessionSetActive failed. Err code is %d", active);
  }
  // Sent after the unit is initialised and before it starts, with the module lock held. Receivers
  // of this id must expect a null pointer.
  Links()->pfnNotify(kNotifyStreamStarting, nullptr);
  const pa::OSStatus status = pa::AudioOutputUnitStart(unit);
  Links()->pfnDeviceNotifySetSysApiResult(OXE_DEVNOTIFY_PLAYOUT, status, nullptr);
  if (status == pa::kNoErr) {
    g_ca.running.store(1);
    CA_LOG(OXE_LOG_INFO, "AudioSession Info: core audio stream started");
    return 0;
  }
  CA_LOG(OXE_LOG_ERR, "AudioSession stream start: AudioOutputUnitStart failed, err code is %d",
         status);
  ClearOnFor(direction);
  SetPendingFor(direction);
  HandleLowPriority(status);
  CA_LOG(OXE_LOG_ERR,
         "AVAudioSession Warning: AudioOutputUnitStart not on Active, wait for restart, stream "
         "start dir is (%d)",
         direction);
  return OXE_AUDDEV_ERR_STREAM;
}

// Closes the gates of the direction, and stops the unit only when the other direction is off too.
// The pending marks go as well, so that becoming active does not revive a stream stopped on
// purpose; a caller that wants it revived must set them afterwards, as interruptionListener does.
int32_t stream_stop(int32_t direction) {
  CA_LOG(OXE_LOG_INFO, "stream_stop enter");
  if (direction == OXE_DEV_CAPTURE_AND_RENDER) {
    g_ca.captureOn.store(0);
    g_ca.renderOn.store(0);
    g_pendingCapture.store(0);
    g_pendingRender.store(0);
  } else if (direction == OXE_DEV_RENDER) {
    g_ca.renderOn.store(0);
    g_pendingRender.store(0);
    // Capture still needs the unit. The callback counts below are kept, as they are reset only
    // when the stop goes through to the end.
    if (g_ca.captureOn.load() == 1) return 0;
  } else if (direction == OXE_DEV_CAPTURE) {
    g_ca.captureOn.store(0);
    g_pendingCapture.store(0);
    if (g_ca.renderOn.load() == 1) return 0;
  } else {
    CA_LOG(OXE_LOG_ERR, "Error: stream_stop invalid para enDir (%d)", direction);
  }
  if (g_ca.running.load() != 0) {
    // With the gates closed, callbacks that begin during this pause return at their first test.
    // The lock is taken only afterwards, so the pause holds nobody up.
    OXE_OS_Sleep(1);
    ModuleLock hold;
    const pa::OSStatus status = pa::AudioOutputUnitStop(g_ca.unit.load());
    if (status == pa::kNoErr) {
      g_ca.running.store(0);
      CA_LOG(OXE_LOG_INFO, "stream_stop:core audio stream stopped");
    } else {
      CA_LOG(OXE_LOG_ERR, "stream_stop:AudioOutputUnitStop failed!(%d)", status);
    }
  }
  g_routeChangeTimes.store(0);
  g_captureTimes.store(0);
  g_renderTimes.store(0);
  return 0;
}

// Stops first, then releases the session, then removes the observers that factory_create_stream
// registered, and finally frees unit and buffers. Interruption and volume observers belong to the
// factory and stay. It also cleans up after a creation that failed halfway.
int32_t stream_destroy(void) {
  stream_stop(OXE_DEV_CAPTURE_AND_RENDER);
  const int32_t active = OXE_AudioSession_SetActive(0);
  if (active != 0) {
    CA_LOG(OXE_LOG_ERR, "stream stop: AVAudioSessionSetActive false failed. Err code is %d", active);
  }
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_UnRegisterRouteNotification");
  OXE_AudioSession_UnRegisterRouteNotification();
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_UnRegisterDidBecomeActionNotification");
  OXE_AudioSession_UnRegisterDidBecomeActionNotification();
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_UnRegisterMediaServicesWereResetNotification");
  OXE_AudioSession_UnRegisterMediaServicesWereResetNotification();
  {
    ModuleLock hold;
    // The unit goes before the buffers, because its callbacks use them.
    DisposeUnit("AudioUnitUninitialize err, ErrCode is (%d)",
                "AudioComponentInstanceDispose err, ErrCode is (%d)");
    FreeBuffers();
  }
  g_ca.renderCounter.store(0);
  g_ca.captureCounter.store(0);
  return 0;
}

int32_t stream_get_latency(uint32_t* samples, int32_t direction) {
  if (samples == nullptr) return OXE_AUDDEV_ERR_ARG;
  const uint32_t d = DeviceRate();
  if (direction == OXE_DEV_CAPTURE) {
    const int32_t ms = LatencyMs(OXE_AudioSession_GetInputLatency(), 1);
    {
      std::lock_guard<std::mutex> hold(g_paramLock);
      g_ca.param.uiInputLatency = static_cast<uint32_t>(ms);
    }
    *samples = static_cast<uint32_t>(ms) * d / 1000;
    return 0;
  }
  if (direction == OXE_DEV_RENDER) {
    const int32_t ms = LatencyMs(OXE_AudioSession_GetOutputLatency(), 2);
    {
      std::lock_guard<std::mutex> hold(g_paramLock);
      g_ca.param.uiOutputLatency = static_cast<uint32_t>(ms);
    }
    // Twice the device rate's samples per second: the output side is counted
    // as two buffers.
    *samples = static_cast<uint32_t>(ms) * 2 * d / 1000;
    return 0;
  }
  return OXE_AUDDEV_ERR_ARG;
}

// Copies the whole record under the lock, so a caller does not see the parameters of two creations
// mixed.
int32_t stream_get_param(OXE_AudDevStreamParam* out) {
  if (out == nullptr) {
    CA_LOG(OXE_LOG_ERR, "Error: param is NULL (%d)", OXE_AUDDEV_ERR_CREATE);
    return OXE_AUDDEV_ERR_CREATE;
  }
  std::lock_guard<std::mutex> hold(g_paramLock);
  *out = g_ca.param;
  return 0;
}

// Latencies are in milliseconds here, unlike stream_get_latency. A failing read leaves *value as
// it was, which propListener relies on when it preloads the last route.
int32_t stream_get_cap(int32_t cap, int32_t* value) {
  if (value == nullptr) return OXE_AUDDEV_ERR_ARG;
  switch (cap) {
    case OXE_AUDDEV_CAP_INPUT_LATENCY: {
      const int32_t ms = LatencyMs(OXE_AudioSession_GetInputLatency(), 1);
      {
        std::lock_guard<std::mutex> hold(g_paramLock);
        g_ca.param.uiInputLatency = static_cast<uint32_t>(ms);
      }
      *value = ms;
      return 0;
    }
    case OXE_AUDDEV_CAP_OUTPUT_LATENCY: {
      // The single value is stored and the double returned: 36 ms are kept in the parameters and
      // reported as 72.
      const int32_t ms = LatencyMs(OXE_AudioSession_GetOutputLatency(), 1);
      {
        std::lock_guard<std::mutex> hold(g_paramLock);
        g_ca.param.uiOutputLatency = static_cast<uint32_t>(ms);
      }
      *value = 2 * ms;
      return 0;
    }
    case OXE_AUDDEV_CAP_OUTPUT_VOLUME:
      *value = static_cast<int32_t>(OXE_AudioSession_GetOutputVolume() * kVolumeScale);
      return 0;
    case OXE_AUDDEV_CAP_CATEGORY_OPTIONS:
      // Compares the whole option word, not single bits: any other combination gives an error.
      if (OXE_AudioSession_GetCategoryOptions() == kCategoryOptionsForCap) {
        *value = kCategoryOptionsCapValue;
        return 0;
      }
      return OXE_AUDDEV_ERR_STREAM;
    case OXE_AUDDEV_CAP_ROUTE: {
      char port[OXE_ROUTE_TEXT_LEN];
      OXE_AudioSession_GetAudioRoute(port, sizeof(port));
      return RouteFromPort(port, value);
    }
    case OXE_AUDDEV_CAP_EC: {
      pa::AudioComponentDescription desc{};
      // Asks the unit in use rather than g_ca.component, which may already name the kind chosen
      // for the next unit.
      if (pa::AudioComponentGetDescription(pa::AudioComponentInstanceGetComponent(g_ca.unit.load()),
                                           &desc) != pa::kNoErr) {
        return OXE_AUDDEV_ERR_STREAM;
      }
      *value = desc.componentSubType == pa::kAudioUnitSubType_VoiceProcessingIO ? 1 : 0;
      return 0;
    }
    default:
      return OXE_AUDDEV_ERR_ARG;
  }
}

int32_t stream_set_cap(int32_t cap, int32_t value) {
  switch (cap) {
    case OXE_AUDDEV_CAP_INPUT_LATENCY:
    case OXE_AUDDEV_CAP_OUTPUT_LATENCY: {
      // Milliseconds to seconds: 20 becomes 0.02.
      const int32_t result =
          OXE_AudioSession_SetPreferredHardwareIOBufferDuration(static_cast<float>(value) / 1000.0f);
      if (result == 0) {
        int32_t ignored = 0;
        // Both latencies include the I/O buffer's duration, so both stored values are read anew
        // after it changes.
        stream_get_cap(OXE_AUDDEV_CAP_INPUT_LATENCY, &ignored);
        stream_get_cap(OXE_AUDDEV_CAP_OUTPUT_LATENCY, &ignored);
        return 0;
      }
      CA_LOG(OXE_LOG_ERR, "AVAudioSeesion Error: cannot set the preferred buffer duration (%d)",
             result);
      return OXE_AUDDEV_ERR_STREAM;
    }
    case OXE_AUDDEV_CAP_ROUTE:
      // 1 forces the speaker and 0 lifts the override. The session call is made for both, and the
      // returned code is still OXE_AUDDEV_ERR_STREAM, which factory_create_stream disregards.
      if (value > 1 || value < 0) return OXE_AUDDEV_ERR_ARG;
      OXE_AudioSession_OverrideOutputToSpeaker(value == 1 ? 1 : 0);
      CA_LOG(OXE_LOG_INFO, "no support set_cap audioRoute=%d", value);
      return OXE_AUDDEV_ERR_STREAM;
    case OXE_AUDDEV_CAP_EC: {
      // Selects voice processing (1) or plain remote I/O for the next create_audio_unit; a unit
      // that already exists is not changed.
      pa::AudioComponentDescription desc{pa::kAudioUnitType_Output,
                                         value == 1 ? pa::kAudioUnitSubType_VoiceProcessingIO
                                                    : pa::kAudioUnitSubType_RemoteIO,
                                         pa::kAudioUnitManufacturer_Apple, 0, 0};
      CA_LOG(OXE_LOG_INFO, "----- CoreAUdio Set EC  (%d)", value);
      pa::AudioComponent found = pa::AudioComponentFindNext(nullptr, &desc);
      // The earlier choice stays in force when the system has no such component.
      if (found == nullptr) return OXE_AUDDEV_ERR_STREAM;
      g_ca.component = found;
      return 0;
    }
    case OXE_AUDDEV_CAP_DEFAULT_ROUTE:
      g_defaultRoute.store(value);
      CA_LOG(OXE_LOG_INFO, "stream_set_cap set default Route(%d)", value);
      return OXE_AUDDEV_ERR_STREAM;
    default:
      return OXE_AUDDEV_ERR_STREAM;
  }
}

// Fills the reserved slots, so that calling one is harmless and returns 0.
int32_t stream_nothing(void) { return 0; }

// Each stream handed out is this one table, built on first use. It stays valid after
// stream_destroy, so a pointer to it does not show that a unit exists.
const OXE_AudDevStream* StreamTable() {
  static const OXE_AudDevStream table = [] {
    OXE_AudDevStream t{};
    t.pfnReserved1 = stream_nothing;
    t.pfnReserved2 = stream_nothing;
    t.pfnGetLatency = stream_get_latency;
    t.pfnGetParam = stream_get_param;
    t.pfnGetCap = stream_get_cap;
    t.pfnSetCap = stream_set_cap;
    t.pfnReserved3 = stream_nothing;
    t.pfnStart = stream_start;
    t.pfnStop = stream_stop;
    t.pfnDestroy = stream_destroy;
    return t;
  }();
  return &table;
}

// ------------------------------------------------------------- factory ----

const OXE_AudDevFactory* FactoryTable();

// Resets the state, creates the session, and from its answer derives rate, parameters and buffer
// length. The order matters: DeviceRate needs the session's answer, and the factory is published
// only when lock and component exist.
int32_t factory_init(void) {
  // Initialising a factory that already runs would orphan its unit and lock.
  if (g_ca.factory.load() != nullptr) return 0;
  char machine[OXE_SYSINFO_LEN] = {0};
  char version[OXE_SYSINFO_LEN] = {0};
  char name[OXE_SYSINFO_LEN] = {0};
  if (OXE_iOS_GetSystemInfo(machine, version, name) == 0) {
    CA_LOG(OXE_LOG_INFO, "Device Type:%s Software Version:%s %s", machine, version, name);
  } else {
    CA_LOG(OXE_LOG_ERR, "OXE_Audio_Create Get iOS SystemInfo Failed!");
  }
  OXE_iOS_StartDeviceStateMgr();
  CA_LOG(OXE_LOG_INFO, "OXE_Audio_Create, factory_init no SetCategory, no support route");

  g_ca.lock = nullptr;
  memset(&g_ca.info, 0, sizeof(g_ca.info));
  {
    std::lock_guard<std::mutex> hold(g_paramLock);
    memset(&g_ca.param, 0, sizeof(g_ca.param));
  }
  g_ca.renderCounter.store(0);
  g_ca.captureCounter.store(0);
  g_ca.component = nullptr;
  g_ca.unit.store(nullptr);
  memset(&g_ca.inFormat, 0, sizeof(g_ca.inFormat));
  memset(&g_ca.outFormat, 0, sizeof(g_ca.outFormat));
  g_ca.bufferList = nullptr;
  g_ca.running.store(0);
  g_ca.captureOn.store(0);
  g_ca.renderOn.store(0);
  g_ca.captureStage = nullptr;
  g_ca.captureStaged = 0;
  g_ca.renderStage = nullptr;
  g_ca.renderLeft = 0;
  g_ca.lastRoute.store(-1);

  // A non-zero result is an answer, not a failure: it marks the newer device generation, which
  // uses its own sample rate.
  if (OXE_AudioSession_Create() != 0) {
    g_newGeneration.store(1);
    CA_LOG(OXE_LOG_INFO, "is iphone15 or newer, set default sample rate to 16000");
  } else {
    g_newGeneration.store(0);
  }
  g_ca.lock = OXE_OS_CriticalSection_Create();
  CopyText(g_ca.info.acName, sizeof(g_ca.info.acName), "iPhone IO device");
  CopyText(g_ca.info.acDriver, sizeof(g_ca.info.acDriver), "apple");
  g_ca.info.uiCapMask = kCapMask;
  g_ca.info.uiLast = kInfoLast;
  g_ca.info.iDefaultRate = static_cast<int32_t>(DeviceRate());
  pa::AudioComponentDescription desc{pa::kAudioUnitType_Output,
                                     pa::kAudioUnitSubType_VoiceProcessingIO,
                                     pa::kAudioUnitManufacturer_Apple, 0, 0};
  // Voice processing is the default; stream_set_cap replaces the component when a creation asks
  // for a choice.
  g_ca.component = pa::AudioComponentFindNext(nullptr, &desc);
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_RegisterInterruptionNotification");
  OXE_AudioSession_RegisterInterruptionNotification();
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_RegisterVolumeChangeNotification");
  OXE_AudioSession_RegisterVolumeChangeNotification();
  g_ca.latencyParam.store(OXE_IOS_LATENCY_PARAM);
  if (PassesShortBufferTest(machine)) {
    const int32_t result =
        OXE_AudioSession_SetPreferredHardwareIOBufferDuration(OXE_IOS_SHORT_BUFFER_SECONDS);
    if (result != 0) {
      CA_LOG(OXE_LOG_ERR, "Warning: cannot set the audio session duration (%d)", result);
    }
    // Set for devices that pass the test, whether or not the session accepted the short buffer.
    g_ca.latencyParam.store(OXE_IOS_LATENCY_PARAM_SHORT);
  }
  {
    std::lock_guard<std::mutex> hold(g_paramLock);
    g_ca.param.uiClockRate = DeviceRate();
    g_ca.param.uiChannelCount = 1;
    // Ten milliseconds of sound: at 16,000 samples per second this is 160.
    g_ca.param.uiSamplesPerFrame = g_ca.param.uiClockRate * 10 / 1000;
    g_ca.param.uiBitsPerSample = 16;
    g_ca.param.uiFlags = kFactoryInitFlags;
    g_ca.param.uiInputLatency = kDefaultInputLatencyMs;
    g_ca.param.uiOutputLatency = kDefaultOutputLatencyMs;
  }
  Links()->pfnDeviceNotifyErrCodeInit();
  if (g_ca.lock == nullptr || g_ca.component == nullptr) {
    OXE_OS_CriticalSection_Destroy(g_ca.lock);
    g_ca.lock = nullptr;
    return OXE_AUDDEV_ERR_NO_FACTORY;
  }
  // Comes last because other entries take a non-null factory as proof that the lock and the
  // component are there.
  g_ca.factory.store(FactoryTable());
  return 0;
}

// Destroy the stream first: this does not touch the unit, and stream_destroy needs the lock that
// is deleted here.
int32_t factory_destroy(void) {
  {
    ModuleLock hold;
    // Cleared under the lock, so a listener that holds it finishes first, and listeners that come
    // later return at their null test.
    g_ca.factory.store(nullptr);
  }
  OXE_OS_CriticalSection_Destroy(g_ca.lock);
  g_ca.lock = nullptr;
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_UnRegisterVolumeChangeNotification");
  OXE_AudioSession_UnRegisterVolumeChangeNotification();
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_UnRegisterInterruptionNotification");
  OXE_AudioSession_UnRegisterInterruptionNotification();
  Links()->pfnDeviceNotifyRelease();
  return 0;
}

int32_t factory_get_dev_count(void) { return 1; }

int32_t factory_get_dev_info(OXE_AudDevInfo* out) {
  if (out == nullptr) return OXE_AUDDEV_ERR_NO_INFO;
  *out = g_ca.info;
  return 0;
}

int32_t factory_default_rate(uint32_t* rate, int32_t /*direction*/) {
  if (rate == nullptr) return OXE_AUDDEV_ERR_ARG;
  *rate = DeviceRate();
  return 0;
}

int32_t factory_default_channels(uint32_t* channels, int32_t /*direction*/) {
  if (channels == nullptr) return OXE_AUDDEV_ERR_ARG;
  *channels = 1;
  return 0;
}

// Describes packed mono 16-bit samples, whatever uiChannelCount says. The sizes depend on each
// other: one channel of 2 bytes makes a frame of 2, and one frame makes a packet. A second channel
// would also require changes in output_renderer, which counts frames as samples.
void FillFormat(pa::AudioStreamBasicDescription* f) {
  memset(f, 0, sizeof(*f));
  f->mSampleRate = g_ca.param.uiClockRate;
  f->mFormatID = pa::kAudioFormatLinearPCM;
  f->mFormatFlags = pa::kAudioFormatFlagIsSignedInteger | pa::kAudioFormatFlagIsPacked;
  f->mFramesPerPacket = 1;
  f->mChannelsPerFrame = 1;
  f->mBitsPerChannel = 16;
  f->mBytesPerFrame = 2;
  f->mBytesPerPacket = 2;
}

// Stores the parameters, registers the stream's observers, applies the route and echo choices, and
// only then builds the unit. It returns a stopped unit; stream_start must follow. Null parameters
// or an uninitialised factory give null.
const OXE_AudDevStream* factory_create_stream(const OXE_AudDevStreamParam* params) {
  if (params == nullptr || g_ca.factory.load() == nullptr) return nullptr;
  if (g_ca.unit.load() != nullptr) {
    // The module drives one unit: a second creation replaces the first
    // rather than leaving it running unreachable.
    stream_stop(OXE_DEV_CAPTURE_AND_RENDER);
    ModuleLock hold;
    DisposeUnit("AudioUnitUninitialize err, ErrCode is (%d)",
                "AudioComponentInstanceDispose err, ErrCode is (%d)");
    FreeBuffers();
  }
  g_ca.lastRoute.store(-1);
  {
    std::lock_guard<std::mutex> hold(g_paramLock);
    g_ca.param = *params;
    // A rate the engine cannot convert would make every frame fail later.
    if (g_ca.param.uiClockRate == 0 || g_ca.param.uiSamplesPerFrame == 0) {
      g_ca.param.uiClockRate = DeviceRate();
      // Both values are replaced even if only one was zero, so they fit each other: 16,000 gives
      // frames of 160.
      g_ca.param.uiSamplesPerFrame = g_ca.param.uiClockRate / 100;
    }
  }
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_RegisterRouteNotification");
  OXE_AudioSession_RegisterRouteNotification();
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_RegisterDidBecomeActionNotification");
  OXE_AudioSession_RegisterDidBecomeActionNotification();
  CA_LOG(OXE_LOG_INFO, "OXE_AudioSession_RegisterMediaServicesWereResetNotification");
  OXE_AudioSession_RegisterMediaServicesWereResetNotification();
  // Must follow the rate correction above, since the formats take their sample rate from
  // g_ca.param.
  FillFormat(&g_ca.inFormat);
  FillFormat(&g_ca.outFormat);
  if ((g_ca.param.uiFlags & OXE_AUDDEV_FLAG_SET_ROUTE) != 0) {
    stream_set_cap(OXE_AUDDEV_CAP_ROUTE, static_cast<int32_t>(g_ca.param.uiRoute));
  }
  if ((g_ca.param.uiFlags & OXE_AUDDEV_FLAG_CHOOSE_EC) != 0) {
    // Has to come before create_audio_unit, which instantiates whatever component is selected at
    // that moment.
    stream_set_cap(OXE_AUDDEV_CAP_EC, g_ca.param.ucEcSwitch);
  }
  CA_LOG(OXE_LOG_INFO, "create_audio_unit --> begin");
  int32_t result = 0;
  {
    ModuleLock hold;
    result = create_audio_unit();
  }
  if (result != 0) {
    // Outside the lock's scope; it also removes the observers registered above.
    stream_destroy();
    return nullptr;
  }
  int32_t ignored = 0;
  // Replaces the caller's latency figures with measured ones when the flags ask for it; otherwise
  // the caller's stay.
  if ((g_ca.param.uiFlags & OXE_AUDDEV_FLAG_READ_INPUT_LATENCY) != 0) {
    stream_get_cap(OXE_AUDDEV_CAP_INPUT_LATENCY, &ignored);
  }
  if ((g_ca.param.uiFlags & OXE_AUDDEV_FLAG_READ_OUTPUT_LATENCY) != 0) {
    stream_get_cap(OXE_AUDDEV_CAP_OUTPUT_LATENCY, &ignored);
  }
  CA_LOG(OXE_LOG_INFO, "create_audio_unit <-- end");
  return StreamTable();
}

// Declared ahead of factory_init, which publishes its address, while the table itself refers to
// factory_init.
const OXE_AudDevFactory* FactoryTable() {
  static const OXE_AudDevFactory table = [] {
    OXE_AudDevFactory t{};
    t.pfnInit = factory_init;
    t.pfnDestroy = factory_destroy;
    t.pfnGetDevCount = factory_get_dev_count;
    t.pfnGetDevInfo = factory_get_dev_info;
    t.pfnDefaultRate = factory_default_rate;
    t.pfnDefaultChannels = factory_default_channels;
    t.pfnCreateStream = factory_create_stream;
    return t;
  }();
  return &table;
}

}  // namespace

// ------------------------------------------------------------ entries ----

const OXE_AudDevFactory* OXE_iOS_CoreAudio_GetFactory(void) { return FactoryTable(); }

// Replaces the unit with one that has input switched on, reusing the parameters of the last
// creation. Without `force` it does nothing once input is allowed; with `force` it rebuilds in any
// case. Needs an initialised factory.
int32_t OXE_iOS_ReCreateAudioUnitWithInput(int32_t force) {
  CA_LOG(OXE_LOG_INFO, "start recreate audio unit with input");
  if (force == 0 && g_inputAllowed.load() != 0) {
    CA_LOG(OXE_LOG_INFO, "has already allow audio input, no need recreate audio unit again");
    return 0;
  }
  if (g_ca.factory.load() == nullptr) return OXE_AUDDEV_ERR_UNIT;
  stream_stop(OXE_DEV_CAPTURE_AND_RENDER);
  {
    ModuleLock hold;
    DisposeUnit("OXE_iOS_ReCreateAudioUnitWithInput: AudioUnitUninitialize err, ErrCode is (%d)",
                "OXE_iOS_ReCreateAudioUnitWithInput: AudioComponentInstanceDispose err, ErrCode is (%d)");
    FreeBuffers();
    // Set before the unit is built, because create_audio_unit looks at it to decide whether to
    // apply the input switch.
    g_inputAllowed.store(1);
    const int32_t result = create_audio_unit();
    if (result != 0) {
      CA_LOG(OXE_LOG_ERR, "create audio unit failed (%d)", result);
      return OXE_AUDDEV_ERR_UNIT;
    }
  }
  // Starts both directions, so both gates are open afterwards, whichever were open before.
  if (stream_start(OXE_DEV_CAPTURE_AND_RENDER) != 0) {
    CA_LOG(OXE_LOG_ERR, "OXE_iOS_ReCreateAudioUnitWithInput: failed to restart the audio unit failed!");
    return OXE_AUDDEV_ERR_UNIT;
  }
  return 0;
}

// Polled substitute for an end-of-interruption event: when no other app plays any more, it acts as
// if one had arrived. Calls closer together than OXE_IOS_OTHER_AUDIO_CHECK_MS return early.
void OXE_iOS_CheckOtherAudioAndReActive(void) {
  if (g_dealInterruptByEngine.load() == 0) return;
  const uint32_t now = OXE_OS_GetTickMs();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 are
  // 32 ms.
  if (g_otherAudioChecked.load() && now - g_lastOtherAudioCheck.load() < OXE_IOS_OTHER_AUDIO_CHECK_MS) {
    return;
  }
  g_otherAudioChecked.store(true);
  g_lastOtherAudioCheck.store(now);
  const int32_t playing = OXE_AudioSession_IsOtherAudioPlaying();
  // The exchange stores the new answer and returns the old, so the state is logged only when it
  // changes.
  if (playing != g_lastOtherAudio.exchange(playing)) {
    CA_LOG(OXE_LOG_INFO, "otherAudioIsPlaying=%d", playing);
  }
  // Has an effect only while g_interrupted is set; otherwise the listener does nothing.
  if (playing == 0) oxe_engine::interruptionListener(0);
}

int32_t OXE_iOS_GetPlayChannels(void) { return 1; }
int32_t OXE_iOS_IsStereoPlay(void) { return 0; }
int32_t OXE_iOS_IsMusicMode(void) { return 0; }
int32_t OXE_iOS_IsInputDisabled(void) { return 0; }
int32_t OXE_iOS_IsInterrupted(void) { return g_interrupted.load(); }
int32_t OXE_iOS_GetClkLatencyParam(void) { return g_ca.latencyParam.load(); }
uint32_t OXE_iOS_GetRenderTimes(void) { return g_renderTimes.load(); }
uint32_t OXE_iOS_GetCaptureTimes(void) { return g_captureTimes.load(); }
void OXE_iOS_SetCategoryByEngine(uint8_t on) { g_categoryByEngine.store(on); }
void OXE_iOS_SetDealInterruptByEngine(uint8_t on) { g_dealInterruptByEngine.store(on); }

int32_t OXE_iOS_GetCaptureStaged(void) { return g_ca.captureStaged; }
int32_t OXE_iOS_GetRenderLeftover(void) { return g_ca.renderLeft; }
int32_t OXE_iOS_IsInputAllowed(void) { return g_inputAllowed.load(); }
int32_t OXE_iOS_HasUnit(void) { return g_ca.unit.load() != nullptr ? 1 : 0; }
int32_t OXE_iOS_IsUnitRunning(void) { return g_ca.running.load(); }
int32_t OXE_iOS_GetPending(void) {
  return (g_pendingCapture.load() != 0 ? kPendingCapture : 0) |
         (g_pendingRender.load() != 0 ? kPendingRender : 0);
}

// Clears the flags beside g_ca but not g_ca itself; a unit or factory still alive must be
// destroyed through its own table.
void OXE_iOS_ResetForTest(void) {
  g_newGeneration.store(0);
  g_dealInterruptByEngine.store(0);
  g_categoryByEngine.store(0);
  g_interrupted.store(0);
  g_pendingCapture.store(0);
  g_pendingRender.store(0);
  g_inputAllowed.store(0);
  g_previousEventRoute.store(-1);
  g_lastOtherAudio.store(-1);
  g_otherAudioChecked.store(false);
  g_captureTimes.store(0);
  g_renderTimes.store(0);
  g_routeChangeTimes.store(0);
}

namespace oxe_engine {

// Handles a route-change event: finds the new route, drops repeats, then tells the engine which
// device came or went, followed by the route itself.
void propListener(int32_t reason) {
  if (OXE_AudioSession_IsInputAvailable() == 0) {
    CA_LOG(OXE_LOG_INFO, "propListener_OC: Current device does not support Input!!");
  }
  if (reason == platform::audio::kReasonCategoryChange) {
    int32_t category = 0;
    OXE_AudioSession_GetCategory(&category);
    CA_LOG(OXE_LOG_INFO, "propListener category change to %d", category);
  }
  // Preloaded with the last route, so a port without a route of its own, such as LineOut, reads as
  // unchanged and ends at the comparison below.
  int32_t route = g_ca.lastRoute.load();
  if (stream_get_cap(OXE_AUDDEV_CAP_ROUTE, &route) != 0) {
    CA_LOG(OXE_LOG_ERR, "Core Audio can not detect audio route_ change");
    return;
  }
  // When a device is unplugged and sound falls back to the speaker, the override makes that
  // explicit. It stands before the repeat test, so it happens even if the route was already known.
  if (reason == platform::audio::kReasonOldDeviceUnavailable && route == OXE_ROUTE_SPEAKER) {
    OXE_AudioSession_OverrideOutputToSpeaker(1);
  }
  // The system may send several events for one change; only a different route goes on to the
  // engine.
  if (route == g_ca.lastRoute.load()) return;
  Links()->pfnVqmDiagnosesCount(0, kVqmRouteChanged, 0);
  OXE_Audio_SetVQEStatus(route);
  CA_LOG(OXE_LOG_INFO, "propListener Core Audio detect audio route_ change and new route_ is %d",
         route);
  g_ca.lastRoute.store(route);
  if (g_previousEventRoute.load() == -1) g_previousEventRoute.store(route);
  const bool added = reason == platform::audio::kReasonNewDeviceAvailable;
  const bool changed = added || reason == platform::audio::kReasonOldDeviceUnavailable;
  if (added && route == OXE_ROUTE_HEADPHONES) Notify(kNotifyDeviceEvent, kEventHeadphonesAdded);
  if (added && route == OXE_ROUTE_BLUETOOTH) Notify(kNotifyDeviceEvent, kEventBluetoothAdded);
  const int32_t previous = g_previousEventRoute.load();
  // A removal is recognised by the route before the change. If Bluetooth connects while headphones
  // play, event 1 (Bluetooth added) goes out first and then event 2 (headphones removed).
  if (changed && previous == OXE_ROUTE_HEADPHONES) Notify(kNotifyDeviceEvent, kEventHeadphonesRemoved);
  if (changed && previous == OXE_ROUTE_BLUETOOTH) Notify(kNotifyDeviceEvent, kEventBluetoothRemoved);
  // Updated only after the removal tests, which need the old value.
  g_previousEventRoute.store(route);
  Notify(kNotifyRoute, route);
  CA_LOG(OXE_LOG_INFO, "Process Device Route iOS Event:%u normal event event:%u value %d",
         static_cast<uint32_t>(reason), static_cast<uint32_t>(kNotifyRoute), route);
  // fetch_add returns the count before the increment, so the first change since the last full stop
  // is logged as 0.
  const int32_t times = g_routeChangeTimes.fetch_add(1);
  if (times == 0) {
    CA_LOG(OXE_LOG_INFO, "Route Changed First,g_RouteChangeTimes =%d", times);
  } else {
    CA_LOG(OXE_LOG_INFO, "Route Changed,g_RouteChangeTimes =%d", times);
  }
}

// Type 1 begins an interruption and counts only while the unit runs; type 0 ends it and counts
// only if one was recorded. Repeated or unmatched events therefore change nothing. The lock is
// held across the whole transition.
void interruptionListener(int32_t type) {
  if (g_ca.factory.load() == nullptr) return;
  if (g_dealInterruptByEngine.load() == 0) {
    CA_LOG(OXE_LOG_INFO, "interruptionType=%d but ignored", type);
    return;
  }
  ModuleLock hold;
  if (type == 0 && g_interrupted.load() != 0) {
    // On failure g_interrupted stays set, so a later end event or other-audio check can try again.
    if (stream_start(OXE_DEV_CAPTURE_AND_RENDER) != 0) {
      CA_LOG(OXE_LOG_ERR, "failed to restart the audio unit.interruptionType=0 failed!");
      return;
    }
    CA_LOG(OXE_LOG_INFO, "core audio unit resumed.interruptionType=0 success!");
    g_interrupted.store(0);
    Links()->pfnVqmDiagnosesCount(0, kVqmInterruptionEnded, 0);
    Notify(kNotifyInterruption, 0);
  } else if (type == 1 && g_ca.running.load() != 0) {
    Links()->pfnVqmDiagnosesCount(0, kVqmInterruptionBegan, 0);
    stream_stop(OXE_DEV_CAPTURE_AND_RENDER);
    g_interrupted.store(1);
    // Must come after stream_stop, which clears both marks. Both directions become pending, even
    // if only one was running.
    g_pendingCapture.store(1);
    g_pendingRender.store(1);
    CA_LOG(OXE_LOG_INFO, "interruptionType=1");
    Links()->pfnDeviceNotifySetErrCode(OXE_DEVNOTIFY_CAPTURE, OXE_DEVERR_NOT_ACTIVE);
    Notify(kNotifyInterruption, 1);
  }
}

void interruptionListenerByCallEnd(void) {
  CA_LOG(OXE_LOG_INFO, "ignore:%d", g_categoryByEngine.load());
  // The end of a call is treated like the end of an interruption, with the same conditions.
  interruptionListener(0);
}

// Retries what could not run in the background: only the pending directions are started, and
// without any the event has no effect.
void becomeActiveListener(void) {
  if (g_dealInterruptByEngine.load() == 0) {
    CA_LOG(OXE_LOG_INFO, "receive notify but ignored");
    return;
  }
  CA_LOG(OXE_LOG_INFO, "receive notify!");
  if (g_ca.factory.load() == nullptr) return;
  ModuleLock hold;
  // Read under the lock, because a start on another thread clears and sets these marks while
  // holding it.
  const bool capture = g_pendingCapture.load() != 0;
  const bool render = g_pendingRender.load() != 0;
  if (!capture && !render) return;
  const int32_t direction = capture && render ? OXE_DEV_CAPTURE_AND_RENDER
                                              : (render ? OXE_DEV_RENDER : OXE_DEV_CAPTURE);
  if (stream_start(direction) == 0) {
    // A successful restart also ends a recorded interruption, so a late end event does not start
    // the unit again.
    if (g_interrupted.exchange(0) != 0) CA_LOG(OXE_LOG_INFO, "interruptionType=0 success!");
    CA_LOG(OXE_LOG_INFO, "restart capture and playback stream success! dir(%d)", direction);
  } else {
    CA_LOG(OXE_LOG_ERR, "restart capture and playback stream failed! dir(%d)", direction);
  }
}

void mediaServicesResetListener(void) {
  CA_LOG(OXE_LOG_INFO, "begin.");
  // The argument is a restart type, not a direction; the constant's value 3 is the type for a
  // media-services reset. Such a reset invalidates existing audio units, so the device layer does
  // the rebuilding instead of a mere stream_start here.
  OXE_AudDev_RestartDevice(OXE_DEV_CAPTURE_AND_RENDER);
}

}  // namespace oxe_engine
