/*
 * Encodes raw pictures to H.264 with the software codec behind the IQZ264E_ functions, on a worker
 * thread of its own. The caller's thread copies or converts a picture into a pool buffer, queues
 * it and posts a semaphore; the worker takes it, applies the control settings, encodes, joins the
 * NAL units the codec handed back and passes the result to the registered callback. InitEncode
 * must succeed before pictures or rate settings are taken, and Release brings everything back to
 * that point. The control settings and the long-term reference (LTR) state are shared between
 * threads under settingsLock_, while codecLock_ covers the codec handle. Where both are needed
 * together, codecLock_ is taken first.
 */
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"

#include <cerrno>
#include <cstring>

#include <libyuv/convert.h>

#include "platform/graphics/pixel_buffer.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codecs/h264/h264_codec_bridges.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {
namespace {

constexpr int32_t kMaxFrameRate = 60;
constexpr uint32_t kMinBitRateKbit = 10;
constexpr uint32_t kMaxBitRateKbit = 30000;
constexpr uint32_t kMaxKeyFramePeriod = 300;
constexpr uint32_t kMaxCodecQuality = 4;
constexpr int32_t kInitEvent = 4011;
constexpr uint32_t kEncoderCreateFailedError = 2001;
// The create result that InitEncode answers with OXE_VIDEO_CODEC_INIT_MEMORY; other create
// failures become OXE_VIDEO_CODEC_ERROR.
constexpr QZ264_ErrorCode kEncoderNoMemory = 0xF0102000u;
constexpr int32_t kFmeThreshold = 20;
// Used both as the number of long-term reference frames and as their interval when LTR is enabled;
// with LTR off both are 0.
constexpr int32_t kLongTermRefs = 14;
// This bit rate and the frame rate below must both be configured, in static-picture content mode,
// before DeliverFrame labels its output kCodecFrameStatic.
constexpr int32_t kStaticPictureBitRate = 10;
constexpr float kStaticPictureFrameRate = 1.0f;
// Values the codec reports in eFrmType. OutputFrameType turns the first two into key frames; a P
// picture is split further by whether its data is a reference.
constexpr int32_t kCodecTypeIdr = 3;
constexpr int32_t kCodecTypeIntra = 2;
constexpr int32_t kCodecTypeOther = 1;
constexpr int32_t kCodecTypeP = 0;

// LTR timing, milliseconds.
constexpr uint32_t kMinRttMs = 33;
// Upper bound of the mark interval. The interval is also held to five round trips, so this one
// takes over above an m_rtt of 2400.
constexpr uint32_t kMaxMarkIntervalMs = 12000;
constexpr int64_t kFirstMarkRetryMs = 200;
constexpr int64_t kRpsiStaleMs = 300;
constexpr int64_t kLtrIdrWaitMs = 5000;
constexpr int64_t kLtrIdrRetryMs = 2000;
constexpr int64_t kRepeatedAckWindowMs = 1000;

// Picks i3PpDiffRatioMode from the picture area in pixels and r, the kilobits available per frame.
// At 1280x720 (921600), 1200 kbps at 15 fps gives r = 80 and mode 1, 1000 kbps gives 66 and mode
// 2, 900 kbps gives 60 and mode 3. The area must match exactly; for any other size the current
// mode stays.
uint32_t SvcRatio(uint32_t area, uint32_t r, uint32_t current) {
  switch (area) {
    case 129600: return r > 23 ? 2 : 3;
    case 230400: return r > 29 ? 2 : 3;
    case 360000: return r > 35 ? 2 : 3;
    case 518400: return r > 41 ? 2 : 3;
    case 705600: return r > 52 ? 1 : (r > 49 ? 2 : 3);
    case 921600: return r > 75 ? 1 : (r > 65 ? 2 : 3);
    default: return current;
  }
}

using Locked = CriticalSectionScoped;

}  // namespace

// Creates the locks, the thread object, the semaphore and the picture pool, but starts no thread
// and creates no codec; InitEncode does that. Failures here are not reported at once: StartWorker
// checks the thread and the semaphore, and a smaller pool just means pictures are dropped sooner.
H264Encoder::H264Encoder(uint64_t encStreamId, platform::os::Clock* clock)
    : encStreamId_(encStreamId),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()),
      freeLock_(CriticalSectionWrapper::Create()),
      queueLock_(CriticalSectionWrapper::Create()),
      outputLock_(CriticalSectionWrapper::Create()),
      settingsLock_(CriticalSectionWrapper::Create()),
      codecLock_(CriticalSectionWrapper::Create()) {
  thread_ = ThreadWrapper::Create(WorkerRun, this, kHighPriority, kH264EncodingThreadName);
  semReady_ = sem_init(&encodingSem_, 0, 0) == 0;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "_pEncodingSem:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  for (int i = 0; i < kH264EncoderPoolSize; ++i) {
    void* block = CodecAlignedMalloc(kH264EncoderPictureBytes);
    if (block == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "Fail to allocate buffer(size: %d)",
                 static_cast<int>(kH264EncoderPictureBytes));
      continue;
    }
    // Indexed by poolCount_ and not by i, so a failed allocation leaves no gap and the first
    // poolCount_ entries are exactly those that own a block.
    PoolBuffer& entry = pool_[poolCount_++];
    entry.block = block;
    entry.image._buffer = static_cast<uint8_t*>(block);
    entry.image._size = kH264EncoderPictureBytes;
    freeList_[freeCount_++] = &entry;
  }
  // No lock is needed yet, as no other thread knows this object.
  ResetLtrState();
}

// Release comes first because it stops the worker, which uses the slice buffers, pool, semaphore
// and locks freed below it.
H264Encoder::~H264Encoder() {
  Release();
  for (SliceBuffer& slice : slices_) {
    CodecFree(slice.data);
    slice = SliceBuffer{};
  }
  delete thread_;
  for (int i = 0; i < poolCount_; ++i) CodecAlignedFree(pool_[i].block);
  if (semReady_) sem_destroy(&encodingSem_);
  delete codecLock_;
  delete settingsLock_;
  delete outputLock_;
  delete queueLock_;
  delete freeLock_;
}

// ---- pool and queue ----

H264Encoder::PoolBuffer* H264Encoder::TakeFree() {
  // Takes the buffer that has been free longest and moves the others down one place. Null means
  // that no buffer is free; the encode methods then drop the picture and still answer OK, so a
  // slow codec costs frames and does not block the caller.
  Locked lock(freeLock_);
  if (freeCount_ == 0) return nullptr;
  PoolBuffer* buffer = freeList_[0];
  for (int i = 1; i < freeCount_; ++i) freeList_[i - 1] = freeList_[i];
  --freeCount_;
  return buffer;
}

// Puts a buffer at the end of the free list. Whoever took a buffer must return it once on each
// path that does not queue it; a lost one would shrink the pool until the next Release.
void H264Encoder::GiveBack(PoolBuffer* buffer) {
  Locked lock(freeLock_);
  if (freeCount_ < kH264EncoderPoolSize) freeList_[freeCount_++] = buffer;
}

H264Encoder::PoolBuffer* H264Encoder::PopPending() {
  // Takes the oldest picture of the ring. The head wraps to 0 after the last slot, and the ring
  // cannot overrun because its entries are pool buffers and it has as many slots as the pool can
  // have buffers.
  Locked lock(queueLock_);
  if (queueCount_ == 0) return nullptr;
  PoolBuffer* buffer = queue_[queueHead_];
  queueHead_ = (queueHead_ + 1) % kH264EncoderPoolSize;
  --queueCount_;
  return buffer;
}

int H264Encoder::PendingPictures() {
  Locked lock(queueLock_);
  return queueCount_;
}

QZ264E_CtrlParam H264Encoder::ControlSettings() {
  // Returns a copy, so the caller sees one consistent set of values even while a setter or the
  // worker changes them.
  Locked lock(settingsLock_);
  return ctrlCfg_;
}

// ---- initialisation ----

