/*
 * Grows frame buffers, copies planes between row widths and resamples interleaved pixels into
 * separate planes. The resampler first builds a table holding the two source columns and the
 * weight for each output column, then walks the output rows, picks two source rows for each and
 * blends four pixels per channel with integer weights. The functions share no state, and the table
 * lives for one call.
 */
#include "video_engine/common_video/plane_copy.h"

#include <cmath>
#include <cstddef>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

// One output column of ResizeToPlanarWithRoi: byte offsets of its left and
// right source pixels in a row, and the weight of the right one (1..255).
struct PlanarColumn {
  int32_t left;
  int32_t right;
  int32_t weight;
};

int32_t PlanarClampIndex(int64_t value, int32_t limit) {
  if (value < 0) return 0;
  if (value > limit - 1) return limit - 1;
  return static_cast<int32_t>(value);
}

// Left (or top) index and the 8-bit weight of its neighbour for output
// position `i` counted from `origin`.
void PlanarTap(int32_t origin, int32_t i, float scale, int64_t* first, int32_t* weight) {
  // Pixel centres are mapped, hence the two halves. With origin 0 and scale 2, output 0 lands at
  // 0.5 * 2 - 0.5 = 0.5, which gives source pixel 0 and weight 128. With scale 0.5 it lands at
  // -0.25, which gives pixel -1 and weight 192; the caller's clamp then makes both column taps
  // pixel 0.
  const double position = (static_cast<double>(origin) + i + 0.5) * scale - 0.5;
  const double floor_position = std::floor(position);
  int32_t w = static_cast<int32_t>(std::floor((position - floor_position) * 256.0 + 0.5));
  // An exact hit gives 0 and becomes 1, so the neighbour keeps a share of 1/256; a fraction close
  // to 1 rounds to 256 and becomes 255.
  if (w < 1) w = 1;
  if (w > 255) w = 255;
  *first = static_cast<int64_t>(floor_position);
  *weight = w;
}

// (p + 128) >> 8 of a product of two 8-bit weights.
int32_t PlanarWeightProduct(int32_t a, int32_t b) { return (a * b + 128) >> 8; }

}  // namespace

int32_t VerifyAndAllocate(VideoFrame& frame, uint32_t current, uint32_t needed) {
  // A null buffer goes on to the allocation even when `current` claims enough bytes.
  if (frame.Buffer() != nullptr && current >= needed) {
    return kPlaneCopyOk;
  }
  // The frame keeps `current` bytes (at most what its buffer holds) across
  // the growth; its length is restored when the new buffer still holds it.
  const uint32_t saved_length = frame.Length();
  const uint32_t keep = frame.Buffer() == nullptr ? 0 : (current < frame.Size() ? current : frame.Size());
  frame.SetLength(keep);
  if (frame.VerifyAndAllocate(needed) != 0) {
    frame.SetLength(saved_length);
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[ERR] malloc failed!");
    return kPlaneCopyError;
  }
  if (frame.SetLength(saved_length) != 0) {
    frame.SetLength(keep);
  }
  return kPlaneCopyOk;
}

int32_t copySinglePlanarBufferWithAlignTopLeft(const uint8_t* src, int32_t src_w, int32_t src_h,
                                               uint8_t* dst, int32_t dst_w, int32_t dst_h) {
  if (src == nullptr || dst == nullptr || src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Illegal input!");
    return kPlaneCopyError;
  }
  if (src_w < dst_w || src_h != dst_h) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1,
               "copySinglePlanarBufferWithAlignTopLeft don't support srcW <= dstW or srcH != dstH "
               "situation.");
    return kPlaneCopyError;
  }
  const size_t dst_bytes = static_cast<size_t>(dst_w) * dst_h;
  if (src_w == dst_w) {
    const errno_t copied = memcpy_s(dst, dst_bytes, src, dst_bytes);
    if (copied != EOK) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "memcpy_s failed!");
      return copied;
    }
    return kPlaneCopyOk;
  }
  // The bound handed to memcpy_s is what remains of the destination: for 4 x 3 it is 12, 8 and 4
  // bytes as the rows advance. The source moves by its own wider row, which drops the right-hand
  // columns.
  for (int32_t r = 0; r < dst_h; ++r) {
    const errno_t copied =
        memcpy_s(dst + static_cast<size_t>(r) * dst_w, dst_bytes - static_cast<size_t>(r) * dst_w,
                 src + static_cast<size_t>(r) * src_w, static_cast<size_t>(dst_w));
    if (copied != EOK) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "memcpy_s failed!");
      return copied;
    }
  }
  return kPlaneCopyOk;
}

