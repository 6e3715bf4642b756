// Picture detectors used by the capturer and the decode channel to notice
// abnormal (black) pictures. VideoDetect is the interface; VideoDetectImpl
// owns the two detectors (kinds 0 and 1), switched on by default, and runs
// kind 0's checks on I420 pictures. The detectors hold no state: every check
// runs on the caller's thread and allocates nothing.
//
// Picture records come from capture and decoders: the checks refuse a null
// luma pointer and sizes that are not positive or are beyond
// kVideoDetectMaxSide, and read only inside the I420 picture that width
// and height describe (luma plane followed by the two quarter-size chroma
// planes, rows without gaps).
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_DETECT_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_DETECT_H

#include <cstdint>

namespace oxe_engine {

// Detector kinds.
constexpr int32_t kVideoDetectAbnormal = 0;
constexpr int32_t kVideoDetectSecond = 1;
// Only pictures of this kind are examined.
constexpr int32_t kVideoDetectPictureI420 = 0;
// Largest picture side examined.
constexpr int32_t kVideoDetectMaxSide = 16384;
// Sample count of BlackDetectEx that asks for the full darkness measure.
constexpr int32_t kVideoDetectFullMeasure = -1;

struct VideoDetectConfig {
  int32_t detectType = 0;
  int32_t enable = 0;
};

struct VideoDetectPicture {
  int32_t width = 0;
  int32_t height = 0;
  const uint8_t* data = nullptr;  // I420, rows without gaps
  int32_t videoType = 0;
};

class VideoDetect {
 public:
  virtual ~VideoDetect() {}
  virtual void SetDetectType(const VideoDetectConfig& config) = 0;
  // Blur test: reports nothing (null) in this engine.
  virtual void* BlurredDetect(const VideoDetectPicture& picture) = 0;
  // Nonzero when the picture is judged black.
  virtual int32_t BlackDetect(const VideoDetectPicture& picture) = 0;
  // The sampled form: `samples` random luma positions (kVideoDetectFullMeasure
  // for the full darkness measure; 0 or below otherwise: not black).
  virtual int32_t BlackDetectEx(const VideoDetectPicture& picture, int32_t samples) = 0;
};

// Detector of kind 0: the abnormal-picture checks.
class VideoDetectorStub0 {
 public:
  void* BlurredDetect(const VideoDetectPicture& picture);
  // 1 when the picture is uniform and its darkness measure is above 0.95.
  int32_t BlackDetect(const VideoDetectPicture& picture);
  // 1 when more than 95 % of `samples` random luma samples are 0.
  int32_t BlackDetectSampled(const VideoDetectPicture& picture, int32_t samples);
  // The darkness measure of the luma plane (exposed for tests).
  static double DarknessMeasure(const uint8_t* luma, int32_t width, int32_t height);
};

// Detector of kind 1: no checks of its own.
class VideoDetectorStub1 {};

// The render manager calls this when it is released; nothing to do.
int32_t VideoDetectRelease();

class VideoDetectImpl : public VideoDetect {
 public:
  VideoDetectImpl();
  ~VideoDetectImpl() override;
  VideoDetectImpl(const VideoDetectImpl&) = delete;
  VideoDetectImpl& operator=(const VideoDetectImpl&) = delete;

  // Enabling makes the detector of that kind when absent, disabling deletes
  // it; other kinds are ignored.
  void SetDetectType(const VideoDetectConfig& config) override;
  void* BlurredDetect(const VideoDetectPicture& picture) override;
  int32_t BlackDetect(const VideoDetectPicture& picture) override;
  int32_t BlackDetectEx(const VideoDetectPicture& picture, int32_t samples) override;

  bool HasDetector(int32_t kind) const;

 private:
  VideoDetectorStub0* m_AbnormalDection;
  VideoDetectorStub1* detector1_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIDEO_DETECT_H
