// The audio engine's neighbours that have not landed yet, in one place. Each
// placeholder follows the rules of oxe_engine_links.h: a creation with nothing
// to build answers 0 and leaves its handle empty; a call that would do audio,
// device, file or network work answers its module's "missing" code, or
// OXE_ERR_NOT_AVAILABLE where the module has none; a query answers "off". A
// module that lands deletes its section here and provides the real functions
// of the same names.
//
// What does not run yet, and what callers see meanwhile:
// - voice quality monitor: levels, send statistics and user lists are
//   dropped (diagnoses, freezes and the echo-canceller counts run, in
//   vqm/oxe_vqm.cc);
// - complexity control: no record, so channels keep complexity 0;
// - the stream's words of the channel statistics (only the receive-pool high
//   mark is filled) and the Opus application switch for shared music
//   (OXE_Open_BGM_Share and OXE_Close_BGM_Share answer OXE_ERR_NOT_AVAILABLE
//   after switching the remix).
#include <stddef.h>

#include "audio_engine/conference/oxe_multimedia_seams.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_voice_engine.h"

// ---- voice quality monitor: levels, statistics, user lists ----
void OXE_VQM_UpdateSendStat(uint32_t, int32_t) {}
void OXE_VQM_StoreUserInfo(uint32_t, void*) {}
void OXE_VQM_MeasureUpLevel(uint32_t, const OXE_AudioFrame*) {}
void OXE_VQM_MeasureDownLevel(uint32_t, const OXE_AudioFrame*) {}
void OXE_VQM_CalcPcmLevel(const int16_t*, int32_t, int32_t, int32_t) {}

// ---- complexity control ----
int32_t OXE_ComplexityControl_Create(void) { return 0; }
void OXE_ComplexityControl_Destroy(void) {}
int32_t OXE_ComplexityControl_Get(int32_t*) { return OXE_COMPLEXITY_ERR_NO_RECORD; }

// ---- stream statistics and the shared-music codec switch ----
void OXE_StreamGetChannelStats(void*, struct OXE_ChannelStatistics*) {}
int32_t OXE_EngineRun_CodecExchangeBgmMode(int32_t) { return OXE_ERR_NOT_AVAILABLE; }

