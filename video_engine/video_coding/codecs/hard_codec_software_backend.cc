/*
 * Implements the session backend table with software coders: H.264 and H.265 for compression,
 * H.264 for decompression. An encode applies pending settings, brings the picture to I420 planes,
 * runs the coder, whose callback gathers Annex B bytes in a scratch block, and repacks those bytes
 * as a length-prefixed sample with a format description. A decode feeds the parameter sets first,
 * then turns each length-prefixed unit back into a start-code unit and copies finished pictures
 * into pooled NV12 buffers. Each session has its own state behind a mutex, and outputs are emitted
 * after that mutex is released.
 */
#include "video_engine/video_coding/codecs/hard_codec_software_backend.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>

#include <libyuv/convert.h>
#include <libyuv/convert_from.h>
#include <libyuv/scale.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_encoder/interface/iqz264e.h"
#include "codecs/screen_encoder/qze_codes.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "platform/codec/hw_compression_session.h"
#include "platform/codec/hw_decompression_session.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/video_coding/codecs/hard_codec_common.h"

namespace oxe_engine {

namespace hw = platform::codec;
namespace gfx = platform::graphics;

namespace {

// The kbps limits are what the session's bits per second are clamped to after division by 1000.
constexpr int32_t kSwMinH264Kbps = 10;
constexpr int32_t kSwMaxH264Kbps = 30000;
constexpr uint32_t kSwMinHevcKbps = 40;
constexpr uint32_t kSwMaxHevcKbps = 30000;
constexpr int64_t kSwMaxFrameRate = 60;
constexpr uint32_t kSwMaxHevcIntraPeriod = 160000;
// Sets both the number of pooled pictures and the number of pictures one decoded sample can emit.
constexpr int32_t kSwPoolPictures = 4;
constexpr uint8_t kSwStartCode[4] = {0, 0, 0, 1};

// A growable scratch block; grows only, freed with its owner.
struct SwScratch {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t used = 0;
  ~SwScratch() { delete[] data; }
  // Doubles from 4096 until the request fits, so 10000 bytes give a block of 16384. Growth moves
  // the block, so pointers taken from data earlier become invalid. If the allocation fails, the
  // old block and its contents stay in place.
  bool Reserve(size_t bytes) {
    if (bytes <= capacity) return true;
    size_t grown = capacity == 0 ? 4096 : capacity;
    while (grown < bytes) grown *= 2;
    auto* fresh = new (std::nothrow) uint8_t[grown];
    if (fresh == nullptr) return false;
    // Just the bytes counted in used survive growth. The plane scratches never set used, so their
    // old pixels are not carried over.
    if (used > 0) std::memcpy(fresh, data, used);
    delete[] data;
    data = fresh;
    capacity = grown;
    return true;
  }
  // On failure used is unchanged, so the block still ends after the last complete append.
  bool Append(const uint8_t* bytes, size_t n) {
    if (!Reserve(used + n)) return false;
    std::memcpy(data + used, bytes, n);
    used += n;
    return true;
  }
};

// Borrowed pointers: they lead into a locked pixel buffer or a scratch block, and hold only until
// the unlock or the next growth of that block.
struct SwPlanes {
  const uint8_t* y = nullptr;
  const uint8_t* u = nullptr;
  const uint8_t* v = nullptr;
  int32_t strideY = 0;
  int32_t strideU = 0;
  int32_t strideV = 0;
};

// State of one compression session. Property calls only record values here; the next prepare or
// encode carries them to the coder. The mutex covers the settings, the coder handle and the
// scratch blocks together.
struct SwCompression {
  std::mutex mutex;
  uint32_t codec = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool invalidated = false;
  int64_t bitRate = 1000000;
  // Bytes per second, unlike bitRate, which is in bits per second. Zero stands for no ceiling set.
  int64_t ceilingBytesPerSecond = 0;
  int64_t frameRate = 30;
  int64_t keyInterval = 0;
  int64_t profile = hw::kHwProfileH264Main;
  int64_t entropy = hw::kHwEntropyCabac;
  bool layers = false;
  // Settings have changed since the coder last accepted them. Starts true so that the first
  // configuration is sent.
  bool dirty = true;
  // The coder has to be deleted and built anew, for a change that is made through its creation
  // parameters.
  bool recreate = false;
  IQZ264E_HANDLE h264 = nullptr;
  QZE_Handle h265 = nullptr;
  // Written by SwHevcDone while a picture is being coded, then read by SwRunCoder to tell whether
  // it was a key picture.
  uint32_t hevcFrameType = 0;
  SwScratch annexB;   // the coder's output of the current picture
  SwScratch planes;   // I420 made from NV12, or scaled
  SwScratch staging;  // I420 before scaling
  // Holds one reference, replaced by SwUpdateFormat and released with the session.
  hw::HwFormatDescription* format = nullptr;
};

// State of one decompression session. The mutex keeps the decoder, the unit scratch and the
// picture pool to one decode at a time.
struct SwDecompression {
  std::mutex mutex;
  bool invalidated = false;
  IQZ264D_HANDLE h264 = nullptr;
  hw::HwFormatDescription* fed = nullptr;  // the parameter sets the decoder has
  SwScratch unit;
  // Each filled slot owns one reference, so a retain count of 1 means the picture is idle.
  gfx::PixelBuffer* pool[kSwPoolPictures] = {};
};

void* SwH264Malloc(uint64_t, uint32_t size) { return CodecMalloc(size); }
void SwH264Free(uint64_t, void* block) { CodecFree(block); }
void SwH264Log(uint64_t, int32_t, const char*, ...) {}
void* SwDecMalloc(void*, uint32_t size) { return CodecMalloc(size); }
void SwDecFree(void*, void* block) { CodecFree(block); }
void SwDecLog(void*, int32_t, const char*, ...) {}
void* SwHevcMalloc(uint32_t, uint64_t size) {
  // The size is compared while still 64 bits wide, since narrowing first could turn a huge request
  // into a small block.
  return size > kCodecAlignedMaxSize ? nullptr : CodecAlignedMalloc(static_cast<uint32_t>(size));
}
void SwHevcFree(uint32_t, void* block) { CodecAlignedFree(block); }
int32_t SwHevcLog(const char*, int32_t, int32_t, const char*, va_list) { return 0; }

// The coder hands over its output one NAL unit at a time, and user is the state pointer that
// SwConfigureH264 stored in pUserData. Units are joined in the order they arrive, which
// SwPackSample later relies on.
void SwH264Stream(uint64_t user, int32_t, QZ264E_NalOut* nal) {
  auto* state = reinterpret_cast<SwCompression*>(static_cast<uintptr_t>(user));
  if (nal != nullptr && nal->pucData != nullptr && nal->iLength > 0) {
    state->annexB.Append(nal->pucData, static_cast<size_t>(nal->iLength));
  }
}

int32_t SwHevcDone(uint32_t, void* user, QZE_OutputFrame* output) {
  auto* state = static_cast<SwCompression*>(user);
  if (output == nullptr) return QZE_FAIL;
  // Recorded even when the output carries no bytes, so the type matches the picture just
  // processed.
  state->hevcFrameType = output->frameType;
  if (output->outData.dataAddr != nullptr && output->outData.dataLen > 0) {
    state->annexB.Append(output->outData.dataAddr, output->outData.dataLen);
  }
  return QZE_OK;
}

// The limits passed in fit 32 bits, so the narrowing after clamping loses nothing.
int32_t SwClamp(int64_t value, int64_t low, int64_t high) {
  return static_cast<int32_t>(std::max(low, std::min(high, value)));
}

// Works in two stages: build the coder if there is none, then send the control parameters if
// anything is dirty. Called with the mutex held; with nothing changed it returns at once, so it is
// cheap to call for every picture.
int32_t SwConfigureH264(SwCompression* s) {
  if (s->h264 == nullptr || s->recreate) {
    if (s->h264 != nullptr) IQZ264E_Delete(s->h264);
    s->h264 = nullptr;
    s->recreate = false;
    QZ264E_InitParam init{};
    // The coder keeps this raw pointer for its callbacks, so the state has to outlive the coder.
    init.pUserData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(s));
    init.iMaxWidth = s->width;
    init.iMaxHeight = s->height;
    init.iRefNum = 1;
    init.MallocFxn = SwH264Malloc;
    init.FreeFxn = SwH264Free;
    init.LogFxn = SwH264Log;
    init.StreamFxn = SwH264Stream;
    init.iThreadNum = 1;
    init.iShortTermRefFrmCnt = 1;
    if (IQZ264E_Create(&s->h264, &init) != QZ264E_OK) {
      s->h264 = nullptr;
      return hw::kHwStatusCoderFailed;
    }
    // A coder just created has received no control parameters, so the early return below must not
    // be taken.
    s->dirty = true;
  }
  if (!s->dirty) return hw::kHwStatusOk;
  QZ264E_CtrlParam c{};
  c.iQuality = 1;
  c.iImgWidth = s->width;
  c.iImgHeight = s->height;
  c.iImgStride = s->width;
  c.iBitRate = SwClamp(s->bitRate / 1000, kSwMinH264Kbps, kSwMaxH264Kbps);
  const int64_t ceilingKbps = s->ceilingBytesPerSecond * 8 / 1000;
  // The target rate is the lower limit for the ceiling. A target of 2000 kbps with no ceiling
  // gives a maximum of 2000; a ceiling of 375000 bytes per second gives 375000 * 8 / 1000 = 3000.
  c.iMaxBitRate = SwClamp(std::max<int64_t>(ceilingKbps, c.iBitRate), c.iBitRate, kSwMaxH264Kbps);
  c.fFrameRate = static_cast<float>(SwClamp(s->frameRate, 1, kSwMaxFrameRate));
  c.iKeyInterval = SwClamp(s->keyInterval, 0, INT32_MAX);
  c.eProfile = s->profile == hw::kHwProfileH264Baseline ? kH264ProfileBaseline
               : s->profile == hw::kHwProfileH264High  ? kH264ProfileHigh
                                                        : kH264ProfileMain;
  // H.264 Baseline has no CABAC, so the profile overrides the entropy setting.
  c.bCabac = c.eProfile != kH264ProfileBaseline && s->entropy == hw::kHwEntropyCabac ? 1 : 0;
  // The 8x8 transform is not available in Baseline or Main, so it is tied to High.
  c.bDct8x8 = c.eProfile == kH264ProfileHigh ? 1 : 0;
  c.fPeakRatio = 3.0f;
  c.iFmeThresh = 20;
  if (IQZ264E_Control(s->h264, QZ264E_CTRL_SET, &c) != QZ264E_OK) return hw::kHwStatusCoderFailed;
  // Cleared only after the coder accepted the values; a refused set is tried again on the next
  // call.
  s->dirty = false;
  return hw::kHwStatusOk;
}

// Same two stages as SwConfigureH264. Temporal layers are given at creation, so turning them on
// for a live coder goes through recreate, while bit rate and frame rate changes reach it through
// QZE_Control.
int32_t SwConfigureH265(SwCompression* s) {
  if (s->h265 == nullptr || s->recreate) {
    if (s->h265 != nullptr) QZE_Delete(&s->h265);
    s->h265 = nullptr;
    s->recreate = false;
    QZE_CreateParams p;
    QZE_ParamDefault(&p);
    p.picMaxWidth = p.picWidth = static_cast<uint32_t>(s->width);
    p.picMaxHeight = p.picHeight = static_cast<uint32_t>(s->height);
    p.bitRate = static_cast<uint32_t>(SwClamp(s->bitRate / 1000, kSwMinHevcKbps, kSwMaxHevcKbps));
    p.fpsNum = static_cast<uint32_t>(SwClamp(s->frameRate, 1, kSwMaxFrameRate));
    p.fpsDen = 1;
    p.isHierarchical = s->layers ? 1 : 0;
    p.temporallayerNum = s->layers ? 2 : 0;
    p.enableSceneCutIntra = 0;
    p.rcParam.rcMode = QZE_RC_CBR;
    p.rcParam.initQP = 30;
    // An interval outside 1 to kSwMaxHevcIntraPeriod is passed as 0.
    p.intraPeriod = s->keyInterval > 0 && s->keyInterval <= kSwMaxHevcIntraPeriod
                        ? static_cast<uint32_t>(s->keyInterval) : 0;
    p.qualitySet = QZE_QUALITY_SET_2;
    p.memAlloc = SwHevcMalloc;
    p.memFree = SwHevcFree;
    p.logCallback = SwHevcLog;
    // Creation and callback registration succeed or fail as one. A coder without the callback
    // would deliver nothing into annexB, so it is deleted and the null handle makes the next call
    // start over.
    if (QZE_Create(&s->h265, &p) != QZE_OK ||
        QZE_RegisterEncodeDoneCallback(s->h265, s, SwHevcDone) != QZE_OK) {
      if (s->h265 != nullptr) QZE_Delete(&s->h265);
      s->h265 = nullptr;
      return hw::kHwStatusCoderFailed;
    }
    s->dirty = true;
  }
  if (!s->dirty) return hw::kHwStatusOk;
  ControlParams c{};
  c.picWidth = static_cast<uint32_t>(s->width);
  c.picHeight = static_cast<uint32_t>(s->height);
  c.bitRate = static_cast<uint32_t>(SwClamp(s->bitRate / 1000, kSwMinHevcKbps, kSwMaxHevcKbps));
  c.frameRateArg = static_cast<uint32_t>(SwClamp(s->frameRate, 1, kSwMaxFrameRate));
  c.crf = 28;
  if (QZE_Control(s->h265, &c) != QZE_OK) return hw::kHwStatusCoderFailed;
  s->dirty = false;
  return hw::kHwStatusOk;
}

int32_t SwConfigure(SwCompression* s) {
  return s->codec == hw::kHwCodecH264 ? SwConfigureH264(s) : SwConfigureH265(s);
}

// The picture as packed I420 planes of the session's size: straight from an
// I420 buffer of that size, else through the scratch planes (NV12 split,
// then scaled when the size differs). The buffer is locked by the caller.
int32_t SwPlanesOf(SwCompression* s, gfx::PixelBuffer* image, SwPlanes* out) {
  // Called with the mutex held, because the scratch planes belong to the session and the returned
  // pointers may lead into them.
  const uint32_t format = gfx::PixelBufferGetPixelFormat(image);
  const int32_t w = gfx::PixelBufferGetWidth(image);
  const int32_t h = gfx::PixelBufferGetHeight(image);
  SwPlanes in;
  in.y = gfx::PixelBufferGetBaseAddressOfPlane(image, 0);
  in.strideY = static_cast<int32_t>(gfx::PixelBufferGetBytesPerRowOfPlane(image, 0));
  const bool semiPlanar = format == gfx::kPixelFormatNV12Full || format == gfx::kPixelFormatNV12Video;
  if (format != gfx::kPixelFormatI420 && !semiPlanar) return hw::kHwStatusBadArgument;
  const size_t lumaBytes = static_cast<size_t>(w) * h;
  // Chroma sides round up so that an odd picture keeps its last column and row: 5x3 luma has 3x2
  // chroma, 6 bytes per plane.
  const size_t chromaBytes = static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
  if (semiPlanar) {
    // One block holds all three planes back to back: Y, then U at lumaBytes, then V after another
    // chromaBytes.
    if (!s->staging.Reserve(lumaBytes + 2 * chromaBytes)) return hw::kHwStatusNoMemory;
    uint8_t* y = s->staging.data;
    uint8_t* u = y + lumaBytes;
    uint8_t* v = u + chromaBytes;
    libyuv::NV12ToI420(in.y, in.strideY, gfx::PixelBufferGetBaseAddressOfPlane(image, 1),
                       static_cast<int>(gfx::PixelBufferGetBytesPerRowOfPlane(image, 1)), y, w, u,
                       (w + 1) / 2, v, (w + 1) / 2, w, h);
    in = SwPlanes{y, u, v, w, (w + 1) / 2, (w + 1) / 2};
  } else {
    in.u = gfx::PixelBufferGetBaseAddressOfPlane(image, 1);
    in.v = gfx::PixelBufferGetBaseAddressOfPlane(image, 2);
    in.strideU = static_cast<int32_t>(gfx::PixelBufferGetBytesPerRowOfPlane(image, 1));
    in.strideV = static_cast<int32_t>(gfx::PixelBufferGetBytesPerRowOfPlane(image, 2));
  }
  if (in.y == nullptr || in.u == nullptr || in.v == nullptr) return hw::kHwStatusBadArgument;
  // The strides must match exactly, because a buffer of the right size may still have padded rows.
  // Such a picture takes the scaling path below, which then just rewrites it with tight rows. NV12
  // input of the session's size passes this test after the split, as its strides are already
  // tight.
  const bool packed = in.strideY == s->width && in.strideU == s->width / 2 &&
                      in.strideV == s->width / 2;
  if (w == s->width && h == s->height && packed) {
    *out = in;
    return hw::kHwStatusOk;
  }
  // The coders read rows a fixed stride apart at the session's size.
  const size_t luma = static_cast<size_t>(s->width) * s->height;
  // The session's sides are even, as SwCompressionCreate requires, so each chroma plane is exactly
  // a quarter of the luma. For 64x64 that is 4096 * 3 / 2 = 6144 bytes, with U at 4096 and V at
  // 5120.
  if (!s->planes.Reserve(luma * 3 / 2)) return hw::kHwStatusNoMemory;
  uint8_t* y = s->planes.data;
  uint8_t* u = y + luma;
  uint8_t* v = u + luma / 4;
  libyuv::I420Scale(in.y, in.strideY, in.u, in.strideU, in.v, in.strideV, w, h, y, s->width, u,
                    s->width / 2, v, s->width / 2, s->width, s->height, libyuv::kFilterBox);
  *out = SwPlanes{y, u, v, s->width, s->width / 2, s->width / 2};
  return hw::kHwStatusOk;
}

// Runs the coder over one picture; its Annex B output lands in annexB.
int32_t SwRunCoder(SwCompression* s, const SwPlanes& p, int64_t presentation, bool force,
                   bool* key) {
  // Drops the previous picture's output but keeps the block for reuse. Without this the old units
  // would be packed again with the new ones.
  s->annexB.used = 0;
  if (s->codec == hw::kHwCodecH264) {
    QZ264E_InArgs in{};
    in.pucY = p.y;
    in.pucU = p.u;
    in.pucV = p.v;
    in.bForceIdr = force ? 1 : 0;
    in.iLTRFIdxArray[0] = -1;
    QZ264E_OutArgs out{};
    if (IQZ264E_Encode(s->h264, &in, &out) != QZ264E_OK) return hw::kHwStatusCoderFailed;
    *key = out.eFrmType == QZ264E_FRAME_IDR;
    return hw::kHwStatusOk;
  }
  const size_t luma = static_cast<size_t>(s->width) * s->height;
  QZE_InputFrame in{};
  in.isHierarchical = s->layers ? 1 : 0;
  in.temporallayerNum = s->layers ? 2 : 0;
  in.isForceIdr = force ? 1 : 0;
  in.pts = presentation;
  in.dts = presentation;
  in.strideY = p.strideY;
  in.strideU = p.strideU;
  in.strideV = p.strideV;
  in.pixelSizeY = static_cast<uint32_t>(luma);
  in.pixelSizeU = static_cast<uint32_t>(luma / 4);
  in.pixelSizeV = static_cast<uint32_t>(luma / 4);
  in.planeY = p.y;
  in.planeU = p.u;
  in.planeV = p.v;
  QZE_PicBuffer* picture = nullptr;
  // Preset so that a picture for which the done callback does not run counts as skipped, and does
  // not inherit the type of the one before.
  s->hevcFrameType = QZE_FRAME_SKIPPED;
  // The copy yields the picture buffer that the second call encodes. The frame type is read right
  // after, so this code counts on SwHevcDone having run by the time QZE_ProcessV2 returns.
  if (QZE_CopyInputData(s->h265, &in, &picture) != QZE_OK ||
      QZE_ProcessV2(s->h265, &in, picture) != QZE_OK) {
    return hw::kHwStatusCoderFailed;
  }
  *key = s->hevcFrameType == QZE_FRAME_IDR;
  return hw::kHwStatusOk;
}

// Reads the unit type from the first header byte. H.264 keeps it in the low 5 bits: 0x67 gives 7
// (SPS), 0x68 gives 8 (PPS). H.265 keeps it in the 6 bits above the lowest: 0x40 gives 32 (VPS),
// and 33 and 34 are SPS and PPS.
bool SwIsParameterSet(uint32_t codec, const uint8_t* nal, uint32_t size) {
  if (size == 0) return false;
  if (codec == hw::kHwCodecH264) {
    const int type = nal[0] & 0x1F;
    return type == 7 || type == 8;
  }
  const int type = (nal[0] >> 1) & 0x3F;
  return type >= 32 && type <= 34;
}

// What a walk over the coder's output found.
struct SwUnits {
  uint32_t codec = 0;
  // These point into annexB and are not copies, so they hold only until the coder's next output.
  const uint8_t* sets[hw::kHwMaxParameterSets] = {};
  size_t setSizes[hw::kHwMaxParameterSets] = {};
  size_t setCount = 0;
  size_t payload = 0;   // bytes of the length-prefixed picture units
  uint8_t* out = nullptr;  // second pass: where they go
  uint32_t written = 0;
  uint32_t capacity = 0;
};

// First pass: notes the parameter sets, which travel in the format description, and adds up the
// room the other units need.
void SwMeasureUnit(void* context, const uint8_t* nal, uint32_t size) {
  auto* u = static_cast<SwUnits*>(context);
  if (SwIsParameterSet(u->codec, nal, size)) {
    if (u->setCount < hw::kHwMaxParameterSets) {
      u->sets[u->setCount] = nal;
      u->setSizes[u->setCount] = size;
      ++u->setCount;
    }
    return;
  }
  // Each unit costs 4 bytes of length plus its own bytes; units of 10 and 20 bytes need 14 + 24 =
  // 38.
  if (size > 0) u->payload += 4 + size;
}

void SwWriteUnit(void* context, const uint8_t* nal, uint32_t size) {
  auto* u = static_cast<SwUnits*>(context);
  // Must skip exactly the units that SwMeasureUnit leaves out of payload, since the output block
  // is allocated to that size with nothing to spare.
  if (size == 0 || SwIsParameterSet(u->codec, nal, size)) return;
  AppendLength32(u->out, u->capacity, &u->written, size);
  AppendBounded(u->out, u->capacity, &u->written, nal, size);
}

// Keeps the format description in step with the parameter sets of a key
// picture (a new description only when they changed).
void SwUpdateFormat(SwCompression* s, const SwUnits& units) {
  // SPS and PPS for H.264; VPS, SPS and PPS for H.265. With any other number of sets the current
  // description stays.
  const size_t wanted = s->codec == hw::kHwCodecH264 ? 2 : 3;
  if (units.setCount != wanted) return;
  hw::HwFormatDescription* fresh = nullptr;
  const int32_t made =
      s->codec == hw::kHwCodecH264
          ? hw::HwFormatDescriptionCreateFromH264ParameterSets(wanted, units.sets, units.setSizes,
                                                               hw::kHwNalLengthFieldBytes, &fresh)
          : hw::HwFormatDescriptionCreateFromHevcParameterSets(wanted, units.sets, units.setSizes,
                                                               hw::kHwNalLengthFieldBytes, &fresh);
  if (made != hw::kHwStatusOk) return;
  // Keeping the old object when the contents match means that consecutive samples share one
  // description.
  if (HwFormatDescriptionEqual(fresh, s->format)) {
    hw::HwFormatDescriptionRelease(fresh);
    return;
  }
  hw::HwFormatDescriptionRelease(s->format);
  // The reference from the create call passes to the session here, so fresh is not released.
  s->format = fresh;
}

// The coder's Annex B output as a sample (null when the picture has no
// picture units: the coder skipped it).
hw::HwSampleBuffer* SwPackSample(SwCompression* s, bool key, hw::HwTime presentation) {
  // Walks the same bytes twice, first to learn the size and then to write, so the block is
  // allocated once at its exact size.
  SwUnits units;
  units.codec = s->codec;
  ForEachAnnexBUnit(s->annexB.data, static_cast<uint32_t>(s->annexB.used), SwMeasureUnit, &units);
  // Comes before the sample is made, so that a key picture with new parameter sets already carries
  // the new description.
  if (units.setCount > 0) SwUpdateFormat(s, units);
  if (units.payload == 0 || units.payload > kCodecAlignedMaxSize) return nullptr;
  hw::HwBlockBuffer* block = nullptr;
  if (hw::HwBlockBufferCreateOwned(units.payload, &block) != hw::kHwStatusOk) return nullptr;
  units.out = hw::HwBlockBufferWritableData(block);
  units.capacity = static_cast<uint32_t>(units.payload);
  ForEachAnnexBUnit(s->annexB.data, static_cast<uint32_t>(s->annexB.used), SwWriteUnit, &units);
  hw::HwSampleBuffer* sample = nullptr;
  hw::HwSampleBufferCreateReady(block, s->format, 1, units.written, &sample);
  // Ends the local reference whether or not a sample was made; a null sample is how failure shows
  // below.
  hw::HwBlockBufferRelease(block);
  if (sample != nullptr) {
    hw::HwSampleBufferSetDependsOnOthers(sample, !key);
    hw::HwSampleBufferSetPresentationTime(sample, presentation);
  }
  return sample;
}

// Only checks the size and records it. The coder is built by the first prepare or encode, so
// properties set in between are part of its creation.
int32_t SwCompressionCreate(hw::HwCompressionSession* session, void** state) {
  const int32_t w = hw::HwCompressionSessionGetWidth(session);
  const int32_t h = hw::HwCompressionSessionGetHeight(session);
  // The coders take even sides of at least 64 (H.264) or 80 (H.265).
  const int32_t least = hw::HwCompressionSessionGetCodec(session) == hw::kHwCodecH264 ? 64 : 80;
  // Even sides let the rest of the code halve them for chroma without rounding.
  if ((w & 1) != 0 || (h & 1) != 0 || w < least || h < least || w > 4096 || h > 4096) {
    return hw::kHwStatusBadArgument;
  }
  auto* s = new (std::nothrow) SwCompression;
  if (s == nullptr) return hw::kHwStatusNoMemory;
  s->codec = hw::HwCompressionSessionGetCodec(session);
  s->width = w;
  s->height = h;
  // The state starts with an H.264 profile, which has no meaning for the other codec.
  if (s->codec == hw::kHwCodecH265) s->profile = hw::kHwProfileHevcMain;
  *state = s;
  return hw::kHwStatusOk;
}

// Stores the value and marks the settings dirty without touching the coder. Unsupported and
// ignored keys return early, so they do not cause a reconfiguration.
int32_t SwCompressionSetProperty(void* state, hw::HwPropertyKey key, const hw::HwPropertyValue& v) {
  auto* s = static_cast<SwCompression*>(state);
  std::lock_guard<std::mutex> lock(s->mutex);
  const bool h264 = s->codec == hw::kHwCodecH264;
  switch (key) {
    case hw::kHwPropertyAverageBitRate:
      s->bitRate = v.number;
      break;
    case hw::kHwPropertyDataRateLimits:
      // The limit is a number of bytes over a window: 750000 bytes in 2 seconds become 375000 per
      // second. A window of zero or less is read as one second, which also avoids the division by
      // zero.
      s->ceilingBytesPerSecond = v.limit_seconds > 0 ? v.limit_bytes / v.limit_seconds : v.limit_bytes;
      break;
    case hw::kHwPropertyExpectedFrameRate:
      s->frameRate = v.number;
      break;
    case hw::kHwPropertyMaxKeyFrameInterval:
      s->keyInterval = v.number;
      break;
    case hw::kHwPropertyProfileLevel:
      s->profile = v.number;
      break;
    case hw::kHwPropertyH264EntropyMode:
      if (!h264) return hw::kHwStatusPropertyUnsupported;
      s->entropy = v.number;
      break;
    case hw::kHwPropertyBaseLayerFrameRate:
      if (h264) return hw::kHwStatusPropertyUnsupported;
      // Only the first request on a live coder forces a rebuild. Before the coder exists, setting
      // layers is enough, and later requests find it already set.
      if (!s->layers && s->h265 != nullptr) s->recreate = true;
      s->layers = true;
      break;
    case hw::kHwPropertyThreadCount:
      return hw::kHwStatusPropertyUnsupported;
    default:
      return hw::kHwStatusOk;  // real-time, reordering, delay, quality, speed: no effect here
  }
  s->dirty = true;
  return hw::kHwStatusOk;
}

// Builds the coder ahead of the first picture, so a creation failure can show up here and not in
// the first encode.
int32_t SwCompressionPrepare(void* state) {
  auto* s = static_cast<SwCompression*>(state);
  std::lock_guard<std::mutex> lock(s->mutex);
  return SwConfigure(s);
}

// Runs synchronously: the output callback fires before this returns. An error returned from the
// locked part emits no output, so the return value is then the only report of the lost picture.
int32_t SwCompressionEncode(hw::HwCompressionSession* session, void* state, gfx::PixelBuffer* image,
                            hw::HwTime presentation, bool force, void* frameReference,
                            uint32_t* infoFlags) {
  auto* s = static_cast<SwCompression*>(state);
  hw::HwSampleBuffer* sample = nullptr;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->invalidated) return hw::kHwStatusInvalidSession;
    // Applied per picture, so a property change takes effect with the next encode.
    int32_t status = SwConfigure(s);
    if (status != hw::kHwStatusOk) return status;
    // The lock has to last until the coder is done, because the planes may point straight into
    // this buffer.
    if (gfx::PixelBufferLockBaseAddress(image) != gfx::kPixelBufferOk) return hw::kHwStatusBadArgument;
    SwPlanes planes;
    bool key = false;
    status = SwPlanesOf(s, image, &planes);
    if (status == hw::kHwStatusOk) status = SwRunCoder(s, planes, presentation.value, force, &key);
    // Unlocked before the status is looked at, so that a failed picture does not leave its buffer
    // locked.
    gfx::PixelBufferUnlockBaseAddress(image);
    if (status != hw::kHwStatusOk) return status;
    // Still under the mutex, since it reads annexB and may replace the format description.
    sample = SwPackSample(s, key, presentation);
  }
  // Outputs leave after the coder's lock.
  *infoFlags = sample == nullptr ? hw::kHwInfoFrameDropped : 0;
  // A receiver may call back into the session, for example to set a property; with the
  // non-recursive mutex still held that would deadlock. A null sample goes out as a dropped frame
  // with an OK status, so the frame reference still comes back.
  hw::HwCompressionSessionEmitOutput(session, frameReference, hw::kHwStatusOk, *infoFlags, sample);
  hw::HwSampleBufferRelease(sample);
  return hw::kHwStatusOk;
}

