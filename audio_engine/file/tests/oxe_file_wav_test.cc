// WAV files: the header written by recordings (checked by soxi), files made
// by sox read back sample for sample, the header shapes accepted and refused,
// and malformed headers that must end in a result code.
#include <stdint.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/file/oxe_file.h"
#include "audio_engine/file/tests/oxe_file_test_util.h"
#include "support/testing/temp_dir.h"
#include "support/testing/test_audio.h"

namespace oxe_file_test {
namespace {

// Checks WAV files in both directions: recordings are written and their bytes inspected, and files
// made by sox or built in memory are opened and read back in 10 ms frames. The write tests create
// a file, push blocks of one constant value and free the file before outside tools look at it. The
// read tests compare decoded samples with values computed from the raw payload, or expect a given
// result code for a given header. Header numbers are assembled from the highest byte down, which
// gives the little-endian value on any host: E4 03 00 00 yields 996. Tests that need sox or soxi
// skip their remaining checks when it is not installed.
uint32_t Field32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

// Values are passed through unchecked, so a test can ask for a combination that the create call
// must refuse. `pData` points into `path`, so the caller's string has to outlive the use of the
// parameters.
OXE_FileOpenParams WriteParams(const std::string& path, int32_t tag, int32_t rate, int32_t bits,
                               int32_t channels = 1) {
  OXE_FileOpenParams p{};
  p.stDesc.iType = OXE_FILE_SRC_PATH;
  p.stDesc.pData = const_cast<char*>(path.c_str());
  p.iFormat = OXE_FILE_FMT_WAV;
  p.fScale = 1.0f;
  p.iWavTag = tag;
  p.iSampleRate = rate;
  p.iChannels = channels;
  p.iBitsPerSample = bits;
  return p;
}

// Pushes 16-bit frames whatever the file's sample size, and stops at the first result that is not
// OK. `iLength` counts bytes: 16000 / 50 is 320, for 160 samples.
int32_t WriteBlocks(OXE_File* file, int32_t rate, int32_t blocks, int16_t value) {
  std::vector<int16_t> pcm(static_cast<size_t>(rate / 100), value);
  OXE_AudioFrame frame{};
  frame.psData = pcm.data();
  frame.iLength = rate / 50;
  frame.iSampleRate = rate;
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t result = OXE_File_Write_PreProcess(file, &frame, nullptr);
    if (result != OXE_FILE_RES_OK) return result;
  }
  return OXE_FILE_RES_OK;
}

// Three blocks of 320 bytes make 960 bytes of data. The RIFF size leaves out its own tag and size
// field, so it is 36 remaining header bytes plus 960, or 996.
TEST(OxeFileWav, ThreeBlocksOf16kHzGiveRiff996AndData960) {
  rtc_testing::TempDir dir("oxe_wav_write");
  const std::string path = dir.File("rec.wav");
  OXE_FileOpenParams p = WriteParams(path, OXE_WAV_TAG_PCM, 16000, 16);
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_WRITE), OXE_FILE_RES_OK);
  ASSERT_EQ(WriteBlocks(file, 16000, 3, 1234), OXE_FILE_RES_OK);
  // The header is current after every block, before the file is closed.
  const std::string open = rtc_testing::ReadFile(path);
  // The length is asserted first because the field reads below index into the string without a
  // bounds check.
  ASSERT_EQ(open.size(), 44u + 960u);
  EXPECT_EQ(Field32(open, 4), 996u) << "RIFF size while still recording";
  EXPECT_EQ(Field32(open, 40), 960u) << "data size while still recording";
  OXE_File_Free(file);
  // The skip comes after the byte checks, so the header is still verified on machines without
  // soxi.
  if (system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "soxi not installed";
  EXPECT_EQ(RunCommand("soxi -s '" + path + "'"), "480") << "soxi counts 30 ms of samples";
  EXPECT_EQ(RunCommand("soxi -r '" + path + "'"), "16000");
  EXPECT_EQ(RunCommand("soxi -c '" + path + "'"), "1");
  EXPECT_EQ(RunCommand("soxi -b '" + path + "'"), "16");
  EXPECT_EQ(RunCommand("soxi -e '" + path + "'"), "Signed Integer PCM");
}

