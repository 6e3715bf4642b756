// Protection methods and the loss-protection logic against values worked by
// hand from their rules: the FEC frame size is bit rate / frame rate in kbit,
// the loss byte is lossPr x 255 x 1.1 capped at 128, the loss-free column of
// the tables gives 2..12 media packets with one parity packet, the efficiency
// is d x B / (d + 1) (or the multilayer form), and the logic's loss filter
// rises at once and decays after 20 steps.
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/fec_tables.h"
#include "video_engine/video_coding/loss_protection_logic.h"
#include "video_engine/video_coding/vcm_callbacks.h"

namespace oxe_engine {
namespace {

// Checks the protection methods one by one, then the logic that owns them and feeds them. The
// method tests build a VCMProtectionInputs by hand, run UpdateParameters or a table lookup on a
// new method, and compare packet counts, factors and efficiency with worked numbers. The logic
// tests set rates, loss and round-trip time on a VCMLossProtectionLogic, move a manual clock, and
// call UpdateMethod, which selects a method, runs the loss filter and fills the inputs. The
// filter's step counter is shared by all logic objects, so the fixture resets it before each test.
constexpr int64_t kProtT0 = 1700000000000;

// The loss is passed in as a method receives it from the logic, already doubled, so values up to
// 2.0 are valid and mean a full loss. Fields not named here keep their defaults.
VCMProtectionInputs Inputs(float bitRate, float frameRate, float lossPr, uint32_t rtt = 0) {
  VCMProtectionInputs in;
  in.bitRate = bitRate;
  in.frameRate = frameRate;
  in.lossPr = lossPr;
  in.rtt = rtt;
  return in;
}

// Media counts and factors come in pairs for delta frames, key frames and non-reference frames. A
// factor is 255 x parity / media, rounded down: three parity packets for five media packets give
// 153, and as many parity as media packets give 255.
struct FecCase {
  const char* name;
  float bitRate;
  float frameRate;
  float lossPr;
  uint32_t fecType;
  uint32_t multiframe;
  uint32_t mulRef;
  uint8_t mediaPkt, factorD, mediaKey, factorK, factorNRD, mediaNRD, multiFrm;
  float efficiency;
};

TEST(FecMethodTest, UpdateParametersFromTheTables) {
  // The key frame is looked up at 2.5 times the delta size, rounded down: 20 gives 50, 10 gives
  // 25, 1 gives 2. In the multilayer rows n is the non-reference factor / 255: with 63 it is
  // 0.247, so (0.6 + 0.247) x 100 / (0.247 + 1 + 0.6 + 1) = 29.752. Losses of 0.03, 0.0475 and 0.1
  // make loss bytes 8, 13 and 28, which at 10 fps choose no protection, the loss-free row and the
  // delta values for those frames.
  const FecCase kCases[] = {
      // Loss-free: counts from the loss-0 column, every factor 0.
      {"loss_free_200k_10fps_size_20_key_50", 200, 10, 0, 0, 0, 0, 6, 0, 10, 0, 0, 0, 1, 0},
      {"size_200_clamped_to_70", 2000, 10, 0, 0, 0, 0, 12, 0, 12, 0, 0, 0, 1, 0},
      {"size_10_key_from_row_25", 100, 10, 0, 0, 0, 0, 4, 0, 7, 0, 0, 0, 1, 0},
      // 0.0475 x 280.5 = 13.3: loss byte 13, five media packets with three
      // parity (153); 0.6 x 100 / 1.6 = 37.5.
      {"loss_13", 100, 10, 0.0475f, 0, 0, 0, 5, 153, 5, 153, 0, 0, 1, 37.5f},
      // Everything lost (twice the filtered loss: 2.0): capped at 128.
      {"full_loss_capped_at_128", 400, 10, 2.0f, 0, 0, 0, 7, 255, 7, 255, 0, 0, 1, 200},
      // Zero rates divide by nothing: size 0 becomes 1, the key size 2.
      {"zero_rates", 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 0, 0, 1, 0},
      {"zero_frame_rate_is_largest_size", 300, 0, 0, 0, 0, 0, 12, 0, 12, 0, 0, 0, 1, 0},
      {"negative_rates_are_smallest_size", -50, -5, -1, 0, 0, 0, 2, 0, 2, 0, 0, 0, 1, 0},
      // Multilayer: (L d + n) B / (n + L + L d + 1) with L = 1.
      {"multilayer_low_fps_protects_nrd", 50, 5, 0.0475f, 0, 0, 1, 5, 153, 5, 153, 153, 5, 1,
       18.75f},
      {"multilayer_mid_loss_nrd_from_loss_free_row", 100, 10, 0.0475f, 0, 0, 1, 5, 153, 5, 153,
       63, 4, 1, 29.7521f},
      {"multilayer_light_loss_no_nrd", 100, 10, 0.03f, 0, 0, 1, 5, 153, 5, 153, 0, 0, 1, 23.0769f},
      {"multilayer_heavy_loss_nrd_as_delta", 100, 10, 0.1f, 0, 0, 1, 5, 153, 5, 153, 153, 5, 1,
       37.5f},
      // fecType 1 with frame groups: 15 fps x 250 ms = 3.75 -> 3 frames; size
      // 10 is group 2 (9 kbit) x 3 = 27 kbit -> 7 media packets; the key
      // frame (25 -> group 7, 24 kbit) uses the single-frame table.
      {"three_frame_groups_15fps", 150, 15, 0, 1, 1, 0, 7, 0, 6, 0, 0, 7, 3, 0},
      {"two_frame_groups_8fps", 80, 8, 0, 1, 1, 0, 6, 0, 6, 0, 0, 6, 2, 0},
      {"no_groups_at_4fps", 40, 4, 0, 1, 1, 0, 4, 0, 6, 0, 0, 0, 1, 0},
      // fecType 2 has fixed answers: loss 13 -> 7 packets, factor 255.
      {"type2_fixed_answers", 100, 10, 0.0475f, 2, 0, 0, 7, 255, 7, 255, 0, 0, 1, 50},
      {"type2_loss_free", 100, 10, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0},
  };
  for (const FecCase& c : kCases) {
    // A new method for each row, so no count or factor from the row before can make a case pass.
    VCMFecMethod fec(1);
    VCMProtectionInputs in = Inputs(c.bitRate, c.frameRate, c.lossPr);
    in.fecType = c.fecType;
    in.enableMultiframe = c.multiframe;
    in.enableMulRef = c.mulRef;
    // The answer is 1 for every row, zero and negative rates included: odd rates are clamped, not
    // refused.
    EXPECT_EQ(1, fec.UpdateParameters(&in)) << c.name;
    EXPECT_EQ(c.mediaPkt, fec.MediaPkt()) << c.name << ": delta media packets";
    EXPECT_EQ(c.factorD, fec.FactorD()) << c.name << ": delta factor";
    EXPECT_EQ(c.mediaKey, fec.MediaNumKey()) << c.name << ": key media packets";
    EXPECT_EQ(c.factorK, fec.FactorK()) << c.name << ": key factor";
    EXPECT_EQ(c.factorNRD, fec.FactorNRD()) << c.name << ": non-reference factor";
    EXPECT_EQ(c.mediaNRD, fec.MediaNumNRD()) << c.name << ": non-reference media packets";
    EXPECT_EQ(c.multiFrm, fec.MultiFrmNum()) << c.name << ": frames per group";
    // The expected values are rounded to four decimals, hence the tolerance.
    EXPECT_NEAR(c.efficiency, fec.Efficiency(), 1e-3f) << c.name << ": efficiency";
  }
}

TEST(FecMethodTest, CheckFramesizeClampsPerType) {
  struct Case {
    uint32_t fecType;
    uint16_t in;
    uint16_t out;
  };
  // Type 0 keeps sizes within 1 to 70 and type 1 within 3 to 198; other types leave the value
  // alone, even 0. The type 1 limits fit its groups of 3 kbit: size 3 falls in group 0 and 198 in
  // group 65, the last before the group 66 that the table refuses.
  const Case kCases[] = {{0, 0, 1},     {0, 1, 1},   {0, 70, 70},   {0, 71, 70},
                         {0, 65535, 70}, {1, 0, 3},  {1, 2, 3},     {1, 198, 198},
                         {1, 199, 198}, {2, 0, 0},   {2, 500, 500}, {7, 500, 500}};
  VCMFecMethod fec(1);
  for (const Case& c : kCases) {
    // The size is changed in place through the pointer, so the constant case needs a copy.
    uint16_t size = c.in;
    fec.CheckFramesize(c.fecType, &size);
    EXPECT_EQ(c.out, size) << "fecType " << c.fecType << " size " << c.in;
  }
}

TEST(FecMethodTest, TableRowsAndLookupErrors) {
  // Cells of the type-0 table for a burst of 3 (media, factor, residual).
  struct Cell {
    int32_t size;
    int32_t loss;
    uint8_t media, factor, residual;
  };
  // Media and factor tie together as 255 x parity / media: 12 with 21 is one parity packet, 11
  // with 92 is four, 5 with 153 is three. The media count does not simply rise with the loss: at
  // size 40 it goes 8, 11, 5.
  const Cell kCells[] = {
      {1, 0, 2, 127, 1},   {1, 13, 4, 255, 1},  {1, 26, 4, 255, 1},  {1, 51, 8, 255, 1},
      {1, 128, 7, 255, 63}, {10, 0, 4, 63, 1},  {10, 13, 5, 153, 1}, {10, 26, 5, 153, 1},
      {10, 51, 8, 255, 1}, {40, 0, 8, 31, 1},   {40, 13, 11, 92, 1}, {40, 26, 5, 153, 1},
      {70, 0, 12, 21, 1},  {70, 13, 11, 92, 1}, {70, 128, 7, 255, 63}, {6, 0, 3, 85, 1},
      {17, 0, 5, 51, 1},   {24, 0, 6, 42, 1},   {29, 0, 7, 36, 1},   {66, 0, 10, 25, 1},
  };
  for (const Cell& c : kCells) {
    const uint8_t* cell = VCMFecTables::Type0(3, c.size, c.loss);
    // An assertion that stops the test, because the next lines read through the pointer.
    ASSERT_NE(nullptr, cell) << "size " << c.size << " loss " << c.loss;
    EXPECT_EQ(c.media, cell[0]) << "size " << c.size << " loss " << c.loss;
    EXPECT_EQ(c.factor, cell[1]) << "size " << c.size << " loss " << c.loss;
    EXPECT_EQ(c.residual, cell[2]) << "size " << c.size << " loss " << c.loss;
  }
  // A lookup outside the tables answers null, so callers have to check before reading a cell. The
  // sizes and losses tried lie just past the ends: 0 and 71 around 1 to 70, and 129 after the loss
  // cap of 128.
  EXPECT_EQ(nullptr, VCMFecTables::Type0(1, 10, 0)) << "burst below the table";
  EXPECT_EQ(nullptr, VCMFecTables::Type0(6, 10, 0)) << "burst above the table";
  EXPECT_EQ(nullptr, VCMFecTables::Type0(3, 0, 0)) << "size 0";
  EXPECT_EQ(nullptr, VCMFecTables::Type0(3, 71, 0)) << "size 71";
  EXPECT_EQ(nullptr, VCMFecTables::Type0(3, 10, 129)) << "loss 129";
  EXPECT_EQ(nullptr, VCMFecTables::Type1(3, 0, 3, 0)) << "fourth table";
  EXPECT_EQ(nullptr, VCMFecTables::Type1(0, 66, 3, 0)) << "size group 66";
  EXPECT_EQ(nullptr, VCMFecTables::Type1(0, 0, 3, 43)) << "loss group 43";

  VCMFecMethod fec(1);
  // The getters turn a failed lookup into 0, so their callers never see the null pointer.
  // Arguments run type, burst, frame size, loss.
  EXPECT_EQ(0, fec.GetTargetPacketNum(3, 3, 10, 0)) << "an unknown fecType must answer 0";
  EXPECT_EQ(0, fec.GetProtectionFactor(3, 3, 10, 0));
  EXPECT_EQ(0, fec.GetResidulPktLoss(3, 3, 10, 0));
  EXPECT_EQ(0, fec.GetTargetPacketNum(0, 9, 10, 0)) << "a burst outside the table must answer 0";
  // The group setting stays in the object and steers the type 1 calls that follow, so the order of
  // these lines matters: the same getters are asked again after the limit is set to three.
  fec.SetMultiframe(1, 4);
  EXPECT_EQ(0, fec.GetTargetPacketNum(1, 3, 10, 0)) << "no table for groups of four frames";
  EXPECT_EQ(0, fec.GetProtectionFactor(1, 3, 10, 0));
  EXPECT_EQ(1, fec.GetMultiFrameNum(1, 3, 10, 0));
  EXPECT_EQ(1, fec.GetResidulPktLoss(1, 3, 10, 0)) << "multi-frame residual is always 1";
  fec.SetMultiframe(1, 3);
  EXPECT_EQ(3, fec.GetMultiFrameNum(1, 3, 3, 0)) << "3-kbit frames group by three";
  EXPECT_EQ(1, fec.GetMultiFrameNum(0, 3, 3, 0)) << "fecType 0 never groups frames";
}

TEST(FecMethodTest, InitialLossRate) {
  struct Case {
    const char* name;
    int32_t kind;
    uint16_t size;
    float lossPercent;
    uint8_t factorD, factorK;
  };
  // The loss is a percentage here, so the scale is 255 x 1.1 / 100 = 2.805. At 100 % that gives
  // 280 and is capped at 128, as in UpdateParameters.
  const Case kCases[] = {
      // 5 % -> 5 x 2.805 = 14; burst 4: 5 media packets need 4 parity (204).
      {"kind_1_is_type_0", 1, 10, 5.0f, 204, 204},
      {"kind_1_loss_free", 1, 10, 0.0f, 0, 0},
      {"kind_31_is_type_2", 31, 10, 5.0f, 255, 255},
      {"full_loss_capped", 1, 40, 100.0f, 255, 255},
      // Type 1 with the method's own groups of up to three frames: 9 kbit x
      // 3 = 27 (5 media, 4 parity); the key frame, 24 kbit x 2 = 48 (11 media,
      // 4 parity: 92).
      {"other_kind_is_type_1", 7, 10, 5.0f, 204, 92},
  };
  for (const Case& c : kCases) {
    VCMFecMethod fec(1);
    EXPECT_EQ(1, fec.SetIniteLossRate(c.kind, c.size, c.lossPercent)) << c.name;
    EXPECT_EQ(c.factorD, fec.FactorD()) << c.name;
    // Non-reference frames start with the delta factor, whatever the kind.
    EXPECT_EQ(c.factorD, fec.FactorNRD()) << c.name;
    EXPECT_EQ(c.factorK, fec.FactorK()) << c.name;
  }
}

TEST(NackMethodTest, RoundTripThreshold) {
  // Efficiency: the share of the 500 kbit/s that retransmissions take at
  // the loss, worked out by hand (10 % loss: 500 x 0.1 / 1.1).
  struct Case {
    const char* name;
    uint32_t rtt;
    float lossPr;
    uint8_t effectiveLoss;
    int32_t result;
    float efficiency;
  };
  // The two limits overlap at exactly 200 ms: loss is hidden below 200, and the method is refused
  // above 200, so 200 itself still answers 1 but shows its loss. The loss byte has no 1.1 margin:
  // 0.1 x 255 = 25. Efficiency is worked out even when the answer is 0, and does not depend on the
  // round trip.
  const Case kCases[] = {
      {"rtt_199_hides_loss", 199, 0.1f, 0, 1, 45.4545f},
      {"rtt_200_shows_loss", 200, 0.1f, 25, 1, 45.4545f},
      {"rtt_201_too_long", 201, 0.1f, 25, 0, 45.4545f},
      // 65536 must not wrap to a short round trip.
      {"huge_rtt_65536", 65536, 0.1f, 25, 0, 45.4545f},
      {"huge_rtt_max", 0xFFFFFFFFu, 0.1f, 25, 0, 45.4545f},
      // Twice a full loss is 510 in bytes: saturates.
      {"full_loss_saturates", 300, 2.0f, 255, 0, 333.3333f},
      {"no_loss_costs_nothing", 300, 0.0f, 0, 0, 0.0f},
  };
  for (const Case& c : kCases) {
    VCMNackMethod nack(1);
    const VCMProtectionInputs in = Inputs(500, 30, c.lossPr, c.rtt);
    EXPECT_EQ(c.result, nack.UpdateParameters(&in)) << c.name;
    EXPECT_EQ(c.effectiveLoss, nack.EffectiveLoss()) << c.name;
    EXPECT_NEAR(c.efficiency, nack.Efficiency(), 1e-3f) << c.name;
  }
}

// Opens the shared effective-loss rule to the test.
class EffectiveLossProbe : public VCMNackMethod {
 public:
  EffectiveLossProbe() : VCMNackMethod(1) {}
  using VCMProtectionMethod::EffectivePacketLoss;
  using VCMProtectionMethod::ProtectionFactor;
};

TEST(ProtectionMethodTest, EffectiveLossAndLossFreeFactors) {
  struct Case {
    float lossPr;
    uint8_t effective;
  };
  // A loss byte that is not zero is raised to at least 6: 0.01 gives 2 and 0.02 gives 5, and both
  // become 6, while 0.03 gives 7 and stays. 0.001 rounds down to 0 and remains loss-free. Values
  // above 255 and below 0 are clamped.
  const Case kCases[] = {{0.0f, 0}, {0.001f, 0}, {0.01f, 6}, {0.02f, 6}, {0.03f, 7},
                         {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {-1.0f, 0}};
  for (const Case& c : kCases) {
    EffectiveLossProbe probe;
    const VCMProtectionInputs in = Inputs(100, 10, c.lossPr);
    probe.EffectivePacketLoss(&in);
    EXPECT_EQ(c.effective, probe.EffectiveLoss()) << "lossPr " << c.lossPr;
  }
  EffectiveLossProbe probe;
  VCMProtectionInputs in = Inputs(100, 10, 0.0f);
  // Three answers to tell apart: 1 for a loss-free channel, 0 for missing inputs, -1 for a loss
  // this base rule leaves to the derived methods.
  EXPECT_EQ(1, probe.ProtectionFactor(&in));
  EXPECT_EQ(0, probe.ProtectionFactor(nullptr)) << "no inputs";
  in.lossPr = 0.1f;
  EXPECT_EQ(-1, probe.ProtectionFactor(&in)) << "a lossy channel is not computed here";
}

TEST(NackFecMethodTest, RoundTripWeighting) {
  struct Case {
    const char* name;
    uint32_t rtt;
    float lossPr;
    uint8_t effective;
    float efficiency;
  };
  // The rows sit on both sides of the limits at 20 and 100 ms. In between, the weight grows with
  // the round trip: 51 x 1996 / 4096 = 24.85, cut to 24, and 51 x 73 / 4096 = 0.9, cut to 0.
  // Efficiency is not weighted, so 20 ms and 99 ms both give 50.
  const Case kCases[] = {
      {"short_rtt_no_protection", 19, 0.2f, 0, 0},
      // rtt 99: weight 1996/4096; loss byte 51 -> 24; r = 0.2: 0.2 x 300 / 1.2.
      {"rtt_99_weighted", 99, 0.2f, 24, 50},
      // rtt 20: weight 73/4096 of 51 -> 0.
      {"rtt_20_small_weight", 20, 0.2f, 0, 50},
      {"loss_free_rtt_50", 50, 0.0f, 0, 0},
      // From 100 ms on, the efficiency is factorD-based: 0.
      {"rtt_100_unweighted", 100, 0.2f, 0, 0},
      {"huge_rtt", 0xFFFFFFFFu, 2.0f, 0, 0},
  };
  for (const Case& c : kCases) {
    VCMNackFecMethod method(1);
    const VCMProtectionInputs in = Inputs(300, 30, c.lossPr, c.rtt);
    // Unlike plain NACK, this method accepts even the largest round trip.
    EXPECT_EQ(1, method.UpdateParameters(&in)) << c.name;
    EXPECT_EQ(c.effective, method.EffectiveLoss()) << c.name;
    EXPECT_NEAR(c.efficiency, method.Efficiency(), 1e-3f) << c.name;
    EXPECT_EQ(0, method.FactorK()) << c.name;
    EXPECT_EQ(0, method.FactorD()) << c.name;
  }
}

class CountingSettings : public VCMEncoderSettingCallback {
 public:
  int32_t SetKeyFramePeriodAtLowBitrate(int32_t enable) override {
    ++keyPeriodCalls;
    lastKeyPeriod = enable;
    return 0;
  }
  int32_t SetCodecHighQuality(int32_t enable) override {
    ++qualityCalls;
    lastQuality = enable;
    return 0;
  }
  int32_t GetEncResizeResolution(uint32_t, uint32_t, uint32_t, uint32_t*, uint32_t*) override {
    return 0;
  }
  // The last values start at -1 so that a call passing 0 can be told from no call at all.
  int keyPeriodCalls = 0;
  int qualityCalls = 0;
  int32_t lastKeyPeriod = -1;
  int32_t lastQuality = -1;
};

class LossProtectionLogicTest : public ::testing::Test {
 protected:
  // The counter is static and would otherwise carry over from the test before, making the step
  // counts depend on the order in which tests run.
  LossProtectionLogicTest() { VCMLossProtectionLogic::ResetLossFilterStepCount(); }
  // Declared before the logic, which keeps a pointer to it, so that the clock is built first and
  // destroyed last.
  platform::os::ManualClock clock_{kProtT0 * 1000};
  VCMLossProtectionLogic logic_{5, &clock_};
};

TEST_F(LossProtectionLogicTest, MethodListAndSelection) {
  EXPECT_EQ(0, logic_.AddMethod(nullptr)) << "null must be refused";
  // The logic takes ownership of a method it accepts; nothing here deletes these two.
  EXPECT_EQ(1, logic_.AddMethod(new VCMNackMethod(5)));
  EXPECT_EQ(1, logic_.AddMethod(new VCMFecMethod(5)));
  // A refused method stays with the caller, so this one is kept in a unique_ptr and lent out with
  // get(). Passing a bare new here would leak it.
  std::unique_ptr<VCMFecMethod> second(new VCMFecMethod(5));
  EXPECT_EQ(0, logic_.AddMethod(second.get())) << "a second FEC method must be refused";
  EXPECT_EQ(nullptr, logic_.SelectedMethod()) << "adding must not select";
  EXPECT_EQ(1, logic_.UpdateMethod());
  ASSERT_NE(nullptr, logic_.SelectedMethod());
  EXPECT_EQ(kFEC, logic_.SelectedMethod()->Type()) << "the last method must be selected";
  EXPECT_TRUE(logic_.RemoveMethodOfType(kFEC));
  // The selection points into the list, so removing that method has to clear it. It stays null
  // until the next UpdateMethod picks the last remaining method.
  EXPECT_EQ(nullptr, logic_.SelectedMethod()) << "removing the selected method clears it";
  EXPECT_FALSE(logic_.RemoveMethodOfType(kFEC)) << "nothing left of that type";
  logic_.UpdateMethod();
  ASSERT_NE(nullptr, logic_.SelectedMethod());
  EXPECT_EQ(kNACK, logic_.SelectedMethod()->Type());
  logic_.Reset();
  EXPECT_EQ(0, logic_.MethodCount()) << "reset deletes every method";
  EXPECT_EQ(nullptr, logic_.SelectedMethod());
  logic_.UpdateMethod();
  EXPECT_EQ(nullptr, logic_.SelectedMethod()) << "an empty list selects nothing";
}

TEST_F(LossProtectionLogicTest, InputsCarryTheLogicState) {
  logic_.SetBitRateKbps(640.0f);
  logic_.SetFrameRate(25.0f);
  logic_.SetCodecSize(640, 360);
  logic_.SetKeyFrameBytes(30000.0f);
  logic_.SetMultilayer(1, 3);
  logic_.SetRoundTripTime(80);
  logic_.SetLossProbability(0.05f);
  // The setters alone are not enough: UpdateMethod copies the state into the inputs, and does so
  // even with no method in the list.
  logic_.UpdateMethod();
  const VCMProtectionInputs& in = logic_.Inputs();
  EXPECT_EQ(80u, in.rtt);
  EXPECT_FLOAT_EQ(0.1f, in.lossPr) << "inputs carry twice the filtered loss";
  EXPECT_FLOAT_EQ(640.0f, in.bitRate);
  EXPECT_FLOAT_EQ(25.0f, in.frameRate);
  EXPECT_FLOAT_EQ(30000.0f, in.keyFrameSize);
  EXPECT_EQ(640, in.codecWidth);
  EXPECT_EQ(360, in.codecHeight);
  EXPECT_EQ(1u, in.enableMulRef);
  EXPECT_EQ(3, in.layerNum);
  EXPECT_EQ(3, in.maxlostNum1);
  EXPECT_EQ(0u, in.fecType);
  EXPECT_FLOAT_EQ(1.0f, in.lenRatio);
}

TEST_F(LossProtectionLogicTest, LossFilterStepsAndDecay) {
  logic_.SetLossProbability(0.4f);
  logic_.UpdateMethod();
  EXPECT_FLOAT_EQ(0.4f, logic_.FilteredLoss()) << "a rise must be followed at once";
  logic_.SetLossProbability(0.0f);
  // An update runs one step for each whole second passed, but at least one: 3500 ms gives three
  // and 200 ms gives one.
  clock_.AdvanceMs(3500);
  logic_.UpdateMethod();
  EXPECT_EQ(3, VCMLossProtectionLogic::LossFilterStepCount()) << "3.5 s must run three steps";
  clock_.AdvanceMs(200);
  logic_.UpdateMethod();
  EXPECT_EQ(4, VCMLossProtectionLogic::LossFilterStepCount()) << "200 ms must run one step";
  EXPECT_FLOAT_EQ(0.4f, logic_.FilteredLoss()) << "no decay during the first 20 steps";
  clock_.AdvanceMs(16000);  // 16 more: 20 held steps
  logic_.UpdateMethod();
  EXPECT_FLOAT_EQ(0.4f, logic_.FilteredLoss());
  // The count goes 3, 4, 20 and now 21. The first 20 steps hold the value, so this is the first to
  // multiply: 0.4 x 0.95 = 0.38.
  clock_.AdvanceMs(1000);
  logic_.UpdateMethod();
  EXPECT_NEAR(0.38f, logic_.FilteredLoss(), 1e-6f) << "the 21st step decays by 0.95";
  // A jump of decades converges to 0 in bounded time.
  clock_.AdvanceMs(int64_t{1} << 40);
  logic_.UpdateMethod();
  EXPECT_FLOAT_EQ(0.0f, logic_.FilteredLoss()) << "a small loss on a loss-free channel ends at 0";
  // Back to a loss at or above the filtered one: the counter restarts.
  logic_.SetLossProbability(0.0f);
  clock_.AdvanceMs(1000);
  logic_.UpdateMethod();
  EXPECT_EQ(0, VCMLossProtectionLogic::LossFilterStepCount());
}

TEST_F(LossProtectionLogicTest, ClockSteppingBackRunsOneStep) {
  logic_.SetLossProbability(0.4f);
  logic_.UpdateMethod();
  logic_.SetLossProbability(0.0f);
  // Elapsed time is now negative; the minimum of one step still applies, and no negative or huge
  // count comes out of it.
  clock_.AdvanceMs(-100000);
  logic_.UpdateMethod();
  EXPECT_EQ(1, VCMLossProtectionLogic::LossFilterStepCount());
}

TEST_F(LossProtectionLogicTest, EncoderSettingsToldOncePerMethodPerUpdate) {
  CountingSettings settings;
  logic_.AddMethod(new VCMNackMethod(5));
  logic_.AddMethod(new VCMFecMethod(5));
  // This first update selects the FEC method; until then SelectedMethod is null and the callback
  // could not be attached.
  logic_.UpdateMethod();
  logic_.SelectedMethod()->SetEncoderSettingCallback(&settings);  // FEC only
  logic_.UpdateMethod();
  EXPECT_EQ(1, settings.keyPeriodCalls);
  EXPECT_EQ(1, settings.qualityCalls);
  logic_.Method(0)->SetEncoderSettingCallback(&settings);  // NACK as well
  for (float rate : {50.0f, 100.0f, 1000.0f}) {  // low, middle, high bit rate
    logic_.SetBitRateKbps(rate);
    logic_.UpdateMethod();
  }
  // One call from the update with FEC alone, then three updates with two methods each: 1 + 3 x 2 =
  // 7. The number does not depend on the bit rate.
  EXPECT_EQ(1 + 3 * 2, settings.keyPeriodCalls);
  EXPECT_EQ(1 + 3 * 2, settings.qualityCalls);
  EXPECT_EQ(0, settings.lastKeyPeriod) << "the encoder keeps its own key-frame period";
  EXPECT_EQ(0, settings.lastQuality) << "and its own quality";
}

TEST_F(LossProtectionLogicTest, PacketsPerFrameFiltersWeighByElapsedTime) {
  EXPECT_FLOAT_EQ(4.0f, logic_.AddDeltaPacketsSample(4.0f)) << "an empty filter takes the sample";
  clock_.AdvanceMs(1000);
  const float a = 0.904837f;  // 0.9999^1000
  // The old value is weighted by 0.9999 to the power of the elapsed milliseconds: 0.904837 x 4 +
  // 0.095163 x 14 = 4.95. The longer the gap, the more the new sample counts.
  EXPECT_NEAR(a * 4.0f + (1 - a) * 14.0f, logic_.AddDeltaPacketsSample(14.0f), 1e-3f);
  EXPECT_FLOAT_EQ(20.0f, logic_.AddKeyPacketsSample(20.0f)) << "key frames filter apart";
  // Without this rule the weight would be 0.9999^-5000, about 1.65, and the result 1.65 x 20 -
  // 0.65 x 90, a negative packet count.
  clock_.AdvanceMs(-5000);  // a clock stepping back leaves the value alone
  EXPECT_FLOAT_EQ(20.0f, logic_.AddKeyPacketsSample(90.0f));
  logic_.Reset();
  // Inputs are filled by UpdateMethod, so it has to run after Reset before the emptied filter
  // shows there; -1 stands for a filter without samples.
  logic_.UpdateMethod();
  EXPECT_FLOAT_EQ(-1.0f, logic_.Inputs().packetsPerFrame) << "reset empties the delta filter";
  EXPECT_FLOAT_EQ(20.0f, logic_.Inputs().packetsPerFrameKey) << "and keeps the key filter";
}

TEST_F(LossProtectionLogicTest, PerFrameSamplesAllocateNothing) {
  // Both filters get their first sample before counting starts, so the measured loop sees them
  // already in use.
  logic_.AddDeltaPacketsSample(3.0f);
  logic_.AddKeyPacketsSample(20.0f);
  rtc_testing::AllocScope scope;
  // 3000 frames with a key frame at every 300th: ten key samples, each with a new key-frame size,
  // and 2990 delta samples all go through the counted part.
  for (int i = 0; i < 3000; ++i) {
    clock_.AdvanceMs(33);
    if (i % 300 == 0) {
      logic_.AddKeyPacketsSample(18.0f + i % 7);
      logic_.SetKeyFrameBytes(25000.0f + i);
    } else {
      logic_.AddDeltaPacketsSample(2.0f + (i % 5) * 0.5f);
    }
  }
  EXPECT_EQ(0u, scope.Count()) << "per-frame samples must not allocate";
}

}  // namespace
}  // namespace oxe_engine
