// The receive stream through its stream pair: payload-type mapping and
// refusal, telephone events, timestamp conversion, decoding a libopus sine
// through the jitter buffer, concealment of lost and reordered packets, and
// the allocation-free 10 ms pull.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_stream.h"
#include "audio_engine/engine/oxe_stream_recv.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "audio_engine/engine/tests/oxe_recv_test_util.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_packet_pool.h"
#include "support/testing/alloc_counter.h"

namespace {

using oxe_test::kOpusPt;

struct Notified {
  int32_t id;
  std::vector<int32_t> words;
};

std::mutex g_notifyLock;
std::vector<Notified> g_notified;
constexpr size_t kNotifiedCapacity = 1024;

void RecordNotify(int32_t id, void* data) {
  Notified n{id, {}};
  if (id == OXE_NOTIFY_TELEPHONE_EVENT && data != nullptr) {
    const int32_t* words = static_cast<const int32_t*>(data);
    n.words.assign(words, words + 6);
  } else if (id == OXE_NOTIFY_UNSUPPORTED_PT && data != nullptr) {
    n.words.push_back(*static_cast<const int32_t*>(data));
  }
  std::lock_guard<std::mutex> hold(g_notifyLock);
  g_notified.push_back(n);
}

size_t CountNotified(int32_t id) {
  std::lock_guard<std::mutex> hold(g_notifyLock);
  size_t count = 0;
  for (const Notified& n : g_notified) {
    count += n.id == id ? 1 : 0;
  }
  return count;
}

class OxeStreamRecvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.Install();
    clock_.SetMs(now_);
    oxe_engine::OXE_Codec_Mgr_CallBackRegCodec();
    links_ = *OXE_EngineLinks_Default();
    links_.pfnNotify = RecordNotify;
    OXE_EngineLinks_Set(&links_);
    {
      std::lock_guard<std::mutex> hold(g_notifyLock);
      g_notified.clear();
      // Room for every notification a test raises, so recording one never
      // allocates inside a counted scope whatever ran before.
      g_notified.reserve(kNotifiedCapacity);
    }
    ASSERT_EQ(OXE_Stream_Create(&pair_, 3), 0);
    ASSERT_NE(pair_, nullptr);
    ASSERT_EQ(OXE_PacketPool_Create(&pool_, 120), 0);
  }
  void TearDown() override {
    OXE_Stream_Free(pair_);
    OXE_PacketPool_Destroy(pool_);
    OXE_EngineLinks_Set(nullptr);
    oxe_engine::OXE_Codec_Mgr_Clear();
    oxe_test::FakeClock::Uninstall();
  }

  void MapOpus(int32_t rate) {
    OXE_CodecInst codec;
    memset(&codec, 0, sizeof(codec));
    strcpy(codec.cCodecName, "opus");
    codec.iPayloadType = kOpusPt;
    codec.iSampleFreq = rate;
    ASSERT_EQ(OXE_Stream_SetDecoderMap(pair_, &codec), 0);
  }

  // A pool packet carrying `record`'s header and payload.
  OXE_Packet* FromRecord(const OXE_Packet& record) {
    OXE_Packet* packet = nullptr;
    EXPECT_EQ(OXE_Packet_GetEmptyPack(pool_, &packet), 0);
    OXE_PacketPool* owner = packet->pstOwner;
    memcpy(static_cast<void*>(packet), &record, offsetof(OXE_Packet, pstOwner));
    packet->pstOwner = owner;
    packet->pucPayload = packet->aucData;
    packet->pstNext = nullptr;
    packet->pstPrev = nullptr;
    return packet;
  }

  OXE_Packet* Simple(uint8_t pt, uint32_t ts, const std::vector<uint8_t>& payload) {
    std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
    record->ucPayloadType = pt;
    record->uiTimeStamp = ts;
    record->uiSsrc = oxe_test::kSsrc;
    memcpy(record->aucData, payload.data(), payload.size());
    record->uiPayloadLen = static_cast<uint32_t>(payload.size());
    return FromRecord(*record);
  }

  // Advances the clock by 10 ms and pulls one frame.
  std::vector<int16_t> Pull(OXE_AudioFrame* frame) {
    now_ += 10;
    clock_.SetMs(now_);
    memset(frame_, 0, sizeof(frame_));
    memset(frame, 0, sizeof(*frame));
    frame->psData = frame_;
    EXPECT_EQ(OXE_Stream_GetFrame(pair_, frame, nullptr), 0);
    return std::vector<int16_t>(frame_, frame_ + frame->iLength / 2);
  }

  oxe_test::FakeClock clock_;
  uint32_t now_ = 1000;
  OXE_EngineLinks links_;
  void* pair_ = nullptr;
  OXE_PacketPool* pool_ = nullptr;
  int16_t frame_[960];
};