TEST(OxeFileWav, EightBitRecordingReadsBackThroughSox) {
  rtc_testing::TempDir dir("oxe_wav_write8");
  const std::string path = dir.File("rec8.wav");
  OXE_FileOpenParams p = WriteParams(path, OXE_WAV_TAG_PCM, 8000, 8);
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_WRITE), OXE_FILE_RES_OK);
  // 2,560 is 10 × 256, so the conversion to 8 bits leaves no remainder: 10 + 128 gives 138.
  ASSERT_EQ(WriteBlocks(file, 8000, 2, 256 * 10), OXE_FILE_RES_OK);
  OXE_File_Free(file);
  const std::string bytes = rtc_testing::ReadFile(path);
  ASSERT_EQ(bytes.size(), 44u + 160u);
  // The cast matters where `char` is signed: there the byte 138 would compare as -118.
  EXPECT_EQ(static_cast<uint8_t>(bytes[44]), 138) << "unsigned 8-bit: sample/256 + 128";
  if (system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "soxi not installed";
  EXPECT_EQ(RunCommand("soxi -s '" + path + "'"), "160");
  EXPECT_EQ(RunCommand("soxi -b '" + path + "'"), "8");
}

TEST(OxeFileWav, WriteParametersAreChecked) {
  // The codes tell two refusals apart. A known tag with a valid shape but no codec gives the
  // no-memory code, while an impossible rate, sample size, channel count or tag gives the
  // parameter code.
  struct Case {
    const char* name;
    int32_t tag, rate, bits, channels, expected;
  } cases[] = {
      {"A-law needs a PCMA codec, which is not registered", OXE_WAV_TAG_ALAW, 8000, 8, 1,
       OXE_FILE_RES_NOMEM},
      {"mu-law likewise", OXE_WAV_TAG_MULAW, 8000, 8, 1, OXE_FILE_RES_NOMEM},
      {"G.729 likewise", OXE_WAV_TAG_G729, 8000, 8, 1, OXE_FILE_RES_NOMEM},
      {"PCM at 44100 Hz cannot be written", OXE_WAV_TAG_PCM, 44100, 16, 1, OXE_FILE_RES_PARAM},
      {"PCM with 24 bits", OXE_WAV_TAG_PCM, 16000, 24, 1, OXE_FILE_RES_PARAM},
      {"three channels", OXE_WAV_TAG_PCM, 16000, 16, 3, OXE_FILE_RES_PARAM},
      {"unknown tag", 85, 16000, 16, 1, OXE_FILE_RES_PARAM},
      {"stereo 48 kHz PCM", OXE_WAV_TAG_PCM, 48000, 16, 2, OXE_FILE_RES_OK},
  };
  rtc_testing::TempDir dir("oxe_wav_params");
  for (const Case& c : cases) {
    // Every case uses the same path, so each file is freed before the next one is created.
    const std::string path = dir.File("p.wav");
    OXE_FileOpenParams p = WriteParams(path, c.tag, c.rate, c.bits, c.channels);
    OXE_File* file = nullptr;
    EXPECT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_WRITE), c.expected) << c.name;
    OXE_File_Free(file);
  }
}

TEST(OxeFileWav, MemoryTargetTooSmallForTheHeaderFails) {
  // The header takes 44 bytes, four more than the target holds. The create call itself must report
  // this, before a single frame is written.
  std::vector<uint8_t> target(40);
  OXE_FileOpenParams p{};
  p.stDesc = {OXE_FILE_SRC_MEMORY, target.data(), static_cast<int32_t>(target.size())};
  p.iFormat = OXE_FILE_FMT_WAV;
  p.iWavTag = OXE_WAV_TAG_PCM;
  p.iSampleRate = 16000;
  p.iChannels = 1;
  p.iBitsPerSample = 16;
  OXE_File* file = nullptr;
  EXPECT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_WRITE), OXE_FILE_RES_IO);
}

