#include "support/testing/alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_armed = false;
thread_local size_t t_count = 0;

void* CountedAlloc(size_t size) {
  if (t_armed) {
    ++t_count;
  }
  return std::malloc(size == 0 ? 1 : size);
}
}  // namespace

namespace rtc_testing {
AllocScope::AllocScope() {
  t_count = 0;
  t_armed = true;
}
AllocScope::~AllocScope() { t_armed = false; }
size_t AllocScope::Count() const { return t_count; }
}  // namespace rtc_testing

void* operator new(size_t size) {
  void* p = CountedAlloc(size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
