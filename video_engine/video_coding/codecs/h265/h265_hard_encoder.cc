/*
 * Drives a hardware H.265 compression session and turns its samples into a start-code byte stream
 * for the registered callback. Raw I420 images are copied into a staging pixel buffer and encoded
 * on a serial queue while the caller waits for a limited time; ready pixel buffers go to the
 * session on the caller's thread. Output returns on the session's callback, which moves the work
 * to a callback queue where parameter sets and units are written. Settings, session changes and
 * input run under one lock, while the output path takes no lock and talks to the input side
 * through atomics. Failures, lost output and long silence set flags that the next input frame acts
 * on, by forcing a key frame or building a new session.
 */
#include "video_engine/video_coding/codecs/h265/h265_hard_encoder.h"

#include <algorithm>
#include <cstring>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace hw = platform::codec;
namespace gfx = platform::graphics;

// Every trace of this driver passes -1 as the third trace argument, so callers give only type,
// level and text.
#define H265HE_TRACE(type, level, ...) OXEV_TRACE((type), (level), -1, __VA_ARGS__)

namespace {

constexpr int kH265HeTypeError = 2;
constexpr int kH265HeTypeModule = 4;
constexpr char kH265HeEncodingQueue[] = "265 encoding queue";
constexpr char kH265HeCallbackQueue[] = "265 encode callback queue";
constexpr char kH265HeDeleteQueue[] = "265 encode delete queue";
// Presentation times count in millionths of a second, so one second of input is 1000000 units.
constexpr int32_t kH265HeTimescale = 1000000;
// Lowest system major version on which setSessionParameters sets the speed-over-quality key; the
// key must also have been found by name.
constexpr int32_t kH265HeSpeedSystemMajor = 14;

// -1 until the first frame-rate setting of the process, then 1 while the
// session takes a base-layer rate, 0 for good once one refused it.
std::atomic<int32_t> g_h265HierarchicalLayers{-1};

// False for -1 as well as for 0, so a question asked before the first frame-rate setting of the
// process answers no.
bool H265HeLayersSupported() { return g_h265HierarchicalLayers.load() == 1; }

// The speed-over-quality key, looked up once by its exported name, else by
// its text.
int32_t H265HeSpeedKey() {
  // A function-local static is initialised once even when several threads arrive together. The
  // result stays negative if neither name is known, and setSessionParameters then leaves the
  // property alone.
  static const int32_t key = [] {
    const int32_t bySymbol =
        hw::HwPropertyKeyFromName("kVTCompressionPropertyKey_PrioritizeEncodingSpeedOverQuality");
    return bySymbol >= 0 ? bySymbol : hw::HwPropertyKeyFromName("PrioritizeEncodingSpeedOverQuality");
  }();
  return key;
}

}  // namespace

// A raw frame's trip to the encoding queue, shared by the waiting driver and
// the queued task so that either may leave first.
struct H265EncodeHandOff {
  // The first reference is the driver's. HandOffAndWait adds one for each task it posts, and
  // whoever drops the last one frees the record.
  std::atomic<int32_t> references{1};
  // Starts at 0, so the driver blocks until the task signals. The task holds a reference of its
  // own while signalling.
  platform::DispatchSemaphore* semaphore = nullptr;
  // Session and buffer are retained for the task before posting. The task releases both, so the
  // driver may drop its own session while the task is still running.
  hw::HwCompressionSession* session = nullptr;
  gfx::PixelBuffer* buffer = nullptr;
  hw::HwTime presentation;
  bool forceKeyFrame = false;
  // Not owned by the record: the task only passes it to the session. The driver takes it back if
  // posting fails or the session refuses the frame.
  H265FrameMetadata* metadata = nullptr;
  // Result of the encode call. It is stored before the semaphore is signalled, so the driver may
  // read it after a wait that succeeded.
  std::atomic<int32_t> status{0};
  std::atomic<int32_t> done{kH265HardEncodePending};
  // Time of posting, from which the task works out how long it sat in the queue.
  int64_t postedMs = 0;
};

namespace {

// Returns either a complete record or null; when the semaphore can't be created the half-built
// record is deleted here.
H265EncodeHandOff* H265HeNewHandOff() {
  auto* handOff = new (std::nothrow) H265EncodeHandOff;
  if (handOff == nullptr) return nullptr;
  handOff->semaphore = platform::DispatchSemaphoreCreate(0);
  if (handOff->semaphore == nullptr) {
    delete handOff;
    return nullptr;
  }
  return handOff;
}

void H265HeDropHandOff(H265EncodeHandOff* handOff) {
  // fetch_sub returns the value before the subtraction, so 1 marks the last holder. Null is
  // accepted because the destructor may run before a first raw frame made a record.
  if (handOff != nullptr && handOff->references.fetch_sub(1) == 1) {
    platform::DispatchSemaphoreRelease(handOff->semaphore);
    delete handOff;
  }
}

// The encoding queue's task: encodes unless the caller gave up on it.
void H265HeEncodeTask(void* context) {
  auto* handOff = static_cast<H265EncodeHandOff*>(context);
  // Kept in a local with its own reference: once the record is dropped below it may be freed, yet
  // the semaphore must still be there to be signalled.
  platform::DispatchSemaphore* semaphore = handOff->semaphore;
  platform::DispatchSemaphoreRetain(semaphore);
  // The driver waits for the same kH265HardEncodeWaitMs. A task that starts later than that
  // belongs to a frame already given up, perhaps with its session replaced, so it encodes nothing
  // and only cleans up.
  if (platform::os::ClockNowMs() - handOff->postedMs > kH265HardEncodeWaitMs) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encodersession:%p,encode input timeout, return",
                 static_cast<void*>(handOff->session));
  } else {
    // Passed to the session only when a key frame is forced; otherwise the session gets null and
    // picks the frame type itself.
    hw::HwFrameProperties properties;
    properties.force_key_frame = true;
    handOff->status.store(hw::HwCompressionSessionEncodeFrame(
        handOff->session, handOff->buffer, handOff->presentation, hw::kHwTimeInvalid,
        handOff->forceKeyFrame ? &properties : nullptr, handOff->metadata, nullptr));
  }
  // Gives back the references HandOffAndWait took for this task. The pointers are cleared because
  // the record is reused for the next frame.
  hw::HwCompressionSessionRelease(handOff->session);
  handOff->session = nullptr;
  gfx::PixelBufferRelease(handOff->buffer);
  handOff->buffer = nullptr;
  handOff->done.store(0);
  // The record is left before the waiter wakes: it may reuse it at once.
  H265HeDropHandOff(handOff);
  // Works through the local pointer, since handOff may no longer exist at this point.
  platform::DispatchSemaphoreSignal(semaphore);
  platform::DispatchSemaphoreRelease(semaphore);
}

// A flush or a destruction on the delete queue.
struct H265HeSessionJob {
  // One reference for the poster and one for the task, because a poster that times out leaves
  // while the task still uses the job.
  std::atomic<int32_t> references{2};
  platform::DispatchSemaphore* semaphore = nullptr;
  hw::HwCompressionSession* session = nullptr;
  std::atomic<int32_t> status{0};
};

// Called by poster and task in either order; the second caller frees the semaphore and the job.
void H265HeDropJob(H265HeSessionJob* job) {
  if (job->references.fetch_sub(1) == 1) {
    platform::DispatchSemaphoreRelease(job->semaphore);
    delete job;
  }
}

// Same order as in the encoding task: hold the semaphore, drop the job, then signal. Signalling
// through the job after dropping it could touch freed memory if the poster had already timed out.
void H265HeFinishJob(H265HeSessionJob* job) {
  platform::DispatchSemaphore* semaphore = job->semaphore;
  platform::DispatchSemaphoreRetain(semaphore);
  H265HeDropJob(job);
  platform::DispatchSemaphoreSignal(semaphore);
  platform::DispatchSemaphoreRelease(semaphore);
}

void H265HeFlushTask(void* context) {
  auto* job = static_cast<H265HeSessionJob*>(context);
  // Up to now, in whole seconds: every pending frame.
  job->status.store(hw::HwCompressionSessionCompleteFrames(
      job->session, hw::HwTimeMake(platform::os::ClockNowMs() / 1000, 1)));
  // Matches the retain in H265HeRunJob. The driver's own reference is separate and is released by
  // deleteSession.
  hw::HwCompressionSessionRelease(job->session);
  H265HeFinishJob(job);
}

void H265HeDestroyTask(void* context) {
  auto* job = static_cast<H265HeSessionJob*>(context);
  // Traced before and after the invalidation, so a session that hangs in it shows a start without
  // an end.
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "start delete freezeSession:%p", static_cast<void*>(job->session));
  hw::HwCompressionSessionInvalidate(job->session);
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "end delete freezeSession:%p", static_cast<void*>(job->session));
  hw::HwCompressionSessionRelease(job->session);
  H265HeFinishJob(job);
}

