// Holding a media queue's thread: QueueBlocker parks the queue's thread in a
// handler until Open(), so a test can post messages behind it and look at
// what the poster saw before any of them runs. QueueRunner runs a body on
// the queue's thread and waits for it (with a generous bound). One of each serves a test at a time
// (their handlers are plain functions over process-wide state).
#ifndef MEDIA_TESTING_MEDIA_QUEUE_BLOCKER_H
#define MEDIA_TESTING_MEDIA_QUEUE_BLOCKER_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

#include "media/session/media_msg.h"
#include "media/testing/media_test_support.h"
#include "support/msg/qarn_msg.h"

namespace media_testing {

class QueueBlocker {
 public:
  // Registers the blocking handler on the queue under recvId.
  static void Register(const char* queue, uint32_t recvId) {
    ASSERT_EQ(QARN_MSG_RegisterMIDByName(queue, recvId, Handler), 0u);
  }
  // Posts the blocking message and returns once the queue's thread is in it.
  static void Block(const char* queue, uint32_t recvId) {
    State& s = Get();
    {
      std::lock_guard<std::mutex> hold(s.lock);
      s.open = false;
      s.entered = false;
    }
    ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(1, 0, 0, 0, 0, nullptr, 0, queue, 0, queue, recvId, kMediaMsgSpare), 0);
    std::unique_lock<std::mutex> hold(s.lock);
    s.cv.wait(hold, [&s] { return s.entered; });
  }
  // Lets the queue's thread go on.
  static void Open() {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    s.open = true;
    s.cv.notify_all();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
  };
  static State& Get() {
    static State state;
    return state;
  }
  static void Handler(MsgBlock*) {
    State& s = Get();
    std::unique_lock<std::mutex> hold(s.lock);
    s.entered = true;
    s.cv.notify_all();
    s.cv.wait(hold, [&s] { return s.open; });
  }
};

class QueueRunner {
 public:
  static void Register(const char* queue, uint32_t recvId) {
    ASSERT_EQ(QARN_MSG_RegisterMIDByName(queue, recvId, Handler), 0u);
  }
  // Runs body on the queue's thread, then waits until what it posted was
  // handled. Nothing else is posted while the body runs, so what the body
  // sees of the queue (its size, say) is not disturbed by the runner.
  static void Run(const char* queue, uint32_t recvId, std::function<void()> body) {
    State& s = Get();
    {
      std::lock_guard<std::mutex> hold(s.lock);
      s.body = std::move(body);
      s.done = false;
    }
    ASSERT_EQ(g_MediaMsg.MediaMsgAsynSend(1, 0, 0, 0, 0, nullptr, 0, queue, 0, queue, recvId, kMediaMsgSpare), 0);
    std::unique_lock<std::mutex> hold(s.lock);
    ASSERT_TRUE(s.cv.wait_for(hold, std::chrono::seconds(30), [&s] { return s.done; }))
        << "the queue's thread did not run the body";
    hold.unlock();
    ASSERT_TRUE(DrainQueue(queue));
  }
  static void Clear() {
    State& s = Get();
    std::lock_guard<std::mutex> hold(s.lock);
    s.body = nullptr;
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable cv;
    std::function<void()> body;
    bool done = false;
  };
  static State& Get() {
    static State state;
    return state;
  }
  static void Handler(MsgBlock*) {
    State& s = Get();
    std::function<void()> body;
    {
      std::lock_guard<std::mutex> hold(s.lock);
      body = s.body;
    }
    if (body) {
      body();
    }
    std::lock_guard<std::mutex> hold(s.lock);
    s.done = true;
    s.cv.notify_all();
  }
};

}  // namespace media_testing

#endif  // MEDIA_TESTING_MEDIA_QUEUE_BLOCKER_H
