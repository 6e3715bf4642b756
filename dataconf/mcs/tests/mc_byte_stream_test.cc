// The bounded byte stream: growth, views that never grow, big-endian
// fields, text fields and the throttled complaint lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dataconf/mcs/mc_byte_stream.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/mcs/testing/mc_log_capture.h"

namespace mc_byte_stream_test {

// Drives MC_Byte_Stream in its two forms, one that owns a buffer and one laid over the caller's
// memory, and checks the cursor after successes and refusals alike. Both forms share one rule: a
// write or fixed-width read that does not fit moves neither bytes nor cursor. Strings differ,
// since their length prefix stays consumed when the text is refused. The log stamps are shared by
// all streams in the process, so the throttling test resets them and runs on a manual clock.
TEST(MCByteStreamTest, OwningStreamDoublesAndViewNeverGrows) {
  std::vector<uint8_t> payload(3000, 0x5A);
  MC_Byte_Stream owning(1024);
  owning.write(payload.data(), 3000);
  // The capacity doubles until the data fits: 1024, 2048, then 4096, the first size that holds
  // 3000 bytes.
  EXPECT_EQ(owning.buf_size(), 4096u);
  EXPECT_EQ(owning.cur_pos(), 3000u);
  EXPECT_EQ(owning.data()[2999], 0x5A);
  EXPECT_EQ(owning.data()[3000], 0);  // the grown tail is zero-filled

  // A size of zero selects the default of 1024, while one byte above the maximum leaves the stream
  // without a buffer.
  MC_Byte_Stream defaulted(0);
  EXPECT_EQ(defaulted.buf_size(), 1024u);
  MC_Byte_Stream too_big(MC_BYTE_STREAM_MAX_SIZE + 1);
  EXPECT_EQ(too_big.buf_size(), 0u);
  too_big.write(payload.data(), 10);  // no buffer: nothing happens
  EXPECT_EQ(too_big.cur_pos(), 0u);

  std::vector<uint8_t> backing(100 + 8, 0xEE);  // guard bytes behind the view
  // The view is told of 100 of the 108 bytes, so a write past its end would change one of the last
  // eight.
  MC_Byte_Stream view(backing.data(), 0, 100);
  std::vector<uint8_t> big(101, 0x11);
  // One byte too many refuses the whole write instead of storing the 100 bytes that would fit.
  view.write(big.data(), 101);
  EXPECT_EQ(view.cur_pos(), 0u);
  EXPECT_EQ(view.buf_size(), 100u);
  for (uint8_t b : backing) EXPECT_EQ(b, 0xEE);
  view.write(big.data(), 100);
  EXPECT_EQ(view.cur_pos(), 100u);
  EXPECT_EQ(backing[100], 0xEE);
}

TEST(MCByteStreamTest, FieldsAreBigEndianAndShortReadsGiveZero) {
  MC_Byte_Stream out(16);
  out.write_u8(0x01);
  out.write_u16(0x0203);
  out.write_u32(0x04050607);
  out.write_u64(0x08090A0B0C0D0E0FULL);
  ASSERT_EQ(out.cur_pos(), 15u);
  // The widths 1, 2, 4 and 8 add up to 15, and the values are chosen so that big-endian order
  // gives the bytes 1 to 15 in sequence.
  for (uint32_t i = 0; i < 15; ++i) EXPECT_EQ(out.data()[i], i + 1) << i;

  MC_Byte_Stream in(out.data(), 0, 15);
  EXPECT_EQ(in.read_u8(), 0x01);
  EXPECT_EQ(in.read_u16(), 0x0203);
  EXPECT_EQ(in.read_u32(), 0x04050607u);
  EXPECT_EQ(in.read_u64(), 0x08090A0B0C0D0E0FULL);
  EXPECT_EQ(in.read_u8(), 0);

  // Every width read across the end: zero, cursor unchanged.
  uint8_t three[3] = {0xFF, 0xFF, 0xFF};
  struct Case { int width; };
  for (Case c : {Case{2}, Case{4}, Case{8}}) {
    // One byte is left behind cursor 2. It is 0xFF, so a read that used the partial field would
    // give a value other than zero.
    MC_Byte_Stream s(three, 2, 3);
    uint64_t value = c.width == 2 ? s.read_u16() : c.width == 4 ? s.read_u32() : s.read_u64();
    EXPECT_EQ(value, 0u) << c.width;
    EXPECT_EQ(s.cur_pos(), 2u) << c.width;
  }
}

TEST(MCByteStreamTest, ReadStringBoundsAsOneTable) {
  struct Case {
    uint16_t length;
    uint32_t bytes_present;
    uint32_t capacity;
    int32_t result;
    uint32_t cursor_after;
    bool stored;
  };
  // A text needs room for its terminator, so 511 bytes fit a capacity of 512 and 512 do not. The
  // cursor ends at 2 plus the length on success (511 gives 513) and stays at 2, just behind the
  // prefix, on refusal. The last row promises 20 bytes but brings 10.
  const Case cases[] = {
      {511, 511, 512, MC_RESULT_OK, 513, true},
      {512, 512, 512, MC_RESULT_PDU_REFUSED, 2, false},
      {600, 600, 512, MC_RESULT_PDU_REFUSED, 2, false},
      {31, 31, 32, MC_RESULT_OK, 33, true},
      {32, 32, 32, MC_RESULT_PDU_REFUSED, 2, false},
      {0, 0, 32, MC_RESULT_OK, 2, true},
      {20, 10, 32, MC_RESULT_PDU_TOO_SHORT, 2, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> wire = {static_cast<uint8_t>(c.length >> 8), static_cast<uint8_t>(c.length)};
    for (uint32_t i = 0; i < c.bytes_present; ++i) wire.push_back(static_cast<uint8_t>('a' + i % 26));
    // The fill shows two things: a refused text leaves the destination untouched, and a stored one
    // brings its own terminator, because strlen finds no zero in the fill.
    std::vector<char> dest(c.capacity, 'X');
    MC_Byte_Stream in(wire.data(), 0, static_cast<uint32_t>(wire.size()));
    EXPECT_EQ(in.read_string(dest.data(), c.capacity), c.result) << c.length;
    EXPECT_EQ(in.cur_pos(), c.cursor_after) << c.length;
    if (c.stored) {
      EXPECT_EQ(strlen(dest.data()), c.length) << c.length;
    } else {
      EXPECT_EQ(dest[0], 'X') << c.length;
    }
  }
  // Without a destination the bytes are skipped.
  std::vector<uint8_t> wire = {0, 3, 'a', 'b', 'c', 7};
  // The skip takes 2 prefix bytes and 3 text bytes, so the next read finds the 7.
  MC_Byte_Stream in(wire.data(), 0, 6);
  EXPECT_EQ(in.read_string(nullptr, 32), MC_RESULT_OK);
  EXPECT_EQ(in.read_u8(), 7);
}

TEST(MCByteStreamTest, ComplaintLinesComeOncePerIntervalOnTheVirtualClock) {
  platform::os::ManualClock clock(50000000, platform::os::ManualClock::kSleepAdvances);
  MC_Scoped_Clock clock_use(&clock);
  // Stamps left by earlier complaints in this process would otherwise decide whether the first
  // line here appears.
  mc_byte_stream_reset_log_throttle();
  mc_testing::LogCapture capture;
  uint8_t backing[100] = {};
  uint8_t big[101] = {};
  MC_Byte_Stream view(backing, 0, 100);
  auto writes = [&]() { return capture.Count("MC_Byte_Stream::write cur_pos="); };
  auto reads = [&]() { return capture.Count("MC_Byte_Stream::read cur_pos="); };
  view.write(big, 101);
  EXPECT_EQ(writes(), 1u);
  EXPECT_EQ(capture.Count("MC_Byte_Stream::write cur_pos=0, length=101, buf_size=100"), 1u);
  view.write(big, 101);
  // At exactly 10,000 ms the line is still held back. The suppressed writes do not renew the
  // stamp, or the line at 10,001 ms would be missing too.
  clock.AdvanceMs(10000);
  view.write(big, 101);
  EXPECT_EQ(writes(), 1u);
  // The read stamp is its own: a read complaint still comes.
  uint8_t sink[101];
  EXPECT_FALSE(view.read(sink, 101));
  EXPECT_EQ(reads(), 1u);
  clock.AdvanceMs(1);  // 10,001 ms after the first write complaint
  view.write(big, 101);
  EXPECT_EQ(writes(), 2u);
  EXPECT_FALSE(view.read(sink, 101));
  EXPECT_EQ(reads(), 1u);  // only 1 ms after its own stamp
  // A second stream shares the stamps.
  MC_Byte_Stream other(backing, 0, 10);
  other.write(big, 11);
  EXPECT_EQ(writes(), 2u);
}

}  // namespace mc_byte_stream_test
