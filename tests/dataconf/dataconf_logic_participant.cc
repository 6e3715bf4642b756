// A participant of the relay test driven through the conference logic, in a
// process of its own: its "MAIN" thread starts the node controller, then
// runs the logic as a conference proxy would (Initialize, set_conf_param,
// reg_conference_event with the test's sink, load_conf_compoent(0x202) with
// the recording components, InitSession with site "ABCD", conference 77 and
// the relay's address). InitSession attaches the components; the document
// share component's test session joins session 4, registers its key and
// parameters and mirrors the other participants'. Every outgoing frame
// leaves through the sink's outgoing-packet slot, framed by
// DataAddT120Header; every received datagram enters through DataRecvPackage
// and is let through by the sink's decrypt slot. At the end the logic leaves
// and uninitialises: no conference, no component and no thread of the core
// may remain.
//
//   dataconf_logic_participant --relay-port P --number N --dump FILE
//                              [--participants 2] [--objects 8]
// Exit code 0 when every mirror arrived whole within the limit and nothing
// was left behind.
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/class_imcc_conf.h"
#include "dataconf/conflogic/conf_logic.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_session.h"
#include "dataconf/testing/fake_components.h"
#include "support/testing/wait_until.h"
#include "tests/dataconf/participant_main.h"
#include "tests/dataconf/relay_socket.h"
#include "tests/dataconf/relay_wire.h"

