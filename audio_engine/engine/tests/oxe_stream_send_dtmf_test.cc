// DTMF through the send stream: a queued telephone event replaces voice with
// RFC 4733 packets (checked field by field and dissected by tshark), an
// in-band digit replaces the microphone PCM with tone then silence, the
// digit queues' limits, and the allocation-free event path.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace {

using namespace oxe_engine;

// Holds a copy of one queued record, so checks can run after the record has gone back to the pool.
// Drain fills it by position in braces, so the order of the members has to match the order there.
struct DtmfSent {
  uint8_t marker;
  uint8_t payloadType;
  uint32_t newSeq;
  uint32_t timestamp;
  std::vector<uint8_t> payload;
};

// Null means no recording. The hook is a plain function without a context argument, so the test
// hands over its vector through this global.
std::vector<std::vector<int16_t>>* g_hookedPcm = nullptr;

// Keeps only the calls with point 6 and copies the samples, adding one inner vector per call, so
// that the outer index is the frame index in the in-band test.
void RecordHook(uint32_t, int32_t point, const int16_t* pcm, int32_t samples, int32_t, int32_t) {
  if (g_hookedPcm != nullptr && point == 6) g_hookedPcm->emplace_back(pcm, pcm + samples);
}

class OxeSendDtmfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oxe_engine::OXE_Codec_Mgr_Clear();
    ASSERT_EQ(oxe_engine::OXE_Codec_Mgr_CallBackRegCodec(), 0);
    // The longest run feeds 100 frames of 10 ms before draining, which is fifty 20 ms voice
    // packets, so 60 records leave some room.
    ASSERT_EQ(OXE_PacketPool_Create(&pool_, 60), 0);
    ASSERT_EQ(OXE_StreamSend_Create(&stream_, 1), 0);
    OXE_CodecInst params;
    memset(&params, 0, sizeof(params));
    strcpy(params.cCodecName, "opus");
    params.iPayloadType = 111;
    params.iSampleFreq = 16000;
    params.iChannels = 1;
    // A small value is an index of a rate and not bits per second.
    params.iRate = 9;
    params.iPacketSize = 320;  // 20 ms
    params.ucFecFlag = 255;
    params.ucLossPerc = 255;
    ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
    // Starts from the default table so that only the trace hook differs from normal running.
    links_ = *OXE_EngineLinks_Default();
    links_.pfnADHookTrace = RecordHook;
    OXE_EngineLinks_Set(&links_);
  }
  void TearDown() override {
    // The hook is detached before the stream is freed and before links_ goes away with the
    // fixture. The recorded vector is a local of the test body and is already gone here, so its
    // pointer is cleared too.
    OXE_EngineLinks_Set(nullptr);
    g_hookedPcm = nullptr;
    OXE_StreamSend_Free(stream_);
    OXE_PacketPool_Destroy(pool_);
    oxe_engine::OXE_Codec_Mgr_Clear();
  }

  // Puts one 10 ms frame in and at once asks for packets, so a finished packet is in the pool
  // before the next frame. A failed ASSERT leaves only this helper; the test that called it goes
  // on.
  void Feed(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      int16_t pcm[160];
      sine_.Fill(pcm, 160);
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = pcm;
      // Counted in bytes: 160 samples of 2 bytes. The packet size of 320 in SetUp counts samples
      // instead.
      frame.iLength = 320;
      frame.iSampleRate = 16000;
      frame.iBitsPerSample = 16;
      frame.iChannels = 1;
      frame.iFrameStamp = stamp_++;
      ASSERT_EQ(OXE_StreamSend_PutFrame(stream_, &frame), 0);
      ASSERT_EQ(OXE_StreamSend_GetRtpPacket(stream_, pool_), 0);
    }
  }

  std::vector<DtmfSent> Drain() {
    std::vector<DtmfSent> sent;
    OXE_Packet* packet = nullptr;
    while (OXE_PacketPool_GetPack(pool_, &packet) == 0) {
      // The payload is copied before the release, because a released record may be filled again.
      sent.push_back({packet->ucMarker, packet->ucPayloadType, packet->uiNewSeq,
                      packet->uiMediaTimeStamp,
                      std::vector<uint8_t>(packet->aucData, packet->aucData + packet->uiPayloadLen)});
      OXE_PacketPool_ReleasePack(packet);
    }
    return sent;
  }

  OXE_StreamSend* stream_ = nullptr;
  OXE_PacketPool* pool_ = nullptr;
  OXE_EngineLinks links_;
  oxe_test::SineSource sine_{440.0, 16000};
  // The stamp gives the media time, stamp times 160 at 16 kHz. Starting at 100 means the expected
  // timestamps cannot be met by a counter that merely begins at zero.
  int32_t stamp_ = 100;
};

