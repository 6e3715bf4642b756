// The picture helpers: validity checks, re-encoding at quality 88 and the
// quarter turn, with ImageMagick's identify and libjpeg-turbo's djpeg as
// independent readers of what they write.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "support/testing/temp_dir.h"

namespace mge_pic_helpers_test {

using mge_testing::Fill24;

// A w x h picture encoded as `type`: red in the top-left quarter, blue
// elsewhere on top, green on the bottom half.
std::vector<uint8_t> Picture(int w, int h, int32_t type) {
  CMgeImage image;
  Fill24(&image, w, h, [&](int x, int row, uint8_t* p) {
    // For h = 6, stored row 5 gives y = 0, the top of the picture, and stored row 0 gives y = 5,
    // the bottom.
    const int y = h - 1 - row;  // rows are stored bottom-up
    p[0] = p[1] = p[2] = 0;
    // Pixel bytes run blue, green, red. For an 8 x 6 picture, rows 3 to 5 turn green; above them x
    // 0 to 3 is red and x 4 to 7 blue.
    if (y >= h / 2) {
      p[1] = 255;
    } else if (x < w / 2) {
      p[2] = 255;
    } else {
      p[0] = 255;
    }
  });
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // EXPECT rather than ASSERT, because gtest's fatal macros return without a value and cannot
  // stand in a function that returns a vector.
  EXPECT_EQ(image.Save(&archive, type, nullptr), kMgeOk);
  return mge_testing::Bytes(&archive);
}

TEST(MgePicHelpersTest, ValidityFollowsWhatOpens) {
  std::vector<uint8_t> png = Picture(8, 6, kMgeTypePng);
  EXPECT_EQ(IsPicValid(png.data(), static_cast<uint32_t>(png.size())), 1);
  std::vector<uint8_t> zeros(100, 0);
  EXPECT_EQ(IsPicValid(zeros.data(), 100), 0);
  // The little-endian TIFF mark, then 8 as the offset of the first directory. That offset lies
  // just past these eight bytes, so there is no directory to read.
  const uint8_t tiff[8] = {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0};
  EXPECT_EQ(IsPicValid(tiff, 8), 1) << "TIFF opens without decoding";
  EXPECT_EQ(IsPicValid(nullptr, 10), 0);
  EXPECT_EQ(IsPicValid(png.data(), 0), 0);
  // The first half still carries the PNG signature, so the 0 expected here needs a check that goes
  // beyond the leading bytes.
  std::vector<uint8_t> cut(png.begin(), png.begin() + png.size() / 2);
  EXPECT_EQ(IsPicValid(cut.data(), static_cast<uint32_t>(cut.size())), 0);
}

TEST(MgePicHelpersTest, OptimizeReencodesAsJpegAtQuality88) {
  const std::string identify = "/usr/bin/identify";
  rtc_testing::TempDir dir("mge_pic");
  // A source that is already JPEG takes the same path as a PNG one and must come out at quality 88
  // too.
  for (int32_t type : {kMgeTypeJpeg, kMgeTypePng}) {
    std::vector<uint8_t> source = Picture(40, 30, type);
    CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    // All three are read and written by the call: the format says what to do and comes back as
    // what was done, and zero sizes ask for the picture's own.
    int32_t format = kPicFormatReencode, width = 0, height = 0;
    ASSERT_EQ(OptimizePic(&out, source.data(), static_cast<uint32_t>(source.size()), &format,
                          &width, &height),
              1);
    EXPECT_EQ(format, kPicFormatStored);
    EXPECT_EQ(width, 40) << "a zero width takes the picture's";
    EXPECT_EQ(height, 30);
    std::vector<uint8_t> jpeg = mge_testing::Bytes(&out);
    // Stops the test before the two index reads below, which would run past the end of an empty
    // result. FF D8 is the marker that starts a JPEG.
    ASSERT_GE(jpeg.size(), 3u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // Without the tool the checks above still count, and the loop goes on to the next source type
    // instead of skipping the whole test.
    if (!mge_testing::HaveTool(identify)) continue;
    const std::string file = dir.File("optimized.jpg");
    mge_testing::WriteFile(file, jpeg);
    int status = 0;
    std::string verbose = mge_testing::Run(identify + " -verbose " + file, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(verbose.find("Quality: 88"), std::string::npos) << "source type " << type;
  }
}

TEST(MgePicHelpersTest, OptimizeKeepsOtherFormatsAndGivenSizes) {
  std::vector<uint8_t> png = Picture(40, 30, kMgeTypePng);
  for (int32_t kept : {kPicFormatStored, kPicFormatKept}) {
    CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    // 7 x 9 differs from the real 40 x 30 on both sides, so a size overwritten by the decoder's
    // would show.
    int32_t format = kept, width = 7, height = 9;
    ASSERT_EQ(OptimizePic(&out, png.data(), static_cast<uint32_t>(png.size()), &format, &width,
                          &height),
              1);
    EXPECT_EQ(format, kept);
    EXPECT_EQ(width, 7) << "given sizes are kept";
    EXPECT_EQ(height, 9);
    EXPECT_EQ(mge_testing::Bytes(&out), png) << "appended unchanged";
  }
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  int32_t format = kPicFormatReencode;
  EXPECT_EQ(OptimizePic(nullptr, png.data(), 10, &format, nullptr, nullptr), 0);
  std::vector<uint8_t> zeros(64, 0);
  // With the format asking for a re-encode the bytes have to be decoded, and 64 zeros open as no
  // picture.
  EXPECT_EQ(OptimizePic(&out, zeros.data(), 64, &format, nullptr, nullptr), 0);
}

TEST(MgePicHelpersTest, RotateTurnsClockwiseIntoTheSameArchive) {
  const std::string djpeg = "/usr/bin/djpeg";
  rtc_testing::TempDir dir("mge_rotate");
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // Unequal sides make the turn visible in the size alone: 200 x 100 must become 100 x 200.
  mge_testing::Load(&archive, Picture(200, 100, kMgeTypePng));
  ASSERT_EQ(RotateImg(&archive, kRotateToJpeg), 1);
  // The archive is left at its start, so the next reader, here CreateMegImageWithData, begins at
  // the first byte of the new picture.
  EXPECT_EQ(archive.GetPosition(), 0u);
  CMgeImage* turned = CreateMegImageWithData(&archive);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(turned->GetWidth(), 100);
  EXPECT_EQ(turned->GetHeight(), 200);
  // Clockwise: the red top-left quarter is now the top-right one (picture
  // row 10 is stored row 189), the green bottom half the left half.
  const uint8_t* top_right = mge_testing::Px(turned, 90, 189);
  // Bounds instead of exact 255 and 0, since JPEG is lossy. A clockwise turn takes (x, y) to (99 -
  // y, x), so this sample at column 90, row 10 came from (10, 9), inside the red quarter.
  EXPECT_GT(top_right[2], 200);
  EXPECT_LT(top_right[0], 60);
  // Stored row 100 is picture row 99, so this sample came from (99, 89) of the source, in the
  // green half.
  const uint8_t* left = mge_testing::Px(turned, 10, 100);
  EXPECT_GT(left[1], 200);
  turned->Release();
  if (mge_testing::HaveTool(djpeg)) {
    const std::string file = dir.File("turned.jpg");
    mge_testing::WriteFile(file, mge_testing::Bytes(&archive));
    int status = 0;
    std::string pnm = mge_testing::Run(djpeg + " -pnm " + file, &status);
    EXPECT_EQ(status, 0);
    // The binary PPM header gives width before height; its first eleven characters are the magic,
    // both numbers and two line ends.
    EXPECT_EQ(pnm.compare(0, 11, "P6\n100 200\n"), 0) << pnm.substr(0, 16);
  }

  // The input of this second turn is the JPEG that the first one left in the archive, so a JPEG
  // source and a PNG target are covered together.
  ASSERT_EQ(RotateImg(&archive, kRotateToPng), 1);
  std::vector<uint8_t> png = mge_testing::Bytes(&archive);
  EXPECT_EQ(png[0], 0x89) << "now a PNG";
  std::vector<uint8_t> before = mge_testing::Bytes(&archive);
  EXPECT_EQ(RotateImg(&archive, 3), 0) << "an unknown type keeps the picture";
  EXPECT_EQ(mge_testing::Bytes(&archive), before);
  CMufArchive junk(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  mge_testing::Load(&junk, std::vector<uint8_t>(50, 1));
  EXPECT_EQ(RotateImg(&junk, kRotateToJpeg), 0);
}

}  // namespace mge_pic_helpers_test