// 1 s of 16-bit stereo at `rate`: left a 440 Hz sine, right 1000 Hz.
std::string SoxStereo(const rtc_testing::TempDir& dir, int rate) {
  const std::string path = dir.File("stereo_" + std::to_string(rate) + ".wav");
  const bool made = rtc_testing::RunSox("-n -r " + std::to_string(rate) + " -b 16 -c 2 '" + path +
                                        "' synth 1 sine 440 sine 1000 remix 1 2");
  // ASSERT macros cannot be used in a function that returns a value, so a failed sox run comes
  // back as an empty path, which the callers assert on.
  return made ? path : std::string();
}

TEST(OxeFileWav, SoxStereo44100ReadsAsMonoBlocksOf441Samples) {
  if (!HaveSox()) GTEST_SKIP() << "sox not installed";
  rtc_testing::TempDir dir("oxe_wav_read");
  const std::string path = SoxStereo(dir, 44100);
  ASSERT_FALSE(path.empty()) << "sox failed";
  const std::string bytes = rtc_testing::ReadFile(path);
  // Find sox's data chunk to compute the expected mono mix.
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  // The samples start 8 bytes after the chunk's tag: four for the tag, four for the size. The
  // pointer refers to storage inside `bytes`, which has to stay unchanged while the loop below
  // runs.
  const uint8_t* pcm = reinterpret_cast<const uint8_t*>(bytes.data()) + data + 8;
  const size_t dataBytes = Field32(bytes, data + 4);
  // One second of stereo is 44,100 pairs of two 16-bit samples, 176,400 bytes. A different length
  // would make the frame count and the offsets below wrong.
  ASSERT_EQ(dataBytes, 44100u * 4u);

  OXE_FileOpenParams p = ReadParams(OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0,
                                    OXE_FILE_FMT_WAV);
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  EXPECT_EQ(OXE_File_GetRate(file), 44100);
  std::vector<int16_t> out;
  int32_t frames = 0;
  int32_t mismatches = 0;
  // Reading at the file's own rate avoids the resampler, so an exact comparison is possible.
  while (ReadFrame(file, 44100, &out) == OXE_FILE_RES_OK) {
    ASSERT_EQ(out.size(), 441u);
    for (size_t i = 0; i < out.size(); ++i) {
      // The offset counts stereo pairs of 4 bytes: sample 5 of frame 2 is pair 887, at byte 3,548.
      const size_t at = (static_cast<size_t>(frames) * 441 + i) * 4;
      // The two bytes are joined as an int and then narrowed to bring back the sign: FE FF is
      // 65,534, which becomes -2.
      const int16_t left = static_cast<int16_t>(pcm[at] | (pcm[at + 1] << 8));
      const int16_t right = static_cast<int16_t>(pcm[at + 2] | (pcm[at + 3] << 8));
      // The sum is formed as an int, so two full-scale samples do not overflow. The shift rounds
      // down, not towards zero: -3 becomes -2. Differences are counted, so a wrong mix gives one
      // failure instead of thousands.
      if (out[i] != static_cast<int16_t>((left + right) >> 1)) ++mismatches;
    }
    ++frames;
    // The limit is twice the expected 100 frames, so a reader that never reports the end fails
    // here instead of looping for ever.
    ASSERT_LE(frames, 200) << "the end of the data was never reported";
  }
  EXPECT_EQ(frames, 100) << "1,764-byte blocks: 100 of them in one second";
  EXPECT_EQ(mismatches, 0) << "mono samples are (left + right) >> 1";
  OXE_File_Free(file);
}

// At 22,050 Hz a 10 ms block would be 220.5 samples. The reader uses whole blocks of 220, which is
// a rate of 22,000.
TEST(OxeFileWav, Sox22050PlaysAs22000) {
  if (!HaveSox()) GTEST_SKIP() << "sox not installed";
  rtc_testing::TempDir dir("oxe_wav_22050");
  const std::string path = SoxStereo(dir, 22050);
  ASSERT_FALSE(path.empty()) << "sox failed";
  OXE_FileOpenParams p = ReadParams(OXE_FILE_SRC_PATH, const_cast<char*>(path.c_str()), 0,
                                    OXE_FILE_FMT_WAV);
  OXE_File* file = nullptr;
  ASSERT_EQ(OXE_File_Create(&file, &p, OXE_FILE_DIR_READ), OXE_FILE_RES_OK);
  EXPECT_EQ(OXE_File_GetRate(file), 22000) << "the rate is cut to a multiple of 100";
  std::vector<int16_t> out;
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_OK) << "resampled to the frame rate";
  OXE_File_Free(file);
}

