/*
 * Drives a hardware H.264 compression session: raw I420 images or ready pixel buffers go in, Annex
 * B access units come out through the registered callback. Encode and EncodePixelBuffer run under
 * lock_, bring the session to the wanted size, and submit the picture with a pooled record holding
 * its timestamps. The session answers through vtCallbackFunction, which takes no lock and only
 * queues the sample; vtCallback then converts it on a serial queue, so encodedImage_ has a single
 * user at a time and needs no lock. InitEncode has to succeed before frames are sent. A failed
 * submission or rate change sets needReset_, and the next frame rebuilds the session, while
 * repeated creation failures put the encoder out of service until InitEncode builds a new one.
 */
#include "video_engine/video_coding/codecs/h264/h264_hard_encoder.h"

#include <cstring>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/hard_encoder_util.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace hw = platform::codec;
namespace gfx = platform::graphics;

namespace {

constexpr int kH264HeTypeError = 2;
constexpr int kH264HeTypeModule = 4;
constexpr char kH264HeCallbackQueue[] = "264 apple encode callback queue";
// The presentation clock counts microseconds and kH264HeTimescale tells the session how many ticks
// make a second, so these two values have to change together.
constexpr double kH264HeMicrosPerSecond = 1000000.0;
constexpr int32_t kH264HeTimescale = 1000000;

#define H264HE_TRACE(type, level, ...) OXEV_TRACE((type), (level), -1, __VA_ARGS__)

// Baseline and High map to their own levels; any other profile value, not just Main, is encoded as
// Main.
int64_t H264HeProfileLevel(int32_t profile) {
  if (profile == kH264ProfileBaseline) return hw::kHwProfileH264Baseline;
  if (profile == kH264ProfileHigh) return hw::kHwProfileH264High;
  return hw::kHwProfileH264Main;
}

// The conversion task on the callback queue.
void H264HeRunConversion(void* context) {
  // The sample pointer is read out before vtCallback runs, because vtCallback hands the record
  // back to the pool, where an encoding thread may take and overwrite it at once. The release at
  // the end matches the retain made in vtCallbackFunction.
  auto* info = static_cast<HardEncodeFrameInfo*>(context);
  auto* driver = static_cast<H264_Applehard_Encoder_Driver*>(info->driver);
  hw::HwSampleBuffer* sample = info->sample;
  driver->vtCallback(info, sample);
  hw::HwSampleBufferRelease(sample);
}

}  // namespace

H264_Applehard_Encoder_Driver::H264_Applehard_Encoder_Driver()
    : lock_(CriticalSectionWrapper::Create()),
      callbackQueue_(platform::SerialQueueCreate(kH264HeCallbackQueue)) {}

// The order matters. Setting stopped_ first makes frames flushed by deleteSession go back to the
// pool instead of being queued, and makes conversions already queued leave early. The session goes
// next, so no new output can arrive, and then the queue is drained. As this waits for the callback
// queue, the driver must not be destroyed from inside the Encoded callback, which runs on that
// queue.
H264_Applehard_Encoder_Driver::~H264_Applehard_Encoder_Driver() {
  OXEV_TRACE(kH264HeTypeModule, kTraceInfo, -1, "~H264_Applehard_Encoder_Driver");
  stopped_.store(1);
  {
    // The inner block gives the lock up again before Release, which takes it itself.
    CriticalSectionScoped lock(lock_);
    deleteSession();
  }
  Release();
  // Every conversion already queued finishes before the buffer goes.
  platform::SerialQueueSync(callbackQueue_, [](void* self) {
    auto* driver = static_cast<H264_Applehard_Encoder_Driver*>(self);
    CodecFree(driver->encodedImage_._buffer);
    driver->encodedImage_._buffer = nullptr;
    driver->encodedImage_._size = 0;
  }, this);
  // Nothing can use the lock or the queue by now: the session is closed and the queue has been
  // emptied.
  delete lock_;
  platform::SerialQueueRelease(callbackQueue_);
}

// Compares in the units the driver stores: the settings hold kilobits per second and bitRate_
// holds bits, so a start rate of 800 matches a stored 800000.
bool H264_Applehard_Encoder_Driver::NothingDiffers(const VideoCodec& s) const {
  return bitRate_ == s.startBitrate * 1000 && frameRate_ == s.maxFramerate &&
         keyFrameInterval_ == s.codecSpecific.H264.iKeyInterval &&
         profile_ == s.codecSpecific.H264.eProfile && encWidth_ == s.width &&
         encHeight_ == s.height && entropy_ == s.codecSpecific.H264.bCabac;
}

