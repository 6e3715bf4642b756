// ViEEncoder: construction, the send codec, the frame inputs and SendData.
// Adaptation, notifications and the recorder are in vie_encoder_adapt.cc.
#include "video_engine/video_engine/vie_encoder.h"

#include <cstring>
#include <new>
#include <optional>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/event_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_frame_records.h"
#include "video_engine/video_engine/vie_preprocess.h"
#include "video_engine/video_processing/spatial_resampler.h"

namespace oxe_engine {

namespace {

// SetEncoder takes 4 bytes off this for each source. The count is kept at 15 or below, so the
// smallest payload limit is 1940 - 60 = 1880.
constexpr uint32_t kEncMaxPayloadBase = 1940;
constexpr int64_t kEncKeyReportPeriodMs = 5000;
// A report needs more requests than this, so four is the smallest count that SendKeyFrame reports.
constexpr int32_t kEncKeyReportMin = 3;
constexpr int64_t kEncSlowPreprocessMs = 10;
constexpr int32_t kEncDataTypeTexture = 1;
constexpr int32_t kEncDataTypeCoded = 2;
// The texture thread wakes at least this often even without frames. A stop does not have to wait
// for it, because stopping signals the same event.
constexpr unsigned long kEncTextureWaitMs = 100;
constexpr unsigned long kEncTextureStopWaitMs = 3000;
constexpr int32_t kEncScaleModeOn = 2;

}  // namespace

// Expands to a call of TraceId(), so it works only inside ViEEncoder's member functions.
#define ENC_TRACE(type, level, ...) OXEV_TRACE((type), (level), TraceId(), __VA_ARGS__)

// Translates the coding module's frame types to the numbers of the application's record. They do
// not follow the order of the cases: alt-ref is 2 and golden is 3, and an unknown type is reported
// as 3 too.
int32_t EncodedRecordFrameType(int32_t codingModuleType) {
  switch (codingModuleType) {
    case kEngineFrameKey:
      return 0;
    case kEngineFrameDelta:
      return 1;
    case kEngineFrameGolden:
      return 3;
    case kEngineFrameAltRef:
      return 2;
    default:
      return 3;
  }
}

// Lets the preprocessor ask for an upscale without calling the application from inside its own
// processing. The request is only flagged here, and NotifyUpResample passes it on after
// PreprocessFrame has returned. Several requests before that merge into one notice.
class ViEEncoder::UpscaleBridge : public VPMUpscaleListener {
 public:
  void OnUpscaleNeeded() override { pending.store(true); }
  std::atomic<bool> pending{false};
};

// The coding module calls this when it wants another picture size. The size first goes through the
// module's own resize calculation, as in SetEncoder, so the preprocessor produces the size the
// encoder will really work with.
int32_t ViEEncoder::QMSettings::SetVideoQMSettings(uint32_t frameRate, uint32_t width,
                                                   uint32_t height) {
  uint32_t w = 0;
  uint32_t h = 0;
  owner_->vcm_->GetEncResizeResolution(width, height, 1, &w, &h);
  return owner_->preprocessor_->SetTargetResolution(w, h, frameRate);
}

// vcm_, preprocessor_ and selector_ are built from clock_, and qmSettings_ keeps a pointer to this
// object. Members are initialised in the order the class declares them, not in the order of this
// list, so clock_ must stay declared ahead of its users.
ViEEncoder::ViEEncoder(int32_t engineId, int32_t channelId, uint32_t numberOfCores,
                       ProcessThread* processThread, platform::os::Clock* clock)
    : engineId_(engineId),
      channelId_(channelId),
      numberOfCores_(numberOfCores),
      processThread_(processThread),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      vcm_(VideoCodingModule::Create(ViETraceId(engineId, channelId), kVcmRoleSend, clock_)),
      preprocessor_(CreateModulePreprocessor(ViETraceId(engineId, channelId), 0, clock_)),
      selector_(clock_),
      qmSettings_(this),
      dataLock_(CriticalSectionWrapper::Create()),
      outputHookLock_(CriticalSectionWrapper::Create()),
      callbackLock_(CriticalSectionWrapper::Create()),
      eventLock_(CriticalSectionWrapper::Create()),
      recorderLock_(CriticalSectionWrapper::Create()),
      preAnalysisLock_(CriticalSectionWrapper::Create()),
      upscaleBridge_(new (std::nothrow) UpscaleBridge()),
      upResampleLock_(CriticalSectionWrapper::Create()),
      textureLock_(CriticalSectionWrapper::Create()),
      textureReady_(EventWrapper::Create()),
      textureStopped_(EventWrapper::Create()) {
  ENC_TRACE(kTraceTypeModule, kTraceRoutineInfo, "(engineId: %d) 0x%08llx - Constructor",
            engineId, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  ClearVideoCodec(&sendCodec_);
  ClearVideoCodec(&lastApplied_);
  ClearVideoCodec(&recorderCodec_);
  recorderCodec_.maxFramerate = 1;
  // The constructor cannot report failure, so an encoder without one of its modules is left
  // unconnected. SetEncoder then returns -1, and most other methods test vcm_ before using it.
  if (vcm_ == nullptr || preprocessor_ == nullptr) return;
  vcm_->InitializeSender();
  preprocessor_->EnableTemporalDecimation(1);
  if (upscaleBridge_ != nullptr) preprocessor_->SetUpscaleListener(upscaleBridge_);
  // A failed registration is traced and construction goes on.
  if (processThread_ != nullptr && processThread_->RegisterModule(vcm_) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceKeyError, "_moduleProcessThread.RegisterModule(&_vcm) failure");
  }
  // From here the coding module holds pointers to this object and to qmSettings_. The destructor
  // therefore has to destroy the module before the state that these callbacks use.
  vcm_->RegisterTransportCallback(this);
  vcm_->RegisterSendStatisticsCallback(this);
  vcm_->RegisterVideoQMCallback(&qmSettings_);
  vcm_->RegisterHardEncoderErrorNotify(this);
  vcm_->RegisterEncoderMotionNotify(this);
}

// Tears down from the callers inward: first the texture thread, then the process thread's access,
// then the modules, and last the locks and events they used. Moving a lock's deletion ahead of the
// modules would let a late callback enter a freed lock.
ViEEncoder::~ViEEncoder() {
  ENC_TRACE(kTraceTypeModule, kTraceRoutineInfo, "ViEEncoder Destructor, engineId: %d", engineId_);
  StopTextureEncodeThread();
  // Taken off the process thread before it is destroyed, so that thread cannot run a module that
  // has been freed.
  if (vcm_ != nullptr && processThread_ != nullptr) processThread_->DeRegisterModule(vcm_);
  // The coding module stops its codecs (no more SendData) before the
  // objects SendData uses go away.
  VideoCodingModule::Destroy(vcm_);
  // The preprocessor holds the bridge as its upscale listener, so it goes first.
  delete preprocessor_;
  delete upscaleBridge_;
  {
    CriticalSectionScoped cs(textureLock_);
    pendingTextures_.Clear();
  }
  delete textureStopped_;
  delete textureReady_;
  delete textureLock_;
  delete upResampleLock_;
  if (preAnalysis_ != nullptr) IQZ264PreA_Delete(preAnalysis_);
  delete preAnalysisLock_;
  delete recorderLock_;
  delete eventLock_;
  delete callbackLock_;
  delete outputHookLock_;
  delete dataLock_;
}

int32_t ViEEncoder::TraceId() const { return ViETraceId(engineId_, channelId_); }

// Works in two stages. The preprocessor and stream-control settings are applied in every case;
// with settingsOnly set the call ends there. Otherwise the codec is registered, the final size is
// set and the new codec is stored. A failure on the way returns -1 without undoing the earlier
// steps, but sendCodec_ keeps the previous codec.
int32_t ViEEncoder::SetEncoder(const VideoCodec& codec, int32_t settingsOnly) {
  ENC_TRACE(kTraceTypeModule, kTraceInfo,
            "CodecType: %d, width: %u, height: %u, FPS: %u, bMirrory:%d, bExternalResample:%d, "
            "bExternalStreamCtrl:%d, bEncodeAdaptMode:%d, encStreamId:%llu",
            codec.codecType, codec.width, codec.height, static_cast<unsigned>(codec.maxFramerate),
            codec.bMirrorY, codec.bExternalResample, codec.bExternalStreamCtrl,
            static_cast<int>(codec.codecSpecific.H264.bEncodeAdaptMode),
            static_cast<unsigned long long>(codec.encStreamId));
  if (vcm_ == nullptr || preprocessor_ == nullptr) return -1;
  // A first target with the requested size. It stands for a settingsOnly call; a full call
  // replaces it below with the size the coding module works out.
  if (preprocessor_->SetTargetResolution(codec.width, codec.height, codec.maxFramerate) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceKeyError, "Could not set VPM target dimensions");
    return -1;
  }
  preprocessor_->EnableMirror(codec.bMirrorY);
  preprocessor_->EnableExternalResample(codec.bExternalResample);
  vcm_->SetExternalStreamControl(codec.bExternalStreamCtrl);
  if (settingsOnly != 0) return 0;
  uint32_t sources = 0;
  {
    // The lock covers just the copy of the count, so it is not held while the coding module
    // registers the codec.
    CriticalSectionScoped cs(dataLock_);
    sources = sourceCount_;
  }
  // With 3 sources the limit is 1940 - 12 = 1928 bytes. A source count that changes later takes
  // effect at the next full SetEncoder.
  maxPayload_ = kEncMaxPayloadBase - 4 * sources;
  // The coding module takes a pointer it can write through, while the caller's codec is const.
  // Everything after the registration reads this copy, so any change the module made is carried
  // along.
  VideoCodec copy = codec;
  if (vcm_->RegisterSendCodec(&copy, static_cast<int32_t>(numberOfCores_),
                              static_cast<int32_t>(maxPayload_.load())) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceKeyError, "Could not register send codec");
    return -1;
  }
  uint32_t w = 0;
  uint32_t h = 0;
  // Asked after the registration, so the answer reflects the codec just registered.
  vcm_->GetEncResizeResolution(copy.width, copy.height, 1, &w, &h);
  if (preprocessor_->SetTargetResolution(w, h, copy.maxFramerate) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceKeyError,
              "Could not set VPM target dimensions. width: %d height: %d maxFramerate: %d",
              copy.width, copy.height, copy.maxFramerate);
    return -1;
  }
  // The motion analyser is made just for hardware H.264 on a device that supports it, and at the
  // resized picture size. Its lock is held while it is replaced. A failure to create it is traced
  // and does not fail the call.
  if (copy.codecType == kVideoCodecH264Hard && VideoCodingModule::IsSupportHardCodec(0) != 0) {
    CriticalSectionScoped cs(preAnalysisLock_);
    const int32_t created = RemakePreAnalyser(w, h);
    ENC_TRACE(kTraceTypeModule, kTraceInfo, "_motionhandle 0x%08llx,ret %d",
              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(preAnalysis_)), created);
  }
  preprocessor_->SetCodecType(copy.codecType);
  preprocessor_->SetNativeResolution(copy.width, copy.height);
  {
    // Stored once registration and sizing have succeeded, and under the lock the frame inputs use
    // to read it, so they do not see a half-copied codec.
    CriticalSectionScoped cs(dataLock_);
    std::memcpy(&sendCodec_, &copy, sizeof(VideoCodec));
  }
  // Resets the adaptive size to the full size of the new codec. TargetSize reads these two values
  // for each picture.
  arsWidth_ = copy.width;
  arsHeight_ = copy.height;
  // Must come after sendCodec_ is stored and its lock released: the thread's creation reads the
  // data type back from there and takes the same lock. Its result is not looked at, so SetEncoder
  // returns 0 even if no thread started.
  if (copy.dataType == kEncDataTypeTexture) {
    ENC_TRACE(kTraceTypeModule, kTraceInfo, "start createTextureEncodeThread");
    createTextureEncodeThread();
  }
  return 0;
}

