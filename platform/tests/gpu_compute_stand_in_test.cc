// The GPU compute and draw stand-in: nothing without a device, images over
// pixel buffers share their memory, a dispatch runs every thread of its
// grid, a draw covers each pixel of the viewport once with coordinates
// interpolated at pixel centres, plane textures are staged in and (when
// written) out, and a function the library lacks fails pipeline creation.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"

namespace gpu_compute_stand_in_test {
namespace {

namespace gfx = platform::graphics;

// Turns the CPU-backed device on for one test and off again afterwards, so that tests which expect
// no device do not inherit it. The device is asked for on each use and no pointer is kept across
// the switch.
class GpuOn : public ::testing::Test {
 protected:
  void SetUp() override { gfx::GpuDeviceSetCpuBacked(true); }
  void TearDown() override { gfx::GpuDeviceSetCpuBacked(false); }
  gfx::GpuDevice* device() { return gfx::GpuDeviceShared(); }
};

// Test library: a counting compute function, a coordinate-writing draw.
std::vector<uint32_t>* g_hits = nullptr;

// Expects the target in slot 0 and the source in slot 1. The grid may be larger than the target,
// so a thread outside it only records a marker and leaves both textures alone. Recording is
// optional: with g_hits null the function just copies and adds.
void CountThread(const gfx::GpuComputeArgs& args, uint32_t x, uint32_t y) {
  const gfx::GpuImageView& out = args.textures[0];
  if (x >= static_cast<uint32_t>(out.width) || y >= static_cast<uint32_t>(out.height)) {
    // Cannot be mistaken for a real position here: the largest one in a 5 x 3 image is 2 * 65536 +
    // 4 = 131076.
    if (g_hits != nullptr) g_hits->push_back(0xFFFFFFFFu);
    return;
  }
  gfx::GpuFloat4 v = gfx::GpuRead(args.textures[1], x, y);
  // One step of an 8-bit channel, so a source byte of 140 is stored as 141.
  v.x = v.x + 1.0f / 255.0f;
  gfx::GpuWrite(out, x, y, v);
  if (g_hits != nullptr) g_hits->push_back(y * 65536u + x);
}

// Reads buffer 0 as packed x, y pairs, so vertex 1 takes floats 2 and 3. Clip space has y pointing
// up and texture space down, hence the flipped v: (-1, 1) becomes (0, 0) and (1, -1) becomes (1,
// 1).
gfx::GpuVertexOut QuadVertex(const gfx::GpuBufferView* buffers, uint32_t id) {
  const auto* pos = static_cast<const float*>(buffers[0].data);
  gfx::GpuVertexOut out;
  out.position[0] = pos[2 * id];
  out.position[1] = pos[2 * id + 1];
  out.texcoord[0] = (pos[2 * id] + 1.0f) / 2.0f;
  out.texcoord[1] = (1.0f - pos[2 * id + 1]) / 2.0f;
  return out;
}

// Writes the coordinates as R32 floats: u + 1000 v (exact enough to check).
gfx::GpuFloat4 CoordFragment(const gfx::GpuFragmentArgs&, float u, float v) {
  gfx::GpuFloat4 out;
  // With u between 0 and 1, the factor keeps the two apart in a single channel: in a target 4 rows
  // high, one row is a step of 250.
  out.x = u + 1000.0f * v;
  return out;
}

const gfx::GpuShaderEntry* TestLibraryEntries() {
  // Static, because the caller gets a pointer to the array after this function has returned. Each
  // call fills in the same values again.
  static gfx::GpuShaderEntry entries[3];
  entries[0].name = "countThread";
  entries[0].kind = gfx::GpuFunctionKind::kCompute;
  entries[0].compute = &CountThread;
  entries[1].name = "quadVertex";
  entries[1].kind = gfx::GpuFunctionKind::kVertex;
  entries[1].vertex = &QuadVertex;
  entries[2].name = "coordFragment";
  entries[2].kind = gfx::GpuFunctionKind::kFragment;
  entries[2].fragment = &CoordFragment;
  return entries;
}

gfx::GpuShaderLibrary* TestLibrary(gfx::GpuDevice* device) {
  // The count must match the table in TestLibraryEntries. The library is installed on each call,
  // with or without a device; it is the load that answers null when there is none.
  gfx::GpuBundleInstallShaderLibrary("stand_in_test", "metallib", TestLibraryEntries(), 3);
  return gfx::GpuShaderLibraryLoad(device, "stand_in_test", "metallib");
}

TEST(GpuComputeStandIn, NothingWithoutDevice) {
  // This test does not use the fixture, so it sets the state it depends on itself.
  gfx::GpuDeviceSetCpuBacked(false);
  EXPECT_EQ(gfx::GpuImageCreate(gfx::GpuDeviceShared(), gfx::GpuImageFormat::kR8Unorm, 4, 4, ""),
            nullptr);
  EXPECT_EQ(TestLibrary(gfx::GpuDeviceShared()), nullptr);
  // Both runs stay at their defaults, with no pipeline, target or buffers set, and must still
  // answer with a failure code.
  gfx::GpuComputeRun run;
  EXPECT_EQ(gfx::GpuRunCompute(run), gfx::kGpuRunFailed);
  gfx::GpuDrawRun draw;
  EXPECT_EQ(gfx::GpuRunDraw(draw), gfx::kGpuRunFailed);
}

TEST_F(GpuOn, MissingFunctionFailsPipelineCreation) {
  gfx::GpuShaderLibrary* library = TestLibrary(device());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(gfx::GpuShaderLibraryFind(library, "noSuchFunction"), nullptr);
  // Starts empty, so any text found afterwards was written by the failed creation. The null
  // function stands for what the lookup above answers for an unknown name.
  char error[64] = "";
  EXPECT_EQ(gfx::GpuComputePipelineCreate(device(), nullptr, error, sizeof(error)), nullptr);
  EXPECT_STRNE(error, "");
  gfx::GpuShaderLibraryHideFunction("countThread", true);
  EXPECT_EQ(gfx::GpuShaderLibraryFind(library, "countThread"), nullptr)
      << "a hidden function must be missing from the library";
  // Shown again before the test ends, since the dispatch test looks up the same name.
  gfx::GpuShaderLibraryHideFunction("countThread", false);
  const gfx::GpuShaderEntry* fragment = gfx::GpuShaderLibraryFind(library, "coordFragment");
  // The function exists this time, so its kind alone is the reason for the refusal. A caller that
  // wants no error text passes null and 0.
  EXPECT_EQ(gfx::GpuComputePipelineCreate(device(), fragment, nullptr, 0), nullptr)
      << "a fragment function is not a compute pipeline";
}

TEST_F(GpuOn, DispatchRunsEveryThreadAndWritesThePixelBuffer) {
  gfx::GpuShaderLibrary* library = TestLibrary(device());
  gfx::GpuComputePipeline* pipeline = gfx::GpuComputePipelineCreate(
      device(), gfx::GpuShaderLibraryFind(library, "countThread"), nullptr, 0);
  ASSERT_NE(pipeline, nullptr);
  // A 5 x 3 luma plane with a padded row: the image must follow the stride.
  gfx::PixelBufferLayout layout;
  // Rows of 8 bytes for 5 pixels leave 3 bytes of padding, so pixel (4, 2) lies at byte 2 * 8 + 4
  // = 20. The chroma rows need 3 pairs, 6 bytes, and fit in 8 too.
  layout.bytes_per_row[0] = 8;
  layout.bytes_per_row[1] = 8;
  gfx::PixelBuffer* buffer = gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, 5, 3, &layout);
  gfx::GpuImage* luma = nullptr;
  ASSERT_EQ(gfx::GpuImageCreateFromPixelBuffer(device(), buffer, gfx::GpuImageFormat::kR8Unorm, 5,
                                               3, 0, "y", &luma),
            gfx::kGpuOk);
  gfx::GpuTexture* source = gfx::GpuTextureCreate(device(), 5, 3, 1, "src");
  std::vector<uint8_t> texels(15);
  // Values run from 0 to 140, so adding one cannot hit the ceiling of 255. The source has rows of
  // 5 bytes against the target's 8, which makes a mixed-up stride visible.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>(10 * i);
  gfx::GpuTextureReplaceRegion(source, 0, 0, 5, 3, texels.data(), 5);

