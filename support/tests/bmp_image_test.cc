// BMP pictures in memory: what is accepted against the bytes and the
// caller's limits, and the rows copied top first, never past the buffer.
#include "support/commonlib/image/bmp_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace bmp_image_test {
namespace {

// The table below goes one past each limit, with a width of 1921 and a height of 1201.
const BmpLimits kLimits = {1920, 1200};

// A picture whose header says w x h at `bits` bits, with `pixelBytes` bytes
// after the 54-byte header; each row holds its row number in every byte
// (row 0 is the file's first, the picture's bottom row).
std::vector<uint8_t> Bmp(uint32_t w, int32_t h, uint16_t bits, uint32_t pixelBytes) {
  std::vector<uint8_t> file(54 + pixelBytes, 0);
  file[0] = 'B';
  file[1] = 'M';
  // Fields at offsets such as 2 and 10 are not aligned for a 32-bit store, so the bytes are
  // copied. They go in host order, which is the BMP's little-endian order on a little-endian host.
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, static_cast<uint32_t>(h));
  file[26] = 1;
  memcpy(&file[28], &bits, 2);
  // Rows are packed without padding to four bytes: 6 pixels take 18 bytes. The loop tests `row`
  // for 0 because a picture of width 0 would otherwise divide by zero.
  const uint32_t row = w * 3;
  for (uint32_t i = 0; row != 0 && i < pixelBytes; ++i) {
    file[54 + i] = static_cast<uint8_t>(i / row);
  }
  return file;
}

TEST(BmpImageTest, AcceptsOnlyWhatTheBytesHoldWithinTheLimits) {
  struct Case {
    const char* name;
    uint32_t w;
    int32_t h;
    uint16_t bits;
    int32_t pixelBytesDelta;  // against w * |h| * 3
    int32_t want;
  };
  const Case cases[] = {
      {"valid", 16, 8, 24, 0, kBmpOk},
      {"one pixel", 1, 1, 24, 0, kBmpOk},
      {"pixels one byte short", 16, 8, 24, -1, kBmpErrTruncated},
      {"width 0", 0, 8, 24, 64, kBmpErrFormat},
      {"width above the limit", 1921, 1, 24, 0, kBmpErrFormat},
      {"height above the limit", 1, 1201, 24, 0, kBmpErrFormat},
      {"top-down (negative height)", 16, -8, 24, 0, kBmpErrFormat},
      {"32 bits per pixel", 16, 8, 32, 0, kBmpErrFormat},
      {"width x height x 3 would pass 32 bits", 0x7FFFFFFF, 0x7FFFFFF, 24, 0, kBmpErrFormat},
  };
  for (const Case& c : cases) {
    // The height is widened before it is negated, so that even INT32_MIN would have a positive
    // counterpart, and the product below is then computed in 64 bits.
    const uint64_t rows =
        c.h < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c.h)) : static_cast<uint64_t>(c.h);
    const int64_t want = static_cast<int64_t>(c.w * rows * 3) + c.pixelBytesDelta;
    // Sizes that are negative or above 16 MiB get 64 pixel bytes instead. The huge picture is
    // therefore never allocated, and its refusal has to come from the header's numbers.
    const uint32_t bytes = want < 0 || want > 1 << 24 ? 64 : static_cast<uint32_t>(want);
    const std::vector<uint8_t> file = Bmp(c.w, c.h, c.bits, bytes);
    BmpPicture picture = {};
    // With no output buffer and capacity 0 a good picture still returns kBmpOk, so a caller can
    // check a file before providing room for it.
    EXPECT_EQ(c.want, BmpDecode24(file.data(), file.size(), kLimits, nullptr, 0, &picture))
        << c.name;
  }
  // 54 bytes without a pixel are "short", while a picture that has some but not enough of its
  // pixels, such as 383 of 384 bytes, is "truncated".
  const std::vector<uint8_t> headerOnly = Bmp(1, 1, 24, 0);
  BmpPicture picture = {};
  EXPECT_EQ(kBmpErrShort,
            BmpDecode24(headerOnly.data(), headerOnly.size(), kLimits, nullptr, 0, &picture))
      << "the headers without a pixel";
  EXPECT_EQ(kBmpErrArgument, BmpDecode24(nullptr, 100, kLimits, nullptr, 0, &picture));
  BmpHeader header;
  EXPECT_EQ(kBmpErrShort, BmpReadHeader(headerOnly.data(), 53, &header));
}

TEST(BmpImageTest, HeaderFieldsAsTheFileHasThem) {
  const std::vector<uint8_t> file = Bmp(6, 4, 24, 72);
  BmpHeader header;
  ASSERT_EQ(kBmpOk, BmpReadHeader(file.data(), file.size(), &header));
  EXPECT_EQ(header.file.type, 0x4D42) << "'BM' read little-endian";
  EXPECT_EQ(header.file.file_size, 54u + 72u);
  EXPECT_EQ(header.info.info_size, 40u);
  EXPECT_EQ(header.info.width, 6u);
  EXPECT_EQ(header.info.height, 4u);
  EXPECT_EQ(header.info.planes, 1);
  EXPECT_EQ(header.info.bit_count, 24);
}

TEST(BmpImageTest, CopiesRowsTopFirstAndNeverPastTheBuffer) {
  const std::vector<uint8_t> file = Bmp(6, 4, 24, 6 * 4 * 3);
  // The extra byte is a guard: the call is told of 72 bytes, so a write beyond them would change
  // out[72].
  std::vector<uint8_t> out(72 + 1, 0xEE);
  BmpPicture picture = {};
  ASSERT_EQ(kBmpOk, BmpDecode24(file.data(), file.size(), kLimits, out.data(), 72, &picture));
  EXPECT_EQ(6u, picture.width);
  EXPECT_EQ(4u, picture.height);
  EXPECT_EQ(24u, picture.bits);
  // Each row is 18 bytes. File row 3 lands in out[0..17] and file row 0 in out[54..71].
  EXPECT_EQ(3, out[0]) << "the file's last row is the picture's first";
  EXPECT_EQ(0, out[71]) << "the file's first row is the picture's last";
  EXPECT_EQ(0xEE, out[72]) << "nothing is written past the picture";
  std::vector<uint8_t> small(71, 0xEE);
  // Cleared so that the width checked below can come from the failing call alone, not from the
  // successful one before it.
  picture = {};
  EXPECT_EQ(kBmpErrBuffer, BmpDecode24(file.data(), file.size(), kLimits, small.data(), 71, &picture))
      << "a picture that was not copied is not a success";
  EXPECT_EQ(0xEE, small[0]) << "a buffer shorter than the picture is left alone";
  EXPECT_EQ(6u, picture.width) << "the size is still told";
}

}  // namespace
}  // namespace bmp_image_test
