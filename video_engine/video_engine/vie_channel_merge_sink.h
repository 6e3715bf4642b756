// Where a decode channel created with its merge flag sends its pictures
// instead of its own renderers: the frame merge that draws several channels'
// pictures into one spliced picture. The channel only hands each picture on
// with its position; placement, scaling and the spliced picture belong to
// the merge. The merge is set on the channel by its owner (null: merged
// pictures go nowhere) and must outlive the channel or be cleared first.
//
// DeliverFrameEx runs on the channel's "DeliverToRender" thread under the
// channel's deliver lock, and RemoveStreamEx under the same lock on the
// caller's thread; the merge must not call back into the channel's picture
// path from inside either.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_MERGE_SINK_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_MERGE_SINK_H

#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

class ViEChannelMergeSink {
 public:
  // `position` is the channel's rectangle in window coordinates (x = left,
  // y = top); `sizeChanged` is 1 when the decoded size changed since the
  // previous merged picture of this channel.
  virtual void DeliverFrameEx(int32_t channelId, VideoFrame& frame, const FrameRect* position,
                              int32_t sizeChanged) = 0;
  // "Postion": spelled as the interface has it.
  virtual int32_t UpdatePostion(int32_t channelId) = 0;
  virtual void RemoveStreamEx(int32_t channelId) = 0;

 protected:
  virtual ~ViEChannelMergeSink() {}
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CHANNEL_MERGE_SINK_H
