// Result codes of the multipoint core's runtime floor. The core's callers
// compare against these names, never against bare numbers.
#ifndef DATACONF_MCS_MC_RESULT_H
#define DATACONF_MCS_MC_RESULT_H

#include <cstdint>

// Plain success and failure of the runtime's calls (engines, settings,
// directories, buffers).
constexpr int32_t MC_RESULT_OK = 0;
constexpr int32_t MC_RESULT_FAILED = -1;

// Core PDU reading and writing.
constexpr int32_t MC_RESULT_PDU_MALFORMED = -20;   // offsets or lengths point outside
constexpr int32_t MC_RESULT_PDU_TOO_SHORT = -21;   // fewer bytes than a field needs
constexpr int32_t MC_RESULT_PDU_REFUSED = -22;     // a text longer than its field
constexpr int32_t MC_RESULT_PDU_NO_MEMORY = -23;   // a buffer could not be allocated

// What a message type of all ones means to an engine: "only drop the
// reference this message holds" (never delivered).
constexpr uint32_t MC_MSG_RELEASE_ONLY = 0xFFFFFFFFu;
// Waits and pumps without a limit.
constexpr uint32_t MC_INFINITE = 0xFFFFFFFFu;

#endif  // DATACONF_MCS_MC_RESULT_H
