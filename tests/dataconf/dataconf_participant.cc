// A participant of the relay test in a process of its own: its "MAIN"
// thread starts the node controller and beats "NC"; its conference sends
// every outgoing frame to the relay as a datagram (kind 6) and accepts every
// decrypt request; a receiving thread hands what arrives to the conference.
// On session 4 it registers the session key, 50 parameters and an edit,
// publishes parameter values (one of 70,000 bytes, type 12) and edits, and
// sends its messages (kept within a window of bytes not yet echoed back
// by the relay); it checks what the others send against the generated
// content, writes its registry mirror to a file and, when told to leave,
// deletes its objects or waits for the leaver's deletions.
//
//   dataconf_participant --relay-port P --number N --dump FILE
//                        [--messages 2000] [--participants 3] [--leaver M]
// Exit code 0 when everything arrived whole and in order within the limit.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_session.h"
#include "tests/dataconf/participant_main.h"
#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"

namespace {

using namespace relay_wire;

// Defaults describe a run of three in which number 3 leaves. The leaver has to be one of the
// numbers 1 to participants, because everybody waits for its deletions in Leave.
struct Options {
  uint16_t relay_port = 0;
  int number = 1;
  int messages = 2000;
  int participants = 3;
  int leaver = 3;
  std::string dump = "mirror.txt";
};

// One socket for the process, at file scope because the conference's send callback, the receiving
// thread and main all use it. It outlives the Participant object.
RelaySocket g_socket;

void SendDatagram(const uint8_t* data, size_t length) { g_socket.Send(data, length); }

// Stands in for the network at the conference's lower edge: frames leave through the callback here
// and come back in through data_recv_package, called from Participant::Receive.
class RelayConference : public MC_Conference {
 public:
  RelayConference() : MC_Conference(0, 0) {}
  // "RQMX": framed and sent as one datagram.
  int on_conf_msg_aux_data_send_ind(void* data) override {
    const IMCC_Send_Record* record = static_cast<const IMCC_Send_Record*>(data);
    uint8_t buffer[1 + 2048];
    // A record above 1500 bytes, or one the header cannot be added to, is not sent, and the
    // callback returns 0 in either case. The limit leaves 548 of the 2048 bytes behind the kind
    // byte for the header.
    if (record->length > 1500) return 0;
    buffer[0] = kKindData;
    memcpy(buffer + 1, record->data, record->length);
    // Passed by pointer: it goes in as the payload's length and is read afterwards as the length
    // of the whole frame. The datagram is one byte longer for the kind.
    uint32_t length = record->length;
    if (data_add_t120_header(0, buffer + 1, &length, sizeof(buffer) - 1) != 0) return 0;
    SendDatagram(buffer, 1 + length);
    return 0;
  }
  // The receiving thread: the test's frames are not encrypted.
  int on_conf_msg_data_recv_decrypt_ind(void* data) override {
    static_cast<IMCC_Decrypt_Record*>(data)->decrypt_result = 0;
    return 0;
  }
};

// Collects what the callbacks report so that the predicates given to BeatUntil can test it between
// beats. The fields are plain, not atomic, so callbacks must not change them while the main thread
// reads them.
class TestSession : public MC_Session {
 public:
  TestSession(MC_Conference* conf, int number, int participants)
      : MC_Session(conf), number_(number), participants_(participants) {}
  void on_user_attach_cfm(const IMCC_Attach_Confirm* record) override {
    MC_Session::on_user_attach_cfm(record);
    // Set after the base class has handled the confirm, so whoever waits for the flag finds that
    // handling finished.
    attached = true;
  }
  void on_session_join_cfm(uint32_t) override { joined = true; }
  void handle_msg(uint32_t type, const void* record) override;

  bool attached = false;
  bool joined = false;
  bool failed = false;
  uint64_t echoed_bytes = 0;
  int echoed = 0;
  // Each count doubles as the index of the next message expected from that sender.
  std::map<uint64_t, int> received;  // sender's user number → messages in order
  std::map<std::string, int> deleted;
  int foreign = 0;  // messages from a user outside the conference, dropped

