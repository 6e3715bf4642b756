// The session's side of the strategy: callbacks out to the application and
// the application's records in.
#include "media/session/rtc_media_strategy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/testing/media_test_support.h"

namespace rtc_media_strategy_test {
namespace {

using media_testing::LogCapture;

// Holds its own copy of the data bytes, so a test can still read the payload after the callback
// has returned.
struct Event {
  uint32_t id;
  uint32_t param;
  std::string payload;
};
std::mutex g_lock;
std::vector<Event> g_events;

// Event data may be null, which leaves the payload empty. Otherwise exactly `length` bytes are
// copied, zeros included, so the payload's size is the length the session reported.
void Record(uintptr_t, const MEDIA_EVENT* event) {
  Event e{event->eventId, event->param, {}};
  if (event->data != nullptr) {
    e.payload.assign(static_cast<const char*>(event->data), event->length);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_events.push_back(e);
}

// Goes through memcpy because the offset need not be aligned for a uint32_t. There is no bounds
// check: the caller must know that `at + 4` lies within the payload, which is why the tests assert
// the size first.
uint32_t Word(const std::string& payload, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, payload.data() + at, sizeof(v));
  return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }

// The callback is process-wide, so each test registers it anew. The events are cleared before
// registration, which keeps a previous test's events out of the counts. The destructor's body runs
// before `media` is destroyed, so whatever the session raises while going down no longer reaches
// Record.
class MediaStrategyTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kSessionId = 4242;
  MediaStrategyTest() : media(kSessionId, 0) {
    g_events.clear();
    MEDIA_SetCallback(Record, 0);
  }
  ~MediaStrategyTest() override { MEDIA_SetCallback(nullptr, 0); }
  // Filters by id and keeps arrival order, so a test can count one kind of event whatever else was
  // raised.
  std::vector<Event> EventsOf(uint32_t id) {
    std::vector<Event> out;
    for (const Event& e : g_events) {
      if (e.id == id) {
        out.push_back(e);
      }
    }
    return out;
  }
  CMedia media;
};

TEST_F(MediaStrategyTest, ShareFrameRateCallbackRaisesEvent1004) {
  // The first field carries the frame rate: 15 here has to come back as the event's four data
  // bytes, while the session id travels in `param`.
  StrategyCallbackPayload payload{15, 0, nullptr};
  MediaStrategyCbProcess(&media, kStrategyCbShareFrameRate, &payload);
  std::vector<Event> seen = EventsOf(MEDIA_EVENT_VIDEO_STRATEGY_KIND7);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].param, kSessionId);
  ASSERT_EQ(seen[0].payload.size(), 4u) << "the frame rate travels as 4 bytes";
  EXPECT_EQ(Word(seen[0].payload, 0), 15u);

  // The event from the call above is cleared in each round, otherwise the emptiness check would
  // fail on it.
  for (uint32_t quiet : {4u, 6u, 99u}) {
    g_events.clear();
    MediaStrategyCbProcess(&media, quiet, &payload);
    EXPECT_TRUE(g_events.empty()) << "callback type " << quiet << " changes nothing";
  }
  LogCapture log;
  MediaStrategyCbProcess(nullptr, kStrategyCbShareFrameRate, &payload);
  EXPECT_TRUE(log.Contains("pObj is null"));
}

TEST_F(MediaStrategyTest, SessionStrategyReachesTheApplicationThroughItsCallback) {
  ASSERT_NE(media.m_pStrategy, nullptr);
  // Nothing here calls MediaStrategyCbProcess directly. The local share is announced first, then
  // the up side is asked for its maximum, and an event can appear only if the strategy itself
  // calls back into the session.
  const DataShareStateInfo local{kDataStateLocal, 64, 500, 10, 15};
  ASSERT_EQ(media.m_pStrategy->StrategyDataAction(&local), kStrategyOk);
  uint16_t rate = 0;
  media.m_pStrategy->Up()->SvcStrategyUpdataMaxUpShare(true, &rate);
  std::vector<Event> seen = EventsOf(MEDIA_EVENT_VIDEO_STRATEGY_KIND7);
  ASSERT_EQ(seen.size(), 1u) << "the session registered its callback with its strategy";
  EXPECT_EQ(Word(seen[0].payload, 0), 13u);
}

TEST_F(MediaStrategyTest, ClearWordCallbackZeroesTheFirstWord) {
  // Starts at a non-zero value so that the 0 read afterwards proves the write through the
  // payload's pointer.
  uint32_t word = 77;
  StrategyCallbackPayload payload{0, 0, &word};
  MediaStrategyCbProcess(&media, 2, &payload);
  EXPECT_EQ(word, 0u);
}

