// GPU passes over camera frames, run on the CPU-backed GPU stand-in:
// resampler geometry (checked exactly) and pictures (loosely), the
// resampler holder's default factory, brightening and face beauty with
// their set-up failures, and the skin-tone table.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/graphics/gpu_compute.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/metal_resample_holder.h"
#include "video_engine/video_processing/metal_brightening.h"
#include "video_engine/video_processing/metal_compute_process.h"
#include "video_engine/video_processing/metal_facebeauty.h"
#include "video_engine/video_processing/metal_gpu_context.h"
#include "video_engine/video_processing/metal_resample.h"
#include "video_engine/video_processing/metal_shader_library.h"
#include "video_engine/video_processing/skin_tone_table.h"
#include "video_engine/video_processing/tests/gpu_test_frames.h"

namespace gpu_passes_test {
namespace {

using namespace oxe_engine;  // NOLINT: the passes under test
using gpu_test_frames::GpuOn;
using gpu_test_frames::LoadFrame;
using gpu_test_frames::MakeNv12;
using gpu_test_frames::Nv12;
using gpu_test_frames::ReadFrame;
namespace gfx = platform::graphics;

// Hides one library function for a scope.
class HiddenFunction {
 public:
  // The name is hidden as soon as the object exists, so it has to be declared before the pass or
  // pipeline that will look the function up.
  explicit HiddenFunction(const char* name) : name_(name) {
    gfx::GpuShaderLibraryHideFunction(name_, true);
  }
  ~HiddenFunction() { gfx::GpuShaderLibraryHideFunction(name_, false); }

