// The video engine's callbacks: which messages become which events with
// which data, what a track's messages change, the storage file, the
// hardware-codec message, and that the per-frame paths allocate nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_base.h"
#include "media/video/rtc_video_codec_config.h"
#include "media/video/rtc_video_engine_callbacks.h"
#include "media/video/rtc_video_render.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace rtc_video_engine_callbacks_test {
namespace {

// One recorded callback call. The payload is held as a copy, so a test can inspect it after the
// callback has returned.
struct Event {
  uint32_t id;
  uint32_t param;
  std::vector<uint8_t> data;
};

// Shared by the free-function recorders below, which get no pointer to the running test. It
// outlives each test, so SetUp has to empty all four vectors.
struct Events {
  std::mutex lock;
  std::vector<Event> app;  // through the application's callback
  std::vector<Event> own;  // through the video object's own callback
  std::vector<RtcVideoDecoderOutput> outputs;
  std::vector<uint32_t> outputSessions;
};
Events& Ev() {
  static Events events;
  return events;
}

void RecordAppEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> hold(Ev().lock);
  const uint8_t* data = static_cast<const uint8_t*>(event->data);
  // A null data pointer gives an empty vector whatever length the event states: null with length
  // 12 is recorded as zero bytes, since the end pointer is then data + 0.
  Ev().app.push_back(
      {event->eventId, event->param,
       std::vector<uint8_t>(data, data + (data != nullptr ? event->length : 0))});
}

// The param recorded here is the user value passed to SetEventCbCallback, so it tells which object
// raised the event: 7 for the fixture's owner.
int32_t RecordOwnEvent(uint32_t id, uint32_t param, void* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(Ev().lock);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  Ev().own.push_back({id, param, std::vector<uint8_t>(bytes, bytes + length)});
  return 0;
}

// Appends to both vectors in one call, so entry i of outputs and entry i of outputSessions
// describe the same frame.
void RecordOutput(uint32_t sessionId, void* frame) {
  Ev().outputs.push_back(*static_cast<RtcVideoDecoderOutput*>(frame));
  Ev().outputSessions.push_back(sessionId);
}

// Counts only: for the allocation check, where recording would allocate.
uint32_t g_outputCount = 0;
void CountOutput(uint32_t, void*) { ++g_outputCount; }

// The least that makes CRTCVideoBase concrete. The constructor argument sets m_bIsAux, which
// decides whether decoded frames are reported as media type 1 or 2.
class Owner : public CRTCVideoBase {
 public:
  explicit Owner(uint32_t isAux) { m_bIsAux = isAux; }
  ~Owner() override = default;
  uint32_t IsStatisticsInspecting() override { return 0; }
  void ReleaseMsgRef() override {}
};

// Regroups a payload into 32-bit words in host byte order, so it can be compared with a list in
// one check. The division drops an incomplete last word: 10 bytes give 2 words.
std::vector<uint32_t> Words(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> words(bytes.size() / 4);
  memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// The message callback takes its user value as a 64-bit integer. Going through uintptr_t first
// keeps the conversion unsigned and free of sign extension where pointers have 32 bits.
uint64_t User(void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

class EngineCallbacksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      // The inner scope releases the mutex before the callbacks are registered. The mutex is not
      // recursive, so a recorder called on this thread while it was held would block.
      std::lock_guard<std::mutex> hold(Ev().lock);
      Ev().app.clear();
      Ev().own.clear();
      Ev().outputs.clear();
      Ev().outputSessions.clear();
    }
    MEDIA_SetCallback(RecordAppEvent, 0);
    video_.SetEventCbCallback(7, RecordOwnEvent);
    // The track reports through its owner, so a message addressed to &track_ shows up in Ev().own
    // with the owner's user value.
    track_.SetOwnerForTesting(&video_);
    track_.SetSsrcForTesting(0x1234);
  }
  // The application callback is process-wide. Removing it keeps events raised after this test away
  // from the recorder.
  void TearDown() override { MEDIA_SetCallback(nullptr, 0); }

  // Declared before track_, so it is destroyed after it: the track holds a pointer to this owner.
  Owner video_{0};
  CRTCVideoDownStream track_;
};

