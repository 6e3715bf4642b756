/*
 * Checks the speech quality estimator against a floating-point form of the same rating and against
 * fixed integer results. The fixture prepares one estimator object and one input with its fields
 * unset except the codec; a test then sets what it varies, calls Calc and reads the output. Input
 * fields keep their values between calls, so a test that goes on to another condition has to reset
 * the earlier one itself. Ratings come out as whole R values and MOS in thousandths, while loss
 * goes in as hundredths of a percent.
 */
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>

#include "audio_engine/vqm/oxe_mos.h"

namespace {

// G.107 simplified rating computed directly in floating point, as the check
// for the estimator's fixed output scales.
double RefIdd(double ta) {
  if (ta <= 100) return 0;
  const double x = log2(ta / 100.0);
  // At 400 ms X is 2, and the terms give 25 (2.005 - 3.042 + 2), about 24.1 points off the rating.
  const double v = 25 * (pow(1 + pow(x, 6), 1.0 / 6) - 3 * pow(1 + pow(x / 3, 6), 1.0 / 6) + 2);
  // Just above 100 ms the terms nearly cancel, so rounding could leave a tiny negative value.
  return v < 0 ? 0 : v;
}
double RefMos(double r) {
  if (r < 0) return 1.0;
  if (r > 100) return 4.5;
  // For R = 74.2 this is 1 + 2.597 + 0.190 = 3.787, the value that the integer tests expect as
  // 3787.
  return 1 + 0.035 * r + r * (r - 60) * (100 - r) * 7e-6;
}

class OxeMosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(OXE_MOS_Init(&mos_, nullptr), 0);
    OXE_MOS_InputUnset(&in_);
    in_.codec = 10;  // what receive streams rate
  }
  int32_t Calc() { return OXE_MOS_Calc(&mos_, &in_, &out_, nullptr); }
  OXE_MOS mos_;
  OXE_MOS_Input in_;
  OXE_MOS_Output out_;
};

TEST_F(OxeMosTest, NoLossNoDelayIsBaselineMinusIe) {
  EXPECT_EQ(Calc(), 0);
  // The baseline 93.2 less the codec's 19 is 74.2, reported as its integer part. Without delay
  // both ratings must agree.
  EXPECT_EQ(out_.r, 74);
  EXPECT_EQ(out_.rNoDelay, 74);
  EXPECT_EQ(out_.mos, 3787);  // 1000 + 2597 + 190
  EXPECT_EQ(out_.mosNoDelay, 3787);
  EXPECT_EQ(mos_.components[OXE_MOS_C_IDD], 0);
  // The guard fields must still hold their value after a rating; a write that ran over into them
  // would change it.
  EXPECT_EQ(mos_.guard0, OXE_MOS_GUARD);
  EXPECT_EQ(mos_.guard2, OXE_MOS_GUARD);
}

TEST_F(OxeMosTest, DelayLossCodecTableFollowsEModel) {
  struct Case {
    const char* name;
    uint8_t codec;
    uint16_t ta;
    uint16_t pplHundredths;  // whole percentages only: no interpolation
  } cases[] = {
      {"clean", 10, 0, 0},          {"100ms_no_effect", 10, 100, 0},
      {"200ms", 10, 200, 0},        {"300ms", 10, 300, 0},
      {"400ms", 10, 400, 0},        {"500ms", 10, 500, 0},
      {"loss1", 10, 0, 100},        {"loss3", 10, 0, 300},
      {"loss5_150ms", 10, 150, 500}, {"loss10_250ms", 10, 250, 1000},
      {"loss20", 10, 0, 2000},      {"loss40", 10, 0, 4000},
      {"g711_plc_2", 7, 0, 200},    {"codec3_loss0", 3, 0, 0},
      {"codec17_loss0_400ms", 17, 400, 0},
  };
  for (const Case& c : cases) {
    // Each case sets all three fields it depends on, so nothing carries over from the case before.
    in_.codec = c.codec;
    in_.ta = c.ta;
    in_.ppl = c.pplHundredths;
    ASSERT_EQ(Calc(), 0) << c.name;
    const int32_t p = c.pplHundredths / 100;
    const double ie = OXE_MOS_CodecIe(c.codec);
    const double bpl = OXE_MOS_CodecBpl(c.codec, p) / 256.0;
    // Loss moves the codec impairment from its loss-free value towards 95. For codec 10 at 100 %
    // that is 19 + 76 x 100 / 131.06, or 76.99. The robustness value is looked up with the loss as
    // well as the codec, and is stored in 256ths.
    const double ieEff = p == 0 ? ie : ie + (95 - ie) * p / (p + bpl);
    const double rNoDelay = 93.2 - ieEff;
    const double r = rNoDelay - RefIdd(c.ta);
    // The estimator cuts R to an integer and holds it at 0 or more. The small addition keeps a
    // whole number that floating point stores slightly low from being cut to the one below.
    EXPECT_EQ(out_.r, static_cast<int>(r < 0 ? 0 : r + 1e-9)) << c.name;
    EXPECT_EQ(out_.rNoDelay, static_cast<int>(rNoDelay < 0 ? 0 : rNoDelay + 1e-9)) << c.name;
    // R is truncated to tenths before the MOS step, so allow the MOS that the
    // neighbouring tenth gives.
    EXPECT_NEAR(out_.mos / 1000.0, RefMos(r), 0.006) << c.name;
    EXPECT_NEAR(out_.mosNoDelay / 1000.0, RefMos(rNoDelay), 0.006) << c.name;
  }
}

