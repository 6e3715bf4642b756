#include "examples/loopback_call/signalling.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace loopback {

namespace {

constexpr char kMagic[] = "LCv1 ";
constexpr size_t kMaxOffer = 256;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads exactly `digits` lowercase hex digits at `text`.
bool ReadHex(const char* text, size_t digits, uint8_t* out) {
  for (size_t i = 0; i < digits; i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

bool IsSignalling(const uint8_t* data, size_t len) {
  return data != nullptr && len >= sizeof(kMagic) - 1 &&
         std::memcmp(data, kMagic, sizeof(kMagic) - 1) == 0;
}

std::string FormatOffer(const char* verb, const Offer& o) {
  std::string text = std::string(kMagic) + verb;
  char head[64];
  std::snprintf(head, sizeof(head), " ssrc=%08" PRIx32 " srtp=%d key=", o.ssrc, o.srtp ? 1 : 0);
  text += head;
  for (uint8_t b : o.key) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", b);
    text += hex;
  }
  return text;
}

bool ParseOffer(const uint8_t* data, size_t len, const char* verb, Offer* out) {
  if (data == nullptr || len > kMaxOffer) return false;
  const std::string text(reinterpret_cast<const char*>(data), len);
  const std::string head = std::string(kMagic) + verb + " ssrc=";
  constexpr size_t kSsrcDigits = 8;
  constexpr size_t kKeyDigits = 2 * kSrtpMasterKeyAndSaltBytes;
  const std::string srtpTag = " srtp=";
  const std::string keyTag = " key=";
  const size_t expected =
      head.size() + kSsrcDigits + srtpTag.size() + 1 + keyTag.size() + kKeyDigits;
  if (text.size() != expected || text.compare(0, head.size(), head) != 0) return false;
  size_t at = head.size();
  uint8_t ssrc[4];
  if (!ReadHex(text.c_str() + at, kSsrcDigits, ssrc)) return false;
  at += kSsrcDigits;
  if (text.compare(at, srtpTag.size(), srtpTag) != 0) return false;
  at += srtpTag.size();
  const char flag = text[at++];
  if (flag != '0' && flag != '1') return false;
  if (text.compare(at, keyTag.size(), keyTag) != 0) return false;
  at += keyTag.size();
  Offer o;
  if (!ReadHex(text.c_str() + at, kKeyDigits, o.key)) return false;
  o.ssrc = static_cast<uint32_t>(ssrc[0]) << 24 | static_cast<uint32_t>(ssrc[1]) << 16 |
           static_cast<uint32_t>(ssrc[2]) << 8 | ssrc[3];
  o.srtp = flag == '1';
  *out = o;
  return true;
}

std::string FormatMicStart(int64_t monotonicNs) {
  return std::string(kMagic) + "MIC t=" + std::to_string(monotonicNs);
}

bool ParseMicStart(const uint8_t* data, size_t len, int64_t* monotonicNs) {
  constexpr size_t kMaxDigits = 19;  // int64 range
  const std::string head = std::string(kMagic) + "MIC t=";
  if (data == nullptr || len <= head.size() || len > head.size() + kMaxDigits ||
      std::memcmp(data, head.data(), head.size()) != 0) {
    return false;
  }
  int64_t v = 0;
  for (size_t i = head.size(); i < len; ++i) {
    if (data[i] < '0' || data[i] > '9') return false;
    v = v * 10 + (data[i] - '0');
    if (v < 0) return false;  // past the int64 range
  }
  if (v == 0) return false;
  *monotonicNs = v;
  return true;
}

}  // namespace loopback
