/*
 * Guards a set of optional picture-processing objects and passes each frame or setting to the one
 * concerned. SetProcessParams creates and deletes the deflicker, denoiser and background process
 * by request, while face beauty and brightening are made on the first enabled frame; Init makes
 * the preprocessor, which then stays until the destructor. Frame calls test their object under the
 * lock, so a toggle on another thread waits until the running frame is done. The two calls that
 * may notify the capture source, SetTargetResolution and RegisterControlVideoSourceCallback,
 * collect notices under the lock and hand them to LeaveAndDeliver, which sends them after leaving
 * it.
 */
#include "video_engine/video_processing/video_processing_module_impl.h"

#include <cstring>
#include <new>

#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

// Reads id_, so it works only inside member functions. The function name is an argument because
// some messages are logged under a name other than the enclosing method's, such as "CheckIsValid".
#define VPM_MODULE_TRACE(level, function, ...) \
  Trace::AddMessage(__FILE__, __LINE__, (function), kTraceTypeModule, (level), id_, __VA_ARGS__)

// Gives a pointer the exact type that %llx expects whatever the platform's pointer size; passing
// the pointer itself through the variable arguments would not match the format.
unsigned long long VpmModuleAddress(const void* pointer) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace

// Makes the lock but no processing object. The preprocessor waits for Init, so a module that has
// only been constructed answers as one without a preprocessor.
VideoProcessingModuleImpl::VideoProcessingModuleImpl(int32_t id, uint64_t stream_id)
    : id_(id), lock_(CriticalSectionWrapper::Create()), stream_id_(stream_id) {
  VPM_MODULE_TRACE(kTraceInfo, "VideoProcessingModuleImpl", "constructor");
}

// Returns nothing, so a failure shows only in the trace and in the later answers of the
// preprocessor calls. Any value other than 0 asks for a preprocessor.
void VideoProcessingModuleImpl::Init(int32_t with_preprocessor) {
  if (with_preprocessor == 0) return;
  CriticalSectionScoped hold(lock_);
  auto* preprocessor = new (std::nothrow) VPMFramePreprocessor();
  // An object that was allocated but is not usable is deleted and turned into null here, so both
  // kinds of failure go through the one error path below.
  if (preprocessor != nullptr && !preprocessor->Valid()) {
    delete preprocessor;
    preprocessor = nullptr;
  }
  if (preprocessor == nullptr) {
    VPM_MODULE_TRACE(kTraceError, "Init", "failed to create VPMFramePreprocessor!!!");
    return;
  }
  // The id is set before the pointer is stored in the member, so the member holds either null or a
  // preprocessor that is ready for use.
  preprocessor->SetId(id_);
  preprocessor_ = preprocessor;
  preprocessor_created_ = 1;
}

VideoProcessingModuleImpl::~VideoProcessingModuleImpl() {
  VPM_MODULE_TRACE(kTraceInfo, "~VideoProcessingModuleImpl", "destructor");
  // Entering the lock waits for an operation still running on another thread. It is entered and
  // left by hand because the lock itself is deleted last: a scoped holder would leave it at the
  // end of the body, after the delete.
  lock_->Enter();
  delete background_process_;
  background_process_ = nullptr;
  delete face_beauty_;
  face_beauty_ = nullptr;
  delete brightening_;
  brightening_ = nullptr;
  delete deflicker_;
  deflicker_ = nullptr;
  delete denoiser_;
  denoiser_ = nullptr;
  delete preprocessor_;
  preprocessor_ = nullptr;
  lock_->Leave();
  delete lock_;
}

int32_t VideoProcessingModuleImpl::Id() {
  CriticalSectionScoped hold(lock_);
  return id_;
}

// Clears the state inside the objects but keeps them, so the features stay on. Face beauty,
// brightening and the background process are not touched.
void VideoProcessingModuleImpl::Reset() {
  CriticalSectionScoped hold(lock_);
  if (deflicker_ != nullptr) deflicker_->Reset();
  if (denoiser_ != nullptr) denoiser_->Reset();
  if (preprocessor_ != nullptr) preprocessor_->Reset();
}

// Without a denoiser neither output is written, so the caller should set both beforehand.
void VideoProcessingModuleImpl::GetDenoisingInfo(int32_t* first, int32_t* second) {
  CriticalSectionScoped hold(lock_);
  if (denoiser_ != nullptr) denoiser_->GetInfo(first, second);
}

