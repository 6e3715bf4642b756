/*
 * Protects and unprotects video RTP and RTCP with libsrtp, keeping one session per slot and
 * binding slots to SSRCs on demand. Create yields a holder whose locks exist. OXE_EnableSvcSrtp
 * then stores key and policy for one direction and creates its sessions; until that has run,
 * packets are refused. A caller turns an SSRC into an index with srtpGetSend or srtpGetRecv and
 * hands that index to the protect or unprotect call. Each slot's session is used under the slot's
 * own lock. The settings lock guards key, policy and MKI and is taken innermost, so no slot lock
 * may be requested while it is held.
 */
#include "media/video/rtc_video_srtp.h"

#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/common/media_srtp_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

// File-local helpers live in a namespace named after the file: the subsystem
// compiles in batches where anonymous namespaces of neighbours meet.
namespace rtc_video_srtp {

// Length of the fixed RTP header, without CSRC entries or extensions. Sequence number and
// timestamp are read from it, so shorter packets are refused before any field is touched.
constexpr int32_t kRtpHeaderLen = 12;
constexpr uint64_t kErrRunMs = 5000;
// A receive session acts every 10,240 failures in a row, or once a run of at
// least 50 has lasted 5 s; 30,721 in a row or 5 fruitless recoveries ask for
// a rejoin.
constexpr uint32_t kActEvery = 10240;
constexpr uint32_t kActMinErrors = 50;
// One more than 3 x 10240. A fast failure run thus gets its recoveries at 10240, 20480 and 30720
// failures, and the very next failure asks for the rejoin.
constexpr uint32_t kRejoinAtErrors = 30721;
constexpr uint16_t kMaxRecoverAttempts = 5;
constexpr uint32_t kStatLogEvery = 10000;
// Upper limit for the authentication tag that the MKI moves accept; enableSrtpMki turns the MKI
// off for anything longer.
constexpr int32_t kMaxTagLen = 16;
// Platform configuration items: both non-zero re-create a failing receive
// session, otherwise the caller is asked to rejoin.
constexpr uint32_t kCfgRecoverEnable = 3;
constexpr uint32_t kCfgRecoverRecreate = 30;

// Reads two bytes in network order, whatever the host's byte order: 0x12 0x34 gives 0x1234, which
// is 4660. The caller must have checked that both bytes exist.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Statuses that lengthen a failure run. Other libsrtp errors neither lengthen nor end it; only a
// successful unprotect resets the run.
bool IsCountedFailure(int32_t status) {
  return status == srtp_err_status_auth_fail || status == srtp_err_status_replay_fail ||
         status == srtp_err_status_replay_old;
}

// For construction only: it overwrites the session pointer without releasing it, and relaxed
// stores are enough while no other thread can see the slot.
void InitSlot(VideoSrtpSlot* slot) {
  slot->ssrc.store(0, std::memory_order_relaxed);
  slot->word = kVideoSrtpSeqNone;
  slot->session = nullptr;
}

// Frees a slot's session and unbinds it; the slot's lock is held.
void FreeSlot(VideoSrtpSlot* slot) {
  if (slot->session != nullptr) {
    srtp_dealloc(slot->session);
    slot->session = nullptr;
  }
  // SSRC 0 marks a slot as free, so from here on FindOrBind may hand the slot to another stream.
  slot->ssrc.store(0, std::memory_order_release);
  slot->word = kVideoSrtpSeqNone;
}

// One slot's lock; null when the heap refuses it (the slot then stays off:
// no two threads may enter one libsrtp session unlocked).
CRTCMutex* NewSlotLock() { return new (std::nothrow) CRTCMutex(); }

// Creates or reuses one lock; false (logged) when it cannot be made.
bool MakeLock(CRTCMutex** lock, const char* existing, const char* failed, int32_t index) {
  // An existing lock counts as success, which makes a repeated init harmless. A negative index
  // marks the single RTCP locks, whose messages carry no %u; the others use the message itself as
  // the format for the slot number.
  if (*lock != nullptr) {
    if (index < 0) {
      MEDIA_LOG(kLogInfo, "%s", existing);
    } else {
      MEDIA_LOG(kLogInfo, existing, static_cast<uint32_t>(index));
    }
    return true;
  }
  *lock = NewSlotLock();
  if (*lock == nullptr) {
    if (index < 0) {
      MEDIA_LOG(kLogError, "%s", failed);
    } else {
      MEDIA_LOG(kLogError, failed, static_cast<uint32_t>(index));
    }
    return false;
  }
  return true;
}

// Holds a slot lock for a scope.
class SlotGuard {
 public:
  explicit SlotGuard(CRTCMutex* lock) : m_lock(lock) { OXE_SvcSrtpLock(m_lock); }
  ~SlotGuard() { OXE_SvcSrtpUnlock(m_lock); }
  // Copying is off because a second guard for the same lock would release it twice.
  SlotGuard(const SlotGuard&) = delete;
  SlotGuard& operator=(const SlotGuard&) = delete;