// Posts `task` over a retained `session` to `queue` and waits at most
// `waitMs`; true when it finished in time (its status in *status).
bool H265HeRunJob(platform::SerialQueue* queue, void (*task)(void*),
                  hw::HwCompressionSession* session, int64_t waitMs, int32_t* status) {
  // False covers three cases: no memory, a refused post and a timeout. *status is left untouched
  // in all of them, so callers set it beforehand or ignore it.
  auto* job = new (std::nothrow) H265HeSessionJob;
  if (job == nullptr) return false;
  job->semaphore = platform::DispatchSemaphoreCreate(0);
  if (job->semaphore == nullptr) {
    delete job;
    return false;
  }
  // The task gets its own reference, so after a timeout the caller can release the session without
  // pulling it away from the running task.
  hw::HwCompressionSessionRetain(session);
  job->session = session;
  if (platform::SerialQueueAsync(queue, task, job) != platform::kQueueOk) {
    // The task will never run, so its share is undone here: the session reference is released and
    // the count is set to 1, which makes the drop below free the job.
    hw::HwCompressionSessionRelease(session);
    job->references.store(1);
    H265HeDropJob(job);
    return false;
  }
  const bool finished = platform::DispatchSemaphoreWait(job->semaphore, waitMs) == platform::kQueueOk;
  // The status is read only after the signal; after a timeout the task might still be about to
  // write it.
  if (finished) *status = job->status.load();
  H265HeDropJob(job);
  return finished;
}

// Runs on the callback queue. Driver and sample are read out first because vtCallback returns the
// metadata to the pool, where the next frame may take it. The final release matches the retain
// made in vtCallbackFunction.
void H265HeRunConversion(void* context) {
  auto* metadata = static_cast<H265FrameMetadata*>(context);
  auto* driver = static_cast<H265_Applehard_Encoder_Driver*>(metadata->driver);
  hw::HwSampleBuffer* sample = metadata->sample;
  driver->vtCallback(metadata, sample);
  hw::HwSampleBufferRelease(sample);
}

}  // namespace

void H265_Applehard_Encoder_Driver::ResetProcessStateForTesting() {
  // Back to "not tried yet": the next frame-rate setting with a session assumes layers again, even
  // if an earlier session refused them.
  g_h265HierarchicalLayers.store(-1);
}

H265_Applehard_Encoder_Driver::H265_Applehard_Encoder_Driver()
    : lock_(CriticalSectionWrapper::Create()),
      encodingQueue_(platform::SerialQueueCreate(kH265HeEncodingQueue)),
      callbackQueue_(platform::SerialQueueCreate(kH265HeCallbackQueue)),
      deleteQueue_(platform::SerialQueueCreate(kH265HeDeleteQueue)) {
  // Room for eight distinct error codes without a reallocation; NoteEncodeError stores each code
  // once.
  encodeErrors_.reserve(8);
}

// The order matters. The stop flag goes up first, so output that the flush pushes out is returned
// to the pool instead of being converted. The session goes next, then the output buffer, and the
// lock and queues last, because the earlier steps use them.
H265_Applehard_Encoder_Driver::~H265_Applehard_Encoder_Driver() {
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, ~H265_Applehard_Encoder_Driver",
               static_cast<void*>(this));
  stopped_.store(1);
  {
    // The scope ends before Release, which takes the lock itself.
    CriticalSectionScoped lock(lock_);
    deleteSession();
  }
  Release();
  // The output buffer is used by conversions on this queue. Freeing it from a synchronous task on
  // the same serial queue lets conversions queued earlier finish first.
  platform::SerialQueueSync(callbackQueue_, [](void* self) {
    auto* driver = static_cast<H265_Applehard_Encoder_Driver*>(self);
    CodecFree(driver->encodedImage_._buffer);
    driver->encodedImage_._buffer = nullptr;
    driver->encodedImage_._size = 0;
  }, this);
  for (int32_t error : encodeErrors_) {
    ReportOpsMsg(kHardCodecOpsTag, "VTCompressionSessionEncodeFrame error %d", error);
  }
  // Drops the driver's reference only; a task that is still running keeps the record alive and
  // frees it when it ends.
  H265HeDropHandOff(handOff_);
  delete lock_;
  platform::SerialQueueRelease(encodingQueue_);
  platform::SerialQueueRelease(callbackQueue_);
  platform::SerialQueueRelease(deleteQueue_);
}

int32_t H265_Applehard_Encoder_Driver::CheckSettings(const VideoCodec* settings,
                                                     int32_t numberOfCores) {
  // The general checks come first, and the settings are read here only once they have passed. A
  // frame rate equal to kH265HardMaxFrameRate is still accepted.
  const int32_t checked = CheckHardEncoderSettings(settings, numberOfCores);
  if (checked != OXE_VIDEO_CODEC_OK) return checked;
  if (settings->maxFramerate > kH265HardMaxFrameRate) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "maxFramerate:%d > theLimition:%d",
                 settings->maxFramerate, static_cast<int>(kH265HardMaxFrameRate));
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  return OXE_VIDEO_CODEC_OK;
}

// True when the stored values already match and the last data-rate limit was accepted. The aligned
// rate is compared too: with two layers and a maximum of 15 it is 16, so the answer is no and
// InitEncode sets the parameters again on the existing session.
bool H265_Applehard_Encoder_Driver::NothingDiffers(const VideoCodec& s) const {
  return dataRateFlag_ != 0 && bitRate_ == s.startBitrate * 1000 &&
         frameRate_ == s.maxFramerate && alignedFrameRate_ == s.maxFramerate &&
         maxFrameRate_ == s.maxFramerate && keyFrameInterval_ == s.keyIntervalFrames &&
         encWidth_ == s.width && encHeight_ == s.height && maxBitRate_ == s.maxBitrate * 1000;
}

// Bit rates arrive in kilobits and are kept in bits per second. InitEncode calls this only after
// it has compared the new size with the old one, since that comparison needs the values
// overwritten here.
void H265_Applehard_Encoder_Driver::StoreSettings(const VideoCodec& s) {
  bitRate_ = s.startBitrate * 1000;
  frameRate_ = s.maxFramerate;
  maxFrameRate_ = s.maxFramerate;
  // Kept at 1 or more for a zero maximum. setEncodeFrameRate replaces the value when the session's
  // parameters are set.
  alignedFrameRate_ = s.maxFramerate != 0 ? s.maxFramerate : 1;
  keyFrameInterval_ = s.keyIntervalFrames;
  profile_ = kH264ProfileBaseline;  // selects HEVC Main
  inputWidth_ = s.width;
  inputHeight_ = s.height;
  encWidth_ = s.width;
  encHeight_ = s.height;
  maxBitRate_ = s.maxBitrate * 1000;
  isData_ = s.bIsData != 0;
  quality_ = s.codecSpecific.H265.eQuality;
  speedPreference_ = s.eEffectPriority;
  layerNum_ = kH265HardLayers;
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
               "encoder:%p, width:%d,height:%d, encWidth:%d, encHeight:%d,layer Num:%d, "
               "maxFramerate:%d,bIsData:%d",
               static_cast<void*>(this), s.width, s.height, s.width, s.height,
               static_cast<int>(layerNum_), s.maxFramerate, s.bIsData);
}

