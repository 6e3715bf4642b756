/*
 * Splits an H.264 image at its start codes into pieces, decodes them in order and hands each ready
 * picture to the registered callback unless the caller asked to drop it. Decode sends a piece
 * through DecodePiece, which fills outArgs_; CopyPicture packs the picture into decodedImage_, and
 * Deliver stamps it and calls back. InitDecode and RegisterDecodeCompleteCallback must both have
 * run before Decode accepts an image. No lock is taken here, so the caller has to keep calls on
 * one decoder from overlapping.
 */
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"

#include <cstring>

#include "video_engine/system/codec_memory.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codecs/h264/h264_codec_bridges.h"
#include "video_engine/video_coding/codecs/h264/h264_header_parser.h"
#include "video_engine/video_coding/vcm_trace.h"

namespace oxe_engine {
namespace {

constexpr int32_t kResolutionInterval = 30;
constexpr int32_t kSingleNalMode = 1;
constexpr int32_t kDecoderCreateFailedEvent = 4012;
constexpr uint32_t kDecoderCreateFailedError = 2550;
constexpr QZ264_ErrorCode kDecodeWarningStream = 0xE0204000u;
constexpr int64_t kSuppressEmptyLog = 1;
constexpr int32_t kDropAfterDecode = 1;

// NAL unit types that start a new piece; other units (reserved and
// unspecified types, end of sequence, filler) stay in the piece before them.
bool StartsPiece(uint8_t type) {
  // Types 3 and 4 count as other units too, so data partitions B and C stay with the partition A
  // (type 2) they follow.
  switch (type) {
    case 1: case 2: case 5: case 6: case 7: case 8: case 9: case 14: case 20:
      return true;
    default:
      return false;
  }
}

// End of the piece that starts with `code`: the start code of the next unit
// that starts a piece, or `end`.
const uint8_t* PieceEnd(const H264StartCode& code, const uint8_t* end) {
  // The search begins behind the start code and header byte of the piece's own first unit;
  // otherwise it would find that unit again and return an empty piece.
  const uint8_t* from = code.position + code.size + 1;
  while (from < end) {
    H264StartCode next = H264FindStartCode(from, static_cast<int32_t>(end - from));
    if (next.position == nullptr) break;
    const uint8_t* header = next.position + next.size;
    if (header >= end) break;
    if (StartsPiece(static_cast<uint8_t>(*header & 0x1F))) return next.position;
    from = header + 1;
  }
  return end;
}

// Drops the codec's row padding, so the destination stride equals the width. The room check
// multiplies in 64 bits because a wrapped 32-bit product could seem to fit.
bool CopyPlane(uint8_t* dst, uint32_t dstRoom, const uint8_t* src, int32_t srcStride,
               uint32_t width, uint32_t rows) {
  if (static_cast<uint64_t>(width) * rows > dstRoom) return false;
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(dst + static_cast<size_t>(y) * width,
                src + static_cast<ptrdiff_t>(y) * srcStride, width);
  }
  return true;
}

}  // namespace

// Both sides are rounded up to a multiple of 8, which makes the 4:2:0 size a multiple of 96, so
// the OR adds exactly 8 bytes. For 100x50 that is 104 * 56 * 3 / 2 = 8736, then 8744, against 7500
// bytes of packed picture.
uint32_t H264DecodedBufferSize(uint32_t width, uint32_t height) {
  const uint64_t w = (static_cast<uint64_t>(width) + 7) & ~7ull;
  const uint64_t h = (static_cast<uint64_t>(height) + 7) & ~7ull;
  return static_cast<uint32_t>((w * h * 3 / 2) | 8u);
}

H264Decoder::H264Decoder(uint64_t uiDecoderUserId, platform::os::Clock* clock)
    : uiDecoderUserId_(uiDecoderUserId),
      clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {}

H264Decoder::~H264Decoder() { Release(); }

