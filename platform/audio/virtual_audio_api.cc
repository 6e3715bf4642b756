#include "platform/audio/virtual_audio_api.h"

#include <time.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/audio_io.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/os/step_clock.h"

namespace {

namespace pa = platform::audio;

constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;
constexpr double kRoomLengthSeconds = 0.25;
constexpr double kFullScale = 32768.0;

constexpr int64_t kStepBoundMs = 30000;

// Notes into `at` (0 until then) the device-clock time of the quantum that
// first used the file: when the device took or played its first sample,
// whenever the audio thread got to run it.
void MarkFirst(std::atomic<int64_t>* at) {
  int64_t none = 0;
  if (at->load(std::memory_order_relaxed) == 0) {
    at->compare_exchange_strong(none, pa::Hardware().quantumTimeNs());
  }
}

// The microphone's source: a WAV file, and when it first delivered.
class MicSource : public pa::AudioSource {
 public:
  explicit MicSource(const std::string& path) : wav_(path) {}
  bool Loaded() const { return wav_.Loaded(); }
  void Read(int16_t* out, int32_t frames, int32_t rate) override {
    MarkFirst(&firstNs_);
    wav_.Read(out, frames, rate);
  }
  int64_t firstNs() const { return firstNs_.load(); }

 private:
  pa::WavSource wav_;
  std::atomic<int64_t> firstNs_{0};
};

// The loudspeaker's sink: a WAV file, and the energy of what it played.
class SpeakerSink : public pa::AudioSink {
 public:
  explicit SpeakerSink(const std::string& path) : wav_(path) {}
  void Write(const int16_t* samples, int32_t frames, int32_t rate) override {
    MarkFirst(&firstNs_);
    wav_.Write(samples, frames, rate);
    double sum = 0.0;
    for (int32_t i = 0; i < frames; ++i) {
      const double s = samples[i] / kFullScale;
      sum += s * s;
    }
    std::lock_guard<std::mutex> hold(lock_);
    samples_ += static_cast<uint64_t>(frames);
    energy_ += sum;
  }
  bool Close() { return wav_.Close(); }
  int64_t firstNs() const { return firstNs_.load(); }
  void Read(uint64_t* samples, double* energy) {
    std::lock_guard<std::mutex> hold(lock_);
    *samples = samples_;
    *energy = energy_;
  }

 private:
  pa::WavSink wav_;
  std::mutex lock_;
  uint64_t samples_ = 0;
  double energy_ = 0.0;
  std::atomic<int64_t> firstNs_{0};
};

std::mutex g_lock;
std::shared_ptr<SpeakerSink> g_speaker;
std::shared_ptr<MicSource> g_mic;

}  // namespace

