/*
 * Keeps one send path's bit rate limit in step with what the remote receiver allows and what the
 * application sees on its sockets. SetBaseTmmbr stores the remote limit, and
 * JudgeRemoteTmmbrEffect compares a new limit with the current value without changing anything.
 * Adjustment requests pick a new value and a status in IncreaseLocked or DecreaseLocked, and Apply
 * stores both and copies them out. Current value, base and status share m_lock, which the public
 * methods take once and the private helpers expect to be held.
 */
#include "media/common/media_bandwidth_control.h"

#include "media/common/media_log.h"

namespace {

// The Percent constants are what is kept of the old value and do the arithmetic; the Step
// constants only appear in log lines.
constexpr uint32_t kRaisePercent = 126;
constexpr uint32_t kRaiseStep = 26;
constexpr uint32_t kSmallDropPercent = 70;
constexpr uint32_t kSmallDropStep = 30;
constexpr uint32_t kBigDropPercent = 50;
constexpr uint32_t kBigDropStep = 50;
// Below this a 30 percent drop would land under 512: land on 512 instead.
constexpr uint32_t kSmallDropFrom = 733;
// From here a 30 percent drop would land above 1024: land on 1024 instead.
constexpr uint32_t kLandingFrom = 1464;
// Halving starts where it still lands on 1024 or more: 2048 gives 1024, 3000 gives 1500.
constexpr uint32_t kBigDropFrom = 2048;

// A remote value of 0 becomes 100, so a base once set is never 0 and a current value of 0 can mean
// that none is set yet.
uint32_t RaiseToMinimum(uint32_t remote) { return remote <= kTmmbrMinRemote ? kTmmbrMinRemote : remote; }

}  // namespace

// With the current value at 0, the next remote limit is judged as effective and taken over whole,
// not capped at 512.
void MediaBandWidthControl::Reset() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_curTmmbr = 0;
  m_baseTmmbr = 0;
  m_adjustStatus = 0;
}

// Ask before passing the same value to SetBaseTmmbr, which moves the current value: with 800
// current, a remote 600 answers 1, but once 600 is set it answers 0.
int32_t MediaBandWidthControl::JudgeRemoteTmmbrEffect(uint32_t remote) const {
  std::lock_guard<std::mutex> hold(m_lock);
  const uint32_t r = RaiseToMinimum(remote);
  if (m_curTmmbr >= kTmmbrFloor && r >= m_curTmmbr) {
    MEDIA_LOG(kLogInfo, "Remote tmmbr(%u) does not need to take effect right now, current tmmbr(%u).",
              r, m_curTmmbr);
    return kTmmbrNoChange;
  }
  MEDIA_LOG(kLogInfo, "Remote tmmbr(%u) need to take effect right now, current tmmbr(%u).", r,
            m_curTmmbr);
  return kTmmbrChanged;
}

void MediaBandWidthControl::SetBaseTmmbr(uint32_t remote) {
  std::lock_guard<std::mutex> hold(m_lock);
  const uint32_t r = RaiseToMinimum(remote);
  if (m_curTmmbr == 0 || m_curTmmbr > r) {
    m_curTmmbr = r;
  } else if (m_curTmmbr >= kTmmbrFloor) {
    MEDIA_LOG(kLogInfo, "new tmmbr not effected(%u), base(%u), current(%u)", r, m_baseTmmbr,
              m_curTmmbr);
  } else {
    // Here the current value is below 512 and not above the new limit. From 160, a limit of 2000
    // lifts it to 512 and a limit of 300 to 300; going higher takes raise requests.
    m_curTmmbr = r < kTmmbrFloor ? r : kTmmbrFloor;
  }
  MEDIA_LOG(kLogInfo, "new tmmbr(%u), base(%u), current(%u)", r, m_baseTmmbr, m_curTmmbr);
  // Stored last so that the log lines above still show the previous base.
  m_baseTmmbr = r;
}

