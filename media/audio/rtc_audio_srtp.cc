/*
 * Protects outgoing audio RTP and RTCP and unprotects what arrives, through libsrtp. Sending has
 * one RTP and one RTCP session; receiving has one RTCP session and a table of RTP sessions, each
 * bound to one SSRC at a time. OXE_EnableSvcSrtp must create a direction's sessions before its
 * packets can pass. Sending protects and then inserts the MKI; receiving removes the MKI and then
 * unprotects. Packets use a session under its block's lock; m_settingsLock, which guards keys and
 * MKI settings, may be taken inside a block lock, never the other way round.
 */
#include "media/audio/rtc_audio_srtp.h"

#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/common/media_srtp_util.h"
#include "media/common/media_rtp.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

// The fixed part of an RTP header; sequence number and timestamp lie inside it.
constexpr int32_t kRtpHeaderLen = 12;
// A packet that has gone this long since the run began either recovers
// (enough failures) or is forgiven.
constexpr uint64_t kErrWindowMs = 5000;
// Counted over consecutive failures: recovery is due at 250, 500, 750 and so on, or from 50
// failures on once the window has passed.
constexpr uint32_t kRecoverEvery = 250;
constexpr uint32_t kRecoverMinErrors = 50;
// One past a multiple of 250: at 750 itself the recovery branch is taken first and the rejoin
// branch behind it is not looked at.
constexpr uint32_t kRejoinAtErrors = 751;
constexpr uint16_t kMaxRecoverAttempts = 5;
// Rollover counters tried on either side of the current one, so at most 81 in all.
constexpr uint32_t kRocSearchSpan = 40;
constexpr uint32_t kStatLogEvery = 10000;
constexpr uint32_t kRocLogEvery = 200;

// Network byte order, whatever the host's: the bytes 0x12 0x34 give 0x1234.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Authentication and replay errors are what a wrong key or rollover counter produces; other codes
// go back to the caller without touching the failure run.
bool IsCountedFailure(int32_t code) {
  return code == srtp_err_status_auth_fail || code == srtp_err_status_replay_fail ||
         code == srtp_err_status_replay_old;
}

// Frees a block's session; the block's lock is held.
void FreeBlock(AudioSrtpBlock* block) {
  if (block->session != nullptr) {
    srtp_dealloc(block->session);
    block->session = nullptr;
  }
  // SSRC 0 marks a block as free, and srtpGetRecv claims one by exchanging 0 for its own SSRC. The
  // store comes after the session is gone, so a claimant never meets the old one.
  block->ssrc.store(0, std::memory_order_release);
  block->word = kAudioSrtpSeqUnset;
}

}  // namespace

// Holds a block lock for a scope.
class SrtpBlockGuard {
 public:
  explicit SrtpBlockGuard(CRTCMutex* lock) : m_lock(lock) { OXE_SvcSrtpLock(m_lock); }
  ~SrtpBlockGuard() { OXE_SvcSrtpUnlock(m_lock); }
  // A copy would unlock the same lock a second time.
  SrtpBlockGuard(const SrtpBlockGuard&) = delete;
  SrtpBlockGuard& operator=(const SrtpBlockGuard&) = delete;

 private:
  CRTCMutex* m_lock;
};

CRTCAudioSrtp::CRTCAudioSrtp() {
  memset(m_keyCopy, 0, sizeof(m_keyCopy));
  memset(&m_storedPolicy, 0, sizeof(m_storedPolicy));
  memset(&m_sendMki, 0, sizeof(m_sendMki));
  memset(&m_recvMki, 0, sizeof(m_recvMki));
  memset(m_recvStat, 0, sizeof(m_recvStat));
  // Relaxed stores are enough here: no other thread can know the object while it is being
  // constructed.
  AudioSrtpBlock* all[3] = {&m_srtcpSend, &m_srtcpRecv, &m_srtpSend};
  for (AudioSrtpBlock* block : all) {
    block->ssrc.store(0, std::memory_order_relaxed);
    block->word = kAudioSrtpSeqUnset;
    block->session = nullptr;
  }
  for (AudioSrtpBlock& block : m_srtpRecv) {
    block.ssrc.store(0, std::memory_order_relaxed);
    block.word = kAudioSrtpSeqUnset;
    block.session = nullptr;
  }
  // A failure leaves a usable but idle object: OXE_EnableSvcSrtp refuses to create sessions as
  // long as the locks are not ready.
  m_locksReady = OXE_SvcSrtpLockInit();
  if (!m_locksReady) {
    MEDIA_LOG(kLogError, "OXE_SvcSrtpLockInit fail !");
  }
}

CRTCAudioSrtp::~CRTCAudioSrtp() {
  // A session closed without disabling SRTP first still owns libsrtp
  // contexts; no packet thread can reach the object any more.
  FreeBlock(&m_srtpSend);
  FreeBlock(&m_srtcpSend);
  FreeBlock(&m_srtcpRecv);
  for (uint32_t i = 0; i < kAudioSrtpRecvBlocks; ++i) {
    FreeBlock(&m_srtpRecv[i]);
  }
  OXE_SvcSrtpLockUninit();
  // The key material is wiped with memset_s because a compiler may drop a plain memset on an
  // object about to die.
  memset_s(m_keyCopy, sizeof(m_keyCopy), 0, sizeof(m_keyCopy));
  memset_s(&m_storedPolicy, sizeof(m_storedPolicy), 0, sizeof(m_storedPolicy));
  memset_s(&m_recvMki, sizeof(m_recvMki), 0, sizeof(m_recvMki));
  memset_s(&m_sendMki, sizeof(m_sendMki), 0, sizeof(m_sendMki));
  memset_s(m_recvStat, sizeof(m_recvStat), 0, sizeof(m_recvStat));
}

