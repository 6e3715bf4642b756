// Shared pieces of the reconstruction tests: a stream made of parameter
// sets and pictures whose slice data the CTU writer produces, decoded
// access unit by access unit and compared with the writer's reference.
#ifndef CODECS_H265_DECODER_TESTS_QZ265D_RECON_HARNESS_H
#define CODECS_H265_DECODER_TESTS_QZ265D_RECON_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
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

// A stream of an intra picture and a P picture predicted from it, each cut
// into the writer's slice segments, with the reference's pictures.
struct SegmentedStream {
  std::vector<std::vector<uint8_t>> accessUnits;
  std::vector<std::vector<uint8_t>> firstUnits;  // the NAL units of the first access unit
  std::vector<h265w::RefPicture> expected;
};

// The picture's slice header placed at a segment: its address, whether it
// depends on the segment before, and its entry points.
inline h265w::SliceSyntax PlaceSegment(const h265w::SliceSyntax& picture, const h265w::WrittenSegment& seg) {
  h265w::SliceSyntax s = picture;
  s.first_slice_segment_in_pic_flag = seg.address == 0 ? 1 : 0;
  s.dependent_slice_segment_flag = seg.dependent ? 1 : 0;
  s.slice_segment_address = static_cast<uint32_t>(seg.address);
  s.entry_point_offset_minus1 = seg.entryPoints;
  uint32_t largest = 0;
  for (uint32_t e : seg.entryPoints) largest = e > largest ? e : largest;
  s.offset_len_minus1 = largest < 256 ? 7 : 15;
  return s;
}

// Deblocking, SAO and CU QP deltas on, with a slice QP away from the
// default so the deltas have room both ways.
inline void EnableInLoopFilters(ReconSetup* setup, h265w::SliceSyntax* base, h265w::WriterOptions* o) {
  setup->sps.sample_adaptive_offset_enabled_flag = 1;
  setup->pps.pps_deblocking_filter_disabled_flag = 0;
  setup->pps.cu_qp_delta_enabled_flag = 1;
  base->slice_sao_luma_flag = 1;
  base->slice_sao_chroma_flag = 1;
  base->slice_qp_delta = 8;
  o->qpDelta = 40;
  o->sao = 70;
}

// Writes the two pictures of a segmented stream. header(picture, segment,
// independent) gives each segment's header, where independent counts the
// independent segments of the picture before this one (the first excluded).
template <typename HeaderFn>
SegmentedStream WriteSegmentedStream(const ReconSetup& setup, const h265w::SliceSyntax& base, h265w::WriterOptions o,
                                     uint32_t seed, HeaderFn header) {
  SegmentedStream out;
  out.expected.reserve(2);
  for (uint32_t poc = 0; poc < 2; ++poc) {
    h265w::SliceSyntax s = base;
    if (poc > 0) {
      s.nal_unit_type = 1;
      s.slice_type = 1;
      s.slice_pic_order_cnt_lsb = poc;
    }
    o.seed = seed * 2654435761u + poc;
    h265w::Reference ref;
    ref.recon.poc = static_cast<int>(poc);
    if (poc > 0) ref.refList[0].push_back(&out.expected.back());
    h265w::CtuWriter writer(setup.sps, setup.pps, s, &ref, o);
    const std::vector<uint8_t> data = writer.WritePicture();
    std::vector<std::vector<uint8_t>> units;
    if (poc == 0) {
      units = {h265w::WriteVps(setup.vps), h265w::WriteSps(setup.sps), h265w::WritePps(setup.pps)};
    }
    int independent = 0;
    for (const h265w::WrittenSegment& seg : writer.Segments()) {
      if (!seg.dependent && seg.address > 0) ++independent;
      h265w::SliceSyntax segmentHeader = header(s, seg, independent);
      segmentHeader.slice_data.assign(data.begin() + static_cast<std::ptrdiff_t>(seg.begin),
                                      data.begin() + static_cast<std::ptrdiff_t>(seg.end));
      units.push_back(h265w::WriteSlice(segmentHeader, setup.sps, setup.pps));
    }
    std::vector<uint8_t> au;
    for (const std::vector<uint8_t>& u : units) h265w::Append(au, u);
    if (poc == 0) out.firstUnits = units;
    h265w::RefPicture pic = ref.Output();
    pic.poc = ref.recon.poc;
    pic.col = ref.recon.col;
    out.expected.push_back(pic);
    out.accessUnits.push_back(au);
  }
  return out;
}

// The samples of an output picture, row by row (empty without a picture).
inline std::vector<uint8_t> OutputSamples(const IQZ265D_OutArgs& out) {
  std::vector<uint8_t> s;
  if (out.uiDecodeStatus != 0) return s;
  const uint8_t* planes[3] = {out.pY, out.pU, out.pV};
  const uint32_t strides[3] = {out.uiYStride, out.uiUVStride, out.uiUVStride};
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = c == 0 ? out.uiWidth : out.uiWidth / 2;
    const uint32_t h = c == 0 ? out.uiHeight : out.uiHeight / 2;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = planes[c] + static_cast<size_t>(y) * strides[c];
      s.insert(s.end(), row, row + w);
    }
  }
  return s;
}

// Decodes segmented streams with the real slice data on either thread type
// (pictures up to 128x128).
class SegmentedStreamTest : public DecoderTest {
 protected:
  struct Decoded {
    std::vector<uint32_t> codes;
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::string> referenceDiffs;
    uint32_t rowTaskPictures = 0;  // pictures of several segments the row tasks took
  };

  static IQZ265D_InitParam Param(int threaded) {
    IQZ265D_InitParam p = DefaultParam();
    p.iMaxWidth = 128;
    p.iMaxHeight = 128;
    p.eThreadType = threaded != 0 ? IH265D_MULTI_THREAD : IH265D_SINGLE_THREAD;
    return p;
  }

  Decoded DecodeStream(int threaded, const SegmentedStream& stream) {
    Decoded d;
    if (Create(Param(threaded), false) != QZ265D_OK) {
      ADD_FAILURE() << "the decoder was not created";
      return d;
    }
    for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
      const DecodeResult r = Decode(stream.accessUnits[i]);
      d.codes.push_back(r.code);
      d.pictures.push_back(OutputSamples(r.out));
      d.referenceDiffs.push_back(CompareWithReference(r.out, stream.expected[i]));
    }
    d.rowTaskPictures = Obj()->pool.multiSlicePictures;
    IQZ265D_Delete(handle_);
    handle_ = nullptr;
    return d;
  }
};

}  // namespace qz265d_test

#endif  // CODECS_H265_DECODER_TESTS_QZ265D_RECON_HARNESS_H