 private:
  CRTCMutex* m_lock;
};

// Finds the slot bound to `ssrc` among `count`, or binds the lowest free one
// atomically. `count` when none. `bound` is set when this call bound it.
uint32_t FindOrBind(VideoSrtpSlot* slots, uint32_t count, uint32_t ssrc, bool* bound) {
  *bound = false;
  // 0 is the free marker, so it can't be bound as an SSRC; the caller sees the same result as with
  // a full table.
  if (ssrc == 0) {
    return count;
  }
  // The whole table is searched for an existing binding first. Taking free slots in the same pass
  // could bind an SSRC a second time, in a free slot that lies below its present one.
  for (uint32_t i = 0; i < count; ++i) {
    if (slots[i].ssrc.load(std::memory_order_acquire) == ssrc) {
      return i;
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t expected = 0;
    if (slots[i].ssrc.compare_exchange_strong(expected, ssrc, std::memory_order_acq_rel)) {
      *bound = true;
      return i;
    }
    // A failed exchange leaves the slot's current owner in `expected`. If threads A and B both
    // miss SSRC 7 in the search and A takes slot 0, B reads 7 here and returns 0 as well, with
    // `bound` still false, so just one of them does the first-time work.
    if (expected == ssrc) {
      return i;  // another thread bound it to the same SSRC meanwhile
    }
  }
  return count;
}

// Lookup without side effects, for callers that must not claim a slot for an unknown SSRC. Returns
// `count` when nothing matches.
uint32_t FindBound(const VideoSrtpSlot* slots, uint32_t count, uint32_t ssrc) {
  if (ssrc == 0) {
    return count;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (slots[i].ssrc.load(std::memory_order_acquire) == ssrc) {
      return i;
    }
  }
  return count;
}

}  // namespace rtc_video_srtp

namespace vsrtp = rtc_video_srtp;

// Returns null both when the holder and when one of its locks can't be allocated, so a non-null
// result has its full set of locks. Release it with Destroy.
CRTCVideoSrtp* CRTCVideoSrtp::Create() {
  CRTCVideoSrtp* srtp = new (std::nothrow) CRTCVideoSrtp();
  if (srtp != nullptr && !srtp->LocksReady()) {
    delete srtp;
    srtp = nullptr;
  }
  return srtp;
}

void CRTCVideoSrtp::Destroy(CRTCVideoSrtp* srtp) { delete srtp; }

CRTCVideoSrtp::CRTCVideoSrtp() {
  memset(m_sendKey, 0, sizeof(m_sendKey));
  memset(m_recvKey, 0, sizeof(m_recvKey));
  memset(&m_sendPolicy, 0, sizeof(m_sendPolicy));
  memset(&m_recvPolicy, 0, sizeof(m_recvPolicy));
  memset(&m_sendMki, 0, sizeof(m_sendMki));
  memset(&m_recvMki, 0, sizeof(m_recvMki));
  memset(m_recvStat, 0, sizeof(m_recvStat));
  vsrtp::InitSlot(&m_srtcpSend);
  vsrtp::InitSlot(&m_srtcpRecv);
  for (VideoSrtpSlot& slot : m_send) vsrtp::InitSlot(&slot);
  for (VideoSrtpSlot& slot : m_recv) vsrtp::InitSlot(&slot);
  // These entries track upstream sequence numbers on their own, through atomics alone; they have
  // no session and no lock.
  for (VideoSrtpSeqEntry& entry : m_seq) {
    entry.ssrc.store(0, std::memory_order_relaxed);
    entry.sn.store(kVideoSrtpSeqNone, std::memory_order_relaxed);
  }
  m_locksReady = OXE_SvcSrtpLockInit();
  if (!m_locksReady) {
    MEDIA_LOG(kLogError, "OXE_SvcSrtpLockInit fail !");
  }
}

CRTCVideoSrtp::~CRTCVideoSrtp() {
  // A session ended without disabling SRTP still owns libsrtp contexts; no
  // packet thread reaches the holder any more.
  vsrtp::FreeSlot(&m_srtcpSend);
  vsrtp::FreeSlot(&m_srtcpRecv);
  // Sessions go before the locks and before the key memory that their policies point to.
  for (VideoSrtpSlot& slot : m_send) vsrtp::FreeSlot(&slot);
  for (VideoSrtpSlot& slot : m_recv) vsrtp::FreeSlot(&slot);
  OXE_SvcSrtpLockUninit();
  // memset_s instead of memset: the object is about to die, and a compiler may drop a plain memset
  // whose result is not read again.
  memset_s(m_sendKey, sizeof(m_sendKey), 0, sizeof(m_sendKey));
  memset_s(m_recvKey, sizeof(m_recvKey), 0, sizeof(m_recvKey));
  memset_s(&m_sendPolicy, sizeof(m_sendPolicy), 0, sizeof(m_sendPolicy));
  memset_s(&m_recvPolicy, sizeof(m_recvPolicy), 0, sizeof(m_recvPolicy));
  memset_s(&m_sendMki, sizeof(m_sendMki), 0, sizeof(m_sendMki));
  memset_s(&m_recvMki, sizeof(m_recvMki), 0, sizeof(m_recvMki));
}

// Builds the locks in a fixed order and stops at the first failure, since `ok` short-circuits the
// remaining steps. Either the full set exists afterwards or none of it.
bool CRTCVideoSrtp::OXE_SvcSrtpLockInit() {
  bool ok = vsrtp::MakeLock(&m_srtcpSendLock, "pstSrctpSendLock is inited, not init again!",
                            "pstSrctpSendLock mediaNew fail", -1);
  for (uint32_t i = 0; ok && i < kVideoSrtpSendSlots; ++i) {
    ok = vsrtp::MakeLock(&m_sendLock[i], "pstSrtpSendLock[%u] is inited, not init again!",
                         "pstSrtpSendLock[%u] mediaNew fail", static_cast<int32_t>(i));
  }
  ok = ok && vsrtp::MakeLock(&m_srtcpRecvLock, "pstSrctpRecvLock is inited, not init again!",
                             "pstSrctpRecvLock mediaNew fail", -1);
  for (uint32_t i = 0; ok && i < kVideoSrtpRecvSlots; ++i) {
    ok = vsrtp::MakeLock(&m_recvLock[i], "pstSrtpRecvLock[%u] is inited, not init again!",
                         "pstSrtpRecvLock[%u] mediaNew fail", static_cast<int32_t>(i));
  }
  if (!ok) {
    // Only this holder's locks go: libsrtp stays up for the other sessions.
    OXE_SvcSrtpLockUninit();
    return false;
  }
  MEDIA_LOG(kLogInfo, "SvcSrtpInit ok");
  return true;
}

// Deletes whatever locks exist; null pointers are fine, so it also cleans up after a half-finished
// init. No thread may hold or wait for one of these locks when it runs.
void CRTCVideoSrtp::OXE_SvcSrtpLockUninit() {
  delete m_srtcpSendLock;
  m_srtcpSendLock = nullptr;
  delete m_srtcpRecvLock;
  m_srtcpRecvLock = nullptr;
  for (CRTCMutex*& lock : m_sendLock) {
    delete lock;
    lock = nullptr;
  }
  for (CRTCMutex*& lock : m_recvLock) {
    delete lock;
    lock = nullptr;
  }
  m_locksReady = false;
  MEDIA_LOG(kLogInfo, "SvcSrtpUninit ok");
}

// Low 16 bits of the object's address, used to tell holders apart in the log: an address ending in
// 0x3456 is printed as 13398. Two holders can share a tag, so it is no key for lookups.
uint32_t CRTCVideoSrtp::AddressTag() const {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) & 0xFFFFu);
}

