/*
 * Keeps framebuffers for reuse, in one list per size, and uploads pixel data into textures. A
 * fetch takes a framebuffer out of its list and a return appends it, so the cache knows only those
 * that are free at the moment. Each GL helper here leaves texture and framebuffer bindings it used
 * at 0 and does not restore what was bound before.
 */
#include "video_engine/gl_filter/gl_frame_buffer_cache.h"

#include <GLES3/gl3.h>

#include <new>

namespace oxe_engine {

namespace {

// Acts on the texture currently bound. The minifying filter must be set, since GL's default
// expects mipmaps and a texture without them would be incomplete.
void SetLinearClamped() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void DeleteFramebufferObjects(GLFramebuffer* framebuffer) {
  if (framebuffer->framebuffer >= 1) glDeleteFramebuffers(1, &framebuffer->framebuffer);
  // The texture belongs to the framebuffer alone: deleting it here keeps a
  // long-lived context from collecting textures of purged chains.
  if (framebuffer->texture >= 1) glDeleteTextures(1, &framebuffer->texture);
}

}  // namespace

GLFrameBufferCache::~GLFrameBufferCache() {
  for (auto& entry : free_) {
    for (GLFramebuffer* framebuffer : entry.second) delete framebuffer;
  }
}

// Only a failed record allocation gives null; the GL calls are not checked for errors.
GLFramebuffer* GLFrameBufferCache::create(int32_t width, int32_t height) {
  GLFramebuffer* made = new (std::nothrow) GLFramebuffer;
  if (made == nullptr) return nullptr;
  made->width = width;
  made->height = height;
  glGenFramebuffers(1, &made->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, made->framebuffer);
  glGenTextures(1, &made->texture);
  glBindTexture(GL_TEXTURE_2D, made->texture);
  SetLinearClamped();
  // Null pixels reserve the storage without filling it, so the content is undefined until a filter
  // draws.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->texture, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return made;
}

GLFramebuffer* GLFrameBufferCache::fetchFramebuffer(int32_t width, int32_t height) {
  if (width < 1 || height < 1) return nullptr;
  // Indexing creates the size's list if it is missing, and returnFramebuffer relies on finding
  // that list later.
  std::vector<GLFramebuffer*>& list = free_[GLFramebufferSize{width, height}];
  if (list.empty()) {
    GLFramebuffer* made = create(width, height);
    if (made == nullptr) return nullptr;
    ++created_;
    list.push_back(made);
  }
  // Taken from the front and returned to the back, the free framebuffers of a size are used in
  // turn.
  GLFramebuffer* first = list.front();
  list.erase(list.begin());
  return first;
}

void GLFrameBufferCache::returnFramebuffer(GLFramebuffer* framebuffer) {
  if (framebuffer == nullptr) return;
  auto found = free_.find(GLFramebufferSize{framebuffer->width, framebuffer->height});
  if (found == free_.end()) return;
  found->second.push_back(framebuffer);
}

// Reaches only free framebuffers, so whatever was fetched should be returned before this call.
// Needs the GL context current.
void GLFrameBufferCache::purge() {
  for (auto& entry : free_) {
    for (GLFramebuffer* framebuffer : entry.second) {
      DeleteFramebufferObjects(framebuffer);
      delete framebuffer;
    }
  }
  free_.clear();
}

int32_t GLFrameBufferCache::freeCount(int32_t width, int32_t height) const {
  auto found = free_.find(GLFramebufferSize{width, height});
  return found == free_.end() ? 0 : static_cast<int32_t>(found->second.size());
}

int32_t uploadTexture(const uint8_t* bytes, int32_t width, int32_t height, uint32_t format,
                      int32_t name) {
  // Rows are packed: a luma row of a width not divisible by 4 must not be
  // read with the default 4-byte row alignment.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint texture = 0;
  // Only -1 asks for a new texture; the caller keeps the answered name and passes it next time.
  if (name == -1) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format,
                 GL_UNSIGNED_BYTE, bytes);
    SetLinearClamped();
  } else {
    texture = static_cast<GLuint>(name);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Overwrites the pixels without allocating again, so size and format must fit those the
    // texture was created with.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, bytes);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  return static_cast<int32_t>(texture);
}

}  // namespace oxe_engine
