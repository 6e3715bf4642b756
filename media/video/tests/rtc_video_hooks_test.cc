// The engine's data hooks into the video object: the encoded output of the
// encoder fed by the application, the capture's pre-processed and rendered
// frames, the payload hooks around encoder and decoder, the background
// result messages and camera names. Engine records are untrusted: the
// malformed ones must be dropped, never handed on.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/session/media_msg.h"
#include "media/testing/media_queue_blocker.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_bg_process.h"
#include "media/video/rtc_video_capture.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/tests/video_encoder_fake_engine.h"
#include "support/msg/qarn_os.h"
#include "support/testing/alloc_counter.h"

namespace rtc_video_hooks_test {
namespace {

constexpr uint32_t kSessionId = 4321;
constexpr uint32_t kCallbackSession = 99;
constexpr uint32_t kOtherSession = 1234;

struct Seen {
  std::vector<RtcVideoEncodeOutput> encoded;
  std::vector<RtcVideoPreprocessOutput> own;
  std::vector<uint32_t> ownSessions;
  std::vector<RtcVideoPreprocessOutput> other;
  std::vector<uint32_t> otherSessions;
  std::vector<RtcVideoRenderOutput> rendered;
  std::vector<uint32_t> renderSessions;
  std::vector<RtcVideoPayloadRequest> payloads;
  std::vector<uint32_t> payloadSessions;
  std::mutex lock;
  struct AppEvent {
    uint32_t id;
    std::vector<uint8_t> data;
  };
  std::vector<AppEvent> events;
  // What the payload hook does to the length (new length, 0 keeps it).
  uint32_t rewriteLength = 0;
  bool record = true;
  uint32_t calls = 0;
};
Seen& S() {
  static Seen seen;
  return seen;
}

int32_t OnEncoded(void* frame) {
  ++S().calls;
  if (S().record) {
    S().encoded.push_back(*static_cast<RtcVideoEncodeOutput*>(frame));
  }
  return 0;
}
int32_t OnPreprocess(uint32_t session, void* frame) {
  ++S().calls;
  if (S().record) {
    S().own.push_back(*static_cast<RtcVideoPreprocessOutput*>(frame));
    S().ownSessions.push_back(session);
  }
  return 0;
}
int32_t OnOtherPreprocess(uint32_t session, void* frame) {
  ++S().calls;
  if (S().record) {
    S().other.push_back(*static_cast<RtcVideoPreprocessOutput*>(frame));
    S().otherSessions.push_back(session);
  }
  return 0;
}
int32_t OnRender(uint32_t session, void* frame) {
  ++S().calls;
  if (S().record) {
    S().rendered.push_back(*static_cast<RtcVideoRenderOutput*>(frame));
    S().renderSessions.push_back(session);
  }
  return 0;
}
int32_t OnPayload(uint32_t session, RtcVideoPayloadRequest* request) {
  ++S().calls;
  if (S().record) {
    S().payloads.push_back(*request);
    S().payloadSessions.push_back(session);
  }
  if (S().rewriteLength != 0) {
    request->uiLength = S().rewriteLength;
  }
  return 0;
}
void OnAppEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> hold(S().lock);
  const auto* data = static_cast<const uint8_t*>(event->data);
  S().events.push_back({event->eventId, std::vector<uint8_t>(
                                            data, data + (data != nullptr ? event->length : 0))});
}

// The sessions sharing the camera, when a test shares it: kOtherSession,
// kOtherSession + 1, and so on.
uint32_t g_sharers = 0;
uint32_t SharedLookup(uint32_t mediaId, CRTCVideoCapture*, RtcPreprocessOther* others,
                      uint32_t max) {
  if (mediaId != kSessionId) {
    return 0;
  }
  const uint32_t count = g_sharers < max ? g_sharers : max;
  for (uint32_t i = 0; i < count; ++i) {
    others[i].sessionId = kOtherSession + i;
    others[i].output = OnOtherPreprocess;
  }
  return count;
}

class AuxOwner : public CRTCVideoBase {
 public:
  AuxOwner() { m_bIsAux = 1; }
  uint32_t IsStatisticsInspecting() override { return 0; }
  void ReleaseMsgRef() override {}
};

uint64_t User(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

RtcEngineHookFrame Picture(uint8_t* data, uint32_t length) {
  RtcEngineHookFrame frame = {};
  frame.uiFormat = 100;
  frame.uiWidth = 640;
  frame.uiHeight = 360;
  frame.pData = data;
  frame.uiLength = length;
  frame.uiSize = length;
  frame.llTimeStamp = 123456789;
  return frame;
}

class VideoHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    S().encoded.clear();
    S().own.clear();
    S().ownSessions.clear();
    S().other.clear();
    S().otherSessions.clear();
    S().rendered.clear();
    S().renderSessions.clear();
    S().payloads.clear();
    S().payloadSessions.clear();
    S().events.clear();
    S().rewriteLength = 0;
    S().record = true;
    S().calls = 0;
    g_sharers = 0;
    RtcVideoSetPreprocessLookupForTesting(SharedLookup);
    MEDIA_SetCallback(OnAppEvent, 0);
    video_ = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video_, nullptr);
    video_->SetEventCbCallback(kCallbackSession, nullptr);
    video_->SetFrameOutputsForTesting(OnPreprocess, OnRender, OnEncoded);
  }
  void TearDown() override {
    video_->Release();
    MEDIA_SetCallback(nullptr, 0);
    RtcVideoSetPreprocessLookupForTesting(nullptr);
  }
  void SetRotation(uint8_t rotation) {
    RtcCaptureInfo info = {};
    video_->GetCapture()->GetCaptureInfo(&info);
    info.ucRotation = rotation;
    video_->GetCapture()->SetCaptureInfo(&info);
  }

  CRTCVideo* video_ = nullptr;
  uint8_t pixels_[640 * 360 * 3 / 2] = {};
};

