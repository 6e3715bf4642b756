#include "codecs/h264_decoder/bitstream/bit_reader.h"

#include <cstdint>
#include <cstring>

namespace qz264d {

namespace {

// Bit 7 of byte k set where byte k of w (in memory order) is zero; exact
// for the first zero byte, which is all the caller uses.
inline uint64_t ZeroBytes(uint64_t w) { return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull; }

// Memory index of the first zero byte flagged in a non-zero ZeroBytes mask.
inline uint32_t FirstZeroByte(uint64_t mask) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<uint32_t>(__builtin_ctzll(mask)) >> 3;
#else
  return static_cast<uint32_t>(__builtin_clzll(mask)) >> 3;
#endif
}

}  // namespace

uint32_t remove_emulation_prevention(uint8_t* dst, const uint8_t* src, uint32_t len) {
  uint32_t out = 0;
  uint32_t zeros = 0;
  uint32_t i = 0;
  while (i < len) {
    // Outside a run of zeros, the bytes before the next zero byte hold no
    // emulation prevention byte and leave no zeros pending: copied eight
    // at a time (the bytes from that zero on are rewritten below; dst has
    // room, being at least as far behind as src is ahead).
    if (zeros == 0) {
      while (i + 8 <= len) {
        uint64_t w = 0;
        std::memcpy(&w, src + i, sizeof(w));
        std::memcpy(dst + out, &w, sizeof(w));
        const uint64_t mask = ZeroBytes(w);
        if (mask != 0) {
          const uint32_t k = FirstZeroByte(mask);
          out += k;
          i += k;
          break;
        }
        out += 8;
        i += 8;
      }
      if (i >= len) {
        break;
      }
    }
    const uint8_t b = src[i++];
    if (zeros == 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    dst[out++] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  for (uint32_t k = 0; k < kRbspPadding; ++k) {
    dst[out + k] = 0;
  }
  return out;
}

void bs_init(BitReader* br, const uint8_t* data, uint32_t len) {
  br->data = data;
  br->len = len;
  br->pos = 0;
  br->overrun = 0;
  // The stop bit is the last 1 bit; trailing zero bytes are not data.
  uint32_t last = len;
  while (last > 0 && data[last - 1] == 0) {
    --last;
  }
  if (last == 0) {
    br->stop_bit = 0;
  } else {
    const uint32_t b = data[last - 1];
    br->stop_bit = last * 8 - 1 - static_cast<uint32_t>(__builtin_ctz(b));
  }
}

int32_t more_rbsp_data(const BitReader* br) {
  return br->pos < br->stop_bit ? 1 : 0;
}

uint32_t get_eg_bit_string_32bit(BitReader* br, uint32_t* leading_zeros, uint32_t* suffix) {
  uint32_t zeros = 0;
  for (;;) {
    uint32_t bit = 0;
    if (bs_read_1_bits(br, &bit) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    if (bit != 0) {
      break;
    }
    if (++zeros > 32) {
      return IQZ264D_ERR_BITSTREAM;
    }
  }
  uint32_t value = 0;
  if (zeros > 16) {
    uint32_t high = 0;
    uint32_t low = 0;
    if (bs_read_n_bits(br, 16, &high) != IQZ264D_OK ||
        bs_read_n_bits(br, zeros - 16, &low) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
    value = (high << (zeros - 16)) | low;
  } else if (zeros > 0) {
    if (bs_read_n_bits(br, zeros, &value) != IQZ264D_OK) {
      return IQZ264D_ERR_BITSTREAM;
    }
  }
  *leading_zeros = zeros;
  *suffix = value;
  return IQZ264D_OK;
}

uint32_t se_v32bit(BitReader* br, int32_t* value) {
  uint32_t zeros = 0;
  uint32_t suffix = 0;
  const uint32_t ret = get_eg_bit_string_32bit(br, &zeros, &suffix);
  if (ret != IQZ264D_OK) {
    return ret;
  }
  // codeNum = 2^L - 1 + suffix, in 64 bits (L may be 32).
  const uint64_t code_num = ((1ull << zeros) - 1) + suffix;
  const uint64_t k = code_num + 1;
  const int64_t v = (k & 1) ? -static_cast<int64_t>(k >> 1) : static_cast<int64_t>(k >> 1);
  if (v > INT32_MAX || v < -static_cast<int64_t>(INT32_MAX)) {
    return IQZ264D_ERR_BITSTREAM;
  }
  *value = static_cast<int32_t>(v);
  return IQZ264D_OK;
}

}  // namespace qz264d
