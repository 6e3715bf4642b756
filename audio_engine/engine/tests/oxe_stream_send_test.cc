/*
 * Runs 10 ms PCM frames through the send stream into a packet pool and compares the queued records
 * with what went in, decoding payloads with the Opus library where the sound matters. PutOne puts
 * a frame and then asks for packets, and Drain copies the records out and releases them. A new
 * encoder, bit rate or complexity waits on the stream until the next frame applies it, so tests
 * query the encoder before and after feeding one. The expected timestamps come from the fixture's
 * frame counter, which also counts frames the stream drops and returns to zero when the stream is
 * recreated.
 */
#include "audio_engine/engine/oxe_stream_send.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "support/testing/alloc_counter.h"

namespace oxe_stream_send_test {
namespace {

using namespace oxe_engine;

// What one queued packet record carried.
struct Sent {
  uint8_t marker;
  uint8_t payloadType;
  // Non-zero when the packet is to take a new sequence number.
  uint32_t newSeq;
  uint32_t timestamp;
  std::vector<uint8_t> payload;
  int64_t captureTime;
  int32_t entryTime;
  uint8_t mute;
  // Ranges from 0 to 127 in these tests; 127 is also what a record carries when no level is
  // available.
  uint8_t level;
  uint64_t user;
  uint8_t firstFlag;
  uint8_t laterFlag;
  uint32_t kind;
};

// `bitRate` is either an index or a real rate: 0 becomes 7000 and 9 becomes 64000 at 48 kHz, while
// 30000 is taken as it is.
OXE_CodecInst OpusParams(int32_t rate, int32_t packetMs, int32_t bitRate, int32_t pt = 111) {
  OXE_CodecInst params;
  memset(&params, 0, sizeof(params));
  strcpy(params.cCodecName, "opus");
  params.iPayloadType = pt;
  params.iSampleFreq = rate;
  params.iChannels = 1;
  params.iRate = bitRate;
  // Counted in samples at the codec's rate: 40 ms at 48 kHz is 48 * 40 = 1920.
  params.iPacketSize = rate / 1000 * packetMs;
  params.ucFecFlag = 255;
  params.ucLossPerc = 255;
  return params;
}

// Decodes `payload` with the library's own decoder at `rate`.
std::vector<int16_t> Decode(OpusDecoder* decoder, const std::vector<uint8_t>& payload, int32_t rate) {
  // 120 ms is the longest an Opus packet can last, so the buffer holds whatever a payload decodes
  // to.
  std::vector<int16_t> out(static_cast<size_t>(rate / 1000 * 120));
  int samples = opus_decode(decoder, payload.data(), static_cast<opus_int32>(payload.size()),
                            out.data(), static_cast<int>(out.size()), 0);
  // A decoder error is negative and becomes an empty vector, which the callers' size checks catch.
  out.resize(samples > 0 ? static_cast<size_t>(samples) : 0);
  return out;
}

class OxeStreamSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oxe_engine::OXE_Codec_Mgr_Clear();
    ASSERT_EQ(oxe_engine::OXE_Codec_Mgr_CallBackRegCodec(), 0);
    // Thirty records hold 60 frames at 20 ms per packet, the longest run fed here before a drain
    // from this pool.
    ASSERT_EQ(OXE_PacketPool_Create(&pool_, 30), 0);
    ASSERT_EQ(OXE_StreamSend_Create(&stream_, 2), 0);
  }
  void TearDown() override {
    OXE_StreamSend_Free(stream_);
    OXE_PacketPool_Destroy(pool_);
    oxe_engine::OXE_Codec_Mgr_Clear();
    // The level source is set without a stream argument, so it outlives the stream and has to be
    // taken back for the next test.
    OXE_StreamSend_SetLevelSource(nullptr);
  }
  // Replaces only the stream. Records already in the pool stay there, so a caller has to drain
  // them first if it counts packets.
  void Recreate() {
    OXE_StreamSend_Free(stream_);
    ASSERT_EQ(OXE_StreamSend_Create(&stream_, 2), 0);
    stamp_ = 0;
  }

