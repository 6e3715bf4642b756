// The codec list's defaults, the hardware-encoder question with its probe,
// blacklists and time-out, and the listeners of blacklist changes. Probes
// run on a queue the test controls; the platform stand-in plays hardware.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/os/device_profile.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace codec_list_test {
namespace {

using namespace oxe_engine;
namespace hw = platform::codec;

// The expected defaults of one list id. The columns follow the order of the members, so a member
// added in the middle shifts the values of each row below.
struct ListCase {
  int32_t id;
  const char* name;
  int32_t codecType;
  uint8_t plType;
  uint16_t width, height;
  uint32_t start, max, min;
  // Chooses which codec-specific part is compared. In the table it goes with payload type 123,
  // while the H.264 rows use 122.
  bool h265Part;
  uint16_t maxWidth, maxHeight;
  // True where the H.264 part carries its own defaults, false where those fields must be 0. In the
  // table the true rows are the ones that start at 512 instead of the maximum rate.
  bool h264Defaults;
  int32_t variant;
  uint32_t layers;
};

// The maximum rate of each row in the table, and the start rate of those that do not start at 512.
constexpr uint32_t T = 36495;

// Runs without the hardware fixture. The 0 layers expected for ids 29 and 31 depend on that: with
// usable H.265 hardware these ids take the probed layer count instead.
TEST(CodecListTest, EveryListIdHasItsDefaults) {
  const ListCase cases[] = {
      {0, "H264", 1, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 5, 3},
      {1, "H264_INTEL", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {2, "H264", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {3, "H264", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {4, "H264_MF", 2, 122, 352, 288, T, T, 192, false, 4096, 2176, false, 3, 3},
      {5, "H264", 3, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {6, "H264_ORVALE", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 5, 2},
      {7, "H264", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {8, "H264", 9, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {9, "H264_INTEL", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {10, "H264", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {11, "H264", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {12, "H265_ORVALE", 7, 123, 352, 288, T, T, 30, true, 1920, 1088, false, 5, 2},
      {13, "H264", 14, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {14, "H264", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {15, "H264", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {16, "H264", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {17, "H264", 12, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {18, "H264", 11, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {19, "H265", 7, 123, 352, 288, T, T, 30, true, 1920, 1088, false, 1, 0},
      {20, "H265", 17, 123, 352, 288, T, T, 30, true, 1920, 1088, false, 1, 0},
      {21, "H265", 13, 123, 352, 288, T, T, 30, true, 1920, 1088, false, 1, 0},
      {22, "H264", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {23, "H265", 6, 123, 1920, 1080, T, T, 192, true, 4096, 2176, false, 1, 3},
      {24, "H265", 16, 123, 1920, 1080, T, T, 192, true, 4096, 2176, false, 1, 0},
      {25, "H264_ORVALE", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 5, 0},
      {26, "H265", 7, 123, 352, 288, T, T, 30, true, 1920, 1088, false, 5, 2},
      {27, "H264", 2, 122, 352, 288, T, T, 30, false, 1920, 1088, false, 1, 0},
      {28, "H264", 10, 122, 352, 288, 512, T, 30, false, 1920, 1088, true, 1, 0},
      {29, "H265", 7, 123, 1920, 1080, T, T, 192, true, 4096, 2176, false, 5, 0},
      {30, "H265", 17, 123, 352, 288, T, T, 30, true, 4096, 2176, false, 1, 0},
      {31, "H265_AUTO", 8, 123, 1920, 1080, T, T, 192, true, 4096, 2176, false, 1, 0},
      {32, "H265_ORVALE", 13, 123, 352, 288, T, T, 30, true, 1920, 1088, false, 1, 0},
  };
  // Drops probe answers and blacklist entries that earlier tests may have left in the process-wide
  // list.
  VCMCodecList::ResetForTesting();
  for (const ListCase& c : cases) {
    VideoCodec codec;
    // Filled with a non-zero pattern so that a field Codec() forgets to write shows up as 0x5A
    // bytes instead of passing as a zero.
    std::memset(&codec, 0x5A, sizeof(codec));
    ASSERT_EQ(VCM_OK, VCMCodecList::Codec(c.id, &codec)) << "id " << c.id;
    const std::string id = "id " + std::to_string(c.id);
    EXPECT_STREQ(c.name, codec.plName) << id;
    EXPECT_EQ(c.codecType, codec.codecType) << id;
    EXPECT_EQ(c.plType, codec.plType) << id;
    EXPECT_EQ(c.width, codec.width) << id;
    EXPECT_EQ(c.height, codec.height) << id;
    EXPECT_EQ(c.start, codec.startBitrate) << id;
    EXPECT_EQ(c.max, codec.maxBitrate) << id;
    EXPECT_EQ(c.min, codec.minBitrate) << id;
    // The same for each id in the table, so it has no column.
    EXPECT_EQ(30, codec.maxFramerate) << id;
    EXPECT_EQ(c.variant, codec.eCodecVariant) << id;
    EXPECT_EQ(c.layers, codec.uiMaxHierarchicalLayer) << id;
    EXPECT_EQ(0, codec.dataType) << id << ": fields not named stay 0";
    EXPECT_EQ(0u, codec.targetBitrate) << id;
    if (c.h265Part) {
      EXPECT_EQ(c.maxWidth, codec.codecSpecific.H265.usMaxWidth) << id;
      EXPECT_EQ(c.maxHeight, codec.codecSpecific.H265.usMaxHeight) << id;
    } else {
      EXPECT_EQ(c.maxWidth, codec.codecSpecific.H264.usMaxWidth) << id;
      EXPECT_EQ(c.maxHeight, codec.codecSpecific.H264.usMaxHeight) << id;
      // Id 9 must have 66 here and 300 as key interval, while id 1 must have 0 in both: the zeros
      // prove that H.264 defaults are not handed to the other ids.
      EXPECT_EQ(c.h264Defaults ? 66 : 0, codec.codecSpecific.H264.eProfile) << id;
      EXPECT_EQ(c.h264Defaults ? 300 : 0, codec.codecSpecific.H264.iKeyInterval) << id;
      EXPECT_EQ(c.h264Defaults ? 2 : 0, codec.codecSpecific.H264.eQuality) << id;
      EXPECT_EQ(c.h264Defaults ? 3.0f : 0.0f, codec.codecSpecific.H264.fPeakRatio) << id;
      EXPECT_EQ(c.h264Defaults ? 3.0f : 0.0f, codec.codecSpecific.H264.fSecondRatio) << id;
      EXPECT_EQ(c.h264Defaults ? 2u : 0u, codec.codecSpecific.H264.bEncodeAdaptMode) << id;
    }
  }
  // Checked apart from the table because this entry has no rates. The three are unsigned, so they
  // add up to 0 when each of them is 0.
  VideoCodec jpeg;
  ASSERT_EQ(VCM_OK, VCMCodecList::Codec(33, &jpeg));
  EXPECT_STREQ("JPEG", jpeg.plName);
  EXPECT_EQ(19, jpeg.codecType);
  EXPECT_EQ(0u, jpeg.startBitrate + jpeg.maxBitrate + jpeg.minBitrate);
}

// There are two kinds of refusal with the same error code: id 34 changes the caller's record, ids
// further out do not.
TEST(CodecListTest, RefusedIds) {
  VideoCodec codec;
  std::memset(&codec, 0x5A, sizeof(codec));
  EXPECT_EQ(VCM_PARAMETER_ERROR, VCMCodecList::Codec(34, &codec));
  EXPECT_EQ(0, codec.codecType) << "id 34 clears the record before refusing";
  // A cleared record is not all zeros: the variant is set to 1.
  EXPECT_EQ(1, codec.eCodecVariant);
  EXPECT_EQ(0u, codec.uiMaxHierarchicalLayer);
  for (int32_t id : {35, 255, -1}) {
    std::memset(&codec, 0x5A, sizeof(codec));
    EXPECT_EQ(VCM_PARAMETER_ERROR, VCMCodecList::Codec(id, &codec)) << id;
    // Four untouched 0x5A bytes read as one 32-bit value.
    EXPECT_EQ(0x5A5A5A5A, codec.codecType) << "id " << id << " must leave the record untouched";
  }
  EXPECT_EQ(VCM_PARAMETER_ERROR, VCMCodecList::Codec(0, nullptr));
  EXPECT_EQ(1, VCMCodecList::IsSupportH265Scc());
}

// A queue that runs nothing until told to.
class HeldQueue : public HardCodecProbeQueue {
 public:
  // Only notes the task, so a question that submits a probe here finds no result and has to use up
  // its wait.
  void Submit(void (*task)(void*), void* context) override {
    tasks.push_back({task, context});
  }
  // Works on a copy and empties the list first. A task may submit another one while running; that
  // would otherwise grow the vector being looped over and invalidate the loop. A task added this
  // way waits for the next call.
  void RunAll() {
    auto pending = tasks;
    tasks.clear();
    for (auto& t : pending) t.first(t.second);
  }
  std::vector<std::pair<void (*)(void*), void*>> tasks;
};

// A queue that runs each task at once on the asking thread.
class InlineQueue : public HardCodecProbeQueue {
 public:
  // The task has finished when Submit returns, so the asking code finds the result without waiting
  // and the tests need no second thread.
  void Submit(void (*task)(void*), void* context) override {
    ++submitted;
    task(context);
  }
  // Counts probes, so a test can tell a remembered answer from one that was probed again.
  int submitted = 0;
};

// A copy of what a listener was told, kept so that it can be checked after the callback has
// returned.
struct Notice {
  uint64_t user;
  uint32_t message;
  uint32_t code;
  uint32_t value;
};
// The callback is a plain function pointer and cannot capture the fixture, so SetUp points this at
// the fixture's vector and TearDown clears it.
std::vector<Notice>* g_notices = nullptr;
// Uses g_notices unchecked and without a lock, so it may run only between SetUp and TearDown and
// from one thread at a time.
void RecordNotice(uint64_t user, uint32_t message, void* record) {
  const auto* r = static_cast<HardCodecUpdateRecord*>(record);
  g_notices->push_back({user, message, r->noticeCode, r->value});
}

class HardCodecTest : public ::testing::Test {
 protected:
  // The reset comes before the queue and the clock are put in place, so it cannot undo them. The
  // device and the fake backend are also set before any question, because the first answer is
  // remembered.
  void SetUp() override {
    VCMCodecList::ResetForTesting();
    VCMCodecList::SetProbeQueueForTesting(&inline_);
    VCMCodecList::SetClockForTesting(&clock_);
    // Blacklist entries name this device as "iPhone16,1-17.400000": the model, a dash, then the
    // version as a number with six decimals.
    platform::SetDeviceProfile({"iPhone16,1", "17.4"});
    hw::HwCodecReset();
    hw::HwCodecSetBackend(hw::kHwBackendFake);
    g_notices = &notices_;
  }
  // Runs before the members are destroyed, so the codec list is reset while the queue, clock and
  // notices it was given still exist.
  void TearDown() override {
    VCMCodecList::ResetForTesting();
    hw::HwCodecReset();
    platform::SetDeviceProfile(platform::DeviceProfile());
    g_notices = nullptr;
  }
  InlineQueue inline_;
  // Moves only when a test advances it, so measured probe times do not depend on the machine.
  platform::os::ManualClock clock_{1000000};
  std::vector<Notice> notices_;
};

// Three questions lead to two probes: the second H.265 question is answered from memory, and
// H.264, asked through the general function, needs one of its own.
TEST_F(HardCodecTest, ProbedOnceThenRemembered) {
  EXPECT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265));
  EXPECT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265));
  EXPECT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodec(kHardCodecKindH264));
  EXPECT_EQ(2, inline_.submitted) << "one probe per kind, answers remembered";
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(2)) << "unknown kinds are never usable";
  EXPECT_EQ(2, inline_.submitted);

  VideoCodec codec;
  ASSERT_EQ(VCM_OK, VCMCodecList::Codec(29, &codec));
  EXPECT_EQ(VCMCodecList::ProbedH265Layers(), codec.uiMaxHierarchicalLayer)
      << "id 29 takes the probed layer count when H.265 hardware is usable";
  ASSERT_EQ(VCM_OK, VCMCodecList::Codec(31, &codec));
  EXPECT_EQ(VCMCodecList::ProbedH265Layers(), codec.uiMaxHierarchicalLayer);
}

TEST_F(HardCodecTest, NoHardwareOnThisMachineMeansUnusable) {
  // Replaces the fixture's fake backend before the first question, since a later change would not
  // reach an answer already remembered.
  hw::HwCodecSetBackend(hw::kHwBackendNone);
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264));
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265));
  VideoCodec codec;
  ASSERT_EQ(VCM_OK, VCMCodecList::Codec(29, &codec));
  EXPECT_EQ(0u, codec.uiMaxHierarchicalLayer);
}

// An entry matches only as a whole string. For version 17.4 the text is "17.400000", so both the
// longer "17.4000001" and the shorter "17.40000" leave the hardware usable.
TEST_F(HardCodecTest, BlacklistsDecidePerKind) {
  struct Case {
    const char* name;
    std::vector<std::string> h264;
    std::vector<std::string> h265;
    int32_t h264Answer;
    int32_t h265Answer;
  } cases[] = {
      {"listed for H.265: neither", {}, {"iPhone16,1-17.400000"}, 0, 0},
      {"listed for H.264 only", {"iPhone16,1-17.400000"}, {}, 0, kHardCodecUsable},
      {"another OS version", {"iPhone16,1-17.300000"}, {"iPhone16,1-17.3"}, kHardCodecUsable,
       kHardCodecUsable},
      {"prefix is no match", {"iPhone16,1-17.4000001"}, {"iPhone16,1-17.40000"},
       kHardCodecUsable, kHardCodecUsable},
      {"another model", {"iPhone15,2-17.400000"}, {}, kHardCodecUsable, kHardCodecUsable},
  };
  for (const Case& c : cases) {
    // Answers and blacklist entries would carry over from case to case, so each one begins with a
    // reset. The reset is followed by setting the queue again so that probes keep running on this
    // thread.
    VCMCodecList::ResetForTesting();
    VCMCodecList::SetProbeQueueForTesting(&inline_);
    VCMCodecList::SetH264HardCodecBlacklist(c.h264);
    VCMCodecList::SetH265HardCodecBlacklist(c.h265);
    // In the first case this is 0 although the H.264 list is empty: the H.265 list is consulted
    // for H.264 as well, but not the other way round, as the second case shows.
    EXPECT_EQ(c.h264Answer, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264)) << c.name;
    EXPECT_EQ(c.h265Answer, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265)) << c.name;
  }
}

TEST_F(HardCodecTest, ListenersHearChangesAfterAProbe) {
  // The return value does not show whether the listener was added: it is -1 here, yet the notices
  // below do arrive.
  EXPECT_EQ(-1, VCMCodecList::RegisterHardCodecUpdateCB(5, &RecordNotice))
      << "registration reports itself unsupported";
  VCMCodecList::SetH265HardCodecBlacklist({"Other-1.000000"});
  EXPECT_TRUE(notices_.empty()) << "no probe yet: nothing to refresh, nobody told";

  ASSERT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265));
  VCMCodecList::SetH265HardCodecBlacklist({"Other-1.000000"});
  EXPECT_TRUE(notices_.empty()) << "an entry already held changes nothing";

  // One entry is already held and one is new. The call sends a single notice, not one per entry.
  VCMCodecList::SetH265HardCodecBlacklist({"Other-1.000000", "iPhone16,1-17.400000"});
  ASSERT_EQ(1u, notices_.size());
  EXPECT_EQ(5u, notices_[0].user);
  EXPECT_EQ(kHardCodecUpdateMessage, notices_[0].message);
  EXPECT_EQ(kHardCodecNoticeH265Hard, notices_[0].code);
  EXPECT_EQ(0u, notices_[0].value);
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265))
      << "the refreshed question sees the new entry";

  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264))
      << "an H.265 listing rules out H.264 hardware as well";
  // The entry names another device, so the answer for this one does not change. The notice is sent
  // all the same: it reports a change of the list, not of the answer.
  VCMCodecList::SetH264HardCodecBlacklist({"Another-2.000000"});
  ASSERT_EQ(2u, notices_.size());
  EXPECT_EQ(kHardCodecNoticeOther, notices_[1].code) << "an H.264 change carries code 1001";

  // A null callback removes the user's registration and returns the same -1.
  EXPECT_EQ(-1, VCMCodecList::RegisterHardCodecUpdateCB(5, nullptr));
  VCMCodecList::HardCodecUpdateNotifyEx(kVideoCodecH265Scc, 1);
  EXPECT_EQ(2u, notices_.size()) << "a removed listener hears nothing";
  VCMCodecList::RegisterHardCodecUpdateCB(9, &RecordNotice);
  VCMCodecList::HardCodecUpdateNotifyEx(kVideoCodecH265Scc, 1);
  ASSERT_EQ(3u, notices_.size());
  EXPECT_EQ(kHardCodecNoticeH265Scc, notices_[2].code);
  EXPECT_EQ(1u, notices_[2].value);
}

