// Generated sequences for the H.264 encoder's rate, quality and speed
// checks: a camera-like pan (a wide scene of smooth gradients, textured
// areas and hard edges, moved by a fraction of a sample per picture, with
// fresh sensor noise in every picture) and a text editor being typed into
// and scrolled (text rendered by cairo when the build has it, glyph-like
// strokes otherwise). Header only: used by tests, benchmarks and the
// quality program.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_CONTENT_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_CONTENT_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#ifdef RTC_HAVE_CAIRO
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace qz264e_test {

// Whether TypingEditor renders real text (cairo) or glyph-like strokes.
inline bool HaveTextRendering() {
#ifdef RTC_HAVE_CAIRO
  return true;
#else
  return false;
#endif
}

// Releases the caches cairo and fontconfig keep for the process, so that
// the leak checker at exit sees only the program's own blocks. Call once,
// after the last editor was built.
inline void ReleaseTextRendering() {
#ifdef RTC_HAVE_CAIRO
  cairo_debug_reset_static_data();
  FcFini();
#endif
}

// A small deterministic generator (the sequences must not depend on the
// standard library's distributions).
struct ContentRng {
  uint32_t s;
  explicit ContentRng(uint32_t seed) : s(seed * 2654435761u + 1u) {}
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // Roughly normal, unit variance (sum of four uniforms).
  double Normal() {
    double v = 0;
    for (int32_t i = 0; i < 4; ++i) v += static_cast<double>(Next() & 0xFFFF) / 65535.0;
    return (v - 2.0) * 1.7320508;
  }
};

// A w x h window moving over a wide scene by (speedX, speedY) samples per
// picture (fractions are sampled bilinearly, as a camera pan is), with
// sensor noise of the given standard deviation added to luma.
class CameraPan {
 public:
  CameraPan(int32_t w, int32_t h, int32_t pictures, double speedX, double speedY, double noise)
      : w_(w), h_(h), speedX_(speedX), speedY_(speedY), noise_(noise) {
    sw_ = w + static_cast<int32_t>(std::ceil(std::fabs(speedX) * pictures)) + 4;
    sh_ = h + static_cast<int32_t>(std::ceil(std::fabs(speedY) * pictures)) + 4;
    y_.resize(static_cast<size_t>(sw_) * sh_);
    u_.resize(y_.size());
    v_.resize(y_.size());
    for (int32_t r = 0; r < sh_; ++r) {
      for (int32_t c = 0; c < sw_; ++c) {
        int32_t yy = 0;
        int32_t cb = 0;
        int32_t cr = 0;
        Scene(c, r, &yy, &cb, &cr);
        const size_t i = static_cast<size_t>(r) * sw_ + c;
        y_[i] = Clamp255(yy);
        u_[i] = Clamp255(cb);
        v_[i] = Clamp255(cr);
      }
    }
  }

  Picture Frame(int32_t t) const {
    Picture p(w_, h_, w_);
    const double ox = speedX_ >= 0 ? speedX_ * t : (sw_ - w_ - 2) + speedX_ * t;
    const double oy = speedY_ >= 0 ? speedY_ * t : (sh_ - h_ - 2) + speedY_ * t;
    ContentRng rng(static_cast<uint32_t>(t) + 77u);
    for (int32_t r = 0; r < h_; ++r) {
      for (int32_t c = 0; c < w_; ++c) {
        const double v = Sample(y_, ox + c, oy + r) + noise_ * rng.Normal();
        p.Y(c, r) = Clamp255(static_cast<int32_t>(std::lround(v)));
      }
    }
    for (int32_t r = 0; r < h_ / 2; ++r) {
      for (int32_t c = 0; c < w_ / 2; ++c) {
        p.U(c, r) = Clamp255(static_cast<int32_t>(std::lround(Sample(u_, ox + 2 * c, oy + 2 * r))));
        p.V(c, r) = Clamp255(static_cast<int32_t>(std::lround(Sample(v_, ox + 2 * c, oy + 2 * r))));
      }
    }
    return p;
  }

 private:
  // The scene: a sky-like vertical gradient, rolling hills of textured
  // ground (waves and value noise), and buildings with hard edges and
  // windows.
  static void Scene(int32_t x, int32_t y, int32_t* yy, int32_t* cb, int32_t* cr) {
    const double fx = x;
    const double fy = y;
    const double horizon = 300.0 + 40.0 * std::sin(fx * 0.004) + 25.0 * std::sin(fx * 0.011 + 1.0);
    if (fy < horizon) {
      *yy = 200 - static_cast<int32_t>(fy * 0.18) + static_cast<int32_t>(6.0 * std::sin(fx * 0.013 + fy * 0.02));
      *cb = 150 + static_cast<int32_t>(fy * 0.03);
      *cr = 112;
    } else {
      const uint32_t hash = (static_cast<uint32_t>(x >> 3) * 73856093u) ^ (static_cast<uint32_t>(y >> 3) * 19349663u);
      const double grain = static_cast<double>((hash >> 7) & 31u) - 16.0;
      const double waves = 22.0 * std::sin(fx * 0.071) * std::cos(fy * 0.053) + 14.0 * std::sin((fx + 1.7 * fy) * 0.19);
      *yy = 95 + static_cast<int32_t>(waves + grain) + static_cast<int32_t>((fy - horizon) * 0.05);
      *cb = 108 + static_cast<int32_t>(waves * 0.2);
      *cr = 122 + static_cast<int32_t>(grain * 0.3);
    }
    // Buildings every 380 samples, 120 to 220 wide.
    const int32_t block = x / 380;
    const int32_t bx = x % 380;
    const int32_t bw = 120 + (block * 37) % 100;
    const int32_t top = 140 + (block * 53) % 120;
    if (bx >= 40 && bx < 40 + bw && y >= top && y < top + 260) {
      const bool window = ((bx - 40) % 24) >= 6 && ((bx - 40) % 24) < 16 && ((y - top) % 30) >= 8 && ((y - top) % 30) < 20;
      *yy = window ? 60 + (block * 29 + (y - top) / 30 * 11) % 120 : 150 - (block * 17) % 60;
      *cb = 118 + (block * 7) % 20;
      *cr = 136 - (block * 5) % 20;
    }
  }

  double Sample(const std::vector<uint8_t>& plane, double x, double y) const {
    const int32_t x0 = static_cast<int32_t>(std::floor(x));
    const int32_t y0 = static_cast<int32_t>(std::floor(y));
    const double ax = x - x0;
    const double ay = y - y0;
    auto at = [&](int32_t c, int32_t r) {
      c = c < 0 ? 0 : (c >= sw_ ? sw_ - 1 : c);
      r = r < 0 ? 0 : (r >= sh_ ? sh_ - 1 : r);
      return static_cast<double>(plane[static_cast<size_t>(r) * sw_ + c]);
    };
    return (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) + ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
  }

  int32_t w_, h_, sw_ = 0, sh_ = 0;
  double speedX_, speedY_, noise_;
  std::vector<uint8_t> y_, u_, v_;
};

// A text editor of w x h at `fps` pictures a second: a title bar, a gutter
// of line numbers and a page of dark text on light ground, some words in
// colour. Text is typed at ten characters a second, the view following the
// typing line down the page; in every six seconds the view also glides
// back up through the written text for two seconds (four lines a second)
// and returns in mouse-wheel steps of two lines, four a second.
class TypingEditor {
 public:
  TypingEditor(int32_t w, int32_t h, int32_t fps) : w_(w), h_(h), fps_(fps) {
    ContentRng rng(2024);
    static const char* kWords[] = {"meeting", "agenda", "the", "quarterly", "review", "of", "budget", "and",
                                   "action", "items", "for", "2026", "video", "encoder", "rate", "control",
                                   "latency", "notes:", "screen", "sharing", "with", "text", "QP=27", "x264?",
                                   "call", "quality", "is", "fine", "(see", "below)", "a", "to"};
    for (int32_t i = 0; i < kLines; ++i) {
      std::string line;
      const int32_t target = 60 + static_cast<int32_t>(rng.Next() % 40);
      while (static_cast<int32_t>(line.size()) < target) {
        line += kWords[rng.Next() % (sizeof(kWords) / sizeof(kWords[0]))];
        line += ' ';
      }
      if (i % 7 == 6) line.clear();  // paragraph breaks
      lines_.push_back(line);
    }
    Render();
  }

  int32_t width() const { return w_; }
  int32_t height() const { return h_; }

  Picture Frame(int32_t t) const {
    // Characters typed so far, from a page that starts with its first
    // twelve lines written.
    const int64_t typed = kPreTypedChars + static_cast<int64_t>(t) * kCharsPerSecond / fps_;
    int32_t line = 0;
    int64_t left = typed;
    while (line < kLines - 1 && left > static_cast<int64_t>(lines_[line].size())) {
      left -= static_cast<int64_t>(lines_[line].size()) + 1;
      ++line;
    }
    const int32_t col = static_cast<int32_t>(left);
    const int32_t visible = (h_ - kTop) / kLineH;
    const int32_t follow = line - visible + 3 > 0 ? (line - visible + 3) * kLineH : 0;
    // Scrolling, in every six seconds: after two seconds of typing the view
    // glides up four lines a second for two seconds, then comes back down
    // in mouse-wheel steps of two lines, four a second.
    const int32_t period = 6 * fps_;
    const int32_t inPeriod = t % period;
    int32_t offset = follow;
    const int32_t glide = 2 * 4 * kLineH;  // how far the view glides up
    if (inPeriod >= 2 * fps_ && inPeriod < 4 * fps_) {
      offset = follow - (inPeriod - 2 * fps_ + 1) * 4 * kLineH / fps_;
    } else if (inPeriod >= 4 * fps_) {
      const int32_t steps = (inPeriod - 4 * fps_) * 4 / fps_;
      const int32_t back = follow - glide + steps * 2 * kLineH;
      offset = back < follow ? back : follow;
    }
    if (offset < 0) offset = 0;
    Picture p(w_, h_, w_);
    for (int32_t r = 0; r < h_; ++r) {
      for (int32_t c = 0; c < w_; ++c) p.Y(c, r) = Pixel(r, c, offset, line, col);
    }
    // Cursor: blinking at 1 Hz while typing.
    const int32_t cursorRow = kTop + line * kLineH - offset;
    const int32_t half = fps_ >= 2 ? fps_ / 2 : 1;
    if ((t / half) % 2 == 0 && cursorRow >= kTop && cursorRow + kLineH <= h_) {
      const int32_t cx = XOf(line, col);
      for (int32_t r = cursorRow + 3; r < cursorRow + kLineH - 2; ++r) {
        for (int32_t c = cx; c < cx + 2 && c < w_; ++c) p.Y(c, r) = 20;
      }
    }
    for (int32_t r = 0; r < h_ / 2; ++r) {
      for (int32_t c = 0; c < w_ / 2; ++c) {
        const bool title = 2 * r < kTitleH;
        const bool gutter = 2 * c < kGutterW;
        p.U(c, r) = title ? 170 : (gutter ? 130 : 128);
        p.V(c, r) = title ? 100 : (gutter ? 126 : 128);
      }
    }
    return p;
  }

 private:
  static constexpr int32_t kLines = 400;
  static constexpr int32_t kLineH = 16;
  static constexpr int32_t kTitleH = 24;
  static constexpr int32_t kTop = kTitleH + 6;
  static constexpr int32_t kGutterW = 40;
  static constexpr int32_t kMarginX = 48;
  static constexpr int64_t kPreTypedChars = 2400;
  static constexpr int64_t kCharsPerSecond = 10;
  static constexpr uint8_t kPaper = 235;

  // Luma at picture row r, column c.
  uint8_t Pixel(int32_t r, int32_t c, int32_t offset, int32_t line, int32_t col) const {
    if (r < kTitleH) return c > 8 && c < 8 + 14 * 8 && r > 7 && r < 17 && (c / 3) % 3 != 0 ? 250 : 80;
    if (r < kTop) return kPaper;
    const int32_t docRow = r - kTop + offset;
    const int32_t l = docRow / kLineH;
    if (l < 0 || l >= kLines || l > line) return c < kGutterW ? kGutter : kPaper;
    if (c < kGutterW) return gutter_[static_cast<size_t>(docRow) * kGutterW + c];
    if (l == line && c >= XOf(line, col)) return kPaper;
    return page_[static_cast<size_t>(docRow) * w_ + c];
  }

  int32_t XOf(int32_t line, int32_t col) const {
    const std::vector<int32_t>& adv = advance_[static_cast<size_t>(line)];
    return kMarginX + adv[static_cast<size_t>(col < static_cast<int32_t>(adv.size()) ? col : adv.size() - 1)];
  }

  static constexpr uint8_t kGutter = 215;

  // The whole page and the gutter as luma, with each line's prefix widths.
  void Render() {
    const int32_t rows = kLines * kLineH;
    page_.assign(static_cast<size_t>(rows) * w_, kPaper);
    gutter_.assign(static_cast<size_t>(rows) * kGutterW, kGutter);
    advance_.assign(kLines, std::vector<int32_t>());
#ifdef RTC_HAVE_CAIRO
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, rows);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, kPaper / 255.0, kPaper / 255.0, kPaper / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, kGutter / 255.0, kGutter / 255.0, kGutter / 255.0);
    cairo_rectangle(cr, 0, 0, kGutterW, rows);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12.0);
    for (int32_t i = 0; i < kLines; ++i) {
      const double base = i * kLineH + 12.0;
      cairo_set_source_rgb(cr, 0.45, 0.45, 0.48);
      const std::string number = std::to_string(i + 1);
      cairo_move_to(cr, 4, base);
      cairo_show_text(cr, number.c_str());
      cairo_set_source_rgb(cr, 0.08, 0.08, 0.12);
      cairo_move_to(cr, kMarginX, base);
      cairo_show_text(cr, lines_[i].c_str());
      std::vector<int32_t>& adv = advance_[static_cast<size_t>(i)];
      for (size_t k = 0; k <= lines_[i].size(); ++k) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, lines_[i].substr(0, k).c_str(), &e);
        adv.push_back(static_cast<int32_t>(std::lround(e.x_advance)));
      }
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < w_; ++c) {
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(r) * stride + 4 * c);
        const int32_t rr = static_cast<int32_t>((px >> 16) & 0xFF);
        const int32_t gg = static_cast<int32_t>((px >> 8) & 0xFF);
        const int32_t bb = static_cast<int32_t>(px & 0xFF);
        const uint8_t y = static_cast<uint8_t>((66 * rr + 129 * gg + 25 * bb + 128) / 256 + 16);
        if (c < kGutterW) {
          gutter_[static_cast<size_t>(r) * kGutterW + c] = y;
        } else {
          page_[static_cast<size_t>(r) * w_ + c] = y;
        }
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
#else
    // Glyph-like strokes of seven samples a character.
    for (int32_t i = 0; i < kLines; ++i) {
      std::vector<int32_t>& adv = advance_[static_cast<size_t>(i)];
      for (size_t k = 0; k <= lines_[i].size(); ++k) adv.push_back(static_cast<int32_t>(7 * k));
      for (size_t k = 0; k < lines_[i].size(); ++k) {
        if (lines_[i][k] == ' ') continue;
        const uint32_t shape = static_cast<uint32_t>(lines_[i][k]) * 2654435761u;
        for (int32_t dy = 4; dy < 15; ++dy) {
          for (int32_t dx = 0; dx < 6; ++dx) {
            const bool ink = dx == 0 || dy == 4 + static_cast<int32_t>(shape % 10) || dx == static_cast<int32_t>((shape >> 4) % 6);
            const int32_t x = kMarginX + static_cast<int32_t>(7 * k) + dx;
            if (ink && x < w_) page_[static_cast<size_t>(i * kLineH + dy) * w_ + x] = 30;
          }
        }
      }
    }
