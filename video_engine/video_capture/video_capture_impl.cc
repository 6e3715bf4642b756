/*
 * Takes raw, pixel-buffer, texture and coded frames from a camera driver, thins raw and
 * pixel-buffer frames to the wanted rate, converts raw pixels to I420 and hands the result to the
 * registered callback. callbackCs_ is held through delivery, except for coded frames, which go out
 * under frameCallbackCs_; frameRateCs_ is taken inside callbackCs_. Arrival times and counters
 * left by the frame path feed the periodic Process, which reports rates, sends a still image for a
 * silent camera and then, with callbackCs_ released, decides on a restart, a mode switch or a
 * no-stream notice.
 */
#include "video_engine/video_capture/video_capture_impl.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/video_decimator.h"

namespace oxe_engine {
namespace {

constexpr int32_t kCaptureDecimatorOwner = 0;
// One below a million because it is compared with ">": a gap of exactly 1,000,000 microseconds
// already counts as a full second.
constexpr int64_t kCaptureOneSecondUs = 999999;
constexpr int64_t kCaptureReportPeriodUs = 1000999;
constexpr int64_t kCaptureSlowDeliveryMs = 10;
constexpr int64_t kCapturePreDropReportMs = 1000;
// Silent status lines in a row before a restart, and again before the mode switch that follows it.
// Lines come at least a second apart, so this is two seconds or more.
constexpr int32_t kCaptureRestartLowFps = 2;
// Silent lines in a row before the no-stream notice, and before the mode switch of a camera that
// has not delivered a single frame.
constexpr int32_t kCaptureNoStreamLowFps = 5;
constexpr uint32_t kCaptureResultNoOutput = 101;
constexpr uint32_t kCaptureResultOk = 0;
constexpr char kCaptureOpsTag[] = "CAPTURE_TAG";

// Conversion types whose conversion applies the rotation (their width and
// height swap at 90 and -90 degrees).
bool RotatesWithConversion(int32_t type) {
  // ConvertRawFrame swaps the reported width and height by this list, so it has to agree with what
  // the converter really turns. kYUY2 is not in it: such a picture keeps 640x480 even with a
  // rotation of 90 set.
  return type == kI420 || type == kRGB24 || type == kYV12 || type == kNV21 || type == kNV12;
}

}  // namespace

VideoCaptureImpl::VideoCaptureImpl(int32_t id, platform::os::Clock* clock)
    : id_(id),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      apiCs_(CriticalSectionWrapper::Create()),
      callbackCs_(CriticalSectionWrapper::Create()),
      frameCallbackCs_(CriticalSectionWrapper::Create()),
      frameRateCs_(CriticalSectionWrapper::Create()) {
  // Stands in until StartCapture stores a request. ConvertRawFrame reads the interlaced flag from
  // this record, not from the arriving frame.
  requestedCapability_.width = 1280;
  requestedCapability_.height = 720;
  requestedCapability_.maxFPS = 30;
  requestedCapability_.rawType = 0;
  requestedCapability_.codecType = kVideoCodecUnknown;
  const int64_t now = NowUs();
  // The marks start at the present, so the first intervals are measured from construction and not
  // from the clock's zero, which would make every report due at once.
  lastProcessTimeUs_ = now;
  lastFrameRateReportUs_ = now;
  lastStatusTimeUs_ = now;
  lastFrameTimeUs_ = now;
  previousFrameTimeUs_ = now;
  secondStartUs_ = now;
  // Null on a failed allocation: the frame path then reports it.
  preDecimator_ = new (std::nothrow) VPMVideoDecimator(kCaptureDecimatorOwner, clock_);
  // The two are not equally needed: without preDecimator_ the first thinning stage is skipped, but
  // without this one raw and pixel-buffer frames are answered with an error.
  videoDecimator_ = new (std::nothrow) VPMVideoDecimator(kCaptureDecimatorOwner, clock_);
}

VideoCaptureImpl::~VideoCaptureImpl() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "%s", "");
  hasPreviousFrame_ = 0;
  outCapFrames_.store(0);
  longIntervalCount_.store(0);
  overTimeIntervalMs_.store(0);
  // These calls lock callbackCs_ or wait for notices in flight, so they must come before the locks
  // are deleted.
  DeRegisterCaptureDataCallback();
  DeRegisterCaptureCallback();
  DeRegisterCaptureFailCallback();
  delete callbackCs_;
  delete apiCs_;
  delete frameRateCs_;
  delete frameCallbackCs_;
  // The lock that guards this map is gone by now, so no other thread may still be calling into the
  // module when destruction starts.
  frameRateRequests_.clear();
  delete preDecimator_;
  delete videoDecimator_;
  std::free(uniqueName_);
  uniqueName_ = nullptr;
  delete[] tmpBuffer_;
  tmpBuffer_ = nullptr;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "go out ~VideoCaptureImpl()");
  dataCallback_ = nullptr;
  feedback_ = nullptr;
  failV2Callback_.store(nullptr);
  restartCallback_.store(nullptr);
  startImage_.FreeBuffer();
  captureFrame_.FreeBuffer();
}

// Deletes through the interface, which works because its bases have virtual destructors. A module
// that reports an asynchronous destroy is left alone and stays with the caller.
void VideoCaptureImpl::Destroy(VideoCaptureModule* module) {
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "module is NULL.");
    return;
  }
  if (module->HasAsyncDestroy() != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "module no asyn destroy function.");
    return;
  }
  delete module;
}

// Keeps a private copy in malloc memory, which is why it is released with free. The old name goes
// first, so uniqueId must not point into the name already held. Null just clears the name and
// counts as success.
int32_t VideoCaptureImpl::SetUniqueName(const char* uniqueId) {
  std::free(uniqueName_);
  uniqueName_ = nullptr;
  if (uniqueId == nullptr) return kCaptureOk;
  const size_t length = std::strlen(uniqueId);
  uniqueName_ = static_cast<char*>(std::malloc(length + 1));
  if (uniqueName_ == nullptr) return kCaptureError;
  // One byte more than the length, to bring the terminator along.
  std::memcpy(uniqueName_, uniqueId, length + 1);
  return kCaptureOk;
}

// ---- registration -------------------------------------------------------

int32_t VideoCaptureImpl::RegisterCaptureDataCallback(VideoCaptureDataCallback* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCaptureDataCallback");
  CriticalSectionScoped hold(callbackCs_);
  dataCallback_ = callback;
  return kCaptureOk;
}

