// The video engine world of the random application: the engine's own
// channels the application drives beside the media sessions (captures it
// feeds, encoders, decoders it feeds with the encoders' output, renders
// into windows), every message callback, data hook, data and buffer
// callback registered on them, and the operations that call the OXE_V_
// functions (directly and through their _QEL re-exports).
#ifndef TESTS_EXERCISE_EXERCISE_ENGINE_H
#define TESTS_EXERCISE_EXERCISE_ENGINE_H

#include <mutex>

#include "tests/exercise/exercise_core.h"

namespace exercise {

// The application's own reference on the engine (the media layer holds
// one too), its channels and the thread that feeds them.
bool EngineRoundStart(Rng& rng);
void EngineRoundEnd(Rng& rng);
void RegisterEngineOps();
// Held around the calls that must not run beside a start-up or shutdown of
// the engine (OXE_V_Engine_SetParams, the header's precondition) and
// around the application's extra start-ups and shutdowns in a round.
// Inside a callback only tried: a shutdown on another thread may be
// waiting for the delivery the caller is in.
std::mutex& EngineLifeLock();

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_ENGINE_H