namespace {

using namespace relay_wire;

// The defaults describe participant 1 of 2 with 8 objects each. Numbers count from 1, because
// HasEverything looks for participants 1 up to the participant count.
struct Options {
  uint16_t relay_port = 0;
  int number = 1;
  int participants = 2;
  int objects = 8;
  std::string dump = "mirror.txt";
};

RelaySocket g_socket;
// The sink has no pointer to the logic and reaches it through this one. Start sets it before
// Initialize, and Finish clears it before deleting the logic, so a send outside that span finds
// null and is dropped.
std::atomic<IConfLogic*> g_logic{nullptr};

void SendDatagram(const uint8_t* data, size_t length) { g_socket.Send(data, length); }

// The proxy's side of the logic: frames and sends, accepts every decrypt.
class RelaySink : public IConfLogicSink {
 public:
  void on_update_conf_parameter(const char*, const uint8_t*, uint16_t) override {}
  void on_conf_ms_version_ind(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void on_conf_token_msg(const uint8_t*, uint32_t) override {}
  void on_conf_restart_share(uint64_t) override {}
  void on_conf_track_ind(uint16_t, const char*) override {}
  void on_conf_track_type_ind(uint32_t, const char*) override {}
  void on_conf_share_tokenid(const char*) override {}
  void on_conf_user_loginid(const char*) override {}
  void on_conf_value_ind(uint32_t) override {}
  // "RQMX".
  void on_conf_aux_data_send_ind(IMCC_Send_Record* record) override {
    // Loaded once, so that the null test and the call below use the same pointer even if Finish
    // clears the global in between.
    IConfLogic* logic = g_logic.load();
    if (logic == nullptr || record->length > 1500) return;
    // Byte 0 holds the datagram kind that Receive switches on, and the frame starts at byte 1.
    // With records capped at 1500 bytes, at least 548 of the 2048 remain for the header.
    uint8_t buffer[1 + 2048];
    buffer[0] = kKindData;
    memcpy(buffer + 1, record->data, record->length);
    // Goes in as the payload length and comes back as the framed length, so the send below must
    // use this variable and not record->length. The capacity passed is 2048, since the kind byte
    // is not part of the frame.
    uint32_t length = record->length;
    if (logic->DataAddT120Header(0, buffer + 1, &length, sizeof(buffer) - 1) != 0) return;
    SendDatagram(buffer, 1 + length);
    sends.fetch_add(1);
  }
  // The receiving thread: the test's frames are not encrypted.
  void on_conf_data_recv_decrypt_ind(IMCC_Decrypt_Record* record) override {
    record->decrypt_result = 0;
    decrypts.fetch_add(1);
  }
  // Run reads both counters while the receiving thread may still be counting, as that thread is
  // joined only later in Finish; hence the atomics.
  std::atomic<int> sends{0};
  std::atomic<int> decrypts{0};
};

// The document share component's session.
class ShareSession : public MC_Session {
 public:
  explicit ShareSession(MC_Conference* conf) : MC_Session(conf) {}
  void on_user_attach_cfm(const IMCC_Attach_Confirm* record) override {
    MC_Session::on_user_attach_cfm(record);
    attached = true;
  }
  void on_session_join_cfm(uint32_t) override { joined = true; }
  // Mirrors announced objects into the local key. An unknown key id leaves key null, and the loop
  // then does nothing.
  void handle_msg(uint32_t type, const void* record) override {
    if (type != IMCC_CB_REGISTER_OBJ_INDICATION || record == nullptr || get_conference() == nullptr) return;
    const IMCC_Obj_Indication* r = static_cast<const IMCC_Obj_Indication*>(record);
    MC_Reg_Key* key = get_conference()->get_key_by_id(r->key_id);
    for (uint16_t i = 0; key != nullptr && i < r->number_of_objects; ++i) {
      const MC_Reg_Obj_Record* obj = r->objects[i];
      // A name already under the key is skipped, so a repeated announcement, or one naming this
      // participant's own parameters, creates no second object.
      if (obj == nullptr || key->get_object(obj->name) != nullptr) continue;
      MC_Reg_Parameter* made = new (std::nothrow) MC_Reg_Parameter(key, obj);
      // Drops the creator's reference at once: a mirrored object is not tracked here and is later
      // found again by name through the conference. The parameters in own_ differ, as they keep
      // theirs until Finish.
      if (made != nullptr) made->release_reference();
    }
  }
  bool attached = false;
  bool joined = false;
};

// Linux lists one entry per thread in this directory; the test on the first character leaves out
// "." and "..". Returns -1 if the directory cannot be opened.
int CountThreads() {
  int n = 0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.' ? 1 : 0;
  closedir(dir);
  return n;
}

// The names of this process's threads, for the report when some are left.
std::string ThreadNames() {
  std::string names;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
    // A thread may end between the directory read and this open, in which case its name is simply
    // left out.
    if (FILE* f = fopen(path.c_str(), "r")) {
      char name[32] = {};
      if (fgets(name, sizeof(name), f) != nullptr) {
        // The kernel ends the name with a newline, which fgets keeps; cutting it lets the names
        // join on one line, such as "MAIN, worker".
        name[strcspn(name, "\n")] = '\0';
        names += names.empty() ? "" : ", ";
        names += name;
      }
      fclose(f);
    }
  }
  closedir(dir);
  return names;
}

// A thread that has been told to end leaves /proc only once the kernel has
// reaped it, a moment after whoever waited for it was released: wait for
// the count with a generous bound rather than reading it once.
int ThreadsAfterShutdown(int expected) {
  rtc_testing::WaitUntil([expected] { return CountThreads() == expected; }, 10000);
  // Counted again instead of returning the wait's result, so that the caller can report the actual
  // number when the wait ran out.
  return CountThreads();
}

// Run takes the stages in order: Start, Share, the wait on HasEverything, WriteDump, Finish. Two
// threads work on the object: the one in Run drives heartbeats through BeatUntil, and receiver_
// feeds incoming datagrams to the logic.
class LogicParticipant {
 public:
  explicit LogicParticipant(const Options& options) : o_(options) {}
  int Run();

 private:
  static uint32_t OnAttachNode(void* context, uint32_t com_id, MC_Conference* conference, uint32_t node_id);
  template <typename Predicate>
  bool BeatUntil(Predicate done, const char* stage);
  void Receive();
  bool Start();
  bool Share();
  bool HasEverything();
  void WriteDump();
  bool Finish();

