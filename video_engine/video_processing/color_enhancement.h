// Colour enhancement and denoising of captured frames. Both are switches
// of the processing module that leave the picture as it is on this
// platform: colour enhancement checks the frame, the denoiser only marks
// that denoising is on.
#ifndef VIDEO_ENGINE_VIDEO_PROCESSING_COLOR_ENHANCEMENT_H
#define VIDEO_ENGINE_VIDEO_PROCESSING_COLOR_ENHANCEMENT_H

#include <cstdint>

namespace oxe_engine {

// kVpmOk with the frame unchanged; kVpmGeneralError for a null buffer
// ("Null frame pointer") or a zero size ("Invalid frame size").
int32_t ColorEnhancement(uint8_t* frame, uint32_t width, uint32_t height);

class VPMDenoising {
 public:
  virtual ~VPMDenoising() {}
  // Writes 0 into both outputs (null pointers are skipped).
  virtual void GetInfo(int32_t* first, int32_t* second);
  void Reset() { frames_ = 0; }
  void Enable() {}
  // kVpmOk; the frame is not changed.
  int32_t ProcessFrame(uint8_t* frame, uint32_t width, uint32_t height);

 private:
  uint32_t frames_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_PROCESSING_COLOR_ENHANCEMENT_H
