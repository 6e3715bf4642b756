// The CABAC engine against an encoder written from the standard's encoding
// process, context initialisation over every slice QP, and whole CABAC
// pictures (I_PCM and skipped macroblocks).
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/interface/iqz264d.h"
#include "codecs/h264_decoder/testing/cabac_test_encoder.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"
#include "codecs/h264_decoder/testing/stream_model.h"

namespace {

using h264_test::BitWriter;
using h264_test::CabacEncoder;

// Decodes arithmetic-coded bins and whole pictures whose right answer is known beforehand. The
// engine test records a list of Bin entries, writes them with CabacEncoder and reads them back in
// the same order; ctx matters only for kind 0. InitialStates gives the encoder the decoder's own
// starting states, so the round trip checks the engine, while a separate test checks the state
// values. The picture tests send an SPS and a PPS through the Harness before any slice, then
// compare the output with hand-written samples or with StreamModel.
struct Bin {
  int kind;  // 0 decision, 1 bypass, 2 terminate
  int ctx;
  int value;
};

// Only the contexts are set up here; the arithmetic engine is not started, as no data is read.
// Callers must pass the same slice type, idc and QP as the slice they write, or encoder and
// decoder start from different states.
std::vector<uint8_t> InitialStates(int slice_type, int idc, int qp) {
  qz264d::CabacDecoder c{};
  qz264d::cabac_init_contexts(&c, slice_type, idc, qp);
  return std::vector<uint8_t>(c.contexts, c.contexts + qz264d::kNumContexts);
}

TEST(CabacEngineTest, DecodesWhatTheStandardEncoderWrote) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 40; ++trial) {
    const int qp = static_cast<int>(rng() % 52);
    // The type alternates and idc cycles through three values, so six trials in a row cover each
    // pairing.
    const int slice_type = trial % 2 == 0 ? qz264d::kSliceI : qz264d::kSliceP;
    const std::vector<uint8_t> states = InitialStates(slice_type, trial % 3, qp);
    std::vector<Bin> bins;
    const int n = 2000 + static_cast<int>(rng() % 3000);
    for (int i = 0; i < n; ++i) {
      // About 70% of the bins are decisions, 27% bypass and 3% terminate.
      const int kind = rng() % 10 < 7 ? 0 : (rng() % 10 < 9 ? 1 : 2);
      const int ctx = static_cast<int>(rng() % 16);  // few contexts, so states adapt
      // Skewed values let contexts move far from their start.
      const int value = kind == 2 ? 0 : (static_cast<int>(rng() % 100) < 80 ? ctx & 1 : 1 - (ctx & 1));
      // Odd contexts see a 1 about four times in five and even ones a 0. Terminate bins stay 0
      // here, because a 1 ends the arithmetic codeword.
      bins.push_back({kind, ctx, value});
    }
    // This closing terminate bin of 1 makes the encoder flush, so it has to be the last one.
    bins.push_back({2, 0, 1});
    BitWriter w;
    CabacEncoder enc(&w, states.data(), qz264d::kNumContexts);
    for (const Bin& b : bins) {
      if (b.kind == 0) enc.Decision(b.ctx, b.value);
      else if (b.kind == 1) enc.Bypass(b.value);
      else enc.Terminate(b.value);
    }
    w.AlignZero();
    std::vector<uint8_t> data = w.Bytes();
    // The padding lets the engine load bytes beyond the data, while the end pointer below still
    // uses the unpadded size from the writer.
    data.resize(data.size() + qz264d::kRbspPadding, 0);
    qz264d::CabacDecoder dec{};
    qz264d::cabac_init_contexts(&dec, slice_type, trial % 3, qp);
    qz264d::cabac_init_engine(&dec, data.data(), data.data() + w.Bytes().size());
    for (size_t i = 0; i < bins.size(); ++i) {
      const Bin& b = bins[i];
      int got;
      if (b.kind == 0) got = qz264d::cabac_decode_decision(&dec, &dec.contexts[b.ctx]);
      else if (b.kind == 1) got = qz264d::cabac_decode_bypass(&dec);
      else got = qz264d::cabac_decode_terminate(&dec);
      // One wrong bin puts the engine out of step for all that follow, so the test stops at the
      // first mismatch.
      ASSERT_EQ(got, b.value) << "trial " << trial << ", bin " << i << " of kind " << b.kind;
    }
    EXPECT_EQ(dec.error, 0) << "trial " << trial << ": the engine ran past the data";
    // The exact byte count matters for I_PCM, where raw samples follow a terminate bin and the
    // decoder must know where they begin.
    EXPECT_EQ(qz264d::cabac_consumed_bytes(&dec), static_cast<int>(w.Bytes().size()))
        << "trial " << trial << ": the flush's last bit ends the data";
  }
}

