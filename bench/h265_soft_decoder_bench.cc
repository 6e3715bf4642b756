// The H.265 decoder wrapper per access unit at 1280x720: a screen stream
// (a key frame, then pictures whose text changes) made by the screen
// encoder wrapper, decoded through H265SoftDecoder into its I420 output and
// delivered to a callback, over and over from the key frame. Reports
// pictures per second and, outside sanitizer builds, the heap allocations
// per picture of the whole process (decoder included).
#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"

namespace {

using namespace oxe_engine;
using h265_wrapper_testing::CodedFrame;
using h265_wrapper_testing::FrameCollector;

constexpr uint16_t kWidth = 1280;
constexpr uint16_t kHeight = 720;
constexpr uint32_t kFrames = 4;

const std::vector<CodedFrame>& ScreenStream() {
  static const std::vector<CodedFrame> frames = [] {
    H265SoftEncoder encoder(1);
    FrameCollector collector;
    const VideoCodec settings = h265_wrapper_testing::ScreenEncoderSettings(kWidth, kHeight, 2);
    std::vector<CodedFrame> none;
    if (encoder.InitEncode(&settings, 1, 1200) != OXE_VIDEO_CODEC_OK) return none;
    encoder.RegisterEncodeCompleteCallback(&collector);
    for (uint32_t i = 0; i < kFrames; ++i) {
      std::vector<uint8_t> picture = h265_wrapper_testing::ScreenPicture(kWidth, kHeight, 3 + i);
      RawImage raw = h265_wrapper_testing::RawOf(picture, kWidth, kHeight, (i + 1) * 6000);
      int32_t type = kCodecFrameDelta;
      if (encoder.Encode(raw, nullptr, &type, 0) != OXE_VIDEO_CODEC_OK) return none;
      if (!collector.WaitForFrames(i + 1)) return none;
    }
    encoder.Release();
    return collector.Frames();
  }();
  return frames;
}

class CountingSink : public DecodedImageCallback {
 public:
  int32_t Decoded(DecodedImage& image, int32_t) override {
    checksum += image.buffer[image.length / 2];
    return 0;
  }
  uint64_t checksum = 0;
};

void BM_H265SoftDecoderDecode(benchmark::State& state) {
  const std::vector<CodedFrame>& stream = ScreenStream();
  if (stream.size() != kFrames) {
    state.SkipWithError("the screen stream could not be made");
    return;
  }
  H265SoftDecoder decoder(1);
  CountingSink sink;
  VideoCodec settings = h265_wrapper_testing::DecoderSettings(kWidth, kHeight, 1);
  if (decoder.InitDecode(&settings, 1) != OXE_VIDEO_CODEC_OK) {
    state.SkipWithError("InitDecode failed");
    return;
  }
  decoder.RegisterDecodeCompleteCallback(&sink);
  // The decoder rewrites its input in place: each access unit is copied
  // into a reserved scratch buffer first (no allocation).
  size_t largest = 0;
  for (const CodedFrame& f : stream) largest = f.bytes.size() > largest ? f.bytes.size() : largest;
  std::vector<uint8_t> scratch(largest);
  size_t next = 0;
  auto decodeOne = [&] {
    const CodedFrame& f = stream[next];
    next = (next + 1) % stream.size();
    std::copy(f.bytes.begin(), f.bytes.end(), scratch.begin());
    EncodedImage image(scratch.data(), static_cast<uint32_t>(f.bytes.size()),
                       static_cast<uint32_t>(scratch.size()));
    image._frameType = f.frameType;
    image._timeStamp = f.timeStamp;
    image._completeFrame = true;
    return decoder.Decode(image, nullptr, false, nullptr, 0, 0) == OXE_VIDEO_CODEC_OK;
  };
  // Warm-up: one pass over the stream.
  for (size_t i = 0; i < stream.size(); ++i) {
    if (!decodeOne()) {
      state.SkipWithError("warm-up failed");
      return;
    }
  }
  audio_bench::RunPerPacket(state, "Decode failed", decodeOne);
  benchmark::DoNotOptimize(sink.checksum);
}
BENCHMARK(BM_H265SoftDecoderDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
