// The capturer's capture-side processing and its switches: cropping to the
// original ratio, deflickering, denoising, the captured-data and render
// hooks and the first-frame notice for I420 frames; the virtual background,
// face beauty and brightening for pixel-buffer frames; the processing
// module's lifetime (a use count for denoising and deflickering, and from
// the first SetProcessParams on).
#include <cstring>
#include <new>

#include <libyuv/rotate.h>

#include "support/securec/securec.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/video_detect.h"
#include "video_engine/video_processing/frame_stats.h"
#include "video_engine/video_processing/video_processing_module.h"

namespace oxe_engine {

namespace {

// The processing module's answer when no background mask is available.
constexpr int32_t kBackgroundMaskMissing = -8;
// Both values go to the resampler as they are: the rate with each new target size, the scale mode
// with each frame.
constexpr uint32_t kResampleFrameRate = 30;
constexpr int32_t kResampleScaleMode = 2;
// Stamped on the records of both hooks, for I420 and pixel-buffer frames alike.
constexpr int32_t kHookCodecType = 24;
// Hook raw types of the render formats and the conversions they use.
constexpr int32_t kHookRawI420 = 0;
// These go to the size calculation and the converter only. The hook's record carries the render
// format the application asked for, not these numbers.
constexpr int32_t kConvertARGB = 19;
constexpr int32_t kConvertABGR = 17;
// Leaves room for rounding up to 16 bytes: 0x7FFFFFEF rounds to 0x7FFFFFF0, which still fits a
// signed 32-bit integer.
constexpr uint32_t kMaxRenderBuffer = 0x7FFFFFEF;
// Black-frame detection: one look per 10 frames, at most one per 10 s.
constexpr uint32_t kBlackCheckEveryFrames = 10;
constexpr int64_t kBlackCheckPeriodMs = 10000;
// The event number depends on blackIsData_, which is taken from the frame that was last examined.
constexpr int32_t kBlackEvent = 4000;
constexpr int32_t kBlackEventData = 4001;

// The original-ratio target for a W x H frame; false when the frame is
// used as it is.
bool RatioTarget(uint32_t rw, uint32_t rh, uint32_t w, uint32_t h, uint32_t* tw, uint32_t* th) {
  // A ratio that is not set, is larger than the frame or equals its size leaves the frame alone.
  // Past this test the landscape divisions below give at least 1.
  if (rw == 0 || rh == 0 || rw > w || rh > h || (rw == w && rh == h)) return false;
  if (w > h) {
    // Dividing first keeps the target a whole multiple of the ratio. 4:3 in 1280 x 720 gives 720 /
    // 3 * 4 = 960, so the width shrinks and the target is 960 x 720.
    const uint32_t width = (h / rh) * rw;
    if (width < w) {
      *tw = width;
      *th = h;
      return true;
    }
    // The full height would need too much width, so the height shrinks instead. 16:9 in 640 x 480:
    // 480 / 9 * 16 = 848 is not below 640, and 640 / 16 * 9 = 360 gives 640 x 360.
    const uint32_t height = (w / rw) * rh;
    if (height == h) return false;
    *tw = w;
    *th = height;
    return true;
  }
  // Portrait: the ratio applies turned by 90 degrees.
  const uint32_t height = (w / rh) * rw;
  // Square frames also come this way. 4:3 in 720 x 1280 gives 720 / 3 * 4 = 960, so the target is
  // 720 x 960.
  if (height < h) {
    *tw = w;
    *th = height;
    return true;
  }
  // 16:9 in 480 x 640: the height came to 53 * 16 = 848, which is too tall, so the width becomes
  // 640 / 16 * 9 = 360 and the target is 360 x 640.
  const uint32_t width = (h / rw) * rh;
  if (width == w) return false;
  *tw = width;
  *th = h;
  return true;
}

}  // namespace

// ---- the processing module's lifetime -----------------------------------

int32_t ViECapturer::IncImageProcRefCount() {
  // Takes no lock: the switches call it with captureCs_ held. The count rises only once a module
  // exists, so a failed creation leaves it unchanged. A module that SetProcessParams made earlier
  // is reused, and counting then starts from 0.
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "IncImageProcRefCount");
  if (imageProc_ == nullptr) {
    imageProc_ = VideoProcessingModule::Create(traceId_, streamId_.load(), 0);
    if (imageProc_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_,
                 "could not create video processing module");
      return -1;
    }
  }
  ++imageProcUses_;
  return 0;
}

int32_t ViECapturer::DecImageProcRefCount() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "DecImageProcRefCount");
  // The test for a positive count keeps it from going below 0. The last use destroys the module,
  // so a caller that still has something to tell it must do so before this call.
  if (imageProcUses_ > 0 && --imageProcUses_ == 0) VideoProcessingModule::Destroy(&imageProc_);
  return 0;
}

