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
// Of the pictures a viewer drew, those that must show the sharer's cursor
// where the sharer reported it.
constexpr double kMinCursorShare = 0.9;
// Before and after a viewer is killed: how long each span lasts, and the
// least share of the drawn (and sent) rate before that must go on after.
constexpr int64_t kKillSpanUs = 3000000;
constexpr double kMinRateKept = 0.9;

// The "name microseconds" lines of a record (the monotonic clock of the
// endpoints' records); an unreadable file gives none.
std::map<std::string, int64_t> ReadTimes(const std::string& path) {
  std::map<std::string, int64_t> times;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return times;
  char name[32];
  long long us = 0;
  while (std::fscanf(f, "%31s %lld", name, &us) == 2) times.emplace(name, us);
  std::fclose(f);
  return times;
}

// The times of the run's events in OUT/scenario.txt; 0 for an event that
// did not happen.
struct ScenarioTimes {
  int64_t killedUs = 0;
  int64_t damageFromUs = 0, damageToUs = 0;
};

ScenarioTimes ReadScenario(const std::string& path) {
  std::map<std::string, int64_t> times = ReadTimes(path);
  ScenarioTimes t;
  t.killedUs = times["killed_us"];
  t.damageFromUs = times["damage_from_us"];
  t.damageToUs = times["damage_to_us"];
  return t;
}

// What the viewer could have drawn (the pictures sent while it viewed when
// the sharer's record of them is there, else the ones pushed), and whether
// it drew enough of them, in order. 5 % of a short view is less than one
// picture: a view of fewer than 20 pictures may miss one.
struct DrawnShare {
  uint64_t could = 0;
  double share = 0.0;
  bool ok = false;
};
DrawnShare DrawnShareOf(const ViewerShare& v) {
  DrawnShare d;
  d.could = v.encoded > 0 ? std::min(v.encoded, v.expected) : v.expected;
  // A picture drawn was surely sent, whenever its packets went out.
  d.could = std::max(d.could, v.drawn);
  d.share = d.could == 0 ? 0.0 : static_cast<double>(v.drawn) / static_cast<double>(d.could);
  const uint64_t missesAllowed = d.could < 20 ? 1 : static_cast<uint64_t>((1.0 - kMinDrawnShare) * d.could);
  d.ok = d.could > 0 && v.drawn + missesAllowed >= d.could && v.outOfOrder == 0;
  return d;
}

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

// When the sharer annotated its share (OUT/anno_u<user>.txt of the sharer:
// "began_us" and "ended_us"); false when it did not.
bool SharerAnnotated(const std::string& dir, int64_t* fromUs, int64_t* toUs) {
  for (uint32_t user = 1; user < 1000; ++user) {
    std::map<std::string, int64_t> times = ReadTimes(dir + "/anno_u" + std::to_string(user) + ".txt");
    *fromUs = times["began_us"];
    *toUs = times["ended_us"];
    if (*fromUs > 0 && *toUs >= *fromUs) return true;
  }
  return false;
}

}  // namespace