 private:
  void OnObjects(const IMCC_Obj_Indication* r);
  void OnData(const IMCC_Data_Indication* r);
  int number_;
  int participants_;
};

// Mirrors objects announced by the relay. Names already under the key are skipped, which covers
// this participant's own objects, since the relay announces a registration to its sender too.
void TestSession::OnObjects(const IMCC_Obj_Indication* r) {
  MC_Reg_Key* key = get_conference()->get_key_by_id(r->key_id);
  for (uint16_t i = 0; key != nullptr && i < r->number_of_objects; ++i) {
    const MC_Reg_Obj_Record* obj = r->objects[i];
    if (obj == nullptr || key->get_object(obj->name) != nullptr) continue;
    MC_Reg_Object* made = obj->type == MC_REG_TYPE_EDIT
                              ? static_cast<MC_Reg_Object*>(new (std::nothrow) MC_Reg_Edit(key, obj))
                              : new (std::nothrow) MC_Reg_Parameter(key, obj);
    // Only the creating reference is given up here; later code looks the object up again through
    // the key or the conference. The participant's own objects differ: own_ keeps their references
    // until Run ends.
    if (made != nullptr) made->release_reference();
  }
}

void TestSession::OnData(const IMCC_Data_Indication* r) {
  // User numbers are 1000 plus the participant's number, so for participant 2 a message from user
  // 1002 is its own echo. Echoes are only counted; the byte total is what reopens the window in
  // SendMessages.
  if (r->user_No == 1000u + static_cast<uint64_t>(number_)) {
    ++echoed;
    echoed_bytes += r->user_data_length;
    return;
  }
  // Only the participants' messages are checked; a server may pass on
  // anything, and what no participant sent is dropped.
  if (r->user_No <= 1000u || r->user_No > 1000u + static_cast<uint64_t>(participants_)) {
    ++foreign;
    return;
  }
  const int sender = static_cast<int>(r->user_No) - 1000;
  // A sender's first message creates its entry with 0, so it is compared with Message(sender, 0).
  // The reference lets the increment below update the map directly.
  int& k = received[r->user_No];
  const std::vector<uint8_t> want = Message(sender, k);
  // The size is compared first, so memcmp runs only over equal lengths.
  if (r->user_data_length != want.size() || memcmp(r->user_data, want.data(), want.size()) != 0) {
    fprintf(stderr, "participant %d: message %d of %d arrived wrong (%u bytes)\n", number_, k, sender,
            r->user_data_length);
    failed = true;
  }
  // Counted even when the content was wrong, so one damaged message does not make the following
  // ones look wrong. A missing or repeated message does shift every later comparison.
  ++k;
}

void TestSession::handle_msg(uint32_t type, const void* record) {
  MC_Conference* conf = get_conference();
  if (conf == nullptr || record == nullptr) return;
  if (type == IMCC_CB_REGISTER_OBJ_INDICATION) {
    OnObjects(static_cast<const IMCC_Obj_Indication*>(record));
  } else if (type == IMCC_CB_DATA_INDICATION) {
    OnData(static_cast<const IMCC_Data_Indication*>(record));
  } else if (type == IMCC_CB_PARAMETER_UPDATE_INDICATION) {
    const IMCC_Parameter_Update* r = static_cast<const IMCC_Parameter_Update*>(record);
    // The names come with a length, so they are copied into strings that end in a zero for the
    // lookup. A null name takes length 0 and becomes the empty string.
    const std::string key(reinterpret_cast<const char*>(r->key_name), r->key_name != nullptr ? r->key_name_length : 0);
    const std::string name(reinterpret_cast<const char*>(r->obj_name), r->obj_name != nullptr ? r->obj_name_length : 0);
    MC_Reg_Object* obj = conf->get_parameter_by_name(key.c_str(), name.c_str());
    if (obj != nullptr) static_cast<MC_Reg_Parameter*>(obj)->set_value(r->data, r->data_length);
  } else if (type == IMCC_CB_EDIT_UPDATE_INDICATION) {
    const IMCC_Edit_Update* r = static_cast<const IMCC_Edit_Update*>(record);
    MC_Reg_Key* key = conf->get_key("/SESS4");
    // The low 16 bits of an object id are its slot under the key: 0x00030005 means slot 5. The
    // type is checked before the cast because a slot can hold a parameter as well.
    MC_Reg_Object* obj = key != nullptr ? key->get_object_at(static_cast<uint16_t>(r->edit_id & 0xFFFFu)) : nullptr;
    if (obj != nullptr && obj->get_obj_type() == MC_REG_TYPE_EDIT) {
      static_cast<MC_Reg_Edit*>(obj)->set_edit_data(r->edit_data, r->edit_data_length);
    }
  } else if (type == IMCC_CB_DELETE_OBJ_INDICATION) {
    const IMCC_Deleted_Object* r = static_cast<const IMCC_Deleted_Object*>(record);
    // Noted by name before the lookup, so a deletion counts for Leave even if the object is not in
    // this mirror.
    ++deleted[r->obj_name];
    MC_Reg_Object* obj = conf->get_object_by_id(r->obj_id);
    if (obj != nullptr) obj->delete_obj(0);
  }
}

class Participant {
 public:
  explicit Participant(const Options& options) : o_(options) {}
  int Run();

