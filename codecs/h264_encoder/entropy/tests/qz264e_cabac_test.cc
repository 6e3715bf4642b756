// The CABAC coder: its tables against the standard's, context
// initialisation, the byte queue, and round trips of random bin sequences
// through an independent decoding engine built from the standard's decoding
// process.
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_cabac_reader.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace {

using qz264e_test::CabacReader;
using qz264e_test::GuardedBytes;
using qz264e_test::Rng;

// Splits the coder's single 0..127 state into the standard's pStateIdx. States 64 and up have MPS
// 1 and count upwards, those below 64 have MPS 0 and count downwards, so 126 gives 62 and 17 gives
// 63 - 17 = 46. States 63 and 64 are both pStateIdx 0.
int32_t PState(int32_t s) { return s >= 64 ? s - 64 : 63 - s; }

TEST(Qz264eCabac, TablesAreTheStandardsReindexedByState) {
  for (int32_t s = 0; s < 128; ++s) {
    const int32_t p = PState(s);
    const int32_t mps = s >> 6;
    for (int32_t q = 0; q < 4; ++q) {
      ASSERT_EQ(CABAC_RANGE_LPS_TABLE[s][q], qz264e_test::kStdRangeTabLps[p][q]) << "state " << s;
    }
    // MPS: transIdxMPS, same MPS. LPS: transIdxLPS, MPS flips from pStateIdx 0.
    const int32_t afterMps = qz264e_test::StdTransIdxMps(p);
    const int32_t afterLps = qz264e_test::kStdTransIdxLps[p];
    // An LPS at pStateIdx 0 swaps the MPS, which in this numbering is a step across the middle:
    // state 64 (MPS 1) goes to 63 and state 63 goes to 64.
    const int32_t lpsMps = p == 0 ? 1 - mps : mps;
    const int32_t expectMps = mps ? 64 + afterMps : 63 - afterMps;
    const int32_t expectLps = lpsMps ? 64 + afterLps : 63 - afterLps;
    // The first index of the transition table is the bin value, not an MPS/LPS flag, so the MPS
    // transition sits at [mps] and the LPS transition at [1 - mps].
    ASSERT_EQ(CABAC_TRANSITION_TABLE[mps][s], expectMps) << "MPS transition of state " << s;
    ASSERT_EQ(CABAC_TRANSITION_TABLE[1 - mps][s], expectLps) << "LPS transition of state " << s;
  }
  for (int32_t i = 0; i < 64; ++i) {
    int32_t shift = 0;
    // The index is the range divided by 8, and the three dropped bits never change the count.
    // Index 1 covers ranges 8 to 15, and five doublings take both 8 and 15 to at least 256 and no
    // further than needed.
    for (int32_t r = i << 3; r < 256 && shift < 6; r <<= 1) ++shift;
    // Doubling zero never reaches 256, so index 0 gets its value by rule: ranges 6 and 7 need six
    // doublings, to 384 and 448.
    if (i == 0) shift = 6;
    ASSERT_EQ(RENORM_SHIFT_TABLE[i], shift) << "renormalisation of range index " << i;
  }
}

TEST(Qz264eCabac, ContextInitialisationClipsAndAgreesWithTheStandardsDerivation) {
  CabacCoder cb;
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_I, 26, 0);
  EXPECT_EQ(cb.aState[0], 17) << "(20, -15) at qp 26: (520 >> 4) - 15";
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_I, 0, 0);
  EXPECT_EQ(cb.aState[6], 126) << "(-28, 127) at qp 0 clips to 126";
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_P, 51, 1);
  EXPECT_EQ(cb.aState[116], 1) << "(-78, 127) at qp 51 clips to 1";
  for (int32_t model = 0; model < 4; ++model) {
    for (int32_t qp = 0; qp <= 51; ++qp) {
      const int32_t sliceType = model == 0 ? SLICE_TYPE_I : SLICE_TYPE_P;
      const int32_t idc = model == 0 ? 0 : model - 1;
      QZ264E_CabacContextInit(&cb, sliceType, qp, idc);
      // Only the reader's context derivation is used here, so it gets no data and its engine is
      // never started.
      CabacReader reader(nullptr, 0);
      reader.InitContexts(sliceType, qp, idc);
      for (int32_t i = 0; i < CABAC_CONTEXT_COUNT; ++i) {
        ASSERT_EQ(PState(cb.aState[i]), reader.PStateIdx(i)) << "model " << model << " qp " << qp << " ctx " << i;
        ASSERT_EQ(cb.aState[i] >> 6, reader.ValMps(i));
      }
    }
  }
}