  Options o_;
  RelaySink sink_;
  dc_testing::FakeComponentScript components_;
  IConfLogic* logic_ = nullptr;
  ShareSession* session_ = nullptr;
  uint32_t attached_node_ = 0;
  // Holds one reference to each parameter made in Share; Finish releases them.
  std::vector<MC_Reg_Object*> own_;
  std::atomic<bool> stop_{false};
  // Filled by the receiving thread through Take, and read by the waits in Start and Run.
  ControlAnswers control_;
  std::thread receiver_;
  // One limit for the whole run, fixed at construction and not renewed per stage: if the link
  // takes 50 seconds, 10 are left for everything after it.
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

// Called back during InitSession, which is why Start can test session_ straight afterwards. Only
// the first attach of the document share component makes a session; other calls are accepted
// without effect.
uint32_t LogicParticipant::OnAttachNode(void* context, uint32_t com_id, MC_Conference* conference, uint32_t node_id) {
  LogicParticipant* self = static_cast<LogicParticipant*>(context);
  if (com_id != IID_COMPONENT_WB || conference == nullptr || self->session_ != nullptr) return 0;
  self->attached_node_ = node_id;
  self->session_ = new ShareSession(conference);
  return 0;
}

// Runs heartbeats until done() holds. The condition is tested before the deadline, so a stage that
// is already complete succeeds even when time has run out. done() is called once per turn, which
// lets callers resend a control message from inside it.
template <typename Predicate>
bool LogicParticipant::BeatUntil(Predicate done, const char* stage) {
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline_) {
      fprintf(stderr, "logic participant %d: gave up waiting for %s\n", o_.number, stage);
      return false;
    }
    logic_->RunNodeHeartbeat();
  }
  return true;
}

void LogicParticipant::Receive() {
  std::vector<uint8_t> buffer(kUdpMax);
  while (!stop_.load()) {
    const size_t got = g_socket.Receive(buffer.data(), buffer.size());
    // Control messages are consumed here and never reach the logic. A receive of 0 bytes returns
    // to the stop_ test, which is how the thread comes to its end.
    if (got == 0 || control_.Take(buffer.data(), got)) continue;
    // The kind byte is stripped, undoing what the sink added: a datagram of 101 bytes hands 100 to
    // the logic. A lone kind byte carries no frame and is ignored.
    if (buffer[0] == kKindData && got > 1) logic_->DataRecvPackage(buffer.data() + 1, static_cast<uint32_t>(got - 1));
  }
}

bool LogicParticipant::Start() {
  // The hook must be in place before InitSession, since the session is created from inside that
  // call.
  components_.on_attach_node = &LogicParticipant::OnAttachNode;
  components_.attach_context = this;
  logic_ = CreateConfLogic();
  g_logic.store(logic_);
  ConfLogicInitRecord record = {};
  record.os_type = 7;
  record.dev_type = 1;
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  info.conf_id = kConfId;
  info.userid = static_cast<uint32_t>(o_.number);
  snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
  snprintf(info.server_ip, sizeof(info.server_ip), "127.0.0.1");
  snprintf(info.udp_port, sizeof(info.udp_port), "%u", o_.relay_port);
  // Differs per participant: number 2 gives 0x01020302. The same value must come back as the node
  // id in OnAttachNode, which the check after InitSession verifies.
  info.channel_id = 0x01020300u + static_cast<uint32_t>(o_.number);
  info.sessionId = kSessionId;
  info.user_no = 1000u + static_cast<uint64_t>(o_.number);
  if (logic_->Initialize(0, &record) != 0) return false;
  logic_->set_conf_param(&info);
  logic_->reg_conference_event(&sink_);
  if (logic_->load_conf_compoent(COM_FLAG_WB | COM_FLAG_AS) != 0) return false;
  if (logic_->InitSession(&info) != 0 || session_ == nullptr || attached_node_ != info.channel_id) {
    fprintf(stderr, "logic participant %d: the session did not open or attach\n", o_.number);
    return false;
  }
  MC_Domain* domain = static_cast<MC_Domain*>(static_cast<MC_Object*>(session_->get_conference()->get_domain_handle()));
  if (!BeatUntil([&] { return domain->is_linked(); }, "the link")) return false;
  // Started only once the link is up. logic_ is already set by then and does not change until
  // Finish has joined this thread.
  receiver_ = std::thread([this] { Receive(); });
  if (session_->join_request(kSessionId, 1, 0, 0, nullptr, 0) != 0) return false;
  if (!BeatUntil([&] { return session_->attached; }, "the attach")) return false;
  // The greeting is offered again on every turn of the wait, because a single datagram may be
  // lost.
  RepeatedControl hello(g_socket, HelloMessage(o_.number));
  return BeatUntil(
      [&] {
        hello.Repeat();
        return control_.started();
      },
      "the start");
}