int32_t SwCompressionComplete(void* state, hw::HwTime) {
  // Pictures leave during EncodeFrame: nothing is pending once an encode
  // in progress has finished.
  auto* s = static_cast<SwCompression*>(state);
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->invalidated ? hw::kHwStatusInvalidSession : hw::kHwStatusOk;
}

// Waits for an encode that holds the mutex, then makes later ones fail. The coder stays alive
// until SwCompressionDestroy.
void SwCompressionInvalidate(void* state) {
  auto* s = static_cast<SwCompression*>(state);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->invalidated = true;
}

// Takes no lock, as the mutex is freed along with the state; no other call on this session may be
// running. The coders go first because they hold pointers to the state.
void SwCompressionDestroy(void* state) {
  auto* s = static_cast<SwCompression*>(state);
  if (s->h264 != nullptr) IQZ264E_Delete(s->h264);
  if (s->h265 != nullptr) QZE_Delete(&s->h265);
  hw::HwFormatDescriptionRelease(s->format);
  delete s;
}

int32_t SwDecompressionCreate(hw::HwDecompressionSession*, hw::HwFormatDescription* format,
                              uint32_t pixelFormat, void** state) {
  // There is no H.265 decoder behind this table, so such a format is answered as if no hardware
  // were present.
  if (hw::HwFormatDescriptionGetCodec(format) != hw::kHwCodecH264) return hw::kHwStatusNoHardware;
  if (pixelFormat != gfx::kPixelFormatNV12Full && pixelFormat != gfx::kPixelFormatNV12Video) {
    return hw::kHwStatusBadArgument;
  }
  auto* s = new (std::nothrow) SwDecompression;
  if (s == nullptr) return hw::kHwStatusNoMemory;
  QZ264D_InitParam init{};
  init.pUserData = s;
  init.iRsolutionInterval = 15;
  init.MallocFxn = SwDecMalloc;
  init.FreeFxn = SwDecFree;
  init.LogFxn = SwDecLog;
  if (IQZ264D_Create(&s->h264, &init) != IQZ264D_OK) {
    delete s;
    return hw::kHwStatusCoderFailed;
  }
  *state = s;
  return hw::kHwStatusOk;
}

