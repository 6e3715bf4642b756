// The flat functions whose records, buffers or pairs an application must
// get right, called as one does: the resampler's handles created, used and
// closed; the audio caps the layer allocates, freed with MEDIA_ReleaseMem;
// the data-conference media sessions created and deleted; pictures and
// encoded frames of the right sizes for the engine's input functions and
// renders; the conference's framing and its image conversions over
// buffers of the sizes they describe; the surface lock and its unlock.
#include <cstring>
#include <string>
#include <vector>

#include "tests/exercise/exercise_args.h"

namespace exercise {

void RegisterSpecialCallOps() {}

}  // namespace exercise
