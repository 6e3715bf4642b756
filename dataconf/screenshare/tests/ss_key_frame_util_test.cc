// The key-frame limiter on the virtual clock, the frame-size arithmetic,
// the allocator and the three codec probes over scripted codec lists.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_key_frame_limit.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_util.h"
#include "support/testing/alloc_counter.h"

namespace ss_key_frame_util_test {

// A limiter whose last key frame was handed out at `tick`.
void KeyFrameAt(CSsKeyFrameLimit& limit, platform::os::ManualClock& clock, uint32_t tick) {
  // `tick` must be at least 5000, or the unsigned subtraction wraps. The five seconds let the 1000
  // ms delay run out before `tick`.
  clock.SetMs(tick - 5000);
  limit.SetKeyFrameReq(1000);
  clock.SetMs(tick);
  // Asking also serves the request. A failed ASSERT leaves only this helper, so the calling test
  // would carry on.
  ASSERT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY);
}

TEST(SsKeyFrameLimitTest, RequestsWaitForTheirDelayAfterTheLastKeyFrame) {
  platform::os::ManualClock clock(1000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  CSsKeyFrameLimit limit;
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "no request";
  KeyFrameAt(limit, clock, 10000);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "served requests are gone";

  clock.SetMs(10400);
  limit.SetKeyFrameReq(1000);
  // The wait counts from the key frame at 10000, not from the request at 10400. The comparison is
  // strict: 11000 is still too early, 11001 is not.
  for (uint32_t t : {10400u, 10999u, 11000u}) {
    clock.SetMs(t);
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "at " << t;
  }
  clock.SetMs(11001);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY);

  // This takes the clock back from 11001 to 5000 and up again, so the last key frame sits at 10000
  // once more.
  KeyFrameAt(limit, clock, 10000);
  // Ten seconds have used up the delay, so the request is due from its own tick, and the strict
  // comparison puts the key frame at 20001.
  clock.SetMs(20000);
  limit.SetKeyFrameReq(1000);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "same millisecond as the request";
  clock.SetMs(20001);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY);
}

TEST(SsKeyFrameLimitTest, APendingRequestIsOnlyMadeEarlier) {
  platform::os::ManualClock clock(1000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  CSsKeyFrameLimit limit;
  KeyFrameAt(limit, clock, 10000);
  clock.SetMs(10100);
  limit.SetKeyFrameReq(1000);  // reference tick 10000
  limit.SetKeyFrameReq(3000);  // leaves 1000
  limit.SetKeyFrameReq(200);   // due 200 ms after the reference
  // Counted from the request at 10100, the 200 ms would end at 10300. A key frame at 10201 shows
  // that the count starts at the key frame.
  clock.SetMs(10200);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P);
  clock.SetMs(10201);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY);

  // Without the reset, the key frame at 10201 would hold a 1000 ms request back until 11202.
  limit.ResetKeyFrameLimit();
  clock.SetMs(10300);
  limit.SetKeyFrameReq(1000);  // last key frame forgotten: due at once
  clock.SetMs(10301);
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY);
}

TEST(SsKeyFrameLimitTest, AKeyFrameNotMadeIsDueAgainAtOnce) {
  platform::os::ManualClock clock(1000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  CSsKeyFrameLimit limit;
  // With no key frame outstanding, the call must not create a request.
  limit.KeyFrameNotMade();
  EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "nothing was handed out";

  struct Case {
    const char* name;
    uint32_t laterDelay;  // a second request while the key frame was on its way (0: none)
  } const cases[] = {{"one request", 0}, {"a second request collapses into the same key frame", 3000}};
  uint32_t tick = 10000;
  for (const Case& c : cases) {
    // The cases run at ticks 30000 and 50000, far enough apart that the key frames of one do not
    // delay the next.
    tick += 20000;
    KeyFrameAt(limit, clock, tick);
    clock.SetMs(tick + 2000);
    limit.SetKeyFrameReq(1000);
    clock.SetMs(tick + 2001);
    ASSERT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY) << c.name;
    // For tick 50000 the key frame went out at 52001, so a 3000 ms request alone would wait until
    // 55002. Handing the key frame back overrides that wait.
    if (c.laterDelay != 0) limit.SetKeyFrameReq(c.laterDelay);
    limit.KeyFrameNotMade();
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY) << c.name << ": due again in the same millisecond";
    limit.KeyFrameNotMade();
    // The second call finds nothing outstanding. If it counted, the last check would see another
    // key frame instead of a P frame.
    limit.KeyFrameNotMade();  // once per key frame handed out
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY) << c.name;
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << c.name << ": the request was served";
  }
}

