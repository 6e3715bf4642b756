/*
 * Brings I420 frames to a target size by one of several routes: a plain copy, fixed-ratio
 * up-scaling, a fit followed by halvings, or the external resizer. ResampleFrame and
 * ResampleFrameGray both enter ResampleCommon, which checks the frame, turns the target to the
 * frame's orientation and picks the route. The target is therefore shared state that a frame can
 * change, with saved_target_ holding the size as it was set. The resizer handle lives in
 * resize_mem_ and is kept between frames while sizes and modes stay equal. No lock is taken here,
 * so setters and frame calls on one object must not overlap.
 */
#include "video_engine/video_processing/spatial_resampler.h"

#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "support/securec/securec.h"
#include "video_engine/common_video/i420_frame_helpers.h"
#include "video_engine/common_video/resize.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

constexpr size_t kResampleTraceLine = 2048;
// Spare bytes every frame buffer has past its size (CodecAlignedMalloc),
// which the chroma planes may borrow while they are moved onto 8-byte
// boundaries for the resizer.
constexpr uint32_t kResampleSpareBytes = 16;

// Reads trace_id_, so it works in the non-static members only; the static ResizeTrace calls
// OXEV_TRACE itself.
#define RESAMPLE_TRACE(level, ...) OXEV_TRACE(kTraceTypeModule, (level), trace_id_, __VA_ARGS__)

uint32_t ResamplePackedBytes(uint32_t width, uint32_t height) {
  // Chroma sides round down: 640 x 360 gives 230400 + 2 * 320 * 180 = 345600 bytes, 5 x 5 gives 25
  // + 8 = 33. With sides up to 0x4000 the result is at most 402653184, well inside 32 bits.
  return width * height + 2 * (width / 2) * (height / 2);
}

// The frame holds the whole packed I420 picture its size describes.
bool ResampleHoldsPicture(const VideoFrame& frame) {
  // The side limit keeps the 32-bit byte count from wrapping, and the non-zero sides let later
  // code divide by width and height.
  if (frame.Buffer() == nullptr || frame.width == 0 || frame.height == 0 ||
      frame.width > 0x4000 || frame.height > 0x4000) {
    return false;
  }
  // A length above the packed size is accepted as long as the buffer holds it; the output is later
  // given the exact packed length.
  return frame.Length() >= ResamplePackedBytes(frame.width, frame.height) &&
         frame.Length() <= frame.Size();
}

// Halves a packed I420 picture in place: each output sample is the
// truncated mean of its 2 x 2 block. Outputs never pass the samples still
// to be read, so one forward pass does it.
void ResampleHalveInPlace(uint8_t* frame, uint32_t width, uint32_t height) {
  const uint32_t w2 = width / 2;
  const uint32_t h2 = height / 2;
  // A 4 x 4 picture has its planes at 0, 16 and 20, and its 2 x 2 result at 0, 4 and 5. Each
  // output plane starts no later than its input plane, so the planes must be handled in the order
  // Y, U, V.
  const size_t in_offsets[3] = {0, static_cast<size_t>(width) * height,
                                static_cast<size_t>(width) * height +
                                    static_cast<size_t>(w2) * h2};
  const size_t out_offsets[3] = {0, static_cast<size_t>(w2) * h2,
                                 static_cast<size_t>(w2) * h2 +
                                     static_cast<size_t>(w2 / 2) * (h2 / 2)};
  for (int p = 0; p < 3; ++p) {
    const uint32_t in_w = p == 0 ? width : w2;
    const uint32_t out_w = in_w / 2;
    const uint32_t out_h = (p == 0 ? height : h2) / 2;
    const uint8_t* in = frame + in_offsets[p];
    uint8_t* out = frame + out_offsets[p];
    for (uint32_t r = 0; r < out_h; ++r) {
      const uint8_t* top = in + static_cast<size_t>(2 * r) * in_w;
      const uint8_t* bottom = top + in_w;
      for (uint32_t c = 0; c < out_w; ++c) {
        // The four samples are added as int (at most 1020), so nothing is lost before the shift; 1
        // + 2 + 2 + 2 = 7 gives 1.
        out[static_cast<size_t>(r) * out_w + c] = static_cast<uint8_t>(
            (top[2 * c] + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1]) >> 2);
      }
    }
  }
}

