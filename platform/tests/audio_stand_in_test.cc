// The virtual audio platform: WAV files, sources and sinks, the acoustic loop,
// the I/O unit on its virtual hardware (step and real-time mode, faults) and
// the audio session with its notifications on the main queue.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio_io.h"
#include "platform/audio/audio_session.h"
#include "platform/audio/audio_unit.h"
#include "platform/audio/main_queue.h"
#include "platform/os/step_clock.h"

namespace {

using namespace platform::audio;

// The process id keeps test processes that run side by side off each other's files, as in
// /tmp/audio_stand_in_4711_src.wav. Within one process the same name gives the same path, so each
// test uses names of its own and removes the file.
std::string TempPath(const std::string& name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/audio_stand_in_" +
         std::to_string(getpid()) + "_" + name;
}

// Polls once a millisecond for up to 20 seconds and answers false when the time runs out. The
// condition is tried before the clock, so one that already holds succeeds without a sleep. The
// steady clock keeps a change of the wall time from stretching or cutting the bound.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// ---- WAV files --------------------------------------------------------------

TEST(WavFile, RoundTripsAndRefusesMalformedFiles) {
  const std::string path = TempPath("round.wav");
  // Both ends of the 16-bit range and both signs, so that a clamped, scaled or unsigned conversion
  // would show.
  std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  ASSERT_TRUE(WriteWav(path, 44100, 1, samples));
  WavData data;
  ASSERT_TRUE(ReadWav(path, &data));
  EXPECT_EQ(data.rate, 44100);
  EXPECT_EQ(data.channels, 1);
  EXPECT_EQ(data.samples, samples);

  // Cut the file inside its data chunk: the chunk's length now runs past the
  // end and the file is refused rather than read beyond it.
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Room for more than the whole file: six samples take 12 bytes after the header. The resize then
  // drops what fread did not fill, so `bytes.size()` is the true file length that the cases below
  // cut from.
  std::vector<uint8_t> bytes(64);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  struct Case {
    const char* name;
    size_t keep;
    size_t patchAt;
    uint8_t patch;
  };
  // Each case spoils one thing. Writing 'R' at offset 0 changes nothing, since a RIFF file starts
  // with it, so in the first two cases only the length counts. Twelve bytes keep the RIFF header
  // and no chunk at all. Offset 34 is the bits-per-sample field of the plain 16-byte format chunk.
  const Case cases[] = {
      {"truncated data chunk", bytes.size() - 3, 0, 'R'},
      {"header only", 12, 0, 'R'},
      {"not RIFF", bytes.size(), 0, 'X'},
      {"8-bit samples", bytes.size(), 34, 8},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(c.keep));
    if (c.patchAt < cut.size()) cut[c.patchAt] = c.patch;
    const std::string bad = TempPath("bad.wav");
    FILE* out = fopen(bad.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fwrite(cut.data(), 1, cut.size(), out);
    fclose(out);
    WavData refused;
    EXPECT_FALSE(ReadWav(bad, &refused)) << c.name;
    EXPECT_FALSE(WavSource(bad).Loaded()) << c.name;
    remove(bad.c_str());
  }
  remove(path.c_str());
}

// The file sink writes as it goes and the file source reads as it plays: a
// long call's recording and microphone never sit whole in memory. What they
// write and read must still be the file ReadWav and WriteWav agree on.
TEST(WavFile, SinkWritesAsItGoesAndSourceReadsAsItPlays) {
  const std::string path = TempPath("stream.wav");
  std::vector<int16_t> ramp(5000);
  // Neighbours differ by 13, and no value occurs twice among the 5000, so a lost, repeated or
  // swapped sample shows in the comparison. From index 4829 on the result passes 32767 and the
  // cast wraps it to negative values, which is harmless here.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i * 13 - 30000);
  {
    WavSink sink(path);
    // Pieces of several sizes, one longer than the sink's conversion buffer.
    sink.Write(ramp.data(), 7, 44100);
    sink.Write(ramp.data() + 7, 3000, 44100);
    // The pieces add up to the whole ramp: 7 + 3000 + 1993 = 5000.
    sink.Write(ramp.data() + 3007, 1993, 44100);
    EXPECT_TRUE(sink.Close());
    EXPECT_FALSE(sink.Close()) << "the file is ended once";
    sink.Write(ramp.data(), 10, 44100);  // after Close: ignored
  }
  WavData data;
  ASSERT_TRUE(ReadWav(path, &data));
  EXPECT_EQ(data.rate, 44100);
  EXPECT_EQ(data.samples, ramp);

  // One read longer than the source's conversion buffer, then past the end.
  WavSource source(path);
  ASSERT_TRUE(source.Loaded());
  EXPECT_EQ(source.rate(), 44100);
  std::vector<int16_t> got(4990);
  source.Read(got.data(), 4990, 44100);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), ramp.begin()));
  // The first read left 10 of the 5000 samples, so this one straddles the end: entries 0 to 9 are
  // the last samples and 10 to 19 must be silence.
  source.Read(got.data(), 20, 44100);
  EXPECT_EQ(got[9], ramp[4999]);
  EXPECT_EQ(got[10], 0) << "silence once the file is exhausted";
  EXPECT_TRUE(source.Finished());
  // The position counts samples taken from the file, not the 10 silent ones handed out after them.
  EXPECT_EQ(source.position(), 5000u);

  // A sink closed before anything played leaves an empty but valid file.
  { WavSink silent(path); }
  // Nobody called Close on that sink: its destructor at the end of the block has to finish the
  // file.
  ASSERT_TRUE(ReadWav(path, &data));
  EXPECT_TRUE(data.samples.empty());

  // Chunks before the data (an odd-length one, padded) are stepped over.
  std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                0x80, 0x3e, 0, 0, 0, 0x7d, 0, 0, 2, 0, 16, 0,
                                'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0,
                                'd', 'a', 't', 'a', 4, 0, 0, 0, 0x34, 0x12, 0xff, 0xff};
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  WavSource listed(path);
  ASSERT_TRUE(listed.Loaded());
  // Asks for one sample more than the file has. `got` still holds ramp values from the read
  // before, so the zero in the third place must have been written by the source.
  listed.Read(got.data(), 3, 16000);
  EXPECT_EQ(got[0], 0x1234);
  EXPECT_EQ(got[1], -1);
  EXPECT_EQ(got[2], 0);

  // A stereo file is not a microphone.
  ASSERT_TRUE(WriteWav(path, 16000, 2, ramp));
  EXPECT_FALSE(WavSource(path).Loaded());
  remove(path.c_str());
}

