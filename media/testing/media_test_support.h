// Test helpers of the media layer: a capture of the "qel_media" log, a fake
// audio engine table that counts its calls, and a fake stream manager that
// records what the session audio object hands it.
#ifndef MEDIA_TESTING_MEDIA_TEST_SUPPORT_H
#define MEDIA_TESTING_MEDIA_TEST_SUPPORT_H

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "media/audio/rtc_audio_engine_port.h"
#include "media/audio/rtc_audio_stream_port.h"
#include "media/common/media_log.h"
#include "support/msg/qarn_msg.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"

namespace media_testing {

// Opens "qel_media" in a private directory for the scope; Text() flushes and
// reads what was written.
class LogCapture {
 public:
  // The log is set up through free functions, not per object, so any earlier set-up is ended first
  // and the new one then points at this capture's directory. The destructor leaves the log shut
  // down; it does not bring back what was there before.
  LogCapture() : dir_("media_log") {
    MediaLog_UnInit();
    MediaLog_Init(kLogDebug, 4096, dir_.dir().c_str());
  }
  // The body runs before dir_ is destroyed, so the log is shut down while its directory still
  // exists.
  ~LogCapture() { MediaLog_UnInit(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() {
    LogFlushForTest(5000);
    return rtc_testing::ReadFile(dir_.File("qel_media.txt"));
  }
  bool Contains(const std::string& line) { return Text().find(line) != std::string::npos; }
  // Counts matches anywhere in the text, not whole lines.
  size_t Count(const std::string& line) {
    const std::string text = Text();
    size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  rtc_testing::TempDir dir_;
};

// Waits until `done()` holds, polling; false after `timeoutMs`. For results
// that another thread produces; never a measure of speed. The media tests'
// name for the one helper in support/testing.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  // timeoutMs must not be negative: the cast would turn -1 into 4294967295 ms.
  return rtc_testing::WaitUntil(done, static_cast<uint32_t>(timeoutMs));
}

// Waits until every message posted to `queue` before this call was handled:
// posts a marker behind them to a receiver id of the helper's own.
inline bool DrainQueue(const char* queue) {
  // Static because the handler below captures nothing, as a plain function pointer requires, and
  // must still reach them. They serve every queue, and handled only grows.
  static std::mutex lock;
  static std::condition_variable cv;
  static uint64_t handled = 0;
  constexpr uint32_t kDrainRecvId = 99;
  QARN_MSG_RegisterMIDByName(queue, kDrainRecvId, [](MsgBlock*) {
    std::lock_guard<std::mutex> hold(lock);
    ++handled;
    cv.notify_all();
  });
  uint64_t target = 0;
  {
    std::lock_guard<std::mutex> hold(lock);
    // The target is fixed before the marker is posted, so a marker handled before the wait begins
    // still counts: with handled at 4 the target is 5, and a wait that starts at 5 returns at
    // once.
    target = handled + 1;
  }
  const uint8_t marker = 0;
  // A failed post means no marker will arrive, so the call gives up here instead of waiting out
  // the bound.
  if (QARN_MSG_AsynSend(&marker, 1, queue, 0, queue, kDrainRecvId, 0, 0) != 0) {
    return false;
  }
  std::unique_lock<std::mutex> hold(lock);
  // A handler that stays parked on the queue, as QueueBlocker's does, holds the marker back; the
  // result is then false after 10 seconds.
  return cv.wait_for(hold, std::chrono::seconds(10), [&] { return handled >= target; });
}

// ---- fake engine ----

// Calls counted per entry and the answers each entry gives.
struct FakeEngineState {
  std::atomic<int> init{0}, terminate{0}, setLogStatus{0}, setLogFile{0}, setParam{0}, regKeyLog{0},
      notifyRegister{0}, category{0}, dealInterrupt{0}, nofCodecs{0}, netateProc{0},
      enableEncoding{0}, voiceDetect{0}, openResample{0}, applyResample{0}, closeResample{0};
  std::atomic<int32_t> initResult{0};
  std::atomic<int32_t> nofCodecsResult{0};
  // The -1 here and below tells "never called" apart from a call that passed 0.
  std::atomic<int32_t> lastEncoding{-1};
  std::atomic<int32_t> lastVoiceDetect{-1};
  std::atomic<int32_t> lastLogFileMode{-1};
  std::atomic<uint32_t> lastLogFileSize{0};
  std::atomic<OXE_NetateProcFunc> netateProcFunc{nullptr};
  // Guards lastInit and lastParam, which are whole structs and not atomics; take it to read them
  // while the engine may be in use.
  std::mutex recordLock;
  OXE_InitParams lastInit{};
  RtcAudioEngineLogParam lastParam{};

  // Adds separate atomic loads, so it is no snapshot while calls are running. netateProc and the
  // resample counters are not part of the sum, so a total of 0 says nothing about those entries.
  int TotalCalls() const {
    return init + terminate + setLogStatus + setLogFile + setParam + regKeyLog + notifyRegister +
           category + dealInterrupt + nofCodecs + enableEncoding + voiceDetect;
  }
};

// A single state for the process, because the table's entries are plain functions with no object
// to carry it.
inline FakeEngineState& FakeEngine() {
  static FakeEngineState state;
  return state;
}

// Call it while nothing uses the engine: the fields are cleared one after another, and a call in
// between would leave a mix of old and new values.
inline void ResetFakeEngine() {
  FakeEngineState& s = FakeEngine();
  // Assigning to an atomic yields the plain value, which is what lets these chains compile.
  s.init = s.terminate = s.setLogStatus = s.setLogFile = s.setParam = s.regKeyLog = 0;
  s.notifyRegister = s.category = s.dealInterrupt = s.nofCodecs = s.netateProc = 0;
  s.enableEncoding = s.voiceDetect = s.openResample = s.applyResample = s.closeResample = 0;
  s.initResult = 0;
  s.nofCodecsResult = 0;
  s.lastEncoding = -1;
  s.lastVoiceDetect = -1;
  s.lastLogFileMode = -1;
  s.lastLogFileSize = 0;
  s.netateProcFunc = nullptr;
  std::lock_guard<std::mutex> hold(s.recordLock);
  // Clearing by memset requires both structs to stay plain data.
  memset(&s.lastInit, 0, sizeof(s.lastInit));
  memset(&s.lastParam, 0, sizeof(s.lastParam));
}

// Resamplers of the fake: a plain decimation or repetition by the rates'
// ratio, enough to see the frame bookkeeping.
struct FakeResampler {
  int32_t src;
  int32_t dst;
};

// The table is built once, on first use, and stays valid until the program ends; callers do not
// free it.
inline const RtcAudioEngineOps* FakeEngineOps() {
  static const RtcAudioEngineOps ops = [] {
    RtcAudioEngineOps o = {};
    o.Init = [](const OXE_InitParams* params) {
      FakeEngine().init++;
      if (params != nullptr) {
        std::lock_guard<std::mutex> hold(FakeEngine().recordLock);
        FakeEngine().lastInit = *params;
      }
      // A test sets initResult beforehand to make start-up fail; the call is counted and recorded
      // either way.
      return FakeEngine().initResult.load();
    };
    o.Terminate = [] {
      FakeEngine().terminate++;
      return 0;
    };
    o.SetLogStatus = [](int32_t) {
      FakeEngine().setLogStatus++;
      return 0;
    };
    o.SetLogFile = [](int32_t mode, uint32_t size) {
      FakeEngine().setLogFile++;
      FakeEngine().lastLogFileMode = mode;
      FakeEngine().lastLogFileSize = size;
      return 0;
    };
    // Unlike Init, this reads param unconditionally, so it must not be null.
    o.SetParam = [](const RtcAudioEngineLogParam* param) {
      FakeEngine().setParam++;
      std::lock_guard<std::mutex> hold(FakeEngine().recordLock);
      FakeEngine().lastParam = *param;
      return 0;
    };
    o.RegKeyLogCallback = [](void*, RtcAudioKeyLogFunc) {
      FakeEngine().regKeyLog++;
      return 0;
    };
    o.NotifyCallBackRegister = [](RtcAudioEngineNotifyFunc) {
      FakeEngine().notifyRegister++;
      return 0;
    };
    o.SetCategoryByOXE = [](int32_t) {
      FakeEngine().category++;
      return 0;
    };
    o.SetDealInterruptByOXE = [](int32_t) {
      FakeEngine().dealInterrupt++;
      return 0;
    };
    o.GetNofCodecs = [](int32_t* count) {
      FakeEngine().nofCodecs++;
      *count = 3;
      // The count has been written even when nofCodecsResult is set to a failure.
      return FakeEngine().nofCodecsResult.load();
    };
    o.RegisterNetateProc = [](void*, OXE_NetateProcFunc proc) {
      FakeEngine().netateProc++;
      // Kept so that a test can call the function itself, in the engine's place.
      FakeEngine().netateProcFunc = proc;
      return 0;
    };
    o.EnableEncoding = [](int32_t on) {
      FakeEngine().enableEncoding++;
      FakeEngine().lastEncoding = on;
      return 0;
    };
    o.EnableVoiceDetect = [](int32_t on) {
      FakeEngine().voiceDetect++;
      FakeEngine().lastVoiceDetect = on;
      return 0;
    };
    o.OpenResample = [](int32_t src, int32_t dst, void** handle) {
      FakeEngine().openResample++;
      *handle = new FakeResampler{src, dst};
      return 0;
    };
    // The fake resampler carries nothing from one frame to the next, so there is nothing to reset,
    // and the call is not counted.
    o.ReinitResample = [](void*) { return 0; };
    o.ApplyResample = [](const int16_t* in, int16_t* out, void* handle) {
      FakeEngine().applyResample++;
      const FakeResampler* r = static_cast<const FakeResampler*>(handle);
      // One call produces 10 ms of sound: 160 samples at 16000 Hz. The input must hold the same 10
      // ms at the source rate.
      const int32_t outSamples = r->dst / 100;
      for (int32_t i = 0; i < outSamples; ++i) {
        // From 48000 to 16000 this takes in[0], in[3], in[6] and so on up to in[477] of 480; from
        // 8000 to 16000 the index is i / 2, so each input sample appears twice.
        out[i] = in[static_cast<int64_t>(i) * r->src / r->dst];
      }
      return 0;
    };
    // Frees what OpenResample allocated, so equal open and close counts show that no handle was
    // leaked.
    o.CloseResample = [](void* handle) {
      FakeEngine().closeResample++;
      delete static_cast<FakeResampler*>(handle);
      return 0;
    };
    // Stays null: a call through this entry without a check would crash.
    o.RegCodecEntry = nullptr;
    return o;
  }();
  return &ops;
}

// ---- fake stream manager ----

// What the fake managers saw, across every instance.
struct FakeStreamMgrState {
  std::atomic<int> created{0}, destroyed{0}, opened{0}, updated{0}, closed{0}, interrupted{0},
      resumed{0}, recvPackets{0}, processed{0}, disableRed{0};
  // disableRed as it stood when a manager was destroyed.
  std::atomic<int> disableRedAtDestroy{-1};
  // All bits set means that no packet has arrived yet.
  std::atomic<uint32_t> lastRecvType{0xFFFFFFFF};
  std::atomic<uint32_t> lastRecvLength{0};
  std::atomic<uint32_t> lastUpdateKind{0xFFFFFFFF};
  std::atomic<void*> lastOwner{nullptr};
  std::atomic<RTCAudioSendFunc> sendFunc{nullptr};
  std::atomic<RTCAudioPacketHookFunc> recvHook{nullptr};
  // Zero until a manager is destroyed, then the id of the thread that did it.
  std::atomic<unsigned long> destroyThread{0};
  // Packets of one session may be routed on several threads at once.
  std::mutex recvLock;
  uint8_t lastRecvBytes[1500] = {};
  // The session control's fan-outs.
  std::atomic<int> forcedForwarding{-1}, autoExtract{-1}, captured{0}, rxTxRequests{0};
  std::atomic<RTCAudioDataCallback> beforeEncode{nullptr}, afterEncode{nullptr},
      beforeDecode{nullptr};
};

inline FakeStreamMgrState& FakeStreams() {
  static FakeStreamMgrState state;
  return state;
}

// lastRecvBytes keeps its old content, but lastRecvLength of 0 marks it as stale. Managers still
// alive go on counting, so one destroyed after the reset gives destroyed 1 with created 0.
inline void ResetFakeStreams() {
  FakeStreamMgrState& s = FakeStreams();
  s.created = s.destroyed = s.opened = s.updated = s.closed = 0;
  s.interrupted = s.resumed = s.recvPackets = s.processed = s.disableRed = 0;
  s.disableRedAtDestroy = -1;
  s.lastRecvType = 0xFFFFFFFF;
  s.lastRecvLength = 0;
  s.lastUpdateKind = 0xFFFFFFFF;
  s.lastOwner = nullptr;
  s.sendFunc = nullptr;
  s.recvHook = nullptr;
  s.destroyThread = 0;
  s.forcedForwarding = s.autoExtract = -1;
  s.captured = s.rxTxRequests = 0;
  s.beforeEncode = s.afterEncode = s.beforeDecode = nullptr;
}

// Holds no data of its own, so what it recorded can still be read after the object under test has
// deleted it.
class FakeStreamMgr : public IRTCAudioStreamMgr {
 public:
  FakeStreamMgr() { FakeStreams().created++; }
  ~FakeStreamMgr() override {
    FakeStreams().destroyThread = static_cast<unsigned long>(pthread_self());
    FakeStreams().disableRedAtDestroy = FakeStreams().disableRed.load();
    // Raised last, so a test that waits for this count on another thread finds the two values
    // above already stored.
    FakeStreams().destroyed++;
  }
  int32_t RTCAudioOpenStream(const MEDIA_STREAM_PARAMS*) override {
    FakeStreams().opened++;
    return 0;
  }
  void SetJitterBufferParams(const MEDIA_JB_PARAMS*) override {}
  int32_t RTCAudioUpdateStream(uint32_t, void* owner, int32_t kind, const void*, uint32_t,
                               const RTCAudioStreamCallbacks* callbacks) override {
    FakeStreams().updated++;
    FakeStreams().lastUpdateKind = static_cast<uint32_t>(kind);
    FakeStreams().lastOwner = owner;
    // The function pointers are copied out, so the callbacks struct need not outlive the call; it
    // must not be null.
    FakeStreams().sendFunc = callbacks->pfnSend;
    FakeStreams().recvHook = callbacks->pfnHook;
    return 0;
  }
  void RTCAudioCloseStream() override { FakeStreams().closed++; }
  void InterruptStreams(int32_t) override { FakeStreams().interrupted++; }
  void ResumeStreams(int32_t) override { FakeStreams().resumed++; }
  void SetDisableRed(uint32_t) override { FakeStreams().disableRed++; }
  void RTCAudioSetRecvingRTPDataFlag(int32_t) override {}
  void SetLogPath(const char*) override {}
  void RecvPacket(int32_t pktType, const uint8_t* data, uint32_t length) override {
    FakeStreamMgrState& s = FakeStreams();
    std::lock_guard<std::mutex> hold(s.recvLock);
    // A longer packet leaves the earlier bytes in place but still records its type and length:
    // after one of 1600 bytes, lastRecvLength is 1600 and the bytes belong to an earlier packet.
    if (length <= sizeof(s.lastRecvBytes)) {
      memcpy(s.lastRecvBytes, data, length);
    }
    s.lastRecvType = static_cast<uint32_t>(pktType);
    s.lastRecvLength = length;
    // Counted after the rest is stored, so a test that waits for the count sees this packet's type
    // and length.
    s.recvPackets++;
  }
  void ProcessDownStreams() override { FakeStreams().processed++; }
  void RTCAudioSetDataCallBack(RTCAudioDataCallback beforeEncode, RTCAudioDataCallback afterEncode,
                               RTCAudioDataCallback beforeDecode) override {
    FakeStreams().beforeEncode = beforeEncode;
    FakeStreams().afterEncode = afterEncode;
    FakeStreams().beforeDecode = beforeDecode;
  }
  void EnableForcedForwarding(int32_t on) override { FakeStreams().forcedForwarding = on; }
  void EnableAutoExtractAudioEmb(int32_t on) override { FakeStreams().autoExtract = on; }
  int32_t GetRecvStreamRxTxStat(RTCAudioRxTxRequest* request) override {
    FakeStreams().rxTxRequests++;
    // Tells the caller that no stream entries were filled in.
    request->iCount = 0;
    return 0;
  }
  int32_t RTCAudioCaptureInput(const AUDIO_HOOK_FRAME*) override {
    FakeStreams().captured++;
    return 0;
  }
};

// The caller owns the result. The base class has a virtual destructor, so deleting through the
// interface pointer still reaches the counting one.
inline IRTCAudioStreamMgr* MakeFakeStreamMgr() { return new FakeStreamMgr(); }

// Names of the process's threads as the kernel keeps them (15 bytes).
inline std::string ThreadNames() {
  std::string names;
  // Reads one comm file per thread. The kernel ends each name with a newline, which separates them
  // in the result; search for at most the first 15 characters of a longer name.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    names += rtc_testing::ReadFile(task.path().string() + "/comm");
  }
  return names;
}

}  // namespace media_testing

#endif  // MEDIA_TESTING_MEDIA_TEST_SUPPORT_H
