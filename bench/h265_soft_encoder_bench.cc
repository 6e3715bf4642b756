// The screen encoder wrapper per picture at 1280x720: Encode stages the
// picture, the worker "H265EncodingThread" encodes it and the coded frame
// reaches the callback; one iteration is that whole round trip, the
// pictures alternating between two desktops with changing text. Reports
// pictures per second and, outside sanitizer builds, the heap allocations
// per picture of the whole process (worker and encoder included).
//
// The 1080p figures of a shared screen: the wrapper in quality set 3 on two
// wavefront row threads, as a meeting shares a screen, over generated
// slides (a page held for a second, then the next), typing and scrolling;
// "fps" is the pace it holds (screen sharing asks for 15). And the time of
// one IDR picture of a desktop at that size (a key frame asked for by a
// receiver), per iteration. Run them with --benchmark_min_time=3 or more:
// a picture takes tens of milliseconds. "cpu_ms" is the processor time of
// the whole process (row threads included) per picture: on a shared
// machine it moves far less with the neighbours' load than the pace does.
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <cstdint>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "codecs/screen_encoder/testing/screen_session.h"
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
    if (image._frameType == kCodecFrameKey) ++keyFrames_;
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
  uint64_t KeyFrames() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keyFrames_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  uint64_t frames_ = 0;
  uint64_t bytes_ = 0;
  uint64_t keyFrames_ = 0;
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

constexpr uint16_t kShareWidth = 1920;
constexpr uint16_t kShareHeight = 1080;
constexpr uint32_t kShareQualitySet = 3;
constexpr uint32_t kShareRowThreads = 2;
constexpr int kClipPictures = 16;
constexpr int kSlideHold = 15;
constexpr int kShareWarmUpFrames = 3;  // pictures per slide: one second at 15 per second

// Processor time of every thread of the process, in milliseconds.
double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void SetCpuPerPicture(benchmark::State& state, double startMs) {
  const double pictures = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = pictures > 0 ? (ProcessCpuMs() - startMs) / pictures : 0.0;
}

enum ShareContent : int64_t { kSlides = 0, kTyping = 1, kScrolling = 2 };

std::vector<uint8_t> PackedI420(const qze_testing::Yuv420& p) {
  std::vector<uint8_t> out;
  out.reserve(p.y.size() + p.u.size() + p.v.size());
  out.insert(out.end(), p.y.begin(), p.y.end());
  out.insert(out.end(), p.u.begin(), p.u.end());
  out.insert(out.end(), p.v.begin(), p.v.end());
  return out;
}

// The distinct pictures of a clip; `PictureIndex` says which one the n-th
// submitted picture is.
std::vector<std::vector<uint8_t>> ClipPictures(ShareContent content) {
  std::vector<std::vector<uint8_t>> clip;
  if (content == kSlides) {
    clip.push_back(PackedI420(qze_testing::MakeDesktop(kShareWidth, kShareHeight, 3, 97)));
    clip.push_back(PackedI420(qze_testing::ScreenSession::MakeDocument(kShareWidth, kShareHeight)));
    clip.push_back(PackedI420(qze_testing::MakeDesktop(kShareWidth, kShareHeight, 4, 5)));
    return clip;
  }
  // The session's typing phase is its first fifth, its scroll phase the
  // fifth from picture 40 % on.
  const int total = 5 * kClipPictures;
  const qze_testing::ScreenSession session(kShareWidth, kShareHeight, total);
  const int first = content == kTyping ? 0 : 2 * kClipPictures;
  for (int i = 0; i < kClipPictures; ++i) clip.push_back(PackedI420(session.Picture(first + i)));
  return clip;
}

// Slides change every kSlideHold pictures; typing and scrolling run forth
// and back through their pictures (text typed, then deleted; scrolled
// down, then up), so the content keeps moving without a jump.
size_t PictureIndex(ShareContent content, uint64_t n) {
  if (content == kSlides) return static_cast<size_t>((n / kSlideHold) % 3);
  const uint64_t period = 2 * (kClipPictures - 1);
  const uint64_t k = n % period;
  return static_cast<size_t>(k < kClipPictures ? k : period - k);
}