// Sets up one direction: non-zero `send` for outbound, 0 for inbound. Key and policy are stored
// first, then the RTCP session and each RTP slot get a fresh session from the same policy, and the
// MKI settings come last. Calling it again replaces the sessions but keeps the SSRC bindings.
// Returns kVideoSrtpOk or a libsrtp status.
int32_t CRTCVideoSrtp::OXE_EnableSvcSrtp(const OXE_V_SRTP_PARAMS* params, uint32_t send) {
  if (params == nullptr) {
    return srtp_err_status_bad_param;
  }
  MEDIA_LOG(kLogInfo, "bSend=%d, eAuthType=%d", static_cast<int32_t>(send), params->iAuthType);
  if (!m_locksReady) {
    MEDIA_LOG(kLogError, "OXE_EnableSvcSrtp without locks");
    return srtp_err_status_init_fail;
  }
  // libsrtp reads cipher-key-length bytes of the key: never past the record.
  if (params->iCipherKeyLen < 0 || params->iCipherKeyLen > static_cast<int32_t>(kVideoSrtpKeySize)) {
    MEDIA_LOG(kLogError, "OXE_EnableSvcSrtp key length %d above %u", params->iCipherKeyLen,
              kVideoSrtpKeySize);
    return srtp_err_status_bad_param;
  }

  srtp_crypto_policy_t crypto;
  memset(&crypto, 0, sizeof(crypto));
  crypto.cipher_type = static_cast<srtp_cipher_type_id_t>(params->iCipherType);
  crypto.cipher_key_len = params->iCipherKeyLen;
  crypto.auth_type = static_cast<srtp_auth_type_id_t>(params->iAuthType);
  crypto.auth_key_len = params->iAuthKeyLen;
  crypto.auth_tag_len = params->iAuthTagLen;
  // A zero type means that service is off. Both types set give confidentiality plus
  // authentication, and both zero leave sec_serv_none.
  int services = sec_serv_none;
  if (params->iCipherType != 0) services |= sec_serv_conf;
  if (params->iAuthType != 0) services |= sec_serv_auth;
  crypto.sec_serv = static_cast<srtp_sec_serv_t>(services);

  srtp_policy_t policy;
  memset(&policy, 0, sizeof(policy));
  // Receive sessions take any inbound SSRC: an outbound template would
  // raise an SSRC-collision event for every received packet.
  policy.ssrc.type = send != 0 ? ssrc_any_outbound : ssrc_any_inbound;
  policy.ssrc.value = 0;
  policy.rtp = crypto;
  policy.rtcp = crypto;
  // With no master key list, libsrtp takes the single key from policy.key. It therefore knows
  // nothing of an MKI; this class inserts and removes that itself.
  policy.keys = nullptr;
  policy.num_master_keys = 0;
  policy.window_size = params->uiWindowSize;
  // Lets a packet with an already used sequence number be protected again, which a retransmission
  // needs; libsrtp would otherwise report it as a replay.
  policy.allow_repeat_tx = 1;
  policy.enc_xtn_hdr = nullptr;
  policy.enc_xtn_hdr_count = 0;
  policy.next = nullptr;
  {
    // This scope ends before a slot lock is taken below. Holding it longer would reverse the
    // slot-then-settings order used by ReinitSlot and SendTrailerRoom and could deadlock with
    // them.
    vsrtp::SlotGuard settings(&m_settingsLock);
    uint8_t* key = send != 0 ? m_sendKey : m_recvKey;
    int32_t err = memcpy_s(key, kVideoSrtpKeySize, params->aucSrtpKey, kVideoSrtpKeySize);
    if (err != EOK) {
      MEDIA_LOG(kLogWarning, "OXE_EnableSvcSrtp memcpy_s pstOxeSrtpParam->aucSrtpKey err:%d", err);
    }
    // The policy stores only a pointer to the key. It points at the member array and not into
    // `params`, because ReinitSlot uses the stored policy long after the caller's record may be
    // gone.
    policy.key = key;
    (send != 0 ? m_sendPolicy : m_recvPolicy) = policy;
    (send != 0 ? m_sendPolicyValid : m_recvPolicyValid) = true;
  }

  srtp_err_status_t ret = srtp_err_status_ok;
  // Replaces a slot's session; the slot's lock must be held. A failure leaves the pointer null,
  // which the packet paths check, and makes the outer function return at once: slots handled
  // earlier already have their new sessions, and the MKI setup is not reached.
  auto create = [&ret, &policy](VideoSrtpSlot* slot) {
    if (slot->session != nullptr) {
      srtp_dealloc(slot->session);
      slot->session = nullptr;
    }
    ret = srtp_create(&slot->session, &policy);
    if (ret != srtp_err_status_ok) {
      slot->session = nullptr;
      MEDIA_LOG(kLogError, "srtp_create failed ret:%d", static_cast<int32_t>(ret));
      return false;
    }
    return true;
  };
  if (send != 0) {
    {
      vsrtp::SlotGuard guard(m_srtcpSendLock);
      if (!create(&m_srtcpSend)) return ret;
    }
    for (uint32_t i = 0; i < kVideoSrtpSendSlots; ++i) {
      vsrtp::SlotGuard guard(m_sendLock[i]);
      if (!create(&m_send[i])) return ret;
      // The remembered sequence number belonged to the previous session, so OXE_SrtpGetLastSendSn
      // reports none until the next packet.
      m_send[i].word = kVideoSrtpSeqNone;
    }
  } else {
    {
      vsrtp::SlotGuard guard(m_srtcpRecvLock);
      if (!create(&m_srtcpRecv)) return ret;
    }
    for (uint32_t i = 0; i < kVideoSrtpRecvSlots; ++i) {
      vsrtp::SlotGuard guard(m_recvLock[i]);
      if (!create(&m_recv[i])) return ret;
    }
  }

  enableSrtpMki(params, send);
  MEDIA_LOG(kLogInfo, "EnableSvcSrtp bSend:%d, CRTCVideoSrtp:%u, set window_size to (%u)",
            static_cast<int32_t>(send), AddressTag(), params->uiWindowSize);
  return kVideoSrtpOk;
}

// Stores MKI and tag length for one direction. A negative MKI length becomes 0; one above the
// array size, or a tag length outside 0 to 16, is treated as an error and ends with length 0.
void CRTCVideoSrtp::enableSrtpMki(const OXE_V_SRTP_PARAMS* params, uint32_t send) {
  vsrtp::SlotGuard settings(&m_settingsLock);
  VideoSrtpMki& mki = send != 0 ? m_sendMki : m_recvMki;
  mki.authType = params->iAuthType;
  mki.authTagLen = params->iAuthTagLen;
  mki.mkiLen = params->iMkiLen > 0 ? params->iMkiLen : 0;
  int32_t err = EOK;
  if (params->iMkiLen > static_cast<int32_t>(kVideoSrtpMkiSize) || params->iAuthTagLen < 0 ||
      params->iAuthTagLen > vsrtp::kMaxTagLen) {
    err = ERANGE_AND_RESET;
  } else if (mki.mkiLen > 0) {
    err = memmove_s(mki.mki, sizeof(mki.mki), params->aucMki, static_cast<size_t>(mki.mkiLen));
  }
  if (err != EOK) {
    MEDIA_LOG(kLogError, "enableSrtpMki memmove_s err:%d", err);
    // An identifier that does not fit its 16 bytes (or a tag the moves
    // cannot hold) is never put on the wire.
    mki.mkiLen = 0;
  }
  // Set even when the length ended up 0. The add and remove steps test both fields, so such a
  // direction simply runs without an MKI.
  mki.enabled = 1;
}

