// Formatted output: the formatting engine and sprintf_s, vsprintf_s,
// snprintf_s, vsnprintf_s, vsnprintf_s_core.
//
// The engine is a state machine driven by a class per format character (the
// tables below are the engine's own). Integer digits are built backwards in a fixed
// buffer; floating conversions are handed to the C library's own formatter
// with the same conversion specification, so their text equals the platform's.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "support/securec/securec.h"
#include "support/securec/securec_internal.h"

namespace {

// ---------------------------------------------------------------------------
// Output target: a write position and a remaining capacity. Each character
// takes one unit; a character that finds the capacity exhausted turns the
// running count negative for good.
class Output {
 public:
  Output(char* pos, int capacity) : pos_(pos), remaining_(capacity) {}

  void Put(char c) {
    if (count_ < 0) return;
    if (remaining_ <= 0) {
      Exhaust();
      return;
    }
    *pos_++ = c;
    --remaining_;
    ++count_;
  }

  void PutRun(const char* s, size_t n) {
    if (count_ < 0 || n == 0) return;
    const size_t take = n <= static_cast<size_t>(remaining_) ? n : static_cast<size_t>(remaining_);
    if (take > 11) {
      std::memcpy(pos_, s, take);
    } else {
      for (size_t i = 0; i < take; ++i) pos_[i] = s[i];
    }
    Advance(take);
    if (take < n) Exhaust();
  }

  void PutRepeat(char c, size_t n) {
    if (count_ < 0 || n == 0) return;
    const size_t take = n <= static_cast<size_t>(remaining_) ? n : static_cast<size_t>(remaining_);
    std::memset(pos_, c, take);
    Advance(take);
    if (take < n) Exhaust();
  }

  int count() const { return count_; }
  int remaining() const { return remaining_; }
  bool exhausted() const { return exhausted_; }
  char* pos() { return pos_; }

 private:
  void Advance(size_t n) {
    pos_ += n;
    remaining_ -= static_cast<int>(n);
    count_ += static_cast<int>(n);
  }
  void Exhaust() {
    count_ = -1;
    exhausted_ = true;
  }

