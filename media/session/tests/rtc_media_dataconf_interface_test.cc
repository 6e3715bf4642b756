// The auxiliary and data-conference fronts while their objects have not
// landed: checks, the initialised flag and the answers for missing sessions.
#include <gtest/gtest.h>

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"
#include "support/msg/qarn_msg.h"

namespace rtc_media_dataconf_interface_test {
namespace {

using media_testing::LogCapture;

class DataConfFrontTest : public ::testing::Test {
 protected:
  ~DataConfFrontTest() override { MEDIA_DataConf_UnInit(); }
};

TEST_F(DataConfFrontTest, CreationNeedsInitAndSessionFrontsNeedASession) {
  LogCapture log;
  uint32_t id = 77;
  EXPECT_EQ(MEDIA_DataConf_CreateSession(&id), MEDIA_ERR_NOT_INIT);
  EXPECT_TRUE(log.Contains("Leave.Media has not init!"));
  EXPECT_EQ(MEDIA_DataConf_DeleteSession(5), MEDIA_ERR_NOT_INIT);
  EXPECT_EQ(MEDIA_DataConf_OpenUpStream(5, nullptr), -1) << "no session can exist before init";
  EXPECT_TRUE(log.Contains("dataconf media is invalid"));

  ASSERT_EQ(MEDIA_DataConf_Init(nullptr), 0);
  EXPECT_EQ(MEDIA_DataConf_CreateSession(&id), 1)
      << "the data-conference sessions are not available yet";
  EXPECT_EQ(id, 77u) << "no id is written on failure";
  EXPECT_EQ(MEDIA_DataConf_DeleteSession(5), 0);
}

TEST_F(DataConfFrontTest, InitTwiceCreatesTheQueueOnce) {
  LogCapture log;
  ASSERT_EQ(MEDIA_DataConf_Init(nullptr), 0);
  EXPECT_EQ(MEDIA_DataConf_Init(nullptr), 0);
  EXPECT_TRUE(log.Contains("Leave.Already initialized"));
  EXPECT_EQ(MEDIA_DataConf_UnInit(), 0);
  uint32_t id = 0;
  EXPECT_EQ(MEDIA_DataConf_CreateSession(&id), MEDIA_ERR_NOT_INIT) << "UnInit clears the flag";
}

TEST_F(DataConfFrontTest, UnknownSessionsAnswerMinusOne) {
  struct Case {
    const char* name;
    int32_t result;
  };
  uint32_t out = 0;
  char record[64] = {};
  const Case cases[] = {
      {"close up", MEDIA_DataConf_CloseUpStream(9)},
      {"open down", MEDIA_DataConf_OpenDownStream(9, record)},
      {"close down", MEDIA_DataConf_CloseDownStream(9)},
      {"receive", MEDIA_DataConf_RecvPacket(9, 0, nullptr, 0, 0)},
      {"up statistics", MEDIA_DataConf_UpStreamChrStatistics(9, record)},
      {"down statistics", MEDIA_DataConf_DownStreamChrStatistics(9, record)},
      {"null statistics record", MEDIA_DataConf_UpStreamChrStatistics(9, nullptr)},
      {"max bandwidth", MEDIA_DataConf_UpdateMaxRecvBandwidth(9, 1000, 800)},
      {"down TMMBR", MEDIA_DataConf_DownStream_SetAssignedTMMBR(9, 500)},
      {"IDR", MEDIA_DataConf_DownStream_SendIdrRequest(9)},
      {"frame rate", MEDIA_DataConf_DownStream_SetExpectFrameRate(9, 15)},
      {"decode time", MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken(9, &out)},
      {"up attribute", MEDIA_DataConf_UpStream_SetHighExtAttribute(9, 1, nullptr)},
      {"down attribute", MEDIA_DataConf_DownStream_SetHighExtAttribute(9, 1, nullptr)},
      {"message callback", MEDIA_DataConf_SetMsgCallback(9, 0, nullptr, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, -1) << c.name;
  }
  EXPECT_EQ(MEDIA_DataConf_UpStream_SetAssignedTMMBR(9, 500), 0)
      << "the up-stream TMMBR front has no further effect";
}

TEST(AuxFrontTest, NullUpStreamRequestIsRefusedBeforeTheManager) {
  LogCapture log;
  EXPECT_EQ(MEDIA_AUX_UpdateUpStream(nullptr), -1);
  EXPECT_TRUE(log.Contains("paramater is invalid"));
  EXPECT_EQ(MEDIA_AUX_UnInitSession(), 0);
  EXPECT_EQ(MEDIA_AUX_LeaveConf(), 0);
}

}  // namespace
}  // namespace rtc_media_dataconf_interface_test
