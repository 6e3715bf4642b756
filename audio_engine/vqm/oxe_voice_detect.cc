/*
 * Turns the per-frame SNR of the activity detector into two notifications, one for voice and one
 * for background music. Both detectors run the same steps on separate global records: warm-up, a
 * speech state with delayed entry and exit, and a count of speech frames in a sliding window. Each
 * record is guarded by its own mutex, and frames are ignored until the matching start function has
 * run. After notifying, the voice detector pauses and then starts afresh, while the music detector
 * starts afresh at once.
 */
#include "audio_engine/vqm/oxe_voice_detect.h"

#include <string.h>

#include <mutex>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/utility/oxe_log.h"

namespace {

constexpr int32_t kWarmupMs = 1000;
constexpr int32_t kSpeechSnrQ7 = 800;
constexpr uint32_t kHangoverMs = 160;
// Windows and thresholds count frames, not time: 150 frames of 10 ms span 1.5 s, of 20 ms 3 s.
constexpr int32_t kVoiceWindow = 150;
constexpr int32_t kVoiceThreshold = 80;
constexpr uint32_t kVoiceQuietMs = 5000;
constexpr int32_t kMusicWindow = 600;
constexpr int32_t kMusicThreshold = 400;

struct Instance {
  std::mutex lock;
  VoiceDetect_Info info;
};
Instance g_voice;
Instance g_music;

// Runs with the detector's lock held. The mutex is not recursive, so the handler must not call
// that detector's functions on the same thread, and the pointer it gets is valid only during the
// call.
void Notify(int32_t id) {
  int32_t value = 1;
  OXE_EngineLinks_Get()->pfnNotify(id, &value);
}

// The caller must hold g_music.lock. Clearing the record also drops a pending reinit request and
// g_bStart, which is why the flag is set again afterwards.
int32_t StartMusicLocked() {
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "[BGM]begin");
  const int32_t ret = VoiceDetect_InitRecord(&g_music.info, kMusicWindow);
  if (ret != 0) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "[BGM]fail result:%d", ret);
    return 4;
  }
  g_music.info.g_bStart = 1;
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "[BGM]success");
  return 0;
}

}  // namespace

extern "C" {

int32_t VoiceDetect_InitRecord(VoiceDetect_Info* info, int32_t window) {
  // The window becomes the first write index, so it has to lie inside the ring.
  if (info == nullptr || window <= 0 || window >= VOICEDETECT_RING_SIZE) return 1;
  memset(info, 0, sizeof(*info));
  if (OXE_Vad_Init(&info->vad) != 0) return 4;
  info->readIndex = 0;
  info->writeIndex = window;
  return 0;
}

int32_t VoiceDetect_Process(VoiceDetect_Info* info, const int16_t* samples, int32_t count,
                            int32_t rate) {
  if (info == nullptr || samples == nullptr) return 1;
  if (rate != 8000 && rate != 16000 && rate != 48000) return 2;
  if (count <= 0 || count > OXE_VAD_MAX_SAMPLES || count % 8 != 0) return 3;
  const uint32_t ms = static_cast<uint32_t>(count) * 1000u / static_cast<uint32_t>(rate);

  // The result can be ignored because the checks above already cover the conditions that
  // OXE_Vad_GetSA refuses.
  OXE_Vad_GetSA(&info->vad, &info->vadOut, samples, count);
  // Warm-up frames feed the noise estimate but leave the ring alone. With 10 ms frames, the 100th
  // is the first one to be judged.
  if (!info->warmedUp) {
    info->warmupMs += ms;
    if (info->warmupMs < static_cast<uint32_t>(kWarmupMs)) return 0;
    info->warmedUp = 1;
  }

  const uint8_t wasInSpeech = info->inSpeech;
  if (info->vadOut.snrQ7 >= kSpeechSnrQ7) {
    if (info->inSpeech && info->offsetMs == 0) {
      info->burstFrames++;
    } else {
      // Reached outside speech, or in speech after a quiet frame. Quiet frames do not clear
      // onsetMs, so speech time adds up across short gaps; 160 ms of it enters speech or cancels
      // the pause.
      info->onsetMs += ms;
      if (info->onsetMs >= kHangoverMs) {
        info->inSpeech = 1;
        info->onsetMs = 0;
        info->offsetMs = 0;
        info->burstFrames++;
      }
    }
  } else if (info->inSpeech) {
    info->offsetMs += ms;
    // With 10 ms frames, speech ends on the 17th quiet frame.
    if (info->offsetMs > kHangoverMs) {
      info->inSpeech = 0;
      info->burstFrames = 0;
      info->onsetMs = 0;
      info->offsetMs = 0;
    }
  }

  // Both the frame that enters speech and the one that leaves it count as 0.
  const uint8_t flag = (wasInSpeech && info->inSpeech) ? 1 : 0;
  info->ring[info->writeIndex] = flag;
  // The read index trails the write index by the window length, so adding the new flag and
  // subtracting the one that drops out keeps the count without a rescan.
  info->windowCount += flag - info->ring[info->readIndex];
  info->writeIndex = (info->writeIndex + 1) % VOICEDETECT_RING_SIZE;
  info->readIndex = (info->readIndex + 1) % VOICEDETECT_RING_SIZE;
  return 0;
}

void VoiceDetect(const int16_t* samples, uint32_t frameLen, uint32_t sampleRate) {
  std::lock_guard<std::mutex> guard(g_voice.lock);
  VoiceDetect_Info& info = g_voice.info;
  if (!info.g_bStart) return;
  if (samples == nullptr || frameLen == 0 || sampleRate == 0) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, ". invalid input params[frameLen = %u][sampleRete = %u]",
            frameLen, sampleRate);
    return;
  }
  if (info.notifyCount == 0) {
    if (frameLen > OXE_VAD_MAX_SAMPLES) return;
    if (VoiceDetect_Process(&info, samples, static_cast<int32_t>(frameLen),
                            static_cast<int32_t>(sampleRate)) != 0) {
      return;
    }
    // With steady speech in 10 ms frames, the state turns to speech at frame 115 and the 80th flag
    // falls on frame 195, the earliest notification.
    if (info.windowCount >= kVoiceThreshold) {
      OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, ". VoiceDetect notify once");
      Notify(VOICEDETECT_NOTIFY_ID);
      info.notifyCount++;
      info.msSinceNotify = 0;
    }
    return;
  }
  // After a notification frames only advance this clock and are not analysed. Past 5000 ms the
  // whole record is reset, so a new warm-up precedes the next detection.
  info.msSinceNotify += frameLen * 1000u / sampleRate;
  if (info.msSinceNotify > kVoiceQuietMs) {
    const int32_t ret = VoiceDetect_InitRecord(&info, kVoiceWindow);
    if (ret != 0) {
      OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "init failed return:%d", 4);
      return;
    }
    info.g_bStart = 1;
  }
}

