// Playing files into the speaker mix and recording into files: looping,
// the end-of-file notification of a play slot, pause and resume, rate
// conversion, caller-function sources, the recording contexts and the
// allocation-free frame path.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/file/oxe_file.h"
#include "audio_engine/file/oxe_multimedia.h"
#include "audio_engine/file/tests/oxe_file_test_util.h"
#include "audio_engine/vqm/tests/oxe_notify_recorder.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace oxe_file_test {
namespace {

// Plays in-memory WAV files through conference slots and pulls mixed speaker frames one at a time,
// so the sample values show which 10 ms block was heard. The playback tests start a file in a
// slot, pull frames and look at the notifications the recorder gathered, while the file-layer
// tests open and read a file directly, with no conference. The recording tests push frames into a
// context of their own and then check result codes and the bytes on disk. A conference has to
// exist before a slot is taken, and the recording context gets its lock before recording starts.
constexpr int32_t kPlayEndNotify = 7;

// A 16 kHz mono WAV of `blocks` 10 ms blocks; block k holds the value
// 100 × (k + 1) so a reader can tell which block it got.
std::vector<uint8_t> NumberedWav(int32_t blocks, int32_t rate = 16000) {
  std::vector<uint8_t> payload;
  for (int32_t k = 0; k < blocks; ++k) {
    // A block is rate / 100 samples: 160 at 16 kHz, 80 at 8 kHz. The values fit int16 up to 327
    // blocks (32,700); a longer file would wrap and no longer be numbered.
    for (int32_t i = 0; i < rate / 100; ++i) Put16(&payload, static_cast<uint32_t>(100 * (k + 1)));
  }
  WavShape shape;
  shape.rate = static_cast<uint32_t>(rate);
  return MakeWav(shape, payload);
}

class OxePlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(OXE_Conf_Create(), 0); }
  void TearDown() override {
    // Teardown also runs when an ASSERT ended a test early, possibly with a file still looping, so
    // playback is stopped while the conference still exists.
    OXE_Conf_StopPlayPCM(5);
    OXE_Conf_Destroy();
  }

  // Takes a free slot index first and then starts the file in that slot. `loops` counts the
  // repeats after the first pass: 0 plays once, 2 plays three times, -1 plays without end. The
  // start's result goes back to the caller, which asserts it.
  int32_t Start(std::vector<uint8_t>* wav, int32_t loops, int32_t* slot) {
    EXPECT_EQ(OXE_Conf_PlayPCM_GetIndex(slot), 0);
    OXE_FileDesc desc{OXE_FILE_SRC_MEMORY, wav->data(), static_cast<int32_t>(wav->size())};
    OXE_PlayParams play{loops, OXE_FILE_FMT_WAV, 1.0f};
    return OXE_Conf_PlayPCM_Index(*slot, &desc, &play);
  }

  // The value in the middle of the next mixed speaker frame.
  int16_t PullMiddle() {
    // There is room for 10 ms at 48 kHz, but the expected 16 kHz frame fills 160 samples, which
    // makes index 80 the middle. The array is zeroed, so a pull that wrote nothing would read as
    // silence.
    int16_t out[480] = {0};
    OXE_AudioFrame f{};
    f.psData = out;
    EXPECT_EQ(OXE_Conf_DownGetFrame(&f), 0);
    EXPECT_EQ(f.iSampleRate, 16000);
    ++recorder_.frame;
    return out[80];
  }

  oxe_vqm_test::NotifyRecorder recorder_;
};

