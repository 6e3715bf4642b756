// A conference of the real conference logic and core driven only through
// the exported wuj_conf_ functions, for tests, benchmarks and the
// two-process run: created, its components loaded by the codec
// negotiation (the recording fakes), its session opened towards a server
// address, and the document-share component's session of the core made on
// "MAIN" when the session attaches that component.
//
// Everything that touches the core's session runs on "MAIN": each
// heartbeat (wuj_conf_heartbeat, answered by sink message 5000 there)
// first asks the session to join once the link is up, then hands the
// attached session to `on_beat`. One ExportConference at a time per
// process; the library must be initialised.
#ifndef DATACONF_APIPROXY_TESTING_EXPORT_CONFERENCE_H
#define DATACONF_APIPROXY_TESTING_EXPORT_CONFERENCE_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "media/dataconf/conf_negotiate_record.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/component_contract.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_session.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"

namespace dc_testing {

// The document-share component's session as the core sees it.
class ExportSession : public MC_Session {
 public:
  explicit ExportSession(MC_Conference* conference) : MC_Session(conference) {}
  void on_user_attach_cfm(const IMCC_Attach_Confirm* record) override {
    MC_Session::on_user_attach_cfm(record);
    attached.store(true);
  }
  void on_session_join_cfm(uint32_t) override { joined.store(true); }
  std::atomic<bool> requested{false};
  std::atomic<bool> attached{false};
  std::atomic<bool> joined{false};
};

struct ExportConferenceOptions {
  uint32_t conf_id = 77;
  uint32_t user = 1;         // user id; the user number is 1000 more
  uint16_t server_port = 9;  // where the session's packets are addressed
  uint32_t session_id = 4;
  WujConfSendPktCallback send = nullptr;
  WujConfDecryptCallback decrypt = nullptr;
};

class ExportConference {
 public:
  // The session "MAIN" makes; a subclass may answer its own.
  typedef ExportSession* (*SessionFactory)(MC_Conference* conference);

  explicit ExportConference(FakeComponentScript* components, SessionFactory factory = nullptr)
      : m_components(components), m_factory(factory) {
    s_current = this;
    m_components->on_attach_node = &ExportConference::OnAttachNode;
    m_components->attach_context = this;
  }
  ~ExportConference() {
    m_components->on_attach_node = nullptr;
    s_current = nullptr;
  }
  ExportConference(const ExportConference&) = delete;
  ExportConference& operator=(const ExportConference&) = delete;

  // new (option 5189), the send and decrypt functions, the negotiation
  // (components 514), the session: the handle, or 0 with the failing step
  // on stderr.
  uint64_t Open(const ExportConferenceOptions& options) {
    WujConfInfo info;
    std::memset(&info, 0, sizeof(info));
    info.conf_id = options.conf_id;
    info.userid = options.user;
    snprintf(info.site_id, sizeof(info.site_id), "ABCD");
    snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
    uint64_t handle = 0;
    uint32_t result = wuj_conf_new(&ExportConference::OnConfMsg, &info, 5189, &handle);
    if (result != WUJ_CONF_OK) return Failed("wuj_conf_new", result);
    m_handle.store(handle);
    wuj_conf_data_reg_send_package_callback(handle, 1, options.send);
    wuj_conf_data_reg_recv_package_decrypt_callback(handle, 1, options.decrypt);
    // As the media layer does: the negotiation loads the components.
    ConfNegotiateRecord* record = conf_negotiate_record_new();
    wuj_conf_get_negotiate_data(handle, record, 514, &ExportConference::OnConfMsg);
    conf_negotiate_record_drop_use(record);
    WujConfSessionInfo session;
    std::memset(&session, 0, sizeof(session));
    session.channelId = 0x01020300u + options.user;
    session.sessionId = options.session_id;
    session.userNo = 1000u + options.user;
    snprintf(session.serverIp, sizeof(session.serverIp), "127.0.0.1");
    snprintf(session.udpPort, sizeof(session.udpPort), "%u", options.server_port);
    m_sessionId = options.session_id;
    result = wuj_conf_init_session(handle, &session);
    if (result != WUJ_CONF_OK) return Failed("wuj_conf_init_session", result);
    return handle;
  }

  // Takes over a conference someone else created and negotiated (the media
  // layer, whose message callback passes each message on to Handler()),
  // with `session_id` for the share component's session.
  void Adopt(uint64_t handle, uint32_t session_id) {
    m_handle.store(handle);
    m_sessionId = session_id;
  }
  // What the conference's message callback must reach for an adopted
  // conference: the heartbeat answers move the session on here.
  static WujConfUserCallback Handler() { return &ExportConference::OnConfMsg; }

