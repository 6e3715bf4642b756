// SRTP of a media session's video and aux streams: CRTCVideoSrtp keeps the
// libsrtp sessions that protect outgoing video RTP and RTCP and unprotect
// received ones.
//
// The session (CMedia) creates one holder when it is created, hands it to
// its video and aux objects and deletes it with the session; the data
// conference's aux SRTP uses the same class. Each direction is enabled from
// the negotiated parameters and disabled on its own.
//
// Sessions: one SRTCP session per direction, 6 send slots (one per local
// SSRC: the SVC layers of the up streams and the aux stream) and 51 receive
// slots (one per remote SSRC), each slot bound to an SSRC on first use and
// freed only by disable or re-initialisation. Every session has its own
// recursive lock, so sending, receiving and different SSRCs proceed in
// parallel. A slot's SSRC is claimed atomically before its lock is taken;
// its session, sequence word and statistics are touched only under its
// lock. A leaf lock guards the stored policies and the MKI records; it is
// taken after a slot lock, never before one.
//
// Around libsrtp the holder keeps per-SSRC receive statistics with a
// roll-over estimate for diagnosis, recovers from runs of unprotect
// failures (re-creating the receive session or asking the caller to rejoin),
// appends and strips a master key identifier (MKI), and remembers the last
// sent sequence number of each up-stream SSRC so that a re-created up stream
// continues its sequence.
//
// libsrtp itself is started and stopped once per process by the media
// layer's start-up and shut-down (media/common/srtp_library.h).
#ifndef MEDIA_VIDEO_RTC_VIDEO_SRTP_H
#define MEDIA_VIDEO_RTC_VIDEO_SRTP_H

#include <atomic>
#include <cstdint>

#include <srtp2/srtp.h>

#include "media/video/rtc_video_codes.h"
#include "media/common/media_lock.h"
#include "media/common/srtp_library.h"
#include "platform/os/step_clock.h"

// Result codes: rtc_video_codes.h.

constexpr uint32_t kVideoSrtpSendSlots = 6;
constexpr uint32_t kVideoSrtpRecvSlots = 51;
// The slot searches' answer when no slot holds or can take the SSRC.
constexpr uint32_t kVideoSrtpNoSendSlot = kVideoSrtpSendSlots;
constexpr uint32_t kVideoSrtpNoRecvSlot = kVideoSrtpRecvSlots;
constexpr uint32_t kVideoSrtpSeqEntries = 6;
constexpr uint32_t kVideoSrtpNoSeqEntry = kVideoSrtpSeqEntries;
// A sequence word with nothing recorded (one above any sequence number).
constexpr uint32_t kVideoSrtpSeqNone = 0x10000;
constexpr uint32_t kVideoSrtpKeySize = 32;
constexpr uint32_t kVideoSrtpMkiSize = 16;
constexpr uint32_t kVideoSrtpSavedCount = 25;
// Room of the callers' packet buffers when they do not say otherwise.
constexpr int32_t kVideoSrtpCallerBufferLen = 2000;

// SRTP parameters of one direction, built by the video base and the data
// conference's aux SRTP from the negotiated crypto suite (libsrtp's ids).
struct OXE_V_SRTP_PARAMS {
  int32_t iCipherType;    // 0 none, 1 AES counter mode, 128-bit key
  int32_t iCipherKeyLen;  // master key plus salt, at most 32
  int32_t iAuthType;      // 0 none, 3 HMAC-SHA1
  int32_t iAuthKeyLen;
  int32_t iAuthTagLen;
  uint8_t aucSrtpKey[kVideoSrtpKeySize];
  uint32_t uiReserved;  // set by the video base, not read here
  int32_t iMkiLen;      // 0 or less: no identifier; at most 16
  uint8_t aucMki[kVideoSrtpMkiSize];
  uint32_t uiWindowSize;  // replay window in packets
};
static_assert(sizeof(OXE_V_SRTP_PARAMS) == 80, "OXE_V_SRTP_PARAMS is an 80-byte record");

// One libsrtp session and the SSRC it serves.
struct VideoSrtpSlot {
  std::atomic<uint32_t> ssrc;  // 0 = free
  uint32_t word;  // send: last protected sequence number; receive: 0x10000 after a re-creation
  srtp_t session;
};

// Receive statistics of one receive slot.
struct VideoSrtpRecvStat {
  uint32_t ssrc;
  uint32_t savedSn[kVideoSrtpSavedCount];
  uint32_t savedTs[kVideoSrtpSavedCount];  // high 16 bits of the RTP time stamp
  uint32_t ringIndex;
  uint32_t lastSn;
  uint32_t lastTs;
  uint32_t packets;
  uint32_t consecutiveErrors;  // statuses 7, 9, 10 since the last success
  uint32_t authFailNum;        // 7
  uint32_t replayFailNum;      // 9
  uint32_t replayOldNum;       // 10
  uint32_t recvMaxSn;
  uint32_t myRoc;
  uint64_t rocResult;
  uint64_t errRunStart;  // steady-clock ms; 0 = no run
  uint16_t recoverAttempts;
};

