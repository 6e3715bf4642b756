// Shared pieces of the reconstruction tests: a stream made of parameter
// sets and pictures whose slice data the CTU writer produces, decoded
// access unit by access unit and compared with the writer's reference.
#ifndef CODECS_H265_DECODER_TESTS_QZ265D_RECON_HARNESS_H
#define CODECS_H265_DECODER_TESTS_QZ265D_RECON_HARNESS_H

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/testing/h265_ctu_writer.h"
#include "codecs/h265_decoder/testing/h265_picture_hash.h"
#include "codecs/h265_decoder/tests/qz265d_test_harness.h"

namespace qz265d_test {

// Parameter sets for the reconstruction tests: a small picture with
// 16x16 CTBs, every tool off; tests switch on what they exercise.
struct ReconSetup {
  h265w::VpsSyntax vps;
  h265w::SpsSyntax sps;
  h265w::PpsSyntax pps;
  ReconSetup(uint32_t width = 64, uint32_t height = 64) {
    sps.pic_width_in_luma_samples = width;
    sps.pic_height_in_luma_samples = height;
    sps.sample_adaptive_offset_enabled_flag = 0;
    sps.sps_temporal_mvp_enabled_flag = 0;
    sps.amp_enabled_flag = 0;
    pps.deblocking_filter_control_present_flag = 1;
    pps.pps_deblocking_filter_disabled_flag = 1;
  }
  std::vector<uint8_t> ParameterSets() const {
    std::vector<uint8_t> out = h265w::WriteVps(vps);
    h265w::Append(out, h265w::WriteSps(sps));
    h265w::Append(out, h265w::WritePps(pps));
    return out;
  }
  // Writes one picture's slice with random CTUs; `ref` receives the
  // reconstruction.
  // With hashType 0..2 a suffix SEI with the reference's picture hash
  // follows the slice.
  std::vector<uint8_t> Picture(h265w::SliceSyntax slice, h265w::Reference* ref, const h265w::WriterOptions& options,
                               int hashType = -1) const {
    h265w::CtuWriter writer(sps, pps, slice, ref, options);
    std::vector<uint32_t> entries;
    slice.slice_data = writer.WritePicture(&entries);
    slice.entry_point_offset_minus1 = entries;
    uint32_t largest = 0;
    for (uint32_t e : entries) largest = e > largest ? e : largest;
    slice.offset_len_minus1 = largest == 0 ? 0 : h265w::CeilLog2(static_cast<uint64_t>(largest) + 1) - 1;
    if (largest > 0 && (1u << (slice.offset_len_minus1 + 1)) <= largest) {
      ++slice.offset_len_minus1;
    }
    std::vector<uint8_t> out = h265w::WriteSlice(slice, sps, pps);
    if (hashType >= 0) {
      const h265w::RefPicture pic = ref->Output();
      h265w::PlaneView planes[3];
      for (int c = 0; c < 3; ++c) {
        planes[c] = {pic.plane[c].data(), pic.W(c), pic.W(c), pic.H(c)};
      }
      h265w::Append(out, h265w::WritePictureHashSei(static_cast<h265w::PictureHashType>(hashType), planes));
    }
    return out;
  }
};

// The decoded picture against the picture hash SEI of its access unit, when
// the access unit has one: an empty string when they agree.
inline std::string CheckOutputHash(const std::vector<uint8_t>& accessUnit, const IQZ265D_OutArgs& out) {
  if (out.uiDecodeStatus != 0) {
    return "";
  }
  const int w = static_cast<int>(out.uiWidth);
  const int h = static_cast<int>(out.uiHeight);
  const h265w::PlaneView planes[3] = {{out.pY, static_cast<int>(out.uiYStride), w, h},
                                      {out.pU, static_cast<int>(out.uiUVStride), w / 2, h / 2},
                                      {out.pV, static_cast<int>(out.uiUVStride), w / 2, h / 2}};
  return h265w::CheckPictureHash(accessUnit, planes);
}

// Where the decoder's picture first differs from the reference's, or an
// empty string when they are equal.
inline std::string CompareWithReference(const IQZ265D_OutArgs& out, const h265w::RefPicture& expected) {
  if (out.uiDecodeStatus != 0) {
    return "no picture was output";
  }
  if (static_cast<int>(out.uiWidth) != expected.width || static_cast<int>(out.uiHeight) != expected.height) {
    return "size differs";
  }
  const uint8_t* planes[3] = {out.pY, out.pU, out.pV};
  const uint32_t strides[3] = {out.uiYStride, out.uiUVStride, out.uiUVStride};
  static const char* kNames[3] = {"Y", "Cb", "Cr"};
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < expected.H(c); ++y) {
      for (int x = 0; x < expected.W(c); ++x) {
        const int got = planes[c][static_cast<size_t>(y) * strides[c] + x];
        const int want = expected.plane[c][static_cast<size_t>(y) * expected.W(c) + x];
        if (got != want) {
          std::ostringstream s;
          s << kNames[c] << " sample (" << x << "," << y << ") is " << got << ", the reference has " << want;
          return s.str();
        }
      }
    }
  }
  return "";
}

}  // namespace qz265d_test

#endif  // CODECS_H265_DECODER_TESTS_QZ265D_RECON_HARNESS_H
