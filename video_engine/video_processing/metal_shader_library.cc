/*
 * Implements the shader functions as plain C++ functions, called through pointers for one vertex,
 * fragment or grid position at a time. LibraryEntries pairs each function with its name and stage,
 * and InstallMetalShaderLibrary registers that table once. Colours are floats from 0 to 1, with
 * chroma centred on 0.5. The compute functions test position and inputs first and return without
 * writing when something does not fit. Those that work on frames write luma for each pixel and
 * chroma once per 2 x 2 block.
 */
#include "video_engine/video_processing/metal_shader_library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/graphics/gpu_compute.h"

namespace oxe_engine {

namespace {

using platform::graphics::GpuBufferView;
using platform::graphics::GpuComputeArgs;
using platform::graphics::GpuFloat4;
using platform::graphics::GpuFragmentArgs;
using platform::graphics::GpuFunctionKind;
using platform::graphics::GpuImageView;
using platform::graphics::GpuRead;
using platform::graphics::GpuSample;
using platform::graphics::GpuShaderEntry;
using platform::graphics::GpuVertexOut;
using platform::graphics::GpuWrite;

// NaN comes out as 0, because std::max returns its first argument when the comparison fails. With
// the arguments of std::max swapped, NaN would become 1 instead.
float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }
// The weight t belongs to y: 0 gives x and 1 gives y.
float Mix(float x, float y, float t) { return x * (1.0f - t) + y * t; }

// False for an image without data as well, so one test covers both a missing texture and a
// position beyond its edge.
bool Inside(const GpuImageView& image, uint32_t x, uint32_t y) {
  return image.data != nullptr && x < static_cast<uint32_t>(image.width) &&
         y < static_cast<uint32_t>(image.height);
}

// Full-range BT.601, the camera's colour space.
GpuFloat4 YuvToRgb(float y, float u, float v) {
  // Chroma 0.5 means no colour: y, u, v of 0.5, 0.5, 0.5 give a grey of 0.5. Raising v to 0.75
  // gives cv = 0.25, so red rises to 0.85, green falls to about 0.32 and blue stays at 0.5.
  const float cu = u - 0.5f;
  const float cv = v - 0.5f;
  GpuFloat4 out;
  out.x = Clamp01(y + 1.4f * cv);
  out.y = Clamp01(y - 0.343f * cu - 0.711f * cv);
  out.z = Clamp01(y + 1.765f * cu);
  out.w = 1.0f;
  return out;
}

// The inverse of YuvToRgb: 0.5666 is about 1 / 1.765 and 0.7143 about 1 / 1.4. Luma has to be
// computed first, since both chroma values are differences from it. White gives 1, 0.5, 0.5.
void RgbToYuv(const GpuFloat4& rgb, float* y, float* u, float* v) {
  *y = Clamp01(0.299f * rgb.x + 0.587f * rgb.y + 0.114f * rgb.z);
  *u = Clamp01((rgb.z - *y) * 0.5666f + 0.5f);
  *v = Clamp01((rgb.x - *y) * 0.7143f + 0.5f);
}

// Normalised centre of texel (x, y) of a w x h grid.
float Centre(uint32_t i, int32_t n) { return (static_cast<float>(i) + 0.5f) / n; }

// --- vertex and fragment stages ---------------------------------------------

GpuVertexOut OneInputVertex(const GpuBufferView* buffers, uint32_t vertex_id) {
  GpuVertexOut out;
  // A vertex id beyond the quad or a buffer shorter than eight floats yields the default output
  // instead of a read past the end.
  if (vertex_id > 3 || buffers[0].length < 8 * sizeof(float) ||
      buffers[1].length < 8 * sizeof(float)) {
    return out;
  }
  float pos[8];
  float tex[8];
  std::memcpy(pos, buffers[0].data, sizeof(pos));
  std::memcpy(tex, buffers[1].data, sizeof(tex));
  // Positions and texture coordinates share one vertex order, so vertex 2 takes floats 4 and 5 of
  // both buffers.
  out.position[0] = pos[2 * vertex_id];
  out.position[1] = pos[2 * vertex_id + 1];
  out.texcoord[0] = tex[2 * vertex_id];
  out.texcoord[1] = tex[2 * vertex_id + 1];
  return out;
}

GpuFloat4 PassthroughFragment(const GpuFragmentArgs& args, float u, float v) {
  return GpuSample(args.textures[0], u, v);
}

GpuFloat4 YuvFullRangeFragment(const GpuFragmentArgs& args, float u, float v) {
  const float y = GpuSample(args.textures[0], u, v).x;
  const GpuFloat4 uv = GpuSample(args.textures[1], u, v);
  // Column by column with one padding float each, the layout of a Metal float3x3: m[0..2] weigh
  // luma, m[4..6] the first chroma value and m[8..10] the second. These defaults stay in use when
  // the bound buffer is shorter than 48 bytes, and they equal the matrix the NV12 resampler binds.
  float m[12] = {1, 1, 1, 0, 0, -0.343f, 1.765f, 0, 1.4f, -0.711f, 0, 0};
  if (args.buffers[0].length >= sizeof(m)) std::memcpy(m, args.buffers[0].data, sizeof(m));
  const float cu = uv.x - 0.5f;
  const float cv = uv.y - 0.5f;
  GpuFloat4 out;
  out.x = Clamp01(m[0] * y + m[4] * cu + m[8] * cv);
  out.y = Clamp01(m[1] * y + m[5] * cu + m[9] * cv);
  out.z = Clamp01(m[2] * y + m[6] * cu + m[10] * cv);
  out.w = 1.0f;
  return out;
}

// The engine's I420 frames are the camera's full-range pictures repacked,
// so the same conversion applies.
GpuFloat4 YuvI420Fragment(const GpuFragmentArgs& args, float u, float v) {
  return YuvToRgb(GpuSample(args.textures[0], u, v).x, GpuSample(args.textures[1], u, v).x,
                  GpuSample(args.textures[2], u, v).x);
}

// --- brightening ---------------------------------------------------------------

void BrighteningCompute(const GpuComputeArgs& args, uint32_t x, uint32_t y) {
  // The output is texture 2 and the input luma texture 0; texture 1 is not read here.
  const GpuImageView& out = args.textures[2];
  if (!Inside(out, x, y) || !Inside(args.textures[0], x, y)) return;
  GpuFloat4 value;
  value.x = BrightenLuma(GpuRead(args.textures[0], x, y).x);
  GpuWrite(out, x, y, value);
}

// --- face beauty -----------------------------------------------------------------

float SkinWeight(const uint8_t* table, float u, float v) {
  // Adding 0.5 before the cast rounds to the nearest index: u = 0.5 gives 128. Clamping first
  // keeps column and row within 0 to 255. The first chroma value selects the column, the second
  // the row.
  const int32_t col = static_cast<int32_t>(Clamp01(u) * 255.0f + 0.5f);
  const int32_t row = static_cast<int32_t>(Clamp01(v) * 255.0f + 0.5f);
  return table[row * kSkinToneTableSide + col] / 255.0f;
}

// The smoothed and lightened luma at texture coordinate (u, v): a wide
// blur, a high pass that keeps edges, screen / lighten / soft-light blends,
// all weighted by how skin-like the chroma around the pixel is.
float BeautyLuma(const GpuImageView& luma, const GpuImageView& chroma, const uint8_t* table,
                 const FaceBeautyParams& p, float u, float v) {
  // One step is two texels, so the outer ring of samples lies 8 texels away on both axes and the
  // inner ring 4.
  const float sx = 2.0f / luma.width;
  const float sy = 2.0f / luma.height;
  auto Y = [&](float dx, float dy) { return GpuSample(luma, u + sx * dx, v + sy * dy).x; };
  const float c = Y(0, 0);
  // The weights add up to 9 + 4 * 2 + 4 * 3 = 29, so a flat area keeps its value.
  const float s_blur = (9.0f * c + 2.0f * (Y(-4, -4) + Y(-4, 4) + Y(4, -4) + Y(4, 4)) +
                        3.0f * (Y(-2, 2) + Y(2, 2) + Y(-2, -2) + Y(2, -2))) /
                       29.0f;
  // The 0.5 offset centres the high pass on mid grey. In the next step c - high_pass is therefore
  // s_blur - 0.5, which lifts areas with a bright surrounding and lowers those with a dark one.
  const float high_pass = c - s_blur + 0.5f;
  // Grows with the pixel's own luma when the exponent is positive, so the blends weighted by it
  // act more on bright pixels than on dark ones.
  const float alpha = std::pow(c, p.params[0]);
  float s = c + (c - high_pass) * alpha * 0.1f;
  // The inner clamp is needed because std::pow of a negative base with a fractional exponent is
  // NaN.
  s = Clamp01(std::pow(Clamp01(s), p.params[1]));
  // Screen brightens: with c and s both 0.5 it gives 0.75, while lighten and soft light both give
  // 0.5.
  const float screen = 1.0f - (1.0f - s) * (1.0f - c);
  const float lighten = std::max(s, c);
  const float soft_light = 2.0f * c * s + c * c - 2.0f * c * c * s;
  float r = Mix(c, screen, alpha);
  r = Mix(r, lighten, alpha);
  r = Mix(r, soft_light, p.params[2]);
  r += p.brightness;
  // Averages the skin weight over 5 x 5 chroma samples, so the effect fades at skin borders
  // instead of switching per pixel. The spacing is fixed in texture coordinates and does not
  // follow the picture's size.
  float k = 0.0f;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const GpuFloat4 uv = GpuSample(chroma, u + i / 1920.0f, v + j / 1080.0f);
      k += SkinWeight(table, uv.x, uv.y);
    }
  }
  k /= 25.0f;
  // With k = 0 the original luma comes back unchanged, so the brightness offset also applies in
  // proportion to the skin weight.
  return Clamp01(Mix(c, r, k));
}