  char* pos_;
  int remaining_;
  int count_ = 0;
  bool exhausted_ = false;
};

// ---------------------------------------------------------------------------
// Character classes and state transitions.
enum State : uint8_t {
  kNormal = 0,
  kPercent = 1,
  kFlag = 2,
  kWidth = 3,
  kDot = 4,
  kPrecision = 5,
  kSize = 6,
  kConversion = 7,
  kInvalid = 8,
};

int Classify(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  if (c < ' ' || c > 'z') return 0;
  switch (c) {
    case '%':
      return 1;
    case '.':
      return 2;
    case '*':
      return 3;
    case '0':
      return 4;
    case ' ':
    case '#':
    case '+':
    case '-':
      return 6;
    case 'I':
    case 'L':
    case 'N':
    case 'Z':
    case 'h':
    case 'j':
    case 'l':
    case 'q':
    case 't':
    case 'w':
    case 'z':
      return 7;
    case 'C':
    case 'E':
    case 'F':
    case 'G':
    case 'S':
    case 'X':
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'i':
    case 'o':
    case 'p':
    case 's':
    case 'u':
    case 'x':
      return 8;
    default:
      return (c >= '1' && c <= '9') ? 5 : 0;
  }
}

// kNextState[class][current state].
constexpr uint8_t kNextState[9][9] = {
    {0, 8, 8, 8, 8, 8, 8, 0, 0},  // 0 other
    {1, 0, 8, 8, 8, 8, 8, 1, 0},  // 1 %
    {0, 4, 4, 4, 8, 8, 8, 0, 0},  // 2 .
    {0, 3, 3, 8, 5, 8, 8, 0, 0},  // 3 *
    {0, 2, 2, 3, 5, 5, 8, 0, 0},  // 4 0
    {0, 3, 3, 3, 5, 5, 8, 0, 0},  // 5 1-9
    {0, 2, 2, 2, 8, 8, 8, 0, 0},  // 6 flags
    {0, 6, 6, 6, 6, 6, 6, 0, 0},  // 7 size letters
    {0, 7, 7, 7, 7, 7, 7, 0, 0},  // 8 conversion letters
};

// ---------------------------------------------------------------------------
// Specification state.
enum Flag : uint32_t {
  kLeft = 1u << 0,
  kSignPlus = 1u << 1,
  kSignSpace = 1u << 2,
  kAlternate = 1u << 3,
  kZeroPad = 1u << 4,
  kShort = 1u << 5,       // h: 16-bit integers, narrow characters
  kChar = 1u << 6,        // hh: 8-bit integers
  kInt64 = 1u << 7,       // l, ll, L, q, j, t, z, I64, I before an integer letter
  kWide = 1u << 8,        // l, w: wide characters
  kLongDouble = 1u << 9,  // L, q
};

struct Spec {
  uint32_t flags = 0;
  int width = 0;
  int precision = -1;
};

constexpr int kWidthDigitLimit = 21474836;  // above this a further digit is invalid
constexpr int kMaxIntPrecision = 512;

struct Args {
  va_list ap;
};

// Pads and writes a field made of a prefix and a body.
void EmitField(Output& out, const Spec& spec, const char* prefix, size_t prefixLen,
               const char* body, size_t bodyLen, bool zeroPadAllowed) {
  const size_t len = prefixLen + bodyLen;
  const size_t pad = static_cast<size_t>(spec.width) > len ? spec.width - len : 0;
  if (spec.flags & kLeft) {
    out.PutRun(prefix, prefixLen);
    out.PutRun(body, bodyLen);
    out.PutRepeat(' ', pad);
  } else if ((spec.flags & kZeroPad) && zeroPadAllowed) {
    out.PutRun(prefix, prefixLen);
    out.PutRepeat('0', pad);
    out.PutRun(body, bodyLen);
  } else {
    out.PutRepeat(' ', pad);
    out.PutRun(prefix, prefixLen);
    out.PutRun(body, bodyLen);
  }
}

void EmitText(Output& out, const Spec& spec, const char* text, size_t len) {
  EmitField(out, spec, "", 0, text, len, false);
}

void ConvertInteger(Output& out, Spec spec, char conv, Args* args) {
  const bool isSigned = conv == 'd' || conv == 'i';
  uint64_t magnitude = 0;
  bool negative = false;
  if (isSigned) {
    int64_t v;
    if (spec.flags & kInt64) {
      v = va_arg(args->ap, long long);
    } else {
      const int x = va_arg(args->ap, int);
      v = (spec.flags & kChar)    ? static_cast<signed char>(x)
          : (spec.flags & kShort) ? static_cast<short>(x)
                                  : x;
    }
    negative = v < 0;
    magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  } else {
    if (spec.flags & kInt64) {
      magnitude = va_arg(args->ap, unsigned long long);
    } else {
      const unsigned x = va_arg(args->ap, unsigned);
      magnitude = (spec.flags & kChar)    ? static_cast<unsigned char>(x)
                  : (spec.flags & kShort) ? static_cast<unsigned short>(x)
                                          : x;
    }
  }

  unsigned base = 10;
  const char* digitSet = "0123456789abcdef";
  if (conv == 'o') base = 8;
  if (conv == 'x') base = 16;
  if (conv == 'X') {
    base = 16;
    digitSet = "0123456789ABCDEF";
  }

  int precision = 1;
  if (spec.precision >= 0) {
    precision = spec.precision > kMaxIntPrecision ? kMaxIntPrecision : spec.precision;
    spec.flags &= ~kZeroPad;
  }

  char digits[kMaxIntPrecision + 8];
  char* const end = digits + sizeof digits;
  char* p = end;
  const uint64_t value = magnitude;
  while (magnitude != 0) {
    *--p = digitSet[magnitude % base];
    magnitude /= base;
  }
  while (end - p < precision) *--p = '0';
  if (conv == 'o' && (spec.flags & kAlternate) && (p == end || *p != '0')) *--p = '0';

  const char* prefix = "";
  size_t prefixLen = 0;
  if (isSigned) {
    if (negative) {
      prefix = "-";
      prefixLen = 1;
    } else if (spec.flags & kSignPlus) {
      prefix = "+";
      prefixLen = 1;
    } else if (spec.flags & kSignSpace) {
      prefix = " ";
      prefixLen = 1;
    }
  } else if (base == 16 && (spec.flags & kAlternate) && value != 0) {
    prefix = conv == 'x' ? "0x" : "0X";
    prefixLen = 2;
  }
  EmitField(out, spec, prefix, prefixLen, p, static_cast<size_t>(end - p), true);
}

void ConvertPointer(Output& out, const Spec& spec, Args* args) {
  const void* ptr = va_arg(args->ap, void*);
  if (ptr == nullptr) {
    EmitText(out, spec, "(nil)", 5);
    return;
  }
  uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr));
  char digits[20];
  char* const end = digits + sizeof digits;
  char* p = end;
  while (v != 0) {
    *--p = "0123456789abcdef"[v & 15u];
    v >>= 4;
  }
  EmitField(out, spec, "0x", 2, p, static_cast<size_t>(end - p), true);
}