int32_t H264Decoder::InitDecode(const VideoCodec* settings, int32_t numberOfCores) {
  if (settings == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "settings == NULL in InitDecode");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  const VideoCodec copy = *settings;
  bIsData_ = copy.bIsData;
  // Releasing first lets InitDecode run again on a live decoder without leaking its codec. The
  // callback, the timing figures, the last timestamp and the last rotation are touched by neither
  // step, so they outlive a new initialisation.
  int32_t ret = Release();
  if (ret < 0) return ret;

  QZ264D_InitParam param{};
  param.pUserData = nullptr;
  param.iRsolutionInterval = kResolutionInterval;
  param.MallocFxn = H264DecoderMalloc;
  param.FreeFxn = H264DecoderFree;
  param.LogFxn = H264DecoderLog;

  QZ264_VersionInfo version{};
  QZ264_ErrorCode code = IQZ264D_GetVersion(&version);
  if (code != IQZ264D_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "IQZ264D_GetVersion Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  version.CodecVersion[sizeof(version.CodecVersion) - 1] = '\0';
  version.ReleaseTime[sizeof(version.ReleaseTime) - 1] = '\0';
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_,
             "CodecVersion:%s, ReleaseTime:%s, uiCompileVersion:%d", version.CodecVersion,
             version.ReleaseTime, static_cast<int>(version.uiCompileVersion));

  code = IQZ264D_Create(&codec_, &param);
  if (code != IQZ264D_OK) {
    // Cleared so that a later Release does not delete whatever a failed create left in the handle.
    codec_ = nullptr;
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "IH264DEC_Create Failed! Return Code:0x%x", code);
    ReportOpsWithCount(nullptr, 0, kDecoderCreateFailedEvent, bIsData_, uiDecoderUserId_,
                       kDecoderCreateFailedError, static_cast<int64_t>(code),
                       "IH264DEC_Create Failed! Return Code:0x%x", code);
    return OXE_VIDEO_CODEC_ERROR;
  }
  settings_ = copy;
  haveSettings_ = true;
  numberOfCores_ = numberOfCores;
  decodeState_ = kDecodeStateNormal;
  lastDecodeState_ = kDecodeStateNormal;
  inited_ = true;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "IH264DEC_Create Successful!");
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Decoder::MapDecodeError(QZ264_ErrorCode code) {
  if (code == kDecodeWarningStream || code == IQZ264D_ERR_BITSTREAM) {
    return OXE_VIDEO_CODEC_DECODER_STREAM_ERROR;
  }
  if (code == IQZ264D_ERR_MALLOC) return OXE_VIDEO_CODEC_DECODER_ERROR;
  return OXE_VIDEO_CODEC_ERROR;
}

int32_t H264Decoder::DecodePiece(const uint8_t* piece, int32_t length, int32_t* bytesUsed,
                                 bool* picture) {
  QZ264D_InArgs in{};
  in.pStream = piece;
  in.iStreamSize = length;
  in.iSingleNalMode = kSingleNalMode;
  // Cleared before each call, so the picture flag and plane pointers cannot be left over from the
  // previous piece. On an error the two outputs keep the values the caller gave them.
  std::memset(&outArgs_, 0, sizeof(outArgs_));
  QZ264_ErrorCode code = IQZ264D_Decode(codec_, &in, &outArgs_);
  if (code != IQZ264D_OK) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "dec_ret:0x%x in 264 Decode !!", code);
    return MapDecodeError(code);
  }
  *bytesUsed = outArgs_.iBytesUsed;
  *picture = outArgs_.iPicReady == 1;
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Decoder::CopyPicture(const QZ264D_OutArgs& out) {
  if (out.iWidth <= 0 || out.iHeight <= 0 || out.iStride < out.iWidth || out.pY == nullptr ||
      out.pU == nullptr || out.pV == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "buf==null in 264 Decode !!");
    return OXE_VIDEO_CODEC_MEMORY;
  }
  const uint32_t width = static_cast<uint32_t>(out.iWidth);
  const uint32_t height = static_cast<uint32_t>(out.iHeight);
  const uint32_t needed = H264DecodedBufferSize(width, height);
  // Between releases the buffer only grows: a smaller picture reuses it, a larger one gets a new
  // block. Setting the size to 0 on failure makes the next picture try again.
  if (decodedImage_.buffer == nullptr || decodedImage_.size < needed) {
    CodecFree(decodedImage_.buffer);
    decodedImage_.buffer = static_cast<uint8_t*>(CodecMalloc(needed));
    decodedImage_.size = decodedImage_.buffer != nullptr ? needed : 0;
    if (decodedImage_.buffer == nullptr) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
                 "buf==null in 264 Decode!!return OXE_VIDEO_CODEC_MEMORY(-3)");
      return OXE_VIDEO_CODEC_MEMORY;
    }
  }
  const uint32_t lumaBytes = width * height;
  const uint32_t chromaWidth = width / 2;
  const uint32_t chromaHeight = height / 2;
  const uint32_t chromaBytes = chromaWidth * chromaHeight;
  uint8_t* dst = decodedImage_.buffer;
  const uint32_t room = decodedImage_.size;
  const int32_t chromaStride = out.iStride / 2;
  // The order of the copies matters: each success proves that its plane fits, so the unsigned
  // subtraction for the next plane's room cannot wrap. The planes end up packed as Y, U, V; a
  // 640x480 picture has U at offset 307200, V at 384000 and a length of 460800.
  if (!CopyPlane(dst, room, out.pY, out.iStride, width, height) ||
      !CopyPlane(dst + lumaBytes, room - lumaBytes, out.pU, chromaStride, chromaWidth,
                 chromaHeight) ||
      !CopyPlane(dst + lumaBytes + chromaBytes, room - lumaBytes - chromaBytes, out.pV,
                 chromaStride, chromaWidth, chromaHeight)) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_, "buf==null in 264 Decode !!");
    return OXE_VIDEO_CODEC_MEMORY;
  }
  decodedImage_.width = width;
  decodedImage_.height = height;
  decodedImage_.length = lumaBytes + 2 * chromaBytes;
  return OXE_VIDEO_CODEC_OK;
}

