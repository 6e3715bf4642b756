// Base of the camera's GL filters: one shader program drawn as a
// full-screen quad into one framebuffer, with a queue of deferred GL tasks
// (program build, uniform values, program deletion) that any thread may add
// to and that run on the GL thread at the start of the next draw.
//
// Life of a filter: constructed with its shader sources (any thread), added
// to a GLFilterGroup, which calls initialize with the group's size (this
// queues the program build and the subclass's own set-up); the tasks run at
// the first draw, on the GL thread with its context current; release drops
// what is still queued. The filter does not delete GL objects of others.
//
// Locking: the task lock guards the queue only. It is held while a task is
// appended, while the front task is read and while it is removed, never
// while a task runs, so a running task may queue more (they run in the same
// pass).
#ifndef VIDEO_ENGINE_GL_FILTER_GL_FILTER_H
#define VIDEO_ENGINE_GL_FILTER_GL_FILTER_H

#include <cstdint>

#include "video_engine/gl_filter/gl_program.h"
#include "video_engine/system/critical_section_wrapper.h"

namespace oxe_engine {

// Samplers a filter may have, and so the most inputs a draw takes.
constexpr int32_t kGLMaxSamplers = 3;
// Floats one task carries (a 4 x 4 matrix).
constexpr int32_t kGLTaskMaxFloats = 16;

// Kinds of deferred tasks.
enum GLTaskKind : int32_t {
  kGLTaskBuildProgram = 0,
  kGLTaskUniform1i = 1,
  kGLTaskUniform1f = 2,
  kGLTaskUniform2fv = 3,
  kGLTaskUniform3fv = 4,
  kGLTaskUniform4fv = 5,
  kGLTaskUniform1fvArray = 6,
  kGLTaskUniform2fvSecond = 7,
  kGLTaskUniformMatrix3fv = 8,
  kGLTaskUniformMatrix4fv = 9,
  SET_INIT_NV12_TASK = 10,
  SET_INIT_BEAUTY_TASK = 11,
  kGLTaskDestroyProgram = 12,
};

// One deferred task: its kind and the payload of that kind.
struct GLTask {
  int32_t kind = 0;
  int32_t location = -1;
  int32_t int_value = 0;
  float float_value = 0.0f;
  int32_t count = 0;
  float values[kGLTaskMaxFloats] = {};
  GLTask* next = nullptr;  // the queue's link
};

// Texture names passed along the chain (at most kGLMaxSamplers).
struct GLTextureList {
  int32_t count = 0;
  uint32_t names[kGLMaxSamplers] = {};
};

struct GLFramebuffer;

class GLFilter {
 public:
  // The shared quad: (-1,-1), (1,-1), (-1,1), (1,1) as a triangle strip,
  // and its texture coordinates (0,0), (1,0), (0,1), (1,1).
  static const float kVertexPositions[8];
  static const float kTextureCoordinates[8];

  // Not initialised, size 0, no program; one sampler "inputImageTexture".
  // The sources must outlive the filter (the process-wide shader texts).
  GLFilter(const char* vertex_source, const char* fragment_source);
  virtual ~GLFilter();
  GLFilter(const GLFilter&) = delete;
  GLFilter& operator=(const GLFilter&) = delete;

  // Stores the size; the first time, queues the program build, calls
  // onInitialized and marks the filter initialised. Any thread.
  void initialize(int32_t width, int32_t height);
  // Appends a task (the filter takes it over). Null is logged and ignored.
  // Any thread.
  void runOnDraw(GLTask* task);
  // Queue a uniform value for the next draw. Any thread.
  void setFloat(int32_t location, float value);
  void setFloatVec2(int32_t location, const float values[2]);
  void setFloatVec4(int32_t location, const float values[4]);
  // Draws the inputs into the framebuffer (GL thread) and answers the
  // framebuffer's texture as a one-element list; with fewer inputs than
  // samplers (or no framebuffer) draws nothing and answers an empty list.
  GLTextureList render(const GLTextureList& inputs, const GLFramebuffer* framebuffer);
  // Runs every queued task, in order (GL thread).
  void runPendingTask();
  // Not initialised any more; queued tasks are dropped.
  void release();

  // What the group logs for the filter's type ("" for a plain filter).
  virtual const char* filterName() const { return ""; }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool initialised() const { return initialised_; }
  const GLProgram* program() const { return program_; }
  int32_t samplerCount() const { return sampler_count_; }
  int32_t samplerLocation(int32_t index) const;
  uint32_t lastOutputTexture() const { return last_output_texture_; }
  // Tasks waiting for the next draw (tests).
  int32_t pendingTaskCount();

  // A new task of `kind` with no payload, or null.
  static GLTask* NewTask(int32_t kind);

 protected:
  // Called once by initialize; subclasses queue their set-up here.
  virtual void onInitialized();
  // Runs for SET_INIT_NV12_TASK and SET_INIT_BEAUTY_TASK on the GL thread.
  virtual void init_task() {}
  // Adds a sampler name after "inputImageTexture" (at most kGLMaxSamplers;
  // the names must outlive the filter). Constructors only.
  void addSamplerName(const char* name);
  // The uniform location of `name` in the built program; -1 without one.
  int32_t uniformLocation(const char* name) const;

 private:
  void fliter_task();
  void destroyProgram();
  void runTask(const GLTask& task);
  void draw(const GLTextureList& inputs, const GLFramebuffer* framebuffer);
  void queueFloats(int32_t kind, int32_t location, const float* values, int32_t count);

  int32_t width_ = 0;
  int32_t height_ = 0;
  bool initialised_ = false;
  const char* const vertex_source_;
  const char* const fragment_source_;
  GLProgram* program_ = nullptr;
  int32_t position_location_ = -1;
  int32_t texcoord_location_ = -1;
  int32_t sampler_locations_[kGLMaxSamplers] = {-1, -1, -1};
  const char* sampler_names_[kGLMaxSamplers] = {};
  int32_t sampler_count_ = 0;
  CriticalSectionWrapper* const task_lock_;
  GLTask* task_head_ = nullptr;  // under task_lock_
  GLTask* task_tail_ = nullptr;  // under task_lock_
  uint32_t last_output_texture_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_FILTER_H
