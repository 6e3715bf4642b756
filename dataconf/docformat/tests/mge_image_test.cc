// The device-independent image: recognising and opening pictures, saving,
// zoom, crop, mirror, transpose, bit-count change, row conversion and the
// memory limits.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/docformat/mge_codecs.h"
#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "support/testing/temp_dir.h"

namespace mge_image_test {

using mge_testing::Fill24;
using mge_testing::Px;

TEST(MgeImageTest, ZoomSamplesNeighboursAndWritesTheLastRow) {
  CMgeImage image;
  // Blue bytes 10, 20 on row 0 and 30, 40 on row 1.
  const uint8_t values[2][2] = {{10, 20}, {30, 40}};
  // All three colour bytes get the same value, so one byte per pixel is enough to check the
  // sampling.
  Fill24(&image, 2, 2, [&](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = values[y][x]; });
  image.ZoomImage(4, 4);
  ASSERT_EQ(image.GetWidth(), 4);
  ASSERT_EQ(image.GetHeight(), 4);
  // Column 1: x = 1/3, both taps on column 0. Column 2: x = 2/3, taps 0 and 1.
  EXPECT_EQ(Px(&image, 1, 0)[0], 10);
  // The expected value repeats the float arithmetic and the cut to an integer: 3.33 + 13.33 =
  // 16.67 becomes 16. Rounding to the nearest value would give 17 and fail.
  EXPECT_EQ(Px(&image, 2, 0)[0], static_cast<uint8_t>(static_cast<int>(
                                      (1 - 2.0f / 3) * 10 + 2.0f / 3 * 20)));
  EXPECT_EQ(Px(&image, 3, 3)[0], 40) << "the last row holds the last source row";
  // A row of 4 pixels takes 12 bytes and needs no padding, so four rows make 48. The header must
  // follow the new size, not the old one.
  EXPECT_EQ(image.GetBitmapInfoHeader()->biSizeImage, 4u * 12u);

  // One column: the first source column, not a division by zero.
  image.ZoomImage(1, 4);
  EXPECT_EQ(image.GetWidth(), 1);
  EXPECT_EQ(Px(&image, 0, 3)[0], 30);

  CMgeImage palette;
  palette.Create(4, 4, 8);
  // The old pixels are set to 7, so zeros found after the zoom cannot be left over from the
  // source.
  std::memset(palette.GetBits(), 7, palette.GetImageSize());
  palette.ZoomImage(8, 8);
  EXPECT_EQ(palette.GetWidth(), 8);
  std::vector<uint8_t> zero(palette.GetImageSize(), 0);
  EXPECT_EQ(std::memcmp(palette.GetBits(), zero.data(), zero.size()), 0)
      << "8-bit images zoom to blank";
}

TEST(MgeImageTest, OpenRecognisesTypesAndRestoresThePosition) {
  struct Case {
    const char* name;
    std::vector<uint8_t> head;
    // The two TIFF rows expect kMgeOk although the image stays empty: the type is recognised but
    // no picture is read. Callers therefore have to look at the width as well as at the result.
    int32_t result;
  } cases[] = {
      {"GIF", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, kMgeNoDecoder},
      {"eight zero bytes", std::vector<uint8_t>(8, 0), kMgeUnknownType},
      {"TIFF little-endian", {0x49, 0x49, 0x2A, 0x00, 8, 0, 0, 0}, kMgeOk},
      {"TIFF big-endian", {0x4D, 0x4D, 0x00, 0x2A, 0, 0, 0, 8}, kMgeOk},
      {"PCX", {0x0A, 5, 1, 8}, kMgeNoDecoder},
      {"portable pixel map", {'P', '6', '\n'}, kMgeNoDecoder},
      {"Photoshop", {'8', 'B', 'P', 'S'}, kMgeNoDecoder},
      {"damaged BMP", {'B', 'M', 1, 2, 3}, kMgeCodecFailed},
      {"damaged PNG", {0x89, 'P', 'N', 'G', 0, 0}, kMgeCodecFailed},
      {"damaged JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0}, kMgeCodecFailed},
  };
  for (const Case& c : cases) {
    CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    mge_testing::Load(&archive, c.head);
    CMgeImage image;
    EXPECT_EQ(image.Open(&archive), c.result) << c.name;
    EXPECT_EQ(image.GetWidth(), 0) << c.name << ": nothing opened";
    EXPECT_EQ(archive.GetPosition(), 0u) << c.name;
  }

  // A real BMP after three other bytes: read from the position, which is
  // restored afterwards.
  CMgeImage source;
  Fill24(&source, 3, 2, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = x * 10 + y; });
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  archive.Write("abc", 3);
  ASSERT_EQ(source.Save(&archive, kMgeTypeBmp, nullptr), kMgeOk);
  // Save leaves the position at the end of what it wrote. The picture begins after the three
  // leading bytes, so the position goes back to 3 and not to 0.
  archive.Seek(3, MUF_SEEK_BEGIN);
  CMgeImage opened;
  ASSERT_EQ(opened.Open(&archive), kMgeOk);
  EXPECT_EQ(archive.GetPosition(), 3u);
  EXPECT_EQ(opened.GetWidth(), 3);
  EXPECT_EQ(Px(&opened, 2, 1)[0], 21);
  // Open also takes an archive, so a bare nullptr would be ambiguous. The cast picks the overload
  // that takes a path.
  EXPECT_EQ(opened.Open(static_cast<const char*>(nullptr)), kMgeBadArgument);
  EXPECT_EQ(opened.Open("/nonexistent/picture.bmp"), kMgeCannotOpenFile);
}

// A BMP as a peer or a file gives it: the 40-byte header (no file header),
// `entries` palette entries of colour 0x10 * (i + 1), then 8 x 6 pixels of
// the bit count (rows of 4 bytes for 1 and 4 bits).
std::vector<uint8_t> ShortPaletteBmp(uint16_t bits, uint32_t colors_used, uint32_t entries) {
  std::vector<uint8_t> bytes(40, 0);
  // Writes the lowest n bytes of a value in little-endian order, whatever the byte order of the
  // machine. Fields that are not written keep the zero of the initial block.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, 8, 4);
  put(8, 6, 4);
  put(12, 1, 2);
  put(14, bits, 2);
  put(32, colors_used, 4);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t c = static_cast<uint8_t>(0x10 * (i + 1));
    // The three colour bytes are equal, so the checks on a pixel do not depend on the channel
    // order.
    bytes.insert(bytes.end(), {c, c, c, 0});
  }
  const size_t stride = MgeStride(8, bits);
  // With all bits set, each pixel has the highest index its bit count allows: 1 for one bit, 15
  // for four bits. That index is the first to be missing from a short palette.
  bytes.insert(bytes.end(), stride * 6, 0xFF);
  return bytes;
}

