// What the session audio object uses of its neighbours: the engine
// notification dispatcher and key-log callback (rtc_audio_events.cc), the
// start-up algorithm defaults (rtc_audio_caps.cc), the first-decoded keys'
// reset (rtc_audio_events.cc), the audio statistics (rtc_audio_stats.h), the
// engine table's defaults and stand-ins (rtc_audio_pending.cc,
// rtc_audio_engine_port.h) and the default stream-manager factory
// (rtc_audio_stream_port.h).
#ifndef MEDIA_AUDIO_RTC_AUDIO_PENDING_H
#define MEDIA_AUDIO_RTC_AUDIO_PENDING_H

#include <cstdint>

#include "media/audio/rtc_audio_engine_port.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/session/rtc_statistics.h"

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