  // One 10 ms frame through the frame path as "VARN_Process" runs it.
  template <typename Source>
  int32_t PutOne(int32_t rate, Source* source, uint8_t flag = 0) {
    int32_t samples = rate / 100;
    if (source != nullptr) {
      source->Fill(pcm_, samples);
    } else {
      // Without a source the frame is silence. Callers then have to cast the null pointer, because
      // the template type cannot be deduced from a bare one.
      memset(pcm_, 0, sizeof(pcm_));
    }
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = pcm_;
    frame.iLength = samples * 2;
    frame.iSampleRate = rate;
    frame.iBitsPerSample = 16;
    frame.iChannels = 1;
    frame.iFrameStamp = stamp_;
    // Entry and capture time both move 10 ms per frame but from different bases, so a record with
    // the two exchanged fails the checks.
    frame.iTimeStamp = 1000 + 10 * stamp_;
    frame.llCaptureTime = 50000 + 10 * stamp_;
    frame.ucProcessed = flag;
    // Counted before the result is known, so a dropped or refused frame still uses up its 10 ms
    // and later timestamps show the gap.
    ++stamp_;
    int32_t result = OXE_StreamSend_PutFrame(stream_, &frame);
    if (result != 0) {
      return result;
    }
    return OXE_StreamSend_GetRtpPacket(stream_, pool_);
  }
  template <typename Source>
  void Feed(int32_t rate, int32_t frames, Source* sine) {
    for (int32_t i = 0; i < frames; ++i) {
      ASSERT_EQ(PutOne(rate, sine), 0) << "frame " << i;
    }
  }
  std::vector<Sent> Drain() {
    std::vector<Sent> sent;
    OXE_Packet* packet = nullptr;
    while (OXE_PacketPool_GetPack(pool_, &packet) == 0) {
      Sent s;
      s.marker = packet->ucMarker;
      s.payloadType = packet->ucPayloadType;
      s.newSeq = packet->uiNewSeq;
      s.timestamp = packet->uiMediaTimeStamp;
      s.payload.assign(packet->aucData, packet->aucData + packet->uiPayloadLen);
      // The payload pointer has to refer to the record's own buffer from its first byte, with no
      // header counted in the data length.
      EXPECT_EQ(packet->pucPayload, packet->aucData);
      EXPECT_EQ(packet->uiDataLen, packet->uiPayloadLen);
      s.captureTime = packet->llCaptureTime;
      s.entryTime = packet->iEntryTime;
      s.mute = packet->ucMuteMark;
      s.level = packet->ucAudioLevel;
      s.user = packet->ullUserId;
      s.firstFlag = packet->ucFirstFrameFlag;
      s.laterFlag = packet->ucLaterFrameFlag;
      s.kind = packet->enPackType;
      sent.push_back(s);
      OXE_PacketPool_ReleasePack(packet);
    }
    return sent;
  }
  // Asks the current encoder what it runs with.
  OXE_CodecDesc QueryEncoder() {
    // Asks the encoder through its own operation table and not through the stream's settings, so
    // the answer shows what is in force and leaves out a change that still waits. Without an
    // encoder the test fails but gets a zeroed description instead of a crash.
    OXE_CodecDesc desc;
    memset(&desc, 0, sizeof(desc));
    EXPECT_NE(stream_->pstEncoder, nullptr);
    if (stream_->pstEncoder != nullptr) {
      EXPECT_EQ(stream_->pstEncoder->pstOps->pfnEncoderControl(stream_->pstEncoder->pHandle,
                                                               OXE_CODEC_CTL_QUERY, &desc),
                0);
    }
    return desc;
  }

  OXE_PacketPool* pool_ = nullptr;
  OXE_StreamSend* stream_ = nullptr;
  int32_t stamp_ = 0;
  int16_t pcm_[960] = {};
};

