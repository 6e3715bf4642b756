/*
 * Checks encoded frames before a codec sees them and carries the decoded pictures out to the
 * receiver. Decode filters on length, the wait for a key frame, completeness and reference state,
 * puts back missing parameter sets, then files the frame's timing under its timestamp and calls
 * the codec. The codec answers through the registered callback, which looks up that entry, stops
 * the decode timer and passes the picture on. Deliveries run inside a call gate: a setter swaps
 * its pointer first and then waits on the gate, so an old target is out of use when the setter
 * returns. Statistics have a lock of their own.
 */
#include "video_engine/video_coding/generic_decoder.h"

#include <cstdlib>
#include <cstring>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codecs/h264/h264_header_parser.h"
#include "video_engine/video_coding/timing.h"
#include "video_engine/video_coding/vcm_trace.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {

namespace {

// Shared by the throttled error traces and by the decode-time mark in RunDecode. The traces
// compare with >, so an error exactly 1000 ms after the last report is still only counted.
constexpr int64_t kGenDecReportIntervalMs = 1000;
constexpr const char kTagBsDec[] = "Dfx_1_Bs_Dec";
constexpr const char kTagNotSmthDec[] = "Dfx_1_NotSmth_Dec";
constexpr const char kTagJamRcv[] = "Dfx_1_Jam_RcvRkt";
constexpr const char kTagNotSmthNet[] = "Dfx_1_NotSmth_Net";

// The reason only selects the trace text in Reject; the count, the Pop and the returned code are
// the same for all three.
constexpr int32_t kRejectNoIdr = 0;
constexpr int32_t kRejectLost = 1;
constexpr int32_t kRejectBadLength = 2;

// A golden frame ends the initial wait for a key frame just as a key frame does. It doesn't set
// referenceOk_, which depends on _frameType instead.
bool IsKeyOrGolden(int32_t engineType) {
  return engineType == kEngineFrameKey || engineType == kEngineFrameGolden;
}

}  // namespace

// ------------------------------------------------------------- notification wrappers

void VCMDecoderFreezeCallback::notifyDecoderFreeze(int64_t gapMs) {
  // A wrapper can exist without a target. The event is then traced and dropped, so callers need to
  // test only the wrapper pointer, not what lies behind it. The four wrappers below follow the
  // same rule.
  if (target_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1, "_ViEDecoderFreezeCallback is NULL");
    return;
  }
  target_->DecoderFreeze(gapMs);
}

void VCMDecodeFrameChangedCallback::notifyDecodeFrameChanged(uint32_t width, uint32_t height) {
  if (target_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1, "_ViEDecoderFrameCallback is NULL");
    return;
  }
  target_->DecoderFrameChange(width, height);
}

void VCMDecodeKeyFrameCallback::notifyDecodeKeyFrame(uint32_t timeStamp, uint32_t width,
                                                     uint32_t height) {
  if (target_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1, "_ViEDecoderFrameCallback is NULL");
    return;
  }
  target_->DecoderKeyFrame(timeStamp, width, height);
}

void VCMDecodeSuperFailedCallback::notifyDecodeSuperFailed() {
  if (target_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1, "_ViEDecoderSuperFailedCallBack is NULL");
    return;
  }
  target_->DecodeSuperFailed();
}

void VCMDecoderPTChangedCallback::notifyDecoderPTChanged(int32_t codecType, uint8_t payloadType) {
  if (target_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, -1, "_ViEDecoderPtCallback is NULL");
    return;
  }
  target_->DecoderPTChanged(codecType, payloadType);
}

// ------------------------------------------------------------ VCMDecodedFrameCallback

VCMDecodedFrameCallback::VCMDecodedFrameCallback(VCMDecodeTiming* timing, int32_t id,
                                                 platform::os::Clock* clock)
    : critSect_(CriticalSectionWrapper::Create()),
      timing_(timing),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      ring_(kDecoderFrameInfoCount),
      id_(id),
      stopCritSect_(CriticalSectionWrapper::Create()) {}

// The exchange takes each wrapper out before it is deleted. Nothing here waits on the delivery
// gate, so deliveries must have ended before destruction starts.
VCMDecodedFrameCallback::~VCMDecodedFrameCallback() {
  delete keyFrameCallback_.exchange(nullptr);
  delete superFailedCallback_.exchange(nullptr);
  delete stopCritSect_;
  delete critSect_;
}

// Store first, then wait: a delivery that begins after the store sees the new sink, and one that
// loaded the old sink is waited for. In the other order a delivery could pick up the old sink
// after the wait. The lock is released before waiting, because a running delivery needs critSect_
// in FinishTiming and would otherwise block the wait for good.
void VCMDecodedFrameCallback::SetUserReceiveCallback(VCMReceiveCallback* callback) {
  {
    CriticalSectionScoped cs(critSect_);
    receiveCallback_ = callback;
  }
  deliveries_.WaitForCallsElsewhere();
}

// Nonzero stops deliveries, zero lets them run again without any wait. The flag is also read
// without stopCritSect_ by the delivery methods, which test it just before calling out.
void VCMDecodedFrameCallback::SetThreadStopFlag(int32_t stopped) {
  {
    CriticalSectionScoped cs(stopCritSect_);
    stopped_ = stopped;
  }
  // A stop made from a delivery (a hook stopping another channel whose own
  // hook stops this one) leaves its wait to the caller's scope, which does
  // not wait inside a call out: nothing is freed after it.
  if (stopped != 0) deliveries_.WaitForCallsElsewhereOrDefer();
}

