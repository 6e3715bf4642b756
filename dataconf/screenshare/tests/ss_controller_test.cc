// The remote-control controller: pointer messages into mouse-event
// signals, the view scale, and the history that each signal repeats.
#include <gtest/gtest.h>

#include <cstdint>

#include "dataconf/screenshare/ss_controller.h"
#include "dataconf/screenshare/ss_result_codes.h"

namespace controller_test {

// Feeds pointer and key events to a CSsControllerIOS and reads back the signals it fills. Pos
// packs a point the way the message carries it, x in the low 16 bits and y in the next 16, so
// Pos(90, 30) is 30 * 65536 + 90 = 1966170. The fixture's Input sends one message and hands back
// the signal or null, and entry 0 of that signal is the event just sent. Origin, scale, history
// and sequence number live in the controller, so the order of calls within a test matters.
uint64_t Pos(uint16_t x, uint16_t y) { return (static_cast<uint64_t>(y) << 16) | x; }

class SsControllerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests of this fixture run on an
  // initialised controller.
  void SetUp() override { ASSERT_EQ(controller_.InitController(), SS_OK); }
  // The signal the message produced, or null.
  CSsCoreMouseEventPDUSignal* Input(uint32_t type, uint16_t x, uint16_t y, uint32_t* result = nullptr) {
    // Starts as null so that a message which produces nothing is seen as null by the caller.
    CSsSessionSignal* signal = nullptr;
    // The 7 is the wParam that the first test expects back in dwExtra.
    const uint32_t r = controller_.HandleRcUserInputMsg(type, 7, Pos(x, y), 0, 0, &signal, &keys_);
    if (result != nullptr) *result = r;
    // The downcast is unchecked; it holds because the tests send pointer messages through here,
    // and a null pointer stays null.
    return static_cast<CSsCoreMouseEventPDUSignal*>(signal);
  }
  CSsControllerIOS controller_;
  SsKeyReleaseList keys_ = {};
};

TEST_F(SsControllerTest, PointerMessagesBecomeEventCodesAtScreenPositions) {
  // The origin is subtracted from the message position: (100, 50) becomes (90, 30). A point at (5,
  // 3) would go negative on both axes and is held at 0 instead of wrapping round.
  controller_.SetOrigin(10, 20);
  struct Case {
    const char* name;
    uint32_t type;
    uint16_t x, y;
    uint32_t code;
    uint32_t pos;
  } cases[] = {
      {"button down", SS_INPUT_BUTTON_DOWN, 100, 50, SS_MOUSE_EVENT_DOWN, static_cast<uint32_t>(Pos(90, 30))},
      {"button up", SS_INPUT_BUTTON_UP, 100, 50, SS_MOUSE_EVENT_UP, static_cast<uint32_t>(Pos(90, 30))},
      {"move", SS_INPUT_MOVE, 110, 60, SS_MOUSE_EVENT_MOVE, static_cast<uint32_t>(Pos(100, 40))},
      {"left of and above the origin", SS_INPUT_BUTTON_DOWN, 5, 3, SS_MOUSE_EVENT_DOWN, 0},
  };
  for (const Case& c : cases) {
    uint32_t result = 1;
    CSsCoreMouseEventPDUSignal* signal = Input(c.type, c.x, c.y, &result);
    ASSERT_EQ(result, SS_OK) << c.name;
    ASSERT_NE(signal, nullptr) << c.name;
    EXPECT_EQ(signal->GetEntry(0).dwEvent, c.code) << c.name;
    EXPECT_EQ(signal->GetEntry(0).dwPos, c.pos) << c.name;
    EXPECT_EQ(signal->GetEntry(0).dwExtra, 7u) << c.name << ": wParam travels unchanged";
    EXPECT_EQ(signal->GetReliable(), 0u) << c.name << ": mouse signals are never reliable";
  }
}

// A null signal alone does not tell an error from success: a repeated move gives null with
// SS_ERR_NO_MOVE, an unknown type gives null with SS_OK.
TEST_F(SsControllerTest, AMoveThatDoesNotMoveSendsNothingButAPressThereDoes) {
  uint32_t result = 1;
  ASSERT_NE(Input(SS_INPUT_MOVE, 40, 40, &result), nullptr);
  EXPECT_EQ(Input(SS_INPUT_MOVE, 40, 40, &result), nullptr);
  EXPECT_EQ(result, SS_ERR_NO_MOVE);
  EXPECT_NE(Input(SS_INPUT_BUTTON_DOWN, 40, 40, &result), nullptr);
  EXPECT_EQ(result, SS_OK);
  // A type the controller does not know is accepted and sends nothing.
  EXPECT_EQ(Input(3, 1, 1, &result), nullptr);
  EXPECT_EQ(result, SS_OK);
}

