// Test stand-ins for the engine's neighbours and for the wait of
// "VARN_Process", so tests drive the run loop step by step on virtual time.
//
// FakeNeighbours installs an OXE_EngineLinks table whose entries record what
// the run loop asks of the mixer, the device layer, the streams and the
// transport. StepWaiter replaces the process thread's wait: each Step() lets
// the thread run exactly one round of passes and returns when it waits again.
#ifndef AUDIO_ENGINE_TESTING_OXE_ENGINE_FAKES_H
#define AUDIO_ENGINE_TESTING_OXE_ENGINE_FAKES_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "support/testing/alloc_counter.h"

namespace oxe_test {

// Records of the calls the run loop makes; the fake stream and transport
// handles are the channel id plus one.
struct FakeNeighbours {
  std::mutex lock;
  std::condition_variable changed;
  // Behaviour.
  std::atomic<int32_t> mixResult{0};
  std::atomic<int32_t> captureRunning{1};
  std::atomic<int32_t> interrupted{0};
  // When set, the send stream prepares one frame per frame it is given and
  // accepts it for encoding.
  std::atomic<bool> encodeFrames{false};
  // Observations.
  std::atomic<int32_t> mixCalls{0};
  std::atomic<int32_t> restarts{0};
  std::atomic<int32_t> stallNotifies{0};
  std::atomic<int32_t> stallErrors{0};  // 0x2028
  std::atomic<int32_t> restartLimitErrors{0};  // 0x2027
  std::vector<uint32_t> preparedChannels;  // guarded by lock
  std::vector<uint32_t> sentChannels;      // guarded by lock
  std::vector<int32_t> sendDelays;         // guarded by lock
  std::vector<uint8_t> muteMarks;          // guarded by lock
  std::vector<int32_t> frameStamps;        // guarded by lock

  OXE_EngineLinks links;

  static FakeNeighbours*& Current() {
    static FakeNeighbours* current = nullptr;
    return current;
  }

  FakeNeighbours() {
    links = *OXE_EngineLinks_Default();
    links.pfnConferenceGetHandle = [](void** handle) -> int32_t {
      static int mixer;
      *handle = &mixer;
      return 0;
    };
    links.pfnConfGetUpMixOutput = [](int16_t** data, int32_t* rate) -> int32_t {
      static int16_t samples[160];
      *data = samples;
      *rate = 16000;
      return 0;
    };
    links.pfnConfChannelMixOutput = [](OXE_AudioFrame*) -> int32_t {
      ++Current()->mixCalls;
      return Current()->mixResult.load();
    };
    // The chain's output: 10 ms at the 16 kHz processing rate.
    links.pfnAudioVQEUp = [](OXE_AudioFrame* in, OXE_AudioFrame* out) {
      out->iSampleRate = 16000;
      out->iBitsPerSample = 16;
      out->iChannels = 1;
      out->iLength = 320;
      out->iTimeStamp = in->iTimeStamp;
      out->iFrameStamp = in->iFrameStamp;
    };
    links.pfnConfUpGetFrame = [](uint32_t, OXE_AudioFrame*) -> int32_t { return 0; };
    links.pfnAudDevIsRunning = [](int32_t) -> int32_t { return Current()->captureRunning.load(); };
    links.pfnAudDevRestartDevice = [](int32_t) { ++Current()->restarts; };
    links.pfnIosIsInterrupted = []() -> int32_t { return Current()->interrupted.load(); };
    links.pfnNotify = [](int32_t id, void*) {
      if (id == OXE_NOTIFY_CAPTURE_STALL) {
        ++Current()->stallNotifies;
      }
    };
    links.pfnDeviceNotifySetErrCode = [](int32_t, int32_t code) {
      if (code == OXE_DEVERR_CAPTURE_STALL) {
        ++Current()->stallErrors;
      } else if (code == OXE_DEVERR_RESTART_LIMIT) {
        ++Current()->restartLimitErrors;
      }
    };
    // The fake pairs are tokens, not streams: the monitor must not read a
    // sender identity from them.
    links.pfnVqmStoreUserInfo = [](uint32_t, void*) {};
    links.pfnStreamCreate = [](void** pair, uint32_t channel) -> int32_t {
      *pair = reinterpret_cast<void*>(static_cast<uintptr_t>(channel) + 1);
      return 0;
    };
    links.pfnStreamSendRecordCallBackProc = [](void* pair, OXE_AudioFrame* frame,
                                               OXE_AudioFrame* frames, int32_t* count,
                                               int32_t) -> int32_t {
      FakeNeighbours* self = Current();
      std::lock_guard<std::mutex> hold(self->lock);
      if (self->preparedChannels.size() < self->preparedChannels.capacity()) {
        self->preparedChannels.push_back(
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pair) - 1));
      }
      if (self->encodeFrames.load()) {
        frames[0] = *frame;
        *count = 1;
        return 0;
      }
      *count = 0;
      return OXE_STREAM_ERR_NOTHING_TO_ENCODE;
    };
    links.pfnStreamPutFrame = [](void*, OXE_AudioFrame* frame) -> int32_t {
      FakeNeighbours* self = Current();
      std::lock_guard<std::mutex> hold(self->lock);
      if (self->frameStamps.size() < self->frameStamps.capacity()) {
        self->frameStamps.push_back(frame->iFrameStamp);
      }
      return 0;
    };
    links.pfnStreamSetMuteMark = [](void*, uint8_t mark) {
      FakeNeighbours* self = Current();
      std::lock_guard<std::mutex> hold(self->lock);
      if (self->muteMarks.size() < self->muteMarks.capacity()) {
        self->muteMarks.push_back(mark);
      }
    };
    links.pfnStreamGetRtpPacket = [](void*, OXE_PacketPool*) -> int32_t { return 0; };
    // The pair above is a tag, not a record: the real stream pair must never see it.
    links.pfnStreamFree = [](void*) {};
    links.pfnStreamResetSend = [](void*) {};
    links.pfnStreamSetComplexityMode = [](void*, int32_t) -> int32_t { return 0; };
    links.pfnStreamSetShareMusic = [](void*, int32_t, int32_t*) -> int32_t { return 0; };
    links.pfnTransportCreate = [](void** transport, uint32_t channel, OXE_PacketPool*) -> int32_t {
      *transport = reinterpret_cast<void*>(static_cast<uintptr_t>(channel) + 1);
      return 0;
    };
    // The handle above is a tag, not a record: the real transport must never see it.
    links.pfnTransportFree = [](void*) {};
    links.pfnTransportStartSend = [](void*) -> int32_t { return 0; };
    links.pfnTransportDataSend = [](void* transport, OXE_EncodedFrame* frame) -> int32_t {
      FakeNeighbours* self = Current();
      // The packet stays readable for the whole callback.
      volatile uint8_t first = frame->pstPacket->aucData[0];
      (void)first;
      std::lock_guard<std::mutex> hold(self->lock);
      self->sentChannels.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(transport) - 1));
      self->changed.notify_all();
      return 0;
    };
    links.pfnVqmUpdateSendStat = [](uint32_t, int32_t delay) {
      FakeNeighbours* self = Current();
      std::lock_guard<std::mutex> hold(self->lock);
      self->sendDelays.push_back(delay);
      self->changed.notify_all();
    };
    preparedChannels.reserve(1024);
    muteMarks.reserve(1024);
    frameStamps.reserve(1024);
    Current() = this;
    OXE_EngineLinks_Set(&links);
  }
  ~FakeNeighbours() {
    OXE_EngineLinks_Set(nullptr);
    Current() = nullptr;
  }
  FakeNeighbours(const FakeNeighbours&) = delete;
  FakeNeighbours& operator=(const FakeNeighbours&) = delete;

  std::vector<uint32_t> Prepared() {
    std::lock_guard<std::mutex> hold(lock);
    return preparedChannels;
  }
  std::vector<uint32_t> Sent() {
    std::lock_guard<std::mutex> hold(lock);
    return sentChannels;
  }
  std::vector<uint8_t> MuteMarks() {
    std::lock_guard<std::mutex> hold(lock);
    return muteMarks;
  }
  std::vector<int32_t> FrameStamps() {
    std::lock_guard<std::mutex> hold(lock);
    return frameStamps;
  }
  std::vector<int32_t> Delays() {
    std::lock_guard<std::mutex> hold(lock);
    return sendDelays;
  }
  bool WaitSent(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20),
                            [&] { return sentChannels.size() >= count; });
  }
  // The send thread reports a packet's delay after it handed the packet on.
  bool WaitDelays(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20),
                            [&] { return sendDelays.size() >= count; });
  }
};

