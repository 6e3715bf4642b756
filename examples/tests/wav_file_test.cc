// WAV files: what the example writes it reads back; broken or foreign files
// are told apart so the user gets the right one-line reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/loopback_call/wav_file.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace wav_file_test {
namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
  const std::string s = rtc_testing::ReadFile(path);
  return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(WavFileTest, WrittenFileReadsBack) {
  rtc_testing::TempDir dir("wav_file");
  const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
  ASSERT_TRUE(WriteWavFile(dir.File("a.wav"), 16000, 2, samples));
  WavAudio in;
  ASSERT_EQ(ReadWavFile(dir.File("a.wav"), &in), WavStatus::kOk);
  EXPECT_EQ(in.rate, 16000);
  EXPECT_EQ(in.channels, 2);
  EXPECT_EQ(in.samples, samples);
}

TEST(WavFileTest, DamagedAndForeignFilesAreToldApart) {
  rtc_testing::TempDir dir("wav_file");
  ASSERT_TRUE(WriteWavFile(dir.File("good.wav"), 8000, 1, std::vector<int16_t>(100, 7)));
  const std::vector<uint8_t> good = Bytes(dir.File("good.wav"));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    WavStatus expect;
  };
  // Patched in place: a patch past the file's end fails the test (at())
  // instead of writing beyond the copy.
  auto with = [&](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < patch.size(); ++i) b.at(at + i) = patch[i];
    return b;
  };
  std::vector<uint8_t> list = good;  // a LIST chunk between "fmt " and "data"
  const uint8_t chunk[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  list.insert(list.begin() + 36, chunk, chunk + sizeof(chunk));
  const Case cases[] = {
      {"good", good, WavStatus::kOk},
      {"list chunk before the data", list, WavStatus::kOk},
      {"empty", {}, WavStatus::kNotWav},
      {"not RIFF", with(0, {'R', 'I', 'F', 'X'}), WavStatus::kNotWav},
      {"format chunk longer than the file", with(16, {0xFF, 0xFF, 0, 0}), WavStatus::kNotWav},
      {"8-bit", with(34, {8, 0}), WavStatus::kUnsupported},
      {"float", with(20, {3, 0}), WavStatus::kUnsupported},
      {"no channels", with(22, {0, 0}), WavStatus::kUnsupported},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 36), WavStatus::kNoData},
      {"data length never patched", with(40, {0xFF, 0xFF, 0xFF, 0xFF}), WavStatus::kOk},
  };
  for (const Case& c : cases) {
    WavAudio out;
    EXPECT_EQ(ParseWav(c.bytes.data(), c.bytes.size(), &out), c.expect) << c.name;
  }
  WavAudio out;
  EXPECT_EQ(ReadWavFile(dir.File("missing.wav"), &out), WavStatus::kCannotOpen);
}

}  // namespace
}  // namespace wav_file_test
}  // namespace loopback
