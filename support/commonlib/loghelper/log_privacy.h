// Log privacy filter: masks values that identify people or places (names,
// paths, addresses, account ids, tokens) before they are logged.
//
// Code that logs such a value passes it through LogPrivacyMask or
// LogPrivacyMaskString with a rule type and logs the masked copy. The rules are
// pure text transformations with no state: they never fail and never change
// the caller's text. LogPrivacyFilter also keeps a keyword dictionary that the
// log facility applies to whole messages written in mode 1 (see
// log_assister.h); the dictionary starts empty.
#ifndef SUPPORT_COMMONLIB_LOGHELPER_LOG_PRIVACY_H
#define SUPPORT_COMMONLIB_LOGHELPER_LOG_PRIVACY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// Rule types. Values outside 0..15 behave as kMaskRuleDefault.
enum LogPrivacyRule : int32_t {
  kMaskRuleDefault = 0,     // middle mask by characters
  kMaskRuleAccountId = 1,   // 32-byte ids without "@" kept, else as rule 2
  kMaskRuleAfterFirst = 2,  // keep the first character
  kMaskRuleIpList = 3,      // ";"-separated addresses, ports masked
  kMaskRuleName = 4,        // as rule 0
  kMaskRulePath = 6,        // keep the first three "/" parts
  kMaskRuleDomain = 7,
  kMaskRuleLongId = 8,      // keep the first 12 bytes
  kMaskRulePhone = 11,
  kMaskRuleDate = 12,
  kMaskRuleEmail = 13,
  kMaskRuleUrlToken = 14,
  kMaskRuleMiddleBytes = 15,
};

// The masked copy of `value` under `rule`. A null value is taken as empty.
// Any thread. The result is whole even where the mask is longer than the value
// (rule 3's ":****", rule 11's message).
std::string LogPrivacyMaskString(const char* value, int32_t rule);

// Masks `value` (NUL-terminated; null taken as empty) and copies the result
// into `out` of `outSize` bytes with a bounded copy: a result that does not fit
// leaves `out` holding an empty text. Any thread.
void LogPrivacyMask(const char* value, int32_t rule, char* out, size_t outSize);

// Process-wide keyword filter for whole messages.
class LogPrivacyFilter {
 public:
  // The one filter, created on first use and never destroyed.
  static LogPrivacyFilter& Instance();

  // The masked copy of `value` under `rule` (the rules above).
  static std::string MaskByRule(const std::string& value, int32_t rule);

  // `message` with every dictionary keyword replaced. Keywords match without
  // regard to ASCII case, leftmost first and, among keywords starting at the
  // same place, the longest; replaced text is not searched again. With the
  // dictionary empty the message comes back unchanged. Any thread.
  std::string ReplaceKeywords(const std::string& message);

  // Adds or replaces a keyword (matched without regard to ASCII case). An
  // empty keyword is ignored. Any thread.
  void AddKeyword(const std::string& keyword, const std::string& replacement);

  // Empties the dictionary. Any thread.
  void ClearKeywords();

 private:
  LogPrivacyFilter() = default;

  std::mutex mutex_;
  std::map<std::string, std::string> keywords_;  // lower-case keyword -> text
};

#endif  // SUPPORT_COMMONLIB_LOGHELPER_LOG_PRIVACY_H
