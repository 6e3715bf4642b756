// The flat controls of the virtual audio device: a program outside the tree
// points the microphone and the loudspeaker at WAV files, reads the level
// played, and gets the loudspeaker's file when it closes; bad arguments and
// files answer their codes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio/audio_io.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/main_queue.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/virtual_audio_api.h"
#include "platform/os/step_clock.h"

namespace {

using namespace platform::audio;

// A private directory under /tmp, removed with its files. (The platform sits
// below support, so its tests keep their own.)
class ScratchDir {
 public:
  // mkdtemp overwrites the X's of its argument in place, hence a writable string and not a
  // literal. If it fails, path_ stays empty, and the destructor takes that as nothing to remove.
  ScratchDir() {
    std::string pattern = "/tmp/virtual_audio_api_XXXXXX";
    const char* made = mkdtemp(pattern.data());
    path_ = made != nullptr ? made : std::string();
  }
  ~ScratchDir() {
    // The error_code overload reports a failure instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // One object owns the directory: a copy going out of scope would delete the files under the
  // other.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

constexpr int32_t kRate = 16000;
// At 16000 frames a second, 160 frames make a quantum of 10 ms.
constexpr int32_t kQuantum = 160;

// A started unit whose input callback keeps the microphone samples and whose
// render callback plays a constant.
struct Rig {
  // Stays null until Start creates the unit; the destructor relies on that to tell whether there
  // is anything to dispose of.
  AudioUnit unit = nullptr;
  std::vector<int16_t> captured;
  static constexpr int16_t kPlayed = 1000;

  // The input callback brings no samples, only word that some are ready: it fetches them itself
  // with AudioUnitRender. Being static, it reaches its Rig through ref, the pointer Start
  // registered.
  static OSStatus Input(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                        uint32_t bus, uint32_t frames, AudioBufferList*) {
    auto* self = static_cast<Rig*>(ref);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    // One channel of 16-bit samples, so 160 frames are 320 bytes. The null data pointer leaves it
    // to the unit to supply the buffer, which is why the samples are read through list after the
    // call.
    list.mBuffers[0] = {1, frames * 2, nullptr};
    const OSStatus s = AudioUnitRender(self->unit, flags, ts, bus, frames, &list);
    if (s == kNoErr) {
      const int16_t* d = static_cast<const int16_t*>(list.mBuffers[0].mData);
      self->captured.insert(self->captured.end(), d, d + frames);
    }
    return s;
  }
  // Here the unit supplies the buffer and the callback fills it. The constant makes both the
  // energy and the file's contents predictable.
  static OSStatus Render(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                         uint32_t frames, AudioBufferList* data) {
    int16_t* out = static_cast<int16_t*>(data->mBuffers[0].mData);
    for (uint32_t i = 0; i < frames; ++i) out[i] = kPlayed;
    return kNoErr;
  }
  // Creates, configures and starts the unit, stopping at the first call that fails; the destructor
  // then disposes of whatever was created. The callbacks are registered with this object's
  // address, so a started Rig must stay where it is.
  bool Start() {
    AudioComponentDescription desc{kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO,
                                   kAudioUnitManufacturer_Apple, 0, 0};
    if (AudioComponentInstanceNew(AudioComponentFindNext(nullptr, &desc), &unit) != kNoErr) {
      return false;
    }
    const uint32_t on = 1;
    // Mono packed 16-bit PCM: 2 bytes a packet, 1 frame a packet, 2 bytes a frame, 1 channel, 16
    // bits. Both callbacks treat their buffers as int16_t, so a change here has to be made there
    // too.
    AudioStreamBasicDescription f{kRate, kAudioFormatLinearPCM,
                                  kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked,
                                  2, 1, 2, 1, 16, 0};
    AURenderCallbackStruct in{&Rig::Input, this};
    AURenderCallbackStruct out{&Rig::Render, this};
    // The two stream formats go on the sides the program touches: the output scope of the input
    // element, where it reads the microphone, and the input scope of the output element, where it
    // hands over what is played. All properties are set before the unit is initialized and
    // started.
    return AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input,
                                kInputElement, &on, sizeof(on)) == kNoErr &&
           AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                                kInputElement, &f, sizeof(f)) == kNoErr &&
           AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                                kOutputElement, &f, sizeof(f)) == kNoErr &&
           AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback,
                                kAudioUnitScope_Input, kOutputElement, &out,
                                sizeof(out)) == kNoErr &&
           AudioUnitSetProperty(unit, kAudioOutputUnitProperty_SetInputCallback,
                                kAudioUnitScope_Global, kOutputElement, &in, sizeof(in)) ==
               kNoErr &&
           AudioUnitInitialize(unit) == kNoErr && AudioOutputUnitStart(unit) == kNoErr;
  }
  // This body runs before the members are destroyed, so the unit is disposed of while the vector
  // its input callback appends to still exists.
  ~Rig() {
    if (unit != nullptr) AudioComponentInstanceDispose(unit);
  }
};