TEST_F(OxeStreamRecvTest, PayloadTypesMapToDecodersAndUnknownOnesAreRefused) {
  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  strcpy(codec.cCodecName, "speex");
  EXPECT_EQ(OXE_Stream_SetDecoderMap(pair_, &codec), OXE_STREAMRECV_ERR_NO_CODEC);
  EXPECT_EQ(OXE_Stream_SetDecoderMap(pair_, nullptr), OXE_STREAMRECV_ERR_PARAM);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  MapOpus(16000);

  const int32_t freeBefore = OXE_PacketPool_GetFreeCount(pool_);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(OXE_Stream_PutPacket(pair_, Simple(99, 100u * i, {1, 2, 3})), OXE_STREAMRECV_ERR_NO_DECODER)
        << "packet " << i << " of an unmapped payload type must be refused";
  }
  EXPECT_EQ(OXE_PacketPool_GetFreeCount(pool_), freeBefore) << "refused packets go back to their pool";
  ASSERT_EQ(CountNotified(OXE_NOTIFY_UNSUPPORTED_PT), 1u) << "the fifth repeat notifies once";
  {
    std::lock_guard<std::mutex> hold(g_notifyLock);
    EXPECT_EQ(g_notified.back().words[0], (3 << 16) | 99);
  }
  // The mapped payload type is accepted and stored.
  EXPECT_EQ(OXE_Stream_PutPacket(pair_, Simple(kOpusPt, 960, {0x08, 0x01})), 0);
  EXPECT_EQ(OXE_Stream_GetBufferedPackets(pair_), 1);
  // A decode request for a payload type without decoder fails with the same code.
  int16_t out[960];
  OXE_JB_DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.iPayloadType = 13;
  request.psOut = out;
  request.iOutCapacity = 960;
  EXPECT_EQ(oxe_engine::StreamRecv_Decode(OXE_Stream_GetRecv(pair_), &request),
            OXE_STREAMRECV_ERR_NO_DECODER);
  EXPECT_EQ(oxe_engine::StreamRecv_Decode(nullptr, &request), OXE_STREAMRECV_ERR_PARAM);
}

// The received-payload hook sees each payload before it is decoded; one
// that shortens it to nothing removes it and the decode fails.
int32_t g_hookLength = -1;
int32_t g_hookKeep = 1;
int32_t ReceivedPayloadHook(OXE_ADHookData* data) {
  g_hookLength = data->iLength;
  if (g_hookKeep == 0) data->iLength = 0;
  return 0;
}

