// Render frame queue: order of waiting frames, reuse of spare frames and
// their buffers, the bound on frames, release of everything it holds, and a
// render round trip that allocates nothing after warm-up.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/render_frame_queue.h"
#include "video_engine/video_engine/video_engine_errors.h"

namespace render_frame_queue_test {
namespace {

using oxe_engine::RenderFrameQueue;
using oxe_engine::VideoFrame;

// Drives a RenderFrameQueue through a frame's whole round: InsertFrame copies a picture into a
// waiting frame, FrameToRender lends that frame out, and ReturnFrame puts it among the spares for
// a later insert. WaitingFrames and SpareFrames show which list holds the frames, while a frame on
// loan still uses up part of the kMax bound. Each test builds its own queue and hands back what it
// took before the queue is destroyed.
constexpr int32_t kMax = oxe_engine::kRenderFrameQueueMaxFrames;

// A small picture whose time stamp and first byte identify it.
void MakePicture(VideoFrame& picture, uint32_t id, uint32_t bytes = 96) {
  std::vector<uint8_t> data(bytes, static_cast<uint8_t>(id));
  // A failed ASSERT here leaves only this helper, so the calling test would go on with a picture
  // whose fields were not set.
  ASSERT_EQ(picture.CopyBuffer(data.data(), bytes), 0);
  picture.timeStamp = id;
  picture.width = 8;
  picture.height = 8;
  // The offset keeps the render time away from 0, the value a returned frame is reset to: id 7
  // gives 1007 before the return.
  picture.renderTimeMs = 1000 + id;
}

TEST(RenderFrameQueue, EmptyQueueGivesNothingAndReleasesNothing) {
  RenderFrameQueue queue;
  EXPECT_EQ(queue.FrameToRender(), nullptr);
  EXPECT_EQ(queue.ReleaseAllFrames(), oxe_engine::kViEOk);
  EXPECT_EQ(queue.WaitingFrames(), 0u);
  EXPECT_EQ(queue.SpareFrames(), 0u);
  EXPECT_EQ(queue.ReturnFrame(nullptr), oxe_engine::kViEOk) << "null must be ignored";
  EXPECT_EQ(queue.SpareFrames(), 0u);
}

TEST(RenderFrameQueue, FramesComeOutOldestFirstAsCopies) {
  RenderFrameQueue queue;
  VideoFrame picture;
  for (uint32_t id = 1; id <= 3; ++id) {
    MakePicture(picture, id);
    // The same picture object is refilled on each pass. A queue that kept a reference would show
    // id 3 three times instead of 1, 2, 3.
    ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
  }
  for (uint32_t id = 1; id <= 3; ++id) {
    VideoFrame* frame = queue.FrameToRender();
    ASSERT_NE(frame, nullptr) << "picture " << id;
    EXPECT_EQ(frame->timeStamp, id) << "frames must come out oldest first";
    EXPECT_NE(frame->Buffer(), picture.Buffer()) << "the queue keeps its own copy";
    EXPECT_EQ(frame->Buffer()[0], id);
    EXPECT_EQ(frame->renderTimeMs, 1000 + id);
    // The return comes after the checks because it clears the render time they read.
    queue.ReturnFrame(frame);
  }
  EXPECT_EQ(queue.FrameToRender(), nullptr);
}

TEST(RenderFrameQueue, ReturnedFramesKeepTheirBufferAndAreReused) {
  RenderFrameQueue queue;
  VideoFrame picture;
  MakePicture(picture, 7, 200);
  ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
  VideoFrame* frame = queue.FrameToRender();
  ASSERT_NE(frame, nullptr);
  const uint8_t* buffer = frame->Buffer();
  ASSERT_EQ(queue.ReturnFrame(frame), oxe_engine::kViEOk);
  EXPECT_EQ(frame->Buffer(), buffer) << "the buffer must be kept for reuse";
  // Size is the buffer's capacity and Length the bytes in use, so an emptied frame still reports
  // 200 here and 0 below.
  EXPECT_EQ(frame->Size(), 200u);
  EXPECT_EQ(frame->Length(), 0u);
  EXPECT_EQ(frame->width, 0u);
  EXPECT_EQ(frame->height, 0u);
  EXPECT_EQ(frame->renderTimeMs, 0);
  EXPECT_EQ(frame->timeStamp, 7u) << "only length, size and render time are cleared";
  EXPECT_EQ(queue.SpareFrames(), 1u);

  // 150 bytes fit the 200 already held, so the copy needs no new buffer.
  MakePicture(picture, 8, 150);
  ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
  EXPECT_EQ(queue.SpareFrames(), 0u);
  VideoFrame* again = queue.FrameToRender();
  EXPECT_EQ(again, frame) << "a spare frame must be used before a new one";
  EXPECT_EQ(again->Buffer(), buffer) << "a large enough buffer must be reused";
  queue.ReturnFrame(again);
}

TEST(RenderFrameQueue, AFullQueueOverwritesTheOldestPicture) {
  RenderFrameQueue queue;
  VideoFrame picture;
  // Five more than the bound: pictures 1 to 5 are overwritten and 6 to kMax + 5 remain, exactly
  // kMax of them.
  const uint32_t inserted = kMax + 5;
  for (uint32_t id = 1; id <= inserted; ++id) {
    MakePicture(picture, id);
    // Overwriting still reports success, so the inserter gets no sign that an older picture was
    // lost.
    ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk) << "picture " << id;
  }
  EXPECT_EQ(queue.WaitingFrames(), static_cast<size_t>(kMax));
  for (uint32_t id = 6; id <= inserted; ++id) {
    VideoFrame* frame = queue.FrameToRender();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->timeStamp, id) << "the newest pictures must survive, in order";
    queue.ReturnFrame(frame);
  }
  EXPECT_EQ(queue.FrameToRender(), nullptr);
  EXPECT_EQ(queue.SpareFrames(), static_cast<size_t>(kMax));
}

