// The audio network-adaptation library's two fronts and the interfaces its
// users implement.
//
// A send stream owns one VarnNetATEUp: it hands the front every encoded frame
// the engine's send thread produces and the RTCP packets addressed to the
// stream; the front packs RTP (header extension, redundancy), schedules RTCP,
// measures the send side and lets received reports and the receiver's loss
// feedback steer the encoder through NetATECodecEventCallback.
//
// A receive stream owns one VarnNetATEDown: it queues every received RTP and
// RTCP packet of its SSRC (caller's receive thread) and lets the front process
// the queue on the session's receive thread after each render pull; the front
// measures the network, removes redundancy, restores order, hands each packet
// on through DataCallback::OnProcessedData and sends receiver reports and the
// loss feedback through DataCallback::OnSendData.
//
// Results of every front operation: VARN_NETATE_OK, _FAIL, _ERR_COPY,
// _ERR_PARAM, _ERR_STATE (netate/netate_codes.h). Life cycle of both fronts: created
// (Create) -> Init -> initialised -> Start -> started -> Stop -> initialised
// -> UnInit -> created; the owner deletes the front after UnInit.
//
// Nothing is allocated per packet: each front preallocates its packets (10 on
// the send side, 120 on the receive side) at Init.
#ifndef NETATE_VARN_NETATE_H
#define NETATE_VARN_NETATE_H

#include <stdint.h>

#include "audio_engine/engine/oxe_encoded_frame.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/core/oxe_netate_params.h"
#include "netate/netate_codes.h"
#include "netate/netate_statistics.h"
#include "platform/rtc_export.h"

// Front states.
enum {
  VARN_NETATE_CREATED = 0,
  VARN_NETATE_INITIALISED = 1,
  VARN_NETATE_STARTED = 2,
};

// Kinds of a packet handed to or out of a front.
enum {
  VARN_NETATE_RTP = 0,
  VARN_NETATE_RTCP = 1,
};

// An SSRC of this value asks the send front to choose a random one.
#define VARN_NETATE_RANDOM_SSRC 0xFFFFFFFFu
// Largest received packet a front copies (its packet buffer).
#define VARN_NETATE_MAX_INPUT OXE_PACKET_DATA_SIZE

// The engine's record of one encoded frame, built by its send thread
// ("VARN_UDPSend"): marker, payload type, sequence advance, the send stream's
// timestamp, the payload (at the start of the engine packet's data area) and
// its length, capture time, level source, audio level, user id, the
// voice-activity flag (iSilence, read by the send stream only) and the two
// embedded-data bytes.
typedef OXE_EncodedFrame OXE_SendFrameInfo;

// A received packet handed to a front: bytes (read during the call only),
// length, kind (VARN_NETATE_RTP or VARN_NETATE_RTCP; other kinds are not
// processed).
typedef struct NetATEInputPacket {
  const uint8_t* pucData;
  uint32_t uiLength;
  int32_t iKind;
} NetATEInputPacket;

// What the send front knows of the remote end from its last sender report
// and the report blocks about the local stream.
typedef struct NetATERemoteReport {
  uint32_t uiSinceLastSrMs;  // ms since the last SR of the remote source
  uint8_t ucFractionLost;    // x 256; larger of the last and the maximum since the last read
  int32_t iCumLost;
  uint32_t uiExtHighestSeq;
  uint32_t uiJitterMs;
  uint32_t uiLsr;
  uint32_t uiDlsr;
  uint32_t uiRttMs;
} NetATERemoteReport;

// Packets out of a front. Implemented by both audio streams. The send front
// calls them on the engine's send thread, after releasing its packet-path
// lock. The receive front calls them from PacketProcess: OnProcessedData
// under its processing lock, so that callback must not call back into that
// front; OnSendData after releasing it, so the packet may travel on to the
// application, which may call the layer (and any front) back. Results are
// ignored.
class DataCallback {
 public:
  virtual ~DataCallback() = default;
  // Receive front: one RTP packet released in order (an OXE_Packet whose
  // first OXE_PACKET_RECORD_SIZE bytes are the engine's packet record). The
  // record is the front's and is reused after the call.
  virtual int32_t OnProcessedData(OXE_Packet* packet) = 0;
  // One outgoing packet: the low 32 bits of `lengthAndKind` are the length,
  // the high 32 bits the kind (0 RTP, 1 RTCP). The bytes are valid during the
  // call only.
  virtual int32_t OnSendData(const uint8_t* data, uint64_t lengthAndKind) = 0;
  // Send front: after each RTP packet, a copy of it with its RTP information
  // (pointers into the copy) and kind 0. Valid during the call only.
  virtual int32_t OnPacketHook(OXE_Packet* packet) = 0;
};

