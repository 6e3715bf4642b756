// The base layer's helpers and the three log modules.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "netate/log/netate_log_file.h"
#include "netate/osbase/oxe_string.h"
#include "support/testing/temp_dir.h"
#include "platform/os/step_clock.h"

namespace {

TEST(NetATEBaseTest, CopyHelpersAnswerTheBoundedResultAndSkipEmptyCounts) {
  char dest[8] = "abcdefg";
  EXPECT_EQ(NetATE_mmset(nullptr, 0, 0, 0), 0) << "count 0 never touches the destination";
  EXPECT_EQ(OXE_NETATE_mmcpy(nullptr, 0, nullptr, 0), 0);
  EXPECT_EQ(NetATE_mmmove(nullptr, 0, nullptr, 0), 0);
  EXPECT_NE(OXE_NETATE_mmcpy(dest, 4, "0123456789", 10), 0) << "overlong copy is refused";
  EXPECT_NE(NetATE_mmset(dest, 4, 'x', 5), 0);
  EXPECT_EQ(NetATE_mmcpy(dest, 8, "xyz", 3), 0);
  EXPECT_EQ(std::string(dest, 3), "xyz");
  EXPECT_EQ(NetATE_mmmove(dest + 1, 7, dest, 3), 0);
  EXPECT_EQ(std::string(dest, 4), "xxyz");
  char text[8] = "keep";
  EXPECT_EQ(NetATE_strncpy(text, 8, "zz", 0), 0);
  EXPECT_STREQ(text, "keep") << "count 0 writes nothing";
  EXPECT_EQ(NetATE_strcpy(text, 8, "ab"), 0);
  EXPECT_EQ(NetATE_strcat(text, 8, "cd"), 0);
  EXPECT_STREQ(text, "abcd");
  EXPECT_NE(NetATE_strcat(text, 8, "toolong"), 0);
  EXPECT_EQ(NetATE_NameCmp(nullptr, "a"), -1);
  EXPECT_EQ(NetATE_NameCmp("a", nullptr), -1);
  EXPECT_EQ(NetATE_NameCmp("S", "S"), 0);
  EXPECT_EQ(NetATE_malloc(0), nullptr);
}

TEST(NetATEBaseTest, ByteOrderAndSmallHelpers) {
  EXPECT_EQ(NetATE_Swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(NetATE_Swap16(0x1122), 0x2211);
  uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  NetATE_ReverseBytes(id, 8);
  EXPECT_EQ(id[0], 8);
  EXPECT_EQ(id[7], 1);
  uint8_t one = 9;
  NetATE_ReverseBytes(&one, 1);
  EXPECT_EQ(one, 9);
  EXPECT_EQ(NetATE_Min(-3, 2), -3);
  EXPECT_EQ(NetATE_Max(-3, 2), 2);
  for (int i = 0; i < 64; ++i) EXPECT_LE(NetATE_Random(), 0x7FFFFFFFu);
}

// The fixed sequences a call simulated on virtual time draws: Marsaglia's
// xorshift32 (values worked out apart from the library), the one generator
// behind the sequence starts and the CNAMEs alike.
TEST(NetATEBaseTest, SimulatedSequencesFollowTheOneXorshiftGenerator) {
  struct Case {
    uint32_t seed;
    uint32_t values[3];
  };
  const Case cases[] = {
      {1u, {0x00042021u, 0x04080601u, 0x9DCCA8C5u}},
      {0x2545F491u, {0xE124B63Au, 0x8B9A74ABu, 0x64E1B3ACu}},  // sequence and timestamp starts
      {0x9E3779B9u, {0x510C4619u, 0xE02E553Eu, 0x7BB98F3Au}},  // CNAMEs
  };
  for (const Case& c : cases) {
    std::atomic<uint32_t> state{c.seed};
    for (uint32_t expected : c.values) {
      EXPECT_EQ(NetATE_XorShiftNext(&state), expected) << "seed " << c.seed;
    }
    EXPECT_EQ(state.load(), c.values[2]) << "the state is the last value drawn";
  }

  // On virtual time NetATE_Random answers the low 31 bits of that sequence:
  // each draw is one step on from the one before (whose top bit it dropped).
  platform::os::ResetVirtualClockUs(1000000);
  uint32_t previous = NetATE_Random();
  for (int i = 0; i < 8; ++i) {
    const uint32_t next = NetATE_Random();
    EXPECT_TRUE(next == (NetATE_XorShift32(previous) & 0x7FFFFFFFu) ||
                next == (NetATE_XorShift32(previous | 0x80000000u) & 0x7FFFFFFFu))
        << next << " does not follow " << previous;
    previous = next;
  }
  platform::os::ClearVirtualClock();
}

TEST(NetATEBaseTest, MutexHelpersAreRecursiveAndTolerateNull) {
  NetATE_Mutex* m = NetATE_MutexCreate();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(NetATE_MutexLock(m), 1);
  EXPECT_EQ(NetATE_MutexLock(m), 1) << "recursive";
  EXPECT_EQ(NetATE_MutexUnlock(m), 1);
  EXPECT_EQ(NetATE_MutexUnlock(m), 1);
  EXPECT_EQ(NetATE_MutexDestroy(m), 1);
  EXPECT_EQ(NetATE_MutexLock(nullptr), 0);
  EXPECT_EQ(NetATE_MutexUnlock(nullptr), 0);
  EXPECT_EQ(NetATE_MutexDestroy(nullptr), 0);
}

TEST(NetATEBaseTest, UserNameThatDoesNotFitGivesZeroSize) {
  struct passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  const uint32_t length = static_cast<uint32_t>(std::strlen(entry->pw_name));
  char buffer[256];
  uint32_t size = sizeof(buffer);
  EXPECT_EQ(NetATE_GetUserName(buffer, &size), 1);
  EXPECT_EQ(size, length + 1);
  EXPECT_STREQ(buffer, entry->pw_name);
  size = length;  // no room for the terminator
  EXPECT_EQ(NetATE_GetUserName(buffer, &size), 0);
  EXPECT_EQ(size, 0u);
  char host[256];
  EXPECT_EQ(NetATE_GetHostName(host, sizeof(host)), 0);
}

TEST(NetATEBaseTest, ClockIsInjectable) {
  platform::os::ManualClock fake(42000);
  NetATE_UseClock(&fake);
  EXPECT_EQ(NetATE_GetTimeMs(), 42u);
  NetATE_UseClock(nullptr);
  NetATE_LocalTime t = {};
  NetATE_GetLocalTime(&t);
  EXPECT_GE(t.usMonth, 1);
  EXPECT_LE(t.usMonth, 12);
}

class NetATELogTest : public ::testing::Test {
 protected:
  void TearDown() override { NetATE_Log_Close(); }
};

TEST_F(NetATELogTest, InitCreatesTheThreeFilesWithTheStartHeader) {
  rtc_testing::TempDir dir("netate_log");
  ASSERT_EQ(NetATE_Log_Init(dir.path().c_str()), 0);
  EXPECT_EQ(std::string(NetATE_Log_GetStoredDir()), dir.dir()) << "a final / is appended";
  ASSERT_TRUE(LogFlushForTest(5000));
  for (const char* name : {"NetATE_MediaEngine", "NetATE_Net", "NetATE_Rtp"}) {
    const std::string text = rtc_testing::ReadFile(dir.File(std::string(name) + ".txt"));
    EXPECT_NE(text.find("szEncrypIntput: "), std::string::npos) << name;
    EXPECT_NE(text.find("-------start "), std::string::npos) << name;
  }

  // A second Init while initialised leaves everything as it is.
  rtc_testing::TempDir other("netate_log2");
  EXPECT_EQ(NetATE_Log_Init(other.path().c_str()), 0);
  EXPECT_EQ(std::string(NetATE_Log_GetStoredDir()), dir.dir());
  // SetLogPath after Init moves only the stored directory.
  EXPECT_EQ(NetATE_Log_SetPath(other.path().c_str()), 0);
  EXPECT_EQ(std::string(NetATE_Log_GetStoredDir()), other.dir());
  EXPECT_EQ(std::string(NetATE_Log_GetFilePath(1)), dir.File("NetATE_Net.txt"));
  EXPECT_EQ(NetATE_Log_SetPath(nullptr), NETATE_LOG_ERR_PATH);
  EXPECT_EQ(NetATE_Log_SetPath("/no/such/dir"), NETATE_LOG_ERR_PATH);
  NetATE_Log_Close();
  EXPECT_EQ(NetATE_Log_SetPath(other.path().c_str()), NETATE_LOG_ERR_NOT_INIT) << "not initialised";
}

TEST_F(NetATELogTest, DirectoryLengthLimitIs481WithTheSlash) {
  rtc_testing::TempDir dir("netate_len");
  // Build an existing directory whose path is exactly 480 and 481 characters.
  std::string base = dir.path();
  std::string p480 = base;
  for (int i = 0; i < 2; ++i) {
    p480 += "/" + std::string(150, 'a');
    ASSERT_EQ(mkdir(p480.c_str(), 0700), 0);
  }
  p480 += "/" + std::string(480 - p480.size() - 1, 'b');
  ASSERT_EQ(p480.size(), 480u);
  ASSERT_EQ(mkdir(p480.c_str(), 0700), 0);
  std::string p481 = p480.substr(0, 479) + "cc";
  ASSERT_EQ(p481.size(), 481u);
  ASSERT_EQ(mkdir(p481.c_str(), 0700), 0);
  ASSERT_EQ(NetATE_Log_Init(dir.path().c_str()), 0);
  EXPECT_EQ(NetATE_Log_SetPath(p480.c_str()), 0);
  EXPECT_EQ(std::string(NetATE_Log_GetStoredDir()), p480 + "/");
  EXPECT_EQ(NetATE_Log_SetPath(p481.c_str()), NETATE_LOG_ERR_PATH);
  EXPECT_EQ(std::string(NetATE_Log_GetStoredDir()), p480 + "/");
}

TEST_F(NetATELogTest, EmptyPathWithTheDocumentOptionUsesTheDocumentsDirectory) {
  rtc_testing::TempDir docs("netate_docs");
  NetATE_SetDocumentDirPath(docs.path().c_str());
  NetATE_Log_SetDocumentDir(1);
  ASSERT_EQ(NetATE_Log_Init(""), 0);
  EXPECT_EQ(std::string(NetATE_Log_GetStoredDir()), docs.dir());
  EXPECT_EQ(std::string(NetATE_Log_GetFilePath(2)), docs.File("NetATE_Rtp.txt"));
  NetATE_SetDocumentDirPath(nullptr);
}

}  // namespace
