// SRTP of the aux (screen-share) media session: CRTCDataConfAuxSrtp owns its
// own SRTP holder (CRTCVideoSrtp: send slots per local SSRC, receive slots
// per remote SSRC, one SRTCP session per direction) and adds what the aux
// side needs on top of it: the translation of the application's crypto-suite
// ids into the holder's parameters, one switch per direction, and the
// per-packet calls of the aux up stream (send) and the aux receive path.
//
// The keys come from the application with every configuration and are
// wiped from the intermediate records as soon as the holder has them; they
// are never logged (only their length is).
//
// Protection requested but not possible is never silently skipped: a
// direction whose set-up was refused (unknown suite, key longer than the
// holder's 32 bytes, no holder, the holder's own refusal) stays marked as
// refused while SRTP is enabled, and the packet operations of that direction
// answer kDataConfSrtpRefused instead of handing the packet on as it was.
//
// Threads: EnableSRTP and DisableSRTP come from the session's configuration
// (one thread); the packet operations from the network send thread and the
// receive thread at the same time. The switches are atomics; the holder
// serialises each SRTP session with its own lock.
#ifndef MEDIA_DATACONF_RTC_AUX_SRTP_H
#define MEDIA_DATACONF_RTC_AUX_SRTP_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/video/rtc_video_srtp.h"

// The application's SRTP keys of one direction as the aux side reads them
// (80 bytes; the same bytes as MEDIA_SRTP_DIR_PARAMS).
struct AuxSrtpDirRecord {
  int32_t suite;      // 1..4, table in rtc_aux_srtp.cc
  uint8_t key[64];    // master key and salt
  uint32_t keyLen;    // bytes of `key` in use
  uint32_t mkiLen;    // master key identifier length, 0 for none
  uint32_t mkiValue;  // its low byte is the identifier's first byte
};
static_assert(sizeof(AuxSrtpDirRecord) == 80, "one direction is 80 bytes");
static_assert(offsetof(AuxSrtpDirRecord, keyLen) == 68, "key length at byte 68");
static_assert(offsetof(AuxSrtpDirRecord, mkiLen) == 72, "MKI length at byte 72");
static_assert(offsetof(AuxSrtpDirRecord, mkiValue) == 76, "MKI value at byte 76");

// The aux SRTP parameter record (164 bytes): send half, receive half, and a
// trailing word this object does not read.
struct AuxSrtpRecord {
  AuxSrtpDirRecord send;
  AuxSrtpDirRecord recv;
  uint32_t reserved;
};
static_assert(sizeof(AuxSrtpRecord) == 164, "the aux SRTP record is 164 bytes");
static_assert(offsetof(AuxSrtpRecord, recv) == 80, "receive half at byte 80");
static_assert(sizeof(AuxSrtpRecord) == sizeof(MEDIA_SRTP_PARAMS),
              "the aux record travels in the application's SRTP record");

// Room of the work buffers the packet operations copy into.
constexpr uint32_t kAuxSrtpWorkBufferSize = 2000;
// RTCP protection never grows a packet beyond this.
constexpr int32_t kAuxSrtpRtcpLimit = 1500;
// The replay window of every session.
constexpr uint32_t kAuxSrtpReplayWindow = 4096;

class CRTCDataConfAuxSrtp {
 public:
  // Creates the holder (null when that fails: every enable is then refused).
  CRTCDataConfAuxSrtp();
  // Takes `holder` (may be null) as its own; for tests of the holder-less case.
  explicit CRTCDataConfAuxSrtp(CRTCVideoSrtp* holder);
  // DisableSRTP, then deletes the holder.
  ~CRTCDataConfAuxSrtp();
  CRTCDataConfAuxSrtp(const CRTCDataConfAuxSrtp&) = delete;
  CRTCDataConfAuxSrtp& operator=(const CRTCDataConfAuxSrtp&) = delete;

  // Sets up both directions from `record` (read during the call only). On an
  // enabled object each direction is rebuilt with the new keys. 0 when both
  // directions are protected; kDataConfErr when `record` is null or either
  // direction was refused (the other one keeps what it got).
  int32_t EnableSRTP(const AuxSrtpRecord* record);
  int32_t EnableSRTP(const MEDIA_SRTP_PARAMS* params);
  // Frees both directions' sessions and clears every switch. 0.
  int32_t DisableSRTP();

  // Protects one outgoing RTP packet. With the send direction off: 0 and
  // nothing changes. Otherwise the packet is copied into `work` (room
  // `capacity`) and protected there, and `*packet`/`*length` name the copy.
  // kDataConfSrtpRefused when the send direction was refused or the packet
  // does not fit; the holder's code when protection fails.
  int32_t EncryptRtpPacket(uint32_t ssrc, uint8_t* work, uint32_t capacity, const uint8_t** packet,
                           uint32_t* length);
  // The same for an outgoing RTCP compound (protected while either direction
  // is on).
  int32_t EncryptRtcpPacket(uint8_t* work, uint32_t capacity, const uint8_t** packet,
                            uint32_t* length);
  // Unprotects one received RTP packet in place (`*length` becomes the plain
  // length). 0 with the receive direction off. A holder that gives up
  // recovering raises application event 1027.
  int32_t DecryptRtpPacket(uint32_t ssrc, uint8_t* packet, uint32_t* length);
  int32_t DecryptRtcpPacket(uint8_t* packet, uint32_t* length);

  // Records the sequence number of an outgoing RTP packet for `ssrc`. 0, -1
  // without a holder, or the holder's code (no free entry).
  int32_t SetUpStreamSeq(uint32_t ssrc, const uint8_t* packet, uint32_t length);
  // The last sequence number recorded for `ssrc`; 0x10000 when none was; 0
  // without a holder.
  uint32_t GetUpStreamSeq(uint32_t ssrc);

  // The holder's parameters for one direction; false when the suite is not
  // known or the key does not fit (the record is still filled as far as it
  // goes, with a zero key).
  static bool FillSrtpParams(const AuxSrtpDirRecord& dir, OXE_V_SRTP_PARAMS* out);

  bool SendOn() const { return m_sendOn.load(); }
  bool RecvOn() const { return m_recvOn.load(); }
  bool Enabled() const { return m_enabled.load(); }
  bool HasHolder() const { return m_holder != nullptr; }

  // Test control: sets the per-packet switches without touching the
  // sessions, to check the per-packet rules in states the enable path
  // reaches only through partial failures.
  void SetSwitchesForTesting(bool sendOn, bool recvOn) {
    m_sendOn = sendOn;
    m_recvOn = recvOn;
  }

 private:
  int32_t EnableSrtpInner(const AuxSrtpDirRecord& dir, uint32_t send);
  void DisableSrtpInner(uint32_t send);
  int32_t CopyToWork(uint8_t* work, uint32_t capacity, const uint8_t* packet, uint32_t length);

  CRTCVideoSrtp* m_holder = nullptr;
  std::atomic<bool> m_sendOn{false};
  std::atomic<bool> m_recvOn{false};
  std::atomic<bool> m_enabled{false};
  // Protection of the direction was requested and could not be set up.
  std::atomic<bool> m_sendRefused{false};
  std::atomic<bool> m_recvRefused{false};
  // SSRCs whose sequence number was recorded (0 = free entry); the holder
  // answers 0 for an SSRC it has not seen, which is a valid sequence number.
  std::atomic<uint32_t> m_seqSsrcs[kVideoSrtpSeqEntries] = {};
};

#endif  // MEDIA_DATACONF_RTC_AUX_SRTP_H
