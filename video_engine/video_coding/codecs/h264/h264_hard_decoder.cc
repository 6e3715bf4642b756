/*
 * Turns H.264 frames in Annex B form into decoded pictures through the platform's hardware
 * decompression session. Decode holds sessionLock_ while it rewrites start codes as length fields,
 * refreshes the parameter sets and the session on key frames, and submits one sample. The session
 * answers through OutputCallback, and the picture is delivered under decodeLock_, either as Metal
 * textures or as I420 in memory. A pooled HardDecodeFrameInfo travels with the sample, so
 * timestamps and frame type come back with the picture. Release stops deliveries first, then frees
 * the session and the buffers. The channel class at the end forwards to a driver it owns.
 */
#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"

#include <cstring>

#include "platform/os/step_clock.h"
#include "support/securec/securec.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace hw = platform::codec;
namespace gfx = platform::graphics;

namespace {

constexpr int kH264HdTypeError = 2;
constexpr int kH264HdTypeModule = 4;
// Metal pixel formats of the two plane textures (R8 and RG8, normalised).
constexpr int32_t kH264HdLumaTextureFormat = 10;
constexpr int32_t kH264HdChromaTextureFormat = 30;
constexpr int32_t kH264HdNv12RawType = 11;
// Distance in bytes between the samples GreenOrGreyPicture reads; it looks at a sparse set of
// bytes, not at the whole picture.
constexpr uint32_t kH264HdGreenStep = 500;

#define H264HD_TRACE(type, level, ...) OXEV_TRACE((type), (level), -1, __VA_ARGS__)

// Writes one NAL unit behind its 4-byte length.
bool H264HdPutUnit(const uint8_t* unit, uint32_t n, uint8_t* out, uint32_t capacity,
                   uint32_t* converted) {
  // The order of the tests keeps the unsigned subtractions from wrapping: capacity - *converted is
  // formed only once *converted is known to fit, and the further - 4 only once four bytes are
  // left.
  if (*converted > capacity || capacity - *converted < 4 || n > capacity - *converted - 4) {
    return false;
  }
  AppendLength32(out, capacity, converted, n);
  return AppendBounded(out, capacity, converted, unit, n);
}

}  // namespace

// Scans for 00 00 01 and writes the unit behind each code with a 4-byte length in front. Bytes
// before the first code are dropped. On a key frame the first two units are taken to be SPS and
// PPS: they are measured for UpdateParameterSets and left out of the output, so writing begins
// with the third unit. Returns -1 on a null pointer or when the output does not fit; a key frame
// with fewer than three codes returns 0 with nothing converted.
int32_t H264AnnexBToAvcc(const uint8_t* data, uint32_t length, bool keyFrame, uint8_t* out,
                         uint32_t capacity, H264AvccConversion* result) {
  *result = H264AvccConversion();
  if (data == nullptr || out == nullptr) return -1;
  // A 01 byte can be found at index 2 at the earliest, so 0 is free to mean that no code has been
  // seen.
  uint32_t previous = 0;  // the 01 of the last start code; 0 before the first
  uint32_t codes = 0;
  uint32_t ppsCodeLength = 0;
  for (uint32_t i = 2; i < length; ++i) {
    if (data[i] != 1 || data[i - 1] != 0 || data[i - 2] != 0) continue;
    // A zero in front of 00 00 01 counts as part of the start code, so it does not end up as the
    // last byte of the preceding unit.
    const uint32_t codeLength = (i >= 3 && data[i - 3] == 0) ? 4 : 3;
    ++codes;
    if (keyFrame && codes <= 3) {
      if (codes == 1) {
        result->spsPosition = i;
      } else if (codes == 2) {
        result->ppsPosition = i;
        ppsCodeLength = codeLength;
      } else {
        // Positions are those of the 01 bytes, so the length of the following code has to come
        // off. With 4-byte codes, a 10-byte SPS and a 4-byte PPS, the 01 bytes sit at 3, 17 and
        // 25: the SPS has 17 - 3 - 4 = 10 bytes and the PPS 25 - 4 - 17 = 4.
        result->spsLength = result->ppsPosition - result->spsPosition - ppsCodeLength;
        result->ppsLength = i - codeLength - result->ppsPosition;
        result->parameterSetsMeasured = true;
      }
      previous = i;
      continue;
    }
    // The unit lies between the last 01 and the first byte of the present code. With 01 bytes at
    // 25 and 129 and a 4-byte code it has 129 - 4 - 25 = 100 bytes.
    if (previous != 0 &&
        !H264HdPutUnit(data + previous + 1, i - codeLength - previous, out, capacity,
                       &result->converted)) {
      return -1;
    }
    previous = i;
  }
  // The last unit has no code behind it and runs to the end of the data. On a key frame with one
  // or two codes that unit would be a parameter set, which does not belong in the sample.
  const bool tail = previous != 0 && (!keyFrame || codes >= 3);
  if (tail && !H264HdPutUnit(data + previous + 1, length - previous - 1, out, capacity,
                             &result->converted)) {
    return -1;
  }
  return 0;
}