// Describes `output` as a packed I420 picture with the input's times.
void ResampleDescribeOutput(VideoFrame& output, const VideoFrame& input, uint32_t width, uint32_t height) {
  output.width = width;
  output.height = height;
  // The length is set from the new size, as the buffer may be larger than the picture it now
  // holds.
  output.SetLength(ResamplePackedBytes(width, height));
  output.rawType = kRawTypeI420;
  output.timeStamp = input.timeStamp;
  output.captureTimeMs = input.captureTimeMs;
  output.captureTimeKind = input.captureTimeKind;
  output.renderTimeMs = input.renderTimeMs;
}

// Offsets of the three planes of a packed I420 picture moved onto the
// alignment the resizer asks for (Y at the 16-byte aligned buffer start,
// U and V on 8-byte boundaries).
struct ResampleAlignedPlanes {
  size_t packed[3];
  size_t aligned[3];
};

// Example for 6 x 2: luma is 12 bytes and each chroma plane 3, so the packed offsets are 0, 12, 15
// and the aligned ones 0, 16, 24. A quarter of the luma equals a chroma plane only when both sides
// are even, which ResizerPath makes sure of before this is reached.
ResampleAlignedPlanes ResamplePlaneOffsets(uint32_t width, uint32_t height) {
  ResampleAlignedPlanes p;
  const size_t luma = static_cast<size_t>(width) * height;
  const size_t chroma = luma / 4;
  p.packed[0] = 0;
  p.packed[1] = luma;
  p.packed[2] = luma + chroma;
  p.aligned[0] = 0;
  p.aligned[1] = (luma + 7) & ~static_cast<size_t>(7);
  p.aligned[2] = (p.aligned[1] + chroma + 7) & ~static_cast<size_t>(7);
  return p;
}

// Moves the chroma planes between their packed and aligned places (V
// first when moving up, U first when moving back). False when a move fails.
bool ResampleMoveChroma(uint8_t* buffer, size_t buffer_bytes, const ResampleAlignedPlanes& p, size_t chroma,
                bool to_aligned) {
  // In the 6 x 2 example, moving U up first would write bytes 16 to 18 over V, which still lies at
  // 15 to 17. Moving back, V written first at 15 to 17 would overwrite U at 16 to 18.
  const int order[2] = {to_aligned ? 2 : 1, to_aligned ? 1 : 2};
  for (int plane : order) {
    const size_t from = to_aligned ? p.packed[plane] : p.aligned[plane];
    const size_t to = to_aligned ? p.aligned[plane] : p.packed[plane];
    if (from == to) continue;
    // Source and destination can overlap, as the shift is at most 14 bytes, so a plain copy would
    // not do. The caller must have checked that the aligned planes fit, or the remaining room
    // computed here would wrap.
    if (memmove_s(buffer + to, buffer_bytes - to, buffer + from, chroma) != EOK) return false;
  }
  return true;
}

}  // namespace

VPMSimpleSpatialResampler::VPMSimpleSpatialResampler(int32_t trace_id) : trace_id_(trace_id) {
  // sysconf answers -1 on failure, which counts as one processor. PrepareResizer derives the
  // resizer's quality from this number.
  const long processors = sysconf(_SC_NPROCESSORS_CONF);
  processors_ = processors > 0 ? static_cast<int32_t>(processors) : 1;
  RESAMPLE_TRACE(kTraceError, "Get CPU num :%d", processors_);
}

VPMSimpleSpatialResampler::~VPMSimpleSpatialResampler() { Release(); }

int32_t VPMSimpleSpatialResampler::SetTargetFrameSize(uint32_t width, uint32_t height) {
  // In pass-through mode the size is ignored yet reported as accepted, and even zero sides are not
  // refused. Leaving that mode later therefore finds the older target still in place.
  if (mode_ == kResampleModePassThrough) return kVpmOk;
  if (width == 0 || height == 0) {
    RESAMPLE_TRACE(kTraceError, "Error. width:%u height:%u", width, height);
    return kVpmParameterError;
  }
  target_ = {width, height};
  // Kept apart because FollowOrientation may swap the sides of target_ while frames run.
  saved_target_ = target_;
  UpdateExtremes();
  return kVpmOk;
}