// The ring keeps the pointer, not a copy, and doesn't own it. The decoder passes an element of its
// own frameInfos_ array, so the record must stay untouched until the matching Pop or delivery.
int32_t VCMDecodedFrameCallback::Map(uint32_t timeStamp, VCMFrameInformation* info) {
  CriticalSectionScoped cs(critSect_);
  return ring_.Add(timeStamp, info);
}

// Removes an entry no delivery will collect, for example after a failed decode. Returns -1 when
// the timestamp isn't in the ring.
int32_t VCMDecodedFrameCallback::Pop(uint32_t timeStamp) {
  CriticalSectionScoped cs(critSect_);
  if (ring_.Pop(timeStamp) != nullptr) return 0;
  ++popFailures_;
  const int64_t now = clock_->NowMs();
  // Misses are counted one by one but traced at most about once a second. With a last report at
  // 10000 ms, misses at 10200, 10600 and 11001 produce one trace, at 11001, with a count of 3.
  if (now - lastPopFailureMs_ > kGenDecReportIntervalMs) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_),
               "Pop failed. timestamp: 0x%x, continus times:%d", timeStamp, popFailures_);
    popFailures_ = 0;
    lastPopFailureMs_ = now;
  }
  return -1;
}

VCMHardDecodeErrorCallback::VCMHardDecodeErrorCallback()
    : lock_(CriticalSectionWrapper::Create()) {}

VCMHardDecodeErrorCallback::~VCMHardDecodeErrorCallback() { delete lock_; }

// The wait comes after the lock is released, so a HardDecodeError call that has entered the gate
// can still take the lock and finish.
void VCMHardDecodeErrorCallback::SetNotify(VCMHardDecodeErrorNotify* notify) {
  {
    CriticalSectionScoped cs(lock_);
    notify_ = notify;
  }
  calls_.WaitForCallsElsewhere();
}

// The gate is entered before notify_ is read. If it were entered afterwards, SetNotify could swap
// the pointer and finish waiting between the read and the call, and the old notifier would be used
// after its owner had let it go.
int32_t VCMHardDecodeErrorCallback::HardDecodeError(int32_t code) {
  CallGate::Call call(calls_);
  VCMHardDecodeErrorNotify* notify = nullptr;
  {
    // The lock covers only the read. The notifier runs without it and may take other locks or call
    // back without holding up SetNotify here.
    CriticalSectionScoped cs(lock_);
    notify = notify_;
  }
  if (notify == nullptr) return -1;
  notify->HardDecodeErrorNotify(code);
  return 0;
}

// Publishes the new wrapper, waits for deliveries that may hold the old one, and only then deletes
// it. If the nothrow allocation fails, null is published, which turns key-frame notices off rather
// than leaving the old target in place.
void VCMDecodedFrameCallback::SetKeyFrameCallback(ViEDecoderKeyFrameCallback* target) {
  VCMDecodeKeyFrameCallback* wrapper = new (std::nothrow) VCMDecodeKeyFrameCallback(target);
  VCMDecodeKeyFrameCallback* old = keyFrameCallback_.exchange(wrapper);
  deliveries_.WaitForCallsElsewhere();
  delete old;
}

void VCMDecodedFrameCallback::SetSuperFailedCallback(ViEDecoderSuperFailedCallBack* target) {
  VCMDecodeSuperFailedCallback* wrapper = new (std::nothrow) VCMDecodeSuperFailedCallback(target);
  VCMDecodeSuperFailedCallback* old = superFailedCallback_.exchange(wrapper);
  deliveries_.WaitForCallsElsewhere();
  delete old;
}

// Hands ownership to the caller, who must delete the wrapper. After the wait no delivery elsewhere
// still uses it. Returns null if none was set.
VCMDecodeKeyFrameCallback* VCMDecodedFrameCallback::TakeKeyFrameCallback() {
  VCMDecodeKeyFrameCallback* old = keyFrameCallback_.exchange(nullptr);
  deliveries_.WaitForCallsElsewhere();
  return old;
}

VCMDecodeSuperFailedCallback* VCMDecodedFrameCallback::TakeSuperFailedCallback() {
  VCMDecodeSuperFailedCallback* old = superFailedCallback_.exchange(nullptr);
  deliveries_.WaitForCallsElsewhere();
  return old;
}

// Must run inside a deliveries_ call: the gate is what keeps the loaded wrapper alive until the
// notice returns. It runs before the timing lookup, so listeners hear of a frame even when its
// timestamp is missing from the ring.
void VCMDecodedFrameCallback::NotifyInfo(uint32_t width, uint32_t height, uint32_t timeStamp,
                                         int32_t frameFlag) {
  if (stopped_.load() != 0) return;
  if (asyncInfo_ != nullptr) asyncInfo_->UpdateDecodedInfo(width, height, timeStamp);
  if (frameFlag == kCodecFrameKey) {
    // Loaded once into a local, because a second load could return null after a concurrent swap.
    VCMDecodeKeyFrameCallback* keyFrame = keyFrameCallback_.load();
    if (keyFrame != nullptr) keyFrame->notifyDecodeKeyFrame(timeStamp, width, height);
  }
}

// Takes the timing record out of the ring and stops the decode timer with the start time RunDecode
// stored in it. On -1 `*info` is null and `*timerResult` is left unset. The record outlives the
// lock because it is an element of the decoder's array, but its contents last only until RunDecode
// comes round to that slot again.
int32_t VCMDecodedFrameCallback::FinishTiming(uint32_t timeStamp, VCMFrameInformation** info,
                                              int32_t* timerResult) {
  CriticalSectionScoped cs(critSect_);
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_), "Decoded[%u]", timeStamp);
  *info = static_cast<VCMFrameInformation*>(ring_.Pop(timeStamp));
  if (*info == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "frameInfo == NULL");
    return -1;
  }
  *timerResult = timing_ != nullptr ? timing_->StopDecodeTimer(
                                          timeStamp, (*info)->decodeStartTimeMs, clock_->NowMs())
                                    : 0;
  return 0;
}

