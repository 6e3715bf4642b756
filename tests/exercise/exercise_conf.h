// The data conference world of the random application: conferences it
// makes through wuj_conf_ beside the media layer's (the library is up
// with the layer), with its sink, component, data, send, decrypt and
// record callbacks, in one meeting whose server the application's
// conference network plays (registry confirms and indications, updates
// and user data passed on, a newcomer brought up to date), with a shared
// whiteboard drawn on by the operations and a presenter thread, and the
// operations that call the wuj_conf_ functions. A round starts with two
// conferences in the meeting.
#ifndef TESTS_EXERCISE_EXERCISE_CONF_H
#define TESTS_EXERCISE_EXERCISE_CONF_H

#include "tests/exercise/exercise_core.h"

namespace exercise {

// The library's table for the media layer, registered once.
void ConfProcessStart();
bool ConfRoundStart(Rng& rng);
void ConfRoundEnd(Rng& rng);
void RegisterConfOps();

// A conference for a call: a live one, a released one, or a handle never
// given; `unknown` when it is certainly not a live conference.
struct ConfArg {
  uint64_t handle = 0;
  bool unknown = false;
  std::string text;
};
ConfArg PickConference(OpContext& c);
// Whether the library is up (the media layer's round).
bool ConfLibraryUp();

}  // namespace exercise

#endif  // TESTS_EXERCISE_EXERCISE_CONF_H