TEST_F(OxeMosTest, MosFallsWithLossAndDelay) {
  // 5000 lies above the top score of 4500, so the first comparison passes. Equal neighbours are
  // allowed, which the delay sweep needs because delays up to 100 ms cost nothing.
  uint16_t last = 5000;
  for (uint16_t ppl = 0; ppl <= 3000; ppl += 250) {
    in_.ppl = ppl;
    ASSERT_EQ(Calc(), 0);
    EXPECT_LE(out_.mos, last) << "loss " << ppl;
    last = out_.mos;
  }
  // Loss has to go back to zero here, as the sweep expects the delay-free score to stay at its
  // loss-free 3787.
  in_.ppl = 0;
  last = 5000;
  for (uint16_t ta = 0; ta <= 500; ta += 50) {
    in_.ta = ta;
    ASSERT_EQ(Calc(), 0);
    EXPECT_LE(out_.mos, last) << "delay " << ta;
    EXPECT_EQ(out_.mosNoDelay, 3787) << "delay " << ta;
    last = out_.mos;
  }
}

TEST_F(OxeMosTest, DelayUpToHundredMsChangesNothingAndAboveFiveHundredIsLimited) {
  in_.ta = 100;
  Calc();
  EXPECT_EQ(out_.mos, 3787);
  // 200 ms: X = 1, Idd = 25 (2^(1/6) - 3 (1 + 1/729)^(1/6) + 2) = 3.04, so
  // R10 = 742 - 30 = 711 and MOS = 1000 + 2488 + 159.
  in_.ta = 200;
  Calc();
  EXPECT_EQ(out_.r, 71);
  EXPECT_EQ(out_.mos, 3647);
  EXPECT_EQ(out_.mosNoDelay, 3787);
  EXPECT_EQ(mos_.components[OXE_MOS_C_IDD], 3);
  in_.ta = 500;
  Calc();
  // A copy is kept because the next Calc overwrites the output. The 600 ms input is then accepted
  // with code 0 and rated as 500 ms, unlike the separate field t, where 501 is reported as an
  // error.
  const OXE_MOS_Output at500 = out_;
  in_.ta = 600;
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(out_.mos, at500.mos);
  EXPECT_EQ(out_.r, at500.r);
}

TEST_F(OxeMosTest, FractionalLossInterpolatesBetweenWholePercentages) {
  OXE_MOS_Output at2, at3;
  in_.ppl = 200;
  Calc();
  at2 = out_;
  in_.ppl = 300;
  Calc();
  at3 = out_;
  in_.ppl = 250;
  EXPECT_EQ(Calc(), 0);
  // 2.50 % is 50 hundredths past 2 %, and 328 is about 32768 / 100, so the weight is 16400 /
  // 32768, or 0.5005. A MOS gap of 100 would thus lower the result by 50. It is the two finished
  // ratings that are blended.
  const int32_t w = 50 * 328;
  EXPECT_EQ(out_.mos, at2.mos - (((at2.mos - at3.mos) * w) >> 15));
  EXPECT_EQ(out_.r, at2.r - (((at2.r - at3.r) * w) >> 15));
  EXPECT_GT(out_.mos, at3.mos);
  EXPECT_LT(out_.mos, at2.mos);
}