TEST(CabacEngineTest, ContextsInitialiseToValidStatesForEveryQp) {
  for (int type : {qz264d::kSliceI, qz264d::kSliceP}) {
    for (int idc = 0; idc < 3; ++idc) {
      for (int qp = 0; qp <= 51; ++qp) {
        const std::vector<uint8_t> s = InitialStates(type, idc, qp);
        for (size_t i = 0; i < s.size(); ++i) {
          // The state index sits above the low bit, which holds the more probable value. Index 62
          // is the highest an adapting context can reach. A preCtxState of 11 gives index 63 - 11
          // = 52 with a probable value of 0, stored as 104.
          ASSERT_LE(s[i] >> 1, 62) << "ctx " << i << " qp " << qp << " idc " << idc;
        }
      }
    }
  }
  // The three P tables differ, and an I slice ignores cabac_init_idc.
  EXPECT_NE(InitialStates(qz264d::kSliceP, 0, 26), InitialStates(qz264d::kSliceP, 1, 26));
  EXPECT_NE(InitialStates(qz264d::kSliceP, 1, 26), InitialStates(qz264d::kSliceP, 2, 26));
  EXPECT_EQ(InitialStates(qz264d::kSliceI, 0, 30), InitialStates(qz264d::kSliceI, 2, 30));
  // (m, n) = (0, 11) of ctxIdx 70 in I slices: preCtxState 11 at every QP.
  EXPECT_EQ(InitialStates(qz264d::kSliceI, 0, 0)[70], 126 - 2 * 11);
}

TEST(CabacEngineTest, DataEndingEarlyReadsZerosThenRaisesTheErrorFlag) {
  std::vector<uint8_t> data(4 + qz264d::kRbspPadding, 0);
  data[0] = 0xFF;
  qz264d::CabacDecoder dec{};
  qz264d::cabac_init_contexts(&dec, qz264d::kSliceI, 0, 26);
  qz264d::cabac_init_engine(&dec, data.data(), data.data() + 1);
  // A bypass bin uses one bit, so one byte of data runs out long before 200 bins; the limit only
  // stops the loop if the flag stays down.
  for (int i = 0; i < 200 && dec.error == 0; ++i) {
    qz264d::cabac_decode_bypass(&dec);
  }
  EXPECT_EQ(dec.error, 1);
  EXPECT_LE(dec.cur, dec.end + 4) << "the engine must stop taking input";
}