 private:
  template <typename Predicate>
  bool BeatUntil(Predicate done, const char* stage);
  void Receive();
  bool Setup();
  bool RegisterObjects();
  void Publish();
  bool SendMessages();
  bool HasEverything();
  bool ValueIs(const std::string& name, const std::vector<uint8_t>& want);
  void WriteDump();
  bool Leave();
  void ReportDrops();

  Options o_;
  RelayConference* conf_ = nullptr;
  TestSession* session_ = nullptr;
  // The parameters in order of their number, then the edit as the last element; Publish relies on
  // both. One reference is held for each.
  std::vector<MC_Reg_Object*> own_;
  std::atomic<bool> stop_{false};
  // Fed by the receiving thread through Take and polled by the main thread through started() and
  // finished().
  ControlAnswers control_;
  std::thread receiver_;
  // One limit for the whole run, counted from construction, not per stage: a wait that begins
  // after 80 seconds has 10 left.
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(90);
};

// Drives the node controller until the predicate holds. The predicate is tested first, so a
// condition already met returns true without a beat, even if a message has failed meanwhile; Run
// therefore looks at failed once more at its end.
template <typename Predicate>
bool Participant::BeatUntil(Predicate done, const char* stage) {
  while (!done()) {
    if (session_ != nullptr && session_->failed) return false;
    if (std::chrono::steady_clock::now() > deadline_) {
      fprintf(stderr, "participant %d: gave up waiting for %s\n", o_.number, stage);
      return false;
    }
    MC_Node_Controller::beat();
  }
  return true;
}

void Participant::Receive() {
  std::vector<uint8_t> buffer(kUdpMax);
  while (!stop_.load()) {
    const size_t got = g_socket.Receive(buffer.data(), buffer.size());
    // Nothing received leads back to the test of stop_, and Take never sees an empty datagram. The
    // join in Run needs Receive to return now and then without traffic.
    if (got == 0 || control_.Take(buffer.data(), got)) continue;
    if (buffer[0] == kKindData && got > 1) conf_->data_recv_package(buffer.data() + 1, static_cast<uint32_t>(got - 1));
  }
}

// Brings the participant up in a fixed order: conference, link, receiving thread, session, hello,
// key. Each wait guards the step after it.
bool Participant::Setup() {
  MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr);
  MC_Node_Controller::instance()->set_timeout(50, 3);
  MC_Server_Engine* rqmx = MC_Svr_Find_Engine("RQMX");
  if (rqmx != nullptr) rqmx->set_timeout(50, 1);
  conf_ = new RelayConference();
  char svr[] = "127.0.0.1";
  MC_Join_Args args;
  pack_site_id("ABCD", &args.site_id);
  args.conf_id = kConfId;
  args.svr_addr = svr;
  args.user_name = "participant";
  if (conf_->init_conference(args) != 0) return false;
  // Gives each participant an identity of its own: number 2 becomes node 0x01020302 and user 1002.
  // OnData later tells senders apart by that user number.
  conf_->update_session_data(0x01020300u + static_cast<uint32_t>(o_.number), kSessionId,
                             1000u + static_cast<uint64_t>(o_.number), "127.0.0.1", "0");
  int link = 0;
  conf_->init_aux_session_link(1, &link, &link);
  // The handle is turned back into an MC_Object first and then cast down, because a cast straight
  // from an untyped pointer would not adjust the address if the base does not sit at the start of
  // MC_Domain.
  MC_Domain* domain = static_cast<MC_Domain*>(static_cast<MC_Object*>(conf_->get_domain_handle()));
  if (!BeatUntil([&] { return domain->is_linked(); }, "the link")) return false;
  // Started once conf_ is set and its domain linked. From here on the thread must be stopped and
  // joined before the conference is released.
  receiver_ = std::thread([this] { Receive(); });
  session_ = new TestSession(conf_, o_.number, o_.participants);
  if (session_->join_request(kSessionId, 1, 0, 0, nullptr, 0) != 0) return false;
  if (!BeatUntil([&] { return session_->attached; }, "the attach")) return false;
  // Said only after the attach. The relay answers with the start when all participants have said
  // hello, so nobody registers or publishes before the others can listen. A lost hello is covered
  // by repeating it while waiting.
  RepeatedControl hello(g_socket, HelloMessage(o_.number));
  if (!BeatUntil(
          [&] {
            hello.Repeat();
            return control_.started();
          },
          "the start")) {
    return false;
  }
  session_->register_key_request(kSessionId);
  session_->get_startup_key()->set_user_handle(session_->get_user_handle());
  imcc_registry_register_key_request(session_->get_user_handle(), "/SESS4", MC_SESS_KEY_PERMISSION, kSessionId,
                                     1000u + static_cast<uint32_t>(o_.number));
  // A key id of 0 means that the confirm has not come: the relay numbers keys from 1.
  return BeatUntil([&] { return session_->joined && session_->get_startup_key()->get_key_id() != 0; }, "the key");
}

