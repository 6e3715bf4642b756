// The camera beauty path's GL thread and the camera process built on it.
//
// GLThread owns one named engine thread ("GLThread[iOS Beauty]"), the
// OpenGL ES context that thread makes current (ES 3, else ES 2, else none)
// and a FIFO of messages the thread serves one at a time. GLCameraProcess
// adds the camera side: a filter group (GLFilterGroup, not owned) that each
// frame message runs, the process-end callback the group calls with the
// chain's last framebuffer, and the copies of the camera frames.
//
// Public entry for the camera driver (any thread unless said otherwise):
//   GLCameraProcess process;
//   process.setFilterGroup(group);             // before startThread
//   process.setProcessEndCallback(user, fn);   // before startThread
//   process.startThread();
//   process.processFrame(nv12, w, h, length);  // per captured frame
//   ... fn(user, framebuffer, w, h) runs on the GL thread after each frame;
//       read the framebuffer back there (GLPixelBuffer) ...
//   process.runOnGL(GLMessage::NewStop(target));  // target's hook runs on
//       the GL thread: release the group (finish) and delete it there
//   wait for isStopped(), then delete the process (joins the thread).
//
// Frame copies: a ring of kGLFrameRingSize buffers. A frame is copied into
// the next buffer only after it was counted as outstanding (queued or being
// handled); at most kGLFrameRingSize frames are outstanding, so the buffer
// written never holds a frame the GL thread has yet to upload. A further
// frame is dropped and logged ("[GLProcess]Drop beauty frame!").
//
// Each process serves its own queue on its own thread: two processes never
// share state. The thread ends at a stop message (messages behind it are
// freed unhandled) and the destructor stops a thread still running.
#ifndef VIDEO_ENGINE_GL_FILTER_GL_THREAD_H
#define VIDEO_ENGINE_GL_FILTER_GL_THREAD_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/graphics/gl_context.h"
#include "video_engine/gl_filter/gl_filter.h"
#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/gl_filter/gl_filter_group.h"
#include "video_engine/system/thread_wrapper.h"

namespace oxe_engine {

// Name of the GL thread (also the tag of its context's start line).
constexpr const char kGLThreadName[] = "GLThread[iOS Beauty]";
// Frames outstanding at most, and so the buffers of the frame ring.
constexpr int32_t kGLFrameRingSize = 3;
// How long finish waits for the thread to end after a stop message.
constexpr int32_t kGLJoinWaitMs = 10000;

// Message types.
enum GLMessageType : int32_t {
  CAMERA_PROCESS_DATA_TYPE = 0,
  CAMERA_PROCESS_TEXID_TYPE = 1,
  CAMERA_PROCESS_STOP_TYPE = 2,
  kGLMessageNothing = 4,
};

// What a stop message carries: the camera driver's hook, run on the GL
// thread with the context still current before the context is released
// (the driver clears the callback, releases and deletes its group there).
class GLProcessStopTarget {
 public:
  virtual void stop_pre_process_task() = 0;

 protected:
  virtual ~GLProcessStopTarget() {}
};

struct GLMessage {
  int32_t type = kGLMessageNothing;
  // CAMERA_PROCESS_DATA_TYPE: the frame (a buffer of the ring) and its size.
  const uint8_t* frame = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  // CAMERA_PROCESS_TEXID_TYPE: the textures (count < 1: nothing is run).
  GLTextureList textures;
  // CAMERA_PROCESS_STOP_TYPE: the driver's hook, or null.
  GLProcessStopTarget* stop_target = nullptr;

  // New messages of a type, or null when they cannot be allocated.
  static GLMessage* New(int32_t type);
  static GLMessage* NewStop(GLProcessStopTarget* target);

 private:
  friend class GLThread;
  friend class GLCameraProcess;
  // Owned by the frame ring (never deleted by the queue).
  bool in_ring = false;
  GLMessage* next = nullptr;
};

class GLThread {
 public:
  GLThread();
  // Stops a thread still running (a stop message is queued first) and
  // frees the messages left in the queue.
  virtual ~GLThread();
  GLThread(const GLThread&) = delete;
  GLThread& operator=(const GLThread&) = delete;

