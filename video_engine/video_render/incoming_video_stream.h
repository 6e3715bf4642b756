// One incoming stream of a render module: the VideoRenderCallback the
// engine's renderer delivers decoded pictures to. Each picture passes,
// synchronously on the delivering thread, to the stream's render channel (or
// an external callback): mirrored and rotated in software when asked, with
// the display mode chosen per picture in automatic mode, counted for the
// frame rate, delivery time and freeze statistics, and kept as the last
// rendered frame. No thread of its own: Start and Stop open and close a gate.
//
// Locks, in order: stream lock (each delivery, most settings) before the
// thread lock (running flag, images), the buffer lock (last frame) and the
// size-callback lock. The channel is called with the stream lock held: it
// must not call back into this stream's settings. What reaches the
// application (the size callback, the hooks, the window's tap) is called
// with no lock of the stream held, each presentation with its own copy of
// the picture. The delivery path allocates nothing once the scratch frame
// and the presentations' copies have grown to the picture size (and their
// pool to the presentations in flight at once).
#ifndef VIDEO_ENGINE_VIDEO_RENDER_INCOMING_VIDEO_STREAM_H
#define VIDEO_ENGINE_VIDEO_RENDER_INCOMING_VIDEO_STREAM_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/camera/virtual_camera.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/video_engine/render_frame_queue.h"
#include "platform/os/step_clock.h"
#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class EventWrapper;

class IncomingVideoStream : public VideoRenderCallback {
 public:
  // `clock` (null: the monotonic clock) must outlive the stream.
  IncomingVideoStream(int32_t moduleId, uint32_t streamId, int32_t option,
                      platform::os::Clock* clock = nullptr);
  ~IncomingVideoStream() override;
  IncomingVideoStream(const IncomingVideoStream&) = delete;
  IncomingVideoStream& operator=(const IncomingVideoStream&) = delete;

  // VideoRenderCallback: the delivery operations give -1 while stopped.
  int32_t RenderFrame(uint32_t streamId, VideoFrame& frame) override;
  int32_t RenderFrameExt(uint32_t streamId, int32_t index, VideoFrame& frame) override;
  int32_t RenderPixelBufferFrame(uint32_t streamId, PixelBufferFrame& frame) override;
  int32_t RenderTextureFrame(uint32_t streamId, const ViETextureFrame& frame) override;
  int32_t DisplayImage(uint32_t, const RenderImage*) override { return kRenderOk; }
  int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override {
    return kRenderOk;
  }
  int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override {
    return kRenderOk;
  }
  int32_t SetStartImage(const VideoFrame&) override { return kRenderOk; }
  int32_t SetDisplayMode(int32_t mode, int32_t parameter) override;
  int32_t GetFrame(uint32_t maxWaitMs) override;
  int32_t SetKeepLastFrame(int32_t flag) override;
  int32_t GetCurFrameTS(uint32_t* timeStamp);