bool Participant::RegisterObjects() {
  MC_Reg_Key* key = session_->get_startup_key();
  MC_Reg_Obj_Record record;
  record.owner = 1000u + static_cast<uint32_t>(o_.number);
  // The bound is inclusive: the rounds below kObjectsPerParticipant make parameters, the final one
  // makes the edit.
  for (int k = 0; k <= kObjectsPerParticipant; ++k) {
    const bool edit = k == kObjectsPerParticipant;
    const std::string name = edit ? EditName(o_.number) : ParamName(o_.number, k);
    snprintf(record.name, sizeof(record.name), "%s", name.c_str());
    const std::vector<uint8_t> value = InitialValue(o_.number, k);
    // One record serves all rounds, so the previous value's buffer is freed before the next is
    // attached. The edit's round frees the last buffer and leaves null.
    delete[] record.data;
    record.data = edit ? nullptr : new uint8_t[value.size()];
    record.data_length = edit ? 0 : static_cast<uint32_t>(value.size());
    if (!edit) memcpy(record.data, value.data(), value.size());
    own_.push_back(edit ? static_cast<MC_Reg_Object*>(new MC_Reg_Edit(key, &record)) : new MC_Reg_Parameter(key, &record));
  }
  // The last request takes what remains: 51 objects in batches of, say, 20 would go as 20, 20 and
  // 11. The table points at the objects' own records, which own_ keeps alive.
  for (size_t at = 0; at < own_.size(); at += kObjectsPerRequest) {
    MC_Reg_Obj_Record* table[kObjectsPerRequest];
    const size_t n = std::min<size_t>(kObjectsPerRequest, own_.size() - at);
    for (size_t i = 0; i < n; ++i) table[i] = own_[at + i]->get_obj();
    imcc_registry_register_obj_request(session_->get_user_handle(), "/SESS4", key->get_key_id(),
                                       static_cast<uint16_t>(n), table);
  }
  // Publish addresses objects by the low bits of their ids, so it must not run while an id is
  // still 0.
  return BeatUntil(
      [&] {
        for (MC_Reg_Object* o : own_) {
          if (o->get_obj_id() == 0) return false;
        }
        return true;
      },
      "the object ids");
}

void Participant::Publish() {
  MC_Reg_Key* key = session_->get_startup_key();
  // Inclusive as well: parameters 0 to kSmallUpdates get a new value, number 0 the long one.
  // HasEverything uses the same bound to choose between the updated and the initial value.
  for (int u = 0; u <= kSmallUpdates; ++u) {
    const std::vector<uint8_t> value = UpdateValue(o_.number, u);
    MC_Reg_Object* obj = own_[static_cast<size_t>(u)];
    imcc_parameter_update_request_new(session_->get_user_handle(), 1, 0, "/SESS4", key->get_key_id(),
                                      static_cast<uint16_t>(obj->get_obj_id() & 0xFFFFu),
                                      u == 0 ? MC_PARAMETER_TYPE_LONG_DATA : 0, obj->get_obj_name(),
                                      static_cast<uint32_t>(value.size()), value.data());
    // The own mirror is set directly instead of waiting for the update to come back, since
    // WriteDump hashes these objects too.
    static_cast<MC_Reg_Parameter*>(obj)->set_value(value.data(), static_cast<uint32_t>(value.size()));
  }
  MC_Reg_Edit* edit = static_cast<MC_Reg_Edit*>(own_.back());
  // Every edit overwrites the one before, so the others end with the data of update kEditUpdates -
  // 1, the one HasEverything compares.
  for (int e = 0; e < kEditUpdates; ++e) {
    const std::vector<uint8_t> data = EditData(o_.number, e);
    imcc_edit_update_request(session_->get_user_handle(), 1, 0, edit->get_obj_id() & 0xFFFFu, 0,
                             static_cast<uint32_t>(data.size()), data.data(), static_cast<uint32_t>(data.size()), 0, 0);
    edit->set_edit_data(data.data(), static_cast<uint32_t>(data.size()));
  }
}

