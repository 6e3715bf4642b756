// The event tracker: record texts, categories, masking and the cases that
// report nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/conflogic/cl_event_track.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/testing/fake_conf_core.h"

namespace {

using dc_testing::RecordingSink;

// The quoted fields of a "[...]" record text.
std::vector<std::string> Fields(const std::string& text) {
  // Expects each field in quotes with one comma between, and no quotes inside a field. A body of
  // "-","a" gives a field ending at index 2, and the next one starts at index 4.
  std::vector<std::string> fields;
  EXPECT_GE(text.size(), 2u);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  std::string body = text.substr(1, text.size() - 2);
  size_t pos = 0;
  while (pos < body.size()) {
    EXPECT_EQ(body[pos], '"') << body;
    size_t end = body.find('"', pos + 1);
    fields.push_back(body.substr(pos + 1, end - pos - 1));
    pos = end + 2;  // past the quote and the comma
  }
  return fields;
}

// The sink hears of each record twice, once with its event id and once with its category, and both
// must carry the same text. The numbers passed in are all different, so a swapped pair of
// arguments would show up in the field checks.
TEST(ClEventTrack, JoinRequestIsEvent23001WithNineteenFields) {
  RecordingSink sink;
  CClEventTrack track(&sink);
  track.set_login_id("+123");
  track.JoinReq(77, "title", 4242, "10.1.2.3", 2, 5);
  ASSERT_EQ(sink.tracks.size(), 1u);
  EXPECT_EQ(sink.tracks[0].id, 23001u);
  ASSERT_EQ(sink.typed.size(), 1u);
  EXPECT_EQ(sink.typed[0].id, 1u) << "category of a join request";
  EXPECT_EQ(sink.typed[0].text, sink.tracks[0].text);
  std::vector<std::string> fields = Fields(sink.tracks[0].text);
  // The count must be asserted before the fields are indexed, since a shorter vector would be read
  // past its end. Fields 3, 6, 11, 12 and 14 to 18 are counted but not compared.
  ASSERT_EQ(fields.size(), 19u) << sink.tracks[0].text;
  EXPECT_EQ(fields[0], "-");
  EXPECT_EQ(fields[1], "Join Conf Req");
  EXPECT_EQ(fields[2], "+123");
  EXPECT_EQ(fields[4], "Success");
  EXPECT_EQ(fields[5], "77");
  EXPECT_EQ(fields[7], "4242");
  EXPECT_EQ(fields[8], "10.1.2.3");
  EXPECT_EQ(fields[9], "2");
  EXPECT_EQ(fields[10], "5");
  EXPECT_EQ(fields[13], "ios");
}

// Type 7 has no event of its own and must come out just like type 1, so the confirm event is the
// fallback. Type 3 is the only one here with category 1.
TEST(ClEventTrack, TokenEventsByMessageTypeAndMaskedTokenId) {
  struct Case {
    uint32_t msg_type;
    uint32_t id;
    const char* name;
    const char* direction;
    uint32_t category;
  } cases[] = {
      {3, 23010, "Token Release", "Release", 1},
      {2, 23009, "Token Ind", "Ind", 2},
      {1, 23005, "Token Cfm", "Cfm", 2},
      {7, 23005, "Token Cfm", "Cfm", 2},
  };
  const std::string token = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (const Case& c : cases) {
    RecordingSink sink;
    CClEventTrack track(&sink);
    track.set_token_id(token.c_str());
    // The third argument is the node id. It must not be 0, or no record would be made and the
    // count below would fail.
    track.TokenEvent(0, 1, 9, 3, 4, c.msg_type);
    ASSERT_EQ(sink.tracks.size(), 1u) << c.msg_type;
    EXPECT_EQ(sink.tracks[0].id, c.id);
    EXPECT_EQ(sink.typed[0].id, c.category);
    std::vector<std::string> fields = Fields(sink.tracks[0].text);
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields[1], c.name);
    EXPECT_EQ(fields[5], c.direction);
    EXPECT_EQ(fields[6], "Screen");
    // The kept part is A to L. The next check looks for the unbroken run M to Z, so it fails if
    // that stretch of the id gets through as it was.
    EXPECT_EQ(fields[2].compare(0, 12, token, 0, 12), 0) << "first 12 bytes kept";
    EXPECT_EQ(fields[2].find("MNOPQRSTUVWXYZ"), std::string::npos) << "token id must be masked: " << fields[2];
  }
}

TEST(ClEventTrack, CasesThatDeliverNothing) {
  {
    // Node id 0: no record at all.
    RecordingSink sink;
    CClEventTrack track(&sink);
    track.TokenEvent(0, 1, 0, 3, 4, 2);
    EXPECT_TRUE(sink.tracks.empty());
  }
  {
    // An empty error store reports nothing and is still cleared.
    RecordingSink sink;
    CClEventTrack track(&sink);
    // The error store is reached through free functions rather than the tracker, so it is emptied
    // first in case an earlier test left something in it.
    ResetErrorMsg();
    track.ErrorMsg();
    EXPECT_TRUE(sink.tracks.empty());
    EXPECT_EQ(GetErrorMsgSlot(0), nullptr);
  }
  {
    // Without a sink the record is logged but not delivered.
    mc_testing::LogCapture capture;
    CClEventTrack track(nullptr);
    track.NotifyLeave();
    EXPECT_EQ(capture.Count("EventTrack, EtID:23003, Log:[\"-\",\"Leave Conf\""), 1u);
  }
}

TEST(ClEventTrack, RtnInfoIsDeliveredButNotLogged) {
  mc_testing::LogCapture capture;
  RecordingSink sink;
  CClEventTrack track(&sink);
  track.NotifyToApp(23013, "\"-\",\"Rtn info\"");
  ASSERT_EQ(sink.tracks.size(), 1u);
  EXPECT_EQ(sink.tracks[0].text, "[\"-\",\"Rtn info\"]");
  EXPECT_EQ(sink.typed[0].id, 0u);
  // Counted before the next two calls, because those are logged. The single 23016 line at the end
  // also shows that the capture was working while event 23013 stayed silent.
  EXPECT_EQ(capture.Count("EventTrack"), 0u);
  track.InitControllerCostTime(12);
  track.TrackCallMsgException(5, 440000005);
  ASSERT_EQ(sink.tracks.size(), 3u);
  EXPECT_EQ(sink.tracks[1].text, "[\"-\",\"Thread Cost Time\",\"12\"]");
  EXPECT_EQ(sink.tracks[2].text, "[\"-\",\"Call Msg Except\",\"5\",\"440000005\"]");
  EXPECT_EQ(capture.Count("EventTrack, EtID:23016"), 1u);
}

TEST(ClEventTrack, OversizedTextIsCutNotOverrun) {
  RecordingSink sink;
  CClEventTrack track(&sink);
  std::string huge(5000, 'x');
  track.NotifyToApp(23017, huge.c_str());
  ASSERT_EQ(sink.tracks.size(), 1u);
  // The text would be 5002 characters with its brackets. The opening bracket counts toward the
  // 2047, so at most 2046 of the 5000 letters survive.
  EXPECT_EQ(sink.tracks[0].text.size(), 2047u);
  EXPECT_EQ(sink.tracks[0].text[0], '[');
}

}  // namespace