// Raw, pixel-buffer and texture deliveries hold callbackCs_ for the whole callback. Taking it here
// therefore waits for a delivery running on another thread, and after the return those paths no
// longer use the old receiver.
int32_t VideoCaptureImpl::DeRegisterCaptureDataCallback() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeRegisterCaptureDataCallback");
  CriticalSectionScoped hold(callbackCs_);
  dataCallback_ = nullptr;
  return kCaptureOk;
}

int32_t VideoCaptureImpl::RegisterCaptureFrameCallback(VideoCaptureDataCallback* callback,
                                                       int32_t frameType) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCaptureFrameCallback, frame_type:%d",
             frameType);
  CriticalSectionScoped hold(frameCallbackCs_);
  // frameType is later matched against a coded frame's codecType. To replace a callback,
  // deregister its type first: a second call for the same type changes nothing and still returns
  // success.
  frameCallbacks_.emplace(frameType, callback);  // the first registration stays
  return kCaptureOk;
}

int32_t VideoCaptureImpl::DeRegisterCaptureFrameCallback(int32_t frameType) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeRegisterCaptureFrameCallback frametype=%d",
             frameType);
  CriticalSectionScoped hold(frameCallbackCs_);
  frameCallbacks_.erase(frameType);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::RegisterCaptureCallback(VideoCaptureFeedBack* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCaptureCallback");
  CriticalSectionScoped hold(callbackCs_);
  feedback_ = callback;
  return kCaptureOk;
}

int32_t VideoCaptureImpl::DeRegisterCaptureCallback() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeRegisterCaptureCallback");
  CriticalSectionScoped hold(callbackCs_);
  feedback_ = nullptr;
  return kCaptureOk;
}

int32_t VideoCaptureImpl::RegisterCaptureFailCallback(CapFailNotify* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCaptureFailCallback:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
  // Stored before the wait, so a notice that starts later reads the new pointer and the wait only
  // concerns notices that may still hold the old one.
  failCallback_.store(callback);
  failCalls_.WaitForCallsElsewhereOrDefer();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::DeRegisterCaptureFailCallback() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeRegisterCaptureFailCallback");
  failCallback_.store(nullptr);
  // The flat interface removes it under its capture lock, which a notice
  // in flight may take: the wait is then left to its scope.
  failCalls_.WaitForCallsElsewhereOrDefer();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::RegisterCaptureFailV2Callback(CapFailV2Notify* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCaptureFailV2Callback enter!");
  // Null is refused here and leaves the current callback in place; removal goes through
  // DeRegisterCaptureFailV2Callback.
  if (callback == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCaptureFailV2Callback is null!");
    return kCaptureError;
  }
  failV2Callback_.store(callback);
  failCalls_.WaitForCallsElsewhereOrDefer();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::DeRegisterCaptureFailV2Callback() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "DeRegisterCaptureFailV2Callback");
  failV2Callback_.store(nullptr);
  failCalls_.WaitForCallsElsewhereOrDefer();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::RegisterRestartCaptureCallback(RestartCaptureCallback* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterRestartCaptureCallback start");
  restartCallback_.store(callback);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::DeRegisterRestartCaptureCallback() {
  restartCallback_.store(nullptr);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::RegisterCapExposureDidChanged(CapExposureDidChanged* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "RegisterCapExposureDidChanged start");
  {
    // The lock is released before the wait below. A notice in flight takes it to read the
    // callback, so waiting with it held could block both sides.
    std::lock_guard<std::mutex> hold(exposureLock_);
    exposureCallback_ = callback;
  }
  // The flat interface registers under its capture lock, which a notice in
  // flight may take: the wait is then left to its scope.
  exposureCalls_.WaitForCallsElsewhereOrDefer();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::DeRegisterCapExposureDidChanged() {
  // Removal is a registration of null, so it gets the same wait for notices in flight.
  return RegisterCapExposureDidChanged(nullptr);
}

// ---- settings -----------------------------------------------------------

int32_t VideoCaptureImpl::StartCapture(const VideoCaptureCapability& capability) {
  // The request is kept although the answer is failure: no camera is opened here, but later
  // conversions read this record.
  requestedCapability_ = capability;
  return kCaptureError;
}

int32_t VideoCaptureImpl::GetChrCapStatistics(VideoCaptureStatistics* statistics) {
  if (statistics == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "NULL == pCapStatistics");
    return kCaptureError;
  }
  // Three separate atomic reads without a lock, so the numbers may come from neighbouring frames
  // and are not one snapshot.
  statistics->outCapFrames = outCapFrames_.load();
  statistics->longIntervalCount = longIntervalCount_.load();
  statistics->captureFrameRate = captureFrameRate_.load();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::SetChrCapStatistics(const uint32_t* overTimeIntervalMs) {
  if (overTimeIntervalMs == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "NULL == pCapStatistics");
    return kCaptureError;
  }
  // Gaps between frames longer than this many milliseconds are counted as long. With 0, a gap of 1
  // ms or more counts.
  overTimeIntervalMs_.store(*overTimeIntervalMs);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::SetCaptureRotation(int32_t rotationCode) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "rotation:%d", rotationCode);
  CriticalSectionScoped hold(callbackCs_);
  // Turns the engine's code into the angle the converter applies, and the two differ by half a
  // turn: code 0 gives 180, code 270 gives 90 and code 90 gives -90. No rotation is asked for with
  // kCameraRotation180; unknown codes end there too.
  switch (rotationCode) {
    case kCameraRotation0:
      rotation_ = 180;
      break;
    case kCameraRotation90:
      rotation_ = -90;
      break;
    case kCameraRotation270:
      rotation_ = 90;
      break;
    default:
      rotation_ = 0;
      break;
  }
  return kCaptureOk;
}

int32_t VideoCaptureImpl::Rotation() {
  CriticalSectionScoped hold(callbackCs_);
  return rotation_;
}

int32_t VideoCaptureImpl::EnableCaptureFrameRateReport(int32_t on) {
  CriticalSectionScoped hold(callbackCs_);
  frameRateReport_ = on;
  // Restarts the period, so the first report after switching on comes a full period later and not
  // at once.
  if (on != 0) lastFrameRateReportUs_ = NowUs();
  return kCaptureOk;
}

int32_t VideoCaptureImpl::EnableNoPictureReport(int32_t on) {
  CriticalSectionScoped hold(callbackCs_);
  noPictureReport_ = on;
  return kCaptureOk;
}

void VideoCaptureImpl::DisableAutoResume(int32_t disable) {
  // Pairs with the acquire load in TryResumForNoFrame, which runs on the process thread.
  disableAutoResume_.store(disable != 0, std::memory_order_release);
  OXEV_TRACE(kTraceTypeCapture, kTraceInfo, id_, "DisableAutoResume:%d", disable);
}

int32_t VideoCaptureImpl::SetDeviceImage(const VideoFrame& frame, int32_t frameRate) {
  CriticalSectionScoped hold(callbackCs_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_, "SetDeviceImage, frameRate %d", frameRate);
  // Checked before anything is stored, and it also keeps a rate of 0 away from the division below.
  if (frameRate < kDeviceImageMinRate || frameRate > kDeviceImageMaxRate) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "SetDeviceImage Invalid parameter. frameRate %d", frameRate);
    return kCaptureError;
  }
  // A failed copy leaves the destination as it was, so the former image and its interval both stay
  // in force.
  if (CopyVideoFrame(startImage_, frame) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "could not copy frame newFrame to videoFrame ");
    return kCaptureError;
  }
  // Whole milliseconds: a rate of 30 gives 33. A value other than 0 is also what switches the
  // still image on in Process and TimeUntilNextProcess.
  deviceImageIntervalMs_ = 1000 / frameRate;
  return kCaptureOk;
}