int32_t InitAndStartVoiceDetect(void) {
  std::lock_guard<std::mutex> guard(g_voice.lock);
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, ". StartVoiceDetect begin g_bStart:%d",
          g_voice.info.g_bStart);
  // Starting twice keeps the running window, unlike the music start, which resets its record on
  // each call.
  if (g_voice.info.g_bStart) return 0;
  if (VoiceDetect_InitRecord(&g_voice.info, kVoiceWindow) != 0) return 4;
  g_voice.info.g_bStart = 1;
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, ". StartVoiceDetect end");
  return 0;
}

void StopVoiceDetect(void) {
  std::lock_guard<std::mutex> guard(g_voice.lock);
  // The rest of the record stays as it was; the next start clears it.
  g_voice.info.g_bStart = 0;
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, ". StopVoiceDetect end");
}

void BGMVoiceDetect(const int16_t* samples, uint32_t frameLen, uint32_t sampleRate) {
  std::lock_guard<std::mutex> guard(g_music.lock);
  VoiceDetect_Info& info = g_music.info;
  if (!info.g_bStart) return;
  // A request made from another thread takes effect here, at the next frame, and only while the
  // detector is started.
  if (info.reinit) {
    if (StartMusicLocked() != 0) return;
  }
  // A sample rate of 0 is not tested here because VoiceDetect_Process rejects it before dividing
  // by it.
  if (samples == nullptr || frameLen == 0 || frameLen > OXE_VAD_MAX_SAMPLES) return;
  if (VoiceDetect_Process(&info, samples, static_cast<int32_t>(frameLen),
                          static_cast<int32_t>(sampleRate)) != 0) {
    return;
  }
  if (info.windowCount >= kMusicThreshold) {
    // Logged before the restart below, which clears burstFrames.
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "[BGM]VoiceDetect voiceframecnt:%d",
            static_cast<int32_t>(info.burstFrames));
    Notify(BGMDETECT_NOTIFY_ID);
    StartMusicLocked();
  }
}

int32_t InitAndStartBGMDetect(void) {
  std::lock_guard<std::mutex> guard(g_music.lock);
  return StartMusicLocked();
}

void BGMDetect_RequestReinit(void) {
  std::lock_guard<std::mutex> guard(g_music.lock);
  g_music.info.reinit = 1;
}

void StopBGMDetect(void) {
  std::lock_guard<std::mutex> guard(g_music.lock);
  g_music.info.g_bStart = 0;
}

}  // extern "C"
