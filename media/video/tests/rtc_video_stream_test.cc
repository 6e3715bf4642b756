// Opening, updating and closing the video object's streams, posted through
// its message procedure as the session does: the five up-stream slots
// follow the send strategy's resolution table, the 26 receive tracks follow
// the down-stream description (main picture, combined view, sizes that
// outgrow a track), the per-stream switches reach their track, and closing
// empties both tables. The up streams and tracks are the real ones, opened
// against a fake engine table and recording network streams.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_srtp.h"
#include "media/video/tests/video_streams_fixture.h"
#include "support/testing/wait_until.h"

namespace rtc_video_stream_test {
namespace {

using media_testing::DrainQueue;
using media_testing::LogCapture;
namespace fake = video_encoder_fake;
namespace streams = video_streams_fixture;

constexpr uint32_t kBlockerId = 77;
constexpr uint32_t kRunnerId = 78;
constexpr uint32_t kSessionId = 8181;
// The sizes fit together: a header of 8 bytes and 26 entries of 152 bytes reach 8 + 3952 = 3960,
// and the sequence number at 3964 takes the last four bytes.
constexpr uint32_t kDescriptionSize = 3968;
constexpr uint32_t kEntryAt = 8;
constexpr uint32_t kSeqAt = 3964;

// Events can be recorded from another thread than the one reading them, so each access to g_events
// takes this lock.
std::mutex g_eventLock;
std::vector<MEDIA_EVENT> g_events;
void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> hold(g_eventLock);
  g_events.push_back(*event);
}

MediaSvcLayer Layer(uint32_t ssrc, uint32_t protocol, uint16_t width, uint16_t height) {
  MediaSvcLayer layer = {};
  layer.ssrc = ssrc;
  layer.protocol = protocol;
  layer.width = width;
  layer.height = height;
  layer.bandwidth = 800;
  layer.frameRate = 15;
  layer.stepCount = 1;
  // The step lists height before width, the reverse of the layer's own fields and of this
  // function's parameters. It repeats the layer's frame rate of 15 and bandwidth of 800.
  layer.steps[0] = {height, width, 7, 15, 800, 200};
  return layer;
}

MediaSvcResolutionTable Table(std::vector<MediaSvcLayer> layers) {
  MediaSvcResolutionTable table = {};
  table.ssrcStart = 1000;
  table.ssrcEnd = 1010;
  // The count keeps the full number asked for even when the rows are cut to the table's capacity
  // below; the slot test needs it to announce seven layers.
  table.layerCount = static_cast<uint32_t>(layers.size());
  for (size_t i = 0; i < layers.size() && i < kSvcMaxResolutionRows; ++i) {
    table.layers[i] = layers[i];
  }
  table.adjustResolution = 3;
  return table;
}

// A down-stream entry as the session lays it out (152 bytes): SSRC at 8,
// width at 12, height at 16, combine flag at 96.
constexpr uint32_t kEntrySize = 152;
struct RemoteEntry {
  uint32_t ssrc;
  uint32_t width;
  uint32_t height;
  uint32_t combine;
};
RemoteEntry Remote(uint32_t ssrc, uint32_t width, uint32_t height, uint32_t combine = 0) {
  return RemoteEntry{ssrc, width, height, combine};
}

// Builds the description as raw bytes. Entry 1 starts at 8 + 152 = 160, so its SSRC is at 168 and
// its combine flag at 256. Fields not set here stay zero. The caller passes at most 26 entries, or
// the last one would run into the sequence number.
std::vector<uint8_t> Description(const std::vector<RemoteEntry>& entries, uint32_t seq) {
  std::vector<uint8_t> bytes(kDescriptionSize, 0);
  const uint32_t count = static_cast<uint32_t>(entries.size());
  memcpy(bytes.data(), &count, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* entry = bytes.data() + kEntryAt + i * kEntrySize;
    memcpy(entry + 8, &entries[i].ssrc, 4);
    memcpy(entry + 12, &entries[i].width, 4);
    memcpy(entry + 16, &entries[i].height, 4);
    memcpy(entry + 96, &entries[i].combine, 4);
  }
  memcpy(bytes.data() + kSeqAt, &seq, 4);
  return bytes;
}

class VideoStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> hold(g_eventLock);
      g_events.clear();
    }
    MEDIA_SetCallback(RecordEvent, 0);
    // The fakes have to be in place before the video object exists, and the message procedure
    // before the queue starts, so that nothing reaches a real engine or finds no handler.
    env.Install();
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    // A fatal check inside a helper leaves only that helper. The wrapper is what stops the caller
    // too, here and around Open, Apply and Receive.
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueBlocker::Register(kRtcVideoMsgQueue, kBlockerId));
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    video = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video, nullptr);
    video->SetConnection(streams::Streams::SendConnection(), streams::Streams::RecvConnection());
  }
  void TearDown() override {
    // The first drain finishes what the test left queued. CloseStream is posted as well, so the
    // second drain lets it run before the object is released.
    DrainQueue(kRtcVideoMsgQueue);
    // The session closes the streams before it lets the video object go.
    video->CloseStream();
    DrainQueue(kRtcVideoMsgQueue);
    video->Release();
    // Set only by tests that attach SRTP state. It is destroyed after the video object has been
    // released, because the object was given the pointer and closing streams makes use of it.
    if (srtp != nullptr) {
      CRTCVideoSrtp::Destroy(srtp);
    }
    env.Remove();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    MEDIA_SetCallback(nullptr, 0);
    media_testing::QueueRunner::Clear();
  }

  // The negotiated parameters: H.264 on payload type 106, H.265 on 107.
  void Open() {
    // Codec entries pair an encode type with a payload type: sending uses 106 for type 0 and 107
    // for type 1, receiving 96 and 98. The send SSRC range of 1000 to 1010 decides later which
    // streams keep their SRTP state on closing.
    MEDIA_STREAM_PARAMS params = {};
    params.enMediaType = MEDIA_TYPE_VIDEO;
    params.uiBandwidth = 1500;
    MEDIA_VIDEO_CODEC_PARAMS& codec = params.unCodec.stVideo;
    codec.astSendCodec[0] = {0, 106, {}};
    codec.astSendCodec[1] = {1, 107, {}};
    codec.usSendCodecNum = 2;
    codec.astRecvCodec[0] = {0, 96, {}};
    codec.astRecvCodec[1] = {1, 98, {}};
    codec.usRecvCodecNum = 2;
    params.uiSendSsrcStart = 1000;
    params.uiSendSsrcEnd = 1010;
    params.uiAntiLossType = 1;
    // The open applies its bandwidth to the connections, which the
    // stand-ins are not: they are given back once it ran.
    video->SetConnection(nullptr, nullptr);
    ASSERT_EQ(video->OpenStream(&params), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    video->SetConnection(streams::Streams::SendConnection(), streams::Streams::RecvConnection());
  }
  // Posts the table and waits until the video thread has worked it off, so the caller can read the
  // slots right after without racing it.
  void Apply(const MediaSvcResolutionTable& table) {
    ASSERT_EQ(video->UpdateUpStream(&table), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  }
  void Receive(const std::vector<RemoteEntry>& entries, uint32_t seq) {
    // The bytes stay alive in this local until the drain has returned.
    const std::vector<uint8_t> bytes = Description(entries, seq);
    ASSERT_EQ(video->UpdateDownStreams(bytes.data()), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  }
  void RunOnVideoThread(std::function<void()> body) {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, std::move(body));
  }
  // What the up streams asked of the engine: encoder channels made and
  // deleted, and resolution sets applied to a running channel (every open
  // applies one too).
  struct UpTotals {
    uint32_t opens = 0, closes = 0, updates = 0;
  };
  UpTotals UpCalls() {
    UpTotals t;
    t.opens = static_cast<uint32_t>(fake::CountOf("CreateEx"));
    t.closes = static_cast<uint32_t>(fake::CountOf("Delete"));
    // Opening applies one resolution set, so the opens are taken off the total: five opens with
    // five sets are 0 updates, and one later change of size makes it 6 - 5 = 1. The totals run
    // from the start of the test, so callers compare two readings.
    t.updates = static_cast<uint32_t>(fake::CountOf("SetArsParams")) - t.opens;
    return t;
  }
  // Lists the SSRCs in slot order; 0 marks a free slot.
  std::vector<uint32_t> UpSsrcs() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
      out.push_back(video->GetUpStream(i)->GetSSRC());
    }
    return out;
  }
  // Returns the first match only, so it cannot show that an SSRC sits in two slots. 0 is no useful
  // argument, because it would match a free track.
  int32_t SlotOfTrack(uint32_t ssrc) {
    for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
      if (video->GetDownStream(i)->GetSSRC() == ssrc) {
        return static_cast<int32_t>(i);
      }
    }
    return -1;
  }
  // The flag event 1021 carried for `seq` (its length word), or -1.
  int64_t UpdatedFlag(uint32_t seq) {
    // The first event with this number is taken, so each description in a test needs its own seq.
    // The signed 64-bit result keeps -1 apart from every 32-bit flag value.
    std::lock_guard<std::mutex> hold(g_eventLock);
    for (const MEDIA_EVENT& e : g_events) {
      if (e.eventId == 1021 && e.param == seq) {
        return e.length;
      }
    }
    return -1;
  }

  CRTCVideo* video = nullptr;
  CRTCVideoSrtp* srtp = nullptr;
  streams::Streams env;
};

