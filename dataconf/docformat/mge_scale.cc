/*
 * Resizes an image to 24-bit pixels by weighted sums of source pixels, first along the rows and
 * then down the columns. Apply reads the size and filter type from the parameter store, so
 * SetParameters must come before it. It prepares the row pointers and hands them to
 * C2PassScale::Scale, which has MgeContribTable::Build turn the chosen filter curve into integer
 * weights for each pass that changes a size. Those weights add up to 256 per output pixel after
 * normalising, and OutputByte divides that factor out again.
 */
#include "dataconf/docformat/mge_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"

namespace mge_scale {
namespace {

constexpr double kPi = 3.141592653589793;
// The weight that stands for 1.0 in the integer sums; OutputByte divides by the same 256.
constexpr int32_t kFixedOne = 256;

// The new size from a parameter: integers as they are, float and double as
// factors of the source size.
int32_t NewSize(const CMufVariant* value, int32_t source) {
  if (value == nullptr) return source;
  int32_t size = source;
  if (MgeVariantInt(value, &size)) return size;
  if (value->m_nType == MUF_VT_FLOAT) {
    return static_cast<int32_t>(static_cast<double>(source) * value->m_value.f32);
  }
  if (value->m_nType == MUF_VT_DOUBLE) return static_cast<int32_t>(source * value->m_value.f64);
  return source;
}

// The output byte: (sum + 128) / 256 rounded toward zero, clamped to a
// byte (a filter with negative lobes can leave 0 to 255).
uint8_t OutputByte(int32_t sum) {
  // A sum of 25700 gives 25828 / 256 = 100, while 70000 gives 273 and is clamped to 255.
  int32_t v = (sum + 128) / 256;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace
}  // namespace mge_scale

namespace ms = mge_scale;

// The peak is 0.64 rather than 1, which does no harm because Build rescales the weights of each
// pixel.
double PLBilinearContribDef::Filter(double x) const {
  x = std::fabs(x);
  return x < m_dWidth ? m_dWidth - x : 0.0;
}

double PLBoxContribDef::Filter(double x) const { return std::fabs(x) <= m_dWidth ? 1.0 : 0.0; }

double PLGaussianContribDef::Filter(double x) const {
  if (std::fabs(x) > m_dWidth) return 0.0;
  return std::exp(-1.0 - x * x / m_dWidth) / 2.5066282746310002;
}

double PLHammingContribDef::Filter(double x) const {
  if (std::fabs(x) > m_dWidth) return 0.0;
  double window = 0.54 + 0.46 * std::cos(6.283185307179586 * x);
  // Near zero the quotient would become 0 / 0, so its limit of 1 is used instead.
  double sinc = (x > -0.000001 && x < 0.000001) ? 1.0 : std::sin(ms::kPi * x) / (ms::kPi * x);
  return window * sinc;
}

// When shrinking, the filter is stretched over more source pixels. Halving 4 pixels to 2 with the
// bilinear filter gives scale 0.5, radius 1.28 and a window of 5 slots; when enlarging, the radius
// stays at the filter's own width.
bool MgeContribTable::Build(const PLContribDef& filter, int32_t output, int32_t source) {
  const double scale = static_cast<double>(output) / source;
  double radius = filter.GetWidth();
  if (scale < 1.0) radius /= scale;
  const double f = std::min(scale, 1.0);
  window_ = 2 * static_cast<int32_t>(std::ceil(radius)) + 1;
  entries_.clear();
  weights_.clear();
  // Both vectors get their full size before the loop, since the entries keep raw pointers into
  // weights_ that a later reallocation would break.
  weights_.resize(static_cast<size_t>(window_) * output, 0);
  entries_.resize(static_cast<size_t>(output));
  for (int32_t i = 0; i < output; ++i) {
    // Maps pixel centres, not pixel edges: when halving, output pixel 0 lies at 0.5, midway
    // between source pixels 0 and 1.
    const double centre = (i + 0.5) / scale - 0.5;
    int32_t left = std::max(0, static_cast<int32_t>(std::floor(centre - radius)));
    int32_t right = std::min(static_cast<int32_t>(std::ceil(centre + radius)), source - 1);
    // Rounding both ends outward can give one pixel more than there are slots. Going from 6 to 9
    // pixels with radius 0.64, output 4 has centre 2.5 and range 1 to 4, four pixels for three
    // slots. The dropped left pixel lies outside the radius, so it carries no weight.
    if (right - left >= window_) ++left;
    MgeContribution& entry = entries_[i];
    entry.left = left;
    entry.right = right;
    entry.weights = weights_.data() + static_cast<size_t>(window_) * i;
    int32_t sum = 0;
    for (int32_t k = left; k <= right; ++k) {
      int32_t w = static_cast<int32_t>(f * filter.Filter(f * (centre - k)) * ms::kFixedOne);
      entry.weights[k - left] = w;
      sum += w;
    }
    // Scales the weights to a total of 256 and keeps a zero sum out of the division. The last
    // pixel takes what integer division leaves over; without that, evenly coloured areas would
    // drift darker.
    if (sum >= 1) {
      int32_t others = 0;
      for (int32_t k = left; k < right; ++k) {
        entry.weights[k - left] = entry.weights[k - left] * ms::kFixedOne / sum;
        others += entry.weights[k - left];
      }
      if (right >= left) entry.weights[right - left] = ms::kFixedOne - others;
    }
  }
  return true;
}

void C2PassScale::HorizScale(const uint8_t* const* source, int32_t sw, int32_t rows,
                             uint8_t* const* dest, int32_t dw, const MgeContribTable& table) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* in = source[y];
    uint8_t* out = dest[y];
    // With equal widths the table is never read, which is why Scale may pass an empty one.
    if (dw == sw) {
      std::memcpy(out, in, static_cast<size_t>(sw) * 3);
      continue;
    }
    for (int32_t x = 0; x < dw; ++x) {
      const MgeContribution& c = table[x];
      int32_t b = 0, g = 0, r = 0;
      for (int32_t k = c.left; k <= c.right; ++k) {
        const int32_t w = c.weights[k - c.left];
        const uint8_t* p = in + 3 * k;
        b += w * p[0];
        g += w * p[1];
        r += w * p[2];
      }
      out[3 * x] = ms::OutputByte(b);
      out[3 * x + 1] = ms::OutputByte(g);
      out[3 * x + 2] = ms::OutputByte(r);
    }
  }
}

