// The stored-picture encoder: level choice, refusals, what each sent picture
// carries, statistics, and the stored access units themselves, which the
// project's own H.264 and H.265 decoders must decode to flat grey pictures
// of the stated sizes.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h265_decoder/iqz265d_api.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_coding/picture_encoder.h"
#include "video_engine/video_coding/stored_picture_streams.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace picture_encoder_test {
namespace {

using namespace oxe_engine;

// One delivered picture. bytes owns a copy of the data, and image keeps just the descriptive
// fields: its _buffer is set to null, since that memory is not the test's to keep.
struct SentPicture {
  std::vector<uint8_t> bytes;
  EncodedImage image;
};

// Records what the encoder delivers. With scribble set it also overwrites the delivered buffer, to
// show whether the encoder depends on that memory staying unchanged.
class RecordingCallback : public EncodedImageCallback {
 public:
  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo* info,
                  const RTPFragmentationHeader* fragmentation) override {
    SentPicture sent;
    sent.image = image;
    // The copy must come before the scribbling below, otherwise the record would hold 0xEE instead
    // of what was sent.
    sent.bytes.assign(image._buffer, image._buffer + image._length);
    sent.image._buffer = nullptr;
    pictures.push_back(sent);
    // Sticky: one delivery with codec information or fragmentation keeps it true for the rest of
    // the test.
    sawInfo = sawInfo || info != nullptr || fragmentation != nullptr;
    if (scribble && image._length > 0) {
      // A callback that rewrites what it is handed (as SEI removal does).
      std::memset(image._buffer, 0xEE, image._length);
    }
    return 0;
  }
  int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
  bool IsKeyFrameNeeded() override { return false; }

  std::vector<SentPicture> pictures;
  bool sawInfo = false;
  bool scribble = false;
};

// Builds settings for a stored picture, with the fields not named here left at zero. The payload
// type follows from the order of the codec type values: those up to kVideoCodecH264Alt get the
// H.264 one, higher ones the H.265 one.
VideoCodec Settings(int32_t codecType, uint16_t width, uint16_t height) {
  VideoCodec codec{};
  codec.codecType = codecType;
  codec.dataType = kVideoDataTypeStoredPicture;
  codec.plType = codecType <= kVideoCodecH264Alt ? kPayloadTypeH264 : kPayloadTypeH265;
  codec.width = width;
  codec.height = height;
  return codec;
}

// Cuts an access unit at its 4-byte start codes 00 00 00 01. Each unit keeps its start code and
// runs to the next one or to the end: with codes at 0 and 7 in 12 bytes, the units are 7 and 5
// bytes long. Bytes before the first code are dropped, and input without a code gives an empty
// list.
std::vector<std::vector<uint8_t>> SplitUnits(const std::vector<uint8_t>& au) {
  std::vector<size_t> starts;
  // Written as i + 4 <= size because size() is unsigned: size() - 4 would wrap round for input
  // shorter than four bytes.
  for (size_t i = 0; i + 4 <= au.size(); ++i) {
    if (au[i] == 0 && au[i + 1] == 0 && au[i + 2] == 0 && au[i + 3] == 1) starts.push_back(i);
  }
  std::vector<std::vector<uint8_t>> units;
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] : au.size();
    units.emplace_back(au.begin() + static_cast<long>(starts[k]),
                       au.begin() + static_cast<long>(end));
  }
  return units;
}

int NalType(const std::vector<uint8_t>& unit, bool h264) {
  return h264 ? (unit[4] & 0x1F) : ((unit[4] >> 1) & 0x3F);
}