TEST_F(VideoHooksTest, EncodedFramesReachTheApplicationAsOneRecord) {
  uint8_t bits[300] = {0x65};
  EncodedDataCallbackRecord record = {};
  record.pData = bits;
  record.uiLength = sizeof(bits);
  record.uiRtpTimeStamp = 90000;
  record.iPayloadType = 0x17F;  // only the low byte is the payload type
  record.uiFrameType = 0;
  record.uiWidth = 1280;
  record.uiHeight = 720;
  record.bIsLtrf = 1;
  record.bMarkLtrf = 0;
  record.bUseLtrf = 1;
  record.ulCaptureTimeMs = 0x123456789ULL;
  media_testing::LogCapture log;
  VideoEncodeOutputCallback(User(video_), &record);
  ASSERT_EQ(1u, S().encoded.size());
  const RtcVideoEncodeOutput& out = S().encoded[0];
  EXPECT_EQ(1u, out.enMediaType);
  EXPECT_EQ(0u, out.uiReserved);
  EXPECT_EQ(bits, out.pData) << "the data is handed over, not copied";
  EXPECT_EQ(300u, out.uiLength);
  EXPECT_EQ(90000u, out.uiRtpTimeStamp);
  EXPECT_EQ(0x7F, out.ucPayloadType);
  EXPECT_EQ(0u, out.uiFrameType);
  EXPECT_EQ(1280u, out.uiWidth);
  EXPECT_EQ(720u, out.uiHeight);
  EXPECT_EQ(1u, out.uiIsLtrf);
  EXPECT_EQ(0u, out.uiMarkLtrf);
  EXPECT_EQ(1u, out.uiUseLtrf);
  EXPECT_EQ(0x123456789ULL, out.ulCaptureTimeMs);
  EXPECT_TRUE(log.Contains("OXE_V_KEY_FRAME")) << "key frames are noted";

  struct Case {
    const char* name;
    uint64_t user;
    bool nullRecord;
    uint8_t* data;
    uint32_t length;
  } cases[] = {
      {"no video object", 0, false, bits, 300},
      {"no record", User(video_), true, bits, 300},
      {"no data", User(video_), false, nullptr, 300},
      {"empty frame", User(video_), false, bits, 0},
  };
  for (const Case& c : cases) {
    EncodedDataCallbackRecord bad = record;
    bad.pData = c.data;
    bad.uiLength = c.length;
    VideoEncodeOutputCallback(c.user, c.nullRecord ? nullptr : &bad);
    EXPECT_EQ(1u, S().encoded.size()) << c.name << " must not reach the application";
  }
  video_->SetFrameOutputsForTesting(OnPreprocess, OnRender, nullptr);
  VideoEncodeOutputCallback(User(video_), &record);
  EXPECT_EQ(1u, S().encoded.size()) << "without an output function nothing is called";
}