TEST_F(OxeStreamRecvTest, ReceivedPayloadHookSeesEachPayloadAndCanRemoveIt) {
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  MapOpus(16000);
  ASSERT_EQ(OXE_ADHook_Register(3, OXE_ADHOOK_DECODE_IN, ReceivedPayloadHook, nullptr), OXE_ADHOOK_OK);
  uint8_t payload[] = {0x08, 0x01, 0x02};
  int16_t out[960];
  OXE_JB_DecodeRequest request;
  memset(&request, 0, sizeof(request));
  request.iPayloadType = kOpusPt;
  request.pucPayload = payload;
  request.iPayloadLen = sizeof(payload);
  request.psOut = out;
  request.iOutCapacity = 960;
  g_hookKeep = 1;
  g_hookLength = -1;
  EXPECT_EQ(oxe_engine::StreamRecv_Decode(OXE_Stream_GetRecv(pair_), &request), OXE_STREAM_OK);
  EXPECT_EQ(g_hookLength, 3) << "the hook saw the payload";
  EXPECT_GT(request.iOutSamples, 0);
  g_hookKeep = 0;
  EXPECT_EQ(oxe_engine::StreamRecv_Decode(OXE_Stream_GetRecv(pair_), &request),
            OXE_STREAMRECV_ERR_DECODE)
      << "a removed payload is not decoded";
  // Concealment requests carry no payload and never reach the hook.
  g_hookLength = -1;
  request.pucPayload = nullptr;
  request.iPayloadLen = 0;
  EXPECT_EQ(oxe_engine::StreamRecv_Decode(OXE_Stream_GetRecv(pair_), &request), OXE_STREAM_OK);
  EXPECT_EQ(g_hookLength, -1);
  EXPECT_EQ(OXE_ADHook_UnRegister(3, OXE_ADHOOK_DECODE_IN), OXE_ADHOOK_OK);
}

TEST_F(OxeStreamRecvTest, TelephoneEventsAreReportedOncePerEnd) {
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  const std::vector<uint8_t> endOf5 = {5, 0x80 | 10, 0x03, 0x20};
  struct Case {
    const char* name;
    uint32_t ts;
    std::vector<uint8_t> payload;
    size_t reportsAfter;
  };
  const Case cases[] = {
      {"first end packet", 20000, endOf5, 1},
      {"repeat of the end packet", 20000, endOf5, 1},
      {"third repeat", 20000, endOf5, 1},
      {"not yet ended", 30000, {6, 10, 0, 80}, 1},
      {"payload of 3 bytes", 31000, {6, 0x80, 0}, 1},
      {"event code above 15", 32000, {16, 0x80, 0, 80}, 1},
      {"6000 below the last resets and reports", 14000, endOf5, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OXE_Stream_PutPacket(pair_, Simple(OXE_STREAMRECV_EVENT_PT, c.ts, c.payload)), 0) << c.name;
    EXPECT_EQ(CountNotified(OXE_NOTIFY_TELEPHONE_EVENT), c.reportsAfter) << c.name;
  }
  std::lock_guard<std::mutex> hold(g_notifyLock);
  const std::vector<int32_t> expected = {3, 5, 800, 10, 2, 1};
  EXPECT_EQ(g_notified.back().words, expected);
  EXPECT_EQ(OXE_Stream_GetBufferedPackets(pair_), 0) << "events never enter the jitter buffer";
}

struct RateCase {
  const char* name;
  int32_t rate;
  int32_t format;
  int32_t tsClock;
};

class OxeStreamRecvRateTest : public OxeStreamRecvTest,
                              public ::testing::WithParamInterface<RateCase> {};

