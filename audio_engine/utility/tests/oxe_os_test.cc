/*
 * Tests the thin layer over the operating system: time, events, recursive locks, threads, files
 * and small memory and string helpers. Most tests call one group of functions directly and pin
 * down the return codes, which differ between calls: creating a thread or setting an event gives 1
 * on success, while a satisfied wait or a closed file gives 0. Thread tests let the new thread
 * record what it sees of itself and read that only after the join. The test of refused real-time
 * scheduling runs in a forked child, so the changed limits and user id do not touch the test
 * process.
 */
#include "audio_engine/utility/oxe_os.h"

#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "platform/os/step_clock.h"

namespace {

using oxe_test::TempDir;

// The nanoseconds must stay below one second, as a timespec requires. First case: 600000000 +
// 500000000 = 1100000000, so one second is carried and 10 + 1 + 1 = 12 s with 100000000 ns remain.
// The second case reaches 1000000000 exactly, which must carry as well.
TEST(OxeOsTime, AddMsCarriesIntoSeconds) {
  struct Case {
    const char* name;
    time_t sec;
    long nsec;
    uint32_t ms;
    time_t wantSec;
    long wantNsec;
  };
  const Case cases[] = {
      {"1500 ms from 10.600 s ends at 12.100 s", 10, 600000000L, 1500, 12, 100000000L},
      {"carry at exactly one second", 0, 999000000L, 1, 1, 0},
      {"no carry", 5, 1000L, 250, 5, 250001000L},
      {"zero", 7, 5L, 0, 7, 5L},
      {"whole seconds", 3, 0, 4000, 7, 0},
  };
  for (const Case& c : cases) {
    struct timespec ts = {c.sec, c.nsec};
    OXE_OS_TimeAddMs(&ts, c.ms);
    EXPECT_EQ(ts.tv_sec, c.wantSec) << c.name;
    EXPECT_EQ(ts.tv_nsec, c.wantNsec) << c.name;
  }
}

// Without a clock installed the tick is the process clock on virtual time
// (step mode) and the wall clock otherwise: the network adaptation stamps
// packet arrivals in that base and the jitter buffer subtracts them from
// the tick.
TEST(OxeOsTime, DefaultTickFollowsTheVirtualClockElseTheWallClock) {
  oxe_test::FakeClock::Uninstall();
  // The extra 999 us show that the tick is cut to whole milliseconds, not rounded.
  platform::os::ResetVirtualClockUs(int64_t{123456789} * 1000 + 999);
  const uint32_t virtualTick = OXE_OS_GetTickMs();
  platform::os::ClearVirtualClock();
  EXPECT_EQ(virtualTick, 123456789u);

  struct timeval tv;
  gettimeofday(&tv, nullptr);
  const uint32_t wallMs = static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u +
                                                static_cast<uint64_t>(tv.tv_usec) / 1000u);
  // Subtracting as unsigned and reading the result as signed keeps the distance right even if the
  // 32-bit tick wraps between the two readings. The wall clock is read first, so the distance is
  // not negative; the wide upper bound allows for a slow machine.
  const int32_t apart = static_cast<int32_t>(OXE_OS_GetTickMs() - wallMs);
  EXPECT_TRUE(apart >= 0 && apart < 20000) << "tick " << apart << " ms from the wall clock";

  oxe_test::FakeClock fake;
  fake.Install();
  // 0xFFFFFFFF + 6 is 2^32 + 5, which leaves 5 in the 32-bit tick. The fake clock's local time
  // stays at its fixed date whatever SetMs is given; weekday 2 is Tuesday, counted from Sunday as
  // 0.
  fake.SetMs(int64_t{0xFFFFFFFF} + 6);
  OXE_OS_LocalTime local;
  memset(&local, 0, sizeof(local));
  OXE_OS_GetLocalTime(&local);
  const uint32_t fakeTick = OXE_OS_GetTickMs();
  oxe_test::FakeClock::Uninstall();
  EXPECT_EQ(fakeTick, 5u) << "the installed clock's milliseconds, wrapped";
  EXPECT_EQ(local.uiYear, 2024u);
  EXPECT_EQ(local.uiMonth, 3u);
  EXPECT_EQ(local.uiWeekDay, 2u);
  EXPECT_EQ(local.uiDay, 5u);
  EXPECT_EQ(local.uiMilliSecond, 12u);
}