int32_t VideoCaptureImpl::CVS_SetFrameRate(uint16_t sourceId, uint32_t frameRate) {
  if (sourceId == 0) return kCaptureOk;
  CriticalSectionScoped hold(frameRateCs_);
  // Dropping the old entry first makes a repeated request replace the earlier one and lets a rate
  // of 0 withdraw it.
  frameRateRequests_.erase(sourceId);
  if (frameRate != 0) frameRateRequests_[sourceId] = frameRate;
  uint32_t largest = 0;
  for (const auto& request : frameRateRequests_) {
    if (request.second > largest) largest = request.second;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceDebug, id_, "target framerate:%d", largest);
  // When the last request is withdrawn the decimator keeps its former target. It does not go back
  // to a default.
  if (largest != 0 && videoDecimator_ != nullptr) videoDecimator_->SetTargetFrameRate(largest);
  return kCaptureOk;
}

uint32_t VideoCaptureImpl::DecimatorTargetFrameRate() {
  CriticalSectionScoped hold(frameRateCs_);
  return videoDecimator_ != nullptr ? videoDecimator_->TargetFrameRate() : 0;
}

int32_t VideoCaptureImpl::QueryFrameObservers(int32_t* value) {
  if (value == nullptr) return kCaptureError;
  CriticalSectionScoped hold(callbackCs_);
  *value = 0;
  // The receiver is asked with callbackCs_ held. Without a receiver the value stays 0 and the call
  // still succeeds.
  if (dataCallback_ != nullptr) dataCallback_->QueryObserverValue(value);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::PreDecimatorDropFrame() {
  CriticalSectionScoped hold(callbackCs_);
  if (preDecimator_ == nullptr) return 0;
  // Asking has an effect: each call enters one arrival into the pre-decimator's rate estimate
  // before the drop decision, so it belongs to one arriving frame.
  preDecimator_->UpdateIncomingFrameRate();
  return preDecimator_->DropFrame() != 0 ? 1 : 0;
}

int32_t VideoCaptureImpl::SwitchCameraMode(int32_t mode) {
  RestartCaptureCallback* restart = restartCallback_.load();
  if (restart != nullptr) restart->SwitchCameraMode(mode);
  return kCaptureOk;
}

// ---- frame path ---------------------------------------------------------

void VideoCaptureImpl::UpdateArrivalStatistics(const VideoCaptureCapability& frameInfo,
                                               int64_t nowUs) {
  // Callers hold callbackCs_. That protects the plain fields here; the atomic ones are also read
  // without it, for instance by GetChrCapStatistics.
  currentCapability_ = frameInfo;
  isDataChannel_.store(frameInfo.isDataChannel);
  outCapFrames_.fetch_add(1);
  // The first frame is left out because previousFrameTimeUs_ then still holds the construction
  // time. The gap is cut to whole milliseconds: with a limit of 200, a gap of 200,900 microseconds
  // is not yet long.
  if (hasPreviousFrame_ != 0 &&
      (nowUs - previousFrameTimeUs_) / 1000 > static_cast<int64_t>(overTimeIntervalMs_.load())) {
    longIntervalCount_.fetch_add(1);
  }
  ++framesThisSecond_;
  const int64_t elapsedUs = nowUs - secondStartUs_;
  // Closes a counting period once at least a second has passed, so the true length is divided out:
  // 30 frames in 1,020 ms give 30,000 / 1,020 = 29. This runs only on an arrival, so the last rate
  // stays readable after the camera falls silent.
  if (elapsedUs > kCaptureOneSecondUs) {
    const int64_t elapsedMs = elapsedUs / 1000;
    captureFrameRate_.store(
        elapsedMs == 0 ? 0 : static_cast<uint32_t>(framesThisSecond_ * 1000 / elapsedMs));
    framesThisSecond_ = 0;
    secondStartUs_ = nowUs;
  }
  previousFrameTimeUs_ = nowUs;
  hasPreviousFrame_ = 1;
}

void VideoCaptureImpl::RecordIncomingFrameTime(int64_t nowUs) {
  // The history is kept newest first: every entry moves one place down and the oldest falls off.
  // The ranges overlap, which memcpy would not allow.
  std::memmove(&arrivalHistoryUs_[1], &arrivalHistoryUs_[0],
               sizeof(arrivalHistoryUs_[0]) * (kCaptureArrivalHistory - 1));
  arrivalHistoryUs_[0] = nowUs;
}

// Records an arrival for the rate calculation without delivering anything. It takes callbackCs_
// itself, unlike RecordIncomingFrameTime, whose callers already hold it. The frame total and the
// still-image timer are not moved.
void VideoCaptureImpl::CountIncomingFrame() {
  CriticalSectionScoped hold(callbackCs_);
  RecordIncomingFrameTime(NowUs());
  if (videoDecimator_ != nullptr) videoDecimator_->UpdateIncomingFrameRate();
}

// Answers 0 to keep the frame, 1 when it is dropped and -1 without a main decimator. It runs
// before the conversion, so a dropped frame costs no pixel work, and the second stage sees only
// what the first let through.
int32_t VideoCaptureImpl::DecimateRawFrame() {
  if (preDecimator_ != nullptr) {
    preDecimator_->UpdateIncomingFrameRate();
    if (preDecimator_->DropFrameNew() != 0) {
      ++preDropCount_;
      const int64_t last = preDecimator_->LastIncomingTimeMs();
      // Limits the trace to about one line a second under steady dropping; each line carries the
      // number of drops since the line before.
      if (last - lastPreDropReportMs_ > kCapturePreDropReportMs) {
        OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "Pre drop frame, id(%lu), num(%lld).",
                   static_cast<unsigned long>(id_ & 0xFFFF),
                   static_cast<long long>(preDropCount_));
        lastPreDropReportMs_ = last;
        preDropCount_ = 0;
      }
      return 1;
    }
  }
  if (videoDecimator_ == nullptr) {
    OXEV_TRACE(kTraceTypeCapture, kTraceError, id_, "_videoDecimator is NULL");
    return kCaptureError;
  }
  // Taken while callbackCs_ is already held. Code that holds frameRateCs_ must not go on to take
  // callbackCs_, or two threads could block each other.
  CriticalSectionScoped rates(frameRateCs_);
  videoDecimator_->UpdateIncomingFrameRate();
  if (videoDecimator_->DropFrame() != 0) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_,
               "id(%u) Drop frame due to frame rate in capture module",
               static_cast<unsigned>(id_));
    return 1;
  }
  return 0;
}

