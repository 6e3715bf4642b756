// The capture manager the proxy's capture view uses: the CapMgr_ functions,
// or the one a test put in their place.
#include <atomic>

#include "dataconf/apiproxy/capture_mgr_api.h"

namespace {

class CapMgrFunctions : public ICaptureMgr {
 public:
  void GenerateMonitor(uint32_t width, uint32_t height, uint32_t bit_count) override {
    CapMgr_GenerateMonitor(width, height, bit_count);
  }
  void DestroyMonitor() override { CapMgr_DestroyMonitor(); }
  void UpdateScreenBuffer(uint32_t capture_index, const void* data, uint32_t length) override {
    CapMgr_UpdateScreenBuffer(capture_index, data, length);
  }
};

CapMgrFunctions g_functions;
std::atomic<ICaptureMgr*> g_capture_mgr{nullptr};

}  // namespace

ICaptureMgr& ConfCaptureMgr() {
  ICaptureMgr* mgr = g_capture_mgr.load(std::memory_order_acquire);
  return mgr != nullptr ? *mgr : g_functions;
}

void SetConfCaptureMgr(ICaptureMgr* mgr) { g_capture_mgr.store(mgr, std::memory_order_release); }