// A timeout returns 1 and overwrites the output with 0, so the 99 does not survive.
TEST(OxeOsEvent, TimedWaitTimesOutAndResets) {
  OXE_OS_Event* event = OXE_OS_Event_Create(0);
  ASSERT_NE(event, nullptr);
  uint32_t out = 99;
  EXPECT_EQ(OXE_OS_Event_TimedWait(event, &out, 0, 20), 1);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(OXE_OS_Event_Destroy(event), 1);
}

// An event keeps its bits until a wait takes them: 2 | 4 = 6. One wait takes them all at once and
// leaves nothing for the next.
TEST(OxeOsEvent, SignalGivenBeforeTheWaitIsConsumedByIt) {
  OXE_OS_Event* event = OXE_OS_Event_Create(0);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(OXE_OS_Event_Set(event, 2), 1);
  EXPECT_EQ(OXE_OS_Event_Set(event, 4), 1);
  uint32_t out = 0;
  EXPECT_EQ(OXE_OS_Event_TimedWait(event, &out, 0, 10000), 0);
  EXPECT_EQ(out, 6u) << "bits ORed while nobody waited";
  // The wait reset the state: the next one times out.
  EXPECT_EQ(OXE_OS_Event_TimedWait(event, &out, 0, 1), 1);
  OXE_OS_Event_Destroy(event);
}

// The initial state acts like bits already set, so even the wait without a timeout returns at once
// and reports them.
TEST(OxeOsEvent, InitialStateOtherThanResetReturnsAtOnce) {
  OXE_OS_Event* event = OXE_OS_Event_Create(1);
  ASSERT_NE(event, nullptr);
  uint32_t out = 0;
  EXPECT_EQ(OXE_OS_Event_Wait(event, &out, 0), 0);
  EXPECT_EQ(out, 1u);
  OXE_OS_Event_Destroy(event);
}

TEST(OxeOsEvent, SetWakesAWaiter) {
  OXE_OS_Event* event = OXE_OS_Event_Create(0);
  ASSERT_NE(event, nullptr);
  std::atomic<int32_t> timedResult{-2};
  std::atomic<uint32_t> timedOut{0};
  // The set below may come before or after this thread starts waiting; both orders work because
  // the bits are kept until a wait takes them.
  std::thread waiter([&] {
    uint32_t out = 0;
    // Far longer than the test takes: only the set can end this wait early.
    timedResult.store(OXE_OS_Event_TimedWait(event, &out, 0, 60000));
    timedOut.store(out);
  });
  EXPECT_EQ(OXE_OS_Event_Set(event, 8), 1);
  waiter.join();
  EXPECT_EQ(timedResult.load(), 0);
  EXPECT_EQ(timedOut.load(), 8u);

  std::atomic<uint32_t> plainOut{0};
  std::thread plain([&] {
    uint32_t out = 0;
    OXE_OS_Event_Wait(event, &out, 0);
    plainOut.store(out);
  });
  // The first wait took the 8, so this waiter gets 1 and not 9. It has no timeout: a lost signal
  // would show as a hang in join.
  EXPECT_EQ(OXE_OS_Event_Set(event, 1), 1);
  plain.join();
  EXPECT_EQ(plainOut.load(), 1u);
  OXE_OS_Event_Destroy(event);
}

