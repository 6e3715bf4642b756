// The table of entry points the library registers with the media layer:
// registered at load, and no field left null. The walk goes over the
// table's words rather than a list of names, so a field added to the table
// later is checked without this test changing.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "dataconf/apiproxy/wuj_conf_entry_registration.h"
#include "media/dataconf/wuj_conf_entry_points.h"

namespace {

typedef void (*EntryWord)();
static_assert(sizeof(WujConfEntryPoints) % sizeof(EntryWord) == 0,
              "the table holds function pointers only, so it can be walked word by word");
constexpr size_t kTableEntries = sizeof(WujConfEntryPoints) / sizeof(EntryWord);

// Fields whose export this library does not have, by offset, each with the
// reason; none at present. An entry here keeps the media layer answering
// "not available" for that operation.
const std::map<size_t, const char*> kFieldsWithoutExport = {};

#if defined(__clang__)
std::string g_tableDump;
int AppendTableDump(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  g_tableDump += line;
  return 0;
}
#endif

// The table's fields with their values, for the failure message (the walk
// knows only positions).
std::string DumpTable(const WujConfEntryPoints* table) {
#if defined(__clang__)
  g_tableDump.clear();
  __builtin_dump_struct(table, &AppendTableDump);
  return g_tableDump;
#else
  (void)table;
  return "(count the fields of WujConfEntryPoints from 0)";
#endif
}

TEST(WujConfEntryRegistration, IsTheMediaLayersTableFromLoad) {
  ASSERT_NE(WujConfExportEntryPoints(), nullptr);
  EXPECT_EQ(WujConfGetEntryPoints(), WujConfExportEntryPoints())
      << "the library registers its table before anything can call the media layer";
}

TEST(WujConfEntryRegistration, FillsEveryFieldThatHasAnExport) {
  const WujConfEntryPoints* table = WujConfExportEntryPoints();
  EntryWord entries[kTableEntries];
  memcpy(entries, table, sizeof(entries));
  std::string nulls;
  for (size_t i = 0; i < kTableEntries; ++i) {
    const size_t offset = i * sizeof(EntryWord);
    const bool allowed = kFieldsWithoutExport.count(offset) != 0;
    if (entries[i] == nullptr && !allowed) nulls += " #" + std::to_string(i) + " (offset " + std::to_string(offset) + ")";
    if (entries[i] != nullptr && allowed) {
      ADD_FAILURE() << "field #" << i << " is listed as having no export (" << kFieldsWithoutExport.at(offset)
                    << ") but is filled: take it off the list";
    }
  }
  EXPECT_TRUE(nulls.empty()) << "fields left null, so the media layer answers \"not available\" for them:" << nulls
                             << "\n" << DumpTable(table);
}

}  // namespace
