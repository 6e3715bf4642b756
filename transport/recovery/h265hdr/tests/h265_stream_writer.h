// Test-side H.265 writer on the shared bit writer (u(n), ue(v), se(v),
// trailing bits): NAL unit framing with emulation-prevention bytes, and
// writers for VPS, SPS, PPS and slice segment headers driven by small field
// records whose defaults form a valid 64x64 8-bit 4:2:0 stream.
#ifndef TRANSPORT_RECOVERY_H265HDR_TESTS_H265_STREAM_WRITER_H
#define TRANSPORT_RECOVERY_H265HDR_TESTS_H265_STREAM_WRITER_H

#include <cstdint>
#include <vector>

#include "transport/testing/exp_golomb_writer.h"

namespace h265test {

using trox::bitstream_test::BitWriter;

// Start code, two-byte header and the RBSP with emulation prevention.
inline std::vector<uint8_t> Nal(uint32_t type, const std::vector<uint8_t>& rbsp,
                                uint32_t temporalId = 0, uint32_t layerId = 0) {
  std::vector<uint8_t> out = {0, 0, 0, 1};
  // The header is a zero bit, 6 bits of type, 6 bits of layer id split over both bytes, and 3 bits
  // of temporal id plus one. An SPS, type 33, with both ids 0 gives 0x42 0x01. temporalId may be
  // at most 6, since 7 + 1 would spill into the layer id.
  out.push_back(static_cast<uint8_t>((type << 1) | (layerId >> 5)));
  out.push_back(static_cast<uint8_t>(((layerId & 31u) << 3) | (temporalId + 1)));
  // Only the payload is escaped. The start code has to keep its zero bytes, or the unit could not
  // be found.
  trox::bitstream_test::AppendEmulationPrevented(out, rbsp);
  return out;
}

inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
  // The two vectors must be different objects, because growing the target can invalidate iterators
  // into itself.
  to.insert(to.end(), more.begin(), more.end());
}

struct PtlFields {
  uint32_t profileSpace = 0;
  uint32_t profileIdc = 1;
  // Flag 0 is the top bit of the word, so flags 1 and 2 are bits 30 and 29.
  uint32_t compat = 0x60000000u;  // flags 1 and 2
  uint32_t progressive = 1, interlaced = 0, frameOnly = 1;
  uint32_t levelIdc = 93;
  // Per sub-layer (index < maxSubLayersMinus1): profile and level present.
  std::vector<uint8_t> subProfilePresent, subLevelPresent;
  uint32_t subLevelIdc = 60;
};

// Writes the profile, tier and level block that the VPS and SPS share. The presence flags of the
// sub-layers come first, then their data in the same order, so both loops have to apply the same
// conditions. A sub-layer beyond the end of a presence vector counts as not present.
inline void WritePtl(BitWriter& w, const PtlFields& p, uint32_t maxSubLayersMinus1) {
  // These 88 bits leave out the level, because a sub-layer can carry a profile without a level or
  // the reverse.
  auto layer = [&](uint32_t idc) {
    w.U(2, p.profileSpace);
    w.U(1, 0);
    w.U(5, idc);
    w.U(32, p.compat);
    w.U(1, p.progressive);
    w.U(1, p.interlaced);
    w.U(1, 0);
    w.U(1, p.frameOnly);
    w.U(43, 0);
    w.U(1, 0);
  };
  layer(p.profileIdc);
  w.U(8, p.levelIdc);
  for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
    w.U(1, i < p.subProfilePresent.size() ? p.subProfilePresent[i] : 0);
    w.U(1, i < p.subLevelPresent.size() ? p.subLevelPresent[i] : 0);
  }
  // Once there is a sub-layer, the presence flags are padded to eight pairs. Two sub-layers write
  // 4 flag bits and then 6 pairs of zeros, 16 bits in total.
  if (maxSubLayersMinus1 > 0) {
    for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) {
      w.U(2, 0);
    }
  }
  for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
    if (i < p.subProfilePresent.size() && p.subProfilePresent[i] != 0) {
      layer(p.profileIdc);
    }
    if (i < p.subLevelPresent.size() && p.subLevelPresent[i] != 0) {
      // Adding the index gives each sub-layer its own level, 60, 61 and so on, so that mixed-up
      // layers show.
      w.U(8, p.subLevelIdc + i);
    }
  }
}

