// What the stages that have not landed do meanwhile:
// - intra block copy and palette are tried in intra pictures only (P
//   pictures are coded with skip, merge and searched motion,
//   inter_decision.cc).
#include "codecs/screen_encoder/h265encoder/screen_encoder_pending.h"
