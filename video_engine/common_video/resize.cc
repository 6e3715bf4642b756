/*
 * Scales I420 or grey pictures through a context that lives in memory the caller supplies. The
 * caller asks for the block length, creates the context with the same sizes and mode, and then
 * zooms as often as needed; creation repeats the query's checks and records the geometry for the
 * mode. A zoom shifts copies of the plane pointers for fit or crop and hands the work to libyuv
 * with its box filter. The quality level picks filters whose tap counts creation computes and
 * checks. The log callback and the number of created contexts are shared by the whole process.
 */
#include "video_engine/common_video/resize.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <libyuv/scale.h>

#include "video_engine/common_video/resize_internal.h"

namespace oxe_engine {

namespace {

// The last created context's log callback and the count of created
// contexts, both process-wide.
std::atomic<ResizeLogCallback> g_resize_log{nullptr};
std::atomic<int32_t> g_resize_instances{0};

constexpr double kResizePi = 3.14159265358979323846;
// Share of the summed weight below which leading and trailing taps of a
// down-scaling filter are dropped.
constexpr double kResizeTrimShare = 0.002;

// The text is joined to the prefix at compile time, so it must be a string literal, and it may
// hold no % of its own because the channel is the sole argument passed.
#define RESIZE_LOG(level, channel, text) ResizeLog((level), "Chan = %d  " text "\n", (channel))

template <typename... Args>
void ResizeLog(int32_t level, const char* format, Args... args) {
  // Loaded once, so the test and the call see the same pointer even when another creation replaces
  // the callback in between.
  ResizeLogCallback log = g_resize_log.load(std::memory_order_acquire);
  if (log != nullptr) {
    log(level, format, args...);
  }
}

int32_t ResizeRoundUp16(int32_t value) { return (value + 15) & ~15; }
int32_t ResizeRoundUpEven(int32_t value) { return (value + 1) & ~1; }

size_t ResizeBlockLength() {
  // The context rounded to 16 bytes, plus up to 15 bytes to reach the
  // block's first 16-byte boundary.
  return ((sizeof(ResizeCtx) + 15) & ~static_cast<size_t>(15)) + 16;
}

// The weights need not add up to 1, since ResizeFilterTaps compares them with a share of their own
// sum; this is why the bicubic branch can work at six times the usual size.
double ResizeKernel(ResizeFilterType type, double x) {
  const double a = std::fabs(x);
  switch (type) {
    case ResizeFilterType::kBilinear:
      return a < 1.0 ? 1.0 - a : 0.0;
    case ResizeFilterType::kBicubic:
      // Keys cubic convolution with parameter -0.6, scaled by 6.
      if (a < 1.0) return 8.4 * a * a * a - 14.4 * a * a + 6.0;
      if (a < 2.0) return -3.6 * a * a * a + 18.0 * a * a - 28.8 * a + 14.4;
      return 0.0;
    case ResizeFilterType::kLanczos3:
      // At 0 the formula below would be 0 / 0.
      if (a == 0.0) return 1.0;
      if (a >= 3.0) return 0.0;
      return std::sin(kResizePi * x) * std::sin(kResizePi * x / 3.0) /
             (kResizePi * kResizePi * x * x / 3.0);
    case ResizeFilterType::kNearest:
      break;
  }
  return a < 0.5 ? 1.0 : 0.0;
}

// Width of each kernel in source pixels at equal size, twice the distance at which ResizeKernel
// reaches zero: bicubic ends at 2 on either side, hence 4.
int32_t ResizeSupport(ResizeFilterType type) {
  switch (type) {
    case ResizeFilterType::kBilinear:
      return 2;
    case ResizeFilterType::kBicubic:
      return 4;
    case ResizeFilterType::kLanczos3:
      return 6;
    case ResizeFilterType::kNearest:
      break;
  }
  return 1;
}

// Sizes and quality checked by both the query and the creation; `strides`
// false checks the rounded widths in place of the strides. Logs the first
// failure and returns kResizeBadParameter, else kResizeOk.
struct ResizeCheck {
  int32_t quality;
  int32_t srcWidth, srcHeight, srcStride;
  int32_t dstWidth, dstHeight, dstStride;
};

// The first failed check's message (after the channel prefix), or null.
const char* ResizeValidate(const ResizeCheck& c) {
  if (c.quality >= kResizeQualityLimit) return "qaulity level is wrong!";
  if (c.srcWidth < kResizeMinSrcWidth || c.srcWidth > kResizeMaxSrcWidth || c.srcWidth % 16 != 0) {
    return "source width is wrong!";
  }
  if (c.srcStride < c.srcWidth || c.srcStride % 16 != 0) return "source strider is wrong!";
  if (c.srcHeight < kResizeMinSrcHeight || c.srcHeight > kResizeMaxSrcHeight ||
      c.srcHeight % 2 != 0) {
    return "source height is wrong!";
  }
  if (c.dstWidth < kResizeMinDstWidth || c.dstWidth > kResizeMaxDstWidth || c.dstWidth % 16 != 0) {
    return "destination width is wrong!";
  }
  if (c.dstStride < c.dstWidth || c.dstStride % 16 != 0) return "destination strider is wrong!";
  if (c.dstHeight < kResizeMinDstHeight || c.dstHeight > kResizeMaxDstHeight ||
      c.dstHeight % 2 != 0) {
    return "destination height is wrong!";
  }
  // Level 6 asks for at least a doubling in both directions: from 320 x 240, 640 x 480 passes this
  // test and 640 x 478 does not.
  if (c.quality == 6 && (c.dstWidth < 2 * c.srcWidth || c.dstHeight < 2 * c.srcHeight)) {
    return "Scale times is not Bigger then 2,Can not use NEDI !";
  }
  return nullptr;
}

// Logs a validation message at the error level with the channel prefix.
void ResizeLogMessage(int32_t channel, const char* message) {
  ResizeLog(0, "Chan = %d  %s\n", channel, message);
}

// The stride a created context validates: rounded up to 16 when the
// rounded width reaches it or the height is even and it is a multiple of
// 16 already, else the rounded width.
int32_t ResizeCheckedStride(int32_t stride, int32_t rounded_width, int32_t height) {
  // With a rounded width of 112 and an even height, a stride of 100 gives 112, 128 stays 128, and
  // 200, which is no multiple of 16, is replaced by 112. The result serves validation and the
  // aligned fields; the scaler uses the caller's stride.
  if (rounded_width >= stride || (height % 2 == 0 && stride % 16 == 0)) {
    return ResizeRoundUp16(stride);
  }
  return rounded_width;
}

// Positive sizes whose products fit the 64-bit ratio arithmetic.
bool ResizeSizesUsable(int32_t src_width, int32_t src_height, int32_t dst_width,
                       int32_t dst_height) {
  // ResizeAdjustForMode divides by heights and widths, so a zero has to be stopped here before the
  // geometry is computed.
  return src_width > 0 && src_height > 0 && dst_width > 0 && dst_height > 0;
}

// Quality after the default rule; -1 for a negative level.
int32_t ResizeEffectiveQuality(int32_t quality, bool log_default, int32_t channel) {
  if (quality < 0) return -1;
  if (quality == 0) {
    if (log_default) {
      RESIZE_LOG(2, channel, "RESIZE_QuerryMem : Use default quality level, the same as level 3!");
    }
    return kResizeQualityDefault;
  }
  return quality;
}

// The query without its null check: validation on the mode-adjusted,
// rounded sizes with the rounded widths as strides. Null, or the failed
// check's message.
const char* ResizeQuery(int32_t quality, int32_t src_width, int32_t src_height,
                        int32_t dst_width, int32_t dst_height, int32_t mode) {
  const ResizeGeometry g = ResizeAdjustForMode(src_width, src_height, dst_width, dst_height, mode);
  const ResizeCheck check{quality,
                          ResizeRoundUp16(g.srcWidth),
                          ResizeRoundUpEven(g.srcHeight),
                          ResizeRoundUp16(g.srcWidth),
                          ResizeRoundUp16(g.dstWidth),
                          ResizeRoundUpEven(g.dstHeight),
                          ResizeRoundUp16(g.dstWidth)};
  return ResizeValidate(check);
}

ResizeCtx* ResizeContextOf(void* handle) { return static_cast<ResizeCtx*>(handle); }

struct ResizePlanes {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
};

void ResizeFillPlane(uint8_t* plane, int32_t stride, int32_t width, int32_t height, uint8_t value) {
  for (int32_t r = 0; r < height; ++r) {
    std::memset(plane + static_cast<ptrdiff_t>(r) * stride, value, static_cast<size_t>(width));
  }
}

// Fit mode: black over the whole destination, then the pointers of the
// fitted picture at the centre (rows rounded down to even).
void ResizeFitDestination(const ResizeCtx& ctx, ResizePlanes* dst, bool gray) {
  if (ctx.dstWidth == ctx.origDstWidth && ctx.dstHeight == ctx.origDstHeight) return;
  const int32_t chroma_stride = ctx.dstStride / 2;
  // The fill has to come before scaling, which then draws over the middle. Luma 16 with chroma 128
  // is black in video range.
  ResizeFillPlane(dst->y, ctx.dstStride, ctx.origDstWidth, ctx.origDstHeight, 16);
  if (!gray) {
    ResizeFillPlane(dst->u, chroma_stride, ctx.origDstWidth / 2, ctx.origDstHeight / 2, 128);
    ResizeFillPlane(dst->v, chroma_stride, ctx.origDstWidth / 2, ctx.origDstHeight / 2, 128);
  }
  // The row offset is even so that half of it is a whole chroma row. For a 640 x 360 picture in
  // 640 x 480 it is 60 luma rows and 30 chroma rows.
  const int32_t rows = ((ctx.origDstHeight - ctx.dstHeight) / 2) & ~1;
  const int32_t cols = (ctx.origDstWidth - ctx.dstWidth) / 2;
  dst->y += static_cast<ptrdiff_t>(rows) * ctx.dstStride + cols;
  if (!gray) {
    const ptrdiff_t chroma_offset = static_cast<ptrdiff_t>(rows / 2) * chroma_stride + cols / 2;
    dst->u += chroma_offset;
    dst->v += chroma_offset;
  }
}

// Crop mode: the source pointers at the centre window. The column offset
// follows the stride-based rule but never lets the window reach past the
// source's own width.
void ResizeCropSource(const ResizeCtx& ctx, ResizePlanes* src, bool gray) {
  const int32_t chroma_stride = ctx.srcStride / 2;
  if (ctx.srcHeight != ctx.origSrcHeight) {
    const int32_t rows = ((ctx.origSrcHeight - ctx.srcHeight) / 2) & ~1;
    const int32_t chroma_rows = (ctx.origSrcHeight / 2 - ctx.srcHeight / 2) / 2;
    src->y += static_cast<ptrdiff_t>(rows) * ctx.srcStride;
    if (!gray) {
      src->u += static_cast<ptrdiff_t>(chroma_rows) * chroma_stride;
      src->v += static_cast<ptrdiff_t>(chroma_rows) * chroma_stride;
    }
  }
  if (ctx.srcWidth != ctx.origSrcWidth) {
    // For a 720-wide window in a 1280-wide source with stride 1280 this is 8 * (575 / 16) = 280,
    // half of the 560 spare columns. Padding in the stride raises the value: a stride of 2048
    // gives 664, which the limit below cuts to 560.
    int32_t cols = 8 * ((ctx.srcStride - ctx.srcWidth + 15) / 16);
    const int32_t room = (ctx.origSrcWidth - ctx.srcWidth) & ~1;
    if (cols > room) cols = room;
    src->y += cols;
    if (!gray) {
      src->u += cols / 2;
      src->v += cols / 2;
    }
  }
}

// Creation validates rounded sizes and so lets odd ones through; they are refused here, at the
// zoom, because 4:2:0 chroma needs halves that are whole.
bool ResizeSizesEven(const ResizeCtx& ctx) {
  const int32_t sizes[] = {ctx.srcWidth,     ctx.srcHeight,     ctx.origSrcWidth,
                           ctx.origSrcHeight, ctx.dstWidth,      ctx.dstHeight,
                           ctx.origDstWidth,  ctx.origDstHeight};
  for (int32_t size : sizes) {
    if (size % 2 != 0) return false;
  }
  return true;
}

bool ResizeAligned(const uint8_t* pointer, uintptr_t alignment) {
  return (reinterpret_cast<uintptr_t>(pointer) & (alignment - 1)) == 0;
}

// The zoom's checks in their order; kResizeOk or the logged failure.
int32_t ResizeZoomChecks(void* handle, uint8_t** src, uint8_t** dst, int32_t planes) {
  const int32_t channel = handle != nullptr ? ResizeContextOf(handle)->channel
                                            : g_resize_instances.load();
  if (handle == nullptr) {
    RESIZE_LOG(0, channel, "RESIZE_Zoom : hResizer is NULL!");
    return kResizeNullHandle;
  }
  if (ResizeContextOf(handle)->created != 1) {
    RESIZE_LOG(0, channel, "RESIZE_Zoom : hResizer hasn't been created!");
    return kResizeNotCreated;
  }
  uint8_t** arrays[2] = {src, dst};
  for (int32_t side = 0; side < 2; ++side) {
    uint8_t** array = arrays[side];
    if (array == nullptr) {
      if (side == 0) RESIZE_LOG(0, channel, "RESIZE_Zoom : pucSrc is NULL!");
      else RESIZE_LOG(0, channel, "RESIZE_Zoom : pucDst is NULL!");
      return kResizeNullPlane;
    }
    // Null tests for a side's planes finish before its alignment tests, and the source side
    // finishes before the destination, so the order fixes which code is returned. Grey pictures
    // pass one plane, and further entries are not read.
    for (int32_t p = 0; p < planes; ++p) {
      if (array[p] == nullptr) {
        if (side == 0) RESIZE_LOG(0, channel, "RESIZE_Zoom : pucSrc[] is NULL!");
        else RESIZE_LOG(0, channel, "RESIZE_Zoom : pucDst[] is NULL!");
        return kResizeNullPlane;
      }
    }
    for (int32_t p = 0; p < planes; ++p) {
      // The caller's pointers are tested, before fit or crop moves them; the moved ones may be
      // less aligned.
      if (!ResizeAligned(array[p], p == 0 ? 16 : 8)) {
        if (side == 0) RESIZE_LOG(0, channel, "RESIZE_Zoom : pucSrc[] is not alignded!");
        else RESIZE_LOG(0, channel, "RESIZE_Zoom : pucDst[] is not alignded!");
        return kResizeMisaligned;
      }
    }
  }
  if (!ResizeSizesEven(*ResizeContextOf(handle))) {
    RESIZE_LOG(0, channel,
               "RESIZE_Zoom : Resolution of the source or/and destination is wrong! Resolution "
               "for YUV 420 must be even");
    return kResizeBadParameter;
  }
  return kResizeOk;
}

int32_t ResizeZoomPlanes(void* handle, uint8_t** src, uint8_t** dst, int32_t mode, bool gray) {
  const int32_t checked = ResizeZoomChecks(handle, src, dst, gray ? 1 : 3);
  if (checked != kResizeOk) return checked;
  const ResizeCtx& ctx = *ResizeContextOf(handle);
  ResizePlanes in{src[0], gray ? nullptr : src[1], gray ? nullptr : src[2]};
  ResizePlanes out{dst[0], gray ? nullptr : dst[1], gray ? nullptr : dst[2]};
  // The sizes were fixed for the mode given at creation; the mode here decides only whether
  // pointers move, so it has to be the same one.
  if (mode == kResizeFit) ResizeFitDestination(ctx, &out, gray);
  if (mode == kResizeCrop) ResizeCropSource(ctx, &in, gray);
  // The real picture is scaled: libyuv's scaler needs no padded copy, and
  // scaling padding columns would stretch the picture.
  if (gray) {
    libyuv::ScalePlane(in.y, ctx.srcStride, ctx.srcWidth, ctx.srcHeight, out.y, ctx.dstStride,
                       ctx.dstWidth, ctx.dstHeight, libyuv::kFilterBox);
    return kResizeOk;
  }
  libyuv::I420Scale(in.y, ctx.srcStride, in.u, ctx.srcStride / 2, in.v, ctx.srcStride / 2,
                    ctx.srcWidth, ctx.srcHeight, out.y, ctx.dstStride, out.u, ctx.dstStride / 2,
                    out.v, ctx.dstStride / 2, ctx.dstWidth, ctx.dstHeight, libyuv::kFilterBox);
  return kResizeOk;
}

}  // namespace

ResizeGeometry ResizeAdjustForMode(int32_t src_width, int32_t src_height, int32_t dst_width,
                                   int32_t dst_height, int32_t mode) {
  ResizeGeometry g{src_width, src_height, dst_width, dst_height};
  if (mode != kResizeFit && mode != kResizeCrop) return g;
  // Ratios are width over height times 65536, in 64 bits because 32768 * 65536 already exceeds a
  // signed 32-bit integer. Shapes whose truncated ratios agree count as equal, which leaves the
  // geometry alone.
  const int64_t src_ratio = static_cast<int64_t>(src_width) * 65536 / src_height;
  const int64_t dst_ratio = static_cast<int64_t>(dst_width) * 65536 / dst_height;
  if (src_ratio == dst_ratio) return g;
  const bool dst_narrower = dst_ratio < src_ratio;
  if (mode == kResizeCrop) {
    if (dst_narrower) {
      // Cropping narrows the source and leaves the destination whole: from 1920 x 1080 to 640 x
      // 480 it keeps 1080 * 640 / 480 = 1440 columns.
      g.srcWidth = static_cast<int32_t>(static_cast<int64_t>(src_height) * dst_width / dst_height) & ~1;
    } else {
      g.srcHeight = static_cast<int32_t>(static_cast<int64_t>(src_width) * dst_height / dst_width) & ~3;
    }
    return g;
  }
  if (dst_narrower) {
    // The same sizes in fit mode give 640 * 1080 / 1920 = 360 rows. Rounding up to a multiple of 4
    // can pass the destination's height, as 361 does with 362 available (364); the full height is
    // then kept.
    const int32_t fitted =
        (static_cast<int32_t>(static_cast<int64_t>(dst_width) * src_height / src_width) + 3) & ~3;
    if (fitted < dst_height) g.dstHeight = fitted;
  } else {
    // From 640 x 480 to 1280 x 720 this is 960. The loop widens the picture until both side bars
    // together are a multiple of 4, so one bar halves cleanly for chroma: 441 of 640 becomes 444.
    // It stops at the destination width at the latest, because the source is the narrower shape
    // here.
    int32_t fitted = static_cast<int32_t>(static_cast<int64_t>(src_width) * dst_height / src_height);
    while ((dst_width - fitted) % 4 != 0) ++fitted;
    g.dstWidth = fitted;
  }
  return g;
}

// Lays the kernel over each output position in turn and returns the largest number of taps left
// after weak ends are trimmed, or -1 when the lengths or weights are unusable. For 1920 to 640
// with bilinear it starts from 7 taps, finds weights 0, 1/3, 2/3, 1, 2/3, 1/3, 0, drops the zero
// at either end and returns 5.
int32_t ResizeFilterTaps(ResizeFilterType type, int32_t src_len, int32_t dst_len) {
  if (src_len <= 2 || dst_len <= 0) return -1;
  if (type == ResizeFilterType::kNearest) return 1;
  const int32_t support = ResizeSupport(type);
  const bool down = src_len >= dst_len;
  // Shrinking widens the kernel by the ratio, rounded up, with one tap to spare: (1920 * 2 + 639)
  // / 640 + 1 = 7. Equal lengths take this branch too.
  int64_t taps = down ? (static_cast<int64_t>(src_len) * support + dst_len - 1) / dst_len + 1
                      : support + 1;
  // Keeps the filter shorter than the source line; the length test above leaves at least 1 tap.
  if (taps > src_len - 2) taps = src_len - 2;
  const double h = static_cast<double>(src_len) / dst_len;
  // Distances shrink as the picture does, which stretches the kernel over the source pixels that
  // one output pixel covers.
  const double distance_scale = down ? static_cast<double>(dst_len) / src_len : 1.0;
  int32_t size = 0;
  for (int32_t i = 0; i < dst_len; ++i) {
    const double centre = h * (i + 0.5) - 0.5;
    const int64_t first = static_cast<int64_t>(std::floor(centre)) - (taps - 1) / 2;
    auto weight = [&](int64_t k) {
      return ResizeKernel(type, (static_cast<double>(first + k) - centre) * distance_scale);
    };
    double sum = 0.0;
    for (int64_t k = 0; k < taps; ++k) sum += weight(k);
    // The negated form refuses a NaN sum as well as zero or less, since the share below is
    // measured against it.
    if (!(sum > 0.0)) return -1;
    int64_t kept = taps;
    if (down) {
      const double floor_weight = kResizeTrimShare * sum;
      int64_t lead = 0;
      for (double acc = 0.0; lead < kept - 1; ++lead) {
        // Absolute values are summed because bicubic and Lanczos tails go negative and would
        // otherwise cancel out. The loop bounds of both passes leave at least one tap.
        acc += std::fabs(weight(lead));
        if (acc >= floor_weight) break;
      }
      int64_t trail = 0;
      for (double acc = 0.0; trail < kept - lead - 1; ++trail) {
        acc += std::fabs(weight(taps - 1 - trail));
        if (acc >= floor_weight) break;
      }
      kept = taps - lead - trail;
    }
    if (kept > size) size = static_cast<int32_t>(kept);
  }
  return size;
}

ResizeFilterType ResizeLumaFilter(int32_t quality) {
  switch (quality) {
    case 1:
      return ResizeFilterType::kNearest;
    case 2:
      return ResizeFilterType::kBilinear;
    case 5:
      return ResizeFilterType::kLanczos3;
    default:
      return ResizeFilterType::kBicubic;
  }
}

// Differs from the luma choice at level 3 alone, where chroma takes bilinear instead of bicubic.
ResizeFilterType ResizeChromaFilter(int32_t quality) {
  switch (quality) {
    case 1:
      return ResizeFilterType::kNearest;
    case 2:
    case 3:
      return ResizeFilterType::kBilinear;
    case 5:
      return ResizeFilterType::kLanczos3;
    default:
      return ResizeFilterType::kBicubic;
  }
}

// Strides are accepted but not read, so they are first looked at in creation. The length does not
// depend on the sizes, and it is written when the checks pass.
int32_t RESIZE_QuerryMem(int32_t quality, int32_t src_width, int32_t src_height,
                         int32_t /*src_stride*/, int32_t dst_width, int32_t dst_height,
                         int32_t /*dst_stride*/, int32_t* mem_len, int32_t mode) {
  const int32_t channel = g_resize_instances.load();
  if (mem_len == nullptr) {
    RESIZE_LOG(0, channel, "RESIZE_QuerryMem : piMemLen is NULL!");
    return kResizeNullArgument;
  }
  const int32_t level = ResizeEffectiveQuality(quality, true, channel);
  if (level < 0) {
    RESIZE_LOG(0, channel, "RESIZE_QuerryMem : qaulity level is wrong!");
    return kResizeBadParameter;
  }
  if (!ResizeSizesUsable(src_width, src_height, dst_width, dst_height)) {
    RESIZE_LOG(0, channel, "RESIZE_QuerryMem : Resolution or qaulity level is wrong!");
    return kResizeBadParameter;
  }
  const char* failed = ResizeQuery(level, src_width, src_height, dst_width, dst_height, mode);
  if (failed != nullptr) {
    ResizeLogMessage(channel, failed);
    return kResizeBadParameter;
  }
  *mem_len = static_cast<int32_t>(ResizeBlockLength());
  return kResizeOk;
}

namespace {

// The four filters of a created context; kResizeOk or the logged failure.
int32_t ResizeBuildFilters(ResizeCtx* ctx) {
  const ResizeFilterType luma = ResizeLumaFilter(ctx->quality);
  const ResizeFilterType chroma = ResizeChromaFilter(ctx->quality);
  ctx->lumaHorizontalTaps = ResizeFilterTaps(luma, ctx->srcWidth, ctx->dstWidth);
  ctx->lumaVerticalTaps = ResizeFilterTaps(luma, ctx->srcHeight, ctx->dstHeight);
  ctx->chromaHorizontalTaps = ResizeFilterTaps(chroma, ctx->srcWidth / 2, ctx->dstWidth / 2);
  ctx->chromaVerticalTaps = ResizeFilterTaps(chroma, ctx->srcHeight / 2, ctx->dstHeight / 2);
  if (ctx->lumaHorizontalTaps < 0 || ctx->lumaVerticalTaps < 0 || ctx->chromaHorizontalTaps < 0 ||
      ctx->chromaVerticalTaps < 0) {
    RESIZE_LOG(0, ctx->channel, "RESIZE_Create : InitFilter failed!");
    return kResizeFilterFailed;
  }
  // A steep vertical reduction needs many source rows per output row and is refused here;
  // horizontal counts have no such limit.
  if (ctx->lumaVerticalTaps > kResizeMaxVerticalTaps ||
      ctx->chromaVerticalTaps > kResizeMaxVerticalTaps) {
    RESIZE_LOG(0, ctx->channel, "RESIZE_Create : Vertical tap count is beyond the limit!");
    return kResizeFilterFailed;
  }
  return kResizeOk;
}

}  // namespace

// The block stays the caller's and has to outlive the handle, which points into it. The channel
// argument is not read; the count of earlier contexts takes its place. On failure `*handle` is
// left as it was.
int32_t RESIZE_Create(void** handle, int32_t /*channel*/, int32_t quality, int32_t src_width,
                      int32_t src_height, int32_t src_stride, int32_t dst_width,
                      int32_t dst_height, int32_t dst_stride, uint8_t* mem, int32_t mem_len,
                      ResizeLogCallback log, int32_t mode) {
  const int32_t channel = g_resize_instances.load();
  if (handle == nullptr) {
    RESIZE_LOG(0, channel, "RESIZE_Create : hResize is NULL!");
    return kResizeNullHandle;
  }
  if (mem == nullptr) {
    RESIZE_LOG(0, channel, "RESIZE_Create : pucMem is NULL!");
    return kResizeNullArgument;
  }
  // Stored before the remaining checks so that their messages reach the new callback. It stays in
  // place even if creation then fails, and a null one silences logging for the process.
  g_resize_log.store(log, std::memory_order_release);
  const int32_t level = ResizeEffectiveQuality(quality, false, channel);
  if (level < 0) {
    RESIZE_LOG(0, channel, "RESIZE_Create : qaulity level is wrong!");
    return kResizeBadParameter;
  }
  if (!ResizeSizesUsable(src_width, src_height, dst_width, dst_height)) {
    RESIZE_LOG(0, channel, "RESIZE_Create : Resolution or qaulity level is wrong!");
    return kResizeBadParameter;
  }
  if (ResizeQuery(level, src_width, src_height, dst_width, dst_height, mode) != nullptr) {
    RESIZE_LOG(0, channel, "RESIZE_Create : parameters is not the same as RESIZE_QuerryMem!");
    return kResizeBadParameter;
  }
  // The block is checked before anything is written into it.
  if (mem_len < 0 || static_cast<size_t>(mem_len) < ResizeBlockLength()) {
    RESIZE_LOG(0, channel, "RESIZE_Create : the memory is not enough!");
    return kResizeMemoryShort;
  }
  const ResizeGeometry g = ResizeAdjustForMode(src_width, src_height, dst_width, dst_height, mode);
  // The caller's strides must hold the rows they describe.
  if (src_stride < src_width || dst_stride < dst_width) {
    ResizeLogMessage(channel, src_stride < src_width ? "source strider is wrong!"
                                                     : "destination strider is wrong!");
    return kResizeBadParameter;
  }
  const ResizeCheck check{
      level,
      ResizeRoundUp16(g.srcWidth),
      ResizeRoundUpEven(g.srcHeight),
      ResizeCheckedStride(src_stride, ResizeRoundUp16(g.srcWidth), g.srcHeight),
      ResizeRoundUp16(g.dstWidth),
      ResizeRoundUpEven(g.dstHeight),
      ResizeCheckedStride(dst_stride, ResizeRoundUp16(g.dstWidth), g.dstHeight)};
  const char* invalid = ResizeValidate(check);
  if (invalid != nullptr) {
    ResizeLogMessage(channel, invalid);
    return kResizeBadParameter;
  }

  // Moves up to the next multiple of 16: 0x1001 becomes 0x1010, which uses 15 of the 16 spare
  // bytes counted by ResizeBlockLength. The handle can therefore differ from `mem`, and it is
  // `mem` that the caller has to release.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(mem) + 15) & ~static_cast<uintptr_t>(15);
  auto* ctx = reinterpret_cast<ResizeCtx*>(start);
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->channel = channel;
  ctx->quality = level;
  ctx->mode = mode;
  ctx->origSrcWidth = src_width;
  ctx->origSrcHeight = src_height;
  ctx->origDstWidth = dst_width;
  ctx->origDstHeight = dst_height;
  ctx->srcWidth = g.srcWidth;
  ctx->srcHeight = g.srcHeight;
  ctx->srcStride = src_stride;
  ctx->dstWidth = g.dstWidth;
  ctx->dstHeight = g.dstHeight;
  ctx->dstStride = dst_stride;
  ctx->alignedSrcWidth = check.srcWidth;
  ctx->alignedSrcHeight = check.srcHeight;
  ctx->alignedSrcStride = check.srcStride;
  ctx->alignedDstWidth = check.dstWidth;
  ctx->alignedDstHeight = check.dstHeight;
  ctx->alignedDstStride = check.dstStride;
  // Reads the level and the sizes from the context, so those fields must be set first. A failure
  // leaves `created` at 0 and the count unchanged.
  const int32_t filters = ResizeBuildFilters(ctx);
  if (filters != kResizeOk) return filters;
  // Counted and marked once nothing can fail any more, so a half-built context does not pass the
  // zoom's test.
  g_resize_instances.fetch_add(1);
  ctx->created = 1;
  *handle = ctx;
  return kResizeOk;
}

int32_t RESIZE_Zoom(void* handle, uint8_t* src[3], uint8_t* dst[3], int32_t mode) {
  return ResizeZoomPlanes(handle, src, dst, mode, false);
}

// Reads the first pointer of each array; the chroma pointers stay null and are not used on the
// grey path.
int32_t RESIZE_ZoomGray(void* handle, uint8_t* src[1], uint8_t* dst[1], int32_t mode) {
  return ResizeZoomPlanes(handle, src, dst, mode, true);
}

}  // namespace oxe_engine

#undef RESIZE_LOG