  std::vector<uint32_t> hits;
  // Points at a local vector, so it is set back to null right after the run that is counted.
  g_hits = &hits;
  gfx::GpuComputeRun run;
  run.pipeline = pipeline;
  // The slots follow CountThread: 0 is written, 1 is read.
  run.textures[0].image = luma;
  run.textures[1].texture = source;
  run.threads_per_threadgroup = {4, 2, 1};
  // 2 x 2 groups of 4 x 2 threads give a grid of 8 x 4, the smallest whole number of groups that
  // covers 5 x 3.
  run.threadgroups = {2, 2, 1};
  EXPECT_EQ(gfx::GpuRunCompute(run), gfx::kGpuRunOk);
  g_hits = nullptr;
  // Counts the threads outside the image as well: 15 write a pixel and 17 only leave their marker.
  EXPECT_EQ(hits.size(), 8u * 4u) << "every thread of the 8 x 4 grid must run";

  // The plane's address is to be had only under the lock, which is given back before the next run
  // needs the buffer.
  ASSERT_EQ(gfx::PixelBufferLockBaseAddress(buffer), gfx::kPixelBufferOk);
  const uint8_t* plane = gfx::PixelBufferGetBaseAddressOfPlane(buffer, 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      // Target and source are indexed with their own strides: for (4, 2), plane[20] must be
      // texels[14] + 1 = 141.
      EXPECT_EQ(plane[y * 8 + x], texels[y * 5 + x] + 1) << "pixel " << x << "," << y;
    }
    // Threads with x from 5 to 7 did run, so zeros here show that they wrote nothing past the
    // picture's width.
    for (int x = 5; x < 8; ++x) EXPECT_EQ(plane[y * 8 + x], 0) << "row padding must stay";
  }
  gfx::PixelBufferUnlockBaseAddress(buffer);

