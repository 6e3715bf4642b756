/*
 * Takes captured frames in three forms (I420, pixel buffer, texture) through one shared rate
 * counter and decimator, then fits the survivors to the target size. I420 frames are resampled
 * into an internal frame and optionally mirrored, pixel buffers go to the Metal holder, and
 * textures only get a new size in their description. The setters feed the target size and rate to
 * the resampler and the decimator. What the video source must be told is collected in a
 * SourceNotices, which DeliverSourceNotices sends in a separate step.
 */
#include "video_engine/video_processing/frame_preprocessor.h"

#include <new>
#include <utility>

#include <libyuv/planar_functions.h>

#include "video_engine/system/codec_memory.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

// Uses id_, so it works only inside members of a class that has that field.
#define PREPROCESS_TRACE(level, ...) OXEV_TRACE(kTraceTypeModule, (level), id_, __VA_ARGS__)

// Exchanges the picture descriptions of two frames (everything but the
// buffers, their sizes and lengths), so that after SwapFrame each frame
// keeps its own description and only the pictures changed places.
void PreprocessSwapDescriptions(VideoFrame& a, VideoFrame& b) {
  // A descriptive field that SwapFrame exchanges has to be in this list too, or it would travel
  // with the picture when I420FrameMirrorProcess swaps the two frames.
  std::swap(a.timeStamp, b.timeStamp);
  std::swap(a.captureTimeMs, b.captureTimeMs);
  std::swap(a.captureTimeKind, b.captureTimeKind);
  std::swap(a.width, b.width);
  std::swap(a.height, b.height);
  std::swap(a.renderTimeMs, b.renderTimeMs);
  std::swap(a.orientation, b.orientation);
  std::swap(a.carriedByte0, b.carriedByte0);
  std::swap(a.carriedByte1, b.carriedByte1);
  std::swap(a.carriedValue0, b.carriedValue0);
  std::swap(a.rawType, b.rawType);
  std::swap(a.targetWidth, b.targetWidth);
  std::swap(a.targetHeight, b.targetHeight);
  std::swap(a.beforeEncodeTimeMs, b.beforeEncodeTimeMs);
  std::swap(a.carriedValue1, b.carriedValue1);
  std::swap(a.carriedValue2, b.carriedValue2);
  std::swap(a.carriedValue3, b.carriedValue3);
  std::swap(a.crop, b.crop);
  std::swap(a.carriedValue4, b.carriedValue4);
  std::swap(a.cropRef, b.cropRef);
  std::swap(a.carriedValue5, b.carriedValue5);
}

// Widened to unsigned long long so that the argument matches the %llx of the trace formats on any
// pointer size.
unsigned long long PreprocessAddress(const void* pointer) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

// Works from the copied values alone and touches no preprocessor state, so it can run after the
// setter that filled the notices has returned. The callback pointer is borrowed and must still be
// alive at that point.
void DeliverSourceNotices(const SourceNotices& notices) {
  ControlVideoSourceCallback* callback = notices.callback;
  if (callback == nullptr) return;
  if (notices.requestResolution) {
    callback->CVS_RequestResolution(notices.sourceId, notices.width, notices.height);
  }
  if (notices.setFrameRate) callback->CVS_SetFrameRate(notices.sourceId, notices.frameRate);
  if (notices.notifySize) {
    callback->CVS_NotifySizes(notices.sourceWidth, notices.sourceHeight, notices.width,
                             notices.height);
  }
}

// The allocations do not throw; a failed one leaves a null pointer that Valid reports. The
// decimator is given the address of the member clock_, and SetClock changes the target inside that
// member, so the address stays the same when the clock is replaced.
VPMFramePreprocessor::VPMFramePreprocessor()
    : content_metrics_(new (std::nothrow) VideoContentMetrics()),
      spatial_resampler_(new (std::nothrow) VPMSimpleSpatialResampler()),
      metal_resample_holder_(new (std::nothrow) MetalResampleHolder()),
      decimator_(new (std::nothrow) VPMVideoDecimator(kDecimatorOwnerPreprocessor, &clock_)) {}

