// The video object's outgoing packets: up-stream SSRC check, extension
// stamping, SRTP on a copy (and dropping what cannot be protected), the
// outgoing RTCP filter, send statistics and the first-packet event, and the
// per-packet path's allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "media/testing/media_test_support.h"
#include "media/video/rtc_video.h"
#include "media/video/rtc_video_srtp.h"
#include "media/testing/srtp_test_keys.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"

namespace rtc_video_send_test {

using Bytes = std::vector<uint8_t>;

// Holds a copy of the bytes, because Send passes a temporary packet that is gone by the time a
// test looks at what was sent.
struct Sent {
  uint32_t kind;
  Bytes bytes;
};

// Guards the recorded packets and events. It is not recursive, and a send runs RecordSend on the
// calling thread, so a test must not hold it across a Send.
std::mutex g_lock;
std::vector<Sent> g_sent;
// What RecordSend reports back to the video object. The packet is recorded whatever this value is,
// so Taken shows attempted sends rather than successful ones.
long g_sendResult = 0;
// The send-time measurement's clock; a send moves it by g_sendTakesMs.
platform::os::ManualClock g_sendClock(int64_t{1000000} * 1000);
// Simulated duration of a send. No test really waits: with 201 here, the object reads a clock that
// has moved 201 ms across the callback.
int64_t g_sendTakesMs = 0;
std::vector<uint32_t> g_events;
std::vector<Bytes> g_eventData;

long RecordSend(uint32_t, uint32_t kind, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_sent.push_back({kind, Bytes(data, data + length)});
  // The clock moves inside the callback, so the step falls between the object's readings before
  // and after the send.
  g_sendClock.AdvanceMs(g_sendTakesMs);
  return g_sendResult;
}

void RecordEvent(uintptr_t, const MEDIA_EVENT* event) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_events.push_back(event->eventId);
  const uint8_t* data = static_cast<const uint8_t*>(event->data);
  // An event without data still adds an empty entry, which keeps g_eventData[i] belonging to
  // g_events[i].
  g_eventData.push_back(data != nullptr ? Bytes(data, data + event->length) : Bytes());
}

