#include "video_engine/system/sys_info_get_wrapper.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <new>

#include "platform/os/device_profile.h"
#include "platform/ui/device_state_manager.h"
#include "video_engine/system/system_errors.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {
namespace {

// Forced application state, process-wide: once set it holds.
std::atomic<uint8_t> g_forced_state{0};
std::atomic<bool> g_forced{false};

constexpr size_t kRealPathBufferSize = 1024;

}  // namespace

SysInfoGetWrapper* SysInfoGetWrapper::Create() {
  // The platform's state holder follows the application's notifications
  // only from its creation on: made now, it sees a move to the background
  // posted before this object's first question.
  platform::ui::DeviceStateManager::SharedManager();
  return new (std::nothrow) SysInfoGetIos();
}

int32_t SysInfoGetIos::SetAppState(uint8_t state) {
  g_forced_state.store(state);
  g_forced.store(true);
  return kSysOk;
}

int32_t SysInfoGetIos::GetAppState(uint8_t& state) {
  if (g_forced.load()) {
    state = g_forced_state.load();
  } else {
    state = static_cast<uint8_t>(
        platform::ui::DeviceStateManager::SharedManager()->GetAppState());
  }
  return kSysOk;
}

void SysInfoGetIos::ResetForcedStateForTesting() {
  g_forced.store(false);
  g_forced_state.store(0);
}

std::string GetDeviceMachineName() {
  static const std::string* const machine =
      new std::string(platform::CurrentDeviceProfile().machine);
  return *machine;
}

bool GetIosSystemVersion(float& version) {
  const std::string text = platform::CurrentDeviceProfile().system_version;
  char* end = nullptr;
  version = strtof(text.c_str(), &end);
  if (end == text.c_str()) {
    version = 0.0f;
    return false;
  }
  return true;
}

int DetectNumberOfCores() {
  static std::once_flag once;
  static int cores = 0;
  std::call_once(once, [] {
    // The engine plans its work for one core: there is no source of the
    // count on the device it was written for.
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, -1,
               "No function to get number of cores");
    cores = 1;
  });
  return cores;
}

int DetectNeonSupport() { return 1; }

int SetFileMode(const char* /*path*/, int /*mode*/) { return kSysOk; }

FILE* FopenRealPath(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    return nullptr;
  }
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    return nullptr;
  }
  const size_t dir_length = static_cast<size_t>(slash - path) + 1;
  if (dir_length >= kRealPathBufferSize) {
    return nullptr;
  }
  char directory[kRealPathBufferSize];
  memcpy(directory, path, dir_length);
  directory[dir_length] = '\0';
  // realpath needs PATH_MAX bytes; the result is held to 1024 below.
  char canonical[PATH_MAX > kRealPathBufferSize ? PATH_MAX
                                                : kRealPathBufferSize];
  if (realpath(directory, canonical) == nullptr) {
    return nullptr;
  }
  size_t length = strlen(canonical);
  const char* file_name = slash + 1;
  const bool needs_slash = length == 0 || canonical[length - 1] != '/';
  const size_t total = length + (needs_slash ? 1 : 0) + strlen(file_name);
  if (total >= kRealPathBufferSize) {
    return nullptr;
  }
  if (needs_slash) {
    canonical[length++] = '/';
    canonical[length] = '\0';
  }
  memcpy(canonical + length, file_name, strlen(file_name) + 1);
  return fopen(canonical, mode);
}

}  // namespace oxe_engine
