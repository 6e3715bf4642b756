#include "media/dataconf/wuj_conf_entry_points.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/dataconf/testing/recording_wuj_conf.h"

namespace {

TEST(WujConfEntryPointsTest, WithoutATableEveryCallAnswersNotAvailable) {
  const WujConfEntryPoints* before = WujConfSetEntryPoints(nullptr);
  uint64_t handle = 7;
  WujConfInfo info{};
  EXPECT_EQ(WUJ_CONF(wuj_conf_new, nullptr, &info, 5189u, &handle), kWujConfNotAvailable);
  EXPECT_EQ(handle, 7u) << "a missing library writes nothing";
  EXPECT_EQ(WUJ_CONF(wuj_conf_uninit), kWujConfNotAvailable);
  EXPECT_EQ(WujConfCall(&WujConfEntryPoints::wuj_conf_ds_get_surfacebmp, nullptr, "get", 1u, 512, nullptr, nullptr),
            nullptr);
  WujConfCallVoid(&WujConfEntryPoints::wuj_conf_ds_set_bgcolor, "bg", 1u, 512, 0xFFu);

  // A table with an entry left out answers "not available" for that entry.
  WujConfEntryPoints partial{};
  WujConfSetEntryPoints(&partial);
  EXPECT_EQ(WUJ_CONF(wuj_conf_release, 1001u), kWujConfNotAvailable);
  WujConfSetEntryPoints(before);
}

TEST(WujConfEntryPointsTest, RecordingTableFillsEveryEntryAndRecordsCalls) {
  const WujConfEntryPoints* before = WujConfGetEntryPoints();
  {
    RecordingWujConf conf;
    ASSERT_EQ(WujConfGetEntryPoints(), &RecordingWujConf::Table());
    // Every field is a function pointer; none may be left null.
    const WujConfEntryPoints& table = RecordingWujConf::Table();
    constexpr size_t kFields = sizeof(WujConfEntryPoints) / sizeof(void (*)());
    void (*fields[kFields])();
    std::memcpy(fields, &table, sizeof(fields));
    for (size_t i = 0; i < kFields; ++i) EXPECT_NE(fields[i], nullptr) << "entry " << i << " is not filled";

    uint64_t handle = 0;
    WujConfInfo info{};
    info.magFlag = 9;
    ASSERT_EQ(WUJ_CONF(wuj_conf_new, nullptr, &info, 5189u, &handle), 0u);
    EXPECT_EQ(handle, 1001u);
    conf.SetResult("wuj_conf_release", 21);
    EXPECT_EQ(WUJ_CONF(wuj_conf_release, handle), 21u);
    const auto calls = conf.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "wuj_conf_new");
    EXPECT_EQ(calls[0].values[2], 5189u);
    EXPECT_EQ(calls[0].At<uint32_t>(offsetof(WujConfInfo, magFlag)), 9u);
    EXPECT_EQ(calls[1].values, std::vector<uint64_t>{1001u});
  }
  EXPECT_EQ(WujConfGetEntryPoints(), before) << "the recording table puts back the one before";
}

}  // namespace
