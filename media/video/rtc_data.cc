#include "media/video/rtc_data.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/session/rtc_media_callback.h"
#include "support/commonlib/encrypt.h"
#include "support/nettools/mediaSocket/stun_manager.h"
#include "support/securec/securec.h"

namespace rtc_data_impl {

constexpr uint32_t kMasterKeySize = 16;
constexpr uint32_t kMasterSaltSize = 14;
constexpr uint32_t kCipherKeySize = 16;
constexpr uint32_t kAuthKeySize = 20;
constexpr uint32_t kSaltFieldSize = 16;
constexpr uint8_t kLabelCipher = 0;
constexpr uint8_t kLabelAuth = 1;
constexpr uint8_t kLabelSalt = 2;
constexpr uint32_t kLabelByte = 7;
constexpr uint8_t kKeepaliveByte = 0x41;
constexpr uint32_t kStunKeySize = 32;
// Malformed packets can arrive at line rate: their logs are spaced.
constexpr uint32_t kRefusalLogEvery = 100;

// One direction's keys, the key stream of its (fixed) counter block, and
// the HMAC context prepared with its authentication key. The lock guards
// every field: a packet is encrypted and tagged (or checked and decrypted)
// within one hold of it, so a re-key during traffic never gives a packet
// one key's stream and the other key's tag.
struct KeySet {
  uint8_t cipherKey[kCipherKeySize];
  uint8_t authKey[kAuthKeySize];
  uint8_t salt[kSaltFieldSize];
  uint8_t keyStream[kRtcDataBufferSize];
  EVP_MAC_CTX* mac;
  std::mutex lock;
};

std::atomic<MEDIA_SEND_PACKET_FUNC> g_sendPkt{nullptr};
std::atomic<uint32_t> g_encrypt{0};
std::atomic<uint32_t> g_encryptMouse{0};
KeySet g_sendKeys = {};
KeySet g_recvKeys = {};
std::atomic<uint32_t> g_refusals{0};

bool LogRefusal() { return g_refusals.fetch_add(1) % kRefusalLogEvery == 0; }

bool SwitchOf(uint32_t pktType) {
  return (pktType == kRtcDataMouseType ? g_encryptMouse.load() : g_encrypt.load()) != 0;
}

// RFC 3711 key derivation with a rate of 0: the key stream of the master
// key over the counter block (salt XOR label at byte 7, two zero bytes).
bool DeriveOne(const uint8_t* masterKey, const uint8_t* masterSalt, uint8_t label, uint8_t* out,
               uint32_t outLen) {
  uint8_t counter[kSaltFieldSize] = {};
  memcpy(counter, masterSalt, kMasterSaltSize);
  counter[kLabelByte] ^= label;
  uint8_t zeros[kAuthKeySize] = {};
  uint32_t written = outLen;
  return AesEncrypt(kAesKey128, 0, kAesModeCtr, masterKey, kMasterKeySize, counter,
                    kSaltFieldSize, zeros, outLen, out, &written) == 0 &&
         written == outLen;
}

bool DeriveKeySet(const MEDIA_SRTP_DIR_PARAMS& dir, KeySet* keys) {
  const uint8_t* masterKey = dir.acSrtpKey;
  const uint8_t* masterSalt = dir.acSrtpKey + kMasterKeySize;
  std::lock_guard<std::mutex> hold(keys->lock);
  memset(keys->salt, 0, sizeof(keys->salt));
  return DeriveOne(masterKey, masterSalt, kLabelCipher, keys->cipherKey, kCipherKeySize) &&
         DeriveOne(masterKey, masterSalt, kLabelAuth, keys->authKey, kAuthKeySize) &&
         DeriveOne(masterKey, masterSalt, kLabelSalt, keys->salt, kMasterSaltSize);
}

// The wire format gives every packet of a direction the same counter block
// (the direction's salt and two zero bytes; no packet index enters it), so
// every packet is XORed with the same key stream: a two-time pad. Anyone who
// captures two protected PDUs learns the XOR of their plaintexts, and a
// known plaintext (a fixed PDU layout) reveals the bytes of every other PDU
// at the same offsets. The tag still refuses altered packets. A peer decrypts
// only this format, so it stays; the README lists it among what the system
// does not protect. Being fixed, the key stream is computed once here, and
// the HMAC context made here too, so the packet paths allocate nothing.
bool PrepareKeySet(KeySet* keys) {
  std::lock_guard<std::mutex> hold(keys->lock);
  uint8_t zeros[kRtcDataBufferSize] = {};
  uint32_t written = sizeof(keys->keyStream);
  if (AesEncrypt(kAesKey128, 0, kAesModeCtr, keys->cipherKey, kCipherKeySize, keys->salt,
                 kSaltFieldSize, zeros, sizeof(zeros), keys->keyStream, &written) != 0 ||
      written != sizeof(keys->keyStream)) {
    return false;
  }
  if (keys->mac == nullptr) {
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac == nullptr) {
      return false;
    }
    keys->mac = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac);
    if (keys->mac == nullptr) {
      return false;
    }
  }
  char digest[] = "SHA1";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_END};
  return EVP_MAC_init(keys->mac, keys->authKey, kAuthKeySize, params) == 1;
}

