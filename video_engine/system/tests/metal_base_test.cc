// The GPU device and the filter base: coordinate tables, mirror and crop
// maths, the dirty flag, and what happens without a GPU (the default here),
// without a shader library or without a command queue.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gpu_device.h"
#include "platform/graphics/gpu_texture.h"
#include "video_engine/system/metal_base.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace metal_base_test {
namespace {

namespace gfx = platform::graphics;
using oxe_engine::MetalBase;
using oxe_engine::MetalDevice;

// Checks the filter base's coordinate maths and the conditions under which a GPU device is usable.
// TestFilter supplies trivial Setup and Process methods, and LoadTable copies a rotation table
// into its coordinates, so that mirror and crop start from known values. Coordinates are eight
// floats, four x,y pairs. The device is a process-wide instance that depends on the platform's GPU
// switches, so the device tests set the switches first, then rebuild the device, and use a filter
// after that.
class TestFilter : public MetalBase {
 public:
  TestFilter() : MetalBase(0, 640, 360) {}
  int32_t Setup() override { return oxe_engine::kMetalOk; }
  int32_t Process(oxe_engine::PixelBufferFrame&) override { return oxe_engine::kMetalOk; }
  int32_t Process(oxe_engine::TexturesArray&) override { return oxe_engine::kMetalOk; }
  void LoadTable(int32_t rotation) {
    std::memcpy(MutableTextureCoords(), GetRotationVertices(rotation),
                sizeof(float) * oxe_engine::kMetalCoordCount);
  }
};

// Copies the values out, so that comparisons go by content and a failure prints the numbers. The
// pointer must lead to at least eight floats.
std::vector<float> Coords(const float* c) { return std::vector<float>(c, c + 8); }

using Lines = vci_testing::TraceLines;

// Puts the platform's GPU back to "none" and rebuilds the device after each
// test, so no test leaks a device into another.
class MetalDeviceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    gfx::GpuDeviceSetCpuBacked(false);
    gfx::GpuBundleSetShaderLibraryPresent(false);
    gfx::GpuSetCommandQueueFailing(false);
    // Comes after the switches are put back, because the rebuild reads them; in the other order
    // the next test would inherit this test's GPU.
    MetalDevice::RebuildForTesting();
  }
};

