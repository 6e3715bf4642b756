// A small reader of the H.264 headers for the encoder's tests, written from
// the standard's syntax (7.3.1 to 7.3.4, E.1.1, G.7.3.1.1): NAL unit header,
// emulation-prevention removal, SPS with VUI, PPS, slice header and the SVC
// prefix unit. It shares nothing with the encoder's writers.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_HEADER_READER_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_HEADER_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz264e_test {

// A NAL unit's bytes (header byte first) with the emulation-prevention
// bytes removed.
inline std::vector<uint8_t> PayloadRbsp(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  int32_t zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = p[i];
    // The count restarts after a dropped 3, so a literal 3 that follows it is kept: 00 00 03 03
    // gives 00 00 03, and 00 00 03 01 gives 00 00 01.
    if (zeros >= 2 && b == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}
inline std::vector<uint8_t> PayloadRbsp(const std::vector<uint8_t>& payload) {
  return PayloadRbsp(payload.data(), payload.size());
}

// The same for a unit that starts with its start code. Empty when there is
// no start code.
inline std::vector<uint8_t> UnitRbsp(const std::vector<uint8_t>& unit) {
  size_t i = 0;
  while (i < unit.size() && unit[i] == 0) ++i;
  // At least two zeros and then a 1 are required, so 3-byte and 4-byte start codes both pass. For
  // 00 00 00 01 67, i stops at 3 and the payload begins at index 4 with 67.
  if (i < 2 || i >= unit.size() || unit[i] != 1) return {};
  return PayloadRbsp(unit.data() + i + 1, unit.size() - i - 1);
}

// Reads bits most significant first from bytes that already have their emulation-prevention bytes
// removed. It holds a reference to the caller's vector, so the vector must outlive the reader.
// Copying a reader copies its position, which lets a caller look ahead without moving the
// original.
class BitReader {
 public:
  BitReader(const std::vector<uint8_t>& bytes, size_t startByte) : b_(bytes), pos_(8 * startByte) {}
  uint32_t U(int32_t n) {
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i) {
      const size_t byte = pos_ >> 3;
      // Position 10 is byte 1, shift 7 - 2 = 5. Past the end every bit reads as 0 and overrun_
      // stays set, so a short unit is reported through the flag and not by an out-of-bounds read.
      const uint32_t bit = byte < b_.size() ? (b_[byte] >> (7 - (pos_ & 7))) & 1 : 0;
      if (byte >= b_.size()) overrun_ = true;
      v = (v << 1) | bit;
      ++pos_;
    }
    return v;
  }
  bool Flag() { return U(1) != 0; }
  // Exp-Golomb: the loop counts leading zeros and also consumes the 1 that ends them, so just the
  // suffix is left to read. Bits 00101 give zeros = 2, then 3 + 1 = 4.
  uint32_t Ue() {
    int32_t zeros = 0;
    while (U(1) == 0 && zeros < 32) ++zeros;
    return (1u << zeros) - 1 + U(zeros);
  }
  int32_t Se() {
    const uint32_t k = Ue();
    // Odd codes are positive and even ones zero or negative: k = 3 gives 2, k = 4 gives -2.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  // rbsp_trailing_bits: a 1 then zeros up to the byte boundary, at the end.
  bool TrailingBitsAtEnd() {
    // Consumes bits even when it fails, so a caller that may need to read on must test a copy of
    // the reader. Past the end the first bit reads as 0, so an exhausted unit fails here.
    if (U(1) != 1) return false;
    while ((pos_ & 7) != 0) {
      if (U(1) != 0) return false;
    }
    // Whole bytes left after the aligned stop bit make this false, including zero bytes.
    return (pos_ >> 3) == b_.size();
  }
  bool ByteAligned() const { return (pos_ & 7) == 0; }
  bool overrun() const { return overrun_; }
  size_t pos() const { return pos_; }

 private:
  const std::vector<uint8_t>& b_;
  size_t pos_;
  bool overrun_ = false;
};

struct NalHeader {
  int32_t forbidden = 0;
  int32_t refIdc = 0;
  int32_t type = 0;
};

// Splits the first byte: 0x67 gives forbidden 0, refIdc 3, type 7. An empty unit leaves type 0,
// which CheckMarking passes over.
inline NalHeader ReadNalHeader(const std::vector<uint8_t>& rbsp) {
  NalHeader h;
  if (rbsp.empty()) return h;
  h.forbidden = rbsp[0] >> 7;
  h.refIdc = (rbsp[0] >> 5) & 3;
  h.type = rbsp[0] & 31;
  return h;
}

struct Sps {
  int32_t profileIdc = 0;
  int32_t constraintFlags = 0;  // set0 in bit 7 ... reserved bits in 1..0
  int32_t levelIdc = 0;
  int32_t spsId = 0;
  int32_t chromaFormatIdc = 1;
  int32_t bitDepthLuma = 8;
  int32_t bitDepthChroma = 8;
  bool qpprimeBypass = false;
  bool scalingMatrixPresent = false;
  int32_t log2MaxFrameNum = 0;
  int32_t pocType = 0;
  int32_t log2MaxPocLsb = 0;
  int32_t numRefFrames = 0;
  bool gaps = false;
  int32_t widthMbs = 0;
  int32_t heightMapUnits = 0;
  bool frameMbsOnly = false;
  bool direct8x8 = false;
  bool cropping = false;
  int32_t crop[4] = {};  // left, right, top, bottom
  bool vui = false;
  // VUI.
  bool aspectRatio = false, overscan = false, videoSignal = false, chromaLoc = false, timing = false;
  bool nalHrd = false, vclHrd = false, picStruct = false, restriction = false;
  bool mvOverBoundaries = false;
  // These stay -1 when the bitstream restriction block is absent, which tells it apart from a
  // block that sends 0.
  int32_t maxBytesPerPicDenom = -1, maxBitsPerMbDenom = -1, log2MvH = -1, log2MvV = -1;
  int32_t maxReorder = -1, maxDecBuffering = -1;
  bool trailingOk = false;
};

inline Sps ReadSps(const std::vector<uint8_t>& rbsp) {
  Sps s;
  // Starts at byte 1, past the NAL header byte. No field carries its own position, so one read too
  // many or too few shifts everything after it, and this usually shows up in trailingOk.
  BitReader r(rbsp, 1);
  s.profileIdc = static_cast<int32_t>(r.U(8));
  s.constraintFlags = static_cast<int32_t>(r.U(8));
  s.levelIdc = static_cast<int32_t>(r.U(8));
  s.spsId = static_cast<int32_t>(r.Ue());
  // These profiles carry the chroma format and bit depth fields; for others nothing is read and
  // the defaults of 4:2:0 and 8 bits stand.
  if (s.profileIdc == 100 || s.profileIdc == 110 || s.profileIdc == 122 || s.profileIdc == 244) {
    s.chromaFormatIdc = static_cast<int32_t>(r.Ue());
    s.bitDepthLuma = 8 + static_cast<int32_t>(r.Ue());
    s.bitDepthChroma = 8 + static_cast<int32_t>(r.Ue());
    s.qpprimeBypass = r.Flag();
    s.scalingMatrixPresent = r.Flag();
  }
  // ReadSliceHeader uses this as the width of frame_num. A coded 0 means 4 bits, so frame_num runs
  // from 0 to 15 and MarkingModel wraps at 16.
  s.log2MaxFrameNum = 4 + static_cast<int32_t>(r.Ue());
  s.pocType = static_cast<int32_t>(r.Ue());
  if (s.pocType == 0) s.log2MaxPocLsb = 4 + static_cast<int32_t>(r.Ue());
  s.numRefFrames = static_cast<int32_t>(r.Ue());
  s.gaps = r.Flag();
  // Sizes are coded minus one: a coded 19 is 20 macroblocks, or 320 luma samples before cropping.
  s.widthMbs = 1 + static_cast<int32_t>(r.Ue());
  s.heightMapUnits = 1 + static_cast<int32_t>(r.Ue());
  s.frameMbsOnly = r.Flag();
  // The macroblock-adaptive flag exists just for streams that allow field coding; it is read to
  // keep the position right and then dropped.
  if (!s.frameMbsOnly) r.Flag();
  s.direct8x8 = r.Flag();
  s.cropping = r.Flag();
  if (s.cropping) {
    for (int32_t& c : s.crop) c = static_cast<int32_t>(r.Ue());
  }
  s.vui = r.Flag();
  if (s.vui) {
    s.aspectRatio = r.Flag();
    s.overscan = r.Flag();
    s.videoSignal = r.Flag();
    s.chromaLoc = r.Flag();
    s.timing = r.Flag();
    s.nalHrd = r.Flag();
    s.vclHrd = r.Flag();
    if (s.nalHrd || s.vclHrd) r.Flag();
    s.picStruct = r.Flag();
    s.restriction = r.Flag();
    if (s.restriction) {
      s.mvOverBoundaries = r.Flag();
      s.maxBytesPerPicDenom = static_cast<int32_t>(r.Ue());
      s.maxBitsPerMbDenom = static_cast<int32_t>(r.Ue());
      s.log2MvH = static_cast<int32_t>(r.Ue());
      s.log2MvV = static_cast<int32_t>(r.Ue());
      s.maxReorder = static_cast<int32_t>(r.Ue());
      s.maxDecBuffering = static_cast<int32_t>(r.Ue());
    }
  }
  s.trailingOk = r.TrailingBitsAtEnd() && !r.overrun();
  return s;
}

struct Pps {
  int32_t ppsId = -1;
  int32_t spsId = -1;
  bool cabac = false;
  bool bottomFieldPicOrder = false;
  int32_t sliceGroups = 0;
  // The default count of active entries, which a P slice uses unless it sends its own.
  int32_t numRefIdxL0 = 0;
  int32_t numRefIdxL1 = 0;
  bool weightedPred = false;
  int32_t weightedBipred = 0;
  int32_t picInitQp = 0;
  int32_t picInitQs = 0;
  int32_t chromaQpOffset = 0;
  bool deblockingControl = false;
  bool constrainedIntra = false;
  bool redundantPicCnt = false;
  bool hasExtension = false;  // transform_8x8_mode_flag and what follows
  bool transform8x8 = false;
  bool scalingMatrix = false;
  int32_t secondChromaQpOffset = 0;
  bool trailingOk = false;
};

inline Pps ReadPps(const std::vector<uint8_t>& rbsp) {
  Pps p;
  BitReader r(rbsp, 1);
  p.ppsId = static_cast<int32_t>(r.Ue());
  p.spsId = static_cast<int32_t>(r.Ue());
  p.cabac = r.Flag();
  p.bottomFieldPicOrder = r.Flag();
  p.sliceGroups = 1 + static_cast<int32_t>(r.Ue());
  p.numRefIdxL0 = 1 + static_cast<int32_t>(r.Ue());
  p.numRefIdxL1 = 1 + static_cast<int32_t>(r.Ue());
  p.weightedPred = r.Flag();
  p.weightedBipred = static_cast<int32_t>(r.U(2));
  // Coded as a difference from 26, so a coded 0 means QP 26. The slice's qpDelta is added on top
  // of this.
  p.picInitQp = 26 + r.Se();
  p.picInitQs = 26 + r.Se();
  p.chromaQpOffset = r.Se();
  p.deblockingControl = r.Flag();
  p.constrainedIntra = r.Flag();
  p.redundantPicCnt = r.Flag();
  // more_rbsp_data(): anything but the trailing bits left.
  BitReader probe = r;
  // The probe is a copy because the test consumes bits that may belong to the extension. An
  // extension is followed by its own stop bit, so its data cannot pass for trailing bits alone.
  p.hasExtension = !probe.TrailingBitsAtEnd();
  if (p.hasExtension) {
    p.transform8x8 = r.Flag();
    p.scalingMatrix = r.Flag();
    p.secondChromaQpOffset = r.Se();
  }
  p.trailingOk = r.TrailingBitsAtEnd() && !r.overrun();
  return p;
}

// Holds the values as coded: for idc 0 and 1 the value is the picture number difference minus one,
// for idc 2 a long-term picture number. MarkingModel adds the one back.
struct ReorderOp {
  int32_t idc;
  int32_t value;
};
// An operand that the operation doesn't carry stays -1.
struct MmcoOp {
  int32_t op;
  int32_t a;  // difference_of_pic_nums_minus1 or long_term_pic_num
  int32_t b;  // long_term_frame_idx or max_long_term_frame_idx_plus1
};

struct SliceHeader {
  int32_t firstMb = -1;
  int32_t sliceType = -1;
  int32_t ppsId = -1;
  int32_t frameNum = -1;
  int32_t idrPicId = -1;
  int32_t pocLsb = -1;
  bool numRefIdxOverride = false;
  int32_t numRefIdxL0 = 0;
  bool reorder = false;
  std::vector<ReorderOp> reorderOps;
  bool noOutputOfPriorPics = false;
  bool longTermReference = false;
  bool adaptiveMarking = false;
  std::vector<MmcoOp> mmco;
  int32_t cabacInitIdc = -1;
  int32_t qpDelta = 0;
  int32_t disableDeblocking = -1;
  int32_t alphaOffsetDiv2 = 0;
  int32_t betaOffsetDiv2 = 0;
  bool cabacAligned = true;  // CABAC: the header ended on ones to a byte boundary
  size_t dataBit = 0;        // where slice_data() begins
};

// Reads a slice header with the SPS and PPS it refers to.
inline SliceHeader ReadSliceHeader(const std::vector<uint8_t>& rbsp, const Sps& sps, const Pps& pps) {
  SliceHeader h;
  const NalHeader nal = ReadNalHeader(rbsp);
  const bool idr = nal.type == 5;
  BitReader r(rbsp, 1);
  h.firstMb = static_cast<int32_t>(r.Ue());
  h.sliceType = static_cast<int32_t>(r.Ue());
  h.ppsId = static_cast<int32_t>(r.Ue());
  h.frameNum = static_cast<int32_t>(r.U(sps.log2MaxFrameNum));
  if (idr) h.idrPicId = static_cast<int32_t>(r.Ue());
  if (sps.pocType == 0) h.pocLsb = static_cast<int32_t>(r.U(sps.log2MaxPocLsb));
  // Types 5 to 9 repeat 0 to 4 and promise that all slices of the picture share the type, so 5 is
  // P and 7 is I.
  const int32_t type = h.sliceType % 5;
  const bool p = type == 0;
  if (p) {
    h.numRefIdxOverride = r.Flag();
    h.numRefIdxL0 = h.numRefIdxOverride ? 1 + static_cast<int32_t>(r.Ue()) : pps.numRefIdxL0;
    h.reorder = r.Flag();
    if (h.reorder) {
      // The idc of 3 ends the list and is not stored. The bound stops a list that never sends it.
      for (int32_t guard = 0; guard < 64; ++guard) {
        const int32_t idc = static_cast<int32_t>(r.Ue());
        if (idc == 3) break;
        h.reorderOps.push_back({idc, static_cast<int32_t>(r.Ue())});
      }
    }
  }
  // Marking syntax is present just for reference pictures. IDR pictures send two flags in place of
  // an operation list.
  if (nal.refIdc != 0) {
    if (idr) {
      h.noOutputOfPriorPics = r.Flag();
      h.longTermReference = r.Flag();
    } else {
      h.adaptiveMarking = r.Flag();
      if (h.adaptiveMarking) {
        for (int32_t guard = 0; guard < 66; ++guard) {
          MmcoOp op{static_cast<int32_t>(r.Ue()), -1, -1};
          if (op.op == 0) break;
          // Operation 3 has two operands, and the difference comes before the long-term index, so
          // the checks that fill a must stay ahead of those that fill b.
          if (op.op == 1 || op.op == 3) op.a = static_cast<int32_t>(r.Ue());
          if (op.op == 2) op.a = static_cast<int32_t>(r.Ue());
          if (op.op == 3 || op.op == 6) op.b = static_cast<int32_t>(r.Ue());
          if (op.op == 4) op.b = static_cast<int32_t>(r.Ue());
          h.mmco.push_back(op);
        }
      }
    }
  }
  if (pps.cabac && type != 2) h.cabacInitIdc = static_cast<int32_t>(r.Ue());
  h.qpDelta = r.Se();
  if (pps.deblockingControl) {
    h.disableDeblocking = static_cast<int32_t>(r.Ue());
    // A value of 1 turns the filter off and sends no offsets, so both stay 0.
    if (h.disableDeblocking != 1) {
      h.alphaOffsetDiv2 = r.Se();
      h.betaOffsetDiv2 = r.Se();
    }
  }
  if (pps.cabac) {
    while (!r.ByteAligned()) h.cabacAligned = h.cabacAligned && r.Flag();
  }
  // Counted in bits from the NAL header byte of the unescaped data, so it is not an offset into
  // the original unit if escape bytes were removed before it.
  h.dataBit = r.pos();
  return h;
}

// The SVC prefix unit (nal_unit_type 14) of a base layer.
struct Prefix {
  bool svcExtension = false;
  bool idr = false;
  int32_t priorityId = -1;
  bool noInterLayerPred = false;
  int32_t dependencyId = -1;
  int32_t qualityId = -1;
  int32_t temporalId = -1;
  bool useRefBasePic = true;
  bool discardable = true;
  bool output = false;
  int32_t reservedThree = 0;
  bool storeRefBasePic = true;
  bool additionalExtension = true;
  bool trailingOk = false;
};

inline Prefix ReadPrefix(const std::vector<uint8_t>& rbsp) {
  Prefix p;
  const NalHeader nal = ReadNalHeader(rbsp);
  BitReader r(rbsp, 1);
  // The fields from here to reservedThree fill 24 bits, the three-byte header extension, so the
  // unit's body starts at byte 4.
  p.svcExtension = r.Flag();
  p.idr = r.Flag();
  p.priorityId = static_cast<int32_t>(r.U(6));
  p.noInterLayerPred = r.Flag();
  p.dependencyId = static_cast<int32_t>(r.U(3));
  p.qualityId = static_cast<int32_t>(r.U(4));
  p.temporalId = static_cast<int32_t>(r.U(3));
  p.useRefBasePic = r.Flag();
  p.discardable = r.Flag();
  p.output = r.Flag();
  p.reservedThree = static_cast<int32_t>(r.U(2));
  if (nal.refIdc != 0) {
    p.storeRefBasePic = r.Flag();
    p.additionalExtension = r.Flag();
  } else {
    // Set explicitly because both members default to true; a non-reference unit doesn't send them.
    p.storeRefBasePic = false;
    p.additionalExtension = false;
  }
  p.trailingOk = r.TrailingBitsAtEnd() && !r.overrun();
  return p;
}

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_HEADER_READER_H