#endif
    for (std::vector<int32_t>& adv : advance_) {
      for (int32_t& a : adv) a = a + kMarginX < w_ - 2 ? a : w_ - 2 - kMarginX;
    }
  }

  int32_t w_, h_, fps_;
  std::vector<std::string> lines_;
  std::vector<uint8_t> page_;    // kLines * kLineH rows of w_
  std::vector<uint8_t> gutter_;  // the same rows, kGutterW wide
  std::vector<std::vector<int32_t>> advance_;
};

// A denser editor page of w x h at `fps` pictures a second: small
// monospaced glyphs (9 px text on 11 px lines, about a hundred characters a
// line, thirty lines in view) fill the whole page from the first picture,
// the cursor types at the end of the last line in view at ten characters a
// second, and from the first second on the view scrolls down one line at a
// time, four lines a second, to the end of the clip (the cursor's line
// scrolls away with the page; the lines coming in at the bottom were
// written before). Harder than TypingEditor: three times the glyphs on the
// page, a key picture that must carry them all, and a one-line step (not a
// multiple of the block size) in every few pictures from the second second.
class DenseEditor {
 public:
  DenseEditor(int32_t w, int32_t h, int32_t fps) : w_(w), h_(h), fps_(fps) {
    ContentRng rng(4099);
    static const char* kWords[] = {"int32_t", "const", "return", "if", "(qp", ">", "51)", "{", "}", "for", "i", "=",
                                   "0;", "i++)", "bits", "+=", "cost[mb];", "//", "the", "rate", "of", "each",
                                   "picture", "window", "buffer", "fill", "planned", "QP", "row", "*", "2;", "mv",
                                   "skip", "intra", "lambda", "&&", "||", "-1;", "0x7FFF", "static_cast<int>(x)"};
    for (int32_t i = 0; i < kLines; ++i) {
      std::string line(static_cast<size_t>(2 * (rng.Next() % 4)), ' ');  // indentation
      const int32_t target = 78 + static_cast<int32_t>(rng.Next() % 26);
      while (static_cast<int32_t>(line.size()) < target) {
        line += kWords[rng.Next() % (sizeof(kWords) / sizeof(kWords[0]))];
        line += ' ';
      }
      if (static_cast<int32_t>(line.size()) > kMaxChars) line.resize(kMaxChars);
      if (i % 13 == 12) line.clear();  // a few blank lines
      lines_.push_back(line);
    }
    Render();
  }

