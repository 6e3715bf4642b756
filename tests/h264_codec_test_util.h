// Helpers of the cross-codec H.264 tests: the encoder's streams decoded by
// the project's decoder and compared with the encoder's reconstruction, and
// the checks of the tables both codecs typed from the standard.
#ifndef TESTS_H264_CODEC_TEST_UTIL_H
#define TESTS_H264_CODEC_TEST_UTIL_H

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/h264_decoder/cabac/cabac_engine.h"
#include "codecs/h264_decoder/common/h264d_types.h"
#include "codecs/h264_decoder/macroblock/cavlc_tables.h"
#include "codecs/h264_decoder/testing/decoder_harness.h"
#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/entropy/qz264e_cavlc_mb.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace h264_codec_test {

using qz264e_test::EncoderHarness;
using qz264e_test::Nal;

// Feeds units [from, to) of the encoder's output to the decoder; true when
// every unit decoded and the last output a picture. `why` says otherwise.
inline bool DecodeUnits(h264_test::Harness& dec, const std::vector<Nal>& nals, size_t from, size_t to,
                        std::string* why) {
  bool ready = false;
  for (size_t i = from; i < to; ++i) {
    const uint32_t r = dec.Decode(nals[i].bytes);
    if (r != 0) {
      std::ostringstream s;
      s << "unit " << i << " (type " << nals[i].type << ") answered 0x" << std::hex << r << std::dec;
      if (!dec.state().logs.empty()) s << ": " << dec.state().logs.back();
      *why = s.str();
      return false;
    }
    ready = dec.out().iPicReady != 0;
  }
  if (!ready) *why = "no picture came out";
  return ready;
}

// Compares the decoder's output picture with the reconstruction the
// encoder's out record points at; "" when they are equal.
inline std::string CompareWithReconstruction(const h264_test::Harness& dec, const QZ264E_OutArgs& out, int32_t w,
                                             int32_t h) {
  const QZ264D_OutArgs& d = dec.out();
  std::ostringstream s;
  if (d.iWidth != w || d.iHeight != h) {
    s << "decoded size " << d.iWidth << "x" << d.iHeight;
    return s.str();
  }
  const std::vector<uint8_t> y = dec.Luma();
  const std::vector<uint8_t> cb = dec.Cb();
  const std::vector<uint8_t> cr = dec.Cr();
  for (int32_t r = 0; r < h; ++r) {
    for (int32_t c = 0; c < w; ++c) {
      const uint8_t e = out.pucRecY[r * out.iRecStrideY + c];
      const uint8_t got = y[static_cast<size_t>(r) * w + c];
      if (e != got) {
        s << "luma differs at (" << c << "," << r << ") in macroblock (" << c / 16 << "," << r / 16
          << "): decoder " << int(got) << ", encoder " << int(e);
        return s.str();
      }
    }
  }
  for (int32_t r = 0; r < h / 2; ++r) {
    for (int32_t c = 0; c < w / 2; ++c) {
      const uint8_t* rec = out.pucRecUV + r * out.iRecStrideUV + 2 * c;
      const size_t i = static_cast<size_t>(r) * (w / 2) + c;
      if (rec[0] != cb[i] || rec[1] != cr[i]) {
        s << "chroma differs at (" << c << "," << r << ")";
        return s.str();
      }
    }
  }
  return "";
}

// ------------------------------------------------------------ tables

// preCtxState of every context as the decoder initialises it.
inline void DecoderCabacStates(int32_t sliceType, int32_t idc, int32_t qp, int32_t out[qz264d::kNumContexts]) {
  qz264d::CabacDecoder c{};
  qz264d::cabac_init_contexts(&c, sliceType, idc, qp);
  for (int32_t i = 0; i < qz264d::kNumContexts; ++i) {
    const int32_t s = c.contexts[i];
    out[i] = (s & 1) ? (s + 127) / 2 : (126 - s) / 2;
  }
}

// The contexts a frame-coded 4:2:0 stream of I and P slices uses: not the
// B-slice, field-decoding, field-scan or end-of-slice ones.
inline bool FrameContext(int32_t ctx) {
  if (ctx >= 24 && ctx <= 39) return false;  // B slices
  if (ctx >= 70 && ctx <= 72) return false;  // mb_field_decoding_flag
  if (ctx == 276) return false;              // end_of_slice_flag, not initialised
  if (ctx >= 277 && ctx <= 398) return false;  // field-coded residual
  if (ctx >= 436) return false;              // field-coded 8x8 residual
  return true;
}

