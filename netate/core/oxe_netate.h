// The network-adaptation core: one instance per audio stream, sitting below
// its front and beside the front's RTP session. The instance bundles the
// network-model identification (core/oxe_netate_nmi.h), the redundancy
// encoder and reorder buffer (core/oxe_redundancy.h) and the bandwidth and
// redundancy control (core/oxe_netate_netctrl.h), and runs the four packet
// flows through them: packing an outgoing RTP packet, taking in a received
// one, releasing reordered packets, and building and consuming the APP
// feedback that carries loss reports from receiver to sender.
//
// The OXE_AdaptNetATE_ functions are the only entry points. They check the
// handle and answer 0 or OXE_NETATE_ADAPT_CODE(core code), codes in
// netate/netate_codes.h; OXE_AdaptNetATE_SetNetDelay answers the core code
// itself.
//
// No lock of its own: each instance belongs to one front, whose mutexes
// serialise the calls. On a send front the packing path (engine send thread)
// and the received-RTCP path (feedback receipt, codec callbacks) meet only in
// the control's needed redundancy, which is atomic. Everything is allocated
// at creation; the packet paths allocate nothing.
#ifndef NETATE_CORE_OXE_NETATE_H
#define NETATE_CORE_OXE_NETATE_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/core/oxe_netate_netctrl.h"
#include "netate/core/oxe_netate_nmi.h"
#include "netate/core/oxe_netate_params.h"
#include "netate/core/oxe_redundancy.h"
#include "netate/netate_codes.h"
#include "netate/rtp/oxe_rtp_session.h"

#define OXE_NETATE_MAX_PACKET 1200
#define OXE_NETATE_PACKET_MS 20

typedef struct OXE_NETATE_STRU {
  OXE_NETATE_NMI_STRU stNmi;
  OXE_RED_STRU* pstRed;
  OXE_NETATE_NETCTRL_STRU stCtrl;
  uint32_t uiPacketMs;  // packet duration written in the feedback trailer
  // Read by the packing path on the engine's send thread, written from the
  // parameter calls and the received-RTCP path.
  std::atomic<int32_t> iCtrlMode;  // 0 manual, 1 automatic
  int32_t iFeedbackMode;           // 0 off, 1 on
  uint32_t (*pfnClock)(void);
  std::atomic<uint16_t> usLastSentSeq;
  std::atomic<int32_t> iFeedbackVersion;  // 0 until a feedback packet arrived, then 26..31
  uint8_t ucInit;
} OXE_NETATE_STRU;

typedef struct OXE_ADAPT_NETATE_HANDLE {
  OXE_NETATE_STRU* pstInst;
  uint32_t (*pfnClock)(void);
} OXE_ADAPT_NETATE_HANDLE;

// What the RTP session's hooks need to reach the core: the handle and the
// session whose remote SSRC the feedback names. Owned by the front.
typedef struct OXE_NETATE_RTP_LINK {
  OXE_ADAPT_NETATE_HANDLE* pstHandle;
  OXE_RTP_SESSION_STRU* pstSession;
} OXE_NETATE_RTP_LINK;