// Recognises a blank I420 picture from samples taken backwards from the end of two planes. The
// last twelfth of the buffer is the lower half of the V plane; the stretch from 7/12 to 2/3 is the
// last eighth of the luma plane. For 640 x 480, n is 460800, so V is sampled from 460799 down to
// 422400 and luma from 307199 down to 268800. One differing sample makes the picture normal.
int32_t GreenOrGreyPicture(const uint8_t* buffer, uint32_t n) {
  if (buffer == nullptr || n < 12) return kPictureLooksNormal;
  const uint8_t v = buffer[n - 1];
  for (int64_t i = static_cast<int64_t>(n) - 1; i >= static_cast<int64_t>(n) * 11 / 12;
       i -= kH264HdGreenStep) {
    if (buffer[i] != v) return kPictureLooksNormal;
  }
  if (v != 0 && v != 128) return kPictureLooksNormal;
  // Two exact pairs count as blank: V 128 with luma 130 is grey, V 0 with luma 0 is green. A dark
  // picture with neutral chroma has V 128 but not luma 130, so it passes as normal.
  const uint8_t y = v == 128 ? 130 : 0;
  for (int64_t i = static_cast<int64_t>(n) * 2 / 3 - 1; i >= static_cast<int64_t>(n) * 7 / 12;
       i -= kH264HdGreenStep) {
    if (buffer[i] != y) return kPictureLooksNormal;
  }
  return v == 0 ? kPictureGreen : kPictureGrey;
}

H264_Applehard_Decoder_Driver::H264_Applehard_Decoder_Driver()
    : sessionLock_(CriticalSectionWrapper::Create()),
      decodeLock_(CriticalSectionWrapper::Create()) {}

// Release has to run before the locks are deleted, because it takes both of them.
H264_Applehard_Decoder_Driver::~H264_Applehard_Decoder_Driver() {
  OXEV_TRACE(kH264HdTypeModule, kTraceInfo, -1, "%s", "");
  Release();
  delete decodeLock_;
  delete sessionLock_;
}

// Nothing is set up here: the session needs parameter sets, so it is first built when a key frame
// brings them.
int32_t H264_Applehard_Decoder_Driver::InitDecode(const VideoCodec*, int32_t) {
  return OXE_VIDEO_CODEC_OK;
}

// Makes avcc_ large enough for the converted frame. The output can be longer than the input,
// because a 3-byte start code becomes a 4-byte length: a 100-byte unit takes 103 bytes before and
// 104 after. The caller holds sessionLock_.
int32_t H264_Applehard_Decoder_Driver::PrepareAvccBuffer(uint32_t length) {
  // Added in 64 bits, so a length near the 32-bit limit cannot wrap to a small size and pass the
  // check below.
  const uint64_t wanted = static_cast<uint64_t>(length) + kH264AvccExtraBytes;
  if (wanted > kCodecAlignedMaxSize) return OXE_VIDEO_CODEC_ERROR;
  if (avcc_ != nullptr && avccCapacity_ >= wanted) {
    (void)memset_s(avcc_, avccCapacity_, 0, avccCapacity_);
    return OXE_VIDEO_CODEC_OK;
  }
  CodecFree(avcc_);
  avcc_ = static_cast<uint8_t*>(CodecMalloc(static_cast<uint32_t>(wanted)));
  avccCapacity_ = avcc_ != nullptr ? static_cast<uint32_t>(wanted) : 0;
  return avcc_ != nullptr ? OXE_VIDEO_CODEC_OK : OXE_VIDEO_CODEC_ERROR;
}

// Copies `n` bytes into a parameter-set slot, growing it when needed.
static bool H264HdKeepSet(uint8_t** slot, uint32_t* slotLength, const uint8_t* set, uint32_t n) {
  // slotLength is the length of the stored set, not the size of its block. After a 20-byte set is
  // replaced by a 12-byte one, the next 20-byte set allocates anew.
  if (*slot == nullptr || *slotLength < n) {
    CodecFree(*slot);
    *slot = static_cast<uint8_t*>(CodecMalloc(n));
    if (*slot == nullptr) {
      *slotLength = 0;
      return false;
    }
  }
  *slotLength = n;
  return memcpy_s(*slot, n, set, n) == EOK;
}

