// The person-segmentation model of the virtual background: one inference
// interpreter over the model file, a CPU session made at once and, unless the
// inference mode says CPU only, a GPU session built on a loader thread and
// switched to when ready; the session's tensors bound by name (the picture
// input "in1", the two masks "out1" and "out2", and the recurrent feature
// pairs "in<k+2>" / "out<k+3>" whose outputs feed the next inference); and the
// model's version from "version.xml" beside it.
//
// The model is outside input, so its tensors are checked against the
// buffers the background process hands over: in1 must hold 3 x 192 x 192
// values (the 110,592 input bytes), out1 and out2 36,864 values each (the
// two mask planes), and each feature output as many values as its input; a
// model that does not match is refused when its tensors are bound.
//
// Threads: loading and unloading on the engine's API thread, inference on
// the capturer's thread, the GPU session on the loader thread. The lock
// serialises binding (from Init and the loader thread), inference and the
// release of sessions, so the switch to the GPU session never happens inside
// an inference; DeInit joins the loader thread before anything is released.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_MNN_MANAGER_APPLE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_MNN_MANAGER_APPLE_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "video_engine/video_processing/inference_engine.h"
#include "video_engine/video_processing/segment_model_info.h"

namespace oxe_engine {

class ThreadWrapper;

constexpr int32_t kSegOk = 0;
constexpr int32_t kSegFailed = -1;

// Inference modes: CPU only; the others build the GPU session as well.
constexpr int32_t kSegModeCpuOnly = 0x20;

// Sizes the background process works with.
constexpr int32_t kSegSide = 192;
constexpr size_t kSegInputBytes = 3 * kSegSide * kSegSide;  // 110,592
constexpr size_t kSegMaskFloats = kSegSide * kSegSide;      // 36,864 per mask
constexpr int32_t kSegMaxFeatures = 20;

class MNNManagerApple {
 public:
  MNNManagerApple();
  // Runs DeInit.
  ~MNNManagerApple();
  MNNManagerApple(const MNNManagerApple&) = delete;
  MNNManagerApple& operator=(const MNNManagerApple&) = delete;

  // Interpreter, CPU session and tensors, the loader thread (unless
  // `mode` is kSegModeCpuOnly) and the version information: kSegOk, or
  // kSegFailed (null argument, model not readable, CPU session not built,
  // tensors missing or of the wrong size).
  int32_t Init(const char* modelPath, const char* cacheDirectory, int32_t mode);
  // Binds `session`'s tensors and makes it the active one.
  int32_t GetIO(seg_infer::Session* session);
  // One inference of `input` (kSegInputBytes planar R, G, B bytes) into
  // `output` (2 x kSegMaskFloats floats): kSegOk or kSegFailed. Width and
  // height are not consulted: the model's shape decides.
  int32_t Process(const uint8_t* input, size_t inputBytes, int32_t width, int32_t height,
                  float* output, size_t outputFloats);
  // Joins the loader thread, then releases tensors, sessions and the
  // interpreter: kSegOk, or kSegFailed when the thread cannot be joined.
  int32_t DeInit();
  // 0 without version information; else 1 with the name "mnn" and the
  // model's version.
  int32_t GetAlgoInfo(std::string* name, std::string* version) const;

  // Views for tests and traces.
  int32_t FeatureCount() const { return featureCount_; }
  bool HasLoaderThread() const { return loaderThread_ != nullptr; }
  bool OnGpuSession();
  const std::string& CacheFilePath() const { return cacheFilePath_; }
  int32_t ModelWidth() const { return modelWidth_; }
  int32_t ModelHeight() const { return modelHeight_; }
  const std::string& ModelUpdateTime() const { return modelUpdateTime_; }
  // The host values the next inference feeds into feature input k.
  float FeatureValue(int32_t k, size_t i);

 private:
  static bool LoadThreadRun(void* self);
  void LoadThreadProcess();
  int32_t GetFeatureIO();
  int32_t InputProcess(const uint8_t* input, size_t inputBytes);
  int32_t OutputProcess(float* output, size_t outputFloats);
  int32_t CopyMask(seg_infer::Tensor* tensor, float* output, const char* what);
  void ReleaseHostTensors();

  seg_infer::Interpreter* interpreter_ = nullptr;
  seg_infer::Session* cpuSession_ = nullptr;
  seg_infer::Session* gpuSession_ = nullptr;
  seg_infer::Session* activeSession_ = nullptr;
  seg_infer::Tensor* inputTensor_ = nullptr;
  seg_infer::Tensor* hostInputTensor_ = nullptr;
  seg_infer::Tensor* outputTensors_[2] = {nullptr, nullptr};
  seg_infer::Tensor* hostOutputTensors_[2] = {nullptr, nullptr};  // made once per binding
  seg_infer::Tensor* featureInputs_[kSegMaxFeatures] = {};
  seg_infer::Tensor* hostFeatureTensors_[kSegMaxFeatures] = {};
  seg_infer::Tensor* featureOutputs_[kSegMaxFeatures] = {};
  int32_t featureCount_ = 0;
  ThreadWrapper* loaderThread_ = nullptr;
  std::mutex lock_;
  std::string cacheFilePath_;
  std::string modelVersion_;
  std::string modelUpdateTime_;
  int32_t modelWidth_ = 0;
  int32_t modelHeight_ = 0;
  SegmentModelInfo modelInfo_;
  seg_infer::BackendConfig cpuBackendConfig_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_MNN_MANAGER_APPLE_H
