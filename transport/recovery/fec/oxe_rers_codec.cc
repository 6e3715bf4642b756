/*
 * Runs the matrix codec for a sender and a receiver, each with two independent sides, data and
 * len, that share a geometry but differ in symbol size. Encode() fills the newest ring frame,
 * copies out its parity and then steps the ring and the codec counter together. On the receiver
 * these are separate calls: Decode() fills and solves age 0, Pop() hands out complete frames in
 * order, and tickRedVector() moves everything on by one frame. Ring, counter and snVector are all
 * indexed by age, so they must move together or parities would be reduced with the wrong
 * coefficients.
 */
#include "transport/recovery/fec/oxe_rers_codec.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

struct Geometry {
  uint32_t k;
  uint32_t r;
  uint32_t w;
  uint32_t b;
};

// The backward steps are what remains of the kept ages after one window. lastAge = 5 and a window
// of 4 give b = 2, so the ring gets 4 + 2 = 6 frames, ages 0 to 5. A window longer than the kept
// ages gives b = 0.
Geometry GeometryOf(const RersBaseParams& p) {
  Geometry g;
  g.w = p.windowSize;
  g.b = p.lastAge + 1 >= p.windowSize ? p.lastAge + 1u - p.windowSize : 0;
  g.r = p.parityPerFrame;
  g.k = p.infoPerFrame;
  return g;
}

// Returns null only when the TCodec object cannot be allocated; bad parameters show up in its
// result() instead, so callers have to check both.
std::unique_ptr<TCodec> MakeCodec(const Geometry& g) {
  std::map<std::string, std::string> parms;
  parms["GaloisFieldExtensionDegree"] = "8";
  parms["InfoPacketsPerFrame"] = std::to_string(g.k);
  parms["ParityPacketsPerFrame"] = std::to_string(g.r);
  parms["WindowSize"] = std::to_string(g.w);
  parms["BackwardSteps"] = std::to_string(g.b);
  parms["CodecType"] = "matrix_fr";
  return std::unique_ptr<TCodec>(new (std::nothrow) TCodec(parms));
}

// Builds one side: its codec and its ring. Returns the codec result and the
// ring result through the out parameters; true when both succeeded.
bool BuildSide(RersCodecSide* side, const Geometry& g, uint32_t symbolSize, int* retCodec,
               int* retRing) {
  side->codec = MakeCodec(g);
  *retCodec = side->codec ? side->codec->result() : 1;
  *retRing = side->ring.init(g.w + g.b, g.k + g.r, symbolSize);
  side->lengthHistory[0] = side->lengthHistory[1] = side->lengthHistory[2] = 0;
  // The ring is set up even when the codec failed, so that the caller can log both results.
  return *retCodec == 0 && side->Codec() != nullptr && *retRing == 0;
}

}  // namespace

// Longest symbol among the last three frames pushed. The decoder uses it as its working length.
uint32_t RersCodecSide::MaxHistory() const {
  return std::max(lengthHistory[0], std::max(lengthHistory[1], lengthHistory[2]));
}

// Entry 0 is the newest. Shifting starts at the old end so that no length is overwritten before it
// has moved.
void RersCodecSide::PushHistory(uint32_t length) {
  lengthHistory[2] = lengthHistory[1];
  lengthHistory[1] = lengthHistory[0];
  lengthHistory[0] = length;
}

// ---------------------------------------------------------------- encoder

int OxeRersEncoder::rers_encoder_init(const RersBaseParams& parms) {
  const Geometry g = GeometryOf(parms);
  int retCodec = 0;
  int retRing = 0;
  // A failure here returns before the len side is built, so the encoder is usable only after a
  // result of 0.
  if (!BuildSide(&data_, g, kRersDataSymbolSize, &retCodec, &retRing)) {
    if (!data_.codec) TROX_LOG(kLogError, "m_codecData is  null!");
    if (retRing != 0) TROX_LOG(kLogError, "m_txData is  null!");
    TROX_LOG(kLogError, "Sec7Enc data init fail,ret_c:%d,ret_b:%d", retCodec, retRing);
    return -1;
  }
  if (!BuildSide(&len_, g, kRersLenSymbolSize, &retCodec, &retRing)) {
    if (!len_.codec) TROX_LOG(kLogError, "m_codecLen is  null!");
    if (retRing != 0) TROX_LOG(kLogError, "m_txDataLen is  null!");
    TROX_LOG(kLogError, "Sec7Enc dataLen init fail,ret_c:%d,ret_b:%d", retCodec, retRing);
    return -1;
  }
  return 0;
}