// The first 10 bytes of HMAC-SHA1 over `data` with the direction's key.
// The caller holds keys->lock.
bool TagLocked(KeySet* keys, const uint8_t* data, uint32_t length, uint8_t* tag) {
  if (keys->mac == nullptr) {
    return false;
  }
  uint8_t full[EVP_MAX_MD_SIZE];
  size_t fullLen = 0;
  if (EVP_MAC_init(keys->mac, nullptr, 0, nullptr) != 1 ||
      EVP_MAC_update(keys->mac, data, length) != 1 ||
      EVP_MAC_final(keys->mac, full, &fullLen, sizeof(full)) != 1 || fullLen < kRtcDataTagSize) {
    return false;
  }
  memcpy(tag, full, kRtcDataTagSize);
  return true;
}

// The caller holds keys.lock.
void XorKeyStreamLocked(const KeySet& keys, const uint8_t* in, uint32_t length, uint8_t* out) {
  for (uint32_t i = 0; i < length; ++i) {
    out[i] = static_cast<uint8_t>(in[i] ^ keys.keyStream[i]);
  }
}

// Encrypts `length` bytes of `in` into `out` and appends the key indicator
// and the tag (out has room for length + kRtcDataTrailerSize bytes).
bool Seal(KeySet* keys, const uint8_t* in, uint32_t length, uint8_t* out) {
  std::lock_guard<std::mutex> hold(keys->lock);
  XorKeyStreamLocked(*keys, in, length, out);
  out[length] = kRtcDataKeyIndicator;
  return TagLocked(keys, out, length, out + length + 1);
}

// Checks the tag that follows `length` bytes of `in` and, when it holds,
// decrypts them into `out`.
bool Open(KeySet* keys, const uint8_t* in, uint32_t length, uint8_t* out) {
  std::lock_guard<std::mutex> hold(keys->lock);
  uint8_t tag[kRtcDataTagSize];
  if (!TagLocked(keys, in, length, tag) ||
      CRYPTO_memcmp(tag, in + length + 1, kRtcDataTagSize) != 0) {
    return false;
  }
  XorKeyStreamLocked(*keys, in, length, out);
  return true;
}

void WipeKeySet(KeySet* keys) {
  std::lock_guard<std::mutex> hold(keys->lock);
  OPENSSL_cleanse(keys->cipherKey, sizeof(keys->cipherKey));
  OPENSSL_cleanse(keys->authKey, sizeof(keys->authKey));
  OPENSSL_cleanse(keys->salt, sizeof(keys->salt));
  OPENSSL_cleanse(keys->keyStream, sizeof(keys->keyStream));
  EVP_MAC_CTX_free(keys->mac);
  keys->mac = nullptr;
}

}  // namespace rtc_data_impl

