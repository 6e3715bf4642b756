// The aux up stream inside a real aux session: the open through the queue,
// frames from a recording engine's encoder callback, the packet path to the
// application's send function with and without SRTP, and the rate and
// key-frame messages to the aux manager's message callback.
#include "media/dataconf/rtc_aux_upstream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_aux_srtp.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/testing/aux_test_support.h"
#include "media/session/media_msg.h"
#include "media/session/oxe_video_table.h"
#include "media/testing/media_test_support.h"
#include "support/testing/wait_until.h"

namespace rtc_aux_upstream_test {
namespace {

using aux_testing::AuxManagerTest;
using media_testing::DrainQueue;
using media_testing::LogCapture;

// An opaque value: RecordingEngine compares it with the handle it is given and does not
// dereference it.
OXE_V_HANDLE const kEncoder = reinterpret_cast<OXE_V_HANDLE>(0x5A5A7788);
constexpr uint32_t kSsrc = 0x11223344;
// Goes in as the session id of the open parameters and comes back as the first argument of the
// send function, which ties a packet to its stream.
constexpr uint32_t kUserValue = 55;

struct Sent {
  uint32_t user;
  uint32_t kind;
  std::vector<uint8_t> bytes;
};

// What left through the send function and the message callback, and the
// encoder callback the engine was given.
struct Recorder {
  // Guards all fields below. Packets and messages can arrive from the queue's or the network
  // layer's threads while the test reads.
  std::mutex lock;
  std::vector<Sent> sent;
  std::vector<std::pair<uint32_t, uint32_t>> messages;
  uint64_t encoderUser = 0;
  // Null both before a registration and after the stream has let go, since the engine is then
  // given a null callback.
  OXE_V_ENC_DATA_CALLBACK encoderCallback = nullptr;
};
// One recorder for the whole process, because the send function and the engine table are plain
// function pointers with no object of their own. It outlives each test, so the fixtures have to
// reset what they rely on.
Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}

// Copies the bytes during the call, so later comparisons do not depend on the sender's buffer.
long SendPacket(uint32_t user, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().sent.push_back({user, kind, std::vector<uint8_t>(data, data + length)});
  return 0;
}

void MsgCallback(uint64_t, uint32_t msgId, void* value) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  Rec().messages.emplace_back(msgId, *static_cast<uint32_t*>(value));
}

// Returns a copy made under the lock, so callers can loop over it while more packets leave. Do not
// call it with Rec().lock held: the mutex is not recursive.
std::vector<Sent> SentOf(uint32_t kind) {
  std::lock_guard<std::mutex> hold(Rec().lock);
  std::vector<Sent> out;
  for (const Sent& s : Rec().sent) {
    if (s.kind == kind) out.push_back(s);
  }
  return out;
}

std::vector<std::pair<uint32_t, uint32_t>> Messages() {
  std::lock_guard<std::mutex> hold(Rec().lock);
  return Rec().messages;
}

// The default engine table with one entry replaced. The lambda captures nothing, which lets it
// convert to the table's function pointer. It stores a null callback like any other, and the tests
// read that as the stream having let go of the encoder.
OxeVideoEngineApi RecordingEngine() {
  OxeVideoEngineApi table = *OxeVideoDefaultEngine();
  table.Encoder_SetDataCallBack = [](OXE_V_HANDLE h, uint64_t user, OXE_V_ENC_DATA_CALLBACK cb) -> int32_t {
    // Any other handle is refused with an error code, so a wrong handle leaves the recorder empty
    // and the tests notice.
    if (h != kEncoder) return 0xF00001;
    std::lock_guard<std::mutex> hold(Rec().lock);
    Rec().encoderUser = user;
    Rec().encoderCallback = cb;
    return 0;
  };
  return table;
}

// Builds a fixed RTP header with big-endian fields: sequence 7 gives bytes 0 and 7, and the SSRC
// fills bytes 8 to 11 as 11 22 33 44 hex.
std::vector<uint8_t> RtpPacket(uint32_t length, uint16_t seq) {
  std::vector<uint8_t> p(length, 0xAB);
  // A shorter packet stays filler only, since the header writes reach index 11 and would run past
  // an 11-byte buffer.
  if (length >= 12) {
    p[0] = 0x80;
    p[1] = 106;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    const uint32_t ssrc = kSsrc;
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
  }
  return p;
}

