/*
 * Runs GL work on one thread fed by a linked queue, and hands it camera frames through a small
 * ring of reused buffers. processFrame copies a frame, counts it and queues the slot's own
 * message; serveOne takes the front message, lets handle pass it to the filter group, and unlinks
 * it afterwards. A stop message runs the hook, then onStop, then releases the context, and the
 * thread ends. Ring, queue and frame count each have a lock: the ring's is taken before either of
 * the others, the queue's before the count's.
 */
#include "video_engine/gl_filter/gl_thread.h"

#include <chrono>
#include <cstring>
#include <new>

#include "video_engine/gl_filter/gl_filter_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {

unsigned long long PointerValue(const void* pointer) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer));
}

// Bytes a frame of the format and size holds (0 for a size that is not
// positive or a format the group does not upload).
size_t FrameBytesOf(int32_t format, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return 0;
  // Widening before the multiplication keeps large sizes from overflowing int32_t.
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (format == kGLInputRGBA) return pixels * 4;
  if (format != kGLInputNV12) return 0;
  // NV12 adds one U and one V byte per 2 x 2 block, odd sizes rounded down: 640 x 480 gives 307200
  // + 2 x 320 x 240 = 460800 bytes.
  return pixels + 2 * static_cast<size_t>(width / 2) * static_cast<size_t>(height / 2);
}

}  // namespace

GLMessage* GLMessage::New(int32_t type) {
  GLMessage* message = new (std::nothrow) GLMessage;
  if (message != nullptr) message->type = type;
  return message;
}

GLMessage* GLMessage::NewStop(GLProcessStopTarget* target) {
  GLMessage* message = New(CAMERA_PROCESS_STOP_TYPE);
  if (message != nullptr) message->stop_target = target;
  return message;
}

GLThread::GLThread() = default;

GLThread::~GLThread() { shutdownThread(); }

// Runs twice for a camera process, from the derived destructor and again from the base's; the
// second run finds thread_ null and the queue empty and does nothing.
void GLThread::shutdownThread() {
  if (thread_ != nullptr) {
    if (!stopped_.load()) {
      // The body may not have reached its loop yet (running not set): the
      // stop is queued whatever running says, so the thread always ends.
      GLMessage* stop = GLMessage::NewStop(nullptr);
      if (stop != nullptr) enqueue(stop);
    }
    // Named with its class because finish is virtual: the override in GLCameraProcess releases the
    // group and does not wait for the thread.
    GLThread::finish();
    if (thread_ != nullptr) {
      // The body never returned: its object must stay (it is leaked).
      OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
                 "[GLProcess]GLThread did not end, its thread object is left");
      thread_ = nullptr;
    }
  }
  std::lock_guard<std::mutex> hold(queue_lock_);
  while (head_ != nullptr) {
    GLMessage* message = head_;
    head_ = message->next;
    // Ring messages are members of the camera process, not heap objects, so they are only unlinked
    // here.
    if (!message->in_ring) delete message;
  }
  tail_ = nullptr;
}

int32_t GLThread::startThread() {
  if (thread_ != nullptr) return kGLThreadAlreadyStarted;
  thread_ = ThreadWrapper::Create(RunThread, this, kNormalPriority, kGLThreadName);
  if (thread_ == nullptr) return kGLThreadStartFailed;
  unsigned int id = 0;
  if (!thread_->Start(id)) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId, "[GLProcess]GLThread start failed!");
    return kGLThreadStartFailed;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]GLThread start!");
  return kGLOk;
}

int32_t GLThread::outstandingFrames() {
  std::lock_guard<std::mutex> hold(frame_count_lock_);
  return outstanding_;
}

// Test and increment share one lock, so two callers cannot both take the last place. With 2 frames
// outstanding a call succeeds and makes it 3; the next one fails until serveOne has finished a
// frame.
bool GLThread::reserveFrame() {
  std::lock_guard<std::mutex> hold(frame_count_lock_);
  if (outstanding_ >= kGLFrameRingSize) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, kGLTraceId, "[GLProcess]Drop beauty frame!");
    return false;
  }
  ++outstanding_;
  return true;
}

