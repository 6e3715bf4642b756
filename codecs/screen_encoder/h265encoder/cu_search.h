// The CU quadtree search of a CTU: CU depths 0 (64x64) to 3 (8x8), each
// node's current-depth candidates first, then (unless an early exit fires)
// its four sub-CUs, the cheaper side winning by rate-distortion cost. The
// result is the list of coded CUs of the CTU in coding order, their data in
// the CTU's maps and their reconstruction in the picture before loop
// filtering.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_CU_SEARCH_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_CU_SEARCH_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Records per CU position in every pool: 0 inter, 1 intra, 2 palette, 3 IBC.
constexpr int32_t kRecordInter = 0;
constexpr int32_t kRecordIntra = 1;
constexpr int32_t kRecordPalette = 2;
constexpr int32_t kRecordIbc = 3;
// Pool offsets at depth 3 for the partitions.
constexpr int32_t kPool2NxN = 1;
constexpr int32_t kPoolNx2N = 2;
constexpr int32_t kPoolNxN = 3;

// Units of one sub-CU of a depth-d CU.
inline int32_t QuarterUnits(int32_t depth) { return (256 >> (2 * depth)) / 4; }

CuContext* GetCuPtr(CtuEncodeContext* ctu, int32_t depth, int32_t poolOffset, int32_t zpos,
                    int32_t record);
// Fixed description of every record (depth, position, partition, sizes).
void InitCuContextInfo(CtuEncodeContext* ctu);
void InitCu(CtuEncodeContext* ctu, CuContext* cu, int32_t zpos, uint8_t predMode);
void InitNextCuData(CtuEncodeContext* ctu, CuContext* split, int32_t zpos, int32_t depth);
// Availability of the neighbours of PU pu (of the whole CU when wholeCu).
void InitCuNeighborBlockAvail(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, bool wholeCu);

void CompressIFrameCtu(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);
// The search of a CTU of an inter picture: the inter candidates (skip,
// merge, searched motion) and the intra ones compete at every depth.
void CompressCtuFaster(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);
// Intra pictures: the intra recursion from depth 0. Inter pictures: the
// adaptive depth decision first, then the search from depth 0 for the whole
// CTU or from depth 1 on each quadrant, as the decision says.
void CompressCtuForIframePframe(CtuEncodeContext* ctu);
// The adaptive depth decision of an inter CTU from the merge candidates of
// its 64x64 CU (minDepth, maxDepth, wholeCtuAtDepth0).
void AdaptDepthForCtu(CtuEncodeContext* ctu);
// The search of an inter CTU started on its four 32x32 quadrants in
// z-order (those inside the picture).
void CompressCtuSpeed(CtuEncodeContext* ctu);

void UpdateBestCuBuffer(CtuEncodeContext* ctu, CuContext* cu);
int32_t CopyCuData2CtuData(CtuEncodeContext* ctu, CuContext* cu);

// Gradient statistics of an intra CTU (after the Sobel kernel).
void PreAnalyseCtu(CtuEncodeContext* ctu);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_CU_SEARCH_H
