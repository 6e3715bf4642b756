// Formatted input: the scanning engine and sscanf_s, vsscanf_s.
//
// The input is a text of known length read through a cursor that can step
// back one character. Every character-array conversion takes a destination
// and its size in elements, and nothing is stored beyond that size.
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "support/securec/securec.h"

namespace {

constexpr int kEof = -1;
constexpr int kWidthReached = -2;  // the field's width is used up: nothing was read

constexpr size_t kMaxInputLength = 0x80000000UL;  // 2^31: too long
constexpr uint32_t kMaxCharArray = 0x80000000UL;  // 2^31 elements: too large
constexpr uint32_t kMaxWideArray = 0x20000000UL;  // 2^29 wide elements: too large

inline bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The input source: the text, the remaining length, the characters consumed.
class Input {
 public:
  Input(const char* text, size_t length)
      : start_(reinterpret_cast<const unsigned char*>(text)), pos_(start_), end_(start_ + length) {}

  int Get() {
    if (pos_ == end_) return kEof;
    return *pos_++;
  }
  // Pushes back the last character read (one character of push-back).
  void Unget(int c) {
    if (c >= 0 && pos_ > start_) --pos_;
  }
  // Reads one multibyte character as a wide character; an unconvertible
  // sequence reads as '?' and consumes one byte. Answers false at the end.
  bool GetWide(wchar_t* wc, size_t* bytes) {
    if (pos_ == end_) return false;
    mbstate_t state{};
    wchar_t w = 0;
    const size_t n = std::mbrtowc(&w, reinterpret_cast<const char*>(pos_),
                                  static_cast<size_t>(end_ - pos_), &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0) {
      *wc = L'?';
      *bytes = 1;
    } else {
      *wc = w;
      *bytes = n;
    }
    pos_ += *bytes;
    return true;
  }
  void UngetBytes(size_t n) { pos_ -= n; }

  void SkipSpace() {
    while (pos_ != end_ && IsSpace(*pos_)) ++pos_;
  }
  bool AtEnd() const { return pos_ == end_; }
  size_t consumed() const { return static_cast<size_t>(pos_ - start_); }