bool H264Encoder::CodecCanStay(const VideoCodec& s, int32_t shortCount, int32_t longCount) const {
  // Compares the new settings with those of the last InitEncode to tell whether the existing codec
  // can be kept. Bit rates, frame rate and skip mode are left out because the control call can
  // change them on a live codec. Going from iTemporalLayerNum 1 to 2 keeps the codec, while 2 to 3
  // raises the short-term count from 1 to 2 and forces a new one, as does switching LTR on or off.
  if (codec_ == nullptr || initParam_.iThreadNum != 1) return false;
  const VideoCodecH264& a = settings_.codecSpecific.H264;
  const VideoCodecH264& b = s.codecSpecific.H264;
  return a.usMaxWidth == b.usMaxWidth && a.usMaxHeight == b.usMaxHeight &&
         initParam_.iShortTermRefFrmCnt == shortCount &&
         initParam_.iLongTermRefFrmCnt == longCount &&
         initParam_.iLongTermRefFrmInterval == longCount && settings_.width == s.width &&
         settings_.height == s.height && a.eQuality == b.eQuality &&
         a.iKeyInterval == b.iKeyInterval && a.iSliceBytes == b.iSliceBytes &&
         a.eProfile == b.eProfile && a.eRcType == b.eRcType && a.bCabac == b.bCabac &&
         a.bDct8x8 == b.bDct8x8 && a.iReservedSwitch == b.iReservedSwitch &&
         a.fPeakRatio == b.fPeakRatio && a.fSecondRatio == b.fSecondRatio &&
         a.iIntraRefresh == b.iIntraRefresh && settings_.eContentMode == s.eContentMode;
}

// Translates the engine's settings into the codec's control block. The caller holds settingsLock_
// and passes the size already limited to the configured maximum. Nothing reaches the codec until
// ApplyCurrentControl runs.
void H264Encoder::FillControl(const VideoCodec& s, uint16_t width, uint16_t height) {
  const VideoCodecH264& h = s.codecSpecific.H264;
  QZ264E_CtrlParam& c = ctrlCfg_;
  c.iQuality = h.eQuality;
  c.iImgWidth = width;
  c.iImgHeight = height;
  c.iImgStride = width;
  // With start 500 and max 800 both values are taken over. With start 800 and max 500, VBR keeps
  // whatever rates ctrlCfg_ already held, and the other modes use 800 for both.
  if (s.maxBitrate >= s.startBitrate) {
    c.iBitRate = static_cast<int32_t>(s.startBitrate);
    c.iMaxBitRate = static_cast<int32_t>(s.maxBitrate);
  } else if (h.eRcType == kRcTypeVbr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, traceId_,
               "set VBR bitrate failed !inst->maxBitrate:%d,inst->startBitrate:%d,use old bitrate",
               static_cast<int>(s.maxBitrate), static_cast<int>(s.startBitrate));
  } else {
    c.iBitRate = static_cast<int32_t>(s.startBitrate);
    c.iMaxBitRate = static_cast<int32_t>(s.startBitrate);
  }
  c.fFrameRate = static_cast<float>(s.maxFramerate);
  c.iKeyInterval = h.iKeyInterval;
  c.iSliceBytes = h.iSliceBytes;
  c.eProfile = h.eProfile;
  c.eRcType = h.eRcType;
  c.bCabac = h.bCabac;
  c.bDct8x8 = h.bDct8x8;
  c.iFmo = h.iReservedSwitch;
  c.iMIR = h.iIntraRefresh;
  c.fPeakRatio = h.fPeakRatio;
  c.fSkipThresh = h.fSecondRatio;
  c.svc_extension_flag = h.bSvc;
  c.iDesktopShare = h.bDesktopShare;
  c.iSkipMode = h.bSkip;
  c.iMinQP = 0;
  c.iMaxQP = 0;
  c.isFastEncode = 0;
  c.isAdaptQPmax = 0;
  c.iFmeThresh = kFmeThreshold;
  c.isEnhanceRegion = 0;
  // The layer setting does not equal the layer count: 1 and 2 both give two temporal layers and
  // differ in iSmallPFrame_num, 3 gives three layers, and any other value turns the hierarchy off.
  // MarkOrUseLtrf derives the distance between base-layer pictures from temporallayer_num, so the
  // two must change together.
  switch (h.iTemporalLayerNum) {
    case 1: c.iHierarchical_flag = 1; c.temporallayer_num = 2; c.iSmallPFrame_num = 1; c.i3PpDiffRatioMode = 0; break;
    case 2: c.iHierarchical_flag = 1; c.temporallayer_num = 2; c.iSmallPFrame_num = 2; c.i3PpDiffRatioMode = 0; break;
    case 3: c.iHierarchical_flag = 1; c.temporallayer_num = 3; c.iSmallPFrame_num = 1; c.i3PpDiffRatioMode = 3; break;
    default: c.iHierarchical_flag = 0; c.temporallayer_num = 0; c.iSmallPFrame_num = 0; c.i3PpDiffRatioMode = 0; break;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_,
             "_ctrlCfg: fFrameRate:%f, maxFramerate:%d, iImgWidth:%d, iImgHeight:%d, iMaxWidth:%d, "
             "iMaxHeight:%d, iMaxBitRate:%d, iBitRate:%d, isFastEncode:%d, eRcType:%d, "
             "enableLtr:%d, iKeyInterval:%d",
             static_cast<double>(c.fFrameRate), s.maxFramerate, c.iImgWidth, c.iImgHeight,
             initParam_.iMaxWidth, initParam_.iMaxHeight, c.iMaxBitRate, c.iBitRate,
             c.isFastEncode, c.eRcType, m_enableLtr, c.iKeyInterval);
}

// Sends one set of control values to the codec, through a local copy because the codec takes a
// non-const pointer. Call it without settingsLock_ held: Reset takes settingsLock_ while it holds
// codecLock_, so the opposite order could deadlock.
QZ264_ErrorCode H264Encoder::ApplyControl(const QZ264E_CtrlParam& param) {
  Locked lock(codecLock_);
  QZ264E_CtrlParam copy = param;
  return IQZ264E_Control(codec_, QZ264E_CTRL_SET, &copy);
}

QZ264_ErrorCode H264Encoder::ApplyCurrentControl() {
  QZ264E_CtrlParam copy;
  {
    // The copy is made in a scope of its own so that settingsLock_ is released before ApplyControl
    // takes codecLock_.
    Locked lock(settingsLock_);
    copy = ctrlCfg_;
  }
  return ApplyControl(copy);
}

int32_t H264Encoder::StartWorker() {
  // Cleared before the thread starts; a flag left set by StopWorker would make the new worker
  // leave at its first wake-up.
  stopWorker_ = false;
  unsigned int id = 0;
  if (thread_ == nullptr || !semReady_ || !thread_->Start(id)) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "Create Thread _encodingProcessThread Failed");
    return OXE_VIDEO_CODEC_ERROR;
  }
  threadRunning_ = true;
  return OXE_VIDEO_CODEC_OK;
}

// Ends the worker and waits for it; does nothing if it is not running. The flag is set before the
// post because the worker tests it right after waking, and the post is needed because the worker
// may be asleep in sem_wait. Queued pictures are not encoded first; Release takes them back.
void H264Encoder::StopWorker() {
  if (!threadRunning_) return;
  stopWorker_ = true;
  thread_->SetNotAlive();
  platform::os::PostHandOver();
  sem_post(&encodingSem_);
  if (!thread_->Stop()) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "Stop thread _encodingProcessThread failed");
  }
  threadRunning_ = false;
  // Posts the worker did not consume would wake the next worker for nothing.
  while (sem_trywait(&encodingSem_) == 0) {
    // Each leftover post was announced with PostHandOver, so it is counted as served here to keep
    // the two in balance.
    platform::os::HandOverCount::Served(1);
  }
}