  // Called by the render module.
  int32_t Start();
  int32_t Stop();  // -1 when not running
  int32_t SetRenderCallback(VideoRenderCallback* channel);
  int32_t SetExternalCallback(VideoRenderCallback* callback);
  // The window's virtual render target (null: none): every I420 picture the
  // stream delivers is also handed to it, after the stream lock is left.
  void SetPresentTap(std::shared_ptr<platform::camera::VirtualRenderTarget> tap);
  int32_t SetStreamStartImage(const VideoFrame& frame);
  int32_t SetTimeoutImage(const VideoFrame& frame, uint32_t timeoutMs);
  int32_t DisplayStreamImage(const RenderImage* image);
  int32_t DisplayStreamImage(const uint8_t* data, uint32_t width, uint32_t height);
  int32_t DisplayStreamYuvImage(const RenderImage* image);
  int32_t DisplayStreamYuvImage(const uint8_t* data, uint32_t width, uint32_t height);
  int32_t MirrorRenderStream(int32_t mode, int32_t mirrorX, int32_t mirrorY);
  int32_t SetStreamRotation(int32_t degrees);
  int32_t SetDevOrientation(int32_t flag);
  int32_t GetRenderData();  // no longer supported: -1
  int32_t GetLastRenderedFrame(VideoFrame& frame);
  // The size callback is called on the delivering thread after the stream
  // lock is left; a replacement or removal returns once no call of the old
  // callback is in flight on another thread (inside a DeferredGateWaits
  // scope of the calling thread, once the scope waited: the callers hold the
  // module and list locks, which the callback may take).
  int32_t RegisterRenderRdrInfo(uint32_t streamId, RenderRdrInfoCallback* callback);
  int32_t DeRegisterRenderRdrInfo();
  // The module's render hook and output pre-record (null: none): each I420
  // picture the stream hands to its channel is shown to them, after the
  // stream lock is left. Returns once no picture is in flight to the
  // hooks it replaced (or leaves that wait to the caller's scope, as above).
  void SetOutputHooks(DataHook* renderHook, DataHook* outPreRecord);
  // Threads waiting for a picture or size report in flight to the hooks or
  // size callback (tests sequence on it).
  int OutputWaitersForTesting() { return out_calls_.WaitingForTesting(); }
  // Before the stream goes: returns once no picture is in flight in it on
  // another thread (or leaves that wait to the caller's scope, which frees
  // the stream after it). Every delivery keeps its mark on the gate until
  // after its last touch of the stream, so nothing of the stream is
  // touched once this wait is over.
  void WaitForDeliveriesOrDefer() { out_calls_.WaitForCallsElsewhereOrDefer(); }
  int32_t ResetRender();
  uint32_t GetIncomingFrameRate();
  uint32_t GetIncomingRenderTime();
  void GetStatistics(RenderStatistics* stats) const;
  uint32_t GetStreamId();

  // For the render manager's removal: frames are refused from now on, and
  // IsBusy tells whether a delivery is in flight on another thread (the
  // gate's own count: a mark kept apart from it could be written after the
  // gate let the stream go).
  void StopTakingFrames() { refuse_frames_.store(true); }
  bool IsBusy() { return out_calls_.BusyElsewhere(); }

 private:
  int32_t DeliverLocked(uint32_t streamId, int32_t index, VideoFrame& frame, bool ext);
  // Delivers under the stream lock, then hands the presentation's copy to
  // the size callback, hooks and tap outside it (DeliverThenPresent, with
  // the call marked).
  int32_t DeliverAndTap(uint32_t streamId, int32_t index, VideoFrame& frame, bool ext);
  int32_t DeliverThenPresent(uint32_t streamId, int32_t index, VideoFrame& frame, bool ext);
  void CopyForTapLocked(const VideoFrame& frame);
  int32_t FrameExtLocked(uint32_t streamId, int32_t index, VideoFrame& frame);
  int32_t PixelBufferFrameLocked(uint32_t streamId, PixelBufferFrame& frame);
  int32_t TextureFrameLocked(uint32_t streamId, const ViETextureFrame& frame);
  // Calls the size report a delivery left, with the stream lock left.
  void CallSizeReport();
  int32_t DealMirrorAndRotation(VideoFrame& frame);
  int32_t ApplyMirror(VideoFrame& frame, bool* sendX, bool* sendY);
  int32_t ApplyRotation(VideoFrame& frame);
  bool GrowScratch(uint32_t length);
  void ApplyAutoDisplayMode(uint32_t width, uint32_t height);
  void CountFrameRate(uint32_t timeStamp, uint32_t width, uint32_t height, int32_t rawType);
  void UpdateTiming(int64_t entryUs);
  void ReportSize(uint32_t streamId, int32_t index, uint32_t width, uint32_t height, int level);

