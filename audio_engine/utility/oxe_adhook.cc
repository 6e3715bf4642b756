#include "audio_engine/utility/oxe_adhook.h"

#include <string.h>

#include <atomic>
#include <type_traits>

#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"
#include "support/thread/callback_slot.h"

static_assert(sizeof(OXE_ADHookData) == 80, "the hook record is 80 bytes");

namespace {

constexpr size_t kAdhPathMax = 219;
constexpr size_t kAdhCodecNameMax = 15;
constexpr int32_t kAdhChannelOnlyIds[] = {6, 7, 8};

// A hook is called with no lock held: the engine's threads call hooks from
// inside their own locks and the application calls the engine again from a
// hook (a received packet, a close), so a lock held around the call would
// order itself against every lock those calls take. The slot still makes a
// removal wait for a call of the removed hook in flight on another thread
// (what the hook uses may be freed once the removal returned); a removal
// from inside the hook itself does not wait for itself.
struct AdhEntry {
  std::atomic<int32_t> id{0};
  rtc_thread::CallbackSlot<std::remove_pointer_t<OXE_ADHookFunc>, void*> slot;
};

struct AdhCodecInfo {
  char name[kAdhCodecNameMax + 1];
  int32_t value;
};

AdhEntry g_adhTable[OXE_ADHOOK_CHANNELS][OXE_ADHOOK_MAX_ID + 1];
AdhCodecInfo g_adhCodec[OXE_ADHOOK_CHANNELS][2];
char g_adhPath[kAdhPathMax + 1];
// Made with the table (Init answers 2 without them); no hook call holds
// either (AdhEntry).
std::atomic<OXE_OS_CriticalSection*> g_adhLock{nullptr};
std::atomic<OXE_OS_CriticalSection*> g_adhTraceLock{nullptr};

uint32_t AdhRow(uint32_t channel, int32_t id) { return id <= OXE_ADHOOK_GLOBAL_IDS ? 0 : channel; }

void AdhClear(AdhEntry* entry) {
  entry->id.store(0);
  entry->slot.Set(nullptr, nullptr);
}

int32_t AdhRateOf(int32_t rate) {
  switch (rate) {
    case 8000:
    case 11025:
    case 16000:
    case 24000:
    case 44100:
    case 48000:
      return rate;
    default:
      return 0;
  }
}

}  // namespace

int32_t OXE_ADHook_Init(const char* path) {
  for (auto& row : g_adhTable) {
    for (AdhEntry& entry : row) AdhClear(&entry);
  }
  memset(g_adhCodec, 0, sizeof(g_adhCodec));
  int32_t result = OXE_ADHOOK_OK;
  const size_t length = path != nullptr ? strnlen(path, kAdhPathMax + 1) : 0;
  if (length >= 1 && length <= kAdhPathMax) {
    memcpy(g_adhPath, path, length);
    g_adhPath[length] = '\0';
  } else {
    g_adhPath[0] = '\0';
    result = OXE_ADHOOK_ERR_PARAM;
  }
  if (g_adhLock.load() == nullptr) g_adhLock.store(OXE_OS_CriticalSection_Create());
  if (g_adhTraceLock.load() == nullptr) g_adhTraceLock.store(OXE_OS_CriticalSection_Create());
  if (g_adhLock.load() == nullptr || g_adhTraceLock.load() == nullptr) return OXE_ADHOOK_ERR_LOCK;
  return result;
}

void OXE_ADHook_UnInit(void) {
  OXE_OS_CriticalSection_Destroy(g_adhLock.exchange(nullptr));
  OXE_OS_CriticalSection_Destroy(g_adhTraceLock.exchange(nullptr));
}

int32_t OXE_ADHook_Register(uint32_t channel, int32_t id, OXE_ADHookFunc function, void* user) {
  if (id <= 0 || id > OXE_ADHOOK_MAX_ID || function == nullptr ||
      channel >= OXE_ADHOOK_CHANNELS) {
    return OXE_ADHOOK_ERR_PARAM;
  }
  AdhEntry& entry = g_adhTable[AdhRow(channel, id)][id];
  entry.slot.Set(function, user);
  entry.id.store(id);
  return OXE_ADHOOK_OK;
}

int32_t OXE_ADHook_UnRegister(uint32_t channel, int32_t id) {
  if (id <= 0 || id > OXE_ADHOOK_MAX_ID || channel >= OXE_ADHOOK_CHANNELS) {
    return OXE_ADHOOK_ERR_PARAM;
  }
  AdhClear(&g_adhTable[AdhRow(channel, id)][id]);
  return OXE_ADHOOK_OK;
}