// Listeners whose callbacks act on the codec list: each user id runs its
// script (if any) and counts its calls.
std::map<uint64_t, std::function<void()>>* g_scripts = nullptr;
// Calls per user id. The counters are atomic, but adding a new id changes the map itself, so two
// threads must not add ids at the same time.
std::map<uint64_t, std::atomic<int>>* g_heard = nullptr;
// Counts before running the script, so a listener that removes itself in its script is still
// counted for this call. The iterator stays in use while the script runs, so a script must not
// erase its own entry.
void ScriptedListener(uint64_t user, uint32_t, void*) {
  ++(*g_heard)[user];
  const auto script = g_scripts->find(user);
  if (script != g_scripts->end() && script->second) script->second();
}

class ListenerScripts : public HardCodecTest {
 protected:
  void SetUp() override {
    HardCodecTest::SetUp();
    g_scripts = &scripts_;
    g_heard = &heard_;
  }
  // The base class resets the codec list first, while the maps can still be reached; the pointers
  // are cleared only after that.
  void TearDown() override {
    HardCodecTest::TearDown();
    g_scripts = nullptr;
    g_heard = nullptr;
  }
  // Looking up an unknown user adds a counter of 0, so users that were never called can be asked
  // about too.
  int Heard(uint64_t user) { return heard_[user].load(); }
  std::map<uint64_t, std::function<void()>> scripts_;
  std::map<uint64_t, std::atomic<int>> heard_;
};

