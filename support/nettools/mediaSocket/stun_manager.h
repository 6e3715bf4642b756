// Builds the STUN Binding requests (RFC 5389 / RFC 8489) that the media
// layer sends as keep-alives on its media paths. The application stores ICE
// credentials per key (a text naming the stream, through
// MEDIA_StunSetIceInfo); a stream that sends a keep-alive asks for a request
// for its key and hands the bytes to the application's send function.
//
// A request is a 20-byte header (Binding request, magic cookie, 12 random
// bytes of transaction id), USERNAME ("<type-2 user>:<type-1 user>"),
// MESSAGE-INTEGRITY (HMAC-SHA1) or MESSAGE-INTEGRITY-SHA256 keyed with the
// type-1 password, and FINGERPRINT. Configuration item 81, read when type-1
// credentials are stored, selects the integrity: non-zero HMAC-SHA1, zero
// (the default) HMAC-SHA-256. A request never exceeds 255 bytes.
//
// Passwords are kept in fixed buffers that are overwritten when replaced or
// dropped, are wiped from every working copy, and are never logged. Errors
// and stores are logged to the "support" module.
#ifndef SUPPORT_NETTOOLS_MEDIASOCKET_STUN_MANAGER_H
#define SUPPORT_NETTOOLS_MEDIASOCKET_STUN_MANAGER_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "support/msg/qarn_os.h"

// Longest user name and password (RFC 8445 allows ICE passwords of up to 256
// characters).
constexpr uint32_t kStunUserNameMax = 32;
constexpr uint32_t kStunPasswordMax = 256;

// ICE credentials as the application passes them: a terminated user name in
// a 33-byte field, directly followed by the terminated password.
struct StunIceInfo {
  char userName[kStunUserNameMax + 1];
  char password[kStunPasswordMax + 1];
};

// Smallest buffer a request is built into, and the longest request.
constexpr uint32_t kStunBufferMin = 256;
constexpr uint32_t kStunRequestMax = 255;

// Credentials of one key, types 1 and 2. Texts are replaced under the
// object's own lock, so a build copying them never sees half a password.
class PacketInfo {
 public:
  PacketInfo() = default;
  ~PacketInfo() { Wipe(); }
  PacketInfo(const PacketInfo&) = delete;
  PacketInfo& operator=(const PacketInfo&) = delete;

  // Stores `userName` and `password` (each terminated and within its
  // maximum) as type 1 or 2, first overwriting the old password with "*"
  // over its whole length. Other types store nothing.
  void Set(int32_t type, const char* userName, const char* password);

  // Copies the texts a request needs into the caller's buffers (sized as
  // StunIceInfo's fields).
  void CopyForRequest(char* user1, char* user2, char* password1);

  // Overwrites both passwords with "*" and empties the user names.
  void Wipe();

  // The storage of a type's password, for tests of the overwrite.
  const char* PasswordStorageForTesting(int32_t type) const {
    return type == 1 ? password1_ : password2_;
  }

 private:
  std::mutex lock_;
  char user1_[kStunUserNameMax + 1] = {0};
  char password1_[kStunPasswordMax + 1] = {0};
  char user2_[kStunUserNameMax + 1] = {0};
  char password2_[kStunPasswordMax + 1] = {0};
};

class StunManager {
 public:
  // The registry of the process, created on first use, never destroyed.
  static StunManager& Instance();

  // Stores the credentials of `key` as type 1 or 2 (type 1 also re-reads
  // configuration item 81). 0; 2 for a null record or one whose texts are not
  // terminated within their fields; 1 when no entry could be made.
  int32_t SetIceInfo(const char* key, const StunIceInfo* info, int32_t type);
  // Forgets `key`. 0 (also when it had no entry).
  int32_t ClearIceInfo(const char* key);
  // Builds a request for `key` into `data`; `*dataLen` is the capacity on
  // entry (at least 256) and the request's length on success. 0; 2 for a
  // null buffer or length or a capacity below 256; 4 when the key has no
  // credentials; 1 for a null entry; 5 when a step failed (including a
  // failed random draw: a request never carries a zero transaction id).
  int32_t BuildStunPacket(const char* key, uint8_t* data, uint32_t* dataLen);

 private:
  StunManager();
  ~StunManager() = delete;

  QARN_RwLock lock_;
  std::map<std::string, std::shared_ptr<PacketInfo>, std::less<>> registry_;
  // Item 81 as last read: non-zero HMAC-SHA1, zero HMAC-SHA-256.
  std::atomic<int32_t> integritySelector_{0};
};

// The entry points of the media layer's STUN functions; each answers 2 for a
// null key and otherwise what the StunManager operation answers. Any thread.
int32_t StunMgrSetIceInfoType1(const char* key, const StunIceInfo* info);
int32_t StunMgrSetIceInfoType2(const char* key, const StunIceInfo* info);
int32_t StunMgrClearIceInfo(const char* key);
int32_t StunMgrBuildStunPacket(const char* key, uint8_t* data, uint32_t* dataLen);

// CRC-32 (ISO-HDLC: reflected 0xEDB88320, initial and final inversion) of
// `len` bytes, as FINGERPRINT uses it before its XOR with 0x5354554E.
uint32_t StunCrc32(const uint8_t* data, uint32_t len);

#endif  // SUPPORT_NETTOOLS_MEDIASOCKET_STUN_MANAGER_H
