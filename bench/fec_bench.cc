// Forward error correction throughput: encode and worst-case decode of the
// two schemes' codes on their largest shapes, in bytes of source data per
// second, beside a memcpy of the same bytes and beside ISA-L's
// ec_encode_data on the same shape (ISA-L as an outside yardstick only).
//
//   RERS: n = d = 24 sources and parities of 1205 bytes, window 3 (the
//         window a stream runs with after its first key frame); the
//         worst-case decode loses all 24 sources of the newest group.
//   SEC3: the largest group, 40 sources and 12 parities of 1205 bytes; the
//         worst-case decode loses 12 sources.
// Also the region kernels, table by table. The codecs run on the table the
// processor chose (RTC_SIMD=plain in the environment measures the plain one).
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#if __has_include(<isa-l.h>)
#include <isa-l/erasure_code.h>
#define FEC_BENCH_HAVE_ISAL 1
#else
#define FEC_BENCH_HAVE_ISAL 0
#endif

#include "support/simd/cpu_features.h"
#include "transport/recovery/fec/gf256.h"
#include "transport/recovery/fec/gf_region.h"
#include "transport/recovery/fec/oxe_rers_codec.h"
#include "transport/recovery/fec/sec3_rs_code.h"

namespace {

constexpr uint32_t kSymbol = 1205;
constexpr uint32_t kRersSources = 24;
constexpr uint32_t kRersParity = 24;
constexpr uint32_t kSec3Sources = 40;
constexpr uint32_t kSec3Parity = 12;

std::vector<std::vector<uint8_t>> RandomSymbols(uint32_t count, uint32_t length, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> out(count, std::vector<uint8_t>(length));
  for (auto& s : out) {
    for (auto& b : s) b = static_cast<uint8_t>(rng());
  }
  return out;
}

trox::RersBaseParams RersParams() { return trox::RersBaseParams::FromWord(0x18180805u); }

void BM_Memcpy(benchmark::State& state) {
  const uint32_t sources = static_cast<uint32_t>(state.range(0));
  auto src = RandomSymbols(sources, kSymbol, 1);
  auto dst = RandomSymbols(sources, kSymbol, 2);
  for (auto _ : state) {
    for (uint32_t i = 0; i < sources; ++i) std::memcpy(dst[i].data(), src[i].data(), kSymbol);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * sources * kSymbol);
}
BENCHMARK(BM_Memcpy)->Arg(kRersSources)->Arg(kSec3Sources);

void BM_RersEncode(benchmark::State& state) {
  trox::OxeRersEncoder enc;
  if (enc.rers_encoder_init(RersParams()) != 0) {
    state.SkipWithError("init");
    return;
  }
  enc.rers_encoder_reinit(3);
  auto src = RandomSymbols(kRersSources, kSymbol, 3);
  auto par = RandomSymbols(kRersParity, 1500, 4);
  trox::RersBlockCxt sources[kRersSources];
  for (uint32_t i = 0; i < kRersSources; ++i) sources[i] = {src[i].data(), kSymbol};
  uint8_t* out[kRersParity];
  for (uint32_t q = 0; q < kRersParity; ++q) out[q] = par[q].data();
  trox::RersEcParams p;
  p.sourceNum = kRersSources;
  p.parityNum = kRersParity;
  p.symbolLen = kSymbol;
  for (auto _ : state) {
    enc.rers_encode_data(p, sources, out, 1500);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kRersSources * kSymbol);
}
BENCHMARK(BM_RersEncode);

// Decodes a stream of groups that each lost all 24 sources; the window
// restarts every kGroups groups (outside the timing).
void BM_RersDecodeAllSourcesLost(benchmark::State& state) {
  constexpr uint32_t kGroups = 12;
  trox::OxeRersEncoder enc;
  trox::OxeRersDecoder dec;
  if (enc.rers_encoder_init(RersParams()) != 0 || dec.rers_decoder_init(RersParams()) != 0) {
    state.SkipWithError("init");
    return;
  }
  enc.rers_encoder_reinit(3);
  dec.reinitVector(3);
  std::vector<std::vector<std::vector<uint8_t>>> parity(kGroups);
  trox::RersEcParams p;
  p.sourceNum = kRersSources;
  p.parityNum = kRersParity;
  p.symbolLen = kSymbol;
  for (uint32_t g = 0; g < kGroups; ++g) {
    auto src = RandomSymbols(kRersSources, kSymbol, 10 + g);
    parity[g] = RandomSymbols(kRersParity, 1500, 0);
    trox::RersBlockCxt sources[kRersSources];
    for (uint32_t i = 0; i < kRersSources; ++i) sources[i] = {src[i].data(), kSymbol};
    uint8_t* out[kRersParity];
    for (uint32_t q = 0; q < kRersParity; ++q) out[q] = parity[g][q].data();
    enc.rers_encode_data(p, sources, out, 1500);
  }
  std::vector<uint8_t> blockData(9u * 25u * 1500u);
  trox::RersRedSN sn[9];
  trox::RersOutBlock block;
  block.data = blockData.data();
  block.frames = 9;
  block.slots = 25;
  block.stride = 1500;
  block.sn = sn;
  const uint8_t* symbols[kRersSources + kRersParity] = {};
  int32_t lengths[kRersSources + kRersParity];
  uint32_t g = 0;
  int64_t rebuilt = 0;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kRersSources; ++i) lengths[i] = -1;
    for (uint32_t q = 0; q < kRersParity; ++q) {
      symbols[kRersSources + q] = parity[g][q].data();
      lengths[kRersSources + q] = kSymbol;
    }
    dec.rers_decode_data(p, symbols, lengths, trox::RersRedSN());
    bool canRecover = true;
    rebuilt += dec.rers_popDatatoBlock_data(block, &canRecover);
    dec.tickRedVector();
    if (++g == kGroups) {
      state.PauseTiming();
      g = 0;
      dec.reinitVector(3);
      state.ResumeTiming();
    }
  }
  if (rebuilt != static_cast<int64_t>(state.iterations())) state.SkipWithError("not rebuilt");
  state.SetBytesProcessed(state.iterations() * kRersSources * kSymbol);
}
BENCHMARK(BM_RersDecodeAllSourcesLost);