int32_t SwDecompressionSetProperty(void*, hw::HwPropertyKey key, const hw::HwPropertyValue&) {
  // Both accepted keys change nothing; accepting them lets a caller's usual setup succeed.
  return key == hw::kHwPropertyThreadCount || key == hw::kHwPropertyRealTime
             ? hw::kHwStatusOk
             : hw::kHwStatusPropertyUnsupported;
}

// Hands one NAL unit (behind a start code) to the decoder.
int32_t SwDecodeUnit(SwDecompression* s, const uint8_t* nal, uint32_t size, QZ264D_OutArgs* out) {
  // The unit is copied so that a start code can stand before it without writing into the sample.
  // The outputs are reset before the decode, so a ready flag left from an earlier unit cannot be
  // mistaken for this one's.
  s->unit.used = 0;
  if (!s->unit.Append(kSwStartCode, 4) || !s->unit.Append(nal, size)) return hw::kHwStatusNoMemory;
  QZ264D_InArgs in{};
  in.pStream = s->unit.data;
  in.iStreamSize = static_cast<int32_t>(s->unit.used);
  in.iSingleNalMode = 1;
  *out = QZ264D_OutArgs{};
  return IQZ264D_Decode(s->h264, &in, out) == IQZ264D_OK ? hw::kHwStatusOk : hw::kHwStatusBadData;
}

