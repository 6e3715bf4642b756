// The creators of the two drawing channels. The GPU channel needs the GPU
// stand-in's shader library and the OpenGL ES channel needs EGL and GLES 3
// under platform/graphics; until those are in this tree both creators
// answer null ("not available"), so a render module refuses the stream with
// "Can't create incoming stream in renderer" instead of pretending to draw.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_PENDING_H
#define VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_PENDING_H

#include <cstdint>

#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

VideoRenderChannel* CreateGpuRenderChannel(uint32_t streamId);
VideoRenderChannel* CreateGlesRenderChannel(uint32_t streamId);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_PENDING_H