TEST(AudioSources, ReadAtTheirRateAndFlagAnotherRate) {
  const std::string path = TempPath("src.wav");
  std::vector<int16_t> ramp(100);
  // Each sample equals its index, so a value read back tells the position it came from.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  ASSERT_TRUE(WriteWav(path, 16000, 1, ramp));
  WavSource wav(path);
  ASSERT_TRUE(wav.Loaded());
  std::vector<int16_t> out(80);
  wav.Read(out.data(), 80, 16000);
  EXPECT_EQ(out[79], 79);
  // 80 of the 100 samples are gone, so this read gets the last 20, in entries 0 to 19, and silence
  // from entry 20 on.
  wav.Read(out.data(), 80, 16000);
  EXPECT_EQ(out[19], 99);
  EXPECT_EQ(out[20], 0) << "silence once the file is exhausted";
  EXPECT_TRUE(wav.Finished());
  EXPECT_FALSE(wav.RateMismatch());
  // The file is at 16000 and already exhausted; the differing rate must still be noticed.
  wav.Read(out.data(), 80, 48000);
  EXPECT_TRUE(wav.RateMismatch()) << "a read at another rate is flagged, not resampled";
  remove(path.c_str());

  MemorySource memory(16000);
  const int16_t pushed[3] = {5, 6, 7};
  memory.Push(pushed, 3);
  // One more than was pushed: the missing fourth sample comes out as 0, and the three real ones
  // are used up.
  memory.Read(out.data(), 4, 16000);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[2], 7);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(memory.Pending(), 0u);
}

// ---- the room ------------------------------------------------------------------