namespace data_impl = rtc_data_impl;

// ---- the channel object ----

CRTCData* CRTCData::Create(uint32_t sessionId) { return new (std::nothrow) CRTCData(sessionId); }

void CRTCData::Destroy(CRTCData* data) { delete data; }

CRTCData::CRTCData(uint32_t sessionId) : m_uiSessionId(sessionId) {}

void CRTCData::SetSendPktCallback(MEDIA_SEND_PACKET_FUNC send) { data_impl::g_sendPkt = send; }

void CRTCData::RegRecvDataPacket(void* callback, uintptr_t user) {
  m_pfnRecv = callback;
  m_uiRecvUser = user;
}

void CRTCData::SetSendPacketFunc(MEDIA_SEND_PACKET_FUNC send) { m_pfnAuxSend = send; }

void CRTCData::RegSendKeepAlive(void* send) { m_pfnKeepAliveSend = send; }

void CRTCData::SetKeepaliveEnable(uint32_t enable) { m_bKeepaliveEnable = enable; }

void CRTCData::SetSendPktType(uint32_t type) {
  MEDIA_LOG(kLogWarning, "pktType %d", static_cast<int32_t>(type));
  m_uiSendPktType = type;
}

void CRTCData::SetIsStart(uint32_t start) {
  MEDIA_LOG(kLogWarning, "isStart %u", start);
  m_bIsStart = start;
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  if (start != 0) {
    if (manager != nullptr) {
      manager->RegSendPackageCallback(DataSendPacket);
      manager->RegRecvPackageDecryptCallback(DataDecryptPacket);
    }
    return;
  }
  if (manager != nullptr) {
    manager->RegSendPackageCallback(nullptr);
    manager->RegRecvPackageDecryptCallback(nullptr);
  }
  data_impl::g_encrypt = 0;
  data_impl::g_encryptMouse = 0;
}

int32_t CRTCData::InitDataEncrypt(uint32_t srtpEnable, uint32_t encryptMouse,
                                  const MEDIA_SRTP_PARAMS* params) {
  // A switch goes on only once its keys are ready: a packet in between
  // would leave with a key stream or tag of no key the peer holds.
  if (srtpEnable == 0) {
    data_impl::g_encrypt = 0;
  }
  if (encryptMouse == 0) {
    data_impl::g_encryptMouse = 0;
  }
  if (srtpEnable != 0) {
    if (params == nullptr) {
      MEDIA_LOG(kLogError, "srtp params is null");
      data_impl::g_encrypt = 0;
      return kRtcDataErr;
    }
    if (!data_impl::DeriveKeySet(params->stSend, &data_impl::g_sendKeys) ||
        !data_impl::DeriveKeySet(params->stRecv, &data_impl::g_recvKeys)) {
      MEDIA_LOG(kLogError, "data key derivation failed");
      data_impl::g_encrypt = 0;
      return kRtcDataErr;
    }
  }
  if (srtpEnable == 0 && encryptMouse == 0) {
    return kRtcDataOk;
  }
  if (!data_impl::PrepareKeySet(&data_impl::g_sendKeys) ||
      !data_impl::PrepareKeySet(&data_impl::g_recvKeys)) {
    MEDIA_LOG(kLogError, "data cipher set-up failed");
    data_impl::g_encrypt = 0;
    data_impl::g_encryptMouse = 0;
    return kRtcDataErr;
  }
  data_impl::g_encrypt = srtpEnable;
  data_impl::g_encryptMouse = encryptMouse;
  return kRtcDataOk;
}

int32_t CRTCData::SendDataPacket(uint32_t kind, const uint8_t* data, uint32_t length) {
  const MEDIA_SEND_PACKET_FUNC send = data_impl::g_sendPkt.load();
  if (m_bIsStart == 0 || send == nullptr) {
    return kRtcDataErr;
  }
  return static_cast<int32_t>(MediaCallApplication(send, m_uiSessionId, kind, data, length));
}