// Tears down one direction: frees and unbinds its slots, each under its own lock, then wipes MKI,
// key and policy. With the valid flag cleared, ReinitSlot can no longer create a session until the
// direction is enabled again.
int32_t CRTCVideoSrtp::OXE_DisableSvcSrtp(uint32_t send) {
  MEDIA_LOG(kLogInfo, "%d", static_cast<int32_t>(send));
  if (send != 0) {
    {
      vsrtp::SlotGuard guard(m_srtcpSendLock);
      vsrtp::FreeSlot(&m_srtcpSend);
    }
    for (uint32_t i = 0; i < kVideoSrtpSendSlots; ++i) {
      vsrtp::SlotGuard guard(m_sendLock[i]);
      vsrtp::FreeSlot(&m_send[i]);
    }
  } else {
    {
      vsrtp::SlotGuard guard(m_srtcpRecvLock);
      vsrtp::FreeSlot(&m_srtcpRecv);
    }
    for (uint32_t i = 0; i < kVideoSrtpRecvSlots; ++i) {
      vsrtp::SlotGuard guard(m_recvLock[i]);
      vsrtp::FreeSlot(&m_recv[i]);
      // Done while the slot's lock is still held, because OXE_SrtpResetRecvStat takes none itself.
      OXE_SrtpResetRecvStat(i);
    }
  }
  {
    vsrtp::SlotGuard settings(&m_settingsLock);
    memset_s(send != 0 ? &m_sendMki : &m_recvMki, sizeof(VideoSrtpMki), 0, sizeof(VideoSrtpMki));
    // A direction's key is kept only while its sessions may be re-created.
    memset_s(send != 0 ? m_sendKey : m_recvKey, kVideoSrtpKeySize, 0, kVideoSrtpKeySize);
    srtp_policy_t* policy = send != 0 ? &m_sendPolicy : &m_recvPolicy;
    memset_s(policy, sizeof(*policy), 0, sizeof(*policy));
    (send != 0 ? m_sendPolicyValid : m_recvPolicyValid) = false;
  }
  MEDIA_LOG(kLogInfo, "DisableSvcSrtp bSend:%d, CRTCVideoSrtp:%u", static_cast<int32_t>(send),
            AddressTag());
  return kVideoSrtpOk;
}

// Returns the send slot for an SSRC, binding a free one on first use. SSRC 0 or a full table gives
// kVideoSrtpSendSlots, which OXE_SrtpProtectById rejects.
uint32_t CRTCVideoSrtp::srtpGetSend(uint32_t ssrc) {
  bool bound = false;
  uint32_t index = vsrtp::FindOrBind(m_send, kVideoSrtpSendSlots, ssrc, &bound);
  if (bound) {
    MEDIA_LOG(kLogInfo, "find free srtp block for ssrc(%u) index(%u)", ssrc, index);
  }
  return index;
}

uint32_t CRTCVideoSrtp::srtpGetRecv(uint32_t ssrc) {
  bool bound = false;
  uint32_t index = vsrtp::FindOrBind(m_recv, kVideoSrtpRecvSlots, ssrc, &bound);
  if (bound) {
    MEDIA_LOG(kLogInfo, "find free srtp block for ssrc(%u) index(%u)", ssrc, index);
    vsrtp::SlotGuard guard(m_recvLock[index]);
    // Only the SSRC is written. The counters stay, so a slot that is bound again after a recovery
    // goes on with its failure run and its number of attempts.
    m_recvStat[index].ssrc = ssrc;
    MEDIA_LOG(kLogInfo, "SRTPINFO set RecvStat(%u) ssrc to %u", index, ssrc);
    OXE_SrtpPrintRecvStat(index, 0, "INIT");
  }
  return index;
}

// Returns a copy, so callers work on one consistent set of values after the lock is released, even
// if the direction is being disabled meanwhile.
VideoSrtpMki CRTCVideoSrtp::ReadMki(uint32_t send) {
  vsrtp::SlotGuard settings(&m_settingsLock);
  return send != 0 ? m_sendMki : m_recvMki;
}

// Asks how many bytes protection may append, counting the MKI only while it is enabled. Runs under
// the slot's lock, since it is given the live session.
int32_t CRTCVideoSrtp::SendTrailerRoom(srtp_t session, bool rtcp) {
  VideoSrtpMki mki = ReadMki(1);
  return MediaSrtpTrailerRoom(session, rtcp, mki.enabled != 0 ? mki.mkiLen : 0);
}

// Inserts the MKI after libsrtp has finished, directly before the tag, where both SRTP and SRTCP
// expect it. With 100 bytes that end in a 10-byte tag and a 4-byte MKI, the tag moves from offset
// 90 to 94, the MKI fills 90 to 93 and the length becomes 104. When it can't be inserted, packet
// and length stay as they were.
void CRTCVideoSrtp::srtp_protect_add_mki(uint8_t* packet, int32_t* length, int32_t capacity) {
  VideoSrtpMki mki = ReadMki(1);
  if (mki.enabled == 0 || mki.mkiLen <= 0) {
    return;
  }
  int32_t len = *length;
  if (len < 0 || capacity - len < mki.mkiLen) {
    MEDIA_LOG(kLogError, "srtp_protect_add_mki memmove_s fail, err = %d", ERANGE);
    return;
  }
  if (mki.authType > 0) {
    if (len < mki.authTagLen) {
      MEDIA_LOG(kLogError, "srtp_protect_add_mki memmove_s fail, err = %d", ERANGE);
      return;
    }
    // [.. payload][tag] -> [.. payload][MKI][tag]
    uint8_t* tag = packet + len - mki.authTagLen;
    // memmove, because old and new tag position overlap whenever the tag is longer than the MKI.
    memmove(tag + mki.mkiLen, tag, static_cast<size_t>(mki.authTagLen));
    memcpy(tag, mki.mki, static_cast<size_t>(mki.mkiLen));
  } else {
    // Without authentication there is no tag to move, so the MKI simply goes at the end.
    memcpy(packet + len, mki.mki, static_cast<size_t>(mki.mkiLen));
  }
  *length = len + mki.mkiLen;
}

