// libsrtp's process-wide start and stop: a start while the library runs
// only counts, a stop leaves the library running for the users that remain,
// and the last stop shuts it down so that a later start begins afresh. The
// test program has other users of the library (its SRTP tests start it for
// the whole run), so the checks are relative to the users already counted.
#include "media/common/srtp_library.h"

#include <gtest/gtest.h>

#include <srtp2/srtp.h>

#include <cstring>

#include "media/audio/rtc_audio_srtp.h"

namespace srtp_library_test {
namespace {

// Whether the library can make a session right now (a stopped library has
// no cipher to make one with).
bool CanCreateSession() {
  uint8_t key[30];
  for (uint32_t i = 0; i < sizeof(key); ++i) {
    key[i] = static_cast<uint8_t>(i * 7 + 3);
  }
  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = ssrc_any_outbound;
  policy.key = key;
  policy.window_size = 128;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) {
    return false;
  }
  srtp_dealloc(session);
  return true;
}

TEST(SrtpLibraryTest, StartsAreCountedAndOnlyTheLastStopShutsDown) {
  const uint32_t before = RtcSrtpLibraryUsers();
  // The layer's start-up and a holder's owner may both start the library.
  ASSERT_EQ(OXE_SvcSrtpInit(), kSrtpLibraryOk) << "first start";
  ASSERT_EQ(OXE_SvcSrtpInit(), kSrtpLibraryOk) << "a start while the library runs";
  EXPECT_EQ(RtcSrtpLibraryUsers(), before + 2);
  EXPECT_EQ(OXE_SvcSrtpUninit(), kSrtpLibraryOk);
  EXPECT_TRUE(CanCreateSession()) << "one stop pulled the library from the other user";
  EXPECT_EQ(OXE_SvcSrtpUninit(), kSrtpLibraryOk);
  EXPECT_EQ(RtcSrtpLibraryUsers(), before);
  if (before != 0) {
    EXPECT_TRUE(CanCreateSession()) << "the program's own users keep the library";
    return;
  }
  EXPECT_EQ(RtcSrtpLibraryStop(), kSrtpLibraryNotStarted) << "a stop without a start";
  // After the last stop the library starts afresh.
  ASSERT_EQ(RtcSrtpLibraryStart(), kSrtpLibraryOk);
  EXPECT_TRUE(CanCreateSession());
  EXPECT_EQ(RtcSrtpLibraryStop(), kSrtpLibraryOk);
}

}  // namespace
}  // namespace srtp_library_test
