// The creators of the two drawing channels: the GPU channel
// (metal_render_channel.h, over the graphics stand-in's CPU-run GPU) and
// the OpenGL ES channel (render_channel.h, over EGL and GLES). Without an
// EGL display the OpenGL ES creator answers null ("not available", with the
// reason in the log), so a render module refuses the stream with "Can't
// create incoming stream in renderer" instead of pretending to draw.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_FACTORY_H
#define VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_FACTORY_H

#include <cstdint>

#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

VideoRenderChannel* CreateGpuRenderChannel(uint32_t streamId);
VideoRenderChannel* CreateGlesRenderChannel(uint32_t streamId);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_FACTORY_H
