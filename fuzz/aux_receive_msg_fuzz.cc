// The aux manager's conference message callback over arbitrary messages:
// the id (one of the ids it acts on, or any 32-bit value), both values and
// data of any length, which the conference's components build from what
// they received. The data sits in a block of exactly its length, so a read
// past it is caught; every event block handed to the application is freed
// by the application's callback, so a block made twice or never handed on
// shows as a leak. A stand-in aux media session takes the session steps.
//
// Input: selector (1 byte: below the table's size picks that id, otherwise
// the next 4 bytes are the id), flags (1 byte: bit 0 marks the local share
// started), value1 (4 bytes), value2 (8 bytes), then the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_media_aux.h"

namespace {

const uint32_t kIds[] = {2111, 2112, 2115, 2118, 2121, 2122, 2123, 2127, 2128, 2129, 2131, 2132, 2133, 2155,
                         2156, 2168, 2169, 2170, 2171, 2172, 2173, 2174, 2175, 2176, 2177, 2178, 2179, 2180,
                         2805, 2806, 2808, 2907, 2908, 3001, 3003, 3004, 3005, 3006, 3007, 3008, 5000};
constexpr uint64_t kHandle = 4242;

void FreeEventBlock(uintptr_t, const MEDIA_EVENT* event) {
  if (event == nullptr || event->eventId != MEDIA_EVENT_AUX_NOTIFY || event->data == nullptr) return;
  const MEDIA_AUX_EVENT_INFO* info = static_cast<const MEDIA_AUX_EVENT_INFO*>(event->data);
  if (info->payload != nullptr && info->payloadLength > 0) {
    // Reading the last byte lets the sanitizers see a length past the block.
    volatile uint8_t last = static_cast<const uint8_t*>(info->payload)[info->payloadLength - 1];
    (void)last;
  }
  free(info->payload);
}

// The session leaves the registry before the registry itself goes at exit.
void Teardown() { CMediaAux::DeleteMediaObject(CRTCAuxManager::GetInstance()->m_streamSessionId.load()); }

CRTCAuxManager* Setup() {
  MEDIA_SetCallback(&FreeEventBlock, 0);
  CMediaAux::SetFactoryForTesting([](uint32_t id) { return new CMediaAux(id); });
  uint32_t id = 0;
  CMediaAux::CreateMediaObject(&id);
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  manager->m_streamSessionId.store(id);
  manager->m_confHandle.store(kHandle);
  atexit(Teardown);
  return manager;
}

template <typename T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof(T) ? size : sizeof(T);
  memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CRTCAuxManager* manager = Setup();
  const uint8_t selector = Take<uint8_t>(data, size);
  const uint32_t id = selector < sizeof(kIds) / sizeof(kIds[0]) ? kIds[selector] : Take<uint32_t>(data, size);
  const uint8_t flags = Take<uint8_t>(data, size);
  const int32_t value1 = Take<int32_t>(data, size);
  const uint64_t value2 = Take<uint64_t>(data, size);
  manager->m_shareStarted.store(flags & 1u);
  std::vector<uint8_t> exact(data, data + size);
  exact.shrink_to_fit();
  manager->ReceiveMsg(kHandle, id, value1, value2, exact.empty() ? nullptr : exact.data(),
                      static_cast<uint32_t>(exact.size()));
  return 0;
}
