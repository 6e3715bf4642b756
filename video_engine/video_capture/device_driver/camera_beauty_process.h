// The camera session's beauty process: the GL camera process with a
// face-beauty and an RGBA-to-NV12 filter on its own GL thread, and the
// read-back of each processed frame there.
//
// The contract the camera session relies on: ProcessFrame copies the bytes
// it is given (the caller's buffer is valid only during the call) and drops
// frames when three are outstanding; each processed frame comes back on the
// process's GL thread through the output function as NV12 bytes of the size
// the process was made for (with OpenGL ES 3 one frame late, as the
// read-back overlaps the drawing); RequestStop queues the stop, after which
// IsStopped turns true once the GL thread released its objects, and the
// object may be deleted (deleting it earlier stops and joins the thread).
//
// Without OpenGL ES on this machine CreateCameraBeautyProcess answers
// kCameraBeautyUnavailable and the session sends frames unbeautified: a GL
// thread without a context would swallow every frame.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_CAMERA_BEAUTY_PROCESS_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_CAMERA_BEAUTY_PROCESS_H

#include <cstdint>

namespace oxe_engine {

constexpr int32_t kCameraBeautyOk = 0;
// No OpenGL ES here, or the process could not be made or started.
constexpr int32_t kCameraBeautyUnavailable = -7001;
// A size the process cannot take (zero, negative or odd).
constexpr int32_t kCameraBeautyBadSize = -7002;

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

// A running beauty process for width x height frames, or null with the
// reason in *result.
CameraBeautyProcess* CreateCameraBeautyProcess(int32_t width, int32_t height,
                                               CameraBeautyOutput output, void* context,
                                               int32_t* result);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_DEVICE_DRIVER_CAMERA_BEAUTY_PROCESS_H
