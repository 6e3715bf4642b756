// libsrtp's process-wide start: a second start and its stop leave the
// library running for whoever started it first.
#include "media/common/srtp_library.h"

#include <gtest/gtest.h>

#include <cstring>

#include <srtp2/srtp.h>

namespace srtp_library_test {
namespace {

// True when libsrtp can make a session (it cannot once shut down).
bool LibraryRuns() {
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_rtp_default(&policy.rtp);
  srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  uint8_t key[30] = {1, 2, 3};
  policy.key = key;
  policy.ssrc.type = ssrc_any_outbound;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) {
    return false;
  }
  srtp_dealloc(session);
  return true;
}

TEST(SrtpLibraryTest, ALaterStartAndItsStopLeaveTheLibraryRunning) {
  ASSERT_EQ(OXE_SvcSrtpInit(), 0) << "the first start (of this test)";
  ASSERT_TRUE(LibraryRuns());
  ASSERT_EQ(OXE_SvcSrtpInit(), 0) << "a second holder's start";
  EXPECT_EQ(OXE_SvcSrtpUninit(), 0) << "and its stop";
  EXPECT_TRUE(LibraryRuns()) << "the first holder's library was shut down under it";
  EXPECT_EQ(OXE_SvcSrtpUninit(), 0);
}

}  // namespace
}  // namespace srtp_library_test