// RTP packets as a network adaptation would write them: the sequence number
// advances where the record asks for it.
std::vector<std::vector<uint8_t>> ToRtp(const std::vector<DtmfSent>& sent) {
  std::vector<std::vector<uint8_t>> out;
  uint16_t seq = 1000;
  for (const DtmfSent& s : sent) {
    // The number is raised before use, so the first event packet gets 1001. The ten event records
    // give 1001 to 1009, and the last one, with newSeq 0, repeats 1009.
    if (s.newSeq != 0) ++seq;
    // A fixed 12-byte RTP header in network byte order: version 2 without extras, the marker as
    // top bit above the payload type (101 with marker gives 0xE5), sequence, timestamp and an
    // arbitrary SSRC.
    std::vector<uint8_t> p = {0x80, static_cast<uint8_t>((s.marker ? 0x80 : 0) | s.payloadType),
                              static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
                              static_cast<uint8_t>(s.timestamp >> 24),
                              static_cast<uint8_t>(s.timestamp >> 16),
                              static_cast<uint8_t>(s.timestamp >> 8),
                              static_cast<uint8_t>(s.timestamp), 0x11, 0x22, 0x33, 0x44};
    p.insert(p.end(), s.payload.begin(), s.payload.end());
    out.push_back(p);
  }
  return out;
}

// Writes the packets as a hex dump, lets text2pcap wrap them in UDP and returns one line of fields
// per packet from tshark. A failing file, conversion or pipe gives an empty list, which the
// caller's size check reports.
std::vector<std::string> DissectEvents(const rtc_testing::TempDir& dir,
                                       const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<std::string> lines;
  const std::string text = dir.File("events.txt");
  const std::string pcap = dir.File("events.pcap");
  FILE* out = fopen(text.c_str(), "w");
  if (out == nullptr) return lines;
  for (const std::vector<uint8_t>& p : packets) {
    // The offset restarts at zero for each packet, which is how text2pcap knows that a new packet
    // begins. A header plus a 4-byte event is 16 bytes and fits one row.
    for (size_t at = 0; at < p.size(); at += 16) {
      fprintf(out, "%06zx ", at);
      for (size_t k = at; k < p.size() && k < at + 16; ++k) fprintf(out, " %02x", p[k]);
      fprintf(out, "\n");
    }
  }
  fclose(out);
  const std::string convert =
      "text2pcap -q -u 5004,5004 '" + text + "' '" + pcap + "' >/dev/null 2>&1";
  if (system(convert.c_str()) != 0) return lines;
  // Port 5004 is forced to RTP, since tshark would not reliably recognise the stream from a bare
  // UDP capture.
  const std::string cmd = "tshark -r '" + pcap +
                          "' -d udp.port==5004,rtp -T fields -E separator='|' -e rtp.p_type"
                          " -e rtp.marker -e rtpevent.event_id -e rtpevent.end_of_event"
                          " -e rtpevent.volume -e rtpevent.duration 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buf[512];
  while (fgets(buf, sizeof(buf), pipe) != nullptr) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  pclose(pipe);
  return lines;
}