 private:
  const unsigned char* start_;
  const unsigned char* pos_;
  const unsigned char* end_;
};

// Size marks of a conversion.
enum Mark : uint32_t {
  kMarkChar = 1u << 0,    // hh
  kMarkShort = 1u << 1,   // h
  kMark64 = 1u << 2,      // l, ll, L, q, j, t, z, I64, I before an integer letter
  kMarkWide = 1u << 3,    // l, w
  kMarkDouble = 1u << 4,  // l, ll, L, q: floating target is a double
  kMark32 = 1u << 5,      // I32
};

struct ScanSpec {
  bool suppress = false;
  bool widthSet = false;
  uint64_t width = 0;
  uint32_t marks = 0;
  char conv = 0;  // c s [ d i o u x p e f g n, or 0: a letter that is no conversion
  char raw = 0;   // the character as written
  bool wide = false;
  bool negated = false;        // [^...]
  unsigned char set[32] = {};  // members of a [ set
  bool SetHas(unsigned c) const { return (set[c >> 3] >> (c & 7)) & 1; }
  void SetAdd(unsigned c) { set[c >> 3] |= static_cast<unsigned char>(1u << (c & 7)); }
};

// Parses a specification; `f` points just past the "%" and is left just past
// the conversion letter (past the "]" of a set). Answers false for a format
// that ends inside the conversion specification.
bool ParseSpec(const char*& f, ScanSpec* s) {
  *s = ScanSpec();
  if (*f == '*') {
    s->suppress = true;
    ++f;
  }
  while (*f >= '0' && *f <= '9') {
    s->widthSet = true;
    if (s->width < 0xFFFFFFFFULL) s->width = s->width * 10 + static_cast<uint64_t>(*f - '0');
    ++f;
  }
  for (bool more = true; more;) {
    switch (*f) {
      case 'h':
        if (f[1] == 'h') {
          s->marks |= kMarkChar;
          ++f;
        } else {
          s->marks |= kMarkShort;
        }
        ++f;
        break;
      case 'l':
        if (f[1] == 'l') {
          s->marks |= kMark64 | kMarkDouble;
          ++f;
        } else {
          s->marks |= kMark64 | kMarkDouble | kMarkWide;
        }
        ++f;
        break;
      case 'L':
      case 'q':
        s->marks |= kMark64 | kMarkDouble;
        ++f;
        break;
      case 'j':
      case 't':
      case 'z':
        s->marks |= kMark64;
        ++f;
        break;
      case 'w':
        s->marks |= kMarkWide;
        ++f;
        break;
      case 'F':
      case 'N':
        ++f;
        break;
      case 'I':
        if (f[1] == '6' && f[2] == '4') {
          s->marks |= kMark64;
          f += 3;
        } else if (f[1] == '3' && f[2] == '2') {
          s->marks = (s->marks & ~(kMark64 | kMarkShort | kMarkChar)) | kMark32;
          f += 3;
        } else if (f[1] != '\0' && std::strchr("diouxX", f[1]) != nullptr) {
          s->marks |= kMark64;
          ++f;
        } else {
          more = false;  // a lone I: no conversion, matched as a character
        }
        break;
      default:
        more = false;
        break;
    }
  }
  const char letter = *f;
  if (letter == '\0') return false;
  ++f;
  s->raw = letter;
  switch (letter) {
    case 'c':
    case 's':
    case '[':
      s->conv = letter;
      s->wide = (s->marks & kMarkWide) != 0;
      break;
    case 'C':
    case 'S':
      s->conv = static_cast<char>(letter - 'A' + 'a');
      s->wide = (s->marks & kMarkShort) == 0;
      break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'p':
    case 'e':
    case 'f':
    case 'g':
    case 'n':
      s->conv = letter;
      break;
    case 'D':
    case 'O':
    case 'U':
    case 'X':
    case 'P':
    case 'E':
    case 'G':
      s->conv = static_cast<char>(letter - 'A' + 'a');
      break;
    default:
      s->conv = 0;
      break;
  }
  if (s->conv == '[') {
    if (*f == '^') {
      s->negated = true;
      ++f;
    }
    if (*f == ']') {
      s->SetAdd(']');
      ++f;
    }
    while (*f != '\0' && *f != ']') {
      const unsigned char a = static_cast<unsigned char>(*f);
      if (f[1] == '-' && f[2] != '\0' && f[2] != ']') {
        const unsigned char b = static_cast<unsigned char>(f[2]);
        if (a < b) {
          for (unsigned c = a; c <= b; ++c) s->SetAdd(c);
        } else {
          s->SetAdd(a);
          s->SetAdd('-');
          s->SetAdd(b);
        }
        f += 3;
      } else {
        s->SetAdd(a);
        ++f;
      }
    }
    if (*f != ']') return false;
    ++f;
  }
  return true;
}

bool TakesDestination(const ScanSpec& s) { return s.conv != 0 && !s.suppress; }
bool IsCharArray(const ScanSpec& s) { return s.conv == 'c' || s.conv == 's' || s.conv == '['; }

// For an empty or oversize input: sets the first element of the first s, c
// or [ destination to zero when its size is positive.
void ClearFirstCharArray(const char* format, va_list argList) {
  va_list ap;
  va_copy(ap, argList);
  const char* f = format;
  ScanSpec spec;
  while (*f != '\0') {
    if (*f++ != '%') continue;
    if (!ParseSpec(f, &spec)) break;
    if (!TakesDestination(spec)) continue;
    void* dest = va_arg(ap, void*);
    if (!IsCharArray(spec)) continue;
    const unsigned size = va_arg(ap, unsigned);
    if (dest != nullptr && size > 0) {
      if (spec.wide) {
        *static_cast<wchar_t*>(dest) = L'\0';
      } else {
        *static_cast<char*>(dest) = '\0';
      }
    }
    break;
  }
  va_end(ap);
}

// How a conversion or a directive ended.
enum class Step {
  kOk,         // go on with the format
  kInputFail,  // the input ended before the directive could match
  kMatchFail,  // the input does not match: the scan ends
  kStop,       // the scan ends here (width 0, a refused size, an overlong run)
  kError,      // the call fails with -1
};

// Stores an integer magnitude into the target the conversion and marks give.
void StoreInteger(void* dest, const ScanSpec& s, uint64_t mag, bool negative, bool overflow) {
  constexpr uint64_t kTwo63 = 0x8000000000000000ULL;
  const bool isSigned = s.conv == 'd' || s.conv == 'i';
  unsigned bits = 32;
  if (s.conv == 'p' || (s.marks & kMark64)) {
    bits = 64;
  } else if (s.marks & kMarkChar) {
    bits = 8;
  } else if (s.marks & kMarkShort) {
    bits = 16;
  }
  uint64_t v;
  if (bits == 64) {
    if (isSigned) {
      if (!negative) {
        v = (overflow || mag > kTwo63 - 1) ? kTwo63 - 1 : mag;
      } else {
        v = (overflow || mag > kTwo63) ? kTwo63 : 0 - mag;
      }
    } else {
      v = overflow ? ~0ULL : (negative ? 0 - mag : mag);
    }
  } else if (isSigned) {
    if (!negative) {
      v = (overflow || mag >= kTwo63) ? ~0ULL : mag;
    } else {
      v = (overflow || mag > kTwo63) ? 0 : 0 - mag;
    }
  } else {
    if (!negative) {
      v = overflow ? ~0ULL : mag;
    } else {
      v = (overflow || (bits == 32 && mag > 0x100000000ULL)) ? ~0ULL : 0 - mag;
    }
  }
  switch (bits) {
    case 8: {
      const uint8_t x = static_cast<uint8_t>(v);
      std::memcpy(dest, &x, 1);
      break;
    }
    case 16: {
      const uint16_t x = static_cast<uint16_t>(v);
      std::memcpy(dest, &x, 2);
      break;
    }
    case 32: {
      const uint32_t x = static_cast<uint32_t>(v);
      std::memcpy(dest, &x, 4);
      break;
    }
    default:
      std::memcpy(dest, &v, 8);
      break;
  }
}

// Reads within a field's width.
class Field {
 public:
  Field(Input& in, const ScanSpec& s) : in_(in), limit_(s.widthSet ? s.width : UINT64_MAX) {}
  int Next() {
    if (used_ >= limit_) return kWidthReached;
    const int c = in_.Get();
    if (c != kEof) ++used_;
    return c;
  }
  // Gives back a character that does not belong to the field.
  void Return(int c) { in_.Unget(c); }