// Takes no lock itself; SetProcessParams calls it with the lock held. Switching off deletes the
// object, so switching on again starts with a new one and none of the earlier history.
int32_t VideoProcessingModuleImpl::ToggleDeflickering(int32_t enable) {
  VPM_MODULE_TRACE(kTraceInfo, "ToggleDeflickering", "modify deflickering params, bEnable=%d", enable);
  if (enable == 0) {
    delete deflicker_;
    deflicker_ = nullptr;
    return kVpmOk;
  }
  // A repeated enable keeps the running deflicker and whatever it has gathered from earlier
  // frames.
  if (deflicker_ != nullptr) return kVpmOk;
  deflicker_ = new (std::nothrow) Deflickering();
  if (deflicker_ == nullptr) {
    VPM_MODULE_TRACE(kTraceError, "CheckIsValid", "failed to create member at LINE(%d)!!!", __LINE__);
    return kVpmNoObject;
  }
  deflicker_->SetId(id_);
  return kVpmOk;
}

// Needs the lock held by the caller, as ToggleDeflickering does.
int32_t VideoProcessingModuleImpl::ToggleDenoising(int32_t enable) {
  VPM_MODULE_TRACE(kTraceInfo, "ToggleDenoising", "modify denoising params, bEnable=%d", enable);
  if (enable == 0) {
    delete denoiser_;
    denoiser_ = nullptr;
    return kVpmOk;
  }
  if (denoiser_ == nullptr) {
    denoiser_ = new (std::nothrow) VPMDenoising();
    if (denoiser_ == nullptr) {
      VPM_MODULE_TRACE(kTraceError, "CheckIsValid", "failed to create member at LINE(%d)!!!", __LINE__);
      return kVpmNoObject;
    }
  }
  // Reached on every enabling request, for a denoiser that already exists as well as for a new
  // one; the deflicker has no such step.
  denoiser_->Enable();
  return kVpmOk;
}

int32_t VideoProcessingModuleImpl::ToggleBackgroundProcess(int32_t mode, const char* path,
                                                           bool* report) {
  // SetProcessParams already holds the lock when it calls this, which works because the lock is
  // recursive.
  CriticalSectionScoped hold(lock_);
  VPM_MODULE_TRACE(kTraceInfo, "ToggleBackgroundProcess",
               "modify background process params, mode=%d, filePath=0x%08llx", mode,
               VpmModuleAddress(path));
  if (mode != kBackgroundOff) {
    // Changing between modes that are on, say from 1 (blur) to 2 (image), keeps the existing
    // processor and updates only the stored path and mode.
    if (background_process_ == nullptr) {
      BackgroundProcessor* created = CurrentVideoProcessingSeams().createBackgroundProcess(stream_id_);
      if (created == nullptr) {
        VPM_MODULE_TRACE(kTraceError, "ToggleBackgroundProcess",
                     "failed to create background process instance!");
        return kVpmNoObject;
      }
      // The member is set only after this succeeds. A failed start therefore leaves it null, and
      // the next request tries again from the beginning.
      const int32_t init = created->InitFixedPara();
      if (init != 0) {
        VPM_MODULE_TRACE(kTraceError, "ToggleBackgroundProcess",
                     "failed to create background process instance!");
        delete created;
        return init;
      }
      background_process_ = created;
      VPM_MODULE_TRACE(kTraceInfo, "ToggleBackgroundProcess",
                   "succeeded to create background process instance(0x%08llx)!",
                   VpmModuleAddress(created));
    }
    // Only the image modes store a path. Blur, or a null path, leaves the earlier one in place.
    if ((mode == kBackgroundImage || mode == kBackgroundImageAlt) && path != nullptr) {
      // The path comes from a fixed-size field: bounded and terminated.
      size_t n = 0;
      while (n + 1 < kBackgroundPathSize && path[n] != '\0') ++n;
      // The scan stops at n = 511 at the latest, so at most 511 characters are copied and the
      // terminator fits in the last of the 512 bytes. An empty path gives n = 0 and stores just
      // the terminator.
      std::memcpy(background_file_path_, path, n);
      background_file_path_[n] = '\0';
    }
    background_mode_ = mode;
  } else {
    // The stored mode and path are left as they were. BackgroundProcessFrame tests the object
    // first, so it does not use them while the feature is off.
    delete background_process_;
    background_process_ = nullptr;
  }
  *report = true;
  // Failed starts have returned earlier, so a report is requested only for a switch that took
  // effect, including a switch to off.
  return kVpmOk;
}

// Reads no member but the constant stream_id_, so it can run without the lock.
void VideoProcessingModuleImpl::ReportBackgroundMode(int32_t mode) {
  ReportOpsMsg("BACK_GROUND_TAG", "mode = %d", mode);
  ReportOpsWithCount(nullptr, 0, kOpsEventBackground, 0, stream_id_, 0, 0, "mode = %d", mode);
}

