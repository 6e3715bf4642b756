// The arguments a call posted to "MAIN" hands its component, against those
// the same call hands it on "MAIN": equal, but that every record, list or
// out-record the caller lent reaches the component as the message's own
// copy, never at the caller's address (a caller whose wait runs out may
// free its memory while "MAIN" still runs the call).
#ifndef DATACONF_APIPROXY_TESTING_POSTED_ARGS_H
#define DATACONF_APIPROXY_TESTING_POSTED_ARGS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dc_testing {

// `expected`: the arguments as given on "MAIN"; an argument equal to one of
// the caller's addresses in `lent` must be another, non-null address.
inline void ExpectPostedArgs(const std::vector<uint64_t>& posted, const std::vector<uint64_t>& expected,
                             const std::vector<uint64_t>& lent, const std::string& name) {
  ASSERT_EQ(posted.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    bool copied = false;
    for (uint64_t address : lent) copied = copied || expected[i] == address;
    if (copied) {
      EXPECT_NE(posted[i], 0u) << name << ": argument " << i << " travels as a copy";
      EXPECT_NE(posted[i], expected[i]) << name << ": argument " << i << " is the caller's memory";
    } else {
      EXPECT_EQ(posted[i], expected[i]) << name << ": argument " << i;
    }
  }
}

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_POSTED_ARGS_H
