/*
 * Encodes I420 pictures to H.265 on a worker thread through the QZE library. Encode copies a
 * picture into staging_ and posts semaphore_; the worker wakes, codes the staged picture and, with
 * no lock held, gives the result to the callback. inputLock_ guards the staging picture,
 * codecLock_ the library encoder, and the worker takes them in the order codec, then input. The
 * library returns coded data through EncodeDone during a pass, so OnEncoded fills encodedImage_
 * and DeliverCodedFrame sends it afterwards. InitEncode has to succeed before Encode, SetRates or
 * Reset.
 */
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"

#include <fcntl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/os/step_clock.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/video_coding/codec_log_bridge.h"
#include "video_engine/video_coding/codecs/h265/h265_codec_codes.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {
namespace {

const int32_t kEncTraceId = VcmTraceId(0);

#define ENC_TRACE(level, ...) OXEV_TRACE(kVcmTraceTypeCoding, (level), kEncTraceId, __VA_ARGS__)

// The limit is tested on the 64-bit size before the cast. Without the test, a request of 2^32 + 16
// bytes would be cut to 16 and the encoder would write past its block.
void* EncoderMalloc(uint32_t /*channel*/, uint64_t size) {
  if (size > kCodecAlignedMaxSize) return nullptr;
  return CodecAlignedMalloc(static_cast<uint32_t>(size));
}
void EncoderFree(uint32_t /*channel*/, void* block) { CodecAlignedFree(block); }

int32_t EncoderLog(const char* /*file*/, int32_t /*line*/, int32_t level, const char* format,
                   va_list args) {
  CodecLogWrite(SccEncoderBridgeTraceLevel(static_cast<uint32_t>(level)), kEncTraceId,
                kSccEncoderLogBufferSize, true, format, args);
  return 0;
}

// The size the create record takes from a settings size: two low bits
// cleared, plus 4.
uint32_t CreateSize(uint32_t value) { return (value & ~3u) + 4; }

uint64_t I420Bytes(uint32_t width, uint32_t height) {
  return static_cast<uint64_t>(width) * height * 3 / 2;
}

}  // namespace