TEST(Qz264eCabac, ByteQueueEmitsOnlyWholeBytes) {
  uint8_t buf[64];
  CabacCoder cb;
  QZ264E_CabacEncodeInit(&cb, buf, buf + sizeof(buf));
  // The position starts nine bins below zero, so eight bypass bins bring it to -1 and the ninth to
  // 0, where the first byte leaves the queue.
  EXPECT_EQ(QZ264E_CabacPos(&cb), -9);
  for (int32_t i = 0; i < 8; ++i) QZ264E_CabacEncodeBypass(&cb, i & 1);
  EXPECT_EQ(cb.pCur, buf) << "eight bypass bins emit nothing";
  EXPECT_EQ(cb.iOutstanding, 0);
  QZ264E_CabacEncodeBypass(&cb, 0);
  // A byte of 0xFF may be held back as outstanding instead of written, so written and held bytes
  // are counted together.
  EXPECT_EQ(cb.pCur - buf + cb.iOutstanding, 1) << "the ninth emits the first byte";

  // A long run of most probable bins: the position advances by each
  // renormalisation, and nothing is emitted while it is negative.
  QZ264E_CabacEncodeInit(&cb, buf, buf + sizeof(buf));
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_I, 51, 0);
  // The standard keeps pStateIdx 62 at 62 after an MPS, so the context stays at its most skewed
  // state for the whole run and each bin moves the position by little or nothing.
  cb.aState[60] = 126;  // pStateIdx 62, MPS 1
  for (int32_t i = 0; i < 300; ++i) {
    const int64_t before = QZ264E_CabacPos(&cb);
    // What is left of the range after an MPS. Bits 6 and 7 of the range choose the table column,
    // for example 510 >> 6 is 7 and & 3 gives 3. It has to be worked out before the encode call,
    // which changes both the range and the state.
    const int32_t range = cb.iRange - CABAC_RANGE_LPS_TABLE[cb.aState[60]][(cb.iRange >> 6) & 3];
    int32_t shift = 0;
    for (int32_t r = range; r < 256; r <<= 1) ++shift;
    QZ264E_CabacEncodeDecision(&cb, 60, 1);
    ASSERT_EQ(QZ264E_CabacPos(&cb), before + shift) << "bin " << i;
    ASSERT_EQ(cb.pCur - buf + cb.iOutstanding == 0, QZ264E_CabacPos(&cb) < 0) << "bin " << i;
  }
}

TEST(Qz264eCabac, CarryTurnsHeldBytesIntoZerosAndIncrementsThePreviousByte) {
  uint8_t buf[16] = {};
  buf[1] = 0x41;
  CabacCoder cb;
  QZ264E_CabacEncodeInit(&cb, buf + 1, buf + sizeof(buf));
  // The coder is put by hand into the state just before a carry, because random bins would seldom
  // reach it with bytes held back. A carry goes into the byte before pCur, here buf[1].
  cb.pCur = buf + 2;      // one byte already written
  cb.iOutstanding = 2;    // two 0xFF bytes held back
  cb.iQueue = -1;
  cb.iRange = 256;
  // The bypass bin doubles this to 0x112 << 10. The low eight bits above bit 10 are the new byte
  // 0x12, and the ninth bit is the carry.
  cb.iLow = 0x112 << 9;   // the next byte, 0x12, carries
  // A zero bin adds no range to iLow, so the emitted value depends only on the number set above.
  QZ264E_CabacEncodeBypass(&cb, 0);
  // From index 2 the position moves by the two held bytes and the new one. The carry turns 0x41
  // into 0x42 and both held 0xFF bytes into 0x00.
  EXPECT_EQ(cb.pCur - buf, 5);
  EXPECT_EQ(buf[1], 0x42);
  EXPECT_EQ(buf[2], 0x00);
  EXPECT_EQ(buf[3], 0x00);
  EXPECT_EQ(buf[4], 0x12);
  EXPECT_EQ(cb.iOutstanding, 0);
  // Without a carry the held bytes come out as 0xFF.
  QZ264E_CabacEncodeInit(&cb, buf + 1, buf + sizeof(buf));
  cb.pCur = buf + 2;
  cb.iOutstanding = 1;
  cb.iQueue = -1;
  cb.iRange = 256;
  // The same byte value without the ninth bit, so no carry reaches the held byte.
  cb.iLow = 0x012 << 9;
  QZ264E_CabacEncodeBypass(&cb, 0);
  EXPECT_EQ(buf[2], 0xFF);
  EXPECT_EQ(buf[3], 0x12);
}

