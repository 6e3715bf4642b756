// What the processing chain's own files share beyond oxe_audio.h: the lock
// that covers every call into the voice enhancement and the background-music
// lock's life cycle.
#ifndef AUDIO_ENGINE_ENGINE_OXE_AUDIO_INTERNAL_H
#define AUDIO_ENGINE_ENGINE_OXE_AUDIO_INTERNAL_H

#include "audio_engine/engine/oxe_audio.h"

namespace oxe_engine {

// Holds the VQE-up then the VQE-down lock of the instance for its scope.
class VqeLock {
 public:
  explicit VqeLock(OXE_Audio* audio);
  ~VqeLock();
  VqeLock(const VqeLock&) = delete;
  VqeLock& operator=(const VqeLock&) = delete;

 private:
  OXE_Audio* audio_;
};

// The process-wide background-music lock: made by the chain's creation when
// missing, freed by its destruction.
void OXE_Audio_BgmLockCreate(void);
void OXE_Audio_BgmLockDestroy(void);

}  // namespace oxe_engine

#endif  // AUDIO_ENGINE_ENGINE_OXE_AUDIO_INTERNAL_H