bool ViECapturer::HasImageProcessingModule() {
  // The frame path and the switches use imageProc_ under this same lock, so the answer is a
  // snapshot that may be outdated once the lock is released.
  CriticalSectionScoped hold(captureCs_);
  return imageProc_ != nullptr;
}

int32_t ViECapturer::ImageProcessingUses() {
  CriticalSectionScoped hold(captureCs_);
  return imageProcUses_;
}

void ViECapturer::FreeProcessing() {
  // Takes no lock itself, so the caller must make sure that no frame is being processed and no
  // switch is being changed. The picture buffers are overwritten before they are released, as they
  // are wherever they get replaced.
  delete blackDetector_;
  blackDetector_ = nullptr;
  VideoProcessingModule::Destroy(&resampler_);
  VideoProcessingModule::Destroy(&imageProc_);
  delete deflickerStats_;
  deflickerStats_ = nullptr;
  if (hookBuffer_ != nullptr) {
    std::memset(hookBuffer_, 0, hookBufferSize_);
    delete[] hookBuffer_;
    hookBuffer_ = nullptr;
  }
  if (renderBuffer_ != nullptr) {
    std::memset(renderBuffer_, 0, renderBufferSize_);
    delete[] renderBuffer_;
    renderBuffer_ = nullptr;
  }
}

// ---- switches -----------------------------------------------------------

int32_t ViECapturer::EnableDenoising(int32_t enable) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "(captureDeviceId: %d, enable: %d)", Id(),
             enable);
  CriticalSectionScoped hold(captureCs_);
  if (enable != 0) {
    // Unlike deflickering, a repeated enable is an error. Letting it through would count one
    // switch twice, and the single disable that follows would leave the module alive.
    if (denoising_ != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "denoising already enabled");
      return -1;
    }
    denoising_ = 1;
    if (IncImageProcRefCount() != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "IncImageProcRefCount()==0");
      return -1;
    }
    return 0;
  }
  if (denoising_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "denoising not enabled");
    return -1;
  }
  denoising_ = 0;
  DecImageProcRefCount();
  return 0;
}

int32_t ViECapturer::EnableDeflickering(int32_t enable) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "(captureDeviceId: %d, enable: %d)", Id(),
             enable);
  // Used for both directions: the flag names the setting and the enable value switches it on or
  // off. It is built before the lock is taken, as it depends on the argument alone.
  ProcessParams request;
  std::memset(&request, 0, sizeof(request));
  request.flags = kProcessDeflickering;
  request.deflickeringEnable = enable;
  CriticalSectionScoped hold(captureCs_);
  if (enable != 0) {
    // The existence of deflickerStats_ is the switch's state, and ProcessI420 tests the same
    // pointer. Repeating a request is therefore harmless and returns 0.
    if (deflickerStats_ != nullptr) return 0;
    deflickerStats_ = new (std::nothrow) FrameStats();
    if (deflickerStats_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "FAILED to create _deflickerFrameStats!");
      return -1;
    }
    VideoProcessingModule::ClearFrameStats(deflickerStats_);
    if (IncImageProcRefCount() != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_, "IncImageProcRefCount()==0");
      // Without the module the statistics must go again, or the switch would look enabled and the
      // next enable would return 0 without trying.
      delete deflickerStats_;
      deflickerStats_ = nullptr;
      return -1;
    }
    return imageProc_->SetProcessParams(&request);
  }
  if (deflickerStats_ == nullptr) return 0;
  delete deflickerStats_;
  deflickerStats_ = nullptr;
  // The module hears of the change before the use count drops, because that drop may destroy it.
  if (imageProc_ != nullptr) imageProc_->SetProcessParams(&request);
  DecImageProcRefCount();
  return 0;
}

