// Placeholders for the render-side neighbours that have not landed yet (the
// mixer's down path, the render-side chain and its quality-monitor probe).
// They follow the rules of oxe_engine_links.h: without a mixer nothing is
// mixed, and the chain passes its input through unprocessed.
#include <string.h>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_render_pull.h"

int32_t OXE_ConfDown_PutFrame(uint32_t, OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }
int32_t OXE_ConfDown_GetFrame(OXE_AudioFrame*) { return OXE_CONF_ERR_NO_MIXER; }

void OXE_Audio_VQEDown(OXE_AudioFrame* in, OXE_AudioFrame* out) {
  if (in == nullptr || out == nullptr || in->psData == nullptr || out->psData == nullptr) {
    return;
  }
  int32_t bytes = in->iLength;
  if (bytes < 0 || bytes > OXE_RENDER_BUFFER_BYTES) {
    bytes = OXE_RENDER_BUFFER_BYTES;
  }
  if (in->psData != out->psData) {
    memcpy(out->psData, in->psData, static_cast<size_t>(bytes));
  }
  out->iLength = bytes;
  out->iSampleRate = in->iSampleRate;
  out->iBitsPerSample = in->iBitsPerSample;
  out->iChannels = in->iChannels;
}

int32_t OXE_Audio_GetDownVqmSwitch(void) { return 0; }
void OXE_VQM_MeasureDownLevel(uint32_t, const OXE_AudioFrame*) {}
