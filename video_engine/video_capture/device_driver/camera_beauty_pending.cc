/*
 * Answers each request for a beauty process with null and the unavailable code, ignoring size,
 * output and context; the result pointer may be null.
 */
#include "video_engine/video_capture/device_driver/camera_beauty_pending.h"

namespace oxe_engine {

CameraBeautyProcess* CreateCameraBeautyProcess(int32_t width, int32_t height,
                                               CameraBeautyOutput output, void* context,
                                               int32_t* result) {
  (void)width;
  (void)height;
  (void)output;
  (void)context;
  if (result != nullptr) *result = kCameraBeautyUnavailable;
  return nullptr;
}

}  // namespace oxe_engine
