/*
 * Keeps a single model manager for the process behind a read-write lock and runs each instance's
 * inference through it, into a mask buffer that the instance owns. An instance needs Init before
 * Process, and LoadSegResources must have installed a manager by then; the two may come in either
 * order.
 */
#include "video_engine/video_processing/background_segment_apple.h"

#include <cstring>
#include <new>

#include "support/thread/rtc_lock.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_processing/mnn_manager_apple.h"
#include "video_engine/video_processing/mrt_file_system.h"

namespace oxe_engine {

namespace {

// Allocated once and not deleted here, so the lock stays usable for callers that run during static
// destruction.
rtc_thread::RwLock& SegRegistryLock() {
  static rtc_thread::RwLock* lock = new rtc_thread::RwLock;
  return *lock;
}

MNNManagerApple* g_seg_manager = nullptr;  // under SegRegistryLock()

}  // namespace

int32_t LoadSegResources(const char* modelPath, const char* cacheDirectory, int32_t mode) {
  rtc_thread::ExclusiveHold hold(SegRegistryLock());
  if (g_seg_manager != nullptr) return 0;
  MNNManagerApple* manager = new (std::nothrow) MNNManagerApple;
  if (manager == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[BGSegment] mnn instance new failed!");
    return -1;
  }
  // Published before Init, yet no reader meets it half initialised: the exclusive hold lasts until
  // Init has returned.
  g_seg_manager = manager;
  if (manager->Init(modelPath, cacheDirectory, mode) != kSegOk) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[BGSegment] mnn init failed!");
    return -1;
  }
  return 0;
}

void UnloadSegResources() {
  rtc_thread::ExclusiveHold hold(SegRegistryLock());
  delete g_seg_manager;
  g_seg_manager = nullptr;
}

int32_t GetSegAlgoInfo(std::string* name, std::string* version) {
  rtc_thread::SharedHold hold(SegRegistryLock());
  return g_seg_manager != nullptr ? g_seg_manager->GetAlgoInfo(name, version) : 0;
}

void SetMetalLibraryPath(const char* modelPath) {
  if (modelPath == nullptr) return;
  const std::string path(modelPath);
  const size_t slash = path.rfind('/');
  // "/a/b/net.bin" gives "/a/b"; a bare "net.bin" gives an empty path. The temporary string lives
  // until the call returns.
  MRTFileSystem::setLibraryPath(slash == std::string::npos ? "" : path.substr(0, slash).c_str());
}

void VisitSegManager(void (*visit)(void* context, MNNManagerApple* manager), void* context) {
  // `visit` runs inside the hold, so it must not load or unload, which would wait for this same
  // lock.
  rtc_thread::SharedHold hold(SegRegistryLock());
  visit(context, g_seg_manager);
}

BackgroundSegmentApple::~BackgroundSegmentApple() { delete[] m_segOutput; }

int32_t BackgroundSegmentApple::Init() {
  delete[] m_segOutput;
  m_segOutput = new (std::nothrow) float[kSegOutputFloats];
  if (m_segOutput == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "[BGSegment] m_segOutput alloc failed!");
    return -1;
  }
  std::memset(m_segOutput, 0, kSegOutputFloats * sizeof(float));
  return 0;
}

int32_t BackgroundSegmentApple::Process(const uint8_t* input, size_t inputBytes,
                                        const float** output, int32_t* width, int32_t* height) {
  rtc_thread::SharedHold hold(SegRegistryLock());
  if (g_seg_manager == nullptr || m_segOutput == nullptr) return -1;
  g_seg_manager->Process(input, inputBytes, kSegSide, kSegSide, m_segOutput, kSegOutputFloats);
  // The caller borrows the buffer: the next Process may overwrite it, and Init or destruction
  // frees it.
  if (output != nullptr) *output = m_segOutput;
  if (width != nullptr) *width = kSegSide;
  if (height != nullptr) *height = kSegSide;
  return 0;
}

}  // namespace oxe_engine
