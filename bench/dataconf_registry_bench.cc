// The registry mirror's lookups: a key by path (a linear, case-insensitive
// scan of each level's sub-keys; 10, 100 and 1,000 siblings at depth 4), an
// object by id (two array accesses, whatever the count) and by name (a scan
// of the key's objects; 1,000 of them). And the delivery of a received user
// data PDU to the session's callback on "MAIN", with "NC" idling 45 ms and
// 3 ms between passes: bounded by that idle sleep.
//
//   build/release/bench/dataconf_registry_bench
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_session.h"

namespace {

// /a/b/c with `siblings` keys below it, each /a/b/c/kN.
MC_Reg_Root* BuildTree(int siblings) {
  // Ids run on from 1: the three parents take 1 to 3 and the siblings start at 4, so 1,000
  // siblings end at 1003. The caller owns the returned root and must release it.
  MC_Reg_Root* root = new MC_Reg_Root();
  uint16_t id = 1;
  // Parents come before their children. create_key hands back a reference that is dropped at once;
  // the tree keeps the key alive.
  for (const char* path : {"/a", "/a/b", "/a/b/c"}) root->create_key(path, id++)->release_reference();
  char path[64];
  for (int i = 0; i < siblings; ++i) {
    snprintf(path, sizeof(path), "/a/b/c/k%d", i);
    root->create_key(path, id++)->release_reference();
  }
  return root;
}

// The path is in upper case while the keys were created in lower case, so a match depends on the
// case-insensitive comparison. With 10 siblings it is /A/B/C/K9.
void BM_GetKeyByPath(benchmark::State& state) {
  const int siblings = static_cast<int>(state.range(0));
  MC_Reg_Root* root = BuildTree(siblings);
  char path[64];
  snprintf(path, sizeof(path), "/A/B/C/K%d", siblings - 1);  // the last sibling: the whole scan
  for (auto _ : state) benchmark::DoNotOptimize(root->get_key(path));
  root->release_reference();
}
BENCHMARK(BM_GetKeyByPath)->Arg(10)->Arg(100)->Arg(1000);

// The returned key is borrowed: its reference is released right away, so it is valid only while
// the root lives.
MC_Reg_Key* FillObjects(MC_Reg_Root* root, int count) {
  MC_Reg_Key* key = root->create_key("/objects", 3);
  key->release_reference();
  MC_Reg_Obj_Record record;
  for (int i = 0; i < count; ++i) {
    snprintf(record.name, sizeof(record.name), "object_%d", i);
    // The key's id, 3, fills the upper 16 bits and a number counted from 1 the lower: the first
    // object is 0x00030001, the 1,000th 0x000303E8. The 3 must equal the id given to create_key.
    record.obj_id = (3u << 16) | static_cast<uint32_t>(i + 1);
    (new MC_Reg_Parameter(key, &record))->release_reference();
  }
  return key;
}

void BM_GetObjectById(benchmark::State& state) {
  MC_Reg_Root* root = new MC_Reg_Root();
  const int count = static_cast<int>(state.range(0));
  FillObjects(root, count);
  // The id of the last object made, built as in FillObjects; for 10 objects it is 0x0003000A.
  const uint32_t id = (3u << 16) | static_cast<uint32_t>(count);
  for (auto _ : state) benchmark::DoNotOptimize(root->get_object_by_id(id));
  root->release_reference();
}
BENCHMARK(BM_GetObjectById)->Arg(10)->Arg(1000);

void BM_GetObjectByName(benchmark::State& state) {
  MC_Reg_Root* root = new MC_Reg_Root();
  const int count = static_cast<int>(state.range(0));
  FillObjects(root, count);
  char name[32];
  // Names count from 0, so the last of 1,000 is number 999. The upper case again exercises the
  // case-insensitive match.
  snprintf(name, sizeof(name), "OBJECT_%d", count - 1);
  for (auto _ : state) benchmark::DoNotOptimize(root->get_object_by_name(3, name));
  root->release_reference();
}
BENCHMARK(BM_GetObjectByName)->Arg(10)->Arg(1000);

// ---- callback delivery ----

class AcceptingConference : public MC_Conference {
 public:
  AcceptingConference() : MC_Conference(0, 0) {}
  // Reports result 0 and leaves the data as it is, since the benchmark's frames carry plain bytes.
  int on_conf_msg_data_recv_decrypt_ind(void* record) override {
    static_cast<IMCC_Decrypt_Record*>(record)->decrypt_result = 0;
    return 0;
  }
};

// Its handlers run on the thread that beats the core while the benchmark thread polls the fields,
// hence the atomics.
class CountingSession : public MC_Session {
 public:
  explicit CountingSession(MC_Conference* conf) : MC_Session(conf) {}
  void on_user_attach_cfm(const IMCC_Attach_Confirm*) override { attached.store(true); }
  void handle_msg(uint32_t type, const void*) override {
    if (type == IMCC_CB_DATA_INDICATION) delivered.fetch_add(1);
  }
  std::atomic<bool> attached{false};
  std::atomic<uint64_t> delivered{0};
};

// One thread owns the core from initialize to shutdown; the benchmark thread only hands in frames
// and watches the counter. The flags ready and stop mark the start and end of that exchange.
void BM_CallbackDelivery(benchmark::State& state) {
  const uint32_t idle_ms = static_cast<uint32_t>(state.range(0));
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  // Plain pointers written by the other thread. Storing ready after they are set, and loading it
  // before they are used, is what makes reading them here valid.
  AcceptingConference* conf = nullptr;
  CountingSession* session = nullptr;
  // "MAIN": starts the core, beats "NC" and finally shuts it down.
  std::thread main_thread([&] {
    MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr);
    MC_Node_Controller::instance()->set_timeout(50, idle_ms);
    MC_Server_Engine* rqmx = MC_Svr_Find_Engine("RQMX");
    if (rqmx != nullptr) rqmx->set_timeout(50, 1);
    conf = new AcceptingConference();
    char svr[] = "127.0.0.1";
    MC_Join_Args args;
    args.site_id = 0x41424344u;
    args.conf_id = 77;
    args.svr_addr = svr;
    conf->init_conference(args);
    int dummy = 0;
    conf->init_aux_session_link(1, &dummy, &dummy);
    session = new CountingSession(conf);
    session->join_request(4, 1, 0, 0, nullptr, 0);
    while (!session->attached.load()) MC_Node_Controller::beat();
    ready.store(true);
    while (!stop.load()) MC_Node_Controller::beat();
    // The session was built on the conference, so it leaves and is released first; the core is
    // shut down last.
    session->leave_request();
    session->release_reference();
    conf->release_reference();
    MC_Node_Controller::shutdown(MC_INFINITE);
  });
  while (!ready.load()) std::this_thread::yield();
  MC_Packet packet;
  const uint8_t byte = 1;
  MC_Header_Args h;
  // The same number as the first argument of join_request above.
  h.channel_id = 4;
  h.is_reliable = true;
  h.packet_type = 5;
  h.data = &byte;
  h.data_length = 1;
  set_header_data(&packet, h);
  // A 12-byte frame header followed by the PDU. Header bytes not written in the loop stay zero.
  std::vector<uint8_t> frame(12 + packet.m_data_length);
  uint32_t sequence = 0;
  for (auto _ : state) {
    ++sequence;
    frame[0] = 0x66;
    // The length is high byte first and leaves out the 12 header bytes: a PDU of 300 bytes would
    // give 1 and 44.
    frame[2] = static_cast<uint8_t>(packet.m_data_length >> 8);
    frame[3] = static_cast<uint8_t>(packet.m_data_length);
    // The sequence number is also high byte first: 258 gives 0, 0, 1, 2. It grows before use, so
    // the first frame carries 1.
    for (int i = 0; i < 4; ++i) frame[8 + i] = static_cast<uint8_t>(sequence >> (24 - 8 * i));
    memcpy(frame.data() + 12, packet.m_data, packet.m_data_length);
    // Read before the frame is handed in; a delivery that came before this read would leave the
    // wait below without an end.
    const uint64_t before = session->delivered.load();
    const auto start = std::chrono::steady_clock::now();
    conf->data_recv_package(frame.data(), static_cast<uint32_t>(frame.size()));
    while (session->delivered.load() == before) std::this_thread::yield();
    // In seconds, from handing the frame in to seeing it counted; building the frame is left out.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The thread's lambda captures this function's locals by reference, so it must be joined before
  // they go out of scope.
  stop.store(true);
  main_thread.join();
}
BENCHMARK(BM_CallbackDelivery)->Arg(45)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