struct VpsFields {
  uint32_t id = 0;
  uint32_t maxSubLayersMinus1 = 0;
  uint32_t nesting = 1;
  PtlFields ptl;
  uint32_t dpbMinus1 = 4, reorder = 0, latency = 0;
  uint32_t numLayerSetsMinus1 = 0;
  bool timing = false;
  uint32_t unitsInTick = 1001, timeScale = 60000;
  bool pocProportional = false;
  uint32_t ticksPocDiffMinus1 = 0;
  uint32_t numHrd = 0;
};

// Writes the fields in the order the syntax demands. The reader has no markers to find its place
// again, so one extra or absent bit shifts everything after it.
inline std::vector<uint8_t> WriteVps(const VpsFields& f, uint32_t temporalId = 0) {
  BitWriter w;
  w.U(4, f.id);
  w.U(1, 1);
  w.U(1, 1);
  w.U(6, 0);
  w.U(3, f.maxSubLayersMinus1);
  w.U(1, f.nesting);
  // The syntax reserves these 16 bits and requires them to be ones.
  w.U(16, 0xFFFF);
  WritePtl(w, f.ptl, f.maxSubLayersMinus1);
  w.U(1, 1);  // ordering info present
  // The flag above announces a set of values per sub-layer, so the loop includes the highest one:
  // maxSubLayersMinus1 = 0 still writes one set.
  for (uint32_t i = 0; i <= f.maxSubLayersMinus1; ++i) {
    w.Ue(f.dpbMinus1);
    w.Ue(f.reorder);
    w.Ue(f.latency);
  }
  w.U(6, 0);
  w.Ue(f.numLayerSetsMinus1);
  w.U(1, f.timing ? 1 : 0);
  if (f.timing) {
    w.U(32, f.unitsInTick);
    w.U(32, f.timeScale);
    w.U(1, f.pocProportional ? 1 : 0);
    if (f.pocProportional) {
      w.Ue(f.ticksPocDiffMinus1);
    }
    w.Ue(f.numHrd);
    for (uint32_t i = 0; i < f.numHrd; ++i) {
      w.Ue(0);  // hrd_layer_set_idx
      // The first HRD structure has to carry the common fields, so the flag for them is coded from
      // the second one on. Writing 1 keeps the common fields in those as well.
      if (i > 0) {
        w.U(1, 1);
      }
      // hrd_parameters: NAL HRD only, one CPB per sub-layer.
      w.U(1, 1);
      w.U(1, 0);
      w.U(1, 0);   // sub_pic_hrd_params_present_flag
      w.U(4, 0);
      w.U(4, 0);
      w.U(5, 23);
      w.U(5, 23);
      w.U(5, 23);
      for (uint32_t s = 0; s <= f.maxSubLayersMinus1; ++s) {
        // With a fixed general rate the syntax infers the rate within the sequence as fixed too.
        // That flag and the low-delay flag are therefore not coded, and the elemental duration
        // follows directly.
        w.U(1, 1);   // fixed_pic_rate_general_flag
        w.Ue(0);     // elemental_duration_in_tc_minus1
        w.Ue(0);     // cpb_cnt_minus1
        w.Ue(1000);  // bit_rate_value_minus1
        w.Ue(2000);  // cpb_size_value_minus1
        w.U(1, 0);
      }
    }
  }
  w.U(1, 0);
  w.Trailing();
  return Nal(32, w.Bytes(), temporalId);
}

