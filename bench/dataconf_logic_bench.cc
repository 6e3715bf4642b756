// The conference logic off the packet path, timed for the record: one
// whole join (Initialize, the sink, join_conference on the core's
// conference with a running node controller, leave_conference,
// UnInitialize), and one load and unload of both sharing components with
// the recording components.
#include <benchmark/benchmark.h>

#include <cstring>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "dataconf/testing/fake_components.h"
#include "dataconf/testing/fake_conf_core.h"

namespace {

WujConfInfo JoinInfo() {
  WujConfInfo info;
  memset(&info, 0, sizeof(info));
  snprintf(info.site_id, sizeof(info.site_id), "ABCD");
  snprintf(info.ms_server_ip, sizeof(info.ms_server_ip), "127.0.0.1");
  snprintf(info.user_name, sizeof(info.user_name), "bench");
  info.conf_id = 77;
  info.userid = 5;
  return info;
}

void BM_LogicJoinLeave(benchmark::State& state) {
  MC_Node_Controller::initialize(nullptr, 1, 6, 1, 2, nullptr);
  dc_testing::RecordingSink sink;
  const WujConfInfo info = JoinInfo();
  ConfLogicInitRecord record = {};
  for (auto _ : state) {
    CClassConfMgr logic;
    logic.Initialize(0, &record);
    logic.reg_conference_event(&sink);
    if (logic.join_conference(&info) != TC_OK) state.SkipWithError("join refused");
    logic.leave_conference();
    logic.UnInitialize();
    MC_Node_Controller::beat();
  }
  MC_Node_Controller::shutdown(MC_INFINITE);
}
BENCHMARK(BM_LogicJoinLeave)->Unit(benchmark::kMicrosecond);

void BM_LogicLoadUnload(benchmark::State& state) {
  dc_testing::FakeConfCoreFactory conferences;
  dc_testing::FakeComponentScript components;
  ConfLogicInitRecord record = {};
  CClassConfMgr logic;
  logic.Initialize(0, &record);
  for (auto _ : state) {
    logic.load_conf_compoent(COM_FLAG_WB | COM_FLAG_AS);
    logic.unload_the_compoent(IID_COMPONENT_AS);
    components.calls.clear();
  }
  logic.UnInitialize();
}
BENCHMARK(BM_LogicLoadUnload)->Unit(benchmark::kMicrosecond);

}  // namespace
