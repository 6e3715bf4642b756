// A render path's frame container: frames waiting to be drawn, oldest
// first, and spare frames kept for reuse, so that the render path recycles
// picture buffers instead of allocating one per picture. The per-stream
// render buffer owns two of them, takes the oldest waiting frame on its
// render thread and hands spent frames back.
//
// The queue owns every frame in it, at most kRenderFrameQueueMaxFrames in
// all (waiting, spare and handed out), each with its buffer. Both lists are
// fixed rings, so once the frames exist and their buffers are large enough,
// queueing, taking and returning allocate nothing.
//
// No lock of its own: every call is made under the owner's lock.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_RENDER_FRAME_QUEUE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_RENDER_FRAME_QUEUE_H

#include <cstddef>
#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

constexpr int32_t kRenderFrameQueueMaxFrames = 20;

class RenderFrameQueue {
 public:
  RenderFrameQueue() = default;
  // Releases every frame the queue holds.
  ~RenderFrameQueue();
  RenderFrameQueue(const RenderFrameQueue&) = delete;
  RenderFrameQueue& operator=(const RenderFrameQueue&) = delete;

  // Copies `picture` into a spare frame (a new one while the queue owns
  // fewer than its maximum) and appends it to the waiting frames. When every
  // frame is waiting, the oldest waiting picture is overwritten: a render
  // path that falls behind shows the newest pictures. kViEError when the
  // picture cannot be copied (no buffer), a frame cannot be made, or every
  // frame is handed out.
  int32_t InsertFrame(const VideoFrame& picture);
  // Removes and returns the oldest waiting frame (null entries are skipped);
  // null when none waits. The caller hands it back with ReturnFrame.
  VideoFrame* FrameToRender();
  // Takes a frame back as a spare: length, width, height and render time
  // become 0, the buffer and its size are kept. Null is ignored. Always 0.
  int32_t ReturnFrame(VideoFrame* frame);
  // Destroys every waiting and spare frame (buffers cleared and freed).
  // Frames handed out stay with their holder. Always 0.
  int32_t ReleaseAllFrames();

  size_t WaitingFrames() const { return waiting_count_; }
  size_t SpareFrames() const { return spare_count_; }

 private:
  static void DestroyFrame(VideoFrame* frame);
  void PushWaiting(VideoFrame* frame);
  VideoFrame* TakeSpareOrNew();

  // Waiting frames: a ring, oldest at waiting_head_.
  VideoFrame* waiting_[kRenderFrameQueueMaxFrames] = {};
  size_t waiting_head_ = 0;
  size_t waiting_count_ = 0;
  // Spare frames: a stack.
  VideoFrame* spare_[kRenderFrameQueueMaxFrames] = {};
  size_t spare_count_ = 0;
  // Frames created and not yet destroyed (waiting, spare and handed out).
  int32_t owned_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_RENDER_FRAME_QUEUE_H