namespace {

// One block's lock; null when the heap refuses it (the block then stays
// off: no two threads may enter one libsrtp session unlocked).
CRTCMutex* NewBlockLock() { return new (std::nothrow) CRTCMutex(); }

}  // namespace

// All or nothing: locks that exist are kept, missing ones are created, and the first failure
// deletes them all, so m_locksReady never stands for a partial set.
bool CRTCAudioSrtp::OXE_SvcSrtpLockInit() {
  bool ok = true;
  if (m_srtcpSendLock != nullptr) {
    MEDIA_LOG(kLogInfo, "pstSrctpSendLock is inited, not init again!");
  } else if ((m_srtcpSendLock = NewBlockLock()) == nullptr) {
    MEDIA_LOG(kLogError, "pstSrctpSendLock mediaNew fail");
    ok = false;
  }
  if (ok) {
    if (m_srtpSendLock != nullptr) {
      MEDIA_LOG(kLogInfo, "pstSrtpSendLock[%u] is inited, not init again!", 0u);
    } else if ((m_srtpSendLock = NewBlockLock()) == nullptr) {
      MEDIA_LOG(kLogError, "pstSrtpSendLock[%u] mediaNew fail", 0u);
      ok = false;
    }
  }
  if (ok) {
    if (m_srtcpRecvLock != nullptr) {
      MEDIA_LOG(kLogInfo, "pstSrctpRecvLock is inited, not init again!");
    } else if ((m_srtcpRecvLock = NewBlockLock()) == nullptr) {
      MEDIA_LOG(kLogError, "pstSrctpRecvLock mediaNew fail");
      ok = false;
    }
  }
  for (uint32_t i = 0; ok && i < kAudioSrtpRecvBlocks; ++i) {
    if (m_srtpRecvLock[i] != nullptr) {
      MEDIA_LOG(kLogInfo, "pstSrtpRecvLock[%u] is inited, not init again!", i);
    } else if ((m_srtpRecvLock[i] = NewBlockLock()) == nullptr) {
      MEDIA_LOG(kLogError, "pstSrtpRecvLock[%u] mediaNew fail", i);
      ok = false;
    }
  }
  if (!ok) {
    // Only this holder's locks go; the library stays up for other sessions.
    OXE_SvcSrtpLockUninit();
    return false;
  }
  MEDIA_LOG(kLogInfo, "SvcSrtpInit ok");
  return true;
}

// No thread may hold or wait for one of these locks any more. Deleting a null pointer does
// nothing, so a half-finished initialization can be undone here too.
void CRTCAudioSrtp::OXE_SvcSrtpLockUninit() {
  delete m_srtcpSendLock;
  m_srtcpSendLock = nullptr;
  delete m_srtcpRecvLock;
  m_srtcpRecvLock = nullptr;
  delete m_srtpSendLock;
  m_srtpSendLock = nullptr;
  for (CRTCMutex*& lock : m_srtpRecvLock) {
    delete lock;
    lock = nullptr;
  }
  m_locksReady = false;
  MEDIA_LOG(kLogInfo, "SvcSrtpUninit ok");
}

// The low 16 bits of the address, enough to tell objects apart in the log but not guaranteed
// unique.
uint32_t CRTCAudioSrtp::AddressTag() const {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & 0xFFFFu);
}

