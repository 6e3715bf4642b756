// SRTP of a media session's audio: CRTCAudioSrtp protects outgoing audio RTP
// and RTCP and unprotects received ones with libsrtp.
//
// Each media session creates one holder and hands it to its audio object,
// which enables each direction from the negotiated SRTP parameters, protects
// every outgoing packet just before the application's send function and
// unprotects every received packet before the stream manager demultiplexes
// it. Around the library's own work the holder keeps per-SSRC receive
// statistics, follows the sender's roll-over counter for diagnosis, recovers
// from runs of unprotect failures (re-creating the receive session or asking
// for a rejoin) and can append and strip a master key identifier (MKI).
//
// The holder has 20 session blocks, each with its own recursive mutex: RTCP
// send, RTCP receive, one RTP send block (one local SSRC) and 17 RTP receive
// blocks bound to remote SSRCs on first use. Sending, receiving and different
// remote SSRCs therefore proceed in parallel. A block's SSRC is claimed
// atomically before its lock is taken; everything else of a block (session,
// statistics) is touched only under its lock. One further leaf lock guards the
// key copy, the stored receive policy and the MKI settings; it is taken after
// a block lock, never before one.
//
// The library's global start and stop (OXE_SvcSrtpInit / OXE_SvcSrtpUninit,
// media/common/srtp_library.h) belong to the media layer's start-up and
// shut-down: before any holder is enabled, and after every holder is
// disabled.
#ifndef MEDIA_AUDIO_RTC_AUDIO_SRTP_H
#define MEDIA_AUDIO_RTC_AUDIO_SRTP_H

#include <atomic>
#include <cstdint>

#include <srtp2/srtp.h>

#include "media/common/media_lock.h"
#include "media/common/srtp_library.h"
#include "platform/os/step_clock.h"

// Master key plus salt carried by the parameter record and kept for
// re-creating receive sessions.
constexpr uint32_t kAudioSrtpKeySize = 32;
constexpr uint32_t kAudioSrtpMkiSize = 16;
constexpr uint32_t kAudioSrtpRecvBlocks = 17;
// srtpGetRecv's answer when no block is bound or free.
constexpr uint32_t kAudioSrtpNoRecvBlock = kAudioSrtpRecvBlocks;
constexpr uint32_t kAudioSrtpSavedCount = 25;
// Second word of a block that has not sent yet (one above any sequence number).
constexpr uint32_t kAudioSrtpSeqUnset = 65536;

// Platform configuration items deciding how a failing receive session
// recovers: both non-zero re-create the session, otherwise ask for a rejoin.
constexpr uint32_t kCfgSrtpRecoverEnable = 3;
constexpr uint32_t kCfgSrtpRecoverRecreate = 30;

// SRTP parameters of one direction, built by the audio object from the
// negotiated crypto suite. Types and identifiers are libsrtp's.
struct OXE_SRTP_PARAMS {
  int32_t iCipherType;    // libsrtp cipher id; 0 = no encryption
  int32_t iCipherKeyLen;  // master key + salt, at most 32
  int32_t iAuthType;      // libsrtp auth id; 0 = no authentication
  int32_t iAuthKeyLen;
  int32_t iAuthTagLen;
  uint8_t aucSrtpKey[kAudioSrtpKeySize];
  int32_t iMkiLen;  // 0 = no MKI; at most 16
  uint8_t aucMki[kAudioSrtpMkiSize];
  uint8_t aucReserved[32];
  uint32_t uiWindowSize;  // replay window; 0 = the library's default
  uint8_t ucFlag;
  uint8_t aucPad[3];
};
static_assert(sizeof(OXE_SRTP_PARAMS) == 112, "OXE_SRTP_PARAMS is a 112-byte record");

// One libsrtp session and the SSRC it serves.
struct AudioSrtpBlock {
  std::atomic<uint32_t> ssrc;  // 0 = free
  uint32_t word;               // RTP send block: last sent sequence number
  srtp_t session;
};

// Receive statistics of one RTP receive block.
struct AudioSrtpRecvStat {
  uint32_t ssrc;
  uint32_t savedSn[kAudioSrtpSavedCount];
  uint32_t savedTs[kAudioSrtpSavedCount];  // upper 16 bits of the RTP timestamp
  uint32_t ringIndex;
  uint32_t lastSn;
  uint32_t lastTs;
  uint32_t packets;
  uint32_t consecutiveErrors;  // codes 7, 9, 10 since the last success
  uint32_t authFailNum;        // code 7
  uint32_t replayFailNum;      // code 9
  uint32_t replayOldNum;       // code 10
  uint32_t recvMaxSn;
  uint32_t myRoc;
  uint64_t rocResult;       // extended highest index
  uint64_t errWindowStart;  // steady-clock ms; 0 = no window
  uint16_t recoverAttempts;
};

// MKI settings of one direction.
struct AudioSrtpMki {
  uint8_t configured;
  int32_t authFlag;  // the auth type; non-zero = a tag follows the MKI
  int32_t authTagLen;
  int32_t mkiLen;
  uint8_t mki[kAudioSrtpMkiSize];
};

class CRTCAudioSrtp {
 public:
  // Creates the 20 block locks; when one cannot be made the holder stays
  // without locks and refuses to enable.
  CRTCAudioSrtp();
  // Frees the locks and wipes the holder. Sessions are not released here: the
  // audio object disables both directions first.
  ~CRTCAudioSrtp();
  CRTCAudioSrtp(const CRTCAudioSrtp&) = delete;
  CRTCAudioSrtp& operator=(const CRTCAudioSrtp&) = delete;

