// The owner's annotation messages by id into the screen-share component:
// a component with a session that shares (user 100) and views user 200
// takes a run of messages. Each step: the message id (picked from the ids
// the component handles and one it does not), a 16-bit length, then that
// many bytes (fewer at the end of the input). The component completes the
// message in place, so each one gets a buffer of exactly its length and
// the sanitizers catch any access past it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"

namespace {

int32_t AnnotFuzzEngineInit(OXE_V_INIT_PARAMS*) { return 0; }
int32_t AnnotFuzzSetMsgCallback(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }

constexpr uint32_t kMsgIds[] = {6, 7, 15, 17, 18, 19, 3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SsQelEngineApi api = [] {
    SsQelEngineApi table = SsQelApi();
    table.Engine_Init = &AnnotFuzzEngineInit;
    table.Engine_SetMsgCallback = &AnnotFuzzSetMsgCallback;
    return table;
  }();
  SsSetQelEngineApi(&api);
  ss_testing::FakeRoleOps ops;
  ss_testing::RecordingAsSink sink;
  CSsCtrl* ctrl = new CSsCtrl(&ops);
  ComInitParam init;
  std::memset(&init, 0, sizeof(init));
  init.dev_type = SS_DEVICE_TYPE_KORVIX;
  init.korvix_annotation_method = SS_KORVIX_ANNOT_METHOD_HUB;
  ctrl->Initialize(&init);
  ctrl->AttachNodeInfo(nullptr, 1);
  ctrl->InitMyNodeId(1, 100);
  ctrl->RegSink(&sink, 0, 0);
  ctrl->SH_Start_Share();
  uint8_t record[64] = {};
  const uint64_t viewed = 200;
  std::memcpy(record + 8, &viewed, sizeof(viewed));
  ctrl->SH_Recv_Start(record);

  size_t pos = 0;
  while (pos + 3 <= size) {
    const uint32_t msg_id = kMsgIds[data[pos] % (sizeof(kMsgIds) / sizeof(kMsgIds[0]))];
    size_t length = static_cast<size_t>(data[pos + 1]) | (static_cast<size_t>(data[pos + 2]) << 8);
    pos += 3;
    if (length > size - pos) length = size - pos;
    std::vector<uint8_t> message(data + pos, data + pos + length);
    pos += length;
    ctrl->SH_ProcessAnnotMsgById(msg_id, message.empty() ? nullptr : message.data(),
                                 static_cast<uint32_t>(message.size()));
    if ((data[pos - length - 3] & 0x80) != 0) ctrl->SH_ShareStartNotify();
  }
  ctrl->Release();
  SsSetQelEngineApi(nullptr);
  return 0;
}
