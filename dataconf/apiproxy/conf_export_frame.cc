/*
 * Keeps the exports' shared state: one configuration and last handle per process, one surface list
 * per thread.
 */
#include "dataconf/apiproxy/conf_export_frame.h"

#include <atomic>

namespace {

WujConfInitParam g_config = {};
std::atomic<uint64_t> g_last_handle{0};

}  // namespace

std::vector<ConfHeldSurface>& ConfHeldSurfaces() {
  // Thread exit destroys the list, dropping any proxy references still in it.
  thread_local std::vector<ConfHeldSurface> held;
  return held;
}

WujConfInitParam& ConfGlobalConfig() { return g_config; }

uint64_t ConfLastHandle() { return g_last_handle.load(std::memory_order_acquire); }

void ConfSetLastHandle(uint64_t handle) { g_last_handle.store(handle, std::memory_order_release); }