VPMFramePreprocessor::~VPMFramePreprocessor() {
  if (decimator_ != nullptr && spatial_resampler_ != nullptr) Reset();
  delete spatial_resampler_;
  delete metal_resample_holder_;
  delete decimator_;
  delete content_metrics_;
}

// To be asked before anything else is called: the setters and the frame methods dereference these
// pointers without a check of their own.
bool VPMFramePreprocessor::Valid() const {
  return content_metrics_ != nullptr && spatial_resampler_ != nullptr &&
         metal_resample_holder_ != nullptr && decimator_ != nullptr;
}

void VPMFramePreprocessor::SetClock(platform::os::Clock* clock) {
  // Null selects the process clock, so the target is not null after this call.
  clock_.target = clock != nullptr ? clock : platform::os::Clock::Process();
}

void VPMFramePreprocessor::SetUpscaleListener(VPMUpscaleListener* listener) {
  spatial_resampler_->SetUpscaleListener(listener);
}

// Swaps the callback and works out which one has to hear about it. A rate set while no callback
// was registered is handed to the new one: SetTargetResolution with 15 frames per second and then
// a registration gives a notice with frameRate 15. Removing a callback addresses the notice to the
// old one, with rate 0. Removing when none is registered tells nobody and keeps the pending rate.
int32_t VPMFramePreprocessor::RegisterControlVideoSourceCallback(
    ControlVideoSourceCallback* callback, SourceNotices* notices) {
  SourceNotices told;
  told.sourceId = SourceId();
  if (callback != nullptr) {
    if (pending_frame_rate_ != 0) {
      told.callback = callback;
      told.setFrameRate = true;
      told.frameRate = pending_frame_rate_;
    }
  } else if (control_callback_ != nullptr) {
    // Taken before control_callback_ is overwritten below, since the notice goes to the callback
    // being removed.
    told.callback = control_callback_;
    told.setFrameRate = true;
    told.frameRate = 0;
    pending_frame_rate_ = 0;
  }
  control_callback_ = callback;
  if (notices != nullptr) *notices = told;
  return kVpmOk;
}

void VPMFramePreprocessor::EnableMirrorLeftRight(int32_t enable) {
  PREPROCESS_TRACE(kTraceInfo, "EnableMirrorLeftRight enable:%d", enable);
  // The I420 path reads mirror_ itself, while the pixel-buffer path relies on the flag given to
  // the holder. Texture frames are not mirrored by either.
  mirror_ = enable;
  metal_resample_holder_->SetMirror(enable != 0 ? 1 : 0);
}

void VPMFramePreprocessor::SetResampleFlag(int32_t flag) {
  PREPROCESS_TRACE(kTraceInfo, "set resample flag %d", flag);
  // A value other than 0 makes PreprocessFrame and PreprocessTextureFrame pass their input through
  // before it is counted or decimated. PreprocessPixelBufferFrame does not look at the flag.
  resample_flag_ = flag;
}

// Resizes without counting, decimating or mirroring. On success *out points at resampled_frame_,
// which this object owns and the next resize overwrites; on an error *out is left as it was.
int32_t VPMFramePreprocessor::ResampleFrame(VideoFrame* frame, VideoFrame** out,
                                            int32_t scale_mode) {
  if (frame == nullptr || out == nullptr || frame->width == 0 || frame->height == 0 ||
      scale_mode > kResizeModeMax || scale_mode < 0) {
    return kVpmParameterError;
  }
  const int32_t result = spatial_resampler_->ResampleFrame(*frame, resampled_frame_, scale_mode);
  if (result == kVpmOk) *out = &resampled_frame_;
  return result;
}

// Forgets the native size and the state of the helpers, but keeps the target size, the callback
// and the counters of the trace windows. Until SetNativeResolution is called again,
// SetTargetResolution reports the previous target as the source size.
void VPMFramePreprocessor::Reset() {
  native_width_ = 0;
  native_height_ = 0;
  decimator_->Reset();
  *content_metrics_ = VideoContentMetrics();
  spatial_resampler_->Reset();
}