// A pooled '420f' picture of the size that no one else holds.
gfx::PixelBuffer* SwPooledPicture(SwDecompression* s, int32_t w, int32_t h) {
  for (gfx::PixelBuffer*& slot : s->pool) {
    // A count of 1 is the pool's own reference. The retain below raises it to 2, which keeps the
    // slot from being handed out again until the receiver lets go.
    if (slot != nullptr && gfx::PixelBufferRetainCount(slot) == 1 &&
        gfx::PixelBufferGetWidth(slot) == w && gfx::PixelBufferGetHeight(slot) == h) {
      gfx::PixelBufferRetain(slot);
      return slot;
    }
  }
  gfx::PixelBuffer* fresh = gfx::PixelBufferCreate(gfx::kPixelFormatNV12Full, w, h, nullptr);
  if (fresh == nullptr) return nullptr;
  // Stores the new picture in an empty slot or in place of an idle one, such as one left from an
  // earlier size. If all slots are in use it stays outside the pool and lives only as long as its
  // receivers hold it.
  for (gfx::PixelBuffer*& slot : s->pool) {
    if (slot == nullptr || gfx::PixelBufferRetainCount(slot) == 1) {
      gfx::PixelBufferRelease(slot);
      slot = fresh;
      gfx::PixelBufferRetain(fresh);  // the pool's reference
      break;
    }
  }
  // The reference from the creation goes to the caller, on top of the pool's.
  return fresh;
}