// range(0) = symbol length.
void BM_Sec3Encode(benchmark::State& state) {
  const uint32_t symbol = static_cast<uint32_t>(state.range(0));
  trox::Sec3RsEncoder enc;
  auto src = RandomSymbols(kSec3Sources, symbol, 5);
  auto par = RandomSymbols(kSec3Parity, symbol, 6);
  const uint8_t* sources[kSec3Sources];
  for (uint32_t i = 0; i < kSec3Sources; ++i) sources[i] = src[i].data();
  uint8_t* out[kSec3Parity];
  for (uint32_t q = 0; q < kSec3Parity; ++q) out[q] = par[q].data();
  for (auto _ : state) {
    enc.Encode(sources, kSec3Sources, symbol, out, kSec3Parity);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSec3Sources * symbol);
}
BENCHMARK(BM_Sec3Encode)->Arg(kSymbol)->Arg(1350);

void BM_Sec3DecodeTwelveLost(benchmark::State& state) {
  trox::Sec3RsEncoder enc;
  trox::Sec3RsErasureDecoder dec;
  auto src = RandomSymbols(kSec3Sources, kSymbol, 7);
  auto par = RandomSymbols(kSec3Parity, kSymbol, 8);
  auto out = RandomSymbols(kSec3Parity, kSymbol, 9);
  const uint8_t* sources[kSec3Sources];
  for (uint32_t i = 0; i < kSec3Sources; ++i) sources[i] = src[i].data();
  uint8_t* parity[kSec3Parity];
  for (uint32_t q = 0; q < kSec3Parity; ++q) parity[q] = par[q].data();
  enc.Encode(sources, kSec3Sources, kSymbol, parity, kSec3Parity);
  uint32_t erased[kSec3Parity];
  const uint8_t* symbols[kSec3Sources + kSec3Parity];
  for (uint32_t i = 0; i < kSec3Sources; ++i) symbols[i] = sources[i];
  for (uint32_t q = 0; q < kSec3Parity; ++q) {
    erased[q] = 3 * q;  // every third source
    symbols[kSec3Sources + q] = parity[q];
  }
  uint8_t* rebuilt[kSec3Parity];
  for (uint32_t q = 0; q < kSec3Parity; ++q) rebuilt[q] = out[q].data();
  for (auto _ : state) {
    dec.Prepare(kSec3Sources + kSec3Parity, kSec3Parity, erased, kSec3Parity);
    dec.Solve(symbols, kSymbol, rebuilt);
    benchmark::ClobberMemory();
  }
  if (std::memcmp(rebuilt[1], src[3].data(), kSymbol) != 0) state.SkipWithError("wrong rebuild");
  state.SetBytesProcessed(state.iterations() * kSec3Sources * kSymbol);
}
BENCHMARK(BM_Sec3DecodeTwelveLost);

