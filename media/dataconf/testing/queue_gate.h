// A gate on a session queue's thread for tests: a marker message whose
// handler waits until the test opens the gate, so what the test posts
// behind it stays queued and a queued operation can be observed before it
// runs. One gate at a time per process.
#ifndef MEDIA_DATACONF_TESTING_QUEUE_GATE_H
#define MEDIA_DATACONF_TESTING_QUEUE_GATE_H

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "support/msg/qarn_msg.h"

namespace aux_testing {

class QueueGate {
 public:
  // Posts the marker to `queue` (receiver `recvId`, which the gate takes
  // over) and waits until the queue thread holds it.
  QueueGate(const char* queue, uint32_t recvId) {
    Self() = this;
    QARN_MSG_RegisterMIDByName(queue, recvId, &QueueGate::OnGate);
    const uint8_t marker = 0;
    EXPECT_EQ(QARN_MSG_AsynSend(&marker, 1, queue, 0, queue, recvId, 0, 0), 0u);
    std::unique_lock<std::mutex> hold(lock_);
    EXPECT_TRUE(cv_.wait_for(hold, std::chrono::seconds(10), [this] { return entered_; }));
  }
  // Opens the gate and waits until the handler has let go of it.
  ~QueueGate() {
    Open();
    std::unique_lock<std::mutex> hold(lock_);
    EXPECT_TRUE(cv_.wait_for(hold, std::chrono::seconds(10), [this] { return left_; }));
  }
  QueueGate(const QueueGate&) = delete;
  QueueGate& operator=(const QueueGate&) = delete;
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  static QueueGate*& Self() {
    static QueueGate* self = nullptr;
    return self;
  }
  static void OnGate(MsgBlock*) {
    QueueGate* self = Self();
    std::unique_lock<std::mutex> hold(self->lock_);
    self->entered_ = true;
    self->cv_.notify_all();
    self->cv_.wait_for(hold, std::chrono::seconds(30), [self] { return self->open_; });
    self->left_ = true;
    self->cv_.notify_all();
  }
  std::mutex lock_;
  std::condition_variable cv_;
  bool entered_ = false;
  bool open_ = false;
  bool left_ = false;
};

}  // namespace aux_testing

#endif  // MEDIA_DATACONF_TESTING_QUEUE_GATE_H
