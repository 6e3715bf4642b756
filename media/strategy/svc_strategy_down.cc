/*
 * Divides the receive bandwidth between a shared data stream and the watched video windows, and
 * posts the results to the session. A new window list or a new detected bandwidth leads to
 * DataStrategyRedistributeVideoDataTmmbr, which picks the bandwidth; the next step splits off the
 * data share, and SvcStrategyDistributeVideoTmmbr spreads the rest over the saved windows by one
 * of two methods. These operations call each other under nested lock scopes, so their decisions go
 * out in posting order once the outermost scope ends. The watch parameters are process-wide and
 * shared by all instances.
 */
#include "media/strategy/svc_strategy_down.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "media/common/media_log.h"

namespace {

// Atomic because they belong to no instance, so no strategy's lock guards them. They are read at
// distribution time; a change applies from the next distribution on.
std::atomic<int32_t> s_isTarvik{0};
std::atomic<int32_t> s_bandWidth720p{0};
std::atomic<int32_t> s_bandWidth1080p{0};

// Data maximum used when the data record states 0.
constexpr uint32_t kDefaultMaxDataBitrate = 682;
// Upper limit of the first grant to a largest window, before the smaller ones get their minimum.
constexpr uint32_t kBigWindowCap = 819;
// Up to and including this bandwidth, several windows are not served side by side: the first one
// gets everything.
constexpr uint32_t kOneWindowThreshold = 100;
// Lowest minimum rate the size formula answers.
constexpr uint32_t kMinRate = 64;

// Saturates where a plain cast would wrap: 70000 becomes 65535, not 4464.
uint16_t ClampU16(uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 0xFFFF)); }

}  // namespace

void SvcStrategyDownSetWatchParams(const StrategyWatchParams* params) {
  if (params == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo,
            "isTarvik: %d, screenMode: %d, bandWidth720p: %d, bandWidth1080p: %d, "
            "recvMaxBandwidth: %u",
            params->isTarvik, params->screenMode, params->bandWidth720p, params->bandWidth1080p,
            params->recvMaxBandwidth);
  // Only these three values are kept; the screen mode and the receive maximum are just logged.
  s_isTarvik = params->isTarvik;
  s_bandWidth720p = params->bandWidth720p;
  s_bandWidth1080p = params->bandWidth1080p;
}

// Post refuses a larger record at run time and the decision would be lost; these checks turn that
// into a build error.
static_assert(sizeof(SvcWatchWindow) * kSvcMaxWatchWindows <= kStrategyRecordMax,
              "the watch list fits a strategy decision");
static_assert(sizeof(SvcDownTmmbrTable) <= kStrategyRecordMax,
              "the window rates fit a strategy decision");

void SvcStrategyDown::SvcStrategyRegisterCallback(void* user, StrategyCallbackFunc callback) {
  m_outbox.SetCallback(user, callback);
}

uint32_t SvcStrategyDown::DetectedTmmbr() {
  StrategyLockScope lock(&m_outbox);
  return m_detectedTmmbr;
}
uint32_t SvcStrategyDown::VideoBandwidth() {
  StrategyLockScope lock(&m_outbox);
  return m_videoBandwidth;
}

// Keeps the bandwidth that stands in while the detected one is 0. A value of 0 is ignored, and
// nothing is redistributed here: the new value counts from the next distribution.
void SvcStrategyDown::SvcStrategySetVideoBandwidth(uint32_t bweBandwidth) {
  StrategyLockScope lock(&m_outbox);
  if (bweBandwidth != 0 && bweBandwidth != m_videoBandwidth) {
    m_videoBandwidth = bweBandwidth;
  }
}

// Stores the data-sharing state and limits for the next distribution; null keeps the old record.
void SvcStrategyDown::SvcStrategySetDataStrategy(const DataStrategyRecord* record) {
  StrategyLockScope lock(&m_outbox);
  if (record != nullptr) {
    m_data = *record;
  }
}