int32_t VPMFramePreprocessor::SetMaxFrameRate(uint32_t frame_rate) {
  if (frame_rate == 0) {
    PREPROCESS_TRACE(kTraceError, "maxFrameRate == 0");
    return kVpmParameterError;
  }
  max_frame_rate_ = frame_rate;
  return decimator_->SetMaxFrameRate(frame_rate);
}

// Applies a new target in a fixed order: resampler, stored sizes, notices, decimator. A rate that
// the decimator refuses returns its code with the new size already in place and the notices
// already filled.
int32_t VPMFramePreprocessor::SetTargetResolution(uint32_t width, uint32_t height,
                                                  uint32_t frame_rate, SourceNotices* notices) {
  if (width == 0 || height == 0 || frame_rate == 0) {
    PREPROCESS_TRACE(kTraceError, "Invaild argument. width:%u height:%u frameRate:%u", width,
                     height, frame_rate);
    return kVpmParameterError;
  }
  // Asked first, so a size the resampler refuses leaves the stored targets and the notices
  // untouched.
  const int32_t set = spatial_resampler_->SetTargetFrameSize(width, height);
  if (set < 0) {
    PREPROCESS_TRACE(kTraceError, "SetTargetResolution failed!width:%u height:%u frameRate:%u",
                     width, height, frame_rate);
    return set;
  }
  // Saved before the overwrite because the notice below may need the old target. With no native
  // size known, going from 640 x 360 to 1280 x 720 reports 640 x 360 as the source and 1280 x 720
  // as the wanted size.
  last_target_width_ = target_width_;
  last_target_height_ = target_height_;
  target_width_ = width;
  target_height_ = height;
  if (control_callback_ != nullptr) {
    PREPROCESS_TRACE(kTraceInfo, "SetTargetResolution nativeW:%d,nativeH:%d,targetW:%d,targetH:%d",
                     native_width_, native_height_, static_cast<int>(width),
                     static_cast<int>(height));
    // The callback is not called from here; the caller passes the filled notices to
    // DeliverSourceNotices. With null notices the source is told nothing.
    if (notices != nullptr) {
      const bool native_known = native_width_ != 0 && native_height_ != 0;
      notices->callback = control_callback_;
      notices->sourceId = SourceId();
      notices->requestResolution = true;
      notices->width = width;
      notices->height = height;
      notices->setFrameRate = true;
      notices->frameRate = frame_rate;
      notices->notifySize = true;
      notices->sourceWidth = native_known ? static_cast<uint32_t>(native_width_) : last_target_width_;
      notices->sourceHeight =
          native_known ? static_cast<uint32_t>(native_height_) : last_target_height_;
    }
  } else {
    // Kept for RegisterControlVideoSourceCallback, which passes it to the next callback.
    pending_frame_rate_ = frame_rate;
  }
  const int32_t rate = decimator_->SetTargetFrameRate(frame_rate);
  if (rate < 0) {
    PREPROCESS_TRACE(kTraceError, "SetTargetFrameRate frameRate:%u failed!", frame_rate);
    return rate;
  }
  return kVpmOk;
}

int32_t VPMFramePreprocessor::SetNativeResolution(int32_t width, int32_t height) {
  PREPROCESS_TRACE(kTraceInfo, "SetNativeResolution w:%d h:%d!", width, height);
  // A zero side is refused and the earlier size kept, because 0 is the mark for an unknown native
  // size.
  if (width == 0 || height == 0) return kVpmParameterError;
  native_width_ = width;
  native_height_ = height;
  return kVpmOk;
}

void VPMFramePreprocessor::GetNativeResolution(int32_t* width, int32_t* height) const {
  if (width != nullptr) *width = native_width_;
  if (height != nullptr) *height = native_height_;
}

void VPMFramePreprocessor::SetEnable16BitCrop(uint8_t enable) {
  PREPROCESS_TRACE(kTraceInfo, "iEnable16BitCrop:%d", enable);
  enable_16bit_crop_ = enable;
}