TEST_F(VideoHooksTest, PreprocessedFramesCarryRotationAndReachTheSharingSession) {
  struct Case {
    uint8_t orientation;
    uint32_t degrees;
  } rotations[] = {{0, 0}, {1, 90}, {2, 180}, {3, 270}, {90, 0}};
  g_sharers = 1;
  for (const Case& c : rotations) {
    SetRotation(c.orientation);
    S().own.clear();
    S().other.clear();
    RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
    VideoPreprocessinOutputCallback(User(video_), 0, &frame);
    ASSERT_EQ(1u, S().own.size());
    ASSERT_EQ(1u, S().other.size()) << "the session sharing the camera gets the frame too";
    EXPECT_EQ(c.degrees, S().own[0].uiRotation) << "orientation " << int(c.orientation);
    EXPECT_EQ(c.degrees, S().other[0].uiRotation);
  }
  const RtcVideoPreprocessOutput& own = S().own[0];
  EXPECT_EQ(1u, own.enMediaType);
  EXPECT_EQ(1u, own.uiReserved);
  EXPECT_EQ(0u, own.uiCallbackIndex);
  EXPECT_EQ(100u, own.uiFormat);
  EXPECT_EQ(640u, own.uiWidth);
  EXPECT_EQ(360u, own.uiHeight);
  EXPECT_EQ(User(pixels_), own.ulData);
  EXPECT_EQ(sizeof(pixels_), own.uiLength);
  EXPECT_EQ(123456789, own.llTimeStamp);
  EXPECT_EQ(kSessionId, S().ownSessions.back()) << "the own callback gets the session id";
  EXPECT_EQ(kOtherSession, S().otherSessions.back()) << "the other gets its own session id";
  EXPECT_EQ(1u, S().other[0].uiReserved);
  EXPECT_EQ(0u, S().other[0].uiCallbackIndex);

  // Three sessions or more on the camera: each of the others gets every
  // picture, with its own session id.
  for (uint32_t sharers : {2u, 3u}) {
    g_sharers = sharers;
    S().own.clear();
    S().other.clear();
    S().otherSessions.clear();
    RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
    VideoPreprocessinOutputCallback(User(video_), 0, &frame);
    EXPECT_EQ(1u, S().own.size());
    ASSERT_EQ(sharers, S().other.size()) << sharers << " other sessions on the camera";
    for (uint32_t i = 0; i < sharers; ++i) {
      EXPECT_EQ(kOtherSession + i, S().otherSessions[i]);
    }
  }

  g_sharers = 0;
  S().own.clear();
  S().other.clear();
  RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
  VideoPreprocessinOutputCallback(User(video_), 0, &frame);
  EXPECT_EQ(1u, S().own.size());
  EXPECT_EQ(0u, S().other.size()) << "no other session uses the camera";
}

TEST_F(VideoHooksTest, MalformedCaptureFramesAreDropped) {
  struct Case {
    const char* name;
    uint32_t format, width, height;
    uint8_t* data;
    uint32_t length, size;
    bool delivered;
  };
  uint8_t* p = pixels_;
  const uint32_t n = sizeof(pixels_);
  const Case cases[] = {
      {"a whole picture", 100, 640, 360, p, n, n, true},
      {"a texture has no data pointer", kRtcHookFormatTexture, 640, 360, nullptr, 0, 0, true},
      {"a buffer size the engine left out", 100, 640, 360, p, n, 0, true},
      {"zero width", 100, 0, 360, p, n, n, false},
      {"zero height", 100, 640, 0, p, n, n, false},
      {"no data in a picture", 100, 640, 360, nullptr, n, n, false},
      {"an empty picture", 100, 640, 360, p, 0, n, false},
      {"a length beyond its buffer", 100, 640, 360, p, n, n - 1, false},
  };
  for (const Case& c : cases) {
    RtcEngineHookFrame frame = {};
    frame.uiFormat = c.format;
    frame.uiWidth = c.width;
    frame.uiHeight = c.height;
    frame.pData = c.data;
    frame.uiLength = c.length;
    frame.uiSize = c.size;
    S().own.clear();
    S().rendered.clear();
    VideoPreprocessinOutputCallback(User(video_), 0, &frame);
    VideoRenderOutputCallback(User(video_), 0, &frame);
    EXPECT_EQ(c.delivered ? 1u : 0u, S().own.size()) << "pre-processing: " << c.name;
    EXPECT_EQ(c.delivered ? 1u : 0u, S().rendered.size()) << "render: " << c.name;
  }
  VideoPreprocessinOutputCallback(User(video_), 0, nullptr);
  VideoRenderOutputCallback(User(video_), 0, nullptr);
  RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
  VideoPreprocessinOutputCallback(0, 0, &frame);
  VideoRenderOutputCallback(0, 0, &frame);
  EXPECT_EQ(6u, S().calls) << "only the three whole frames reach pre-processing and render";
}

TEST_F(VideoHooksTest, RenderedFramesGoToTheRenderOutput) {
  RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
  frame.uiFormat = 206;
  VideoRenderOutputCallback(User(video_), 0, &frame);
  ASSERT_EQ(1u, S().rendered.size());
  const RtcVideoRenderOutput& out = S().rendered[0];
  EXPECT_EQ(1u, out.enMediaType);
  EXPECT_EQ(0u, out.auiReserved[0] | out.auiReserved[1] | out.auiReserved[2]);
  EXPECT_EQ(206u, out.uiFormat);
  EXPECT_EQ(640u, out.uiWidth);
  EXPECT_EQ(360u, out.uiHeight);
  EXPECT_EQ(User(pixels_), out.ulData);
  EXPECT_EQ(sizeof(pixels_), out.uiLength);
  EXPECT_EQ(kCallbackSession, S().renderSessions[0]) << "called with the object's user value";
  EXPECT_EQ(0u, S().own.size()) << "the render output is not the pre-processing output";
}