void ConvertChar(Output& out, const Spec& spec, bool wide, Args* args) {
  if (!wide) {
    const char c = static_cast<char>(va_arg(args->ap, int));
    EmitText(out, spec, &c, 1);
    return;
  }
  const wint_t wc = va_arg(args->ap, wint_t);
  char mb[MB_LEN_MAX];
  mbstate_t state{};
  const size_t n = std::wcrtomb(mb, static_cast<wchar_t>(wc), &state);
  if (n == static_cast<size_t>(-1)) return;  // not convertible: outputs nothing
  EmitText(out, spec, mb, n);
}

// Answers false when a wide character cannot be converted (the call fails).
bool ConvertString(Output& out, const Spec& spec, bool wide, Args* args) {
  if (!wide) {
    const char* s = va_arg(args->ap, const char*);
    if (s == nullptr) s = "(null)";
    const size_t len =
        spec.precision >= 0 ? strnlen(s, static_cast<size_t>(spec.precision)) : std::strlen(s);
    EmitText(out, spec, s, len);
    return true;
  }
  const wchar_t* ws = va_arg(args->ap, const wchar_t*);
  if (ws == nullptr) {
    const size_t len = spec.precision >= 0 && spec.precision < 6 ? spec.precision : 6;
    EmitText(out, spec, "(null)", len);
    return true;
  }
  size_t chars = 0;
  while ((spec.precision < 0 || chars < static_cast<size_t>(spec.precision)) && ws[chars] != 0) {
    ++chars;
  }
  // First pass: the converted length, for the padding; any unconvertible
  // character fails the call before anything is written.
  size_t bytes = 0;
  char mb[MB_LEN_MAX];
  mbstate_t state{};
  for (size_t i = 0; i < chars; ++i) {
    const size_t n = std::wcrtomb(mb, ws[i], &state);
    if (n == static_cast<size_t>(-1)) return false;
    bytes += n;
  }
  const size_t pad = static_cast<size_t>(spec.width) > bytes ? spec.width - bytes : 0;
  if (!(spec.flags & kLeft)) out.PutRepeat(' ', pad);
  state = mbstate_t{};
  for (size_t i = 0; i < chars && out.count() >= 0; ++i) {
    const size_t n = std::wcrtomb(mb, ws[i], &state);
    out.PutRun(mb, n);
  }
  if (spec.flags & kLeft) out.PutRepeat(' ', pad);
  return true;
}

// Beyond these precisions every further digit of a finite value is an exact
// zero: a double has at most 1,074 fractional and 767 significant decimal
// digits, the 80-bit long double at most 16,445 fractional digits.
constexpr int kDoubleExactDigits = 1100;
constexpr int kLongDoubleExactDigits = 16500;
// Widths above this are padded here rather than by the C library.
constexpr int kLibraryWidthLimit = 512;

