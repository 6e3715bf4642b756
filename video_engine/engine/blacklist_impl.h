// The engine's process-wide device lists that the external configuration
// fills: the H.265 screen-content encoder blacklist, the H.264 and
// screen-content assembler blacklists (replaced when the configuration
// differs) and the H.265 hardware-decode whitelist (which only grows). The
// lists survive engine teardown; each setter holds its list's lock for the
// comparison, the replacement and its traces, and calls out (the hardware
// codec notification) only after releasing it.
#ifndef VIDEO_ENGINE_ENGINE_BLACKLIST_IMPL_H
#define VIDEO_ENGINE_ENGINE_BLACKLIST_IMPL_H

#include <cstdint>
#include <string>
#include <vector>

namespace oxe_engine {

enum class WhitelistRelation : uint8_t { kEqual = 0, kContain = 1, kGreater = 2, kRange = 3,
                                         kInvalid = 4 };

struct WhitelistEntry {
  WhitelistRelation relation = WhitelistRelation::kInvalid;
  int32_t platform = 0;
  std::string driver;
  std::string minVersion;
  std::string maxVersion;
};

// The relation of its configuration text (kInvalid for any other text).
WhitelistRelation WhitelistRelationOf(const std::string& text);
// Empty, or four decimal numbers separated by dots (an empty number is 0).
bool IsVersionText(const std::string& text);
// Whether an element of the configuration may enter the whitelist.
bool IsValidWhitelistEntry(const WhitelistEntry& entry);

void SetH265SccBlacklist(const std::vector<std::string>& list);
void SetH264AssemblerBlacklist(const std::vector<std::string>& list);
void SetAssemblerBlacklist(const std::vector<std::string>& list);
void SetH265HardDecodeWhitelist(const std::vector<WhitelistEntry>& list);
// Merges `add` into `stored`: a known entry takes the new platform, a new
// one is appended; true when `stored` changed.
bool AddWhiteList(std::vector<WhitelistEntry>* stored, const std::vector<WhitelistEntry>& add);

// Copies of the lists (for the codec choices and tests).
std::vector<std::string> H265SccBlacklist();
std::vector<std::string> H264AssemblerBlacklist();
std::vector<std::string> SccAssemblerBlacklist();
std::vector<WhitelistEntry> H265HardDecodeWhitelist();
// Empties every list (tests).
void ResetDeviceListsForTesting();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_BLACKLIST_IMPL_H
