/*
 * Takes pictures from a provider to the render module's stream callback, with rate control and
 * hooks on the way, and forwards stream settings to that module. SetStreamId must come before
 * Init, which obtains the callback the delivery methods load; without it frames are still
 * processed but not handed on. DeliverFrame hands on a scratch copy, while the other delivery
 * methods pass the caller's own frame. Hooks and callbacks are atomics that setters may replace
 * during delivery, and the decimator and its drop counters share decimator_lock_.
 * ReleaseRenderCallback, also run by the destructor, undoes Init.
 */
#include "video_engine/video_engine/vie_renderer.h"

#include <cstring>

#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

namespace {
// Bound on the byte count DeliverFrame will ask the scratch frame to hold; a longer picture is not
// copied.
constexpr uint32_t kRendererLargestCopy = 0x7FFFFFEFu;

// The hook record of a picture in `frame`; the hook may change width,
// height and (within the buffer) the length.
DataHookFrame RendererHookRecord(VideoFrame& frame) {
  DataHookFrame record;
  record.type = kHookTypeI420;
  record.codecType = kHookCodecNone;
  record.width = static_cast<int32_t>(frame.width);
  record.height = static_cast<int32_t>(frame.height);
  record.data = frame.Buffer();
  // A frame without a buffer reports size 0, so the only length a hook can then hand back is 0.
  record.size = frame.Buffer() != nullptr ? frame.Size() : 0;
  record.length = frame.Length();
  return record;
}

// With takeBack false the hook's changes to width, height and length are discarded. The record
// points at the frame's own bytes, so edits to the pixels stay in either case.
void RendererRunHook(DataHook* hook, VideoFrame& frame, bool takeBack) {
  if (hook == nullptr) return;
  DataHookFrame record = RendererHookRecord(frame);
  hook->OutputHookData(record);
  if (!takeBack) return;
  // For example, a 1280x720 I420 picture has 1280 * 720 * 3 / 2 = 1382400 bytes. A hook that
  // scales it to 640x360 hands back length 345600, which fits the buffer and is accepted.
  frame.width = static_cast<uint32_t>(record.width);
  frame.height = static_cast<uint32_t>(record.height);
  // A length beyond the buffer would let later readers run past it.
  if (record.length <= record.size) frame.SetLength(record.length);
}
}  // namespace

ViERenderer::ViERenderer(int32_t engineId, VideoRender* module, ViERenderManager* manager,
                         platform::os::Clock* clock)
    : engine_id_(engineId),
      module_(module),
      manager_(manager),
      decimator_(kDecimatorOwnerPreprocessor, clock) {}

// The stream is removed through module_, so the module must still be able to serve calls when its
// renderer is deleted.
ViERenderer::~ViERenderer() {
  ReleaseRenderCallback();
  render_data_hook_.store(nullptr);
  input_data_hook_.store(nullptr);
  input_pre_record_.store(nullptr);
}

// The order matters: each hook sees the size and pixels left by the one before, so the recorder,
// run last, receives the picture as it goes to the stream callback.
void ViERenderer::RunHooks(VideoFrame& frame) {
  RendererRunHook(render_data_hook_.load(), frame, true);
  RendererRunHook(input_data_hook_.load(), frame, true);
  RendererRunHook(input_pre_record_.load(), frame, false);
}

bool ViERenderer::DecimateFrame() {
  // -1 means there is nothing to report. The count is carried out of the locked block so that the
  // trace is written without the lock.
  int64_t report = -1;
  {
    std::lock_guard<std::mutex> hold(decimator_lock_);
    // The arrival is recorded before the drop decision, so dropped frames still count towards the
    // incoming rate.
    decimator_.UpdateIncomingFrameRate();
    if (decimator_.DropFrame() != 1) return false;
    ++drop_count_;
    const int64_t arrival = decimator_.LastIncomingTimeMs();
    // For example, with the last report at 10000 ms, drops at 10400 and 10900 only raise the count
    // to 2. A drop at 11001 makes it 3, meets the 1001 ms limit, reports 3 and starts again from
    // 0.
    if (arrival - last_drop_report_ms_ >= kRenderDropReportMs) {
      report = drop_count_;
      last_drop_report_ms_ = arrival;
      drop_count_ = 0;
    }
  }
  if (report >= 0) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, -1, "Render Drop, num:%lld",
               static_cast<long long>(report));
  }
  return true;
}