enum class Op { kDecision, kBypass, kTerminateZero };
// One coded bin with the value the decoder must return. The ctx field selects a context for
// kDecision only and is 0 for the other kinds.
struct Bin {
  Op op;
  int32_t ctx;
  int32_t value;
};

// A random bin sequence: contexts with their own skewed probabilities,
// bypass runs and terminating zeros, as a slice would have.
std::vector<Bin> RandomBins(Rng& rng, int32_t count) {
  std::vector<int32_t> bias(CABAC_CONTEXT_COUNT);
  // A percentage for a one bin. At 0 the context sees only zeros and at 100 only ones, which
  // drives its state to the ends of the table.
  for (auto& b : bias) b = rng.Uniform(0, 100);
  std::vector<Bin> bins;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = rng.Uniform(0, 99);
    if (kind < 75) {
      const int32_t ctx = rng.Uniform(0, CABAC_CONTEXT_COUNT - 1);
      // The skipped turn still counts as a loop step, so the sequence can be shorter than count.
      if (ctx == 276) continue;  // the terminating context is not a regular one
      bins.push_back({Op::kDecision, ctx, rng.Uniform(0, 99) < bias[ctx] ? 1 : 0});
    } else if (kind < 97) {
      bins.push_back({Op::kBypass, 0, rng.Uniform(0, 1)});
    } else {
      // Only zeros are generated, because a terminating 1 ends the arithmetic codeword; the tests
      // code that one themselves before the flush.
      bins.push_back({Op::kTerminateZero, 0, 0});
    }
  }
  return bins;
}

void Encode(CabacCoder* cb, const std::vector<Bin>& bins) {
  for (const Bin& b : bins) {
    switch (b.op) {
      case Op::kDecision: QZ264E_CabacEncodeDecision(cb, b.ctx, b.value); break;
      case Op::kBypass: QZ264E_CabacEncodeBypass(cb, b.value); break;
      case Op::kTerminateZero: QZ264E_CabacEncodeTerminal(cb, 0); break;
    }
  }
}

// Replays the bins in coding order. One wrong bin leaves the engine out of step with the data, so
// the check stops at the first mismatch. The assertion returns from this helper only, not from the
// calling test.
void ExpectDecoded(CabacReader& r, const std::vector<Bin>& bins, const char* what) {
  for (size_t i = 0; i < bins.size(); ++i) {
    const Bin& b = bins[i];
    int32_t got = 0;
    switch (b.op) {
      case Op::kDecision: got = r.DecodeDecision(b.ctx); break;
      case Op::kBypass: got = r.DecodeBypass(); break;
      case Op::kTerminateZero: got = r.DecodeTerminate(); break;
    }
    ASSERT_EQ(got, b.value) << what << ": bin " << i << " of " << bins.size() << " (ctx " << b.ctx << ")";
  }
}

// After the terminating 1 the reader has consumed exactly up to the final
// one bit; only zero bits follow it, up to the end of the output.
void ExpectStopBitEnds(CabacReader& r, const uint8_t* data, size_t size) {
  // BitPos counts consumed bits, so the last bit read is pos - 1. With pos 17 the output must be 3
  // bytes, the stop bit is the top bit of byte 2, and bits 17 to 23 must be zero.
  const size_t pos = r.BitPos();
  ASSERT_GT(pos, 0u);
  ASSERT_EQ((pos + 7) / 8, size) << "the output does not end in the byte holding the final bit";
  EXPECT_EQ((data[(pos - 1) / 8] >> (7 - (pos - 1) % 8)) & 1, 1) << "the last bit read is not the stop bit";
  for (size_t b = pos; b < 8 * size; ++b) EXPECT_EQ((data[b / 8] >> (7 - b % 8)) & 1, 0) << "bit " << b;
}

