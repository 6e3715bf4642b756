// CPU adaptation of the send strategy: the camera's resolution levels and the
// shared data's frame rate.
#include <atomic>

#include "media/common/media_log.h"
#include "media/strategy/svc_strategy_up.h"

namespace {

constexpr uint16_t kCpuShareLevel2 = 3;
constexpr uint16_t kCpuShareLevel1 = 1;
// Upper limits for the video item's level2 and level1; a table with fewer levels lowers them to
// its size.
constexpr uint16_t kCpuVideoLevel2Cap = 3;
constexpr uint16_t kCpuVideoLevel1Cap = 2;
// Levels below this height are never chosen by a fall.
constexpr uint16_t kCpuMinHeight = 360;
constexpr uint32_t kCpuShareMinFrameRate = 1;
// At this rate or below a fall goes straight to the minimum: 4 becomes 2, but 3 becomes 1.
constexpr uint32_t kCpuShareHalveAbove = 3;

// One reporter for the whole process, atomic because it can be set while a session loads it.
std::atomic<SvcCpuTrackReporter> g_cpuTrackReporter{nullptr};

uint16_t Cap(uint16_t value, uint16_t cap) { return value < cap ? value : cap; }

}  // namespace

void SvcStrategySetCpuTrackReporter(SvcCpuTrackReporter reporter) { g_cpuTrackReporter = reporter; }

// Detection is started first, then the callback is registered with `this` as user data. The
// callback casts that pointer back, so the object must outlive the registration.
uint32_t CRTCSvcStrategyUp::SvcStrategyCPUStart() {
  if (m_cpuAdapterStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_cpuAdapterStrategy is null.");
    return kCpuAdapterErr;
  }
  if (m_cpuAdapterStrategy->CpuAdapterStrategyStartCpuDetct() != kCpuAdapterOk) {
    MEDIA_LOG(kLogError, "CpuAdapterStrategyStartCpuDetct fail");
    return kCpuAdapterErr;
  }
  if (m_cpuAdapterStrategy->CpuAdapterStrategyRegisterCallBack(
          this, SvcStrategyUpdataMaxUpStreamByCpuAdapterCb) != kCpuAdapterOk) {
    MEDIA_LOG(kLogError, "CpuAdapterStrategyRegisterCallBack fail !");
    return kCpuAdapterErr;
  }
  MEDIA_LOG(kLogInfo, "SvcStrategyCPUStart OK");
  return kCpuAdapterOk;
}

uint32_t CRTCSvcStrategyUp::SvcStrategyCPUStop() {
  if (m_cpuAdapterStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_cpuAdapterStrategy is null.");
    return kCpuAdapterErr;
  }
  if (m_cpuAdapterStrategy->CpuAdapterStrategyStopCpuDect() != kCpuAdapterOk) {
    MEDIA_LOG(kLogError, "CpuAdapterStrategyStopCpuDect fail");
    return kCpuAdapterErr;
  }
  MEDIA_LOG(kLogInfo, "SvcStrategyCPUStop OK");
  return kCpuAdapterOk;
}

// Builds the levels from the video config table, counting from 1 at the smallest: classes of
// 1080p, 720p and 360p become levels 3, 2 and 1. The current level starts at the top. On an error
// return the previous table stays in place.
void CRTCSvcStrategyUp::SvcStrategyGetVideoCpuAdapterTable() {
  uint32_t rowCount = 0;
  const SvcDatarateRow* rows = SvcStrategyGetVideoResolutionConfigTable(&rowCount, nullptr);
  if (rows == nullptr || rowCount == 0) {
    MEDIA_LOG(kLogError, "[CPU]svc resolution config table is not set!");
    return;
  }
  // The first row of each resolution class, largest first.
  SvcCpuLevelTable::Level found[kSvcMaxCpuLevels]{};
  uint16_t n = 0;
  // With more classes than kSvcMaxCpuLevels, the smallest ones are left out.
  for (uint32_t i = 0; i < rowCount && n < kSvcMaxCpuLevels; ++i) {
    const SvcDatarateRow& row = rows[i];
    if (row.width == 0 && row.height == 0) {
      break;
    }
    // Looks at the previous row alone, so the rows of a class must stand together; a class split
    // in two would yield two levels.
    if (i > 0 && row.resolutionClass == rows[i - 1].resolutionClass) {
      continue;
    }
    found[n++] = {row.width, row.height, row.frameRate};
  }
  if (n < 1) {
    MEDIA_LOG(kLogError, "[CPU]resolution type num < 1, return");
    return;
  }
  m_cpuLevels = SvcCpuLevelTable{};
  for (uint16_t i = 0; i < n; ++i) {
    // Reversed so that a higher level number means a larger picture.
    m_cpuLevels.levels[i] = found[n - 1 - i];
    MEDIA_LOG(kLogInfo, "[CPU]i = %u, W:%u,H:%u,F:%u", static_cast<uint32_t>(i),
              m_cpuLevels.levels[i].width, m_cpuLevels.levels[i].height,
              m_cpuLevels.levels[i].frameRate);
  }
  m_cpuLevels.count = n;
  m_cpuLevels.currentLevel = n;
  m_cpuLevels.minLevel = 1;
}