// Copies the decoder's planes into a picture that the caller has to release, or answers null when
// the output is incomplete or no picture is to be had. The copy lets the picture outlive the
// decoder's next call.
gfx::PixelBuffer* SwPictureOf(SwDecompression* s, const QZ264D_OutArgs& out) {
  if (out.iWidth <= 0 || out.iHeight <= 0 || out.pY == nullptr || out.pU == nullptr ||
      out.pV == nullptr || out.iStride < out.iWidth) {
    return nullptr;
  }
  gfx::PixelBuffer* picture = SwPooledPicture(s, out.iWidth, out.iHeight);
  if (picture == nullptr) return nullptr;
  if (gfx::PixelBufferLockBaseAddress(picture) != gfx::kPixelBufferOk) {
    gfx::PixelBufferRelease(picture);
    return nullptr;
  }
  // The decoder reports one stride, and chroma rows are taken as half of it: 704 for luma means
  // 352 for U and V.
  libyuv::I420ToNV12(out.pY, out.iStride, out.pU, out.iStride / 2, out.pV, out.iStride / 2,
                     gfx::PixelBufferGetBaseAddressOfPlane(picture, 0),
                     static_cast<int>(gfx::PixelBufferGetBytesPerRowOfPlane(picture, 0)),
                     gfx::PixelBufferGetBaseAddressOfPlane(picture, 1),
                     static_cast<int>(gfx::PixelBufferGetBytesPerRowOfPlane(picture, 1)),
                     out.iWidth, out.iHeight);
  gfx::PixelBufferUnlockBaseAddress(picture);
  return picture;
}

