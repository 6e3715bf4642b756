#include "media/dataconf/wuj_conf_entry_points.h"

#include <atomic>

#include "media/common/media_log.h"

namespace {

std::atomic<const WujConfEntryPoints*> g_entryPoints{nullptr};
std::atomic<bool> g_missingNoted{false};

}  // namespace

const WujConfEntryPoints* WujConfSetEntryPoints(const WujConfEntryPoints* table) {
  return g_entryPoints.exchange(table, std::memory_order_acq_rel);
}

const WujConfEntryPoints* WujConfGetEntryPoints() { return g_entryPoints.load(std::memory_order_acquire); }

void WujConfNoteMissing(const char* function) {
  // One line per process: a caller sees why nothing happens without the log
  // filling up with every call.
  if (!g_missingNoted.exchange(true)) {
    MEDIA_LOG(kLogWarning, "the data conference is not available in this build (%s)", function);
  }
}
