// The data-path exports over the real conference logic and core on the
// process's "MAIN" (the sharing components are the recording fakes): what
// the registered send function receives and on which thread, and which
// received PDUs the decrypt function lets through.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/kept_log_capture.h"
#include "dataconf/apiproxy/testing/export_conference.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"

namespace {

using dc_testing::ExportConference;
using dc_testing::ExportConferenceOptions;
using dc_testing::ExportSession;
using dc_testing::ThreadsNamed;
using rtc_testing::WaitUntil;

// What the send and decrypt functions saw; one test at a time.
struct DataPathSeen {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> sent;  // framed by the send function
  std::vector<pthread_t> send_threads;
  std::atomic<int> decrypts{0};
  std::atomic<int32_t> decrypt_answer{0};
  std::atomic<uint64_t> handle{0};
  // Armed: the next send asks for a shutdown from inside, then is held.
  std::atomic<bool> call_back{false};
  rtc_testing::Latch in_send{1};
  rtc_testing::Latch send_go{1};
  std::atomic<bool> send_returned{false};
  std::atomic<uint32_t> uninit_inside{0};
  std::atomic<bool> released{false};
  std::atomic<int> sends_after_release{0};
};
DataPathSeen* g_seen = nullptr;
std::atomic<bool> g_data_sent{false};

int32_t RecordSend(uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  if (g_seen->released.load()) g_seen->sends_after_release.fetch_add(1);
  if (g_seen->call_back.exchange(false)) {
    g_seen->uninit_inside.store(wuj_conf_uninit());
    g_seen->in_send.CountDown();
    g_seen->send_go.Wait(rtc_testing::kPatienceMs);
    g_seen->send_returned.store(true);
    return 0;
  }
  // As the media layer frames: in a 1500-byte buffer.
  std::vector<uint8_t> frame(data, data + length);
  frame.resize(1500);
  uint32_t framed = length;
  if (wuj_conf_data_add_t120_header(g_seen->handle.load(), 0, frame.data(), &framed, 1500) != WUJ_CONF_OK) {
    return -1;
  }
  frame.resize(framed);
  std::lock_guard<std::mutex> hold(g_seen->mutex);
  g_seen->sent.push_back(frame);
  g_seen->send_threads.push_back(pthread_self());
  return 0;
}

int32_t AnswerDecrypt(uint8_t*, uint32_t*, uint32_t, uint8_t) {
  g_seen->decrypts.fetch_add(1);
  return g_seen->decrypt_answer.load();
}

// Data to every node, once: it leaves through the send function.
void SendOnce(ExportSession* session) {
  static const uint8_t kData[40] = {1, 2, 3};
  if (g_data_sent.exchange(true)) return;
  imcc_send_data_request(session->get_user_handle(), 0, 4, 1, 1, 1, 1, 5, 0, 0, nullptr, kData, sizeof(kData));
}

class WujConfDataPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
    conference_.on_beat = SendOnce;
  }
  void TearDown() override {
    wuj_conf_uninit();
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_", true) == 0; })) << "a thread of the core is left";
    g_seen = nullptr;
    dc_testing::StopKeptLogCapture(log_);
  }
  // A conference whose session attached and sent at least one PDU.
  uint64_t OpenConference(uint32_t conf_id) {
    g_data_sent.store(false);
    ExportConferenceOptions options;
    options.conf_id = conf_id;
    options.send = RecordSend;
    const uint64_t handle = conference_.Open(options);
    seen_.handle.store(handle);
    EXPECT_NE(handle, 0u);
    EXPECT_TRUE(conference_.Attach()) << "the session never attached";
    EXPECT_TRUE(conference_.BeatUntil([&] {
      std::lock_guard<std::mutex> hold(seen_.mutex);
      return !seen_.sent.empty();
    })) << "no PDU was sent";
    return handle;
  }
  std::vector<uint8_t> FirstFrame() {
    std::lock_guard<std::mutex> hold(seen_.mutex);
    return seen_.sent.empty() ? std::vector<uint8_t>() : seen_.sent.front();
  }

  mc_testing::LogCapture& log_ = dc_testing::KeptLogCapture();
  dc_testing::FakeComponentScript components_;
  ExportConference conference_{&components_};
  DataPathSeen seen_;
};