int32_t H264_Applehard_Encoder_Driver::InitEncode(const VideoCodec* settings,
                                                  int32_t numberOfCores, uint32_t) {
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "InitEncode");
  CriticalSectionScoped lock(lock_);
  const int32_t checked = CheckHardEncoderSettings(settings, numberOfCores);
  if (checked != OXE_VIDEO_CODEC_OK) return checked;
  // Repeating the same settings leaves the running session untouched, without a flush or a new key
  // frame interval.
  if (session_ != nullptr && NothingDiffers(*settings)) {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "InitEncode end.");
    return OXE_VIDEO_CODEC_OK;
  }
  // A session can be kept only while its size and entropy mode stay the same. Bit rate, frame
  // rate, key frame interval and profile are set again on the live session by
  // setSessionParameters. For example, going from 800 to 1200 kbit/s at 640x480 keeps the session,
  // while going to 1280x720 replaces it.
  const bool stays = settings->width == encWidth_ && settings->height == encHeight_ &&
                     session_ != nullptr && entropy_ == settings->codecSpecific.H264.bCabac;
  if (!stays) {
    if (session_ != nullptr) deleteSession();
    const int32_t released = ReleaseLocked();
    if (released < 0) {
      H264HE_TRACE(kH264HeTypeModule, kTraceWarning, "h264 enc release failed!");
      return released;
    }
  }
  // These fields must be filled in before createSession and setSessionParameters, which take their
  // values from here and not from the settings.
  bitRate_ = settings->startBitrate * 1000;
  frameRate_ = settings->maxFramerate;
  keyFrameInterval_ = settings->codecSpecific.H264.iKeyInterval;
  profile_ = settings->codecSpecific.H264.eProfile;
  lastInputWidth_ = settings->width;
  lastInputHeight_ = settings->height;
  encWidth_ = settings->width;
  encHeight_ = settings->height;
  maxBitRate_ = settings->maxBitrate * 1000;
  entropy_ = settings->codecSpecific.H264.bCabac;
  if (!stays) {
    // A fresh session starts with a clean failure count, which is what brings an encoder back
    // after CheckUsable has refused it. The clock restarts only here too: a kept session has
    // already seen later times, and its timestamps have to go on rising.
    createFailures_ = 0;
    presentationClock_ = 0.0;
    if (createSession() < 0) {
      H264HE_TRACE(kH264HeTypeModule, kTraceKeyError, "createSession failed");
      return OXE_VIDEO_CODEC_ERROR;
    }
  }
  setSessionParameters(session_);
  stopped_.store(0);
  return OXE_VIDEO_CODEC_OK;
}

// Needs lock_ held and session_ already closed by deleteSession, since a success overwrites the
// pointer without releasing the old one. A failure leaves session_ as it was and adds one to
// createFailures_; a success does not lower that count, so failures add up across rebuilds.
int32_t H264_Applehard_Encoder_Driver::createSession() {
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "createSession --> start");
  hw::HwCompressionSession* session = nullptr;
  const int32_t status = hw::HwCompressionSessionCreateWithOutput(
      static_cast<int32_t>(encWidth_), static_cast<int32_t>(encHeight_), hw::kHwCodecH264,
      vtCallbackFunction, this, &session);
  if (status != hw::kHwStatusOk) {
    H264HE_TRACE(kH264HeTypeError, kTraceKeyError,
                 "VVTCompressionSessionCreate error %d,encWidth(%d),encHeight(%d)", status,
                 static_cast<int>(encWidth_), static_cast<int>(encHeight_));
    ++createFailures_;
  } else {
    session_ = session;
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo,
                 "VVTCompressionSessionCreate  Success,encWidth(%d),encHeight(%d)",
                 static_cast<int>(encWidth_), static_cast<int>(encHeight_));
  }
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "createSession --> end");
  return status;
}

// Flushes the frames in flight before changing anything, so that they finish under the settings
// they were submitted with. A property the session refuses is only traced: the remaining ones are
// still sent and the result is OK in any case, so callers judge a rebuild by createSession alone.
int32_t H264_Applehard_Encoder_Driver::setSessionParameters(hw::HwCompressionSession* session) {
  const int32_t flushed = hw::HwCompressionSessionCompleteFrames(session, hw::kHwTimeInvalid);
  int32_t s = 0;
  if (flushed == hw::kHwStatusOk) {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "VTCompressionSessionCompleteFrames  Success");
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyMaxKeyFrameInterval,
                                            hw::HwNumber(keyFrameInterval_));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_MaxKeyFrameInterval error %d", s);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 iFrameInterval %ld", static_cast<long>(keyFrameInterval_));
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyExpectedFrameRate, hw::HwNumber(frameRate_));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d", s);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 fps %ld", static_cast<long>(frameRate_));
    // With reordering off the session produces no B-frames, so pictures come out in the order they
    // went in. The output relies on this: encodedImage_ carries one timestamp and no separate
    // decode time.
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyAllowFrameReordering, hw::HwNumber(0));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_AllowFrameReordering error %d", s);
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyAverageBitRate, hw::HwNumber(bitRate_));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_AverageBitRate error %d,averagebitRate %u", s, bitRate_);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 BitRate %u", bitRate_);
    // A ceiling of 1.5 times the average rate, in bytes per second.
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyDataRateLimits,
                                            hw::HwDataRateLimit(static_cast<int64_t>(bitRate_) * 3 / 16, 1));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u", s, bitRate_);
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyRealTime, hw::HwNumber(1));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_RealTime error %d", s);
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyProfileLevel, hw::HwNumber(H264HeProfileLevel(profile_)));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty kVTCompressionPropertyKey_ProfileLevel error %d", s);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 profile: %d", profile_);
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyH264EntropyMode,
                                            hw::HwNumber(entropy_ != 0 ? hw::kHwEntropyCabac : hw::kHwEntropyCavlc));
    if (s != 0 && entropy_ != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty CABAC kVTCompressionPropertyKey_H264EntropyMode error %d", s);
    if (s != 0 && entropy_ == 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty CAVLC kVTCompressionPropertyKey_H264EntropyMode error %d", s);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 cabac: %d", entropy_);
  } else {
    H264HE_TRACE(kH264HeTypeError, kTraceKeyError, "VTCompressionSessionCompleteFrames  delete %d", flushed);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 profile: %d", profile_);
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 cabac: %d", entropy_);
    s = hw::HwCompressionSessionSetProperty(session, hw::kHwPropertyH264EntropyMode, hw::HwNumber(hw::kHwEntropyCabac));
    if (s != 0) H264HE_TRACE(kH264HeTypeError, kTraceError, "VTSessionSetProperty CABAC kVTCompressionPropertyKey_H264EntropyMode error %d", s);
  }
  hw::HwCompressionSessionPrepareToEncodeFrames(session);
  return OXE_VIDEO_CODEC_OK;
}

