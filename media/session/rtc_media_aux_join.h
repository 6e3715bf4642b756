// The data-conference join that the negotiation front drives: join on first
// use (re-initialising the conference stack once when the first attempt is
// refused), keep the auxiliary main thread's heart-beat running, tell the
// application how far the join has got, then hand out the negotiation data.
//
// Written over the manager and monitor types so the front's order of calls
// can be checked against fakes; the exported front passes the process-wide
// CRTCAuxManager and CRTCAuxMonitor. Called on the application's thread; the
// manager serialises its own work.
#ifndef MEDIA_SESSION_RTC_MEDIA_AUX_JOIN_H
#define MEDIA_SESSION_RTC_MEDIA_AUX_JOIN_H

#include <cstdint>

#include "media/common/media_log.h"

// Join progress reported to the application (event 1801, auxiliary type 1).
constexpr uint32_t kAuxJoinProgressNegotiate = 1;
constexpr uint32_t kAuxJoinProgressInitSession = 2;

template <typename Manager, typename Monitor>
void AuxNegotiateJoin(Manager& manager, Monitor& monitor, void* record) {
  if (manager.GetConfHandle() == nullptr) {
    if (manager.AuxJoinConf() != 0) {
      MEDIA_LOG_FUNC("MEDIA_AUX_GetNegotiateData", kLogInfo, "ReInit Aux. start.");
      manager.AuxReInit();
      const int32_t again = manager.AuxJoinConf();
      MEDIA_LOG_FUNC("MEDIA_AUX_GetNegotiateData", kLogInfo, "ReInit Aux. res: %d", again);
    }
    // The heart-beat runs whether or not the join succeeded: a blocked
    // auxiliary thread must still be noticed while the conference retries.
    monitor.AuxStartHeartBeatTimer();
  }
  manager.AuxJoinConfNotifyUI(kAuxJoinProgressNegotiate);
  manager.AuxGetNegotiateData(record);
}

// Session initialisation tells the application the join has reached its
// end before the share session is set up, so a join first reported here
// (no negotiation before it) is still reported once.
template <typename Manager>
void AuxInitSessionJoin(Manager& manager, const void* record) {
  manager.AuxJoinConfNotifyUI(kAuxJoinProgressInitSession);
  manager.AuxInitSession(record);
}

#endif  // MEDIA_SESSION_RTC_MEDIA_AUX_JOIN_H