  const int32_t module_id_;
  const uint32_t stream_id_;
  platform::os::Clock* const clock_;
  CriticalSectionWrapper* stream_cs_;
  CriticalSectionWrapper* thread_cs_;
  CriticalSectionWrapper* buffer_cs_;
  CriticalSectionWrapper* size_cb_cs_;
  CriticalSectionWrapper* pull_cs_;
  EventWrapper* pull_event_;
  bool running_ = false;
  VideoRenderCallback* external_callback_ = nullptr;
  VideoRenderCallback* render_callback_ = nullptr;
  RenderFrameQueue render_queue_;
  RenderFrameQueue pull_queue_;
  uint8_t pull_state_ = 0;
  uint16_t frame_rate_count_ = 0;
  uint32_t render_frame_rate_ = 0;
  int64_t last_rate_time_ms_ = 0;
  uint32_t avg_delivery_us_ = 0;
  int64_t delivery_total_us_ = 0;
  int64_t window_start_us_ = 0;
  uint32_t delivery_count_ = 0;
  uint16_t total_frames_ = 0;
  uint32_t last_width_ = 0;
  uint32_t last_height_ = 0;
  std::atomic<uint32_t> current_time_stamp_{0};
  VideoFrame last_frame_;
  VideoFrame temp_frame_;
  VideoFrame start_image_;
  VideoFrame timeout_image_;
  uint32_t timeout_ms_ = 0;
  int32_t mirror_mode_ = 0;
  int32_t mirror_x_ = 0;
  int32_t mirror_y_ = 0;
  bool channel_mirror_x_ = false;
  bool channel_mirror_y_ = false;
  VideoFrame scratch_frame_;
  int32_t display_mode_ = 0;
  int32_t display_param_ = 1;
  std::atomic<int32_t> auto_display_state_{kDisplayModeAuto};
  int32_t dev_orientation_ = 0;
  int32_t user_rotation_ = 0;
  uint16_t current_rotation_ = 0;
  int32_t last_user_rotation_ = 0;
  RenderRdrInfoCallback* size_callback_ = nullptr;
  uint32_t size_callback_stream_ = 0;
  std::atomic<uint32_t> reported_width_{0};
  std::atomic<uint32_t> reported_height_{0};
  int64_t last_size_check_ms_ = 0;
  uint32_t sub_width_[kRenderSubStreams] = {};
  uint32_t sub_height_[kRenderSubStreams] = {};
  int64_t sub_check_ms_[kRenderSubStreams] = {};
  std::atomic<uint64_t> rendered_frames_{0};
  std::atomic<uint64_t> gap_count_[3] = {};
  std::atomic<uint64_t> gap_total_[3] = {};
  int64_t last_frame_end_ms_ = 0;
  std::atomic<bool> refuse_frames_{false};
  // The picture a presentation hands to the hooks and the tap, with its
  // presentation time: each presentation copies into one of its own under
  // the stream lock and calls out with no lock of the stream held (the
  // hooks and the program's callback may call the interface back, which
  // takes the frame locks, then this stream's locks: a mutex of the stream
  // held around the call would be taken in both orders). Copies not in use
  // wait in tap_copies_ (under the stream lock) for the next presentation:
  // the pool grows to the most presentations ever in flight at once, and a
  // copy's buffer is kept, so nothing is allocated once both fit.
  struct TapCopy {
    VideoFrame frame;
    int64_t presentUs = 0;
  };
  // A copy out of the pool (a new one when none is free), or null without
  // memory; under the stream lock.
  TapCopy* TakeTapCopyLocked();
  void ReturnTapCopy(TapCopy* copy);
  std::vector<std::unique_ptr<TapCopy>> tap_copies_;
  uint32_t tap_copies_made_ = 0;  // under the stream lock
  // Set by CopyForTapLocked during a presentation's delivery (only then:
  // tap_copy_wanted_) under the stream lock, taken by that presentation
  // before it leaves the lock.
  TapCopy* tap_copy_ = nullptr;
  bool tap_copy_wanted_ = false;
  std::shared_ptr<platform::camera::VirtualRenderTarget> tap_;
  // Under the stream lock; called after it is left (out_calls_ marks the
  // calls in flight for the setters).
  DataHook* render_hook_ = nullptr;
  DataHook* out_pre_record_ = nullptr;
  RenderRdrInfoCallback* pending_size_callback_ = nullptr;
  uint32_t pending_size_[3] = {};
  CallGate out_calls_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_INCOMING_VIDEO_STREAM_H
