// The render interface's display settings and figures, and the file
// interface's render pictures (caller images drawn into a window, snapshots
// of what a window presented). Every operation finds the window's render
// module under the render manager's list lock (WithModule), so the module
// and its renderer cannot go away while the operation runs, and records a
// last error when the window has none.
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include <libyuv/convert.h>

#include "video_engine/system/trace.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_file_impl.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/video_render.h"
#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

namespace {

// RenderModuleOp's answer for a window without a render module.
constexpr int32_t kRenderNoModule = -2;

// What one module operation needs; `stream` is the window's stream.
struct RenderOpArgs {
  int32_t stream = 0;
  // The meaning of these slots is chosen by each operation: MirrorRenderStream puts enable,
  // mirror_x and mirror_y in a, b and c, while SetDisplayMode puts the mode in a and the data type
  // in b.
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  // Carries the frame rate in for SetRenderFrameRate and a figure out for the two incoming-figure
  // getters, which return this initial 0 when no module was reached.
  uint32_t value = 0;
  RenderStatistics* stats = nullptr;
  VideoFrame* frame = nullptr;
};

// A settings operation found no window: 12200; the module refused: `refused`.
int32_t RenderOpResult(ViESharedData& shared, int32_t result, int32_t refused) {
  // Callers see only 0 or -1. Any other nonzero answer of the module, a positive one included,
  // counts as a refusal.
  if (result == 0) return 0;
  shared.SetLastError(result == kRenderNoModule ? kViERenderInvalidRenderId : refused);
  return -1;
}

}  // namespace

// ---- render settings ----

int32_t ViERenderImpl::MirrorRenderStream(int32_t stream_id, void* window, bool enable,
                                          bool mirror_x, bool mirror_y) {
  // The pointer goes through uintptr_t to unsigned long long so that the argument matches %llx
  // whatever the pointer width.
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
             "renderId:0x%x window:0x%08llx enable:%d mirrorXAxis:%d mirrorYAxis:%d", stream_id,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), enable,
             mirror_x, mirror_y);
  RenderOpArgs args;
  args.stream = stream_id;
  args.a = enable ? 1 : 0;
  args.b = mirror_x ? 1 : 0;
  args.c = mirror_y ? 1 : 0;
  // The lambda captures nothing, so all it needs travels through the void pointer. args lives on
  // this stack frame, which outlasts the call because the result is awaited here.
  const int32_t result = RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    return module->MirrorRenderStream(static_cast<uint32_t>(a->stream), a->a, a->b, a->c);
  });
  return RenderOpResult(*this, result, kViERenderRefused);
}

int32_t ViERenderImpl::SetDisplayMode(int32_t stream_id, void* window, int32_t mode,
                                      int32_t data_type) {
  // Mode and data type are passed on as given. Judging their range is left to the module, whose
  // refusal gets an error code of its own.
  RenderOpArgs args;
  args.stream = stream_id;
  args.a = mode;
  args.b = data_type;
  const int32_t result = RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    return module->SetDisplayMode(static_cast<uint32_t>(a->stream), a->a, a->b);
  });
  return RenderOpResult(*this, result, kViERenderDisplayModeFailed);
}

int32_t ViERenderImpl::SetRoation(int32_t stream_id, void* window, int32_t angle) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
             "renderId:0x%x window:0x%08llx , rotate %d", stream_id,
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)), angle);
  RenderOpArgs args;
  args.stream = stream_id;
  args.a = angle;
  const int32_t result = RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    return module->SetRotation(static_cast<uint32_t>(a->stream), a->a);
  });
  return RenderOpResult(*this, result, kViERenderRotationFailed);
}

// The rate goes to the window's renderer and not to one stream, hence no stream id. The outcome is
// dropped: a window without a module still answers 0 and records no last error.
int32_t ViERenderImpl::SetRenderFrameRate(void* window, uint32_t frame_rate) {
  RenderOpArgs args;
  args.value = frame_rate;
  RenderModuleOp(window, &args, [](VideoRender*, ViERenderer* renderer, void* p) {
    if (renderer != nullptr) renderer->SetRenderFrameRate(static_cast<RenderOpArgs*>(p)->value);
    return 0;
  });
  return 0;
}

int32_t ViERenderImpl::SetKeepLastFrame(int32_t stream_id, void* window, bool keep) {
  RenderOpArgs args;
  args.stream = stream_id;
  args.a = keep ? 1 : 0;
  const int32_t result = RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    return module->SetKeepLastFrame(static_cast<uint32_t>(a->stream), a->a);
  });
  // Failure is reported by -1 alone. Unlike SetNeedRemainFrame, this sets no last error, so a
  // caller cannot tell a missing window from a refusal.
  return result == 0 ? 0 : -1;
}