// Works on the I420 planes in place, one pair of rows at a time. At 640x480 luma has 240 pairs;
// the chroma planes start at bytes 307,200 and 384,000 and have 120 pairs of 320-byte rows each. A
// last row without a partner is left as it is.
void VideoCaptureImpl::DoubleLines(uint32_t width, uint32_t height) {
  uint8_t* plane = captureFrame_.Buffer();
  const uint32_t halfWidth = width / 2;
  const size_t lumaSize = static_cast<size_t>(width) * height;
  const size_t chromaSize = static_cast<size_t>(halfWidth) * (height / 2);
  struct PlaneRows {
    uint8_t* base;
    uint32_t rowBytes;
    uint32_t pairs;
  };
  const PlaneRows planes[3] = {
      {plane, width, height / 2},
      {plane + lumaSize, halfWidth, height / 4},
      {plane + lumaSize + chromaSize, halfWidth, height / 4},
  };
  for (const PlaneRows& p : planes) {
    for (uint32_t pair = 0; pair < p.pairs; ++pair) {
      uint8_t* even = p.base + static_cast<size_t>(2 * pair) * p.rowBytes;
      if (memcpy_s(even + p.rowBytes, p.rowBytes, even, p.rowBytes) != 0) {
        OXEV_TRACE(kTraceTypeCapture, kTraceError, id_, "memcpy_s Failed");
      }
    }
  }
}

int32_t VideoCaptureImpl::ConvertRawFrame(const uint8_t* data, uint32_t length,
                                          const VideoCaptureCapability& frameInfo,
                                          int32_t lineDoubling) {
  const int32_t type = MapRawVideoType(frameInfo.rawType);
  const uint32_t width = frameInfo.width;
  const uint32_t height = frameInfo.height;
  const int32_t expected = CalcVideoBufferSize(type, width, height);
  // The length must match exactly: NV12 at 640x480 needs 460,800 bytes and 460,799 are refused, so
  // the converter does not run on a short picture. Comparing in 64 bits keeps a huge length from
  // wrapping to a negative value.
  if (static_cast<int64_t>(length) != expected) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "Wrong frame length(%d %d)", expected,
               static_cast<int32_t>(length));
    return kCaptureError;
  }
  uint32_t needed = 0;
  // The order matters: the buffer is requested only once the size is known to be valid and above
  // 0. A buffer that is already large enough is reused, so a steady stream allocates nothing.
  if (CalcI420BufferSize(width, height, &needed) != 0 || needed == 0 ||
      captureFrame_.VerifyAndAllocate(needed) != 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "Failed allocate,alloc size:%d",
               CalcVideoBufferSize(kI420, width, height));
    return kCaptureError;
  }
  captureFrame_.orientation = 0;
  int32_t converted;
  // Rotated RGB24 takes two passes, first to unrotated I420 in tmpBuffer_ and then a turn into the
  // frame. The other types are handled by a single call.
  if (type == kRGB24 && rotation_ != 0) {
    if (tmpBufferSize_ < needed) {
      delete[] tmpBuffer_;
      // Set to 0 before the allocation, so that after a failure the next frame tries again and
      // does not trust a size with no buffer behind it.
      tmpBufferSize_ = 0;
      tmpBuffer_ = new (std::nothrow) uint8_t[needed];
      if (tmpBuffer_ == nullptr) {
        OXEV_TRACE(kTraceTypeError, kTraceError, id_, "allocate frame(allocSize: %d) failed!",
                   static_cast<int32_t>(needed));
        return kCaptureError;
      }
      tmpBufferSize_ = needed;
    }
    converted = ConvertVideoTypeToI420(type, data, width, height, tmpBuffer_,
                                       requestedCapability_.interlaced, 0, length);
    // A failed first pass skips the second, and its result falls through to the common check
    // below.
    if (converted > 0) {
      converted = ConvertVideoTypeToI420(kI420, tmpBuffer_, width, height, captureFrame_.Buffer(),
                                         requestedCapability_.interlaced, rotation_, needed);
    }
  } else {
    converted = ConvertVideoTypeToI420(type, data, width, height, captureFrame_.Buffer(),
                                       requestedCapability_.interlaced, rotation_, length);
  }
  if (converted <= 0) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "Failed type %d to I420", frameInfo.rawType);
    return kCaptureError;
  }
  captureFrame_.rawType = kRawTypeI420;
  // The converter's positive result is a byte count and becomes the frame's length, which
  // receivers use to know how much of the buffer is picture.
  if (captureFrame_.Size() >= static_cast<uint32_t>(converted)) {
    captureFrame_.SetLength(static_cast<uint32_t>(converted));
  }
  if (lineDoubling == 1 && height >= 2) DoubleLines(width, height);
  // Only a quarter turn that the converter applied exchanges the sides: NV12 at 640x480 with 90 is
  // delivered as 480x640, while 180 keeps 640x480.
  const bool swap = (rotation_ == 90 || rotation_ == -90) && RotatesWithConversion(type);
  captureFrame_.width = swap ? height : width;
  captureFrame_.height = swap ? width : height;
  return kCaptureOk;
}