// The steps form a chain: each starts from the slots its predecessor left, so neither their order
// nor a single row can be changed alone.
TEST_F(VideoStreamTest, UpSlotsFollowTheResolutionTable) {
  ASSERT_NO_FATAL_FAILURE(Open());
  LogCapture log;
  std::vector<MediaSvcLayer> seven;
  for (uint32_t i = 0; i < 7; ++i) {
    seven.push_back(Layer(1001 + i, 0, static_cast<uint16_t>(160 * (i + 1)), 90));
  }
  struct Step {
    const char* name;
    std::vector<MediaSvcLayer> layers;
    std::vector<uint32_t> ssrcs;
    // Expected growth of the counters in this step, in the order opens, closes, updates.
    UpTotals delta;
    std::function<void()> check;
  };
  const Step steps[] = {
      {"seven entries open five streams", seven, {1001, 1002, 1003, 1004, 1005}, {5, 0, 0}, nullptr},
      {"the same table changes nothing", seven, {1001, 1002, 1003, 1004, 1005}, {0, 0, 0}, nullptr},
      {"a dropped entry closes its stream",
       {Layer(1001, 0, 160, 90), Layer(1003, 0, 480, 90)},
       {1001, 0, 1003, 0, 0},
       {0, 3, 0},
       nullptr},
      {"a new size updates the stream in place",
       {Layer(1001, 0, 640, 360), Layer(1003, 0, 480, 90)},
       {1001, 0, 1003, 0, 0},
       {0, 0, 1},
       [this] {
         EXPECT_EQ(video->GetUpStream(0)->GetResSet().usWidth, 640u)
             << "the update carries the new size";
       }},
      {"a new encode type reopens the stream",
       {Layer(1001, 0, 640, 360), Layer(1003, 1, 480, 90), Layer(1009, 0, 320, 180)},
       {1001, 1003, 1009, 0, 0},
       {2, 1, 0},
       [this] {
         // The stream with SSRC 1003 moved from slot 2 to slot 1. Its close freed slot 2, and the
         // add pass then filled the lowest free slots, 1 with SSRC 1003 and 2 with SSRC 1009: two
         // opens and one close, while SSRC 1001 was not touched.
         EXPECT_EQ(video->GetUpStream(1)->GetResSet().uiEncodeType, 1u)
             << "the reopened stream encodes H.265";
         const video_up_stream_env::SpyUpStream* net = streams::UpOf(video->GetUpStream(1));
         ASSERT_NE(net, nullptr);
         EXPECT_EQ(net->rtp.codecType, static_cast<uint32_t>(TROX_CODEC_H265));
       }},
      {"an empty table closes every stream", {}, {0, 0, 0, 0, 0}, {0, 3, 0}, nullptr},
  };
  for (const Step& s : steps) {
    // The fake's counts keep adding up over the steps, so each step is judged by the difference
    // around its own Apply.
    const UpTotals before = UpCalls();
    ASSERT_NO_FATAL_FAILURE(Apply(Table(s.layers)));
    const UpTotals after = UpCalls();
    EXPECT_EQ(UpSsrcs(), s.ssrcs) << s.name;
    EXPECT_EQ(after.opens - before.opens, s.delta.opens) << s.name << ": opens";
    EXPECT_EQ(after.closes - before.closes, s.delta.closes) << s.name << ": closes";
    EXPECT_EQ(after.updates - before.updates, s.delta.updates) << s.name << ": updates";
    // The number of layers, capped at the five slots: seven entries give 5, and the empty table
    // gives 0.
    EXPECT_EQ(video->GetUpStreamNum(), std::min<uint32_t>(5, s.layers.size())) << s.name;
    if (s.check) {
      s.check();
    }
  }
  EXPECT_TRUE(log.Contains("Encoder Svc Count(7) Change to RTCV_MAX_SVC_UP_STREAM_NUM(5)"));
  EXPECT_EQ(video->UpdateUpStream(nullptr), -1);
}