// The longer side is held against 640 and 320 and the shorter one against 360 and 180, so turning
// a picture does not change its level. Both sides must reach the limit: 640x359 falls to level 2,
// although its width would do for level 3.
TEST(StoredPictureLevelTest, ChosenFromTheConfiguredSize) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    int32_t level;
  } cases[] = {
      {"720p", 1280, 720, 3},
      {"exactly 640x360", 640, 360, 3},
      {"640x359", 640, 359, 2},
      {"320x180", 320, 180, 2},
      {"319x180", 319, 180, 1},
      {"160x90", 160, 90, 1},
      {"portrait 720x1280", 720, 1280, 3},
      {"portrait 360x640", 360, 640, 3},
      {"portrait 180x320", 180, 320, 2},
      {"portrait 180x319", 180, 319, 1},
      {"square 640", 640, 640, 3},
      {"square 359", 359, 359, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.level, StoredPictureLevel(c.width, c.height)) << c.name;
  }
}

// In H.264, types 7, 8 and 5 are the sequence and picture parameter sets and an IDR slice. In
// H.265, 32, 33 and 34 are the video, sequence and picture parameter sets, and 19 and 20 are the
// two kinds of IDR slice. With the parameter sets in front, a decoder can start from any one of
// these pictures.
TEST(StoredPictureTableTest, SixEntriesWithTheirSizesAndLayouts) {
  struct Case {
    bool h264;
    int32_t level;
    uint32_t width;
    uint32_t height;
    std::vector<int> nalTypes;
  } cases[] = {
      {true, 1, 160, 90, {7, 8, 5}},
      {true, 2, 320, 180, {7, 8, 5}},
      {true, 3, 640, 360, {7, 8, 5}},
      {false, 1, 160, 90, {32, 33, 34, 20}},
      {false, 2, 320, 180, {32, 33, 34, 19}},
      {false, 3, 640, 360, {32, 33, 34, 19}},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.h264 ? "H.264" : "H.265") + " level " +
                             std::to_string(c.level);
    const StoredPictureEntry* entry = FindStoredPicture(c.h264, c.level);
    ASSERT_NE(nullptr, entry) << name;
    EXPECT_EQ(c.width, entry->width) << name;
    EXPECT_EQ(c.height, entry->height) << name;
    EXPECT_EQ(entry->length, entry->size) << name;
    const std::vector<uint8_t> au(entry->buffer, entry->buffer + entry->length);
    const auto units = SplitUnits(au);
    // Must be an ASSERT: the loop below indexes nalTypes by unit and would run past its end if
    // there were more units than expected.
    ASSERT_EQ(c.nalTypes.size(), units.size()) << name << ": units behind 4-byte start codes";
    EXPECT_EQ(0u, units[0].size() > 0 ? 0u : 1u);
    for (size_t k = 0; k < units.size(); ++k) {
      EXPECT_EQ(c.nalTypes[k], NalType(units[k], c.h264)) << name << " unit " << k;
    }
  }
  EXPECT_EQ(nullptr, FindStoredPicture(true, 0));
  EXPECT_EQ(nullptr, FindStoredPicture(false, 4));
  // Compares addresses and not contents: repeated lookups must return the same entry.
  EXPECT_EQ(FindStoredPicture(true, 2), FindStoredPicture(true, 2)) << "built once";
}

// Inside a unit the bytes 00 00 00, 00 00 01 and 00 00 02 are forbidden, since a reader could take
// them for a start code. An encoder breaks them up with an inserted 03, so 00 00 03 is allowed.
// The scan begins at 4 to pass over the unit's own start code.
TEST(StoredPictureTableTest, NoEmulatedStartCodeInsideAUnit) {
  for (bool h264 : {true, false}) {
    for (int32_t level = 1; level <= 3; ++level) {
      const StoredPictureEntry* entry = FindStoredPicture(h264, level);
      ASSERT_NE(nullptr, entry);
      const std::vector<uint8_t> au(entry->buffer, entry->buffer + entry->length);
      for (const auto& unit : SplitUnits(au)) {
        for (size_t i = 4; i + 2 < unit.size(); ++i) {
          EXPECT_FALSE(unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] <= 2)
              << (h264 ? "H.264" : "H.265") << " level " << level << " byte " << i
              << ": a payload may never hold 00 00 0x (x < 3)";
        }
      }
    }
  }
}

