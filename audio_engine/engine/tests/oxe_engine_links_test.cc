// The engine's neighbour tables: every entry of a default table is wired, and
// an installed table replaces the default until it is removed.
#include "audio_engine/engine/oxe_engine_links.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_render_pull.h"
#include "audio_engine/engine/oxe_voice_engine.h"

namespace {

// A table holds only function pointers; returns the indices of its null ones.
template <typename Table>
std::vector<size_t> EmptySlots(const Table& table) {
  using Slot = void (*)(void);
  // Catches a table with a smaller member whose size is no multiple of a pointer; the loop below
  // would misread it.
  static_assert(sizeof(Table) % sizeof(Slot) == 0, "a table holds only function pointers");
  // The table is copied to bytes and each slot copied out again, because reading it through a
  // pointer to another type is undefined in C++.
  unsigned char bytes[sizeof(Table)];
  memcpy(bytes, &table, sizeof(Table));
  std::vector<size_t> empty;
  for (size_t i = 0; i < sizeof(Table) / sizeof(Slot); ++i) {
    Slot slot = nullptr;
    memcpy(&slot, bytes + i * sizeof(Slot), sizeof(Slot));
    if (slot == nullptr) {
      empty.push_back(i);
    }
  }
  return empty;
}

std::string Join(const std::vector<size_t>& values) {
  std::string text;
  for (size_t v : values) {
    text += (text.empty() ? "" : ", ") + std::to_string(v);
  }
  return text;
}

TEST(OxeEngineLinksTest, DefaultTablesWireEveryEntry) {
  EXPECT_TRUE(EmptySlots(*OXE_EngineLinks_Default()).empty())
      << "engine table entries left unset (by position): "
      << Join(EmptySlots(*OXE_EngineLinks_Default()));
  EXPECT_TRUE(EmptySlots(*OXE_RenderLinks_Default()).empty())
      << "render table entries left unset (by position): "
      << Join(EmptySlots(*OXE_RenderLinks_Default()));
}

TEST(OxeEngineLinksTest, InstalledTableReplacesTheDefaultUntilRemoved) {
  OXE_EngineLinks custom = *OXE_EngineLinks_Default();
  // A lambda without captures converts to the plain function pointer the slot needs.
  custom.pfnAudioGetProcessRate = []() -> int32_t { return 48000; };
  OXE_EngineLinks_Set(&custom);
  // The engine keeps the caller's pointer and makes no copy, so `custom` has to live until it is
  // removed.
  EXPECT_EQ(OXE_EngineLinks_Get(), &custom);
  EXPECT_EQ(OXE_EngineLinks_Get()->pfnAudioGetProcessRate(), 48000);
  // Must happen before the test ends, or later tests would call through a table on a dead stack
  // frame.
  OXE_EngineLinks_Set(nullptr);
  EXPECT_EQ(OXE_EngineLinks_Get(), OXE_EngineLinks_Default()) << "null restores the default";
}

TEST(OxeEngineLinksTest, DefaultsOutsideAnEngineAnswerForTheirMissingState) {
  const OXE_EngineLinks* links = OXE_EngineLinks_Default();
  // Any value but a default would do: finding 7 again shows that the failed call left the output
  // alone.
  int32_t level = 7;
  EXPECT_EQ(links->pfnComplexityControlGet(&level), OXE_COMPLEXITY_ERR_NO_RECORD)
      << "the complexity record exists only between OXE_Init and OXE_Terminate";
  EXPECT_EQ(level, 7) << "no level is read without a record";
  EXPECT_EQ(OXE_EngineRun_CodecExchangeBgmMode(1), 0) << "no channel, nothing to switch";
  EXPECT_EQ(links->pfnStopPlayingFile(5), -1) << "stopping files needs an initialised engine";
  // Starts as a non-null pointer, its own address, so the null found afterwards was written by the
  // call.
  void* mixer = &mixer;
  EXPECT_EQ(links->pfnConferenceGetHandle(&mixer), OXE_CONF_ERR_NO_MIXER)
      << "the mixer exists only between OXE_Init and OXE_Terminate";
  EXPECT_EQ(mixer, nullptr) << "no mixer handle is handed out";
}

}  // namespace
