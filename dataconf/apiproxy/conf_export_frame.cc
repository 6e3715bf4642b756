#include "dataconf/apiproxy/conf_export_frame.h"

#include <atomic>

namespace {

WujConfInitParam g_config = {};
std::atomic<uint64_t> g_last_handle{0};

}  // namespace

MC_Critical_Section& ConfExportLock() {
  // Never destroyed: an export may run while the process exits.
  static MC_Critical_Section* lock = new MC_Critical_Section();
  return *lock;
}

WujConfInitParam& ConfGlobalConfig() { return g_config; }

uint64_t ConfLastHandle() { return g_last_handle.load(std::memory_order_acquire); }

void ConfSetLastHandle(uint64_t handle) { g_last_handle.store(handle, std::memory_order_release); }