// Takes one of three ways: returns at once if nothing differs, sets parameters on the running
// session if the size is unchanged, or builds a new session. A refused data-rate limit also leads
// to a new session, because dataRateFlag_ is then 0.
int32_t H265_Applehard_Encoder_Driver::InitEncode(const VideoCodec* settings,
                                                  int32_t numberOfCores, uint32_t) {
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "InitEncode:%p", static_cast<void*>(this));
  CriticalSectionScoped lock(lock_);
  const int32_t checked = CheckSettings(settings, numberOfCores);
  if (checked != OXE_VIDEO_CODEC_OK) return checked;
  if (session_ != nullptr && NothingDiffers(*settings)) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "InitEncode end.");
    return OXE_VIDEO_CODEC_OK;
  }
  // Decided before StoreSettings runs; afterwards the stored size would equal the new one and a
  // size change would go unseen.
  const bool stays = settings->width == encWidth_ && settings->height == encHeight_ &&
                     session_ != nullptr && dataRateFlag_ != 0;
  if (!stays) {
    if (session_ != nullptr) deleteSession();
    const int32_t released = ReleaseLocked();
    if (released < 0) {
      H265HE_TRACE(kH265HeTypeModule, kTraceWarning, "encoder:%p, h265 enc release failed!",
                   static_cast<void*>(this));
      return released;
    }
  }
  // Must come before createSession and setSessionParameters, which read the size, rates and
  // profile from the members.
  StoreSettings(*settings);
  if (!stays) {
    // A new session starts with fresh counts. Clearing createFailures_ also lets a driver that
    // CheckServiceable had put out of service try again.
    noOutputRestarts_ = 0;
    createFailures_ = 0;
    presentationClock_ = 0.0;
    countedFrames_ = 0;
    droppedOutput_ = 0;
    if (createSession() < 0) {
      H265HE_TRACE(kH265HeTypeModule, kTraceKeyError, "encoder:%p, createSession failed",
                   static_cast<void*>(this));
      return OXE_VIDEO_CODEC_ERROR;
    }
  }
  if (setSessionParameters(session_) < 0) {
    H265HE_TRACE(kH265HeTypeModule, kTraceKeyError, "encoder:%p,setSessionParameters failed",
                 static_cast<void*>(this));
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Expects session_ to be null already: a success overwrites the pointer without releasing it, so
// callers delete the old session first. `this` is registered as the callback's context, which is
// why the destructor gets rid of the session before anything else.
int32_t H265_Applehard_Encoder_Driver::createSession() {
  hw::HwCompressionSession* session = nullptr;
  const int32_t status = hw::HwCompressionSessionCreateWithOutput(
      static_cast<int32_t>(encWidth_), static_cast<int32_t>(encHeight_), hw::kHwCodecH265,
      vtCallbackFunction, this, &session);
  if (status != hw::kHwStatusOk) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p,VVTCompressionSessionCreate error %d",
                 static_cast<void*>(this), status);
    // A later success doesn't reset this count; InitEncode does when it builds a new session.
    // Failures spread over a long run therefore add up to the limit in CheckServiceable.
    ++createFailures_;
  } else {
    session_ = session;
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
                 "encoder:%p, VVTCompressionSessionCreate  Success:%p, width:%d, height:%d",
                 static_cast<void*>(this), static_cast<void*>(session),
                 static_cast<int>(encWidth_), static_cast<int>(encHeight_));
  }
  // Zero tells the watchdog that silence hasn't been timed yet, so a new session gets a full
  // period from its first input.
  lastOutputMs_ = 0;
  return status;
}

// Presentation times advance at the aligned rate, not the real one, so the bit rate must grow by
// the same ratio. Example: 1000000 bit/s at 10 frames per second with an aligned rate of 30
// becomes 3000000, unless the cap is lower. Ten frames then fill a third of a second of session
// time and still take about 1000000 bits.
uint32_t H265_Applehard_Encoder_Driver::ScaledBitRate(uint32_t bitRate) const {
  if (frameRate_ == 0) return 0;
  // The product is formed in 64 bits because a bit rate times a frame rate can pass 32 bits; the
  // cap is applied before narrowing.
  const uint64_t scaled = static_cast<uint64_t>(bitRate) * alignedFrameRate_ / frameRate_;
  return static_cast<uint32_t>(std::min<uint64_t>(scaled, kH265HardMaxSessionBitRate));
}

// Tells the session the expected rate and, with layers, the base-layer rate, and updates
// alignedFrameRate_ on the way. Bit rates and presentation times are computed from that member, so
// this must run before them. Without a session it reports success and leaves the aligned rate
// alone.
int32_t H265_Applehard_Encoder_Driver::setEncodeFrameRate(hw::HwCompressionSession* session,
                                                          uint32_t frameRate) {
  if (session == nullptr) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,set frameRate:%d failed,session is null",
                 static_cast<void*>(this), static_cast<int>(frameRate));
    return OXE_VIDEO_CODEC_OK;
  }
  int32_t unknown = -1;
  // Only a value of -1 is turned into 1. Once a session has refused the base-layer rate the value
  // is 0, and this exchange leaves it so.
  if (g_h265HierarchicalLayers.compare_exchange_strong(unknown, 1)) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,iOS default supportHierarchicalLayer true",
                 static_cast<void*>(this));
  }
  uint32_t rate = frameRate;
  uint32_t baseLayerRate = 0;
  const bool layers = H265HeLayersSupported();
  if (layers) {
    // The maximum rate, raised to the next multiple of the layer count.
    rate = layerNum_ * ((maxFrameRate_ + layerNum_ - 1) / layerNum_);
    // Example with four layers and a maximum of 25: (25 + 3) / 4 is 7, so the rate becomes 28 and
    // the base layer gets 7. The requested frameRate plays no part while layers are in use; it
    // enters through ScaledBitRate instead.
    baseLayerRate = rate / layerNum_;
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
                 "encoder:%p, getAlignFrameRat, newFrameRate:%d, baseLayerFrameRate:%d, m_layerNum:%d",
                 static_cast<void*>(this), static_cast<int>(rate), static_cast<int>(baseLayerRate),
                 static_cast<int>(layerNum_));
  }
  // Stored whether or not the session accepts the rate below.
  alignedFrameRate_ = rate;
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,width:%d,height:%d,set apple H265 frameRate %d",
               static_cast<void*>(this), static_cast<int>(encWidth_), static_cast<int>(encHeight_),
               static_cast<int>(rate));
  const int32_t status = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyExpectedFrameRate,
                                                             hw::HwNumber(rate));
  if (status != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError,
                 "encoder:%p,VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d",
                 static_cast<void*>(this), status);
  }
  if (layers) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,set apple H265 baseLayer frameRate: %d",
                 static_cast<void*>(this), static_cast<int>(baseLayerRate));
    const int32_t base = hw::HwCompressionSessionSetProperty(
        session, hw::kHwPropertyBaseLayerFrameRate, hw::HwNumber(baseLayerRate));
    if (base != 0) {
      // Turns layers off for the whole process, not just for this driver. The refusal isn't
      // returned to the caller; the result speaks only for the expected frame rate.
      g_h265HierarchicalLayers.store(0);
      H265HE_TRACE(kH265HeTypeError, kTraceError,
                   "encoder:%p,VTSessionSetProperty kVTCompressionPropertyKey_BaseLayerFrameRate error %d",
                   static_cast<void*>(this), base);
    }
  }
  return status;
}

// Sets an average and a hard limit. The returned status is the average's; the limit's outcome is
// kept in dataRateFlag_. `bitRate` is the value already scaled for the session, while bitRate_
// stays the requested one.
int32_t H265_Applehard_Encoder_Driver::setEncodeBitRate(hw::HwCompressionSession* session,
                                                        uint32_t bitRate) {
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
               "encoder:%p,width:%d,height:%d, set apple H265 BitRate %u,avbitRate:%u",
               static_cast<void*>(this), static_cast<int>(encWidth_), static_cast<int>(encHeight_),
               bitRate, bitRate_);
  const int32_t status = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyAverageBitRate,
                                                             hw::HwNumber(bitRate));
  if (status != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError,
                 "encoder:%p,VTSessionSetProperty kVTCompressionPropertyKey_AverageBitRate error %d,newBitRate %u",
                 static_cast<void*>(this), status, bitRate);
  }
  // A ceiling equal to the average, in bytes per second.
  const int32_t limits = hw::HwCompressionSessionSetProperty(
      session, hw::kHwPropertyDataRateLimits, hw::HwDataRateLimit(bitRate / 8, 1));
  // Read by InitEncode: while this is 0 the session doesn't count as reusable, so the next
  // initialisation replaces it.
  dataRateFlag_ = limits == 0 ? 1 : 0;
  if (limits != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError,
                 "encoder:%p, VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,"
                 "newBitRate %u, bitRateLimit %u",
                 static_cast<void*>(this), limits, bitRate, bitRate / 8);
  } else {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, set apple H265 BitRateLimited %u",
                 static_cast<void*>(this), bitRate / 8);
  }
  return status;
}

// Lowers the session's rate around a forced key frame. With two layers, 1000000 bit/s, a frame
// rate of 15 and an aligned rate of 16, this gives 0.72 * 1000000 * 16 / 15, about 768000.
// bitRate_ isn't changed, so RestoreScaledBitRate can go back to the normal rate.
void H265_Applehard_Encoder_Driver::LimitKeyFrameBitRate() {
  const double coefficient = layerNum_ == 4 ? 0.9 : (layerNum_ == 2 ? 0.72 : 1.0);
  double limited = frameRate_ != 0
                       ? coefficient * bitRate_ * alignedFrameRate_ / static_cast<double>(frameRate_)
                       : 0.0;
  // Clamped while still a double, because converting a value outside the range of uint32_t would
  // be undefined.
  if (limited > kH265HardMaxSessionBitRate) limited = kH265HardMaxSessionBitRate;
  const uint32_t adjusted = static_cast<uint32_t>(limited);
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
               "encoder:%p,LimitKeyFrameBitRate: keyFrameBitRateCoef:%f,adjustBitrate:%u,m_bitrate:%u",
               static_cast<void*>(this), coefficient, adjusted, bitRate_);
  setEncodeBitRate(session_, adjusted);
}