// Does nothing without a session, so it can be called repeatedly. The return value is the status
// of the flush, not of the deletion: session_ is null afterwards whatever it says.
int32_t H264_Applehard_Encoder_Driver::deleteSession() {
  if (session_ == nullptr) return OXE_VIDEO_CODEC_OK;
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "deleteSession --> start");
  // Pushes the pending frames through the output function while the session still exists, which
  // returns their records to the pool or queues them. Callers hold lock_ during this wait, so
  // vtCallbackFunction must never take lock_, or the two could block each other.
  const int32_t flushed = hw::HwCompressionSessionCompleteFrames(session_, hw::kHwTimeInvalid);
  if (flushed == hw::kHwStatusInvalidSession) {
    H264HE_TRACE(kH264HeTypeError, kTraceKeyError, "VTCompressionSessionCompleteFrames  delete %d", flushed);
    // The session is gone already: drop the reference without invalidating.
    hw::HwCompressionSessionRelease(session_);
    session_ = nullptr;
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "encoder:%p, compressionSession:null,deleteSession --> end",
                 static_cast<void*>(this));
    return flushed;
  }
  if (flushed != hw::kHwStatusOk) {
    H264HE_TRACE(kH264HeTypeError, kTraceKeyError, "VTCompressionSessionCompleteFrames  delete %d", flushed);
  } else {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "VTCompressionSessionCompleteFrames  Success");
  }
  hw::HwCompressionSessionInvalidate(session_);
  hw::HwCompressionSessionRelease(session_);
  session_ = nullptr;
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "deleteSession --> end");
  return flushed;
}

// Expects the caller to have closed the session, as Reset and ChangeSize both do. The result is
// that of createSession.
int32_t H264_Applehard_Encoder_Driver::ResetInternal() {
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "Reset");
  ReleaseLocked();
  const int32_t created = createSession();
  setSessionParameters(session_);
  return created;
}

// Frees just the staging picture and leaves the session open; closing that is the job of
// deleteSession. Clearing the pointer makes the next StageRawImage allocate a new picture and
// makes a second release harmless.
int32_t H264_Applehard_Encoder_Driver::ReleaseLocked() {
  gfx::PixelBufferRelease(staging_);
  staging_ = nullptr;
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Encoder_Driver::Release() {
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "encoder:%p, Release", static_cast<void*>(this));
  CriticalSectionScoped lock(lock_);
  return ReleaseLocked();
}

int32_t H264_Applehard_Encoder_Driver::Reset() {
  CriticalSectionScoped lock(lock_);
  deleteSession();
  return ResetInternal();
}

// Once the count reaches kHardSessionCreateLimit, frames are refused without another attempt at
// the hardware. Only an InitEncode that builds a new session sets the count back to zero.
int32_t H264_Applehard_Encoder_Driver::CheckUsable() {
  if (createFailures_ < kHardSessionCreateLimit) return OXE_VIDEO_CODEC_OK;
  H264HE_TRACE(kH264HeTypeModule, kTraceError,
               "create session failed too many times, hard encoder is not active");
  return OXE_VIDEO_CODEC_HARDWARE_UNUSABLE;
}

// Replaces the session by one of the new size; `level` only chooses the trace level of a failure.
// Needs lock_ held.
int32_t H264_Applehard_Encoder_Driver::ChangeSize(uint32_t width, uint32_t height, int32_t level) {
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo,
               "change encode width:%u, height:%u to new width:%u, new heigth:%u",
               encWidth_.load(), encHeight_.load(), width, height);
  deleteSession();
  const uint32_t oldWidth = encWidth_;
  const uint32_t oldHeight = encHeight_;
  // Stored before the rebuild because createSession reads the size from these fields.
  encWidth_ = width;
  encHeight_ = height;
  if (ResetInternal() != 0) {
    // Putting the old size back keeps the next frame of the new size looking different from the
    // current one, so it tries the change again. Each such try counts in createFailures_ until
    // CheckUsable ends them.
    encWidth_ = oldWidth;
    encHeight_ = oldHeight;
    H264HE_TRACE(kH264HeTypeError, level, "ios hard encoder reset err ");
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The session is brand new, so a rebuild asked for by an earlier failure is no longer due.
  needReset_ = 0;
  return OXE_VIDEO_CODEC_OK;
}

