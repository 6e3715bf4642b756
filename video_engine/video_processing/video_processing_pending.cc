#include "video_engine/video_processing/video_processing_pending.h"

#include <atomic>
#include <new>

#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

// Keeps the frame-rate settings the way the decimator does (target capped
// by the maximum, 0 refused) but never drops a frame: temporal decimation
// waits for the decimator itself.
class PassThroughDecimator : public FrameDecimator {
 public:
  void Reset() override {
    target_ = kVpmDefaultFrameRate;
    maximum_ = kVpmDefaultFrameRate;
  }
  void EnableTemporalDecimation(bool) override {}
  int32_t SetMaxFrameRate(uint32_t frame_rate) override {
    if (frame_rate == 0) return kVpmParameterError;
    maximum_ = frame_rate;
    if (target_ > maximum_) target_ = maximum_;
    return kVpmOk;
  }
  int32_t SetTargetFrameRate(uint32_t frame_rate) override {
    if (frame_rate == 0) return kVpmParameterError;
    target_ = frame_rate < maximum_ ? frame_rate : maximum_;
    return kVpmOk;
  }
  void UpdateIncomingFrameRate() override {}
  int32_t DropFrameNew() override { return 0; }
  uint32_t DecimatedFrameRate() override { return target_; }
  uint32_t TargetFrameRate() override { return target_; }

 private:
  uint32_t target_ = kVpmDefaultFrameRate;
  uint32_t maximum_ = kVpmDefaultFrameRate;
};

FrameDecimator* PendingCreateDecimator(int32_t) { return new (std::nothrow) PassThroughDecimator; }
PixelBufferEffect* PendingCreateFaceBeauty() { return nullptr; }
PixelBufferEffect* PendingCreateBrightening() { return nullptr; }
BackgroundProcessor* PendingCreateBackgroundProcess(uint64_t) { return nullptr; }
bool PendingSegAlgoInfo(const char**, const char**) { return false; }
int32_t PendingLoadSegmentResources(const char*, const char*, uint32_t) {
  return kVpmGeneralError;
}
int32_t PendingReleaseSegmentManager() { return kVpmOk; }
void PendingDestroyBackgroundProcessLock() {}

std::atomic<const VideoProcessingSeams*> g_installed_seams{nullptr};

}  // namespace

VideoProcessingSeams CurrentVideoProcessingSeams() {
  VideoProcessingSeams seams;
  seams.createDecimator = PendingCreateDecimator;
  seams.createFaceBeauty = PendingCreateFaceBeauty;
  seams.createBrightening = PendingCreateBrightening;
  seams.createBackgroundProcess = PendingCreateBackgroundProcess;
  seams.segAlgoInfo = PendingSegAlgoInfo;
  seams.loadSegmentResources = PendingLoadSegmentResources;
  seams.releaseSegmentManager = PendingReleaseSegmentManager;
  seams.destroyBackgroundProcessLock = PendingDestroyBackgroundProcessLock;
  const VideoProcessingSeams* installed = g_installed_seams.load(std::memory_order_acquire);
  if (installed == nullptr) return seams;
  if (installed->createDecimator != nullptr) seams.createDecimator = installed->createDecimator;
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
