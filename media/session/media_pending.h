// The session's neighbours that have not landed yet: the process-wide
// auxiliary manager of the data conference and its companions.
//
// Each is declared here with exactly the operations the session and the
// exported functions call, and implemented in media_pending.cc as a seam
// that answers "not available":
// - the process-wide entries answer the failure their caller expects from a
//   component that is not there (every auxiliary-manager call -1 or
//   nothing).
// The camera video object, the auxiliary object, the video SRTP holder, the
// empty-packet sender and the transport connections have landed
// (media/video/).
// When a neighbour lands, its real header replaces its section here (same
// class and operation names) and its section of media_pending.cc goes; the
// session code and the exported functions stay as they are.
#ifndef MEDIA_SESSION_MEDIA_PENDING_H
#define MEDIA_SESSION_MEDIA_PENDING_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "media/api/rtc_media_api.h"
#include "media/common/media_utils.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/media_codes.h"
#include "media/strategy/strategy_interface.h"
#include "media/video/rtc_data.h"
#include "media/video/rtc_empty_packet.h"
#include "media/video/rtc_trox_connection.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_aux.h"
#include "media/video/rtc_video_srtp.h"
#include "transport/lumora/lmr_interfaces.h"
#include "support/commonlib/time_taken/time_taken.h"

namespace Lumora {
class LmrTroxDownStream;
}

// ---- auxiliary (screen-share) object: media/video/rtc_video_aux.h ----

// ---- data channel: media/video/rtc_data.h ----

// ---- empty-packet and keep-alive sender: media/video/rtc_empty_packet.h ----

// ---- video SRTP contexts (media/video/rtc_video_srtp.h) and transport
// connections (media/video/rtc_trox_connection.h) ----
// Hands the session's connections to its video or auxiliary object (null:
// detach).
void RtcVideoSetConnection(CRTCVideo* video, CRTCTroxSendConnection* send,
                           CRTCTroxRecvConnection* recv);
void RtcAuxSetConnection(CRTCAux* aux, CRTCTroxSendConnection* send, CRTCTroxRecvConnection* recv);

// ---- engine device tests of the audio side (record and loopback test,
// volume notification) ----
int32_t RtcAudioRecordDeviceTest(uint32_t upSwitch, uint32_t downSwitch);
int32_t RtcAudioDeviceVolNotify(uint32_t on, uint32_t intervalMs);
void RtcAudioSetDevTestType(uint32_t record, uint32_t loopPlay, uint32_t filePlay);

// ---- the session's audio rate for the video TMMBR ----
// Real: the session's forwarding (rtc_media_interface.cc) and one
// process-wide word (media_pending.cc); declared here, where the receive
// sides already look for them.
// The total audio bit rate of the first session (kbit/s): its audio
// statistics' figure; 0 without a session or an audio object.
uint32_t GetTotalBitrateAudioDirect();
// Whether the video side subtracted the audio rate from its TMMBR (the aux
// and data-conference down streams then do not subtract it again).
void SetVideoTmmbrAudioDeducted(uint32_t deducted);
uint32_t IsVideoTmmbrAudioDeducted();

// ---- process-wide auxiliary manager of the data conference and its
// heart-beat monitor: media/dataconf/rtc_aux_manager.h and
// media/dataconf/rtc_aux_monitor.h ----

// ---- the aux media session of a joined data conference:
// media/dataconf/rtc_media_aux.h ----

// ---- data-conference media sessions: media/dataconf/rtc_media_dataconf.h ----

// ---- session registry: camera sharing ----
class CMedia;
class CRTCVideoCapture;
// Another session than `sessionId` whose video capture uses the same camera
// as `capture`, with one reference taken (ReleaseMediaObject when done); null
// when there is none. Until the registry's camera lookup lands no session is
// found, so every camera capture opens an engine capture of its own.
CMedia* GetAnotherMediaObjectByCameraInfo(uint32_t sessionId, CRTCVideoCapture* capture);

#endif  // MEDIA_SESSION_MEDIA_PENDING_H