// Checks both lengths before touching the outputs. The table is used in place, so its pointer is
// valid only as long as the bound buffer, while the parameters are copied out.
bool BeautyInputs(const GpuBufferView* buffers, const uint8_t** table, FaceBeautyParams* p) {
  if (buffers[0].length < kSkinToneTableSide * kSkinToneTableSide ||
      buffers[1].length < sizeof(FaceBeautyParams)) {
    return false;
  }
  *table = static_cast<const uint8_t*>(buffers[0].data);
  std::memcpy(p, buffers[1].data, sizeof(*p));
  return true;
}

// Textures: 0 luma, 1 chroma, 2 output luma, 3 output chroma.
void FaceBeautyCompute(const GpuComputeArgs& args, uint32_t x, uint32_t y) {
  const GpuImageView& luma = args.textures[0];
  const GpuImageView& out_luma = args.textures[2];
  const uint8_t* table = nullptr;
  FaceBeautyParams p;
  if (!Inside(luma, x, y) || !Inside(out_luma, x, y) || !BeautyInputs(args.buffers, &table, &p)) {
    return;
  }
  GpuFloat4 value;
  value.x = BeautyLuma(luma, args.textures[1], table, p, Centre(x, luma.width),
                       Centre(y, luma.height));
  GpuWrite(out_luma, x, y, value);
  const uint32_t cx = x / 2;
  const uint32_t cy = y / 2;
  // Chroma has half the resolution in both directions, so one pixel of each 2 x 2 block copies it:
  // (6, 4) writes texel (3, 2), and (7, 4) writes none. The values pass through unchanged, as the
  // effect alters luma alone.
  if ((x & 1) == 0 && (y & 1) == 0 && Inside(args.textures[1], cx, cy) &&
      Inside(args.textures[3], cx, cy)) {
    GpuWrite(args.textures[3], cx, cy, GpuRead(args.textures[1], cx, cy));
  }
}

