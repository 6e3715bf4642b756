// The interfaces' registrations of the application's event observers and
// data taps: each finds the engine object that raises the event (a send or
// receive channel through the channel manager, a capturer through the
// input manager, a window's renderer and module through the render
// manager), hands it the observer or clears it (null), and records a last
// error when the object does not exist. The engine-wide capture-failure
// observers are kept by the capture facet and handed to every camera
// allocated after them.
#include <cstdint>
#include <mutex>

#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_capture_records.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_processing/video_processing_module.h"
#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

namespace {

// ---- codec ----

// -1 with 12106 when the channel refused.
int32_t CallbackRefused(ViESharedData& shared, int32_t result) {
  if (result == 0) return 0;
  shared.SetLastError(kViECodecUnknownError);
  return -1;
}

template <typename Op>
int32_t OnReceiveChannel(ViESharedData& shared, ViEChannelManager* channels, int32_t channel_id,
                         Op op) {
  ViEChannelManagerScoped scoped(*channels);
  ViEChannel* channel = scoped.Channel(channel_id);
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(shared.instance_id()), "No channel %d",
               channel_id);
    shared.SetLastError(kViECodecInvalidChannelId);
    return -1;
  }
  return CallbackRefused(shared, op(channel));
}

// ---- capture ----

// Runs `op` on the capturer of `capture_id`: 0, or -1 with 12301 when it
// does not exist (traced) or 12313 when it refused.
template <typename Op>
int32_t OnCallbackCapturer(ViESharedData& shared, ViEInputManager* inputs, int32_t capture_id,
                           Op op) {
  ViECapturer* capturer = nullptr;
  if (inputs != nullptr) {
    ViEInputManagerScoped captures(*inputs);
    capturer = captures.Capture(capture_id);
    if (capturer != nullptr) {
      if (op(capturer) == 0) return 0;
      shared.SetLastError(kViECaptureDeviceUnknownError);
      return -1;
    }
  }
  OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(shared.instance_id()),
             "Capture device %d doesn't exist", capture_id);
  shared.SetLastError(kViECaptureDeviceDoesNotExist);
  return -1;
}

// Every capture id a capturer may have (the capture ids start at 4097).
constexpr int32_t kFirstCallbackCaptureId = 4097;

// ---- render ----

struct RenderCallbackArgs {
  int32_t render_id = 0;
  void* observer = nullptr;
};

// The answer of a window whose module has no renderer yet (no stream).
constexpr int32_t kNoRenderer = -3;

int32_t RenderCallbackResult(ViESharedData& shared, ViERenderManager* manager, void* window,
                             int32_t result) {
  if (result == 0) return 0;
  if (result == kNoRenderer || manager == nullptr || manager->FindModule(window) == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(shared.instance_id()),
               "No renderer with render Id %d exist.", -1);
    shared.SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  shared.SetLastError(kViERenderRefused);
  return -1;
}

int32_t OnWindowRenderer(ViESharedData& shared, ViERenderManager* manager, void* window,
                         RenderCallbackArgs* args, ViERenderManager::ModuleOp op) {
  const int32_t result = manager != nullptr ? manager->WithModule(window, op, args) : -1;
  return RenderCallbackResult(shared, manager, window, result);
}

}  // namespace

// ---- codec interface ----

int32_t ViECodecImpl::RegisterDecoderSizeChg(int32_t channel_id, ViEDecoderSizeChange* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterDecoderSizeChg(observer)
                               : channel->DeregisterDecoderSizeChg();
  });
}

int32_t ViECodecImpl::RegisterDecoderFreeze(int32_t channel_id, ViEDecoderFreeze* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterDecoderFreeze(observer)
                               : channel->DeregisterDecoderFreeze();
  });
}

int32_t ViECodecImpl::RegisterDecoderPtChg(int32_t channel_id, ViEDecoderPTChange* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterDecoderPtChg(observer)
                               : channel->DeregisterDecoderPtChg();
  });
}

int32_t ViECodecImpl::RegisterHardDecodeErrorNotify(int32_t channel_id,
                                                    ViEHardDecodeErrorNotify* observer) {
  return OnReceiveChannel(*this, channel_manager(), channel_id, [observer](ViEChannel* channel) {
    return observer != nullptr ? channel->RegisterHardDecodeErrorNotify(observer)
                               : channel->DeregisterHardDecodeErrorNotify();
  });
}

// ---- capture interface ----