// Format 0 counts timestamps at the codec's rate and format 1 at 48 kHz. A 40 ms packet at 16 kHz
// therefore advances by 640 in the first and by 1920 in the second.
TEST_F(OxeStreamSendTest, PacketsFramesAndTimestampsPerConfiguration) {
  struct Case {
    int32_t rate, packetMs, format;
    uint32_t step;  // media timestamp advance per packet
    double frequency;
  } cases[] = {
      {16000, 20, 0, 320, 440.0},   {16000, 40, 0, 640, 700.0},   {16000, 40, 1, 1920, 700.0},
      {16000, 60, 0, 960, 1000.0},  {24000, 40, 0, 960, 1200.0},  {24000, 60, 1, 2880, 800.0},
      {48000, 20, 0, 960, 1500.0},  {48000, 40, 1, 1920, 2000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.packetMs << " ms, format "
                                    << c.format);
    Recreate();
    OXE_CodecInst params = OpusParams(c.rate, c.packetMs, 9);
    ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
    OXE_StreamSend_SetTimeStampFormat(stream_, c.format);
    oxe_test::SineSource sine(c.frequency, c.rate);
    const int32_t framesPerPacket = c.packetMs / 10;
    // 48 divides by 2, 4 and 6 frames per packet, so no configuration ends with a partly filled
    // packet.
    const int32_t frames = 48;
    std::vector<Sent> sent;
    for (int32_t i = 0; i < frames; ++i) {
      ASSERT_EQ(PutOne(c.rate, &sine), 0);
      std::vector<Sent> now = Drain();
      // A packet leaves exactly when its last 10 ms frame arrives.
      EXPECT_EQ(now.size(), (i + 1) % framesPerPacket == 0 ? 1u : 0u) << "frame " << i;
      sent.insert(sent.end(), now.begin(), now.end());
    }
    ASSERT_EQ(sent.size(), static_cast<size_t>(frames / framesPerPacket));

    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(c.rate, 1, &error);
    ASSERT_NE(decoder, nullptr);
    std::vector<int16_t> decoded;
    for (size_t k = 0; k < sent.size(); ++k) {
      const Sent& s = sent[k];
      EXPECT_EQ(s.timestamp, k * c.step) << "packet " << k;
      EXPECT_EQ(s.payloadType, 111);
      EXPECT_EQ(s.newSeq, 1u);
      EXPECT_EQ(s.marker, 0);
      EXPECT_EQ(s.kind, 0u);
      // Packets are built from 20 ms encoder frames, so 60 ms carries three of them.
      EXPECT_EQ(opus_packet_get_nb_frames(s.payload.data(), static_cast<opus_int32>(s.payload.size())),
                c.packetMs / 20)
          << "packet " << k;
      EXPECT_EQ(opus_packet_get_samples_per_frame(s.payload.data(), c.rate), c.rate / 50);
      std::vector<int16_t> pcm = Decode(decoder, s.payload, c.rate);
      ASSERT_EQ(pcm.size(), static_cast<size_t>(c.rate / 1000 * c.packetMs)) << "packet " << k;
      // Leaves out the decoder's first 100 ms, while the codec settles. With 40 ms packets, 0, 40
      // and 80 are skipped and the fourth packet is the first one kept.
      if (k * c.packetMs >= 100) {
        decoded.insert(decoded.end(), pcm.begin(), pcm.end());
      }
    }
    opus_decoder_destroy(decoder);
    EXPECT_NEAR(oxe_test::PeakFrequency(decoded, c.rate), c.frequency, 10.0);
    EXPECT_GT(oxe_test::Rms(decoded), 2000.0);
  }
}

TEST_F(OxeStreamSendTest, TimestampFormatSwitchAppliesToTheNextPacket) {
  OXE_CodecInst params = OpusParams(16000, 40, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  oxe_test::SineSource sine(500.0, 16000);
  Feed(16000, 8, &sine);
  OXE_StreamSend_SetTimeStampFormat(stream_, OXE_STREAM_TS_FORMAT_48K);
  Feed(16000, 8, &sine);
  OXE_StreamSend_SetTimeStampFormat(stream_, OXE_STREAM_TS_FORMAT_RATE);
  Feed(16000, 4, &sine);
  std::vector<uint32_t> timestamps;
  for (const Sent& s : Drain()) {
    timestamps.push_back(s.timestamp);
  }
  // Packets start at frames 0, 4, 8, 12 and 16. Each timestamp is the frame number times 160 or
  // 480 and not the last timestamp plus a step, so returning to the codec rate goes down from 5760
  // to 2560.
  EXPECT_EQ(timestamps, (std::vector<uint32_t>{0, 640, 8 * 480, 12 * 480, 16 * 160}));
}

TEST_F(OxeStreamSendTest, PacketCarriesTheFieldsOfItsFrames) {
  OXE_CodecInst params = OpusParams(16000, 40, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  OXE_StreamSend_SetUser(stream_, 0x1122334455667788ull);
  EXPECT_EQ(OXE_StreamSend_GetUser(stream_), 0x1122334455667788ull);
  // Static because the callbacks are plain function pointers: their lambdas cannot capture, yet
  // must see the values each case sets.
  static int32_t energy = 57;
  static int32_t enabled = 1;
  static const OXE_StreamSendLevelSource source = {[]() -> int32_t { return energy; },
                                                   []() -> int32_t { return enabled; }};
  struct Case {
    const OXE_StreamSendLevelSource* source;
    int32_t energy, enabled;
    uint8_t mute, flag;
    uint8_t level;
  } cases[] = {
      {nullptr, 0, 0, 0, 0, 127},   {&source, 57, 1, 1, 1, 57}, {&source, 57, 0, 2, 0, 127},
      {&source, 300, 1, 0, 1, 127}, {&source, -5, 1, 0, 0, 0},
  };
  oxe_test::SineSource sine(500.0, 16000);
  for (const Case& c : cases) {
    OXE_StreamSend_SetLevelSource(c.source);
    energy = c.energy;
    enabled = c.enabled;
    OXE_StreamSend_SetMuteMark(stream_, c.mute);
    const int32_t first = stamp_;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(PutOne(16000, &sine, c.flag), 0);
    }
    std::vector<Sent> sent = Drain();
    ASSERT_EQ(sent.size(), 1u);
    const Sent& s = sent[0];
    // The timestamp belongs to the packet's first frame, while capture and entry time belong to
    // its last. In the second case, frames 4 to 7 give timestamp 640 and capture time 50070.
    EXPECT_EQ(s.timestamp, static_cast<uint32_t>(first * 160));
    EXPECT_EQ(s.level, c.level) << "energy " << c.energy << " enabled " << c.enabled;
    EXPECT_EQ(s.mute, c.mute);
    EXPECT_EQ(s.user, 0x1122334455667788ull);
    EXPECT_EQ(s.captureTime, 50000 + 10 * (first + 3)) << "capture time of the last frame";
    EXPECT_EQ(s.entryTime, 1000 + 10 * (first + 3));
    EXPECT_EQ(s.firstFlag, c.flag);
    EXPECT_EQ(s.laterFlag, c.flag);
  }
}

TEST_F(OxeStreamSendTest, FramesAtAnotherRateAreDropped) {
  OXE_CodecInst params = OpusParams(16000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  oxe_test::SineSource sine48(500.0, 48000);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PutOne(48000, &sine48), 0) << "dropped without error";
  }
  EXPECT_TRUE(Drain().empty());
  oxe_test::SineSource sine16(500.0, 16000);
  Feed(16000, 2, &sine16);
  std::vector<Sent> sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  // The six dropped frames still moved the media time, so the first packet starts at 960 and the
  // receiver sees the gap.
  EXPECT_EQ(sent[0].timestamp, 6u * 160u);
}