// A return of 0 does not prove that codec was filled: before an encoder exists the call succeeds
// and leaves it untouched. Callers should initialise the structure first.
int32_t ViEEncoder::GetEncoder(VideoCodec* codec) {
  if (vcm_ == nullptr || codec == nullptr) return -1;
  if (vcm_->CurrentEncoder() == nullptr) {
    ENC_TRACE(kTraceTypeModule, kTraceInfo, "encoder has not created!");
    return 0;
  }
  if (vcm_->SendCodec(codec) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Could not get VCM send codec");
    return -1;
  }
  return 0;
}

int32_t ViEEncoder::GetDataType() {
  CriticalSectionScoped cs(dataLock_);
  return sendCodec_.dataType;
}

int32_t ViEEncoder::SetDataCallBack(void* user, EncodedDataCallback callback) {
  {
    // The user value and the function change together under the lock with which DeliverRecord
    // reads them, so a callback is never paired with another registration's user.
    CriticalSectionScoped cs(callbackLock_);
    dataUser_ = user;
    dataCallback_ = callback;
  }
  // Left to the registration's scope when one is open: the flat interface
  // stores under its encoder lock, which a data callback in flight may take.
  dataCalls_.WaitForCallsElsewhereOrDefer();
  return 0;
}

// Switches the delivery of encoded data. Switching off sets the mark, closes delivery, then waits
// for the passes that had already begun. Switching on needs no wait.
void ViEEncoder::SetDataDelivery(bool on) {
  if (!on) {
    // Marked first, under the lock every pass begins under: a pass that
    // begins after this sees the mark, one begun before is waited for
    // below, and either raises nothing more once it asked the mark.
    CriticalSectionScoped cs(dataLock_);
    stopMark_.store(true);
  }
  {
    CriticalSectionScoped cs(callbackLock_);
    deliverData_ = on;
  }
  if (on) {
    // Cleared after delivery is open again, the reverse of the order used for switching off.
    stopMark_.store(false);
    return;
  }
  // As a replacement of the callbacks: the flat interface stops under its
  // encoder lock, which a callback in flight may take. The data callback
  // is raised inside a pass, so this wait covers it too.
  passCalls_.WaitForCallsElsewhereOrDefer();
}