// Both builders report refusal by returning 0 bytes. Width and height are not treated alike: 90 is
// no multiple of 16 either, yet it is the height of the level 1 picture.
TEST(StoredPictureTableTest, UnsupportedSizesAndShortOutputAreRefused) {
  uint8_t out[64];
  EXPECT_EQ(0u, BuildStoredH264Picture(161, 90, out, sizeof(out))) << "width not a multiple of 16";
  EXPECT_EQ(0u, BuildStoredH265Picture(0, 90, false, out, sizeof(out)));
  EXPECT_EQ(0u, BuildStoredH264Picture(160, 90, out, 8)) << "output too short";
  EXPECT_EQ(0u, BuildStoredH265Picture(160, 90, true, nullptr, 1000));
}

// ---- the project's decoders as independent readers ----

void* DecMalloc(void*, uint32_t size) { return std::malloc(size); }
void DecFree(void*, void* block) { std::free(block); }
// The decoders log through a variadic hook; the text is discarded here, and the tests judge by
// return codes and output.
void DecLog(void*, int32_t, const char*, ...) {}
void* Dec265Malloc(uint32_t, uint32_t size) { return std::malloc(size); }
void Dec265Free(uint32_t, void* block) { std::free(block); }
void Dec265Log(uint32_t, uint32_t, const char*, ...) {}

// Counts samples of a plane that are not mid-grey.
int NonGrey(const uint8_t* plane, int stride, int width, int height) {
  // Rows are stepped by stride but compared over width alone, so padding to the right of the
  // picture is not looked at. 128 is the middle of the 8-bit range: medium brightness in luma, no
  // colour in chroma.
  int count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) count += plane[y * stride + x] != 128 ? 1 : 0;
  }
  return count;
}

TEST(StoredPictureDecodeTest, H264PicturesDecodeToGreyAtTheirSizes) {
  for (int32_t level = 1; level <= 3; ++level) {
    const StoredPictureEntry* entry = FindStoredPicture(true, level);
    ASSERT_NE(nullptr, entry);
    QZ264D_InitParam init{};
    init.iRsolutionInterval = 15;
    init.MallocFxn = DecMalloc;
    init.FreeFxn = DecFree;
    init.LogFxn = DecLog;
    IQZ264D_HANDLE decoder = nullptr;
    ASSERT_EQ(IQZ264D_OK, IQZ264D_Create(&decoder, &init));
    const std::vector<uint8_t> au(entry->buffer, entry->buffer + entry->length);
    QZ264D_OutArgs out{};
    bool ready = false;
    // The decoder is fed one unit per call, parameter sets first, because the slice cannot be read
    // without them.
    for (const auto& unit : SplitUnits(au)) {
      QZ264D_InArgs in{unit.data(), static_cast<int32_t>(unit.size()), 1};
      // Cleared for each unit, so that iPicReady and the sizes come from this call and not from an
      // earlier one.
      out = QZ264D_OutArgs{};
      ASSERT_EQ(IQZ264D_OK, IQZ264D_Decode(decoder, &in, &out))
          << "level " << level << ": NAL type " << NalType(unit, true) << " refused";
      ready = ready || out.iPicReady == 1;
      // Leaves at once, because a further call would clear out, and the checks below still need
      // its planes.
      if (out.iPicReady == 1) break;
    }
    ASSERT_TRUE(ready) << "level " << level << ": the IDR slice must complete a picture";
    EXPECT_EQ(static_cast<int32_t>(entry->width), out.iWidth) << "level " << level;
    EXPECT_EQ(static_cast<int32_t>(entry->height), out.iHeight) << "level " << level;
    // Profile 66 is Baseline, and level 51 stands for 5.1.
    EXPECT_EQ(66, out.iProfileIdc);
    EXPECT_EQ(51, out.iLevelIdc);
    const int w = out.iWidth, h = out.iHeight;
    EXPECT_EQ(0, NonGrey(out.pY, out.iStride, w, h)) << "level " << level << " luma";
    // In 4:2:0 each chroma plane has half the width and half the height of luma: 160x90 samples
    // for the 320x180 picture.
    EXPECT_EQ(0, NonGrey(out.pU, out.iStride / 2, w / 2, h / 2)) << "level " << level;
    EXPECT_EQ(0, NonGrey(out.pV, out.iStride / 2, w / 2, h / 2)) << "level " << level;
    IQZ264D_Delete(decoder);
  }
}