// Stored without a check. PrepareResizer compares the mode with that of its handle, so a change
// rebuilds the resizer when next used.
void VPMSimpleSpatialResampler::SetResampleMode(int32_t mode) { mode_ = mode; }

void VPMSimpleSpatialResampler::SetUpscaleListener(VPMUpscaleListener* listener) {
  // The pointer is kept without ownership, so the listener must outlive its use here or be
  // replaced by nullptr first.
  listener_ = listener;
}

void VPMSimpleSpatialResampler::SetTargetCodecType(int32_t codec_type) {
  RESAMPLE_TRACE(kTraceInfo, "codecType:%d", codec_type);
  codec_type_ = codec_type;
}

// Returns mode, target and the last-frame records to their starting values. The saved target, the
// extremes, the codec type and the listener with its notified flag are left as they are, and
// resize_mem_ stays allocated until Release.
void VPMSimpleSpatialResampler::Reset() {
  mode_ = kResampleModeDefault;
  target_ = Size();
  trace_resample_in_ = false;
  last_input_ = Size();
  last_output_ = Size();
  last_mode_ = 0;
  last_resize_mode_ = 1;
  resize_handle_ = nullptr;  // rebuilt in the kept memory by the next frame
}

// A 720 x 1280 frame needs no resampling for a 1280 x 720 target, since the target can be turned
// to match. The answer is 0 for no need and 1 for need.
int32_t VPMSimpleSpatialResampler::IsResampleNeeded(const VideoFrame& frame) {
  const bool same = frame.width == target_.width && frame.height == target_.height;
  const bool turned = frame.width == target_.height && frame.height == target_.width;
  return same || turned ? 0 : 1;
}

// Kinds 0 and 1 both give the current target, which may have been turned by the last frame; an
// unknown kind gives 0.
uint32_t VPMSimpleSpatialResampler::GetTargetWidth(int32_t kind) {
  switch (kind) {
    case 0:
    case 1:
      return target_.width;
    case kTargetSmallest:
      return smallest_.width;
    case kTargetLargest:
      return largest_.width;
    default:
      return 0;
  }
}

uint32_t VPMSimpleSpatialResampler::GetTargetHeight(int32_t kind) {
  switch (kind) {
    case 0:
    case 1:
      return target_.height;
    case kTargetSmallest:
      return smallest_.height;
    case kTargetLargest:
      return largest_.height;
    default:
      return 0;
  }
}

// Drops the handle together with the memory it was built in, as it must not be used once that is
// freed. The object stays usable: the next frame that needs the resizer allocates and creates
// again.
int32_t VPMSimpleSpatialResampler::Release() {
  CodecAlignedFree(resize_mem_);
  resize_mem_ = nullptr;
  resize_mem_size_ = 0;
  resize_handle_ = nullptr;
  return kVpmOk;
}

// Handed to RESIZE_Create as its trace callback. It has no object to take a trace id from, so
// messages go out under id 0.
void VPMSimpleSpatialResampler::ResizeTrace(int32_t level, const char* format, ...) {
  if (level < 0 || level > kTraceDebug || format == nullptr) return;
  char line[kResampleTraceLine];
  va_list args;
  va_start(args, format);
  const int written = vsprintf_s(line, sizeof(line), format, args);
  va_end(args);
  if (written < 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "vsprintf_s error");
    return;
  }
  // The finished line is passed as an argument, not as the format, so a percent sign in it is not
  // interpreted again.
  OXEV_TRACE(kTraceTypeModule, level, 0, "%s", line);
}

// Width and height are tracked apart, so an extreme can pair sides of different targets: 640 x 360
// followed by 360 x 640 gives a largest of 640 x 640 and a smallest of 360 x 360. Zero in
// smallest_ means not yet set, so zero sides of a target are left out.
void VPMSimpleSpatialResampler::UpdateExtremes() {
  if (target_.width > largest_.width) largest_.width = target_.width;
  if (target_.height > largest_.height) largest_.height = target_.height;
  if (target_.width != 0 && (smallest_.width == 0 || target_.width < smallest_.width)) {
    smallest_.width = target_.width;
  }
  if (target_.height != 0 && (smallest_.height == 0 || target_.height < smallest_.height)) {
    smallest_.height = target_.height;
  }
}

