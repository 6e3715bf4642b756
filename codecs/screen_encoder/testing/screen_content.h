// Test pictures that look like a desktop, generated without any external
// library: a gradient background, window-like rectangles with title bars
// and borders, and rows of glyph-like strokes standing in for text. The
// cross-codec tests render real text with cairo on top of the same layout.
// Also: an encoder driver that collects the stream and the reconstruction,
// and PSNR.
#ifndef CODECS_SCREEN_ENCODER_TESTING_SCREEN_CONTENT_H
#define CODECS_SCREEN_ENCODER_TESTING_SCREEN_CONTENT_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/screen_encoder/system/qze_encoder.h"

namespace qze_testing {

struct Yuv420 {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;
  Yuv420() = default;
  Yuv420(int w, int h)
      : width(w), height(h), y(static_cast<size_t>(w) * h), u(static_cast<size_t>(w / 2) * (h / 2)),
        v(static_cast<size_t>(w / 2) * (h / 2)) {}
};

inline void FillRect(Yuv420* p, int x0, int y0, int w, int h, uint8_t Y, uint8_t U, uint8_t V) {
  for (int yy = y0; yy < y0 + h && yy < p->height; ++yy) {
    for (int xx = x0; xx < x0 + w && xx < p->width; ++xx) {
      if (xx < 0 || yy < 0) continue;
      p->y[static_cast<size_t>(yy) * p->width + xx] = Y;
      if ((xx & 1) == 0 && (yy & 1) == 0) {
        const size_t c = static_cast<size_t>(yy / 2) * (p->width / 2) + xx / 2;
        p->u[c] = U;
        p->v[c] = V;
      }
    }
  }
}

// A deterministic generator (no dependence on the library's rand()).
struct Lcg {
  uint32_t s;
  explicit Lcg(uint32_t seed) : s(seed) {}
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// One row of glyph-like strokes (9 pixels high) in `ink` from `x` up to
// `end`: glyphs 3 to 7 pixels wide, about one in seven a space.
inline void DrawGlyphRow(Yuv420* p, Lcg* rng, int line, int x, int end, uint8_t ink) {
  while (x + 8 < end) {
    const int glyph = 3 + static_cast<int>(rng->Next() % 5);
    if (rng->Next() % 7 == 0) {  // a space
      x += 5;
      continue;
    }
    const uint32_t shape = rng->Next();
    for (int gy = 0; gy < 9; ++gy) {
      for (int gx = 0; gx < glyph; ++gx) {
        const bool stroke = gx == 0 || gy == 0 || gy == 8 || ((shape >> ((gy + gx) % 20)) & 1) != 0;
        if (stroke && ((shape >> (gy % 8)) & 3) != 0) {
          p->y[static_cast<size_t>(line + gy) * p->width + x + gx] = ink;
        }
      }
    }
    x += glyph + 2;
  }
}

// The gradient background with `windows` windows; each window has a title
// bar and lines of glyph-like strokes (dark on light).
inline Yuv420 MakeDesktop(int w, int h, int windows, uint32_t seed) {
  Yuv420 p(w, h);
  for (int yy = 0; yy < h; ++yy) {
    for (int xx = 0; xx < w; ++xx) {
      p.y[static_cast<size_t>(yy) * w + xx] = static_cast<uint8_t>(40 + (150 * yy) / h + (30 * xx) / w);
    }
  }
  for (int yy = 0; yy < h / 2; ++yy) {
    for (int xx = 0; xx < w / 2; ++xx) {
      p.u[static_cast<size_t>(yy) * (w / 2) + xx] = static_cast<uint8_t>(140 + (40 * xx) / w);
      p.v[static_cast<size_t>(yy) * (w / 2) + xx] = static_cast<uint8_t>(110 + (40 * yy) / h);
    }
  }
  Lcg rng(seed);
  for (int k = 0; k < windows; ++k) {
    const int ww = w / 3 + static_cast<int>(rng.Next() % static_cast<uint32_t>(w / 3));
    const int wh = h / 3 + static_cast<int>(rng.Next() % static_cast<uint32_t>(h / 3));
    const int x0 = static_cast<int>(rng.Next() % static_cast<uint32_t>(w - ww + 1));
    const int y0 = static_cast<int>(rng.Next() % static_cast<uint32_t>(h - wh + 1));
    FillRect(&p, x0 - 1, y0 - 1, ww + 2, wh + 2, 60, 128, 128);            // border
    FillRect(&p, x0, y0, ww, wh, 235, 128, 128);                           // client area
    FillRect(&p, x0, y0, ww, 14, 90, static_cast<uint8_t>(160 + 10 * k), 100);  // title bar
    for (int line = y0 + 20; line + 9 < y0 + wh; line += 13) {
      DrawGlyphRow(&p, &rng, line, x0 + 4, x0 + ww - 4, 20);
    }
  }
  return p;
}

// A page of a presentation or document filling most of the screen: the
// desktop's gradient, one window over 80 % of the width and 75 % of the
// height, and dense lines of glyph-like strokes (14 rows apart) whose
// shapes depend on `seed`. Coding it costs about what a real text page
// does, unlike the desktop above, whose few short lines a screen encoder
// codes almost for free.
inline Yuv420 MakeTextPage(int w, int h, uint32_t seed) {
  Yuv420 p = MakeDesktop(w, h, 0, seed);
  const int x0 = w / 10, y0 = h / 8, ww = w * 8 / 10, wh = h * 3 / 4;
  FillRect(&p, x0 - 2, y0 - 2, ww + 4, wh + 4, 62, 128, 128);
  FillRect(&p, x0, y0, ww, wh, 240, 128, 128);
  FillRect(&p, x0, y0, ww, 18, 80, static_cast<uint8_t>(160 + seed % 4 * 10), 110);
  Lcg rng(seed * 7919u + 1u);
  for (int line = y0 + 26; line + 9 < y0 + wh - 4; line += 14) {
    const int end = x0 + ww - 8 - static_cast<int>(rng.Next() % static_cast<uint32_t>(ww / 4));
    DrawGlyphRow(&p, &rng, line, x0 + 8, end, 30);
  }
  return p;
}

inline double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sse = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sse += d * d;
  }
  if (sse == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sse);
}

