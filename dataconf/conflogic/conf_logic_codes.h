// Result codes of the conference logic and its companions (the 440000xxx
// family). Callers and tests compare against these names.
#ifndef DATACONF_CONFLOGIC_CONF_LOGIC_CODES_H
#define DATACONF_CONFLOGIC_CONF_LOGIC_CODES_H

#include <cstdint>

constexpr uint32_t TC_OK = 0;
// A component could not be created; the session-state check's answer.
constexpr uint32_t TC_ERROR_NOT_AVAILABLE = 440000002;
constexpr uint32_t TC_ERROR_INIT_FAILED = 440000003;
// A needed object is missing (conference, component or user manager).
constexpr uint32_t TC_ERROR_NULL_POINTER = 440000004;
constexpr uint32_t TC_ERROR_INVALID_PARAM = 440000006;
constexpr uint32_t TC_CONF_ERROR_NO_INIT = 440000400;
constexpr uint32_t TC_CONF_ERROR_REPEAT_INIT = 440000401;
constexpr uint32_t TC_CONF_ERROR_REPEAT_JOIN = 440000402;
constexpr uint32_t TC_CONF_ERROR_NO_JOIN = 440000403;
constexpr uint32_t TC_CONF_ERROR_NO_LOAD = 440000404;
constexpr uint32_t TC_CONF_ERROR_DATA_TOO_LONG = 440000405;
constexpr uint32_t TC_CONF_ERROR_COM_LOADED = 440000409;
constexpr uint32_t TC_CONF_ERROR_COM_NOT_LOADED = 440000410;
// Unusable join information: no server address, site id or conference id.
constexpr uint32_t TC_CONF_ERROR_BAD_JOIN_INFO = 440000412;
// A conference request that needs the joined state, or a packet call
// without a conference.
constexpr uint32_t TC_CONF_NOT_JOINED = 0xFFFFFFFFu;

#endif  // DATACONF_CONFLOGIC_CONF_LOGIC_CODES_H