int32_t VideoCaptureImpl::IncomingFrame(const uint8_t* data, uint32_t length,
                                        const VideoCaptureCapability& frameInfo,
                                        int32_t lineDoubling, int64_t captureTimeMs) {
  if (data == nullptr) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_, "videoFrame is NULL");
    return kCaptureError;
  }
  // Read before the lock, so time spent waiting for callbackCs_ is part of the duration checked at
  // the end.
  const int64_t startUs = NowUs();
  CriticalSectionScoped hold(callbackCs_);
  // Recorded before the rate and length checks: a dropped or refused frame still shows that the
  // camera is alive and keeps Process from counting silence.
  UpdateArrivalStatistics(frameInfo, startUs);
  RecordIncomingFrameTime(startUs);
  lastFrameTimeUs_ = startUs;
  // A frame with a known codec is copied as it stands, with no thinning, conversion or rotation.
  // Only raw pixels take the other branch.
  if (frameInfo.codecType != kVideoCodecUnknown) {
    if (captureFrame_.CopyBuffer(data, length) != 0) {
      OXEV_TRACE(kTraceTypeError, kTraceError, id_, "Failed length:%d error:%d",
                 static_cast<int32_t>(length), -1);
      return kCaptureError;
    }
    captureFrame_.width = frameInfo.width;
    captureFrame_.height = frameInfo.height;
  } else {
    const int32_t decimated = DecimateRawFrame();
    // A drop is a normal outcome for the driver and answers success; only the missing decimator
    // becomes an error.
    if (decimated != 0) return decimated == 1 ? kCaptureOk : kCaptureError;
    const int32_t converted = ConvertRawFrame(data, length, frameInfo, lineDoubling);
    if (converted != kCaptureOk) return converted;
  }
  // A time given by the caller is used unchanged and skips the same-millisecond test. It does not
  // touch lastRenderTimeMs_ either.
  if (captureTimeMs != 0) {
    captureFrame_.renderTimeMs = captureTimeMs;
  } else {
    const int64_t nowMs = NowMs();
    // Two frames stamped here must not share a render time. The later one is converted but not
    // delivered, and the driver still gets success.
    if (nowMs == lastRenderTimeMs_) {
      OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "id(%lu) same(%lld)",
                 static_cast<unsigned long>(id_ & 0xFFFF), static_cast<long long>(nowMs));
      return kCaptureOk;
    }
    captureFrame_.renderTimeMs = nowMs;
    lastRenderTimeMs_ = nowMs;
  }
  captureFrame_.captureTimeMs = static_cast<uint64_t>(NowMs());
  if (dataCallback_ != nullptr) {
    // Called with callbackCs_ held. The receiver may swap the buffer out of captureFrame_, so code
    // after this call must not count on the picture still being there.
    dataCallback_->OnIncomingCapturedFrame(id_, captureFrame_, frameInfo.codecType);
    handedFrames_.fetch_add(1);
  }
  const int64_t elapsedMs = (NowUs() - startUs) / 1000;
  if (elapsedMs > kCaptureSlowDeliveryMs) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "id(%u) times(%lld)",
               static_cast<unsigned>(id_), static_cast<long long>(elapsedMs));
  }
  return kCaptureOk;
}

int32_t VideoCaptureImpl::IncomingPixelBufferFrame(PixelBufferFrame& frame,
                                                   const VideoCaptureCapability& frameInfo) {
  if (frame.m_pixelBuffer == nullptr) {
    if (restartTimes_.load() != 0) {
      OXEV_TRACE(kTraceTypeError, kTraceError, id_, "videoFrame is NULL");
      return kCaptureError;
    }
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "camera is restarted!");
    RestartCaptureCallback* restart = restartCallback_.load();
    if (restart != nullptr) {
      restart->Restart();
      restartTimes_.fetch_add(1);
    }
  }
  const int64_t startUs = NowUs();
  CriticalSectionScoped hold(callbackCs_);
  UpdateArrivalStatistics(frameInfo, startUs);
  frame.m_externalTimestamp = static_cast<uint64_t>(startUs / 1000);
  RecordIncomingFrameTime(startUs);
  lastFrameTimeUs_ = startUs;
  if (frameInfo.codecType != kVideoCodecUnknown) {
    OXEV_TRACE(kTraceTypeError, kTraceError, id_,
               "Capture frame's codec type(%d) is not kVideoCodecUnknown", frameInfo.codecType);
    return kCaptureError;
  }
  if (videoDecimator_ == nullptr) {
    OXEV_TRACE(kTraceTypeCapture, kTraceError, id_, "_videoDecimator is NULL");
    return kCaptureError;
  }
  {
    // The inner scope gives frameRateCs_ back before the receiver is called, so a slow receiver
    // does not hold up CVS_SetFrameRate.
    CriticalSectionScoped rates(frameRateCs_);
    videoDecimator_->UpdateIncomingFrameRate();
    if (videoDecimator_->DropFrame() != 0) {
      OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_,
                 "Drop frame due to frame rate in capture module, id(%lu).",
                 static_cast<unsigned long>(id_));
      return kCaptureOk;
    }
  }
  // The pixels are not turned here; the receiver is told the angle instead, in the range 0 to 270,
  // so -90 becomes 270.
  frame.m_rotation = (rotation_ == 90 || rotation_ == 180) ? rotation_ : (rotation_ == -90 ? 270 : 0);
  if (dataCallback_ != nullptr) dataCallback_->OnIncomingCapturedPixelBuffer(frame);
  const int64_t elapsedMs = (NowUs() - startUs) / 1000;
  if (elapsedMs > kCaptureSlowDeliveryMs) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "id(%u) times(%lld)",
               static_cast<unsigned>(id_), static_cast<long long>(elapsedMs));
  }
  return kCaptureOk;
}

