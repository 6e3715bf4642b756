// End to end: a page composed on a real surface with every primitive, text
// and PNG and JPEG pictures at the four rotations, saved as BMP and PNG,
// then checked by independent tools: ImageMagick's identify (size and
// 32-bit pixels), pngcheck, and compare against the same scene drawn by
// ImageMagick's own -draw.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"
#include "support/testing/temp_dir.h"

namespace page_scene_test {

// Multiplying a pixel value by T gives the twips that the drawing calls take. Pen widths are
// written directly in twips, so 18 is a 2-pixel pen and 27 a 3-pixel one.
constexpr float T = surface_testing::kTwipsPerPixel;
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// A 40 x 20 picture: top-left red, top-right blue, bottom half green.
std::vector<uint8_t> Quadrants(int32_t type) {
  CMgeImage image;
  // Row 0 of the fill is the bottom line of the picture, hence y = 19 - row: row 0 gives y 19 and
  // falls in the green half. The bytes of a pixel run blue, green, red.
  mge_testing::Fill24(&image, 40, 20, [](int x, int row, uint8_t* p) {
    const int y = 19 - row;
    p[0] = p[1] = p[2] = 0;
    if (y >= 10) {
      p[1] = 255;
    } else if (x < 20) {
      p[2] = 255;
    } else {
      p[0] = 255;
    }
  });
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value;
  // after a failed save the bytes are still returned.
  EXPECT_EQ(image.Save(&archive, type, nullptr), kMgeOk);
  return mge_testing::Bytes(&archive);
}

class PageSceneTest : public surface_testing::SurfaceTest {};

TEST_F(PageSceneTest, ComposedPageMatchesImageMagicksDrawing) {
  const std::string convert = "/usr/bin/convert", identify = "/usr/bin/identify",
                    compare = "/usr/bin/compare", pngcheck = "/usr/bin/pngcheck";
  for (const std::string& tool : {convert, identify, compare, pngcheck}) {
    // One missing tool skips the whole test, before anything is drawn.
    if (!mge_testing::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  int status = 0;
  // The path of the font file matched for Helvetica, handed to -draw below for the label.
  std::string font = mge_testing::Run("fc-match -f '%{file}' Helvetica", &status);
  rtc_testing::TempDir dir("page_scene");
  const std::vector<uint8_t> png = Quadrants(kMgeTypePng);
  const std::vector<uint8_t> jpeg = Quadrants(kMgeTypeJpeg);
  // The files hold the same bytes that drawImage gets from memory, so both drawings start from the
  // same encoded pictures.
  mge_testing::WriteFile(dir.File("q.png"), png);
  mge_testing::WriteFile(dir.File("q.jpg"), jpeg);

  // --- The page on a surface -------------------------------------------
  const int id = NewPixels(kWidth, kHeight);
  ASSERT_GT(id, 0);
  // Besides filling, this strokes a 2-pixel black frame on (0, 0, w - 2, h - 2), which the
  // reference repeats as the rectangle 0,0 398,298.
  clearSurface(id, 0xFFFFFFFF);
  drawRect(id, 18, 0, 0x000000FF, 0x3050C0FF, 0, 1, 20 * T, 20 * T, 100 * T, 60 * T);
  drawEllipse(id, 18, 0, 0x000000FF, 0xD02020FF, 0, 1, 150 * T, 20 * T, 100 * T, 60 * T);
  drawLine(id, 36, 0, 0x20A020FF, 0, 20 * T, 110 * T, 200 * T, 110 * T);
  float poly[8] = {220 * T, 100 * T, 260 * T, 140 * T, 300 * T, 100 * T, 340 * T, 140 * T};
  drawPolyLines(id, poly, 4, 27, 0, 0xC020C0FF, 0);
  float tri[6] = {20 * T, 150 * T, 80 * T, 150 * T, 50 * T, 200 * T};
  drawTriangle(id, tri, 18, 0, 0x000000FF, 0xE0D020FF, 0, 1);
  float dots[4] = {300 * T, 160 * T, 330 * T, 160 * T};
  drawPoints(id, dots, 2, 10 * T, 0x000000FF);
  TextDisplayInfoRecord info{};
  info.font_size = 20;
  info.text = "Agenda";
  info.valid = 1;
  // The box scale is surface width over reference width, here 400 / 400 = 1. The measuring call
  // must come before drawRoundRect, which uses that scale for its 120 x 40 box.
  info.reference_width = kWidth;  // box units are pixels
  TextDisplaySize measured{};
  ASSERT_EQ(GetTextDisplayInfo(nullptr, &info, &measured), 0);
  // Also sets the box that drawText writes into, so it has to come first. The position is in
  // twips, but the width and height are in box units.
  drawRoundRect(id, 10, 18, 0, 0x000000FF, 0xE0E0E0FF, 0, 1, 100 * T, 150 * T, 120, 40);
  drawText(id, 0x000000FF, 20, 0, "Agenda", 0, 0, 120, 40);
  struct Placed {
    const std::vector<uint8_t>* bytes;
    const char* file;
    // Rotation counts clockwise quarter turns, and x is the left edge in pixels.
    int rotation, x;
  } pictures[] = {{&png, "q.png", 0, 20},  {&png, "q.png", 1, 70},  {&png, "q.png", 2, 100},
                  {&png, "q.png", 3, 150}, {&jpeg, "q.jpg", 0, 200}, {&jpeg, "q.jpg", 1, 250},
                  {&jpeg, "q.jpg", 2, 280}, {&jpeg, "q.jpg", 3, 330}};
  const int picture_y = 230;
  for (const Placed& p : pictures) {
    // The size is that of the unturned picture at every rotation; with 1 and 3 it covers 20 x 40
    // pixels instead.
    drawImage(id, p.bytes->data(), static_cast<int>(p.bytes->size()), 0, 0, p.rotation, p.x * T,
              picture_y * T, 40 * T, 20 * T);
  }

  // --- Saved as BMP and as PNG -------------------------------------------
  int size = 0;
  const uint8_t* bmp = getImageAsBMP(id, &size);
  ASSERT_NE(bmp, nullptr);
  const std::string bmp_file = dir.File("page.bmp"), png_file = dir.File("page.png");
  mge_testing::WriteFile(bmp_file, std::vector<uint8_t>(bmp, bmp + size));
  CMufArchive bmp_archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  mge_testing::Load(&bmp_archive, std::vector<uint8_t>(bmp, bmp + size));
  CMgeImage page;
  // The PNG is made by reading the BMP back, not from the surface, so the comparison below also
  // covers this round trip.
  ASSERT_EQ(page.Open(&bmp_archive), kMgeOk);
  EXPECT_EQ(page.GetBitCount(), 32);
  CMufArchive png_archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  ASSERT_EQ(page.Save(&png_archive, kMgeTypePng, nullptr), kMgeOk);
  mge_testing::WriteFile(png_file, mge_testing::Bytes(&png_archive));

  std::string bmp_info =
      mge_testing::Run(identify + " -format '%w %h %[channels] %z' " + bmp_file, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(bmp_info, "400 300 srgba 8") << "four 8-bit channels: 32 bits per pixel";
  std::string png_info = mge_testing::Run(identify + " -format '%w %h' " + png_file, &status);
  EXPECT_EQ(png_info, "400 300");
  mge_testing::Run(pngcheck + " -q " + png_file, &status);
  EXPECT_EQ(status, 0) << "pngcheck";

  // --- The same scene drawn by ImageMagick ---------------------------------
  for (int r = 1; r <= 3; ++r) {
    // Turned pictures are kept lossless: a second JPEG pass would add its
    // own artefacts to the reference.
    for (const char* ext : {"png", "jpg"}) {
      // Writes names such as r1_png.png and r1_jpg.png, which the compositing loop below builds
      // again from rotation and kind.
      std::string command = convert + " " + dir.File(std::string("q.") + ext) + " -rotate " +
                            std::to_string(90 * r) + " " +
                            dir.File("r" + std::to_string(r) + "_" + ext + ".png");
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
  }
  // The text's baseline: box top + 3 + the font size.
  // Pixel centres lie at +0.5 on the surface, at whole numbers for -draw.
  const std::string at = "translate -0.5,-0.5 ";
  // Collects convert's arguments, which are applied from left to right, so the order follows the
  // surface calls and later shapes cover earlier ones.
  std::string mvg;
  mvg += " -draw \"" + at + "stroke black stroke-width 2 fill none rectangle 0,0 398,298\"";
  mvg += " -draw \"" + at + "stroke black stroke-width 2 fill #3050C0 rectangle 20,20 120,80\"";
  // The surface takes the bounding box, -draw the centre and radii: 150 + 100 / 2 = 200, 20 + 60 /
  // 2 = 50, radii 50 and 30.
  mvg += " -draw \"" + at + "stroke black stroke-width 2 fill #D02020 ellipse 200,50 50,30 0,360\"";
  mvg += " -draw \"" + at + "stroke #20A020 stroke-width 4 stroke-linecap round line 20,110 200,110\"";
  mvg += " -draw \"" + at + "stroke #C020C0 stroke-width 3 fill none stroke-linecap round "
         "stroke-linejoin round polyline 220,100 260,140 300,100 340,140\"";
  // Outline first and fill second: the fill covers the inner half of the 2-pixel stroke and leaves
  // one pixel outside the edge.
  mvg += " -draw \"" + at + "stroke black stroke-width 2 fill none polygon 20,150 80,150 50,200\"";
  mvg += " -draw \"" + at + "stroke none fill #E0D020 polygon 20,150 80,150 50,200\"";
  // Centre, then a point on the rim. A surface point is the top-left corner of its 10-pixel dot,
  // so 300,160 becomes centre 305,165 with radius 5.
  mvg += " -draw \"" + at + "fill black circle 305,165 310,165 circle 335,165 340,165\"";
  mvg += " -draw \"" + at + "stroke black stroke-width 2 fill #E0E0E0 roundrectangle 100,150 220,190 10,10\"";
  // Baseline 150 + 3 + 20 = 173; the text starts 6 pixels inside the box's left edge.
  mvg += " -draw \"" + at + "fill black font '" + font + "' font-size 20 text 106,173 'Agenda'\"";
  for (const Placed& p : pictures) {
    const bool png_picture = std::string(p.file) == "q.png";
    const std::string file =
        p.rotation == 0 ? dir.File(p.file)
                        : dir.File("r" + std::to_string(p.rotation) + (png_picture ? "_png.png" : "_jpg.png"));
    // The surface places rotations 2 and 3 one row lower, at 231 instead of 230.
    const int y = picture_y + (p.rotation >= 2 ? 1 : 0);
    // Composited at the picture's own size (-draw's image primitive would
    // spread it over one more row and column).
    mvg += " " + file + " -geometry +" + std::to_string(p.x) + "+" + std::to_string(y) +
           " -composite";
  }
  const std::string reference = dir.File("reference.png");
  std::string command =
      convert + " -size 400x300 xc:white" + mvg + " -alpha on " + reference;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // compare prints the count of differing pixels on stderr, hence 2>&1, while null: drops the
  // difference picture. With the fuzz, small colour differences such as those from edge smoothing
  // don't count. The exit status isn't tested, as it is nonzero for any difference.
  std::string differing = mge_testing::Run(
      compare + " -metric AE -fuzz 10% " + png_file + " " + reference + " null: 2>&1", &status);
  // No output at all counts as 1e9 pixels, so it fails the limit.
  const double pixels = std::stod(differing.empty() ? "1e9" : differing);
  RecordProperty("differing_pixels", std::to_string(pixels));
  // Fewer than 2 percent of the page may differ: 0.02 * 400 * 300 = 2400 pixels.
  EXPECT_LT(pixels, 0.02 * kWidth * kHeight) << differing;
}

}  // namespace page_scene_test
