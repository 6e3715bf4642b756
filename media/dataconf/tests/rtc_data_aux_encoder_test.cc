// The data-side encoder control wrapper against a recording engine table:
// what each operation hands the engine, and that a rejected channel makes
// each control call fail with exactly one error report.
#include "media/dataconf/rtc_data_aux_encoder.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/common/media_log.h"
#include "media/session/oxe_video_table.h"

namespace data_aux_encoder_test {

constexpr int32_t kRejected = 0xF00001;
OXE_V_HANDLE const kGoodHandle = reinterpret_cast<OXE_V_HANDLE>(0x5A5A1234);

struct Engine {
  std::mutex lock;
  std::vector<std::string> calls;
  OXE_V_BITRATE_PARAMS bitrate{};
  uint64_t ltrInfo = 0;
  uint32_t ltrFlag = 0;
  uint64_t user = 0;
  OXE_V_ENC_DATA_CALLBACK callback = nullptr;
  int32_t registerResult = 0;
};
Engine g_engine;

int32_t Note(OXE_V_HANDLE handle, const char* name) {
  std::lock_guard<std::mutex> hold(g_engine.lock);
  g_engine.calls.push_back(name);
  return handle == kGoodHandle ? 0 : kRejected;
}

void FrameSink(uint64_t, const EncodedDataCallbackRecord*) {}

OxeVideoEngineApi MakeTable() {
  OxeVideoEngineApi table = *OxeVideoDefaultEngine();
  table.Encoder_SetKeyFrame = [](OXE_V_HANDLE h) { return Note(h, "SetKeyFrame"); };
  table.Encoder_SetLtrfInfo = [](OXE_V_HANDLE h, uint64_t info, uint32_t flag) {
    g_engine.ltrInfo = info;
    g_engine.ltrFlag = flag;
    return Note(h, "SetLtrfInfo");
  };
  table.Encoder_SetBitrate_Ext = [](OXE_V_HANDLE h, OXE_V_BITRATE_PARAMS* bitrate) {
    g_engine.bitrate = *bitrate;
    return Note(h, "SetBitrate_Ext");
  };
  table.Encoder_DropFrame = [](OXE_V_HANDLE h) { return Note(h, "DropFrame"); };
  table.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t user, OXE_V_ENC_DATA_CALLBACK cb) {
    const int32_t result = Note(h, "SetDataCallBack");
    if (result != 0) return result;
    g_engine.user = user;
    g_engine.callback = cb;
    return g_engine.registerResult;
  };
  table.Encoder_GetStatistics = [](OXE_V_HANDLE h, uint32_t type, OXE_V_ENC_STATISTICS* stat) {
    if (type == 0) stat->auiValue[1] = 1280;
    return Note(h, "GetStatistics");
  };
  return table;
}

std::string g_ring;
int32_t TakeRing(uint32_t, uint32_t, void* data, uint32_t length) {
  g_ring.assign(static_cast<const char*>(data), length);
  return 0;
}
std::string ReportedErrors() {
  g_ring.clear();
  RTCNotifyOxeInterfaceErrors(1, TakeRing, 1030);
  return g_ring;
}
size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

class DataAuxEncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_ = MakeTable();
    OxeVideoSetEngineForTesting(&table_);
    RTCResetOxeInterfaceErrorsForTesting();
    std::lock_guard<std::mutex> hold(g_engine.lock);
    g_engine.calls.clear();
    g_engine.bitrate = {};
    g_engine.user = 0;
    g_engine.callback = nullptr;
    g_engine.registerResult = 0;
  }
  void TearDown() override {
    OxeVideoSetEngineForTesting(nullptr);
    RTCResetOxeInterfaceErrorsForTesting();
  }
  OxeVideoEngineApi table_{};
};

