// The media world of the random application: what it holds of the
// MEDIA_ interface (sessions with their streams and captures, the calls
// between pairs of sessions over the application's in-process network,
// the windows they show each other in) and the operations that call it.
#ifndef TESTS_EXERCISE_EXERCISE_MEDIA_H
#define TESTS_EXERCISE_EXERCISE_MEDIA_H

#include <cstdint>
#include <string>

#include "tests/exercise/exercise_core.h"

namespace exercise {

// Process-wide: the camera stand-in's pictures, the logs' directory.
void MediaProcessStart(const std::string& workDir);
void MediaProcessEnd();
// The layer up for a round, and taken down at its end (`abrupt`: with
// everything still open, as an application that quits does).
bool MediaRoundStart(Rng& rng);
void MediaRoundEnd(Rng& rng, bool abrupt);
void RegisterMediaOps();
// Every MEDIA_ function of the header, for the coverage counts.
void RegisterMediaFunctions();
// For the test of the checks: whether the first call's first session sends
// video within `boundMs`, and its video stream closed from this thread.
bool MediaFirstCallSends(uint32_t boundMs);
void MediaCloseFirstVideo();
// A live session id (0 when there is none), for the other worlds.
uint32_t AnyLiveSession(Rng& rng);
// Deletes a data-conference session the application made. The layer
// refuses it (2) while the data conference is not initialised; the
// session then stays the application's to delete, after the next
// initialisation, or the round's end.
void DeleteDataConfSession(uint32_t id);

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_MEDIA_H