// Estimates a rate range from the picture size: the number of 256-pixel blocks times a factor that
// grows as the height shrinks, then 10 and 25 thousandths of that. 1280x720 gives 3600 blocks,
// times 19 is 68400, so 684 to 1710. 160x90 gives 56 blocks, times 114 is 6384, so 63, raised to
// 64, to 159. A zero size gives 64 and 0, so the maximum can lie below the minimum.
void SvcStrategyDown::SvcStrategyReCalcuResMaxMinDatarate(uint32_t width, uint32_t height,
                                                          uint32_t* minRate, uint32_t* maxRate) {
  // Also stands for heights below 90, not just for 720 and above.
  uint64_t factor = 19;
  if (height >= 360 && height < 720) {
    factor = 32;
  } else if (height >= 180 && height < 360) {
    factor = 58;
  } else if (height >= 90 && height < 180) {
    factor = 114;
  }
  const uint64_t r = (static_cast<uint64_t>(width) * height / 256) * factor;
  uint64_t lo = r * 10 / 1000;
  if (lo < kMinRate) {
    lo = kMinRate;
  }
  const uint64_t hi = r * 25 / 1000;
  *minRate = static_cast<uint32_t>(std::min<uint64_t>(lo, UINT32_MAX));
  *maxRate = static_cast<uint32_t>(std::min<uint64_t>(hi, UINT32_MAX));
  MEDIA_LOG(kLogDebug, "SvcStrategyReCalcuResMaxMinDatarate, min:%u, max:%u", *minRate, *maxRate);
}

// The window's stated maximum for its protocol, or the estimate from its size when that is 0. A
// 640x360 window without a stated rate counts as 720.
uint32_t SvcStrategyDown::WindowMaxRate(const SvcVideoWndEntry& w) const {
  // A protocol outside the three slots has no stated rate: take the size's.
  uint32_t maxRate = w.protocol <= 2 ? w.maxDataRate[w.protocol] : 0;
  if (maxRate == 0) {
    uint32_t minRate = 0;
    SvcStrategyReCalcuResMaxMinDatarate(w.width, w.height, &minRate, &maxRate);
  }
  return maxRate;
}

// Takes the complete window list: posts it to the session, then saves it and, if it differs from
// the saved one, distributes the bandwidth again. The shares are written back into `entries`. A
// list that is null or too long is refused before anything is posted or stored.
uint32_t SvcStrategyDown::SvcStrategySetAllSvcDownStream(SvcVideoWndEntry* entries, uint32_t count,
                                                         uint32_t adjustFlag) {
  StrategyLockScope lock(&m_outbox);
  if (entries == nullptr) {
    MEDIA_LOG(kLogError, "param is null!");
    return 1;
  }
  if (count > kSvcMaxWatchWindows) {
    MEDIA_LOG(kLogError, "window count over flow!");
    return 1;
  }
  SvcWatchWindow list[kSvcMaxWatchWindows]{};
  for (uint32_t i = 0; i < count; ++i) {
    list[i] = {entries[i].ssrc, entries[i].renderId, entries[i].width, entries[i].height,
               entries[i].sharpness};
    MEDIA_LOG(kLogInfo, "render:%llu, ssrc:%u, w:%u, h:%u",
              static_cast<unsigned long long>(entries[i].renderId), entries[i].ssrc,
              entries[i].width, entries[i].height);
  }
  // Posted ahead of the update, so the session learns the windows before their rates. The count
  // travels as the second value, because the payload has no length; with 0 windows its data
  // pointer is null.
  m_outbox.Post(kStrategyCbWatchWindows, 0, count, list, sizeof(list[0]) * count);
  // Must be set before the update below, whose distribution reads it to choose its method.
  m_adjustFlag = adjustFlag;
  MEDIA_LOG(kLogInfo, "SvcStrategySetAllSvcDownStream  bDisDownStreamAdjustRes:%u,", adjustFlag);
  SvcStrategyUpdataSvcVideoWnd(entries, count);
  return 0;
}

