// Whole streams decoded twice, once with the plain kernel table and once
// with the NEON entries filled in (SIMDe's emulation where the processor has
// no NEON), give identical pictures: intra pictures with every prediction
// mode, residuals of every transform size, transform skip up to 32x32, large
// levels, scaling lists, PCM, deblocking and SAO, and P pictures with inter
// residuals on top. The pictures must also match the writer's reference
// where it models the tools.
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_kernel_table.h"
#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"

namespace qz265d_neon_stream_test {

using qz265d_test::DecoderTest;
using qz265d_test::ReconSetup;

// Entry i of both lists belongs to the same picture, because CompareTables indexes `references`
// with the index of the decoded picture. A test therefore pushes to both lists once per access
// unit, in decoding order.
struct Stream {
  std::vector<std::vector<uint8_t>> accessUnits;
  std::vector<h265w::RefPicture> references;  // the writer's reconstruction per access unit
};

// The decoded pictures of a stream, each plane packed without margins.
struct Decoded {
  // One entry per access unit, holding Y, then U, then V. A 128x96 picture packs to 12288 + 3072 +
  // 3072 = 18432 bytes.
  std::vector<std::vector<uint8_t>> pictures;
  // Empty when every access unit decoded. Otherwise it names the step that failed, and `pictures`
  // holds only what came before it.
  std::string failure;
};

class NeonStreamTest : public DecoderTest {
 protected:
  Decoded DecodeWithTable(const Stream& stream, bool neon, IQZ265D_InitParam param) {
    Decoded result;
    // Each run starts from a new decoder, so no parameter sets or reference pictures carry over
    // from the run with the other table. The handle is cleared at once so that a failing Create
    // does not leave it pointing at a deleted decoder.
    if (handle_ != nullptr) {
      IQZ265D_Delete(handle_);
      handle_ = nullptr;
    }
    if (Create(param, false) != QZ265D_OK) {
      result.failure = "create failed";
      return result;
    }
    // The table is read only while decoding, so it may be replaced between
    // Create and the first access unit.
    QZ265D_FillKernelTablePlain(&Obj()->kernels);
    // The NEON fill goes on top of the plain one, so a kernel without a NEON entry keeps its plain
    // version and the table has no gaps.
    if (neon) {
      QZ265D_FillKernelTableNeon(&Obj()->kernels);
    }
    for (size_t i = 0; i < stream.accessUnits.size(); ++i) {
      const qz265d_test::DecodeResult r = Decode(stream.accessUnits[i]);
      // The return code and the output status must both be good. This also keeps picture i and
      // access unit i in step, since a call that delivers no usable picture ends the run.
      if (r.code != QZ265D_OK || r.out.uiDecodeStatus != 0) {
        result.failure = "access unit " + std::to_string(i) + " failed with " + std::to_string(r.code);
        return result;
      }
      // The samples are copied out because the comparison happens after this decoder is gone: the
      // second run deletes the handle of the first.
      std::vector<uint8_t> planes;
      const uint8_t* base[3] = {r.out.pY, r.out.pU, r.out.pV};
      const uint32_t strides[3] = {r.out.uiYStride, r.out.uiUVStride, r.out.uiUVStride};
      for (int c = 0; c < 3; ++c) {
        // Chroma planes have half the luma width and height (4:2:0), so 128x96 luma comes with
        // 64x48 chroma.
        const uint32_t w = c == 0 ? r.out.uiWidth : r.out.uiWidth / 2;
        const uint32_t h = c == 0 ? r.out.uiHeight : r.out.uiHeight / 2;
        for (uint32_t y = 0; y < h; ++y) {
          // Rows start a stride apart but only `w` bytes of each are taken, so padding beyond the
          // picture edge cannot cause a difference.
          planes.insert(planes.end(), base[c] + static_cast<size_t>(y) * strides[c],
                        base[c] + static_cast<size_t>(y) * strides[c] + w);
        }
      }
      result.pictures.push_back(std::move(planes));
    }
    return result;
  }

