// P pictures coded as inter pictures, closed loop against the project's
// H.265 decoder: on a generated screen session (typing, a window moving, a
// document scrolling by a few lines per picture, a slide change, a static
// stretch) and on camera-like content (moving gradients with noise), for
// every quality set, one to four wavefront row threads, with long-term
// references and with the temporal hierarchies, the decoder's output equals
// the encoder's reconstruction byte for byte. Also what inter coding is
// for: a scrolled document costs a small fraction of an intra picture and a
// static screen costs next to nothing.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/h265_test_decoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"

namespace screen_codec_inter_test {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::FillRect;
using qze_testing::Lcg;
using qze_testing::Psnr;
using qze_testing::Yuv420;

// Three CTU columns and four rows: every wavefront thread gets a row.
constexpr int kW = 192;
constexpr int kH = 256;

// One of sixteen glyph-like stroke patterns in a character cell at (x, y):
// text repeats its glyphs.
void DrawGlyph(Yuv420* p, int x, int y, uint32_t shape) {
  const uint32_t g = shape % 16;
  for (int gy = 0; gy < 9; ++gy) {
    for (int gx = 0; gx < 5; ++gx) {
      const bool stroke = ((g & 1) != 0 && gx == 0) || ((g & 2) != 0 && gy == 0) || ((g & 4) != 0 && gy == 4) ||
                          ((g & 8) != 0 && gx == 4) || gy == 8;
      const int xx = x + gx;
      const int yy = y + gy;
      if (stroke && xx >= 0 && yy >= 0 && xx < p->width && yy < p->height) {
        p->y[static_cast<size_t>(yy) * p->width + xx] = 25;
      }
    }
  }
}

// A tall page of text lines (white, dark glyphs) for the scrolling window.
Yuv420 MakeDocument(int w, int h, uint32_t seed) {
  Yuv420 doc(w, h);
  FillRect(&doc, 0, 0, w, h, 232, 128, 128);
  Lcg rng(seed);
  for (int line = 4; line + 10 < h; line += 15) {
    for (int x = 6; x + 6 < w - 6; x += 7) {
      if (rng.Next() % 3 == 0) continue;
      DrawGlyph(&doc, x, line, rng.Next());
    }
  }
  return doc;
}

// Copies rows [top, top + rows) of src (wrapping) into dst at row dstY.
void BlitRows(const Yuv420& src, int top, Yuv420* dst, int dstY, int rows) {
  for (int r = 0; r < rows; ++r) {
    const int sy = (top + r) % src.height;
    std::memcpy(&dst->y[static_cast<size_t>(dstY + r) * dst->width], &src.y[static_cast<size_t>(sy) * src.width],
                static_cast<size_t>(dst->width));
    if (((dstY + r) & 1) == 0) {
      const size_t cd = static_cast<size_t>((dstY + r) / 2) * (dst->width / 2);
      const size_t cs = static_cast<size_t>(sy / 2) * (src.width / 2);
      std::memcpy(&dst->u[cd], &src.u[cs], static_cast<size_t>(dst->width / 2));
      std::memcpy(&dst->v[cd], &src.v[cs], static_cast<size_t>(dst->width / 2));
    }
  }
}

// A screen session: typing into a window, the window dragged across the
// desktop, a document scrolled by scrollLines per picture, a slide change
// and a static stretch.
std::vector<Yuv420> MakeScreenSession(int w, int h, int scrollLines) {
  std::vector<Yuv420> s;
  Yuv420 desk = qze_testing::MakeDesktop(w, h, 2, 21);
  s.push_back(desk);
  Lcg rng(5);
  for (int k = 0; k < 2; ++k) {  // typing
    DrawGlyph(&desk, 40 + 7 * k, 60, rng.Next());
    s.push_back(desk);
  }
  const Yuv420 background = qze_testing::MakeDesktop(w, h, 0, 22);
  const Yuv420 window = MakeDocument(100, 80, 7);
  for (int k = 1; k <= 2; ++k) {  // a window moving
    Yuv420 p = background;
    for (int r = 0; r < window.height; ++r) {
      const int y = 30 + 5 * k + r;
      for (int c = 0; c < window.width; ++c) {
        const int x = 20 + 9 * k + c;
        p.y[static_cast<size_t>(y) * w + x] = window.y[static_cast<size_t>(r) * window.width + c];
      }
    }
    s.push_back(p);
  }
  const Yuv420 doc = MakeDocument(w, 4 * h, 9);
  for (int k = 0; k < 3; ++k) {  // a document scrolling under a fixed title bar
    Yuv420 p(w, h);
    FillRect(&p, 0, 0, w, 16, 70, 150, 110);
    BlitRows(doc, k * scrollLines, &p, 16, h - 16);
    s.push_back(p);
  }
  const Yuv420 slide = qze_testing::MakeDesktop(w, h, 3, 23);
  for (int k = 0; k < 2; ++k) s.push_back(slide);  // slide change, then static
  return s;
}

// Camera-like pictures: a smooth pattern panning by fractions of a sample
// with fresh sensor noise on every picture.
std::vector<Yuv420> MakeCameraSession(int w, int h, int count) {
  std::vector<Yuv420> s;
  Lcg rng(77);
  for (int t = 0; t < count; ++t) {
    Yuv420 p(w, h);
    const double dx = 1.75 * t;
    const double dy = 0.5 * t;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const double fx = x + dx;
        const double fy = y + dy;
        const double v = 128 + 60 * std::sin(fx / 17.0) * std::cos(fy / 23.0) + 0.15 * fx - 0.1 * fy;
        const int noise = static_cast<int>(rng.Next() % 7) - 3;
        int q = static_cast<int>(v) + noise;
        q = q < 0 ? 0 : (q > 255 ? 255 : q);
        p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(q);
      }
    }
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        const double fx = 2 * x + dx;
        p.u[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(128 + 30 * std::sin(fx / 29.0));
        p.v[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(120 + 20 * std::cos((2 * y + dy) / 31.0));
      }
    }
    s.push_back(p);
  }
  return s;
}