// The conference's clock starts at tick 0: a request in its first second,
// before any key frame, is due at the next tick like any other.
TEST(SsKeyFrameLimitTest, RequestsInTheClocksFirstSecondAreNotLost) {
  // All three ticks are below the 1000 ms delay. Treating tick 0 as a past key frame would hold
  // each request until 1001, whereas 999 must be served at 1000.
  for (uint32_t requestTick : {0u, 500u, 999u}) {
    platform::os::ManualClock clock(0, platform::os::ManualClock::kSleepAdvances);
    MC_Scoped_Clock clock_use(&clock);
    CSsKeyFrameLimit limit;
    clock.SetMs(requestTick);
    limit.SetKeyFrameReq(1000);
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "at " << requestTick;
    clock.SetMs(requestTick + 1);
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_KEY) << "request at " << requestTick << " lost";
    clock.SetMs(requestTick + 2);
    EXPECT_EQ(limit.GetNextFrameType(), SS_FRAME_TYPE_P) << "served once";
  }
}

// Types 3 and 4 fit sides rounded up to multiples of 64: 1920x1088 gives 2088960 and 1x1 gives
// 64x64 = 4096. For 65535 the product 65536 x 65536 wraps to 0 in 32 bits. Types 1 and 2 give
// width x height / 256 without rounding, so 1920x1080 is 8100.
TEST(SsUtilTest, MaxFrameSizeByCodecType) {
  struct Case {
    uint32_t type;
    uint16_t w, h;
    uint32_t size;
  } const cases[] = {
      {4, 1920, 1080, 2088960}, {3, 1920, 1080, 2088960}, {2, 1920, 1080, 8100},
      {1, 1280, 720, 3600},     {3, 65535, 65535, 0x10000u * 0x10000u}, {4, 1, 1, 4096},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CSsUtil::CalcMaxFrameSize(c.type, c.w, c.h), c.size) << c.type << " " << c.w << "x" << c.h;
  }
}

TEST(SsUtilTest, AllocatorZeroFillsAndAnswersNullWhenItCannot) {
  mc_testing::LogCapture log;
  EXPECT_EQ(CSsUtil::AllocMemery(0), nullptr);
  EXPECT_EQ(log.Count("Memery size: 0"), 1u);
  uint8_t* block = CSsUtil::AllocMemery(4096);
  ASSERT_NE(block, nullptr);
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
  CSsUtil::FreeMemery(block);
  CSsUtil::FreeMemery(nullptr);
  // The skip returns from the test here, after the checks that need no forced failure have run.
  if (!rtc_testing::NothrowFailScope::Supported()) GTEST_SKIP() << "allocation failures cannot be forced here";
  rtc_testing::NothrowFailScope fail;
  EXPECT_EQ(CSsUtil::AllocMemery(64), nullptr);
  EXPECT_EQ(log.Count("Alloc Memery failed! size: 64"), 1u);
}

// A scripted codec list: ids, and whether each entry enumerates.
struct ScriptedList {
  std::vector<uint32_t> ids;
  // Empty means that every entry enumerates with 0; otherwise it needs one result for each id,
  // because it is read by the same index.
  std::vector<int32_t> results;
  int32_t countResult = 0;
  int enumerations = 0;
};
// The codec source holds plain function pointers that carry no state, so the callbacks reach their
// list through this global.
ScriptedList* g_list = nullptr;

int32_t ScriptedCount(uint32_t* count) {
  *count = static_cast<uint32_t>(g_list->ids.size());
  // The count is filled in even when the result reports failure, so a caller that ignored the
  // result would go on to enumerate.
  return g_list->countResult;
}
int32_t ScriptedEnum(uint32_t index, OXE_V_CODEC_CAPABILITY* codec) {
  ++g_list->enumerations;
  codec->eCodecType = g_list->ids[index];
  codec->uiMaxHierarchicalLayer = 2;
  return g_list->results.empty() ? 0 : g_list->results[index];
}
const SsCodecListSource kScripted = {.getCodecCount = &ScriptedCount, .enumCodec = &ScriptedEnum};