TEST_F(ListenerScripts, ListenersRegisterAndDeregisterFromTheirCallbacks) {
  // User 1 leaves and brings in enough users to grow the table; user 2
  // removes user 3, who is then heard at most in this round.
  scripts_[1] = []() {
    // Removes the very listener that is running and then adds 40 more, so the table shrinks and
    // grows during the round that is walking through it.
    VCMCodecList::RegisterHardCodecUpdateCB(1, nullptr);
    for (uint64_t user = 100; user < 140; ++user) {
      VCMCodecList::RegisterHardCodecUpdateCB(user, &ScriptedListener);
    }
  };
  scripts_[2] = []() { VCMCodecList::RegisterHardCodecUpdateCB(3, nullptr); };
  for (uint64_t user = 1; user <= 3; ++user) {
    VCMCodecList::RegisterHardCodecUpdateCB(user, &ScriptedListener);
  }
  VCMCodecList::HardCodecUpdateNotifyEx(kVideoCodecH265Scc, 1);
  EXPECT_EQ(1, Heard(1));
  EXPECT_EQ(1, Heard(2));
  // Both 0 and 1 are accepted, because the order in which listeners are called is left open: user
  // 3 may be reached before or after user 2 removes it.
  EXPECT_LE(Heard(3), 1);
  EXPECT_EQ(0, Heard(100)) << "a listener registered during a round joined that round";
  // The second round should only count; with the scripts still in place it would change the table
  // again.
  scripts_.clear();
  const int third = Heard(3);
  VCMCodecList::HardCodecUpdateNotifyEx(kVideoCodecH265Scc, 1);
  EXPECT_EQ(1, Heard(1)) << "a listener that left was called again";
  EXPECT_EQ(third, Heard(3)) << "a removed listener was called again";
  EXPECT_EQ(2, Heard(2));
  // The 40 users added during the first round take part from the second on, each called once.
  for (uint64_t user = 100; user < 140; ++user) EXPECT_EQ(1, Heard(user)) << "user " << user;
}

