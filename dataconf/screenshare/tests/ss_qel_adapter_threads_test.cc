// The engine adapter shared by the component thread, a task thread, an
// engine notification thread and the "NC" thread at once (a test for the
// thread sanitizer build: every field these threads share must be
// synchronised).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_tmmbr_ctrl.h"
#include "dataconf/screenshare/ss_util.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "support/testing/wait_until.h"

namespace ss_qel_adapter_threads_test {

using ss_testing::QelEngineProbe;
using ss_testing::QelFixture;

class QelAdapterThreads : public QelFixture {};

std::atomic<int> g_roleCalls{0};
int32_t Role(uint64_t, uint32_t, void*) {
  g_roleCalls.fetch_add(1);
  return 0;
}

TEST_F(QelAdapterThreads, ComponentTaskEngineAndNcThreadsShareTheAdapter) {
  StartNc();
  CSsTmmbrCtrlProcQel* tmmbr = CSsTmmbrCtrlProcQel::GetInstance();
  ASSERT_NE(tmmbr, nullptr);
  QelEngineProbe::Get().Fail("Encoder_Create", OXE_V_ERR_NO_MEMORY);
  g_roleCalls = 0;
  // Outlives the test: encoder-error relays still queued on "NC" when the
  // test ends are delivered as the fixture deletes the engine, and read it.
  static QELPARAM param;
  param = QELPARAM{};
  param.msgCallback = Role;
  constexpr int kRounds = 200;
  std::atomic<bool> ncStop{false};
  std::atomic<int> finished{0};
  std::thread nc([&] {
    while (!ncStop.load()) Beat(1000);
  });
  std::vector<std::thread> threads;
  threads.emplace_back([&] {  // the component thread
    for (int i = 0; i < kRounds; ++i) {
      CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
      adapter->devType = static_cast<uint16_t>(i % 2 == 0 ? SS_QEL_DEV_TYPE_CAST_SCREEN : 0);
      adapter->viewUpdateMethod = static_cast<uint32_t>(i % 3);
      adapter->InitQEL(nullptr);  // also resets the TMMBR control
      if (i % 10 == 0) CSsUtil::InvalidateProbes();
    }
    finished.fetch_add(1);
  });
  threads.emplace_back([&] {  // a task thread: the encoder's open and close
    for (int i = 0; i < kRounds; ++i) {
      CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
      adapter->EncoderOpen(&param);
      (void)adapter->CanUseH265HardEncoder();
      tmmbr->SetValuesForTesting(1000, 2000);
      tmmbr->TmmbrDownStateTimeOut();
    }
    finished.fetch_add(1);
  });
  threads.emplace_back([&] {  // an engine notification thread
    const uint32_t size[3] = {0, 640, 480};
    for (int i = 0; i < kRounds; ++i) {
      CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
      QELMessageCallbackFun(reinterpret_cast<uintptr_t>(&param), OXE_V_MSG_HARD_ENCODER_ERROR, nullptr);
      QELMessageCallbackFun(reinterpret_cast<uintptr_t>(&param), OXE_V_MSG_DECODE_SIZE_CHANGED,
                            const_cast<uint32_t*>(size));
      (void)adapter->IsEngineInited();
    }
    finished.fetch_add(1);
  });
  for (std::thread& t : threads) t.join();
  ncStop = true;
  nc.join();
  // The relayed encoder errors name `param`, which is still the adapter's
  // current encoder record: deliver every one of them while it lives (a slow
  // "NC" thread leaves a backlog that would otherwise reach it from the
  // engine's destruction, after this scope).
  while (nc_->message_count() > 0) Beat();
  EXPECT_EQ(finished.load(), 3);
  EXPECT_GE(g_roleCalls.load(), 2 * kRounds) << "size changes reach the role on the engine thread";
  tmmbr->Reinit();
  Beat();
  CSsQELAdapter::GetInstance()->devType = 0;
  CSsQELAdapter::GetInstance()->viewUpdateMethod = 0;
}

}  // namespace ss_qel_adapter_threads_test