// A short-term set: explicit deltas (negative list s0, positive s1), or
// predicted from an earlier set.
struct RpsFields {
  bool inter = false;
  uint32_t deltaIdxMinus1 = 0;  // written only in a slice header
  int32_t deltaRps = -1;
  std::vector<uint8_t> used, useDelta;  // per reference entry plus one; useDelta read when !used
  // Strictly falling from -1 down, nearest picture first; s1 below rises strictly from 1 up. An
  // entry out of order or repeated makes the coded gap negative, which wraps to a huge unsigned
  // value.
  std::vector<int32_t> s0;  // e.g. {-1, -3}
  std::vector<uint8_t> s0Used;
  std::vector<int32_t> s1;
  std::vector<uint8_t> s1Used;
};

// idx is the number of sets before this one. In a slice header that is the number of sets in the
// SPS.
inline void WriteRps(BitWriter& w, const RpsFields& r, uint32_t idx, bool inSlice) {
  // The first set has nothing to be predicted from and so codes no flag. For idx 0, inter has to
  // stay false, or the prediction fields would be written unannounced.
  if (idx != 0) {
    w.U(1, r.inter ? 1 : 0);
  }
  if (r.inter) {
    // Inside the SPS a set is predicted from the one directly before it, so no distance is coded
    // there.
    if (inSlice) {
      w.Ue(r.deltaIdxMinus1);
    }
    w.U(1, r.deltaRps < 0 ? 1 : 0);
    // Sign and magnitude minus one: -1 is coded as 1 and then 0. A delta of 0 has no code and
    // would wrap.
    w.Ue(static_cast<uint64_t>(r.deltaRps < 0 ? -r.deltaRps : r.deltaRps) - 1);
    // The reader expects one flag for each delta of the reference set plus one for deltaRps
    // itself, so the length of used has to match that.
    for (size_t j = 0; j < r.used.size(); ++j) {
      w.U(1, r.used[j]);
      if (r.used[j] == 0) {
        w.U(1, j < r.useDelta.size() ? r.useDelta[j] : 1);
      }
    }
    return;
  }
  w.Ue(r.s0.size());
  w.Ue(r.s1.size());
  int32_t prev = 0;
  for (size_t i = 0; i < r.s0.size(); ++i) {
    // Gaps are coded minus one from the entry before: {-1, -3} gives 0 and 1.
    w.Ue(static_cast<uint64_t>(prev - r.s0[i] - 1));
    w.U(1, i < r.s0Used.size() ? r.s0Used[i] : 1);
    prev = r.s0[i];
  }
  // Positive deltas are again measured from the current picture, so the running value restarts at
  // 0: {2, 5} gives 1 and 2.
  prev = 0;
  for (size_t i = 0; i < r.s1.size(); ++i) {
    w.Ue(static_cast<uint64_t>(r.s1[i] - prev - 1));
    w.U(1, i < r.s1Used.size() ? r.s1Used[i] : 1);
    prev = r.s1[i];
  }
}

// These values also steer WriteSlice, so a slice must be written with the same record as the SPS
// the decoder holds. ltUsed needs an entry for each one in ltLsb, because it is read without a
// length check.
struct SpsFields {
  uint32_t vpsId = 0, maxSubLayersMinus1 = 0, nesting = 1;
  PtlFields ptl;
  uint64_t spsId = 0, chroma = 1;
  uint64_t width = 64, height = 64;
  bool confWin = false;
  uint64_t confLeft = 0, confRight = 0, confTop = 0, confBottom = 0;
  uint64_t bitDepthLumaMinus8 = 0, bitDepthChromaMinus8 = 0;
  uint64_t log2PocLsbMinus4 = 4;
  uint64_t dpbMinus1 = 4, reorder = 0, latency = 0;
  uint64_t log2MinCbMinus3 = 0, log2DiffMaxMinCb = 1;  // 8 and 16
  uint64_t log2MinTbMinus2 = 0, log2DiffMaxMinTb = 2;
  bool scalingList = false, scalingData = false;
  bool sao = false;
  std::vector<RpsFields> rps;
  uint64_t numRpsOverride = ~0ull;  // written instead of rps.size() when set
  bool longTerm = false;
  std::vector<uint32_t> ltLsb;
  std::vector<uint8_t> ltUsed;
  bool tmvp = false;
  bool vui = false;
  uint64_t vuiLocTop = 0;
  bool scc = false, currPicRef = false, palette = false;
  uint64_t paletteMaxSize = 4, deltaPaletteMax = 4;
};

