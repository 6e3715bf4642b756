// Reference-counted objects, byte buffers, the scope watch and the small
// utilities of the core.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_object.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"

namespace mc_object_test {

// Reports its own destruction through a counter that the test owns, so the counter has to outlive
// the object.
class CountedObject : public MC_Object {
 public:
  explicit CountedObject(int* destroyed) : destroyed_(destroyed) {}

 protected:
  ~CountedObject() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// A new object starts with one reference, so 254 calls bring it to 255 without a record and the
// next call reaches 256. The following record comes at 4096, sixteen times higher, and nothing is
// logged in between.
TEST(McObjectTest, ReferenceWarningsGrowGeometrically) {
  mc_testing::LogCapture capture;
  int destroyed = 0;
  CountedObject* object = new CountedObject(&destroyed);
  for (int i = 0; i < 254; ++i) object->add_reference();
  EXPECT_EQ(capture.Count("add_reference ref_cnt="), 0u);
  object->add_reference();  // the 256th reference
  EXPECT_EQ(capture.Count("add_reference ref_cnt=256"), 1u);
  // Runs 3839 times, taking the count from 256 to 4095, one short of the next record.
  for (int i = 256; i < 4095; ++i) object->add_reference();
  EXPECT_EQ(capture.Count("add_reference ref_cnt="), 1u);
  object->add_reference();
  EXPECT_EQ(capture.Count("add_reference ref_cnt=4096"), 1u);
  // Nothing has set a key yet, so this is the default one. The log line has to carry it, which
  // lets a record be matched to its object.
  const std::string key = object->get_obj_key();
  EXPECT_EQ(key.rfind("obj_", 0), 0u);
  EXPECT_NE(capture.Matching("add_reference")[0].text.find("[T120][" + key + "]"), std::string::npos);
  while (object->get_ref_cnt() > 1) object->release_reference();
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(object->check_magic());
  object->release_reference();
  EXPECT_EQ(destroyed, 1);
}

// A holder that released once too often left the count at 0.
class OverReleasedObject : public MC_Object {
 public:
  // The count is forced because an ordinary release that reaches 0 destroys the object, leaving
  // nothing to call release on.
  void drop_to_zero() { force_ref_cnt_for_testing(0); }
  void restore() { force_ref_cnt_for_testing(1); }
};

TEST(McObjectTest, ReleaseAtZeroIsRefusedAndLogged) {
  mc_testing::LogCapture capture;
  OverReleasedObject* object = new OverReleasedObject();
  object->drop_to_zero();
  EXPECT_FALSE(object->check_magic());  // count 0: not deliverable, no record
  EXPECT_EQ(capture.Count("failed"), 0u);
  // The refused release leaves the count at 0 and does not go below it. It writes one record and
  // does not destroy the object a second time.
  EXPECT_EQ(object->release_reference(), 0);
  EXPECT_EQ(capture.Count("release_reference exception ref_cnt = 0"), 1u);
  EXPECT_EQ(object->get_ref_cnt(), 0);  // still alive, still 0
  // With the count back at 1 the next release is an ordinary last one, so the object is freed and
  // not leaked.
  object->restore();
  object->release_reference();
}

TEST(McObjectTest, KeyAndClassAreBounded) {
  int destroyed = 0;
  CountedObject* object = new CountedObject(&destroyed);
  const std::string hundred(100, 'k');
  object->set_obj_key(hundred.c_str());
  // Overlong text is cut, not refused: 100 characters keep the first 63, and the 19-character
  // class below keeps 15. A null key clears the text.
  EXPECT_EQ(std::string(object->get_obj_key()), hundred.substr(0, 63));
  object->set_obj_class("0123456789abcdefXYZ");
  EXPECT_STREQ(object->get_obj_class(), "0123456789abcde");
  object->set_obj_key(nullptr);
  EXPECT_STREQ(object->get_obj_key(), "");
  object->release_reference();
  EXPECT_EQ(destroyed, 1);
}

TEST(McDataTest, AllocationLimitsAndBoundedWrites) {
  mc_testing::LogCapture capture;
  MC_Data data;
  EXPECT_EQ(data.allocate_buffer(0), nullptr);
  EXPECT_EQ(data.allocate_buffer(MC_DATA_MAX_LENGTH + 1), nullptr);
  // The logged size is the limit plus one, which puts the limit at 134217728 bytes. Exactly that
  // size is still granted below.
  EXPECT_EQ(capture.Count("allocate_buffer failed. buffer size=134217729"), 1u);
  ASSERT_NE(data.allocate_buffer(MC_DATA_MAX_LENGTH), nullptr);
  // The buffer is 8 bytes larger than the requested length. The write bounds below are therefore
  // taken from size() and not from length().
  EXPECT_EQ(data.size(), MC_DATA_MAX_LENGTH + 8);
  EXPECT_EQ(data.length(), MC_DATA_MAX_LENGTH);

  MC_Data small(16);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  // A write is all or nothing. Four bytes at size() - 3 would end one byte outside and store none,
  // while at size() - 4 they just fit. At 0xFFFFFFFF, position plus count wraps to 3 in 32 bits,
  // so a bound check on the plain sum would let it through.
  struct WriteCase { uint32_t position; const void* source; uint32_t count; uint32_t result; } cases[] = {
      {small.size() - 3, bytes, 4, 0}, {small.size() - 4, bytes, 4, 4}, {0, nullptr, 4, 0},
      {0, bytes, 0, 0}, {0xFFFFFFFFu, bytes, 4, 0}};
  for (const WriteCase& c : cases) {
    EXPECT_EQ(small.write(c.position, c.source, c.count), c.result) << c.position;
  }
  EXPECT_EQ(memcmp(small.data() + small.size() - 4, bytes, 4), 0);
  MC_Data empty;
  EXPECT_EQ(empty.append(bytes, 4), 0u);
  // The pointer is taken first because data() is null after the detach. From then on the caller
  // owns the array and has to free it with delete[].
  uint8_t* taken = small.data();
  small.detach_buffer();
  EXPECT_EQ(small.data(), nullptr);
  delete[] taken;
}

TEST(McMiscTest, SiteIdsSwapsAndTicks) {
  // "Ab" is shorter than four characters and still has to come back without padding.
  const char* sites[] = {"AB12", "zz9Q", "0000", "Ab"};
  for (const char* site : sites) {
    uint32_t packed = 0;
    EXPECT_EQ(pack_site_id(site, &packed), 1);
    char out[5];
    EXPECT_EQ(unpack_site_id(packed, out), 1) << site;
    EXPECT_STREQ(out, site);
  }
  uint32_t packed = 0;
  pack_site_id("AB12", &packed);
  // The first character lands in the highest byte: 'A' is 0x41 and '2' is 0x32.
  EXPECT_EQ(packed, 0x41423132u);
  pack_site_id("A-12", &packed);
  char out[5];
  // An id holding a character such as '-' is refused when unpacked, with 0 as the result.
  EXPECT_EQ(unpack_site_id(packed, out), 0);

  uint8_t bytes[3] = {1, 2, 3};
  EXPECT_EQ(byte_stream_swap(bytes, 3), bytes);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(byte_stream_swap(nullptr, 3), nullptr);

  // The clock starts at 1000000 microseconds, which reads as tick 1000. In this mode a sleep moves
  // the clock and does not block, so the 45 ms sleep takes the tick from 1005 to 1050 at once.
  platform::os::ManualClock clock(1000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  EXPECT_EQ(get_tick_count(), 1000u);
  clock.AdvanceMs(5);
  EXPECT_EQ(get_tick_count(), 1005u);
  mc_sleep_ms(45);
  EXPECT_EQ(get_tick_count(), 1050u);
  // This is the highest 32-bit tick. Twelve milliseconds later the tick reads 11, and the unsigned
  // difference 11 - 0xFFFFFFFF still gives 12, which is over the limit of 10.
  clock.SetMs(0xFFFFFFFFu);
  {
    mc_testing::LogCapture capture;
    MC_Funcion_Timeout watch("work", 10);
    clock.AdvanceMs(12);  // wraps
    watch.check_timeout("step", 10);
    EXPECT_EQ(capture.Count("exec work step timeout=12"), 1u);
  }
}

// The conference keeps real time while a step driver holds the process
// clock: its tick moves and its idle sleeps end with no driver at all.
TEST(MCMiscTest, TheDefaultClockKeepsRealTimeUnderAVirtualProcessClock) {
  mc_use_clock(nullptr);
  platform::os::ResetVirtualClockUs(1000000);
  const uint32_t before = get_tick_count();
  const int64_t realBefore = platform::os::Clock::Monotonic()->NowMs();
  rtc_testing::Latch done;
  std::thread idle([&] {
    mc_sleep_ms(20);
    done.CountDown();
  });
  // The wait is bounded so that a stuck sleep is noticed here. Joining straight away would hang
  // the test.
  const bool ended = done.Wait(rtc_testing::kPatienceMs);
  // A sleep wrongly on the process clock ends only when the clock moves.
  if (!ended) platform::os::AdvanceVirtualClockMs(1000);
  idle.join();
  const uint32_t after = get_tick_count();
  const int64_t realAfter = platform::os::Clock::Monotonic()->NowMs();
  // The virtual clock belongs to the whole process, so it is cleared before the results are
  // judged. Both closing times have already been read.
  platform::os::ClearVirtualClock();
  EXPECT_TRUE(ended) << "the idle sleep waited for the virtual clock";
  EXPECT_GE(after - before, 20u);
  // The extra 1 covers a millisecond boundary that falls between the two opening reads.
  EXPECT_LE(after - before, static_cast<uint32_t>(realAfter - realBefore) + 1)
      << "the tick follows the monotonic clock";
}

}  // namespace mc_object_test
