/*
 * Runs camera frames through a face-beauty filter and an NV12 packing filter on a GL thread and
 * hands the read-back bytes to the caller's output function. The factory checks the arguments and
 * GL support, then Start() wires the filters and starts the thread. Frames enter through
 * ProcessFrame and come back through ProcessEnd on the GL thread. Stopping travels as a queued
 * message, so GL objects are released while their context is current.
 */
#include "video_engine/video_capture/device_driver/camera_beauty_process.h"

#include <new>

#include "platform/graphics/gl_context.h"
#include "video_engine/gl_filter/gl_filter_face_beauty.h"
#include "video_engine/gl_filter/gl_filter_group.h"
#include "video_engine/gl_filter/gl_filter_rgba2nv12.h"
#include "video_engine/gl_filter/gl_pixel_buffer.h"
#include "video_engine/gl_filter/gl_thread.h"

namespace oxe_engine {
namespace {

class GLBeautyProcess : public CameraBeautyProcess, public GLProcessStopTarget {
 public:
  GLBeautyProcess(int32_t width, int32_t height, CameraBeautyOutput output, void* context)
      : width_(width), height_(height), output_(output), context_(context) {}

  ~GLBeautyProcess() override {
    // Queues a stop (unless one was) and joins: the GL thread runs our hook
    // and callback, so it must end before the members go.
    if (process_ != nullptr && process_->isRunning()) {
      RequestStop();
      process_->join();
    }
    delete process_;
    delete pixels_;  // only when the thread never ran the hook
    delete group_;
  }

  bool Start() {
    process_ = new (std::nothrow) GLCameraProcess;
    group_ = new (std::nothrow) GLFilterGroup(kGLInputNV12, width_, height_);
    // Both pointers start null, so the destructor can clean up whichever half was made when the
    // factory deletes the object.
    if (process_ == nullptr || group_ == nullptr) return false;
    // Order matters: packing comes last so that the framebuffer reaching OnProcessed holds NV12
    // rather than RGBA.
    group_->addFilter(&beauty_);
    group_->addFilter(&packing_);
    process_->setFilterGroup(group_);
    process_->setProcessEndCallback(this, &GLBeautyProcess::ProcessEnd);
    return process_->startThread() == kGLOk;
  }

  int32_t ProcessFrame(const uint8_t* data, int32_t width, int32_t height,
                       int32_t size) override {
    // A negative size would turn into a huge size_t in the cast below.
    if (size < 0) return kCameraBeautyBadSize;
    process_->processFrame(data, width, height, static_cast<size_t>(size));
    return kCameraBeautyOk;
  }

  void RequestStop() override {
    // The destructor calls this again while the thread still runs; the flag keeps a second stop
    // message out of the queue.
    if (stop_queued_) return;
    GLMessage* stop = GLMessage::NewStop(this);
    if (stop == nullptr) return;  // asked again by the caller's next poll
    stop_queued_ = true;
    process_->runOnGL(stop);
  }

  bool IsStopped() override { return process_->isStopped(); }

  // GL thread, at the stop message, with the context still current: the
  // group's GL objects and the read-back buffers go with the context.
  void stop_pre_process_task() override {
    // The callback is cleared first, so nothing can reach OnProcessed once pixels_ is gone.
    process_->setProcessEndCallback(nullptr, nullptr);
    process_->finish();
    delete pixels_;
    pixels_ = nullptr;
  }

 private:
  static void ProcessEnd(void* user, uint32_t framebuffer, int32_t width, int32_t height) {
    static_cast<GLBeautyProcess*>(user)->OnProcessed(framebuffer, width, height);
  }

  void OnProcessed(uint32_t framebuffer, int32_t width, int32_t height) {
    if (width != width_ || height != height_) return;
    // Made on the first frame, because this runs on the GL thread where the context is current.
    if (pixels_ == nullptr) pixels_ = new (std::nothrow) GLPixelBuffer(width, height);
    if (pixels_ == nullptr) return;
    const uint8_t* bytes = nullptr;
    const int32_t version = process_->glVersion();
    // Any other version leaves bytes null, and the frame is dropped without calling the output.
    if (version == 3) bytes = pixels_->readPixels(framebuffer);
    if (version == 2) bytes = pixels_->readPixelsDirect(framebuffer);
    if (bytes != nullptr) output_(context_, bytes, width, height);
  }

  const int32_t width_;
  const int32_t height_;
  const CameraBeautyOutput output_;
  void* const context_;
  GLCameraProcess* process_ = nullptr;
  GLFilterGroup* group_ = nullptr;  // released on the GL thread at the stop
  GLFilterFaceBeauty beauty_;
  GLFilterRGBA2NV12 packing_;
  GLPixelBuffer* pixels_ = nullptr;  // GL thread
  bool stop_queued_ = false;         // the caller's thread
};

}  // namespace

CameraBeautyProcess* CreateCameraBeautyProcess(int32_t width, int32_t height,
                                               CameraBeautyOutput output, void* context,
                                               int32_t* result) {
  int32_t ignored = kCameraBeautyOk;
  if (result == nullptr) result = &ignored;
  // NV12 halves both dimensions for its chroma plane, so 640x480 passes while 641x480 is refused.
  if (width <= 0 || height <= 0 || (width & 1) != 0 || (height & 1) != 0 || output == nullptr) {
    *result = kCameraBeautyBadSize;
    return nullptr;
  }
  if (!platform::graphics::GlAvailable()) {
    *result = kCameraBeautyUnavailable;
    return nullptr;
  }
  GLBeautyProcess* process = new (std::nothrow) GLBeautyProcess(width, height, output, context);
  if (process == nullptr || !process->Start()) {
    delete process;
    *result = kCameraBeautyUnavailable;
    return nullptr;
  }
  *result = kCameraBeautyOk;
  return process;
}

}  // namespace oxe_engine