TEST(StoredPictureDecodeTest, H265PicturesDecodeToGreyAtTheirSizes) {
  for (int32_t level = 1; level <= 3; ++level) {
    const StoredPictureEntry* entry = FindStoredPicture(false, level);
    ASSERT_NE(nullptr, entry);
    IQZ265D_InitParam init{};
    // The limits cover the largest stored picture: 368 is the next multiple of 16 above its height
    // of 360.
    init.iMaxWidth = 640;
    init.iMaxHeight = 368;
    init.iMaxRefNum = 1;
    init.iMaxVPSNum = 1;
    init.iMaxSPSNum = 1;
    init.iMaxPPSNum = 1;
    init.iBitDepth = 8;
    init.eThreadType = IH265D_SINGLE_THREAD;
    init.eOutputOrder = IH265D_DECODE_ORDER;
    init.MallocFxn = Dec265Malloc;
    init.FreeFxn = Dec265Free;
    init.LogFxn = Dec265Log;
    IQZ265D_Handle decoder = nullptr;
    ASSERT_EQ(QZ265D_OK, IQZ265D_Create(&decoder, &init)) << "level " << level;
    // The decoder strips emulation-prevention bytes in place: give it a copy.
    std::vector<uint8_t> au(entry->buffer, entry->buffer + entry->length);
    IQZ265D_InArgs in{};
    // Unlike the H.264 decoder, this one gets the whole access unit in a single call, start codes
    // included.
    in.pStream = au.data();
    in.uiStreamLen = static_cast<uint32_t>(au.size());
    IQZ265D_OutArgs out{};
    ASSERT_EQ(QZ265D_OK, IQZ265D_Decode(decoder, &in, &out)) << "level " << level;
    // A non-zero status means that no picture was returned yet. A call with empty input then
    // fetches it, with out cleared first so that the status checked next belongs to that call.
    if (out.uiDecodeStatus != 0) {
      IQZ265D_InArgs flush{};  // an empty call hands out what is waiting
      out = IQZ265D_OutArgs{};
      IQZ265D_Decode(decoder, &flush, &out);
    }
    ASSERT_EQ(0u, out.uiDecodeStatus) << "level " << level << ": no picture came out";
    EXPECT_EQ(0u, out.bPicError) << "level " << level;
    EXPECT_EQ(entry->width, out.uiWidth) << "level " << level;
    EXPECT_EQ(entry->height, out.uiHeight) << "level " << level;
    const int w = static_cast<int>(out.uiWidth), h = static_cast<int>(out.uiHeight);
    EXPECT_EQ(0, NonGrey(out.pY, static_cast<int>(out.uiYStride), w, h)) << "level " << level;
    // This decoder reports the chroma stride separately, so it is not derived from the luma stride
    // as in the H.264 test.
    EXPECT_EQ(0, NonGrey(out.pU, static_cast<int>(out.uiUVStride), w / 2, h / 2));
    EXPECT_EQ(0, NonGrey(out.pV, static_cast<int>(out.uiUVStride), w / 2, h / 2));
    IQZ265D_Delete(decoder);
  }
}

// ---- the encoder ----

class PictureEncoderTest : public ::testing::Test {
 protected:
  // The clock starts at 1700000000123 ms, given in microseconds. clock_ is declared before
  // encoder_ because the encoder is given its address.
  PictureEncoderTest() : clock_(1700000000123000), encoder_(&clock_) {}