TEST(Qz264eCabac, RandomBinSequencesDecodeBackForEveryContext) {
  Rng rng(201);
  std::vector<uint8_t> buf(1 << 16);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t sliceType = trial % 3 == 0 ? SLICE_TYPE_I : SLICE_TYPE_P;
    const int32_t qp = rng.Uniform(0, 51);
    const int32_t idc = rng.Uniform(0, 2);
    // The first trial has no bins at all, so its output is just the terminating 1 and the flush.
    const std::vector<Bin> bins = RandomBins(rng, trial == 0 ? 0 : rng.Uniform(1, 6000));
    CabacCoder cb;
    QZ264E_CabacContextInit(&cb, sliceType, qp, idc);
    QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
    Encode(&cb, bins);
    QZ264E_CabacEncodeTerminal(&cb, 1);
    QZ264E_CabacEncodeFlush(&cb);
    const size_t size = static_cast<size_t>(cb.pCur - (buf.data() + 1));
    CabacReader r(buf.data() + 1, size);
    // The contexts must start from the same slice type, qp and idc as the coder's, since both
    // sides adapt them bin by bin from there.
    r.InitContexts(sliceType, qp, idc);
    r.InitEngine();
    ExpectDecoded(r, bins, "random sequence");
    // This has to be decoded before the stop bit check, because it moves the reader on to the
    // final one bit.
    ASSERT_EQ(r.DecodeTerminate(), 1) << "end_of_slice_flag";
    ExpectStopBitEnds(r, buf.data() + 1, size);
    EXPECT_FALSE(r.Overrun());
  }
}

TEST(Qz264eCabac, CoderRestartsAfterRawBytesAsAroundPcmSamples) {
  Rng rng(202);
  std::vector<uint8_t> buf(1 << 14);
  const std::vector<Bin> first = RandomBins(rng, 500);
  const std::vector<Bin> second = RandomBins(rng, 500);
  CabacCoder cb;
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_I, 30, 0);
  QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  Encode(&cb, first);
  QZ264E_CabacEncodeTerminal(&cb, 1);
  QZ264E_CabacEncodeFlush(&cb);
  const uint8_t raw[3] = {0x00, 0xFF, 0x5C};
  std::memcpy(cb.pCur, raw, sizeof(raw));
  // The coder restarts right behind the raw bytes. The second run codes with the states the first
  // run left, so a reset of the contexts here would show as a decoding mismatch.
  QZ264E_CabacEncodeInit(&cb, cb.pCur + sizeof(raw), buf.data() + buf.size());  // contexts kept
  Encode(&cb, second);
  QZ264E_CabacEncodeTerminal(&cb, 1);
  QZ264E_CabacEncodeFlush(&cb);
  CabacReader r(buf.data() + 1, static_cast<size_t>(cb.pCur - (buf.data() + 1)));
  r.InitContexts(SLICE_TYPE_I, 30, 0);
  r.InitEngine();
  ExpectDecoded(r, first, "before the raw bytes");
  ASSERT_EQ(r.DecodeTerminate(), 1);
  // The final one bit, then zero bits up to the byte boundary: the place of
  // the alignment bits before PCM samples.
  const uint8_t* data = buf.data() + 1;
  const size_t stop = r.BitPos() - 1;
  EXPECT_EQ((data[stop / 8] >> (7 - stop % 8)) & 1, 1);
  for (size_t b = stop + 1; b % 8 != 0; ++b) EXPECT_EQ((data[b / 8] >> (7 - b % 8)) & 1, 0) << "bit " << b;
  r.SkipToByteBoundary();
  for (uint8_t b : raw) EXPECT_EQ(r.ReadByte(), b);
  // Only the engine restarts. Calling InitContexts again would throw away the adaptation that the
  // coder kept.
  r.InitEngine();
  ExpectDecoded(r, second, "after the raw bytes");
  ASSERT_EQ(r.DecodeTerminate(), 1);
  EXPECT_FALSE(r.Overrun());
}

TEST(Qz264eCabac, NothingIsWrittenAtOrBeyondTheEnd) {
  Rng rng(203);
  // Each size is far too small for 4000 bins, so the coder meets the end of the buffer early and
  // goes on coding through the terminating bin and the flush.
  for (int32_t size : {1, 2, 3, 8, 40}) {
    GuardedBytes out(static_cast<size_t>(size));
    CabacCoder cb;
    QZ264E_CabacContextInit(&cb, SLICE_TYPE_P, 26, 0);
    QZ264E_CabacEncodeInit(&cb, out.get(), out.get() + size);
    Encode(&cb, RandomBins(rng, 4000));
    QZ264E_CabacEncodeTerminal(&cb, 1);
    QZ264E_CabacEncodeFlush(&cb);
    EXPECT_TRUE(out.GuardsIntact()) << "buffer of " << size << " bytes overrun";
    // The write position stays strictly below the end. With one byte of space it therefore never
    // leaves the start.
    EXPECT_LT(cb.pCur, out.get() + size);
  }
}

