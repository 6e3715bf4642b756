// The tests' private directory: two runs of one test program at once must
// not share a file name, and a forked child must not remove its parent's.
#include "support/testing/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace temp_dir_test {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(ProcessTempDir, PrivateStableAndLeftToItsOwner) {
  const std::string& mine = rtc_testing::ProcessTempDir();
  ASSERT_EQ(mine.back(), '/');
  EXPECT_NE(mine, "/tmp/") << "GoogleTest's shared /tmp/ is what two runs collided in";
  EXPECT_EQ(mine.rfind("/tmp/rtc_test_process_", 0), 0u) << mine;
  EXPECT_TRUE(Exists(mine));
  EXPECT_EQ(&rtc_testing::ProcessTempDir(), &mine) << "one directory for the whole process";

  // A child that ends through exit() runs the static destructors it
  // inherited: the directory is the parent's and stays.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) std::exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(Exists(mine)) << "a child removed its parent's directory";
}

}  // namespace temp_dir_test