int32_t VCMDecodedFrameCallback::Decoded(DecodedImage& image, int32_t frameFlag) {
  // Entered before any callback pointer is loaded, so a setter that swaps a pointer during this
  // delivery waits until it has finished.
  CallGate::Call call(deliveries_);
  NotifyInfo(image.width, image.height, image._timeStamp, frameFlag);
  VCMFrameInformation* info = nullptr;
  int32_t timerResult = 0;
  if (FinishTiming(image._timeStamp, &info, &timerResult) != 0) return -1;
  VCMReceiveCallback* sink = receiveCallback_.load();
  bool delivered = false;
  if (sink != nullptr) {
    // Tested again, because a stop may have arrived since NotifyInfo. The timing entry has already
    // been removed at this point, so a suppressed frame leaves nothing behind in the ring.
    if (stopped_.load() != 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, VcmTraceId(id_),
                 "decode thread stop run! don't need display this frame!");
    } else {
      // The decoder keeps its buffer: the module's frame takes a copy into
      // a buffer that only grows, so a stream of one size allocates once.
      if (frame_.CopyBuffer(image.buffer, image.length) == 0) {
        frame_.width = image.width;
        frame_.height = image.height;
        frame_.timeStamp = image._timeStamp;
        frame_.captureTimeMs = static_cast<uint64_t>(image.captureTimeMs);
        // The render time comes from the record filed before decoding, not from the codec's
        // picture.
        frame_.renderTimeMs = info->renderTimeMs;
        frame_.orientation = image.rotation;
        frame_.rawType = kRawTypeI420;
        frame_.carriedValue1 = static_cast<int32_t>(image.decodeTraceTimeMs);
        frame_.carriedValue2 = image.decodeState;
        sink->FrameToRender(frame_);
        delivered = true;
        deliveredFrames_.fetch_add(1);
      }
    }
  }
  // A timer error is returned only if the picture was delivered or there is no sink at all. A
  // picture held back by the stop flag or by a failed copy ends in 0.
  if (timerResult != 0 && (delivered || sink == nullptr)) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "StopDecodeTimer failed. error: %d",
               timerResult);
    return timerResult;
  }
  return 0;
}

int32_t VCMDecodedFrameCallback::DecodedPixelBuffer(PixelBufferFrame& frame, int32_t frameFlag) {
  CallGate::Call call(deliveries_);
  // The ring is keyed by 32-bit timestamps, so the frame's value is narrowed to match the key
  // RunDecode used.
  const uint32_t ts = static_cast<uint32_t>(frame.m_timeStamp);
  NotifyInfo(static_cast<uint32_t>(frame.m_width), static_cast<uint32_t>(frame.m_height), ts,
             frameFlag);
  VCMFrameInformation* info = nullptr;
  int32_t timerResult = 0;
  if (FinishTiming(ts, &info, &timerResult) != 0) return -1;
  VCMReceiveCallback* sink = receiveCallback_.load();
  bool delivered = false;
  if (sink != nullptr && stopped_.load() == 0) {
    // The sink gets the caller's frame itself, without the copy into frame_ that Decoded makes.
    sink->FrameToRender(frame);
    delivered = true;
    deliveredFrames_.fetch_add(1);
  }
  if (timerResult != 0 && (delivered || sink == nullptr)) return timerResult;
  return 0;
}

// Passes the texture record on without the timing step: it neither removes a ring entry nor stops
// the decode timer, and it doesn't add to deliveredFrames_.
int32_t VCMDecodedFrameCallback::DecodedTexture(const VCMTextureFrameRecord& frame,
                                                int32_t frameFlag) {
  CallGate::Call call(deliveries_);
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_), "Decoded ts[%u] w[%d] h[%d]",
             static_cast<uint32_t>(frame.timeStamp), static_cast<int>(frame.width),
             static_cast<int>(frame.height));
  NotifyInfo(frame.width, frame.height, static_cast<uint32_t>(frame.timeStamp), frameFlag);
  VCMReceiveCallback* sink = receiveCallback_.load();
  if (sink != nullptr && stopped_.load() == 0) sink->FrameToRender(frame);
  return 0;
}

int32_t VCMDecodedFrameCallback::DecodedFrameSizeChanged(uint32_t width, uint32_t height) {
  CallGate::Call call(deliveries_);
  VCMReceiveCallback* sink = receiveCallback_.load();
  if (stopped_.load() == 0 && sink != nullptr) sink->DecoderFrameChange(0, width, height);
  return 0;
}

// Reports a key frame without a picture. NotifyInfo is bypassed, so asyncInfo_ isn't updated, and
// the stop flag has to be tested here.
int32_t VCMDecodedFrameCallback::DecodedKeyFrame(uint32_t timeStamp, uint32_t width,
                                                 uint32_t height) {
  CallGate::Call call(deliveries_);
  VCMDecodeKeyFrameCallback* keyFrame = keyFrameCallback_.load();
  if (stopped_.load() == 0 && keyFrame != nullptr) {
    keyFrame->notifyDecodeKeyFrame(timeStamp, width, height);
  }
  return 0;
}

// ------------------------------------------------------------------ VCMGenericDecoder

