// The audio engine's neighbours that have not landed yet, in one place. Each
// placeholder follows the rules of oxe_engine_links.h: a creation with nothing
// to build answers 0 and leaves its handle empty; a call that would do audio,
// device, file or network work answers its module's "missing" code, or
// OXE_ERR_NOT_AVAILABLE where the module has none; a query answers "off". A
// module that lands deletes its section here and provides the real functions
// of the same names.
//
// What does not run yet, and what callers see meanwhile:
// - complexity control: no record, so channels keep complexity 0;
// - the Opus application switch for shared music (OXE_Open_BGM_Share and
//   OXE_Close_BGM_Share answer OXE_ERR_NOT_AVAILABLE after switching the
//   remix).
#include <stddef.h>

#include "audio_engine/conference/oxe_multimedia_seams.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_voice_engine.h"

// ---- complexity control ----
int32_t OXE_ComplexityControl_Create(void) { return 0; }
void OXE_ComplexityControl_Destroy(void) {}
int32_t OXE_ComplexityControl_Get(int32_t*) { return OXE_COMPLEXITY_ERR_NO_RECORD; }

// ---- the shared-music codec switch ----
int32_t OXE_EngineRun_CodecExchangeBgmMode(int32_t) { return OXE_ERR_NOT_AVAILABLE; }

