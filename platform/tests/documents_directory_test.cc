// The documents directory setting: a set path wins, else $HOME/Documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/documents_directory.h"

namespace documents_directory_test {

TEST(DocumentsDirectoryTest, SetPathElseHomeDocuments) {
  platform::SetDocumentsDirectory("/data/app/docs");
  EXPECT_EQ(platform::DocumentsDirectory(), "/data/app/docs");
  platform::SetDocumentsDirectory("");
  // The expected value follows the environment of the run: with HOME at /home/u it is
  // /home/u/Documents, and with HOME unset or empty there is no base to append to, so the result
  // is empty.
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    EXPECT_EQ(platform::DocumentsDirectory(), std::string(home) + "/Documents");
  } else {
    EXPECT_EQ(platform::DocumentsDirectory(), "");
  }
}

}  // namespace documents_directory_test