  int32_t width() const { return w_; }
  int32_t height() const { return h_; }

  Picture Frame(int32_t t) const {
    const int32_t visible = (h_ - kTop) / kLineH;
    // The view: still for the first second, then one line down every
    // quarter of a second.
    const int32_t steps = t < fps_ ? 0 : (t - fps_) * kLinesPerSecond / fps_ + 1;
    const int32_t top = steps < kLines - visible ? steps : kLines - visible;
    const int32_t offset = top * kLineH;
    // The cursor's line is the last one in view at the start; its text
    // appears as it is typed.
    const int32_t cursorLine = visible - 1;
    const int64_t typed = static_cast<int64_t>(t) * kCharsPerSecond / fps_;
    const int32_t lineLen = static_cast<int32_t>(lines_[static_cast<size_t>(cursorLine)].size());
    const int32_t col = static_cast<int32_t>(typed < lineLen ? typed : lineLen);
    Picture p(w_, h_, w_);
    for (int32_t r = 0; r < h_; ++r) {
      for (int32_t c = 0; c < w_; ++c) p.Y(c, r) = Pixel(r, c, offset, cursorLine, col);
    }
    const int32_t cursorRow = kTop + cursorLine * kLineH - offset;
    const int32_t half = fps_ >= 2 ? fps_ / 2 : 1;
    if ((t / half) % 2 == 0 && cursorRow >= kTop && cursorRow + kLineH <= h_) {
      const int32_t cx = kMarginX + col * kAdvance;
      for (int32_t r = cursorRow + 1; r < cursorRow + kLineH - 1; ++r) {
        for (int32_t c = cx; c < cx + 1 && c < w_; ++c) p.Y(c, r) = 20;
      }
    }
    for (int32_t r = 0; r < h_ / 2; ++r) {
      for (int32_t c = 0; c < w_ / 2; ++c) {
        const bool title = 2 * r < kTitleH;
        const bool gutter = 2 * c < kGutterW;
        p.U(c, r) = title ? 170 : (gutter ? 130 : 128);
        p.V(c, r) = title ? 100 : (gutter ? 126 : 128);
      }
    }
    return p;
  }

