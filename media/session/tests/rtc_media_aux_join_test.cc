// The negotiation front's join sequence against a fake auxiliary manager and
// monitor: join once, re-initialise once on refusal, heart-beat after a join
// attempt, progress report before the negotiation data.
#include "media/session/rtc_media_aux_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/testing/media_test_support.h"

namespace rtc_media_aux_join_test {
namespace {

using media_testing::LogCapture;

// Plays both the auxiliary manager and the monitor, so one call list records the order of calls
// across the two roles. A non-null handle is the joined state: a join answered with 0 sets it and
// GetConfHandle reports it. The tests seed the answers or the handle, run the join code and
// compare the whole list, so an extra, missing or misplaced call fails.
struct FakeAux {
  std::vector<std::string> calls;
  std::vector<int32_t> joinAnswers;  // consumed one per join; 0 once exhausted
  void* handle = nullptr;
  // Only its address matters: it gives handle a non-null value without an allocation.
  int handleStorage = 0;

  void* GetConfHandle() { return handle; }
  int32_t AuxJoinConf() {
    calls.push_back("join");
    int32_t answer = 0;
    if (!joinAnswers.empty()) {
      answer = joinAnswers.front();
      joinAnswers.erase(joinAnswers.begin());
    }
    // A refusal leaves the handle as it was: with answers {1, 0} it is still null after the first
    // join and set after the second.
    if (answer == 0) {
      handle = &handleStorage;
    }
    return answer;
  }
  void AuxReInit() { calls.push_back("reinit"); }
  void AuxJoinConfNotifyUI(uint32_t progress) { calls.push_back("notify " + std::to_string(progress)); }
  void AuxGetNegotiateData(void* record) {
    calls.push_back(record != nullptr ? "nego data" : "nego data (null)");
  }
  void AuxStartHeartBeatTimer() { calls.push_back("heart-beat"); }
  void AuxInitSession(const void*) { calls.push_back("init session"); }
};

TEST(AuxNegotiateJoinTest, JoinSequences) {
  struct Case {
    const char* name;
    bool joined;
    std::vector<int32_t> joinAnswers;
    std::vector<std::string> expected;
  };
  // In the {1, 1} row both answers are used up and the handle stays null; a third join would show
  // as another "join" entry.
  const std::vector<Case> cases = {
      {"first negotiation joins", false, {0}, {"join", "heart-beat", "notify 1", "nego data"}},
      {"refused join re-initialises and retries once",
       false,
       {1, 0},
       {"join", "reinit", "join", "heart-beat", "notify 1", "nego data"}},
      {"a second refusal still starts the heart-beat",
       false,
       {1, 1},
       {"join", "reinit", "join", "heart-beat", "notify 1", "nego data"}},
      {"already joined only reports and fills", true, {}, {"notify 1", "nego data"}},
  };
  for (const Case& c : cases) {
    FakeAux aux;
    aux.joinAnswers = c.joinAnswers;
    if (c.joined) {
      aux.handle = &aux.handleStorage;
    }
    char record[16] = {};
    AuxNegotiateJoin(aux, aux, record);
    EXPECT_EQ(aux.calls, c.expected) << c.name;
  }
}

TEST(AuxNegotiateJoinTest, SecondNegotiationDoesNotJoinAgain) {
  FakeAux aux;
  char record[16] = {};
  AuxNegotiateJoin(aux, aux, record);
  // Drops the first round's entries but keeps the handle its join set, since an empty answer list
  // answers 0.
  aux.calls.clear();
  AuxNegotiateJoin(aux, aux, record);
  EXPECT_EQ(aux.calls, (std::vector<std::string>{"notify 1", "nego data"}))
      << "a joined conference is not joined a second time";
}

TEST(AuxNegotiateJoinTest, SessionInitialisationReportsItsProgressBeforeSettingUp) {
  FakeAux aux;
  char record[16] = {};
  AuxInitSessionJoin(aux, record);
  EXPECT_EQ(aux.calls, (std::vector<std::string>{"notify 2", "init session"}))
      << "initialisation reports progress 2 first and never joins";
}

TEST(AuxNegotiateJoinTest, ReInitIsLoggedWithTheSecondAnswer) {
  LogCapture log;
  FakeAux aux;
  // The two answers differ so that a logged 7 can only come from the retry, not from the first
  // refusal.
  aux.joinAnswers = {1, 7};
  char record[16] = {};
  AuxNegotiateJoin(aux, aux, record);
  EXPECT_TRUE(log.Contains("ReInit Aux. start."));
  EXPECT_TRUE(log.Contains("ReInit Aux. res: 7")) << "the retry's answer is logged";
}

}  // namespace
}  // namespace rtc_media_aux_join_test