// Applies the stored settings to a session. A refused property is traced and the rest still
// follow; the result is that of the final prepare call. A null session returns an error, so
// callers that add this to the create status see a failure.
int32_t H265_Applehard_Encoder_Driver::setSessionParameters(hw::HwCompressionSession* session) {
  if (session == nullptr) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,setSessionParameters session error",
                 static_cast<void*>(this));
    return hw::kHwStatusParameterError;
  }
  void* self = static_cast<void*>(this);
  int32_t s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyMaxKeyFrameInterval,
                                                  hw::HwNumber(keyFrameInterval_));
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,set apple H265 iFrameInterval %ld", self,
               static_cast<long>(keyFrameInterval_));
  if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p,VTSessionSetProperty kVTCompressionPropertyKey_MaxKeyFrameInterval error %d", self, s);
  // Comes before the bit rate, which is scaled by the aligned rate set here, and before the
  // quality step, which asks whether layers were accepted.
  setEncodeFrameRate(session, frameRate_);
  // With reordering off, frames come out in input order and the session needn't hold one back to
  // wait for a later one.
  s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyAllowFrameReordering, hw::HwNumber(0));
  if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTSessionSetProperty kVTCompressionPropertyKey_AllowFrameReordering error %d", self, s);
  setEncodeBitRate(session, ScaledBitRate(bitRate_));
  s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyRealTime, hw::HwNumber(1));
  if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTSessionSetProperty kVTCompressionPropertyKey_RealTime error %d", self, s);
  hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyMaxFrameDelayCount, hw::HwNumber(0));
  // StoreSettings stores the baseline value, which selects HEVC Main here.
  s = hw::HwCompressionSessionSetProperty(
      session, hw::kHwPropertyProfileLevel,
      hw::HwNumber(profile_ == kH264ProfileBaseline ? hw::kHwProfileHevcMain : hw::kHwProfileHevcMain10));
  if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTSessionSetProperty kVTCompressionPropertyKey_ProfileLevel error %d", self, s);
  if (isData_ && H265HeLayersSupported()) {
    // Quality 2 maps to 0.5, 1 to 0.25 and any other value to 0.75. It applies only to data
    // content and only while layers are in use.
    const double quality = quality_ == 2 ? 0.5 : (quality_ == 1 ? 0.25 : 0.75);
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, VTSessionSetProperty kVTCompressionPropertyKey_Quality :%d", self, quality_);
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyQuality, hw::HwReal(quality));
    if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTSessionSetProperty kVTCompressionPropertyKey_Quality error %d", self, s);
  }
  if (hw::HwCodecSystemMajorVersion() >= kH265HeSpeedSystemMajor && H265HeSpeedKey() >= 0) {
    // 1 puts speed first and is chosen only for the smooth effect priority; other priorities set 0
    // explicitly.
    const int64_t prefer = speedPreference_ == kEffectPrioritySmooth ? 1 : 0;
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,test VTSessionSetProperty kVTCompressionPropertyKey_PrioritizeEncodingSpeedOverQuality:%d", self, static_cast<int>(prefer));
    s = hw::HwCompressionSessionSetProperty(session, static_cast<hw::HwPropertyKey>(H265HeSpeedKey()), hw::HwNumber(prefer));
    if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p,VTSessionSetProperty kVTCompressionPropertyKey_PrioritizeEncodingSpeedOverQuality error %d", self, s);
  }
  s = hw::HwCompressionSessionPrepareToEncodeFrames(session);
  if (s != 0) H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTSessionSetProperty VTCompressionSessionPrepareToEncodeFrames error %d", self, s);
  return s;
}

// Flushes the session, then invalidates and releases it. All callers hold lock_, and the flush
// makes the session deliver its pending output, so the output callback must never wait for that
// lock. The flush runs on the delete queue so that a stuck session costs at most
// kH265HardFlushWaitMs.
int32_t H265_Applehard_Encoder_Driver::deleteSession() {
  if (session_ == nullptr) return OXE_VIDEO_CODEC_OK;
  void* self = static_cast<void*>(this);
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, compressionSession:%p,deleteSession --> start ",
               self, static_cast<void*>(session_));
  int32_t status = 0;
  // A job that couldn't be created or posted also lands here and is handled like a timeout.
  if (!H265HeRunJob(deleteQueue_, H265HeFlushTask, session_, kH265HardFlushWaitMs, &status)) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,encode deleteSession timeout", self);
    // A stuck flush keeps its queue: the next one gets a fresh queue.
    platform::SerialQueueRelease(deleteQueue_);
    // With the status at 0 the code below still invalidates and releases the session. A flush that
    // is still running holds its own reference.
    deleteQueue_ = platform::SerialQueueCreate(kH265HeDeleteQueue);
    status = 0;
  }
  if (status != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTCompressionSessionCompleteFrames  delete %d", self, status);
  }
  // The session is already invalid, so it is only released and not invalidated a second time.
  if (status == hw::kHwStatusInvalidSession) {
    hw::HwCompressionSessionRelease(session_);
    session_ = nullptr;
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, compressionSession:null,deleteSession --> end", self);
    return status;
  }
  if (status == 0) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, VTCompressionSessionCompleteFrames  Success", self);
  }
  hw::HwCompressionSessionInvalidate(session_);
  hw::HwCompressionSessionRelease(session_);
  session_ = nullptr;
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, compressionSession:null,deleteSession --> end", self);
  return status;
}

// Used after an encode call timed out, when a flush could block as well. If the destruction is
// still running when the wait ends, it occupies the delete queue; a later deleteSession then times
// out behind it and replaces that queue.
void H265_Applehard_Encoder_Driver::deleteSessionAndNotWaiting() {
  if (session_ == nullptr) return;
  void* self = static_cast<void*>(this);
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
               "encoder:%p, compressionSession:%p,deleteSessionAndNotWaiting --> start ", self,
               static_cast<void*>(session_));
  int32_t unused = 0;
  // The session may be stuck: it is never flushed, and is given up whether
  // or not its destruction finished in time.
  H265HeRunJob(deleteQueue_, H265HeDestroyTask, session_, kH265HardDestroyWaitMs, &unused);
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
               "encoder:%p, compressionSession:%p,deleteSessionAndNotWaiting --> end ", self,
               static_cast<void*>(session_));
  // Releases the driver's reference only; a destruction task that is still running has its own.
  hw::HwCompressionSessionRelease(session_);
  session_ = nullptr;
}

// Builds a session from the stored settings. The caller holds the lock and has already deleted the
// old session. If creation fails, session_ is null and the parameter step adds its own error.
int32_t H265_Applehard_Encoder_Driver::ResetInternal() {
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, ResetInternal", static_cast<void*>(this));
  ReleaseLocked();
  const int32_t created = createSession();
  return created + setSessionParameters(session_);
}

// Frees the staging buffer but not the session. For callers that already hold lock_; StageRawImage
// makes a new buffer when the next raw image arrives.
int32_t H265_Applehard_Encoder_Driver::ReleaseLocked() {
  gfx::PixelBufferRelease(staging_);
  staging_ = nullptr;
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265_Applehard_Encoder_Driver::Release() {
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, Release", static_cast<void*>(this));
  CriticalSectionScoped lock(lock_);
  return ReleaseLocked();
}

// Replaces the session using the settings from the last InitEncode or SetRates. The failure and
// silence counters carry on.
int32_t H265_Applehard_Encoder_Driver::Reset() {
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, Reset", static_cast<void*>(this));
  CriticalSectionScoped lock(lock_);
  deleteSession();
  return ResetInternal();
}

int32_t H265_Applehard_Encoder_Driver::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  // Swapped without the lock: the callback queue loads the pointer for each output, so a change
  // takes effect with the next sample.
  callback_.store(callback);
  return OXE_VIDEO_CODEC_OK;
}

void H265_Applehard_Encoder_Driver::RegisterHardEncoderErrorCallback(HardEncoderErrorCallback* callback) {
  errorCallback_.store(callback);
}