// A CABAC picture of I_PCM macroblocks, then one of skipped macroblocks.
class CabacPictureTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test decodes a slice without its
  // parameter sets. Profile 77 is used because the Baseline profile has no CABAC.
  void SetUp() override {
    h264_test::SpsParams sps;
    sps.profile_idc = 77;
    sps.width_mbs = 3;
    sps.height_mbs = 2;
    h264_test::PpsParams pps;
    pps.cabac = true;
    ASSERT_EQ(h_.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
    ASSERT_EQ(h_.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
    for (size_t i = 0; i < samples_.size(); ++i) {
      // As 37 is odd, 256 samples in a row all differ, so luma shifted by a row or column within a
      // macroblock shows up.
      samples_[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
    }
  }

  // The slice parameters come by value, so setting cabac leaves the caller's copy alone.
  // Arithmetic data must begin on a byte boundary, so the encoder is created only after this call.
  void StartData(BitWriter& w, h264_test::SliceParams p) {
    p.cabac = true;
    h264_test::WriteSliceHeader(w, p);
    while (!w.Aligned()) {
      w.Bit(1);  // cabac_alignment_one_bit
    }
  }

  h264_test::Harness h_;
  // Six macroblocks of 384 bytes: 256 luma, 64 Cb and 64 Cr.
  std::vector<uint8_t> samples_ = std::vector<uint8_t>(6 * 384);
};

TEST_F(CabacPictureTest, PcmMacroblocksAndSkippedPicture) {
  BitWriter w;
  h264_test::SliceParams idr;
  idr.slice_qp_delta = 4;
  StartData(w, idr);
  // The delta of 4 on the base QP of 26 gives slice QP 30, which the states must match.
  const std::vector<uint8_t> states = InitialStates(qz264d::kSliceI, 0, 30);
  CabacEncoder enc(&w, states.data(), qz264d::kNumContexts);
  for (int mb = 0; mb < 6; ++mb) {
    const bool left = mb % 3 != 0;
    const bool top = mb >= 3;
    // The context grows by one for each available neighbour that is not I_NxN. All are I_PCM here,
    // so macroblock 0 uses context 3, macroblock 3 uses 4 and macroblock 4 uses 5.
    enc.Decision(3 + (left ? 1 : 0) + (top ? 1 : 0), 1);  // not I_NxN
    enc.Terminate(1);                                      // I_PCM
    w.AlignZero();
    for (int i = 0; i < 384; ++i) {
      w.U(8, samples_[384 * mb + i]);
    }
    // The terminate bin ended the codeword before the raw samples, so the coder restarts and the
    // end-of-slice flag is its first bin.
    enc.Init();
    enc.Terminate(mb == 5 ? 1 : 0);  // end_of_slice_flag
  }
  w.AlignZero();
  ASSERT_EQ(h_.Decode(h264_test::Nal(3, 5, w.Bytes())), IQZ264D_OK);
  ASSERT_EQ(h_.out().iPicReady, 1);
  const std::vector<uint8_t> luma = h_.Luma();
  for (int mb = 0; mb < 6; ++mb) {
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 16; ++c) {
        // The picture is 48 samples wide: macroblock 4 starts at row 16, column 16, so luma[784]
        // is compared with samples_[1536].
        ASSERT_EQ(luma[(16 * (mb / 3) + r) * 48 + 16 * (mb % 3) + c], samples_[384 * mb + 16 * r + c])
            << "macroblock " << mb << " row " << r << " column " << c;
      }
    }
  }
  const std::vector<uint8_t> reference = luma;

  BitWriter p;
  h264_test::SliceParams ps;
  ps.slice_type = 5;
  ps.idr = false;
  ps.frame_num = 1;
  ps.cabac_init_idc = 1;
  StartData(p, ps);
  const std::vector<uint8_t> pstates = InitialStates(qz264d::kSliceP, 1, 26);
  CabacEncoder penc(&p, pstates.data(), qz264d::kNumContexts);
  for (int mb = 0; mb < 6; ++mb) {
    // Context 11 rises only for neighbours that are present and not skipped, so it stays 11 for
    // the whole picture.
    penc.Decision(11, 1);  // mb_skip_flag; every neighbour is skipped
    penc.Terminate(mb == 5 ? 1 : 0);
  }
  p.AlignZero();
  ASSERT_EQ(h_.Decode(h264_test::Nal(2, 1, p.Bytes())), IQZ264D_OK);
  ASSERT_EQ(h_.out().iPicReady, 1);
  // With no coded vector anywhere, the skip prediction stays zero and each macroblock copies the
  // one at its own place.
  EXPECT_EQ(h_.Luma(), reference) << "a skipped picture repeats its reference";
  EXPECT_EQ(h_.out().stMbStat.iSkipMbs, 6);
}

