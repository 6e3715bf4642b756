// Parameter tables of the forward-error-correction method. Each cell is a
// triple: media packets per FEC group, protection factor (parity packets in
// 1/255 of the media packets) and a third byte (residual loss, or frames per
// group in the multi-frame tables).
//
// Type 0 is indexed by the largest burst to recover (2..5), the frame size in
// kbit (1..70) and the loss byte (0..128). Type 1 is indexed by a frame-size
// group (66 groups of 3 kbit, from 3 to 198 kbit), the burst (2..6) and a
// loss group (43 groups of 3 loss bytes); it comes as three tables: single
// frames, and groups of up to two or three frames.
//
// The tables are built once, at first use, into static storage: lookups
// allocate nothing and never fail after that.
#ifndef VIDEO_ENGINE_VIDEO_CODING_FEC_TABLES_H
#define VIDEO_ENGINE_VIDEO_CODING_FEC_TABLES_H

#include <cstdint>

namespace oxe_engine {

struct VCMFecTables {
  static constexpr int32_t kType0MinLost = 2;
  static constexpr int32_t kType0MaxLost = 5;
  static constexpr int32_t kType0Sizes = 70;
  static constexpr int32_t kLossValues = 129;  // loss bytes 0..128
  static constexpr int32_t kType1Groups = 66;
  static constexpr int32_t kType1MinLost = 2;
  static constexpr int32_t kType1MaxLost = 6;
  static constexpr int32_t kType1LossGroups = 43;
  static constexpr int32_t kType1Tables = 3;  // single, up to 2, up to 3 frames
  static constexpr int32_t kTriple = 3;

  // The cell, or null when an index lies outside its table.
  static const uint8_t* Type0(int32_t maxLost, int32_t frameSizeKbit, int32_t loss);
  static const uint8_t* Type1(int32_t table, int32_t sizeGroup, int32_t maxLost,
                              int32_t lossGroup);
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_FEC_TABLES_H