// Checks the settings, keeps or rebuilds the codec, applies the control values and makes sure the
// worker runs. The parameter checks come before Release, so a rejected call leaves a running
// encoder as it was. When the codec is kept, the worker goes on encoding throughout and sees the
// new values once they are stored under settingsLock_.
int32_t H264Encoder::InitEncode(const VideoCodec* inst, int32_t numberOfCores,
                                uint32_t maxPayloadSize) {
  (void)maxPayloadSize;
  if (inst == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "inst == NULL");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (inst->maxFramerate < 1 || inst->maxFramerate > kMaxFrameRate) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "inst->maxFramerate:%d", inst->maxFramerate);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (inst->width == 0 || inst->height == 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "inst->width:%d,inst->height:%d",
               inst->width, inst->height);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (numberOfCores < 1) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "numberOfCores:%d", numberOfCores);
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  const VideoCodecH264& h = inst->codecSpecific.H264;
  // Three temporal layers are given two short-term references, all other layer settings one.
  const int32_t shortCount = h.iTemporalLayerNum == 3 ? 2 : 1;
  const int32_t longCount = h.enableLtr != 0 ? kLongTermRefs : 0;
  // Must be decided before settings_ and initParam_ are overwritten below, since those are what
  // the new settings are compared with.
  const bool keep = CodecCanStay(*inst, shortCount, longCount);
  if (!keep) {
    int32_t ret = Release();
    if (ret < 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "h264 enc release failed!");
      return ret;
    }
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "marker use %d instead of %d thread for %dx%d",
               1, numberOfCores, inst->width, inst->height);
  }
  uint16_t width = inst->width;
  uint16_t height = inst->height;
  // A maximum of 0 means no limit. With usMaxWidth 1280, a width of 1920 is encoded as 1280. Each
  // side is limited by itself, so the aspect ratio can change.
  if (h.usMaxWidth != 0 && width > h.usMaxWidth) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, traceId_, "change inst->width:%d to iMaxValue:%d",
               width, h.usMaxWidth);
    width = h.usMaxWidth;
  }
  if (h.usMaxHeight != 0 && height > h.usMaxHeight) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, traceId_, "change inst->height:%d to iMaxValue:%d",
               height, h.usMaxHeight);
    height = h.usMaxHeight;
  }
  {
    Locked lock(settingsLock_);
    m_enableLtr = h.enableLtr;
    // A kept codec still holds its long-term references, so the table that describes them is kept
    // as well.
    if (!keep) ResetLtrState();
    bIsData_ = inst->bIsData;
    contentMode_ = inst->eContentMode;
    // Rebuilt even when the codec stays, because Reset creates its new codec from this block.
    initParam_ = QZ264E_InitParam{};
    // OutputStream turns this value back into the object, so the codec must be deleted before the
    // encoder goes away; Release does so.
    initParam_.pUserData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this));
    // The codec is created for the configured maximum when there is one, which leaves room for
    // Process to follow a change of picture size through the control call alone.
    initParam_.iMaxWidth = h.usMaxWidth != 0 ? h.usMaxWidth : width;
    initParam_.iMaxHeight = h.usMaxHeight != 0 ? h.usMaxHeight : height;
    initParam_.iRefNum = h.iRefNum != 0 ? h.iRefNum : 1;
    initParam_.MallocFxn = H264EncoderMalloc;
    initParam_.FreeFxn = H264EncoderFree;
    initParam_.LogFxn = H264EncoderLog;
    initParam_.StreamFxn = OutputStream;
    initParam_.iThreadNum = 1;
    initParam_.iShortTermRefFrmCnt = shortCount;
    initParam_.iLongTermRefFrmCnt = longCount;
    initParam_.iLongTermRefFrmInterval = longCount;
    // GatherOutput reads this many slice buffers, one for each codec thread.
    outputSlices_.store(initParam_.iThreadNum, std::memory_order_relaxed);
    FillControl(*inst, width, height);
    // Stored with the size as requested, not as limited, so that the next InitEncode with the same
    // request compares equal and keeps the codec.
    settings_ = *inst;
  }
  if (!keep) {
    CodecFree(encodedImage_._buffer);
    encodedImage_._buffer = nullptr;
    encodedImage_._size = 0;
    encodedImage_._length = 0;
    // The output buffer is as large as one raw I420 picture of the maximum size, 1382400 bytes for
    // 1280x720. GatherOutput checks against it.
    const uint64_t bytes = static_cast<uint64_t>(initParam_.iMaxWidth) * initParam_.iMaxHeight * 3 / 2;
    if (bytes == 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "_encodedImage size:%d fail !", 0);
      return OXE_VIDEO_CODEC_ERR_PARAMETER;
    }
    encodedImage_._buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(bytes)));
    if (encodedImage_._buffer == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "get memory size:%d fail !",
                 static_cast<int>(bytes));
      return OXE_VIDEO_CODEC_INIT_MEMORY;
    }
    encodedImage_._size = static_cast<uint32_t>(bytes);
    QZ264_ErrorCode code;
    {
      Locked lock(codecLock_);
      code = IQZ264E_Create(&codec_, &initParam_);
      // Whatever a failed create left in the handle is cleared, so that Release and CodecCanStay
      // see that there is no codec.
      if (code != QZ264E_OK) codec_ = nullptr;
    }
    if (code != QZ264E_OK) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Create Failed! Return Code:0x%x", code);
      ReportOpsWithCount(nullptr, 0, kInitEvent, bIsData_, encStreamId_, kEncoderCreateFailedError,
                         static_cast<int64_t>(code),
                         "IQZ264E_Create Failed! Return Code:0x%x, resolution:%d*%d", code, width,
                         height);
      return code == kEncoderNoMemory ? OXE_VIDEO_CODEC_INIT_MEMORY : OXE_VIDEO_CODEC_ERROR;
    }
  }
  QZ264_VersionInfo version{};
  QZ264_ErrorCode code = IQZ264E_GetVersion(&version);
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_GetVersion Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The strings are fixed arrays printed with %s below, so a terminator is forced into the last
  // byte of each.
  version.CodecVersion[sizeof(version.CodecVersion) - 1] = '\0';
  version.ReleaseTime[sizeof(version.ReleaseTime) - 1] = '\0';
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d",
             version.CodecVersion, version.ReleaseTime, static_cast<int>(version.uiCompileVersion));
  // For a kept codec this call is what makes the new settings take effect.
  code = ApplyCurrentControl();
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Control Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // Encode, the rate and quality setters and the worker do nothing useful until this is set, so it
  // waits until the codec has accepted its settings.
  inited_ = 1;
  if (!threadRunning_ && StartWorker() != OXE_VIDEO_CODEC_OK) return OXE_VIDEO_CODEC_ERROR;
  ReportOpsWithCount(nullptr, 0, kInitEvent, bIsData_, encStreamId_, 0, 0,
                     "QZ264Ender init success, resolution:%d*%d", width, height);
  return OXE_VIDEO_CODEC_OK;
}

// ---- the caller's side ----

int32_t H264Encoder::Encode(const RawImage& image, const CodecSpecificInfo* codecInfo,
                            int32_t* frameType, uint32_t skip) {
  (void)codecInfo;
  // Copies the picture and returns before it is encoded; the result arrives later through the
  // callback on the worker thread. OK therefore means accepted or dropped, not encoded.
  if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (image._buffer == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  // The key-frame question is a call into the callback like a delivery: a
  // replacement of the callback waits for it.
  CallGate::Call call(callbackCalls_);
  // Loaded after the gate was entered: a caller that swaps the callback either finds this call in
  // the gate and waits for it, or has already stored the new pointer that is read here.
  EncodedImageCallback* const callback = callback_.load();
  if (callback == nullptr) return OXE_VIDEO_CODEC_UNINITIALIZED;
  // The worker hands width x height x 3 / 2 bytes to the codec: a picture
  // that does not hold them, or that would not fit a pool buffer, would make
  // it read past the copy.
  if (!RawImageHoldsI420(image) || image._length > kH264EncoderPictureBytes) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "[ERR] memcpy_s failed");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // The request is sticky. needIdr_ is cleared in OutputFrameType when a key or intra picture
  // comes out, so it survives if this picture is dropped for lack of a buffer or its encoding
  // fails.
  if (callback->IsKeyFrameNeeded() || (frameType != nullptr && *frameType == kCodecFrameKey)) {
    needIdr_ = 1;
  }
  // Reports on the last picture that came out, not on this one, which has not been encoded yet.
  if (lastOutputType_ == 0 && frameType != nullptr) *frameType = kCodecFrameKey;
  PoolBuffer* buffer = TakeFree();
  if (buffer == nullptr) return OXE_VIDEO_CODEC_OK;
  RawImage& copy = buffer->image;
  copy._width = image._width;
  copy._height = image._height;
  copy._timeStamp = image._timeStamp;
  copy._captureTimeMs = image._captureTimeMs;
  copy._captureTimeKind = image._captureTimeKind;
  copy._rotation = image._rotation;
  copy._length = image._length;
  copy._beforeEncodeTimeMs = image._beforeEncodeTimeMs;
  // The caller may reuse its buffer as soon as Encode returns, since the worker reads this copy.
  std::memcpy(copy._buffer, image._buffer, image._length);
  QueuePicture(buffer, skip);
  return OXE_VIDEO_CODEC_OK;
}

void H264Encoder::QueuePicture(PoolBuffer* buffer, uint32_t skip) {
  {
    // From here the buffer belongs to the worker. The skip value has a single slot that Process
    // empties, so the most recently queued value applies to the next picture encoded.
    Locked lock(queueLock_);
    queue_[(queueHead_ + queueCount_) % kH264EncoderPoolSize] = buffer;
    ++queueCount_;
    pendingSkip_ = skip;
  }
  // Each post is a hand-over the worker holds until its next wait, so a
  // step driver waits for the picture's encoding.
  platform::os::PostHandOver();
  // Posted after the picture is in the ring and the lock is free, so the woken worker finds it
  // without waiting.
  sem_post(&encodingSem_);
}

