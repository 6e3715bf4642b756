// Operations reports: thinning per key, the report switch, the JSON details
// and event objects as the application receives them through the trace's
// report callback, and the formatting limits.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "video_engine/system/ops_report.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"

namespace ops_report_test {
namespace {

using namespace oxe_engine;

// Follows operations reports from the reporting calls through the trace's queue to a recording
// callback, and checks which arrive, how their JSON looks and what is refused. Delivery is queued,
// so the recorder flushes the queue before it shows or clears what it holds, and a test can
// compare counts right after a call. The report switch, the per-key counters and the registered
// callback are shared by the process; the fixture resets them around each test. A Report stores
// its own copies of both texts.
struct Report {
  std::string first;   // name or event id text
  std::string second;  // text or JSON
};

// Reports reach the callback from the trace's queue: what was reported
// before a look is read once the queue handed it on (delivered here, or
// awaited with a generous bound while another thread delivers).
constexpr unsigned long kFlushBoundMs = 20000;

class RecordingReportCallback : public TraceReportCallback {
 public:
  // The name may be null and is then stored as an empty string; the text goes into the record as
  // it is and must not be null.
  void OnOpsMsg(const char* name, const char* text) override {
    ops_.push_back({name != nullptr ? name : "", text});
  }
  void OnDotMsg(const char* id, const char* json) override { dots_.push_back({id, json}); }
  // Returns a reference to the live vector, so later reports show up in it after the next flush;
  // take its size by value when comparing before and after.
  const std::vector<Report>& Ops() {
    Flush();
    return ops_;
  }
  const std::vector<Report>& Dots() {
    Flush();
    return dots_;
  }
  // Flushes first, since a report still in the queue would otherwise arrive after the clearing and
  // count towards the next step.
  void ClearDots() {
    Flush();
    dots_.clear();
  }

