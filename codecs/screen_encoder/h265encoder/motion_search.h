// Motion search of one inter PU against list-0 reference 0: an integer
// search (start candidates, then a diamond pattern, or for screen content
// the scroll search along the vertical and horizontal lines through the
// co-located block) rated by SAD plus the square-root lambda times the
// vector-difference bits, and a fractional refinement over the half and
// quarter positions around the integer result rated by SATD of the real
// 8-tap interpolation.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_SEARCH_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_SEARCH_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"

namespace qze {

// Search methods.
constexpr int32_t kMeDiamond = 7;
constexpr int32_t kMeHexagon = 8;
constexpr int32_t kMeScroll = 11;
constexpr uint32_t kMeNoResult = 0x10000000u;

// The state of one PU's search.
struct MeSearchInfo {
  const uint8_t* refOrigin;  // reference sample co-located with the PU
  int32_t refStride;
  const uint8_t* org;        // source PU
  int32_t orgStride;
  int32_t puX, puY;          // picture position
  int32_t width, height;
  int32_t sizeIdx;
  int32_t depth;
  int32_t partMode;
  int32_t picWidth, picHeight;
  int32_t mvp;               // packed, quarter samples
  uint32_t lambda;           // 16.16 square-root lambda
  MvLimits limits;
  int32_t bestMv;            // packed, quarter samples
  uint32_t bestCost;
  uint32_t bestDist;
  uint32_t candidatesTried;
  // Tests: the line passes rate every candidate through the general path
  // (TryIntegerMvBelow), without their exact shortcuts.
  bool everyLineCandidateInFull = false;
  // The reference's run sums (null, or not valid: the line passes sum the
  // reference's rows or columns themselves).
  const LineSumPlanes* lineSums = nullptr;
};

// Sums the final, padded reconstruction at origin (a width x height
// picture, both multiples of 8) into its run-sum planes and marks them
// valid; leaves them not valid when the picture does not fit them.
void BuildLineSumPlanes(const uint8_t* origin, int32_t stride, int32_t width, int32_t height,
                        LineSumPlanes* sums);
// The same in parts that may run on several threads at once: Begin (false:
// the picture does not fit, the planes stay not valid), then every part k
// of `parts` (disjoint groups of columns and bands of rows), then valid = 1
// once all have ended.
bool BeginLineSumPlanes(int32_t width, int32_t height, LineSumPlanes* sums);
void SumLineSumPlanesPart(const uint8_t* origin, int32_t stride, LineSumPlanes* sums, int32_t part, int32_t parts);

// Cost of the integer vector (quarter-sample units, multiple of 4): SAD
// plus the vector bits against mvp; updates the best. Vectors outside the
// limits cost kMeNoResult and are not tried.
uint32_t TryIntegerMv(MeSearchInfo* info, int32_t mv);
// The same for a candidate whose cost matters only below `bound` (at least
// the best cost so far): it may stop summing once the cost reaches the
// bound and then answers a value at or above it, leaving the best as it
// was, exactly as the whole sum would.
uint32_t TryIntegerMvBelow(MeSearchInfo* info, int32_t mv, uint32_t bound);
// Integer search: the start vectors (rounded to whole samples), then the
// method's pattern. Leaves bestMv, bestCost, bestDist.
void ImeEstimation(MeSearchInfo* info, int32_t method, int32_t searchRange, const int32_t* starts,
                   int32_t startCount);
// Scroll search (vertical line, then horizontal line unless the vertical
// pass ended early); 1 when a candidate was cheap enough to end the search.
int32_t VerHorSearch(MeSearchInfo* info);
int32_t DoVerSearch(MeSearchInfo* info);
int32_t DoHorSearch(MeSearchInfo* info);
// Inserts a candidate into a five-best list (ascending cost, ties keep
// their order).
void UpdateHVSearchCand(uint32_t cost, int32_t offset, uint32_t costs[5], int32_t offsets[5]);
// Fractional refinement of bestMv with SATD; scratch holds 64 x 64
// samples (the predictions of the half-sample stage, then one predicted
// block). Leaves bestMv, bestCost and bestDist (SATD).
void FmeSearch(MeSearchInfo* info, uint8_t* scratch);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_SEARCH_H