// One coded picture as the callbacks saw it.
struct CodedPicture {
  uint32_t frameType = 0;
  uint32_t poc = 0;
  uint32_t temporalId = 0;  // 0 for the base layer
  uint32_t contentClass = 0;  // 1 when the encoder took the picture for video
  std::vector<uint8_t> bytes;
  Yuv420 recon;
};

// An input record pointing at the planes of `pic` (the player-window index
// 11 says there is none); the caller sets the timestamp and the controls.
inline QZE_InputFrame InputOf(const Yuv420& pic) {
  QZE_InputFrame in;
  std::memset(&in, 0, sizeof(in));
  in.strideY = pic.width;
  in.strideU = in.strideV = pic.width / 2;
  in.pixelSizeY = static_cast<uint32_t>(pic.y.size());
  in.pixelSizeU = static_cast<uint32_t>(pic.u.size());
  in.pixelSizeV = static_cast<uint32_t>(pic.v.size());
  in.planeY = pic.y.data();
  in.planeU = pic.u.data();
  in.planeV = pic.v.data();
  in.iPlayerWindowsIdx = 11;
  return in;
}

// Drives one encoder through the QZE_ interface and collects every coded
// picture with its reconstruction. Callbacks are plain functions, so the
// collector of the picture being coded is a thread-local.
class EncoderDriver {
 public:
  static QZE_CreateParams Defaults(int w, int h) {
    QZE_CreateParams p;
    std::memset(&p, 0, sizeof(p));
    QZE_ParamDefault(&p);
    p.picMaxWidth = static_cast<uint32_t>(w);
    p.picMaxHeight = static_cast<uint32_t>(h);
    p.picWidth = static_cast<uint32_t>(w);
    p.picHeight = static_cast<uint32_t>(h);
    p.rcParam.rcMode = QZE_RC_CQP;
    p.rcParam.initQP = 27;
    p.logLevel = 1;
    p.disableSimd = 1;
    return p;
  }
  static ControlParams Control(int w, int h) {
    ControlParams c;
    std::memset(&c, 0, sizeof(c));
    c.picWidth = static_cast<uint32_t>(w);
    c.picHeight = static_cast<uint32_t>(h);
    c.bitRate = 2000;
    c.frameRateArg = 15;
    c.crf = 25;
    return c;
  }

