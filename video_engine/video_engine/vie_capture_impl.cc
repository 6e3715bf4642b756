// The capture interface's camera settings and figures: the preview view,
// the parameters of a camera that encodes by itself, image processing, the
// over-time report interval, the statistics and the current format. Each
// finds its capturer under the input manager's scoped access and records a
// last error when it is missing or refuses.
#include <cstdint>

#include "video_engine/video_capture/video_capture.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_engine {

namespace {

// Runs `op` on the capturer of `capture_id`: 0, or -1 with 12301 (no such
// capturer) or 12313 (the capturer refused) recorded.
template <typename Op>
int32_t OnCapturer(ViESharedData& shared, ViEInputManager* inputs, int32_t capture_id, Op op) {
  if (inputs == nullptr) {
    shared.SetLastError(kViECaptureDeviceDoesNotExist);
    return -1;
  }
  ViEInputManagerScoped captures(*inputs);
  ViECapturer* capturer = captures.Capture(capture_id);
  if (capturer == nullptr) {
    shared.SetLastError(kViECaptureDeviceDoesNotExist);
    return -1;
  }
  if (op(capturer) != 0) {
    shared.SetLastError(kViECaptureDeviceUnknownError);
    return -1;
  }
  return 0;
}

}  // namespace

int32_t ViECaptureImpl::SetCapturePreview(int32_t capture_id, void* view) {
  return OnCapturer(*this, input_manager(), capture_id,
                    [&](ViECapturer* capturer) { return capturer->SetCapturePreview(view); });
}

int32_t ViECaptureImpl::SetCaptureEncodeParams(int32_t capture_id,
                                               const CaptureEncodeParams& params) {
  return OnCapturer(*this, input_manager(), capture_id, [&](ViECapturer* capturer) {
    return capturer->SetCaptureEncodeParams(&params);
  });
}

int32_t ViECaptureImpl::SetCaptureProcessParams(int32_t capture_id,
                                                const CaptureProcessParams& params) {
  return OnCapturer(*this, input_manager(), capture_id,
                    [&](ViECapturer* capturer) { return capturer->SetProcessParams(params); });
}

int32_t ViECaptureImpl::SetChrCapStatistics(int32_t capture_id, uint32_t over_time_interval_ms) {
  return OnCapturer(*this, input_manager(), capture_id, [&](ViECapturer* capturer) {
    return capturer->SetChrCapStatistics(&over_time_interval_ms);
  });
}

int32_t ViECaptureImpl::GetChrCapStatistics(int32_t capture_id, ViECaptureStatistics* statistics) {
  return OnCapturer(*this, input_manager(), capture_id, [&](ViECapturer* capturer) {
    return capturer->GetChrCapStatistics(statistics);
  });
}

int32_t ViECaptureImpl::CurrentDeviceCfgCap(int32_t capture_id, ViECaptureFormat* format) {
  return OnCapturer(*this, input_manager(), capture_id,
                    [&](ViECapturer* capturer) { return capturer->CurrentDeviceCfgCap(format); });
}

}  // namespace oxe_engine