// Replaces the saved windows with the entries that have an SSRC. If these match the saved ones,
// the old shares are carried over and no rates are posted; otherwise the last detected bandwidth
// is distributed again.
void SvcStrategyDown::SvcStrategyUpdataSvcVideoWnd(SvcVideoWndEntry* entries, uint32_t count) {
  StrategyLockScope lock(&m_outbox);
  if (entries == nullptr) {
    MEDIA_LOG(kLogError, "svcVideownd is null");
    return;
  }
  count = std::min(count, kSvcMaxWatchWindows);
  MEDIA_LOG(kLogInfo, "before oper:watch wnd count is %u,", m_windowCount);
  SvcVideoWndEntry fresh[kSvcMaxWatchWindows]{};
  uint32_t freshCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // An SSRC of 0 marks an entry without a stream. Dropping it means that indices in `entries`
    // and in m_windows need not agree, so later steps match by SSRC.
    if (entries[i].ssrc != 0) {
      fresh[freshCount++] = entries[i];
    }
  }
  MEDIA_LOG(kLogInfo, "after oper:watch wnd count is %u,", freshCount);
  auto allSameWidth = [](const SvcVideoWndEntry* w, uint32_t n) {
    for (uint32_t i = 1; i < n; ++i) {
      if (w[i].width != w[0].width) {
        return false;
      }
    }
    return true;
  };
  auto findSaved = [this](uint32_t ssrc) -> const SvcVideoWndEntry* {
    for (uint32_t i = 0; i < m_windowCount; ++i) {
      if (m_windows[i].ssrc == ssrc) {
        return &m_windows[i];
      }
    }
    return nullptr;
  };
  // Windows are looked up by SSRC, so a list in a different order still counts as equal. Render id
  // and sharpness are not compared; a change in them alone causes no new distribution.
  bool equivalent = freshCount == m_windowCount;
  for (uint32_t i = 0; equivalent && i < freshCount; ++i) {
    const SvcVideoWndEntry& n = fresh[i];
    const SvcVideoWndEntry* o = findSaved(n.ssrc);
    equivalent = o != nullptr && o->width == n.width && o->height == n.height &&
                 o->maxDataRate[0] == n.maxDataRate[0] && o->maxDataRate[1] == n.maxDataRate[1] &&
                 o->minDataRate[0] == n.minDataRate[0] && o->minDataRate[1] == n.minDataRate[1] &&
                 o->protocol == n.protocol;
  }
  if (equivalent && allSameWidth(fresh, freshCount) == allSameWidth(m_windows, m_windowCount)) {
    for (uint32_t i = 0; i < freshCount; ++i) {
      // findSaved cannot answer null here or in the next loop: the comparison has just found each
      // of these SSRCs. Both loops must run before m_windows is overwritten, since they read the
      // old shares from it.
      fresh[i].distributedBandwidth = findSaved(fresh[i].ssrc)->distributedBandwidth;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (entries[i].ssrc == 0) {
        continue;
      }
      const SvcVideoWndEntry* o = findSaved(entries[i].ssrc);
      entries[i].distributedBandwidth = o->distributedBandwidth;
      MEDIA_LOG(kLogInfo, "copy old distribute ssrc: %u, band width : %u,", entries[i].ssrc,
                o->distributedBandwidth);
    }
    // Saved even though equivalent, so that the new order and the fields not compared are taken
    // over.
    std::copy(fresh, fresh + freshCount, m_windows);
    m_windowCount = freshCount;
    return;
  }
  // The distribution works on m_windows and uses `entries` only to write shares back, so the new
  // windows have to be in place first.
  std::copy(fresh, fresh + freshCount, m_windows);
  m_windowCount = freshCount;
  DataStrategyRedistributeVideoDataTmmbr(m_detectedTmmbr, entries, count);
}