struct Session {
  EncoderDriver enc;
  std::vector<Yuv420> decoded;
};

enum class Refs { kFlat, kLongTerm, kHierarchy2, kHierarchy3 };

struct LoopCase {
  const char* name;
  uint32_t qualitySet;
  uint32_t threads;
  Refs refs;
  bool camera;
};

QZE_CreateParams ParamsFor(const LoopCase& c) {
  QZE_CreateParams p = EncoderDriver::Defaults(kW, kH);
  p.qualitySet = c.qualitySet;
  p.wppThreadNum = c.threads;
  p.rcParam.initQP = 30;
  if (c.refs == Refs::kLongTerm) p.maxLTRFrameNum = 2;
  if (c.refs == Refs::kHierarchy2 || c.refs == Refs::kHierarchy3) {
    p.isHierarchical = 1;
    p.temporallayerNum = c.refs == Refs::kHierarchy2 ? 2 : 3;
  }
  return p;
}

// Encodes the pictures (with the case's reference controls) and decodes
// every access unit; fails the test on a decoder error.
void EncodeAndDecode(const LoopCase& c, const std::vector<Yuv420>& pictures, Session* s) {
  ASSERT_EQ(s->enc.Open(ParamsFor(c)), 0) << c.name;
  for (size_t i = 0; i < pictures.size(); ++i) {
    EncoderDriver::ReferenceControls& next = s->enc.next;
    next = EncoderDriver::ReferenceControls();
    if (c.refs == Refs::kHierarchy2 || c.refs == Refs::kHierarchy3) {
      next.isHierarchical = 1;
      next.temporallayerNum = c.refs == Refs::kHierarchy2 ? 2 : 3;
    }
    if (c.refs == Refs::kLongTerm) {
      // The first picture is kept long-term; after the slide change the
      // session predicts from it.
      if (i == 0) next.markLTR = 1;
      if (i + 2 == pictures.size() && !s->enc.pictures.empty()) {
        next.useLTR = 1;
        next.useLTRPoc = static_cast<int32_t>(s->enc.pictures[0].poc);
      }
    }
    ASSERT_EQ(s->enc.Encode(pictures[i]), 0) << c.name << ", picture " << i;
  }
  ASSERT_EQ(s->enc.pictures.size(), pictures.size()) << c.name;
  h265_test_decoder::Decoder dec(kW, kH, c.qualitySet >= 3);
  ASSERT_TRUE(dec.ok());
  for (size_t i = 0; i < s->enc.pictures.size(); ++i) {
    const std::vector<uint8_t>& au = s->enc.pictures[i].bytes;
    Yuv420 picture;
    bool got = false;
    ASSERT_EQ(dec.Decode(au.data(), static_cast<uint32_t>(au.size()), &picture, &got), 0u)
        << c.name << ", picture " << i << ": " << h265_test_decoder::LastLine();
    if (got) s->decoded.push_back(std::move(picture));
  }
}