// Reads the adapter's parameters first and changes them in place, so fields not set here go back
// as they came. An unchanged switch ends the call early.
void CRTCSvcStrategyUp::SvcStrategySetCpuAapterVideoParams(uint32_t enable) {
  StrategyLockScope lock(&m_outbox);
  if (m_cpuAdapterStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_cpuAdapterStrategy is null.");
    return;
  }
  CpuAdapterParams params{};
  m_cpuAdapterStrategy->CpuAdapterStrategyGetAdapterParams(kCpuAdapterItemVideo, &params);
  if (params.bEnable == enable) {
    return;
  }
  params.bEnable = enable;
  // A levelbegin of 0 means no levels were given yet. Building the table also returns the current
  // level to the top. With two levels, level2 and level1 both become 2.
  if (params.levelbegin == 0) {
    SvcStrategyGetVideoCpuAdapterTable();
    params.levelbegin = m_cpuLevels.count;
    params.level2 = Cap(m_cpuLevels.count, kCpuVideoLevel2Cap);
    params.level1 = Cap(m_cpuLevels.count, kCpuVideoLevel1Cap);
  }
  const uint32_t ret =
      m_cpuAdapterStrategy->CpuAdapterStrategySetAdapterParams(kCpuAdapterItemVideo, &params);
  if (ret != kCpuAdapterOk) {
    MEDIA_LOG(kLogError, "[CPU]CallCpuAdapterSetSendParams err,IRet:%u", ret);
  }
}

// For shared data a level is a frame rate, so adaptation begins at the record's current one.
// Unlike the video method, this one also starts or stops the detection.
void CRTCSvcStrategyUp::SvcStrategySetCpuAapterShareParams(uint32_t enable,
                                                           const DataStrategyRecord* record) {
  StrategyLockScope lock(&m_outbox);
  if (record == nullptr) {
    MEDIA_LOG(kLogError, "[CPU]pstShareParams is null");
    return;
  }
  if (enable != 0) {
    SvcStrategyCPUStart();
  } else {
    SvcStrategyCPUStop();
  }
  // Silent because the start or stop call above has already logged the missing adapter.
  if (m_cpuAdapterStrategy == nullptr) {
    return;
  }
  CpuAdapterParams params{};
  params.bEnable = enable;
  params.levelbegin = record->currentFrameRate;
  params.level2 = kCpuShareLevel2;
  params.level1 = kCpuShareLevel1;
  const uint32_t ret =
      m_cpuAdapterStrategy->CpuAdapterStrategySetAdapterParams(kCpuAdapterItemShare, &params);
  if (ret != kCpuAdapterOk) {
    MEDIA_LOG(kLogError, "[CPU]CallCpuAdapterSetSendParams err,IRet:%u", ret);
  }
}