uint32_t Be32(const uint8_t* p) {
  // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would run
  // into the sign bit when shifted by 24.
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// An RTP packet of `ssrc`; with `extension` it carries a one-byte-form
// header extension holding one 12-byte element of id 1.
Bytes Rtp(uint32_t ssrc, uint16_t seq, uint32_t payload, bool extension) {
  // The fixed header without contributing sources is 12 bytes. The timestamp in bytes 4 to 7 is
  // not written below and stays 0.
  Bytes p(12, 0);
  // Both values carry RTP version 2; the extra 0x10 is the X bit, which tells a parser that an
  // extension follows the fixed header.
  p[0] = extension ? 0x90 : 0x80;
  p[1] = 96;
  p[2] = static_cast<uint8_t>(seq >> 8);
  p[3] = static_cast<uint8_t>(seq);
  p[8] = static_cast<uint8_t>(ssrc >> 24);
  p[9] = static_cast<uint8_t>(ssrc >> 16);
  p[10] = static_cast<uint8_t>(ssrc >> 8);
  p[11] = static_cast<uint8_t>(ssrc);
  if (extension) {
    // The length field 3 counts 32-bit words, so 12 bytes follow the four-byte extension header.
    // In 0x1A the high nibble is the id 1 and the low nibble 10 means 11 data bytes, which with
    // the 0x1A byte itself fills the 12. The marks A1 to A4 sit at bytes 4 to 7 of the element.
    const uint8_t ext[] = {0xBE, 0xDE, 0x00, 0x03, 0x1A, 0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0, 0, 0, 0};
    p.insert(p.end(), ext, ext + sizeof(ext));
  }
  for (uint32_t i = 0; i < payload; ++i) p.push_back(static_cast<uint8_t>(i));
  return p;
}

MEDIA_SRTP_DIR_PARAMS Srtp() {
  return media_testing::SrtpTestKeys(3, 7);
}

// Four different non-zero bytes, so a swapped byte order shows up in a comparison, and the value
// cannot be mistaken for an idle stream's 0.
constexpr uint32_t kSsrc = 0x0A0B0C0D;

// Gives every test a video object with id 31 whose up stream in slot 3 is running, whose transport
// is RecordSend and whose SRTP holder is attached but not yet enabled. Tests that want protection
// switch it on themselves.
class VideoSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_SvcSrtpInit();
    {
      // The globals outlive a test, so a send result of -1 or a long send time left by one test
      // would otherwise reach the next. The inner block gives the lock back before the object is
      // created, as RecordEvent takes the same lock.
      std::lock_guard<std::mutex> guard(g_lock);
      g_sent.clear();
      g_events.clear();
      g_eventData.clear();
      g_sendResult = 0;
      g_sendTakesMs = 0;
    }
    // The clock is set for the whole class, not for one object, so TearDown has to take it out
    // again. Its time is not reset between tests; the checks depend on differences alone.
    CRTCVideo::SetSendClockForTesting(&g_sendClock);
    MEDIA_SetCallback(RecordEvent, 0);
    video = CRTCVideo::Create(31);
    ASSERT_NE(video, nullptr);
    video->SetStreamCallbacks(31, nullptr, RecordSend);
    holder = CRTCVideoSrtp::Create();
    ASSERT_NE(holder, nullptr);
    video->SetMediaSrtpPtr(holder);
    // Slot 3 rather than slot 0 makes the SSRC lookup pass over idle slots before it finds the
    // stream.
    video->GetUpStream(3)->SetIdentityForTesting(kSsrc, 7);
    video->GetUpStream(3)->SetSizeForTesting(640, 360);
  }
  void TearDown() override {
    CRTCVideo::SetSendClockForTesting(nullptr);
    MEDIA_SetCallback(nullptr, 0);
    // SRTP is switched off and the object released while the holder still exists, because the
    // object was given a plain pointer to it. Destroying the holder first would leave that pointer
    // dangling.
    video->DisableSRTP();
    video->Release();
    CRTCVideoSrtp::Destroy(holder);
  }
  // Takes the packet by value: stamping may change the bytes handed over, and the caller's packet
  // must stay as built for later comparison.
  void Send(Bytes packet) { video->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size())); }
  void SendRtcp(Bytes packet) {
    video->VideoRtcpSendProc(1, packet.data(), static_cast<uint32_t>(packet.size()));
  }
  // Swaps the recorded packets out, so each call returns what was sent since the previous call and
  // the next check starts from zero.
  std::vector<Sent> Taken() {
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Sent> out;
    out.swap(g_sent);
    return out;
  }

  CRTCVideo* video = nullptr;
  CRTCVideoSrtp* holder = nullptr;
};

TEST_F(VideoSendTest, OnlyPacketsOfAnUpStreamAreSentAndStampedInOneSeries) {
  media_testing::LogCapture log;
  Send(Rtp(0x11111111, 1, 50, true));
  EXPECT_TRUE(Taken().empty()) << "a packet of no up stream's SSRC must be dropped";
  EXPECT_TRUE(log.Contains("Bad upstream userid:5 !")) << "the drop names index 5";
  // The idle up streams carry SSRC 0: a packet with SSRC 0 is no stream's.
  Send(Rtp(0, 1, 50, true));
  EXPECT_TRUE(Taken().empty()) << "a packet with SSRC 0 was sent as an idle up stream's";

  Bytes first = Rtp(kSsrc, 1, 50, true);
  Bytes second = Rtp(kSsrc, 2, 70, true);
  Send(first);
  Send(second);
  std::vector<Sent> sent = Taken();
  ASSERT_EQ(sent.size(), 2u) << "packets of the stream in slot 3 must be sent";
  EXPECT_EQ(sent[0].kind, kRtcPktVideoRtp);
  // Offset 16 skips the 12-byte RTP header and the 4-byte extension header. The element then has
  // its id byte at 0, the flag at 1, the sequence number at 2, the transport's word at 4 and the
  // byte count at 8.
  const uint8_t* a = sent[0].bytes.data() + 16;
  const uint8_t* b = sent[1].bytes.data() + 16;
  EXPECT_EQ(a[1] & 1, 1) << "the element's flag bit is set";
  // The cast back to 16 bits keeps the comparison right when the series wraps from 65535 to 0.
  EXPECT_EQ(static_cast<uint16_t>(Be16(a + 2) + 1), Be16(b + 2))
      << "consecutive packets carry consecutive extension sequence numbers";
  // The first packet has 12 + 16 + 50 = 78 bytes and the second 12 + 16 + 70 = 98. Growth by 98
  // shows that a packet's count already includes that packet, headers too.
  EXPECT_EQ(Be32(a + 8) + second.size(), Be32(b + 8))
      << "the byte count grows by the packet's length";
  EXPECT_EQ(Be32(a + 4), 0xA1A2A3A4u) << "bytes 4-7 of the element belong to the transport";

  Bytes plain = Rtp(kSsrc, 3, 30, false);
  Send(plain);
  sent = Taken();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, plain) << "a packet without extension is sent unchanged";
}

