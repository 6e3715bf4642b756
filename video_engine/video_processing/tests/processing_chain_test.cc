// The capture-to-encoder processing chain without the capturer: camera-like
// 720p frames (generated here, each carrying its index in black and white
// blocks) go through a capture-side processing module with the deflicker
// on, then an encoder-side module whose preprocessor scales them to
// 640x360, and into a Y4M file. Read back, the file holds every frame in
// order; under steady light the pictures equal a plain 640x360 box
// downscale of the input, and under 100 Hz light (a 10 Hz brightness
// swing at 30 frames per second) the deflicker narrows the swing.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libyuv/scale.h>

#include "platform/os/step_clock.h"
#include "video_engine/video_processing/frame_preprocessor.h"
#include "video_engine/video_processing/video_processing_module.h"
#include "video_engine/video_processing/video_processing_module_impl.h"

namespace processing_chain_test {
namespace {

using namespace oxe_engine;

constexpr uint32_t kInW = 1280;
constexpr uint32_t kInH = 720;
constexpr uint32_t kOutW = 640;
constexpr uint32_t kOutH = 360;
constexpr uint32_t kOutBytes = kOutW * kOutH * 3 / 2;
constexpr int kFrames = 90;
constexpr int kIndexBits = 8;
constexpr uint32_t kIndexBlock = 32;  // input pixels per index block side

// A moving camera-like picture whose luma is offset by `light`; the first
// row of blocks carries `index` in binary (white 1, black 0). The scene is
// drawn once, wider than the frame, and each frame takes a window of it
// four columns further on.
void CameraFrame(VideoFrame& frame, int index, int light) {
  constexpr uint32_t kSceneW = kInW + 4 * kFrames;
  static std::vector<uint8_t> scene;
  if (scene.empty()) {
    scene.resize(static_cast<size_t>(kSceneW) * kInH);
    for (uint32_t y = 0; y < kInH; ++y) {
      for (uint32_t x = 0; x < kSceneW; ++x) {
        const double wave = 40.0 * std::sin(x / 37.0) * std::cos(y / 53.0);
        scene[static_cast<size_t>(y) * kSceneW + x] =
            static_cast<uint8_t>(110 + static_cast<int>(wave) + static_cast<int>((x ^ y) & 7));
      }
    }
  }
  std::vector<uint8_t> p(kInW * kInH * 3 / 2);
  for (uint32_t y = 0; y < kInH; ++y) {
    std::memcpy(&p[y * kInW], &scene[static_cast<size_t>(y) * kSceneW + 4 * index], kInW);
  }
  if (light != 0) {
    for (uint32_t i = 0; i < kInW * kInH; ++i) p[i] = static_cast<uint8_t>(p[i] + light);
  }
  for (uint32_t y = 0; y < kIndexBlock; ++y) {
    for (uint32_t x = 0; x < kIndexBits * kIndexBlock; ++x) {
      p[y * kInW + x] = ((index >> (x / kIndexBlock)) & 1) != 0 ? 235 : 16;
    }
  }
  std::memset(&p[kInW * kInH], 128, kInW * kInH / 2);
  ASSERT_EQ(frame.CopyBuffer(p.data(), static_cast<uint32_t>(p.size())), 0);
  frame.width = kInW;
  frame.height = kInH;
  frame.rawType = kRawTypeI420;
  frame.timeStamp = static_cast<uint32_t>(index) * 3000;
  frame.renderTimeMs = index * 33;
}

std::vector<uint8_t> PlainDownscale(const VideoFrame& in) {
  std::vector<uint8_t> out(kOutBytes);
  const uint8_t* s = in.Buffer();
  libyuv::I420Scale(s, kInW, s + kInW * kInH, kInW / 2, s + kInW * kInH * 5 / 4, kInW / 2, kInW,
                    kInH, out.data(), kOutW, out.data() + kOutW * kOutH, kOutW / 2,
                    out.data() + kOutW * kOutH * 5 / 4, kOutW / 2, kOutW, kOutH,
                    libyuv::kFilterBox);
  return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double squared = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    squared += d * d;
  }
  if (squared == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squared);
}

double LumaMean(const uint8_t* picture) {
  double sum = 0;
  for (uint32_t i = 0; i < kOutW * kOutH; ++i) sum += picture[i];
  return sum / (kOutW * kOutH);
}

int DecodeIndex(const uint8_t* picture) {
  const uint32_t block = kIndexBlock * kOutW / kInW;
  int index = 0;
  for (int bit = 0; bit < kIndexBits; ++bit) {
    const uint8_t centre = picture[(block / 2) * kOutW + bit * block + block / 2];
    if (centre > 128) index |= 1 << bit;
  }
  return index;
}

struct ChainResult {
  std::vector<std::vector<uint8_t>> frames;  // read back from the Y4M file
  std::vector<std::vector<uint8_t>> plain;   // plain downscales of the inputs
  std::vector<double> input_means;           // of the plain downscales
};

// Runs the chain with light offsets cycling through `lights`, writes the
// Y4M file and reads it back.
ChainResult RunChain(const std::vector<int>& lights) {
  ChainResult result;
  VideoProcessingModule* capture_side = VideoProcessingModule::Create(1, 77, 0);
  VideoProcessingModule* encoder_side = VideoProcessingModule::Create(2, 77, 1);
  EXPECT_NE(capture_side, nullptr);
  EXPECT_NE(encoder_side, nullptr);
  if (capture_side == nullptr || encoder_side == nullptr) return result;
  // Frames come at the camera's 30 a second, on the virtual clock the
  // decimator reads.
  platform::os::ManualClock clock(1000000000);
  static_cast<VideoProcessingModuleImpl*>(encoder_side)->PreprocessorForTesting()->SetClock(&clock);
  ProcessParams params = {};
  params.flags = kProcessDeflickering;
  params.deflickeringEnable = 1;
  EXPECT_EQ(capture_side->SetProcessParams(&params), 0);
  EXPECT_EQ(encoder_side->SetTargetResolution(kOutW, kOutH, 30), 0);
  char path[] = "/tmp/rtc_chain_XXXXXX";
  const int fd = mkstemp(path);
  FILE* file = fdopen(fd, "w+b");
  std::fprintf(file, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 C420jpeg\n", kOutW, kOutH);
  VideoFrame frame;
  FrameStats stats;
  for (int i = 0; i < kFrames; ++i) {
    CameraFrame(frame, i, lights[static_cast<size_t>(i) % lights.size()]);
    result.plain.push_back(PlainDownscale(frame));
    result.input_means.push_back(LumaMean(result.plain.back().data()));
    EXPECT_EQ(VideoProcessingModule::GetFrameStats(&stats, frame), 0);
    EXPECT_EQ(capture_side->DeflickerFrame(frame, &stats), 0);
    VideoFrame* out = nullptr;
    EXPECT_EQ(encoder_side->PreprocessFrame(&frame, &out, 1), 0);
    if (out == nullptr || out->Length() != kOutBytes) {
      ADD_FAILURE() << "frame " << i << " not preprocessed";
      break;
    }
    std::fputs("FRAME\n", file);
    std::fwrite(out->Buffer(), 1, kOutBytes, file);
    clock.AdvanceMs(33);
  }
  std::rewind(file);
  char header[128] = {};
  EXPECT_NE(std::fgets(header, sizeof(header), file), nullptr);
  EXPECT_EQ(std::string(header), "YUV4MPEG2 W640 H360 F30:1 Ip A1:1 C420jpeg\n");
  char marker[8] = {};
  while (std::fgets(marker, sizeof(marker), file) != nullptr) {
    EXPECT_STREQ(marker, "FRAME\n");
    std::vector<uint8_t> picture(kOutBytes);
    if (std::fread(picture.data(), 1, kOutBytes, file) != kOutBytes) break;
    result.frames.push_back(picture);
  }
  std::fclose(file);
  std::remove(path);
  VideoProcessingModule::Destroy(&encoder_side);
  VideoProcessingModule::Destroy(&capture_side);
  return result;
}

TEST(ProcessingChainTest, SteadyLightKeepsEveryFrameInOrderAndThePicture) {
  const ChainResult r = RunChain({0});
  ASSERT_EQ(r.frames.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(DecodeIndex(r.frames[i].data()), i);
    EXPECT_GE(Psnr(r.frames[i], r.plain[i]), 40.0);
  }
}

TEST(ProcessingChainTest, MainsFlickerIsNarrowed) {
  // 100 Hz light sampled at 30 frames per second: a 10 Hz swing of the
  // brightness, three frames per period.
  const ChainResult r = RunChain({0, 17, -17});
  ASSERT_EQ(r.frames.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(DecodeIndex(r.frames[i].data()), i) << i;
  // Once the detection window has filled, the swing of the mean brightness
  // over the last second is well below the input's.
  double in_low = 255, in_high = 0, out_low = 255, out_high = 0;
  for (int i = kFrames - 30; i < kFrames; ++i) {
    const double out_mean = LumaMean(r.frames[i].data());
    in_low = std::min(in_low, r.input_means[i]);
    in_high = std::max(in_high, r.input_means[i]);
    out_low = std::min(out_low, out_mean);
    out_high = std::max(out_high, out_mean);
  }
  EXPECT_LT(out_high - out_low, 0.5 * (in_high - in_low))
      << "input swing " << in_high - in_low << ", output swing " << out_high - out_low;
  std::printf("brightness swing over the last second: input %.1f, output %.1f\n",
              in_high - in_low, out_high - out_low);
}

}  // namespace
}  // namespace processing_chain_test
