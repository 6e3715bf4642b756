/*
 * Builds STUN binding requests from ICE credentials kept per key in one process-wide registry. Set
 * calls of type 1 and type 2 each fill one half of a key's entry. A build copies what it needs
 * from the entry, then writes header, user name, integrity and fingerprint in that order, since
 * the last two are computed over the bytes before them. The header's length field marks the end of
 * the message between those steps. The registry's read-write lock covers only lookup, insertion
 * and removal; each entry has its own lock for its texts.
 */
#include "support/nettools/mediaSocket/stun_manager.h"

#include <cstring>
#include <new>
#include <string_view>

#include <openssl/crypto.h>

#include "platform/config_store/wuj_global_cfg.h"
#include "support/commonlib/commlib_trace.h"
#include "support/commonlib/encrypt.h"
#include "support/securec/securec.h"
#include "support/msg/qarn_lock_hold.h"

namespace {

constexpr uint32_t kCfgStunIntegritySha1 = 81;

constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr uint32_t kFingerprintXor = 0x5354554E;
constexpr uint32_t kHeaderLen = 20;
constexpr uint32_t kTransactionIdLen = 12;
constexpr uint16_t kAttrUserName = 0x0006;
constexpr uint16_t kAttrIntegrity = 0x0008;
constexpr uint16_t kAttrIntegritySha256 = 0x001C;
constexpr uint16_t kAttrFingerprint = 0x8028;
constexpr uint32_t kAttrHeadLen = 4;
// Largest message length (bytes behind the header) of a request.
constexpr uint32_t kMessageMax = kStunRequestMax - kHeaderLen;  // 235

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Big-endian whatever the host's byte order: 0x2112A442 is stored as 21 12 A4 42.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint32_t MessageLength(const uint8_t* data) { return (uint32_t{data[2]} << 8) | data[3]; }
void SetMessageLength(uint8_t* data, uint32_t len) { Put16(data + 2, len); }

// Writes an attribute head and `n` value bytes at the end of the message and
// zeroes the padding up to the next multiple of 4.
bool AppendAttribute(uint8_t* data, uint32_t cap, uint16_t type, const uint8_t* value,
                     uint32_t n) {
  // The write position comes from the header's length field, so the header must be in place before
  // the first attribute.
  const uint32_t at = kHeaderLen + MessageLength(data);
  const uint32_t padded = (n + 3) & ~3u;
  if (at + kAttrHeadLen + padded > cap) return false;
  Put16(data + at, type);
  // The attribute's own length excludes the padding, the message length includes it: 9 value bytes
  // on an empty message store 9 here, take 12 bytes, and leave a message length of 4 + 12 = 16.
  Put16(data + at + 2, n);
  if (n > 0 && memcpy_s(data + at + kAttrHeadLen, cap - at - kAttrHeadLen, value, n) != EOK) {
    return false;
  }
  if (padded > n && memset_s(data + at + kAttrHeadLen + n, padded - n, 0, padded - n) != EOK) {
    return false;
  }
  // Updated last, so a failed append leaves the message ending where it did before.
  SetMessageLength(data, at + kAttrHeadLen + padded - kHeaderLen);
  return true;
}

bool AddStunHead(uint8_t* data, uint32_t cap) {
  uint8_t id[kTransactionIdLen] = {0};
  // A keep-alive with a predictable (zero) transaction id is worse than none.
  if (GetRandomBytes(id, sizeof(id)) != 0) return false;
  uint8_t head[kHeaderLen];
  Put16(head, kBindingRequest);
  // Length 0 makes the first attribute land right behind the 20 header bytes.
  Put16(head + 2, 0);
  Put32(head + 4, kMagicCookie);
  std::memcpy(head + 8, id, sizeof(id));
  return memcpy_s(data, cap, head, sizeof(head)) == EOK;
}

bool AddAttrUserName(uint8_t* data, uint32_t cap, const char* user2, const char* user1) {
  // Room for two names of full length, the colon and the terminator.
  char value[2 * kStunUserNameMax + 2];
  if (strcpy_s(value, sizeof(value), user2) != EOK || strcat_s(value, sizeof(value), ":") != EOK ||
      strcat_s(value, sizeof(value), user1) != EOK) {
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(std::strlen(value));
  // Same sum as AppendAttribute makes, worked out beforehand so that an oversized name is skipped
  // instead of failing the build.
  const uint32_t grown = (MessageLength(data) + kAttrHeadLen + n + 3) & ~3u;
  if (grown > kMessageMax) return true;  // left out: the request stays within 255 bytes
  return AppendAttribute(data, cap, kAttrUserName, reinterpret_cast<const uint8_t*>(value), n);
}

// The HMAC covers the message up to the attribute with the length field
// already counting a 24-byte integrity attribute (RFC 5389 15.4). The
// SHA-256 form is hashed over that same length field, not over the L + 36 that
// RFC 8489 14.6 names: the media servers this client talks to verify the
// SHA-256 integrity in exactly this form, so it must not change on our side
// alone.
bool AddAttrIntegrity(uint8_t* data, uint32_t cap, bool sha1, const char* password) {
  const uint32_t len = MessageLength(data);
  const uint32_t attrLen = kAttrHeadLen + (sha1 ? kHmacSha1Len : kHmacSha256Len);
  const uint8_t* key = reinterpret_cast<const uint8_t*>(password);
  const uint32_t keyLen = static_cast<uint32_t>(std::strlen(password));
  // Sized for the longer digest, so either algorithm can write into it.
  uint8_t digest[kHmacSha256Len];
  SetMessageLength(data, len + kAttrHeadLen + kHmacSha1Len);
  int32_t rc;
  if (sha1) {
    rc = HmacSha1(key, keyLen, data, kHeaderLen + len, digest);
  } else {
    uint32_t digestLen = 0;
    rc = HmacSha256(key, keyLen, data, kHeaderLen + len, digest, &digestLen);
  }
  // Back to the real length before anything else: AppendAttribute would otherwise take the counted
  // but unwritten 24 bytes as part of the message.
  SetMessageLength(data, len);
  if (rc != 0) return false;
  // With 200 bytes already used, the SHA-256 form (36) would reach 236 and is dropped, while the
  // SHA-1 form (24) ends at 224 and stays.
  if (len + attrLen > kMessageMax) return true;  // left out
  return AppendAttribute(data, cap, sha1 ? kAttrIntegrity : kAttrIntegritySha256, digest,
                         attrLen - kAttrHeadLen);
}

// The checksum covers everything before this attribute, with the length field already counting its
// 8 bytes. For a length of 60, 80 bytes are hashed while the field reads 68; it then returns to 60
// so that the append starts at the right place. It has to run last, as an attribute added later
// would change the length that was hashed.
bool AddAttrFingerPrint(uint8_t* data, uint32_t cap) {
  const uint32_t len = MessageLength(data);
  constexpr uint32_t kAttrLen = kAttrHeadLen + 4;
  SetMessageLength(data, len + kAttrLen);
  const uint32_t crc = StunCrc32(data, kHeaderLen + len) ^ kFingerprintXor;
  SetMessageLength(data, len);
  if (len + kAttrLen > kMessageMax) return true;  // left out
  uint8_t value[4];
  Put32(value, crc);
  return AppendAttribute(data, cap, kAttrFingerprint, value, sizeof(value));
}

void Scrub(char* text) {
  // Stars over the whole old text: what a dump of the entry shows afterwards.
  std::memset(text, '*', std::strlen(text));
}

}  // namespace

// Table-driven CRC-32, lowest bit first; empty input gives 0. The table is built once, on the
// first call. Each entry is its index pushed through eight single-bit steps: 128 shifts down to 1
// in seven steps, and the eighth turns it into 0xEDB88320.
uint32_t StunCrc32(const uint8_t* data, uint32_t len) {
  static const struct Table {
    uint32_t v[256];
    Table() {
      for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        v[i] = c;
      }
    }
  } table;
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < len; ++i) crc = table.v[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// ---- PacketInfo ----

void PacketInfo::Set(int32_t type, const char* userName, const char* password) {
  std::lock_guard<std::mutex> lock(lock_);
  char* user = nullptr;
  char* pwd = nullptr;
  if (type == 1) {
    user = user1_;
    pwd = password1_;
  } else if (type == 2) {
    user = user2_;
    pwd = password2_;
  } else {
    return;
  }
  // Done before the copy because a shorter password overwrites only the start of the old one; the
  // rest then holds stars instead of old characters.
  Scrub(pwd);
  // Lengths were checked by the caller; the copies cannot fail.
  strcpy_s(user, kStunUserNameMax + 1, userName);
  strcpy_s(pwd, kStunPasswordMax + 1, password);
}

// Takes all three texts under one lock, so a concurrent Set cannot change one halfway through its
// copy. The caller's buffers must have the full maximum size plus a terminator.
void PacketInfo::CopyForRequest(char* user1, char* user2, char* password1) {
  std::lock_guard<std::mutex> lock(lock_);
  strcpy_s(user1, kStunUserNameMax + 1, user1_);
  strcpy_s(user2, kStunUserNameMax + 1, user2_);
  strcpy_s(password1, kStunPasswordMax + 1, password1_);
}

void PacketInfo::Wipe() {
  std::lock_guard<std::mutex> lock(lock_);
  Scrub(password1_);
  Scrub(password2_);
  user1_[0] = '\0';
  user2_[0] = '\0';
}

// ---- StunManager ----

StunManager& StunManager::Instance() {
  // Built in static storage and never destroyed, so calls made during process exit still find it.
  alignas(StunManager) static unsigned char storage[sizeof(StunManager)];
  static StunManager* const instance = new (storage) StunManager();
  return *instance;
}

StunManager::StunManager() { QARN_RwLockInit(&lock_); }

int32_t StunManager::SetIceInfo(const char* key, const StunIceInfo* info, int32_t type) {
  if (info == nullptr) {
    COMMLIB_LOG(kLogError, "StunSetIceInfo error! pStunIceInfo is null! key: [%s], type: %d", key,
                type);
    return 2;
  }
  // A result equal to the array size means no terminator was found; the string copies further on
  // rely on one.
  if (strnlen(info->userName, sizeof(info->userName)) == sizeof(info->userName) ||
      strnlen(info->password, sizeof(info->password)) == sizeof(info->password)) {
    COMMLIB_LOG(kLogError, "StunSetIceInfo error! user name or password too long! key: [%s], type: %d",
                key, type);
    return 2;
  }
  if (type == 1) {
    // One selector serves all keys: a type 1 call for any key sets the algorithm of later builds
    // for every key. 0, also the default, selects SHA-256, anything else SHA-1.
    integritySelector_.store(WujGetGlobalInt32CfgWithDefVal(kCfgStunIntegritySha1, 0));
  }
  std::shared_ptr<PacketInfo> entry;
  {
    // Lookup and insertion share one write hold, so two threads setting the same new key end up
    // with one entry.
    qarn::WriteHold hold(&lock_);
    auto it = registry_.find(std::string_view(key));
    if (it != registry_.end()) {
      entry = it->second;
    } else {
      PacketInfo* fresh = new (std::nothrow) PacketInfo();
      if (fresh != nullptr) {
        entry.reset(fresh);
        registry_.emplace(key, entry);
      }
    }
  }
  if (entry == nullptr) {
    COMMLIB_LOG(kLogError, "pktInfoPtr is null! key: [%s], type: %d", key, type);
    return 1;
  }
  // Runs after the registry lock is released; the shared pointer keeps the entry alive even if the
  // key is cleared meanwhile.
  entry->Set(type, info->userName, info->password);
  COMMLIB_LOG(kLogInfo, "StunSetIceInfo success! key: [%s], type: %d", key, type);
  return 0;
}

int32_t StunManager::ClearIceInfo(const char* key) {
  // Declared before the hold, so it is destroyed after it. A build still using the entry keeps it
  // alive until that build ends. An unknown key also answers 0.
  std::shared_ptr<PacketInfo> dropped;  // destroyed (and wiped) outside the lock
  qarn::WriteHold hold(&lock_);
  auto it = registry_.find(std::string_view(key));
  if (it != registry_.end()) {
    dropped = std::move(it->second);
    registry_.erase(it);
  }
  return 0;
}

// `*dataLen` is the buffer's capacity on entry and the packet's length on success; on failure it
// keeps its value, though `data` may be partly written. An unknown key gives 4 without a log line.
int32_t StunManager::BuildStunPacket(const char* key, uint8_t* data, uint32_t* dataLen) {
  if (data == nullptr || dataLen == nullptr || *dataLen < kStunBufferMin) {
    COMMLIB_LOG(kLogError,
                "StunBuildStunPacket error! data or dataLen is null or *dataLen < %d; key: [%s]",
                static_cast<int>(kStunBufferMin), key);
    return 2;
  }
  std::shared_ptr<PacketInfo> entry;
  {
    qarn::ReadHold hold(&lock_);
    auto it = registry_.find(std::string_view(key));
    if (it == registry_.end()) return 4;
    entry = it->second;
  }
  if (entry == nullptr) {
    COMMLIB_LOG(kLogError, "StunBuildStunPacket error! ice info is null! key: [%s]", key);
    return 1;
  }
  const uint32_t cap = *dataLen;
  char user1[kStunUserNameMax + 1];
  char user2[kStunUserNameMax + 1];
  char password[kStunPasswordMax + 1];
  entry->CopyForRequest(user1, user2, password);

  // Failures set `rc` instead of returning, so every path reaches the cleansing of the password
  // copy below.
  int32_t rc = 0;
  if (!AddStunHead(data, cap)) {
    COMMLIB_LOG(kLogError, "StunBuildStunPacket error! AddStunHead failed! key: [%s]", key);
    rc = 5;
  } else if (!AddAttrUserName(data, cap, user2, user1)) {
    COMMLIB_LOG(kLogError, "StunBuildStunPacket error! AddAttrUserName failed! key: [%s]", key);
    rc = 5;
  } else if (!AddAttrIntegrity(data, cap, integritySelector_.load() != 0, password)) {
    COMMLIB_LOG(kLogError, "StunBuildStunPacket error! AddAttrIntegrity failed! key: [%s]", key);
    rc = 5;
  } else if (!AddAttrFingerPrint(data, cap)) {
    COMMLIB_LOG(kLogError, "StunBuildStunPacket error! AddAttrFingerPrint failed! key: [%s]", key);
    rc = 5;
  }
  OPENSSL_cleanse(password, sizeof(password));
  if (rc == 0) *dataLen = kHeaderLen + MessageLength(data);
  return rc;
}

// ---- the media layer's entry points ----

int32_t StunMgrSetIceInfoType1(const char* key, const StunIceInfo* info) {
  // Checked here because SetIceInfo builds a string_view from the key, which a null pointer does
  // not allow.
  if (key == nullptr) return 2;
  return StunManager::Instance().SetIceInfo(key, info, 1);
}

int32_t StunMgrSetIceInfoType2(const char* key, const StunIceInfo* info) {
  if (key == nullptr) return 2;
  return StunManager::Instance().SetIceInfo(key, info, 2);
}

int32_t StunMgrClearIceInfo(const char* key) {
  if (key == nullptr) return 2;
  return StunManager::Instance().ClearIceInfo(key);
}

int32_t StunMgrBuildStunPacket(const char* key, uint8_t* data, uint32_t* dataLen) {
  if (key == nullptr) return 2;
  return StunManager::Instance().BuildStunPacket(key, data, dataLen);
}