// 130 ms is six and a half packets of 20 ms, so the event is rounded up to seven records, and its
// final duration is 7 * 320 = 2240 units, or 140 ms.
TEST_F(OxeSendDtmfTest, TelephoneEventOf130MsIn20MsPacketsAt16kHz) {
  stream_->stEvent.iDurationMs = 130;
  // Ten frames use stamps 100 to 109 and leave no half-filled packet, so the frame after the digit
  // has stamp 110.
  Feed(10);  // voice first
  std::vector<DtmfSent> voice = Drain();
  ASSERT_EQ(voice.size(), 5u);
  ASSERT_EQ(OXE_StreamSend_PutDigit(stream_, 5, 0), 0);
  Feed(30);
  const std::vector<DtmfSent> sent = Drain();
  std::vector<DtmfSent> events;
  // Zero stands for "no voice yet". It cannot be a real index, because the value is set only after
  // at least one event has been seen.
  size_t firstVoiceAfter = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i].payloadType == OXE_STREAM_TELEPHONE_EVENT_PT) {
      ASSERT_EQ(firstVoiceAfter, 0u) << "voice resumed in the middle of the event";
      events.push_back(sent[i]);
    } else if (!events.empty() && firstVoiceAfter == 0) {
      firstVoiceAfter = i;
    }
  }
  ASSERT_EQ(events.size(), 10u) << "seven records, then the end record three times";
  EXPECT_EQ(sent.front().payloadType, OXE_STREAM_TELEPHONE_EVENT_PT)
      << "the event replaces voice at once";
  const uint32_t eventTs = events[0].timestamp;
  EXPECT_EQ(eventTs, 110u * 160u) << "the event starts at the first frame after the digit";
  for (size_t k = 0; k < events.size(); ++k) {
    const DtmfSent& e = events[k];
    ASSERT_EQ(e.payload.size(), 4u);
    EXPECT_EQ(e.marker, k == 0 ? 1 : 0) << "marker on the first packet only, " << k;
    EXPECT_EQ(e.timestamp, eventTs) << "one timestamp for the whole event, " << k;
    EXPECT_EQ(e.payload[0], 5);
    const bool end = k >= 7;
    // Volume 10 fills the low bits, so the byte is 0x0A while the tone lasts and 0x8A in the end
    // records.
    EXPECT_EQ(e.payload[1], (end ? 0x80 : 0) | 10) << "end bit and volume, " << k;
    const int duration = e.payload[2] * 256 + e.payload[3];
    // Duration grows by 320 per record: 320, 640 and so on to 2240 at k = 6. The three end records
    // repeat 2240.
    EXPECT_EQ(duration, 320 * static_cast<int>(k < 7 ? k + 1 : 7)) << "duration, " << k;
    EXPECT_EQ(e.newSeq, k == 9 ? 0u : 1u) << "the third end record repeats its sequence, " << k;
  }
  EXPECT_GT(firstVoiceAfter, 0u) << "voice follows the event";

  // The tools are looked for only after the direct field checks, so a machine without them still
  // runs those.
  if (system("command -v tshark >/dev/null 2>&1") != 0 ||
      system("command -v text2pcap >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tshark or text2pcap not installed";
  }
  rtc_testing::TempDir dir("oxe_dtmf_wire");
  const std::vector<std::string> lines = DissectEvents(dir, ToRtp(events));
  ASSERT_EQ(lines.size(), 10u) << "tshark read every packet";
  for (size_t k = 0; k < lines.size(); ++k) {
    const int duration = 320 * static_cast<int>(k < 7 ? k + 1 : 7);
    const std::string end = k >= 7 ? "1" : "0";
    const std::string marker = k == 0 ? "1" : "0";
    // For the first packet this reads "101|1|5|0|10|320", in the order of the -e options.
    const std::string expected =
        "101|" + marker + "|5|" + end + "|10|" + std::to_string(duration);
    // tshark prints booleans as 1/0 or True/False depending on its version.
    std::string line = lines[k];
    for (const char* t : {"True", "False"}) {
      size_t at;
      while ((at = line.find(t)) != std::string::npos) line.replace(at, strlen(t), t[0] == 'T' ? "1" : "0");
    }
    EXPECT_EQ(line, expected) << "packet " << k;
  }
}