// A listener takes the application's lock while another thread that holds
// that lock asks the codec list: a notification made under the list's locks
// would make each thread wait for the other (here until the listener gives
// up its bounded wait for its lock).
TEST_F(ListenerScripts, ListenerTakingItsOwnLockDoesNotBlockQuestions) {
  // A blacklist change is announced only after a question has been answered, so without this one
  // the listener would not be called at all.
  ASSERT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265));
  engine_test_waits::BoundedLock app_lock;
  engine_test_waits::Latch entered;
  scripts_[7] = [&]() {
    entered.Open();
    if (app_lock.LockWithin()) app_lock.Unlock();
  };
  VCMCodecList::RegisterHardCodecUpdateCB(7, &ScriptedListener);
  engine_test_waits::Latch holding;
  engine_test_waits::Latch asked;
  // Takes the lock, lets the change start, and asks only once the listener has been entered. The
  // lock is held until the lambda ends, so the question is asked while the listener is waiting for
  // it.
  std::thread asker([&]() {
    engine_test_waits::BoundedLock::Hold hold(app_lock);
    holding.Open();
    EXPECT_TRUE(entered.Wait());
    // H.264 has not been asked before, so this cannot be a remembered answer and has to go through
    // the codec list's full path.
    VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264);
    asked.Open();
  });
  ASSERT_TRUE(holding.Wait());
  // Runs on its own thread because the call returns only after the listener does, and the main
  // thread must be free to watch for the answer.
  std::thread changer([&]() { VCMCodecList::SetH265HardCodecBlacklist({"Other-1.000000"}); });
  EXPECT_TRUE(asked.Wait()) << "a question waited for a listener";
  asker.join();
  changer.join();
  EXPECT_EQ(1, Heard(7));
}

