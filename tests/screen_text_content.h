// Desktop-like test pictures with real text: the generated layout of
// codecs/screen_encoder/testing/screen_content.h (gradient, windows) with
// lines of text rendered by cairo (its text goes through freetype) into
// every window, converted to 8-bit 4:2:0 with the BT.601 studio-range
// matrix. Without cairo the pictures keep their glyph-like strokes.
#ifndef TESTS_SCREEN_TEXT_CONTENT_H
#define TESTS_SCREEN_TEXT_CONTENT_H

#include <cstdint>
#include <string>
#include <vector>

#ifdef RTC_HAVE_CAIRO
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

#include "codecs/screen_encoder/testing/screen_content.h"

namespace screen_test {

inline bool HaveTextRendering() {
#ifdef RTC_HAVE_CAIRO
  return true;
#else
  return false;
#endif
}

// Releases the caches cairo and fontconfig keep for the process, so that
// the leak checker at exit sees only the program's own blocks. Call once,
// after the last picture was rendered.
inline void ReleaseTextRendering() {
#ifdef RTC_HAVE_CAIRO
  cairo_debug_reset_static_data();
  FcFini();
#endif
}

// A w x h desktop with `windows` windows of dark text on light ground,
// font size in pixels.
inline qze_testing::Yuv420 MakeTextDesktop(int w, int h, int windows, double fontSize, uint32_t seed) {
#ifndef RTC_HAVE_CAIRO
  return qze_testing::MakeDesktop(w, h, windows, seed);
#else
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(bg, 0, 0.10, 0.25, 0.45);
  cairo_pattern_add_color_stop_rgb(bg, 1, 0.55, 0.70, 0.85);
  cairo_set_source(cr, bg);
  cairo_paint(cr);
  cairo_pattern_destroy(bg);
  qze_testing::Lcg rng(seed);
  static const char* kWords[] = {"screen", "sharing", "meeting", "agenda", "budget", "2026", "review",
                                 "the",    "quarterly", "results", "slides", "notes", "action", "items",
                                 "H.265",  "encoder", "window", "font", "latency", "QP=27"};
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (int k = 0; k < windows; ++k) {
    const int ww = w / 3 + static_cast<int>(rng.Next() % static_cast<uint32_t>(w / 3));
    const int wh = h / 3 + static_cast<int>(rng.Next() % static_cast<uint32_t>(h / 3));
    const int x0 = static_cast<int>(rng.Next() % static_cast<uint32_t>(w - ww + 1));
    const int y0 = static_cast<int>(rng.Next() % static_cast<uint32_t>(h - wh + 1));
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.28);
    cairo_rectangle(cr, x0 - 1, y0 - 1, ww + 2, wh + 2);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
    cairo_rectangle(cr, x0, y0, ww, wh);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.20, 0.35, 0.60 + 0.05 * k);
    cairo_rectangle(cr, x0, y0, ww, fontSize + 8);
    cairo_fill(cr);
    cairo_set_font_size(cr, fontSize);
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, ww, wh);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, x0 + 6, y0 + fontSize + 2);
    cairo_show_text(cr, "Document - Editor");
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.10);
    for (double line = y0 + 2 * fontSize + 14; line < y0 + wh - 4; line += fontSize * 1.45) {
      std::string text;
      while (text.size() < static_cast<size_t>(ww / (fontSize * 0.45))) {
        text += kWords[rng.Next() % (sizeof(kWords) / sizeof(kWords[0]))];
        text += ' ';
      }
      cairo_move_to(cr, x0 + 6, line);
      cairo_show_text(cr, text.c_str());
    }
    cairo_restore(cr);
  }
  cairo_surface_flush(surface);
  qze_testing::Yuv420 out(w, h);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  auto rgb = [&](int x, int y, int* r, int* g, int* b) {
    const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
    *r = static_cast<int>((px >> 16) & 0xFF);
    *g = static_cast<int>((px >> 8) & 0xFF);
    *b = static_cast<int>(px & 0xFF);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int r, g, b;
      rgb(x, y, &r, &g, &b);
      out.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
    }
  }
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      int rs = 0, gs = 0, bs = 0;
      for (int k = 0; k < 4; ++k) {
        int r, g, b;
        rgb(2 * x + (k & 1), 2 * y + (k >> 1), &r, &g, &b);
        rs += r;
        gs += g;
        bs += b;
      }
      rs /= 4;
      gs /= 4;
      bs /= 4;
      out.u[static_cast<size_t>(y) * (w / 2) + x] =
          static_cast<uint8_t>((-38 * rs - 74 * gs + 112 * bs + 128) / 256 + 128);
      out.v[static_cast<size_t>(y) * (w / 2) + x] =
          static_cast<uint8_t>((112 * rs - 94 * gs - 18 * bs + 128) / 256 + 128);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return out;
#endif
}

}  // namespace screen_test

#endif  // TESTS_SCREEN_TEXT_CONTENT_H
