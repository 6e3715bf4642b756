// Notifications, operations reports and the JSON builder: the record the
// registered function receives, report texts read back by jsoncpp (an
// independent parser), the length limit, string escapes, the echo-canceller
// reports of the quality monitor and the device error-code report.
#include "audio_engine/engine/oxe_notify.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_json.h"
#include "audio_engine/vqm/oxe_vqm.h"

namespace {

struct NtfSeen {
  int32_t id;
  std::string reportId;
  std::string json;
  int32_t word0 = 0;
  int32_t word1 = 0;
  int32_t byte = 0;
};
std::vector<NtfSeen> g_ntfSeen;

int32_t NtfRecord(OXE_NotifyRecord* record) {
  NtfSeen seen{record->iEventId, "", ""};
  if (record->iEventId == OXE_NOTIFY_OPS_REPORT) {
    const OXE_OpsReportData* data = static_cast<const OXE_OpsReportData*>(record->pData);
    seen.reportId = data->pszEventId;
    seen.json = data->pszJson;
  } else if (record->iEventId == OXE_NOTIFY_DEVICE_ERROR) {
    const OXE_DeviceErrorData* data = static_cast<const OXE_DeviceErrorData*>(record->pData);
    seen.word0 = data->iCode;
    seen.word1 = data->iDevice;
  } else if (record->iEventId == OXE_NOTIFY_VOLUME) {
    seen.byte = *static_cast<const int8_t*>(record->pData);
  }
  g_ntfSeen.push_back(seen);
  return 0;
}

Json::Value Parse(const std::string& text, bool* ok) {
  Json::CharReaderBuilder builder;
  builder["strictRoot"] = true;
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  *ok = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  return root;
}

class OxeNotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ntfSeen.clear();
    ASSERT_EQ(OXE_Notify_CallBack_Register(NtfRecord), 0);
  }
  void TearDown() override { OXE_NotifyCallBack_Remove(); }
};

TEST_F(OxeNotifyTest, RegistrationAndVolumeByte) {
  EXPECT_EQ(OXE_Notify_CallBack_Register(nullptr), 1);
  float volume = 0.557f;
  OXE_Notify(OXE_NOTIFY_VOLUME, &volume);
  OXE_Notify(24, nullptr);
  ASSERT_EQ(g_ntfSeen.size(), 2u);
  EXPECT_EQ(g_ntfSeen[0].byte, 55) << "volume x 100, truncated";
  EXPECT_EQ(g_ntfSeen[1].id, 24);
  OXE_NotifyCallBack_Remove();
  OXE_Notify(24, nullptr);
  EXPECT_EQ(g_ntfSeen.size(), 2u) << "nothing after removal";
}

TEST_F(OxeNotifyTest, ReportsAreValidJsonWithTheirMembers) {
  OXE_OpsReport_MicVolumeScale(1.5f);
  OXE_OpsReport_Howling(1, 0);
  ASSERT_EQ(g_ntfSeen.size(), 2u);
  EXPECT_EQ(g_ntfSeen[0].reportId, "5000");
  EXPECT_EQ(g_ntfSeen[0].json, "{\"description\":\"modify mic volumescale\",\"volumeScale\":1.500}");
  bool ok = false;
  Json::Value mic = Parse(g_ntfSeen[0].json, &ok);
  ASSERT_TRUE(ok) << g_ntfSeen[0].json;
  EXPECT_DOUBLE_EQ(mic["volumeScale"].asDouble(), 1.5);
  EXPECT_EQ(g_ntfSeen[1].reportId, "5001");
  Json::Value howl = Parse(g_ntfSeen[1].json, &ok);
  ASSERT_TRUE(ok) << g_ntfSeen[1].json;
  EXPECT_EQ(howl["description"].asString(), "howling report");
  EXPECT_EQ(howl["direction"].asInt(), 1);
  EXPECT_EQ(howl["isAIDetect"].asInt(), 0);
}

TEST_F(OxeNotifyTest, StringsEscapeQuotesBackslashesAndControlBytes) {
  OXEJson* object = OXEJsonCreateObject();
  const char text[] = {'a', '"', '\\', '\n', '\t', 1, 0x1f, 'z', 0};
  OXEJsonAddItemToObject(object, "text", OXEJsonCreateString(text));
  OXEJson* list = OXEJsonCreateArray();
  OXEJsonAddItemToArray(list, OXEJsonCreateNumber(-7));
  OXEJsonAddItemToArray(list, OXEJsonCreateObject());
  OXEJsonAddItemToObject(object, "list", list);
  char* printed = OXEJsonPrint(object);
  ASSERT_NE(printed, nullptr);
  const std::string out = printed;
  OXEJsonFreeText(printed);
  EXPECT_EQ(out, "{\"text\":\"a\\\"\\\\\\n\\t\\u0001\\u001fz\",\"list\":[-7,{}]}");
  bool ok = false;
  Json::Value back = Parse(out, &ok);
  ASSERT_TRUE(ok) << out;
  EXPECT_EQ(back["text"].asString(), std::string(text));
  EXPECT_EQ(OXEJsonCreateString(nullptr), nullptr);
  EXPECT_EQ(OXEJsonAddItemToObject(nullptr, "x", nullptr), -1);
  OXEJsonDelete(object);
}