VCMGenericDecoder::VCMGenericDecoder(VideoDecoder* decoder, int32_t id, int32_t isExternal,
                                     platform::os::Clock* clock)
    : id_(id),
      decoder_(decoder),
      isExternal_(isExternal),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      statsLock_(CriticalSectionWrapper::Create()),
      stats_(id, clock_) {
  stats_.Restart();
  // Starting from now rather than zero means the first frame to carry a decode-time mark comes at
  // least 1000 ms after construction.
  lastDecodeTraceMs_ = NowMs();
  OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, VcmTraceId(id_), "_bCalculateFreezeTime:%d",
             static_cast<int>(stats_.CalculateFreezeTimeFlag()));
}

// scratch_ comes from realloc and so goes back through free; free accepts null if no frame ever
// needed it. The codec in decoder_ isn't deleted here and stays with its owner.
VCMGenericDecoder::~VCMGenericDecoder() {
  std::free(scratch_);
  delete statsLock_;
}

// Each use of stats_ after construction, here and in the decode path, holds statsLock_, so figures
// can be read while another thread decodes. New accessors must do the same.
void VCMGenericDecoder::SetCalculateFreezeTimeFlag(uint32_t flag) {
  CriticalSectionScoped cs(statsLock_);
  stats_.SetCalculateFreezeTimeFlag(flag);
}

int32_t VCMGenericDecoder::DecoderStatistic(int32_t kind, float* value) {
  CriticalSectionScoped cs(statsLock_);
  return stats_.DecoderStatistic(kind, value);
}

void VCMGenericDecoder::UpdateFrameRateStatistics() {
  CriticalSectionScoped cs(statsLock_);
  stats_.UpdateFrameRateStatistics();
}

void VCMGenericDecoder::PeriodCheckFreezeTimeStatInfo() {
  CriticalSectionScoped cs(statsLock_);
  stats_.PeriodCheckFreezeTimeStatInfo();
}

void VCMGenericDecoder::GetCounts(VCMDecodeStatisticsCounts* counts) {
  CriticalSectionScoped cs(statsLock_);
  stats_.GetCounts(counts);
}

int32_t VCMGenericDecoder::GetDecErrorFrameList(char* out, uint32_t length) {
  CriticalSectionScoped cs(statsLock_);
  return stats_.GetDecErrorFrameList(out, length);
}

int32_t VCMGenericDecoder::GetFreezeFrameList(char* out, uint32_t length) {
  CriticalSectionScoped cs(statsLock_);
  return stats_.GetFreezeFrameList(out, length);
}

// The settings are stored before the codec is tested, so with no codec the call fails but
// codecType_ and the key-frame requirement have already changed. Null settings change nothing.
int32_t VCMGenericDecoder::InitDecode(const VideoCodec* settings, int32_t numberOfCores,
                                      int32_t requireKeyFrame) {
  if (settings == nullptr) return VCM_PARAMETER_ERROR;
  requireKeyFrame_ = requireKeyFrame;
  keyFrameDecoded_ = 0;
  keyFrameSeen_ = 0;
  codecType_ = settings->codecType;
  reportUserId_ = settings->uiDecoderUserId;
  reportDataFlag_ = static_cast<uint32_t>(settings->bIsData);
  {
    CriticalSectionScoped cs(statsLock_);
    stats_.Restart();
  }
  if (decoder_ == nullptr) return VCM_GENERAL_ERROR;
  return decoder_->InitDecode(settings, numberOfCores);
}

int32_t VCMGenericDecoder::RegisterDecodeCompleteCallback(VCMDecodedFrameCallback* callback) {
  // Kept here as well as passed to the codec, because RunDecode files timing entries through it
  // and both RunDecode and Reject remove them.
  callback_ = callback;
  if (decoder_ == nullptr) return VCM_GENERAL_ERROR;
  return decoder_->RegisterDecodeCompleteCallback(callback);
}

// Forgets the reference state, so the next frame to reach the codec must be a key frame. The
// remembered parameter sets in spsBuf_ and ppsBuf_ survive and can still complete a later key
// frame. Without a codec the call succeeds.
int32_t VCMGenericDecoder::Reset() {
  keyFrameDecoded_ = 0;
  keyFrameSeen_ = 0;
  referenceOk_ = 0;
  tempLastFm_ = 0;
  lastFm_ = 0;
  spsParsed_ = 0;
  idrFlag_ = 0;
  {
    CriticalSectionScoped cs(statsLock_);
    stats_.Restart();
  }
  return decoder_ != nullptr ? decoder_->Reset() : 0;
}

// Like Reset for the key-frame state, but it also clears the frame rates and switches freeze-time
// calculation off. It leaves spsParsed_ as it was.
int32_t VCMGenericDecoder::Release() {
  keyFrameDecoded_ = 0;
  keyFrameSeen_ = 0;
  referenceOk_ = 0;
  tempLastFm_ = 0;
  lastFm_ = 0;
  {
    CriticalSectionScoped cs(statsLock_);
    stats_.Restart();
    stats_.ClearFrameRates();
    stats_.SetCalculateFreezeTimeFlag(0);
  }
  return decoder_ != nullptr ? decoder_->Release() : 0;
}

// Only drops the pointers; it doesn't release the codec. Later calls take their null branches, so
// Decode for instance yields an error instead of reaching a codec.
void VCMGenericDecoder::DetachCodec() {
  decoder_ = nullptr;
  callback_ = nullptr;
  CriticalSectionScoped cs(statsLock_);
  stats_.ClearFrameRates();
}

bool VCMGenericDecoder::IsAsync() const { return codecType_ == 11 || codecType_ == 13; }

int32_t VCMGenericDecoder::GetVideoProfile(int32_t* profile) {
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "GetVideoProfile _videoProfile:%d",
             videoProfile_);
  if (profile != nullptr) *profile = videoProfile_;
  return 0;
}

