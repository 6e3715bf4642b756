// The data-conference mode's screen: the stamped frame number survives the
// damage coding does and a damaged stamp reads as "no number", never a
// wrong one; the sequence changes as a presentation does; PSNR leaves the
// cursor's rectangle out; the sharer's cursor sweeps the screen and is
// found only where it was drawn; the slides folder is refused with one line
// for each kind of bad input; the sharer reads the viewers' annotation
// records for what they are still to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "examples/loopback_call/conf_options.h"
#include "examples/loopback_call/conf_screen.h"
#include "examples/loopback_call/conf_screen_anno.h"

namespace loopback {
namespace conf_screen_test {
namespace {

// Adds Gaussian noise of the given sigma to the three colour bytes of each pixel and leaves the
// fourth byte alone. The generator is seeded per call, so the same seed on pictures of the same
// size adds the same noise, which the cursor test relies on.
void AddNoise(ScreenPicture* p, double sigma, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  for (size_t i = 0; i < p->bgra.size(); ++i) {
    if (i % 4 == 3) continue;
    // The clamp has to come before the cast to uint8_t: 250 plus a noise of 9.3 gives 259.3, which
    // would wrap to 3 and turn a bright pixel nearly black, where the clamp gives 255.
    p->bgra[i] = static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, p->bgra[i] + noise(rng)))));
  }
}

TEST(ConfScreenStamp, ReadsBackThroughCodingNoiseAtBothScreenSizes) {
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{1280, 720}, {640, 360}}) {
    ScreenSequence sequence(w, h, 10, 12.0);
    // 0 and 65535 are the stamps with all bits clear and all bits set. At 10 pictures a second, 29
    // and 30 lie on either side of the 3 s slide change, and 125 falls in the black second,
    // pictures 120 to 129.
    for (uint32_t n : {0u, 1u, 29u, 30u, 125u, 65535u}) {
      ScreenPicture p;
      sequence.Draw(n, &p);
      AddNoise(&p, 12.0, n);
      uint16_t read = 0;
      ASSERT_TRUE(ReadStamp(p, &read)) << w << "x" << h << " picture " << n;
      // The stamp carries 16 bits, so the number is compared modulo 65536. Each number listed
      // above still fits, and the mask would matter only if a larger one were added.
      EXPECT_EQ(read, n & 0xFFFF) << w << "x" << h;
    }
  }
}

TEST(ConfScreenStamp, DamagedCornerReadsAsNoNumber) {
  ScreenSequence sequence(640, 360, 10, 100.0);
  ScreenPicture p;
  sequence.Draw(0x5A5A, &p);
  struct Case {
    const char* name;
    // A plain function pointer is enough because none of the damage lambdas captures anything. A
    // lambda with a capture would not convert to it.
    void (*damage)(ScreenPicture*);
  };
  const Case cases[] = {
      {"flat grey corner", [](ScreenPicture* q) {
         // With one grey everywhere a bit and its inverted copy look the same, so no cell can be
         // told as 0 or 1.
         for (int32_t y = 0; y < kStampHeight; ++y)
           for (int32_t x = 0; x < kStampWidth; ++x) q->Pixel(x, y)[0] = q->Pixel(x, y)[1] = q->Pixel(x, y)[2] = 128;
       }},
      {"inverted copy overwritten by the plain bits", [](ScreenPicture* q) {
         // The upper two rows of cells are copied over the two rows below them. Source and target
         // do not overlap, because the target starts at 2 * kStampCell, just where the source
         // ends. Afterwards both halves agree where they ought to be opposites.
         for (int32_t y = 0; y < 2 * kStampCell; ++y)
           for (int32_t x = 0; x < kStampWidth; ++x)
             for (int c = 0; c < 4; ++c) q->Pixel(x, y + 2 * kStampCell)[c] = q->Pixel(x, y)[c];
       }},
      {"picture smaller than the stamp", [](ScreenPicture* q) { q->Resize(64, 32); }},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so the harm done by one, such as the resize, does not reach
    // the next.
    ScreenPicture q = p;
    c.damage(&q);
    uint16_t read = 0;
    EXPECT_FALSE(ReadStamp(q, &read)) << c.name;
  }
}