// Carries out a rebuild that SubmitFrame or SetRates asked for. It runs at the next frame whose
// size is unchanged; a size change rebuilds the session anyway. The staging picture is kept, since
// the input size has not changed with it.
void H264_Applehard_Encoder_Driver::ResetIfNeeded(int32_t level) {
  if (needReset_ == 0) return;
  deleteSession();
  const int32_t created = createSession();
  setSessionParameters(session_);
  if (created != 0) H264HE_TRACE(kH264HeTypeError, level, "Reset error %d", created);
  needReset_ = 0;
}

// Either side can ask for a key frame: the registered callback, or the caller through `frameType`,
// which may be null. Both callers hold lock_, so IsKeyFrameNeeded must not wait for a thread that
// is itself entering this driver.
bool H264_Applehard_Encoder_Driver::WantsKeyFrame(const int32_t* frameType) {
  EncodedImageCallback* callback = callback_.load();
  const bool wanted = (callback != nullptr && callback->IsKeyFrameNeeded()) ||
                      (frameType != nullptr && *frameType == kCodecFrameKey);
  if (wanted) {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "VTSessionSetProperty kVTEncodeFrameOptionKey_ForceKeyFrame need");
  }
  return wanted;
}

// Copies a tightly packed I420 image into a pixel buffer the session can take. The buffer is kept
// between frames and replaced when the input size changes. Encode has already checked the image
// with RawImageHoldsI420, on which the source offsets below depend.
int32_t H264_Applehard_Encoder_Driver::StageRawImage(const RawImage& image) {
  const uint32_t w = image._width;
  const uint32_t h = image._height;
  if (staging_ == nullptr || w != lastInputWidth_ || h != lastInputHeight_) {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo,
                 "orignal width = %d, height = %d,inputImage width: %d, inputImage height %d\n",
                 static_cast<int>(lastInputWidth_), static_cast<int>(lastInputHeight_),
                 static_cast<int>(w), static_cast<int>(h));
    lastInputWidth_ = w;
    lastInputHeight_ = h;
    gfx::PixelBufferRelease(staging_);
    staging_ = gfx::PixelBufferCreate(gfx::kPixelFormatI420, static_cast<int32_t>(w),
                                      static_cast<int32_t>(h), nullptr);
    if (staging_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
  }
  if (gfx::PixelBufferLockBaseAddress(staging_) != gfx::kPixelBufferOk) {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "pixelBuffer lock failed");
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The planes follow each other without gaps. For 640x480, Y takes 307200 bytes, U starts at
  // 307200 and V at 384000, each chroma plane being 76800 bytes long.
  const size_t luma = static_cast<size_t>(w) * h;
  const uint8_t* sources[3] = {image._buffer, image._buffer + luma, image._buffer + luma + luma / 4};
  const uint32_t rowBytes[3] = {w, w / 2, w / 2};
  const uint32_t rows[3] = {h, h / 2, h / 2};
  const char* failures[3] = {"memcpy yAddress failed", "memcpy uAddress failed",
                             "memcpy vAddress failed"};
  // Whole planes can be copied in one go only if no plane of the buffer pads its rows; a single
  // padded plane sends all three through the row loop.
  bool packed = true;
  for (size_t p = 0; p < 3; ++p) {
    packed = packed && gfx::PixelBufferGetBytesPerRowOfPlane(staging_, p) == rowBytes[p];
  }
  for (size_t p = 0; p < 3; ++p) {
    uint8_t* plane = gfx::PixelBufferGetBaseAddressOfPlane(staging_, p);
    const size_t stride = gfx::PixelBufferGetBytesPerRowOfPlane(staging_, p);
    const size_t capacity = stride * static_cast<size_t>(gfx::PixelBufferGetHeightOfPlane(staging_, p));
    if (packed) {
      const size_t bytes = p == 0 ? luma : luma / 4;
      if (memcpy_s(plane, capacity, sources[p], bytes) != EOK) {
        H264HE_TRACE(kH264HeTypeModule, kTraceError, "%s", failures[p]);
      }
      continue;
    }
    // Source rows are rowBytes apart and target rows stride apart. With a width of 640 and a
    // stride of 704, row 2 is read at 1280 and written at 1408, and the room passed to memcpy_s
    // shrinks by the same 1408 bytes.
    for (uint32_t r = 0; r < rows[p]; ++r) {
      if (memcpy_s(plane + r * stride, capacity - r * stride,
                   sources[p] + static_cast<size_t>(r) * rowBytes[p], rowBytes[p]) != EOK) {
        H264HE_TRACE(kH264HeTypeModule, kTraceError, "%s", failures[p]);
      }
    }
  }
  if (gfx::PixelBufferUnlockBaseAddress(staging_) != gfx::kPixelBufferOk) {
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "pixelBuffer unlock failed");
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

// Takes over `info`: on success it comes back through vtCallbackFunction, on failure it returns to
// the pool here. It may be null when the pool had none, and the frame is then encoded without its
// timestamps.
int32_t H264_Applehard_Encoder_Driver::SubmitFrame(gfx::PixelBuffer* picture, bool keyFrame,
                                                   HardEncodeFrameInfo* info, int32_t level) {
  // Presentation times come from a steady clock and not from the capture time, which travels in
  // `info`. The sum stays a double so that fractions are not lost: at 30 frames per second the
  // first two frames get 33333 and 66666. A rate of 0 leaves the clock standing and avoids a
  // division by zero.
  if (frameRate_ > 0) presentationClock_ += kH264HeMicrosPerSecond / frameRate_;
  const hw::HwTime presentation =
      hw::HwTimeMake(static_cast<int64_t>(presentationClock_), kH264HeTimescale);
  // The properties always ask for a key frame; what decides is whether the call passes them or a
  // null pointer.
  hw::HwFrameProperties properties;
  properties.force_key_frame = true;
  const int32_t status = hw::HwCompressionSessionEncodeFrame(
      session_, picture, presentation, hw::kHwTimeInvalid, keyFrame ? &properties : nullptr, info,
      nullptr);
  if (status != hw::kHwStatusOk) {
    H264HE_TRACE(kH264HeTypeError, level, "VTCompressionSessionEncodeFrame error %d", status);
    // The session may be unusable after a refusal, so the next frame starts with a new one.
    needReset_ = 1;
    infoPool_.Give(info);  // a refused frame never comes back from the session
  }
  return status;
}

// Holds lock_ from the checks to the submission, so the session cannot be replaced in between.
// Every path returns from inside the block except the one where CheckUsable refuses, which goes on
// to the notification below it. The return value says whether the frame was accepted; the encoded
// picture arrives later through the callback.
int32_t H264_Applehard_Encoder_Driver::Encode(const RawImage& image,
                                              const CodecSpecificInfo* codecInfo,
                                              int32_t* frameType, uint32_t) {
  int32_t result = OXE_VIDEO_CODEC_OK;
  {
    CriticalSectionScoped lock(lock_);
    if (stopped_.load() != 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    if (image._buffer == nullptr || image._length == 0) return OXE_VIDEO_CODEC_ERR_PARAMETER;
    if (callback_.load() == nullptr) return OXE_VIDEO_CODEC_UNINITIALIZED;
    result = CheckUsable();
    if (result == OXE_VIDEO_CODEC_OK) {
      if (image._width == 0 || image._height == 0 || image._outputWidth == 0 ||
          image._outputHeight == 0 || !RawImageHoldsI420(image)) {
        return OXE_VIDEO_CODEC_ERR_PARAMETER;
      }
      // The encoding size comes from codecInfo, not from the image, which may be of another size.
      // A zero width or height there means no request: with a 640x480 session, 1280x0 keeps
      // 640x480 and 1280x720 replaces the session.
      if (codecInfo != nullptr && codecInfo->width != 0 && codecInfo->height != 0 &&
          (codecInfo->width != encWidth_ || codecInfo->height != encHeight_)) {
        if (ChangeSize(codecInfo->width, codecInfo->height, kTraceKeyError) != 0) {
          return OXE_VIDEO_CODEC_ERROR;
        }
      } else {
        ResetIfNeeded(kTraceKeyError);
      }
      const bool keyFrame = WantsKeyFrame(frameType);
      const int32_t staged = StageRawImage(image);
      if (staged != OXE_VIDEO_CODEC_OK) return staged;
      HardEncodeFrameInfo* info = infoPool_.Take();
      if (info != nullptr) {
        info->timeStamp = image._timeStamp;
        info->captureTimeMs = image._captureTimeMs;
        info->captureTimeKind = image._captureTimeKind;
        info->beforeEncodeTimeMs = image._beforeEncodeTimeMs;
      }
      return SubmitFrame(staging_, keyFrame, info, kTraceKeyError);
    }
  }
  // Out of service: notify outside the lock (the callee may call back in).
  HardEncoderErrorCallback* errorCallback = errorCallback_.load();
  if (errorCallback != nullptr) errorCallback->HardEncoderError(kHardEncoderErrorH264);
  ReportOpsMsg(kHardCodecOpsTag,
               "create session failed too many times, 264 hard encoder is not active");
  return result;
}

// Submits the caller's pixel buffer itself, with no staging copy. The encoding size follows the
// frame, and the codec info is not looked at. Otherwise it goes the same way as Encode, including
// the notification outside the lock.
int32_t H264_Applehard_Encoder_Driver::EncodePixelBuffer(PixelBufferFrame& frame,
                                                         const CodecSpecificInfo*,
                                                         int32_t* frameType, uint32_t) {
  int32_t result = OXE_VIDEO_CODEC_OK;
  {
    CriticalSectionScoped lock(lock_);
    if (stopped_.load() != 0) return OXE_VIDEO_CODEC_UNINITIALIZED;
    if (frame.m_pixelBuffer == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
    if (callback_.load() == nullptr) return OXE_VIDEO_CODEC_UNINITIALIZED;
    result = CheckUsable();
    if (result == OXE_VIDEO_CODEC_OK) {
      // Tested while the sizes are still signed: a width of -1 would turn into 4294967295 in the
      // conversion below.
      if (frame.m_width < 1 || frame.m_height < 1) return OXE_VIDEO_CODEC_ERR_PARAMETER;
      const uint32_t w = static_cast<uint32_t>(frame.m_width);
      const uint32_t h = static_cast<uint32_t>(frame.m_height);
      if (w != encWidth_ || h != encHeight_) {
        if (ChangeSize(w, h, kTraceError) != 0) return OXE_VIDEO_CODEC_ERROR;
      } else {
        ResetIfNeeded(kTraceError);
      }
      const bool keyFrame = WantsKeyFrame(frameType);
      HardEncodeFrameInfo* info = infoPool_.Take();
      if (info != nullptr) {
        info->timeStamp = static_cast<uint32_t>(frame.m_timeStamp);
        info->captureTimeMs = static_cast<int64_t>(frame.m_externalTimestamp);
        info->captureTimeKind = frame.m_externalTimestampFlag ? 1 : 0;
        info->beforeEncodeTimeMs = frame.m_timeStampForDelayCount;
      }
      return SubmitFrame(frame.m_pixelBuffer, keyFrame, info, kTraceError);
    }
  }
  HardEncoderErrorCallback* errorCallback = errorCallback_.load();
  if (errorCallback != nullptr) errorCallback->HardEncoderError(kHardEncoderErrorH264);
  ReportOpsMsg(kHardCodecOpsTag,
               "create session failed too many times, 264 hard encoder is not active");
  return result;
}

// Takes effect at once and without lock_, and null is allowed: frames are then refused and
// finished pictures are not delivered. It does not wait for a conversion that has already loaded
// the old pointer, so the old callback object has to outlive that conversion.
int32_t H264_Applehard_Encoder_Driver::RegisterEncodeCompleteCallback(
    EncodedImageCallback* callback) {
  callback_.store(callback);
  return OXE_VIDEO_CODEC_OK;
}

void H264_Applehard_Encoder_Driver::RegisterHardEncoderErrorCallback(
    HardEncoderErrorCallback* callback) {
  H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "encoder:%p, set encoder error callback:%p",
               static_cast<void*>(this), static_cast<void*>(callback));
  errorCallback_.store(callback);
}

// Reads the values without lock_, so it never waits for an encode in progress, but they may belong
// to different moments.
int32_t H264_Applehard_Encoder_Driver::GetEncoderStatistics(VideoEncoderStatistics* statistics) {
  if (statistics == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  statistics->width = encWidth_;
  statistics->height = encHeight_;
  statistics->byteCount = totalBytes_.load();
  statistics->lastEncodeDuration = lastEncodeDuration_.load();
  return OXE_VIDEO_CODEC_OK;
}

// Changes the rates of the live session. An invalid frame rate is refused before anything is
// touched, and kKeepFrameRate leaves the frame rate alone. A value equal to the current one is not
// sent to the session.
int32_t H264_Applehard_Encoder_Driver::SetRates(uint32_t newBitRateKbit, uint32_t newFrameRate) {
  CriticalSectionScoped lock(lock_);
  if (newFrameRate != kKeepFrameRate && (newFrameRate < 1 || newFrameRate > kH264HardMaxSetRate)) {
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  // Worked out in 64 bits, as the product can exceed 32: 5000000 kbit/s is 5000000000 bits and
  // ends as 4294967295 when no maximum is set. A maxBitRate_ of 0 means no maximum.
  uint64_t wanted = static_cast<uint64_t>(newBitRateKbit) * 1000;
  if (maxBitRate_ != 0 && wanted > maxBitRate_) wanted = maxBitRate_;
  const uint32_t newBitRate = wanted > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(wanted);
  const uint32_t oldBitRate = bitRate_;
  const uint32_t oldFrameRate = frameRate_;
  int32_t frameRateStatus = 0;
  int32_t limitStatus = 0;
  if (newFrameRate != kKeepFrameRate && newFrameRate != frameRate_) {
    frameRate_ = newFrameRate;
    frameRateStatus = hw::HwCompressionSessionSetProperty(session_, hw::kHwPropertyExpectedFrameRate,
                                                          hw::HwNumber(newFrameRate));
    if (frameRateStatus != 0) {
      H264HE_TRACE(kH264HeTypeError, kTraceKeyError,
                   "VTSessionSetProperty kVTCompressionPropertyKey_ExpectedFrameRate error %d,newFrameRate %u",
                   frameRateStatus, newFrameRate);
      needReset_ = 1;
    }
  }
  if (newBitRate != bitRate_) {
    bitRate_ = newBitRate;
    hw::HwCompressionSessionSetProperty(session_, hw::kHwPropertyAverageBitRate, hw::HwNumber(newBitRate));
    H264HE_TRACE(kH264HeTypeModule, kTraceInfo, "set apple H264 newBitRate %u", newBitRate);
    // The same ceiling as in setSessionParameters: 800000 bits per second give 800000 * 3 / 16 =
    // 150000 bytes, which is 1200000 bits. Without the cast, tripling a rate above 1431655765
    // would overflow 32 bits.
    limitStatus = hw::HwCompressionSessionSetProperty(
        session_, hw::kHwPropertyDataRateLimits,
        hw::HwDataRateLimit(static_cast<int64_t>(newBitRate) * 3 / 16, 1));
    if (limitStatus != 0) {
      H264HE_TRACE(kH264HeTypeError, kTraceKeyError,
                   "VTSessionSetProperty kVTCompressionPropertyKey_DataRateLimits error %d,newBitRate %u",
                   limitStatus, newBitRate);
      needReset_ = 1;
    }
  }
  const int32_t result = frameRateStatus + limitStatus;
  if (result != 0) {
    // Both rates go back together, even if the session took one of them. The rebuild requested
    // above then applies the stored pair, so session and fields agree again.
    bitRate_ = oldBitRate;
    frameRate_ = oldFrameRate;
  }
  return result;
}

int32_t H264_Applehard_Encoder_Driver::IsReferenceFrame(const EncodedImage&) { return 0; }

// The session's output function. It does little itself: it turns away bad or late output and moves
// the rest to the callback queue. On each path `info` either returns to the pool or travels on
// with the queued task.
void H264_Applehard_Encoder_Driver::vtCallbackFunction(void* driver, void* frameInfo,
                                                       int32_t status, uint32_t infoFlags,
                                                       hw::HwSampleBuffer* sample) {
  auto* self = static_cast<H264_Applehard_Encoder_Driver*>(driver);
  auto* info = static_cast<HardEncodeFrameInfo*>(frameInfo);
  if (self == nullptr) return;
  if (self->stopped_.load() != 0) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "264 apple encoder is stopped");
    self->infoPool_.Give(info);
    return;
  }
  if (infoFlags == hw::kHwInfoFrameDropped || sample == nullptr || status != 0 ||
      !hw::HwSampleBufferDataIsReady(sample)) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "264 sampleBuffer is invalid,status:%d,sampleBuffer:%p,infoFlags:%d",
                 status, static_cast<void*>(sample), static_cast<int>(infoFlags));
    self->infoPool_.Give(info);
    return;
  }
  // A driver whose queue could not be created drops its pictures here.
  if (self->stopped_.load() != 0 || self->callbackQueue_ == nullptr) {
    self->infoPool_.Give(info);
    return;
  }
  if (info == nullptr) {
    // The frame had no record of its own: carry the trip in a fresh one.
    info = self->infoPool_.Take();
    if (info == nullptr) return;
    info->timeStamp = 0;
    info->captureTimeMs = 0;
    info->captureTimeKind = 0;
    info->beforeEncodeTimeMs = 0;
  }
  info->driver = self;
  info->sample = sample;
  // Keeps the sample alive until the queued task has run, which may be after the session has let
  // go of it. If queueing fails the task will not run, so the reference and the record are given
  // back here.
  hw::HwSampleBufferRetain(sample);
  if (platform::SerialQueueAsync(self->callbackQueue_, H264HeRunConversion, info) != platform::kQueueOk) {
    hw::HwSampleBufferRelease(sample);
    self->infoPool_.Give(info);
  }
}

