// Test helpers that drive the encoder through its flat interface: caller
// functions that count allocations, keep log lines and collect every NAL
// unit; synthetic test pictures (moving gradients, text-like edges, noise);
// PSNR of a reconstruction against its source; and an Annex B splitter.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_ENCODER_HARNESS_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_ENCODER_HARNESS_H

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/h264_encoder/interface/iqz264e.h"

namespace qz264e_test {

// One NAL unit as the stream function received it.
struct Nal {
  std::vector<uint8_t> bytes;  // start code included
  int32_t type = 0;
  int32_t refIdc = 0;
  uint64_t frameCnt = 0;
  uint32_t first = 0;
  uint32_t last = 0;
  int32_t index = 0;
};

struct LogLine {
  int32_t level;
  std::string text;
};

// A planar 4:2:0 picture; chroma rows are stride / 2 bytes apart.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  std::vector<uint8_t> y, u, v;

  Picture() = default;
  Picture(int32_t w, int32_t h, int32_t s) : width(w), height(h), stride(s) {
    y.assign(static_cast<size_t>(s) * h, 0);
    u.assign(static_cast<size_t>(s / 2) * (h / 2), 0);
    v.assign(static_cast<size_t>(s / 2) * (h / 2), 0);
  }
  uint8_t& Y(int32_t x, int32_t yy) { return y[static_cast<size_t>(yy) * stride + x]; }
  uint8_t& U(int32_t x, int32_t yy) { return u[static_cast<size_t>(yy) * (stride / 2) + x]; }
  uint8_t& V(int32_t x, int32_t yy) { return v[static_cast<size_t>(yy) * (stride / 2) + x]; }
};

enum class Content { kGradient, kText, kNoise, kPan, kRotating };

inline const char* ContentName(Content c) {
  switch (c) {
    case Content::kGradient: return "gradient";
    case Content::kText: return "text";
    case Content::kPan: return "pan";
    case Content::kRotating: return "rotating";
    default: return "noise";
  }
}

// Samples of kPan: a smooth texture with edges (blended waves and a grid of
// soft blocks), defined on the whole plane so that it can be panned.
inline int32_t PanTexture(int32_t x, int32_t y) {
  const double fx = x;
  const double fy = y;
  const double waves = 40.0 * std::sin(fx * 0.061) * std::cos(fy * 0.047) + 25.0 * std::sin((fx + 2.0 * fy) * 0.113);
  const uint32_t hash = (static_cast<uint32_t>(x >> 4) * 73856093u) ^ (static_cast<uint32_t>(y >> 4) * 19349663u);
  const int32_t cell = static_cast<int32_t>((hash >> 3) & 63u);
  return 128 + static_cast<int32_t>(waves) + cell - 32;
}

// Samples of kRotating: a pinwheel of `blades` turning about the centre by
// `turn` radians per picture, over a radial gradient.
inline int32_t RotatingPattern(int32_t x, int32_t y, int32_t w, int32_t h, int32_t t) {
  const double dx = x - w / 2.0;
  const double dy = y - h / 2.0;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double a = std::atan2(dy, dx) + 0.04 * t;
  const double blade = std::sin(6.0 * a + r * 0.02);
  return 128 + static_cast<int32_t>(70.0 * blade) - static_cast<int32_t>(r * 0.05);
}

