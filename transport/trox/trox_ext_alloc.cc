#include "transport/trox/trox_ext_alloc.h"

#include <atomic>

namespace {

std::atomic<TroxMallocFunc> g_mallocFunc{nullptr};
std::atomic<TroxFreeFunc> g_freeFunc{nullptr};

}  // namespace

void TroxSetExtAllocator(TroxMallocFunc mallocFunc, TroxFreeFunc freeFunc) {
  g_mallocFunc.store(mallocFunc);
  g_freeFunc.store(freeFunc);
}

namespace trox {

bool ExtAllocEnabled() {
  return g_mallocFunc.load() != nullptr && g_freeFunc.load() != nullptr;
}

TroxFreeFunc ExtFreeFunc() { return g_freeFunc.load(); }

void* ExtMalloc(size_t size) {
  TroxMallocFunc fn = g_mallocFunc.load();
  return fn != nullptr ? fn(size) : nullptr;
}

void ExtFree(void* ptr) {
  TroxFreeFunc fn = g_freeFunc.load();
  if (fn != nullptr) {
    fn(ptr);
  }
}

}  // namespace trox