// Null waits return 0, the same value as a satisfied wait, so a caller cannot tell them apart by
// the result. The 100-second timeouts would make a call that really waits obvious.
TEST(OxeOsEvent, NullArgumentsReturnAtOnce) {
  uint32_t out = 0;
  OXE_OS_Event* event = OXE_OS_Event_Create(0);
  EXPECT_EQ(OXE_OS_Event_Wait(nullptr, &out, 0), 0);
  EXPECT_EQ(OXE_OS_Event_Wait(event, nullptr, 0), 0);
  EXPECT_EQ(OXE_OS_Event_TimedWait(nullptr, &out, 0, 100000), 0);
  EXPECT_EQ(OXE_OS_Event_TimedWait(event, nullptr, 0, 100000), 0);
  EXPECT_EQ(OXE_OS_Event_Set(nullptr, 1), 0);
  EXPECT_EQ(OXE_OS_Event_Destroy(nullptr), 0);
  OXE_OS_Event_Destroy(event);
}

TEST(OxeOsLock, IsRecursiveAndExcludesOtherThreads) {
  OXE_OS_CriticalSection* lock = OXE_OS_CriticalSection_Create();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(OXE_OS_CriticalSection_Enter(lock), 1);
  EXPECT_EQ(OXE_OS_CriticalSection_Enter(lock), 1) << "a holder may take it again";
  int32_t otherTry = -1;
  // The try has to come from another thread, because the holder itself would succeed on a
  // recursive lock. It takes one leave for each enter before another thread gets in.
  std::thread([&] { otherTry = OXE_OS_CriticalSection_TryEnter(lock); }).join();
  EXPECT_EQ(otherTry, 0);
  EXPECT_EQ(OXE_OS_CriticalSection_Leave(lock), 1);
  EXPECT_EQ(OXE_OS_CriticalSection_Leave(lock), 1);
  std::thread([&] {
    otherTry = OXE_OS_CriticalSection_TryEnter(lock);
    OXE_OS_CriticalSection_Leave(lock);
  }).join();
  EXPECT_EQ(otherTry, 1);
  EXPECT_EQ(OXE_OS_CriticalSection_Destroy(lock), 1);

  EXPECT_EQ(OXE_OS_CriticalSection_Enter(nullptr), 0);
  EXPECT_EQ(OXE_OS_CriticalSection_Leave(nullptr), 0);
  EXPECT_EQ(OXE_OS_CriticalSection_Destroy(nullptr), 0);
}

// On Linux SCHED_RR runs from 1 to 99, while SCHED_OTHER has only priority 0, so 40 is clamped to
// 0 there.
TEST(OxeOsThread, PrioritiesAreClampedToThePolicyRange) {
  const int lo = sched_get_priority_min(SCHED_RR);
  const int hi = sched_get_priority_max(SCHED_RR);
  struct Case {
    int32_t priority;
    int32_t want;
  };
  const Case cases[] = {{99, hi}, {-5, lo}, {0, lo}, {40, 40}, {hi + 1, hi}};
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_OS_ClampPriority(SCHED_RR, c.priority), c.want) << "priority " << c.priority;
  }
  EXPECT_EQ(OXE_OS_ThreadPriLow(), lo + 1);
  EXPECT_EQ(OXE_OS_ClampPriority(SCHED_OTHER, 40), 0);
}

// Filled in by the new thread and valid only after the join; -1 means that nothing was recorded.
struct SchedSeen {
  int policy = -1;
  int priority = -1;
  size_t stack = 0;
};

void* RecordSched(void* arg) {
  auto* seen = static_cast<SchedSeen*>(arg);
  sched_param param;
  pthread_getschedparam(pthread_self(), &seen->policy, &param);
  seen->priority = param.sched_priority;
  pthread_attr_t attr;
  // Asks for the attributes of the running thread, which gives the stack it really has, not the
  // size requested. The attribute object must be destroyed afterwards; on failure `stack` stays 0
  // and the size check fails.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &seen->stack);
    pthread_attr_destroy(&attr);
  }
  return nullptr;
}