TEST(ConfScreenSequence, SlidesChangeEveryThreeSecondsScrollAndGoBlackForOneSecond) {
  const int32_t fps = 10;
  ScreenSequence sequence(640, 360, fps, 12.0);
  ScreenPicture a, b;
  // The stamp differs from picture to picture, so its rectangle is left out of the comparisons;
  // otherwise pictures 1 and 2 could not score as equal.
  const ScreenRect stamp{0, 0, kStampWidth, kStampHeight};
  sequence.Draw(1, &a);
  sequence.Draw(2, &b);
  // 99.0 is the score expected for two pictures with no difference outside the rectangle, hence
  // the exact comparison of doubles.
  EXPECT_EQ(LumaPsnrOutside(a, b, stamp), 99.0) << "a text page stays still";
  sequence.Draw(3 * fps + 1, &b);
  // Picture a still holds number 1 here, so this compares pictures 1 and 31, one slide apart. The
  // scroll check below compares neighbours, 61 and 62.
  EXPECT_LT(LumaPsnrOutside(a, b, stamp), 30.0) << "a new slide after 3 s";
  sequence.Draw(6 * fps + 1, &a);
  sequence.Draw(6 * fps + 2, &b);
  EXPECT_LT(LumaPsnrOutside(a, b, stamp), 40.0) << "the document scrolls";
  // Both edges of the black second are probed: 119 is not black, 120 and 129 are, 130 is not. At
  // 10 fps that is ten pictures starting 12 s in.
  for (uint32_t n : {119u, 120u, 129u, 130u}) {
    EXPECT_EQ(sequence.IsBlack(n), n >= 120 && n < 130) << n;
  }
  sequence.Draw(125, &a);
  // The channels are unsigned bytes, so their sum is 0 only if each of them is 0.
  EXPECT_EQ(a.Pixel(400, 300)[0] + a.Pixel(400, 300)[1] + a.Pixel(400, 300)[2], 0);
  uint16_t read = 0;
  EXPECT_TRUE(ReadStamp(a, &read) && read == 125) << "black pictures keep their stamp";
}