void VPMFramePreprocessor::SetTargetCodecType(int32_t codec_type) {
  codec_type_ = codec_type;
  spatial_resampler_->SetTargetCodecType(codec_type);
}

void VPMFramePreprocessor::EnableTemporalDecimation(bool enable) {
  decimator_->EnableTemporalDecimation(enable);
}

uint32_t VPMFramePreprocessor::DecimatedFrameRate() { return decimator_->DecimatedFrameRate(); }

uint32_t VPMFramePreprocessor::TargetFrameRate() { return decimator_->TargetFrameRate(); }

void VPMFramePreprocessor::SetResampleMode(int32_t mode) { spatial_resampler_->SetResampleMode(mode); }

int32_t VPMFramePreprocessor::IsResampleNeeded(const VideoFrame& frame) {
  return spatial_resampler_->IsResampleNeeded(frame);
}

// Counts one incoming frame and returns true when the decimator wants it dropped. The three frame
// paths share the counters, and `form` only selects how the trace lines look. The target rate is
// compared and traced once per window, not per frame.
bool VPMFramePreprocessor::CountAndDecimate(TraceForm form, uint32_t width, uint32_t height) {
  const int64_t now = clock_.NowMs();
  // 0 marks a window that has not started, so the first frame opens it.
  if (stats_window_start_ms_ == 0) stats_window_start_ms_ = now;
  if (now - stats_window_start_ms_ > kPreprocessorRateWindowMs) {
    const uint32_t target = decimator_->TargetFrameRate();
    const bool steady = incoming_count_ - last_incoming_count_ <= 1 &&
                        last_incoming_count_ - incoming_count_ <= 1 &&
                        kept_count_ - last_kept_count_ <= 1 &&
                        last_kept_count_ - kept_count_ <= 1 && target == last_target_frame_rate_;
    // Only a window that differs from the one before is traced, which keeps a steady capture out
    // of the log.
    if (!steady) {
      const int trace_type = form == TraceForm::kTexture ? kTraceTypeModule : kTraceTypeCapture;
      if (form == TraceForm::kPixelBuffer) {
        Trace::AddMessage(__FILE__, __LINE__, __func__, trace_type, kTraceWarning, 0,
                          "_inComeRate:%2d, _oldRate:%2d, _newRate:%2d, TargetFrameRate:%2d, "
                          "_lastInComeRate:%2d, _lastNewRate:%2d, _lastTargetFrameRate:%2d",
                          incoming_count_, 0, kept_count_, target, last_incoming_count_,
                          last_kept_count_, last_target_frame_rate_);
      } else if (form == TraceForm::kTexture) {
        Trace::AddMessage(__FILE__, __LINE__, __func__, trace_type, kTraceWarning, 0,
                          "obj: 0x%08llx, _inComeRate:%2d, _oldRate:%2d, _newRate:%2d, "
                          "TargetFrameRate:%2d, _lastInComeRate:%2d, _lastNewRate:%2d, "
                          "_lastTargetFrameRate:%2d",
                          PreprocessAddress(decimator_), incoming_count_, 0, kept_count_, target,
                          last_incoming_count_, last_kept_count_, last_target_frame_rate_);
      } else {
        Trace::AddMessage(__FILE__, __LINE__, __func__, trace_type, kTraceWarning, 0,
                          "obj: 0x%08llx, _inComeRate:%2d, _newRate:%2d, TargetRate:%2d, w:%d, "
                          "h:%d, _lastInComeRate:%2d, _lastNewRate:%2d, _lastTargetFrameRate:%2d",
                          PreprocessAddress(decimator_), incoming_count_, kept_count_, target,
                          static_cast<int>(width), static_cast<int>(height),
                          last_incoming_count_, last_kept_count_, last_target_frame_rate_);
      }
    }
    // The window is closed before the current frame is counted, so this frame becomes the first of
    // the new window.
    stats_window_start_ms_ = now;
    last_target_frame_rate_ = target;
    last_incoming_count_ = incoming_count_;
    last_kept_count_ = kept_count_;
    incoming_count_ = 0;
    kept_count_ = 0;
  }
  // Called for each counted frame, dropped ones included, and before DropFrameNew decides about
  // it.
  decimator_->UpdateIncomingFrameRate();
  ++incoming_count_;
  if (decimator_->DropFrameNew() == 0) {
    ++kept_count_;
    return false;
  }
  // The drop window is looked at only when a frame is dropped. The dropped frame that closes it is
  // still part of the reported count, and with rare drops the count can span more time than the
  // window length.
  ++drop_count_;
  if (drop_window_start_ms_ == 0) drop_window_start_ms_ = now;
  if (now - drop_window_start_ms_ >= kPreprocessorDropWindowMs) {
    if (form == TraceForm::kTexture) {
      Trace::AddMessage(__FILE__, __LINE__, __func__, kTraceTypeModule, kTraceInfo, id_,
                        "New Drop frame due to frame rate : %u in 5s", drop_count_);
    } else {
      Trace::AddMessage(__FILE__, __LINE__, __func__, kTraceTypeCapture, kTraceInfo, id_,
                        "id(%d) Drop frame due to frame rate : %u in 5s", SourceId(), drop_count_);
    }
    drop_window_start_ms_ = now;
    drop_count_ = 0;
  }
  return true;
}