TEST(RenderFrameQueue, RefusesPicturesItCannotHold) {
  RenderFrameQueue queue;
  VideoFrame no_buffer;
  EXPECT_EQ(queue.InsertFrame(no_buffer), oxe_engine::kViEError)
      << "a picture without buffer cannot be queued";
  EXPECT_EQ(queue.WaitingFrames(), 0u);

  VideoFrame picture;
  std::vector<VideoFrame*> out;
  for (uint32_t id = 1; id <= static_cast<uint32_t>(kMax); ++id) {
    MakePicture(picture, id);
    ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
    // Taking each frame out at once leaves none waiting, so the next insert has no oldest picture
    // to overwrite, unlike in a merely full queue.
    out.push_back(queue.FrameToRender());
  }
  MakePicture(picture, 99);
  EXPECT_EQ(queue.InsertFrame(picture), oxe_engine::kViEError)
      << "with every frame out there is nothing to copy into";
  for (VideoFrame* frame : out) queue.ReturnFrame(frame);
  EXPECT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
}

TEST(RenderFrameQueue, ReleaseAllFramesEmptiesBothLists) {
  RenderFrameQueue queue;
  VideoFrame picture;
  for (uint32_t id = 1; id <= 6; ++id) {
    MakePicture(picture, id);
    ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
  }
  // Two of the six go out and back, leaving four waiting and two spare, so the release has to
  // empty two lists that both hold frames.
  queue.ReturnFrame(queue.FrameToRender());
  queue.ReturnFrame(queue.FrameToRender());
  ASSERT_EQ(queue.WaitingFrames(), 4u);
  ASSERT_EQ(queue.SpareFrames(), 2u);
  EXPECT_EQ(queue.ReleaseAllFrames(), oxe_engine::kViEOk);
  EXPECT_EQ(queue.WaitingFrames(), 0u);
  EXPECT_EQ(queue.SpareFrames(), 0u);
  EXPECT_EQ(queue.FrameToRender(), nullptr);
  // The queue is whole again afterwards: it may make all its frames anew.
  for (uint32_t id = 1; id <= static_cast<uint32_t>(kMax); ++id) {
    MakePicture(picture, id);
    ASSERT_EQ(queue.InsertFrame(picture), oxe_engine::kViEOk);
  }
  // Had the six released frames still counted toward the bound, fewer than kMax could be made and
  // later inserts would have overwritten waiting pictures.
  EXPECT_EQ(queue.WaitingFrames(), static_cast<size_t>(kMax));
  // The destructor releases the rest (LeakSanitizer checks).
}

TEST(RenderFrameQueue, RenderRoundTripAllocatesNothingAfterWarmUp) {
  const uint32_t w = 1280, h = 720;
  // I420 chroma planes have half the width and height: 921600 luma bytes and 230400 for each of
  // the two others.
  std::vector<uint8_t> y(w * h, 16), u(w * h / 4, 128), v(w * h / 4, 128);
  VideoFrame decoded;
  ASSERT_EQ(decoded.CopyFromI420Planes(w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2), 0);
  RenderFrameQueue queue;
  // Warm-up: three frames in flight at most.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(queue.InsertFrame(decoded), oxe_engine::kViEOk);
  // Each frame goes back with its full-size buffer, which leaves three spares ready before
  // counting starts.
  for (int i = 0; i < 3; ++i) queue.ReturnFrame(queue.FrameToRender());
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 50; ++i) {
    decoded.timeStamp = static_cast<uint32_t>(i);
    ASSERT_EQ(queue.InsertFrame(decoded), oxe_engine::kViEOk);
    // Even rounds queue two pictures and odd rounds one; the loop below empties the queue each
    // time, so the three warmed-up frames are enough.
    if (i % 2 == 0) {
      ASSERT_EQ(queue.InsertFrame(decoded), oxe_engine::kViEOk);
    }
    while (VideoFrame* frame = queue.FrameToRender()) queue.ReturnFrame(frame);
  }
  EXPECT_EQ(scope.Count(), 0u) << "the render round trip allocated after warm-up";
}

}  // namespace
}  // namespace render_frame_queue_test