// Returns 0 on success, -2 when sources and parities together exceed 256, -3 for a null array or
// parity buffer, and -1 for the other refusals. The arguments are checked before the history or
// the ring changes, so a refused call leaves the side and its frame counter as they were.
int OxeRersEncoder::Encode(RersCodecSide* side, const RersEcParams& params,
                           const RersBlockCxt* sources, uint8_t* const* parity,
                           uint32_t parityCapacity) {
  const uint32_t n = params.sourceNum;
  const uint32_t d = params.parityNum;
  const uint32_t symbolLen = params.symbolLen;
  if (n == 0 || d == 0 || symbolLen == 0) return -1;
  if (n + d > 256) return -2;
  if (sources == nullptr || parity == nullptr) return -3;
  MatrixFRCodec* codec = side->Codec();
  TCircleVoidBuffer3D& ring = side->ring;
  if (codec == nullptr || !ring.valid()) return -1;
  const uint32_t k = codec->infoPackets();
  if (n > k || d > codec->parityPackets() || symbolLen > ring.symbolSize()) return -1;
  // The current length is not in the history yet, so two older entries make up the same three
  // frames that MaxHistory() covers after a push in the decoder. With earlier lengths 300 and then
  // 200, a frame of 50 still gets 300 bytes of parity.
  const uint32_t parityLen =
      std::max(symbolLen, std::max(side->lengthHistory[0], side->lengthHistory[1]));
  if (parityLen > parityCapacity) {
    TROX_LOG(kLogInfo, "memcpy_s fail");
    return -1;
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (sources[i].length > symbolLen || (sources[i].data == nullptr && sources[i].length != 0)) {
      TROX_LOG(kLogInfo, "memcpy_s fail");
      return -1;
    }
  }
  for (uint32_t q = 0; q < d; ++q) {
    if (parity[q] == nullptr) return -3;
  }

  side->PushHistory(symbolLen);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* slot = ring.slot(0, i);
    // Zeros behind a short source count as part of the symbol, since the parity is computed over
    // parityLen bytes for every slot.
    std::memset(slot, 0, ring.symbolSize());
    if (sources[i].length != 0 &&
        memcpy_s(slot, ring.symbolSize(), sources[i].data, sources[i].length) != EOK) {
      TROX_LOG(kLogError, "memcpy_s fail");
      return -1;
    }
  }
  codec->encodeFrame(&ring, parityLen, d);
  // The parity has to be copied out before advance(), because slot(0, ...) then refers to the next
  // frame.
  for (uint32_t q = 0; q < d; ++q) {
    if (memcpy_s(parity[q], parityCapacity, ring.slot(0, k + q), parityLen) != EOK) {
      TROX_LOG(kLogInfo, "memcpy_s fail");
      break;
    }
  }
  // Both steps belong together: the ring shifts the ages and the counter shifts the phase that
  // selects the generator rows.
  ring.advance();
  codec->nextFrame();
  return 0;
}

int OxeRersEncoder::rers_encode_data(const RersEcParams& params, const RersBlockCxt* sources,
                                     uint8_t* const* parity, uint32_t parityCapacity) {
  return Encode(&data_, params, sources, parity, parityCapacity);
}

int OxeRersEncoder::rers_encode_len(const RersEcParams& params, const RersBlockCxt* sources,
                                    uint8_t* const* parity, uint32_t parityCapacity) {
  return Encode(&len_, params, sources, parity, parityCapacity);
}

// Restarts both sides with an empty history. A window of 0 keeps the current one, and the receiver
// must restart with the same window through reinitVector() to stay in phase.
void OxeRersEncoder::rers_encoder_reinit(uint32_t window) {
  for (RersCodecSide* side : {&data_, &len_}) {
    if (side->Codec() != nullptr) side->Codec()->resetFrameCounter(window);
    side->ring.reset();
    side->lengthHistory[0] = side->lengthHistory[1] = side->lengthHistory[2] = 0;
  }
}

// ---------------------------------------------------------------- decoder

