/*
 * Works out the scaling weights for the current slice on the stack, compares them with the weights
 * kept in the decoder, and rebuilds a lookup table only when its weights differ. The stored
 * weights therefore have to describe the tables beside them at all times, so init_dequant_tables
 * must run before the first assign_quant_params. SPS lists are derived first and PPS lists on top
 * of them, since the PPS may fall back to what the SPS left behind. Each build also sets the row
 * pointers that dequant_row reads.
 */
#include "codecs/h264_decoder/macroblock/dequant.h"

#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/common/scan_tables.h"

namespace qz264d {
namespace {

// normAdjust4x4 by QP%6: even row and column, mixed, odd row and column.
const uint8_t kNorm4x4[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
// normAdjust8x8 by QP%6 and position class.
const uint8_t kNorm8x8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
// Position class of (row mod 4, column mod 4) in an 8x8 block.
const uint8_t kClass8x8[4][4] = {{0, 3, 4, 3}, {3, 1, 5, 1}, {4, 5, 2, 5}, {3, 1, 5, 1}};

// Only the parity of row and column matters. For m = 0, (0,2) gives 10, (1,3) gives 16, and (0,1)
// or (1,0) gives 13.
int32_t Norm4x4(int32_t m, int32_t row, int32_t col) {
  if ((row & 1) == 0 && (col & 1) == 0) {
    return kNorm4x4[m][0];
  }
  if ((row & 1) == 1 && (col & 1) == 1) {
    return kNorm4x4[m][2];
  }
  return kNorm4x4[m][1];
}

// Example for QP 28: m = 4 and shift = 4, so weight 16 at k = 0 gives 16 x 32 << 4 = 8192, and a
// level of 1 scales to (8192 + 32) >> 6 = 128.
void Build8x8(DequantTables* dq, int32_t list) {
  for (int32_t qp = 0; qp < 52; ++qp) {
    const int32_t m = qp % 6;
    const int32_t shift = qp / 6;
    for (int32_t k = 0; k < 64; ++k) {
      const int32_t row = k % 8;  // column order: k = 8 col + row
      const int32_t col = k / 8;
      const int32_t norm = kNorm8x8[m][kClass8x8[row % 4][col % 4]];
      dq->table8x8[list][qp][k] = static_cast<uint32_t>(dq->weights8x8[list][k] * norm) << shift;
    }
  }
  dq->rows[6 + list] = &dq->table8x8[list][0][0];
}

// The default values are listed in scan order, so the zigzag table gives the destination of each.
// CopyList copies index to index instead, so parsed lists must already be in position order.
void SetDefault4x4(int32_t* weights, bool intra) {
  const uint8_t* values = intra ? kDefault4x4Intra : kDefault4x4Inter;
  for (int32_t k = 0; k < 16; ++k) {
    weights[kZigzag4x4[k]] = values[k];
  }
}

void SetDefault8x8(int32_t* weights, bool intra) {
  const uint8_t* values = intra ? kDefault8x8Intra : kDefault8x8Inter;
  for (int32_t k = 0; k < 64; ++k) {
    weights[kZigzag8x8[k]] = values[k];
  }
}

void SetDefault(int32_t w4[6][16], int32_t w8[2][64], int32_t i) {
  if (i < 6) {
    SetDefault4x4(w4[i], i < 3);
  } else {
    SetDefault8x8(w8[i - 6], i == 6);
  }
}

void CopyList(const ScalingLists& s, int32_t w4[6][16], int32_t w8[2][64], int32_t i) {
  if (i < 6) {
    for (int32_t k = 0; k < 16; ++k) {
      w4[i][k] = s.list4x4[i][k];
    }
  } else {
    for (int32_t k = 0; k < 64; ++k) {
      w8[i - 6][k] = s.list8x8[i - 6][k];
    }
  }
}

// Needs list i - 1 to be final, which the ascending loop in DeriveLists ensures. If lists 1 and 2
// are both absent, list 0 reaches both.
void CopyPrevious(int32_t w4[6][16], int32_t i) {
  for (int32_t k = 0; k < 16; ++k) {
    w4[i][k] = w4[i - 1][k];
  }
}

// Lists of one parameter set. `fallback_b` keeps the lists already in
// w4/w8 for an absent list 0, 3, 6 or 7 (rule B); otherwise those take
// their defaults (rule A). Absent lists 1, 2, 4, 5 copy the list before.
void DeriveLists(const ScalingLists& s, bool fallback_b, int32_t w4[6][16], int32_t w8[2][64]) {
  for (int32_t i = 0; i < 8; ++i) {
    if (s.present[i] != 0) {
      if (s.use_default[i] != 0) {
        SetDefault(w4, w8, i);
      } else {
        CopyList(s, w4, w8, i);
      }
    } else if (i == 1 || i == 2 || i == 4 || i == 5) {
      CopyPrevious(w4, i);
    } else if (!fallback_b) {
      // Under rule B nothing is written here, so the SPS result stays. An absent list 1 still
      // copies the PPS's list 0, not the SPS's list 1.
      SetDefault(w4, w8, i);
    }
  }
}

}  // namespace

void CalculateQuant4x4Param(DequantTables* dq) {
  for (int32_t list = 0; list < 6; ++list) {
    for (int32_t qp = 0; qp < 52; ++qp) {
      const int32_t m = qp % 6;
      // The extra 2 over the 8x8 shift lets both sizes share the final shift by 6. At QP 28,
      // weight 16 and factor 16 give 256 << 6 = 16384, so a level of 1 scales to 256.
      const int32_t shift = qp / 6 + 2;
      for (int32_t k = 0; k < 16; ++k) {
        const int32_t norm = Norm4x4(m, k % 4, k / 4);
        dq->table4x4[list][qp][k] = static_cast<uint32_t>(dq->weights4x4[list][k] * norm) << shift;
      }
    }
    dq->rows[list] = &dq->table4x4[list][0][0];
  }
}

void init_dequant_tables(QZ264D_Decoder* dec) {
  DequantTables* dq = &dec->dq;
  for (int32_t i = 0; i < 6; ++i) {
    for (int32_t k = 0; k < 16; ++k) {
      dq->weights4x4[i][k] = 16;
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t k = 0; k < 64; ++k) {
      dq->weights8x8[i][k] = 16;
    }
  }
  CalculateQuant4x4Param(dq);
  Build8x8(dq, 0);
  Build8x8(dq, 1);
}

void assign_quant_params(QZ264D_Decoder* dec) {
  const Sps* sps = dec->active_sps;
  const Pps* pps = dec->active_pps;
  int32_t w4[6][16];
  int32_t w8[2][64];
  for (int32_t i = 0; i < 6; ++i) {
    for (int32_t k = 0; k < 16; ++k) {
      w4[i][k] = 16;
    }
  }
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t k = 0; k < 64; ++k) {
      w8[i][k] = 16;
    }
  }
  // With neither flag set the weights stay flat at 16. Without SPS lists the PPS uses rule A, as
  // there is nothing to inherit.
  const bool seq = sps->seq_scaling_matrix_present_flag != 0;
  const bool pic = pps->pic_scaling_matrix_present_flag != 0;
  if (seq) {
    DeriveLists(sps->scaling, false, w4, w8);
  }
  if (pic) {
    DeriveLists(pps->scaling, seq, w4, w8);
  }
  // Tables are rebuilt only when their weights change: slices of a stream
  // mostly share their matrices.
  DequantTables* dq = &dec->dq;
  // One comparison covers all six 4x4 lists, so a change in one rebuilds all six; the 8x8 lists
  // are compared and rebuilt one by one.
  if (std::memcmp(w4, dq->weights4x4, sizeof(w4)) != 0) {
    std::memcpy(dq->weights4x4, w4, sizeof(w4));
    CalculateQuant4x4Param(dq);
  }
  // Skipped 8x8 tables keep their old weights too, so the comparison is still right when a later
  // slice turns the 8x8 transform on.
  if (pps->transform_8x8_mode_flag != 0) {
    for (int32_t j = 0; j < 2; ++j) {
      if (std::memcmp(w8[j], dq->weights8x8[j], sizeof(w8[j])) != 0) {
        std::memcpy(dq->weights8x8[j], w8[j], sizeof(w8[j]));
        Build8x8(dq, j);
      }
    }
  }
}

}  // namespace qz264d