int32_t ViECaptureImpl::RegisterCapFail(CapFailNotify* callback) {
  if (callback != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
               "ViECaptureImpl::RegisterCapFail");
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    cap_fail_ = callback;
    if (input_manager() != nullptr) input_manager()->RegisterCapFail(callback);
    return 0;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
             "ViECaptureImpl::DeregisterCapFail()");
  CapFailNotify* kept = nullptr;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    kept = cap_fail_;
    cap_fail_ = nullptr;
  }
  if (kept == nullptr || input_manager() == nullptr) return 0;
  // Every camera allocated while the observer was kept holds it, not only
  // the last one: each withdraws it before the caller may free it.
  ViEInputManagerScoped captures(*input_manager());
  for (int32_t id = kFirstCallbackCaptureId; id <= kViECaptureIdLookupMax; ++id) {
    ViECapturer* capturer = captures.Capture(id);
    if (capturer != nullptr) capturer->DeregisterCapFail();
  }
  input_manager()->DeregisterCapFail();
  return 0;
}

int32_t ViECaptureImpl::RegisterCapFailV2(CapFailV2Notify* callback) {
  if (callback != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
               "ViECaptureImpl::RegisterCapFailV2");
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    cap_fail_v2_ = callback;
    if (input_manager() != nullptr) input_manager()->RegisterCapFailV2(callback);
    return 0;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()),
             "ViECaptureImpl::DeregisterCapFailV2()");
  CapFailV2Notify* kept = nullptr;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    kept = cap_fail_v2_;
    cap_fail_v2_ = nullptr;
  }
  if (kept == nullptr || input_manager() == nullptr) return 0;
  ViEInputManagerScoped captures(*input_manager());
  for (int32_t id = kFirstCallbackCaptureId; id <= kViECaptureIdLookupMax; ++id) {
    ViECapturer* capturer = captures.Capture(id);
    if (capturer != nullptr) capturer->DeregisterCapFailV2();
  }
  input_manager()->DeregisterCapFailV2();
  return 0;
}

void ViECaptureImpl::TellCapFailCaptureId(int32_t capture_id) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  if (cap_fail_v2_ != nullptr) cap_fail_v2_->SetCaptureId(capture_id);
}

int32_t ViECaptureImpl::RegisterCapFirFrame(int32_t capture_id, CapFirFrame* callback) {
  return OnCallbackCapturer(*this, input_manager(), capture_id, [callback](ViECapturer* capturer) {
    return callback != nullptr ? capturer->RegisterCapFirFrame(callback)
                               : capturer->DeregisterCapFirFrame();
  });
}

int32_t ViECaptureImpl::RegisterCapExposureDidChanged(int32_t capture_id,
                                                      CapExposureDidChanged* callback) {
  return OnCallbackCapturer(*this, input_manager(), capture_id, [callback](ViECapturer* capturer) {
    return callback != nullptr ? capturer->RegisterCapExposureDidChanged(callback)
                               : capturer->DeregisterCapExposureDidChanged();
  });
}

int32_t ViECaptureImpl::RegisterCapDataHook(int32_t capture_id, DataHook* hook) {
  return OnCallbackCapturer(*this, input_manager(), capture_id, [hook](ViECapturer* capturer) {
    return hook != nullptr ? capturer->RegisterCapDataHook(hook) : capturer->DeregisterCapDataHook();
  });
}

int32_t ViECaptureImpl::RegisterCapDataRenderHook(int32_t capture_id, DataHook* hook,
                                                  int32_t format) {
  return OnCallbackCapturer(*this, input_manager(), capture_id,
                            [hook, format](ViECapturer* capturer) {
                              return hook != nullptr
                                         ? capturer->RegisterCapDataRenderHook(hook, format)
                                         : capturer->DeregisterCapDataRenderHook();
                            });
}

int32_t ViECaptureImpl::SetCapInputDataHook(int32_t capture_id, DataHook* hook, int32_t mode) {
  return OnCallbackCapturer(*this, input_manager(), capture_id,
                            [this, hook, mode](ViECapturer* capturer) {
                              if (mode != 1) return capturer->SetCapInputDataHook(hook);
                              // Under the lock the pushing thread holds while
                              // the hook runs: the old hook is out of use when
                              // this returns.
                              std::lock_guard<std::mutex> hold(callbacks_lock_);
                              input_hook_ = hook;
                              return 0;
                            });
}