void ExpectDecoderMatchesEncoder(const LoopCase& c, const std::vector<Yuv420>& src, const Session& s) {
  ASSERT_EQ(s.decoded.size(), s.enc.pictures.size()) << c.name << ": every picture must come out";
  for (size_t i = 0; i < s.decoded.size(); ++i) {
    const Yuv420& rec = s.enc.pictures[i].recon;
    EXPECT_TRUE(s.decoded[i].y == rec.y)
        << c.name << ", picture " << i << " (type " << s.enc.pictures[i].frameType
        << "): luma differs from the encoder's reconstruction, " << Psnr(rec.y, s.decoded[i].y) << " dB apart";
    EXPECT_TRUE(s.decoded[i].u == rec.u && s.decoded[i].v == rec.v)
        << c.name << ", picture " << i << ": chroma differs from the encoder's reconstruction";
    EXPECT_GT(Psnr(src[i].y, rec.y), 30.0) << c.name << ", picture " << i << ": reconstruction far from the source";
  }
}

TEST(ScreenCodecInter, ScreenSessionDecodesToTheEncodersReconstruction) {
  const std::vector<Yuv420> session = MakeScreenSession(kW, kH, 3);
  const LoopCase cases[] = {
      {"set 2, one row thread", 2, 1, Refs::kFlat, false},
      {"set 3, two row threads", 3, 2, Refs::kFlat, false},
      {"set 4, three row threads", 4, 3, Refs::kFlat, false},
      {"set 3, four row threads", 3, 4, Refs::kFlat, false},
      {"set 2, long-term reference", 2, 2, Refs::kLongTerm, false},
      {"set 3, long-term reference", 3, 1, Refs::kLongTerm, false},
      {"set 4, long-term reference, four threads", 4, 4, Refs::kLongTerm, false},
      {"set 2, two-layer hierarchy", 2, 3, Refs::kHierarchy2, false},
      {"set 3, three-layer hierarchy", 3, 2, Refs::kHierarchy3, false},
      {"set 4, three-layer hierarchy", 4, 1, Refs::kHierarchy3, false},
  };
  for (const LoopCase& c : cases) {
    Session s;
    EncodeAndDecode(c, session, &s);
    ExpectDecoderMatchesEncoder(c, session, s);
  }
}