struct ContextMismatch {
  int32_t sliceType;  // 2 I, 0 P
  int32_t idc;
  int32_t ctx;
};

// Contexts whose initial states differ between the two codecs (any QP).
inline std::vector<ContextMismatch> CabacMismatches() {
  std::vector<ContextMismatch> out;
  const int32_t kinds[4][2] = {{2, 0}, {0, 0}, {0, 1}, {0, 2}};
  for (const auto& k : kinds) {
    std::vector<bool> differs(qz264d::kNumContexts, false);
    for (int32_t qp = 0; qp <= 51; ++qp) {
      qz264e::CabacCoder cb{};
      qz264e::QZ264E_CabacContextInit(&cb, k[0], qp, k[1]);
      int32_t dec[qz264d::kNumContexts];
      DecoderCabacStates(k[0] == 2 ? qz264d::kSliceI : qz264d::kSliceP, k[1], qp, dec);
      for (int32_t i = 0; i < qz264d::kNumContexts; ++i) {
        if (FrameContext(i) && dec[i] != cb.aState[i]) differs[i] = true;
      }
    }
    for (int32_t i = 0; i < qz264d::kNumContexts; ++i) {
      if (differs[i]) out.push_back({k[0], k[1], i});
    }
  }
  return out;
}

// The encoder's coeff_token code of (TrailingOnes, TotalCoeff) in class cls
// (0-2 by nC, 3 chroma DC) as a bit string.
inline std::string EncoderCoeffToken(int32_t cls, int32_t t1, int32_t tc) {
  const int32_t table = cls == 3 ? 4 : cls;
  const qz264e::VlcCode& c = qz264e::COEFF_TOKEN_TABLE[table][4 * tc + t1];
  std::string s;
  for (int32_t b = c.length - 1; b >= 0; --b) s += ((c.value >> b) & 1) ? '1' : '0';
  return s;
}

struct TokenMismatch {
  int32_t cls, t1, tc;
  std::string encoder, decoder;
};

inline std::vector<TokenMismatch> CoeffTokenMismatches() {
  std::vector<TokenMismatch> out;
  for (int32_t cls = 0; cls <= 3; ++cls) {
    int32_t count = 0;
    const qz264d::VlcCode* codes = qz264d::coeff_token_codes(cls, &count);
    for (int32_t i = 0; i < count; ++i) {
      const std::string enc = EncoderCoeffToken(cls, codes[i].a, codes[i].b);
      if (enc != codes[i].bits) out.push_back({cls, codes[i].a, codes[i].b, enc, codes[i].bits});
    }
  }
  return out;
}

// The decoder faults a case may meet, as one line each ("" when none).
inline std::string DescribeCabacFault() {
  const std::vector<ContextMismatch> m = CabacMismatches();
  if (m.empty()) return "";
  int32_t lo = 1 << 30;
  int32_t hi = -1;
  for (const ContextMismatch& x : m) {
    lo = x.ctx < lo ? x.ctx : lo;
    hi = x.ctx > hi ? x.ctx : hi;
  }
  std::ostringstream s;
  s << "H.264 decoder fault: the CABAC initial states of " << m.size() << " (slice type, cabac_init_idc, ctxIdx) "
    << "entries, ctxIdx " << lo << " to " << hi
    << ", are not those of the standard's Table 9-24 (the residual contexts of 8x8 blocks)";
  return s.str();
}

inline std::string DescribeCoeffTokenFault() {
  const std::vector<TokenMismatch> m = CoeffTokenMismatches();
  if (m.empty()) return "";
  std::ostringstream s;
  s << "H.264 decoder fault: coeff_token codes differ from the standard's Table 9-5:";
  for (const TokenMismatch& x : m) {
    s << " (class " << x.cls << ", TrailingOnes " << x.t1 << ", TotalCoeff " << x.tc << ") decoder " << x.decoder
      << " standard " << x.encoder << ";";
  }
  return s.str();
}

}  // namespace h264_codec_test

#endif  // TESTS_H264_CODEC_TEST_UTIL_H