#if FEC_BENCH_HAVE_ISAL
// ISA-L on the same shape: a Cauchy generator of k sources and m parities.
void BM_IsalEncode(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  std::vector<uint8_t> matrix(static_cast<size_t>(k + m) * k);
  gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
  std::vector<uint8_t> tables(static_cast<size_t>(32) * k * m);
  ec_init_tables(k, m, matrix.data() + static_cast<size_t>(k) * k, tables.data());
  auto src = RandomSymbols(static_cast<uint32_t>(k), kSymbol, 11);
  auto par = RandomSymbols(static_cast<uint32_t>(m), kSymbol, 12);
  std::vector<uint8_t*> in;
  std::vector<uint8_t*> out;
  for (auto& s : src) in.push_back(s.data());
  for (auto& p : par) out.push_back(p.data());
  for (auto _ : state) {
    ec_encode_data(static_cast<int>(kSymbol), k, m, tables.data(), in.data(), out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * k * kSymbol);
}
BENCHMARK(BM_IsalEncode)->Args({kRersSources, kRersParity})->Args({kSec3Sources, kSec3Parity});

// ISA-L's decode of the same worst cases: invert the surviving rows, make
// the tables, run ec_encode_data for the lost sources.
void BM_IsalDecode(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  const int m = static_cast<int>(state.range(1));
  const int lost = m;
  std::vector<uint8_t> matrix(static_cast<size_t>(k + m) * k);
  gf_gen_cauchy1_matrix(matrix.data(), k + m, k);
  auto src = RandomSymbols(static_cast<uint32_t>(k), kSymbol, 13);
  auto par = RandomSymbols(static_cast<uint32_t>(m), kSymbol, 14);
  auto out = RandomSymbols(static_cast<uint32_t>(lost), kSymbol, 15);
  // Survivors: every source not lost (the first `lost` of every few), then
  // parities.
  std::vector<int> survivors;
  std::vector<bool> isLost(static_cast<size_t>(k), false);
  for (int i = 0; i < lost; ++i) isLost[static_cast<size_t>(i * k / lost)] = true;
  for (int i = 0; i < k; ++i) {
    if (!isLost[static_cast<size_t>(i)]) survivors.push_back(i);
  }
  for (int q = 0; static_cast<int>(survivors.size()) < k; ++q) survivors.push_back(k + q);
  std::vector<uint8_t*> in;
  for (int s : survivors) in.push_back(s < k ? src[static_cast<size_t>(s)].data() : par[static_cast<size_t>(s - k)].data());
  std::vector<uint8_t*> outs;
  for (auto& o : out) outs.push_back(o.data());
  std::vector<uint8_t> sub(static_cast<size_t>(k) * k);
  std::vector<uint8_t> inv(static_cast<size_t>(k) * k);
  std::vector<uint8_t> rows(static_cast<size_t>(lost) * k);
  std::vector<uint8_t> tables(static_cast<size_t>(32) * k * lost);
  for (auto _ : state) {
    for (int r = 0; r < k; ++r) {
      std::memcpy(&sub[static_cast<size_t>(r) * k], &matrix[static_cast<size_t>(survivors[static_cast<size_t>(r)]) * k], static_cast<size_t>(k));
    }
    gf_invert_matrix(sub.data(), inv.data(), k);
    int row = 0;
    for (int i = 0; i < k; ++i) {
      if (isLost[static_cast<size_t>(i)]) {
        std::memcpy(&rows[static_cast<size_t>(row++) * k], &inv[static_cast<size_t>(i) * k], static_cast<size_t>(k));
      }
    }
    ec_init_tables(k, lost, rows.data(), tables.data());
    ec_encode_data(static_cast<int>(kSymbol), k, lost, tables.data(), in.data(), outs.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * k * kSymbol);
}
BENCHMARK(BM_IsalDecode)->Args({kRersSources, kRersParity})->Args({kSec3Sources, kSec3Parity});
#endif  // FEC_BENCH_HAVE_ISAL

// The region kernel family, table by table (range(0): 0 plain, 1 NEON
// (emulated off ARM), 2 SSSE3, 3 AVX2, 4 GFNI with AVX2); a table the
// processor cannot run is skipped.
bool RegionTable(benchmark::State& state, trox::GfRegionKernels* k) {
  struct Tier {
    const char* name;
    uint32_t needs;
    void (*init)(trox::GfRegionKernels*);
  };
  static const Tier kTiers[] = {
      {"plain", 0u, nullptr},
      {"neon", 0u, trox::GfRegionInitNeon},
      {"ssse3", rtc_simd::kSimdSsse3, trox::GfRegionInitSsse3},
      {"avx2", rtc_simd::kSimdAvx2, trox::GfRegionInitAvx2},
      {"gfni", rtc_simd::kSimdAvx2 | rtc_simd::kSimdGfni, trox::GfRegionInitGfni},
  };
  const Tier& t = kTiers[state.range(0)];
  state.SetLabel(t.name);
  if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), t.needs)) {
    state.SkipWithError("the processor lacks this instruction set");
    return false;
  }
  trox::GfRegionInitPlain(k);
  if (t.init != nullptr) t.init(k);
  return true;
}