// Does not wait for a picture in progress. The frame inputs test the flag when a picture arrives
// and SendData tests it again, so a picture already inside the encoder is dropped at its output.
void ViEEncoder::Pause() {
  CriticalSectionScoped cs(dataLock_);
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "Pause");
  paused_ = 1;
}

void ViEEncoder::Restart() {
  CriticalSectionScoped cs(dataLock_);
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "Restart");
  paused_ = 0;
}

bool ViEEncoder::Paused() {
  CriticalSectionScoped cs(dataLock_);
  return paused_ != 0;
}

// Every call is passed to the coding module; only the report about frequent requests is limited.
int32_t ViEEncoder::SendKeyFrame() {
  ENC_TRACE(kTraceTypeSend, kTraceInfo, "SendKeyFrame()");
  int32_t toReport = 0;
  {
    CriticalSectionScoped cs(dataLock_);
    ++keyRequests_;
    const int64_t now = clock_->NowMs();
    // With the last report at 0, requests at 1000, 2000, 3000 and 5001 ms bring the count to 4,
    // and the last one reports it. With only two or three the window ends silently, but the count
    // still starts again from 0.
    if (now - lastKeyReportMs_ > kEncKeyReportPeriodMs) {
      if (keyRequests_ > kEncKeyReportMin) toReport = keyRequests_;
      keyRequests_ = 0;
      lastKeyReportMs_ = now;
    }
  }
  // The report is sent after the lock is released, so reporting does not hold up the frame inputs.
  if (toReport != 0) {
    ReportOpsWithCount("", 0, kOpsEventEncoder, sendCodec_.bIsData, sendCodec_.encStreamId, 0, 0,
                       "SendKeyFrame() count:%d", toReport);
  }
  return vcm_ != nullptr ? vcm_->FrameTypeRequest(kEngineFrameKey) : -1;
}

// Keeps one request, not a queue: a second call before it is taken overwrites the first, and 0
// cancels it.
void ViEEncoder::DropFrame(int32_t value) {
  CriticalSectionScoped cs(dataLock_);
  dropRequest_ = value;
}

// Hands a drop request out once. With none pending, *request is left as it was, so the caller must
// set it beforehand.
void ViEEncoder::TakeDropRequest(int32_t* request) {
  CriticalSectionScoped cs(dataLock_);
  if (dropRequest_ != 0) {
    *request = dropRequest_;
    dropRequest_ = 0;
  }
}

int32_t ViEEncoder::SetResizeMode(int32_t mode) {
  resizeMode_ = mode;
  return 0;
}

int32_t ViEEncoder::StopEncoding() {
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "StopEncoding");
  return vcm_ != nullptr ? vcm_->StopEncoding() : -1;
}

int32_t ViEEncoder::ResetEncoder() {
  ClearVideoCodec(&lastApplied_);
  return vcm_ != nullptr ? vcm_->ResetEncoder() : -1;
}

int32_t ViEEncoder::SetSessionStarting(int32_t starting) {
  return vcm_ != nullptr ? vcm_->SetSessionStarting(starting) : -1;
}

// Exactly 1 turns scaling on; any other value turns it off.
int32_t ViEEncoder::ScaleInputImage(int32_t enable) {
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "(enable %d)", enable);
  if (preprocessor_ != nullptr) preprocessor_->SetScaleMode(enable == 1 ? kEncScaleModeOn : 0);
  return 0;
}

// The same callback goes to both modules, so it has to stay valid until both have been given
// another one or destroyed.
void ViEEncoder::RegisterControlVideoSourceCB(ControlVideoSourceCallback* callback) {
  if (vcm_ == nullptr || preprocessor_ == nullptr) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "_vcm is NULL");
    return;
  }
  preprocessor_->RegisterControlVideoSource(callback);
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "_vcm->RegisterControlVideoSourceCallback before");
  vcm_->RegisterControlVideoSourceCallback(callback);
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "_vcm->RegisterControlVideoSourceCallback after");
}

int32_t ViEEncoder::RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) {
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "vcm:0x%08llx",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(vcm_)));
  return vcm_ != nullptr ? vcm_->RegisterSurfaceSettingCallBack(callback) : -1;
}

int32_t ViEEncoder::DeregisterSurfaceSetting() {
  return vcm_ != nullptr ? vcm_->DeregisterSurfaceSettingCallBack() : -1;
}

