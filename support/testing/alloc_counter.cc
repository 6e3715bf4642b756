#include "support/testing/alloc_counter.h"

#include <cstdlib>
#include <new>

// Clang's thread and memory sanitizer runtimes define operator new and delete
// themselves and are linked whole, so a second definition here does not link;
// under those runtimes the count comes from the sanitizer's allocation hook,
// which also sees every malloc of the C libraries underneath (libsrtp and
// OpenSSL allocate per call), so zero-allocation tests are meant for the
// other builds. Under GCC's runtimes (shared libraries) and clang's
// AddressSanitizer the executable's own operators below take precedence and
// count exactly what C++ code allocates.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define RTC_ALLOC_COUNTER_USES_SANITIZER_HOOK 1
#endif
#endif

#ifdef RTC_ALLOC_COUNTER_USES_SANITIZER_HOOK
#include <sanitizer/allocator_interface.h>
#endif

namespace {
thread_local bool t_armed = false;
thread_local size_t t_count = 0;
thread_local size_t t_count_from = 0;
thread_local bool t_fail_nothrow = false;

void Count(size_t size) {
  if (t_armed && size >= t_count_from) {
    ++t_count;
  }
}

#ifdef RTC_ALLOC_COUNTER_USES_SANITIZER_HOOK
void OnAlloc(const volatile void*, size_t size) { Count(size); }
void OnFree(const volatile void*) {}

// Installed before main, while the process has one thread.
struct HookInstaller {
  HookInstaller() { __sanitizer_install_malloc_and_free_hooks(&OnAlloc, &OnFree); }
} g_hookInstaller;
#else
void* CountedAlloc(size_t size) {
  Count(size);
  return std::malloc(size == 0 ? 1 : size);
}
#endif
}  // namespace

namespace rtc_testing {
AllocScope::AllocScope(size_t countFrom) {
  t_count = 0;
  t_count_from = countFrom;
  t_armed = true;
}
AllocScope::~AllocScope() { t_armed = false; }
size_t AllocScope::Count() const { return t_count; }

NothrowFailScope::NothrowFailScope() { t_fail_nothrow = true; }
NothrowFailScope::~NothrowFailScope() { t_fail_nothrow = false; }
bool NothrowFailScope::Supported() {
#ifdef RTC_ALLOC_COUNTER_USES_SANITIZER_HOOK
  return false;
#else
  return true;
#endif
}

size_t AllocationsBesideCLibraries(size_t count) {
#ifdef RTC_ALLOC_COUNTER_USES_SANITIZER_HOOK
  (void)count;
  return 0;
#else
  return count;
#endif
}
}  // namespace rtc_testing

#ifndef RTC_ALLOC_COUNTER_USES_SANITIZER_HOOK
void* operator new(size_t size) {
  void* p = CountedAlloc(size);
  if (p == nullptr) {
    throw std::bad_alloc();
  }
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return t_fail_nothrow ? nullptr : CountedAlloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return t_fail_nothrow ? nullptr : CountedAlloc(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif
