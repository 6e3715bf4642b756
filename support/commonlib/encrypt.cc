/*
 * Wraps OpenSSL for message authentication, AES and random bytes, reporting every outcome as 0 or
 * 1. Both AES directions go through AesRun, which picks the cipher, checks the output capacity and
 * runs one context from init to final. HMAC-SHA1 is assembled from two Sha1Two passes, while
 * HMAC-SHA-256 is a single library call. Random requests first try to mix in device bytes, with a
 * flag and a mutex keeping that to one success through GetRandomBytes; nothing else is shared
 * between calls.
 */
#include "support/commonlib/encrypt.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "support/msg/qarn_os.h"
#include "support/securec/securec.h"

namespace {

constexpr uint32_t kShaBlock = 64;
constexpr uint32_t kAesBlock = 16;
constexpr uint32_t kSeedBytes = 64;

std::atomic<bool> g_seeded{false};
std::mutex g_seedLock;

// SHA-1 over two pieces, the way the inner and outer HMAC hashes need it.
bool Sha1Two(const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen, uint8_t* out) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return false;
  unsigned int len = 0;
  bool ok = EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
            EVP_DigestUpdate(ctx, a, aLen) == 1 && (bLen == 0 || EVP_DigestUpdate(ctx, b, bLen) == 1) &&
            EVP_DigestFinal_ex(ctx, out, &len) == 1 && len == kHmacSha1Len;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// An unknown size or mode gives null, which AesRun turns into a failure before it creates a
// context.
const EVP_CIPHER* SelectCipher(int32_t keySize, int32_t mode) {
  if (keySize == kAesKey256) {
    if (mode == kAesModeCbc) return EVP_aes_256_cbc();
    if (mode == kAesModeCtr) return EVP_aes_256_ctr();
  } else if (keySize == kAesKey128) {
    if (mode == kAesModeCbc) return EVP_aes_128_cbc();
    if (mode == kAesModeCtr) return EVP_aes_128_ctr();
  }
  return nullptr;
}

int32_t AesRun(bool encrypt, int32_t keySize, int32_t padding, int32_t mode, const uint8_t* key,
               const uint8_t* iv, const uint8_t* in, uint32_t inLen, uint8_t* out,
               uint32_t* outLen) {
  if (outLen == nullptr || out == nullptr || in == nullptr || iv == nullptr || key == nullptr) {
    return 1;
  }
  const EVP_CIPHER* cipher = SelectCipher(keySize, mode);
  if (cipher == nullptr) return 1;
  // The library counts in int; CBC may add a whole block of padding.
  if (inLen > static_cast<uint32_t>(INT_MAX) - kAesBlock) return 1;
  // Encrypting 16 bytes in CBC with padding writes 32, as a full input block still gets a whole
  // padding block. The same room is demanded for decryption and for CBC without padding, though
  // they write less; 20 bytes in CTR need just 20.
  const uint64_t need = static_cast<uint64_t>(inLen) + (mode == kAesModeCbc ? kAesBlock : 0);
  if (*outLen < need) return 1;

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return 1;
  int updated = 0;
  int finished = 0;
  bool ok;
  if (encrypt) {
    ok = EVP_EncryptInit_ex(ctx, cipher, nullptr, key, iv) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, padding) == 1 &&
         EVP_EncryptUpdate(ctx, out, &updated, in, static_cast<int>(inLen)) == 1 &&
         EVP_EncryptFinal_ex(ctx, out + updated, &finished) == 1;
  } else {
    ok = EVP_DecryptInit_ex(ctx, cipher, nullptr, key, iv) == 1 &&
         EVP_CIPHER_CTX_set_padding(ctx, padding) == 1 &&
         EVP_DecryptUpdate(ctx, out, &updated, in, static_cast<int>(inLen)) == 1 &&
         EVP_DecryptFinal_ex(ctx, out + updated, &finished) == 1;
  }
  EVP_CIPHER_CTX_free(ctx);
  // On failure *outLen keeps the caller's capacity, and out may already hold bytes from the update
  // step, because padding is checked only in the final one. The output counts only after a 0
  // result.
  if (!ok) return 1;
  *outLen = static_cast<uint32_t>(updated + finished);
  return 0;
}

}  // namespace

int32_t HmacSha256(const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t dataLen,
                   uint8_t* out, uint32_t* outLen) {
  if (out == nullptr || outLen == nullptr || (key == nullptr && keyLen != 0) ||
      (data == nullptr && dataLen != 0)) {
    return 1;
  }
  // Stands in for a null key or data of length 0, so the library gets a real pointer in both
  // places.
  static const uint8_t kEmpty[1] = {0};
  size_t written = 0;
  unsigned char* digest =
      EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key != nullptr ? key : kEmpty, keyLen,
                data != nullptr ? data : kEmpty, dataLen, out, kHmacSha256Len, &written);
  if (digest == nullptr || written != kHmacSha256Len) return 1;
  *outLen = kHmacSha256Len;
  return 0;
}

