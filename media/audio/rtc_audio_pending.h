// What the session audio object uses of pieces that have not landed:
// the audio statistics (whose inspection runs once a second on "rtc_m_a")
// and the engine notification dispatcher and key-log callback of the audio
// control. Implemented in rtc_audio_pending.cc, together with the engine
// table's stand-ins (rtc_audio_engine_port.h) and the default stream-manager
// factory (rtc_audio_stream_port.h).
#ifndef MEDIA_AUDIO_RTC_AUDIO_PENDING_H
#define MEDIA_AUDIO_RTC_AUDIO_PENDING_H

#include <cstdint>

#include "media/audio/rtc_audio_engine_port.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/session/rtc_statistcs.h"

class CRTCAudio;

// Engine notifications and selected engine log lines (audio control).
void RTCAudioNotifyDispatch(const RtcAudioEngineNotify* notify);
void RTCAudioRegKeyLogCallback(void* user, const char* text);
// Applies the audio algorithms' defaults after the engine started.
void RTCAudioInitCoreAlgorithmCaps();
// Forgets which first decoded packets were reported (on a close).
void RTCAudioClearFirstDecodedKeys();

// The defaults of the engine table and of the stream-manager factory.
const RtcAudioEngineOps* RtcAudioDefaultEngineOps();
RtcAudioStreamMgrFactory RtcAudioDefaultStreamMgrFactory();

#endif  // MEDIA_AUDIO_RTC_AUDIO_PENDING_H
