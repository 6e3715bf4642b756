/*
 * Replaces or otherwise treats the background of camera frames: each frame is turned into a small
 * RGB input, segmented into masks, and drawn again by the Metal wrapper according to the mode.
 * InitFixedPara must succeed before ProcessFrame can work. In replace mode PrepareReplacement
 * first makes sure that a picture of the right size, path and rotation is loaded, keeping it
 * between frames so that the file is read only on a change. Buffers, paths and helper objects
 * belong to the BackgroundProcess and are released by its destructor.
 */
#include "video_engine/video_processing/background_process.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "support/securec/securec.h"
#include "video_engine/common_video/read_img.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/background_segment_apple.h"
#include "video_engine/video_processing/metal_virtual_background.h"

namespace oxe_engine {

// PictureFileReader returns the reader's status unchanged, so the values must agree or
// ConvertImageReaderRetStatus would not recognise a failure.
static_assert(kImageReaderOpenFailed == kReadImgOpenFailed && kImageReaderNotJpeg == kReadImgNotJpeg &&
                  kImageReaderEmptyPicture == kReadImgEmptyPicture,
              "the picture reader's codes are the ones the background maps");

namespace {

constexpr int32_t kBgModelSide = 192;
constexpr uint32_t kBgReportErrorCode = 5801;

#define BG_TRACE(function, level, ...)                                                    \
  ::oxe_engine::Trace::AddMessage(__FILE__, __LINE__, function, kTraceTypeModule, (level), \
                                  -1, __VA_ARGS__)

// The common-video picture-file reader: its open, type and empty-picture
// codes are the ones the background maps.
int32_t PictureFileReader(int32_t width, int32_t height, const char* path, uint8_t* portrait,
                          uint8_t* landscape) {
  ImgSize target;
  target.width = width;
  target.height = height;
  return ReadImgFromFile(target, path, portrait, landscape);
}

// Null selects PictureFileReader. The pointer is shared by all instances and read at each picture
// load, so a new reader does not affect a picture already loaded.
std::atomic<BackgroundImageReader> g_image_reader{nullptr};

// Held while an abnormal-status observer would be told a picture failure;
// the processing module keeps no observer, so none is told.
std::mutex& BackgroundStatusLock() {
  // Allocated once and deliberately left alive, so the mutex stays usable while static objects are
  // destroyed at exit.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

}  // namespace

void SetBackgroundImageReader(BackgroundImageReader reader) { g_image_reader.store(reader); }

BackgroundProcess::BackgroundProcess(uint64_t streamId) : streamId_(streamId) {}

BackgroundProcess::~BackgroundProcess() {
  // Must come before the paths are deleted, because it also clears the two path buffers.
  FreeReplaceBuffers();
  delete[] m_replaceImgPath;
  delete[] m_replaceVideoPath;
  delete m_segAppleInst;
  delete m_metalVbInst;
  delete[] m_segInputFrameRGB;
  BG_TRACE("~BackgroundProcess", kTraceInfo, "BackgroundProcess deinit!");
}

// Creates the helpers and fixed buffers in turn and stops at the first failure. What was already
// created stays in the members for the destructor to free. Run it once per object, as each pointer
// is assigned without releasing an earlier one.
int32_t BackgroundProcess::InitFixedPara() {
  m_segAppleInst = new (std::nothrow) BackgroundSegmentApple;
  if (m_segAppleInst == nullptr) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to alloc memory for m_segAppleInst!");
    return kBgNoMemory;
  }
  int32_t result = m_segAppleInst->Init();
  if (result != 0) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to Init for m_segAppleInst!");
    return result;
  }
  m_metalVbInst =
      MetalVirtualBackgroundWrapper::Create(kBgModelSide, kBgModelSide, kBgModelSide, kBgModelSide);
  if (m_metalVbInst == nullptr) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to alloc memory for m_metalVbInst!");
    return kBgNoMemory;
  }
  result = m_metalVbInst->PreProcessInit();
  // The second stage is set up only if the first succeeded. A failure returns the wrapper's own
  // code, not one of the kBg values used for failed allocations.
  if (result == kMetalPassOk) result = m_metalVbInst->PostProcessInit();
  if (result != kMetalPassOk) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to Init for m_metalVbInst!");
    return result;
  }
  m_segInputFrameRGB = new (std::nothrow) uint8_t[kBgModelInputBytes]();
  if (m_segInputFrameRGB == nullptr) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to alloc memory for m_segInputFrameRGB!");
    return kBgNoMemory;
  }
  // The zeroed buffer reads as an empty path, so the first non-empty path given to
  // PrepareReplacement counts as a change and is loaded.
  m_replaceImgPath = new (std::nothrow) char[kBgPathBytes]();
  if (m_replaceImgPath == nullptr) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to alloc memory for m_replaceImgPath!");
    return kBgNoMemory;
  }
  m_replaceVideoPath = new (std::nothrow) char[kBgPathBytes]();
  if (m_replaceVideoPath == nullptr) {
    BG_TRACE("InitFixedPara", kTraceError, "failed to alloc memory for m_replaceVideoPath!");
    return kBgNoMemory;
  }
  return kBgOk;
}