// Four blocks played three times give 12 pulls. The 13th finds no more data, raises the
// notification and still returns 400, hence the extra value at the end of the expected list.
TEST_F(OxePlaybackTest, LoopCountTwoPlaysThreeTimesThenRaisesTheEndWithItsSlot) {
  std::vector<uint8_t> wav = NumberedWav(4);
  int32_t first = -1;
  int32_t slot = -1;
  ASSERT_EQ(OXE_Conf_PlayPCM_GetIndex(&first), 0);  // so the file lands in slot 1
  ASSERT_EQ(Start(&wav, 2, &slot), 0);
  ASSERT_EQ(slot, 1);
  std::vector<int16_t> heard;
  // The count is checked before each pull, so the value from the pull that raises the end is still
  // recorded. The limit of 20 turns a lost notification into a failed comparison instead of a
  // hang.
  for (int i = 0; i < 20 && recorder_.Count(kPlayEndNotify) == 0; ++i) heard.push_back(PullMiddle());
  const std::vector<int16_t> expected = {100, 200, 300, 400, 100, 200, 300, 400,
                                         100, 200, 300, 400, 400};
  EXPECT_EQ(heard, expected)
      << "three passes; the pull that finds the end repeats the mixer's last file mix";
  ASSERT_EQ(recorder_.Count(kPlayEndNotify), 1);
  EXPECT_EQ(recorder_.events.back().value, 1) << "the end names the slot";
  EXPECT_EQ(OXE_Conf_IsFilePlaying(), 0);
  EXPECT_EQ(OXE_Conf_Get()->aiPlayIndex[1], OXE_PLAY_INDEX_FREE) << "the slot's index is free";
  EXPECT_EQ(PullMiddle(), 0) << "silence after the end";
}

TEST_F(OxePlaybackTest, EndlessLoopKeepsPlaying) {
  std::vector<uint8_t> wav = NumberedWav(3);
  int32_t slot = -1;
  ASSERT_EQ(Start(&wav, -1, &slot), 0);
  // 300 pulls are 100 passes over three blocks. Checking each value would show a block skipped or
  // repeated at a loop point: frame 2 gives 300 and frame 3 is back at 100.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(PullMiddle(), 100 * (i % 3 + 1)) << "frame " << i;
  }
  EXPECT_EQ(recorder_.Count(kPlayEndNotify), 0);
}

TEST_F(OxePlaybackTest, PauseGivesSilenceWithoutAdvancing) {
  std::vector<uint8_t> wav = NumberedWav(6);
  int32_t slot = -1;
  ASSERT_EQ(Start(&wav, 0, &slot), 0);
  // Pausing works on the slot's own play context, not on a slot number, so the test fetches it
  // from the conference.
  OXE_PlayCommon* context = &OXE_Conf_Get()->astSlot[slot];
  EXPECT_EQ(PullMiddle(), 100);
  EXPECT_EQ(PullMiddle(), 200);
  ASSERT_EQ(OXE_MultiMedia_PausePlayingFile(context, 1), 0);
  EXPECT_EQ(context->iState & 2, 2) << "a pause marks the state";
  // The five paused pulls must not consume blocks. If the file moved on silently, the first pull
  // after resuming would find it past its sixth and last block instead of at the third.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PullMiddle(), 0) << "paused frame " << i;
  ASSERT_EQ(OXE_MultiMedia_PausePlayingFile(context, 0), 0);
  EXPECT_EQ(PullMiddle(), 300) << "resuming continues where the pause began";
  int32_t playing = 0;
  ASSERT_EQ(OXE_MultiMedia_IsPlaying(context, &playing), 0);
  EXPECT_EQ(playing, 1);
}

TEST_F(OxePlaybackTest, AFailedStartKeepsThePreviousFilePlaying) {
  std::vector<uint8_t> wav = NumberedWav(5);
  int32_t slot = -1;
  ASSERT_EQ(Start(&wav, -1, &slot), 0);
  OXE_PlayCommon* context = &OXE_Conf_Get()->astSlot[slot];
  EXPECT_EQ(PullMiddle(), 100);
  // Twenty zero bytes hold no RIFF tag and are shorter than a WAV header, so the open itself
  // fails.
  std::vector<uint8_t> broken(20, 0);
  OXE_FileDesc desc{OXE_FILE_SRC_MEMORY, broken.data(), 20};
  OXE_PlayParams play{0, OXE_FILE_FMT_WAV, 1.0f};
  EXPECT_EQ(OXE_MultiMedia_StartPlayingFileCommon(context, &desc, &play), OXE_FILE_ERR_OPEN);
  // The source is the same unusable one, yet the code differs: the format is checked before the
  // source is opened.
  OXE_PlayParams badFormat{0, 2, 1.0f};
  EXPECT_EQ(OXE_MultiMedia_StartPlayingFileCommon(context, &desc, &badFormat), OXE_FILE_ERR_PARAM);
  OXE_FileDesc missing{OXE_FILE_SRC_PATH, const_cast<char*>("/nonexistent/x.wav"), 0};
  EXPECT_EQ(OXE_MultiMedia_StartPlayingFileCommon(context, &missing, &play), OXE_FILE_ERR_OPEN);
  // Block 2 follows block 1 directly, so the three failed starts neither rewound the running file
  // nor used up one of its blocks.
  EXPECT_EQ(PullMiddle(), 200) << "the earlier file goes on";
}