TEST(Qz264eCabac, SkipFlagContextFollowsTheNeighbours) {
  auto enc = std::make_unique<QZ264ENCODER>();
  std::memset(enc.get(), 0, sizeof(QZ264ENCODER));
  std::vector<uint8_t> buf(256);
  struct Case {
    int32_t left, top, skip;
  };
  // The rows use all three contexts: no neighbour or only skipped ones give 11, one coded
  // neighbour gives 12, and pairs such as P_8x8 with I_4x4 give 13.
  const Case cases[] = {{MB_TYPE_NONE, MB_TYPE_NONE, 1}, {P_L0, MB_TYPE_NONE, 0}, {P_SKIP, I_16x16, 1},
                        {P_8x8, I_4x4, 0},                {B_SKIP, P_SKIP, 1},       {I_PCM, P_L0, 1},
                        {P_SKIP, MB_TYPE_NONE, 0}};
  enc->iSliceType = SLICE_TYPE_P;
  QZ264E_CabacContextInit(&enc->stCabac, SLICE_TYPE_P, 28, 0);
  QZ264E_CabacEncodeInit(&enc->stCabac, buf.data() + 1, buf.data() + buf.size());
  // Repeating the cases lets the three contexts adapt apart, so a wrong context choice puts the
  // decoder out of step.
  for (int32_t round = 0; round < 20; ++round) {
    for (const Case& c : cases) {
      enc->stCache.iLeftType = c.left;
      enc->stCache.iTopType = c.top;
      QZ264E_CabacWriteMbSkip(enc.get(), c.skip);
    }
  }
  QZ264E_CabacEncodeTerminal(&enc->stCabac, 1);
  QZ264E_CabacEncodeFlush(&enc->stCabac);
  CabacReader r(buf.data() + 1, static_cast<size_t>(enc->stCabac.pCur - (buf.data() + 1)));
  r.InitContexts(SLICE_TYPE_P, 28, 0);
  r.InitEngine();
  for (int32_t round = 0; round < 20; ++round) {
    for (const Case& c : cases) {
      // condTermFlagN: the neighbour exists and was not skipped.
      auto cond = [](int32_t t) { return t != MB_TYPE_NONE && t != P_SKIP && t != B_SKIP ? 1 : 0; };
      ASSERT_EQ(r.DecodeDecision(11 + cond(c.left) + cond(c.top)), c.skip) << "left " << c.left << " top " << c.top;
    }
  }
}

TEST(Qz264eCabac, PrecomputedContextsMatchTheSliceInitialisation) {
  std::vector<std::thread> threads;
  // Four threads run the initialiser at the same time, and the tables are read only after all have
  // joined.
  for (int32_t i = 0; i < 4; ++i) threads.emplace_back(QZ264_cabac_init);
  for (auto& t : threads) t.join();
  CabacCoder cb;
  for (int32_t model = 0; model < 4; ++model) {
    for (int32_t qp = 0; qp <= 51; ++qp) {
      QZ264E_CabacContextInit(&cb, model == 0 ? SLICE_TYPE_I : SLICE_TYPE_P, qp, model == 0 ? 0 : model - 1);
      for (int32_t i = 0; i < CABAC_CONTEXT_COUNT; ++i) {
        const int32_t s = cb.aState[i];
        // The packed form holds the distance to the nearer end of the state range, which is 63 -
        // pStateIdx, with the MPS in bit 0. State 17 gives 34, and state 126 gives (1 << 1) | 1 =
        // 3.
        const int32_t packed = ((s < 127 - s ? s : 127 - s) << 1) | (s >> 6);
        ASSERT_EQ(QZ264_cabac_contexts[model][qp][i], packed) << "model " << model << " qp " << qp << " ctx " << i;
      }
    }
  }
  EXPECT_EQ(QZ264_cabac_contexts[0][26][0], 17 << 1);
}

}  // namespace
}  // namespace qz264e