int32_t MediaBandWidthControl::AdjustTmmbr(const MediaTmmbrAdjustRequest* request,
                                           uint32_t* newTmmbr, uint32_t* adjustStatus) {
  // std::mutex is not recursive, so this must call the Locked variants; IncreaseTmmbr or
  // DecreaseTmmbr would lock it a second time.
  std::lock_guard<std::mutex> hold(m_lock);
  if (request != nullptr && request->AdjustDir == kTmmbrAdjustUp) {
    return IncreaseLocked(request->AdjustType, newTmmbr, adjustStatus);
  }
  if (request != nullptr && request->AdjustDir == kTmmbrAdjustDown) {
    return DecreaseLocked(request->AdjustType, newTmmbr, adjustStatus);
  }
  MEDIA_LOG(kLogInfo, "Invalid tmmbr adjust dir.");
  return kTmmbrNoChange;
}

// Answers 1 even if n equals the old value, as when a raise is requested with the current value
// already at the base. Either output pointer may be null.
int32_t MediaBandWidthControl::Apply(uint32_t n, uint32_t status, uint32_t* newTmmbr,
                                     uint32_t* adjustStatus) {
  m_adjustStatus = status;
  if (adjustStatus != nullptr) {
    *adjustStatus = status;
  }
  m_curTmmbr = n;
  if (newTmmbr != nullptr) {
    *newTmmbr = n;
  }
  return kTmmbrChanged;
}

int32_t MediaBandWidthControl::IncreaseTmmbr(uint32_t adjustType, uint32_t* newTmmbr,
                                             uint32_t* adjustStatus) {
  std::lock_guard<std::mutex> hold(m_lock);
  return IncreaseLocked(adjustType, newTmmbr, adjustStatus);
}

int32_t MediaBandWidthControl::IncreaseLocked(uint32_t adjustType, uint32_t* newTmmbr,
                                              uint32_t* adjustStatus) {
  const uint32_t c = m_curTmmbr;
  if (adjustType == kTmmbrAdjustSendFail && c != 0) {
    const uint32_t raised = c * kRaisePercent / 100;
    // Integer division rounds down, so climbing from 160 under a high base goes 201, 253, 318,
    // 400, 504, 635.
    const uint32_t n = raised < m_baseTmmbr ? raised : m_baseTmmbr;
    uint32_t status = m_adjustStatus;
    // Tested before the base, so with a base of 400 a raise that reaches it reports the floor
    // status.
    if (n <= kTmmbrFloor) {
      status = kTmmbrStatusAtFloor;
    } else if (raised >= m_baseTmmbr) {
      status = kTmmbrStatusAtBase;
    } else if (n > c) {
      status = kTmmbrStatusRaised;
    } else if (n < c) {
      status = kTmmbrStatusLowered;
    }
    MEDIA_LOG(kLogInfo, "Send fail is low, new tmmbr(%u) cur tmmbr(%u) up(%d) status(%d)", n, c,
              static_cast<int32_t>(kRaiseStep), static_cast<int32_t>(status));
    return Apply(n, status, newTmmbr, adjustStatus);
  }
  if (adjustType == kTmmbrAdjustUnsentBuf) {
    MEDIA_LOG(kLogInfo, "Unsentbuf is low, do not need to up tmmbr.");
    return kTmmbrNoChange;
  }
  // Changes neither the current value nor the stored status. The answer is 0 either way, so the
  // caller learns of a gap only through adjustStatus.
  if (adjustType == kTmmbrAdjustCheckBase) {
    if (c < m_baseTmmbr && adjustStatus != nullptr) {
      *adjustStatus = kTmmbrStatusBelowBase;
      MEDIA_LOG(kLogInfo, "Need to update top tmmbr status(%d)",
                static_cast<int32_t>(kTmmbrStatusBelowBase));
    }
    return kTmmbrNoChange;
  }
  MEDIA_LOG(kLogInfo, "Invalid tmmbr adjust up type.AdjustType(%d) cur tmmbr(%u) base tmmbr(%u)",
            adjustStatus != nullptr ? static_cast<int32_t>(*adjustStatus) : 0, c, m_baseTmmbr);
  return kTmmbrNoChange;
}

// Reads the base and the stored status, so m_lock must be held.
uint32_t MediaBandWidthControl::LoweredStatus(uint32_t n, uint32_t c) const {
  if (n >= m_baseTmmbr) {
    return kTmmbrStatusAtBase;
  }
  if (n < c) {
    return kTmmbrStatusLowered;
  }
  return m_adjustStatus;
}