TEST_F(OxeStreamSendTest, NewCodecTakesOverAtTheNextFrame) {
  OXE_CodecInst params16 = OpusParams(16000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params16, nullptr), 0);
  oxe_test::SineSource sine16(500.0, 16000);
  Feed(16000, 3, &sine16);  // one packet and one buffered frame
  ASSERT_EQ(Drain().size(), 1u);

  OXE_CodecInst params48 = OpusParams(48000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params48, nullptr), 0);
  EXPECT_EQ(QueryEncoder().usSampleFreq, 16000) << "the old encoder runs until the next frame";
  // State 1 means that a complete new encoder is waiting.
  EXPECT_EQ(stream_->iEncChangeState, 1);
  // The frame is too late for the new encoder's rate, but its arrival is what makes the swap
  // happen.
  EXPECT_EQ(PutOne(16000, &sine16), 0) << "a late 16 kHz frame is dropped";
  EXPECT_EQ(QueryEncoder().usSampleFreq, 48000);
  EXPECT_EQ(PutOne(16000, &sine16), 0);
  EXPECT_TRUE(Drain().empty()) << "the buffered 16 kHz frame was discarded";

  oxe_test::SineSource sine48(1500.0, 48000);
  Feed(48000, 20, &sine48);
  std::vector<Sent> sent = Drain();
  ASSERT_EQ(sent.size(), 10u);
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(48000, 1, &error);
  std::vector<int16_t> decoded;
  for (size_t k = 0; k < sent.size(); ++k) {
    // Three 16 kHz frames and two dropped ones use numbers 0 to 4, so the first 48 kHz packet
    // starts at 5 * 480 = 2400 and each next one two frames later.
    EXPECT_EQ(sent[k].timestamp, (5 + 2 * k) * 480) << "48 kHz frames start at frame 5";
    std::vector<int16_t> pcm = Decode(decoder, sent[k].payload, 48000);
    ASSERT_EQ(pcm.size(), 960u);
    if (k >= 5) {
      decoded.insert(decoded.end(), pcm.begin(), pcm.end());
    }
  }
  opus_decoder_destroy(decoder);
  EXPECT_NEAR(oxe_test::PeakFrequency(decoded, 48000), 1500.0, 10.0);

  OXE_CodecInst current;
  ASSERT_EQ(OXE_StreamSend_GetEncoder(stream_, &current, nullptr), 0);
  EXPECT_EQ(current.iSampleFreq, 48000);
  EXPECT_EQ(current.iRate, 64000) << "the index was replaced by its rate";
}

