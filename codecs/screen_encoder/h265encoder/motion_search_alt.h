// Alternative fractional refinements of an integer motion vector, chosen
// by the encoder's fmeMethod in place of the standard refinement
// (motion_search.h): every candidate is interpolated with the real filters
// and rated by SATD plus the square-root lambda times the Exp-Golomb bits
// of its difference to the predictor.
// - the old search: the eight half-sample positions around the integer
//   vector, then the eight quarter-sample positions around the best;
// - the new search: the four quarter-sample neighbours, two early-stop
//   rules (the candidates' costs spread too little, or their average lies
//   too close to the best), then a walk of single quarter-sample steps that
//   never turns straight back, within +-3 quarter samples.
//
// Threads: the CTU's row thread; the reference is only read, the scratch
// prediction block belongs to the caller. Nothing allocates.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_SEARCH_ALT_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_SEARCH_ALT_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/motion_search.h"

namespace qze {

// fmeMethod values; any other keeps the standard refinement.
constexpr int32_t kFmeOld = 0;
constexpr int32_t kFmeNew = 1;

// Directions of the new search's steps.
constexpr int32_t kFmeDirNone = 0;
constexpr int32_t kFmeDirLeft = 1;
constexpr int32_t kFmeDirUp = 2;
constexpr int32_t kFmeDirRight = 3;
constexpr int32_t kFmeDirDown = 4;

// The distortion and the cost of one position.
struct FmeCostEntry {
  uint32_t dist;
  uint32_t cost;
};

// One refinement: the integer result of the search (info->bestMv, whole
// samples in quarter units) and the settings that steer the alternative.
struct AltFmeInput {
  const MeSearchInfo* info;
  uint8_t* pred;        // scratch prediction block, stride predStride
  int32_t predStride;
  int32_t depth;        // CU depth 0..3
  int32_t qp;
  int32_t startKind;    // direction the new search starts with
  bool chromaTapsForLuma;
  bool spreadSkip;
  bool averageSkip;
};

struct AltFmeResult {
  int32_t meMv;         // packed, quarter samples
  uint32_t meDist;
  uint32_t meCost;      // the new search's best cost (the old one leaves the integer cost)
  int32_t offset;       // packed offset from the integer vector
  int32_t direction;    // the new search's last direction (startKind for the old one)
  uint32_t positionsCosted;  // interpolated positions
};

// Runs the search fmeMethod selects; false (and nothing written) for any
// other value.
bool AltFmeSearch(int32_t fmeMethod, const AltFmeInput& in, AltFmeResult* out);
void OldFmeSearch(const AltFmeInput& in, AltFmeResult* out);
void NewFmeSearch(const AltFmeInput& in, AltFmeResult* out);

// The early-stop rules of the new search. spread: the largest of the
// integer cost and the four candidate costs against the best; never at
// depth 3 with QP 30..34. average: the candidates' mean against the best.
bool FmeSpreadRuleFires(uint32_t largest, uint32_t best, int32_t depth, int32_t qp, bool chromaTaps);
bool FmeAverageRuleFires(const FmeCostEntry* candidates, uint32_t best, int32_t depth);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_SEARCH_ALT_H