// Remembers the detected bandwidth, 0 included, and distributes it, or the video bandwidth while
// it is 0. `entries` may be null when no caller list needs the shares.
uint32_t SvcStrategyDown::DataStrategyRedistributeVideoDataTmmbr(uint32_t detectedTmmbr,
                                                                 SvcVideoWndEntry* entries,
                                                                 uint32_t count) {
  StrategyLockScope lock(&m_outbox);
  m_detectedTmmbr = detectedTmmbr;
  MEDIA_LOG(kLogInfo, "detected tmmbr is %u", detectedTmmbr);
  uint32_t bandwidth = detectedTmmbr;
  if (bandwidth == 0) {
    bandwidth = m_videoBandwidth;
    MEDIA_LOG(kLogInfo, "detected tmmbr is zero, using video bandwidth:%u", bandwidth);
  }
  const uint32_t ret = DataStrategyProcessLocalVideoDataTmmbr(bandwidth, entries, count);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "DataStrategyProcessLocalVideoDataTmmbr failed, ret:%d!",
              static_cast<int32_t>(ret));
    return 1;
  }
  return 0;
}

// Decides how much of the bandwidth video gets. While the data state is remote, data and video
// share it; in the none and local states video gets all of it. Without windows, the remote state
// gives everything to data and the others post nothing.
uint32_t SvcStrategyDown::DataStrategyProcessLocalVideoDataTmmbr(uint32_t bandwidth,
                                                                 SvcVideoWndEntry* entries,
                                                                 uint32_t count) {
  StrategyLockScope lock(&m_outbox);
  MEDIA_LOG(kLogInfo, "dataState:%d, watchReqNum:%u", static_cast<int32_t>(m_data.state),
            m_windowCount);
  if (m_data.state == kDataStateRemote) {
    if (m_windowCount == 0) {
      if (bandwidth != 0) {
        m_outbox.Post(kStrategyCbDataTmmbr, 0, bandwidth, nullptr, 0);
      }
      return 0;
    }
    // Summed in 64 bits, so that large window rates cannot wrap the limit that caps the video
    // share.
    uint64_t maxSvc = 0;
    for (uint32_t i = 0; i < m_windowCount; ++i) {
      maxSvc += WindowMaxRate(m_windows[i]);
    }
    MEDIA_LOG(kLogInfo, "maxSvcTmmbrBandwidth:%u", static_cast<uint32_t>(maxSvc));
    const uint64_t m = m_data.maxDataBitrate != 0 ? m_data.maxDataBitrate : kDefaultMaxDataBitrate;
    uint64_t video = 0;
    uint64_t data = 0;
    // With a data maximum of 682, a bandwidth of 2000 gives data 682 and video 1318; 1000 gives
    // 500 each; 600 gives data 384 and video 216; 300 gives data 236 and video 64. Below 64 both
    // stay 0. The branches rely on their order: a small data maximum lets the first one apply well
    // below 768.
    if (bandwidth >= 2 * m) {
      data = m;
      video = bandwidth - m;
    } else if (bandwidth >= 768) {
      video = bandwidth / 2;
      data = bandwidth / 2;
    } else if (bandwidth >= 448) {
      data = 384;
      video = bandwidth - 384;
    } else if (bandwidth >= 64) {
      video = 64;
      data = bandwidth - 64;
    }
    MEDIA_LOG(kLogInfo,
              "videoFirst[%d], tmmbrBandwidth:[%u], videoTmmbr:[%u], dataTmmbr:[%u], "
              "maxDataBitrate:[%u], minDataBitrate[%u], maxSvcTmmbrBandwidth:[%u]",
              static_cast<int32_t>(m_data.videoFirst), bandwidth, static_cast<uint32_t>(video),
              static_cast<uint32_t>(data), m_data.maxDataBitrate, m_data.minDataBitrate,
              static_cast<uint32_t>(maxSvc));
    // Video beyond the sum of the window maxima goes to data. With 2000 and a single 640x360
    // window of maximum 720, video falls from 1318 to 720 and data rises from 682 to 1280, so data
    // can end above its stated maximum.
    if (video > maxSvc) {
      data += video - maxSvc;
      video = maxSvc;
    }
    MEDIA_LOG(kLogInfo, "videoTmmbrBandwidth:[%d], dataTmmbrBandwidth:[%u]",
              static_cast<int32_t>(video), static_cast<uint32_t>(data));
    // Posted before the window rates, so the session receives the data share first. A share of 0
    // sends no data decision.
    if (data != 0) {
      m_outbox.Post(kStrategyCbDataTmmbr, 0, static_cast<uint32_t>(data), nullptr, 0);
    }
    SvcStrategyDistributeVideoTmmbr(static_cast<uint32_t>(video), entries, count);
    return 0;
  }
  if ((m_data.state == kDataStateNone || m_data.state == kDataStateLocal) && m_windowCount != 0) {
    SvcStrategyDistributeVideoTmmbr(bandwidth, entries, count);
  }
  return 0;
}