TEST(ScreenCodecInter, CameraContentDecodesToTheEncodersReconstruction) {
  const std::vector<Yuv420> camera = MakeCameraSession(kW, kH, 5);
  const LoopCase cases[] = {
      {"camera, set 2", 2, 1, Refs::kFlat, true},
      {"camera, set 3, four threads", 3, 4, Refs::kFlat, true},
      {"camera, set 4, two-layer hierarchy", 4, 2, Refs::kHierarchy2, true},
  };
  for (const LoopCase& c : cases) {
    Session s;
    EncodeAndDecode(c, camera, &s);
    ExpectDecoderMatchesEncoder(c, camera, s);
    // Predicting from the previous picture must beat coding it again.
    const size_t intraBytes = s.enc.pictures[0].bytes.size();
    EXPECT_LT(s.enc.pictures.back().bytes.size(), intraBytes) << c.name << ": an inter picture cost more than the intra one";
  }
}

TEST(ScreenCodecInter, ScrolledDocumentCostsAFractionOfAnIntraPicture) {
  for (int lines : {2, 5, 13}) {
    const Yuv420 doc = MakeDocument(kW, 4 * kH, 31);
    std::vector<Yuv420> pictures;
    for (int k = 0; k < 3; ++k) {
      Yuv420 p(kW, kH);
      BlitRows(doc, k * lines, &p, 0, kH);
      pictures.push_back(p);
    }
    // The page coded as an intra picture without the screen tools: what a
    // scrolled picture would cost if the scroll were not found.
    Session plain;
    const LoopCase main = {"scroll, intra without screen tools", 2, 1, Refs::kFlat, false};
    EncodeAndDecode(main, {pictures[0]}, &plain);
    const size_t plainIntraBytes = plain.enc.pictures[0].bytes.size();
    for (uint32_t set : {3u, 4u}) {
      const LoopCase c = {"scroll", set, 2, Refs::kFlat, false};
      Session s;
      EncodeAndDecode(c, pictures, &s);
      ExpectDecoderMatchesEncoder(c, pictures, s);
      // Block copy and palette already make this repetitive page cheap as an
      // intra picture (far cheaper than the page without them); a scrolled
      // picture, which brings in new rows, still costs under half of that,
      // and a small fraction of the page coded without the screen tools.
      const size_t intraBytes = s.enc.pictures[0].bytes.size();
      for (size_t i = 1; i < s.enc.pictures.size(); ++i) {
        const size_t bytes = s.enc.pictures[i].bytes.size();
        EXPECT_LT(bytes * 2, intraBytes)
            << "set " << set << ", scroll by " << lines << " lines, picture " << i << ": " << bytes
            << " bytes against " << intraBytes << " for the intra picture";
        EXPECT_LT(bytes * 10, plainIntraBytes)
            << "set " << set << ", scroll by " << lines << " lines, picture " << i << ": " << bytes
            << " bytes against " << plainIntraBytes << " for the page without screen tools";
      }
    }
  }
}

TEST(ScreenCodecInter, StaticScreenGivesNearEmptyPictures) {
  const Yuv420 desk = qze_testing::MakeDesktop(kW, kH, 3, 41);
  const std::vector<Yuv420> pictures(4, desk);
  for (uint32_t set : {2u, 3u, 4u}) {
    const LoopCase c = {"static", set, 1, Refs::kFlat, false};
    Session s;
    EncodeAndDecode(c, pictures, &s);
    ExpectDecoderMatchesEncoder(c, pictures, s);
    const int ctus = ((kW + 63) / 64) * ((kH + 63) / 64);
    const size_t intraBytes = s.enc.pictures[0].bytes.size();
    // The first inter picture may still refine what the intra picture left
    // behind; after it only headers and a few bits per CTU remain.
    EXPECT_LT(s.enc.pictures[1].bytes.size() * 10, intraBytes)
        << "set " << set << ": the first static inter picture costs " << s.enc.pictures[1].bytes.size() << " bytes";
    for (size_t i = 2; i < s.enc.pictures.size(); ++i) {
      EXPECT_LE(s.enc.pictures[i].bytes.size(), static_cast<size_t>(24 + ctus))
          << "set " << set << ", static picture " << i << " is not near-empty";
    }
  }
}

}  // namespace

}  // namespace screen_codec_inter_test
