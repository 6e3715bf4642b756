// How closely the screen encoder's CBR rate control holds a shared screen to
// the call's bit rate, at the share's real sizes and rates: ten seconds of a
// generated screen session (typing, a window dragged across the desktop, a
// document scrolling, a slide change, a static stretch) with a video clip
// (camera-like: a panning pattern with fresh sensor noise) playing in a
// window that moves across the screen, coded in CBR at each requested rate
// and quality set. Prints, per run, the target, the rate achieved over the
// ten seconds, the error, the mean luma PSNR of the reconstruction, the
// number of IDR pictures, and the coding speed; exits non-zero when a rate
// is off by more than 10 %. Not a timed test: scripts/screen_rate_quality.sh
// builds it in Release and runs it.
//
// Usage: screen_rate_quality [WIDTHxHEIGHT] [-v] [--sets 2,3,4] [--rates 500,1000,2000]
//                            [--seconds 10] [--fps 15]
// Default 1920x1080, set 2 only, the three rates, 10 s at 15 pictures a
// second. Runs of one quality set code side by side on three threads.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "codecs/screen_encoder/testing/screen_session.h"

namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

struct Options {
  int width = 1920;
  int height = 1080;
  int seconds = 10;
  int fps = 15;
  bool verbose = false;  // one line per picture: type, bits, QP, CU QP cap
  std::vector<uint32_t> sets{2};
  std::vector<uint32_t> rates{500, 1000, 2000};
};

struct Run {
  uint32_t set = 0;
  uint32_t kbps = 0;
  bool ok = false;
  uint64_t bits = 0;
  int pictures = 0;
  int idr = 0;
  int skipped = 0;
  double psnrSum = 0;
  int psnrCount = 0;
  double seconds = 0;  // wall time spent in the encoder
  uint64_t firstBits = 0;
};

// A video clip (camera-like) in a window a third of the screen wide that
// moves across the desktop while it plays.
void PlayClip(Yuv420* p, int t) {
  const int cw = (p->width / 3) & ~1;
  const int ch = (p->height / 3) & ~1;
  const int spanX = p->width - cw;
  const int spanY = p->height - ch;
  // Bounces between the edges: 6 samples right and 2 down per picture.
  const int px = (6 * t) % (2 * spanX);
  const int py = (2 * t) % (2 * spanY);
  const int x0 = (px < spanX ? px : 2 * spanX - px) & ~1;
  const int y0 = (py < spanY ? py : 2 * spanY - py) & ~1;
  qze_testing::Lcg rng(1000u + static_cast<uint32_t>(t));
  qze_testing::FillRect(p, x0 - 2, y0 - 16, cw + 4, ch + 18, 70, 150, 110);  // frame and title bar
  for (int y = 0; y < ch; ++y) {
    uint8_t* row = &p->y[static_cast<size_t>(y0 + y) * p->width + x0];
    for (int x = 0; x < cw; ++x) {
      const double fx = x + 1.75 * t;
      const double fy = y + 0.5 * t;
      const double v = 128 + 60 * std::sin(fx / 17.0) * std::cos(fy / 23.0) + 0.15 * fx / 4 - 0.1 * fy / 4;
      const int q = static_cast<int>(v) + static_cast<int>(rng.Next() % 11) - 5;
      row[x] = static_cast<uint8_t>(q < 0 ? 0 : (q > 255 ? 255 : q));
    }
  }
  for (int y = 0; y < ch / 2; ++y) {
    for (int x = 0; x < cw / 2; ++x) {
      const size_t c = static_cast<size_t>(y0 / 2 + y) * (p->width / 2) + x0 / 2 + x;
      p->u[c] = static_cast<uint8_t>(128 + 30 * std::sin((2 * x + 1.75 * t) / 29.0));
      p->v[c] = static_cast<uint8_t>(120 + 20 * std::cos((2 * y + 0.5 * t) / 31.0));
    }
  }
}

