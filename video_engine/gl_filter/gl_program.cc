/*
 * Builds one GL program from two shader sources and keeps the GL names until the destructor
 * deletes them. The constructor runs loadShader on the vertex source, then on the fragment source,
 * then link, and gives up at the first shader that answers 0. Failure shows in the log and in
 * linked(), not as an exception.
 */
#include "video_engine/gl_filter/gl_program.h"

#include <GLES3/gl3.h>

#include <new>

#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

// Longest program info log read after a failed link.
constexpr GLsizei kGLProgramLinkLogMax = 1024;

}  // namespace

GLProgram::GLProgram(const char* vertex_source, const char* fragment_source) {
  vertex_shader_ = loadShader(GL_VERTEX_SHADER, vertex_source);
  if (vertex_shader_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
               "[GLProcess]load vertex shader failed. vertexShader = 0");
    return;
  }
  fragment_shader_ = loadShader(GL_FRAGMENT_SHADER, fragment_source);
  if (fragment_shader_ == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
               "[GLProcess]load fragment shader failed. fragmentShader = 0");
    return;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertex_shader_);
  glAttachShader(program_, fragment_shader_);
  linked_ = link();
  // GL only marks an attached shader for deletion and frees it with the program, so the linked
  // program keeps working. Zeroing the names keeps the destructor from deleting them twice; after
  // a failed link they stay set and go there.
  if (linked_) {
    glDeleteShader(vertex_shader_);
    glDeleteShader(fragment_shader_);
    vertex_shader_ = 0;
    fragment_shader_ = 0;
  }
}

GLProgram::~GLProgram() {
  if (vertex_shader_ != 0) glDeleteShader(vertex_shader_);
  if (fragment_shader_ != 0) glDeleteShader(fragment_shader_);
  if (program_ != 0) glDeleteProgram(program_);
}

uint32_t GLProgram::loadShader(uint32_t type, const char* source) {
  if (source == nullptr) return 0;
  const GLuint shader = glCreateShader(type);
  if (shader == 0) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled != 0) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The length counts the terminating zero: a log of 10 characters gives 11, and the last write
  // lands on index 10. A length of 0 means there is no log to print.
  if (length >= 1) {
    char* log = new (std::nothrow) char[length];
    if (log != nullptr) {
      glGetShaderInfoLog(shader, length, nullptr, log);
      log[length - 1] = '\0';
      OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId, "[GLProcess]load shader failed: %s",
                 log);
      delete[] log;
    }
  }
  glDeleteShader(shader);
  return 0;
}

bool GLProgram::link() {
  glLinkProgram(program_);
  GLint status = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &status);
  if (status >= 1) return true;
  char log[kGLProgramLinkLogMax] = {};
  glGetProgramInfoLog(program_, kGLProgramLinkLogMax, nullptr, log);
  log[kGLProgramLinkLogMax - 1] = '\0';
  OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId, "[GLProcess]Linking program Failed: %s",
             log);
  return false;
}

}  // namespace oxe_engine