// Only params[0] is read, as the long-freeze threshold. Null gives 1, so a caller testing for
// negative values wouldn't notice the failure.
int32_t VCMGenericDecoder::SetChrDecoderParams(const int32_t* params) {
  if (params == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "NULL ==pstChrDecParams");
    return 1;
  }
  CriticalSectionScoped cs(statsLock_);
  stats_.SetLongFreezeTimeThreshold(static_cast<uint32_t>(params[0]));
  return 0;
}

// This method and the forwarders after it answer -1, or null where a pointer is returned, once the
// codec is detached.
int32_t VCMGenericDecoder::GetDecoderStatistics(VideoDecoderStatistics* statistics) {
  return decoder_ != nullptr ? decoder_->GetDecoderStatistics(statistics) : -1;
}
int32_t VCMGenericDecoder::SetDecodeTimeThreshold(const int32_t* thresholdMs) {
  return decoder_ != nullptr ? decoder_->SetDecodeTimeThreshold(thresholdMs) : -1;
}
DecodedImage* VCMGenericDecoder::GetDecodedImage() {
  return decoder_ != nullptr ? decoder_->GetDecodedImage() : nullptr;
}
void* VCMGenericDecoder::GetNativeWindow() {
  return decoder_ != nullptr ? decoder_->GetNativeWindow() : nullptr;
}
int32_t VCMGenericDecoder::SetNativeWindow(void* window, int32_t flag) {
  if (window == nullptr || decoder_ == nullptr) return -1;
  return decoder_->SetNativeWindow(window, flag);
}
int32_t VCMGenericDecoder::ReservedDecoderHookB() {
  return decoder_ != nullptr ? decoder_->ReservedDecoderHookB() : -1;
}
int32_t VCMGenericDecoder::ReservedDecoderHookC() {
  return decoder_ != nullptr ? decoder_->ReservedDecoderHookC() : -1;
}
int32_t VCMGenericDecoder::ReservedDecoderHookD() {
  return decoder_ != nullptr ? decoder_->ReservedDecoderHookD() : -1;
}

// Grows and never shrinks, so a stream soon stops allocating. If realloc fails, the old block and
// its size remain valid. Growth may move the block, so pointers into scratch_ don't survive a
// call.
int32_t VCMGenericDecoder::EnsureScratch(uint32_t bytes) {
  if (bytes <= scratchSize_) return 0;
  uint8_t* grown = static_cast<uint8_t*>(std::realloc(scratch_, bytes));
  if (grown == nullptr) return -1;
  scratch_ = grown;
  scratchSize_ = bytes;
  return 0;
}

// The order of the gates matters: the length is tested before anything reads the buffer, and the
// reference test comes last because StreamChecks may set or clear referenceOk_ for this very
// frame. A result of VCM_REQUEST_SLI means the frame was not decoded.
int32_t VCMGenericDecoder::Decode(VCMEncodedFrame& frame, DecodedPictureSize* size,
                                  int32_t mode) {
  const int32_t engineType = frame.EngineFrameType();
  const bool keyFrame = frame._frameType == kCodecFrameKey;
  if (engineType == kEngineFrameKey) {
    CriticalSectionScoped cs(statsLock_);
    stats_.OnKeyFrameReceived();
  }
  if (!frame.LengthValid()) return Reject(frame, kRejectBadLength);
  // keyFrameSeen_ is set only after a key or golden frame has decoded successfully, so one that
  // fails leaves the wait in force. JPEG is exempt.
  if (codecType_ != kVideoCodecJpeg && requireKeyFrame_ != 0 && keyFrameSeen_ == 0 &&
      !IsKeyOrGolden(engineType)) {
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceError, VcmTraceId(id_), "still waiting for IDR!!Failed!");
    return VCM_REQUEST_SLI;
  }
  const int32_t checked = StreamChecks(frame, keyFrame, engineType);
  if (checked != 1) return checked;
  // A key frame passes whatever the state. Other frames need an earlier key frame with no loss
  // since then that cleared the flag.
  if (referenceOk_ == 0 && !keyFrame) {
    return Reject(frame, kRejectNoIdr);
  }
  return RunDecode(frame, size, mode, keyFrame, engineType);
}

// 1: go on to the gate; anything else is Decode's result.
int32_t VCMGenericDecoder::StreamChecks(VCMEncodedFrame& frame, bool keyFrame,
                                        int32_t engineType) {
  const int32_t type = codecType_;
  if (type == kVideoCodecJpeg) return CheckCompleteness(frame, keyFrame, engineType);
  // These types get their parameter sets completed before the completeness test, so even an
  // incomplete key frame refreshes the remembered sets.
  if (type == 9 || type == 10 || type == 11 || type == 12 || type == 16) {
    if (keyFrame && frame._length > 0) {
      const int32_t repaired = RepairParameterSets(frame, 1);
      if (repaired != 0) return repaired;
    }
    return CheckCompleteness(frame, keyFrame, engineType);
  }
  // The same test without the parameter-set step.
  if (type == 13 || type == 17) return CheckCompleteness(frame, keyFrame, engineType);
  (void)CanBeDecoded(frame, engineType);
  if (keyFrame && frame._length > 0) {
    const int32_t repaired = RepairParameterSets(frame, 2);
    if (repaired != 0) return repaired;
    TraceParameterSets(frame);
  }
  // A key frame goes on even if packets are missing. Other frames must be complete with no gap
  // before them. Example: a key frame sets referenceOk_ to 1, a delta frame with _framesMissing 1
  // sets it to 0, and the next complete delta returns 1 here but is turned away by Decode until a
  // key frame arrives.
  if ((frame._completeFrame && frame._framesMissing == 0) || keyFrame) {
    if (keyFrame) referenceOk_ = 1;
    return 1;
  }
  referenceOk_ = 0;
  return Reject(frame, kRejectLost);
}

