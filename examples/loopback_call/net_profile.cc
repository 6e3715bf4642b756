/*
 * Turns the text of a changing network into phases and applies them to a NetModelConfig.
 * ParseNetProfile cuts the text at commas, each phase at its first colon and the rest at plus
 * signs, and stops at the first error. NetConfigAt and ValidateNetProfile replay the phases in
 * order through Apply, so settings accumulate: a quantity keeps its value until a later phase sets
 * it again. Parsing checks grammar and time order but not the ranges of quantities; those are left
 * to ValidateNetProfile.
 */
#include "examples/loopback_call/net_profile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace loopback {

namespace {

constexpr char kOption[] = "--net-profile: ";

// The whole text must be one finite number: "5ms", "inf" and an overflowing value fail, and *out
// is written only on success.
bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Empty parts are kept, so "0:j0," yields a second, empty phase, which ParseNetProfile refuses
// rather than skips.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  while (true) {
    const size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

struct Letter {
  char letter;
  NetQuantity quantity;
};
// ParseItem and LetterOf share this table, so a new quantity needs a row here as well as a case in
// Apply; without the row it would print as '?'.
constexpr Letter kLetters[] = {
    {'d', NetQuantity::kDelayMs},       {'j', NetQuantity::kJitterMs},
    {'l', NetQuantity::kLossPercent},   {'u', NetQuantity::kBurstPercent},
    {'r', NetQuantity::kReorderPercent}, {'b', NetQuantity::kBandwidthKbps},
    {'g', NetQuantity::kGroupMs},
};

char LetterOf(NetQuantity q) {
  for (const Letter& l : kLetters) {
    if (l.quantity == q) return l.letter;
  }
  return '?';
}

// One ITEM: a known letter and a number, or a bare number (a cap).
bool ParseItem(const std::string& item, const std::string& phase,
               std::pair<NetQuantity, double>* out, std::string* error) {
  double value = 0.0;
  // An item such as "b300" fails here, as no number begins with a letter of the table, and goes on
  // to the lookup.
  if (ParseDouble(item, &value)) {
    *out = {NetQuantity::kBandwidthKbps, value};
    return true;
  }
  if (item.empty()) {
    *error = std::string(kOption) + "an empty quantity in '" + phase + "'";
    return false;
  }
  for (const Letter& l : kLetters) {
    if (item[0] != l.letter) continue;
    if (!ParseDouble(item.substr(1), &value)) {
      *error = std::string(kOption) + "'" + item + "' in '" + phase + "' needs a number after '" +
               l.letter + "'";
      return false;
    }
    *out = {l.quantity, value};
    return true;
  }
  *error = std::string(kOption) + "unknown quantity '" + item.substr(0, 1) + "' in '" + phase +
           "' (d delay, j jitter, l loss, u bursts, r reorder, g grouped hand-over, b or a bare number: "
           "cap)";
  return false;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%g", s);
  return buf;
}

void Apply(NetModelConfig* c, const NetPhase& phase) {
  for (const auto& [quantity, value] : phase.settings) {
    switch (quantity) {
      case NetQuantity::kDelayMs: c->delayMs = value; break;
      case NetQuantity::kJitterMs: c->jitterMs = value; break;
      case NetQuantity::kLossPercent: c->lossPercent = value; break;
      case NetQuantity::kBurstPercent: c->burstStartPercent = value; break;
      case NetQuantity::kReorderPercent: c->reorderPercent = value; break;
      case NetQuantity::kBandwidthKbps: c->bandwidthKbps = value; break;
      case NetQuantity::kGroupMs: c->groupMs = value; break;
    }
  }
}

}  // namespace

bool ParseNetProfile(const std::string& text, NetProfile* out, std::string* error) {
  if (text.empty()) {
    *error = std::string(kOption) + "no phases given (e.g. 0:j0,10:j80,30:j0)";
    return false;
  }
  NetProfile profile;
  for (const std::string& phaseText : Split(text, ',')) {
    const size_t colon = phaseText.find(':');
    NetPhase phase;
    if (colon == std::string::npos || !ParseDouble(phaseText.substr(0, colon), &phase.startS) ||
        phase.startS < 0.0) {
      *error = std::string(kOption) + "'" + phaseText +
               "' is not SECONDS:QUANTITY (seconds from the call's start, 0 or more)";
      return false;
    }
    // Equal times are refused too. NetConfigAt relies on this order to stop at the first phase
    // that is still ahead.
    if (!profile.phases.empty() && phase.startS <= profile.phases.back().startS) {
      *error = std::string(kOption) + "the phase '" + phaseText + "' starts at " +
               Seconds(phase.startS) + " s, not after the one before (" +
               Seconds(profile.phases.back().startS) + " s): phases go forward in time";
      return false;
    }
    // "10:" still yields one empty item, which ParseItem refuses, so a parsed phase has at least
    // one setting. A repeated letter is accepted and the later one wins: "0:j5+j80" gives 80.
    for (const std::string& item : Split(phaseText.substr(colon + 1), '+')) {
      std::pair<NetQuantity, double> setting;
      if (!ParseItem(item, phaseText, &setting, error)) return false;
      phase.settings.push_back(setting);
    }
    profile.phases.push_back(phase);
  }
  *out = profile;
  return true;
}

NetModelConfig NetConfigAt(const NetModelConfig& base, const NetProfile& profile, double seconds) {
  NetModelConfig c = base;
  for (const NetPhase& phase : profile.phases) {
    // A phase counts from exactly its start: with 0:j0,10:j80,30:j0, second 10 gives 80 ms of
    // jitter and second 30 gives 0.
    if (phase.startS > seconds) break;
    Apply(&c, phase);
  }
  return c;
}

bool ValidateNetProfile(const NetModelConfig& base, const NetProfile& profile, std::string* error) {
  NetModelConfig c = base;
  for (const NetPhase& phase : profile.phases) {
    // The configuration is carried from phase to phase, so each check sees the values in force at
    // that time. The base is not checked by itself, and an empty profile passes.
    Apply(&c, phase);
    const char* reason = nullptr;
    if (!ValidateNetModelConfig(c, &reason)) {
      *error = std::string(kOption) + "at " + Seconds(phase.startS) + " s: " + reason;
      return false;
    }
  }
  return true;
}

std::string DescribeNetProfile(const NetProfile& profile) {
  std::string text;
  for (const NetPhase& phase : profile.phases) {
    if (!text.empty()) text += ',';
    text += Seconds(phase.startS) + ':';
    bool first = true;
    for (const auto& [quantity, value] : phase.settings) {
      if (!first) text += '+';
      first = false;
      // A bare cap comes back with its letter: "0:1000" prints as "0:b1000", which parses to the
      // same setting.
      text += LetterOf(quantity);
      text += Seconds(value);
    }
  }
  return text;
}

}  // namespace loopback
