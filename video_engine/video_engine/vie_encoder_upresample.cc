// ViEEncoder: the application's observer of the preprocessor's request for
// larger pictures (the camera delivers less than the encoder sends).
#include <mutex>

#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_preprocess.h"

namespace oxe_engine {

int32_t ViEEncoder::SetUpResampleCallback(ViEUpResample* callback) {
  {
    std::lock_guard<std::mutex> hold(upResampleLock_);
    upResample_ = callback;
  }
  upResampleCalls_.WaitForCallsElsewhere();
  // The preprocessor tells the flag only once; set before the first
  // enlarged picture, it is heard.
  if (callback != nullptr && preprocessor_ != nullptr) preprocessor_->SetUpscaleListener(&upscaleFlag_);
  return 0;
}

void ViEEncoder::TellUpResample() {
  if (!upscaleFlag_.pending.exchange(false)) return;
  CallGate::Call call(upResampleCalls_);
  ViEUpResample* observer = nullptr;
  {
    std::lock_guard<std::mutex> hold(upResampleLock_);
    observer = upResample_;
  }
  if (observer != nullptr) observer->UpResample();
}

}  // namespace oxe_engine