namespace gfx = platform::graphics;

// Does the same as Encode for a platform pixel buffer, converting BGRA straight into the pool
// buffer instead of copying a finished I420 picture. Once a buffer has been taken, each failure
// path gives it back, and the pixel buffer is unlocked exactly when its lock succeeded.
int32_t H264Encoder::EncodePixelBuffer(PixelBufferFrame& frame, const CodecSpecificInfo* codecInfo,
                                       int32_t* frameType, uint32_t skip) {
  (void)codecInfo;
  if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
  CallGate::Call call(callbackCalls_);
  EncodedImageCallback* const callback = callback_.load();
  if (callback == nullptr) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (frame.m_pixelBuffer == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  if (callback->IsKeyFrameNeeded() || (frameType != nullptr && *frameType == kCodecFrameKey)) {
    needIdr_ = 1;
  }
  if (lastOutputType_ == 0 && frameType != nullptr) *frameType = kCodecFrameKey;
  PoolBuffer* buffer = TakeFree();
  if (buffer == nullptr) return OXE_VIDEO_CODEC_OK;
  const int32_t w = frame.m_width;
  const int32_t h = frame.m_height;
  RawImage& copy = buffer->image;
  // A negative size becomes 0 instead of a huge unsigned number; the check below then refuses it
  // because w and h must be above 0.
  copy._width = static_cast<uint32_t>(w < 0 ? 0 : w);
  copy._height = static_cast<uint32_t>(h < 0 ? 0 : h);
  copy._timeStamp = static_cast<uint32_t>(frame.m_timeStamp);
  copy._captureTimeMs = static_cast<int64_t>(frame.m_externalTimestamp);
  copy._captureTimeKind = frame.m_externalTimestampFlag ? 1 : 0;
  copy._rotation = static_cast<uint16_t>(frame.m_rotation);
  copy._beforeEncodeTimeMs = frame.m_timeStampForDelayCount;
  copy._length = static_cast<uint32_t>(static_cast<uint64_t>(copy._width) * copy._height * 3 / 2);
  FramePlanes planes;
  const bool locked = frame.PixelBufferRefLockAddress() == 0;
  if (!locked || frame.GetPlanes(&planes, false) != 0) {
    if (locked) frame.PixelBufferRefUnlockAddress();
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "[ERR] getPixelBufferRefData failed");
    GiveBack(buffer);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // Only a BGRA buffer at least as large as the frame says is read, and
  // only into a pool buffer that holds the whole I420 picture.
  const int32_t chromaWidth = (w + 1) / 2;
  const int32_t chromaHeight = (h + 1) / 2;
  // Plane sizes for 1280x720: 921600 bytes of luma and 640 x 360 = 230400 for each chroma plane,
  // 1382400 together. The sums are done in 64 bits so a large frame cannot wrap round and appear
  // to fit.
  const uint64_t luma = static_cast<uint64_t>(copy._width) * copy._height;
  const uint64_t i420 = luma + 2 * static_cast<uint64_t>(chromaWidth) * chromaHeight;
  const bool fits =
      gfx::PixelBufferGetPixelFormat(frame.m_pixelBuffer) == gfx::kPixelFormatBGRA && w > 0 &&
      h > 0 && planes.count == 1 && planes.height[0] >= h &&
      static_cast<int64_t>(planes.stride[0]) >= static_cast<int64_t>(w) * 4 &&
      gfx::PixelBufferGetWidth(frame.m_pixelBuffer) >= w && i420 <= copy._size;
  uint8_t* y = copy._buffer;
  uint8_t* u = y + luma;
  uint8_t* v = u + static_cast<uint64_t>(chromaWidth) * chromaHeight;
  // libyuv names ARGB after a little-endian word, so the bytes in memory are B, G, R, A, which is
  // the layout of the BGRA buffer checked above.
  const int32_t converted =
      fits ? libyuv::ARGBToI420(planes.plane[0], planes.stride[0], y, w, u, chromaWidth, v,
                                chromaWidth, w, h)
           : -1;
  // Unlocked before the result is looked at, so that both outcomes release the pixel buffer.
  frame.PixelBufferRefUnlockAddress();
  if (converted != 0) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "[ERR] convertToI420 failed");
    GiveBack(buffer);
    return OXE_VIDEO_CODEC_ERROR;
  }
  QueuePicture(buffer, skip);
  return OXE_VIDEO_CODEC_OK;
}

// Null is accepted and ends deliveries: the encode methods then answer UNINITIALIZED and
// DeliverFrame discards its output. The exchange comes before the wait so that calls starting in
// the meantime already see the new pointer.
int32_t H264Encoder::RegisterEncodeCompleteCallback(EncodedImageCallback* callback) {
  // The coding module registers its callback again, under its encoder lock,
  // each time it reconfigures this running encoder, while a delivery in
  // flight may be asking it for a key frame (the application's data
  // callback does): the same callback again replaces nothing, so there is
  // nothing to wait for.
  if (callback_.exchange(callback) == callback) return OXE_VIDEO_CODEC_OK;
  // The replaced callback may be freed once this returns (or once the
  // scope of a reconfiguration that retires this encoder waited).
  callbackCalls_.WaitForCallsElsewhereOrDefer();
  return OXE_VIDEO_CODEC_OK;
}

// ---- the worker ----

bool H264Encoder::WorkerRun(void* object) { return static_cast<H264Encoder*>(object)->Process(); }

// The codec calls this with NAL units as it produces them. userData is the pUserData value given
// at creation, and empty or missing data is ignored.
void H264Encoder::OutputStream(uint64_t userData, int32_t index, QZ264E_NalOut* nal) {
  H264Encoder* self = reinterpret_cast<H264Encoder*>(static_cast<uintptr_t>(userData));
  if (self == nullptr || nal == nullptr || nal->pucData == nullptr || nal->iLength <= 0) return;
  self->AppendSlice(index, nal->pucData, static_cast<uint32_t>(nal->iLength));
}

// Adds one NAL unit to the buffer of its slice index. The buffers keep their capacity from picture
// to picture and are emptied by GatherOutput or after a failed encode, so allocation settles once
// the largest picture has been seen.
void H264Encoder::AppendSlice(int32_t index, const uint8_t* data, uint32_t size) {
  if (index < 0 || index >= kH264EncoderSliceBuffers) return;
  Locked lock(outputLock_);
  SliceBuffer& slice = slices_[index];
  if (slice.data == nullptr) {
    slice.data = static_cast<uint8_t*>(CodecMalloc(size));
    if (slice.data == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "h264 sw encoder pstCurSliceData malloc failed!");
      return;
    }
    slice.capacity = size;
    slice.used = 0;
  }
  if (static_cast<uint64_t>(slice.used) + size > slice.capacity) {
    // Grows by exactly the new piece: with capacity 1000, 900 bytes used and 300 more arriving,
    // the new capacity is 1300 and 1200 are used. If the sum exceeds 32 bits or memory is short,
    // the old bytes stay and the new piece is dropped.
    const uint64_t grown = static_cast<uint64_t>(slice.capacity) + size;
    uint8_t* swap = grown <= UINT32_MAX ? static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(grown)))
                                        : nullptr;
    if (swap == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "h264 sw encoder ucSwapBuf malloc failed!");
      return;
    }
    // The old bytes are copied before the old buffer is freed, so a failed allocation above loses
    // nothing already collected.
    if (slice.used != 0) std::memcpy(swap, slice.data, slice.used);
    CodecFree(slice.data);
    slice.data = swap;
    slice.capacity = static_cast<uint32_t>(grown);
  }
  std::memcpy(slice.data + slice.used, data, size);
  slice.used += size;
}

// Joins the slice buffers in index order into encodedImage_ and empties them for the next picture.
// False means that the codec produced nothing to send, and Process then skips the delivery.
bool H264Encoder::GatherOutput() {
  Locked lock(outputLock_);
  encodedImage_._length = 0;
  const int32_t slices = outputSlices_.load(std::memory_order_relaxed);
  for (int i = 0; i < slices && i < kH264EncoderSliceBuffers; ++i) {
    SliceBuffer& slice = slices_[i];
    if (static_cast<uint64_t>(encodedImage_._length) + slice.used > encodedImage_._size) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
                 "i [%d] encoder data too large _slicesData0[i]._nalSize [%d]\n", i,
                 static_cast<int>(slice.used));
      slice.used = 0;
      break;
    }
    if (slice.used != 0) {
      std::memcpy(encodedImage_._buffer + encodedImage_._length, slice.data, slice.used);
      encodedImage_._length += slice.used;
    }
    slice.used = 0;
  }
  return encodedImage_._length != 0;
}