TEST(RoomResponse, DecaysBySixtyDecibelsOverItsRt60) {
  const int32_t rate = 16000;
  // The length follows from the third argument: 0.6 s at 16000 samples a second are 9600. The
  // fourth is the gain, whose square, 0.25, is the expected sum of squares.
  const std::vector<float> h = MakeRoomResponse(rate, 0.3, 0.6, 0.5, 7);
  ASSERT_EQ(h.size(), 9600u);
  double energy = 0.0;
  for (float v : h) energy += double{v} * v;
  EXPECT_NEAR(energy, 0.25, 1e-3) << "energy is the gain squared";
  // Energy of 20 ms windows 300 ms apart differs by about 60 dB.
  auto window = [&](size_t at) {
    double e = 0.0;
    for (size_t i = at; i < at + 320; ++i) e += double{h[i]} * h[i];
    return e;
  };
  // These are energies, hence 10 and not 20 times the logarithm; 60 dB is a ratio of a million.
  // The second window starts at 4800 samples, which is 0.3 s at 16 kHz, one full RT60 after the
  // first. The margin of 4 dB allows for how much the energy of such short windows varies.
  const double drop = 10.0 * std::log10(window(0) / window(4800));
  EXPECT_NEAR(drop, 60.0, 4.0) << "decay over one RT60";
}

TEST(AcousticLoop, MicrophoneHearsPlaybackThroughTheRoomAfterTheDelay) {
  AcousticLoopConfig config;
  config.roomResponse = {0.5f, 0.25f};
  // The delay is longer than one block of 64, so the echo has to be carried over a block boundary:
  // sample 100 lies in the second block, at its index 36.
  config.delaySamples = 100;
  AcousticLoop loop(config);
  std::vector<int16_t> mic(64, 10);
  std::vector<int16_t> played(64, 0);
  played[0] = 1000;  // an impulse at sample 0
  std::vector<int16_t> heard;
  for (int q = 0; q < 4; ++q) {
    std::fill(mic.begin(), mic.end(), 10);  // the near end
    // The echo is added before the block's own playback is handed over, the order in which the
    // unit runs its input and render callbacks. AddEcho changes the buffer in place, so the near
    // end is filled in afresh each round.
    loop.AddEcho(mic.data(), 64);
    heard.insert(heard.end(), mic.begin(), mic.end());
    loop.Played(played.data(), 64);
    // Only the first block carries the impulse; left in, it would be played again 64 samples
    // later.
    played[0] = 0;
  }
  for (size_t i = 0; i < heard.size(); ++i) {
    // The impulse of 1000 comes back as 0.5 x 1000 at sample 100 and 0.25 x 1000 at 101, each on
    // top of the near end's 10: 510 and 260. All other samples hold the near end alone.
    const int expected = i == 100 ? 510 : i == 101 ? 260 : 10;
    ASSERT_EQ(heard[i], expected) << "sample " << i;
  }
}

// ---- the I/O unit -------------------------------------------------------------

// A unit set up as the engine's device module does: both directions, 16-bit
// mono formats, an input callback that renders the microphone, a render
// callback that plays a counter.
struct UnitRig {
  // Null until Create gets an instance; owned by the rig and disposed of in its destructor.
  AudioUnit unit = nullptr;
  std::vector<int16_t> captured;
  std::vector<char> order;  // 'i' input, 'r' render
  // Runs on across callbacks, so the n-th sample played has the value n and a gap between quanta
  // would show.
  int16_t counter = 0;
  // Guards `captured`, `order` and `counter`: in real-time mode the callbacks run while the test's
  // own thread goes on.
  std::mutex lock;

  // The callback is told that frames are ready but is not given them: it fetches them itself with
  // AudioUnitRender, passing on the same time stamp, bus and frame count. `ref` is the rig that
  // Create registered.
  static OSStatus Input(void* ref, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts,
                        uint32_t bus, uint32_t frames, AudioBufferList*) {
    auto* self = static_cast<UnitRig*>(ref);
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = 1;
    // Two bytes a frame, for 16-bit mono: 160 frames are 320 bytes.
    list.mBuffers[0].mDataByteSize = frames * 2;
    list.mBuffers[0].mData = nullptr;  // the unit supplies the memory
    OSStatus status = AudioUnitRender(self->unit, flags, ts, bus, frames, &list);
    // Taken only after AudioUnitRender has returned, so the lock is not held during a call into
    // the unit. The call is noted in `order` even when rendering failed, while samples are kept
    // only on success, when `mData` points to them.
    std::lock_guard<std::mutex> hold(self->lock);
    self->order.push_back('i');
    if (status == kNoErr) {
      const int16_t* data = static_cast<const int16_t*>(list.mBuffers[0].mData);
      self->captured.insert(self->captured.end(), data, data + frames);
    }
    return status;
  }
  // Here the unit brings the buffer and the callback fills it, one 16-bit sample a frame, with the
  // running counter.
  static OSStatus Render(void* ref, AudioUnitRenderActionFlags*, const AudioTimeStamp*, uint32_t,
                         uint32_t frames, AudioBufferList* data) {
    auto* self = static_cast<UnitRig*>(ref);
    std::lock_guard<std::mutex> hold(self->lock);
    self->order.push_back('r');
    int16_t* out = static_cast<int16_t*>(data->mBuffers[0].mData);
    for (uint32_t i = 0; i < frames; ++i) out[i] = self->counter++;
    return kNoErr;
  }

