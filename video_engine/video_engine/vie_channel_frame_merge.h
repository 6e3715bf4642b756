// The join between a decode channel created with its merge flag and frame
// merging: the channel's own merge part. It receives each decoded picture
// with the channel's position (window coordinates, as FrameRect) and draws
// it into the process-wide splice picture through the channel's
// ViEFrameMergeBase, which the "DeliverMergeFrameToRender" thread hands to
// the renderer registered for merging.
//
// A position with a negative side or origin is refused here ("ePostion
// exceeds the range of m_spliceYuvFrame!") before it could wrap into a
// huge unsigned rectangle; the merge checks every other position against
// the window before any scaling.
//
// Called on the channel's "DeliverToRender" thread under its deliver lock
// (see vie_channel_merge_sink.h).
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_FRAME_MERGE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_FRAME_MERGE_H

#include <cstdint>

#include "video_engine/video_engine/vie_channel_merge_sink.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"

namespace oxe_engine {

class ViEChannelFrameMerge : public ViEChannelMergeSink {
 public:
  ViEChannelFrameMerge(int32_t channelId, int32_t mergeFlag);
  ~ViEChannelFrameMerge() override {}

  void DeliverFrameEx(int32_t channelId, VideoFrame& frame, const FrameRect* position,
                      int32_t sizeChanged) override;
  int32_t UpdatePostion(int32_t channelId) override;
  void RemoveStreamEx(int32_t channelId) override;

  const ViEFrameMergeBase& Part() const { return part_; }

 private:
  ViEFrameMergeBase part_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_FRAME_MERGE_H