// Translates the codec's picture type and updates what depends on it: the pending key request, the
// last output type and the counters. GatherOutput must have run, because a P picture is classified
// by looking at the gathered bytes.
int32_t H264Encoder::OutputFrameType(int32_t codecType, int64_t now) {
  int32_t type;
  if (codecType == kCodecTypeIdr || codecType == kCodecTypeIntra) {
    type = kCodecFrameKey;
    // Cleared when the key picture exists, not when it was asked for, so a failed encode leaves
    // the request standing.
    needIdr_ = 0;
    lastOutputType_ = 0;
    Locked lock(settingsLock_);
    m_lastIdrTime = now;
  } else if (codecType == kCodecTypeOther) {
    type = kCodecFrameDelta;
    lastOutputType_ = 1;
  } else if (codecType == kCodecTypeP) {
    type = IsReferenceFrame(encodedImage_) ? kCodecFrameAltRef : kCodecFrameDelta;
    lastOutputType_ = type;
  } else {
    // An unknown type is treated as a delta frame, and lastOutputType_ keeps its earlier value.
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Encode! err stOutArgs.eFrmType:%d", codecType);
    type = kCodecFrameDelta;
  }
  if (type == kCodecFrameKey) {
    keyFramesSent_.fetch_add(1, std::memory_order_relaxed);
  } else {
    deltaFramesSent_.fetch_add(1, std::memory_order_relaxed);
  }
  return type;
}

// Runs on the worker with a filled encodedImage_: counts the frame, records a long-term mark,
// stamps the picture's data on the output and calls the callback. The counters and the LTR table
// are updated even if no callback is registered, because the codec has moved on either way.
void H264Encoder::DeliverFrame(const PoolBuffer& picture, const QZ264E_OutArgs& out,
                               const LtrDecision& ltr) {
  const int64_t now = clock_->NowMs();
  bytesSent_.fetch_add(encodedImage_._length, std::memory_order_relaxed);
  const int32_t type = OutputFrameType(out.eFrmType, now);
  QZ264E_CtrlParam cfg;
  bool marked;
  int32_t enableLtr;
  int32_t contentMode;
  {
    Locked lock(settingsLock_);
    // The table is updated before the callback is told of the mark, so an acknowledgement passed
    // to SetLtrfInfo afterwards finds its entry.
    marked = UpdateLtrfList(static_cast<uint32_t>(out.bIsMarkedLTR), out.iLTRFPoc,
                            type == kCodecFrameKey, picture.image._timeStamp);
    cfg = ctrlCfg_;
    enableLtr = m_enableLtr;
    // A new InitEncode on the caller's thread (an up stream's layer
    // updated) sets it while this worker delivers.
    contentMode = contentMode_;
  }
  const RawImage& image = picture.image;
  encodedImage_._frameType = type;
  // Width first, as every other encoder of the engine stamps its output.
  encodedImage_._encodedWidth = static_cast<uint32_t>(cfg.iImgWidth);
  encodedImage_._encodedHeight = static_cast<uint32_t>(cfg.iImgHeight);
  encodedImage_._timeStamp = image._timeStamp;
  encodedImage_._captureTimeMs = image._captureTimeMs;
  encodedImage_._captureTimeKind = static_cast<uint32_t>(image._captureTimeKind);
  encodedImage_._rotation = image._rotation;
  encodedImage_._frameWord = 0;
  encodedImage_._ltrEnabled = static_cast<uint32_t>(enableLtr);
  encodedImage_._ltrMarked = marked ? 1 : 0;
  encodedImage_._ltrUsed = ltr.use;
  encodedImage_._completeFrame = true;
  // No lock is held here: the callback may call the setters and ask for a
  // key frame from inside the delivery.
  CallGate::Call call(callbackCalls_);
  EncodedImageCallback* const callback = callback_.load();
  if (callback == nullptr) {
    encodedImage_._length = 0;
    return;
  }
  callback->OnRawFrameEncoded(image, encodedImage_._encodedWidth, encodedImage_._encodedHeight);
  if (image._beforeEncodeTimeMs != 0) {
    Locked lock(settingsLock_);
    // Measured with the time taken on entry, so the time spent in OnRawFrameEncoded above is not
    // counted. A stamp of 0 means the caller gave none, and the previous delay is kept.
    lastEncodeDelay_ = static_cast<uint32_t>(now - image._beforeEncodeTimeMs);
  }
  if (contentMode == kContentModeStaticPicture && cfg.iBitRate == kStaticPictureBitRate &&
      cfg.fFrameRate == kStaticPictureFrameRate) {
    // Replaces just the type that is delivered; the frame has already been counted, and entered in
    // the LTR table, under its real type.
    encodedImage_._frameType = kCodecFrameStatic;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, traceId_,
             "LTRF after encoded, ts:%u, markLtrf:%d, useLtrf:%d, pocTemp:%d, encodedIsMarkLtr:%d, frametype:%d",
             image._timeStamp, static_cast<int>(ltr.mark), static_cast<int>(ltr.use), ltr.refPoc,
             out.bIsMarkedLTR, encodedImage_._frameType);
  callback->Encoded(encodedImage_, nullptr, nullptr);
  encodedImage_._length = 0;
}

// One pass of the worker: wait for a post, take one picture, encode and deliver it. False is
// answered when StopWorker asked for the end; failures drop the picture and answer true so that
// the next one gets its turn.
bool H264Encoder::Process() {
  // Releases the hand-over held since the previous wake-up, now that its picture is finished and
  // its buffer returned.
  platform::os::ServeHeldHandOvers();
  // A signal can interrupt sem_wait without a post having arrived, so EINTR just waits again.
  while (sem_wait(&encodingSem_) != 0 && errno == EINTR) {
  }
  platform::os::HoldHandOvers(1);
  if (stopWorker_) return false;
  if (inited_ == 0) return true;
  PoolBuffer* buffer = PopPending();
  // A wake-up without a picture is harmless.
  if (buffer == nullptr) return true;
  const RawImage& image = buffer->image;

  QZ264E_CtrlParam cfg;
  bool sizeChanged;
  {
    Locked lock(settingsLock_);
    // Compares the picture with the size the codec is set to. The new size must reach the codec
    // through ApplyControl before the picture does, because the codec gets no size in its encode
    // arguments.
    sizeChanged = static_cast<int32_t>(image._width) != ctrlCfg_.iImgWidth ||
                  static_cast<int32_t>(image._height) != ctrlCfg_.iImgHeight;
    if (sizeChanged) {
      ctrlCfg_.iImgWidth = static_cast<int32_t>(image._width);
      ctrlCfg_.iImgHeight = static_cast<int32_t>(image._height);
      ctrlCfg_.iImgStride = static_cast<int32_t>(image._width);
    }
    // The exchange uses the skip value up, so it applies to one picture and the next goes back to
    // 0 unless it brings its own.
    ctrlCfg_.iSkipMode = static_cast<int32_t>(pendingSkip_.exchange(0));
    cfg = ctrlCfg_;
  }
  QZ264_ErrorCode code = ApplyControl(cfg);
  if (code != QZ264E_OK) {
    if (sizeChanged) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
                 "IQZ264E_Control fail! iImgWidth[%d] > iImgHeight[%d]", cfg.iImgWidth, cfg.iImgHeight);
    } else {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Control Failed! Return Code:0x%x", code);
    }
    GiveBack(buffer);
    return true;
  }
  if (sizeChanged) {
    // In H.264 a new picture size needs a new sequence parameter set, which can take effect only
    // at an IDR picture.
    needIdr_ = 1;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "_needIdr:%d", 1);
  }

  const int64_t now = clock_->NowMs();
  QZ264E_InArgs in;
  std::memset(&in, 0, sizeof(in));
  // The planes lie one after the other in the copy. For 1280x720, U starts at byte 921600 and V at
  // 921600 + 230400 = 1152000.
  const size_t lumaBytes = static_cast<size_t>(image._width) * image._height;
  in.pucY = image._buffer;
  in.pucU = image._buffer + lumaBytes;
  in.pucV = image._buffer + lumaBytes + lumaBytes / 4;
  // Read once, because the caller's thread may set needIdr_ at any moment; the branch below and
  // MarkOrUseLtrf then work from the same answer.
  const int32_t forceIdr = needIdr_;
  LtrDecision ltr;
  int32_t enableLtr;
  {
    Locked lock(settingsLock_);
    enableLtr = m_enableLtr;
    if (forceIdr != 0) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "Request enc Key Frame! CurTickMs:%ld",
                 static_cast<long>(now));
      in.bForceIdr = 1;
      m_lastIdrTime = now;
      // Restarts the layer count at the key picture, so that MarkOrUseLtrf finds the base layer at
      // the right distance from it.
      m_frameNum = 0;
    } else {
      ++m_frameNum;
    }
    if (m_enableLtr != 0) {
      ltr = MarkOrUseLtrf(static_cast<uint32_t>(forceIdr));
      // needIdr_ is read again because FindRefPoc, called from MarkOrUseLtrf, sets it when no
      // long-term reference has been usable for too long.
      if (needIdr_ != 0) in.bForceIdr = 1;
      in.bCurFrmMarkLTR = ltr.mark;
      in.bRefBaseLTRF = ltr.use;
      // The first slot carries the one reference wanted, and -1 marks the slots that hold none.
      in.iLTRFIdxArray[0] = ltr.refPoc;
      for (int i = 1; i < 32; ++i) in.iLTRFIdxArray[i] = -1;
    } else {
      for (int i = 0; i < 32; ++i) in.iLTRFIdxArray[i] = -1;
    }
    ++m_useLtrNum;
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, traceId_,
             "LTRF before encoding, m_enableLtr:%d, ts:%u, markLtrf:%d, useLtrf:%d, pocTemp:%d",
             enableLtr, image._timeStamp, static_cast<int>(ltr.mark), static_cast<int>(ltr.use),
             ltr.refPoc);

  QZ264E_OutArgs out;
  std::memset(&out, 0, sizeof(out));
  const int64_t startMs = clock_->NowMs();
  {
    // Held for the whole encode, so Reset and control changes wait for the picture to finish.
    // settingsLock_ is free meanwhile, which lets statistics be read during a slow encode.
    Locked lock(codecLock_);
    code = IQZ264E_Encode(codec_, &in, &out);
  }
  {
    Locked lock(settingsLock_);
    // The threshold is stored as an atomic by its setter and handed over here, where timing_ is
    // already protected by settingsLock_.
    timing_.SetSlowThresholdMs(slowEncodeThresholdMs_.load(std::memory_order_relaxed));
    timing_.Update(startMs, clock_->NowMs());
    if (code == QZ264E_OK) {
      motionRatio_ = out.dIntraRatio;
      motionMagnitude_ = out.dMotion;
    }
  }
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Encode Failed! Return Code:0x%x", code);
    Locked lock(outputLock_);
    // A failed encode may already have delivered some NAL units; left in place, they would be sent
    // in front of the next picture.
    for (SliceBuffer& slice : slices_) slice.used = 0;
    GiveBack(buffer);
    return true;
  }
  if (GatherOutput()) DeliverFrame(*buffer, out, ltr);
  GiveBack(buffer);
  return true;
}