int32_t VideoCaptureImpl::IncomingFrameTexture(uint64_t texture, int32_t v0, int32_t v1,
                                               int32_t v2, int32_t v3, int32_t v4) {
  CriticalSectionScoped hold(callbackCs_);
  const int64_t nowMs = NowMs();
  // Tested before the counter and the history, so a texture repeated within one millisecond leaves
  // no trace in the statistics.
  if (nowMs == lastRenderTimeMs_) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_,
               "Current time is the same as _lastRenderTime(%lld)", static_cast<long long>(nowMs));
    return kCaptureOk;
  }
  outCapFrames_.fetch_add(1);
  lastRenderTimeMs_ = nowMs;
  RecordIncomingFrameTime(NowUs());
  VideoCaptureTextureFrame record;
  record.texture = texture;
  // Carries the five arguments through in their order, without reading them.
  const int32_t values[5] = {v0, v1, v2, v3, v4};
  std::memcpy(record.values, values, sizeof(values));
  record.renderTimeMs = nowMs;
  record.deliveryTimeMs = NowMs();
  if (dataCallback_ != nullptr) dataCallback_->OnIncomingCapturedTexture(id_, record);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::IncomingFrameCoded(const uint8_t* data, uint32_t length,
                                             const VideoCaptureCapability& frameInfo,
                                             int32_t flag) {
  VideoCaptureCodedFrame record;
  {
    // callbackCs_ is held for the time stamp alone. Delivery uses frameCallbackCs_, so a slow
    // receiver of coded frames does not block the raw path.
    CriticalSectionScoped hold(callbackCs_);
    lastRenderTimeMs_ = NowMs();
  }
  isDataChannel_.store(frameInfo.isDataChannel);
  // With no data, or when the copy cannot be allocated, the record is still delivered with a null
  // pointer and a length of 0, so receivers have to check the length.
  if (data != nullptr && length != 0) {
    record.data = new (std::nothrow) uint8_t[length];
    if (record.data != nullptr) {
      std::memcpy(record.data, data, length);
      record.capacity = length;
      record.length = length;
    }
  }
  record.width = frameInfo.width;
  record.height = frameInfo.height;
  record.timeMs = NowMs();
  // The flag is inverted: 0 marks a key frame and any other value does not.
  record.keyFrame = flag == 0 ? 1 : 0;
  record.isDataChannel = frameInfo.isDataChannel;
  record.nativeWidth = frameInfo.nativeWidth;
  record.nativeHeight = frameInfo.nativeHeight;
  {
    CriticalSectionScoped hold(frameCallbackCs_);
    // A callback registered for type 2 gets the frames whose codecType is 2. Without a match the
    // frame is only traced and the answer is still success.
    auto found = frameCallbacks_.find(frameInfo.codecType);
    if (found != frameCallbacks_.end() && found->second != nullptr) {
      found->second->OnIncomingCodedFrame(id_, record);
    } else {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, id_,
                 "VideoCaptureImpl::DeliverCaptureFrame not find callback.");
    }
  }
  // Freed as soon as the receiver returns, so a receiver that needs the data longer must copy it.
  delete[] record.data;
  return kCaptureOk;
}

// ---- process thread -----------------------------------------------------

int32_t VideoCaptureImpl::CalculateCaptureFrameRate(int64_t nowUs) {
  int32_t passed = 0;
  int64_t oldestAgeUs = 0;
  // Starts at the second newest entry, so a single arrival gives 0. With three entries counted and
  // the oldest 100 ms back, the result is 3 * 1000 / 100 = 30, rounded to the nearest whole
  // number.
  for (int i = 1; i < kCaptureArrivalHistory - 1; ++i) {
    const int64_t entry = arrivalHistoryUs_[i];
    // Entries run from new to old, so the first unfilled or too old one ends the scan.
    if (entry <= 0 || nowUs - entry > kCaptureRateWindowUs) break;
    ++passed;
    oldestAgeUs = nowUs - entry;
  }
  if (passed == 0) return 0;
  // Below 1 ms the division further down would be by 0, so the plain count is returned.
  if (oldestAgeUs < 1000) return passed;
  return static_cast<int32_t>(static_cast<float>(passed) * 1000.0f /
                                  static_cast<float>(oldestAgeUs / 1000) +
                              0.5f);
}

int32_t VideoCaptureImpl::TimeUntilNextProcess() {
  CriticalSectionScoped hold(callbackCs_);
  const int64_t now = NowUs();
  // Goes negative when the call is overdue: 1200 ms after the last Process this is -200. Only the
  // still-image wait is held at 0.
  const int64_t untilProcess = 1000 - (now - lastProcessTimeUs_) / 1000;
  if (deviceImageIntervalMs_ == 0) return static_cast<int32_t>(untilProcess);
  int64_t untilImage = deviceImageIntervalMs_ - (now - lastFrameTimeUs_) / 1000;
  if (untilImage < 0) untilImage = 0;
  // The earlier deadline wins. An image rate of 30 shortens the wait to at most 33 ms while no
  // frames arrive.
  return static_cast<int32_t>(untilProcess < untilImage ? untilProcess : untilImage);
}

// Compares the newest arrival with the mark Process left earlier: unchanged means nothing came and
// reports state 0, changed reports state 1. Each state is sent once until the other one follows.
void VideoCaptureImpl::ProcessNoPictureAlarm() {
  const int64_t newest = arrivalHistoryUs_[0];
  const bool canReport = noPictureReport_ != 0 && feedback_ != nullptr;
  if (newest == lastOneSecondMarkUs_ && lastNoPictureState_ != 0) {
    if (canReport) {
      feedback_->OnNoPictureAlarm(id_, 0);
      // Remembered only when it was really sent, so a state that arose while reporting was off
      // still goes out after it is switched on.
      lastNoPictureState_ = 0;
    }
  } else if (newest != lastOneSecondMarkUs_ && newest != 0 && lastNoPictureState_ != 1) {
    if (canReport) {
      feedback_->OnNoPictureAlarm(id_, 1);
      lastNoPictureState_ = 1;
    }
  }
}