// Gives the output two bytes per pixel, 614400 for 640x480 where the raw I420 picture has 460800.
// The product is formed in 64 bits so that a huge size is refused and does not wrap. The buffer
// only grows, and its old contents are not kept; after a failed allocation _size is 0 and the next
// picture tries again.
bool H264_Applehard_Encoder_Driver::EnsureOutputBuffer() {
  const uint64_t needed = 2ull * encWidth_.load() * encHeight_.load();
  if (needed == 0 || needed > kCodecAlignedMaxSize) return false;
  if (encodedImage_._buffer != nullptr && needed <= encodedImage_._size) return true;
  CodecFree(encodedImage_._buffer);
  encodedImage_._buffer = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(needed)));
  encodedImage_._size = encodedImage_._buffer != nullptr ? static_cast<uint32_t>(needed) : 0;
  return encodedImage_._buffer != nullptr;
}

// Writes SPS and PPS, each behind a start code, from `position` on. They have to come before the
// units of a key frame so that a decoder can start there. Both sets are fetched before the first
// byte is written.
bool H264_Applehard_Encoder_Driver::WriteParameterSets(hw::HwSampleBuffer* sample,
                                                       uint32_t* position) {
  hw::HwFormatDescription* format = hw::HwSampleBufferGetFormatDescription(sample);
  const uint8_t* sets[2] = {nullptr, nullptr};
  size_t sizes[2] = {0, 0};
  for (size_t i = 0; i < 2; ++i) {
    if (hw::HwFormatDescriptionGetH264ParameterSetAtIndex(format, i, &sets[i], &sizes[i], nullptr,
                                                          nullptr) != hw::kHwStatusOk) {
      H264HE_TRACE(kH264HeTypeError, kTraceError, i == 0 ? "vtCallback error memcpy sps buf failed%d"
                                                   : "vtCallback error memcpy pps buf failed%d", -1);
      return false;
    }
  }
  uint8_t* out = encodedImage_._buffer;
  const uint32_t capacity = encodedImage_._size;
  if (!AppendStartCode(out, capacity, position, true)) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "vtCallback error memcpy sps startcode failed%d", -1);
    return false;
  }
  if (!AppendBounded(out, capacity, position, sets[0], static_cast<uint32_t>(sizes[0]))) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "vtCallback error memcpy sps buf failed%d", -1);
    return false;
  }
  if (!AppendStartCode(out, capacity, position, true)) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "vtCallback error memcpy pps startCode failed%d", -1);
    return false;
  }
  if (!AppendBounded(out, capacity, position, sets[1], static_cast<uint32_t>(sizes[1]))) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "vtCallback error memcpy pps buf failed%d", -1);
    return false;
  }
  return true;
}