int OxeRersDecoder::InitSide(DecodeSide* s, const RersBaseParams& parms, uint32_t symbolSize,
                             const char* name) {
  const Geometry g = GeometryOf(parms);
  int retCodec = 0;
  int retRing = 0;
  const bool built = BuildSide(&s->side, g, symbolSize, &retCodec, &retRing);
  const bool data = symbolSize == kRersDataSymbolSize;
  if (!s->side.codec) TROX_LOG(kLogError, data ? "m_codecData is  null!" : "m_codecLen is  null!");
  if (retRing != 0) TROX_LOG(kLogError, data ? "m_rxData is  null!" : "m_rxDataLen is  null!");
  if (built) {
    // One sn per ring frame, indexed by age. It is allocated only once the ring is known to be
    // built, as the size comes from it.
    s->snVector.reset(new (std::nothrow) RersRedSN[s->side.ring.frames()]);
    if (!s->snVector) {
      TROX_LOG(kLogError, data ? "m_snVectorData is  null!" : "m_snVectorLen is  null!");
    }
  }
  if (!built || !s->snVector) {
    TROX_LOG(kLogError, "Sec7Dec %s init fail,ret_c:%d,ret_b:%d", name, retCodec, retRing);
    return -1;
  }
  for (uint32_t i = 0; i < s->side.ring.frames(); ++i) s->snVector[i] = RersRedSN();
  // waitingAge is the age of the oldest frame not yet handed out, and -1 means that none is
  // waiting.
  s->waitingAge = -1;
  return 0;
}

int OxeRersDecoder::rers_decoder_init(const RersBaseParams& parms) {
  if (InitSide(&data_, parms, kRersDataSymbolSize, "data") != 0) return -1;
  if (InitSide(&len_, parms, kRersLenSymbolSize, "dataLen") != 0) return -1;
  return 0;
}

// The symbols and lengths arrays must cover all k + r slots, with parities starting at index k
// even when n is smaller than k. A negative length marks a lost symbol, while 0 is a received
// empty one.
int OxeRersDecoder::Decode(DecodeSide* s, const RersEcParams& params,
                           const uint8_t* const* symbols, const int32_t* lengths,
                           const RersRedSN& sn) {
  const uint32_t n = params.sourceNum;
  const uint32_t d = params.parityNum;
  if (n + d > 256) return -2;
  if (symbols == nullptr || lengths == nullptr) return -3;
  MatrixFRCodec* codec = s->side.Codec();
  TCircleVoidBuffer3D& ring = s->side.ring;
  if (codec == nullptr || !ring.valid() || !s->snVector) {
    TROX_LOG(kLogError, "TXdata is null");
    return -3;
  }
  const uint32_t k = codec->infoPackets();
  const uint32_t slots = k + codec->parityPackets();
  if (n > k || d > codec->parityPackets()) return -2;
  // Everything read from the caller is checked before the ring is touched.
  for (uint32_t i = 0; i < slots; ++i) {
    if (lengths[i] < 0) continue;
    if (static_cast<uint32_t>(lengths[i]) > ring.symbolSize()) {
      TROX_LOG(kLogError, "memcpy_s fail");
      return -2;
    }
    if (symbols[i] == nullptr && lengths[i] != 0) return -3;
  }

  s->snVector[0] = sn;
  uint32_t missingSources = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    uint8_t* slot = ring.slot(0, i);
    std::memset(slot, 0, ring.symbolSize());
    if (lengths[i] >= 0) {
      if (lengths[i] > 0) std::memcpy(slot, symbols[i], static_cast<size_t>(lengths[i]));
      ring.missing(0, i) = 0;
      continue;
    }
    // Source slots from n to k - 1 carry nothing in this frame, so they count as known zeros
    // instead of as lost. With k = 10, n = 7 and a length of -1, slot 8 is known and slot 5 is
    // missing. Parity slots without a symbol are flagged missing but stay out of missingSources.
    const bool missing = i < n || i >= k;
    ring.missing(0, i) = missing ? 1 : 0;
    if (i < n) ++missingSources;
  }
  ring.missingCount(0) = missingSources;
  ring.parityCount(0) = codec->parityPackets();
  // Pushed before decoding so that MaxHistory() includes this frame.
  s->side.PushHistory(params.symbolLen);
  // A window that cannot be solved yet is not an error for the caller: the frame keeps a non-zero
  // missingCount, and Pop() holds it back until a later parity completes it.
  codec->decode(&ring, s->side.MaxHistory());
  return 0;
}

int OxeRersDecoder::rers_decode_data(const RersEcParams& params, const uint8_t* const* symbols,
                                     const int32_t* lengths, const RersRedSN& sn) {
  return Decode(&data_, params, symbols, lengths, sn);
}

int OxeRersDecoder::rers_decode_len(const RersEcParams& params, const uint8_t* const* symbols,
                                    const int32_t* lengths, const RersRedSN& sn) {
  return Decode(&len_, params, symbols, lengths, sn);
}