int32_t ResizeToPlanarWithRoi(const uint8_t* src, PlanarSize src_size, uint8_t* dst,
                              PlanarRegion region, int32_t channels, float scale) {
  // The scale test is a negated comparison so that NaN is refused too.
  if (src == nullptr || dst == nullptr || src_size.width <= 0 || src_size.height <= 0 ||
      region.width <= 0 || region.height <= 0 || channels <= 0 || !(scale > 0.0f)) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "Illegal input!");
    return kPlaneCopyError;
  }
  auto* columns = new (std::nothrow) PlanarColumn[static_cast<size_t>(region.width)];
  if (columns == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "tmpBuf is null");
    return kPlaneCopyError;
  }
  // Horizontal taps depend on the column alone, so they are worked out once here and reused for
  // each output row. Offsets are stored in bytes: with 3 channels, source pixel 5 is at 15.
  for (int32_t i = 0; i < region.width; ++i) {
    int64_t left = 0;
    PlanarTap(region.x0, i, scale, &left, &columns[i].weight);
    columns[i].left = PlanarClampIndex(left, src_size.width) * channels;
    columns[i].right = PlanarClampIndex(left + 1, src_size.width) * channels;
  }
  const size_t row_bytes = static_cast<size_t>(src_size.width) * channels;
  const size_t plane_bytes = static_cast<size_t>(region.width) * region.height;
  for (int32_t j = 0; j < region.height; ++j) {
    int64_t top_index = 0;
    int32_t wy = 0;
    PlanarTap(region.y0, j, scale, &top_index, &wy);
    const int32_t top_row = PlanarClampIndex(top_index, src_size.height);
    const int32_t bottom_row = PlanarClampIndex(static_cast<int64_t>(top_row) + 1, src_size.height);
    const uint8_t* top = src + row_bytes * top_row;
    const uint8_t* bottom = src + row_bytes * bottom_row;
    for (int32_t i = 0; i < region.width; ++i) {
      const PlanarColumn& col = columns[i];
      const int32_t wx = col.weight;
      // The four weights are rounded products, so their sum can miss 256. For wy 128 and wx 1 they
      // are 128, 1, 128 and 1, together 258; four samples of 255 then give (65790 + 128) >> 8 =
      // 257, which is why the value is limited to 255 below.
      const int32_t w_tl = PlanarWeightProduct(256 - wy, 256 - wx);
      const int32_t w_tr = PlanarWeightProduct(256 - wy, wx);
      const int32_t w_bl = PlanarWeightProduct(wy, 256 - wx);
      const int32_t w_br = PlanarWeightProduct(wy, wx);
      uint8_t* out = dst + static_cast<size_t>(j) * region.width + i;
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t sum = top[col.left + c] * w_tl + top[col.right + c] * w_tr +
                            bottom[col.left + c] * w_bl + bottom[col.right + c] * w_br + 128;
        const int32_t value = sum >> 8;
        out[plane_bytes * c] = static_cast<uint8_t>(value > 255 ? 255 : value);
      }
    }
  }
  delete[] columns;
  return kPlaneCopyOk;
}

}  // namespace oxe_engine
