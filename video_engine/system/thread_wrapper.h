// Engine threads. Every thread of the video engine and its coding layer
// (capture, delivery to render, encoding, the trace writer, the module
// process thread, event timers) is a ThreadWrapper: the owner supplies a run
// function that the thread calls again and again until it returns false or
// the owner stops the thread. The run function does its own waiting; the
// loop never pauses between calls.
//
// Contract the engine relies on:
// - Create answers null when the object cannot be allocated or prepared.
// - Start answers true once the thread runs the loop (a refused scheduling
//   setting after that point never turns a running thread into a failure).
// - Stop clears the alive flag and polls the dead flag for about 10 s; a
//   false answer means the run function never returned and the object must
//   not be deleted.
// - The system thread is detached; the dead flag is the only sign of its end.
#ifndef VIDEO_ENGINE_SYSTEM_THREAD_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_THREAD_WRAPPER_H

namespace oxe_engine {

// Called repeatedly with the thread's object; false ends the thread.
typedef bool (*ThreadRunFunction)(void* obj);

// The defined priority levels; the engine passes kNormalPriority for its
// ordinary threads and kRealtimePriority for event timers.
enum ThreadPriority {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5,
};

// Names of the engine's own threads (the kernel shows the first 15 bytes).
constexpr const char kTraceThreadName[] = "OXEV_Trace";
constexpr const char kProcessThreadName[] = "OXEV_MainProc";
constexpr const char kEventTimerThreadName[] = "OXE_event_timer_thread";
constexpr const char kCaptureThreadName[] = "ViECaptureThread";
constexpr const char kTextureEncodeThreadName[] = "TextureEncodeThread";
constexpr const char kDeliverToRenderThreadName[] = "DeliverToRender";
constexpr const char kH264EncodingThreadName[] = "H264EncodingThread";
constexpr const char kH265EncodingThreadName[] = "H265EncodingThread";

// Longest name kept (the rest of a longer name is cut).
constexpr int kThreadMaxNameLength = 63;
// Polling of Stop: passes and the pause between them.
constexpr int kThreadStopPolls = 5000;
constexpr int kThreadStopPollMs = 2;

class ThreadWrapper {
 public:
  // A new, not yet started thread, or null. `name` may be null; a longer
  // name keeps its first 63 characters.
  static ThreadWrapper* Create(ThreadRunFunction func, void* obj,
                               int priority, const char* name);

  virtual ~ThreadWrapper() {}

  // Clears the alive flag: the loop ends after the current call returns.
  virtual void SetNotAlive() = 0;
  // Starts the loop; false without a run function or when the system thread
  // cannot be created. `id` is not written.
  virtual bool Start(unsigned int& id) = 0;
  // Not supported: answers false.
  virtual bool SetAffinity(const int* processor_numbers,
                           unsigned int amount_of_processors) = 0;
  // Reserved slot: answers false.
  virtual bool Reserved() = 0;
  // Clears the alive flag and waits (about 10 s at most) for the loop to
  // end; true once it ended (at once for a thread never started).
  virtual bool Stop() = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_THREAD_WRAPPER_H