// Feeds the SPS and PPS of `format` once per description.
int32_t SwFeedParameterSets(SwDecompression* s, hw::HwFormatDescription* format) {
  // The comparison is by content, so an equal description in a different object is not fed again.
  if (format == nullptr || HwFormatDescriptionEqual(format, s->fed)) return hw::kHwStatusOk;
  // Index 0 is the SPS and index 1 the PPS, fed in that order because a PPS refers to an SPS.
  for (size_t i = 0; i < 2; ++i) {
    const uint8_t* set = nullptr;
    size_t size = 0;
    QZ264D_OutArgs out;
    if (hw::HwFormatDescriptionGetH264ParameterSetAtIndex(format, i, &set, &size, nullptr, nullptr) !=
            hw::kHwStatusOk ||
        SwDecodeUnit(s, set, static_cast<uint32_t>(size), &out) != hw::kHwStatusOk) {
      return hw::kHwStatusBadData;
    }
  }
  // Retaining before releasing keeps the description alive even if both are the same object. It is
  // recorded only after both sets were accepted, so a failed feed is repeated with the next
  // sample.
  hw::HwFormatDescriptionRetain(format);
  hw::HwFormatDescriptionRelease(s->fed);
  s->fed = format;
  return hw::kHwStatusOk;
}

int32_t SwDecompressionDecode(hw::HwDecompressionSession* session, void* state,
                              hw::HwSampleBuffer* sample, void* frameReference, uint32_t*) {
  auto* s = static_cast<SwDecompression*>(state);
  // Pictures are gathered here under the mutex and emitted after it is released, as in
  // SwCompressionEncode.
  gfx::PixelBuffer* pictures[kSwPoolPictures] = {};
  int count = 0;
  int32_t status = hw::kHwStatusOk;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->invalidated) return hw::kHwStatusInvalidSession;
    hw::HwFormatDescription* format = hw::HwSampleBufferGetFormatDescription(sample);
    // A sample without its own description uses the one the session was created with.
    if (format == nullptr) format = hw::HwDecompressionSessionGetFormat(session);
    status = SwFeedParameterSets(s, format);
    if (status != hw::kHwStatusOk) return status;
    uint8_t* data = nullptr;
    size_t total = 0;
    if (hw::HwBlockBufferGetDataPointer(hw::HwSampleBufferGetDataBuffer(sample), 0, nullptr, &total,
                                        &data) != hw::kHwStatusOk) {
      return hw::kHwStatusBadData;
    }
    for (size_t at = 0; at < total && status == hw::kHwStatusOk;) {
      // Guarantees that the length field can be read, and that total - at - 4 below does not wrap.
      if (total - at < 4) {
        status = hw::kHwStatusBadData;
        break;
      }
      const uint32_t n = ReadLength32(data + at);
      // With total 20 and at 12, 4 bytes remain behind the length field, so n = 4 is accepted and
      // n = 5 is bad data. A zero length is refused as well.
      if (n == 0 || n > total - at - 4) {
        status = hw::kHwStatusBadData;
        break;
      }
      QZ264D_OutArgs out;
      status = SwDecodeUnit(s, data + at + 4, n, &out);
      if (status == hw::kHwStatusOk && out.iPicReady == 1 && count < kSwPoolPictures) {
        pictures[count] = SwPictureOf(s, out);
        // Counted only if a picture was made, so the entries below count are not null.
        if (pictures[count] != nullptr) ++count;
      }
      at += 4 + n;
    }
  }
  if (status != hw::kHwStatusOk) {
    // A sample that fails part-way emits nothing; the pictures its first
    // units made go back to the pool, which would otherwise stop recycling.
    for (int i = 0; i < count; ++i) gfx::PixelBufferRelease(pictures[i]);
    return status;
  }
  for (int i = 0; i < count; ++i) {
    hw::HwDecompressionSessionEmitOutput(session, frameReference, hw::kHwStatusOk, 0, pictures[i],
                                         hw::HwSampleBufferGetPresentationTime(sample));
    // Drops this function's reference after the callback, so a receiver that wants to keep the
    // picture has to retain it. Once no one else does, the pool can reuse it.
    gfx::PixelBufferRelease(pictures[i]);
  }
  return hw::kHwStatusOk;
}

