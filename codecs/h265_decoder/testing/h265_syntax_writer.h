// Small H.265 bitstream writers for tests, benchmarks and fuzz seeds: a bit
// writer (u(n), ue(v), se(v), trailing bits), NAL unit framing with
// emulation prevention, and writers for the VPS, SPS (with VUI, HRD,
// scaling lists, short-term and long-term reference sets and the range and
// screen-content extensions), PPS (tiles, deblocking, scaling lists, range,
// multilayer and screen-content extensions), SEI messages and slice segment
// headers (long-term references, list modification, weighted prediction,
// entry points, header extension).
//
// Every field a decoder reads has a field here, in the record of the
// syntax structure it belongs to; the defaults make a valid 64x64 8-bit
// 4:2:0 stream with 16x16 CTBs. The writers write what the records say,
// also when it is invalid, so that tests can build malformed streams.
// Header-only; no decoder code is used.
#ifndef CODECS_H265_DECODER_TESTING_H265_SYNTAX_WRITER_H
#define CODECS_H265_DECODER_TESTING_H265_SYNTAX_WRITER_H

#include <cstdint>
#include <vector>

namespace h265w {

// Growing byte buffer filled one bit at a time. The other writing methods end in Bit(), so
// bitCount_ and bytes_ stay in step: bytes_ holds bitCount_ / 8 bytes rounded up, and unused low
// bits of the last byte are zero. The Write functions below each share one instance by reference,
// so the order of their calls is the order of the syntax elements in the stream.
class BitWriter {
 public:
  // u(n) for n up to 64, most significant bit first.
  void U(int bits, uint64_t value) {
    // Bits of value above the requested width are dropped without notice, so an oversized field is
    // truncated, not reported. A width of 0 writes nothing; Ue(0) and the fixed-length indices
    // whose CeilLog2 is 0 rely on that.
    for (int i = bits - 1; i >= 0; --i) {
      Bit(static_cast<uint32_t>((value >> i) & 1u));
    }
  }
  void Bit(uint32_t bit) {
    // A new zero byte is started only when the first bit of that byte arrives, so an aligned
    // buffer never ends in an empty extra byte.
    if (bitCount_ % 8 == 0) {
      bytes_.push_back(0);
    }
    // Zero bits need no store because the byte was pushed as 0. The first bit lands in 0x80, the
    // eighth in 0x01.
    if (bit != 0) {
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80u >> (bitCount_ % 8)));
    }
    ++bitCount_;
  }
  void Flag(bool value) { Bit(value ? 1 : 0); }
  // Exp-Golomb code: value + 1 in binary, preceded by as many zeros as it has bits after its
  // leading one. For value 4, codeNum is 5 (101), bits ends at 2, and 00 followed by 101 gives
  // 00101. Value 0 becomes the single bit 1.
  void Ue(uint64_t value) {
    const uint64_t codeNum = value + 1;
    int bits = 0;
    // Leaves bits as floor(log2(codeNum)), the length of the zero prefix.
    while ((codeNum >> bits) > 1) {
      ++bits;
    }
    U(bits, 0);
    U(bits + 1, codeNum);
  }
  // Maps signed values to unsigned ones before coding: 0 to 0, 1 to 1, -1 to 2, 2 to 3, -2 to 4.
  // Positive values take the odd codes, zero and negative values the even ones.
  void Se(int64_t value) { Ue(value > 0 ? static_cast<uint64_t>(2 * value - 1) : static_cast<uint64_t>(-2 * value)); }
  // rbsp_trailing_bits(): a one and zeros to the byte boundary.
  void Trailing() {
    // The one bit is written even when the position is already aligned, in which case a whole byte
    // 0x80 is added. A reader finds the end of the payload by searching back for this bit.
    Bit(1);
    while (bitCount_ % 8 != 0) {
      Bit(0);
    }
  }
  // Pads with zeros alone and, unlike Trailing(), adds nothing when the position is already on a
  // byte boundary.
  void AlignZero() {
    while (bitCount_ % 8 != 0) {
      Bit(0);
    }
  }
  // Goes through U(), so it also works in the middle of a byte; the bytes are then spread across
  // byte boundaries.
  void Bytes(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
      U(8, b);
    }
  }
  // Counts the bits written, not the padding in the last byte. WriteVps uses it to find the
  // distance to the next byte boundary.
  size_t BitCount() const { return bitCount_; }
  // Returns a reference into the writer, which later writes change and which dies with the writer.
  // The functions below that hand out a local writer's data return it by value, so the caller gets
  // a copy.
  const std::vector<uint8_t>& Data() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