// Codes 102, 104 and 110 produce no event. The other two cases, one of them negative, show that
// codes outside that set are passed on.
TEST_F(EngineCallbacksTest, CaptureFailuresReachTheApplicationUnlessQuiet) {
  struct Case {
    int32_t code;
    bool event;
  };
  const Case cases[] = {{102, false}, {104, false}, {110, false}, {103, true}, {-7, true}};
  for (const Case& c : cases) {
    // Emptied for each case, so a size of 1 means one event for this code and not a sum over the
    // loop.
    Ev().app.clear();
    RtcEngineCaptureFailMsg msg = {};
    msg.iErrorCode = c.code;
    // With no zero in the field, a handler that treats the name as a plain C string would read
    // past its end.
    memset(msg.acDeviceName, 'n', sizeof(msg.acDeviceName));  // unterminated name
    NotifyMsgProcCallback(0, OXE_V_MSG_CAPTURE_FAIL_V2, &msg);
    if (!c.event) {
      EXPECT_TRUE(Ev().app.empty()) << "code " << c.code << " must only be logged";
      continue;
    }
    ASSERT_EQ(1u, Ev().app.size()) << "code " << c.code;
    EXPECT_EQ(kRtcEventCaptureFail, Ev().app[0].id);
    const std::vector<uint32_t> words = Words(Ev().app[0].data);
    ASSERT_EQ(3u, words.size());
    EXPECT_EQ(3u, words[0]);
    // The code travels as an unsigned word, so -7 is expected as 0xFFFFFFF9.
    EXPECT_EQ(static_cast<uint32_t>(c.code), words[1]);
  }
}

TEST_F(EngineCallbacksTest, GlobalMessagesAndTheirEvents) {
  uint32_t encoderError = 0xE1;
  NotifyMsgProcCallback(55, OXE_V_MSG_HARD_ENCODER_ERROR, &encoderError);
  // Sent without a payload and still expected as an event, because this message needs only the
  // user id. 56 differs from the 55 above, so the two params cannot be confused.
  NotifyMsgProcCallback(56, OXE_V_MSG_CAMERA_FIRSTFRAME, nullptr);
  NotifyMsgProcCallback(0, OXE_V_MSG_DECODE_SUPER_FAILED, nullptr);
  // A message whose handling reads the payload is ignored without one.
  NotifyMsgProcCallback(0, OXE_V_MSG_HARD_ENCODER_ERROR, nullptr);
  NotifyMsgProcCallback(0, OXE_V_MSG_LOG_REPORT, nullptr);
  // An unknown id with a valid payload, so it is the id alone that makes the callback drop it.
  NotifyMsgProcCallback(0, 9999, &encoderError);
  // Six messages, three events: the last three calls must add nothing, and the order of the first
  // three must be kept.
  ASSERT_EQ(3u, Ev().app.size());
  EXPECT_EQ(kRtcEventHardEncoderError, Ev().app[0].id);
  EXPECT_EQ(55u, Ev().app[0].param) << "the user id travels as the parameter";
  EXPECT_EQ(std::vector<uint32_t>{0xE1}, Words(Ev().app[0].data));
  EXPECT_EQ(kRtcEventCameraFirstFrame, Ev().app[1].id);
  EXPECT_EQ(56u, Ev().app[1].param);
  EXPECT_EQ(kRtcEventDecodeSuperFailed, Ev().app[2].id);
  EXPECT_TRUE(Ev().app[2].data.empty());
}

