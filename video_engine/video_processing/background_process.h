// The virtual background of the camera picture. Per NV12 pixel-buffer frame
// it scales the frame into the model's 192 x 192 input on the GPU, segments
// the person with the installed segmentation model, and composites the
// frame on the GPU with the model's two masks: over a blurred copy of the
// model input (mode 1) or over a replacement picture read from a JPEG file
// (mode 2). Mode 3 is accepted and composites nothing.
//
// The replacement picture is read once per path and frame size, in both
// orientations, so a rotation change costs no file access. A picture file
// that cannot be used ends the frame on which its path changed with the
// mapped status (-10 path, -11 type, -12 size), reported once as an
// operations message and report; later frames composite over the buffers
// as they are.
//
// The picture files are read by the image-file reader of common video
// (ReadImgFromFile); tests may install another reader
// (SetBackgroundImageReader).
//
// All calls arrive under the processing module's lock on the capturer's
// thread (construction and destruction possibly on the API thread).
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_BACKGROUND_PROCESS_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_BACKGROUND_PROCESS_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

class BackgroundSegmentApple;
class MetalVirtualBackgroundWrapper;
class PixelBufferFrame;

constexpr int32_t kBgOk = 0;
constexpr int32_t kBgFailed = -1;
constexpr int32_t kBgNoMemory = -2;
constexpr int32_t kBgImagePath = -10;
constexpr int32_t kBgImageType = -11;
constexpr int32_t kBgImageSize = -12;

constexpr size_t kBgModelInputBytes = 110592;  // 3 planes of 192 x 192
constexpr size_t kBgPathBytes = 512;

// Results of the image reader that the background maps.
constexpr int32_t kImageReaderOpenFailed = -4;
constexpr int32_t kImageReaderNotJpeg = -5;
constexpr int32_t kImageReaderEmptyPicture = -6;
// What a reader answers when it has no picture to give.
constexpr int32_t kBackgroundImageReaderUnavailable = -1;

// Reads the picture at `path` into two I420 pictures filling width x height
// (portrait and landscape, width x height x 3 / 2 bytes each): 0 or a
// negative code.
using BackgroundImageReader = int32_t (*)(int32_t width, int32_t height, const char* path,
                                          uint8_t* portrait, uint8_t* landscape);
// Installs the reader (null restores the default).
void SetBackgroundImageReader(BackgroundImageReader reader);

class BackgroundProcess {
 public:
  explicit BackgroundProcess(uint64_t streamId);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  // Segmentation instance, GPU work and buffers: kBgOk, kBgNoMemory or the
  // failing initialisation's code (traced).
  int32_t InitFixedPara();
  // One frame in `mode` with the replacement picture `path` (may be null or
  // empty: the stored path stays): kBgOk or the failing step's code.
  int32_t ProcessFrame(PixelBufferFrame& frame, int32_t mode, const char* path);
  int32_t InitReplaceBuffer(int32_t size);
  void FreeReplaceBuffers();
  // Maps the image reader's codes (see the header comment) and reports them.
  int32_t ConvertImageReaderRetStatus(int32_t status);

  int32_t ReplaceBufferSize() const { return replaceBufferSize_; }
  bool BackgroundReady() const { return backgroundReady_ != 0; }
  MetalVirtualBackgroundWrapper* Gpu() const { return m_metalVbInst; }

 private:
  int32_t PrepareReplacement(int32_t width, int32_t height, int32_t rotation, const char* path);

  BackgroundSegmentApple* m_segAppleInst = nullptr;
  uint8_t* m_segInputFrameRGB = nullptr;
  int32_t lastRotation_ = 0;
  MetalVirtualBackgroundWrapper* m_metalVbInst = nullptr;
  int32_t replaceBufferSize_ = 0;
  char* m_replaceImgPath = nullptr;
  char* m_replaceVideoPath = nullptr;
  uint8_t* m_pReplaceImgW = nullptr;
  uint8_t* m_pReplaceImgH = nullptr;
  int32_t backgroundReady_ = 0;
  uint64_t streamId_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_BACKGROUND_PROCESS_H