// For two codec types, hands the frame on at its own size when it has nearly the shape of the
// target it carries. False means the frame was not delivered and the caller goes on with the
// normal routes, also after a failed copy.
bool VPMSimpleSpatialResampler::PassThroughCaptureSize(VideoFrame& input, VideoFrame& output) {
  if (codec_type_ != kResampleCodecPassSize && codec_type_ != kResampleCodecPassSizeAlt) {
    return false;
  }
  if (input.targetWidth == 0 || input.targetHeight == 0) return false;
  const double second = static_cast<double>(input.targetWidth) / input.targetHeight;
  const double own = static_cast<double>(input.width) / input.height;
  // A 640 x 360 frame (1.778) carrying 320 x 180 passes; carrying 320 x 240 (1.333) it differs by
  // 0.444 and is resampled.
  if (std::fabs(second - own) > 0.1) return false;
  if (output.CopyFrame(input) != 0) return false;
  output.SetLength(ResamplePackedBytes(input.width, input.height));
  // Records the size the frame asks for, not the size of the picture just copied.
  last_output_ = {input.targetWidth, input.targetHeight};
  return true;
}

void VPMSimpleSpatialResampler::FollowOrientation(const VideoFrame& input, int32_t resize_mode) {
  const bool portrait_input = input.width < input.height;
  const bool landscape_target = target_.height < target_.width;
  // Equal flags mean opposite orientations: a 360 x 640 input with a 640 x 360 target is true on
  // both sides, and the target becomes 360 x 640. The swap persists and is undone when a landscape
  // frame follows. Resize modes 4 and 5 keep the target as it stands.
  if (resize_mode != 4 && resize_mode != 5 && portrait_input == landscape_target) {
    target_ = {target_.height, target_.width};
  }
  UpdateExtremes();
}

int32_t VPMSimpleSpatialResampler::CopyToOutput(const VideoFrame& input, VideoFrame& output) {
  if (output.CopyFrame(input) != 0) return kVpmGeneralError;
  // The input may be longer than its picture, so the copy's length is cut to the packed size.
  output.SetLength(ResamplePackedBytes(input.width, input.height));
  return kVpmOk;
}