int32_t VCMGenericDecoder::CheckCompleteness(VCMEncodedFrame& frame, bool keyFrame,
                                             int32_t engineType) {
  // Only packets within the frame count here; _framesMissing isn't considered and reaches the
  // codec as a flag in RunDecode.
  if (frame._completeFrame) {
    if (keyFrame) referenceOk_ = 1;
    return 1;
  }
  // An incomplete delta frame is skipped with 0 and referenceOk_ stays set, so the stream
  // continues with the next complete frame and no request is made. Incomplete frames of other
  // types break the reference and ask for recovery.
  if (engineType == kEngineFrameDelta) {
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, VcmTraceId(id_),
               "delta frame lost some packets! ignore it!!");
    return 0;
  }
  referenceOk_ = 0;
  ++incompleteCount_;
  const int64_t now = NowMs();
  if (now - lastIncompleteReportMs_ > kGenDecReportIntervalMs) {
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceError, VcmTraceId(id_),
               "%s Current frame lost some packets, request IDR, continus times:%d!",
               kTagNotSmthNet, incompleteCount_);
    incompleteCount_ = 0;
    lastIncompleteReportMs_ = now;
  }
  return VCM_REQUEST_SLI;
}

// The counter is shared by all reasons, so a trace naming one reason may include frames turned
// away for another since the last report.
int32_t VCMGenericDecoder::Reject(const VCMEncodedFrame& frame, int32_t reason) {
  ++lostReportCount_;
  const int64_t now = NowMs();
  if (now - lastLostReportMs_ > kGenDecReportIntervalMs) {
    if (reason == kRejectNoIdr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, VcmTraceId(id_),
                 "%s %s %s IDR frame has not comed, request IDR, continus times:%d!", kTagBsDec,
                 kTagNotSmthDec, kTagJamRcv, lostReportCount_);
    } else if (reason == kRejectLost) {
      OXEV_TRACE(kVcmTraceTypeStatus, kTraceError, VcmTraceId(id_),
                 "%s %s %s Current frame lost some packets or frame not continus, request IDR, "
                 "continus times:%d!",
                 kTagBsDec, kTagNotSmthDec, kTagJamRcv, lostReportCount_);
    } else {
      OXEV_TRACE(kVcmTraceTypeStatus, kTraceError, VcmTraceId(id_),
                 "%s %s %s frame length exceeds its buffer, request IDR, continus times:%d!",
                 kTagBsDec, kTagNotSmthDec, kTagJamRcv, lostReportCount_);
    }
    lostReportCount_ = 0;
    lastLostReportMs_ = now;
  }
  if (callback_ != nullptr) callback_->Pop(frame._timeStamp);
  return VCM_REQUEST_SLI;
}

int32_t VCMGenericDecoder::RunDecode(VCMEncodedFrame& frame, DecodedPictureSize* size,
                                     int32_t mode, bool keyFrame, int32_t engineType) {
  VCMFrameInformation& info = frameInfos_[nextFrameInfoIdx_];
  const int64_t start = NowMs();
  info.decodeStartTimeMs = start;
  info.renderTimeMs = frame._renderTimeMs;
  // Filed before the codec is called, because the codec may deliver the picture from inside Decode
  // and FinishTiming must find the entry then.
  if (callback_ != nullptr) callback_->Map(frame._timeStamp, &info);
  // Slots are used in rotation, so a record is overwritten after kDecoderFrameInfoCount further
  // decodes, whether or not its picture has been delivered.
  nextFrameInfoIdx_ = (nextFrameInfoIdx_ + 1) % kDecoderFrameInfoCount;
  if (frame._framesMissing == 1) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, VcmTraceId(id_), "there are missing Frame! ");
  }
  // At most one frame per second carries a nonzero mark. With the last mark at 5000 ms, a frame
  // starting at 5980 gets 0 and one starting at 6010 gets 6010.
  if (start - lastDecodeTraceMs_ >= kGenDecReportIntervalMs) {
    frame._decodeTraceTimeMs = start;
    lastDecodeTraceMs_ = start;
  } else {
    frame._decodeTraceTimeMs = 0;
  }
  DecodedPictureSize local;
  // The codec gets a valid size record even when the caller wants none, and the statistics below
  // read the dimensions from it.
  DecodedPictureSize* out = size != nullptr ? size : &local;
  const int32_t result =
      decoder_ != nullptr
          ? decoder_->Decode(frame, out, frame._framesMissing != 0, frame._codecInfo,
                             frame._renderTimeMs, mode)
          : VCM_GENERAL_ERROR;
  const int64_t took = NowMs() - start;
  if (took > kSlowDecodeMs) {
    OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, VcmTraceId(id_),
               "[Dec_status]id(%x) difftime(%lld) ts(%lu) ret(%d)", static_cast<unsigned>(id_),
               static_cast<long long>(took), static_cast<unsigned long>(frame._timeStamp), result);
  }
  // A failed frame will bring no picture, so its timing entry is removed. A failed delta frame
  // leaves referenceOk_ set; a failure of another type clears it and forces a wait for the next
  // key frame.
  if (result < 0) {
    if (callback_ != nullptr) callback_->Pop(frame._timeStamp);
    if (engineType != kEngineFrameDelta) referenceOk_ = 0;
    {
      CriticalSectionScoped cs(statsLock_);
      stats_.OnDecodeFailed(frame._timeStamp);
    }
    // Comes after the failure is recorded, since Reset takes statsLock_ itself and restarts the
    // statistics.
    if (result == VCM_DECODER_RESET) Reset();
    return result;
  }
  VCMDecodedFrameFacts facts;
  facts.timestamp = frame._timeStamp;
  facts.lengthBytes = frame._length;
  facts.sizeBytes = frame._size;
  facts.keyFrame = keyFrame;
  facts.codecType = codecType_;
  facts.decodedWidth = out->width;
  facts.decodedHeight = out->height;
  {
    CriticalSectionScoped cs(statsLock_);
    stats_.OnDecodeSucceeded(facts);
  }
  // keyFrameDecoded_ describes only the latest successful decode, while keyFrameSeen_ stays set
  // until InitDecode, Reset or Release.
  keyFrameDecoded_ = IsKeyOrGolden(engineType) ? 1 : 0;
  if (keyFrameDecoded_ != 0) keyFrameSeen_ = 1;
  return result;
}