class FloatText {
 public:
  ~FloatText() {
    if (text_ != local_) delete[] text_;
  }
  // Formats with the C library; false when it fails or memory is short.
  // At most `limit` characters are kept (the rest cannot be written anyway).
  template <typename T>
  bool Format(const char* fmt, T value, size_t limit) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int n = std::snprintf(local_, sizeof local_, fmt, value);
    if (n < 0) return false;
    length_ = static_cast<size_t>(n) < limit ? static_cast<size_t>(n) : limit;
    if (static_cast<size_t>(n) < sizeof local_) return true;
    text_ = new (std::nothrow) char[length_ + 1];
    if (text_ == nullptr) return false;
    std::snprintf(text_, length_ + 1, fmt, value);
#pragma GCC diagnostic pop
    return true;
  }
  const char* text() const { return text_; }
  size_t length() const { return length_; }

 private:
  char local_[512];
  char* text_ = local_;
  size_t length_ = 0;
};

template <typename T>
void EmitFloat(Output& out, const Spec& spec, char conv, T value, bool isLong) {
  if (spec.precision >= (isLong ? 2147478676 : 2147483299)) return;  // outputs nothing
  const bool finite = std::isfinite(value);
  const int exactDigits = isLong ? kLongDoubleExactDigits : kDoubleExactDigits;
  const bool hugePrecision = finite && spec.precision > exactDigits;
  // Hand the C library the conversion specification itself, unless its width or
  // precision would make it produce (and allocate) far more than needed.
  const bool ownPadding = spec.width > kLibraryWidthLimit || hugePrecision;

  char fmt[48];
  size_t f = 0;
  fmt[f++] = '%';
  if ((spec.flags & kLeft) && !ownPadding) fmt[f++] = '-';
  if (spec.flags & kSignPlus) fmt[f++] = '+';
  if (spec.flags & kSignSpace) fmt[f++] = ' ';
  if (spec.flags & kAlternate) fmt[f++] = '#';
  if ((spec.flags & kZeroPad) && !ownPadding) fmt[f++] = '0';
  if (spec.width > 0 && !ownPadding) f += std::snprintf(fmt + f, sizeof fmt - f, "%d", spec.width);
  const int precision = hugePrecision ? exactDigits : spec.precision;
  if (precision >= 0) f += std::snprintf(fmt + f, sizeof fmt - f, ".%d", precision);
  if (isLong) fmt[f++] = 'L';
  fmt[f++] = conv;
  fmt[f] = '\0';

  // Only as much as could still be written matters, plus one character to
  // find the capacity exhausted.
  const size_t limit = static_cast<size_t>(out.remaining()) + 1;
  FloatText formatted;
  if (!formatted.Format(fmt, value, limit)) return;  // outputs nothing
  const char* text = formatted.text();
  const size_t len = formatted.length();
  if (!ownPadding) {
    out.PutRun(text, len);
    return;
  }

  // The zeros the reduced precision left out: at the end of a fixed text,
  // before the exponent of an exponent text; "g" drops trailing zeros
  // anyway unless the alternate form keeps them.
  size_t zeros = 0;
  size_t split = len;
  if (hugePrecision && ((conv != 'g' && conv != 'G') || (spec.flags & kAlternate))) {
    zeros = static_cast<size_t>(spec.precision - exactDigits);
    if (conv != 'f' && conv != 'F') {
      for (size_t i = 0; i < len; ++i) {
        if (text[i] == 'e' || text[i] == 'E') {
          split = i;
          break;
        }
      }
    }
  }
  const size_t total = len + zeros;
  const size_t pad = static_cast<size_t>(spec.width) > total ? spec.width - total : 0;
  if (spec.flags & kLeft) {
    out.PutRun(text, split);
    out.PutRepeat('0', zeros);
    out.PutRun(text + split, len - split);
    out.PutRepeat(' ', pad);
  } else if ((spec.flags & kZeroPad) && finite) {
    const size_t sign = (len > 0 && (text[0] == '-' || text[0] == '+' || text[0] == ' ')) ? 1 : 0;
    out.PutRun(text, sign);
    out.PutRepeat('0', pad);
    out.PutRun(text + sign, split - sign);
    out.PutRepeat('0', zeros);
    out.PutRun(text + split, len - split);
  } else {
    out.PutRepeat(' ', pad);
    out.PutRun(text, split);
    out.PutRepeat('0', zeros);
    out.PutRun(text + split, len - split);
  }
}