TEST_P(OxeStreamRecvRateTest, SineComesOutAtItsFrequencyOnTheDecoderClock) {
  const RateCase c = GetParam();
  OXE_Stream_SetTimeStampFormat(pair_, c.format);
  MapOpus(c.rate);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  oxe_test::OpusPacketSource source(c.rate, 440.0, c.tsClock);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  std::vector<int16_t> tail;
  std::vector<int32_t> stamps;
  int32_t firstLoudPull = -1;
  int32_t lastRate = 0;
  for (int32_t pull = 0; pull < 300; ++pull) {
    if (pull % 2 == 0) {
      source.Next(record.get(), now_);
      ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*record)), 0);
    }
    OXE_AudioFrame frame;
    std::vector<int16_t> samples = Pull(&frame);
    lastRate = frame.iSampleRate;
    if (firstLoudPull < 0 && oxe_test::Rms(samples) > 1000.0) {
      firstLoudPull = pull;
    }
    if (pull >= 200) {
      tail.insert(tail.end(), samples.begin(), samples.end());
      stamps.push_back(frame.iTimeStamp);
    }
  }
  EXPECT_EQ(lastRate, c.rate) << c.name;
  EXPECT_NEAR(oxe_test::PeakFrequency(tail, c.rate), 440.0, 10.0) << c.name;
  EXPECT_GT(oxe_test::Rms(tail), 3000.0) << c.name;
  // Onset after the first packet: the buffer's initial depth (40 ms); a
  // stream whose first decoder changes the rate re-buffers once (up to 80 ms).
  EXPECT_GE((firstLoudPull + 1) * 10, 40) << c.name;
  EXPECT_LE((firstLoudPull + 1) * 10, c.rate == 16000 ? 40 : 80) << c.name;
  // The playout timestamps of the decoded packets advance on the decoder clock.
  const int32_t perPacket = c.rate / 50;
  int32_t matching = 0;
  for (size_t i = 1; i < stamps.size(); ++i) {
    const int32_t step = stamps[i] - stamps[i - 1];
    matching += (step == 0 || step == perPacket) ? 1 : 0;
  }
  EXPECT_EQ(matching, static_cast<int32_t>(stamps.size()) - 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rates, OxeStreamRecvRateTest,
                         ::testing::Values(RateCase{"16k_48k_clock", 16000, 1, 48000},
                                           RateCase{"16k_own_clock", 16000, 0, 16000},
                                           RateCase{"48k_48k_clock", 48000, 1, 48000}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(OxeStreamRecvTest, LostAndReorderedPacketsAreConcealedWithoutGaps) {
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  oxe_test::OpusPacketSource source(16000, 300.0, 16000);
  std::vector<std::unique_ptr<OXE_Packet>> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back(oxe_test::NewRecord());
    source.Next(records.back().get(), 0);
  }
  // About 8 % lost (never more than two in a row) and every 7th pair swapped.
  std::vector<int> order;
  int lost = 0;
  int lostBeforeEnd = 0;  // played before the run ends
  for (int i = 0; i < 200; ++i) {
    if (i > 20 && (i % 13 == 0 || i % 29 == 0)) {
      ++lost;
      lostBeforeEnd += i < 180 ? 1 : 0;
      continue;
    }
    order.push_back(i);
  }
  for (size_t k = 5; k + 1 < order.size(); k += 7) {
    std::swap(order[k], order[k + 1]);
  }
  EXPECT_GE(lost * 100 / 200, 5);
  EXPECT_LE(lost * 100 / 200, 10);
  std::vector<int16_t> out;
  size_t next = 0;
  for (int32_t pull = 0; pull < 390; ++pull) {
    // Each packet arrives in its 20 ms slot (a swapped pair arrives together).
    while (next < order.size() && order[next] * 2 <= pull + (next + 1 < order.size() && order[next] > order[next + 1] ? 2 : 0)) {
      records[order[next]]->uiArrivalTime = now_;
      ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*records[order[next]])), 0);
      ++next;
    }
    OXE_AudioFrame frame;
    std::vector<int16_t> samples = Pull(&frame);
    if (pull >= 40) {
      out.insert(out.end(), samples.begin(), samples.end());
    }
  }
  // Continuous output: no near-silent stretch longer than 2 ms anywhere.
  EXPECT_LE(oxe_test::LongestQuietRun(out, 200), 32);
  EXPECT_NEAR(oxe_test::PeakFrequency(out, 16000), 300.0, 10.0);
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_GetStat(OXE_Stream_GetRecv(pair_)->pstJb, &stat), 0);
  EXPECT_GE(stat.uiPlcCount, static_cast<uint32_t>(lostBeforeEnd)) << "every lost packet was concealed";
}

// What the jitter buffer reports to the quality monitor for every stored
// packet (buffer delay, received total, lost total).
struct RecvReport {
  uint32_t delayMs, received, lost;
};
std::vector<RecvReport> g_recvReports;
void RecordRecvDelay(uint32_t, uint32_t delayMs, uint32_t received, uint32_t lost) {
  g_recvReports.push_back({delayMs, received, lost});
}