TEST_F(VideoStreamTest, AnAddedUpStreamIsOpenedWithTheSessionsParameters) {
  ASSERT_NO_FATAL_FAILURE(Open());
  srtp = CRTCVideoSrtp::Create();
  ASSERT_NE(srtp, nullptr);
  video->SetMediaSrtpPtr(srtp);
  // The stream sent before under this SSRC: a reopened one continues there.
  const uint8_t lastSent[4] = {0x80, 0x60, 0x12, 0x34};
  // Stored before the table is applied, because the stream takes its first sequence number while
  // it opens. The number sits in bytes 2 and 3 in network order, which is the 0x1234 expected as
  // initSeq below.
  ASSERT_EQ(srtp->OXE_SetUpStreamLastPktSnBySSRC(srtp->GetLastPktIndexBySsrc(1002), lastSent, 4), 0);
  // Also set ahead of the table, since the check below looks at what the stream was opened with.
  video->SetPaddingSwitch(1);
  // Encode type 1 comes first, so slot 0 sends H.265 and slot 1 H.264; the payload types 107 and
  // 106 show that each found its own negotiated entry.
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 1, 320, 180), Layer(1002, 0, 640, 360)})));
  const CRTCVideoUpStream* h265 = video->GetUpStream(0);
  const CRTCVideoUpStream* h264 = video->GetUpStream(1);
  const video_up_stream_env::SpyUpStream* h265Net = streams::UpOf(h265);
  const video_up_stream_env::SpyUpStream* h264Net = streams::UpOf(h264);
  ASSERT_NE(h265Net, nullptr) << "the H.265 stream sends through the network layer";
  ASSERT_NE(h264Net, nullptr) << "the H.264 stream sends through the network layer";
  EXPECT_EQ(h265Net->rtp.payloadType, 107u) << "the negotiated payload type of H.265";
  EXPECT_EQ(h265Net->rtp.codecType, static_cast<uint32_t>(TROX_CODEC_H265));
  EXPECT_EQ(h264Net->rtp.payloadType, 106u);
  EXPECT_EQ(h264Net->rtp.codecType, static_cast<uint32_t>(TROX_CODEC_H264));
  EXPECT_EQ(h264Net->rtp.ssrc, 1002u);
  EXPECT_EQ(h264->GetResSet().usWidth, 640u);
  EXPECT_EQ(h264Net->rtp.initSeq, 0x1234u) << "continues the sequence of the SSRC";
  EXPECT_EQ(h265Net->rtp.initSeq, 0u) << "a new SSRC starts its own";
  EXPECT_EQ(h264Net->rtp.fecType, static_cast<uint32_t>(Lumora::QZV_FEC_RERS))
      << "the anti-loss mode of the open";
  EXPECT_EQ(h264Net->rtp.streamType, static_cast<uint32_t>(Lumora::LMR_STREAM_MAIN))
      << "not an aux stream";
  EXPECT_EQ(h264Net->rtp.enablePadding, 1u) << "the padding switch";
  EXPECT_EQ(h264Net->rtp.enableE2EE, 0u) << "no application encryption, no hook";
  EXPECT_EQ(h264->GetCapture(), video->GetCapture());
  EXPECT_EQ(fake::S().dataCallback, &VideoEncodedFrameCallback)
      << "encoded frames go to the engine-callback entry";
  // Two channels were created, and the fake's single record shows the one opened last, slot 1.
  EXPECT_EQ(fake::S().dataUser, reinterpret_cast<uintptr_t>(h264)) << "with the up stream as user";
  EXPECT_EQ(h264->GetResSet().bEnableLtrf, 0u)
      << "long-term references stay off unless the codec configuration allows them";
}

