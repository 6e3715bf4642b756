// How closely the H.264 encoder's rate control holds a call's bit rate and
// what quality it buys, on generated content at real sizes: a 1280x720
// camera-like pan (scene with gradients, texture and edges, moving a
// fraction of a sample per picture, with sensor noise) for 20 s at 30
// pictures a second, the same content coded as I pictures only (key
// interval 1), a 640x360 text editor being typed into and scrolled, and a
// denser 640x360 page (small glyphs, full from the first picture, scrolled
// a line at a time from the first second).
// Prints per run the target, the rate achieved over the run and over each
// 5 s window, the error, the mean luma PSNR over the run and over its first
// 2 s (what a participant sees first: the key picture and what builds on
// it) and the coding speed; exits non-zero when a check fails: every 5 s
// window of the pan within 10 % of the target, the I-only streams within
// 15 %, both text clips at least 31, 34 and 42 dB at 300, 600 and 1,200
// kbit/s, over the run and over its first 2 s. Not a timed test:
// scripts/h264_rate_quality.sh builds it in Release and runs it.
//
// Usage: h264_rate_quality [pan] [ionly] [text] [dense] [--rates 300,800] [--seconds 20]
//                          [--fps 30] [--text-fps 30] [--rc 0] [--profile 66]
//                          [--pan-speed 2.6] [--noise 2] [--qp n] [--peak 3]
//                          [-v [--from picture]] [--dump prefix --dump-at picture]
// Default: all four contents at their rates (pan 300, 800, 1500, 2000;
// I-only 1500, 3000; both text clips 300, 600, 1200), constant rate (type
// 0) with the call's settings (Baseline, quality level 2, peak ratio 3).
// --peak sets the peak ratio, which with constant rate only plans the key
// picture (that many pictures' bits); --dump writes the luma of one
// picture's source and reconstruction as PGM files.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/h264_encoder/entropy/qz264e_mb_cache.h"
#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_lowres.h"
#include "codecs/h264_encoder/testing/qz264e_content.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_harness.h"

