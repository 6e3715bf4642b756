/*
 * Keeps one process-wide initialisation record by value, starting zeroed, and lets readers see it
 * through one unchanging pointer.
 */
#include "dataconf/apiproxy/conf_init_record.h"

#include <cstring>

namespace {
ConfLogicInitRecord g_init_record = {};
}  // namespace

const ConfLogicInitRecord* conf_init_record() { return &g_init_record; }

void conf_set_init_record(const ConfLogicInitRecord* record) {
  if (record == nullptr) {
    std::memset(&g_init_record, 0, sizeof(g_init_record));
    return;
  }
  g_init_record = *record;
}