#ifdef __cplusplus
extern "C" {
#endif

// Allocates handle and instance (OXE_NETATE_ADAPT_NO_MEMORY when memory is
// short; *handle null).
int32_t OXE_AdaptNetATE_Create(OXE_ADAPT_NETATE_HANDLE** handle);
// Frees instance and handle; null is accepted.
void OXE_AdaptNetATE_Delete(OXE_ADAPT_NETATE_HANDLE* handle);
int32_t OXE_AdaptNetATE_RegCodecCallback(OXE_ADAPT_NETATE_HANDLE* handle,
                                         OXE_NETATE_SET_CODEC_FN set, OXE_NETATE_GET_CODEC_FN get,
                                         void* user);
int32_t OXE_AdaptNetATE_SetParams(OXE_ADAPT_NETATE_HANDLE* handle,
                                  const OXE_NETATE_PARAMS_STRU* params);
int32_t OXE_AdaptNetATE_SetMode(OXE_ADAPT_NETATE_HANDLE* handle, int32_t mode);
// The stored parameters with the redundancy module's current depth.
int32_t OXE_AdaptNetATE_GetParams(OXE_ADAPT_NETATE_HANDLE* handle, OXE_NETATE_PARAMS_STRU* params);
int32_t OXE_AdaptNetATE_SetREDPt(OXE_ADAPT_NETATE_HANDLE* handle, int32_t payloadType);
int32_t OXE_AdaptNetATE_SetREDMode(OXE_ADAPT_NETATE_HANDLE* handle, int32_t mode);
// One-way delay in ms: the core code itself (OXE_NETATE_ERR_PARAM for a
// negative delay), OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL) null handle.
int32_t OXE_AdaptNetATE_SetNetDelay(OXE_ADAPT_NETATE_HANDLE* handle, int32_t delayMs);
int32_t OXE_AdaptNetATE_GetRedDepth(OXE_ADAPT_NETATE_HANDLE* handle, uint32_t* largest,
                                    uint32_t* current);
int32_t OXE_AdaptNetATE_GetRecvRedDepth(OXE_ADAPT_NETATE_HANDLE* handle, uint32_t* depth);
int32_t OXE_AdaptNetATE_Reset(OXE_ADAPT_NETATE_HANDLE* handle);
int32_t OXE_AdaptNetATE_SetPacketDuration(OXE_ADAPT_NETATE_HANDLE* handle, uint32_t ms);
int32_t OXE_AdaptNetATE_GetLossHistory(OXE_ADAPT_NETATE_HANDLE* handle,
                                       OXE_NETATE_LOSS_HISTORY* history);
// Largest (then cleared) and current number of packets in the reorder buffer.
int32_t OXE_AdaptNetATE_GetReorderDelay(OXE_ADAPT_NETATE_HANDLE* handle, uint32_t* largest,
                                        uint32_t* current);
int32_t OXE_AdaptNetATE_SetFrequency(OXE_ADAPT_NETATE_HANDLE* handle, int32_t rate);

// Send path, every outgoing RTP packet (1..1200 bytes): may turn it into a
// RED packet (uiDataLen follows) and measures the send rate.
int32_t OXE_AdaptNetATE_Pack(OXE_ADAPT_NETATE_HANDLE* handle, OXE_Packet* packet);
// Receive path, every received RTP packet (1..1200 bytes) with its arrival
// time in uiArrivalTime (library clock, ms).
int32_t OXE_AdaptNetATE_Parse(OXE_ADAPT_NETATE_HANDLE* handle, OXE_Packet* packet);
// The next packet due from the reorder buffer into `out`: 0, or
// OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING).
int32_t OXE_AdaptNetATE_GetPacket(OXE_ADAPT_NETATE_HANDLE* handle, OXE_Packet* out);
// Builds the due feedback APP into `packet` for the media SSRC; *compound
// tells that it must travel behind an RR and SDES.
// OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING) when none is due.
int32_t OXE_AdaptNetATE_GetRtcpApp(OXE_ADAPT_NETATE_HANDLE* handle, OXE_Packet* packet,
                                   uint32_t mediaSsrc, int32_t* compound);
// Every received APP packet (bytes from its header, at most 1200): *claimed
// 1 when it was feedback; an "S" report runs the control.
int32_t OXE_AdaptNetATE_PutRtcpForIdentify(OXE_ADAPT_NETATE_HANDLE* handle, const uint8_t* app,
                                           uint32_t length, int32_t* claimed);

// Hooks for OXE_RtpSession_Attach with an OXE_NETATE_RTP_LINK as the core.
const OXE_RTP_CORE_HOOKS* OXE_AdaptNetATE_RtpHooks(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_CORE_OXE_NETATE_H