int32_t H265_Applehard_Encoder_Driver::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  // Takes no lock, so a caller isn't held up by a frame that is being encoded.
  if (statistics == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  statistics->width = encWidth_;
  statistics->height = encHeight_;
  statistics->byteCount = totalBytes_.load();
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265_Applehard_Encoder_Driver::IsReferenceFrame(const EncodedImage&) { return 0; }

// Takes kilobits per second and a frame rate from 1 to the configured maximum, or kKeepFrameRate
// to leave the rate alone. If the session refuses a value, the stored rates go back to the old
// ones and needReset_ makes the next frame build a session from them.
int32_t H265_Applehard_Encoder_Driver::SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) {
  CriticalSectionScoped lock(lock_);
  if (newFrameRate == 0 || (newFrameRate != kKeepFrameRate && newFrameRate > maxFrameRate_)) {
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // Widened before multiplying so the conversion can't wrap. A maxBitRate_ of 0 means no
  // configured cap, and the 32-bit limit below still applies.
  uint64_t wanted = static_cast<uint64_t>(newBitRateKbit) * 1000;
  if (maxBitRate_ != 0 && wanted > maxBitRate_) wanted = maxBitRate_;
  const uint32_t newBitRate = static_cast<uint32_t>(std::min<uint64_t>(wanted, 0xFFFFFFFFu));
  const uint32_t oldBitRate = bitRate_;
  const uint32_t oldFrameRate = frameRate_;
  int32_t frameRateStatus = 0;
  int32_t bitRateStatus = 0;
  bool frameRateChanged = false;
  if (newFrameRate != kKeepFrameRate && newFrameRate != frameRate_) {
    // Stored first because ScaledBitRate divides by frameRate_ further down.
    frameRate_ = newFrameRate;
    frameRateStatus = setEncodeFrameRate(session_, newFrameRate);
    if (frameRateStatus != 0) {
      needReset_ = 1;
    } else {
      frameRateChanged = true;
    }
  }
  if (newBitRate == bitRate_) {
    if (frameRateChanged && H265HeLayersSupported()) {
      const uint32_t scaled = ScaledBitRate(newBitRate);
      if (scaled != newBitRate) setEncodeBitRate(session_, scaled);
    }
  } else {
    const uint32_t difference = newBitRate > bitRate_ ? newBitRate - bitRate_ : bitRate_ - newBitRate;
    // Compares in units of 16 bit/s. For a step that is a multiple of 16, a difference below the
    // step is ignored. bitRate_ keeps its old value then, so several small changes in one
    // direction add up against the last applied rate until they count.
    if (difference / 16 <= (kH265HardRateChangeStep - 1) / 16) {
      H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "bitrate not change large,not change setting,new:%u, old:%u",
                   newBitRate, bitRate_);
      if (frameRateStatus != 0) frameRate_ = oldFrameRate;
      return frameRateStatus;
    }
    bitRate_ = newBitRate;
    bitRateStatus = setEncodeBitRate(session_, ScaledBitRate(newBitRate));
    if (bitRateStatus != 0) needReset_ = 1;
  }
  const int32_t result = frameRateStatus + bitRateStatus;
  if (result != 0) {
    // Both values go back together, even if only one of them was refused, so that the rebuilt
    // session starts from a pair that was in use before.
    bitRate_ = oldBitRate;
    frameRate_ = oldFrameRate;
  }
  return result;
}

// Gate at the start of every encode call; it fills the outcome but calls nobody, since the lock is
// held. Too many failed creations refuse each frame until InitEncode clears the count. A long run
// of drops refuses a single frame.
bool H265_Applehard_Encoder_Driver::CheckServiceable(Outcome* outcome) {
  if (createFailures_ >= kHardSessionCreateLimit) {
    H265HE_TRACE(kH265HeTypeModule, kTraceError, "create session failed too many times, hard encoder is not active");
    outcome->result = OXE_VIDEO_CODEC_HARDWARE_UNUSABLE;
    outcome->notify = true;
    outcome->unusableReport = true;
    return false;
  }
  if (consecutiveDrops_.load() >= kH265HardDropReportRun && dropReported_.load() == 0) {
    // Marks this run of drops as reported, so later frames pass. The output callback clears the
    // mark with the next good sample, and a new run can then be reported again.
    dropReported_.store(1);
    H265HE_TRACE(kH265HeTypeModule, kTraceError, "drop count too much!");
    outcome->result = OXE_VIDEO_CODEC_ERROR;
    outcome->notify = true;
    return false;
  }
  return true;
}

int32_t H265_Applehard_Encoder_Driver::RecreateIfNeeded() {
  // A driver left without a session tries again with every frame, so failed
  // creations add up to the out-of-service report instead of every frame
  // failing quietly.
  if (needReset_ == 0 && session_ != nullptr) return OXE_VIDEO_CODEC_OK;
  // Returns at once when there is no session, which is the retry case.
  deleteSession();
  const int32_t sum = createSession() + setSessionParameters(session_);
  if (sum != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, Reset error %d", static_cast<void*>(this), sum);
  }
  // Cleared even after a failure: if no session was created, the null session_ alone brings the
  // next frame back here.
  needReset_ = 0;
  return sum;
}

// Grants a wanted key frame only if more than kH265HardKeyFrameGapMs has passed since the last
// granted one. A refused request isn't stored here, but keyFrameDropped_ stays set until a grant,
// so a lost key frame is asked for again with each following frame.
bool H265_Applehard_Encoder_Driver::DecideKeyFrame(bool due) {
  if (!due) return false;
  const int64_t now = platform::os::ClockNowMs();
  if (now - lastKeyFrameMs_ > kH265HardKeyFrameGapMs) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
                 "encoder:%p,VTSessionSetProperty kVTEncodeFrameOptionKey_ForceKeyFrame need",
                 static_cast<void*>(this));
    lastKeyFrameMs_ = now;
    keyFrameDropped_.store(0);
    return true;
  }
  H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,request KeyFrame interval  < 500ms,return",
               static_cast<void*>(this));
  return false;
}

// Times come from a running clock and not from the capture time, which travels in the metadata.
// They therefore always move forward in even steps, whatever the input's timing.
hw::HwTime H265_Applehard_Encoder_Driver::NextPresentationTime() {
  // Integer division: at 30 frames per second the step is 33333 units. After a lost output with
  // four layers it becomes 133332, which moves on by one whole layer pattern.
  double step = static_cast<double>(kH265HeTimescale / (alignedFrameRate_ != 0 ? alignedFrameRate_ : 1));
  if (H265HeLayersSupported()) {
    ++countedFrames_;
    // A lost output would put the layer pattern out of phase: skip its slot.
    if (droppedOutput_.exchange(0) != 0) step *= layerNum_;
  }
  presentationClock_ += step;
  return hw::HwTimeMake(static_cast<int64_t>(presentationClock_), kH265HeTimescale);
}

// Returns null when the pool has nothing to give, and the frame is then encoded without metadata.
// The caller fills in the timestamps; driver and sample are set when the output arrives.
H265FrameMetadata* H265_Applehard_Encoder_Driver::TakeMetadata(bool keyFrame) {
  H265FrameMetadata* metadata = metadataPool_.Take();
  if (metadata == nullptr) return nullptr;
  metadata->beforeEncTime = platform::os::ClockNowMs();
  metadata->keyFrameFlag = keyFrame ? 1 : 0;
  metadata->driver = nullptr;
  metadata->sample = nullptr;
  return metadata;
}

// Ends the lowered rate of a key frame by scaling the unchanged bitRate_ again.
void H265_Applehard_Encoder_Driver::RestoreScaledBitRate() {
  setEncodeBitRate(session_, ScaledBitRate(bitRate_));
  keyLimiting_ = 0;
}

void H265_Applehard_Encoder_Driver::NoteEncodeError(int32_t status) {
  H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTCompressionSessionEncodeFrame error %d",
               static_cast<void*>(this), status);
  // The session is rebuilt with the next frame, not here. The distinct codes are collected and
  // reported when the driver is destroyed.
  needReset_ = 1;
  if (std::find(encodeErrors_.begin(), encodeErrors_.end(), status) == encodeErrors_.end()) {
    encodeErrors_.push_back(status);
  }
}

// Called after each frame has been offered to the session. Too long without any callback marks the
// session for replacement.
void H265_Applehard_Encoder_Driver::NoOutputWatchdog() {
  const int64_t now = platform::os::ClockNowMs();
  lastInputMs_ = now;
  int64_t expected = 0;
  // Succeeds only for the first input after createSession, which left a 0. That input starts the
  // silence clock and can't trigger a restart itself.
  if (lastOutputMs_.compare_exchange_strong(expected, now)) return;
  // With <= the driver restarts once more than kH265HardSilenceRestarts before it gives up. Any
  // callback from the session, even for a dropped frame, sets the count back to 0.
  if (now - lastOutputMs_.load() > kH265HardSilenceMs && noOutputRestarts_.load() <= kH265HardSilenceRestarts) {
    H265HE_TRACE(kH265HeTypeError, kTraceError,
                 "encoder:%p, encode input with no data out for 5 sec,need restart,count:%d",
                 static_cast<void*>(this), noOutputRestarts_.load());
    needReset_ = 1;
    noOutputRestarts_.fetch_add(1);
  }
}

// A task stuck on the old queue would hold up every frame posted behind it, so later frames get a
// queue of their own.
void H265_Applehard_Encoder_Driver::ReplaceEncodingQueue() {
  platform::SerialQueueRelease(encodingQueue_);
  encodingQueue_ = platform::SerialQueueCreate(kH265HeEncodingQueue);
}

