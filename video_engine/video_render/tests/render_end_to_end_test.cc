// A decoded stream to the screen and back: generated pictures -> the
// project's H.264 encoder (encoder object) -> a decode channel (its coding
// module's receive side, its delivery passes run by the test) -> the
// engine's renderer -> render module -> incoming stream -> drawing channel
// (OpenGL ES on llvmpipe, or the GPU stand-in) -> view -> render target
// Y4M. In stretch mode at the stream's own size every picture arrives, in
// order, and its luma PSNR against the encoder's input is within 0.5 dB of
// the decoder's own output: the draw adds no visible loss.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/graphics/gl_context.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/render_target_file.h"
#include "platform/graphics/render_view.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_engine/tests/vie_channel_test_support.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/render_channel_factory.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace render_end_to_end_test {
namespace {

using namespace oxe_engine;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 240;
// An I420 picture: 76800 luma bytes, then two chroma planes of 19200 each, 115200 in all.
constexpr uint32_t kBytes = kW * kH * 3 / 2;
// The encoder, the receive codec and each input record carry this same payload type.
constexpr uint8_t kPt = 122;
constexpr int kFrames = 8;

// A moving picture with colours inside what both conversions keep.
void MakePicture(int index, std::vector<uint8_t>* out) {
  out->resize(kBytes);
  uint8_t* y = out->data();
  for (uint32_t r = 0; r < kH; ++r) {
    for (uint32_t c = 0; c < kW; ++c) {
      // The wave moves by 4 columns from one picture to the next and the ramp below by 3 levels,
      // so neighbouring pictures differ and a swapped order shows.
      const double wave = 30.0 * std::sin((c + 4.0 * index) * 0.07) * std::cos(r * 0.05);
      // Luma stays between 110 - 30 = 80 and 110 + 30 + 63 = 203, so the cast cannot wrap around.
      y[r * kW + c] = static_cast<uint8_t>(110 + wave + ((c + r + 3 * index) % 64));
    }
  }
  for (uint32_t i = kW * kH; i < kBytes; ++i) {
    // Chroma runs from 112 to 143, close to the neutral 128, so the colours stay mild.
    out->data()[i] = static_cast<uint8_t>(112 + (i + index) % 32);
  }
}

// Peak signal-to-noise ratio over the luma plane, in dB. If every sample is off by 1, the sum is
// 76800 and the result about 48.1. Equal planes would divide by zero, so they answer 99.
double LumaPsnr(const uint8_t* a, const uint8_t* b) {
  double sum = 0.0;
  for (uint32_t i = 0; i < kW * kH; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return sum == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * kW * kH / sum);
}

// Answers false when the file cannot be opened or its header has another size. A picture cut short
// at the end is left out without an error, so the caller has to check the count.
bool ReadY4m(const std::string& path, std::vector<std::vector<uint8_t>>* frames) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char line[128];
  // Only the first 19 characters are compared; whatever else the header line says is ignored.
  bool ok = std::fgets(line, sizeof(line), file) != nullptr &&
            std::strncmp(line, "YUV4MPEG2 W320 H240", 19) == 0;
  // Reading the whole FRAME line, its newline included, leaves the file at the first luma byte of
  // the picture.
  while (ok && std::fgets(line, sizeof(line), file) != nullptr &&
         std::strncmp(line, "FRAME", 5) == 0) {
    std::vector<uint8_t> frame(kBytes);
    if (std::fread(frame.data(), 1, kBytes, file) != kBytes) break;
    frames->push_back(std::move(frame));
  }
  std::fclose(file);
  return ok;
}

struct Encoded {
  std::vector<uint8_t> bytes;
  uint32_t timeStamp = 0;
  int32_t frameType = 0;
};