// Takes the MKI out before libsrtp sees the packet, as libsrtp looks for the tag right behind the
// payload. For 104 bytes with a 10-byte tag and a 4-byte MKI, the MKI starts at 90, the tag moves
// from 94 back to 90, the last 4 bytes are zeroed and the length becomes 100. A packet too short
// for both parts is left unchanged.
void CRTCVideoSrtp::srtp_unprotect_remove_mki(uint8_t* packet, int32_t* length) {
  VideoSrtpMki mki = ReadMki(0);
  if (mki.enabled == 0 || mki.mkiLen <= 0) {
    return;
  }
  int32_t len = *length;
  int32_t tagLen = mki.authType > 0 ? mki.authTagLen : 0;
  if (len < mki.mkiLen + tagLen) {
    MEDIA_LOG(kLogError, "srtp_unprotect_remove_mki memmove_s fail, err = %d", ERANGE);
    return;
  }
  // [.. payload][MKI][tag] -> [.. payload][tag]
  uint8_t* mkiStart = packet + len - tagLen - mki.mkiLen;
  memmove(mkiStart, mkiStart + mki.mkiLen, static_cast<size_t>(tagLen));
  memset(packet + len - mki.mkiLen, 0, static_cast<size_t>(mki.mkiLen));
  *length = len - mki.mkiLen;
}

// Protects one RTP packet in place; `index` comes from srtpGetSend and `length` grows by tag and
// MKI. `capacity` is the full buffer size, not the free part. Failures, libsrtp's included, come
// back as kVideoSrtpErr.
int32_t CRTCVideoSrtp::OXE_SrtpProtectById(uint32_t index, uint8_t* packet, int32_t* length,
                                           int32_t capacity) {
  if (index >= kVideoSrtpSendSlots) {
    MEDIA_LOG(kLogError, "fail to get send block: no free block");
    return kVideoSrtpErr;
  }
  if (packet == nullptr || length == nullptr || *length < vsrtp::kRtpHeaderLen) {
    return kVideoSrtpErr;
  }
  srtp_err_status_t ret = srtp_err_status_ok;
  {
    vsrtp::SlotGuard guard(m_sendLock[index]);
    VideoSrtpSlot& slot = m_send[index];
    if (slot.session == nullptr) {
      MEDIA_LOG(kLogWarning, "NULL == srtp, index:%u", index);
      return kVideoSrtpErr;
    }
    // libsrtp writes its trailer behind the packet without knowing the
    // buffer's end.
    if (capacity - *length < SendTrailerRoom(slot.session, false)) {
      MEDIA_LOG(kLogError, "srtp_protect rtp no room, len:%d, capacity:%d", *length, capacity);
      return kVideoSrtpErr;
    }
    // Bytes 2 and 3 of the RTP header hold the sequence number. It is kept for
    // OXE_SrtpGetLastSendSn before the call, so it also reflects a packet that libsrtp then
    // refuses.
    slot.word = vsrtp::ReadU16(packet + 2);
    ret = srtp_protect(slot.session, packet, length);
    if (ret == srtp_err_status_ok) {
      // Must follow srtp_protect: the MKI is not covered by the tag, and libsrtp would encrypt it
      // as payload if it were there earlier.
      srtp_protect_add_mki(packet, length, capacity);
      return kVideoSrtpOk;
    }
  }
  MEDIA_LOG(kLogError, "srtp_protect rtp fail, index:%u, ret:%u", index,
            static_cast<uint32_t>(ret));
  return kVideoSrtpErr;
}

// Keeps the holder's own rollover estimate for the statistics, apart from the counter inside
// libsrtp. The slot's lock is held by the caller.
void CRTCVideoSrtp::UpdateRecvRoc(VideoSrtpRecvStat* stat, uint32_t index, uint32_t sn) {
  if (MediaSrtpUpdateRecvRoc(&stat->myRoc, &stat->recvMaxSn, &stat->rocResult, sn)) {
    OXE_SrtpPrintRecvStat(index, 0, "ROC");
  }
}

// Unprotects one RTP packet in place; `index` comes from srtpGetRecv. Bad arguments or a missing
// session give kVideoSrtpErr, otherwise libsrtp's status is returned. `rejoin` may be null and is
// only ever set to 1 here, so the caller clears it beforehand.
int32_t CRTCVideoSrtp::OXE_SrtpUnprotectById(uint32_t index, uint8_t* packet, int32_t* length,
                                             uint32_t* rejoin) {
  if (index >= kVideoSrtpRecvSlots) {
    MEDIA_LOG(kLogError, "fail to get recv block: no free block");
    return kVideoSrtpErr;
  }
  if (packet == nullptr || length == nullptr) {
    return kVideoSrtpErr;
  }
  srtp_unprotect_remove_mki(packet, length);
  // Checked after the MKI is gone, because removal shortens the packet: 14 bytes with a 4-byte MKI
  // and no tag leave 10, too few for a header.
  if (*length < vsrtp::kRtpHeaderLen) {
    return kVideoSrtpErr;
  }
  vsrtp::SlotGuard guard(m_recvLock[index]);
  VideoSrtpSlot& slot = m_recv[index];
  if (slot.session == nullptr) {
    MEDIA_LOG(kLogWarning, "NULL == srtp");
    return kVideoSrtpErr;
  }

  VideoSrtpRecvStat& stat = m_recvStat[index];
  uint32_t sn = vsrtp::ReadU16(packet + 2);
  // Only the upper 16 bits of the 32-bit RTP timestamp: 90000 is 0x00015F90 and is recorded as 1.
  uint32_t ts = vsrtp::ReadU16(packet + 4);
  // Recorded before srtp_unprotect, which is possible because the RTP header is not encrypted.
  // Packets that fail afterwards are therefore included in these figures.
  stat.packets++;
  stat.lastSn = sn;
  stat.lastTs = ts;
  stat.savedSn[stat.ringIndex] = sn;
  stat.savedTs[stat.ringIndex] = ts;
  // Points at the next entry to write, which in a full ring is also the oldest one;
  // OXE_SrtpPrintRecvStat relies on this.
  stat.ringIndex = (stat.ringIndex + 1) % kVideoSrtpSavedCount;
  // The first packet after a reset sets the starting point for the rollover estimate; there is no
  // earlier number to compare it with.
  if (stat.packets == 1) {
    stat.myRoc = 0;
    stat.rocResult = 0;
    stat.recvMaxSn = sn;
    OXE_SrtpPrintRecvStat(index, 0, "FIRST");
  } else {
    UpdateRecvRoc(&stat, index, sn);
  }
  if (stat.packets % vsrtp::kStatLogEvery == 0) {
    OXE_SrtpPrintRecvStat(index, 0, "STAT");
  }

  int32_t status = static_cast<int32_t>(srtp_unprotect(slot.session, packet, length));
  if (status == srtp_err_status_ok) {
    // One good packet ends the run: count, start time and recovery attempts begin anew, while the
    // totals per failure kind stay.
    stat.consecutiveErrors = 0;
    stat.errRunStart = 0;
    stat.recoverAttempts = 0;
    return kVideoSrtpOk;
  }
  if (vsrtp::IsCountedFailure(status)) {
    CountUnprotectFailure(index, slot.ssrc.load(std::memory_order_acquire), status, rejoin);
  }
  return status;
}

