// Engine callback adapters: the event code and data each operation hands to
// the application's function, the capture-failure reasons and camera ids,
// the packing of decoder and render values, silence without a function, the
// data hook's record and its length taken back, the trace and buffer
// adapters, and the frame dump recorder (one picture per arming, coded dumps
// bounded in time, directories that must not let a dump escape).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/video_engine_errors.h"
#include "video_engine/video_engine/vie_callback_impl.h"

namespace vie_callback_adapters_test {
namespace {

using namespace oxe_engine;

class LineCollector : public TraceCallback {
 public:
  void Print(int, int, char* text, int length, bool) override {
    // Copies exactly length bytes, so the stored line neither relies on a terminator nor depends
    // on the caller's buffer afterwards.
    lines.emplace_back(text, static_cast<size_t>(length));
  }
  // Searches each line collected since the fixture was built, not just the latest. A loop over
  // cases therefore needs a distinct text per case, or an earlier case could satisfy a later
  // check.
  bool Saw(const std::string& needle) const {
    for (const std::string& line : lines) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// What the application's function saw last; the data is decoded by the
// test that knows the event.
struct Seen {
  int calls = 0;
  void* user = nullptr;
  int32_t event = -1;
  void* data = nullptr;
  std::function<void(void*)> inspect;  // reads the data while it is valid
};
// Global because the user argument cannot carry the recorder: the tests compare that argument with
// the address they passed in.
Seen g_seen;

void RecordEvent(void* user, int32_t event, void* data) {
  ++g_seen.calls;
  g_seen.user = user;
  g_seen.event = event;
  g_seen.data = data;
  // Runs inside the call because the data may be valid only that long. Afterwards g_seen.data is
  // good for comparing addresses, not for reading through. An empty inspect must be skipped, since
  // calling an empty std::function throws.
  if (g_seen.inspect) g_seen.inspect(data);
}

class Adapters : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen = Seen();
    ASSERT_NE(TraceImpl::Instance(), nullptr);
    // Lines still pending from earlier work are flushed before the collector is installed, so they
    // cannot satisfy a check in this test.
    TraceImpl::Instance()->DeliverPending();
    Trace::SetLevel(4);
    Trace::SetTraceCallback(&collector_);
  }
  void TearDown() override {
    // The order matters: pending lines are delivered while the collector is still installed, and
    // the callback is removed before collector_ dies with the fixture.
    TraceImpl::Instance()->DeliverPending();
    Trace::SetTraceCallback(nullptr);
    Trace::SetLevel(0);
    // Also drops the inspect function, which holds references to locals of the test body that has
    // just ended.
    g_seen = Seen();
  }
  bool Traced(const std::string& text) {
    // Trace lines can still be pending when the traced call returns, so they are delivered here
    // first; otherwise a line that was written could be missed.
    TraceImpl::Instance()->DeliverPending();
    return collector_.Saw(text);
  }
  LineCollector collector_;
  // Only the addresses of user_ and handle_ matter; the tests compare them with what the
  // application's function receives.
  int user_ = 0;
  int handle_ = 0;
};

TEST_F(Adapters, CaptureFailureReasonsTravelInTheDataArgument) {
  CapFailNotifyImpl adapter(&user_, 3, &RecordEvent);
  struct Case {
    const char* name;
    void (CapFailNotifyImpl::*op)();
    intptr_t reason;
    const char* trace;
  };
  // Each trace text contains its own reason number, so the line of one row cannot pass for that of
  // another. The numbers are not in sequence: 103 is followed by 110, and 109 stands for the
  // unknown error.
  const Case cases[] = {
      {"no permission", &CapFailNotifyImpl::NotifyDeviceNoPermission, 100,
       "NotifyDeviceNoPermission, type:100"},
      {"busy", &CapFailNotifyImpl::NotifyDeviceBusy, 101, "NotifyDeviceBusy, type:101"},
      {"background", &CapFailNotifyImpl::NotifyAppInBackGround, 102, "NotifyAppInBackGround:102"},
      {"open failed", &CapFailNotifyImpl::NotifyOpenCameraFailed, 103,
       "NotifyOpenCameraFailed:103"},
      {"no stream", &CapFailNotifyImpl::NotifyDeviceNoStream, 110, "NotifyDeviceNoStream:110"},
      {"multiple apps", &CapFailNotifyImpl::NotifyMultipleForegroundApp, 104,
       "NotifyMultipleForegroundApp:104"},
      {"disconnected", &CapFailNotifyImpl::NotifyCaptureDeviceDisconnected, 105,
       "NotifyCaptureDeviceDisconnected:105"},
      {"unknown", &CapFailNotifyImpl::NotifyCaptureFailedUnknowError, 109,
       "NotifyCaptureFailedUnknowError:109"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (adapter.*c.op)();
    EXPECT_EQ(g_seen.event, kViEEventCapFail);
    EXPECT_EQ(g_seen.user, &user_);
    // The pointer itself carries the number: for the busy row it has the value 101 and points to
    // nothing. That is why no inspect function is set in this test; reading through the data would
    // crash.
    EXPECT_EQ(reinterpret_cast<intptr_t>(g_seen.data), c.reason)
        << "the reason must be the data argument's value, not a pointer to it";
    EXPECT_TRUE(Traced(c.trace));
  }
  EXPECT_EQ(adapter.CaptureId(), 3);
}

TEST_F(Adapters, CaptureFailureCameraIds) {
  struct Case {
    const char* name;
    size_t id_length;
    bool null_text;
    std::string expect_id;  // "" or the id itself
    const char* trace;
  };
  const std::string id1023(1023, 'c');
  const std::string id2000(2000, 'd');
  // An id of 1023 characters must arrive whole. One of 2000 is dropped entirely, not cut, so the
  // application never works with a shortened id. A null id and an empty one both arrive as the
  // empty string, but a trace is expected only for the null one.
  const Case cases[] = {
      {"short id", 6, false, "cam-01", "NotifyDeviceNoPermission, type:100   cam-01"},
      {"longest id", 1023, false, id1023, nullptr},
      {"id too long", 2000, false, "", "cameraId copy failed!"},
      {"null id", 0, true, "", "_pfnHook or cameraId is null!"},
      {"empty id", 0, false, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each row with a call count of 0 and removes the previous row's inspect function,
    // whose captured locals no longer exist.
    g_seen = Seen();
    std::string text = c.id_length == 6      ? std::string("cam-01")
                       : c.id_length == 1023 ? id1023
                       : c.id_length == 2000 ? id2000
                                             : std::string();
    int32_t reason = -1;
    std::string got;
    bool terminated = false;
    g_seen.inspect = [&](void* data) {
      const auto* record = static_cast<const ViECapFailV2Record*>(data);
      reason = record->reason;
      // The terminator is looked for within the array first, and strnlen is bounded by the same
      // size, so a record without a terminator fails the check instead of being read past its end.
      terminated = memchr(record->cameraId, 0, sizeof(record->cameraId)) != nullptr;
      got.assign(record->cameraId, strnlen(record->cameraId, sizeof(record->cameraId)));
    };
    CapFailV2NotifyImpl adapter(&user_, 1, &RecordEvent);
    // In the null row the text is empty, so the adapter gets a null pointer with length 0; the
    // empty row passes a valid pointer with the same length.
    adapter.NotifyDeviceNoPermission(c.null_text ? nullptr : text.data(),
                                     static_cast<int32_t>(text.size()));
    ASSERT_EQ(g_seen.calls, 1) << "the event is reported even without a usable id";
    EXPECT_EQ(g_seen.event, kViEEventCapFailV2);
    EXPECT_EQ(reason, kCapFailNoPermission);
    EXPECT_TRUE(terminated) << "the camera id must reach the application terminated";
    EXPECT_EQ(got, c.expect_id);
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << c.trace;
    }
  }
  CapFailV2NotifyImpl adapter(&user_, 1, &RecordEvent);
  // The inspect function of the last row still refers to locals of the finished loop; it has to go
  // before the next event is raised.
  g_seen = Seen();
  adapter.NotifyCaptureFailedUnknowError("x", 1);
  EXPECT_EQ(g_seen.event, kViEEventCapFailV2);
  EXPECT_EQ(adapter.SetCaptureId(9), 9);
  EXPECT_EQ(adapter.GetCaptureId(), 9);
  // Without a function the adapter must stay silent even though the id is usable, unlike the null
  // id above, which still raises an event.
  CapFailV2NotifyImpl silent(&user_, 1, nullptr);
  g_seen = Seen();
  silent.NotifyDeviceBusy("x", 1);
  EXPECT_EQ(g_seen.calls, 0);
}

TEST_F(Adapters, DecoderAndRenderValuesArePacked) {
  uint32_t word = 0;
  uint8_t byte = 0;
  ViERenderInfoRecord render;
  {
    g_seen.inspect = [&](void* data) { word = *static_cast<uint32_t*>(data); };
    ViEDecoderSizeChangeImpl adapter(&handle_, &RecordEvent, &user_);
    adapter.DecoderSizeChange(1, 640, 480);
    EXPECT_EQ(g_seen.event, kViEEventDecoderSize);
    // 640 is 0x0280 and 480 is 0x01E0; the second value shifted by 16 gives 0x01E00000, and the
    // sum is 0x01E00280.
    EXPECT_EQ(word, 0x01E00280u) << "size must be first + (second << 16)";
  }
  {
    // The inspect function of the block above stays in force, as the freeze time is also read as
    // one 32-bit word.
    ViEDecoderFreezeImpl adapter(&handle_, &RecordEvent, &user_);
    adapter.DecoderFreeze(1, 1234);
    EXPECT_EQ(g_seen.event, kViEEventDecoderFreeze);
    EXPECT_EQ(word, 1234u);
    EXPECT_TRUE(Traced("start uiFreezeTime:1234"));
  }
  {
    g_seen.inspect = [&](void* data) { byte = *static_cast<uint8_t*>(data); };
    ViEDecoderPtChangeImpl adapter(&handle_, &RecordEvent, &user_);
    adapter.DecoderPtChange(1, 2, 300);
    EXPECT_EQ(g_seen.event, kViEEventDecoderPtChange);
    // 300 is 0x012C, so the low byte 0x2C is 44. The application cannot recover the full value,
    // but the trace below still shows 300.
    EXPECT_EQ(byte, 44) << "the payload type goes as its low byte";
    EXPECT_TRUE(Traced("start codecType:2 payloadType:300"));
  }
  {
    g_seen.inspect = [&](void* data) { render = *static_cast<ViERenderInfoRecord*>(data); };
    RenderRdrInfoChangeImpl adapter(&handle_, &RecordEvent, &user_);
    adapter.RenderRdrInfoChange(1, 1280, 720);
    EXPECT_EQ(g_seen.event, kViEEventRenderInfo);
    // The size is packed as for the decoder, 1280 in the low half and 720 in the high half, but
    // inside a record that also carries the handle as an integer.
    EXPECT_EQ(render.packedSize, 1280u + (720u << 16));
    EXPECT_EQ(render.reserved, 0);
    EXPECT_EQ(render.handle, reinterpret_cast<uintptr_t>(&handle_));
  }
  struct WordCase {
    const char* name;
    std::function<void()> call;
    int32_t event;
    int32_t value;
  };
  int32_t value = 0;
  g_seen.inspect = [&](void* data) { value = *static_cast<int32_t*>(data); };
  RenderFailNotifyImpl fail(&handle_, &RecordEvent, &user_);
  RenderDowngradeNotifyImpl downgrade(&handle_, &RecordEvent, &user_);
  VIEBPAbnormalStatusCBImpl abnormal;
  // These two adapters get their function through a setter, while the render adapters take it in
  // the constructor; the table drives both kinds alike.
  abnormal.SetCallback(&user_, &RecordEvent);
  VieAiAbilityUpdateCBImpl ability;
  ability.SetCallback(&user_, &RecordEvent);
  // The lambdas capture the adapters by reference, so the table must not outlive them. The value
  // -7 shows that the sign survives the trip through the data pointer.
  const WordCase word_cases[] = {
      {"render failure", [&] { fail.RenderFail(-7); }, kViEEventRenderFail, -7},
      {"render downgrade", [&] { downgrade.RenderDowngrade(2); }, kViEEventRenderDowngrade, 2},
      {"abnormal status", [&] { abnormal.OnAbnormalStatus(5); }, kViEEventBgAbnormalStatus, 5},
      {"ai ability", [&] { ability.OnAiAbilityUpdate(3); }, kViEEventAiAbilityUpdate, 3},
  };
  for (const WordCase& c : word_cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(g_seen.event, c.event);
    EXPECT_EQ(g_seen.user, &user_);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(Adapters, HandleAndNullDataEvents) {
  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t event;
    void* data;
  };
  int marker = 0;
  VideoCaptureDeviceChangeImpl device(&user_, &RecordEvent);
  CapFirFrameImpl first(&handle_, &RecordEvent, &user_);
  ViEDecoderIDRRequestImpl idr(&handle_, &RecordEvent, &user_);
  ViEHardDecodeErrorNotifyImpl hard(&handle_, &RecordEvent, &user_);
  ViEUpResampleImpl up(&handle_, &RecordEvent, &user_);
  // Null data is expected where the event says everything by itself. The IDR request and the hard
  // decode error pass the handle instead, and the device change passes on whatever its caller
  // supplied.
  const Case cases[] = {
      {"device change", [&] { device.OnCapDeviceChange(); }, kViEEventCapDeviceChange, nullptr},
      {"device change with data", [&] { device.OnCapDeviceChangeHandle(&marker); },
       kViEEventCapDeviceChange, &marker},
      {"first frame", [&] { first.NotifyCapFirFrame(); }, kViEEventCapFirstFrame, nullptr},
      {"idr request", [&] { idr.DecoderIDRRequest(); }, kViEEventDecoderIdrRequest, &handle_},
      {"hard decode error", [&] { hard.HardDecodeErrorNotify(); }, kViEEventHardDecodeError,
       &handle_},
      {"up resample", [&] { up.UpResample(); }, kViEEventUpResample, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting the count is enough: once exactly one call is seen, the event, data and user
    // fields must come from this row.
    g_seen.calls = 0;
    c.call();
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(g_seen.event, c.event);
    EXPECT_EQ(g_seen.data, c.data);
    EXPECT_EQ(g_seen.user, &user_);
  }
  EXPECT_TRUE(Traced("OnCapDeviceChangeHandle end"));
  EXPECT_TRUE(Traced("NotifyCapFirFrame end"));

  float x = 0, y = 0;
  // Installed only after the table has run, because it reads through the data and several events
  // above pass null. The values 0.25 and 0.75 are exact in binary, so plain equality holds.
  g_seen.inspect = [&](void* data) {
    x = static_cast<ViEExposurePoint*>(data)->x;
    y = static_cast<ViEExposurePoint*>(data)->y;
  };
  CapExposureDidChangedImpl exposure(&handle_, &RecordEvent, &user_);
  exposure.NotifyExposureDidChanged(0.25f, 0.75f);
  EXPECT_EQ(g_seen.event, kViEEventCapExposure);
  EXPECT_EQ(x, 0.25f);
  EXPECT_EQ(y, 0.75f);
}

TEST_F(Adapters, MissingFunctionOrHandleCallsNothing) {
  VideoCaptureDeviceChangeImpl device(&user_, nullptr);
  CapFailNotifyImpl fail(&user_, 0, nullptr);
  CapFirFrameImpl first(&handle_, nullptr, &user_);
  CapExposureDidChangedImpl exposure(&handle_, nullptr, &user_);
  ViEDecoderSizeChangeImpl size(&handle_, nullptr, &user_);
  // The one adapter here that has a function but no handle; the others lack the function. Either
  // gap alone must be enough to keep it silent.
  ViEUpResampleImpl up_without_handle(nullptr, &RecordEvent, &user_);
  RenderFailNotifyImpl render(&handle_, nullptr, &user_);
  VIEBPAbnormalStatusCBImpl abnormal;  // never given a function
  device.OnCapDeviceChange();
  fail.NotifyDeviceBusy();
  first.NotifyCapFirFrame();
  exposure.NotifyExposureDidChanged(1, 1);
  size.DecoderSizeChange(0, 1, 1);
  up_without_handle.UpResample();
  render.RenderFail(1);
  abnormal.OnAbnormalStatus(1);
  EXPECT_EQ(g_seen.calls, 0) << "an adapter without function (or handle) called something";
  EXPECT_TRUE(Traced("NotifyCapFirFrame fail _pfnHook is NULL"));
  EXPECT_TRUE(Traced("NotifyExposureDidChanged fail _pfnHook is NULL"));

  // A setter brings the function in.
  first.SetHook(&user_, &RecordEvent);
  // The count was 0 up to here, so the single call proves that the setter alone made the adapter
  // active.
  first.NotifyCapFirFrame();
  EXPECT_EQ(g_seen.calls, 1);
}

// What a hooked function does, reached through its user value.
struct HookScript {
  std::function<void()> on_call;
  // Atomic because two threads can be inside the function at once in the lock test.
  std::atomic<int> calls{0};
};

void RunHookScript(void* user, int32_t, void*) {
  HookScript* script = static_cast<HookScript*>(user);
  // Counted before the script runs, so on_call sees its own number: the first call reads 1. The
  // lock test relies on this to tell the two callers apart.
  ++script->calls;
  if (script->on_call) script->on_call();
}

// The adapters whose function an API thread may replace while engine
// threads call them, behind one face for the table tests below.
struct HookedAdapters {
  // The hook starts without a function and gets one from the table's setter. It does need a
  // handle, since a data hook without one calls nothing.
  explicit HookedAdapters(void* handle) : data_hook(handle, nullptr, 777, nullptr) {}
  VIEBPAbnormalStatusCBImpl abnormal;
  VieAiAbilityUpdateCBImpl ability;
  DataHookImpl data_hook;
  uint8_t pixels[64] = {};
};

struct HookedCase {
  const char* name;
  void (*set)(HookedAdapters&, void* user, ViEEventFn fn);
  void (*raise)(HookedAdapters&);
};

// Lambdas without captures convert to plain function pointers, so a row needs no state of its own.
// A new row is picked up by both table tests below.
const HookedCase kHookedCases[] = {
    {"background-processing status",
     [](HookedAdapters& a, void* user, ViEEventFn fn) { a.abnormal.SetCallback(user, fn); },
     [](HookedAdapters& a) { a.abnormal.OnAbnormalStatus(3); }},
    {"AI ability",
     [](HookedAdapters& a, void* user, ViEEventFn fn) { a.ability.SetCallback(user, fn); },
     [](HookedAdapters& a) { a.ability.OnAiAbilityUpdate(1); }},
    {"data hook",
     [](HookedAdapters& a, void* user, ViEEventFn fn) { a.data_hook.SetHook(user, fn); },
     [](HookedAdapters& a) {
       DataHookFrame frame;
       frame.data = a.pixels;
       frame.size = sizeof(a.pixels);
       frame.length = sizeof(a.pixels);
       a.data_hook.OutputHookData(frame);
     }},
};

// The application's function takes its own lock while another engine thread,
// holding that lock, raises the same event: a call made under the
// adapter's lock would make each thread wait for the other (here until the
// function gives up its bounded wait for its lock).
TEST_F(Adapters, HookedFunctionTakingItsOwnLockDoesNotBlockAnotherCaller) {
  for (const HookedCase& c : kHookedCases) {
    SCOPED_TRACE(c.name);
    HookedAdapters adapters(&handle_);
    engine_test_waits::BoundedLock app_lock;
    engine_test_waits::Latch entered;
    HookScript script;
    script.on_call = [&]() {
      // Only the first call takes the application's lock. The second call comes from the thread
      // that already holds it and must pass straight through. Opening the latch after this test of
      // the count keeps the second raise from changing the count too early.
      if (script.calls == 1) {
        entered.Open();
        if (app_lock.LockWithin()) app_lock.Unlock();
      }
    };
    c.set(adapters, &script, &RunHookScript);
    engine_test_waits::Latch holding;
    engine_test_waits::Latch second_done;
    std::thread second([&]() {
      // Held until the lambda ends, so the event is raised and second_done is opened while the
      // first caller is still kept waiting for the lock.
      engine_test_waits::BoundedLock::Hold hold(app_lock);
      holding.Open();
      EXPECT_TRUE(entered.Wait());
      c.raise(adapters);
      second_done.Open();
    });
    // The first caller starts only once the lock is surely held; otherwise its function could take
    // the free lock and finish, and the two calls would never overlap.
    ASSERT_TRUE(holding.Wait());
    std::thread first([&]() { c.raise(adapters); });
    EXPECT_TRUE(second_done.Wait()) << "an event waited for another thread's call";
    second.join();
    first.join();
    EXPECT_EQ(script.calls.load(), 2);
  }
}

TEST_F(Adapters, HookedFunctionMayUnhookItselfFromItsCall) {
  for (const HookedCase& c : kHookedCases) {
    SCOPED_TRACE(c.name);
    HookedAdapters adapters(&handle_);
    HookScript script;
    // The setter runs inside the very call it would have to wait for. If it waited for that call
    // too, it would never return.
    script.on_call = [&]() { c.set(adapters, nullptr, nullptr); };
    c.set(adapters, &script, &RunHookScript);
    c.raise(adapters);
    // The second raise finds no function, so the count stays at 1.
    c.raise(adapters);
    EXPECT_EQ(script.calls.load(), 1) << "called after it unhooked itself";
  }
}

// Replacing the function from an API thread returns only once the call in
// flight on the engine thread has returned: the application frees its user
// data right after.
TEST(ViEHookSlotTest, ReplacementWaitsForTheCallInFlight) {
  engine_test_waits::Latch entered;
  engine_test_waits::Latch finish;
  std::atomic<bool> replaced{false};
  std::atomic<bool> replaced_during_call{false};
  HookScript script;
  script.on_call = [&]() {
    entered.Open();
    // Keeps the call in flight until the test has seen what the setter does.
    EXPECT_TRUE(finish.Wait());
    if (replaced.load()) replaced_during_call = true;
  };
  ViEHookSlot slot(&script, &RunHookScript);
  std::thread engine([&]() { slot.Call(1, nullptr); });
  // The setter must start while the call is inside the function; started earlier, it could remove
  // the function before it was ever called.
  ASSERT_TRUE(entered.Wait());
  std::thread api([&]() {
    slot.Set(nullptr, nullptr);
    replaced = true;
  });
  // Waits until the setter is known to be waiting, or has already returned, which is the failure
  // looked for. Opening finish without this could let the call end before the setter began, and
  // the test would pass without proving anything.
  EXPECT_TRUE(engine_test_waits::WaitUntil(
      [&]() { return slot.SettersWaitingForTesting() == 1 || replaced.load(); }));
  finish.Open();
  api.join();
  engine.join();
  EXPECT_FALSE(replaced_during_call.load()) << "the setter returned during the call";
  // Call reports whether a function was there to be called, so false together with a count of 1
  // shows that the slot is empty.
  EXPECT_FALSE(slot.Call(1, nullptr)) << "the removed function was called";
  EXPECT_EQ(script.calls.load(), 1);
}

void* GiveBuffer(void* user, uint32_t size) {
  // Hands out the user pointer itself as the buffer, up to its 64 bytes, so the test can recognise
  // it by address; 65 gives null.
  return size <= 64 ? user : nullptr;
}

struct TraceSeen {
  int calls = 0;
  int trace_type = 0, level = 0, flag = -1;
  std::string text;
} g_trace;

void RecordTrace(int32_t a, int32_t b, int32_t c, int32_t type, int32_t level, int32_t flag,
                 const char* text) {
  // The bitwise or is 0 only if all three values are 0.
  EXPECT_EQ(a | b | c, 0) << "the first three trace arguments are always 0";
  ++g_trace.calls;
  g_trace.trace_type = type;
  g_trace.level = level;
  g_trace.flag = flag;
  g_trace.text = text;
}

TEST_F(Adapters, BufferTraceAndStorageAdapters) {
  uint8_t buffer[64];
  GetBufPtrCallbackImpl buffers(buffer, &GiveBuffer);
  EXPECT_EQ(buffers.GetBufPtr(64), buffer);
  EXPECT_EQ(buffers.GetBufPtr(65), nullptr);
  GetBufPtrCallbackImpl no_buffers(buffer, nullptr);
  EXPECT_EQ(no_buffers.GetBufPtr(1), nullptr);
  EXPECT_TRUE(Traced("_pfnGetBufPtrCallback is NULL"));

  g_trace = TraceSeen();
  TraceCallbackImpl trace(&RecordTrace);
  char line[] = "hello world";
  trace.Print(4, 2, line, 5, true);
  EXPECT_EQ(g_trace.calls, 1);
  // RecordTrace gets no length and reads up to the terminator, so the adapter has to pass a text
  // that ends after 5 characters, not the caller's line.
  EXPECT_EQ(g_trace.text, "hello") << "the text must be cut at its length";
  EXPECT_EQ(g_trace.trace_type, 4);
  EXPECT_EQ(g_trace.level, 2);
  EXPECT_EQ(g_trace.flag, 1);
  trace.Print(4, 2, nullptr, 5, true);
  trace.Print(4, 2, line, -1, true);
  EXPECT_EQ(g_trace.calls, 1) << "a null text or negative length must call nothing";

  EXPECT_EQ(SetStorageCallback(&user_, &RecordEvent), kViEOk);
  void* user = nullptr;
  ViEEventFn fn = nullptr;
  GetStorageCallback(&user, &fn);
  EXPECT_EQ(user, &user_);
  EXPECT_EQ(fn, &RecordEvent);
  // The storage callback is process-wide and would otherwise keep pointing at user_ after the
  // fixture is gone.
  SetStorageCallback(nullptr, nullptr);
}

// --- Data hook ---------------------------------------------------------------

TEST_F(Adapters, DataHookBuildsTheApplicationRecord) {
  uint8_t picture[96] = {};
  ViEHookRecord seen;
  uint32_t shorten_to = 0;
  g_seen.inspect = [&](void* data) {
    auto* record = static_cast<ViEHookRecord*>(data);
    // Copied before the length is altered, so seen holds what the hook delivered and not what the
    // application wrote back. A shorten_to of 0 leaves the record alone.
    seen = *record;
    if (shorten_to != 0) record->length = shorten_to;
  };
  DataHookImpl hook(&handle_, &RecordEvent, 777, &user_);

  DataHookFrame frame;
  frame.type = kHookTypeI420;
  frame.width = 8;
  frame.height = 8;
  frame.data = picture;
  frame.size = sizeof(picture);
  frame.length = 96;
  frame.timeStamp = 123456;
  hook.OutputHookData(frame);
  EXPECT_EQ(g_seen.event, 777) << "the hook's own event code";
  EXPECT_EQ(seen.format, kHookFormatI420);
  EXPECT_EQ(seen.data, picture);
  EXPECT_EQ(seen.length, 96u);
  EXPECT_EQ(seen.size, 96u);
  EXPECT_EQ(seen.width, 8);
  EXPECT_EQ(seen.timeStamp, 123456);
  EXPECT_EQ(seen.texture, 0u);

  shorten_to = 40;
  hook.OutputHookData(frame);
  EXPECT_EQ(frame.length, 40u) << "a length the application shortened must reach the frame";
  shorten_to = 97;
  // The call before left the length at 40, so it is put back to the full 96 bytes. The 97 written
  // by the application is then one byte too many, and the frame must keep its 96.
  frame.length = 96;
  hook.OutputHookData(frame);
  EXPECT_EQ(frame.length, 96u) << "a length beyond the buffer must be refused";

  // Without this the function would go on writing 97 into the records of the frames below.
  shorten_to = 0;
  // A texture frame has no bytes in memory: the record carries the texture and its id, and its
  // data pointer stays null.
  DataHookFrame texture;
  texture.type = kHookTypeTexture;
  texture.texture = 0xABCD;
  texture.textureId = 5;
  texture.width = 16;
  hook.OutputHookData(texture);
  EXPECT_EQ(seen.format, kHookFormatTexture);
  EXPECT_EQ(seen.texture, 0xABCDu);
  EXPECT_EQ(seen.textureId, 5);
  EXPECT_EQ(seen.data, nullptr);

  DataHookFrame odd;
  odd.type = 42;
  // An unknown type is still delivered, marked as unknown and traced, so the application can
  // decide what to do with it.
  hook.OutputHookData(odd);
  EXPECT_EQ(seen.format, kHookFormatUnknown);
  EXPECT_TRUE(Traced("RawVideoType[42] is unknown!"));

  g_seen.calls = 0;
  DataHookImpl no_handle(nullptr, &RecordEvent, 777, &user_);
  no_handle.OutputHookData(frame);
  EXPECT_EQ(g_seen.calls, 0) << "a hook without handle must not call";
  hook.SetHook(&user_, nullptr);
  hook.OutputHookData(frame);
  EXPECT_EQ(g_seen.calls, 0) << "a hook without function must not call";
}

TEST_F(Adapters, DataHookAllocatesNothingPerFrame) {
  std::vector<uint8_t> picture(1280 * 720 * 3 / 2, 1);
  DataHookImpl hook(&handle_, &RecordEvent, 1, &user_);
  DataHookFrame frame;
  frame.data = picture.data();
  frame.size = static_cast<uint32_t>(picture.size());
  frame.length = frame.size;
  frame.width = 1280;
  frame.height = 720;
  // One call runs before counting starts, so a one-time allocation on the first frame is not held
  // against the per-frame path. RecordEvent has no inspect function here and adds no allocation
  // itself.
  hook.OutputHookData(frame);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 20; ++i) hook.OutputHookData(frame);
  EXPECT_EQ(scope.Count(), 0u) << "the data hook allocated per frame";
}

// --- Frame dumps -------------------------------------------------------------

class FrameDump : public Adapters {
 protected:
  void SetUp() override {
    Adapters::SetUp();
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vie_dump_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    clock_.SetMs(1000);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    Adapters::TearDown();
  }
  std::string Read(const std::string& name) {
    // A file that cannot be opened reads as an empty string, so comparing with a non-empty text
    // also proves that the file exists.
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) {
    struct stat st;
    // lstat looks at the name itself without following it, so a link counts as existing even if
    // its target does not.
    return lstat((dir_ + "/" + name).c_str(), &st) == 0;
  }
  // The frame points into the string, which must outlive it. The 4x2 size serves the file name;
  // the number of bytes comes from the string and need not fit such a picture.
  DataHookFrame Frame(std::string& bytes, int32_t type = 0) {
    DataHookFrame frame;
    frame.type = type;
    frame.width = 4;
    frame.height = 2;
    frame.data = reinterpret_cast<uint8_t*>(bytes.data());
    frame.size = static_cast<uint32_t>(bytes.size());
    frame.length = frame.size;
    return frame;
  }
  std::string dir_;
  platform::os::ManualClock clock_;
};

TEST_F(FrameDump, PicturePointsWriteOneFramePerArming) {
  struct Case {
    const char* name;
    int32_t dump_type;
    int32_t frame_type;
    const char* file;
  };
  // The file name is made of the dump point, the frame size, the id given to SetParam and an
  // extension. Frame type 11 gives NV12 at the capture input but I420 at the capture output, so
  // the extension does not depend on the frame type alone.
  const Case cases[] = {
      {"capture input", kDumpCaptureInput, 11, "CapIn4x2_77.NV12"},
      {"capture output", kDumpCaptureOutput, 11, "CapOut4x2_77.I420"},
      {"encoder input", kDumpEncoderInput, 2, "EncIn4x2_77.YUY2"},
      {"decoder output", kDumpDecoderOutput, 5, "DecOut4x2_77.I420"},
      {"render input", kDumpRenderInput, 0, "RenderIn4x2_77.I420"},
      {"render output", kDumpRenderOutput, 40, "RenderOut4x2_77.unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataPreRecode dump;
    ASSERT_EQ(dump.SetDumpDirectory(dir_.c_str()), kViEOk);
    dump.SetParam(77, c.dump_type);
    std::string first = "first-picture";
    std::string second = "second";
    DataHookFrame a = Frame(first, c.frame_type);
    DataHookFrame b = Frame(second, c.frame_type);
    dump.OutputHookData(a);
    EXPECT_TRUE(dump.Done());
    EXPECT_EQ(Read(c.file), first);
    dump.OutputHookData(b);
    EXPECT_EQ(Read(c.file), first) << "a second frame was dumped without a reset";
    dump.Reset();
    dump.OutputHookData(b);
    // The second text is shorter than the first, so equality also shows that the old file was
    // replaced: appended or left-over bytes would make it longer.
    EXPECT_EQ(Read(c.file), second) << "a reset must arm one more dump";
  }
}

TEST_F(FrameDump, CodedPointsAppendForThirtySeconds) {
  struct Case {
    const char* name;
    int32_t dump_type;
    const char* file;
  };
  const Case cases[] = {
      {"encoder output", kDumpEncoderOutput, "EncOut_9.h264"},
      {"decoder input", kDumpDecoderInput, "DecIn_9.h264"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataPreRecode dump;
    dump.SetClock(&clock_);
    ASSERT_EQ(dump.SetDumpDirectory(dir_.c_str()), kViEOk);
    dump.SetParam(9, c.dump_type);
    std::string unit = "AB";
    DataHookFrame frame = Frame(unit, kHookTypeEncoded);
    // The time runs from the first record, not from SetParam. For the second row the clock goes
    // back to 5000, which is harmless because each row has a new recorder with no earlier start.
    clock_.SetMs(5000);
    dump.OutputHookData(frame);  // starts the 30 s
    clock_.SetMs(5000 + kCodedDumpDurationMs);
    dump.OutputHookData(frame);  // exactly 30 s: still running
    EXPECT_TRUE(dump.FileOpen());
    EXPECT_FALSE(dump.Done());
    clock_.AdvanceMs(1);
    dump.OutputHookData(frame);  // past 30 s: written, then closed
    EXPECT_TRUE(dump.Done());
    EXPECT_FALSE(dump.FileOpen());
    dump.OutputHookData(frame);
    // Three of the four records are in the file: at the start, at the limit and 1 ms past it. The
    // one that crosses the limit is still written before the dump closes. Reading waits for that
    // close, as an open file may hold unwritten bytes.
    EXPECT_EQ(Read(c.file), "ABABAB") << "records after the dump's end were written";
    dump.Reset();
    clock_.AdvanceMs(100000);
    dump.OutputHookData(frame);
    // If the reset kept the old start time, this record would lie far past the limit and the file
    // would be closed again at once.
    EXPECT_TRUE(dump.FileOpen());
    dump.Reset();  // closes (and so flushes) the open dump
    EXPECT_EQ(Read(c.file), "AB") << "a reset starts a new dump";
  }
}

TEST_F(FrameDump, DirectoriesThatCouldEscapeAreRefused) {
  struct Case {
    const char* name;
    std::string directory;
    bool accepted;
  };
  // Two dots are refused only as a whole path component, at the start, in the middle or at the
  // end; as part of a longer name they are allowed. The length limit is inclusive, so the longest
  // accepted text has exactly kDumpDirectoryMax characters.
  const Case cases[] = {
      {"empty", "", false},
      {"parent", "..", false},
      {"leading parent", "../x", false},
      {"inner parent", "a/../b", false},
      {"trailing parent", "a/..", false},
      {"control character", "a\nb", false},
      {"too long", std::string(kDumpDirectoryMax + 1, 'a'), false},
      {"longest", std::string(kDumpDirectoryMax, 'a'), true},
      {"dots inside a name", "a/..b/c..", true},
      {"current directory", "./x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataPreRecode dump;
    EXPECT_EQ(dump.SetDumpDirectory(c.directory.c_str()), c.accepted ? kViEOk : kViEError);
  }
  DataPreRecode dump;
  EXPECT_EQ(dump.SetDumpDirectory(nullptr), kViEError);

  // Without a directory nothing is written anywhere (not at the root).
  dump.SetParam(1, kDumpCaptureInput);
  std::string bytes = "x";
  DataHookFrame frame = Frame(bytes);
  dump.OutputHookData(frame);
  EXPECT_FALSE(dump.Done()) << "a recorder without directory consumed its arming";
}

TEST_F(FrameDump, UnsafeFramesAndLinksAreNotWritten) {
  DataPreRecode dump;
  ASSERT_EQ(dump.SetDumpDirectory(dir_.c_str()), kViEOk);
  dump.SetParam(3, kDumpRenderInput);
  std::string bytes = "abcdef";
  DataHookFrame frame = Frame(bytes);
  frame.length = frame.size + 1;
  dump.OutputHookData(frame);
  EXPECT_FALSE(Exists("RenderIn4x2_3.I420")) << "a length beyond the buffer was written";
  // The refused frame must leave the recorder armed; the link check below uses the same recorder,
  // and a spent arming would make it pass without any attempt to write.
  EXPECT_FALSE(dump.Done());

  // A link planted at the dump's name must not redirect the write.
  const std::string target = dir_ + "/target";
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(symlink(target.c_str(), (dir_ + "/RenderIn4x2_3.I420").c_str()), 0);
  frame.length = frame.size;
  dump.OutputHookData(frame);
  // Both checks are needed: the untouched target shows that nothing went through the link, and the
  // trace shows that opening the file was really tried and refused.
  EXPECT_EQ(Read("target"), "keep") << "the dump followed a symbolic link";
  EXPECT_TRUE(Traced("open failed file :"));

  DataPreRecode unknown;
  ASSERT_EQ(unknown.SetDumpDirectory(dir_.c_str()), kViEOk);
  // The type 12 matches no dump point, so the recorder has a directory and a valid frame but only
  // traces the unknown type.
  unknown.SetParam(3, 12);
  unknown.OutputHookData(frame);
  EXPECT_TRUE(Traced("Unknow _ePreRecordType"));
}

}  // namespace
}  // namespace vie_callback_adapters_test