// Stores the key frame's parameter sets and rebuilds the format description and the session from
// them. It runs inside Decode with sessionLock_ held, so the lock order is sessionLock_ first,
// then decodeLock_.
int32_t H264_Applehard_Decoder_Driver::UpdateParameterSets(const uint8_t* data,
                                                           const H264AvccConversion& c) {
  {
    CriticalSectionScoped lock(decodeLock_);
    const uint8_t* sps = data + c.spsPosition + 1;
    const uint8_t* pps = data + c.ppsPosition + 1;
    // The low five bits of the first byte are the NAL unit type, 7 for SPS and 8 for PPS. A unit
    // of another type is not stored, and the set kept from an earlier key frame stays in use.
    if (c.spsLength > 0 && (sps[0] & 0x1F) == 7 && !H264HdKeepSet(&sps_, &spsLength_, sps, c.spsLength)) {
      H264HD_TRACE(kH264HdTypeError, kTraceError, "Decode error memcpy sps buf failed%d", -1);
    }
    if (c.ppsLength > 0 && (pps[0] & 0x1F) == 8 && !H264HdKeepSet(&pps_, &ppsLength_, pps, c.ppsLength)) {
      H264HD_TRACE(kH264HdTypeError, kTraceError, "Decode error memcpy pps buf failed%d", -1);
    }
  }
  hw::HwFormatDescriptionRelease(format_);
  format_ = nullptr;
  const uint8_t* sets[2] = {sps_, pps_};
  const size_t sizes[2] = {spsLength_, ppsLength_};
  // The length-field size given here has to agree with the 4-byte lengths H264AnnexBToAvcc writes,
  // or the session would split the sample at the wrong places.
  const int32_t made = hw::HwFormatDescriptionCreateFromH264ParameterSets(
      2, sets, sizes, hw::kHwNalLengthFieldBytes, &format_);
  if (made != hw::kHwStatusOk) {
    H264HD_TRACE(kH264HdTypeError, kTraceError,
                 "CMVideoFormatDescriptionCreateFromH264ParameterSets err:%d", made);
    return OXE_VIDEO_CODEC_ERROR;
  }
  // The session is bound to the format description it was created with, so a new description calls
  // for a new session. decodeLock_ has been dropped by now, so tearing down the old session does
  // not hold up an output callback that needs it.
  if (createDecSession() != 0) {
    H264HD_TRACE(kH264HdTypeError, kTraceError, "createDecSession failed");
    return OXE_VIDEO_CODEC_ERROR;
  }
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Driver::Decode(const EncodedImage& image, DecodedPictureSize*,
                                              bool, const CodecSpecificInfo*, int64_t, int32_t) {
  H264HD_TRACE(kH264HdTypeModule, kTraceDebug, "decode timeStamp:%u", image._timeStamp);
  if (image._buffer == nullptr) {
    H264HD_TRACE(kH264HdTypeModule, kTraceError, "inputImage._buffer is NULL");
    return OXE_VIDEO_CODEC_ERROR;
  }
  if (!image.LengthValid()) return OXE_VIDEO_CODEC_ERROR;
  // Held to the end of the call: avcc_, format_ and session_ have to stay in place until the
  // sample is submitted, and Release frees them under the same lock.
  CriticalSectionScoped lock(sessionLock_);
  if (PrepareAvccBuffer(image._length) != OXE_VIDEO_CODEC_OK) return OXE_VIDEO_CODEC_ERROR;
  // NoteLockFailure raises this flag from the output callback. The exchange clears it, so one
  // request gives one rebuild; the present frame is not decoded and the call answers an error
  // whether or not the rebuild succeeds.
  if (recreate_.exchange(0) != 0) {
    H264HD_TRACE(kH264HdTypeModule, kTraceInfo, "createDecSession.");
    createDecSession();
    return OXE_VIDEO_CODEC_ERROR;
  }
  const bool keyFrame = image._frameType == kCodecFrameKey;
  H264AvccConversion conversion;
  if (H264AnnexBToAvcc(image._buffer, image._length, keyFrame, avcc_, avccCapacity_,
                       &conversion) != 0) {
    H264HD_TRACE(kH264HdTypeError, kTraceError,
                 keyFrame ? "Decode error memcpy 264  nal buf failed%d"
                          : "Decode error memcpy 264 nal buf failed%d",
                 -1);
    return OXE_VIDEO_CODEC_ERROR;
  }
  if (keyFrame) {
    // Without both parameter sets measured nothing is decoded and the
    // session stays as it is.
    if (conversion.spsPosition == 0 || conversion.ppsPosition == 0 ||
        !conversion.parameterSetsMeasured) {
      return OXE_VIDEO_CODEC_OK;
    }
    // This has to come before SubmitSample, which describes the sample with format_ and hands it
    // to session_.
    const int32_t updated = UpdateParameterSets(image._buffer, conversion);
    if (updated != OXE_VIDEO_CODEC_OK) return updated;
  }
  return SubmitSample(image, conversion.converted);
}

// Wraps the converted bytes as one sample and gives it to the session. If the driver is stopped or
// has no session, status stays at kHwStatusOk, so the frame is dropped and the call still answers
// OK.
int32_t H264_Applehard_Decoder_Driver::SubmitSample(const EncodedImage& image, uint32_t converted) {
  hw::HwBlockBuffer* block = nullptr;
  hw::HwSampleBuffer* sample = nullptr;
  int32_t status = hw::HwBlockBufferCreateWithMemoryBlock(avcc_, converted, &block);
  if (status == hw::kHwStatusOk) {
    status = hw::HwSampleBufferCreateReady(block, format_, 1, converted, &sample);
  }
  if (status == hw::kHwStatusOk && stopped_.load() == 0 && session_ != nullptr) {
    // An empty pool does not stop decoding: the sample goes out with a null record, and
    // didDecompress falls back to default values.
    HardDecodeFrameInfo* info = infoPool_.Take();
    if (info != nullptr) {
      info->timeStamp = image._timeStamp;
      info->captureTimeMs = image._captureTimeMs;
      info->decodeStartMs = image._decodeTraceTimeMs;
      info->frameType = image._frameType;
    }
    uint32_t flags = 0;
    status = hw::HwDecompressionSessionDecodeFrame(session_, sample, 0, info, &flags);
    // Once the session accepts the frame, the record belongs to it until didDecompress returns it
    // to the pool. After a refusal no callback is expected to bring it back, so it is returned
    // here.
    if (status != hw::kHwStatusOk) infoPool_.Give(info);  // the session did not take it
  }
  // Both references are dropped on every path, including the one where creating the sample failed.
  hw::HwSampleBufferRelease(sample);
  hw::HwBlockBufferRelease(block);
  if (status == hw::kHwStatusOk) return OXE_VIDEO_CODEC_OK;
  if (status == hw::kHwStatusBadData) {
    H264HD_TRACE(kH264HdTypeError, kTraceError, "decode failed status=%d(Bad data)", status);
  } else if (status == hw::kHwStatusInvalidSession) {
    H264HD_TRACE(kH264HdTypeError, kTraceError, " Invalid session, reset decoder session");
    // The rebuild uses the format_ already kept, so the next frame meets a new session; the
    // present frame is still reported as failed.
    createDecSession();
  } else {
    H264HD_TRACE(kH264HdTypeError, kTraceError, "decode failed status=%d", status);
  }
  return OXE_VIDEO_CODEC_ERROR;
}

// Replaces the session with one built from format_. Its callers come from Decode, which already
// holds sessionLock_, so that lock must allow the same thread to enter twice.
int32_t H264_Applehard_Decoder_Driver::createDecSession() {
  CriticalSectionScoped lock(sessionLock_);
  if (session_ != nullptr) {
    hw::HwDecompressionSessionInvalidate(session_);
    hw::HwDecompressionSessionRelease(session_);
    session_ = nullptr;
  }
  // The session keeps a raw pointer to this driver for its callback, so it has to be gone before
  // the driver is. I420Path accepts no pixel format but the one requested here.
  const int32_t status = hw::HwDecompressionSessionCreate(format_, gfx::kPixelFormatNV12Full,
                                                          OutputCallback, this, &session_);
  if (status != hw::kHwStatusOk) {
    session_ = nullptr;
    H264HD_TRACE(kH264HdTypeError, kTraceError, "VTDecompressionSessionCreate err: %d", status);
    return OXE_VIDEO_CODEC_ERROR;
  }
  hw::HwDecompressionSessionSetProperty(session_, hw::kHwPropertyThreadCount, hw::HwNumber(1));
  hw::HwDecompressionSessionSetProperty(session_, hw::kHwPropertyRealTime, hw::HwNumber(1));
  H264HD_TRACE(kH264HdTypeModule, kTraceInfo, "VTDecompressionSessionCreate success: %d", status);
  return OXE_VIDEO_CODEC_OK;
}

// The status argument is ignored; didDecompress recognises a failed decode by the null image.
void H264_Applehard_Decoder_Driver::OutputCallback(void* driver, void* frameInfo, int32_t,
                                                   uint32_t, gfx::PixelBuffer* image, hw::HwTime,
                                                   hw::HwTime) {
  auto* self = static_cast<H264_Applehard_Decoder_Driver*>(driver);
  if (self != nullptr) self->didDecompress(static_cast<HardDecodeFrameInfo*>(frameInfo), image);
}

// Asks for a new session when pixel buffer locks keep failing. The clock is read once per
// kH264LockFailureStride failures; two readings no more than kH264LockFailureWindowMs apart raise
// the request. If the stride were 10, the 1st, 11th and 21st failure would be readings, and the
// 1st only records the time. Successful pictures do not reset the count. The caller holds
// decodeLock_.
void H264_Applehard_Decoder_Driver::NoteLockFailure() {
  if (recreateLatch_ != 0) return;
  if (lockFailures_ % kH264LockFailureStride == 0) {
    const int64_t now = platform::os::ClockNowMs();
    if (lastLockCheckMs_ != 0 && now - lastLockCheckMs_ <= kH264LockFailureWindowMs) {
      recreateLatch_ = 1;
      // The rebuild is left to Decode. Taking sessionLock_ here, under decodeLock_, would reverse
      // the order used by UpdateParameterSets and could deadlock.
      recreate_.store(1);
      H264HD_TRACE(kH264HdTypeModule, kTraceInfo, "need reCreateDecSession.");
    }
    lastLockCheckMs_ = now;
  }
  ++lockFailures_;
}

// Receives each result of the session, returns its record to the pool and passes the picture to
// one of the two delivery paths.
void H264_Applehard_Decoder_Driver::didDecompress(HardDecodeFrameInfo* info,
                                                  gfx::PixelBuffer* image) {
  if (stopped_.load() != 0) {
    H264HD_TRACE(kH264HdTypeModule, kTraceInfo, "stopped");
    infoPool_.Give(info);
    return;
  }
  // The record is copied and given back before the checks that can return early, so no exit below
  // can lose a pool entry.
  HardDecodeFrameInfo frame;
  frame.frameType = 1;
  if (info != nullptr) frame = *info;
  infoPool_.Give(info);
  if (image == nullptr) return;
  if (gfx::PixelBufferLockBaseAddress(image) != gfx::kPixelBufferOk) {
    H264HD_TRACE(kH264HdTypeError, kTraceError, "CVPixelBufferLockBaseAddress failed.");
    CriticalSectionScoped lock(decodeLock_);
    NoteLockFailure();
    return;
  }
  // Asked again for each picture, so a change of the switch takes effect with the next one;
  // optimalFlow_ serves to log the change once.
  const uint8_t flow = MetalDevice::Instance()->IsOptimalFlowEnabled();
  if (flow != optimalFlow_) {
    H264HD_TRACE(kH264HdTypeModule, kTraceInfo, "Enable postprocess optimized flow: %d ", flow);
    optimalFlow_ = flow;
  }
  // Without a GPU device the textures cannot exist: the picture leaves in
  // I420 rather than being lost.
  if (flow != 0 && MetalDevice::Instance()->GetDevice() != nullptr) {
    MetalPath(frame, image);
  } else {
    I420Path(frame, image);
  }
  // Pairs with the lock above. Both paths return here from all their early exits, so neither may
  // unlock the buffer itself.
  gfx::PixelBufferUnlockBaseAddress(image);
}

// Delivers the picture as two textures made from its pixel buffer, without copying the planes in
// this code. decodeLock_ is held through the callback, so Release cannot clear pixelBufferFrame_
// or the texture cache during a delivery.
void H264_Applehard_Decoder_Driver::MetalPath(const HardDecodeFrameInfo& info,
                                              gfx::PixelBuffer* image) {
  CriticalSectionScoped lock(decodeLock_);
  if (textureCache_ == nullptr) {
    textureCache_ = gfx::TextureCacheCreate(MetalDevice::Instance()->GetDevice());
    if (textureCache_ == nullptr) {
      H264HD_TRACE(kH264HdTypeModule, kTraceError, "CVMetalTextureCacheCreate failed: %d", -1);
      return;
    }
  }
  const int32_t width = gfx::PixelBufferGetWidth(image);
  const int32_t height = gfx::PixelBufferGetHeight(image);
  if (width < 1 || height < 1) {
    H264HD_TRACE(kH264HdTypeModule, kTraceError, "didDecompress actualWidth or actualHeight <= 0");
    return;
  }
  gfx::TextureRef* planes[2] = {nullptr, nullptr};
  int32_t status = gfx::TextureCacheCreateTextureFromImage(textureCache_, image, 1, width, height, 0,
                                                           &planes[0]);
  if (status != gfx::kGpuOk) {
    H264HD_TRACE(kH264HdTypeModule, kTraceError,
                 "Error CVMetalTextureCacheCreateTextureFromImage0 failed:%d (format %d)", status,
                 kH264HdLumaTextureFormat);
    return;
  }
  // Chroma has half the size in both directions, rounded up so that an odd last column or row is
  // covered: 641 x 361 luma goes with 321 x 181 chroma.
  status = gfx::TextureCacheCreateTextureFromImage(textureCache_, image, 2, (width + 1) / 2,
                                                   (height + 1) / 2, 1, &planes[1]);
  if (status != gfx::kGpuOk) {
    H264HD_TRACE(kH264HdTypeModule, kTraceError,
                 "Error CVMetalTextureCacheCreateTextureFromImage1 failed:%d (format %d)", status,
                 kH264HdChromaTextureFormat);
    // The luma texture already exists at this point and would leak without this release.
    gfx::TextureRefRelease(planes[0]);
    return;
  }
  pixelBufferFrame_.m_renderTimeMs = info.timeStamp;
  pixelBufferFrame_.m_timeStamp = info.timeStamp;
  pixelBufferFrame_.SetPixelBuffer(image);
  pixelBufferFrame_.SetCVTextures(planes, 2);
  pixelBufferFrame_.m_width = width;
  pixelBufferFrame_.m_height = height;
  pixelBufferFrame_.m_imageType = kH264HdNv12RawType;
  pixelBufferFrame_.m_externalTimestamp = static_cast<uint64_t>(info.captureTimeMs);
  pixelBufferFrame_.m_timeStampForDelayCount = info.decodeStartMs;
  DecodedImageCallback* callback = callback_.load();
  // stopped_ is read again because Release may have set it since didDecompress looked.
  if (stopped_.load() == 0 && callback != nullptr) {
    callback->DecodedPixelBufferFrame(pixelBufferFrame_, info.frameType);
  }
  // This method's own references are held until the callback has returned, so the textures exist
  // for the whole delivery.
  gfx::TextureRefRelease(planes[0]);
  gfx::TextureRefRelease(planes[1]);
}

// Provides the I420 output and the NV12 staging buffer, both of the same size. They grow but do
// not shrink, and the initial size is a lower bound, so small pictures cause no reallocation. Old
// contents are lost on growth, so this has to run before anything is copied.
bool H264_Applehard_Decoder_Driver::EnsureOutputBuffers(uint32_t bytes) {
  const uint32_t wanted = bytes > kH264HardDecodeInitialBytes ? bytes : kH264HardDecodeInitialBytes;
  if (decodedImage_.buffer != nullptr && staging_ != nullptr && outputBytes_ >= wanted) return true;
  CodecAlignedFree(decodedImage_.buffer);
  CodecAlignedFree(staging_);
  decodedImage_.buffer = static_cast<uint8_t*>(CodecAlignedMalloc(wanted));
  staging_ = static_cast<uint8_t*>(CodecAlignedMalloc(wanted));
  outputBytes_ = wanted;
  if (decodedImage_.buffer != nullptr && staging_ != nullptr) return true;
  // One buffer without the other is of no use: both are dropped and the size is set to 0, so the
  // next picture tries again.
  CodecAlignedFree(decodedImage_.buffer);
  CodecAlignedFree(staging_);
  decodedImage_.buffer = nullptr;
  staging_ = nullptr;
  outputBytes_ = 0;
  return false;
}

// Packs the two NV12 planes into staging_ without row padding, the layout the conversion in
// I420Path is given. A chroma row also takes width bytes, since it holds width / 2 pairs of two
// bytes. Expects EnsureOutputBuffers to have succeeded.
bool H264_Applehard_Decoder_Driver::CopyToStaging(gfx::PixelBuffer* image, uint32_t width,
                                                  uint32_t height) {
  const uint8_t* luma = gfx::PixelBufferGetBaseAddressOfPlane(image, 0);
  const uint8_t* chroma = gfx::PixelBufferGetBaseAddressOfPlane(image, 1);
  const uint32_t lumaPitch = gfx::PixelBufferGetBytesPerRowOfPlane(image, 0);
  const uint32_t chromaPitch = gfx::PixelBufferGetBytesPerRowOfPlane(image, 1);
  const uint32_t chromaRows = static_cast<uint32_t>(gfx::PixelBufferGetHeightOfPlane(image, 1));
  if (luma == nullptr || chroma == nullptr || lumaPitch < width || chromaPitch < width) return false;
  const size_t lumaBytes = static_cast<size_t>(width) * height;
  // Without padding each plane is one block. For 640 x 480 that is 307200 bytes of luma followed
  // by 153600 of chroma.
  if (lumaPitch == width && chromaPitch == width) {
    if (memcpy_s(staging_, outputBytes_, luma, lumaBytes) != EOK) {
      H264HD_TRACE(kH264HdTypeError, kTraceError, "didDecompress error memcpy y buf failed%d", -1);
      return false;
    }
    if (memcpy_s(staging_ + lumaBytes, outputBytes_ - lumaBytes, chroma, lumaBytes / 2) != EOK) {
      H264HD_TRACE(kH264HdTypeError, kTraceError, "didDecompress error memcpy uv buf failed%d", -1);
      return false;
    }
    return true;
  }
  size_t at = 0;
  // Rows are read a pitch apart and written a width apart. With width 1080 and pitch 1088, row 2
  // is read at offset 2176 and written at 2160.
  for (uint32_t r = 0; r < height; ++r, at += width) {
    if (memcpy_s(staging_ + at, outputBytes_ - at, luma + static_cast<size_t>(r) * lumaPitch, width) != EOK) {
      H264HD_TRACE(kH264HdTypeError, kTraceError, "didDecompress error memcpy y buf failed%d", -1);
      return false;
    }
  }
  // The write offset runs on from the end of the luma. Stopping at height / 2 rows keeps the total
  // within width * height * 3 / 2, even if the plane reports more rows.
  for (uint32_t r = 0; r < chromaRows && r < height / 2; ++r, at += width) {
    if (memcpy_s(staging_ + at, outputBytes_ - at, chroma + static_cast<size_t>(r) * chromaPitch, width) != EOK) {
      H264HD_TRACE(kH264HdTypeError, kTraceError, "didDecompress error memcpy uv buf failed%d", -1);
      return false;
    }
  }
  return true;
}

// Delivers the picture as I420 in decodedImage_. The same buffer is written again for the next
// picture, so a callback that needs the pixels longer has to copy them.
void H264_Applehard_Decoder_Driver::I420Path(const HardDecodeFrameInfo& info,
                                             gfx::PixelBuffer* image) {
  if (gfx::PixelBufferGetPixelFormat(image) != gfx::kPixelFormatNV12Full) return;
  CriticalSectionScoped lock(decodeLock_);
  const uint32_t width = static_cast<uint32_t>(gfx::PixelBufferGetWidth(image));
  const uint32_t height = static_cast<uint32_t>(gfx::PixelBufferGetHeight(image));
  // Computed in 64 bits and checked against the limit before it is narrowed; 1920 x 1080 gives
  // 3110400. A zero width or height gives 0 and is refused.
  const uint64_t bytes = static_cast<uint64_t>(width) * height * 3 / 2;
  if (bytes == 0 || bytes > kCodecAlignedMaxSize || !EnsureOutputBuffers(static_cast<uint32_t>(bytes))) {
    H264HD_TRACE(kH264HdTypeError, kTraceError, "_decodedImage._buffer == NULL");
    return;
  }
  decodedImage_.length = static_cast<uint32_t>(bytes);
  decodedImage_.size = static_cast<uint32_t>(bytes);
  decodedImage_.width = width;
  decodedImage_.height = height;
  if (!CopyToStaging(image, width, height)) return;
  if (ConvertVideoTypeToI420(kNV12, staging_, width, height, decodedImage_.buffer, 0, 0,
                             static_cast<uint32_t>(bytes)) <= 0) {
    return;
  }
  decodedImage_._timeStamp = info.timeStamp;
  decodedImage_.captureTimeMs = info.captureTimeMs;
  decodedImage_.decodeTraceTimeMs = info.decodeStartMs;
  // Blank pictures are logged and dropped instead of shown. The check needs the pixels in memory,
  // so pictures sent through MetalPath do not go through it.
  const int32_t look = GreenOrGreyPicture(decodedImage_.buffer, static_cast<uint32_t>(bytes));
  if (look != kPictureLooksNormal) {
    H264HD_TRACE(kH264HdTypeError, kTraceError, "The frame is green or gray (%d)!!!!  _timeStamp:%u",
                 look, info.timeStamp);
    return;
  }
  DecodedImageCallback* callback = callback_.load();
  if (stopped_.load() == 0 && callback != nullptr) callback->Decoded(decodedImage_, info.frameType);
}

// Swaps the pointer without waiting for a delivery in progress, so the previous callback may still
// be running when this returns. A null callback ends deliveries, but decoding goes on.
int32_t H264_Applehard_Decoder_Driver::RegisterDecodeCompleteCallback(
    DecodedImageCallback* callback) {
  callback_.store(callback);
  return OXE_VIDEO_CODEC_OK;
}

// Frees the session and all buffers. Pointers are set to null as they go, so the second call from
// the destructor frees nothing twice. No method here sets stopped_ back to 0, so a released driver
// delivers no more pictures.
int32_t H264_Applehard_Decoder_Driver::Release() {
  // Set before either lock is taken, so callbacks that arrive during the teardown return at once.
  stopped_.store(1);
  {
    // The scope ends before decodeLock_ is taken. Invalidating the session therefore never blocks
    // a callback that is waiting for decodeLock_.
    CriticalSectionScoped lock(sessionLock_);
    if (session_ != nullptr) {
      hw::HwDecompressionSessionInvalidate(session_);
      hw::HwDecompressionSessionRelease(session_);
      session_ = nullptr;
    }
    CodecFree(avcc_);
    avcc_ = nullptr;
    avccCapacity_ = 0;
    // Written under this lock by Decode, so released under it too.
    hw::HwFormatDescriptionRelease(format_);
    format_ = nullptr;
  }
  // Waits for a delivery in progress, which holds this lock while it uses the buffers and textures
  // freed below.
  CriticalSectionScoped lock(decodeLock_);
  CodecAlignedFree(decodedImage_.buffer);
  decodedImage_.buffer = nullptr;
  CodecAlignedFree(staging_);
  staging_ = nullptr;
  outputBytes_ = 0;
  CodecFree(sps_);
  sps_ = nullptr;
  spsLength_ = 0;
  CodecFree(pps_);
  pps_ = nullptr;
  ppsLength_ = 0;
  pixelBufferFrame_.ReleaseCVTextures();
  pixelBufferFrame_.SetPixelBuffer(nullptr);
  gfx::TextureCacheRelease(textureCache_);
  textureCache_ = nullptr;
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Driver::Reset() { return OXE_VIDEO_CODEC_OK; }

int32_t H264_Applehard_Decoder_Driver::GetDecoderStatistics(VideoDecoderStatistics*) {
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Driver::SetDecodeTimeThreshold(const int32_t*) {
  return OXE_VIDEO_CODEC_OK;
}

// Points at the driver's own image, whose fields and buffer change with the next I420 picture and
// whose buffer goes away in Release.
DecodedImage* H264_Applehard_Decoder_Driver::GetDecodedImage() { return &decodedImage_; }

int32_t H264_Applehard_Decoder_Driver::SetHardDecodeValues(int32_t, int32_t, int32_t) {
  return OXE_VIDEO_CODEC_OK;
}

// The allocation may fail without an exception and leave driver_ null, so the methods that use the
// driver test it. Without a driver, Decode and registration answer an error, while the other calls
// answer OK.
H264_Applehard_Decoder_Channel::H264_Applehard_Decoder_Channel()
    : driver_(new (std::nothrow) H264_Applehard_Decoder_Driver) {}

H264_Applehard_Decoder_Channel::~H264_Applehard_Decoder_Channel() { delete driver_; }

int32_t H264_Applehard_Decoder_Channel::InitDecode(const VideoCodec* settings, int32_t cores) {
  return driver_ != nullptr ? driver_->InitDecode(settings, cores) : OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Channel::Decode(const EncodedImage& image, DecodedPictureSize* size,
                                               bool missingFrames,
                                               const CodecSpecificInfo* codecInfo,
                                               int64_t renderTimeMs, int32_t dropAfterDecode) {
  if (driver_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
  return driver_->Decode(image, size, missingFrames, codecInfo, renderTimeMs, dropAfterDecode);
}

int32_t H264_Applehard_Decoder_Channel::RegisterDecodeCompleteCallback(
    DecodedImageCallback* callback) {
  // Stricter than the driver, which accepts null: through the channel a callback can be replaced
  // but not removed.
  if (callback == nullptr || driver_ == nullptr) return OXE_VIDEO_CODEC_ERROR;
  return driver_->RegisterDecodeCompleteCallback(callback);
}

int32_t H264_Applehard_Decoder_Channel::Release() {
  return driver_ != nullptr ? driver_->Release() : OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Channel::Reset() {
  return driver_ != nullptr ? driver_->Reset() : OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Channel::GetDecoderStatistics(VideoDecoderStatistics*) {
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264_Applehard_Decoder_Channel::SetDecodeTimeThreshold(const int32_t*) {
  return OXE_VIDEO_CODEC_OK;
}

DecodedImage* H264_Applehard_Decoder_Channel::GetDecodedImage() {
  // Without a driver the caller gets the channel's empty image, so the result is never a null
  // pointer.
  return driver_ != nullptr ? driver_->GetDecodedImage() : &emptyImage_;
}

int32_t H264_Applehard_Decoder_Channel::SetHardDecodeValues(int32_t first, int32_t second,
                                                            int32_t third) {
  return driver_ != nullptr ? driver_->SetHardDecodeValues(first, second, third)
                            : OXE_VIDEO_CODEC_OK;
}

}  // namespace oxe_engine

#undef H264HD_TRACE
