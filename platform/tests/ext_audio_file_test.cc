// The extended audio file stand-in on its own: what opening, the properties
// and the client format accept and refuse, mono mixing and capped reads at
// the file's own rate, the end and the seek back, and the block shapes it
// hands a registered resampler (a recording fake here; the engine's real one
// is exercised by the engine's compressed-file tests).
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/audio_io.h"
#include "platform/audio/ext_audio_file.h"

namespace {

using namespace platform::audio;

// The process id keeps parallel runs apart: with TMPDIR unset, process 42 gets
// /tmp/ext_audio_file_42_mix.wav for "mix.wav".
std::string EfTempPath(const std::string& name) {
  const char* dir = getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/ext_audio_file_" +
         std::to_string(getpid()) + "_" + name;
}

// Describes interleaved 16-bit signed PCM with one frame per packet, so packet and frame sizes
// agree: 2 bytes for mono, 4 for stereo. Nothing is checked here, because the tests also use it to
// build formats that must be refused.
AudioStreamBasicDescription Client(double rate, uint32_t channels = 1) {
  AudioStreamBasicDescription d{};
  d.mSampleRate = rate;
  d.mFormatID = kAudioFormatLinearPCM;
  d.mFormatFlags = kAudioFormatFlagIsSignedInteger;
  d.mBytesPerPacket = 2 * channels;
  d.mFramesPerPacket = 1;
  d.mBytesPerFrame = 2 * channels;
  d.mChannelsPerFrame = channels;
  d.mBitsPerChannel = 16;
  return d;
}

OSStatus SetClient(ExtAudioFileRef file, const AudioStreamBasicDescription& d) {
  return ExtAudioFileSetProperty(file, kExtAudioFileProperty_ClientDataFormat, sizeof(d), &d);
}

// Reads up to `frames` into `out` with a buffer of `capacity` bytes.
OSStatus Read(ExtAudioFileRef file, uint32_t* frames, std::vector<int16_t>* out,
              uint32_t capacity) {
  // One sample more than the buffer admits, all preset to -1: for 100 bytes there are 51 samples,
  // and out[50] must still be -1 after the read.
  out->assign(capacity / 2 + 1, -1);
  AudioBufferList list{};
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = 1;
  // Goes in as the room available and comes back as the bytes delivered, which is compared with
  // the returned frame count at two bytes per mono frame.
  list.mBuffers[0].mDataByteSize = capacity;
  list.mBuffers[0].mData = out->data();
  const OSStatus status = ExtAudioFileRead(file, frames, &list);
  EXPECT_EQ(list.mBuffers[0].mDataByteSize, *frames * 2) << "byte size and frames disagree";
  return status;
}

// A converter that records the block shapes it was made for and outputs, for
// each output sample, the input sample at the same fraction of the block.
struct FakeResampler {
  int32_t creates = 0, inFrames = 0, outFrames = 0, resets = 0;
};
// State of one converter, kept apart from the recorder it points to, so destroying the converter
// leaves the counts readable. The recorder must outlive each converter made from it.
struct FakeState {
  FakeResampler* owner;
};
// The two unnamed integers ahead of the block sizes are ignored; only the block shape matters to
// this fake.
int32_t FakeCreate(void* context, int32_t, int32_t, int32_t in, int32_t out, void** state) {
  FakeResampler* r = static_cast<FakeResampler*>(context);
  ++r->creates;
  r->inFrames = in;
  r->outFrames = out;
  *state = new FakeState{r};
  return 0;
}
int32_t FakeConvert(void* state, const int16_t* in, int16_t* out) {
  const FakeResampler* r = static_cast<FakeState*>(state)->owner;
  // Nearest earlier sample, with no filtering: for 441 in and 160 out, output 1 takes input 2 and
  // output 159 takes input 438, so the index stays inside the block. For 80 in and 160 out each
  // input is used twice.
  for (int32_t i = 0; i < r->outFrames; ++i) out[i] = in[i * r->inFrames / r->outFrames];
  return 0;
}
void FakeReset(void* state) { ++static_cast<FakeState*>(state)->owner->resets; }
void FakeDestroy(void* state) { delete static_cast<FakeState*>(state); }

class ExtAudioFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The registration is process-wide and its context is a local of the test body, already gone
    // by now. It also has to be cleared so that a later test can check what happens with no
    // resampler.
    ExtAudioFileSetResampler(nullptr, nullptr);
    for (const std::string& p : made_) remove(p.c_str());
  }
  std::string Wav(const std::string& name, int32_t rate, int32_t channels,
                  const std::vector<int16_t>& samples) {
    const std::string path = EfTempPath(name);
    EXPECT_TRUE(WriteWav(path, rate, channels, samples));
    // Remembered for TearDown. A name written again in a loop is listed more than once, and the
    // repeated remove simply fails.
    made_.push_back(path);
    return path;
  }
  void Install(FakeResampler* fake) {
    ExtAudioResampler ops{};
    ops.create = FakeCreate;
    ops.convert = FakeConvert;
    ops.reset = FakeReset;
    ops.destroy = FakeDestroy;
    ExtAudioFileSetResampler(&ops, fake);
  }
  std::vector<std::string> made_;
};