TEST(OxeOsThread, CreateUsesRoundRobinWithClampedPriorityOrFallsBack) {
  for (int32_t priority : {99, -5, 40}) {
    SchedSeen seen;
    OXE_OS_ThreadHandle handle;
    ASSERT_EQ(OXE_OS_Thread_Create(RecordSched, &seen, priority, &handle), 1);
    EXPECT_EQ(OXE_OS_Thread_Join(handle), 1);
    EXPECT_GE(seen.stack, static_cast<size_t>(OXE_OS_THREAD_STACK_SIZE));
    // Whether round-robin is granted depends on the privileges of the test process, so both
    // outcomes are accepted, but the priority must match when it is.
    if (seen.policy == SCHED_RR) {
      EXPECT_EQ(seen.priority, OXE_OS_ClampPriority(SCHED_RR, priority)) << priority;
    } else {
      EXPECT_EQ(seen.policy, SCHED_OTHER) << "the only fallback is the default policy";
    }
  }
  EXPECT_EQ(OXE_OS_Thread_Create(nullptr, nullptr, 40, nullptr), 0);
}

// In a child process that may not use real-time policies, thread creation
// still succeeds with the default policy and the refusal is logged once.
TEST(OxeOsThread, RefusedRealtimePolicyFallsBackAndLogsOnce) {
#if defined(__SANITIZE_THREAD__)
  // GCC announces the sanitizer with a macro, Clang through __has_feature. That query needs an #if
  // of its own, because a preprocessor without it cannot parse the call.
  GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "ThreadSanitizer cannot start threads in a child forked from threads";
#endif
#endif
  TempDir home;
  ASSERT_FALSE(home.path().empty());
  // The child may change to another user, who must still be able to create the log file here.
  chmod(home.path().c_str(), 0777);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A limit of 0 refuses real-time priorities only to unprivileged processes, so a child running
    // as root also gives up its user id. The child leaves through _exit, not through test
    // assertions, so that it does not run on as a second test runner; codes 10 to 13 name the step
    // that failed.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_RTPRIO, &none);
    if (geteuid() == 0 && setuid(65534) != 0) {
      _exit(10);
    }
    setenv("TMPDIR", home.path().c_str(), 1);
    OXE_Log_Enable(1);
    // Starting the log writer is the first thread creation: the log files go
    // to the fallback base directory ($TMPDIR) since no path is set.
    if (OXE_Log_CreateLogWriteThread() != 0) {
      _exit(11);
    }
    for (int i = 0; i < 2; ++i) {
      SchedSeen seen;
      OXE_OS_ThreadHandle handle;
      if (OXE_OS_Thread_Create(RecordSched, &seen, 40, &handle) != 1) {
        _exit(12);
      }
      OXE_OS_Thread_Join(handle);
      if (seen.policy != SCHED_OTHER) {
        _exit(13);
      }
    }
    // Stops the writer and completes the log file before _exit, which flushes no stdio buffers.
    OXE_Log_Uninit();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string log = oxe_test::ReadFile(home.File("OXE_MediaEngine.txt"));
  // Three thread creations were refused, the log writer and the two in the loop, yet the message
  // appears once.
  EXPECT_EQ(oxe_test::CountOf(log, "default policy used"), 1u) << log;
}

// Linux keeps 16 bytes for a thread name including the terminating zero, so 15 characters fit and
// the 20-letter name ends at O. OXE_OS_Thread_GetName still returns the full name.
TEST(OxeOsThread, LongNamesAreCutForTheKernelOnly) {
  struct Case {
    const char* name;
    const char* kernel;
  };
  const Case cases[] = {
      {"VARN_Process", "VARN_Process"},
      {"ABCDEFGHIJKLMNO", "ABCDEFGHIJKLMNO"},
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNO"},
  };
  for (const Case& c : cases) {
    std::string kernel;
    std::string full;
    int32_t result = -2;
    std::thread([&] {
      result = OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), c.name);
      full = OXE_OS_Thread_GetName();
      long tid = syscall(SYS_gettid);
      // Read by the thread itself, since its entry under /proc disappears when it ends. The kernel
      // adds the newline.
      kernel = oxe_test::ReadFile("/proc/self/task/" + std::to_string(tid) + "/comm");
    }).join();
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(kernel, std::string(c.kernel) + "\n") << c.name;
    EXPECT_EQ(full, c.name);
  }
  EXPECT_EQ(OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), nullptr), -1);
}