TEST_F(MediaStrategyTest, WatchResponseIsReportedAsEvent1001) {
  SvcWatchResponse response{};
  std::strcpy(response.seqNo, "seq-17");
  // Row 0 stays zero and row 1 is filled, so the checks below also prove the distance between rows
  // in the report.
  response.table.rowCount = 2;
  response.table.rows[1] = SvcResolutionRow{};
  response.table.rows[1].ssrc = 0x1234;
  response.table.rows[1].height = 360;
  response.table.rows[1].width = 640;
  response.table.rows[1].bandwidth = 700;
  response.table.rows[1].status = 1;
  response.table.rows[1].protocol = 1;
  StrategyCallbackPayload payload{0, 0, &response};
  MediaStrategyCbProcess(&media, kStrategyCbWatchResponse, &payload);
  std::vector<Event> seen = EventsOf(MEDIA_EVENT_VIDEO_UP_LAYERS);
  ASSERT_EQ(seen.size(), 1u);
  const std::string& r = seen[0].payload;
  // The size is asserted before any Word call, since those read at fixed offsets.
  ASSERT_EQ(r.size(), kStrategyReportSize);
  EXPECT_EQ(std::string(r.c_str()), "seq-17");
  EXPECT_EQ(Word(r, 136), 2u);
  // Rows start at byte 144 and take 48 bytes each, so the second row begins at 192.
  const size_t row = 144 + 48;
  EXPECT_EQ(Word(r, row), 0x1234u);
  // Two 16-bit fields share each of these words, the first in the low half. 360 | (640 << 16)
  // therefore expects the height at byte 4 of the row and the width at byte 6.
  EXPECT_EQ(Word(r, row + 4), 360u | (640u << 16)) << "height then width";
  EXPECT_EQ(Word(r, row + 8), 700u | (1u << 16)) << "bandwidth then status";
  EXPECT_EQ(Word(r, row + 12), 1u);
}

// A down-stream request table with `count` windows written as the
// application writes them.
std::vector<uint8_t> DownRequest(uint32_t count, uint32_t claimed) {
  // The buffer has the full table size whatever `count` is, so up to 26 windows fit. `claimed` is
  // written separately, which lets a test announce more windows than the table holds.
  std::vector<uint8_t> t(kDownReqTableSize, 0);
  Put32(t.data(), claimed);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = t.data() + kDownReqWindowsAt + kDownReqWindowSize * i;
    Put32(e + 8, 100 + i);            // SSRC
    Put32(e + 12, 640);               // width
    Put32(e + 16, 360);               // height
    // Window 0 asks for 300 and window 1 for 400. The different maxima make the shares unequal, so
    // swapped results would be noticed.
    Put32(e + 24, 300 + 100 * i);     // H.264 maximum
    Put32(e + 36, 100);               // H.264 minimum
    Put32(e + 80, 0xDEADBEEF);        // overwritten by the session
  }
  return t;
}

TEST_F(MediaStrategyTest, DownStreamRequestCarriesTheAssignedBandwidthAtByte80) {
  // The budget has to be known before the request, because the request divides it in proportion to
  // the windows' maxima. With 1000 over 300 + 400, the first gets 300000 / 700 = 428 and the
  // second 400000 / 700 = 571. Integer division rounds both down, so the sum is 999.
  media.m_pStrategy->StrategyRedistributeDataTmmbr(1000);
  std::vector<uint8_t> table = DownRequest(2, 2);
  ASSERT_EQ(media.MediaSetAllDownStream(table.data()), 0);
  // The session writes its answer into the application's own table, so the same buffer is read
  // again after the call.
  const uint32_t first = Word(std::string(table.begin(), table.end()), kDownReqWindowsAt + 80);
  const uint32_t second =
      Word(std::string(table.begin(), table.end()), kDownReqWindowsAt + kDownReqWindowSize + 80);
  EXPECT_EQ(first, 1000u * 300 / 700);
  EXPECT_EQ(second, 1000u * 400 / 700);

  LogCapture log;
  // All 26 entries are really there and only the count lies. Following 4000 would read far past
  // the buffer.
  std::vector<uint8_t> lying = DownRequest(26, 4000);
  EXPECT_EQ(media.MediaSetAllDownStream(lying.data()), 0)
      << "a window count beyond the table is bounded to its 26 entries";
  EXPECT_TRUE(log.Contains("window request count 4000 above 26"));
  EXPECT_EQ(media.MediaSetAllDownStream(nullptr), MEDIA_ERR_FAILED);
}

TEST_F(MediaStrategyTest, EmptyWatchRequestClosesEncodersAndPausesDetection) {
  LogCapture log;
  MEDIA_STREAM_PARAMS params{};
  params.uiBandwidth = 4000;
  // The detection must be running first, or the paused state checked later would not show a change
  // made by the watch request.
  params.uiStrategyFlag = 1;  // start the detection
  ASSERT_EQ(media.MediaSetStrategyParams(&params), 0);
  ASSERT_EQ(media.m_pStrategy->Detect()->Status(), kDetectRunning);
  std::vector<uint8_t> table(kWatchReqTableSize, 0);
  media.MediaSetAllUpStream(table.data());
  EXPECT_EQ(media.m_pStrategy->Detect()->Status(), kDetectPaused);
  EXPECT_TRUE(log.Contains("Send Msg MEDIA_MSG_ASYN_VIDEO_UPSTREAM"))
      << "the encoder set reached the video object";
  EXPECT_FALSE(log.Contains("UpdateSvcUpStream failed!")) << "the video object took the set";
  EXPECT_EQ(media.MediaSetAllUpStream(nullptr), MEDIA_ERR_FAILED);
}

