// The whole video road through the engine's flat interface only: start the
// engine; a capture channel on the camera stand-in connected to an encoder
// channel (software H.264, 640x360, 800 kbit/s); every frame of the data
// callback fed to a decoder channel; the decoder attached to a render whose
// window is a memory window writing Y4M. The camera's pictures carry their
// frame number, so what reaches the window is checked for order and
// against the picture the camera made (PSNR). The engine's exit must leave
// no thread behind; the leak check of the address sanitizer covers the
// rest.
//
// The engine runs on the wall clock (nothing of it is injectable through
// the flat interface). The test steps the camera one frame at a time, waits
// (bounded far above real delay) until that frame was drawn, and never
// steps faster than the camera's 30 fps, so neither the machine's speed nor
// the encoder's frame-rate thinning decides which frames arrive. The camera
// and the window are the platform stand-ins; everything between them is
// reached through OXE_V_ functions only.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/camera/camera_session.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_end_to_end_test {
namespace {

using oxe_engine_testing::EngineFixture;
namespace camera = platform::camera;

// The camera delivers 720p (a preset of its own); the encoder sends half
// of it, so the window's pictures are compared with a 2 x 2 average of the
// camera's.
constexpr int32_t kCamW = 1280;
constexpr int32_t kCamH = 720;
constexpr int32_t kW = 640;
constexpr int32_t kH = 360;
constexpr uint32_t kFrames = 300;
constexpr uint32_t kPayloadType = 96;
// The camera driver drops the first frames after a start (exposure).
constexpr uint32_t kStartDrops = 4;

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

// A 2 x 2 average of a packed I420 picture of w x h.
void Halve(const uint8_t* in, int32_t w, int32_t h, uint8_t* out) {
  for (int p = 0; p < 3; ++p) {
    const int32_t pw = p == 0 ? w : w / 2;
    const int32_t ph = p == 0 ? h : h / 2;
    for (int32_t r = 0; r < ph / 2; ++r) {
      for (int32_t c = 0; c < pw / 2; ++c) {
        const int sum = in[2 * r * pw + 2 * c] + in[2 * r * pw + 2 * c + 1] +
                        in[(2 * r + 1) * pw + 2 * c] + in[(2 * r + 1) * pw + 2 * c + 1];
        *out++ = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
    in += pw * ph;
  }
}

// The counter the camera stamped into its top rows, read from a picture of
// half its size (each 8x8 block became 4x4): the top rows are doubled back.
uint32_t HalfSizeCounter(const uint8_t* luma) {
  std::vector<uint8_t> rows(static_cast<size_t>(kCamW) * camera::kPatternCounterBlock);
  for (int32_t r = 0; r < camera::kPatternCounterBlock; ++r) {
    for (int32_t c = 0; c < kCamW; ++c) rows[r * kCamW + c] = luma[(r / 2) * kW + c / 2];
  }
  return camera::ReadPatternCounter(rows.data(), kCamW, kCamW);
}

// The application's window: pictures drawn into it are appended to a Y4M
// file and checked against the camera's picture of the same number.
struct MemoryWindow {
  std::mutex mutex;
  FILE* file = nullptr;
  std::vector<uint32_t> counters;
  double worst_psnr = 99.0;
  uint32_t wrong_size = 0;
  uint32_t repeats = 0;
  std::vector<uint8_t> camera_picture;
  std::vector<uint8_t> reference;

  void Draw(const oxe_engine::VideoFrame& frame) {
    std::lock_guard<std::mutex> hold(mutex);
    const size_t bytes = static_cast<size_t>(kW) * kH * 3 / 2;
    if (frame.width != static_cast<uint32_t>(kW) || frame.height != static_cast<uint32_t>(kH) ||
        frame.Buffer() == nullptr || frame.Length() < bytes) {
      ++wrong_size;
      return;
    }
    const uint32_t counter = HalfSizeCounter(frame.Buffer());
    // After a stall the channel presents its last picture again: that is
    // the same frame shown longer, not a new one.
    if (!counters.empty() && counters.back() == counter) {
      ++repeats;
      return;
    }
    counters.push_back(counter);
    camera_picture.resize(static_cast<size_t>(kCamW) * kCamH * 3 / 2);
    camera::GenerateCameraPattern(counter, kCamW, kCamH, camera_picture.data());
    reference.resize(bytes);
    Halve(camera_picture.data(), kCamW, kCamH, reference.data());
    const double psnr = Psnr(frame.Buffer(), reference.data(), bytes);
    if (psnr < worst_psnr) worst_psnr = psnr;
    if (file != nullptr) {
      fputs("FRAME\n", file);
      fwrite(frame.Buffer(), 1, bytes, file);
    }
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return counters.size();
  }
};

int ThreadCount() {
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
  closedir(dir);
  return n;
}

// The data callback keeps every encoded frame (its bytes are the engine's
// during the call only); the test's thread feeds them to the decoder, as
// the media layer's network threads do. An application calling into the
// engine from inside the data callback could meet an engine exit waiting
// for that very callback.
struct Loop : oxe_engine_testing::EncodedFrames {
  uint32_t refused = 0;

  // Feeds what has come so far; answers how many frames went in.
  uint32_t Feed(OXE_V_HANDLE decoder) {
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<OXE_V_DEC_INPUT_FRAME> now = Take(&bytes);
    for (OXE_V_DEC_INPUT_FRAME& record : now) {
      if (OXE_V_Decoder_InputData(decoder, &record) != 0) ++refused;
    }
    return static_cast<uint32_t>(now.size());
  }
};

class EndToEnd : public EngineFixture {
 protected:
  void SetUp() override {
    camera::CameraResetDevices();
    oxe_engine::RenderChannelCreators creators;
    creators.createGlesChannel = &oxe_engine_testing::MakeWindowChannel<MemoryWindow>;
    creators.createGpuChannel = &oxe_engine_testing::MakeWindowChannel<MemoryWindow>;
    oxe_engine::InstallRenderChannelCreators(&creators);
    EngineFixture::SetUp();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    oxe_engine::InstallRenderChannelCreators(nullptr);
    camera::CameraResetDevices();
  }
};

TEST_F(EndToEnd, CameraToWindowThroughTheFlatInterface) {
  // A sanitizer runtime may start a helper thread of its own with the
  // program's first thread and keep it (ThreadSanitizer does): a thread
  // started and joined first, so that the count below already holds it
  // when this test is the first of its program to start a thread.
  std::thread([] {}).join();
  const int threads_before = ThreadCount();
  Start();
  MemoryWindow window;
  const std::string y4m = dir_ + "/window.y4m";
  window.file = fopen(y4m.c_str(), "wb");
  ASSERT_NE(window.file, nullptr);
  fprintf(window.file, "YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n", kW, kH);
  Loop loop;

  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  OXE_V_DEC_PARAMS dp;
  memset(&dp, 0, sizeof(dp));
  dp.eCodecType = OXE_V_DECODER_H264_SW;
  dp.uiPayloadType = kPayloadType;
  dp.uiMaxWidth = kW;
  dp.uiMaxHeight = kH;
  ASSERT_EQ(OXE_V_Decoder_SetParams(dec, &dp), 0);
  ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);

  OXE_V_HANDLE render = nullptr;
  ASSERT_EQ(OXE_V_Render_Create(&render, &window, 21), 0);
  ASSERT_EQ(OXE_V_Render_AddStream(render, dec), 0);
  ASSERT_EQ(OXE_V_Render_Start(render), 0);

  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  OXE_V_ENC_PARAMS ep;
  memset(&ep, 0, sizeof(ep));
  ep.eCodecType = OXE_V_ENCODER_H264_SW;
  ep.uiPayloadType = kPayloadType;
  ep.uiWidth = kW;
  ep.uiHeight = kH;
  ep.fFrameRate = 30.0f;
  ep.uiBitRate = 800;
  ep.uiMaxBitRate = 800;
  ep.uiResolutionLevel = 1;
  ep.stResolutionArch[0] = {static_cast<uint32_t>(kW), static_cast<uint32_t>(kH), 30, 30, {0, 0}};
  ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &ep), 0);
  ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc, reinterpret_cast<uint64_t>(static_cast<oxe_engine_testing::EncodedFrames*>(&loop)),
                                            &oxe_engine_testing::EncodedFrames::Keep), 0);
  ASSERT_EQ(OXE_V_Encoder_Start(enc), 0);

  OXE_V_HANDLE cap = nullptr;
  ASSERT_EQ(oxe_engine_testing::CreateTestCapture("camera.back.0", kCamW, kCamH, 30, &cap), 0);
  ASSERT_EQ(OXE_V_Capture_Connect(cap, enc), 0);
  ASSERT_EQ(OXE_V_Capture_Start(cap), 0);

  std::shared_ptr<camera::CameraCaptureSession> session;
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    session = camera::CameraLatestSessionForTesting();
    return session != nullptr && session->IsRunning();
  }));
  // One camera frame at a time, each fed through to the window before the
  // next, and never faster than the camera's 30 fps: the encoder thins
  // frames that come faster than its frame rate, and a capture thread still
  // busy with one frame keeps only the newest of those that wait.
  uint32_t fed = 0;
  auto next_frame = std::chrono::steady_clock::now();
  for (uint32_t i = 0; i < kFrames + kStartDrops; ++i) {
    // The camera's pace, not a wait for a thread. Paced from the previous
    // frame rather than from the start, so that a loaded machine that falls
    // behind does not send a burst the encoder would thin.
    std::this_thread::sleep_until(next_frame);
    next_frame = std::chrono::steady_clock::now() + std::chrono::microseconds(33334);
    const uint32_t before = loop.encoded.load();
    ASSERT_EQ(session->StepFrames(1), 1) << "camera frame " << i;
    if (i < kStartDrops) continue;
    // A frame the encoder drops for its bit rate never comes: the bound
    // then passes and the count below tells.
    rtc_testing::WaitUntil([&] { return loop.encoded.load() > before; }, 5000);
    fed += loop.Feed(dec);
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return window.Count() + loop.refused >= fed; }))
        << "frame " << i << " never reached the window";
  }
  const uint32_t produced = session->DeliveredFrames();

  EXPECT_EQ(OXE_V_Capture_Stop(cap), 0);
  EXPECT_EQ(OXE_V_Encoder_Stop(enc), 0);
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  session.reset();
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return ThreadCount() <= threads_before; }, 30000))
      << ThreadCount() << " threads, " << threads_before << " before the engine started";
  fclose(window.file);
  if (HasFailure()) {
    const std::string errors = ErrorLog();
    const size_t from = errors.size() > 6000 ? errors.size() - 6000 : 0;
    printf("engine errors:\n%s\n", errors.substr(from).c_str());
  }

  std::lock_guard<std::mutex> hold(window.mutex);
  printf("camera %u frames, encoded %u, drawn %zu (and %u repeated), worst PSNR %.2f dB\n",
         produced, loop.encoded.load(), window.counters.size(), window.repeats, window.worst_psnr);
  EXPECT_EQ(loop.refused, 0u);
  EXPECT_EQ(window.wrong_size, 0u);
  EXPECT_EQ(window.counters.size(), loop.encoded.load()) << "every encoded frame was drawn";
  EXPECT_EQ(window.counters.size(), kFrames) << "every camera frame after the start reached the window";
  for (size_t i = 1; i < window.counters.size(); ++i) {
    ASSERT_LT(window.counters[i - 1], window.counters[i]) << "frame " << i << " out of order";
  }
  EXPECT_GE(window.worst_psnr, 34.0);
}

}  // namespace
}  // namespace oxe_end_to_end_test