H265SoftEncoder::H265SoftEncoder(uint64_t encStreamId, platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      encStreamId_(encStreamId),
      inputLock_(CriticalSectionWrapper::Create()),
      codecLock_(CriticalSectionWrapper::Create()) {
  std::snprintf(semaphoreName_, sizeof(semaphoreName_), "_pEncodingSem:0x%08llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  // The count starts at 0, so the worker sleeps until the first post. The object's address in the
  // name keeps encoders of one process apart. A constructor cannot return an error, so a failed
  // open is kept as null and StartWorker reports it; a missing staging buffer is reported by
  // CheckInitState.
  sem_t* sem = sem_open(semaphoreName_, O_CREAT, 0600, 0);
  semaphore_ = sem == SEM_FAILED ? nullptr : sem;
  staging_._width = kSccStagingWidth;
  staging_._height = kSccStagingHeight;
  const uint32_t bytes =
      static_cast<uint32_t>(I420Bytes(kSccStagingWidth, kSccStagingHeight)) + kSccStagingSlack;
  staging_._buffer = static_cast<uint8_t*>(CodecMalloc(bytes));
  stagingAllocated_ = staging_._buffer != nullptr ? bytes : 0;
  staging_._size = stagingAllocated_;
}

// The order matters: Release stops the worker first, since it uses the buffers, the semaphore and
// both locks. Unlinking the semaphore removes its name, which closing alone would leave in the
// system.
H265SoftEncoder::~H265SoftEncoder() {
  Release();
  delete thread_;
  thread_ = nullptr;
  // Release keeps the output buffer when no worker ever started (a failed
  // creation): it is freed here either way.
  CodecFree(encodedImage_._buffer);
  encodedImage_._buffer = nullptr;
  CodecFree(staging_._buffer);
  staging_._buffer = nullptr;
  if (semaphore_ != nullptr) {
    sem_close(semaphore_);
    sem_unlink(semaphoreName_);
  }
  delete inputLock_;
  delete codecLock_;
}

int32_t H265SoftEncoder::CheckInitParams(const VideoCodec* settings, int32_t numberOfCores) {
  if (settings->maxFramerate < kSccMinFrameRate || settings->maxFramerate > kSccMaxFrameRate) {
    ENC_TRACE(kTraceError, "inst->maxFramerate:%d", settings->maxFramerate);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // A maxBitrate of 0 means no upper limit and skips the test. With startBitrate 1500, a
  // maxBitrate of 1000 is refused while 0 is accepted.
  if (settings->maxBitrate != 0 && settings->maxBitrate < settings->startBitrate) {
    ENC_TRACE(kTraceError, "inst->maxBitrate:%d,inst->startBitrate:%d", settings->maxBitrate,
              settings->startBitrate);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  const VideoCodecH265& h265 = settings->codecSpecific.H265;
  if (h265.usMaxWidth < kSccMinSize || h265.usMaxWidth > kSccMaxSize ||
      h265.usMaxHeight < kSccMinSize || h265.usMaxHeight > kSccMaxSize) {
    ENC_TRACE(kTraceError,
              "inst->codecSpecific.H265.usMaxWidth:%d,inst->codecSpecific.H265.usMaxHeight:%d",
              h265.usMaxWidth, h265.usMaxHeight);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (settings->width == 0 || settings->height == 0) {
    ENC_TRACE(kTraceError, "inst->width:%d,inst->height:%d", settings->width, settings->height);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (numberOfCores < 1) {
    ENC_TRACE(kTraceError, "numberOfCores:%d", numberOfCores);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Builds the record for QZE_Control from scratch. It reads temporallayerNum from createParams_, so
// that record has to be filled first. adaptRcModeOn has to stay 1 for SetRates to have an effect,
// and smooth priority replaces the requested frame rate with a fixed one.
void H265SoftEncoder::FillControlParams(const VideoCodec& settings) {
  std::memset(&controlParams_, 0, sizeof(controlParams_));
  controlParams_.picWidth = settings.width;
  controlParams_.picHeight = settings.height;
  controlParams_.bitRate = settings.startBitrate;
  controlParams_.frameRateArg = settings.eEffectPriority == kSccSmoothEffectPriority
                                    ? kSccSmoothFrameRate
                                    : settings.maxFramerate;
  controlParams_.hierarchyRatioMode =
      createParams_.temporallayerNum == kSccHierarchicalLayers ? 1 : 0;
  controlParams_.crf = kSccCrf;
  controlParams_.useOldIframeCrfMode = 1;
  controlParams_.adaptRcModeOn = 1;
  controlParams_.skipStaticFrameOn =
      settings.codecSpecific.H265.bSkipStaticFrameOn != 0 ? 1 : 0;
  controlParams_.wppThreadAdaptOn =
      settings.codecSpecific.H265.enableWppThreadAdaptOff != 0 ? 0 : 1;
}

// Expects codecLock_ to be held and no encoder to exist. On success encoder_ is set and its output
// callback leads back to this object; on a failed creation encoder_ is null. An encoder without
// its callback could not return coded data, so a failed registration deletes it again and reports
// a code of its own.
int32_t H265SoftEncoder::CreateInternalEncoder() {
  QZE_Handle handle = nullptr;
  const int32_t created = QZE_Create(&handle, &createParams_);
  if (created != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_Create Failed! Return Code:0x%x", created);
    encoder_ = nullptr;
    return created;
  }
  encoder_ = handle;
  ++createCount_;
  const int32_t registered = QZE_RegisterEncodeDoneCallback(encoder_, this, EncodeDone);
  if (registered != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_RegisterEncodeDoneCallback Failed! Return Code:0x%x",
              registered);
    if (DeleteInternalEncoder(false) != kSccEncOk) {
      ENC_TRACE(kTraceError, "DeleteInternalEncoder Failed");
    }
    return kSccEncRegisterFailed;
  }
  return kSccEncOk;
}

void H265SoftEncoder::LogInitSettings(const VideoCodec& settings) {
  const VideoCodecH265& h = settings.codecSpecific.H265;
  ENC_TRACE(kTraceInfo,
            "initEncode: picMaxWidth:%d picMaxHeight:%d picWidth:%d picHeight:%d "
            "uiQualityLevel:%d iHierarchical:%d bTransformSkipOn:%d bSkipStaticFrameOn:%d "
            "iTemporallayerNum:%d bPerceptualCoding:%u enableAdaptiveLTR:%d uiWppThreadNum:%d "
            "maxLTRFrameNum:%u enableSAO:%u enableWppThreadAdaptOff:%d",
            h.usMaxWidth, h.usMaxHeight, settings.width, settings.height, h.uiQualityLevel,
            h.iHierarchical, h.bTransformSkipOn, h.bSkipStaticFrameOn, h.iTemporallayerNum,
            h.bPerceptualCoding, h.enableAdaptiveLTR, h.uiWppThreadNum, h.maxLTRFrameNum,
            h.enableSAO, h.enableWppThreadAdaptOff);
}

int32_t H265SoftEncoder::CheckInitState(const VideoCodec& settings, int32_t numberOfCores) {
  const int32_t checked = CheckInitParams(&settings, numberOfCores);
  if (checked != OXE_VIDEO_CODEC_OK) return checked;
  if (staging_._buffer == nullptr) {
    ENC_TRACE(kTraceError, "_toEncodeImage->_buffer: 0x%08llx", 0ULL);
    return OXE_VIDEO_CODEC_ERR_INPUT_BUFFER;
  }
  const VideoCodecH265& h = settings.codecSpecific.H265;
  // Hierarchical coding needs at least two temporal layers, so 1 with a layer count of 1 is
  // refused. The count is only checked and logged: FillCreateParams gives the encoder
  // kSccHierarchicalLayers instead.
  if (h.iHierarchical == 1 && h.iTemporallayerNum < 2) {
    ENC_TRACE(kTraceError, "iHierarchical:%d, iTemporallayerNum: %d", h.iHierarchical,
              h.iTemporallayerNum);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Limits each side on its own and may change the aspect ratio: 2560x1080 with a maximum of
// 1920x1080 becomes 1920x1080. The caller's settings stay as they are.
VideoCodec H265SoftEncoder::ClampedToMaximum(const VideoCodec& settings) {
  const VideoCodecH265& h = settings.codecSpecific.H265;
  VideoCodec inst = settings;
  if (inst.width > h.usMaxWidth) {
    ENC_TRACE(kTraceWarning, "change inst->width:%d to iMaxValue:%d", inst.width, h.usMaxWidth);
    inst.width = h.usMaxWidth;
  }
  if (inst.height > h.usMaxHeight) {
    ENC_TRACE(kTraceWarning, "change inst->height:%d to iMaxValue:%d", inst.height,
              h.usMaxHeight);
    inst.height = h.usMaxHeight;
  }
  return inst;
}

// Tells whether the running encoder can be kept and merely reconfigured. A creation setting whose
// change must force a new encoder has to be compared here. FollowPictureSize stores the exact
// picture size: after it set 1280, an InitEncode with width 1280 asks for 1284, finds a difference
// and rebuilds.
bool H265SoftEncoder::EncoderFits(const VideoCodecH265& h, uint32_t createWidth,
                                  uint32_t createHeight) const {
  return encoder_ != nullptr && createParams_.picWidth == createWidth &&
         createParams_.picHeight == createHeight &&
         createParams_.wppThreadNum == h.uiWppThreadNum &&
         createParams_.qualitySet == h.uiQualityLevel &&
         createParams_.isHierarchical == static_cast<uint32_t>(h.iHierarchical);
}

bool H265SoftEncoder::LogEncoderVersion(const VideoCodec& settings) {
  QZE_VersionInfo version;
  std::memset(&version, 0, sizeof(version));
  if (QZE_GetVersion(&version) != kSccEncOk) {
    ENC_TRACE(kTraceError, "H265E_GetVersion Failed! Return Code:0x%x", kSccEncFailed);
    return false;
  }
  ENC_TRACE(kTraceInfo,
            "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d,startBitrate:%d,"
            "eEffectPriority:%d",
            version.CodecVersion, version.ReleaseTime, static_cast<int>(version.uiCompileVersion),
            settings.startBitrate, settings.eEffectPriority);
  return true;
}

// Starts from the library's defaults and then overrides them, so the default call has to stay
// first. The memory and log hooks are set last, and EncoderFree must remain the counterpart of
// EncoderMalloc.
void H265SoftEncoder::FillCreateParams(const VideoCodecH265& h, uint32_t createWidth,
                                       uint32_t createHeight) {
  if (QZE_ParamDefault(&createParams_) != kSccEncOk) {
    ENC_TRACE(kTraceWarning, "QZE_ParamDefault");
  }
  createParams_.channelId = 0;
  createParams_.pixelFormat = QZE_YUV420P;
  createParams_.picMaxWidth = createWidth;
  createParams_.picMaxHeight = createHeight;
  createParams_.picWidth = createWidth;
  createParams_.picHeight = createHeight;
  createParams_.isHierarchical = static_cast<uint32_t>(h.iHierarchical);
  createParams_.temporallayerNum = h.iHierarchical != 0 ? kSccHierarchicalLayers : 0;
  // The long-term reference count passes through only when the adaptive mode is exactly 1;
  // otherwise both fields are 0, whatever count the settings hold.
  const bool adaptiveLtr = h.enableAdaptiveLTR == 1;
  createParams_.maxLTRFrameNum = adaptiveLtr ? h.maxLTRFrameNum : 0;
  createParams_.enableAdaptiveLTR = adaptiveLtr ? 1 : 0;
  createParams_.enableSceneCutIntra = 1;
  createParams_.disableSimd = 0;
  createParams_.rcParam.rcMode = kSccRcModeCrf;
  createParams_.rcParam.initQP = kSccInitQp;
  createParams_.intraPeriod = kSccIntraPeriod;
  createParams_.frameThreadNum = 1;
  createParams_.wppThreadNum = h.uiWppThreadNum;
  createParams_.qualitySet = h.uiQualityLevel;
  createParams_.profile = QZE_H265E_PROFILE_MAIN;
  createParams_.enableSAO = h.enableSAO != 0 ? 1 : 0;
  createParams_.logLevel = 1;
  createParams_.frameQualityCallback = nullptr;
  createParams_.reconFrameCallback = nullptr;
  createParams_.memAlloc = EncoderMalloc;
  createParams_.memFree = EncoderFree;
  createParams_.logCallback = EncoderLog;
}

// Stops the worker through Release before it touches createParams_ and encodedImage_, which is why
// those two are written without codecLock_. The lock is taken for the creation itself. inited_
// stays false from the Release until StartWorker, so Encode refuses pictures in between.
int32_t H265SoftEncoder::RebuildEncoder(const VideoCodecH265& h, uint32_t createWidth,
                                        uint32_t createHeight) {
  const int32_t released = Release();
  if (released < 0) {
    ENC_TRACE(kTraceError, "h265 enc release failed!");
    return released;
  }
  FillCreateParams(h, createWidth, createHeight);
  // The output buffer has the size of one raw picture at the creation size: 1924x1084 gives
  // 3128424 bytes. OnEncoded drops a coded frame that is larger.
  const uint64_t outBytes = I420Bytes(createParams_.picMaxWidth, createParams_.picMaxHeight);
  if (outBytes == 0) {
    ENC_TRACE(kTraceError, "_encodedImage size:%d fail !", 0);
    return OXE_VIDEO_CODEC_ERR_INPUT_BUFFER;
  }
  // Release returns early when no worker object exists yet, so a buffer from an earlier failed
  // InitEncode may still be here.
  CodecFree(encodedImage_._buffer);
  encodedImage_._buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(outBytes)));
  encodedImage_._size = encodedImage_._buffer != nullptr ? static_cast<uint32_t>(outBytes) : 0;
  encodedImage_._length = 0;
  if (encodedImage_._buffer == nullptr) {
    ENC_TRACE(kTraceError, "get memory size:%d fail !", static_cast<int>(outBytes));
    return OXE_VIDEO_CODEC_INIT_MEMORY;
  }
  ENC_TRACE(kTraceInfo,
            "DebugCreateParams: picMaxWidth:%u picMaxHeight:%u picWidth:%u picHeight:%u "
            "isHierarchical:%u temporallayerNum:%u maxLTRFrameNum:%u enableAdaptiveLTR:%u "
            "rcMode:%u initQP:%u intraPeriod:%u wppThreadNum:%u qualitySet:%u enableSAO:%u",
            createParams_.picMaxWidth, createParams_.picMaxHeight, createParams_.picWidth,
            createParams_.picHeight, createParams_.isHierarchical,
            createParams_.temporallayerNum, createParams_.maxLTRFrameNum,
            createParams_.enableAdaptiveLTR, createParams_.rcParam.rcMode,
            createParams_.rcParam.initQP, createParams_.intraPeriod,
            createParams_.wppThreadNum, createParams_.qualitySet, createParams_.enableSAO);
  CriticalSectionScoped lock(codecLock_);
  const int32_t created = CreateInternalEncoder();
  if (created == kSccEncNoMemory) return OXE_VIDEO_CODEC_INIT_MEMORY;
  if (created != kSccEncOk) return OXE_VIDEO_CODEC_CREATE_FAILED;
  return OXE_VIDEO_CODEC_OK;
}

// Runs for a new encoder and for a kept one. With a kept one the worker may be in a pass, hence
// the lock. If the encoder refuses the parameters it is deleted, and with encoder_ null the next
// InitEncode rebuilds it.
int32_t H265SoftEncoder::ApplyInitialControl(const VideoCodec& inst) {
  CriticalSectionScoped lock(codecLock_);
  FillControlParams(inst);
  ENC_TRACE(kTraceInfo,
            "DebugControlParams: picWidth:%u picHeight:%u bitRate:%u frameRateArg:%u "
            "hierarchyRatioMode:%u crf:%u adaptRcModeOn:%u skipStaticFrameOn:%u "
            "wppThreadAdaptOn:%u",
            controlParams_.picWidth, controlParams_.picHeight, controlParams_.bitRate,
            controlParams_.frameRateArg, controlParams_.hierarchyRatioMode,
            controlParams_.crf, controlParams_.adaptRcModeOn,
            controlParams_.skipStaticFrameOn, controlParams_.wppThreadAdaptOn);
  const int32_t controlled = QZE_Control(encoder_, &controlParams_);
  if (controlled != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_Control Failed! Return Code:0x%x", controlled);
    if (DeleteInternalEncoder(false) != kSccEncOk) {
      ENC_TRACE(kTraceError, "DeleteInternalEncoder Failed!");
    }
    inited_ = false;
    return OXE_VIDEO_CODEC_CREATE_FAILED;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Creates the thread object once; after a Release the same object is started again. A missing
// semaphore is refused here, which leaves inited_ false, so Encode never reaches its post without
// one.
int32_t H265SoftEncoder::StartWorker() {
  if (semaphore_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
  if (thread_ == nullptr) {
    thread_ = ThreadWrapper::Create(EncodingThreadRun, this, kSccThreadPriority,
                                    kH265EncodingThreadName);
  }
  if (thread_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
  inited_ = true;  // the worker returns at once while this is clear
  unsigned int threadId = 0;
  if (!thread_->Start(threadId)) {
    inited_ = false;
    ENC_TRACE(kTraceError, "Create Thread _encodingProcessThread Failed");
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Checks everything first, then decides between a rebuild and a plain reconfiguration. Failures up
// to the version query return before the running encoder is touched. The limits come from the
// caller's settings, while the sizes used are the clamped ones in inst.
int32_t H265SoftEncoder::InitEncode(const VideoCodec* settings, int32_t numberOfCores,
                                    uint32_t /*maxPayloadSize*/) {
  if (settings == nullptr) {
    ENC_TRACE(kTraceError, "inst == NULL");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  LogInitSettings(*settings);
  const int32_t checked = CheckInitState(*settings, numberOfCores);
  if (checked != OXE_VIDEO_CODEC_OK) return checked;
  isData_ = settings->bIsData;
  const VideoCodecH265& h = settings->codecSpecific.H265;
  const VideoCodec inst = ClampedToMaximum(*settings);
  const uint32_t createWidth = CreateSize(inst.width);
  const uint32_t createHeight = CreateSize(inst.height);
  const bool rebuild = !EncoderFits(h, createWidth, createHeight);
  if (!LogEncoderVersion(*settings)) return OXE_VIDEO_CODEC_CREATE_FAILED;
  if (rebuild) {
    const int32_t rebuilt = RebuildEncoder(h, createWidth, createHeight);
    if (rebuilt != OXE_VIDEO_CODEC_OK) return rebuilt;
  }
  const int32_t controlled = ApplyInitialControl(inst);
  if (controlled != OXE_VIDEO_CODEC_OK) return controlled;
  // A kept encoder still has its worker. A new one gets it after the control parameters were
  // accepted, so the first pass meets a configured encoder.
  if (rebuild) {
    const int32_t started = StartWorker();
    if (started != OXE_VIDEO_CODEC_OK) return started;
  }
  inited_ = true;
  ENC_TRACE(kTraceInfo, "<===  H265SoftEncoder::InitEncode ");
  ReportOpsWithCount(nullptr, 0, kOpsEventEncoder, isData_, encStreamId_, 0, 0,
                     "H265SoftEncoder create success, resolution:%d*%d", inst.width,
                     inst.height);
  return OXE_VIDEO_CODEC_OK;
}

// Stages the picture and returns without waiting for it to be coded, so OK means accepted, not
// encoded. The gate is entered before callback_ is read: RegisterEncodeCompleteCallback swaps the
// pointer first and waits second, so a call still using the old callback is counted.
int32_t H265SoftEncoder::Encode(const RawImage& image, const CodecSpecificInfo* /*codecInfo*/,
                                int32_t* frameType, uint32_t /*skip*/) {
  if (!inited_) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (image._buffer == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  // The key-frame question is a call into the callback like a delivery: a
  // replacement of the callback waits for it.
  CallGate::Call call(callbackCalls_);
  EncodedImageCallback* const callback = callback_.load();
  if (callback == nullptr) return OXE_VIDEO_CODEC_UNINITIALIZED;
  // The worker reads a whole I420 picture of the stated size: a shorter
  // buffer would encode stale bytes of an earlier picture.
  if (!RawImageHoldsI420(image)) {
    ENC_TRACE(kTraceError, "H265SoftEncoder::Encode picture %ux%u holds %u bytes", image._width,
              image._height, image._length);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // A key frame can be asked for by the callback or by the caller. needIdr_ stays set until
  // OnEncoded sees an IDR frame, so the request survives a picture that is replaced or skipped
  // before coding.
  if (callback->IsKeyFrameNeeded()) {
    if (frameType != nullptr) *frameType = kCodecFrameKey;
    needIdr_ = true;
  } else if (frameType != nullptr && *frameType == kCodecFrameKey) {
    needIdr_ = true;
  }
  {
    CriticalSectionScoped lock(inputLock_);
    // Compares the two I420 sizes by ignoring the lowest bit of width * height * 3. Going from
    // 1280x720 to 720x1280 gives 2764800 both times and keeps the buffer. Going to 640x480 gives
    // 921600 and frees it, so the buffer is replaced on shrinking too.
    const uint64_t newBytes3 = static_cast<uint64_t>(image._width) * image._height * 3;
    const uint64_t oldBytes3 = static_cast<uint64_t>(staging_._width) * staging_._height * 3;
    if (((newBytes3 ^ oldBytes3) & ~static_cast<uint64_t>(1)) != 0) {
      CodecFree(staging_._buffer);
      staging_._buffer = nullptr;
      stagingAllocated_ = 0;
    }
    if (staging_._buffer == nullptr) {
      const uint64_t bytes = I420Bytes(image._width, image._height) + kSccStagingSlack;
      if (bytes <= UINT32_MAX) {
        staging_._buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(bytes)));
      }
      if (staging_._buffer == nullptr) {
        ENC_TRACE(kTraceError, "malloc failed!");
        staging_._size = 0;
        stagingFresh_ = false;
        return OXE_VIDEO_CODEC_MEMORY;
      }
      stagingAllocated_ = static_cast<uint32_t>(bytes);
      ENC_TRACE(kTraceInfo, "H265 soft encoder _toEncodeImage->_buffer realloc.");
    }
    // Assigning the image copies its sizes and times but also its buffer pointer and size. Both
    // are put back at once; otherwise staging_ would point into the caller's memory and a later
    // free would hit it.
    uint8_t* const buffer = staging_._buffer;
    staging_ = image;
    staging_._buffer = buffer;
    staging_._size = stagingAllocated_;
    if (image._length > stagingAllocated_) {
      ENC_TRACE(kTraceError, "memcpy_s failed!");
      staging_._length = 0;
      stagingFresh_ = false;
      return OXE_VIDEO_CODEC_ERROR;
    }
    std::memcpy(staging_._buffer, image._buffer, image._length);
    // There is one slot, and the newest picture wins: a picture the worker has not taken yet is
    // overwritten. The semaphore is still posted for both, and the second pass then finds this
    // flag clear and does nothing.
    stagingFresh_ = true;
  }
  // A hand-over the worker holds until its next wait (step mode).
  platform::os::PostHandOver();
  sem_post(semaphore_);
  return OXE_VIDEO_CODEC_OK;
}

bool H265SoftEncoder::EncodingThreadRun(void* object) {
  return static_cast<H265SoftEncoder*>(object)->EncodingProcess();
}

// One pass per post: wait, code under codecLock_, then deliver. The result is false only when the
// encoder could not be rebuilt for a new picture size, which ends the worker. Release stops it
// through SetNotAlive and a post, so a pass with inited_ clear just returns.
bool H265SoftEncoder::EncodingProcess() {
  // The wait comes first so that a worker whose encoder failed its
  // reconfiguration sleeps instead of spinning; Release wakes it to stop.
  platform::os::ServeHeldHandOvers();
  // sem_wait also returns nonzero when a signal interrupts it, so it is simply called again.
  while (sem_wait(semaphore_) != 0) {
  }
  platform::os::HoldHandOvers(1);
  if (!inited_) {
    ENC_TRACE(kTraceWarning, " H265SoftEncoder::EncodingProcess()  _inited == false ");
    return true;
  }
  bool keepRunning = true;
  {
    CriticalSectionScoped codecLock(codecLock_);
    keepRunning = EncodeStagedPicture();
  }
  // The coded frame leaves with no lock held: the callback may call the
  // setters (SetRates, Reset, a key-frame request through Encode).
  DeliverCodedFrame();
  return keepRunning;
}

// Runs on the worker with codecLock_ held. Replaces the encoder when the staged size differs from
// the one in controlParams_, and creates the new one at exactly that size, without the rounding of
// CreateSize. False means that there is no usable encoder.
bool H265SoftEncoder::FollowPictureSize(uint32_t width, uint32_t height) {
  if (DeleteInternalEncoder(true) != kSccEncOk) return false;
  createParams_.picMaxWidth = width;
  createParams_.picMaxHeight = height;
  createParams_.picWidth = width;
  createParams_.picHeight = height;
  ENC_TRACE(kTraceInfo, "recreate encoder: picMaxWidth:%u picMaxHeight:%u", width, height);
  // The output buffer follows the largest picture the encoder can take.
  const uint64_t outBytes = I420Bytes(width, height);
  // The buffer grows but does not shrink. If the allocation fails the size is 0 and the pointer
  // null, and OnEncoded then drops the coded frames.
  if (outBytes > encodedImage_._size) {
    CodecFree(encodedImage_._buffer);
    encodedImage_._buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(outBytes)));
    encodedImage_._size = encodedImage_._buffer != nullptr ? static_cast<uint32_t>(outBytes) : 0;
  }
  const int32_t created = CreateInternalEncoder();
  if (created != kSccEncOk) {
    if (created == kSccEncFailed) ENC_TRACE(kTraceError, "QZE_Create Failed");
    return false;
  }
  const uint32_t oldWidth = controlParams_.picWidth;
  const uint32_t oldHeight = controlParams_.picHeight;
  controlParams_.picWidth = width;
  controlParams_.picHeight = height;
  if (QZE_Control(encoder_, &controlParams_) != kSccEncOk) {
    ENC_TRACE(kTraceError, "H265E_SetParams fail! new Width[%d] Height[%d], old Width[%d] Height[%d]",
              width, height, oldWidth, oldHeight);
    // The old sizes go back so that controlParams_ differs from the picture again.
    // EncodeStagedPicture sees that difference, ends the pass without coding and leaves the
    // picture staged, so the next post tries again.
    controlParams_.picWidth = oldWidth;
    controlParams_.picHeight = oldHeight;
    return true;
  }
  ENC_TRACE(kTraceInfo, "reset resolution: %dx%d", width, height);
  ENC_TRACE(kTraceInfo, "iInitQP %d", createParams_.rcParam.initQP);
  needIdr_ = true;
  return true;
}

// Holds inputLock_ for two short stretches, not throughout, so Encode can stage a picture while
// the encoder is rebuilt or is coding. The size read in the first stretch is checked again in the
// second.
bool H265SoftEncoder::EncodeStagedPicture() {
  uint32_t width = 0;
  uint32_t height = 0;
  {
    CriticalSectionScoped lock(inputLock_);
    if (!stagingFresh_) return true;
    // A picture with the timestamp of the last delivered one is dropped as a repeat. haveEncoded_
    // keeps the first picture from being compared with a timestamp no picture has set. Only
    // DeliverCodedFrame updates both, so a skipped picture may be sent again with the same
    // timestamp.
    if (haveEncoded_ && staging_._timeStamp == lastTimeStamp_) {
      ENC_TRACE(kTraceWarning, " lastTimeStamp == _toEncodeImage->_timeStamp ");
      stagingFresh_ = false;
      return true;
    }
    width = staging_._width;
    height = staging_._height;
  }
  if (encoder_ == nullptr) return true;
  if (width != controlParams_.picWidth || height != controlParams_.picHeight) {
    // A failed rebuild ends the worker; a size the encoder refused ends the
    // pass.
    if (!FollowPictureSize(width, height)) return false;
    if (width != controlParams_.picWidth || height != controlParams_.picHeight) return true;
  }
  QZE_InputFrame input;
  QZE_PicBuffer* picture = nullptr;
  {
    CriticalSectionScoped lock(inputLock_);
    // The size may have changed again while the encoder was rebuilt: such a
    // picture waits for the next pass.
    if (staging_._width != width || staging_._height != height || !stagingFresh_) return true;
    FillInput(width, height, &input);
    const int32_t copied = QZE_CopyInputData(encoder_, &input, &picture);
    // Cleared even if the copy failed: a picture the encoder refused is not offered a second time.
    stagingFresh_ = false;
    if (copied != kSccEncOk) {
      ENC_TRACE(kTraceError, "QZE_CopyInputData Failed! Return Code:0x%x", copied);
      return true;
    }
  }
  // The encoder holds its own copy now: the staging picture is free for the
  // next Encode while this one is coded.
  encodeStartMs_ = clock_->NowMs();
  // OnEncoded accepts output only while this is set. The flush in DeleteInternalEncoder runs with
  // it clear, so leftovers of an old encoder are not delivered.
  collecting_ = true;
  const int32_t processed = QZE_ProcessV2(encoder_, &input, picture);
  collecting_ = false;
  if (processed != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_Process Failed! Return Code:0x%x", processed);
  }
  return true;
}

// Expects inputLock_ to be held, since it points the planes into staging_. The planes are packed:
// at 1280x720, Y takes 921600 bytes, U starts at 921600 and V at 1152000, with 230400 bytes each.
void H265SoftEncoder::FillInput(uint32_t width, uint32_t height, QZE_InputFrame* input) {
  std::memset(input, 0, sizeof(*input));
  const uint32_t luma = width * height;
  input->planeY = staging_._buffer;
  input->planeU = staging_._buffer + luma;
  input->planeV = staging_._buffer + luma + luma / 4;
  input->strideY = static_cast<int32_t>(width);
  input->strideU = static_cast<int32_t>(width / 2);
  input->strideV = static_cast<int32_t>(width / 2);
  input->pixelSizeY = luma;
  input->pixelSizeU = luma / 4;
  input->pixelSizeV = luma / 4;
  input->isHierarchical = createParams_.isHierarchical;
  input->temporallayerNum = createParams_.temporallayerNum;
  input->isForceIdr = 0;
  // The engine knows of no video player on the shared screen. Left at 0, the
  // record would name player window 0, and the encoder would take every
  // change of the screen for video: no palette or block copy for text, a
  // new page at four times the bits and some 20 dB below what it codes as
  // screen content.
  input->iPlayerWindowsIdx = kSccNoPlayerWindow;
  input->pts = staging_._timeStamp;
  input->dts = staging_._timeStamp;
  // The times and rotation are saved here because Encode may overwrite staging_ while this picture
  // is being coded. OnEncoded copies them to the coded frame, which keeps them matched to their
  // picture.
  frameInfo_.timeStamp = staging_._timeStamp;
  frameInfo_.captureTimeMs = staging_._captureTimeMs;
  frameInfo_.captureTimeKind = staging_._captureTimeKind;
  frameInfo_.rotation = staging_._rotation;
  frameInfo_.submitTimeMs = staging_._submitTimeMs;
  // The request is passed on but not cleared. If this pass yields no IDR frame, the next one asks
  // again.
  if (needIdr_) {
    ENC_TRACE(kTraceInfo, "Request enc Key Frame! CurTickMs:%ld",
              static_cast<long>(clock_->NowMs()));
    input->isForceIdr = 1;
  }
}

// Runs on the worker after codecLock_ is left. As in Encode, the gate is entered before the
// pointer is read. The timestamp is recorded even with no callback set, so the picture counts as
// coded either way.
void H265SoftEncoder::DeliverCodedFrame() {
  // Only the worker touches the output record outside the codec lock, and
  // only after the pass that filled it.
  if (!frameReady_) return;
  frameReady_ = false;
  {
    CallGate::Call call(callbackCalls_);
    EncodedImageCallback* const callback = callback_.load();
    if (callback != nullptr) callback->Encoded(encodedImage_, nullptr, nullptr);
  }
  lastTimeStamp_ = frameInfo_.timeStamp;
  haveEncoded_ = true;
  encodedImage_._length = 0;
}

int32_t H265SoftEncoder::EncodeDone(uint32_t /*channelId*/, void* userHandle,
                                    QZE_OutputFrame* output) {
  if (userHandle == nullptr || output == nullptr) {
    ENC_TRACE(kTraceError, "outHandle == NULL || outputData == NULL");
    return kSccEncFailed;
  }
  return static_cast<H265SoftEncoder*>(userHandle)->OnEncoded(output);
}

// Called by the library from inside a pass or a flush, with codecLock_ already held by the thread
// that started it. It copies the data and the saved picture fields into encodedImage_ and sets
// frameReady_; it does not call the callback, which could need the same lock.
int32_t H265SoftEncoder::OnEncoded(QZE_OutputFrame* output) {
  if (!collecting_) {
    // Output of a flush while the encoder is torn down (Reset, Release, a
    // new picture size): no picture of the stream waits for it.
    ENC_TRACE(kTraceWarning, "coded frame of a flush dropped: the encoder is being rebuilt");
    return kSccEncOk;
  }
  if (frameReady_) {
    // The wrapper hands one picture per pass to an encoder without
    // look-ahead: a second output in one pass has no slot.
    ENC_TRACE(kTraceError, "second coded frame in one pass dropped");
    return kSccEncFailed;
  }
  if (output->outData.dataAddr == nullptr || output->outData.dataLen == 0) {
    // A frame the encoder chose to skip has no data and is no error. Nothing is delivered, and
    // needIdr_ and the last timestamp stay as they were.
    if (output->frameType == kSccFrameSkipped) {
      ENC_TRACE(kTraceDebug, "[H265]skip frame");
      return kSccEncOk;
    }
    ENC_TRACE(kTraceError,
              "outputData->outData.dataAddr == NULL || outputData->outData.dataLen == 0, "
              "dataLen %d, dataAddr 0x%08llx",
              static_cast<int>(output->outData.dataLen),
              static_cast<unsigned long long>(
                  reinterpret_cast<uintptr_t>(output->outData.dataAddr)));
    return kSccEncFailed;
  }
  encodeEndMs_ = clock_->NowMs();
  if (encodeEndMs_ - encodeStartMs_ > kSccSlowEncodeLogMs) {
    ENC_TRACE(kTraceWarning, "[enc_time]id(H265) difftime(%lld)",
              static_cast<long long>(encodeEndMs_ - encodeStartMs_));
  }
  // The threshold reaches timing_ here, under codecLock_, and not in SetEncodeTimeThreshold. The
  // setter thus never waits for a running encode, and a new value takes effect with the next coded
  // frame.
  timing_.SetSlowThresholdMs(slowEncodeThresholdMs_.load());
  timing_.Update(encodeStartMs_, encodeEndMs_);
  if (output->frameType == kSccFrameIdr) {
    encodedImage_._frameType = kCodecFrameKey;
    needIdr_ = false;
  } else {
    encodedImage_._frameType = kCodecFrameAltRef;
  }
  lastFrameType_ = encodedImage_._frameType;
  if (encodedImage_._buffer == nullptr) {
    ENC_TRACE(kTraceError, "encode buffer is NULL!");
    return kSccEncFailed;
  }
  if (output->outData.dataLen > encodedImage_._size) {
    // Never read or write past the output buffer: the frame is dropped.
    ENC_TRACE(kTraceError, "memcpy_s failed!");
    return kSccEncFailed;
  }
  std::memcpy(encodedImage_._buffer, output->outData.dataAddr, output->outData.dataLen);
  encodedImage_._length = output->outData.dataLen;
  encodedImage_._timeStamp = frameInfo_.timeStamp;
  encodedImage_._captureTimeMs = frameInfo_.captureTimeMs;
  encodedImage_._captureTimeKind = static_cast<uint32_t>(frameInfo_.captureTimeKind);
  encodedImage_._rotation = frameInfo_.rotation;
  encodedImage_._submitTimeMs = frameInfo_.submitTimeMs;
  // Reports the size from the control record, which is the picture's own: 1920 wide, not the 1924
  // the encoder was created with.
  encodedImage_._encodedWidth = controlParams_.picWidth;
  encodedImage_._encodedHeight = controlParams_.picHeight;
  encodedImage_._frameWord = 0;
  encodedImage_._hardwareHevc = 0;
  encodedImage_._completeFrame = true;
  encodedImage_._codecType = kVideoCodecH265Scc;
  encoderHint_ = static_cast<int32_t>(output->contentClass);
  // Delivered by the worker once the encode call returned and the codec
  // lock is released.
  frameReady_ = true;
  return kSccEncOk;
}

// Takes no lock, so it can run while the worker is coding. The exchange comes before the wait:
// calls that enter the gate later already read the new pointer, and only those counted before need
// waiting for.
int32_t H265SoftEncoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  // Registered again by the coding module, under its encoder lock, each
  // time it reconfigures this running encoder: the same callback replaces
  // nothing and waits for no delivery (one in flight may be asking the
  // coding module for a key frame).
  if (callback_.exchange(callback) == callback) return OXE_VIDEO_CODEC_OK;
  // The replaced callback may be freed once this returns (or once the
  // scope of a reconfiguration that retires this encoder waited).
  callbackCalls_.WaitForCallsElsewhereOrDefer();
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265SoftEncoder::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  if (statistics == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  // The worker holds this lock for a whole pass, so the call can take as long as coding one
  // picture.
  CriticalSectionScoped lock(codecLock_);
  timing_.Fill(statistics);
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265SoftEncoder::SetEncodeTimeThreshold(const int32_t* thresholdMs) {
  if (thresholdMs == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  slowEncodeThresholdMs_.store(*thresholdMs);
  return OXE_VIDEO_CODEC_OK;
}

int32_t H265SoftEncoder::GetEncoderHint() { return encoderHint_; }

int32_t H265SoftEncoder::SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) {
  ENC_TRACE(kTraceInfo, "H265SoftEncoder::SetRates begin  newBitRateKbit: %d, newFrameRate: %d",
            newBitRateKbit, newFrameRate);
  if (!inited_) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (newFrameRate != kKeepFrameRate &&
      (newFrameRate < kSccMinFrameRate || newFrameRate > kSccMaxFrameRate)) {
    ENC_TRACE(kTraceError, "h265 soft encoder set frame over, %d", newFrameRate);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (newBitRateKbit < kSccMinBitrateKbps || newBitRateKbit > kSccMaxBitrateKbps) {
    ENC_TRACE(kTraceError, "Unsupport enc bitrate[%d] must be in [%d, %d].", newBitRateKbit,
              kSccMinBitrateKbps, kSccMaxBitrateKbps);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  CriticalSectionScoped lock(codecLock_);
  // With a constant rate factor and no rate adaptation the bit rate has no influence, so the
  // request is accepted without a call to the encoder.
  if (createParams_.rcParam.rcMode == kSccRcModeCrf && controlParams_.adaptRcModeOn == 0) {
    ENC_TRACE(kTraceInfo, "No need to adjust bindwidth or framerate when iAdaptRcModeEn is off.");
    return OXE_VIDEO_CODEC_OK;
  }
  // kKeepFrameRate leaves the frame rate alone and does not count as a change. If the bit rate is
  // also the current one, the encoder is not called at all.
  const bool frameRateChanges =
      newFrameRate != kKeepFrameRate && newFrameRate != controlParams_.frameRateArg;
  if (newBitRateKbit == controlParams_.bitRate && !frameRateChanges) return OXE_VIDEO_CODEC_OK;
  if (encoder_ == nullptr) return OXE_VIDEO_CODEC_UNINITIALIZED;
  // Kept for the failure path, so that controlParams_ goes on describing what the encoder runs
  // with. If the refused values stayed, a repeat of the same request would look already applied
  // and return OK.
  const uint32_t oldBitRate = controlParams_.bitRate;
  const uint32_t oldFrameRate = controlParams_.frameRateArg;
  controlParams_.bitRate = newBitRateKbit;
  if (newFrameRate != kKeepFrameRate) controlParams_.frameRateArg = newFrameRate;
  const int32_t controlled = QZE_Control(encoder_, &controlParams_);
  if (controlled != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_Control Failed! Return Code:0x%x", controlled);
    controlParams_.bitRate = oldBitRate;
    controlParams_.frameRateArg = oldFrameRate;
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Swaps the library encoder for a new one with the same two parameter records; the worker, the
// buffers and the staged picture stay. Waits for a running pass to end. If the creation fails,
// encoder_ is null and later passes leave their pictures uncoded.
int32_t H265SoftEncoder::Reset() {
  ENC_TRACE(kTraceInfo, "==> H265SoftEncoder::Reset()");
  if (!inited_) return OXE_VIDEO_CODEC_UNINITIALIZED;
  CriticalSectionScoped lock(codecLock_);
  ENC_TRACE(kTraceInfo, "[H265]: before DeleteInternalEncoder");
  if (DeleteInternalEncoder(true) != kSccEncOk) return OXE_VIDEO_CODEC_ERROR;
  if (CreateInternalEncoder() != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_Create Failed");
    return OXE_VIDEO_CODEC_ERROR;
  }
  if (QZE_Control(encoder_, &controlParams_) != kSccEncOk) {
    ENC_TRACE(kTraceError, "QZE_Control Failed! Return Code:0x%x", kSccEncFailed);
    return OXE_VIDEO_CODEC_ERROR;
  }
  ENC_TRACE(kTraceInfo, "<== H265SoftEncoder::Reset()");
  return OXE_VIDEO_CODEC_OK;
}

// Clears inited_, wakes the worker and waits for it to stop, and only then frees what it uses.
// codecLock_ must not be held during Stop, because the worker may need it to finish its pass.
// Afterwards InitEncode has to build a new encoder.
int32_t H265SoftEncoder::Release() {
  ENC_TRACE(kTraceInfo, "H265SoftEncoder::Release() _encodingProcessThread:0x%08llx",
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(thread_)));
  inited_ = false;
  if (thread_ == nullptr) return OXE_VIDEO_CODEC_OK;
  thread_->SetNotAlive();
  // The worker sleeps in sem_wait and would not notice SetNotAlive without this post.
  if (semaphore_ != nullptr) {
    platform::os::PostHandOver();
    sem_post(semaphore_);
  }
  thread_->Stop();
  // Posts the worker did not take are hand-overs nobody will serve.
  while (semaphore_ != nullptr && sem_trywait(semaphore_) == 0) {
    platform::os::HandOverCount::Served(1);
  }
  CriticalSectionScoped lock(codecLock_);
  CodecFree(encodedImage_._buffer);
  encodedImage_._buffer = nullptr;
  encodedImage_._size = 0;
  encodedImage_._length = 0;
  ENC_TRACE(kTraceInfo, "[H265]: before DeleteInternalEncoder");
  if (encoder_ != nullptr && DeleteInternalEncoder(true) != kSccEncOk) {
    return OXE_VIDEO_CODEC_ERROR;
  }
  ENC_TRACE(kTraceInfo, "[H265]: after DeleteInternalEncoder");
  return OXE_VIDEO_CODEC_OK;
}

// Expects codecLock_ to be held. A missing encoder counts as deleted, so callers can repeat the
// call. With flush set, remaining output is drained first; a failed flush is only logged and the
// delete goes ahead. The failure paths of setup pass false.
int32_t H265SoftEncoder::DeleteInternalEncoder(bool flush) {
  ENC_TRACE(kTraceInfo, "[H265]: before _encoder delete");
  if (encoder_ == nullptr) return kSccEncOk;
  if (flush) {
    const int32_t flushed = QZE_Flush(encoder_);
    if (flushed != kSccEncOk) ENC_TRACE(kTraceWarning, "QZE_Flush Failed! Return Code:0x%x", flushed);
  }
  const int32_t deleted = QZE_Delete(&encoder_);
  if (deleted != kSccEncOk) {
    ENC_TRACE(kTraceError, "H265E_Delete Failed! Return Code:0x%x", deleted);
    return deleted;
  }
  encoder_ = nullptr;
  ENC_TRACE(kTraceInfo, "[H265]: after _encoder delete");
  return kSccEncOk;
}

#undef ENC_TRACE

}  // namespace oxe_engine
