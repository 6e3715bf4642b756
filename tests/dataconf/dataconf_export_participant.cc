// A participant of the relay test that drives its conference only through
// the exported wuj_conf_ functions, as the media layer does: init, new
// (option 5189), the codec negotiation (which loads the components, here
// the recording fakes), the session towards the relay, then join, which a
// conference whose session is open answers 440000402. Its send function
// frames every outgoing PDU with wuj_conf_data_add_t120_header and sends it
// to the relay; every received datagram goes to wuj_conf_data_recv_package;
// its decrypt function lets the test's plain frames through.
//
// The document-share component's session of the core is made on the
// library's "MAIN" thread when the session opens, and every step of its
// work runs there, moved on by this program's heartbeats (each answered by
// message 5000 on "MAIN"): join, register the key and its objects, send the
// messages (within a window of bytes not yet echoed), mirror the others'.
// Participant 2 is also a screen-share viewer: once its session is
// attached, its screen-share component (the recording fake) reports, on
// "MAIN" as the component would, that its session joined, that viewing
// started and the share's start result; the application's callback must
// see 1031, 2121 and 2172 in that order.
// Participant 1 then annotates from three threads at once and walks a
// document through the document-share exports (export_annotation_walk.h).
// At the end: uninit_session, release and uninit, after which no thread of
// the library may remain.
//
// With --media 1 the media layer drives the conference instead
// (aux_media_driver.h): MEDIA_Init, the negotiation that joins,
// MEDIA_AUX_InitSession; the PDUs travel through the session's data channel
// (kind 6 through the send function and MEDIA_RecvPacket), the first half
// of the messages with data encryption off, the second half, after both
// participants switched, with it on; the heartbeats are the aux monitor's
// on virtual time, and their answers must keep its watch clear throughout
// and for 15 s more at the end. No viewer, annotation or document walk.
//
// With --share 1 as well, the media layer's screen share follows the
// messages (aux_share_run.h): participant 1 shares, participant 2 views,
// SRTP on with the keys of --sharer-key and --viewer-key (hex, 30 bytes),
// or off with --no-srtp 1; the screen's RTP and RTCP travel through the
// relay as kinds 4 and 5.
//
//   dataconf_export_participant --relay-port P --number N --dump FILE
//                               [--participants 2] [--objects 8]
//                               [--messages 5000] [--log-dir DIR]
//                               [--media 1] [--share 1 (--sharer-key HEX
//                               --viewer-key HEX | --no-srtp 1)
//                               [--viewer-kbps N]]
// Exit code 0 when every mirror and message arrived whole within the limit,
// every heartbeat came back and nothing was left behind.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/testing/controller_test_util.h"
#include "dataconf/apiproxy/testing/export_conference.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_session.h"
#include "dataconf/testing/fake_components.h"
#include "tests/dataconf/aux_media_driver.h"
#include "tests/dataconf/aux_share_run.h"
#include "tests/dataconf/export_annotation_walk.h"
#include "tests/dataconf/participant_main.h"
#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"