// The render form computes the same luma as FaceBeautyCompute but returns it in x and writes no
// chroma. Without usable inputs it returns the default colour with alpha 1.
GpuFloat4 FaceBeautyFragment(const GpuFragmentArgs& args, float u, float v) {
  GpuFloat4 out;
  out.w = 1.0f;
  const uint8_t* table = nullptr;
  FaceBeautyParams p;
  if (args.textures[0].data == nullptr || !BeautyInputs(args.buffers, &table, &p)) return out;
  out.x = BeautyLuma(args.textures[0], args.textures[1], table, p, u, v);
  return out;
}

// --- virtual background -------------------------------------------------------------

// Textures: 0 luma, 1 chroma, 2 the model-input image (BGRA), which the
// frame is scaled into.
void VbPreProcCompute(const GpuComputeArgs& args, uint32_t x, uint32_t y) {
  const GpuImageView& out = args.textures[2];
  if (!Inside(out, x, y) || args.textures[0].data == nullptr) return;
  // Sampling at the normalised centre of the output texel makes the frame fill the model image
  // whatever the two sizes are; the aspect ratio is not kept.
  const float u = Centre(x, out.width);
  const float v = Centre(y, out.height);
  const GpuFloat4 uv = GpuSample(args.textures[1], u, v);
  GpuWrite(out, x, y, YuvToRgb(GpuSample(args.textures[0], u, v).x, uv.x, uv.y));
}