// The send front's access to the encoder's codec settings (implemented by
// the send stream). Both answer 0 on success. Called from the front's
// operations (media message thread) and from its received-RTCP path (the
// caller's receive thread), never from the engine's send thread and never
// while the front holds its packet-path lock.
class NetATECodecEventCallback {
 public:
  virtual int32_t SetSendCodec(const OXE_SendCodecInfo* codec) = 0;
  virtual int32_t GetSendCodec(OXE_SendCodecInfo* codec) = 0;

 protected:
  ~NetATECodecEventCallback() = default;
};

// Send front of one audio send stream.
//
// Threads: InputFrame(send frame) runs on the engine's send thread; every
// other operation runs on the media message thread, except InputFrame(input
// packet), which runs on the caller's receive thread. The front serialises
// its packet paths itself.
class VarnNetATEUp {
 public:
  // A new front (null when memory is short). The caller deletes it after
  // UnInit.
  RTC_EXPORT static VarnNetATEUp* Create();
  virtual ~VarnNetATEUp() = default;

  // State created only. `ssrc` VARN_NETATE_RANDOM_SSRC chooses one.
  // `codec` (not owned, must outlive the front) is required. `logPath` may be
  // null. Creates the RTP session, the core, the pool of 10 and the logs.
  virtual int32_t Init(uint32_t ssrc, NetATECodecEventCallback* codec, const char* logPath) = 0;
  // Stops a started front; releases what Init created.
  virtual int32_t UnInit() = 0;
  // Initialised only; reads the codec (FAIL when it cannot).
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t SetLogPath(const char* path, int32_t enable) = 0;
  // An encoded frame: packed and handed out through OnSendData (kind 0) and
  // OnPacketHook, with any RTCP that falls due (kind 1). Started only.
  virtual int32_t InputFrame(const OXE_SendFrameInfo* frame) = 0;
  // Received RTCP for the send stream (kind 1); RTP is refused with FAIL,
  // other kinds are ignored (OK). Started only.
  virtual int32_t InputFrame(const NetATEInputPacket* packet) = 0;
  // Initialised (not started) only. `callback` is not owned.
  virtual int32_t RegisterDataOutputCallback(DataCallback* callback) = 0;
  virtual int32_t UnRegisterDataOutputCallback() = 0;
  virtual int32_t SetNetATEParams(const OXE_NETATE_PARAMS_STRU* params) = 0;
  virtual int32_t GetNetATEParams(OXE_NETATE_PARAMS_STRU* params) = 0;
  virtual int32_t SetRedundancyPT(uint32_t payloadType) = 0;
  virtual int32_t SetRedundancyPTMode(uint32_t mode) = 0;
  virtual int32_t GetRemoteReport(NetATERemoteReport* report) = 0;
  virtual int32_t EnableRtpExtension(int32_t enable) = 0;
  virtual int32_t GetNetStatistics(NetATEStatistics* stats) = 0;
  // Flags written into every following packet; any thread.
  virtual int32_t AudioForcedForwarding(int32_t enable) = 0;
  virtual int32_t AutoEtractAudioEMB(int32_t enable) = 0;
};

// Receive front of one audio receive stream.
//
// Threads: InputFrame on the caller's receive thread; PacketProcess on the
// session's receive thread ("RTCA-RecvPktProc"), which is where every
// callback runs; GetNetStatistics and GetActiveTime on the statistics
// caller's thread; the rest on the media message thread.
class VarnNetATEDown {
 public:
  RTC_EXPORT static VarnNetATEDown* Create();
  virtual ~VarnNetATEDown() = default;

  // State created only. `remoteSsrc` is the stream's source, `localSsrc` the
  // session's send SSRC that the reports carry. Creates the session, the
  // core, the pool of 120 and the logs.
  virtual int32_t Init(uint32_t remoteSsrc, uint32_t localSsrc, const char* logPath) = 0;
  virtual int32_t UnInit() = 0;
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  virtual int32_t SetLogPath(const char* path, int32_t enable) = 0;
  // Initialised (not started) only. `callback` is not owned.
  virtual int32_t RegisterDataOutputCallback(DataCallback* callback) = 0;
  // Queues one received packet (copied). Started only.
  virtual int32_t InputFrame(const NetATEInputPacket* packet) = 0;
  virtual int32_t SetDecFrequency(int32_t sampleRate) = 0;
  virtual int32_t GetNetStatistics(NetATEStatistics* stats) = 0;
  // Initialised only: the core's mode (0 manual or 1 automatic).
  virtual int32_t SetNetATEParams(const int32_t* mode) = 0;
  // ms since the first RTP packet of the remote source; ERR_STATE unless
  // started.
  virtual int32_t GetActiveTime() = 0;
  // Processes everything queued; see the class comment for its thread.
  virtual void PacketProcess() = 0;
  // The next RTP packet restarts the jitter estimate. Any thread.
  virtual void ResetJitter(int32_t unused) = 0;
};

#endif  // NETATE_VARN_NETATE_H