// The jitter buffer's figures as the channel statistics carry them, for a
// stream that loses a packet or has a burst of packets arrive late together.
// A concealment either stands in for a lost packet, or for one that comes
// late: then the packet plays after it (the playout stretched) or, when more
// was concealed meanwhile, it is dropped as too late.
TEST_F(OxeStreamRecvTest, JitterBufferFiguresOfLossAndLatenessReachTheStatistics) {
  struct Case {
    const char* name;
    std::vector<int> lost;  // packets that never arrive
    int lateFrom;           // first of four packets that arrive together...
    int lateMs;             // ...this late (0: none)
    bool wantStretch;
  } cases[] = {
      {"clean", {}, -1, 0, false},
      {"two packets lost", {60, 90}, -1, 0, false},
      {"four packets 70 ms late together", {}, 60, 70, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    links_.pfnVqmUpdateRecvDelay = RecordRecvDelay;
    g_recvReports.clear();
    g_recvReports.reserve(256);
    MapOpus(16000);
    ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
    oxe_test::OpusPacketSource source(16000, 300.0, 16000);
    std::vector<std::unique_ptr<OXE_Packet>> records;
    std::vector<int> due;  // pull at which each packet arrives, -1 never
    for (int i = 0; i < 150; ++i) {
      records.push_back(oxe_test::NewRecord());
      source.Next(records.back().get(), 0);
      int at = 2 * i;
      if (c.lateMs > 0 && i >= c.lateFrom && i < c.lateFrom + 4) at = 2 * c.lateFrom + c.lateMs / 10;
      for (int l : c.lost) at = l == i ? -1 : at;
      due.push_back(at);
    }
    int32_t maxTarget = 0;
    int stored = 0;
    for (int32_t pull = 0; pull < 300; ++pull) {
      for (int i = 0; i < 150; ++i) {
        if (due[i] != pull) continue;
        records[i]->uiArrivalTime = now_;
        ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*records[i])), 0);
        ++stored;
      }
      OXE_AudioFrame frame;
      Pull(&frame);
      OXE_JB_Stat seen;
      ASSERT_EQ(OXE_JB_GetStat(OXE_Stream_GetRecv(pair_)->pstJb, &seen), 0);
      maxTarget = std::max(maxTarget, seen.iTargetBufDelay);
    }
    OXE_ChannelStatistics stats;
    memset(&stats, 0, sizeof(stats));
    OXE_StreamGetChannelStats(pair_, &stats);
    const uint32_t* w = stats.auiWords;
    const uint32_t concealed = w[OXE_STAT_PLC_COUNT];
    const uint32_t stretched = w[OXE_STAT_JB_STRETCHED];
    const uint32_t late = w[OXE_STAT_JB_TOO_LATE];
    // Concealments while the stream plays: the last packet's end is
    // concealed too, as the stream runs dry.
    EXPECT_EQ(stretched > 0, c.wantStretch)
        << "stretched " << stretched << ", concealed " << concealed << ", late " << late;
    if (c.lateMs > 0) {
      EXPECT_GE(concealed, stretched + late) << "each late packet had a stand-in";
      EXPECT_GT(maxTarget, 0) << "the burst raised the buffering target";
    } else {
      EXPECT_EQ(late, 0u);
      EXPECT_GE(concealed, static_cast<uint32_t>(c.lost.size()));
    }
    EXPECT_EQ(w[OXE_STAT_JB_TARGET] <= static_cast<uint32_t>(std::max(maxTarget, 0)), true);
    // Every stored packet reported its buffer delay to the quality monitor,
    // with the running totals.
    ASSERT_EQ(g_recvReports.size(), static_cast<size_t>(stored - static_cast<int>(late)));
    EXPECT_EQ(g_recvReports.back().received, static_cast<uint32_t>(stored));
    EXPECT_EQ(g_recvReports.back().lost, static_cast<uint32_t>(c.lost.size()));
  }
}

