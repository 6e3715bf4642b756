// One compiled and linked GLES shader pair. Built on the thread whose GL
// context is current (the GL thread of a camera process); failures are
// logged ("[GLProcess]...") and leave the program incomplete rather than
// absent, so the owner keeps drawing with it (the draws then fail without
// effect).
#ifndef VIDEO_ENGINE_GL_FILTER_GL_PROGRAM_H
#define VIDEO_ENGINE_GL_FILTER_GL_PROGRAM_H

#include <cstdint>

namespace oxe_engine {

class GLProgram {
 public:
  // Compiles the vertex shader, then (only when that worked) the fragment
  // shader, then links. On success both shader objects are deleted.
  GLProgram(const char* vertex_source, const char* fragment_source);
  // Deletes the shader and program objects that exist (context current).
  ~GLProgram();
  GLProgram(const GLProgram&) = delete;
  GLProgram& operator=(const GLProgram&) = delete;

  uint32_t program() const { return program_; }
  uint32_t vertexShader() const { return vertex_shader_; }
  uint32_t fragmentShader() const { return fragment_shader_; }
  // True once the program linked.
  bool linked() const { return linked_; }

 private:
  static uint32_t loadShader(uint32_t type, const char* source);
  bool link();

  uint32_t program_ = 0;
  uint32_t vertex_shader_ = 0;
  uint32_t fragment_shader_ = 0;
  bool linked_ = false;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_PROGRAM_H