// Creates the sessions of one direction, replacing any that exist. Returns 0 or a libsrtp code. A
// failure returns at once: sessions created before it stay until OXE_DisableSvcSrtp frees them,
// and the MKI settings are not changed.
int32_t CRTCAudioSrtp::OXE_EnableSvcSrtp(const OXE_SRTP_PARAMS* params, uint32_t send) {
  if (params == nullptr) {
    return srtp_err_status_bad_param;
  }
  if (!m_locksReady) {
    MEDIA_LOG(kLogError, "OXE_EnableSvcSrtp without locks");
    return srtp_err_status_init_fail;
  }
  // The library reads cipher-key-length bytes of the key: never past the
  // record's key field.
  if (params->iCipherKeyLen < 0 || params->iCipherKeyLen > static_cast<int32_t>(kAudioSrtpKeySize)) {
    MEDIA_LOG(kLogError, "OXE_EnableSvcSrtp key length %d above %u", params->iCipherKeyLen,
              kAudioSrtpKeySize);
    return srtp_err_status_bad_param;
  }

  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  // A wildcard policy: the session sets up a stream for whichever SSRC it meets. That is why one
  // policy serves every receive block before its SSRC is known.
  policy.ssrc.type = send != 0 ? ssrc_any_outbound : ssrc_any_inbound;
  policy.ssrc.value = 0;
  srtp_crypto_policy_t crypto;
  memset(&crypto, 0, sizeof(crypto));
  crypto.cipher_type = static_cast<srtp_cipher_type_id_t>(params->iCipherType);
  crypto.cipher_key_len = params->iCipherKeyLen;
  crypto.auth_type = static_cast<srtp_auth_type_id_t>(params->iAuthType);
  crypto.auth_key_len = params->iAuthKeyLen;
  crypto.auth_tag_len = params->iAuthTagLen;
  // A type of 0 leaves its service out: a cipher with authentication type 0 encrypts without
  // adding a tag.
  int services = sec_serv_none;
  if (params->iCipherType != 0) services |= sec_serv_conf;
  if (params->iAuthType != 0) services |= sec_serv_auth;
  crypto.sec_serv = static_cast<srtp_sec_serv_t>(services);
  policy.rtp = crypto;
  policy.rtcp = crypto;
  policy.key = const_cast<unsigned char*>(params->aucSrtpKey);
  policy.keys = nullptr;
  policy.num_master_keys = 0;
  policy.window_size = params->uiWindowSize;
  policy.enc_xtn_hdr = nullptr;
  policy.enc_xtn_hdr_count = 0;
  policy.next = nullptr;

  if (send == 0) {
    // Only receive sessions are ever re-created, so only the receive key is
    // kept (a send key would make every re-created session fail).
    CRTCAutoLock settings(&m_settingsLock);
    int32_t err = memcpy_s(m_keyCopy, sizeof(m_keyCopy), params->aucSrtpKey, kAudioSrtpKeySize);
    if (err != EOK) {
      MEDIA_LOG(kLogError, "OXE_EnableSvcSrtp memcpy_s pstOxeSrtpParam->aucSrtpKey err:%d", err);
    }
    m_storedPolicy = policy;
    // The local policy points into the caller's record, which need not outlive this call. The
    // stored one must point at the object's own copy, or a later re-creation would read a dangling
    // key.
    m_storedPolicy.key = m_keyCopy;
    m_storedPolicyValid = true;
  }

  srtp_err_status_t ret = srtp_err_status_ok;
  // Runs under the block's lock. The old session is freed first, and a failed creation leaves
  // null, which the packet methods refuse. The SSRC binding is not touched, so a bound block stays
  // bound when SRTP is enabled again.
  auto create = [&ret, &policy](AudioSrtpBlock* block) {
    if (block->session != nullptr) {
      srtp_dealloc(block->session);
      block->session = nullptr;
    }
    ret = srtp_create(&block->session, &policy);
    if (ret != srtp_err_status_ok) {
      block->session = nullptr;
      MEDIA_LOG(kLogError, "srtp_create failed ret:%d", static_cast<int32_t>(ret));
      return false;
    }
    return true;
  };
  if (send != 0) {
    {
      SrtpBlockGuard guard(m_srtcpSendLock);
      if (!create(&m_srtcpSend)) return ret;
    }
    // The RTCP block's lock is already released here; the two are never held together.
    SrtpBlockGuard guard(m_srtpSendLock);
    if (!create(&m_srtpSend)) return ret;
    m_srtpSend.word = kAudioSrtpSeqUnset;
  } else {
    {
      SrtpBlockGuard guard(m_srtcpRecvLock);
      if (!create(&m_srtcpRecv)) return ret;
    }
    // All receive sessions are created up front, so binding an SSRC to a block later needs no key
    // and no creation.
    for (uint32_t i = 0; i < kAudioSrtpRecvBlocks; ++i) {
      SrtpBlockGuard guard(m_srtpRecvLock[i]);
      if (!create(&m_srtpRecv[i])) return ret;
    }
  }

  enableSrtpMki(params, send);
  MEDIA_LOG(kLogInfo, "EnableSvcSrtp bSend:%d, CRTCAudioSrtp:%u, set window_size to (%u)",
            static_cast<int32_t>(send), AddressTag(), params->uiWindowSize);
  return 0;
}

void CRTCAudioSrtp::enableSrtpMki(const OXE_SRTP_PARAMS* params, uint32_t send) {
  CRTCAutoLock settings(&m_settingsLock);
  AudioSrtpMki& mki = send != 0 ? m_sendMki : m_recvMki;
  mki.authFlag = params->iAuthType;
  mki.authTagLen = params->iAuthTagLen;
  mki.mkiLen = params->iMkiLen;
  int32_t err = EOK;
  // Checked while still signed: a negative length cast to size_t would become a huge one.
  if (params->iMkiLen < 0 || params->iMkiLen > static_cast<int32_t>(kAudioSrtpMkiSize)) {
    err = ERANGE_AND_RESET;
  } else {
    err = memmove_s(mki.mki, sizeof(mki.mki), params->aucMki, static_cast<size_t>(params->iMkiLen));
  }
  if (err != EOK) {
    MEDIA_LOG(kLogError, "enableSrtpMki memmove_s err:%d", err);
    // An MKI that does not fit the 16-byte value is never put on the wire.
    mki.mkiLen = 0;
  }
  // Set even when the MKI was refused; the readers also require a length above 0, so a length of 0
  // keeps it off.
  mki.configured = 1;
}

// Frees one direction. A thread that was waiting for a block's lock then finds the session null or
// the SSRC changed, and drops its packet. The SSRC bindings go as well, so a different send SSRC
// can be bound afterwards.
int32_t CRTCAudioSrtp::OXE_DisableSvcSrtp(uint32_t send) {
  if (send != 0) {
    {
      SrtpBlockGuard guard(m_srtcpSendLock);
      FreeBlock(&m_srtcpSend);
    }
    SrtpBlockGuard guard(m_srtpSendLock);
    FreeBlock(&m_srtpSend);
  } else {
    {
      SrtpBlockGuard guard(m_srtcpRecvLock);
      FreeBlock(&m_srtcpRecv);
    }
    for (uint32_t i = 0; i < kAudioSrtpRecvBlocks; ++i) {
      SrtpBlockGuard guard(m_srtpRecvLock[i]);
      FreeBlock(&m_srtpRecv[i]);
      OXE_SrtpResetRecvStat(i);
    }
  }
  {
    CRTCAutoLock settings(&m_settingsLock);
    AudioSrtpMki& mki = send != 0 ? m_sendMki : m_recvMki;
    // Clears the configured flag together with the value, so no MKI is added or removed until the
    // direction is enabled again.
    memset_s(&mki, sizeof(mki), 0, sizeof(mki));
    if (send == 0) {
      // The receive key is kept only while receive sessions may be re-created.
      memset_s(m_keyCopy, sizeof(m_keyCopy), 0, sizeof(m_keyCopy));
      memset_s(&m_storedPolicy, sizeof(m_storedPolicy), 0, sizeof(m_storedPolicy));
      m_storedPolicyValid = false;
    }
  }
  MEDIA_LOG(kLogInfo, "DisableSvcSrtp bSend:%d, CRTCAudioSrtp:%u", static_cast<int32_t>(send),
            AddressTag());
  return 0;
}