// The image reads as many palette entries as the header implies (two for
// every 1-bit picture, whatever the file stores); a file holding fewer
// gives black ones, never bytes from past the block (the sanitizer sees a
// read past it), both from an archive and from a file.
TEST(MgeImageTest, PicturesWhosePaletteIsShorterThanTheHeaderImpliesOpen) {
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t colors_used;
    // The number of entries really stored, against the size the opened image reports below. In the
    // first row one is stored and two are implied, so index 1 has no colour of its own.
    uint32_t entries;
    int32_t palette_size;
  } cases[] = {
      {"1 bit, one entry stored", 1, 1, 1, 2},
      {"1 bit, both entries", 1, 0, 2, 2},
      {"4 bits, three entries", 4, 3, 3, 3},
  };
  rtc_testing::TempDir dir("mge_short_palette");
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = ShortPaletteBmp(c.bits, c.colors_used, c.entries);
    CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    mge_testing::Load(&archive, bytes);
    CMgeImage from_archive;
    ASSERT_EQ(from_archive.Open(&archive), kMgeOk) << c.name;
    EXPECT_EQ(from_archive.GetPaletteSize(), c.palette_size) << c.name;
    EXPECT_EQ(from_archive.GetWidth(), 8) << c.name;

    const std::string path = dir.File("picture.bmp");
    // The same path serves each case; "wb" cuts the file to zero length first, so no bytes of the
    // previous picture remain behind a shorter one.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    CMgeImage from_file;
    ASSERT_EQ(from_file.Open(path.c_str()), kMgeOk) << c.name;
    ASSERT_EQ(from_file.GetPaletteSize(), c.palette_size) << c.name;
    // Eight pixels of three bytes, the full width of the picture, since GetLine24 converts a whole
    // row.
    uint8_t row[3 * 8];
    ASSERT_NE(from_file.GetLine24(0, 1, row), nullptr) << c.name;
    // Every pixel is the last palette index: stored ones keep their colour,
    // missing ones read black.
    const uint8_t want = c.entries >= static_cast<uint32_t>(c.palette_size) ? 0x10 * c.entries : 0;
    // Colours are compared for 1-bit pictures only. In the 4-bit case the pixels carry index 15,
    // beyond the three palette entries, so that row checks just that the picture opens and the row
    // converts.
    if (c.bits == 1) {
      EXPECT_EQ(row[0], want) << c.name;
    }
  }
}

