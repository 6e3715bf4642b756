#include "video_engine/common_video/i420_frame_helpers.h"

#include <cstddef>
#include <cstring>

#include "video_engine/common_video/plane_copy.h"

namespace oxe_engine {

namespace {

// One plane of a packed I420 buffer: its offset and size.
struct HelperPlane {
  size_t offset;
  int32_t width;
  int32_t height;
};

// The three planes of a packed I420 picture of width x height.
void HelperI420Planes(int32_t width, int32_t height, HelperPlane planes[3]) {
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = static_cast<size_t>(width / 2) * (height / 2);
  planes[0] = {0, width, height};
  planes[1] = {luma, width / 2, height / 2};
  planes[2] = {luma + chroma, width / 2, height / 2};
}

size_t HelperI420Bytes(uint32_t width, uint32_t height) {
  return static_cast<size_t>(width) * height + 2 * static_cast<size_t>(width / 2) * (height / 2);
}

// Output sample of the doubled plane at (x, y) from source plane `s`
// (w x h, rows without gaps); neighbours beyond the last row or column
// repeat the edge.
uint8_t DoubledSample(const uint8_t* s, int32_t w, int32_t h, int32_t x, int32_t y) {
  const int32_t c = x / 2;
  const int32_t r = y / 2;
  const int32_t c1 = c + 1 < w ? c + 1 : c;
  const int32_t r1 = r + 1 < h ? r + 1 : r;
  const int32_t a = s[r * w + c];
  if ((x & 1) == 0 && (y & 1) == 0) return static_cast<uint8_t>(a);
  if ((y & 1) == 0) return static_cast<uint8_t>((a + s[r * w + c1]) >> 1);
  if ((x & 1) == 0) return static_cast<uint8_t>((a + s[r1 * w + c]) >> 1);
  return static_cast<uint8_t>((a + s[r * w + c1] + s[r1 * w + c] + s[r1 * w + c1]) >> 2);
}

// Output sample of the three-halves plane at (x, y): each 2 x 2 block
// becomes 3 x 3 with copied corners, truncated means of two on the edges
// and of four in the centre.
uint8_t ThreeHalvesSample(const uint8_t* s, int32_t w, int32_t x, int32_t y) {
  const int32_t c = (x / 3) * 2;
  const int32_t r = (y / 3) * 2;
  const int32_t px = x % 3;
  // Twice the row's value at this column, so that one shift at the end
  // gives each truncated mean.
  auto twice = [&](int32_t row) {
    const int32_t a = s[row * w + c];
    const int32_t b = s[row * w + c + 1];
    return px == 0 ? a * 2 : (px == 2 ? b * 2 : a + b);
  };
  switch (y % 3) {
    case 0:
      return static_cast<uint8_t>(twice(r) >> 1);
    case 2:
      return static_cast<uint8_t>(twice(r + 1) >> 1);
    default:
      return static_cast<uint8_t>((twice(r) + twice(r + 1)) >> 2);
  }
}

using HelperSampleAt = uint8_t (*)(const uint8_t* plane, int32_t w, int32_t h, int32_t x, int32_t y);

uint8_t ThreeHalvesAt(const uint8_t* s, int32_t w, int32_t, int32_t x, int32_t y) {
  return ThreeHalvesSample(s, w, x, y);
}

// Writes the scaled planes over the buffer from the last sample backwards:
// the V plane first, then U, then Y. Every output sample lies at or after
// the source samples still to be read, so one buffer serves both.
void ScalePlanesBackwards(uint8_t* buffer, const HelperPlane in[3], const HelperPlane out[3],
                          HelperSampleAt sample) {
  for (int32_t p = 2; p >= 0; --p) {
    const uint8_t* src = buffer + in[p].offset;
    uint8_t* dst = buffer + out[p].offset;
    for (int32_t y = out[p].height - 1; y >= 0; --y) {
      for (int32_t x = out[p].width - 1; x >= 0; --x) {
        dst[static_cast<size_t>(y) * out[p].width + x] =
            sample(src, in[p].width, in[p].height, x, y);
      }
    }
  }
}

// Grows the frame for the scaled picture; false when the frame's buffer
// does not hold the source picture or cannot grow.
bool HelperPrepareInPlace(VideoFrame& frame, uint32_t frame_size, size_t source_bytes,
                    size_t result_bytes) {
  const uint32_t held = frame.Buffer() == nullptr ? 0 : frame.Size();
  const uint32_t counted = frame_size < held ? frame_size : held;
  if (counted < source_bytes) return false;
  if (result_bytes > 0xFFFFFFFFu) return false;
  return VerifyAndAllocate(frame, counted, static_cast<uint32_t>(result_bytes)) == kPlaneCopyOk;
}

// Copies one plane of `src` cropped or padded into `dst`: rows and columns
// shifted by the signed offsets (positive: padding before the picture),
// samples outside the source set to `pad`.
void HelperFitPlane(const uint8_t* src, int32_t src_w, int32_t src_h, uint8_t* dst, int32_t w,
              int32_t h, int32_t shift_x, int32_t shift_y, uint8_t pad) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = dst + static_cast<size_t>(y) * w;
    const int32_t sy = y - shift_y;
    if (sy < 0 || sy >= src_h) {
      std::memset(row, pad, static_cast<size_t>(w));
      continue;
    }
    // Columns x with 0 <= x - shift_x < src_w.
    int32_t first = shift_x > 0 ? shift_x : 0;
    int32_t last = src_w + shift_x < w ? src_w + shift_x : w;
    if (first > w) first = w;
    if (last < first) last = first;
    std::memset(row, pad, static_cast<size_t>(first));
    if (last > first) {
      std::memcpy(row + first, src + static_cast<size_t>(sy) * src_w + (first - shift_x),
                  static_cast<size_t>(last - first));
    }
    std::memset(row + last, pad, static_cast<size_t>(w - last));
  }
}