// Computes a rate for each saved window, stores it in m_windows and in the matching caller
// entries, and posts all of them as one table. It works on a local set with 16-bit rates, so a
// window's own rate limits stay untouched.
void SvcStrategyDown::SvcStrategyDistributeVideoTmmbr(uint32_t videoBandwidth,
                                                      SvcVideoWndEntry* entries, uint32_t count) {
  StrategyLockScope lock(&m_outbox);
  MEDIA_LOG(kLogInfo, "VideoTmmbr(%u)", videoBandwidth);
  if (m_windowCount == 0) {
    MEDIA_LOG(kLogWarning, "request watch number is 0");
    return;
  }
  const uint32_t n = m_windowCount;
  BwSetEntry set[kSvcMaxWatchWindows]{};
  uint32_t smallestMin = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const SvcVideoWndEntry& w = m_windows[i];
    MEDIA_LOG(kLogDebug, "index(%d), ssrc(%u), width(%u), height(%u)", static_cast<int32_t>(i),
              w.ssrc, w.width, w.height);
    // The protocol indexes the rate arrays. One bad window ends the whole distribution: nothing is
    // posted and the earlier shares stay in force.
    if (w.protocol > 2) {
      MEDIA_LOG(kLogError, "protocolType error:(%d)", static_cast<int32_t>(w.protocol));
      return;
    }
    uint32_t minRate = w.minDataRate[w.protocol];
    uint32_t maxRate = w.maxDataRate[w.protocol];
    // A missing maximum replaces the stated minimum as well, so both limits come from the same
    // estimate.
    if (maxRate == 0) {
      SvcStrategyReCalcuResMaxMinDatarate(w.width, w.height, &minRate, &maxRate);
    }
    set[i] = {w.ssrc, ClampU16(w.height), ClampU16(w.width), ClampU16(minRate), ClampU16(maxRate),
              0};
    MEDIA_LOG(kLogDebug, "INIT ssrc(%u), width(%u), height(%u), datarate(%u-%u)", w.ssrc, w.width,
              w.height, set[i].minRate, set[i].maxRate);
    // The strict comparison keeps the first window when several share the lowest minimum.
    if (set[i].minRate < set[smallestMin].minRate) {
      smallestMin = i;
    }
  }
  // A single window takes the whole bandwidth, even beyond its maximum. With several windows and
  // at most 100 in total, the first saved window gets it all and the others stay at 0.
  if (n == 1) {
    set[0].assigned = ClampU16(videoBandwidth);
  } else if (videoBandwidth <= kOneWindowThreshold) {
    set[0].assigned = ClampU16(videoBandwidth);
  } else if (m_adjustFlag == 1) {
    SvcStrategyDistributeTmmbrForDisAdjRes(videoBandwidth, set, n, smallestMin);
  } else {
    SvcStrategyDistributeTmmbrForEnAdjRes(videoBandwidth, set, n);
  }

  SvcDownTmmbrTable table{};
  table.count = n;
  for (uint32_t i = 0; i < n; ++i) {
    table.entries[i].ssrc = set[i].ssrc;
    table.entries[i].tmmbr = set[i].assigned;
    m_windows[i].distributedBandwidth = set[i].assigned;
    // Matched by SSRC, not by index: entries {0, A, B} were saved as {A, B}. A null `entries`
    // skips the loop.
    for (uint32_t e = 0; entries != nullptr && e < std::min(count, kSvcMaxWatchWindows); ++e) {
      if (entries[e].ssrc != 0 && entries[e].ssrc == set[i].ssrc) {
        entries[e].distributedBandwidth = set[i].assigned;
        MEDIA_LOG(kLogDebug, " save distribute ssrc(%u), width(%u), height(%u), datarate(%u)",
                  set[i].ssrc, set[i].width, set[i].height, set[i].assigned);
      }
    }
    MEDIA_LOG(kLogInfo, "ssrc(%u), width(%u), height(%u), datarate(%u)", set[i].ssrc, set[i].width,
              set[i].height, set[i].assigned);
  }
  // Post copies the table, so the local one may go out of scope before delivery.
  m_outbox.Post(kStrategyCbDownTmmbr, 0, 0, &table, sizeof(table));
}