int32_t ViERenderImpl::SetNeedRemainFrame(int32_t stream_id, void* window, bool on) {
  RenderOpArgs args;
  args.stream = stream_id;
  args.a = on ? 1 : 0;
  const int32_t result = RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    return module->SetNeedRemainFrame(static_cast<uint32_t>(a->stream), a->a);
  });
  return RenderOpResult(*this, result, kViERenderRefused);
}

int32_t ViERenderImpl::SetDevOrientation(int32_t stream_id, void* window, int32_t on) {
  RenderOpArgs args;
  args.stream = stream_id;
  // The value is forwarded as an integer, not reduced to 0 or 1 as the bool switches are.
  args.a = on;
  const int32_t result = RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    return module->SetDevOrientation(static_cast<uint32_t>(a->stream), a->a);
  });
  return RenderOpResult(*this, result, kViERenderRefused);
}

// The drawing channels of this platform draw data-channel and picture
// streams as any other: the switches need only a window with a module.
int32_t ViERenderImpl::SetIsDataChannel(void* window, int32_t on) {
  (void)on;
  // The empty operation makes the lookup itself the answer: the result tells only whether the
  // window has a module.
  const int32_t result =
      RenderModuleOp(window, nullptr, [](VideoRender*, ViERenderer*, void*) { return 0; });
  return RenderOpResult(*this, result, kViERenderRefused);
}

int32_t ViERenderImpl::SetIsPictureStream(void* window, int32_t on) {
  return SetIsDataChannel(window, on);
}

// RenderModuleOp's answer is ignored, so a window without a module gives 0, the same as a stream
// with no incoming frames, and no last error is set.
uint32_t ViERenderImpl::GetIncomingFrameRate(void* window, int32_t stream_id) {
  RenderOpArgs args;
  args.stream = stream_id;
  RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    a->value = module->GetIncomingFrameRate(static_cast<uint32_t>(a->stream));
    return 0;
  });
  return args.value;
}

// Follows the path of GetIncomingFrameRate, with the same 0 for a window that is not found.
uint32_t ViERenderImpl::GetIncomingRenderTime(void* window, int32_t stream_id) {
  RenderOpArgs args;
  args.stream = stream_id;
  RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    a->value = module->GetIncomingRenderTime(static_cast<uint32_t>(a->stream));
    return 0;
  });
  return args.value;
}

// The module writes straight into the caller's structure. When the window has no module the
// operation does not run and `stats` keeps its former contents, so a caller that must notice this
// should initialise it first.
void ViERenderImpl::GetRenderChrStatics(void* window, int32_t stream_id, RenderStatistics* stats) {
  if (stats == nullptr) return;
  RenderOpArgs args;
  args.stream = stream_id;
  args.stats = stats;
  RenderModuleOp(window, &args, [](VideoRender* module, ViERenderer*, void* p) {
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    module->GetRenderChrStatics(static_cast<uint32_t>(a->stream), a->stats);
    return 0;
  });
}

// A -1 from WithModule is ambiguous, as an operation may answer -1 too, so a second lookup
// decides. If the window has a module, -1 stays and is reported as a refusal; if it has none, the
// answer becomes kRenderNoModule (-2). An operation should not use -2 for a failure of its own,
// since RenderOpResult reads it as a missing window.
int32_t ViERenderImpl::RenderModuleOp(void* window, void* context, ModuleOp op) {
  ViERenderManager* manager = render_manager();
  if (manager == nullptr) return kRenderNoModule;
  const int32_t result = manager->WithModule(window, op, context);
  if (result == -1 && manager->FindModule(window) == nullptr) return kRenderNoModule;
  return result;
}

// ---- render pictures of the file interface ----

namespace {

// Hands `frame` to the stream the window draws, as a decoded picture would
// come: the stream mirrors, rotates, counts and keeps it like any other.
int32_t PresentOnWindow(ViERenderManager* manager, void* window, VideoFrame& frame) {
  if (manager == nullptr) return -1;
  RenderOpArgs args;
  args.frame = &frame;
  return manager->WithModule(window, [](VideoRender*, ViERenderer* renderer, void* p) {
    // A window whose renderer has no callback has nowhere to send the picture and fails as a
    // missing window does.
    if (renderer == nullptr || renderer->RenderCallback() == nullptr) return -1;
    RenderOpArgs* a = static_cast<RenderOpArgs*>(p);
    // The stream id comes from the renderer, because the picture calls name only a window.
    return renderer->RenderCallback()->RenderFrame(static_cast<uint32_t>(renderer->StreamId()),
                                                   *a->frame);
  }, &args);
}

// Makes `frame` an I420 frame of width x height, growing its buffer only
// when it is too small; false when the size is refused or memory runs out.
bool ShapeI420(VideoFrame& frame, uint32_t width, uint32_t height) {
  uint32_t size = 0;
  // Zero sides are refused before the size is calculated, so a picture without pixels is never
  // shaped.
  if (width == 0 || height == 0 || CalcI420BufferSize(width, height, &size) != 0) return false;
  // The buffer must be large enough before the length is set. Width, height and type are written
  // only after both succeed, so a refusal does not leave the new dimensions on a frame with too
  // small a buffer.
  if (frame.VerifyAndAllocate(size) != 0 || frame.SetLength(size) != 0) return false;
  frame.width = width;
  frame.height = height;
  frame.rawType = kRawTypeI420;
  return true;
}

}  // namespace