// Rotations other than 0, 90, 180 and 270 get the table of 0. Negative angles are not wrapped
// either: -90 gives the table of 0, not that of 270.
TEST(MetalBaseGeometry, RotationTablesAndUnknownRotations) {
  struct Case {
    int32_t rotation;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {0, {0, 0, 1, 0, 0, 1, 1, 1}},   {90, {0, 1, 0, 0, 1, 1, 1, 0}},
      {180, {1, 1, 0, 1, 1, 0, 0, 0}}, {270, {1, 0, 1, 1, 0, 0, 0, 1}},
      {45, {0, 0, 1, 0, 0, 1, 1, 1}},  {-90, {0, 0, 1, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Coords(MetalBase::GetRotationVertices(c.rotation)), c.expected)
        << "rotation " << c.rotation;
  }
}

// A flip replaces a coordinate with 1 minus itself: in the table of 0 the first corner (0,0)
// becomes (1,0) for x and (0,1) for y. The axis follows the frame rotation, y for 90 and 270, x
// for 0 and 180; the display rotation stays 0 throughout.
TEST(MetalBaseGeometry, MirrorFlipsTheAxisTheFrameRotationSelects) {
  struct Case {
    const char* name;
    uint8_t mirror;
    int32_t frameRotation;
    std::vector<float> expected;  // from the table of 0
  };
  const Case cases[] = {
      {"mirror off leaves the table", 0, 90, {0, 0, 1, 0, 0, 1, 1, 1}},
      {"upright frame flips x", 1, 0, {1, 0, 0, 0, 1, 1, 0, 1}},
      {"quarter turn flips y", 1, 90, {0, 1, 1, 1, 0, 0, 1, 0}},
      {"three quarters flips y", 1, 270, {0, 1, 1, 1, 0, 0, 1, 0}},
      {"half turn flips x", 1, 180, {1, 0, 0, 0, 1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    TestFilter filter;
    filter.SetMirror(c.mirror);
    filter.SetRotation(0, c.frameRotation);
    // ApplyMirror works on the coordinates in place, so the table is loaded right before it.
    filter.LoadTable(0);
    filter.ApplyMirror();
    EXPECT_EQ(Coords(filter.TextureCoords()), c.expected) << c.name;
  }
}

TEST(MetalBaseGeometry, CropMarginMovesOneAxisInward) {
  TestFilter filter;
  filter.LoadTable(0);
  // With true the margin applies to x: 0 moves to 0.1 and 1 to 0.9. The comparison needs no
  // tolerance, because 1.0f - 0.1f rounds to the same float as 0.9f.
  filter.SetTextureCropMargin(0.1f, true);
  EXPECT_EQ(Coords(filter.TextureCoords()),
            (std::vector<float>{0.1f, 0, 0.9f, 0, 0.1f, 1, 0.9f, 1}))
      << "x values 0.1, 0.9, 0.1, 0.9; y untouched";
  // Loading a table again drops the first crop, which would otherwise add to this one. With false
  // y moves: 1 becomes 0.75 and 0 becomes 0.25, while x stays.
  filter.LoadTable(90);
  filter.SetTextureCropMargin(0.25f, false);
  EXPECT_EQ(Coords(filter.TextureCoords()),
            (std::vector<float>{0, 0.75f, 0, 0.25f, 1, 0.75f, 1, 0.25f}));
}

TEST(MetalBaseGeometry, SettersMarkDirtyOnlyOnChange) {
  TestFilter filter;
  EXPECT_TRUE(filter.CoordsDirty()) << "a new filter must compute its coordinates";
  filter.ClearCoordsDirty();
  // These are the values a new filter starts with, so none of the three calls may set the flag
  // again.
  filter.SetMirror(0);
  filter.SetRotation(0, 0);
  filter.SetDisplayMode(oxe_engine::kMetalDisplayModeFill);
  EXPECT_FALSE(filter.CoordsDirty()) << "setting the current values changes nothing";
  const struct {
    const char* name;
    void (*change)(TestFilter&);
  } changes[] = {
      {"mirror", [](TestFilter& f) { f.SetMirror(1); }},
      {"display rotation", [](TestFilter& f) { f.SetRotation(90, 0); }},
      {"frame rotation", [](TestFilter& f) { f.SetRotation(0, 270); }},
      {"display mode", [](TestFilter& f) { f.SetDisplayMode(oxe_engine::kMetalDisplayModeFit); }},
  };
  for (const auto& change : changes) {
    // A fresh filter per row keeps one change from hiding another. It starts dirty, so the flag is
    // cleared first, or the check would pass without the setter doing anything.
    TestFilter f;
    f.ClearCoordsDirty();
    change.change(f);
    EXPECT_TRUE(f.CoordsDirty()) << change.name;
  }
}

// The instance exists even without a GPU, so code that wants to draw has to test GetDevice, not
// Instance. The render type and the optimal flow flag still answer, while each step that needs the
// GPU returns kMetalNotAvailable and leaves its object null.
TEST_F(MetalDeviceTest, WithoutGpuEveryGpuPathIsNotAvailable) {
  MetalDevice::RebuildForTesting();
  MetalDevice* device = MetalDevice::Instance();
  EXPECT_EQ(device->GetDevice(), nullptr) << "the stand-in has no GPU by default";
  EXPECT_EQ(device->GetRenderType(), oxe_engine::kRenderTypeMetal);
  EXPECT_EQ(device->IsOptimalFlowEnabled(), 1);
  TestFilter filter;
  EXPECT_EQ(filter.CreateRenderPipelineState(), oxe_engine::kMetalNotAvailable);
  EXPECT_EQ(filter.PipelineState(), nullptr);
  EXPECT_EQ(filter.UpdateVertexCoordBuffer(), oxe_engine::kMetalNotAvailable);
  EXPECT_EQ(filter.UpdateTextureCoordBuffer(), oxe_engine::kMetalNotAvailable);
  EXPECT_EQ(filter.VertexBuffer(), nullptr);
}

// The device is usable as a whole or not at all. In the second row the shader library is present,
// yet GetLibrary answers null as well, because the command queue was refused.
TEST_F(MetalDeviceTest, DeviceNeedsQueueAndShaderLibrary) {
  struct Case {
    const char* name;
    bool library;
    bool queueFails;
    bool usable;
    const char* trace;
  };
  const Case cases[] = {
      {"no shader library in the bundle", false, false, false, "Error: metallib not found"},
      {"command queue refused", true, true, false, "Error: newCommandQueue failed"},
      {"queue and library", true, false, true, nullptr},
  };
  for (const Case& c : cases) {
    // Stands before the rebuild so that lines traced while the device is being set up are caught,
    // and inside the loop so that each row sees its own.
    Lines lines;
    gfx::GpuDeviceSetCpuBacked(true);
    gfx::GpuBundleSetShaderLibraryPresent(c.library);
    gfx::GpuSetCommandQueueFailing(c.queueFails);
    MetalDevice::RebuildForTesting();
    MetalDevice* device = MetalDevice::Instance();
    EXPECT_EQ(device->GetDevice() != nullptr, c.usable) << c.name;
    EXPECT_EQ(device->GetLibrary() != nullptr, c.usable) << c.name;
    if (c.trace != nullptr) {
      EXPECT_TRUE(lines.Saw(c.trace)) << c.name;
    }
    TestFilter filter;
    EXPECT_EQ(filter.CreateRenderPipelineState() == oxe_engine::kMetalOk, c.usable) << c.name;
  }
}

TEST_F(MetalDeviceTest, UsableDeviceBuildsPipelineAndLabelledBuffers) {
  gfx::GpuDeviceSetCpuBacked(true);
  gfx::GpuBundleSetShaderLibraryPresent(true);
  MetalDevice::RebuildForTesting();
  TestFilter filter;
  ASSERT_EQ(filter.CreateRenderPipelineState(), oxe_engine::kMetalOk);
  EXPECT_EQ(gfx::GpuRenderPipelineStatePixelFormat(filter.PipelineState()),
            gfx::kGpuPixelFormatBGRA8Unorm);
  // The table has to be in place before the buffer update, which uploads the coordinates held at
  // that moment.
  filter.LoadTable(180);
  ASSERT_EQ(filter.UpdateVertexCoordBuffer(), oxe_engine::kMetalOk);
  ASSERT_EQ(filter.UpdateTextureCoordBuffer(), oxe_engine::kMetalOk);
  // Eight floats of four bytes each.
  EXPECT_EQ(gfx::GpuBufferLength(filter.VertexBuffer()), 32u);
  EXPECT_STREQ(gfx::GpuBufferLabel(filter.VertexBuffer()), "vertex coor buffer");
  EXPECT_STREQ(gfx::GpuBufferLabel(filter.TextureCoordBuffer()), "texture coor buffer");
  EXPECT_EQ(std::memcmp(gfx::GpuBufferContents(filter.TextureCoordBuffer()),
                        MetalBase::GetRotationVertices(180), 32),
            0)
      << "the buffer holds the coordinates as they were";
  // The flag lives in the shared device; the fixture's rebuild follows, and
  // WithoutGpuEveryGpuPathIsNotAvailable expects 1 after such a rebuild.
  MetalDevice::Instance()->SetOptimalFlowEnabled(0);
  EXPECT_EQ(MetalDevice::Instance()->IsOptimalFlowEnabled(), 0);
}

}  // namespace
}  // namespace metal_base_test