 private:
  static void Flush() {
    EXPECT_TRUE(TraceImpl::Instance()->FlushReports(kFlushBoundMs))
        << "queued reports were not delivered";
  }
  std::vector<Report> ops_;
  std::vector<Report> dots_;
};

// A parse failure is recorded but does not stop the test; the caller then goes on with whatever
// value the reader left.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << "not valid JSON: " << text << " (" << errors << ")";
  return value;
}

class OpsReport : public ::testing::Test {
 protected:
  void SetUp() override {
    SetOpsReportEnabled(true);
    // Counters outlast a test, so a key used earlier would otherwise start in the middle of its
    // period.
    ResetOpsReportCounters();
    ASSERT_EQ(Trace::SetTraceReportCallback(&callback_), 0);
  }
  void TearDown() override {
    // The callback is a member of the fixture, so it is unregistered before it is destroyed.
    Trace::SetTraceReportCallback(nullptr);
    SetOpsReportEnabled(true);
    ResetOpsReportCounters();
  }
  RecordingReportCallback callback_;
};

// Call n of a key is reported when n - 1 is a multiple of the period, so the first call is due at
// once: period 3 reports calls 1, 4 and 7. Periods 0 and 1 thin nothing, and neither does a null
// or empty key, which has no counter to go by.
TEST_F(OpsReport, KeyedReportsAreThinnedByPeriod) {
  struct Case {
    const char* name;
    const char* key;
    uint32_t period;
    bool enabled;
    std::vector<int> reported_calls;  // 1-based, out of 9 calls
  };
  const Case cases[] = {
      {"period 3 reports calls 1, 4, 7", "enc-fail", 3, true, {1, 4, 7}},
      {"period 1 reports every call", "p1", 1, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"period 0 reports every call", "p0", 0, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"no key reports every call", nullptr, 3, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"empty key reports every call", "", 3, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"switch off reports nothing", "off", 3, false, {}},
  };
  for (const Case& c : cases) {
    callback_.ClearDots();
    SetOpsReportEnabled(c.enabled);
    std::vector<int> reported;
    for (int call = 1; call <= 9; ++call) {
      // Dots() flushes, so both sizes are settled and the difference belongs to this one call.
      const size_t before = callback_.Dots().size();
      ReportOpsWithCount(c.key, c.period, kOpsEventEncoder, 0, 1, 0, 0, "call %d", call);
      if (callback_.Dots().size() > before) reported.push_back(call);
    }
    EXPECT_EQ(reported, c.reported_calls) << c.name;
  }
  // Keys count independently, and a switch-off call does not count.
  SetOpsReportEnabled(true);
  callback_.ClearDots();
  ReportOpsWithCount("a", 2, kOpsEventCapture, 0, 1, 0, 0, "x");
  ReportOpsWithCount("b", 2, kOpsEventCapture, 0, 1, 0, 0, "x");
  SetOpsReportEnabled(false);
  ReportOpsWithCount("a", 2, kOpsEventCapture, 0, 1, 0, 0, "x");
  SetOpsReportEnabled(true);
  ReportOpsWithCount("a", 2, kOpsEventCapture, 0, 1, 0, 0, "x");  // second counted call
  ReportOpsWithCount("a", 2, kOpsEventCapture, 0, 1, 0, 0, "x");  // third: due again
  // The three are the first call of `a`, the first of `b` and the last of `a`; the one before it
  // is the second in its period and is dropped. A counter shared by both keys would have dropped
  // the call of `b` and left two.
  EXPECT_EQ(callback_.Dots().size(), 3u) << "keys must count on their own";
}

TEST_F(OpsReport, DetailsArriveAsTheEngineJson) {
  // The stream id needs 40 bits and the detail code is negative, so a cut to 32 bits or a lost
  // sign would show after parsing.
  ReportOpsWithCount(nullptr, 0, kOpsEventDecoder, 1, 0xFFFFFFFFFFull, 2550, -7,
                     "decode failed %s", "badly");
  ASSERT_EQ(callback_.Dots().size(), 1u);
  EXPECT_EQ(callback_.Dots()[0].first, "4012");
  const std::string& json = callback_.Dots()[0].second;
  // rfind with position 0 looks at the start of the text alone, which makes this a prefix test.
  // Parsing ignores order and white space, so the layout has to be checked on the raw text.
  EXPECT_EQ(json.rfind("{\n\t\"detailErrorCode\" : -7,\n", 0), 0u)
      << "members in name order, tab indented, one per line: " << json;
  const Json::Value value = Parse(json);
  EXPECT_EQ(value["msg"].asString(), "decode failed badly");
  EXPECT_EQ(value["streamId"].asUInt64(), 0xFFFFFFFFFFull);
  EXPECT_EQ(value["errorCode"].asUInt(), 2550u);
  EXPECT_EQ(value["detailErrorCode"].asInt64(), -7);
  EXPECT_EQ(value["isData"].asInt(), 1);
}

TEST_F(OpsReport, MessagesAreCutAndDetailsThatDoNotFitAreRefused) {
  const std::string long_text(1000, 'x');
  ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0, "%s", long_text.c_str());
  ASSERT_EQ(callback_.Dots().size(), 1u);
  EXPECT_EQ(Parse(callback_.Dots()[0].second)["msg"].asString().size(), kOpsMsgMaxChars)
      << "a message is cut at 399 characters";

  // Control characters grow six-fold when escaped: 399 of them cannot fit.
  const std::string controls(kOpsMsgMaxChars, '\x01');
  char out[kOpsDetailsSize];
  EXPECT_EQ(DotMsgWithDetails(0, 0, 0, 0, controls.c_str(), out, sizeof(out)), -1);
  EXPECT_EQ(DotMsgWithDetails(0, 0, 0, 0, "ok", out, 20), -1) << "a small buffer";
  // The same text was refused with a size of 20, so the size passed in decides, not the array
  // behind it.
  EXPECT_EQ(DotMsgWithDetails(0, 0, 0, 0, "ok", out, sizeof(out)), 0);
  callback_.ClearDots();
  // The message is within the 399 characters and so is not cut; it outgrows the buffer when
  // escaped, and then the whole report is dropped, not shortened.
  ReportOpsWithCount(nullptr, 0, kOpsEventCapture, 0, 0, 0, 0, "%s", controls.c_str());
  EXPECT_TRUE(callback_.Dots().empty()) << "details that do not fit are not reported";
}

