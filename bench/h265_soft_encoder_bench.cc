// The screen encoder wrapper per picture at 1280x720: Encode stages the
// picture, the worker "H265EncodingThread" encodes it and the coded frame
// reaches the callback; one iteration is that whole round trip, the
// pictures alternating between two desktops with changing text. Reports
// pictures per second and, outside sanitizer builds, the heap allocations
// per picture of the whole process (worker and encoder included).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"

namespace {

using namespace oxe_engine;

constexpr uint16_t kWidth = 1280;
constexpr uint16_t kHeight = 720;
constexpr int kWarmUpFrames = 6;

// Counts coded frames and lets the caller wait for the next one.
class FrameCounter : public EncodedImageCallback {
 public:
  int32_t Encoded(const EncodedImage& image, const CodecSpecificInfo*,
                  const RTPFragmentationHeader*) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++frames_;
    bytes_ += image._length;
    done_.notify_all();
    return 0;
  }
  int32_t OnRawFrameEncoded(const RawImage&, uint32_t, uint32_t) override { return 0; }
  bool IsKeyFrameNeeded() override { return false; }
  bool WaitFor(uint64_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::seconds(60), [&] { return frames_ >= count; });
  }
  uint64_t Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  uint64_t frames_ = 0;
  uint64_t bytes_ = 0;
};

void BM_H265SoftEncoderRoundTrip(benchmark::State& state) {
  H265SoftEncoder encoder(1);
  FrameCounter counter;
  const VideoCodec settings = h265_wrapper_testing::ScreenEncoderSettings(
      kWidth, kHeight, static_cast<uint32_t>(state.range(0)));
  if (encoder.InitEncode(&settings, 1, 1200) != OXE_VIDEO_CODEC_OK) {
    state.SkipWithError("InitEncode failed");
    return;
  }
  encoder.RegisterEncodeCompleteCallback(&counter);
  std::vector<uint8_t> pictures[2] = {h265_wrapper_testing::ScreenPicture(kWidth, kHeight, 1),
                                      h265_wrapper_testing::ScreenPicture(kWidth, kHeight, 2)};
  RawImage raws[2] = {h265_wrapper_testing::RawOf(pictures[0], kWidth, kHeight, 0),
                      h265_wrapper_testing::RawOf(pictures[1], kWidth, kHeight, 0)};
  uint64_t sent = 0;
  auto encodeOne = [&] {
    RawImage& raw = raws[sent % 2];
    raw._timeStamp = static_cast<uint32_t>((sent + 1) * 6000);
    int32_t type = kCodecFrameDelta;
    if (encoder.Encode(raw, nullptr, &type, 0) != OXE_VIDEO_CODEC_OK) return false;
    ++sent;
    return counter.WaitFor(sent);
  };
  // Warm-up: the encoder fills its buffer pools over its first pictures.
  for (int i = 0; i < kWarmUpFrames; ++i) {
    if (!encodeOne()) {
      state.SkipWithError("warm-up failed");
      return;
    }
  }
  const uint64_t warmUpBytes = counter.Bytes();
  const uint64_t warmUpSent = sent;
  audio_bench::RunPerPacket(state, "Encode failed", encodeOne);
  state.counters["bytes_per_frame"] =
      sent > warmUpSent ? static_cast<double>(counter.Bytes() - warmUpBytes) /
                              static_cast<double>(sent - warmUpSent)
                        : 0.0;
  encoder.Release();
}
BENCHMARK(BM_H265SoftEncoderRoundTrip)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