TEST_F(VideoSendTest, ProtectedSendingSendsAProtectedCopyAndDropsWhatCannotBeProtected) {
  MEDIA_SRTP_DIR_PARAMS params = Srtp();
  // Direction 1 is the sending side: the packets sent after this call are expected to be
  // protected.
  ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &params), 0);
  Bytes packet = Rtp(kSsrc, 10, 200, false);
  const Bytes before = packet;
  // Called directly instead of through Send, which would pass a copy and make the later check of
  // the untouched packet prove nothing.
  video->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
  std::vector<Sent> sent = Taken();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes.size(), packet.size() + 10) << "the 80-bit tag is appended";
  // Compares the first 28 payload bytes. The comparison starts at 12 because SRTP leaves the RTP
  // header readable.
  EXPECT_NE(Bytes(sent[0].bytes.begin() + 12, sent[0].bytes.begin() + 40),
            Bytes(before.begin() + 12, before.begin() + 40))
      << "the payload must go out encrypted";
  EXPECT_EQ(packet, before) << "the transport's packet is left untouched";

  // The holder loses its send sessions: nothing may leave in the clear.
  holder->OXE_DisableSvcSrtp(1);
  Send(Rtp(kSsrc, 11, 200, false));
  // A receiver report of (7 + 1) * 4 = 32 bytes with one block about SSRC 9. The non-zero SSRC
  // matters: a report about SSRC 0 would be stopped by the RTCP filter and would not test the
  // protection failure.
  Bytes rr = {0x81, 201, 0, 7, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0, 0, 0};
  SendRtcp(rr);
  EXPECT_TRUE(Taken().empty()) << "packets that cannot be protected must be dropped";
  EXPECT_EQ(video->GetSrtpSendDropCount(), 2u) << "both drops are counted";
}

TEST_F(VideoSendTest, OutgoingRtcpFilter) {
  const Bytes sr = {0x80, 200, 0, 6, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                    0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes sdes = {0x81, 202, 0, 2, 0, 0, 0, 1, 1, 1, 'x', 0};
  // TMMBR, TMMBN and NACK share packet type 205 and differ in the low five bits of the first byte:
  // 3, 4 and 1. A filter that looked at the type alone would also stop the NACK.
  const Bytes tmmbr = {0x83, 205, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0x04, 0, 0, 0};
  const Bytes tmmbn = {0x84, 205, 0, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 9, 0x04, 0, 0, 0};
  const Bytes nack = {0x81, 205, 0, 3, 0, 0, 0, 1, 0, 0, 0, 9, 0, 5, 0, 0};
  // One report block whose subject SSRC, bytes 8 to 11, is zero.
  const Bytes rrZero = {0x81, 201, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // With a block count of 0 the packet ends after the sender's SSRC, at 8 bytes, so there is no
  // reported SSRC to judge.
  const Bytes rrEmpty = {0x80, 201, 0, 1, 0, 0, 0, 1};
  // Builds a compound packet. The filter has to step through it by the length fields: after SR (28
  // bytes) and SDES (12 bytes) the TMMBR starts at offset 40. An unwanted part stops the whole
  // compound, as no shortened packet is expected.
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* name;
    Bytes packet;
    bool sent;
  };
  const Case cases[] = {
      {"TMMBR after SR and SDES", join({sr, sdes, tmmbr}), false},
      {"TMMBN after an empty RR", join({rrEmpty, tmmbn}), false},
      {"NACK after SR and SDES", join({sr, sdes, nack}), true},
      {"RR reporting about SSRC 0", join({rrZero, sdes}), false},
      {"RR without report blocks", join({rrEmpty, sdes}), true},
  };
  for (const Case& c : cases) {
    SendRtcp(c.packet);
    std::vector<Sent> sent = Taken();
    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u) << c.name;
    // The EXPECT above does not end the test, so the emptiness check keeps a failed case from
    // reading sent[0].
    if (c.sent && !sent.empty()) {
      EXPECT_EQ(sent[0].kind, kRtcPktVideoRtcp) << c.name;
      EXPECT_EQ(sent[0].bytes, c.packet) << c.name << ": unprotected sending passes it unchanged";
    }
  }

  MEDIA_SRTP_DIR_PARAMS params = Srtp();
  ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &params), 0);
  const Bytes arq = {0x01, 'A', 'R', 'Q', 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
  SendRtcp(arq);
  SendRtcp(join({sr, sdes}));
  std::vector<Sent> sent = Taken();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, arq) << "ARQ is never protected";
  // 28 + 12 bytes grow by 14: four for the SRTCP index word and ten for the authentication tag, 54
  // in total.
  EXPECT_EQ(sent[1].bytes.size(), sr.size() + sdes.size() + 14)
      << "other RTCP gets the SRTCP index and tag";
}