// The encoder object's output, awaited with a bound.
class Outbox {
 public:
  // The bytes are copied, so they can be used after the callback has returned. The copy is made
  // before the lock is taken, which keeps Take from waiting on it.
  static void OnFrame(void* user, EncodedDataCallbackRecord* record) {
    Outbox* self = static_cast<Outbox*>(user);
    Encoded frame;
    frame.bytes.assign(record->data, record->data + record->length);
    frame.timeStamp = record->timeStamp;
    frame.frameType = record->frameType;
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->frames_.push_back(std::move(frame));
    self->ready_.notify_all();
  }
  bool Take(Encoded* out) {
    std::unique_lock<std::mutex> hold(mutex_);
    // The condition is tested before any waiting, so a frame that came in before the call is taken
    // at once. After 30 s without one the answer is false and `out` is left as it was.
    if (!ready_.wait_for(hold, std::chrono::seconds(30), [this] { return !frames_.empty(); })) {
      return false;
    }
    *out = std::move(frames_.front());
    frames_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Encoded> frames_;
};

// The decoder's own output, copied as it leaves the decode channel.
class DecodedCopies : public vie_channel_support::RecordingRenderer {
 public:
  void OnPicture(VideoFrame& frame) override {
    // Exactly kBytes are kept even when the buffer is longer, so each copy matches a source in
    // size. A shorter picture is skipped and shows later as a wrong count.
    if (frame.Length() >= kBytes) copies.emplace_back(frame.Buffer(), frame.Buffer() + kBytes);
  }
  std::vector<std::vector<uint8_t>> copies;
};

bool GpuPresent() { return true; }
bool GpuAbsent() { return false; }

struct PathCase {
  const char* name;
  bool gpu;
  // The matrix with which the target file turns the view's RGB back into luma. It has to match the
  // conversion the drawing channel used, or the drawn luma is shifted and scaled against the
  // decoder's.
  platform::graphics::RenderColorMatrix matrix;
};

// Runs the whole path once, in lock step: each picture is encoded, decoded and drawn before the
// next is made, so index i means the same picture in `sources`, `decoded.copies` and `drawn`.
void RunPath(const PathCase& c) {
  RenderChannelCreators creators;
  creators.createGpuChannel = &CreateGpuRenderChannel;
  creators.createGlesChannel = &CreateGlesRenderChannel;
  creators.gpuAvailable = c.gpu ? &GpuPresent : &GpuAbsent;
  // The creators are in place before the render module is made, since they and the availability
  // function decide which drawing channel its stream can get. They are taken out again at the end,
  // before this local goes.
  InstallRenderChannelCreators(&creators);
  platform::graphics::GpuDeviceSetCpuBacked(c.gpu);
  // The test's own hold keeps one queue alive for the whole run; DrainRenderMainQueue returns at
  // once when no queue is held.
  platform::SerialQueue* mainQueue = AcquireRenderMainQueue();

  // The process id keeps test processes running side by side apart. Both paths in one process use
  // the same name, one after the other.
  const std::string path = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR")
                                                                         : "/tmp") +
                           "/render_e2e_" + std::to_string(::getpid()) + ".y4m";
  platform::graphics::RenderView view(kW, kH);
  platform::graphics::RenderTargetFile target(platform::graphics::RenderTargetFormat::kY4m, path,
                                              c.matrix);
  view.SetPresentSink(&target);

  vcm_fakes::AtomicClock clock(10000000);
  // Send side.
  Outbox outbox;
  ViEEncoder encoder(1, 0, 2, nullptr, &clock);
  VideoCodec codec;
  VCMCodecList::Codec(0, &codec);
  codec.width = kW;
  codec.height = kH;
  codec.startBitrate = 1200;
  codec.maxBitrate = 1200;
  codec.maxFramerate = 30;
  codec.plType = kPt;
  codec.keyInterval = 3600;
  codec.bExternalStreamCtrl = 1;
  encoder.SetDataCallBack(&outbox, &Outbox::OnFrame);
  ASSERT_EQ(0, encoder.SetEncoder(codec, 0)) << c.name;
  ASSERT_EQ(0, encoder.SetSessionStarting(1)) << c.name;

  // Receive side: decode channel -> renderer -> render module.
  ViEChannelOptions options;
  options.clock = &clock;
  options.deliverEvent = new vie_channel_support::VirtualEvent(&clock);
  // No delivery runs by itself: a picture leaves the decode channel when the loop below calls
  // DeliverFrameToRender.
  options.manualDelivery = true;
  ViEChannel channel(7, 1, 1, nullptr, kViEChannelDecoder, 0, options);
  ASSERT_EQ(0, channel.Init());
  VideoCodec receive;
  ClearVideoCodec(&receive);
  receive.codecType = kVideoCodecH264;
  receive.plType = kPt;
  receive.width = kW;
  receive.height = kH;
  ASSERT_EQ(0, channel.SetReceiveCodec(receive));
  channel.SetDecodeStartFlag(1);
  DecodedCopies decoded;
  // This callback gives the decoder's own output, the measure the drawn pictures are held against;
  // the renderer is registered as a second one.
  ASSERT_EQ(0, channel.RegisterFrameCallback(1, &decoded));

  VideoRender* module =
      CreateVideoRender(1, &view, c.gpu ? kRenderTypeMetal : kRenderTypeOpenGLES, 0);
  ASSERT_NE(module, nullptr);
  ViERenderer* renderer = new ViERenderer(0, module, nullptr, &clock);
  module->SetVieRenderer(renderer);
  // The id is set before Init makes the stream, and SetDisplayMode below names the stream by the
  // same 4.
  renderer->SetStreamId(4);
  ASSERT_EQ(renderer->Init(), 0) << c.name << ": the stream gets a drawing channel";
  // View and picture are both 320x240, so stretching maps each pixel onto itself and no scaling
  // loss enters the comparison.
  ASSERT_EQ(module->SetDisplayMode(4, 0, 0), 0);  // stretch
  ASSERT_EQ(renderer->StartRender(), 0);
  ASSERT_EQ(0, channel.RegisterFrameCallback(2, renderer));
  DrainRenderMainQueue();  // views and contexts prepared

