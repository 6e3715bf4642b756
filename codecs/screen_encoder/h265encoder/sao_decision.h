// The sample adaptive offset decision of one CTU: merge left, merge up, or
// new parameters (edge offset of the horizontal or vertical class, or, in
// intra pictures, band offset) per component, chosen by rate-distortion
// cost. Distortion changes come exactly from per-category sums of
// (original - reconstruction) and sample counts, never from filtering;
// rates from the CABAC bit estimates of the row's current contexts.
//
// The decision is lazy: statistics of a type are gathered only when a step
// needs them, at most once, and a component reconstructed within a SAD of
// 150 of its original gathers none (its SAO stays off unless merged). A
// first pass on what the neighbours' merge candidates made it gather often
// settles the CTU; otherwise every type is gathered and decided.
//
// Threads: runs on the CTU's row thread; reads the left CTU's and the CTU
// above's parameters (finished under the wavefront order) and counts SAO-off
// CTUs in the picture's shared atomic counters.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SAO_DECISION_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SAO_DECISION_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// SAO types: -1 off, 0..3 edge offset of class 0 (horizontal), 1 (vertical),
// 2 (135 degrees), 3 (45 degrees), 4 band offset.
constexpr int32_t kSaoOff = -1;
constexpr int32_t kSaoEdge0 = 0;
constexpr int32_t kSaoEdge90 = 1;
constexpr int32_t kSaoBand = 4;
constexpr int32_t kSaoTypes = 5;
// Cost that stands for "no result" in the type choice and in merge distortion.
constexpr int64_t kSaoNoCost = int64_t{1} << 28;
constexpr int64_t kSaoNoMerge = 2147483647;
// Components reconstructed closer than this SAD gather no statistics.
constexpr uint32_t kSaoMinCtuSad = 150;

// The statistics and decision state of one component of one CTU.
struct SaoStatsInfo {
  uint16_t counts[kSaoTypes][33];  // edge categories 0..4 at 0..4, bands at 1..32
  int32_t diffs[kSaoTypes][33];    // matching sums of original - reconstruction
  uint8_t gathered[kSaoTypes];
  uint8_t decided[kSaoTypes];
  uint8_t residualDone;
  const uint8_t* rec;  // pre-SAO reconstruction at the CTU origin
  int32_t recStride;
  uint8_t leftEdge, topEdge;       // 1 on the picture's left / top border
  uint8_t rightEdge, bottomEdge;   // 255 when the CTU reaches the right / bottom border
  uint8_t width, height;           // clipped at the picture border
  uint32_t ctuSad;
  int64_t cost[6];                 // off, then types 0..4 (chroma: joint Cb + Cr)
  int32_t offsets[kSaoTypes][33];  // edge categories at 1..4, bands at 1..32
  int32_t chosenType;
  int32_t bandPosition;
};

// The whole decision; the result is the CTU's current SaoCtuParam.
void GetSaoCtuInfo(CtuEncodeContext* ctu);

// The steps, exposed for tests.
void ResetSaoParam(SaoCtuParam* param);
void InitSaoStatsInfo(CtuEncodeContext* ctu, SaoStatsInfo* stats, int32_t count);
void GetBOEOInfo(CtuEncodeContext* ctu, SaoStatsInfo* stats, int32_t comp, int32_t type);
void CalSaoLumaRdo(CtuEncodeContext* ctu, SaoStatsInfo* luma);
void CalSaoChromaRdo(CtuEncodeContext* ctu, SaoStatsInfo* stats);
int64_t SaoRdoPk(CtuEncodeContext* ctu, SaoStatsInfo* luma);
int64_t SaoChromaRdoPk(CtuEncodeContext* ctu, SaoStatsInfo* stats);
int64_t CalSaoMergeRdo(CtuEncodeContext* ctu, SaoStatsInfo* stats);
int64_t CalSaoMergeDist(const SaoCtuParam* param, const SaoStatsInfo* stats);
void RefreshFrameCtrlSAOPara(CtuEncodeContext* ctu);

// The best offset of one edge category or band with n samples whose
// (original - reconstruction) sum is d: clipped to [lo, hi], chosen by
// lambda x rate + distortion change among the values from the rounded mean
// toward 0 (0 itself costs lambda). bandRate selects the band binarisation.
// Returns the offset; dist and cost receive its distortion change and cost.
int32_t SaoBestOffset(int32_t n, int32_t d, int32_t lo, int32_t hi, bool bandRate, double lambda,
                      int64_t* dist, double* cost);
// First minimum over the 29 windows of four consecutive band costs; returns
// the window's first band, *dist the sum of its four distortions.
int32_t CalBestBOClass(const int64_t* distortions, const double* costs, int64_t* dist);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SAO_DECISION_H
