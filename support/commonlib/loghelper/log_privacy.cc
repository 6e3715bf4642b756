// Masking rules of the log privacy filter.
//
// The rules "by characters" walk the value as UTF-8. A byte that does not
// start a well-formed sequence counts as one character of its own, so a value
// that is not valid UTF-8 is still masked character by character and unmasked
// bytes come back exactly as they were.
#include "support/commonlib/loghelper/log_privacy.h"

#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "support/securec/securec.h"

namespace {

const char kMask = '*';

// Keys whose values in a URL query are credentials.
const char* const kUrlTokenKeys[] = {"Signature=", "x-kvt-security-token="};

// Length of the character starting at `p` (at most `left` bytes): the length of
// a well-formed UTF-8 sequence, or 1 for any byte that does not start one.
size_t Utf8CharLen(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  size_t len;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b < 0x80) {
    return 1;
  } else if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  if (left < len) return 1;
  if (p[1] < lo || p[1] > hi) return 1;
  for (size_t i = 2; i < len; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 1;
  }
  return len;
}

// Byte offsets where each character of `s` starts.
std::vector<size_t> CharStarts(const std::string& s) {
  std::vector<size_t> starts;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    starts.push_back(i);
    i += Utf8CharLen(p + i, s.size() - i);
  }
  return starts;
}

// Every character with index in [from, to) becomes one "*"; the others are
// copied as they are.
std::string MaskCharRange(const std::string& s, size_t from, size_t to) {
  const std::vector<size_t> starts = CharStarts(s);
  const size_t n = starts.size();
  std::string out;
  out.reserve(s.size());
  for (size_t c = 0; c < n; ++c) {
    const size_t begin = starts[c];
    const size_t end = c + 1 < n ? starts[c + 1] : s.size();
    if (c >= from && c < to) {
      out.push_back(kMask);
    } else {
      out.append(s, begin, end - begin);
    }
  }
  return out;
}

size_t CharCount(const std::string& s) { return CharStarts(s).size(); }

// How many leading and trailing units the middle mask keeps for n units.
void MiddleKeep(size_t n, size_t* head, size_t* tail) {
  if (n < 6) {
    *head = 1;
    *tail = 0;
  } else if (n < 14) {
    *head = 1;
    *tail = 1;
  } else {
    *head = 2;
    *tail = 3;
  }
}

std::string MaskMiddle(const std::string& s) {
  const size_t n = CharCount(s);
  if (n == 0) return s;
  size_t head;
  size_t tail;
  MiddleKeep(n, &head, &tail);
  return MaskCharRange(s, head, n - tail);
}

std::string MaskMiddleBytes(const std::string& s) {
  const size_t n = s.size();
  if (n == 0) return s;
  size_t head;
  size_t tail;
  MiddleKeep(n, &head, &tail);
  std::string out = s;
  for (size_t i = head; i < n - tail; ++i) out[i] = kMask;
  return out;
}

std::string MaskAfterFirst(const std::string& s) {
  return MaskCharRange(s, 1, static_cast<size_t>(-1));
}

// Splits at every `sep`: consecutive separators give empty parts, a separator
// at the end gives no empty last part.
std::vector<std::string> SplitText(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < s.size()) {
    const size_t pos = s.find(sep, start);
    if (pos == std::string::npos) {
      parts.push_back(s.substr(start));
      break;
    }
    parts.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
  return parts;
}

void AppendJoined(std::string* out, const std::string& part, char sep) {
  if (!out->empty()) out->push_back(sep);
  out->append(part);
}

bool IsIpv4Address(const std::string& s) {
  if (s.size() > 15) return false;
  int a = 0;
  int b = 0;
  int c = 0;
  int d = 0;
  char rest[16] = {0};
  const int fields = sscanf_s(s.c_str(), "%d.%d.%d.%d%s", &a, &b, &c, &d, rest,
                              static_cast<unsigned>(sizeof(rest)));
  if (fields != 4) return false;
  for (int v : {a, b, c, d}) {
    if (v < 0 || v > 255) return false;
  }
  return true;
}

std::string MaskIpList(const std::string& s) {
  std::string out;
  for (const std::string& part : SplitText(s, ';')) {
    std::string masked;
    if (IsIpv4Address(part)) {
      const std::vector<std::string> nums = SplitText(part, '.');
      for (size_t i = 0; i < 3 && i < nums.size(); ++i) {
        if (i > 0) masked.push_back('.');
        masked.append(nums[i]);
      }
      masked.append(".*");
    } else if (part.find(':') != std::string::npos) {
      masked = part.substr(0, part.rfind(':')) + ":****";
    } else {
      masked = MaskMiddle(part);
    }
    AppendJoined(&out, masked, ';');
  }
  return out;
}