int32_t ViECapturer::SetProcessParams(const CaptureProcessParams& params) {
  // Collects the switches that differ from the stored ones into one request, so unchanged
  // brightening or background settings are not flagged. The stored values are atomics or plain
  // fields written before captureCs_ is taken; the lock covers only the processing module.
  ProcessParams request;
  std::memset(&request, 0, sizeof(request));
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "set face beauty param, bFaceBeauty=%d, fBuffingLevel %f, fComplexionAlpha %f",
             params.faceBeauty, static_cast<double>(params.buffingLevel),
             static_cast<double>(params.complexionAlpha));
  // The capture module gets the beauty values on every call, changed or not. Without one they are
  // only stored, and the switch is read again for each pixel-buffer frame.
  if (module_ != nullptr) {
    module_->SetPreProcess(params.faceBeauty, params.buffingLevel, params.complexionAlpha);
  }
  faceBeauty_.store(params.faceBeauty);
  buffingLevel_ = params.buffingLevel;
  complexionAlpha_ = params.complexionAlpha;
  // Log, report and request flag are tied to a change, so an application that repeats its
  // parameters does not repeat the reports.
  if (params.brightening != brightening_.load()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "set brightening param, bBrightening=%d",
               params.brightening);
    ReportOpsMsg("BRIGHTEN_TAG", "%d", params.brightening);
    ReportOpsWithCount(nullptr, 0, 4010, isData_.load(), streamId_.load(), 0, 0, "bBrightening = %d",
                       params.brightening);
    request.flags |= kProcessBrightening;
    request.brighteningEnable = params.brightening;
    brightening_.store(params.brightening);
  }
  const int32_t mode = params.backgroundMode;
  const bool pictureMode = mode == kBackgroundImage || mode == kBackgroundImageAlt;
  // A picture mode is sent again even when the mode is unchanged, since the file path may be a new
  // one and no earlier path is kept to compare with.
  if (mode != backgroundMode_.load() || pictureMode) {
    request.flags |= kProcessBackground;
    request.backgroundMode = mode;
    backgroundMode_.store(mode);
    if (pictureMode) {
      // The path comes from outside: it is cut inside its field.
      const size_t length = strnlen(params.backgroundFilePath, sizeof(params.backgroundFilePath) - 1);
      // At most the field size less one byte is copied, which leaves room for the terminator
      // below. The request's field must therefore be no smaller than the one in the parameters.
      std::memcpy(request.backgroundFilePath, params.backgroundFilePath, length);
      request.backgroundFilePath[length] = '\0';
    }
    // Rearms the warning in ProcessI420: the first missing mask after this change is logged again.
    maskAvailable_.store(1);
  }
  if (params.abnormalDetect != abnormalDetect_.load()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "set  bAbnormalDetect=%d",
               params.abnormalDetect);
    abnormalDetect_.store(params.abnormalDetect);
  }
  if (params.qualityEvaluate != qualityEvaluate_.load()) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "set  bQualityEvaluate=%d",
               params.qualityEvaluate);
    qualityEvaluate_.store(params.qualityEvaluate);
  }
  CriticalSectionScoped hold(captureCs_);
  // Created on first need without raising the use count. The answer -2 tells a failed creation
  // apart, and by then the switches above have already been stored.
  if (imageProc_ == nullptr) {
    imageProc_ = VideoProcessingModule::Create(traceId_, streamId_.load(), 0);
    if (imageProc_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_,
                 "FAILED to create VideoProcessingModule object!!!");
      return -2;
    }
  }
  return imageProc_->SetProcessParams(&request);
}

int32_t ViECapturer::SetRotateCapturedFrames(int32_t rotation, int32_t orientation) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_, "rotation:%d, orientation:%d", rotation,
             orientation);
  // 90, 180 and 270 degrees become 5, 10 and 15. Any other angle, 0 and -90 included, keeps code
  // 0.
  int32_t code = 0;
  if (rotation == 270) code = 15;
  if (rotation == 180) code = 10;
  if (rotation == 90) code = 5;
  rotationCode_.store(code);
  // Without a module the stored code is all there is to set, and that counts as success.
  if (module_ == nullptr) return 0;
  return module_->SetCaptureOrientation(code, 0);
}

// ---- hooks and callbacks ------------------------------------------------