TEST_F(EngineCallbacksTest, EngineReportsBecomeBoundedRecords) {
  // Longer than the type field of the alarm record, which holds 31 characters and the terminator.
  const std::string longKey(100, 'k');
  RtcEngineReportMsg report = {longKey.c_str(), "decoder stalled"};
  NotifyMsgProcCallback(0, OXE_V_MSG_LOG_REPORT, &report);
  const std::string longMessage(6000, 'm');
  RtcEngineReportMsg withArgs = {"key", longMessage.c_str()};
  NotifyMsgProcCallback(0, OXE_V_MSG_LOG_REPORT_WITH_ARGS, &withArgs);
  ASSERT_EQ(2u, Ev().app.size());

  ASSERT_EQ(sizeof(RtcVideoAlarm), Ev().app[0].data.size());
  RtcVideoAlarm alarm;
  // Copied into a real RtcVideoAlarm instead of being read through a cast pointer into a byte
  // buffer.
  memcpy(&alarm, Ev().app[0].data.data(), sizeof(alarm));
  EXPECT_EQ(kRtcEventVideoErrReport, Ev().app[0].id);
  EXPECT_EQ(504u, alarm.uiAlarmId);
  EXPECT_EQ(0u, alarm.uiZero);
  EXPECT_EQ(0u, alarm.uiErrorCode);
  EXPECT_EQ(std::string(31, 'k'), std::string(alarm.acTypeDesc))
      << "a long key is cut to the field and stays terminated";
  EXPECT_STREQ("decoder stalled", alarm.acAlarmText);

  ASSERT_EQ(sizeof(RtcVideoReportWithArgs), Ev().app[1].data.size());
  EXPECT_EQ(kRtcEventVideoReportWithArgs, Ev().app[1].id);
  // The message text starts 32 bytes into the record.
  const char* message =
      reinterpret_cast<const char*>(Ev().app[1].data.data()) + 32;
  // The bound lets the check fail cleanly: without a terminator strnlen returns 5120 instead of
  // running on. 5119 means that the 6000 characters were cut and a zero follows them.
  EXPECT_EQ(5119u, strnlen(message, 5120)) << "a long message is cut and stays terminated";
}

TEST_F(EngineCallbacksTest, TrackMessagesReachTheOwnerAndTheTrack) {
  RtcEngineSizeMsg size = {0, 640, 360};
  NotifyMsgProcCallback(User(&track_), OXE_V_MSG_DECODE_SIZE_CHANGED, &size);
  ASSERT_EQ(1u, Ev().own.size());
  EXPECT_EQ(kRtcEventDecodeSizeChange, Ev().own[0].id);
  EXPECT_EQ(7u, Ev().own[0].param) << "the object's user value";
  // The engine's message carries only the size. The leading word is the track's SSRC, set in
  // SetUp.
  EXPECT_EQ((std::vector<uint32_t>{0x1234, 640, 360}), Words(Ev().own[0].data));

  // A global registration (no track) only logs.
  NotifyMsgProcCallback(0, OXE_V_MSG_DECODE_SIZE_CHANGED, &size);
  EXPECT_EQ(1u, Ev().own.size());

  NotifyMsgProcCallback(User(&track_), OXE_V_MSG_IDR_REQUEST, nullptr);
  // The message is addressed to the track and has no payload, yet the request is counted on the
  // video object that owns the track.
  EXPECT_EQ(1u, video_.GetIdrRequestCount());
}

TEST_F(EngineCallbacksTest, IdrRequestsAreLoggedOncePerHundred) {
  media_testing::LogCapture log;
  // 201 is the smallest count that yields a third line. With 200 requests only numbers 1 and 101
  // would be logged.
  for (int i = 0; i < 201; ++i) {
    ProcessIdrRequest(&video_);
  }
  EXPECT_EQ(201u, video_.GetIdrRequestCount());
  EXPECT_EQ(3u, log.Count("NotifyFromOxe OXE_V_MSG_IDR_REQUEST:")) << "requests 1, 101 and 201";
  EXPECT_TRUE(log.Contains("OXE_V_MSG_IDR_REQUEST:101"));
}