// Multiply-add over one 1205-byte symbol.
void BM_RegionMulAdd(benchmark::State& state) {
  trox::GfRegionKernels k;
  if (!RegionTable(state, &k)) return;
  auto src = RandomSymbols(1, kSymbol, 16);
  auto dst = RandomSymbols(1, kSymbol, 17);
  for (auto _ : state) {
    k.mulAdd(dst[0].data(), src[0].data(), kSymbol, 0x8E);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSymbol);
}
BENCHMARK(BM_RegionMulAdd)->DenseRange(0, 4);

// The dot product on the SEC3 encode shape: 12 destinations from 40 sources
// of 1205 bytes, in bytes of source data.
void BM_RegionDotAdd(benchmark::State& state) {
  trox::GfRegionKernels k;
  if (!RegionTable(state, &k)) return;
  auto src = RandomSymbols(kSec3Sources, kSymbol, 18);
  auto dst = RandomSymbols(kSec3Parity, kSymbol, 19);
  auto coef = RandomSymbols(1, kSec3Sources * kSec3Parity, 20);
  const uint8_t* s[kSec3Sources];
  uint8_t* d[kSec3Parity];
  for (uint32_t i = 0; i < kSec3Sources; ++i) s[i] = src[i].data();
  for (uint32_t j = 0; j < kSec3Parity; ++j) d[j] = dst[j].data();
  for (auto _ : state) {
    k.dotAdd(d, kSec3Parity, s, kSec3Sources, coef[0].data(), kSymbol);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSec3Sources * kSymbol);
}
BENCHMARK(BM_RegionDotAdd)->DenseRange(0, 4);

}  // namespace
