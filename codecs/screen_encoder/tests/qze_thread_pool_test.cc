// The encoder's thread pool as the process sees it: its threads carry a
// name of their own, so that a process's time per thread shows the
// encoder's row work as encoding rather than as the work of the thread
// that happened to create the encoder.
#include <pthread.h>

#include <atomic>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/common/qze_common.h"

namespace qze_thread_pool_test {
namespace {

using qze::QZE_CreateThreadPool;
using qze::QZE_DestroyThreadPool;
using qze::QZE_ThreadPool;
using qze::QZE_ThreadPoolPushJob;
using qze::QZE_ThreadPoolWaitAllJobDone;

struct Seen {
  char name[16] = {};
  std::atomic<bool> done{false};
};

void RecordName(void* arg) {
  auto* seen = static_cast<Seen*>(arg);
  pthread_getname_np(pthread_self(), seen->name, sizeof(seen->name));
  seen->done = true;
}

TEST(QzeThreadPoolTest, WorkersCarryTheEncodersName) {
  QZE_ThreadPool* pool = QZE_CreateThreadPool(2);
  ASSERT_NE(pool, nullptr);
  Seen seen;
  ASSERT_EQ(QZE_ThreadPoolPushJob(pool, RecordName, &seen), 0);
  QZE_ThreadPoolWaitAllJobDone(pool);
  QZE_DestroyThreadPool(pool);
  ASSERT_TRUE(seen.done.load());
  EXPECT_STREQ(seen.name, "H265EncWorker");
}

}  // namespace
}  // namespace qze_thread_pool_test
