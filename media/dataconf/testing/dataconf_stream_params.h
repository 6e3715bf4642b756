// The open record of a data-conference down stream as tests, fuzz targets
// and benchmarks use it: one H.264 codec (payload type 106), 2,000 of at
// most 4,000 kbit/s, RERS FEC, up to 1280 x 720, the given decoder channel
// and send function. Callers change what they need after.
#ifndef MEDIA_DATACONF_TESTING_DATACONF_STREAM_PARAMS_H
#define MEDIA_DATACONF_TESTING_DATACONF_STREAM_PARAMS_H

#include <cstdint>

#include "media/dataconf/rtc_dataconf_downstream.h"

namespace aux_testing {

inline DataConfDownStreamParams DataConfDownParams(uint64_t decoder, DataConfSendPktCallback send,
                                                   uint64_t userValue) {
  DataConfDownStreamParams params{};
  params.codecs[0].codecType = 1;
  params.codecs[0].payloadType = 106;
  params.codecNum = 1;
  params.currBandwidth = 2000;
  params.maxBandwidth = 4000;
  params.antiLossType = 1;
  params.maxWidth = 1280;
  params.maxHeight = 720;
  params.decoder = decoder;
  params.sendPktCb = send;
  params.userValue = userValue;
  return params;
}

}  // namespace aux_testing

#endif  // MEDIA_DATACONF_TESTING_DATACONF_STREAM_PARAMS_H