// The part before the picture (padding) or cut before it (cropping) when
// a side of `from` samples becomes `to`: the larger half for differences
// that are not multiples of 4, never more than the difference itself.
int32_t HelperFitLead(int32_t from, int32_t to) {
  const int32_t d = from > to ? from - to : to - from;
  int32_t lead = d / 2 + (d % 4 != 0 ? 1 : 0);
  if (lead > d) lead = d;
  return from > to ? -lead : lead;
}

}  // namespace

int32_t CropI420FrameCentre(uint8_t* frame, int32_t src_width, int32_t src_height,
                            int32_t width, int32_t height) {
  if (frame == nullptr || src_width <= 0 || src_height <= 0 || width <= 0 || height <= 0 ||
      width > src_width || height > src_height) {
    return kI420HelperError;
  }
  if (width == src_width && height == src_height) return width / 2 * height * 3;
  int32_t x0 = (src_width - width) / 2;
  int32_t y0 = (src_height - height) / 2;
  x0 += x0 & 1;
  y0 += y0 & 1;
  // The window may not reach past the source after the rounding.
  if (x0 + width > src_width) x0 = (src_width - width) & ~1;
  if (y0 + height > src_height) y0 = (src_height - height) & ~1;
  HelperPlane in[3];
  HelperPlane out[3];
  HelperI420Planes(src_width, src_height, in);
  HelperI420Planes(width, height, out);
  // Rows move towards the start of the buffer, in order: no row is
  // overwritten before it was read.
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t shift = p == 0 ? 1 : 2;
    for (int32_t r = 0; r < out[p].height; ++r) {
      const uint8_t* from = frame + in[p].offset +
                            static_cast<size_t>(y0 / shift + r) * in[p].width + x0 / shift;
      uint8_t* to = frame + out[p].offset + static_cast<size_t>(r) * out[p].width;
      std::memmove(to, from, static_cast<size_t>(out[p].width));
    }
  }
  return width / 2 * height * 3;
}

int32_t FitI420FrameSize(const uint8_t* src, int32_t src_width, int32_t src_height, uint8_t* dst,
                         int32_t width, int32_t height) {
  if (src == nullptr || dst == nullptr || src_width <= 0 || src_height <= 0 || width <= 0 ||
      height <= 0) {
    return kI420HelperError;
  }
  if (width == src_width && height == src_height) {
    std::memcpy(dst, src, HelperI420Bytes(width, height));
    return width * (height / 2) * 3;
  }
  const int32_t shift_x = HelperFitLead(src_width, width);
  const int32_t shift_y = HelperFitLead(src_height, height);
  HelperPlane in[3];
  HelperPlane out[3];
  HelperI420Planes(src_width, src_height, in);
  HelperI420Planes(width, height, out);
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t div = p == 0 ? 1 : 2;
    HelperFitPlane(src + in[p].offset, in[p].width, in[p].height, dst + out[p].offset, out[p].width,
             out[p].height, shift_x / div, shift_y / div, p == 0 ? 0 : 127);
  }
  return width * (height / 2) * 3;
}

int32_t UpscaleI420Double(uint32_t width, uint32_t height, VideoFrame& frame, uint32_t frame_size,
                          uint32_t* out_width, uint32_t* out_height) {
  if (width < 2 || height < 2 || (width & 1) != 0 || (height & 1) != 0 || width > 0x4000 ||
      height > 0x4000 || out_width == nullptr || out_height == nullptr) {
    return kI420HelperError;
  }
  const uint32_t w2 = width * 2;
  const uint32_t h2 = height * 2;
  if (!HelperPrepareInPlace(frame, frame_size, HelperI420Bytes(width, height), HelperI420Bytes(w2, h2))) {
    return kI420HelperError;
  }
  HelperPlane in[3];
  HelperPlane out[3];
  HelperI420Planes(static_cast<int32_t>(width), static_cast<int32_t>(height), in);
  HelperI420Planes(static_cast<int32_t>(w2), static_cast<int32_t>(h2), out);
  ScalePlanesBackwards(frame.Buffer(), in, out, DoubledSample);
  *out_width = w2;
  *out_height = h2;
  return static_cast<int32_t>(HelperI420Bytes(w2, h2));
}

int32_t UpscaleI420ThreeHalves(uint32_t width, uint32_t height, VideoFrame& frame,
                               uint32_t frame_size, uint32_t* out_width, uint32_t* out_height) {
  if (width < 2 || height < 2 || width % 4 != 0 || height % 4 != 0 || width > 0x4000 ||
      height > 0x4000 || out_width == nullptr || out_height == nullptr) {
    return kI420HelperError;
  }
  const uint32_t w3 = width / 2 * 3;
  const uint32_t h3 = height / 2 * 3;
  if (!HelperPrepareInPlace(frame, frame_size, HelperI420Bytes(width, height), HelperI420Bytes(w3, h3))) {
    return kI420HelperError;
  }
  HelperPlane in[3];
  HelperPlane out[3];
  HelperI420Planes(static_cast<int32_t>(width), static_cast<int32_t>(height), in);
  HelperI420Planes(static_cast<int32_t>(w3), static_cast<int32_t>(h3), out);
  ScalePlanesBackwards(frame.Buffer(), in, out, ThreeHalvesAt);
  *out_width = w3;
  *out_height = h3;
  return static_cast<int32_t>(HelperI420Bytes(w3, h3));
}

}  // namespace oxe_engine