// The threshold of 96 is sixteen times the noise sigma of 6, so noise alone should not reach it.
// The lone flipped pixels can exceed it, and must be dropped for having no neighbours: they stand
// 7 pixels apart on row 150.
TEST(ConfScreenAnnotationMask, FindsTheStrokeNotTheCodingErrors) {
  ScreenSequence sequence(320, 180, 10, 12.0);
  ScreenPicture pushed;
  sequence.Draw(5, &pushed);
  ScreenPicture annotated = pushed;
  AddNoise(&annotated, 6.0, 3);
  // Lone pixels far off (a coding error at an edge), and a 6-pixel-wide
  // magenta stroke from (100, 60) to (200, 60).
  for (int32_t x = 10; x < 60; x += 7) annotated.Pixel(x, 150)[1] ^= 0xFF;
  // Rows 57 to 62 by columns 100 to 199 make 6 x 100 = 600 pixels, the number the limits on lit
  // refer to.
  for (int32_t y = 57; y < 63; ++y) {
    for (int32_t x = 100; x < 200; ++x) {
      uint8_t* p = annotated.Pixel(x, y);
      p[0] = 255, p[1] = 0, p[2] = 255;
    }
  }
  const ScreenPicture mask = AnnotationMask(annotated, pushed, 96);
  // The limits start inside out so that the first lit pixel replaces all four. If the mask were
  // empty they would keep these values and the checks on the edges would fail. A lone pixel that
  // got through would also show, by moving bottom from 62 to 150.
  int32_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1, lit = 0;
  for (int32_t y = 0; y < mask.height; ++y) {
    for (int32_t x = 0; x < mask.width; ++x) {
      if (mask.Pixel(x, y)[0] == 0) continue;
      ++lit;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 199);
  EXPECT_EQ(top, 57);
  EXPECT_EQ(bottom, 62);
  // Where the stroke crosses magenta-free screen it is found whole; where
  // the screen behind it is near magenta already it is not a difference.
  EXPECT_GE(lit, 500) << "of the 600 stroke pixels";
  EXPECT_LE(lit, 600) << "nothing outside the stroke";

  ScreenPicture other;
  other.Resize(160, 90);
  const ScreenPicture none = AnnotationMask(other, pushed, 96);
  EXPECT_TRUE(std::all_of(none.bgra.begin(), none.bgra.end(), [](uint8_t v) { return v == 0; }))
      << "pictures of different sizes give an empty mask";
}

// The sharer reads the viewers' records while they run: it begins
// annotating only once each viewer that said it draws has made its stroke
// or given up, and ends only once each viewer that began has saved its
// picture or given up.
TEST(ConfScreenAnnotationProgress, AViewerHoldsTheSharerUntilItsRecordSaysTheStepIsDoneOrGivenUp) {
  // Each case holds the text of one viewer's record and the answers to two separate questions:
  // does the sharer still wait for the stroke, and does it still wait for the saved picture.
  struct Case {
    const char* name;
    const char* record;
    bool stillToDraw, stillToSave;
  };
  // Drawing is pending from viewer_draws_at_us until stroke_done_us or an error line; stroke_us
  // alone does not end it. Saving is pending from viewer_began_us until viewer_saved_us,
  // viewer_not_saved_us or an error line. An empty record holds nobody up, and a key counts only
  // at the start of a line.
  const Case cases[] = {
      {"no record yet", "", false, false},
      {"said it draws, not begun (a slow join)", "viewer_draws_at_us 9000000\n", true, false},
      {"began, its stroke still being made", "viewer_draws_at_us 9000000\nviewer_began_us 9100000\nppi 163 163\n",
       true, true},
      {"its stroke began but is not done", "viewer_draws_at_us 9\nviewer_began_us 10\nppi 163 163\nstroke_us 11\n",
       true, true},
      {"stroke done, picture not saved yet",
       "viewer_draws_at_us 9\nviewer_began_us 10\nppi 163 163\nstroke_us 11\nstroke_done_us 12\n", false, true},
      {"saved", "viewer_draws_at_us 9\nviewer_began_us 10\nstroke_us 11\nstroke_done_us 12\nviewer_saved_us 13\n",
       false, false},
      {"its page never held the stroke",
       "viewer_draws_at_us 9\nviewer_began_us 10\nstroke_us 11\nstroke_done_us 12\nviewer_not_saved_us 13\n", false,
       false},
      {"no announcement: gave up before beginning", "viewer_draws_at_us 9\nerror no announcement of the share's density\n",
       false, false},
      {"the stroke was refused", "viewer_draws_at_us 9\nviewer_began_us 10\nerror the stroke was refused\n", false,
       false},
      {"a viewer that never said it draws", "viewer_began_us 10\n", false, true},
      {"the last line without its newline", "viewer_draws_at_us 9", true, false},
      {"a key inside a line is not the line's key", "viewer_draws_at_us 9\nnote stroke_done_us 12\n", true, false},
  };
  for (const Case& c : cases) {
    const ViewerAnnoProgress p = ViewerAnnoProgress::Of(c.record);
    EXPECT_EQ(p.StillTo(ViewerAnnoProgress::kDraw), c.stillToDraw) << c.name << ": still to draw";
    EXPECT_EQ(p.StillTo(ViewerAnnoProgress::kSave), c.stillToSave) << c.name << ": still to save";
  }
}

TEST(ConfScreenPsnr, LeavesTheCursorRectangleOut) {
  ScreenSequence sequence(640, 360, 10, 100.0);
  ScreenPicture pushed, drawn;
  sequence.Draw(5, &pushed);
  drawn = pushed;
  // Flipping the green byte in these 16 x 24 pixels is the only difference between the two
  // pictures, so the score must be perfect with the rectangle left out and fall below 40 with it
  // counted.
  const ScreenRect cursor{300, 200, 16, 24};
  for (int32_t y = cursor.y; y < cursor.y + cursor.h; ++y)
    for (int32_t x = cursor.x; x < cursor.x + cursor.w; ++x) drawn.Pixel(x, y)[1] ^= 0xFF;
  EXPECT_EQ(LumaPsnrOutside(pushed, drawn, cursor), 99.0);
  EXPECT_LT(LumaPsnrOutside(pushed, drawn, ScreenRect{}), 40.0);
  ScreenPicture other;
  other.Resize(320, 180);
  // Pictures that cannot be compared score 0.0, the bad end of the scale, so a caller testing for
  // a minimum PSNR treats them as a failure and not as a match.
  EXPECT_EQ(LumaPsnrOutside(pushed, other, ScreenRect{}), 0.0) << "sizes differ";
}

// A cursor's footprint as a viewer draws it: a black outline around a
// white body filling the shape's box.
void DrawCursor(ScreenPicture* p, const ScreenRect& box) {
  for (int32_t y = box.y; y < box.y + box.h; ++y) {
    for (int32_t x = box.x; x < box.x + box.w; ++x) {
      const bool edge = x == box.x || y == box.y || x == box.x + box.w - 1 || y == box.y + box.h - 1;
      uint8_t* px = p->Pixel(x, y);
      px[0] = px[1] = px[2] = edge ? 0 : 255;
    }
  }
}

TEST(ConfScreenCursor, SweepsTheScreenBelowTheStampAndChangesShape) {
  const int32_t w = 640, h = 360, fps = 5;
  // 400 pictures at 5 fps cover 80 s of the sweep, so the checks also apply wherever the path
  // turns within that time.
  for (uint32_t n = 0; n < 400; ++n) {
    const ScreenCursor c = CursorAt(n, w, h, fps);
    const ScreenRect box = CursorBox(c);
    ASSERT_TRUE(box.x >= 0 && box.y >= kStampHeight && box.x + box.w <= w && box.y + box.h <= h)
        << "picture " << n << ": the cursor's box stays on the screen, below the stamp";
    const ScreenCursor next = CursorAt(n + 1, w, h, fps);
    // The step is the sum of the horizontal and vertical moves, so 4 pixels along one axis or 2
    // along each will do. A cursor standing still between two pictures would fail.
    EXPECT_GE(std::abs(next.x - c.x) + std::abs(next.y - c.y), 4) << "picture " << n << ": it moves";
    // The shape changes every 3 * fps = 15 pictures: 0 to 14 have shape 0, 15 to 29 have shape 6,
    // and 30 starts again with shape 0.
    EXPECT_EQ(c.shape, (n / (3 * fps)) % 2 == 0 ? 0 : 6) << "picture " << n;
  }
}

TEST(ConfScreenCursor, IsFoundOnlyWhereItWasDrawn) {
  ScreenSequence sequence(640, 360, 10, 100.0);
  ScreenPicture pushed;
  sequence.Draw(12, &pushed);
  std::vector<uint8_t> luma;
  // This is the luma of the screen without a cursor, the reference that each drawn or plain
  // picture below is compared with.
  ScreenLuma(pushed, &luma);
  for (const ScreenCursor c : {ScreenCursor{200, 150, 0}, ScreenCursor{420, 260, 6}}) {
    ScreenPicture drawn = pushed;
    AddNoise(&drawn, 3.0, 7);  // coding errors
    // The cursor is drawn after the noise, so its black and white stay exact while the screen
    // around it carries the errors.
    DrawCursor(&drawn, CursorBox(c));
    std::vector<uint8_t> drawnLuma;
    ScreenLuma(drawn, &drawnLuma);
    EXPECT_TRUE(CursorShown(luma, drawnLuma.data(), 640, 360, c)) << "shape " << c.shape;
    const ScreenCursor off{c.x + 3, c.y, c.shape};
    EXPECT_FALSE(CursorShown(luma, drawnLuma.data(), 640, 360, off)) << "3 pixels to the right of where it is";
    const ScreenCursor other{c.x, c.y, c.shape == 0 ? 6 : 0};
    EXPECT_FALSE(CursorShown(luma, drawnLuma.data(), 640, 360, other)) << "the other shape's box";
    std::vector<uint8_t> plainLuma;
    ScreenPicture plain = pushed;
    // Same sigma, seed and size as for drawn, hence the same noise. The cursor is then the only
    // difference between the two, and a detection here could come only from the noise.
    AddNoise(&plain, 3.0, 7);
    ScreenLuma(plain, &plainLuma);
    EXPECT_FALSE(CursorShown(luma, plainLuma.data(), 640, 360, c)) << "no cursor drawn";
  }
  EXPECT_FALSE(CursorShown(luma, nullptr, 640, 360, ScreenCursor{}));
  // The reference holds 640 x 360 values, so a stated width of 320 does not match it and the
  // answer must be no.
  EXPECT_FALSE(CursorShown(luma, luma.data(), 320, 360, ScreenCursor{})) << "a plane of another size";
}

// Gives each test a temporary folder of its own and helpers that put good, oversized or cut PNG
// files into it.
class ConfSlides : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/conf_slides_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  void Slide(const std::string& name, int32_t w, int32_t h) {
    ScreenSequence sequence(w, h, 10, 100.0);
    ScreenPicture p;
    // The width doubles as the picture number, so a test can draw the same picture again: a slide
    // 320 wide is picture 320.
    sequence.Draw(static_cast<uint32_t>(w), &p);
    std::string error;
    ASSERT_TRUE(WriteScreenPng(dir_ + "/" + name, p, &error)) << error;
  }
  // Wider than the share's encoder takes (a thin strip keeps it small).
  void WideSlide() {
    ScreenPicture p;
    p.Resize(kShareMaxWidth + 2, 16);
    std::string error;
    ASSERT_TRUE(WriteScreenPng(dir_ + "/wide.png", p, &error)) << error;
  }
  // A slide whose file ends two thirds of the way in.
  void CutSlide() {
    Slide("cut.png", 320, 180);
    const std::string path = dir_ + "/cut.png";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // 1 MiB is ample, since the raw pixels take only 320 x 180 x 4 = 230400 bytes. The vector is
    // then shrunk to the count fread returned, so the two thirds are taken from the file's real
    // length.
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // Opening with "wb" empties the file first, so only the shortened part remains: a file of 3000
    // bytes would end up with 2000.
    f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size() * 2 / 3, f);
    std::fclose(f);
  }
  std::string dir_;
};

