// The codec interface's validation of a codec record: the payload name
// must fit the codec type; only the still-picture type looks at payload
// type and size.
#include <cstring>

#include <gtest/gtest.h>

#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace vie_codec_facet_test {
namespace {

using namespace oxe_engine;

TEST(ViECodecFacetTest, CodecValidMatchesNameTypeAndStillPictureLimits) {
  struct Case {
    const char* name;
    int32_t type;
    const char* plName;
    uint8_t plType;
    uint16_t width;
    uint16_t height;
    bool valid;
  };
  const Case cases[] = {
      {"software H.264 named H264", 1, "H264", 96, 640, 360, true},
      {"software H.264 named H265", 1, "H265", 96, 640, 360, false},
      {"screen content named H265_AUTO", 8, "H265_AUTO", 96, 640, 360, true},
      {"I420 named I420", 21, "I420", 96, 0, 0, true},
      {"type 22 with any name", 22, "XYZ", 96, 0, 0, true},
      {"JPEG named JPEG at any size", 19, "JPEG", 200, 9000, 9000, true},
      {"still picture at the largest size", 19, "PIC", 96, 4096, 2400, true},
      {"still picture too wide", 19, "PIC", 96, 4097, 100, false},
      {"still picture too large both ways", 19, "PIC", 96, 2401, 2401, false},
      {"still picture payload type 128", 19, "PIC", 128, 320, 240, false},
      {"unknown type 24", 24, "H264", 96, 640, 360, false},
      {"negative type", -1, "H264", 96, 640, 360, false},
  };
  for (const Case& c : cases) {
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = c.type;
    std::strncpy(codec.plName, c.plName, sizeof(codec.plName) - 1);
    codec.plType = c.plType;
    codec.width = c.width;
    codec.height = c.height;
    EXPECT_EQ(c.valid, ViECodecValid(codec)) << c.name;
  }
}

}  // namespace
}  // namespace vie_codec_facet_test