bool H264Decoder::Deliver(const EncodedImage& image, bool consumed, DecodedPictureSize* size,
                          int32_t dropAfterDecode, int32_t* result) {
  // A picture that came out without any bytes being consumed is treated as belonging to an earlier
  // image, so it takes the last delivered timestamp and the previous decode state.
  decodedImage_._timeStamp = consumed ? image._timeStamp : lastTimeStamp_;
  decodedImage_.decodeState = consumed ? decodeState_ : lastDecodeState_;
  decodedImage_.rotation = lastRotation_;
  if (size != nullptr) {
    // The reported size is the one after rotation: 640x480 at 90 degrees is reported as 480x640,
    // while decodedImage_ keeps 640x480. If one image yields several pictures, the last one's size
    // remains.
    const bool swap = lastRotation_ == 90 || lastRotation_ == 270;
    size->width = swap ? decodedImage_.height : decodedImage_.width;
    size->height = swap ? decodedImage_.width : decodedImage_.height;
    size->bytes = decodedImage_.length;
  }
  // Placed after the size is reported but before lastTimeStamp_ moves, so a dropped picture still
  // yields its size but does not lend its timestamp to a later one. Returning true makes Decode
  // stop, which leaves the rest of the image undecoded.
  if (dropAfterDecode == kDropAfterDecode) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "Drop Frame ts:%u After Decoding...",
               image._timeStamp);
    *result = OXE_VIDEO_CODEC_OK;
    return true;
  }
  decodedImage_.captureTimeMs = image._captureTimeMs;
  decodedImage_.decodeTraceTimeMs = image._decodeTraceTimeMs;
  lastTimeStamp_ = decodedImage_._timeStamp;
  // Read for every picture: a callback that deregistered itself while an
  // earlier picture of the same image was delivered gets no further one
  // (the rest of the image is still decoded, for the pictures after it).
  DecodedImageCallback* const callback = callback_;
  if (callback != nullptr) callback->Decoded(decodedImage_, image._frameType);
  return false;
}

