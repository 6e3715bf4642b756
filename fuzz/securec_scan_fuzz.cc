// sscanf_s on untrusted text with the fixed formats the system uses, and a
// few more that cover every conversion. Every destination is its own heap
// block of exactly the stated size, so a write past it is caught by
// AddressSanitizer. The first byte of the input picks an extra format to
// try first; every format then runs on the whole text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/securec/securec.h"

namespace {

template <typename T>
std::unique_ptr<T[]> Block(size_t n) {
  return std::unique_ptr<T[]>(new T[n]);
}

// Each scanner gets the text and checks the result stays in range.
using Scanner = int (*)(const char* text);

int Ipv4(const char* text) {  // the log privacy filter
  int a, b, c, d;
  auto rest = Block<char>(16);
  return sscanf_s(text, "%d.%d.%d.%d%s", &a, &b, &c, &d, rest.get(), 16u);
}

int DocPage(const char* text) {
  unsigned long long id;
  unsigned x, page;
  return sscanf_s(text, "%*[^_]_%llu_%u/Page%u", &id, &x, &page);
}

int Integers(const char* text) {
  int i, n;
  unsigned x, o;
  signed char hh;
  short h;
  long long ll;
  void* p;
  return sscanf_s(text, "%i %x %o %hhd %hd %lld %p%n", &i, &x, &o, &hh, &h, &ll, &p, &n);
}

int Floats(const char* text) {
  float f;
  double d, e;
  return sscanf_s(text, "%f %lf %5le", &f, &d, &e);
}

int Texts(const char* text) {
  auto s = Block<char>(4);
  auto c = Block<char>(3);
  auto set = Block<char>(5);
  auto neg = Block<char>(1);
  return sscanf_s(text, "%s %3c%[a-z0-9-]%[^,]", s.get(), 4u, c.get(), 3u, set.get(), 5u, neg.get(),
                  1u);
}

int WideTexts(const char* text) {
  auto s = Block<wchar_t>(4);
  auto c = Block<wchar_t>(2);
  auto set = Block<wchar_t>(3);
  return sscanf_s(text, "%ls %2lc %l[^x]", s.get(), 4u, c.get(), 2u, set.get(), 3u);
}

int Widths(const char* text) {
  auto a = Block<char>(2);
  int n;
  unsigned u;
  return sscanf_s(text, "%1s%2d%*3s%%%4u%0d", a.get(), 2u, &n, &u, &n);
}

constexpr Scanner kScanners[] = {Ipv4, DocPage, Integers, Floats, Texts, WideTexts, Widths};
constexpr size_t kCount = sizeof kScanners / sizeof kScanners[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size > 0) kScanners[data[0] % kCount](text.c_str() + 1);
  for (Scanner scan : kScanners) {
    const int r = scan(text.c_str());
    if (r < -1 || r > 16) std::abort();  // more fields than any format has
  }
  return 0;
}
