// Notices a stream of this layer raises while a lock of this layer is held
// on the raising thread, kept until the lock is released
// (support/thread/notice_hold.h).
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

#include "support/thread/notice_hold.h"

namespace Lumora {

// Notices one hold keeps; more are dropped (and the stream logs it).
constexpr uint32_t kHeldNoticesMax = 16;

// `Stream` provides Tell(const Notice&), called by Deliver.
template <typename Stream, typename Notice>
using LmrNoticeHold = rtc_thread::NoticeHold<Stream, Notice, kHeldNoticesMax>;

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_NOTICE_HOLD_H