inline std::vector<uint8_t> WriteSps(const SpsFields& f) {
  BitWriter w;
  w.U(4, f.vpsId);
  w.U(3, f.maxSubLayersMinus1);
  w.U(1, f.nesting);
  WritePtl(w, f.ptl, f.maxSubLayersMinus1);
  w.Ue(f.spsId);
  w.Ue(f.chroma);
  // The separate colour plane flag exists for 4:4:4 alone.
  if (f.chroma == 3) {
    w.U(1, 0);
  }
  w.Ue(f.width);
  w.Ue(f.height);
  w.U(1, f.confWin ? 1 : 0);
  if (f.confWin) {
    w.Ue(f.confLeft);
    w.Ue(f.confRight);
    w.Ue(f.confTop);
    w.Ue(f.confBottom);
  }
  w.Ue(f.bitDepthLumaMinus8);
  w.Ue(f.bitDepthChromaMinus8);
  w.Ue(f.log2PocLsbMinus4);
  w.U(1, 1);
  for (uint32_t i = 0; i <= f.maxSubLayersMinus1; ++i) {
    w.Ue(f.dpbMinus1);
    w.Ue(f.reorder);
    w.Ue(f.latency);
  }
  w.Ue(f.log2MinCbMinus3);
  w.Ue(f.log2DiffMaxMinCb);
  w.Ue(f.log2MinTbMinus2);
  w.Ue(f.log2DiffMaxMinTb);
  w.Ue(1);
  w.Ue(1);
  w.U(1, f.scalingList ? 1 : 0);
  if (f.scalingList) {
    w.U(1, f.scalingData ? 1 : 0);
    if (f.scalingData) {
      for (uint32_t sizeId = 0; sizeId < 4; ++sizeId) {
        // The 32x32 size has lists 0 and 3 here, the smaller sizes have six each, so 20 lists are
        // written.
        for (uint32_t m = 0; m < 6; m += sizeId == 3 ? 3 : 1) {
          w.U(1, 1);  // explicit coefficients
          const uint32_t n = sizeId == 0 ? 16 : 64;
          // Sizes from 16x16 up code a DC value first, as an offset from 8, so 8 stands for 16.
          if (sizeId > 1) {
            w.Se(8);
          }
          for (uint32_t i = 0; i < n; ++i) {
            // Coefficients are coded as differences from the one before. Adding 1 at each third
            // position takes a 64-entry list with DC 16 up to 38 and a 4x4 list from 8 up to 14,
            // well inside the 8-bit range.
            w.Se(i % 3 == 0 ? 1 : 0);
          }
        }
      }
    }
  }
  w.U(1, 0);  // amp
  w.U(1, f.sao ? 1 : 0);
  w.U(1, 0);  // pcm
  // The override replaces the count but not the sets, so a count can be announced that differs
  // from what follows.
  w.Ue(f.numRpsOverride != ~0ull ? f.numRpsOverride : f.rps.size());
  for (size_t i = 0; i < f.rps.size(); ++i) {
    WriteRps(w, f.rps[i], static_cast<uint32_t>(i), false);
  }
  w.U(1, f.longTerm ? 1 : 0);
  if (f.longTerm) {
    w.Ue(f.ltLsb.size());
    for (size_t i = 0; i < f.ltLsb.size(); ++i) {
      // The width has to equal the POC LSB width coded earlier in this SPS, 4 bits for
      // log2PocLsbMinus4 = 0.
      w.U(static_cast<uint32_t>(f.log2PocLsbMinus4 + 4), f.ltLsb[i]);
      w.U(1, f.ltUsed[i]);
    }
  }
  w.U(1, f.tmvp ? 1 : 0);
  w.U(1, 0);
  w.U(1, f.vui ? 1 : 0);
  if (f.vui) {
    w.U(1, 0);
    w.U(1, 0);
    w.U(1, 0);
    w.U(1, 1);  // chroma_loc_info_present_flag
    w.Ue(f.vuiLocTop);
    w.Ue(0);
    w.U(1, 0);
    w.U(1, 0);
    w.U(1, 0);
    w.U(1, 0);  // default display window
    w.U(1, 0);  // timing
    w.U(1, 0);  // bitstream restriction
  }
  w.U(1, f.scc ? 1 : 0);
  if (f.scc) {
    // Range, multilayer and 3D extensions are off, screen content is on, and the last four
    // extension bits are zero, so the screen content fields follow at once.
    w.U(1, 0);
    w.U(1, 0);
    w.U(1, 0);
    w.U(1, 1);
    w.U(4, 0);
    w.U(1, f.currPicRef ? 1 : 0);
    w.U(1, f.palette ? 1 : 0);
    if (f.palette) {
      w.Ue(f.paletteMaxSize);
      w.Ue(f.deltaPaletteMax);
      w.U(1, 0);
    }
    w.U(2, 0);
    w.U(1, 0);
  }
  w.Trailing();
  return Nal(33, w.Bytes());
}