// Binds the single send block to the first SSRC that asks and refuses others until the block is
// freed: once 7 is bound, 9 gets false. SSRC 0 is refused because it marks a free block.
bool CRTCAudioSrtp::srtpGetSend(uint32_t ssrc) {
  if (ssrc == 0) {
    return false;
  }
  uint32_t bound = m_srtpSend.ssrc.load(std::memory_order_acquire);
  if (bound == ssrc) {
    return true;
  }
  if (bound == 0 && m_srtpSend.ssrc.compare_exchange_strong(bound, ssrc,
                                                            std::memory_order_acq_rel)) {
    MEDIA_LOG(kLogInfo, "find free srtp block for ssrc(%u) index(%u)", ssrc, 0u);
    return true;
  }
  // A failed exchange has loaded the winner's SSRC into bound, so a thread that lost the race to
  // the same SSRC still succeeds.
  return bound == ssrc;
}

// Scans without a lock, so the answer can be outdated at once. Whoever uses the block has to take
// its lock and compare the SSRC again.
uint32_t CRTCAudioSrtp::FindRecvBlock(uint32_t ssrc) const {
  if (ssrc == 0) {
    return kAudioSrtpNoRecvBlock;
  }
  for (uint32_t i = 0; i < kAudioSrtpRecvBlocks; ++i) {
    if (m_srtpRecv[i].ssrc.load(std::memory_order_acquire) == ssrc) {
      return i;
    }
  }
  return kAudioSrtpNoRecvBlock;
}

uint32_t CRTCAudioSrtp::srtpGetRecv(uint32_t ssrc) {
  // The whole table is searched before a free block is claimed. With block 0 free and the SSRC
  // already in block 3, claiming at once would bind it twice.
  uint32_t found = FindRecvBlock(ssrc);
  if (found != kAudioSrtpNoRecvBlock || ssrc == 0) {
    return found;
  }
  for (uint32_t i = 0; i < kAudioSrtpRecvBlocks; ++i) {
    // Reset for every block, because a failed exchange overwrites it with the SSRC found there.
    uint32_t expected = 0;
    if (m_srtpRecv[i].ssrc.compare_exchange_strong(expected, ssrc, std::memory_order_acq_rel)) {
      // The exchange claims the block without its lock; the statistics need the lock, as packet
      // threads write them under it.
      SrtpBlockGuard guard(m_srtpRecvLock[i]);
      m_recvStat[i].ssrc = ssrc;
      MEDIA_LOG(kLogInfo, "SRTPINFO set RecvStat(%u) ssrc to %u", i, ssrc);
      OXE_SrtpPrintRecvStat(i, 0, "INIT");
      MEDIA_LOG(kLogInfo, "find free srtp block for ssrc(%u) index(%u)", ssrc, i);
      return i;
    }
    if (expected == ssrc) {
      return i;  // another thread bound it for the same SSRC meanwhile
    }
  }
  return kAudioSrtpNoRecvBlock;
}

// Returns a copy, so callers work on one consistent set of values without keeping the settings
// locked.
AudioSrtpMki CRTCAudioSrtp::ReadMki(uint32_t send) {
  CRTCAutoLock settings(&m_settingsLock);
  return send != 0 ? m_sendMki : m_recvMki;
}

// Bytes that protecting may add behind the packet, including the MKI if one is in use. The caller
// holds the lock of the session's block.
int32_t CRTCAudioSrtp::SendTrailerRoom(srtp_t session, bool rtcp) {
  AudioSrtpMki mki = ReadMki(1);
  return MediaSrtpTrailerRoom(session, rtcp, (mki.configured != 0 && mki.mkiLen > 0) ? mki.mkiLen : 0);
}