// A sender report of `kSsrc` (28 bytes).
std::vector<uint8_t> RtcpPacket() {
  std::vector<uint8_t> p(28, 0);
  p[0] = 0x80;
  p[1] = 200;
  // RTCP gives its length in 32-bit words less one: 28 / 4 - 1 = 6.
  p[3] = 6;
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<uint8_t>(kSsrc >> (24 - 8 * i));
  return p;
}

// A real aux session on a running queue, its up stream opened with a
// recording engine channel.
class AuxUpStreamTest : public AuxManagerTest {
 protected:
  // Order matters here: the engine and the message handler are installed before the queue starts
  // and the session is made, so no queued work runs without them.
  AuxUpStreamTest() {
    {
      std::lock_guard<std::mutex> hold(Rec().lock);
      Rec().sent.clear();
      Rec().messages.clear();
      Rec().encoderUser = 0;
      Rec().encoderCallback = nullptr;
    }
    engine_ = RecordingEngine();
    // Hands over the address of a member, so the engine must be reset in the destructor before
    // engine_ goes away.
    OxeVideoSetEngineForTesting(&engine_);
    MediaMsgProcs procs = {};
    procs.auxConf = CMediaAux::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    EXPECT_EQ(g_MediaMsg.AuxInit(), 0);
    CMediaAux::SetFactoryForTesting(nullptr);
    EXPECT_EQ(CMediaAux::CreateMediaObject(&id_), 0);
    // Takes a reference on the session, which the destructor gives back with DecRef.
    session_ = CMediaAux::GetMediaObject(id_);
    up_ = session_ != nullptr ? session_->UpStream() : nullptr;
  }
  // Closes the stream and drains the queue while the handler and the recording engine are still in
  // place, then drops the reference, the session and the queue. The engine is reset last because
  // letting go of the encoder calls into it.
  ~AuxUpStreamTest() override {
    // Null when a test has already deleted the session itself.
    if (session_ != nullptr) {
      session_->CloseUpStream();
      EXPECT_TRUE(DrainQueue(kAuxConfMsgQueue));
      session_->DecRef();
    }
    CMediaAux::DeleteMediaObject(id_);
    g_MediaMsg.AuxUnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    OxeVideoSetEngineForTesting(nullptr);
  }

  AuxUpStreamParams Params(uint32_t maxBandwidth = 2000) {
    AuxUpStreamParams params{};
    params.startBandwidth = 1000;
    params.maxBandwidth = maxBandwidth;
    params.encoderHandle = reinterpret_cast<uintptr_t>(kEncoder);
    params.encodeType = 0;
    // 0x16A has the low byte 0x6A, which is 106, the payload type RtpPacket writes.
    params.payloadType = 0x16A;  // its low byte is the payload type
    params.sessionId = kUserValue;
    params.msgCallback = &MsgCallback;
    params.ssrc = kSsrc;
    return params;
  }
  // The open runs on the session queue, so IsOpen means nothing until the queue is drained. The
  // send function is set first, so that packets have somewhere to go from the start. A failed
  // ASSERT leaves this helper, not the calling test.
  void Open(uint32_t maxBandwidth = 2000) {
    session_->UpdateSendCb(&SendPacket);
    const AuxUpStreamParams params = Params(maxBandwidth);
    EXPECT_EQ(session_->OpenUpStream(&params), 0);
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
    ASSERT_TRUE(up_->IsOpen());
  }
  void Close() {
    session_->CloseUpStream();
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  }
  // One encoded frame as the engine delivers it.
  void Encoded(uint32_t frameType = 1) {
    uint8_t frame[64] = {0, 0, 0, 1, 0x41, 0x9A};
    EncodedDataCallbackRecord record{};
    record.pData = frame;
    record.uiLength = sizeof(frame);
    record.uiFrameType = frameType;
    record.uiWidth = 1280;
    record.uiHeight = 720;
    uint64_t user = 0;
    OXE_V_ENC_DATA_CALLBACK callback = nullptr;
    {
      std::lock_guard<std::mutex> hold(Rec().lock);
      user = Rec().encoderUser;
      callback = Rec().encoderCallback;
    }
    ASSERT_NE(callback, nullptr);
    callback(user, &record);
  }
  // Counts the tracking events with the given value1, so a test can tell "once" from "again".
  size_t EventsOf(int32_t value1) {
    size_t n = 0;
    for (const aux_testing::AuxEvent& e : events_.Events()) n += (e.subCode == 5 && e.value1 == value1) ? 1 : 0;
    return n;
  }

