/*
 * Adapts the channel's merge calls to the merge part it owns: signed positions become unsigned
 * rectangles, and the channel ids passed with the calls are ignored, because the part was bound to
 * its channel at construction.
 */
#include "video_engine/video_engine/vie_channel_frame_merge.h"

#include "video_engine/system/trace.h"

namespace oxe_engine {

ViEChannelFrameMerge::ViEChannelFrameMerge(int32_t channelId, int32_t mergeFlag)
    : part_(static_cast<uint32_t>(channelId), mergeFlag != 0 ? 1u : 0u) {}

void ViEChannelFrameMerge::DeliverFrameEx(int32_t, VideoFrame& frame, const FrameRect* position,
                                          int32_t sizeChanged) {
  if (position == nullptr) {
    part_.DeliverFrameEx(&frame, nullptr, sizeChanged);
    return;
  }
  // Tested before the casts below: an x of -2 would become 4294967294. A refused picture is traced
  // and not drawn; zero values pass on to the part.
  if (position->x < 0 || position->y < 0 || position->width < 0 || position->height < 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1,
               "ePostion exceeds the range of m_spliceYuvFrame!");
    return;
  }
  MergePosition merge;
  merge.left = static_cast<uint32_t>(position->x);
  merge.top = static_cast<uint32_t>(position->y);
  merge.width = static_cast<uint32_t>(position->width);
  merge.height = static_cast<uint32_t>(position->height);
  part_.DeliverFrameEx(&frame, &merge, sizeChanged);
}

int32_t ViEChannelFrameMerge::UpdatePostion(int32_t) { return part_.UpdatePosition(); }

void ViEChannelFrameMerge::RemoveStreamEx(int32_t) { part_.RemoveStream(); }

}  // namespace oxe_engine
