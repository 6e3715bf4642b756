// The engine adapter's core (start-up, engine messages, the relay onto
// "NC") and the TMMBR control on virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_tmmbr_ctrl.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"

namespace ss_qel_adapter_test {

using ss_testing::QelEngineProbe;
using ss_testing::QelFixture;

// Messages go straight into QELMessageCallbackFun with the address of a QELPARAM as the user
// value, and the results are read from messages_ and from log_. Size changes, IDR requests and
// camera changes reach the role inside that call, while hard encoder errors wait until Beat() lets
// "NC" run. The TMMBR tests call the time-out methods directly or move time forward with Beat(ms),
// then read the posted values back out of the log.
uint64_t User(QELPARAM* param) { return reinterpret_cast<uintptr_t>(param); }

class QelAdapterCore : public QelFixture {};

TEST_F(QelAdapterCore, SecondInitDoesNotCallTheEngineAndAFailedOneIsRetried) {
  // The fixture has already initialised the engine, so this call ends at the log line and the
  // probe sees nothing.
  adapter_->InitQEL(nullptr);
  EXPECT_EQ(QelEngineProbe::Get().Count("Engine_Init"), 0);
  EXPECT_EQ(log_.Count("CSsQELAdapter::InitQEL, QEL has been Inited."), 1u);

  // A failed Engine_Init must leave the adapter uninitialised, because that state is what lets the
  // next InitQEL call the engine again.
  adapter_->ForgetEngineInitForTesting();
  QelEngineProbe::Get().Fail("Engine_Init", OXE_V_ERR_NO_MEMORY);
  adapter_->InitQEL(nullptr);
  EXPECT_FALSE(adapter_->IsEngineInited());
  EXPECT_EQ(log_.Count("call OXE_V_Engine_Init failed, iRet:" + std::to_string(OXE_V_ERR_NO_MEMORY)), 1u);
  QelEngineProbe::Get().Reset();
  adapter_->InitQEL(nullptr);  // tries again and reaches the (running) engine
  EXPECT_EQ(QelEngineProbe::Get().Count("Engine_Init"), 1);
}

TEST_F(QelAdapterCore, SizeChangeReachesTheRoleTwiceWithTheSameSize) {
  QELPARAM param{};
  Attach(&param);
  // Only words 1 and 2 are passed on: the role gets {1280, 720}, and 77 must not appear in either
  // message.
  const uint32_t payload[3] = {77, 1280, 720};
  QELMessageCallbackFun(User(&param), OXE_V_MSG_DECODE_SIZE_CHANGED, const_cast<uint32_t*>(payload));
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0].msg, SS_QEL_MSG_SIZE_CHANGED);
  EXPECT_EQ(messages_[1].msg, SS_QEL_MSG_SIZE_CHANGED_2);
  for (const auto& m : messages_) EXPECT_EQ(m.words, (std::vector<uint32_t>{1280, 720}));

  // Without a payload nothing is read or raised; an IDR request becomes 1.
  messages_.clear();
  QELMessageCallbackFun(User(&param), OXE_V_MSG_DECODE_SIZE_CHANGED, nullptr);
  QELMessageCallbackFun(User(&param), OXE_V_MSG_IDR_REQUEST, nullptr);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].msg, SS_QEL_MSG_IDR_REQUEST);
  // No record: only the error line.
  QELMessageCallbackFun(0, OXE_V_MSG_IDR_REQUEST, nullptr);
  EXPECT_EQ(log_.Count("userId = 0 or callback function is null"), 1u);
}