TEST_F(VideoHooksTest, PayloadHooksRewriteInPlaceWithinTheBuffer) {
  uint8_t bits[200] = {};
  CRTCVideoDownStream track;
  track.SetOwnerForTesting(video_);
  track.SetSsrcForTesting(0xABCD);
  video_->SetDecryptBeforeDecoderCallback(OnPayload);
  AuxOwner aux;
  aux.SetEventCbCallback(55, nullptr);
  aux.SetEncryptAfterEncoderCallback(OnPayload);

  struct Case {
    const char* name;
    bool decrypt;
    uint32_t length, size, rewrite, expected;
  } cases[] = {
      {"decryption shortens the frame", true, 160, 200, 120, 120},
      {"encryption grows it within its buffer", false, 160, 200, 176, 176},
      {"a length beyond the buffer is refused", false, 160, 200, 201, 160},
      {"without a buffer size the frame cannot grow", true, 160, 0, 170, 160},
      {"an untouched length stays", true, 160, 200, 0, 160},
  };
  for (const Case& c : cases) {
    RtcEngineHookFrame frame = {};
    frame.uiFormat = 99;
    frame.pData = bits;
    frame.uiLength = c.length;
    frame.uiSize = c.size;
    S().rewriteLength = c.rewrite;
    S().payloads.clear();
    S().payloadSessions.clear();
    if (c.decrypt) {
      VideoDecryptBeforeDecoderCallback(User(&track), 0, &frame);
    } else {
      VideoEncryptAfterEncoderCallback(User(&aux), 0, &frame);
    }
    ASSERT_EQ(1u, S().payloads.size()) << c.name;
    const RtcVideoPayloadRequest& seen = S().payloads[0];
    EXPECT_EQ(MEDIA_VIDEO_PAYLOAD_FRAME, seen.uiMarker) << c.name << ": a frame of the engine";
    EXPECT_EQ(bits, seen.pData) << c.name;
    EXPECT_EQ(c.length, seen.uiLength) << c.name;
    EXPECT_EQ(c.size, seen.uiBufferSize) << c.name;
    EXPECT_EQ(c.decrypt ? 1u : 2u, seen.uiMediaKind) << c.name << ": media kind of the owner";
    EXPECT_EQ(c.decrypt ? 0xABCDu : 0u, seen.uiSsrc) << c.name;
    EXPECT_EQ(c.decrypt ? kCallbackSession : 55u, S().payloadSessions[0]) << c.name;
    EXPECT_EQ(c.expected, frame.uiLength) << c.name;
  }

  S().payloads.clear();
  S().rewriteLength = 0;
  RtcEngineHookFrame frame = {};
  frame.pData = bits;
  frame.uiLength = 10;
  frame.uiSize = 5;
  VideoDecryptBeforeDecoderCallback(User(&track), 0, &frame);
  frame.pData = nullptr;
  frame.uiSize = 10;
  VideoEncryptAfterEncoderCallback(User(&aux), 0, &frame);
  VideoDecryptBeforeDecoderCallback(0, 0, &frame);
  VideoEncryptAfterEncoderCallback(0, 0, &frame);
  CRTCVideoDownStream orphan;
  VideoDecryptBeforeDecoderCallback(User(&orphan), 0, &frame);
  EXPECT_EQ(0u, S().payloads.size()) << "malformed frames and missing owners call nothing";

  video_->SetDecryptBeforeDecoderCallback(nullptr);
  frame.pData = bits;
  frame.uiLength = 10;
  VideoDecryptBeforeDecoderCallback(User(&track), 0, &frame);
  EXPECT_EQ(10u, frame.uiLength) << "without a hook the frame stays";
  EXPECT_EQ(0u, S().payloads.size());
}

