// Bit-level access to one RBSP for every syntax reader of the decoder:
// fixed-length reads, Exp-Golomb codes ue(v), se(v), te(v) and a 32-bit
// signed variant, byte alignment and the more_rbsp_data() test.
//
// The reader works on a decoder-owned copy whose emulation-prevention bytes
// are already removed and which carries kRbspPadding zero bytes behind its
// end, so a look-ahead loads eight bytes at once without a bounds branch;
// bits past the end read as zeros and never touch memory beyond the padding.
// Fixed-length reads past the end answer IQZ264D_ERR_BITSTREAM; the
// Exp-Golomb readers report nothing and return values (0xFFFFFFFF for ue(v))
// that the callers' range checks refuse.
#ifndef CODECS_H264_DECODER_BITSTREAM_BIT_READER_H
#define CODECS_H264_DECODER_BITSTREAM_BIT_READER_H

#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/common/h264d_types.h"
#include "codecs/h264_decoder/interface/iqz264d_codes.h"

namespace qz264d {

// ue(v) codes with 32 or more leading zeros, and codes read past the end,
// give this value.
constexpr uint32_t kUeInvalid = 0xFFFFFFFFu;

// Copies the NAL payload `src` (after its header byte) into `dst`, dropping
// every 0x03 that follows two zero bytes, and zero-fills kRbspPadding bytes
// behind the result. `dst` holds at least len + kRbspPadding bytes and does
// not overlap `src`; bytes of it past the padding may be overwritten.
// Returns the RBSP length.
uint32_t remove_emulation_prevention(uint8_t* dst, const uint8_t* src, uint32_t len);

// Starts reading `len` RBSP bytes at `data` (padded as above).
void bs_init(BitReader* br, const uint8_t* data, uint32_t len);

static_assert(kRbspPadding >= 8, "a look-ahead loads eight bytes at the read position");

// The next 64 bits, most significant first (at least 57 of them are the
// stream's; the rest, and everything past the end, are zeros). One load:
// the position never passes the end (bs_skip stops there) and the padding
// behind the end holds eight zero bytes or more.
inline uint64_t bs_peek64(const BitReader* br) {
  uint64_t v = 0;
  std::memcpy(&v, br->data + (br->pos >> 3), sizeof(v));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v << (br->pos & 7);
}

inline uint32_t bs_bits_left(const BitReader* br) {
  const uint32_t total = br->len * 8;
  return br->pos < total ? total - br->pos : 0;
}

// Consumes n bits; past the end the position stops at the end and the
// overrun flag is raised.
inline void bs_skip(BitReader* br, uint32_t n) {
  const uint32_t total = br->len * 8;
  const uint32_t next = br->pos + n;
  if (next > total) {
    br->pos = total;
    br->overrun = 1;
  } else {
    br->pos = next;
  }
}

// Peeks n bits (1 to 32) without consuming them.
inline uint32_t bs_show_bits(const BitReader* br, uint32_t n) {
  return static_cast<uint32_t>(bs_peek64(br) >> (64 - n));
}

// Reads n bits (1 to 32) into *value. Past the end: the available bits
// followed by zeros, IQZ264D_ERR_BITSTREAM.
inline uint32_t bs_read_n_bits(BitReader* br, uint32_t n, uint32_t* value) {
  *value = bs_show_bits(br, n);
  const bool short_read = n > bs_bits_left(br);
  bs_skip(br, n);
  return short_read ? IQZ264D_ERR_BITSTREAM : IQZ264D_OK;
}

inline uint32_t bs_read_1_bits(BitReader* br, uint32_t* value) {
  return bs_read_n_bits(br, 1, value);
}

// Reads n bits and answers them; the caller tests the overrun flag.
inline uint32_t bs_get_bits(BitReader* br, uint32_t n) {
  uint32_t v = 0;
  bs_read_n_bits(br, n, &v);
  return v;
}

// Skips to the next byte boundary.
inline void bs_byte_align(BitReader* br) {
  bs_skip(br, (8 - (br->pos & 7)) & 7);
}

inline bool bs_byte_aligned(const BitReader* br) { return (br->pos & 7) == 0; }

// 1 while data remains before the RBSP's stop bit (the last 1 bit of the
// RBSP); zero bytes behind the stop bit are not data.
int32_t more_rbsp_data(const BitReader* br);

// ue(v) up to 31 leading zeros (values up to 2^32 - 2); longer codes, and a
// code that finds only zeros, give kUeInvalid and raise the overrun flag.
inline uint32_t ue_v(BitReader* br) {
  const uint64_t w = bs_peek64(br);
  if (w >= (1ull << 48)) {
    // At most 15 leading zeros: the whole code lies in the first 31 bits.
    const uint32_t lz = static_cast<uint32_t>(__builtin_clzll(w));
    const uint32_t len = 2 * lz + 1;
    bs_skip(br, len);
    return static_cast<uint32_t>(w >> (64 - len)) - 1;
  }
  if (w == 0 || __builtin_clzll(w) > 31) {
    bs_skip(br, 32);
    br->overrun = 1;
    return kUeInvalid;
  }
  const uint32_t lz = static_cast<uint32_t>(__builtin_clzll(w));
  bs_skip(br, lz);
  uint32_t code = 0;
  bs_read_n_bits(br, lz + 1, &code);
  return code - 1;
}

// se(v); an invalid code gives 0 (the overrun flag tells).
inline int32_t se_v(BitReader* br) {
  const uint32_t code_num = ue_v(br);
  if (code_num == kUeInvalid) {
    return 0;
  }
  const uint32_t k = code_num + 1;
  return (k & 1) ? -static_cast<int32_t>(k >> 1) : static_cast<int32_t>(k >> 1);
}

// te(v) with the given range: one inverted bit for a range of 1, else ue(v).
inline uint32_t te_v(BitReader* br, uint32_t range) {
  if (range < 2) {
    uint32_t bit = 0;
    bs_read_1_bits(br, &bit);
    return bit ^ 1u;
  }
  return ue_v(br);
}

// Exp-Golomb code with its leading zeros counted one bit at a time: the
// count (at most 32) and the suffix. IQZ264D_ERR_BITSTREAM past the end or
// for more than 32 zeros.
uint32_t get_eg_bit_string_32bit(BitReader* br, uint32_t* leading_zeros, uint32_t* suffix);
// se(v) over the full 32-bit range (picture-order-count offsets).
uint32_t se_v32bit(BitReader* br, int32_t* value);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_BITSTREAM_BIT_READER_H