// Mirrors resampled_frame_ left to right by way of mirror_frame_. On an error the two frames are
// not swapped, so resampled_frame_ still holds the unmirrored picture.
int32_t VPMFramePreprocessor::I420FrameMirrorProcess() {
  const uint32_t size = resampled_frame_.Buffer() != nullptr ? resampled_frame_.Size() : 0;
  const uint32_t w = resampled_frame_.width;
  const uint32_t h = resampled_frame_.height;
  // Bytes of a packed I420 picture: 640 x 360 needs 230400 + 2 x 320 x 180 = 345600, with U
  // starting at 230400 and V at 288000.
  const uint32_t picture = w * h + 2 * (w / 2) * (h / 2);
  // A missing buffer counts as size 0 and ends here. The mirror buffer is requested with the full
  // buffer size, not just the picture's bytes, because it takes the place of the resampled one
  // after the swap.
  if (size == 0 || size > kCodecAlignedMaxSize || mirror_frame_.VerifyAndAllocate(size) != 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "VerifyAndAllocate() failed!size=%d",
               static_cast<int>(size));
    return kVpmGeneralError;
  }
  // Odd sizes have no packed chroma layout the mirror could keep.
  int result = kVpmGeneralError;
  // The picture must also fit into the bytes the frame really holds, or the plane offsets below
  // would read past them.
  if ((w & 1) == 0 && (h & 1) == 0 && picture <= resampled_frame_.Length() && w > 0 && h > 0) {
    const uint8_t* src = resampled_frame_.Buffer();
    uint8_t* dst = mirror_frame_.Buffer();
    const int cw = static_cast<int>(w / 2);
    const size_t luma = static_cast<size_t>(w) * h;
    const size_t chroma = static_cast<size_t>(w / 2) * (h / 2);
    result = libyuv::I420Mirror(src, static_cast<int>(w), src + luma, cw, src + luma + chroma, cw,
                                dst, static_cast<int>(w), dst + luma, cw, dst + luma + chroma, cw,
                                static_cast<int>(w), static_cast<int>(h));
  }
  // Sizes that skipped the mirror arrive here as well, since `result` starts as an error.
  if (result != 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_,
               "inFrame=0x%08llx, outFrame=0x%08llx, width=%d, height=%d",
               PreprocessAddress(resampled_frame_.Buffer()), PreprocessAddress(mirror_frame_.Buffer()),
               static_cast<int>(w), static_cast<int>(h));
    return result;
  }
  // The pictures change places; each frame keeps its own description.
  mirror_frame_.SetLength(resampled_frame_.Length());
  // Exchanging the buffers avoids copying the picture back, and the old one serves as the mirror
  // target of the next frame.
  resampled_frame_.SwapFrame(mirror_frame_);
  // Without this second exchange resampled_frame_ would leave with the size and times of
  // mirror_frame_, which the mirror step does not fill in.
  PreprocessSwapDescriptions(resampled_frame_, mirror_frame_);
  return kVpmOk;
}