// ---- setters ----

int32_t H264Encoder::SetRates(uint32_t kbps, uint32_t fps) {
  // Changes bit rate and, unless fps is kKeepFrameRate, frame rate. Both are checked before
  // anything is stored, so a refused call changes nothing.
  if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (fps != kKeepFrameRate && (fps < 1 || fps > static_cast<uint32_t>(kMaxFrameRate))) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "h264 encoder set frame overRange,%d", static_cast<int>(fps));
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (kbps < kMinBitRateKbit || kbps > kMaxBitRateKbit) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  QZ264E_CtrlParam cfg;
  QZ264E_CtrlParam before;
  {
    Locked lock(settingsLock_);
    before = ctrlCfg_;
    if (fps == kKeepFrameRate) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_,
                 "0xFFFFFFFF == newFrameRate => _ctrlCfg.iBitRate change kbps(%d) to kbps(%d)",
                 ctrlCfg_.iBitRate, static_cast<int>(kbps));
    }
    // With a configured maximum of 1500, a request for 2000 sets 1500. The maximum itself is not
    // raised here, and a maximum of 0 sets no limit.
    if (ctrlCfg_.iMaxBitRate > 0 && static_cast<uint32_t>(ctrlCfg_.iMaxBitRate) < kbps) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_,
                 "newBitRateKbit(%d)>_ctrlCfg.iMaxBitRate(%d),Limit _ctrlCfg.iBitRate to _ctrlCfg.iMaxBitRate",
                 static_cast<int>(kbps), ctrlCfg_.iMaxBitRate);
      ctrlCfg_.iBitRate = ctrlCfg_.iMaxBitRate;
    } else {
      ctrlCfg_.iBitRate = static_cast<int32_t>(kbps);
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_,
                 " newBitRateKbit:%d, Updating _ctrlCfg.iMaxBitRate = %d and  _ctrlCfg.iBitRate = %d",
                 static_cast<int>(kbps), ctrlCfg_.iMaxBitRate, ctrlCfg_.iBitRate);
    }
    if (fps != kKeepFrameRate) ctrlCfg_.fFrameRate = static_cast<float>(fps);
    if (contentMode_ == kContentModeSvcRatio && ctrlCfg_.temporallayer_num == 3) {
      // A frame rate of 0 is replaced by 1 to avoid dividing by zero. 1200 kbps at 15 fps gives r
      // = 80 for SvcRatio.
      const float rate = ctrlCfg_.fFrameRate > 0 ? ctrlCfg_.fFrameRate : 1.0f;
      const uint32_t r = static_cast<uint32_t>(static_cast<float>(kbps) / rate);
      const uint32_t area = static_cast<uint32_t>(ctrlCfg_.iImgWidth) * static_cast<uint32_t>(ctrlCfg_.iImgHeight);
      ctrlCfg_.i3PpDiffRatioMode = static_cast<int32_t>(
          SvcRatio(area, r, static_cast<uint32_t>(ctrlCfg_.i3PpDiffRatioMode)));
    }
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_,
               "newBitRateKbit:%u, newFrameRate:%u, iLastCfgBitRate:%u, iLastCfgFrameRate:%u, "
               "ctrlWidth:%d, ctrlHeight:%d, encRatio:%u",
               kbps, fps, static_cast<unsigned>(before.iBitRate), static_cast<unsigned>(before.fFrameRate),
               ctrlCfg_.iImgWidth, ctrlCfg_.iImgHeight, static_cast<unsigned>(ctrlCfg_.i3PpDiffRatioMode));
    cfg = ctrlCfg_;
  }
  QZ264_ErrorCode code = ApplyControl(cfg);
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Control Failed! Return Code:0x%x", code);
    Locked lock(settingsLock_);
    // Puts back the rate fields one by one instead of the whole block, so changes that other
    // setters made since the copy was taken are not undone.
    ctrlCfg_.iMaxBitRate = before.iMaxBitRate;
    ctrlCfg_.iBitRate = before.iBitRate;
    ctrlCfg_.fFrameRate = before.fFrameRate;
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Accepts any option and changes nothing.
int32_t H264Encoder::SetEncoderOption(uint32_t option) {
  (void)option;
  return OXE_VIDEO_CODEC_OK;
}

// Gives the values of the last picture encoded without error; either pointer may be null.
void H264Encoder::GetEncodedFrameInfo(double* ratio, double* magnitude) {
  Locked lock(settingsLock_);
  if (ratio != nullptr) *ratio = motionRatio_;
  if (magnitude != nullptr) *magnitude = motionMagnitude_;
}

