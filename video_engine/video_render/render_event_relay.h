// Carries what the drawing channels find out about their drawing target to
// the receivers the render module registered with its platform renderer:
// the render-lost callback (the view's surface went away), the render-fail
// notification (a channel cannot draw at all) and the downgrade target (the
// GPU path failed: the module rebuilds the stream on OpenGL ES).
//
// The platform renderer owns the relay and gives every channel it builds a
// shared reference, so a channel's report made on the render main queue or
// a delivery thread never reaches a renderer that is gone: the renderer
// clears every receiver as it goes. A replaced or cleared receiver is not
// called once the setter returned (the call gate waits for calls in
// flight). Receivers are called with no lock of the relay held; the
// channels report with none of their own locks held.
//
// No report is handed on on the reporting thread: a GPU channel reports
// from inside a delivery (holding the stream's lock) and a downgrade
// replaces the very channel that reports it. Every report is queued on the
// render main queue ("RenderMainQueue", which every channel holds while it
// lives) and handed on from there, in the order reported.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_RENDER_EVENT_RELAY_H
#define VIDEO_ENGINE_VIDEO_RENDER_RENDER_EVENT_RELAY_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "video_engine/system/call_gate.h"
#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

class RenderEventRelay : public std::enable_shared_from_this<RenderEventRelay> {
 public:
  explicit RenderEventRelay(int32_t id) : id_(id) {}
  RenderEventRelay(const RenderEventRelay&) = delete;
  RenderEventRelay& operator=(const RenderEventRelay&) = delete;

  // Receivers (null clears); each returns once no call of the one it
  // replaced is in flight on another thread.
  void SetRenderLost(RenderLost* callback);
  void SetFailNotify(RenderFailNotify* notify);
  void SetDowngradeTarget(RenderDowngradeNotify* target);
  // The same in two steps, for an owner that keeps the receiver under a
  // lock of its own which a report in flight may take (the render module's
  // lock: a downgrade rebuilds the stream under it, and the application's
  // notification may call the render functions): the Store functions only
  // store, and WaitForCallsElsewhere, called once that lock is released,
  // returns once no report handed on before it is in flight on another
  // thread.
  void StoreRenderLost(RenderLost* callback);
  void StoreFailNotify(RenderFailNotify* notify);
  void WaitForCallsElsewhere() { calls_.WaitForCallsElsewhere(); }
  // The same, left to the calling thread's DeferredGateWaits scope if one
  // is open (the scope keeps the relay until it waited).
  void WaitForCallsElsewhereOrDefer() { calls_.WaitForCallsElsewhereOrDefer(shared_from_this()); }
  // Threads waiting for reports in flight (tests sequence on it).
  int WaitingForTesting() { return calls_.WaitingForTesting(); }

  // From the channels: each queues the report and answers false when it
  // cannot be queued (no queue, no memory).
  bool ReportSurfaceLost(uint32_t streamId);
  bool ReportFail(uint32_t streamId, int32_t reason);
  // The downgrade target gets `value`.
  bool ReportGpuFailed(uint32_t streamId, int32_t value);

  // Reports handed on so far, whether or not a receiver took them (tests).
  uint64_t LostReports() const { return lost_reports_.load(); }

 private:
  enum class Kind { kLost, kFail, kDowngrade };
  bool Queue(Kind kind, uint32_t streamId, int32_t value);
  static void Run(void* context);
  void HandOn(Kind kind, uint32_t streamId, int32_t value);

  const int32_t id_;
  std::mutex lock_;
  RenderLost* render_lost_ = nullptr;
  RenderFailNotify* fail_notify_ = nullptr;
  RenderDowngradeNotify* downgrade_target_ = nullptr;
  CallGate calls_;
  std::atomic<uint64_t> lost_reports_{0};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_RENDER_EVENT_RELAY_H