Run CodeSession(const Options& o, uint32_t set, uint32_t kbps) {
  Run run;
  run.set = set;
  run.kbps = kbps;
  EncoderDriver d;
  QZE_CreateParams p = EncoderDriver::Defaults(o.width, o.height);
  p.rcParam.rcMode = QZE_RC_CBR;
  p.qualitySet = set;
  p.fpsNum = static_cast<uint32_t>(o.fps);
  p.disableSimd = 0;
  p.logLevel = 0;
  if (d.Open(p) != 0) return run;
  ControlParams c = EncoderDriver::Control(o.width, o.height);
  c.bitRate = kbps;
  c.frameRateArg = static_cast<uint32_t>(o.fps);
  if (QZE_Control(d.handle(), &c) != 0) return run;
  const int pictures = o.seconds * o.fps;
  const qze_testing::ScreenSession session(o.width, o.height, pictures);
  for (int i = 0; i < pictures; ++i) {
    Yuv420 pic = session.Picture(i);
    PlayClip(&pic, i);
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t rc = d.Encode(pic);
    run.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) return run;
    const qze_testing::CodedPicture& out = d.pictures.back();
    if (d.pictures.size() == static_cast<size_t>(i + 1) && out.frameType != QZE_FRAME_SKIPPED &&
        out.recon.y.size() == pic.y.size()) {
      run.psnrSum += qze_testing::Psnr(pic.y, out.recon.y);
      ++run.psnrCount;
    }
    if (o.verbose && d.pictures.size() == static_cast<size_t>(i + 1)) {
      const qze::Qz265EncoderObject* core = QZE_CoreForTesting(d.handle());
      const int qp = core != nullptr && core->parcHandle != nullptr && core->parcHandle->rateControl != nullptr
                         ? core->parcHandle->rateControl->prevFrameQp
                         : -1;
      // The CU QP cap of the picture: blocks are coded at most at this QP
      // whatever the picture's QP.
      const int cap = core != nullptr && core->frameEncCtxArray != nullptr
                          ? core->frameEncCtxArray[0].qpInfo.maxCuQp
                          : -1;
      std::printf("  set %u %u kbit/s picture %3d type %u bits %8zu QP %d cap %d\n", set, kbps, i, out.frameType,
                  8 * out.bytes.size(), qp, cap);
    }
    // Keep only the sizes: ten seconds of 1080p reconstructions do not fit.
    for (auto& cp : d.pictures) {
      if (!cp.recon.y.empty()) cp.recon = Yuv420();
    }
  }
  for (size_t i = 0; i < d.pictures.size(); ++i) {
    const auto& cp = d.pictures[i];
    run.bits += 8 * cp.bytes.size();
    if (i == 0) run.firstBits = 8 * cp.bytes.size();
    run.idr += cp.frameType == QZE_FRAME_IDR ? 1 : 0;
    run.skipped += cp.frameType == QZE_FRAME_SKIPPED ? 1 : 0;
  }
  run.pictures = static_cast<int>(d.pictures.size());
  run.ok = run.pictures == pictures;
  return run;
}

std::vector<uint32_t> ParseList(const char* s) {
  std::vector<uint32_t> v;
  while (*s != '\0') {
    char* end = nullptr;
    const unsigned long x = std::strtoul(s, &end, 10);
    if (end == s) break;
    v.push_back(static_cast<uint32_t>(x));
    s = *end == ',' ? end + 1 : end;
  }
  return v;
}

bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sets" && i + 1 < argc) {
      o->sets = ParseList(argv[++i]);
    } else if (a == "--rates" && i + 1 < argc) {
      o->rates = ParseList(argv[++i]);
    } else if (a == "--seconds" && i + 1 < argc) {
      o->seconds = std::atoi(argv[++i]);
    } else if (a == "--fps" && i + 1 < argc) {
      o->fps = std::atoi(argv[++i]);
    } else if (a == "-v") {
      o->verbose = true;
    } else if (std::sscanf(a.c_str(), "%dx%d", &o->width, &o->height) != 2) {
      return false;
    }
  }
  return o->width >= 80 && o->height >= 80 && o->seconds > 0 && o->fps > 0 && !o->sets.empty() &&
         !o->rates.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) {
    std::fprintf(stderr, "usage: %s [WxH] [--sets 2,3,4] [--rates 500,1000,2000] [--seconds N] [--fps N]\n",
                 argv[0]);
    return 2;
  }
  std::printf("screen session %dx%d, %d fps, %d s, CBR (wall figures indicative: shared machine)\n", o.width,
              o.height, o.fps, o.seconds);
  std::printf("%-4s %8s %10s %8s %8s %9s %4s %5s %8s\n", "set", "target", "achieved", "error", "PSNR-Y",
              "first kb", "IDR", "skip", "enc fps");
  bool allWithin = true;
  for (uint32_t set : o.sets) {
    std::vector<Run> runs(o.rates.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < o.rates.size(); ++k) {
      threads.emplace_back([&runs, &o, set, k]() { runs[k] = CodeSession(o, set, o.rates[k]); });
    }
    for (std::thread& t : threads) t.join();
    for (const Run& r : runs) {
      if (!r.ok) {
        std::printf("%-4u %8u   encoder failed after %d pictures\n", r.set, r.kbps, r.pictures);
        allWithin = false;
        continue;
      }
      const double kbps = static_cast<double>(r.bits) / o.seconds / 1000.0;
      const double err = 100.0 * (kbps - r.kbps) / r.kbps;
      const bool within = std::fabs(err) <= 10.0;
      allWithin = allWithin && within;
      std::printf("%-4u %8u %10.1f %+7.1f%% %8.2f %9.1f %4d %5d %8.2f%s\n", r.set, r.kbps, kbps, err,
                  r.psnrCount > 0 ? r.psnrSum / r.psnrCount : 0.0, r.firstBits / 1000.0, r.idr, r.skipped,
                  r.seconds > 0 ? r.pictures / r.seconds : 0.0, within ? "" : "   OFF BY MORE THAN 10 %");
    }
  }
  return allWithin ? 0 : 1;
}
