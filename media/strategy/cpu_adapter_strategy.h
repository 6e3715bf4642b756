// CPU adaptation of the send side.
//
// When the device's CPU is overloaded the send side encodes less, and more
// again when the load falls: camera video moves between resolution levels
// built from the data-rate table, a shared screen or document changes its
// frame rate. `CpuAdapterStrategy` keeps the adaptation parameters for video
// and for sharing and the callback through which a CPU measurement reports;
// the send strategy keeps the level table and applies the results
// (svc_strategy_up_cpu.cc). This platform has no CPU measurement: starting
// and stopping it do nothing, and video results come from the application
// through StrategyCpuAutoControl.
//
// Not thread-safe on its own: the owning send strategy serialises access.
#ifndef MEDIA_STRATEGY_CPU_ADAPTER_STRATEGY_H
#define MEDIA_STRATEGY_CPU_ADAPTER_STRATEGY_H

#include <cstdint>

constexpr uint32_t kCpuAdapterItemVideo = 0;
constexpr uint32_t kCpuAdapterItemShare = 1;
// Operations a measurement reports; anything else is a fall.
constexpr uint32_t kCpuOperationRise = 1;
constexpr uint32_t kCpuResultRise = 1;
constexpr uint32_t kCpuResultRiseToMax = 2;
constexpr uint32_t kCpuResultFall = 0xFFFFFFFFu;

constexpr uint32_t kCpuAdapterOk = 0;
constexpr uint32_t kCpuAdapterErr = 1;

struct CpuAdapterParams {
  uint32_t bEnable;
  uint16_t levelbegin;
  uint16_t level2;
  uint16_t level1;
};

// (user value, media type 0 video / 1 share, operation, out level).
typedef uint32_t (*CpuAdapterCallback)(void* user, uint32_t mediaType, uint32_t operation,
                                       uint16_t* level);

class CpuAdapterStrategy {
 public:
  CpuAdapterStrategy() = default;
  ~CpuAdapterStrategy();

  // Stores the set of `item`; other items are ignored. 1 for null.
  uint32_t CpuAdapterStrategySetAdapterParams(uint32_t item, const CpuAdapterParams* params);
  // Copies the stored set of `item` out. 1 for null; other items 0 untouched.
  uint32_t CpuAdapterStrategyGetAdapterParams(uint32_t item, CpuAdapterParams* out) const;
  // 1 for a null callback.
  uint32_t CpuAdapterStrategyRegisterCallBack(void* user, CpuAdapterCallback callback);
  // The measurement does not run on this platform: both answer 0.
  uint32_t CpuAdapterStrategyStartCpuDetct();
  uint32_t CpuAdapterStrategyStopCpuDect();

  // What a measurement would call (tests): the registered callback, or 1.
  uint32_t ReportForTesting(uint32_t mediaType, uint32_t operation, uint16_t* level);

 private:
  void* m_user = nullptr;
  CpuAdapterCallback m_callback = nullptr;
  CpuAdapterParams m_video{};
  CpuAdapterParams m_share{};
};

#endif  // MEDIA_STRATEGY_CPU_ADAPTER_STRATEGY_H