TEST_F(OxeStreamSendTest, BitRateChangeAppliesAtTheNextFrame) {
  OXE_CodecInst params = OpusParams(16000, 20, 30000);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  // Noise leaves the codec little to compress, so packet sizes follow the bit rate; a pure tone
  // could come out small at both rates.
  oxe_test::NoiseSource sine;
  Feed(16000, 60, &sine);
  size_t highBytes = 0;
  std::vector<Sent> high = Drain();
  // The first ten packets, 200 ms, are left out of both sums so that the rate control has settled.
  for (size_t k = 10; k < high.size(); ++k) {
    highBytes += high[k].payload.size();
  }
  EXPECT_EQ(QueryEncoder().iEncRate, 30000);

  params.iRate = 0;  // index of the lowest rate
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  EXPECT_EQ(QueryEncoder().iEncRate, 30000) << "applied at the next frame, not before";
  Feed(16000, 60, &sine);
  EXPECT_EQ(QueryEncoder().iEncRate, 7000);
  size_t lowBytes = 0;
  std::vector<Sent> low = Drain();
  ASSERT_EQ(low.size(), high.size());
  for (size_t k = 10; k < low.size(); ++k) {
    lowBytes += low[k].payload.size();
  }
  // In theory a 20 ms packet takes 75 bytes at 30000 bit/s and about 17 at 7000, so a factor of
  // two leaves a wide margin.
  EXPECT_LT(lowBytes * 2, highBytes) << "7 kbit/s against 30 kbit/s";
  EXPECT_EQ(low[0].timestamp, 60u * 160u) << "the stream continues without a gap";

  OXE_CodecInst current;
  OXE_EncoderMode mode;
  ASSERT_EQ(OXE_StreamSend_GetEncoder(stream_, &current, &mode), 0);
  EXPECT_EQ(current.iRate, 7000);
  EXPECT_EQ(mode.iDtx, 0);
  EXPECT_EQ(mode.iMode2, -1) << "left to the library";
  // The extremes cover the rates used so far: the maximum stays at 30000 although the encoder now
  // runs at 7000.
  EXPECT_EQ(stream_->iMaxBitRate, 30000);
  EXPECT_EQ(stream_->iMinBitRate, 7000);
  EXPECT_EQ(stream_->iMaxPacketMs, 20);
}

TEST_F(OxeStreamSendTest, ComplexityAndModeReachTheEncoder) {
  // The call reports that there is no encoder, yet the level is remembered and given to the
  // encoder set later.
  EXPECT_EQ(OXE_StreamSend_SetComplexity(stream_, 2), OXE_STREAM_ERR_NO_ENCODER);
  OXE_CodecInst params = OpusParams(16000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  oxe_test::SineSource sine(700.0, 16000);
  Feed(16000, 1, &sine);
  EXPECT_EQ(QueryEncoder().iComplexity, 2) << "the level requested before the codec was set";
  OXE_CodecInst current;
  ASSERT_EQ(OXE_StreamSend_GetEncoder(stream_, &current, nullptr), 0);
  EXPECT_EQ(current.iComplexity, 2);

  ASSERT_EQ(OXE_StreamSend_SetComplexity(stream_, 1), 0);
  // State 2 means that new settings wait for the current encoder, unlike state 1, where another
  // encoder waits.
  EXPECT_EQ(stream_->iEncChangeState, 2);
  Feed(16000, 1, &sine);
  EXPECT_EQ(QueryEncoder().iComplexity, 1);

  OXE_EncoderMode dtx = {5, 0};
  // Null parameters keep the codec and change only the mode, which works only once an encoder
  // exists.
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, nullptr, &dtx), 0);
  Feed(16000, 1, &sine);
  EXPECT_EQ(QueryEncoder().ucDtx, 1) << "a non-zero switch is reduced to 1";

  // A complexity change while a new encoder waits must not cancel the swap.
  OXE_CodecInst params48 = OpusParams(48000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params48, nullptr), 0);
  ASSERT_EQ(OXE_StreamSend_SetComplexity(stream_, 0), 0);
  // Still 1: the complexity is carried by the waiting encoder. If the state fell to 2, the 48 kHz
  // encoder would not be taken over.
  EXPECT_EQ(stream_->iEncChangeState, 1);
  oxe_test::SineSource sine48(700.0, 48000);
  Feed(48000, 1, &sine48);
  OXE_CodecDesc desc = QueryEncoder();
  EXPECT_EQ(desc.usSampleFreq, 48000);
  EXPECT_EQ(desc.iComplexity, 0);
  EXPECT_EQ(desc.ucDtx, 1) << "the mode in force goes with the new encoder";
}