// WriteSlice reads some of these values too, because PPS flags decide which slice header fields
// exist. The slice has to be written with the record that was sent.
struct PpsFields {
  uint64_t ppsId = 0, spsId = 0;
  uint32_t dependentSlices = 0, outputFlagPresent = 0, extraBits = 0;
  uint32_t cabacInitPresent = 0;
  uint64_t l0DefaultMinus1 = 0, l1DefaultMinus1 = 0;
  int64_t initQpMinus26 = 0;
  int64_t cbQpOffset = 0, crQpOffset = 0;
  uint32_t weightedPred = 0;
  bool tiles = false, wpp = false;
  uint64_t tileColsMinus1 = 1, tileRowsMinus1 = 0;
  bool uniform = true;
  // Used when uniform is false. The size of the last column and row is derived by the reader, so
  // the vectors hold tileColsMinus1 and tileRowsMinus1 entries.
  std::vector<uint64_t> colWidthMinus1, rowHeightMinus1;
  int64_t betaDiv2 = 0, tcDiv2 = 0;
  bool deblockControl = false;
  uint32_t listsModification = 0;
  uint64_t log2MergeMinus2 = 0;
};

inline std::vector<uint8_t> WritePps(const PpsFields& f) {
  BitWriter w;
  w.Ue(f.ppsId);
  w.Ue(f.spsId);
  w.U(1, f.dependentSlices);
  w.U(1, f.outputFlagPresent);
  w.U(3, f.extraBits);
  w.U(1, 0);
  w.U(1, f.cabacInitPresent);
  w.Ue(f.l0DefaultMinus1);
  w.Ue(f.l1DefaultMinus1);
  w.Se(f.initQpMinus26);
  w.U(1, 0);
  w.U(1, 0);
  w.U(1, 0);  // cu_qp_delta_enabled_flag
  w.Se(f.cbQpOffset);
  w.Se(f.crQpOffset);
  // With the slice chroma QP offsets switched off here, WriteSlice can go on directly after the QP
  // delta.
  w.U(1, 0);
  w.U(1, f.weightedPred);
  w.U(1, 0);
  w.U(1, 0);
  w.U(1, f.tiles ? 1 : 0);
  w.U(1, f.wpp ? 1 : 0);
  if (f.tiles) {
    w.Ue(f.tileColsMinus1);
    w.Ue(f.tileRowsMinus1);
    w.U(1, f.uniform ? 1 : 0);
    if (!f.uniform) {
      for (uint64_t v : f.colWidthMinus1) {
        w.Ue(v);
      }
      for (uint64_t v : f.rowHeightMinus1) {
        w.Ue(v);
      }
    }
    w.U(1, 1);
  }
  w.U(1, 0);  // loop filter across slices
  w.U(1, f.deblockControl ? 1 : 0);
  if (f.deblockControl) {
    // No override and deblocking not disabled. The two offsets are coded because deblocking stays
    // on, and slice headers carry no deblocking fields of their own.
    w.U(1, 0);
    w.U(1, 0);
    w.Se(f.betaDiv2);
    w.Se(f.tcDiv2);
  }
  w.U(1, 0);  // scaling list data
  w.U(1, f.listsModification);
  w.Ue(f.log2MergeMinus2);
  w.U(1, 0);
  w.U(1, 0);
  w.Trailing();
  return Nal(34, w.Bytes());
}