  int32_t Init(int32_t codecType, uint16_t width, uint16_t height) {
    const VideoCodec codec = Settings(codecType, width, height);
    return encoder_.InitEncode(&codec, 1, 1200);
  }
  // Passes an empty image and asks for a delta frame. Neither influences the result, since the
  // encoder sends its stored key frame.
  int32_t EncodeRaw() {
    RawImage raw;
    int32_t type = kCodecFrameDelta;
    return encoder_.Encode(raw, nullptr, &type, 0);
  }

  platform::os::ManualClock clock_;
  PictureEncoder encoder_;
  RecordingCallback callback_;
};

TEST_F(PictureEncoderTest, EveryEncodeFormSendsTheStoredKeyFrame) {
  ASSERT_EQ(0, Init(kVideoCodecH264, 1280, 720));
  ASSERT_EQ(0, encoder_.RegisterEncodeCompleteCallback(&callback_));
  const StoredPictureEntry* entry = FindStoredPicture(true, 3);
  ASSERT_NE(nullptr, entry);

  int32_t type = kCodecFrameDelta;
  VideoTextureFrame texture;
  PixelBufferFrame pixels;
  EncodedImage coded;
  EXPECT_EQ(0, EncodeRaw());
  EXPECT_EQ(0, encoder_.EncodeTexture(texture, nullptr, &type, 0));
  EXPECT_EQ(0, encoder_.EncodePixelBuffer(pixels, nullptr, &type, 0));
  EXPECT_EQ(0, encoder_.EncodeCodedFrame(coded, nullptr, &type));
  ASSERT_EQ(4u, callback_.pictures.size());
  EXPECT_FALSE(callback_.sawInfo) << "no codec information, no fragmentation";
  for (const SentPicture& sent : callback_.pictures) {
    // 1280x720 is level 3, whose picture is 640x360. The sizes reported below are therefore those
    // of the stored picture, not the configured ones.
    EXPECT_EQ(std::vector<uint8_t>(entry->buffer, entry->buffer + entry->length), sent.bytes)
        << "1280x720 H.264 must send the 640x360 H.264 picture";
    EXPECT_EQ(640u, sent.image._encodedWidth);
    EXPECT_EQ(360u, sent.image._encodedHeight);
    EXPECT_EQ(kCodecFrameKey, sent.image._frameType);
    EXPECT_TRUE(sent.image._completeFrame);
    EXPECT_EQ(kPayloadTypeH264, sent.image._payloadType);
    EXPECT_EQ(kVideoCodecH264, sent.image._codecType);
    EXPECT_EQ(1u, sent.image._storedPicture);
    EXPECT_EQ(1700000000123, sent.image._captureTimeMs);
    // The capture time times 90, reduced to 32 bits: 1700000000123 x 90 = 153000000011070, which
    // leaves 380025662. The product is formed in 64 bits before the mask.
    EXPECT_EQ(static_cast<uint32_t>(1700000000123ull * 90 & 0xFFFFFFFFu), sent.image._timeStamp);
  }
}