int32_t VideoCaptureImpl::ProcessStatusLine(int64_t nowUs) {
  const VideoCaptureCapability* current = CurrentCapability();
  // CurrentCapability may answer with a record other than the module's own; that one is then
  // copied so the line shows its size and format.
  if (current != nullptr && current != &currentCapability_) currentCapability_ = *current;
  const int32_t fps = CalculateCaptureFrameRate(nowUs);
  uint32_t decimatorFps = 0;
  uint32_t targetFps = 0;
  {
    CriticalSectionScoped rates(frameRateCs_);
    if (videoDecimator_ != nullptr) {
      decimatorFps = videoDecimator_->LastCaptureFrameRate();
      targetFps = videoDecimator_->TargetFrameRate();
    }
  }
  OXEV_TRACE(kTraceTypeCapture, kTraceInfo, id_,
             "[Cap_Status]id(%x) Carema ID:%s, Position:%s, Fps(%d) W(%d) H(%d) Rotate(%d) "
             "Format(%d) DecimatorFps(%d) TargetFrameRate(%d) StreamId(%d)",
             static_cast<unsigned>(id_ & 0xFFFF), uniqueName_ != nullptr ? uniqueName_ : "",
             positionName_, fps, static_cast<int32_t>(currentCapability_.width),
             static_cast<int32_t>(currentCapability_.height), rotation_,
             currentCapability_.rawType, static_cast<int32_t>(decimatorFps),
             static_cast<int32_t>(targetFps), static_cast<int32_t>(streamId_.load()));
  lastStatusTimeUs_ = nowUs;
  // The rate goes back to Process, where 0 counts as one silent line towards a restart.
  return fps;
}

int32_t VideoCaptureImpl::ProcessDeviceImage(int64_t nowUs) {
  if (deviceImageIntervalMs_ == 0 || (nowUs - lastFrameTimeUs_) / 1000 < deviceImageIntervalMs_) {
    return kCaptureOk;
  }
  // Moved before the attempt, so a missing receiver or a failed copy waits for the next interval
  // and is not tried again on the very next call.
  lastFrameTimeUs_ = nowUs;
  if (dataCallback_ == nullptr) return kCaptureOk;
  // Copied afresh each time, because the receiver may keep the buffer it is handed while
  // startImage_ has to serve again.
  if (CopyVideoFrame(captureFrame_, startImage_) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
               "could not copy frame _startImage to _captureFrame ");
    return kCaptureError;
  }
  captureFrame_.renderTimeMs = nowUs / 1000;
  dataCallback_->OnIncomingCapturedFrame(id_, captureFrame_, kVideoCodecUnknown);
  return kCaptureOk;
}

int32_t VideoCaptureImpl::Process() {
  bool statusDue = false;
  int32_t fps = 0;
  {
    CriticalSectionScoped hold(callbackCs_);
    const int64_t now = NowUs();
    lastProcessTimeUs_ = now;
    // Must run before the mark is moved further down, since it needs the old mark to see whether
    // anything arrived.
    ProcessNoPictureAlarm();
    if (now - lastFrameRateReportUs_ > kCaptureReportPeriodUs) {
      if (frameRateReport_ != 0 && feedback_ != nullptr) {
        uint32_t rate = 0;
        {
          CriticalSectionScoped rates(frameRateCs_);
          if (videoDecimator_ != nullptr) rate = videoDecimator_->LastCaptureFrameRate();
        }
        feedback_->OnCaptureFrameRate(id_, rate);
      }
      // Moves on even when nobody is listening, so a new listener does not get an overdue report
      // at once.
      lastFrameRateReportUs_ = now;
    }
    if (now - lastStatusTimeUs_ > kCaptureOneSecondUs) {
      fps = ProcessStatusLine(now);
      statusDue = true;
    }
    // Set to the newest arrival and not to the present, which is what lets the alarm check
    // recognise silence by plain equality.
    if (now - lastOneSecondMarkUs_ > kCaptureOneSecondUs) lastOneSecondMarkUs_ = arrivalHistoryUs_[0];
    if (ProcessDeviceImage(now) != kCaptureOk) return kCaptureError;
  }
  // Left until callbackCs_ is released: a restart or mode switch runs the owner's code, which may
  // need module calls on other threads that take this lock.
  if (statusDue) TryResumForNoFrame(fps);
  return kCaptureOk;
}

// ---- restarts and notifications -----------------------------------------

void VideoCaptureImpl::ReportCaptureEvent(const char* text, uint32_t errorCode) {
  // The text is passed as an argument of "%s", so a percent sign in it would not be read as a
  // format.
  ReportOpsMsg(kCaptureOpsTag, "%s", text);
  ReportOpsWithCount(nullptr, 0, kOpsEventCapture, isDataChannel_.load(), streamId_.load(),
                     errorCode, 0, "%s", text);
}

void VideoCaptureImpl::NotifyNoStreamToOwner() {
  // A module without a name reports a null pointer with length 0.
  NotifyDeviceNoStream(uniqueName_, uniqueName_ != nullptr
                                        ? static_cast<int32_t>(std::strlen(uniqueName_))
                                        : 0);
}

bool VideoCaptureImpl::ShouldSwitchCameraMode() {
  // One counted switch rules out another, whichever of the two conditions below holds.
  if (switchModeTimes_.load() != 0) return false;
  const int32_t low = lowFpsTimes_.load();
  // Two ways lead to a switch: five silent lines when no frame has been counted at all, or two
  // silent lines once a restart has been tried.
  return (outCapFrames_.load() == 0 && low >= kCaptureNoStreamLowFps) ||
         (low >= kCaptureRestartLowFps && restartTimes_.load() >= 1);
}

void VideoCaptureImpl::TryResumForNoFrame(int32_t fps) {
  // The counter means silent lines in a row, so a single line with a rate above 0 starts it again.
  if (fps != 0) {
    lowFpsTimes_.store(0);
  } else {
    lowFpsTimes_.fetch_add(1);
  }
  const uint64_t frames = outCapFrames_.load();
  // With automatic resume off the camera is left alone and the owner is only told, once per silent
  // spell; the flag is cleared when frames return.
  if (disableAutoResume_.load(std::memory_order_acquire)) {
    if (fps != 0) noOutputReported_.store(0);
    const int32_t low = lowFpsTimes_.load();
    if (noOutputReported_.load() == 0 && ((frames != 0 && low >= kCaptureRestartLowFps) ||
                                          (frames == 0 && low >= kCaptureNoStreamLowFps))) {
      OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_,
                 "capture no output, uiOutCapFrames::%llu, _lowFpsTimes:%d",
                 static_cast<unsigned long long>(frames), low);
      ReportCaptureEvent("capture no output", kCaptureResultNoOutput);
      NotifyNoStreamToOwner();
      noOutputReported_.store(1);
    }
    return;
  }
  RestartCaptureCallback* restart = restartCallback_.load();
  if (restart == nullptr) return;
  // Restarts only a camera that has delivered before and has not been restarted yet. One that has
  // delivered nothing goes straight to the mode switch after five lines.
  if (frames != 0 && lowFpsTimes_.load() >= kCaptureRestartLowFps && restartTimes_.load() == 0) {
    restart->Restart();
    restartTimes_.fetch_add(1);
    // Clearing the count keeps the switch check below from firing in the same pass, so the
    // restarted camera gets two more lines to recover.
    lowFpsTimes_.store(0);
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "Restart camera, uiOutCapFrames::%llu",
               static_cast<unsigned long long>(frames));
    ReportCaptureEvent("Restart camera", kCaptureResultOk);
  }
  if (ShouldSwitchCameraMode()) {
    restart->SwitchCameraMode(0);
    switchModeTimes_.fetch_add(1);
    lowFpsTimes_.store(0);
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "Switch CameMode, uiOutCapFrames::%llu",
               static_cast<unsigned long long>(frames));
    ReportCaptureEvent("Switch camera mode", kCaptureResultOk);
  }
  // Tested for equality, so the notice goes out once as the count passes 5 and not again at 6 or
  // 7.
  if (lowFpsTimes_.load() == kCaptureNoStreamLowFps) NotifyNoStreamToOwner();
}

