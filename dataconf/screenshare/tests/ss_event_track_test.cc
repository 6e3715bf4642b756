// Event-track records: their fields, the token masks (to the application
// and to the log), delivery as message 93 and the frequent kinds kept out
// of the log.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_event_track.h"

namespace ss_event_track_test {

// Runs CSsEventTrack against a callback that stores a copy of what the application would receive,
// then compares the stored text field by field. Record appends to a global list under a mutex, and
// the fixture's Last and DeliveredCount read it under the same mutex. The tracker is given the
// address of a callback variable, not the function itself, so changing the variable later
// redirects its records. What reaches the log is checked separately, with a LogCapture created
// before the call under test.
struct Delivered {
  uint32_t category;
  uint64_t etId;
  std::string text;
  uint64_t length;
};

// The list is global because the callback is a plain function that gets no pointer to the fixture;
// g_mutex guards each access to it.
std::mutex g_mutex;
std::vector<Delivered> g_delivered;

uint32_t Record(uint32_t category, uint64_t event, uint64_t, uint64_t, void* data, uint64_t length) {
  std::lock_guard<std::mutex> hold(g_mutex);
  // The text is copied up to its terminating zero, so it outlives the caller's buffer, and
  // `length` is kept as passed so that a test can compare the two. `data` must not be null, since
  // a std::string cannot be built from a null pointer.
  g_delivered.push_back({category, event, static_cast<const char*>(data), length});
  return 0;
}

class SsEventTrackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> hold(g_mutex);
    // The list outlives each test object, so records of an earlier test would otherwise be counted
    // in this one.
    g_delivered.clear();
  }
  Delivered Last() {
    std::lock_guard<std::mutex> hold(g_mutex);
    // Returns a copy, so the caller can examine it after the lock is released. With nothing
    // delivered it is an empty record whose etId is 0, which the event checks then report as a
    // mismatch.
    return g_delivered.empty() ? Delivered{} : g_delivered.back();
  }
  size_t DeliveredCount() {
    std::lock_guard<std::mutex> hold(g_mutex);
    return g_delivered.size();
  }
  // Declared before track_ because members are initialised in order of declaration, and track_'s
  // constructor is handed this variable's address.
  SsComponentCallback callback_ = &Record;
  CSsEventTrack track_{7, &callback_};
};

// The application sees a token with its last four characters starred: 16 characters keep 12, and a
// token of two is starred entirely. In the log each character is replaced, so just the length
// remains visible.
TEST_F(SsEventTrackTest, TheTokenIsMaskedForTheApplicationAndWhollyInTheLog) {
  const struct {
    const char* token;
    const char* for_app;
  } cases[] = {{"abcdefghijklmnop", "abcdefghijkl****"}, {"ab", "**"}, {"", ""}};
  for (const auto& c : cases) {
    // A new capture for each token, as the check below expects exactly one log line per case.
    mc_testing::LogCapture log;
    track_.SetShareTokenId(c.token);
    track_.Start(0, 0, 1, nullptr, 5, 6);
    const Delivered d = Last();
    // The arguments of Start can be followed into the text: result 0 prints as \"0\",\"Success\",
    // share type 1 as \"App\" and again as \"1\", and the closing 5 and 6 come just before the
    // last field.
    const std::string expected = std::string("[\"-\",\"Start Share\",\"") + c.for_app +
                                 "\",\"App\",\"0\",\"Success\",\"1\",\"0\",\"0\",\"0\",\"5\",\"6\",\"0\"]";
    EXPECT_EQ(d.text, expected) << "token " << c.token;
    EXPECT_EQ(d.category, SS_CB_EVENT_TRACK);
    EXPECT_EQ(d.etId, 23110u);
    // The delivered length includes the terminating zero, hence one more than the text.
    EXPECT_EQ(d.length, d.text.size() + 1);
    const std::string masked_whole(strlen(c.token), '*');
    ASSERT_EQ(log.Count("EventTrack, EtID:23110"), 1u);
    const std::string line = log.Matching("EventTrack, EtID:23110")[0].text;
    EXPECT_NE(line.find("\"Start Share\",\"" + masked_whole + "\""), std::string::npos) << line;
    // Searching for an empty string succeeds at position 0, so without this guard the empty token
    // would be reported as leaked.
    if (strlen(c.token) > 0) {
      EXPECT_EQ(line.find(c.token), std::string::npos) << "the token reached the log: " << line;
    }
  }
}