extern "C" int32_t VAUDIO_SetMicrophoneWav(const char* path) {
  if (path == nullptr) return VAUDIO_ERR_ARGUMENT;
  auto source = std::make_shared<MicSource>(path);
  if (!source->Loaded()) return VAUDIO_ERR_FILE;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_mic = source;
  }
  pa::Hardware().SetMicrophone(source);
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_SetSpeakerWav(const char* path) {
  if (path == nullptr) return VAUDIO_ERR_ARGUMENT;
  auto sink = std::make_shared<SpeakerSink>(path);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_speaker = sink;
  }
  pa::Hardware().SetSpeaker(sink);
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_SetAcousticLoop(int32_t rate, uint32_t delayMs, float gain,
                                          float rt60Seconds, float noiseRms, uint32_t seed) {
  if (rate < kMinRate || rate > kMaxRate || !(gain >= 0.0f) || !(rt60Seconds > 0.0f) ||
      !(noiseRms >= 0.0f) || delayMs > 1000) {
    return VAUDIO_ERR_ARGUMENT;
  }
  pa::AcousticLoopConfig loop;
  loop.roomResponse = pa::MakeRoomResponse(rate, rt60Seconds, kRoomLengthSeconds, gain, seed);
  loop.delaySamples = static_cast<int32_t>(static_cast<int64_t>(rate) * delayMs / 1000);
  loop.noiseRms = noiseRms;
  loop.noiseSeed = seed + 1;
  pa::Hardware().SetAcousticLoop(loop);
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_GetSpeakerEnergy(uint64_t* samples, double* energy) {
  if (samples == nullptr || energy == nullptr) return VAUDIO_ERR_ARGUMENT;
  std::shared_ptr<SpeakerSink> sink;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    sink = g_speaker;
  }
  if (!sink) {
    *samples = 0;
    *energy = 0.0;
    return VAUDIO_ERR_STATE;
  }
  sink->Read(samples, energy);
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_GetStartTimes(int64_t* microphoneNs, int64_t* speakerNs) {
  if (microphoneNs == nullptr || speakerNs == nullptr) return VAUDIO_ERR_ARGUMENT;
  std::lock_guard<std::mutex> hold(g_lock);
  *microphoneNs = g_mic ? g_mic->firstNs() : 0;
  *speakerNs = g_speaker ? g_speaker->firstNs() : 0;
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_CloseSpeaker(void) {
  std::shared_ptr<SpeakerSink> sink;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    sink = g_speaker;
    g_speaker.reset();
    g_mic.reset();
  }
  if (!sink) return VAUDIO_ERR_STATE;
  pa::Hardware().SetSpeaker(nullptr);
  pa::Hardware().SetMicrophone(nullptr);
  const bool written = sink->Close();
  if (!pa::Hardware().running()) pa::Hardware().Reset();
  return written ? VAUDIO_OK : VAUDIO_ERR_WRITE;
}

extern "C" int32_t VAUDIO_ChangeRoute(const char* output, int32_t reason) {
  if (output == nullptr || output[0] == '\0' || reason < platform::audio::kReasonUnknown ||
      reason > platform::audio::kReasonOverride) {
    return VAUDIO_ERR_ARGUMENT;
  }
  platform::audio::Session().ChangeRoute({output}, reason);
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_GetRate(void) { return pa::Hardware().rate(); }

extern "C" int32_t VAUDIO_SetStepMode(int32_t on, int64_t startUs) {
  if (on == 0) {
    pa::Hardware().SetSettleAfterCapture(false);
    pa::Hardware().SetMode(pa::ClockMode::kRealTime);
    platform::os::ClearVirtualClock();
    return VAUDIO_OK;
  }
  if (startUs < 0) return VAUDIO_ERR_ARGUMENT;
  platform::os::ClearVirtualClock();
  platform::os::SetVirtualClockUs(startUs);
  pa::Hardware().SetMode(pa::ClockMode::kStep);
  pa::Hardware().SetSettleAfterCapture(true);
  return VAUDIO_OK;
}

extern "C" int32_t VAUDIO_SetClock(int64_t nowUs) {
  if (!platform::os::ClockIsVirtual()) return VAUDIO_ERR_STATE;
  if (nowUs < platform::os::ClockNowUs()) return VAUDIO_ERR_ARGUMENT;
  // A packet handed to the receive thread between two steps is stamped with
  // the clock its thread reads: moving the clock under that thread would
  // stamp it with one time or the other, as the scheduler has it.
  if (!platform::os::WaitForHandOversServed(kStepBoundMs)) return VAUDIO_ERR_TIMEOUT;
  // Threads asleep on the clock until a time up to `nowUs` wake one at a
  // time, in the order of their deadlines, each at its own deadline.
  return platform::os::RunVirtualClockUntilUs(nowUs, kStepBoundMs) ? VAUDIO_OK
                                                                   : VAUDIO_ERR_TIMEOUT;
}

extern "C" int32_t VAUDIO_RunQuanta(int32_t quanta) {
  if (quanta < 0) return VAUDIO_ERR_ARGUMENT;
  if (pa::Hardware().mode() != pa::ClockMode::kStep ||
      (quanta > 0 && !pa::Hardware().running())) {
    return VAUDIO_ERR_STATE;
  }
  // What was handed over before the step (packets received meanwhile) is
  // done before the step's capture, not alongside it.
  if (!platform::os::WaitForHandOversServed(kStepBoundMs)) return VAUDIO_ERR_TIMEOUT;
  if (quanta > 0 && !pa::Hardware().Step(quanta)) return VAUDIO_ERR_STATE;
  return platform::os::WaitForHandOversServed(kStepBoundMs) ? VAUDIO_OK : VAUDIO_ERR_TIMEOUT;
}

extern "C" int32_t VAUDIO_GetQuantumFrames(void) {
  return pa::Hardware().running() ? pa::Hardware().quantumFrames() : 0;
}

extern "C" int32_t VAUDIO_GetLostQuanta(uint64_t* lost) {
  if (lost == nullptr) return VAUDIO_ERR_ARGUMENT;
  *lost = pa::Hardware().lostQuanta();
  return VAUDIO_OK;
}