TEST_F(OxeNotifyTest, AReportLongerThan5120CharactersIsDropped) {
  for (size_t body : {5111u, 5112u}) {
    g_ntfSeen.clear();
    OXEJson* object = OXEJsonCreateObject();
    // {"sx":"<body>"} is body + 9 characters: 5120, then 5121.
    OXEJsonAddItemToObject(object, "sx", OXEJsonCreateString(std::string(body, 'q').c_str()));
    char* printed = OXEJsonPrint(object);
    const size_t length = strlen(printed);
    OXEJsonFreeText(printed);
    EXPECT_EQ(length, body + 9);
    EXPECT_EQ(OXE_OpsReportCallBack(4242, object), length <= 5120 ? 0 : -1) << length;
    EXPECT_EQ(g_ntfSeen.size(), length <= 5120 ? 1u : 0u) << length << " characters";
    OXEJsonDelete(object);
  }
  EXPECT_EQ(OXE_OpsReportCallBack(1, nullptr), -1);
}

TEST_F(OxeNotifyTest, QualityMonitorReportsEchoCancellerChanges) {
  oxe_test::FakeClock clock;
  clock.Install();
  OXE_VQM_SetManualTicks(1);
  ASSERT_EQ(OXE_VQM_CreateModule(), 0);
  OXE_VQM_SetAecDelay(120);
  OXE_VQM_SetAecDelay(140);
  OXE_VQM_SetHeadSetMode(1);
  for (int i = 0; i < 5; ++i) OXE_VQM_Tick();
  for (int i = 0; i < 5; ++i) OXE_VQM_Tick();  // no change since: no report
  OXE_VQM_DeleteModule();
  OXE_VQM_SetManualTicks(0);
  oxe_test::FakeClock::Uninstall();
  std::vector<NtfSeen> reports;
  for (const NtfSeen& s : g_ntfSeen) {
    if (s.id == OXE_NOTIFY_OPS_REPORT) reports.push_back(s);
  }
  ASSERT_EQ(reports.size(), 2u);
  bool ok = false;
  EXPECT_EQ(reports[0].reportId, "5012");
  Json::Value delay = Parse(reports[0].json, &ok);
  ASSERT_TRUE(ok) << reports[0].json;
  EXPECT_EQ(delay["latestDelay"].asInt(), 140);
  EXPECT_EQ(delay["delayChangeNum"].asInt(), 2);
  EXPECT_EQ(reports[1].reportId, "5013");
  Json::Value mode = Parse(reports[1].json, &ok);
  ASSERT_TRUE(ok) << reports[1].json;
  EXPECT_EQ(mode["latestMode"].asInt(), 1);
  EXPECT_EQ(mode["modeChangeNum"].asInt(), 1);
}

TEST_F(OxeNotifyTest, DeviceErrorsAreReportedOncePerChange) {
  DeviceNotifyIosCoreAudioErrCodeInit();
  int32_t engine = 0;
  DeviceNotifySetSysApiReslut(1, 561017449, &engine);  // '!pri'
  EXPECT_EQ(engine, OXE_DEVERR_PRI);
  DeviceNotifySetSysApiReslut(1, 12345, &engine);
  EXPECT_EQ(engine, OXE_DEVERR_GENERIC) << "a code not in the list";
  DeviceNotifyErrCodeReport(1, 1);
  DeviceNotifyErrCodeReport(1, 1);
  DeviceNotifyErrCodeReport(1, 0);
  DeviceNotifyErrCodeReport(7, 1);  // no such device
  ASSERT_EQ(g_ntfSeen.size(), 2u) << "failed twice: one notification; running: another";
  EXPECT_EQ(g_ntfSeen[0].word0, OXE_DEVERR_GENERIC);
  EXPECT_EQ(g_ntfSeen[0].word1, 1);
  EXPECT_EQ(g_ntfSeen[1].word0, 0);
  DeviceNotifyRelease();
}

}  // namespace