 private:
  Input& in_;
  uint64_t limit_;
  uint64_t used_ = 0;
};

int DigitValue(int c, unsigned base) {
  int d;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else {
    return -1;
  }
  return d < static_cast<int>(base) ? d : -1;
}

Step ScanInteger(Input& in, const ScanSpec& s, void* dest) {
  Field field(in, s);
  int c = field.Next();
  if (c == kEof) return Step::kInputFail;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = field.Next();
  }
  unsigned base = 10;
  if (s.conv == 'o') base = 8;
  if (s.conv == 'x' || s.conv == 'p') base = 16;
  bool anyDigit = false;
  if (s.conv == 'i') {
    if (c == '0') {
      anyDigit = true;
      c = field.Next();
      if (c == 'x' || c == 'X') {
        base = 16;
        c = field.Next();
      } else {
        base = 8;
      }
    }
  } else if (base == 16 && c == '0') {
    anyDigit = true;
    c = field.Next();
    if (c == 'x' || c == 'X') c = field.Next();
  }
  uint64_t mag = 0;
  bool overflow = false;
  for (int d; (d = DigitValue(c, base)) >= 0; c = field.Next()) {
    anyDigit = true;
    if (mag > (UINT64_MAX - static_cast<uint64_t>(d)) / base) {
      overflow = true;
    } else {
      mag = mag * base + static_cast<uint64_t>(d);
    }
  }
  field.Return(c);
  if (!anyDigit) return Step::kMatchFail;
  if (dest != nullptr) StoreInteger(dest, s, mag, negative, overflow);
  return Step::kOk;
}