// The estimator's own score for a one-way delay and a loss in 1/100 %, every
// other input at its default: what the receive side must report.
float ReferenceMos(uint16_t oneWayMs, uint16_t loss) {
  OXE_MOS mos;
  OXE_MOS_Init(&mos, nullptr);
  OXE_MOS_Input in;
  OXE_MOS_InputUnset(&in);
  in.codec = 10;  // the row receive streams rate with
  in.ta = oneWayMs;
  in.ppl = loss;
  OXE_MOS_Output out;
  OXE_MOS_Progress progress;
  EXPECT_EQ(OXE_MOS_Calc(&mos, &in, &out, &progress), OXE_MOS_OK);
  return static_cast<float>(out.mos) / 1000.0f;
}

TEST_F(OxeStreamRecvTest, NetworkQualityIsRatedFromDelayAndLoss) {
  float mos = -1.0f;
  EXPECT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, 0, &mos), OXE_STREAMRECV_ERR_JB)
      << "no statistics before the jitter buffer is initialised";
  EXPECT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, 0, nullptr), OXE_STREAMRECV_ERR_PARAM);
  EXPECT_EQ(OXE_Stream_GetNetworkQualityByMos(nullptr, 0, &mos), OXE_STREAMRECV_ERR_PARAM);
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  const OXE_Stream* pair = static_cast<const OXE_Stream*>(pair_);

  struct Case {
    const char* name;
    int32_t delay;
    int32_t oneWay;
  };
  const Case cases[] = {
      {"no delay value", 0, 0},
      {"half the round trip", 200, 100},
      {"half a longer round trip", 700, 350},
      {"at the limit", 1000, 500},
      {"beyond the limit", 4000, 500},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, c.delay, &mos), 0) << c.name;
    EXPECT_EQ(pair->iOneWayDelay, c.oneWay) << c.name;
    EXPECT_EQ(pair->iLoss, 0) << c.name;
    EXPECT_FLOAT_EQ(mos, ReferenceMos(static_cast<uint16_t>(c.oneWay), 0)) << c.name;
  }
  ASSERT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, 0, &mos), 0);
  const float clean = mos;
  // R = 93.2 - 19 for the codec row the streams rate with (3.787 without
  // delay): a clean, short path gives the best score that row allows, not
  // the top of the scale.
  EXPECT_NEAR(clean, 3.787f, 0.001f) << "a clean, short path rates with the stream's codec row";

  // A statistics period without a single packet counts everything as lost.
  ASSERT_EQ(OXE_Stream_ComputeStat(pair_), 0);
  ASSERT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, 0, &mos), 0);
  EXPECT_EQ(pair->iLoss, 10000);
  EXPECT_EQ(pair->iOneWayDelay, 500) << "total loss counts as the longest delay";
  EXPECT_FLOAT_EQ(mos, ReferenceMos(500, 10000));
  EXPECT_LT(mos, clean);
}

TEST_F(OxeStreamRecvTest, NetworkQualityFollowsTheMeasuredLoss) {
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  oxe_test::OpusPacketSource source(16000, 300.0, 16000);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  for (int32_t pull = 0; pull < 200; ++pull) {
    if (pull % 2 == 0) {
      source.Next(record.get(), now_);
      // One packet in ten never arrives.
      if (pull / 2 % 10 != 5) {
        ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*record)), 0);
      }
    }
    OXE_AudioFrame frame;
    Pull(&frame);
  }
  ASSERT_EQ(OXE_Stream_ComputeStat(pair_), 0);
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_GetStat(OXE_Stream_GetRecv(pair_)->pstJb, &stat), 0);
  ASSERT_GT(stat.uiTotalLossRate, 0u);
  ASSERT_LT(stat.uiTotalLossRate, 100u);
  float mos = -1.0f;
  // A 300 ms round trip: 150 ms one way.
  ASSERT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, 300, &mos), 0);
  const OXE_Stream* pair = static_cast<const OXE_Stream*>(pair_);
  EXPECT_EQ(pair->iLoss, static_cast<int32_t>(stat.uiTotalLossRate) * 100);
  EXPECT_EQ(pair->iOneWayDelay, 150);
  EXPECT_FLOAT_EQ(mos, ReferenceMos(150, static_cast<uint16_t>(pair->iLoss)));
  EXPECT_LT(mos, ReferenceMos(150, 0)) << "losses lower the score";
}