  run.threads_per_threadgroup = {64, 32, 1};
  EXPECT_EQ(gfx::GpuRunCompute(run), gfx::kGpuRunFailed) << "2,048 threads exceed a group";
  // Back to the size that worked, so that the lock is the only thing left to make the next run
  // fail.
  run.threads_per_threadgroup = {4, 2, 1};
  // The failure is set on the buffer beneath the image. The run does not pass the -3 on; it
  // answers its own kGpuRunFailed.
  gfx::PixelBufferSetLockFailure(buffer, -3);
  EXPECT_EQ(gfx::GpuRunCompute(run), gfx::kGpuRunFailed) << "an unlockable target fails the run";
  gfx::PixelBufferSetLockFailure(buffer, 0);

  gfx::GpuImageRelease(luma);
  gfx::PixelBufferRelease(buffer);
  gfx::GpuTextureRelease(source);
  gfx::GpuComputePipelineRelease(pipeline);
}

TEST_F(GpuOn, DrawCoversTheViewportAtPixelCentres) {
  gfx::GpuShaderLibrary* library = TestLibrary(device());
  gfx::GpuDrawPipeline* pipeline = gfx::GpuDrawPipelineCreate(
      device(), gfx::GpuShaderLibraryFind(library, "quadVertex"),
      gfx::GpuShaderLibraryFind(library, "coordFragment"), gfx::GpuImageFormat::kR32Float, nullptr,
      0);
  ASSERT_NE(pipeline, nullptr);
  // Width and height differ, so swapped axes cannot pass unnoticed.
  const int w = 6;
  const int h = 4;
  gfx::GpuImage* target = gfx::GpuImageCreate(device(), gfx::GpuImageFormat::kR32Float, w, h, "t");
  // Corners as x, y pairs: top left, top right, bottom left, bottom right.
  const float quad[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
  gfx::GpuDrawRun run;
  run.pipeline = pipeline;
  run.target.image = target;
  // CoordFragment gives no negative value for this quad, so -1 marks a pixel the draw did not
  // touch.
  run.clear_color.x = -1.0f;
  run.vertex_buffers[0].bytes = quad;
  run.vertex_buffers[0].length = sizeof(quad);
  run.viewport = {0, 0, static_cast<double>(w), static_cast<double>(h)};
  ASSERT_EQ(gfx::GpuRunDraw(run), gfx::kGpuRunOk);
  std::vector<float> out(w * h);
  ASSERT_EQ(gfx::GpuImageGetBytes(target, out.data(), w * 4, 0, 0, w, h), gfx::kGpuOk);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The half places the sample at the pixel's centre: pixel (0, 0) of 6 x 4 gives 0.5 / 6 +
      // 1000 * 0.5 / 4 = 125.083, where sampling at its corner would give 0.
      const float expected = (x + 0.5f) / w + 1000.0f * (y + 0.5f) / h;
      // The largest value is about 875.9, where neighbouring floats lie some 0.00006 apart. The
      // tolerance absorbs that and is still far below the 1/6 between two columns.
      EXPECT_NEAR(out[y * w + x], expected, 1e-3) << "pixel " << x << "," << y;
    }
  }
  // A viewport on the right half leaves the left half at the clear colour.
  run.viewport = {3, 0, 3, static_cast<double>(h)};
  ASSERT_EQ(gfx::GpuRunDraw(run), gfx::kGpuRunOk);
  gfx::GpuImageGetBytes(target, out.data(), w * 4, 0, 0, w, h);
  // The first draw left 125.083 here, so -1 also shows that a run clears the whole target and not
  // just its viewport.
  EXPECT_EQ(out[0], -1.0f);
  // Coordinates start afresh at the viewport's edge: column 3 is the first of 3, so u is 0.5 / 3 =
  // 0.167, not the 3.5 / 6 = 0.583 of the full-width draw.
  EXPECT_NEAR(out[3], 0.5f / 3 + 1000.0f * 0.5f / h, 1e-3);
  // A target of another format than the pipeline's is refused.
  gfx::GpuImage* bgra = gfx::GpuImageCreate(device(), gfx::GpuImageFormat::kBGRA8Unorm, w, h, "");
  run.target.image = bgra;
  EXPECT_EQ(gfx::GpuRunDraw(run), gfx::kGpuRunFailed);
  gfx::GpuImageRelease(bgra);
  gfx::GpuImageRelease(target);
  gfx::GpuDrawPipelineRelease(pipeline);
}