  OxeVideoEngineApi engine_;
  uint32_t id_ = 0;
  CMediaAux* session_ = nullptr;
  CRTCAuxUpStream* up_ = nullptr;
};

TEST_F(AuxUpStreamTest, OpenRegistersForTheEncoderAndSendsPacketsOfBothKinds) {
  LogCapture log;
  ASSERT_NE(up_, nullptr);
  Open();
  EXPECT_EQ(Rec().encoderUser, reinterpret_cast<uintptr_t>(up_)) << "the stream is the encoder's user value";
  EXPECT_EQ(up_->Ssrc(), kSsrc);
  EXPECT_EQ(up_->GetMaxBwe(), 2000u);
  EXPECT_NE(up_->StreamId(), 0u);
  EXPECT_TRUE(log.Contains("maxBwe: 2000"));

  struct Case {
    uint32_t length;
    bool sent;
  };
  // The bounds around the 12-byte fixed RTP header: 12 bytes go out, 11 are dropped with a log
  // line, and 1200 stands for an ordinary packet.
  for (const Case& c : {Case{12, true}, Case{11, false}, Case{1200, true}}) {
    const std::vector<uint8_t> packet = RtpPacket(c.length, 7);
    const size_t before = SentOf(kAuxPacketRtp).size();
    up_->DataRtpSendProc(0, packet.data(), c.length, 0);
    const std::vector<Sent> rtp = SentOf(kAuxPacketRtp);
    ASSERT_EQ(rtp.size(), before + (c.sent ? 1 : 0)) << c.length;
    if (c.sent) {
      EXPECT_EQ(rtp.back().bytes, packet) << "without SRTP the packet leaves unchanged";
      EXPECT_EQ(rtp.back().user, kUserValue);
    }
  }
  EXPECT_TRUE(log.Contains("packet len error. len: 11"));
  const std::vector<uint8_t> sr = RtcpPacket();
  up_->DataRtcpSendProc(0, up_->StreamId(), 1, sr.data(), static_cast<uint32_t>(sr.size()), 0);
  bool found = false;
  // Searches all RTCP packets instead of taking the last, because the network layer may send
  // reports of its own in between.
  for (const Sent& s : SentOf(kAuxPacketRtcp)) found = found || s.bytes == sr;
  EXPECT_TRUE(found) << "the sender report left as kind 5, unchanged";

  uint32_t count = 1;
  AuxCodecQosInfo info[2] = {};
  // Preset to a wrong value, so the zero expected below proves that GetQosData wrote the entry.
  info[0].isDecoder = 7;
  session_->GetQosData(info, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(info[0].isDecoder, 0u);
}

TEST_F(AuxUpStreamTest, FirstFrameAfterEachOpenIsReportedOnce) {
  LogCapture log;
  ASSERT_NE(up_, nullptr);
  Open();
  // Frames numbered 0 to 100, enough to reach the second "frame count" log line at 100. The first
  // has frame type 0, the others 1.
  for (int i = 0; i < 101; ++i) Encoded(i == 0 ? 0 : 1);
  ASSERT_EQ(EventsOf(kAuxTrackFirstEncodedFrame), 1u);
  aux_testing::AuxEvent first;
  for (const aux_testing::AuxEvent& e : events_.Events()) {
    if (e.value1 == kAuxTrackFirstEncodedFrame) first = e;
  }
  const std::string expected = "[\"-\",\"" + std::to_string(up_->StreamId()) + "\"]";
  // One byte longer than the text, for the terminating zero that the event data carries.
  ASSERT_EQ(first.data.size(), expected.size() + 1);
  EXPECT_EQ(std::string(first.data.begin(), first.data.end() - 1), expected);
  EXPECT_EQ(first.data.back(), 0);
  EXPECT_EQ(up_->FrameCount(), 101u);
  // The log's writer may still be behind: wait for both lines, then none
  // more. The encoder glue's "drop frame count: " lines (a slow machine
  // drops frames) are not the stream's frame count.
  // Both counts come from one reading of the log: a drop line written
  // between two readings would make the difference dip.
  auto frameCountLines = [&log] {
    const std::string text = log.Text();
    auto count = [&text](const std::string& line) {
      size_t n = 0;
      for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
      return n;
    };
    // "frame count: " is also found inside "drop frame count: ", so the drop lines were counted
    // too and have to be taken off.
    return count("frame count: ") - count("drop frame count: ");
  };
  EXPECT_TRUE(media_testing::WaitFor([&] { return frameCountLines() >= 2; }));
  EXPECT_EQ(frameCountLines(), 2u) << "logged for counts 0 and 100 only";
  EXPECT_TRUE(log.Contains("frame count: 100"));

  const std::vector<uint8_t> packet = RtpPacket(100, 1);
  // Read before one packet is sent ahead of the close and one after the reopen, hence the "+ 2"
  // below. FrameCount, in contrast, goes back to 0 with the close.
  const uint32_t rtpBefore = up_->RtpCount();
  up_->DataRtpSendProc(0, packet.data(), 100, 0);
  Close();
  EXPECT_EQ(up_->FrameCount(), 0u);
  Open();
  up_->DataRtpSendProc(0, packet.data(), 100, 0);
  // The network layer sends the frames' own packets meanwhile: the count
  // only grows.
  EXPECT_GE(up_->RtpCount(), rtpBefore + 2) << "the packet count runs on across a reopen";
  // Two frames after the reopen but one more event: a report per frame would give 3.
  Encoded(0);
  Encoded(1);
  EXPECT_EQ(EventsOf(kAuxTrackFirstEncodedFrame), 2u) << "the first frame after the reopen is reported again";
}

// The rate passed on is the smaller of the request and the maximum given at open: 3000 becomes
// 2000, 1500 stays. Key-frame requests carry their value through to the callback unchanged.
TEST_F(AuxUpStreamTest, TmmbrIsCappedAtMaxBweAndKeyFrameRequestsReachTheCallback) {
  ASSERT_NE(up_, nullptr);
  Open(2000);
  struct Case {
    uint32_t tmmbr;
    uint32_t applied;
  };
  for (const Case& c : {Case{3000, 2000}, Case{2000, 2000}, Case{1500, 1500}}) {
    session_->SetUpStreamTmmbr(c.tmmbr);
    // The message is delivered by the queue, so reading Messages() before the drain could see the
    // previous case's value.
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), std::make_pair(MEDIA_UPSTREAM_MSG_TMMBR_RECEIVED, c.applied)) << c.tmmbr;
  }
  // The network glue asks from its own thread; the request goes through
  // the session queue.
  up_->SendKeyFrame(77);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_EQ(Messages().back(), std::make_pair(MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME, 77u));

  // A TMMBR answered with one TMMBN entry: an RTPFB packet of format 4.
  const RtcpTmmbrItem entry{kSsrc, 1500};
  up_->SendTMMBNPacket(&entry);
  bool tmmbn = false;
  for (const Sent& sent : SentOf(kAuxPacketRtcp)) {
    const std::vector<uint8_t>& compound = sent.bytes;
    // Walks the packets of an RTCP compound by their length fields: a report with length 6 moves
    // on by (6 + 1) * 4 = 28 bytes. The "at + 4" bound keeps the header reads inside the buffer.
    for (size_t at = 0; at + 4 <= compound.size();) {
      const size_t words = (static_cast<size_t>(compound[at + 2]) << 8) | compound[at + 3];
      // Type 205 is transport-layer feedback, and the low five bits of the first byte hold its
      // format, where 4 is TMMBN.
      tmmbn = tmmbn || (compound[at + 1] == 205 && (compound[at] & 0x1F) == 4);
      at += (words + 1) * 4;
    }
  }
  EXPECT_TRUE(tmmbn) << "an RTPFB packet of format 4 left as kind 5";

  Close();
  // Setting a rate on a closed stream still returns 0, so the return value does not tell whether
  // the rate was applied.
  EXPECT_EQ(session_->SetUpStreamTmmbr(1000), 0);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  up_->SendKeyFrame(3);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  EXPECT_NE(Messages().back(), std::make_pair(MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME, 3u))
      << "a closed stream has no callback";
}