TEST_F(SsControllerTest, ViewScaleDividesPositionsAndRejectsTinyScales) {
  // At scale 0.5 the point (100, 100) becomes 100 / 0.5 = 200 on both axes.
  ASSERT_EQ(controller_.SetViewScale(0.5), SS_OK);
  EXPECT_TRUE(controller_.IsScaling());
  CSsCoreMouseEventPDUSignal* signal = Input(SS_INPUT_MOVE, 100, 100);
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->GetEntry(0).dwPos, static_cast<uint32_t>(Pos(200, 200)));

  EXPECT_EQ(controller_.SetViewScale(0.0005), SS_ERR_NULL_ARG);
  EXPECT_EQ(controller_.GetViewScale(), 0.5) << "a rejected scale keeps the previous one";
  ASSERT_EQ(controller_.SetViewScale(1.0005), SS_OK);
  EXPECT_FALSE(controller_.IsScaling()) << "a scale within 0.1% of 1 does not scale";

  SsControlPoint out = {};
  EXPECT_EQ(controller_.ConvertPoint(nullptr, &out, 0), SS_ERR_NULL_ARG);
  const SsControlPoint in = {1, 1};
  // A third argument of 2 is refused even with both points given, under the same code as a null
  // point.
  EXPECT_EQ(controller_.ConvertPoint(&in, &out, 2), SS_ERR_NULL_ARG);
}

TEST_F(SsControllerTest, AfterAGrantEachSignalRepeatsTheLastEventsNewestFirst) {
  controller_.Grant(0x1122334455667788ull);
  // A signal holds the new event and at most two earlier ones, so the count grows 1, 2, 3 and then
  // stays.
  const uint32_t expected_counts[] = {1, 2, 3, 3, 3};
  CSsCoreMouseEventPDUSignal* signal = nullptr;
  for (uint16_t i = 0; i < 5; ++i) {
    // The x value changes on every pass, because a move to the same place would return null.
    signal = Input(SS_INPUT_MOVE, static_cast<uint16_t>(10 + i), 10);
    ASSERT_NE(signal, nullptr);
    EXPECT_EQ(signal->GetCount(), expected_counts[i]) << "move " << i;
  }
  // Numbering starts at 0, so the fifth move carries 4 and the two repeats behind it 3 and 2.
  EXPECT_EQ(signal->GetEntry(0).ucSeq, 4);
  EXPECT_EQ(signal->GetEntry(1).ucSeq, 3);
  EXPECT_EQ(signal->GetEntry(2).ucSeq, 2);
  EXPECT_EQ(signal->GetPrefixUserNo(), 0x1122334455667788ull) << "the prefix names the controlling user";

  // Release drops the history and the user number in the prefix but leaves the sequence counter
  // running, so the next move is alone in its signal and carries 5.
  controller_.Release();
  EXPECT_EQ(controller_.GetRedundancy(SS_REDUNDANCY_MOUSE), 0u);
  EXPECT_EQ(controller_.GetStoredCount(SS_REDUNDANCY_MOUSE), 0u);
  signal = Input(SS_INPUT_MOVE, 99, 10);
  ASSERT_NE(signal, nullptr);
  EXPECT_EQ(signal->GetCount(), 1u);
  EXPECT_EQ(signal->GetEntry(0).ucSeq, 5) << "sequence numbers survive a release";
  EXPECT_EQ(signal->GetPrefixUserNo(), 0u);
}

TEST_F(SsControllerTest, RedundancyIsCappedAndKeySignalsAreReliableOnlyWithoutIt) {
  // A request for 9 repeats is cut to 5, which with the new event makes the six entries seen
  // below.
  controller_.SetRedundancy(9, 9);
  EXPECT_EQ(controller_.GetRedundancy(SS_REDUNDANCY_MOUSE), 5u);
  EXPECT_EQ(controller_.GetRedundancy(SS_REDUNDANCY_KEY), 5u);
  EXPECT_EQ(controller_.GetRedundancy(3), 1u);

  CSsCoreKeyEventPDUSignal key;
  // The same signal object is refilled by every call. Key codes run from 65 to 72, so the newest,
  // 72, ends up in entry 0.
  for (uint8_t i = 0; i < 8; ++i) controller_.CreateKeyEventPDU(&key, SS_KEY_FLAG_DOWN, static_cast<uint8_t>(65 + i));
  EXPECT_EQ(key.GetCount(), 6u) << "six entries always suffice";
  EXPECT_EQ(key.GetEntry(0).ucKeyCode, 72);
  EXPECT_EQ(key.GetReliable(), 0u);

  // With no repeats, a later signal would not make up for a lost key event, so this one is marked
  // reliable.
  controller_.ClearRedundancy();
  controller_.CreateKeyEventPDU(&key, SS_KEY_FLAG_UP, 65);
  EXPECT_EQ(key.GetCount(), 1u);
  EXPECT_EQ(key.GetReliable(), 1u);
  EXPECT_EQ(controller_.HandleKeyMsg(0, 0, 0), SS_ERR_NOT_IMPLEMENTED);
}

// Before InitController the call fails and leaves the caller's pointer null. Redundancy reads 1
// here, not the 0 that follows a Release.
TEST(SsControllerBare, WithoutInitialisationNothingIsSent) {
  CSsControllerIOS controller;
  CSsSessionSignal* signal = nullptr;
  EXPECT_EQ(controller.HandleRcUserInputMsg(SS_INPUT_BUTTON_DOWN, 0, Pos(1, 1), 0, 0, &signal, nullptr),
            SS_ERR_NULL_ARG);
  EXPECT_EQ(signal, nullptr);
  EXPECT_EQ(controller.GetRedundancy(SS_REDUNDANCY_MOUSE), 1u);
}

}  // namespace controller_test
