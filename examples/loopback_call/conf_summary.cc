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
  std::map<uint32_t, std::vector<DrawnPicture>> drawn;
  std::vector<ViewerShare> judged;
  const std::vector<uint32_t> viewers = ViewersIn(dir);
  for (uint32_t user : viewers) {
    int64_t from = 0, to = 0;
    std::vector<DrawnPicture>& pictures = drawn[user];
    if (!ReadDrawn(dir + "/drawn_u" + std::to_string(user) + ".csv", &from, &to, &pictures)) continue;
    judged.push_back(JudgeViewer(user, pushed, pictures, from, to));
  }
  const std::vector<ShareSecond> seconds = ShareSeconds(pushed, drawn);
  if (!WriteShareCsv(dir + "/share.csv", seconds, viewers)) {
    std::fprintf(stderr, "loopback_call: cannot write %s/share.csv\n", dir.c_str());
    return kExitCallFailed;
  }
  std::string text = "Data conference: screen share\n";
  char line[512];
  std::snprintf(line, sizeof(line), "  pictures pushed: %zu\n", pushed.size());
  text += line;
  bool ok = !judged.empty();
  for (const ViewerShare& v : judged) {
    const double share = v.expected == 0 ? 0.0 : static_cast<double>(v.drawn) / static_cast<double>(v.expected);
    const bool drawnOk = share >= kMinDrawnShare && v.outOfOrder == 0;
    const bool psnrOk = v.psnrMean >= kMinPsnrMean && v.psnrP5 >= kMinPsnrP5;
    const bool latencyOk = v.latencyMedianMs <= kMaxLatencyMedianMs && v.latencyP95Ms <= kMaxLatencyP95Ms;
    std::snprintf(line, sizeof(line),
                  "  viewer %u: drew %llu of %llu pictures (%.1f %%), %llu out of order: %s\n"
                  "    PSNR mean %.2f dB, 5th percentile %.2f dB: %s\n"
                  "    latency push to drawn median %.0f ms, 95th percentile %.0f ms: %s\n"
                  "    first picture at 32 dB %.2f s after it started viewing; longest gap %.2f s\n",
                  v.user, static_cast<unsigned long long>(v.drawn), static_cast<unsigned long long>(v.expected),
                  100.0 * share, static_cast<unsigned long long>(v.outOfOrder), drawnOk ? "ok" : "FAILED",
                  v.psnrMean, v.psnrP5, psnrOk ? "ok" : "FAILED", v.latencyMedianMs, v.latencyP95Ms,
                  latencyOk ? "ok" : "not met", v.firstGoodAfterS, v.longestGapS);
    text += line;
    ok = ok && drawnOk && psnrOk;
  }
  text += ok ? "  screen share: ok\n" : "  screen share: FAILED\n";
  std::FILE* f = std::fopen((dir + "/report.txt").c_str(), "w");
  if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "loopback_call: cannot write %s/report.txt\n", dir.c_str());
    return kExitCallFailed;
  }
  std::fputs(text.c_str(), stdout);
  return ok ? kExitOk : kExitCallFailed;
}

}  // namespace loopback
