// The media layer's aux manager on the data conference's packet path, and
// the aux monitor's heartbeat, over one conference of the real logic and
// core opened through the exports (dataconf_export_fixture.h) with the
// library's registered entry table:
// - AddT120Header/manager:1 frames a 1,400-byte buffer in place through
//   CRTCAuxManager::DataAddT120Header (one call through the entry table);
//   manager:0 calls the export itself. allocs_per_frame: none either way.
// - RecvPackage/manager:1 hands the 1,152-byte frame (a 1,140-byte PDU) to
//   CRTCAuxManager::DataRecvPackage, manager:0 to the export; the
//   difference is what the manager adds. allocs_per_packet: the core's own
//   (its packet and its copy), the same both ways.
// - Kind6Send/encrypt:0|1: a 1,140-byte PDU down the data channel's road
//   (DataSendPacket: copy, seal when encryption is on, the manager's
//   framing, the application's send function, here a copy into a buffer).
// - Kind6Recv/encrypt:0|1: the frame up the road (CRTCData::RecvPacket, the
//   manager, the export, the core, DataDecryptPacket).
// - HeartbeatCycle/export:0|1: one heartbeat tick of the monitor (the watch
//   registered, the heartbeat sent) and the watch's refresh by the answer;
//   export:0 with a table whose heartbeat entry does nothing (the monitor
//   alone: allocs_per_tick must be 0), export:1 with the library's export,
//   which posts the heartbeat to "MAIN".
//
//   build/release/bench/dataconf_aux_manager_bench
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/dataconf_export_fixture.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/apiproxy/wuj_conf_entry_registration.h"
#include "dataconf/mcs/mc_net_data_mgr.h"
#include "dataconf/mcs/mc_pdu_header.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/wuj_conf_entry_points.h"
#include "media/video/rtc_data.h"
#include "support/commonlib/time_taken/time_taken.h"
#include "support/testing/alloc_counter.h"

namespace {

using export_bench::kFrameBuffer;
using export_bench::kFramedBytes;
using export_bench::TheFixture;

// What the application's send function last got on this thread: a copy,
// as a socket send would take one. Per thread, since the core's own engine
// thread sends through the same function (its keep-alives).
thread_local std::array<uint8_t, kRtcDataBufferSize> t_sent;
thread_local uint32_t t_sentLength = 0;

long CopySend(uint32_t, uint32_t, const uint8_t* data, uint32_t length) {
  if (length > t_sent.size()) return -1;
  std::memcpy(t_sent.data(), data, length);
  t_sentLength = length;
  return 0;
}

// The aux manager in the fixture's conference, with a started data channel
// (its send and decrypt functions registered with the conference), and the
// fixture's PDU and frame.
class Road {
 public:
  Road() {
    export_bench::Fixture& fixture = TheFixture();
    m_frame = fixture.Frame();
    if (fixture.handle() == 0 || m_frame.empty()) return;
    MC_Udp_Header_View view;
    if (!mc_read_udp_header(m_frame.data(), static_cast<uint32_t>(m_frame.size()), &view)) return;
    m_pdu.assign(m_frame.begin() + view.header_length, m_frame.end());
    CRTCAuxManager::GetInstance()->m_confHandle.store(fixture.handle());
    m_data = CRTCData::Create(1);
    if (m_data == nullptr) return;
    m_data->SetSendPktCallback(&CopySend);
    m_data->SetIsStart(1);
    for (uint32_t i = 0; i < 30; ++i) m_keys.stSend.acSrtpKey[i] = static_cast<uint8_t>(i * 37 + 11);
    m_keys.stSend.iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    m_keys.stSend.ulSrtpKeyLen = 30;
    m_keys.stRecv = m_keys.stSend;
    // The sealed frame the receiving side is measured with.
    if (!Encrypt(true) || Send() != 0) return;
    m_sealed.assign(t_sent.begin(), t_sent.begin() + t_sentLength);
    m_ready = Opens() && Encrypt(false);
  }
  bool ready() const { return m_ready; }
  bool Encrypt(bool on) { return m_data->InitDataEncrypt(on ? 1 : 0, 0, &m_keys) == 0; }
  int32_t Send() {
    // As the core hands its PDUs out: the base header stays clear.
    return DataSendPacket(1, 0, m_pdu.data(), static_cast<uint32_t>(m_pdu.size()), MC_PDU_BASE_HEADER);
  }
  void Receive(bool sealed) {
    const std::vector<uint8_t>& frame = sealed ? m_sealed : m_frame;
    m_data->RecvPacket(kRtcDataPacketKind, frame.data(), static_cast<uint32_t>(frame.size()));
  }
  const std::vector<uint8_t>& frame() const { return m_frame; }

 private:
  // Whether the sealed frame opens to the PDU as the core opens it on
  // receipt (so the receiving side measures a delivery, not a refusal).
  bool Opens() const {
    MC_Udp_Header_View view;
    if (!mc_read_udp_header(m_sealed.data(), static_cast<uint32_t>(m_sealed.size()), &view) ||
        view.header_length + view.payload_length > m_sealed.size() || view.payload_length <= 16) {
      return false;
    }
    std::vector<uint8_t> pdu(m_sealed.begin() + view.header_length,
                             m_sealed.begin() + view.header_length + view.payload_length);
    uint32_t length = static_cast<uint32_t>(pdu.size());
    return DataDecryptPacket(pdu.data(), &length, MC_PDU_BASE_HEADER, pdu[16]) == 0 && length == m_pdu.size() &&
           std::memcmp(pdu.data(), m_pdu.data(), length) == 0;
  }

