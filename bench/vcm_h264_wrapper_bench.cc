// The software H.264 wrappers at 720p: a picture through H264Encoder (copy
// into the pool, the worker's encode and delivery) and an access unit
// through H264Decoder (splitting, decoding, the I420 copy and delivery).
// Both run after warm-up, where the wrappers allocate nothing.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"
#include "video_engine/video_coding/codecs/h264/tests/h264_test_pictures.h"

namespace {

// Ten generated pictures feed two benchmarks that run in lockstep with the codec. The encode run
// submits one picture, waits for its output and only then sends the next, so the queue never holds
// a backlog. The decode run first encodes the same ten pictures outside the timed loop, then feeds
// the stored frames round and round to a decoder whose callback discards the result. Any failure
// marks the benchmark as skipped and leaves it early.
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kPictures = 10;

std::vector<std::vector<uint8_t>> Pictures() {
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t i = 0; i < kPictures; ++i) pictures.push_back(h264_wrapper_test::MakePattern(kWidth, kHeight, i));
  return pictures;
}

void BM_H264WrapperEncode720p(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> pictures = Pictures();
  oxe_engine::H264Encoder encoder(1);
  h264_wrapper_test::CollectingCallback callback;
  // Nothing here reads the frames back, so copies are switched off; the decode benchmark leaves
  // them on because the copies become its input.
  callback.KeepCopies(false);
  encoder.RegisterEncodeCompleteCallback(&callback);
  oxe_engine::VideoCodec settings = h264_wrapper_test::H264Settings(kWidth, kHeight, 2000);
  if (encoder.InitEncode(&settings, 1, 1200) != 0) {
    state.SkipWithError("InitEncode failed");
    return;
  }
  size_t sent = 0;
  for (auto _ : state) {
    // The picture index wraps while the time stamp keeps rising: with sent at 11, pictures[1] goes
    // in with stamp 33000.
    oxe_engine::RawImage image =
        h264_wrapper_test::MakeRawImage(pictures[sent % kPictures], kWidth, kHeight, static_cast<uint32_t>(sent * 3000));
    int32_t type = oxe_engine::kCodecFrameDelta;
    encoder.Encode(image, nullptr, &type, 0);
    ++sent;
    // Runs after the increment, so it waits for the output of the picture just submitted. With the
    // old count it could return at once and the worker's encode would fall outside the iteration.
    if (!callback.WaitFor(sent)) {
      state.SkipWithError("no output");
      break;
    }
  }
  // The callback is declared after the encoder and is therefore destroyed first, so the encoder is
  // released while its callback still exists.
  encoder.Release();
  state.SetItemsProcessed(static_cast<int64_t>(sent));
}
// The encode runs on a worker while this thread blocks, so wall-clock time is reported instead of
// this thread's CPU time.
BENCHMARK(BM_H264WrapperEncode720p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_H264WrapperDecode720p(benchmark::State& state) {
  std::vector<std::vector<uint8_t>> pictures = Pictures();
  std::vector<h264_wrapper_test::EncodedCopy> stream;
  {
    oxe_engine::H264Encoder encoder(1);
    h264_wrapper_test::CollectingCallback callback;
    encoder.RegisterEncodeCompleteCallback(&callback);
    oxe_engine::VideoCodec settings = h264_wrapper_test::H264Settings(kWidth, kHeight, 2000);
    if (encoder.InitEncode(&settings, 1, 1200) != 0) {
      state.SkipWithError("InitEncode failed");
      return;
    }
    for (uint32_t i = 0; i < kPictures; ++i) {
      oxe_engine::RawImage image = h264_wrapper_test::MakeRawImage(pictures[i], kWidth, kHeight, i * 3000);
      int32_t type = oxe_engine::kCodecFrameDelta;
      encoder.Encode(image, nullptr, &type, 0);
      // Waiting for each output in turn means a missing frame ends the benchmark before any timing
      // starts.
      if (!callback.WaitFor(i + 1)) {
        state.SkipWithError("no output");
        return;
      }
    }
    encoder.Release();
    stream = callback.Frames();
  }
  class Quiet : public oxe_engine::DecodedImageCallback {
   public:
    int32_t Decoded(oxe_engine::DecodedImage&, int32_t) override { return 0; }
  } quiet;
  oxe_engine::H264Decoder decoder(1);
  oxe_engine::VideoCodec settings = h264_wrapper_test::H264Settings(kWidth, kHeight);
  decoder.InitDecode(&settings, 1);
  decoder.RegisterDecodeCompleteCallback(&quiet);
  size_t index = 0;
  for (auto _ : state) {
    // After the last frame the stream goes back to frame 0, the first output of a fresh encoder,
    // which has no earlier frame to depend on.
    h264_wrapper_test::EncodedCopy& frame = stream[index % stream.size()];
    oxe_engine::EncodedImage image(frame.bytes.data(), static_cast<uint32_t>(frame.bytes.size()),
                                   static_cast<uint32_t>(frame.bytes.size()));
    image._frameType = frame.frameType;
    image._completeFrame = true;
    oxe_engine::DecodedPictureSize size;
    if (decoder.Decode(image, &size, false, nullptr, 0, 0) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    ++index;
  }
  state.SetItemsProcessed(static_cast<int64_t>(index));
}
BENCHMARK(BM_H264WrapperDecode720p)->Unit(benchmark::kMillisecond);

}  // namespace