// Bits in flags choose which settings are applied; a feature whose bit is clear keeps its state
// whatever its enable word says. With flags 0x30 the deflicker and denoiser are switched and the
// background is left alone. A failure in one does not stop the next.
int32_t VideoProcessingModuleImpl::SetProcessParams(const ProcessParams* params) {
  if (params == nullptr) return kVpmParameterError;
  int32_t combined = kVpmOk;
  bool report = false;
  {
    CriticalSectionScoped hold(lock_);
    // Only logged: no object or setting is kept for colour enhancement. EnhanceColor works on each
    // frame it is given, so the choice to call it lies with the caller.
    if ((params->flags & kProcessColorEnhancement) != 0) {
      VPM_MODULE_TRACE(kTraceInfo, "ToggleColorEnhancement",
                   "modify color enhancement params, bEnable=%d", params->colorEnhancementEnable);
    }
    if ((params->flags & kProcessDeflickering) != 0) {
      combined |= ToggleDeflickering(params->deflickeringEnable);
    }
    if ((params->flags & kProcessDenoising) != 0) combined |= ToggleDenoising(params->denoisingEnable);
    if ((params->flags & kProcessBackground) != 0) {
      combined |= ToggleBackgroundProcess(params->backgroundMode, params->backgroundFilePath, &report);
    }
  }
  // Reports reach the application: never under the module lock.
  if (report) ReportBackgroundMode(params->backgroundMode);
  // The ORed value tells only whether something failed, since a mix of codes is no code itself.
  // Callers get kVpmParameterError for any failure, and the specific cause is in the trace.
  return combined != 0 ? kVpmParameterError : kVpmOk;
}

int32_t VideoProcessingModuleImpl::EnhanceColor(VideoFrame& frame) {
  CriticalSectionScoped hold(lock_);
  return ColorEnhancement(frame.Buffer(), frame.width, frame.height);
}

// The size is multiplied in 64 bits so that large dimensions cannot wrap: 65536 x 65536 would be 0
// in 32 bits and pass. Only luma is counted, so 640 x 480 needs at least 307200 bytes. A null
// buffer skips this test and is left to ProcessFrame.
int32_t VideoProcessingModuleImpl::DeflickerFrame(VideoFrame& frame, FrameStats* stats) {
  CriticalSectionScoped hold(lock_);
  if (deflicker_ == nullptr) return kVpmNoObject;
  // The deflicker rewrites the whole luma plane: the buffer must hold it.
  if (frame.Buffer() != nullptr &&
      static_cast<uint64_t>(frame.width) * frame.height > frame.Length()) {
    VPM_MODULE_TRACE(kTraceError, "DeflickerFrame", "Invalid frame size");
    return kVpmGeneralError;
  }
  return deflicker_->ProcessFrame(frame.Buffer(), frame.width, frame.height, frame.timeStamp, stats);
}

int32_t VideoProcessingModuleImpl::DenoiseFrame(VideoFrame& frame) {
  CriticalSectionScoped hold(lock_);
  if (denoiser_ == nullptr) return kVpmNoObject;
  return denoiser_->ProcessFrame(frame.Buffer(), frame.width, frame.height);
}

// Called per frame with the wanted state: the first enabled frame creates the effect, later ones
// reuse it, and a frame with enable 0 deletes it. With no lock here, calls for one module must not
// overlap.
int32_t VideoProcessingModuleImpl::FaceBeauty(PixelBufferFrame& frame, int32_t enable) {
  if (enable == 0) {
    delete face_beauty_;
    face_beauty_ = nullptr;
    return kVpmOk;
  }
  if (face_beauty_ == nullptr) {
    PixelBufferEffect* created = CurrentVideoProcessingSeams().createFaceBeauty();
    if (created == nullptr) {
      VPM_MODULE_TRACE(kTraceError, "FaceBeauty", "failed to create facebeauty process instance!");
      return kVpmNoObject;
    }
    // The failed object is dropped before the member is set, so the next enabled frame makes a new
    // attempt. That frame is returned without the effect.
    if (created->Init() != 0) {
      VPM_MODULE_TRACE(kTraceError, "FaceBeauty", "failed to init facebeauty process instance!");
      delete created;
      return kVpmNoObject;
    }
    face_beauty_ = created;
  }
  face_beauty_->Process(frame);
  return kVpmOk;
}

