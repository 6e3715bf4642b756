// Engine state shared by the interface frame's own sources (start-up and
// teardown, messages, configuration); the channel families use
// oxe_video_engine_frame.h instead.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_INTERNAL_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_INTERNAL_H

#include <cstdint>

#include "video_engine/engine/oxe_video_engine_frame.h"

namespace oxe_engine {

class TraceReportCallbackImpl;

struct OxeEngineObjects {
  VideoEngineImpl* engine = nullptr;
  ViEBase* base = nullptr;
  ViECapture* capture = nullptr;
  ViERender* render = nullptr;
  ViECodec* codec = nullptr;
  ViEImageProcess* image = nullptr;
  ViEFile* file = nullptr;
  TraceReportCallbackImpl* report = nullptr;
};
// Set by start-up and cleared by the teardown, both under the engine lock
// held exclusive; read under a frame scope.
OxeEngineObjects& OxeObjects();

// The lock, or null while it does not exist (the decoder lock always does).
RWLockWrapper* OxeFrameLock(OxeLock lock);
// Creates the seven locks and the two mutexes once; false when a lock could
// not be made.
bool OxeCreateFrameLocks();
void OxeSetInitialized(bool on);
// Marks the running engine as being torn down by the calling thread (under
// the engine lock held exclusive): the frame refuses every other caller
// with 0xF00003 from here on. OxeSetInitialized(false) ends the state.
void OxeSetEnding();
bool OxeEngineEnding();
// Zero-fills the handle tables, the cached codec list and the engine
// objects.
void OxeClearEngineState();
void OxeSetAutoTestLog(uint32_t on);
void OxeSetCameraMode(int32_t mode);
void OxeSetCodecSwitches();

// What the teardown asks of the channel families, filled by each family as
// it lands (an empty field: the family has no channels to end).
struct OxeFamilyTeardown {
  int32_t (*delete_capture)(OXE_V_HANDLE handle) = nullptr;
  // Stops a started channel (0 when it was not started).
  int32_t (*stop_decoder)(OXE_V_HANDLE handle) = nullptr;
  int32_t (*stop_encoder)(OXE_V_HANDLE handle) = nullptr;
  int32_t (*delete_decoder)(OXE_V_HANDLE handle) = nullptr;
  int32_t (*delete_encoder)(OXE_V_HANDLE handle) = nullptr;
  int32_t (*delete_render)(OXE_V_HANDLE handle) = nullptr;
};
// Installs the families' teardown steps (under no lock; at start-up of the
// process or in tests).
void OxeSetFamilyTeardown(const OxeFamilyTeardown& steps);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_ENGINE_INTERNAL_H