int32_t CRTCData::SendPacket(uint32_t value1, uint32_t, uint32_t value3) {
  if (m_bIsStart == 0 || m_pfnAuxSend == nullptr) {
    return kRtcDataErr;
  }
  // The second value cannot carry the bytes' address in a 32-bit word:
  // nothing is handed over that the function could dereference.
  return static_cast<int32_t>(
      MediaCallApplication(m_pfnAuxSend, m_uiSessionId, value1, nullptr, value3));
}

void CRTCData::RecvPacket(uint32_t, const uint8_t* data, uint32_t length) {
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  if (manager != nullptr) {
    manager->DataRecvPackage(data, length);
  }
}

void CRTCData::SendKeepalivePacket() {
  const MEDIA_SEND_PACKET_FUNC send = data_impl::g_sendPkt.load();
  if (send == nullptr || m_bIsStart == 0 || m_bKeepaliveEnable == 0) {
    return;
  }
  uint8_t buffer[kRtcDataBufferSize] = {};
  buffer[0] = data_impl::kKeepaliveByte;
  uint32_t length = 1;
  char key[data_impl::kStunKeySize];
  snprintf(key, sizeof(key), "stun_data_%u", m_uiSessionId);
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  if (m_uiSendPktType != kRtcDataPlainStunType && m_ulKeepaliveCount % kRtcDataStunEvery != 0) {
    ++m_ulKeepaliveCount;
    manager->DataAddT120Header(kRtcT120Keepalive, buffer, &length, kRtcDataBufferSize);
  } else {
    length = kRtcDataBufferSize;
    const int32_t ret = StunMgrBuildStunPacket(key, buffer, &length);
    if (m_ulKeepaliveCount % kRtcDataKeepaliveLogEvery == 0) {
      MEDIA_LOG(kLogInfo, "Data KeepalivePktSend(%d)", static_cast<int32_t>(m_ulKeepaliveCount));
    }
    ++m_ulKeepaliveCount;
    if (ret != 0) {
      MEDIA_LOG(kLogWarning, "build stun packet error! ret: %d", ret);
      return;
    }
    if (m_uiSendPktType != kRtcDataPlainStunType) {
      manager->DataAddT120Header(kRtcT120Keepalive, buffer, &length, kRtcDataBufferSize);
    }
  }
  if (length > kRtcDataBufferSize) {
    MEDIA_LOG(kLogError, "keepalive length %u over the buffer", length);
    return;
  }
  MediaCallApplication(send, m_uiSessionId, kRtcDataKeepalivePacketKind, buffer, length);
}

void CRTCData::SetDataSocket(int32_t socket) {
  int32_t value = socket;
  MediaVideoEventCallback(kRtcDataSocketEvent, m_uiSessionId, &value, sizeof(value));
}

void CRTCData::ResetProcessStateForTesting() {
  data_impl::g_sendPkt = nullptr;
  data_impl::g_encrypt = 0;
  data_impl::g_encryptMouse = 0;
  data_impl::g_refusals = 0;
  data_impl::WipeKeySet(&data_impl::g_sendKeys);
  data_impl::WipeKeySet(&data_impl::g_recvKeys);
}

// ---- the packet paths ----