// The announced id is compared with the current one when a key frame arrives. Zero means that
// nothing was announced and must not overwrite a valid id.
TEST_F(EngineCallbacksTest, KeyFrameChangesTheStreamIdOnlyToANewNonZeroId) {
  struct Case {
    const char* name;
    uint64_t announced;
    bool change;
  };
  const Case cases[] = {{"no id announced", 0, false},
                        {"the current id", 5, false},
                        {"a new id", 9, true}};
  for (const Case& c : cases) {
    Ev().own.clear();
    // Set back for each case, since a case that changes the id leaves 9 behind and later
    // comparisons would start from that.
    track_.SetStreamId(5);
    track_.SetUserStreamIdForTesting(c.announced);
    RtcEngineKeyFrameMsg msg = {3000, 1280, 720};
    NotifyMsgProcCallback(User(&track_), OXE_V_MSG_RECV_KEY_FRAME, &msg);
    if (!c.change) {
      EXPECT_EQ(5u, track_.GetStreamId()) << c.name;
      EXPECT_TRUE(Ev().own.empty()) << c.name << ": no event";
      continue;
    }
    EXPECT_EQ(9u, track_.GetStreamId()) << c.name;
    ASSERT_EQ(1u, Ev().own.size()) << c.name;
    EXPECT_EQ(kRtcEventStreamIdChange, Ev().own[0].id);
    // Two 64-bit words followed by two 32-bit words: 2 * 8 + 2 * 4 = 24 bytes.
    ASSERT_EQ(24u, Ev().own[0].data.size());
    uint64_t longs[2];
    memcpy(longs, Ev().own[0].data.data(), sizeof(longs));
    EXPECT_EQ(0x1234u, longs[0]) << "SSRC as a 64-bit word";
    EXPECT_EQ(9u, longs[1]);
    // The tail from byte 16 on holds width and height as sent in the key-frame message.
    EXPECT_EQ((std::vector<uint32_t>{1280, 720}),
              Words(std::vector<uint8_t>(Ev().own[0].data.begin() + 16, Ev().own[0].data.end())));
  }
}

TEST_F(EngineCallbacksTest, RenderSizeMessagesFollowTheRenderType) {
  // Starts from the default table, so entries that are not replaced below keep a valid function.
  OxeVideoEngineApi api = *OxeVideoDefaultEngine();
  // Builds the handle from the stream id, so renders with different ids get different handles: id
  // 1 gives 0x701. The size messages below find their render by this handle.
  api.Render_CreateEx = [](OXE_V_HANDLE* out, void*, OXE_V_RENDER_MODE,
                           OXE_V_RENDERCREATE_EX_PARAMS* p) {
    *out = reinterpret_cast<OXE_V_HANDLE>(static_cast<uintptr_t>(0x700 + p->streamId));
    return 0;
  };
  api.Render_AddStream = [](OXE_V_HANDLE, OXE_V_HANDLE) { return 0; };
  api.Render_SetParams = [](OXE_V_HANDLE, OXE_V_RENDER_PARAMS*) { return 0; };
  api.Render_Start = [](OXE_V_HANDLE) { return 0; };
  api.Render_Stop = [](OXE_V_HANDLE) { return 0; };
  api.Render_RemoveStream = [](OXE_V_HANDLE) { return 0; };
  api.Render_Delete = [](OXE_V_HANDLE) { return 0; };
  OxeVideoSetEngineForTesting(&api);
  {
    // Both renders live in the inner scope and are destroyed while the stub table is still
    // installed, so any engine call made by their destructors lands in the stubs.
    CRTCVideoRender local(kRtcRenderTypeLocal, nullptr, 1);
    CRTCVideoRender remote(kRtcRenderTypeRemote, nullptr);
    RtcVideoRenderInfo info = {};
    // The window values only have to be non-null and distinct. The stubs do not dereference them.
    info.hWindow = reinterpret_cast<void*>(0x10);
    local.SetRenderInfo(&info);
    info.hWindow = reinterpret_cast<void*>(0x20);
    remote.SetRenderInfo(&info);
    ASSERT_EQ(0, local.EnableRender(nullptr, 0, 0));
    ASSERT_EQ(0, remote.EnableRender(nullptr, 1, 0));

    // Height goes in the upper 16 bits and width in the lower: 360 and 640 pack to 0x01680280. The
    // events must carry them unpacked.
    const uint32_t packed = (360u << 16) | 640u;
    RtcEngineRenderSizeMsg msg = {packed, local.getRenderHandle()};
    // The user value differs by render: the local render's message names the video object, the
    // remote one's names the track.
    NotifyMsgProcCallback(User(&video_), OXE_V_MSG_RENDER_SIZE_CHANGED, &msg);
    msg.hRender = remote.getRenderHandle();
    NotifyMsgProcCallback(User(&track_), OXE_V_MSG_RENDER_SIZE_CHANGED, &msg);
    // Matches neither render, so the third message must leave the event count at two.
    msg.hRender = reinterpret_cast<OXE_V_HANDLE>(0x9999);
    NotifyMsgProcCallback(User(&track_), OXE_V_MSG_RENDER_SIZE_CHANGED, &msg);
  }
  OxeVideoSetEngineForTesting(nullptr);
  ASSERT_EQ(2u, Ev().own.size()) << "an unknown render handle only logs";
  EXPECT_EQ(kRtcEventRenderStart, Ev().own[0].id);
  // A local render has no SSRC to report, so the first word is 0. The remote event below has the
  // track's SSRC in that place.
  EXPECT_EQ((std::vector<uint32_t>{0, 640, 360}), Words(Ev().own[0].data));
  EXPECT_EQ(kRtcEventRenderSizeChanged, Ev().own[1].id);
  EXPECT_EQ((std::vector<uint32_t>{0x1234, 640, 360}), Words(Ev().own[1].data));
}

