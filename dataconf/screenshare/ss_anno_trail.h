// The operation trails of annotation creation and receipt: one log line per
// step, "[O][AnnoCreate][Step][<n>/<total>][<text>]" followed by the
// caller's details. The step tables are shared by the roles, the session
// and the annotation layer, each writing its own steps.
#ifndef DATACONF_SCREENSHARE_SS_ANNO_TRAIL_H
#define DATACONF_SCREENSHARE_SS_ANNO_TRAIL_H

#include <cstdint>

#include "dataconf/mcs/mc_log.h"

enum SsAnnoTrail : uint8_t {
  SS_TRAIL_CREATE = 0,        // 16 steps
  SS_TRAIL_CREATE_SHORT = 1,  // 5 steps
  SS_TRAIL_RECEIVE = 2,       // 8 steps
  SS_TRAIL_RECEIVE_SHORT = 3  // 3 steps
};

// The text of `step` (1-based) of `trail`, "" outside the table.
const char* SsAnnoTrailText(SsAnnoTrail trail, uint8_t step);
uint8_t SsAnnoTrailTotal(SsAnnoTrail trail);

// Starts the step line on `line`: the caller streams the details and the
// closing "]" after it.
void SsAnnoTrailBegin(MC_Log_Line& line, SsAnnoTrail trail, uint8_t step);

#endif  // DATACONF_SCREENSHARE_SS_ANNO_TRAIL_H
