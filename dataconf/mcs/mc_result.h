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

// Results of the core's imcc interface and of the provider, domains and users
// behind it. Callers (the conference side, tests) compare with these names.
constexpr int32_t IMCC_ERROR_SUCCESS = 0;
constexpr int32_t IMCC_ERROR_ALREADY_REGISTERED = 1;  // a host callback is registered
constexpr int32_t IMCC_ERROR_NULL_DOMAIN = 4;         // domain_delete of null
constexpr int32_t IMCC_ERROR_NO_DOMAIN_SLOT = 5;      // 32 domains, or not initialised
constexpr int32_t IMCC_ERROR_DOMAIN_CLOSED = 7;       // attach to a deleted domain
constexpr int32_t IMCC_ERROR_INVALID_PARAM = 10;      // null handle, bad option or name
constexpr int32_t IMCC_ERROR_NOT_ALLOWED = 11;        // size or packet type refused
constexpr int32_t IMCC_ERROR_NO_MEMORY = 16;          // a packet or buffer could not be had
constexpr int32_t IMCC_ERROR_USER_CLOSING = 17;       // the user detached or is detaching
constexpr int32_t IMCC_ERROR_NO_PROVIDER = 18;        // no provider, or no memory for one
constexpr int32_t IMCC_ERROR_NOT_LIVE = 21;           // dead handle, or too many references
constexpr int32_t IMCC_ERROR_LINK_FAILED = 23;        // linking a domain to its host session
constexpr int32_t IMCC_ERROR_UNLINK_FAILED = 24;
// The channel-join confirm's result when every assignable id is taken.
constexpr uint8_t IMCC_RESULT_CHANNEL_NOT_AVAILABLE = 12;

// A received PDU's decrypt result before the host answered: only a host that
// writes 0 lets the PDU through.
constexpr int32_t MC_DECRYPT_NOT_DONE = -1;

#endif  // DATACONF_MCS_MC_RESULT_H