// Shares the bandwidth in proportion to the window maxima. With 1000 and maxima of 1200 and 300
// the sum is 1500 and the shares are 800 and 200; with 3000 they are 2400 and 600, above the
// maxima. Shares are rounded down, so a small rest can stay unassigned. A sum of maxima below 100
// gives everything to the window with the lowest minimum.
void SvcStrategyDown::SvcStrategyDistributeTmmbrForDisAdjRes(uint32_t bandwidth, BwSetEntry* set,
                                                             uint32_t n, uint32_t smallestMin) {
  // Summed wide: 16-bit rates of several windows can pass 65535, and a
  // wrapped sum would hand each window a share far beyond the bandwidth.
  uint32_t sumMax = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sumMax += set[i].maxRate;
  }
  if (sumMax > 99) {
    MEDIA_LOG(kLogInfo, "usSumMaxDataRate[%u] fDataRateBase[%f]", sumMax,
              static_cast<double>(bandwidth) / sumMax);
    for (uint32_t i = 0; i < n; ++i) {
      if (set[i].maxRate != 0) {
        set[i].assigned = ClampU16(static_cast<uint64_t>(bandwidth) * set[i].maxRate / sumMax);
      }
    }
  } else {
    set[smallestMin].assigned = ClampU16(bandwidth);
  }
}