 private:
  static constexpr int32_t kLines = 160;
  static constexpr int32_t kLineH = 11;
  static constexpr int32_t kTitleH = 24;
  static constexpr int32_t kTop = kTitleH + 4;
  static constexpr int32_t kGutterW = 30;
  static constexpr int32_t kMarginX = 34;
  static constexpr int32_t kAdvance = 6;  // monospaced glyph step at 9 px, rounded
  static constexpr int32_t kMaxChars = 100;
  static constexpr int32_t kLinesPerSecond = 4;
  static constexpr int64_t kCharsPerSecond = 10;
  static constexpr uint8_t kPaper = 235;
  static constexpr uint8_t kGutter = 215;

  uint8_t Pixel(int32_t r, int32_t c, int32_t offset, int32_t cursorLine, int32_t col) const {
    if (r < kTitleH) return c > 8 && c < 8 + 14 * 8 && r > 7 && r < 17 && (c / 3) % 3 != 0 ? 250 : 80;
    if (r < kTop) return kPaper;
    const int32_t docRow = r - kTop + offset;
    if (docRow >= kLines * kLineH) return c < kGutterW ? gutter_[0] : paper_;
    if (c < kGutterW) return gutter_[static_cast<size_t>(docRow) * kGutterW + c];
    if (docRow / kLineH == cursorLine && c >= kMarginX + col * kAdvance) return paper_;
    return page_[static_cast<size_t>(docRow) * w_ + c];
  }