  // Decodes with both tables and compares: an empty string when the NEON
  // decoder's pictures equal the plain decoder's (and the reference's when
  // `checkReference`).
  std::string CompareTables(const Stream& stream, IQZ265D_InitParam param, bool checkReference) {
    const Decoded plain = DecodeWithTable(stream, false, param);
    if (!plain.failure.empty()) {
      return "plain table: " + plain.failure;
    }
    // The plain run comes first, so a stream that neither table can decode is reported as a plain
    // failure and not blamed on the NEON kernels.
    const Decoded neon = DecodeWithTable(stream, true, param);
    if (!neon.failure.empty()) {
      return "NEON table: " + neon.failure;
    }
    // Both runs got through every access unit, so both hold the same number of pictures and one
    // index serves for the two.
    for (size_t i = 0; i < plain.pictures.size(); ++i) {
      const std::vector<uint8_t>& a = plain.pictures[i];
      const std::vector<uint8_t>& b = neon.pictures[i];
      if (a.size() != b.size()) {
        return "picture " + std::to_string(i) + " differs in size";
      }
      for (size_t k = 0; k < a.size(); ++k) {
        // Only the first difference is reported. The index counts through the packed planes: in a
        // 128x96 picture, 12287 is the last luma sample and 12288 the first of U.
        if (a[k] != b[k]) {
          return "picture " + std::to_string(i) + " differs at packed sample " + std::to_string(k) + ": plain " +
                 std::to_string(a[k]) + ", NEON " + std::to_string(b[k]);
        }
      }
      // At this point both decoders agree on the picture, so comparing the NEON one with the
      // reference covers the plain one too.
      if (checkReference) {
        std::vector<uint8_t> want;
        const h265w::RefPicture& ref = stream.references[i];
        for (int c = 0; c < 3; ++c) {
          // The reference is packed in the same order, Y, U, V, taking W * H samples from the
          // start of each plane.
          want.insert(want.end(), ref.plane[c].begin(), ref.plane[c].begin() + ref.W(c) * ref.H(c));
        }
        if (want != b) {
          return "picture " + std::to_string(i) + " differs from the writer's reference";
        }
      }
    }
    return "";
  }
};

// One size serves as limit for both dimensions; 128 holds the 128x96 pictures as well as the case
// that shrinks to 120x72.
IQZ265D_InitParam Param(int32_t size) {
  IQZ265D_InitParam p = qz265d_test::DefaultParam();
  p.iMaxWidth = size;
  p.iMaxHeight = size;
  return p;
}

// One row of the intra test. `apply` runs after the common sizes and the seed are set and before
// anything is written, so it can override the sizes and choose values from the seed.
struct ToolCase {
  const char* name;
  // When false, only the two tables are compared with each other and the writer's reference is
  // ignored.
  bool referenceModelsIt;
  void (*apply)(ReconSetup* setup, h265w::WriterOptions* options, h265w::SliceSyntax* slice);
};

// Larger CTBs and transforms are on in every case (32x32 CTBs and
// transforms unless the case says otherwise).
const ToolCase kToolCases[] = {
    {"residuals of every size", true, [](ReconSetup*, h265w::WriterOptions* o, h265w::SliceSyntax*) { o->cbf = 80; }},
    {"every prediction mode without residual", true,
     [](ReconSetup*, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       // With no residual the output is the bare prediction, so a difference points at the
       // prediction kernels.
       o->cbf = 0;
       // The remainder keeps the mode within 0 to 34, the HEVC intra modes. The seeds 104729,
       // 209458 and 314187 give modes 9, 18 and 27.
       o->fixedIntraMode = static_cast<int>(o->seed % 35);
     }},
    {"strong smoothing off, no boundary filters", true,
     [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) { s->sps.strong_intra_smoothing_enabled_flag = 0; }},
    {"large levels at low and high QP", true, [](ReconSetup*, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       o->bigLevel = 40;
       o->maxLevel = 60;
       // Odd seeds take the high QP and even ones the low. With init_qp_minus26 at 0 the slice QP
       // is 26 + 25 = 51 or 26 - 26 = 0, the two ends of the 8-bit range.
       sl->slice_qp_delta = (o->seed & 1) != 0 ? 25 : -26;
     }},
    {"transform skip up to 32x32", true, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->pps.transform_skip_enabled_flag = 1;
       s->pps.sign_data_hiding_enabled_flag = 1;
       // The size limit for transform skip is part of the PPS range extension, so both extension
       // flags must be set for it to be sent. The value 3 means log2 size 3 + 2 = 5, hence 32x32.
       s->pps.pps_extension_present_flag = 1;
       s->pps.pps_range_extension_flag = 1;
       s->pps.log2_max_transform_skip_block_size_minus2 = 3;
       o->transformSkip = 60;
       o->maxLevel = 12;
     }},
    {"transquant bypass and PCM", true, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->pps.transquant_bypass_enabled_flag = 1;
       s->sps.pcm_enabled_flag = 1;
       s->sps.log2_diff_max_min_pcm_luma_coding_block_size = 1;
       o->bypass = 30;
       o->pcm = 20;
     }},
    {"deblocking and SAO", true, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->sps.sample_adaptive_offset_enabled_flag = 1;
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       // The SPS flag only permits SAO; each slice switches it on separately for luma and chroma.
       sl->slice_sao_luma_flag = 1;
       sl->slice_sao_chroma_flag = 1;
       // A higher QP raises the deblocking thresholds, so more edges are filtered.
       sl->slice_qp_delta = 10;
       o->sao = 90;
     }},
    {"SAO over a picture cut by the CTB grid", true, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       // With 32x32 CTBs, 120x72 gives four columns and three rows, the last column 24 samples
       // wide and the last row 8 high. SAO then has to stop inside a CTB.
       s->sps.pic_width_in_luma_samples = 120;
       s->sps.pic_height_in_luma_samples = 72;
       s->sps.sample_adaptive_offset_enabled_flag = 1;
       sl->slice_sao_luma_flag = 1;
       sl->slice_sao_chroma_flag = 1;
       o->sao = 90;
     }},
    {"constrained intra prediction", true,
     [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) { s->pps.constrained_intra_pred_flag = 1; }},
    // The writer's reference does not model scaling lists; the two tables
    // must still agree.
    {"scaling lists", false, [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->sps.scaling_list_enabled_flag = 1;
       // Without this flag the enabled scaling would use the default lists in place of the
       // explicit ones.
       s->sps.sps_scaling_list_data_present_flag = 1;
       s->sps.scaling_list = h265w::ExplicitScalingLists(o->seed);
       o->maxLevel = 20;
     }},
};