  // Finds the voice-processing unit, makes an instance and configures it, but neither initialises
  // nor starts it, so that each test can do this itself and check the answers. Gives the first
  // error met, or -1 when no such component exists.
  OSStatus Create(int32_t rate) {
    AudioComponentDescription desc{kAudioUnitType_Output, kAudioUnitSubType_VoiceProcessingIO,
                                   kAudioUnitManufacturer_Apple, 0, 0};
    AudioComponent component = AudioComponentFindNext(nullptr, &desc);
    if (component == nullptr) return -1;
    OSStatus s = AudioComponentInstanceNew(component, &unit);
    if (s != kNoErr) return s;
    const uint32_t on = 1;
    // In order: rate, format, flags, then 2 bytes a packet, 1 frame a packet, 2 bytes a frame, 1
    // channel and 16 bits.
    AudioStreamBasicDescription f{static_cast<double>(rate), kAudioFormatLinearPCM,
                                  kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked,
                                  2, 1, 2, 1, 16, 0};
    AURenderCallbackStruct in{&UnitRig::Input, this};
    AURenderCallbackStruct out{&UnitRig::Render, this};
    // The calls run in the order written, all of them, and the loop below then reports the first
    // failure. The stream formats are set on the sides facing the program: the output scope of the
    // input element, where microphone data leaves the unit, and the input scope of the output
    // element, where playback enters it. Only capture is switched on explicitly.
    const OSStatus steps[] = {
        AudioUnitSetProperty(unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Input,
                             kInputElement, &on, sizeof(on)),
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output,
                             kInputElement, &f, sizeof(f)),
        AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input,
                             kOutputElement, &f, sizeof(f)),
        AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input,
                             kOutputElement, &out, sizeof(out)),
        AudioUnitSetProperty(unit, kAudioOutputUnitProperty_SetInputCallback,
                             kAudioUnitScope_Global, kOutputElement, &in, sizeof(in)),
    };
    for (OSStatus step : steps) {
      if (step != kNoErr) return step;
    }
    return kNoErr;
  }
  // Runs before the members are destroyed, so the unit, whose callbacks point at this rig, goes
  // first. A test may therefore leave its unit running.
  ~UnitRig() {
    if (unit != nullptr) AudioComponentInstanceDispose(unit);
  }
};

// Hardware() and Session() are shared by the whole process, so both are reset before each test and
// again after it: modes, faults and sources set by one test must not reach the next. Rigs are
// locals of the test body and are gone by the time TearDown runs.
class VirtualUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Hardware().Reset();
    Session().Reset();
  }
  void TearDown() override {
    Hardware().Reset();
    Session().Reset();
  }
};

