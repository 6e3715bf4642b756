// The controller's "MAIN" over the real node controller, core and conference
// logic, with recording components: three application threads create two
// conferences, initialise their sessions on the core and call conference
// operations on both at once. Every call must come back with its
// operation's result, one thread's calls must reach a conference in the
// order they were posted (posted and waited calls alike), and the exit must
// leave no thread and no proxy behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace {

using dc_testing::ComponentCall;
using dc_testing::FakeComponentScript;
using dc_testing::ConfInfo;
using dc_testing::IgnoreConfMsg;
using dc_testing::ThreadsNamed;
using rtc_testing::kPatienceMs;
using rtc_testing::Latch;
using rtc_testing::WaitUntil;

constexpr int kThreads = 3;
constexpr int kConferences = 2;
constexpr uint32_t kRounds = 40;
constexpr uint32_t kUpdateShareAnswer = 440000417;

// One thread's call as a conference saw it.
struct Seen {
  char kind;  // 'b' bandwidth (posted), 'o' option (waited)
  uint32_t conf;
  uint32_t thread;
  uint32_t seq;
};

uint32_t BandwidthTag(uint32_t conf, uint32_t thread, uint32_t seq) { return conf << 28 | thread << 24 | seq; }

TEST(ConfControllerEndToEndTest, ThreeThreadsDriveTwoConferencesOnTheRealCore) {
  FakeComponentScript components;
  components.SetResult(IID_COMPONENT_AS, "SH_UpdateShare", kUpdateShareAnswer);
  // Recorded on "MAIN" while the callers wait, read after "MAIN" ended.
  std::vector<Seen> seen;
  components.on_call = [&seen](const ComponentCall& call) {
    if (call.op == "SH_UpdateMaxRecvBandwidth") {
      seen.push_back({'b', call.value >> 28, (call.value >> 24) & 0xF, call.value & 0xFFFFFF});
    } else if (call.op == "SetOption" && call.pointer != nullptr) {
      seen.push_back({'o', call.value / 16, call.value % 16, *static_cast<const uint32_t*>(call.pointer)});
    }
  };

  CConfController controller;
  ASSERT_EQ(controller.InitController(0), TC_OK);
  // The fast mode the sink side switches to during a share.
  MC_Server_Engine* nc = MC_Svr_Find_Engine("NC");
  ASSERT_NE(nc, nullptr);
  nc->set_timeout(5, 3);

  std::atomic<uint64_t> handles[kConferences] = {};
  Latch created(kConferences);
  std::atomic<int> wrong{0};
  std::vector<std::string> wrong_lines[kThreads];
  auto check = [&](int thread, const char* what, uint32_t got, uint32_t expected) {
    if (got == expected) return;
    wrong++;
    wrong_lines[thread].push_back(std::string(what) + " answered " + std::to_string(got) + ", expected " +
                                  std::to_string(expected));
  };

  auto application = [&](int thread) {
    if (thread < kConferences) {
      // This thread creates a conference and initialises its session.
      const WujConfInfo info = ConfInfo(500 + static_cast<uint32_t>(thread));
      uint64_t handle = 0;
      check(thread, "NewConfProxy", controller.NewConfProxy(IgnoreConfMsg, &info, 0, &handle), TC_OK);
      std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handle);
      if (proxy != nullptr) {
        check(thread, "LoadComponents", proxy->LoadComponents(0x203), TC_OK);
        ConfSessionRecord session;
        memset(&session, 0, sizeof(session));
        session.channel_id = 7 + static_cast<uint32_t>(thread);
        session.session_id = 9;
        session.user_no = 1000 + static_cast<uint64_t>(thread);
        snprintf(session.server_ip, sizeof(session.server_ip), "10.0.0.1");
        snprintf(session.udp_port, sizeof(session.udp_port), "8000");
        check(thread, "Conf_Init_Session", proxy->Conf_Init_Session(&session), TC_OK);
      }
      handles[thread] = handle;
      created.CountDown();
    }
    if (!created.Wait(kPatienceMs)) return;
    for (uint32_t seq = 0; seq < kRounds; ++seq) {
      for (uint32_t conf = 0; conf < kConferences; ++conf) {
        std::shared_ptr<CConfProxy> proxy = controller.GetConfProxy(handles[conf]);
        if (proxy == nullptr) {
          check(thread, "GetConfProxy", 0, 1);
          return;
        }
        const uint32_t tag = BandwidthTag(conf, static_cast<uint32_t>(thread), seq);
        check(thread, "Conf_UpdateMaxRecvBandwidth", proxy->Conf_UpdateMaxRecvBandwidth(tag), TC_OK);
        const uint32_t value = seq;  // read on "MAIN" while this thread waits
        check(thread, "SetComponentOption",
              proxy->SetComponentOption(IID_COMPONENT_WB, static_cast<uint8_t>(conf * 16 + thread), &value,
                                        sizeof(value)),
              TC_OK);
        check(thread, "Conf_UpateParam without data", proxy->Conf_UpateParam("p", nullptr, 0),
              TC_ERROR_NULL_POINTER);
        check(thread, "Conf_Update_Share", proxy->Conf_Update_Share(), kUpdateShareAnswer);
        check(thread, "Conf_GetSeverTime", proxy->Conf_GetSeverTime(), TC_OK);
        const uint8_t data[4] = {1, 2, 3, 4};
        check(thread, "Conf_SendData to a missing user", proxy->Conf_SendData(99, 1, sizeof(data), data),
              TC_ERROR_NULL_POINTER);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(application, t);
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (const std::string& line : wrong_lines[t]) ADD_FAILURE() << "thread " << t << ": " << line;
  }
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(controller.proxy_count(), static_cast<size_t>(kConferences));

  controller.ExitController();
  EXPECT_EQ(controller.proxy_count(), 0u);
  EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_", true) == 0; })) << "a thread of the core is left";
  EXPECT_EQ(components.live.size(), 0u) << "every component was released";

  // Per conference and thread: bandwidth n (posted) before option n
  // (waited) before bandwidth n + 1, every round once.
  for (uint32_t conf = 0; conf < kConferences; ++conf) {
    for (uint32_t thread = 0; thread < kThreads; ++thread) {
      std::string order;
      uint32_t expected_seq = 0;
      char expected_kind = 'b';
      bool in_order = true;
      for (const Seen& s : seen) {
        if (s.conf != conf || s.thread != thread) continue;
        if (s.kind != expected_kind || s.seq != expected_seq) in_order = false;
        if (expected_kind == 'o') ++expected_seq;
        expected_kind = expected_kind == 'b' ? 'o' : 'b';
      }
      EXPECT_TRUE(in_order) << "conference " << conf << ", thread " << thread;
      EXPECT_EQ(expected_seq, kRounds) << "conference " << conf << ", thread " << thread;
    }
  }
}

}  // namespace