// Replaces the 4-byte length before each NAL unit by a start code. For 16 bytes holding units of 5
// and 3 bytes, `consumed` goes 0, 9, 16. Any bad length fails the whole picture, and vtCallback
// then delivers nothing of what was already written.
bool H264_Applehard_Encoder_Driver::WriteUnits(hw::HwSampleBuffer* sample, uint32_t* position) {
  hw::HwBlockBuffer* block = hw::HwSampleBufferGetDataBuffer(sample);
  if (block == nullptr) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "NULL == block");
    return false;
  }
  uint8_t* data = nullptr;
  size_t total = 0;
  if (hw::HwBlockBufferGetDataPointer(block, 0, nullptr, &total, &data) != hw::kHwStatusOk ||
      data == nullptr || total == 0) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "NULL == bufferData or size == 0");
    return false;
  }
  uint32_t consumed = 0;
  bool first = true;
  while (consumed < total) {
    const uint32_t left = static_cast<uint32_t>(total) - consumed;
    // The length is read only if its four bytes are there. The test for fewer than 4 bytes left
    // also comes before `left - 4`, which would otherwise wrap around. An empty unit is refused in
    // first place only; a later one adds just its start code.
    const uint32_t n = left >= 4 ? ReadLength32(data + consumed) : 0;
    if (total > kH264HardMaxUnitBytes || left < 4 || n > kH264HardMaxUnitBytes ||
        (first && n == 0) || n > left - 4) {
      H264HE_TRACE(kH264HeTypeModule, kTraceError, "length err lastsize_mpeg:%d size:%d _slicesize.a:%d",
                   static_cast<int>(consumed), static_cast<int>(total), static_cast<int>(n));
      return false;
    }
    if (!AppendStartCode(encodedImage_._buffer, encodedImage_._size, position, first)) {
      H264HE_TRACE(kH264HeTypeError, kTraceError, first ? "vtCallback error memcpy startCode failed%d"
                                                  : "vtCallback error memcpy startCode buf failed%d", -1);
      return false;
    }
    if (!AppendBounded(encodedImage_._buffer, encodedImage_._size, position, data + consumed + 4, n)) {
      H264HE_TRACE(kH264HeTypeError, kTraceError, first ? "vtCallback error memcpy h264 Nal buf failed%d"
                                                  : "vtCallback error memcpy h264 Nal Buf failed%d", -1);
      return false;
    }
    consumed += 4 + n;
    first = false;
  }
  return true;
}

