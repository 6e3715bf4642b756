// The process-wide settings behind virtual_camera_api.h, as the camera
// session and the render module read them: which source a capture session
// takes when it starts (and whether it then runs in real time or is
// stepped), and which render target a window has.
//
// All functions may be called from any thread.
#ifndef PLATFORM_CAMERA_VIRTUAL_CAMERA_H
#define PLATFORM_CAMERA_VIRTUAL_CAMERA_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/camera/virtual_camera_api.h"

namespace platform {
namespace camera {

class CameraCaptureSession;

// What a capture session takes when it starts.
struct VirtualCameraSetting {
  bool y4m = false;  // a Y4M file at `path`, else the fill callback
  std::string path;
  VCAMERA_FILL_FUNC fill = nullptr;
  void* user = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  double fps = 0.0;
  bool step = false;  // frames only on VCAMERA_StepFrames
};

// The setting for a camera (its own, else the one for every camera); false
// when there is none.
bool VirtualCameraSettingFor(const std::string& cameraId, VirtualCameraSetting* out);
// A session that took a setting and runs (stepped or real time), and its end.
void VirtualCameraSessionStarted(const std::shared_ptr<CameraCaptureSession>& session);
void VirtualCameraSessionStopped(const CameraCaptureSession* session);

// Calls the fill callback with the guard that keeps it from re-entering the
// settings (see the API header).
int32_t VirtualCameraFill(VCAMERA_FILL_FUNC fill, void* user, const char* cameraId,
                          uint32_t frameIndex, int64_t captureUs, VCAMERA_I420* picture);

// One window's render target: the program's callback and/or a Y4M file.
class VirtualRenderTarget {
 public:
  explicit VirtualRenderTarget(void* window) : window_(window) {}
  ~VirtualRenderTarget();
  VirtualRenderTarget(const VirtualRenderTarget&) = delete;
  VirtualRenderTarget& operator=(const VirtualRenderTarget&) = delete;

  // Both wait for a present in progress, so the old callback's data may be
  // freed once they return.
  void SetCallback(VCAMERA_RENDER_FUNC render, void* user);
  // Null path: closes the current file.
  void SetY4m(const char* path, int32_t fps);
  // After Close nothing more is presented (the window is going).
  void Close();

  // A presented picture (I420, `picture` read during the call only).
  void Present(uint32_t streamId, const VCAMERA_I420& picture, int64_t presentUs);

  uint64_t presented() const { return presented_.load(); }
  uint64_t written() const { return written_.load(); }
  uint64_t skipped() const { return skipped_.load(); }

 private:
  void WriteY4mLocked(const VCAMERA_I420& picture);
  void CloseFileLocked();

  void* const window_;
  std::mutex present_;  // one present (and its callback) at a time
  bool closed_ = false;
  VCAMERA_RENDER_FUNC render_ = nullptr;
  void* user_ = nullptr;
  std::string path_;
  int32_t fps_ = 30;
  FILE* file_ = nullptr;
  bool failed_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::atomic<uint64_t> presented_{0};
  std::atomic<uint64_t> written_{0};
  std::atomic<uint64_t> skipped_{0};
};

// The target of a window made by VCAMERA_CreateWindow, or null for any
// other handle.
std::shared_ptr<VirtualRenderTarget> VirtualRenderTargetFor(const void* window);

}  // namespace camera
}  // namespace platform

#endif  // PLATFORM_CAMERA_VIRTUAL_CAMERA_H