void C2PassScale::VertScale(const uint8_t* const* source, int32_t width, uint8_t* const* dest,
                            int32_t dh, const MgeContribTable& table) {
  const size_t bytes = static_cast<size_t>(width) * 3;
  // Adds up whole source rows, one sum per colour byte, so memory is read row by row instead of
  // jumping down each column.
  std::vector<int32_t> sums(bytes);
  for (int32_t y = 0; y < dh; ++y) {
    const MgeContribution& c = table[y];
    std::fill(sums.begin(), sums.end(), 0);
    for (int32_t k = c.left; k <= c.right; ++k) {
      const int32_t w = c.weights[k - c.left];
      const uint8_t* in = source[k];
      for (size_t i = 0; i < bytes; ++i) sums[i] += w * in[i];
    }
    uint8_t* out = dest[y];
    for (size_t i = 0; i < bytes; ++i) out[i] = ms::OutputByte(sums[i]);
  }
}

void C2PassScale::Scale(const uint8_t* const* source, int32_t sw, int32_t sh,
                        uint8_t* const* dest, int32_t dw, int32_t dh) {
  if (m_pFilter == nullptr || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // The horizontal pass lands in a temporary of dw x sh pixels.
  const size_t temp_stride = static_cast<size_t>(dw) * 3;
  uint8_t* temp = new (std::nothrow) uint8_t[temp_stride * sh];
  const uint8_t** temp_rows = new (std::nothrow) const uint8_t*[sh];
  if (temp == nullptr || temp_rows == nullptr) {
    delete[] temp;
    delete[] temp_rows;
    return;
  }
  // Two views of the same rows: writable ones for the horizontal pass, const ones for the vertical
  // pass.
  std::vector<uint8_t*> writable(static_cast<size_t>(sh));
  for (int32_t y = 0; y < sh; ++y) {
    writable[y] = temp + temp_stride * y;
    temp_rows[y] = writable[y];
  }
  // One table per pass, built before the pass and shared by all its rows.
  MgeContribTable horizontal, vertical;
  if (dw != sw) horizontal.Build(*m_pFilter, dw, sw);
  HorizScale(source, sw, sh, writable.data(), dw, horizontal);
  if (dh == sh) {
    for (int32_t y = 0; y < dh; ++y) std::memcpy(dest[y], temp_rows[y], temp_stride);
  } else {
    vertical.Build(*m_pFilter, dh, sh);
    VertScale(temp_rows, dw, dest, dh, vertical);
  }
  delete[] temp;
  delete[] temp_rows;
}

int32_t CMgeImageFilterScale::Apply(CMgeImage* source, CMgeImage* dest) {
  if (source == nullptr || dest == nullptr) return kMgeBadArgument;
  const int32_t w = source->GetWidth(), h = source->GetHeight();
  const int32_t nw = ms::NewSize(GetParameter("width"), w);
  const int32_t nh = ms::NewSize(GetParameter("height"), h);
  if (w <= 0 || h <= 0 || nw <= 0 || nh <= 0) return kMgeBadArgument;
  // The destination is rebuilt before the source rows are fetched, so the two must be different
  // images.
  dest->Clean();
  dest->Create(nw, nh, 24);
  uint8_t** dest_rows = dest->GetLineArray();
  // Create returns nothing, so missing row pointers are the sign that it failed.
  if (dest_rows == nullptr) return kMgeNoMemory;

  // Source rows as 24-bit pixels: a 24-bit source as it is, any other
  // converted through its palette or masks.
  uint8_t** rows = source->GetLineArray();
  std::vector<uint8_t*> converted_rows;
  uint8_t* converted = nullptr;
  if (source->GetBitCount() != 24 || rows == nullptr) {
    if (source->GetBitCount() == 24) return kMgeNoMemory;
    const uint64_t stride = MgeStride(w, 24);
    // The 64-bit product cannot wrap before the limit check: 10000 x 2000 pixels need 60000000
    // bytes and are refused.
    const uint64_t bytes = stride * static_cast<uint64_t>(h);
    if (bytes == 0 || bytes > kMgeMaxBitsBytes) {
      MC_LOG(MC_LOG_ERROR) << "bufferSize is invalid: " << static_cast<unsigned long long>(bytes);
      return kMgeNoMemory;
    }
    converted = new (std::nothrow) uint8_t[bytes]();
    if (converted == nullptr) return kMgeNoMemory;
    converted_rows.resize(static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
      converted_rows[y] = converted + stride * y;
      // Order 0 gives blue-green-red, the byte order of the 24-bit rows.
      source->GetLine24(y, 0, converted_rows[y]);
    }
    rows = converted_rows.data();
  }

  PLBilinearContribDef bilinear;
  PLBoxContribDef box;
  PLGaussianContribDef gaussian;
  PLHammingContribDef hamming;
  const PLContribDef* filter = &bilinear;
  const CMufVariant* type = GetParameter("type");
  if (type != nullptr && type->m_nType == MUF_VT_INT32_B) {
    switch (type->m_value.i32) {
      case 1:
        filter = &bilinear;
        break;
      case 2:
        filter = &box;
        break;
      case 3:
        filter = &gaussian;
        break;
      case 4:
        filter = &hamming;
        break;
      default:
        // Without a filter the scaling is skipped, yet the result is still 0 and the destination
        // keeps its new size.
        filter = nullptr;
        break;
    }
  }
  if (filter != nullptr) {
    C2PassScale scaler(filter);
    scaler.Scale(rows, w, h, dest_rows, nw, nh);
  }
  delete[] converted;
  return kMgeOk;
}