void ConvertFloat(Output& out, const Spec& spec, char conv, Args* args) {
  if (spec.flags & kLongDouble) {
    EmitFloat(out, spec, conv, va_arg(args->ap, long double), true);
  } else {
    EmitFloat(out, spec, conv, va_arg(args->ap, double), false);
  }
}

// Appends a digit to a width or precision; false when the format is invalid.
bool AppendDigit(int* value, char digit) {
  if (*value < 0) *value = 0;
  if (*value > kWidthDigitLimit) return false;
  *value = *value * 10 + (digit - '0');
  return true;
}

enum class EngineResult { kOk, kInvalid };

void ApplyFormatFlag(Spec& spec, char ch) {
  switch (ch) {
    case ' ':
      spec.flags |= kSignSpace;
      break;
    case '#':
      spec.flags |= kAlternate;
      break;
    case '+':
      spec.flags |= kSignPlus;
      break;
    case '-':
      spec.flags |= kLeft;
      break;
    case '0':
      spec.flags |= kZeroPad;
      break;
  }
}

// One width character: a digit, or '*' taking the width from the arguments.
bool ApplyFormatWidth(Spec& spec, char ch, Args* args) {
  if (ch != '*') return AppendDigit(&spec.width, ch);
  const int w = va_arg(args->ap, int);
  if (w < 0) {
    spec.flags |= kLeft;
    spec.width = w == INT_MIN ? INT_MAX : -w;
  } else {
    spec.width = w;
  }
  return true;
}

bool ApplyFormatPrecision(Spec& spec, char ch, Args* args) {
  if (ch != '*') return AppendDigit(&spec.precision, ch);
  const int p = va_arg(args->ap, int);
  spec.precision = p < 0 ? -1 : p;
  return true;
}

// The 'I' size mark (I64, I32, or I before an integer conversion); moves
// `f` past what it read. False when the I is ordinary text.
bool ApplyFormatIMark(Spec& spec, const char*& f) {
  if (f[1] == '6' && f[2] == '4') {
    spec.flags |= kInt64;
    f += 2;
  } else if (f[1] == '3' && f[2] == '2') {
    spec.flags &= ~(kInt64 | kShort | kChar);
    f += 2;
  } else if (f[1] != '\0' && std::strchr("diouxX", f[1]) != nullptr) {
    spec.flags |= kInt64;
  } else {
    return false;
  }
  return true;
}

// One size mark at `f` (advanced past a doubled or long mark). False when
// it is not a size mark after all (an ordinary 'I').
bool ApplyFormatSize(Spec& spec, const char*& f) {
  switch (*f) {
    case 'h':
      if (f[1] == 'h') {
        spec.flags |= kChar;
        ++f;
      } else {
        spec.flags |= kShort;
      }
      break;
    case 'l':
      if (f[1] == 'l') {
        spec.flags |= kInt64;
        ++f;
      } else {
        spec.flags |= kInt64 | kWide;
      }
      break;
    case 'L':
    case 'q':
      spec.flags |= kInt64 | kLongDouble;
      break;
    case 'j':
    case 't':
    case 'z':
      spec.flags |= kInt64;
      break;
    case 'w':
      spec.flags |= kWide;
      break;
    case 'I':
      return ApplyFormatIMark(spec, f);
    default:  // N, Z: accepted, change nothing
      break;
  }
  return true;
}

// Writes one conversion; false for a string argument that is invalid.
bool ConvertFormatted(Output& out, const Spec& spec, char ch, Args* args) {
  switch (ch) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      ConvertInteger(out, spec, ch, args);
      return true;
    case 'p':
      ConvertPointer(out, spec, args);
      return true;
    case 'c':
      ConvertChar(out, spec, (spec.flags & kWide) != 0, args);
      return true;
    case 'C':
      ConvertChar(out, spec, (spec.flags & kShort) == 0, args);
      return true;
    case 's':
      return ConvertString(out, spec, (spec.flags & kWide) != 0, args);
    case 'S':
      return ConvertString(out, spec, (spec.flags & kShort) == 0, args);
    default:  // e E f F g G
      ConvertFloat(out, spec, ch, args);
      return true;
  }
}