TEST_F(VirtualUnitTest, StepModeRunsInputThenRenderPerQuantumWithTheSourceAndSink) {
  Hardware().SetMode(ClockMode::kStep);
  Hardware().SetQuantumFrames(160);
  auto mic = std::make_shared<MemorySource>(16000);
  // Three quanta of 160 frames, exactly what Step(3) consumes.
  std::vector<int16_t> speech(480);
  for (size_t i = 0; i < speech.size(); ++i) speech[i] = static_cast<int16_t>(i * 3);
  mic->Push(speech.data(), speech.size());
  auto speaker = std::make_shared<MemorySink>();
  Hardware().SetMicrophone(mic);
  Hardware().SetSpeaker(speaker);

  UnitRig rig;
  ASSERT_EQ(rig.Create(16000), kNoErr);
  EXPECT_EQ(AudioOutputUnitStart(rig.unit), kAudioUnitErr_Uninitialized)
      << "a unit starts only once initialised";
  ASSERT_EQ(AudioUnitInitialize(rig.unit), kNoErr);
  const uint32_t on = 1;
  // The very property Create could set is refused now: configuration has to come before
  // AudioUnitInitialize.
  EXPECT_EQ(AudioUnitSetProperty(rig.unit, kAudioOutputUnitProperty_EnableIO,
                                 kAudioUnitScope_Input, kInputElement, &on, sizeof(on)),
            kAudioUnitErr_Initialized);
  ASSERT_EQ(AudioOutputUnitStart(rig.unit), kNoErr);
  EXPECT_EQ(Hardware().quantumFrames(), 160);
  EXPECT_EQ(Hardware().quanta(), 0u) << "step mode runs nothing by itself";
  // The callbacks have run by the time Step returns, so the exact counts below need no waiting.
  ASSERT_TRUE(Hardware().Step(3));
  EXPECT_EQ(Hardware().quanta(), 3u);
  {
    std::lock_guard<std::mutex> hold(rig.lock);
    EXPECT_EQ(std::string(rig.order.begin(), rig.order.end()), "iririr");
    EXPECT_EQ(rig.captured, speech) << "the microphone delivers the source";
  }
  const std::vector<int16_t> played = speaker->Samples();
  ASSERT_EQ(played.size(), 480u);
  EXPECT_EQ(played[479], 479) << "the speaker receives what the render callback filled";
  EXPECT_EQ(speaker->rate(), 16000);

  // Stalls: time passes but the stalled side's callback is not called.
  Hardware().StallCapture(true);
  // Capture stays at the 3 calls made so far, while render goes from 3 to 5.
  ASSERT_TRUE(Hardware().Step(2));
  EXPECT_EQ(Hardware().captureCallbacks(), 3u);
  EXPECT_EQ(Hardware().renderCallbacks(), 5u);
  Hardware().StallCapture(false);
  Hardware().StallRender(true);
  // Now it is the render count that stands still at 5. The sink still gets its 160 frames: 480
  // from the first three quanta, 320 from the next two and 160 of silence, 960 in all.
  ASSERT_TRUE(Hardware().Step(1));
  EXPECT_EQ(Hardware().renderCallbacks(), 5u);
  EXPECT_EQ(speaker->written(), 480u + 320u + 160u) << "a stalled render still plays (silence)";

  ASSERT_EQ(AudioOutputUnitStop(rig.unit), kNoErr);
  EXPECT_FALSE(Hardware().Step(1)) << "nothing to step once stopped";
}

TEST_F(VirtualUnitTest, RenderOutsideTheInputCallbackIsRefused) {
  Hardware().SetMode(ClockMode::kStep);
  UnitRig rig;
  ASSERT_EQ(rig.Create(16000), kNoErr);
  int16_t buffer[160];
  AudioBufferList list{1, {{1, sizeof(buffer), buffer}}};
  // Called from the test's own thread, with a valid buffer of the right size. Microphone data can
  // be fetched only while the unit is inside its input callback, and the error names the context
  // as the reason.
  EXPECT_EQ(AudioUnitRender(rig.unit, nullptr, nullptr, 1, 160, &list),
            kAudioUnitErr_CannotDoInCurrentContext);
}

TEST_F(VirtualUnitTest, InjectedFaultsAnswerWithTheirCodesForTheAskedAttempts) {
  Hardware().SetMode(ClockMode::kStep);
  UnitRig rig;
  ASSERT_EQ(rig.Create(44100), kNoErr);
  // The second argument is how many attempts fail: two calls answer with the code and the third
  // succeeds without any reset.
  Hardware().FailInitialize(kSessionErr_InsufficientPriority, 2);
  EXPECT_EQ(AudioUnitInitialize(rig.unit), kSessionErr_InsufficientPriority);
  EXPECT_EQ(AudioUnitInitialize(rig.unit), kSessionErr_InsufficientPriority);
  EXPECT_EQ(AudioUnitInitialize(rig.unit), kNoErr);
  Hardware().FailStart(kSessionErr_CannotStartPlaying, 1);
  EXPECT_EQ(AudioOutputUnitStart(rig.unit), kSessionErr_CannotStartPlaying);
  ASSERT_EQ(AudioOutputUnitStart(rig.unit), kNoErr);
  // The hardware takes the rate of the unit's stream format, the one given to Create.
  EXPECT_EQ(Hardware().rate(), 44100);

  // An interruption suspends the running unit: no callbacks until it ends.
  Session().BeginInterruption();
  // Step still succeeds, because the unit counts as started while interrupted; only its callbacks
  // are held back.
  ASSERT_TRUE(Hardware().Step(2));
  EXPECT_EQ(Hardware().renderCallbacks(), 0u);
  Session().EndInterruption(true);
  // Ending the interruption is enough to bring the callbacks back: the test does not start the
  // unit again. The count is 1 because the two interrupted quanta added nothing.
  ASSERT_TRUE(Hardware().Step(1));
  EXPECT_EQ(Hardware().renderCallbacks(), 1u);
  // Lets the main queue finish what the interruption put there before TearDown resets the session.
  Main().Drain();
}