// Once the application closed the stream or the capture (the close's work
// still to run on the media thread) its hooks are not called any more; an
// open calls them again; after the session's deletion nothing does. A
// payload the encryption hook did not see goes on empty, never in the clear.
TEST_F(VideoHooksTest, NothingOfAClosedStreamOrCaptureReachesTheApplication) {
  uint8_t bits[64] = {0x65};
  CRTCVideoDownStream track;
  track.SetOwnerForTesting(video_);
  track.SetSsrcForTesting(0x77);
  video_->SetDecryptBeforeDecoderCallback(OnPayload);
  video_->SetEncryptAfterEncoderCallback(OnPayload);
  struct Case {
    const char* name;
    bool capture;  // whose mark: the capture's, else the stream's
    std::function<uint32_t()> deliver;  // the frame's length afterwards (payloads)
  };
  auto payload = [&](bool decrypt) {
    RtcEngineHookFrame frame = {};
    frame.pData = bits;
    frame.uiLength = 32;
    frame.uiSize = 64;
    if (decrypt) {
      VideoDecryptBeforeDecoderCallback(User(&track), 0, &frame);
    } else {
      VideoEncryptAfterEncoderCallback(User(video_), 0, &frame);
    }
    return frame.uiLength;
  };
  const Case cases[] = {
      {"the encoded output", false,
       [&] {
         EncodedDataCallbackRecord record = {};
         record.pData = bits;
         record.uiLength = sizeof(bits);
         VideoEncodeOutputCallback(User(video_), &record);
         return 0u;
       }},
      {"the encryption hook", false, [&] { return payload(false); }},
      {"the decryption hook", false, [&] { return payload(true); }},
      {"the pre-processed picture", true,
       [&] {
         RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
         VideoPreprocessinOutputCallback(User(video_), 0, &frame);
         return 0u;
       }},
      {"the rendered picture", true,
       [&] {
         RtcEngineHookFrame frame = Picture(pixels_, sizeof(pixels_));
         VideoRenderOutputCallback(User(video_), 0, &frame);
         return 0u;
       }},
  };
  S().rewriteLength = 0;
  for (const Case& c : cases) {
    MediaDeliveryMark& mark =
        c.capture ? video_->CaptureDeliveries() : video_->StreamDeliveries();
    MediaDeliveryMark& otherMark =
        c.capture ? video_->StreamDeliveries() : video_->CaptureDeliveries();
    S().calls = 0;
    c.deliver();
    EXPECT_EQ(1u, S().calls) << c.name << " while open";
    otherMark.Stop();
    c.deliver();
    EXPECT_EQ(2u, S().calls) << c.name << ": the other object's close does not stop it";
    otherMark.Resume();
    mark.Stop();
    const uint32_t length = c.deliver();
    EXPECT_EQ(2u, S().calls) << c.name << " after the close";
    EXPECT_EQ(0u, length) << c.name << ": a payload the hook did not see goes on empty";
    mark.Resume();
    c.deliver();
    EXPECT_EQ(3u, S().calls) << c.name << " after an open";
  }
  video_->EndDeliveries();
  video_->StreamDeliveries().Resume();
  video_->CaptureDeliveries().Resume();
  S().calls = 0;
  for (const Case& c : cases) c.deliver();
  EXPECT_EQ(0u, S().calls) << "a deleted session's objects deliver nothing, opened or not";
  video_->SetDecryptBeforeDecoderCallback(nullptr);
  video_->SetEncryptAfterEncoderCallback(nullptr);
}

// The hooks are called for engine frames and for the transport's payloads
// with one record: a frame's size never reads as the transport's marker.
TEST_F(VideoHooksTest, AFrameOfAnyWidthReadsAsAFrame) {
  uint8_t bits[64] = {};
  CRTCVideoDownStream track;
  track.SetOwnerForTesting(video_);
  track.SetSsrcForTesting(0x77);
  video_->SetDecryptBeforeDecoderCallback(OnPayload);
  for (uint32_t width : {100u, 999u, 1280u}) {
    RtcEngineHookFrame frame = {};
    frame.pData = bits;
    frame.uiLength = 32;
    frame.uiSize = 64;
    frame.uiWidth = width;
    frame.uiHeight = 56;
    S().payloads.clear();
    VideoDecryptBeforeDecoderCallback(User(&track), 0, &frame);
    ASSERT_EQ(1u, S().payloads.size());
    const RtcVideoPayloadRequest& seen = S().payloads[0];
    EXPECT_EQ(MEDIA_VIDEO_PAYLOAD_FRAME, seen.uiMarker)
        << "a picture " << width << " pixels wide is still a frame, not a transport payload";
    EXPECT_EQ(width, seen.uiWidth);
    EXPECT_EQ(56u, seen.uiHeight);
    EXPECT_EQ(bits, seen.pData);
    EXPECT_EQ(0x77u, seen.uiSsrc);
  }
  video_->SetDecryptBeforeDecoderCallback(nullptr);
}