inline uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Picture t of a moving sequence of content c. kPan moves its texture
// `pan` samples left per picture (so the motion vector that finds it is
// +pan samples), kText drifts right, kRotating turns, kGradient brightens.
inline Picture MakePicture(Content c, int32_t w, int32_t h, int32_t t, int32_t stride = 0, int32_t pan = 4) {
  Picture p(w, h, stride == 0 ? w : stride);
  std::mt19937 rng(static_cast<uint32_t>(1234 + 97 * t));
  for (int32_t yy = 0; yy < h; ++yy) {
    for (int32_t x = 0; x < w; ++x) {
      int32_t v = 0;
      switch (c) {
        case Content::kGradient:
          v = (x * 200) / w + (yy * 50) / h + 2 * t;
          break;
        case Content::kText: {
          // Dark glyph-like strokes on a light background, drifting right.
          const int32_t cx = (x + 3 * t) % 24;
          const int32_t cy = yy % 20;
          const bool stroke = (cx == 3 || cx == 4 || cy == 4 || (cx == cy && cx < 16) || (cy == 14 && cx < 12));
          v = stroke && cy < 16 && cx < 18 ? 30 : 225;
          break;
        }
        case Content::kPan:
          v = PanTexture(x + pan * t, yy);
          break;
        case Content::kRotating:
          v = RotatingPattern(x, yy, w, h, t);
          break;
        default:
          v = static_cast<int32_t>(rng() & 0xFF);
          break;
      }
      p.Y(x, yy) = Clamp255(v);
    }
  }
  for (int32_t yy = 0; yy < h / 2; ++yy) {
    for (int32_t x = 0; x < w / 2; ++x) {
      int32_t cb = 128;
      int32_t cr = 128;
      switch (c) {
        case Content::kGradient:
          cb = 64 + (x * 128) / (w / 2) + t;
          cr = 192 - (yy * 128) / (h / 2);
          break;
        case Content::kText:
          cb = ((x + t) / 12) % 2 ? 110 : 150;
          cr = 128 + ((yy / 10) % 2) * 20;
          break;
        case Content::kPan:
          cb = 128 + (PanTexture(2 * x + pan * t + 7, 2 * yy) - 128) / 3;
          cr = 128 - (PanTexture(2 * x + pan * t, 2 * yy + 5) - 128) / 4;
          break;
        case Content::kRotating:
          cb = 100 + RotatingPattern(2 * x, 2 * yy, w, h, t) / 4;
          cr = 150 - RotatingPattern(2 * x, 2 * yy, w, h, t) / 5;
          break;
        default:
          cb = static_cast<int32_t>(rng() & 0xFF);
          cr = static_cast<int32_t>(rng() & 0xFF);
          break;
      }
      p.U(x, yy) = Clamp255(cb);
      p.V(x, yy) = Clamp255(cr);
    }
  }
  return p;
}

// PSNR of an 8-bit plane against a reference plane (infinite when equal,
// reported as 100 dB).
inline double PlanePsnr(const uint8_t* a, int32_t strideA, const uint8_t* b, int32_t strideB, int32_t w, int32_t h,
                        int32_t stepB = 1) {
  double sse = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double d = static_cast<double>(a[y * strideA + x]) - b[y * strideB + x * stepB];
      sse += d * d;
    }
  }
  if (sse == 0) return 100.0;
  return 10.0 * std::log10(255.0 * 255.0 * w * h / sse);
}

// Luma PSNR of the reconstruction the out record points at.
inline double LumaPsnr(const Picture& src, const QZ264E_OutArgs& out) {
  return PlanePsnr(src.y.data(), src.stride, out.pucRecY, out.iRecStrideY, src.width, src.height);
}

// The payload units of an Annex B stream (start codes removed).
inline std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t>& s) {
  std::vector<std::vector<uint8_t>> units;
  size_t i = 0;
  auto startCode = [&](size_t k) { return k + 2 < s.size() && s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1; };
  while (i < s.size() && !startCode(i)) ++i;
  while (i < s.size()) {
    i += 3;
    size_t j = i;
    while (j < s.size() && !startCode(j)) ++j;
    size_t end = j;
    while (end > i && s[end - 1] == 0 && j < s.size()) --end;  // the zero of a 4-byte start code
    units.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(end));
    i = j;
  }
  return units;
}

// Caller functions and the encoder handle, with what they saw.
class EncoderHarness {
 public:
  struct Options {
    int32_t maxWidth = 320;
    int32_t maxHeight = 240;
    int32_t threads = 1;
    int32_t shortRefs = 1;
    int32_t longRefs = 0;
    int32_t longInterval = 0;
    int32_t refNum = 1;
  };

  EncoderHarness() = default;
  ~EncoderHarness() { Delete(); }
  EncoderHarness(const EncoderHarness&) = delete;
  EncoderHarness& operator=(const EncoderHarness&) = delete;

  QZ264E_InitParam InitParam(const Options& o) {
    QZ264E_InitParam p{};
    p.pUserData = reinterpret_cast<uint64_t>(this);
    p.iMaxWidth = o.maxWidth;
    p.iMaxHeight = o.maxHeight;
    p.iRefNum = o.refNum;
    p.MallocFxn = &EncoderHarness::Malloc;
    p.FreeFxn = &EncoderHarness::Free;
    p.LogFxn = &EncoderHarness::Log;
    p.StreamFxn = &EncoderHarness::Stream;
    p.iThreadNum = o.threads;
    p.iShortTermRefFrmCnt = o.shortRefs;
    p.iLongTermRefFrmCnt = o.longRefs;
    p.iLongTermRefFrmInterval = o.longInterval;
    return p;
  }

