// Notices a stream raises while a lock of this layer is held on the
// raising thread, kept until the lock is released.
//
// The transport answers some calls synchronously with notices for the media
// layer (a bit rate after a bandwidth change, statistics after a received
// report, a stream type read from a packet's padding). When the call was
// made under a stream's or a connection's lock, the notice must not reach
// the media layer before that lock is released: its handler takes the
// media object's lock, which the media layer also holds when it calls in.
// The caller opens a hold for the stream around the locked call and
// delivers it after releasing the lock; notices raised on other threads,
// or with no hold open, go out at once.
#ifndef TRANSPORT_LUMORA_LMR_NOTICE_HOLD_H
#define TRANSPORT_LUMORA_LMR_NOTICE_HOLD_H

#include <cstdint>

namespace Lumora {

// Notices one hold keeps; more are dropped (and the stream logs it).
constexpr uint32_t kHeldNoticesMax = 16;

// `Stream` provides Tell(const Notice&), called by Deliver.
template <typename Stream, typename Notice>
class LmrNoticeHold {
 public:
  LmrNoticeHold() = default;
  ~LmrNoticeHold() { Deliver(); }
  LmrNoticeHold(const LmrNoticeHold&) = delete;
  LmrNoticeHold& operator=(const LmrNoticeHold&) = delete;

  // From now on this thread's notices of `stream` are kept.
  void Begin(Stream* stream) {
    stream_ = stream;
    outer_ = Top();
    Top() = this;
  }
  // Hands the kept notices to the stream; call it with no lock held.
  void Deliver() {
    if (stream_ == nullptr) return;
    if (Top() == this) Top() = outer_;
    Stream* stream = stream_;
    stream_ = nullptr;
    for (uint32_t i = 0; i < count_; ++i) stream->Tell(notices_[i]);
    count_ = 0;
  }

  // Whether a hold of this thread took `notice` for `stream`; `dropped` is
  // set when the hold was full.
  static bool Keep(const Stream* stream, const Notice& notice, bool* dropped) {
    *dropped = false;
    for (LmrNoticeHold* hold = Top(); hold != nullptr; hold = hold->outer_) {
      if (hold->stream_ != stream) continue;
      if (hold->count_ < kHeldNoticesMax) {
        hold->notices_[hold->count_++] = notice;
      } else {
        *dropped = true;
      }
      return true;
    }
    return false;
  }

 private:
  // The innermost hold of this thread.
  static LmrNoticeHold*& Top() {
    static thread_local LmrNoticeHold* top = nullptr;
    return top;
  }

  Stream* stream_ = nullptr;
  LmrNoticeHold* outer_ = nullptr;
  uint32_t count_ = 0;
  Notice notices_[kHeldNoticesMax];
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_NOTICE_HOLD_H