  // Creates the sessions of one direction (send non-zero: RTCP send and RTP
  // send; otherwise RTCP receive and the 17 RTP receive sessions) from
  // `params`, which is only read during the call. 0, or the libsrtp error of
  // the first failing srtp_create (sessions created before it stay). Audio
  // thread; the direction must be disabled first.
  int32_t OXE_EnableSvcSrtp(const OXE_SRTP_PARAMS* params, uint32_t send);
  // Releases the sessions of one direction, frees its blocks, resets the
  // receive statistics and clears the direction's MKI (and, for receive, the
  // stored key). 0.
  int32_t OXE_DisableSvcSrtp(uint32_t send);

  // Protects the RTP packet in `packet` (`*length` bytes, buffer of
  // `capacity`) in place and appends the MKI when configured. 0 success; 1
  // for a second local SSRC, no session, too little room or a library
  // failure. Engine send thread; no allocation.
  int32_t OXE_SrtpProtectRtp(uint8_t* packet, int32_t* length, int32_t capacity);
  // Unprotects the received RTP packet in place; `*length` becomes the
  // payload length on success. `result` (may be null) gets the library's
  // answer. After a run of failures `*rejoin` (may be null) is set to 1 when
  // the application should rejoin. 0 success; 1 when no block or no session;
  // otherwise the library's error. Packet-delivery thread; no allocation.
  int32_t OXE_SrtpUnprotectRtp(uint8_t* packet, int32_t* length, uint32_t* rejoin,
                               int32_t* result);
  // Protects an RTCP compound in place (buffer of `capacity`). 0, 1 (no
  // session, no room) or the library's error.
  int32_t OXE_SrtpProtectRtcp(uint8_t* packet, int32_t* length, int32_t capacity);
  // Unprotects an SRTCP packet in place. 0, 1 (no session or a bad length) or
  // the library's error.
  int32_t OXE_SrtpUnprotectRtcp(uint8_t* packet, int32_t* length);

  // Replaces the receive session bound to `ssrc` by a fresh one made from the
  // stored receive policy and frees the block for the SSRC's next packet.
  // 0, or 1 when no block is bound to the SSRC or the session cannot be made.
  int32_t OXE_SrtpReinitRecvSession(uint32_t ssrc);

  // Copies receive block `index`'s statistics under its lock. False for an
  // index out of range.
  bool CopyRecvStat(uint32_t index, AudioSrtpRecvStat* out);
  // The block index bound to `ssrc`, or kAudioSrtpNoRecvBlock.
  uint32_t FindRecvBlock(uint32_t ssrc) const;
  bool LocksReady() const { return m_locksReady; }

  // Replaces the clock of the error windows, read in milliseconds (tests; null:
  // the process clock again). Call before use; the clock outlives the holder.
  void SetClock(platform::os::Clock* clock) {
    m_clock = clock != nullptr ? clock : platform::os::Clock::Process();
  }

 private:
  bool OXE_SvcSrtpLockInit();
  void OXE_SvcSrtpLockUninit();
  bool srtpGetSend(uint32_t ssrc);
  uint32_t srtpGetRecv(uint32_t ssrc);
  void enableSrtpMki(const OXE_SRTP_PARAMS* params, uint32_t send);
  AudioSrtpMki ReadMki(uint32_t send);
  void srtp_protect_add_mki(uint8_t* packet, int32_t* length, int32_t capacity);
  void srtp_unprotect_remove_mki(uint8_t* packet, int32_t* length);
  // Room the library and the MKI add to a packet of this direction.
  int32_t SendTrailerRoom(srtp_t session, bool rtcp);
  // Counts an unprotect failure with code 7, 9 or 10, decides on recovery
  // (re-create the receive session, or ask the caller to rejoin) and, unless
  // it was a replay, retries with the rollover counters around the current
  // one; the block lock is held.
  int32_t HandleUnprotectFailure(uint32_t index, uint32_t ssrc, uint8_t* packet, int32_t* length,
                                 int32_t protectedLen, int32_t code, uint32_t* rejoin);
  void UpdateRecvRoc(AudioSrtpRecvStat* stat, uint32_t index, uint32_t sn);
  void OXE_SrtpPrintRecvStat(uint32_t index, uint32_t code, const char* name);
  void OXE_SrtpResetRecvStat(uint32_t index);
  uint32_t AddressTag() const;

  // Guarded by m_settingsLock.
  uint8_t m_keyCopy[kAudioSrtpKeySize];
  srtp_policy_t m_storedPolicy;
  bool m_storedPolicyValid = false;
  AudioSrtpMki m_sendMki;
  AudioSrtpMki m_recvMki;
  CRTCMutex m_settingsLock;

  // Each block and its statistics are guarded by the block's lock.
  AudioSrtpBlock m_srtcpSend;
  AudioSrtpBlock m_srtcpRecv;
  AudioSrtpBlock m_srtpSend;
  AudioSrtpBlock m_srtpRecv[kAudioSrtpRecvBlocks];
  AudioSrtpRecvStat m_recvStat[kAudioSrtpRecvBlocks];

  CRTCMutex* m_srtcpSendLock = nullptr;
  CRTCMutex* m_srtcpRecvLock = nullptr;
  CRTCMutex* m_srtpSendLock = nullptr;
  CRTCMutex* m_srtpRecvLock[kAudioSrtpRecvBlocks] = {};
  bool m_locksReady = false;

  platform::os::Clock* m_clock = platform::os::Clock::Process();
};

#endif  // MEDIA_AUDIO_RTC_AUDIO_SRTP_H