// Replaces the wait of "VARN_Process". Install before the first channel is
// created; call Release() before the last one is deleted.
class StepWaiter {
 public:
  StepWaiter() { OXE_EngineRun_SetProcessWait(&StepWaiter::Wait, this); }
  ~StepWaiter() {
    Release();
    OXE_EngineRun_SetProcessWait(nullptr, nullptr);
  }
  StepWaiter(const StepWaiter&) = delete;
  StepWaiter& operator=(const StepWaiter&) = delete;

  // Lets the thread run one round of passes; `timedOut` makes the round a
  // capture time-out. Returns when the thread waits again (false if it never
  // did within a generous deadline).
  bool Step(bool timedOut) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!changed_.wait_for(hold, std::chrono::seconds(20), [&] { return waiting_; })) {
      return false;
    }
    uint64_t rounds = rounds_;
    go_ = true;
    timedOut_ = timedOut;
    changed_.notify_all();
    return changed_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return rounds_ > rounds && waiting_; });
  }

  // Counts the allocations the process thread makes during the next Step().
  void CountAllocationsOfNextRound() { countNext_ = true; }
  size_t allocations() const { return allocations_.load(); }

  // From now on the thread waits as it normally does.
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static int32_t Wait(void* user, OXE_OS_Event* event, uint32_t timeoutMs) {
    auto* self = static_cast<StepWaiter*>(user);
    std::unique_lock<std::mutex> hold(self->lock_);
    if (self->scope_.has_value()) {
      self->allocations_.store(self->scope_->Count());
      self->scope_.reset();
    }
    ++self->rounds_;
    self->waiting_ = true;
    self->changed_.notify_all();
    self->changed_.wait(hold, [&] { return self->go_ || self->released_; });
    self->waiting_ = false;
    if (self->go_) {
      self->go_ = false;
      if (self->countNext_) {
        self->countNext_ = false;
        self->scope_.emplace();
      }
      return self->timedOut_ ? 1 : 0;
    }
    hold.unlock();
    uint32_t state = 0;
    return OXE_OS_Event_TimedWait(event, &state, 0, timeoutMs) == 1 ? 1 : 0;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool go_ = false;
  bool timedOut_ = false;
  bool released_ = false;
  bool countNext_ = false;
  uint64_t rounds_ = 0;
  std::optional<rtc_testing::AllocScope> scope_;
  std::atomic<size_t> allocations_{0};
};

}  // namespace oxe_test

#endif  // AUDIO_ENGINE_TESTING_OXE_ENGINE_FAKES_H