// The first table arrives before Open, so no payload type is known and nothing is opened. The
// object still works afterwards: the same layer opens once the parameters are there.
TEST_F(VideoStreamTest, TheAddPassNeedsANegotiatedPayloadType) {
  LogCapture log;
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 0, 320, 180)})));
  EXPECT_EQ(UpCalls().opens, 0u) << "nothing negotiated yet";
  EXPECT_TRUE(log.Contains("Can't find payload type of encode type : 0"));
  ASSERT_NO_FATAL_FAILURE(Open());
  // Encode type 5 was never negotiated. The layer in front of it is opened already when the pass
  // stops, so one open is counted and not zero.
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 0, 320, 180), Layer(1002, 5, 320, 180)})));
  EXPECT_EQ(UpSsrcs()[0], 1001u);
  EXPECT_EQ(UpCalls().opens, 1u) << "the pass stops at the unknown encode type";
}

TEST_F(VideoStreamTest, ClosingAStreamOutsideTheSendRangeResetsItsSrtpState) {
  ASSERT_NO_FATAL_FAILURE(Open());
  srtp = CRTCVideoSrtp::Create();
  ASSERT_NE(srtp, nullptr);
  video->SetMediaSrtpPtr(srtp);
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 0, 320, 180), Layer(5000, 0, 640, 360)})));
  // Called for its effect and not its result: it makes sure a sequence number entry exists for
  // SSRC 5000, so the close has something to find and free.
  srtp->GetLastPktIndexBySsrc(5000);
  // Capturing starts only here, so the messages of the opens are not mixed with those of the
  // close.
  LogCapture log;
  MediaSvcResolutionTable table = Table({});
  ASSERT_NO_FATAL_FAILURE(Apply(table));
  // No SRTP session was set up for the stream, so the attempt to re-initialise it ends in this
  // message. The message is the proof that the close tried, and that it used the right SSRC.
  EXPECT_TRUE(log.Contains("SSRC(5000) not found, OXE_SrtpReinitSendSession fail!"))
      << "the send session of an SSRC outside the range is re-initialised";
  EXPECT_FALSE(log.Contains("SSRC(5000) not found, OXE_LastPktSnReInit fail!"))
      << "its kept sequence number was found and freed";
  EXPECT_FALSE(log.Contains("SSRC(1001)")) << "an SSRC of the range keeps its state";
}

// The planted value 4242 tells apart two outcomes that would look alike: a main picture set to 0,
// as with a single small window, and one left as it was, as with equal windows or none.
TEST_F(VideoStreamTest, TheMainPictureIsTheLargestDistinctWindow) {
  struct Case {
    const char* name;
    std::vector<RemoteEntry> entries;
    uint32_t mainSsrc;
    uint32_t noMainPic;
  };
  // In the row with three windows, 640 x 360 and 480 x 480 both have 230400 pixels. The expected
  // answer is 12, the earlier and wider of the two, so the row also covers a tie at the top.
  const Case cases[] = {
      {"one window 320 wide is no main picture", {Remote(11, 320, 180)}, 0, 0},
      {"one window 321 wide is the main picture", {Remote(11, 321, 180)}, 11, 0},
      {"equal windows leave the main picture as it was",
       {Remote(11, 320, 180), Remote(12, 320, 180), Remote(13, 320, 180)}, 4242, 1},
      {"the largest area wins", {Remote(11, 320, 180), Remote(12, 640, 360), Remote(13, 480, 480)}, 12, 0},
      {"no windows", {}, 4242, 1},
  };
  uint32_t seq = 1;
  for (const Case& c : cases) {
    // Planted again for each case, because an earlier case may have replaced it.
    video->SetMainPictureForTesting(4242);
    ASSERT_NO_FATAL_FAILURE(Receive(c.entries, seq++));
    EXPECT_EQ(video->GetMainPicSsrc(), c.mainSsrc) << c.name;
    EXPECT_EQ(video->IsNoMainPic(), c.noMainPic) << c.name;
  }
}

