// Session data from other participants into the screen-share component:
// a component that shares (user 100), views users 200 and 300 and has
// granted control to 200 takes a run of PDUs. Each step: a sender byte
// (one of the known users, 0 or an unknown one), the packet type and a
// length, then that many bytes. Some steps grant or revoke control or stop
// viewing 300 instead, so the routing meets every map and controller state.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"

namespace {

int32_t FuzzEngineInit(OXE_V_INIT_PARAMS*) { return 0; }
int32_t FuzzSetMsgCallback(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }

constexpr uint64_t kUsers[] = {100, 200, 300, 0, 12345};

void StartViewing(CSsCtrl& ctrl, uint64_t user_no) {
  uint8_t record[64] = {};
  std::memcpy(record + 8, &user_no, sizeof(user_no));
  ctrl.SH_Recv_Start(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SsQelEngineApi api = [] {
    SsQelEngineApi table = SsQelApi();
    table.Engine_Init = &FuzzEngineInit;
    table.Engine_SetMsgCallback = &FuzzSetMsgCallback;
    return table;
  }();
  SsSetQelEngineApi(&api);
  ss_testing::FakeRoleOps ops;
  ss_testing::RecordingAsSink sink;
  CSsCtrl* ctrl = new CSsCtrl(&ops);
  ComInitParam init;
  std::memset(&init, 0, sizeof(init));
  ctrl->Initialize(&init);
  ctrl->InitMyNodeId(1, kUsers[0]);
  ctrl->RegSink(&sink, 0, 0);
  ctrl->SH_Start_Share();
  StartViewing(*ctrl, kUsers[1]);
  StartViewing(*ctrl, kUsers[2]);
  ctrl->SH_SetUserRmoteControlPrivilege(kUsers[1], kUsers[0], 1);

  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t who = data[pos];
    const uint8_t packet_type = data[pos + 1];
    const size_t length = data[pos + 2];
    pos += 3;
    const uint64_t sender = kUsers[who % 5];
    switch (who >> 5) {
      case 6:
        ctrl->SH_SetUserRmoteControlPrivilege(sender, kUsers[0], (who & 1) != 0 ? 1 : 0);
        continue;
      case 7:
        if ((who & 1) != 0) {
          ctrl->SH_Stop_Recv(kUsers[2], false);
        } else {
          StartViewing(*ctrl, kUsers[2]);
        }
        continue;
      default:
        break;
    }
    const size_t taken = length < size - pos ? length : size - pos;
    // A copy of exactly the bytes handed in, so an overread is caught.
    uint8_t* pdu = new uint8_t[taken != 0 ? taken : 1];
    if (taken != 0) std::memcpy(pdu, data + pos, taken);
    ctrl->OnHandleSessionData(sender, 0, taken != 0 ? pdu : nullptr, static_cast<uint32_t>(taken), 0, packet_type);
    delete[] pdu;
    pos += taken;
  }
  ctrl->UnInitialize();
  ctrl->Release();
  SsSetQelEngineApi(nullptr);
  return 0;
}