// Moves the level and, if the new level is smaller than the saved watch request, runs the upstream
// update again. `out` stays 0 when there is no level to report, and the adapter gets that 0
// through `level`.
void CRTCSvcStrategyUp::SvcStrategyUpdataMaxUpVideo(uint32_t result, uint16_t* level) {
  StrategyLockScope lock(&m_outbox);
  uint16_t out = 0;
  SvcCpuLevelTable& t = m_cpuLevels;
  // Levels count from 1 and the array from 0; outside 1 to count there is no entry and the log
  // shows 0.
  const SvcCpuLevelTable::Level* cur =
      t.currentLevel >= 1 && t.currentLevel <= t.count ? &t.levels[t.currentLevel - 1] : nullptr;
  MEDIA_LOG(kLogInfo, "[CPU]bRise: %d, adapter current level:%u, resolution:%u * %u",
            static_cast<int32_t>(result), t.currentLevel, cur != nullptr ? cur->width : 0u,
            cur != nullptr ? cur->height : 0u);
  if (result == kCpuResultRise) {
    if (t.currentLevel < t.count) {
      out = ++t.currentLevel;
    } else if (t.count != 0) {
      // Already at the top. The level is reported again if the widest chosen layer is still
      // smaller than it in both dimensions, so that the steps below can run.
      const SvcCpuLevelTable::Level& top = t.levels[t.count - 1];
      uint16_t widest = 0;
      uint16_t widestHeight = 0;
      for (uint32_t i = 0; i < m_rawChosen.rowCount && i < kSvcMaxResolutionRows; ++i) {
        if (m_rawChosen.rows[i].width > widest) {
          widest = m_rawChosen.rows[i].width;
          widestHeight = m_rawChosen.rows[i].height;
        }
      }
      if (widest >= top.width || widestHeight >= top.height) {
        MEDIA_LOG(kLogWarning,
                  "[CPU]reached max level, and current encoder level equal to cpu level,return");
      } else {
        out = t.currentLevel;
      }
    }
  } else if (result == kCpuResultRiseToMax) {
    if (t.currentLevel < t.count) {
      MEDIA_LOG(kLogInfo, "[CPU]rise to max level. current: %d, max: %d",
                static_cast<int32_t>(t.currentLevel), static_cast<int32_t>(t.count));
      t.currentLevel = t.count;
      out = t.currentLevel;
    }
  } else {
    // Any result other than the two rises is handled as a fall.
    if (t.currentLevel <= t.minLevel) {
      MEDIA_LOG(kLogWarning, "[CPU]reached min level, return. current level: %d",
                static_cast<int32_t>(t.currentLevel));
    } else {
      --t.currentLevel;
      // A step that lands under the minimum height is undone: with heights of 180, 360 and 720, a
      // fall from level 2 goes back to 2 and reports 0.
      if (t.currentLevel != 0 && t.levels[t.currentLevel - 1].height < kCpuMinHeight) {
        ++t.currentLevel;
        MEDIA_LOG(kLogWarning, "[CPU]reached 360p level, return. current level: %d",
                  static_cast<int32_t>(t.currentLevel));
      } else {
        out = t.currentLevel;
      }
    }
  }
  // Written before the returns below, so the adapter learns the level even when no upstream update
  // follows.
  if (level != nullptr) {
    *level = out;
  }
  if (out == 0 || out > t.count) {
    return;
  }
  const SvcCpuLevelTable::Level& chosen = t.levels[out - 1];
  uint16_t reqWidth = 0;
  uint16_t reqHeight = 0;
  // Finds the widest requested row. Without a saved request both sizes stay 0 and the next check
  // returns, so m_savedRequest isn't used further down.
  if (m_hasSavedRequest) {
    const SvcResolutionTable& req = m_savedRequest.table;
    for (uint32_t i = 0; i < req.rowCount && i < kSvcMaxResolutionRows; ++i) {
      if (req.rows[i].width > reqWidth) {
        reqWidth = req.rows[i].width;
        reqHeight = req.rows[i].height;
      }
    }
  }
  // A level that covers the request in both dimensions limits nothing: 1280x720 stops here for a
  // 640x360 request but goes on for 1920x1080.
  if (chosen.width >= reqWidth && chosen.height >= reqHeight) {
    MEDIA_LOG(kLogWarning,
              "[CPU]adapter result Level:%u, and current send resolution(%u) equal to max "
              "watchreq resolution(%u), return",
              out, chosen.width, reqWidth);
    return;
  }
  MEDIA_LOG(kLogInfo, "[CPU][svcwatch-cpu-limit]adapter result Level:%u, limit max encoder:%u * %u",
            out, chosen.width, chosen.height);
  m_cpuLevelWidth = chosen.width;
  // Passed as a copy, so the input stays the same even if the update writes m_savedRequest.
  const SvcWatchRequest saved = m_savedRequest;
  if (SvcStrategyUpdataSvcUpStream(&saved, false) != 0) {
    MEDIA_LOG(kLogError, "[CPU]CallBasicUpdataSvcUpStream fail!");
  }
  // Posted even when the update has failed.
  m_outbox.PostNotice(g_cpuTrackReporter.load(), result, out, chosen.height);
}