// Counts a failure and decides whether to re-create the session or to ask for a rejoin. Runs under
// the slot's lock held by OXE_SrtpUnprotectById. A slow run that never recovers acts about every 5
// s, and its fifth attempt, after some 25 s, raises the rejoin.
void CRTCVideoSrtp::CountUnprotectFailure(uint32_t index, uint32_t ssrc, int32_t status,
                                          uint32_t* rejoin) {
  VideoSrtpRecvStat& stat = m_recvStat[index];
  uint32_t* counter = status == srtp_err_status_auth_fail     ? &stat.authFailNum
                      : status == srtp_err_status_replay_fail ? &stat.replayFailNum
                                                              : &stat.replayOldNum;
  // The old value is tested, so the line appears at the 1st, 10001st and 20001st failure of each
  // kind.
  if ((*counter)++ % vsrtp::kStatLogEvery == 0) {
    OXE_SrtpPrintRecvStat(index, static_cast<uint32_t>(status), "ERR");
  }
  uint64_t now = static_cast<uint64_t>(m_clock->NowMs());
  // 0 means that no run is open; the first failure after a success sets the start.
  if (stat.errRunStart == 0) {
    stat.errRunStart = now;
  }
  uint32_t errors = ++stat.consecutiveErrors;
  bool act = errors % vsrtp::kActEvery == 0 ||
             (now - stat.errRunStart >= vsrtp::kErrRunMs && errors >= vsrtp::kActMinErrors);
  if (act) {
    // The defaults are 1 and 0, so without configuration the rejoin branch is taken.
    if (WujGetGlobalInt32CfgWithDefVal(vsrtp::kCfgRecoverEnable, 1) != 0 &&
        WujGetGlobalInt32CfgWithDefVal(vsrtp::kCfgRecoverRecreate, 0) != 0) {
      MEDIA_LOG(kLogWarning, "try recover errnum:%d", static_cast<int32_t>(errors));
      // Restarting the time makes the next timed action wait another 5 s. The failure count is not
      // reset and keeps climbing towards the rejoin limit.
      stat.errRunStart = now;
      // Frees the session that OXE_SrtpUnprotectById has just used, so that method must not touch
      // it after this call. ReinitSlot also locks the slot again on the same thread, so slot locks
      // have to be re-entrant. The statistics survive, which is what lets the attempts add up.
      OXE_SrtpReinitRecvSession(ssrc);
      stat.recoverAttempts++;
    } else {
      MEDIA_LOG(kLogWarning, "try rejoin");
      stat.errRunStart = now;
      if (rejoin != nullptr) *rejoin = 1;
      stat.recoverAttempts = 0;
    }
  }
  // Equality makes the count ask once per run, at 30721 and not at each failure after it. Clearing
  // the attempts below allows another five before they ask again.
  if ((errors == vsrtp::kRejoinAtErrors || stat.recoverAttempts >= vsrtp::kMaxRecoverAttempts) &&
      rejoin != nullptr) {
    MEDIA_LOG(kLogWarning, "try rejoin");
    stat.errRunStart = now;
    *rejoin = 1;
    stat.recoverAttempts = 0;
  }
}

// Protects one RTCP packet in place with the single RTCP send session, which serves all SSRCs. Its
// own refusals return kVideoSrtpErr, a libsrtp failure returns libsrtp's status.
int32_t CRTCVideoSrtp::OXE_SrtpProtectRtcp(uint8_t* packet, int32_t* length, int32_t capacity) {
  if (capacity <= 0 || packet == nullptr || length == nullptr || *length <= 0) {
    return kVideoSrtpErr;
  }
  srtp_err_status_t ret = srtp_err_status_ok;
  {
    vsrtp::SlotGuard guard(m_srtcpSendLock);
    if (m_srtcpSend.session == nullptr) {
      MEDIA_LOG(kLogError, "NULL == g_srtp_send_session");
      return kVideoSrtpErr;
    }
    if (capacity - *length < SendTrailerRoom(m_srtcpSend.session, true)) {
      MEDIA_LOG(kLogError, "srtp_protect rtcp no room, len:%d, capacity:%d", *length, capacity);
      return kVideoSrtpErr;
    }
    ret = srtp_protect_rtcp(m_srtcpSend.session, packet, length);
  }
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_protect rtcp fail, len:%d, ret:%u", *length,
              static_cast<uint32_t>(ret));
    return static_cast<int32_t>(ret);
  }
  // Needs no slot lock: it works on the caller's buffer and on a copy of the MKI settings. The
  // room for it was part of the check above.
  srtp_protect_add_mki(packet, length, capacity);
  return kVideoSrtpOk;
}

int32_t CRTCVideoSrtp::OXE_SrtpUnprotectRtcp(uint8_t* packet, int32_t* length) {
  if (packet == nullptr || length == nullptr || *length <= 0) {
    return kVideoSrtpErr;
  }
  srtp_err_status_t ret = srtp_err_status_ok;
  {
    vsrtp::SlotGuard guard(m_srtcpRecvLock);
    if (m_srtcpRecv.session == nullptr) {
      MEDIA_LOG(kLogError, "NULL == stSrtpVar.stSrtcpRecv.srtp");
      return kVideoSrtpErr;
    }
    // Follows the session check, so a packet refused for want of a session keeps its bytes and
    // length.
    srtp_unprotect_remove_mki(packet, length);
    ret = srtp_unprotect_rtcp(m_srtcpRecv.session, packet, length);
  }
  if (ret != srtp_err_status_ok) {
    MEDIA_LOG(kLogError, "srtp_unprotect rtcp fail, len:%d, ret:%u", *length,
              static_cast<uint32_t>(ret));
  }
  return static_cast<int32_t>(ret);
}

