// A chain of GL filters over one camera frame: uploads the frame into input
// textures (an NV12 frame as a luma and an interleaved chroma texture plus
// the skin-tone table, or one RGBA image), runs the filters in the order
// they were added, each into a framebuffer of the group's size taken from
// the cache, and hands the last framebuffer to the process-end callback.
//
// Calling order: construct with the frame size, construct the filters,
// addFilter each (this queues their set-up), setProcessEndCallback, then
// process once per frame on the GL thread with its context current. The
// group and its cache have no lock: after the group is attached to a
// camera process only its GL thread uses them. The group does not own the
// filters (their creator deletes them after release).
#ifndef VIDEO_ENGINE_GL_FILTER_GL_FILTER_GROUP_H
#define VIDEO_ENGINE_GL_FILTER_GL_FILTER_GROUP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "video_engine/gl_filter/gl_filter.h"
#include "video_engine/gl_filter/gl_frame_buffer_cache.h"

namespace oxe_engine {

class GLCameraProcess;

// Input formats of a group.
constexpr int32_t kGLInputNV12 = 0;
constexpr int32_t kGLInputRGBA = 1;

// Receives the chain's last framebuffer on the GL thread.
typedef void (*ProcessEndCallback)(void* user, uint32_t framebuffer, int32_t width,
                                   int32_t height);

class GLFilterGroup {
 public:
  GLFilterGroup(int32_t input_format, int32_t width, int32_t height);
  ~GLFilterGroup();
  GLFilterGroup(const GLFilterGroup&) = delete;
  GLFilterGroup& operator=(const GLFilterGroup&) = delete;

  // Logs the filter, initialises it at the group's size and appends it.
  // Null is ignored.
  void addFilter(GLFilter* filter);
  // A null callback or user value switches the callback off.
  void setProcessEndCallback(void* user, ProcessEndCallback callback);
  // Uploads one frame of the group's size and runs the chain (GL thread).
  // An NV12 frame is width x height luma bytes then width x height / 2
  // interleaved U, V bytes; an RGBA frame width x height x 4 bytes. A frame
  // of another size is refused (logged): the textures hold the group's size.
  void process(const uint8_t* bytes, int32_t width, int32_t height);
  // Runs the chain on textures that already exist (GL thread).
  void processTextures(const GLTextureList& inputs);
  // Releases every filter, forgets them and the callback, purges and
  // deletes the cache and deletes the input textures (GL thread).
  // Afterwards the group renders nothing.
  void release();

  void setOwner(GLCameraProcess* owner) { owner_ = owner; }
  GLCameraProcess* owner() const { return owner_; }
  int32_t inputFormat() const { return input_format_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Bytes a frame of the group's format and size holds.
  size_t frameBytes() const;
  size_t filterCount() const { return filters_.size(); }
  // Null after release or when it could not be allocated (tests).
  const GLFrameBufferCache* cache() const { return cache_; }
  // Texture names (-1 until created): luma or RGBA, chroma, skin table.
  int32_t inputTexture(int32_t index) const;

 private:
  bool uploadNV12(const uint8_t* bytes, int32_t width, int32_t height);

  std::vector<GLFilter*> filters_;
  const int32_t input_format_;
  int32_t input_textures_[kGLMaxSamplers] = {-1, -1, -1};
  const int32_t width_;
  const int32_t height_;
  GLFrameBufferCache* cache_ = nullptr;
  GLCameraProcess* owner_ = nullptr;
  uint8_t* ellipse_buff_ = nullptr;
  ProcessEndCallback callback_ = nullptr;
  void* callback_user_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_FILTER_GROUP_H