  int32_t Open(QZE_CreateParams params) {
    params.reconFrameCallback = &EncoderDriver::OnRecon;
    int32_t rc = QZE_Create(&handle_, &params);
    if (rc != 0) return rc;
    rc = QZE_RegisterEncodeDoneCallback(handle_, this, &EncoderDriver::OnDone);
    if (rc != 0) return rc;
    ControlParams c = Control(static_cast<int>(params.picWidth), static_cast<int>(params.picHeight));
    return QZE_Control(handle_, &c);
  }
  ~EncoderDriver() {
    if (handle_ != nullptr) QZE_Delete(&handle_);
  }

  int32_t Encode(const Yuv420& pic, bool forceIdr = false) {
    QZE_InputFrame in = InputOf(pic);
    in.isForceIdr = forceIdr ? 1 : 0;
    in.pts = static_cast<int64_t>(pictures.size()) * 1000;
    in.markLTR = next.markLTR;
    in.useLTR = next.useLTR;
    in.useLTRPoc = next.useLTRPoc;
    in.isHierarchical = next.isHierarchical;
    in.temporallayerNum = next.temporallayerNum;
    Current() = this;
    const int32_t rc = QZE_Process(handle_, &in);
    Current() = nullptr;
    return rc;
  }

  QZE_Handle handle() const { return handle_; }
  std::vector<CodedPicture> pictures;
  // Reference controls handed with the next pictures (long-term marks and
  // the temporal hierarchy); the caller sets them before each Encode.
  struct ReferenceControls {
    int32_t markLTR = 0;
    int32_t useLTR = 0;
    int32_t useLTRPoc = 0;
    uint32_t isHierarchical = 0;
    uint32_t temporallayerNum = 0;
  } next;

 private:
  static EncoderDriver*& Current() {
    static thread_local EncoderDriver* current = nullptr;
    return current;
  }
  static void OnRecon(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t w, uint32_t h,
                      int32_t stride, int32_t /*poc*/) {
    EncoderDriver* d = Current();
    if (d == nullptr) return;
    Yuv420 r(static_cast<int>(w), static_cast<int>(h));
    for (uint32_t row = 0; row < h; ++row) std::memcpy(&r.y[row * w], y + row * stride, w);
    for (uint32_t row = 0; row < h / 2; ++row) {
      std::memcpy(&r.u[row * (w / 2)], u + row * (stride / 2), w / 2);
      std::memcpy(&r.v[row * (w / 2)], v + row * (stride / 2), w / 2);
    }
    d->pendingRecon_ = std::move(r);
  }
  static int32_t OnDone(uint32_t /*channel*/, void* user, QZE_OutputFrame* out) {
    auto* d = static_cast<EncoderDriver*>(user);
    CodedPicture pic;
    pic.frameType = out->frameType;
    pic.poc = out->poc;
    pic.temporalId = out->temporalId;
    pic.contentClass = out->contentClass;
    pic.bytes.assign(out->outData.dataAddr, out->outData.dataAddr + out->outData.dataLen);
    pic.recon = std::move(d->pendingRecon_);
    d->pictures.push_back(std::move(pic));
    return 0;
  }

  QZE_Handle handle_ = nullptr;
  Yuv420 pendingRecon_;
};

}  // namespace qze_testing

#endif  // CODECS_SCREEN_ENCODER_TESTING_SCREEN_CONTENT_H
