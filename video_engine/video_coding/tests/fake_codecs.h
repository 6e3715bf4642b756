// Test helpers: codec wrappers that keep to the VideoEncoder / VideoDecoder
// contract without coding anything. The encoder records what it was asked
// and can hand a prepared picture to its callback from inside Encode (a
// synchronous encoder); the decoder answers scripted results, can take a
// scripted time on a virtual clock and delivers a small picture for every
// frame it accepts. Also the stand-in for the platform's hardware wrappers
// until they are linked in: same contract, plus a switch that makes their
// initialisation fail.
#ifndef VIDEO_ENGINE_VIDEO_CODING_TESTS_FAKE_CODECS_H
#define VIDEO_ENGINE_VIDEO_CODING_TESTS_FAKE_CODECS_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/video_codec_interface.h"

namespace vcm_fakes {

using namespace oxe_engine;

// A manual clock several threads may read while a test moves it, started
// at a time in milliseconds like the module's stamps.
class AtomicClock : public platform::os::ManualClock {
 public:
  explicit AtomicClock(int64_t startMs) : ManualClock(startMs * 1000) {}
};

class FakeEncoder : public VideoEncoder {
 public:
  int32_t InitEncode(const VideoCodec* settings, int32_t, uint32_t) override {
    ++inits;
    if (settings != nullptr) initSettings = *settings;
    return initResult;
  }
  int32_t Encode(const RawImage& image, const CodecSpecificInfo*, int32_t* frameType,
                 uint32_t) override {
    requestedTypes.push_back(*frameType);
    lastImage = image;
    if (clock != nullptr && encodeMs != 0) clock->AdvanceMs(encodeMs);
    if (emit && callback != nullptr) {
      sendBuffer.assign(output.begin(), output.end());
      sendBuffer.resize(output.size() + 8);
      EncodedImage out(sendBuffer.data(), static_cast<uint32_t>(output.size()),
                       static_cast<uint32_t>(sendBuffer.size()));
      out._frameType = *frameType == kCodecFrameKey ? kCodecFrameKey : kCodecFrameDelta;
      out._encodedWidth = image._outputWidth;
      out._encodedHeight = image._outputHeight;
      out._timeStamp = image._timeStamp;
      out._codecType = outputCodecType;
      callback->Encoded(out, nullptr, nullptr);
    }
    if (encodeResult >= 0) {
      *frameType = *frameType == kCodecFrameKey ? kCodecFrameKey : kCodecFrameDelta;
    }
    return encodeResult;
  }
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* cb) override {
    callback = cb;
    return 0;
  }
  int32_t GetEncoderStatistics(VideoEncoderStatistics*) override { return 0; }
  int32_t Release() override {
    ++releases;
    return 0;
  }
  int32_t Reset() override { return 0; }
  int32_t SetRates(uint32_t bitRate, uint32_t frameRate) override {
    rates.push_back({bitRate, frameRate});
    return 0;
  }

  struct Rate {
    uint32_t bitRate;
    uint32_t frameRate;
  };
  AtomicClock* clock = nullptr;
  int64_t encodeMs = 0;
  bool emit = false;
  std::vector<uint8_t> output = {0, 0, 0, 1, 0x65, 0x88, 0x80};
  std::vector<uint8_t> sendBuffer;
  int32_t outputCodecType = kVideoCodecH264;
  EncodedImageCallback* callback = nullptr;
  std::vector<int32_t> requestedTypes;
  std::vector<Rate> rates;
  RawImage lastImage;
  VideoCodec initSettings{};
  int32_t initResult = 0;
  int32_t encodeResult = 0;
  int inits = 0;
  int releases = 0;
};

class FakeDecoder : public VideoDecoder {
 public:
  int32_t InitDecode(const VideoCodec*, int32_t) override {
    ++inits;
    return initResult;
  }
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool,
                 const CodecSpecificInfo*, int64_t, int32_t) override {
    ++decodes;
    lastLength = image._length;
    lastBytes.assign(image._buffer, image._buffer + image._length);
    if (clock != nullptr && decodeMs != 0) clock->AdvanceMs(decodeMs);
    int32_t result = decodeResult;
    if (!scriptedResults.empty()) {
      result = scriptedResults.front();
      scriptedResults.erase(scriptedResults.begin());
    }
    if (result == 0) {
      size->width = 16;
      size->height = 16;
      current.width = 16;
      current.height = 16;
      current._timeStamp = image._timeStamp + timeStampShift;
      current.buffer = pixels;
      current.length = sizeof(pixels);
      current.size = sizeof(pixels);
      hasPicture = true;
      if (deliver && callback != nullptr) {
        DecodedImage picture = current;
        callback->Decoded(picture, image._frameType);
      }
    }
    return result;
  }
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* cb) override {
    callback = cb;
    return 0;
  }
  int32_t Release() override { return 0; }
  int32_t Reset() override {
    ++resets;
    return 0;
  }
  int32_t GetDecoderStatistics(VideoDecoderStatistics*) override { return 0; }
  int32_t SetDecodeTimeThreshold(const int32_t*) override { return 0; }
  // The last picture, as the codecs keep it (in their own buffer), when
  // the test asks for it.
  DecodedImage* GetDecodedImage() override {
    return exposeDecodedImage && hasPicture ? &current : nullptr;
  }
  int32_t SetNativeWindow(void* window, int32_t flag) override {
    windows.push_back({window, flag});
    return 0;
  }
  int32_t ReservedDecoderHookB() override {
    ++hookB;
    return 0;
  }
  int32_t ReservedDecoderHookC() override {
    ++hookC;
    return 0;
  }
  int32_t ReservedDecoderHookD() override {
    ++hookD;
    return 0;
  }

  struct Window {
    void* window;
    int32_t flag;
  };
  bool exposeDecodedImage = false;
  bool hasPicture = false;
  DecodedImage current;
  std::vector<Window> windows;
  int hookB = 0;
  int hookC = 0;
  int hookD = 0;

  AtomicClock* clock = nullptr;
  int64_t decodeMs = 0;
  bool deliver = true;
  uint32_t timeStampShift = 0;
  DecodedImageCallback* callback = nullptr;
  int32_t initResult = 0;
  int32_t decodeResult = 0;
  std::vector<int32_t> scriptedResults;
  std::vector<uint8_t> lastBytes;
  uint32_t lastLength = 0;
  uint8_t pixels[16 * 16 * 3 / 2] = {};
  int inits = 0;
  int decodes = 0;
  int resets = 0;
};

// The hardware wrappers' stand-in: a FakeDecoder whose initialisation can
// be made to fail, counted process-wide.
struct HardwareFakes {
  static std::atomic<int>& DecodersMade() {
    static std::atomic<int> n{0};
    return n;
  }
  static std::atomic<bool>& FailInit() {
    static std::atomic<bool> fail{false};
    return fail;
  }
};

inline VideoDecoder* MakeHardwareFakeDecoder(const VideoCodec&, platform::os::Clock*) {
  FakeDecoder* decoder = new FakeDecoder();
  decoder->initResult = HardwareFakes::FailInit().load() ? -1 : 0;
  HardwareFakes::DecodersMade().fetch_add(1);
  return decoder;
}

inline VideoEncoder* MakeHardwareFakeEncoder(const VideoCodec&, platform::os::Clock*) {
  FakeEncoder* encoder = new FakeEncoder();
  encoder->initResult = HardwareFakes::FailInit().load() ? -1 : 0;
  return encoder;
}

}  // namespace vcm_fakes

#endif  // VIDEO_ENGINE_VIDEO_CODING_TESTS_FAKE_CODECS_H