bool LogicParticipant::Share() {
  session_->register_key_request(kSessionId);
  session_->get_startup_key()->set_user_handle(session_->get_user_handle());
  imcc_registry_register_key_request(session_->get_user_handle(), "/SESS4", MC_SESS_KEY_PERMISSION, kSessionId,
                                     1000u + static_cast<uint32_t>(o_.number));
  // The object registration below names the key by its id, so it has to wait until that id is no
  // longer 0.
  if (!BeatUntil([&] { return session_->joined && session_->get_startup_key()->get_key_id() != 0; }, "the key")) {
    return false;
  }
  MC_Reg_Key* key = session_->get_startup_key();
  // One record is refilled for every parameter. Its previous buffer is freed on the next turn, so
  // a parameter must not depend on that buffer after its construction.
  MC_Reg_Obj_Record record;
  record.owner = 1000u + static_cast<uint32_t>(o_.number);
  std::vector<MC_Reg_Obj_Record*> table;
  for (int k = 0; k < o_.objects; ++k) {
    snprintf(record.name, sizeof(record.name), "%s", ParamName(o_.number, k).c_str());
    const std::vector<uint8_t> value = InitialValue(o_.number, k);
    delete[] record.data;
    record.data = new uint8_t[value.size()];
    record.data_length = static_cast<uint32_t>(value.size());
    memcpy(record.data, value.data(), value.size());
    own_.push_back(new MC_Reg_Parameter(key, &record));
    // Points at the parameter's own record, not at the local one that the next turn overwrites;
    // own_ keeps these records alive for the request below.
    table.push_back(own_.back()->get_obj());
  }
  // All parameters go out in one request. The count is narrowed to 16 bits, so it holds for at
  // most 65535 objects.
  imcc_registry_register_obj_request(session_->get_user_handle(), "/SESS4", key->get_key_id(),
                                     static_cast<uint16_t>(table.size()), table.data());
  return BeatUntil(
      [&] {
        for (MC_Reg_Object* o : own_) {
          // An id of 0 means the object has not been assigned one yet.
          if (o->get_obj_id() == 0) return false;
        }
        return true;
      },
      "the object ids");
}

// Covers this participant's own objects too: with 2 participants and 8 objects, 16 names must be
// present, each with an id and the expected bytes.
bool LogicParticipant::HasEverything() {
  MC_Conference* conf = session_->get_conference();
  for (int s = 1; s <= o_.participants; ++s) {
    for (int k = 0; k < o_.objects; ++k) {
      MC_Reg_Object* obj = conf->get_object_by_name(session_->get_startup_key()->get_key_id(), ParamName(s, k).c_str());
      if (obj == nullptr || obj->get_obj_id() == 0) return false;
      const std::vector<uint8_t> want = InitialValue(s, k);
      const MC_Reg_Obj_Record* r = obj->get_obj();
      // The lengths are compared first, so memcmp never reads beyond the shorter value.
      if (r->data_length != want.size() || memcmp(r->data, want.data(), want.size()) != 0) return false;
    }
  }
  return true;
}

void LogicParticipant::WriteDump() {
  MC_Reg_Key* key = session_->get_startup_key();
  std::vector<std::string> lines;
  char line[160];
  // Slots count from 1, and empty ones are skipped.
  for (int32_t i = 1; i <= key->object_slots(); ++i) {
    MC_Reg_Object* obj = key->get_object_at(static_cast<uint16_t>(i));
    if (obj == nullptr) continue;
    const MC_Reg_Obj_Record* r = obj->get_obj();
    // Only the low 16 bits of the id are printed as the index: an id of 0x00050003 gives index=3.
    snprintf(line, sizeof(line), "%s index=%u length=%u hash=%016llx", obj->get_obj_name(),
             obj->get_obj_id() & 0xFFFFu, r->data_length, static_cast<unsigned long long>(Fnv(r->data, r->data_length)));
    lines.push_back(line);
  }
  // Sorting by name makes the dump independent of the slot order, so that dumps of different
  // participants can be compared as text.
  std::sort(lines.begin(), lines.end());
  FILE* f = fopen(o_.dump.c_str(), "w");
  if (f == nullptr) return;
  fprintf(f, "key %s pending=%d\n", key->get_key_name(), key->pending_objects().size());
  for (const std::string& l : lines) fprintf(f, "%s\n", l.c_str());
  fclose(f);
}