void OXE_ADHook_ChannelClear(uint32_t channel, int32_t keepOthers) {
  if (keepOthers != 0 && channel < OXE_ADHOOK_CHANNELS) {
    if (channel == 0) {
      for (int32_t id : kAdhChannelOnlyIds) AdhClear(&g_adhTable[0][id]);
    } else {
      for (AdhEntry& entry : g_adhTable[channel]) AdhClear(&entry);
    }
    return;
  }
  for (auto& row : g_adhTable) {
    for (AdhEntry& entry : row) AdhClear(&entry);
  }
}

void OXE_ADHook_SetDefaultPathCheck(void) {}

int32_t OXE_ADHook_IsSet(uint32_t channel, int32_t id) {
  if (channel >= OXE_ADHOOK_CHANNELS || id <= 0 || id > OXE_ADHOOK_MAX_ID) return 0;
  return g_adhTable[AdhRow(channel, id)][id].id.load(std::memory_order_acquire) == id ? 1 : 0;
}

void OXE_ADHook_Trace(uint32_t channel, int32_t id, const int16_t* data, int32_t samples,
                      int32_t rate, int32_t channels) {
  if (channel >= OXE_ADHOOK_CHANNELS || id <= 0 || id > OXE_ADHOOK_MAX_ID) return;
  AdhEntry& entry = g_adhTable[AdhRow(channel, id)][id];
  if (entry.id.load(std::memory_order_acquire) != id) return;
  entry.slot.Call([&](OXE_ADHookFunc function, void* user) {
    OXE_ADHookData record;
    memset(&record, 0, sizeof(record));
    record.iHookId = id;
    record.pUser = user;
    record.iSampleRate = AdhRateOf(rate);
    record.iLayout = 0;
    record.iSamples = samples * (channels > 1 ? channels : 1);
    // Hook points pass live frames; a hook may change the samples in place.
    record.pData = const_cast<int16_t*>(data);
    record.iLength = record.iSamples * 2;
    record.iLength2 = record.iLength;
    const uint32_t start = OXE_OS_GetTickMs();
    function(&record);
    const uint32_t used = OXE_OS_GetTickMs() - start;
    if (used > static_cast<uint32_t>(OXE_ADHOOK_SLOW_MS)) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_INFO,
              "[WARNING]OXE_ADHook_Trace Hook process enHookId %d cost time exceed %dms: %d(ms) used",
              id, OXE_ADHOOK_SLOW_MS, static_cast<int32_t>(used));
    }
  });
}

void OXE_ADHook_Trace2(uint32_t channel, int32_t id, uint8_t* payload, int32_t* length,
                       int32_t capacity) {
  if ((id != OXE_ADHOOK_ENCODE_OUT && id != OXE_ADHOOK_DECODE_IN) ||
      channel >= OXE_ADHOOK_CHANNELS || payload == nullptr || length == nullptr) {
    return;
  }
  AdhEntry& entry = g_adhTable[channel][id];
  if (entry.id.load(std::memory_order_acquire) != id) return;
  entry.slot.Call([&](OXE_ADHookFunc function, void* user) {
    OXE_ADHookData record;
    memset(&record, 0, sizeof(record));
    record.iHookId = id;
    record.pUser = user;
    record.pData = payload;
    record.iLength = *length;
    record.iLength2 = capacity;
    function(&record);
    // A length past the buffer would make the stream send or decode bytes
    // that are not there: such an answer is refused and the payload kept as
    // it was.
    if (record.iLength < 0 || record.iLength > capacity) {
      OXE_LOG(OXE_LOG_MEDIAENGINE, OXE_LOG_ERR,
              "OXE_ADHook_Trace2 enHookId %d length %d refused, capacity %d", id, record.iLength,
              capacity);
      return;
    }
    *length = record.iLength;
  });
}

void OXE_ADHook_Trace2_WriteCodecInfo(uint32_t channel, int32_t id, const char* name,
                                      int32_t value) {
  if (channel >= OXE_ADHOOK_CHANNELS || name == nullptr ||
      (id != OXE_ADHOOK_ENCODE_OUT && id != OXE_ADHOOK_DECODE_IN)) {
    return;
  }
  AdhCodecInfo& info = g_adhCodec[channel][id - OXE_ADHOOK_ENCODE_OUT];
  const size_t length = strnlen(name, kAdhCodecNameMax);
  memcpy(info.name, name, length);
  info.name[length] = '\0';
  info.value = value;
}