// Copies a tightly packed I420 image into the staging buffer. The caller has checked that the
// image holds enough data. The buffer is kept between frames and made anew when the size changes
// or after ReleaseLocked.
int32_t H265_Applehard_Encoder_Driver::StageRawImage(const RawImage& image) {
  const uint32_t w = image._width;
  const uint32_t h = image._height;
  void* self = static_cast<void*>(this);
  if (staging_ == nullptr || w != inputWidth_ || h != inputHeight_) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
                 "encoder:%p,orignal width = %d, height = %d,inputImage width: %d, inputImage height %d\n",
                 self, static_cast<int>(inputWidth_), static_cast<int>(inputHeight_),
                 static_cast<int>(w), static_cast<int>(h));
    inputWidth_ = w;
    inputHeight_ = h;
    gfx::PixelBufferRelease(staging_);
    staging_ = gfx::PixelBufferCreate(gfx::kPixelFormatI420, static_cast<int32_t>(w),
                                      static_cast<int32_t>(h), nullptr);
    if (staging_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
  }
  // The planes may be touched by the CPU only between this lock and the unlock below.
  if (gfx::PixelBufferLockBaseAddress(staging_) != gfx::kPixelBufferOk) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, pixelBuffer lock failed", self);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The planes follow each other without gaps. For 640 by 480 the luma takes 307200 bytes, U
  // starts at 307200 and V at 384000.
  const size_t luma = static_cast<size_t>(w) * h;
  const uint8_t* sources[3] = {image._buffer, image._buffer + luma, image._buffer + luma + luma / 4};
  const uint32_t rowBytes[3] = {w, w / 2, w / 2};
  const uint32_t rows[3] = {h, h / 2, h / 2};
  const char* failures[3] = {"memcpy yAddress failed", "memcpy uAddress failed", "memcpy vAddress failed"};
  for (size_t p = 0; p < 3; ++p) {
    uint8_t* plane = gfx::PixelBufferGetBaseAddressOfPlane(staging_, p);
    const size_t stride = gfx::PixelBufferGetBytesPerRowOfPlane(staging_, p);
    const size_t capacity = stride * static_cast<size_t>(gfx::PixelBufferGetHeightOfPlane(staging_, p));
    // If the buffer's rows are as long as the image's, the plane goes over in one copy; otherwise
    // row by row. A 640 by 480 luma plane is one copy of 307200 bytes at stride 640, but 480
    // copies of 640 bytes at stride 704. The capacity passed along shrinks with each row, so a
    // copy can't run past the plane.
    const bool packed = stride == rowBytes[p];
    const uint32_t copies = packed ? 1 : rows[p];
    const size_t bytes = packed ? static_cast<size_t>(rowBytes[p]) * rows[p] : rowBytes[p];
    for (uint32_t r = 0; r < copies; ++r) {
      if (memcpy_s(plane + r * stride, capacity - r * stride,
                   sources[p] + static_cast<size_t>(r) * rowBytes[p], bytes) != EOK) {
        H265HE_TRACE(kH265HeTypeModule, kTraceError, "%s", failures[p]);
      }
    }
  }
  if (gfx::PixelBufferUnlockBaseAddress(staging_) != gfx::kPixelBufferOk) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,pixelBuffer unlock failed", self);
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265_Applehard_Encoder_Driver::HandOffAndWait(H265FrameMetadata* metadata, bool keyFrame,
                                                      hw::HwTime presentation) {
  // Made with the first raw frame and reused afterwards. A timeout gives the record away to the
  // stuck task, so the next frame makes a new one.
  if (handOff_ == nullptr) handOff_ = H265HeNewHandOff();
  H265EncodeHandOff* handOff = handOff_;
  if (handOff == nullptr) {
    metadataPool_.Give(metadata);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // These references belong to the task. They are taken before posting because the task may run
  // and release them at once.
  hw::HwCompressionSessionRetain(session_);
  gfx::PixelBufferRetain(staging_);
  handOff->session = session_;
  handOff->buffer = staging_;
  handOff->presentation = presentation;
  handOff->forceKeyFrame = keyFrame;
  handOff->metadata = metadata;
  handOff->status.store(0);
  handOff->done.store(kH265HardEncodePending);
  handOff->postedMs = platform::os::ClockNowMs();
  handOff->references.fetch_add(1);  // the task's
  if (platform::SerialQueueAsync(encodingQueue_, H265HeEncodeTask, handOff) != platform::kQueueOk) {
    // The task won't run, so its references and the metadata are taken back here. The record stays
    // with the driver for the next frame.
    hw::HwCompressionSessionRelease(handOff->session);
    gfx::PixelBufferRelease(handOff->buffer);
    handOff->session = nullptr;
    handOff->buffer = nullptr;
    handOff->references.fetch_sub(1);
    metadataPool_.Give(metadata);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The lock stays held during this wait, so only one raw frame is under way at a time and the
  // record can be reused safely after a signal.
  if (platform::DispatchSemaphoreWait(handOff->semaphore, kH265HardEncodeWaitMs) != platform::kQueueOk) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p,encode input timeout,restart session",
                 static_cast<void*>(this));
    // The task keeps its own reference to the record and the session.
    H265HeDropHandOff(handOff_);
    handOff_ = nullptr;
    // The variant without a flush, since the session has just shown that it may be stuck. The new
    // session and queue then keep later frames clear of the old task.
    deleteSessionAndNotWaiting();
    const int32_t created = createSession();
    const int32_t configured = setSessionParameters(session_);
    ReplaceEncodingQueue();
    // Reports whether the replacement session is ready; 0 does not mean that this frame was
    // encoded.
    return created + configured;
  }
  const int32_t status = handOff->status.load();
  if (status != 0) {
    metadataPool_.Give(metadata);  // the session did not take the frame
    NoteEncodeError(status);
  }
  return status;
}

// Common path of raw frames: key-frame decision, staging, presentation time, bit rate, then the
// hand-off. A staging failure returns before the clock moves, so a frame that was never offered
// takes no time slot.
int32_t H265_Applehard_Encoder_Driver::EncodeCommon(const RawImage& image, bool keyFrameDue) {
  const bool keyFrame = DecideKeyFrame(keyFrameDue);
  const int32_t staged = StageRawImage(image);
  if (staged != OXE_VIDEO_CODEC_OK) return staged;
  const hw::HwTime presentation = NextPresentationTime();
  const int64_t now = platform::os::ClockNowMs();
  // Data content keeps its normal rate for key frames. Other content stays at the lowered rate
  // until a non-key frame arrives at least kH265HardKeyFrameGapMs later.
  if (keyFrame && !isData_) {
    LimitKeyFrameBitRate();
    keyLimiting_ = 1;
    keyLimitingSinceMs_ = now;
  } else if (!keyFrame && keyLimiting_ != 0 && now - keyLimitingSinceMs_ >= kH265HardKeyFrameGapMs) {
    RestoreScaledBitRate();
  }
  H265FrameMetadata* metadata = TakeMetadata(keyFrame);
  // Without metadata the frame is still encoded; its output then carries zero timestamps.
  if (metadata != nullptr) {
    metadata->timeStamp = image._timeStamp;
    metadata->cusTime = image._submitTimeMs;
    metadata->externalTimestamp = static_cast<uint64_t>(image._captureTimeMs);
    metadata->externalTimestampFlag = image._captureTimeKind;
  }
  const int32_t result = HandOffAndWait(metadata, keyFrame, presentation);
  NoOutputWatchdog();
  return result;
}

// Validates the input, brings the session into the right state and encodes, all under the lock.
// Anything the caller must be told goes into the outcome, which Notify handles after the lock is
// gone.
void H265_Applehard_Encoder_Driver::EncodeRawLocked(const RawImage& image,
                                                    const CodecSpecificInfo* codecInfo,
                                                    const int32_t* frameType,
                                                    int32_t keyFrameRequest, Outcome* outcome) {
  CriticalSectionScoped lock(lock_);
  if (image._buffer == nullptr) {
    outcome->result = OXE_VIDEO_CODEC_ERR_PARAMETER;
    return;
  }
  EncodedImageCallback* callback = callback_.load();
  if (callback == nullptr) {
    outcome->result = OXE_VIDEO_CODEC_UNINITIALIZED;
    return;
  }
  if (!CheckServiceable(outcome)) return;
  if (image._width == 0 || image._height == 0 || image._outputWidth == 0 ||
      image._outputHeight == 0 || !RawImageHoldsI420(image)) {
    outcome->result = OXE_VIDEO_CODEC_ERR_PARAMETER;
    return;
  }
  // A null codecInfo or a zero width or height means that the encoding size stays as it is.
  if (codecInfo != nullptr && codecInfo->width != 0 && codecInfo->height != 0 &&
      (codecInfo->width != encWidth_ || codecInfo->height != encHeight_)) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo,
                 "change encode width:%u, height:%u to new width:%u, new heigth:%u",
                 encWidth_.load(), encHeight_.load(), codecInfo->width, codecInfo->height);
    deleteSession();
    // Kept so that a failed reset can put the old size back. The next frame asking for the new
    // size then differs again and makes another attempt.
    const uint32_t oldWidth = encWidth_;
    const uint32_t oldHeight = encHeight_;
    encWidth_ = codecInfo->width;
    encHeight_ = codecInfo->height;
    if (ResetInternal() != 0) {
      encWidth_ = oldWidth;
      encHeight_ = oldHeight;
      H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, hard encoder reset err", static_cast<void*>(this));
      outcome->result = OXE_VIDEO_CODEC_ERROR;
      return;
    }
    // The session was built just now, so an older reset request is settled.
    needReset_ = 0;
  } else {
    RecreateIfNeeded();
  }
  if (session_ == nullptr) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, session not created", static_cast<void*>(this));
    outcome->result = OXE_VIDEO_CODEC_ERROR;
    return;
  }
  // The callback is asked first, so it hears the question for each frame that gets this far,
  // whatever the other sources say.
  const bool due = callback->IsKeyFrameNeeded() || keyFrameRequest != 0 ||
                   (frameType != nullptr && *frameType == kCodecFrameKey) ||
                   keyFrameDropped_.load() != 0;
  outcome->result = EncodeCommon(image, due);
}