// The callback works on the encoder from inside the delivery: it takes the
// application's lock, which another thread holds while reading the
// statistics, then hands over to a second callback. A delivery made under
// the encoder's lock would make the two wait for each other (here until the
// callback gives up its bounded wait for its lock).
TEST_F(PictureEncoderTest, CallbackMayWorkOnTheEncoderFromInsideTheDelivery) {
  // Runs a function given by the test during delivery; without one it merely counts, as second
  // does.
  class Scripted : public EncodedImageCallback {
   public:
    int32_t Encoded(const EncodedImage&, const CodecSpecificInfo*,
                    const RTPFragmentationHeader*) override {
      ++pictures;
      if (on_picture) on_picture();
      return 0;
    }
    int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
    bool IsKeyFrameNeeded() override { return false; }
    std::function<void()> on_picture;
    int pictures = 0;
  } first, second;
  ASSERT_EQ(0, Init(kVideoCodecH264, 640, 360));
  engine_test_waits::BoundedLock appLock;
  engine_test_waits::Latch entered;
  engine_test_waits::Latch statsRead;
  bool statsReadBeforeLock = false;
  first.on_picture = [&]() {
    entered.Open();
    // Blocks until the reader lets go of the lock, which happens after it has read the statistics.
    // If the wait runs out, statsRead is still closed and the next line records false.
    if (appLock.LockWithin()) appLock.Unlock();
    statsReadBeforeLock = statsRead.IsOpen();
    // Replaces the callback while its own delivery is still running. The current picture stays
    // with first, and the next one goes to second.
    EXPECT_EQ(0, encoder_.RegisterEncodeCompleteCallback(&second));
  };
  ASSERT_EQ(0, encoder_.RegisterEncodeCompleteCallback(&first));
  engine_test_waits::Latch holding;
  std::thread reader([&]() {
    // The hold ends with the lambda, after statsRead.Open(). So when the callback obtains the
    // lock, the latch is already open.
    engine_test_waits::BoundedLock::Hold hold(appLock);
    holding.Open();
    EXPECT_TRUE(entered.Wait());
    VideoEncoderStatistics stats;
    EXPECT_EQ(0, encoder_.GetEncoderStatistics(&stats));
    statsRead.Open();
  });
  // Encoding must not start before the reader holds the lock. Otherwise the callback could take it
  // first and find the statistics unread without anything being wrong in the encoder.
  ASSERT_TRUE(holding.Wait());
  EXPECT_EQ(0, EncodeRaw());
  reader.join();
  EXPECT_TRUE(statsReadBeforeLock) << "the statistics waited for the delivery";
  EXPECT_EQ(0, EncodeRaw());
  EXPECT_EQ(1, first.pictures);
  EXPECT_EQ(1, second.pictures) << "the callback handed over inside the delivery";
}

TEST_F(PictureEncoderTest, CodecAndLevelFollowTheSettings) {
  struct Case {
    const char* name;
    int32_t codecType;
    uint16_t width;
    uint16_t height;
    bool h264;
    int32_t level;
  } cases[] = {
      {"portrait H.265", kVideoCodecH265Hard, 720, 1280, false, 3},
      {"hardware H.264", kVideoCodecH264Hard, 320, 180, true, 2},
      {"second software H.264", kVideoCodecH264Alt, 160, 90, true, 1},
      {"screen H.265", kVideoCodecH265Scc, 1920, 1080, false, 3},
      {"automatic H.265", kVideoCodecH265Auto, 400, 200, false, 2},
  };
  // Registered once, before the loop, so the test also shows that the callback survives repeated
  // InitEncode calls.
  ASSERT_EQ(0, encoder_.RegisterEncodeCompleteCallback(&callback_));
  for (const Case& c : cases) {
    // Without this, the pictures of earlier rows would remain and the count of 1 below would fail
    // from the second row on.
    callback_.pictures.clear();
    ASSERT_EQ(0, Init(c.codecType, c.width, c.height)) << c.name;
    EXPECT_EQ(c.h264, encoder_.IsH264()) << c.name;
    EXPECT_EQ(c.level, encoder_.Level()) << c.name;
    ASSERT_EQ(0, EncodeRaw()) << c.name;
    ASSERT_EQ(1u, callback_.pictures.size()) << c.name;
    const StoredPictureEntry* entry = FindStoredPicture(c.h264, c.level);
    EXPECT_EQ(std::vector<uint8_t>(entry->buffer, entry->buffer + entry->length),
              callback_.pictures[0].bytes)
        << c.name;
    // Several codec types share one stored stream, yet the image must carry the type that was
    // configured.
    EXPECT_EQ(c.codecType, callback_.pictures[0].image._codecType) << c.name;
  }
}

