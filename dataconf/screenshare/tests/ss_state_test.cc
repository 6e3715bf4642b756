// The per-user share-state map: records, their transitions and the answers
// for unknown users.
#include <gtest/gtest.h>

#include <cstring>

#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/ss_state.h"

namespace ss_state_test {

// Exercises CSsState through its public calls on one user id, with a new map in each case so that
// no case depends on another. Values go in through the setters and come back through
// out-parameters, whose earlier contents act as markers for what a call wrote or left alone. Order
// matters within a case: setters succeed after the user is added, and the annotation sub state is
// accepted once the major state is running.
constexpr uint64_t kUser = 0x1234567890ull;

TEST(SsState, AddUserTwiceKeepsTheFirstRecord) {
  CSsState state;
  ASSERT_EQ(state.AddUser(kUser), SS_OK);
  ASSERT_EQ(state.SetShareType(kUser, 2), SS_OK);
  // The duplicate is refused with the same code that unknown users get, so the code alone cannot
  // tell the two apart; the kept type and the count do.
  EXPECT_EQ(state.AddUser(kUser), SS_ERR_UNKNOWN_USER);
  uint32_t type = 0;
  ASSERT_EQ(state.GetShareType(kUser, type), SS_OK);
  EXPECT_EQ(type, 2u) << "the second AddUser must not reset the record";
  EXPECT_EQ(state.UserCount(), 1u);
}

TEST(SsState, SubStateFollowsTheMajorState) {
  CSsState state;
  ASSERT_EQ(state.AddUser(kUser), SS_OK);
  // The refusal uses the null-argument code although no pointer is passed.
  EXPECT_EQ(state.SetSubState(kUser, SS_SUB_STATE_ANNO), SS_ERR_NULL_ARG) << "annotation before the share runs";
  EXPECT_FALSE(state.IsSubStateSet(kUser));
  ASSERT_EQ(state.SetMajorState(kUser, SS_MAJOR_STATE_RUNNING), SS_OK);
  EXPECT_EQ(state.SetSubState(kUser, SS_SUB_STATE_ANNO), SS_OK);
  EXPECT_TRUE(state.IsSubStateSet(kUser));
  ASSERT_EQ(state.SetMajorState(kUser, SS_MAJOR_STATE_IDLE), SS_OK);
  // None of the three values is 9 in this case, so a zero read below was really written by
  // GetShareState.
  uint32_t type = 9, major = 9, sub = 9;
  ASSERT_EQ(state.GetShareState(kUser, type, major, sub), SS_OK);
  EXPECT_EQ(major, 0u);
  EXPECT_EQ(sub, 0u) << "stopping the share ends the annotation";
  // Only the value 1 is checked against the major state.
  EXPECT_EQ(state.SetSubState(kUser, 2), SS_OK);
  ASSERT_EQ(state.GetShareState(kUser, type, major, sub), SS_OK);
  EXPECT_EQ(sub, 2u);
}

TEST(SsState, UnknownUsersAreReportedAndLeaveOutValues) {
  CSsState state;
  uint32_t value = 77, width = 5, height = 6;
  SsShareState record = CSsState::FreshRecord();
  record.dwPPI = 99;
  EXPECT_EQ(state.GetMajorState(kUser, value), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.GetShareType(kUser, value), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.GetSize(kUser, width, height), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.GetState(kUser, record), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(height, 6u);
  EXPECT_EQ(record.dwPPI, 99u);
  EXPECT_EQ(state.SetMajorState(kUser, 1), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.SetSubState(kUser, 0), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.SetPPI(kUser, 1), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.SetSize(kUser, 1), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(state.SetState(kUser, &record), SS_ERR_UNKNOWN_USER);
  // Removing an unknown user counts as success, unlike the setters above.
  EXPECT_EQ(state.RemoveUser(kUser), SS_OK);
  state.CleanUserState(kUser);
  EXPECT_EQ(state.UserCount(), 0u) << "cleaning an unknown user must not add it";
  EXPECT_FALSE(state.IsMajorStateSet(kUser));
}

TEST(SsState, RecordsAreCopiedWholeAndSizesKeepSixteenBits) {
  CSsState state;
  ASSERT_EQ(state.AddUser(kUser), SS_OK);
  SsShareState record;
  ASSERT_EQ(state.GetState(kUser, record), SS_OK);
  EXPECT_EQ(record.stEncInfo.eType, SS_CODEC_TYPE_NONE) << "a fresh record has no codec";
  EXPECT_EQ(record.dwMajorState, 0u);

  // The size travels as one 64-bit value: height in the upper half, width in the lower.
  ASSERT_EQ(state.SetSize(kUser, (1080ull << 32) | 1920u), SS_OK);
  uint32_t width = 0, height = 0;
  ASSERT_EQ(state.GetSize(kUser, width, height), SS_OK);
  EXPECT_EQ(width, 1920u);
  EXPECT_EQ(height, 1080u);
  // Each half is cut to its low 16 bits: 0x12345 becomes 0x2345 and 0x10002 becomes 0x0002.
  ASSERT_EQ(state.SetSize(kUser, (0x10002ull << 32) | 0x12345u), SS_OK);
  ASSERT_EQ(state.GetSize(kUser, width, height), SS_OK);
  EXPECT_EQ(width, 0x2345u);
  EXPECT_EQ(height, 0x0002u);

  // Starts from a fresh record because the memcmp below compares every byte, including fields not
  // assigned here.
  SsShareState in = CSsState::FreshRecord();
  in.dwMajorState = 1;
  in.dwShareType = 3;
  in.stEncInfo.eType = 4;
  in.dwPPI = 96;
  in.dwReserved2 = 0xABCD;
  EXPECT_EQ(state.SetState(kUser, nullptr), SS_ERR_NULL_ARG);
  ASSERT_EQ(state.SetState(kUser, &in), SS_OK);
  SsShareState out;
  ASSERT_EQ(state.GetState(kUser, out), SS_OK);
  EXPECT_EQ(memcmp(&in, &out, sizeof(in)), 0);
  EXPECT_TRUE(state.IsMajorStateSet(kUser));

  // Cleaning resets the record but keeps the user, so the GetState that follows still succeeds.
  state.CleanUserState(kUser);
  ASSERT_EQ(state.GetState(kUser, out), SS_OK);
  const SsShareState fresh = CSsState::FreshRecord();
  EXPECT_EQ(memcmp(&fresh, &out, sizeof(out)), 0);
}

}  // namespace ss_state_test