TEST_F(VirtualUnitTest, QuantumFollowsTheSessionBufferDurationAsAPowerOfTwo) {
  Hardware().SetMode(ClockMode::kStep);
  struct Case {
    double duration;
    int32_t rate;
    int32_t frames;
  };
  // Duration times rate, taken to the nearest power of two: 0.005 x 44100 = 220.5 gives 256, 0.023
  // x 44100 = 1014.3 gives 1024 and 0.005 x 48000 = 240 gives 256. The second case tells nearest
  // from rounding up: 0.005 x 16000 = 80 gives 64, not 128.
  const Case cases[] = {{0.005, 44100, 256}, {0.005, 16000, 64}, {0.023, 44100, 1024},
                        {0.005, 48000, 256}};
  for (const Case& c : cases) {
    ASSERT_EQ(Session().SetPreferredIOBufferDuration(c.duration), 0);
    // A new rig for each case: the last one is disposed of, still running, at the end of the pass.
    // No quantum is set on the hardware here, so the session's duration decides.
    UnitRig rig;
    ASSERT_EQ(rig.Create(c.rate), kNoErr);
    ASSERT_EQ(AudioUnitInitialize(rig.unit), kNoErr);
    ASSERT_EQ(AudioOutputUnitStart(rig.unit), kNoErr);
    EXPECT_EQ(Hardware().quantumFrames(), c.frames) << c.duration << " s at " << c.rate;
  }
}

TEST_F(VirtualUnitTest, RealTimeModePacesQuantaAndFallsBackFromRealTimePriorityWithOneLine) {
  std::mutex lock;
  std::vector<std::string> lines;
  // The handler refers to `lock` and `lines` on this stack, so it must be taken out again before
  // the test returns. It locks because a line may be logged from a thread other than the test's.
  SetLogHandler([&](const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    lines.push_back(line);
  });
  Hardware().SetQuantumFrames(160);  // 10 ms at 16 kHz
  UnitRig rig;
  ASSERT_EQ(rig.Create(16000), kNoErr);
  ASSERT_EQ(AudioUnitInitialize(rig.unit), kNoErr);
  // Two starts, so that a message written at each start would appear twice.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(AudioOutputUnitStart(rig.unit), kNoErr);
    EXPECT_TRUE(WaitFor([] { return Hardware().renderCallbacks() >= 3; }))
        << "quanta run on their own in real-time mode";
    ASSERT_EQ(AudioOutputUnitStop(rig.unit), kNoErr);
  }
  SetLogHandler(nullptr);
  std::lock_guard<std::mutex> hold(lock);
  // Whether the system grants real-time priority depends on the machine, so either outcome passes:
  // granted with no line at all, or refused with exactly one.
  if (Hardware().realTimePriority()) {
    EXPECT_TRUE(lines.empty());
  } else {
    EXPECT_EQ(lines.size(), 1u) << "the refusal is told once, not per start";
  }
}

// ---- the session ---------------------------------------------------------------

class SessionTest : public VirtualUnitTest {};

