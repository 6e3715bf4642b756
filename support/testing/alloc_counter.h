// Counts heap allocations made on the calling thread while a scope is armed.
// Tests of paths that must not allocate after warm-up (per packet, per frame)
// wrap the path in an AllocScope and assert that Count() stayed 0.
//
// Two forms, one interface:
// - by default (GCC with or without its sanitizers, clang with or without
//   AddressSanitizer) linking this helper replaces the global operator
//   new/delete of the test executable; the replacements count and forward to
//   malloc/free, so sanitizers still see every block. malloc itself is not
//   counted.
// - under clang's ThreadSanitizer or MemorySanitizer, whose runtimes bring
//   operator new/delete of their own (a second definition does not link),
//   the sanitizer's allocation hook counts instead; it sees malloc too,
//   including the C libraries' own, so the count there is the stricter one.
#ifndef SUPPORT_TESTING_ALLOC_COUNTER_H
#define SUPPORT_TESTING_ALLOC_COUNTER_H

#include <cstddef>

namespace rtc_testing {

// Arms counting on the calling thread for the scope's lifetime. With
// `countFrom` set, only blocks of at least that many bytes count: a check
// that a picture path makes no picture-sized block, where small bookkeeping
// of other layers (a queued closure) is not the question.
class AllocScope {
 public:
  explicit AllocScope(size_t countFrom = 0);
  ~AllocScope();
  AllocScope(const AllocScope&) = delete;
  AllocScope& operator=(const AllocScope&) = delete;
  // Allocations made on this thread since the scope opened.
  size_t Count() const;
};

// While open, every non-throwing operator new (new (std::nothrow)) on the
// calling thread answers null, so that a test reaches the path a real
// allocation failure takes. Throwing allocations are untouched. Where the
// sanitizer's runtime owns operator new (thread and memory sanitizer) the
// scope changes nothing: Supported() says so and such a test skips.
class NothrowFailScope {
 public:
  NothrowFailScope();
  ~NothrowFailScope();
  NothrowFailScope(const NothrowFailScope&) = delete;
  NothrowFailScope& operator=(const NothrowFailScope&) = delete;
  static bool Supported();
};

// The count a zero-allocation check of a path through libsrtp or OpenSSL
// compares with 0: `count` where the counter sees C++ allocations only (the
// replaced operator new of every build but the two below), 0 under
// ThreadSanitizer and MemorySanitizer, whose hook also counts the C
// libraries' own malloc, which cannot be told from the path's there.
size_t AllocationsBesideCLibraries(size_t count);

}  // namespace rtc_testing

#endif  // SUPPORT_TESTING_ALLOC_COUNTER_H
