// Result codes of the data-conference streams' send and receive glue: the
// aux SRTP context, the encoder control wrapper, the network glue and the
// up streams built on them. Callers compare against these names.
#ifndef MEDIA_DATACONF_RTC_DATACONF_CODES_H
#define MEDIA_DATACONF_RTC_DATACONF_CODES_H

#include <cstdint>

constexpr int32_t kDataConfOk = 0;
constexpr int32_t kDataConfErr = -1;
// A network object (connection, stream, glue) could not be created or found.
constexpr int32_t kDataConfNoNetObject = 1002;
// A packet that SRTP was asked to protect could not be protected (the
// direction's set-up was refused, or there is no SRTP holder): it must not
// leave unprotected.
constexpr int32_t kDataConfSrtpRefused = 2;

#endif  // MEDIA_DATACONF_RTC_DATACONF_CODES_H