TEST_F(EngineCallbacksTest, HardCodecMessageMarksTheCodecConfigurationForReload) {
  // The pending mark belongs to a process-wide singleton, so it is reset both before the check and
  // after it.
  CRTCVideoCodecConfigSingleton::ResetForTesting();
  uint32_t payload[2] = {1001, 1};
  // Each of these two calls lacks one of the conditions: the first has the right id without a
  // payload, the second a payload with another id.
  VideoHardCodeCallBack(0, OXE_V_MSG_SUPPORT_HARD_CODEC, nullptr);
  VideoHardCodeCallBack(0, 305, payload);
  EXPECT_EQ(0u, CRTCVideoCodecConfigSingleton::IsUpdatePending())
      << "no payload or another message changes nothing";
  VideoHardCodeCallBack(0, OXE_V_MSG_SUPPORT_HARD_CODEC, payload);
  EXPECT_EQ(1u, CRTCVideoCodecConfigSingleton::IsUpdatePending());
  CRTCVideoCodecConfigSingleton::ResetForTesting();
}

TEST_F(EngineCallbacksTest, StorageFileWriteThenReadStaysTerminated) {
  rtc_testing::TempDir dir("video_storage");
  // Has to come before the path is read, because the storage path is built from the data folder.
  CRTCVideo::SetDataFolder(dir.dir().c_str());
  const std::string path = CRTCVideo::GetStorageFilePath();

  RtcStorageRequest request = {};
  request.uiType = kRtcStorageWrite;
  snprintf(request.acData, sizeof(request.acData), "engine state v1");
  // The callback is given the address of the type word and reaches the data of the same request
  // through it.
  ASSERT_EQ(kRtcVideoOk, StorageDataCallback(nullptr, &request.uiType));
  std::ifstream written(path, std::ios::binary);
  EXPECT_EQ("engine state v1", std::string(std::istreambuf_iterator<char>(written), {}))
      << "the data is written up to its terminating zero";

  // A full, unterminated field is written whole and read back one byte short.
  memset(request.acData, 'x', sizeof(request.acData));
  ASSERT_EQ(kRtcVideoOk, StorageDataCallback(nullptr, &request.uiType));
  RtcStorageRequest read = {};
  read.uiType = kRtcStorageRead;
  // Filled with another character so that a missing terminator shows: strnlen would then count on
  // past the 4095 bytes read.
  memset(read.acData, 'y', sizeof(read.acData));
  ASSERT_EQ(kRtcVideoOk, StorageDataCallback(nullptr, &read.uiType));
  EXPECT_EQ(4095u, strnlen(read.acData, sizeof(read.acData)))
      << "at most 4095 bytes are read, so the data stays terminated";

  read.uiType = 7;
  // An unknown request type and a null request both return an error.
  EXPECT_EQ(kRtcVideoErr, StorageDataCallback(nullptr, &read.uiType));
  EXPECT_EQ(kRtcVideoErr, StorageDataCallback(nullptr, nullptr));
  CRTCVideo::ResetProcessStateForTesting();
}