EngineResult RunEngine(Output& out, const char* format, Args* args) {
  State state = kNormal;
  Spec spec;
  const char* f = format;
  while (*f != '\0' && out.count() >= 0) {
    const char ch = *f;
    const State next = static_cast<State>(kNextState[Classify(ch)][state]);
    bool valid = true;
    switch (next) {
      case kNormal:
        if (ch == '%') {  // "%%"
          out.Put('%');
          ++f;
        } else {
          const char* run = f;
          while (*f != '\0' && *f != '%') ++f;
          out.PutRun(run, static_cast<size_t>(f - run));
        }
        state = kNormal;
        continue;
      case kPercent:
        spec = Spec();
        break;
      case kFlag:
        ApplyFormatFlag(spec, ch);
        break;
      case kWidth:
        valid = ApplyFormatWidth(spec, ch, args);
        break;
      case kDot:
        spec.precision = 0;
        break;
      case kPrecision:
        valid = ApplyFormatPrecision(spec, ch, args);
        break;
      case kSize:
        if (!ApplyFormatSize(spec, f)) {
          // Not a size mark: the I is ordinary text, the conversion
          // specification is abandoned.
          out.Put('I');
          ++f;
          state = kNormal;
          continue;
        }
        break;
      case kConversion:
        valid = ConvertFormatted(out, spec, ch, args);
        break;
      case kInvalid:
        valid = false;
        break;
    }
    if (!valid) return EngineResult::kInvalid;
    state = next;
    ++f;
  }
  if (out.count() >= 0 && state != kNormal && state != kConversion) return EngineResult::kInvalid;
  return EngineResult::kOk;
}

constexpr size_t kNoCountLimit = SIZE_MAX;

// The shared argument checks of the output functions; clears the destination
// when it can.
bool OutputArgsValid(char* dest, size_t destMax, const char* format) {
  if (securec_internal::SizeInRange(destMax) && dest != nullptr && format != nullptr) return true;
  if (dest != nullptr && destMax != 0) dest[0] = '\0';
  return false;
}

}  // namespace

extern "C" {

int vsnprintf_s_core(char* buffer, size_t capacity, const char* format, va_list argList) {
  if (buffer == nullptr || format == nullptr || capacity == 0 ||
      capacity > SECUREC_STRING_MAX_LEN) {
    return -1;
  }
  Output out(buffer, static_cast<int>(capacity));
  Args args;
  va_copy(args.ap, argList);
  const EngineResult r = RunEngine(out, format, &args);
  va_end(args.ap);
  if (r == EngineResult::kOk && out.count() >= 0 && out.remaining() >= 1) {
    *out.pos() = '\0';
    return out.count();
  }
  buffer[capacity - 1] = '\0';
  return (r == EngineResult::kOk) ? -2 : -1;
}

int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
  if (!OutputArgsValid(strDest, destMax, format)) return -1;
  const int r = vsnprintf_s_core(strDest, destMax, format, argList);
  if (r < 0) {
    strDest[0] = '\0';
    return -1;
  }
  return r;
}

int sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int r = vsprintf_s(strDest, destMax, format, ap);
  va_end(ap);
  return r;
}

int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
  if (!OutputArgsValid(strDest, destMax, format) ||
      (count >= SECUREC_STRING_MAX_LEN && count != kNoCountLimit)) {
    if (strDest != nullptr && destMax != 0) strDest[0] = '\0';
    return -1;
  }
  if (count < destMax) {
    const int r = vsnprintf_s_core(strDest, count + 1, format, argList);
    if (r == -2) return -1;  // cut: the first count characters stay, terminated
    if (r < 0) {
      strDest[0] = '\0';
      return -1;
    }
    return r;
  }
  const int r = vsnprintf_s_core(strDest, destMax, format, argList);
  if (r < 0) {
    strDest[destMax - 1] = '\0';
    strDest[0] = '\0';
    return -1;
  }
  return r;
}

int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int r = vsnprintf_s(strDest, destMax, count, format, ap);
  va_end(ap);
  return r;
}

}  // extern "C"