// Puts the MKI between the payload and the authentication tag. With 100 bytes, a 10-byte tag and a
// 4-byte MKI, the tag moves from offset 90 to 94, the MKI goes to 90 and the length becomes 104.
// If a check fails, the length stays as it was.
void CRTCAudioSrtp::srtp_protect_add_mki(uint8_t* packet, int32_t* length, int32_t capacity) {
  AudioSrtpMki mki = ReadMki(1);
  if (mki.configured == 0 || mki.mkiLen <= 0) {
    return;
  }
  int32_t sendLen = *length;
  if (sendLen < 1) {
    MEDIA_LOG(kLogError, "sendLen:%d", sendLen);
    return;
  }
  if (capacity - sendLen < mki.mkiLen) {
    MEDIA_LOG(kLogError, "sendLen:%d, capacity:%d, uiMkiLength:%d", sendLen, capacity, mki.mkiLen);
    return;
  }
  size_t room = static_cast<size_t>(capacity - sendLen);
  if (mki.authFlag != 0) {
    if (sendLen < mki.authTagLen || mki.authTagLen < 0) {
      MEDIA_LOG(kLogError, "sendLen:%d, uiAuthTagLen:%d", sendLen, mki.authTagLen);
      return;
    }
    uint8_t* tag = packet + sendLen - mki.authTagLen;
    // The old and new places of the tag overlap when the MKI is shorter than the tag, hence a move
    // and not a copy. The size passed is what remains of the buffer from the new place on.
    int32_t err = memmove_s(tag + mki.mkiLen, static_cast<size_t>(mki.authTagLen) + room - mki.mkiLen,
                            tag, static_cast<size_t>(mki.authTagLen));
    if (err != EOK) {
      MEDIA_LOG(kLogError, "srtp_protect_add_mki memmove_s err:%d", err);
      return;
    }
    err = memcpy_s(tag, static_cast<size_t>(mki.authTagLen) + room, mki.mki,
                   static_cast<size_t>(mki.mkiLen));
    if (err != EOK) {
      MEDIA_LOG(kLogError, "srtp_protect_add_mki memcpy_s err:%d", err);
      return;
    }
  } else {
    int32_t err = memcpy_s(packet + sendLen, room, mki.mki, static_cast<size_t>(mki.mkiLen));
    if (err != EOK) {
      MEDIA_LOG(kLogError, "srtp_protect_add_mki memcpy_s err:%d", err);
      return;
    }
  }
  *length = sendLen + mki.mkiLen;
}

// The reverse of srtp_protect_add_mki, and it has to run before libsrtp: the sessions are created
// without MKI, so the tag must be the last thing in the packet. Of 104 bytes with a 4-byte MKI and
// a 10-byte tag, the tag moves from 94 back to 90 and 100 bytes remain. A packet too short for
// both is left unchanged.
void CRTCAudioSrtp::srtp_unprotect_remove_mki(uint8_t* packet, int32_t* length) {
  AudioSrtpMki mki = ReadMki(0);
  if (mki.configured == 0 || mki.mkiLen <= 0) {
    return;
  }
  int32_t recvLen = *length;
  if (mki.authFlag != 0) {
    if (mki.authTagLen < 0 || recvLen < mki.mkiLen + mki.authTagLen) {
      MEDIA_LOG(kLogError, "recv len is to small, recvLen:%d, uiMkiLength:%d, uiAuthTagLen:%d",
                recvLen, mki.mkiLen, mki.authTagLen);
      return;
    }
    uint8_t* mkiStart = packet + recvLen - mki.authTagLen - mki.mkiLen;
    // Both steps stay within 16 bytes, the largest MKI and tag.
    int32_t err = memset_s(mkiStart, kAudioSrtpMkiSize, 0, static_cast<size_t>(mki.mkiLen));
    if (err == EOK) {
      err = memmove_s(mkiStart, kAudioSrtpMkiSize, mkiStart + mki.mkiLen,
                      static_cast<size_t>(mki.authTagLen));
    }
    if (err != EOK) {
      MEDIA_LOG(kLogError, "srtp_unprotect_remove_mki err:%d", err);
      return;
    }
  } else {
    if (recvLen < mki.mkiLen) {
      MEDIA_LOG(kLogError, "recv len is to small, recvLen:%d, uiMkiLength:%d", recvLen, mki.mkiLen);
      return;
    }
    memset_s(packet + recvLen - mki.mkiLen, kAudioSrtpMkiSize, 0, static_cast<size_t>(mki.mkiLen));
  }
  *length = recvLen - mki.mkiLen;
}

// Protects in place and returns 0 or 1; libsrtp's own code appears only in the log. On success
// *length covers the tag and the MKI.
int32_t CRTCAudioSrtp::OXE_SrtpProtectRtp(uint8_t* packet, int32_t* length, int32_t capacity) {
  if (packet == nullptr || length == nullptr) {
    return 1;
  }
  uint32_t ssrc = Media_GetRtpSsrc(packet, *length);
  if (!srtpGetSend(ssrc)) {
    MEDIA_LOG(kLogError, "fail to get send block: no free block");
    return 1;
  }
  SrtpBlockGuard guard(m_srtpSendLock);
  if (m_srtpSend.session == nullptr) {
    MEDIA_LOG(kLogWarning, "NULL == srtp, index:%u", 0u);
    return 1;
  }
  // libsrtp writes its trailer behind the packet without knowing the buffer.
  if (capacity - *length < SendTrailerRoom(m_srtpSend.session, false)) {
    MEDIA_LOG(kLogError, "srtp_protect rtp no room, len:%d, capacity:%d", *length, capacity);
    return 1;
  }
  // The sequence number of the last packet handed to libsrtp, stored before the result is known.
  m_srtpSend.word = ReadU16(packet + 2);
  srtp_err_status_t ret = srtp_protect(m_srtpSend.session, packet, length);
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_protect rtp fail, index:%u, ret:%u", 0u, static_cast<uint32_t>(ret));
    return 1;
  }
  srtp_protect_add_mki(packet, length, capacity);
  return 0;
}