// MKI settings of one direction.
struct VideoSrtpMki {
  uint8_t enabled;
  int32_t authType;
  int32_t authTagLen;
  int32_t mkiLen;
  uint8_t mki[kVideoSrtpMkiSize];
};

// Last sent sequence number of one up-stream SSRC.
struct VideoSrtpSeqEntry {
  std::atomic<uint32_t> ssrc;  // 0 = free
  std::atomic<uint32_t> sn;
};

class CRTCVideoSrtp {
 public:
  // The session's holder, or null when it cannot be made (allocation or
  // locks).
  static CRTCVideoSrtp* Create();
  static void Destroy(CRTCVideoSrtp* srtp);

  // Creates the 59 locks; when one cannot be made the holder has none and
  // refuses to enable.
  CRTCVideoSrtp();
  // Frees sessions still allocated, the locks, and wipes the keys.
  virtual ~CRTCVideoSrtp();
  CRTCVideoSrtp(const CRTCVideoSrtp&) = delete;
  CRTCVideoSrtp& operator=(const CRTCVideoSrtp&) = delete;

  // Creates the sessions of one direction (send non-zero: the SRTCP send
  // session and the 6 send slots; otherwise the SRTCP receive session and
  // the 51 receive slots) from `params`, read during the call only. 0, or
  // the libsrtp status of the first failing creation (those made before it
  // stay). The stream open and close paths; disable the direction first.
  int32_t OXE_EnableSvcSrtp(const OXE_V_SRTP_PARAMS* params, uint32_t send);
  // Frees the sessions of one direction, unbinds its slots, resets the
  // receive statistics and clears the direction's MKI and stored policy. 0.
  int32_t OXE_DisableSvcSrtp(uint32_t send);

  // The send slot of `ssrc` (0..5), binding a free one to a new SSRC;
  // kVideoSrtpNoSendSlot for SSRC 0 or when all are taken.
  uint32_t srtpGetSend(uint32_t ssrc);
  uint32_t GetSendSessionIndex(uint32_t ssrc) { return srtpGetSend(ssrc); }
  // The receive slot of `ssrc` (0..50), likewise; kVideoSrtpNoRecvSlot.
  uint32_t srtpGetRecv(uint32_t ssrc);
  uint32_t GetRecvSessionIndex(uint32_t ssrc) { return srtpGetRecv(ssrc); }

  // Protects the RTP packet (`*length` bytes in a buffer of `capacity`) in
  // place with send slot `index` and inserts the MKI when configured. 0, or
  // 1 for a bad slot, no session, a packet shorter than an RTP header, too
  // little room or a libsrtp failure. Transport process thread; allocates
  // nothing.
  int32_t OXE_SrtpProtectById(uint32_t index, uint8_t* packet, int32_t* length,
                              int32_t capacity = kVideoSrtpCallerBufferLen);
  // Unprotects the received RTP packet in place with receive slot `index`;
  // `*length` becomes the plain length on success. After runs of failures
  // `*rejoin` (may be null) is set to 1 when the application should rejoin.
  // 0; 1 for a bad slot, no session or a packet shorter than an RTP header;
  // otherwise the libsrtp status. Receiving thread; allocates nothing.
  int32_t OXE_SrtpUnprotectById(uint32_t index, uint8_t* packet, int32_t* length, uint32_t* rejoin);
  // SRTCP of a compound in place (buffer of `capacity`). 0, 1 (capacity 0,
  // no session, no room) or the libsrtp status.
  int32_t OXE_SrtpProtectRtcp(uint8_t* packet, int32_t* length, int32_t capacity);
  // 0, 1 (no session, bad length) or the libsrtp status.
  int32_t OXE_SrtpUnprotectRtcp(uint8_t* packet, int32_t* length);

  // libsrtp's roll-over counter of `ssrc` in the direction's slot (bound on
  // first use). The libsrtp status, or -1 without a slot or session.
  int32_t OXE_GetSrtpStreamRoc(uint32_t send, uint32_t ssrc, uint32_t* roc);
  int32_t OXE_SetSrtpStreamRoc(uint32_t send, uint32_t ssrc, uint32_t roc);
  // The last sequence number protected for `ssrc`; 0x10000 when none.
  uint32_t OXE_SrtpGetLastSendSn(uint32_t ssrc);
  // Replace the session of the slot holding `ssrc` by a fresh one of that
  // direction's policy and unbind the slot (the SSRC binds again on its
  // next packet). 0, or 1 when no slot holds the SSRC.
  int32_t OXE_SrtpReinitSendSession(uint32_t ssrc);
  int32_t OXE_SrtpReinitRecvSession(uint32_t ssrc);