int32_t DataSendPacket(uint32_t id, uint32_t pktType, const uint8_t* data, uint32_t length,
                       uint32_t headerLength) {
  const MEDIA_SEND_PACKET_FUNC send = data_impl::g_sendPkt.load();
  if (send == nullptr) {
    return kRtcDataErr;
  }
  // A PDU larger than the buffer would be sent short of its bytes (or past
  // the buffer's end); a header longer than the PDU has no payload.
  if (data == nullptr || length > kRtcDataBufferSize || headerLength > length) {
    if (data_impl::LogRefusal()) {
      MEDIA_LOG(kLogError, "invalid pdu len:%u header:%u", length, headerLength);
    }
    return kRtcDataErr;
  }
  uint8_t buffer[kRtcDataBufferSize] = {};
  const int32_t copied = memcpy_s(buffer, sizeof(buffer), data, length);
  if (copied != EOK) {
    MEDIA_LOG(kLogError, "secure func return err:%d", copied);
  }
  uint32_t outLength = length;
  if (data_impl::SwitchOf(pktType)) {
    const uint32_t payload = length - headerLength;
    if (length + kRtcDataTrailerSize > kRtcDataBufferSize) {
      if (data_impl::LogRefusal()) {
        MEDIA_LOG(kLogError, "pdu len:%u leaves no room for the tag", length);
      }
      return kRtcDataErr;
    }
    if (!data_impl::Seal(&data_impl::g_sendKeys, data + headerLength, payload,
                         buffer + headerLength)) {
      MEDIA_LOG(kLogError, "data encrypt failed");
      return kRtcDataErr;
    }
    outLength = length + kRtcDataTrailerSize;
  }
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  if (manager != nullptr) {
    manager->DataAddT120Header(kRtcT120Data, buffer, &outLength, kRtcDataBufferSize);
  }
  if (outLength > kRtcDataBufferSize) {
    MEDIA_LOG(kLogError, "framed len %u over the buffer", outLength);
    return kRtcDataErr;
  }
  return static_cast<int32_t>(
      MediaCallApplication(send, id, kRtcDataPacketKind, buffer, outLength));
}

int32_t DataDecrypt(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t* outLen) {
  // Off only when neither switch is on: mouse data may be protected alone.
  if (data_impl::g_encrypt.load() == 0 && data_impl::g_encryptMouse.load() == 0) {
    return kRtcDataOk;
  }
  if (data == nullptr || out == nullptr || outLen == nullptr) {
    return kRtcDataRefused;
  }
  if (length <= kRtcDataTrailerSize) {
    if (data_impl::LogRefusal()) {
      MEDIA_LOG(kLogError, "buffLen error %u", length);
    }
    return kRtcDataRefused;
  }
  const uint32_t payload = length - kRtcDataTrailerSize;
  if (data[payload] != kRtcDataKeyIndicator) {
    if (data_impl::LogRefusal()) {
      MEDIA_LOG(kLogError, "mki error");
    }
    return kRtcDataRefused;
  }
  if (payload > kRtcDataBufferSize || payload > *outLen) {
    return kRtcDataRefused;
  }
  if (!data_impl::Open(&data_impl::g_recvKeys, data, payload, out)) {
    if (data_impl::LogRefusal()) {
      MEDIA_LOG(kLogWarning, "hash check fail");
    }
    return kRtcDataRefused;
  }
  *outLen = payload;
  return kRtcDataOk;
}

int32_t DataDecryptPacket(uint8_t* data, uint32_t* length, uint32_t headerLength,
                          uint8_t pktType) {
  if (!data_impl::SwitchOf(pktType)) {
    return kRtcDataOk;
  }
  if (data == nullptr || length == nullptr) {
    return kRtcDataRefused;
  }
  const uint32_t total = *length;
  if (total > kRtcDataBufferSize) {
    if (data_impl::LogRefusal()) {
      MEDIA_LOG(kLogError, "len too much :%d", static_cast<int32_t>(total));
    }
    return kRtcDataRefused;
  }
  if (total <= headerLength) {
    if (data_impl::LogRefusal()) {
      MEDIA_LOG(kLogError, "len too small :%u", total);
    }
    return kRtcDataRefused;
  }
  uint8_t plain[kRtcDataBufferSize];
  uint32_t plainLen = sizeof(plain);
  const int32_t ret = DataDecrypt(data + headerLength, total - headerLength, plain, &plainLen);
  if (ret != kRtcDataOk) {
    return ret;
  }
  // The plain payload is 11 bytes shorter than what it replaces.
  const int32_t copied = memcpy_s(data + headerLength, total - headerLength, plain, plainLen);
  if (copied != EOK) {
    MEDIA_LOG(kLogError, "secure func return err:%d", copied);
    return kRtcDataRefused;
  }
  *length = headerLength + plainLen;
  return kRtcDataOk;
}
