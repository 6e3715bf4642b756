// The render path of decoded pictures: an incoming stream of the render
// module (mirror, rotation, automatic display mode, frame statistics, last
// frame) over the GPU render channel on a memory view (the CPU-run GPU
// device draws synchronously and presents into the view). Picture sizes,
// orientations and crop rectangles come from received streams; the view's
// size and the settings from the application.
// Input: operations, each an op byte and its fields (big-endian, missing
// bytes read as 0):
//   0 picture: width and height (u16, 1 to 512, at most 65536 pixels),
//     orientation (0, 90, 180, 270 or unset), I420 or no preprocessing,
//     crop rectangle (4 x u16, used when bit 0 of the next byte is set),
//     time stamp step (u16);
//   1 mirror mode and its x and y flags; 2 user rotation (0/90/180/270, or
//     the byte itself); 3 display mode and parameter; 4 device orientation;
//   5 view size (s16 % 160 each: zero and negative sides too); 6 stop and
//   start the stream; 7 last frame. The view starts at 1 to 128 a side.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/render_view.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_render/incoming_video_stream.h"
#include "video_engine/video_render/metal_render_channel.h"
#include "video_engine/video_render/render_main_queue.h"

namespace {

using namespace oxe_engine;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>((U8() << 8) | U8()); }
  bool Done() const { return at >= size; }
};

platform::SerialQueue* RenderQueue() {
  static platform::SerialQueue* queue = [] {
    platform::graphics::GpuDeviceSetCpuBacked(true);
    return AcquireRenderMainQueue();
  }();
  return queue;
}

void Picture(Reader* in, IncomingVideoStream* stream, uint32_t* time_stamp) {
  const uint32_t width = 1 + in->U16() % 512;
  const uint32_t height = 1 + in->U16() % 512;
  static const uint16_t kOrientations[5] = {0, 90, 180, 270, kRotationUnset};
  const uint16_t orientation = kOrientations[in->U8() % 5];
  const int32_t raw_type = (in->U8() & 1) != 0 ? kRawTypeNoPreprocess : kRawTypeI420;
  FrameRect crop{};
  crop.x = in->U16();
  crop.y = in->U16();
  crop.width = in->U16();
  crop.height = in->U16();
  const bool cropped = (in->U8() & 1) != 0;
  *time_stamp += in->U16();
  if (static_cast<uint64_t>(width) * height > 65536) return;
  VideoFrame frame;
  const uint32_t chroma = ((width + 1) / 2) * ((height + 1) / 2);
  const uint32_t bytes = width * height + 2 * chroma;
  if (frame.VerifyAndAllocate(bytes) != 0) return;
  for (uint32_t i = 0; i < bytes; ++i) frame.Buffer()[i] = static_cast<uint8_t>(i * 37 + width);
  frame.SetLength(bytes);
  frame.width = width;
  frame.height = height;
  frame.orientation = orientation;
  frame.rawType = raw_type;
  frame.timeStamp = *time_stamp;
  frame.renderTimeMs = *time_stamp / 90;
  if (cropped) {
    frame.crop = crop;
    frame.cropRef = &frame.crop;
  }
  stream->RenderFrame(1, frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048 || RenderQueue() == nullptr) return 0;
  Reader in{data, size};
  platform::graphics::RenderView view(1 + in.U8() % 128, 1 + in.U8() % 128);
  MetalRenderChannel channel(1);
  channel.InitView(&view);
  channel.start();
  DrainRenderMainQueue();  // the layer is prepared
  IncomingVideoStream stream(0, 1, 0);
  stream.SetRenderCallback(&channel);
  stream.Start();
  uint32_t time_stamp = 3000;
  for (int ops = 0; ops < 12 && !in.Done(); ++ops) {
    switch (in.U8() % 8) {
      case 0:
        Picture(&in, &stream, &time_stamp);
        break;
      case 1: {
        const int32_t mode = in.U8() % 4, x = in.U8() & 1, y = in.U8() & 1;
        stream.MirrorRenderStream(mode, x, y);
        break;
      }
      case 2: {
        const uint8_t r = in.U8();
        stream.SetStreamRotation(r < 4 ? r * 90 : r);
        break;
      }
      case 3: {
        const int32_t mode = in.U8() % 6, parameter = static_cast<int8_t>(in.U8());
        stream.SetDisplayMode(mode, parameter);
        break;
      }
      case 4:
        stream.SetDevOrientation(in.U8() % 5);
        break;
      case 5: {
        const int32_t w = static_cast<int16_t>(in.U16()) % 160, h = static_cast<int16_t>(in.U16()) % 160;
        view.SetSize(w, h);
        break;
      }
      case 6:
        stream.Stop();
        stream.Start();
        break;
      default: {
        VideoFrame last;
        stream.GetLastRenderedFrame(last);
        break;
      }
    }
  }
  stream.Stop();
  stream.SetRenderCallback(nullptr);
  channel.stop();
  DrainRenderMainQueue();
  return 0;
}