TEST_F(WujConfDataPathTest, PdusLeaveOnRqmxThroughTheSendFunctionFramed) {
  OpenConference(77);
  EXPECT_TRUE(conference_.CloseSession());
  std::lock_guard<std::mutex> hold(seen_.mutex);
  for (size_t i = 0; i < seen_.sent.size(); ++i) {
    char name[16] = {};
    pthread_getname_np(seen_.send_threads[i], name, sizeof(name));
    EXPECT_STREQ(name, "MEETING_RQMX") << "send " << i;
    EXPECT_FALSE(pthread_equal(seen_.send_threads[i], pthread_self())) << "send " << i;
    // A data frame whose payload is the rest of the buffer.
    MC_Udp_Header_View view = {};
    ASSERT_TRUE(mc_read_udp_header(seen_.sent[i].data(), static_cast<uint32_t>(seen_.sent[i].size()), &view));
    EXPECT_EQ(view.kind, MC_UDP_KIND_DATA) << "send " << i;
    EXPECT_EQ(view.header_length + view.payload_length, seen_.sent[i].size()) << "send " << i;
  }
}

// Each case on a conference of its own, so each one's first refused PDU is
// the first its core counts and logs.
TEST_F(WujConfDataPathTest, AReceivedPduPassesOnlyWhenTheDecryptFunctionAnswersZero) {
  struct Case {
    const char* name;
    WujConfDecryptCallback decrypt;
    int32_t answer;
    bool delivered;
  };
  uint32_t conf_id = 80;
  for (const Case c : {Case{"no decrypt function", nullptr, 0, false}, Case{"decrypt refuses", AnswerDecrypt, 7, false},
                       Case{"decrypt accepts", AnswerDecrypt, 0, true}}) {
    {
      std::lock_guard<std::mutex> hold(seen_.mutex);
      seen_.sent.clear();
      seen_.send_threads.clear();
    }
    const uint64_t handle = OpenConference(conf_id++);
    ASSERT_EQ(wuj_conf_data_reg_recv_package_decrypt_callback(handle, 1, c.decrypt), WUJ_CONF_OK);
    seen_.decrypts.store(0);
    seen_.decrypt_answer.store(c.answer);
    log_.Clear();
    const std::vector<uint8_t> frame = FirstFrame();
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(wuj_conf_data_recv_package(handle, frame.data(), static_cast<uint32_t>(frame.size())), WUJ_CONF_OK)
        << c.name;
    EXPECT_EQ(seen_.decrypts.load(), c.decrypt != nullptr ? 1 : 0) << c.name << ": on the receiving thread, at once";
    EXPECT_EQ(log_.Count("decryption failure occurred"), c.delivered ? 0u : 1u) << c.name;
    EXPECT_TRUE(conference_.CloseSession());
    EXPECT_EQ(wuj_conf_release(handle), WUJ_CONF_OK) << c.name;
    EXPECT_EQ(wuj_conf_data_recv_package(handle, frame.data(), 1), WUJ_CONF_ERR_NOT_INIT) << "released";
  }
}

// The send function on "RQMX" of the real core while the application
// releases the conference from its own thread: a shutdown asked for inside
// the send function is refused and changes nothing; the release takes
// effect at once but returns only once the send function has returned, and
// nothing more is sent.
TEST_F(WujConfDataPathTest, AReleaseWaitsForTheSendFunctionInFlightWhichMayNotShutDown) {
  rtc_testing::CallWatchdog dog("a release while the send function runs");
  const uint64_t handle = OpenConference(91);
  seen_.call_back.store(true);
  g_data_sent.store(false);
  {
    rtc_testing::CallWatchdog::Pending send(dog, "the send function's start on RQMX");
    EXPECT_TRUE(conference_.BeatUntil([&] { return seen_.in_send.IsReleased(); })) << "nothing was sent";
  }
  // The session goes on "MAIN" while the send function is held.
  ASSERT_TRUE(conference_.CloseSession());
  std::atomic<uint32_t> released{1};
  std::atomic<bool> returned_after_send{false};
  std::thread releaser([&] {
    rtc_testing::CallWatchdog::Pending release(dog, "wuj_conf_release while the send function runs");
    released.store(wuj_conf_release(handle));
    returned_after_send.store(seen_.send_returned.load());
    seen_.released.store(true);
  });
  {
    rtc_testing::CallWatchdog::Pending effect(dog, "the release taking effect");
    EXPECT_TRUE(WaitUntil([&] { return CConfController::Instance().FindConfProxy(handle) == nullptr; }));
  }
  seen_.send_go.CountDown();
  releaser.join();
  EXPECT_EQ(seen_.uninit_inside.load(), WUJ_CONF_ERR_IN_CALLBACK);
  EXPECT_TRUE(CConfController::Instance().IsInited()) << "the refused shutdown changed nothing";
  EXPECT_EQ(released.load(), WUJ_CONF_OK);
  EXPECT_TRUE(returned_after_send.load()) << "the release returned while the send function still ran";
  EXPECT_EQ(CConfController::Instance().released_count(), 0u) << "returned before the teardown";
  EXPECT_EQ(seen_.sends_after_release.load(), 0);
}

}  // namespace
