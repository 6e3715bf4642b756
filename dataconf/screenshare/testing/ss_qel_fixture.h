// A fixture for tests of the screen share's engine objects: the engine
// adapter over the real video engine (through the recording probe), the
// auxiliary stream's bit-rate item set, and an "NC" server engine beaten
// by the test thread on a virtual clock.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_QEL_FIXTURE_H
#define DATACONF_SCREENSHARE_TESTING_SS_QEL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/testing/ss_qel_engine_probe.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/temp_dir.h"
#include "video_engine/engine/oxe_video_engine_frame.h"

namespace ss_testing {

// What the adapter handed the role's message callback.
struct RoleMessage {
  uint32_t msg;
  std::vector<uint32_t> words;  // the payload's first words (0, 1 or 2)
};

class QelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // One trace directory for the process: the engine keeps its log files
    // open across tests.
    static rtc_testing::TempDir* traceDir = new rtc_testing::TempDir("ss_qel_trace");
    SetTraceDirectory(traceDir->path().c_str());
    QelEngineProbe::Get().Reset();
    SsSetQelEngineApi(&QelEngineProbe::Api());
    WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 2048);
    adapter_ = CSsQELAdapter::GetInstance();
    ASSERT_NE(adapter_, nullptr);
    // Another test may have stopped the engine under the adapter.
    if (!oxe_engine::OxeEngineInitialized()) adapter_->ForgetEngineInitForTesting();
    adapter_->InitQEL(nullptr);
    ASSERT_TRUE(oxe_engine::OxeEngineInitialized());
    QelEngineProbe::Get().Reset();
    log_.Clear();
    messages_.clear();
  }
  void TearDown() override {
    delete nc_;
    nc_ = nullptr;
    SsSetQelEngineApi(nullptr);
    WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BITRATE, 0);
  }
  // Makes "NC" on the virtual clock; beaten by Beat.
  void StartNc() {
    clock_use_.use(&clock_);
    nc_ = new MC_Attached_Server_Engine("NC");
    nc_->set_timeout(50, 0);
  }
  void Beat(uint32_t advanceMs = 0) {
    clock_.AdvanceMs(advanceMs);
    nc_->heartbeat();
  }
  // A record whose messages land in messages_.
  void Attach(QELPARAM* param) {
    param->msgCallback = &QelFixture::OnMessage;
    param->msgUserData = reinterpret_cast<uintptr_t>(this);
  }
  static int32_t OnMessage(uint64_t user, uint32_t msg, void* payload) {
    QelFixture* self = reinterpret_cast<QelFixture*>(static_cast<uintptr_t>(user));
    RoleMessage m{msg, {}};
    const uint32_t* words = static_cast<const uint32_t*>(payload);
    if (words != nullptr) {
      m.words.push_back(words[0]);
      if (msg == SS_QEL_MSG_SIZE_CHANGED || msg == SS_QEL_MSG_SIZE_CHANGED_2) m.words.push_back(words[1]);
    }
    self->messages_.push_back(m);
    return 0;
  }

  mc_testing::LogCapture log_;
  platform::os::ManualClock clock_{1000000, platform::os::ManualClock::kSleepAdvances};
  MC_Scoped_Clock clock_use_;
  MC_Attached_Server_Engine* nc_ = nullptr;
  CSsQELAdapter* adapter_ = nullptr;
  std::vector<RoleMessage> messages_;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_QEL_FIXTURE_H
