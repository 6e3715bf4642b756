// The process-wide segmentation model and the small segmentation instance
// the background process runs it through.
//
// LoadSegResources installs one model manager (a second load while one
// exists keeps the first); UnloadSegResources deletes it. Inference through
// BackgroundSegmentApple uses whatever manager is installed at each call,
// under a shared hold of the registry lock, and unloading takes that lock
// exclusively: an unload waits for a running inference to end, and an
// inference never sees a manager being deleted.
//
// Threads: loading and unloading on the engine's API thread, inference on
// the capturer's thread.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_BACKGROUND_SEGMENT_APPLE_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_BACKGROUND_SEGMENT_APPLE_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace oxe_engine {

class MNNManagerApple;

// 0 when a manager exists already or was made and initialised; -1 (traced)
// when it could not be allocated or initialised (a manager that failed its
// initialisation stays installed and never infers).
int32_t LoadSegResources(const char* modelPath, const char* cacheDirectory, int32_t mode);
// Deletes the manager (after any running inference); nothing without one.
void UnloadSegResources();
// 0 without a manager or version information; 1 with the name and version.
int32_t GetSegAlgoInfo(std::string* name, std::string* version);
// Stores the directory of `modelPath` (without its last component) for
// other users of the segmentation resources.
void SetMetalLibraryPath(const char* modelPath);
// Runs `visit` with the installed manager (or null) under the registry's
// shared hold (tests and benchmarks).
void VisitSegManager(void (*visit)(void* context, MNNManagerApple* manager), void* context);

// Mask planes of one inference: two planes of 192 x 192 floats.
constexpr size_t kSegOutputFloats = 2 * 192 * 192;

class BackgroundSegmentApple {
 public:
  BackgroundSegmentApple() = default;
  ~BackgroundSegmentApple();
  BackgroundSegmentApple(const BackgroundSegmentApple&) = delete;
  BackgroundSegmentApple& operator=(const BackgroundSegmentApple&) = delete;

  // Allocates the zeroed mask buffer: 0, or -1 (traced).
  int32_t Init();
  // Segments `input` (192 x 192 x 3 planar R, G, B bytes, `inputBytes`
  // long): -1 without an installed manager or mask buffer; else 0 with the
  // mask buffer and its plane size (a failed inference leaves the previous
  // masks, zero before the first).
  int32_t Process(const uint8_t* input, size_t inputBytes, const float** output, int32_t* width,
                  int32_t* height);

 private:
  float* m_segOutput = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_BACKGROUND_SEGMENT_APPLE_H