// Copies the input and then scales inside the output buffer by steps of 2 and 1.5 until both
// target sides are covered, cropping any excess from around the centre. The output is described as
// target-sized only after every step has succeeded; until then its fields must not be relied on.
int32_t VPMSimpleSpatialResampler::UpsampleFrame(const VideoFrame& input, VideoFrame& output) {
  if (output.CopyFrame(input) != 0) {
    RESAMPLE_TRACE(kTraceError, "could not copy frame inFrame to outFrame ");
    return kVpmGeneralError;
  }
  const float rw = static_cast<float>(target_.width) / input.width;
  const float rh = static_cast<float>(target_.height) / input.height;
  // One side may shrink as long as the other grows; with neither growing there is nothing to
  // up-scale.
  if (rw <= 1.0f && rh <= 1.0f) {
    RESAMPLE_TRACE(kTraceError, "Invaild ratio.ratioWidth:%f ratioHeight:%f", rw, rh);
    return kVpmGeneralError;
  }
  // The larger ratio decides, so the other side is covered as well and its surplus is cropped.
  const float need = rw > rh ? rw : rh;
  uint32_t w = input.width;
  uint32_t h = input.height;
  // Both helpers write the new size back to w and h, so chained calls start from the previous
  // result. The && chains below stop at the first step that fails.
  auto twice = [&]() { return UpscaleI420Double(w, h, output, output.Size(), &w, &h) > 0; };
  auto half_more = [&]() { return UpscaleI420ThreeHalves(w, h, output, output.Size(), &w, &h) > 0; };
  bool scaled = true;
  // The limits are the products of the steps: 1.5, 2, 1.5 * 1.5 = 2.25 and 2 * 1.5 = 3. A need of
  // 2.1 thus takes two 1.5 steps rather than a doubling and a 1.5 step, leaving less to crop.
  if (need <= 1.5f) {
    scaled = half_more();
  } else if (need <= 2.0f) {
    scaled = twice();
  } else if (need <= 2.25f) {
    scaled = half_more() && half_more();
  } else if (need <= 3.0f) {
    scaled = twice() && half_more();
  } else {
    // Doubling until the target is covered (twice for up to 4, more for
    // larger needs): a picture smaller than its stated size never leaves.
    while (scaled && (w < target_.width || h < target_.height)) scaled = twice();
  }
  // Checked again after the steps because the ratios are floats and a step may not reach the
  // target exactly. A failed step is traced as size 0 x 0.
  if (!scaled || w < target_.width || h < target_.height) {
    RESAMPLE_TRACE(kTraceError, "Invaild scale. scaledWidth:%u scaledHeight:%u", scaled ? w : 0,
                   scaled ? h : 0);
    return kVpmGeneralError;
  }
  // The crop runs only when a side is too large; an exact fit skips it.
  if ((w > target_.width || h > target_.height) &&
      CropI420FrameCentre(output.Buffer(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                          static_cast<int32_t>(target_.width),
                          static_cast<int32_t>(target_.height)) < 0) {
    RESAMPLE_TRACE(kTraceError, "Invaild scale. scaledWidth:%u scaledHeight:%u", w, h);
    return kVpmGeneralError;
  }
  ResampleDescribeOutput(output, input, target_.width, target_.height);
  return kVpmOk;
}

bool VPMSimpleSpatialResampler::UseFixedFactorPath(const VideoFrame& input,
                                                   int32_t resize_mode) const {
  // The mode forces this route for whatever sizes arrive, while the resize mode asks for it only
  // when one side already matches the target.
  if (mode_ == kResampleModeFixedFactor) return true;
  return resize_mode == kResizeModeFixedFactor &&
         (input.width == target_.width || input.height == target_.height);
}

// Handles an exact enlargement by 2, 4 or 8 through UpsampleFrame. Other sizes are first fitted to
// a power-of-two multiple of the target and then halved down to it, so a strong reduction averages
// its samples step by step.
int32_t VPMSimpleSpatialResampler::FixedFactorPath(const VideoFrame& input, VideoFrame& output) {
  const uint32_t w = input.width;
  const uint32_t h = input.height;
  if (target_.width > w && target_.height > h) {
    for (uint32_t factor : {2u, 4u, 8u}) {
      if (target_.width == factor * w && target_.height == factor * h) {
        if (output.VerifyAndAllocate((w + 8) * (h + 8) * 3 / 2) != 0) {
          RESAMPLE_TRACE(kTraceError, "outFrame.VerifyAndAllocate failed.");
          return kVpmParameterError;
        }
        return UpsampleFrame(input, output);
      }
    }
  }
  uint32_t k = 1;
  // Tried from large to small, so the first hit is the largest multiple the input covers. For 1300
  // x 740 and a 320 x 180 target, 8 needs 2560 columns and fails, while 4 needs 1280 x 720 and is
  // taken. If none fits, k stays 1 and the fit goes straight to the target.
  for (uint32_t factor : {8u, 4u, 2u}) {
    if (w >= factor * target_.width && h >= factor * target_.height) {
      k = factor;
      break;
    }
  }
  const uint32_t fit_w = k * target_.width;
  const uint32_t fit_h = k * target_.height;
  // The side limit comes first, so the byte count passed to the allocation cannot wrap.
  if (fit_w > 0x4000 || fit_h > 0x4000 ||
      output.VerifyAndAllocate(ResamplePackedBytes(fit_w, fit_h)) != 0) {
    RESAMPLE_TRACE(kTraceError, "outFrame.VerifyAndAllocate failed.");
    return kVpmParameterError;
  }
  if (FitI420FrameSize(input.Buffer(), static_cast<int32_t>(w), static_cast<int32_t>(h),
                       output.Buffer(), static_cast<int32_t>(fit_w),
                       static_cast<int32_t>(fit_h)) < 0) {
    return kVpmParameterError;
  }
  uint32_t out_w = fit_w;
  uint32_t out_h = fit_h;
  // The start is k times the target with k a power of two, so the loop ends exactly on it: 1280 x
  // 720, 640 x 360, 320 x 180. With k = 1 it does not run.
  while (out_w >= 2 * target_.width && out_h >= 2 * target_.height) {
    ResampleHalveInPlace(output.Buffer(), out_w, out_h);
    out_w /= 2;
    out_h /= 2;
  }
  ResampleDescribeOutput(output, input, out_w, out_h);
  return kVpmOk;
}

// Reuses the handle while input size, target, mode and resize mode are unchanged, otherwise
// creates a new one. Here gray selects only the wording of the traces.
int32_t VPMSimpleSpatialResampler::PrepareResizer(const VideoFrame& input, int32_t resizer_mode,
                                                  int32_t resize_mode, bool gray) {
  const bool same = resize_handle_ != nullptr && resizer_input_.width == input.width &&
                    resizer_input_.height == input.height &&
                    resizer_target_.width == target_.width &&
                    resizer_target_.height == target_.height && resizer_mode_ == mode_ &&
                    resizer_resize_mode_ == resize_mode;
  if (same) return kVpmOk;
  // Cleared before anything can fail, so a failed rebuild leaves no handle for the old sizes and
  // the next frame tries again.
  resize_handle_ = nullptr;
  const int32_t quality = processors_ < 2 ? 2 : 4;
  const int32_t w = static_cast<int32_t>(input.width);
  const int32_t h = static_cast<int32_t>(input.height);
  const int32_t tw = static_cast<int32_t>(target_.width);
  const int32_t th = static_cast<int32_t>(target_.height);
  int32_t length = 0;
  // The query must be given the same quality, sizes, strides and mode as RESIZE_Create below,
  // since its answer sizes the memory for that call. Strides equal the widths because the planes
  // are packed.
  if (RESIZE_QuerryMem(quality, w, h, w, tw, th, tw, &length, resizer_mode) != kResizeOk) {
    RESAMPLE_TRACE(kTraceError, gray ? "RESIZE_QuerryMem is failed!" : "RESIZE_QuerryMem failed!");
    return kVpmParameterError;
  }
  if (length <= 0) {
    RESAMPLE_TRACE(kTraceError, gray ? "Malloc memory for resize frame is failed!"
                                     : "Malloc memory for resize frame failed!");
    return kVpmParameterError;
  }
  // The memory only grows and a smaller need reuses it. The new block is obtained before the old
  // one is freed, so a failed allocation keeps the old block and its recorded size consistent.
  if (resize_mem_ == nullptr || resize_mem_size_ < static_cast<uint32_t>(length)) {
    auto* grown = static_cast<uint8_t*>(CodecAlignedMalloc(static_cast<uint32_t>(length)));
    if (grown == nullptr) {
      RESAMPLE_TRACE(kTraceError, gray ? "Malloc memory for resize frame is failed!"
                                       : "Malloc memory for resize frame failed!");
      return kVpmParameterError;
    }
    CodecAlignedFree(resize_mem_);
    resize_mem_ = grown;
    resize_mem_size_ = static_cast<uint32_t>(length);
  }
  void* handle = nullptr;
  // The handle is built inside resize_mem_, so that block must stay in place as long as the handle
  // is used.
  if (RESIZE_Create(&handle, 0, quality, w, h, w, tw, th, tw, resize_mem_,
                    static_cast<int32_t>(resize_mem_size_), ResizeTrace,
                    resizer_mode) != kResizeOk) {
    RESAMPLE_TRACE(kTraceError, gray ? "RESIZE_Create is failed!" : "RESIZE_Create failed!");
    return kVpmParameterError;
  }
  resize_handle_ = handle;
  // Recorded only after a successful creation, so the comparison at the top describes the handle
  // that exists.
  resizer_input_ = {input.width, input.height};
  resizer_target_ = target_;
  resizer_mode_ = mode_;
  resizer_resize_mode_ = resize_mode;
  return kVpmOk;
}

// Moves the input's chroma onto 8-byte boundaries, zooms into an output laid out the same way,
// then closes the gaps in both buffers. The input is altered during the call, so nobody else may
// read it meanwhile.
int32_t VPMSimpleSpatialResampler::ZoomColour(VideoFrame& input, VideoFrame& output,
                                              int32_t resizer_mode) {
  const ResampleAlignedPlanes in = ResamplePlaneOffsets(input.width, input.height);
  const ResampleAlignedPlanes out = ResamplePlaneOffsets(target_.width, target_.height);
  const size_t in_chroma = static_cast<size_t>(input.width) * input.height / 4;
  const size_t out_chroma = static_cast<size_t>(target_.width) * target_.height / 4;
  const size_t in_room = static_cast<size_t>(input.Size()) + kResampleSpareBytes;
  const size_t out_room = static_cast<size_t>(output.Size()) + kResampleSpareBytes;
  // Both buffers are checked before a byte moves. Each of the two roundings adds at most 7 bytes,
  // so V ends at most 14 bytes past its packed place, within the 16 spare ones.
  if (in.aligned[2] + in_chroma > in_room || out.aligned[2] + out_chroma > out_room) {
    RESAMPLE_TRACE(kTraceError, "memmove_s Error");
    return kVpmParameterError;
  }
  if (!ResampleMoveChroma(input.Buffer(), in_room, in, in_chroma, true)) {
    RESAMPLE_TRACE(kTraceError, "memmove_s Error");
    return kVpmParameterError;
  }
  uint8_t* src[3] = {input.Buffer(), input.Buffer() + in.aligned[1], input.Buffer() + in.aligned[2]};
  uint8_t* dst[3] = {output.Buffer(), output.Buffer() + out.aligned[1],
                     output.Buffer() + out.aligned[2]};
  const int32_t zoomed = RESIZE_Zoom(resize_handle_, src, dst, resizer_mode);
  // The input goes back to its packed layout whatever the zoom answered.
  const bool restored = ResampleMoveChroma(input.Buffer(), in_room, in, in_chroma, false);
  // Done after a failed zoom too; the zoom's own error is then reported ahead of a failed move.
  const bool packed = ResampleMoveChroma(output.Buffer(), out_room, out, out_chroma, false);
  if (!restored || !packed) RESAMPLE_TRACE(kTraceError, "memmove_s Error");
  if (zoomed != kResizeOk) {
    RESAMPLE_TRACE(kTraceError, "RESIZE_Zoom Error. _resizeHandle:0x%08llx ret =%d",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(resize_handle_)),
                   zoomed);
    return kVpmParameterError;
  }
  return restored && packed ? kVpmOk : kVpmParameterError;
}