int RunConferenceReport(const ConfOptions& options) {
  const std::string dir = options.outDir;
  std::vector<PushedPicture> pushed;
  if (!ReadPushed(dir + "/pushed.csv", &pushed) || pushed.empty()) {
    std::fprintf(stderr, "loopback_call: %s/pushed.csv holds no pushed picture\n", dir.c_str());
    return kExitBadInput;
  }
  // The share pauses while its sharer annotates: the pictures pushed then
  // are left out, as the black ones may be.
  int64_t pausedFrom = 0, pausedTo = 0;
  if (SharerAnnotated(dir, &pausedFrom, &pausedTo)) {
    for (PushedPicture& p : pushed) p.black = p.black || (p.us >= pausedFrom && p.us <= pausedTo);
  }
  std::vector<SentPacket> sent;
  ReadSent(dir + "/sent.csv", &sent);
  std::map<uint32_t, int64_t> pushUs;
  for (const PushedPicture& p : pushed) pushUs[p.frame] = p.us;
  std::map<uint32_t, ViewerShare> shareOf;
  std::map<uint32_t, std::vector<DrawnPicture>> drawn;
  std::vector<ViewerShare> judged;
  std::map<uint32_t, std::vector<ViewWindow>> windowsOf;
  const std::vector<uint32_t> viewers = ViewersIn(dir);
  for (uint32_t user : viewers) {
    std::vector<ViewWindow>& windows = windowsOf[user];
    std::vector<DrawnPicture>& pictures = drawn[user];
    if (!ReadDrawn(dir + "/drawn_u" + std::to_string(user) + ".csv", &windows, &pictures)) continue;
    judged.push_back(JudgeViewer(user, pushed, pictures, windows, sent));
    // The drawn share counts each view from the push of the first picture
    // it drew (the first key picture it got): how soon that came is the
    // first-picture check's.
    std::vector<ViewWindow> fromFirst = windows;
    for (ViewWindow& w : fromFirst) {
      for (const DrawnPicture& d : pictures) {
        if (d.us < w.fromUs || d.us > w.toUs || pushUs.count(d.frame) == 0) continue;
        w.fromUs = std::max(w.fromUs, pushUs[d.frame]);
        break;
      }
    }
    shareOf[user] = JudgeViewer(user, pushed, pictures, fromFirst, sent);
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
  text += "  (a pushed picture counts as sent when a picture went out from its push until half an interval after "
          "the next one;\n   a view counts from the push of the first picture it drew; black pictures and those "
          "pushed while\n   the sharer annotated, when its share pauses, aside)\n";
  bool ok = !judged.empty();
  int64_t firstPush = pushed.front().us;
  for (const PushedPicture& p : pushed) firstPush = std::min(firstPush, p.us);
  std::map<uint32_t, std::vector<ViewWindow>> drawingOf;
  for (const ViewerShare& v : judged) {
    const DrawnShare drawnShare = DrawnShareOf(shareOf[v.user]);
    const uint64_t could = drawnShare.could;
    const double share = drawnShare.share;
    const bool drawnOk = drawnShare.ok;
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
                  v.user, static_cast<unsigned long long>(shareOf[v.user].drawn), static_cast<unsigned long long>(could),
                  100.0 * share, static_cast<unsigned long long>(shareOf[v.user].expected),
                  static_cast<unsigned long long>(v.outOfOrder), drawnOk ? "ok" : "FAILED", v.psnrMean, kMinPsnrMean,
                  meanOk ? "ok" : "FAILED", v.psnrP5, kMinPsnrP5, p5Ok ? "ok" : "FAILED", v.latencyMedianMs,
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
    // The sharer's cursor: a view's first pictures may come before its
    // first position.
    const CursorShare cursor = JudgeCursor(drawn[v.user], windowsOf[v.user]);
    bool cursorOk = true;
    if (cursor.judged > 0 || cursor.longestWaitS < 0.0) {
      const double found =
          cursor.judged == 0 ? 0.0 : static_cast<double>(cursor.found) / static_cast<double>(cursor.judged);
      const bool waitOk = cursor.longestWaitS >= 0.0 && cursor.longestWaitS <= kMaxFirstPictureS;
      cursorOk = found >= kMinCursorShare && waitOk;
      std::snprintf(line, sizeof(line),
                    "    the sharer's cursor drawn where the sharer reported it in %llu of %llu pictures (%.1f %%, at "
                    "least %.0f %%),\n      first %.2f s after a view's first picture (at most %.1f): %s; the "
                    "report drawn was that of a picture\n      a median %+.1f pictures after the one it is drawn over\n",
                    static_cast<unsigned long long>(cursor.found), static_cast<unsigned long long>(cursor.judged),
                    100.0 * found, 100.0 * kMinCursorShare, cursor.longestWaitS, kMaxFirstPictureS,
                    cursorOk ? "ok" : "FAILED", cursor.medianLag);
      text += line;
    }
    ok = ok && drawnOk && meanOk && p5Ok && gapOk && joinsOk && cursorOk;
    // From its first good picture on: a span's figures judge a viewer that
    // is drawing, not one still waiting for its first key picture.
    std::vector<ViewWindow>& drawing = drawingOf[v.user];
    drawing = windowsOf[v.user];
    for (size_t w = 0; w < drawing.size() && w < v.firstGoodAfterS.size(); ++w) {
      if (v.firstGoodAfterS[w] > 0.0) drawing[w].fromUs += static_cast<int64_t>(v.firstGoodAfterS[w] * 1e6);
    }
  }
  const ScenarioTimes times = ReadScenario(dir + "/scenario.txt");
  // While the relay sent damaged frames: the share as above (drawn share and
  // PSNR mean must hold; the latency, which depends on the machine's load,
  // is reported).
  if (times.damageToUs > times.damageFromUs) {
    std::snprintf(line, sizeof(line), "  while the relay sent damaged frames (%.1f s to %.1f s of the share):\n",
                  static_cast<double>(times.damageFromUs - firstPush) / 1e6,
                  static_cast<double>(times.damageToUs - firstPush) / 1e6);
    text += line;
    bool anyViewer = false;
    for (uint32_t user : viewers) {
      const ViewerShare v = JudgeViewerBetween(user, pushed, drawn[user], drawingOf[user], sent, times.damageFromUs,
                                               times.damageToUs + 1);
      if (v.expected == 0) continue;
      anyViewer = true;
      const DrawnShare d = DrawnShareOf(v);
      const bool meanOk = v.psnrMean >= kMinPsnrMean;
      const bool latencyOk = v.latencyMedianMs <= kMaxLatencyMedianMs && v.latencyP95Ms <= kMaxLatencyP95Ms;
      std::snprintf(line, sizeof(line),
                    "    viewer %u: drew %llu of %llu (%.1f %%), %llu out of order; PSNR mean %.2f dB: %s; latency "
                    "median %.0f ms, 95th percentile %.0f ms: %s\n",
                    user, static_cast<unsigned long long>(v.drawn), static_cast<unsigned long long>(d.could),
                    100.0 * d.share, static_cast<unsigned long long>(v.outOfOrder), v.psnrMean,
                    d.ok && meanOk ? "ok" : "FAILED", v.latencyMedianMs, v.latencyP95Ms, latencyOk ? "ok" : "not met");
      text += line;
      ok = ok && d.ok && meanOk;
    }
    if (!anyViewer) text += "    no viewer whose record remains viewed then\n";
  }
  // After a viewer was killed: the others draw on at the rate they drew
  // before, and the sharer sends on at its rate (both as shares of what was
  // pushed, black pictures aside), each over the spans just before and just
  // after the kill.
  if (times.killedUs > 0) {
    const int64_t kill = times.killedUs;
    text += "  after the kill of a viewer (before and after, " + std::to_string(kKillSpanUs / 1000000) + " s each):\n";
    auto kept = [](const ViewerShare& before, const ViewerShare& after, double* was, double* is) {
      const DrawnShare b = DrawnShareOf(before), a = DrawnShareOf(after);
      *was = b.share;
      *is = a.share;
      // A short span may miss one picture more than the one before.
      const double slack = a.could == 0 ? 0.0 : 1.0 / static_cast<double>(a.could);
      return a.could > 0 && a.share + slack >= kMinRateKept * b.share;
    };
    for (uint32_t user : viewers) {
      const ViewerShare before =
          JudgeViewerBetween(user, pushed, drawn[user], drawingOf[user], sent, kill - kKillSpanUs, kill);
      const ViewerShare after =
          JudgeViewerBetween(user, pushed, drawn[user], drawingOf[user], sent, kill, kill + kKillSpanUs);
      if (before.expected == 0 || after.expected == 0) continue;
      double was = 0.0, is = 0.0;
      const bool keptOk = kept(before, after, &was, &is);
      std::snprintf(line, sizeof(line),
                    "    viewer %u drew %.0f %% of the pictures before and %.0f %% after (at least %.0f %% of "
                    "before): %s\n",
                    user, 100.0 * was, 100.0 * is, 100.0 * kMinRateKept, keptOk ? "ok" : "FAILED");
      text += line;
      ok = ok && keptOk;
    }
    // The sharer's own pictures: those it sent for each one pushed, the
    // pictures it may leave out (black ones, or while it annotates) and the
    // half second after each aside.
    std::vector<int64_t> blackUs;
    for (const PushedPicture& p : pushed) {
      if (p.black) blackUs.push_back(p.us);
    }
    auto outsideBlack = [&](int64_t us) {
      auto after = std::upper_bound(blackUs.begin(), blackUs.end(), us);
      return after == blackUs.begin() || us > *(after - 1) + 500000;
    };
    const std::vector<bool> wentOut = SentPictures(pushed, sent);
    auto sentPerPushed = [&](int64_t from, int64_t to) {
      double n = 0, m = 0;
      for (size_t i = 0; i < pushed.size(); ++i) {
        if (pushed[i].us < from || pushed[i].us >= to || !outsideBlack(pushed[i].us)) continue;
        ++n;
        m += wentOut[i] ? 1 : 0;
      }
      return n == 0 ? 0.0 : m / n;
    };
    // The share stops with the last push: what was pushed in its last half
    // second may never go out.
    const int64_t afterEnd = std::min(kill + kKillSpanUs, pushed.back().us - 500000);
    const double was = sentPerPushed(kill - kKillSpanUs, kill), is = sentPerPushed(kill, afterEnd);
    // A short span may miss one picture more than the one before.
    double pushedAfter = 0;
    for (const PushedPicture& p : pushed) pushedAfter += p.us >= kill && p.us < afterEnd && outsideBlack(p.us);
    const double slack = pushedAfter == 0 ? 0.0 : 1.0 / pushedAfter;
    const bool sharerOk = was > 0.0 && is + slack >= kMinRateKept * was;
    std::snprintf(line, sizeof(line),
                  "    the sharer sent %.0f %% of the pictures pushed before and %.0f %% after (at least %.0f %% of "
                  "before): %s\n",
                  100.0 * was, 100.0 * is, 100.0 * kMinRateKept, sharerOk ? "ok" : "FAILED");
    text += line;
    ok = ok && sharerOk;
  }
  // Each endpoint's processor time by stage, as it wrote it before ending.
  text += "  CPU per process (s):\n";
  for (uint32_t user = 1; user < 1000; ++user) {
    std::FILE* cpu = std::fopen((dir + "/cpu_u" + std::to_string(user) + ".txt").c_str(), "r");
    if (cpu == nullptr) continue;
    while (std::fgets(line, sizeof(line), cpu) != nullptr) text += std::string("    ") + line;
    std::fclose(cpu);
  }
  text += ok ? "  screen share: ok (drawn share and order, PSNR mean and 5th percentile, gaps, first pictures, "
                 "the sharer's cursor, under damage, after a kill)\n"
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