TEST_F(OxeMosTest, LossLimits) {
  in_.ppl = 10000;
  EXPECT_EQ(Calc(), 0);
  // Rated once at 100 %: Ie,eff = 19 + 76 x 100 / (100 + 7951 / 256).
  EXPECT_EQ(out_.r, 16);
  EXPECT_EQ(mos_.components[OXE_MOS_C_IEEFF], 76);  // 76.99, integer part
  // Filling the output with 0xAB makes any write visible: an untouched 16-bit field reads 0xABAB.
  memset(&out_, 0xAB, sizeof(out_));
  in_.ppl = 10001;
  EXPECT_EQ(Calc(), OXE_MOS_ERR_PPL);
  EXPECT_EQ(out_.mos, 0xABAB) << "a rejected loss must leave the output untouched";
  in_.ppl = OXE_MOS_UNSET16;  // not given: no loss
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(out_.mos, 3787);
}

TEST_F(OxeMosTest, NegativeRatingGivesMosOneAndCorrectionNeverExceedsLimit) {
  in_.codec = 3;  // Ie 44
  in_.ppl = 9000;
  in_.ta = 500;
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(out_.r, 0);
  EXPECT_EQ(out_.mos, 1000);

  // An entry of 1000 is still accepted. Added to 3787 it would give 4787, so the result is held at
  // 4500.
  uint16_t corr[5] = {1000, 0, 0, 0, 0};
  in_.codec = 10;
  in_.ppl = 0;
  in_.ta = 0;
  in_.correction = corr;
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(out_.mos, 4500);

  // The input holds a pointer to this table and Calc writes to it, so it must be writable and
  // outlive the call. Unlike the range errors in the validation test, this one returns without a
  // rating.
  uint16_t bad[5] = {0, 0, 1001, 0, 0};
  in_.correction = bad;
  memset(&out_, 0, sizeof(out_));
  EXPECT_EQ(Calc(), OXE_MOS_ERR_A);
  EXPECT_EQ(bad[2], 0) << "the offending correction entry is cleared in the caller's table";
  EXPECT_EQ(out_.mos, 0);
}

TEST_F(OxeMosTest, ValidationDefaultsAndReportsLastFailedCheck) {
  struct Case {
    const char* name;
    void (*set)(OXE_MOS_Input*);
    bool fullMode;
    int32_t code;
  } cases[] = {
      {"T", [](OXE_MOS_Input* i) { i->t = 501; }, false, OXE_MOS_ERR_T},
      {"Tr", [](OXE_MOS_Input* i) { i->tr = 1001; }, false, OXE_MOS_ERR_TR},
      {"delay2", [](OXE_MOS_Input* i) { i->delay2 = 51; }, false, OXE_MOS_ERR_DELAY2},
      {"codec", [](OXE_MOS_Input* i) { i->codec = 56; }, false, OXE_MOS_ERR_CODEC},
      {"A", [](OXE_MOS_Input* i) { i->a = 21; }, false, OXE_MOS_ERR_A},
      {"qdu", [](OXE_MOS_Input* i) { i->qdu = 0; }, false, OXE_MOS_ERR_QDU},
      {"burstR", [](OXE_MOS_Input* i) { i->burstR = 100; }, false, OXE_MOS_ERR_BURSTR},
      {"T_then_qdu", [](OXE_MOS_Input* i) { i->t = 600; i->qdu = 20; }, false, OXE_MOS_ERR_QDU},
      {"SLR_ignored_simplified", [](OXE_MOS_Input* i) { i->slr = 30; }, false, 0},
      {"SLR_full", [](OXE_MOS_Input* i) { i->slr = 30; }, true, OXE_MOS_ERR_SLR},
      {"RLR_full", [](OXE_MOS_Input* i) { i->rlr = 20; }, true, OXE_MOS_ERR_RLR},
      {"WEPL_full", [](OXE_MOS_Input* i) { i->wepl = 2; }, true, OXE_MOS_ERR_WEPL},
      {"Nfor_beats_burstR", [](OXE_MOS_Input* i) { i->nfor = -10; i->burstR = 1; }, true,
       OXE_MOS_ERR_NFOR},
  };
  for (const Case& c : cases) {
    OXE_MOS_Options opt = {static_cast<uint8_t>(c.fullMode ? 1 : 0), 0};
    // Object and input are both started afresh for each case, since the mode is chosen at Init and
    // an earlier bad field would otherwise fail again. With two bad fields the code of the later
    // check wins, as in T_then_qdu.
    OXE_MOS_Init(&mos_, &opt);
    OXE_MOS_InputUnset(&in_);
    in_.codec = 10;
    c.set(&in_);
    memset(&out_, 0, sizeof(out_));
    EXPECT_EQ(Calc(), c.code) << c.name;
    EXPECT_GE(out_.mos, 1000) << c.name << ": validation failures still rate";
  }
  // A bad codec index rates as index 0 (Ie 2).
  OXE_MOS_Init(&mos_, nullptr);
  OXE_MOS_InputUnset(&in_);
  in_.codec = 99;
  Calc();
  EXPECT_EQ(out_.r, 91);
}

