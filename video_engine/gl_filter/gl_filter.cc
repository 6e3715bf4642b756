/*
 * Draws input textures through one shader program into a caller's framebuffer and hands back that
 * framebuffer's texture, so filters can be chained. Setters touch no GL state: they append tasks
 * to a linked list guarded by task_lock_, and draw() runs the list in order before it draws. Even
 * the program is built this way, so initialize() must precede the first render(), and uniform
 * locations exist only after that first drain. Code that drains or draws needs a current GL
 * context.
 */
#include "video_engine/gl_filter/gl_filter.h"

#include <GLES3/gl3.h>

#include <new>

#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/gl_filter/gl_frame_buffer_cache.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

// Four x,y pairs in triangle strip order: bottom left, bottom right, top left, top right. Each
// texture coordinate is (position + 1) / 2, so corner (-1, 1) samples (0, 1) and the picture is
// neither flipped nor cropped.
const float GLFilter::kVertexPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float GLFilter::kTextureCoordinates[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

namespace {

constexpr char kGLFirstSamplerName[] = "inputImageTexture";

}  // namespace

GLFilter::GLFilter(const char* vertex_source, const char* fragment_source)
    : vertex_source_(vertex_source),
      fragment_source_(fragment_source),
      task_lock_(CriticalSectionWrapper::Create()) {
  sampler_names_[0] = kGLFirstSamplerName;
  sampler_count_ = 1;
}

GLFilter::~GLFilter() {
  // Uses task_lock_ to empty the queue, so it has to run before the lock is deleted.
  release();
  delete program_;
  delete task_lock_;
}

// Keeps the pointer, not a copy, so the string must live until the program is built. Names have to
// be added before that build, which is where their locations are looked up. A null name or one
// beyond kGLMaxSamplers is ignored.
void GLFilter::addSamplerName(const char* name) {
  if (name == nullptr || sampler_count_ >= kGLMaxSamplers) return;
  sampler_names_[sampler_count_++] = name;
}

int32_t GLFilter::samplerLocation(int32_t index) const {
  return index >= 0 && index < kGLMaxSamplers ? sampler_locations_[index] : -1;
}

GLTask* GLFilter::NewTask(int32_t kind) {
  GLTask* task = new (std::nothrow) GLTask;
  if (task != nullptr) task->kind = kind;
  return task;
}

void GLFilter::initialize(int32_t width, int32_t height) {
  // The size is stored even when already initialised, so a later call resizes the viewport of the
  // next draw without a rebuild.
  width_ = width;
  height_ = height;
  if (initialised_) return;
  // Queued ahead of onInitialized() so that uniforms queued there run once the program exists.
  runOnDraw(NewTask(kGLTaskBuildProgram));
  onInitialized();
  initialised_ = true;
}

void GLFilter::onInitialized() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]GLFilter::onInitialized()");
}

// Takes ownership of the task. Null means the allocation in NewTask() failed; callers pass it on
// unchecked and the loss is logged here.
void GLFilter::runOnDraw(GLTask* task) {
  if (task == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
               "[GLProcess]runOnDraw::new_task is null");
    return;
  }
  task->next = nullptr;
  CriticalSectionScoped hold(task_lock_);
  if (task_tail_ == nullptr) {
    task_head_ = task;
  } else {
    task_tail_->next = task;
  }
  task_tail_ = task;
}

void GLFilter::queueFloats(int32_t kind, int32_t location, const float* values, int32_t count) {
  if (values == nullptr || count < 0) return;
  // Copies at most kGLTaskMaxFloats values into the task, so the caller's array may go away on
  // return.
  if (count > kGLTaskMaxFloats) count = kGLTaskMaxFloats;
  GLTask* task = NewTask(kind);
  if (task != nullptr) {
    task->location = location;
    task->count = count;
    for (int32_t i = 0; i < count; ++i) task->values[i] = values[i];
  }
  runOnDraw(task);
}

void GLFilter::setFloat(int32_t location, float value) {
  GLTask* task = NewTask(kGLTaskUniform1f);
  if (task != nullptr) {
    task->location = location;
    task->float_value = value;
  }
  runOnDraw(task);
}

void GLFilter::setFloatVec2(int32_t location, const float values[2]) {
  queueFloats(kGLTaskUniform2fv, location, values, 2);
}

void GLFilter::setFloatVec4(int32_t location, const float values[4]) {
  queueFloats(kGLTaskUniform4fv, location, values, 4);
}

// A task being run still counts, because it stays at the head until it has finished.
int32_t GLFilter::pendingTaskCount() {
  CriticalSectionScoped hold(task_lock_);
  int32_t count = 0;
  for (const GLTask* task = task_head_; task != nullptr; task = task->next) ++count;
  return count;
}

int32_t GLFilter::uniformLocation(const char* name) const {
  if (program_ == nullptr || program_->program() == 0) return -1;
  return glGetUniformLocation(program_->program(), name);
}

void GLFilter::runPendingTask() {
  // Uniform values go to the program in use: a task queued between draws
  // must reach this filter's program, not the one the previous filter of
  // the chain left bound.
  if (program_ != nullptr && program_->program() != 0) glUseProgram(program_->program());
  for (;;) {
    GLTask* front = nullptr;
    {
      // The lock covers only the list accesses, not the GL work, so tasks can be appended while
      // one runs.
      CriticalSectionScoped hold(task_lock_);
      front = task_head_;
    }
    if (front == nullptr) return;
    if (front->kind == kGLTaskBuildProgram) {
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                 "[GLProcess]GLFilter::runPendingTask() GLFilter%s", filterName());
    }
    runTask(*front);
    {
      CriticalSectionScoped hold(task_lock_);
      // The link is read only after the task has run. If A is alone and B is appended meanwhile, A
      // is still the tail and gets B as its next; a link read earlier would have been null and B
      // lost.
      task_head_ = front->next;
      if (task_head_ == nullptr) task_tail_ = nullptr;
    }
    delete front;
  }
}