  void Render() {
    const int32_t rows = kLines * kLineH;
    page_.assign(static_cast<size_t>(rows) * w_, kPaper);
    gutter_.assign(static_cast<size_t>(rows) * kGutterW, kGutter);
#ifdef RTC_HAVE_CAIRO
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w_, rows);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, kPaper / 255.0, kPaper / 255.0, kPaper / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, kGutter / 255.0, kGutter / 255.0, kGutter / 255.0);
    cairo_rectangle(cr, 0, 0, kGutterW, rows);
    cairo_fill(cr);
    cairo_select_font_face(cr, "DejaVu Sans Mono", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 9.0);
    for (int32_t i = 0; i < kLines; ++i) {
      const double base = i * kLineH + 8.0;
      cairo_set_source_rgb(cr, 0.45, 0.45, 0.48);
      const std::string number = std::to_string(i + 1);
      cairo_move_to(cr, 3, base);
      cairo_show_text(cr, number.c_str());
      // Each glyph at its cell, so that the cursor's column is exact.
      const std::string& line = lines_[static_cast<size_t>(i)];
      for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == ' ') continue;
        const bool keyword = k > 0 && line[k - 1] == ' ' && (line[k] == 'i' || line[k] == 'c' || line[k] == 'r');
        cairo_set_source_rgb(cr, keyword ? 0.55 : 0.08, keyword ? 0.10 : 0.08, keyword ? 0.45 : 0.12);
        const char glyph[2] = {line[k], 0};
        cairo_move_to(cr, kMarginX + static_cast<double>(k) * kAdvance, base);
        cairo_show_text(cr, glyph);
      }
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int32_t stride = cairo_image_surface_get_stride(surface);
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < w_; ++c) {
        const uint32_t px = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(r) * stride + 4 * c);
        const int32_t rr = static_cast<int32_t>((px >> 16) & 0xFF);
        const int32_t gg = static_cast<int32_t>((px >> 8) & 0xFF);
        const int32_t bb = static_cast<int32_t>(px & 0xFF);
        const uint8_t y = static_cast<uint8_t>((66 * rr + 129 * gg + 25 * bb + 128) / 256 + 16);
        if (c < kGutterW) {
          gutter_[static_cast<size_t>(r) * kGutterW + c] = y;
        } else {
          page_[static_cast<size_t>(r) * w_ + c] = y;
        }
      }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