TEST_F(OxeStreamSendTest, SharedMusicSwitchesTheOpusEncoderAndStaysForNewOnes) {
  int32_t rate = -1;
  EXPECT_EQ(OXE_StreamSend_SetShareMusic(nullptr, 1, &rate), OXE_STREAM_ERR_PARAM);
  EXPECT_EQ(OXE_StreamSend_SetShareMusic(stream_, 1, &rate), OXE_STREAM_ERR_NO_ENCODER)
      << "no send codec yet";
  EXPECT_EQ(rate, -1) << "no rate without an encoder";
  ASSERT_EQ(OXE_StreamSend_SetShareMusic(stream_, 0, nullptr), OXE_STREAM_ERR_NO_ENCODER);

  OXE_CodecInst params = OpusParams(16000, 20, 7);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  ASSERT_EQ(OXE_StreamSend_SetComplexity(stream_, 2), 0);
  oxe_test::SineSource sine(700.0, 16000);
  Feed(16000, 2, &sine);
  // The baseline taken in voice mode, against which the rate, bit rate and signal type are
  // compared after the switch.
  const OXE_CodecDesc voice = QueryEncoder();
  EXPECT_EQ(voice.iApplication, OXE_OPUS_APP_VOIP);
  EXPECT_EQ(voice.iSignal, OXE_OPUS_SIGNAL_AUTO);

  ASSERT_EQ(OXE_StreamSend_SetShareMusic(stream_, 1, &rate), 0);
  EXPECT_EQ(rate, 16000) << "the encoder's own rate";
  // Queried without feeding a frame in between: unlike rate or complexity, the music switch acts
  // on the current encoder at once.
  const OXE_CodecDesc music = QueryEncoder();
  EXPECT_EQ(music.iApplication, OXE_OPUS_APP_AUDIO);
  EXPECT_EQ(music.iSignal, OXE_OPUS_SIGNAL_MUSIC);
  EXPECT_EQ(music.usSampleFreq, voice.usSampleFreq);
  EXPECT_EQ(music.iEncRate, voice.iEncRate) << "the bit rate survives the switch";
  EXPECT_EQ(music.iComplexity, 2) << "the complexity survives the switch";

  // The switched encoder goes on producing packets the library decodes.
  Drain();
  Feed(16000, 20, &sine);
  std::vector<Sent> sent = Drain();
  ASSERT_FALSE(sent.empty());
  OpusDecoder* decoder = opus_decoder_create(16000, 1, nullptr);
  ASSERT_NE(decoder, nullptr);
  for (const Sent& packet : sent) {
    EXPECT_EQ(Decode(decoder, packet.payload, 16000).size(), 320u) << "20 ms per packet";
  }
  opus_decoder_destroy(decoder);

  // A new encoder (another rate) starts in shared music.
  OXE_CodecInst params48 = OpusParams(48000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params48, nullptr), 0);
  oxe_test::SineSource sine48(700.0, 48000);
  Feed(48000, 1, &sine48);
  EXPECT_EQ(QueryEncoder().usSampleFreq, 48000);
  // The music choice belongs to the stream and not to one encoder, so an encoder created later
  // starts with it.
  EXPECT_EQ(QueryEncoder().iApplication, OXE_OPUS_APP_AUDIO);

  // Switching back while a new encoder waits: the current one is switched
  // now, the waiting one takes over in voice at the next frame.
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  ASSERT_EQ(stream_->iEncChangeState, 1);
  ASSERT_EQ(OXE_StreamSend_SetShareMusic(stream_, 0, &rate), 0);
  EXPECT_EQ(rate, 48000) << "the current encoder is still the 48 kHz one";
  EXPECT_EQ(QueryEncoder().iApplication, OXE_OPUS_APP_VOIP);
  Feed(16000, 1, &sine);
  const OXE_CodecDesc back = QueryEncoder();
  EXPECT_EQ(back.usSampleFreq, 16000);
  EXPECT_EQ(back.iApplication, OXE_OPUS_APP_VOIP);
  EXPECT_EQ(back.iSignal, OXE_OPUS_SIGNAL_AUTO);
}

