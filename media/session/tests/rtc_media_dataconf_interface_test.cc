// The auxiliary and data-conference fronts: checks, the initialised flag and
// the answers for missing sessions.
#include <gtest/gtest.h>

#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"
#include "support/msg/qarn_msg.h"

namespace rtc_media_dataconf_interface_test {
namespace {

using media_testing::LogCapture;

// The destructor un-initialises even when an ASSERT has ended a test early, so the next test
// starts with the initialised flag clear, as tests that expect MEDIA_ERR_NOT_INIT require.
class DataConfFrontTest : public ::testing::Test {
 protected:
  ~DataConfFrontTest() override { MEDIA_DataConf_UnInit(); }
};

// Takes one session id through its whole life. The steps depend on their order: refusals before
// init, then creation, lookup and deletion.
TEST_F(DataConfFrontTest, CreationNeedsInitAndSessionFrontsNeedASession) {
  LogCapture log;
  // Session ids count up over the whole process, so the marker is one no
  // session of a test run reaches.
  constexpr uint32_t kUnwritten = 0xFFFFFFFFu;
  uint32_t id = kUnwritten;
  EXPECT_EQ(MEDIA_DataConf_CreateSession(&id), MEDIA_ERR_NOT_INIT);
  EXPECT_TRUE(log.Contains("Leave.Media has not init!"));
  // Two kinds of refusal show here: creating and deleting answer MEDIA_ERR_NOT_INIT, while opening
  // a stream answers -1 and logs its own line.
  EXPECT_EQ(MEDIA_DataConf_DeleteSession(5), MEDIA_ERR_NOT_INIT);
  EXPECT_EQ(MEDIA_DataConf_OpenUpStream(5, nullptr), -1) << "no session can exist before init";
  EXPECT_TRUE(log.Contains("dataconf media is invalid"));

  // ASSERT rather than EXPECT, because the checks below mean nothing without the initialised state
  // and a real id.
  ASSERT_EQ(MEDIA_DataConf_Init(nullptr), 0);
  ASSERT_EQ(MEDIA_DataConf_CreateSession(&id), 0);
  EXPECT_NE(id, kUnwritten) << "the new id is written";
  // No up stream was opened, yet closing it answers 0, so the result tells only whether the
  // session was found. That makes the call a probe: 0 here, -1 once the session is deleted.
  EXPECT_EQ(MEDIA_DataConf_CloseUpStream(id), 0) << "a session front finds the new session";
  EXPECT_EQ(MEDIA_DataConf_DeleteSession(id), 0);
  EXPECT_EQ(MEDIA_DataConf_CloseUpStream(id), -1) << "the deleted session is gone";
}

// A repeated Init also answers 0, so only the log line shows that it left early. Inits are not
// counted either: after two of them a single UnInit is enough to make CreateSession refuse again.
TEST_F(DataConfFrontTest, InitTwiceCreatesTheQueueOnce) {
  LogCapture log;
  ASSERT_EQ(MEDIA_DataConf_Init(nullptr), 0);
  EXPECT_EQ(MEDIA_DataConf_Init(nullptr), 0);
  EXPECT_TRUE(log.Contains("Leave.Already initialized"));
  EXPECT_EQ(MEDIA_DataConf_UnInit(), 0);
  uint32_t id = 0;
  EXPECT_EQ(MEDIA_DataConf_CreateSession(&id), MEDIA_ERR_NOT_INIT) << "UnInit clears the flag";
}

// Init is not called, so no session 9 can exist and every front in the table has to fail its
// lookup.
TEST_F(DataConfFrontTest, UnknownSessionsAnswerMinusOne) {
  struct Case {
    const char* name;
    int32_t result;
  };
  // These only give the calls somewhere to point; their contents are not checked afterwards.
  uint32_t out = 0;
  char record[64] = {};
  // The fronts are called while this array is being built, in row order; the loop below only
  // compares the stored results. The up statistics appear with a record and with null, and both
  // must give -1 for a missing session.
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
  // Kept out of the table because it answers 0 for the same missing session, while its down-stream
  // counterpart answers -1.
  EXPECT_EQ(MEDIA_DataConf_UpStream_SetAssignedTMMBR(9, 500), 0)
      << "the up-stream TMMBR front has no further effect";
}

// The -1 and the log line belong to the null request alone: the un-init and leave calls answer 0
// although this test has set up no session and joined no conference.
TEST(AuxFrontTest, NullUpStreamRequestIsRefusedBeforeTheManager) {
  LogCapture log;
  EXPECT_EQ(MEDIA_AUX_UpdateUpStream(nullptr), -1);
  EXPECT_TRUE(log.Contains("paramater is invalid"));
  EXPECT_EQ(MEDIA_AUX_UnInitSession(), 0);
  EXPECT_EQ(MEDIA_AUX_LeaveConf(), 0);
}

// Each row makes the same call twice, through the front and directly on the manager, and compares
// the two return values. Values written through the pointers are not compared.
TEST(AuxFrontTest, ManagerFrontsAnswerWhatTheManagerAnswers) {
  // Without the data conference in this build every call reaches the
  // manager, which answers the conference's "not available" or its own
  // refusal; each front must hand back exactly what the manager answered.
  int32_t i1 = 0, i2 = 0, i3 = 0;
  float f1 = 0, f2 = 0, f3 = 0, f4 = 0;
  // Room for the largest record a front takes (prepare-data-share, 840
  // bytes).
  alignas(8) char record[1024] = {};
  // Expected answers come from the manager itself instead of literals, so a row stays valid
  // whichever refusal the manager gives.
  CRTCAuxManager* m = CRTCAuxManager::GetInstance();
  struct Case {
    const char* name;
    int32_t front;
    int32_t manager;
  };
  // A braced list is evaluated left to right, so in each row the front runs before the manager's
  // own call. A method whose answer depended on an earlier call could therefore differ between the
  // two.
  const Case cases[] = {
      {"cpu detect", MEDIA_AUX_SetCpuDetectResult(record), m->SetCpuDetectResult(record)},
      {"record callback", MEDIA_AUX_SetRecordCallback(nullptr), m->SetRecordCallback(nullptr)},
      {"cast share", MEDIA_AUX_SetCastShareParam(record), m->SetCastShareParam(record)},
      {"view size", MEDIA_AUX_SetASRenderViewSize(nullptr, 640, 360), m->SetASRenderViewSize(nullptr, 640, 360)},
      {"get paint", MEDIA_AUX_GetPaintProp(nullptr, &i1, &i2, &i3), m->GetPaintProp(nullptr, &i1, &i2, &i3)},
      {"set paint", MEDIA_AUX_SetPaintProp(nullptr, 1, 2, 3), m->SetPaintProp(nullptr, 1, 2, 3)},
      {"scale offset", MEDIA_AUX_GetShareRenderScaleOffset(nullptr, &f1, &f2, &f3, &f4),
       m->GetShareRenderScaleOffset(nullptr, &f1, &f2, &f3, &f4)},
      {"remote ppi", MEDIA_AUX_GetRemotePPIVal(nullptr, &f1, &f2), m->GetRemotePPIVal(nullptr, &f1, &f2)},
      {"share preview", MEDIA_AUX_SetSharePreview(nullptr), m->SetSharePreview(nullptr)},
      {"view data", MEDIA_AUX_UpdateViewDataInfo(record), m->UpdateViewDataInfo(record)},
      {"screen data", MEDIA_AUX_GetScreenData(record), m->GetScreenData(record)},
      {"pen", MEDIA_AUX_SetAnnoPen(1, 2, 3, 4), m->SetAnnoPen(1, 2, 3, 4)},
      {"brush", MEDIA_AUX_SetAnnoBrush(1, 2), m->SetAnnoBrush(1, 2)},
      {"draw start", MEDIA_AUX_DrawAnnotationStart(nullptr, 1, 2), m->DrawAnnotationStart(nullptr, 1, 2)},
      {"draw update", MEDIA_AUX_DrawAnnotationUpdate(nullptr, 1, 2), m->DrawAnnotationUpdate(nullptr, 1, 2)},
      {"draw done", MEDIA_AUX_DrawAnnotationDone(nullptr, 1), m->DrawAnnotationDone(nullptr, 1)},
      {"end anno", MEDIA_AUX_EndAnnoShare(nullptr), m->EndAnnoShare(nullptr)},
      {"native call", MEDIA_Aux_NativeSDKFunc(nullptr), m->NativeSDKFunc(nullptr)},
      {"prepare share", MEDIA_AUX_PrepareDataShare(record), m->PrepareDataShare(record)},
      {"release share", MEDIA_AUX_ReleasePreparedDataShare(), m->ReleasePreparedDataShare()},
      {"display info", MEDIA_AUX_UpdateDisplayInfo(record), m->UpdateDisplayInfo(record)},
      {"privacy windows", MEDIA_AUX_SetSkipPrivacyWindowInfo(nullptr, 0), m->SetSkipPrivacyWindowInfo(nullptr, 0)},
      {"audio mix", MEDIA_AUX_SetAudioMixInfo(record), m->SetAudioMixInfo(record)},
      {"render frame mode", MEDIA_AUX_UpdateShareRenderFrameMode(1), m->UpdateShareRenderFrameMode(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.front, c.manager) << c.name;
  }
}

// The buffer starts zero-filled, so a non-zero byte afterwards reveals a write by either call.
// Both use the same buffer, sized for the larger record.
TEST(AuxFrontTest, NegotiationWithoutTheConferenceLeavesTheRecordAlone) {
  LogCapture log;
  // Room for the negotiation (176 bytes) and session (152 bytes) records.
  alignas(8) char record[176] = {};
  MEDIA_AUX_GetNegotiateData(record);
  MEDIA_AUX_InitSession(record);
  // ASSERT stops at the first changed byte, which avoids up to 176 separate failures for one stray
  // write.
  for (char c : record) {
    ASSERT_EQ(c, 0) << "nothing is written when the conference cannot be joined";
  }
  EXPECT_TRUE(log.Contains("ReInit Aux. start.")) << "a refused join is retried after re-init";
}

}  // namespace
}  // namespace rtc_media_dataconf_interface_test