int32_t CRTCAudioSrtp::OXE_SrtpProtectRtcp(uint8_t* packet, int32_t* length, int32_t capacity) {
  if (packet == nullptr || length == nullptr || *length <= 0 || capacity <= 0) {
    return 1;
  }
  srtp_err_status_t ret = srtp_err_status_ok;
  {
    SrtpBlockGuard guard(m_srtcpSendLock);
    if (m_srtcpSend.session == nullptr) {
      MEDIA_LOG(kLogError, "NULL == g_srtp_send_session");
      return 1;
    }
    if (capacity - *length < SendTrailerRoom(m_srtcpSend.session, true)) {
      MEDIA_LOG(kLogError, "srtp_protect rtcp no room, len:%d, capacity:%d", *length, capacity);
      return 1;
    }
    ret = srtp_protect_rtcp(m_srtcpSend.session, packet, length);
  }
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_protect rtcp fail, len:%d, ret:%u", *length,
              static_cast<uint32_t>(ret));
  } else {
    // Needs no block lock: it works on the caller's packet and a copy of the settings.
    srtp_protect_add_mki(packet, length, capacity);
  }
  return static_cast<int32_t>(ret);
}

// The MKI is cut out and *length reduced before the packet is checked, so after a failure the
// buffer no longer holds the packet as received.
int32_t CRTCAudioSrtp::OXE_SrtpUnprotectRtcp(uint8_t* packet, int32_t* length) {
  if (packet == nullptr || length == nullptr || *length <= 0) {
    return 1;
  }
  SrtpBlockGuard guard(m_srtcpRecvLock);
  if (m_srtcpRecv.session == nullptr) {
    MEDIA_LOG(kLogError, "NULL == stSrtpVar.stSrtcpRecv.srtp");
    return 1;
  }
  srtp_unprotect_remove_mki(packet, length);
  srtp_err_status_t ret = srtp_unprotect_rtcp(m_srtcpRecv.session, packet, length);
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_unprotect rtcp fail, len:%d, ret:%u", *length,
              static_cast<uint32_t>(ret));
  }
  return static_cast<int32_t>(ret);
}

// An estimate of the rollover counter kept for the statistics. Libsrtp keeps its own inside the
// session, and this one is never written to it.
void CRTCAudioSrtp::UpdateRecvRoc(AudioSrtpRecvStat* stat, uint32_t index, uint32_t sn) {
  if (MediaSrtpUpdateRecvRoc(&stat->myRoc, &stat->recvMaxSn, &stat->rocResult, sn)) {
    OXE_SrtpPrintRecvStat(index, 0, "ROC");
  }
}

// Returns 0 when the packet was unprotected. *result receives the code of the first attempt, even
// if the counter search then succeeds. *rejoin is only ever set to 1, so the caller clears it
// beforehand.
int32_t CRTCAudioSrtp::OXE_SrtpUnprotectRtp(uint8_t* packet, int32_t* length, uint32_t* rejoin,
                                            int32_t* result) {
  if (packet == nullptr || length == nullptr) {
    return 1;
  }
  uint32_t ssrc = Media_GetRtpSsrc(packet, *length);
  uint32_t index = srtpGetRecv(ssrc);
  if (index == kAudioSrtpNoRecvBlock) {
    MEDIA_LOG(kLogError, "fail to get recv block: no free block");
    return 1;
  }
  srtp_unprotect_remove_mki(packet, length);
  // Checked after the MKI is gone, since that shortens the packet; the header reads below rely on
  // it.
  if (*length < kRtpHeaderLen) {
    return 1;
  }

  SrtpBlockGuard guard(m_srtpRecvLock[index]);
  if (m_srtpRecv[index].ssrc.load(std::memory_order_acquire) != ssrc) {
    // The block was re-created and taken by another SSRC in between.
    return 1;
  }
  AudioSrtpBlock& block = m_srtpRecv[index];
  if (block.session == nullptr) {
    MEDIA_LOG(kLogWarning, "NULL == srtp");
    return 1;
  }

  AudioSrtpRecvStat& stat = m_recvStat[index];
  uint32_t sn = ReadU16(packet + 2);
  // The upper half of the 32-bit RTP timestamp: 0x00012345 is recorded as 1.
  uint32_t ts = ReadU16(packet + 4);
  stat.packets++;
  stat.lastSn = sn;
  stat.lastTs = ts;
  stat.savedSn[stat.ringIndex] = sn;
  stat.savedTs[stat.ringIndex] = ts;
  // The index now points at the oldest entry, which is where the log starts reading.
  stat.ringIndex = (stat.ringIndex + 1) % kAudioSrtpSavedCount;
  // The first packet only sets the starting point; there is no earlier sequence number to compare
  // it with.
  if (stat.packets == 1) {
    stat.myRoc = 0;
    stat.rocResult = 0;
    stat.recvMaxSn = sn;
    OXE_SrtpPrintRecvStat(index, 0, "FIRST");
  } else {
    UpdateRecvRoc(&stat, index, sn);
  }
  if (stat.packets % kStatLogEvery == 0) {
    OXE_SrtpPrintRecvStat(index, 0, "STAT");
  }

  // Kept because srtp_unprotect may change *length, while each retry of the counter search needs
  // the protected length.
  int32_t protectedLen = *length;
  int32_t ret = static_cast<int32_t>(srtp_unprotect(block.session, packet, length));
  if (result != nullptr) {
    *result = ret;
  }
  if (ret == srtp_err_status_ok) {
    // One good packet ends the run of failures. The totals per error kind go on counting.
    stat.consecutiveErrors = 0;
    stat.errWindowStart = 0;
    stat.recoverAttempts = 0;
    return 0;
  }
  if (!IsCountedFailure(ret)) {
    return ret;
  }
  return HandleUnprotectFailure(index, ssrc, packet, length, protectedLen, ret, rejoin);
}

