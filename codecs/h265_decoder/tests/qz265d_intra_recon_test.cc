// Intra pictures written by the test's CTU writer decode to the samples the
// test's reference reconstruction computes: coding trees, every intra mode,
// residuals with and without transform skip and sign hiding, transquant
// bypass, PCM, QP deltas, constrained intra prediction, and the in-loop
// filters on top.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/tests/qz265d_recon_harness.h"

namespace {

using qz265d_test::CompareWithReference;
using qz265d_test::DecoderTest;
using qz265d_test::ReconSetup;

// One decoder handle, made by each test's Create call, serves the pictures decoded here. A loop
// over seeds therefore sends new parameter sets and a new key picture into a decoder that still
// holds state from the previous one.
class IntraReconTest : public DecoderTest {
 protected:
  // Decodes one key picture with random CTUs and compares it; answers the
  // first difference (empty when equal).
  // The picture carries a picture hash SEI (MD5, CRC, checksum in turn),
  // which is checked against the output as well.
  std::string DecodeKeyPicture(const ReconSetup& setup, const h265w::WriterOptions& options,
                               h265w::SliceSyntax slice = h265w::SliceSyntax{}) {
    // Filled by setup.Picture while it writes the slice data, so ref.Output() is meaningful only
    // after that call.
    h265w::Reference ref;
    std::vector<uint8_t> stream = setup.ParameterSets();
    // The seed also picks the hash type: seeds 1, 2, 3 give 1, 2, 0. The larger seeds of the tests
    // below keep this rotation, since 7919 and 104729 both leave 2 when divided by 3 and four
    // steps give 2, 1, 0, 2.
    h265w::Append(stream, setup.Picture(slice, &ref, options, static_cast<int>(options.seed % 3)));
    const qz265d_test::DecodeResult r = Decode(stream);
    if (r.code != QZ265D_OK) {
      return "decode failed with " + std::to_string(r.code) + ": " + qz265d_test::Callbacks::All();
    }
    // The hash check runs first, and its message hides the sample comparison. The reference is
    // consulted only when the output already agrees with the SEI in the stream.
    const std::string hash = qz265d_test::CheckOutputHash(stream, r.out);
    return hash.empty() ? CompareWithReference(r.out, ref.Output()) : hash;
  }
};

TEST_F(IntraReconTest, DcPlanarAndAngularBlocksWithoutResidual) {
  ASSERT_EQ(Create(qz265d_test::DefaultParam(), false), QZ265D_OK);
  ReconSetup setup;
  h265w::WriterOptions o;
  // With no coded residual, a difference points at the prediction or at the parsing of modes and
  // splits, not at the inverse transform.
  o.cbf = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    o.seed = seed;
    EXPECT_EQ(DecodeKeyPicture(setup, o), "") << "seed " << seed;
  }
}

TEST_F(IntraReconTest, RandomCodingTreesWithResiduals) {
  ASSERT_EQ(Create(qz265d_test::DefaultParam(), false), QZ265D_OK);
  ReconSetup setup;
  h265w::WriterOptions o;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    o.seed = seed;
    EXPECT_EQ(DecodeKeyPicture(setup, o), "") << "seed " << seed;
  }
}

// The apply member is a plain function pointer, so the lambdas in the table can capture nothing
// and reach the stream's settings only through their arguments.
struct ToolCase {
  const char* name;
  void (*apply)(ReconSetup* setup, h265w::WriterOptions* options, h265w::SliceSyntax* slice);
};

