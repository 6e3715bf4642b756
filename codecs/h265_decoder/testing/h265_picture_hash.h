// Decoded picture hash SEI (payloadType 132) for the decoder tests: the
// three hashes of H.265 (MD5, CRC, checksum) over 8-bit 4:2:0 planes, a
// writer of the SEI message and a checker that finds the message in an
// access unit and compares it with a decoded picture. Header-only; test
// code only.
#ifndef CODECS_H265_DECODER_TESTING_H265_PICTURE_HASH_H
#define CODECS_H265_DECODER_TESTING_H265_PICTURE_HASH_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/h265_decoder/testing/h265_syntax_writer.h"

namespace h265w {

// Computes MD5, CRC or checksum hashes of three 8-bit planes and carries them in and out of SEI
// messages. PlaneHash is the shared core: the writer stores its results for planes 0, 1 and 2 back
// to back behind one type byte, and the checker rebuilds the same byte string from a decoded
// picture and compares it whole. FindPictureHash locates the message by walking start codes, NAL
// headers and SEI payload headers itself. Nothing is kept between calls.
constexpr uint32_t kPictureHashSei = 132;
// The values are the coded type byte itself and also index the name table in CheckPictureHash, so
// they can't be renumbered.
enum PictureHashType : uint8_t { kHashMd5 = 0, kHashCrc = 1, kHashChecksum = 2 };

// One plane of 8-bit samples.
struct PlaneView {
  const uint8_t* data;
  // Distance in bytes from one row to the next. It may exceed `width`; the bytes beyond `width`
  // never enter a hash.
  int stride;
  int width;
  int height;
};

namespace hash_detail {

// `s` must stay within 1 to 31, since a shift by 32 is undefined; the MD5 table uses 4 to 23.
inline uint32_t Rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// Reads exactly 64 bytes and folds them into `h` in place, so blocks must be fed in message order.
inline void Md5Block(uint32_t h[4], const uint8_t* block) {
  static const uint32_t kK[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const int kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are assembled little-endian by shifts, which keeps the result independent of the
    // host's byte order.
    m[i] = static_cast<uint32_t>(block[4 * i]) | (static_cast<uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<uint32_t>(block[4 * i + 2]) << 16) | (static_cast<uint32_t>(block[4 * i + 3]) << 24);
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each round visits the 16 words in another order: here i = 16 gives word 1 and i = 17 gives
      // word 6.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t next = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kK[i] + m[g], kS[i]);
    a = next;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

inline std::vector<uint8_t> Md5(const std::vector<uint8_t>& bytes) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::vector<uint8_t> padded = bytes;
  // The marker byte is added even when the length already fits. 55 input bytes pad to one block of
  // 64, but 56 bytes run on to 120 and, with the 8 length bytes, fill two.
  padded.push_back(0x80);
  while (padded.size() % 64 != 56) padded.push_back(0);
  const uint64_t bits = static_cast<uint64_t>(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  for (size_t at = 0; at < padded.size(); at += 64) Md5Block(h, &padded[at]);
  std::vector<uint8_t> out;
  for (uint32_t v : h) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  return out;
}

}  // namespace hash_detail

// The hash of one plane as its SEI bytes: 16 for MD5, 2 for the CRC, 4 for
// the checksum (big-endian, as coded).
inline std::vector<uint8_t> PlaneHash(PictureHashType type, const PlaneView& p) {
  if (type == kHashMd5) {
    std::vector<uint8_t> samples;
    samples.reserve(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (int y = 0; y < p.height; ++y) {
      // Rows are copied without their stride padding, so equal pictures hash alike whatever their
      // buffer layout.
      samples.insert(samples.end(), p.data + static_cast<ptrdiff_t>(y) * p.stride,
                     p.data + static_cast<ptrdiff_t>(y) * p.stride + p.width);
    }
    return hash_detail::Md5(samples);
  }
  if (type == kHashCrc) {
    uint32_t crc = 0xFFFF;
    auto feed = [&crc](uint32_t bit) {
      // The top bit has to be read before the shift pushes it out; it decides whether the
      // polynomial is applied.
      const uint32_t msb = (crc >> 15) & 1u;
      crc = (((crc << 1) + bit) & 0xFFFFu) ^ (msb * 0x1021u);
    };
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        const uint8_t v = p.data[static_cast<ptrdiff_t>(y) * p.stride + x];
        for (int b = 0; b < 8; ++b) feed((v >> (7 - b)) & 1u);
      }
    }
    // Data bits enter at the low end of the register, so 16 zero bits are needed to push the last
    // sample bits through it.
    for (int b = 0; b < 16; ++b) feed(0);
    return {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  }
  uint32_t sum = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // Mixing in the position makes moved samples visible to a plain sum. At x = 300, y = 5 the
      // mask is 44 ^ 5 ^ 1 = 40. The sum wraps modulo 2^32.
      const uint32_t mask = static_cast<uint32_t>((x & 0xFF) ^ (y & 0xFF) ^ (x >> 8) ^ (y >> 8));
      sum += p.data[static_cast<ptrdiff_t>(y) * p.stride + x] ^ mask;
    }
  }
  return {static_cast<uint8_t>(sum >> 24), static_cast<uint8_t>(sum >> 16), static_cast<uint8_t>(sum >> 8),
          static_cast<uint8_t>(sum)};
}

// A suffix SEI NAL unit with the picture's hash.
inline std::vector<uint8_t> WritePictureHashSei(PictureHashType type, const PlaneView planes[3]) {
  SeiMessage m;
  m.payloadType = kPictureHashSei;
  m.payload.push_back(static_cast<uint8_t>(type));
  for (int c = 0; c < 3; ++c) Append(m.payload, PlaneHash(type, planes[c]));
  return WriteSei({m}, true);
}

// Finds the first picture hash message in the SEI NAL units of a byte
// stream; answers false when there is none.
inline bool FindPictureHash(const std::vector<uint8_t>& stream, PictureHashType* type,
                            std::vector<uint8_t>* hashes) {
  size_t at = 0;
  while (at + 3 <= stream.size()) {
    // A four-byte start code is found too: its extra leading zero is stepped over first.
    if (!(stream[at] == 0 && stream[at + 1] == 0 && stream[at + 2] == 1)) {
      ++at;
      continue;
    }
    size_t end = at + 3;
    while (end + 3 <= stream.size() && !(stream[end] == 0 && stream[end + 1] == 0 && stream[end + 2] <= 1)) ++end;
    // No further start code was found, so the NAL unit takes in the last bytes of the stream.
    if (end + 3 > stream.size()) end = stream.size();
    const size_t start = at + 3;
    at = end;
    // Too short to hold the two-byte NAL header.
    if (end < start + 2) continue;
    const uint32_t nalType = (stream[start] >> 1) & 0x3F;
    // 39 is a prefix SEI, 40 a suffix SEI; a first header byte of 0x50 gives 40.
    if (nalType != 39 && nalType != 40) continue;
    std::vector<uint8_t> rbsp;
    int zeros = 0;
    for (size_t i = start + 2; i < end; ++i) {
      // Drops the emulation prevention byte: 00 00 03 01 becomes 00 00 01. Testing for exactly two
      // zeros is enough because three in a row already ended the NAL unit.
      if (zeros == 2 && stream[i] == 3) {
        zeros = 0;
        continue;
      }
      rbsp.push_back(stream[i]);
      zeros = stream[i] == 0 ? zeros + 1 : 0;
    }
    size_t p = 0;
    while (p + 2 < rbsp.size()) {
      // Type and size are coded as a run of 0xFF bytes plus a final smaller byte: FF 02 means 257.
      uint32_t payloadType = 0, size = 0;
      while (p < rbsp.size() && rbsp[p] == 0xFF) payloadType += rbsp[p++];
      if (p >= rbsp.size()) break;
      payloadType += rbsp[p++];
      while (p < rbsp.size() && rbsp[p] == 0xFF) size += rbsp[p++];
      if (p >= rbsp.size()) break;
      size += rbsp[p++];
      // A payload running past the end abandons this NAL unit only; the search goes on with the
      // next.
      if (p + size > rbsp.size()) break;
      if (payloadType == kPictureHashSei && size >= 1) {
        *type = static_cast<PictureHashType>(rbsp[p]);
        // Everything after the type byte, with its length unchecked.
        hashes->assign(rbsp.begin() + static_cast<ptrdiff_t>(p) + 1,
                       rbsp.begin() + static_cast<ptrdiff_t>(p + size));
        return true;
      }
      p += size;
    }
  }
  return false;
}

// Compares a decoded picture with the hash message of its access unit:
// an empty string when they agree or when the access unit has no hash.
inline std::string CheckPictureHash(const std::vector<uint8_t>& accessUnit, const PlaneView planes[3]) {
  PictureHashType type;
  std::vector<uint8_t> coded;
  if (!FindPictureHash(accessUnit, &type, &coded)) return "";
  // Must precede PlaneHash, which treats any type other than MD5 and CRC as a checksum, and the
  // lookup in `kNames`.
  if (type > kHashChecksum) return "unknown picture hash type " + std::to_string(type);
  std::vector<uint8_t> got;
  for (int c = 0; c < 3; ++c) Append(got, PlaneHash(type, planes[c]));
  // Lengths count as well: 48 bytes are expected for MD5, 6 for CRC and 12 for the checksum, and
  // any other length is reported as a difference.
  if (got == coded) return "";
  static const char* kNames[3] = {"MD5", "CRC", "checksum"};
  return std::string("the decoded picture's ") + kNames[type] + " differs from its picture hash SEI";
}

}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_PICTURE_HASH_H
