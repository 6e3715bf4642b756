// The records the application fills, at the offsets it relies on.
#include "media/api/rtc_media_api.h"

#include <gtest/gtest.h>

namespace {

// A shifted field would make the application write into the wrong place without a build error.
// Nested fields are checked by adding offsets: the receive SRTP entry is 24 + 80 = 104, and the
// codec region starts where the 164-byte SRTP block ends, 24 + 164 = 188.
TEST(MediaApiLayoutTest, StreamRecordFieldsSitWhereTheApplicationWritesThem) {
  struct Field {
    const char* name;
    size_t offset;
    size_t expected;
  };
  const Field fields[] = {
      {"pfnSendPacket", offsetof(MEDIA_STREAM_PARAMS, pfnSendPacket), 16},
      {"stSrtpParams", offsetof(MEDIA_STREAM_PARAMS, stSrtpParams), 24},
      {"receive SRTP entry",
       offsetof(MEDIA_STREAM_PARAMS, stSrtpParams) + offsetof(MEDIA_SRTP_PARAMS, stRecv), 104},
      {"audio codec entry", offsetof(MEDIA_STREAM_PARAMS, unCodec.stAudio.stCodec), 188},
      {"audio local SSRC", offsetof(MEDIA_STREAM_PARAMS, unCodec.stAudio.uiLocalSsrc), 212},
      {"uiBweBandwidth", offsetof(MEDIA_STREAM_PARAMS, uiBweBandwidth), 280},
      {"uiSendSsrcEnd", offsetof(MEDIA_STREAM_PARAMS, uiSendSsrcEnd), 288},
      {"uiRedPayloadType", offsetof(MEDIA_STREAM_PARAMS, uiRedPayloadType), 328},
      {"uiRedParam", offsetof(MEDIA_STREAM_PARAMS, uiRedParam), 332},
      {"bEnableSpokesManReport", offsetof(MEDIA_STREAM_PARAMS, bEnableSpokesManReport), 788},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run names each field that moved.
  for (const Field& f : fields) {
    EXPECT_EQ(f.offset, f.expected) << f.name;
  }
  EXPECT_EQ(sizeof(MEDIA_STREAM_PARAMS), 800u);
  EXPECT_EQ(sizeof(MEDIA_SPOKESMAN_REPORT), 296u);
}

}  // namespace
