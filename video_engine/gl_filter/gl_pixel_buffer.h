// Reads a finished framebuffer of the camera's GL chain back into memory,
// on the GL thread with the context current.
//
// With OpenGL ES 3 (readPixels) the pixels go into one of two pixel-pack
// buffers and the other one, filled by the previous call, is mapped and
// answered: glReadPixels need not wait for the drawing, at the price of one
// frame of latency (the first call after construction or resetFirstFrame
// answers nothing). The mapped bytes stay valid until the next readPixels
// or the destruction. With OpenGL ES 2 (readPixelsDirect) the pixels are
// read into memory of our own at once.
//
// Either way the bytes are width x height RGBA pixels, rows packed, in GL
// order (bottom row first): for the packing filter's framebuffer the first
// width x height x 3 / 2 bytes are the NV12 frame.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_PIXEL_BUFFER_H
#define VIDEO_ENGINE_GL_FILTER_GL_PIXEL_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace oxe_engine {

constexpr int32_t kGLPixelPackBuffers = 2;

class GLPixelBuffer {
 public:
  // Makes the two pixel-pack buffers of stride x height bytes (stride:
  // width x 4 rounded up to a multiple of 128) when the current context is
  // OpenGL ES 3. GL thread.
  GLPixelBuffer(int32_t width, int32_t height);
  ~GLPixelBuffer();
  GLPixelBuffer(const GLPixelBuffer&) = delete;
  GLPixelBuffer& operator=(const GLPixelBuffer&) = delete;

  // OpenGL ES 3: reads `framebuffer` and answers the previous call's
  // pixels (null on the first frame, without pixel-pack buffers, or when
  // mapping fails).
  const uint8_t* readPixels(uint32_t framebuffer);
  // OpenGL ES 2 (works on 3 too): answers this framebuffer's pixels, null
  // when the memory cannot be allocated.
  const uint8_t* readPixelsDirect(uint32_t framebuffer);
  // Non-zero: the next readPixels answers nothing (beauty switched on).
  void resetFirstFrame(int32_t flag);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t stride() const { return stride_; }
  // Bytes answered by readPixels (the pixel-pack buffer's size) and by
  // readPixelsDirect.
  size_t packBufferBytes() const { return pack_size_; }
  size_t directBytes() const;
  int32_t frameCounter() const { return frame_counter_; }

 private:
  void unmap();

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pack_count_ = 0;
  uint32_t pack_buffers_[kGLPixelPackBuffers] = {};
  int32_t frame_counter_ = 0;
  size_t pack_size_ = 0;
  bool first_frame_ = true;
  int32_t stride_ = 0;
  uint8_t* cpu_buffer_ = nullptr;
  // The pixel-pack buffer whose bytes were answered last, -1 for none.
  int32_t mapped_ = -1;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_PIXEL_BUFFER_H
