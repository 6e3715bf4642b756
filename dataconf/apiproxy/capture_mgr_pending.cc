// The screen-share capture manager is not built yet: these answer as a
// capture manager without a monitor manager does, so the conference's
// capture view runs and logs but no monitor exists and no buffer is taken.
// The screen-share media subsystem replaces this file.
#include "dataconf/apiproxy/capture_mgr_api.h"

#include "dataconf/mcs/mc_log.h"

void CapMgr_GenerateMonitor(uint32_t width, uint32_t height, uint32_t bit_count) {
  MC_LOG(MC_LOG_INFO) << "[TCSC]" << "CAPTURE_MANAGER_API GenerateMonitor width:" << width << ", height:" << height
                      << ", bitCount:" << bit_count;
  MC_LOG(MC_LOG_ERROR) << "[TCSC]" << "CAPTURE_MANAGER_API GenerateMonitor, monitorManager is nullptr";
}

void CapMgr_DestroyMonitor() {
  MC_LOG(MC_LOG_INFO) << "[TCSC]" << "CAPTURE_MANAGER_API DestroyMonitor...";
  MC_LOG(MC_LOG_ERROR) << "[TCSC]" << "CAPTURE_MANAGER_API DestroyMonitor, monitorManager is nullptr";
}

void CapMgr_UpdateScreenBuffer(uint32_t capture_index, const void* data, uint32_t length) {
  (void)data;
  MC_LOG(MC_LOG_DEBUG) << "[TCSC]" << "CAPTURE_MANAGER_API UpdateScreenBuffer  capture index: " << capture_index
                       << ", len: " << length;
}