namespace {

using namespace relay_wire;

struct Options {
  uint16_t relay_port = 0;
  int number = 1;
  int participants = 2;
  int objects = 8;
  int messages = 5000;
  std::string dump = "mirror.txt";
  std::string log_dir;
  bool media = false;
  bool share = false;
  bool srtp = true;
  std::string sharer_key;
  std::string viewer_key;
  uint32_t viewer_kbps = 700;
};

Options g_options;
RelaySocket g_socket;
std::atomic<uint64_t> g_handle{0};
std::atomic<int> g_sends{0};
std::atomic<int> g_decrypts{0};

void SendDatagram(const uint8_t* data, size_t length) { g_socket.Send(data, length); }

// "RQMX": framed as the media layer frames, in a 1500-byte buffer, and sent.
int32_t SendFrame(uint32_t, uint32_t, const uint8_t* data, uint32_t length, uint32_t) {
  uint8_t buffer[1 + 1500];
  if (length > 1500) return -1;
  buffer[0] = kKindData;
  memcpy(buffer + 1, data, length);
  uint32_t framed = length;
  if (wuj_conf_data_add_t120_header(g_handle.load(), 0, buffer + 1, &framed, 1500) != WUJ_CONF_OK) return -1;
  SendDatagram(buffer, 1 + framed);
  g_sends.fetch_add(1);
  return 0;
}

// Whether the media layer's data channel has data encryption on; user-data
// frames sent with it off and on, and those of them whose body reads as a
// plain message (the pattern's steps of 13, or 14 across a 256-byte mark,
// between five leading bytes: by chance 1 in 4e9 for ciphertext).
std::atomic<bool> g_encrypted{false};
std::atomic<int> g_userFrames[2] = {};
std::atomic<int> g_plainFrames[2] = {};

void NoteUserFrame(const uint8_t* frame, uint32_t length) {
  MC_Udp_Header_View view;
  if (!mc_read_udp_header(frame, length, &view) || view.header_length + view.payload_length > length) return;
  MC_Packet packet;
  MC_Body_Location where;
  const uint8_t* pdu = frame + view.header_length;
  if (!packet.assign(pdu, view.payload_length) || view.payload_length < MC_PDU_BASE_HEADER || pdu[2] >= 128 ||
      find_body(&packet, &where) != 0 || where.body_length < 5) {
    return;
  }
  const uint8_t* body = packet.m_data + where.body_offset;
  bool plain = true;
  for (int i = 0; i < 4; ++i) {
    const uint8_t step = static_cast<uint8_t>(body[i + 1] - body[i]);
    plain = plain && (step == 13 || step == 14);
  }
  const int phase = g_encrypted.load() ? 1 : 0;
  g_userFrames[phase].fetch_add(1);
  if (plain) g_plainFrames[phase].fetch_add(1);
}

// The media layer's send function: its data channel's framed PDUs (kind 6).
long MediaSend(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  if (length > 1500) return 0;
  if (kind == MEDIA_PACKET_AUX_RTP || kind == MEDIA_PACKET_AUX_RTCP || kind == MEDIA_PACKET_AUX_KEEPALIVE) {
    uint8_t buffer[1 + 1500];
    buffer[0] = static_cast<uint8_t>(kind);
    memcpy(buffer + 1, data, length);
    SendDatagram(buffer, 1 + length);
    return 0;
  }
  if (kind != MEDIA_PACKET_DATA) return 0;
  NoteUserFrame(data, length);
  uint8_t buffer[1 + 1500];
  buffer[0] = kKindData;
  memcpy(buffer + 1, data, length);
  SendDatagram(buffer, 1 + length);
  g_sends.fetch_add(1);
  return 0;
}

// The receiving thread: the test's frames are not encrypted.
int32_t AcceptDecrypt(uint8_t*, uint32_t*, uint32_t, uint8_t) {
  g_decrypts.fetch_add(1);
  return 0;
}

// The share component's session; everything in it runs on "MAIN".
class ParticipantSession : public dc_testing::ExportSession {
 public:
  explicit ParticipantSession(MC_Conference* conference) : ExportSession(conference) {}
  static ExportSession* Make(MC_Conference* conference) { return new ParticipantSession(conference); }
  void handle_msg(uint32_t type, const void* record) override;

  // One step of the work per heartbeat.
  void Beat();
  void Close();

  // Set by the program's thread: messages 0 to limit - 1 of each
  // participant are to be sent and mirrored.
  std::atomic<int> limit{0};
  // Read by the program's thread.
  std::atomic<bool> start{false};       // the relay said everybody is here
  std::atomic<bool> shared{false};      // key and objects registered
  std::atomic<int> complete{-1};        // the limit up to which every mirror and message arrived
  std::atomic<bool> failed{false};
  std::atomic<bool> dump{false};        // write the mirror on the next beat
  std::atomic<bool> dumped{false};
  std::atomic<int> foreign{0};  // messages from a user outside the conference, dropped