TEST_F(SessionTest, NotificationsArriveOnTheMainQueueInOrder) {
  std::mutex lock;
  std::vector<std::string> seen;
  // Adds the name of the thread that runs the observer, so one comparison checks content, order
  // and thread together. The 32 bytes are more than the 16 a Linux thread name needs at most.
  auto note = [&](const std::string& what) {
    char name[32] = {0};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(what + "@" + name);
  };
  // Only this token is kept, since this is the one observer the test removes by hand.
  const int32_t route = Session().AddObserver(SessionEvent::kRouteChange, [&](const SessionNotification& n) {
    note("route " + std::to_string(n.value));
  });
  Session().AddObserver(SessionEvent::kInterruption, [&](const SessionNotification& n) {
    // The end of an interruption may come without a value; EndInterruption(false) below produces
    // that case.
    note(n.hasValue ? "interruption " + std::to_string(n.value) : "interruption no type");
  });
  Session().AddObserver(SessionEvent::kOutputVolume, [&](const SessionNotification& n) {
    note("volume " + std::to_string(static_cast<int>(n.oldVolume * 100)) + "->" +
         std::to_string(static_cast<int>(n.newVolume * 100)));
  });
  Session().SetCategory(Category::kPlayAndRecord, 0);
  ASSERT_EQ(Session().SetActive(true, 0), 0);
  ASSERT_EQ(Session().SetActive(true, 0), 0);  // no second route change
  Session().ChangeRoute({"Headphones"}, kReasonNewDeviceAvailable);
  Session().BeginInterruption();
  EXPECT_FALSE(Session().active()) << "an interruption deactivates the session";
  Session().EndInterruption(false);
  // The volume before this is 0.5. Both it and 0.75 are exact in binary, so cutting their
  // hundredfold to an integer gives 50 and 75, not one less.
  Session().SetOutputVolume(0.75f);
  // Everything posted so far must be delivered before the route observer is removed, so that the
  // only change it can miss is the one to the speaker.
  Main().Drain();
  Session().RemoveObserver(route);  // a removed observer hears nothing more
  Session().ChangeRoute({"Speaker"}, kReasonOldDeviceUnavailable);
  Main().Drain();
  // Two route entries for three accepted route-related calls: the first activation gives 3, the
  // headphones give 1, and the repeated SetActive adds none. The change after RemoveObserver must
  // not appear either.
  const std::vector<std::string> expected = {
      "route 3@main queue",         "route 1@main queue",
      "interruption 1@main queue",     "interruption no type@main queue",
      "volume 50->75@main queue",
  };
  std::lock_guard<std::mutex> hold(lock);
  EXPECT_EQ(seen, expected);
}

// Holds the main queue's thread in an item of its own until opened, so that
// a test decides what happens before the queue delivers anything.
class MainQueueGate {
 public:
  // Queues the blocking item and returns at once. The item waits on a condition, not on a bare
  // signal, so it also gets through when Open ran before the queue reached it.
  MainQueueGate() {
    Main().Async([this] {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return open_; });
      done_ = true;
      // Notified while the lock is still held: the destructor cannot leave its wait, and destroy
      // the condition variable, until the item has let go of the lock.
      changed_.notify_all();
    });
  }
  // Opens the gate itself, so a test that leaves early on a failed ASSERT does not block the main
  // queue for good. It then waits for the item to finish, because the item uses this object's
  // members.
  ~MainQueueGate() {
    Open();
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return done_; });
  }
  // May be called more than once: the test opens the gate and the destructor does so again.
  void Open() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  // Both flags are read and written under `lock_`. `open_` lets the item go on; `done_` tells the
  // destructor that the item is through.
  bool open_ = false;
  bool done_ = false;
};

TEST_F(SessionTest, ANotificationReachesTheObserversThereWhenItWasPosted) {
  // Atomic because the observers count on the main queue's thread while the test reads here.
  std::atomic<int> early{0};
  std::atomic<int> late{0};
  Session().AddObserver(SessionEvent::kRouteChange, [&](const SessionNotification&) { ++early; });
  {
    // With the queue held, the route change is certain to be still undelivered when the second
    // observer is added. Without the gate it might already have arrived, and the test would pass
    // whatever the rule.
    MainQueueGate gate;
    ASSERT_EQ(Session().SetActive(true, 0), 0);  // the first activation posts a route change
    Session().AddObserver(SessionEvent::kRouteChange, [&](const SessionNotification&) { ++late; });
    // Before Drain, which waits for the queue and could not get past the held item.
    gate.Open();
    Main().Drain();
  }
  EXPECT_EQ(early.load(), 1);
  EXPECT_EQ(late.load(), 0) << "an observer added after the post heard it because the main queue "
                               "delivered late";
  // Both observers are registered when this one is posted, so each count rises by one: early from
  // 1 to 2, late from 0 to 1.
  Session().ChangeRoute({"Headphones"}, kReasonNewDeviceAvailable);
  Main().Drain();
  EXPECT_EQ(early.load(), 2);
  EXPECT_EQ(late.load(), 1) << "the later observer hears what is posted after it was added";
}