TEST_F(MediaStrategyTest, DataDownRequestSelectsTheBandwidthOfItsProtocol) {
  struct Case {
    const char* name;
    uint32_t share;
    uint32_t protocol;
    uint32_t expectedState;
    bool logsRange;
  };
  const Case cases[] = {
      {"remote share over H.265", 1, 1, kDataStateRemote, false},
      {"protocol out of range", 1, 3, kDataStateRemote, true},
      {"no share", 0, 0, kDataStateNone, false},
  };
  // The cases share one session, so the last row also shows the state going from remote back to
  // none. A protocol of 3 is logged, yet the request still answers 0 and the share still counts as
  // remote.
  for (const Case& c : cases) {
    LogCapture log;
    uint8_t request[96] = {};
    Put32(request, c.share);
    Put32(request + 32, 300);
    Put32(request + 36, 500);
    Put32(request + 80, c.protocol);
    EXPECT_EQ(media.MediaSetDataDownStream(request), 0) << c.name;
    EXPECT_EQ(media.m_pStrategy->DataState(), c.expectedState) << c.name;
    EXPECT_EQ(log.Contains("protocolType is out of range: 3"), c.logsRange) << c.name;
  }
}

TEST_F(MediaStrategyTest, ResolutionTableIsConvertedAndBounded) {
  // Room for 17 rows, although two are filled, so that the count of 17 used at the end still
  // describes memory that exists.
  std::vector<uint8_t> table(kResTblRowsAt + kResTblRowSize * 17, 0);
  Put32(table.data(), kSvcTableH264Software);
  Put16(table.data() + 4, 2);
  const uint16_t rows[2][2] = {{1280, 720}, {640, 360}};
  for (int i = 0; i < 2; ++i) {
    uint8_t* r = table.data() + kResTblRowsAt + kResTblRowSize * i;
    Put16(r, rows[i][0]);
    Put16(r + 2, rows[i][1]);
    r[4] = 25;
    // The second row is derived from the first: maximum 1500 then 800, minimum 600 then 300,
    // threshold 1800 then 900. Distinct values show up a field taken from the wrong offset or row.
    Put16(r + 6, static_cast<uint16_t>(1500 - 700 * i));
    r[8] = 10;
    Put16(r + 10, static_cast<uint16_t>(600 - 300 * i));
    Put32(r + 12, static_cast<uint32_t>(3 - i));
    Put16(r + 16, static_cast<uint16_t>(1800 - 900 * i));
  }
  ASSERT_EQ(media.SetVideoResTblInfo(table.data()), 0);
  MediaDatarateTable out{};
  ASSERT_EQ(media.GetVideoResolutionTable(kSvcProtocolH264, &out), 0);
  ASSERT_EQ(out.rowCount, 2u);
  EXPECT_EQ(out.rows[0].width, 1280u);
  EXPECT_EQ(out.rows[0].maxBitrate, 1500u);
  EXPECT_EQ(out.rows[1].minBitrate, 300u);
  EXPECT_EQ(out.rows[1].bandwidthThreshold, 900u);

  LogCapture log;
  // Too many rows make the whole table fail, unlike the down-stream request, whose count is cut to
  // what fits.
  Put16(table.data() + 4, 17);
  EXPECT_EQ(media.SetVideoResTblInfo(table.data()), MEDIA_ERR_FAILED);
  EXPECT_TRUE(log.Contains("usTblNum is zero"));
  EXPECT_EQ(media.SetVideoResTblInfo(nullptr), MEDIA_ERR_FAILED);
}

TEST_F(MediaStrategyTest, CameraCapabilityChecksItsRecord) {
  LogCapture log;
  // The zero height makes this record illegal, yet the call answers 0 and only the log tells. The
  // width is the same 1280 as in the next record, which still counts as new, so a refused record
  // is not remembered.
  uint32_t caps[4] = {0, 1280, 0, 30};
  EXPECT_EQ(media.SetStrategyCaps(0, caps), 0);
  EXPECT_TRUE(log.Contains("[CameraCapability]pstInfo illegal"));
  caps[2] = 720;
  EXPECT_EQ(media.SetStrategyCaps(0, caps), 0);
  EXPECT_TRUE(log.Contains("[CameraCapabilty]Update By CameraCapbility end"))
      << "a new camera width reruns the layer choice";
  EXPECT_EQ(media.SetStrategyCaps(0, caps), 0);
  EXPECT_TRUE(log.Contains("[CameraCapability]No need UpdateSvcUpStream end"));
  EXPECT_EQ(media.SetStrategyCaps(0, nullptr), MEDIA_ERR_FAILED);
}

}  // namespace
}  // namespace rtc_media_strategy_test