TEST_F(VideoSendTest, FailedSendsAreLoggedOncePer800) {
  media_testing::LogCapture log;
  g_sendResult = -1;
  // 801 is the smallest number of failures that shows the second log line, 800 after the first.
  // The failure counter still has to count the silent ones.
  for (uint32_t i = 0; i < 801; ++i) Send(Rtp(kSsrc, static_cast<uint16_t>(i), 20, false));
  EXPECT_EQ(video->GetRtpSendFailCount(), 801u);
  EXPECT_EQ(log.Count("err>SendRtp"), 2u) << "the 1st and the 801st failure log, none between";
}

TEST_F(VideoSendTest, ASendTakingMoreThan200MsIsLoggedAsAnError) {
  // 200 and 201 pin the limit as strictly greater than 200 ms. The final 0 shows that a slow send
  // does not mark the one after it.
  const struct {
    int64_t takesMs;
    bool logged;
  } cases[] = {{200, false}, {201, true}, {0, false}};
  for (const auto& c : cases) {
    media_testing::LogCapture log;
    g_sendTakesMs = c.takesMs;
    Send(Rtp(kSsrc, 1, 20, false));
    ASSERT_EQ(Taken().size(), 1u) << c.takesMs << " ms";
    EXPECT_EQ(log.Contains("PRINT_USETIME ERR"), c.logged) << "a send of " << c.takesMs << " ms";
    if (c.logged) {
      // 32 bytes are the 12-byte header plus the payload of 20.
      EXPECT_TRUE(log.Contains("use (201) ms send (32)Bytes")) << log.Text();
    }
  }
}