int32_t HmacSha1(const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t dataLen,
                 uint8_t* out) {
  return HmacSha1(key, keyLen, data, dataLen, out, kHmacSha1Len);
}

int32_t HmacSha1(const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t dataLen,
                 uint8_t* out, uint32_t outCap) {
  if (out == nullptr || outCap < kHmacSha1Len || (key == nullptr && keyLen != 0) ||
      (data == nullptr && dataLen != 0)) {
    return 1;
  }
  uint8_t block[kShaBlock] = {0};
  uint8_t hashedKey[kHmacSha1Len];
  uint8_t inner[kHmacSha1Len];
  bool ok = true;
  // An 80-byte key becomes its 20-byte digest, followed in block by 44 zero bytes. A key of
  // exactly 64 bytes is used as it is.
  if (keyLen > kShaBlock) {
    ok = Sha1Two(key, keyLen, nullptr, 0, hashedKey);
    key = hashedKey;
    keyLen = kHmacSha1Len;
  }
  // Shorter keys rely on block starting as zeros. An empty key skips the copy, since its pointer
  // may be null, and leaves the block all zero.
  if (ok && keyLen > 0) ok = memcpy_s(block, sizeof(block), key, keyLen) == EOK;
  uint8_t pad[kShaBlock];
  if (ok) {
    for (uint32_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x36;
    ok = Sha1Two(pad, kShaBlock, data, dataLen, inner);
  }
  if (ok) {
    // The outer pad is made from block again, not from the inner pad, so block must stay unchanged
    // until here.
    for (uint32_t i = 0; i < kShaBlock; ++i) pad[i] = block[i] ^ 0x5C;
    ok = Sha1Two(pad, kShaBlock, inner, kHmacSha1Len, out);
  }
  // Key material does not outlive the call.
  OPENSSL_cleanse(block, sizeof(block));
  OPENSSL_cleanse(pad, sizeof(pad));
  OPENSSL_cleanse(hashedKey, sizeof(hashedKey));
  OPENSSL_cleanse(inner, sizeof(inner));
  // Failures are carried in ok instead of returning early, so every path past the argument checks
  // reaches the wiping above.
  if (!ok) {
    OPENSSL_cleanse(out, kHmacSha1Len);
    return 1;
  }
  return 0;
}

int32_t AesEncrypt(int32_t keySize, int32_t padding, int32_t mode, const uint8_t* key,
                   uint32_t /*keyLen*/, const uint8_t* iv, uint32_t /*ivLen*/, const uint8_t* in,
                   uint32_t inLen, uint8_t* out, uint32_t* outLen) {
  return AesRun(true, keySize, padding, mode, key, iv, in, inLen, out, outLen);
}

int32_t AesDecrypt(int32_t keySize, int32_t padding, int32_t mode, const uint8_t* key,
                   uint32_t /*keyLen*/, const uint8_t* iv, uint32_t /*ivLen*/, const uint8_t* in,
                   uint32_t inLen, uint8_t* out, uint32_t* outLen) {
  return AesRun(false, keySize, padding, mode, key, iv, in, inLen, out, outLen);
}

int32_t SeedRandomFromDevice() {
  uint8_t* seed = static_cast<uint8_t*>(QARN_MallocAndSet(kSeedBytes, 0, __LINE__, __FILE__));
  if (seed == nullptr) return 1;
  // Kept for callers of the C library's simple generator; the cipher
  // functions never use it.
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  size_t items = 0;
  FILE* device = QARN_Fopen("/dev/random", "r");
  if (device != nullptr) {
    items = QARN_Fread(seed, kSeedBytes, 1, device);
    QARN_Fclose(device);
  }
  int32_t rc = 1;
  // The read asks for one item of 64 bytes, so a short read counts as 0 items and its bytes are
  // not fed to the generator.
  if (items == 1) {
    RAND_seed(seed, static_cast<int>(kSeedBytes));
    rc = 0;
  }
  memset_s(seed, kSeedBytes, 0, kSeedBytes);
  QARN_Free(seed, __LINE__, __FILE__);
  return rc;
}

int32_t GetRandomBytes(uint8_t* buf, uint32_t len) {
  if (buf == nullptr || len == 0 || len > static_cast<uint32_t>(INT_MAX)) return 1;
  if (!g_seeded.load()) {
    std::lock_guard<std::mutex> lock(g_seedLock);
    // The flag is tested again under the lock because another thread may have seeded while this
    // one waited. It is set only after success, which is what makes a later call retry.
    if (!g_seeded.load() && SeedRandomFromDevice() == 0) g_seeded.store(true);
  }
  // A failed device read does not fail the request; the result depends on the generator alone.
  return RAND_priv_bytes(buf, static_cast<int>(len)) == 1 ? 0 : 1;
}