TEST_F(SessionTest, WorkQueuedToRunAtOnceIsAHandOverServedOnceItRan) {
  std::atomic<bool> ran{false};
  {
    MainQueueGate gate;
    Main().Async([&] { ran = true; });
    Main().AsyncAfter(60000, [] {});  // waits for real time, which a step never passes
    // A bound of 0 only asks: the item queued above is stuck behind the gate, so the answer must
    // be false.
    EXPECT_FALSE(platform::os::WaitForHandOversServed(0))
        << "a step-mode driver would not wait for the main queue's work";
    gate.Open();
    // True although the 60-second item is still pending: only work queued to run at once holds the
    // wait up.
    EXPECT_TRUE(platform::os::WaitForHandOversServed(20000));
    EXPECT_TRUE(ran.load()) << "served before the work ran";
  }
  EXPECT_EQ(Main().DelayedCount(), 1u);
  EXPECT_EQ(platform::os::HandOversOutstanding(), 0u) << "delayed work counted as a hand-over";
  // Runs the delayed item now, so that it is not left on the process-wide queue, where
  // CallEndAndDelayedWorkRunOnTheMainQueue expects to count exactly one.
  Main().FireDelayed();
  Main().Drain();
}

TEST_F(SessionTest, CallEndAndDelayedWorkRunOnTheMainQueue) {
  std::atomic<int> ended{0};
  Session().SetCallEventHandler([&](CallState state) {
    if (state == CallState::kDisconnected) {
      // Queued from inside the handler, so the delayed item exists only once the disconnect has
      // been delivered. The connected state queues nothing, which is why the count below is 1 and
      // not 2.
      Main().AsyncAfter(1500, [&] { ++ended; });
    }
  });
  Session().ReportCall(CallState::kConnected);
  Session().ReportCall(CallState::kDisconnected);
  // Delivers both call states and so runs the handler, but does not wait for the 1.5 seconds of
  // the item it queued.
  Main().Drain();
  EXPECT_EQ(ended.load(), 0) << "the delayed work waits for its time";
  EXPECT_EQ(Main().DelayedCount(), 1u);
  // Makes the delayed item run without real time passing; the Drain after it waits until the queue
  // has run it, so the count can be read at once.
  Main().FireDelayed();
  Main().Drain();
  EXPECT_EQ(ended.load(), 1);
}

TEST_F(SessionTest, RefusalsAndOverrideAnswerAsAsked) {
  // As with the unit's faults, the second argument is the number of calls to refuse: the same call
  // made again goes through.
  Session().FailSetActive(kSessionErr_IsBusy, 1);
  EXPECT_EQ(Session().SetActive(true, 0), kSessionErr_IsBusy);
  EXPECT_EQ(Session().SetActive(true, 0), 0);
  // The code is handed back as given, so any number will do for the check.
  Session().FailPreferredIOBufferDuration(-50, 1);
  EXPECT_EQ(Session().SetPreferredIOBufferDuration(0.005), -50);
  EXPECT_EQ(Session().SetPreferredIOBufferDuration(0.005), 0);
  EXPECT_DOUBLE_EQ(Session().ioBufferDuration(), 0.005);
  EXPECT_EQ(Session().outputs(), std::vector<std::string>{"Receiver"});
  // The override replaces the receiver as the only output, and lifting it brings the receiver back
  // rather than leaving the list empty.
  EXPECT_EQ(Session().OverrideOutputToSpeaker(true), 0);
  EXPECT_EQ(Session().outputs(), std::vector<std::string>{"Speaker"});
  EXPECT_EQ(Session().OverrideOutputToSpeaker(false), 0);
  EXPECT_EQ(Session().outputs(), std::vector<std::string>{"Receiver"});
  // Clears the main queue of what activation and the route changes posted before the session is
  // reset.
  Main().Drain();
}

}  // namespace