  // Heartbeats until `done()` holds: false after the bound.
  template <typename Predicate>
  bool BeatUntil(Predicate done, uint32_t bound_ms = rtc_testing::kPatienceMs) {
    const uint64_t handle = m_handle.load();
    return rtc_testing::WaitUntil(
        [&] {
          if (wuj_conf_heartbeat(handle) == WUJ_CONF_OK) m_beatsPosted.fetch_add(1);
          return done();
        },
        bound_ms);
  }
  // Until the session is attached (its join went out and came back).
  bool Attach() {
    return BeatUntil([&] {
      ExportSession* session = m_session.load();
      return session != nullptr && session->attached.load();
    });
  }
  // "MAIN" ends the session (leave, last reference) on its next heartbeat,
  // sent by `beat_until(done)` (default: this conference's BeatUntil).
  template <typename BeatUntilFn>
  bool CloseSession(BeatUntilFn beat_until) {
    if (m_session.load() == nullptr) return true;
    m_leave.store(true);
    const bool closed = beat_until([&] { return m_session.load() == nullptr; });
    m_leave.store(false);
    return closed;
  }
  bool CloseSession() {
    return CloseSession([this](const std::function<bool()>& done) { return BeatUntil(done); });
  }

  // Runs on "MAIN" at each heartbeat once the session is attached.
  std::function<void(ExportSession*)> on_beat;
  // Runs on "MAIN" just before the session leaves.
  std::function<void(ExportSession*)> on_close;
  // Every sink message of the conference, on the thread that delivers it.
  std::function<void(uint32_t msg_id)> on_msg;

  uint64_t handle() const { return m_handle.load(); }
  // Heartbeats posted (by BeatUntil), and heartbeat messages (5000) that
  // came back (whoever posted them).
  uint64_t beats_posted() const { return m_beatsPosted.load(); }
  uint64_t beats_answered() const { return m_beatsAnswered.load(); }
  ExportSession* session() const { return m_session.load(); }
  // The core's domain of the conference, once the session attached the
  // share component (null before).
  MC_Domain* domain() const {
    MC_Conference* conference = m_conference.load();
    if (conference == nullptr) return nullptr;
    return static_cast<MC_Domain*>(static_cast<MC_Object*>(conference->get_domain_handle()));
  }

 private:
  uint64_t Failed(const char* step, uint32_t result) {
    fprintf(stderr, "export conference: %s answered %u\n", step, result);
    return 0;
  }
  // "MAIN", while the session opens.
  static uint32_t OnAttachNode(void* context, uint32_t com_id, MC_Conference* conference, uint32_t) {
    ExportConference* self = static_cast<ExportConference*>(context);
    if (com_id != IID_COMPONENT_WB || conference == nullptr || self->m_session.load() != nullptr) return 0;
    self->m_conference.store(conference);
    self->m_session.store(self->m_factory != nullptr ? self->m_factory(conference) : new ExportSession(conference));
    return 0;
  }
  static void OnConfMsg(uint64_t, uint32_t msg_id, uint32_t, int64_t, const void*, uint32_t) {
    ExportConference* self = s_current;
    if (self == nullptr) return;
    if (self->on_msg) self->on_msg(msg_id);
    if (msg_id != CONF_MSG_HEARTBEAT) return;
    self->m_beatsAnswered.fetch_add(1);
    self->Beat();
  }
  // "MAIN".
  void Beat() {
    ExportSession* session = m_session.load();
    if (session == nullptr) return;
    if (m_leave.load()) {
      if (on_close) on_close(session);
      session->leave_request();
      m_session.store(nullptr);
      session->release_reference();
      return;
    }
    if (!session->requested.load()) {
      MC_Domain* link = domain();
      if (link == nullptr || !link->is_linked()) return;
      session->join_request(static_cast<uint8_t>(m_sessionId), 1, 0, 0, nullptr, 0);
      session->requested.store(true);
      return;
    }
    if (session->attached.load() && on_beat) on_beat(session);
  }

  static inline ExportConference* s_current = nullptr;
  FakeComponentScript* m_components;
  SessionFactory m_factory;
  std::atomic<uint64_t> m_handle{0};
  std::atomic<MC_Conference*> m_conference{nullptr};
  std::atomic<ExportSession*> m_session{nullptr};
  std::atomic<bool> m_leave{false};
  std::atomic<uint64_t> m_beatsPosted{0};
  std::atomic<uint64_t> m_beatsAnswered{0};
  uint32_t m_sessionId = 4;
};

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_EXPORT_CONFERENCE_H