TEST_F(HardCodecTest, ASlowProbeAnswersZeroFirstAndItsResultLater) {
  HeldQueue held;
  VCMCodecList::SetProbeQueueForTesting(&held);
  VCMCodecList::SetProbeWaitMsForTesting(0);  // the wait runs out at once
  vci_testing::TraceLines lines;
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265))
      << "the probe has not finished within the wait";
  EXPECT_TRUE(lines.Saw("query over 2"));
  ASSERT_EQ(1u, held.tasks.size());
  // Moves the clock past the two seconds named in the trace, so the probe finishes as a late one.
  clock_.AdvanceMs(2500);
  held.RunAll();  // the late probe stores its result
  EXPECT_TRUE(lines.Saw("h265 HardCode time:"));
  // The held queue would not run a new probe and the wait is 0, so a usable answer can only be the
  // result stored by the late one.
  EXPECT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH265));
  EXPECT_TRUE(held.tasks.empty()) << "the late result is reused, not probed again";
}

TEST_F(HardCodecTest, TheSystemQueueProbesOnAnotherThread) {
  // Null brings back the system queue in place of the fixture's inline one.
  VCMCodecList::SetProbeQueueForTesting(nullptr);
  // The probe thread may start late on a loaded machine: the question waits
  // for it far longer than the product's two seconds.
  VCMCodecList::SetProbeWaitMsForTesting(20000);
  EXPECT_EQ(kHardCodecUsable, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264))
      << "the fake hardware answers well within the wait";
}