// Deletes the session with its stream still open, without CloseUpStream. The destruction itself
// has to unregister from the engine, or the next frame would call back into freed memory through
// the raw user value.
TEST_F(AuxUpStreamTest, SessionDeletedWhileSharingLetsGoOfTheEncoderFirst) {
  ASSERT_NE(up_, nullptr);
  Open();
  ASSERT_NE(Rec().encoderCallback, nullptr);
  session_->DecRef();
  // Tells the fixture's destructor that its reference is already given back.
  session_ = nullptr;
  CMediaAux::DeleteMediaObject(id_);
  id_ = 0;
  std::lock_guard<std::mutex> hold(Rec().lock);
  EXPECT_EQ(Rec().encoderCallback, nullptr) << "no frame can reach the deleted stream";
}

// The same key goes to both directions. 30 bytes are the 16-byte key plus the 14-byte salt of
// AES_CM_128; the largest byte, 29 * 7 + 1 = 204, fits without wrapping.
MEDIA_SRTP_PARAMS Keys(int32_t suite) {
  MEDIA_SRTP_PARAMS keys{};
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&keys.stSend, &keys.stRecv}) {
    dir->iCryptoSuiteType = suite;
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) dir->acSrtpKey[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  return keys;
}

// Once keys have been configured, a packet leaves protected or not at all. A refused suite must
// not fall back to plain sending, even though the configuration itself failed.
TEST_F(AuxUpStreamTest, NothingLeavesUnprotectedOnceSrtpIsAskedFor) {
  ASSERT_NE(up_, nullptr);
  Open();
  const std::vector<uint8_t> rtp = RtpPacket(200, 9);
  const std::vector<uint8_t> sr = RtcpPacket();
  struct Case {
    const char* name;
    int32_t suite;
    bool sent;
    // Bytes that protection adds to an RTP packet, which is the length of the authentication tag:
    // 80 bits are 10 bytes, 32 bits are 4.
    uint32_t rtpGrowth;
  };
  const Case cases[] = {
      {"AES_CM_128_HMAC_SHA1_80", 1, true, 10},
      {"no cipher, HMAC-SHA1 32", 4, true, 4},
      {"unknown suite (refused)", 9, false, 0},
  };
  for (const Case& c : cases) {
    const MEDIA_SRTP_PARAMS keys = Keys(c.suite);
    // Switches protection off first, so that each suite is set up from the plain state and not on
    // top of the one before.
    session_->ConfigSrtpInfo(0, nullptr);
    session_->ConfigSrtpInfo(1, &keys);
    const size_t rtpBefore = SentOf(kAuxPacketRtp).size();
    const size_t rtcpBefore = SentOf(kAuxPacketRtcp).size();
    const uint32_t failedBefore = up_->ProtectFailCount();
    up_->DataRtpSendProc(0, rtp.data(), static_cast<uint32_t>(rtp.size()), 0);
    up_->DataRtcpSendProc(0, up_->StreamId(), 1, sr.data(), static_cast<uint32_t>(sr.size()), 0);
    const std::vector<Sent> sentRtp = SentOf(kAuxPacketRtp);
    const std::vector<Sent> sentRtcp = SentOf(kAuxPacketRtcp);
    // The network layer's own sender reports may leave meanwhile: they
    // obey the same rule.
    if (c.sent) {
      // RTP can be counted exactly because this test encodes no frames; RTCP can only be bounded
      // from below, as reports of the network layer may join in.
      ASSERT_EQ(sentRtp.size(), rtpBefore + 1) << c.name;
      ASSERT_GT(sentRtcp.size(), rtcpBefore) << c.name;
      EXPECT_EQ(sentRtp.back().bytes.size(), rtp.size() + c.rtpGrowth) << c.name;
      for (size_t i = rtcpBefore; i < sentRtcp.size(); ++i) {
        EXPECT_NE(sentRtcp[i].bytes, sr) << c.name << ": SRTCP adds its index and tag";
      }
      EXPECT_EQ(up_->ProtectFailCount(), failedBefore) << c.name;
    } else {
      EXPECT_EQ(sentRtp.size(), rtpBefore) << c.name << ": RTP dropped, never sent in the clear";
      EXPECT_EQ(sentRtcp.size(), rtcpBefore) << c.name << ": RTCP dropped too";
      // One failure for the RTP packet and one for the report; reports of the network layer may
      // add more.
      EXPECT_GE(up_->ProtectFailCount(), failedBefore + 2) << c.name;
    }
  }
  session_->ConfigSrtpInfo(0, nullptr);
  up_->DataRtpSendProc(0, rtp.data(), static_cast<uint32_t>(rtp.size()), 0);
  EXPECT_EQ(SentOf(kAuxPacketRtp).back().bytes, rtp) << "switched off: plain again";
}

