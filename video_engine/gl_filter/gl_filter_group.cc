/*
 * Turns one camera frame in memory into input textures and passes it through the filters in order.
 * Each filter reads the texture its predecessor drew and draws into a framebuffer borrowed from
 * the cache, which goes back once the next filter has read it. The callback sees the last
 * framebuffer before that one is returned too. Input textures and the skin table are made on first
 * use and kept until the group is released or destroyed.
 */
#include "video_engine/gl_filter/gl_filter_group.h"

#include <GLES3/gl3.h>

#include <new>

#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/gl_filter/gl_skin_table.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

GLFilterGroup::GLFilterGroup(int32_t input_format, int32_t width, int32_t height)
    : input_format_(input_format), width_(width), height_(height) {
  cache_ = new (std::nothrow) GLFrameBufferCache;
  if (cache_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
               "[GLProcess]GLFilterGroup new GLFrameBufferCache failed");
  }
}

// Frees memory only and makes no GL calls, so the GL objects must be given up earlier, through
// release on the GL thread. The filters themselves are not deleted.
GLFilterGroup::~GLFilterGroup() {
  delete cache_;
  delete[] ellipse_buff_;
  filters_.clear();
}

int32_t GLFilterGroup::inputTexture(int32_t index) const {
  return index >= 0 && index < kGLMaxSamplers ? input_textures_[index] : -1;
}

// NV12 adds two chroma bytes for each 2 x 2 block, the halves rounded down: 640 x 480 gives 307200
// + 2 * 320 * 240 = 460800 bytes. A size below 1 gives 0.
size_t GLFilterGroup::frameBytes() const {
  if (width_ < 1 || height_ < 1) return 0;
  const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (input_format_ == kGLInputRGBA) return pixels * 4;
  return pixels + 2 * static_cast<size_t>(width_ / 2) * static_cast<size_t>(height_ / 2);
}

void GLFilterGroup::addFilter(GLFilter* filter) {
  if (filter == nullptr) return;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]GLFilterGroup::addFilter. width:%d. height:%d. name:%s", width_, height_,
             filter->filterName());
  filter->initialize(width_, height_);
  filters_.push_back(filter);
}

void GLFilterGroup::setProcessEndCallback(void* user, ProcessEndCallback callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]setProcessEndCallback:ptrSelf:0x%08llx callback:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(user)),
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback)));
  // Both pointers are cleared together, so a half-set pair is never kept.
  if (user == nullptr || callback == nullptr) {
    callback_user_ = nullptr;
    callback_ = nullptr;
    return;
  }
  callback_user_ = user;
  callback_ = callback;
}

bool GLFilterGroup::uploadNV12(const uint8_t* bytes, int32_t width, int32_t height) {
  // The table is built once, on the first NV12 frame; a failed allocation drops this frame and is
  // tried again on the next.
  if (ellipse_buff_ == nullptr) {
    ellipse_buff_ = new (std::nothrow) uint8_t[kSkinTableBytes];
    if (ellipse_buff_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                 "[GLProcess]GLFilterGroup process::new ellipseBuff failed");
      return false;
    }
    FillSkinToneTable(ellipse_buff_, kSkinTableBytes);
  }
  input_textures_[0] = uploadTexture(bytes, width, height, GL_LUMINANCE, input_textures_[0]);
  // Chroma follows the width * height luma bytes. Each texel takes a U, V pair, so a plane of half
  // the width still uses width bytes a row when the width is even.
  input_textures_[1] = uploadTexture(bytes + static_cast<size_t>(width) * height, width / 2,
                                     height / 2, GL_LUMINANCE_ALPHA, input_textures_[1]);
  // The table never changes, so it is uploaded once, while the luma and chroma textures are
  // refilled each frame.
  if (input_textures_[2] <= 0) {
    input_textures_[2] =
        uploadTexture(ellipse_buff_, kSkinTableSide, kSkinTableSide, GL_LUMINANCE, -1);
  }
  return true;
}

void GLFilterGroup::process(const uint8_t* bytes, int32_t width, int32_t height) {
  if (bytes == nullptr) return;
  // Refilling writes into storage allocated at the first upload, so a frame of another size would
  // not match it.
  if (width != width_ || height != height_) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
               "[GLProcess]GLFilterGroup process size %dx%d is not the group's %dx%d", width,
               height, width_, height_);
    return;
  }
  GLTextureList inputs;
  if (input_format_ == kGLInputRGBA) {
    input_textures_[0] = uploadTexture(bytes, width, height, GL_RGBA, input_textures_[0]);
    inputs.count = 1;
    inputs.names[0] = static_cast<uint32_t>(input_textures_[0]);
  } else if (input_format_ == kGLInputNV12) {
    if (!uploadNV12(bytes, width, height)) return;
    inputs.count = 3;
    for (int32_t i = 0; i < 3; ++i) inputs.names[i] = static_cast<uint32_t>(input_textures_[i]);
  } else {
    return;
  }
  processTextures(inputs);
}

// Two framebuffers are enough for a chain of any length. With three filters the first draws into A
// and the second into B while reading A; A is then returned, and the third draws into it while
// reading B.
void GLFilterGroup::processTextures(const GLTextureList& inputs) {
  if (filters_.empty() || cache_ == nullptr) return;
  GLTextureList current = inputs;
  GLFramebuffer* previous = nullptr;
  for (GLFilter* filter : filters_) {
    GLFramebuffer* target = cache_->fetchFramebuffer(width_, height_);
    if (target == nullptr) {
      // Nothing to draw into: end the frame, giving back what it holds.
      cache_->returnFramebuffer(previous);
      return;
    }
    current = filter->render(current, target);
    // The previous filter's framebuffer has been read: back to the cache.
    cache_->returnFramebuffer(previous);
    previous = target;
  }
  // The filter list was not empty, so previous is set here. It is returned only after the
  // callback, which must finish with the framebuffer before it comes back.
  if (callback_ != nullptr && callback_user_ != nullptr && previous->framebuffer != 0) {
    callback_(callback_user_, previous->framebuffer, width_, height_);
  }
  cache_->returnFramebuffer(previous);
}

void GLFilterGroup::release() {
  for (GLFilter* filter : filters_) filter->release();
  filters_.clear();
  callback_ = nullptr;
  callback_user_ = nullptr;
  // The purge has to come before the delete, because the cache's destructor leaves the GL objects
  // alone.
  if (cache_ != nullptr) {
    cache_->purge();
    delete cache_;
    cache_ = nullptr;
  }
  for (int32_t& texture : input_textures_) {
    if (texture > 0) {
      const GLuint name = static_cast<GLuint>(texture);
      glDeleteTextures(1, &name);
    }
    texture = -1;
  }
  owner_ = nullptr;
}

}  // namespace oxe_engine