// Runs under the block's lock. It first counts the failure and decides between recovery, a rejoin
// request and forgiving the run, then searches for a rollover counter that fits the packet.
// Returns 0 if one does, otherwise an error code.
int32_t CRTCAudioSrtp::HandleUnprotectFailure(uint32_t index, uint32_t ssrc, uint8_t* packet,
                                              int32_t* length, int32_t protectedLen, int32_t code,
                                              uint32_t* rejoin) {
  AudioSrtpRecvStat& stat = m_recvStat[index];
  uint32_t* count = code == srtp_err_status_auth_fail     ? &stat.authFailNum
                    : code == srtp_err_status_replay_fail ? &stat.replayFailNum
                                                          : &stat.replayOldNum;
  uint32_t before = (*count)++;
  // Tested on the value before the increment, so the 1st, 10001st and 20001st failure of a kind
  // are logged.
  if (before % kStatLogEvery == 0) {
    OXE_SrtpPrintRecvStat(index, static_cast<uint32_t>(code), "ERR");
  }
  uint64_t now = static_cast<uint64_t>(m_clock->NowMs());
  // A start of 0 means that no window is open; this failure opens it.
  if (stat.errWindowStart == 0) {
    stat.errWindowStart = now;
  }
  uint32_t errors = ++stat.consecutiveErrors;
  uint64_t elapsed = now - stat.errWindowStart;

  // The 250th failure is due however fast it came; 60 failures are due once 5000 ms have passed.
  // Both branches below restart the window but not the count, so a lasting failure goes on to 500,
  // 750 and 751.
  bool due = errors % kRecoverEvery == 0 || (elapsed >= kErrWindowMs && errors >= kRecoverMinErrors);
  if (due) {
    // With nothing configured the defaults 1 and 0 apply, and the rejoin branch is taken.
    if (WujGetGlobalInt32CfgWithDefVal(kCfgSrtpRecoverEnable, 1) != 0 &&
        WujGetGlobalInt32CfgWithDefVal(kCfgSrtpRecoverRecreate, 0) != 0) {
      MEDIA_LOG(kLogWarning, "try recover errnum:%d", static_cast<int32_t>(errors));
      stat.errWindowStart = now;
      // Takes the block's lock again on the thread that already holds it, so the lock must allow
      // re-entry. It also unbinds the block: the SSRC has to claim one again with its next packet.
      OXE_SrtpReinitRecvSession(ssrc);
      stat.recoverAttempts++;
    } else {
      MEDIA_LOG(kLogWarning, "try rejoin");
      stat.errWindowStart = now;
      if (rejoin != nullptr) {
        *rejoin = 1;
      }
      stat.recoverAttempts = 0;
    }
  } else if (elapsed >= kErrWindowMs && errors < kRecoverMinErrors) {
    // Few failures over a long time, such as 30 in 6 seconds, are forgiven and the run starts
    // anew.
    stat.consecutiveErrors = 0;
    stat.errWindowStart = 0;
    stat.recoverAttempts = 0;
  } else if ((errors == kRejoinAtErrors || stat.recoverAttempts >= kMaxRecoverAttempts) &&
             rejoin != nullptr) {
    MEDIA_LOG(kLogWarning, "try rejoin");
    stat.errWindowStart = now;
    *rejoin = 1;
    stat.recoverAttempts = 0;
  }

  // The packet's index was already accepted within the replay window, so the counter is not in
  // doubt and no search is made.
  if (code == srtp_err_status_replay_fail) {
    return code;
  }

  // The sender may have rolled over without us seeing it (a long loss):
  // try the counters around ours.
  srtp_t session = m_srtpRecv[index].session;
  // The session is read after the recovery above, which may have replaced it or left it null; a
  // pointer taken earlier could dangle.
  if (session == nullptr) {
    return code;
  }
  uint32_t sn = ReadU16(packet + 2);
  uint32_t ts = ReadU16(packet + 4);
  uint32_t current = 0;
  srtp_err_status_t got = srtp_get_stream_roc(session, ssrc, &current);
  // A session that has accepted nothing from this SSRC yet, such as one just re-created, has no
  // counter to report. Its code is then returned in place of the packet's.
  if (got != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "RTP unprotect err = %d, sn:%u, ts:%u", static_cast<int32_t>(got), sn, ts);
    return static_cast<int32_t>(got);
  }
  MEDIA_LOG(kLogError, "uiSsrc = %d, ulTempSrtpRoc = %u, sn:%u, ts:%u", static_cast<int32_t>(ssrc),
            current, sn, ts);
  // Keeps the unsigned subtraction from wrapping: a counter of 10 searches 0 to 50, one of 100
  // searches 60 to 140.
  uint32_t first = (current > kRocSearchSpan ? current : kRocSearchSpan) - kRocSearchSpan;
  uint32_t last = current + kRocSearchSpan;
  for (uint32_t roc = first; roc <= last; ++roc) {
    srtp_err_status_t set = srtp_set_stream_roc(session, ssrc, roc);
    if (set != srtp_err_status_ok) {
      MEDIA_LOG(kLogError, "set down stream roc(%u) fail(%d)", roc, static_cast<int32_t>(set));
      return static_cast<int32_t>(set);
    }
    // A fresh copy for every try, because a failed call may have changed it.
    int32_t tryLen = protectedLen;
    if (srtp_unprotect(session, packet, &tryLen) == srtp_err_status_ok) {
      MEDIA_LOG(kLogInfo, "set down stream roc(%u) is valid.", roc);
      // The stream keeps the counter that worked, so the packets after this one unprotect without
      // a search.
      stat.consecutiveErrors = 0;
      stat.errWindowStart = 0;
      *length = tryLen;
      return 0;
    }
  }
  if (stat.authFailNum % kRocLogEvery == 1 || stat.replayOldNum % kRocLogEvery == 1) {
    MEDIA_LOG(kLogError,
              "unprotect result:%u after set down stream roc from (%u) to (%u). AuthFailNum(%u) "
              "ReplayOldNum(%u)",
              static_cast<uint32_t>(code), first, last, stat.authFailNum, stat.replayOldNum);
  }
  // Without this the stream would stay on the last counter tried, up to 40 ahead, and the packets
  // that follow would be judged from there.
  srtp_err_status_t restored = srtp_set_stream_roc(session, ssrc, current);
  if (restored != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "recover roc(%u) failed.", current);
    return static_cast<int32_t>(restored);
  }
  // The packet is still protected: it must not be taken for an unprotected one.
  return code;
}