int32_t MediaBandWidthControl::DecreaseTmmbr(uint32_t adjustType, uint32_t* newTmmbr,
                                             uint32_t* adjustStatus) {
  std::lock_guard<std::mutex> hold(m_lock);
  return DecreaseLocked(adjustType, newTmmbr, adjustStatus);
}

int32_t MediaBandWidthControl::DecreaseLocked(uint32_t adjustType, uint32_t* newTmmbr,
                                              uint32_t* adjustStatus) {
  const uint32_t c = m_curTmmbr;
  if (adjustType == kTmmbrAdjustSendFail) {
    // Without this check a value already under 512, such as 160, would be raised to 512 by a
    // request to lower it.
    if (c <= kTmmbrFloor) {
      MEDIA_LOG(kLogInfo, "Send fail is high, down fail.New tmmbr(%u) cur tmmbr(%u)", c, c);
      return kTmmbrNoChange;
    }
    // Stays for 513 to 732. The other ranges give, for example, 1000 to 700, 1500 to 1024 and 3000
    // to 1500.
    uint32_t n = kTmmbrFloor;
    if (c >= kBigDropFrom) {
      n = c * kBigDropPercent / 100;
    } else if (c >= kLandingFrom) {
      n = kTmmbrLanding;
    } else if (c >= kSmallDropFrom) {
      n = c * kSmallDropPercent / 100;
    }
    const uint32_t status = n > kTmmbrFloor ? LoweredStatus(n, c) : kTmmbrStatusAtFloor;
    MEDIA_LOG(kLogInfo, "Send fail is high, new tmmbr(%u),cur tmmbr(%u) down(%u), status(%d)", n, c,
              c <= kTmmbrLanding ? kSmallDropStep : kBigDropStep, static_cast<int32_t>(status));
    return Apply(n, status, newTmmbr, adjustStatus);
  }
  if (adjustType == kTmmbrAdjustUnsentBuf) {
    if (c <= kTmmbrFloor) {
      MEDIA_LOG(kLogInfo, "Unsentbuf is high, down fail.New tmmbr(%u) cur tmmbr(%u)", c, c);
      return kTmmbrNoChange;
    }
    if (c < kSmallDropFrom) {
      MEDIA_LOG(kLogInfo, "Unsentbuf is high, new tmmbr less than 512K status(%d)",
                static_cast<int32_t>(kTmmbrStatusAtFloor));
      return Apply(kTmmbrFloor, kTmmbrStatusAtFloor, newTmmbr, adjustStatus);
    }
    // Unlike the send failure case there is no halving and no stop at 1024: 3000 becomes 2100.
    // From 733 up the result is at least 513, so the floor status is not needed.
    const uint32_t n = c * kSmallDropPercent / 100;
    const uint32_t status = LoweredStatus(n, c);
    MEDIA_LOG(kLogInfo, "Unsentbuf is high, new tmmbr(%u),cur tmmbr(%u) down(%u), status(%d)", n, c,
              kSmallDropStep, static_cast<int32_t>(status));
    return Apply(n, status, newTmmbr, adjustStatus);
  }
  // Sets 160 whatever the current value is, and is the one decrease that goes below 512.
  if (adjustType == kTmmbrAdjustUnsentBufHigh) {
    MEDIA_LOG(kLogInfo, "Unsentbuf is high, new tmmbr(%u),cur tmmbr(%u), status(%d)",
              kTmmbrEmergency, c, static_cast<int32_t>(kTmmbrStatusAtFloor));
    return Apply(kTmmbrEmergency, kTmmbrStatusAtFloor, newTmmbr, adjustStatus);
  }
  MEDIA_LOG(kLogInfo, "Invalid tmmbr adjust down type.");
  return kTmmbrNoChange;
}

// Each getter locks on its own, so values read by successive calls may come from different states.
uint32_t MediaBandWidthControl::CurrentTmmbr() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_curTmmbr;
}

uint32_t MediaBandWidthControl::BaseTmmbr() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_baseTmmbr;
}

uint32_t MediaBandWidthControl::AdjustStatus() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_adjustStatus;
}