bool Participant::SendMessages() {
  uint64_t sent_bytes = 0;
  for (int k = 0; k < o_.messages; ++k) {
    const std::vector<uint8_t> m = Message(o_.number, k);
    // Bytes in flight are those sent less those echoed. With a window of 1000, 900 sent and 300
    // echoed, a message of 500 waits (600 + 500); after 200 more are echoed it goes (400 + 500).
    // The second condition, nothing in flight, lets a message larger than the window pass alone.
    if (!BeatUntil([&] { return sent_bytes - session_->echoed_bytes + m.size() <= kWindowBytes || session_->echoed == k; },
                   "the window")) {
      return false;
    }
    if (imcc_send_data_request(session_->get_user_handle(), 0, kSessionId, 1, 1, 1, 1, kMessageType, 0, 0, nullptr,
                               m.data(), static_cast<uint32_t>(m.size())) != 0) {
      fprintf(stderr, "participant %d: message %d refused\n", o_.number, k);
      return false;
    }
    sent_bytes += m.size();
  }
  return BeatUntil([&] { return session_->echoed == o_.messages; }, "the echoes");
}

// False means not yet: the object is absent, has no id or holds another value. Being polled, a
// value that stays wrong shows up as a timeout, not as an immediate failure like a wrong message.
bool Participant::ValueIs(const std::string& name, const std::vector<uint8_t>& want) {
  MC_Reg_Object* obj = conf_->get_object_by_name(session_->get_startup_key()->get_key_id(), name.c_str());
  if (obj == nullptr || obj->get_obj_id() == 0) return false;
  const MC_Reg_Obj_Record* r = obj->get_obj();
  return r->data_length == want.size() && (want.empty() || memcmp(r->data, want.data(), want.size()) == 0);
}

bool Participant::HasEverything() {
  for (int s = 1; s <= o_.participants; ++s) {
    if (s == o_.number) continue;
    // Must match exactly, so a surplus message keeps this false too. It comes before the values,
    // which spares comparing long data on each beat while messages are still arriving.
    if (session_->received[1000u + static_cast<uint64_t>(s)] != o_.messages) return false;
    for (int k = 0; k < kObjectsPerParticipant; ++k) {
      if (!ValueIs(ParamName(s, k), k <= kSmallUpdates ? UpdateValue(s, k) : InitialValue(s, k))) return false;
    }
    if (!ValueIs(EditName(s), EditData(s, kEditUpdates - 1))) return false;
  }
  return true;
}

void Participant::WriteDump() {
  MC_Reg_Key* key = session_->get_startup_key();
  std::vector<std::string> lines;
  char line[160];
  for (int32_t i = 1; i <= key->object_slots(); ++i) {
    MC_Reg_Object* obj = key->get_object_at(static_cast<uint16_t>(i));
    if (obj == nullptr) continue;
    const MC_Reg_Obj_Record* r = obj->get_obj();
    snprintf(line, sizeof(line), "%s index=%u type=%u length=%u hash=%016llx", obj->get_obj_name(),
             obj->get_obj_id() & 0xFFFFu, obj->get_obj_type(), r->data_length,
             static_cast<unsigned long long>(Fnv(r->data, r->data_length)));
    lines.push_back(line);
  }
  // Sorted by line, so the order in the file follows the names and not the slots.
  std::sort(lines.begin(), lines.end());
  FILE* f = fopen(o_.dump.c_str(), "w");
  if (f == nullptr) return;
  fprintf(f, "key %s pending=%d\n", key->get_key_name(), key->pending_objects().size());
  for (const std::string& l : lines) fprintf(f, "%s\n", l.c_str());
  fclose(f);
}

