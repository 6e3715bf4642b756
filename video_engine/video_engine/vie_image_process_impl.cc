// The image-process interface's switches: deflickering and denoising of one
// capture, reached through the input manager.
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace oxe_engine {

namespace {

enum class ImageSwitch { kDeflickering, kDenoising };

// The capturer is used under the input manager's scoped hold, so it cannot
// be deleted while it is switched. The last errors: an unknown capture
// 12800 for deflickering and 12801 for denoising; a refused switch 12802
// when enabling, 12803 when disabling.
int32_t SwitchCapturer(ViESharedData& shared, int32_t capture_id, bool enable, ImageSwitch what) {
  const int32_t trace_id = ViETraceId(shared.instance_id());
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, trace_id, "(captureId: %d, enable: %d)", capture_id,
             enable ? 1 : 0);
  const bool denoising = what == ImageSwitch::kDenoising;
  ViEInputManager* inputs = shared.input_manager();
  if (inputs == nullptr) {
    shared.SetLastError(denoising ? kViEImageProcessInvalidChannelId
                                  : kViEImageProcessInvalidCaptureId);
    return -1;
  }
  ViEInputManagerScoped scoped(*inputs);
  ViECapturer* capturer = scoped.Capture(capture_id);
  if (capturer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, trace_id, " Capture device %d doesn't exist",
               capture_id);
    shared.SetLastError(denoising ? kViEImageProcessInvalidChannelId
                                  : kViEImageProcessInvalidCaptureId);
    return -1;
  }
  const int32_t result = denoising ? capturer->EnableDenoising(enable ? 1 : 0)
                                   : capturer->EnableDeflickering(enable ? 1 : 0);
  if (result != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, trace_id, "%s",
               denoising ? "EnableDenoising failed" : "EnableDeflickering failed");
    shared.SetLastError(enable ? kViEImageProcessAlreadyEnabled : kViEImageProcessAlreadyDisabled);
    return -1;
  }
  return 0;
}

}  // namespace

int32_t ViEImageProcessImpl::EnableDeflickering(int32_t capture_id, bool enable) {
  return SwitchCapturer(*this, capture_id, enable, ImageSwitch::kDeflickering);
}

int32_t ViEImageProcessImpl::EnableDenoising(int32_t capture_id, bool enable) {
  return SwitchCapturer(*this, capture_id, enable, ImageSwitch::kDenoising);
}

}  // namespace oxe_engine