void ViERenderer::DeliverFrame(int32_t providerId, VideoFrame& frame, VideoFrame& scratch,
                               int32_t sourceCount, int32_t reserved, int32_t* motion) {
  (void)providerId;
  (void)sourceCount;
  (void)reserved;
  (void)motion;
  // Deciding first spares a dropped frame the copy and the hooks. Frames of the undrawn type are
  // filtered afterwards, so they too count as arrivals.
  if (DecimateFrame()) return;
  if (frame.rawType == kRawTypeNotRendered) return;
  // The bytes in use must lie inside the source buffer, or the copy would read past its end.
  if (frame.Buffer() != nullptr && frame.Length() != 0 && frame.Length() <= frame.Size()) {
    const uint32_t length = frame.Length();
    if (length <= kRendererLargestCopy && scratch.VerifyAndAllocate(length) == 0) {
      // CopyFrame copies the bytes in use and the description; the scratch
      // frame's own buffer is reused.
      scratch.CopyFrame(frame);
    }
  }
  // The hooks work on the scratch frame, so their edits do not reach the provider's picture.
  RunHooks(scratch);
  // The pointer is loaded once, so the null test and the call use the same value even if another
  // thread stores a new one in between.
  VideoRenderCallback* callback = render_callback_.load();
  if (callback != nullptr) callback->RenderFrame(static_cast<uint32_t>(stream_id_), scratch);
}

void ViERenderer::DeliverFrameExt(int32_t type, VideoFrame& frame, int32_t decimate) {
  VideoRenderCallback* callback = render_callback_.load();
  // These frames bypass both the hooks and the decimator and reach the callback as they came.
  if (type == kRenderSubStreamDirect) {
    if (callback != nullptr) callback->RenderFrameExt(stream_id_, kRenderSubStreamDirect, frame);
    return;
  }
  // DropFrame is not asked here, so no sub-stream frame is dropped; the arrival only feeds the
  // rate estimate used for later frames. The lock is needed because SetRenderFrameRate may change
  // the decimator at the same time.
  if (decimate == 1) {
    std::lock_guard<std::mutex> hold(decimator_lock_);
    decimator_.UpdateIncomingFrameRate();
  }
  // No copy is made on this path: a hook that resizes or edits the picture changes the caller's
  // frame.
  RunHooks(frame);
  if (callback != nullptr) callback->RenderFrameExt(stream_id_, type, frame);
}

// Texture frames are neither decimated nor shown to the hooks; the target frame rate has no effect
// on them.
void ViERenderer::DeliverTextureFrame(int32_t providerId, const ViETextureFrame& frame,
                                      int32_t arg1, int32_t arg2, int32_t* motion) {
  (void)providerId;
  (void)arg1;
  (void)arg2;
  (void)motion;
  VideoRenderCallback* callback = render_callback_.load();
  if (callback != nullptr) callback->RenderTextureFrame(stream_id_, frame);
}

void ViERenderer::DeliverPixelBufferFrame(int32_t providerId, PixelBufferFrame& frame,
                                          int32_t arg1, int32_t arg2, int32_t* motion) {
  (void)providerId;
  (void)arg1;
  (void)arg2;
  (void)motion;
  bool drop = false;
  {
    // The lock covers only the decision, so neither the trace nor the render callback runs while
    // it is held.
    std::lock_guard<std::mutex> hold(decimator_lock_);
    decimator_.UpdateIncomingFrameRate();
    drop = decimator_.DropFrame() == 1;
  }
  // These drops are not added to drop_count_; each is traced on its own and is absent from the
  // "Render Drop" totals.
  if (drop) {
    OXEV_TRACE(kTraceTypeCapture, kTraceWarning, -1, "Drop(cr)");
    return;
  }
  VideoRenderCallback* callback = render_callback_.load();
  if (callback != nullptr) callback->RenderPixelBufferFrame(stream_id_, frame);
}

