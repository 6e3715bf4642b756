// CAVLC pictures with real macroblock content, checked against the model
// of testing/stream_model.h that rebuilds the same syntax with the
// standard's equations; and the decoder's memory on the picture path.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"
#include "codecs/h264_decoder/testing/stream_model.h"
#include "support/testing/alloc_counter.h"

namespace {

using h264_test::StreamModel;

// Decodes generated pictures with one group of coding tools at a time and compares the samples
// with those StreamModel rebuilt. Each Run helper sends an SPS and then a PPS, switches the same
// tools on in the model, and takes pictures strictly in order, because P pictures predict from
// decoded ones. Parameter sets and model switches must agree, or the two sides would describe
// different streams. Comparisons stop at the first mismatch, before the error spreads through
// prediction. The last test compares no samples and counts allocations instead.
class CavlcStreamTest : public ::testing::TestWithParam<uint32_t> {};

// The PPS keeps its defaults and Picture() gets no entropy argument, which makes these CAVLC
// streams. Deblocking is a separate switch, so a failure in the deblocked run alone points at the
// loop filter.
void RunCavlcStreamTest(uint32_t seed, bool deblock) {
  const int wm = 4, hm = 3;
  h264_test::Harness h;
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.profile_idc = 77;
  h264_test::PpsParams pps;
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  StreamModel model(wm, hm, seed);
  if (deblock) model.EnableDeblocking();
  for (int f = 0; f < 4; ++f) {
    const std::vector<uint8_t> unit = model.Picture(f == 0, f);
    const uint32_t ret = h.Decode(unit);
    // Prints the third and second entries from the end of the log, each only if the list is long
    // enough, since the unsigned index would wrap around.
    ASSERT_EQ(ret, IQZ264D_OK) << "picture " << f << " seed " << seed << ": "
                               << (h.state().logs.size() < 3 ? "" : h.state().logs[h.state().logs.size() - 3])
                               << (h.state().logs.size() < 2 ? "" : h.state().logs[h.state().logs.size() - 2]);
    ASSERT_EQ(h.out().iPicReady, 1) << "picture " << f;
    const auto& pic = model.Current();
    const std::vector<uint8_t> luma = h.Luma();
    for (size_t i = 0; i < luma.size(); ++i) {
      ASSERT_EQ(luma[i], pic.y[i]) << "picture " << f << " luma x " << i % pic.w << " y " << i / pic.w
                                   << " (macroblock " << (i / pic.w / 16) * wm + (i % pic.w) / 16
                                   << ") seed " << seed;
    }
    // Comparing whole vectors checks the plane size along with the samples.
    ASSERT_EQ(h.Cb(), pic.u) << "picture " << f << " Cb seed " << seed;
    ASSERT_EQ(h.Cr(), pic.v) << "picture " << f << " Cr seed " << seed;
  }
}

TEST_P(CavlcStreamTest, DecoderMatchesTheModel) { RunCavlcStreamTest(GetParam(), false); }

TEST_P(CavlcStreamTest, DeblockedPicturesMatchTheModel) { RunCavlcStreamTest(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Seeds, CavlcStreamTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

// Scaling matrices in the SPS: explicit lists, lists copied by the
// fall-back rule, and a list that selects the default matrix.
void RunScalingTest(bool cabac, bool default_intra) {
  const int wm = 4, hm = 3;
  // Holds the matrices the decoder should end up with, in the order in which the SPS sends their
  // entries. The model gets the finished array, so the defaults and copies must be filled in
  // before SetScalingLists.
  int lists[6][16];
  std::mt19937 rng(default_intra ? 77 : 66);
  for (auto& l : lists)
    for (int& v : l) v = 4 + static_cast<int>(rng() % 21);  // scaled levels stay within 16 bits
  static const int kDefaultIntra[16] = {6, 13, 13, 20, 20, 20, 28, 28, 28, 28, 32, 32, 32, 37, 37, 42};
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.profile_idc = 100;
  sps.scaling_matrix = true;
  // Lists 0 to 2 serve intra blocks and 3 to 5 inter blocks, in the order Y, Cb, Cr. Lists 0 and 3
  // are present, so the absent 1 and 4 have an explicit list or the default to copy.
  const bool present[6] = {true, false, true, true, false, true};
  for (int l = 0; l < 6; ++l) {
    sps.list_present[l] = present[l];
    if (!present[l]) continue;
    if (l == 0 && default_intra) {
      // The running value starts at 8, and 8 - 8 = 0 ends the list at once, so a single delta is
      // all that is sent.
      sps.list_deltas[0] = {-8};  // nextScale 0 at the first position: the default
      continue;
    }
    // Entries are sent as differences from the previous one, starting from 8: 10 followed by 7
    // gives 2 and -3. Values from 4 to 24 never reach 0, so no list ends early by accident.
    int last = 8;
    for (int v : lists[l]) {
      sps.list_deltas[l].push_back(v - last);
      last = v;
    }
  }
  // This has to come before the copying below, so that list 1 takes over the default matrix and
  // not the random values it replaces.
  if (default_intra) {
    for (int k = 0; k < 16; ++k) lists[0][k] = kDefaultIntra[k];
  }
  for (int k = 0; k < 16; ++k) {  // absent lists copy the one before
    lists[1][k] = lists[0][k];
    lists[4][k] = lists[3][k];
  }
  h264_test::Harness h;
  h264_test::PpsParams pps;
  pps.cabac = cabac;
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  StreamModel model(wm, hm, 5);
  model.SetScalingLists(lists);
  model.SetMaxLevel(12);
  model.EnableDeblocking();
  // The IDR picture can use only the intra lists; the P pictures after it give the inter lists a
  // chance to matter.
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(h.Decode(model.Picture(f == 0, f, cabac)), IQZ264D_OK) << "picture " << f;
    const std::vector<uint8_t> luma = h.Luma();
    for (size_t i = 0; i < luma.size(); ++i) {
      ASSERT_EQ(luma[i], model.Current().y[i]) << "picture " << f << " luma x " << i % (16 * wm)
                                                << " y " << i / (16 * wm);
    }
    ASSERT_EQ(h.Cb(), model.Current().u) << "picture " << f << " Cb";
    ASSERT_EQ(h.Cr(), model.Current().v) << "picture " << f << " Cr";
  }
}

TEST(ScalingMatrixTest, ExplicitAndCopiedListsCavlc) { RunScalingTest(false, false); }
TEST(ScalingMatrixTest, DefaultIntraListCabac) { RunScalingTest(true, true); }

// High profile with the 8x8 transform: Intra 8x8 prediction with its
// reference filtering, 8x8 residuals (interleaved in CAVLC, category 5 in
// CABAC), the transform size flag and the deblocking of 8x8 blocks.
void RunTransform8x8Test(bool cabac, uint32_t seed) {
  // The standard keeps the 8x8 transform flag in the optional tail of the PPS and allows it only
  // in High profiles, hence profile_idc 100.
  const int wm = 4, hm = 3;
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.profile_idc = 100;
  h264_test::PpsParams pps;
  pps.cabac = cabac;
  pps.extended = true;
  pps.transform_8x8 = true;
  h264_test::Harness h;
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  StreamModel model(wm, hm, seed);
  model.EnableTransform8x8();
  model.EnableDeblocking();
  model.SetMaxLevel(20);
  int intra8x8_blocks = 0;
  for (int f = 0; f < 4; ++f) {
    const uint32_t ret = h.Decode(model.Picture(f == 0, f, cabac));
    // The count comes from the decoder's own statistics and is added up over the whole run, since
    // a single picture may well have no such block.
    intra8x8_blocks += h.out().stMbStat.iIntra8x8Blocks;
    ASSERT_EQ(ret, IQZ264D_OK) << "picture " << f << " seed " << seed << ": "
                               << (h.state().logs.size() < 2 ? "" : h.state().logs[h.state().logs.size() - 2]);
    const std::vector<uint8_t> luma = h.Luma();
    for (size_t i = 0; i < luma.size(); ++i) {
      ASSERT_EQ(luma[i], model.Current().y[i]) << "picture " << f << " seed " << seed << " luma x "
                                                << i % (16 * wm) << " y " << i / (16 * wm);
    }
    ASSERT_EQ(h.Cb(), model.Current().u) << "picture " << f << " Cb";
    ASSERT_EQ(h.Cr(), model.Current().v) << "picture " << f << " Cr";
  }
  // The content is random, so without this check a seed that never chose Intra 8x8 would pass
  // without testing it.
  EXPECT_GT(intra8x8_blocks, 0) << "seed " << seed << " wrote no Intra 8x8 macroblock";
}

TEST(Transform8x8Test, CavlcPicturesMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) RunTransform8x8Test(false, seed);
}

TEST(Transform8x8Test, CabacPicturesMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) RunTransform8x8Test(true, seed);
}