// A path that stalls and then delivers everything at once loses nothing on
// the network, yet the listener hears the buffer run dry: the estimate reads
// the concealed share of what was played.
TEST_F(OxeStreamRecvTest, NetworkQualityCountsWhatWasPlayedConcealed) {
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  oxe_test::OpusPacketSource source(16000, 300.0, 16000);
  std::vector<std::unique_ptr<OXE_Packet>> held;
  constexpr int32_t kStallFrom = 100;
  constexpr int32_t kStallTo = 140;  // 400 ms of packets held back
  for (int32_t pull = 0; pull < 300; ++pull) {
    if (pull % 2 == 0) {
      std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
      source.Next(record.get(), now_);
      if (pull >= kStallFrom && pull < kStallTo) {
        held.push_back(std::move(record));
      } else {
        for (std::unique_ptr<OXE_Packet>& late : held) {
          late->uiArrivalTime = now_;
          ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*late)), 0);
        }
        held.clear();
        ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*record)), 0);
      }
    }
    OXE_AudioFrame frame;
    Pull(&frame);
  }
  ASSERT_EQ(OXE_Stream_ComputeStat(pair_), 0);
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_GetStat(OXE_Stream_GetRecv(pair_)->pstJb, &stat), 0);
  ASSERT_GT(stat.uiOutLossRate, stat.uiTotalLossRate)
      << "the stall was played concealed, beyond what the network lost";
  float mos = -1.0f;
  ASSERT_EQ(OXE_Stream_GetNetworkQualityByMos(pair_, 300, &mos), 0);
  const OXE_Stream* pair = static_cast<const OXE_Stream*>(pair_);
  EXPECT_EQ(pair->iLoss, static_cast<int32_t>(stat.uiOutLossRate) * 100);
  EXPECT_LT(mos, ReferenceMos(150, 0)) << "drop-outs lower the score";
}

TEST_F(OxeStreamRecvTest, AFrameRateChangeReinitialisesBeforeTheNextPull) {
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  EXPECT_EQ(OXE_JB_GetSampleRate(OXE_Stream_GetRecv(pair_)->pstJb), 16000u);
  oxe_test::OpusPacketSource source(48000, 440.0, 48000);
  MapOpus(48000);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  for (int32_t pull = 0; pull < 20; ++pull) {
    if (pull % 2 == 0) {
      source.Next(record.get(), now_);
      OXE_Stream_PutPacket(pair_, FromRecord(*record));
    }
    OXE_AudioFrame frame;
    Pull(&frame);
  }
  EXPECT_EQ(OXE_JB_GetSampleRate(OXE_Stream_GetRecv(pair_)->pstJb), 48000u);
  OXE_AudioFrame frame;
  Pull(&frame);
  EXPECT_EQ(frame.iSampleRate, 48000);
  EXPECT_EQ(frame.iLength, 960);
}