// Scales the luma plane alone, so no chroma has to be moved and the input is left untouched by
// this code.
int32_t VPMSimpleSpatialResampler::ZoomGray(VideoFrame& input, VideoFrame& output,
                                            int32_t resizer_mode) {
  uint8_t* src[1] = {input.Buffer()};
  uint8_t* dst[1] = {output.Buffer()};
  const int32_t zoomed = RESIZE_ZoomGray(resize_handle_, src, dst, resizer_mode);
  if (zoomed != kResizeOk) {
    RESAMPLE_TRACE(kTraceError, "RESIZE_Zoom Error. _resizeHandle:0x%08llx",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(resize_handle_)));
    return kVpmParameterError;
  }
  const size_t luma = static_cast<size_t>(target_.width) * target_.height;
  // 128 is the neutral chroma value, so the picture shows as gray. For 320 x 180 this fills the
  // 86400 - 57600 = 28800 bytes behind the luma.
  std::memset(output.Buffer() + luma, 128, ResamplePackedBytes(target_.width, target_.height) - luma);
  return kVpmOk;
}

// The order of the tests matters: the frame is checked before its sides are divided by, the target
// is turned before it is compared, and copies are settled before any scaling. The listener hears
// of an up-scale before it is known whether it succeeds.
int32_t VPMSimpleSpatialResampler::ResampleCommon(VideoFrame& input, VideoFrame& output,
                                                  int32_t resize_mode, bool gray) {
  if (!ResampleHoldsPicture(input)) return kVpmParameterError;
  // Starts each frame from the size as set, undoing a turn made for an earlier frame.
  if (codec_type_ == kResampleCodecPassSize) target_ = saved_target_;
  if (!gray && PassThroughCaptureSize(input, output)) return kVpmOk;
  FollowOrientation(input, resize_mode);
  // Comes after the turn, so target and extremes follow the orientation even when frames are only
  // copied, and before the zero check, so a copy needs no target.
  if (mode_ == kResampleModePassThrough) return CopyToOutput(input, output);
  if (target_.width == 0 || target_.height == 0) {
    RESAMPLE_TRACE(kTraceError, "Error. width:%u height:%u", target_.width, target_.height);
    return kVpmParameterError;
  }
  if (input.width == target_.width && input.height == target_.height) {
    return CopyToOutput(input, output);
  }
  // One larger side is enough. The listener is told once; the flag is not cleared in this code,
  // not even by Reset, and stays unset while there is no listener to tell.
  if (target_.width > input.width || target_.height > input.height) {
    if (listener_ != nullptr && !listener_notified_) {
      listener_notified_ = true;
      listener_->OnUpscaleNeeded();
    }
    const double target_ratio = static_cast<double>(target_.width) / target_.height;
    const double input_ratio = static_cast<double>(input.width) / input.height;
    // Only an equal shape is up-scaled by steps: 640 x 360 to 1280 x 720 has the same ratio, to
    // 1280 x 960 it has not and goes on to the routes below, as gray frames do.
    if (!gray && std::fabs(target_ratio - input_ratio) <= 1e-6) {
      if (output.VerifyAndAllocate(ResamplePackedBytes(target_.width, target_.height)) != 0) {
        RESAMPLE_TRACE(kTraceError, "outFrame.VerifyAndAllocate failed.");
        return kVpmParameterError;
      }
      RESAMPLE_TRACE(kTraceInfo, "input: width(%u) height(%u) output: width(%u) height(%u)",
                     input.width, input.height, target_.width, target_.height);
      // A failed up-scale is reported: its output is not the target's size.
      const int32_t upsampled = UpsampleFrame(input, output);
      if (upsampled == kVpmOk) last_output_ = target_;
      return upsampled;
    }
  }
  if (UseFixedFactorPath(input, resize_mode)) return FixedFactorPath(input, output);
  return ResizerPath(input, output, resize_mode, gray);
}