// A software backend whose session creation waits until the test lets it
// go: a hardware probe that outlasts the question's wait.
struct HeldProbe {
  // Opened by the probe once it is inside session creation; the other latch is opened by the test
  // to let it go on.
  rtc_testing::Latch entered;
  rtc_testing::Latch released;
};
// The backend's functions are plain pointers without a context for the test, so the latches are
// reached through this.
HeldProbe* g_heldProbe = nullptr;

// Reports its arrival before blocking, so the test knows that a probe is really running. The wait
// has a limit, which keeps a failed test from hanging the probe thread for good. The null state is
// harmless because the other functions of this backend do not use it.
int32_t HeldCreate(hw::HwCompressionSession*, void** state) {
  g_heldProbe->entered.CountDown();
  g_heldProbe->released.Wait(rtc_testing::kPatienceMs);
  *state = nullptr;
  return hw::kHwStatusOk;
}
int32_t AcceptProperty(void*, hw::HwPropertyKey, const hw::HwPropertyValue&) {
  return hw::kHwStatusOk;
}
int32_t AcceptState(void*) { return hw::kHwStatusOk; }
// Accepts the frame but delivers no encoded output. The test checks only that the probe ends, not
// what it answers.
int32_t AcceptEncode(hw::HwCompressionSession*, void*, platform::graphics::PixelBuffer*, hw::HwTime,
                     bool, void*, uint32_t*) {
  return hw::kHwStatusOk;
}
int32_t AcceptComplete(void*, hw::HwTime) { return hw::kHwStatusOk; }
void IgnoreState(void*) {}
// This test needs only an encoder session, so creating a decoder session fails and the state
// pointer is left unwritten.
int32_t RefuseDecompression(hw::HwDecompressionSession*, hw::HwFormatDescription*, uint32_t,
                            void**) {
  return -1;
}
int32_t AcceptDecode(hw::HwDecompressionSession*, void*, hw::HwSampleBuffer*, void*, uint32_t*) {
  return hw::kHwStatusOk;
}