// Fills the windows in steps, with `left` as the bandwidth not yet given: first grants to the
// largest windows, minima for the others, an optional floor for the largest, growth toward the
// maxima, an extra for one largest window, then the rest in proportion. Windows 1280x720 (684 to
// 1710) and 640x360 (288 to 720) with 3000 get 819 and 288, then 1710 and 720, and the extra step
// brings the first to 2280. Expects the assigned rates to start at 0.
void SvcStrategyDown::SvcStrategyDistributeTmmbrForEnAdjRes(uint32_t bandwidth, BwSetEntry* set,
                                                            uint32_t n) {
  if (bandwidth == 0) {
    MEDIA_LOG(kLogInfo,
              "SvcStrategyDistributeTmmbrForEnAdjRes bandWidth is 0, not need distribute");
    return;
  }
  if (n == 0) {
    MEDIA_LOG(kLogInfo,
              "SvcStrategyDistributeTmmbrForEnAdjRes watchReqNum is 0, not need distribute");
    return;
  }
  uint32_t order[kSvcMaxWatchWindows];
  bool big[kSvcMaxWatchWindows]{};
  uint32_t largest = 0;
  bool allEqual = true;
  // The cast keeps the product unsigned: 65535 times 65535 fits in 32 unsigned bits but not in a
  // signed int.
  auto area = [set](uint32_t i) { return static_cast<uint32_t>(set[i].width) * set[i].height; };
  for (uint32_t i = 0; i < n; ++i) {
    order[i] = i;
    largest = std::max(largest, area(i));
    allEqual = allEqual && area(i) == area(0);
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Windows that tie for the largest area are all big. If all windows have the same area none
    // is, and the steps for big windows do nothing.
    big[i] = !allEqual && area(i) == largest;
  }
  // Stable, so windows of equal area keep their saved order and order[0] is predictable; it
  // receives the rest when another window's minimum cannot be met.
  std::stable_sort(order, order + n, [&](uint32_t a, uint32_t b) { return area(a) > area(b); });

  uint32_t left = bandwidth;
  // Gives `amount` to window `i`; when the rest does not cover it, the rest
  // goes to this window or, below its minimum, to the first window.
  auto grant = [&](uint32_t i, uint32_t amount) {
    if (left >= amount) {
      set[i].assigned = ClampU16(set[i].assigned + amount);
      left -= amount;
      return;
    }
    // In the example with a bandwidth of 900, the large window takes 819 and the small one needs
    // 288. The 81 left is under its minimum, so the large window gets it and ends at 900.
    const uint32_t target = left < set[i].minRate ? order[0] : i;
    set[target].assigned = ClampU16(set[target].assigned + left);
    left = 0;
  };
  for (uint32_t k = 0; k < n && left > 0; ++k) {
    const uint32_t i = order[k];
    if (big[i]) {
      // Half the maximum, at most 819, so that the smaller windows can still get their minimum: a
      // maximum of 1710 gives 819, one of 1200 gives 600.
      grant(i, std::min<uint32_t>(set[i].maxRate / 2, kBigWindowCap));
    }
  }
  for (uint32_t k = 0; k < n && left > 0; ++k) {
    const uint32_t i = order[k];
    if (!big[i]) {
      grant(i, set[i].minRate);
    }
  }
  // Raises a largest window to a floor before the others grow; the process-wide settings replace
  // the defaults when positive. A 720p window at 819 with the default of 2200 needs 1381 more; if
  // only 393 is left, it takes that and ends at 1212.
  if (s_isTarvik.load() != 0) {
    MEDIA_LOG(kLogInfo, "tarvik app, need distribute tmmbr for big pic, bandwidth: %u", left);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t i = order[k];
      if (!big[i]) {
        continue;
      }
      int32_t floor;
      if (set[i].height == 1080) {
        floor = s_bandWidth1080p.load() > 0 ? s_bandWidth1080p.load() : 4000;
        MEDIA_LOG(kLogInfo, "1080p, min bandwidth is %d,  current bitrate: %u", floor,
                  set[i].assigned);
      } else if (set[i].height == 720) {
        floor = s_bandWidth720p.load() > 0 ? s_bandWidth720p.load() : 2200;
        MEDIA_LOG(kLogInfo, "720p, min bandwidth is %d, current bitrate: %u", floor,
                  set[i].assigned);
      } else {
        MEDIA_LOG(kLogInfo, "not 720p and 1080p");
        break;
      }
      if (set[i].assigned >= static_cast<uint32_t>(floor)) {
        MEDIA_LOG(kLogInfo, "current bitrate is enough: %u", set[i].assigned);
        break;
      }
      const uint32_t need = static_cast<uint32_t>(floor) - set[i].assigned;
      if (left >= need) {
        set[i].assigned = ClampU16(floor);
        left -= need;
        MEDIA_LOG(kLogInfo, "big pic bitrate: %u. left bandwidth: %u", set[i].assigned, left);
      } else {
        set[i].assigned = ClampU16(set[i].assigned + left);
        left = 0;
        MEDIA_LOG(kLogInfo, "all for big pic. bitrate: %u", set[i].assigned);
      }
    }
  }
  // Toward the maxima, in proportion to the gaps.
  uint16_t gaps = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (set[i].maxRate > set[i].assigned) {
      gaps = static_cast<uint16_t>(gaps + (set[i].maxRate - set[i].assigned));
    }
  }
  // With 1500 in the example, 393 is left and the gaps are 891 and 432, together 1323. The ratio
  // of about 0.297 adds 264 and 128, and the 1 lost to rounding goes to the next step. The cap of
  // 1.0 stops growth at each maximum.
  if (gaps != 0 && left != 0) {
    const double ratio = std::min(static_cast<double>(left) / gaps, 1.0);
    for (uint32_t i = 0; i < n; ++i) {
      if (set[i].maxRate > set[i].assigned) {
        uint32_t add = static_cast<uint32_t>(ratio * (set[i].maxRate - set[i].assigned));
        // `left` is unsigned, so subtracting more than it holds would wrap it to a huge value.
        add = std::min(add, left);
        set[i].assigned = ClampU16(set[i].assigned + add);
        left -= add;
      }
    }
  }
  // The first big window may go to one and a half times its maximum.
  for (uint32_t k = 0; k < n && left > 0; ++k) {
    const uint32_t i = order[k];
    if (!big[i]) {
      continue;
    }
    // Signed because the floor step may have passed this limit already: a maximum of 1200 allows
    // 1800, and a window raised to 2200 has room of -400, which adds nothing.
    const int64_t room = static_cast<int64_t>(set[i].maxRate) * 3 / 2 - set[i].assigned;
    const uint32_t add = room > 0 ? std::min<uint32_t>(left, static_cast<uint32_t>(room)) : 0;
    set[i].assigned = ClampU16(set[i].assigned + add);
    left -= add;
    break;
  }
  uint32_t sumAssigned = 0;  // wide for the same reason as the sum of maxima
  for (uint32_t i = 0; i < n; ++i) {
    sumAssigned += set[i].assigned;
  }
  // Whatever remains is spread by the rates already assigned, beyond the maxima if need be. Two
  // 640x360 windows with 2000 reach 720 each, and the remaining 560 adds 280 to both, which makes
  // 1000. The pool and the sum are fixed before the loop, so an updated window does not skew the
  // next share.
  if (left != 0 && sumAssigned != 0) {
    const uint32_t pool = left;
    for (uint32_t i = 0; i < n; ++i) {
      set[i].assigned =
          ClampU16(set[i].assigned + static_cast<uint64_t>(pool) * set[i].assigned / sumAssigned);
    }
  }
  MEDIA_LOG(kLogInfo, "bandWidth:%d", static_cast<int32_t>(bandwidth));
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t i = order[k];
    MEDIA_LOG(kLogDebug,
              "uiSsrc:%d, usHeight:%d, usWidth:%d, usMaxDataRate: %d, usDataRate: %d, "
              "watchIndex:%d ",
              static_cast<int32_t>(set[i].ssrc), set[i].height, set[i].width, set[i].maxRate,
              set[i].assigned, static_cast<int32_t>(i));
  }
}

