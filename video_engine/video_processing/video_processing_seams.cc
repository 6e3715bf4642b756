/*
 * Connects the video module to the Metal effects, the background process and the segmentation
 * resources through a table of function pointers. Small adapters give the concrete classes the
 * module's interfaces and own the objects they wrap. CurrentVideoProcessingSeams fills a table
 * with the default entries, then replaces those for which the installed table has a non-null
 * field. The installed table is shared as a bare atomic pointer, so its owner must keep it alive
 * until another table or null is set.
 */
#include "video_engine/video_processing/video_processing_seams.h"

#include <atomic>
#include <new>
#include <string>

#include "video_engine/video_processing/background_process.h"
#include "video_engine/video_processing/background_segment_apple.h"
#include "video_engine/video_processing/metal_brightening.h"
#include "video_engine/video_processing/metal_facebeauty.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

// The module's view of a GPU wrapper: Init and Process in place.
template <typename Wrapper>
class WrappedEffect : public PixelBufferEffect {
 public:
  // Takes ownership of `wrapper`, which must not be null, because Init and Process use it without
  // a check.
  explicit WrappedEffect(Wrapper* wrapper) : wrapper_(wrapper) {}
  ~WrappedEffect() override { delete wrapper_; }
  int32_t Init() override { return wrapper_->Init(); }
  void Process(PixelBufferFrame& frame) override { wrapper_->Process(frame); }

 private:
  Wrapper* wrapper_;
};

template <typename Wrapper>
PixelBufferEffect* Wrap(Wrapper* wrapper) {
  // A failed Create passes through as null, so the module sees a single failure signal whether the
  // wrapper or its adapter could not be made. When the adapter cannot be allocated, the wrapper is
  // deleted here because nothing else holds it.
  if (wrapper == nullptr) return nullptr;
  PixelBufferEffect* effect = new (std::nothrow) WrappedEffect<Wrapper>(wrapper);
  if (effect == nullptr) delete wrapper;
  return effect;
}

PixelBufferEffect* DefaultCreateFaceBeauty() { return Wrap(MetalFaceBeautyWrapper::Create()); }
PixelBufferEffect* DefaultCreateBrightening() { return Wrap(MetalBrighteningWrapper::Create()); }

// Holds the process by value, so deleting the adapter through the BackgroundProcessor interface
// also destroys the process.
class WrappedBackground : public BackgroundProcessor {
 public:
  explicit WrappedBackground(uint64_t stream_id) : process_(stream_id) {}
  int32_t InitFixedPara() override { return process_.InitFixedPara(); }
  int32_t ProcessFrame(PixelBufferFrame& frame, int32_t mode, const char* file_path) override {
    return process_.ProcessFrame(frame, mode, file_path);
  }

 private:
  BackgroundProcess process_;
};

BackgroundProcessor* DefaultCreateBackgroundProcess(uint64_t stream_id) {
  // Returns null when memory for the adapter runs out; otherwise the caller owns the result.
  return new (std::nothrow) WrappedBackground(stream_id);
}

bool DefaultSegAlgoInfo(const char** engine_name, const char** version) {
  // The caller copies the strings at once; one pair per thread keeps
  // concurrent callers apart.
  thread_local std::string name;
  thread_local std::string algo_version;
  if (GetSegAlgoInfo(&name, &algo_version) != 1) return false;
  // These pointers lead into the thread's own strings: the next call on this thread may overwrite
  // them, and they dangle once the thread ends. Either out-pointer may be null.
  if (engine_name != nullptr) *engine_name = name.c_str();
  if (version != nullptr) *version = algo_version.c_str();
  return true;
}

int32_t DefaultLoadSegmentResources(const char* model_path, const char* cache_dir,
                                    uint32_t infer_mode) {
  // Every non-zero load result becomes kVpmGeneralError, so the loader's own code does not reach
  // the caller.
  return LoadSegResources(model_path, cache_dir, static_cast<int32_t>(infer_mode)) == 0
             ? kVpmOk
             : kVpmGeneralError;
}

int32_t DefaultReleaseSegmentManager() {
  UnloadSegResources();
  return kVpmOk;
}

// The segmentation registry's lock is a process-wide object that lives as
// long as the process: there is nothing to destroy.
void DefaultDestroyBackgroundProcessLock() {}

std::atomic<const VideoProcessingSeams*> g_installed_seams{nullptr};

}  // namespace

VideoProcessingSeams CurrentVideoProcessingSeams() {
  VideoProcessingSeams seams;
  seams.createFaceBeauty = DefaultCreateFaceBeauty;
  seams.createBrightening = DefaultCreateBrightening;
  seams.createBackgroundProcess = DefaultCreateBackgroundProcess;
  seams.segAlgoInfo = DefaultSegAlgoInfo;
  seams.loadSegmentResources = DefaultLoadSegmentResources;
  seams.releaseSegmentManager = DefaultReleaseSegmentManager;
  seams.destroyBackgroundProcessLock = DefaultDestroyBackgroundProcessLock;
  // Acquire matches the release store in SetVideoProcessingSeams, so a reader that sees the
  // pointer also sees the fields written before it was installed.
  const VideoProcessingSeams* installed = g_installed_seams.load(std::memory_order_acquire);
  if (installed == nullptr) return seams;
  if (installed->createFaceBeauty != nullptr) seams.createFaceBeauty = installed->createFaceBeauty;
  if (installed->createBrightening != nullptr) {
    seams.createBrightening = installed->createBrightening;
  }
  if (installed->createBackgroundProcess != nullptr) {
    seams.createBackgroundProcess = installed->createBackgroundProcess;
  }
  if (installed->segAlgoInfo != nullptr) seams.segAlgoInfo = installed->segAlgoInfo;
  if (installed->loadSegmentResources != nullptr) {
    seams.loadSegmentResources = installed->loadSegmentResources;
  }
  if (installed->releaseSegmentManager != nullptr) {
    seams.releaseSegmentManager = installed->releaseSegmentManager;
  }
  if (installed->destroyBackgroundProcessLock != nullptr) {
    seams.destroyBackgroundProcessLock = installed->destroyBackgroundProcessLock;
  }
  return seams;
}

void SetVideoProcessingSeams(const VideoProcessingSeams* seams) {
  g_installed_seams.store(seams, std::memory_order_release);
}

}  // namespace oxe_engine
