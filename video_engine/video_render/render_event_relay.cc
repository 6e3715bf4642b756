/*
 * Turns a report into a heap record, posts it to the render main queue and there calls the
 * receiver registered for its kind. Receivers are looked up when the record runs, not when the
 * report is made, so one set or cleared in between decides who is called. The mutex covers just
 * the receiver pointers, while the call gate covers the calls made through them.
 */
#include "video_engine/video_render/render_event_relay.h"

#include <new>

#include "platform/os/serial_queue.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_render/render_main_queue.h"

namespace oxe_engine {

namespace {

// One queued report: the relay stays alive until it ran. Reports are rare
// (a lost surface, a failure), so each is allocated.
struct QueuedReport {
  std::shared_ptr<RenderEventRelay> relay;
  int32_t kind = 0;
  uint32_t streamId = 0;
  int32_t value = 0;
};

}  // namespace

void RenderEventRelay::SetRenderLost(RenderLost* callback) {
  StoreRenderLost(callback);
  calls_.WaitForCallsElsewhere();
}

void RenderEventRelay::SetFailNotify(RenderFailNotify* notify) {
  StoreFailNotify(notify);
  calls_.WaitForCallsElsewhere();
}

void RenderEventRelay::StoreRenderLost(RenderLost* callback) {
  std::lock_guard<std::mutex> hold(lock_);
  render_lost_ = callback;
}

void RenderEventRelay::StoreFailNotify(RenderFailNotify* notify) {
  std::lock_guard<std::mutex> hold(lock_);
  fail_notify_ = notify;
}

void RenderEventRelay::SetDowngradeTarget(RenderDowngradeNotify* target) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    downgrade_target_ = target;
  }
  // Waits outside the lock: a report already in the gate may still need the lock to copy the
  // receivers, and waiting under it would deadlock.
  calls_.WaitForCallsElsewhere();
}

bool RenderEventRelay::ReportSurfaceLost(uint32_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "render surface lost, StreamId:0x%x", streamId);
  return Queue(Kind::kLost, streamId, 0);
}

bool RenderEventRelay::ReportFail(uint32_t streamId, int32_t reason) {
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "render fail, StreamId:0x%x reason:%d", streamId,
             reason);
  return Queue(Kind::kFail, streamId, reason);
}

bool RenderEventRelay::ReportGpuFailed(uint32_t streamId, int32_t value) {
  OXEV_TRACE(kTraceTypeModule, kTraceError, id_, "GPU render failed, StreamId:0x%x", streamId);
  return Queue(Kind::kDowngrade, streamId, value);
}

bool RenderEventRelay::Queue(Kind kind, uint32_t streamId, int32_t value) {
  QueuedReport* report = new (std::nothrow) QueuedReport();
  if (report == nullptr) return false;
  report->relay = shared_from_this();
  report->kind = static_cast<int32_t>(kind);
  report->streamId = streamId;
  report->value = value;
  if (!PostToRenderMainQueue(&RenderEventRelay::Run, report)) {
    // Run never sees a record whose post failed, so it is freed here; after a successful post it
    // belongs to Run.
    delete report;
    return false;
  }
  return true;
}

void RenderEventRelay::Run(void* context) {
  QueuedReport* report = static_cast<QueuedReport*>(context);
  report->relay->HandOn(static_cast<Kind>(report->kind), report->streamId, report->value);
  // May drop the last reference to the relay, so it comes after HandOn has left the gate.
  delete report;
}

void RenderEventRelay::HandOn(Kind kind, uint32_t streamId, int32_t value) {
  // Entered before the pointers are copied, so a setter that stores and then waits either finds
  // this call in the gate or has its new pointer read here.
  CallGate::Call call(calls_);
  RenderLost* lost = nullptr;
  RenderFailNotify* fail = nullptr;
  RenderDowngradeNotify* downgrade = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    lost = render_lost_;
    fail = fail_notify_;
    downgrade = downgrade_target_;
  }
  switch (kind) {
    case Kind::kLost:
      lost_reports_.fetch_add(1);
      if (lost != nullptr) lost->RenderLostNotify(streamId);
      break;
    case Kind::kFail:
      // Gets the reason alone; the stream id appears only in the trace.
      if (fail != nullptr) fail->RenderFail(value);
      break;
    case Kind::kDowngrade:
      if (downgrade != nullptr) downgrade->RenderDowngrade(value);
      break;
  }
}

}  // namespace oxe_engine