// Two kinds of refusal are told apart: types 2 and 3 are not save types at all, while 6 and 7 are
// known but have no encoder. Neither may leave bytes in the archive.
TEST(MgeImageTest, SaveTypesWithoutEncoders) {
  CMgeImage image;
  Fill24(&image, 2, 2, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = 1; });
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  EXPECT_EQ(image.Save(&archive, 2, nullptr), kMgeUnknownSaveType);
  EXPECT_EQ(image.Save(&archive, 3, nullptr), kMgeUnknownSaveType);
  EXPECT_EQ(image.Save(&archive, 6, nullptr), kMgeNoEncoder);
  EXPECT_EQ(image.Save(&archive, 7, nullptr), kMgeNoEncoder);
  EXPECT_EQ(archive.GetLength(), 0u);
  EXPECT_EQ(image.Save(static_cast<const char*>(nullptr), 1, nullptr), kMgeBadArgument);
}

TEST(MgeImageTest, BmpRoundTripKeepsBitCountPaletteAndPixels) {
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    CMgeImage image;
    // The 8-bit picture has 200 entries instead of 256, so the round trip must carry the count in
    // biClrUsed. The 1-bit and 4-bit ones leave that field at 0, which stands for the full palette
    // of 2 or 16.
    const int entries = bits <= 8 ? (bits == 8 ? 200 : 1 << bits) : 0;
    std::vector<uint8_t> bmi(40 + 4 * entries, 0);
    MgeBitmapInfoHeader header{};
    header.biSize = 40;
    header.biWidth = 7;
    header.biHeight = 3;
    header.biPlanes = 1;
    header.biBitCount = static_cast<uint16_t>(bits);
    // Rows are padded to four bytes: seven 24-bit pixels take 21 bytes and are stored in 24. The
    // odd width brings padding into the comparison.
    header.biSizeImage = static_cast<uint32_t>(MgeStride(7, bits) * 3);
    header.biClrUsed = bits == 8 ? 200 : 0;
    std::memcpy(bmi.data(), &header, sizeof(header));
    for (int i = 0; i < entries; ++i) bmi[40 + 4 * i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> pixels(header.biSizeImage);
    // The pattern stays below 199, so each byte is a valid index into the 200-entry palette of the
    // 8-bit case.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 % 199);
    ASSERT_EQ(image.Open(bmi.data(), pixels.data()), kMgeOk) << bits;
    EXPECT_EQ(image.GetPaletteSize(), entries);
    CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
    ASSERT_EQ(image.Save(&archive, kMgeTypeBmp, nullptr), kMgeOk);
    archive.Seek(0, MUF_SEEK_BEGIN);
    CMgeImage back;
    ASSERT_EQ(back.Open(&archive), kMgeOk) << bits;
    EXPECT_EQ(back.GetBitCount(), bits);
    EXPECT_EQ(back.GetPaletteSize(), entries);
    // Compares the whole block with its padding bytes, so the rows must come back in the same
    // order and with the same stride.
    EXPECT_EQ(std::memcmp(back.GetBits(), pixels.data(), pixels.size()), 0) << bits;
  }
}

// Pixel values are 10 * y + x, so each value tells where the pixel came from. Rotate swaps x and y
// without mirroring: the 3 by 2 image becomes 2 by 3 and its first row reads 0, 10.
TEST(MgeImageTest, RotateTransposesAndMirrorSwapsRows) {
  CMgeImage image;
  Fill24(&image, 3, 2, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = 10 * y + x; });
  ASSERT_EQ(image.Rotate(), 1);
  EXPECT_EQ(image.GetWidth(), 2);
  EXPECT_EQ(image.GetHeight(), 3);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(Px(&image, k, 0)[0], 10 * k) << "row 0 holds the old column 0";
    EXPECT_EQ(Px(&image, k, 2)[0], 10 * k + 2);
  }
  // Direction 0 exchanges the rows top to bottom. With three rows the middle one is its own
  // partner and must stay as it is.
  image.Mirror(0);
  EXPECT_EQ(Px(&image, 1, 0)[0], 12) << "rows 0 and 2 swapped";
  EXPECT_EQ(Px(&image, 1, 1)[0], 11) << "row 1 kept";
  image.Mirror(1);
  EXPECT_EQ(Px(&image, 1, 0)[0], 12) << "other directions do nothing";
  CMgeImage empty;
  // An image without pixels has nothing to transpose, and Rotate reports that with 0.
  EXPECT_EQ(empty.Rotate(), 0);
}

