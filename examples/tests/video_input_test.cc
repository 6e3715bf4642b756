// A user's camera file is checked before the call: each kind of bad file
// gets one line naming it and the problem; a cut-off last frame is used
// without that frame and said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples/loopback_call/video_input.h"
#include "examples/loopback_call/y4m_file.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace video_input_test {
namespace {

// Builds small Y4M files in memory, writes them to a temporary directory and runs CheckVideoInput
// on them with parsed call options. Y4m appends params directly after the height, so they bring
// their own leading space, and it fills each frame with the byte count of an I420 picture whatever
// format the header claims. The cut is taken from the end of the whole text and must not exceed
// its length.
std::string Y4m(const std::string& params, int frames, int32_t w, int32_t h, size_t cut = 0) {
  std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + params + "\n";
  for (int i = 0; i < frames; ++i) {
    s += "FRAME\n" + std::string(I420Frame::Bytes(w, h), 'x');
  }
  return s.substr(0, s.size() - cut);
}

TEST(VideoInputTest, BadFilesAreNamedWithTheirProblem) {
  rtc_testing::TempDir dir("video_input");
  struct Case {
    const char* name;
    std::string bytes;  // "" = no file
    std::vector<std::string> args;
    const char* mentions;
  };
  // The 10-bit and 4:2:2 files differ from an acceptable one only in their header tag. 64x36 is
  // even both ways, so its refusal is about being too small. 320x180 is accepted in the next test
  // and fails here only because the options ask for another size.
  const Case cases[] = {
      {"missing", "", {}, "cannot be opened"},
      {"not Y4M", "hello\n", {}, "is not a Y4M file"},
      {"10-bit", Y4m(" C420p10", 1, 640, 360), {}, "is not progressive 4:2:0 8-bit"},
      {"4:2:2", Y4m(" C422", 1, 640, 360), {}, "is not progressive 4:2:0 8-bit"},
      {"no frame", Y4m("", 0, 640, 360), {}, "holds no complete frame"},
      {"odd size", Y4m("", 1, 641, 360), {}, "is 641x360; the encoder takes even sizes"},
      {"too small", Y4m("", 1, 64, 36), {}, "is 64x36; the encoder takes even sizes"},
      {"other size than asked", Y4m("", 1, 320, 180), {"--video", "640x360"},
       "is 320x180 but --video asks for 640x360"},
  };
  for (const Case& c : cases) {
    // Each case has its own file name, so finding the path in the error shows that the message
    // names this file.
    const std::string path = dir.File(std::string(c.name) + ".y4m");
    if (!c.bytes.empty()) rtc_testing::WriteFile(path, c.bytes);
    // Fresh options for each case keep one case's --video from reaching another.
    CallOptions o;
    std::string error;
    ASSERT_TRUE(ParseCallOptions(c.args, &o, &error)) << error;
    VideoInputCheck check;
    EXPECT_FALSE(CheckVideoInput(path, o, &check, &error)) << c.name;
    EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": one line";
  }
}

TEST(VideoInputTest, GoodAndCutOffFiles) {
  rtc_testing::TempDir dir("video_input");
  rtc_testing::WriteFile(dir.File("good.y4m"), Y4m(" F25:1 C420jpeg", 3, 320, 180));
  // A 320x180 frame holds 86,400 bytes, so losing 100 damages only the third and leaves two
  // complete.
  rtc_testing::WriteFile(dir.File("cut.y4m"), Y4m("", 3, 320, 180, 100));
  CallOptions o;
  std::string error;
  VideoInputCheck check;
  ASSERT_TRUE(CheckVideoInput(dir.File("good.y4m"), o, &check, &error)) << error;
  EXPECT_EQ(check.width, 320);
  EXPECT_EQ(check.height, 180);
  EXPECT_EQ(check.frames, 3);
  // F25:1 is the ratio 25/1, which a double holds exactly, so plain equality is enough.
  EXPECT_EQ(check.fps, 25.0);
  EXPECT_TRUE(check.note.empty());
  // Reuses the same check object: the count must drop from 3 to 2 and the empty note must be
  // filled.
  ASSERT_TRUE(CheckVideoInput(dir.File("cut.y4m"), o, &check, &error)) << error;
  EXPECT_EQ(check.frames, 2);
  EXPECT_NE(check.note.find("ends in a cut-off frame; the call uses its 2 complete frames"),
            std::string::npos)
      << check.note;
  EXPECT_EQ(check.note.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace video_input_test
}  // namespace loopback
