// What the stages that have not landed do meanwhile:
// - block copy in P pictures is tried for 2Nx2N CUs only (the 8x4 and 4x8
//   block copies stay in intra pictures), and merged block copies are
//   estimated in intra pictures only.
// - a palette CU derives its own palette at every size; it does not reuse
//   the index map of an enclosing palette CU.
#include "codecs/screen_encoder/h265encoder/screen_encoder_pending.h"