TEST_F(VideoSendTest, FirstEncodedPacketsAreAnnouncedPerStreamOpening) {
  Send(Rtp(kSsrc, 1, 20, false));
  // Takes g_lock itself, so it must not be called inside the block below that already holds it. It
  // filters by id because other events may be recorded too.
  auto announced = [] {
    std::lock_guard<std::mutex> guard(g_lock);
    uint32_t n = 0;
    for (uint32_t id : g_events) n += (id == 1007) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(announced(), 0u) << "not on the first packet";
  Send(Rtp(kSsrc, 2, 20, false));
  ASSERT_EQ(announced(), 1u) << "raised when the second packet is sent";
  {
    std::lock_guard<std::mutex> guard(g_lock);
    for (size_t i = 0; i < g_events.size(); ++i) {
      if (g_events[i] != 1007) continue;
      ASSERT_EQ(g_eventData[i].size(), 16u);
      // The record is four 32-bit words. Width and height are the 640 and 360 given to the stream
      // in SetUp; word 2 is not checked here.
      uint32_t record[4];
      memcpy(record, g_eventData[i].data(), sizeof(record));
      EXPECT_EQ(record[0], 640u);
      EXPECT_EQ(record[1], 360u);
      EXPECT_EQ(record[3], kSsrc) << "the record names the stream's SSRC";
    }
  }
  Send(Rtp(kSsrc, 3, 20, false));
  EXPECT_EQ(announced(), 1u) << "once per opening";
  // With the count back at zero, packets 4 and 5 are again the first and second of an opening,
  // which gives the second announcement.
  video->GetUpStream(3)->ClearSendCountForTesting();
  Send(Rtp(kSsrc, 4, 20, false));
  Send(Rtp(kSsrc, 5, 20, false));
  EXPECT_EQ(announced(), 2u) << "raised again after the stream was cleared";
}

TEST_F(VideoSendTest, ProtectedRtpAndRtcpSendingAllocatesNothingAfterWarmUp) {
  MEDIA_SRTP_DIR_PARAMS params = Srtp();
  ASSERT_EQ(video->EnableUnidirectionalSRTP(1, &params), 0);
  // RecordEvent grows vectors, so leaving it installed could add the test's own allocations to the
  // count.
  MEDIA_SetCallback(nullptr, 0);
  Bytes packet = Rtp(kSsrc, 100, 1100, true);
  Bytes rr = {0x81, 201, 0, 7, 0, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0, 0, 0};
  g_sent.reserve(64);
  // The warm-up rounds let buffers that are allocated on first use come into being before counting
  // starts.
  for (uint32_t i = 0; i < 4; ++i) {
    video->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
    video->VideoRtcpSendProc(1, rr.data(), static_cast<uint32_t>(rr.size()));
  }
  Taken();
  std::vector<Sent> keep;
  {
    // The recorder itself copies; count only the path by sending to nobody.
    video->SetStreamCallbacks(31, nullptr, [](uint32_t, uint32_t, const uint8_t*, uint32_t) -> long {
      return 0;
    });
    rtc_testing::AllocScope scope;
    for (uint16_t i = 0; i < 50; ++i) {
      // The sequence number is rewritten in place, since building a new packet with Rtp would
      // allocate inside the counted scope.
      packet[2] = static_cast<uint8_t>(i >> 8);
      packet[3] = static_cast<uint8_t>(i);
      video->VideoRtpSendProc(packet.data(), static_cast<uint32_t>(packet.size()));
      video->VideoRtcpSendProc(1, rr.data(), static_cast<uint32_t>(rr.size()));
    }
    EXPECT_EQ(rtc_testing::AllocationsBesideCLibraries(scope.Count()), 0u)
        << "the send path must not allocate per packet";
  }
}

TEST_F(VideoSendTest, ReceiveTracksNameTheLargestUpStreamAsSender) {
  struct Slot {
    uint32_t index;
    uint32_t ssrc;
    uint16_t width;
    uint16_t height;
  };
  struct Case {
    const char* name;
    std::vector<Slot> slots;
    const char* line;
  };
  const Case cases[] = {
      {"no running stream", {{3, 0, 0, 0}}, "update downstream enc ssrc:0"},
      {"the larger of two", {{0, 100, 320, 180}, {1, 200, 1280, 720}}, "update downstream enc ssrc:200"},
      {"a later stream of equal size wins",
       {{0, 100, 1280, 720}, {1, 200, 640, 360}, {2, 300, 1280, 720}},
       "update downstream enc ssrc:300"},
      {"an idle slot's size does not count", {{0, 0, 1920, 1080}, {1, 400, 640, 360}},
       "update downstream enc ssrc:400"},
  };
  for (const Case& c : cases) {
    // SetUp left slot 3 running at 640x360, and an earlier case may have filled other slots.
    // Without the reset, slot 3 would tie with SSRC 400 in the last case and win as the later
    // stream.
    for (uint32_t i = 0; i < RTCV_MAX_SVC_UP_STREAM_NUM; ++i) {
      video->GetUpStream(i)->SetIdentityForTesting(0, 0);
      video->GetUpStream(i)->SetSizeForTesting(0, 0);
    }
    for (const Slot& slot : c.slots) {
      video->GetUpStream(slot.index)->SetIdentityForTesting(slot.ssrc, slot.index + 1);
      video->GetUpStream(slot.index)->SetSizeForTesting(slot.width, slot.height);
    }
    media_testing::LogCapture log;
    video->SVCUpdateDownStreamEncSsrc();
    EXPECT_TRUE(log.Contains(c.line)) << c.name << ": expected \"" << c.line << "\"";
  }
}

TEST_F(VideoSendTest, SendFiguresOfAVanishedSessionAreRefused) {
  // The object was created with id 31, but the fixture registers no session under it. Both calls
  // must look the session up and log the refusal, hence two lines.
  media_testing::LogCapture log;
  video->UpdateSrRrStatistics(1, 2, 3, 4);
  video->UpdateSendBitrate(500);
  EXPECT_EQ(log.Count("mediaId(31) invalid"), 2u) << "no session 31 exists to take the figures";
}

}  // namespace rtc_video_send_test