int32_t RotationOf(const GpuBufferView& buffer) {
  int32_t rotation = 0;
  // A missing or short buffer leaves 0, which UprightCoords treats as an upright frame.
  if (buffer.length >= sizeof(rotation)) std::memcpy(&rotation, buffer.data, sizeof(rotation));
  return rotation;
}

// Where a point of the frame (normalised) lies in the upright picture the
// model saw, which the model input turned by the frame's rotation.
void UprightCoords(int32_t rotation, float u, float v, float* mu, float* mv) {
  // With 90, the frame's top left (0, 0) lands at (1, 0), the top right of the upright picture,
  // and (0.25, 0.1) at (0.9, 0.25). Values other than 90, 180 and 270 change nothing.
  switch (rotation) {
    case 90:
      *mu = 1.0f - v;
      *mv = u;
      break;
    case 180:
      *mu = 1.0f - u;
      *mv = 1.0f - v;
      break;
    case 270:
      *mu = v;
      *mv = 1.0f - u;
      break;
    default:
      *mu = u;
      *mv = v;
      break;
  }
}

// How much of the person the pixel is: the model's person score against its
// background score (negative scores count as none; no score at all is
// background).
float PersonWeight(const GpuImageView& alpha, const GpuImageView& beta, float mu, float mv) {
  // Scores of 3 for the person and 1 for the background give 0.75. Dropping negative scores first
  // keeps the sum from cancelling out, and the test for a positive sum avoids dividing by zero.
  const float a = std::max(0.0f, GpuSample(alpha, mu, mv).x);
  const float b = std::max(0.0f, GpuSample(beta, mu, mv).x);
  return a + b > 0.0f ? Clamp01(a / (a + b)) : 0.0f;
}