void ViECaptureImpl::RunCapInputHook(const uint8_t* data, const ViECaptureFormat& format) {
  if (format.pixelBuffer != 0 && format.pixelBufferCount >= 1) return;
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  if (input_hook_ == nullptr) return;
  const uint64_t pixels = static_cast<uint64_t>(format.width) * static_cast<uint64_t>(format.height);
  const uint64_t bytes = format.rawType == kHookTypeRgba ? pixels * 4 : pixels * 3 / 2;
  DataHookFrame frame;
  frame.type = format.rawType;
  frame.codecType = kHookCodecNone;
  frame.width = format.width;
  frame.height = format.height;
  frame.data = const_cast<uint8_t*>(data);
  frame.size = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
  frame.length = frame.size;
  input_hook_->OutputHookData(frame);
}

int32_t ViECaptureImpl::SetExposurePosition(int32_t capture_id, float x, float y) {
  return OnCallbackCapturer(*this, input_manager(), capture_id,
                            [x, y](ViECapturer* capturer) { return capturer->SetExposurePosition(x, y); });
}

// ---- image process interface ----

int32_t ViEImageProcessImpl::RegisterBPAbnormalStatusCallback(VIEBPAbnormalStatusCB* callback) {
  VideoProcessingModule::RegisterBPAbnormalStatusCallback(callback);
  return 0;
}

int32_t ViEImageProcessImpl::RegisterAiAbilityUpdateCallback(AiAbilityUpdateCB* callback) {
  VideoProcessingModule::RegisterAiAbilityUpdateCallback(callback);
  return 0;
}

// ---- render interface ----

int32_t ViERenderImpl::RegisterRenderRdrInfoCB(int32_t render_id, void* window,
                                               RenderRdrInfoCallback* callback) {
  RenderCallbackArgs args;
  args.render_id = render_id;
  args.observer = callback;
  return OnWindowRenderer(*this, render_manager(), window, &args,
                          [](VideoRender* module, ViERenderer* renderer, void* p) {
                            if (renderer == nullptr) return kNoRenderer;
                            RenderCallbackArgs* a = static_cast<RenderCallbackArgs*>(p);
                            const uint32_t stream = static_cast<uint32_t>(renderer->StreamId());
                            return a->observer != nullptr
                                       ? module->RegisterRenderRdrCB(
                                             stream, static_cast<RenderRdrInfoCallback*>(a->observer))
                                       : module->DeRegisterRenderRdrCB(stream);
                          });
}

// The platform renderer keeps no failure observer on this platform and
// the module acts on a downgrade only for a desktop drawing type: both
// are checked against the window's render module (which exists from the
// render's creation, before its first stream) and accepted.
int32_t ViERenderImpl::RegisterRenderFailNotify(int32_t render_id, void* window,
                                                RenderFailNotify* callback) {
  RenderCallbackArgs args;
  args.render_id = render_id;
  args.observer = callback;
  return OnWindowRenderer(*this, render_manager(), window, &args,
                          [](VideoRender*, ViERenderer*, void*) { return 0; });
}

int32_t ViERenderImpl::RegisterRenderDowngradeNotify(int32_t render_id, void* window,
                                                     RenderDowngradeNotify* callback) {
  RenderCallbackArgs args;
  args.render_id = render_id;
  args.observer = callback;
  return OnWindowRenderer(*this, render_manager(), window, &args,
                          [](VideoRender*, ViERenderer*, void*) { return 0; });
}

int32_t ViERenderImpl::RegisterRenderInputDataHook(int32_t render_id, void* window,
                                                   DataHook* hook) {
  RenderCallbackArgs args;
  args.render_id = render_id;
  args.observer = hook;
  return OnWindowRenderer(*this, render_manager(), window, &args,
                          [](VideoRender*, ViERenderer* renderer, void* p) {
                            if (renderer == nullptr) return kNoRenderer;
                            return renderer->SetInputDataHook(
                                static_cast<DataHook*>(static_cast<RenderCallbackArgs*>(p)->observer));
                          });
}

// The platform renderer draws the render hook's pictures on desktop
// drawing types only; here the module accepts the hook and calls it never.
int32_t ViERenderImpl::RegisterRenderHook(DataHook* hook, void* window, int32_t value) {
  RenderCallbackArgs args;
  args.render_id = value;
  args.observer = hook;
  return OnWindowRenderer(*this, render_manager(), window, &args,
                          [](VideoRender*, ViERenderer*, void*) { return 0; });
}

}  // namespace oxe_engine