// Overrides the key-frame interval until kRestoreConfigured brings back the configured one. The
// value is saved at the first override only: configured 100, then set to 30 and to 60, the saved
// value is still 100 and a restore gives 100.
int32_t H264Encoder::SetKeyFramePeriod(uint32_t period) {
  if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (period > kMaxKeyFramePeriod && period != kRestoreConfigured) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "h264 sw enocoder set key frame period over ranger, %d", static_cast<int>(period));
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  QZ264E_CtrlParam cfg;
  int32_t previous;
  {
    Locked lock(settingsLock_);
    previous = ctrlCfg_.iKeyInterval;
    int32_t wanted;
    if (period == kRestoreConfigured) {
      // A restore without an earlier override has nothing to undo and counts as success.
      if (!keyIntervalSaved_) return OXE_VIDEO_CODEC_OK;
      wanted = savedKeyInterval_;
      keyIntervalSaved_ = false;
    } else {
      if (!keyIntervalSaved_) {
        savedKeyInterval_ = previous;
        keyIntervalSaved_ = true;
      }
      wanted = static_cast<int32_t>(period);
    }
    // Nothing changes, so the codec is not called.
    if (wanted == previous) return OXE_VIDEO_CODEC_OK;
    ctrlCfg_.iKeyInterval = wanted;
    cfg = ctrlCfg_;
  }
  QZ264_ErrorCode code = ApplyControl(cfg);
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "#H264_soft# IQZ264E_Control Failed! Return Code:0x%x", code);
    Locked lock(settingsLock_);
    ctrlCfg_.iKeyInterval = previous;
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Works like SetKeyFramePeriod, for a quality from 0 to 4: the first override saves the configured
// value, later ones leave it alone, and kRestoreConfigured returns to it.
int32_t H264Encoder::SetCodecQuality(uint32_t quality) {
  if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
  if (quality > kMaxCodecQuality && quality != kRestoreConfigured) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "#H264_soft# encoder set codeQuality over,%d",
               static_cast<int>(quality));
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  QZ264E_CtrlParam cfg;
  int32_t previous;
  {
    Locked lock(settingsLock_);
    previous = ctrlCfg_.iQuality;
    int32_t wanted;
    if (quality == kRestoreConfigured) {
      if (!qualitySaved_) return OXE_VIDEO_CODEC_OK;
      wanted = savedQuality_;
      qualitySaved_ = false;
    } else {
      if (!qualitySaved_) {
        savedQuality_ = previous;
        qualitySaved_ = true;
      }
      wanted = static_cast<int32_t>(quality);
    }
    if (wanted == previous) return OXE_VIDEO_CODEC_OK;
    ctrlCfg_.iQuality = wanted;
    cfg = ctrlCfg_;
  }
  QZ264_ErrorCode code = ApplyControl(cfg);
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "#H264_soft# change quality,old %u new %u result %u",
             static_cast<unsigned>(previous), static_cast<unsigned>(cfg.iQuality), code);
  if (code != QZ264E_OK) {
    // ctrlCfg_ must match what the codec accepted, because Process sends the whole block again
    // with the next picture.
    Locked lock(settingsLock_);
    ctrlCfg_.iQuality = previous;
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Encoder::SetEncodeTimeThreshold(const int32_t* thresholdMs) {
  if (thresholdMs == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  // Takes effect when the worker next records an encode time, and can be set before InitEncode.
  slowEncodeThresholdMs_.store(*thresholdMs, std::memory_order_relaxed);
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Encoder::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  if (statistics == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  // Read once and used for both fields, so the key count agrees with the total. The counters are
  // separate atomics, so a picture finishing during the call may show in some fields and not yet
  // in others.
  const uint32_t keys = keyFramesSent_.load(std::memory_order_relaxed);
  statistics->frameCount = keys + deltaFramesSent_.load(std::memory_order_relaxed);
  statistics->keyFrameCount = keys;
  statistics->byteCount = bytesSent_.load(std::memory_order_relaxed);
  Locked lock(settingsLock_);
  statistics->bitRate = static_cast<uint32_t>(ctrlCfg_.iBitRate);
  statistics->maxBitRate = static_cast<uint32_t>(ctrlCfg_.iMaxBitRate);
  timing_.Fill(statistics);
  statistics->lastEncodeDelay = lastEncodeDelay_;
  return OXE_VIDEO_CODEC_OK;
}

// Replaces the codec by a new one with the same settings while the worker keeps running.
// codecLock_ is held from delete to control, so the worker cannot encode with a handle that is
// gone or not yet configured.
int32_t H264Encoder::Reset() {
  if (inited_ == 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
  Locked lock(codecLock_);
  QZ264_ErrorCode code = IQZ264E_Delete(codec_);
  // Cleared before the result is checked, so that a handle already passed to delete is not used
  // again.
  codec_ = nullptr;
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "H264Enc_Delete Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  code = IQZ264E_Create(&codec_, &initParam_);
  if (code != QZ264E_OK) {
    codec_ = nullptr;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "H264Enc_Create Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  QZ264E_CtrlParam cfg;
  {
    Locked settings(settingsLock_);
    cfg = ctrlCfg_;
  }
  // Calls the codec directly because ApplyControl would take codecLock_, which is already held
  // here.
  code = IQZ264E_Control(codec_, QZ264E_CTRL_SET, &cfg);
  if (code != QZ264E_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "IQZ264E_Control Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The new codec has no earlier pictures to predict from, so the stream must restart with a key
  // frame.
  needIdr_ = 1;
  return OXE_VIDEO_CODEC_OK;
}

// Stops encoding and returns to the state before InitEncode, keeping the pool and the slice
// buffers for reuse. It may run with no codec present, as it does before a first InitEncode.
// inited_ is cleared first so that new calls are refused while the worker is being stopped.
int32_t H264Encoder::Release() {
  inited_ = 0;
  StopWorker();
  {
    Locked lock(queueLock_);
    queueHead_ = 0;
    queueCount_ = 0;
  }
  {
    Locked lock(freeLock_);
    // The list is rebuilt from the whole pool, which recovers buffers that were still queued. This
    // has to follow StopWorker: a worker that later gave its buffer back would enter it twice.
    freeCount_ = 0;
    for (int i = 0; i < poolCount_; ++i) freeList_[freeCount_++] = &pool_[i];
  }
  CodecFree(encodedImage_._buffer);
  encodedImage_._buffer = nullptr;
  encodedImage_._size = 0;
  encodedImage_._length = 0;
  int32_t result = OXE_VIDEO_CODEC_OK;
  {
    Locked lock(codecLock_);
    if (codec_ != nullptr) {
      QZ264_ErrorCode code = IQZ264E_Delete(codec_);
      if (code != QZ264E_OK) {
        OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "H264Enc_Delete Failed! Return Code:0x%x", code);
        result = OXE_VIDEO_CODEC_ERROR;
      }
      codec_ = nullptr;
    }
  }
  Locked lock(settingsLock_);
  // The saved overrides belong to the configuration that ends here; kept, a later restore would
  // bring an outdated value into the next one.
  keyIntervalSaved_ = false;
  qualitySaved_ = false;
  return result;
}

// ---- long-term references ----

bool H264Encoder::IsReferenceFrame(const EncodedImage& image) {
  return IsReferenceNalUnit(image._buffer, image._length);
}

// Except in the constructor, the caller holds settingsLock_. A POC of -1 stands for no reference,
// and a time of 0 for not yet happened. The last use and the last IDR start at the present time,
// so the waits in FindRefPoc are counted from here.
void H264Encoder::ResetLtrState() {
  const int64_t now = clock_->NowMs();
  m_currentRefPoc = -1;
  m_newMarkLtrfPoc = -1;
  m_lastMarkLtrfTime = 0;
  m_recvRpsiTime = 0;
  m_lastMarkInterval = 0;
  m_lastUseLtrTime = now;
  m_lastIdrTime = now;
  for (LtrEntry& entry : ltrTable_) entry = LtrEntry{};
  m_useLtrf = 1;
}

// Sets how long to wait between long-term marks, longer as more marks stay unacknowledged. With
// m_rtt 100, fewer than 8 open marks give 60 ms, 8 or 9 give 110, 10 to 12 give 160, and the cap
// is 500. In the table an ack of 0 means marked but not confirmed, 1 confirmed and -1 an empty
// entry.
void H264Encoder::CalMarkInterval(int64_t now) {
  uint32_t notAcked = 0;
  for (const LtrEntry& entry : ltrTable_) {
    if (entry.ack == 0) ++notAcked;
  }
  const uint32_t base = 2 * m_rtt > 853 ? m_rtt / 7 : 60;
  uint32_t interval;
  if (notAcked < 8) {
    interval = base;
  } else if (notAcked <= 9) {
    interval = base + m_rtt / 2;
    if (interval < 60) interval *= 2;
  } else if (notAcked <= 12) {
    interval = base + m_rtt;
    if (interval < 100) interval *= 3;
  } else {
    // Adding the time already waited keeps the interval ahead of the clock, so no mark falls due
    // until the cap below is reached. With m_rtt 100, that is after more than 500 ms.
    interval = static_cast<uint32_t>(m_lastMarkInterval + (now - m_lastMarkLtrfTime));
  }
  // Comes after the interval was computed but before the cap, which is therefore at least 5 x 33 =
  // 165 ms. With m_rtt 20 and 10 open marks the interval is 80, tripled to 240, then capped to
  // 165.
  if (m_rtt <= 32) m_rtt = kMinRttMs;
  const uint32_t cap = 5 * m_rtt < kMaxMarkIntervalMs ? 5 * m_rtt : kMaxMarkIntervalMs;
  if (interval > cap) interval = cap;
  m_markInterval = interval;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, traceId_, "LTRF h264 markNotAckNum %u, markInterval %u, m_rtt:%u",
             notAcked, interval, m_rtt);
}

// Chooses the reference for a picture that is to use one. The last acknowledged mark wins if it is
// still in the table; otherwise the newest mark is taken, confirmed or not. If this picture is
// itself to be marked, or nothing has been marked yet, no reference is used and a key frame may be
// requested.
void H264Encoder::FindRefPoc(LtrDecision* d, int64_t now) {
  for (const LtrEntry& entry : ltrTable_) {
    // Entries are filled from the front, so the first empty one ends the list.
    if (entry.ack == -1) break;
    if (m_currentRefPoc != -1 && entry.poc == m_currentRefPoc) {
      d->refPoc = entry.poc;
      return;
    }
  }
  if (d->mark == 1 || m_newMarkLtrfPoc == -1) {
    d->use = 0;
    // With m_rtt 100 the retry rule fires first, after 2000 ms without an IDR. With m_rtt 2000 it
    // would need 6000 ms, so the long wait can fire earlier, after 5000 ms in which no long-term
    // reference was used either.
    const bool longWait = now - m_lastIdrTime > kLtrIdrWaitMs && now - m_lastIdrTime > 2 * static_cast<int64_t>(m_rtt) &&
                          m_lastUseLtrTime != 0 && now - m_lastUseLtrTime > kLtrIdrWaitMs;
    const bool retry = m_lastIdrTime != 0 && now - m_lastIdrTime > kLtrIdrRetryMs &&
                       now - m_lastIdrTime > 3 * static_cast<int64_t>(m_rtt);
    if (longWait || retry) {
      needIdr_ = 1;
      d->refPoc = -1;
      // Restarts the wait, so the next pictures do not each ask for another key frame.
      m_lastIdrTime = now;
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "_needIdr:%d", 1);
    }
  } else {
    d->refPoc = m_newMarkLtrfPoc;
  }
}

// Decides before each encode whether the picture becomes a long-term reference and whether it
// predicts from one; it can do both. The caller holds settingsLock_, since the reference state is
// shared with SetLtrfInfo and DeliverFrame.
H264Encoder::LtrDecision H264Encoder::MarkOrUseLtrf(uint32_t isForceIdr) {
  const int64_t now = clock_->NowMs();
  LtrDecision d;
  // The first picture after a reset just starts the mark clock; unless a key frame is due, marking
  // waits for later pictures.
  if (m_lastMarkLtrfTime == 0) {
    m_lastMarkLtrfTime = now;
  } else {
    CalMarkInterval(now);
    // With temporallayer_num 3 the distance is 4, so pictures 0, 4, 8 count as base layer; with 0
    // the distance is 1 and each picture qualifies. Marks are put on the base layer only.
    const uint32_t layers = static_cast<uint32_t>(ctrlCfg_.temporallayer_num) + 1;
    const bool baseLayer = m_frameNum % layers == 0;
    const int64_t sinceMark = now - m_lastMarkLtrfTime;
    if (static_cast<int64_t>(m_markInterval) < sinceMark && m_useLtrNum > 0 && m_currentRefPoc != -1 &&
        baseLayer) {
      d.mark = 1;
      d.refPoc = -1;
      m_lastMarkInterval = m_markInterval;
      // Until a mark has been acknowledged, the computed interval is ignored and a new mark is
      // tried after 200 ms.
      m_lastMarkLtrfTime = now;
    } else if (m_currentRefPoc == -1 && sinceMark > kFirstMarkRetryMs && baseLayer) {
      d.mark = 1;
      d.refPoc = -1;
      m_lastMarkLtrfTime = now;
    }
    // A long-term reference is used when SetLtrfInfo asked for it, or when acknowledgements did
    // arrive but the last is more than 300 ms old.
    if (m_useLtrf != 0 || (m_recvRpsiTime != 0 && now - m_recvRpsiTime > kRpsiStaleMs)) d.use = 1;
  }
  if (d.use == 1) FindRefPoc(&d, now);
  // A key picture starts a new reference chain: it is marked itself, refers to nothing and
  // discards the earlier acknowledgement time. needIdr_ is tested too, because FindRefPoc may have
  // just set it.
  if (isForceIdr != 0 || needIdr_ != 0) {
    d.mark = 1;
    d.refPoc = -1;
    m_frameNum = 0;
    m_lastIdrTime = now;
    m_lastMarkLtrfTime = now;
    m_recvRpsiTime = 0;
  } else if (m_recvRpsiTime == 0 && m_useLtrf != 0 && d.refPoc == -1) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, traceId_, "LTRF m_recvRpsiTime == 0 && m_useLtrf && pocTemp == -1");
    d.use = 1;
    // Without an acknowledgement since the last key picture, the reference falls back to POC 0,
    // the value UpdateLtrfList records for a marked key picture.
    d.refPoc = 0;
  }
  if (d.mark == 1) {
    m_lastMarkLtrfTime = now;
    m_useLtrNum = 0;
  }
  // Counts real use of a reference; the long wait in FindRefPoc is measured from this time.
  if (d.use == 1 && d.refPoc != -1) m_lastUseLtrTime = now;
  return d;
}

// Records a mark the codec reports as done, newest first, and answers whether the picture was
// marked. The caller holds settingsLock_. A table with POCs 8, 0 becomes 16, 8, 0 after marking
// 16; when it is full the oldest entry drops out.
bool H264Encoder::UpdateLtrfList(uint32_t marked, int32_t poc, bool keyFrame, uint32_t timeStamp) {
  if (marked == 0 || m_enableLtr == 0) return false;
  if (keyFrame) {
    // An IDR picture invalidates all earlier references, so their entries and the acknowledged POC
    // are dropped, leaving the key picture as the sole candidate.
    for (LtrEntry& entry : ltrTable_) entry = LtrEntry{};
    ltrTable_[0] = LtrEntry{0, 0, timeStamp};
    m_newMarkLtrfPoc = 0;
    m_recvRpsiTime = 0;
    m_currentRefPoc = -1;
    return true;
  }
  for (int i = kH264LtrTableSize - 1; i > 0; --i) ltrTable_[i] = ltrTable_[i - 1];
  ltrTable_[0] = LtrEntry{poc, 0, timeStamp};
  m_newMarkLtrfPoc = poc;
  return true;
}

void H264Encoder::SetLtrfInfo(uint32_t markFrameTs, uint32_t rtt, uint32_t ltrfUse,
                              uint16_t* markInterval) {
  // Takes the receiver's feedback: the time stamp of a marked frame it holds, the round-trip time
  // and whether to use long-term references. A time stamp of 0 carries no acknowledgement and
  // updates the other values alone.
  const int64_t now = clock_->NowMs();
  Locked lock(settingsLock_);
  int firstAck = -1;
  if (markFrameTs != 0) {
    for (int i = 0; i < kH264LtrTableSize; ++i) {
      LtrEntry& entry = ltrTable_[i];
      if (entry.ack == -1 || entry.timeStamp != markFrameTs) continue;
      if (entry.ack == 0) {
        entry.ack = 1;
        if (firstAck < 0) firstAck = i;
      } else if (now - m_recvDifRpsiTime < kRepeatedAckWindowMs) {
        m_recvRpsiTime = now;
      }
    }
  }
  // The 12000 ms cap in CalMarkInterval keeps a computed interval within 16 bits.
  if (markInterval != nullptr) *markInterval = static_cast<uint16_t>(m_markInterval);
  m_rtt = rtt;
  m_useLtrf = static_cast<uint8_t>(ltrfUse);
  if (firstAck >= 0) {
    m_recvRpsiTime = now;
    m_recvDifRpsiTime = now;
    m_currentRefPoc = ltrTable_[firstAck].poc;
    // Entries behind the acknowledged one are older and count as settled too, which lowers the
    // number of open marks in CalMarkInterval. With POCs 24, 16, 8 and an acknowledgement for 16,
    // 8 is settled as well and 24 stays open.
    for (int i = firstAck + 1; i < kH264LtrTableSize; ++i) {
      if (ltrTable_[i].ack != -1) ltrTable_[i].ack = 1;
    }
  }
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceDebug, traceId_,
             "LTRF markFrameTS:%u, m_currentRefPoc:%lld, rtt:%u, ltrfUse:%u, m_recvRpsiTime:%lld, "
             "m_recvDifRpsiTime:%lld, m_markInterval:%u",
             markFrameTs, static_cast<long long>(m_currentRefPoc), rtt, ltrfUse,
             static_cast<long long>(m_recvRpsiTime), static_cast<long long>(m_recvDifRpsiTime), m_markInterval);
}

}  // namespace oxe_engine