TEST_F(VideoHooksTest, BackgroundResultsReportTypeDotAndAbility) {
  ResetBackgroundProcessForTesting();
  struct Case {
    uint32_t type;
    uint32_t modeDot, modelDot;
    bool maskChanges;
  } cases[] = {
      {0, 1, 0, false}, {2, 1, 0, false}, {3, 0, 1, false},
      {7, 0, 1, true},  {8, 0, 1, true},  {9, 0, 0, false},
  };
  for (const Case& c : cases) {
    SetBackgroundProcessAbilityMask(0x28);
    S().events.clear();
    uint32_t type = c.type;
    NotifyMsgProcCallback(0, OXE_V_MSG_BP_RESULT, &type);
    const size_t expected = c.maskChanges ? 3 : 2;
    ASSERT_EQ(expected, S().events.size()) << "type " << c.type;
    size_t at = 0;
    if (c.maskChanges) {
      EXPECT_EQ(1025u, S().events[0].id);
      uint32_t mask = 0;
      memcpy(&mask, S().events[0].data.data(), sizeof(mask));
      const uint32_t wanted = CRTCVideo::GetAbilityMask() ^ 0x28u;
      EXPECT_EQ(wanted, mask) << "type " << c.type << ": the engine's mask XOR the current";
      EXPECT_EQ(wanted, GetBackgroundProcessAbilityMask()) << "and it is kept";
      at = 1;
    } else {
      EXPECT_EQ(0x28u, GetBackgroundProcessAbilityMask()) << "type " << c.type;
    }
    EXPECT_EQ(1022u, S().events[at].id);
    ASSERT_EQ(4u, S().events[at].data.size());
    EXPECT_EQ(1024u, S().events[at + 1].id);
    ASSERT_EQ(sizeof(RtcVideoBPDotData), S().events[at + 1].data.size());
    RtcVideoBPDotData dot;
    memcpy(&dot, S().events[at + 1].data.data(), sizeof(dot));
    EXPECT_EQ(c.modeDot, dot.bModeDot) << "type " << c.type;
    EXPECT_EQ(c.modeDot != 0 ? c.type : 0u, dot.uiModeType) << "type " << c.type;
    EXPECT_EQ(c.modelDot, dot.bModelDot) << "type " << c.type;
    EXPECT_EQ(c.modelDot != 0 ? c.type : 0u, dot.uiModelType) << "type " << c.type;
    EXPECT_NE(0u, dot.ulNowMs);
    EXPECT_EQ('\0', dot.acModelPath[sizeof(dot.acModelPath) - 1]);
  }

  S().events.clear();
  uint32_t mask = 0x818;
  NotifyMsgProcCallback(0, OXE_V_MSG_AI_ABILITY, &mask);
  ASSERT_EQ(1u, S().events.size());
  EXPECT_EQ(1025u, S().events[0].id);
  EXPECT_EQ(0x818u, GetBackgroundProcessAbilityMask()) << "the ability message sets the mask";
  NotifyMsgProcCallback(0, OXE_V_MSG_AI_ABILITY, nullptr);
  NotifyMsgProcCallback(0, OXE_V_MSG_BP_RESULT, nullptr);
  EXPECT_EQ(1u, S().events.size()) << "messages without payload are ignored";
  SetBackgroundProcessAbilityMask(0);
}

TEST(VideoHooksCameraTest, CameraNamesComeFromTheCameraRegistry) {
  CRTCVideoCapture::ResetProcessStateForTesting();
  CRTCVideoCapture::UpdateDeviceInfo("usb-cam-0001", "Front Camera");
  const uint32_t id = CRTCVideoCapture::GetDeviceIDFromName("usb-cam-0001");
  char name[256];
  memset(name, 'x', sizeof(name));
  ASSERT_EQ(0, RtcVideoGetCameraNameById(id, name, sizeof(name)));
  EXPECT_STREQ("Front Camera", name);
  char small[12];
  EXPECT_EQ(-1, RtcVideoGetCameraNameById(id, small, sizeof(small)))
      << "a name that does not fit is refused, not cut";
  EXPECT_EQ(-1, RtcVideoGetCameraNameById(id + 1, name, sizeof(name))) << "an unknown camera";
  EXPECT_EQ(-1, RtcVideoGetCameraNameById(id, nullptr, 10));

  // The application asks through the capabilities record: mask 0x4 with
  // the device id at 1,044 answers the name at 788.
  CRTCVideo* video = CRTCVideo::Create(kSessionId);
  ASSERT_NE(video, nullptr);
  alignas(8) uint8_t caps[4096] = {};
  const uint32_t mask = 0x4;
  memcpy(caps + 4, &mask, sizeof(mask));
  memcpy(caps + 1044, &id, sizeof(id));
  EXPECT_EQ(0, video->GetVideoCaps(caps));
  EXPECT_STREQ("Front Camera", reinterpret_cast<const char*>(caps + 788));
  const uint32_t unknown = id + 1;
  memcpy(caps + 1044, &unknown, sizeof(unknown));
  EXPECT_EQ(-1, video->GetVideoCaps(caps)) << "a device id the registry does not know";
  video->Release();
  CRTCVideoCapture::ResetProcessStateForTesting();
  EXPECT_EQ(-1, RtcVideoGetCameraNameById(id, name, sizeof(name))) << "after the registry empties";
}

// ---- the hooks as the capture registers them with the engine ----
struct HookRegistration {
  uint64_t user;
  uint32_t id;
  OXE_V_HOOK_CALLBACK callback;
};
std::vector<HookRegistration> g_hooks;
uintptr_t g_nextHandle = 0;

