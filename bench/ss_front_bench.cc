// The screen-share component front's per-PDU work on the session thread:
// routing a granted controller's mouse input, a key-frame request and a
// cursor move to their roles, and refusing input from a participant that
// does not hold control. Roles are doubles that only count, so the figures
// are the front's own (signal type, lock, map look-up, parse of the cursor
// signal). Each benchmark reports mallocs_per_packet after the first PDU.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/audio_bench_malloc.h"
#include "dataconf/screenshare/ss_controller.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"

namespace {

constexpr uint64_t kOwn = 100;
constexpr uint64_t kController = 200;
constexpr uint64_t kOther = 300;

int32_t BenchEngineInit(OXE_V_INIT_PARAMS*) { return 0; }
int32_t BenchSetMsgCallback(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }

// Role operations whose session-data entries only count.
class CountingRoleOps : public ss_testing::FakeRoleOps {
 public:
  uint64_t handled = 0;
  uint32_t OnReceiveMouseInputPDU(CSsRole*, const uint8_t*, uint32_t) override { return ++handled, SS_OK; }
  uint32_t OnReceiveKeyFramePDU(CSsRole*, const uint8_t*, uint32_t, uint32_t) override { return ++handled, SS_OK; }
  uint32_t OnReceiveMouseMovePDU(CSsRole*, CSsSharerCursorMovePDUSignal*) override { return ++handled, SS_OK; }
};

std::vector<uint8_t> Wire(CSsSessionSignal* signal) {
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  CSsSessionSignal::HandleSerialize(signal, &stream);
  return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// A component that shares (kOwn), views kController and kOther and has
// granted control to kController.
class Front {
 public:
  Front() {
    api_ = SsQelApi();
    api_.Engine_Init = &BenchEngineInit;
    api_.Engine_SetMsgCallback = &BenchSetMsgCallback;
    SsSetQelEngineApi(&api_);
    ctrl_ = new CSsCtrl(&ops_);
    ComInitParam init;
    std::memset(&init, 0, sizeof(init));
    ctrl_->Initialize(&init);
    ctrl_->InitMyNodeId(1, kOwn);
    ctrl_->RegSink(&sink_, 0, 0);
    ctrl_->SH_Start_Share();
    View(kController);
    View(kOther);
    ctrl_->SH_SetUserRmoteControlPrivilege(kController, kOwn, 1);
  }
  ~Front() {
    ctrl_->Release();
    SsSetQelEngineApi(nullptr);
  }
  bool Send(uint64_t sender, const std::vector<uint8_t>& wire, uint8_t type, uint32_t expected) {
    return ctrl_->OnHandleSessionData(sender, 0, wire.data(), static_cast<uint32_t>(wire.size()), 0, type) ==
           expected;
  }
  uint64_t handled() const { return ops_.handled; }
  CSsCtrl* ctrl() { return ctrl_; }

 private:
  void View(uint64_t user_no) {
    uint8_t record[64] = {};
    std::memcpy(record + 8, &user_no, sizeof(user_no));
    ctrl_->SH_Recv_Start(record);
  }
  SsQelEngineApi api_;
  CountingRoleOps ops_;
  ss_testing::RecordingAsSink sink_;
  CSsCtrl* ctrl_ = nullptr;
};

std::vector<uint8_t> MouseWire() {
  CSsCoreMouseEventPDUSignal mouse;
  SsMouseEventEntry entries[2] = {{1, (50u << 16) | 100u, 0, 1, 0, 0}, {2, (51u << 16) | 101u, 0, 2, 0, 0}};
  mouse.Create(2, entries, true);
  mouse.SetPrefixUserNo(kController);
  return Wire(&mouse);
}

void BM_RouteControllerMouseInput(benchmark::State& state) {
  Front front;
  const std::vector<uint8_t> wire = MouseWire();
  audio_bench::RunPerPacket(state, "mouse input not routed",
                            [&] { return front.Send(kController, wire, SS_SIGNAL_MOUSE_EVENT, SS_OK); });
}
BENCHMARK(BM_RouteControllerMouseInput);

void BM_RefuseInputFromOther(benchmark::State& state) {
  Front front;
  const std::vector<uint8_t> wire = MouseWire();
  audio_bench::RunPerPacket(state, "input of a non-controller accepted",
                            [&] { return front.Send(kOther, wire, SS_SIGNAL_MOUSE_EVENT, SS_ERR_NULL_ARG); });
  if (front.handled() != 0) state.SkipWithError("a refused input reached a role");
}
BENCHMARK(BM_RefuseInputFromOther);

void BM_RouteKeyFrameRequest(benchmark::State& state) {
  Front front;
  CSsCoreKeyFramePDUSignal key_frame;
  const std::vector<uint8_t> wire = Wire(&key_frame);
  audio_bench::RunPerPacket(state, "key-frame request not routed",
                            [&] { return front.Send(kOther, wire, SS_SIGNAL_KEY_FRAME, SS_OK); });
}
BENCHMARK(BM_RouteKeyFrameRequest);

void BM_RouteCursorMove(benchmark::State& state) {
  Front front;
  SsCursorPos history[3] = {{1, 2, 0, 1, 0}, {3, 4, 0, 2, 0}, {5, 6, 0, 3, 0}};
  CSsSharerCursorMovePDUSignal move;
  move.Create(2, history);
  const std::vector<uint8_t> wire = Wire(&move);
  audio_bench::RunPerPacket(state, "cursor move not routed",
                            [&] { return front.Send(kController, wire, SS_SIGNAL_CURSOR_MOVE, SS_OK); });
}
BENCHMARK(BM_RouteCursorMove);

// The owner's annotation data (message 19) completed in place and checked
// against the header map, alternating data and header of one annotation.
void BM_AnnotMessageById(benchmark::State& state) {
  Front front;
  uint8_t data_msg[36] = {};
  uint8_t header_msg[36] = {};
  const uint32_t data_header[4] = {6, 1, 9, 42};
  const uint32_t head_header[4] = {7, 1, 9, 42};
  std::memcpy(data_msg + 4, data_header, sizeof(data_header));
  std::memcpy(header_msg + 4, head_header, sizeof(head_header));
  bool header = false;
  audio_bench::RunPerPacket(state, "annotation message not answered", [&] {
    header = !header;
    uint8_t* message = header ? header_msg : data_msg;
    return front.ctrl()->SH_ProcessAnnotMsgById(19, message, sizeof(data_msg)) == 440000002u;
  });
}
BENCHMARK(BM_AnnotMessageById);

// A granted viewer's pointer move turned into a mouse-event signal that
// repeats the last three events.
void BM_ControllerInputToSignal(benchmark::State& state) {
  CSsControllerIOS controller;
  controller.InitController();
  controller.Grant(kController);
  controller.SetOrigin(10, 20);
  uint16_t x = 100;
  audio_bench::RunPerPacket(state, "pointer move made no signal", [&] {
    CSsSessionSignal* signal = nullptr;
    SsKeyReleaseList keys = {};
    x = static_cast<uint16_t>(x == 900 ? 100 : x + 1);
    const uint64_t position = (static_cast<uint64_t>(300) << 16) | x;
    return controller.HandleRcUserInputMsg(SS_INPUT_MOVE, 0, position, 0, 0, &signal, &keys) == SS_OK &&
           signal != nullptr;
  });
}
BENCHMARK(BM_ControllerInputToSignal);

}  // namespace
