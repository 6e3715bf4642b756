// The video base object: empty packets and keep-alives on the wire, SRTP
// switching per direction, decoded-frame callbacks, payload hooks, alarms
// and the closed test.
#include "media/video/rtc_video_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/testing/media_test_support.h"
#include "support/nettools/mediaSocket/stun_manager.h"

namespace rtc_video_base_test {

// The bytes are copied during the send call, so the checks do not depend on how long the sender
// keeps its buffer.
struct SentPacket {
  uint32_t sessionId;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};

// Parallel lists tie the records together: `events[i]` goes with `eventData[i]`, and `enables[i]`
// with `enableDirs[i]`. The callbacks append under the lock, so they may come from different
// threads.
struct Recorded {
  std::mutex lock;
  std::vector<SentPacket> packets;
  std::vector<MEDIA_EVENT> events;
  // Holds a copy of each event's data. The `data` pointer kept inside `events` is only the
  // sender's and should not be followed after the callback has returned.
  std::vector<std::vector<uint8_t>> eventData;
  std::vector<OXE_V_SRTP_PARAMS> enables;
  std::vector<uint32_t> enableDirs;
  std::vector<uint32_t> disableDirs;
  // The answer FakeEnable gives. Clear puts it back to 0, so a refusal set up by one test does not
  // reach the next.
  int32_t enableResult = 0;
  void Clear() {
    std::lock_guard<std::mutex> hold(lock);
    packets.clear();
    events.clear();
    eventData.clear();
    enables.clear();
    enableDirs.clear();
    disableDirs.clear();
    enableResult = 0;
  }
};

// The callbacks and fake ops have no argument that could carry a recorder, so they share this one.
// It is built on first use.
Recorded& Rec() {
  static Recorded recorded;
  return recorded;
}

long RecordSend(uint32_t sessionId, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().packets.push_back({sessionId, kind, std::vector<uint8_t>(data, data + length)});
  return 0;
}

void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().events.push_back(*event);
  const uint8_t* data = static_cast<const uint8_t*>(event->data);
  // With null data the range is empty, so an empty vector is added. Skipping it would put
  // `eventData` out of step with `events`.
  Rec().eventData.emplace_back(data, data + (data != nullptr ? event->length : 0));
}

int32_t FakeEnable(CRTCVideoSrtp*, const OXE_V_SRTP_PARAMS* params, uint32_t send) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  // The call is recorded before the answer is given, so a refused enable counts too. The refusal
  // test relies on this when it expects exactly one entry.
  Rec().enables.push_back(*params);
  Rec().enableDirs.push_back(send);
  return Rec().enableResult;
}

int32_t FakeDisable(CRTCVideoSrtp*, uint32_t send) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().disableDirs.push_back(send);
  return 0;
}

const RtcVideoSrtpOps kFakeSrtp = {.enable = FakeEnable, .disable = FakeDisable};

// The base with the two switches a derived object decides: aux or video,
// and whether an inspection runs.
class TestVideoObject : public CRTCVideoBase {
 public:
  explicit TestVideoObject(uint32_t isAux) { m_bIsAux = isAux; }
  ~TestVideoObject() override = default;
  uint32_t IsStatisticsInspecting() override { return inspecting; }
  // Does nothing, because the tests keep their objects on the stack, where a released reference
  // must not delete them.
  void ReleaseMsgRef() override {}
  // Sets the three stored conditions of the closed test directly, in the order down, up, SRTP
  // idle. The fourth condition, inspection, comes from the virtual method above.
  void SetClosedWords(uint32_t down, uint32_t up, uint32_t srtpIdle) {
    m_bDownStreamClosed = down;
    m_bUpStreamClosed = up;
    m_bSrtpIdle = srtpIdle;
  }
  uint32_t inspecting = 0;
};

// Any non-null pointer stands for the session's holder: the fake ops never
// look inside it.
CRTCVideoSrtp* FakeHolder() {
  // Static storage gives the same address on each call, so a test can compare GetVideoSrtp() with
  // FakeHolder().
  static uint8_t storage[8];
  return reinterpret_cast<CRTCVideoSrtp*>(storage);
}

