// Log lines of document sharing: "aux_normal" with the "[TCDS]" prefix.
#ifndef DATACONF_DOCSHARE_DS_LOG_H
#define DATACONF_DOCSHARE_DS_LOG_H

#include "dataconf/mcs/mc_log.h"

#define DS_LOG(level) MC_LOG(level) << "[TCDS]"

#endif  // DATACONF_DOCSHARE_DS_LOG_H
