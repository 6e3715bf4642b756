// Test-side writer of H.264 parameter sets and slice headers: builders on
// the shared Exp-Golomb bit writer that turn a few fields into an Annex B
// NAL unit (start code, header, emulation prevention, trailing bits).
// Shared by the decoder tests, the analyser tests and the seed generator of
// the fuzz target.
#ifndef TRANSPORT_RECOVERY_REFDEC_TESTS_H264_STREAM_WRITER_H
#define TRANSPORT_RECOVERY_REFDEC_TESTS_H264_STREAM_WRITER_H

#include <cstdint>
#include <utility>
#include <vector>

#include "transport/testing/exp_golomb_writer.h"

namespace h264test {

using trox::bitstream_test::BitWriter;

// 00 00 00 01, the header, then the RBSP with emulation prevention.
inline std::vector<uint8_t> MakeNal(uint8_t header, const std::vector<uint8_t>& rbsp) {
  std::vector<uint8_t> out = {0, 0, 0, 1, header};
  trox::bitstream_test::AppendEmulationPrevented(out, rbsp);
  return out;
}

struct SpsFields {
  uint32_t profile = 66;
  uint32_t level = 30;
  uint32_t spsId = 0;
  uint32_t chromaFormat = 1;     // profile 100
  uint32_t bitDepthLuma = 0;     // profile 100
  bool scalingMatrix = false;    // profile 100: all eight lists present
  uint32_t log2MaxFrameNumMinus4 = 0;
  uint32_t pocType = 0;
  uint32_t log2MaxPocLsbMinus4 = 0;
  bool deltaAlwaysZero = false;
  int64_t offsetNonRef = 0;
  int64_t offsetTopBottom = 0;
  std::vector<int64_t> cycle = {2};  // offset_for_ref_frame
  uint32_t cycleCountOverride = 0xFFFFFFFF;  // else cycle.size()
  uint32_t numRefFrames = 1;
  uint32_t gaps = 0;
  uint32_t widthMbsMinus1 = 19;
  uint32_t heightMbsMinus1 = 14;
  uint32_t frameMbsOnly = 1;
  bool crop = false;
  uint32_t crop4[4] = {0, 0, 0, 0};  // left, right, top, bottom
  uint32_t vui = 0;
};

inline std::vector<uint8_t> BuildSps(const SpsFields& f) {
  BitWriter w;
  w.U(8, f.profile);
  w.U(8, 0);
  w.U(8, f.level);
  w.Ue(f.spsId);
  if (f.profile == 100) {
    w.Ue(f.chromaFormat);
    w.Ue(f.bitDepthLuma);
    w.Ue(0);
    w.Bit(0);
    w.Bit(f.scalingMatrix ? 1 : 0);
    if (f.scalingMatrix) {
      for (int i = 0; i < 8; ++i) {
        w.Bit(1);
        const int count = i < 6 ? 16 : 64;
        for (int j = 0; j < count; ++j) {
          w.Se(j == 0 ? 8 : 1);  // 16, 17, 18, ...
        }
      }
    }
  }
  w.Ue(f.log2MaxFrameNumMinus4);
  w.Ue(f.pocType);
  if (f.pocType == 0) {
    w.Ue(f.log2MaxPocLsbMinus4);
  } else if (f.pocType == 1) {
    w.Bit(f.deltaAlwaysZero ? 1 : 0);
    w.Se(f.offsetNonRef);
    w.Se(f.offsetTopBottom);
    const uint32_t count =
        f.cycleCountOverride != 0xFFFFFFFF ? f.cycleCountOverride : static_cast<uint32_t>(f.cycle.size());
    w.Ue(count);
    for (uint32_t i = 0; i < count && i < f.cycle.size(); ++i) {
      w.Se(f.cycle[i]);
    }
  }
  w.Ue(f.numRefFrames);
  w.Bit(f.gaps);
  w.Ue(f.widthMbsMinus1);
  w.Ue(f.heightMbsMinus1);
  w.Bit(f.frameMbsOnly);
  if (f.frameMbsOnly == 0) {
    w.Bit(0);
  }
  w.Bit(1);
  w.Bit(f.crop ? 1 : 0);
  if (f.crop) {
    for (uint32_t v : f.crop4) {
      w.Ue(v);
    }
  }
  w.Bit(f.vui);
  w.Trailing();
  return MakeNal(0x67, w.Bytes());
}

struct PpsFields {
  uint32_t ppsId = 0;
  uint32_t spsId = 0;
  uint32_t entropy = 0;
  uint32_t bottomFieldPresent = 0;
  uint32_t sliceGroupsMinus1 = 0;
  uint32_t l0DefaultMinus1 = 0;
  uint32_t l1DefaultMinus1 = 0;
  uint32_t weightedPred = 0;
  uint32_t weightedBipred = 0;
  int32_t qpMinus26 = 0;
  int32_t qsMinus26 = 0;
  int32_t chromaQpOffset = 2;
  uint32_t deblockingPresent = 1;
  uint32_t redundantPresent = 0;
  bool tail = false;               // write transform_8x8 and the rest
  uint32_t transform8x8 = 0;
  bool scalingMatrix = false;
  int32_t secondChromaQpOffset = -3;
};

inline std::vector<uint8_t> BuildPps(const PpsFields& f) {
  BitWriter w;
  w.Ue(f.ppsId);
  w.Ue(f.spsId);
  w.Bit(f.entropy);
  w.Bit(f.bottomFieldPresent);
  w.Ue(f.sliceGroupsMinus1);
  w.Ue(f.l0DefaultMinus1);
  w.Ue(f.l1DefaultMinus1);
  w.Bit(f.weightedPred);
  w.U(2, f.weightedBipred);
  w.Se(f.qpMinus26);
  w.Se(f.qsMinus26);
  w.Se(f.chromaQpOffset);
  w.Bit(f.deblockingPresent);
  w.Bit(0);
  w.Bit(f.redundantPresent);
  if (f.tail) {
    w.Bit(f.transform8x8);
    w.Bit(f.scalingMatrix ? 1 : 0);
    if (f.scalingMatrix) {
      for (uint32_t i = 0; i < 6 + 2 * f.transform8x8; ++i) {
        w.Bit(i % 2 == 0 ? 1 : 0);
        if (i % 2 == 0) {
          const int count = i < 6 ? 16 : 64;
          for (int j = 0; j < count; ++j) {
            w.Se(j == 0 ? 4 : 0);  // 12 everywhere
          }
        }
      }
    }
    w.Se(f.secondChromaQpOffset);
  }
  w.Trailing();
  return MakeNal(0x68, w.Bytes());
}

struct SliceFields {
  uint32_t nalType = 1;       // 5 = IDR
  uint32_t nalRefIdc = 2;
  uint32_t firstMb = 0;
  uint32_t sliceType = 5;     // P (5 or 0); I = 7 or 2
  uint32_t ppsId = 0;
  uint32_t frameNum = 0;
  uint32_t idrPicId = 0;
  uint32_t pocLsb = 0;
  int64_t deltaBottom = 0;
  int64_t delta0 = 0;
  int64_t delta1 = 0;
  bool overrideRefs = false;
  uint32_t numRefIdxMinus1 = 0;
  std::vector<std::pair<uint32_t, uint32_t>> reorder;  // idc, value (3 appended)
  bool reorderRaw = false;    // write `reorder` without the closing idc 3
  uint32_t noOutputPrior = 0;
  uint32_t longTermRef = 0;
  std::vector<std::vector<uint32_t>> mmco;  // op and its values; 0 appended
  uint32_t cabacInitIdc = 0;
  int32_t qpDelta = 0;
  uint32_t deblockIdc = 0;
  int32_t alpha = 0;
  int32_t beta = 0;
};

inline void WriteSliceHeader(BitWriter& w, const SliceFields& f, const SpsFields& sps,
                             const PpsFields& pps) {
  w.Ue(f.firstMb);
  w.Ue(f.sliceType);
  w.Ue(f.ppsId);
  w.U(sps.log2MaxFrameNumMinus4 + 4, f.frameNum);
  if (f.nalType == 5) {
    w.Ue(f.idrPicId);
  }
  if (sps.pocType == 0) {
    w.U(sps.log2MaxPocLsbMinus4 + 4, f.pocLsb);
    if (pps.bottomFieldPresent != 0) {
      w.Se(f.deltaBottom);
    }
  }
  if (sps.pocType == 1 && !sps.deltaAlwaysZero) {
    w.Se(f.delta0);
    if (pps.bottomFieldPresent != 0) {
      w.Se(f.delta1);
    }
  }
  if (pps.redundantPresent != 0) {
    w.Ue(0);
  }
  const bool p = f.sliceType % 5 == 0;
  if (p) {
    w.Bit(f.overrideRefs ? 1 : 0);
    if (f.overrideRefs) {
      w.Ue(f.numRefIdxMinus1);
    }
    w.Bit(f.reorder.empty() ? 0 : 1);
    for (const auto& cmd : f.reorder) {
      w.Ue(cmd.first);
      if (cmd.first != 3) {
        w.Ue(cmd.second);
      }
    }
    if (!f.reorder.empty() && !f.reorderRaw) {
      w.Ue(3);
    }
  }
  if (f.nalRefIdc != 0) {
    if (f.nalType == 5) {
      w.Bit(f.noOutputPrior);
      w.Bit(f.longTermRef);
    } else {
      w.Bit(f.mmco.empty() ? 0 : 1);
      for (const auto& op : f.mmco) {
        for (uint32_t v : op) {
          w.Ue(v);
        }
      }
      if (!f.mmco.empty()) {
        w.Ue(0);
      }
    }
  }
  if (pps.entropy != 0 && !(f.sliceType % 5 == 2)) {
    w.Ue(f.cabacInitIdc);
  }
  w.Se(f.qpDelta);
  if (pps.deblockingPresent != 0) {
    w.Ue(f.deblockIdc);
    if (f.deblockIdc != 1) {
      w.Se(f.alpha);
      w.Se(f.beta);
    }
  }
}

inline std::vector<uint8_t> BuildSlice(const SliceFields& f, const SpsFields& sps,
                                       const PpsFields& pps) {
  BitWriter w;
  WriteSliceHeader(w, f, sps, pps);
  // A few bytes of "macroblock data" so the unit looks like a slice.
  w.U(16, 0xA5C3);
  w.Trailing();
  return MakeNal(static_cast<uint8_t>((f.nalRefIdc << 5) | f.nalType), w.Bytes());
}

// A whole decodable picture in one CAVLC slice (PPS with entropy 0, 4:2:0,
// 8 bits) whose last `pcmMbs` macroblocks carry raw samples (I_PCM) from
// `sample`, which must answer 1..255 so that no sample run looks like a
// start code. The macroblocks before them are the cheapest coding the slice
// type has: in an I slice Intra 16x16 DC prediction with no residual (one
// byte each), in a P slice skipped. Putting the raw macroblocks last keeps
// the coefficient-count context of every empty one at zero.
template <typename Sample>
inline std::vector<uint8_t> BuildPcmSlice(const SliceFields& f, const SpsFields& sps,
                                          const PpsFields& pps, uint32_t pcmMbs, Sample sample) {
  const uint32_t mbs = (sps.widthMbsMinus1 + 1) * (sps.heightMbsMinus1 + 1) - f.firstMb;
  if (pcmMbs > mbs) pcmMbs = mbs;
  const bool intra = f.sliceType % 5 == 2;
  BitWriter w;
  WriteSliceHeader(w, f, sps, pps);
  if (intra) {
    for (uint32_t i = 0; i < mbs - pcmMbs; ++i) {
      w.Ue(3);   // I_16x16_2_0_0: DC prediction, no coded blocks
      w.Ue(0);   // intra_chroma_pred_mode: DC
      w.Se(0);   // mb_qp_delta
      w.Bit(1);  // coeff_token of the luma DC block: no coefficients (nC 0)
    }
  } else {
    w.Ue(mbs - pcmMbs);  // mb_skip_run
  }
  for (uint32_t i = 0; i < pcmMbs; ++i) {
    if (!intra && i > 0) w.Ue(0);  // no skipped macroblock in between
    w.Ue(intra ? 25 : 30);         // I_PCM
    w.AlignZero();
    for (uint32_t k = 0; k < 384; ++k) w.U(8, sample());
  }
  w.Trailing();
  return MakeNal(static_cast<uint8_t>((f.nalRefIdc << 5) | f.nalType), w.Bytes());
}

}  // namespace h264test

#endif  // TRANSPORT_RECOVERY_REFDEC_TESTS_H264_STREAM_WRITER_H