int32_t ViEEncoder::EnableH264ComplexityControlQP(int32_t controlQP) {
  if (vcm_ == nullptr || vcm_->EnableH264ComplexityControlQP(controlQP) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Could not get codec");
    return -1;
  }
  return 0;
}

// Accepts -1, 0 and 1. Anything else is refused and the previous value stays.
int32_t ViEEncoder::SetCaptureConnection(int32_t value) {
  if (value < -1 || value > 1) return -1;
  captureConnection_ = value;
  return 0;
}

void ViEEncoder::RegisterEncOutputDataHook(DataHook* hook) {
  {
    CriticalSectionScoped cs(outputHookLock_);
    // Setting the hook that is already in place returns without waiting for running passes. A null
    // removes the hook, since SendData skips a null.
    if (outputHook_ == hook) return;
    outputHook_ = hook;
  }
  // The hook is called on the encoder's thread with no lock held, inside
  // the pass of its picture, which reads it after it began under the data
  // lock: past that lock, a pass either began before (and is waited for)
  // or reads the new hook. A replaced one is not called once this (or the
  // registration's scope) has waited.
  { CriticalSectionScoped cs(dataLock_); }
  passCalls_.WaitForCallsElsewhereOrDefer();
}

// Counts pictures accepted by the raw, texture and pixel-buffer inputs, before preprocessing, so
// one that is dropped afterwards still counts. Coded frames and raw frames marked for no
// preprocessing are not included.
uint64_t ViEEncoder::FramesDelivered() {
  CriticalSectionScoped cs(dataLock_);
  return framesDelivered_;
}

// Gives the size to send, turned to match the incoming picture. With an adaptive size of 1280x720,
// a 480x640 frame gets 720x1280 and a 640x480 frame 1280x720. A square frame is treated as
// portrait. Resize modes 4 and 5 keep the stored orientation.
void ViEEncoder::TargetSize(uint32_t frameWidth, uint32_t frameHeight, uint32_t* width,
                            uint32_t* height) {
  uint32_t w = arsWidth_.load();
  uint32_t h = arsHeight_.load();
  // Each side falls back to the codec's value on its own, and the lock is taken only when a side
  // is missing. The caller must not already hold dataLock_ for longer than it needs.
  if (w == 0 || h == 0) {
    CriticalSectionScoped cs(dataLock_);
    if (w == 0) w = sendCodec_.width;
    if (h == 0) h = sendCodec_.height;
  }
  const int32_t mode = resizeMode_.load();
  if (mode != 4 && mode != 5) {
    const uint32_t large = w > h ? w : h;
    const uint32_t small = w > h ? h : w;
    const bool landscape = frameWidth > frameHeight;
    w = landscape ? large : small;
    h = landscape ? small : large;
  }
  *width = w;
  *height = h;
}

// Shows the raw picture to the input hook and takes its changes back into the frame. Length and
// dimensions are accepted separately.
void ViEEncoder::RunInputHooks(VideoFrame& frame, bool withTime) {
  DataHook* hook = inputHook_.load();
  if (hook == nullptr) return;
  DataHookFrame record;
  record.type = kRawTypeI420;
  record.codecType = kVideoCodecUnknown;
  record.width = static_cast<int32_t>(frame.width);
  record.height = static_cast<int32_t>(frame.height);
  record.data = frame.Buffer();
  record.size = frame.Size();
  record.length = frame.Length();
  record.timeStamp = withTime ? static_cast<int64_t>(frame.captureTimeMs) : 0;
  hook->OutputHookData(record);
  // The hook may change the picture in place; only a length that fits the
  // buffer is taken back.
  if (record.length <= frame.Size()) frame.SetLength(record.length);
  // A zero or negative value in either dimension leaves both as they were.
  if (record.width > 0 && record.height > 0) {
    frame.width = static_cast<uint32_t>(record.width);
    frame.height = static_cast<uint32_t>(record.height);
  }
}

// Runs after RunInputHooks, so the recorder sees the picture as the hook left it. Nothing is read
// back from the record, but the data pointer is the live buffer: bytes written through it would be
// encoded.
void ViEEncoder::CallInPreRecord(const VideoFrame& frame) {
  DataHook* hook = inPreRecord_.load();
  if (hook == nullptr) return;
  DataHookFrame record;
  record.type = kRawTypeI420;
  record.codecType = kVideoCodecUnknown;
  record.width = static_cast<int32_t>(frame.width);
  record.height = static_cast<int32_t>(frame.height);
  record.data = const_cast<uint8_t*>(frame.Buffer());
  record.size = frame.Size();
  record.length = frame.Length();
  hook->OutputHookData(record);
}

void ViEEncoder::NotifyUpResample() {
  // Reading and clearing are one atomic step, so a request raised at the same moment is either
  // handled now or kept for the next picture, not lost. It is used up even when no target is
  // registered.
  if (upscaleBridge_ == nullptr || !upscaleBridge_->pending.exchange(false)) return;
  std::optional<CallGate::Call> call;
  ViEUpResample* target = nullptr;
  {
    CriticalSectionScoped cs(upResampleLock_);
    target = upResample_;
    // The call is announced while the lock is held, so whoever replaces the target under that lock
    // can wait for it. The target itself is called with the lock released.
    if (target != nullptr) call.emplace(upResampleCalls_);
  }
  if (target != nullptr) target->UpResample();
}