TEST(OxeFileWav, HeaderShapes) {
  struct Case {
    const char* name;
    WavShape shape;
    int32_t expected;
  };
  // The LIST chunk takes 34 bytes, 8 of them tag and size, so the data tag moves from offset 36 to
  // 70. A reader that relied on fixed offsets would miss it.
  WavShape list;
  list.listChunk = true;
  WavShape fmt18;
  fmt18.fmtExtra = 2;
  WavShape eightBit;
  eightBit.bits = 8;
  eightBit.rate = 8000;
  WavShape rate96k;
  rate96k.rate = 96000;
  WavShape bits24;
  bits24.bits = 24;
  WavShape three;
  three.channels = 3;
  WavShape noChannels;
  noChannels.channels = 0;
  // The block align is set by hand because the derived one would be 0 as well; this way the
  // header's zero channel count stands alone.
  noChannels.blockAlign = 2;
  WavShape rate7999;
  rate7999.rate = 7999;
  WavShape alaw;
  alaw.tag = OXE_WAV_TAG_ALAW;
  alaw.rate = 8000;
  alaw.bits = 8;
  // Plain A-law gets as far as the missing decoder, while this one ends with the I/O code: the
  // block align is checked before a decoder is looked for.
  WavShape alawBadAlign = alaw;
  alawBadAlign.blockAlign = 2;
  WavShape g729;
  g729.tag = OXE_WAV_TAG_G729;
  g729.rate = 8000;
  g729.bits = 8;
  // A block is 10 ms of the byte rate: 1000 / 100 gives 10 bytes, matching the block align below.
  g729.byteRate = 1000;
  g729.blockAlign = 10;
  WavShape g729Huge = g729;
  // 1,000,000 / 100 asks for 10,000 bytes per block.
  g729Huge.byteRate = 1000000;
  WavShape g729Zero = g729;
  // 50 / 100 is 0 in integer division, and a block of no bytes would never move the reader through
  // the data.
  g729Zero.byteRate = 50;
  WavShape adpcm;
  adpcm.tag = 2;
  const Case cases[] = {
      {"a LIST chunk before data", list, OXE_FILE_RES_OK},
      {"an 18-byte fmt chunk", fmt18, OXE_FILE_RES_OK},
      {"8-bit PCM", eightBit, OXE_FILE_RES_OK},
      {"96 kHz", rate96k, OXE_FILE_RES_IO},
      {"24-bit", bits24, OXE_FILE_RES_IO},
      {"3 channels", three, OXE_FILE_RES_IO},
      {"0 channels", noChannels, OXE_FILE_RES_IO},
      {"below 8000 Hz", rate7999, OXE_FILE_RES_IO},
      {"A-law without a PCMA decoder", alaw, OXE_FILE_RES_NOMEM},
      {"A-law with a block align that is not the channel count", alawBadAlign, OXE_FILE_RES_IO},
      {"G.729 without a decoder", g729, OXE_FILE_RES_NOMEM},
      {"G.729 claiming blocks beyond the 3,840-byte buffer", g729Huge, OXE_FILE_RES_IO},
      {"G.729 claiming empty blocks", g729Zero, OXE_FILE_RES_IO},
      {"an unsupported tag", adpcm, OXE_FILE_RES_IO},
  };
  for (const Case& c : cases) {
    // 640 bytes cover at least one 10 ms block of every shape that is accepted, such as 320 bytes
    // for 16 kHz and 16 bits, so the read below has a full block to return.
    std::vector<uint8_t> bytes = MakeWav(c.shape, std::vector<uint8_t>(640, 0));
    OXE_File* file = nullptr;
    EXPECT_EQ(OpenWavMemory(&bytes, &file), c.expected) << c.name;
    if (file != nullptr) {
      std::vector<int16_t> out;
      EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_OK) << c.name << ": first block";
    }
    OXE_File_Free(file);
  }
}