// Not under the capture lock: a frame's hook step holds it while the hooks
// run, and a hook may call back into the capture channel.
int32_t ViECapturer::RegisterCapDataHook(DataHook* hook) {
  {
    std::lock_guard<std::mutex> hold(hooksLock_);
    // The same hook again changes nothing, so there is no old hook to wait for.
    if (dataHook_ == hook) return 0;
    dataHook_ = hook;
  }
  // The wait must come after hooksLock_ is released. A hook step marks itself in the gate and then
  // needs that lock in ReadHooks, so waiting with the lock held would block on a step that is
  // itself blocked.
  hookCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

// Registering null swaps the pointer and waits in the same way, so a step in flight is handled
// exactly as in a replacement.
int32_t ViECapturer::DeregisterCapDataHook() { return RegisterCapDataHook(nullptr); }

int32_t ViECapturer::RegisterCapDataRenderHook(DataHook* hook, int32_t format) {
  {
    std::lock_guard<std::mutex> hold(hooksLock_);
    // Stored before the comparison, so registering the same hook again can change its format. A
    // step in flight goes on with the copy it has read.
    renderFormat_ = format;
    if (renderHook_ == hook) return 0;
    renderHook_ = hook;
  }
  hookCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

int32_t ViECapturer::DeregisterCapDataRenderHook() {
  {
    std::lock_guard<std::mutex> hold(hooksLock_);
    if (renderHook_ == nullptr) return 0;
    renderHook_ = nullptr;
  }
  // Same rule as on registration: clear under the lock, then wait without it.
  hookCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

int32_t ViECapturer::RegisterCapFirFrame(CapFirFrame* callback) {
  {
    std::lock_guard<std::mutex> hold(hooksLock_);
    // The notice path has its own gate, so a change here does not wait for running data or render
    // hooks.
    if (firstFrame_ == callback) return 0;
    firstFrame_ = callback;
  }
  // The notice is made with no lock held: once no notice is in flight, the
  // replaced callback is never called again, and its owner may free it.
  firstFrameGate_.WaitForCallsElsewhereOrDefer();
  return 0;
}

int32_t ViECapturer::DeregisterCapFirFrame() { return RegisterCapFirFrame(nullptr); }

// ---- I420 frames --------------------------------------------------------

VideoFrame* ViECapturer::ResampleToOriginalRatio(VideoFrame& frame) {
  int32_t rw = 0;
  int32_t rh = 0;
  {
    // The ratio is copied out so that resampling, the slow part, runs without formatLock_. Both
    // numbers are read together and so belong to the same format.
    std::lock_guard<std::mutex> hold(formatLock_);
    rw = captureFormat_.originalRatioWidth;
    rh = captureFormat_.originalRatioHeight;
  }
  uint32_t tw = 0;
  uint32_t th = 0;
  const bool resample = rw > 0 && rh > 0 &&
                        RatioTarget(static_cast<uint32_t>(rw), static_cast<uint32_t>(rh),
                                    frame.width, frame.height, &tw, &th);
  if (!resample) {
    resampleSourceWidth_ = frame.width;
    resampleSourceHeight_ = frame.height;
    return &frame;
  }
  // Made only when a frame first needs resampling. If creation fails, the source frame goes on and
  // the next frame tries again.
  if (resampler_ == nullptr) {
    resampler_ = VideoProcessingModule::Create(traceId_, streamId_.load(), 1);
    if (resampler_ == nullptr) return &frame;
    // No frame that gets here has width 0, since the ratio fits inside it. The comparison below
    // therefore sees a change, and the new resampler gets its target before its first frame.
    resampleSourceWidth_ = 0;
  }
  const bool sourceChanged =
      frame.width != resampleSourceWidth_ || frame.height != resampleSourceHeight_;
  if (sourceChanged) {
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, -1,
               "[Resample] SetResolution original width:%u height:%u resampleWidth:%u "
               "resampleHeight:%u",
               frame.width, frame.height, tw, th);
    resampler_->SetTargetResolution(tw, th, kResampleFrameRate);
  }
  VideoFrame* out = nullptr;
  const int32_t result = resampler_->ResampleFrame(&frame, &out, kResampleScaleMode);
  if (sourceChanged) {
    // Once per source size, not per frame.
    OXEV_TRACE(kTraceTypeModule, kTraceDebug, -1,
               "[Resample] ResampleFrame original width:%u height:%u resampleWidth:%u "
               "resampleHeight:%u",
               frame.width, frame.height, tw, th);
  }
  // Updated after both uses of sourceChanged and also when resampling failed, so a failure does
  // not repeat the target setup and the log lines for every frame.
  resampleSourceWidth_ = frame.width;
  resampleSourceHeight_ = frame.height;
  // A failed resampling delivers the source frame.
  if (result != 0 || out == nullptr) return &frame;
  return out;
}

void ViECapturer::CheckBlackFrame(const VideoFrame& frame) {
  // Created with the first frame. If that fails, the frame is merely not examined and the next one
  // tries again.
  if (blackDetector_ == nullptr) {
    blackDetector_ = new (std::nothrow) VideoDetectImpl();
    if (blackDetector_ == nullptr) return;
  }
  // While external input is active, only frames with a nonzero carriedValue0 are examined; the
  // skipped ones count neither as frames nor as ticks.
  if (frame.carriedValue0 == 0 && externalInputActive_.load() != 0) return;
  const int64_t now = NowMs();
  // 0 stands for not started: the first frame only starts the period, so the first look comes no
  // earlier than 10 s after it.
  if (blackLastCheckMs_ == 0) blackLastCheckMs_ = now;
  ++blackFrameCount_;
  const uint32_t tick = blackTick_++ % kBlackCheckEveryFrames;
  // Both conditions must hold on the same frame. At 30 frames per second the look comes at about
  // the 300th frame; at one frame every 2 s the tenth frame takes 20 s, and so does the gap
  // between looks.
  if (tick != 0 || now - blackLastCheckMs_ < kBlackCheckPeriodMs) return;
  VideoDetectPicture picture;
  picture.width = static_cast<int32_t>(frame.width);
  picture.height = static_cast<int32_t>(frame.height);
  picture.data = frame.Buffer();
  picture.videoType = kVideoDetectPictureI420;
  const int32_t black = blackDetector_->BlackDetect(picture);
  // Size and kind are kept in fields because the report reads them from there.
  blackWidth_ = picture.width;
  blackHeight_ = picture.height;
  blackIsData_ = frame.carriedValue0 != 0 ? 1 : 0;
  if (black != 0) {
    // The flag is set before the report, which does nothing while it is 0. Each further black look
    // reports again.
    blackFlag_ = 1;
    BlackCaptureEventReport(0);
  } else {
    // The reverse order for a clear picture: the report still needs the flag and the frame count,
    // so both are reset after it. Later clear looks find the flag at 0 and stay silent.
    BlackCaptureEventReport(1);
    blackFlag_ = 0;
    blackFrameCount_ = 0;
  }
  blackLastCheckMs_ = now;
}

void ViECapturer::BlackCaptureEventReport(int32_t isResume) {
  // A resume is thus reported only after a black picture has been reported.
  if (blackFlag_ == 0) return;
  char full[kOpsTextPartSize] = {};
  char width[kOpsTextPartSize] = {};
  char height[kOpsTextPartSize] = {};
  char resume[kOpsTextPartSize] = {};
  char count[kOpsTextPartSize] = {};
  // Stays 1 in a resume report too; isResume is what tells the two apart.
  DotArgsJosn("isFullBlack", int32_t{1}, full, kOpsTextPartSize);
  DotArgsJosn("width", blackWidth_, width, kOpsTextPartSize);
  DotArgsJosn("height", blackHeight_, height, kOpsTextPartSize);
  DotArgsJosn("isResume", isResume, resume, kOpsTextPartSize);
  DotArgsJosn("count", blackFrameCount_, count, kOpsTextPartSize);
  const char* const parts[] = {full, width, height, count, resume};
  // The 5 has to match the number of entries in parts.
  DotEventArgs(blackIsData_ != 0 ? kBlackEventData : kBlackEvent, 5, parts);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, -1,
             "DarkDetect is ops +++++++++++ isFullBlack finish, isData is %d, width is %d, height "
             "is %d, count:%d",
             blackIsData_, blackWidth_, blackHeight_, blackFrameCount_);
}

VideoFrame* ViECapturer::ProcessI420(VideoFrame& source) {
  // Comes first, so that detection, the processing modules and the hooks all work on the cropped
  // picture. The result is either the source or the resampler's frame, and callers must go on with
  // the returned pointer.
  VideoFrame* frame = ResampleToOriginalRatio(source);
  CheckBlackFrame(*frame);
  {
    // The processing modules are under the capturer's lock; the hooks are
    // not: they run the application's code, which may call the engine's
    // capture functions (a process parameter, a deletion), and those take
    // this lock after the family locks the application's call holds.
    CriticalSectionScoped hold(captureCs_);
    if (backgroundMode_.load() != 0 && imageProc_ != nullptr) {
      if (imageProc_->GetBackgroundMaskStatus(*frame) == kBackgroundMaskMissing) {
        // The exchange lets only the first frame of an outage write the warning; a mask that is
        // found again sets the flag back.
        if (maskAvailable_.exchange(0) != 0) {
          OXEV_TRACE(kTraceTypeModule, kTraceWarning, -1,
                     "background-processed mask not available, return!!!");
        }
        // Null tells the caller that there is no frame to deliver. The steps below and the hooks
        // are skipped for it, so the application does not see a picture whose background was not
        // replaced.
        return nullptr;
      }
      maskAvailable_.store(1);
    }
    if (deflickerStats_ != nullptr && imageProc_ != nullptr) {
      // The statistics are taken from this very frame before it is corrected. If that fails, the
      // frame goes on without deflickering and is not dropped.
      if (VideoProcessingModule::GetFrameStats(deflickerStats_, *frame) != 0) {
        OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
                   "could not get frame stats for captured frame");
      } else {
        imageProc_->DeflickerFrame(*frame, deflickerStats_);
      }
    }
    if (denoising_ != 0 && imageProc_ != nullptr) imageProc_->DenoiseFrame(*frame);
  }
  // The frame and the render hook's buffer belong to this delivery (the
  // delivery lock), the hooks' lifetime to their gate.
  RunI420Hooks(*frame);
  return frame;
}