// Partitioned P macroblocks (16x8, 8x16, 8x8 with every sub-partition
// type) over three reference pictures: ref_idx, the directional and median
// vector predictions with not-yet-decoded neighbours, and deblocking
// across different references.
void RunPartitionTest(bool cabac, uint32_t seed, int refs = 3) {
  const int wm = 4, hm = 3;
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.profile_idc = 77;
  // The reference count appears in three places that must agree: frames kept by the SPS, the
  // default index range in the PPS (refs - 1), and the model. For 3 references the values are 3, 2
  // and 3.
  sps.num_ref_frames = refs;
  h264_test::PpsParams pps;
  pps.cabac = cabac;
  pps.num_ref_idx_l0_default_minus1 = refs - 1;
  h264_test::Harness h;
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  StreamModel model(wm, hm, seed);
  model.EnablePartitions(refs);
  model.EnableDeblocking();
  int p8x8 = 0;
  // Picture 1 has a single earlier picture to refer to, and three exist only from picture 3 on, so
  // six pictures leave three with the full set.
  for (int f = 0; f < 6; ++f) {
    const uint32_t ret = h.Decode(model.Picture(f == 0, f, cabac));
    ASSERT_EQ(ret, IQZ264D_OK) << "picture " << f << " seed " << seed << ": "
                               << (h.state().logs.size() < 2 ? "" : h.state().logs[h.state().logs.size() - 2]);
    p8x8 += h.out().stMbStat.iP8x8Parts;
    const std::vector<uint8_t> luma = h.Luma();
    for (size_t i = 0; i < luma.size(); ++i) {
      ASSERT_EQ(luma[i], model.Current().y[i]) << "picture " << f << " seed " << seed << " luma x "
                                                << i % (16 * wm) << " y " << i / (16 * wm);
    }
    ASSERT_EQ(h.Cb(), model.Current().u) << "picture " << f << " Cb";
    ASSERT_EQ(h.Cr(), model.Current().v) << "picture " << f << " Cr";
  }
  // Guards against a run that passes because its random choices never produced an 8x8 partition.
  EXPECT_GT(p8x8, 0) << "seed " << seed << " wrote no P_8x8 macroblock";
}

