// One endpoint of the data-conference mode: the sharer or a viewer,
// driving the media layer through its installed headers only. The media
// layer joins the conference at the codec negotiation, carries the
// conference's frames through its data channel (kind 6) and the screen's
// RTP and RTCP through its aux stream (kinds 4 and 5), all of them to and
// from the relay. The sharer pushes its pictures into the conference's
// capture view (wuj_conf_as_view_updata_data) and starts the share; a
// viewer lists the sharer's stream with a headless render window
// (VCAMERA_CreateWindow) as its view and reads every picture drawn into it.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_ENDPOINT_H
#define EXAMPLES_LOOPBACK_CALL_CONF_ENDPOINT_H

#include "examples/loopback_call/conf_options.h"

namespace loopback {

// Runs the endpoint; kExitOk, kExitBadInput (before any file is written)
// or kExitCallFailed.
int RunConferenceEndpoint(const ConfOptions& options);

// Reads the endpoints' records in options.outDir and writes share.csv and
// report.txt: kExitOk when every check held.
int RunConferenceReport(const ConfOptions& options);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_ENDPOINT_H
