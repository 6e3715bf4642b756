#include "video_engine/video_coding/fec_tables.h"

namespace oxe_engine {

namespace {

using T = VCMFecTables;

// Media packets per group for a frame of `sizeKbit` on a loss-free channel:
// one parity packet per group, groups growing with the frame so that the
// parity cost falls from a half to a twelfth.
uint8_t LossFreeMediaPackets(int32_t sizeKbit) {
  if (sizeKbit <= 5) return 2;
  if (sizeKbit <= 8) return 3;
  if (sizeKbit <= 13) return 4;
  if (sizeKbit <= 17) return 5;
  if (sizeKbit <= 24) return 6;
  if (sizeKbit <= 29) return 7;
  if (sizeKbit <= 46) return 8;
  if (sizeKbit <= 66) return 10;
  return 12;
}

// One cell of the model both table types are drawn from. `sizeKbit` 1..70,
// `loss` 0..128 (a loss byte, 255 = all lost, scaled by 1.1 and capped).
// Light loss keeps small groups with three or four parity packets, heavy
// loss protects every media packet, and above 100 the residual loss after
// recovery is no longer negligible.
void ModelCell(int32_t maxLost, int32_t sizeKbit, int32_t loss, uint8_t* cell) {
  int32_t media;
  int32_t parity;
  uint8_t residual = 1;
  if (loss == 0) {
    media = LossFreeMediaPackets(sizeKbit);
    parity = 1;
  } else {
    if (loss < 20) {
      media = sizeKbit <= 5 ? 4 : (sizeKbit <= 30 ? 5 : 11);
    } else if (loss < 39) {
      media = sizeKbit <= 5 ? 4 : 5;
    } else if (loss <= 100) {
      media = 8;
    } else {
      media = 7;
      residual = 63;
    }
    parity = media == 5 ? 3 : 4;
    if (loss >= 39) parity = media;
    // A longer burst to recover needs at least that many parity packets.
    const int32_t burst = maxLost < media ? maxLost : media;
    if (parity < burst) parity = burst;
  }
  int32_t factor = parity * 255 / media;
  if (factor > 255) factor = 255;
  cell[0] = static_cast<uint8_t>(media);
  cell[1] = static_cast<uint8_t>(factor);
  cell[2] = residual;
}

struct Tables {
  uint8_t type0[T::kType0MaxLost - T::kType0MinLost + 1][T::kType0Sizes][T::kLossValues]
               [T::kTriple];
  uint8_t type1[T::kType1Tables][T::kType1Groups][T::kType1MaxLost - T::kType1MinLost + 1]
               [T::kType1LossGroups][T::kTriple];

  Tables() {
    for (int32_t k = T::kType0MinLost; k <= T::kType0MaxLost; ++k) {
      for (int32_t s = 1; s <= T::kType0Sizes; ++s) {
        for (int32_t l = 0; l < T::kLossValues; ++l) {
          ModelCell(k, s, l, type0[k - T::kType0MinLost][s - 1][l]);
        }
      }
    }
    for (int32_t t = 0; t < T::kType1Tables; ++t) {
      for (int32_t g = 0; g < T::kType1Groups; ++g) {
        const int32_t size = 3 * (g + 1);
        // Small frames share a group with their neighbours, as many as the
        // table allows, so that a group is worth protecting.
        int32_t frames = 1;
        if (t == 1 && size < 30) frames = 2;
        if (t == 2) frames = size < 15 ? 3 : (size < 30 ? 2 : 1);
        int32_t groupSize = size * frames;
        if (groupSize > T::kType0Sizes) groupSize = T::kType0Sizes;
        for (int32_t k = T::kType1MinLost; k <= T::kType1MaxLost; ++k) {
          for (int32_t lg = 0; lg < T::kType1LossGroups; ++lg) {
            uint8_t* cell = type1[t][g][k - T::kType1MinLost][lg];
            ModelCell(k, groupSize, lg * 3, cell);
            if (t > 0) cell[2] = static_cast<uint8_t>(frames);
          }
        }
      }
    }
  }
};

const Tables& Get() {
  static const Tables tables;
  return tables;
}

}  // namespace

const uint8_t* VCMFecTables::Type0(int32_t maxLost, int32_t frameSizeKbit, int32_t loss) {
  if (maxLost < kType0MinLost || maxLost > kType0MaxLost || frameSizeKbit < 1 ||
      frameSizeKbit > kType0Sizes || loss < 0 || loss >= kLossValues) {
    return nullptr;
  }
  return Get().type0[maxLost - kType0MinLost][frameSizeKbit - 1][loss];
}

const uint8_t* VCMFecTables::Type1(int32_t table, int32_t sizeGroup, int32_t maxLost,
                                   int32_t lossGroup) {
  if (table < 0 || table >= kType1Tables || sizeGroup < 0 || sizeGroup >= kType1Groups ||
      maxLost < kType1MinLost || maxLost > kType1MaxLost || lossGroup < 0 ||
      lossGroup >= kType1LossGroups) {
    return nullptr;
  }
  return Get().type1[table][sizeGroup][maxLost - kType1MinLost][lossGroup];
}

}  // namespace oxe_engine