int32_t FakeCreate(OXE_V_HANDLE* handle, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE) {
  *handle = reinterpret_cast<OXE_V_HANDLE>(++g_nextHandle);
  return 0;
}
int32_t FakeOk(OXE_V_HANDLE) { return 0; }
int32_t FakeSetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) { return 0; }
int32_t FakeGetParams(OXE_V_HANDLE, OXE_V_CAPTURE_PARAMS*) { return kOxeCaptureParamsNotSet; }
int32_t FakeChr(OXE_V_HANDLE, OXE_V_CAPTURE_CHR_PARAMS*) { return 0; }
int32_t FakeProcess(OXE_V_HANDLE, OXE_V_CAPTURE_PROCESS_PARAMS*) { return 0; }
int32_t FakeMsg(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }
int32_t FakeHook(OXE_V_HANDLE, uint64_t user, uint32_t id, OXE_V_HOOK_CALLBACK callback) {
  g_hooks.push_back({user, id, callback});
  return 0;
}
int32_t FakeInput(OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME*) { return 0; }
// The picture thread is not what these tests look at: each wait between
// its passes holds it until the test lets it go (before the capture
// closes), so it neither runs on real time nor spins. Frames it makes only
// reach the fake engine's input, which drops them.
class HeldPictureGate {
 public:
  static void Await(void* user, uint32_t) {
    auto* self = static_cast<HeldPictureGate*>(user);
    std::unique_lock<std::mutex> hold(self->lock_);
    self->released_.wait(hold, [self] { return self->free_; });
  }
  void Hold() {
    std::lock_guard<std::mutex> hold(lock_);
    free_ = false;
  }
  void Free() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      free_ = true;
    }
    released_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable released_;
  bool free_ = false;
};

struct OpenCaptureRecord {
  uint32_t width, height, frameRate, renderFormat;
  CRTCVideo::FrameOutputFunc preprocess;
  CRTCVideo::FrameOutputFunc render;
  uint32_t reserved, needCallback;
};
static_assert(sizeof(OpenCaptureRecord) == 40, "the open-capture record is 40 bytes");

constexpr uint32_t kRunnerId = 83;

// Runs the video object's operations on its queue, against a fake engine
// table that the test fills.
class VideoHooksWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_hooks.clear();
    S().own.clear();
    S().ownSessions.clear();
    S().rendered.clear();
    S().encoded.clear();
    S().record = true;
    RtcVideoSetPreprocessLookupForTesting(nullptr);
    video_encoder_fake::Reset();
    table_ = *video_encoder_fake::Table();
    table_.Capture_Create = FakeCreate;
    table_.Capture_Delete = FakeOk;
    table_.Capture_Start = FakeOk;
    table_.Capture_Stop = FakeOk;
    table_.Capture_SetParams = FakeSetParams;
    table_.Capture_GetParams = FakeGetParams;
    table_.Capture_SetChrParams = FakeChr;
    table_.Capture_SetProcessParams = FakeProcess;
    table_.Engine_SetMsgCallback = FakeMsg;
    table_.DFX_SetHookCallback = FakeHook;
    table_.Capture_InputData = FakeInput;
    OxeVideoSetEngineForTesting(&table_);
    pictureGate_.Hold();
    const RtcCapturePassGate gate = {.AwaitNextPass = HeldPictureGate::Await,
                                     .user = &pictureGate_};
    RtcCaptureSetPassGateForTesting(&gate);
    MediaMsgProcs procs = {};
    procs.video = CRTCVideo::ProcessVideoMsg;
    CMediaMsg::SetMsgProcs(procs);
    ASSERT_EQ(g_MediaMsg.Init(), 0);
    ASSERT_NO_FATAL_FAILURE(media_testing::QueueRunner::Register(kRtcVideoMsgQueue, kRunnerId));
    video_ = CRTCVideo::Create(kSessionId);
    ASSERT_NE(video_, nullptr);
    video_->SetEventCbCallback(kCallbackSession, nullptr);
  }
  void TearDown() override {
    pictureGate_.Free();
    video_->Release();
    g_MediaMsg.Finish();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    media_testing::QueueRunner::Clear();
    RtcCaptureSetPassGateForTesting(nullptr);
    OxeVideoSetEngineForTesting(nullptr);
  }
  void RunOnVideoThread(std::function<void()> body) {
    media_testing::QueueRunner::Run(kRtcVideoMsgQueue, kRunnerId, std::move(body));
  }

  OxeVideoEngineApi table_ = {};
  CRTCVideo* video_ = nullptr;
  HeldPictureGate pictureGate_;
};

