/*
 * Writes and reads the text datagrams that two sides exchange beside their media: offers,
 * microphone start times and lists of capture times. Each Format function has a Parse function
 * that accepts just the layout it writes, so the two must be changed together. Offers have
 * fixed-width fields, read in order by OfferReader; the other two messages hold decimals of
 * varying length, read by ReadDecimal. Parsers check lengths before they read and give out values
 * only when the whole datagram matched.
 */
#include "examples/loopback_call/signalling.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace loopback {

namespace {

constexpr char kMagic[] = "LCv1 ";
constexpr size_t kMaxOffer = 512;

// Uppercase digits are refused; Hex and the PRIx32 formats write lowercase, so what FormatOffer
// writes reads back.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads exactly `digits` lowercase hex digits at `text`.
bool ReadHex(const char* text, size_t digits, uint8_t* out) {
  // `digits` must be even, as each step reads a pair: "3f" gives 3 and 15, stored as 63. On
  // failure, bytes before the bad pair have already been written.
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
  // sizeof counts the terminating NUL, so one is taken off and 5 bytes are compared.
  return data != nullptr && len >= sizeof(kMagic) - 1 &&
         std::memcmp(data, kMagic, sizeof(kMagic) - 1) == 0;
}

namespace {

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

// Reads an offer's fields in order; any mismatch fails the whole offer.
class OfferReader {
 public:
  // Keeps a reference, so the string must outlive the reader.
  explicit OfferReader(const std::string& text) : text_(text) {}
  bool Tag(const std::string& tag) {
    // at_ moves only past text that was matched, so it never exceeds the text's size. compare
    // therefore does not throw, and the subtractions in Bytes and Decimal4 cannot wrap around.
    if (text_.compare(at_, tag.size(), tag) != 0) return false;
    at_ += tag.size();
    return true;
  }
  bool Flag(bool* out) {
    if (at_ >= text_.size() || (text_[at_] != '0' && text_[at_] != '1')) return false;
    *out = text_[at_++] == '1';
    return true;
  }
  bool Bytes(uint8_t* out, size_t n) {
    if (text_.size() - at_ < 2 * n || !ReadHex(text_.c_str() + at_, 2 * n, out)) return false;
    at_ += 2 * n;
    return true;
  }
  // The first pair is the highest byte, as %08x prints it: "0123abcd" gives 0x0123abcd.
  bool Word(uint32_t* out) {
    uint8_t b[4];
    if (!Bytes(b, sizeof(b))) return false;
    *out = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
           static_cast<uint32_t>(b[2]) << 8 | b[3];
    return true;
  }
  // Takes exactly four digits, leading zeros included: "0640" gives 640. The largest value, 9999,
  // fits the 16 bits.
  bool Decimal4(uint16_t* out) {
    if (text_.size() - at_ < 4) return false;
    uint16_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_ + static_cast<size_t>(i)];
      if (c < '0' || c > '9') return false;
      v = static_cast<uint16_t>(v * 10 + (c - '0'));
    }
    at_ += 4;
    *out = v;
    return true;
  }
  bool AtEnd() const { return at_ == text_.size(); }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace

std::string FormatOffer(const char* verb, const Offer& o) {
  char head[64];
  std::snprintf(head, sizeof(head), " ssrc=%08" PRIx32 " srtp=%d key=", o.ssrc, o.srtp ? 1 : 0);
  char video[64];
  std::snprintf(video, sizeof(video), " video=%d vssrc=%08" PRIx32 " vkey=", o.video ? 1 : 0,
                o.videoSsrc);
  // The remainder keeps each number at four digits, the width Decimal4 expects; 10640 would go out
  // as 0640.
  char size[48];
  std::snprintf(size, sizeof(size), " size=%04ux%04u pattern=%d", o.width % 10000u,
                o.height % 10000u, o.pattern ? 1 : 0);
  return std::string(kMagic) + verb + head + Hex(o.key, sizeof(o.key)) + video +
         Hex(o.videoKey, sizeof(o.videoKey)) + size;
}

bool ParseOffer(const uint8_t* data, size_t len, const char* verb, Offer* out) {
  // With keys of 60 hex digits a HELLO offer is 210 characters long, well within kMaxOffer.
  if (data == nullptr || len > kMaxOffer) return false;
  const std::string text(reinterpret_cast<const char*>(data), len);
  OfferReader r(text);
  // Parsed into a local, so a refused offer leaves *out untouched even when its first fields were
  // good.
  Offer o;
  const bool ok = r.Tag(std::string(kMagic) + verb + " ssrc=") && r.Word(&o.ssrc) &&
                  r.Tag(" srtp=") && r.Flag(&o.srtp) && r.Tag(" key=") &&
                  r.Bytes(o.key, sizeof(o.key)) && r.Tag(" video=") && r.Flag(&o.video) &&
                  r.Tag(" vssrc=") && r.Word(&o.videoSsrc) && r.Tag(" vkey=") &&
                  r.Bytes(o.videoKey, sizeof(o.videoKey)) && r.Tag(" size=") &&
                  r.Decimal4(&o.width) && r.Tag("x") && r.Decimal4(&o.height) &&
                  r.Tag(" pattern=") && r.Flag(&o.pattern) && r.AtEnd();
  if (!ok) return false;
  *out = o;
  return true;
}

std::string FormatMicStart(int64_t monotonicNs) {
  return std::string(kMagic) + "MIC t=" + std::to_string(monotonicNs);
}

namespace {

// Reads the decimal digits of [*at, end) up to the first non-digit into
// `value`: false for no digit or a value past the int64 range (checked
// before it overflows).
bool ReadDecimal(const uint8_t** at, const uint8_t* end, int64_t* value) {
  const uint8_t* p = *at;
  int64_t v = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    const int digit = *p - '0';
    // Tests v * 10 + digit without computing it. At v = 922337203685477580 a 7 still passes and
    // gives INT64_MAX, while an 8 lowers the limit to ...579 and is refused.
    if (v > (INT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
    ++p;
  }
  if (p == *at) return false;
  *at = p;
  *value = v;
  return true;
}

}  // namespace

bool ParseMicStart(const uint8_t* data, size_t len, int64_t* monotonicNs) {
  const std::string head = std::string(kMagic) + "MIC t=";
  if (data == nullptr || len <= head.size() ||
      std::memcmp(data, head.data(), head.size()) != 0) {
    return false;
  }
  const uint8_t* at = data + head.size();
  int64_t v = 0;
  // Refuses trailing bytes and a time of 0. A negative time fails too, because ReadDecimal takes
  // no sign, so only positive times survive the round trip.
  if (!ReadDecimal(&at, data + len, &v) || at != data + len || v == 0) return false;
  *monotonicNs = v;
  return true;
}

// Does not check the length: the caller keeps the text within kMaxCaptureDatagram, or
// ParseCaptures refuses it. An empty list gives a text that is refused as well.
std::string FormatCaptures(const std::vector<CaptureTime>& captures) {
  std::string text = std::string(kMagic) + "CAP";
  for (const CaptureTime& c : captures) {
    text += ' ' + std::to_string(c.number) + '=' + std::to_string(c.monotonicUs);
  }
  return text;
}

bool ParseCaptures(const uint8_t* data, size_t len, std::vector<CaptureTime>* out) {
  const std::string head = std::string(kMagic) + "CAP";
  // Cleared before the first check, so the early refusals also leave the list empty.
  out->clear();
  if (data == nullptr || len <= head.size() || len > kMaxCaptureDatagram ||
      std::memcmp(data, head.data(), head.size()) != 0) {
    return false;
  }
  const uint8_t* at = data + head.size();
  const uint8_t* end = data + len;
  while (at < end) {
    CaptureTime c;
    // ReadDecimal stops at the first non-digit, which must be '=' after the number and a space
    // before the next pair: " 7=1500 8=1533" gives two entries. A trailing space fails for want of
    // digits.
    if (*at++ != ' ' || !ReadDecimal(&at, end, &c.number) || at == end || *at++ != '=' ||
        !ReadDecimal(&at, end, &c.monotonicUs)) {
      out->clear();
      return false;
    }
    out->push_back(c);
  }
  return !out->empty();
}

}  // namespace loopback