// Some entries read o->seed, so the seed must be set before apply runs. It is the loop counter
// times the odd number 7919, which keeps the counter's parity: counters 1 and 3 take the odd
// branch of a "seed & 1" choice, 2 and 4 the even one.
const ToolCase kToolCases[] = {
    {"32x32 CTBs, 32x32 transforms", [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       // Sizes are counted in doublings from the minimum: 8 << 2 gives 32x32 CTBs and 4 << 3 gives
       // 32x32 transforms.
       s->sps.log2_diff_max_min_luma_coding_block_size = 2;
       s->sps.log2_diff_max_min_luma_transform_block_size = 3;
       s->sps.max_transform_hierarchy_depth_intra = 3;
     }},
    {"64x64 CTBs over a picture cut by the CTB grid", [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       // 120 is 64 + 56 and 72 is 64 + 8, so the right CTB column and the bottom row are both cut
       // and coding blocks crossing the edge have to split. Both sizes stay multiples of the 8x8
       // minimum coding block, as the standard requires.
       s->sps.pic_width_in_luma_samples = 120;
       s->sps.pic_height_in_luma_samples = 72;
       s->sps.log2_diff_max_min_luma_coding_block_size = 3;
       s->sps.log2_diff_max_min_luma_transform_block_size = 3;
       s->sps.max_transform_hierarchy_depth_intra = 2;
     }},
    {"strong smoothing off", [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       s->sps.strong_intra_smoothing_enabled_flag = 0;
       // Strong smoothing concerns 32x32 luma blocks only, so the tree has to allow that size for
       // the flag to make a difference.
       s->sps.log2_diff_max_min_luma_coding_block_size = 2;
       s->sps.log2_diff_max_min_luma_transform_block_size = 3;
     }},
    {"transform skip and sign hiding", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->pps.transform_skip_enabled_flag = 1;
       s->pps.sign_data_hiding_enabled_flag = 1;
       o->maxLevel = 12;
     }},
    {"transform skip up to 32x32", [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       s->sps.log2_diff_max_min_luma_coding_block_size = 2;
       s->sps.log2_diff_max_min_luma_transform_block_size = 3;
       s->pps.transform_skip_enabled_flag = 1;
       // The size limit travels in the PPS range extension, which is present only when both this
       // flag and the next are set. The value 3 means 2 + 3 = 5, that is 32x32.
       s->pps.pps_extension_present_flag = 1;
       s->pps.pps_range_extension_flag = 1;
       s->pps.log2_max_transform_skip_block_size_minus2 = 3;
     }},
    {"transquant bypass", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->pps.transquant_bypass_enabled_flag = 1;
       // Bypassed CUs code no transform skip flag and hide no signs even when the PPS enables both
       // tools. Turning them on checks that parsing changes from CU to CU.
       s->pps.transform_skip_enabled_flag = 1;
       s->pps.sign_data_hiding_enabled_flag = 1;
       o->bypass = 50;
     }},
    {"large levels at low and high QP", [](ReconSetup*, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       o->bigLevel = 30;
       o->maxLevel = 40;
       // On a base QP of 26 these deltas reach 51 for odd seeds and 0 for even ones, the two ends
       // of the 8-bit QP range.
       sl->slice_qp_delta = (o->seed & 1) != 0 ? 25 : -26;
     }},
    {"QP deltas in 8x8 quantization groups", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->sps.log2_diff_max_min_luma_coding_block_size = 2;
       s->pps.cu_qp_delta_enabled_flag = 1;
       // Depth 2 divides the 32x32 CTB into 8x8 groups. The depth may not exceed the coding block
       // size difference, so the line that sets that difference to 2 is needed too.
       s->pps.diff_cu_qp_delta_depth = 2;
       // The Cb and Cr offsets differ in size and sign, so mixing up the two planes would change
       // the chroma output.
       s->pps.pps_cb_qp_offset = 3;
       s->pps.pps_cr_qp_offset = -4;
       o->qpDelta = 70;
       o->maxQpDelta = 26;
     }},
    {"QP deltas per CTB", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->pps.cu_qp_delta_enabled_flag = 1;
       o->qpDelta = 60;
     }},
    {"PCM of 8 and 7 bits", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax*) {
       s->sps.pcm_enabled_flag = 1;
       // Odd seeds code 8-bit luma and even seeds 7-bit luma, whose samples are shifted left by
       // one in an 8-bit picture. Chroma has 4 + 1 = 5 bits and is shifted by three.
       s->sps.pcm_sample_bit_depth_luma_minus1 = (o->seed & 1) != 0 ? 7 : 6;
       s->sps.pcm_sample_bit_depth_chroma_minus1 = 4;
       s->sps.log2_diff_max_min_pcm_luma_coding_block_size = 1;
       o->pcm = 40;
     }},
    {"constrained intra prediction", [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       // In a key picture the neighbours are intra coded themselves, so the flag must not take any
       // of them away from prediction.
       s->pps.constrained_intra_pred_flag = 1;
     }},
    {"wavefront substreams", [](ReconSetup* s, h265w::WriterOptions*, h265w::SliceSyntax*) {
       s->pps.entropy_coding_sync_enabled_flag = 1;
       // A width of 96 exceeds the 64 tested in the loop below, so this case runs on a decoder
       // created anew for larger pictures.
       s->sps.pic_width_in_luma_samples = 96;
     }},
    {"deblocking with offsets", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       // A slice may carry its own deblocking offsets only if the PPS permits the override, so
       // this flag goes together with the slice's override flag.
       s->pps.deblocking_filter_override_enabled_flag = 1;
       sl->deblocking_filter_override_flag = 1;
       // The remainder 0 to 12 maps onto the legal range of -6 to 6, with the tc offset running
       // the opposite way. The four seeds leave 2, 4, 6 and 8, which gives beta offsets of -4, -2,
       // 0, 2 and tc offsets of 4, 2, 0, -2.
       sl->slice_beta_offset_div2 = static_cast<int32_t>(o->seed % 13) - 6;
       sl->slice_tc_offset_div2 = 6 - static_cast<int32_t>(o->seed % 13);
       // The deblocking thresholds grow with QP and are zero at low QP, so the slice QP is raised
       // to give the filter something to do.
       sl->slice_qp_delta = 12;
     }},
    {"deblocking of PCM and bypass CUs", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       s->sps.pcm_enabled_flag = 1;
       // Odd seeds keep PCM samples out of deblocking and even seeds filter them. Bypass CUs stay
       // unfiltered either way, so the two exemptions are told apart.
       s->sps.pcm_loop_filter_disabled_flag = (o->seed & 1) != 0 ? 1 : 0;
       s->pps.transquant_bypass_enabled_flag = 1;
       o->pcm = 30;
       o->bypass = 30;
       sl->slice_qp_delta = 14;
     }},
    {"SAO band and edge offsets", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->sps.sample_adaptive_offset_enabled_flag = 1;
       sl->slice_sao_luma_flag = 1;
       sl->slice_sao_chroma_flag = (o->seed & 1) != 0 ? 1 : 0;
       o->sao = 80;
     }},
    {"deblocking and SAO with 32x32 CTBs", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->sps.pic_width_in_luma_samples = 96;
       // 80 is 32 + 32 + 16, so the last CTB row is half a CTB high and both filters meet a cut
       // row.
       s->sps.pic_height_in_luma_samples = 80;
       s->sps.log2_diff_max_min_luma_coding_block_size = 2;
       s->sps.sample_adaptive_offset_enabled_flag = 1;
       // SAO works on deblocked samples, so having both filters on also checks their order.
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       s->pps.cu_qp_delta_enabled_flag = 1;
       sl->slice_sao_luma_flag = 1;
       sl->slice_sao_chroma_flag = 1;
       sl->slice_qp_delta = 10;
       o->qpDelta = 50;
       o->sao = 80;
     }},
    {"SAO with PCM left unfiltered", [](ReconSetup* s, h265w::WriterOptions* o, h265w::SliceSyntax* sl) {
       s->sps.sample_adaptive_offset_enabled_flag = 1;
       s->sps.pcm_enabled_flag = 1;
       s->sps.pcm_loop_filter_disabled_flag = 1;
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       sl->slice_sao_luma_flag = 1;
       sl->slice_sao_chroma_flag = 1;
       o->pcm = 40;
       o->sao = 90;
     }},
};