TEST_F(CabacPictureTest, ShortPcmDataFailsTheSlice) {
  BitWriter w;
  StartData(w, h264_test::SliceParams{});
  const std::vector<uint8_t> states = InitialStates(qz264d::kSliceI, 0, 26);
  CabacEncoder enc(&w, states.data(), qz264d::kNumContexts);
  enc.Decision(3, 1);
  enc.Terminate(1);
  w.AlignZero();
  // Only 100 of the 384 sample bytes follow. The log check below ties the error to the PCM length
  // and not to some other fault in the stream.
  for (int i = 0; i < 100; ++i) {
    w.U(8, 0x55);
  }
  EXPECT_EQ(h_.Decode(h264_test::Nal(3, 5, w.Bytes())), IQZ264D_ERR_BITSTREAM);
  EXPECT_TRUE(h_.Logged("pcm samples exceed the slice data"));
}

}  // namespace

namespace {

// CABAC pictures with real macroblock content against the model.
class CabacStreamTest : public ::testing::TestWithParam<uint32_t> {};

// Picture() writes one coded picture and rebuilds it in the model, so Current() has to be compared
// before the next call. Order matters too, since later pictures predict from earlier ones.
void RunCabacStreamTest(uint32_t seed, bool deblock) {
  const int wm = 4, hm = 3;
  h264_test::Harness h;
  h264_test::SpsParams sps;
  sps.width_mbs = wm;
  sps.height_mbs = hm;
  sps.profile_idc = 77;
  h264_test::PpsParams pps;
  pps.cabac = true;
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 7, h264_test::SpsRbsp(sps))), IQZ264D_OK);
  ASSERT_EQ(h.Decode(h264_test::Nal(3, 8, h264_test::PpsRbsp(pps))), IQZ264D_OK);
  h264_test::StreamModel model(wm, hm, seed);
  if (deblock) model.EnableDeblocking();
  for (int f = 0; f < 4; ++f) {
    const std::vector<uint8_t> unit = model.Picture(f == 0, f, true);
    const uint32_t ret = h.Decode(unit);
    // The log entry is printed only if there are at least two, as size() - 2 would wrap around on
    // a shorter list.
    ASSERT_EQ(ret, IQZ264D_OK) << "picture " << f << " seed " << seed << ": "
                               << (h.state().logs.size() < 2 ? "" : h.state().logs[h.state().logs.size() - 2]);
    ASSERT_EQ(h.out().iPicReady, 1) << "picture " << f;
    const auto& pic = model.Current();
    const std::vector<uint8_t> luma = h.Luma();
    for (size_t i = 0; i < luma.size(); ++i) {
      // The index is turned into a position: 1000 in a plane 64 wide is x 40, y 15, in macroblock
      // 0 * 4 + 40 / 16 = 2.
      ASSERT_EQ(luma[i], pic.y[i]) << "picture " << f << " luma x " << i % pic.w << " y " << i / pic.w
                                   << " (macroblock " << (i / pic.w / 16) * wm + (i % pic.w) / 16
                                   << ") seed " << seed;
    }
    ASSERT_EQ(h.Cb(), pic.u) << "picture " << f << " Cb seed " << seed;
    ASSERT_EQ(h.Cr(), pic.v) << "picture " << f << " Cr seed " << seed;
  }
}

TEST_P(CabacStreamTest, DecoderMatchesTheModel) { RunCabacStreamTest(GetParam(), false); }

TEST_P(CabacStreamTest, DeblockedPicturesMatchTheModel) { RunCabacStreamTest(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Seeds, CabacStreamTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

}  // namespace