TEST_F(ExtAudioFileTest, OpeningAnswersWhyAFileCannotBeRead) {
  const std::string text = EfTempPath("text.wav");
  FILE* f = fopen(text.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Begins with the right four letters but has no valid structure behind them, so checking the tag
  // alone would not be enough.
  fputs("RIFF but not really", f);
  fclose(f);
  made_.push_back(text);
  // Starts as null and is shared by the three failing opens, so the check below shows that none of
  // them stored a reference.
  ExtAudioFileRef file = nullptr;
  EXPECT_EQ(ExtAudioFileOpenURL(nullptr, &file), kAudio_ParamError) << "null path";
  EXPECT_EQ(ExtAudioFileOpenURL(EfTempPath("none.wav").c_str(), &file), kAudioFileFileNotFoundError)
      << "missing file";
  EXPECT_EQ(ExtAudioFileOpenURL(text.c_str(), &file), kAudioFileInvalidFileError) << "not a WAV";
  EXPECT_EQ(file, nullptr) << "a failed open handed out a reference";
  EXPECT_EQ(ExtAudioFileDispose(nullptr), kAudio_ParamError);
}

TEST_F(ExtAudioFileTest, PropertiesAndClientFormatsAreChecked) {
  // Samples are interleaved, so 2000 of them in two channels make 1000 frames.
  const std::string path = Wav("props.wav", 16000, 2, std::vector<int16_t>(2 * 1000, 0));
  ExtAudioFileRef file = nullptr;
  ASSERT_EQ(ExtAudioFileOpenURL(path.c_str(), &file), kNoErr);
  AudioStreamBasicDescription d{};
  uint32_t size = sizeof(d);
  ASSERT_EQ(ExtAudioFileGetProperty(file, kExtAudioFileProperty_FileDataFormat, &size, &d), kNoErr);
  EXPECT_EQ(d.mSampleRate, 16000.0);
  EXPECT_EQ(d.mChannelsPerFrame, 2u);
  EXPECT_EQ(d.mBitsPerChannel, 16u);
  int64_t length = 0;
  // The size is passed by address and must match the property asked for, so it is set anew when
  // the property changes.
  size = sizeof(length);
  ASSERT_EQ(ExtAudioFileGetProperty(file, kExtAudioFileProperty_FileLengthFrames, &size, &length),
            kNoErr);
  EXPECT_EQ(length, 1000) << "length in frames, not samples";
  size = 8;
  EXPECT_EQ(ExtAudioFileGetProperty(file, kExtAudioFileProperty_FileDataFormat, &size, &d),
            kExtAudioFileError_InvalidPropertySize);
  size = sizeof(d);
  EXPECT_EQ(ExtAudioFileGetProperty(file, FourCC('x', 'x', 'x', 'x'), &size, &d),
            kExtAudioFileError_InvalidProperty);
  // Until a client format is set there is none to report, and the answer names the order of calls
  // rather than the property.
  EXPECT_EQ(ExtAudioFileGetProperty(file, kExtAudioFileProperty_ClientDataFormat, &size, &d),
            kExtAudioFileError_InvalidOperationOrder);
  uint32_t frames = 160;
  std::vector<int16_t> out;
  EXPECT_EQ(Read(file, &frames, &out, 320), kExtAudioFileError_InvalidOperationOrder)
      << "reading before the client format is set";

  AudioStreamBasicDescription floats = Client(16000);
  floats.mFormatFlags = 1;  // float
  AudioStreamBasicDescription odd = Client(16000.5);
  // Comparisons with NaN are false, so a range check that only looks for too small or too large
  // would let it through.
  AudioStreamBasicDescription notANumber = Client(std::nan(""));
  // Converting this to an integer type is undefined in C++, so the range has to be checked before
  // any conversion.
  AudioStreamBasicDescription huge = Client(1e300);
  struct Case {
    const char* name;
    AudioStreamBasicDescription format;
    OSStatus expected;
  } cases[] = {
      {"float samples", floats, kExtAudioFileError_NonPCMClientFormat},
      {"stereo client", Client(16000, 2), kExtAudioFileError_InvalidDataFormat},
      {"fractional rate", odd, kExtAudioFileError_InvalidDataFormat},
      {"96 kHz", Client(96000), kExtAudioFileError_InvalidDataFormat},
      {"a rate that is not a number", notANumber, kExtAudioFileError_InvalidDataFormat},
      {"a rate beyond any integer", huge, kExtAudioFileError_InvalidDataFormat},
      {"another rate with no resampler", Client(8000), kExtAudioFileError_InvalidDataFormat},
      {"the file's rate", Client(16000), kNoErr},
  };
  // All cases run on one open file. The accepted format comes last, which also shows that the
  // refusals before it leave the file usable.
  for (const Case& c : cases) EXPECT_EQ(SetClient(file, c.format), c.expected) << c.name;
  EXPECT_EQ(ExtAudioFileDispose(file), kNoErr);
}

TEST_F(ExtAudioFileTest, SameRateReadsMixToMonoEndAndSeekBack) {
  std::vector<int16_t> stereo;
  for (int i = 0; i < 250; ++i) {
    // Left is 1000 + i and right 3000 + i, so the mono mix is 2000 + i and each output sample
    // tells which frame it came from.
    stereo.push_back(static_cast<int16_t>(1000 + i));
    stereo.push_back(static_cast<int16_t>(3000 + i));
  }
  const std::string path = Wav("mix.wav", 8000, 2, stereo);
  ExtAudioFileRef file = nullptr;
  ASSERT_EQ(ExtAudioFileOpenURL(path.c_str(), &file), kNoErr);
  ASSERT_EQ(SetClient(file, Client(8000)), kNoErr);
  std::vector<int16_t> out;
  // Asks for 80 frames with room for 100 bytes, so the buffer sets the limit: 100 / 2 = 50 frames.
  uint32_t frames = 80;
  ASSERT_EQ(Read(file, &frames, &out, 100), kNoErr);
  EXPECT_EQ(frames, 50u) << "a read beyond the buffer's bytes";
  EXPECT_EQ(out[0], 2000) << "channels are averaged";
  EXPECT_EQ(out[49], 2049);
  EXPECT_EQ(out[50], -1) << "written past the buffer";
  uint32_t total = 50;
  // The 200 frames left arrive as 80, 80 and 40, then 0 marks the end with a success status. The
  // bound on the total stops the loop if the end never comes.
  for (;;) {
    frames = 80;
    ASSERT_EQ(Read(file, &frames, &out, 160), kNoErr);
    if (frames == 0) break;
    total += frames;
    ASSERT_LE(total, 250u);
  }
  EXPECT_EQ(total, 250u) << "every frame of the file, then 0 at its end";
  EXPECT_EQ(ExtAudioFileSeek(file, 251), kExtAudioFileError_InvalidSeek);
  EXPECT_EQ(ExtAudioFileSeek(file, -1), kExtAudioFileError_InvalidSeek);
  ASSERT_EQ(ExtAudioFileSeek(file, 0), kNoErr);
  frames = 80;
  ASSERT_EQ(Read(file, &frames, &out, 160), kNoErr);
  EXPECT_EQ(frames, 80u);
  EXPECT_EQ(out[0], 2000) << "the seek did not go back to the first frame";
  EXPECT_EQ(ExtAudioFileDispose(file), kNoErr);
}

TEST_F(ExtAudioFileTest, ARegisteredResamplerConvertsWholeRateCycles) {
  struct Case {
    const char* name;
    // A block is the shortest multiple of 10 ms with whole frames at both rates. At 22050 Hz, 10
    // ms would be 220.5 frames, so the block is 20 ms: 441 in and 320 out.
    int32_t fileRate, clientRate, inBlock, outBlock;
  } cases[] = {
      {"44.1 kHz to 16 kHz", 44100, 16000, 441, 160},
      {"22.05 kHz to 16 kHz", 22050, 16000, 441, 320},
      {"8 kHz to 16 kHz", 8000, 16000, 80, 160},
  };
  for (const Case& c : cases) {
    // A new recorder for each rate, so the counts start at 0.
    FakeResampler fake;
    Install(&fake);
    // One full block and a third of another.
    const int32_t fileFrames = c.inBlock + c.inBlock / 3;
    std::vector<int16_t> ramp(static_cast<size_t>(fileFrames));
    for (int32_t i = 0; i < fileFrames; ++i) ramp[static_cast<size_t>(i)] = static_cast<int16_t>(i);
    const std::string path = Wav("rs.wav", c.fileRate, 1, ramp);
    ExtAudioFileRef file = nullptr;
    ASSERT_EQ(ExtAudioFileOpenURL(path.c_str(), &file), kNoErr) << c.name;
    ASSERT_EQ(SetClient(file, Client(c.clientRate)), kNoErr) << c.name;
    // Checked before any read: the converter is made when the client format is set.
    EXPECT_EQ(fake.inFrames, c.inBlock) << c.name;
    EXPECT_EQ(fake.outFrames, c.outBlock) << c.name;
    std::vector<int16_t> out;
    uint32_t total = 0;
    for (int guard = 0; guard < 100; ++guard) {
      // Reads 10 ms at a time, 160 frames. In the 22.05 kHz case a block yields 320, so the rest
      // must be kept for the next read.
      uint32_t frames = static_cast<uint32_t>(c.clientRate / 100);
      ASSERT_EQ(Read(file, &frames, &out, 4000), kNoErr);
      if (frames == 0) break;
      total += frames;
    }
    // One full block plus the remainder's share, rounded to nearest. For 44.1 kHz the remainder is
    // 147 frames: (147 * 160 + 220) / 441 = 53, so 213 in all; the other cases give 427 and 212.
    const uint32_t expected = static_cast<uint32_t>(
        c.outBlock + ((c.inBlock / 3) * c.outBlock + c.inBlock / 2) / c.inBlock);
    EXPECT_EQ(total, expected) << c.name << ": the short last block gives its share";
    ASSERT_EQ(ExtAudioFileSeek(file, 0), kNoErr);
    // Exactly one reset also means that reading to the end caused none.
    EXPECT_EQ(fake.resets, 1) << c.name << ": a seek must restart the converter's history";
    // Disposed inside the loop, while the recorder its converter points to is still in scope.
    EXPECT_EQ(ExtAudioFileDispose(file), kNoErr);
  }
}

}  // namespace