// The composite of both modes: `background` gives the background's Y, U, V
// at a frame point.
template <typename Background>
void Composite(const GpuComputeArgs& args, uint32_t x, uint32_t y, const GpuImageView& alpha,
               const GpuImageView& beta, int32_t rotation, Background background) {
  // The frame is read from textures 0 and 1 and the result goes to 2 and 3 in both modes; the mask
  // slots differ, so the callers pass the masks in.
  const GpuImageView& luma = args.textures[0];
  const GpuImageView& out_luma = args.textures[2];
  if (!Inside(luma, x, y) || !Inside(out_luma, x, y)) return;
  float u = Centre(x, luma.width);
  float v = Centre(y, luma.height);
  float mu = 0.0f;
  float mv = 0.0f;
  UprightCoords(rotation, u, v, &mu, &mv);
  float p = PersonWeight(alpha, beta, mu, mv);
  float by = 0.0f;
  float bu = 0.0f;
  float bv = 0.0f;
  background(u, v, mu, mv, &by, &bu, &bv);
  GpuFloat4 value;
  // The person weight p keeps the frame at 1 and shows the background at 0, with a blend between
  // them along the outline.
  value.x = Mix(by, GpuRead(luma, x, y).x, p);
  GpuWrite(out_luma, x, y, value);
  const uint32_t cx = x / 2;
  const uint32_t cy = y / 2;
  const GpuImageView& chroma = args.textures[1];
  if ((x & 1) != 0 || (y & 1) != 0 || !Inside(chroma, cx, cy) || !Inside(args.textures[3], cx, cy)) {
    return;
  }
  // Everything is evaluated again at the chroma texel's own centre, which is not that of the luma
  // pixel: in a frame 4 pixels wide, luma pixel 0 is centred at 0.125 and chroma texel 0 at 0.25.
  // Reusing the luma weight would shift the colour edge. The luma that this second background call
  // returns is not used.
  u = Centre(cx, chroma.width);
  v = Centre(cy, chroma.height);
  UprightCoords(rotation, u, v, &mu, &mv);
  p = PersonWeight(alpha, beta, mu, mv);
  background(u, v, mu, mv, &by, &bu, &bv);
  const GpuFloat4 frame_uv = GpuRead(chroma, cx, cy);
  value.x = Mix(bu, frame_uv.x, p);
  value.y = Mix(bv, frame_uv.y, p);
  GpuWrite(args.textures[3], cx, cy, value);
}

// Textures: 0, 1 frame; 2, 3 target; 4, 5 background picture (upright NV12);
// 6 alpha, 7 beta masks. Buffer 0: rotation.
void VbReplaceCompute(const GpuComputeArgs& args, uint32_t x, uint32_t y) {
  const GpuImageView& bg_luma = args.textures[4];
  const GpuImageView& bg_chroma = args.textures[5];
  // The background picture is upright like the masks, so it is sampled at the turned coordinates
  // mu and mv, not at u and v.
  Composite(args, x, y, args.textures[6], args.textures[7], RotationOf(args.buffers[0]),
            [&](float, float, float mu, float mv, float* by, float* bu, float* bv) {
              *by = GpuSample(bg_luma, mu, mv).x;
              // Without a chroma picture, 0.5 for both values makes the background grey instead of
              // tinted.
              const GpuFloat4 uv = GpuSample(bg_chroma, mu, mv);
              *bu = bg_chroma.data != nullptr ? uv.x : 0.5f;
              *bv = bg_chroma.data != nullptr ? uv.y : 0.5f;
            });
}

// Textures: 0, 1 frame; 2, 3 target; 4 alpha, 5 beta masks; 6 the blurred
// model-input image (the frame's own orientation). Buffers: 0 kernel,
// 1 rotation.
void VbBlurCompute(const GpuComputeArgs& args, uint32_t x, uint32_t y) {
  const GpuImageView& blur = args.textures[6];
  // The blur image has the frame's orientation, so it is sampled at u and v; the rotation serves
  // the masks alone. It comes from buffer 1 here, not buffer 0 as in VbReplaceCompute.
  Composite(args, x, y, args.textures[4], args.textures[5], RotationOf(args.buffers[1]),
            [&](float u, float v, float, float, float* by, float* bu, float* bv) {
              // The blur image holds RGB, while Composite mixes in the frame's YUV.
              RgbToYuv(GpuSample(blur, u, v), by, bu, bv);
            });
}