// Reads libsrtp's rollover counter for a stream, the upper part of the packet index: counter 2 and
// sequence number 10 stand for packet 2 x 65536 + 10 = 131082. The lookup is the binding one, so
// asking about an unknown SSRC takes a free slot for it.
int32_t CRTCVideoSrtp::OXE_GetSrtpStreamRoc(uint32_t send, uint32_t ssrc, uint32_t* roc) {
  if (roc == nullptr) {
    return kVideoSrtpRocErr;
  }
  uint32_t index = send != 0 ? srtpGetSend(ssrc) : srtpGetRecv(ssrc);
  // Must equal the value the lookup returns for "no slot", which is the slot count of that
  // direction.
  uint32_t none = send != 0 ? kVideoSrtpNoSendSlot : kVideoSrtpNoRecvSlot;
  if (index == none) {
    MEDIA_LOG(kLogError, "OXE_GetSrtpStreamRoc failed index %d", static_cast<int32_t>(index));
    return kVideoSrtpRocErr;
  }
  // The slot's lock keeps libsrtp's stream list still while it is read.
  vsrtp::SlotGuard guard(send != 0 ? m_sendLock[index] : m_recvLock[index]);
  srtp_t session = send != 0 ? m_send[index].session : m_recv[index].session;
  if (session == nullptr) {
    MEDIA_LOG(kLogWarning, "OXE_GetSrtpStreamRoc stSrtp is null");
    return kVideoSrtpRocErr;
  }
  return static_cast<int32_t>(srtp_get_stream_roc(session, ssrc, roc));
}

// Sets the rollover counter of a stream, for instance to line up with a sender that has already
// wrapped. It finds the slot as OXE_GetSrtpStreamRoc does, binding one if needed, and holds its
// lock during the change.
int32_t CRTCVideoSrtp::OXE_SetSrtpStreamRoc(uint32_t send, uint32_t ssrc, uint32_t roc) {
  uint32_t index = send != 0 ? srtpGetSend(ssrc) : srtpGetRecv(ssrc);
  uint32_t none = send != 0 ? kVideoSrtpNoSendSlot : kVideoSrtpNoRecvSlot;
  if (index == none) {
    MEDIA_LOG(kLogError, "OXE_SetSrtpStreamRoc failed index %d", static_cast<int32_t>(index));
    return kVideoSrtpRocErr;
  }
  vsrtp::SlotGuard guard(send != 0 ? m_sendLock[index] : m_recvLock[index]);
  srtp_t session = send != 0 ? m_send[index].session : m_recv[index].session;
  if (session == nullptr) {
    MEDIA_LOG(kLogWarning, "OXE_SetSrtpStreamRoc stSrtp is null");
    return kVideoSrtpRocErr;
  }
  return static_cast<int32_t>(srtp_set_stream_roc(session, ssrc, roc));
}

// Returns the sequence number last handed to srtp_protect for this SSRC, or kVideoSrtpSeqNone when
// there is no slot, no session or no packet yet. An unknown SSRC is bound to a free slot by the
// lookup.
uint32_t CRTCVideoSrtp::OXE_SrtpGetLastSendSn(uint32_t ssrc) {
  uint32_t index = srtpGetSend(ssrc);
  if (index == kVideoSrtpNoSendSlot) {
    MEDIA_LOG(kLogError, "ssrc not found");
    return kVideoSrtpSeqNone;
  }
  vsrtp::SlotGuard guard(m_sendLock[index]);
  if (m_send[index].session == nullptr) {
    MEDIA_LOG(kLogWarning, "NULL == srtp, index:%u, sssrc:%u", index, ssrc);
    return kVideoSrtpSeqNone;
  }
  uint32_t sn = m_send[index].word;
  MEDIA_LOG(kLogInfo, "get ssrc:%u, sn: %u", ssrc, sn);
  return sn;
}

// Swaps a bound slot's session for a new one made from the stored policy. FindBound is used so
// that an unknown SSRC fails instead of claiming a slot.
int32_t CRTCVideoSrtp::ReinitSlot(VideoSrtpSlot* slots, CRTCMutex* const* locks, uint32_t count,
                                  uint32_t ssrc, uint32_t send) {
  uint32_t index = vsrtp::FindBound(slots, count, ssrc);
  if (index == count) {
    return kVideoSrtpErr;
  }
  vsrtp::SlotGuard guard(locks[index]);
  VideoSrtpSlot& slot = slots[index];
  // The search ran without the lock, so the binding is checked again now that it can't be freed by
  // a thread holding this lock.
  if (slot.ssrc.load(std::memory_order_acquire) != ssrc) {
    return kVideoSrtpErr;  // re-bound to another SSRC meanwhile
  }
  // Also clears the SSRC, so the new session sits in an unbound slot and the next srtpGetSend or
  // srtpGetRecv has to bind the stream again. The new session starts with no streams and thus with
  // a rollover counter of 0.
  vsrtp::FreeSlot(&slot);
  vsrtp::SlotGuard settings(&m_settingsLock);
  bool valid = send != 0 ? m_sendPolicyValid : m_recvPolicyValid;
  // Without a stored policy, as after OXE_DisableSvcSrtp, the slot just stays without a session.
  if (valid) {
    srtp_err_status_t ret = srtp_create(&slot.session, send != 0 ? &m_sendPolicy : &m_recvPolicy);
    if (ret != srtp_err_status_ok) {
      slot.session = nullptr;
      MEDIA_LOG(kLogError, "srtp_create failed ret:%d", static_cast<int32_t>(ret));
    }
  }
  MEDIA_LOG(kLogInfo, "OXE_SrtpReinitSendSession Ssrc(%d) ok", static_cast<int32_t>(ssrc));
  return kVideoSrtpOk;
}

int32_t CRTCVideoSrtp::OXE_SrtpReinitSendSession(uint32_t ssrc) {
  return ReinitSlot(m_send, m_sendLock, kVideoSrtpSendSlots, ssrc, 1);
}

int32_t CRTCVideoSrtp::OXE_SrtpReinitRecvSession(uint32_t ssrc) {
  return ReinitSlot(m_recv, m_recvLock, kVideoSrtpRecvSlots, ssrc, 0);
}

// Same search-then-claim scheme as FindOrBind, on the lock-free sequence table. SSRC 0 or a full
// table gives kVideoSrtpNoSeqEntry.
uint32_t CRTCVideoSrtp::GetLastPktIndexBySsrc(uint32_t ssrc) {
  if (ssrc == 0) {
    return kVideoSrtpNoSeqEntry;
  }
  for (uint32_t i = 0; i < kVideoSrtpSeqEntries; ++i) {
    if (m_seq[i].ssrc.load(std::memory_order_acquire) == ssrc) {
      return i;
    }
  }
  for (uint32_t i = 0; i < kVideoSrtpSeqEntries; ++i) {
    uint32_t expected = 0;
    if (m_seq[i].ssrc.compare_exchange_strong(expected, ssrc, std::memory_order_acq_rel)) {
      // A new entry reads 0 until a packet is recorded, so a getter result of 0 may mean that no
      // packet was seen yet.
      m_seq[i].sn.store(0, std::memory_order_release);
      MEDIA_LOG(kLogInfo, "find free pkt block for ssrc(%u) index(%u)", ssrc, i);
      return i;
    }
    if (expected == ssrc) {
      return i;
    }
  }
  return kVideoSrtpNoSeqEntry;
}

