// Two threads that race each other round by round, for stress tests of
// wake-ups against time-outs: each round's two steps are let go at once.
#ifndef PLATFORM_TESTING_LOCK_STEP_H
#define PLATFORM_TESTING_LOCK_STEP_H

#include <atomic>
#include <chrono>
#include <thread>

namespace platform_testing {

// Runs first(k) on one thread and second(k) on another for k = 0 to
// rounds - 1: each thread announces its round and starts it once the other
// has reached it too. A thread whose partner has not reached a round
// within patienceMs of its own arrival there stops. The bound is a round's,
// not the run's: on busy cores under a sanitizer thousands of rounds take
// longer than any fixed total, while a partner that is lost never comes.
// Answers whether every round ran.
template <typename First, typename Second>
bool RunInLockStep(int rounds, int patienceMs, First first, Second second) {
  std::atomic<int> firstAt{-1};
  std::atomic<int> secondAt{-1};
  auto meet = [patienceMs](std::atomic<int>& mine, const std::atomic<int>& other, int round) {
    mine.store(round);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    while (other.load() < round) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      std::this_thread::yield();
    }
    return true;
  };
  std::atomic<bool> complete{true};
  auto run = [&](std::atomic<int>& mine, const std::atomic<int>& other, auto& step) {
    int k = 0;
    for (; k < rounds && meet(mine, other, k); ++k) step(k);
    if (k < rounds) complete.store(false);
    mine.store(rounds);
  };
  std::thread one([&] { run(firstAt, secondAt, first); });
  std::thread two([&] { run(secondAt, firstAt, second); });
  one.join();
  two.join();
  return complete.load();
}

}  // namespace platform_testing

#endif  // PLATFORM_TESTING_LOCK_STEP_H