// On success *out is either the input frame itself (resample flag set) or resampled_frame_, which
// is valid until the next resize. A dropped or failed frame leaves *out unchanged.
int32_t VPMFramePreprocessor::PreprocessFrame(VideoFrame* frame, VideoFrame** out,
                                              int32_t scale_mode) {
  if (frame == nullptr || out == nullptr || frame->width == 0 || frame->height == 0) {
    return kVpmParameterError;
  }
  if (resample_flag_ != 0) {
    *out = frame;
    return kVpmOk;
  }
  // Decided before the resize, so a dropped frame costs no scaling.
  if (CountAndDecimate(TraceForm::kI420, frame->width, frame->height)) return kVpmFrameDropped;
  const int32_t result = spatial_resampler_->ResampleFrame(*frame, resampled_frame_, scale_mode);
  if (result != kVpmOk) return result;
  resampled_frame_.renderTimeMs = frame->renderTimeMs;
  // A failed mirror does not fail the frame: it goes out resized but unmirrored.
  if (mirror_ != 0) I420FrameMirrorProcess();
  *out = &resampled_frame_;
  return kVpmOk;
}

int32_t VPMFramePreprocessor::PreprocessPixelBufferFrame(PixelBufferFrame* frame,
                                                         PixelBufferFrame* out) {
  if (frame == nullptr || out == nullptr || frame->m_width == 0 || frame->m_height == 0) {
    return kVpmParameterError;
  }
  if (CountAndDecimate(TraceForm::kPixelBuffer, static_cast<uint32_t>(frame->m_width),
                       static_cast<uint32_t>(frame->m_height))) {
    return kVpmFrameDropped;
  }
  // The wanted size is written into `out` before the holder is called, as Process receives no
  // separate size argument.
  out->m_width = static_cast<int32_t>(target_width_);
  out->m_height = static_cast<int32_t>(target_height_);
  metal_resample_holder_->Process(*frame, *out);
  return kVpmOk;
}

// Touches no pixels: `out` is a copy of the input description, including its native handle, and at
// most width and height change. A target is applied only when its shape matches the frame exactly,
// upright or turned by a quarter.
int32_t VPMFramePreprocessor::PreprocessTextureFrame(const ViETextureFrame* frame,
                                                     ViETextureFrame* out) {
  if (frame == nullptr || out == nullptr || frame->nativeHandle == 0 || frame->handleCount < 0) {
    return kVpmParameterError;
  }
  if (resample_flag_ != 0) {
    *out = *frame;
    return kVpmOk;
  }
  if (CountAndDecimate(TraceForm::kTexture, static_cast<uint32_t>(frame->width),
                       static_cast<uint32_t>(frame->height))) {
    return kVpmFrameDropped;
  }
  *out = *frame;
  // 64-bit values keep the cross products below from overflowing.
  const int64_t w = frame->width;
  const int64_t h = frame->height;
  const int64_t tw = target_width_;
  const int64_t th = target_height_;
  // Without a target the frame keeps its own size.
  if (tw == 0 || th == 0) return kVpmOk;
  // Comparing products avoids the rounding of a division. With a 640 x 360 target, a 1280 x 720
  // frame gives 360 x 1280 = 640 x 720 = 460800 and becomes 640 x 360.
  if (th * w == tw * h) {
    out->width = static_cast<int32_t>(tw);
    out->height = static_cast<int32_t>(th);
  } else if (tw * w == th * h) {
    // The turned case: a 720 x 1280 frame gives 640 x 720 = 360 x 1280 and becomes 360 x 640. A
    // 640 x 480 frame matches neither test and keeps its size.
    out->width = static_cast<int32_t>(th);
    out->height = static_cast<int32_t>(tw);
  }
  return kVpmOk;
}

}  // namespace oxe_engine

#undef PREPROCESS_TRACE