void GLThread::enqueue(GLMessage* message) {
  OXEV_TRACE(kTraceTypeSend, kTraceWarning, kGLTraceId, "[GLProcess]runOnGL msg lck before");
  std::lock_guard<std::mutex> hold(queue_lock_);
  OXEV_TRACE(kTraceTypeSend, kTraceWarning, kGLTraceId, "[GLProcess]runOnGL msg lck after");
  if (message->type == CAMERA_PROCESS_STOP_TYPE) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, kGLTraceId,
               "[GLProcess]send CAMERA_PROCESS_STOP_TYPE msg!");
  }
  // A ring message is reused and may still carry the link from its last trip through the queue.
  message->next = nullptr;
  if (tail_ == nullptr) {
    head_ = message;
  } else {
    // The tail may be the very message the GL thread is handling, since it stays linked until
    // handled. That is why serveOne reads its next pointer only afterwards, under the lock.
    tail_->next = message;
  }
  tail_ = message;
  queue_signal_.notify_all();
  OXEV_TRACE(kTraceTypeSend, kTraceWarning, kGLTraceId, "[GLProcess]runOnGL msg lck release");
}

void GLThread::runOnGL(GLMessage* message) {
  if (message == nullptr) return;
  if (message->type == CAMERA_PROCESS_DATA_TYPE && !reserveFrame()) {
    // The queue took the message over with the call, so a dropped frame message is freed here; it
    // must come from the heap, as GLMessage::New makes it.
    delete message;
    return;
  }
  enqueue(message);
}

void GLThread::requestStop() {
  // Before the thread body has set running_, and after the stop was handled, this queues nothing.
  if (!running_.load()) return;
  GLMessage* stop = GLMessage::NewStop(nullptr);
  if (stop != nullptr) enqueue(stop);
}

void GLThread::finish() {
  if (thread_ == nullptr) return;
  {
    // The body ends by itself at the stop message; stopping the engine
    // thread before would end its loop with messages still queued.
    std::unique_lock<std::mutex> hold(queue_lock_);
    // stopped_ is set under the same lock, so the signal cannot fall between the test and the
    // sleep. A thread that has already ended is seen at once, without waiting.
    stopped_signal_.wait_for(hold, std::chrono::milliseconds(kGLJoinWaitMs),
                             [this] { return stopped_.load(); });
  }
  // thread_ stays set when Stop fails, which is how shutdownThread learns that the thread did not
  // end.
  if (thread_->Stop()) {
    delete thread_;
    thread_ = nullptr;
  }
}

bool GLThread::RunThread(void* self) { return static_cast<GLThread*>(self)->serveOne(); }

void GLThread::initializeEAGL() {
  int32_t version = 3;
  context_ = platform::graphics::GlContextCreate(3);
  if (context_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
               "[GLProcess]create opengles 3.0 context failed !");
    version = 2;
    context_ = platform::graphics::GlContextCreate(2);
    if (context_ == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
                 "[GLProcess]create opengles 2.0 context failed !");
      version = 0;
    }
  }
  if (context_ != nullptr &&
      platform::graphics::GlContextMakeCurrent(context_) != platform::graphics::kGlOk) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
               "[GLProcess]setCurrentContext context failed !");
    // A context that is not current draws nothing: work as without one.
    platform::graphics::GlContextRelease(context_);
    context_ = nullptr;
    version = 0;
  }
  // Stored before serveOne raises running_, so a caller that sees isRunning() reads the version
  // finally chosen, not the initial 0.
  api_version_.store(version);
  if (context_ != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]eagl_init %s",
               kGLThreadName);
  }
}

void GLThread::releaseEAGL() {
  if (context_ != nullptr) {
    platform::graphics::GlContextRelease(context_);
    context_ = nullptr;
  }
  platform::graphics::GlReleaseThread();
  api_version_.store(0);
}