TEST_F(GpuOn, TexelFormatsReadAndWriteAsOnTheGpu) {
  struct Case {
    const char* name;
    gfx::GpuImageFormat format;
    uint8_t bytes[4];
    gfx::GpuFloat4 expected;
  };
  // Channels a format lacks read as 0, and a missing alpha as 1. The bytes are only 0 and 255,
  // which convert to exactly 0 and 1, so the results can be compared without a tolerance.
  const Case cases[] = {
      {"R8", gfx::GpuImageFormat::kR8Unorm, {255, 0, 0, 0}, {1, 0, 0, 1}},
      {"RG8", gfx::GpuImageFormat::kRG8Unorm, {0, 255, 0, 0}, {0, 1, 0, 1}},
      {"BGRA8 stores blue first", gfx::GpuImageFormat::kBGRA8Unorm, {255, 0, 0, 255}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    uint8_t texel[4] = {c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]};
    gfx::GpuImageView view;
    // The view is put together by hand over a local texel, with no image or buffer behind it.
    view.data = texel;
    view.width = 1;
    view.height = 1;
    view.bytes_per_row = 4;
    view.format = c.format;
    const gfx::GpuFloat4 read = gfx::GpuRead(view, 0, 0);
    EXPECT_EQ(read.x, c.expected.x) << c.name;
    EXPECT_EQ(read.y, c.expected.y) << c.name;
    EXPECT_EQ(read.z, c.expected.z) << c.name;
    EXPECT_EQ(read.w, c.expected.w) << c.name;
    uint8_t written[4] = {0, 0, 0, 0};
    // Same view, but now over a zeroed texel, so the write has to reproduce the bytes the value
    // was read from.
    view.data = written;
    gfx::GpuWrite(view, 0, 0, read);
    // Compares only the bytes that belong to the format; the filled-in 0 and 1 have no place in an
    // R8 or RG8 texel.
    EXPECT_EQ(std::memcmp(written, c.bytes, gfx::GpuImageFormatBytes(c.format)), 0) << c.name;
  }
}