// The device and the session are shared by the whole process, so both are reset before and after
// each test.
class VirtualAudioApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Hardware().Reset();
    Session().Reset();
  }
  void TearDown() override {
    // The result is ignored because a test may already have closed the loudspeaker. If one is
    // still open, its file is written now, while dir_ exists; the member is destroyed only after
    // TearDown.
    VAUDIO_CloseSpeaker();
    Hardware().Reset();
    Session().Reset();
  }
  ScratchDir dir_;
};

TEST_F(VirtualAudioApiTest, FilesInAndOutWithTheLevelPlayed) {
  std::vector<int16_t> speech(3 * kQuantum);
  // A rising ramp, from -700 to 479 * 5 - 700 = 1695: no two samples are equal, so a shifted,
  // repeated or dropped stretch would show in the comparison.
  for (size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<int16_t>(i * 5 - 700);
  ASSERT_TRUE(WriteWav(dir_.File("mic.wav"), kRate, 1, speech));
  ASSERT_EQ(VAUDIO_SetMicrophoneWav(dir_.File("mic.wav").c_str()), VAUDIO_OK);
  ASSERT_EQ(VAUDIO_SetSpeakerWav(dir_.File("speaker.wav").c_str()), VAUDIO_OK);
  EXPECT_EQ(VAUDIO_GetRate(), 0) << "no unit runs yet";
  int64_t micNs = -1, speakerNs = -1;
  ASSERT_EQ(VAUDIO_GetStartTimes(&micNs, &speakerNs), VAUDIO_OK);
  EXPECT_EQ(micNs, 0) << "nothing captured yet";
  EXPECT_EQ(speakerNs, 0) << "nothing played yet";
  // Read before the unit starts, so it is a lower bound for the time of the first capture.
  timespec before;
  clock_gettime(CLOCK_MONOTONIC, &before);

  // The mode is set on the device directly, without VAUDIO_SetStepMode and its virtual clock, so
  // quanta run on request while the start times still come from the real monotonic clock.
  Hardware().SetMode(ClockMode::kStep);
  Hardware().SetQuantumFrames(kQuantum);
  {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(VAUDIO_GetRate(), kRate);
    // Four quanta capture 640 samples but the WAV holds 480, so only the first 480 are compared
    // with it below.
    ASSERT_TRUE(Hardware().Step(4));
    ASSERT_EQ(VAUDIO_GetStartTimes(&micNs, &speakerNs), VAUDIO_OK);
    const int64_t beforeNs = static_cast<int64_t>(before.tv_sec) * 1000000000 + before.tv_nsec;
    EXPECT_GE(micNs, beforeNs) << "the first capture is timed on the monotonic clock";
    EXPECT_GE(speakerNs, micNs) << "input runs before render in each quantum";
    EXPECT_EQ(std::vector<int16_t>(rig.captured.begin(), rig.captured.begin() + speech.size()),
              speech)
        << "the microphone plays the WAV";
    uint64_t samples = 0;
    double energy = 0.0;
    ASSERT_EQ(VAUDIO_GetSpeakerEnergy(&samples, &energy), VAUDIO_OK);
    EXPECT_EQ(samples, 4u * kQuantum);
    // Samples count as fractions of full scale: 1000 / 32768 is about 0.0305, its square about
    // 0.000931, and 640 samples of it sum to about 0.596.
    const double level = Rig::kPlayed / 32768.0;
    EXPECT_NEAR(energy, samples * level * level, 1e-6) << "energy of what was played";
    ASSERT_EQ(AudioOutputUnitStop(rig.unit), kNoErr);
  }
  // The file is read back only after this call, which is what writes it.
  ASSERT_EQ(VAUDIO_CloseSpeaker(), VAUDIO_OK);
  WavData played;
  ASSERT_TRUE(ReadWav(dir_.File("speaker.wav"), &played));
  EXPECT_EQ(played.rate, kRate);
  EXPECT_EQ(played.samples, std::vector<int16_t>(4 * kQuantum, Rig::kPlayed));
  EXPECT_EQ(VAUDIO_CloseSpeaker(), VAUDIO_ERR_STATE) << "the file is written once";
}

TEST_F(VirtualAudioApiTest, BadArgumentsAndFilesAnswerTheirCodes) {
  // A well-formed file whose only flaw for the microphone is its second channel: 64 samples are 32
  // stereo frames.
  ASSERT_TRUE(WriteWav(dir_.File("stereo.wav"), kRate, 2, std::vector<int16_t>(64, 1)));
  struct Case {
    const char* name;
    int32_t result;
    int32_t expect;
  };
  uint64_t samples = 0;
  double energy = 0.0;
  // The calls run here, in the order of the rows, as the braces are evaluated left to right; the
  // loop below only compares results. The order matters: the rows that expect a state error need
  // no loudspeaker set by an earlier row. The null energy pointer gets the argument code although
  // no loudspeaker is open either, so arguments are checked before state.
  const Case cases[] = {
      {"null microphone", VAUDIO_SetMicrophoneWav(nullptr), VAUDIO_ERR_ARGUMENT},
      {"missing microphone file",
       VAUDIO_SetMicrophoneWav(dir_.File("none.wav").c_str()), VAUDIO_ERR_FILE},
      {"stereo microphone file",
       VAUDIO_SetMicrophoneWav(dir_.File("stereo.wav").c_str()), VAUDIO_ERR_FILE},
      {"null loudspeaker", VAUDIO_SetSpeakerWav(nullptr), VAUDIO_ERR_ARGUMENT},
      {"energy without a loudspeaker", VAUDIO_GetSpeakerEnergy(&samples, &energy),
       VAUDIO_ERR_STATE},
      {"energy into null", VAUDIO_GetSpeakerEnergy(nullptr, &energy), VAUDIO_ERR_ARGUMENT},
      {"close without a loudspeaker", VAUDIO_CloseSpeaker(), VAUDIO_ERR_STATE},
      {"start times into null", VAUDIO_GetStartTimes(nullptr, nullptr), VAUDIO_ERR_ARGUMENT},
      {"room at 4 kHz", VAUDIO_SetAcousticLoop(4000, 30, 0.25f, 0.15f, 10.0f, 1),
       VAUDIO_ERR_ARGUMENT},
      {"negative gain", VAUDIO_SetAcousticLoop(kRate, 30, -1.0f, 0.15f, 10.0f, 1),
       VAUDIO_ERR_ARGUMENT},
      {"NaN reverberation", VAUDIO_SetAcousticLoop(kRate, 30, 0.25f, std::nanf(""), 10.0f, 1),
       VAUDIO_ERR_ARGUMENT},
      {"a good room", VAUDIO_SetAcousticLoop(kRate, 30, 0.25f, 0.15f, 10.0f, 1), VAUDIO_OK},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expect) << c.name;

  ASSERT_EQ(VAUDIO_SetSpeakerWav("/nonexistent-dir/out.wav"), VAUDIO_OK)
      << "the path is used when the file is written";
  EXPECT_EQ(VAUDIO_CloseSpeaker(), VAUDIO_ERR_WRITE);
}

// Step mode: the unit runs the quanta asked for, at the virtual clock's time,
// and a run returns only once the hand-overs it set off were served.
TEST_F(VirtualAudioApiTest, StepModeRunsTheAskedQuantaOnTheVirtualClock) {
  // Six quanta of speech, as many as the test runs in all: 2 + 1 + 1 + 2.
  std::vector<int16_t> speech(6 * kQuantum);
  for (size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<int16_t>(i * 3 - 900);
  ASSERT_TRUE(WriteWav(dir_.File("mic.wav"), kRate, 1, speech));
  ASSERT_EQ(VAUDIO_SetMicrophoneWav(dir_.File("mic.wav").c_str()), VAUDIO_OK);
  ASSERT_EQ(VAUDIO_SetSpeakerWav(dir_.File("speaker.wav").c_str()), VAUDIO_OK);
  EXPECT_EQ(VAUDIO_RunQuanta(1), VAUDIO_ERR_STATE) << "not in step mode";
  EXPECT_EQ(VAUDIO_SetClock(1000), VAUDIO_ERR_STATE) << "no virtual clock";
  ASSERT_EQ(VAUDIO_SetStepMode(1, 5000000), VAUDIO_OK);
  EXPECT_TRUE(platform::os::ClockIsVirtual());
  EXPECT_EQ(platform::os::ClockNowUs(), 5000000);
  EXPECT_EQ(VAUDIO_RunQuanta(1), VAUDIO_ERR_STATE) << "no unit runs";
  Hardware().SetQuantumFrames(kQuantum);
  {
    Rig rig;
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(VAUDIO_GetQuantumFrames(), kQuantum);
    // Moved 10 ms past the start, so that the capture time checked below can be told from the time
    // at which step mode began.
    ASSERT_EQ(VAUDIO_SetClock(5010000), VAUDIO_OK);
    EXPECT_EQ(VAUDIO_SetClock(5009999), VAUDIO_ERR_ARGUMENT) << "the clock never goes back";
    ASSERT_EQ(VAUDIO_RunQuanta(2), VAUDIO_OK);
    EXPECT_EQ(rig.captured.size(), 2u * kQuantum) << "exactly the quanta asked for";
    int64_t micNs = 0, speakerNs = 0;
    ASSERT_EQ(VAUDIO_GetStartTimes(&micNs, &speakerNs), VAUDIO_OK);
    // 5010000 us times 1000. The refused step back left the clock alone, and it stands still
    // during a run, so the loudspeaker's start is equal here and not merely later.
    EXPECT_EQ(micNs, INT64_C(5010000000)) << "the first capture at the virtual time";
    EXPECT_EQ(speakerNs, micNs);
    ASSERT_EQ(VAUDIO_RunQuanta(0), VAUDIO_OK) << "nothing handed over: returns at once";

    // A run waits for the hand-overs it set off, here one that a consumer
    // thread serves once it is let go.
    platform::os::HandOverCount handOvers;
    std::mutex lock;
    std::condition_variable go;
    bool letGo = false;
    // Posted before the thread exists, so the hand-over is outstanding however late the consumer
    // gets to run.
    handOvers.Posted();
    std::thread consumer([&] {
      std::unique_lock<std::mutex> hold(lock);
      go.wait(hold, [&] { return letGo; });
      platform::os::HandOverCount::Served(handOvers.Take());
    });
    EXPECT_FALSE(platform::os::WaitForHandOversServed(0)) << "not served yet";
    {
      // The consumer must be let go before the run below: that call blocks this thread until the
      // hand-over is served, and nobody else would set letGo.
      std::lock_guard<std::mutex> hold(lock);
      letGo = true;
    }
    go.notify_all();
    EXPECT_EQ(VAUDIO_RunQuanta(1), VAUDIO_OK);
    // Checked before the join, so it is the run that waited for the consumer and not the join.
    EXPECT_EQ(platform::os::HandOversOutstanding(), 0u);
    consumer.join();
    EXPECT_EQ(rig.captured.size(), 3u * kQuantum);

    // Work handed over between steps (a packet received) is done at the
    // time it was handed over, and before the next step's capture: moving
    // the clock or stepping first waits for it.
    struct Seen {
      // The -1 stays if the work never ran, and cannot be mistaken for a clock reading.
      int64_t clockUs = -1;
      uint64_t captures = 0;
    };
    // Posts on the calling thread, so the caller's next clock move or step already finds the
    // hand-over outstanding. The shared pointer keeps the count alive after the lambda returns,
    // and Served comes last, once both readings are stored. The caller must keep seen alive until
    // it has joined the thread.
    auto handOverBetweenSteps = [](Seen* seen) {
      auto handOvers = std::make_shared<platform::os::HandOverCount>();
      handOvers->Posted();
      return std::thread([handOvers, seen] {
        seen->clockUs = platform::os::ClockNowUs();
        seen->captures = Hardware().captureCallbacks();
        platform::os::HandOverCount::Served(handOvers->Take());
      });
    };
    // Only a clock move lies between this reading and the second hand-over, so the work must still
    // find this count if it ran before the step's capture.
    const uint64_t capturesBefore = Hardware().captureCallbacks();
    Seen beforeClock;
    std::thread receiver = handOverBetweenSteps(&beforeClock);
    EXPECT_EQ(VAUDIO_SetClock(5020000), VAUDIO_OK);
    EXPECT_EQ(platform::os::HandOversOutstanding(), 0u) << "the clock moved under unfinished work";
    // The join has to come before the reading of beforeClock, which the thread writes, and before
    // receiver is assigned again: assigning to a std::thread that is still joinable terminates the
    // program.
    receiver.join();
    EXPECT_EQ(beforeClock.clockUs, 5010000) << "the work read the clock of a later step";
    Seen beforeStep;
    receiver = handOverBetweenSteps(&beforeStep);
    EXPECT_EQ(VAUDIO_RunQuanta(1), VAUDIO_OK);
    receiver.join();
    EXPECT_EQ(beforeStep.captures, capturesBefore) << "the step captured alongside the work";

    // The files end where the call ends, whatever the unit does after.
    ASSERT_EQ(VAUDIO_CloseSpeaker(), VAUDIO_OK);
    // Two more quanta after the close: the file must still hold just the 2 + 1 + 1 run before it,
    // 640 samples.
    ASSERT_EQ(VAUDIO_RunQuanta(2), VAUDIO_OK);
    ASSERT_EQ(AudioOutputUnitStop(rig.unit), kNoErr);
  }
  WavData played;
  ASSERT_TRUE(ReadWav(dir_.File("speaker.wav"), &played));
  EXPECT_EQ(played.samples.size(), 4u * kQuantum) << "nothing after the close";
  // The virtual clock belongs to the process, not to this fixture, so the test gives real time
  // back itself.
  ASSERT_EQ(VAUDIO_SetStepMode(0, 0), VAUDIO_OK);
  EXPECT_FALSE(platform::os::ClockIsVirtual());
}

// A program moves the device's route as headphones coming and going would:
// the session's route follows and its observers hear each move with its
// reason on the main queue; an empty port or an unknown reason changes
// nothing.
TEST_F(VirtualAudioApiTest, RouteMovesArePostedAsRouteChanges) {
  std::mutex lock;
  std::vector<int32_t> reasons;
  // The observer runs from the main queue, hence the lock around reasons. A notification without a
  // value is recorded as -1, which matches neither of the expected reasons.
  const int32_t token = Session().AddObserver(SessionEvent::kRouteChange, [&](const SessionNotification& n) {
    std::lock_guard<std::mutex> hold(lock);
    reasons.push_back(n.hasValue ? n.value : -1);
  });
  const std::vector<std::string> before = Session().outputs();
  struct Bad {
    const char* port;
    int32_t reason;
  } bad[] = {{nullptr, 1}, {"", 1}, {"Headphones", -1}, {"Headphones", 5}};
  for (const Bad& b : bad) {
    EXPECT_EQ(VAUDIO_ChangeRoute(b.port, b.reason), VAUDIO_ERR_ARGUMENT)
        << (b.port != nullptr ? b.port : "null") << " reason " << b.reason;
  }
  EXPECT_EQ(Session().outputs(), before) << "a refused move leaves the route";

  // The session's outputs are checked right after each move, before the queue is drained: the
  // route changes within the call, and only the news of it is queued.
  ASSERT_EQ(VAUDIO_ChangeRoute("Headphones", kReasonNewDeviceAvailable), VAUDIO_OK);
  EXPECT_EQ(Session().outputs(), std::vector<std::string>{"Headphones"});
  ASSERT_EQ(VAUDIO_ChangeRoute("Receiver", kReasonOldDeviceUnavailable), VAUDIO_OK);
  EXPECT_EQ(Session().outputs(), std::vector<std::string>{"Receiver"});
  // Drained while the observer is still registered, so the queued notifications reach it. It is
  // then removed before lock and reasons, which it captured by reference, go out of scope.
  Main().Drain();
  Session().RemoveObserver(token);
  std::lock_guard<std::mutex> hold(lock);
  // Exactly two entries, in the order of the moves: the four refused ones posted nothing.
  EXPECT_EQ(reasons, (std::vector<int32_t>{kReasonNewDeviceAvailable, kReasonOldDeviceUnavailable}));
}

}  // namespace
