// Howling object set-up: sizes, layout, network loading and the parameter
// record's checks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/hc/audio_vqe_voice_hc_api.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"
#include "voice_enhance/hc/tests/audio_vqe_voice_hc_test_support.h"

namespace {

using hc_test::Block;
using hc_test::Object;
using L = AudioVoiceVqeHdBlockLayout;

// Checks howling set-up from the outside: the bytes it asks for, the layout after initialisation,
// the binding of network blocks, and the codes returned for bad arguments, bad records and a
// damaged state. The tests build an Object for a rate; its constructor asks for the size and runs
// the initialisation, so init() only hands back the stored result. They then read or alter the
// state inside that memory, or pass it synthetic blocks. Codes are compared exactly, and the outer
// calls shift an inner code by a fixed amount, so a changed order of checks shows up as a
// different number.
TEST(VqeHowlingSetup, SizesPerRate) {
  const struct {
    uint32_t rate;
    // Total bytes: the part before the networks, two networks, and 24 more. At 16000 this is
    // 1484800 + 545392 + 24 = 2030216.
    uint32_t object;
    uint32_t bands;
  } cases[] = {{16000, 1484800 + 2 * 272696 + 24, 1}, {48000, 2355392 + 2 * 817960 + 24, 2}};
  for (const auto& c : cases) {
    AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
    p.upSampleRate = c.rate;
    uint32_t size = 0, scratch = 0;
    ASSERT_EQ(AudioVoiceVqeHdGetSize(&p, &size, &scratch), 0);
    EXPECT_EQ(size, c.object) << c.rate;
    EXPECT_EQ(scratch, 204800u) << c.rate;
    Object o(c.rate);
    ASSERT_EQ(o.init(), 0) << c.rate;
    AudioVoiceVqeHdState* st = o.state();
    EXPECT_EQ(st->magic, kHdMagic);
    EXPECT_EQ(st->bands, c.bands) << c.rate << ": band sub-instances";
    // Only the bands in use are looked at: one at 16000, two at 48000.
    for (uint32_t b = 0; b < c.bands; ++b) {
      ASSERT_NE(st->band[b], nullptr);
      EXPECT_EQ(st->band[b]->magic, kHdMagic);
      EXPECT_EQ(st->band[b]->kalman.partitions, 10u);
      EXPECT_EQ(st->band[b]->kalman.p[7], 1.0f);
      EXPECT_EQ(st->band[b]->kalman.psi[7], 0.0001f);
      EXPECT_EQ(st->hist[b].levels[0], -52.0f);
      EXPECT_EQ(st->hist[b].levels[3], 40.0f);
    }
    // The networks follow the state, inside the object, each at "ICGB".
    const uint8_t* begin = static_cast<uint8_t*>(o.get());
    for (AudioVoiceVqeHdNet* net : st->net) {
      ASSERT_NE(net, nullptr);
      EXPECT_EQ(net->tag, kHdNetTagInit);
      EXPECT_EQ(net->count, 1u);
      // The literals repeat the first term of the expected sizes, so a network that starts earlier
      // would overlap the state.
      EXPECT_GE(reinterpret_cast<uint8_t*>(net), begin + (c.rate == 16000 ? 1484800 : 2355392));
      // The end of the network is tested too, since a start inside the object does not prove that
      // its last byte is inside.
      EXPECT_LE(reinterpret_cast<uint8_t*>(net) + AudioVoiceVqeHdNetBytes(c.rate),
                begin + o.bytes());
    }
    EXPECT_EQ(st->coherenceThreshold, 0.4f);
    EXPECT_EQ(st->searchSmoothing, 0.95f);
    EXPECT_EQ(AudioVoiceVqeHdCheck(st, st), 0);
  }
  uint32_t size = 0;
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  // Each null output has its own code, so the caller can tell which pointer was missing.
  EXPECT_EQ(AudioVoiceVqeHdGetSize(&p, nullptr, &size), -4);
  EXPECT_EQ(AudioVoiceVqeHdGetSize(&p, &size, nullptr), -5);
  p.upSampleRate = 32000;
  // This rate is refused, and the code is the rate code less kHdStateBase. One variable can serve
  // as both outputs because neither is read afterwards.
  EXPECT_EQ(AudioVoiceVqeHdGetSize(&p, &size, &size), kHdSizeRate - kHdStateBase);
}

TEST(VqeHowlingSetup, InitCodes) {
  Object o(16000);
  // A second buffer, so that the failing calls do not touch the object. The two extra words leave
  // room for the full size even from a start 4 bytes in, so the next failure comes from alignment
  // and not from space.
  std::vector<uint64_t> mem(o.bytes() / 8 + 2);
  // The inner code is shifted by 1200, so a null object gives -1213 here.
  EXPECT_EQ(AudioVoiceVqeHdInit(nullptr, o.bytes(), &o.param()), -13 - 1200);
  // The vector holds 64-bit words, so 4 bytes in is a multiple of 4 but not of 8.
  EXPECT_EQ(AudioVoiceVqeHdInit(reinterpret_cast<uint8_t*>(mem.data()) + 4, o.bytes(), &o.param()),
            -14 - 1200);
  // One byte short of the reported size is already refused, so the size call gives the exact
  // minimum and not an estimate.
  EXPECT_EQ(AudioVoiceVqeHdInit(mem.data(), o.bytes() - 1, &o.param()), kHdLayoutTooSmall - 1200)
      << "the object must hold the state and both networks";
  // Called directly, the network's own codes come back without the 1200 shift.
  EXPECT_EQ(AudioVoiceVqeHdNetInit(nullptr, kHdNetBytes16k), -9);
  EXPECT_EQ(AudioVoiceVqeHdNetInit(
                reinterpret_cast<AudioVoiceVqeHdNet*>(reinterpret_cast<uint8_t*>(mem.data()) + 4),
                kHdNetBytes16k),
            -10);
}

TEST(VqeHowlingSetup, NetworkLoadBindsInPlace) {
  Object o(16000);
  ASSERT_EQ(o.init(), 0);
  AudioVoiceVqeHdNet* net = o.state()->net[0];
  Block b = hc_test::RandomBlock(3);
  ASSERT_EQ(AudioVoiceVqeHdNetLoad(net, b.data()), 0);
  EXPECT_EQ(net->tag, kHdNetTagLoaded);
  const AudioVoiceVqeHdNetSub* s = net->sub;
  // Pointers are compared, not contents. The network reads the caller's block in place, so the
  // block has to stay alive and unmoved while the network is bound to it.
  EXPECT_EQ(s->dense[0].weights, b.Q(L::kDense1Weights)) << "bound, not copied";
  EXPECT_EQ(s->dense[1].bias, b.F(L::kDense2Bias));
  // Scales are compared by value, unlike the weights and biases around them. Index 1 belongs to
  // the second dense layer.
  EXPECT_EQ(s->dense[1].scale, b.F(L::kDenseScales)[1]);
  // The four GRU entries run layer by layer with two groups in each, and both layers use the same
  // two weight sets: entries 0 and 2 take set 1, entries 1 and 3 take set 2.
  EXPECT_EQ(s->gru[0].inputWeights, b.Q(L::kGru1InputWeights)) << "layer 1, group 0: set 1";
  EXPECT_EQ(s->gru[1].recurrentWeights, b.Q(L::kGru2RecurrentWeights)) << "layer 1, group 1: set 2";
  EXPECT_EQ(s->gru[2].inputBias, b.F(L::kGru1InputBias)) << "layer 2, group 0: set 1";
  EXPECT_EQ(s->gru[3].recurrentBias, b.F(L::kGru2RecurrentBias)) << "layer 2, group 1: set 2";
  EXPECT_EQ(s->gru[3].recurrentScale, b.F(L::kGru2Scales)[1]);
  EXPECT_EQ(s->conv[1].weights, b.F(L::kConv2Weights));
  // Length times channels must give the flat output size of the convolution.
  EXPECT_EQ(s->conv[0].outLength * s->conv[0].outChannels, kHdConv1Out);
  EXPECT_EQ(s->conv[1].outLength * s->conv[1].outChannels, kHdConv2Out);
  ASSERT_EQ(AudioVoiceVqeHdNetLoad(net, b.data()), 0) << "a loaded network loads again";

  Block bad = hc_test::RandomBlock(4);
  const struct {
    const char* name;
    // Byte offset into the block, not a float index: kGru2Scales + 4 is the second scale, and
    // kDense2Bias + 40 is the eleventh bias.
    uint32_t at;
  } poisons[] = {{"dense scale", L::kDenseScales},
                 {"recurrent scale", L::kGru2Scales + 4},
                 {"dense bias", L::kDense2Bias + 40},
                 {"convolution weight", L::kConv1Weights + 8}};
  for (const auto& p : poisons) {
    // A fresh copy for each case leaves exactly one non-finite value in the block, so the code can
    // only come from the place under test.
    Block x = bad;
    const float values[] = {NAN, INFINITY};
    for (float v : values) {
      std::memcpy(x.data() + p.at, &v, 4);
      EXPECT_EQ(AudioVoiceVqeHdNetLoad(net, x.data()), kHdBlockNotFinite) << p.name;
      // The finite check has to come before any pointer is changed. A network half bound to x
      // would be left with dangling pointers once x goes out of scope.
      EXPECT_EQ(net->sub->dense[0].weights, b.Q(L::kDense1Weights))
          << p.name << ": the old binding stays";
    }
  }
  EXPECT_EQ(AudioVoiceVqeHdNetLoad(nullptr, b.data()), -13);
  EXPECT_EQ(AudioVoiceVqeHdNetLoad(net, nullptr), -17);
  // One byte past an aligned start breaks the alignment that reading floats in place needs.
  EXPECT_EQ(AudioVoiceVqeHdNetLoad(net, b.data() + 1), -18);
}

TEST(VqeHowlingSetup, SetParamLoadsBothNetworksAndTheRecord) {
  Object o(48000);
  ASSERT_EQ(o.init(), 0);
  Block b1 = hc_test::RandomBlock(1), b2 = hc_test::RandomBlock(2);
  ASSERT_EQ(AudioVoiceVqeHdSetParam(o.get(), &o.param(), b1.data(), b2.data()), 0);
  AudioVoiceVqeHdState* st = o.state();
  // Block 1 goes to network 0 and block 2 to network 1. Different seeds are not needed to tell
  // them apart, since the addresses differ.
  EXPECT_EQ(st->net[0]->sub->dense[0].weights, b1.Q(0));
  EXPECT_EQ(st->net[1]->sub->dense[0].weights, b2.Q(0));
  EXPECT_EQ(st->param.maxDelay, 150);
  // Delays 10 to 150 with both ends counted are 141 values, and the range holds one more, 142.
  EXPECT_EQ(st->rangeLength, 150u - 10u + 2u);
  // 500 / 31.25 = 16. The state and its band instance each keep the value, so both are checked.
  EXPECT_EQ(st->bandLastBin, 16u) << "500 Hz at 31.25 Hz per bin";
  EXPECT_EQ(st->band[0]->bandLastBin, 16u);
  EXPECT_EQ(AudioVoiceVqeHdSetParam(o.get(), &o.param(), b1.data(), nullptr), -17 - 1350)
      << "block 2 goes first, into network 2";
  // The shift names the stage that failed: 1350 for block 2 (-1367 above), 1300 for block 1 (-1317
  // here) and 1200 for the record.
  EXPECT_EQ(AudioVoiceVqeHdSetParam(o.get(), &o.param(), nullptr, b2.data()), -17 - 1300);
  AudioVqeVoiceParam bad = o.param();
  bad.howlingSettings[1] = 31;  // partitions
  EXPECT_EQ(AudioVoiceVqeHdSetParam(o.get(), &bad, b1.data(), b2.data()), -28 - 1200);
}

TEST(VqeHowlingSetup, ParameterRecordChecksInOrder) {
  const AudioVoiceVqeHdParam good = AudioVoiceVqeHdParamOf(&AudioVqeVoiceDefaultUpParam());
  // The cases below start from this record, so it has to pass; otherwise a code could come from a
  // field the case did not edit.
  ASSERT_EQ(AudioVoiceVqeHdParamCheck(&good), 0);
  const struct {
    const char* name;
    std::function<void(AudioVoiceVqeHdParam&)> edit;
    int32_t code;
  } cases[] = {
      {"mode 4", [](AudioVoiceVqeHdParam& p) { p.mode = 4; }, -27},
      {"4 partitions", [](AudioVoiceVqeHdParam& p) { p.partitions = 4; }, -28},
      {"31 partitions", [](AudioVoiceVqeHdParam& p) { p.partitions = 31; }, -28},
      {"factor 0", [](AudioVoiceVqeHdParam& p) { p.factor = 0; }, -29},
      {"factor 10001", [](AudioVoiceVqeHdParam& p) { p.factor = 10001; }, -29},
      {"smallest delay 9", [](AudioVoiceVqeHdParam& p) { p.minDelay = 9; }, -30},
      {"smallest delay 151", [](AudioVoiceVqeHdParam& p) { p.minDelay = 151; }, -30},
      {"largest below smallest",
       [](AudioVoiceVqeHdParam& p) {
         // 20 is a valid smallest delay, so the check on it passes and the failure has to come
         // from comparing the two delays.
         p.minDelay = 20;
         p.maxDelay = 19;
       },
       -31},
      {"largest 151", [](AudioVoiceVqeHdParam& p) { p.maxDelay = 151; }, -31},
      {"tolerance 16", [](AudioVoiceVqeHdParam& p) { p.tolerance = 16; }, -32},
      {"checked 0", [](AudioVoiceVqeHdParam& p) { p.checked9 = 0; }, -33},
      {"checked 6", [](AudioVoiceVqeHdParam& p) { p.checked9 = 6; }, -33},
      {"stored 19", [](AudioVoiceVqeHdParam& p) { p.stored10 = 19; }, -34},
      {"stored 1001", [](AudioVoiceVqeHdParam& p) { p.stored12 = 1001; }, -35},
      {"checked 1001", [](AudioVoiceVqeHdParam& p) { p.checked14 = 1001; }, -36},
      {"band edge 49 Hz", [](AudioVoiceVqeHdParam& p) { p.bandEdgeHz = 49; }, -37},
      {"band edge 1001 Hz", [](AudioVoiceVqeHdParam& p) { p.bandEdgeHz = 1001; }, -37},
      {"hundredths 101", [](AudioVoiceVqeHdParam& p) { p.stored18 = 101; }, -38},
      {"second hundredths 101", [](AudioVoiceVqeHdParam& p) { p.stored19 = 101; }, -39},
      {"mode and partitions: the first wins",
       [](AudioVoiceVqeHdParam& p) {
         // Both fields are out of range. Getting -27 and not -28 proves that the mode is checked
         // first and that the check stops there.
         p.mode = 9;
         p.partitions = 0;
       },
       -27},
  };
  for (const auto& c : cases) {
    // Each case edits its own copy, so no edit carries over to the next one.
    AudioVoiceVqeHdParam p = good;
    c.edit(p);
    EXPECT_EQ(AudioVoiceVqeHdParamCheck(&p), c.code) << c.name;
  }
  Object o(16000);
  ASSERT_EQ(o.init(), 0);
  AudioVoiceVqeHdParam p = good;
  p.partitions = 7;
  p.factor = 150;
  ASSERT_EQ(AudioVoiceVqeHdParamLoad(o.state(), &p), 0);
  EXPECT_EQ(o.state()->band[0]->kalman.partitions, 7u);
  // Offsets count from 0, so the last of seven partitions has offset 6.
  EXPECT_EQ(o.state()->band[0]->kalman.partitionOffset[6], 6u);
  // The record holds the factor in hundredths: 150 becomes 1.5.
  EXPECT_EQ(o.state()->band[0]->factor, 1.5f);
  EXPECT_EQ(AudioVoiceVqeHdParamLoad(nullptr, &p), -21);
  EXPECT_EQ(AudioVoiceVqeHdParamLoad(o.state(), nullptr), -25);
  // Only the band's magic is cleared while the outer one stays valid, so the load must look into
  // the band instances as well.
  o.state()->band[0]->magic = 0;
  EXPECT_EQ(AudioVoiceVqeHdParamLoad(o.state(), &p), -42);
}

TEST(VqeHowlingSetup, DamageIsReportedByTheCheck) {
  const struct {
    const char* name;
    std::function<void(AudioVoiceVqeHdState*)> damage;
    int32_t code;
  } cases[] = {
      {"magic", [](AudioVoiceVqeHdState* s) { s->magic = 0; }, -42},
      {"head guard", [](AudioVoiceVqeHdState* s) { s->guardHead = 0; }, -49},
      {"history guard", [](AudioVoiceVqeHdState* s) { *s->guards[0] = 1; }, -49},
      {"candidate guard",
       [](AudioVoiceVqeHdState* s) { *s->guards[s->guardCount - 2] = 0; }, -49},
      {"band buffer", [](AudioVoiceVqeHdState* s) { s->hist[0].powers = nullptr; }, -51},
      {"history index", [](AudioVoiceVqeHdState* s) { s->hist[0].write = 150; }, -51},
  };
  // A new object for each case, because the damage stays in its memory.
  for (const auto& c : cases) {
    Object o(16000);
    ASSERT_EQ(o.init(), 0);
    c.damage(o.state());
    EXPECT_EQ(AudioVoiceVqeHdCheck(o.state(), o.state()), c.code) << c.name;
  }
  Object o(16000);
  // The two arguments have separate null codes, -45 for the first and -47 for the second.
  EXPECT_EQ(AudioVoiceVqeHdCheck(nullptr, o.state()), -45);
  EXPECT_EQ(AudioVoiceVqeHdCheck(o.state(), nullptr), -47);
}

}  // namespace