// A conference joined through the aux manager with real sessions: the
// monitor's restart while the local share runs.
class AuxShareRestartTest : public AuxManagerTest {
 protected:
  // Makes no session of its own, unlike AuxUpStreamTest: the aux manager creates it on joining,
  // and again after the restart.
  AuxShareRestartTest() {
    {
      std::lock_guard<std::mutex> hold(Rec().lock);
      Rec().encoderUser = 0;
      Rec().encoderCallback = nullptr;
    }
    engine_ = RecordingEngine();
    OxeVideoSetEngineForTesting(&engine_);
    MediaMsgProcs procs = {};
    procs.auxConf = CMediaAux::ProcessQARNMsg;
    CMediaMsg::SetMsgProcs(procs);
    EXPECT_EQ(g_MediaMsg.AuxInit(), 0);
    CMediaAux::SetFactoryForTesting(nullptr);
  }
  // Leaving the conference ends the session, and its queued work needs the handler and the engine,
  // so both are removed after the drain.
  ~AuxShareRestartTest() override {
    manager_->LeaveConf();
    EXPECT_TRUE(DrainQueue(kAuxConfMsgQueue));
    g_MediaMsg.AuxUnInit();
    CMediaMsg::SetMsgProcs(MediaMsgProcs{});
    OxeVideoSetEngineForTesting(nullptr);
  }
  void Join() {
    ASSERT_EQ(manager_->AuxJoinConf(), 0);
    AuxSessionParam param{};
    param.sessionId = 3;
    manager_->AuxInitSession(&param);
  }
  // The application's start of the share (also its answer to sub-code 37).
  void StartShare() {
    // Starting the share opens the up stream through the queue, so the drain has to come before
    // any look at IsAuxUpStreamOpen.
    ASSERT_EQ(manager_->StartScreenShare(), 0);
    ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  }
  OxeVideoEngineApi engine_;
};