TEST(MgeImageTest, CropStaysInsideTheOldRows) {
  CMgeImage image;
  // 4 pixels of 24 bits: a 12-byte row with no padding, so a 3-pixel crop
  // at x = 1 (stride 12 from byte 3) would reach past the last row.
  Fill24(&image, 4, 3, [](int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = 10 * y + x; });
  image.Crop(1, 1, 3, 2);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(Px(&image, 0, 0)[0], 11);
  // Pixel (2,1) of the crop is (3,2) of the source: 10 * 2 + 3 = 23, the last pixel of the old
  // image and the one nearest to the end of its buffer.
  EXPECT_EQ(Px(&image, 2, 1)[0], 23);
  image.Crop(1, 1, 3, 2);  // outside now: unchanged
  EXPECT_EQ(image.GetWidth(), 3);
}

TEST(MgeImageTest, BitmapInfoAndBitCountChange) {
  struct Case {
    int entries;
    uint32_t colours_used;
  } cases[] = {{8, 8}, {16, 0}};
  for (const Case& c : cases) {
    CMgeImage image;
    std::vector<uint8_t> bmi(40 + 4 * c.entries, 0);
    // A 4-bit image of 4 by 2 pixels: two rows of four bytes make the 8 bytes of biSizeImage. The
    // colour count is 0 for the full palette of 16 and 8 for the half one.
    MgeBitmapInfoHeader header{40, 4, 2, 1, 4, 0, 8, 0, 0, static_cast<uint32_t>(c.entries == 16 ? 0 : 8), 0};
    std::memcpy(bmi.data(), &header, sizeof(header));
    std::vector<uint8_t> bits(8, 0x12);
    ASSERT_EQ(image.Open(bmi.data(), bits.data()), kMgeOk);
    // Drop the BMI so it is built from the header and palette.
    image.AllocateBMI(40);
    std::free(image.m_pBMI);
    // With the pointer null, GetBitmapInfo has to build the block again from the header and
    // palette that the image still holds.
    image.m_pBMI = nullptr;
    // Clearing the count in the header makes the palette the only source for it. A palette of 8
    // must then be written as 8, a full one of 16 as 0.
    image.GetBitmapInfoHeader()->biClrUsed = 0;
    const uint8_t* built = image.GetBitmapInfo();
    ASSERT_NE(built, nullptr);
    MgeBitmapInfoHeader out;
    std::memcpy(&out, built, sizeof(out));
    EXPECT_EQ(out.biClrUsed, c.colours_used) << c.entries << " entries";
  }
  CMgeImage eight;
  eight.Create(4, 4, 8);
  // An 8-bit image is left as it is: the request is ignored without an error, so callers have to
  // read the bit count afterwards.
  eight.ChangeBitCount(32);
  EXPECT_EQ(eight.GetBitCount(), 8);
  CMgeImage image;
  Fill24(&image, 3, 2, [](int x, int, uint8_t* p) { p[0] = 1; p[1] = 2; p[2] = static_cast<uint8_t>(x); });
  image.ChangeBitCount(32);
  EXPECT_EQ(image.GetBitCount(), 32);
  // At 32 bits a row of three pixels takes 12 bytes without padding, 24 in all. The added fourth
  // byte of each pixel is 0.
  EXPECT_EQ(image.GetImageSize(), 3u * 2u * 4u);
  const uint8_t* p = Px(&image, 2, 1);
  EXPECT_EQ(p[0], 1);
  EXPECT_EQ(p[2], 2);
  EXPECT_EQ(p[3], 0);
}