int32_t H264Decoder::Decode(const EncodedImage& image, DecodedPictureSize* size,
                            bool missingFrames, const CodecSpecificInfo* codecInfo,
                            int64_t renderTimeMs, int32_t dropAfterDecode) {
  (void)missingFrames;
  (void)codecInfo;
  if (!inited_) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "_inited == 0 in H264Decoder::Decode!!");
    return OXE_VIDEO_CODEC_UNINITIALIZED;
  }
  if (image._buffer == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "inputImage._buffer == NULL in H264Decoder::Decode!!");
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (callback_ == nullptr) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
               "_decodeCompleteCallback == NULL in H264Decoder::Decode!!");
    return OXE_VIDEO_CODEC_UNINITIALIZED;
  }
  // A length beyond the buffer the image describes would make the decoder
  // read past it: refused like an empty image.
  if (image._length == 0 || !image.LengthValid() || image._length > INT32_MAX) {
    if (renderTimeMs != kSuppressEmptyLog) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, traceId_,
                 "inputImage._length <= 0 in H264Decoder::Decode!timeStamp:0x%x",
                 image._timeStamp);
    }
    return OXE_VIDEO_CODEC_ERR_PARAMETER;
  }
  if (!image._completeFrame) {
    OXEV_TRACE(kVcmTraceTypeCoding, kTraceWarning, traceId_,
               "inputImage._completeFrame == false!!_buffer:0x%08llx, _length:%d, timeStamp:0x%x",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(image._buffer)),
               static_cast<int>(image._length), image._timeStamp);
    decodeState_ = kDecodeStateIncomplete;
  }
  // A state above 1 is passed from image to image until a key frame arrives, so later delta frames
  // keep the mark even when they are complete themselves. It also replaces the incomplete mark set
  // just above.
  if (lastDecodeState_ > 1 && image._frameType != kCodecFrameKey) {
    decodeState_ = lastDecodeState_;
  }
  if (image._rotation != kRotationUnchanged) lastRotation_ = image._rotation;

  const uint8_t* end = image._buffer + image._length;
  const uint8_t* pos = image._buffer;
  while (pos < end) {
    H264StartCode code = H264FindStartCode(pos, static_cast<int32_t>(end - pos));
    // Data without a start code is decoded as one piece up to the end of the image; otherwise
    // bytes before the first start code are skipped.
    if (code.position == nullptr) code = H264StartCode{pos, 0, 0};
    const uint8_t* pieceEnd = code.size != 0 ? PieceEnd(code, end) : end;
    // Counted to the end of the image, not of the piece. For a 1000-byte image with pieces at 0,
    // 30 and 40, remaining is 1000, 970 and 960; the third piece ends the loop at the latest,
    // because it reaches the end.
    const int32_t remaining = static_cast<int32_t>(end - code.position);

    const int64_t startMs = clock_->NowMs();
    int32_t bytesUsed = 0;
    bool picture = false;
    int32_t ret = DecodePiece(code.position, static_cast<int32_t>(pieceEnd - code.position),
                              &bytesUsed, &picture);
    if (ret != OXE_VIDEO_CODEC_OK) return ret;
    if (picture) {
      ret = CopyPicture(outArgs_);
      if (ret != OXE_VIDEO_CODEC_OK) return ret;
      int32_t result = OXE_VIDEO_CODEC_OK;
      if (Deliver(image, bytesUsed > 0, size, dropAfterDecode, &result)) return result;
    }
    // One image adds one sample per piece, and the time includes the copy and the callback. A
    // piece that fails or is dropped returns earlier and adds none.
    timing_.Update(startMs, clock_->NowMs());
    if (bytesUsed >= remaining || pieceEnd >= end) break;
    // The next round starts at the next piece whatever bytesUsed was, so bytes the codec left
    // unused are not offered again.
    pos = pieceEnd;
  }
  lastDecodeState_ = decodeState_;
  decodeState_ = kDecodeStateNormal;
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Decoder::RegisterDecodeCompleteCallback(DecodedImageCallback* callback) {
  callback_ = callback;
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Decoder::Release() {
  CodecFree(decodedImage_.buffer);
  decodedImage_.buffer = nullptr;
  decodedImage_.size = 0;
  decodedImage_.length = 0;
  if (codec_ != nullptr) {
    QZ264_ErrorCode code = IQZ264D_Delete(codec_);
    // Cleared before the result is looked at, so even after a failed delete a second Release does
    // not delete the same handle twice.
    codec_ = nullptr;
    if (code != IQZ264D_OK) {
      OXEV_TRACE(kVcmTraceTypeCoding, kTraceError, traceId_,
                 "IH264DEC_Delete Failed! Return Code:0x%x", code);
      inited_ = false;
      return OXE_VIDEO_CODEC_ERROR;
    }
  }
  haveSettings_ = false;
  inited_ = false;
  OXEV_TRACE(kVcmTraceTypeCoding, kTraceInfo, traceId_, "Release decoder Successful!");
  return OXE_VIDEO_CODEC_OK;
}

// Rebuilds the codec from the stored settings. If that fails, inited_ stays false and a later
// Reset is refused until InitDecode succeeds.
int32_t H264Decoder::Reset() {
  if (!inited_ || !haveSettings_) return OXE_VIDEO_CODEC_UNINITIALIZED;
  decodeState_ = kDecodeStateNormal;
  lastDecodeState_ = kDecodeStateNormal;
  const VideoCodec settings = settings_;
  return InitDecode(&settings, numberOfCores_);
}

int32_t H264Decoder::GetDecoderStatistics(VideoDecoderStatistics* statistics) {
  if (statistics == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  timing_.Fill(statistics);
  return OXE_VIDEO_CODEC_OK;
}

int32_t H264Decoder::SetDecodeTimeThreshold(const int32_t* thresholdMs) {
  if (thresholdMs == nullptr) return OXE_VIDEO_CODEC_ERR_PARAMETER;
  timing_.SetSlowThresholdMs(*thresholdMs);
  return OXE_VIDEO_CODEC_OK;
}

// The pointer stays valid as long as the decoder, but the contents change with the next picture,
// and the pixel buffer is freed by Release or when a larger picture needs more room.
DecodedImage* H264Decoder::GetDecodedImage() { return &decodedImage_; }

}  // namespace oxe_engine
