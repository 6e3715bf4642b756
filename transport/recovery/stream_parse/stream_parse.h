// The stream parser: reads the first syntax element of a slice so that the
// depacketiser can tell whether a packet starts a picture (H.264
// first_mb_in_slice == 0, H.265 first_slice_segment_in_pic_flag == 1).
//
// One parser belongs to one depacketiser; it holds no state, and every call
// works on a private, emulation-prevention-free copy of the first bytes of
// the payload, so a short or hostile payload can never make it read beyond
// what it was given (bits past the end read as zero).
#ifndef TRANSPORT_RECOVERY_STREAM_PARSE_STREAM_PARSE_H
#define TRANSPORT_RECOVERY_STREAM_PARSE_STREAM_PARSE_H

#include <cstdint>
#include <memory>

#include "transport/trox/trox_types.h"

namespace trox {

// Most-significant-bit-first reader over a byte buffer. Past the end it
// yields zero bits.
struct BitReader {
  const uint8_t* data = nullptr;
  uint32_t size = 0;       // bytes
  uint32_t position = 0;   // next byte to load into the cache
  uint32_t cache = 0;      // next bits, left-aligned
  uint32_t cacheBits = 0;
  uint32_t next = 0;       // the word after the cache, left-aligned
  uint32_t nextBits = 0;
  uint32_t consumed = 0;   // bits read so far

  void Init(const uint8_t* bytes, uint32_t count);
  // One bit (0 or 1).
  uint32_t ReadBit();
  // `count` bits (at most 32), first bit most significant.
  uint32_t ReadBits(uint32_t count);

 private:
  // Loads up to four bytes into `next`.
  void Refill();
};

class StreamParse {
 public:
  // The parser of H.264 or H.265 streams; null for any other codec or when
  // memory is short.
  static std::unique_ptr<StreamParse> Create(TroxCodecType codecType);

  virtual ~StreamParse() = default;

  // Reads the first slice-header element of `data` (the slice payload
  // behind its NAL header) into `value`. 0, or -1 when the payload is too
  // short or the element cannot be read.
  virtual int32_t ParseFirstMb(const uint8_t* data, int32_t length, uint32_t& value) = 0;

  // Removes emulation prevention (00 00 03 -> 00 00) from the first `count`
  // bytes of `bytes` in place and sets `reader` over what is left.
  virtual void InitBitstream(BitReader& reader, uint8_t* bytes, uint32_t count);
};

class StreamParseH264 : public StreamParse {
 public:
  // value = first_mb_in_slice; -1 for 4 bytes or fewer, or for an
  // Exp-Golomb code of more than 15 leading zero bits.
  int32_t ParseFirstMb(const uint8_t* data, int32_t length, uint32_t& value) override;
};

class StreamParseH265 : public StreamParse {
 public:
  // value = first_slice_segment_in_pic_flag; -1 for an empty payload.
  int32_t ParseFirstMb(const uint8_t* data, int32_t length, uint32_t& value) override;
  virtual uint32_t ReadFlag(BitReader& reader);
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_STREAM_PARSE_STREAM_PARSE_H
