// System information of the engine: the application state (foreground,
// inactive, background) that slows the engine's threads in the background,
// and a few device facts. The state comes from the platform's application
// state notifications (platform/ui) unless a state was forced with
// SetAppState, which then holds for the rest of the process.
#ifndef VIDEO_ENGINE_SYSTEM_SYS_INFO_GET_WRAPPER_H
#define VIDEO_ENGINE_SYSTEM_SYS_INFO_GET_WRAPPER_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace oxe_engine {

// Application states.
constexpr uint8_t kAppStateActive = 0;
constexpr uint8_t kAppStateInactive = 1;
constexpr uint8_t kAppStateBackground = 2;

class SysInfoGetWrapper {
 public:
  // A new SysInfoGetIos, or null when it cannot be allocated. The
  // platform's application-state holder exists from this call on, so every
  // notification posted afterwards is reflected in GetAppState.
  static SysInfoGetWrapper* Create();

  virtual ~SysInfoGetWrapper() {}

  // Forces the state for the rest of the process; 0.
  virtual int32_t SetAppState(uint8_t state) = 0;
  // The forced state, or the platform's current one; 0.
  virtual int32_t GetAppState(uint8_t& state) = 0;
};

class SysInfoGetIos : public SysInfoGetWrapper {
 public:
  int32_t SetAppState(uint8_t state) override;
  int32_t GetAppState(uint8_t& state) override;

  // Drops a forced state (tests only: the engine never un-forces it).
  static void ResetForcedStateForTesting();
};

// The device's machine identifier (e.g. "iPhone16,1"), read once.
std::string GetDeviceMachineName();
// The operating-system version as a number (e.g. 17.4); 0 and false when
// it cannot be read.
bool GetIosSystemVersion(float& version);
// Processor cores the engine plans for (cached; 1 here).
int DetectNumberOfCores();
// 1: vector instructions are available (natively or emulated).
int DetectNeonSupport();
// Does nothing on this platform; 0.
int SetFileMode(const char* path, int mode);
// Opens `path` after resolving its directory to a canonical path; null for
// a path without directory, a directory that does not exist, or a result
// that does not fit 1024 bytes.
FILE* FopenRealPath(const char* path, const char* mode);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_SYS_INFO_GET_WRAPPER_H
