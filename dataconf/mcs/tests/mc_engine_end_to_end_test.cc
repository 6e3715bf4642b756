// A detached engine and an attached engine beaten by a "MAIN" thread carry
// messages and timers posted from four threads: every message arrives once,
// on its engine's thread, every timer fires once, every actor dies once.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <vector>

#include "dataconf/mcs/mc_server_engine.h"
#include "dataconf/mcs/mc_thread.h"
#include "support/testing/wait_until.h"

namespace mc_engine_end_to_end_test {

// Both totals must divide evenly by the poster count, and messages per poster by timers per
// poster: 100000 / 4 = 25000, 10000 / 4 = 2500, 25000 / 2500 = 10. With a remainder, some indexes
// would never be posted and the wait for every destruction would time out.
constexpr uint32_t kPosters = 4;
constexpr uint32_t kMessages = 100000;
constexpr uint32_t kTimers = 10000;
constexpr uint32_t kLongPatienceMs = 120000;

struct Shared {
  std::atomic<pthread_t> engine_thread[2];
  // One counter per delivery, zeroed by the trailing parentheses. Messages use slots 0 to 99999
  // and timers use 100000 to 109999, so the two kinds never share a slot.
  std::unique_ptr<std::atomic<uint8_t>[]> seen{new std::atomic<uint8_t>[kMessages + kTimers]()};
  std::atomic<uint32_t> wrong_thread{0};
  std::atomic<uint32_t> destroyed{0};
  std::atomic<uint32_t> done{0};
};

// Learns which thread runs an engine's callbacks by being delivered there and storing that
// thread's id. Workers compare against the stored value, so a probe must have arrived on both
// engines before the first worker is posted.
class Probe : public MC_Object {
 public:
  Probe(Shared* shared, int engine) : shared_(shared), engine_(engine) {}
  void on_post_message(uint32_t, void*) override { shared_->engine_thread[engine_].store(pthread_self()); }

 private:
  Shared* shared_;
  int engine_;
};

// Carries one index, which comes back either as a message type or as a timer tag. The protected
// destructor leaves release_reference as the way to end it, so a counted destruction means that
// every hold was dropped.
class Worker : public MC_Object {
 public:
  Worker(Shared* shared, int engine, uint32_t index) : shared_(shared), engine_(engine), index_(index) {}
  void on_post_message(uint32_t msg_type, void*) override { Arrive(msg_type); }
  void on_schedule(uint32_t, uint64_t tag, uint32_t cnt) override {
    Arrive(static_cast<uint32_t>(tag));
    // This release can destroy the worker, so it must stay the last statement. Arrive runs before
    // it because it still needs shared_ and index_.
    if (cnt == 0) release_reference();  // the hold taken for this timer
  }

 protected:
  ~Worker() override { shared_->destroyed.fetch_add(1); }

 private:
  void Arrive(uint32_t index) {
    // A delivery that reaches the right thread with another worker's index also counts as
    // wrong_thread, so the one counter covers both kinds of misrouting.
    if (index != index_ || !pthread_equal(pthread_self(), shared_->engine_thread[engine_].load())) {
      shared_->wrong_thread.fetch_add(1);
    }
    // Counts under the delivered index and not index_, so a swapped delivery leaves one slot at 0
    // and another at 2.
    shared_->seen[index].fetch_add(1);
    shared_->done.fetch_add(1);
  }
  Shared* shared_;
  int engine_;
  uint32_t index_;
};

// The attached engine is driven by this thread: each heartbeat call gives it a turn until a stop
// is requested. The engine pointer is borrowed, so the thread has to be stopped before the engine
// is deleted.
class MainThread : public MC_Thread {
 public:
  explicit MainThread(MC_Attached_Server_Engine* engine) : engine_(engine) { SetThreadName("MAIN"); }

 protected:
  void thread_run() override {
    while (!is_stop_requested()) engine_->heartbeat();
  }