// Each output callback is registered on its own owner, so the two entries also show which of the
// two paths produced them.
TEST_F(EngineCallbacksTest, DecodedFramesCarryMediaTypeAndSsrc) {
  video_.SetDecoderOutputCallback(RecordOutput, 12);
  Owner aux(1);
  aux.SetEventCbCallback(8, RecordOwnEvent);
  aux.SetDecoderRenderOutputCallback(RecordOutput, 12);
  CRTCVideoDownStream auxTrack;
  auxTrack.SetOwnerForTesting(&aux);
  auxTrack.SetSsrcForTesting(0x99);

  RtcEngineDecodedFrame frame = {{11, 22, 33, 44}};
  VideoDecoderOutputCallback(&track_, nullptr, &frame);
  VideoDecoderRenderOutputCallback(&auxTrack, nullptr, &frame);
  // Without a track there is no owner to report to. Three frames go in and two outputs are
  // expected.
  VideoDecoderOutputCallback(nullptr, nullptr, &frame);
  ASSERT_EQ(2u, Ev().outputs.size());
  EXPECT_EQ(1u, Ev().outputs[0].enMediaType);
  EXPECT_EQ(0x1234u, Ev().outputs[0].uiSsrc);
  EXPECT_EQ(44u, Ev().outputs[0].aulFrame[3]);
  EXPECT_EQ(0u, Ev().outputs[0].auiReserved[0]);
  // The session is the value given with SetEventCbCallback, 7 here and 8 for the aux owner, not
  // the 12 passed along with the output callback.
  EXPECT_EQ(7u, Ev().outputSessions[0]);
  EXPECT_EQ(2u, Ev().outputs[1].enMediaType) << "an aux owner's frames are auxiliary";
  EXPECT_EQ(0x99u, Ev().outputs[1].uiSsrc);
  EXPECT_EQ(8u, Ev().outputSessions[1]);
}

TEST_F(EngineCallbacksTest, PerFramePathsAllocateNothingAfterWarmUp) {
  video_.SetDecoderOutputCallback(CountOutput, 12);
  CRTCVideoUpStream up;
  uint8_t payload[64] = {};
  EncodedDataCallbackRecord encoded = {};
  encoded.pData = payload;
  encoded.uiLength = sizeof(payload);
  RtcEngineDecodedFrame frame = {{1, 2, 3, 4}};
  // Warm-up: the first decoded frame logs once.
  VideoDecoderOutputCallback(&track_, nullptr, &frame);
  const uint64_t upUser = reinterpret_cast<uintptr_t>(&up);
  // Run once ahead of the measurement as well, so anything this path allocates only the first time
  // is not counted.
  VideoEncodedFrameCallback(upUser, &encoded);
  // Takes the warm-up frame out of the total, so that the loop alone accounts for the 100.
  g_outputCount = 0;
  // Opened after the warm-up and the test's own set-up, so it covers only the loop.
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) {
    VideoDecoderOutputCallback(&track_, nullptr, &frame);
    // No render output callback is set on video_, so this call does not reach CountOutput. That is
    // why 300 calls give a count of 100.
    VideoDecoderRenderOutputCallback(&track_, nullptr, &frame);
    VideoEncodedFrameCallback(upUser, &encoded);
  }
  EXPECT_EQ(0u, scope.Count()) << "per-frame callbacks must not allocate";
  EXPECT_EQ(100u, g_outputCount);
}

// 0 maps to 1 and 1 to 2, while anything else gives 0. The case of 2 rules out plain addition,
// which would give 3.
TEST(EngineCallbacksPlainTest, AntiLossTypeConversion) {
  EXPECT_EQ(1u, ConvertAntiTypeToLmr(0));
  EXPECT_EQ(2u, ConvertAntiTypeToLmr(1));
  EXPECT_EQ(0u, ConvertAntiTypeToLmr(2));
  EXPECT_EQ(0u, ConvertAntiTypeToLmr(0xFFFFFFFF));
}

}  // namespace
}  // namespace rtc_video_engine_callbacks_test
