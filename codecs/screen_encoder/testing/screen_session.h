// A generated screen-sharing session, picture by picture: someone types a
// line of text, drags a window across the desktop, scrolls a document a few
// lines per picture, changes slides, then leaves the screen alone. The
// pictures come from the desktop generator of screen_content.h, so nothing
// is loaded from outside.
#ifndef CODECS_SCREEN_ENCODER_TESTING_SCREEN_SESSION_H
#define CODECS_SCREEN_ENCODER_TESTING_SCREEN_SESSION_H

#include <cstdint>
#include <cstring>

#include "codecs/screen_encoder/testing/screen_content.h"

namespace qze_testing {

// The phases of the session, in order.
enum class SessionPhase { kTyping, kWindowMove, kScroll, kSlideChange, kStatic };

class ScreenSession {
 public:
  // `pictures` pictures in all; each phase takes its share of them.
  ScreenSession(int w, int h, int pictures)
      : w_(w), h_(h), total_(pictures), desktop_(MakeDesktop(w, h, 2, 11)),
        document_(MakeDocument(w, 3 * h)), slide_(MakeDesktop(w, h, 3, 97)) {}

  SessionPhase PhaseOf(int i) const {
    const int p = 10 * i / total_;
    if (p < 2) return SessionPhase::kTyping;
    if (p < 4) return SessionPhase::kWindowMove;
    if (p < 6) return SessionPhase::kScroll;
    if (p < 7) return SessionPhase::kSlideChange;
    return SessionPhase::kStatic;
  }

  // Picture i of the session (0 .. pictures - 1).
  Yuv420 Picture(int i) const {
    switch (PhaseOf(i)) {
      case SessionPhase::kTyping:
        return Typing(i);
      case SessionPhase::kWindowMove:
        return WindowAt(i - 2 * total_ / 10);
      case SessionPhase::kScroll:
        return ScrolledBy(3 * (i - 4 * total_ / 10));
      case SessionPhase::kSlideChange:
      case SessionPhase::kStatic:
        return slide_;
    }
    return slide_;
  }

  // A page of text lines (dark strokes on white) with margins and line
  // spacing, `h` rows tall.
  static Yuv420 MakeDocument(int w, int h) {
    Yuv420 d(w, h);
    FillRect(&d, 0, 0, w, h, 235, 128, 128);
    Lcg rng(5);
    for (int line = 4; line + 9 < h; line += 18) {
      int x = w / 8;
      const int end = w - w / 8 - static_cast<int>(rng.Next() % static_cast<uint32_t>(w / 4));
      while (x + 8 < end) {
        const int glyph = 3 + static_cast<int>(rng.Next() % 5);
        const uint32_t shape = rng.Next();
        for (int gy = 0; gy < 9; ++gy) {
          for (int gx = 0; gx < glyph; ++gx) {
            if (gx == 0 || ((shape >> ((gy * 3 + gx) % 24)) & 3) == 3) d.y[static_cast<size_t>(line + gy) * w + x + gx] = 24;
          }
        }
        x += glyph + 2 + (rng.Next() % 6 == 0 ? 5 : 0);
      }
    }
    return d;
  }

 private:
  Yuv420 Typing(int i) const {
    Yuv420 p = desktop_;
    const int chars = 4 * (i + 1);
    for (int k = 0; k < chars; ++k) {
      const int x = 8 + (k % 40) * 7;
      const int y = 8 + (k / 40) * 14;
      if (x + 6 >= w_ || y + 10 >= h_) break;
      FillRect(&p, x, y, 2, 10, 16, 128, 128);
      FillRect(&p, x, y + static_cast<int>(k % 3) * 4, 5, 2, 16, 128, 128);
    }
    return p;
  }

  Yuv420 WindowAt(int step) const {
    Yuv420 p = desktop_;
    const int ww = w_ / 3;
    const int wh = h_ / 3;
    const int x0 = (8 * step) % (w_ - ww);
    const int y0 = (4 * step) % (h_ - wh);
    FillRect(&p, x0, y0, ww, wh, 230, 128, 128);
    FillRect(&p, x0, y0, ww, 10, 80, 170, 100);
    for (int r = y0 + 14; r + 8 < y0 + wh; r += 10) {
      for (int c = x0 + 4; c + 4 < x0 + ww; c += 6) FillRect(&p, c, r, 3, 7, 30, 128, 128);
    }
    return p;
  }

  Yuv420 ScrolledBy(int lines) const {
    Yuv420 p(w_, h_);
    const int top = lines % (document_.height - h_);
    for (int r = 0; r < h_; ++r) {
      std::memcpy(&p.y[static_cast<size_t>(r) * w_], &document_.y[static_cast<size_t>(top + r) * w_],
                  static_cast<size_t>(w_));
    }
    std::memset(p.u.data(), 128, p.u.size());
    std::memset(p.v.data(), 128, p.v.size());
    return p;
  }

  int w_;
  int h_;
  int total_;
  Yuv420 desktop_;
  Yuv420 document_;
  Yuv420 slide_;
};

}  // namespace qze_testing

#endif  // CODECS_SCREEN_ENCODER_TESTING_SCREEN_SESSION_H