namespace {

using qz264e_test::CameraPan;
using qz264e_test::DenseEditor;
using qz264e_test::EncoderHarness;
using qz264e_test::Picture;
using qz264e_test::TypingEditor;

struct Options {
  bool pan = false;
  bool ionly = false;
  bool text = false;
  bool dense = false;
  std::vector<int32_t> rates;
  int32_t seconds = 20;
  int32_t fps = 30;
  int32_t textFps = 30;
  int32_t rc = 0;
  int32_t profile = 66;
  double panSpeed = 2.6;  // samples per picture
  double noise = 2.0;     // sensor noise, standard deviation
  int32_t qp = 0;         // > 0: every picture at this QP (no rate control)
  double peak = 3.0;      // peak ratio (the call's setting)
  int32_t verboseFrom = -1;  // -v: the second of pictures printed from here
  bool verbose = false;
  std::string dump;          // --dump prefix: source and reconstruction of picture --dump-at as PGM
  int32_t dumpAt = -1;
};

struct Run {
  const char* content = "";
  int32_t kbps = 0;
  bool ok = false;
  double bits = 0;
  std::vector<double> windowBits;  // per 5 s
  double psnr = 0;
  double psnrStart = 0;  // over the first 2 s
  int32_t pictures = 0;
  double seconds = 0;  // wall time in the encoder
  double worstWindow = 0;  // largest |error| of a window, %
};

std::vector<int32_t> ParseList(const char* s) {
  std::vector<int32_t> out;
  while (*s != 0) {
    out.push_back(static_cast<int32_t>(std::strtol(s, const_cast<char**>(&s), 10)));
    if (*s == ',') ++s;
  }
  return out;
}

// One line per picture for -v: type, bits, QP and PSNR, then the macroblock
// types and the rate-control state the picture left.
void PrintPicture(const QZ264ENCODER* enc, const QZ264E_OutArgs& out, int32_t t, double bits, double psnr) {
  int32_t types[8] = {};
  const qz264e::QZ264E_RefState& rs = enc->stRef;
  const int32_t stride = enc->stGeom.iRecStride;
  const int32_t mbs = enc->stGeom.iMbWidth * enc->stGeom.iMbHeight;
  for (int32_t i = 0; i < rs.iShortCount; ++i) {
    const qz264e::QZ264E_DecFrame& f = rs.astShort[i];
    if (f.apLuma[0] == nullptr || f.apLuma[0] + qz264e::LUMA_BORDER * stride + qz264e::LUMA_BORDER != out.pucRecY) continue;
    for (int32_t m = 0; m < mbs; ++m) {
      const int32_t type = f.pMbType[m];
      if (type >= 0 && type < 8) ++types[type];
    }
  }
  const qz264e::QZ264E_RcState& rc = enc->stRc;
  std::printf("  %4d type %d %7.0f bits QP %2d %.2f dB | I4 %d I8 %d I16 %d P %d skip %d | model QP %.1f plan %d "
              "window %d fill %lld max %d complexity %d average QP %.1f shift %d,%d/%d,%d\n",
              t, out.eFrmType, bits, enc->stPic.iPicQp, psnr, types[qz264e::I_4x4], types[qz264e::I_8x8],
              types[qz264e::I_16x16], types[qz264e::P_L0], types[qz264e::P_SKIP], rc.fPreBufferQp, rc.iPlanBits,
              rc.iWindowBits, static_cast<long long>(rc.llBufferFill), rc.iMaxFrameSize, rc.iComplexity, rc.fQpSum,
              enc->stLowres.aGlobalMv[0], enc->stLowres.aGlobalMv[1], enc->stLowres.aGlobalShift[0],
              enc->stLowres.aGlobalShift[1]);
}

// Writes the luma of the source and of the reconstruction as PGM files.
void DumpPgm(const std::string& prefix, const Picture& pic, const QZ264E_OutArgs& out) {
  for (int32_t k = 0; k < 2; ++k) {
    const std::string name = prefix + (k == 0 ? "_src.pgm" : "_rec.pgm");
    FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P5\n%d %d\n255\n", pic.width, pic.height);
    for (int32_t r = 0; r < pic.height; ++r) {
      const uint8_t* row = k == 0 ? pic.y.data() + static_cast<size_t>(r) * pic.stride
                                  : out.pucRecY + static_cast<std::ptrdiff_t>(r) * out.iRecStrideY;
      std::fwrite(row, 1, static_cast<size_t>(pic.width), f);
    }
    std::fclose(f);
  }
}

// Codes `pictures` pictures from `next` at `kbps` with key interval `key`.
template <typename Source>
void Code(const Options& o, int32_t w, int32_t h, int32_t fps, int32_t key, int32_t kbps, int32_t pictures,
          Source next, Run* run) {
  EncoderHarness enc;
  EncoderHarness::Options eo;
  eo.maxWidth = w;
  eo.maxHeight = h;
  if (enc.Create(eo) != QZ264E_OK) return;
  enc.keepNals = false;
  enc.keepLogs = false;
  QZ264E_CtrlParam p = qz264e_test::DefaultParams(w, h, o.profile, o.profile == 66 ? 0 : 1, o.profile == 100 ? 1 : 0);
  p.iQuality = 2;
  p.fFrameRate = static_cast<float>(fps);
  p.iKeyInterval = key;
  p.eRcType = o.rc;
  p.iBitRate = kbps;
  p.iMaxBitRate = kbps;
  p.fPeakRatio = static_cast<float>(o.peak);
  p.fSkipThresh = 3.0f;
  if (enc.Control(p) != QZ264E_OK) return;
  const int32_t window = 5 * fps;
  run->kbps = kbps;
  run->windowBits.assign(static_cast<size_t>((pictures + window - 1) / window), 0.0);
  double psnr = 0;
  std::vector<double> secondBits(static_cast<size_t>(pictures / fps + 1), 0.0);
  std::vector<double> secondPsnr(secondBits.size(), 0.0);
  for (int32_t t = 0; t < pictures; ++t) {
    const Picture pic = next(t);
    QZ264E_OutArgs out{};
    const auto start = std::chrono::steady_clock::now();
    if (enc.Encode(pic, &out, o.qp) != QZ264E_OK) return;
    run->seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double b = 8.0 * out.iFrmBytes;
    const double q = qz264e_test::LumaPsnr(pic, out);
    run->bits += b;
    if (t < 2 * fps) run->psnrStart += q / std::min(pictures, 2 * fps);
    if (t == o.dumpAt && !o.dump.empty()) DumpPgm(o.dump, pic, out);
    run->windowBits[static_cast<size_t>(t / window)] += b;
    secondBits[static_cast<size_t>(t / fps)] += b;
    secondPsnr[static_cast<size_t>(t / fps)] += q / fps;
    psnr += q;
    if (o.verbose && (o.verboseFrom < 0 ? t < 2 * fps : t >= o.verboseFrom && t < o.verboseFrom + fps)) {
      PrintPicture(enc.handle, out, t, b, q);
    }
  }
  run->pictures = pictures;
  run->psnr = psnr / pictures;
  if (o.verbose) {
    std::printf("  per second:");
    for (int32_t t0 = 0; t0 < pictures; t0 += fps) {
      std::printf(" %.0f/%.1fdB", secondBits[static_cast<size_t>(t0 / fps)] / 1000.0, secondPsnr[static_cast<size_t>(t0 / fps)]);
    }
    std::printf("\n");
  }
  for (size_t i = 0; i < run->windowBits.size(); ++i) {
    const int32_t n = std::min(window, pictures - static_cast<int32_t>(i) * window);
    const double rate = run->windowBits[i] * fps / n / 1000.0;
    const double err = 100.0 * std::fabs(rate - kbps) / kbps;
    if (n == window && err > run->worstWindow) run->worstWindow = err;
  }
  run->ok = true;
}

// The least luma PSNR of the text clips at the rates checked, over the
// first 2 s and over the run; 0 where nothing is checked.
double TextFloor(int32_t kbps) {
  switch (kbps) {
    case 300: return 31.0;
    case 600: return 34.0;
    case 1200: return 42.0;
    default: return 0.0;
  }
}

void Print(const Run& r, int32_t fps) {
  const double seconds = static_cast<double>(r.pictures) / fps;
  const double rate = r.bits / seconds / 1000.0;
  std::printf("%-6s %5d kbit/s: %7.1f kbit/s (%+6.1f %%), PSNR %5.2f dB (first 2 s %5.2f dB), %6.1f pictures/s; per 5 s:",
              r.content, r.kbps, rate, 100.0 * (rate - r.kbps) / r.kbps, r.psnr, r.psnrStart, r.pictures / r.seconds);
  const int32_t window = 5 * fps;
  for (size_t i = 0; i < r.windowBits.size(); ++i) {
    const int32_t n = std::min(window, r.pictures - static_cast<int32_t>(i) * window);
    std::printf(" %.0f", r.windowBits[i] * fps / n / 1000.0);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<int32_t> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "pan") o.pan = true;
    else if (a == "ionly") o.ionly = true;
    else if (a == "text") o.text = true;
    else if (a == "dense") o.dense = true;
    else if (a == "--dump" && i + 1 < argc) o.dump = argv[++i];
    else if (a == "--dump-at" && i + 1 < argc) o.dumpAt = std::atoi(argv[++i]);
    else if (a == "-v") o.verbose = true;
    else if (a == "--rates" && i + 1 < argc) rates = ParseList(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc) o.seconds = std::atoi(argv[++i]);
    else if (a == "--fps" && i + 1 < argc) o.fps = std::atoi(argv[++i]);
    else if (a == "--text-fps" && i + 1 < argc) o.textFps = std::atoi(argv[++i]);
    else if (a == "--rc" && i + 1 < argc) o.rc = std::atoi(argv[++i]);
    else if (a == "--profile" && i + 1 < argc) o.profile = std::atoi(argv[++i]);
    else if (a == "--pan-speed" && i + 1 < argc) o.panSpeed = std::atof(argv[++i]);
    else if (a == "--noise" && i + 1 < argc) o.noise = std::atof(argv[++i]);
    else if (a == "--qp" && i + 1 < argc) o.qp = std::atoi(argv[++i]);
    else if (a == "--peak" && i + 1 < argc) o.peak = std::atof(argv[++i]);
    else if (a == "--from" && i + 1 < argc) o.verboseFrom = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [pan] [ionly] [text] [dense] [--rates a,b] [--seconds n] [--fps n] [--text-fps n] "
                   "[--rc 0|1|2] [--profile 66|77|100] [--pan-speed s] [--noise n] [--qp n] [--peak r] [-v [--from t]] "
                   "[--dump prefix --dump-at t]\n", argv[0]);
      return 2;
    }
  }
  if (!o.pan && !o.ionly && !o.text && !o.dense) o.pan = o.ionly = o.text = o.dense = true;
  bool failed = false;
  std::printf("rate control type %d, profile %d, %d s\n", o.rc, o.profile, o.seconds);
  if (o.pan || o.ionly) {
    const int32_t pictures = o.seconds * o.fps;
    const CameraPan pan(1280, 720, pictures, o.panSpeed, o.panSpeed * 0.13, o.noise);
    auto source = [&](int32_t t) { return pan.Frame(t); };
    if (o.pan) {
      for (int32_t kbps : rates.empty() ? std::vector<int32_t>{300, 800, 1500, 2000} : rates) {
        Run r;
        r.content = "pan";
        Code(o, 1280, 720, o.fps, 300, kbps, pictures, source, &r);
        if (!r.ok) return 1;
        Print(r, o.fps);
        if (r.worstWindow > 10.0) {
          std::printf("  FAIL: a 5 s window is %.1f %% off the target\n", r.worstWindow);
          failed = true;
        }
      }
    }
    if (o.ionly) {
      for (int32_t kbps : rates.empty() ? std::vector<int32_t>{1500, 3000} : rates) {
        Run r;
        r.content = "I-only";
        Code(o, 1280, 720, o.fps, 1, kbps, pictures, source, &r);
        if (!r.ok) return 1;
        Print(r, o.fps);
        const double rate = r.bits / (static_cast<double>(r.pictures) / o.fps) / 1000.0;
        if (std::fabs(rate - kbps) > 0.15 * kbps) {
          std::printf("  FAIL: %.1f %% off the target\n", 100.0 * (rate - kbps) / kbps);
          failed = true;
        }
      }
    }
  }
  if (getenv("X_STROKES")) {
    for (int32_t kbps : {100, 200, 400}) {
      Run r; r.content = "strokes";
      Code(o, 320, 176, 30, 300, kbps, o.seconds * 30, [&](int32_t t) { return qz264e_test::MakePicture(qz264e_test::Content::kText, 320, 176, t); }, &r);
      Print(r, 30);
    }
    return 0;
  }
  if (o.text || o.dense) {
    if (!qz264e_test::HaveTextRendering()) std::printf("(no cairo: glyph-like strokes instead of text)\n");
    const TypingEditor editor(640, 360, o.textFps);
    const DenseEditor denseEditor(640, 360, o.textFps);
    qz264e_test::ReleaseTextRendering();  // the pages are rendered once
    const int32_t pictures = o.seconds * o.textFps;
    for (int32_t which = 0; which < 2; ++which) {
      if (which == 0 ? !o.text : !o.dense) continue;
      for (int32_t kbps : rates.empty() ? std::vector<int32_t>{300, 600, 1200} : rates) {
        Run r;
        r.content = which == 0 ? "text" : "dense";
        if (which == 0) {
          Code(o, 640, 360, o.textFps, 300, kbps, pictures, [&](int32_t t) { return editor.Frame(t); }, &r);
        } else {
          Code(o, 640, 360, o.textFps, 300, kbps, pictures, [&](int32_t t) { return denseEditor.Frame(t); }, &r);
        }
        if (!r.ok) return 1;
        Print(r, o.textFps);
        // What a participant reads: the first two seconds (the key picture
        // and what builds on it) and the whole run.
        const double floor = TextFloor(kbps);
        if (floor > 0 && r.psnr < floor) {
          std::printf("  FAIL: below %.0f dB\n", floor);
          failed = true;
        }
        if (floor > 0 && r.psnrStart < floor) {
          // The key picture is planned at the peak ratio's share (three
          // pictures' bits with the call's settings); --peak shows the
          // share that reaches the figure.
          std::printf("  FAIL: below %.0f dB in the first 2 s (key picture planned at %.0f pictures' bits)\n", floor,
                      o.peak);
          failed = true;
        }
      }
    }
  }
  return failed ? 1 : 0;
}