// The main input for raw pictures: checks that encoding is on, opens a pass, preprocesses into
// encodeFrame_ and hands over to EncodePreprocessed. Nothing is returned, so drops and errors are
// visible only in the trace.
void ViEEncoder::DeliverFrame(int32_t providerId, VideoFrame& frame, VideoFrame& extraFrame,
                              int32_t sourceCount, int32_t reserved, int32_t* motion) {
  (void)providerId;
  (void)extraFrame;
  (void)reserved;
  if (needToEncode_.load() != 1 || vcm_ == nullptr) return;
  // Such a frame goes straight to the coding module, without the pause test, the frame count, the
  // hooks or the resizing below. While paused, its output is still held back by SendData.
  if (frame.rawType == kRawTypeNoPreprocess) {
    if (vcm_->AddVideoFrame(frame, nullptr) != 0) {
      ENC_TRACE(kTraceTypeModule, kTraceError, "Error encoding picture video frame");
    }
    return;
  }
  bool isData = false;
  int32_t externalResample = 0;
  // This thread's pass of the picture (its input hooks and up-resample
  // notice), begun where a stop stores its mark.
  std::optional<CallGate::Call> passCall;
  {
    // The pause test and the start of the pass share one hold of the lock that SetDataDelivery
    // sets its mark under. A gap between them would let a pass slip past a stop that had just
    // finished waiting.
    CriticalSectionScoped cs(dataLock_);
    if (paused_ != 0) return;
    passCall.emplace(passCalls_, CallGate::kUnderOwnerLock);
    ++framesDelivered_;
    // A count outside 1 to 15 keeps the previous one; EncodeFrame, for instance, passes 0.
    if (sourceCount >= 1 && sourceCount <= 15) sourceCount_ = static_cast<uint8_t>(sourceCount);
    // Copied out so that the lock is not held during preprocessing and encoding.
    isData = sendCodec_.bIsData != 0;
    externalResample = sendCodec_.bExternalResample;
  }
  PassMark pass(stopMark_);
  uint32_t targetWidth = 0;
  uint32_t targetHeight = 0;
  TargetSize(frame.width, frame.height, &targetWidth, &targetHeight);
  // Milliseconds become ticks of the 90 kHz RTP video clock: 1000 ms gives 90000. The cast keeps
  // the low 32 bits, so the stamp wraps round after roughly 13 hours.
  const uint32_t rtpTimeStamp = static_cast<uint32_t>(frame.renderTimeMs * 90);
  // A frame of a data stream that passes the preprocessor's check takes its own route, skipping
  // the resize, the timing figures and the motion analysis below. With external resampling on, it
  // stays on the normal path.
  if (isData && externalResample != 1 && preprocessor_->CheckDataStreamFrame(frame) == 0) {
    DeliverFrameForDataChannel(frame, rtpTimeStamp);
    return;
  }
  const int64_t start = clock_->NowMs();
  const int32_t result = preprocessor_->PreprocessFrame(frame, &encodeFrame_, resizeMode_.load());
  const int64_t took = clock_->NowMs() - start;
  // Placed before the drop test, so an upscale request raised while handling a dropped picture
  // still goes out now.
  NotifyUpResample();
  {
    // Dropped and failed pictures are part of these timing figures as well, since the results are
    // tested afterwards.
    CriticalSectionScoped cs(dataLock_);
    if (took > preprocessMaxMs_) preprocessMaxMs_ = static_cast<uint16_t>(took);
    preprocessTotalMs_ += static_cast<uint64_t>(took);
    ++preprocessCount_;
  }
  if (result == kPreprocessDropFrame) {
    ENC_TRACE(kTraceTypeCapture, kTraceDebug, "id(%d) drop", channelId_);
    return;
  }
  if (result != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Error preprocessing id(%d) frame %u, ret  [%d]",
              channelId_, frame.timeStamp, result);
    return;
  }
  // Set after preprocessing because encodeFrame_ is its output. The stamp comes from the render
  // time worked out above, not from the incoming frame's own timeStamp.
  encodeFrame_.timeStamp = rtpTimeStamp;
  encodeFrame_.targetWidth = targetWidth;
  encodeFrame_.targetHeight = targetHeight;
  if (externalResample != 1) encodeFrame_.carriedValue1 = 0;
  if (took > kEncSlowPreprocessMs) {
    ENC_TRACE(kTraceTypeCapture, kTraceInfo, "[encPro_time]id(%d) difftime(%lld) ts(%lu)",
              channelId_, static_cast<long long>(took), static_cast<unsigned long>(frame.timeStamp));
  }
  EncodePreprocessed(encodeFrame_, frame, motion);
}

// Finishes a preprocessed picture and gives it to the encoder. The order matters: the hook may
// change the picture, and the recorder, the motion analysis and the encoder all have to see that
// changed version.
void ViEEncoder::EncodePreprocessed(VideoFrame& out, const VideoFrame& incoming, int32_t* motion) {
  out.captureTimeMs = incoming.captureTimeMs;
  out.captureTimeKind = incoming.captureTimeKind;
  RunInputHooks(out, true);
  CallInPreRecord(out);
  out.orientation = incoming.orientation;
  if (motion != nullptr && motionDetect_.load() != 0) {
    // -1 means that nobody has measured this picture yet. The level found is written back for the
    // caller; a value that was already supplied goes to the selector without another analysis.
    if (*motion == -1) {
      const int32_t level = MotionAnalyze(out);
      *motion = level;
      // A result of -1 is no measurement, so it is kept out of the selector's motion values.
      if (level != -1) selector_.AddMotionValue(level);
    } else {
      selector_.AddMotionValue(*motion);
    }
  }
  const int64_t now = clock_->NowMs();
  // A time of 0 means that none was given. Otherwise the delay is the time since that stamp: 1040
  // now and 1000 on the frame give 40 ms.
  if (incoming.beforeEncodeTimeMs != 0) {
    CriticalSectionScoped cs(dataLock_);
    captureToEncodeDelay_ = static_cast<int32_t>(now - incoming.beforeEncodeTimeMs);
  }
  // Restarts the clock for the next stage with the current time, and keeps 0 as the sign that no
  // time is known.
  out.beforeEncodeTimeMs = incoming.beforeEncodeTimeMs != 0 ? now : 0;
  uint32_t targetWidth = 0;
  uint32_t targetHeight = 0;
  // Worked out again from the incoming picture, replacing what DeliverFrame stored. The incoming
  // size decides the orientation, even if a hook has changed the dimensions of out.
  TargetSize(incoming.width, incoming.height, &targetWidth, &targetHeight);
  out.targetWidth = targetWidth;
  out.targetHeight = targetHeight;
  if (vcm_->AddVideoFrame(out, nullptr) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Error encoding frame width:%d, height:%d, timestamp:%u",
              static_cast<int>(out.width), static_cast<int>(out.height), out.timeStamp);
  }
}

