// Where the channel families plug their message and data-hook registrations
// into the engine's dispatch: one entry per message type (indexed by type
// modulo 1000) and per hook kind. The dispatch has already taken the
// family's locks and found the handle in its table when it calls an entry;
// an empty entry answers "not available" (0xF00004).
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_MSG_REGISTRY_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_MSG_REGISTRY_H

#include <cstdint>

#include "video_engine/engine/oxe_video_engine.h"

namespace oxe_engine {

using OxeMsgRegisterFn = int32_t (*)(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                     OXE_V_MSG_CALLBACK fn);
using OxeHookRegisterFn = int32_t (*)(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                                      OXE_V_DATA_HOOK_CALLBACK fn);

struct OxeRegistry {
  OxeMsgRegisterFn msg[1000] = {};
  OxeHookRegisterFn hook[17] = {};
};

// Installs the families' entries (at process start-up or in tests, while no
// registration runs).
void OxeSetRegistry(const OxeRegistry& registry);
// The engine-wide callback of message type 102; false when none is stored.
bool OxeEngineCallback(uint64_t* user, OXE_V_MSG_CALLBACK* fn);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_MSG_REGISTRY_H