// Must be called without lock_. The outcome was filled under the lock and is a plain local, so
// reading it here needs no protection.
int32_t H265_Applehard_Encoder_Driver::Notify(const Outcome& outcome) {
  if (outcome.notify) {
    HardEncoderErrorCallback* errorCallback = errorCallback_.load();
    if (errorCallback != nullptr) errorCallback->HardEncoderError(kHardEncoderErrorH265);
  }
  if (outcome.unusableReport) {
    ReportOpsMsg(kHardCodecOpsTag,
                 "create session failed too many times, 265 hard encoder is not active");
  }
  return outcome.result;
}

int32_t H265_Applehard_Encoder_Driver::EncodeWithKeyFrameRequest(const RawImage& image,
                                                                 const CodecSpecificInfo* codecInfo,
                                                                 int32_t* frameType, uint32_t,
                                                                 int32_t keyFrameRequest) {
  Outcome outcome;
  EncodeRawLocked(image, codecInfo, frameType, keyFrameRequest, &outcome);
  // Notifications leave after the lock: the callee may call back in.
  return Notify(outcome);
}

int32_t H265_Applehard_Encoder_Driver::Encode(const RawImage& image,
                                              const CodecSpecificInfo* codecInfo,
                                              int32_t* frameType, uint32_t skip) {
  return EncodeWithKeyFrameRequest(image, codecInfo, frameType, skip, 0);
}

// Like the raw path but without staging, queue or time limit: the caller's buffer goes straight to
// the session on this thread. The frame's own size decides the encoding size, so a change of size
// replaces the session.
void H265_Applehard_Encoder_Driver::EncodePixelBufferLocked(PixelBufferFrame& frame,
                                                            const int32_t* frameType,
                                                            Outcome* outcome) {
  CriticalSectionScoped lock(lock_);
  EncodedImageCallback* callback = callback_.load();
  if (frame.m_pixelBuffer == nullptr) {
    outcome->result = OXE_VIDEO_CODEC_ERR_PARAMETER;
    return;
  }
  if (callback == nullptr) {
    outcome->result = OXE_VIDEO_CODEC_UNINITIALIZED;
    return;
  }
  if (!CheckServiceable(outcome)) return;
  if (frame.m_width < 1 || frame.m_height < 1) {
    outcome->result = OXE_VIDEO_CODEC_ERR_PARAMETER;
    return;
  }
  void* self = static_cast<void*>(this);
  if (static_cast<uint32_t>(frame.m_width) != encWidth_ ||
      static_cast<uint32_t>(frame.m_height) != encHeight_) {
    deleteSession();
    encWidth_ = static_cast<uint32_t>(frame.m_width);
    encHeight_ = static_cast<uint32_t>(frame.m_height);
    if (ResetInternal() != 0) {
      H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, hard encoder reset err", self);
      outcome->result = OXE_VIDEO_CODEC_ERROR;
      return;
    }
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "encoder:%p, reset pixelBuffer encoder width:%d, height:%d",
                 self, frame.m_width, frame.m_height);
  } else {
    RecreateIfNeeded();
  }
  const bool due = callback->IsKeyFrameNeeded() || (frameType != nullptr && *frameType == kCodecFrameKey) ||
                   keyFrameDropped_.load() != 0;
  const bool keyFrame = DecideKeyFrame(due);
  if (droppedOutput_.load() != 0) {
    H265HE_TRACE(kH265HeTypeModule, kTraceInfo, "stampscan:%lf, _actFramecount:%d", presentationClock_,
                 static_cast<int>(countedFrames_));
  }
  const hw::HwTime presentation = NextPresentationTime();
  // Unlike the raw path, the rate is lowered for data content too, and the next non-key frame
  // restores it without waiting for a gap.
  if (keyFrame) {
    LimitKeyFrameBitRate();
    keyLimiting_ = 1;
  } else if (keyLimiting_ != 0) {
    RestoreScaledBitRate();
  }
  H265FrameMetadata* metadata = TakeMetadata(keyFrame);
  if (metadata != nullptr) {
    metadata->timeStamp = static_cast<uint64_t>(frame.m_timeStamp);
    metadata->cusTime = frame.m_curTime;
    metadata->externalTimestamp = frame.m_externalTimestamp;
    metadata->externalTimestampFlag = frame.m_externalTimestampFlag ? 1 : 0;
  }
  hw::HwFrameProperties properties;
  properties.force_key_frame = true;
  const int32_t status = hw::HwCompressionSessionEncodeFrame(
      session_, frame.m_pixelBuffer, presentation, hw::kHwTimeInvalid,
      keyFrame ? &properties : nullptr, metadata, nullptr);
  if (status != 0) {
    // The session refused the frame, so no output callback will return the metadata.
    metadataPool_.Give(metadata);
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p, VTCompressionSessionEncodeFrame error %d", self, status);
    needReset_ = 1;
  }
  NoOutputWatchdog();
  outcome->result = status;
}

int32_t H265_Applehard_Encoder_Driver::EncodePixelBuffer(PixelBufferFrame& frame,
                                                         const CodecSpecificInfo*,
                                                         int32_t* frameType, uint32_t) {
  Outcome outcome;
  EncodePixelBufferLocked(frame, frameType, &outcome);
  return Notify(outcome);
}

// The session's output callback. It takes no lock, because deleteSession may be waiting for this
// very output with the lock held. Each way out either returns the metadata to the pool or passes
// it on to the conversion task.
void H265_Applehard_Encoder_Driver::vtCallbackFunction(void* driver, void* metadataPointer,
                                                       int32_t status, uint32_t infoFlags,
                                                       hw::HwSampleBuffer* sample) {
  auto* self = static_cast<H265_Applehard_Encoder_Driver*>(driver);
  auto* metadata = static_cast<H265FrameMetadata*>(metadataPointer);
  if (self == nullptr) return;
  if (self->stopped_.load() != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder:%p is stopped", driver);
    self->metadataPool_.Give(metadata);
    return;
  }
  // Recorded before the sample is looked at: even a dropped frame shows that the session is alive
  // and resets the watchdog.
  self->lastOutputMs_.store(platform::os::ClockNowMs());
  self->noOutputRestarts_.store(0);
  if (infoFlags == hw::kHwInfoFrameDropped || sample == nullptr || status != 0 ||
      !hw::HwSampleBufferDataIsReady(sample)) {
    // Picked up by the next presentation time, which skips a layer pattern. The run of drops is
    // counted for CheckServiceable.
    self->droppedOutput_.store(1);
    self->consecutiveDrops_.fetch_add(1);
    // Only frames that were forced as key frames carry this flag; losing one makes the next inputs
    // ask for another.
    if (metadata != nullptr && metadata->keyFrameFlag == 1) {
      self->keyFrameDropped_.store(1);
      H265HE_TRACE(kH265HeTypeError, kTraceError, "I frame dropped,need force another I frame");
    }
    H265HE_TRACE(kH265HeTypeError, kTraceError,
                 "sampleBuffer is invalid, encoder:%p,status:%d,infoFlags:%d,sampleBuffer:%p", driver,
                 status, static_cast<int>(infoFlags), static_cast<void*>(sample));
    self->metadataPool_.Give(metadata);
    return;
  }
  // A usable sample ends the run of drops and allows a later run to be reported.
  self->consecutiveDrops_.store(0, std::memory_order_release);
  self->dropReported_.store(0, std::memory_order_release);
  // Asked again because the destructor may have raised the flag since the first check.
  if (self->stopped_.load() != 0 || self->callbackQueue_ == nullptr) {
    self->metadataPool_.Give(metadata);
    return;
  }
  if (metadata == nullptr) {
    metadata = self->metadataPool_.Take();  // absent keys read as 0
    if (metadata == nullptr) return;
    metadata->timeStamp = 0;
    metadata->cusTime = 0;
    metadata->externalTimestamp = 0;
    metadata->externalTimestampFlag = 0;
    metadata->keyFrameFlag = 0;
  }
  // Driver and sample travel inside the metadata because a queue task receives a single pointer.
  metadata->driver = self;
  metadata->sample = sample;
  // Keeps the sample alive after this callback returns; H265HeRunConversion releases it, or the
  // branch below if posting fails.
  hw::HwSampleBufferRetain(sample);
  if (platform::SerialQueueAsync(self->callbackQueue_, H265HeRunConversion, metadata) !=
      platform::kQueueOk) {
    hw::HwSampleBufferRelease(sample);
    self->metadataPool_.Give(metadata);
  }
}