// The restart stops the share, replaces the session and asks the application to share again. It
// does not reopen the stream by itself: that takes the second StartShare.
TEST_F(AuxShareRestartTest, RestartWhileSharingStopsAndRestartsTheShare) {
  AuxShareInfo info{};
  info.codecWord = 1;
  info.payloadType = 106;
  info.encoderHandle = reinterpret_cast<uintptr_t>(kEncoder);
  // The share info travels as the raw bytes of the struct, so its memory layout is part of the
  // exchange.
  conf_.SetShareInfo(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&info),
                                          reinterpret_cast<const uint8_t*>(&info) + sizeof(info)));
  manager_->SetAuxUpStreamSsrc(kSsrc);
  manager_->UpdateSendRtpCallback(&SendPacket);
  Join();
  StartShare();
  ASSERT_TRUE(manager_->IsAuxUpStreamOpen());
  const uint32_t firstSession = manager_->StreamSessionId();

  CRTCAuxMonitor::GetInstance()->RestartAuxProc();
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  std::vector<int32_t> codes;
  // Other events may lie in between; what counts is that the stop is reported once and before the
  // request to restart.
  for (int32_t code : events_.SubCodes()) {
    if (code == kAuxSubCodeStopShare || code == kAuxSubCodeRestartShare) codes.push_back(code);
  }
  EXPECT_EQ(codes, (std::vector<int32_t>{kAuxSubCodeStopShare, kAuxSubCodeRestartShare}));
  EXPECT_NE(manager_->StreamSessionId(), firstSession) << "the rejoin made a new session";
  EXPECT_EQ(CMediaAux::GetMediaObject(firstSession), nullptr) << "and the old one is gone";
  EXPECT_FALSE(manager_->IsAuxUpStreamOpen());
  {
    // The new up stream may be made where the old one was, so its user
    // value can repeat: what shows the hand-over is the old stream letting
    // go of the encoder and the new one taking it again.
    std::lock_guard<std::mutex> hold(Rec().lock);
    EXPECT_EQ(Rec().encoderCallback, nullptr) << "the stopped share let go of the encoder";
  }

  StartShare();
  EXPECT_TRUE(manager_->IsAuxUpStreamOpen()) << "the share's up stream runs again";
  std::lock_guard<std::mutex> hold(Rec().lock);
  EXPECT_NE(Rec().encoderCallback, nullptr)
      << "the new session's up stream took the encoder's frames";
  EXPECT_NE(Rec().encoderUser, 0u);
}