TEST_F(OxeMosTest, WidebandUsesItsOwnScale) {
  in_.codec = 20;  // wideband, Ie 10: R = 129 - 10
  in_.burstR = 200;  // forced to 1.0 for wideband
  EXPECT_EQ(Calc(), 0);
  EXPECT_EQ(out_.r, 119);
  // R in tenths is scaled down to the narrowband range before the usual MOS formula: 1190 becomes
  // 915, and the score is 1000 + 3202 + 171 = 4373.
  const int64_t r = (1190 * 25206) >> 15;
  EXPECT_EQ(out_.mos, 1000 + 35 * r / 10 + r * (r - 600) * (1000 - r) * 7 / 1000000);
  EXPECT_EQ(OXE_MOS_IsWideband(19), 1);
  // Index 33 lies between two wideband ones, so wideband codecs do not form one unbroken range.
  EXPECT_EQ(OXE_MOS_IsWideband(33), 0);
  EXPECT_EQ(OXE_MOS_IsWideband(53), 1);
}

TEST_F(OxeMosTest, FullRatingWithDefaultTerminalMatchesBaseline) {
  OXE_MOS_Options opt = {1, 0};
  OXE_MOS_Init(&mos_, &opt);
  OXE_MOS_InputUnset(&in_);
  in_.codec = 10;
  OXE_MOS_Progress progress = {100, 0};
  EXPECT_EQ(OXE_MOS_Calc(&mos_, &in_, &out_, &progress), 0);
  // Progress reads -1 once the call has returned.
  EXPECT_EQ(progress.current, -1);
  // G.107's default parameters give R = 93.2 before equipment impairment.
  EXPECT_EQ(out_.r, 74);
  EXPECT_NEAR(out_.mos, 3787, 10);
  EXPECT_EQ(mos_.components[OXE_MOS_C_RO], 94);
  EXPECT_EQ(mos_.components[OXE_MOS_C_NO], -61);
  EXPECT_EQ(mos_.components[OXE_MOS_C_IS], 1);

  // A loud room at the receive side and an echo lower the rating.
  in_.pr = 70 - 90;
  in_.t = 150;
  in_.telr = 40;
  Calc();
  EXPECT_LT(out_.r, 74);
}

TEST(OxeMosArgs, NullArgumentsGiveTheirCodes) {
  OXE_MOS mos;
  OXE_MOS_Input in;
  OXE_MOS_Output out;
  OXE_MOS_InputUnset(&in);
  EXPECT_EQ(OXE_MOS_Init(nullptr, nullptr), OXE_MOS_ERR_NULL_OBJECT);
  ASSERT_EQ(OXE_MOS_Init(&mos, nullptr), 0);
  // Just one argument is null in each call, so the code must name that one. The last argument,
  // progress, is optional.
  EXPECT_EQ(OXE_MOS_Calc(nullptr, &in, &out, nullptr), OXE_MOS_ERR_NULL_OBJECT);
  EXPECT_EQ(OXE_MOS_Calc(&mos, nullptr, &out, nullptr), OXE_MOS_ERR_NULL_INPUT);
  EXPECT_EQ(OXE_MOS_Calc(&mos, &in, nullptr, nullptr), OXE_MOS_ERR_NULL_OUTPUT);
}

}  // namespace