// Texture 0 the model-input image, 1 the blur image; buffer 0 the kernel:
// its radius r as a float, then (2r + 1)^2 weights row by row.
void BlurImgCompute(const GpuComputeArgs& args, uint32_t x, uint32_t y) {
  const GpuImageView& in = args.textures[0];
  const GpuImageView& out = args.textures[1];
  if (!Inside(in, x, y) || !Inside(out, x, y) || args.buffers[0].length < sizeof(float)) return;
  const auto* kernel = static_cast<const float*>(args.buffers[0].data);
  const int32_t r = static_cast<int32_t>(kernel[0]);
  const int32_t n = 2 * r + 1;
  // The length must cover the radius and all weights: radius 2 gives n = 5 and needs 26 floats, or
  // 104 bytes. The upper limit of 64 bounds the work to 129 x 129 reads per pixel.
  if (r < 0 || r > 64 || args.buffers[0].length < (1u + n * n) * sizeof(float)) return;
  GpuFloat4 sum;
  for (int32_t j = 0; j < n; ++j) {
    // Coordinates beyond the border are clamped, so the edge texels repeat. At y = 0 with radius
    // 2, rows -2 and -1 both read row 0.
    const int32_t sy = std::min(std::max(static_cast<int32_t>(y) + j - r, 0), in.height - 1);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t sx = std::min(std::max(static_cast<int32_t>(x) + i - r, 0), in.width - 1);
      const float w = kernel[1 + j * n + i];
      const GpuFloat4 p = GpuRead(in, sx, sy);
      // Weights are applied as given and not normalised, so they have to add up to 1 for the
      // picture to keep its brightness.
      sum.x += w * p.x;
      sum.y += w * p.y;
      sum.z += w * p.z;
    }
  }
  // Alpha is set rather than blurred, so the result is opaque whatever the input's alpha.
  sum.w = 1.0f;
  GpuWrite(out, x, y, sum);
}

// This helper and the next two set the kind together with the matching function pointer, so an
// entry cannot name one stage and carry another's function.
GpuShaderEntry Vertex(const char* name, platform::graphics::GpuVertexFunction f) {
  GpuShaderEntry e;
  e.name = name;
  e.kind = GpuFunctionKind::kVertex;
  e.vertex = f;
  return e;
}
GpuShaderEntry Fragment(const char* name, platform::graphics::GpuFragmentFunction f) {
  GpuShaderEntry e;
  e.name = name;
  e.kind = GpuFunctionKind::kFragment;
  e.fragment = f;
  return e;
}
GpuShaderEntry Compute(const char* name, platform::graphics::GpuComputeFunction f) {
  GpuShaderEntry e;
  e.name = name;
  e.kind = GpuFunctionKind::kCompute;
  e.compute = f;
  return e;
}

const GpuShaderEntry* LibraryEntries(size_t* count) {
  // Static, so the table is built once and the pointers handed to the installer stay valid until
  // the program ends. A new shader function needs a row here to be found by name; the count
  // follows from the array's size.
  static const GpuShaderEntry entries[] = {
      Vertex(kShaderOneInputVertex, &OneInputVertex),
      Fragment(kShaderPassthroughFragment, &PassthroughFragment),
      Fragment(kShaderYuvFullRangeFragment, &YuvFullRangeFragment),
      Fragment(kShaderYuvI420Fragment, &YuvI420Fragment),
      Compute(kShaderBrighteningCompute, &BrighteningCompute),
      Compute(kShaderFaceBeautyCompute, &FaceBeautyCompute),
      Fragment(kShaderFaceBeautyRender, &FaceBeautyFragment),
      Compute(kShaderVbPreProcCompute, &VbPreProcCompute),
      Compute(kShaderVbReplaceCompute, &VbReplaceCompute),
      Compute(kShaderBlurImgCompute, &BlurImgCompute),
      Compute(kShaderVbBlurCompute, &VbBlurCompute),
  };
  *count = sizeof(entries) / sizeof(entries[0]);
  return entries;
}

}  // namespace

float BrightenLuma(float y) {
  const float c = Clamp01(y);
  // Lifts the middle tones and leaves both ends in place: 0.5 becomes 0.6, while 0 and 1 stay. The
  // curve rises throughout, so the order of brightness values is kept.
  return Clamp01(c + 0.4f * c * (1.0f - c));
}

void InstallMetalShaderLibrary() {
  static std::once_flag once;
  // Threads arriving during the first call wait until it has finished, so the entries are
  // registered whenever this function returns.
  std::call_once(once, [] {
    size_t count = 0;
    const GpuShaderEntry* entries = LibraryEntries(&count);
    platform::graphics::GpuBundleInstallShaderLibrary(kShaderLibraryName, kShaderLibraryType,
                                                      entries, count);
  });
}

}  // namespace oxe_engine