TEST(PartitionTest, CavlcPicturesMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) RunPartitionTest(false, seed);
}

TEST(PartitionTest, CabacPicturesMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) RunPartitionTest(true, seed);
}

// With two references the CAVLC index is one inverted bit, 1 for index 0 and 0 for index 1. With
// one reference the index can only be 0 and is not sent, so the decoder must assume it without
// reading a bit.
TEST(PartitionTest, OneAndTwoReferencesUseTheShortRefIdxCodes) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    RunPartitionTest(false, seed, 2);  // te(v) of one bit
    RunPartitionTest(true, seed, 2);
    RunPartitionTest(false, seed, 1);  // no ref_idx at all
    RunPartitionTest(true, seed, 1);
  }
}

// Several slices per picture: neighbours in earlier slices are
// unavailable, CABAC restarts per slice, and deblocking follows each
// slice's settings (idc 2 leaves edges towards other slices alone).
void RunSliceTest(bool cabac, uint32_t seed) {
  // Five by three macroblocks give 15 per picture, and an odd width that the other tests do not
  // use.
  const int wm = 5, hm = 3;
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.profile_idc = 77;
  sps.num_ref_frames = 3;
  h264_test::PpsParams pps;
  pps.cabac = cabac;
  pps.num_ref_idx_l0_default_minus1 = 2;
  h264_test::Harness h;
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  StreamModel model(wm, hm, seed);
  model.EnablePartitions(3);
  model.EnableDeblocking();
  model.EnableSlices();
  for (int f = 0; f < 5; ++f) {
    // Each entry is one slice in its own NAL unit, and they are decoded in the order returned.
    const std::vector<std::vector<uint8_t>> units = model.PictureSlices(f == 0, f, cabac);
    for (size_t u = 0; u < units.size(); ++u) {
      ASSERT_EQ(h.Decode(units[u]), IQZ264D_OK) << "picture " << f << " slice " << u << " seed " << seed;
      // A picture is reported once, with its last slice: three slices must give 0, 0, 1, and a
      // picture with one slice gives 1 at once.
      ASSERT_EQ(h.out().iPicReady, u + 1 == units.size() ? 1 : 0) << "picture " << f << " slice " << u;
    }
    // The planes are compared only after the last slice, when the picture is complete and the
    // model's copy describes all of it.
    ASSERT_EQ(h.Luma(), model.Current().y) << "picture " << f << " seed " << seed << " luma";
    ASSERT_EQ(h.Cb(), model.Current().u) << "picture " << f << " Cb";
    ASSERT_EQ(h.Cr(), model.Current().v) << "picture " << f << " Cr";
  }
}