TEST_F(IntraReconTest, EveryToolMatchesTheReference) {
  ASSERT_EQ(Create(qz265d_test::DefaultParam(), false), QZ265D_OK);
  for (const ToolCase& c : kToolCases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      ReconSetup setup;
      h265w::WriterOptions o;
      o.seed = seed * 7919;
      h265w::SliceSyntax slice;
      // Setup, options and slice are built afresh for each seed, so the switches of one case do
      // not leak into the next.
      c.apply(&setup, &o, &slice);
      // The 120x72 case is the first to come here. Nothing goes back to the default limits, so
      // later cases also run on a 128x128 decoder. The old handle is deleted and cleared before
      // Create, so that a failed creation leaves no pointer to a deleted decoder.
      if (setup.sps.pic_width_in_luma_samples > 64 || setup.sps.pic_height_in_luma_samples > 64) {
        IQZ265D_Delete(handle_);
        handle_ = nullptr;
        IQZ265D_InitParam p = qz265d_test::DefaultParam();
        p.iMaxWidth = 128;
        p.iMaxHeight = 128;
        ASSERT_EQ(Create(p, false), QZ265D_OK);
      }
      EXPECT_EQ(DecodeKeyPicture(setup, o, slice), "") << c.name << ", seed " << o.seed;
    }
  }
}

// Palette CUs of every size the tree allows, with and without escapes,
// predictor reuse across CUs, initialisers from the SPS or the PPS, QP
// deltas for escapes and transquant bypass.
// The harness's picture hashes: MD5 against its published test vectors,
// and every hash type telling a changed sample apart.
TEST(PictureHashSei, HashesMatchKnownValuesAndSeeOneChangedSample) {
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  const std::vector<uint8_t> md5 = h265w::hash_detail::Md5(abc);
  const std::vector<uint8_t> want = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                     0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  EXPECT_EQ(md5, want) << "MD5 of \"abc\" is wrong";
  EXPECT_EQ(h265w::hash_detail::Md5({}).front(), 0xd4) << "MD5 of the empty message is wrong";
  std::vector<uint8_t> samples(48 * 32);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int type = 0; type < 3; ++type) {
    // The three views share one buffer with a stride of 48: luma is all 48x32 samples, the chroma
    // planes are the left and right halves of the top 16 rows.
    const h265w::PlaneView planes[3] = {{samples.data(), 48, 48, 32}, {samples.data(), 48, 24, 16},
                                        {samples.data() + 24, 48, 24, 16}};
    const std::vector<uint8_t> sei = h265w::WritePictureHashSei(static_cast<h265w::PictureHashType>(type), planes);
    EXPECT_EQ(h265w::CheckPictureHash(sei, planes), "") << "type " << type;
    // Column 47 of row 20 lies below the chroma rows, so only the luma hash can notice it. The
    // views point into the buffer and see the change at once; the same XOR afterwards restores the
    // sample for the next hash type.
    samples[47 * 1 + 20 * 48] ^= 1;  // a luma sample outside both chroma views
    EXPECT_NE(h265w::CheckPictureHash(sei, planes), "") << "type " << type << " missed a changed sample";
    samples[47 * 1 + 20 * 48] ^= 1;
  }
}