// The minimum is 160x90 or, upright, 90x160. A 100x100 picture fails because its longer side is
// below 160. A width of 0 marks the row in which InitEncode is left out.
TEST_F(PictureEncoderTest, RefusalsSendNothing) {
  struct Case {
    const char* name;
    uint16_t width;
    uint16_t height;
    bool callback;
  } cases[] = {
      {"no callback", 1280, 720, false},
      {"120x80 is below 160x90", 120, 80, true},
      {"landscape 159x90", 159, 90, true},
      {"landscape 160x89", 160, 89, true},
      {"portrait 89x160", 89, 160, true},
      {"portrait 90x159", 90, 159, true},
      {"square 100", 100, 100, true},
      {"never configured", 0, 0, true},
  };
  for (const Case& c : cases) {
    PictureEncoder encoder(&clock_);
    RecordingCallback callback;
    if (c.width != 0) {
      const VideoCodec codec = Settings(kVideoCodecH264, c.width, c.height);
      // InitEncode accepts even the sizes that are too small; the refusal comes later, from
      // Encode.
      ASSERT_EQ(0, encoder.InitEncode(&codec, 1, 1200));
    }
    if (c.callback) encoder.RegisterEncodeCompleteCallback(&callback);
    RawImage raw;
    int32_t type = 0;
    EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder.Encode(raw, nullptr, &type, 0)) << c.name;
    EXPECT_TRUE(callback.pictures.empty()) << c.name << ": nothing may be sent";
  }
  PictureEncoder encoder(&clock_);
  EXPECT_EQ(OXE_VIDEO_CODEC_ERR_PARAMETER, encoder.InitEncode(nullptr, 1, 1200));
  const VideoCodec portrait = Settings(kVideoCodecH264, 90, 160);
  RecordingCallback callback;
  ASSERT_EQ(0, encoder.InitEncode(&portrait, 1, 1200));
  encoder.RegisterEncodeCompleteCallback(&callback);
  // Succeeds with a null frame type pointer as well, so a caller need not pass one.
  EXPECT_EQ(0, encoder.Encode(RawImage(), nullptr, nullptr, 0)) << "portrait 90x160 is enough";
}

TEST_F(PictureEncoderTest, TimeStampsAreNinetyKilohertzTicksApart) {
  ASSERT_EQ(0, Init(kVideoCodecH264, 640, 360));
  encoder_.RegisterEncodeCompleteCallback(&callback_);
  ASSERT_EQ(0, EncodeRaw());
  clock_.AdvanceMs(5);
  ASSERT_EQ(0, EncodeRaw());
  ASSERT_EQ(2u, callback_.pictures.size());
  // 5 ms x 90 ticks = 450. The unsigned subtraction stays correct even if the 32-bit time stamp
  // wraps between the two pictures.
  EXPECT_EQ(450u, callback_.pictures[1].image._timeStamp - callback_.pictures[0].image._timeStamp)
      << "RTP time stamps at 90 kHz; the capture time in milliseconds";
  EXPECT_EQ(5, callback_.pictures[1].image._captureTimeMs -
                   callback_.pictures[0].image._captureTimeMs);
}

TEST_F(PictureEncoderTest, StatisticsCountPicturesAsKeyFrames) {
  VideoEncoderStatistics stats;
  EXPECT_EQ(OXE_VIDEO_CODEC_ERROR, encoder_.GetEncoderStatistics(nullptr));
  ASSERT_EQ(0, encoder_.GetEncoderStatistics(&stats));
  EXPECT_EQ(0u, stats.width) << "no size before the first picture";
  ASSERT_EQ(0, Init(kVideoCodecH265Hard, 320, 180));
  encoder_.RegisterEncodeCompleteCallback(&callback_);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, EncodeRaw());
  // Preset to a value that cannot be right, so that the 0 below proves the field is written and
  // not skipped.
  stats.byteCount = 99;
  ASSERT_EQ(0, encoder_.GetEncoderStatistics(&stats));
  EXPECT_EQ(320u, stats.width);
  EXPECT_EQ(180u, stats.height);
  EXPECT_EQ(3u, stats.frameCount);
  EXPECT_EQ(3u, stats.keyFrameCount);
  EXPECT_EQ(0u, stats.byteCount);
  EXPECT_EQ(0, encoder_.Release());
  EXPECT_EQ(0, encoder_.Reset());
  EXPECT_EQ(0, encoder_.SetRates(500, 15));
}

