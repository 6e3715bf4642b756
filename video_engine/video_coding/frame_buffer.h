// The receive path's frame buffer: an encoded frame (VCMEncodedFrame) with
// its session record. The coding module wraps every frame it decodes in one
// that shares the received image's bytes: it never owns them unless a
// repair (the parameter-set prefix of the generic decoder) makes it grow its
// own buffer, which it then frees.
#ifndef VIDEO_ENGINE_VIDEO_CODING_FRAME_BUFFER_H
#define VIDEO_ENGINE_VIDEO_CODING_FRAME_BUFFER_H

#include <cstdint>

#include "video_engine/video_coding/encoded_frame.h"
#include "video_engine/video_coding/session_info.h"

namespace oxe_engine {

class VCMFrameBuffer : public VCMEncodedFrame {
 public:
  VCMFrameBuffer() = default;
  // Shares `image`'s bytes: `_length` and `_size` are the image's (a length
  // beyond the image's size is cut to it, so no reader runs past the bytes
  // that exist).
  explicit VCMFrameBuffer(const EncodedImage& image);
  ~VCMFrameBuffer() override { session_.Reset(); }

  void Reset() override;
  // Wraps another received image in this frame buffer (the decode path
  // reuses one per module). Answers false, changing nothing, while the
  // frame owns a buffer of its own: it must then be replaced instead.
  bool Rewrap(const EncodedImage& image);
  const VCMSessionInfo& Session() const { return session_; }

 private:
  VCMSessionInfo session_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_FRAME_BUFFER_H
