// The network over time: the grammar of --net-profile and what the network
// is at each moment of a call.
#include <gtest/gtest.h>

#include <string>

#include "examples/loopback_call/net_profile.h"

namespace loopback {
namespace {

TEST(NetProfileTest, PhasesSetTheirQuantitiesFromTheirStartOn) {
  NetProfile profile;
  std::string error;
  // The last phase gives a bare number on purpose, to show that it is read as a cap and written
  // back below with its letter.
  ASSERT_TRUE(ParseNetProfile("0:j0,10:j80+l5,30:j0,40:300", &profile, &error)) << error;
  NetModelConfig base;
  base.delayMs = 20.0;
  base.lossPercent = 1.0;
  // Rows sit on both sides of a boundary: 9.99 s still has the first phase, 10.0 s already the
  // second. Phases add up, so at 45 s the jitter comes from the phase at 30 s, the loss from the
  // one at 10 s and the cap from the one at 40 s.
  struct Case {
    double atS;
    double jitterMs, lossPercent, capKbps;
  } cases[] = {
      {0.0, 0.0, 1.0, 0.0},     // the base loss holds until a phase sets it
      {9.99, 0.0, 1.0, 0.0},
      {10.0, 80.0, 5.0, 0.0},   // two quantities in one phase
      {29.9, 80.0, 5.0, 0.0},
      {30.0, 0.0, 5.0, 0.0},    // the loss stays: the phase sets the jitter only
      {45.0, 0.0, 5.0, 300.0},  // a bare number is a cap
  };
  for (const Case& c : cases) {
    const NetModelConfig at = NetConfigAt(base, profile, c.atS);
    EXPECT_EQ(at.jitterMs, c.jitterMs) << "at " << c.atS << " s";
    EXPECT_EQ(at.lossPercent, c.lossPercent) << "at " << c.atS << " s";
    EXPECT_EQ(at.bandwidthKbps, c.capKbps) << "at " << c.atS << " s";
    EXPECT_EQ(at.delayMs, 20.0) << "never set: the base's";
  }
  EXPECT_EQ(DescribeNetProfile(profile), "0:j0,10:j80+l5,30:j0,40:b300");
  EXPECT_TRUE(ValidateNetProfile(base, profile, &error)) << error;
}

TEST(NetProfileTest, EveryQuantityLetterAndBadInputAnswersOneLine) {
  NetProfile profile;
  std::string error;
  // Every quantity has a different number, so a letter that set the wrong field would show.
  ASSERT_TRUE(ParseNetProfile("0:d50+j10+l2+u1+r3+b500+g40,2.5:d20", &profile, &error)) << error;
  const NetModelConfig at = NetConfigAt(NetModelConfig(), profile, 1.0);
  EXPECT_EQ(at.delayMs, 50.0);
  EXPECT_EQ(at.jitterMs, 10.0);
  EXPECT_EQ(at.lossPercent, 2.0);
  EXPECT_EQ(at.burstStartPercent, 1.0);
  EXPECT_EQ(at.reorderPercent, 3.0);
  EXPECT_EQ(at.bandwidthKbps, 500.0);
  EXPECT_EQ(at.groupMs, 40.0);
  EXPECT_EQ(DescribeNetProfile(profile), "0:d50+j10+l2+u1+r3+b500+g40,2.5:d20");
  EXPECT_EQ(NetConfigAt(NetModelConfig(), profile, 2.5).delayMs, 20.0) << "fractions of seconds";

  // Only a fragment of each message is matched, so the rest of the wording may change.
  struct Case {
    const char* text;
    const char* mentions;
  } cases[] = {
      {"", "no phases"},
      {"j80", "'j80' is not SECONDS:QUANTITY"},
      {"-1:j0", "is not SECONDS:QUANTITY"},
      {"0:j0,0:j5", "phases go forward in time"},
      {"0:q5", "unknown quantity 'q'"},
      {"0:j5+", "an empty quantity"},
      {"0:lots", "needs a number after 'l'"},
  };
  for (const Case& c : cases) {
    // The profile still holds the two phases parsed above. A parser that stored phases as it went
    // would leave a different count after failing partway through a text.
    const NetProfile before = profile;
    EXPECT_FALSE(ParseNetProfile(c.text, &profile, &error)) << c.text;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(profile.phases.size(), before.phases.size()) << "untouched on bad input";
  }
  // Parsing checks the grammar only and accepts -3; the range is refused by the validation, which
  // has to look at later phases too, as the first one here is fine.
  NetProfile negative;
  ASSERT_TRUE(ParseNetProfile("0:j0,5:d-3", &negative, &error));
  EXPECT_FALSE(ValidateNetProfile(NetModelConfig(), negative, &error));
  EXPECT_NE(error.find("at 5 s: the delay must be 0 ms or more"), std::string::npos) << error;
  // Reusing the profile relies on a successful parse replacing the old phases; a leftover delay of
  // -3 could otherwise be reported instead of the grouping.
  ASSERT_TRUE(ParseNetProfile("0:g100,5:g-1", &negative, &error));
  EXPECT_FALSE(ValidateNetProfile(NetModelConfig(), negative, &error));
  EXPECT_NE(error.find("at 5 s: the grouping period"), std::string::npos) << error;
}

}  // namespace
}  // namespace loopback