MEDIA_SRTP_DIR_PARAMS DirParams(int32_t suite, uint32_t keyLen) {
  MEDIA_SRTP_DIR_PARAMS params = {};
  params.iCryptoSuiteType = suite;
  // Byte i holds i + 1, so a shifted or cut key is noticed: index 29 must be 30. The whole array
  // is filled, not just `keyLen` bytes, so that copying past the key's length would leave non-zero
  // bytes behind.
  for (uint32_t i = 0; i < sizeof(params.acSrtpKey); ++i) {
    params.acSrtpKey[i] = static_cast<uint8_t>(i + 1);
  }
  params.ulSrtpKeyLen = keyLen;
  return params;
}

class VideoBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The recorder, the event callback and the SRTP ops are process-wide. They are put in place
    // before a test makes its objects and taken out again in TearDown.
    Rec().Clear();
    MEDIA_SetCallback(RecordEvent, 0);
    RtcVideoSetSrtpOpsForTesting(&kFakeSrtp);
  }
  void TearDown() override {
    MEDIA_SetCallback(nullptr, 0);
    RtcVideoSetSrtpOpsForTesting(nullptr);
  }
};

// Reads in network byte order: 0x21, 0x12, 0xA4, 0x42 give 0x2112A442. The caller must make sure
// that `at + 3` lies within the vector.
uint32_t ReadBe32(const std::vector<uint8_t>& bytes, size_t at) {
  return (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
         (static_cast<uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
}

TEST_F(VideoBaseTest, EmptyPacketsCarryTheSendSsrcWithTheKindsOfTheirObject) {
  struct Case {
    const char* name;
    uint32_t isAux;
    uint32_t rtpKind;
    uint32_t rtcpKind;
  };
  // Video uses kind 2 for RTP and 3 for RTCP, aux 4 and 5. The receiver of the send callback tells
  // the streams apart by these numbers.
  const Case cases[] = {{"video", 0, 2, 3}, {"aux", 1, 4, 5}};
  for (const Case& c : cases) {
    Rec().Clear();
    TestVideoObject object(c.isAux);
    object.SendEmptyPacket();
    EXPECT_TRUE(Rec().packets.empty()) << c.name << ": nothing without a send function";
    object.SetStreamCallbacks(77, nullptr, RecordSend);
    // The start of the range becomes the SSRC in both packets; the end, 0xA1B2C3D9, appears in
    // neither.
    object.SetSendSSRCRange(0xA1B2C3D4, 0xA1B2C3D9);
    object.SendEmptyPacket();
    // Fatal, as the references below index both packets.
    ASSERT_EQ(Rec().packets.size(), 2u) << c.name;
    const SentPacket& rtp = Rec().packets[0];
    const SentPacket& rtcp = Rec().packets[1];
    EXPECT_EQ(rtp.kind, c.rtpKind) << c.name;
    EXPECT_EQ(rtcp.kind, c.rtcpKind) << c.name;
    EXPECT_EQ(rtp.sessionId, 77u) << c.name;
    ASSERT_EQ(rtp.bytes.size(), 12u) << c.name;
    ASSERT_EQ(rtcp.bytes.size(), 8u) << c.name;
    // The SSRC is in network order at offset 8 of the 12-byte RTP packet and at offset 4 of the
    // 8-byte RTCP one, where the two header formats place it.
    std::vector<uint8_t> rtpExpected = {0x78, 0x80, 0, 0, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
    std::vector<uint8_t> rtcpExpected = {0x78, 0x80, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
    EXPECT_EQ(rtp.bytes, rtpExpected) << c.name << ": RTP empty packet bytes";
    EXPECT_EQ(rtcp.bytes, rtcpExpected) << c.name << ": RTCP empty packet bytes";
  }
}

TEST_F(VideoBaseTest, EmptyPacketRoundsAreLoggedEveryHundredAndStopResetsTheCount) {
  media_testing::LogCapture log;
  TestVideoObject object(0);
  object.SetStreamCallbacks(1, nullptr, RecordSend);
  // The logged number is the count before the round, so 101 rounds run from 0 to 100 and hit a
  // multiple of 100 twice, at the first and at the last.
  for (int i = 0; i < 101; ++i) {
    object.SendEmptyPacket();
  }
  EXPECT_EQ(object.GetEmptyPktCount(), 101u);
  EXPECT_TRUE(log.Contains("Send empty packet count:0")) << "the first round is logged";
  EXPECT_TRUE(log.Contains("Send empty packet count:100")) << "the 101st round is logged";
  // The carriage return ends the number. Without it "count:1" would also match the expected
  // "count:100".
  EXPECT_FALSE(log.Contains("Send empty packet count:1\r")) << "rounds in between are not";
  object.StopEmptyPktSend();
  EXPECT_EQ(object.IsEmptyPktSend(), 0u);
  EXPECT_EQ(object.GetEmptyPktCount(), 0u) << "stopping forgets the rounds";
  object.StartEmptyPktSend();
  EXPECT_EQ(object.IsEmptyPktSend(), 1u);
}

TEST_F(VideoBaseTest, KeepaliveIsAStunRequestForTheObjectsKeyAndKind) {
  struct Case {
    const char* name;
    uint32_t isAux;
    const char* key;
    uint32_t kind;
  };
  // The key is "stun_video_" or "stun_aux_" followed by the session id, here 4242. Two objects of
  // one session thus keep separate credentials.
  const Case cases[] = {{"video", 0, "stun_video_4242", 8}, {"aux", 1, "stun_aux_4242", 9}};
  StunIceInfo info = {};
  strcpy(info.userName, "user");
  strcpy(info.password, "secretpassword");
  for (const Case& c : cases) {
    Rec().Clear();
    TestVideoObject object(c.isAux);
    object.SetStreamCallbacks(4242, nullptr, RecordSend);
    // The STUN manager keeps credentials by key beyond the life of an object. Clearing first makes
    // the no-credentials case hold even if an earlier run stopped before its own clean-up.
    StunMgrClearIceInfo(c.key);
    object.SendKeepalivePacket();
    EXPECT_TRUE(Rec().packets.empty()) << c.name << ": no credentials for the key, nothing sent";
    ASSERT_EQ(StunMgrSetIceInfoType1(c.key, &info), 0) << c.name;
    // The same object now sends, so the credentials are looked up when a keep-alive goes out and
    // may be set after the object was made.
    object.SendKeepalivePacket();
    ASSERT_EQ(Rec().packets.size(), 1u) << c.name << ": the key is " << c.key;
    const SentPacket& sent = Rec().packets[0];
    EXPECT_EQ(sent.kind, c.kind) << c.name;
    // A STUN header is 20 bytes long. The check is fatal because the type in bytes 0 and 1 and the
    // cookie from byte 4 are read next.
    ASSERT_GE(sent.bytes.size(), 20u) << c.name;
    EXPECT_EQ(sent.bytes[0], 0x00) << c.name << ": a binding request";
    EXPECT_EQ(sent.bytes[1], 0x01) << c.name << ": a binding request";
    EXPECT_EQ(ReadBe32(sent.bytes, 4), 0x2112A442u) << c.name << ": the STUN magic cookie";
    StunMgrClearIceInfo(c.key);
  }
}

TEST_F(VideoBaseTest, SrtpSuitesBecomeTheHoldersPolicy) {
  struct Case {
    const char* name;
    int32_t suite;
    uint32_t cipher;
    uint32_t auth;
    uint32_t authKeyLen;
    uint32_t tagLen;
  };
  // The two known suites differ only in the tag: 80 bits are 10 bytes and 32 bits are 4. Both use
  // the 20-byte HMAC-SHA1 key.
  const Case cases[] = {{"AES_CM_128_HMAC_SHA1_80", 1, 1, 3, 20, 10},
                        {"AES_CM_128_HMAC_SHA1_32", 2, 1, 3, 20, 4},
                        {"unknown suite: no protection", 7, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    Rec().Clear();
    TestVideoObject object(0);
    object.SetMediaSrtpPtr(FakeHolder());
    MEDIA_SRTP_PARAMS params = {};
    // For AES-128 in SRTP the 30 bytes are a 16-byte master key followed by a 14-byte salt. The
    // policy's cipher key length counts both, so it is 30 too.
    params.stSend = DirParams(c.suite, 30);
    params.stRecv = DirParams(c.suite, 30);
    ASSERT_EQ(object.EnableSRTP(&params), 0) << c.name;
    EXPECT_EQ(object.IsSendSrtpEnabled(), 1u) << c.name;
    EXPECT_EQ(object.IsRecvSrtpEnabled(), 1u) << c.name;
    ASSERT_EQ(Rec().enables.size(), 2u) << c.name;
    // Direction 1 is send and 0 is receive, here and in the other SRTP tests.
    EXPECT_EQ(Rec().enableDirs, (std::vector<uint32_t>{1, 0})) << c.name << ": send first";
    const OXE_V_SRTP_PARAMS& policy = Rec().enables[0];
    EXPECT_EQ(policy.iCipherType, static_cast<int32_t>(c.cipher)) << c.name;
    EXPECT_EQ(policy.iAuthType, static_cast<int32_t>(c.auth)) << c.name;
    EXPECT_EQ(policy.iAuthKeyLen, static_cast<int32_t>(c.authKeyLen)) << c.name;
    EXPECT_EQ(policy.iAuthTagLen, static_cast<int32_t>(c.tagLen)) << c.name;
    EXPECT_EQ(policy.iCipherKeyLen, 30) << c.name;
    EXPECT_EQ(policy.uiWindowSize, 4096u) << c.name;
    EXPECT_EQ(policy.uiReserved, 1u) << c.name;
    EXPECT_EQ(policy.aucSrtpKey[0], 1) << c.name;
    EXPECT_EQ(policy.aucSrtpKey[29], 30) << c.name;
    EXPECT_EQ(policy.aucSrtpKey[30], 0) << c.name << ": nothing beyond the key is copied";
  }
}

TEST_F(VideoBaseTest, SrtpEnablingRefusesWhatCannotBeProtectedProperly) {
  TestVideoObject object(0);
  object.SetMediaSrtpPtr(FakeHolder());
  EXPECT_EQ(object.EnableSRTP(nullptr), -1) << "a null record";

  MEDIA_SRTP_PARAMS longKey = {};
  // Only the send key is too long; the receive key is a good one. Receive staying off therefore
  // shows that the first failure ends the call, not that its own key was refused.
  longKey.stSend = DirParams(1, 46);
  longKey.stRecv = DirParams(1, 30);
  EXPECT_EQ(object.EnableSRTP(&longKey), -1) << "a key longer than the holder's 32 bytes";
  EXPECT_EQ(object.IsSendSrtpEnabled(), 0u);
  EXPECT_EQ(object.IsRecvSrtpEnabled(), 0u) << "receive is not tried once send failed";
  // The length is checked before the holder is called, so the fake has recorded nothing.
  EXPECT_TRUE(Rec().enables.empty()) << "no session was created with a cut key";

  // The holder's 5 is not passed on: any refusal seen here reaches the caller as -1. The earlier
  // failure recorded no call, so the count below starts from zero.
  Rec().enableResult = 5;
  MEDIA_SRTP_PARAMS params = {};
  params.stSend = DirParams(1, 30);
  params.stRecv = DirParams(1, 30);
  EXPECT_EQ(object.EnableSRTP(&params), -1) << "the holder refused";
  EXPECT_EQ(object.IsSendSrtpEnabled(), 0u);
  EXPECT_EQ(Rec().enables.size(), 1u) << "receive is not tried once send failed";
}

TEST_F(VideoBaseTest, SrtpReEnableRecreatesTheDirectionAndDisableClearsBoth) {
  TestVideoObject object(0);
  MEDIA_SRTP_DIR_PARAMS dir = DirParams(1, 30);
  EXPECT_EQ(object.EnableUnidirectionalSRTP(1, &dir), -1)
      << "without a holder nothing would protect the packets: refused";
  EXPECT_TRUE(Rec().enables.empty()) << "without a holder nothing is created";
  EXPECT_EQ(object.IsSendSrtpEnabled(), 0u) << "the direction is not reported as protected";

  object.SetMediaSrtpPtr(nullptr);
  EXPECT_EQ(object.GetVideoSrtp(), nullptr) << "a null holder is refused";
  object.SetMediaSrtpPtr(FakeHolder());
  // Over the two enables the fake sees direction 1 enabled twice and disabled once: the first call
  // finds the direction off, the second finds it on.
  ASSERT_EQ(object.EnableUnidirectionalSRTP(1, &dir), 0);
  EXPECT_TRUE(Rec().disableDirs.empty()) << "a direction that was off is not disabled first";
  ASSERT_EQ(object.EnableUnidirectionalSRTP(1, &dir), 0);
  EXPECT_EQ(Rec().disableDirs, (std::vector<uint32_t>{1}))
      << "a direction already on is disabled before it is created again";
  EXPECT_EQ(Rec().enableDirs, (std::vector<uint32_t>{1, 1}));

  object.SetMediaSrtpPtr(nullptr);
  EXPECT_EQ(object.GetVideoSrtp(), FakeHolder()) << "null keeps the old holder";
  // Drops the calls made so far, so the next list holds only what DisableSRTP does.
  Rec().Clear();
  EXPECT_EQ(object.DisableSRTP(), 0);
  // Receive was never enabled in this test and is still passed to the holder. DisableSRTP takes
  // both directions down whatever their state, unlike the enable path, which disables only a
  // direction that is on.
  EXPECT_EQ(Rec().disableDirs, (std::vector<uint32_t>{1, 0})) << "send off, then receive";
  EXPECT_EQ(object.IsSendSrtpEnabled(), 0u);
  EXPECT_EQ(object.IsRecvSrtpEnabled(), 0u);
}

TEST_F(VideoBaseTest, SrtpKeyIsNeverLoggedInClear) {
  media_testing::LogCapture log;
  TestVideoObject object(0);
  object.SetMediaSrtpPtr(FakeHolder());
  MEDIA_SRTP_DIR_PARAMS dir = DirParams(1, 30);
  ASSERT_EQ(object.EnableUnidirectionalSRTP(0, &dir), 0);
  const std::string text = log.Text();
  // Checked first, because the absence of the key would prove nothing if the key line had not been
  // written at all.
  EXPECT_NE(text.find("srtp--acSrtpKey="), std::string::npos) << "the key line is written";
  // The key's Base64 text begins "AQIDBAUG" (bytes 1..6).
  EXPECT_EQ(text.find("AQIDBAUGBwgJ"), std::string::npos) << "the key appears only masked";
}

TEST_F(VideoBaseTest, TextureFormatsRaiseEvent1017AndUnsetKeepsTheFormat) {
  // A loaded (empty) codec configuration, so the texture query answers at
  // once instead of waiting for a load that never comes.
  CRTCVideoCodecConfigSingleton::LoadCodecConfigWhenInit();
  TestVideoObject object(0);
  // The session id set here comes back as the `param` of the events. The null callback does not
  // matter, since these events are recorded through MEDIA_SetCallback.
  object.SetEventCbCallback(9, nullptr);
  object.SetDecoderOutputCallback(nullptr, 12);
  EXPECT_TRUE(Rec().events.empty()) << "a plain format raises nothing";
  object.SetDecoderOutputCallback(nullptr, 400);
  // 999 is not stored, but the call still looks at the format that remains. As that is 400, a
  // texture format, the event is raised a second time.
  object.SetDecoderOutputCallback(nullptr, 999);
  EXPECT_EQ(object.GetDecoderDataFormat(), 400u) << "999 keeps the stored format";
  ASSERT_EQ(Rec().events.size(), 2u) << "400, and again after 999 kept 400";
  for (size_t i = 0; i < Rec().events.size(); ++i) {
    EXPECT_EQ(Rec().events[i].eventId, 1017u);
    EXPECT_EQ(Rec().events[i].param, 9u) << "the session id";
    ASSERT_EQ(Rec().eventData[i].size(), 4u);
    // Starts at 1 so that the 0 checked below must have come from the event's data.
    uint32_t texture = 1;
    memcpy(&texture, Rec().eventData[i].data(), 4);
    EXPECT_EQ(texture, 0u) << "the codec configuration reports no texture support";
  }
  // The render output has its own stored format and treats 999 in the same way, so 401 survives.
  object.SetDecoderRenderOutputCallback(nullptr, 401);
  object.SetDecoderRenderOutputCallback(nullptr, 999);
  EXPECT_EQ(object.GetDecoderRenderDataFormat(), 401u);
}

std::vector<uint32_t> g_hookKinds;
int32_t RecordHook(uint32_t sessionId, RtcVideoPayloadRequest* request) {
  // Packs both values into one number: session 3 with media kind 2 gives 32. This stays
  // unambiguous while the kind is below 10.
  g_hookKinds.push_back(sessionId * 10 + request->uiMediaKind);
  return 0;
}

TEST_F(VideoBaseTest, PayloadHooksGetTheMediaKindOfTheirObject) {
  g_hookKinds.clear();
  TestVideoObject video(0);
  TestVideoObject aux(1);
  RtcVideoPayloadRequest request = {};
  // Called before any hook is set; the object must skip the call instead of using a null function.
  video.CallEncryptAfterEncoder(&request);
  EXPECT_TRUE(g_hookKinds.empty()) << "no hook, nothing happens";
  for (TestVideoObject* object : {&video, &aux}) {
    object->SetEventCbCallback(3, nullptr);
    object->SetEncryptAfterEncoderCallback(RecordHook);
    object->SetDecryptBeforeDecoderCallback(RecordHook);
    // One zeroed request serves both objects. The kinds 1 and 2 seen by the hook are therefore
    // written by the object just before the call, the second object replacing what the first one
    // left.
    object->CallEncryptAfterEncoder(&request);
    object->CallDecryptBeforeDecoder(&request);
  }
  EXPECT_EQ(g_hookKinds, (std::vector<uint32_t>{31, 31, 32, 32}))
      << "session 3, kind 1 for video and 2 for aux";
}

TEST_F(VideoBaseTest, AlarmRecordCarriesTheTextAndTheEventOfItsObject) {
  for (uint32_t isAux : {0u, 1u}) {
    Rec().Clear();
    TestVideoObject object(isAux);
    object.SetEventCbCallback(5, nullptr);
    // 40 characters are more than the type field can hold: its last byte, index 31, has to be the
    // terminator, which leaves room for 31 of them.
    const std::string longType(40, 't');
    EXPECT_EQ(object.AlarmMsgNotify(501, longType.c_str(), 17, "video_first_encode_rtp_pkg"), 0);
    ASSERT_EQ(Rec().events.size(), 1u);
    // The alarm has the same record for both kinds of object; only the event id tells them apart,
    // 1501 for aux and 1005 for video.
    EXPECT_EQ(Rec().events[0].eventId, isAux != 0 ? 1501u : 1005u);
    // The size is settled first, since the record is then copied out of these bytes into a local.
    ASSERT_EQ(Rec().eventData[0].size(), 556u);
    RtcVideoAlarm alarm;
    memcpy(&alarm, Rec().eventData[0].data(), sizeof(alarm));
    EXPECT_EQ(alarm.uiAlarmId, 501u);
    EXPECT_EQ(alarm.uiErrorCode, 17u);
    // The text is the given name with " err:" and the error code appended, here 17.
    EXPECT_STREQ(alarm.acAlarmText, "video_first_encode_rtp_pkg err:17");
    EXPECT_EQ(alarm.acTypeDesc[31], '\0') << "an over-long type never overruns its field";
  }
}

TEST_F(VideoBaseTest, ClosedOnlyWhenBothSidesClosedSrtpIdleAndNoInspection) {
  struct Case {
    const char* name;
    uint32_t down, up, srtpIdle, inspecting;
    uint32_t closed;
  };
  // Only the first row counts as closed. Each other row changes a single condition from it, so
  // every condition is shown to prevent the closed answer by itself.
  const Case cases[] = {{"all closed", 1, 1, 1, 0, 1},
                        {"down open", 0, 1, 1, 0, 0},
                        {"up open", 1, 0, 1, 0, 0},
                        {"SRTP change pending", 1, 1, 0, 0, 0},
                        {"inspection running", 1, 1, 1, 1, 0}};
  for (const Case& c : cases) {
    TestVideoObject object(0);
    object.SetClosedWords(c.down, c.up, c.srtpIdle);
    // IsStreamClosed learns this through the virtual IsStatisticsInspecting, so the derived object
    // has the last word even when all three stored words are 1.
    object.inspecting = c.inspecting;
    EXPECT_EQ(object.IsStreamClosed(), c.closed) << c.name;
  }
}

TEST_F(VideoBaseTest, CaptureInputReachesTheCaptureObject) {
  TestVideoObject object(0);
  ASSERT_NE(object.GetCapture(), nullptr) << "the base creates its capture object";
  ASSERT_NE(object.GetBandwidthControl(), nullptr) << "and its bandwidth controller";
  // A null frame is passed on without harm and answers 0.
  EXPECT_EQ(object.CaptureInput(nullptr), 0);
  // A new object starts with one reference, and neither creating its helpers nor the capture call
  // has added another.
  EXPECT_EQ(object.GetRefCount(), 1) << "the session's reference";
}

}  // namespace rtc_video_base_test
