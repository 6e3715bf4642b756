// Seams of the video processing module towards pieces that are built on
// other branches and not joined to this one yet. Each answers "not
// available" here, with the code the module gives for a missing object;
// the integrator wires the real classes in through SetVideoProcessingSeams
// (or by replacing the pending entries below) when they land:
// - the GPU face-beauty and brightening wrappers (MetalFaceBeautyWrapper,
//   MetalBrighteningWrapper): no wrapper can be created, so FaceBeauty and
//   Brightening answer kVpmNoObject;
// - the background process and the segmentation manager's statics
//   (BackgroundProcess, GetSegAlgoInfo, LoadSegmentResources,
//   ReleaseSegmentManager, DestroyBackgroundProcessLock): no background
//   process can be created (switching it on fails, BackgroundProcessFrame
//   answers kVpmNoObject), there is no algorithm information, and loading
//   the segmentation resources answers kVpmGeneralError.
//
// Tests install their own entries through SetVideoProcessingSeams to drive
// the module's creation, failure and deletion paths.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_PENDING_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_PENDING_H

#include <cstdint>

namespace oxe_engine {

class PixelBufferFrame;

// A GPU effect applied in place to a pixel-buffer frame (face beauty,
// brightening).
class PixelBufferEffect {
 public:
  virtual ~PixelBufferEffect() {}
  // 0 when the effect is ready; otherwise the effect's failure code.
  virtual int32_t Init() = 0;
  virtual void Process(PixelBufferFrame& frame) = 0;
};

// The virtual-background process of one capture stream.
class BackgroundProcessor {
 public:
  virtual ~BackgroundProcessor() {}
  // 0 when ready; otherwise the process's failure code.
  virtual int32_t InitFixedPara() = 0;
  // Processes the frame in place for background mode `mode` (1 blur,
  // 2 and 3 replacement with `file_path`); the process's own result.
  virtual int32_t ProcessFrame(PixelBufferFrame& frame, int32_t mode, const char* file_path) = 0;
};

// The entries the module and the preprocessor reach through. Filled by
// field name; an entry left null takes the pending one.
struct VideoProcessingSeams {
  // Null when no wrapper can be made.
  PixelBufferEffect* (*createFaceBeauty)() = nullptr;
  PixelBufferEffect* (*createBrightening)() = nullptr;
  BackgroundProcessor* (*createBackgroundProcess)(uint64_t stream_id) = nullptr;
  // True with the inference engine's name and the algorithm version when a
  // segmentation model is loaded.
  bool (*segAlgoInfo)(const char** engine_name, const char** version) = nullptr;
  // 0 when the segmentation model was loaded.
  int32_t (*loadSegmentResources)(const char* model_path, const char* cache_dir,
                                  uint32_t infer_mode) = nullptr;
  int32_t (*releaseSegmentManager)() = nullptr;
  void (*destroyBackgroundProcessLock)() = nullptr;
};

// The entries in use, each resolved (never null). Any thread.
VideoProcessingSeams CurrentVideoProcessingSeams();
// Installs `seams` (kept by pointer; null restores the pending entries).
// Not while a module is processing frames.
void SetVideoProcessingSeams(const VideoProcessingSeams* seams);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_PENDING_H