TEST_F(GpuOn, ImagesOverPixelBuffersCheckTheirPlane) {
  gfx::PixelBuffer* nv12 = gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, 8, 4, nullptr);
  gfx::PixelBuffer* mask = gfx::PixelBufferCreate(gfx::kPixelFormatFloat32Mask, 8, 4, nullptr);
  gfx::GpuImage* image = nullptr;
  // The chroma plane of an 8 x 4 NV12 buffer holds 4 x 2 pairs. The height of 2 fits, so the width
  // alone causes the refusal.
  EXPECT_EQ(gfx::GpuImageCreateFromPixelBuffer(device(), nv12, gfx::GpuImageFormat::kRG8Unorm, 5,
                                               2, 1, "", &image),
            gfx::kGpuBadRegion)
      << "5 chroma pairs do not fit a row of 4";
  EXPECT_EQ(gfx::GpuImageCreateFromPixelBuffer(device(), nv12, gfx::GpuImageFormat::kR8Unorm, 8, 4,
                                               2, "", &image),
            gfx::kGpuBadRegion)
      << "NV12 has no plane 2";
  ASSERT_EQ(gfx::GpuImageCreateFromPixelBuffer(device(), mask, gfx::GpuImageFormat::kR32Float, 8,
                                               4, 0, "m", &image),
            gfx::kGpuOk);
  // One reference from creating the buffer and one from the image. Releasing the image must bring
  // the count back to 1.
  EXPECT_EQ(gfx::PixelBufferRetainCount(mask), 2) << "the image holds its buffer";
  const float value = 0.25f;
  // The last pixel, written through the image with a row length of one float.
  ASSERT_EQ(gfx::GpuImageReplaceRegion(image, 7, 3, 1, 1, &value, 4), gfx::kGpuOk);
  gfx::PixelBufferLockBaseAddress(mask);
  float stored = 0;
  // Rows of 8 floats take 32 bytes, so pixel (7, 3) starts at 3 * 32 + 7 * 4 = 124, the last 4 of
  // 128 bytes. This counts on the default layout adding no padding.
  std::memcpy(&stored, gfx::PixelBufferGetBaseAddress(mask) + 3 * 32 + 28, 4);
  gfx::PixelBufferUnlockBaseAddress(mask);
  EXPECT_EQ(stored, value) << "the image must share the buffer's memory";
  gfx::GpuImageRelease(image);
  EXPECT_EQ(gfx::PixelBufferRetainCount(mask), 1);
  gfx::PixelBufferRelease(mask);
  gfx::PixelBufferRelease(nv12);
}

}  // namespace
}  // namespace gpu_compute_stand_in_test