// Runs on the source's thread and does no encoding: it stores the frame and wakes the texture
// thread.
void ViEEncoder::DeliverTextureFrame(int32_t providerId, const ViETextureFrame& frame,
                                     int32_t arg1, int32_t arg2, int32_t* motion) {
  (void)providerId;
  (void)arg1;
  (void)arg2;
  (void)motion;
  {
    CriticalSectionScoped cs(dataLock_);
    if (sendCodec_.dataType == kEncDataTypeCoded) return;
  }
  {
    // One pending frame: a newer one replaces a frame the thread has not
    // taken yet. Its textures are held until the thread has read them.
    CriticalSectionScoped cs(textureLock_);
    pendingTexture_ = frame;
    pendingTextures_.Clear();
    // The handle carries the address of an array of textures. The array is copied before this call
    // returns, so the source has to keep it just for that long.
    const auto* planes = reinterpret_cast<const TexturesArray*>(
        static_cast<uintptr_t>(frame.nativeHandle));
    if (planes != nullptr) pendingTextures_ = *planes;
    texturePending_ = true;
  }
  // Signalled after the lock is released, so the woken thread does not run straight into it.
  if (textureReady_ != nullptr) textureReady_->Set();
}

bool ViEEncoder::TextureEncodeThreadFunction(void* object) {
  return static_cast<ViEEncoder*>(object)->TextureEncodeThreadProcess();
}

// One turn of the thread's loop: true asks for another turn, false ends it. A timed-out wait is a
// normal turn without work.
bool ViEEncoder::TextureEncodeThreadProcess() {
  if (textureReady_->Wait(kEncTextureWaitMs) != kEventSignaled) return true;
  // The stop uses the same event as a new frame, so the flag is tested first and a frame still
  // pending is not encoded. textureStopped_ tells StopTextureEncodeThread that the loop is
  // leaving.
  if (textureThreadStop_.load()) {
    textureStopped_->Set();
    return false;
  }
  if (needToEncode_.load() == 1) EncodePendingTexture();
  return true;
}

void ViEEncoder::EncodePendingTexture() {
  ViETextureFrame pending;
  TexturesArray textures;
  {
    CriticalSectionScoped cs(textureLock_);
    // A wake-up may find no frame, for example when an earlier turn already took the newest one.
    if (!texturePending_) return;
    texturePending_ = false;
    pending = pendingTexture_;
    // The local copy holds the textures until this function ends, while clearing the member frees
    // the slot for the next frame. The lock is then not needed during the encoding.
    textures = pendingTextures_;
    pendingTextures_.Clear();
  }
  if (vcm_ == nullptr) return;
  VideoCodec codec;
  // The coding module is asked for the codec in force now, because the data type may have changed
  // since the frame was queued.
  if (vcm_->SendCodec(&codec) != 0 || codec.dataType != kEncDataTypeTexture) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "codec.dataType != kVideoCodecDataTexture");
    return;
  }
  {
    CriticalSectionScoped cs(dataLock_);
    if (paused_ != 0) return;
    ++framesDelivered_;
  }
  ViETextureFrame out;
  // The preprocessor decides here whether the picture is dropped. The frame that is encoded is
  // built below from pending and the held textures, not from out.
  if (preprocessor_->PreprocessTextureFrame(pending, &out) == kPreprocessDropFrame) {
    ENC_TRACE(kTraceTypeModule, kTraceDebug, "TextureEncodeThread Process drop Frame");
    return;
  }
  VideoTextureFrame frame;
  frame.textures = textures;
  // The send size: the adaptive one, oriented like the picture.
  uint32_t width = 0;
  uint32_t height = 0;
  TargetSize(static_cast<uint32_t>(pending.width), static_cast<uint32_t>(pending.height), &width,
             &height);
  frame.width = width;
  frame.height = height;
  // The RTP stamp comes from the arrival time at 90 ticks per millisecond. The capture time is
  // used when there is one, with the arrival time in its place otherwise.
  frame.timeStamp = static_cast<uint32_t>(pending.arrivalTimeMs * 90);
  frame.captureTimeMs = pending.captureTime != 0 ? pending.captureTime : pending.arrivalTimeMs;
  frame.rotation = static_cast<uint16_t>(pending.rotation);
  if (vcm_->AddVideoTextureFrame(frame, nullptr) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Error encoding frame");
  }
}

// Can be called repeatedly: an existing thread is kept and reported as success. A codec of another
// data type also gives 0 without a thread; -1 means the events or the thread could not be made.
int32_t ViEEncoder::createTextureEncodeThread() {
  if (GetDataType() != kEncDataTypeTexture) {
    ENC_TRACE(kTraceTypeModule, kTraceError,
              "createTextureEncodeThread failed, is not texture datatype");
    return 0;
  }
  // Taken after GetDataType, which locks and releases it by itself, and held through the start so
  // that two callers cannot both create a thread.
  CriticalSectionScoped cs(dataLock_);
  if (textureThread_ != nullptr) {
    ENC_TRACE(kTraceTypeModule, kTraceInfo, "TextureEncodeThread already started!");
    return 0;
  }
  if (textureReady_ == nullptr || textureStopped_ == nullptr) return -1;
  // Cleared before the thread exists. Left set by an earlier stop, it would end the new thread at
  // its first signal.
  textureThreadStop_ = false;
  textureThread_ = ThreadWrapper::Create(&ViEEncoder::TextureEncodeThreadFunction, this,
                                         kHighestPriority, kTextureEncodeThreadName);
  if (textureThread_ == nullptr) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "No thread");
    return -1;
  }
  unsigned int id = 0;
  if (!textureThread_->Start(id)) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Could not start send thread");
    // Forgetting the failed thread lets a later call try again instead of finding one already
    // started.
    delete textureThread_;
    textureThread_ = nullptr;
    return -1;
  }
  ENC_TRACE(kTraceTypeModule, kTraceInfo, "thread started:%u", id);
  textureThreadRunning_ = true;
  return 0;
}