// The result text has three sources: 0 prints Success, another code without a text prints Failed,
// and a given text is printed up to its stated length, so length 4 turns oops-and-more into oops.
TEST_F(SsEventTrackTest, ProcessRecordsPrintTheResultTextAndTheirValues) {
  track_.Start(0, 0, 0, nullptr, 1, 2);
  EXPECT_NE(Last().text.find("\"Desktop\",\"0\",\"Success\""), std::string::npos) << Last().text;
  track_.Start(1215, 0, 0, nullptr, 1, 2);
  EXPECT_NE(Last().text.find("\"1215\",\"Failed\""), std::string::npos) << Last().text;
  track_.Start(3, 4, 0, "oops-and-more", 1, 2);
  EXPECT_NE(Last().text.find("\"3\",\"oops\""), std::string::npos) << "the text is cut to its length: " << Last().text;

  // 0x10001 and 0x10000 must appear as 65537 and 65536; a value cut to 16 bits would print 1 and
  // 0. In the same way, the 1234567890123 passed to ViewStart below does not fit in 32 bits.
  track_.Stop(0, 0, 11, 12, 13, nullptr, 0x10001, 0x10000);
  EXPECT_EQ(Last().text, "[\"-\",\"Stop Share\",\"\",\"0\",\"Success\",\"0\",\"11\",\"12\",\"13\",\"65537\",\"65536\"]");
  track_.ViewStart(0, 0, 3, nullptr, 0x10000, 0x10001, 1234567890123ull);
  EXPECT_EQ(Last().etId, 23114u);
  EXPECT_EQ(Last().text,
            "[\"-\",\"View Start\",\"\",\"Video\",\"0\",\"Success\",\"3\",\"0\",\"0\",\"0\",\"65536\",\"65537\","
            "\"1234567890123\"]");
  track_.BeginAnno(0, 1, 0, nullptr, 1, 2);
  EXPECT_NE(Last().text.find("\"Begin Anno\",\"\",\"Dynamic\",\"0\",\"Success\",\"1\""), std::string::npos);
  // The first three arguments appear twice, first as words and later as raw values: 0 is Send and
  // 1 is Add, while 99 is printed as a number even in the word's place.
  track_.Control(0, 1, 99, 5, 0, 0, nullptr);
  EXPECT_EQ(Last().etId, 23119u);
  EXPECT_EQ(Last().text,
            "[\"-\",\"Control\",\"\",\"Send\",\"Add\",\"99\",\"0\",\"Success\",\"0\",\"1\",\"99\",\"5\"]");
}

TEST_F(SsEventTrackTest, SmallRecordsUseTheirTables) {
  const struct {
    const char* name;
    // Lambdas without captures convert to plain function pointers, so the table can hold each call
    // next to the fields it should print.
    void (*call)(CSsEventTrack&);
    uint32_t et_id;
    const char* fields;
  } cases[] = {
      {"control data received", [](CSsEventTrack& t) { t.TrackControlData(2, 3, 4, 5); }, 23130,
       "\"Recv\",\"2\",\"3\",\"4\",\"5\""},
      {"control data sent", [](CSsEventTrack& t) { t.TrackControlData(0, 1, 0, 0); }, 23130,
       "\"Send\",\"0\",\"1\",\"0\",\"0\""},
      {"control input refused", [](CSsEventTrack& t) { t.TrackControlInput(7, 1, 2, 18446744073709551615ull); },
       23154, "\"Recv\",\"7\",\"1\",\"2\",\"18446744073709551615\""},
      {"black screen at the encoder", [](CSsEventTrack& t) { t.BlackScreenDetect(1, 2, 3, 4, 5, 1); }, 23122,
       "\"Send\",\"ENCODE\",\"1\",\"2\",\"3\",\"4\",\"5\""},
      {"black screen at the render", [](CSsEventTrack& t) { t.BlackScreenDetect(1, 2, 3, 4, 5, 3); }, 23122,
       "\"Recv\",\"RENDER\",\"1\",\"2\",\"3\",\"4\",\"5\""},
      {"view render mode", [](CSsEventTrack& t) { t.TrackViewRenderMode(1, -2, 3); }, 23135,
       "\"Recv\",\"1\",\"-2\",\"3\""},
      {"tmmbr", [](CSsEventTrack& t) { t.TrackTmmbrFeedback(800, 2); }, 23123, "\"Send\",\"800\",\"2\""},
  };
  for (const auto& c : cases) {
    c.call(track_);
    EXPECT_EQ(Last().etId, c.et_id) << c.name;
    // The pattern begins with the empty token field and ends with the closing bracket, so the
    // listed fields must be the whole rest of the record and an extra one would be noticed.
    EXPECT_NE(Last().text.find(std::string("\"\",") + c.fields + "]"), std::string::npos) << c.name << ": "
                                                                                       << Last().text;
  }
  track_.InitDecoder(-5);
  EXPECT_EQ(Last().text, "[\"-\",\"init decoder\",\"-5\"]") << "no token in this record";
  track_.RecordCapInterrupted(1, 2, 3, 4, 5);
  EXPECT_EQ(Last().text, "[\"-\",\"cap interrupted\",\"1\",\"2\",\"3\",\"4\",\"5\"]");
}

