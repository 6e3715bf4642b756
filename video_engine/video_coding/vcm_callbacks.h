// Interfaces through which the send side's media optimisation and its
// protection methods reach their owners. The coding module implements
// VCMEncoderSettingCallback and forwards each call to its encoder; the
// encoder object registers a VCMQMSettingsCallback for the quality-mode
// settings.
#ifndef VIDEO_ENGINE_VIDEO_CODING_VCM_CALLBACKS_H
#define VIDEO_ENGINE_VIDEO_CODING_VCM_CALLBACKS_H

#include <cstdint>

namespace oxe_engine {

class VCMEncoderSettingCallback {
 public:
  // 1: a short key-frame period for low bit rates; 0: the codec's own.
  virtual int32_t SetKeyFramePeriodAtLowBitrate(int32_t enable) = 0;
  // 1: high coding quality for low bit rates; 0: the codec's own.
  virtual int32_t SetCodecHighQuality(int32_t enable) = 0;
  virtual int32_t GetEncResizeResolution(uint32_t width, uint32_t height, uint32_t resizeTimes,
                                         uint32_t* outWidth, uint32_t* outHeight) = 0;
  virtual ~VCMEncoderSettingCallback() = default;
};

class VCMQMSettingsCallback {
 public:
  virtual int32_t SetVideoQMSettings(uint32_t frameRate, uint32_t width, uint32_t height) = 0;
  virtual ~VCMQMSettingsCallback() = default;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_VCM_CALLBACKS_H