 private:
  void OnObjects(const IMCC_Obj_Indication* r);
  void OnData(const IMCC_Data_Indication* r);
  bool ObjectsHaveIds() const;
  bool HasEverything();
  void SendMessages();
  void WriteDump();

  bool key_requested_ = false;
  bool objects_requested_ = false;
  std::vector<MC_Reg_Object*> own_;
  int next_message_ = 0;
  uint64_t sent_bytes_ = 0;
  uint64_t echoed_bytes_ = 0;
  int echoed_ = 0;
  std::map<uint64_t, int> received_;  // sender's user number → messages in order
};

void ParticipantSession::OnObjects(const IMCC_Obj_Indication* r) {
  MC_Reg_Key* key = get_conference()->get_key_by_id(r->key_id);
  for (uint16_t i = 0; key != nullptr && i < r->number_of_objects; ++i) {
    const MC_Reg_Obj_Record* obj = r->objects[i];
    if (obj == nullptr || key->get_object(obj->name) != nullptr) continue;
    MC_Reg_Parameter* made = new (std::nothrow) MC_Reg_Parameter(key, obj);
    if (made != nullptr) made->release_reference();
  }
}

void ParticipantSession::OnData(const IMCC_Data_Indication* r) {
  const uint64_t own = 1000u + static_cast<uint64_t>(g_options.number);
  if (r->user_No == own) {
    ++echoed_;
    echoed_bytes_ += r->user_data_length;
    return;
  }
  // Only the participants' messages are checked; a server may pass on
  // anything, and what no participant sent is dropped.
  if (r->user_No <= 1000u || r->user_No > 1000u + static_cast<uint64_t>(g_options.participants)) {
    foreign.fetch_add(1);
    return;
  }
  const int sender = static_cast<int>(r->user_No) - 1000;
  int& k = received_[r->user_No];
  const std::vector<uint8_t> want = Message(sender, k);
  if (r->user_data_length != want.size() || memcmp(r->user_data, want.data(), want.size()) != 0) {
    fprintf(stderr, "export participant %d: message %d of %d arrived wrong (%u bytes)\n", g_options.number, k,
            sender, r->user_data_length);
    failed.store(true);
  }
  ++k;
}

void ParticipantSession::handle_msg(uint32_t type, const void* record) {
  if (get_conference() == nullptr || record == nullptr) return;
  if (type == IMCC_CB_REGISTER_OBJ_INDICATION) OnObjects(static_cast<const IMCC_Obj_Indication*>(record));
  if (type == IMCC_CB_DATA_INDICATION) OnData(static_cast<const IMCC_Data_Indication*>(record));
}

bool ParticipantSession::ObjectsHaveIds() const {
  for (MC_Reg_Object* o : own_) {
    if (o->get_obj_id() == 0) return false;
  }
  return !own_.empty();
}

bool ParticipantSession::HasEverything() {
  MC_Conference* conf = get_conference();
  const uint32_t key_id = get_startup_key()->get_key_id();
  for (int s = 1; s <= g_options.participants; ++s) {
    if (s != g_options.number && received_[1000u + static_cast<uint64_t>(s)] != limit.load()) return false;
    for (int k = 0; k < g_options.objects; ++k) {
      MC_Reg_Object* obj = conf->get_object_by_name(key_id, ParamName(s, k).c_str());
      if (obj == nullptr || obj->get_obj_id() == 0) return false;
      const std::vector<uint8_t> want = InitialValue(s, k);
      const MC_Reg_Obj_Record* r = obj->get_obj();
      if (r->data_length != want.size() || memcmp(r->data, want.data(), want.size()) != 0) return false;
    }
  }
  return true;
}

// As many messages as the window allows.
void ParticipantSession::SendMessages() {
  while (next_message_ < limit.load()) {
    const std::vector<uint8_t> m = Message(g_options.number, next_message_);
    if (sent_bytes_ - echoed_bytes_ + m.size() > kWindowBytes && echoed_ != next_message_) return;
    if (imcc_send_data_request(get_user_handle(), 0, kSessionId, 1, 1, 1, 1, kMessageType, 0, 0, nullptr, m.data(),
                               static_cast<uint32_t>(m.size())) != 0) {
      fprintf(stderr, "export participant %d: message %d refused\n", g_options.number, next_message_);
      failed.store(true);
      return;
    }
    sent_bytes_ += m.size();
    ++next_message_;
  }
}

void ParticipantSession::Beat() {
  if (!start.load() || failed.load()) return;
  const uint32_t own = 1000u + static_cast<uint32_t>(g_options.number);
  if (!key_requested_) {
    register_key_request(kSessionId);
    get_startup_key()->set_user_handle(get_user_handle());
    imcc_registry_register_key_request(get_user_handle(), "/SESS4", MC_SESS_KEY_PERMISSION, kSessionId, own);
    key_requested_ = true;
    return;
  }
  MC_Reg_Key* key = get_startup_key();
  if (!objects_requested_) {
    if (!joined.load() || key->get_key_id() == 0) return;
    MC_Reg_Obj_Record record;
    record.owner = own;
    std::vector<MC_Reg_Obj_Record*> table;
    for (int k = 0; k < g_options.objects; ++k) {
      snprintf(record.name, sizeof(record.name), "%s", ParamName(g_options.number, k).c_str());
      const std::vector<uint8_t> value = InitialValue(g_options.number, k);
      delete[] record.data;
      record.data = new uint8_t[value.size()];
      record.data_length = static_cast<uint32_t>(value.size());
      memcpy(record.data, value.data(), value.size());
      own_.push_back(new MC_Reg_Parameter(key, &record));
      table.push_back(own_.back()->get_obj());
    }
    imcc_registry_register_obj_request(get_user_handle(), "/SESS4", key->get_key_id(),
                                       static_cast<uint16_t>(table.size()), table.data());
    objects_requested_ = true;
    return;
  }
  if (!shared.load()) {
    if (ObjectsHaveIds()) shared.store(true);
    return;
  }
  SendMessages();
  const int target = limit.load();
  if (complete.load() != target && echoed_ == target && HasEverything()) complete.store(target);
  if (dump.load() && !dumped.load()) {
    WriteDump();
    dumped.store(true);
  }
}

void ParticipantSession::WriteDump() {
  MC_Reg_Key* key = get_startup_key();
  std::vector<std::string> lines;
  char line[160];
  for (int32_t i = 1; i <= key->object_slots(); ++i) {
    MC_Reg_Object* obj = key->get_object_at(static_cast<uint16_t>(i));
    if (obj == nullptr) continue;
    const MC_Reg_Obj_Record* r = obj->get_obj();
    snprintf(line, sizeof(line), "%s index=%u length=%u hash=%016llx", obj->get_obj_name(),
             obj->get_obj_id() & 0xFFFFu, r->data_length, static_cast<unsigned long long>(Fnv(r->data, r->data_length)));
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  FILE* f = fopen(g_options.dump.c_str(), "w");
  if (f == nullptr) return;
  fprintf(f, "key %s pending=%d\n", key->get_key_name(), key->pending_objects().size());
  for (const std::string& l : lines) fprintf(f, "%s\n", l.c_str());
  fprintf(f, "messages %d\n", g_options.messages * g_options.participants);
  fclose(f);
}

void ParticipantSession::Close() {
  for (MC_Reg_Object* obj : own_) obj->release_reference();
  own_.clear();
}

ParticipantSession* Session(dc_testing::ExportConference& conference) {
  return static_cast<ParticipantSession*>(conference.session());
}

// The library's threads still alive (named "MEETING_..." or, unnamed,
// "CONF_...").
int LibraryThreads() {
  return dc_testing::ThreadsNamed("MEETING_", true) + dc_testing::ThreadsNamed("CONF_", true);
}

class ExportParticipant {
 public:
  ExportParticipant() : conference_(&components_, &ParticipantSession::Make), walk_(&components_) {
    if (g_options.media) media_.reset(new aux_media::AuxMediaDriver(&conference_));
    if (g_options.media && g_options.share) {
      aux_share::Settings settings;
      settings.sharer = g_options.number == 1;
      settings.srtp = g_options.srtp;
      settings.sharerKey = aux_share::FromHex(g_options.sharer_key);
      settings.viewerKey = aux_share::FromHex(g_options.viewer_key);
      settings.viewerMaxKbps = g_options.viewer_kbps;
      settings.send = MediaSend;
      settings.barrier = [this](const char* stage) {
        return Barrier(control_.finished() + 1, stage);
      };
      share_.reset(new aux_share::AuxShareRun(settings, &components_));
    }
  }
  int Run();

 private:
  bool Stage(bool done, const char* stage) {
    if (!done) fprintf(stderr, "export participant %d: gave up waiting for %s\n", g_options.number, stage);
    return done;
  }
  // Heartbeats (the exports' or the aux monitor's) until `done()` holds.
  template <typename Predicate>
  bool BeatUntil(Predicate done, const char* stage) {
    return Stage(media_ ? media_->BeatUntil(done, 90000) : conference_.BeatUntil(done, 90000), stage);
  }
  // Tells the relay this participant reached the end of round `round`
  // and waits until every participant has.
  bool Barrier(int round, const char* stage) {
    RepeatedControl done(g_socket, DoneMessage(round));
    return BeatUntil(
        [&] {
          done.Repeat();
          return control_.finished() >= round;
        },
        stage);
  }
  void Receive();
  void HandleConference();
  bool Start();
  bool StartExports();
  bool StartMedia();
  bool Work();
  // The media layer's rounds: the messages' second half encrypted.
  bool WorkEncrypted(ParticipantSession* session);
  // The media layer's screen share (--share).
  bool Share();
  bool Finish();
  bool FinishExports();
  void ReportDrops();
  // "MAIN": the screen-share component's reports of a viewer.
  void ReportScreenShare();
  bool ScreenShareSeen();

  dc_testing::FakeComponentScript components_;
  dc_testing::ExportConference conference_;
  std::unique_ptr<aux_media::AuxMediaDriver> media_;  // with --media
  std::unique_ptr<aux_share::AuxShareRun> share_;     // with --share, until the media layer has ended
  export_walk::ExportAnnotationWalk walk_;
  std::thread receiver_;
  std::atomic<bool> stop_{false};
  ControlAnswers control_;            // the start, and the rounds every participant reached
  std::atomic<bool> working_{false};  // Work began: the conference's handlers act
  std::atomic<bool> screen_reported_{false};
  std::mutex screen_mutex_;
  std::vector<uint32_t> screen_msgs_;  // 1031, 2121 and 2172 as they arrived
};

void ExportParticipant::ReportScreenShare() {
  IComponentASSink* sink = nullptr;
  for (const dc_testing::ComponentCall& call : components_.calls) {
    if (call.com_id == IID_COMPONENT_AS && call.op == "RegSink") {
      sink = static_cast<IComponentASSink*>(const_cast<void*>(call.pointer));
    }
  }
  if (sink != nullptr) {
    sink->onAsStateUpdate(2, 3, 2, nullptr, 0);  // its session joined: a type 2 share
    sink->onAsStateUpdate(1, 0, 1, nullptr, 0);  // viewing started
    sink->onAsStateUpdate(11, 0, 0, nullptr, 0);  // the share's start result
  }
  screen_reported_.store(true);
}

bool ExportParticipant::ScreenShareSeen() {
  std::vector<uint32_t> seen;
  {
    std::lock_guard<std::mutex> hold(screen_mutex_);
    seen = screen_msgs_;
  }
  std::string text;
  for (uint32_t id : seen) text += " " + std::to_string(id);
  fprintf(stderr, "export participant %d: screen share seen:%s\n", g_options.number, text.c_str());
  return seen == std::vector<uint32_t>{1031, 2121, 2172};
}

void ExportParticipant::Receive() {
  std::vector<uint8_t> buffer(kUdpMax);
  while (!stop_.load()) {
    const size_t got = g_socket.Receive(buffer.data(), buffer.size());
    if (got == 0 || control_.Take(buffer.data(), got)) continue;
    if (media_ && (buffer[0] == kKindAuxRtp || buffer[0] == kKindAuxRtcp) && got > 1) {
      MEDIA_Aux_DataConf_RecvPacket(media_->session(), buffer[0], buffer.data() + 1, static_cast<uint32_t>(got - 1));
      continue;
    }
    if (buffer[0] != kKindData || got <= 1) continue;
    if (media_) {
      g_decrypts.fetch_add(1);  // counted as handed over: the channel decrypts
      media_->Receive(buffer.data() + 1, static_cast<uint32_t>(got - 1));
    } else {
      wuj_conf_data_recv_package(g_handle.load(), buffer.data() + 1, static_cast<uint32_t>(got - 1));
    }
  }
}

bool ExportParticipant::Start() {
  HandleConference();
  if (!(media_ ? StartMedia() : StartExports())) return false;
  receiver_ = std::thread([this] { Receive(); });
  if (!BeatUntil(
          [&] {
            dc_testing::ExportSession* session = conference_.session();
            return session != nullptr && session->attached.load();
          },
          "the attach")) {
    return false;
  }
  RepeatedControl hello(g_socket, HelloMessage(g_options.number));
  return BeatUntil(
      [&] {
        hello.Repeat();
        return control_.started();
      },
      "the start");
}

bool ExportParticipant::StartMedia() {
  aux_media::DriverOptions options;
  options.number = g_options.number;
  options.server_port = g_options.relay_port;
  options.session_id = kSessionId;
  options.log_dir = g_options.log_dir;
  options.send = MediaSend;
  options.video = share_ != nullptr;
  const uint64_t handle = media_->Start(options);
  g_handle.store(handle);
  return Stage(handle != 0, "the media layer's join");
}

bool ExportParticipant::StartExports() {
  WujConfInitParam param;
  memset(&param, 0, sizeof(param));
  param.os_type = 4;
  param.media_log_level = param.sdk_log_level = param.agent_log_level = g_options.log_dir.empty() ? 9 : 1;
  snprintf(param.log_path, sizeof(param.log_path), "%s", g_options.log_dir.c_str());
  if (!Stage(wuj_conf_init(&param) == WUJ_CONF_OK, "wuj_conf_init")) return false;
  dc_testing::ExportConferenceOptions options;
  options.conf_id = kConfId;
  options.user = static_cast<uint32_t>(g_options.number);
  options.server_port = g_options.relay_port;
  options.session_id = kSessionId;
  options.send = SendFrame;
  options.decrypt = AcceptDecrypt;
  const uint64_t handle = conference_.Open(options);
  g_handle.store(handle);
  if (!Stage(handle != 0, "the conference")) return false;
  // The session already holds the conference: the join is refused, and
  // the components it loads are there already.
  const uint32_t joined = wuj_conf_join(handle);
  if (joined != 440000402u) fprintf(stderr, "export participant %d: join answered %u\n", g_options.number, joined);
  return true;
}

// The conference's thread reads its handlers from its first message on: they
// are set before the conference opens, and act once the work began.
void ExportParticipant::HandleConference() {
  const bool viewer = g_options.number == 2 && !media_;
  conference_.on_msg = [this](uint32_t msg_id) {
    if (!working_.load() || (msg_id != 1031 && msg_id != 2121 && msg_id != 2172)) return;
    std::lock_guard<std::mutex> hold(screen_mutex_);
    screen_msgs_.push_back(msg_id);
  };
  conference_.on_beat = [this, viewer](dc_testing::ExportSession* session) {
    if (!working_.load()) return;
    if (viewer && !screen_reported_.load()) ReportScreenShare();
    static_cast<ParticipantSession*>(session)->Beat();
  };
  conference_.on_close = [this](dc_testing::ExportSession* session) {
    if (working_.load()) static_cast<ParticipantSession*>(session)->Close();
  };
}

bool ExportParticipant::Work() {
  const bool viewer = g_options.number == 2 && !media_;
  working_.store(true);
  ParticipantSession* session = Session(conference_);
  session->limit.store(media_ ? g_options.messages / 2 : g_options.messages);
  session->start.store(true);
  if (!BeatUntil([&] { return session->shared.load() || session->failed.load(); }, "the key and objects")) return false;
  if (!BeatUntil([&] { return session->complete.load() == session->limit.load() || session->failed.load(); },
                 "everything")) {
    return false;
  }
  if (session->failed.load()) return false;
  if (media_ && !WorkEncrypted(session)) return false;
  if (viewer && !Stage(screen_reported_.load() && ScreenShareSeen(), "1031, 2121 and 2172 in order")) return false;
  if (g_options.number == 1 && !media_ && !Stage(walk_.Annotate(g_handle.load()) && walk_.WalkDocument(g_handle.load()),
                                      "the annotation and the document walk")) {
    return false;
  }
  session->dump.store(true);
  if (!BeatUntil([&] { return session->dumped.load(); }, "the mirror")) return false;
  return Barrier(control_.finished() + 1, "the finish");
}

// Nothing may be in flight while the channels switch: every participant
// has everything of the plain half before any switches, and has switched
// before any sends encrypted. The registry's requests stay in the plain
// half (the relay reads their bodies); the relay passes user data on
// unread.
bool ExportParticipant::WorkEncrypted(ParticipantSession* session) {
  if (!Barrier(1, "everybody's plain half")) return false;
  if (!Stage(media_->SwitchEncryption(true), "data encryption on")) return false;
  g_encrypted.store(true);
  if (!Barrier(2, "everybody's switch")) return false;
  session->limit.store(g_options.messages);
  if (!BeatUntil([&] { return session->complete.load() == g_options.messages || session->failed.load(); },
                 "everything, encrypted")) {
    return false;
  }
  if (session->failed.load()) return false;
  const uint64_t before = media_->heartbeats();
  if (!Stage(media_->HoldWatch(15000), "15 s of heartbeats keeping the watch clear")) return false;
  fprintf(stderr, "export participant %d: %llu heartbeats in the last 15 s (virtual), %llu over %llu s, watch clear\n",
          g_options.number, static_cast<unsigned long long>(media_->heartbeats() - before),
          static_cast<unsigned long long>(media_->heartbeats()),
          static_cast<unsigned long long>(media_->virtual_ms() / 1000));
  return true;
}

bool ExportParticipant::Share() { return share_->Run(media_->session()); }

// What this endpoint dropped of what it received: frames its core could
// not read or nobody decrypted, and messages from outside the conference.
void ExportParticipant::ReportDrops() {
  ParticipantSession* session = Session(conference_);
  MC_Conference* conference = session != nullptr ? session->get_conference() : nullptr;
  MC_Domain* domain =
      conference != nullptr ? static_cast<MC_Domain*>(static_cast<MC_Object*>(conference->get_domain_handle())) : nullptr;
  uint32_t malformed = 0;
  uint32_t undecrypted = 0;
  if (domain != nullptr) domain->received_drops(&malformed, &undecrypted);
  fprintf(stderr, "export participant %d dropped: %u malformed frames, %u undecrypted, %d messages from outside\n", g_options.number,
          malformed, undecrypted, session != nullptr ? session->foreign.load() : 0);
}

bool ExportParticipant::Finish() {
  ReportDrops();
  if (!media_) return FinishExports();
  bool ok = Stage(conference_.CloseSession([this](const std::function<bool()>& done) {
    return media_->BeatUntil(done, 90000);
  }),
                  "the session's end");
  fprintf(stderr, "export participant %d: %llu heartbeats, %d frames sent, %d received\n", g_options.number,
          static_cast<unsigned long long>(media_->heartbeats()), g_sends.load(), g_decrypts.load());
  stop_.store(true);
  if (receiver_.joinable()) receiver_.join();
  ok = Stage(media_->Finish(), "the media layer's end") && ok;
  ok = Stage(media_->blocked_reports() == 0, "no blocked report") && ok;
  fprintf(stderr, "export participant %d: user-data frames plain %d (%d read as plain), encrypted %d (%d)\n",
          g_options.number, g_userFrames[0].load(), g_plainFrames[0].load(), g_userFrames[1].load(),
          g_plainFrames[1].load());
  // The check reads the pattern where a plain message has it...
  ok = Stage(g_userFrames[0].load() > 0 && g_plainFrames[0].load() == g_userFrames[0].load(),
             "plain user data with encryption off") &&
       ok;
  // ...and the sealed half carries none of it.
  ok = Stage(g_userFrames[1].load() > 0 && g_plainFrames[1].load() == 0, "sealed user data with encryption on") && ok;
  if (g_sends.load() == 0 || g_decrypts.load() == 0) ok = Stage(false, "frames both ways");
  return ok;
}

bool ExportParticipant::FinishExports() {
  bool ok = Stage(conference_.CloseSession(), "the session's end");
  // Every heartbeat posted comes back as message 5000.
  ok = Stage(rtc_testing::WaitUntil([&] { return conference_.beats_answered() >= conference_.beats_posted(); }),
             "the last heartbeats") &&
       ok;
  fprintf(stderr, "export participant %d: %llu heartbeats, %d frames sent, %d decrypted\n", g_options.number,
          static_cast<unsigned long long>(conference_.beats_posted()), g_sends.load(), g_decrypts.load());
  stop_.store(true);
  if (receiver_.joinable()) receiver_.join();
  const uint64_t handle = g_handle.load();
  ok = Stage(wuj_conf_uninit_session(handle) == WUJ_CONF_OK, "uninit_session") && ok;
  ok = Stage(wuj_conf_release(handle) == WUJ_CONF_OK, "release") && ok;
  ok = Stage(wuj_conf_uninit() == WUJ_CONF_OK, "uninit") && ok;
  if (g_sends.load() == 0 || g_decrypts.load() == 0) ok = Stage(false, "frames both ways");
  return ok;
}

int ExportParticipant::Run() {
  bool ok = Start() && Work();
  if (ok && share_) ok = Stage(Share(), "the screen share");
  ok = Finish() && ok;
  share_.reset();
  if (!rtc_testing::WaitUntil([] { return LibraryThreads() == 0; })) {
    fprintf(stderr, "export participant %d: %d threads of the library left\n", g_options.number, LibraryThreads());
    ok = false;
  }
  if (!g_socket.Leave()) {
    fprintf(stderr, "export participant %d: no farewell from the relay\n", g_options.number);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options& o = g_options;
  ReadParticipantOptions(
      argc, argv,
      {NumberOption("--relay-port", &o.relay_port), NumberOption("--number", &o.number),
       NumberOption("--participants", &o.participants), NumberOption("--objects", &o.objects),
       NumberOption("--messages", &o.messages), TextOption("--dump", &o.dump), TextOption("--log-dir", &o.log_dir),
       FlagOption("--media", &o.media), FlagOption("--share", &o.share), TextOption("--sharer-key", &o.sharer_key),
       TextOption("--viewer-key", &o.viewer_key), FlagOption("--no-srtp", &o.srtp, true),
       NumberOption("--viewer-kbps", &o.viewer_kbps)});
  return RunParticipant(g_socket, o.relay_port, ParticipantThread::kCaller, [] {
    ExportParticipant participant;
    return participant.Run();
  });
}
