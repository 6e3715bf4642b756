// The engine's still-picture facet: snapshots of what a capturer delivers
// next (raw I420 or JPEG), decoding a JPEG picture into I420, the still
// picture a capturer sends instead of a silent camera, and the start and
// time-out pictures of renderers. A capture snapshot attaches a short-lived
// frame callback (ViECaptureSnapshot) to the capturer until one frame has
// arrived or 5000 ms of the platform clock have passed.
//
// Renderers are found through ViEFileRenderers, which the engine's render
// manager implements (the window's renderer); a window without a render
// has none and the renderer operations answer "no renderer for the window".
//
// Results are 0 or -1, with a last error where the operation names one
// (LastError reads and clears it). Snapshot calls block their caller for
// up to 5 s. JPEG bytes are only ever written within the buffer that holds
// them: a JPEG that does not fit its picture buffer fails the call.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_FILE_IMPL_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_FILE_IMPL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"

namespace oxe_engine {

class ViEInputManager;

// The facet's last errors (kViEFile...) are in oxe_video_errors.h.
// Wait of a capture snapshot, and the bounds of a render time-out.
constexpr int64_t kViESnapshotWaitMs = 5000;
constexpr int32_t kViETimeoutImageMinMs = 33;
constexpr int32_t kViETimeoutImageMaxMs = 10000;

// A renderer as the file facet uses it.
class ViEFileRenderTarget {
 public:
  virtual int32_t GetLastRenderedFrame(int32_t channel, VideoFrame& frame) = 0;
  virtual int32_t SetRenderStartImage(const VideoFrame& frame) = 0;
  virtual int32_t SetTimeoutImage(const VideoFrame& frame, int32_t timeoutMs) = 0;

 protected:
  virtual ~ViEFileRenderTarget() {}
};

// The renderer drawing into a window, or null.
class ViEFileRenderers {
 public:
  virtual ViEFileRenderTarget* RendererForWindow(void* window) = 0;

 protected:
  virtual ~ViEFileRenderers() {}
};

// One pending capture snapshot.
class ViECaptureSnapshot : public ViEFrameCallback {
 public:
  ViECaptureSnapshot() = default;
  ~ViECaptureSnapshot() override = default;
  // Waits up to `timeoutMs` of the platform clock for the first frame
  // delivered since the snapshot was made (the capturer may deliver one as
  // soon as the snapshot is registered, before this waits); true with the
  // frame's bytes and description swapped into `frame`. Once per snapshot.
  bool GetSnapshot(VideoFrame& frame, int64_t timeoutMs);

  void DeliverFrame(int32_t providerId, VideoFrame& frame, VideoFrame& extra, int32_t sources,
                    int32_t reserved, int32_t* motion) override;
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    if (value != nullptr) *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool waiting_ = true;  // takes a frame until GetSnapshot has returned
  bool arrived_ = false;
  VideoFrame pending_;
};

class ViEFileImpl {
 public:
  ViEFileImpl(int32_t instanceId, ViEInputManager* inputManager, ViEFileRenderers* renderers);

  int32_t GetCaptureDeviceSnapshot(int32_t captureId, ViEPicture& picture);
  int32_t SetCaptureDeviceImage(int32_t captureId, const ViEPicture& picture);
  int32_t ReleasePictureData(ViEPicture& picture);
  int32_t DecodeJpgFile(const ViEPicture& jpeg, ViEPicture& decoded);
  int32_t GetRenderSnapshot(int32_t channel, void* window, ViEPicture& picture);
  int32_t SetRenderStartImage(void* window, const ViEPicture& picture);
  // The time-out is held to 33..10000 ms.
  int32_t SetRenderTimeoutImage(void* window, const ViEPicture& picture, int32_t timeoutMs);
  // Reads and clears the last error.
  int32_t LastError();

  int32_t GetNextCapturedFrame(int32_t captureId, VideoFrame& frame);

 private:
  int32_t TraceId() const;
  void SetLastError(int32_t error) { lastError_.store(error); }
  // Fills `picture` from an I420 frame: raw, or JPEG when `jpeg`.
  int32_t PictureFromFrame(VideoFrame& frame, ViEPicture& picture, bool jpeg);

  const int32_t instanceId_;
  ViEInputManager* const inputManager_;
  ViEFileRenderers* const renderers_;
  std::atomic<int32_t> lastError_{0};
};

// Fills `picture` from an I420 frame: raw, or JPEG when `jpeg` (the JPEG
// is written into the frame's own buffer first, so the frame is spent).
// The data is malloc'ed; a failure (traced) leaves none to release.
int32_t ViEPictureFromI420Frame(int32_t traceId, VideoFrame& frame, ViEPicture& picture,
                                bool jpeg);
// Decodes a JPEG picture into an I420 frame: 0 or -1 (traced).
int32_t ConvertJPEGToVideoFrame(int32_t traceId, const ViEPicture& picture, VideoFrame& frame);
// Copies a raw I420 picture (sides multiples of 8) into a frame: 0 or -1.
int32_t ConvertPictureToVideoFrame(int32_t traceId, const ViEPicture& picture, VideoFrame& frame);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_FILE_IMPL_H