TEST_F(QelAdapterCore, HardEncoderErrorIsRelayedOnNcToTheCurrentEncoderOnly) {
  StartNc();
  QELPARAM param{};
  Attach(&param);
  QelEngineProbe::Get().Fail("Encoder_Create", OXE_V_ERR_NO_MEMORY);  // no engine objects needed
  // Although the open fails, param becomes the current encoder record, and the delivery below
  // depends on that.
  EXPECT_EQ(adapter_->EncoderOpen(&param), SS_QEL_ERR_FAILED);

  // Without a payload the error code is 1; it reaches the role on "NC".
  QELMessageCallbackFun(User(&param), OXE_V_MSG_HARD_ENCODER_ERROR, nullptr);
  // The callback has only queued the error; the role hears of it once "NC" runs.
  EXPECT_TRUE(messages_.empty());
  Beat();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].msg, SS_QEL_MSG_CHANGE_TO_SOFT);
  EXPECT_EQ(messages_[0].words, std::vector<uint32_t>{1});

  struct Case {
    const char* name;
    bool reopen;
  } cases[] = {{"closed before the relay ran", false}, {"closed and reopened at the same address", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    log_.Clear();
    const uint32_t code = 2;
    QELMessageCallbackFun(User(&param), OXE_V_MSG_HARD_ENCODER_ERROR, const_cast<uint32_t*>(&code));
    // The handle is made up, so the probe is told to answer Encoder_Delete with 0, which lets
    // EncoderClose succeed.
    param.hEncChannel = reinterpret_cast<OXE_V_HANDLE>(0x10);  // a channel the probe deletes
    QelEngineProbe::Get().Fail("Encoder_Delete", 0);
    EXPECT_EQ(adapter_->EncoderClose(&param), 0);
    // After the reopen the same address is current again, so matching by address alone would
    // deliver the old error to the new encoder. The error belongs to the closed one and must still
    // end in the log line.
    if (c.reopen) {
      EXPECT_EQ(adapter_->EncoderOpen(&param), SS_QEL_ERR_FAILED);
    }
    Beat();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(log_.Count("E== MC_Message, m_pQELParam = 0 or callback function is null."), 1u);
  }
}

TEST_F(QelAdapterCore, CameraChangeOfAnotherCameraOrStateIsOnlyLogged) {
  QELPARAM param{};
  Attach(&param);
  snprintf(adapter_->m_pCameraInfo->szCameraID, sizeof(adapter_->m_pCameraInfo->szCameraID), "%s", "card-1");
  struct Case {
    const char* id;
    int32_t state;
    bool raised;
  } cases[] = {{"card-2", 2, false}, {"card-1", 1, false}, {"card-1", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " state " + std::to_string(c.state));
    messages_.clear();
    OXE_V_CAMERA_INFO camera{};
    snprintf(camera.szCameraID, sizeof(camera.szCameraID), "%s", c.id);
    camera.iReserved = c.state;
    QELMessageCallbackFun(User(&param), OXE_V_MSG_CAMERA_CHANGED, &camera);
    EXPECT_EQ(messages_.size(), c.raised ? 1u : 0u);
    if (c.raised) {
      EXPECT_EQ(messages_[0].msg, SS_QEL_MSG_CAMERA_UNPLUGGED);
    }
  }
  // Clears the id written above, so "card-1" does not stay behind in the adapter's record.
  memset(adapter_->m_pCameraInfo, 0, sizeof(*adapter_->m_pCameraInfo));
}

// The control comes from GetInstance and outlives a single test, so Reinit runs at both ends to
// keep state and timers from carrying over. In TearDown the Beat must precede the base TearDown,
// while "NC" can still run the releases.
class TmmbrControl : public QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    StartNc();
    ctrl_ = CSsTmmbrCtrlProcQel::GetInstance();
    ASSERT_NE(ctrl_, nullptr);
    ctrl_->Reinit();
  }
  void TearDown() override {
    ctrl_->Reinit();
    Beat();  // the cancelled timers' releases
    QelFixture::TearDown();
  }
  // Returns the text after the key on each matching log line, oldest first, so "... uiDataTmmbr:
  // 1250" gives "1250". A value shows up only after the relay has run.
  std::vector<std::string> Posted() {
    std::vector<std::string> values;
    const std::string key = "DECODE_MSG_TYPE_TMMBR uiDataTmmbr: ";
    for (const auto& line : log_.Matching(key)) values.push_back(line.text.substr(line.text.find(key) + key.size()));
    return values;
  }
  CSsTmmbrCtrlProcQel* ctrl_ = nullptr;
};