  // The up-stream sequence table: entry of `ssrc` (0..5), binding a free one;
  // kVideoSrtpNoSeqEntry for SSRC 0 or when all are taken.
  uint32_t GetLastPktIndexBySsrc(uint32_t ssrc);
  uint32_t GetUpStreamPktIndex(uint32_t ssrc) { return GetLastPktIndexBySsrc(ssrc); }
  // Stores the RTP packet's sequence number in entry `index`. 0, or 1 for
  // an entry above 5 or a packet shorter than 4 bytes.
  int32_t OXE_SetUpStreamLastPktSnBySSRC(uint32_t index, const uint8_t* packet, uint32_t length);
  // The last sent sequence number of `ssrc`; 0 for a newly bound entry,
  // 0x10000 when no entry can be had.
  uint32_t OXE_GetUpStreamLastPktSnBySSRC(uint32_t ssrc);
  // Frees the entry of `ssrc`. 0, or 1 when none holds it.
  int32_t OXE_LastPktSnReInit(uint32_t ssrc);

  // Zeroes the statistics of receive slot `index`. 0.
  int32_t OXE_SrtpResetRecvStat(uint32_t index);
  // Logs the statistics of receive slot `index` with `code` and `reason`. 0.
  int32_t OXE_SrtpPrintRecvStat(uint32_t index, uint32_t code, const char* reason);

  // Copies receive slot `index`'s statistics under its lock (tests,
  // statistics). False for an index out of range.
  bool CopyRecvStat(uint32_t index, VideoSrtpRecvStat* out);
  bool LocksReady() const { return m_locksReady; }
  // Replaces the clock of the error runs, read in milliseconds (tests; null:
  // the process clock again). Call before use; the clock outlives the holder.
  void SetClock(platform::os::Clock* clock) {
    m_clock = clock != nullptr ? clock : platform::os::Clock::Process();
  }

 private:
  bool OXE_SvcSrtpLockInit();
  void OXE_SvcSrtpLockUninit();
  void enableSrtpMki(const OXE_V_SRTP_PARAMS* params, uint32_t send);
  VideoSrtpMki ReadMki(uint32_t send);
  void srtp_protect_add_mki(uint8_t* packet, int32_t* length, int32_t capacity);
  void srtp_unprotect_remove_mki(uint8_t* packet, int32_t* length);
  int32_t SendTrailerRoom(srtp_t session, bool rtcp);
  void UpdateRecvRoc(VideoSrtpRecvStat* stat, uint32_t index, uint32_t sn);
  void CountUnprotectFailure(uint32_t index, uint32_t ssrc, int32_t status, uint32_t* rejoin);
  int32_t ReinitSlot(VideoSrtpSlot* slots, CRTCMutex* const* locks, uint32_t count, uint32_t ssrc,
                     uint32_t send);
  uint32_t AddressTag() const;

  // Guarded by m_settingsLock. Each direction keeps its own policy (and key
  // copy): a re-created session must get its own direction's key.
  uint8_t m_sendKey[kVideoSrtpKeySize];
  uint8_t m_recvKey[kVideoSrtpKeySize];
  srtp_policy_t m_sendPolicy;
  srtp_policy_t m_recvPolicy;
  bool m_sendPolicyValid = false;
  bool m_recvPolicyValid = false;
  VideoSrtpMki m_sendMki;
  VideoSrtpMki m_recvMki;
  CRTCMutex m_settingsLock;

  VideoSrtpSlot m_srtcpSend;
  VideoSrtpSlot m_srtcpRecv;
  VideoSrtpSlot m_send[kVideoSrtpSendSlots];
  VideoSrtpSlot m_recv[kVideoSrtpRecvSlots];
  VideoSrtpRecvStat m_recvStat[kVideoSrtpRecvSlots];
  VideoSrtpSeqEntry m_seq[kVideoSrtpSeqEntries];

  CRTCMutex* m_srtcpSendLock = nullptr;
  CRTCMutex* m_srtcpRecvLock = nullptr;
  CRTCMutex* m_sendLock[kVideoSrtpSendSlots] = {};
  CRTCMutex* m_recvLock[kVideoSrtpRecvSlots] = {};
  bool m_locksReady = false;

  platform::os::Clock* m_clock = platform::os::Clock::Process();
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_SRTP_H
