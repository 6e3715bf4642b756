// A camera list a test sets, for the engine's device monitor: the engine's
// process thread reads it too, so a test keeps it for the process (a run
// may still hold it when the test ends).
#ifndef VIDEO_ENGINE_ENGINE_TESTS_OXE_LISTED_CAMERAS_H
#define VIDEO_ENGINE_ENGINE_TESTS_OXE_LISTED_CAMERAS_H

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "video_engine/video_capture/device_info_impl.h"

namespace oxe_engine_testing {

class ListedCameras : public oxe_engine::DeviceInfoImpl {
 public:
  ListedCameras() : DeviceInfoImpl(0) {}
  void Set(std::vector<std::string> ids) {
    std::lock_guard<std::mutex> hold(lock_);
    ids_ = std::move(ids);
  }
  uint32_t NumberOfDevices() override {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<uint32_t>(ids_.size());
  }
  int32_t GetDeviceName(uint32_t index, oxe_engine::CameraBasicInfo* info) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (index >= ids_.size()) return -1;
    snprintf(info->name, info->nameCapacity, "camera %s", ids_[index].c_str());
    snprintf(info->uniqueId, info->uniqueIdCapacity, "%s", ids_[index].c_str());
    return 0;
  }
  int32_t Init() override { return 0; }

 protected:
  int32_t CreateCapabilityMap(const char*) override { return -1; }

 private:
  std::mutex lock_;
  std::vector<std::string> ids_;
};

}  // namespace oxe_engine_testing

#endif  // VIDEO_ENGINE_ENGINE_TESTS_OXE_LISTED_CAMERAS_H