TEST_F(OpsReport, NameTextMessagesBlankBracesAndBackslashes) {
  ReportOpsMsg("CAPTURE_TAG", "%s", "a{b}\\c");
  ASSERT_EQ(callback_.Ops().size(), 1u);
  EXPECT_EQ(callback_.Ops()[0].first, "CAPTURE_TAG");
  // Each brace and backslash becomes one blank, so the length stays the same: `}` and the
  // backslash are neighbours and leave two blanks before the c.
  EXPECT_EQ(callback_.Ops()[0].second, "a b  c");
  ReportOpsMsg("BRIGHTEN_TAG", "%d", 1);
  ASSERT_EQ(callback_.Ops().size(), 2u);
  EXPECT_EQ(callback_.Ops()[1].second, "1");
  SetOpsReportEnabled(false);
  ReportOpsMsg("X", "still %s", "sent");
  EXPECT_EQ(callback_.Ops().size(), 3u) << "the switch governs only counted reports";
}

TEST_F(OpsReport, EventObjectsJoinTheirParts) {
  // No parts still make a valid object, and the null array is not a problem with a count of 0.
  DotEventArgs(kOpsEventSendBlackVideo, 0, nullptr);
  ASSERT_EQ(callback_.Dots().size(), 1u);
  EXPECT_EQ(callback_.Dots()[0].first, "4000");
  EXPECT_EQ(callback_.Dots()[0].second, "{}");

  char a[kOpsNumberPartSize];
  char b[kOpsTextPartSize];
  ASSERT_EQ(DotArgsJosn("isFullBlack", int32_t{1}, a, kOpsNumberPartSize), 0);
  ASSERT_EQ(DotArgsJosn("who", "cam \"front\"", b, kOpsTextPartSize), 0);
  // The count of 4 includes the null entries, one in the middle and one at the end, the two places
  // where a comma could be left over.
  const char* parts[] = {a, nullptr, b, nullptr};
  DotEventArgs(kOpsEventSendBlackData, 4, parts);
  ASSERT_EQ(callback_.Dots().size(), 2u);
  EXPECT_EQ(callback_.Dots()[1].second, "{\"isFullBlack\":1,\"who\":\"cam \\\"front\\\"\"}")
      << "missing parts leave no dangling comma, texts are escaped";
  Parse(callback_.Dots()[1].second);

  const std::string big(3000, 'y');
  std::vector<char> p1(4096), p2(4096);
  // Each part takes 3006 characters (3000 for the text, 6 for name, quotes and colon) and fits its
  // own buffer. Joined with a comma and braces they make 6015, over the limit of 4095, so the
  // event is dropped and the count stays at 2.
  ASSERT_EQ(DotArgsJosn("a", big.c_str(), p1.data(), 4096), 0);
  ASSERT_EQ(DotArgsJosn("b", big.c_str(), p2.data(), 4096), 0);
  const char* too_long[] = {p1.data(), p2.data()};
  DotEventArgs(kOpsEventRecvBlack, 2, too_long);
  EXPECT_EQ(callback_.Dots().size(), 2u) << "an object over 4095 characters is not reported";
}

