// The screen share's engine message callback with engine-supplied payloads:
// the first byte picks the message (camera change, hardware-encoder error,
// decoded size change, IDR request, or an unknown id) and whether the
// payload is absent; the rest fills the engine's record for that message
// (names without terminators, any sizes, any error code). No "NC" engine
// runs, so relayed errors find no engine and must be freed, not leaked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/screenshare/ss_qel_adapter.h"

namespace {

int32_t Role(uint64_t, uint32_t, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const uint32_t kIds[] = {OXE_V_MSG_CAMERA_CHANGED, OXE_V_MSG_HARD_ENCODER_ERROR,
                                  OXE_V_MSG_DECODE_SIZE_CHANGED, OXE_V_MSG_IDR_REQUEST, 77};
  const uint8_t selector = data[0];
  const uint32_t id = kIds[selector % 5];
  // The engine always hands a whole record of the message's type.
  size_t recordSize = 0;
  switch (id) {
    case OXE_V_MSG_CAMERA_CHANGED: recordSize = sizeof(OXE_V_CAMERA_INFO); break;
    case OXE_V_MSG_HARD_ENCODER_ERROR: recordSize = sizeof(uint32_t); break;
    case OXE_V_MSG_DECODE_SIZE_CHANGED: recordSize = 3 * sizeof(uint32_t); break;
    default: recordSize = 0; break;
  }
  std::vector<uint8_t> record(recordSize);
  const size_t copy = size - 1 < recordSize ? size - 1 : recordSize;
  if (copy > 0) memcpy(record.data(), data + 1, copy);
  CSsQELAdapter* adapter = CSsQELAdapter::GetInstance();
  if (adapter == nullptr) return 0;
  if (adapter->m_pCameraInfo != nullptr && size > recordSize + 1) {
    // The shared camera's id from the tail, so matching ids occur.
    const size_t tail = size - recordSize - 1 < sizeof(adapter->m_pCameraInfo->szCameraID) - 1
                            ? size - recordSize - 1
                            : sizeof(adapter->m_pCameraInfo->szCameraID) - 1;
    memset(adapter->m_pCameraInfo->szCameraID, 0, sizeof(adapter->m_pCameraInfo->szCameraID));
    memcpy(adapter->m_pCameraInfo->szCameraID, data + 1 + recordSize, tail);
  }
  QELPARAM param{};
  if ((selector & 0x10) == 0) param.msgCallback = Role;
  const uint64_t user = (selector & 0x20) != 0 ? 0 : reinterpret_cast<uintptr_t>(&param);
  void* payload = (selector & 0x40) != 0 || record.empty() ? nullptr : record.data();
  QELMessageCallbackFun(user, id, payload);
  return 0;
}