// msbCycle is coded as it stands. The decoder adds it to the cycle of the entry before, starting
// again at the first slice-coded entry, so later entries hold differences.
struct LtEntry {
  bool fromSps = false;
  uint32_t ltIdx = 0;   // fromSps
  uint32_t pocLsb = 0;  // !fromSps
  uint32_t used = 1;
  bool msbPresent = false;
  uint32_t msbCycle = 0;
};

struct SliceFields {
  uint32_t nalType = 1;
  uint32_t temporalId = 0;
  uint32_t first = 1;
  uint32_t ppsId = 0;
  uint32_t address = 0;   // not first
  uint32_t dependent = 0;
  uint64_t sliceType = 1; // 0 B, 1 P, 2 I
  uint32_t pocLsb = 0;
  bool rpsFromSps = true;
  uint32_t rpsIdx = 0;
  RpsFields rps;          // when !rpsFromSps
  uint32_t numLtSps = 0;  // with SPS long-term entries
  std::vector<LtEntry> lt;  // SPS entries first
  bool overrideRefs = false;
  uint64_t l0Minus1 = 0, l1Minus1 = 0;
  std::vector<uint32_t> listEntryL0;  // non-empty: modification for list 0
  int64_t qpDelta = 0;
};

// Needs the SPS and PPS records the slice refers to for its bit widths.
inline std::vector<uint8_t> WriteSlice(const SliceFields& f, const SpsFields& sps,
                                       const PpsFields& pps, uint32_t numPicTotalCurr = 1) {
  BitWriter w;
  w.U(1, f.first);
  // Types 16 to 23 are the random access types, which carry no_output_of_prior_pics_flag.
  if (f.nalType >= 16 && f.nalType <= 23) {
    w.U(1, 0);
  }
  w.Ue(f.ppsId);
  if (f.first == 0) {
    if (pps.dependentSlices != 0) {
      w.U(1, f.dependent);
    }
    // The address takes as many bits as are needed to count the CTBs. The default 64x64 picture
    // with 16x16 CTBs has 4 * 4 = 16, hence 4 bits; a picture of one CTB takes none.
    const uint64_t ctb = 1ull << (sps.log2MinCbMinus3 + 3 + sps.log2DiffMaxMinCb);
    const uint64_t size = ((sps.width + ctb - 1) / ctb) * ((sps.height + ctb - 1) / ctb);
    uint32_t bits = 0;
    while ((1ull << bits) < size) {
      ++bits;
    }
    w.U(bits, f.address);
  }
  // A dependent segment stops here and inherits the rest. Set dependent only on a later segment
  // and with dependentSlices on in the PPS, since otherwise the flag is not coded and the reader
  // expects a full header.
  if (f.dependent == 0) {
    w.U(pps.extraBits, 0);
    w.Ue(f.sliceType);
    if (pps.outputFlagPresent != 0) {
      w.U(1, 1);
    }
    if (f.nalType != 19 && f.nalType != 20) {
      w.U(static_cast<uint32_t>(sps.log2PocLsbMinus4 + 4), f.pocLsb);
      w.U(1, f.rpsFromSps ? 1 : 0);
      if (!f.rpsFromSps) {
        WriteRps(w, f.rps, static_cast<uint32_t>(sps.rps.size()), true);
      } else if (sps.rps.size() > 1) {
        // The index needs enough bits to number the sets: three sets take 2 bits, and a single set
        // codes no index.
        uint32_t bits = 0;
        while ((1ull << bits) < sps.rps.size()) {
          ++bits;
        }
        w.U(bits, f.rpsIdx);
      }
      if (sps.longTerm) {
        if (!sps.ltLsb.empty()) {
          w.Ue(f.numLtSps);
        }
        // This is the count of slice-coded entries, so numLtSps must not exceed the size of lt, or
        // the subtraction wraps.
        w.Ue(f.lt.size() - f.numLtSps);
        for (size_t i = 0; i < f.lt.size(); ++i) {
          // Position decides the form: entries below numLtSps are written as an index into the SPS
          // list, later ones as an LSB and a used flag.
          if (i < f.numLtSps) {
            if (sps.ltLsb.size() > 1) {
              uint32_t bits = 0;
              while ((1ull << bits) < sps.ltLsb.size()) {
                ++bits;
              }
              w.U(bits, f.lt[i].ltIdx);
            }
          } else {
            w.U(static_cast<uint32_t>(sps.log2PocLsbMinus4 + 4), f.lt[i].pocLsb);
            w.U(1, f.lt[i].used);
          }
          w.U(1, f.lt[i].msbPresent ? 1 : 0);
          if (f.lt[i].msbPresent) {
            w.Ue(f.lt[i].msbCycle);
          }
        }
      }
      if (sps.tmvp) {
        // With temporal motion prediction off for the slice, no collocated picture fields follow.
        w.U(1, 0);
      }
    }
    if (sps.sao) {
      w.U(1, 0);
      w.U(1, 0);
    }
    if (f.sliceType != 2) {
      w.U(1, f.overrideRefs ? 1 : 0);
      if (f.overrideRefs) {
        w.Ue(f.l0Minus1);
        if (f.sliceType == 0) {
          w.Ue(f.l1Minus1);
        }
      }
      // Entries are as wide as needed to number the current references, 2 bits for three of them.
      // listEntryL0 has to hold one value per active list 0 entry, because the reader takes its
      // count from there.
      if (pps.listsModification != 0 && numPicTotalCurr > 1) {
        uint32_t bits = 0;
        while ((1u << bits) < numPicTotalCurr) {
          ++bits;
        }
        w.U(1, f.listEntryL0.empty() ? 0 : 1);
        for (uint32_t e : f.listEntryL0) {
          w.U(bits, e);
        }
        if (f.sliceType == 0) {
          w.U(1, 0);
        }
      }
      if (f.sliceType == 0) {
        w.U(1, 0);  // mvd_l1_zero_flag
      }
      if (pps.cabacInitPresent != 0) {
        w.U(1, 0);
      }
      w.Ue(0);  // five_minus_max_num_merge_cand
    }
    w.Se(f.qpDelta);
  }
  // Tiles or wavefronts make the entry point count mandatory, in dependent segments too; 0 means
  // that no offsets follow.
  if (pps.tiles || pps.wpp) {
    w.Ue(0);
  }
  // The header's alignment has the same pattern as the trailing bits, a one and then zeros. The
  // unit ends here, without slice data.
  w.Trailing();
  return Nal(f.nalType, w.Bytes(), f.temporalId);
}

}  // namespace h265test

#endif  // TRANSPORT_RECOVERY_H265HDR_TESTS_H265_STREAM_WRITER_H
