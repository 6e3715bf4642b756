// The typed archive: 10,000 small typed writes into a growing archive, with
// the heap allocations they cost (the archive grows in steps of 4,096
// bytes, so about one per 4,096 bytes written), and variant write and read
// per value for a number and a text.
#include <benchmark/benchmark.h>

#include "dataconf/mcs/muf_archive.h"
#include "dataconf/mcs/muf_base.h"
#include "support/testing/alloc_counter.h"

namespace {

void SmallTypedWrites(benchmark::State& state) {
  size_t allocations = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 10000; ++i) {
      if (i % 3 == 0) ar.WriteUInt16(static_cast<uint16_t>(i));
      else if (i % 3 == 1) ar.WriteInt32(i);
      else ar.WriteUInt8(static_cast<uint8_t>(i));
    }
    allocations += scope.Count();
    bytes += ar.m_nLength;
    benchmark::DoNotOptimize(ar.m_pData);
  }
  state.counters["allocs_per_10000"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
  state.counters["bytes_per_alloc"] =
      benchmark::Counter(allocations != 0 ? static_cast<double>(bytes) / static_cast<double>(allocations) : 0);
}
BENCHMARK(SmallTypedWrites);

void VariantWriteRead(benchmark::State& state) {
  CMufVariant value;
  if (state.range(0) == 0) {
    value.m_nType = MUF_VT_UINT32;
    value.m_value.u32 = 0x01020304;
  } else {
    CMufString* text = new CMufString();
    text->SetText("a short page title");
    value.SetString(text, MUF_VT_STRING);
  }
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  CMufVariant back;
  for (auto _ : state) {
    ar.Reset();
    value.Write(&ar);
    ar.Seek(0, 0);
    back.Read(&ar);
    benchmark::DoNotOptimize(back.m_nType);
  }
}
BENCHMARK(VariantWriteRead)->Arg(0)->Arg(1);

}  // namespace
