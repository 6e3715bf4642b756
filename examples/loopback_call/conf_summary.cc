// The report step of the data-conference mode: the endpoints' records in
// the output folder become share.csv and report.txt.
#include <dirent.h>

#include <algorithm>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "examples/loopback_call/call_runner.h"
#include "examples/loopback_call/conf_endpoint.h"
#include "examples/loopback_call/conf_report.h"

namespace loopback {

namespace {

// What a viewer present throughout must reach.
constexpr double kMinDrawnShare = 0.95;
constexpr double kMinPsnrMean = 38.0;
constexpr double kMinPsnrP5 = 32.0;
constexpr double kMaxLatencyMedianMs = 250.0;
constexpr double kMaxLatencyP95Ms = 500.0;
constexpr double kMaxGapS = 1.0;
constexpr double kMaxFirstPictureS = 1.5;

std::vector<uint32_t> ViewersIn(const std::string& dir) {
  std::vector<uint32_t> users;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return users;
  while (const dirent* e = ::readdir(d)) {
    unsigned user = 0;
    char tail[8] = {};
    if (std::sscanf(e->d_name, "drawn_u%u.%4s", &user, tail) == 2 && std::string(tail) == "csv") users.push_back(user);
  }
  ::closedir(d);
  std::sort(users.begin(), users.end());
  return users;
}

}  // namespace

int RunConferenceReport(const ConfOptions& options) {
  const std::string dir = options.outDir;
  std::vector<PushedPicture> pushed;
  if (!ReadPushed(dir + "/pushed.csv", &pushed) || pushed.empty()) {
    std::fprintf(stderr, "loopback_call: %s/pushed.csv holds no pushed picture\n", dir.c_str());
    return kExitBadInput;
  }
  std::vector<SentPacket> sent;
  ReadSent(dir + "/sent.csv", &sent);
  std::map<uint32_t, std::vector<DrawnPicture>> drawn;
  std::vector<ViewerShare> judged;
  std::map<uint32_t, std::vector<ViewWindow>> windowsOf;
  const std::vector<uint32_t> viewers = ViewersIn(dir);
  for (uint32_t user : viewers) {
    std::vector<ViewWindow>& windows = windowsOf[user];
    std::vector<DrawnPicture>& pictures = drawn[user];
    if (!ReadDrawn(dir + "/drawn_u" + std::to_string(user) + ".csv", &windows, &pictures)) continue;
    judged.push_back(JudgeViewer(user, pushed, pictures, windows, sent));
  }
  const std::vector<ShareSecond> seconds = ShareSeconds(pushed, drawn, sent);
  if (!WriteShareCsv(dir + "/share.csv", seconds, viewers)) {
    std::fprintf(stderr, "loopback_call: cannot write %s/share.csv\n", dir.c_str());
    return kExitCallFailed;
  }
  std::string text = "Data conference: screen share\n";
  char line[512];
  std::snprintf(line, sizeof(line), "  pictures pushed: %zu\n", pushed.size());
  text += line;
  bool ok = !judged.empty();
  int64_t firstPush = pushed.front().us;
  for (const PushedPicture& p : pushed) firstPush = std::min(firstPush, p.us);
  for (const ViewerShare& v : judged) {
    // What the viewer could have drawn: the pictures sent while it viewed
    // when the sharer's record of them is there, else the ones pushed.
    const uint64_t could = v.encoded > 0 ? std::min(v.encoded, v.expected) : v.expected;
    const double share = could == 0 ? 0.0 : static_cast<double>(v.drawn) / static_cast<double>(could);
    // 5 % of a short view is less than one picture: a view of fewer than
    // 20 pictures may miss one.
    const uint64_t missesAllowed = could < 20 ? 1 : static_cast<uint64_t>((1.0 - kMinDrawnShare) * could);
    const bool drawnOk = could > 0 && v.drawn + missesAllowed >= could && v.outOfOrder == 0;
    const bool meanOk = v.psnrMean >= kMinPsnrMean;
    const bool p5Ok = v.psnrP5 >= kMinPsnrP5;
    const bool latencyOk = v.latencyMedianMs <= kMaxLatencyMedianMs && v.latencyP95Ms <= kMaxLatencyP95Ms;
    const bool gapOk = v.longestGapS <= kMaxGapS;
    std::snprintf(line, sizeof(line),
                  "  viewer %u: drew %llu of the %llu pictures sent while it viewed (%.1f %%; %llu pushed, black "
                  "aside), %llu out of order: %s\n"
                  "    PSNR mean %.2f dB (at least %.0f): %s; 5th percentile %.2f dB (at least %.0f): %s\n"
                  "    latency push to drawn: median %.0f ms, 95th percentile %.0f ms (at most %.0f and %.0f): %s\n"
                  "    longest gap between pictures %.2f s (at most %.1f): %s\n",
                  v.user, static_cast<unsigned long long>(v.drawn), static_cast<unsigned long long>(could),
                  100.0 * share, static_cast<unsigned long long>(v.expected),
                  static_cast<unsigned long long>(v.outOfOrder), drawnOk ? "ok" : "FAILED", v.psnrMean, kMinPsnrMean,
                  meanOk ? "ok" : "FAILED", v.psnrP5, kMinPsnrP5, p5Ok ? "ok" : "not met", v.latencyMedianMs,
                  v.latencyP95Ms, kMaxLatencyMedianMs, kMaxLatencyP95Ms, latencyOk ? "ok" : "not met",
                  v.longestGapS, kMaxGapS, gapOk ? "ok" : "FAILED");
    text += line;
    bool joinsOk = true;
    for (size_t w = 0; w < v.firstGoodAfterS.size(); ++w) {
      // A window opened before the share began is timed from its first push.
      const double late = std::max(0.0, static_cast<double>(firstPush - windowsOf[v.user][w].fromUs) / 1e6);
      const double after = v.firstGoodAfterS[w] < 0 ? -1.0 : v.firstGoodAfterS[w] - late;
      const bool joinOk = after >= 0.0 && after <= kMaxFirstPictureS;
      joinsOk = joinsOk && joinOk;
      std::snprintf(line, sizeof(line), "    view %zu: first picture at 32 dB %.2f s after it could (at most %.1f): %s\n",
                    w + 1, after, kMaxFirstPictureS, joinOk ? "ok" : "FAILED");
      text += line;
    }
    ok = ok && drawnOk && meanOk && gapOk && joinsOk;
  }
  // Each endpoint's processor time by stage, as it wrote it before ending.
  text += "  CPU per process (s):\n";
  for (uint32_t user = 1; user < 1000; ++user) {
    std::FILE* cpu = std::fopen((dir + "/cpu_u" + std::to_string(user) + ".txt").c_str(), "r");
    if (cpu == nullptr) continue;
    while (std::fgets(line, sizeof(line), cpu) != nullptr) text += std::string("    ") + line;
    std::fclose(cpu);
  }
  text += ok ? "  screen share: ok (drawn share and order, PSNR mean, gaps, first pictures)\n"
            : "  screen share: FAILED\n";
  std::FILE* f = std::fopen((dir + "/report.txt").c_str(), "w");
  if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "loopback_call: cannot write %s/report.txt\n", dir.c_str());
    return kExitCallFailed;
  }
  std::fputs(text.c_str(), stdout);
  return ok ? kExitOk : kExitCallFailed;
}

}  // namespace loopback