void VideoCaptureImpl::NotifyNoStream() {
  RestartCaptureCallback* restart = restartCallback_.load();
  if (restart == nullptr || restart->CaptureRunning() == 0) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "Camera is not start");
    return;
  }
  // The counter is shared with TryResumForNoFrame: if that has restarted the camera already, the
  // first call here goes straight to the notice.
  if (restartTimes_.load() == 0) {
    restart->Restart();
    restartTimes_.fetch_add(1);
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "Restart camera");
    ReportCaptureEvent("Restart camera", kCaptureResultOk);
  } else if (restartTimes_.load() == 1) {
    // Raised before the owner is told, so a call made from inside the notice finds 2 and does not
    // notify again.
    restartTimes_.store(2);
    NotifyNoStreamToOwner();
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "NotifyDeviceNoStream");
    ReportCaptureEvent("NotifyDeviceNoStream", kCaptureResultNoOutput);
  }
  OXEV_TRACE(kTraceTypeCapture, kTraceWarning, id_, "NotifyDeviceNoStream _restartTimes:%d",
             restartTimes_.load());
}

void VideoCaptureImpl::NotifyExposureDidChanged(float x, float y) {
  // Marked before the callback is read, so a replacement either sees this
  // notice or the notice sees the replacement; the application is called
  // with no lock of the module held.
  CallGate::Call call(exposureCalls_);
  CapExposureDidChanged* callback = nullptr;
  {
    std::lock_guard<std::mutex> hold(exposureLock_);
    callback = exposureCallback_;
  }
  // Works on the local copy, so exposureLock_ is free while the application runs and it may
  // register another callback from here.
  if (callback != nullptr) callback->NotifyExposureDidChanged(x, y);
}

void VideoCaptureImpl::Notify(const char* name, FailFn fn, FailV2Fn fnV2, const char* deviceId,
                              int32_t length) {
  // Marked before the callbacks are read, so a removal either sees this
  // notice or the notice sees the removal.
  CallGate::Call call(failCalls_);
  CapFailNotify* fail = failCallback_.load();
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "VideoCaptureImpl::%s capFailNotifyCallBack:0x%08llx",
             name, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(fail)));
  // The member pointers choose which notice is sent, so all eight public methods share this one
  // path. The older interface gets no device id; the second one gets it with its length. If both
  // are registered, both are called, in this order.
  if (fail != nullptr) (fail->*fn)();
  CapFailV2Notify* failV2 = failV2Callback_.load();
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_,
             "VideoCaptureImpl::%s capFailV2NotifyCallBack:0x%08llx", name,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(failV2)));
  // The id is passed on as a bare pointer and length, so the caller has to keep it valid until
  // this returns.
  if (failV2 != nullptr) (failV2->*fnV2)(deviceId, length);
}

void VideoCaptureImpl::NotifyDeviceNoPermission(const char* deviceId, int32_t length) {
  Notify("NotifyDeviceNoPermission", &CapFailNotify::NotifyDeviceNoPermission,
         &CapFailV2Notify::NotifyDeviceNoPermission, deviceId, length);
}

void VideoCaptureImpl::NotifyDeviceBusy(const char* deviceId, int32_t length) {
  Notify("NotifyDeviceBusy", &CapFailNotify::NotifyDeviceBusy, &CapFailV2Notify::NotifyDeviceBusy,
         deviceId, length);
}

void VideoCaptureImpl::NotifyAppInBackGround(const char* deviceId, int32_t length) {
  Notify("NotifyAppInBackGround", &CapFailNotify::NotifyAppInBackGround,
         &CapFailV2Notify::NotifyAppInBackGround, deviceId, length);
}

void VideoCaptureImpl::NotifyOpenCameraFailed(const char* deviceId, int32_t length) {
  Notify("NotifyOpenCameraFailed", &CapFailNotify::NotifyOpenCameraFailed,
         &CapFailV2Notify::NotifyOpenCameraFailed, deviceId, length);
}

void VideoCaptureImpl::NotifyDeviceNoStream(const char* deviceId, int32_t length) {
  // Also the end of the automatic path: NotifyNoStreamToOwner comes here with the module's own
  // name.
  Notify("NotifyDeviceNoStream", &CapFailNotify::NotifyDeviceNoStream,
         &CapFailV2Notify::NotifyDeviceNoStream, deviceId, length);
}

void VideoCaptureImpl::NotifyMultipleForegroundApp(const char* deviceId, int32_t length) {
  Notify("NotifyMultipleForegroundApp", &CapFailNotify::NotifyMultipleForegroundApp,
         &CapFailV2Notify::NotifyMultipleForegroundApp, deviceId, length);
}

void VideoCaptureImpl::NotifyCaptureDeviceDisconnected(const char* deviceId, int32_t length) {
  Notify("NotifyCaptureDeviceDisconnected", &CapFailNotify::NotifyCaptureDeviceDisconnected,
         &CapFailV2Notify::NotifyCaptureDeviceDisconnected, deviceId, length);
}

void VideoCaptureImpl::NotifyCaptureFailedUnknowError(const char* deviceId, int32_t length) {
  Notify("NotifyCaptureFailedUnknowError", &CapFailNotify::NotifyCaptureFailedUnknowError,
         &CapFailV2Notify::NotifyCaptureFailedUnknowError, deviceId, length);
}

}  // namespace oxe_engine
