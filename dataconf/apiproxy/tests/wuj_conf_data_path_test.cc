// The data-path exports over the real conference logic and core on the
// process's "MAIN" (the sharing components are the recording fakes): what
// the registered send function receives and on which thread, and which
// received PDUs the decrypt function lets through.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "dataconf/apiproxy/conf_controller.h"
#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_session.h"
#include "dataconf/apiproxy/conf_negotiate_record.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace {

using dc_testing::IgnoreConfMsg;
using dc_testing::ThreadsNamed;
using rtc_testing::WaitUntil;

// What the send and decrypt functions saw; one test at a time.
struct DataPathSeen {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> sent;  // framed by the send function
  std::vector<pthread_t> send_threads;
  std::atomic<int> decrypts{0};
  std::atomic<int32_t> decrypt_answer{0};
  uint64_t handle = 0;
};
DataPathSeen* g_seen = nullptr;

int32_t RecordSend(uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  // As the media layer frames: in a 1500-byte buffer.
  std::vector<uint8_t> frame(data, data + length);
  frame.resize(1500);
  uint32_t framed = length;
  const uint32_t result = wuj_conf_data_add_t120_header(g_seen->handle, 0, frame.data(), &framed, 1500);
  if (result != WUJ_CONF_OK) return -1;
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

// The document-share component's session of the conference: attached to
// the node when the session opens, it asks to join once the link is up.
class ProbeSession : public MC_Session {
 public:
  explicit ProbeSession(MC_Conference* conference) : MC_Session(conference) {}
  void on_user_attach_cfm(const IMCC_Attach_Confirm* record) override {
    MC_Session::on_user_attach_cfm(record);
    attached.store(true);
  }
  std::atomic<bool> requested{false};
  std::atomic<bool> attached{false};
  bool sent = false;
};

class WujConfDataPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    ASSERT_EQ(wuj_conf_init(nullptr), WUJ_CONF_OK);
    components_.on_attach_node = &WujConfDataPathTest::OnAttachNode;
    components_.attach_context = this;
  }
  void TearDown() override {
    wuj_conf_uninit();
    EXPECT_TRUE(WaitUntil([] { return ThreadsNamed("MEETING_", true) == 0; })) << "a thread of the core is left";
    g_seen = nullptr;
  }
  // "MAIN", while the session opens: the share component's session.
  static uint32_t OnAttachNode(void* context, uint32_t com_id, MC_Conference* conference, uint32_t) {
    WujConfDataPathTest* self = static_cast<WujConfDataPathTest*>(context);
    if (com_id == IID_COMPONENT_WB && self->session_.load() == nullptr) {
      self->session_.store(new ProbeSession(conference));
    }
    return 0;
  }
  // "MAIN": each heartbeat moves the session on; its join request is the
  // conference's first outgoing PDU.
  static void OnConfMsg(uint64_t, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
    WujConfDataPathTest* self = s_self;
    if (msg_id != 5000 || self == nullptr) return;
    ProbeSession* session = self->session_.load();
    if (session == nullptr) return;
    if (self->leave_.load()) {
      session->leave_request();
      self->session_.store(nullptr);
      session->release_reference();
      return;
    }
    if (session->attached.load() && !session->sent) {
      // Data to every node: it leaves through the send function.
      static const uint8_t kData[40] = {1, 2, 3};
      imcc_send_data_request(session->get_user_handle(), 0, 4, 1, 1, 1, 1, 5, 0, 0, nullptr, kData, sizeof(kData));
      session->sent = true;
      return;
    }
    if (session->requested.load()) return;
    MC_Domain* domain =
        static_cast<MC_Domain*>(static_cast<MC_Object*>(session->get_conference()->get_domain_handle()));
    if (domain == nullptr || !domain->is_linked()) return;
    session->join_request(4, 1, 0, 0, nullptr, 0);
    session->requested.store(true);
  }
  // A conference of the real logic with its session open towards
  // 127.0.0.1, its share component's session asking to join, and at least
  // one PDU sent.
  uint64_t OpenConference(uint32_t conf_id) {
    s_self = this;
    WujConfInfo info;
    std::memset(&info, 0, sizeof(info));
    info.conf_id = conf_id;
    info.userid = 1;
    snprintf(info.site_id, sizeof(info.site_id), "ABCD");
    snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
    uint64_t handle = 0;
    EXPECT_EQ(wuj_conf_new(&WujConfDataPathTest::OnConfMsg, &info, 5189, &handle), WUJ_CONF_OK);
    seen_.handle = handle;
    EXPECT_EQ(wuj_conf_data_reg_send_package_callback(handle, 1, RecordSend), WUJ_CONF_OK);
    // As the media layer does: the negotiation loads the components.
    ConfNegotiateRecord* record = conf_negotiate_record_new();
    wuj_conf_get_negotiate_data(handle, record, 514, IgnoreConfMsg);
    conf_negotiate_record_drop_use(record);
    WujConfSessionInfo session = {};
    session.channelId = 0x01020301u;
    session.sessionId = 4;
    session.userNo = 1001;
    snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
    snprintf(session.udpPort, sizeof(session.udpPort), "9");
    EXPECT_EQ(wuj_conf_init_session(handle, &session), WUJ_CONF_OK);
    EXPECT_TRUE(WaitUntil([&] {
      wuj_conf_heartbeat(handle);
      std::lock_guard<std::mutex> hold(seen_.mutex);
      return !seen_.sent.empty();
    })) << "no PDU was sent";
    return handle;
  }
  // "MAIN" lets the session go on the next heartbeat.
  void CloseSession(uint64_t handle) {
    leave_.store(true);
    EXPECT_TRUE(WaitUntil([&] {
      wuj_conf_heartbeat(handle);
      return session_.load() == nullptr;
    }));
    leave_.store(false);
  }
  std::vector<uint8_t> FirstFrame() {
    std::lock_guard<std::mutex> hold(seen_.mutex);
    return seen_.sent.empty() ? std::vector<uint8_t>() : seen_.sent.front();
  }

  static WujConfDataPathTest* s_self;
  mc_testing::LogCapture log_;
  dc_testing::FakeComponentScript components_;
  std::atomic<ProbeSession*> session_{nullptr};  // "MAIN" makes and ends it
  std::atomic<bool> leave_{false};
  DataPathSeen seen_;
};
WujConfDataPathTest* WujConfDataPathTest::s_self = nullptr;

TEST_F(WujConfDataPathTest, PdusLeaveOnRqmxThroughTheSendFunctionFramed) {
  const uint64_t handle = OpenConference(77);
  CloseSession(handle);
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
    seen_.sent.clear();
    seen_.send_threads.clear();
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
    CloseSession(handle);
    EXPECT_EQ(wuj_conf_release(handle), WUJ_CONF_OK) << c.name;
    EXPECT_EQ(wuj_conf_data_recv_package(handle, frame.data(), 1), WUJ_CONF_ERR_NOT_INIT) << "released";
  }
}

}  // namespace