ViECapturer::CaptureHooks ViECapturer::ReadHooks() {
  // All three are copied under one lock, so the render hook and its format match. The caller must
  // already be marked in hookCalls_, since that mark is what keeps the hooks alive once the lock
  // is released.
  std::lock_guard<std::mutex> hold(hooksLock_);
  CaptureHooks hooks;
  hooks.data = dataHook_;
  hooks.render = renderHook_;
  hooks.renderFormat = renderFormat_;
  return hooks;
}

void ViECapturer::RunI420Hooks(VideoFrame& frame) {
  // Marked before the hooks are read, so a setter either sees this step in
  // flight or the step sees the new hooks.
  CallGate::Call call(hookCalls_);
  const CaptureHooks hooks = ReadHooks();
  // The frame's capture time, whatever its kind.
  const int64_t timeMs = static_cast<int64_t>(frame.captureTimeMs);
  if (hooks.data != nullptr) {
    DataHookFrame record;
    record.type = kHookRawI420;
    record.codecType = kHookCodecType;
    record.width = static_cast<int32_t>(frame.width);
    record.height = static_cast<int32_t>(frame.height);
    // The hook gets the frame's own buffer and not a copy, so what it changes there is seen by the
    // render hook below and by whoever receives the frame.
    record.data = frame.Buffer();
    record.size = frame.Size();
    record.length = frame.Length();
    record.timeStamp = timeMs;
    hooks.data->OutputHookData(record);
  }
  RenderHookPicture(hooks, frame.Buffer(), frame.Size(), frame.Length(), frame.width, frame.height,
                    timeMs, false);
}

