/*
 * Keeps process-wide lists of device strings and hardware decode whitelist entries, which setters
 * update and getters hand out as copies. The three blacklists are replaced as a whole when their
 * content differs, while the whitelist only grows or has the platform of an existing entry
 * updated. Two mutexes split the state, one for the blacklists and one for the whitelist, and no
 * function here holds both at once. A changed H.265 SCC blacklist is also announced through
 * VCMCodecList, after the lock is released.
 */
#include "video_engine/engine/blacklist_impl.h"

#include <algorithm>
#include <mutex>

#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/video_codec_types.h"

namespace oxe_engine {

namespace {

constexpr int kBlacklistTraceKind = kTraceTypeModule;

// black_lock guards the three string lists and white_lock guards h265_decode; hold the matching
// one for every read or write.
struct DeviceLists {
  std::mutex black_lock;
  std::vector<std::string> scc_encoder;
  std::vector<std::string> h264_assembler;
  std::vector<std::string> scc_assembler;
  std::mutex white_lock;
  std::vector<WhitelistEntry> h265_decode;
};

DeviceLists& Lists() {
  // Initialization of the local static is thread-safe, and since the object is never deleted,
  // threads still running at process exit can use the lists and their mutexes.
  static DeviceLists* lists = new DeviceLists();  // lives as long as the process
  return *lists;
}

std::string DescribeStrings(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& entry : list) text += entry + ", ";
  return text;
}

std::string DescribeEntries(const std::vector<WhitelistEntry>& list) {
  std::string text;
  for (const WhitelistEntry& e : list) {
    text += std::to_string(static_cast<int>(e.relation)) + ":" + std::to_string(e.platform) +
            "-" + e.driver + "-" + e.minVersion + "-" + e.maxVersion + ", ";
  }
  return text;
}

// Order is ignored: stored {a, b} against next {b, a} is no change, whereas {a, b} against {a, c}
// is one because c is not found.
bool ListChanged(const std::vector<std::string>& stored, const std::vector<std::string>& next) {
  if (stored.size() != next.size()) return true;
  for (const std::string& entry : next) {
    if (std::find(stored.begin(), stored.end(), entry) == stored.end()) return true;
  }
  return false;
}

// Replaces `stored` when `next` differs; true when it did.
bool ReplaceList(std::vector<std::string>* stored, const std::vector<std::string>& next,
                 const char* entry_text, const char* refresh_text) {
  OXEV_TRACE(kBlacklistTraceKind, kTraceInfo, -1, "%s", entry_text);
  // Held across compare, copy and traces, so two concurrent setters can't interleave and the
  // traced before and after texts belong to the same update. An empty `next` clears a non-empty
  // list.
  std::lock_guard<std::mutex> hold(Lists().black_lock);
  if (!ListChanged(*stored, next)) return false;
  const std::string before = DescribeStrings(*stored);
  *stored = next;
  const std::string after = DescribeStrings(*stored);
  OXEV_TRACE(kBlacklistTraceKind, kTraceInfo, -1, "blacklist from: %s, change to: %s",
             before.c_str(), after.c_str());
  OXEV_TRACE(kBlacklistTraceKind, kTraceWarning, -1, "%s", refresh_text);
  return true;
}

}  // namespace

// The match is exact and case-sensitive; other text, including empty text, gives kInvalid, which
// IsValidWhitelistEntry rejects.
WhitelistRelation WhitelistRelationOf(const std::string& text) {
  if (text == "equal") return WhitelistRelation::kEqual;
  if (text == "contain") return WhitelistRelation::kContain;
  if (text == "greater") return WhitelistRelation::kGreater;
  if (text == "range") return WhitelistRelation::kRange;
  return WhitelistRelation::kInvalid;
}

