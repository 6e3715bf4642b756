// Log lines of the capture manager and its captures: the "[TCSC]" tag in
// front of the text, and the step lines that mark the phases of monitor
// refresh, capture creation, start and stop ("[TCSC][CPCR][STEP][<step>]"
// followed by the details, or "[NULL]" when there are none).
#ifndef DATACONF_CAPTURE_CAPTURE_LOG_H
#define DATACONF_CAPTURE_CAPTURE_LOG_H

#include <cstdint>

#include "dataconf/mcs/mc_log.h"

#define CAP_LOG(level) MC_LOG(level) << "[TCSC]"
#define CAP_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSC]"

// An address in a log line: only its low 16 bits, enough to tell objects
// apart without writing the process layout into the log.
inline unsigned short CapLogAddr(const void* p) {
  return static_cast<unsigned short>(reinterpret_cast<uintptr_t>(p));
}

// Phase prefixes of the step lines.
constexpr const char* CAP_STEP_MONITOR = "[TCSC][CPMO][STEP][";
constexpr const char* CAP_STEP_CREATE = "[TCSC][CPCR][STEP][";
constexpr const char* CAP_STEP_START = "[TCSC][CPST][STEP][";
constexpr const char* CAP_STEP_STOP = "[TCSC][CPSP][STEP][";

// One step line without details.
#define CAP_STEP(phase, text) MC_LOG(MC_LOG_INFO) << (phase) << (text) << "][NULL]"
// One step line; the caller streams the bracketed details after it.
#define CAP_STEP_WITH(phase, text) MC_LOG(MC_LOG_INFO) << (phase) << (text) << "]"

#endif  // DATACONF_CAPTURE_CAPTURE_LOG_H
