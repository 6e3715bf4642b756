// The sharer's pace: a picture pushed late by more than half an interval
// starts the pace afresh instead of pulling the next pushes together.
#include <gtest/gtest.h>

#include "examples/loopback_call/conf_script.h"

namespace loopback {
namespace conf_script_test {
namespace {

TEST(ConfScript, AHeldUpSharerGoesOnAtItsPace) {
  constexpr int64_t kInterval = 200000;  // 5 pictures a second
  struct Case {
    const char* name;
    int64_t dueUs, nowUs, nextUs;
  };
  const Case cases[] = {
      {"on time", 1000000, 1000000, 1200000},
      {"a sleep's overshoot keeps the plan", 1000000, 1001500, 1200000},
      {"half an interval late still keeps it", 1000000, 1100000, 1200000},
      {"a push call held up 381 ms: the next picture comes one interval later, not at once", 1000000, 1381000,
       1581000},
  };
  for (const Case& c : cases) EXPECT_EQ(NextPushUs(c.dueUs, c.nowUs, kInterval), c.nextUs) << c.name;
}

}  // namespace
}  // namespace conf_script_test
}  // namespace loopback
