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
//   the segmentation resources answers kVpmGeneralError;
// - the temporal decimator (VPMVideoDecimator): the stand-in below keeps
//   the frame-rate settings but never drops a frame;
// - the capture source's control interface (ControlVideoSourceCallback),
//   declared here with the operations the frame preprocessor calls; the
//   capture records' declaration replaces this one when they land.
//
// Tests install their own entries through SetVideoProcessingSeams to drive
// the module's creation, failure and deletion paths.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_PENDING_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_VIDEO_PROCESSING_PENDING_H

#include <cstdint>

namespace oxe_engine {

class PixelBufferFrame;

// The capture source's control interface: the encoder side asks it for a
// capture size and frame rate and tells it the sizes it scales between.
// Implemented by the capture module; called with the module lock of the
// processing module held (the capture module takes only its own locks).
class ControlVideoSourceCallback {
 public:
  virtual ~ControlVideoSourceCallback() {}
  // Slot 1: no caller on this side.
  virtual void CVS_Reserved() {}
  // Slot 2: the encoder side asks for a capture size.
  virtual void CVS_RequestResolution(uint16_t source_id, uint32_t width, uint32_t height) {
    (void)source_id;
    (void)width;
    (void)height;
  }
  // Slot 3: the sizes the encoder side scales between.
  virtual void CVS_NotifySize(uint32_t source_width, uint32_t source_height,
                              uint32_t target_width, uint32_t target_height) {
    (void)source_width;
    (void)source_height;
    (void)target_width;
    (void)target_height;
  }
  // Slot 4: the frame rate the encoder side wants (0: no wish).
  virtual int32_t CVS_SetFrameRate(uint16_t source_id, uint32_t frame_rate) = 0;
};

// What the frame preprocessor uses of the temporal decimator.
class FrameDecimator {
 public:
  virtual ~FrameDecimator() {}
  virtual void Reset() = 0;
  virtual void EnableTemporalDecimation(bool enable) = 0;
  // kVpmParameterError for 0; else kVpmOk.
  virtual int32_t SetMaxFrameRate(uint32_t frame_rate) = 0;
  virtual int32_t SetTargetFrameRate(uint32_t frame_rate) = 0;
  // Records the arrival of a frame now.
  virtual void UpdateIncomingFrameRate() = 0;
  // 1: drop the frame that just arrived; 0: keep it.
  virtual int32_t DropFrameNew() = 0;
  virtual uint32_t DecimatedFrameRate() = 0;
  virtual uint32_t TargetFrameRate() = 0;
};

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
  // Never null from the pending entry (the stand-in decimator) unless the
  // allocation fails.
  FrameDecimator* (*createDecimator)(int32_t owner_tag) = nullptr;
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
