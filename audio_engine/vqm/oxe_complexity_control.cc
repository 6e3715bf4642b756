#include "audio_engine/vqm/oxe_complexity_control.h"

#include <mutex>
#include <new>

namespace {

// The second word has no reader; it is kept so the record has the shape the
// engine's reports describe.
struct ComplexityRecord {
  int32_t level;
  int32_t second;
};

std::mutex g_lock;
ComplexityRecord* g_record = nullptr;

}  // namespace

int32_t OXE_ComplexityControl_Create(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_record == nullptr) {
    g_record = new (std::nothrow) ComplexityRecord;
    if (g_record == nullptr) {
      return OXE_COMPLEXITY_ERR_NOMEM;
    }
  }
  g_record->level = OXE_COMPLEXITY_INITIAL_LEVEL;
  g_record->second = OXE_COMPLEXITY_INITIAL_LEVEL;
  return 0;
}

void OXE_ComplexityControl_Destroy(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  delete g_record;
  g_record = nullptr;
}

int32_t OXE_ComplexityControl_Get(int32_t* level) {
  if (level == nullptr) {
    return OXE_COMPLEXITY_ERR_NULL;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_record == nullptr) {
    return OXE_COMPLEXITY_ERR_NO_RECORD;
  }
  *level = g_record->level;
  return 0;
}