TEST(OxeFileLayer, RawPcmShorterThanOneBlockEndsAtOnce) {
  // 100 bytes are less than 10 ms of 16-bit mono even at 8 kHz, which takes 160.
  std::vector<uint8_t> raw(100, 1);
  OXE_FileOpenParams p =
      ReadParams(OXE_FILE_SRC_MEMORY, raw.data(), 100, OXE_FILE_FMT_PCM, /*loops=*/0);
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  std::vector<int16_t> out;
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_END);
  OXE_File_Free(file);
  // With loops left, a file with no whole block still ends instead of spinning.
  p.iLoopCount = -1;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_END);
  OXE_File_Free(file);
}

TEST(OxeFileLayer, OpenParametersAreChecked) {
  // The buffer is a valid source, so each refusal below comes from the one value its case changes.
  // The compressed case gives the I/O code, not the parameter code, because that format is known
  // but cannot be opened here.
  std::vector<uint8_t> raw(640, 0);
  struct Case {
    const char* name;
    int32_t kind, format, loops, direction, expected;
  } cases[] = {
      {"format 2 is not a format", OXE_FILE_SRC_MEMORY, 2, 0, OXE_FILE_DIR_READ,
       OXE_FILE_RES_PARAM},
      {"format 4", OXE_FILE_SRC_MEMORY, 4, 0, OXE_FILE_DIR_READ, OXE_FILE_RES_PARAM},
      {"loop count -2", OXE_FILE_SRC_MEMORY, 0, -2, OXE_FILE_DIR_READ, OXE_FILE_RES_PARAM},
      {"direction 2", OXE_FILE_SRC_MEMORY, 0, 0, 2, OXE_FILE_RES_PARAM},
      {"source kind 4", 4, 0, 0, OXE_FILE_DIR_READ, OXE_FILE_RES_PARAM},
      {"compressed files need the platform decoder", OXE_FILE_SRC_MEMORY,
       OXE_FILE_FMT_COMPRESSED, 0, OXE_FILE_DIR_READ, OXE_FILE_RES_IO},
      {"raw PCM from memory", OXE_FILE_SRC_MEMORY, 0, 0, OXE_FILE_DIR_READ, OXE_FILE_RES_OK},
  };
  for (const Case& c : cases) {
    OXE_FileOpenParams p = ReadParams(c.kind, raw.data(), 640, c.format, c.loops);
    // A fresh null pointer per case keeps a failed create from leaving the previous, already freed
    // handle to be freed again.
    OXE_File* file = nullptr;
    EXPECT_EQ(OXE_File_Create(&file, &p, c.direction), c.expected) << c.name;
    OXE_File_Free(file);
  }
}

TEST(OxeFileLayer, EightKilohertzFileFillsFramesAtEveryMixRate) {
  // A 1 kHz tone at 8 kHz keeps its level through conversion to 16 and
  // 48 kHz frames; changing the frame rate re-creates the converter.
  std::vector<uint8_t> payload;
  for (int i = 0; i < 8000; ++i) {
    // One period is 0, 8000, 8000, 8000, 0, -8000, -8000, -8000: eight samples at 8 kHz, thus 1
    // kHz. Its mean square is 6/8 × 8000², or 48 million.
    const int16_t v = static_cast<int16_t>(8000 * ((i % 8) < 4 ? 1 : -1) * ((i % 4) == 0 ? 0 : 1));
    Put16(&payload, static_cast<uint16_t>(v));
  }
  WavShape shape;
  shape.rate = 8000;
  std::vector<uint8_t> wav = MakeWav(shape, payload);
  OXE_File* file = nullptr;
  ASSERT_EQ(OpenWavMemory(&wav, &file, -1), OXE_FILE_RES_OK);
  // The handle stays open across the rates, so every change happens in mid-file. The last rate is
  // the file's own.
  for (int32_t rate : {16000, 48000, 44100, 8000}) {
    std::vector<int16_t> out;
    // The sum needs 64 bits: ten 48 kHz frames hold 4,800 samples, and their squares add up to
    // roughly 2.3 × 10¹¹.
    int64_t energy = 0;
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(ReadFrame(file, rate, &out), OXE_FILE_RES_OK) << rate;
      ASSERT_EQ(out.size(), static_cast<size_t>(rate / 100));
      for (int16_t s : out) energy += static_cast<int64_t>(s) * s;
    }
    const double meanSquare = static_cast<double>(energy) / (10.0 * rate / 100);
    // The limit is far below the tone's 48 million, leaving room for filter loss and the
    // converter's start-up, while silence or a nearly empty frame still fails.
    EXPECT_GT(meanSquare, 1e6) << "audio reaches " << rate << " Hz frames";
  }
  OXE_File_Free(file);
}

