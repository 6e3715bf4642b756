// Keyed hashes, AES and random bytes for the rest of the system, so that no
// caller touches the cryptographic library directly: HMAC-SHA-256, AES and
// the random generator are OpenSSL's (libcrypto, EVP interfaces); HMAC-SHA1
// is built here over OpenSSL's SHA-1 digest. Key material always comes from
// the caller; these functions keep none, wipe their working copies of it,
// and never log.
//
// Results: 0 success, 1 failure. Every function may be called from any
// thread; the only shared state is the "generator seeded" flag.
// Used by the STUN request builder (support/nettools/mediaSocket) and the
// media layer's encryption.
#ifndef SUPPORT_COMMONLIB_ENCRYPT_H
#define SUPPORT_COMMONLIB_ENCRYPT_H

#include <cstdint>

// Size of an HMAC-SHA1 and an HMAC-SHA-256 digest.
constexpr uint32_t kHmacSha1Len = 20;
constexpr uint32_t kHmacSha256Len = 32;

// AES key-size selector: 0 AES-256, 1 AES-128.
constexpr int32_t kAesKey256 = 0;
constexpr int32_t kAesKey128 = 1;
// AES mode selector: 1 CBC, 2 CTR.
constexpr int32_t kAesModeCbc = 1;
constexpr int32_t kAesModeCtr = 2;

// HMAC-SHA-256 of `data` under `key` into `out`, which must hold 32 bytes;
// `*outLen` is set to 32. 0, or 1 when an argument is null (data may be null
// only with length 0) or the library fails.
int32_t HmacSha256(const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t dataLen,
                   uint8_t* out, uint32_t* outLen);

// HMAC-SHA1 (RFC 2104) of `data` under `key` into the 20 bytes at `out`; a
// key over 64 bytes is replaced by its SHA-1 digest. 0, or 1 when an
// argument is null or the digest fails (the output is then zeroed).
int32_t HmacSha1(const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t dataLen,
                 uint8_t* out);
// The same with the output's capacity, which must be at least 20.
int32_t HmacSha1(const uint8_t* key, uint32_t keyLen, const uint8_t* data, uint32_t dataLen,
                 uint8_t* out, uint32_t outCap);

// AES encryption of `in` with the key size and mode selected above and the
// 16-byte `iv` (the counter block in CTR). The key holds 32 or 16 bytes as
// the size selector says; `keyLen` and `ivLen` are not used. `padding`
// non-zero turns block padding on (CBC). `*outLen` is, on entry, the
// capacity of `out` and, on success, the bytes written; CBC needs room for
// the input plus one block, CTR for the input. 0, or 1 for a null argument,
// an unknown selector, too small an output, or a library failure.
int32_t AesEncrypt(int32_t keySize, int32_t padding, int32_t mode, const uint8_t* key,
                   uint32_t keyLen, const uint8_t* iv, uint32_t ivLen, const uint8_t* in,
                   uint32_t inLen, uint8_t* out, uint32_t* outLen);
// Decryption with the same arguments; a bad padding block gives 1.
int32_t AesDecrypt(int32_t keySize, int32_t padding, int32_t mode, const uint8_t* key,
                   uint32_t keyLen, const uint8_t* iv, uint32_t ivLen, const uint8_t* in,
                   uint32_t inLen, uint8_t* out, uint32_t* outLen);

// Feeds 64 bytes of "/dev/random" into OpenSSL's generator. 0, or 1 when the
// device could not be read.
int32_t SeedRandomFromDevice();

// Fills `buf` with `len` bytes of OpenSSL's private generator, seeding it
// from the device first (once per process; a failed seeding is retried by
// the next call). 0; 1 for a null buffer, a length of 0 (which does not
// seed) or a generator failure.
int32_t GetRandomBytes(uint8_t* buf, uint32_t len);

#endif  // SUPPORT_COMMONLIB_ENCRYPT_H