// Follows the same create, reuse and delete cycle as FaceBeauty, under the same condition that
// calls do not overlap.
int32_t VideoProcessingModuleImpl::Brightening(PixelBufferFrame& frame, int32_t enable) {
  if (enable == 0) {
    delete brightening_;
    brightening_ = nullptr;
    return kVpmOk;
  }
  if (brightening_ == nullptr) {
    PixelBufferEffect* created = CurrentVideoProcessingSeams().createBrightening();
    if (created == nullptr) {
      VPM_MODULE_TRACE(kTraceError, "Brightening", "failed to create brightening process instance!");
      return kVpmNoObject;
    }
    if (created->Init() != 0) {
      VPM_MODULE_TRACE(kTraceError, "Brightening", "failed to init brightening process instance!");
      delete created;
      // A failed Init has its own code here, so the caller can tell it from a failed creation;
      // FaceBeauty answers kVpmNoObject for both.
      return kVpmBrighteningInitFailed;
    }
    brightening_ = created;
  }
  brightening_->Process(frame);
  return kVpmOk;
}

int32_t VideoProcessingModuleImpl::GetBackgroundMaskStatus(const VideoFrame&) { return kVpmOk; }

int32_t VideoProcessingModuleImpl::BackgroundProcessFrame(PixelBufferFrame& frame) {
  CriticalSectionScoped hold(lock_);
  if (background_process_ == nullptr) return kVpmNoObject;
  // Runs under the lock, so the mode and path belong to the same request and the processor cannot
  // be deleted by a toggle halfway through the frame.
  return background_process_->ProcessFrame(frame, background_mode_, background_file_path_);
}

void VideoProcessingModuleImpl::EnableTemporalDecimation(bool enable) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->EnableTemporalDecimation(enable);
}

// Must be called with the lock entered by the caller and preprocessor_ not null; it leaves the
// lock once on both paths. The caller must not leave it again or touch guarded members afterwards.
void VideoProcessingModuleImpl::LeaveAndDeliver(const SourceNotices& notices) {
  if (notices.callback == nullptr) {
    lock_->Leave();
    return;
  }
  // The call is marked while the callback is read under the lock, so a
  // replacement waits for it; the callback runs with the lock left.
  CallGate::Call call(preprocessor_->SourceGate());
  // The gate mark made above lasts until the function returns, so it covers the delivery as well.
  // Leaving the lock first would open a gap in which a replacement could finish waiting before
  // this call was counted.
  lock_->Leave();
  DeliverSourceNotices(notices);
}

int32_t VideoProcessingModuleImpl::SetTargetResolution(uint32_t width, uint32_t height,
                                                       uint32_t frame_rate) {
  // Entered by hand because LeaveAndDeliver does the leaving; a scoped holder would leave a second
  // time. Each early return needs its own Leave.
  lock_->Enter();
  if (preprocessor_ == nullptr) {
    lock_->Leave();
    return kVpmNoObject;
  }
  SourceNotices notices;
  const int32_t result = preprocessor_->SetTargetResolution(width, height, frame_rate, &notices);
  LeaveAndDeliver(notices);
  return result;
}

// Replaces the callback in three steps: swap it under the lock, deliver any notices the swap
// produced, then wait for calls on other threads to end.
int32_t VideoProcessingModuleImpl::RegisterControlVideoSourceCallback(
    ControlVideoSourceCallback* callback) {
  lock_->Enter();
  if (preprocessor_ == nullptr) {
    lock_->Leave();
    return kVpmNoObject;
  }
  SourceNotices notices;
  const int32_t result = preprocessor_->RegisterControlVideoSourceCallback(callback, &notices);
  // Copied while the lock is held because the wait below runs without it. The pointer stays good
  // as long as the module does, since only the destructor deletes a stored preprocessor. Waiting
  // under the lock could block for ever if the running callback called back into the module.
  VPMFramePreprocessor* preprocessor = preprocessor_;
  LeaveAndDeliver(notices);
  // The replaced callback is not called once this returns.
  preprocessor->SourceGate().WaitForCallsElsewhere();
  return result;
}

int32_t VideoProcessingModuleImpl::SetNativeResolution(int32_t width, int32_t height) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmNoObject;
  return preprocessor_->SetNativeResolution(width, height);
}

// Leaves width and height unwritten when there is no preprocessor, so the caller needs starting
// values.
void VideoProcessingModuleImpl::GetNativeResolution(int32_t* width, int32_t* height) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->GetNativeResolution(width, height);
}

void VideoProcessingModuleImpl::SetEnable16BitCrop(uint8_t enable) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->SetEnable16BitCrop(enable);
}

void VideoProcessingModuleImpl::SetTargetCodecType(int32_t codec_type) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->SetTargetCodecType(codec_type);
}

