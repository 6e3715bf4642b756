// The camera session's seam to the GL beauty process (the GL camera process
// with its face-beauty and RGBA-to-NV12 filters on their own GL thread).
// That process is built apart from the capture driver; until it is wired
// here, CreateCameraBeautyProcess answers "not available" and the camera
// session sends every frame the traditional way, unbeautified.
//
// The contract the camera session relies on: ProcessFrame copies the bytes
// it is given (the caller's buffer is valid only during the call) and drops
// frames when more than two are waiting; each processed frame comes back on
// the process's GL thread through the output function as NV12 bytes of the
// size it was made for; RequestStop ends the thread, after which IsStopped
// answers true and the object may be deleted.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_CAMERA_BEAUTY_PENDING_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_CAMERA_BEAUTY_PENDING_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kCameraBeautyOk = 0;
// The GL beauty process is not available in this build.
constexpr int32_t kCameraBeautyUnavailable = -7001;

// Called on the GL thread with the processed NV12 picture (valid during the
// call).
typedef void (*CameraBeautyOutput)(void* context, const uint8_t* pixels, int32_t width,
                                   int32_t height);

class CameraBeautyProcess {
 public:
  virtual ~CameraBeautyProcess() {}
  virtual int32_t ProcessFrame(const uint8_t* data, int32_t width, int32_t height,
                               int32_t size) = 0;
  virtual void RequestStop() = 0;
  virtual bool IsStopped() = 0;
};

// A running beauty process for width x height frames, or null with
// *result = kCameraBeautyUnavailable.
CameraBeautyProcess* CreateCameraBeautyProcess(int32_t width, int32_t height,
                                               CameraBeautyOutput output, void* context,
                                               int32_t* result);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_CAMERA_BEAUTY_PENDING_H
