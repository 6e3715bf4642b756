// The allocator's bounds and the memory freed after a call. Which settings
// of the environment the layer leaves to it is a table. What glibc's
// allocator then gives back is checked where it is the allocator (not
// under a sanitizer, whose allocator takes no such setting and whose
// resident memory follows its quarantine).
#include "platform/os/heap_return.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define HEAP_RETURN_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define HEAP_RETURN_TEST_SANITIZER_HEAP 1
#endif

namespace heap_return_test {
namespace {

TEST(HeapReturnTest, BoundsTheEnvironmentSetsAreLeftToIt) {
  struct Case {
    const char* name;
    std::vector<const char*> environment;
    bool set;
  };
  const Case cases[] = {
      {"nothing of the allocator's", {"HOME=/root", "PATH=/usr/bin"}, false},
      {"its mapping bound", {"MALLOC_MMAP_THRESHOLD_=65536"}, true},
      {"its trimming bound, after another variable", {"PATH=/bin", "MALLOC_TRIM_THRESHOLD_=0"}, true},
      {"its top pad", {"MALLOC_TOP_PAD_=1"}, true},
      {"its count of mappings", {"MALLOC_MMAP_MAX_=0"}, true},
      {"its arena count only: the bounds still move", {"MALLOC_ARENA_MAX=2"}, false},
      {"a name the allocator does not read", {"MALLOC_MMAP_THRESHOLD=65536"}, false},
      {"a bound's tunable", {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=65536"}, true},
      {"a bound's tunable after another",
       {"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.trim_threshold=0"}, true},
      {"tunables of other things", {"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.pthread.rseq=0"}, false},
      {"no tunables", {"GLIBC_TUNABLES="}, false},
      {"the tunables as another variable's value", {"X=GLIBC_TUNABLES=glibc.malloc.top_pad=1"}, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> environment = c.environment;
    environment.push_back(nullptr);
    EXPECT_EQ(platform::os::HeapThresholdsSetByEnvironment(environment.data()), c.set) << c.name;
  }
  EXPECT_FALSE(platform::os::HeapThresholdsSetByEnvironment(nullptr)) << "no environment";
}

#ifndef HEAP_RETURN_TEST_SANITIZER_HEAP
long ResidentKb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof(line), f) != nullptr) {
    if (strncmp(line, "VmRSS:", 6) == 0) {
      kb = strtol(line + 6, nullptr, 10);
      break;
    }
  }
  fclose(f);
  return kb;
}

void* Touched(size_t bytes) {
  void* block = malloc(bytes);
  if (block != nullptr) memset(block, 1, bytes);
  return block;
}
#endif

// A thread frees a block as large as the encoder's output buffers, then
// uses and frees pictures' worth of smaller large blocks: they go back to
// the system (left to itself, glibc would have raised its bounds at the
// first free and kept the 24 MB in the thread's arena).
TEST(HeapReturnTest, AThreadsFreedPicturesGoBackAfterALargerBlock) {
#ifdef HEAP_RETURN_TEST_SANITIZER_HEAP
  GTEST_SKIP() << "the sanitizer's allocator takes no bounds";
#else
  platform::os::HoldHeapThresholds();
  constexpr size_t kLarge = 16u << 20;
  constexpr size_t kPicture = 512u << 10;
  constexpr int kPictures = 48;
  long before = 0;
  long after = 0;
  bool allocated = true;
  std::thread worker([&] {
    before = ResidentKb();
    void* large = Touched(kLarge);
    allocated = large != nullptr;
    free(large);
    std::vector<void*> pictures;
    for (int i = 0; i < kPictures; ++i) pictures.push_back(Touched(kPicture));
    for (void* picture : pictures) {
      allocated = allocated && picture != nullptr;
      free(picture);
    }
    after = ResidentKb();
  });
  worker.join();
  ASSERT_TRUE(allocated);
  ASSERT_GT(before, 0);
  EXPECT_LE(after - before, 4096) << "resident memory kept after the thread freed "
                                  << kPictures * (kPicture >> 10) << " kB of pictures: "
                                  << after - before << " kB";
#endif
}

// Blocks freed between blocks still in use stay resident until the free
// pages inside the arena are given back.
TEST(HeapReturnTest, FreePagesBetweenBlocksInUseGoBack) {
#ifdef HEAP_RETURN_TEST_SANITIZER_HEAP
  GTEST_SKIP() << "the sanitizer's allocator keeps its own pages";
#else
  constexpr size_t kBlock = 64u << 10;  // below the mapping bound: from the arena
  constexpr int kBlocks = 256;          // 16 MB freed
  // Every other block stays in use: no freed block joins another or the
  // arena's top.
  std::vector<void*> freed;
  std::vector<void*> kept;
  for (int i = 0; i < kBlocks; ++i) {
    freed.push_back(Touched(kBlock));
    kept.push_back(Touched(kBlock));
  }
  for (void* block : freed) free(block);
  const long before = ResidentKb();
  platform::os::ReturnFreedHeap();
  const long after = ResidentKb();
  for (void* block : kept) free(block);
  EXPECT_GE(before - after, 12 * 1024) << "given back of the " << kBlocks * (kBlock >> 10)
                                       << " kB freed between blocks in use: " << before - after
                                       << " kB";
#endif
}

}  // namespace
}  // namespace heap_return_test