// Makes a key frame self-contained. If it carries both sets, they are remembered; if not, the
// remembered pair may be put in front of it. Returns 0 to go on, changed or not, and otherwise the
// value Decode returns.
int32_t VCMGenericDecoder::RepairParameterSets(VCMEncodedFrame& frame, int32_t variant) {
  const uint32_t length = frame._length;
  if (EnsureScratch(length) != 0) return VCM_REQUEST_SLI;
  // Works on a copy because VerifyAndAllocate below may replace the frame's buffer. The sps and
  // pps pointers and the final copy all refer to the scratch block.
  std::memcpy(scratch_, frame._buffer, length);
  const uint8_t* sps = nullptr;
  const uint8_t* pps = nullptr;
  int32_t spsLength = 0;
  int32_t ppsLength = 0;
  (void)Dec_ParseSpsPps(scratch_, static_cast<int32_t>(length), &sps, &spsLength, &pps,
                        &ppsLength);
  if (variant == 2) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_),
               "pucSpsBufTmp 0x%08llx pucPpsBufTmp 0x%08llx ucspsLenTmp %d ucppsLenTmp %d",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(sps)),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pps)), spsLength,
               ppsLength);
  }
  // Parameter sets longer than the remembered buffers hold are refused, in
  // both variants: a longer copy would run past the 256-byte buffers.
  if (spsLength > kParameterSetMax || ppsLength > kParameterSetMax) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "sps pps error _spsLen %d _ppsLen %d",
               spsLength, ppsLength);
    return VCM_MEMORY;
  }
  const bool bothFound = sps != nullptr && pps != nullptr && spsLength > 0 && ppsLength > 0;
  // Both sets are replaced together, so the remembered pair always comes from one frame. The frame
  // itself stays unchanged.
  if (bothFound) {
    std::memcpy(spsBuf_, sps, static_cast<size_t>(spsLength));
    std::memcpy(ppsBuf_, pps, static_cast<size_t>(ppsLength));
    spsLen_ = spsLength;
    ppsLen_ = ppsLength;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, VcmTraceId(id_),
               "_spsLen %d _ppsLen %d pucSpsBufTmp 0x%08llx  pucPpsBufTmp 0x%08llx ucspsLenTmp %d "
               "ucppsLenTmp %d ",
               spsLen_, ppsLen_, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(sps)),
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pps)), spsLength,
               ppsLength);
    return 0;
  }
  // Reached only when no complete pair was found. Variant 1 adds the remembered pair if at least
  // one pointer was set and leaves a frame with neither alone; variant 2 adds it if either length
  // is 0, which includes a frame with neither.
  const bool lacksPair =
      variant == 1 ? (sps != nullptr || pps != nullptr) : (spsLength == 0 || ppsLength == 0);
  if (!lacksPair || spsLen_ == 0 || ppsLen_ == 0) return 0;
  const uint32_t total = static_cast<uint32_t>(spsLen_ + ppsLen_) + length;
  if (frame.VerifyAndAllocate(total) != 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_), "VerifyAndAllocate failed");
    return 0;
  }
  // The remembered pair goes first and the whole original frame follows, including any single set
  // it had. With 12 bytes of SPS, 4 of PPS and a 1000-byte frame, the pair fills bytes 0 to 15,
  // the frame starts at 16 and the new length is 1016.
  std::memcpy(frame._buffer, spsBuf_, static_cast<size_t>(spsLen_));
  std::memcpy(frame._buffer + spsLen_, ppsBuf_, static_cast<size_t>(ppsLen_));
  std::memcpy(frame._buffer + spsLen_ + ppsLen_, scratch_, length);
  frame._length = total;
  return 0;
}

void VCMGenericDecoder::TraceParameterSets(const VCMEncodedFrame& frame) {
  for (int32_t i = 0; i < spsLen_; ++i) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "_spsBuf[%d] %d", i, spsBuf_[i]);
  }
  for (int32_t i = 0; i < ppsLen_; ++i) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "_ppsBuf[%d] %d", i, ppsBuf_[i]);
  }
  const uint32_t n = static_cast<uint32_t>(spsLen_ + ppsLen_);
  // The frame may be shorter than the remembered sets if they weren't put in front of it, hence
  // the second bound.
  for (uint32_t i = 0; i < n && i < frame._length; ++i) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_), "frame.Buffer()[%d] %d",
               static_cast<int>(i), frame._buffer[i]);
  }
}