// Takes the most recently returned frame from the pool, or makes one when the pool is empty; null
// means memory ran out. The caller owns the frame until it hands it to GiveImageFrame. A pooled
// frame still has the size and pixels of its last picture, so it must be shaped again before use.
VideoFrame* ViEFileInterfaceImpl::TakeImageFrame() {
  {
    // The inner block ends the lock before the allocation below, so other threads do not wait for
    // it.
    std::lock_guard<std::mutex> hold(image_frames_lock_);
    if (!image_frames_.empty()) {
      VideoFrame* frame = image_frames_.back();
      image_frames_.pop_back();
      return frame;
    }
  }
  return new (std::nothrow) VideoFrame();
}

// Ownership passes back to the pool. Frames are made only when the pool is empty, so with
// PresentImage's pairing of take and give it holds as many frames as there were pictures in
// progress at one time, not one for each picture.
void ViEFileInterfaceImpl::GiveImageFrame(VideoFrame* frame) {
  std::lock_guard<std::mutex> hold(image_frames_lock_);
  image_frames_.push_back(frame);
}

int32_t ViEFileInterfaceImpl::PresentImage(void* window, const uint8_t* data, uint32_t width,
                                           uint32_t height, bool argb) {
  if (data == nullptr) return -1;
  // From here on each path must reach GiveImageFrame, which is why failures below set `result` and
  // do not return early.
  VideoFrame* frame = TakeImageFrame();
  if (frame == nullptr) return -1;
  int32_t result = -1;
  if (ShapeI420(*frame, width, height)) {
    if (argb) {
      const int32_t w = static_cast<int32_t>(width);
      const int32_t h = static_cast<int32_t>(height);
      // Chroma sides round up so that odd sizes keep their last column and row. For 5 x 3, cw is 3
      // and each chroma plane has 2 rows: U starts at 15, V at 15 + 6 = 21, and the picture ends
      // at 27.
      const int32_t cw = (w + 1) / 2;
      uint8_t* y = frame->Buffer();
      uint8_t* u = y + static_cast<size_t>(w) * h;
      uint8_t* v = u + static_cast<size_t>(cw) * ((h + 1) / 2);
      // libyuv's ARGB is B, G, R, A in memory: the picture format of the
      // caller's 32-bit images.
      result = libyuv::ARGBToI420(data, w * 4, y, w, u, cw, v, cw, w, h) == 0 ? 0 : -1;
    } else {
      // Reads as many bytes as the shaped frame holds, 460800 for 640 x 480. The caller's Y, U and
      // V planes must therefore follow one another with no padding at the row ends.
      memcpy(frame->Buffer(), data, frame->Length());
      result = 0;
    }
    if (result == 0) result = PresentOnWindow(render_manager(), window, *frame);
  }
  // Runs after RenderFrame has returned; from then on the next picture may overwrite this frame.
  GiveImageFrame(frame);
  return result;
}

int32_t ViEFileInterfaceImpl::DisplayImage(void* window, const uint8_t* data, uint32_t width,
                                           uint32_t height) {
  // The source needs width * 4 bytes for each row, packed, since PresentImage derives the stride
  // from the width.
  return PresentImage(window, data, width, height, true);
}

int32_t ViEFileInterfaceImpl::DisplayYuvImage(void* window, const uint8_t* data, uint32_t width,
                                              uint32_t height) {
  return PresentImage(window, data, width, height, false);
}

int32_t ViEFileInterfaceImpl::GetRenderSnapshot(int32_t stream_id, void* window,
                                                ViEPicture& picture) {
  // The snapshot is taken by a temporary object that records errors in itself, so its last error
  // has to be copied before it goes away. A zero is not copied, which keeps an earlier error of
  // this interface in place.
  ViEFileImpl file(instance_id(), input_manager(), render_manager());
  const int32_t result = file.GetRenderSnapshot(stream_id, window, picture);
  const int32_t error = file.LastError();
  if (error != 0) SetLastError(error);
  return result;
}

int32_t ViEFileInterfaceImpl::ReleasePictureData(ViEPicture& picture) {
  // A fresh object does the release, so nothing from the GetRenderSnapshot call has to be kept for
  // it. Only the result is passed on, not the object's last error.
  ViEFileImpl file(instance_id(), input_manager(), render_manager());
  return file.ReleasePictureData(picture);
}

}  // namespace oxe_engine
