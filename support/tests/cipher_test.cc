// Keyed hashes and AES against their published test vectors (RFC 2202,
// RFC 4231, NIST SP 800-38A), the size and selector rules, and the random
// generator's argument checks.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "support/commonlib/encrypt.h"

namespace {

// Turns pairs of hex digits into bytes: "0b1c" gives 0x0b, 0x1c. An odd last digit is ignored, and
// a pair that does not start with a number makes std::stoul throw, which fails the test.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<uint8_t> Fill(uint8_t value, size_t n) { return std::vector<uint8_t>(n, value); }
// Both ends are included, so 0x01 to 0x19 gives 25 bytes. The counter is an int because a uint8_t
// would wrap at 0xff and never pass a `to` of 0xff.
std::vector<uint8_t> Counting(uint8_t from, uint8_t to) {
  std::vector<uint8_t> v;
  for (int b = from; b <= to; ++b) v.push_back(static_cast<uint8_t>(b));
  return v;
}

// One keyed-hash vector. The digest is hex text, 40 digits for SHA-1 and 64 for SHA-256; `name` is
// the RFC's case number, shown when a check fails.
struct HmacCase {
  const char* name;
  std::vector<uint8_t> key;
  std::vector<uint8_t> data;
  std::string digest;
};

TEST(CipherHmac, Sha1MatchesRfc2202) {
  // The keys cover both sides of SHA-1's 64-byte block: 4 to 25 bytes in cases 1 to 5, which HMAC
  // pads with zeros, and 80 bytes in cases 6 and 7, which it hashes first.
  const HmacCase cases[] = {
      {"1", Fill(0x0b, 20), Bytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"3", Fill(0xaa, 20), Fill(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {"4", Counting(0x01, 0x19), Fill(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {"5", Fill(0x0c, 20), Bytes("Test With Truncation"),
       "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {"6", Fill(0xaa, 80), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {"7", Fill(0xaa, 80),
       Bytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const HmacCase& c : cases) {
    uint8_t out[20];
    // The capacity argument is left out here; the test of key lengths below passes it explicitly.
    ASSERT_EQ(HmacSha1(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out), 0) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(out, out + 20), Hex(c.digest)) << "RFC 2202 case " << c.name;
  }
}

TEST(CipherHmac, Sha256MatchesRfc4231) {
  // Case 5 of the RFC has no row: it publishes a digest cut to 128 bits, and the loop below
  // compares full 32-byte digests.
  const HmacCase cases[] = {
      {"1", Fill(0x0b, 20), Bytes("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", Bytes("Jefe"), Bytes("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", Fill(0xaa, 20), Fill(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", Counting(0x01, 0x19), Fill(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"6", Fill(0xaa, 131), Bytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", Fill(0xaa, 131),
       Bytes("This is a test using a larger than block-size key and a larger than block-size "
             "data. The key needs to be hashed before being used by the HMAC algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const HmacCase& c : cases) {
    uint8_t out[32];
    // Starts at 0 so that the 32 expected below must have been set by the call. Unlike the AES
    // functions' length, it is not used here to pass in a capacity.
    uint32_t outLen = 0;
    ASSERT_EQ(HmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out, &outLen),
              0)
        << c.name;
    EXPECT_EQ(outLen, 32u);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 32), Hex(c.digest)) << "RFC 4231 case " << c.name;
  }
}

TEST(CipherHmac, Sha1KeyLengthsAroundTheBlockSize) {
  // A key longer than the 64-byte block is hashed first; 64 bytes are used
  // as they are (so 64 and 65 bytes of one value give different digests).
  const std::vector<uint8_t> data = Bytes("keep-alive");
  std::vector<uint8_t> key65(65);
  // The bytes all differ, because 7 is odd and there are fewer than 256 of them: they run 1, 8, 15
  // up to 449 mod 256 = 193.
  for (size_t i = 0; i < key65.size(); ++i) key65[i] = static_cast<uint8_t>(i * 7 + 1);
  uint8_t hashed[20];
  unsigned int hashedLen = 0;
  // Hashes the long key with OpenSSL directly. HMAC replaces a 65-byte key by this 20-byte digest,
  // so keying with either one must give the same result in `a` and `b`.
  ASSERT_EQ(EVP_Digest(key65.data(), key65.size(), hashed, &hashedLen, EVP_sha1(), nullptr), 1);
  uint8_t a[20];
  uint8_t b[20];
  ASSERT_EQ(HmacSha1(key65.data(), 65, data.data(), data.size(), a), 0);
  ASSERT_EQ(HmacSha1(hashed, 20, data.data(), data.size(), b), 0);
  EXPECT_EQ(std::vector<uint8_t>(a, a + 20), std::vector<uint8_t>(b, b + 20));
  uint8_t c[20];
  ASSERT_EQ(HmacSha1(key65.data(), 64, data.data(), data.size(), c), 0);
  EXPECT_NE(std::vector<uint8_t>(a, a + 20), std::vector<uint8_t>(c, c + 20));

  // Arguments: null output or too small a capacity fail; an empty key and
  // empty data are valid HMAC inputs.
  EXPECT_EQ(HmacSha1(key65.data(), 65, data.data(), data.size(), nullptr), 1);
  // 19 is one byte less than a SHA-1 digest takes.
  EXPECT_EQ(HmacSha1(key65.data(), 65, data.data(), data.size(), c, 19), 1);
  // A null key or null data is accepted when its length is 0, whereas a null key with length 5 is
  // refused below.
  EXPECT_EQ(HmacSha1(nullptr, 0, nullptr, 0, c), 0);
  EXPECT_EQ(std::vector<uint8_t>(c, c + 20), Hex("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"))
      << "HMAC-SHA1 of the empty message under the empty key";
  uint32_t len = 0;
  // Both calls have to be refused before a digest is written: `c` has 20 bytes and SHA-256 gives
  // 32. A successful HmacSha256 case added here needs a larger buffer.
  EXPECT_EQ(HmacSha256(nullptr, 5, data.data(), data.size(), c, &len), 1);
  EXPECT_EQ(HmacSha256(key65.data(), 5, data.data(), data.size(), c, nullptr), 1);
}

// Four 16-byte blocks shared by the vectors below. Whole blocks are needed because the CBC vectors
// run without padding.
const char* kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// One AES vector as hex text. `keySize` and `mode` are selectors handed to the cipher as they are,
// not bit or byte counts; the key's length in bytes comes from decoding `key`.
struct AesCase {
  const char* name;
  int32_t keySize;
  int32_t mode;
  const char* key;
  const char* iv;
  const char* cipher;
};

TEST(CipherAes, MatchesNistSp80038a) {
  const AesCase cases[] = {
      {"F.2.1 CBC-AES128", kAesKey128, kAesModeCbc, "2b3f4c92420bce57e3989dce43c2c7c5",
       "000102030405060708090a0b0c0d0e0f",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"F.2.5 CBC-AES256", kAesKey256, kAesModeCbc,
       "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "000102030405060708090a0b0c0d0e0f",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
      {"F.5.1 CTR-AES128", kAesKey128, kAesModeCtr, "2b3f4c92420bce57e3989dce43c2c7c5",
       "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
       "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
      {"F.5.5 CTR-AES256", kAesKey256, kAesModeCtr,
       "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff",
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
       "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
  };
  // Each vector is run both ways: the plaintext must encrypt to the published bytes, and those
  // bytes must decrypt back to the plaintext with the same key and IV.
  const std::vector<uint8_t> plain = Hex(kPlain);
  for (const AesCase& c : cases) {
    const std::vector<uint8_t> key = Hex(c.key);
    const std::vector<uint8_t> iv = Hex(c.iv);
    // One block of room beyond the 64 input bytes, 80 in all.
    std::vector<uint8_t> out(plain.size() + 16);
    // The length works in both directions: it goes in as the buffer's capacity and comes back as
    // the bytes written, so it must be set again before each call.
    uint32_t outLen = out.size();
    ASSERT_EQ(AesEncrypt(c.keySize, 0, c.mode, key.data(), key.size(), iv.data(), 16,
                         plain.data(), plain.size(), out.data(), &outLen),
              0)
        << c.name;
    // Cuts the buffer to what was written. Without this the spare 16 bytes would make the
    // comparison fail.
    out.resize(outLen);
    EXPECT_EQ(out, Hex(c.cipher)) << c.name << " encryption";

    std::vector<uint8_t> back(out.size() + 16);
    uint32_t backLen = back.size();
    ASSERT_EQ(AesDecrypt(c.keySize, 0, c.mode, key.data(), key.size(), iv.data(), 16, out.data(),
                         out.size(), back.data(), &backLen),
              0)
        << c.name;
    back.resize(backLen);
    EXPECT_EQ(back, plain) << c.name << " decryption";
  }
}

TEST(CipherAes, OutputSizesFollowModeAndPadding) {
  const std::vector<uint8_t> key = Hex("2b3f4c92420bce57e3989dce43c2c7c5");
  const std::vector<uint8_t> iv(16, 0x42);
  const std::vector<uint8_t> in(16, 0x33);
  struct Case {
    const char* name;
    int32_t padding;
    int32_t mode;
    uint32_t inLen;
    uint32_t outLen;
  };
  // Padding always adds something, so 16 bytes, already a whole block, grow to 32. CTR combines
  // the input with a key stream byte by byte, so 5 bytes stay 5.
  const Case cases[] = {
      {"CBC with padding", 1, kAesModeCbc, 16, 32},
      {"CBC without padding", 0, kAesModeCbc, 16, 16},
      {"CTR", 0, kAesModeCtr, 16, 16},
      {"CTR of a partial block", 0, kAesModeCtr, 5, 5},
  };
  for (const Case& c : cases) {
    uint8_t out[64];
    uint32_t outLen = sizeof(out);
    ASSERT_EQ(AesEncrypt(kAesKey128, c.padding, c.mode, key.data(), 16, iv.data(), 16, in.data(),
                         c.inLen, out, &outLen),
              0)
        << c.name;
    EXPECT_EQ(outLen, c.outLen) << c.name;
    uint8_t back[64];
    uint32_t backLen = sizeof(back);
    ASSERT_EQ(AesDecrypt(kAesKey128, c.padding, c.mode, key.data(), 16, iv.data(), 16, out, outLen,
                         back, &backLen),
              0)
        << c.name;
    // The vectors differ if their lengths do, so this also checks `backLen`: the padded case must
    // shrink from 32 bytes back to 16.
    EXPECT_EQ(std::vector<uint8_t>(back, back + backLen),
              std::vector<uint8_t>(in.begin(), in.begin() + c.inLen))
        << c.name;
  }
}

TEST(CipherAes, RefusesWhatItCannotDo) {
  const std::vector<uint8_t> key(32, 1);
  const std::vector<uint8_t> iv(16, 2);
  const std::vector<uint8_t> in(32, 3);
  uint8_t out[64];
  struct Case {
    const char* name;
    int32_t keySize;
    int32_t mode;
    const uint8_t* key;
    const uint8_t* iv;
    const uint8_t* in;
    uint8_t* out;
    uint32_t inLen;
    uint32_t cap;
  };
  // The rows cover unknown selectors, null pointers, output capacity and block alignment. In the
  // last one 20 bytes are one block and 4 bytes over, which CBC cannot encrypt unpadded.
  const Case cases[] = {
      {"key size selector 2", 2, kAesModeCbc, key.data(), iv.data(), in.data(), out, 32, 64},
      {"mode selector 3", kAesKey128, 3, key.data(), iv.data(), in.data(), out, 32, 64},
      {"null key", kAesKey128, kAesModeCtr, nullptr, iv.data(), in.data(), out, 32, 64},
      {"null iv", kAesKey128, kAesModeCtr, key.data(), nullptr, in.data(), out, 32, 64},
      {"null input", kAesKey128, kAesModeCtr, key.data(), iv.data(), nullptr, out, 32, 64},
      {"null output", kAesKey128, kAesModeCtr, key.data(), iv.data(), in.data(), nullptr, 32, 64},
      {"CBC output without room for a block", kAesKey256, kAesModeCbc, key.data(), iv.data(),
       in.data(), out, 32, 47},
      {"CTR output shorter than the input", kAesKey256, kAesModeCtr, key.data(), iv.data(),
       in.data(), out, 32, 31},
      {"CBC without padding of a partial block", kAesKey128, kAesModeCbc, key.data(), iv.data(),
       in.data(), out, 20, 64},
  };
  for (const Case& c : cases) {
    // Set afresh for each row, because the call takes its capacity from this variable and may
    // write to it.
    uint32_t outLen = c.cap;
    EXPECT_EQ(AesEncrypt(c.keySize, 0, c.mode, c.key, 16, c.iv, 16, c.in, c.inLen, c.out, &outLen),
              1)
        << c.name;
  }
  uint32_t outLen = 64;
  // Without the length pointer the call has neither a capacity to check against nor a place for
  // the result's size, so it fails although the other arguments are valid.
  EXPECT_EQ(AesEncrypt(kAesKey128, 0, kAesModeCtr, key.data(), 16, iv.data(), 16, in.data(), 32,
                       out, nullptr),
            1);

  // A padded message decrypted under the wrong key fails its padding check.
  ASSERT_EQ(AesEncrypt(kAesKey128, 1, kAesModeCbc, key.data(), 16, iv.data(), 16, in.data(), 32,
                       out, &outLen),
            0);
  // Key, IV and input are fixed, so the outcome repeats on every run. A wrong key can still yield
  // valid padding by chance, about once in 256 keys, so after changing these values another wrong
  // key may be needed.
  const std::vector<uint8_t> wrong(16, 9);
  uint8_t back[80];
  uint32_t backLen = sizeof(back);
  EXPECT_EQ(AesDecrypt(kAesKey128, 1, kAesModeCbc, wrong.data(), 16, iv.data(), 16, out, outLen,
                       back, &backLen),
            1);
}

TEST(CipherRandom, FillsBuffersAndRefusesEmptyOnes) {
  uint8_t a[32] = {0};
  uint8_t b[32] = {0};
  // A null buffer and a length of 0 are each an error, not a request that trivially succeeds.
  EXPECT_EQ(GetRandomBytes(nullptr, 8), 1);
  EXPECT_EQ(GetRandomBytes(a, 0), 1);
  ASSERT_EQ(GetRandomBytes(a, sizeof(a)), 0);
  ASSERT_EQ(GetRandomBytes(b, sizeof(b)), 0);
  // Two 32-byte draws agree by chance with a probability of 2^-256. Both buffers start as zeros,
  // so a generator that reported success without writing would fail this check and the next.
  EXPECT_NE(std::vector<uint8_t>(a, a + 32), std::vector<uint8_t>(b, b + 32));
  EXPECT_NE(std::vector<uint8_t>(a, a + 32), std::vector<uint8_t>(32, 0));
}

}  // namespace
