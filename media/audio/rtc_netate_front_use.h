// One use of a stream's network adaptation front from a thread other than
// the one that releases it (a received packet on the application's
// thread, the receive thread's processing).
//
// The use is counted before the front is read, so that a release which has
// taken the front away (exchanged it for null) sees the use and frees the
// front only after it ended; a use that starts after the exchange reads
// null. Two atomic operations a use; a release waits for one packet's
// work at most, never for the releasing thread itself.
#ifndef MEDIA_AUDIO_RTC_NETATE_FRONT_USE_H
#define MEDIA_AUDIO_RTC_NETATE_FRONT_USE_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

template <typename Front>
class NetATEFrontUse {
 public:
  NetATEFrontUse(const std::atomic<Front*>& front, std::atomic<uint32_t>& users) : users_(users) {
    users_.fetch_add(1, std::memory_order_seq_cst);
    front_ = front.load(std::memory_order_seq_cst);
  }
  ~NetATEFrontUse() { users_.fetch_sub(1, std::memory_order_release); }
  NetATEFrontUse(const NetATEFrontUse&) = delete;
  NetATEFrontUse& operator=(const NetATEFrontUse&) = delete;
  Front* get() const { return front_; }

 private:
  std::atomic<uint32_t>& users_;
  Front* front_;
};

// Takes the front away for its release: null when there was none, else the
// front, once no use that read it is still running.
template <typename Front>
Front* TakeNetATEFrontForRelease(std::atomic<Front*>& front, const std::atomic<uint32_t>& users) {
  Front* taken = front.exchange(nullptr, std::memory_order_seq_cst);
  if (taken == nullptr) return nullptr;
  while (users.load(std::memory_order_acquire) != 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return taken;
}

#endif  // MEDIA_AUDIO_RTC_NETATE_FRONT_USE_H