TEST_F(ConfSlides, LoadsEveryPngInNameOrderAndKeepsThePixels) {
  Slide("b.png", 320, 180);
  Slide("a.png", 320, 180);
  std::vector<ScreenPicture> slides;
  std::string error;
  ASSERT_TRUE(LoadSlides(dir_, &slides, &error)) << error;
  ASSERT_EQ(slides.size(), 2u);
  ScreenSequence sequence(320, 180, 10, 100.0);
  ScreenPicture want;
  sequence.Draw(320, &want);
  // The whole buffer is compared, the fourth byte of each pixel included. PNG is lossless, so no
  // tolerance is needed.
  EXPECT_EQ(slides[0].bgra, want.bgra) << "a PNG written and read back is the same picture";
}

TEST_F(ConfSlides, RefusesEachBadFolderWithOneLineNamingIt) {
  struct Case {
    const char* name;
    // An empty string selects a folder that does not exist, and WIDE and CUT call the helpers of
    // the fixture. Other text is run by the shell.
    std::string setup;  // shell commands in the folder
    const char* expect;
  };
  const Case cases[] = {
      {"missing folder", "", "is not a readable directory"},
      {"no PNG", "touch notes.txt", "holds no .png file"},
      {"not a PNG", "echo hello > a.png", "is not a readable PNG file"},
      {"above the share limit", "WIDE", "above the share's limit"},
      // Cut inside its pixel data: libpng gives up while the rows are read.
      {"damaged PNG", "CUT", "is not a readable PNG file"},
  };
  for (const Case& c : cases) {
    // The cases share one folder. Without this the text file named a.png would still be there when
    // the wide or the cut slide is tried, and could be what gets refused.
    std::system(("rm -rf " + dir_ + "/*").c_str());
    std::string folder = dir_;
    if (c.setup.empty()) folder += "/missing";
    else if (c.setup == "WIDE") WideSlide();
    else if (c.setup == "CUT") CutSlide();
    else std::system(("cd " + dir_ + " && " + c.setup).c_str());
    std::vector<ScreenPicture> slides;
    std::string error;
    EXPECT_FALSE(LoadSlides(folder, &slides, &error)) << c.name;
    EXPECT_NE(error.find(c.expect), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
  // Each of the two slides below is acceptable by itself, so the difference in size is the only
  // reason left to refuse the folder.
  std::system(("rm -rf " + dir_ + "/*").c_str());
  Slide("a.png", 320, 180);
  Slide("b.png", 640, 360);
  std::vector<ScreenPicture> slides;
  std::string error;
  EXPECT_FALSE(LoadSlides(dir_, &slides, &error));
  EXPECT_NE(error.find("must all have one size"), std::string::npos) << error;
}

// The BMP pictures the conference saved, read back: a stored height with
// no positive counterpart is refused like any height beyond the limit.
TEST_F(ConfSlides, SavedBmpWithTheLowestHeightIsRefused) {
  struct Case {
    const char* name;
    int32_t height;
    bool readable;
  } cases[] = {
      {"bottom-up", 2, true},
      {"top-down", -2, true},
      {"lowest height", INT32_MIN, false},
  };
  for (const Case& c : cases) {
    // 54 bytes are the 14-byte file header and the 40-byte info header, followed by 2 x 2 pixels
    // of 4 bytes. Header fields not set below keep the filler 0x40, and the two readable cases
    // expect ReadBmp to accept the file all the same.
    std::vector<uint8_t> file(54 + 2 * 2 * 4, 0x40);
    // BMP fields are little-endian: 54 is stored as 36 00 00 00 in hex, whatever the byte order of
    // the machine.
    auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    // In order: where the pixel data starts, the size of the info header, the width and the
    // height. The 16-bit fields after them are 1 plane and 32 bits per pixel.
    put(10, 54);
    put(14, 40);
    put(18, 2);
    // The sign travels as two's complement: -2 is stored as 0xFFFFFFFE and the lowest height as
    // 0x80000000. Negating the latter overflows int32_t, so it cannot be turned into a row count
    // the way -2 becomes 2.
    put(22, static_cast<uint32_t>(c.height));
    file[26] = 1;
    file[27] = 0;
    file[28] = 32;
    file[29] = 0;
    const std::string path = dir_ + "/picture.bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    ScreenPicture picture;
    EXPECT_EQ(ReadBmp(path, &picture), c.readable) << c.name;
  }
}

TEST(ConfOptionsParse, BadInputAnswersOneLineNamingTheProblem) {
  struct Case {
    std::vector<std::string> args;
    const char* expect;
  };
  // The expected text is only a part of the error line, enough to tell which check answered.
  // Values sit just past a rule where they can: user 0, a side of 641, and a view from second 6 in
  // a run of 5.
  const Case cases[] = {
      {{"--conf", "talker", "--relay", "127.0.0.1:5000", "--user", "1"}, "--conf needs sharer, viewer or report"},
      {{"--conf", "viewer", "--user", "2"}, "needs --relay"},
      {{"--conf", "viewer", "--relay", "10.0.0.1:5000", "--user", "2"}, "must be on this machine"},
      {{"--conf", "viewer", "--relay", "127.0.0.1:70000", "--user", "2"}, "--relay needs 127.0.0.1:PORT"},
      {{"--conf", "viewer", "--relay", "127.0.0.1:5000"}, "needs --user"},
      {{"--conf", "viewer", "--relay", "127.0.0.1:5000", "--user", "0"}, "--user needs"},
      {{"--conf", "sharer", "--relay", "127.0.0.1:5000", "--user", "1", "--share-codec", "vp8"}, "h265 or h264"},
      {{"--conf", "sharer", "--relay", "127.0.0.1:5000", "--user", "1", "--screen", "4000x2000"}, "--screen needs"},
      {{"--conf", "sharer", "--relay", "127.0.0.1:5000", "--user", "1", "--screen", "641x360"}, "even sides"},
      {{"--conf", "viewer", "--relay", "127.0.0.1:5000", "--user", "2", "--seconds", "5", "--view-from", "6"},
       "earlier than --seconds"},
      {{"--conf", "viewer", "--relay", "127.0.0.1:5000", "--user", "2", "--loss", "5"}, "unknown option --loss"},
      {{"--conf", "viewer", "--relay"}, "--relay needs a value"},
  };
  for (const Case& c : cases) {
    ConfOptions o;
    std::string error;
    EXPECT_FALSE(ParseConfOptions(c.args, &o, &error)) << c.expect;
    EXPECT_NE(error.find(c.expect), std::string::npos) << "got: " << error;
  }
  ConfOptions o;
  std::string error;
  ASSERT_TRUE(ParseConfOptions({"--conf", "sharer", "--relay", "localhost:5000", "--user", "1", "--share-codec",
                                "h264", "--screen", "640x360", "--fps", "5", "--seconds", "6"},
                               &o, &error))
      << error;
  EXPECT_EQ(o.role, ConfRole::kSharer);
  EXPECT_EQ(o.relayPort, 5000);
  EXPECT_EQ(o.codec, ShareCodec::kH264);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.fps, 5);
  // The switch is found although it is not the first argument, and other options alone do not
  // select the conference mode.
  EXPECT_TRUE(WantsConference({"--out", "x", "--conf", "report"}));
  EXPECT_FALSE(WantsConference({"--video", "640x360"}));
}

}  // namespace
}  // namespace conf_screen_test
}  // namespace loopback