bool IsVersionText(const std::string& text) {
  if (text.empty()) return true;
  int numbers = 1;
  for (char c : text) {
    if (c == '.') {
      ++numbers;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return numbers == 4;
}

bool IsValidWhitelistEntry(const WhitelistEntry& entry) {
  return entry.relation != WhitelistRelation::kInvalid && !entry.driver.empty() &&
         IsVersionText(entry.minVersion) && IsVersionText(entry.maxVersion);
}

void SetH265SccBlacklist(const std::vector<std::string>& list) {
  const bool changed = ReplaceList(&Lists().scc_encoder, list, "h265SccBlacklist in",
                                   "h265 Scc blackList refresh");
  if (changed) {
    // Outside the list lock: listeners may ask for the lists again.
    VCMCodecList::HardCodecUpdateNotifyEx(kVideoCodecH265Scc, 0);
  }
}

void SetH264AssemblerBlacklist(const std::vector<std::string>& list) {
  ReplaceList(&Lists().h264_assembler, list, "h264 Assembler Blacklist in",
              "h264 Assembler Blacklist changed");
}

void SetAssemblerBlacklist(const std::vector<std::string>& list) {
  ReplaceList(&Lists().scc_assembler, list, "sccAssemblerBlackVec in",
              "h265Scc Assembler blackList refresh");
}

// Merges `add` into `stored` without removing anything. Relation, driver and both versions form
// the key; platform is the value, so a known key with another platform is overwritten in place.
// The function takes no lock itself: a caller passing a shared list must hold its mutex.
bool AddWhiteList(std::vector<WhitelistEntry>* stored, const std::vector<WhitelistEntry>& add) {
  const std::string before = DescribeEntries(*stored);
  bool changed = false;
  for (const WhitelistEntry& entry : add) {
    // Searched afresh for each entry, since push_back may invalidate iterators; this also lets a
    // key repeated within `add` match the entry just appended, the last platform winning.
    auto same = std::find_if(stored->begin(), stored->end(), [&](const WhitelistEntry& s) {
      return s.relation == entry.relation && s.driver == entry.driver &&
             s.minVersion == entry.minVersion && s.maxVersion == entry.maxVersion;
    });
    if (same == stored->end()) {
      stored->push_back(entry);
      changed = true;
    } else if (same->platform != entry.platform) {
      same->platform = entry.platform;
      changed = true;
    }
  }
  const std::string after = DescribeEntries(*stored);
  OXEV_TRACE(kBlacklistTraceKind, kTraceInfo, -1, "whitelist from: %s, change to: %s",
             before.c_str(), after.c_str());
  return changed;
}

// An empty `list` leaves the whitelist as it is, unlike the blacklist setters.
void SetH265HardDecodeWhitelist(const std::vector<WhitelistEntry>& list) {
  std::lock_guard<std::mutex> hold(Lists().white_lock);
  if (AddWhiteList(&Lists().h265_decode, list)) {
    OXEV_TRACE(kBlacklistTraceKind, kTraceInfo, -1, "h265 hard decode whitelist changed");
  }
}

std::vector<std::string> H265SccBlacklist() {
  std::lock_guard<std::mutex> hold(Lists().black_lock);
  // The returned copy is built before `hold` is destroyed, so callers can use it without the lock.
  return Lists().scc_encoder;
}
std::vector<std::string> H264AssemblerBlacklist() {
  std::lock_guard<std::mutex> hold(Lists().black_lock);
  return Lists().h264_assembler;
}
std::vector<std::string> SccAssemblerBlacklist() {
  std::lock_guard<std::mutex> hold(Lists().black_lock);
  return Lists().scc_assembler;
}
std::vector<WhitelistEntry> H265HardDecodeWhitelist() {
  std::lock_guard<std::mutex> hold(Lists().white_lock);
  return Lists().h265_decode;
}

void ResetDeviceListsForTesting() {
  {
    std::lock_guard<std::mutex> hold(Lists().black_lock);
    Lists().scc_encoder.clear();
    Lists().h264_assembler.clear();
    Lists().scc_assembler.clear();
  }
  // Taken only after the block above has released black_lock, so the two locks never nest and need
  // no fixed order.
  std::lock_guard<std::mutex> hold(Lists().white_lock);
  Lists().h265_decode.clear();
}

}  // namespace oxe_engine
