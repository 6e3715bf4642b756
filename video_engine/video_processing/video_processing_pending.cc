/*
 * Builds the table of function pointers through which the video module reaches its effects,
 * background processing and segmentation, with default entries that report failure or do nothing.
 * CurrentVideoProcessingSeams starts from these defaults and overlays each non-null field of the
 * table last passed to SetVideoProcessingSeams. Both functions share one atomic pointer to the
 * caller's table, so that table must stay alive while it is installed. The result is a copy made
 * at call time and does not follow a later installation.
 */
#include "video_engine/video_processing/video_processing_pending.h"

#include <atomic>

#include "video_engine/video_processing/video_processing_errors.h"

namespace oxe_engine {

namespace {

PixelBufferEffect* PendingCreateFaceBeauty() { return nullptr; }
PixelBufferEffect* PendingCreateBrightening() { return nullptr; }
BackgroundProcessor* PendingCreateBackgroundProcess(uint64_t) { return nullptr; }
// Both out-pointers are left untouched, so a caller has to check the result before it reads either
// string.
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
  seams.createFaceBeauty = PendingCreateFaceBeauty;
  seams.createBrightening = PendingCreateBrightening;
  seams.createBackgroundProcess = PendingCreateBackgroundProcess;
  seams.segAlgoInfo = PendingSegAlgoInfo;
  seams.loadSegmentResources = PendingLoadSegmentResources;
  seams.releaseSegmentManager = PendingReleaseSegmentManager;
  seams.destroyBackgroundProcessLock = PendingDestroyBackgroundProcessLock;
  // The acquire pairs with the release in SetVideoProcessingSeams: fields filled in before the
  // table was installed are visible to the thread that reads them here.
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
