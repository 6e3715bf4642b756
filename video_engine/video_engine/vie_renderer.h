// The engine's renderer: the frame observer between a frame provider (a
// decode channel, a capturer) or the merge thread and one render module. The
// render manager makes one per module, hands it to the module (which owns it
// from then on) and points it at the stream added last to that module.
//
// Each frame is decimated to the target rate (dropped frames are counted and
// reported at most once per 1001 ms of arrival time as "Render Drop,
// num:%lld"), copied into the provider's scratch frame, shown to the hooks
// (which may resize it) and handed to the module's stream callback.
//
// Threads: frames arrive on the provider's delivering thread under the
// provider's lock (or the merge lock); the renderer adds no lock of its own.
// Hooks and settings are set from the API threads. The scratch frame grows
// only when a picture is larger than its buffer, so steady delivery
// allocates nothing.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_RENDERER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_RENDERER_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_file_impl.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"
#include "video_engine/video_processing/video_decimator.h"

namespace oxe_engine {

class VideoRender;
class VideoRenderCallback;
class ViERenderManager;

// A frame of this raw type is never drawn.
constexpr int32_t kRawTypeNotRendered = kRawTypeNoPreprocess;
// Between two drop reports, in milliseconds of frame arrival time.
constexpr int64_t kRenderDropReportMs = 1001;

class ViERenderer : public ViEFrameCallback, public ViEFileRenderTarget {
 public:
  // `clock` (null: the process clock) drives the decimator and must outlive
  // the renderer.
  ViERenderer(int32_t engineId, VideoRender* module, ViERenderManager* manager,
              platform::os::Clock* clock = nullptr);
  ~ViERenderer() override;
  ViERenderer(const ViERenderer&) = delete;
  ViERenderer& operator=(const ViERenderer&) = delete;

  // ViEFrameCallback.
  void DeliverFrame(int32_t providerId, VideoFrame& frame, VideoFrame& scratch,
                    int32_t sourceCount, int32_t reserved, int32_t* motion) override;
  void DeliverTextureFrame(int32_t providerId, const ViETextureFrame& frame, int32_t arg1,
                           int32_t arg2, int32_t* motion) override;
  void DeliverPixelBufferFrame(int32_t providerId, PixelBufferFrame& frame, int32_t arg1,
                               int32_t arg2, int32_t* motion) override;
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override;
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  // The provider went away: the render manager drops the stream.
  void ProviderDestroyed(int32_t providerId) override;

  // Frames of a sub-stream: type 985 goes straight to the stream; others
  // pass the hooks (the decimator only counts them when `decimate` is 1).
  void DeliverFrameExt(int32_t type, VideoFrame& frame, int32_t decimate);

  int32_t SetRenderDataHook(DataHook* hook);
  int32_t ClearRenderDataHook();
  int32_t SetInputDataHook(DataHook* hook);
  int32_t SetInputPreRecord(DataHook* recorder);
  int32_t SetRenderFrameRate(uint32_t frameRate);

  // Forwards to the module for the renderer's stream.
  int32_t Init();  // adds the stream to the module (full area)
  int32_t StartRender();
  int32_t StopRender();
  void ReleaseRenderCallback();
  int32_t EnableMirroring(int32_t renderId, bool enable, bool mirrorX, bool mirrorY);
  int32_t SetRotation(int32_t renderId, int32_t angle);
  // ViEFileRenderTarget: the pictures of the renderer's own stream (the
  // channel argument of the snapshot is not needed to find it).
  int32_t SetRenderStartImage(const VideoFrame& picture) override;
  int32_t SetTimeoutImage(const VideoFrame& picture, int32_t timeoutMs) override;
  int32_t GetLastRenderedFrame(int32_t channel, VideoFrame& frame) override;
  int32_t GetLastRenderedFrame(VideoFrame& frame);
  int32_t GetRenderData(int32_t renderId);
  int32_t GetCurFrameTS(uint32_t* timeStamp);
  // Notifications of the module for the renderer's stream; 0 whatever the
  // module answers. The size callback is kept and given to each stream
  // added later, so one registered before the stream still takes effect.
  int32_t RegisterRenderRdrInfoCB(RenderRdrInfoCallback* callback);
  int32_t DeRegisterRenderRdrInfoCB();
  int32_t RegisterRenderFailNotify(RenderFailNotify* notify);
  int32_t DeRegisterRenderFailNotify();
  int32_t RegisterRenderDowngradeNotify(RenderDowngradeNotify* notify);
  int32_t DeRegisterRenderDowngradeNotify();
  // The module's answers.
  int32_t SetRenderMode(int32_t mode);
  int32_t GetRenderMode();
  int32_t SetRenderSurface();
  int32_t SetRenderOrvaleSuperResolution(int32_t on, float first, float second);
  int32_t SetIsDataChannel(int32_t on);
  int32_t SetIsPictureStream(int32_t on);

  void SetStreamId(int32_t streamId) { stream_id_ = streamId; }
  int32_t StreamId() const { return stream_id_; }
  VideoRenderCallback* RenderCallback() const { return render_callback_.load(); }
  int64_t DropCountForTesting() {
    std::lock_guard<std::mutex> hold(decimator_lock_);
    return drop_count_;
  }

 private:
  void RunHooks(VideoFrame& frame);
  // Records the arrival; true when the frame is dropped (counted for the
  // drop report).
  bool DecimateFrame();

  std::atomic<VideoRenderCallback*> render_callback_{nullptr};
  int32_t trace_id_ = 0;
  std::atomic<int32_t> stream_id_{0};
  // The engine instance; kept with the renderer, not read by it.
  [[maybe_unused]] const int32_t engine_id_;
  VideoRender* const module_;
  ViERenderManager* const manager_;
  std::atomic<DataHook*> render_data_hook_{nullptr};
  std::atomic<DataHook*> input_data_hook_{nullptr};
  std::atomic<DataHook*> input_pre_record_{nullptr};
  std::atomic<RenderRdrInfoCallback*> size_callback_{nullptr};
  // Frames arrive on the provider's thread while the application sets the
  // render frame rate on its own: the decimator and the drop report are
  // guarded, and no callback runs while the lock is held.
  std::mutex decimator_lock_;
  VPMVideoDecimator decimator_;
  int64_t last_drop_report_ms_ = 0;
  int64_t drop_count_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_RENDERER_H
