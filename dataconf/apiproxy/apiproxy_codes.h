// Result codes and callback types of the calls onto the "MAIN" thread and of
// the reports back to the application. The 440000xxx family is shared with
// the conference logic; what only this layer answers is named here.
#ifndef DATACONF_APIPROXY_APIPROXY_CODES_H
#define DATACONF_APIPROXY_APIPROXY_CODES_H

#include <cstdint>

#include "dataconf/apiproxy/wuj_conf_api.h"
#include "dataconf/conflogic/conf_logic_codes.h"

// A waited call that "MAIN" did not complete within its wait.
constexpr uint32_t TC_ERROR_TIMEOUT = 440000005;

// The application's sink-message callbacks (see sink_msg_mgr.h for the
// messages). The data block is lent for the call only.
// Global and component callbacks: (message id, value 1, value 2, data, length).
typedef void (*WujConfMsgCallback)(uint32_t msg_id, uint32_t value1, int64_t value2, const void* data,
                                   uint32_t length);
// Callbacks with a user value (the conference handle) first, the callback
// given at creation, the data callback and the negotiate callbacks, are
// WujConfUserCallback of the exported interface.

#endif  // DATACONF_APIPROXY_APIPROXY_CODES_H