// A message callback that waits for another thread's message and then
// closes the stream from inside itself: the other thread's message is not
// held up by the first, and the close does not wait for itself.
struct CloseInside {
  CRTCAuxUpStream* up = nullptr;
  // Set to the test's thread. CloseInsideMsg compares it with the running thread to pick the call
  // that is to close the stream.
  std::thread::id closer;
  // Atomic because the second thread, and possibly others, count here while the closer waits.
  std::atomic<int> otherMessages{0};
  bool otherReturned = false;
  std::thread other;  // joined once the first message returned
};
// Global because the message callback is a plain function; the test fills in `up` and `closer`
// before it sends the first request.
CloseInside g_closeInside;

void CloseInsideMsg(uint64_t, uint32_t msgId, void* value) {
  CloseInside& c = g_closeInside;
  // The closing path needs all three: the test's thread, value 4 and the key-frame message.
  // Everything else, such as the second thread's request with value 5, is counted and returns at
  // once.
  if (std::this_thread::get_id() != c.closer || *static_cast<uint32_t*>(value) != 4 ||
      msgId != MEDIA_UPSTREAM_MSG_FORCE_KEY_FRAME) {
    ++c.otherMessages;
    return;
  }
  // Shared by both threads: if the wait below times out and this call returns, the latch still
  // exists when the other thread counts it down.
  auto returned = std::make_shared<rtc_testing::Latch>(1);
  CRTCAuxUpStream* up = c.up;
  c.other = std::thread([up, returned] {
    up->NotifyReceivedIdrRequest(5);
    returned->CountDown();
  });
  // A bounded wait, so a stream that holds a lock across its callback shows up as false here and
  // not as a test that hangs.
  c.otherReturned = returned->Wait(rtc_testing::kPatienceMs);
  // Closes the stream from within its own callback. A close that waited for all callbacks to
  // finish would wait for this very call.
  c.up->CloseTROXUpStream();
}

TEST_F(AuxUpStreamTest, SessionThatClosesFromItsMessageCallbackDoesNotHang) {
  // Repeats the steps of Open() because that helper installs MsgCallback, and this test needs its
  // own callback.
  session_->UpdateSendCb(&SendPacket);
  AuxUpStreamParams params = Params();
  params.msgCallback = &CloseInsideMsg;
  ASSERT_EQ(session_->OpenUpStream(&params), 0);
  ASSERT_TRUE(DrainQueue(kAuxConfMsgQueue));
  ASSERT_TRUE(up_->IsOpen());
  g_closeInside.up = up_;
  g_closeInside.closer = std::this_thread::get_id();
  up_->NotifyReceivedIdrRequest(4);
  // Joined after the callback has returned, since the second thread uses the stream. The check
  // covers the case where the closing path was not taken and no thread was started; a std::thread
  // destroyed while still joinable ends the program.
  if (g_closeInside.other.joinable()) g_closeInside.other.join();
  EXPECT_TRUE(g_closeInside.otherReturned) << "another thread's message waited for the callback in progress";
  EXPECT_GE(g_closeInside.otherMessages.load(), 1) << "the other thread's message reached the callback";
  EXPECT_FALSE(up_->IsOpen());
}

}  // namespace
}  // namespace rtc_aux_upstream_test