class SsProbeTest : public ::testing::Test {
 protected:
  void Use(ScriptedList list) {
    // The fixture keeps its own copy, and the callbacks read that one. Tests edit `list_`, not
    // their local list, to change what the next probe sees.
    list_ = list;
    g_list = &list_;
    SsSetCodecListSource(&kScripted);
    // Probe answers outlive a single call, so an earlier case's answer would otherwise be returned
    // for this list.
    CSsUtil::InvalidateProbes();
  }
  void TearDown() override {
    // The scripted source goes first, since its callbacks dereference `g_list`.
    SsSetCodecListSource(nullptr);
    CSsUtil::InvalidateProbes();
    g_list = nullptr;
  }
  ScriptedList list_;
};

TEST_F(SsProbeTest, EachQuestionAcceptsItsOwnCodecs) {
  struct Case {
    const char* name;
    std::vector<uint32_t> ids;
    int h264, h265, scc;
  } const cases[] = {
      {"software codecs only", {1, 2, 3}, 0, 0, 0},
      {"H.264 hardware", {2, 1001}, 1, 0, 0},
      {"H.265 hardware", {1031}, 0, 1, 0},
      {"screen-content hardware", {1032}, 0, 1, 1},
      {"only the noted screen-content codec", {1030}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ScriptedList list;
    list.ids = c.ids;
    Use(list);
    mc_testing::LogCapture log;
    EXPECT_EQ(CSsUtil::GetH264HardEncoderSupport(0), c.h264) << c.name;
    EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), c.h265) << c.name;
    EXPECT_EQ(CSsUtil::GetH265SccEncoderSupport(0), c.scc) << c.name;
    // Id 1030 is logged once over the three probes but turns none of the answers into a yes.
    if (c.ids == std::vector<uint32_t>{1030}) {
      EXPECT_EQ(log.Count("supportH265scc:1"), 1u);
    }
  }
}

TEST_F(SsProbeTest, AnswersAreCachedUntilForcedOrInvalidated) {
  ScriptedList list;
  list.ids = {1031};
  Use(list);
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), 1);
  list_.ids = {1};
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), 1) << "the cached answer";
  // A forced probe also replaces the cached answer, which is why the next unforced call still says
  // 0 although 1031 is back in the list.
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(1), 0) << "a forced probe";
  list_.ids = {1031};
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), 0);
  CSsUtil::InvalidateProbes();
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), 1);
}

TEST_F(SsProbeTest, FailedListsAnswerNoAndStillFeedTheSvcTable) {
  ScriptedList failing;
  failing.ids = {1001, 1001, 1001};
  failing.results = {1, 1, 1};
  Use(failing);
  CSsSetting::GetInstance()->ResetSvcLevel();
  EXPECT_EQ(CSsUtil::GetH264HardEncoderSupport(0), 0);
  // A failing entry does not end the walk: all three are visited, and id 1001 still reaches the
  // SVC table.
  EXPECT_EQ(list_.enumerations, 3);
  EXPECT_EQ(CSsSetting::GetInstance()->GetMapSvcLevel().count(1001), 1u);

  ScriptedList noCount;
  noCount.ids = {1031};
  noCount.countResult = 7;
  Use(noCount);
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), 0);
  // `Use` installed a fresh list with its counter at 0, so this shows that a failed count stops
  // the probe before any entry is read.
  EXPECT_EQ(list_.enumerations, 0);
}

TEST(SsUtilTest, TheEngineListHasNoHardwareCodecHere) {
  // No scripted source is installed here, and dropping cached answers keeps the result independent
  // of the tests run before.
  CSsUtil::InvalidateProbes();
  EXPECT_EQ(CSsUtil::GetH264HardEncoderSupport(0), 0);
  EXPECT_EQ(CSsUtil::GetH265HardEncoderSupport(0), 0);
  EXPECT_EQ(CSsUtil::GetH265SccEncoderSupport(0), 0);
}

}  // namespace ss_key_frame_util_test