// A wrapper set up as a meeting shares a 1080p screen.
bool InitShareEncoder(H265SoftEncoder* encoder, FrameCounter* counter) {
  VideoCodec settings =
      h265_wrapper_testing::ScreenEncoderSettings(kShareWidth, kShareHeight, kShareQualitySet);
  settings.codecSpecific.H265.uiWppThreadNum = kShareRowThreads;
  if (encoder->InitEncode(&settings, 2, 1200) != OXE_VIDEO_CODEC_OK) return false;
  encoder->RegisterEncodeCompleteCallback(counter);
  return true;
}

void BM_H265SoftEncoderScreenShare1080p(benchmark::State& state) {
  const ShareContent content = static_cast<ShareContent>(state.range(0));
  std::vector<std::vector<uint8_t>> clip = ClipPictures(content);
  H265SoftEncoder encoder(1);
  FrameCounter counter;
  if (!InitShareEncoder(&encoder, &counter)) {
    state.SkipWithError("InitEncode failed");
    return;
  }
  uint64_t sent = 0;
  auto encodeOne = [&] {
    RawImage raw = h265_wrapper_testing::RawOf(clip[PictureIndex(content, sent)], kShareWidth,
                                               kShareHeight, static_cast<uint32_t>((sent + 1) * 6000));
    int32_t type = kCodecFrameDelta;
    if (encoder.Encode(raw, nullptr, &type, 0) != OXE_VIDEO_CODEC_OK) return false;
    ++sent;
    return counter.WaitFor(sent);
  };
  // The first picture is the IDR picture; the warm-up also fills the
  // encoder's pools.
  for (int i = 0; i < kShareWarmUpFrames; ++i) {
    if (!encodeOne()) {
      state.SkipWithError("warm-up failed");
      return;
    }
  }
  const uint64_t warmUpBytes = counter.Bytes();
  const uint64_t warmUpKeys = counter.KeyFrames();
  const uint64_t warmUpSent = sent;
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    if (!encodeOne()) {
      state.SkipWithError("Encode failed");
      break;
    }
  }
  SetCpuPerPicture(state, cpuStart);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.counters["kbit_at_15fps"] =
      sent > warmUpSent ? static_cast<double>(counter.Bytes() - warmUpBytes) * 8.0 * 15.0 /
                              1000.0 / static_cast<double>(sent - warmUpSent)
                        : 0.0;
  // Slide changes come out as IDR pictures (scene changes).
  state.counters["idr_pictures"] = static_cast<double>(counter.KeyFrames() - warmUpKeys);
  encoder.Release();
}
BENCHMARK(BM_H265SoftEncoderScreenShare1080p)
    ->ArgName("slides0_typing1_scrolling2")
    ->Arg(kSlides)
    ->Arg(kTyping)
    ->Arg(kScrolling)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One IDR picture of a 1080p desktop per iteration (asked for as a key
// frame, the way a receiver's request reaches the wrapper).
void BM_H265SoftEncoderIdr1080p(benchmark::State& state) {
  std::vector<uint8_t> pictures[2] = {
      h265_wrapper_testing::ScreenPicture(kShareWidth, kShareHeight, 17),
      h265_wrapper_testing::ScreenPicture(kShareWidth, kShareHeight, 18)};
  H265SoftEncoder encoder(1);
  FrameCounter counter;
  if (!InitShareEncoder(&encoder, &counter)) {
    state.SkipWithError("InitEncode failed");
    return;
  }
  uint64_t sent = 0;
  auto encodeOne = [&] {
    RawImage raw = h265_wrapper_testing::RawOf(pictures[sent % 2], kShareWidth, kShareHeight,
                                               static_cast<uint32_t>((sent + 1) * 6000));
    int32_t type = kCodecFrameKey;
    if (encoder.Encode(raw, nullptr, &type, 0) != OXE_VIDEO_CODEC_OK) return false;
    ++sent;
    return counter.WaitFor(sent);
  };
  for (int i = 0; i < 2; ++i) {
    if (!encodeOne()) {
      state.SkipWithError("warm-up failed");
      return;
    }
  }
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    if (!encodeOne()) {
      state.SkipWithError("Encode failed");
      break;
    }
  }
  SetCpuPerPicture(state, cpuStart);
  encoder.Release();
}
BENCHMARK(BM_H265SoftEncoderIdr1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