int32_t VideoProcessingModuleImpl::SetMaxFrameRate(uint32_t frame_rate) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmNoObject;
  return preprocessor_->SetMaxFrameRate(frame_rate);
}

// The result is a plain unsigned rate, in which an error code would be read as a frame rate; hence
// a usable default when there is no preprocessor.
uint32_t VideoProcessingModuleImpl::DecimatedFrameRate() {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmDefaultFrameRate;
  return preprocessor_->DecimatedFrameRate();
}

uint32_t VideoProcessingModuleImpl::TargetFrameRate() {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmDefaultFrameRate;
  return preprocessor_->TargetFrameRate();
}

void VideoProcessingModuleImpl::SetResampleMode(int32_t mode) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->SetResampleMode(mode);
}

// The lock is held for the whole frame, so settings such as the target resolution change between
// frames, not during one. Without a preprocessor *out is not written.
int32_t VideoProcessingModuleImpl::PreprocessFrame(VideoFrame* frame, VideoFrame** out,
                                                   int32_t scale_mode) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmNoObject;
  return preprocessor_->PreprocessFrame(frame, out, scale_mode);
}

// The answer shares its return value with kVpmNoObject, so check for that code before reading it
// as yes or no.
int32_t VideoProcessingModuleImpl::IsResampleNeeded(const VideoFrame& frame) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmNoObject;
  return preprocessor_->IsResampleNeeded(frame);
}

int32_t VideoProcessingModuleImpl::PreprocessPixelBufferFrame(PixelBufferFrame* frame,
                                                              PixelBufferFrame* out) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmNoObject;
  return preprocessor_->PreprocessPixelBufferFrame(frame, out);
}

// The lock covers fetching the pointer, not the caller's later reading through it.
VideoContentMetrics* VideoProcessingModuleImpl::ContentMetrics() {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return nullptr;
  return preprocessor_->ContentMetrics();
}

int32_t VideoProcessingModuleImpl::PreprocessTextureFrame(const ViETextureFrame* frame,
                                                          ViETextureFrame* out) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmNoObject;
  return preprocessor_->PreprocessTextureFrame(frame, out);
}

void VideoProcessingModuleImpl::SetUpscaleListener(VPMUpscaleListener* listener) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->SetUpscaleListener(listener);
}

void VideoProcessingModuleImpl::EnableMirrorLeftRight(int32_t enable) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->EnableMirrorLeftRight(enable);
}

void VideoProcessingModuleImpl::SetResampleFlag(int32_t flag) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ != nullptr) preprocessor_->SetResampleFlag(flag);
}

int32_t VideoProcessingModuleImpl::ResampleFrame(VideoFrame* frame, VideoFrame** out,
                                                 int32_t scale_mode) {
  CriticalSectionScoped hold(lock_);
  if (preprocessor_ == nullptr) return kVpmGeneralError;
  return preprocessor_->ResampleFrame(frame, out, scale_mode);
}

// Like the other state queries below, this describes the moment of the call; another thread may
// change the state once the lock is left.
bool VideoProcessingModuleImpl::HasPreprocessor() {
  CriticalSectionScoped hold(lock_);
  return preprocessor_ != nullptr;
}

bool VideoProcessingModuleImpl::HasDeflicker() {
  CriticalSectionScoped hold(lock_);
  return deflicker_ != nullptr;
}

bool VideoProcessingModuleImpl::HasDenoiser() {
  CriticalSectionScoped hold(lock_);
  return denoiser_ != nullptr;
}

bool VideoProcessingModuleImpl::HasBackgroundProcess() {
  CriticalSectionScoped hold(lock_);
  return background_process_ != nullptr;
}

// Gives the last mode that was switched on, or kBackgroundOff before the first. After blur and
// then off it is still 1, so use HasBackgroundProcess to learn whether the feature is running.
int32_t VideoProcessingModuleImpl::BackgroundMode() {
  CriticalSectionScoped hold(lock_);
  return background_mode_;
}

// Points into the module's own array: it is valid while the module lives, and its text changes
// when a later image request stores another path.
const char* VideoProcessingModuleImpl::BackgroundFilePath() {
  CriticalSectionScoped hold(lock_);
  return background_file_path_;
}

// Calls made through the returned pointer do not take the module's lock, so a test must keep other
// threads away from the preprocessor meanwhile.
VPMFramePreprocessor* VideoProcessingModuleImpl::PreprocessorForTesting() {
  CriticalSectionScoped hold(lock_);
  return preprocessor_;
}

}  // namespace oxe_engine

#undef VPM_MODULE_TRACE