// Meant to be called once per frame step, because each call takes one more frame into the waiting
// range. Returns the number of frames written, which lie at ages start down to start - count + 1;
// the other entries of the block are not touched.
int OxeRersDecoder::Pop(DecodeSide* s, const RersOutBlock& block, bool* canRecover) {
  MatrixFRCodec* codec = s->side.Codec();
  TCircleVoidBuffer3D& ring = s->side.ring;
  if (codec == nullptr || !ring.valid() || block.data == nullptr || block.sn == nullptr) return 0;
  const uint32_t k = codec->infoPackets();
  const uint32_t oldest = codec->window() + codec->backwardSteps() - 1;
  // Every age up to the oldest needs its own entry in the block and the ring.
  if (oldest >= block.frames || oldest >= ring.frames() || k > block.slots) return 0;
  // With waitingAge = 1 this call looks at ages 2, 1 and 0. If 2 and 1 are complete and 0 is not,
  // count is 2 and waitingAge drops to 0. The cap holds at the oldest age, so a frame that leaves
  // the window unfinished is given up.
  if (s->waitingAge < static_cast<int32_t>(oldest)) ++s->waitingAge;
  const int32_t start = s->waitingAge;
  const uint32_t copyLen = std::min(s->side.MaxHistory(), block.stride);
  int32_t count = 0;
  for (int32_t age = start; age >= 0; --age) {
    // Stops at the first incomplete frame even if newer ones are complete, which keeps the output
    // in order.
    if (ring.missingCount(static_cast<uint32_t>(age)) != 0) break;
    for (uint32_t slot = 0; slot < k; ++slot) {
      uint8_t* dst = block.Slot(static_cast<uint32_t>(age), slot);
      std::memset(dst, 0, block.stride);
      std::memcpy(dst, ring.slot(static_cast<uint32_t>(age), slot),
                  std::min(copyLen, ring.symbolSize()));
    }
    block.sn[age] = s->snVector[age];
    ++count;
  }
  s->waitingAge -= count;
  // The oldest frame is still incomplete and has no later step left. The flag is only ever cleared
  // here, so the caller must set it to true beforehand.
  if (count == 0 && start == static_cast<int32_t>(oldest) && canRecover != nullptr) {
    *canRecover = false;
  }
  TROX_LOG(kLogInfo, "SEC7Parse::!!! totalnum %d canRecover:%d", count,
           canRecover != nullptr ? static_cast<int>(*canRecover) : -1);
  return count;
}

int OxeRersDecoder::rers_popDatatoBlock_data(const RersOutBlock& block, bool* canRecover) {
  return Pop(&data_, block, canRecover);
}

int OxeRersDecoder::rers_popDatatoBlock_len(const RersOutBlock& block, bool* canRecover) {
  return Pop(&len_, block, canRecover);
}

// Puts both sides back to the state after init, except that a non-zero window may replace the
// current one. Frames not yet popped are lost.
void OxeRersDecoder::reinitVector(uint32_t window) {
  for (DecodeSide* s : {&data_, &len_}) {
    if (s->side.Codec() != nullptr) s->side.Codec()->resetFrameCounter(window);
    s->side.ring.reset();
    s->side.lengthHistory[0] = s->side.lengthHistory[1] = s->side.lengthHistory[2] = 0;
    if (s->snVector) {
      for (uint32_t i = 0; i < s->side.ring.frames(); ++i) s->snVector[i] = RersRedSN();
    }
    s->waitingAge = -1;
  }
}

// Has to run for lost frames as well, otherwise the counter falls out of step with the sender's
// and later parities no longer match their generator rows.
void OxeRersDecoder::tickRedVector() {
  for (DecodeSide* s : {&data_, &len_}) {
    if (!s->snVector) {
      TROX_LOG(kLogError, "vector is null");
      continue;
    }
    s->side.ring.advance();
    if (s->side.Codec() != nullptr) s->side.Codec()->nextFrame();
    const uint32_t frames = s->side.ring.frames();
    // Goes from the oldest entry down so that each sn is copied before it is overwritten; entry 0
    // is then blank until Decode() sets it.
    for (uint32_t i = frames; i-- > 1;) s->snVector[i] = s->snVector[i - 1];
    if (frames > 0) s->snVector[0] = RersRedSN();
  }
}

// Asks the data side alone; v and p stand for received sources and parities of the newest frame.
bool OxeRersDecoder::rers_canComplete(uint32_t v, uint32_t p) {
  MatrixFRCodec* codec = data_.side.Codec();
  if (codec == nullptr) return false;
  return codec->CanComplete(data_.side.ring, v, p);
}

}  // namespace trox
