// Lists, maps and system information of the engine: where the containers
// differ from standard ones (links checked on erase, pointers carried and
// never freed, replacing inserts, item-based iteration), the application
// state followed from the platform's notifications or forced, and opening
// a file through its canonical directory.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/application_state.h"
#include "support/testing/temp_dir.h"
#include "video_engine/system/list_wrapper.h"
#include "video_engine/system/map_wrapper.h"
#include "video_engine/system/sys_info_get_wrapper.h"
#include "video_engine/system/system_errors.h"

namespace list_map_sysinfo_test {

using oxe_engine::ListItem;
using oxe_engine::ListWrapper;
using oxe_engine::MapItem;
using oxe_engine::MapWrapper;

// Exercises the engine's list and map, the reader of the application state and the opener that
// goes through a file's canonical directory. Contents walks a list from First through Next until
// null and reads each carried pointer as an int, so it suits lists that carry ints and nothing
// else. The containers hold plain pointers, so each test keeps the values alive itself.
// Application state and notifications belong to the whole process, which is why a fixture puts
// them back after the test.
std::vector<int> Contents(const ListWrapper& list) {
  std::vector<int> out;
  for (ListItem* item = list.First(); item != nullptr; item = list.Next(item)) {
    out.push_back(*static_cast<int*>(item->GetItem()));
  }
  return out;
}

TEST(EngineList, PushEraseAndPop) {
  int values[4] = {1, 2, 3, 4};
  ListWrapper list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.PopFront(), oxe_engine::kSysErrorBadItem)
      << "popping an empty list";
  // Pushing 2 and 3 at the back, 1 at the front and 4 at the back gives 1, 2, 3, 4, so both ends
  // are linked while the list already has nodes.
  list.PushBack(&values[1]);
  list.PushBack(&values[2]);
  list.PushFront(&values[0]);
  list.PushBack(&values[3]);
  EXPECT_EQ(Contents(list), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(list.GetSize(), 4u);
  // Erase in the middle, at the end, then the front.
  EXPECT_EQ(list.Erase(list.Next(list.First())), oxe_engine::kSysOk);
  EXPECT_EQ(Contents(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(list.Erase(list.Last()), oxe_engine::kSysOk);
  // With 4 gone, the tail has to move back to 3 and lose its next link, or a walk would run on
  // into the erased node.
  EXPECT_EQ(*static_cast<int*>(list.Last()->GetItem()), 3);
  EXPECT_EQ(list.Next(list.Last()), nullptr) << "last node kept a next link";
  EXPECT_EQ(list.PopFront(), oxe_engine::kSysOk);
  EXPECT_EQ(Contents(list), (std::vector<int>{3}));
  // The only node: erasing it empties the list.
  EXPECT_EQ(list.Erase(list.First()), oxe_engine::kSysOk);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.GetSize(), 0u);
  EXPECT_EQ(list.Erase(nullptr), oxe_engine::kSysErrorBadItem);
  EXPECT_EQ(list.Next(nullptr), nullptr);
}

// A lone node has no neighbours, just like the single node of a one-element list, so its links
// cannot tell which list it belongs to. Both lists also carry `&a`, so the carried pointer does
// not give it away either; Erase has to find out by comparing nodes.
TEST(EngineList, ErasingANodeOfAnotherListIsRefused) {
  int a = 1;
  int b = 2;
  ListWrapper list;
  list.PushBack(&a);
  list.PushBack(&b);
  ListWrapper other;
  other.PushBack(&a);
  ListItem* foreign = other.First();  // no neighbours, not linked in `list`
  EXPECT_EQ(list.Erase(foreign), oxe_engine::kSysErrorBadItem);
  EXPECT_EQ(Contents(list), (std::vector<int>{1, 2})) << "list changed";
  EXPECT_EQ(other.GetSize(), 1u);
  EXPECT_EQ(other.First(), foreign) << "the foreign node was deleted";
}

TEST(EngineList, DestructorFreesNodesNotCarriedPointers) {
  int* carried = new int(7);
  {
    ListWrapper list;
    list.PushBack(carried);
    // The same pointer may be carried twice. Each push makes its own node, and a list that freed
    // what it carries would free this int twice.
    list.PushBack(carried);
  }
  // Still ours: the sanitizer reports a use after free if the list freed it.
  EXPECT_EQ(*carried, 7);
  delete carried;
}

TEST(EngineMap, OrderedByIdWithItemIteration) {
  int v[4] = {10, 20, 30, 40};
  MapWrapper map;
  EXPECT_EQ(map.First(), nullptr);
  EXPECT_EQ(map.Last(), nullptr);
  EXPECT_EQ(map.Erase(static_cast<MapItem*>(nullptr)),
            oxe_engine::kSysErrorBadItem);
  EXPECT_EQ(map.EraseById(1), oxe_engine::kSysErrorBadItem) << "empty map";
  // Inserted out of order and with a negative id: the walk must give -5, 7, 30, 4097. Ids compare
  // as signed numbers; an unsigned comparison would put -5 last.
  map.Insert(30, &v[2]);
  map.Insert(-5, &v[0]);
  map.Insert(4097, &v[3]);
  map.Insert(7, &v[1]);
  std::vector<int64_t> ids;
  for (MapItem* item = map.First(); item != nullptr; item = map.Next(item)) {
    ids.push_back(item->GetId());
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{-5, 7, 30, 4097}));
  EXPECT_EQ(map.Next(map.Last()), nullptr) << "largest id has a next";
  EXPECT_EQ(map.Last()->GetItem(), &v[3]);
  // An item whose id is not in the map has no next.
  MapItem stranger(8, nullptr);
  // Id 8 falls between 7 and 30, so a search for the next larger id would answer 30. Null shows
  // that the item's own id has to be present first.
  EXPECT_EQ(map.Next(&stranger), nullptr);
  EXPECT_EQ(map.Erase(&stranger), oxe_engine::kSysErrorBadItem);
  // Insert on a present id replaces the entry.
  EXPECT_EQ(map.Insert(7, &v[3]), oxe_engine::kSysOk);
  // Replacing keeps the count at 4. The entry is looked up again below, not reused from the walk
  // above, because the insert may have put a new item in its place.
  EXPECT_EQ(map.Size(), 4);
  ASSERT_NE(map.Find(7), nullptr);
  EXPECT_EQ(map.Find(7)->GetItem(), &v[3]) << "old entry kept";
  EXPECT_EQ(map.Erase(map.Find(7)), oxe_engine::kSysOk);
  EXPECT_EQ(map.Find(7), nullptr);
  EXPECT_EQ(map.EraseById(-5), oxe_engine::kSysOk);
  // Four entries less ids 7 and -5 leave 30 and 4097.
  EXPECT_EQ(map.Size(), 2);
  // The rest goes with the map; the carried ints are not freed.
}

class EngineAppState : public ::testing::Test {
 protected:
  // The forced state is released before the notification is posted, since a forced state would
  // hide it; the next test then starts out active.
  void TearDown() override {
    oxe_engine::SysInfoGetIos::ResetForcedStateForTesting();
    platform::ui::PostApplicationNotification(
        platform::ui::ApplicationNotification::kDidBecomeActive);
  }
};

TEST_F(EngineAppState, FollowsNotificationsUntilForced) {
  using platform::ui::ApplicationNotification;
  oxe_engine::SysInfoGetWrapper* info = oxe_engine::SysInfoGetWrapper::Create();
  ASSERT_NE(info, nullptr);
  // No application state is expected to be 99, so a read that leaves its output unwritten fails
  // the comparison.
  uint8_t state = 99;
  struct Step {
    ApplicationNotification posted;
    uint8_t expected;
  };
  const Step steps[] = {
      {ApplicationNotification::kDidBecomeActive, oxe_engine::kAppStateActive},
      {ApplicationNotification::kWillResignActive,
       oxe_engine::kAppStateInactive},
      {ApplicationNotification::kDidEnterBackground,
       oxe_engine::kAppStateBackground},
      {ApplicationNotification::kDidBecomeActive, oxe_engine::kAppStateActive},
  };
  for (const Step& step : steps) {
    platform::ui::PostApplicationNotification(step.posted);
    EXPECT_EQ(info->GetAppState(state), oxe_engine::kSysOk);
    EXPECT_EQ(state, step.expected);
  }
  // A forced state holds whatever the platform says afterwards.
  EXPECT_EQ(info->SetAppState(oxe_engine::kAppStateBackground),
            oxe_engine::kSysOk);
  platform::ui::PostApplicationNotification(
      ApplicationNotification::kDidBecomeActive);
  info->GetAppState(state);
  EXPECT_EQ(state, oxe_engine::kAppStateBackground) << "forced state lost";
  // Create hands over an object that the caller has to delete.
  delete info;
}

// Machine name and system version depend on where the test runs, so they are just checked for
// being present; the core count and the NEON flag are compared exactly.
TEST(EngineSysInfo, DeviceFacts) {
  EXPECT_FALSE(oxe_engine::GetDeviceMachineName().empty());
  float version = 0.0f;
  EXPECT_TRUE(oxe_engine::GetIosSystemVersion(version));
  EXPECT_GT(version, 0.0f);
  EXPECT_EQ(oxe_engine::DetectNumberOfCores(), 1);
  EXPECT_EQ(oxe_engine::DetectNeonSupport(), 1);
  EXPECT_EQ(oxe_engine::SetFileMode("/tmp/x", 0440), oxe_engine::kSysOk);
}

TEST(EngineSysInfo, FopenRealPath) {
  rtc_testing::TempDir dir("vsys_fopen");
  ASSERT_FALSE(dir.path().empty());
  const std::string sub = dir.File("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  struct Case {
    const char* label;
    std::string path;
    bool opens;
  };
  // Mode "w" creates the file, so the outcome depends on the path alone: its directory part has to
  // exist and resolve, and its length has to stay within the limit. A bare name has no directory
  // part and is refused. The 1100 slashes would resolve to the root directory, so that row fails
  // on length, not on a directory that does not exist.
  const Case cases[] = {
      {"bare file name", "plain.txt", false},
      {"missing directory", dir.File("none/a.txt"), false},
      {"directory with dot-dot", sub + "/../sub/a.txt", true},
      {"directory with trailing slashes", sub + "//b.txt", true},
      {"name too long for 1024 bytes", dir.dir() + std::string(1100, 'n'),
       false},
      {"directory path too long", std::string(1100, '/') + "x", false},
  };
  for (const Case& c : cases) {
    FILE* file = oxe_engine::FopenRealPath(c.path.c_str(), "w");
    EXPECT_EQ(file != nullptr, c.opens) << c.label;
    if (file != nullptr) fclose(file);
  }
  EXPECT_EQ(oxe_engine::FopenRealPath(nullptr, "r"), nullptr);
  // The row with "/../" must have created its file directly under `sub`, so a plain fopen on the
  // short path finds it. This depends on the table having run first.
  FILE* check = fopen((sub + "/a.txt").c_str(), "r");
  EXPECT_NE(check, nullptr) << "file not created at the canonical path";
  if (check != nullptr) fclose(check);
}

}  // namespace list_map_sysinfo_test