std::string MaskPathTail(const std::string& s) {
  std::string out;
  const std::vector<std::string> parts = SplitText(s, '/');
  for (size_t i = 0; i < parts.size(); ++i) {
    AppendJoined(&out, i < 3 ? parts[i] : MaskMiddle(parts[i]), '/');
  }
  return out;
}

std::string MaskDomain(const std::string& s) {
  const size_t dot = s.find('.');
  const size_t n = s.size();
  if (dot == std::string::npos || dot < 2 || dot + 3 > n || n <= 8) {
    return MaskMiddle(s);
  }
  std::string out = s;
  for (size_t i = 0; i + 2 < dot; ++i) out[i] = kMask;
  for (size_t i = dot + 3; i + 3 < n; ++i) out[i] = kMask;
  return out;
}

std::string MaskLongId(const std::string& s) {
  std::string out = s;
  for (size_t i = 12; i < out.size(); ++i) out[i] = kMask;
  return out;
}

std::string MaskPhoneNumber(const std::string& s) {
  if (s.size() != 11) return "not regular phone number";
  return MaskCharRange(s, 3, 7);
}

std::string MaskDateTail(const std::string& s) {
  const size_t last = s.rfind('-');
  if (last == std::string::npos || last == 0) return s;
  const size_t second = s.rfind('-', last - 1);
  if (second == std::string::npos) return s;
  return s.substr(0, second) + "-**-**";
}

std::string MaskEmail(const std::string& s) {
  const size_t at = s.find('@');
  if (at == std::string::npos || at == 0) return s;
  std::string out = s;
  for (size_t i = 0; i < at; ++i) out[i] = kMask;
  for (size_t i = at + 1; i < out.size() && out[i] != '.'; ++i) out[i] = kMask;
  return out;
}

std::string MaskUrlToken(const std::string& s) {
  std::string out = s;
  for (const char* key : kUrlTokenKeys) {
    const size_t pos = out.find(key);
    if (pos == std::string::npos) continue;
    for (size_t i = pos + std::strlen(key); i < out.size() && out[i] != '&'; ++i) {
      out[i] = kMask;
    }
  }
  return out;
}

std::string Lower(const std::string& s) {
  std::string out = s;
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

}  // namespace

std::string LogPrivacyFilter::MaskByRule(const std::string& value, int32_t rule) {
  if (value.size() <= 3) return std::string(value.size(), kMask);
  switch (rule) {
    case 1:
      if (value.size() == 32 && value.find('@') == std::string::npos) return value;
      return MaskAfterFirst(value);
    case 2:
      return MaskAfterFirst(value);
    case 3:
      return MaskIpList(value);
    case 6:
      return MaskPathTail(value);
    case 7:
      return MaskDomain(value);
    case 8:
      return MaskLongId(value);
    case 11:
      return MaskPhoneNumber(value);
    case 12:
      return MaskDateTail(value);
    case 13:
      return MaskEmail(value);
    case 14:
      return MaskUrlToken(value);
    case 15:
      return MaskMiddleBytes(value);
    default:
      return MaskMiddle(value);
  }
}

std::string LogPrivacyMaskString(const char* value, int32_t rule) {
  return LogPrivacyFilter::MaskByRule(value != nullptr ? value : "", rule);
}

void LogPrivacyMask(const char* value, int32_t rule, char* out, size_t outSize) {
  const std::string masked = LogPrivacyMaskString(value, rule);
  (void)strcpy_s(out, outSize, masked.c_str());
}

LogPrivacyFilter& LogPrivacyFilter::Instance() {
  // Built in static storage and never destroyed, so threads still logging
  // while the process exits never see a dead filter.
  alignas(LogPrivacyFilter) static unsigned char storage[sizeof(LogPrivacyFilter)];
  static LogPrivacyFilter* const filter = new (storage) LogPrivacyFilter();
  return *filter;
}

std::string LogPrivacyFilter::ReplaceKeywords(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (message.empty() || keywords_.empty()) return message;
  const std::string lower = Lower(message);
  std::string out;
  out.reserve(message.size());
  size_t i = 0;
  while (i < message.size()) {
    const std::string* best_key = nullptr;
    const std::string* best_text = nullptr;
    for (const auto& entry : keywords_) {
      if (lower.compare(i, entry.first.size(), entry.first) == 0 &&
          (best_key == nullptr || entry.first.size() > best_key->size())) {
        best_key = &entry.first;
        best_text = &entry.second;
      }
    }
    if (best_key != nullptr) {
      out.append(*best_text);
      i += best_key->size();
    } else {
      out.push_back(message[i]);
      ++i;
    }
  }
  return out;
}

void LogPrivacyFilter::AddKeyword(const std::string& keyword, const std::string& replacement) {
  if (keyword.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  keywords_[Lower(keyword)] = replacement;
}

void LogPrivacyFilter::ClearKeywords() {
  std::lock_guard<std::mutex> lock(mutex_);
  keywords_.clear();
}
