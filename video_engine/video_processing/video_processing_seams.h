// The entries through which the video processing module reaches the GPU
// passes and the segmentation model: the face-beauty and brightening
// wrappers (MetalFaceBeautyWrapper, MetalBrighteningWrapper), the
// background process (BackgroundProcess) and the segmentation manager's
// statics (GetSegAlgoInfo, LoadSegResources, UnloadSegResources).
//
// Without a GPU device the wrappers fail their initialisation and the
// module answers as it does for a missing object; without a loaded model
// the background process answers -1 for each frame.
//
// Tests install their own entries through SetVideoProcessingSeams to drive
// the module's creation, failure and deletion paths.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_SEAMS_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_SEAMS_H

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
// field name; an entry left null takes the default one.
struct VideoProcessingSeams {
  // Null when no wrapper can be made.
  PixelBufferEffect* (*createFaceBeauty)() = nullptr;
  PixelBufferEffect* (*createBrightening)() = nullptr;
  BackgroundProcessor* (*createBackgroundProcess)(uint64_t stream_id) = nullptr;
  // True with the inference engine's name and the algorithm version when a
  // segmentation model is loaded (the strings stay valid on the calling
  // thread until its next call).
  bool (*segAlgoInfo)(const char** engine_name, const char** version) = nullptr;
  // 0 when the segmentation model was loaded.
  int32_t (*loadSegmentResources)(const char* model_path, const char* cache_dir,
                                  uint32_t infer_mode) = nullptr;
  int32_t (*releaseSegmentManager)() = nullptr;
  void (*destroyBackgroundProcessLock)() = nullptr;
};

// The entries in use, each resolved (never null). Any thread.
VideoProcessingSeams CurrentVideoProcessingSeams();
// Installs `seams` (kept by pointer; null restores the default entries).
// Not while a module is processing frames.
void SetVideoProcessingSeams(const VideoProcessingSeams* seams);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_SEAMS_H
