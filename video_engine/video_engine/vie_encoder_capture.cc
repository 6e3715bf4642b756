// The encoder object's side of a capture connection: the capture source
// whose frame rate the encoder's pre-processing asks for, and the surface
// setting of a source that renders into a surface.
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_preprocess.h"

namespace oxe_engine {

int32_t ViEEncoder::RegisterControlVideoSourceCB(ControlVideoSourceCallback* callback) {
  if (vcm_ == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "_vcm is NULL");
    return -1;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(),
             "_vcm->RegisterControlVideoSourceCallback before");
  const int32_t result =
      preprocessor_ != nullptr ? preprocessor_->RegisterControlVideoSourceCallback(callback) : -1;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(),
             "_vcm->RegisterControlVideoSourceCallback after");
  return result < 0 ? -1 : 0;
}

int32_t ViEEncoder::RegisterSurfaceSettingCallBack(void* callback) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "vcm:0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(vcm_)));
  (void)callback;
  return vcm_ != nullptr ? 0 : -1;
}

int32_t ViEEncoder::DeregisterSurfaceSetting() { return vcm_ != nullptr ? 0 : -1; }

}  // namespace oxe_engine