 private:
  MC_Attached_Server_Engine* engine_;
};

struct PosterArgs {
  Shared* shared;
  MC_Server_Engine* engines[2];
  // The poster's number, 0 to 3, and not an index. Poster 2 covers messages 50000 to 74999 and
  // timers 105000 to 107499.
  uint32_t first;
};

void* Post(void* p) {
  PosterArgs* args = static_cast<PosterArgs*>(p);
  const uint32_t per_poster_messages = kMessages / kPosters;
  const uint32_t per_poster_timers = kTimers / kPosters;
  for (uint32_t i = 0; i < per_poster_messages; ++i) {
    const uint32_t index = args->first * per_poster_messages + i;
    const int engine = static_cast<int>(index % 2);
    Worker* worker = new Worker(args->shared, engine, index);
    args->engines[engine]->post_message(worker, index, nullptr);
    // Drops the creator's reference straight after posting. From here the pending message alone
    // keeps the worker alive, and the worker may already be gone when this line returns.
    worker->release_reference();
    // True at i = 0, 10, 20 and so on, which gives 2500 timers per poster. For poster 1 at i = 30
    // the timer index is 100000 + 2500 + 3 = 102503.
    if (i % (per_poster_messages / per_poster_timers) == 0) {
      const uint32_t timer_index = kMessages + args->first * per_poster_timers +
                                   i / (per_poster_messages / per_poster_timers);
      Worker* timed = new Worker(args->shared, engine, timer_index);
      timed->add_reference();  // released by its own on_schedule
      args->engines[engine]->schedule_timer(timed, 1 + index % 5, timer_index, 1);
      timed->release_reference();
    }
  }
  return nullptr;
}

TEST(McEngineEndToEndTest, FourPostersTwoEnginesEveryDeliveryOnce) {
  Shared shared;
  MC_Detached_Server_EngineEx* detached = new MC_Detached_Server_EngineEx("E2E_RQMX");
  MC_Attached_Server_Engine* attached = new MC_Attached_Server_Engine("E2E_NC");
  detached->set_timeout(5, 1);
  attached->set_timeout(5, 1);
  ASSERT_EQ(detached->init(32), MC_RESULT_OK);
  ASSERT_TRUE(detached->start());
  MainThread main_thread(attached);
  ASSERT_TRUE(main_thread.create());
  // The probes go first and are waited for, because a worker arriving before its engine's thread
  // id is stored would be counted as being on the wrong thread.
  for (int engine = 0; engine < 2; ++engine) {
    Probe* probe = new Probe(&shared, engine);
    MC_Server_Engine* target = engine == 0 ? static_cast<MC_Server_Engine*>(detached) : attached;
    target->post_message(probe, 1, nullptr);
    probe->release_reference();
  }
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    return shared.engine_thread[0].load() != pthread_t{} && shared.engine_thread[1].load() != pthread_t{};
  }));

  PosterArgs args[kPosters];
  pthread_t posters[kPosters];
  for (uint32_t p = 0; p < kPosters; ++p) {
    // Each poster gets its own array element, and the array outlives the threads because they are
    // joined in this same function.
    args[p] = PosterArgs{&shared, {detached, attached}, p};
    ASSERT_EQ(pthread_create(&posters[p], nullptr, &Post, &args[p]), 0);
  }
  for (pthread_t poster : posters) pthread_join(poster, nullptr);
  // Waits for destructions and not for deliveries, since a worker dies only after its last
  // callback has let go. This also proves that the engines kept no stray reference.
  ASSERT_TRUE(rtc_testing::WaitUntil(
      [&] { return shared.destroyed.load() == kMessages + kTimers; }, kLongPatienceMs))
      << "destroyed " << shared.destroyed.load();
  // Both threads end before the engines are deleted, as the MAIN thread would otherwise call
  // heartbeat on a freed engine.
  EXPECT_TRUE(main_thread.stop(rtc_testing::kPatienceMs));
  EXPECT_TRUE(detached->stop(rtc_testing::kPatienceMs));
  delete attached;
  delete detached;

  EXPECT_EQ(shared.done.load(), kMessages + kTimers);
  EXPECT_EQ(shared.wrong_thread.load(), 0u);
  uint32_t not_once = 0;
  // Lost and repeated deliveries are folded into one number, so a broken run reports a single
  // failure and not up to 110000 of them.
  for (uint32_t i = 0; i < kMessages + kTimers; ++i) not_once += shared.seen[i].load() == 1 ? 0 : 1;
  EXPECT_EQ(not_once, 0u);
  EXPECT_EQ(shared.destroyed.load(), kMessages + kTimers);
  EXPECT_FALSE(MC_Svr_Engine_Mgr_Exists());
}

}  // namespace mc_engine_end_to_end_test