struct PaletteCase {
  const char* name;
  void (*apply)(ReconSetup* setup, h265w::WriterOptions* options);
};

// Each palette case calls this first and then changes single values, since a later call would
// overwrite them. The predictor holds up to 63 + 65 = 128 entries.
void EnablePalette(ReconSetup* s) {
  s->sps.sps_extension_present_flag = 1;
  s->sps.sps_scc_extension_flag = 1;
  s->sps.palette_mode_enabled_flag = 1;
  s->sps.palette_max_size = 63;
  s->sps.delta_palette_max_predictor_size = 65;
  // CTBs and transforms both reach 32x32, which lets palette CUs grow to that size as well.
  s->sps.log2_diff_max_min_luma_coding_block_size = 2;
  s->sps.log2_diff_max_min_luma_transform_block_size = 3;
}

const PaletteCase kPaletteCases[] = {
    {"palette CUs with escapes", [](ReconSetup* s, h265w::WriterOptions* o) {
       EnablePalette(s);
       o->palette = 60;
     }},
    {"small palettes and predictor initialisers in the SPS", [](ReconSetup* s, h265w::WriterOptions* o) {
       EnablePalette(s);
       s->sps.palette_max_size = 4;
       // The predictor now holds 4 + 3 = 7 entries, exactly the number of initialisers pushed per
       // component below. Raising that loop's bound means raising these sizes too.
       s->sps.delta_palette_max_predictor_size = 3;
       s->sps.sps_palette_predictor_initializers_present_flag = 1;
       for (int c = 0; c < 3; ++c) {
         for (uint32_t i = 0; i < 7; ++i) s->sps.palette_initializers[c].push_back((i * 37 + 11 * c) & 0xFF);
       }
       o->palette = 70;
     }},
    {"predictor initialisers in the PPS", [](ReconSetup* s, h265w::WriterOptions* o) {
       EnablePalette(s);
       s->pps.pps_extension_present_flag = 1;
       s->pps.pps_scc_extension_flag = 1;
       s->pps.pps_palette_predictor_initializers_present_flag = 1;
       for (int c = 0; c < 3; ++c) {
         // The mask matters for the first entry: with i = 0 and c = 2 the sum is 257, which is
         // stored as 1. At i = 19 the value is still 84 + c, so the unsigned subtraction does not
         // wrap.
         for (uint32_t i = 0; i < 20; ++i) s->pps.palette_initializers[c].push_back((255 - i * 9 + c) & 0xFF);
       }
       o->palette = 60;
     }},
    {"escape QP deltas, bypass CUs and the in-loop filters", [](ReconSetup* s, h265w::WriterOptions* o) {
       EnablePalette(s);
       // Escape samples are scaled by the QP in ordinary CUs but coded as they are in bypass CUs,
       // so a QP delta must affect only the former.
       s->pps.cu_qp_delta_enabled_flag = 1;
       s->pps.transquant_bypass_enabled_flag = 1;
       s->pps.pps_deblocking_filter_disabled_flag = 0;
       o->palette = 60;
       o->qpDelta = 60;
       o->bypass = 30;
     }},
    {"palette in wavefront rows", [](ReconSetup* s, h265w::WriterOptions* o) {
       EnablePalette(s);
       // At the start of a CTB row the palette predictor is restored along with the contexts, so a
       // decoder that carried it over from the end of the previous row would differ here.
       s->pps.entropy_coding_sync_enabled_flag = 1;
       o->palette = 60;
     }},
};

TEST_F(IntraReconTest, PaletteCusMatchTheReference) {
  IQZ265D_InitParam p = qz265d_test::DefaultParam();
  p.bSccEnable = 1;
  ASSERT_EQ(Create(p, false), QZ265D_OK);
  for (const PaletteCase& c : kPaletteCases) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      ReconSetup setup;
      h265w::WriterOptions o;
      o.seed = seed * 104729;
      c.apply(&setup, &o);
      EXPECT_EQ(DecodeKeyPicture(setup, o), "") << c.name << ", seed " << o.seed;
    }
  }
}

}  // namespace