TEST(SliceTest, CavlcSlicesMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) RunSliceTest(false, seed);
}

TEST(SliceTest, CabacSlicesMatchTheModel) {
  for (uint32_t seed = 1; seed <= 6; ++seed) RunSliceTest(true, seed);
}

// Constrained intra prediction: intra macroblocks of P pictures predict
// only from intra neighbours, and inter neighbours give the DC mode to the
// mode prediction.
TEST(ConstrainedIntraTest, PicturesMatchTheModel) {
  for (bool cabac : {false, true}) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      const int wm = 4, hm = 3;
      h264_test::SpsParams sps;
      sps.width_mbs = wm;
      sps.height_mbs = hm;
      sps.profile_idc = 77;
      h264_test::PpsParams pps;
      pps.cabac = cabac;
      // The flag in the PPS and the model's switch go together. If only one side had it, intra
      // macroblocks beside inter ones would be predicted from different samples.
      pps.constrained_intra = true;
      // A new decoder for each combination keeps parameter sets and reference pictures of the
      // previous run out of this one.
      h264_test::Harness h;
      ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
      ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
      StreamModel model(wm, hm, seed + 40);
      model.EnableConstrainedIntra();
      model.EnableDeblocking();
      // The first picture is all intra and cannot show the rule; the four P pictures can place
      // intra and inter macroblocks side by side.
      for (int f = 0; f < 5; ++f) {
        ASSERT_EQ(h.Decode(model.Picture(f == 0, f, cabac)), IQZ264D_OK) << "picture " << f;
        ASSERT_EQ(h.Luma(), model.Current().y) << (cabac ? "CABAC" : "CAVLC") << " picture " << f
                                               << " seed " << seed;
        ASSERT_EQ(h.Cb(), model.Current().u) << "picture " << f;
        ASSERT_EQ(h.Cr(), model.Current().v) << "picture " << f;
      }
    }
  }
}