// Works on the frame rate as the level and acts just while the data state is kDataStateLocal. A
// rise takes 1.3 times the rate, capped at the maximum; repeated falls lead from 15 to 7, 3 and 1.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdataMaxUpShare(bool rise, uint16_t* frameRate) {
  StrategyLockScope lock(&m_outbox);
  if (m_dataStrategy.state != kDataStateLocal) {
    MEDIA_LOG(kLogError, "invalid dataState[%d]!", static_cast<int32_t>(m_dataStrategy.state));
    MEDIA_LOG(kLogError, "DataStrategyAdjustCPULevel failed, ret:%d", 1);
    return kCpuAdapterErr;
  }
  if (frameRate == nullptr) {
    MEDIA_LOG(kLogError, "newFrameRate is null!");
    return kCpuAdapterErr;
  }
  const uint32_t current = m_dataStrategy.currentFrameRate;
  const uint32_t max = m_dataStrategy.maxFrameRate;
  uint32_t next = 0;
  if (rise) {
    // Rounding up lets low rates climb: 1 gives 22 / 10 = 2, while rounding down would hold it at
    // 1. 10 gives 139 / 10 = 13.
    const uint32_t raised = (current * 13 + 9) / 10;  // ceil of 1.3 x current
    next = raised < max ? raised : max;
  } else {
    next = current > kCpuShareHalveAbove ? current / 2 : kCpuShareMinFrameRate;
  }
  MEDIA_LOG(kLogInfo, "old frame rate:%u, new frame rate:%u, max frame rate:%u", current, next,
            max);
  m_dataStrategy.currentFrameRate = static_cast<uint8_t>(next);
  MEDIA_LOG(kLogInfo, "[CPU]adapter result Level(FrameRate):%u", next);
  m_outbox.Post(kStrategyCbShareFrameRate, next, 0, nullptr, 0);
  *frameRate = static_cast<uint16_t>(next);
  return kCpuAdapterOk;
}

// Turns the adapter's callback into a method call. An operation other than kCpuOperationRise
// counts as a fall, and a media type other than video as shared data, so kCpuResultRiseToMax isn't
// passed from here.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdataMaxUpStreamByCpuAdapterCb(void* user,
                                                                      uint32_t mediaType,
                                                                      uint32_t operation,
                                                                      uint16_t* level) {
  if (user == nullptr) {
    MEDIA_LOG(kLogError, "obj is null");
    return kCpuAdapterErr;
  }
  MEDIA_LOG(kLogInfo, "enMediaTyp:%u, enOperate:%u", mediaType, operation);
  auto* self = static_cast<CRTCSvcStrategyUp*>(user);
  if (mediaType == kCpuAdapterItemVideo) {
    self->SvcStrategyUpdataMaxUpVideo(
        operation == kCpuOperationRise ? kCpuResultRise : kCpuResultFall, level);
    return kCpuAdapterOk;
  }
  // The share path returns its frame rate through this pointer, while the video path accepts null.
  if (level == nullptr) {
    MEDIA_LOG(kLogError, "usOpeResult is null");
    return kCpuAdapterErr;
  }
  return self->SvcStrategyUpdataMaxUpShare(operation == kCpuOperationRise, level);
}

// Replaces the whole record, which SvcStrategyUpdataMaxUpShare then reads and updates; null keeps
// the old one.
void CRTCSvcStrategyUp::SvcStrategySetDataStrategy(const DataStrategyRecord* record) {
  StrategyLockScope lock(&m_outbox);
  if (record != nullptr) {
    m_dataStrategy = *record;
  }
}

// Returned by value, so the caller's table stays fixed after the lock is released.
SvcCpuLevelTable CRTCSvcStrategyUp::CpuLevelTable() {
  StrategyLockScope lock(&m_outbox);
  return m_cpuLevels;
}

// Sets the level without comparing it with count, and no upstream update runs.
void CRTCSvcStrategyUp::SetCpuCurrentLevelForTesting(uint16_t level) {
  StrategyLockScope lock(&m_outbox);
  m_cpuLevels.currentLevel = level;
}