int32_t ViERenderer::GetObserverValue(int32_t* value) {
  if (value != nullptr) *value = 0;
  return 0;
}

void ViERenderer::ProviderDestroyed(int32_t providerId) {
  (void)providerId;
  if (manager_ != nullptr) manager_->RemoveRenderStream(stream_id_);
}

int32_t ViERenderer::SetRenderDataHook(DataHook* hook) {
  render_data_hook_.store(hook);
  return 0;
}

int32_t ViERenderer::ClearRenderDataHook() { return 0; }

int32_t ViERenderer::SetInputDataHook(DataHook* hook) {
  input_data_hook_.store(hook);
  return 0;
}

int32_t ViERenderer::SetInputPreRecord(DataHook* recorder) {
  input_pre_record_.store(recorder);
  return 0;
}

int32_t ViERenderer::SetRenderFrameRate(uint32_t frameRate) {
  // Zero is accepted but ignored: the target set earlier stays in force.
  if (frameRate == 0) return 0;
  std::lock_guard<std::mutex> hold(decimator_lock_);
  decimator_.SetTargetFrameRate(frameRate);
  return 0;
}

// Adds the stream under the current stream id and returns -1 if the module gives no callback. The
// id starts at 0, so it has to be set beforehand.
int32_t ViERenderer::Init() {
  VideoRenderCallback* callback =
      module_->AddIncomingRenderStream(static_cast<uint32_t>(stream_id_), 0, 0.0f, 0.0f, 1.0f, 1.0f);
  // Stored before the check, so after a failure the pointer is null and delivery skips the
  // callback.
  render_callback_.store(callback);
  if (callback == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, trace_id_,
               "%s _ptrRenderCallback == NULL, StreamId:0x%x ", "", stream_id_.load());
    return -1;
  }
  // A size callback registered before the stream came (the application
  // registers after creating the render) follows the stream now rather
  // than being lost.
  RenderRdrInfoCallback* sizeCallback = size_callback_.load();
  if (sizeCallback != nullptr) {
    module_->RegisterRenderRdrCB(static_cast<uint32_t>(stream_id_), sizeCallback);
  }
  return 0;
}

// The result is 0 whatever the module does, so it does not tell the caller whether a time stamp
// was found.
int32_t ViERenderer::GetCurFrameTS(uint32_t* timeStamp) {
  module_->GetCurFrameTS(static_cast<uint32_t>(stream_id_), timeStamp);
  return 0;
}

// Told to the module at once for the current stream id, and kept so that a later Init can register
// it again.
int32_t ViERenderer::RegisterRenderRdrInfoCB(RenderRdrInfoCallback* callback) {
  size_callback_.store(callback);
  module_->RegisterRenderRdrCB(static_cast<uint32_t>(stream_id_), callback);
  return 0;
}

int32_t ViERenderer::DeRegisterRenderRdrInfoCB() {
  // Forgetting the kept pointer stops a later Init from registering the callback again.
  size_callback_.store(nullptr);
  module_->DeRegisterRenderRdrCB(static_cast<uint32_t>(stream_id_));
  return 0;
}

// No stream id is passed and the pointer is not kept here, so unlike the size callback it is not
// registered again by Init.
int32_t ViERenderer::RegisterRenderFailNotify(RenderFailNotify* notify) {
  module_->RegisterRenderFailNotify(notify);
  return 0;
}

int32_t ViERenderer::DeRegisterRenderFailNotify() {
  module_->DeRegisterRenderFailNotify();
  return 0;
}