int32_t ViEEncoder::StopTextureEncodeThread() {
  textureThreadRunning_ = false;
  ThreadWrapper* thread = nullptr;
  {
    // Taking the pointer out under the lock makes one caller the owner of the shutdown. A second
    // call finds null and returns -1.
    CriticalSectionScoped cs(dataLock_);
    thread = textureThread_;
    textureThread_ = nullptr;
  }
  if (thread == nullptr) {
    ENC_TRACE(kTraceTypeModule, kTraceDebug, "no _textureEncodeThread");
    return -1;
  }
  // The thread is stopped without the data lock: a pass in progress may
  // need it.
  textureThreadStop_ = true;
  // The flag is set before the signal, so the thread that wakes up sees it. The signal also spares
  // it the rest of its 100 ms wait.
  textureReady_->Set();
  // Bounds the wait for an encode in progress to 3 seconds. A timeout is only traced, and the stop
  // is still attempted.
  if (textureStopped_->Wait(kEncTextureStopWaitMs) != kEventSignaled) {
    ENC_TRACE(kTraceTypeModule, kTraceWarning, "StopTextureEncodeThread wait timeout");
  }
  // The wrapper is deleted only when the thread has really stopped. Otherwise it is kept, because
  // a running thread may still be using it.
  if (thread->Stop()) {
    delete thread;
  } else {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Not able to stop thread, leaking");
  }
  return 0;
}

void ViEEncoder::DeliverPixelBufferFrame(int32_t providerId, PixelBufferFrame& frame, int32_t arg1,
                                         int32_t arg2, int32_t* motion) {
  (void)providerId;
  (void)arg2;
  (void)motion;
  if (needToEncode_.load() != 1 || vcm_ == nullptr) return;
  {
    CriticalSectionScoped cs(dataLock_);
    if (paused_ != 0) return;
    ++framesDelivered_;
    // Here an arg1 outside 1 to 15 resets the source count to 0, whereas DeliverFrame and
    // DeliverCodedFrame keep the earlier count.
    sourceCount_ = (arg1 >= 1 && arg1 <= 15) ? static_cast<uint8_t>(arg1) : 0;
  }
  // Without the processing module the pixel buffer goes to the coding
  // module as it came.
  if (vcm_->AddPixelBufferVideoFrame(frame, nullptr) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Error encoding frame %u",
              static_cast<unsigned>(frame.m_timeStamp));
  }
}

// Input for pictures that are already encoded, used when the codec's data type is the coded one.
// They skip preprocessing and the raw-picture hooks, and go to the coding module as an
// EncodedImage.
void ViEEncoder::DeliverCodedFrame(int32_t providerId, const ViECodedFrame& frame, int32_t arg1,
                                   int32_t arg2) {
  (void)providerId;
  (void)arg2;
  if (needToEncode_.load() != 1 || vcm_ == nullptr) return;
  VideoCodec codec;
  {
    CriticalSectionScoped cs(dataLock_);
    codec = sendCodec_;
  }
  if (codec.dataType != kEncDataTypeCoded) return;
  // Either orientation is accepted: a 1280x720 codec matches a 720x1280 frame as well.
  const bool sizeMatches = (frame.width == codec.width && frame.height == codec.height) ||
                           (frame.width == codec.height && frame.height == codec.width);
  // For a data stream a wrong size drops the frame. Other streams are compared with the
  // preprocessor's native size, and a mismatch there is just traced.
  if (codec.bIsData != 0 && !sizeMatches) {
    ENC_TRACE(kTraceTypeModule, kTraceKeyError, "error width and height(%d,%d),(%d,%d)",
              static_cast<int>(frame.width), static_cast<int>(frame.height), codec.width,
              codec.height);
    return;
  }
  if (codec.bIsData == 0 && (frame.width != preprocessor_->NativeWidth() ||
                             frame.height != preprocessor_->NativeHeight())) {
    const uint64_t count = ++codedSizeMismatches_;
    // Traces mismatches 1, 601, 1201 and so on, so a source with a lasting mismatch does not flood
    // the log.
    if ((count - 1) % 600 == 0) {
      ENC_TRACE(kTraceTypeModule, kTraceError,
                "error width and height,frame(%d,%d),codec(%d,%d),native(%d,%d),count:%lld",
                static_cast<int>(frame.width), static_cast<int>(frame.height), codec.width,
                codec.height, static_cast<int>(preprocessor_->NativeWidth()),
                static_cast<int>(preprocessor_->NativeHeight()), static_cast<long long>(count));
    }
  }
  {
    CriticalSectionScoped cs(dataLock_);
    if (paused_ != 0) return;
    if (arg1 >= 1 && arg1 <= 15) sourceCount_ = static_cast<uint8_t>(arg1);
  }
  EncodedImage image(frame.buffer, frame.length, frame.capacity);
  image._encodedWidth = frame.width;
  image._encodedHeight = frame.height;
  image._timeStamp = static_cast<uint32_t>(frame.renderTimeMs * 90);
  image._captureTimeMs = frame.captureTimeMs;
  image._frameType = frame.frameType;
  if (vcm_->AddVideoCodedFrame(image) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Error encoding frame");
  }
}

void ViEEncoder::DelayChanged(int32_t providerId, int32_t delay) {
  (void)providerId;
  (void)delay;
}

int32_t ViEEncoder::GetObserverValue(int32_t* value) {
  if (value != nullptr) *value = 0;
  return 0;
}

// On failure the three outputs are not written. All three must be valid pointers on success.
int32_t ViEEncoder::GetPreferedFrameSettings(int32_t* width, int32_t* height,
                                             int32_t* frameRate) {
  VideoCodec codec;
  if (vcm_ == nullptr || vcm_->SendCodec(&codec) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "Could not get VCM send codec");
    return -1;
  }
  *width = codec.width;
  *height = codec.height;
  *frameRate = codec.maxFramerate;
  return 0;
}

void ViEEncoder::ProviderDestroyed(int32_t providerId) { (void)providerId; }