#else
    // Glyph-like strokes of five samples in a six-sample cell.
    for (int32_t i = 0; i < kLines; ++i) {
      const std::string& line = lines_[static_cast<size_t>(i)];
      for (size_t k = 0; k < line.size(); ++k) {
        if (line[k] == ' ') continue;
        const uint32_t shape = static_cast<uint32_t>(line[k]) * 2654435761u;
        for (int32_t dy = 2; dy < 10; ++dy) {
          for (int32_t dx = 0; dx < 5; ++dx) {
            const bool ink = dx == 0 || dy == 2 + static_cast<int32_t>(shape % 8) || dx == static_cast<int32_t>((shape >> 4) % 5);
            const int32_t x = kMarginX + static_cast<int32_t>(k) * kAdvance + dx;
            if (ink && x < w_) page_[static_cast<size_t>(i * kLineH + dy) * w_ + x] = 30;
          }
        }
      }
    }
#endif
    // The ground as rendered (the last column is never written).
    paper_ = page_[static_cast<size_t>(w_) - 1];
  }

  int32_t w_, h_, fps_;
  uint8_t paper_ = kPaper;
  std::vector<std::string> lines_;
  std::vector<uint8_t> page_;    // kLines * kLineH rows of w_
  std::vector<uint8_t> gutter_;  // the same rows, kGutterW wide
};

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_CONTENT_H