 private:
  // Held as a bare pointer and handed over again by the destructor, so the string must outlive the
  // object.
  const char* name_;
};

TEST(ShaderLibrary, HoldsEveryNamedFunctionOfItsKind) {
  GpuOn gpu;
  struct Case {
    const char* name;
    gfx::GpuFunctionKind kind;
  };
  const Case cases[] = {
      {kShaderOneInputVertex, gfx::GpuFunctionKind::kVertex},
      {kShaderPassthroughFragment, gfx::GpuFunctionKind::kFragment},
      {kShaderYuvFullRangeFragment, gfx::GpuFunctionKind::kFragment},
      {kShaderYuvI420Fragment, gfx::GpuFunctionKind::kFragment},
      {kShaderBrighteningCompute, gfx::GpuFunctionKind::kCompute},
      {kShaderFaceBeautyCompute, gfx::GpuFunctionKind::kCompute},
      {kShaderFaceBeautyRender, gfx::GpuFunctionKind::kFragment},
      {kShaderVbPreProcCompute, gfx::GpuFunctionKind::kCompute},
      {kShaderVbReplaceCompute, gfx::GpuFunctionKind::kCompute},
      {kShaderBlurImgCompute, gfx::GpuFunctionKind::kCompute},
      {kShaderVbBlurCompute, gfx::GpuFunctionKind::kCompute},
  };
  for (const Case& c : cases) {
    const gfx::GpuShaderEntry* entry = MetalGpuContext::Function(c.name);
    // Fatal rather than EXPECT, because the next line dereferences the entry.
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->kind, c.kind) << c.name;
  }
  // Switched off by hand so that the lookup can be tried without a device in the same test;
  // GpuOn's destructor merely sets false again.
  gfx::GpuDeviceSetCpuBacked(false);
  EXPECT_EQ(MetalGpuContext::Function(kShaderOneInputVertex), nullptr)
      << "without a device there is no library";
}

// --- resamplers ----------------------------------------------------------------

TEST(MetalResampleGeometry, OutputSizeAndCropFollowTheSource) {
  GpuOn gpu;
  struct Case {
    const char* name;
    int32_t src_w, src_h, rotation;
    int32_t dst_w, dst_h;
    uint8_t mirror;
    int32_t out_w, out_h;
    // Four (x, y) pairs in the order top left, top right, bottom left, bottom right of the output,
    // as the uncropped case 0,0 1,0 0,1 1,1 shows.
    float coords[8];
  };
  // The crop keeps the output's shape. 640x480 into 640x360 keeps 360 of 480 rows, so 60 go at the
  // top and 60 at the bottom: 60/480 = 0.125 and 420/480 = 0.875. For the source turned by 90
  // degrees the same cut falls on its 480 columns, so 0.125 and 0.875 appear as x, and the
  // output's top edge runs along source column 0.125 from y 1 to y 0.
  const Case cases[] = {
      {"640x480 into 640x360 crops rows to 0.125..0.875", 640, 480, 0, 640, 360, 0, 640, 360,
       {0, 0.125f, 1, 0.125f, 0, 0.875f, 1, 0.875f}},
      {"480x640 turned 90 is landscape", 480, 640, 90, 640, 360, 0, 640, 360,
       {0.125f, 1, 0.125f, 0, 0.875f, 1, 0.875f, 0}},
      {"1280x720 into 1280x720 is not cropped", 1280, 720, 0, 1280, 720, 0, 1280, 720,
       {0, 0, 1, 0, 0, 1, 1, 1}},
      {"mirrored flips x", 1280, 720, 0, 1280, 720, 1, 1280, 720, {1, 0, 0, 0, 1, 1, 0, 1}},
      {"portrait source gives a portrait output", 720, 1280, 0, 640, 360, 0, 360, 640,
       {0, 0, 1, 0, 0, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    MetalNV12Resample resample(0, c.dst_w, c.dst_h);
    resample.SetMirror(c.mirror);
    oxe_engine::PixelBufferFrame source;
    oxe_engine::PixelBufferFrame destination;
    // A uniform grey picture is enough, since this test looks at sizes, labels and coordinates and
    // not at pixels.
    LoadFrame(source, MakeNv12(c.src_w, c.src_h, [](int32_t, int32_t) { return 128; }, 128, 128),
              c.rotation);
    // The size is a request on the way in and the result on the way out: the portrait case asks
    // for 640x360 and gets 360x640 back.
    destination.m_width = c.dst_w;
    destination.m_height = c.dst_h;
    ASSERT_EQ(resample.Resample(source, destination), kMetalQuadOk) << c.name;
    EXPECT_EQ(destination.m_width, c.out_w) << c.name;
    EXPECT_EQ(destination.m_height, c.out_h) << c.name;
    EXPECT_EQ(destination.m_imageType, kRawTypeBGRAPixelBuffer) << c.name;
    EXPECT_EQ(gfx::PixelBufferGetWidth(destination.m_pixelBuffer), c.out_w) << c.name;
    // The label reveals which target was drawn into, so a portrait output rendered to the
    // landscape target would fail even if its size were right.
    EXPECT_STREQ(gfx::GpuImageLabel(resample.CurrentTarget()),
                 c.out_w > c.out_h ? "landscapeTexture" : "resampleportraitTexture")
        << c.name;
    for (int i = 0; i < 8; ++i) {
      EXPECT_FLOAT_EQ(resample.TextureCoords()[i], c.coords[i]) << c.name << " coordinate " << i;
    }
  }
}

// Source: rows 60..419 hold a dark left and a light right half, the rest is
// white; a 640x360 fill keeps exactly those rows.
Nv12 BandedSource() {
  return MakeNv12(
      640, 480,
      [](int32_t x, int32_t y) -> uint8_t {
        // The kept rows are (480 - 360) / 2 = 60 up to 419. White at 240 is 80 above the lighter
        // half, so a crop that is off and lets these rows in far exceeds the tolerance of 3 used
        // on the picture.
        if (y < 60 || y >= 420) return 240;
        return x < 320 ? 80 : 160;
      },
      128, 128);
}

TEST(MetalResamplePicture, CropsScalesMirrorsAndConverts) {
  GpuOn gpu;
  MetalNV12Resample resample(0, 640, 360);
  oxe_engine::PixelBufferFrame source;
  oxe_engine::PixelBufferFrame destination;
  LoadFrame(source, BandedSource());
  destination.m_width = 640;
  destination.m_height = 360;
  // One resampler and one destination serve both rounds, so this also checks that a mirror change
  // takes effect on a resampler that has already drawn.
  for (uint8_t mirror : {0, 1}) {
    resample.SetMirror(mirror);
    ASSERT_EQ(resample.Resample(source, destination), kMetalQuadOk);
    const std::vector<uint8_t> bgra = gpu_test_frames::ReadBgra(destination.m_pixelBuffer);
    const int left = mirror ? 160 : 80;
    const int right = mirror ? 80 : 160;
    // Rows start at 2 and stop before 358 to stay off the crop border, where filtering could mix
    // in white. The columns keep 20 pixels from the outer edges and from the seam at 320.
    for (int y = 2; y < 358; y += 7) {
      for (int x : {20, 300, 340, 620}) {
        const uint8_t* px = &bgra[(y * 640 + x) * 4];
        const int expected = x < 320 ? left : right;
        for (int ch = 0; ch < 3; ++ch) {
          // Chroma 128 is neutral, so blue, green and red should all come out near the luma;
          // 128/255 lies only about 0.002 above 0.5, which shifts a channel by less than the
          // tolerance.
          EXPECT_NEAR(px[ch], expected, 3) << "mirror " << int(mirror) << " at " << x << "," << y;
        }
        EXPECT_EQ(px[3], 255);
      }
    }
  }
}

TEST(MetalResamplePicture, I420SourceConvertsToo) {
  GpuOn gpu;
  MetalI420Resample resample(0, 320, 240);
  oxe_engine::PixelBufferFrame source;
  oxe_engine::PixelBufferFrame destination;
  // Y 100, U 128, V 200: red lifted, blue lowered.
  std::vector<uint8_t> i420(320 * 240 * 3 / 2, 128);
  std::memset(i420.data(), 100, 320 * 240);
  // The planes are packed one after another: 76800 bytes of Y, 19200 of U, then V from offset
  // 96000. U keeps the 128 the vector was filled with.
  std::memset(i420.data() + 320 * 240 + 160 * 120, 200, 160 * 120);
  ASSERT_EQ(source.convertVideoBufferToMTLTexture(i420.data(), i420.size(), 0, 320, 240, 0), 0);
  source.m_imageType = kRawTypeI420;
  source.m_width = 320;
  source.m_height = 240;
  destination.m_width = 320;
  destination.m_height = 240;
  ASSERT_EQ(resample.Resample(source, destination), kMetalQuadOk);
  const std::vector<uint8_t> bgra = gpu_test_frames::ReadBgra(destination.m_pixelBuffer);
  // Worked through: y is 0.392 and cv is 0.284, so red is about 0.392 + 0.398 = 0.790, or 201.5 of
  // 255, and green about 0.392 - 0.202 = 0.190, or 48. Blue depends on U, which is neutral, and
  // stays at 100.
  const float y = 100 / 255.0f;
  const float cv = 200 / 255.0f - 0.5f;
  EXPECT_NEAR(bgra[2], std::lround(255 * std::min(1.0f, y + 1.4f * cv)), 3) << "red";
  EXPECT_NEAR(bgra[1], std::lround(255 * (y - 0.711f * cv)), 3) << "green";
  EXPECT_NEAR(bgra[0], 100, 3) << "blue";
}

TEST(MetalResampleHolderDefault, UsesTheGpuResamplersOnlyWithADevice) {
  oxe_engine::PixelBufferFrame source;
  oxe_engine::PixelBufferFrame destination;
  destination.m_width = 640;
  destination.m_height = 360;
  {
    GpuOn gpu;
    // Loaded inside this scope because LoadFrame needs the GPU on to create the plane textures;
    // the frame is used again below with the device off.
    LoadFrame(source, BandedSource());
    MetalResampleHolder holder;
    EXPECT_EQ(holder.Process(source, destination), 0);
    EXPECT_EQ(destination.m_imageType, kRawTypeBGRAPixelBuffer);
    EXPECT_EQ(gfx::PixelBufferGetPixelFormat(destination.m_pixelBuffer), gfx::kPixelFormatBGRA);
  }
  // A fresh holder, so that a resampler obtained while the device was on cannot answer for this
  // call.
  MetalResampleHolder holder;
  destination.m_width = 320;
  destination.m_height = 180;
  EXPECT_EQ(holder.Process(source, destination), kMetalResampleUnavailable)
      << "without a GPU device nothing may claim to have resampled";
  EXPECT_FALSE(holder.HasResampler());
}

TEST(MetalResampleFailure, NoPipelineIsReportedNotHidden) {
  GpuOn gpu;
  // Hidden before the resampler is constructed: the trace is checked right after construction,
  // ahead of any Resample call, so that is where the pipeline is built.
  HiddenFunction hidden(kShaderYuvFullRangeFragment);
  vci_testing::TraceLines trace;
  MetalNV12Resample resample(0, 64, 48);
  EXPECT_TRUE(trace.Saw("create newRenderPipelineStateWithDescriptor failed:"));
  oxe_engine::PixelBufferFrame source;
  oxe_engine::PixelBufferFrame destination;
  LoadFrame(source, MakeNv12(64, 48, [](int32_t, int32_t) { return 9; }, 128, 128));
  destination.m_width = 64;
  destination.m_height = 48;
  EXPECT_EQ(resample.Resample(source, destination), kMetalResampleUnavailable);
  EXPECT_EQ(destination.m_pixelBuffer, nullptr) << "the destination must be left as it was";
}

// --- brightening -------------------------------------------------------------------

Nv12 Ramp(int32_t w, int32_t h) {
  // The factor 7 is odd, so 256 neighbouring columns run through all 256 luma values and the
  // 1280-wide picture covers the whole brightening curve. Chroma 90 and 170 differ, so swapped U
  // and V would show up.
  return MakeNv12(
      w, h, [](int32_t x, int32_t y) { return static_cast<uint8_t>((x * 7 + y * 3) & 0xFF); }, 90,
      170);
}

void ExpectBrightened(const Nv12& before, oxe_engine::PixelBufferFrame& frame) {
  const Nv12 after = ReadFrame(frame);
  // A fatal check here leaves only this helper, not the calling test; it guards the indexing of
  // both vectors in the loop below.
  ASSERT_EQ(after.y.size(), before.y.size());
  // Mismatches are counted and reported once, because a wrong curve on a 1280x720 picture could
  // otherwise print up to 921600 failures.
  int wrong = 0;
  for (size_t i = 0; i < before.y.size(); ++i) {
    const int expected = static_cast<int>(std::lround(BrightenLuma(before.y[i] / 255.0f) * 255));
    // One step of slack allows for rounding differences between this calculation and the pass.
    if (std::abs(after.y[i] - expected) > 1) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "luma values off the brightening curve";
  EXPECT_EQ(after.uv, before.uv) << "chroma must stay";
  // The luma lives in two places, the pixel buffer and plane texture 0, and a later reader may use
  // either, so they must match byte for byte.
  EXPECT_EQ(gpu_test_frames::ReadTexture(frame.m_textureArray->GetTexture(0)), after.y)
      << "the frame's luma texture must show the new luma";
}

TEST(MetalBrighteningPass, BrightensLumaOneThreadPerPixel) {
  GpuOn gpu;
  MetalBrighteningWrapper* wrapper = MetalBrighteningWrapper::Create();
  ASSERT_NE(wrapper, nullptr);
  ASSERT_EQ(wrapper->Init(), kMetalPassOk);
  oxe_engine::PixelBufferFrame frame;
  const Nv12 small = Ramp(64, 48);
  LoadFrame(frame, small);
  wrapper->Process(frame);
  ExpectBrightened(small, frame);
  // With groups of 32x32 threads, 64 / 32 is 2 and 48 / 32 = 1.5 is rounded up to 2.
  EXPECT_EQ(wrapper->Get()->Threadgroups().width, 2u);
  EXPECT_EQ(wrapper->Get()->Threadgroups().height, 2u);

  const Nv12 hd = Ramp(1280, 720);
  // The same wrapper now gets a larger picture, so the group counts have to follow the frame and
  // not stay at those of the first one.
  LoadFrame(frame, hd);
  wrapper->Process(frame);
  ExpectBrightened(hd, frame);
  EXPECT_EQ(wrapper->Get()->ThreadsPerThreadgroup().width, 32u);
  EXPECT_EQ(wrapper->Get()->ThreadsPerThreadgroup().height, 32u);
  EXPECT_EQ(wrapper->Get()->Threadgroups().width, 40u) << "ceil(1280 / 32)";
  // 720 / 32 is 22.5. Rounding down to 22 groups would cover 704 rows and leave the bottom 16
  // unbrightened.
  EXPECT_EQ(wrapper->Get()->Threadgroups().height, 23u) << "ceil(720 / 32)";
  delete wrapper;
}

TEST(MetalBrighteningPass, CopiesItsInputWhileAnotherPassIsAlive) {
  GpuOn gpu;
  vci_testing::TraceLines trace;
  MetalBrightening brightening;
  ASSERT_EQ(brightening.BrighteningProcessInit(), kMetalPassOk);
  MetalComputeProcess other;  // a second compute pass (the virtual background's)
  // The brightening pass counts as one live compute pass itself, so 2 means exactly one other is
  // alive, the condition that makes it copy its input.
  ASSERT_EQ(MetalComputeProcess::LiveCount(), 2);
  oxe_engine::PixelBufferFrame frame;
  const Nv12 picture = Ramp(64, 32);
  LoadFrame(frame, picture);
  brightening.OnBrighteningProcess(frame);
  EXPECT_TRUE(trace.Saw("[MetalBrightening] GetInputTextureArray failed"));
  EXPECT_EQ(ReadFrame(frame).y, picture.y) << "the first frame only makes the copies";
  // The same frame can go in again, and be compared with the same picture, because the first call
  // left its luma untouched.
  brightening.OnBrighteningProcess(frame);
  ExpectBrightened(picture, frame);
}

TEST(MetalBrighteningPass, SetUpFailuresLeaveFramesAlone) {
  {
    GpuOn gpu;
    // Must be in place before BrighteningProcessInit, which looks the kernel up and reports its
    // absence.
    HiddenFunction hidden(kShaderBrighteningCompute);
    vci_testing::TraceLines trace;
    MetalBrightening brightening;
    EXPECT_EQ(brightening.BrighteningProcessInit(), kMetalPassSetupFailed);
    EXPECT_TRUE(trace.Saw("Find kernel function failed."));
  }
  // The inner scope has ended and switched the device off, so this object is built with no GPU at
  // all.
  MetalBrightening no_gpu;
  EXPECT_FALSE(no_gpu.HasTextureCache());
  EXPECT_EQ(no_gpu.BrighteningProcessInit(), kMetalPassSetupFailed);
  oxe_engine::PixelBufferFrame frame;
  // The frame was not loaded either; the check is simply that the call returns.
  no_gpu.OnBrighteningProcess(frame);  // no textures: traced, nothing else
}

// --- face beauty ----------------------------------------------------------------------

TEST(MetalFaceBeautyForm, FollowsTheMachineName) {
  struct Case {
    const char* machine;
    bool compute;
  };
  // Compute starts at iPhone8 and iPad6. "iPhone10,3" catches a comparison of text instead of
  // numbers, since "10" sorts before "8". Names with no number right after the family, or from
  // another family, fall back to the render form.
  const Case cases[] = {{"iPhone8,1", true},  {"iPhone7,2", false}, {"iPad6,3", true},
                        {"iPad5,4", false},   {"iPhone10,3", true}, {"x86_64", false},
                        {"iPhone,1", false},  {"iPhoneX,1", false}, {"iPad", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(FaceBeautyUsesCompute(c.machine), c.compute) << c.machine;
  }
}

TEST(SkinToneTable, KeepsTheDocumentedRows) {
  std::vector<uint8_t> table(kSkinToneTableBytes);
  FillSkinToneTable(table.data());
  // Rows are indexed by V and columns by U, 256 bytes to a row, so U 100 with V 155 is row 155,
  // column 100.
  auto at = [&](int row, int col) { return table[row * 256 + col]; };
  const uint8_t row126[] = {2, 4, 6, 8, 11, 13, 15, 17, 19, 21};
  // The row is symmetrical: the ramp climbs from column 92 to 101 and is mirrored from 119 down to
  // 110, around a plateau of 23 at 102 to 109. Columns 91 and 120 lie just outside it.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(at(126, 92 + i), row126[i]);
    EXPECT_EQ(at(126, 119 - i), row126[i]);
  }
  for (int col = 102; col <= 109; ++col) EXPECT_EQ(at(126, col), 23);
  EXPECT_EQ(at(126, 91), 0);
  EXPECT_EQ(at(126, 120), 0);
  const uint8_t row155[] = {11, 30, 53, 76, 99, 122, 145, 169, 192, 215, 238, 251};
  // Same shape, with ramps at 83 to 94 and 143 down to 132 enclosing a plateau of 255.
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(at(155, 83 + i), row155[i]);
    EXPECT_EQ(at(155, 143 - i), row155[i]);
  }
  for (int col = 95; col <= 131; ++col) EXPECT_EQ(at(155, col), 255);
  for (int col = 117; col <= 125; ++col) EXPECT_EQ(at(184, col), 23);
  // Columns 106 and 136 are both 15 away from 121, the middle of this row's plateau.
  EXPECT_EQ(at(184, 106), 0);
  EXPECT_EQ(at(184, 136), 0);
  EXPECT_EQ(at(128, 128), 0) << "grey chroma is no skin";
  EXPECT_EQ(at(155, 100), 255) << "U 100, V 155 is skin";
  for (int row = 136; row <= 174; ++row) {
    EXPECT_EQ(*std::max_element(&table[row * 256], &table[row * 256 + 256]), 255) << row;
  }
}

// The beautified luma of a uniform picture of luma c and full skin weight,
// from the filter's formula with the default levels.
float UniformBeauty(float c) {
  const float p0 = 1.0f;
  const float p1 = 1.0f;
  // Gives 0.1 - 0.141 = -0.041, the value the compute test expects in params[2]; the three
  // constants must follow the filter's defaults.
  const float p2 = 0.1f + 0.3f * -0.47f;
  // With p0 at 1, alpha is simply c, so brighter pixels are blended more strongly and black is not
  // changed.
  const float alpha = std::pow(c, p0);
  // For luma 150, c is 0.588 and s becomes 0.588 + 0.088 * 0.588 * 0.1 = 0.593.
  float s = c + (c - 0.5f) * alpha * 0.1f;  // blur = c, high pass = 0.5
  s = std::min(1.0f, std::max(0.0f, std::pow(std::min(1.0f, std::max(0.0f, s)), p1)));
  const float screen = 1 - (1 - s) * (1 - c);
  const float lighten = std::max(s, c);
  const float soft = 2 * c * s + c * c - 2 * c * c * s;
  // For luma 150 the screen blend gives r = 0.732, and the lighten blend on the next line pulls it
  // back to 0.650.
  float r = c * (1 - alpha) + screen * alpha;
  r = r * (1 - alpha) + lighten * alpha;
  // Since p2 is negative, this pushes r slightly away from soft, with weights 1.041 and -0.041.
  // For luma 150, soft is 0.633 and r ends at 0.651, which is 166 of 255.
  r = r * (1 - p2) + soft * p2;
  return r;
}

// One uniform picture and the luma expected from it, shared by the compute and render tests so
// that both forms are held to the same values.
struct BeautyCase {
  const char* name;
  uint8_t luma, u, v;
  int expected;
};

std::vector<BeautyCase> BeautyCases() {
  // Grey chroma has weight 0 in the skin-tone table, so 150 must stay, while U 100 with V 155 has
  // full weight and moves 150 to 166. Black uses skin chroma on purpose: its luma stays 0 because
  // alpha is 0, not because the table excludes it.
  return {
      {"grey chroma keeps the luma", 150, 128, 128, 150},
      {"black stays black", 0, 100, 155, 0},
      {"skin takes the blended value", 150, 100, 155,
       static_cast<int>(std::lround(UniformBeauty(150 / 255.0f) * 255))},
  };
}

TEST(MetalFaceBeautyPass, ComputeFormReplacesThePixelBufferAndPlanes) {
  GpuOn gpu;
  // The name must be set before Init, which settles the form. It is cleared afterwards so that it
  // does not carry over into other tests, and ComputeMode must still be true after that.
  MetalFaceBeauty::SetMachineNameForTesting("iPhone8,1");
  MetalFaceBeautyWrapper* wrapper = MetalFaceBeautyWrapper::Create();
  ASSERT_NE(wrapper, nullptr);
  ASSERT_EQ(wrapper->Init(), kFaceBeautyOk);
  MetalFaceBeauty::SetMachineNameForTesting(nullptr);
  EXPECT_TRUE(wrapper->Get()->ComputeMode());
  const FaceBeautyParams& p = wrapper->Get()->Params();
  EXPECT_FLOAT_EQ(p.params[0], 1.0f);
  EXPECT_FLOAT_EQ(p.params[1], 1.0f);
  EXPECT_FLOAT_EQ(p.params[2], -0.041f);
  EXPECT_FLOAT_EQ(p.params[3], -0.041f);
  EXPECT_FLOAT_EQ(p.brightness, 0.0f);
  for (const BeautyCase& c : BeautyCases()) {
    oxe_engine::PixelBufferFrame frame;
    LoadFrame(frame, MakeNv12(48, 32, [&](int32_t, int32_t) { return c.luma; }, c.u, c.v));
    // Kept only to compare addresses after Process has put another buffer into the frame; it is
    // not read through.
    gfx::PixelBuffer* camera_buffer = frame.m_pixelBuffer;
    wrapper->Process(frame);
    EXPECT_NE(frame.m_pixelBuffer, camera_buffer) << c.name << ": the output buffer is the frame's";
    Nv12 out = ReadFrame(frame);
    EXPECT_NEAR(out.Y(20, 10), c.expected, 1) << c.name;
    EXPECT_EQ(out.U(5, 5), c.u) << c.name;
    EXPECT_EQ(out.V(5, 5), c.v) << c.name;
    EXPECT_STREQ(gfx::GpuTextureLabel(frame.m_textureArray->GetTexture(0)), "m_destTextureY");
    // Both views of the new luma must agree, because this form replaces the plane textures along
    // with the pixel buffer.
    EXPECT_EQ(gpu_test_frames::ReadTexture(frame.m_textureArray->GetTexture(0)), out.y) << c.name;
  }
  delete wrapper;
}

TEST(MetalFaceBeautyPass, RenderFormReplacesOnlyPlaneZero) {
  GpuOn gpu;
  MetalFaceBeauty::SetMachineNameForTesting("iPhone7,2");
  MetalFaceBeauty beauty;
  ASSERT_EQ(beauty.InitFaceBeauty(), kFaceBeautyOk);
  MetalFaceBeauty::SetMachineNameForTesting(nullptr);
  EXPECT_FALSE(beauty.ComputeMode());
  for (const BeautyCase& c : BeautyCases()) {
    oxe_engine::PixelBufferFrame frame;
    const Nv12 picture = MakeNv12(48, 32, [&](int32_t, int32_t) { return c.luma; }, c.u, c.v);
    LoadFrame(frame, picture);
    gfx::PixelBuffer* camera_buffer = frame.m_pixelBuffer;
    // Remembered to show that the chroma plane stays the very same texture object, not merely one
    // with equal content.
    gfx::GpuTexture* camera_chroma = frame.m_textureArray->GetTexture(1);
    beauty.Process(frame);
    EXPECT_EQ(frame.m_pixelBuffer, camera_buffer) << c.name;
    EXPECT_EQ(ReadFrame(frame).y, picture.y) << c.name << ": the pixel buffer must stay";
    EXPECT_EQ(frame.m_textureArray->GetTexture(1), camera_chroma) << c.name;
    // In this form the pixel buffer keeps the camera's luma, so the filtered picture can be read
    // only from plane texture 0.
    const std::vector<uint8_t> luma = gpu_test_frames::ReadTexture(frame.m_textureArray->GetTexture(0));
    // Row 10, column 20 of a packed 48-wide plane, the same spot the compute test samples.
    EXPECT_NEAR(luma[10 * 48 + 20], c.expected, 1) << c.name;
  }
}

TEST(MetalFaceBeautyPass, MissingFunctionLeavesFramesUnchanged) {
  GpuOn gpu;
  HiddenFunction hidden(kShaderFaceBeautyCompute);
  vci_testing::TraceLines trace;
  // This machine name selects the compute form, the one whose function is hidden; a render-form
  // name would not touch that function.
  MetalFaceBeauty::SetMachineNameForTesting("iPad6,3");
  MetalFaceBeauty beauty;
  EXPECT_EQ(beauty.InitFaceBeauty(), kFaceBeautyOk) << "a pipeline failure is not an init failure";
  MetalFaceBeauty::SetMachineNameForTesting(nullptr);
  EXPECT_TRUE(trace.Saw("create newComputePipelineState failed:"));
  EXPECT_TRUE(trace.Saw("Metal FaceBeauty pipline: computePipline(1), renderPipline(0)"));
  oxe_engine::PixelBufferFrame frame;
  // Skin chroma with luma 150 would come out as 166 if the filter ran, so unchanged luma shows
  // that it was skipped.
  const Nv12 picture = MakeNv12(16, 16, [](int32_t, int32_t) { return 150; }, 100, 155);
  LoadFrame(frame, picture);
  gfx::PixelBuffer* camera_buffer = frame.m_pixelBuffer;
  beauty.Process(frame);
  EXPECT_EQ(frame.m_pixelBuffer, camera_buffer);
  EXPECT_EQ(ReadFrame(frame).y, picture.y);
}

}  // namespace
}  // namespace gpu_passes_test