TEST_F(TmmbrControl, KeepThenRiseByAQuarterUpToTheExternalLimit) {
  ctrl_->SetValuesForTesting(1000, 2000);
  ctrl_->TmmbrDownStateTimeOut();
  EXPECT_EQ(ctrl_->GetState(), SS_TMMBR_STATE_KEEP);
  Beat(SS_TMMBR_KEEP_MS - 1);
  Beat();
  EXPECT_TRUE(Posted().empty()) << "posted before the keep period ended";
  Beat(1);  // keep time-out: rise to 1250
  Beat();   // the relay runs
  EXPECT_EQ(Posted(), std::vector<std::string>{"1250"});
  EXPECT_EQ(ctrl_->GetState(), SS_TMMBR_STATE_RISE);
  // Each step takes two beats: the first expires the rise timer, the second runs the relay that
  // logs the value.
  for (int step = 0; step < 3; ++step) {
    Beat(SS_TMMBR_RISE_MS);
    Beat();
  }
  // Each rise adds a quarter and drops the fraction: 1000 to 1250, 1250 to 1562 (1562.5), 1562 to
  // 1952 (1952.5). The next would be 2440 and is cut to the limit of 2000.
  EXPECT_EQ(Posted(), (std::vector<std::string>{"1250", "1562", "1952", "2000"}));
  // With the current value at the limit, this expiry posts nothing and returns to the initial
  // state; the ten further periods show that no timer was armed again.
  Beat(SS_TMMBR_RISE_MS);
  Beat();
  EXPECT_EQ(ctrl_->GetState(), SS_TMMBR_STATE_INIT);
  EXPECT_EQ(Posted().size(), 4u);
  Beat(10 * SS_TMMBR_RISE_MS);
  EXPECT_EQ(Posted().size(), 4u) << "the machine kept running after it reached the limit";
}

TEST_F(TmmbrControl, CurrentAtTheLimitReturnsToInitialWithoutPosting) {
  ctrl_->SetValuesForTesting(2000, 2000);
  ctrl_->TmmbrKeepStateTimeOut();
  EXPECT_EQ(ctrl_->GetState(), SS_TMMBR_STATE_INIT);
  // A rise time-out that arrives in the initial state must not post either.
  ctrl_->TmmbrRiseStateTimeOut();
  Beat();
  EXPECT_TRUE(Posted().empty());
}

TEST_F(TmmbrControl, ReinitCancelsPendingTimersAndALateExpiryDoesNothing) {
  ctrl_->SetValuesForTesting(1000, 2000);
  ctrl_->TmmbrDownStateTimeOut();
  // The id is saved before Reinit so that the cancelled timer can be replayed by hand below.
  const uint32_t keepId = ctrl_->GetTimer()->keepTimerId.load();
  ASSERT_NE(keepId, 0u);
  ctrl_->Reinit();
  EXPECT_EQ(ctrl_->GetState(), SS_TMMBR_STATE_INIT);
  Beat(SS_TMMBR_KEEP_MS + 1);
  Beat();
  EXPECT_TRUE(Posted().empty());
  // Plays an expiry that was already on its way when Reinit cancelled the timer. The control has
  // to ignore the old id, or it would leave the initial state and start rising from cleared
  // values.
  ctrl_->GetTimer()->on_schedule(keepId, 0, 1);
  Beat();
  EXPECT_TRUE(Posted().empty());
  EXPECT_EQ(ctrl_->GetState(), SS_TMMBR_STATE_INIT);
}

}  // namespace ss_qel_adapter_test
