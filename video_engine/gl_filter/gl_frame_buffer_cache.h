// Framebuffers of the GL filter chain and the cache they circulate through:
// a filter draws into a framebuffer fetched from the cache and the chain
// returns it once the next filter has read its texture, so after the first
// frame no framebuffer is created or deleted per frame. GL thread only
// (context current); the cache has no lock.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_FRAME_BUFFER_CACHE_H
#define VIDEO_ENGINE_GL_FILTER_GL_FRAME_BUFFER_CACHE_H

#include <cstdint>
#include <map>
#include <vector>

namespace oxe_engine {

// A framebuffer with a width x height RGBA texture (linear filtering,
// clamped to the edges) as colour attachment 0.
struct GLFramebuffer {
  uint32_t framebuffer = 0;
  uint32_t texture = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Ordered by width, then height.
struct GLFramebufferSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator<(const GLFramebufferSize& other) const {
    return width != other.width ? width < other.width : height < other.height;
  }
};

class GLFrameBufferCache {
 public:
  GLFrameBufferCache() = default;
  // Deletes the framebuffer records (not their GL objects: purge does that
  // on the GL thread).
  ~GLFrameBufferCache();
  GLFrameBufferCache(const GLFrameBufferCache&) = delete;
  GLFrameBufferCache& operator=(const GLFrameBufferCache&) = delete;

  // The first free framebuffer of the size, made when none is free; null
  // when it cannot be allocated or the size is not positive.
  GLFramebuffer* fetchFramebuffer(int32_t width, int32_t height);
  // Puts a framebuffer back at the end of its size's list (when that list
  // exists; otherwise the caller keeps it). Null is ignored.
  void returnFramebuffer(GLFramebuffer* framebuffer);
  // Deletes every free framebuffer with its GL objects and drops the lists.
  void purge();

  // Free framebuffers of a size, and framebuffers made so far (tests).
  int32_t freeCount(int32_t width, int32_t height) const;
  int32_t createdCount() const { return created_; }

 private:
  static GLFramebuffer* create(int32_t width, int32_t height);

  std::map<GLFramebufferSize, std::vector<GLFramebuffer*>> free_;
  int32_t created_ = 0;
};

// Creates (name -1) or refills a 2D texture of width x height with `bytes`
// in `format` (GL_LUMINANCE, GL_LUMINANCE_ALPHA or GL_RGBA, unsigned bytes,
// rows packed); answers the texture's name. Linear filtering, clamped to
// the edges. GL thread.
int32_t uploadTexture(const uint8_t* bytes, int32_t width, int32_t height, uint32_t format,
                      int32_t name);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_FRAME_BUFFER_CACHE_H