bool Participant::Leave() {
  // The underscore keeps "p1_" from matching names that begin with "p10_".
  const std::string prefix = "p" + std::to_string(o_.leaver) + "_";
  auto leaver_deleted = [&] {
    int n = 0;
    for (const auto& entry : session_->deleted) n += entry.first.compare(0, prefix.size(), prefix) == 0;
    // Counts distinct names, so a repeated indication adds nothing. With 50 parameters the total
    // must be 51, the edit being counted by its own name.
    return n + session_->deleted.count(EditName(o_.leaver)) == kObjectsPerParticipant + 1;
  };
  if (o_.number == o_.leaver) {
    for (MC_Reg_Object* obj : own_) obj->delete_obj(1);
  }
  // The leaver waits as well: the relay announces a deletion to everyone, its sender included.
  if (!BeatUntil(leaver_deleted, "the deletions")) return false;
  // The indications alone do not prove that the mirror let go of the parameters, so each is looked
  // up once more.
  for (int k = 0; k < kObjectsPerParticipant; ++k) {
    if (conf_->get_object_by_name(session_->get_startup_key()->get_key_id(), ParamName(o_.leaver, k).c_str()) !=
        nullptr) {
      fprintf(stderr, "participant %d: %s outlived its deletion\n", o_.number, ParamName(o_.leaver, k).c_str());
      return false;
    }
  }
  return true;
}

// What this endpoint dropped of what it received: frames its core could
// not read or nobody decrypted, and messages from outside the conference.
void Participant::ReportDrops() {
  MC_Domain* domain = conf_ != nullptr ? static_cast<MC_Domain*>(static_cast<MC_Object*>(conf_->get_domain_handle())) : nullptr;
  uint32_t malformed = 0;
  uint32_t undecrypted = 0;
  if (domain != nullptr) domain->received_drops(&malformed, &undecrypted);
  fprintf(stderr, "participant %d dropped: %u malformed frames, %u undecrypted, %d messages from outside\n", o_.number,
          malformed, undecrypted, session_ != nullptr ? session_->foreign : 0);
}

// Runs the stages until one fails; the teardown below runs in either case and so copes with a
// session or thread that was never made.
int Participant::Run() {
  bool ok = Setup() && RegisterObjects();
  if (ok) {
    Publish();
    ok = SendMessages() && BeatUntil([&] { return HasEverything(); }, "everything");
  }
  if (ok) {
    WriteDump();
    // A barrier: the relay sends the finish once all participants still present are done. Without
    // it the leaver could delete its objects before a slower participant had checked and dumped
    // them.
    RepeatedControl done(g_socket, DoneMessage(1));
    ok = BeatUntil(
             [&] {
               done.Repeat();
               return control_.finished() >= 1;
             },
             "the finish") &&
         Leave();
  }
  if (session_ != nullptr && session_->failed) ok = false;
  stop_.store(true);
  // The thread calls into conf_, so it has to end before the conference is released. It is not
  // joinable if Setup failed before starting it.
  if (receiver_.joinable()) receiver_.join();
  // After the join, so no more datagrams are handed in, and before conf_ is released, because the
  // counters are read from its domain.
  ReportDrops();
  for (MC_Reg_Object* obj : own_) obj->release_reference();
  if (session_ != nullptr) {
    session_->leave_request();
    session_->release_reference();
  }
  if (conf_ != nullptr) {
    conf_->leave_request();
    conf_->release_reference();
  }
  MC_Node_Controller::shutdown(MC_INFINITE);
  // The bye comes last, when nothing more is to be sent. A missing farewell is reported but does
  // not change the exit code.
  if (!g_socket.Leave()) fprintf(stderr, "participant %d: no farewell from the relay\n", o_.number);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  ReadParticipantOptions(argc, argv,
                         {NumberOption("--relay-port", &o.relay_port), NumberOption("--number", &o.number),
                          NumberOption("--messages", &o.messages), NumberOption("--participants", &o.participants),
                          NumberOption("--leaver", &o.leaver), TextOption("--dump", &o.dump)});
  return RunParticipant(g_socket, o.relay_port, ParticipantThread::kNamedMain, [&o] {
    // Built inside the callback, so its 90 seconds start when RunParticipant calls it, not at
    // program start.
    Participant participant(o);
    return participant.Run();
  });
}