TEST_F(OxeStreamSendTest, RefusalsAndUnusableFrames) {
  OXE_CodecInst params = OpusParams(16000, 20, 9);
  OXE_CodecInst current;
  OXE_EncoderMode mode = {0, 0};
  EXPECT_EQ(OXE_StreamSend_GetEncoder(stream_, &current, &mode), OXE_STREAM_ERR_NO_ENCODER);
  EXPECT_EQ(OXE_StreamSend_SetEncoder(stream_, nullptr, nullptr), OXE_STREAM_ERR_PARAM);
  EXPECT_EQ(OXE_StreamSend_SetEncoder(stream_, nullptr, &mode), OXE_STREAM_ERR_PARAM)
      << "a mode without any encoder";
  OXE_CodecInst unknown = params;
  strcpy(unknown.cCodecName, "G722");
  EXPECT_EQ(OXE_StreamSend_SetEncoder(stream_, &unknown, nullptr), OXE_STREAM_ERR_NO_CODEC);
  // 30 ms is not a whole number of 20 ms encoder frames, so the codec is known but its parameters
  // are refused.
  OXE_CodecInst thirty = OpusParams(16000, 30, 9);
  EXPECT_EQ(OXE_StreamSend_SetEncoder(stream_, &thirty, nullptr), OXE_STREAM_ERR_CODEC_PARAM);
  EXPECT_EQ(PutOne(16000, static_cast<oxe_test::SineSource*>(nullptr)), OXE_STREAM_ERR_NO_ENCODER);
  // Asking for packets with no encoder is no error; there is simply nothing to send.
  EXPECT_EQ(OXE_StreamSend_GetRtpPacket(stream_, pool_), 0);
  EXPECT_EQ(OXE_StreamSend_GetEncoder(stream_, nullptr, nullptr), OXE_STREAM_ERR_PARAM);

  int32_t pt = 0;
  ASSERT_EQ(OXE_StreamSend_GetEventPt(stream_, &pt), 0);
  EXPECT_EQ(pt, 101);
  EXPECT_EQ(OXE_StreamSend_PutDigit(stream_, 16, 0), OXE_STREAM_ERR_PARAM);
  EXPECT_EQ(OXE_StreamSend_PutDigit(nullptr, 11, 1), OXE_STREAM_ERR_PARAM);

  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  struct Case {
    const char* what;
    void (*edit)(OXE_AudioFrame&);
  } cases[] = {
      {"no samples", [](OXE_AudioFrame& f) { f.psData = nullptr; }},
      {"odd length", [](OXE_AudioFrame& f) { f.iLength = 319; }},
      {"empty", [](OXE_AudioFrame& f) { f.iLength = 0; }},
      {"stereo", [](OXE_AudioFrame& f) { f.iChannels = 2; }},
      {"8-bit", [](OXE_AudioFrame& f) { f.iBitsPerSample = 8; }},
      {"longer than the buffer", [](OXE_AudioFrame& f) { f.iLength = 2 * 5761; }},
  };
  // Each case spoils one field of an otherwise usable frame. The bit depth is left at zero, which
  // the stream accepts, as the fill loop further down shows.
  for (const Case& c : cases) {
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = pcm_;
    frame.iLength = 320;
    frame.iSampleRate = 16000;
    frame.iChannels = 1;
    c.edit(frame);
    EXPECT_EQ(OXE_StreamSend_PutFrame(stream_, &frame), OXE_STREAM_ERR_OVERFLOW) << c.what;
  }
  EXPECT_EQ(OXE_StreamSend_PutFrame(stream_, nullptr), OXE_STREAM_ERR_PARAM);
  EXPECT_EQ(OXE_StreamSend_GetRtpPacket(stream_, nullptr), OXE_STREAM_ERR_PARAM);

  // Without encoding the buffer fills up at 240 ms.
  OXE_AudioFrame frame;
  memset(&frame, 0, sizeof(frame));
  frame.psData = pcm_;
  frame.iLength = 320;
  frame.iSampleRate = 16000;
  // 24 frames of 10 ms go in without a request for packets, so nothing empties the buffer in
  // between.
  for (int i = 0; i < 24; ++i) {
    ASSERT_EQ(OXE_StreamSend_PutFrame(stream_, &frame), 0) << i;
  }
  EXPECT_EQ(OXE_StreamSend_PutFrame(stream_, &frame), OXE_STREAM_ERR_OVERFLOW);
  // The backlog then drains as twelve packets.
  ASSERT_EQ(OXE_StreamSend_GetRtpPacket(stream_, pool_), 0);
  std::vector<Sent> sent = Drain();
  ASSERT_EQ(sent.size(), 12u);
  // These frames all carry stamp 0, so the time comes from the place in the backlog: the twelfth
  // packet starts at frame 22, which is 22 * 160 = 3520.
  EXPECT_EQ(sent[11].timestamp, 22u * 160u) << "each encoder frame keeps its own 10 ms counter";
}

TEST_F(OxeStreamSendTest, ResetForgetsBufferedAudio) {
  OXE_CodecInst params = OpusParams(16000, 40, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  oxe_test::SineSource sine(700.0, 16000);
  Feed(16000, 3, &sine);
  // Three frames are one short of a 40 ms packet. Had they been kept, the next frame would
  // complete a packet with timestamp 0; instead the packet starts at frame 3.
  OXE_StreamSend_Reset(stream_);
  Feed(16000, 4, &sine);
  std::vector<Sent> sent = Drain();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].timestamp, 3u * 160u);
  EXPECT_EQ(opus_packet_get_nb_frames(sent[0].payload.data(),
                                      static_cast<opus_int32>(sent[0].payload.size())),
            2);
}

// The encoder's pack operation refuses more than one frame: frames go out one
// by one with their own timestamps; refusing every frame sends nothing.
int32_t PackOnlySingles(void* encoder, const OXE_CodecFrame* frames, int32_t count, uint8_t* out,
                        int32_t outSize, int32_t* outLen) {
  if (count > 1) {
    return 209;
  }
  // Fetches the codec's own table and calls its pack from there. Going through the encoder's
  // current table would lead back into this function.
  void* table = nullptr;
  Get_OPUS_Addr(&table);
  return static_cast<const OXE_CodecOps*>(table)->pfnPack(encoder, frames, count, out, outSize,
                                                          outLen);
}
int32_t PackNothing(void*, const OXE_CodecFrame*, int32_t, uint8_t*, int32_t, int32_t*) {
  return 209;
}

