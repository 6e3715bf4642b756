// The video engine world of the random application: the engine's own
// channels the application drives beside the media sessions (captures it
// feeds, encoders, decoders it feeds with the encoders' output, renders
// into windows), every message callback, data hook, data and buffer
// callback registered on them, and the operations that call the OXE_V_
// functions (directly and through their _QEL re-exports).
#ifndef TESTS_EXERCISE_EXERCISE_ENGINE_H
#define TESTS_EXERCISE_EXERCISE_ENGINE_H

#include "tests/exercise/exercise_core.h"

namespace exercise {

// The application's own reference on the engine (the media layer holds
// one too), its channels and the thread that feeds them.
bool EngineRoundStart(Rng& rng);
void EngineRoundEnd(Rng& rng);
void RegisterEngineOps();

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_ENGINE_H