void GLFilter::runTask(const GLTask& task) {
  switch (task.kind) {
    case kGLTaskBuildProgram:
      fliter_task();
      break;
    case kGLTaskUniform1i:
      glUniform1i(task.location, task.int_value);
      break;
    case kGLTaskUniform1f:
      glUniform1f(task.location, task.float_value);
      break;
    case kGLTaskUniform2fv:
    case kGLTaskUniform2fvSecond:
      // The count here is in vectors, not floats: the two values form one vec2.
      glUniform2fv(task.location, 1, task.values);
      break;
    case kGLTaskUniform3fv:
      glUniform3fv(task.location, 1, task.values);
      break;
    case kGLTaskUniform4fv:
      glUniform4fv(task.location, 1, task.values);
      break;
    case kGLTaskUniform1fvArray:
      // The payload holds kGLTaskMaxFloats values at most.
      glUniform1fv(task.location, task.count < kGLTaskMaxFloats ? task.count : kGLTaskMaxFloats,
                   task.values);
      break;
    case kGLTaskUniformMatrix3fv:
      glUniformMatrix3fv(task.location, 1, GL_FALSE, task.values);
      break;
    case kGLTaskUniformMatrix4fv:
      glUniformMatrix4fv(task.location, 1, GL_FALSE, task.values);
      break;
    case SET_INIT_NV12_TASK:
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                 "[GLProcess]GLFilter:: case = SET_INIT_NV12_TASK");
      init_task();
      break;
    case SET_INIT_BEAUTY_TASK:
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                 "[GLProcess]GLFilter:: case = SET_INIT_BEAUTY_TASK");
      init_task();
      break;
    case kGLTaskDestroyProgram:
      destroyProgram();
      break;
    default:
      break;
  }
}

void GLFilter::fliter_task() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]GLFilter::fliter_task() %s",
             vertex_source_ != nullptr ? vertex_source_ : "");
  // A second build (a task queued twice) replaces the program.
  delete program_;
  program_ = new (std::nothrow) GLProgram(vertex_source_, fragment_source_);
  if (program_ == nullptr) return;
  const GLuint name = program_->program();
  position_location_ = glGetAttribLocation(name, "position");
  texcoord_location_ = glGetAttribLocation(name, "inputTextureCoordinate");
  for (int32_t i = 0; i < sampler_count_; ++i) {
    sampler_locations_[i] = glGetUniformLocation(name, sampler_names_[i]);
  }
  // Tasks behind the build in the same drain set uniforms on the program in use, so the new one is
  // bound at once.
  glUseProgram(name);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  if (position_location_ >= 0) glEnableVertexAttribArray(position_location_);
  if (texcoord_location_ >= 0) glEnableVertexAttribArray(texcoord_location_);
  // The number logged is the GL error code, where 0 means no error.
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]GLFilter::fliter_task() initialized success: %d",
             static_cast<int>(glGetError()));
}

void GLFilter::destroyProgram() {
  delete program_;
  program_ = nullptr;
}

GLTextureList GLFilter::render(const GLTextureList& inputs, const GLFramebuffer* framebuffer) {
  GLTextureList output;
  // Refusing here leaves pending tasks queued for the next draw. Inputs beyond sampler_count_ are
  // accepted but not used.
  if (inputs.count < sampler_count_ || framebuffer == nullptr) return output;
  draw(inputs, framebuffer);
  output.count = 1;
  output.names[0] = last_output_texture_;
  return output;
}

void GLFilter::draw(const GLTextureList& inputs, const GLFramebuffer* framebuffer) {
  // Has to come before program_ is read, since the first drain is what creates it.
  runPendingTask();
  const GLuint program = program_ != nullptr ? program_->program() : 0;
  glUseProgram(program);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->framebuffer);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(0, 0, width_, height_);
  // Client-side arrays: no vertex buffer may be bound while they are read.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (position_location_ >= 0) {
    glVertexAttribPointer(position_location_, 2, GL_FLOAT, GL_FALSE, 0, kVertexPositions);
    glEnableVertexAttribArray(position_location_);
  }
  if (texcoord_location_ >= 0) {
    glVertexAttribPointer(texcoord_location_, 2, GL_FLOAT, GL_FALSE, 0, kTextureCoordinates);
    glEnableVertexAttribArray(texcoord_location_);
  }
  for (int32_t i = 0; i < sampler_count_; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, inputs.names[i]);
    // Sampler i reads texture unit i, which holds input i.
    glUniform1i(sampler_locations_[i], i);
  }
  // Four strip vertices give two triangles, 0-1-2 and 1-2-3, which cover the viewport.
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (position_location_ >= 0) glDisableVertexAttribArray(position_location_);
  if (texcoord_location_ >= 0) glDisableVertexAttribArray(texcoord_location_);
  // Counting down leaves unit 0 active at the end.
  for (int32_t i = sampler_count_ - 1; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glFlush();
  last_output_texture_ = framebuffer->texture;
}

// Drops queued tasks unrun but keeps program_. With initialised_ cleared, the next initialize()
// queues a new build, which replaces the old program.
void GLFilter::release() {
  initialised_ = false;
  GLTask* dropped = nullptr;
  {
    CriticalSectionScoped hold(task_lock_);
    // The list is detached under the lock and freed outside it, which keeps the locked section
    // short.
    dropped = task_head_;
    task_head_ = nullptr;
    task_tail_ = nullptr;
  }
  while (dropped != nullptr) {
    GLTask* next = dropped->next;
    delete dropped;
    dropped = next;
  }
}

}  // namespace oxe_engine