  QZ264_ErrorCode Create(const Options& o) {
    const QZ264E_InitParam p = InitParam(o);
    return IQZ264E_Create(&handle, &p);
  }
  QZ264_ErrorCode Create(const QZ264E_InitParam& p) { return IQZ264E_Create(&handle, &p); }

  void Delete() {
    if (handle != nullptr) IQZ264E_Delete(handle);
    handle = nullptr;
  }

  QZ264_ErrorCode Control(QZ264E_CtrlParam p) { return IQZ264E_Control(handle, QZ264E_CTRL_SET, &p); }

  static QZ264E_InArgs InArgs(const Picture& pic) {
    QZ264E_InArgs in{};
    in.pucY = pic.y.data();
    in.pucU = pic.u.data();
    in.pucV = pic.v.data();
    in.iLTRFIdxArray[0] = -1;
    return in;
  }

  // Encodes pic; the NAL units of the picture are appended to `nals`.
  QZ264_ErrorCode Encode(const Picture& pic, QZ264E_OutArgs* out, int32_t forceQp = 0, uint32_t forceIdr = 0) {
    QZ264E_InArgs in = InArgs(pic);
    in.iForceQP = forceQp;
    in.bForceIdr = forceIdr;
    return IQZ264E_Encode(handle, &in, out);
  }

  // The stream of every unit collected so far.
  std::vector<uint8_t> Stream() const {
    std::vector<uint8_t> s;
    for (const Nal& n : nals) s.insert(s.end(), n.bytes.begin(), n.bytes.end());
    return s;
  }

  bool Logged(const std::string& text) const {
    for (const LogLine& l : logs) {
      if (l.text == text) return true;
    }
    return false;
  }

  IQZ264E_HANDLE handle = nullptr;
  std::vector<Nal> nals;
  std::vector<LogLine> logs;
  int32_t mallocCalls = 0;
  int32_t mallocOk = 0;
  int32_t freeCalls = 0;
  int64_t liveBytes = 0;
  int32_t failMallocAt = -1;  // the call number (from 0) that returns null
  bool keepNals = true;
  bool keepLogs = true;

 private:
  static EncoderHarness* Self(uint64_t user) { return reinterpret_cast<EncoderHarness*>(user); }

  static void* Malloc(uint64_t user, uint32_t size) {
    EncoderHarness* h = Self(user);
    const int32_t call = h->mallocCalls++;
    if (call == h->failMallocAt) return nullptr;
    ++h->mallocOk;
    return std::malloc(size);
  }
  static void Free(uint64_t user, void* p) {
    ++Self(user)->freeCalls;
    std::free(p);
  }
  static void Log(uint64_t user, int32_t level, const char* format, ...) {
    if (!Self(user)->keepLogs) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::string s(text);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    Self(user)->logs.push_back({level, s});
  }
  static void Stream(uint64_t user, int32_t index, QZ264E_NalOut* nal) {
    EncoderHarness* h = Self(user);
    if (!h->keepNals) return;
    Nal n;
    n.bytes.assign(nal->pucData, nal->pucData + nal->iLength);
    n.type = nal->iNalType;
    n.refIdc = nal->iNalRefIdc;
    n.frameCnt = nal->ullFrameCnt;
    n.first = nal->uiFirst;
    n.last = nal->uiLast;
    n.index = index;
    h->nals.push_back(std::move(n));
  }
};

// Encoding parameters for a w x h picture; fixed QP through the callers.
inline QZ264E_CtrlParam DefaultParams(int32_t w, int32_t h, int32_t profile = 100, int32_t cabac = 1,
                                      int32_t dct8x8 = 1) {
  QZ264E_CtrlParam p{};
  p.iQuality = 2;
  p.iImgWidth = w;
  p.iImgHeight = h;
  p.iImgStride = w;
  p.iBitRate = 1000;
  p.iMaxBitRate = 2000;
  p.fFrameRate = 30.0f;
  p.iKeyInterval = 1;
  p.eProfile = profile;
  p.eRcType = 1;
  p.bCabac = cabac;
  p.bDct8x8 = dct8x8;
  p.fPeakRatio = 2.0f;
  p.fSkipThresh = 3.0f;
  p.temporallayer_num = 1;
  p.iSmallPFrame_num = 1;
  return p;
}

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_ENCODER_HARNESS_H
