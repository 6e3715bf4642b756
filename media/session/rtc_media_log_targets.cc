// MEDIA_SetMediaLog: the media log set-up of media/common applied to the
// session layer's neighbours. The record's video fields reach the video
// engine's log set-up, its audio fields the audio engine's, its level the
// transport connections' logs, and the whole record the auxiliary manager.
#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"

namespace rtc_media_log_targets {
namespace {

class SessionLogTargets : public IMediaLogTargets {
 public:
  void SetConnectionLogLevel(int32_t level) override {
    CRTCTroxSendConnection::SetPrintLevel(level);
  }
  void SetVideoLogPath(uint32_t videoLogSizeMB, const char* directory, int32_t level) override {
    (void)CRTCVideo::RTCSetLogPath(videoLogSizeMB, directory, level);
  }
  void SetAudioLogPath(uint32_t audioLogSizeKB, const char* directory, int32_t level) override {
    (void)CRTCAudio::RTCSetLogPath(static_cast<int32_t>(audioLogSizeKB), directory, level);
  }
  void AuxSetLogParams(const MEDIA_LOG_PARAMS* params) override {
    CRTCAuxManager::GetInstance()->AuxSetLogParams(params);
  }
};

SessionLogTargets g_sessionLogTargets;

}  // namespace
}  // namespace rtc_media_log_targets

extern "C" int32_t MEDIA_SetMediaLog(const MEDIA_LOG_PARAMS* params) {
  MediaLog_SetDefaultTargets(&rtc_media_log_targets::g_sessionLogTargets);
  return MediaLog_ApplyMediaLog(params);
}