// Builds and delivers one picture on the callback queue. The record is copied and given back
// first, so the early returns below have nothing to clean up. A picture that fails at any step is
// dropped without calling the callback.
void H264_Applehard_Encoder_Driver::vtCallback(HardEncodeFrameInfo* info,
                                               hw::HwSampleBuffer* sample) {
  HardEncodeFrameInfo copy;
  if (info != nullptr) copy = *info;
  infoPool_.Give(info);
  if (stopped_.load() != 0) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "264 apple encoder is stopped 2");
    return;
  }
  if (!EnsureOutputBuffer()) return;
  // Only a sample marked 0, depending on no other, counts as a key frame; any other answer goes
  // out without parameter sets.
  const bool keyFrame = hw::HwSampleBufferGetDependsOnOthers(sample) == 0;
  uint32_t position = 0;
  if (keyFrame && !WriteParameterSets(sample, &position)) return;
  if (!WriteUnits(sample, &position)) return;
  encodedImage_._length = position;
  encodedImage_._timeStamp = copy.timeStamp;
  encodedImage_._captureTimeMs = copy.captureTimeMs;
  encodedImage_._captureTimeKind = static_cast<uint32_t>(copy.captureTimeKind);
  encodedImage_._frameType = keyFrame ? kCodecFrameKey : kCodecFrameAltRef;
  encodedImage_._codecType = kVideoCodecH264Hard;
  encodedImage_._encodedWidth = encWidth_;
  encodedImage_._encodedHeight = encHeight_;
  // A start time of 0 means unknown and keeps the previous duration. Otherwise the duration covers
  // encoding, the wait in the queue and the conversion.
  if (copy.beforeEncodeTimeMs != 0) {
    lastEncodeDuration_.store(static_cast<uint32_t>(platform::os::ClockNowMs() - copy.beforeEncodeTimeMs));
  }
  const int32_t startCode = GetStartCodeLength(encodedImage_._buffer, position);
  // Must be ruled out before the cast below, which would turn a negative result into a huge
  // offset.
  if (startCode < 0) {
    H264HE_TRACE(kH264HeTypeError, kTraceError, "FindNalStartOffset failed. offset:%d", startCode);
    return;
  }
  SetAppleHardEncoderLayerIdTo2(encodedImage_._buffer, position, static_cast<uint32_t>(startCode));
  totalBytes_.fetch_add(position);
  // Loaded once, so the pointer tested is the pointer called. The callee gets the shared
  // encodedImage_, whose buffer the next picture overwrites, so it must copy what it wants to
  // keep. No lock is held, so it may call back into the driver.
  EncodedImageCallback* callback = callback_.load();
  if (callback != nullptr) callback->Encoded(encodedImage_, nullptr, nullptr);
}

}  // namespace oxe_engine

#undef H264HE_TRACE
