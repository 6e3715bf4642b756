// Y4M files: what the example writes it reads back, a cut-off last frame is
// told apart from a whole file, and damaged or foreign files are refused
// with the reason the user needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/loopback_call/y4m_file.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace y4m_file_test {
namespace {

// The fill climbs by 7 per byte and wraps at 256, so neighbouring bytes differ and a shifted read
// shows up. Two frames of one size with seeds 1 and 2 differ in every byte, so a reader that
// returns the wrong frame cannot pass.
I420Frame Numbered(int32_t w, int32_t h, uint8_t seed) {
  I420Frame f;
  f.Resize(w, h);
  for (size_t i = 0; i < f.data.size(); ++i) f.data[i] = static_cast<uint8_t>(seed + i * 7);
  return f;
}

// `header` comes without its newline, so callers can append parameters to it. Each picture is
// filled with its own index, which lets a test tell from a single byte which frame it got. `w` and
// `h` only size the pictures; nothing checks them against the header text.
std::string Image(const std::string& header, int frames, int32_t w, int32_t h) {
  std::string s = header + "\n";
  for (int i = 0; i < frames; ++i) {
    s += "FRAME\n";
    s += std::string(I420Frame::Bytes(w, h), static_cast<char>(i));
  }
  return s;
}

// Parses from memory, so damaged input needs no file on disk. `s` has to outlive the call, since
// only its pointer and length are handed on.
Y4mStatus Parse(const std::string& s, Y4mInfo* info) {
  return ParseY4m(reinterpret_cast<const uint8_t*>(s.data()), s.size(), info);
}

TEST(Y4mFileTest, WrittenFileReadsBackAndLoops) {
  rtc_testing::TempDir dir("y4m_file");
  Y4mWriter w;
  w.Init(dir.File("v.y4m"), 25);
  // Odd sides: the chroma planes round up.
  const std::vector<I420Frame> frames = {Numbered(33, 17, 1), Numbered(33, 17, 2),
                                         Numbered(33, 17, 3)};
  for (const I420Frame& f : frames) ASSERT_TRUE(w.Write(f));
  // Closed before the reader opens the same path, so the check covers the finished file.
  ASSERT_TRUE(w.Close());

  Y4mReader r;
  ASSERT_EQ(r.Open(dir.File("v.y4m")), Y4mStatus::kOk);
  EXPECT_EQ(r.info().width, 33);
  EXPECT_EQ(r.info().height, 17);
  EXPECT_EQ(r.info().rateNum, 25);
  EXPECT_EQ(r.info().rateDen, 1);
  EXPECT_EQ(r.info().frames, 3);
  EXPECT_FALSE(r.info().truncatedTail);
  I420Frame got;
  // Seven reads over three frames give 0, 1, 2, 0, 1, 2, 0, so the wrap back to the start is
  // crossed twice.
  for (int64_t i = 0; i < 7; ++i) {
    ASSERT_TRUE(r.Frame(i, &got));
    EXPECT_EQ(got.data, frames[static_cast<size_t>(i % 3)].data) << "frame " << i;
  }
}

TEST(Y4mFileTest, WriterCreatesNothingWithoutFramesAndScalesOtherSizes) {
  rtc_testing::TempDir dir("y4m_file");
  {
    Y4mWriter none;
    none.Init(dir.File("none.y4m"), 30);
    EXPECT_TRUE(none.Close());
  }
  Y4mReader r;
  EXPECT_EQ(r.Open(dir.File("none.y4m")), Y4mStatus::kCannotOpen) << "no empty file";

  Y4mWriter w;
  w.Init(dir.File("two.y4m"), 30);
  I420Frame big;
  big.Resize(64, 32);
  // A flat picture stays flat at any scale, so the enlarged small frame can be compared byte for
  // byte without depending on the scaling filter.
  std::fill(big.data.begin(), big.data.end(), 90);
  I420Frame small;
  small.Resize(32, 16);
  std::fill(small.data.begin(), small.data.end(), 90);
  // The larger frame goes first because the first one fixes the stream's size; the 32x16 frame
  // after it must come back as 64x32.
  ASSERT_TRUE(w.Write(big));
  ASSERT_TRUE(w.Write(small));  // a lower layer's picture
  ASSERT_TRUE(w.Close());
  ASSERT_EQ(r.Open(dir.File("two.y4m")), Y4mStatus::kOk);
  ASSERT_EQ(r.info().frames, 2);
  I420Frame got;
  ASSERT_TRUE(r.Frame(1, &got));
  EXPECT_EQ(got.width, 64);
  EXPECT_EQ(got.data, big.data) << "scaled up to the stream's size";
}

TEST(Y4mFileTest, HeadersAndDamage) {
  // No newline at the end, so a case can add a parameter or finish the line itself.
  const std::string h = "YUV4MPEG2 W8 H4 F30:1 Ip A1:1";
  const size_t frame = I420Frame::Bytes(8, 4);
  // `frames` and `truncated` are compared only for kOk and kNoFrames; in the other rows they are
  // placeholders.
  struct Case {
    const char* name;
    std::string bytes;
    Y4mStatus expect;
    int64_t frames;
    bool truncated;
  };
  const std::string two = Image(h, 2, 8, 4);
  // Sizes behind the cuts: the header line takes 30 bytes and each frame 6 + 48, so `two` is 138
  // bytes. Dropping 5 leaves the second picture 43 of its 48 bytes, and one whole frame counts. In
  // the last row, h.size() + 10 keeps the newline, "FRAME\n" and 3 picture bytes, so no frame is
  // whole but the tail is still reported as cut.
  const Case cases[] = {
      {"plain", two, Y4mStatus::kOk, 2, false},
      {"4:2:0 named", Image(h + " C420jpeg XYSCSS=420JPEG", 1, 8, 4), Y4mStatus::kOk, 1, false},
      {"MPEG-2 siting", Image(h + " C420mpeg2", 1, 8, 4), Y4mStatus::kOk, 1, false},
      {"frame parameters", h + "\nFRAME Ip\n" + std::string(frame, 'a'), Y4mStatus::kOk, 1,
       false},
      {"last frame cut off", two.substr(0, two.size() - 5), Y4mStatus::kOk, 1, true},
      {"only a frame header left", two + "FRAME\n", Y4mStatus::kOk, 2, true},
      {"garbage after the frames", two + "junk", Y4mStatus::kOk, 2, true},
      {"10-bit", Image(h + " C420p10", 1, 8, 4), Y4mStatus::kUnsupported, 0, false},
      {"4:4:4", Image(h + " C444", 1, 8, 4), Y4mStatus::kUnsupported, 0, false},
      {"mono", Image(h + " Cmono", 1, 8, 4), Y4mStatus::kUnsupported, 0, false},
      {"interlaced", Image("YUV4MPEG2 W8 H4 It", 1, 8, 4), Y4mStatus::kUnsupported, 0, false},
      {"no width", Image("YUV4MPEG2 H4", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"zero width", Image("YUV4MPEG2 W0 H4", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"huge width", Image("YUV4MPEG2 W99999 H4", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"negative height", Image("YUV4MPEG2 W8 H-4", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"bad rate", Image(h + " F30", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"unknown parameter", Image(h + " Q1", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"double space", Image("YUV4MPEG2  W8 H4", 1, 8, 4), Y4mStatus::kNotY4m, 0, false},
      {"not Y4M", "RIFF....WAVEfmt ", Y4mStatus::kNotY4m, 0, false},
      {"no end of header", "YUV4MPEG2 W8 H4", Y4mStatus::kNotY4m, 0, false},
      {"empty", "", Y4mStatus::kNotY4m, 0, false},
      {"header only", h + "\n", Y4mStatus::kNoFrames, 0, false},
      {"first frame cut off", Image(h, 1, 8, 4).substr(0, h.size() + 10), Y4mStatus::kNoFrames,
       0, true},
  };
  for (const Case& c : cases) {
    Y4mInfo info;
    EXPECT_EQ(Parse(c.bytes, &info), c.expect) << c.name;
    if (c.expect == Y4mStatus::kOk || c.expect == Y4mStatus::kNoFrames) {
      EXPECT_EQ(info.frames, c.frames) << c.name;
      EXPECT_EQ(info.truncatedTail, c.truncated) << c.name;
    }
  }
}

TEST(Y4mFileTest, MissingFileAndTruncatedFileOnDisk) {
  rtc_testing::TempDir dir("y4m_file");
  Y4mReader r;
  EXPECT_EQ(r.Open(dir.File("missing.y4m")), Y4mStatus::kCannotOpen);
  const std::string three = Image("YUV4MPEG2 W16 H8", 3, 16, 8);
  // One missing byte is enough to drop the third frame from the count.
  rtc_testing::WriteFile(dir.File("cut.y4m"), three.substr(0, three.size() - 1));
  ASSERT_EQ(r.Open(dir.File("cut.y4m")), Y4mStatus::kOk);
  EXPECT_EQ(r.info().frames, 2);
  EXPECT_TRUE(r.info().truncatedTail);
  I420Frame f;
  ASSERT_TRUE(r.Frame(1, &f));
  EXPECT_EQ(f.data[0], 1);
  // Index 2 wraps to 2 % 2 = 0, so the fill byte is 0; a 2 here would mean the incomplete frame
  // was served.
  ASSERT_TRUE(r.Frame(2, &f)) << "loops over the complete frames";
  EXPECT_EQ(f.data[0], 0);
}

}  // namespace
}  // namespace y4m_file_test
}  // namespace loopback
