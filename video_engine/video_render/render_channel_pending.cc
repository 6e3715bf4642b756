/*
 * Defines the same two functions as render_channel_factory.cc, so a program can link only one of
 * the two; here both trace an error and return null.
 */
#include "video_engine/video_render/render_channel_pending.h"

#include "video_engine/system/trace.h"

namespace oxe_engine {

VideoRenderChannel* CreateGpuRenderChannel(uint32_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceError, 0, "GPU render channel not available, StreamId: 0x%x",
             streamId);
  return nullptr;
}

VideoRenderChannel* CreateGlesRenderChannel(uint32_t streamId) {
  OXEV_TRACE(kTraceTypeModule, kTraceError, 0,
             "OpenGL ES render channel not available, StreamId: 0x%x", streamId);
  return nullptr;
}

}  // namespace oxe_engine
