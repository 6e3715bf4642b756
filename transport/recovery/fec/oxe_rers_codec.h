// The two front ends the RERS scheme drives: OxeRersEncoder turns each group's
// source symbols into parity rows, OxeRersDecoder takes each received group
// and hands back the groups it could complete. Each keeps a data codec with
// its frame ring (1500-byte symbols) and a length codec with its ring (4-byte
// symbols: each source symbol's length as a little-endian 32-bit number), both
// built through TCodec with the same parameters and stepped together.
//
// All memory is allocated by the init calls; encoding and decoding copy into
// the preallocated rings and allocate nothing. Each instance belongs to one
// FEC encoder or decoder and is called from its owner's thread only.
#ifndef TRANSPORT_RECOVERY_FEC_OXE_RERS_CODEC_H
#define TRANSPORT_RECOVERY_FEC_OXE_RERS_CODEC_H

#include <cstdint>
#include <memory>

#include "transport/recovery/fec/circle_void_buffer_3d.h"
#include "transport/recovery/fec/matrix_fr_codec.h"

namespace trox {

constexpr uint32_t kRersDataSymbolSize = 1500;
constexpr uint32_t kRersLenSymbolSize = 4;

// The four set-up bytes, least significant first in the 32-bit word: W,
// W + B - 1, r, k.
struct RersBaseParams {
  uint8_t windowSize = 0;
  uint8_t lastAge = 0;
  uint8_t parityPerFrame = 0;
  uint8_t infoPerFrame = 0;

  static RersBaseParams FromWord(uint32_t word) {
    RersBaseParams p;
    p.windowSize = static_cast<uint8_t>(word);
    p.lastAge = static_cast<uint8_t>(word >> 8);
    p.parityPerFrame = static_cast<uint8_t>(word >> 16);
    p.infoPerFrame = static_cast<uint8_t>(word >> 24);
    return p;
  }
};

struct RersEcParams {
  uint8_t sourceNum = 0;
  uint8_t parityNum = 0;
  uint16_t symbolLen = 0;
};

// One source symbol handed to the encoder.
struct RersBlockCxt {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

// The sequence range of one received group.
struct RersRedSN {
  uint32_t firstSn = 0;
  uint32_t lastSn = 0;
  uint32_t count = 0;
};

// Where completed groups are copied: frames x slots x stride bytes, entry
// [age][slot], and one sequence range per frame.
struct RersOutBlock {
  uint8_t* data = nullptr;
  uint32_t frames = 0;
  uint32_t slots = 0;
  uint32_t stride = 0;
  RersRedSN* sn = nullptr;

  uint8_t* Slot(uint32_t frame, uint32_t slot) const {
    return data + (static_cast<size_t>(frame) * slots + slot) * stride;
  }
};

// One codec with its ring and the history of symbol lengths.
struct RersCodecSide {
  std::unique_ptr<TCodec> codec;
  TCircleVoidBuffer3D ring;
  uint32_t lengthHistory[3] = {0, 0, 0};

  MatrixFRCodec* Codec() const { return codec ? codec->codec() : nullptr; }
  uint32_t MaxHistory() const;
  void PushHistory(uint32_t length);
};

class OxeRersEncoder {
 public:
  OxeRersEncoder() = default;
  OxeRersEncoder(const OxeRersEncoder&) = delete;
  OxeRersEncoder& operator=(const OxeRersEncoder&) = delete;

  // Builds both codecs and rings. 0, or -1 (logged) when a part failed.
  int rers_encoder_init(const RersBaseParams& parms);

  // Encodes one group: `sources` has params.sourceNum entries of at most
  // params.symbolLen bytes; parity row q (over the largest of this and the
  // two previous symbol lengths) is written to parity[q], which must hold
  // parityCapacity bytes. Results: 0; -1 for a zero count or length, a group
  // beyond the codec's slots, or a symbol or parity row that does not fit;
  // -2 when sourceNum + parityNum exceeds 256; -3 for null arrays. On failure
  // nothing changes.
  int rers_encode_data(const RersEcParams& params, const RersBlockCxt* sources,
                       uint8_t* const* parity, uint32_t parityCapacity);
  // The same for the 4-byte length symbols.
  int rers_encode_len(const RersEcParams& params, const RersBlockCxt* sources,
                      uint8_t* const* parity, uint32_t parityCapacity);

  // Empties both rings, resets the counters and makes `window` the window
  // (when non-zero).
  void rers_encoder_reinit(uint32_t window);

  MatrixFRCodec* dataCodec() const { return data_.Codec(); }

 private:
  int Encode(RersCodecSide* side, const RersEcParams& params, const RersBlockCxt* sources,
             uint8_t* const* parity, uint32_t parityCapacity);

  RersCodecSide data_;
  RersCodecSide len_;
};

class OxeRersDecoder {
 public:
  OxeRersDecoder() = default;
  OxeRersDecoder(const OxeRersDecoder&) = delete;
  OxeRersDecoder& operator=(const OxeRersDecoder&) = delete;

  int rers_decoder_init(const RersBaseParams& parms);

  // Takes one received group into the newest ring frame and decodes.
  // `symbols` and `lengths` have k + r entries indexed by codec slot (sources
  // 0..k-1, parities k..k+r-1); a length of -1 marks a slot not received.
  // Results: 0; -2 for counts beyond the slots (n + d above 256, n above k,
  // d above r) or a symbol longer than the ring's slots; -3 for null arrays.
  // On failure the ring is untouched.
  int rers_decode_data(const RersEcParams& params, const uint8_t* const* symbols,
                       const int32_t* lengths, const RersRedSN& sn);
  int rers_decode_len(const RersEcParams& params, const uint8_t* const* symbols,
                      const int32_t* lengths, const RersRedSN& sn);

  // Copies every completed waiting group into `block` (entry [age], newest
  // at 0) with its sequence range; returns the number copied (ages count-1
  // .. 0). Sets *canRecover to false when the oldest possible group is still
  // incomplete.
  int rers_popDatatoBlock_data(const RersOutBlock& block, bool* canRecover);
  int rers_popDatatoBlock_len(const RersOutBlock& block, bool* canRecover);

  // Empties both sides; a non-zero window becomes the window.
  void reinitVector(uint32_t window);
  // Advances both rings and counters by one group.
  void tickRedVector();
  // Whether the data window could still be completed if the newest group had
  // k - v missing sources and p received parities.
  bool rers_canComplete(uint32_t v, uint32_t p);

  MatrixFRCodec* dataCodec() const { return data_.side.Codec(); }
  MatrixFRCodec* lenCodec() const { return len_.side.Codec(); }
  const TCircleVoidBuffer3D& dataRing() const { return data_.side.ring; }

 private:
  struct DecodeSide {
    RersCodecSide side;
    std::unique_ptr<RersRedSN[]> snVector;  // by age
    int32_t waitingAge = -1;
  };

  int InitSide(DecodeSide* s, const RersBaseParams& parms, uint32_t symbolSize,
               const char* name);
  int Decode(DecodeSide* s, const RersEcParams& params, const uint8_t* const* symbols,
             const int32_t* lengths, const RersRedSN& sn);
  int Pop(DecodeSide* s, const RersOutBlock& block, bool* canRecover);

  DecodeSide data_;
  DecodeSide len_;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_OXE_RERS_CODEC_H