TEST(OxeOsFile, OpenNeedsAnExistingDirectory) {
  TempDir dir;
  FILE* ok = OXE_OS_FileOpen(dir.File("a.txt").c_str(), "wb");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(OXE_OS_FilePuts("x", ok), 1);
  EXPECT_EQ(OXE_OS_FileClose(ok), 0);
  EXPECT_EQ(OXE_OS_FileAccessible(dir.File("a.txt").c_str()), 1);
  // A name without a directory part is refused even for writing, so no file appears in the working
  // directory.
  EXPECT_EQ(OXE_OS_FileOpen("bare_name.txt", "wb"), nullptr);
  EXPECT_EQ(OXE_OS_FileOpen(dir.File("missing/a.txt").c_str(), "wb"), nullptr);
  EXPECT_EQ(OXE_OS_FileOpen(nullptr, "wb"), nullptr);
  EXPECT_EQ(OXE_OS_FileRename(dir.File("a.txt").c_str(), dir.File("b.txt").c_str()), 1);
  EXPECT_EQ(OXE_OS_FileRemove(dir.File("b.txt").c_str()), 1);
  EXPECT_EQ(OXE_OS_FileRemove(dir.File("b.txt").c_str()), 0);
  EXPECT_EQ(OXE_OS_FileRemove(nullptr), 0);
  char base[300];
  EXPECT_EQ(OXE_OS_GetCurrentModuleFileName(base, sizeof(base)), 0);
  EXPECT_EQ(OXE_OS_FileAccessible(base), 1);
  // A buffer of one byte cannot hold the path, which gives -1.
  EXPECT_EQ(OXE_OS_GetCurrentModuleFileName(base, 1), -1);
}

// Other bases than 10 and 16 are shown refused with base 8. OXE_OS_Malloc(0) gives null, where the
// C malloc may return a pointer.
TEST(OxeOsString, ConversionsAndBoundedCopies) {
  char buffer[20];
  EXPECT_STREQ(OXE_OS_UIntToStr(4294967295u, buffer, 10), "4294967295");
  EXPECT_STREQ(OXE_OS_UIntToStr(0xBEEFu, buffer, 16), "beef");
  EXPECT_EQ(OXE_OS_UIntToStr(8, buffer, 8), nullptr);
  EXPECT_EQ(OXE_OS_Swap32(0x11223344u), 0x44332211u);
  uint32_t word = 5;
  EXPECT_EQ(OXE_OS_SetValue(&word, 9), 5u);
  EXPECT_EQ(word, 9u);
  EXPECT_EQ(OXE_OS_SetValue(nullptr, 9), 0u);
  EXPECT_LT(OXE_OS_Random(), 0x80000000u);

  EXPECT_EQ(OXE_OS_Malloc(0), nullptr);
  auto* block = static_cast<uint8_t*>(OXE_OS_Calloc(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(block[i], 0);
  }
  OXE_OS_Free(block);

  // Overlapping ranges go through the temporary copy.
  char text[16] = "abcdefgh";
  // Source bytes 0 to 5 and target bytes 2 to 7 share four bytes; a plain forward byte copy would
  // give "abababab". The size passed is the room left behind the offset, 16 - 2 = 14.
  EXPECT_EQ(OXE_memcpy_plc(text + 2, sizeof(text) - 2, text, 6), 0);
  EXPECT_STREQ(text, "ababcdef");
  EXPECT_EQ(OXE_memcpy_plc(text, sizeof(text), text, 0), 0);
  char small[4];
  // A count above the destination size is an error, but a count of zero succeeds even with null
  // pointers, so zero is accepted whatever the pointers are.
  EXPECT_NE(OXE_OS_MemCpy(small, sizeof(small), text, 8), 0) << "count above the destination";
  EXPECT_EQ(OXE_OS_MemCpy(small, sizeof(small), nullptr, 0), 0) << "zero count copies nothing";
  EXPECT_NE(OXE_mmset(small, sizeof(small), 0, 8), 0);
  EXPECT_EQ(OXE_mmset(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(OXE_OS_StrNCpy(small, sizeof(small), "abc", 0), 0);
}

}  // namespace