// If the second allocation fails the first stays in its member; PrepareReplacement then calls
// FreeReplaceBuffers to release it.
int32_t BackgroundProcess::InitReplaceBuffer(int32_t size) {
  if (size <= 0) return kBgFailed;
  m_pReplaceImgW = new (std::nothrow) uint8_t[size]();
  if (m_pReplaceImgW == nullptr) {
    BG_TRACE("InitReplaceBuffer", kTraceError, "m_pReplaceImgW alloc failed!");
    return kBgFailed;
  }
  m_pReplaceImgH = new (std::nothrow) uint8_t[size]();
  if (m_pReplaceImgH == nullptr) {
    BG_TRACE("InitReplaceBuffer", kTraceError, "m_pReplaceImgH alloc failed!");
    return kBgFailed;
  }
  return kBgOk;
}

void BackgroundProcess::FreeReplaceBuffers() {
  delete[] m_pReplaceImgW;
  delete[] m_pReplaceImgH;
  m_pReplaceImgW = nullptr;
  m_pReplaceImgH = nullptr;
  // Clearing the path along with the pictures makes the next comparison see a non-empty path as
  // new, so the picture is read again into the new buffers.
  if (m_replaceImgPath != nullptr) std::memset(m_replaceImgPath, 0, kBgPathBytes);
  if (m_replaceVideoPath != nullptr) std::memset(m_replaceVideoPath, 0, kBgPathBytes);
}

// Maps three reader failures to background codes and reports them to operations and the trace. Any
// other status, including 0 for success, is returned unchanged and unreported.
int32_t BackgroundProcess::ConvertImageReaderRetStatus(int32_t status) {
  int32_t mapped = status;
  const char* text = nullptr;
  int32_t observer_code = 0;
  switch (status) {
    case kImageReaderOpenFailed:
      mapped = kBgImagePath;
      text = "OXE_V_BG_ERROR_IMG_PATH";
      observer_code = 0;
      break;
    case kImageReaderNotJpeg:
      mapped = kBgImageType;
      text = "OXE_V_BG_ERROR_IMG_TYPE";
      observer_code = 1;
      break;
    case kImageReaderEmptyPicture:
      mapped = kBgImageSize;
      text = "OXE_V_BG_ERROR_IMG_SIZE";
      observer_code = 2;
      break;
    default:
      return status;
  }
  ReportOpsMsg("BACK_GROUND_TAG", "%s", text);
  ReportOpsWithCount(nullptr, 0, kOpsEventBackground, 0, streamId_, kBgReportErrorCode, 0, "%s",
                     text);
  Trace::AddMessage(__FILE__, __LINE__, "ConvertImageReaderRetStatus", kTraceTypeError,
                    kTraceError, -1, "%s", text);
  {
    std::lock_guard<std::mutex> hold(BackgroundStatusLock());
    (void)observer_code;  // no observer is registered
  }
  return mapped;
}