// Replaces a receive block's session by a new one made from the stored policy. Returns 0, or 1 if
// the SSRC has no block, no policy is stored or the creation fails.
int32_t CRTCAudioSrtp::OXE_SrtpReinitRecvSession(uint32_t ssrc) {
  uint32_t index = FindRecvBlock(ssrc);
  if (index == kAudioSrtpNoRecvBlock) {
    return 1;
  }
  SrtpBlockGuard guard(m_srtpRecvLock[index]);
  AudioSrtpBlock& block = m_srtpRecv[index];
  // The block was found without a lock and may have changed hands before this one was taken.
  if (block.ssrc.load(std::memory_order_acquire) != ssrc) {
    return 1;
  }
  FreeBlock(&block);
  // Held through the creation: the stored policy points at m_keyCopy, which OXE_DisableSvcSrtp
  // wipes under the same lock.
  CRTCAutoLock settings(&m_settingsLock);
  if (!m_storedPolicyValid) {
    return 1;
  }
  srtp_err_status_t ret = srtp_create(&block.session, &m_storedPolicy);
  if (ret != srtp_err_status_ok) {
    block.session = nullptr;
    MEDIA_LOG(kLogError, "srtp_create failed ret:%d", static_cast<int32_t>(ret));
    return 1;
  }
  MEDIA_LOG(kLogInfo, "OXE_SrtpReinitRecvSession Ssrc(%d) ok", static_cast<int32_t>(ssrc));
  return 0;
}

bool CRTCAudioSrtp::CopyRecvStat(uint32_t index, AudioSrtpRecvStat* out) {
  if (index >= kAudioSrtpRecvBlocks || out == nullptr) {
    return false;
  }
  // The packet thread writes the record under this lock, so the copy never mixes two packets'
  // values.
  SrtpBlockGuard guard(m_srtpRecvLock[index]);
  *out = m_recvStat[index];
  return true;
}

// The caller holds the block's lock. The line is built piece by piece; once a piece does not fit,
// used turns -1, the rest is skipped and an error is logged instead of a cut line.
void CRTCAudioSrtp::OXE_SrtpPrintRecvStat(uint32_t index, uint32_t code, const char* name) {
  const AudioSrtpRecvStat& stat = m_recvStat[index];
  char line[1024];
  // The 7, 9 and 10 in the text are libsrtp's codes for an authentication failure, a replayed
  // packet and one too old for the window.
  int32_t used = sprintf_s(
      line, sizeof(line),
      "SRTPINFO ssrc(%u) %s(%u) index(%u) myroc(%u) recv_max_sn(%u) roc_result(%llu) recv sn(%u) "
      "recv pkt(%u) recv err pkt(%u)(7:%u 9:%u 10:%u) saved %d sn : ",
      stat.ssrc, name, code, index, stat.myRoc, stat.recvMaxSn,
      static_cast<unsigned long long>(stat.rocResult), stat.lastSn, stat.packets,
      stat.consecutiveErrors, stat.authFailNum, stat.replayFailNum, stat.replayOldNum,
      static_cast<int32_t>(kAudioSrtpSavedCount));
  auto appendRing = [&](const uint32_t* ring) {
    for (uint32_t k = 0; k < kAudioSrtpSavedCount && used >= 0; ++k) {
      // Oldest first: with ringIndex 3 it reads slots 3, 4 and so on, then 0, 1 and 2. Until the
      // ring has filled once, the unused slots print as 0.
      uint32_t value = ring[(stat.ringIndex + k) % kAudioSrtpSavedCount];
      int32_t n = sprintf_s(line + used, sizeof(line) - used, "%u ", value);
      used = n < 0 ? -1 : used + n;
    }
  };
  if (used >= 0) appendRing(stat.savedSn);
  if (used >= 0) {
    int32_t n = sprintf_s(line + used, sizeof(line) - used, ", saved %d ts : ",
                          static_cast<int32_t>(kAudioSrtpSavedCount));
    used = n < 0 ? -1 : used + n;
  }
  if (used >= 0) appendRing(stat.savedTs);
  if (used < 0) {
    MEDIA_LOG(kLogError, "OXE_SrtpPrintRecvStat sprintf_s err:%d", used);
    return;
  }
  MEDIA_LOG(kLogInfo, "%s", line);
}

void CRTCAudioSrtp::OXE_SrtpResetRecvStat(uint32_t index) {
  // Zeroing the packet count makes the next packet count as the first again, which sets a new
  // starting point for the rollover estimate. The caller holds the block's lock.
  memset(&m_recvStat[index], 0, sizeof(m_recvStat[index]));
  // OXE_DisableSvcSrtp resets every block in a loop; logging block 0 alone gives one line for each
  // pass.
  if (index == 0) {
    MEDIA_LOG(kLogInfo, "SRTPINFO reset RecvStat(%u) to 0", index);
  }
}
