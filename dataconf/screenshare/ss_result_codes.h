// Result codes of the screen-share control side: the component's own codes
// (the roles, the session, the dispatcher, the settings) and the data
// conference's codes the settings answer the application's property calls
// with. One table so code, tests and comments name the same values.
#ifndef DATACONF_SCREENSHARE_SS_RESULT_CODES_H
#define DATACONF_SCREENSHARE_SS_RESULT_CODES_H

#include <cstdint>

constexpr uint32_t SS_OK = 0;
// A required part is missing, or nothing answered.
constexpr uint32_t SS_ERR_MISSING = 1201;
// A null argument, a missing object or target, a malformed record.
constexpr uint32_t SS_ERR_NULL_ARG = 1202;
// A user unknown to the share state or without a role.
constexpr uint32_t SS_ERR_UNKNOWN_USER = 1203;
// No session for annotation.
constexpr uint32_t SS_ERR_NO_ANNOT_SESSION = 1204;
// The share is not in a state for the call.
constexpr uint32_t SS_ERR_INVALIDSTATE = 1206;
constexpr uint32_t SS_ERR_THREAD_START = 1208;
constexpr uint32_t SS_ERR_NOT_IMPLEMENTED = 1213;
constexpr uint32_t SS_ERR_ALLOC = 1215;

// Codes of the property interface (the data conference's numbering).
constexpr uint32_t SS_PROP_ERR_INVALID = 440001202;  // wrong length or out of range
constexpr uint32_t SS_PROP_ERR_UNKNOWN = 440001213;  // property not handled

#endif  // DATACONF_SCREENSHARE_SS_RESULT_CODES_H