int32_t BackgroundProcess::PrepareReplacement(int32_t width, int32_t height, int32_t rotation,
                                              const char* path) {
  // Size of an I420 picture, worked out in 64 bits because the product can exceed 32: 30000 *
  // 30000 * 3 is already 2700000000. For 1280x720 it gives 1382400. Zero, negative and anything
  // above 1 << 28 (268435456) are refused.
  const int64_t size64 = static_cast<int64_t>(width) * height * 3 / 2;
  if (size64 <= 0 || size64 > (1 << 28)) return kBgFailed;
  const int32_t size = static_cast<int32_t>(size64);
  // Buffers are kept while the byte size is unchanged, so 1280x720 and 720x1280 share them. Going
  // to 640x480 changes 1382400 to 460800 and allocates anew.
  if (size != replaceBufferSize_) {
    if (replaceBufferSize_ != 0) FreeReplaceBuffers();
    // Stays 0 until both allocations succeed, so after a failure the next call tries again.
    replaceBufferSize_ = 0;
    if (InitReplaceBuffer(size) != kBgOk) {
      FreeReplaceBuffers();
      return kBgFailed;
    }
    replaceBufferSize_ = size;
  }
  const char* wanted = path != nullptr ? path : "";
  if (std::strncmp(wanted, m_replaceImgPath, kBgPathBytes) != 0) {
    backgroundReady_ = 0;
    BG_TRACE("ProcessFrame", kTraceInfo, "replaceImgPath changed!");
    // strcpy_s fails if the path and its terminator do not fit in kBgPathBytes, and the picture is
    // then not read.
    if (wanted[0] != '\0' && strcpy_s(m_replaceImgPath, kBgPathBytes, wanted) != 0) {
      return kBgNoMemory;
    }
    BackgroundImageReader reader = g_image_reader.load();
    if (reader == nullptr) reader = &PictureFileReader;
    // The reader fills both orientations in one call, portrait into m_pReplaceImgH and landscape
    // into m_pReplaceImgW.
    const int32_t status = ConvertImageReaderRetStatus(
        reader(width, height, m_replaceImgPath, m_pReplaceImgH, m_pReplaceImgW));
    if (status != 0) return status;
  }
  // A new rotation sets up the background again from the pictures in memory, without reading the
  // file.
  if (backgroundReady_ == 0 || rotation != lastRotation_) {
    m_metalVbInst->SetupBackImg(width < height ? m_pReplaceImgH : m_pReplaceImgW, width, height);
    lastRotation_ = rotation;
    backgroundReady_ = 1;
  }
  return kBgOk;
}

int32_t BackgroundProcess::ProcessFrame(PixelBufferFrame& frame, int32_t mode, const char* path) {
  if (m_segAppleInst == nullptr || m_metalVbInst == nullptr || m_segInputFrameRGB == nullptr ||
      m_replaceImgPath == nullptr) {
    return kBgFailed;
  }
  // At 90 or 270 degrees the sides are swapped to get the upright size: a 1280x720 buffer turned
  // by 90 gives w = 720 and h = 1280, so PrepareReplacement picks the portrait picture.
  const bool turned = frame.m_rotation == 90 || frame.m_rotation == 270;
  const int32_t w = turned ? frame.m_height : frame.m_width;
  const int32_t h = turned ? frame.m_width : frame.m_height;
  m_metalVbInst->PrepareInputImage(frame);
  m_metalVbInst->CopyFromInputBufferWithRGBPlanar(m_segInputFrameRGB, kBgModelInputBytes,
                                                  frame.m_rotation);
  const float* masks = nullptr;
  int32_t result =
      m_segAppleInst->Process(m_segInputFrameRGB, kBgModelInputBytes, &masks, nullptr, nullptr);
  // A segmentation failure ends the call here, before the final drawing step. The masks pointer is
  // filled in by the segmenter and is not freed here.
  if (result != 0) return result;
  // The path matters in this mode only; other modes go straight from the masks to the drawing
  // step.
  if (mode == kVbModeReplace) {
    result = PrepareReplacement(w, h, frame.m_rotation, path);
    if (result != kBgOk) return result;
  }
  m_metalVbInst->Process(frame, masks, kSegOutputFloats, mode);
  return kBgOk;
}

}  // namespace oxe_engine