TEST_F(OxeStreamRecvTest, TenMillisecondPullAllocatesNothingAfterWarmUp) {
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  oxe_test::OpusPacketSource source(16000, 440.0, 16000);
  std::vector<std::unique_ptr<OXE_Packet>> records;
  for (int i = 0; i < 200; ++i) {
    records.push_back(oxe_test::NewRecord());
    source.Next(records.back().get(), 0);
  }
  int16_t buffer[960];
  auto cycle = [&](int i) {
    if (i % 2 == 0) {
      OXE_Packet* record = records[static_cast<size_t>(i / 2)].get();
      record->uiArrivalTime = now_;
      if (i % 26 != 0) {  // with losses, so concealment is exercised too
        OXE_Stream_PutPacket(pair_, FromRecord(*record));
      }
    }
    now_ += 10;
    clock_.SetMs(now_);
    OXE_AudioFrame frame;
    memset(&frame, 0, sizeof(frame));
    frame.psData = buffer;
    OXE_Stream_GetFrame(pair_, &frame, nullptr);
  };
  for (int i = 0; i < 100; ++i) cycle(i);
  rtc_testing::AllocScope scope;
  for (int i = 100; i < 400; ++i) cycle(i);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace

namespace {

TEST_F(OxeStreamRecvTest, ExcessDepthIsDrainedByCompression) {
  MapOpus(16000);
  ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
  oxe_test::OpusPacketSource source(16000, 200.0, 16000);
  std::unique_ptr<OXE_Packet> record = oxe_test::NewRecord();
  OXE_JB* jb = OXE_Stream_GetRecv(pair_)->pstJb;
  int32_t sent = 0;
  std::vector<int16_t> out;
  int32_t depthAfterBurst = 0;
  for (int32_t pull = 0; pull < 1500; ++pull) {
    // Packets due by now; from pull 300 the sender runs 300 ms ahead (a burst
    // of 15 packets, then the same 20 ms spacing).
    const int32_t due = pull / 2 + 1 + (pull >= 300 ? 15 : 0);
    while (sent < due) {
      source.Next(record.get(), now_);
      ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*record)), 0);
      ++sent;
    }
    if (pull == 301) depthAfterBurst = OXE_Stream_GetBufferedPackets(pair_);
    OXE_AudioFrame frame;
    std::vector<int16_t> samples = Pull(&frame);
    if (pull >= 290) out.insert(out.end(), samples.begin(), samples.end());
  }
  OXE_JB_Stat stat;
  ASSERT_EQ(OXE_JB_GetStat(jb, &stat), 0);
  const int32_t depthAtEnd = OXE_Stream_GetBufferedPackets(pair_);
  EXPECT_GT(stat.uiTsmCount, 0u) << "the excess depth was compressed";
  EXPECT_LT(depthAtEnd, depthAfterBurst - 5) << "the buffer drained faster than real time";
  const double sineStep = 8000.0 * 2.0 * M_PI * 200.0 / 16000;
  EXPECT_LE(oxe_test::LargestJump(out), static_cast<int32_t>(1.5 * sineStep)) << "no clicks";
  EXPECT_LE(oxe_test::LongestQuietRun(out, 200), 32);
}

}  // namespace

namespace {

// With the concealment control on (3 allowed), concealment beyond the third
// in a row is silent; with it off the decoder keeps concealing.
TEST_F(OxeStreamRecvTest, ConcealmentControlSilencesLongRuns) {
  for (uint32_t control : {0u, 1u}) {
    OXE_Stream_Free(pair_);
    ASSERT_EQ(OXE_Stream_Create(&pair_, 3), 0);
    MapOpus(16000);
    OXE_JB* jb = OXE_Stream_GetRecv(pair_)->pstJb;
    OXE_JB_SetParamsRecord record = {0, 0, 0, control, 3};
    ASSERT_EQ(OXE_JB_SetParams(jb, 0, &record), 0);
    ASSERT_EQ(OXE_Stream_InitJb(pair_), 0);
    oxe_test::OpusPacketSource source(16000, 300.0, 16000);
    std::unique_ptr<OXE_Packet> packet = oxe_test::NewRecord();
    std::vector<int16_t> window;
    OXE_JB_Stat stat;
    for (int32_t pull = 0; pull < 160; ++pull) {
      if (pull % 2 == 0 && pull < 100) {
        source.Next(packet.get(), now_);
        ASSERT_EQ(OXE_Stream_PutPacket(pair_, FromRecord(*packet)), 0);
      }
      OXE_AudioFrame frame;
      std::vector<int16_t> samples = Pull(&frame);
      ASSERT_EQ(OXE_JB_GetStat(jb, &stat), 0);
      // From the fifth concealment on, the fourth one has reached the output.
      if (stat.uiPlcCount >= 5 && window.size() < 480) {
        window.insert(window.end(), samples.begin(), samples.end());
      }
    }
    ASSERT_GE(window.size(), 480u) << control;
    int32_t peak = 0;
    for (int16_t s : window) peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    if (control == 1) {
      EXPECT_EQ(peak, 0) << "concealment after the third in a row is silent";
    } else {
      EXPECT_GT(peak, 0) << "without the control the decoder keeps concealing";
    }
  }
}

}  // namespace
