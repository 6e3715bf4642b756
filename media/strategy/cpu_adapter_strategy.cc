/*
 * Holds one parameter set for video, one for sharing, and one callback with its user value.
 * Setting and getting copy whole structs, so a caller's struct need not outlive the call. Starting
 * and stopping touch none of this state, so a report depends only on a callback having been
 * registered before it.
 */
#include "media/strategy/cpu_adapter_strategy.h"

#include "media/common/media_log.h"
#include "media/common/media_utils.h"

namespace {
}  // namespace

CpuAdapterStrategy::~CpuAdapterStrategy() {
  MEDIA_LOG_FUNC("CpuAdapterStrategyStopCpuDect", kLogInfo, "Enter");
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategySetAdapterParams(uint32_t item,
                                                                const CpuAdapterParams* params) {
  if (params == nullptr) {
    return kCpuAdapterErr;
  }
  MEDIA_LOG(kLogInfo, "[CPU]Item:%d(0:video,1:share), bEnable:%u, levelbegin:%u, level1:%u, level2:%u",
            static_cast<int32_t>(item), params->bEnable, params->levelbegin, params->level1,
            params->level2);
  // An item such as 2 matches neither branch: nothing is stored and the answer is still 0. The
  // values are kept as given, without a range check.
  if (item == kCpuAdapterItemVideo) {
    m_video = *params;
  } else if (item == kCpuAdapterItemShare) {
    m_share = *params;
  }
  return kCpuAdapterOk;
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategyGetAdapterParams(uint32_t item,
                                                                CpuAdapterParams* out) const {
  if (out == nullptr) {
    return kCpuAdapterErr;
  }
  if (item == kCpuAdapterItemVideo) {
    *out = m_video;
  } else if (item == kCpuAdapterItemShare) {
    *out = m_share;
  }
  return kCpuAdapterOk;
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategyRegisterCallBack(void* user,
                                                                CpuAdapterCallback callback) {
  MEDIA_LOG(kLogInfo, "[CPU]pObjInstance:%u, callback:%u", Low16(user),
            Low16(reinterpret_cast<const void*>(callback)));
  // Tested before either field is written, so a refused call leaves the earlier callback paired
  // with its own user value.
  if (callback == nullptr) {
    MEDIA_LOG(kLogError, "[CPU]pfnCallBack is null");
    return kCpuAdapterErr;
  }
  m_user = user;
  m_callback = callback;
  return kCpuAdapterOk;
}

uint32_t CpuAdapterStrategy::CpuAdapterStrategyStartCpuDetct() { return kCpuAdapterOk; }

uint32_t CpuAdapterStrategy::CpuAdapterStrategyStopCpuDect() {
  MEDIA_LOG(kLogInfo, "Enter");
  return kCpuAdapterOk;
}

uint32_t CpuAdapterStrategy::ReportForTesting(uint32_t mediaType, uint32_t operation,
                                              uint16_t* level) {
  // The callback's own result is passed through. Before registration the answer is 1 and `level`
  // is not written.
  return m_callback != nullptr ? m_callback(m_user, mediaType, operation, level) : kCpuAdapterErr;
}