// The engine's last delete joins the probe threads: a probe still running
// then is waited for, so none outlives the engine (or an unloaded library).
TEST_F(HardCodecTest, JoiningTheProbeThreadsWaitsForAProbeStillRunning) {
  HeldProbe held;
  g_heldProbe = &held;
  // The braces set each member to null, so a function not assigned below is a null pointer and not
  // a random one.
  hw::HwSessionBackend backend{};
  backend.compression_create = &HeldCreate;
  backend.compression_set_property = &AcceptProperty;
  backend.compression_prepare = &AcceptState;
  backend.compression_encode = &AcceptEncode;
  backend.compression_complete = &AcceptComplete;
  backend.compression_invalidate = &IgnoreState;
  backend.compression_destroy = &IgnoreState;
  backend.decompression_create = &RefuseDecompression;
  backend.decompression_set_property = &AcceptProperty;
  backend.decompression_decode = &AcceptDecode;
  backend.decompression_invalidate = &IgnoreState;
  backend.decompression_destroy = &IgnoreState;
  hw::HwCodecInstallSoftwareBackend(&backend);
  ASSERT_EQ(hw::kHwStatusOk, hw::HwCodecSetBackend(hw::kHwBackendSoftware));
  VCMCodecList::SetProbeQueueForTesting(nullptr);
  VCMCodecList::SetProbeWaitMsForTesting(0);  // the question gives up at once
  vci_testing::TraceLines lines;
  // With a wait of 0 the question returns while its probe is still blocked or has not even
  // started.
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264));
  // Makes sure the probe has reached session creation; otherwise the join could be tested against
  // a thread that has not yet done anything.
  ASSERT_TRUE(held.entered.Wait(rtc_testing::kPatienceMs)) << "the probe never started";
  // Has to come before the join: the probe thread is waiting for this latch, and the join waits
  // for that thread.
  held.released.CountDown();
  VCMCodecList::JoinProbeThreads();
  EXPECT_TRUE(lines.Saw("h264 HardCode time:")) << "the join returned before the probe ended";
  // The platform stops using the backend before it is removed, and g_heldProbe is cleared last
  // because HeldCreate follows it without a check.
  hw::HwCodecReset();
  hw::HwCodecInstallSoftwareBackend(nullptr);
  g_heldProbe = nullptr;
}

// Follows one list through two changes: the first is made before any question, the second after
// one, and only the second has an earlier answer to refresh.
TEST_F(HardCodecTest, TracesOfTheBlacklistPath) {
  vci_testing::TraceLines lines;
  VCMCodecList::SetH264HardCodecBlacklist({"iPhone16,1-17.400000"});
  EXPECT_TRUE(lines.Saw("h264Blacklist in"));
  EXPECT_TRUE(lines.Saw("h264Blacklist changed."));
  EXPECT_EQ(0, VCMCodecList::IsSupportHardCodecApple(kHardCodecKindH264));
  EXPECT_TRUE(lines.Saw("0 Is not support hardCodec"));
  EXPECT_TRUE(lines.Saw("ios device model :iPhone16,1"));
  VCMCodecList::SetH264HardCodecBlacklist({"x-1.000000"});
  EXPECT_TRUE(lines.Saw("264 blackList refresh, reset firstLoaded flag"));
  // No listener is registered in this test, so the change is kept as a flag instead of being
  // announced.
  EXPECT_TRUE(lines.Saw("_hardCodecUpdate is null, save flag"));
}

// The result says whether anything was added. From {"b", "a", "b"} only the first "b" is new: "a"
// was there before, and the second "b" meets the one just added. A null target gives false.
TEST(AddBackListTest, AppendsOnlyNewEntries) {
  std::vector<std::string> target = {"a"};
  EXPECT_FALSE(AddBackList(&target, {"a"}));
  EXPECT_TRUE(AddBackList(&target, {"b", "a", "b"}));
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), target) << "duplicates inside the new list too";
  EXPECT_FALSE(AddBackList(nullptr, {"c"}));
}

}  // namespace
}  // namespace codec_list_test