void ViECapturer::DirectI420Hooks(VideoFrame& frame) {
  // No processing module is used: the hooks run with no lock of the
  // capturer held, as after processing.
  RunI420Hooks(frame);
}

// Hands one I420 picture to the render hook, converted if the format asks for it. Works on the
// caller's copy of the hooks, so the caller must still be inside its gate mark. renderBuffer_ has
// no lock here and relies on one delivery at a time.
void ViECapturer::RenderHookPicture(const CaptureHooks& hooks, const uint8_t* data,
                                    uint32_t size, uint32_t length, uint32_t width,
                                    uint32_t height, int64_t timeMs, bool pixelBuffer) {
  if (hooks.render == nullptr || data == nullptr) return;
  const int32_t renderFormat = hooks.renderFormat;
  DataHookFrame record;
  record.codecType = kHookCodecType;
  record.width = static_cast<int32_t>(width);
  record.height = static_cast<int32_t>(height);
  record.timeStamp = timeMs;
  if (renderFormat == kCaptureRenderI420) {
    record.type = kHookRawI420;
    // No copy is made for I420. The record's pointer is not const, hence the cast, and the hook
    // sees the caller's picture itself.
    record.data = const_cast<uint8_t*>(data);
    record.size = size;
    record.length = length;
    hooks.render->OutputHookData(record);
    return;
  }
  // 0 means no known conversion. It gives a needed size of 0 and so ends in the same error as a
  // size that cannot be calculated.
  int32_t convertType = 0;
  if (renderFormat == kCaptureRenderARGB) convertType = kConvertARGB;
  if (renderFormat == kCaptureRenderABGR) convertType = kConvertABGR;
  const int32_t needed = convertType != 0 ? CalcVideoBufferSize(convertType, width, height) : 0;
  if (needed <= 0 || static_cast<uint32_t>(needed) > kMaxRenderBuffer) {
    OXEV_TRACE(kTraceTypeError, kTraceError, -1, "_captureRenderFormat:%u is invalid",
               static_cast<uint32_t>(renderFormat));
    return;
  }
  // One buffer, 16-byte aligned in size, reused while pictures fit in it.
  const uint32_t bytes = (static_cast<uint32_t>(needed) + 15u) & ~15u;
  if (bytes > renderBufferSize_) {
    if (renderBuffer_ != nullptr) std::memset(renderBuffer_, 0, renderBufferSize_);
    delete[] renderBuffer_;
    renderBuffer_ = new (std::nothrow) uint8_t[bytes];
    // The size follows the pointer, so after a failed allocation it is 0 and the next picture
    // tries again and does not write through null.
    renderBufferSize_ = renderBuffer_ != nullptr ? bytes : 0;
    if (renderBuffer_ == nullptr) {
      OXEV_TRACE(kTraceTypeError, kTraceError, -1, "_captureRenderFormat:%u is invalid",
                 static_cast<uint32_t>(renderFormat));
      return;
    }
  }
  // The whole buffer is cleared and not just the part in use, because the hook is told the full
  // size and would otherwise find remains of an earlier, larger picture behind this one.
  std::memset(renderBuffer_, 0, renderBufferSize_);
  const int32_t converted = ConvertI420ToVideoType(convertType, data, width, height, renderBuffer_);
  if (converted < 0) {
    if (pixelBuffer) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_,
                 "convertColorFormat(srctype:%d, dstType:%d, width:%d, height:%d) failed!", kI420,
                 convertType, width, height);
    } else {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId_,
                 "ConvertFromI420(%d, %d, %d, 0x%08llx) failed!", convertType, width, height,
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(renderBuffer_)));
    }
    return;
  }
  record.type = renderFormat;
  record.data = renderBuffer_;
  // size is the whole buffer and may exceed the picture after a larger one; length is what the
  // converter wrote.
  record.size = renderBufferSize_;
  record.length = static_cast<uint32_t>(converted);
  hooks.render->OutputHookData(record);
}

