// Virtual background: its GPU helpers (blur kernel, mask and background
// copies, the upright model input), and the background process end to end
// on the GPU stand-in with the generated segmentation model: masks of
// "person everywhere" keep the frame, "nobody" shows the blurred or the
// replacement background, picture failures are mapped and reported once,
// and the picture is read once per path and size.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/pixel_buffer.h"
#include "support/testing/temp_dir.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_processing/background_process.h"
#include "video_engine/video_processing/background_segment_apple.h"
#include "video_engine/video_processing/metal_virtual_background.h"
#include "video_engine/video_processing/mnn_manager_apple.h"
#include "video_engine/video_processing/testing/onnx_test_model.h"
#include "video_engine/video_processing/tests/gpu_test_frames.h"

namespace virtual_background_test {
namespace {

using namespace oxe_engine;  // NOLINT: the background under test
using gpu_test_frames::GpuOn;
using gpu_test_frames::LoadFrame;
using gpu_test_frames::MakeNv12;
using gpu_test_frames::Nv12;
using gpu_test_frames::ReadFrame;
namespace gfx = platform::graphics;

// The kernel is one flat float array: the radius first, then the square of weights row by row.
TEST(VirtualBackgroundKernel, RadiusEightIsANormalisedGaussian) {
  const std::vector<float> k = MetalVirtualBackground::GaussKernel(8);
  // 1160 bytes are 290 floats: 1 for the radius and 17 x 17 = 289 weights, because radius 8 spans
  // 2 * 8 + 1 = 17 taps.
  ASSERT_EQ(k.size() * sizeof(float), 1160u);
  EXPECT_EQ(k[0], 8.0f);
  double sum = 0;
  // Summing starts at 1 because element 0 holds the radius; including it would give 9 instead of
  // 1.
  for (size_t i = 1; i < k.size(); ++i) sum += k[i];
  EXPECT_NEAR(sum, 1.0, 1e-5);
  // Index 1 + 8 * 17 + 8 = 145 is row 8, column 8 of the 17 x 17 square, the middle weight.
  EXPECT_NEAR(k[1 + 8 * 17 + 8], 0.01064, 5e-5) << "centre";
  EXPECT_NEAR(k[1], 0.000195, 5e-6) << "corner";
  EXPECT_EQ(MetalVirtualBackground::GaussKernel(1).size(), 10u) << "radius 1 must not divide by 0";
  // A radius of 1 gives 1 + 3 * 3 = 10 floats, and index 5 = 1 + 1 * 3 + 1 is its centre weight.
  EXPECT_TRUE(std::isfinite(MetalVirtualBackground::GaussKernel(1)[5]));
}

// CopyToPlane gets tightly packed floats and must step the destination by the buffer's own stride,
// clearing whatever lies between the end of the pixels and the next row.
TEST(VirtualBackgroundCopies, MaskRowsLandAtRowStarts) {
  struct Case {
    const char* name;
    uint32_t bytes_per_row;
  };
  // A row holds 192 * 4 = 768 bytes of pixels, so the second case leaves 32 bytes of padding per
  // row.
  const Case cases[] = {{"packed rows of 768 bytes", 0}, {"rows of 800 bytes", 800}};
  std::vector<float> mask(192 * 192);
  // Every element holds its own index, so row r must begin with r * 192. The largest value, 36863,
  // is exact in a float, which allows the equality check below.
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<float>(i);
  for (const Case& c : cases) {
    gfx::PixelBufferLayout layout;
    layout.bytes_per_row[0] = c.bytes_per_row;
    gfx::PixelBuffer* buffer = gfx::PixelBufferCreate(gfx::kPixelFormatFloat32Mask, 192, 192,
                                                      &layout);
    ASSERT_NE(buffer, nullptr);
    // Stale bytes a packed copy would leave are written first.
    gfx::PixelBufferLockBaseAddress(buffer);
    // The stride is read back from the buffer, since the first case does not name one.
    const uint32_t stride = gfx::PixelBufferGetBytesPerRow(buffer);
    std::memset(gfx::PixelBufferGetBaseAddress(buffer), 0x7F, stride * 192);
    gfx::PixelBufferUnlockBaseAddress(buffer);
    ASSERT_EQ(MetalVirtualBackground::CopyToPlane(buffer, mask.data(), 192, 192), kMetalPassOk);
    gfx::PixelBufferLockBaseAddress(buffer);
    const uint8_t* base = gfx::PixelBufferGetBaseAddress(buffer);
    // Row 0 begins at the same byte for any stride, so rows 1 and 191 are the telling ones: with
    // 800-byte rows a packed copy would put row 1 at byte 768.
    for (int row : {0, 1, 191}) {
      float first = -1;
      std::memcpy(&first, base + row * stride, 4);
      EXPECT_EQ(first, row * 192.0f) << c.name << " row " << row;
      // With a stride of 768 this loop has nothing to check; with 800 it covers bytes 768 to 799,
      // which held 0x7F before the copy.
      for (uint32_t b = 768; b < stride; ++b) {
        ASSERT_EQ(base[row * stride + b], 0) << c.name << ": the rest of each row is zero";
      }
    }
    gfx::PixelBufferUnlockBaseAddress(buffer);
    // A failed lock must come back to the caller as the same code, not be turned into a general
    // error.
    gfx::PixelBufferSetLockFailure(buffer, -9);
    EXPECT_EQ(MetalVirtualBackground::CopyToPlane(buffer, mask.data(), 192, 192), -9) << c.name;
    gfx::PixelBufferRelease(buffer);
  }
}

// SetupBackImg takes planar I420 and must store it as NV12: luma row by row, then U and V
// interleaved in one half-height plane.
TEST(VirtualBackgroundCopies, BackgroundPictureBecomesNV12) {
  GpuOn gpu;
  MetalVirtualBackground vb(192, 192, 192, 192);
  // The I420 size is 921600 luma bytes followed by 230400 of U and 230400 of V, 1382400 in all.
  std::vector<uint8_t> i420(1280 * 720 * 3 / 2);
  for (size_t i = 0; i < 1280 * 720; ++i) i420[i] = static_cast<uint8_t>(i % 200);
  uint8_t* u = &i420[1280 * 720];
  uint8_t* v = u + 640 * 360;
  // U stays within 0 to 96 and V within 100 to 188, so swapped chroma planes cannot pass by
  // chance.
  for (size_t i = 0; i < 640 * 360; ++i) {
    u[i] = static_cast<uint8_t>(i % 97);
    v[i] = static_cast<uint8_t>(100 + i % 89);
  }
  // A null picture and a zero width are both refused with the same code.
  EXPECT_EQ(vb.SetupBackImg(nullptr, 1280, 720), kMetalPassNoInput);
  EXPECT_EQ(vb.SetupBackImg(i420.data(), 0, 720), kMetalPassNoInput);
  ASSERT_EQ(vb.SetupBackImg(i420.data(), 1280, 720), kMetalPassOk);
  gfx::PixelBuffer* back = vb.BackgroundBuffer();
  ASSERT_EQ(gfx::PixelBufferGetHeightOfPlane(back, 1), 360);
  gfx::PixelBufferLockBaseAddress(back);
  const uint8_t* y = gfx::PixelBufferGetBaseAddressOfPlane(back, 0);
  const uint8_t* uv = gfx::PixelBufferGetBaseAddressOfPlane(back, 1);
  const uint32_t s1 = gfx::PixelBufferGetBytesPerRowOfPlane(back, 1);
  EXPECT_EQ(y[719 * gfx::PixelBufferGetBytesPerRowOfPlane(back, 0) + 1279], i420[719 * 1280 + 1279]);
  // The four corners of the 640 x 360 chroma plane show a wrong stride or a short copy. Sample i
  // of a row takes bytes 2 * i for U and 2 * i + 1 for V.
  for (int r : {0, 359}) {
    for (int i : {0, 639}) {
      EXPECT_EQ(uv[r * s1 + 2 * i], u[r * 640 + i]) << r << "," << i;
      EXPECT_EQ(uv[r * s1 + 2 * i + 1], v[r * 640 + i]) << r << "," << i;
    }
  }
  gfx::PixelBufferUnlockBaseAddress(back);
}

// The model reads separate red, green and blue planes of an upright picture, so the copy both
// splits the BGRA pixels and undoes the frame's rotation.
TEST(VirtualBackgroundCopies, ModelInputIsTurnedUpright) {
  GpuOn gpu;
  MetalVirtualBackground vb(4, 4, 4, 4);
  ASSERT_EQ(vb.PreProcessInit(), kMetalPassOk);
  // Pixel (x, y): blue x, green y, red 10 x + y.
  uint8_t bgra[4 * 4 * 4];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Red alone identifies the source pixel: x = 3, y = 2 gives 32, and no other pixel of the 4
      // x 4 image has that value.
      uint8_t* p = &bgra[(y * 4 + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>(10 * x + y);
      p[3] = 255;
    }
  }
  // The last argument is the source row length: 4 pixels of 4 bytes are 16.
  ASSERT_EQ(gfx::GpuImageReplaceRegion(vb.InputImage(), 0, 0, 4, 4, bgra, 16), gfx::kGpuOk);
  struct Case {
    int32_t rotation;
    int src_x, src_y;  // the source pixel at destination index 0
    int src_x1, src_y1;  // ... and at index 1 (column 1, row 0)
  };
  // Two neighbouring destination pixels fix the direction of the walk. For 90 degrees, index 0
  // comes from (0, 3) and index 1 from (0, 2), so red reads 3 and then 2: a destination row climbs
  // a source column.
  const Case cases[] = {{0, 0, 0, 1, 0}, {90, 0, 3, 0, 2}, {180, 3, 3, 2, 3}, {270, 3, 0, 3, 1}};
  for (const Case& c : cases) {
    // The 48 bytes are three planes of 16, red at 0, green at 16 and blue at 32. The 0xEE fill is
    // a value no source pixel produces.
    std::vector<uint8_t> planes(48, 0xEE);
    vb.CopyFromInputBufferWithRGBPlanar(planes.data(), planes.size(), c.rotation);
    EXPECT_EQ(planes[0], 10 * c.src_x + c.src_y) << "red, rotation " << c.rotation;
    EXPECT_EQ(planes[16], c.src_y) << "green, rotation " << c.rotation;
    EXPECT_EQ(planes[32], c.src_x) << "blue, rotation " << c.rotation;
    EXPECT_EQ(planes[1], 10 * c.src_x1 + c.src_y1) << "rotation " << c.rotation;
  }
  // One byte less than the 48 needed is enough for the copy to be refused, so even the first byte
  // must keep its fill.
  std::vector<uint8_t> short_planes(47, 0xEE);
  vb.CopyFromInputBufferWithRGBPlanar(short_planes.data(), short_planes.size(), 0);
  EXPECT_EQ(short_planes[0], 0xEE) << "a destination too short must not be written";
}

// --- the background process -----------------------------------------------------

// The picture reader for the tests: refuses PNG and missing files the way
// the image-file reader does, and "decodes" anything else into flat
// pictures (portrait luma 50, landscape luma 200).
std::atomic<int> g_reads{0};
int32_t TestImageReader(int32_t width, int32_t height, const char* path, uint8_t* portrait,
                        uint8_t* landscape) {
  // Counted before the file is opened, so that refused pictures count as reads too; the PNG test
  // relies on this.
  g_reads.fetch_add(1);
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return kImageReaderOpenFailed;
  unsigned char head[8] = {};
  const size_t n = std::fread(head, 1, sizeof(head), f);
  std::fclose(f);
  // All 8 signature bytes must be present and match. A shorter file is not taken for a PNG and
  // yields the flat pictures.
  if (n == 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return kImageReaderNotJpeg;
  // Each output is I420: `luma` bytes of Y, then luma / 2 bytes for U and V together, set to the
  // neutral 128. Both orientations are filled in one call.
  const size_t luma = static_cast<size_t>(width) * height;
  std::memset(portrait, 50, luma);
  std::memset(portrait + luma, 128, luma / 2);
  std::memset(landscape, 200, luma);
  std::memset(landscape + luma, 128, luma / 2);
  return 0;
}

// Keeps every report as one "key:text" string in order of arrival. The vectors have no lock, so a
// test reads them only after the queued reports are delivered and the callback is removed.
class RecordingReports : public TraceReportCallback {
 public:
  void OnOpsMsg(const char* name, const char* text) override {
    ops.push_back(std::string(name) + ":" + text);
  }
  void OnDotMsg(const char* id, const char* json) override {
    dots.push_back(std::string(id) + ":" + json);
  }
  std::vector<std::string> ops;
  std::vector<std::string> dots;
};

class BackgroundProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gfx::GpuDeviceSetCpuBacked(true);
    SetBackgroundImageReader(&TestImageReader);
    // The counter is a global and would otherwise carry over reads from an earlier test.
    g_reads.store(0);
  }
  void TearDown() override {
    SetBackgroundImageReader(nullptr);
    UnloadSegResources();
    gfx::GpuDeviceSetCpuBacked(false);
  }
  // Unloads first, so a test gets the mask it asks for and not that of a model loaded before. The
  // model goes through a real file in the temporary directory, since loading takes a path.
  void LoadModel(onnx_test_model::MaskKind mask) {
    UnloadSegResources();
    onnx_test_model::ModelOptions options;
    options.mask = mask;
    const std::string path = dir_.File("segment_model.onnx");
    ASSERT_TRUE(onnx_test_model::WriteFile(path, onnx_test_model::BuildModel(options)));
    ASSERT_EQ(LoadSegResources(path.c_str(), dir_.path().c_str(), kSegModeCpuOnly), 0);
  }
  // Writing the same name again replaces the contents and returns the same path, which is how a
  // test can present an unchanged path to the process.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  rtc_testing::TempDir dir_{"bg_test"};
};

// A frame with a dark left and a light right half and a skin-like tint.
Nv12 HalfAndHalf(int32_t w, int32_t h) {
  // U 120 and V 140 differ from each other and from the neutral 128 of the test pictures, so
  // swapped or replaced chroma shows up in a comparison.
  return MakeNv12(
      w, h, [w](int32_t x, int32_t) { return static_cast<uint8_t>(x < w / 2 ? 40 : 220); }, 120,
      140);
}

// With a mask that is all person nothing of the background may show, so the output must match the
// input byte for byte in both modes, upright and turned.
TEST_F(BackgroundProcessTest, PersonEverywhereKeepsTheFrameExactly) {
  LoadModel(onnx_test_model::MaskKind::kPerson);
  // One process serves all four frames; a new one per frame would start without the picture read
  // before and spoil the read count.
  BackgroundProcess process(7);
  ASSERT_EQ(process.InitFixedPara(), kBgOk);
  for (int32_t mode : {kVbModeBlur, kVbModeReplace}) {
    for (int32_t rotation : {0, 90}) {
      PixelBufferFrame frame;
      const Nv12 picture = HalfAndHalf(64, 48);
      LoadFrame(frame, picture, rotation);
      // The file is rewritten on every round under the same path. Only the two replace rounds need
      // it, and the second finds path and size unchanged, which leaves one read.
      const std::string jpeg = File("bg.jpg", "\xff\xd8\xff\xe0 not really a picture");
      ASSERT_EQ(process.ProcessFrame(frame, mode, jpeg.c_str()), kBgOk) << mode;
      const Nv12 out = ReadFrame(frame);
      EXPECT_EQ(out.y, picture.y) << "mode " << mode << " rotation " << rotation;
      EXPECT_EQ(out.uv, picture.uv) << "mode " << mode << " rotation " << rotation;
    }
  }
  EXPECT_EQ(g_reads.load(), 1) << "the picture is read once for its path and size";
}

// With a mask of nobody the whole output is background, so the blur can be measured directly on
// the luma step between 40 and 220.
TEST_F(BackgroundProcessTest, NobodyShowsTheBlurredPicture) {
  LoadModel(onnx_test_model::MaskKind::kNobody);
  BackgroundProcess process(7);
  ASSERT_EQ(process.InitFixedPara(), kBgOk);
  PixelBufferFrame frame;
  const int32_t w = 192;
  const int32_t h = 96;
  LoadFrame(frame, HalfAndHalf(w, h));
  ASSERT_EQ(process.ProcessFrame(frame, kVbModeBlur, nullptr), kBgOk);
  Nv12 out = ReadFrame(frame);
  // Column 2 is 94 columns away from the step at 96, so only the flat dark level should contribute
  // there.
  EXPECT_NEAR(out.Y(2, h / 2), 40, 4) << "far from the edge the blur keeps the level";
  EXPECT_NEAR(out.Y(w - 3, h / 2), 220, 4);
  // Column 96 is the first light one and would be 220 without blur. An even mix of both sides is
  // (40 + 220) / 2 = 130, in the middle of the accepted range.
  const int at_edge = out.Y(w / 2, h / 2);
  EXPECT_GT(at_edge, 80) << "the edge must be blurred";
  EXPECT_LT(at_edge, 180) << "the edge must be blurred";
  for (int32_t x = 1; x < w; ++x) {
    // The 2 added levels tolerate small rounding dips between neighbours while still catching
    // banding or a ringing edge.
    EXPECT_GE(out.Y(x, h / 2) + 2, out.Y(x - 1, h / 2)) << "the blurred edge rises smoothly";
  }
  EXPECT_NEAR(out.U(10, 10), 120, 3);
  EXPECT_NEAR(out.V(10, 10), 140, 3);
  EXPECT_EQ(process.ReplaceBufferSize(), 0) << "blur mode never makes replacement buffers";
  EXPECT_EQ(g_reads.load(), 0) << "blur mode never reads a file";
}

// The nobody mask is chosen on purpose: if one of these modes did composite, the background would
// replace the whole picture and the comparison would fail.
TEST_F(BackgroundProcessTest, ModesOtherThanBlurAndReplaceLeaveTheFrame) {
  LoadModel(onnx_test_model::MaskKind::kNobody);
  BackgroundProcess process(7);
  ASSERT_EQ(process.InitFixedPara(), kBgOk);
  const Nv12 picture = HalfAndHalf(192, 96);
  for (int32_t mode : {0, 3, -1}) {
    PixelBufferFrame frame;
    LoadFrame(frame, picture);
    EXPECT_EQ(process.ProcessFrame(frame, mode, nullptr), kBgOk) << mode;
    const Nv12 out = ReadFrame(frame);
    EXPECT_EQ(out.y, picture.y) << "mode " << mode;
    EXPECT_EQ(out.uv, picture.uv) << "mode " << mode;
  }
  EXPECT_EQ(g_reads.load(), 0);
}

// The steps share one process and build on each other, so their order matters: `reads` is the
// running total, not the count for the step.
TEST_F(BackgroundProcessTest, ReplacementFollowsOrientationAndSize) {
  LoadModel(onnx_test_model::MaskKind::kNobody);
  BackgroundProcess process(7);
  ASSERT_EQ(process.InitFixedPara(), kBgOk);
  const std::string jpeg = File("bg.jpg", "\xff\xd8\xff\xe0 flat picture");
  struct Step {
    const char* name;
    int32_t w, h, rotation;
    int reads;
    int32_t buffer;
    int luma;  // the background the frame shows
  };
  // The buffer sizes are I420 bytes: 1280 * 720 * 3 / 2 = 1382400 and 640 * 360 * 3 / 2 = 345600.
  // Rotation 90 has to pick the portrait picture, luma 50, from the pair already read.
  const Step steps[] = {
      {"landscape 1280x720", 1280, 720, 0, 1, 1382400, 200},
      {"turned to portrait: no new read", 1280, 720, 90, 1, 1382400, 50},
      {"back to landscape", 1280, 720, 0, 1, 1382400, 200},
      {"new size: read again", 640, 360, 0, 2, 345600, 200},
  };
  for (const Step& s : steps) {
    PixelBufferFrame frame;
    LoadFrame(frame, HalfAndHalf(s.w, s.h), s.rotation);
    ASSERT_EQ(process.ProcessFrame(frame, kVbModeReplace, jpeg.c_str()), kBgOk) << s.name;
    EXPECT_EQ(g_reads.load(), s.reads) << s.name;
    EXPECT_EQ(process.ReplaceBufferSize(), s.buffer) << s.name;
    Nv12 out = ReadFrame(frame);
    // Neither 50 nor 200 occurs in the source frame, whose luma is 40 or 220, so a corner left
    // uncomposited cannot pass.
    EXPECT_EQ(out.Y(5, 5), s.luma) << s.name;
    EXPECT_EQ(out.Y(s.w - 5, s.h - 5), s.luma) << s.name;
  }
}

TEST_F(BackgroundProcessTest, UnusablePictureIsReportedOnceThenZeroFilled) {
  // Reports reach the callback through the trace instance; its writer
  // thread is not needed and must not be left running: other tests drain
  // the process-wide trace themselves.
  ASSERT_NE(TraceImpl::Instance(), nullptr);
  SetOpsReportEnabled(true);
  RecordingReports reports;
  ASSERT_EQ(Trace::SetTraceReportCallback(&reports), 0);
  LoadModel(onnx_test_model::MaskKind::kNobody);
  BackgroundProcess process(42);
  ASSERT_EQ(process.InitFixedPara(), kBgOk);
  // The PNG signature makes the test reader answer kImageReaderNotJpeg, although the file exists
  // and opens.
  const std::string png = File("bg.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
  std::vector<int32_t> results;
  Nv12 last;
  // Only the first frame may report the failure. The next two bring the same path and size, so
  // they neither read the file again nor fail.
  for (int frame_index = 0; frame_index < 3; ++frame_index) {
    PixelBufferFrame frame;
    LoadFrame(frame, HalfAndHalf(64, 48));
    results.push_back(process.ProcessFrame(frame, kVbModeReplace, png.c_str()));
    last = ReadFrame(frame);
  }
  // Reports are queued, so they are delivered while the callback is still set. It is then removed
  // before the assertions, which may leave the test early and destroy the local `reports`.
  ASSERT_TRUE(engine_test_waits::DeliverQueuedReports());
  Trace::SetTraceReportCallback(nullptr);
  SetOpsReportEnabled(false);
  EXPECT_EQ(results, (std::vector<int32_t>{kBgImageType, kBgOk, kBgOk}));
  ASSERT_EQ(reports.ops.size(), 1u);
  EXPECT_EQ(reports.ops[0], "BACK_GROUND_TAG:OXE_V_BG_ERROR_IMG_TYPE");
  ASSERT_EQ(reports.dots.size(), 1u);
  EXPECT_NE(reports.dots[0].find("4014:"), std::string::npos);
  // 42 is the id given to the BackgroundProcess above, which must reach the report as its stream
  // id.
  for (const char* field : {"\"errorCode\"", "5801", "\"streamId\"", "42", "OXE_V_BG_ERROR_IMG_TYPE"}) {
    EXPECT_NE(reports.dots[0].find(field), std::string::npos) << field << " in " << reports.dots[0];
  }
  EXPECT_EQ(last.Y(5, 5), 0) << "later frames composite over the zero-filled buffers";
  EXPECT_EQ(g_reads.load(), 1);

  struct Case {
    int32_t reader;
    int32_t mapped;
  };
  // The three named reader results have their own background codes; other values, here -8 and 0,
  // pass through unchanged.
  const Case cases[] = {{kImageReaderOpenFailed, kBgImagePath},
                        {kImageReaderNotJpeg, kBgImageType},
                        {kImageReaderEmptyPicture, kBgImageSize},
                        {-8, -8},
                        {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(process.ConvertImageReaderRetStatus(c.reader), c.mapped);
}

// Setting up the process does not need the model, so InitFixedPara succeeds; the lack of it shows
// in each ProcessFrame, which must leave the luma as it was.
TEST_F(BackgroundProcessTest, WithoutTheModelEveryFrameFailsUntouched) {
  BackgroundProcess process(1);
  ASSERT_EQ(process.InitFixedPara(), kBgOk);
  for (int i = 0; i < 3; ++i) {
    PixelBufferFrame frame;
    const Nv12 picture = HalfAndHalf(32, 32);
    LoadFrame(frame, picture);
    EXPECT_EQ(process.ProcessFrame(frame, kVbModeBlur, nullptr), kBgFailed);
    EXPECT_EQ(ReadFrame(frame).y, picture.y);
  }
}

TEST_F(BackgroundProcessTest, SetUpFailsWithoutGpuOrPipelines) {
  {
    // Hiding one shader function makes pipeline creation fail while the device itself is present.
    // The switch is global, so it is set back before the block ends.
    gfx::GpuShaderLibraryHideFunction("blurImgComputeShader", true);
    vci_testing::TraceLines trace;
    BackgroundProcess process(1);
    EXPECT_EQ(process.InitFixedPara(), kMetalPassSetupFailed);
    EXPECT_TRUE(trace.Saw("failed to Init for m_metalVbInst!"));
    gfx::GpuShaderLibraryHideFunction("blurImgComputeShader", false);
  }
  // The shader is available again here, so this second failure comes from the missing device
  // alone.
  gfx::GpuDeviceSetCpuBacked(false);
  BackgroundProcess process(1);
  EXPECT_EQ(process.InitFixedPara(), kMetalPassSetupFailed);
}

}  // namespace
}  // namespace virtual_background_test
