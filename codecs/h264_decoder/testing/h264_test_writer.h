// Test-side H.264 stream writer: a bit writer with Exp-Golomb codes, NAL
// framing with emulation prevention, and writers for the SPS, PPS, slice
// header and the simplest CAVLC macroblocks (I_PCM, skip runs). Tests build
// streams for the syntax that no encoder of the project writes yet.
//
// Header only; used by the decoder's tests, fuzz seeds and benchmarks.
#ifndef CODECS_H264_DECODER_TESTING_H264_TEST_WRITER_H
#define CODECS_H264_DECODER_TESTING_H264_TEST_WRITER_H

#include <cstdint>
#include <vector>

#include "support/testing/bit_writer.h"

namespace h264_test {

using BitWriter = rtc_testing::BitWriter;

// Start code, header byte and the RBSP with emulation prevention.
inline std::vector<uint8_t> Nal(int nal_ref_idc, int type, const std::vector<uint8_t>& rbsp,
                                bool long_start = true) {
  std::vector<uint8_t> out;
  if (long_start) {
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(0);
  out.push_back(1);
  out.push_back(static_cast<uint8_t>((nal_ref_idc << 5) | type));
  rtc_testing::AppendEmulationPrevented(out, rbsp);
  return out;
}

struct SpsParams {
  int profile_idc = 66;
  int level_idc = 30;
  int sps_id = 0;
  int chroma_format_idc = 1;
  bool separate_colour_plane = false;
  int log2_max_frame_num_minus4 = 0;
  int poc_type = 2;
  int log2_max_poc_lsb_minus4 = 0;
  int num_ref_frames = 1;
  int width_mbs = 2;
  int height_mbs = 2;
  bool crop = false;
  int crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
  bool frame_mbs_only = true;
  bool scaling_matrix = false;
  // Scaling lists: present flag per list and the deltas to write.
  bool list_present[8] = {};
  std::vector<int> list_deltas[8];
};

inline std::vector<uint8_t> SpsRbsp(const SpsParams& p) {
  BitWriter w;
  w.U(8, p.profile_idc);
  w.U(8, 0);
  w.U(8, p.level_idc);
  w.Ue(p.sps_id);
  // The profiles whose SPS carries chroma_format_idc and what follows it.
  static const int kChromaProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  bool chroma_fields = false;
  for (int profile : kChromaProfiles) chroma_fields = chroma_fields || profile == p.profile_idc;
  if (chroma_fields) {
    w.Ue(p.chroma_format_idc);
    if (p.chroma_format_idc == 3) {
      w.U(1, p.separate_colour_plane ? 1 : 0);
    }
    w.Ue(0);
    w.Ue(0);
    w.U(1, 0);
    w.U(1, p.scaling_matrix ? 1 : 0);
    if (p.scaling_matrix) {
      for (int i = 0; i < 8; ++i) {
        w.U(1, p.list_present[i] ? 1 : 0);
        if (p.list_present[i]) {
          for (int d : p.list_deltas[i]) {
            w.Se(d);
          }
        }
      }
    }
  }
  w.Ue(p.log2_max_frame_num_minus4);
  w.Ue(p.poc_type);
  if (p.poc_type == 0) {
    w.Ue(p.log2_max_poc_lsb_minus4);
  }
  w.Ue(p.num_ref_frames);
  w.U(1, 0);
  w.Ue(p.width_mbs - 1);
  w.Ue(p.height_mbs - 1);
  w.U(1, p.frame_mbs_only ? 1 : 0);
  if (!p.frame_mbs_only) {
    w.U(1, 0);
  }
  w.U(1, 1);  // direct_8x8_inference_flag
  w.U(1, p.crop ? 1 : 0);
  if (p.crop) {
    w.Ue(p.crop_left);
    w.Ue(p.crop_right);
    w.Ue(p.crop_top);
    w.Ue(p.crop_bottom);
  }
  w.U(1, 0);  // vui_parameters_present_flag
  w.Trailing();
  return w.Bytes();
}

struct PpsParams {
  int pps_id = 0;
  int sps_id = 0;
  bool cabac = false;
  int num_ref_idx_l0_default_minus1 = 0;
  int pic_init_qp_minus26 = 0;
  int chroma_qp_index_offset = 0;
  bool deblocking_control = true;
  bool constrained_intra = false;
  bool extended = false;  // write transform_8x8 and the second offset
  bool transform_8x8 = false;
  int second_chroma_qp_index_offset = 0;
};

inline std::vector<uint8_t> PpsRbsp(const PpsParams& p) {
  BitWriter w;
  w.Ue(p.pps_id);
  w.Ue(p.sps_id);
  w.U(1, p.cabac ? 1 : 0);
  w.U(1, 0);
  w.Ue(0);  // num_slice_groups_minus1
  w.Ue(p.num_ref_idx_l0_default_minus1);
  w.Ue(0);
  w.U(1, 0);
  w.U(2, 0);
  w.Se(p.pic_init_qp_minus26);
  w.Se(0);
  w.Se(p.chroma_qp_index_offset);
  w.U(1, p.deblocking_control ? 1 : 0);
  w.U(1, p.constrained_intra ? 1 : 0);
  w.U(1, 0);
  if (p.extended) {
    w.U(1, p.transform_8x8 ? 1 : 0);
    w.U(1, 0);
    w.Se(p.second_chroma_qp_index_offset);
  }
  w.Trailing();
  return w.Bytes();
}

struct SliceParams {
  int first_mb = 0;
  int slice_type = 7;  // 7 I, 5 P
  int pps_id = 0;
  int frame_num = 0;
  int frame_num_bits = 4;
  bool idr = true;
  int nal_ref_idc = 1;
  int poc_lsb = 0;
  int poc_lsb_bits = 0;  // 0 when the SPS uses poc type 1 or 2
  bool override_refs = false;
  int num_ref_idx_l0_minus1 = 0;
  bool reorder = false;
  std::vector<std::pair<int, int>> reorder_cmds;  // (idc, value)
  bool long_term_reference = false;
  bool adaptive_marking = false;
  std::vector<std::vector<int>> mmco;  // {op, args...}
  int slice_qp_delta = 0;
  bool deblocking_control = true;
  int disable_deblocking_filter_idc = 1;
  int alpha_div2 = 0;
  int beta_div2 = 0;
  bool cabac = false;
  int cabac_init_idc = 0;
};

inline void WriteSliceHeader(BitWriter& w, const SliceParams& p) {
  w.Ue(p.first_mb);
  w.Ue(p.slice_type);
  w.Ue(p.pps_id);
  w.U(p.frame_num_bits, p.frame_num);
  if (p.idr) {
    w.Ue(0);  // idr_pic_id
  }
  if (p.poc_lsb_bits > 0) {
    w.U(p.poc_lsb_bits, p.poc_lsb);
  }
  const bool p_slice = p.slice_type % 5 == 0;
  if (p_slice) {
    w.U(1, p.override_refs ? 1 : 0);
    if (p.override_refs) {
      w.Ue(p.num_ref_idx_l0_minus1);
    }
    w.U(1, p.reorder ? 1 : 0);
    if (p.reorder) {
      for (const auto& c : p.reorder_cmds) {
        w.Ue(c.first);
        if (c.first != 3) {
          w.Ue(c.second);
        }
      }
    }
  }
  if (p.nal_ref_idc != 0) {
    if (p.idr) {
      w.U(1, 0);
      w.U(1, p.long_term_reference ? 1 : 0);
    } else {
      w.U(1, p.adaptive_marking ? 1 : 0);
      if (p.adaptive_marking) {
        for (const auto& op : p.mmco) {
          for (int v : op) {
            w.Ue(v);
          }
        }
        w.Ue(0);
      }
    }
  }
  if (p.cabac && p_slice) {
    w.Ue(p.cabac_init_idc);
  }
  w.Se(p.slice_qp_delta);
  if (p.deblocking_control) {
    w.Ue(p.disable_deblocking_filter_idc);
    if (p.disable_deblocking_filter_idc != 1) {
      w.Se(p.alpha_div2);
      w.Se(p.beta_div2);
    }
  }
}

// An I_PCM macroblock in a CAVLC slice (mb_type 25 in I slices, 30 in P).
inline void WritePcmMb(BitWriter& w, bool p_slice, const uint8_t* samples384) {
  w.Ue(p_slice ? 30 : 25);
  w.AlignZero();
  for (int i = 0; i < 384; ++i) {
    w.U(8, samples384[i]);
  }
}

}  // namespace h264_test

#endif  // CODECS_H264_DECODER_TESTING_H264_TEST_WRITER_H