TEST(OxeFileWav, EightBitSamplesBecomeSigned16Bit) {
  WavShape shape;
  shape.bits = 8;
  shape.rate = 8000;
  std::vector<uint8_t> payload(80);
  // The payload is exactly one 8 kHz block and runs from 0 to 237, so it covers both sides of the
  // 8-bit midpoint, 128.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 3);
  std::vector<uint8_t> bytes = MakeWav(shape, payload);
  OXE_File* file = nullptr;
  ASSERT_EQ(OpenWavMemory(&bytes, &file), OXE_FILE_RES_OK);
  std::vector<int16_t> out;
  ASSERT_EQ(ReadFrame(file, 8000, &out), OXE_FILE_RES_OK);
  for (size_t i = 0; i < out.size(); ++i) {
    // Flipping the top bit moves the midpoint to zero: byte 0 becomes -32,768, 126 becomes -512
    // and 129 becomes 256. Reading at 8 kHz keeps the resampler from altering the values.
    EXPECT_EQ(out[i], static_cast<int16_t>((payload[i] << 8) ^ 0x8000)) << "sample " << i;
  }
  OXE_File_Free(file);
}

TEST(OxeFileWav, DataSizeSmallerThanThePayloadEndsThere) {
  WavShape shape;
  shape.dataSizeField = 640;  // two blocks announced, four present
  std::vector<uint8_t> bytes = MakeWav(shape, std::vector<uint8_t>(1280, 1));
  OXE_File* file = nullptr;
  ASSERT_EQ(OpenWavMemory(&bytes, &file), OXE_FILE_RES_OK);
  std::vector<int16_t> out;
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_OK);
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_OK);
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_END) << "the data chunk's size ends it";
  OXE_File_Free(file);
}

TEST(OxeFileWav, TruncatedOrLyingHeadersGiveACode) {
  std::vector<uint8_t> whole = MakeWav(WavShape(), std::vector<uint8_t>(320, 7));
  // Every cut inside the header, and every single corrupted size byte.
  for (size_t cut = 1; cut < 44; ++cut) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(cut));
    OXE_File* file = nullptr;
    EXPECT_EQ(OpenWavMemory(&bytes, &file), OXE_FILE_RES_IO) << "cut at " << cut;
    EXPECT_EQ(file, nullptr);
  }
  // Each case changes one byte of an otherwise valid file. Offset 16 is the low byte of the fmt
  // size, turning 16 into 8; offset 19 is its high byte, giving 0x7F000010, over two billion.
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    int32_t expected;
  } cases[] = {
      {"no RIFF", 0, 'X', OXE_FILE_RES_IO},
      {"no WAVE", 8, 'X', OXE_FILE_RES_IO},
      {"no fmt", 12, 'X', OXE_FILE_RES_IO},
      {"fmt shorter than 16 bytes", 16, 8, OXE_FILE_RES_IO},
      {"fmt longer than the file", 19, 0x7F, OXE_FILE_RES_IO},
      {"no data chunk (renamed)", 36, 'X', OXE_FILE_RES_IO},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = whole;
    bytes[c.at] = c.value;
    OXE_File* file = nullptr;
    EXPECT_EQ(OpenWavMemory(&bytes, &file), c.expected) << c.name;
    OXE_File_Free(file);
  }
  // A data chunk claiming far more than is present plays what is there.
  WavShape lying;
  lying.dataSizeField = 0x7FFFFFF0;
  // Of the 500 bytes present, the first read takes 320.
  std::vector<uint8_t> bytes = MakeWav(lying, std::vector<uint8_t>(500, 1));
  OXE_File* file = nullptr;
  ASSERT_EQ(OpenWavMemory(&bytes, &file), OXE_FILE_RES_OK);
  std::vector<int16_t> out;
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_OK);
  EXPECT_EQ(ReadFrame(file, 16000, &out), OXE_FILE_RES_END) << "180 bytes left: not a block";
  OXE_File_Free(file);
}

}  // namespace
}  // namespace oxe_file_test