TEST_F(DataAuxEncoderTest, RejectedChannelFailsEveryCallWithOneReportEach) {
  CRTCDataConfEncoder* encoder = CRTCDataConfEncoder::Create(reinterpret_cast<OXE_V_HANDLE>(0x77));
  ASSERT_NE(encoder, nullptr);
  int marker = 0;
  EXPECT_EQ(encoder->SendKeyFrame(), kDataConfErr);
  EXPECT_EQ(encoder->SetLtrfInfo(1, 1), kDataConfErr);
  EXPECT_EQ(encoder->SetEncBitrate(300, 500), kDataConfErr);
  EXPECT_EQ(encoder->DropFrame(), kDataConfErr);
  EXPECT_EQ(encoder->RegisterEncoderDataCallBack(&marker, FrameSink), kRejected) << "the engine's code";
  EXPECT_EQ(encoder->User(), nullptr) << "a refused registration is not remembered";
  EXPECT_EQ(encoder->DeregisterEncoderDataCallback(), kRejected);
  OXE_V_ENC_STATISTICS stat{};
  EXPECT_EQ(encoder->GetSendStatisticInfo(&stat), kDataConfOk);

  const std::string errors = ReportedErrors();
  struct Expected {
    const char* text;
    size_t count;
  };
  const Expected expected[] = {
      {"err>OXE_V_Encoder_SetKeyFrame:ret(15728641)", 1},
      {"err>OXE_V_Encoder_SetLtrfInfo:ret(15728641)", 1},
      {"err>OXE_V_Encoder_SetBitrate:ret(15728641)", 1},
      {"err>OXE_V_Encoder_DropFrame:ret(15728641)", 1},
      {"err>OXE_V_Encoder_SetPktCallBack failed. ret:15728641", 2},  // register, deregister
      {"err>OXE_V_Encoder_GetStatistics:ret(15728641)", 1},
  };
  for (const Expected& e : expected) {
    EXPECT_EQ(Occurrences(errors, e.text), e.count) << e.text << "\nin:\n" << errors;
  }
  delete encoder;
}

TEST_F(DataAuxEncoderTest, HandsTheEngineWhatItWasGiven) {
  CRTCDataConfEncoder encoder(kGoodHandle);
  EXPECT_EQ(encoder.SetEncBitrate(300, 500), kDataConfOk);
  EXPECT_EQ(g_engine.bitrate.uiArsBitrate, 500u) << "total first";
  EXPECT_EQ(g_engine.bitrate.uiEncBitrate, 300u) << "encoder second";

  EXPECT_EQ(encoder.SetLtrfInfo(0x0000002A00001234ull, 1), kDataConfOk);
  EXPECT_EQ(g_engine.ltrInfo, 0x0000002A00001234ull);
  EXPECT_EQ(g_engine.ltrFlag, 1u);
  EXPECT_EQ(encoder.SendKeyFrame(), kDataConfOk);
  EXPECT_EQ(encoder.DropFrame(), kDataConfOk);

  int first = 0;
  int second = 0;
  ASSERT_EQ(encoder.RegisterEncoderDataCallBack(&first, FrameSink), 0);
  EXPECT_EQ(encoder.User(), &first);
  EXPECT_EQ(g_engine.user, reinterpret_cast<uintptr_t>(&first));
  EXPECT_EQ(g_engine.callback, &FrameSink);
  g_engine.registerResult = 7;
  EXPECT_EQ(encoder.RegisterEncoderDataCallBack(&second, FrameSink), 7);
  EXPECT_EQ(encoder.User(), &first) << "a failed registration keeps the old user";
  g_engine.registerResult = 0;
  EXPECT_EQ(encoder.DeregisterEncoderDataCallback(), 0);
  EXPECT_EQ(g_engine.user, reinterpret_cast<uintptr_t>(&first));
  EXPECT_EQ(g_engine.callback, nullptr);

  g_engine.calls.clear();
  EXPECT_EQ(encoder.GetSendStatisticInfo(nullptr), kDataConfOk);
  EXPECT_TRUE(g_engine.calls.empty()) << "a null record calls nothing";
  OXE_V_ENC_STATISTICS stat{};
  EXPECT_EQ(encoder.GetSendStatisticInfo(&stat), kDataConfOk);
  EXPECT_EQ(stat.auiValue[1], 1280u);
  const std::string errors = ReportedErrors();
  EXPECT_EQ(Occurrences(errors, "err>"), 1u) << "only the refused registration:\n" << errors;
  EXPECT_EQ(Occurrences(errors, "SetPktCallBack failed. ret:7"), 1u);
}

}  // namespace data_aux_encoder_test