// Answers 0 only if a saved window's protocol has changed; an equal protocol and an unknown SSRC
// both give -1, which tells the caller that the shares still hold.
int32_t SvcStrategyDown::UpdateSavedReqWatchInfo(uint32_t ssrc, uint32_t protocol) {
  StrategyLockScope lock(&m_outbox);
  for (uint32_t i = 0; i < m_windowCount; ++i) {
    if (m_windows[i].ssrc != ssrc) {
      continue;
    }
    if (m_windows[i].protocol == protocol) {
      MEDIA_LOG(kLogInfo, "no need to update reqwatch info");
      return -1;
    }
    m_windows[i].protocol = static_cast<uint8_t>(protocol);
    return 0;
  }
  MEDIA_LOG(kLogWarning, "not found reqwatch info:%u", ssrc);
  return -1;
}

// The protocol selects which of a window's rate limits apply, so a change calls for new shares
// from the same detected bandwidth. If nothing changed it answers 0 without distributing. No
// caller list exists here, so the shares reach only m_windows and the posted table.
uint32_t SvcStrategyDown::RedistributeAfterProtocolChange(uint32_t ssrc, uint32_t protocol) {
  StrategyLockScope lock(&m_outbox);
  if (UpdateSavedReqWatchInfo(ssrc, protocol) != 0) {
    return 0;
  }
  return DataStrategyRedistributeVideoDataTmmbr(m_detectedTmmbr, nullptr, 0);
}