TEST_F(VideoStreamTest, TracksFollowTheDescription) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 0, 320, 180), Layer(1002, 0, 640, 360)})));
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(21, 640, 360), Remote(22, 320, 180)}, 1));
  // The slots are remembered because the later steps check that a track made anew comes back to
  // the same place.
  const int32_t slotA = SlotOfTrack(21);
  const int32_t slotB = SlotOfTrack(22);
  ASSERT_GE(slotA, 0);
  ASSERT_GE(slotB, 0);
  EXPECT_EQ(UpdatedFlag(1), 0) << "tracks were added";
  CRTCVideoDownStream* trackA = video->GetDownStream(slotA);
  EXPECT_EQ(trackA->IsDecoderStarted(), 1u) << "the track decodes";
  const std::shared_ptr<streams::FakeDownStream> netA = streams::DownOf(trackA);
  ASSERT_NE(netA, nullptr) << "the track receives through the network layer";
  // 640 x 360 of SSRC 1002 against 320 x 180 of SSRC 1001.
  EXPECT_EQ(netA->rtcpSsrc, 1002u) << "RTCP names the largest up stream";
  EXPECT_EQ(netA->payloadTypes, (std::vector<uint8_t>{96, 98}))
      << "the negotiated receive payload types";
  EXPECT_EQ(trackA->GetCodecTypeByPayloadType(98), 1) << "98 carries H.265";
  EXPECT_EQ(trackA->GetOwner(), video);
  EXPECT_EQ(streams::D().creates, 2u) << "one decoder channel per track";

  {
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Receive({Remote(21, 640, 360), Remote(22, 320, 180)}, 2));
    // The flag reads the other way round from what one may expect: 1 means nothing changed, and 0
    // that tracks were added or removed.
    EXPECT_EQ(UpdatedFlag(2), 1) << "the same description changes no track";
    EXPECT_TRUE(log.Contains("no need recreate. update downstream")) << "the tracks are updated";
    EXPECT_EQ(streams::D().creates, 2u) << "and keep their decoders";
    EXPECT_EQ(streams::D().deletes, 0u);
  }

  // The track was made for 640 x 360, so 1280 x 720 does not fit and it is closed and opened
  // again. The counts go from 2 to 3 creates and from 0 to 1 deletes, while SSRC 22 keeps its
  // decoder.
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(21, 1280, 720), Remote(22, 320, 180)}, 3));
  EXPECT_EQ(UpdatedFlag(3), 0);
  EXPECT_EQ(SlotOfTrack(21), slotA) << "a track that outgrew its size is added again";
  EXPECT_EQ(streams::D().deletes, 1u) << "its decoder closed";
  EXPECT_EQ(streams::D().creates, 3u) << "and made anew";
  EXPECT_EQ(trackA->GetMaxWidthOrHeight(), 1280u);

  // Three changes in one description: SSRC 21 is gone, 22 changes its combine flag, and 23 is new.
  // Freeing and filling slots in the same pass is the case in which a track could end up stored
  // twice.
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(22, 320, 180, 1), Remote(23, 320, 180, 1)}, 4));
  EXPECT_EQ(UpdatedFlag(4), 0);
  EXPECT_EQ(SlotOfTrack(21), -1) << "a stream no longer described is closed";
  EXPECT_EQ(SlotOfTrack(22), slotB) << "a change of combined view recreates in the same slot";
  // Counts over every slot, since SlotOfTrack would stop at the first match and hide a second one.
  uint32_t tracksOf22 = 0;
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    tracksOf22 += video->GetDownStream(i)->GetSSRC() == 22 ? 1 : 0;
  }
  EXPECT_EQ(tracksOf22, 1u) << "a slot freed above the track must not get a second one";
  const RtcVideoStreamPlace& main = video->GetDownStream(slotB)->GetCombineInfo();
  EXPECT_EQ(main.isMain, 1u) << "the first combined stream renders the view";
  EXPECT_EQ(main.combineCount, 2u);
  EXPECT_EQ(video->GetDownStream(SlotOfTrack(23))->GetCombineInfo().isMain, 0u);
  EXPECT_EQ(video->HasDownStream(), 1u);

  // An entry with SSRC 0 is counted in the header but names no stream, so it works like an empty
  // description: the two running tracks close and none opens.
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(0, 320, 180)}, 5));
  EXPECT_EQ(SlotOfTrack(22), -1);
  EXPECT_EQ(SlotOfTrack(23), -1);
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    EXPECT_EQ(video->GetDownStream(i)->IsDecoderStarted(), 0u)
        << "track " << i << ": an entry without SSRC opens no track";
  }
  EXPECT_EQ(video->UpdateDownStreams(nullptr), -1);
}