// Allows two bytes per pixel: 1920 by 1080 needs 4147200. The buffer grows but is never shrunk, so
// a return to a smaller size costs no allocation. Runs on the callback queue, like the other code
// that writes into the buffer.
bool H265_Applehard_Encoder_Driver::EnsureOutputBuffer() {
  const uint64_t needed = 2ull * encWidth_.load() * encHeight_.load();
  // Computed in 64 bits, so a huge size is caught here instead of wrapping to a small one. A zero
  // size is refused as well.
  if (needed == 0 || needed > kCodecAlignedMaxSize) return false;
  if (encodedImage_._buffer != nullptr && needed <= encodedImage_._size) return true;
  CodecFree(encodedImage_._buffer);
  encodedImage_._buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(needed)));
  // The size is 0 whenever the buffer is null, so the next call tries to allocate again.
  encodedImage_._size = encodedImage_._buffer != nullptr ? static_cast<uint32_t>(needed) : 0;
  return encodedImage_._buffer != nullptr;
}

// Writes VPS, SPS and PPS, in that order, ahead of a key frame's units, so a decoder can start at
// this frame. Each gets the long start code. False means that the buffer was too small and the
// sample is given up.
bool H265_Applehard_Encoder_Driver::WriteParameterSets(hw::HwSampleBuffer* sample, uint32_t* position) {
  hw::HwFormatDescription* format = hw::HwSampleBufferGetFormatDescription(sample);
  static const char* const kReadErrors[3] = {"get vps error", "get sps error", "get pps error"};
  static const char* const kCodeErrors[3] = {"vtCallback error memcpy vps startCode failed%d",
                                             "vtCallback error memcpy sps startCode failed%d",
                                             "vtCallback error memcpy pps startCode failed%d"};
  static const char* const kCopyErrors[3] = {"vtCallback error memcpy vps buf failed%d",
                                             "vtCallback error memcpy sps buf failed%d",
                                             "vtCallback error memcpy pps buf failed%d"};
  for (size_t i = 0; i < 3; ++i) {
    const uint8_t* set = nullptr;
    size_t size = 0;
    const bool read = hw::HwFormatDescriptionGetHevcParameterSetAtIndex(format, i, &set, &size, nullptr,
                                                                        nullptr) == hw::kHwStatusOk;
    if (!read) H265HE_TRACE(kH265HeTypeError, kTraceError, "%s", kReadErrors[i]);
    if (!AppendStartCode(encodedImage_._buffer, encodedImage_._size, position, true)) {
      H265HE_TRACE(kH265HeTypeError, kTraceError, kCodeErrors[i], -1);
      return false;
    }
    // A set that could not be read is written as its start code alone.
    if (read && !AppendBounded(encodedImage_._buffer, encodedImage_._size, position, set,
                               static_cast<uint32_t>(size))) {
      H265HE_TRACE(kH265HeTypeError, kTraceError, kCopyErrors[i], -1);
      return false;
    }
  }
  return true;
}

// The sample stores each unit behind a four-byte length; the output needs start codes instead.
// Units of 10 and 5 bytes fill 23 bytes in the sample and 22 in the output: 4 + 10 and 3 + 5.
// Writing continues at *position, so a key frame's units follow its parameter sets.
bool H265_Applehard_Encoder_Driver::WriteUnits(hw::HwSampleBuffer* sample, uint32_t* position) {
  hw::HwBlockBuffer* block = hw::HwSampleBufferGetDataBuffer(sample);
  if (block == nullptr) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "NULL == block");
    return false;
  }
  uint8_t* data = nullptr;
  size_t total = 0;
  if (hw::HwBlockBufferGetDataPointer(block, 0, nullptr, &total, &data) != hw::kHwStatusOk ||
      data == nullptr) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "NULL == bufferData");
    return false;
  }
  const uint32_t limit = encodedImage_._size;
  uint32_t consumed = 0;
  bool first = true;
  while (consumed < total) {
    const uint32_t left = static_cast<uint32_t>(total) - consumed;
    // With fewer than four bytes left no length is read, which keeps the read inside the block;
    // the test below then rejects the remainder.
    const uint32_t n = left >= 4 ? ReadLength32(data + consumed) : 0;
    // The check for left < 4 must stand before n > left - 4, because the unsigned subtraction
    // would otherwise wrap and let a wrong length through.
    if (total >= limit || left < 4 || n >= limit || n > left - 4) {
      H265HE_TRACE(kH265HeTypeModule, kTraceError, "length err lastsize_mpeg:%d size:%d _slicesize.a:%d",
                   static_cast<int>(consumed), static_cast<int>(total), static_cast<int>(n));
      return false;
    }
    // Must agree with what AppendStartCode writes for the same flag: four bytes for the first
    // unit, three for the others.
    const uint32_t code = first ? 4 : 3;
    if (limit - *position < code + n) {
      H265HE_TRACE(kH265HeTypeError, kTraceError, "vtCallback error memcpy size error,remain:%d,sliceSize:%d",
                   static_cast<int>(limit - *position), static_cast<int>(n));
      return false;
    }
    if (!AppendStartCode(encodedImage_._buffer, limit, position, first)) {
      H265HE_TRACE(kH265HeTypeError, kTraceError, "vtCallback error memcpy startCode failed%d", -1);
      return false;
    }
    if (!AppendBounded(encodedImage_._buffer, limit, position, data + consumed + 4, n)) {
      H265HE_TRACE(kH265HeTypeError, kTraceError, "vtCallback error memcpy 265 nal buf failed%d", -1);
      return false;
    }
    // Moves past the length field and the unit. The checks above keep this sum within the block,
    // so the loop always ends.
    consumed += 4 + n;
    first = false;
  }
  return true;
}

// Converts one sample on the callback queue. If any step fails, nothing is delivered for that
// sample.
void H265_Applehard_Encoder_Driver::vtCallback(H265FrameMetadata* metadata, hw::HwSampleBuffer* sample) {
  H265FrameMetadata copy;
  // Copied and returned to the pool straight away, so none of the early returns below has to
  // remember the metadata.
  if (metadata != nullptr) copy = *metadata;
  metadataPool_.Give(metadata);
  if (stopped_.load() != 0) {
    H265HE_TRACE(kH265HeTypeError, kTraceError, "encoder is stopped 2");
    return;
  }
  if (!EnsureOutputBuffer()) return;
  // Taken from the sample and not from the request, so a key frame the session chose by itself
  // also gets its parameter sets.
  const bool keyFrame = hw::HwSampleBufferGetDependsOnOthers(sample) == 0;
  uint32_t position = 0;
  if (keyFrame && !WriteParameterSets(sample, &position)) return;
  if (!WriteUnits(sample, &position)) return;
  // Only the low 32 bits of the time stamp are kept.
  encodedImage_._timeStamp = static_cast<uint32_t>(copy.timeStamp);
  encodedImage_._captureTimeMs = static_cast<int64_t>(copy.externalTimestamp);
  encodedImage_._captureTimeKind = static_cast<uint32_t>(copy.externalTimestampFlag);
  encodedImage_._submitTimeMs = copy.cusTime;
  encodedImage_._frameType = keyFrame ? kCodecFrameKey : kCodecFrameAltRef;
  encodedImage_._codecType = kVideoCodecH265Hard;
  encodedImage_._hardwareHevc = 1;
  encodedImage_._encodedWidth = encWidth_;
  encodedImage_._encodedHeight = encHeight_;
  encodedImage_._length = position;
  totalBytes_.fetch_add(position);
  // Called on the callback queue without the lock. The image is the driver's own member and the
  // next sample overwrites it, so its data is good only during this call.
  EncodedImageCallback* callback = callback_.load();
  if (callback != nullptr) callback->Encoded(encodedImage_, nullptr, nullptr);
}

int32_t H265_Applehard_Encoder_Channel::EncodeWithKeyFrameRequest(const RawImage& image,
                                                                  const CodecSpecificInfo* codecInfo,
                                                                  int32_t* frameType, uint32_t skip,
                                                                  int32_t keyFrameRequest) {
  // The driver is reached only if this check passes; otherwise its code goes back to the caller
  // unchanged.
  const int32_t usable = CheckUsable();
  if (usable != OXE_VIDEO_CODEC_OK) return usable;
  return driver_->EncodeWithKeyFrameRequest(image, codecInfo, frameType, skip, keyFrameRequest);
}

}  // namespace oxe_engine

#undef H265HE_TRACE