  // Starts the GL thread: kGLOk, kGLThreadAlreadyStarted when a thread was
  // started before (a process is never restarted), kGLThreadStartFailed.
  int32_t startThread();
  // Queues a message; the queue takes it over. Null is ignored. A frame
  // message beyond kGLFrameRingSize outstanding is dropped and logged.
  void runOnGL(GLMessage* message);
  // Queues a stop message without hook while the thread serves messages.
  void requestStop();
  bool isStopped() const { return stopped_.load(); }
  bool isRunning() const { return running_.load(); }
  // 3 or 2 for the context made on the GL thread, 0 without one.
  int32_t glVersion() const { return api_version_.load(); }
  // Frames queued or being handled.
  int32_t outstandingFrames();
  // Waits (kGLJoinWaitMs at most) for the thread to end at a stop message
  // queued before. Not from the GL thread.
  virtual void finish();

 protected:
  // Run on the GL thread for each frame and texture message (also without
  // a context: glVersion() then answers 0).
  virtual void handleFrame(const GLMessage& message) = 0;
  virtual void handleTextures(const GLTextureList& textures) = 0;
  // Run on the GL thread at the stop message, after the driver's hook and
  // before the context is released.
  virtual void onStop() {}
  // Whether a frame may be counted: false drops it (logged).
  bool reserveFrame();
  // Appends without counting (a frame already reserved).
  void enqueue(GLMessage* message);
  // Ends a thread still running (queuing a stop first) and frees what is
  // left in the queue. A derived destructor calls it first: the thread
  // runs the derived handlers, and queued frames point into its ring.
  void shutdownThread();

 private:
  static bool RunThread(void* self);
  bool serveOne();
  void initializeEAGL();
  void releaseEAGL();
  void handle(GLMessage* message);
  void handleStop(const GLMessage& message);

  std::atomic<bool> running_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<int32_t> api_version_{0};
  platform::graphics::GlContext* context_ = nullptr;  // GL thread only
  ThreadWrapper* thread_ = nullptr;
  bool body_started_ = false;  // GL thread only
  std::mutex queue_lock_;
  std::condition_variable queue_signal_;
  std::condition_variable stopped_signal_;  // with queue_lock_
  GLMessage* head_ = nullptr;  // under queue_lock_
  GLMessage* tail_ = nullptr;  // under queue_lock_
  std::mutex frame_count_lock_;
  int32_t outstanding_ = 0;  // under frame_count_lock_
};

class GLCameraProcess : public GLThread {
 public:
  GLCameraProcess();
  ~GLCameraProcess() override;

  // Attaches the group (null is ignored): the process becomes its owner and
  // hands it the stored callback. Before startThread.
  void setFilterGroup(GLFilterGroup* group);
  // Stores the callback pair and hands it to the attached group; a null
  // pair switches it off. Before startThread, or on the GL thread.
  void setProcessEndCallback(void* user, ProcessEndCallback callback);
  // Copies one frame into the ring and queues it. Nothing happens without a
  // group, after the stop message, for null bytes, for a size that is not
  // the group's, for `length` shorter than such a frame or longer than the
  // ring's buffers (sized by the first frame), or when the ring's memory
  // cannot be allocated. Capture thread.
  void processFrame(const uint8_t* bytes, int32_t width, int32_t height, size_t length);
  // Releases the attached group and forgets it and the callback. On the GL
  // thread (the driver's stop hook), with the context current.
  void finish() override;
  // Joins the GL thread (the base's finish). Not from the GL thread.
  void join() { GLThread::finish(); }

  GLFilterGroup* filterGroup() const { return group_; }

 protected:
  void handleFrame(const GLMessage& message) override;
  void handleTextures(const GLTextureList& textures) override;
  void onStop() override;

 private:
  bool allocateRing(size_t length);

  void* callback_user_ = nullptr;
  ProcessEndCallback callback_ = nullptr;
  GLFilterGroup* group_ = nullptr;
  // Read by the capture thread instead of the group (which the GL thread
  // may delete at the stop): the attached group's format and size.
  std::mutex ring_lock_;
  bool accepting_ = false;  // under ring_lock_: a group is attached, no stop
  bool closed_ = false;     // under ring_lock_: the stop was handled
  int32_t group_format_ = kGLInputNV12;
  int32_t group_width_ = 0;
  int32_t group_height_ = 0;
  size_t ring_bytes_ = 0;
  uint8_t* ring_[kGLFrameRingSize] = {};
  GLMessage ring_messages_[kGLFrameRingSize];
  int32_t ring_next_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_GL_FILTER_GL_THREAD_H