// Takes hooksLock_ itself, only around the decision. It must be called without that lock, because
// a std::mutex cannot be taken twice by one thread.
void ViECapturer::CheckFirstFrameLocked(uint32_t width, uint32_t height, bool pixelBuffer) {
  // Marked before the slot is read, so a deregistration either sees this
  // call or this call sees the deregistration.
  CallGate::Call call(firstFrameGate_);
  CapFirFrame* notice = nullptr;
  {
    std::lock_guard<std::mutex> hold(hooksLock_);
    notice = CheckFirstFrame(width, height, pixelBuffer);
  }
  // Into the application, which may call the capturer from any thread: with
  // no lock of the capturer held.
  if (notice != nullptr) notice->NotifyCapFirFrame();
}

CapFirFrame* ViECapturer::CheckFirstFrame(uint32_t width, uint32_t height, bool pixelBuffer) {
  // Needs hooksLock_ held by the caller. With no callback the size is not recorded either, so
  // frames that pass before the first registration do not use up its notice.
  if (firstFrame_ == nullptr) return nullptr;
  // The notice follows the size, not only the first frame: 640 x 480 is announced once, and a
  // later change to 1280 x 720 is announced again.
  if (width == firstFrameWidth_ && height == firstFrameHeight_) return nullptr;
  if (pixelBuffer) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId_,
               "_capFirFrame->NotifyCapFirFrame! w x h = %d x %d", width, height);
  } else {
    OXEV_TRACE(kTraceTypeModule, kTraceRoutineInfo, traceId_, "NotifyCapFirFrame w x h = %d x %d",
               width, height);
  }
  firstFrameWidth_ = width;
  firstFrameHeight_ = height;
  return firstFrame_;
}

// ---- pixel-buffer frames ------------------------------------------------

void ViECapturer::ProcessPixelBuffer(PixelBufferFrame& frame) {
  {
    CriticalSectionScoped hold(captureCs_);
    if (imageProc_ != nullptr) {
      // The background comes first and brightening last, both only for NV12; beauty is called for
      // each image type. Without a processing module all three are skipped, but the hooks still
      // run.
      if (backgroundMode_.load() != 0 && frame.m_imageType == kRawTypeNV12) {
        imageProc_->BackgroundProcessFrame(frame);
      }
      imageProc_->FaceBeauty(frame, faceBeauty_.load());
      if (frame.m_imageType == kRawTypeNV12) {
        imageProc_->Brightening(frame, brightening_.load());
      } else {
        OXEV_TRACE(kTraceTypeError, kTraceError, traceId_,
                   "PixelBufferFrame image type is not NV12");
      }
    }
  }
  // As the I420 hooks: with the capturer's lock released (the hook buffer
  // is this delivery's).
  PixelBufferHooks(frame);
}

namespace {

// -90 and 270 are the same turn. libyuv takes quarter turns only, as enum values.
libyuv::RotationMode HookRotation(int32_t degrees) {
  if (degrees == 90) return libyuv::kRotate90;
  if (degrees == 180) return libyuv::kRotate180;
  if (degrees == 270 || degrees == -90) return libyuv::kRotate270;
  return libyuv::kRotate0;
}

}  // namespace

