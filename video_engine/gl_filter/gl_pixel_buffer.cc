/*
 * Reads a framebuffer's RGBA pixels back to memory in one of two ways. readPixels alternates
 * between two pixel-pack buffers, starting a transfer into one and mapping the other, so its
 * result is one call old but the GPU is not waited for as long. readPixelsDirect copies the
 * current picture into ordinary memory and waits for it. Construction, both reads and, once pack
 * buffers exist, destruction need the GL context current.
 */
#include "video_engine/gl_filter/gl_pixel_buffer.h"

#include <GLES3/gl3.h>

#include <new>

#include "platform/graphics/gl_context.h"
#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

GLPixelBuffer::GLPixelBuffer(int32_t width, int32_t height) {
  // A refused size leaves the members at their initial values and creates no buffers.
  if (width < 1 || height < 1 || width > platform::graphics::kGlMaxTargetSide ||
      height > platform::graphics::kGlMaxTargetSide) {
    return;
  }
  width_ = width;
  height_ = height;
  // Rounds the row size up to a multiple of 128 bytes: width 100 needs 400 bytes, and 527 with the
  // low seven bits cleared is 512.
  stride_ = (width * 4 + 127) & ~127;
  pack_size_ = static_cast<size_t>(stride_) * static_cast<size_t>(height);
  // Pixel-pack buffers exist from OpenGL ES 3 on.
  if (platform::graphics::GlContextApiVersion(platform::graphics::GlContextCurrent()) < 3) return;
  pack_count_ = kGLPixelPackBuffers;
  glGenBuffers(pack_count_, pack_buffers_);
  for (int32_t i = 0; i < pack_count_; ++i) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[i]);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(pack_size_), nullptr,
                 GL_DYNAMIC_READ);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

GLPixelBuffer::~GLPixelBuffer() {
  if (pack_count_ > 0) {
    unmap();
    glDeleteBuffers(pack_count_, pack_buffers_);
  }
  delete[] cpu_buffer_;
  pack_count_ = 0;
  width_ = 0;
  height_ = 0;
}

size_t GLPixelBuffer::directBytes() const {
  return static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4;
}

void GLPixelBuffer::resetFirstFrame(int32_t flag) {
  // The next readPixels then answers null instead of handing out a picture from before the reset.
  // A zero flag changes nothing.
  if (flag != 0) first_frame_ = true;
}

void GLPixelBuffer::unmap() {
  // A negative index means that no buffer is mapped, so repeated calls do no harm.
  if (mapped_ < 0) return;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[mapped_]);
  glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  mapped_ = -1;
}

const uint8_t* GLPixelBuffer::readPixels(uint32_t framebuffer) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]readPixels enter");
  if (pack_count_ < kGLPixelPackBuffers) return nullptr;
  const int32_t n = frame_counter_++;
  // The buffer answered last time is written now: it is unmapped first.
  unmap();
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  // Offscreen framebuffers have no back buffer: their one colour
  // attachment is read.
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  // Call n writes buffer n % 2 and maps the other: call 4 writes buffer 0 and maps buffer 1, which
  // call 3 filled.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[n % 2]);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]readPixels before");
  // With a pack buffer bound, the null pointer means offset 0 in that buffer.
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]readPixels done");
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The other buffer holds no usable picture yet, so this call only starts the transfer.
  if (first_frame_) {
    first_frame_ = false;
    return nullptr;
  }
  const int32_t previous = (n + 1) % 2;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, pack_buffers_[previous]);
  void* bytes = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(pack_size_),
                                 GL_MAP_READ_BIT);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  if (bytes == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId, "[GLProcess]readPixels map failed");
    return nullptr;
  }
  // Remembered so that the next call or the destructor can unmap it; the bytes stay readable until
  // then.
  mapped_ = previous;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]readPixels leave");
  return static_cast<const uint8_t*>(bytes);
}

const uint8_t* GLPixelBuffer::readPixelsDirect(uint32_t framebuffer) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]readPixels enter");
  if (width_ < 1) return nullptr;
  // Allocated at the first direct read and reused, so each call overwrites the picture answered
  // before. The object keeps ownership.
  if (cpu_buffer_ == nullptr) {
    cpu_buffer_ = new (std::nothrow) uint8_t[directBytes()];
    if (cpu_buffer_ == nullptr) return nullptr;
  }
  // A pixel-pack buffer left bound would take the pixels instead.
  if (pack_count_ > 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]glReadPixels before");
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, cpu_buffer_);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]glReadPixels done");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]readPixels leave");
  return cpu_buffer_;
}

}  // namespace oxe_engine