int32_t CRTCVideoSrtp::OXE_SetUpStreamLastPktSnBySSRC(uint32_t index, const uint8_t* packet,
                                                      uint32_t length) {
  if (index >= kVideoSrtpSeqEntries) {
    MEDIA_LOG(kLogError, "fail to get send pkt block: no free block");
    return kVideoSrtpErr;
  }
  // The sequence number ends at byte 3, so four bytes are enough; a full RTP header is not
  // required here.
  if (packet == nullptr || length < 4) {
    return kVideoSrtpErr;
  }
  m_seq[index].sn.store(vsrtp::ReadU16(packet + 2), std::memory_order_release);
  return kVideoSrtpOk;
}

// Goes through the claiming lookup, so an unknown SSRC gets an entry and reads 0.
// kVideoSrtpSeqNone comes back when the table has no room or the SSRC is 0.
uint32_t CRTCVideoSrtp::OXE_GetUpStreamLastPktSnBySSRC(uint32_t ssrc) {
  uint32_t index = GetLastPktIndexBySsrc(ssrc);
  if (index == kVideoSrtpNoSeqEntry) {
    MEDIA_LOG(kLogError, "ssrc not found");
    return kVideoSrtpSeqNone;
  }
  uint32_t sn = m_seq[index].sn.load(std::memory_order_acquire);
  MEDIA_LOG(kLogInfo, "get ssrc:%u, sn: %u", ssrc, sn);
  return sn;
}

int32_t CRTCVideoSrtp::OXE_LastPktSnReInit(uint32_t ssrc) {
  if (ssrc == 0) {
    return kVideoSrtpErr;
  }
  for (uint32_t i = 0; i < kVideoSrtpSeqEntries; ++i) {
    if (m_seq[i].ssrc.load(std::memory_order_acquire) == ssrc) {
      // The number is cleared before the SSRC is released. The other way round, a thread claiming
      // the entry in between could have its fresh value overwritten.
      m_seq[i].sn.store(kVideoSrtpSeqNone, std::memory_order_release);
      m_seq[i].ssrc.store(0, std::memory_order_release);
      MEDIA_LOG(kLogInfo, "OXE_LastPktSnReInit Ssrc(%d) ok", static_cast<int32_t>(ssrc));
      return kVideoSrtpOk;
    }
  }
  return kVideoSrtpErr;
}

// Zeroes one slot's statistics; the caller holds the slot's lock. An index out of range is ignored
// and still returns kVideoSrtpOk.
int32_t CRTCVideoSrtp::OXE_SrtpResetRecvStat(uint32_t index) {
  if (index >= kVideoSrtpRecvSlots) {
    return kVideoSrtpOk;
  }
  memset(&m_recvStat[index], 0, sizeof(m_recvStat[index]));
  // Logged for the first slot only, so a loop over the slots leaves one line instead of one per
  // slot.
  if (index == 0) {
    MEDIA_LOG(kLogInfo, "SRTPINFO reset RecvStat(%u) to 0", index);
  }
  return kVideoSrtpOk;
}

// Formats a slot's statistics into one log line. It takes no lock; its callers hold the slot's
// lock. `code` is the libsrtp status for "ERR" lines and 0 otherwise, and the labels 7, 9 and 10
// in the text are libsrtp's codes for failed authentication, replay and too old a packet.
int32_t CRTCVideoSrtp::OXE_SrtpPrintRecvStat(uint32_t index, uint32_t code, const char* reason) {
  if (index >= kVideoSrtpRecvSlots) {
    return kVideoSrtpOk;
  }
  const VideoSrtpRecvStat& stat = m_recvStat[index];
  char line[1524];
  int32_t used = sprintf_s(
      line, sizeof(line),
      "SRTPINFO ssrc(%u) %s(%u) index(%u) myroc(%u) recv_max_sn(%u) roc_result(%llu) recv sn(%u) "
      "recv pkt(%u) recv err pkt(%u)(7:%u 9:%u 10:%u) saved %d sn : ",
      stat.ssrc, reason != nullptr ? reason : "", code, index, stat.myRoc, stat.recvMaxSn,
      static_cast<unsigned long long>(stat.rocResult), stat.lastSn, stat.packets,
      stat.consecutiveErrors, stat.authFailNum, stat.replayFailNum, stat.replayOldNum,
      static_cast<int32_t>(kVideoSrtpSavedCount));
  // Prints oldest first by starting at the next write position: with ringIndex 3 the order is 3, 4
  // and so on to the end, then 0, 1, 2. Entries not yet filled show as 0.
  auto appendRing = [&](const uint32_t* ring) {
    for (uint32_t k = 0; k < kVideoSrtpSavedCount && used >= 0; ++k) {
      uint32_t value = ring[(stat.ringIndex + k) % kVideoSrtpSavedCount];
      int32_t n = sprintf_s(line + used, sizeof(line) - used, "%u ", value);
      // A negative result from sprintf_s sticks in `used`, stops the remaining steps and leads to
      // the error log instead of a partial line.
      used = n < 0 ? n : used + n;
    }
  };
  if (used >= 0) appendRing(stat.savedSn);
  if (used >= 0) {
    int32_t n = sprintf_s(line + used, sizeof(line) - used, ", saved %d ts : ",
                          static_cast<int32_t>(kVideoSrtpSavedCount));
    used = n < 0 ? n : used + n;
  }
  if (used >= 0) appendRing(stat.savedTs);
  if (used < 0) {
    MEDIA_LOG(kLogError, "OXE_SrtpPrintRecvStat sprintf_s err:%d", used);
    return kVideoSrtpOk;
  }
  MEDIA_LOG(kLogInfo, "%s", line);
  return kVideoSrtpOk;
}

// Copies the statistics under the slot's lock, so the counters and the ring in the copy belong to
// the same moment. Returns false, with `out` untouched, for a bad index or a null target.
bool CRTCVideoSrtp::CopyRecvStat(uint32_t index, VideoSrtpRecvStat* out) {
  if (index >= kVideoSrtpRecvSlots || out == nullptr) {
    return false;
  }
  vsrtp::SlotGuard guard(m_recvLock[index]);
  *out = m_recvStat[index];
  return true;
}