// The hooks see a pixel-buffer frame as an upright I420 picture in a buffer
// the capturer keeps; what the captured-data hook leaves there goes on
// with the frame.
void ViECapturer::PixelBufferHooks(PixelBufferFrame& frame) {
  // Marked before the hooks are read, as in RunI420Hooks, so that a setter's wait covers this
  // step.
  CallGate::Call call(hookCalls_);
  const CaptureHooks hooks = ReadHooks();
  // Without hooks the conversion is saved, and the frame keeps its content and rotation.
  if (hooks.data == nullptr && hooks.render == nullptr) return;
  if (frame.m_width <= 0 || frame.m_height <= 0 || frame.m_imageType != kRawTypeNV12) return;
  const uint32_t srcW = static_cast<uint32_t>(frame.m_width);
  const uint32_t srcH = static_cast<uint32_t>(frame.m_height);
  // A quarter turn swaps the sides: 1280 x 720 at 90 degrees becomes an upright 720 x 1280
  // picture.
  const bool turned = frame.m_rotation != 0 && frame.m_rotation != 180;
  const uint32_t w = turned ? srcH : srcW;
  const uint32_t h = turned ? srcW : srcH;
  uint32_t size = 0;
  if (CalcI420BufferSize(w, h, &size) != 0 || size == 0) return;
  // Replaced on every change of size, not only when it grows, so hookBufferSize_ equals the
  // picture's size. Turning 1280 x 720 to 720 x 1280 keeps the same 1382400 bytes and the same
  // buffer.
  if (size != hookBufferSize_) {
    if (hookBuffer_ != nullptr) std::memset(hookBuffer_, 0, hookBufferSize_);
    delete[] hookBuffer_;
    hookBuffer_ = new (std::nothrow) uint8_t[size]();
    hookBufferSize_ = hookBuffer_ != nullptr ? size : 0;
    if (hookBuffer_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceKeyError, traceId_, "_I420VideoBuffer malloc failed");
      return;
    }
  }
  std::memset(hookBuffer_, 0, hookBufferSize_);
  // Beauty leaves its picture in the frame's textures; otherwise the pixel
  // buffer holds it.
  FramePlanes planes;
  const bool fromTextures = faceBeauty_.load() != 0;
  // Only the pixel-buffer path takes the address lock. This remembers it, so that the unlock below
  // is made exactly when the lock succeeded.
  bool locked = false;
  int32_t result = -1;
  if (fromTextures) {
    result = frame.GetPlanesFromTextures(&planes);
  } else if (frame.PixelBufferRefLockAddress() == 0) {
    locked = true;
    result = frame.GetPlanes(&planes, false);
  }
  // Odd sides round up. For 5 x 3 the chroma planes are 3 x 2: Y takes 15 bytes, U starts at 15
  // and V at 21, and the picture ends at 27.
  const uint32_t cw = (w + 1) / 2;
  const uint32_t ch = (h + 1) / 2;
  uint8_t* y = hookBuffer_;
  uint8_t* u = y + w * h;
  uint8_t* v = u + cw * ch;
  // NV12 needs both its luma and its interleaved chroma plane; fewer planes count as a failure.
  if (result == 0 && planes.count >= 2) {
    // The source size is passed unturned, while the output strides are those of the turned
    // picture.
    result = libyuv::NV12ToI420Rotate(planes.plane[0], planes.stride[0], planes.plane[1],
                                      planes.stride[1], y, static_cast<int>(w), u,
                                      static_cast<int>(cw), v, static_cast<int>(cw),
                                      static_cast<int>(srcW), static_cast<int>(srcH),
                                      HookRotation(frame.m_rotation));
  } else {
    result = -1;
  }
  // The planes point into the locked pixel buffer, so the unlock waits until the conversion is
  // done, and it comes before the early return so that a failure does not leave the buffer locked.
  if (locked) frame.PixelBufferRefUnlockAddress();
  if (result != 0) return;
  const int64_t timeMs = static_cast<int64_t>(frame.m_externalTimestamp);
  if (hooks.data != nullptr) {
    DataHookFrame record;
    record.type = kHookRawI420;
    record.codecType = kHookCodecType;
    record.width = static_cast<int32_t>(w);
    record.height = static_cast<int32_t>(h);
    record.data = hookBuffer_;
    record.size = size;
    record.length = size;
    record.timeStamp = timeMs;
    hooks.data->OutputHookData(record);
    // Written back after each call of the data hook, since the capturer cannot tell whether the
    // hook changed the picture. With a render hook alone the frame is left as it came.
    const int32_t written = frame.convertVideoBufferToMTLTexture(
        hookBuffer_, size, kRawTypeI420, static_cast<int32_t>(w), static_cast<int32_t>(h),
        kRawTypeI420);
    if (written != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceKeyError, traceId_,
                 "ConvertNormalBuffer2PixelBufferFrame ret = %d", written);
    }
    // The picture is upright now; keeping the angle would make a later stage turn it a second
    // time.
    frame.m_rotation = 0;
  }
  // Runs after the data hook on the same buffer, so the render hook sees the data hook's changes.
  RenderHookPicture(hooks, hookBuffer_, size, size, w, h, timeMs, true);
}

}  // namespace oxe_engine