TEST_F(OpsReport, FixedEventsCarryTheirMembersInOrder) {
  // The second argument, 1, is written last as `tag`, so the members do not follow the argument
  // order. A null info becomes an empty string.
  DotTimeOutEvent(53, 1, 2, 840, nullptr);
  ASSERT_EQ(callback_.Dots().size(), 1u);
  EXPECT_EQ(callback_.Dots()[0].first, "4003");
  EXPECT_EQ(callback_.Dots()[0].second,
            "{\"scene\":53,\"timeOutType\":2,\"dealTime\":840,\"info\":\"\",\"tag\":1}");
  DotAbnormalEvent(7, "queue\\full", "line1\nline2");
  ASSERT_EQ(callback_.Dots().size(), 2u);
  EXPECT_EQ(callback_.Dots()[1].first, "4004");
  // Parsing gives back the original backslash and line break, which shows they were escaped on the
  // way out.
  const Json::Value value = Parse(callback_.Dots()[1].second);
  EXPECT_EQ(value["reason"].asInt(), 7);
  EXPECT_EQ(value["detail"].asString(), "queue\\full");
  EXPECT_EQ(value["remarks"].asString(), "line1\nline2");
}

TEST(OpsReportMembers, RefuseWhatCannotBeWritten) {
  char out[16];
  struct Case {
    const char* name;
    int32_t result;
  };
  // The calls run while the table is being built and share `out`, so just their results are
  // compared. The typed values such as int32_t{1} and the cast null pick the overload.
  const Case cases[] = {
      {"null name", DotArgsJosn(nullptr, int32_t{1}, out, 16)},
      {"null buffer", DotArgsJosn("a", int32_t{1}, nullptr, 16)},
      {"zero size", DotArgsJosn("a", int32_t{1}, out, 0)},
      {"negative size", DotArgsJosn("a", int64_t{1}, out, -4)},
      {"null text", DotArgsJosn("a", static_cast<const char*>(nullptr), out, 16)},
      {"number does not fit", DotArgsJosn("abcdefgh", int64_t{123456789012}, out, 16)},
      {"text does not fit", DotArgsJosn("a", "0123456789abc", out, 16)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, -1) << c.name;
  // An exact fit: name, quotes and colon take 4 characters, the number 11, and the terminator
  // fills the last of the 16 bytes. The value also lies outside the 32-bit range.
  ASSERT_EQ(DotArgsJosn("n", int64_t{-9000000000}, out, 16), 0);
  EXPECT_STREQ(out, "\"n\":-9000000000");
  ASSERT_EQ(DotArgsJosn("t", "ab", out, 16), 0);
  EXPECT_STREQ(out, "\"t\":\"ab\"");
}

// Reports made while no callback listens are gone: none reaches a callback
// registered later. A keyed report still counts its calls meanwhile.
TEST(OpsReportWithoutCallback, ReportsAreNotKeptForALaterCallback) {
  SetOpsReportEnabled(true);
  ResetOpsReportCounters();
  // Written without the fixture, which would have registered a callback already.
  Trace::SetTraceReportCallback(nullptr);
  ReportOpsMsg("X", "%s", "y");
  ReportOpsWithCount("k", 2, kOpsEventCapture, 0, 0, 0, 0, "%s", "call 1");
  DotTimeOutEvent(1, 2, 3, 4, "i");
  DotAbnormalEvent(1, "d", "r");
  RecordingReportCallback late;
  ASSERT_EQ(Trace::SetTraceReportCallback(&late), 0);
  EXPECT_TRUE(late.Ops().empty()) << "a report made without a callback was kept";
  EXPECT_TRUE(late.Dots().empty()) << "an event made without a callback was kept";
  // Call 2 is not due with a period of 2. Had call 1 gone uncounted, this one would be the first
  // and would be reported; call 3 is the next one due.
  ReportOpsWithCount("k", 2, kOpsEventCapture, 0, 0, 0, 0, "%s", "call 2");
  EXPECT_TRUE(late.Dots().empty()) << "the call without a callback did not count";
  ReportOpsWithCount("k", 2, kOpsEventCapture, 0, 0, 0, 0, "%s", "call 3");
  ASSERT_EQ(late.Dots().size(), 1u);
  EXPECT_EQ(Parse(late.Dots()[0].second)["msg"].asString(), "call 3");
  // `late` is a local of this test, so it is unregistered before it goes out of scope.
  Trace::SetTraceReportCallback(nullptr);
  ResetOpsReportCounters();
}

}  // namespace
}  // namespace ops_report_test