TEST_F(VideoStreamTest, SuperResolutionGoesToTheMainPictureOnly) {
  // The record is zero except for the three words set below, so super resolution is the only thing
  // it switches on.
  std::vector<uint8_t> process(kRtcVideoProcessInfoSize, 0);
  const uint32_t subRecord = 0x20000000;
  const uint32_t superResolutionBit = 0x20;
  const uint32_t on = 1;
  memcpy(process.data(), &subRecord, 4);
  memcpy(process.data() + 3620, &superResolutionBit, 4);
  memcpy(process.data() + 4156, &on, 4);
  video->SetVideoProcessInfo(process.data());
  // The record must have been handled before the tracks appear, and before the counts below are
  // read.
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  // The processing records every slot received so far.
  std::vector<uint32_t> before;
  // Read for every slot, because it is not known yet which slots the new tracks will take. The
  // differences later show exactly one record per new track.
  for (uint32_t i = 0; i < RTCV_MAX_DOWN_STREAM_NUM; ++i) {
    before.push_back(video->GetDownStream(i)->GetProcessInfoCount());
  }
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(31, 320, 180), Remote(32, 1280, 720)}, 1));
  // Both slots are used as indices into before, so a missing track has to stop the test here.
  ASSERT_GE(SlotOfTrack(31), 0);
  ASSERT_GE(SlotOfTrack(32), 0);
  const CRTCVideoDownStream* small = video->GetDownStream(SlotOfTrack(31));
  const CRTCVideoDownStream* big = video->GetDownStream(SlotOfTrack(32));
  EXPECT_EQ(big->GetProcessInfoCount() - before[SlotOfTrack(32)], 1u)
      << "a new track gets its own processing record";
  // 1280 x 720 makes SSRC 32 the main picture. Both tracks got a record, and only the switch
  // inside it differs.
  EXPECT_EQ(big->GetLastSuperResolution(), 1u) << "with super resolution on the main picture";
  EXPECT_EQ(small->GetProcessInfoCount() - before[SlotOfTrack(31)], 1u);
  EXPECT_EQ(small->GetLastSuperResolution(), 0u) << "and off elsewhere";
}

TEST_F(VideoStreamTest, StatusSwitchesReachTheTrackWithTheirSsrc) {
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(41, 320, 180), Remote(42, 320, 180)}, 1));
  const int32_t slot = SlotOfTrack(42);
  ASSERT_GE(slot, 0);
  const CRTCVideoDownStream* track = video->GetDownStream(slot);
  const CRTCVideoDownStream* other = video->GetDownStream(SlotOfTrack(41));
  // Baseline taken after the tracks opened, since opening may itself switch the freeze
  // measurement; only growth from here on counts as touching the other track.
  const size_t otherSwitches = streams::FreezeOf(other).size();
  struct Case {
    const char* name;
    uint32_t ssrc;
    uint32_t status;
    uint32_t trackStatus;
    size_t switches;  // freeze-time re-evaluations of the track's decoder
  };
  // The rows build on each other: status 2 leaves the 1 of the first row in place, and the unknown
  // SSRC leaves the 0 of the third.
  const Case cases[] = {
      {"status 1 reaches the track", 42, 1, 1, 1},
      {"status 2 changes nothing", 42, 2, 1, 0},
      {"status 0 reaches the track", 42, 0, 0, 1},
      {"an unknown SSRC changes nothing", 77, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const size_t before = streams::FreezeOf(track).size();
    const MEDIA_REMOTE_STREAM_STATUS status = {MEDIA_TYPE_VIDEO, c.status, c.ssrc};
    ASSERT_EQ(video->UpdateRmoteStreamStatus(&status), 0) << c.name << ": posted";
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_EQ(track->GetStreamStatus(), c.trackStatus) << c.name;
    EXPECT_EQ(streams::FreezeOf(track).size() - before, c.switches) << c.name;
  }
  EXPECT_EQ(other->GetStreamStatus(), 0u) << "the other track is never touched";
  // Started at 1, which is neither of the expected results, so a body that never ran cannot pass
  // the checks.
  int32_t known = 1;
  int32_t unknown = 1;
  // On the video thread the call acts at once and can return whether the SSRC was found. From
  // another thread it only posts, so the 0 further down says no more than that the message was
  // queued.
  RunOnVideoThread([&] {
    known = video->UpdateDownStreamCameraStatus(0, 42);
    unknown = video->UpdateDownStreamCameraStatus(1, 77);
  });
  EXPECT_EQ(known, 0);
  EXPECT_EQ(unknown, -1);
  // back() on an empty list is undefined, so the check has to be fatal.
  ASSERT_FALSE(streams::FreezeOf(track).empty());
  EXPECT_EQ(streams::FreezeOf(track).back(), 0u) << "a closed camera stops the freeze measurement";
  ASSERT_EQ(video->UpdateDownStreamCameraStatus(1, 42), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(streams::FreezeOf(track).back(), 1u) << "the posted record carries SSRC and flag";
  EXPECT_EQ(streams::FreezeOf(other).size(), otherSwitches) << "the other track is never touched";
}

TEST_F(VideoStreamTest, ClosingEmptiesBothTablesOffTheVideoThreadOnly) {
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(video->GetStatistics()->HasTimer()) << "the open starts the statistics";
  EXPECT_EQ(video->GetPacketLossMode(), 1u);
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 0, 320, 180), Layer(1002, 0, 640, 360)})));
  ASSERT_NO_FATAL_FAILURE(Receive({Remote(51, 320, 180), Remote(52, 320, 180)}, 1));

  // Started at 1 so that the comparison with 0 fails if the body did not run.
  uint32_t posted = 1;
  RunOnVideoThread([&] {
    // The body occupies the video thread, so no message is taken off meanwhile, and the growth of
    // the remaining count is what CloseStream posted.
    const uint32_t before = GetRtcVideoMsgRemain();
    EXPECT_EQ(video->CloseStream(), 0);
    posted = GetRtcVideoMsgRemain() - before;
  });
  EXPECT_EQ(posted, 0u) << "on the video thread the close posts nothing";
  // CloseStream returned 0 there although it did nothing, so its return value does not tell
  // whether the streams were closed. The slot is looked at instead.
  EXPECT_EQ(UpSsrcs()[1], 1002u) << "and closes nothing";

  video->CloseUpStream(1001);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  // The freed slot 0 stays empty; SSRC 1002 is not moved down.
  EXPECT_EQ(UpSsrcs(), (std::vector<uint32_t>{0, 1002, 0, 0, 0})) << "one up stream closed by SSRC";

  ASSERT_EQ(video->CloseStream(), 0);
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_EQ(UpSsrcs(), (std::vector<uint32_t>(5, 0)));
  EXPECT_EQ(SlotOfTrack(51), -1);
  EXPECT_EQ(SlotOfTrack(52), -1);
  EXPECT_FALSE(video->GetStatistics()->HasTimer());
  EXPECT_EQ(video->IsStreamClosed(), 1u) << "both sides report closed";
  EXPECT_EQ(video->IsAcceptStreamMsg(), 0u);
}