// Serves one message per call: true asks the engine thread for another call, false ends its loop.
// The first call also makes the context, because a GL context is current per thread and must be
// made current on this one.
bool GLThread::serveOne() {
  if (!body_started_) {
    body_started_ = true;
    initializeEAGL();
    running_.store(true);
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
               "[GLProcess]GLCameraProcess started pThis:0x%08llx", PointerValue(this));
  }
  GLMessage* front = nullptr;
  {
    std::unique_lock<std::mutex> hold(queue_lock_);
    // The loop tests again after each wake-up, as a condition variable may wake without a message.
    // The lock is given up before handle runs, so other threads can queue meanwhile.
    while (head_ == nullptr) {
      OXEV_TRACE(kTraceTypeSend, kTraceWarning, kGLTraceId, "[GLProcess]GLThread::run wait msg");
      queue_signal_.wait(hold);
    }
    front = head_;
  }
  handle(front);
  bool in_ring = false;
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    head_ = front->next;
    if (head_ == nullptr) tail_ = nullptr;
    // Copied out before the count goes down: from then on the capture thread may refill this ring
    // message, so front is not read again unless the queue owns it.
    in_ring = front->in_ring;
    if (front->type == CAMERA_PROCESS_DATA_TYPE) {
      // Counted down only once the message left the queue: the ring buffer
      // and message of this frame are free from here on.
      std::lock_guard<std::mutex> count(frame_count_lock_);
      --outstanding_;
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                 "[GLProcess]process CAMERA_PROCESS_DATA_TYPE done");
    }
  }
  if (!in_ring) delete front;
  // Only handleStop clears running_, so messages behind the stop stay linked for shutdownThread to
  // free.
  if (running_.load()) return true;
  {
    std::lock_guard<std::mutex> hold(queue_lock_);
    stopped_.store(true);
    stopped_signal_.notify_all();
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]GLCameraProcess stopped");
  return false;
}

void GLThread::handle(GLMessage* message) {
  switch (message->type) {
    case CAMERA_PROCESS_DATA_TYPE:
      OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                 "[GLProcess]porcess CAMERA_PROCESS_DATA_TYPE before");
      handleFrame(*message);
      break;
    case CAMERA_PROCESS_TEXID_TYPE:
      if (message->textures.count >= 1) {
        handleTextures(message->textures);
        OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
                   "[GLProcess]GLCameraProcess CAMERA_PROCESS_TEXID_TYPE done");
      }
      break;
    case CAMERA_PROCESS_STOP_TYPE:
      handleStop(*message);
      break;
    // The type a fresh GLMessage carries by default; it passes silently, while an unknown type is
    // logged.
    case kGLMessageNothing:
      break;
    default:
      OXEV_TRACE(kTraceTypeModule, kTraceError, kGLTraceId,
                 "[GLProcess]GLCameraProcess wrong msg_type:%d", message->type);
      break;
  }
}

// The order matters: the hook and onStop still have the context, which goes next, and running_
// falls last, so that serveOne ends the loop only when all of this is done.
void GLThread::handleStop(const GLMessage& message) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]step 1 CAMERA_PROCESS_STOP_TYPE");
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]step 2 CAMERA_PROCESS_STOP_TYPE");
  if (message.stop_target != nullptr) message.stop_target->stop_pre_process_task();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]step 3 CAMERA_PROCESS_STOP_TYPE");
  onStop();
  releaseEAGL();
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId, "[GLProcess]step 4 CAMERA_PROCESS_STOP_TYPE");
  running_.store(false);
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, kGLTraceId,
             "[GLProcess]GLCameraProcess CAMERA_PROCESS_STOP_TYPE done");
}

GLCameraProcess::GLCameraProcess() {
  // Set once for good: processFrame rewrites the other fields for each frame but leaves this mark,
  // which keeps serveOne from deleting the message.
  for (GLMessage& message : ring_messages_) message.in_ring = true;
}

