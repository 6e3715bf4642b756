// Frame provider base: registration rules, fan-out order and sharing of one
// frame and one scratch frame, callbacks that (de)register while a frame is
// being delivered (same thread and another thread), the provider's end, the
// consumers' preferences, and a fan-out that allocates nothing after the
// first frame. The interface use count is here too.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/video_engine_errors.h"
#include "video_engine/video_engine/vie_frame_provider_base.h"
#include "video_engine/video_engine/vie_frame_records.h"
#include "video_engine/video_engine/vie_ref_count.h"

namespace vie_frame_provider_base_test {
namespace {

using namespace oxe_engine;

class LineCollector : public TraceCallback {
 public:
  void Print(int, int, char* text, int length, bool) override {
    lines.emplace_back(text, static_cast<size_t>(length));
  }
  bool Saw(const std::string& needle) const {
    for (const std::string& line : lines) {
      if (line.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> lines;
};

// Records what it received, in a log shared by all callbacks of a test so
// the order across callbacks is visible.
class RecordingCallback : public ViEFrameCallback {
 public:
  explicit RecordingCallback(std::vector<const RecordingCallback*>* order = nullptr)
      : order_(order) {}
  ~RecordingCallback() override = default;

  void DeliverFrame(int32_t provider_id, VideoFrame& frame, VideoFrame& extra,
                    int32_t source_count, int32_t, int32_t* motion) override {
    if (order_ != nullptr) order_->push_back(this);
    ++frames;
    last_provider = provider_id;
    last_frame = &frame;
    last_extra = &extra;
    last_source_count = source_count;
    seen_motion = *motion;
    if (set_motion >= 0) *motion = set_motion;
    if (on_frame) on_frame();
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame& frame, int32_t, int32_t,
                           int32_t* motion) override {
    ++textures;
    last_texture_width = frame.width;
    seen_motion = *motion;
  }
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame& frame, int32_t, int32_t,
                               int32_t* motion) override {
    ++pixel_buffers;
    last_pixel_width = frame.m_width;
    seen_motion = *motion;
  }
  void DeliverCodedFrame(int32_t, const ViECodedFrame& frame, int32_t, int32_t) override {
    ++coded;
    last_coded_length = frame.length;
  }
  void DelayChanged(int32_t provider_id, int32_t delay) override {
    ++delay_calls;
    last_provider = provider_id;
    last_delay = delay;
  }
  int32_t GetObserverValue(int32_t* value) override {
    *value = observer_value;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t* width, int32_t* height, int32_t* rate) override {
    *width = prefer_width;
    *height = prefer_height;
    *rate = prefer_rate;
    return prefer_result;
  }
  void ProviderDestroyed(int32_t provider_id) override {
    ++destroyed_calls;
    last_provider = provider_id;
  }

  std::vector<const RecordingCallback*>* order_;
  std::function<void()> on_frame;
  int frames = 0, textures = 0, pixel_buffers = 0, coded = 0;
  int delay_calls = 0, destroyed_calls = 0;
  int32_t last_provider = -100, last_delay = -100, last_source_count = -1;
  VideoFrame* last_frame = nullptr;
  VideoFrame* last_extra = nullptr;
  int32_t seen_motion = 0, set_motion = -1;
  int32_t last_texture_width = 0, last_pixel_width = 0;
  uint32_t last_coded_length = 0;
  int32_t observer_value = 0;
  int32_t prefer_width = 0, prefer_height = 0, prefer_rate = 0, prefer_result = 0;
};

class TestProvider : public ViEFrameProviderBase {
 public:
  TestProvider() : ViEFrameProviderBase(7, 2) {}
  int32_t FrameCallbackChanged() override {
    ++changes;
    return 0;
  }
  std::atomic<int> changes{0};
};

class FrameProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(TraceImpl::Instance(), nullptr);
    TraceImpl::Instance()->DeliverPending();
    Trace::SetLevel(4);
    Trace::SetTraceCallback(&collector_);
  }
  void TearDown() override {
    TraceImpl::Instance()->DeliverPending();
    Trace::SetTraceCallback(nullptr);
    Trace::SetLevel(0);
  }
  bool Traced(const std::string& text) {
    TraceImpl::Instance()->DeliverPending();
    return collector_.Saw(text);
  }
  static std::string Hex(const void* p) {
    char text[40];
    snprintf(text, sizeof(text), "0x%08llx",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
  }
  LineCollector collector_;
};

TEST_F(FrameProvider, RegistrationRules) {
  TestProvider provider;
  RecordingCallback a;
  RecordingCallback b;

  EXPECT_EQ(provider.RegisterFrameCallback(1, nullptr), kViEError) << "null must be refused";
  EXPECT_EQ(provider.DeregisterFrameCallback(nullptr), kViEError) << "null must be refused";
  EXPECT_FALSE(provider.IsFrameCallbackRegistered(nullptr));
  EXPECT_TRUE(Traced(" No argument"));

  ASSERT_EQ(provider.RegisterFrameCallback(1, &a), kViEOk);
  EXPECT_EQ(a.delay_calls, 1) << "a new callback is told the provider's delay";
  EXPECT_EQ(a.last_provider, 7);
  EXPECT_EQ(a.last_delay, 0);
  EXPECT_EQ(provider.changes.load(), 1) << "the provider hears of the new consumer";

  EXPECT_EQ(provider.RegisterFrameCallback(2, &a), kViEError) << "a second registration";
  EXPECT_TRUE(Traced(Hex(&a) + " already registered"));
  EXPECT_EQ(provider.changes.load(), 1) << "a refused registration changes nothing";
  EXPECT_EQ(a.delay_calls, 1);

  EXPECT_TRUE(provider.IsFrameCallbackRegistered(&a));
  EXPECT_TRUE(Traced(Hex(&a) + " is registered"));
  EXPECT_FALSE(provider.IsFrameCallbackRegistered(&b));
  EXPECT_TRUE(Traced(" " + Hex(&b) + " not registered"));

  EXPECT_EQ(provider.DeregisterFrameCallback(&b), kViEError) << "unknown callback";
  EXPECT_TRUE(Traced(Hex(&b) + " not found"));
  EXPECT_EQ(provider.changes.load(), 1) << "a failed deregistration must not signal a change";

  VideoFrame frame;
  provider.DeliverFrame(frame, 1, 0);
  EXPECT_EQ(a.frames, 1) << "a doubly registered callback receives each frame once";

  EXPECT_EQ(provider.DeregisterFrameCallback(&a), kViEOk);
  EXPECT_TRUE(Traced(Hex(&a) + " deregistered"));
  EXPECT_EQ(provider.changes.load(), 2);
  EXPECT_EQ(provider.NumberOfRegisteredFrameCallbacks(), 0);
  provider.DeliverFrame(frame, 1, 0);
  EXPECT_EQ(a.frames, 1) << "a deregistered callback received a frame";
}

// With as many callbacks as one read of the provider takes and with more
// (read in turns), every callback gets each frame once, in ascending order
// of the addresses.
TEST_F(FrameProvider, FanOutSharesOneFrameInAddressOrder) {
  for (int count : {3, ViEFrameProviderBase::kCallbacksReadAtOnce,
                    2 * ViEFrameProviderBase::kCallbacksReadAtOnce + 3}) {
    SCOPED_TRACE(std::to_string(count) + " callbacks");
    std::vector<const RecordingCallback*> order;
    // In one array: their addresses ascend with the index.
    std::unique_ptr<RecordingCallback[]> cbs(new RecordingCallback[count]);
    TestProvider provider;
    // Registered in descending order; delivery must still ascend.
    for (int i = count - 1; i >= 0; --i) {
      cbs[i].order_ = &order;
      ASSERT_EQ(provider.RegisterFrameCallback(i, &cbs[i]), kViEOk);
    }
    cbs[0].set_motion = 42;  // the motion value travels along the fan-out

    VideoFrame frame;
    provider.DeliverFrame(frame, 5, 0);
    ASSERT_EQ(order.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(order[i], &cbs[i]) << "delivery must follow ascending callback addresses, " << i;
      EXPECT_EQ(cbs[i].last_frame, &frame) << "every callback gets the frame itself, not a copy";
      EXPECT_EQ(cbs[i].last_provider, 7);
      EXPECT_EQ(cbs[i].last_source_count, 5);
      EXPECT_EQ(cbs[i].last_extra, cbs[0].last_extra) << "the scratch frame is shared";
    }
    EXPECT_EQ(cbs[0].seen_motion, -1) << "the motion value starts unknown";
    EXPECT_EQ(cbs[1].seen_motion, 42) << "a callback's motion value must reach the next";
    EXPECT_EQ(cbs[0].last_extra->rawType, kRawTypeUnset);

    VideoFrame second;
    provider.DeliverFrame(second, 1, 0);
    EXPECT_EQ(cbs[count - 1].last_extra, cbs[0].last_extra)
        << "the scratch frame is reused per frame";

    ViETextureFrame texture;
    texture.width = 320;
    provider.DeliverTextureFrame(texture, 0, 0);
    PixelBufferFrame pixels;
    pixels.m_width = 640;
    provider.DeliverPixelBufferFrame(pixels, 0, 0);
    ViECodedFrame coded;
    coded.length = 1234;
    provider.DeliverCodedFrame(coded, 0, 0);
    for (int i = 0; i < count; ++i) {
      const RecordingCallback& cb = cbs[i];
      EXPECT_EQ(cb.frames, 2) << i;
      EXPECT_EQ(cb.textures, 1) << i;
      EXPECT_EQ(cb.last_texture_width, 320);
      EXPECT_EQ(cb.pixel_buffers, 1) << i;
      EXPECT_EQ(cb.last_pixel_width, 640);
      EXPECT_EQ(cb.seen_motion, -1) << "each frame starts with an unknown motion value";
      EXPECT_EQ(cb.coded, 1) << i;
      EXPECT_EQ(cb.last_coded_length, 1234u);
    }
    for (int i = 0; i < count; ++i) provider.DeregisterFrameCallback(&cbs[i]);
  }
}

TEST_F(FrameProvider, DeliveryWithoutCallbacks) {
  TestProvider provider;
  VideoFrame frame;
  provider.DeliverFrame(frame, 1, 0);
  ViETextureFrame texture;
  provider.DeliverTextureFrame(texture, 0, 0);
  PixelBufferFrame pixels;
  provider.DeliverPixelBufferFrame(pixels, 0, 0);
  ViECodedFrame coded;
  provider.DeliverCodedFrame(coded, 0, 0);
  EXPECT_TRUE(Traced("_frameCallbackMap.Size() == 0"))
      << "a coded frame with nobody to take it must be traced";
}

// A callback (de)registering on the provider that delivers to it (no
// provider lock is held across its call): the fan-out must neither walk a
// removed map entry nor hand the removed callback the rest of the frame,
// with as many callbacks as one read of the provider takes and with more
// (read in turns, so a removal falls in the read being served or a later
// one). Callbacks sit in one array, so their addresses ascend with the
// index.
TEST_F(FrameProvider, CallbacksChangingTheProviderDuringDelivery) {
  constexpr int kRead = ViEFrameProviderBase::kCallbacksReadAtOnce;
  struct Case {
    const char* name;
    int count;
    int actor;   // index of the callback that acts
    int target;  // index it deregisters
  };
  const Case cases[] = {
      {"first removes the last", 3, 0, 2},
      {"first removes the next", 3, 0, 1},
      {"middle removes itself", 3, 1, 1},
      {"last removes the first", 3, 2, 0},
      {"middle removes the last", 3, 1, 2},
      {"the last of a read removes the first of the next", 2 * kRead + 3, kRead - 1, kRead},
      {"the first removes one two reads on", 2 * kRead + 3, 0, 2 * kRead + 1},
      {"a later read's first removes the last", 2 * kRead + 3, kRead, 2 * kRead + 2},
      {"a later read's callback removes itself", 2 * kRead + 3, kRead + 1, kRead + 1},
      {"the last removes one of the first read", kRead + 1, kRead, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProvider provider;
    std::unique_ptr<RecordingCallback[]> cbs(new RecordingCallback[c.count]);
    bool deleted = false;
    for (int i = 0; i < c.count; ++i) {
      ASSERT_EQ(provider.RegisterFrameCallback(i, &cbs[i]), kViEOk);
    }
    cbs[c.actor].on_frame = [&provider, &cbs, &c, &deleted]() {
      if (deleted) return;
      EXPECT_EQ(provider.DeregisterFrameCallback(&cbs[c.target]), kViEOk);
      deleted = true;
    };
    VideoFrame frame;
    provider.DeliverFrame(frame, 1, 0);
    for (int i = 0; i < c.count; ++i) {
      // Only a callback removed before its turn misses the frame.
      const int expected = i == c.target && c.target > c.actor ? 0 : 1;
      EXPECT_EQ(cbs[i].frames, expected) << "callback " << i;
    }
    const int target_frames = cbs[c.target].frames;
    provider.DeliverFrame(frame, 1, 0);
    EXPECT_EQ(cbs[c.target].frames, target_frames)
        << "a removed callback must get nothing afterwards";
    EXPECT_EQ(provider.NumberOfRegisteredFrameCallbacks(), c.count - 1);
    for (int i = 0; i < c.count; ++i) cbs[i].on_frame = nullptr;
    for (int i = 0; i < c.count; ++i) provider.DeregisterFrameCallback(&cbs[i]);
  }
}

// The same with the removed callbacks freed inside the delivery, by the
// callback with the lowest address or by one in the middle, with callbacks
// in one read and over several: any later touch of a freed callback by the
// fan-out is a use after free that AddressSanitizer reports.
TEST_F(FrameProvider, CallbackFreedDuringDeliveryIsNeverTouchedAgain) {
  constexpr int kRead = ViEFrameProviderBase::kCallbacksReadAtOnce;
  struct Case {
    const char* name;
    int count;
    int actor;  // rank by address of the callback that frees every other
  };
  const Case cases[] = {
      {"the lowest frees the others", 4, 0},
      {"the lowest frees the others over several reads", 2 * kRead + 3, 0},
      {"one in a later read frees the others", 2 * kRead + 3, kRead + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<RecordingCallback>> cbs;
    for (int i = 0; i < c.count; ++i) cbs.push_back(std::make_unique<RecordingCallback>());
    TestProvider provider;  // after the callbacks: it tells the survivor on its way out
    for (int i = 0; i < c.count; ++i) {
      ASSERT_EQ(provider.RegisterFrameCallback(i, cbs[i].get()), kViEOk);
    }
    std::vector<RecordingCallback*> by_address;
    for (auto& cb : cbs) by_address.push_back(cb.get());
    std::sort(by_address.begin(), by_address.end());
    RecordingCallback* actor = by_address[c.actor];
    int frames_of_actor = 0;
    actor->on_frame = [&]() {
      ++frames_of_actor;
      for (auto& cb : cbs) {
        if (cb && cb.get() != actor) {
          EXPECT_EQ(provider.DeregisterFrameCallback(cb.get()), kViEOk);
          cb.reset();
        }
      }
    };
    VideoFrame frame;
    provider.DeliverFrame(frame, 1, 0);
    EXPECT_EQ(frames_of_actor, 1);
    EXPECT_EQ(provider.NumberOfRegisteredFrameCallbacks(), 1);
    provider.DeliverFrame(frame, 1, 0);
    EXPECT_EQ(frames_of_actor, 2);
    actor->on_frame = nullptr;
  }
}

// A callback registered by a consumer during a delivery gets that frame
// when its address sorts after the one being served, in the read being
// served or a later one, and not when it sorts before.
TEST_F(FrameProvider, CallbackRegisteredDuringDeliveryJoinsCleanly) {
  constexpr int kRead = ViEFrameProviderBase::kCallbacksReadAtOnce;
  struct Case {
    const char* name;
    int count;  // callbacks, the added one included
    int actor;  // index of the callback that registers
    int added;  // index of the one it registers
  };
  const Case cases[] = {
      {"behind the one served", 2, 0, 1},
      {"before the one served", 2, 1, 0},
      {"behind, in the read being served", 2 * kRead, 0, 3},
      {"behind, past the read being served", 2 * kRead + 2, kRead - 1, 2 * kRead + 1},
      {"before, in an earlier read", 2 * kRead + 2, kRead + 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<RecordingCallback[]> cbs(new RecordingCallback[c.count]);
    TestProvider provider;
    for (int i = 0; i < c.count; ++i) {
      if (i != c.added) {
        ASSERT_EQ(provider.RegisterFrameCallback(i, &cbs[i]), kViEOk);
      }
    }
    cbs[c.actor].on_frame = [&]() {
      if (!provider.IsFrameCallbackRegistered(&cbs[c.added])) {
        EXPECT_EQ(provider.RegisterFrameCallback(c.added, &cbs[c.added]), kViEOk);
      }
    };
    VideoFrame frame;
    provider.DeliverFrame(frame, 1, 0);
    for (int i = 0; i < c.count; ++i) {
      const int expected = i == c.added && c.added < c.actor ? 0 : 1;
      EXPECT_EQ(cbs[i].frames, expected) << "callback " << i;
    }
    EXPECT_EQ(cbs[c.added].delay_calls, 1);
    cbs[c.actor].on_frame = nullptr;
    provider.DeliverFrame(frame, 1, 0);
    EXPECT_EQ(cbs[c.added].frames, 1 + (c.added < c.actor ? 0 : 1));
    for (int i = 0; i < c.count; ++i) provider.DeregisterFrameCallback(&cbs[i]);
  }
}

// Deregistration from another thread waits for the frame in flight; once it
// has returned the callback is freed, and the delivering thread must never
// reach it again (ASan and the poisoned flag both watch). Each transient
// callback is deregistered only after the deliverer has reached it, so every
// round overlaps the delivery loop however the threads are scheduled.
// Touches nothing but what its frame function does: it is registered on one
// thread while another delivers to it.
class TransientCallback : public RecordingCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame&, VideoFrame&, int32_t, int32_t, int32_t*) override {
    if (on_frame) on_frame();
  }
  void DelayChanged(int32_t, int32_t) override {}
};

TEST_F(FrameProvider, DeregistrationFromAnotherThreadWhileDelivering) {
  // Beside one steady callback, and beside more than one read of the
  // provider takes (the transient one then may sit in a later read).
  for (int steady_count : {1, 2 * ViEFrameProviderBase::kCallbacksReadAtOnce + 1}) {
    SCOPED_TRACE(std::to_string(steady_count) + " steady callbacks");
    std::unique_ptr<RecordingCallback[]> steady(new RecordingCallback[steady_count]);
    TestProvider provider;
    for (int i = 0; i < steady_count; ++i) {
      ASSERT_EQ(provider.RegisterFrameCallback(0, &steady[i]), kViEOk);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> late_calls{0};
    std::thread deliverer([&]() {
      VideoFrame frame;
      while (!stop.load()) provider.DeliverFrame(frame, 1, 0);
    });
    int rounds_reached = 0;
    for (int round = 0; round < 50; ++round) {
      engine_test_waits::Latch reached;
      auto transient = std::make_unique<TransientCallback>();
      std::atomic<bool>* gone = new std::atomic<bool>(false);
      transient->on_frame = [gone, &late_calls, &reached]() {
        if (gone->load()) late_calls.fetch_add(1);
        reached.Open();
      };
      // A failed expectation leaves the loop: the deliverer must still be
      // stopped and joined below.
      EXPECT_EQ(provider.RegisterFrameCallback(1, transient.get()), kViEOk);
      const bool was_reached = reached.Wait();
      EXPECT_EQ(provider.DeregisterFrameCallback(transient.get()), kViEOk);
      gone->store(true);
      transient.reset();
      delete gone;
      if (!was_reached) break;
      ++rounds_reached;
    }
    stop.store(true);
    deliverer.join();
    EXPECT_EQ(rounds_reached, 50) << "the delivering thread stopped reaching new callbacks";
    EXPECT_EQ(late_calls.load(), 0) << "a callback was called after its deregistration returned";
    for (int i = 0; i < steady_count; ++i) provider.DeregisterFrameCallback(&steady[i]);
  }
}

// A consumer is called with no lock of the provider held: while one is held
// inside its call on the delivering thread, another thread registers a new
// consumer at once, and deregisters the held one inside a DeferredGateWaits
// scope at once too (as a flat function does under its family lock); the
// scope's wait then returns only once the held call ended. Outside a scope
// the deregistration itself waits for it. Before, both waited for the
// provider lock the fan-out held, and a consumer that called the
// deregistering function would have deadlocked.
TEST_F(FrameProvider, ConsumersAreCalledWithNoProviderLockHeld) {
  for (bool scoped : {true, false}) {
    SCOPED_TRACE(scoped ? "inside a scope" : "without a scope");
    // Declared before the provider, which tells those still registered
    // that it is gone.
    RecordingCallback held;
    RecordingCallback added;
    TestProvider provider;
    engine_test_waits::Latch entered;
    engine_test_waits::Latch release;
    std::atomic<bool> returned{false};
    held.on_frame = [&] {
      entered.Open();
      release.Wait();
      returned.store(true);
    };
    ASSERT_EQ(provider.RegisterFrameCallback(0, &held), kViEOk);
    std::thread deliverer([&] {
      VideoFrame frame;
      provider.DeliverFrame(frame, 1, 0);
    });
    ASSERT_TRUE(entered.Wait());
    std::atomic<bool> registered{false};
    std::atomic<bool> deregistered{false};
    std::atomic<bool> waited_for_the_call{false};
    std::thread other([&] {
      EXPECT_EQ(provider.RegisterFrameCallback(1, &added), kViEOk);
      registered.store(true);
      if (scoped) {
        DeferredGateWaits waits;
        EXPECT_EQ(provider.DeregisterFrameCallback(&held), kViEOk);
        deregistered.store(true);
        waits.Wait();
      } else {
        EXPECT_EQ(provider.DeregisterFrameCallback(&held), kViEOk);
        deregistered.store(true);
      }
      waited_for_the_call.store(returned.load());
    });
    const bool storedAtOnce = engine_test_waits::WaitUntil(
        [&] { return registered.load() && (!scoped || deregistered.load()); });
    EXPECT_TRUE(storedAtOnce) << "a (de)registration waited for the consumer's call";
    EXPECT_FALSE(!scoped && deregistered.load())
        << "the deregistration returned while the consumer it removed was in its call";
    release.Open();
    other.join();
    deliverer.join();
    EXPECT_TRUE(waited_for_the_call.load()) << "the wait ended before the consumer's call";
    EXPECT_EQ(provider.DeregisterFrameCallback(&added), kViEOk);
  }
}

TEST_F(FrameProvider, DestroyedProviderTellsRemainingCallbacks) {
  RecordingCallback a;
  RecordingCallback b;
  {
    TestProvider provider;
    ASSERT_EQ(provider.RegisterFrameCallback(0, &a), kViEOk);
    ASSERT_EQ(provider.RegisterFrameCallback(1, &b), kViEOk);
  }
  EXPECT_EQ(a.destroyed_calls, 1);
  EXPECT_EQ(b.destroyed_calls, 1);
  EXPECT_EQ(a.last_provider, 7);
  EXPECT_TRUE(Traced("FramCallbacks still exist when Provider deleted 2"));
}

TEST_F(FrameProvider, PreferencesAndObserverValues) {
  struct Pref {
    int32_t w, h, rate, result, observer;
  };
  struct Case {
    const char* name;
    std::vector<Pref> callbacks;
    int32_t w, h, rate, observer;
  };
  const Case cases[] = {
      {"none", {}, 0, 0, 0, 0},
      {"maxima taken separately", {{640, 480, 15, 0, 3}, {320, 240, 30, 0, 9}}, 640, 480, 30, 9},
      {"portrait and landscape", {{360, 640, 10, 0, 1}, {640, 360, 10, 0, 1}}, 640, 640, 10, 1},
      {"a refusing callback is ignored",
       {{1920, 1080, 60, -1, 0}, {320, 240, 15, 0, 0}}, 320, 240, 15, 0},
      {"negative values stay below zero", {{-5, -5, -5, 0, -7}}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProvider provider;
    std::vector<std::unique_ptr<RecordingCallback>> cbs;
    for (const Pref& p : c.callbacks) {
      cbs.push_back(std::make_unique<RecordingCallback>());
      cbs.back()->prefer_width = p.w;
      cbs.back()->prefer_height = p.h;
      cbs.back()->prefer_rate = p.rate;
      cbs.back()->prefer_result = p.result;
      cbs.back()->observer_value = p.observer;
      ASSERT_EQ(provider.RegisterFrameCallback(0, cbs.back().get()), kViEOk);
    }
    int32_t w = -1, h = -1, rate = -1, observer = -1;
    EXPECT_EQ(provider.GetPreferedFrameSettings(&w, &h, &rate), kViEOk);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(provider.GetLargestObserverValue(&observer), kViEOk);
    EXPECT_EQ(observer, c.observer);
    for (auto& cb : cbs) provider.DeregisterFrameCallback(cb.get());
  }
}

class ThrowingCallback : public RecordingCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame&, VideoFrame&, int32_t, int32_t, int32_t*) override {
    ++frames;
    throw 1;
  }
};

TEST_F(FrameProvider, ThrowingConsumerEndsTheFrameButNotTheProvider) {
  // Lowest address throws; the others come after it.
  struct Block {
    ThrowingCallback thrower;
    RecordingCallback after;
  } block;
  RecordingCallback late;
  TestProvider provider;
  ASSERT_EQ(provider.RegisterFrameCallback(0, &block.thrower), kViEOk);
  ASSERT_EQ(provider.RegisterFrameCallback(1, &block.after), kViEOk);
  VideoFrame frame;
  provider.DeliverFrame(frame, 1, 0);
  EXPECT_EQ(block.thrower.frames, 1);
  EXPECT_EQ(block.after.frames, 0) << "the rest of the frame's fan-out is dropped";
  EXPECT_TRUE(Traced("crash. "));
  // The lock was released: another thread can still register.
  std::thread other([&]() { EXPECT_EQ(provider.RegisterFrameCallback(2, &late), kViEOk); });
  other.join();
  EXPECT_EQ(provider.DeregisterFrameCallback(&block.thrower), kViEOk);
  provider.DeliverFrame(frame, 1, 0);
  EXPECT_EQ(block.after.frames, 1);
  EXPECT_EQ(late.frames, 1);
}

TEST(FrameProviderAlloc, FanOutAllocatesNothingAfterTheFirstFrame) {
  RecordingCallback cbs[3];
  TestProvider provider;
  for (auto& cb : cbs) ASSERT_EQ(provider.RegisterFrameCallback(0, &cb), kViEOk);
  VideoFrame frame;
  std::vector<uint8_t> picture(1280 * 720 * 3 / 2, 16);
  ASSERT_EQ(frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size())), 0);
  ViETextureFrame texture;
  ViECodedFrame coded;
  PixelBufferFrame pixels;
  provider.DeliverFrame(frame, 1, 0);  // warm-up
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 20; ++i) {
    provider.DeliverFrame(frame, 1, 0);
    provider.DeliverTextureFrame(texture, 0, 0);
    provider.DeliverPixelBufferFrame(pixels, 0, 0);
    provider.DeliverCodedFrame(coded, 0, 0);
  }
  EXPECT_EQ(scope.Count(), 0u) << "frame fan-out allocated after warm-up";
  EXPECT_EQ(cbs[2].frames, 21);
}

TEST(ViERefCountTest, CountsUsesAndGoesNegativeOnExtraRelease) {
  ViERefCount count;
  EXPECT_EQ(count.GetCount(), 0);
  EXPECT_EQ(&count.AddRef(), &count) << "AddRef answers the object";
  count.AddRef();
  EXPECT_EQ(count.GetCount(), 2);
  EXPECT_EQ(&count.DecRef(), &count);
  count.DecRef();
  EXPECT_EQ(count.GetCount(), 0);
  count.DecRef();
  EXPECT_EQ(count.GetCount(), -1) << "one release too many must show as a negative count";
}

TEST(ViERefCountTest, ConcurrentUsesAreNotLost) {
  ViERefCount count;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&count]() {
      for (int i = 0; i < 1000; ++i) count.AddRef();
      for (int i = 0; i < 500; ++i) count.DecRef();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(count.GetCount(), 2000) << "an AddRef or DecRef was lost between threads";
}

}  // namespace
}  // namespace vie_frame_provider_base_test
