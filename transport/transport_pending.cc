// The parts of the video transport that are not built yet, in one place.
// Each seam answers kTroxNotAvailable where a caller would expect work done,
// and does nothing where doing nothing is the right answer without the part.
//
// Nothing of the jitter buffer waits here any more; a part that lands
// replaces its section here with the real functions.
#include "transport/trox/trox_types.h"

namespace trox {}  // namespace trox