// The extremes of the QP range: QP 0 (finest scaling) and QP 51 (the
// coarsest, chroma QP 39), with deblocking, 8x8 transforms and partitions.
TEST(QpRangeTest, Qp0AndQp51MatchTheModel) {
  for (int qp : {0, 51}) {
    for (bool cabac : {false, true}) {
      const int wm = 4, hm = 3;
      h264_test::SpsParams sps;
      sps.width_mbs = wm;
      sps.height_mbs = hm;
      sps.profile_idc = 100;
      sps.num_ref_frames = 2;
      h264_test::PpsParams pps;
      pps.cabac = cabac;
      pps.extended = true;
      pps.transform_8x8 = true;
      pps.num_ref_idx_l0_default_minus1 = 1;
      h264_test::Harness h;
      ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
      ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
      // The seeds are 100 and 151, so the two QP runs also differ in content.
      StreamModel model(wm, hm, 100 + qp);
      model.SetQp(qp);
      // The scale doubles every 6 QP steps, so QP 51 has 51 / 6 = 8 doublings, a factor of 256. A
      // level of 40 with the smallest 4x4 factor there, 14, would give 40 * 14 * 256 = 143360, far
      // beyond 16 bits.
      model.SetMaxLevel(qp == 51 ? 1 : 40);  // scaled levels stay within 16 bits
      model.EnablePartitions(2);
      model.EnableTransform8x8();
      model.EnableDeblocking();
      for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(h.Decode(model.Picture(f == 0, f, cabac)), IQZ264D_OK) << "QP " << qp << " picture " << f;
        ASSERT_EQ(h.Luma(), model.Current().y) << "QP " << qp << (cabac ? " CABAC" : " CAVLC") << " picture " << f;
        ASSERT_EQ(h.Cb(), model.Current().u) << "QP " << qp << " picture " << f;
        ASSERT_EQ(h.Cr(), model.Current().v) << "QP " << qp << " picture " << f;
      }
    }
  }
}

// Two counters are watched because memory can come by two routes: through the caller's allocation
// callback, counted by the harness, or straight from the heap, counted by AllocScope.
TEST(DecoderMemoryTest, PicturesAfterTheFirstAllocateNothing) {
  const int wm = 20, hm = 12;
  for (const bool deblock : {false, true}) {
    SCOPED_TRACE(deblock ? "deblocking" : "no deblocking");
    // Each pass starts with a new decoder, so buffers from the run without deblocking cannot hide
    // an allocation that deblocking needs.
    h264_test::Harness h;
    h264_test::SpsParams sps;
    sps.width_mbs = wm;
    sps.height_mbs = hm;
    ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
    ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(h264_test::PpsParams{}))), IQZ264D_OK);
    StreamModel model(wm, hm, 99, false);
    if (deblock) model.EnableDeblocking();
    std::vector<std::vector<uint8_t>> units;
    // All pictures are written before counting starts, because the model and its vectors use the
    // heap themselves.
    for (int f = 0; f < 6; ++f) units.push_back(model.Picture(f == 0, f % 16));
    ASSERT_EQ(h.Decode(units[0]), IQZ264D_OK);
    // The IDR picture and the first P picture may still allocate, for example for buffers set up
    // on first use. Counting begins with the third picture.
    ASSERT_EQ(h.Decode(units[1]), IQZ264D_OK);
    const int64_t before = h.state().allocations;
    // Everything from here to Count() is measured, including the harness and the passing
    // assertions. That is why the planes are not fetched in this loop: Luma() returns a vector,
    // which would be counted.
    rtc_testing::AllocScope scope;
    for (int f = 2; f < 6; ++f) {
      ASSERT_EQ(h.Decode(units[f]), IQZ264D_OK) << "picture " << f;
      ASSERT_EQ(h.out().iPicReady, 1);
    }
    EXPECT_EQ(h.state().allocations, before) << "the decoder asked the caller for memory per picture";
    EXPECT_EQ(scope.Count(), 0u) << "the picture path allocated from the heap";
  }
}

}  // namespace