// Leaves through the logic; true when nothing of the conference remains.
bool LogicParticipant::Finish() {
  stop_.store(true);
  // The receiving thread calls into logic_, so it has to be gone before the logic is taken down.
  if (receiver_.joinable()) receiver_.join();
  for (MC_Reg_Object* obj : own_) obj->release_reference();
  if (session_ != nullptr) {
    session_->leave_request();
    session_->release_reference();
  }
  bool ok = true;
  if (logic_ != nullptr) {
    logic_->leave_conference();
    logic_->UnInitialize();
    // The conference ends only while heartbeats continue, and BeatUntil sends them through logic_;
    // the deletion therefore comes after this wait.
    ok = BeatUntil([] { return CClassImccConf::live_count() == 0; }, "the conference's end");
    g_logic.store(nullptr);
    delete logic_;
  }
  // Two components are expected, one for each flag given to load_conf_compoent, and each must have
  // been destroyed again.
  if (components_.created != components_.destroyed || components_.created != 2) {
    fprintf(stderr, "logic participant %d: %d components made, %d ended\n", o_.number, components_.created,
            components_.destroyed);
    ok = false;
  }
  return ok;
}

int LogicParticipant::Run() {
  // Taken before the node controller starts, so that its threads count as left over if they
  // outlive the shutdown.
  const int threads_before = CountThreads();
  MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr);
  MC_Node_Controller::instance()->set_timeout(50, 3);
  MC_Server_Engine* rqmx = MC_Svr_Find_Engine("RQMX");
  if (rqmx != nullptr) rqmx->set_timeout(50, 1);
  bool ok = Start() && Share() && BeatUntil([&] { return HasEverything(); }, "everything");
  if (ok) {
    WriteDump();
    // The dump is already written when this message first goes out.
    RepeatedControl done(g_socket, DoneMessage(1));
    ok = BeatUntil(
        [&] {
          done.Repeat();
          return control_.finished() >= 1;
        },
        "the finish");
  }
  // Shows that traffic really passed through the sink both ways; a run in which either slot was
  // never called fails.
  if (sink_.sends.load() == 0 || sink_.decrypts.load() == 0) {
    fprintf(stderr, "logic participant %d: %d frames sent, %d decrypt requests\n", o_.number, sink_.sends.load(),
            sink_.decrypts.load());
    ok = false;
  }
  // Finish stands first so that it runs even when ok is already false.
  ok = Finish() && ok;
  MC_Node_Controller::shutdown(MC_INFINITE);
  const int threads_after = ThreadsAfterShutdown(threads_before);
  if (threads_after != threads_before) {
    fprintf(stderr, "logic participant %d: %d threads before, %d after (%s)\n", o_.number, threads_before,
            threads_after, ThreadNames().c_str());
    ok = false;
  }
  // A missing farewell is reported but does not change the exit code.
  if (!g_socket.Leave()) {
    fprintf(stderr, "logic participant %d: no farewell from the relay\n", o_.number);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  ReadParticipantOptions(argc, argv,
                         {NumberOption("--relay-port", &o.relay_port), NumberOption("--number", &o.number),
                          NumberOption("--participants", &o.participants), NumberOption("--objects", &o.objects),
                          TextOption("--dump", &o.dump)});
  // The participant is built inside the callback, so its 60 seconds start there and not while the
  // options are read.
  return RunParticipant(g_socket, o.relay_port, ParticipantThread::kNamedMain, [&o] {
    LogicParticipant participant(o);
    return participant.Run();
  });
}