GLCameraProcess::~GLCameraProcess() {
  // The thread calls this object's handlers: it ends before any member goes.
  shutdownThread();
  for (uint8_t*& buffer : ring_) {
    delete[] buffer;
    buffer = nullptr;
  }
}

void GLCameraProcess::setFilterGroup(GLFilterGroup* group) {
  if (group == nullptr) return;
  group->setOwner(this);
  group->setProcessEndCallback(callback_user_, callback_);
  group_ = group;
  std::lock_guard<std::mutex> hold(ring_lock_);
  // closed_ is not cleared again, so a group attached after the stop does not reopen the ring.
  accepting_ = !closed_;
  group_format_ = group->inputFormat();
  group_width_ = group->width();
  group_height_ = group->height();
}

void GLCameraProcess::setProcessEndCallback(void* user, ProcessEndCallback callback) {
  // Half a pair counts as none, so a callback with a null user is switched off as well.
  if (user == nullptr || callback == nullptr) {
    user = nullptr;
    callback = nullptr;
  }
  callback_user_ = user;
  callback_ = callback;
  if (group_ != nullptr) group_->setProcessEndCallback(user, callback);
}

// All or nothing: if the second buffer fails, the first is freed again and ring_bytes_ stays 0, so
// the next frame tries anew.
bool GLCameraProcess::allocateRing(size_t length) {
  for (uint8_t*& buffer : ring_) {
    buffer = new (std::nothrow) uint8_t[length];
    if (buffer == nullptr) {
      for (uint8_t*& made : ring_) {
        delete[] made;
        made = nullptr;
      }
      return false;
    }
  }
  ring_bytes_ = length;
  return true;
}

void GLCameraProcess::processFrame(const uint8_t* bytes, int32_t width, int32_t height,
                                   size_t length) {
  if (bytes == nullptr) return;
  // Held until the message is queued, so slots enter the queue in the order they were taken, and
  // onStop waits for a copy in progress.
  std::lock_guard<std::mutex> hold(ring_lock_);
  if (!accepting_ || width != group_width_ || height != group_height_) return;
  const size_t needed = FrameBytesOf(group_format_, width, height);
  // The upload reads a whole frame of the group's size from the copy.
  if (needed == 0 || length < needed) return;
  if (ring_bytes_ == 0 && !allocateRing(length)) return;
  // The first accepted frame fixes the buffer size: after one of 460800 bytes, a longer one is
  // ignored even if its picture size matches.
  if (length > ring_bytes_) return;
  // Reserved after all other checks, because serveOne gives a place back only for a message that
  // was queued; returning after this point would lose the place.
  if (!reserveFrame()) return;
  const int32_t slot = ring_next_;
  ring_next_ = (ring_next_ + 1) % kGLFrameRingSize;
  // At most kGLFrameRingSize frames are outstanding, this one included, and
  // they hold consecutive buffers: this buffer's last frame has left.
  memcpy(ring_[slot], bytes, length);
  GLMessage& message = ring_messages_[slot];
  message.type = CAMERA_PROCESS_DATA_TYPE;
  message.frame = ring_[slot];
  message.width = width;
  message.height = height;
  enqueue(&message);
}

// Without a context GL calls would do nothing: the group is left alone.
void GLCameraProcess::handleFrame(const GLMessage& message) {
  if (group_ != nullptr && glVersion() != 0) group_->process(message.frame, message.width, message.height);
}

void GLCameraProcess::handleTextures(const GLTextureList& textures) {
  if (group_ != nullptr && glVersion() != 0) group_->processTextures(textures);
}

void GLCameraProcess::onStop() {
  std::lock_guard<std::mutex> hold(ring_lock_);
  accepting_ = false;
  closed_ = true;
}

// Does not wait for the thread; join does that. Frames served after this find group_ null and are
// skipped, yet serveOne still counts them down.
void GLCameraProcess::finish() {
  if (group_ != nullptr) group_->release();
  group_ = nullptr;
  callback_user_ = nullptr;
  callback_ = nullptr;
}

}  // namespace oxe_engine