TEST_F(OxeStreamSendTest, RefusedPackSendsFramesOneByOne) {
  OXE_CodecInst params = OpusParams(16000, 40, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  oxe_test::SineSource sine(700.0, 16000);
  // The encoder is taken over by the first frame, so the operation table can only be exchanged
  // after that.
  Feed(16000, 1, &sine);  // the encoder is in place
  OXE_CodecOps ops = *stream_->pstEncoder->pstOps;
  // Kept because `ops` lives on this test's stack: the pointer has to be put back before TearDown
  // frees the encoder through it.
  const OXE_CodecOps* original = stream_->pstEncoder->pstOps;
  ops.pfnPack = PackOnlySingles;
  stream_->pstEncoder->pstOps = &ops;
  Feed(16000, 7, &sine);
  std::vector<Sent> sent = Drain();
  // Eight frames, counting the one fed before the exchange, make two 40 ms packets. Each is
  // refused as a pair and goes out as two 20 ms packets, at 0, 320, 640 and 960.
  ASSERT_EQ(sent.size(), 4u);
  for (size_t k = 0; k < sent.size(); ++k) {
    EXPECT_EQ(sent[k].timestamp, k * 320u);
    EXPECT_EQ(sent[k].newSeq, 1u);
    EXPECT_EQ(opus_packet_get_nb_frames(sent[k].payload.data(),
                                        static_cast<opus_int32>(sent[k].payload.size())),
              1);
  }
  ops.pfnPack = PackNothing;
  Feed(16000, 8, &sine);
  EXPECT_TRUE(Drain().empty());
  stream_->pstEncoder->pstOps = original;
  Feed(16000, 4, &sine);
  // One packet from four frames shows that the refused audio was dropped and not kept for later
  // sending.
  ASSERT_EQ(Drain().size(), 1u) << "the stream stays usable";
}

TEST_F(OxeStreamSendTest, FullSendPoolLosesPacketsOnly) {
  oxe_test::TempDir dir;
  ASSERT_EQ(OXE_Log_CreateLogWriteThread(), 0);
  ASSERT_EQ(OXE_Log_SetPath(dir.path().c_str()), 0);
  OXE_Log_Enable(1);
  OXE_PacketPool* small = nullptr;
  ASSERT_EQ(OXE_PacketPool_Create(&small, 2), 0);
  OXE_PacketPool* pool = pool_;
  // PutOne and Drain work on pool_, so the small pool takes its place. The original is put back
  // before the small one is destroyed, because TearDown destroys whatever pool_ points to.
  pool_ = small;
  OXE_CodecInst params = OpusParams(16000, 20, 9);
  ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
  oxe_test::SineSource sine(700.0, 16000);
  Feed(16000, 20, &sine);
  // Twenty frames make ten packets. The first two stay, with timestamps 0 and 320, and the eight
  // that find no free record are lost.
  EXPECT_EQ(OXE_PacketPool_GetDataCount(small), 2);
  std::vector<Sent> kept = Drain();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].timestamp, 320u);
  Feed(16000, 2, &sine);
  std::vector<Sent> later = Drain();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].timestamp, 20u * 160u) << "encoding went on while packets were lost";
  pool_ = pool;
  OXE_PacketPool_Destroy(small);
  // The log text is written by a separate thread, so the file is polled until the message appears.
  EXPECT_TRUE(oxe_test::WaitUntil([&] {
    return oxe_test::ReadFile(dir.File("OXE_Stream.txt")).find("NetSend Packetpool is full!") !=
           std::string::npos;
  }));
  // Logging is stopped before the test ends, because the temporary directory it writes to is
  // removed on leaving the function.
  OXE_Log_Enable(0);
  OXE_Log_Uninit();
}

TEST_F(OxeStreamSendTest, FramePathAllocatesNothingAfterWarmUp) {
  for (int32_t rate : {16000, 48000}) {
    Recreate();
    OXE_CodecInst params = OpusParams(rate, 40, 9);
    ASSERT_EQ(OXE_StreamSend_SetEncoder(stream_, &params, nullptr), 0);
    oxe_test::SineSource sine(700.0, rate);
    // Eight frames make two packets, so the waiting encoder is in place and each step has run
    // before counting begins.
    Feed(rate, 8, &sine);
    Drain();
    size_t packets = 0;
    size_t allocations = 0;
    {
      rtc_testing::AllocScope scope;
      for (int i = 0; i < 100; ++i) {
        // Leaves the loop quietly; the packet count after the scope then falls short of 25 and
        // reports it.
        if (PutOne(rate, &sine) != 0) {
          break;
        }
        // Packets are taken by hand because Drain builds vectors, which would be counted as
        // allocations.
        OXE_Packet* packet = nullptr;
        while (OXE_PacketPool_GetPack(pool_, &packet) == 0) {
          ++packets;
          OXE_PacketPool_ReleasePack(packet);
        }
      }
      // Read while the scope is still open and checked after it has closed, so that the test's own
      // reporting is not counted.
      allocations = scope.Count();
    }
    EXPECT_EQ(packets, 25u) << rate;
    EXPECT_EQ(allocations, 0u) << rate;
  }
}

}  // namespace
}  // namespace oxe_stream_send_test