TEST(MgeImageTest, RowsConvertToTwentyFourBits) {
  struct Case {
    const char* name;
    int bits;
    int compression;
    // Given in the order red, green, blue and stored right behind the 40-byte header, where a
    // palette would otherwise begin.
    std::vector<uint32_t> masks;
    std::vector<uint8_t> pixel;
    // The 16-bit pixel is 0x2121. As 5-5-5 its fields are blue 1, green 9, red 8, shifted left by
    // 3 to 0x08, 0x48, 0x40. As 5-6-5 green is 9 shifted by 2, 0x24, and red is 4 shifted by 3,
    // 0x20. The low bits stay zero, so full intensity is not stretched to 255.
    uint8_t b, g, r;
  } cases[] = {
      {"16-bit 5-5-5", 16, 0, {}, {0x21, 0x21}, 0x08, 0x48, 0x40},
      {"16-bit 5-6-5 masks", 16, 3, {0xF800, 0x07E0, 0x001F}, {0x21, 0x21}, 0x08, 0x24, 0x20},
      {"32-bit plain", 32, 0, {}, {1, 2, 3, 4}, 1, 2, 3},
      {"32-bit masks", 32, 3, {0xFF0000, 0xFF00, 0xFF}, {1, 2, 3, 4}, 1, 2, 3},
  };
  for (const Case& c : cases) {
    CMgeImage image;
    std::vector<uint8_t> bmi(40 + 4 * c.masks.size(), 0);
    MgeBitmapInfoHeader header{40, 1, 1, 1, static_cast<uint16_t>(c.bits),
                               static_cast<uint32_t>(c.compression), 4, 0, 0, 0, 0};
    std::memcpy(bmi.data(), &header, sizeof(header));
    for (size_t i = 0; i < c.masks.size(); ++i) std::memcpy(&bmi[40 + 4 * i], &c.masks[i], 4);
    // One row is four bytes for either bit count, so a 16-bit pixel is followed by two bytes of
    // padding.
    std::vector<uint8_t> bits(4, 0);
    std::memcpy(bits.data(), c.pixel.data(), c.pixel.size());
    ASSERT_EQ(image.Open(bmi.data(), bits.data()), kMgeOk) << c.name;
    uint8_t out[4] = {};
    ASSERT_NE(image.GetLine24(0, 0, out), nullptr);
    EXPECT_EQ(out[0], c.b) << c.name;
    EXPECT_EQ(out[1], c.g) << c.name;
    EXPECT_EQ(out[2], c.r) << c.name;
    // The second argument selects the channel order: 0 gives blue first, 1 gives red first, so the
    // outer two bytes change places.
    ASSERT_NE(image.GetLine24(0, 1, out), nullptr);
    EXPECT_EQ(out[0], c.r) << c.name << " in red-green-blue order";
    EXPECT_EQ(image.GetLine24(1, 0, out), nullptr) << "row outside";
  }
}

TEST(MgeImageTest, AllocationLimitsAreLogged) {
  mge_testing::LogCapture log;
  CMgeImage image;
  EXPECT_EQ(image.AllocateBits(0), nullptr);
  EXPECT_TRUE(log.Saw("dwSize is invalid: 0"));
  EXPECT_EQ(image.AllocateBits(kMgeMaxBitsBytes + 1), nullptr);
  // One byte less than the 40-byte header, which is the smallest block that can be allocated.
  EXPECT_EQ(image.AllocateBMI(39), nullptr);
  CMgeImage small;
  Fill24(&small, 2, 2, [](int, int, uint8_t* p) { p[0] = 1; });
  small.ZoomImage(90000, 1);
  EXPECT_TRUE(log.Saw("nDstWidth is invalid: 90000"));
  // Each side passes the check that stopped 90000, but the product does not: 8000 * 3 * 8000 is
  // 192,000,000 bytes. The size is refused before the old pixels are replaced, so the image keeps
  // its width of 2.
  small.ZoomImage(8000, 8000);
  EXPECT_TRUE(log.Saw("bufferSize is invalid: "));
  EXPECT_EQ(small.GetWidth(), 2) << "unchanged";
  // A header whose rows do not fit the pixels given is refused.
  std::vector<uint8_t> bmi(40, 0);
  // The header claims 100 by 100 pixels of 24 bits, which need 30,000 bytes, but gives a pixel
  // size of 16. Open must refuse it, or later row access would run past the block.
  MgeBitmapInfoHeader header{40, 100, 100, 1, 24, 0, 16, 0, 0, 0, 0};
  std::memcpy(bmi.data(), &header, sizeof(header));
  std::vector<uint8_t> bits(16, 0);
  EXPECT_EQ(image.Open(bmi.data(), bits.data()), kMgeBadArgument);
}

}  // namespace mge_image_test
