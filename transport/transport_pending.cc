// The parts of the video transport that are not built yet, in one place.
// Each seam answers kTroxNotAvailable where a caller would expect work done,
// and does nothing where doing nothing is the right answer without the part.
//
// Nothing of the jitter buffer or the connection waits here any more. What
// runs without its missing half, by design rather than as a seam:
// - the learned bandwidth model (recovery/bwe/rl_infer_bandwidth.h): no model
//   ships with the library, so every inference logs "No model", the
//   connection reports nothing from it and the estimator's figures stand
//   until a host installs a model runner.
#include "transport/trox/trox_types.h"

namespace trox {}  // namespace trox
