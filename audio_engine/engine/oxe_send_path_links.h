// Connects the codec table and the channel transport to the engine's
// neighbour table (oxe_engine_links.h). The lifecycle and the run loop reach
// their neighbours only through OXE_EngineLinks, whose default entries for
// these two modules are still placeholders; OXE_SendPath_FillLinks points the
// codec-table and transport entries of a table at the real functions, with
// the handle types the table uses (the transport handle is an OXE_Transport).
// The stream entries stay as they are: they take the stream pair, which owns
// the send stream.
#ifndef AUDIO_ENGINE_ENGINE_OXE_SEND_PATH_LINKS_H
#define AUDIO_ENGINE_ENGINE_OXE_SEND_PATH_LINKS_H

#include "audio_engine/engine/oxe_engine_links.h"

namespace oxe_engine {

// Sets pfnCodecMgrClear, pfnCodecMgrCallBackRegCodec, pfnCodecMgrDelete,
// pfnTransportCreate, pfnTransportFree, pfnTransportStartSend and
// pfnTransportDataSend of `links` (null ignored).
void OXE_SendPath_FillLinks(OXE_EngineLinks* links);

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_ENGINE_OXE_SEND_PATH_LINKS_H
