// The decode channel: received frames through its coding module to a render
// sink, the three-buffer hand-off, re-delivery through a stall (on virtual
// time), merge mode and the notifications.
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/tests/vie_channel_test_support.h"

namespace vie_channel_test {

using namespace oxe_engine;
using vie_channel_support::FillI420;
using vie_channel_support::PictureDecoder;
using vie_channel_support::RecordingMerge;
using vie_channel_support::RecordingRenderer;
using vie_channel_support::VirtualEvent;

constexpr uint8_t kPt = 96;
const uint8_t kKeyBytes[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE,
                             0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
const uint8_t kDeltaBytes[] = {0, 0, 0, 1, 0x41, 0x9A, 0x21, 0x10};

// A decoder channel with a picture decoder on payload type 96, a recording
// renderer, and its delivery passes run by the test on virtual time.
struct ChannelFixture {
  explicit ChannelFixture(int32_t mergeFlag = 0, uint32_t width = 64, uint32_t height = 48)
      : clock(1000000), decoder(width, height) {
    ViEChannelOptions options;
    options.clock = &clock;
    options.deliverEvent = new VirtualEvent(&clock);
    options.manualDelivery = true;
    channel = new ViEChannel(7, 1, 1, nullptr, kViEChannelDecoder, mergeFlag, options);
    EXPECT_EQ(0, channel->Init());
    channel->CodingModule()->RegisterExternalDecoder(&decoder, kPt, 0);
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = kVideoCodecH264;
    codec.plType = kPt;
    codec.width = 1280;
    codec.height = 720;
    EXPECT_EQ(0, channel->SetReceiveCodec(codec));
    EXPECT_EQ(0, channel->RegisterFrameCallback(1, &renderer));
  }
  ~ChannelFixture() {
    channel->DeregisterFrameCallback(&renderer);
    delete channel;
  }
  int32_t Feed(int32_t type, bool keyBytes) {
    bytes.assign(keyBytes ? kKeyBytes : kDeltaBytes,
                 keyBytes ? kKeyBytes + sizeof(kKeyBytes) : kDeltaBytes + sizeof(kDeltaBytes));
    DecoderInputRecord record;
    record.data = bytes.data();
    record.length = static_cast<int32_t>(bytes.size());
    ts += 3000;
    record.timeStamp = ts;
    record.payloadType = kPt;
    record.frameType = type;
    return channel->InputData(record);
  }
  int32_t FeedKey() { return Feed(0, true); }
  int32_t FeedDelta() { return Feed(1, false); }

  vcm_fakes::AtomicClock clock;
  PictureDecoder decoder;
  RecordingRenderer renderer;
  ViEChannel* channel = nullptr;
  std::vector<uint8_t> bytes;
  uint32_t ts = 0;
};

TEST(ViEChannelInput, FramesBeforeTheStartFlagAreDroppedWithZero) {
  ChannelFixture f;
  EXPECT_EQ(0, f.FeedKey());
  EXPECT_EQ(0, f.decoder.decodes);
  f.channel->SetDecodeStartFlag(1);
  EXPECT_EQ(0, f.FeedKey());
  EXPECT_EQ(1, f.decoder.decodes);
  f.channel->SetDecodeStartFlag(0);
  EXPECT_EQ(0, f.FeedDelta());
  EXPECT_EQ(1, f.decoder.decodes);
}

TEST(ViEChannelInput, InputFrameTypesBecomeCodecFrameTypes) {
  struct Case {
    int32_t input;
    int32_t codec;
  };
  const Case cases[] = {{0, kCodecFrameKey},     {1, kCodecFrameDelta},
                        {2, kCodecFrameAltRef},  {3, kCodecFrameSkipped},
                        {7, kCodecFrameSkipped}, {-1, kCodecFrameSkipped}};
  for (const Case& c : cases) {
    ChannelFixture f;
    f.channel->SetDecodeStartFlag(1);
    ASSERT_EQ(0, f.FeedKey());
    ASSERT_EQ(0, f.Feed(c.input, c.input == 0));
    ASSERT_EQ(2u, f.decoder.frameTypes.size()) << "input " << c.input;
    EXPECT_EQ(c.codec, f.decoder.frameTypes[1]) << "input " << c.input;
  }
}

TEST(ViEChannelInput, NullPacketAndBadLengthDecodeNothingAndAnswerZero) {
  ChannelFixture f;
  f.channel->SetDecodeStartFlag(1);
  DecoderInputRecord none;
  EXPECT_EQ(0, f.channel->InputData(none));
  DecoderInputRecord negative;
  negative.data = f.bytes.data();
  negative.length = -5;
  EXPECT_EQ(0, f.channel->InputData(negative));
  EXPECT_EQ(0, f.decoder.decodes);
}

TEST(ViEChannelDelivery, TwoPicturesBeforeTheDeliveryPassDeliverOnlyTheSecond) {
  ChannelFixture f;
  f.channel->SetDecodeStartFlag(1);
  f.FeedKey();
  f.FeedDelta();
  ASSERT_EQ(2, f.decoder.decodes);
  EXPECT_TRUE(f.channel->DeliverFrameToRender());
  ASSERT_EQ(1u, f.renderer.pictures.size());
  EXPECT_EQ(f.ts, f.renderer.pictures[0].timeStamp);
  EXPECT_EQ(static_cast<uint8_t>(f.ts & 0xFF), f.renderer.pictures[0].firstByte);
}

TEST(ViEChannelDelivery, AStallRedeliversTheLastPictureOnceASecond) {
  ChannelFixture f;
  f.channel->SetDecodeStartFlag(1);
  // Nothing decoded yet: a stall delivers nothing.
  f.channel->DeliverFrameToRender();
  EXPECT_EQ(0u, f.renderer.pictures.size());
  f.FeedKey();
  f.channel->DeliverFrameToRender();
  ASSERT_EQ(1u, f.renderer.pictures.size());
  const int64_t stallStart = f.clock.NowMs();
  // Passes run until 2.5 s of the stall have passed on the virtual clock.
  while (f.clock.NowMs() + static_cast<int64_t>(kViEDeliverWaitMs) <= stallStart + 2500) {
    f.channel->DeliverFrameToRender();
  }
  ASSERT_EQ(3u, f.renderer.pictures.size());
  for (const auto& picture : f.renderer.pictures) {
    EXPECT_EQ(f.ts, picture.timeStamp);
    EXPECT_EQ(f.renderer.pictures[0].buffer, picture.buffer);
  }
}

TEST(ViEChannelDelivery, ThreeBuffersRotateAndThePathAllocatesNothing) {
  ChannelFixture f(0, 1280, 720);
  f.channel->SetDecodeStartFlag(1);
  // The coding module's own frame: a decoder writes each picture into it,
  // growing its buffer only when it has none big enough.
  constexpr uint32_t kBytes = 1280 * 720 * 3 / 2;
  VideoFrame decoded;
  std::set<const uint8_t*> buffers;
  f.renderer.pictures.reserve(16);  // the sink's own records are not the path's
  for (uint32_t i = 0; i < 12; ++i) {
    ASSERT_EQ(0, decoded.VerifyAndAllocate(kBytes));
    // Never black: detection switched on by another test reports nothing.
    std::memset(decoded.Buffer(), static_cast<int>(i + 100), 1280 * 720);
    decoded.SetLength(kBytes);
    decoded.width = 1280;
    decoded.height = 720;
    decoded.timeStamp = i;
    buffers.insert(decoded.Buffer());
    size_t allocations = 0;
    int32_t handed = -1;
    {
      rtc_testing::AllocScope scope;
      handed = f.channel->FrameToRender(decoded);
      f.channel->DeliverFrameToRender();
      allocations = scope.Count();
    }
    ASSERT_EQ(0, handed);
    // The module's frame comes back empty; from the third picture on it
    // holds a buffer of an earlier picture to decode into.
    EXPECT_EQ(0u, decoded.Length());
    if (i >= 2) {
      EXPECT_NE(nullptr, decoded.Buffer()) << "picture " << i;
    }
    // The first picture may make the black detector when detection is on.
    if (i >= 1) {
      EXPECT_EQ(0u, allocations) << "picture " << i;
    }
    ASSERT_EQ(i + 1, f.renderer.pictures.size());
    EXPECT_EQ(i, f.renderer.pictures.back().timeStamp);
    EXPECT_EQ(static_cast<uint8_t>(i + 100), f.renderer.pictures.back().firstByte);
    buffers.insert(f.renderer.pictures.back().buffer);
  }
  EXPECT_EQ(3u, buffers.size());
}

TEST(ViEChannelDelivery, StaleTimeMarkDoesNotReturnToTheCodingModule) {
  ChannelFixture f;
  VideoFrame decoded;
  FillI420(decoded, 64, 48, 90, 128, 128);
  decoded.beforeEncodeTimeMs = f.clock.NowMs() - 40;
  ASSERT_EQ(0, f.channel->FrameToRender(decoded));
  // The frame going back holds the former pending buffer: no time mark of
  // an older picture may ride along into the next decoded picture.
  EXPECT_EQ(0, decoded.beforeEncodeTimeMs);
  f.clock.AdvanceMs(15);
  f.channel->DeliverFrameToRender();
  ViEDecoderStatistics statistics;
  f.channel->GetChrDecoderStatistics(0, &statistics);
  EXPECT_EQ(40, statistics.decodeDelayMs);
  EXPECT_EQ(15, statistics.renderQueueDelayMs);
}

TEST(ViEChannelDelivery, MergeModeHandsPicturesAndPositionToTheMerge) {
  ChannelFixture f(1);
  RecordingMerge merge;
  f.channel->SetMergeSink(&merge);
  f.channel->SetDecodeStartFlag(1);
  DecoderInputRecord record;
  f.bytes.assign(kKeyBytes, kKeyBytes + sizeof(kKeyBytes));
  record.data = f.bytes.data();
  record.length = static_cast<int32_t>(f.bytes.size());
  record.timeStamp = 9000;
  record.payloadType = kPt;
  FrameRect position;
  position.x = 640;
  position.width = 640;
  position.height = 360;
  ASSERT_EQ(0, f.channel->InputDataEx(record, &position, 1));
  f.channel->DeliverFrameToRender();
  record.timeStamp = 12000;
  ASSERT_EQ(0, f.channel->InputDataEx(record, nullptr, 0));
  f.channel->DeliverFrameToRender();
  ASSERT_EQ(2u, merge.calls.size());
  EXPECT_EQ(0u, f.renderer.pictures.size());
  EXPECT_EQ(7, merge.calls[0].channelId);
  EXPECT_EQ(640, merge.calls[0].position.x);
  EXPECT_EQ(360, merge.calls[1].position.height);
  // The first picture is a size change; the second is not.
  EXPECT_EQ(1, merge.calls[0].sizeChanged);
  EXPECT_EQ(0, merge.calls[1].sizeChanged);
  f.channel->SetMergeSink(nullptr);
}

// Without a sink of the test's, a merge channel's own merge part places its
// pictures into the process-wide splice picture; a negative position is
// refused before it could wrap into a huge rectangle.
TEST(ViEChannelDelivery, MergeChannelDrawsIntoTheSplicePicture) {
  ViEFrameMergeBase::SetWindowResolution(1280, 720, 1920, 1080);
  ASSERT_EQ(ViEFrameMergeBase::MergeSetUp(), 0);
  ChannelFixture f(1, 640, 480);
  f.channel->SetDecodeStartFlag(1);
  DecoderInputRecord record;
  f.bytes.assign(kKeyBytes, kKeyBytes + sizeof(kKeyBytes));
  record.data = f.bytes.data();
  record.length = static_cast<int32_t>(f.bytes.size());
  record.payloadType = kPt;
  struct Case {
    const char* name;
    FrameRect position;
    uint32_t timeStamp;  // the decoded luma is its low byte
    uint8_t expectedAt1100;
  } cases[] = {
      {"placed at x 1080 (720x540)", {640, 0, 640, 360}, 0x2311, 0x11},
      {"negative origin refused", {-640, 0, 640, 360}, 0x2422, 0x11},
  };
  for (const Case& c : cases) {
    record.timeStamp = c.timeStamp;
    ASSERT_EQ(0, f.channel->InputDataEx(record, &c.position, 1)) << c.name;
    f.channel->DeliverFrameToRender();
    VideoFrame splice;
    ASSERT_EQ(0, ViEFrameMergeBase::CopySpliceFrame(&splice)) << c.name;
    ASSERT_EQ(1920u, splice.width);
    EXPECT_EQ(c.expectedAt1100, splice.Buffer()[10 * 1920 + 1100]) << c.name;
    EXPECT_EQ(kMergeBlankLuma, splice.Buffer()[10 * 1920 + 1070]) << c.name << ": left of it";
    EXPECT_EQ(kMergeBlankLuma, splice.Buffer()[545 * 1920 + 1100]) << c.name << ": below it";
  }
  EXPECT_EQ(0u, f.renderer.pictures.size()) << "merged pictures skip the renderers";
}

// A merging channel that leaves the merged picture: its rectangle is blank
// at once and stays blank while the channel goes on decoding; its newest
// picture is still there to be read.
TEST(ViEChannelDelivery, RemovedMergeStreamLeavesTheSplicePictureForGood) {
  ViEFrameMergeBase::SetWindowResolution(1280, 720, 1920, 1080);
  ASSERT_EQ(ViEFrameMergeBase::MergeSetUp(), 0);
  ChannelFixture f(1, 640, 480);
  f.channel->SetDecodeStartFlag(1);
  DecoderInputRecord record;
  f.bytes.assign(kKeyBytes, kKeyBytes + sizeof(kKeyBytes));
  record.data = f.bytes.data();
  record.length = static_cast<int32_t>(f.bytes.size());
  record.payloadType = kPt;
  const FrameRect place = {640, 0, 640, 360};
  const size_t probe = 10 * 1920 + 1100;  // inside the placed picture
  record.timeStamp = 0x2533;
  ASSERT_EQ(0, f.channel->InputDataEx(record, &place, 1));
  f.channel->DeliverFrameToRender();
  VideoFrame splice;
  ASSERT_EQ(0, ViEFrameMergeBase::CopySpliceFrame(&splice));
  ASSERT_EQ(0x33, splice.Buffer()[probe]) << "the stream was placed";

  EXPECT_EQ(0, f.channel->RemoveStreamEx());
  ASSERT_EQ(0, ViEFrameMergeBase::CopySpliceFrame(&splice));
  EXPECT_EQ(kMergeBlankLuma, splice.Buffer()[probe]) << "blank once removed";
  record.timeStamp = 0x2644;
  ASSERT_EQ(0, f.channel->InputDataEx(record, &place, 1));
  f.channel->DeliverFrameToRender();
  ASSERT_EQ(0, ViEFrameMergeBase::CopySpliceFrame(&splice));
  EXPECT_EQ(kMergeBlankLuma, splice.Buffer()[probe]) << "a later picture does not come back";
  VideoFrame last;
  ASSERT_EQ(0, f.channel->LastPicture(&last));
  EXPECT_EQ(0x44, last.Buffer()[0]) << "the channel still decodes";
  EXPECT_EQ(0, f.channel->UpdatePostion());

  ChannelFixture plain;
  EXPECT_EQ(0, plain.channel->RemoveStreamEx()) << "a channel that never merged";
  EXPECT_EQ(0, plain.channel->UpdatePostion());
}

// ------------------------------------------------------------------ notifications

struct Notices {
  struct Notice {
    int32_t event;
    int32_t words[3];
  };
  static void Record(void* user, int32_t event, void* record) {
    Notice n{event, {0, 0, 0}};
    if (record != nullptr) std::memcpy(n.words, record, sizeof(n.words));
    static_cast<Notices*>(user)->list.push_back(n);
  }
  std::vector<Notice> list;
};

TEST(ViEChannelNotifications, KeyFrameAndSizeChangeReachTheirCallbacks) {
  ChannelFixture f;
  Notices notices;
  // A size seen before a callback exists is not reported later.
  f.channel->DecoderFrameChange(7, 320, 240);
  ASSERT_EQ(0, f.channel->RecvDecoderFrameChgCallback(0, &notices, &Notices::Record));
  ASSERT_EQ(0, f.channel->RecvKeyFrameCallback(0, &notices, &Notices::Record));
  f.channel->DecoderFrameChange(7, 320, 240);
  EXPECT_TRUE(notices.list.empty());
  f.channel->DecoderFrameChange(7, 640, 480);
  f.channel->DecoderKeyFrame(3000, 640, 480);
  ASSERT_EQ(2u, notices.list.size());
  EXPECT_EQ(kViEEventDecodeSizeChange, notices.list[0].event);
  EXPECT_EQ(0, notices.list[0].words[0]);
  EXPECT_EQ(640, notices.list[0].words[1]);
  EXPECT_EQ(480, notices.list[0].words[2]);
  EXPECT_EQ(kViEEventKeyFrameDecoded, notices.list[1].event);
  EXPECT_EQ(3000, notices.list[1].words[0]);
  f.channel->RecvKeyFrameCallback(0, nullptr, nullptr);
  f.channel->DecoderKeyFrame(6000, 640, 480);
  EXPECT_EQ(2u, notices.list.size());
}

TEST(ViEChannelNotifications, DecodedKeyFrameThroughTheCodingModuleIsReported) {
  ChannelFixture f;
  Notices notices;
  f.channel->RecvKeyFrameCallback(0, &notices, &Notices::Record);
  f.channel->SetDecodeStartFlag(1);
  f.FeedKey();
  ASSERT_FALSE(notices.list.empty());
  EXPECT_EQ(kViEEventKeyFrameDecoded, notices.list[0].event);
  EXPECT_EQ(64, notices.list[0].words[1]);
  EXPECT_EQ(48, notices.list[0].words[2]);
}

// The newest decoded picture, whether or not the delivery thread has taken
// it yet, copied whole (bytes, size, time stamp).
TEST(ViEChannelQueries, LastPictureIsTheNewestDecodedPicture) {
  ChannelFixture f(0, 64, 48);
  f.channel->SetDecodeStartFlag(1);
  VideoFrame copy;
  EXPECT_EQ(-1, f.channel->LastPicture(&copy)) << "nothing decoded yet";
  EXPECT_EQ(-1, f.channel->LastPicture(nullptr));
  struct Step {
    const char* name;
    bool key;
    bool deliver;
  } steps[] = {
      {"decoded, not delivered yet", true, false},
      {"delivered", false, true},
      {"a newer one waiting behind a delivered one", false, false},
  };
  for (const Step& s : steps) {
    ASSERT_EQ(0, s.key ? f.FeedKey() : f.FeedDelta()) << s.name;
    if (s.deliver) f.channel->DeliverFrameToRender();
    ASSERT_EQ(0, f.channel->LastPicture(&copy)) << s.name;
    EXPECT_EQ(f.ts, copy.timeStamp) << s.name;
    EXPECT_EQ(64u, copy.width) << s.name;
    EXPECT_EQ(48u, copy.height) << s.name;
    ASSERT_EQ(64u * 48u * 3u / 2u, copy.Length()) << s.name;
    std::vector<uint8_t> expected(64 * 48 * 3 / 2, 128);
    std::memset(expected.data(), static_cast<int>(f.ts & 0xFF), 64 * 48);
    EXPECT_EQ(0, std::memcmp(expected.data(), copy.Buffer(), expected.size())) << s.name;
  }
}

TEST(ViEChannelQueries, DecodedSizeKindsAndStatistics) {
  ChannelFixture f;
  uint32_t w = 77;
  uint32_t h = 77;
  EXPECT_EQ(0, f.channel->GetDecodedSize(0, &w, &h));  // the coding module's answer
  VideoFrame picture;
  FillI420(picture, 640, 480, 50, 128, 128);
  f.channel->FrameToRender(picture);
  FillI420(picture, 320, 720, 50, 128, 128);
  f.channel->FrameToRender(picture);
  struct Case {
    int32_t kind;
    uint32_t width;
    uint32_t height;
  };
  const Case cases[] = {{0, 320, 720}, {1, 320, 720}, {2, 320, 480}, {3, 640, 720}, {5, 11, 12}};
  for (const Case& c : cases) {
    w = 11;
    h = 12;
    EXPECT_EQ(0, f.channel->GetDecodedSize(c.kind, &w, &h));
    EXPECT_EQ(c.width, w) << "kind " << c.kind;
    EXPECT_EQ(c.height, h) << "kind " << c.kind;
  }
  int32_t score = 5;
  EXPECT_EQ(0, f.channel->GetDecodedVQAScore(0, &score));
  EXPECT_EQ(0, score);
  uint8_t block[kViEArsParamBytes];
  for (uint32_t i = 0; i < kViEArsParamBytes; ++i) block[i] = static_cast<uint8_t>(i);
  uint8_t back[kViEArsParamBytes] = {};
  EXPECT_EQ(0, f.channel->SetArsParam(block));
  EXPECT_EQ(0, f.channel->GetArsParam(back));
  EXPECT_EQ(0, std::memcmp(block, back, sizeof(block)));
}

}  // namespace vie_channel_test