int32_t VPMSimpleSpatialResampler::ResizerPath(VideoFrame& input, VideoFrame& output,
                                               int32_t resize_mode, bool gray) {
  // Resize modes 4 and 5 become resizer modes 1 and 2; values up to 3 pass unchanged. What sets 4
  // and 5 apart is that FollowOrientation does not turn the target for them.
  const int32_t resizer_mode = resize_mode > 3 ? resize_mode - 3 : resize_mode;
  // The OR has its lowest bit set as soon as one of the four sides is odd.
  if (((input.width | input.height | target_.width | target_.height) & 1) != 0) {
    // The resizer scales even I420 sizes only; refused before any plane moves.
    RESAMPLE_TRACE(kTraceError, "RESIZE_Zoom Error. _resizeHandle:0x%08llx ret =%d",
                   static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(resize_handle_)),
                   kResizeBadParameter);
    return kVpmParameterError;
  }
  const int32_t prepared = PrepareResizer(input, resizer_mode, resize_mode, gray);
  if (prepared != kVpmOk) return prepared;
  // The extra bytes enlarge the output buffer beyond the packed picture, as its chroma planes are
  // first written at aligned offsets.
  if (output.VerifyAndAllocate(ResamplePackedBytes(target_.width, target_.height) +
                               kResampleSpareBytes) != 0) {
    RESAMPLE_TRACE(kTraceError, gray ? "outFrame.VerifyAndAllocate is failed."
                                     : "outFrame.VerifyAndAllocate failed.");
    return kVpmParameterError;
  }
  const int32_t zoomed = gray ? ZoomGray(input, output, resizer_mode)
                              : ZoomColour(input, output, resizer_mode);
  if (zoomed != kVpmOk) return zoomed;
  ResampleDescribeOutput(output, input, target_.width, target_.height);
  // The last-frame records change only after a complete success, so a failed frame leaves those of
  // the one before.
  last_input_ = {input.width, input.height};
  last_output_ = target_;
  last_mode_ = mode_;
  last_resize_mode_ = resize_mode;
  return kVpmOk;
}

int32_t VPMSimpleSpatialResampler::ResampleFrame(VideoFrame& input, VideoFrame& output,
                                                 int32_t resize_mode) {
  if (trace_resample_in_) RESAMPLE_TRACE(kTraceError, "ResampleFrame in");
  return ResampleCommon(input, output, resize_mode, false);
}

int32_t VPMSimpleSpatialResampler::ResampleFrameGray(VideoFrame& input, VideoFrame& output,
                                                     int32_t resize_mode) {
  // With gray set, the capture-size shortcut and the equal-shape up-scale are skipped, and
  // ResizerPath uses ZoomGray.
  return ResampleCommon(input, output, resize_mode, true);
}

}  // namespace oxe_engine

#undef RESAMPLE_TRACE
