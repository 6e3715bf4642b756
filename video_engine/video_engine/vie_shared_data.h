// What every interface object of one engine instance shares: the instance
// id, the API lock, the initialised flag, the number of processor cores,
// the three managers (channels, inputs, renders), the module process thread,
// the device monitor (a module of that thread, reading the cameras of its
// own device information) and the last error.
//
// The fields are set at construction and read without locks afterwards.
// The last error is one word shared by all interface calls: concurrent
// calls may overwrite each other's code, and reading it resets it, so each
// error is reported once.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_SHARED_DATA_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_SHARED_DATA_H

#include <atomic>
#include <cstdint>

namespace oxe_engine {

class CriticalSectionWrapper;
class DeviceInfoImpl;
class DeviceMonitorImpl;
class ProcessThread;
class ViEChannelManager;
class ViEInputManager;
class ViERenderManager;

class ViESharedData {
 public:
  ViESharedData();
  virtual ~ViESharedData();
  ViESharedData(const ViESharedData&) = delete;
  ViESharedData& operator=(const ViESharedData&) = delete;

  bool Initialized() const { return initialized_.load() != 0; }
  int32_t SetInitialized();
  void SetLastError(int32_t error) const { last_error_.store(error); }
  // The stored code, then 0.
  int32_t LastErrorInternal() const { return last_error_.exchange(0); }
  int32_t instance_id() const { return instance_id_; }
  int32_t NumberOfCores() const { return number_of_cores_; }
  // Null only when the engine could not build its managers (see Complete).
  //
  // Lock order of the three managers, kept by every operation that holds
  // more than one (their scoped accesses and their own locks alike): the
  // input manager, then the channel manager, then the render manager
  // (its instance lock, then its list lock). A capture's frames reach
  // encoders and renderers, so a lookup that may find either a capturer
  // or a channel looks among the captures first; the render manager is
  // last because its removals wait for every scoped user to leave.
  ViEChannelManager* channel_manager() { return channel_manager_; }
  ViEInputManager* input_manager() { return input_manager_; }
  ViERenderManager* render_manager() { return render_manager_; }
  ProcessThread* module_process_thread() { return module_process_thread_; }
  // The camera-change callback is registered here.
  DeviceMonitorImpl* device_monitor() { return device_monitor_; }
  CriticalSectionWrapper* api_critsect() { return api_critsect_; }
  // Whether construction built everything the engine needs.
  bool Complete() const;

 private:
  const int32_t instance_id_;
  CriticalSectionWrapper* api_critsect_;
  std::atomic<int32_t> initialized_{0};
  const int32_t number_of_cores_;
  ViEChannelManager* channel_manager_;
  ViEInputManager* input_manager_;
  ViERenderManager* render_manager_;
  ProcessThread* module_process_thread_;
  DeviceMonitorImpl* device_monitor_;
  DeviceInfoImpl* device_info_ = nullptr;
  mutable std::atomic<int32_t> last_error_{0};
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_SHARED_DATA_H