TEST_F(OxeSendDtmfTest, InBandDigitReplacesTheMicrophoneWithToneThenSilence) {
  std::vector<std::vector<int16_t>> hooked;
  // Set before the digit is queued, so that hooked[0] is the first tone frame.
  g_hookedPcm = &hooked;
  ASSERT_EQ(OXE_StreamSend_PutDigit(stream_, 5, 1), 0);
  Feed(30);
  ASSERT_EQ(hooked.size(), 30u);
  std::vector<int16_t> tone;
  for (int f = 0; f < 12; ++f) tone.insert(tone.end(), hooked[f].begin(), hooked[f].end());
  // Correlates 1920 samples with a sine of each frequency. A tone of amplitude A starting near
  // phase zero sums to about 960 * A, so 1e6 needs an amplitude of roughly 1040.
  double low = 0, high = 0, mic = 0;
  for (size_t i = 0; i < tone.size(); ++i) {
    const double t = static_cast<double>(i) / 16000.0;
    low += tone[i] * std::sin(2 * M_PI * 770 * t);
    high += tone[i] * std::sin(2 * M_PI * 1336 * t);
    mic += tone[i] * std::sin(2 * M_PI * 440 * t);
  }
  EXPECT_GT(std::fabs(low), 1e6) << "770 Hz present";
  EXPECT_GT(std::fabs(high), 1e6) << "1336 Hz present";
  // Compared as a ratio and not with zero: 440 Hz makes 52.8 cycles in 120 ms, so the digit's own
  // tones leave a small remainder.
  EXPECT_LT(std::fabs(mic), std::fabs(low) / 100) << "the microphone's 440 Hz is gone";
  for (int f = 12; f < 24; ++f) {
    for (int16_t s : hooked[f]) ASSERT_EQ(s, 0) << "pause frame " << f;
  }
  int64_t energy = 0;
  for (int16_t s : hooked[24]) energy += std::abs(s);
  EXPECT_GT(energy, 0) << "the microphone returns after the pause";
  EXPECT_EQ(Drain().size(), 15u) << "in-band digits travel as voice packets";
}

TEST_F(OxeSendDtmfTest, DigitQueuesHoldThirtyDigits) {
  // Valid digits are 0 to 15, so the codes wrap and 0 to 13 are queued twice; equal digits each
  // take a place.
  for (int i = 0; i < OXE_STREAM_DIGIT_QUEUE; ++i) {
    ASSERT_EQ(OXE_StreamSend_PutDigit(stream_, i % 16, 0), 0) << i;
  }
  EXPECT_EQ(OXE_StreamSend_PutDigit(stream_, 1, 0), OXE_STREAM_ERR_OVERFLOW);
  EXPECT_EQ(OXE_StreamSend_PutDigit(stream_, 1, 1), 0) << "the in-band queue is separate";
  EXPECT_EQ(OXE_StreamSend_PutDigit(stream_, -1, 1), OXE_STREAM_ERR_PARAM);
}

TEST_F(OxeSendDtmfTest, EventsAndTonesAllocateNothing) {
  // The first frames put the encoder in place and use its buffers once, before counting starts.
  // Draining leaves the pool empty for the long run.
  Feed(4);
  Drain();
  rtc_testing::AllocScope scope;
  for (int d = 0; d < 4; ++d) {
    // Digits 0 and 2 go out as events, 1 and 3 as in-band tones, so both paths run inside the
    // counted scope.
    ASSERT_EQ(OXE_StreamSend_PutDigit(stream_, d, d % 2), 0);
  }
  Feed(100);
  // Read before Drain, whose vectors allocate.
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_GT(Drain().size(), 20u);
}

}  // namespace