TEST_F(NeonStreamTest, IntraPicturesDecodeIdenticallyWithEitherTable) {
  for (const ToolCase& c : kToolCases) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      ReconSetup setup(128, 96);
      setup.sps.log2_diff_max_min_luma_coding_block_size = 2;
      setup.sps.log2_diff_max_min_luma_transform_block_size = 3;
      // Three splits lead from a 32x32 transform down to 4x4, the deepest hierarchy these CTB and
      // transform sizes allow.
      setup.sps.max_transform_hierarchy_depth_intra = 3;
      h265w::WriterOptions o;
      // The factor is odd, so the product keeps the parity of `seed` and the QP case gets both of
      // its branches.
      o.seed = seed * 104729;
      h265w::SliceSyntax slice;
      c.apply(&setup, &o, &slice);
      Stream stream;
      h265w::Reference ref;
      // The parameter sets are serialised here, so a change to the SPS or PPS has to be made
      // before this line.
      std::vector<uint8_t> au = setup.ParameterSets();
      h265w::Append(au, setup.Picture(slice, &ref, o));
      stream.accessUnits.push_back(au);
      stream.references.push_back(ref.Output());
      // EXPECT lets the remaining seeds and cases run after a mismatch, and the returned text
      // shows up as the difference from the empty string.
      EXPECT_EQ(CompareTables(stream, Param(128), c.referenceModelsIt), "") << c.name << ", seed " << o.seed;
    }
  }
}

TEST_F(NeonStreamTest, PPicturesWithResidualsDecodeIdenticallyWithEitherTable) {
  ReconSetup setup(64, 64);
  setup.sps.log2_diff_max_min_luma_coding_block_size = 2;
  setup.sps.log2_diff_max_min_luma_transform_block_size = 3;
  setup.sps.sample_adaptive_offset_enabled_flag = 1;
  setup.pps.pps_deblocking_filter_disabled_flag = 0;
  Stream stream;
  // A deque keeps its elements in place on push_back, so the pointers handed to `refList` stay
  // valid as pictures are added.
  std::deque<h265w::RefPicture> outputs;
  for (uint32_t poc = 0; poc <= 3; ++poc) {
    h265w::SliceSyntax slice;
    h265w::WriterOptions o;
    o.seed = 31 + poc * 977;
    o.cbf = 80;
    o.sao = 70;
    slice.slice_sao_luma_flag = 1;
    slice.slice_sao_chroma_flag = 1;
    h265w::Reference ref;
    if (poc > 0) {
      // NAL type 1 is a trailing picture that may be referenced, and slice type 1 is P. POC 0
      // keeps the defaults and starts the chain.
      slice.nal_unit_type = 1;
      slice.slice_type = 1;
      slice.slice_pic_order_cnt_lsb = poc;
      o.intra = 30;
      // Each P picture predicts from the one just before it, so an error in one picture also
      // spreads to later ones.
      ref.refList[0].push_back(&outputs.back());
    }
    ref.recon.poc = static_cast<int>(poc);
    h265w::CtuWriter writer(setup.sps, setup.pps, slice, &ref, o);
    std::vector<uint32_t> entries;
    // The slice data is coded first because the header carries its entry points; WriteSlice can
    // only run once both are filled in.
    slice.slice_data = writer.WritePicture(&entries);
    slice.entry_point_offset_minus1 = entries;
    // Entry points are written with 15 + 1 = 16 bits each.
    slice.offset_len_minus1 = 15;
    ASSERT_FALSE(writer.Failed()) << "the writer found no valid motion for POC " << poc;
    // Only the first access unit carries parameter sets; the later ones rely on the decoder
    // keeping them.
    std::vector<uint8_t> au = poc == 0 ? setup.ParameterSets() : std::vector<uint8_t>{};
    h265w::Append(au, h265w::WriteSlice(slice, setup.sps, setup.pps));
    h265w::RefPicture out = ref.Output();
    // This picture becomes the reference of the next one, so it takes over the POC and `col` of
    // the reconstruction and is marked short-term.
    out.poc = ref.recon.poc;
    out.col = ref.recon.col;
    out.longTerm = false;
    outputs.push_back(out);
    stream.accessUnits.push_back(au);
    stream.references.push_back(out);
  }
  EXPECT_EQ(CompareTables(stream, Param(64), true), "");
}

}  // namespace qz265d_neon_stream_test