TEST_F(SsEventTrackTest, StateIndicationPrintsTheRecordAndAnUnknownCodecAsEmpty) {
  // Starting from a fresh record gives the fields not set here known values; the zeros and the
  // empty codec name in the expected text depend on that.
  SsShareState s = CSsState::FreshRecord();
  s.dwMajorState = 1;
  s.dwShareType = 2;
  s.stEncInfo.eType = 9;
  s.wWidth = 1920;
  s.wHeight = 1080;
  track_.RecordShareStateInd(0, s, 1, 2);
  EXPECT_EQ(Last().etId, 23107u);
  EXPECT_NE(Last().text.find("\"Send\",\"1\",\"0\",\"Rect\",\"0\",\"\",\"1920\",\"1080\""), std::string::npos)
      << Last().text;
  // The same record with a codec type that has a name, which shows that the empty field above came
  // from type 9 alone.
  s.stEncInfo.eType = 4;
  track_.RecordShareStateInd(0, s, 1, 2);
  EXPECT_NE(Last().text.find("\"RTP-SCC\""), std::string::npos);
}

TEST_F(SsEventTrackTest, FrequentKindsStayOutOfTheLogAndLongRecordsAreCut) {
  {
    // The inner block ends this capture before the next one is created.
    mc_testing::LogCapture log;
    track_.TrackControlData(0, 1, 2, 3);
    EXPECT_EQ(Last().etId, 23130u) << "the application gets it";
    EXPECT_EQ(log.Count("EventTrack, EtID:23130"), 0u) << "the log does not";
  }
  mc_testing::LogCapture log;
  const std::string text(8190, 'x');
  // The control data record above has already been delivered, so the check is on the increase.
  const size_t before = DeliveredCount();
  // The text alone is 8190 characters, and with the brackets, title and other fields around it the
  // record outgrows its buffer. It is cut to SS_ET_RECORD_SIZE - 1 characters, the last byte being
  // kept for the terminating zero.
  track_.Start(1, static_cast<uint32_t>(text.size()), 0, text.c_str(), 0, 0);
  EXPECT_GE(log.Count("snprintf_s failed."), 1u);
  ASSERT_EQ(DeliveredCount(), before + 1) << "the cut record is still delivered";
  EXPECT_EQ(Last().text.size(), SS_ET_RECORD_SIZE - 1);
}

TEST_F(SsEventTrackTest, NoCallbackOrNoRecordDeliversNothing) {
  SsComponentCallback none = nullptr;
  CSsEventTrack quiet(1, &none);
  quiet.Start(0, 0, 0, nullptr, 0, 0);
  EXPECT_EQ(DeliveredCount(), 0u);
  mc_testing::LogCapture log;
  // A missing record is logged and answered with 0, not with an error. The final count of 1 also
  // confirms that nothing was delivered here.
  EXPECT_EQ(track_.NotifyToApp(23101, nullptr), 0u);
  EXPECT_EQ(log.Count("pTrackData == NULL"), 1u);
  // A later change of the role's callback takes effect.
  none = &Record;
  quiet.Start(0, 0, 0, nullptr, 0, 0);
  EXPECT_EQ(DeliveredCount(), 1u);
}

}  // namespace ss_event_track_test
