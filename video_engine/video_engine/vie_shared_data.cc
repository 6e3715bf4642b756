/*
 * Builds and tears down the objects one engine instance shares: the API lock, the managers, the
 * process thread and the device monitor. The thread is started and the monitor registered only if
 * all of them were created, so the owner must check Complete after construction. Destruction
 * removes the thread's users before the thread itself.
 */
#include "video_engine/video_engine/vie_shared_data.h"

#include <new>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_capture/device_driver/video_capture_device_info_ios.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_engine/vie_render_manager.h"

namespace oxe_engine {

namespace {
std::atomic<int32_t> g_shared_data_instances{0};
}  // namespace

// Members are initialised in declaration order, so the instance id and core count are ready before
// the managers that take them. fetch_add returns the old value: the first instance gets 0 + 1 = 1,
// the next 2, and ids are not reused.
ViESharedData::ViESharedData()
    : instance_id_(g_shared_data_instances.fetch_add(1) + 1),
      api_critsect_(CriticalSectionWrapper::Create()),
      number_of_cores_(DetectNumberOfCores()),
      channel_manager_(ViEChannelManager::Create(instance_id_, number_of_cores_)),
      input_manager_(new (std::nothrow) ViEInputManager(instance_id_)),
      render_manager_(new (std::nothrow) ViERenderManager(instance_id_)),
      module_process_thread_(ProcessThread::CreateProcessThread()),
      device_monitor_(new (std::nothrow) DeviceMonitorImpl(instance_id_)) {
  if (Complete()) {
    channel_manager_->SetModuleProcessThread(module_process_thread_);
    input_manager_->SetModuleProcessThread(module_process_thread_);
    module_process_thread_->Start();
    device_info_ = CreateDeviceInfo(-1);
    // The monitor gets its device information before it is registered, so the thread does not run
    // it without.
    device_monitor_->SetDeviceInfo(device_info_);
    // A failed registration is only traced: the engine stays complete, but the monitor is not
    // served by the thread.
    if (module_process_thread_->RegisterModule(device_monitor_) == -1) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, ViETraceId(instance_id_),
                 "_moduleProcessThreadPtr->RegisterModule(_deviceMonitor) has some wrong!");
    }
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id_), "ViESharedData");
}

ViESharedData::~ViESharedData() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id_), "~ViESharedData");
  // The managers delete every capturer, channel and render still open
  // before the thread that serves them stops.
  delete input_manager_;
  delete channel_manager_;
  delete render_manager_;
  // The monitor leaves the thread (which waits for a run in flight) before
  // it and its device information go.
  if (module_process_thread_ != nullptr && device_monitor_ != nullptr) {
    module_process_thread_->DeRegisterModule(device_monitor_);
  }
  delete device_monitor_;
  // Destroyed after the monitor, which was given this pointer.
  if (device_info_ != nullptr) DestroyDeviceInfo(device_info_);
  if (module_process_thread_ != nullptr) {
    module_process_thread_->Stop();
    ProcessThread::DestroyProcessThread(module_process_thread_);
  }
  delete api_critsect_;
}

int32_t ViESharedData::SetInitialized() {
  initialized_.store(1);
  return 0;
}

// The device information is not checked, so an engine whose CreateDeviceInfo returned null still
// counts as complete.
bool ViESharedData::Complete() const {
  return api_critsect_ != nullptr && channel_manager_ != nullptr && input_manager_ != nullptr &&
         render_manager_ != nullptr && module_process_thread_ != nullptr &&
         device_monitor_ != nullptr;
}

}  // namespace oxe_engine
