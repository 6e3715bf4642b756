/*
 * Allocates the requested drawing channel for one stream and hands it to the caller as a raw
 * pointer, null on failure.
 */
#include "video_engine/video_render/render_channel_factory.h"

#include <new>

#include "platform/graphics/gl_context.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_render/metal_render_channel.h"
#include "video_engine/video_render/render_channel.h"

namespace oxe_engine {

VideoRenderChannel* CreateGpuRenderChannel(uint32_t streamId) {
  return new (std::nothrow) MetalRenderChannel(streamId);
}

VideoRenderChannel* CreateGlesRenderChannel(uint32_t streamId) {
  // Tested before the allocation, so a null answer with no error traced here means memory ran out.
  if (!platform::graphics::GlAvailable()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, 0,
               "OpenGL ES render channel not available (%s), StreamId: 0x%x",
               platform::graphics::GlUnavailableReason(), streamId);
    return nullptr;
  }
  return new (std::nothrow) render_channel(streamId);
}

}  // namespace oxe_engine