// Copies the application's I420 picture into a staging frame and runs it through DeliverFrame on
// the calling thread. The staging frame is shared by all calls without a lock, so they must not
// overlap. A return of 0 means the picture was handed over, not that it was encoded.
int32_t ViEEncoder::EncodeFrame(uint8_t* buffer, uint32_t length, uint32_t width, uint32_t height,
                                int64_t renderTimeMs) {
  if (buffer == nullptr) {
    ENC_TRACE(kTraceTypeModule, kTraceError, "videoFrame is nullptr!");
    return -1;
  }
  const int64_t now = clock_->NowMs();
  // At most one trace line a second, however fast pictures arrive.
  if (now - lastInputTraceMs_ >= 1000) {
    lastInputTraceMs_ = now;
    ENC_TRACE(kTraceTypeTrace, kTraceInfo, "[EncoderInput]id(%d) W(%d) H(%d) Format(%d)",
              channelId_, static_cast<int>(width), static_cast<int>(height), 0);
  }
  if (stagingFrame_.CopyBuffer(buffer, length) != 0) return -1;
  stagingFrame_.width = width;
  stagingFrame_.height = height;
  // The frame's time is what its RTP time stamp is made of (DeliverFrame):
  // a picture without one is timed as it arrives. Left at 0, every such
  // picture went out stamped 0, and the screen encoder, which skips a
  // picture whose stamp repeats, sent only the first.
  const int64_t timeMs = renderTimeMs != 0 ? renderTimeMs : now;
  stagingFrame_.renderTimeMs = timeMs;
  stagingFrame_.captureTimeMs = static_cast<uint64_t>(now);
  stagingFrame_.timeStamp = static_cast<uint32_t>(timeMs);
  stagingFrame_.rawType = kRawTypeI420;
  // -1 asks EncodePreprocessed to measure the motion itself. The result is not used here.
  int32_t motion = -1;
  VideoFrame& extra = stagingFrame_;
  // The staging frame doubles as the extra frame, which DeliverFrame ignores. The source count of
  // 0 leaves the stored count alone.
  DeliverFrame(0, stagingFrame_, extra, 0, 0, &motion);
  return 0;
}

// Shared by the output hook and the recorder in SendData. The hook may edit the encoded bytes in
// place and change their length, and the accepted length is written to info for the steps that
// follow.
void ViEEncoder::CallOutputHook(DataHook* hook, uint8_t* data, uint32_t bufferSize,
                                EncodedFrameInfo* info) {
  VideoCodec codec;
  {
    // The codec is copied so that the hook runs without dataLock_, which it may need if it calls
    // back into the encoder.
    CriticalSectionScoped cs(dataLock_);
    codec = sendCodec_;
  }
  DataHookFrame record;
  record.type = kRawTypeUnset;
  record.codecType = codec.codecType;
  record.width = codec.width;
  record.height = codec.height;
  record.data = data;
  // Without a known buffer size, the current length is the limit, so a hook can shorten the data
  // but not extend it. With 800 bytes and size 0, a new length of 700 is taken and 900 is ignored.
  record.size = bufferSize != 0 ? bufferSize : static_cast<uint32_t>(info->length);
  record.length = static_cast<uint32_t>(info->length);
  hook->OutputHookData(record);
  // Only a length within the bytes that exist is taken back.
  if (record.length <= record.size) info->length = static_cast<int32_t>(record.length);
}

// Last step of SendData: turns the encoder's frame information into the application's record and
// raises the data callback with no lock held.
void ViEEncoder::DeliverRecord(uint8_t* data, const EncodedFrameInfo& info) {
  std::optional<CallGate::Call> call;
  EncodedDataCallback callback = nullptr;
  void* user = nullptr;
  {
    CriticalSectionScoped cs(callbackLock_);
    if (deliverData_) {
      callback = dataCallback_;
      user = dataUser_;
    }
    // Announced while the lock is held, so a replacement in SetDataCallBack either finds this call
    // and waits for it, or has already changed the pair read here.
    if (callback != nullptr) call.emplace(dataCalls_);
  }
  if (callback == nullptr) return;
  // The record lives on this stack frame, so the application must copy what it needs before its
  // callback returns.
  EncodedDataCallbackRecord record;
  record.data = data;
  record.length = static_cast<uint32_t>(info.length);
  record.timeStamp = info.timeStamp;
  record.payloadType = info.payloadType;
  record.frameType = EncodedRecordFrameType(info.frameType);
  record.width = info.width;
  record.height = info.height;
  record.ltrEnabled = info.ltrEnabled != 0 ? 1 : 0;
  record.ltrMarked = info.ltrMarked != 0 ? 1 : 0;
  record.ltrUsed = info.ltrUsed != 0 ? 1 : 0;
  record.captureTimeMs = info.captureTimeMs;
  callback(user, &record);
  if (info.frameType == kEngineFrameKey && info.keyFrameMarker == 0) {
    ENC_TRACE(kTraceTypeSend, kTraceInfo, "frameType: %d, width: %u, height: %u", info.frameType,
              info.width, info.height);
  }
}

// The coding module calls this for each encoded picture. The output hook, the recorder hook, the
// recording and the application's callback run in that order, each seeing the length that the
// previous step left in info.
int32_t ViEEncoder::SendData(uint8_t* data, uint32_t bufferSize, EncodedFrameInfo* info) {
  // The encoding thread's pass of the picture (output hooks, then the data
  // callback), begun where a stop stores its mark.
  std::optional<CallGate::Call> passCall;
  {
    CriticalSectionScoped cs(dataLock_);
    if (paused_ != 0) {
      ENC_TRACE(kTraceTypeModule, kTraceWarning, "Paused, don't send this packet");
      // A paused picture is discarded but answered with 0, so the encoder does not take the pause
      // for a send failure.
      return 0;
    }
    // Begun under the lock that tested the pause, so a stop or a hook replacement that takes this
    // lock afterwards will wait for the pass.
    passCall.emplace(passCalls_, CallGate::kUnderOwnerLock);
  }
  PassMark pass(stopMark_);
  {
    // Read within the pass, so a replacement either waits for it or is
    // seen; called without the lock (the application's hook may call the
    // encoder channel's functions).
    DataHook* hook = nullptr;
    {
      CriticalSectionScoped cs(outputHookLock_);
      hook = outputHook_;
    }
    if (hook != nullptr) CallOutputHook(hook, data, bufferSize, info);
  }
  DataHook* preRecord = outPreRecord_.load();
  if (preRecord != nullptr) CallOutputHook(preRecord, data, bufferSize, info);
  // A recording failure is traced, and the data still goes to the application.
  if (RecordEncodedData(info->frameType, info->timeStamp, data,
                        static_cast<uint32_t>(info->length)) != 0) {
    ENC_TRACE(kTraceTypeModule, kTraceError,
              "RecordEncodedData(frameType:%d payloadType:%d timeStamp:%u payloadSize:%u failed)",
              info->frameType, info->payloadType, info->timeStamp,
              static_cast<unsigned>(info->length));
  }
  DeliverRecord(data, *info);
  return 0;
}

}  // namespace oxe_engine
