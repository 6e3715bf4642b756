/*
 * Moves frames in a cycle: InsertFrame fills a spare or new frame and queues it, FrameToRender
 * lends out the oldest, and ReturnFrame makes it spare again. InsertFrame uses the same two calls
 * itself, to evict the oldest picture and to put back a frame whose copy failed. owned_ counts
 * frames through the whole cycle, so lent frames also use up the limit.
 */
#include "video_engine/video_engine/render_frame_queue.h"

#include <new>

#include "video_engine/video_engine/video_engine_errors.h"

namespace oxe_engine {

RenderFrameQueue::~RenderFrameQueue() { ReleaseAllFrames(); }

void RenderFrameQueue::DestroyFrame(VideoFrame* frame) {
  frame->FreeBuffer();  // clears the whole buffer before freeing it
  delete frame;
}

void RenderFrameQueue::PushWaiting(VideoFrame* frame) {
  // No check for a full ring: InsertFrame has made room first. With head 18 and 5 waiting, the new
  // frame lands in slot 23 % 20 = 3.
  waiting_[(waiting_head_ + waiting_count_) % kRenderFrameQueueMaxFrames] = frame;
  ++waiting_count_;
}

VideoFrame* RenderFrameQueue::TakeSpareOrNew() {
  if (spare_count_ > 0) {
    return spare_[--spare_count_];
  }
  if (owned_ >= kRenderFrameQueueMaxFrames) {
    return nullptr;
  }
  auto* frame = new (std::nothrow) VideoFrame;
  if (frame != nullptr) {
    ++owned_;
  }
  return frame;
}

int32_t RenderFrameQueue::InsertFrame(const VideoFrame& picture) {
  if (picture.Buffer() == nullptr) {
    return kViEError;
  }
  VideoFrame* frame = nullptr;
  if (waiting_count_ < kRenderFrameQueueMaxFrames) {
    frame = TakeSpareOrNew();
  }
  if (frame == nullptr) {
    // Every frame is waiting (or out): the oldest waiting picture gives way.
    frame = FrameToRender();
    if (frame == nullptr) {
      return kViEError;  // every frame is out with the renderer
    }
  }
  if (frame->CopyFrame(picture) != kViEOk) {
    // If the frame was evicted above, its old picture is lost even though the insert fails.
    ReturnFrame(frame);  // kept for later pictures
    return kViEError;
  }
  PushWaiting(frame);
  return kViEOk;
}

VideoFrame* RenderFrameQueue::FrameToRender() {
  while (waiting_count_ > 0) {
    VideoFrame* frame = waiting_[waiting_head_];
    waiting_[waiting_head_] = nullptr;
    waiting_head_ = (waiting_head_ + 1) % kRenderFrameQueueMaxFrames;
    --waiting_count_;
    if (frame != nullptr) {
      return frame;
    }
  }
  waiting_head_ = 0;
  return nullptr;
}

int32_t RenderFrameQueue::ReturnFrame(VideoFrame* frame) {
  if (frame == nullptr) {
    return kViEOk;
  }
  (void)frame->SetLength(0);
  frame->width = 0;
  frame->height = 0;
  frame->renderTimeMs = 0;
  if (spare_count_ < kRenderFrameQueueMaxFrames) {
    spare_[spare_count_++] = frame;
  } else {
    // Only a frame that never came from this queue can overflow the spares.
    DestroyFrame(frame);
    --owned_;
  }
  return kViEOk;
}

int32_t RenderFrameQueue::ReleaseAllFrames() {
  while (waiting_count_ > 0) {
    VideoFrame* frame = FrameToRender();
    if (frame != nullptr) {
      DestroyFrame(frame);
      --owned_;
    }
  }
  waiting_head_ = 0;
  while (spare_count_ > 0) {
    VideoFrame* frame = spare_[--spare_count_];
    spare_[spare_count_] = nullptr;
    DestroyFrame(frame);
    --owned_;
  }
  // A frame from elsewhere, returned here, was not counted when made, so destroying it can take
  // the count below zero.
  if (owned_ < 0) {
    owned_ = 0;
  }
  return kViEOk;
}

}  // namespace oxe_engine