// The two vectors must be different objects, since inserting a vector's own range into itself is
// not allowed.
inline void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Inserts emulation_prevention_three_byte wherever two zeros precede a byte
// of 0 to 3.
inline std::vector<uint8_t> Escape(const std::vector<uint8_t>& rbsp) {
  // Example: 00 00 01 becomes 00 00 03 01, and four zero bytes become 00 00 03 00 00. Without the
  // inserted byte a payload could contain a start code and a reader would split the unit there.
  std::vector<uint8_t> out;
  int zeros = 0;
  for (uint8_t b : rbsp) {
    // The counter cannot pass 2: a third zero is itself a byte of 0 to 3, so it triggers the
    // insertion and the count restarts.
    if (zeros == 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    // Runs after the reset above, so a zero that caused an insertion counts as the first zero of a
    // new run.
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// Fields of the NAL unit header and its framing that do not depend on the payload. temporalId is
// stored without the plus one that the header carries. layerId also steers WriteSps, which leaves
// out or shortens parts of the SPS when it is above 0.
struct NalOptions {
  uint32_t temporalId = 0;
  uint32_t layerId = 0;
  bool fourByteStartCode = true;
  bool forbiddenBit = false;
};

// Start code, two-byte NAL unit header and the escaped RBSP.
inline std::vector<uint8_t> Nal(uint32_t type, const std::vector<uint8_t>& rbsp, const NalOptions& o = {}) {
  // The start code and the two header bytes are put in front of the escaped payload and do not
  // pass through Escape() themselves; escaping the start code would destroy it.
  std::vector<uint8_t> out = o.fourByteStartCode ? std::vector<uint8_t>{0, 0, 0, 1} : std::vector<uint8_t>{0, 0, 1};
  // Layout: forbidden bit, six bits of type, top bit of the layer id. Type 33 with layer 0 gives
  // 0x42. Nothing masks the inputs, so a type above 63 reaches the forbidden bit and a layer id
  // above 63 spills into the type.
  out.push_back(static_cast<uint8_t>((o.forbiddenBit ? 0x80 : 0) | (type << 1) | (o.layerId >> 5)));
  // Low five bits of the layer id, then the temporal id plus one in three bits. Temporal id 0 with
  // layer 0 gives 0x01. Temporal id 7 wraps to a stored 0, a value the standard forbids, which is
  // a way to build a malformed header.
  out.push_back(static_cast<uint8_t>(((o.layerId & 31u) << 3) | ((o.temporalId + 1) & 7u)));
  Append(out, Escape(rbsp));
  return out;
}

// Smallest number of bits that can tell `value` different indices apart: 16 gives 4, 17 gives 5,
// and both 0 and 1 give 0. WriteSlice sizes its fixed-length indices with it, so a choice among
// one candidate takes no bits. The argument may be at most 2^63, as the shift must stay below 64.
inline uint32_t CeilLog2(uint64_t value) {
  uint32_t bits = 0;
  while ((uint64_t{1} << bits) < value) {
    ++bits;
  }
  return bits;
}

// ---------------------------------------------------------------- profile
struct ProfileSyntax {
  uint32_t profile_space = 0;
  uint32_t tier_flag = 0;
  uint32_t profile_idc = 1;
  // The default sets bits 30 and 29, which are compatibility flags 1 and 2. It fits the default
  // profile_idc of 1, whose own flag has to be set.
  uint32_t compatibility_flags = 0x60000000u;  // bit 31 is flag 0
  uint32_t progressive_source_flag = 1;
  uint32_t interlaced_source_flag = 0;
  uint32_t non_packed_constraint_flag = 0;
  uint32_t frame_only_constraint_flag = 1;
};

// Entry i of the sub_layer arrays describes temporal sub-layer i. The highest sub-layer is covered
// by the general fields, so with maxSubLayersMinus1 equal to 2 only entries 0 and 1 are used.
struct PtlSyntax {
  ProfileSyntax general;
  uint32_t general_level_idc = 93;
  uint32_t sub_layer_profile_present_flag[7] = {};
  uint32_t sub_layer_level_present_flag[7] = {};
  ProfileSyntax sub_layer[7];
  uint32_t sub_layer_level_idc[7] = {};
};

// Writes 88 bits whatever the record holds: 2 + 1 + 5 + 32 + 4 flags + 43 + 1. The fixed size
// matters because the level that follows is found by position.
inline void WriteProfile(BitWriter& w, const ProfileSyntax& p) {
  w.U(2, p.profile_space);
  w.U(1, p.tier_flag);
  w.U(5, p.profile_idc);
  w.U(32, p.compatibility_flags);
  w.U(1, p.progressive_source_flag);
  w.U(1, p.interlaced_source_flag);
  w.U(1, p.non_packed_constraint_flag);
  w.U(1, p.frame_only_constraint_flag);
  // These 44 bits are zero for any profile_idc, so constraint flags that some profiles place here
  // cannot be set through ProfileSyntax.
  w.U(43, 0);
  w.U(1, 0);
}

// The presence flags of the sub-layers come first as one group, then the data they announce in a
// second pass. maxSubLayersMinus1 may be at most 7, the size of the sub-layer arrays.
inline void WritePtl(BitWriter& w, const PtlSyntax& p, uint32_t maxSubLayersMinus1, bool profilePresent = true) {
  if (profilePresent) {
    WriteProfile(w, p.general);
  }
  w.U(8, p.general_level_idc);
  for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
    w.U(1, p.sub_layer_profile_present_flag[i]);
    w.U(1, p.sub_layer_level_present_flag[i]);
  }
  // Fills the flag pairs up to eight, so the group takes 16 bits whenever it is present. With
  // maxSubLayersMinus1 equal to 2, two real pairs are followed by six zero pairs. With a single
  // sub-layer neither flags nor filler are written.
  if (maxSubLayersMinus1 > 0) {
    for (uint32_t i = maxSubLayersMinus1; i < 8; ++i) {
      w.U(2, 0);
    }
  }
  for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
    if (p.sub_layer_profile_present_flag[i] != 0) {
      WriteProfile(w, p.sub_layer[i]);
    }
    if (p.sub_layer_level_present_flag[i] != 0) {
      w.U(8, p.sub_layer_level_idc[i]);
    }
  }
}

// -------------------------------------------------------------------- HRD
struct CpbSyntax {
  uint32_t bit_rate_value_minus1 = 1000;
  uint32_t cpb_size_value_minus1 = 2000;
  uint32_t cpb_size_du_value_minus1 = 500;
  uint32_t bit_rate_du_value_minus1 = 900;
  uint32_t cbr_flag = 0;
};

// Timing and buffer schedules of one temporal sub-layer. The sizes of `nal` and `vcl` act as
// syntax: one count is written for both, so when both kinds are present the two vectors need the
// same length for a reader to stay in step.
struct HrdSubLayerSyntax {
  uint32_t fixed_pic_rate_general_flag = 1;
  uint32_t fixed_pic_rate_within_cvs_flag = 1;  // written only when the general flag is 0
  uint32_t elemental_duration_in_tc_minus1 = 0;
  uint32_t low_delay_hrd_flag = 0;  // written only when within_cvs is 0
  std::vector<CpbSyntax> nal = {CpbSyntax{}};  // cpb_cnt_minus1 + 1 entries
  std::vector<CpbSyntax> vcl = {CpbSyntax{}};
};

// The fields before sub_layer are the common information, which WriteHrd writes only on request.
// The presence flags among them still control the sub-layer part when they are not written
// themselves.
struct HrdSyntax {
  uint32_t nal_hrd_parameters_present_flag = 1;
  uint32_t vcl_hrd_parameters_present_flag = 0;
  uint32_t sub_pic_hrd_params_present_flag = 0;
  uint32_t tick_divisor_minus2 = 0;
  uint32_t du_cpb_removal_delay_increment_length_minus1 = 0;
  uint32_t sub_pic_cpb_params_in_pic_timing_sei_flag = 0;
  uint32_t dpb_output_delay_du_length_minus1 = 0;
  uint32_t bit_rate_scale = 0;
  uint32_t cpb_size_scale = 0;
  uint32_t cpb_size_du_scale = 0;
  uint32_t initial_cpb_removal_delay_length_minus1 = 23;
  uint32_t au_cpb_removal_delay_length_minus1 = 23;
  uint32_t dpb_output_delay_length_minus1 = 23;
  HrdSubLayerSyntax sub_layer[7];
};

// The number of schedules is not written here; WriteHrd has already sent it, or left it out for
// low delay. subPic must match the flag the reader knows, or it misreads everything after the
// first two values.
inline void WriteSubLayerHrd(BitWriter& w, const std::vector<CpbSyntax>& cpbs, bool subPic) {
  for (const CpbSyntax& c : cpbs) {
    w.Ue(c.bit_rate_value_minus1);
    w.Ue(c.cpb_size_value_minus1);
    if (subPic) {
      w.Ue(c.cpb_size_du_value_minus1);
      w.Ue(c.bit_rate_du_value_minus1);
    }
    w.U(1, c.cbr_flag);
  }
}

// Writes the optional common part, then one block for each sub-layer from 0 to maxSubLayersMinus1.
// With commonInf false the reader reuses common values from an earlier structure, so `h` must
// repeat the same presence flags: they still decide below which lists are written and with which
// fields.
inline void WriteHrd(BitWriter& w, const HrdSyntax& h, bool commonInf, uint32_t maxSubLayersMinus1) {
  if (commonInf) {
    w.U(1, h.nal_hrd_parameters_present_flag);
    w.U(1, h.vcl_hrd_parameters_present_flag);
    if (h.nal_hrd_parameters_present_flag != 0 || h.vcl_hrd_parameters_present_flag != 0) {
      w.U(1, h.sub_pic_hrd_params_present_flag);
      if (h.sub_pic_hrd_params_present_flag != 0) {
        w.U(8, h.tick_divisor_minus2);
        w.U(5, h.du_cpb_removal_delay_increment_length_minus1);
        w.U(1, h.sub_pic_cpb_params_in_pic_timing_sei_flag);
        w.U(5, h.dpb_output_delay_du_length_minus1);
      }
      w.U(4, h.bit_rate_scale);
      w.U(4, h.cpb_size_scale);
      if (h.sub_pic_hrd_params_present_flag != 0) {
        w.U(4, h.cpb_size_du_scale);
      }
      w.U(5, h.initial_cpb_removal_delay_length_minus1);
      w.U(5, h.au_cpb_removal_delay_length_minus1);
      w.U(5, h.dpb_output_delay_length_minus1);
    }
  }
  for (uint32_t i = 0; i <= maxSubLayersMinus1; ++i) {
    const HrdSubLayerSyntax& s = h.sub_layer[i];
    w.U(1, s.fixed_pic_rate_general_flag);
    // A rate that is fixed in general is also fixed within the sequence, so in that case the
    // second flag is not sent and counts as 1, whatever the record says.
    const uint32_t withinCvs = s.fixed_pic_rate_general_flag != 0 ? 1 : s.fixed_pic_rate_within_cvs_flag;
    if (s.fixed_pic_rate_general_flag == 0) {
      w.U(1, s.fixed_pic_rate_within_cvs_flag);
    }
    // Stays 0 unless the flag is really written, so a low_delay_hrd_flag set in the record has no
    // effect when the picture rate is fixed.
    uint32_t lowDelay = 0;
    if (withinCvs != 0) {
      w.Ue(s.elemental_duration_in_tc_minus1);
    } else {
      w.U(1, s.low_delay_hrd_flag);
      lowDelay = s.low_delay_hrd_flag;
    }
    // The NAL list supplies the count when it is present, the VCL list otherwise.
    const size_t cpbCount = h.nal_hrd_parameters_present_flag != 0 ? s.nal.size() : s.vcl.size();
    // With low delay the count is left out and a reader assumes one schedule, so each list in use
    // should then hold exactly one entry.
    if (lowDelay == 0) {
      w.Ue(cpbCount == 0 ? 0 : cpbCount - 1);
    }
    if (h.nal_hrd_parameters_present_flag != 0) {
      WriteSubLayerHrd(w, s.nal, h.sub_pic_hrd_params_present_flag != 0);
    }
    if (h.vcl_hrd_parameters_present_flag != 0) {
      WriteSubLayerHrd(w, s.vcl, h.sub_pic_hrd_params_present_flag != 0);
    }
  }
}

// -------------------------------------------------------------------- VPS
struct VpsSyntax {
  uint32_t vps_video_parameter_set_id = 0;
  uint32_t vps_max_layers_minus1 = 0;
  uint32_t vps_max_sub_layers_minus1 = 0;
  uint32_t vps_temporal_id_nesting_flag = 1;
  PtlSyntax ptl;
  uint32_t vps_sub_layer_ordering_info_present_flag = 1;
  uint32_t vps_max_dec_pic_buffering_minus1[7] = {5, 5, 5, 5, 5, 5, 5};
  uint32_t vps_max_num_reorder_pics[7] = {};
  uint32_t vps_max_latency_increase_plus1[7] = {};
  uint32_t vps_max_layer_id = 0;
  uint32_t vps_num_layer_sets_minus1 = 0;
  uint32_t vps_timing_info_present_flag = 0;
  uint32_t vps_num_units_in_tick = 1001;
  uint32_t vps_time_scale = 60000;
  uint32_t vps_poc_proportional_to_timing_flag = 0;
  uint32_t vps_num_ticks_poc_diff_one_minus1 = 0;
  std::vector<uint32_t> hrd_layer_set_idx;   // one per hrd_parameters()
  std::vector<uint32_t> cprms_present_flag;  // entry 0 is not written
  std::vector<HrdSyntax> hrd;
  uint32_t vps_extension_flag = 0;
  std::vector<uint8_t> extension_bits;  // written after the alignment, one bit per entry
};

// Builds the VPS payload in syntax order and wraps it as NAL type 32. The video parameter set has
// no length fields for its parts, so a field added or left out shifts the meaning of everything
// after it.
inline std::vector<uint8_t> WriteVps(const VpsSyntax& v, const NalOptions& o = {}) {
  BitWriter w;
  w.U(4, v.vps_video_parameter_set_id);
  w.U(1, 1);
  w.U(1, 1);
  w.U(6, v.vps_max_layers_minus1);
  w.U(3, v.vps_max_sub_layers_minus1);
  w.U(1, v.vps_temporal_id_nesting_flag);
  // Sixteen reserved bits that the syntax requires to be ones.
  w.U(16, 0xFFFF);
  // The field written above is three bits wide and can hold 7 for malformed streams, but the
  // profile part is limited here to six sub-layer entries.
  WritePtl(w, v.ptl, v.vps_max_sub_layers_minus1 > 6 ? 6 : v.vps_max_sub_layers_minus1);
  w.U(1, v.vps_sub_layer_ordering_info_present_flag);
  // Without per-sub-layer information one triple is sent, taken from the highest sub-layer's
  // entry. With the flag set there is one triple for each sub-layer from 0 up. The bound i < 7
  // protects the arrays when the sub-layer field is 7.
  const uint32_t first = v.vps_sub_layer_ordering_info_present_flag != 0 ? 0 : v.vps_max_sub_layers_minus1;
  for (uint32_t i = first; i <= v.vps_max_sub_layers_minus1 && i < 7; ++i) {
    w.Ue(v.vps_max_dec_pic_buffering_minus1[i]);
    w.Ue(v.vps_max_num_reorder_pics[i]);
    w.Ue(v.vps_max_latency_increase_plus1[i]);
  }
  w.U(6, v.vps_max_layer_id);
  w.Ue(v.vps_num_layer_sets_minus1);
  // Layer set 0 is implied and not sent. Each further set gets vps_max_layer_id + 1 flags, all
  // ones, so it includes every layer id up to the maximum.
  for (uint32_t i = 1; i <= v.vps_num_layer_sets_minus1; ++i) {
    for (uint32_t j = 0; j <= v.vps_max_layer_id; ++j) {
      w.U(1, 1);
    }
  }
  w.U(1, v.vps_timing_info_present_flag);
  if (v.vps_timing_info_present_flag != 0) {
    w.U(32, v.vps_num_units_in_tick);
    w.U(32, v.vps_time_scale);
    w.U(1, v.vps_poc_proportional_to_timing_flag);
    if (v.vps_poc_proportional_to_timing_flag != 0) {
      w.Ue(v.vps_num_ticks_poc_diff_one_minus1);
    }
    w.Ue(v.hrd.size());
    for (size_t i = 0; i < v.hrd.size(); ++i) {
      w.Ue(i < v.hrd_layer_set_idx.size() ? v.hrd_layer_set_idx[i] : 0);
      // The first structure must carry the common information, so its flag is implied and not
      // sent. Later entries fall back to 1 when the vector is too short; entry 0 of the vector is
      // ignored.
      const uint32_t cprms = i == 0 ? 1 : (i < v.cprms_present_flag.size() ? v.cprms_present_flag[i] : 1);
      if (i > 0) {
        w.U(1, cprms);
      }
      WriteHrd(w, v.hrd[i], cprms != 0, v.vps_max_sub_layers_minus1);
    }
  }
  w.U(1, v.vps_extension_flag);
  if (v.vps_extension_flag != 0) {
    // Pads with ones, not zeros, so that extension_bits begins on a byte boundary. Nothing is
    // added when the position is already aligned.
    while (w.BitCount() % 8 != 0) {
      w.U(1, 1);  // vps_extension_alignment_bit_equal_to_one
    }
    for (uint8_t bit : v.extension_bits) {
      w.U(1, bit);
    }
  }
  w.Trailing();
  return Nal(32, w.Data(), o);
}

// ------------------------------------------------------- reference sets
struct StRpsSyntax {
  uint32_t inter_ref_pic_set_prediction_flag = 0;
  uint32_t delta_idx_minus1 = 0;  // written only in a slice header
  uint32_t delta_rps_sign = 0;
  uint32_t abs_delta_rps_minus1 = 0;
  std::vector<uint32_t> used_by_curr_pic_flag;  // NumDeltaPocs(ref) + 1 entries
  std::vector<uint32_t> use_delta_flag;         // read where used_by_curr_pic_flag is 0
  std::vector<uint32_t> delta_poc_s0_minus1;
  std::vector<uint32_t> used_by_curr_pic_s0_flag;
  std::vector<uint32_t> delta_poc_s1_minus1;
  std::vector<uint32_t> used_by_curr_pic_s1_flag;
};

// An explicit set from POC differences (negative ones nearest first, then
// positive ones nearest first) and their used flags.
inline StRpsSyntax ExplicitRps(const std::vector<int32_t>& negative, const std::vector<uint32_t>& usedNegative,
                               const std::vector<int32_t>& positive = {}, const std::vector<uint32_t>& usedPositive = {}) {
  StRpsSyntax s;
  // Each distance is coded relative to the previous picture, starting from the current one.
  // Negative differences {-1, -3} become {0, 1}; positive differences {2, 5} become {1, 2}.
  int32_t previous = 0;
  for (int32_t d : negative) {
    // The input must be strictly ordered away from 0. A repeated or misordered value makes the
    // result negative, and the cast turns -1 into 4294967295, which is then sent as it is.
    s.delta_poc_s0_minus1.push_back(static_cast<uint32_t>(previous - d - 1));
    previous = d;
  }
  previous = 0;
  for (int32_t d : positive) {
    s.delta_poc_s1_minus1.push_back(static_cast<uint32_t>(d - previous - 1));
    previous = d;
  }
  // The flags are copied without comparing sizes. WriteStRps takes a missing flag as 1 and ignores
  // surplus ones.
  s.used_by_curr_pic_s0_flag = usedNegative;
  s.used_by_curr_pic_s1_flag = usedPositive;
  return s;
}

// stRpsIdx is the position of the set in the SPS, or numSets for a set carried in a slice header.
// That one value tells the two uses apart and decides which fields exist.
inline void WriteStRps(BitWriter& w, const StRpsSyntax& s, uint32_t stRpsIdx, uint32_t numSets) {
  // Set 0 has no earlier set to be predicted from, so the flag is not sent. A readable stream
  // needs the record's flag at 0 in that case, because the branch below follows the record.
  if (stRpsIdx != 0) {
    w.U(1, s.inter_ref_pic_set_prediction_flag);
  }
  if (s.inter_ref_pic_set_prediction_flag != 0) {
    // In the SPS a predicted set refers to the one just before it, so no index is needed. A slice
    // header may refer to any set of the SPS and sends the distance.
    if (stRpsIdx == numSets) {
      w.Ue(s.delta_idx_minus1);
    }
    w.U(1, s.delta_rps_sign);
    w.Ue(s.abs_delta_rps_minus1);
    // The vector's size sets the number of flags; the reader derives that number from the
    // reference set, as its picture count plus one. A reference with two pictures therefore needs
    // three entries here.
    for (size_t j = 0; j < s.used_by_curr_pic_flag.size(); ++j) {
      w.U(1, s.used_by_curr_pic_flag[j]);
      // A picture used by the current one is kept in any case. Otherwise a second flag says
      // whether it stays in the set, with 1 as the value for missing entries.
      if (s.used_by_curr_pic_flag[j] == 0) {
        w.U(1, j < s.use_delta_flag.size() ? s.use_delta_flag[j] : 1);
      }
    }
    return;
  }
  // Both counts come before either list, so the vectors have to be complete before this call.
  w.Ue(s.delta_poc_s0_minus1.size());
  w.Ue(s.delta_poc_s1_minus1.size());
  for (size_t i = 0; i < s.delta_poc_s0_minus1.size(); ++i) {
    w.Ue(s.delta_poc_s0_minus1[i]);
    w.U(1, i < s.used_by_curr_pic_s0_flag.size() ? s.used_by_curr_pic_s0_flag[i] : 1);
  }
  for (size_t i = 0; i < s.delta_poc_s1_minus1.size(); ++i) {
    w.Ue(s.delta_poc_s1_minus1[i]);
    w.U(1, i < s.used_by_curr_pic_s1_flag.size() ? s.used_by_curr_pic_s1_flag[i] : 1);
  }
}

// --------------------------------------------------------- scaling lists
// The lists to send, in up-right diagonal order, and how each is sent.
struct ScalingListSyntax {
  uint32_t scaling_list_pred_mode_flag[4][6] = {};
  uint32_t scaling_list_pred_matrix_id_delta[4][6] = {};
  int32_t scaling_list_dc_coef_minus8[2][6] = {};
  uint8_t lists[4][6][64] = {};  // sent by DPCM where the pred mode flag is 1
};

// A set of lists sent explicitly, every entry derived from `seed`.
inline ScalingListSyntax ExplicitScalingLists(uint32_t seed) {
  ScalingListSyntax s;
  for (int sizeId = 0; sizeId < 4; ++sizeId) {
    const int matrices = sizeId == 3 ? 2 : 6;
    for (int m = 0; m < matrices; ++m) {
      s.scaling_list_pred_mode_flag[sizeId][m] = 1;
      for (int i = 0; i < 64; ++i) {
        // Gives values from 1 to 250, so no entry is zero, which a scaling factor may not be. With
        // seed 0, the first matrix of size class 0 starts 1, 6, 11. Different multipliers for
        // size, matrix and position help a mixed-up list or scan order show in a test.
        s.lists[sizeId][m][i] = static_cast<uint8_t>(1 + (seed * 31 + sizeId * 7 + m * 13 + i * 5) % 250);
      }
      if (sizeId >= 2) {
        // The DC coefficient itself lies in 1 to 200, so the stored value lies in -7 to 192. For
        // seed 0, size class 2 and matrix 0 it is 2 + 1 - 8 = -5, meaning a coefficient of 3.
        s.scaling_list_dc_coef_minus8[sizeId - 2][m] = static_cast<int32_t>((seed + m * 3 + sizeId) % 200) + 1 - 8;
      }
    }
  }
  return s;
}

// Writes the 6 + 6 + 6 + 2 lists in order. Each is either a reference to another list or a run of
// differences between neighbouring entries. The SPS and the PPS share this syntax.
inline void WriteScalingList(BitWriter& w, const ScalingListSyntax& s) {
  for (int sizeId = 0; sizeId < 4; ++sizeId) {
    const int matrices = sizeId == 3 ? 2 : 6;
    for (int m = 0; m < matrices; ++m) {
      w.U(1, s.scaling_list_pred_mode_flag[sizeId][m]);
      if (s.scaling_list_pred_mode_flag[sizeId][m] == 0) {
        // With the mode flag at 0 the list is copied, not sent: the delta tells which earlier
        // matrix of this size to copy, and 0 selects the default list.
        w.Ue(s.scaling_list_pred_matrix_id_delta[sizeId][m]);
        continue;
      }
      // The predictor for the first entry. It is 8 unless a DC coefficient is sent, which then
      // takes its place. The reader starts from the same number, so the two must change together.
      int next = 8;
      const int count = sizeId == 0 ? 16 : 64;
      if (sizeId >= 2) {
        w.Se(s.scaling_list_dc_coef_minus8[sizeId - 2][m]);
        next = s.scaling_list_dc_coef_minus8[sizeId - 2][m] + 8;
      }
      for (int i = 0; i < count; ++i) {
        int delta = static_cast<int>(s.lists[sizeId][m][i]) - next;
        // The reader adds differences modulo 256, so the shorter way round is sent. From 8 to 250
        // the plain difference is 242; (242 + 128) % 256 - 128 gives -14, and 8 - 14 + 256 is 250
        // again. The second + 256 keeps the remainder non-negative for negative differences.
        delta = ((delta + 128) % 256 + 256) % 256 - 128;  // into -128..127
        w.Se(delta);
        next = s.lists[sizeId][m][i];
      }
    }
  }
}

// -------------------------------------------------------------------- SPS
struct VuiSyntax {
  uint32_t aspect_ratio_info_present_flag = 0;
  uint32_t aspect_ratio_idc = 0;
  uint32_t sar_width = 0;
  uint32_t sar_height = 0;
  uint32_t overscan_info_present_flag = 0;
  uint32_t overscan_appropriate_flag = 0;
  uint32_t video_signal_type_present_flag = 0;
  uint32_t video_format = 5;
  uint32_t video_full_range_flag = 0;
  uint32_t colour_description_present_flag = 0;
  uint32_t colour_primaries = 2;
  uint32_t transfer_characteristics = 2;
  uint32_t matrix_coeffs = 2;
  uint32_t chroma_loc_info_present_flag = 0;
  uint32_t chroma_sample_loc_type_top_field = 0;
  uint32_t chroma_sample_loc_type_bottom_field = 0;
  uint32_t neutral_chroma_indication_flag = 0;
  uint32_t field_seq_flag = 0;
  uint32_t frame_field_info_present_flag = 0;
  uint32_t default_display_window_flag = 0;
  uint32_t def_disp_win_left_offset = 0;
  uint32_t def_disp_win_right_offset = 0;
  uint32_t def_disp_win_top_offset = 0;
  uint32_t def_disp_win_bottom_offset = 0;
  uint32_t vui_timing_info_present_flag = 0;
  uint32_t vui_num_units_in_tick = 1001;
  uint32_t vui_time_scale = 60000;
  uint32_t vui_poc_proportional_to_timing_flag = 0;
  uint32_t vui_num_ticks_poc_diff_one_minus1 = 0;
  uint32_t vui_hrd_parameters_present_flag = 0;
  HrdSyntax hrd;
  uint32_t bitstream_restriction_flag = 0;
  uint32_t tiles_fixed_structure_flag = 0;
  uint32_t motion_vectors_over_pic_boundaries_flag = 1;
  uint32_t restricted_ref_pic_lists_flag = 0;
  uint32_t min_spatial_segmentation_idc = 0;
  uint32_t max_bytes_per_pic_denom = 2;
  uint32_t max_bits_per_min_cu_denom = 1;
  uint32_t log2_max_mv_length_horizontal = 15;
  uint32_t log2_max_mv_length_vertical = 15;
};

inline void WriteVui(BitWriter& w, const VuiSyntax& v, uint32_t maxSubLayersMinus1) {
  w.U(1, v.aspect_ratio_info_present_flag);
  if (v.aspect_ratio_info_present_flag != 0) {
    w.U(8, v.aspect_ratio_idc);
    // Other values pick a ratio from a table; only 255 is followed by an explicit width and
    // height.
    if (v.aspect_ratio_idc == 255) {
      w.U(16, v.sar_width);
      w.U(16, v.sar_height);
    }
  }
  w.U(1, v.overscan_info_present_flag);
  if (v.overscan_info_present_flag != 0) {
    w.U(1, v.overscan_appropriate_flag);
  }
  w.U(1, v.video_signal_type_present_flag);
  if (v.video_signal_type_present_flag != 0) {
    w.U(3, v.video_format);
    w.U(1, v.video_full_range_flag);
    w.U(1, v.colour_description_present_flag);
    if (v.colour_description_present_flag != 0) {
      w.U(8, v.colour_primaries);
      w.U(8, v.transfer_characteristics);
      w.U(8, v.matrix_coeffs);
    }
  }
  w.U(1, v.chroma_loc_info_present_flag);
  if (v.chroma_loc_info_present_flag != 0) {
    w.Ue(v.chroma_sample_loc_type_top_field);
    w.Ue(v.chroma_sample_loc_type_bottom_field);
  }
  w.U(1, v.neutral_chroma_indication_flag);
  w.U(1, v.field_seq_flag);
  w.U(1, v.frame_field_info_present_flag);
  w.U(1, v.default_display_window_flag);
  if (v.default_display_window_flag != 0) {
    w.Ue(v.def_disp_win_left_offset);
    w.Ue(v.def_disp_win_right_offset);
    w.Ue(v.def_disp_win_top_offset);
    w.Ue(v.def_disp_win_bottom_offset);
  }
  w.U(1, v.vui_timing_info_present_flag);
  if (v.vui_timing_info_present_flag != 0) {
    w.U(32, v.vui_num_units_in_tick);
    w.U(32, v.vui_time_scale);
    w.U(1, v.vui_poc_proportional_to_timing_flag);
    if (v.vui_poc_proportional_to_timing_flag != 0) {
      w.Ue(v.vui_num_ticks_poc_diff_one_minus1);
    }
    w.U(1, v.vui_hrd_parameters_present_flag);
    if (v.vui_hrd_parameters_present_flag != 0) {
      // A VUI holds a single HRD with nothing earlier to inherit from, so the common part is
      // always requested.
      WriteHrd(w, v.hrd, true, maxSubLayersMinus1);
    }
  }
  w.U(1, v.bitstream_restriction_flag);
  if (v.bitstream_restriction_flag != 0) {
    w.U(1, v.tiles_fixed_structure_flag);
    w.U(1, v.motion_vectors_over_pic_boundaries_flag);
    w.U(1, v.restricted_ref_pic_lists_flag);
    w.Ue(v.min_spatial_segmentation_idc);
    w.Ue(v.max_bytes_per_pic_denom);
    w.Ue(v.max_bits_per_min_cu_denom);
    w.Ue(v.log2_max_mv_length_horizontal);
    w.Ue(v.log2_max_mv_length_vertical);
  }
}

// The record is used twice: WriteSps encodes it, and WriteSlice reads it to decide which slice
// fields exist and how wide they are. Pass the same values to both, or the slice headers no longer
// match the SPS in the stream.
struct SpsSyntax {
  uint32_t sps_video_parameter_set_id = 0;
  uint32_t sps_max_sub_layers_minus1 = 0;  // u(3); 7 with nuh_layer_id > 0 is the multilayer form
  uint32_t sps_temporal_id_nesting_flag = 1;
  PtlSyntax ptl;
  uint32_t sps_seq_parameter_set_id = 0;
  uint32_t chroma_format_idc = 1;
  uint32_t pic_width_in_luma_samples = 64;
  uint32_t pic_height_in_luma_samples = 64;
  uint32_t conformance_window_flag = 0;
  uint32_t conf_win_left_offset = 0;
  uint32_t conf_win_right_offset = 0;
  uint32_t conf_win_top_offset = 0;
  uint32_t conf_win_bottom_offset = 0;
  uint32_t bit_depth_luma_minus8 = 0;
  uint32_t bit_depth_chroma_minus8 = 0;
  uint32_t log2_max_pic_order_cnt_lsb_minus4 = 4;
  uint32_t sps_sub_layer_ordering_info_present_flag = 1;
  uint32_t sps_max_dec_pic_buffering_minus1[7] = {4, 4, 4, 4, 4, 4, 4};
  uint32_t sps_max_num_reorder_pics[7] = {};
  uint32_t sps_max_latency_increase_plus1[7] = {};
  // These two give the block sizes: a minimum coding block of 2^(0 + 3) = 8 and a CTB of 2^(3 + 1)
  // = 16 samples.
  uint32_t log2_min_luma_coding_block_size_minus3 = 0;
  uint32_t log2_diff_max_min_luma_coding_block_size = 1;
  uint32_t log2_min_luma_transform_block_size_minus2 = 0;
  uint32_t log2_diff_max_min_luma_transform_block_size = 2;
  uint32_t max_transform_hierarchy_depth_inter = 1;
  uint32_t max_transform_hierarchy_depth_intra = 1;
  uint32_t scaling_list_enabled_flag = 0;
  uint32_t sps_scaling_list_data_present_flag = 0;
  ScalingListSyntax scaling_list;
  uint32_t amp_enabled_flag = 0;
  uint32_t sample_adaptive_offset_enabled_flag = 1;
  uint32_t pcm_enabled_flag = 0;
  uint32_t pcm_sample_bit_depth_luma_minus1 = 7;
  uint32_t pcm_sample_bit_depth_chroma_minus1 = 7;
  uint32_t log2_min_pcm_luma_coding_block_size_minus3 = 0;
  uint32_t log2_diff_max_min_pcm_luma_coding_block_size = 1;
  uint32_t pcm_loop_filter_disabled_flag = 0;
  // By default one set with the previous picture as reference. With exactly one set, slices send
  // no set index.
  std::vector<StRpsSyntax> st_rps = {ExplicitRps({-1}, {1})};
  uint32_t long_term_ref_pics_present_flag = 0;
  std::vector<uint32_t> lt_ref_pic_poc_lsb_sps;
  std::vector<uint32_t> used_by_curr_pic_lt_sps_flag;
  uint32_t sps_temporal_mvp_enabled_flag = 1;
  uint32_t strong_intra_smoothing_enabled_flag = 1;
  uint32_t vui_parameters_present_flag = 0;
  VuiSyntax vui;
  uint32_t sps_extension_present_flag = 0;
  uint32_t sps_range_extension_flag = 0;
  uint32_t sps_multilayer_extension_flag = 0;
  uint32_t sps_3d_extension_flag = 0;
  uint32_t sps_scc_extension_flag = 0;
  uint32_t sps_extension_4bits = 0;
  uint32_t range_flags[9] = {};  // transform_skip_rotation_enabled_flag .. cabac_bypass_alignment_enabled_flag
  uint32_t inter_view_mv_vert_constraint_flag = 0;
  uint32_t sps_curr_pic_ref_enabled_flag = 0;
  uint32_t palette_mode_enabled_flag = 0;
  uint32_t palette_max_size = 0;
  uint32_t delta_palette_max_predictor_size = 0;
  uint32_t sps_palette_predictor_initializers_present_flag = 0;
  std::vector<uint32_t> palette_initializers[3];  // sps_num_palette_predictor_initializers_minus1 + 1 each
  uint32_t motion_vector_resolution_control_idc = 0;
  uint32_t intra_boundary_filtering_disabled_flag = 0;
  std::vector<uint8_t> extension_data_bits;  // after the known extensions when sps_extension_4bits != 0

  // Width in bits of the POC fields, 8 by default. WriteSps uses it for the long-term entries and
  // WriteSlice for the picture's own POC and its long-term references.
  uint32_t Log2MaxPocLsb() const { return log2_max_pic_order_cnt_lsb_minus4 + 4; }
  uint32_t CtbLog2() const { return log2_min_luma_coding_block_size_minus3 + 3 + log2_diff_max_min_luma_coding_block_size; }
  // Partial CTBs at the right and bottom edges count as whole ones. 64x64 with 16x16 CTBs gives 4
  // * 4 = 16; a width of 65 would give 5 * 4 = 20. WriteSlice derives the width of
  // slice_segment_address from this, so it must agree with the coded picture size.
  uint32_t PicSizeInCtbs() const {
    // CtbLog2() must stay below 32 for this shift to be defined, which matters when a test puts
    // extreme block sizes in the record.
    const uint32_t ctb = 1u << CtbLog2();
    return ((pic_width_in_luma_samples + ctb - 1) / ctb) * ((pic_height_in_luma_samples + ctb - 1) / ctb);
  }
  uint32_t PicHeightInCtbs() const {
    const uint32_t ctb = 1u << CtbLog2();
    return (pic_height_in_luma_samples + ctb - 1) / ctb;
  }
};

inline std::vector<uint8_t> WriteSps(const SpsSyntax& s, const NalOptions& o = {}) {
  BitWriter w;
  // The value 7 selects the multilayer form only together with a layer id above 0. In the base
  // layer it is written as an ordinary, though invalid, sub-layer count.
  const bool multiLayerExt = o.layerId > 0 && s.sps_max_sub_layers_minus1 == 7;
  w.U(4, s.sps_video_parameter_set_id);
  w.U(3, s.sps_max_sub_layers_minus1);
  if (!multiLayerExt) {
    w.U(1, s.sps_temporal_id_nesting_flag);
    WritePtl(w, s.ptl, o.layerId > 0 ? 0 : s.sps_max_sub_layers_minus1);
  }
  w.Ue(s.sps_seq_parameter_set_id);
  if (!multiLayerExt) {
    w.Ue(s.chroma_format_idc);
    // The extra bit exists for 4:4:4 alone and tells whether the colour planes are coded
    // separately. It is always 0 here, so the three components belong to one picture.
    if (s.chroma_format_idc == 3) {
      w.U(1, 0);
    }
    w.Ue(s.pic_width_in_luma_samples);
    w.Ue(s.pic_height_in_luma_samples);
    w.U(1, s.conformance_window_flag);
    if (s.conformance_window_flag != 0) {
      w.Ue(s.conf_win_left_offset);
      w.Ue(s.conf_win_right_offset);
      w.Ue(s.conf_win_top_offset);
      w.Ue(s.conf_win_bottom_offset);
    }
    w.Ue(s.bit_depth_luma_minus8);
    w.Ue(s.bit_depth_chroma_minus8);
  }
  w.Ue(s.log2_max_pic_order_cnt_lsb_minus4);
  const uint32_t subLayers = o.layerId > 0 ? 0 : s.sps_max_sub_layers_minus1;
  if (!multiLayerExt) {
    w.U(1, s.sps_sub_layer_ordering_info_present_flag);
    // Same scheme as in the VPS: one triple for each sub-layer, or just that of the highest when
    // the flag is 0.
    const uint32_t first = s.sps_sub_layer_ordering_info_present_flag != 0 ? 0 : subLayers;
    for (uint32_t i = first; i <= subLayers && i < 7; ++i) {
      w.Ue(s.sps_max_dec_pic_buffering_minus1[i]);
      w.Ue(s.sps_max_num_reorder_pics[i]);
      w.Ue(s.sps_max_latency_increase_plus1[i]);
    }
  }
  w.Ue(s.log2_min_luma_coding_block_size_minus3);
  w.Ue(s.log2_diff_max_min_luma_coding_block_size);
  w.Ue(s.log2_min_luma_transform_block_size_minus2);
  w.Ue(s.log2_diff_max_min_luma_transform_block_size);
  w.Ue(s.max_transform_hierarchy_depth_inter);
  w.Ue(s.max_transform_hierarchy_depth_intra);
  w.U(1, s.scaling_list_enabled_flag);
  // Lists are sent only when both flags are set. With scaling enabled but no list data, a reader
  // uses the default lists, unless the PPS brings its own.
  if (s.scaling_list_enabled_flag != 0) {
    w.U(1, s.sps_scaling_list_data_present_flag);
    if (s.sps_scaling_list_data_present_flag != 0) {
      WriteScalingList(w, s.scaling_list);
    }
  }
  w.U(1, s.amp_enabled_flag);
  w.U(1, s.sample_adaptive_offset_enabled_flag);
  w.U(1, s.pcm_enabled_flag);
  if (s.pcm_enabled_flag != 0) {
    w.U(4, s.pcm_sample_bit_depth_luma_minus1);
    w.U(4, s.pcm_sample_bit_depth_chroma_minus1);
    w.Ue(s.log2_min_pcm_luma_coding_block_size_minus3);
    w.Ue(s.log2_diff_max_min_pcm_luma_coding_block_size);
    w.U(1, s.pcm_loop_filter_disabled_flag);
  }
  // The count comes from the vector, and the sets are numbered by their position in it. The index
  // passed on never reaches the count, so WriteStRps takes the parameter set form and leaves out
  // delta_idx_minus1.
  w.Ue(s.st_rps.size());
  for (size_t i = 0; i < s.st_rps.size(); ++i) {
    WriteStRps(w, s.st_rps[i], static_cast<uint32_t>(i), static_cast<uint32_t>(s.st_rps.size()));
  }
  w.U(1, s.long_term_ref_pics_present_flag);
  if (s.long_term_ref_pics_present_flag != 0) {
    w.Ue(s.lt_ref_pic_poc_lsb_sps.size());
    for (size_t i = 0; i < s.lt_ref_pic_poc_lsb_sps.size(); ++i) {
      // The field is as wide as a POC LSB, and bits above that width are lost. With the default of
      // 8 bits, 300 would be stored as 44.
      w.U(static_cast<int>(s.Log2MaxPocLsb()), s.lt_ref_pic_poc_lsb_sps[i]);
      w.U(1, i < s.used_by_curr_pic_lt_sps_flag.size() ? s.used_by_curr_pic_lt_sps_flag[i] : 1);
    }
  }
  w.U(1, s.sps_temporal_mvp_enabled_flag);
  w.U(1, s.strong_intra_smoothing_enabled_flag);
  w.U(1, s.vui_parameters_present_flag);
  if (s.vui_parameters_present_flag != 0) {
    WriteVui(w, s.vui, subLayers);
  }
  w.U(1, s.sps_extension_present_flag);
  // First the selection flags, then the bodies in the same fixed order. Setting an extension's own
  // flag has no effect while sps_extension_present_flag is 0.
  if (s.sps_extension_present_flag != 0) {
    w.U(1, s.sps_range_extension_flag);
    w.U(1, s.sps_multilayer_extension_flag);
    w.U(1, s.sps_3d_extension_flag);
    w.U(1, s.sps_scc_extension_flag);
    w.U(4, s.sps_extension_4bits);
    if (s.sps_range_extension_flag != 0) {
      for (uint32_t flag : s.range_flags) {
        w.U(1, flag);
      }
    }
    if (s.sps_multilayer_extension_flag != 0) {
      w.U(1, s.inter_view_mv_vert_constraint_flag);
    }
    if (s.sps_scc_extension_flag != 0) {
      w.U(1, s.sps_curr_pic_ref_enabled_flag);
      w.U(1, s.palette_mode_enabled_flag);
      if (s.palette_mode_enabled_flag != 0) {
        w.Ue(s.palette_max_size);
        w.Ue(s.delta_palette_max_predictor_size);
        w.U(1, s.sps_palette_predictor_initializers_present_flag);
        if (s.sps_palette_predictor_initializers_present_flag != 0) {
          w.Ue(s.palette_initializers[0].size() - 1);
          // Monochrome streams have palette entries for one component only. The count sent comes
          // from the first list, so with three components the lists need equal lengths.
          const int components = s.chroma_format_idc == 0 ? 1 : 3;
          for (int c = 0; c < components; ++c) {
            for (uint32_t value : s.palette_initializers[c]) {
              w.U(8, value);
            }
          }
        }
      }
      w.U(2, s.motion_vector_resolution_control_idc);
      w.U(1, s.intra_boundary_filtering_disabled_flag);
    }
    // These bits come after the known extensions, where a decoder that does not understand them
    // has to skip to the trailing bits.
    if (s.sps_extension_4bits != 0) {
      for (uint8_t bit : s.extension_data_bits) {
        w.U(1, bit);
      }
    }
  }
  w.Trailing();
  return Nal(33, w.Data(), o);
}

// -------------------------------------------------------------------- PPS
struct PpsSyntax {
  uint32_t pps_pic_parameter_set_id = 0;
  uint32_t pps_seq_parameter_set_id = 0;
  uint32_t dependent_slice_segments_enabled_flag = 0;
  uint32_t output_flag_present_flag = 0;
  uint32_t num_extra_slice_header_bits = 0;
  uint32_t sign_data_hiding_enabled_flag = 0;
  uint32_t cabac_init_present_flag = 0;
  uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  int32_t init_qp_minus26 = 0;
  uint32_t constrained_intra_pred_flag = 0;
  uint32_t transform_skip_enabled_flag = 0;
  uint32_t cu_qp_delta_enabled_flag = 0;
  uint32_t diff_cu_qp_delta_depth = 0;
  int32_t pps_cb_qp_offset = 0;
  int32_t pps_cr_qp_offset = 0;
  uint32_t pps_slice_chroma_qp_offsets_present_flag = 0;
  uint32_t weighted_pred_flag = 0;
  uint32_t weighted_bipred_flag = 0;
  uint32_t transquant_bypass_enabled_flag = 0;
  uint32_t tiles_enabled_flag = 0;
  uint32_t entropy_coding_sync_enabled_flag = 0;
  uint32_t num_tile_columns_minus1 = 0;
  uint32_t num_tile_rows_minus1 = 0;
  uint32_t uniform_spacing_flag = 1;
  std::vector<uint32_t> column_width_minus1;  // num_tile_columns_minus1 entries
  std::vector<uint32_t> row_height_minus1;
  uint32_t loop_filter_across_tiles_enabled_flag = 1;
  uint32_t pps_loop_filter_across_slices_enabled_flag = 0;
  uint32_t deblocking_filter_control_present_flag = 0;
  uint32_t deblocking_filter_override_enabled_flag = 0;
  uint32_t pps_deblocking_filter_disabled_flag = 0;
  int32_t pps_beta_offset_div2 = 0;
  int32_t pps_tc_offset_div2 = 0;
  uint32_t pps_scaling_list_data_present_flag = 0;
  ScalingListSyntax scaling_list;
  uint32_t lists_modification_present_flag = 0;
  uint32_t log2_parallel_merge_level_minus2 = 0;
  uint32_t slice_segment_header_extension_present_flag = 0;
  uint32_t pps_extension_present_flag = 0;
  uint32_t pps_range_extension_flag = 0;
  uint32_t pps_multilayer_extension_flag = 0;
  uint32_t pps_3d_extension_flag = 0;
  uint32_t pps_scc_extension_flag = 0;
  uint32_t pps_extension_4bits = 0;
  uint32_t log2_max_transform_skip_block_size_minus2 = 0;
  uint32_t cross_component_prediction_enabled_flag = 0;
  uint32_t chroma_qp_offset_list_enabled_flag = 0;
  uint32_t diff_cu_chroma_qp_offset_depth = 0;
  std::vector<int32_t> cb_qp_offset_list;  // chroma_qp_offset_list_len_minus1 + 1 entries
  std::vector<int32_t> cr_qp_offset_list;
  uint32_t log2_sao_offset_scale_luma = 0;
  uint32_t log2_sao_offset_scale_chroma = 0;
  uint32_t poc_reset_info_present_flag = 0;
  uint32_t pps_infer_scaling_list_flag = 0;
  uint32_t pps_scaling_list_ref_layer_id = 0;
  uint32_t num_ref_loc_offsets = 0;
  uint32_t ref_loc_offset_layer_id = 0;
  uint32_t scaled_ref_layer_offset_present_flag = 0;
  int32_t scaled_ref_layer_offset[4] = {};
  uint32_t ref_region_offset_present_flag = 0;
  int32_t ref_region_offset[4] = {};
  uint32_t resample_phase_set_present_flag = 0;
  uint32_t resample_phase[4] = {};
  uint32_t colour_mapping_enabled_flag = 0;
  uint32_t pps_curr_pic_ref_enabled_flag = 0;
  uint32_t residual_adaptive_colour_transform_enabled_flag = 0;
  uint32_t pps_slice_act_qp_offsets_present_flag = 0;
  int32_t pps_act_y_qp_offset_plus5 = 0;
  int32_t pps_act_cb_qp_offset_plus5 = 0;
  int32_t pps_act_cr_qp_offset_plus3 = 0;
  uint32_t pps_palette_predictor_initializers_present_flag = 0;
  uint32_t monochrome_palette_flag = 0;
  uint32_t luma_bit_depth_entry_minus8 = 0;
  uint32_t chroma_bit_depth_entry_minus8 = 0;
  std::vector<uint32_t> palette_initializers[3];  // pps_num_palette_predictor_initializers each
  std::vector<uint8_t> extension_data_bits;
};

// Encodes the record as NAL type 34. No SPS is needed, because the PPS syntax as written here
// depends on nothing but its own fields.
inline std::vector<uint8_t> WritePps(const PpsSyntax& p, const NalOptions& o = {}) {
  BitWriter w;
  w.Ue(p.pps_pic_parameter_set_id);
  w.Ue(p.pps_seq_parameter_set_id);
  w.U(1, p.dependent_slice_segments_enabled_flag);
  w.U(1, p.output_flag_present_flag);
  w.U(3, p.num_extra_slice_header_bits);
  w.U(1, p.sign_data_hiding_enabled_flag);
  w.U(1, p.cabac_init_present_flag);
  w.Ue(p.num_ref_idx_l0_default_active_minus1);
  w.Ue(p.num_ref_idx_l1_default_active_minus1);
  w.Se(p.init_qp_minus26);
  w.U(1, p.constrained_intra_pred_flag);
  w.U(1, p.transform_skip_enabled_flag);
  w.U(1, p.cu_qp_delta_enabled_flag);
  if (p.cu_qp_delta_enabled_flag != 0) {
    w.Ue(p.diff_cu_qp_delta_depth);
  }
  w.Se(p.pps_cb_qp_offset);
  w.Se(p.pps_cr_qp_offset);
  w.U(1, p.pps_slice_chroma_qp_offsets_present_flag);
  w.U(1, p.weighted_pred_flag);
  w.U(1, p.weighted_bipred_flag);
  w.U(1, p.transquant_bypass_enabled_flag);
  w.U(1, p.tiles_enabled_flag);
  w.U(1, p.entropy_coding_sync_enabled_flag);
  if (p.tiles_enabled_flag != 0) {
    w.Ue(p.num_tile_columns_minus1);
    w.Ue(p.num_tile_rows_minus1);
    w.U(1, p.uniform_spacing_flag);
    // Explicit sizes leave out the last column and the last row, which take what remains. For a
    // picture 4 CTBs wide split into columns of 1 and 3, num_tile_columns_minus1 is 1 and
    // column_width_minus1 is {0}. The vectors are written whole, so their sizes must equal the
    // counts sent above.
    if (p.uniform_spacing_flag == 0) {
      for (uint32_t v : p.column_width_minus1) {
        w.Ue(v);
      }
      for (uint32_t v : p.row_height_minus1) {
        w.Ue(v);
      }
    }
    w.U(1, p.loop_filter_across_tiles_enabled_flag);
  }
  w.U(1, p.pps_loop_filter_across_slices_enabled_flag);
  w.U(1, p.deblocking_filter_control_present_flag);
  if (p.deblocking_filter_control_present_flag != 0) {
    w.U(1, p.deblocking_filter_override_enabled_flag);
    w.U(1, p.pps_deblocking_filter_disabled_flag);
    // The offsets tune the deblocking filter and are not sent when it is switched off.
    if (p.pps_deblocking_filter_disabled_flag == 0) {
      w.Se(p.pps_beta_offset_div2);
      w.Se(p.pps_tc_offset_div2);
    }
  }
  w.U(1, p.pps_scaling_list_data_present_flag);
  if (p.pps_scaling_list_data_present_flag != 0) {
    WriteScalingList(w, p.scaling_list);
  }
  w.U(1, p.lists_modification_present_flag);
  w.Ue(p.log2_parallel_merge_level_minus2);
  w.U(1, p.slice_segment_header_extension_present_flag);
  w.U(1, p.pps_extension_present_flag);
  if (p.pps_extension_present_flag != 0) {
    w.U(1, p.pps_range_extension_flag);
    w.U(1, p.pps_multilayer_extension_flag);
    w.U(1, p.pps_3d_extension_flag);
    w.U(1, p.pps_scc_extension_flag);
    w.U(4, p.pps_extension_4bits);
    if (p.pps_range_extension_flag != 0) {
      // The size limit belongs to transform skipping, so it depends on a flag from the main part
      // of the PPS, not on one of the extension.
      if (p.transform_skip_enabled_flag != 0) {
        w.Ue(p.log2_max_transform_skip_block_size_minus2);
      }
      w.U(1, p.cross_component_prediction_enabled_flag);
      w.U(1, p.chroma_qp_offset_list_enabled_flag);
      if (p.chroma_qp_offset_list_enabled_flag != 0) {
        w.Ue(p.diff_cu_chroma_qp_offset_depth);
        w.Ue(p.cb_qp_offset_list.empty() ? 0 : p.cb_qp_offset_list.size() - 1);
        for (size_t i = 0; i < p.cb_qp_offset_list.size(); ++i) {
          w.Se(p.cb_qp_offset_list[i]);
          // The two offsets of an entry are interleaved, Cb then Cr. The Cb list sets the length;
          // missing Cr entries are sent as 0 and surplus ones are ignored.
          w.Se(i < p.cr_qp_offset_list.size() ? p.cr_qp_offset_list[i] : 0);
        }
      }
      w.Ue(p.log2_sao_offset_scale_luma);
      w.Ue(p.log2_sao_offset_scale_chroma);
    }
    if (p.pps_multilayer_extension_flag != 0) {
      w.U(1, p.poc_reset_info_present_flag);
      w.U(1, p.pps_infer_scaling_list_flag);
      if (p.pps_infer_scaling_list_flag != 0) {
        w.U(6, p.pps_scaling_list_ref_layer_id);
      }
      w.Ue(p.num_ref_loc_offsets);
      // The record holds one set of layer offsets, so each repetition writes the same layer id and
      // the same values.
      for (uint32_t i = 0; i < p.num_ref_loc_offsets; ++i) {
        w.U(6, p.ref_loc_offset_layer_id);
        w.U(1, p.scaled_ref_layer_offset_present_flag);
        if (p.scaled_ref_layer_offset_present_flag != 0) {
          for (int32_t v : p.scaled_ref_layer_offset) {
            w.Se(v);
          }
        }
        w.U(1, p.ref_region_offset_present_flag);
        if (p.ref_region_offset_present_flag != 0) {
          for (int32_t v : p.ref_region_offset) {
            w.Se(v);
          }
        }
        w.U(1, p.resample_phase_set_present_flag);
        if (p.resample_phase_set_present_flag != 0) {
          for (uint32_t v : p.resample_phase) {
            w.Ue(v);
          }
        }
      }
      w.U(1, p.colour_mapping_enabled_flag);
    }
    if (p.pps_scc_extension_flag != 0) {
      w.U(1, p.pps_curr_pic_ref_enabled_flag);
      w.U(1, p.residual_adaptive_colour_transform_enabled_flag);
      if (p.residual_adaptive_colour_transform_enabled_flag != 0) {
        w.U(1, p.pps_slice_act_qp_offsets_present_flag);
        // The offsets are stored with their bias already added, as the names say, and are written
        // unchanged. A stored 0 therefore means an offset of -5 for the first two and -3 for the
        // third.
        w.Se(p.pps_act_y_qp_offset_plus5);
        w.Se(p.pps_act_cb_qp_offset_plus5);
        w.Se(p.pps_act_cr_qp_offset_plus3);
      }
      w.U(1, p.pps_palette_predictor_initializers_present_flag);
      if (p.pps_palette_predictor_initializers_present_flag != 0) {
        w.Ue(p.palette_initializers[0].size());
        // A count of 0 is meaningful: it says the palette predictor starts empty, and neither bit
        // depths nor entries follow.
        if (!p.palette_initializers[0].empty()) {
          w.U(1, p.monochrome_palette_flag);
          w.Ue(p.luma_bit_depth_entry_minus8);
          if (p.monochrome_palette_flag == 0) {
            w.Ue(p.chroma_bit_depth_entry_minus8);
          }
          // A monochrome palette sends the first list alone. Otherwise three lists follow, each
          // read with the count of the first, so they must be equally long.
          const int components = p.monochrome_palette_flag != 0 ? 1 : 3;
          for (int c = 0; c < components; ++c) {
            for (uint32_t v : p.palette_initializers[c]) {
              w.U(8, v);
            }
          }
        }
      }
    }
    if (p.pps_extension_4bits != 0) {
      for (uint8_t bit : p.extension_data_bits) {
        w.U(1, bit);
      }
    }
  }
  w.Trailing();
  return Nal(34, w.Data(), o);
}

// -------------------------------------------------------------------- SEI
struct SeiMessage {
  uint32_t payloadType = 5;
  std::vector<uint8_t> payload;
};

// Codes a number as a run of 255 bytes plus a final byte below 255. 300 becomes FF 2D, and 255
// becomes FF 00: the final byte is needed even when it is zero, because it ends the run.
inline void WriteSeiValue(BitWriter& w, uint32_t value) {
  while (value >= 255) {
    w.U(8, 255);
    value -= 255;
  }
  w.U(8, value);
}

inline std::vector<uint8_t> WriteSei(const std::vector<SeiMessage>& messages, bool suffix = false,
                                     const NalOptions& o = {}) {
  BitWriter w;
  // Messages are packed one after another and share one set of trailing bits. Each part is a whole
  // number of bytes, so every message starts aligned. The result is NAL type 39 before the
  // picture's slices or 40 after them.
  for (const SeiMessage& m : messages) {
    WriteSeiValue(w, m.payloadType);
    WriteSeiValue(w, static_cast<uint32_t>(m.payload.size()));
    w.Bytes(m.payload);
  }
  w.Trailing();
  return Nal(suffix ? 40 : 39, w.Data(), o);
}

// Returns a bare payload of 24 bytes: eight 16-bit coordinates and two 32-bit luminances,
// big-endian. It has no SEI header; the caller puts it in a SeiMessage and must set payloadType,
// whose default is 5.
inline std::vector<uint8_t> MasteringDisplayPayload(const uint16_t primaries[6], uint16_t whiteX, uint16_t whiteY,
                                                    uint32_t maxLuminance, uint32_t minLuminance) {
  BitWriter w;
  for (int i = 0; i < 6; ++i) {
    w.U(16, primaries[i]);  // x0, y0, x1, y1, x2, y2
  }
  w.U(16, whiteX);
  w.U(16, whiteY);
  w.U(32, maxLuminance);
  w.U(32, minLuminance);
  return w.Data();
}

// A bare payload of 4 bytes, to be wrapped in a SeiMessage in the same way.
inline std::vector<uint8_t> ContentLightPayload(uint16_t maxContent, uint16_t maxAverage) {
  BitWriter w;
  w.U(16, maxContent);
  w.U(16, maxAverage);
  return w.Data();
}

// ------------------------------------------------------------ slice header
struct WeightSyntax {
  uint32_t luma_weight_flag = 0;    // written when `present`
  uint32_t chroma_weight_flag = 0;  // written when `present`
  bool present = true;              // false for an entry that is the current picture
  int32_t delta_luma_weight = 0;
  int32_t luma_offset = 0;
  int32_t delta_chroma_weight[2] = {};
  int32_t delta_chroma_offset[2] = {};
};

struct SliceSyntax {
  uint32_t nal_unit_type = 19;
  NalOptions nal;
  uint32_t first_slice_segment_in_pic_flag = 1;
  uint32_t no_output_of_prior_pics_flag = 0;
  uint32_t slice_pic_parameter_set_id = 0;
  uint32_t dependent_slice_segment_flag = 0;
  uint32_t slice_segment_address = 0;
  std::vector<uint32_t> slice_reserved_flag;  // num_extra_slice_header_bits entries
  uint32_t slice_type = 2;
  uint32_t pic_output_flag = 1;
  uint32_t slice_pic_order_cnt_lsb = 0;
  uint32_t short_term_ref_pic_set_sps_flag = 1;
  StRpsSyntax st_rps;  // when the flag is 0
  uint32_t short_term_ref_pic_set_idx = 0;
  uint32_t num_long_term_sps = 0;
  std::vector<uint32_t> lt_idx_sps;
  std::vector<uint32_t> poc_lsb_lt;  // num_long_term_pics entries
  std::vector<uint32_t> used_by_curr_pic_lt_flag;
  std::vector<uint32_t> delta_poc_msb_present_flag;  // one per long-term entry
  std::vector<uint32_t> delta_poc_msb_cycle_lt;
  uint32_t slice_temporal_mvp_enabled_flag = 0;
  uint32_t slice_sao_luma_flag = 0;
  uint32_t slice_sao_chroma_flag = 0;
  uint32_t num_ref_idx_active_override_flag = 0;
  uint32_t num_ref_idx_l0_active_minus1 = 0;
  uint32_t num_ref_idx_l1_active_minus1 = 0;
  // WriteSlice does not derive this from the reference sets. It must equal the number of pictures
  // marked as used by the current one, or the list entries have the wrong width or appear where
  // the reader expects none.
  uint32_t NumPicTotalCurr = 1;  // what the decoder will count: decides the list modification syntax
  uint32_t ref_pic_list_modification_flag_l0 = 0;
  std::vector<uint32_t> list_entry_l0;
  uint32_t ref_pic_list_modification_flag_l1 = 0;
  std::vector<uint32_t> list_entry_l1;
  uint32_t mvd_l1_zero_flag = 0;
  uint32_t cabac_init_flag = 0;
  uint32_t collocated_from_l0_flag = 1;
  uint32_t collocated_ref_idx = 0;
  uint32_t luma_log2_weight_denom = 6;
  int32_t delta_chroma_log2_weight_denom = 0;
  std::vector<WeightSyntax> weights_l0;  // num_ref_idx_l0_active entries
  std::vector<WeightSyntax> weights_l1;
  uint32_t five_minus_max_num_merge_cand = 0;
  uint32_t use_integer_mv_flag = 0;
  int32_t slice_qp_delta = 0;
  int32_t slice_cb_qp_offset = 0;
  int32_t slice_cr_qp_offset = 0;
  int32_t slice_act_y_qp_offset = 0;
  int32_t slice_act_cb_qp_offset = 0;
  int32_t slice_act_cr_qp_offset = 0;
  uint32_t cu_chroma_qp_offset_enabled_flag = 0;
  uint32_t deblocking_filter_override_flag = 0;
  uint32_t slice_deblocking_filter_disabled_flag = 0;
  int32_t slice_beta_offset_div2 = 0;
  int32_t slice_tc_offset_div2 = 0;
  uint32_t slice_loop_filter_across_slices_enabled_flag = 0;
  std::vector<uint32_t> entry_point_offset_minus1;
  uint32_t offset_len_minus1 = 7;
  std::vector<uint8_t> slice_segment_header_extension_data_byte;
  std::vector<uint8_t> slice_data = {0xA5, 0x5A, 0xC3, 0x3C};  // after byte_alignment()
};

// IDR pictures reset the POC, so WriteSlice sends neither a POC nor reference sets for these two
// types.
inline bool IsIdr(uint32_t type) { return type == 19 || type == 20; }
// Covers the random access types including the reserved values 22 and 23, since the syntax ties
// no_output_of_prior_pics_flag to the whole range.
inline bool IsIrap(uint32_t type) { return type >= 16 && type <= 23; }

inline void WriteWeights(BitWriter& w, const std::vector<WeightSyntax>& list, int32_t lumaDenom, int32_t chromaDenom) {
  // Three passes over the list: the luma flags of the entries, then their chroma flags, then the
  // values entry by entry. Merging the loops would interleave flags and values and break the
  // syntax.
  for (const WeightSyntax& e : list) {
    if (e.present) {
      w.U(1, e.luma_weight_flag);
    }
  }
  for (const WeightSyntax& e : list) {
    if (e.present) {
      w.U(1, e.chroma_weight_flag);
    }
  }
  (void)lumaDenom;
  (void)chromaDenom;
  for (const WeightSyntax& e : list) {
    if (e.present && e.luma_weight_flag != 0) {
      w.Se(e.delta_luma_weight);
      w.Se(e.luma_offset);
    }
    if (e.present && e.chroma_weight_flag != 0) {
      // For each chroma component the weight comes directly before its offset.
      for (int c = 0; c < 2; ++c) {
        w.Se(e.delta_chroma_weight[c]);
        w.Se(e.delta_chroma_offset[c]);
      }
    }
  }
}

// The slice segment NAL unit: header, byte_alignment() and slice data.
inline std::vector<uint8_t> WriteSlice(const SliceSyntax& s, const SpsSyntax& sps, const PpsSyntax& pps) {
  BitWriter w;
  w.U(1, s.first_slice_segment_in_pic_flag);
  if (IsIrap(s.nal_unit_type)) {
    w.U(1, s.no_output_of_prior_pics_flag);
  }
  w.Ue(s.slice_pic_parameter_set_id);
  // The first segment starts at CTB 0, so neither an address nor the dependent flag is sent.
  if (s.first_slice_segment_in_pic_flag == 0) {
    if (pps.dependent_slice_segments_enabled_flag != 0) {
      w.U(1, s.dependent_slice_segment_flag);
    }
    // The address is just wide enough for the picture: 16 CTBs take 4 bits, and a picture of one
    // CTB takes none.
    w.U(static_cast<int>(CeilLog2(sps.PicSizeInCtbs())), s.slice_segment_address);
  }
  // A dependent segment takes these fields from the segment before it. The test looks at the
  // record, not at what was sent, so set the flag only where it is written above: not in a first
  // segment, and only with a PPS that enables it.
  if (s.dependent_slice_segment_flag == 0) {
    for (uint32_t i = 0; i < pps.num_extra_slice_header_bits; ++i) {
      w.U(1, i < s.slice_reserved_flag.size() ? s.slice_reserved_flag[i] : 0);
    }
    w.Ue(s.slice_type);
    if (pps.output_flag_present_flag != 0) {
      w.U(1, s.pic_output_flag);
    }
    if (!IsIdr(s.nal_unit_type)) {
      w.U(static_cast<int>(sps.Log2MaxPocLsb()), s.slice_pic_order_cnt_lsb);
      w.U(1, s.short_term_ref_pic_set_sps_flag);
      const uint32_t numSets = static_cast<uint32_t>(sps.st_rps.size());
      if (s.short_term_ref_pic_set_sps_flag == 0) {
        // Passing numSets as the index marks the set as one from a slice header, which makes
        // WriteStRps send delta_idx_minus1 for a predicted set.
        WriteStRps(w, s.st_rps, numSets, numSets);
      } else if (numSets > 1) {
        // Choosing among three sets takes 2 bits. With a single set the index is left out and read
        // as 0.
        w.U(static_cast<int>(CeilLog2(numSets)), s.short_term_ref_pic_set_idx);
      }
      if (sps.long_term_ref_pics_present_flag != 0) {
        const uint32_t numLtSps = static_cast<uint32_t>(sps.lt_ref_pic_poc_lsb_sps.size());
        // Without candidates in the SPS the count is not sent, but num_long_term_sps is still used
        // below, so it must be 0 then.
        if (numLtSps > 0) {
          w.Ue(s.num_long_term_sps);
        }
        w.Ue(s.poc_lsb_lt.size());
        // Entries taken from the SPS come first, then those sent explicitly. With one of each, i =
        // 0 picks from the SPS and i = 1 reads poc_lsb_lt[0]. The two MSB vectors are indexed by i
        // across both groups.
        const size_t total = s.num_long_term_sps + s.poc_lsb_lt.size();
        for (size_t i = 0; i < total; ++i) {
          if (i < s.num_long_term_sps) {
            if (numLtSps > 1) {
              // Indexed without a size check: lt_idx_sps needs num_long_term_sps entries when the
              // SPS offers more than one candidate.
              w.U(static_cast<int>(CeilLog2(numLtSps)), s.lt_idx_sps[i]);
            }
          } else {
            w.U(static_cast<int>(sps.Log2MaxPocLsb()), s.poc_lsb_lt[i - s.num_long_term_sps]);
            // Needs one flag for each entry of poc_lsb_lt; unlike the MSB flags below, there is no
            // default for missing ones.
            w.U(1, s.used_by_curr_pic_lt_flag[i - s.num_long_term_sps]);
          }
          const uint32_t msb = i < s.delta_poc_msb_present_flag.size() ? s.delta_poc_msb_present_flag[i] : 0;
          w.U(1, msb);
          if (msb != 0) {
            // Read at the same index as its flag, so the vector must reach at least to the last
            // entry whose flag is set, with unused values in between.
            w.Ue(s.delta_poc_msb_cycle_lt[i]);
          }
        }
      }
      if (sps.sps_temporal_mvp_enabled_flag != 0) {
        w.U(1, s.slice_temporal_mvp_enabled_flag);
      }
    }
    if (sps.sample_adaptive_offset_enabled_flag != 0) {
      w.U(1, s.slice_sao_luma_flag);
      w.U(1, s.slice_sao_chroma_flag);
    }
    if (s.slice_type != 2) {
      w.U(1, s.num_ref_idx_active_override_flag);
      // l0 and l1 hold the effective number of active entries minus one: the PPS defaults, or the
      // slice's own values after an override. The list modification and the collocated index below
      // depend on them.
      uint32_t l0 = pps.num_ref_idx_l0_default_active_minus1;
      uint32_t l1 = pps.num_ref_idx_l1_default_active_minus1;
      if (s.num_ref_idx_active_override_flag != 0) {
        w.Ue(s.num_ref_idx_l0_active_minus1);
        l0 = s.num_ref_idx_l0_active_minus1;
        if (s.slice_type == 0) {
          w.Ue(s.num_ref_idx_l1_active_minus1);
          l1 = s.num_ref_idx_l1_active_minus1;
        }
      }
      // With a single candidate picture there is nothing to reorder, so the whole part is left out
      // even if the PPS allows it.
      if (pps.lists_modification_present_flag != 0 && s.NumPicTotalCurr > 1) {
        const int bits = static_cast<int>(CeilLog2(s.NumPicTotalCurr));
        w.U(1, s.ref_pic_list_modification_flag_l0);
        if (s.ref_pic_list_modification_flag_l0 != 0) {
          for (uint32_t i = 0; i <= l0; ++i) {
            // Sends exactly l0 + 1 entries, since the reader expects one for each active index;
            // missing ones are sent as 0. With three candidate pictures each entry takes 2 bits.
            w.U(bits, i < s.list_entry_l0.size() ? s.list_entry_l0[i] : 0);
          }
        }
        if (s.slice_type == 0) {
          w.U(1, s.ref_pic_list_modification_flag_l1);
          if (s.ref_pic_list_modification_flag_l1 != 0) {
            for (uint32_t i = 0; i <= l1; ++i) {
              w.U(bits, i < s.list_entry_l1.size() ? s.list_entry_l1[i] : 0);
            }
          }
        }
      }
      if (s.slice_type == 0) {
        w.U(1, s.mvd_l1_zero_flag);
      }
      if (pps.cabac_init_present_flag != 0) {
        w.U(1, s.cabac_init_flag);
      }
      // Tests the record, so the flag must be 0 when it was not sent above, that is for IDR
      // pictures or when the SPS switches temporal prediction off.
      if (s.slice_temporal_mvp_enabled_flag != 0) {
        if (s.slice_type == 0) {
          w.U(1, s.collocated_from_l0_flag);
        }
        // P slices have only list 0, so the list flag matters for B slices alone. The index is
        // sent only if the chosen list has more than one active entry.
        const uint32_t active = s.collocated_from_l0_flag != 0 || s.slice_type != 0 ? l0 : l1;
        if (active > 0) {
          w.Ue(s.collocated_ref_idx);
        }
      }
      // The two slice types have separate switches in the PPS: weighted_pred_flag for P and
      // weighted_bipred_flag for B.
      if ((pps.weighted_pred_flag != 0 && s.slice_type == 1) || (pps.weighted_bipred_flag != 0 && s.slice_type == 0)) {
        w.Ue(s.luma_log2_weight_denom);
        w.Se(s.delta_chroma_log2_weight_denom);
        const int32_t chromaDenom = static_cast<int32_t>(s.luma_log2_weight_denom) + s.delta_chroma_log2_weight_denom;
        WriteWeights(w, s.weights_l0, static_cast<int32_t>(s.luma_log2_weight_denom), chromaDenom);
        if (s.slice_type == 0) {
          WriteWeights(w, s.weights_l1, static_cast<int32_t>(s.luma_log2_weight_denom), chromaDenom);
        }
      }
      w.Ue(s.five_minus_max_num_merge_cand);
      // Only the value 2 leaves the choice of motion vector precision to each slice; for the
      // others the SPS has already settled it.
      if (sps.motion_vector_resolution_control_idc == 2) {
        w.U(1, s.use_integer_mv_flag);
      }
    }
    w.Se(s.slice_qp_delta);
    if (pps.pps_slice_chroma_qp_offsets_present_flag != 0) {
      w.Se(s.slice_cb_qp_offset);
      w.Se(s.slice_cr_qp_offset);
    }
    if (pps.pps_slice_act_qp_offsets_present_flag != 0) {
      w.Se(s.slice_act_y_qp_offset);
      w.Se(s.slice_act_cb_qp_offset);
      w.Se(s.slice_act_cr_qp_offset);
    }
    if (pps.chroma_qp_offset_list_enabled_flag != 0) {
      w.U(1, s.cu_chroma_qp_offset_enabled_flag);
    }
    uint32_t override = 0;
    if (pps.deblocking_filter_override_enabled_flag != 0) {
      w.U(1, s.deblocking_filter_override_flag);
      override = s.deblocking_filter_override_flag;
    }
    // Tracks whether deblocking is really off in this slice: the PPS value, unless the slice
    // overrides it. The test for the loop filter flag further down needs this effective value.
    uint32_t disabled = pps.pps_deblocking_filter_disabled_flag;
    if (override != 0) {
      w.U(1, s.slice_deblocking_filter_disabled_flag);
      disabled = s.slice_deblocking_filter_disabled_flag;
      if (disabled == 0) {
        w.Se(s.slice_beta_offset_div2);
        w.Se(s.slice_tc_offset_div2);
      }
    }
    // Filtering across slice borders matters only if some in-loop filter runs. With SAO off and
    // deblocking disabled the flag is left out; with SAO off and deblocking active it is sent.
    if (pps.pps_loop_filter_across_slices_enabled_flag != 0 &&
        (s.slice_sao_luma_flag != 0 || s.slice_sao_chroma_flag != 0 || disabled == 0)) {
      w.U(1, s.slice_loop_filter_across_slices_enabled_flag);
    }
  }
  // Outside the block for independent segments, because a dependent segment has its own data and
  // so its own entry points.
  if (pps.tiles_enabled_flag != 0 || pps.entropy_coding_sync_enabled_flag != 0) {
    w.Ue(s.entry_point_offset_minus1.size());
    if (!s.entry_point_offset_minus1.empty()) {
      w.Ue(s.offset_len_minus1);
      for (uint32_t v : s.entry_point_offset_minus1) {
        // The offsets are written as given, not computed from slice_data. Each must fit in
        // offset_len_minus1 + 1 bits, 8 by default, as higher bits are dropped.
        w.U(static_cast<int>(s.offset_len_minus1 + 1), v);
      }
    }
  }
  if (pps.slice_segment_header_extension_present_flag != 0) {
    // The length in bytes lets a decoder skip an extension it does not know. The bytes usually
    // start in the middle of a byte of the stream.
    w.Ue(s.slice_segment_header_extension_data_byte.size());
    w.Bytes(s.slice_segment_header_extension_data_byte);
  }
  w.Trailing();  // byte_alignment(): a one and zeros
  // The data starts on a byte boundary and nothing is added after it, so slice_data has to bring
  // its own ending bits if a test needs them. Nal() escapes header and data together.
  w.Bytes(s.slice_data);
  return Nal(s.nal_unit_type, w.Data(), s.nal);
}

// End of sequence (36) and end of bitstream (37): the header alone.
inline std::vector<uint8_t> WriteEndOfSequence(const NalOptions& o = {}) { return Nal(36, {}, o); }
// An empty payload also means no trailing bits, so the unit is the start code and two header
// bytes.
inline std::vector<uint8_t> WriteEndOfBitstream(const NalOptions& o = {}) { return Nal(37, {}, o); }
// An access unit delimiter (pic_type 2) or any other unit with one byte of
// payload.
inline std::vector<uint8_t> WriteAud(const NalOptions& o = {}) { return Nal(35, {0x50}, o); }
// The byte is sent as given apart from the escaping, so it must contain its own trailing bits. The
// delimiter's 0x50 shows the pattern: 010 for pic_type 2, the one bit, then four zeros.
inline std::vector<uint8_t> WriteOneByteNal(uint32_t type, uint8_t payload, const NalOptions& o = {}) {
  return Nal(type, {payload}, o);
}

}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_SYNTAX_WRITER_H