// Each recorded copy is taken before the buffer is overwritten. The second copy can equal the
// first only if the encoder starts again from intact bytes for every picture.
TEST_F(PictureEncoderTest, ACallbackThatRewritesItsBytesCannotDamageTheTable) {
  ASSERT_EQ(0, Init(kVideoCodecH264Hard, 160, 90));
  callback_.scribble = true;
  encoder_.RegisterEncodeCompleteCallback(&callback_);
  ASSERT_EQ(0, EncodeRaw());
  ASSERT_EQ(0, EncodeRaw());
  ASSERT_EQ(2u, callback_.pictures.size());
  EXPECT_EQ(callback_.pictures[0].bytes, callback_.pictures[1].bytes)
      << "the second picture must be the stored one again, not what the callback wrote";
  const StoredPictureEntry* entry = FindStoredPicture(true, 1);
  // Bytes 0 and 3 belong to the leading start code 00 00 00 01; a callback writing into the table
  // would have left 0xEE in both.
  EXPECT_EQ(0, entry->buffer[0]) << "the table's bytes must be untouched";
  EXPECT_EQ(1, entry->buffer[3]);
}

TEST_F(PictureEncoderTest, SendingAllocatesNothingAfterTheFirstPicture) {
  ASSERT_EQ(0, Init(kVideoCodecH264, 640, 360));
  callback_.pictures.reserve(1);
  encoder_.RegisterEncodeCompleteCallback(&callback_);
  // Sent before counting starts, so that whatever the encoder sets up on its first picture is not
  // charged to the later ones.
  ASSERT_EQ(0, EncodeRaw());
  // A callback that keeps nothing, so only the encoder's own work counts.
  class Discard : public EncodedImageCallback {
   public:
    int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo*,
                    const RTPFragmentationHeader*) override {
      last = image._length;
      return 0;
    }
    int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
    bool IsKeyFrameNeeded() override { return false; }
    uint32_t last = 0;
  } discard;
  // Swapped in before the scope opens, because the recording callback copies every picture and its
  // allocations would be counted.
  encoder_.RegisterEncodeCompleteCallback(&discard);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(0, EncodeRaw());
  EXPECT_EQ(0u, scope.Count()) << "a stored picture must be sent without allocating";
  // Shows that pictures really arrived; an encoder that sent nothing would not allocate either.
  EXPECT_GT(discard.last, 0u);
}

TEST_F(PictureEncoderTest, TracesTheFirstPictureAndTheCallback) {
  // Created before InitEncode so that its line is captured as well. The texts are matched as the
  // encoder writes them, down to the double space in the null case, so a change of wording there
  // must be repeated here.
  vci_testing::TraceLines lines;
  ASSERT_EQ(0, Init(kVideoCodecH264, 320, 180));
  EXPECT_TRUE(lines.Saw("InitEncode codecType:1, w:320, h:180"));
  encoder_.RegisterEncodeCompleteCallback(nullptr);
  EXPECT_TRUE(lines.Saw("RegisterEncodeCompleteCallbac is  null"));
  encoder_.RegisterEncodeCompleteCallback(&callback_);
  EXPECT_TRUE(lines.Saw("RegisterEncodeCompleteCallbac is not null"));
  ASSERT_EQ(0, EncodeRaw());
  ASSERT_EQ(0, EncodeRaw());
  EXPECT_EQ(1, lines.Count("sendEncodedImage _encodedWidth:320, _encodedHeight:180"))
      << "only the first picture is traced";
}

}  // namespace
}  // namespace picture_encoder_test