TEST_F(VideoHooksWiringTest, CaptureHooksRegisteredByOpenCaptureReachTheApplication) {
  OpenCaptureRecord record = {640, 480, 15, 100, OnPreprocess, OnRender, 0, 0};
  int32_t ret = -1;
  RunOnVideoThread([&] { ret = video_->OpenCapture(&record); });
  EXPECT_EQ(0, ret) << "the picture capture opens on the fake engine";

  uint8_t pixels[64 * 48 * 3 / 2] = {};
  RtcEngineHookFrame frame = {};
  frame.uiFormat = 100;
  frame.uiWidth = 64;
  frame.uiHeight = 48;
  frame.pData = pixels;
  frame.uiLength = sizeof(pixels);
  frame.uiSize = sizeof(pixels);
  bool preprocessHook = false;
  bool renderHook = false;
  for (const HookRegistration& hook : g_hooks) {
    ASSERT_NE(hook.callback, nullptr);
    hook.callback(hook.user, 0, &frame);
    preprocessHook = preprocessHook || hook.id == OXE_V_HOOK_CAPTURE_OUTPUT;
    renderHook = renderHook || hook.id != OXE_V_HOOK_CAPTURE_OUTPUT;
  }
  EXPECT_TRUE(preprocessHook) << "the pre-processing hook is registered with the engine";
  EXPECT_TRUE(renderHook) << "the render hook is registered with the engine";
  ASSERT_EQ(1u, S().own.size()) << "the engine's pre-processing frame reaches the application";
  EXPECT_EQ(kSessionId, S().ownSessions[0]);
  EXPECT_EQ(64u, S().own[0].uiWidth);
  ASSERT_EQ(1u, S().rendered.size()) << "the engine's render frame reaches the application";
  EXPECT_EQ(48u, S().rendered[0].uiHeight);
  pictureGate_.Free();  // the close joins the picture thread
  RunOnVideoThread([&] { video_->CloseCapture(0); });
}

TEST_F(VideoHooksWiringTest, EncoderOpenedForApplicationFramesHandsItsOutputOn) {
  struct {
    uint32_t open, width, height, interval, bitrate, frameRate;
    RtcEncodeOutputFunc output;
  } open = {1, 320, 240, 2, 300, 15, OnEncoded}, close = {0, 0, 0, 0, 0, 0, nullptr};
  RunOnVideoThread([&] { video_->OpenNoCaptureEncoder(&open); });
  OXE_V_ENC_DATA_CALLBACK callback = video_encoder_fake::S().dataCallback;
  const uint64_t user = video_encoder_fake::S().dataUser;
  ASSERT_NE(callback, nullptr) << "the encoder's data callback is registered";
  uint8_t bits[64] = {};
  EncodedDataCallbackRecord record = {};
  record.pData = bits;
  record.uiLength = sizeof(bits);
  record.uiFrameType = 1;
  record.uiWidth = 320;
  callback(user, &record);
  ASSERT_EQ(1u, S().encoded.size()) << "the encoded frame reaches the application";
  EXPECT_EQ(bits, S().encoded[0].pData);
  EXPECT_EQ(320u, S().encoded[0].uiWidth);
  RunOnVideoThread([&] { video_->OpenNoCaptureEncoder(&close); });
}

TEST_F(VideoHooksTest, PerFrameHooksAllocateNothingAfterWarmUp) {
  // The real session lookup: no other session shares the camera here.
  RtcVideoSetPreprocessLookupForTesting(nullptr);
  S().record = false;
  uint8_t bits[1200] = {};
  EncodedDataCallbackRecord encoded = {};
  encoded.pData = bits;
  encoded.uiLength = sizeof(bits);
  encoded.uiFrameType = 1;
  RtcEngineHookFrame picture = Picture(pixels_, sizeof(pixels_));
  RtcEngineHookFrame payload = {};
  payload.pData = bits;
  payload.uiLength = sizeof(bits);
  payload.uiSize = sizeof(bits);
  CRTCVideoDownStream track;
  track.SetOwnerForTesting(video_);
  video_->SetDecryptBeforeDecoderCallback(OnPayload);
  video_->SetEncryptAfterEncoderCallback(OnPayload);
  auto oneFrame = [&] {
    VideoEncodeOutputCallback(User(video_), &encoded);
    VideoPreprocessinOutputCallback(User(video_), 0, &picture);
    VideoRenderOutputCallback(User(video_), 0, &picture);
    VideoDecryptBeforeDecoderCallback(User(&track), 0, &payload);
    VideoEncryptAfterEncoderCallback(User(video_), 0, &payload);
  };
  oneFrame();
  S().calls = 0;
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 200; ++i) {
    oneFrame();
  }
  EXPECT_EQ(0u, scope.Count()) << "per-frame hooks must not allocate";
  EXPECT_EQ(200u * 5, S().calls);
}

}  // namespace
}  // namespace rtc_video_hooks_test