struct Source {
  int32_t calls = 0;
  int32_t reported = 0;  // what the function claims to have written
  int32_t limit = 0;     // calls before it reports 0 bytes
};

// On entry `*bytes` is the size wanted, on return the size claimed. The end is signalled by 0
// bytes; the return value is 0 either way. With a limit of 3, calls one to three deliver data and
// the fourth reports nothing.
int32_t ReadSource(int16_t* data, int32_t* bytes, void* user) {
  Source* s = static_cast<Source*>(user);
  if (s->calls++ >= s->limit) {
    *bytes = 0;
    return 0;
  }
  // The fill has to come before `*bytes` is overwritten: the loop is bounded by the requested
  // size, and the inflated claim would send it past the buffer.
  for (int32_t i = 0; i < *bytes / 2; ++i) data[i] = 500;
  *bytes = s->reported;
  return 0;
}

TEST(OxeFileLayer, CallerFunctionSourceIsClampedAndEndsWhenItStops) {
  Source source;
  source.reported = 1 << 20;  // far more than asked
  source.limit = 3;
  OXE_FileCallbacks pair{reinterpret_cast<void*>(&ReadSource), &source};
  OXE_FileOpenParams p = ReadParams(OXE_FILE_SRC_CALLBACK, &pair, 0, 0, -1);
  // Samples from a function carry no header, so the rate has to be given here.
  p.iSampleRate = 16000;
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  std::vector<int16_t> out;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_OK);
    // Index 159 is the last sample of a 16 kHz frame, so the whole frame was filled even though
    // the claimed size was cut down.
    EXPECT_EQ(out[159], 500);
  }
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_END)
      << "a caller source ends when it delivers nothing, loops or not";
  OXE_File_Free(file);
  OXE_FileCallbacks none{nullptr, nullptr};
  OXE_FileOpenParams q = ReadParams(OXE_FILE_SRC_CALLBACK, &none, 0, 0);
  EXPECT_EQ(OXE_File_Create(&file, &q, OXE_FILE_DIR_READ), OXE_FILE_RES_PARAM);
}

TEST(OxeFileLayer, ReadingFramesAllocatesNothingAfterTheFirst) {
  std::vector<uint8_t> wav = NumberedWav(7, 8000);
  OXE_File* file = nullptr;
  ASSERT_EQ(OpenWavMemory(&wav, &file, -1), OXE_FILE_RES_OK);
  std::vector<int16_t> out(480);
  OXE_AudioFrame frame{};
  frame.psData = out.data();
  frame.iLength = 960;
  frame.iSampleRate = 48000;
  ASSERT_EQ(OXE_File_Read(file, &frame), OXE_FILE_RES_OK);  // makes the resampler
  // Counting starts after the first read because that read creates the resampler. The 201 reads
  // cover 2,010 ms of a 70 ms file, so the loop point is crossed 28 times and rewinding is counted
  // too.
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 200; ++i) ASSERT_EQ(OXE_File_Read(file, &frame), OXE_FILE_RES_OK);
  EXPECT_EQ(scope.Count(), 0u) << "per-frame reads (looping included) allocate";
  OXE_File_Free(file);
}

class OxeRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This context belongs to no conference, so the fixture makes its lock and destroys it in
    // teardown, after the recording has been stopped.
    context_.hLock = OXE_OS_CriticalSection_Create();
    ASSERT_NE(context_.hLock, nullptr);
  }
  void TearDown() override {
    OXE_MutiMedia_StopRecordingCommon(&context_);
    OXE_OS_CriticalSection_Destroy(context_.hLock);
  }
  static OXE_RecordCodec Codec(const char* name, int32_t rate) {
    OXE_RecordCodec codec{};
    // Copying one byte less than the array into a zeroed struct keeps the name terminated however
    // long it is.
    strncpy(codec.acName, name, sizeof(codec.acName) - 1);
    codec.iSampleFreq = rate;
    return codec;
  }
  // Feeds 10 ms frames and returns the first non-zero result at once. `iLength` is in bytes: at
  // 44,100 Hz a frame is 441 samples, or 882 bytes.
  int32_t Record(int32_t rate, int32_t frames) {
    std::vector<int16_t> pcm(static_cast<size_t>(rate / 100), 1000);
    OXE_AudioFrame f{};
    f.psData = pcm.data();
    f.iLength = rate / 50;
    f.iSampleRate = rate;
    for (int32_t i = 0; i < frames; ++i) {
      const int32_t result = OXE_MultiMedia_RecordSound(&context_, &f);
      if (result != 0) return result;
    }
    return 0;
  }
  OXE_PlayCommon context_{};
};

TEST_F(OxeRecordingTest, FortyFourKilohertzFramesAreRecordedAtTheCodecRate) {
  rtc_testing::TempDir dir("oxe_record");
  const std::string path = dir.File("mic.wav");
  OXE_FileDesc desc{OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0};
  const OXE_RecordCodec codec = Codec("L16", 16000);
  ASSERT_EQ(OXE_MultiMedia_StartRecordingCommon(&context_, &desc, &codec), 0);
  int32_t rate = 0;
  // The query takes no context: the recording rate is shared state, which is why stopping has to
  // reset it.
  OXE_MultiMedia_GetRecordFreq(&rate);
  EXPECT_EQ(rate, 16000) << "the recording rate follows the codec";
  ASSERT_EQ(Record(44100, 10), 0);
  EXPECT_EQ(Record(32000, 1), OXE_FILE_ERR_PARAM) << "32 kHz frames are refused";
  int32_t recording = 0;
  OXE_MultiMedia_IsRecording(&context_, &recording);
  EXPECT_EQ(recording, 1);
  ASSERT_EQ(OXE_MutiMedia_StopRecordingCommon(&context_), 0);
  OXE_MultiMedia_GetRecordFreq(&rate);
  EXPECT_EQ(rate, 8000) << "stopping resets the recording rate";
  EXPECT_EQ(Record(16000, 1), OXE_FILE_ERR_NO_FILE);
  const std::string bytes = rtc_testing::ReadFile(path);
  // Each 441-sample input frame became 160 samples, or 320 bytes. The refused 32 kHz frame and the
  // one sent after the stop added nothing.
  EXPECT_EQ(bytes.size(), 44u + 10u * 320u) << "ten 16 kHz blocks";
}

TEST_F(OxeRecordingTest, CodecNamesDecideTheFile) {
  rtc_testing::TempDir dir("oxe_record_names");
  const std::string path = dir.File("r.wav");
  OXE_FileDesc desc{OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0};
  // Two kinds of refusal are kept apart: PCMA and PCMU are known names whose codec is absent,
  // while an unknown name or an unusable rate is a parameter error. 44,100 Hz is refused as a
  // codec rate although frames at that rate can be recorded.
  struct Case {
    const char* name;
    int32_t rate, expected;
  } cases[] = {
      {"L8", 8000, 0},
      {"L16", 48000, 0},
      {"PCMA", 16000, OXE_FILE_ERR_NOMEM},  // no A-law codec registered
      {"PCMU", 8000, OXE_FILE_ERR_NOMEM},
      {"opus", 16000, OXE_FILE_ERR_PARAM},
      {"L16", 44100, OXE_FILE_ERR_PARAM},
  };
  for (const Case& c : cases) {
    const OXE_RecordCodec codec = Codec(c.name, c.rate);
    EXPECT_EQ(OXE_MultiMedia_StartRecordingCommon(&context_, &desc, &codec), c.expected)
        << c.name << " at " << c.rate;
    // Stopping after every case, failed ones included, lets the next start find an idle context.
    // All cases write to the same path.
    OXE_MutiMedia_StopRecordingCommon(&context_);
  }
}

}  // namespace
}  // namespace oxe_file_test