// Follows parameter sets and frame numbers from the headers and tells whether the frame continues
// the sequence. StreamChecks ignores the answer and calls it for the state it keeps, such as
// videoProfile_, and for its traces. It sees the frame as received, before any parameter sets are
// added.
bool VCMGenericDecoder::CanBeDecoded(const VCMEncodedFrame& frame, int32_t engineType) {
  if (frame._length == 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_),
               "#slice_header# framelength is zero,judge frame length failed!!");
    return false;
  }
  const int32_t length = static_cast<int32_t>(frame._length);
  int32_t sliceOffset = 0;
  if (frame._frameType == kCodecFrameKey) {
    int32_t width = 0, height = 0, profile = 0, level = 0, log2 = 0;
    if (Dec_ParseSpsInfo(frame._buffer, length, &width, &height, &profile, &level, &log2,
                         &sliceOffset) != 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_),
                 "#slice_header# parse SPS header failed!!");
      return false;
    }
    // A header without a usable value leaves the earlier length, profile and parsed flag in force.
    if (log2 > 0) {
      log2MaxFrameNum_ = log2;
      spsParsed_ = 1;
      videoProfile_ = profile;
    }
    const H264StartCode code = H264FindStartCode(frame._buffer + sliceOffset, length - sliceOffset);
    if (code.position != nullptr) {
      const int32_t header = static_cast<int32_t>(code.position - frame._buffer) + code.size;
      // The low five bits of the byte after a start code are the H.264 NAL type: 0x65 & 0x1F is 5,
      // an IDR slice. The bound covers a start code that ends the buffer. An IDR restarts frame
      // numbering, so both counters go back to 0.
      if (header < length && (frame._buffer[header] & 0x1F) == kH264NalIdrSlice) {
        idrFlag_ = 1;
        tempLastFm_ = 0;
        lastFm_ = 0;
      }
    }
    // The key frame holds parameter sets and no slice, so there is no frame number to check and
    // the counters stay as they are.
    if (sliceOffset >= length) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_),
                 "#slice_header# frame length parse failed!!framelength %u spsppslength %u",
                 frame._length, static_cast<unsigned>(sliceOffset));
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, VcmTraceId(id_),
                 "#slice_header# just have sps/pps:%d", 1);
      return true;
    }
  }
  // Without an SPS the width of the frame number is unknown and the slice header can't be read.
  if (spsParsed_ == 0) {
    ++noSpsCount_;
    const int64_t now = NowMs();
    if (now - lastNoSpsReportMs_ > kGenDecReportIntervalMs &&
        (codecType_ >= 9 && codecType_ <= 14 && codecType_ != 13)) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, VcmTraceId(id_),
                 "%s %s %s no sps/pps can not be deocde, continus times:%d", kTagBsDec,
                 kTagNotSmthDec, kTagJamRcv, noSpsCount_);
      noSpsCount_ = 0;
      lastNoSpsReportMs_ = now;
    }
    return false;
  }
  return CanBeDecodedSlice(frame, engineType, sliceOffset);
}

bool VCMGenericDecoder::CanBeDecodedSlice(const VCMEncodedFrame& frame, int32_t engineType,
                                          int32_t sliceOffset) {
  (void)sliceOffset;
  uint32_t firstMb = 0;
  uint32_t frameNum = 0;
  // H.264 codes this width as its value minus 4, which is the form passed here.
  const int32_t parsed = DecodeSliceHeader(frame._buffer, static_cast<int32_t>(frame._length),
                                           log2MaxFrameNum_ - 4, spsParsed_ != 0, &firstMb,
                                           &frameNum);
  bool ok = false;
  // The highest frame number before it wraps: a width of 4 bits gives 15. The range test keeps the
  // shift within a signed 32-bit int.
  const int32_t maxFrameNum = log2MaxFrameNum_ > 0 && log2MaxFrameNum_ < 31
                                  ? (1 << log2MaxFrameNum_) - 1
                                  : 0;
  // A usable header must parse, start at macroblock 0 and have a width of at least 4, the smallest
  // H.264 allows. If not, the answer is false and the counters don't move.
  if (parsed != 0 || firstMb != 0 || log2MaxFrameNum_ <= 3) {
    if (parsed != 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, VcmTraceId(id_),
                 "#slice_header# parse slice header failed!!");
    }
    if (engineType != kEngineFrameDelta) idrFlag_ = 0;
  } else {
    const int32_t fm = static_cast<int32_t>(frameNum);
    // A key frame is accepted with any number. An AltRef frame must follow lastFm_ by one,
    // wrapping from maxFrameNum to 0; other types may also repeat lastFm_. With lastFm_ 15 and a
    // maximum of 15, number 0 suits both, 15 suits only the other types and 2 suits neither.
    if (frame._frameType == kCodecFrameKey) {
      ok = true;
    } else if (engineType == kEngineFrameAltRef) {
      ok = fm == lastFm_ + 1 || (fm == 0 && lastFm_ == maxFrameNum);
    } else {
      ok = fm == lastFm_ || fm == lastFm_ + 1 || (fm == 0 && lastFm_ == maxFrameNum);
    }
    if (ok) {
      tempLastFm_ = fm;
      // Only key and AltRef frames move lastFm_. Frames in between are compared with that same
      // base, so several in a row may carry lastFm_ + 1. tempLastFm_ follows each accepted frame.
      if (engineType == kEngineFrameAltRef || frame._frameType == kCodecFrameKey) lastFm_ = fm;
    }
  }
  OXEV_TRACE(kVcmTraceTypeStatus, kTraceInfo, VcmTraceId(id_),
             "#slice_header# checkCanBeDecode iRet %d TimeStamp %u frametype %u firstMbslice %d "
             "frameNum %d tempLastFm %d LastFm %d MaxFrameNum %d bDecoded %d",
             ok ? 1 : 0, frame._timeStamp, static_cast<unsigned>(engineType),
             static_cast<int>(firstMb), static_cast<int>(frameNum), tempLastFm_, lastFm_,
             maxFrameNum, keyFrameDecoded_);
  return ok;
}

}  // namespace oxe_engine