Step ScanFloat(Input& in, const ScanSpec& s, void* dest, bool* stored) {
  *stored = false;
  const lconv* lc = std::localeconv();
  const char point = (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';

  char local[350];
  char* text = local;
  size_t capacity = sizeof local;
  size_t len = 0;
  bool failed = false;
  auto append = [&](int ch) {
    if (len + 1 >= capacity) {
      char* bigger = new (std::nothrow) char[capacity * 2];
      if (bigger == nullptr) {
        failed = true;
        return;
      }
      std::memcpy(bigger, text, len);
      if (text != local) delete[] text;
      text = bigger;
      capacity *= 2;
    }
    text[len++] = static_cast<char>(ch);
  };

  Field field(in, s);
  int c = field.Next();
  if (c == kEof) return Step::kInputFail;
  bool anyDigit = false;
  if (c == '+' || c == '-') {
    append(c);
    c = field.Next();
  }
  for (; c >= '0' && c <= '9'; c = field.Next()) {
    append(c);
    anyDigit = true;
  }
  if (c == static_cast<unsigned char>(point)) {
    append(c);
    for (c = field.Next(); c >= '0' && c <= '9'; c = field.Next()) {
      append(c);
      anyDigit = true;
    }
  }
  if (anyDigit && (c == 'e' || c == 'E')) {
    append(c);
    c = field.Next();
    if (c == '+' || c == '-') {
      append(c);
      c = field.Next();
    }
    for (; c >= '0' && c <= '9'; c = field.Next()) append(c);
  }
  field.Return(c);
  Step result = Step::kOk;
  if (failed) {
    result = Step::kStop;
  } else if (!anyDigit) {
    result = Step::kMatchFail;
  } else if (dest != nullptr && point == '.') {
    text[len] = '\0';
    const double v = std::strtod(text, nullptr);
    if (s.marks & kMarkDouble) {
      *static_cast<double*>(dest) = v;
    } else {
      *static_cast<float*>(dest) = static_cast<float>(v);
    }
    *stored = true;
  }
  if (text != local) delete[] text;
  return result;
}

// c, s and [ with their wide forms. `dest` is null for a suppressed field.
Step ScanChars(Input& in, const ScanSpec& s, void* dest, uint64_t size) {
  const uint64_t room = s.conv == 'c' ? size : (size == 0 ? 0 : size - 1);
  const uint64_t limit =
      s.conv == 'c' ? (s.widthSet ? s.width : 1) : (s.widthSet ? s.width : UINT64_MAX);
  char* narrow = static_cast<char*>(dest);
  wchar_t* wide = static_cast<wchar_t*>(dest);
  uint64_t stored = 0;
  bool sawEnd = false;
  for (uint64_t taken = 0; taken < limit; ++taken) {
    int c;
    wchar_t wc = 0;
    size_t bytes = 1;
    if (s.wide) {
      if (!in.GetWide(&wc, &bytes)) {
        sawEnd = true;
        break;
      }
      c = static_cast<int>(wc);
    } else {
      c = in.Get();
      if (c == kEof) {
        sawEnd = true;
        break;
      }
    }
    bool belongs = true;
    if (s.conv == 's') {
      belongs = !IsSpace(c);
    } else if (s.conv == '[') {
      const bool member = c >= 0 && c < 256 && s.SetHas(static_cast<unsigned>(c));
      belongs = member != s.negated;
    }
    if (!belongs) {
      if (s.wide) {
        in.UngetBytes(bytes);
      } else {
        in.Unget(c);
      }
      break;
    }
    if (dest != nullptr) {
      if (stored == room) {  // the run is longer than the space
        if (s.wide) {
          wide[0] = L'\0';
        } else {
          narrow[0] = '\0';
        }
        return Step::kStop;
      }
      if (s.wide) {
        wide[stored] = wc;
      } else {
        narrow[stored] = static_cast<char>(c);
      }
    }
    ++stored;
  }
  if (stored == 0) return sawEnd ? Step::kInputFail : Step::kMatchFail;
  if (dest != nullptr && s.conv != 'c') {
    if (s.wide) {
      wide[stored] = L'\0';
    } else {
      narrow[stored] = '\0';
    }
  }
  return Step::kOk;
}

void StoreCount(void* dest, const ScanSpec& s, size_t consumed) {
  if (s.marks & kMark64) {
    const int64_t v = static_cast<int64_t>(consumed);
    std::memcpy(dest, &v, 8);
  } else if (s.marks & kMarkChar) {
    *static_cast<signed char*>(dest) = static_cast<signed char>(consumed);
  } else if (s.marks & kMarkShort) {
    *static_cast<short*>(dest) = static_cast<short>(consumed);
  } else {
    *static_cast<int*>(dest) = static_cast<int>(consumed);
  }
}

int RunScan(const char* text, size_t length, const char* format, va_list argList) {
  va_list ap;
  va_copy(ap, argList);
  Input in(text, length);
  int assigned = 0;
  bool converted = false;  // a conversion of the format has completed
  Step end = Step::kOk;
  const char* f = format;
  ScanSpec spec;
  while (*f != '\0' && end == Step::kOk) {
    const unsigned char fc = static_cast<unsigned char>(*f);
    if (IsSpace(fc)) {
      while (IsSpace(static_cast<unsigned char>(*f))) ++f;
      in.SkipSpace();
      continue;
    }
    if (fc != '%') {
      // An ordinary character (a multibyte one byte by byte: a mismatch in
      // any of its bytes ends the scan all the same).
      const int c = in.Get();
      if (c == kEof) {
        end = Step::kInputFail;
      } else if (c != fc) {
        in.Unget(c);
        end = Step::kMatchFail;
      }
      ++f;
      continue;
    }
    ++f;
    if (!ParseSpec(f, &spec)) {
      end = Step::kStop;
      break;
    }
    if (spec.conv == 0) {
      // "%" before a letter that is no conversion: matches that letter.
      const int c = in.Get();
      if (c != static_cast<unsigned char>(spec.raw)) {
        end = Step::kError;
      }
      continue;
    }
    if (spec.widthSet && spec.width == 0) {
      end = Step::kStop;
      break;
    }
    void* dest = nullptr;
    uint64_t size = 0;
    if (!spec.suppress) {
      dest = va_arg(ap, void*);
      if (IsCharArray(spec)) size = va_arg(ap, unsigned);
      if (dest == nullptr) {
        end = Step::kError;
        break;
      }
    }
    if (spec.conv != 'c' && spec.conv != '[' && spec.conv != 'n') {
      in.SkipSpace();
    }
    switch (spec.conv) {
      case 'n':
        if (dest != nullptr) StoreCount(dest, spec, in.consumed());
        continue;  // assigns no field
      case 'c':
      case 's':
      case '[':
        if (dest != nullptr) {
          // A size of 0 would leave no room even for the cleared first element:
          // nothing is written. 2^31 elements or more (2^29 wide) is refused.
          if (size == 0 || size >= (spec.wide ? kMaxWideArray : kMaxCharArray)) {
            end = Step::kStop;
            break;
          }
        }
        end = ScanChars(in, spec, dest, size);
        if (end == Step::kOk && dest != nullptr) ++assigned;
        break;
      case 'e':
      case 'f':
      case 'g': {
        bool stored = false;
        end = ScanFloat(in, spec, dest, &stored);
        // With a decimal point other than "." the field counts but stores nothing.
        if (end == Step::kOk && dest != nullptr) ++assigned;
        break;
      }
      default:
        end = ScanInteger(in, spec, dest);
        if (end == Step::kOk && dest != nullptr) ++assigned;
        break;
    }
    if (end == Step::kOk) converted = true;
  }
  va_end(ap);
  if (end == Step::kError) return -1;
  if (end == Step::kInputFail && !converted) return -1;
  return assigned;
}

}  // namespace

extern "C" {

int vsscanf_s(const char* buffer, const char* format, va_list argList) {
  if (buffer == nullptr || format == nullptr) return -1;
  const size_t length = strnlen(buffer, kMaxInputLength);
  if (length == 0 || length >= kMaxInputLength) {
    ClearFirstCharArray(format, argList);
    return -1;
  }
  const int r = RunScan(buffer, length, format, argList);
  return r < 0 ? -1 : r;
}

int sscanf_s(const char* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int r = vsscanf_s(buffer, format, ap);
  va_end(ap);
  return r;
}

}  // extern "C"