// Goes through a media object made by the session layer and not the fixture's video object,
// because the empty packet logic belongs to the media object. The answer runs 1 after the open, 0
// with a stream, 1 without one and 0 after the close.
TEST_F(VideoStreamTest, TheSessionSendsEmptyPacketsOnlyWhileNoUpStreamRuns) {
  uint32_t id = 0;
  ASSERT_EQ(CMedia::CreateMediaObject(&id, 0), 0);
  {
    // The inner block limits the hold: it has to end before DeleteMedia is called for the same id.
    CMediaHold media(id);
    ASSERT_TRUE(media);
    ASSERT_NE(media->m_pVideo, nullptr);
    ASSERT_NE(media->m_pEmptyPacket, nullptr);
    CRTCVideo* own = media->m_pVideo;
    CRtcEmptyPacketLoginc* empty = media->m_pEmptyPacket;
    constexpr uint32_t kVideoSlot = 1;
    MEDIA_STREAM_PARAMS params = {};
    // One send codec is enough, since the only layer used below has encode type 0.
    params.unCodec.stVideo.astSendCodec[0] = {0, 106, {}};
    params.unCodec.stVideo.usSendCodecNum = 1;
    ASSERT_EQ(own->OpenStream(&params), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_EQ(empty->NeedSend(kVideoSlot), 1u) << "an open stream keeps the path open";
    const MediaSvcResolutionTable one = Table({Layer(1001, 0, 320, 180)});
    ASSERT_EQ(own->UpdateUpStream(&one), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_EQ(empty->NeedSend(kVideoSlot), 0u) << "a running up stream sends instead";
    const MediaSvcResolutionTable none = Table({});
    ASSERT_EQ(own->UpdateUpStream(&none), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_EQ(empty->NeedSend(kVideoSlot), 1u) << "no up stream left";
    ASSERT_EQ(own->CloseStream(), 0);
    ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
    EXPECT_EQ(empty->NeedSend(kVideoSlot), 0u) << "a closed video side needs none";
  }
  MediaManager().DeleteMedia(id);
}

// The network layer's bit-rate notice arrives with the layer's up-stream
// locks held, and the video thread takes the stream tables' lock before
// those locks when it updates or closes an up stream. So the notice never
// waits for the tables' lock, not even on the video thread: the decision is
// queued and applied from the queue.
TEST_F(VideoStreamTest, BitRateNoticeNeverWaitsForTheStreamTables) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(Apply(Table({Layer(1001, 0, 640, 360)})));
  video_up_stream_env::SpyUpStream* net = streams::UpOf(video->GetUpStream(0));
  ASSERT_NE(net, nullptr);
  ASSERT_NE(net->eventCallback, nullptr);
  // Opening the stream may have set a bit rate already, so only an increase over this count is
  // proof.
  const size_t appliedBefore = fake::CountOf("SetBitrate");

  // The holder takes the tables' lock once the video thread is inside the
  // runner (so no other video message is waiting for it meanwhile) and lets
  // it go once the notice returned, or once the wait for it ended.
  std::promise<void> start;
  // The hand-over has three steps: start says that the video thread is inside the runner, holding
  // that the lock is taken, and release that the lock may be given back.
  std::promise<void> holding;
  std::promise<void> release;
  std::once_flag released;
  // Called from the runner and once more after it. Setting a promise twice throws, so once_flag
  // lets only the first call through; the second covers a runner whose body did not get that far.
  auto letGo = [&] { std::call_once(released, [&] { release.set_value(); }); };
  std::atomic<bool> noticeReturned{false};
  std::thread holder([&] {
    start.get_future().wait();
    CRTCAutoLock hold(video->StreamLockForTesting());
    holding.set_value();
    release.get_future().wait();
  });
  // Bounded: with the tables' lock taken on the notice's stack, the video
  // thread would wait here until the holder lets go.
  media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, [&] {
    start.set_value();
    // If the lock is not taken within ten seconds the notice is skipped, noticeReturned stays
    // false and the test fails instead of hanging.
    if (holding.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
      // Sent on the video thread while another thread holds the tables' lock, the very situation
      // in which a notice that took this lock would block.
      net->eventCallback->NotifyBitrate(640, 700);
      noticeReturned = true;
    }
    letGo();
  });
  letGo();
  // The holder ends only after letGo, so the join has to come second. It also comes before the
  // fatal check: leaving the test with a joinable thread would end the process.
  holder.join();
  ASSERT_TRUE(noticeReturned.load()) << "the notice waited for the stream tables' lock";
  // Applied from the queue (the library's own notices may add more).
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  EXPECT_GT(fake::CountOf("SetBitrate"), appliedBefore) << "the queued decision was applied";
}

// The application's delivery thread hands over the audio and the video
// packets alike, one after the other. While "rtc_m_v" opens a receive track
// it holds the stream tables' lock (a decoder starts: a hundred milliseconds
// and more at the start of a call); a video RTCP report handed over then
// must not wait for it, or the audio packets behind it reach the jitter
// buffer late and as one burst, which the buffer reads as network jitter and
// keeps as delay. The report waits instead and the video thread routes it
// once the open is done, with no further packet needed.
TEST_F(VideoStreamTest, ReceivedRtcpNeverHoldsTheDeliveryThreadWhileATrackOpens) {
  ASSERT_NO_FATAL_FAILURE(Open());
  // A receiver report about a stream nobody here owns: once routed it is
  // counted as discarded, which shows when the routing ran.
  std::vector<uint8_t> rr = {0x81, 201, 0, 7, 0x99, 0x99, 0x99, 0x99, 0xC0, 0xC0, 0xC0, 0xC0};
  // The length word 7 stands for eight 32-bit words, so the report has to be 32 bytes long; the
  // bytes behind the first twelve are zero.
  rr.resize(32, 0);
  const uint32_t discardedBefore = video->GetRtcpDiscardCount();
  const uint32_t deferredBefore = video->GetRtcpDeferCount();

  // A track's open, held where its decoder starts (the tables' lock taken)
  // until the delivery returned or the wait for it ended.
  rtc_testing::Latch starting(1);
  rtc_testing::Latch letGo(1);
  std::atomic<bool> heldUntilLetGo{false};
  {
    std::lock_guard<std::mutex> hold(streams::D().lock);
    streams::D().onCreate = [&] {
      starting.CountDown();
      // True only if the latch was opened. If RecvPacket waited for the lock held here, letGo
      // could not be counted down before the patience ran out, and this would be false.
      heldUntilLetGo = letGo.Wait(rtc_testing::kPatienceMs);
    };
  }
  const std::vector<uint8_t> description = Description({Remote(0xD0D0D0D0, 640, 360)}, 1);
  // Called directly instead of through Receive, whose drain would wait for the very open that is
  // being held up.
  ASSERT_EQ(video->UpdateDownStreams(description.data()), 0);
  const bool opening = starting.Wait(rtc_testing::kPatienceMs);
  if (opening) {
    // This thread plays the delivery thread. The call has to return while the track's open is
    // still stopped in onCreate.
    video->RecvPacket(kRtcPktVideoRtcp, rr.data(), static_cast<uint32_t>(rr.size()));
  }
  // Read before the open is let go, so a report routed too early cannot be taken for one routed
  // afterwards.
  const uint32_t discardedWhileHeld = video->GetRtcpDiscardCount();
  letGo.CountDown();
  ASSERT_TRUE(DrainQueue(kRtcVideoMsgQueue));
  {
    std::lock_guard<std::mutex> hold(streams::D().lock);
    // The hook refers to locals of this test, so it is removed before the first fatal check can
    // leave the function; TearDown still works on the same fake.
    streams::D().onCreate = nullptr;
  }
  ASSERT_TRUE(opening) << "the track's open never started its decoder";
  EXPECT_TRUE(heldUntilLetGo.load())
      << "the delivery thread waited for the tables until the track's open ended";
  EXPECT_EQ(discardedWhileHeld, discardedBefore) << "the report was routed under a held table";
  EXPECT_EQ(video->GetRtcpDeferCount() - deferredBefore, 1u) << "the report waited";
  // Together with the deferral this accounts for one report: put aside once, then routed once by
  // the video thread without another packet arriving.
  EXPECT_EQ(video->GetRtcpDiscardCount() - discardedBefore, 1u)
      << "the waiting report was routed once the track's open was done";
  EXPECT_GE(SlotOfTrack(0xD0D0D0D0), 0) << "the track opened";
}

}  // namespace
}  // namespace rtc_video_stream_test