int32_t ViERenderer::RegisterRenderDowngradeNotify(RenderDowngradeNotify* notify) {
  module_->RegisterRenderDowngradeNotify(notify);
  return 0;
}

int32_t ViERenderer::DeRegisterRenderDowngradeNotify() {
  module_->DeRegisterRenderDowngradeNotify();
  return 0;
}

int32_t ViERenderer::SetRenderMode(int32_t mode) { return module_->SetRenderMode(mode); }

int32_t ViERenderer::GetRenderMode() { return module_->GetRenderMode(); }

int32_t ViERenderer::SetRenderSurface() { return module_->SetRenderSurface(); }

int32_t ViERenderer::SetRenderOrvaleSuperResolution(int32_t on, float first, float second) {
  return module_->SetRenderOrvaleSuperResolution(on, first, second);
}

int32_t ViERenderer::SetIsDataChannel(int32_t on) { return module_->SetIsDataChannel(on); }

int32_t ViERenderer::SetIsPictureStream(int32_t on) { return module_->SetIsPictureStream(on); }

int32_t ViERenderer::StartRender() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id_, "StreamId:0x%x", stream_id_.load());
  return module_->StartRender(static_cast<uint32_t>(stream_id_));
}

int32_t ViERenderer::StopRender() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id_, "StreamId:0x%x", stream_id_.load());
  return module_->StopRender(static_cast<uint32_t>(stream_id_));
}

// Does nothing unless Init obtained a callback, so repeated calls are harmless. The stream is
// deleted by the current id, which must therefore still be the one Init used.
void ViERenderer::ReleaseRenderCallback() {
  if (render_callback_.load() == nullptr) return;
  module_->DeleteIncomingRenderStream(static_cast<uint32_t>(stream_id_));
  render_callback_.store(nullptr);
}

// The renderId is ignored; the call applies to the renderer's own stream. The same holds for
// SetRotation and GetRenderData.
int32_t ViERenderer::EnableMirroring(int32_t renderId, bool enable, bool mirrorX, bool mirrorY) {
  (void)renderId;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id_,
             "StreamId:0x%x enable:%d mirrorXAxis:%d mirrorYAxis:%d", stream_id_.load(), enable,
             mirrorX, mirrorY);
  return module_->MirrorRenderStream(static_cast<uint32_t>(stream_id_), enable ? 1 : 0,
                                     mirrorX ? 1 : 0, mirrorY ? 1 : 0);
}

int32_t ViERenderer::SetRotation(int32_t renderId, int32_t angle) {
  (void)renderId;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id_, "StreamId:0x%x roation:%d",
             stream_id_.load(), angle);
  return module_->SetRotation(static_cast<uint32_t>(stream_id_), angle);
}

int32_t ViERenderer::SetRenderStartImage(const VideoFrame& picture) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id_, "StreamId:0x%x", stream_id_.load());
  return module_->SetStartImage(static_cast<uint32_t>(stream_id_), picture);
}

int32_t ViERenderer::SetTimeoutImage(const VideoFrame& picture, int32_t timeoutMs) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id_, "StreamId:0x%x timeoutValue:%d",
             stream_id_.load(), static_cast<int>(timeoutMs));
  return module_->SetTimeoutImage(static_cast<uint32_t>(stream_id_), picture,
                                  static_cast<uint32_t>(timeoutMs));
}

// The channel plays no part in the lookup; both overloads read the last picture of this renderer's
// stream.
int32_t ViERenderer::GetLastRenderedFrame(int32_t channel, VideoFrame& frame) {
  (void)channel;
  return GetLastRenderedFrame(frame);
}

int32_t ViERenderer::GetLastRenderedFrame(VideoFrame& frame) {
  return module_->GetLastRenderedFrame(static_cast<uint32_t>(stream_id_), frame);
}

int32_t ViERenderer::GetRenderData(int32_t renderId) {
  (void)renderId;
  return module_->GetRenderData(static_cast<uint32_t>(stream_id_));
}

}  // namespace oxe_engine