// Later decodes fail from here on; one already holding the mutex finishes first.
void SwDecompressionInvalidate(void* state) {
  auto* s = static_cast<SwDecompression*>(state);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->invalidated = true;
}

void SwDecompressionDestroy(void* state) {
  auto* s = static_cast<SwDecompression*>(state);
  if (s->h264 != nullptr) IQZ264D_Delete(s->h264);
  hw::HwFormatDescriptionRelease(s->fed);
  // Gives up only the pool's references, so a picture that a receiver still retains stays valid
  // after the session is gone.
  for (gfx::PixelBuffer* picture : s->pool) gfx::PixelBufferRelease(picture);
  delete s;
}

hw::HwSessionBackend SwMakeTable() {
  hw::HwSessionBackend table;
  table.compression_create = SwCompressionCreate;
  table.compression_set_property = SwCompressionSetProperty;
  table.compression_prepare = SwCompressionPrepare;
  table.compression_encode = SwCompressionEncode;
  table.compression_complete = SwCompressionComplete;
  table.compression_invalidate = SwCompressionInvalidate;
  table.compression_destroy = SwCompressionDestroy;
  table.decompression_create = SwDecompressionCreate;
  table.decompression_set_property = SwDecompressionSetProperty;
  table.decompression_decode = SwDecompressionDecode;
  table.decompression_invalidate = SwDecompressionInvalidate;
  table.decompression_destroy = SwDecompressionDestroy;
  return table;
}

}  // namespace

const hw::HwSessionBackend* HardCodecSoftwareBackend() {
  // Built on the first call, with thread-safe initialization, and kept until the program ends, so
  // the pointer can be stored by whoever receives it.
  static const hw::HwSessionBackend table = SwMakeTable();
  return &table;
}

// Installing again passes the same table, so repeated calls do not change which functions are
// used.
void InstallHardCodecSoftwareBackend() { hw::HwCodecInstallSoftwareBackend(HardCodecSoftwareBackend()); }

}  // namespace oxe_engine
