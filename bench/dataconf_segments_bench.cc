// User data through the multipoint core: send_data_request cuts 2,500 bytes,
// 11,488 bytes and 64 KiB into 1,140-byte segments on this thread, "RQMX"
// routes them to the host callback, which frames each one and queues the
// frame; this thread hands the frames back through data_recv_package to a
// second domain and beats the callback queue until the reassembled message
// is delivered. Counters: allocations per received segment on this thread
// (receive path and delivery) and per message. The frame cutter is measured
// alone on a framed stream handed in chunks of 1 to 11,520 bytes.
// The round trip through the conference logic frames with DataAddT120Header
// and receives with DataRecvPackage into the domain of the logic's
// conference: the logic must add no allocation per segment.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_domain.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_user.h"
#include "support/testing/alloc_counter.h"

namespace {

struct Bench_Host {
  MC_Domain* a = nullptr;
  MC_Domain* b = nullptr;
  MC_User* sender = nullptr;
  MC_User* receiver = nullptr;
  std::mutex mutex;
  std::vector<uint8_t> wire;  // frames waiting for this thread
  size_t delivered = 0;
  size_t delivered_bytes = 0;
  bool attached[2] = {false, false};
  // The logic's path: frames made and received through the logic.
  CClassConfMgr* logic = nullptr;
  bool logic_attached = false;
  std::atomic<bool> through_logic{false};
};

Bench_Host& host() {
  static Bench_Host the_host;
  return the_host;
}

int HostCallback(void*, uint32_t msg_type, void* data) {
  Bench_Host& h = host();
  if (msg_type == IMCC_MSG_AUX_DATA_SEND_IND) {
    const IMCC_Send_Record* r = static_cast<const IMCC_Send_Record*>(data);
    uint8_t frame[1600];
    uint32_t length = r->length;
    if (length + MC_UDP_HEADER_SIZE > sizeof(frame)) return 0;
    memcpy(frame, r->data, length);
    const int framed = h.through_logic.load()
                           ? static_cast<int>(h.logic->DataAddT120Header(0, frame, &length, sizeof(frame)))
                           : imcc_data_add_t120_header(h.a, 0, frame, &length, sizeof(frame));
    if (framed != 0) return 0;
    std::lock_guard<std::mutex> hold(h.mutex);
    h.wire.insert(h.wire.end(), frame, frame + length);
  } else if (msg_type == IMCC_MSG_DATA_RECV_DECRYPT_IND) {
    static_cast<IMCC_Decrypt_Record*>(data)->decrypt_result = 0;
  }
  return 0;
}

void UserCallback(void* context, uint32_t code, const void* record) {
  Bench_Host& h = host();
  if (code == IMCC_CB_USER_ATTACH_CONFIRM) h.attached[context == nullptr ? 0 : 1] = true;
  if (code == IMCC_CB_DATA_INDICATION) {
    ++h.delivered;
    h.delivered_bytes += static_cast<const IMCC_Data_Indication*>(record)->user_data_length;
  }
}

template <typename Predicate>
void Await(Predicate done) {
  while (!done()) imcc_nc_heartbeat();
}

Bench_Host& SetUp() {
  Bench_Host& h = host();
  if (h.sender != nullptr) return h;
  imcc_initialize(1, 6, 1, 2);
  imcc_register_nc_application(&HostCallback);
  MC_Svr_Find_Engine("RQMX")->set_timeout(50, 0);
  IMCC_Domain_Handle a = nullptr, b = nullptr;
  imcc_domain_create(1, 0, "a", 1, "a", nullptr, &a);
  imcc_domain_create(1, 0, "b", 2, "b", nullptr, &b);
  h.a = static_cast<MC_Domain*>(static_cast<MC_Object*>(a));
  h.b = static_cast<MC_Domain*>(static_cast<MC_Object*>(b));
  int dummy = 0;
  imcc_init_aux_session_link(a, 1, &dummy, &dummy);
  imcc_init_aux_session_link(b, 2, &dummy, &dummy);
  Await([&] { return h.a->is_linked() && h.b->is_linked(); });
  IMCC_User_Handle sender = nullptr, receiver = nullptr;
  imcc_user_attach_request(a, 65, nullptr, &UserCallback, 0, &sender);
  imcc_user_attach_request(b, 65, &h, &UserCallback, 0, &receiver);
  h.sender = static_cast<MC_User*>(static_cast<MC_Portal*>(static_cast<MC_Object*>(sender)));
  h.receiver = static_cast<MC_User*>(static_cast<MC_Portal*>(static_cast<MC_Object*>(receiver)));
  Await([&] { return h.attached[0] && h.attached[1]; });
  return h;
}

// Hands what arrived on the wire to domain B and beats until `target`
// messages were delivered.
void Receive(Bench_Host& h, size_t target, std::vector<uint8_t>* scratch) {
  while (h.delivered < target) {
    {
      std::lock_guard<std::mutex> hold(h.mutex);
      scratch->swap(h.wire);
    }
    for (size_t at = 0; at < scratch->size(); at += 3000) {
      const size_t n = std::min<size_t>(3000, scratch->size() - at);
      if (h.through_logic.load()) {
        h.logic->DataRecvPackage(scratch->data() + at, static_cast<uint32_t>(n));
      } else {
        h.b->data_recv_package(scratch->data() + at, static_cast<uint32_t>(n));
      }
    }
    scratch->clear();
    imcc_nc_heartbeat();
  }
}

void BM_SegmentsRoundTrip(benchmark::State& state) {
  Bench_Host& h = SetUp();
  const uint32_t size = static_cast<uint32_t>(state.range(0));
  std::vector<uint8_t> data(size, 0x5A);
  std::vector<uint8_t> scratch;
  scratch.reserve(1 << 20);
  const uint32_t segments = (size + 1139) / 1140;
  // Warm-up: queues, pools and lists reach their working size.
  for (int i = 0; i < 4; ++i) {
    h.sender->send_data_request(0, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, data.data(), size, 0);
    Receive(h, h.delivered + 1, &scratch);
  }
  size_t allocations = 0;
  for (auto _ : state) {
    h.sender->send_data_request(0, 0, 65, 1, 0, 1, 0, 1, 0, 0, nullptr, data.data(), size, 0);
    rtc_testing::AllocScope scope;
    Receive(h, h.delivered + 1, &scratch);
    allocations += scope.Count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["recv_allocs_per_segment"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations() * segments);
  state.counters["recv_allocs_per_message"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SegmentsRoundTrip)->Arg(2500)->Arg(11488)->Arg(65536)->UseRealTime();

void LogicUserCallback(void*, uint32_t code, const void* record) {
  Bench_Host& h = host();
  if (code == IMCC_CB_USER_ATTACH_CONFIRM) h.logic_attached = true;
  if (code == IMCC_CB_DATA_INDICATION) {
    ++h.delivered;
    h.delivered_bytes += static_cast<const IMCC_Data_Indication*>(record)->user_data_length;
  }
}

// A logic whose conference opened a session on the bench's provider, with
// a receiving user on the conference's domain.
Bench_Host& SetUpLogic() {
  Bench_Host& h = SetUp();
  if (h.logic != nullptr) return h;
  h.logic = new CClassConfMgr();
  ConfLogicInitRecord record = {};
  h.logic->Initialize(0, &record);
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  snprintf(info.server_ip, sizeof(info.server_ip), "127.0.0.1");
  info.conf_id = 77;
  info.sessionId = 3;
  h.logic->InitSession(&info);
  MC_Domain* domain =
      static_cast<MC_Domain*>(static_cast<MC_Object*>(h.logic->conference()->as_conference()->get_domain_handle()));
  Await([&] { return domain->is_linked(); });
  IMCC_User_Handle receiver = nullptr;
  imcc_user_attach_request(domain, 65, nullptr, &LogicUserCallback, 0, &receiver);
  Await([&] { return h.logic_attached; });
  return h;
}

void BM_SegmentsThroughLogic(benchmark::State& state) {
  Bench_Host& h = SetUpLogic();
  h.through_logic.store(true);
  BM_SegmentsRoundTrip(state);
  h.through_logic.store(false);
}
BENCHMARK(BM_SegmentsThroughLogic)->Arg(2500)->Arg(11488)->Arg(65536)->UseRealTime();

void BM_FrameCutter(benchmark::State& state) {
  Bench_Host& h = SetUp();
  const uint32_t chunk = static_cast<uint32_t>(state.range(0));
  // 64 frames of 200-byte PDUs for a channel nobody joined: cut, copied
  // and dropped at the domain.
  std::vector<uint8_t> stream;
  for (int i = 0; i < 64; ++i) {
    std::vector<uint8_t> frame(12 + 200, 0);
    frame[0] = 0x66;
    frame[3] = 200;
    frame[12] = 0x71;
    frame[13] = 0x01;
    frame[14] = 1;
    frame[15] = 99;
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  size_t allocations = 0;
  size_t chunks = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      const size_t n = std::min<size_t>(chunk, stream.size() - at);
      h.b->data_recv_package(stream.data() + at, static_cast<uint32_t>(n));
      ++chunks;
    }
    allocations += scope.Count();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations() * 64);
  state.counters["chunks"] = static_cast<double>(chunks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameCutter)->Arg(1)->Arg(64)->Arg(1500)->Arg(11520);

}  // namespace