  std::vector<uint8_t> m_frame;
  std::vector<uint8_t> m_pdu;
  std::vector<uint8_t> m_sealed;
  CRTCData* m_data = nullptr;
  MEDIA_SRTP_PARAMS m_keys{};
  bool m_ready = false;
};

Road& TheRoad() {
  static Road road;
  return road;
}

template <typename State>
void CountPer(State& state, const char* name, size_t allocations) {
  state.counters[name] = benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_AddT120Header(benchmark::State& state) {
  const bool manager = state.range(0) == 1;
  if (!TheRoad().ready()) {
    state.SkipWithError("no attached conference");
    return;
  }
  const uint64_t handle = TheFixture().handle();
  CRTCAuxManager* aux = CRTCAuxManager::GetInstance();
  std::vector<uint8_t> buffer(kFrameBuffer, 0x33);
  size_t allocations = 0;
  for (auto _ : state) {
    uint32_t length = kFramedBytes;
    rtc_testing::AllocScope scope;
    const int32_t result =
        manager ? aux->DataAddT120Header(kRtcT120Data, buffer.data(), &length, kFrameBuffer)
                : static_cast<int32_t>(wuj_conf_data_add_t120_header(handle, 0, buffer.data(), &length, kFrameBuffer));
    allocations += scope.Count();
    if (result != 0 || length == kFramedBytes) state.SkipWithError("framing failed");
    benchmark::DoNotOptimize(buffer.data());
  }
  CountPer(state, "allocs_per_frame", allocations);
}
BENCHMARK(BM_AddT120Header)->ArgName("manager")->Arg(1)->Arg(0);

void BM_RecvPackage(benchmark::State& state) {
  const bool manager = state.range(0) == 1;
  if (!TheRoad().ready()) {
    state.SkipWithError("no attached conference");
    return;
  }
  const uint64_t handle = TheFixture().handle();
  CRTCAuxManager* aux = CRTCAuxManager::GetInstance();
  const std::vector<uint8_t>& frame = TheRoad().frame();
  const uint32_t length = static_cast<uint32_t>(frame.size());
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    const int32_t result = manager ? aux->DataRecvPackage(frame.data(), length)
                                   : static_cast<int32_t>(wuj_conf_data_recv_package(handle, frame.data(), length));
    allocations += scope.Count();
    if (result != 0) state.SkipWithError("a frame was refused");
  }
  CountPer(state, "allocs_per_packet", allocations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
  state.SetLabel(std::to_string(length) + "-byte frame");
}
BENCHMARK(BM_RecvPackage)->ArgName("manager")->Arg(1)->Arg(0);

void BM_Kind6Send(benchmark::State& state) {
  Road& road = TheRoad();
  if (!road.ready() || !road.Encrypt(state.range(0) == 1)) {
    state.SkipWithError("no data channel");
    return;
  }
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    const int32_t result = road.Send();
    allocations += scope.Count();
    if (result != 0) state.SkipWithError("the PDU was not sent");
  }
  road.Encrypt(false);
  CountPer(state, "allocs_per_packet", allocations);
}
BENCHMARK(BM_Kind6Send)->ArgName("encrypt")->Arg(0)->Arg(1);

void BM_Kind6Recv(benchmark::State& state) {
  const bool sealed = state.range(0) == 1;
  Road& road = TheRoad();
  if (!road.ready() || !road.Encrypt(sealed)) {
    state.SkipWithError("no data channel");
    return;
  }
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    road.Receive(sealed);
    allocations += scope.Count();
  }
  road.Encrypt(false);
  CountPer(state, "allocs_per_packet", allocations);
}
BENCHMARK(BM_Kind6Recv)->ArgName("encrypt")->Arg(0)->Arg(1);

uint32_t HeartbeatStub(uint64_t) { return 0; }

void BM_HeartbeatCycle(benchmark::State& state) {
  const bool through_export = state.range(0) == 1;
  if (!TheRoad().ready()) {
    state.SkipWithError("no attached conference");
    return;
  }
  // The monitor's own watchdog, never checked here; the stub table is the
  // library's with the heartbeat entry replaced.
  static TimeTaken watchdog;
  CRTCAuxMonitor* monitor = CRTCAuxMonitor::GetInstance();
  monitor->UseForTesting(nullptr, &watchdog);
  WujConfEntryPoints stub = *WujConfExportEntryPoints();
  stub.wuj_conf_heartbeat = &HeartbeatStub;
  const WujConfEntryPoints* before = WujConfSetEntryPoints(through_export ? WujConfExportEntryPoints() : &stub);
  // The first cycle makes what later ones reuse.
  CRTCAuxMonitor::AuxSendHeartBeatLoop(nullptr);
  monitor->AuxSendHeartBeat();
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    CRTCAuxMonitor::AuxSendHeartBeatLoop(nullptr);
    monitor->AuxSendHeartBeat();
    allocations += scope.Count();
  }
  if (watchdog.BlockCount(kAuxWatchdogManager) != 0) state.SkipWithError("the watch was not cleared");
  WujConfSetEntryPoints(before);
  monitor->UseForTesting(nullptr, nullptr);
  CountPer(state, "allocs_per_tick", allocations);
}
BENCHMARK(BM_HeartbeatCycle)->ArgName("export")->Arg(0)->Arg(1);

}  // namespace