  std::vector<std::vector<uint8_t>> sources;
  VideoFrame frame;
  VideoFrame extra;
  for (int i = 0; i < kFrames; ++i) {
    // 33 ms a picture is close to the 30 frames a second set as the codec's maximum.
    clock.AdvanceMs(33);
    sources.emplace_back();
    MakePicture(i, &sources.back());
    frame.CopyBuffer(sources.back().data(), kBytes);
    frame.width = kW;
    frame.height = kH;
    frame.rawType = kRawTypeI420;
    frame.renderTimeMs = clock.NowMs();
    int32_t motion = 0;
    encoder.DeliverFrame(4097, frame, extra, 0, 0, &motion);
    Encoded encoded;
    // Waiting here ties one encoded frame to each source; a picture the encoder dropped fails the
    // test at this point instead of shifting the later indexes.
    ASSERT_TRUE(outbox.Take(&encoded)) << c.name << ": no encoded frame within 30 s";
    DecoderInputRecord record;
    // The record only points into `encoded`, which lives until the end of this pass, after the
    // picture has been delivered and drawn.
    record.data = encoded.bytes.data();
    record.length = static_cast<int32_t>(encoded.bytes.size());
    record.timeStamp = encoded.timeStamp;
    record.payloadType = kPt;
    record.frameType = encoded.frameType;
    ASSERT_EQ(0, channel.InputData(record));
    channel.DeliverFrameToRender();
    DrainRenderMainQueue();  // the OpenGL ES draw of this picture
  }
  // Both callbacks are taken off while their objects still exist: the renderer goes with the
  // module below, and the decode channel outlives it.
  channel.DeregisterFrameCallback(renderer);
  channel.DeregisterFrameCallback(&decoded);
  // The channel clears the view as it goes: not a picture of the stream.
  view.SetPresentSink(nullptr);
  DestroyVideoRender(module);  // destroys the renderer too
  encoder.SetDataCallBack(nullptr, nullptr);
  // Closed before the file is read back, so that every picture written is in it.
  target.Close();
  // Let go after the module is destroyed: the last holder waits for clean-ups still queued, so
  // they have run before the GPU setting and the creators are reset.
  ReleaseRenderMainQueue(mainQueue);
  platform::graphics::GpuDeviceSetCpuBacked(false);
  InstallRenderChannelCreators(nullptr);

  std::vector<std::vector<uint8_t>> drawn;
  ASSERT_TRUE(ReadY4m(path, &drawn)) << c.name;
  // Removed before the counts are checked, so a wrong count leaves no file behind.
  std::remove(path.c_str());
  ASSERT_EQ(decoded.copies.size(), static_cast<size_t>(kFrames)) << c.name;
  ASSERT_EQ(drawn.size(), decoded.copies.size()) << c.name << ": every picture is drawn";
  for (size_t i = 0; i < drawn.size(); ++i) {
    const double own = LumaPsnr(decoded.copies[i].data(), sources[i].data());
    const double shown = LumaPsnr(drawn[i].data(), sources[i].data());
    // 45 dB allows a mean squared error of about 2. The neighbouring picture fails it: its ramp
    // alone is 3 levels off, an error of 9 or about 38.6 dB.
    EXPECT_GT(LumaPsnr(drawn[i].data(), decoded.copies[i].data()), 45.0)
        << c.name << ": picture " << i << " is the decoder's picture " << i << " (in order)";
    // With the decoder at 38.0 dB, a drawn picture at 37.6 passes and one at 37.4 fails. One that
    // happens to score higher gives a negative difference and passes.
    EXPECT_LE(own - shown, 0.5) << c.name << ": picture " << i << " decoded " << own
                                << " dB, drawn " << shown << " dB";
  }
}

TEST(RenderEndToEnd, DecodedStreamDrawnThroughOpenGlesKeepsItsQuality) {
  if (!platform::graphics::GlAvailable()) {
    // Where Mesa's EGL is installed (scripts/deps.sh installs it) or in CI,
    // a missing display is a fault of the machine set-up, not a reason to
    // pass without drawing.
    if (render_test_support::GlesRequired()) {
      FAIL() << "OpenGL ES is not available although it should be: "
             << platform::graphics::GlUnavailableReason();
    }
    GTEST_SKIP() << "OpenGL ES is not available: " << platform::graphics::GlUnavailableReason();
  }
  RunPath({"OpenGL ES", false, platform::graphics::RenderColorMatrix::kBt601VideoRange});
}

TEST(RenderEndToEnd, DecodedStreamDrawnThroughTheGpuKeepsItsQuality) {
  // There is no skip here: RunPath switches the GPU to its CPU-run form, so this path does not
  // depend on an OpenGL ES display.
  RunPath({"GPU", true, platform::graphics::RenderColorMatrix::kBt601FullRange});
}

}  // namespace
}  // namespace render_end_to_end_test
