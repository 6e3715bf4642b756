// Compressed files (format 3) through the platform's extended audio file
// stand-in: sox-made WAV files at 44.1 kHz stereo and 8 kHz mono come out as
// 16 kHz mono with the right length and the signal of a sox resampling;
// looping restarts at the first sample; unusable files, wrong directions and
// sources answer their codes; reading allocates nothing after the open.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/conference/oxe_conference.h"
#include "audio_engine/file/oxe_file.h"
#include "audio_engine/file/tests/oxe_file_test_util.h"
#include "platform/audio/audio_io.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"
#include "support/testing/test_audio.h"

namespace oxe_file_test {
namespace {

constexpr int32_t kClientRate = 16000;
// Samples in one 10 ms block: 160 at 16 kHz.
constexpr int32_t kBlock = kClientRate / 100;

// The description borrows the characters of path, so the string must outlive the OXE_File_Create
// call that uses it. loops counts repetitions after the first pass: 1 plays the file twice.
OXE_FileOpenParams CompressedParams(const std::string& path, int32_t loops = 0) {
  return ReadParams(OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0, OXE_FILE_FMT_COMPRESSED,
                    loops);
}

// Every 16 kHz block read until the end (at most `limit` blocks).
std::vector<int16_t> ReadAll(OXE_File* file, int32_t limit, int32_t* blocks, int32_t* last) {
  std::vector<int16_t> all;
  std::vector<int16_t> out;
  *blocks = 0;
  // The limit is tested before reading, so a file that never ends stops there with *last still
  // OXE_FILE_RES_OK; a real end leaves the code that stopped the loop. The samples of the failing
  // read are not appended.
  while (*blocks < limit && (*last = ReadFrame(file, kClientRate, &out)) == OXE_FILE_RES_OK) {
    all.insert(all.end(), out.begin(), out.end());
    ++*blocks;
  }
  return all;
}

// Largest normalised cross-correlation of `a` against `b` over lags of up to
// `maxLag` samples (either way), skipping the first samples of both.
double BestCorrelation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, int maxLag) {
  double best = -1.0;
  // The margin keeps i + lag inside both signals for every lag. With maxLag 40 and 8000 samples, i
  // runs from 80 to 7919 and i + lag stays within 40 to 7959. Signals too short to leave a middle
  // part skip the inner loop and the result stays -1.
  const int skip = 2 * maxLag;
  const int n = static_cast<int>(std::min(a.size(), b.size())) - 2 * skip;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (int i = skip; i < skip + n; ++i) {
      const double x = a[static_cast<size_t>(i)];
      const double y = b[static_cast<size_t>(i + lag)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    // Dividing by both energies makes the score independent of level, so a gain difference alone
    // does not lower it. A silent signal is passed over, which avoids a division by zero.
    if (aa > 0.0 && bb > 0.0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

struct SoxCase {
  const char* name;
  const char* synth;  // sox synth arguments
  int rate;
  int channels;
};

// Makes its input files with sox while the test runs. A skip in SetUp keeps the test body from
// running, so a machine without sox reports skipped tests and not failures.
class OxeCompressedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveSox()) GTEST_SKIP() << "sox not installed";
  }
  // Makes `name` at `rate` with `channels` from the synth arguments.
  std::string Make(const std::string& name, int rate, int channels, const std::string& synth) {
    const std::string path = dir_.File(name);
    const bool made = rtc_testing::RunSox("-n -r " + std::to_string(rate) + " -b 16 -c " +
                                          std::to_string(channels) + " '" + path + "' " + synth);
    // An empty string stands for a failed sox run; tests assert that the path is not empty before
    // they open it.
    return made ? path : std::string();
  }
  rtc_testing::TempDir dir_{"oxe_compressed"};
};

// Compares the reader with sox's own conversion of the same file to 16 kHz mono. One case needs
// downsampling and a stereo mixdown, the other upsampling.
TEST_F(OxeCompressedFile, SoxFilesArriveAsSixteenKilohertzMonoWithTheirSignal) {
  const SoxCase cases[] = {
      {"44.1 kHz stereo", "synth 0.5 sine 200-3000 sine 500 remix 1 2 gain -3", 44100, 2},
      {"8 kHz mono", "synth 0.5 sine 200-3500 gain -3", 8000, 1},
  };
  for (const SoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(std::to_string(c.rate) + ".wav", c.rate, c.channels, c.synth);
    ASSERT_FALSE(path.empty()) << "sox could not make the file";
    const std::string ref = dir_.File(std::to_string(c.rate) + "_ref.wav");
    ASSERT_TRUE(rtc_testing::RunSox("'" + path + "' -r 16000 -c 1 '" + ref + "'"))
        << "sox could not resample";
    platform::audio::WavData reference;
    ASSERT_TRUE(platform::audio::ReadWav(ref, &reference));

    OXE_FileOpenParams p = CompressedParams(path);
    OXE_File* file = nullptr;
    ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
    EXPECT_EQ(OXE_File_GetRate(file), kClientRate) << "compressed files play at 16 kHz";
    int32_t blocks = 0;
    int32_t last = 0;
    // The limit of 200 is four times the expected 50 blocks, so a reader that misses the end fails
    // the checks below and does not hang.
    const std::vector<int16_t> got = ReadAll(file, 200, &blocks, &last);
    EXPECT_EQ(last, OXE_FILE_RES_END) << "the end of the file was not reported";
    EXPECT_EQ(blocks, 50) << "half a second is 50 blocks of 160 samples at 16 kHz";
    EXPECT_EQ(reference.samples.size(), 8000u);
    // Lags of up to 40 samples, 2.5 ms at 16 kHz, allow for the two resamplers delaying the signal
    // differently.
    EXPECT_GT(BestCorrelation(got, reference.samples, 40), 0.98)
        << "the decoded signal does not follow sox's resampling of the file";
    OXE_File_Free(file);
  }
}

// The file holds 0.2 s, or 20 blocks, and one repetition makes 40. The first block is kept and
// compared with the first block of the second pass.
TEST_F(OxeCompressedFile, LoopingRestartsAtTheFirstSampleWithoutAllocating) {
  const std::string path = Make("loop.wav", 44100, 2, "synth 0.2 sine 300 sine 700 gain -3");
  ASSERT_FALSE(path.empty());
  OXE_FileOpenParams p = CompressedParams(path, 1);
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  std::vector<int16_t> first;
  ASSERT_EQ(ReadFrame(file, kClientRate, &first), OXE_FILE_RES_OK);
  // Every buffer is sized before the counting scope opens, so an allocation counted there comes
  // from the reads.
  std::vector<int16_t> out(kBlock);
  OXE_AudioFrame frame{};
  frame.psData = out.data();
  // iLength is in bytes, two for each of the 160 samples.
  frame.iLength = kBlock * 2;
  frame.iSampleRate = kClientRate;
  int32_t result = OXE_FILE_RES_OK;
  int32_t blocks = 1;
  std::vector<int16_t> secondPassFirst(kBlock);
  {
    rtc_testing::AllocScope scope;
    while ((result = OXE_File_Read(file, &frame)) == OXE_FILE_RES_OK && blocks < 100) {
      // blocks starts at 1 for the block read before the loop and is raised after this line. At 20
      // the read just finished is therefore the 21st, the first of the second pass.
      if (blocks == 20) std::copy(out.begin(), out.end(), secondPassFirst.begin());
      ++blocks;
    }
    EXPECT_EQ(scope.Count(), 0u) << "10 ms reads, the rewind included, allocate";
  }
  EXPECT_EQ(result, OXE_FILE_RES_END);
  EXPECT_EQ(blocks, 40) << "0.2 s played twice is 40 blocks";
  EXPECT_EQ(secondPassFirst, first) << "the repetition does not start at the file's first sample";
  OXE_File_Free(file);
}

// The two files differ in rate, channels and length, and the one opened first is freed while the
// other is partly read.
TEST_F(OxeCompressedFile, TwoOpenFilesKeepTheirOwnReaders) {
  const std::string a = Make("a.wav", 8000, 1, "synth 0.1 sine 400");
  const std::string b = Make("b.wav", 44100, 2, "synth 0.3 sine 600 sine 600");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  OXE_FileOpenParams pa = CompressedParams(a);
  OXE_FileOpenParams pb = CompressedParams(b);
  OXE_File* fa = nullptr;
  OXE_File* fb = nullptr;
  ASSERT_EQ(OXE_File_Create(&fa, &pa, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  ASSERT_EQ(OXE_File_Create(&fb, &pb, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  std::vector<int16_t> out;
  ASSERT_EQ(ReadFrame(fb, kClientRate, &out), OXE_FILE_RES_OK);
  OXE_File_Free(fa);  // must not close the other file's reader
  int32_t blocks = 0;
  int32_t last = 0;
  ReadAll(fb, 100, &blocks, &last);
  EXPECT_EQ(last, OXE_FILE_RES_END);
  // 0.3 s is 30 blocks, and one was read before the other file was freed.
  EXPECT_EQ(blocks, 29) << "the second file stopped with the first one's close";
  OXE_File_Free(fb);
}

TEST_F(OxeCompressedFile, UnusableFilesDirectionsAndSourcesAnswerTheirCodes) {
  const std::string text = dir_.File("text.wav");
  FILE* f = fopen(text.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs("not a wave file at all, just words", f);
  fclose(f);
  // A header whose data chunk claims far more than the file holds.
  WavShape lying;
  // The header claims 1048576 bytes of data while only 640 follow.
  lying.dataSizeField = 1 << 20;
  std::vector<uint8_t> lyingBytes = MakeWav(lying, std::vector<uint8_t>(640, 1));
  const std::string liar = dir_.File("liar.wav");
  f = fopen(liar.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fwrite(lyingBytes.data(), 1, lyingBytes.size(), f);
  fclose(f);
  // The recording and memory-source cases reuse this good file, so their refusals come from the
  // direction or the source kind and not from the contents. The last case shows that it does open.
  const std::string usable = Make("usable.wav", 16000, 1, "synth 0.1 sine 400");
  const std::string wide = dir_.File("wide.wav");
  ASSERT_TRUE(rtc_testing::RunSox("-n -r 16000 -b 24 -c 1 '" + wide + "' synth 0.1 sine 400"));
  const std::string missing = dir_.File("missing.wav");

  struct Case {
    const char* name;
    int32_t kind;
    const std::string* path;
    int32_t direction;
    int32_t expected;
  } cases[] = {
      {"a missing file", OXE_FILE_SRC_PATH, &missing, OXE_FILE_DIR_READ, OXE_FILE_RES_IO},
      {"a file that is not audio", OXE_FILE_SRC_PATH, &text, OXE_FILE_DIR_READ, OXE_FILE_RES_IO},
      {"a data size past the end", OXE_FILE_SRC_PATH, &liar, OXE_FILE_DIR_READ, OXE_FILE_RES_IO},
      {"24-bit samples", OXE_FILE_SRC_PATH, &wide, OXE_FILE_DIR_READ, OXE_FILE_RES_IO},
      {"recording", OXE_FILE_SRC_PATH, &usable, OXE_FILE_DIR_WRITE, OXE_FILE_RES_PARAM},
      {"a memory source", OXE_FILE_SRC_MEMORY, &usable, OXE_FILE_DIR_READ, OXE_FILE_RES_PARAM},
      {"a usable file", OXE_FILE_SRC_PATH, &usable, OXE_FILE_DIR_READ, OXE_FILE_RES_OK},
  };
  for (const Case& c : cases) {
    OXE_FileOpenParams p = CompressedParams(*c.path);
    // CompressedParams sets a path source; the case's own kind replaces it here.
    p.stDesc.iType = c.kind;
    OXE_File* file = nullptr;
    // An EXPECT lets the remaining cases run after a mismatch, and c.name tells which one failed.
    EXPECT_EQ(OXE_File_Create(&file, &p, c.direction), c.expected) << c.name;
    OXE_File_Free(file);
  }
}

// Follows the failure up through the conference layer: the file layer's OXE_FILE_RES_IO for a
// missing file must reach the caller of the play slot as OXE_FILE_ERR_OPEN.
TEST_F(OxeCompressedFile, AMissingFileMakesThePlaySlotReportAnOpenFailure) {
  ASSERT_EQ(OXE_Conf_Create(), 0);
  int32_t slot = -1;
  ASSERT_EQ(OXE_Conf_PlayPCM_GetIndex(&slot), 0);
  const std::string missing = dir_.File("missing.mp3");
  OXE_FileDesc desc{OXE_FILE_SRC_PATH, const_cast<char*>(missing.c_str()), 0};
  OXE_PlayParams play{0, OXE_FILE_FMT_COMPRESSED, 1.0f};
  // Not an ASSERT, so that OXE_Conf_Destroy still runs when the code is wrong and the conference
  // does not outlive this test.
  EXPECT_EQ(OXE_Conf_PlayPCM_Index(slot, &desc, &play), OXE_FILE_ERR_OPEN);
  OXE_Conf_Destroy();
}

}  // namespace
}  // namespace oxe_file_test
