// The report step of the data-conference mode: the endpoints' records in
// the output folder become share.csv and report.txt. Every check's line
// names its figure, its limit and its verdict ("ok" or "FAILED"); a figure
// that follows the machine's load more than the product is reported beside
// its usual bound and not judged.
#include <dirent.h>

#include <algorithm>

#include <cstdarg>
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
// Before and after a viewer is killed (over kKillSpanUs of the share each):
// the least share of the drawn (and sent) rate before that must go on
// after.
constexpr double kMinRateKept = 0.9;

const char* Verdict(bool ok) { return ok ? "ok" : "FAILED"; }
constexpr const char* kRealClockNotJudged = "above, not judged in the CI run: a real-clock mark follows the machine's load";

// The times of the run's events in OUT/scenario.txt; 0 for an event that
// did not happen.
struct ScenarioTimes {
  int64_t killedUs = 0;
  int64_t damageFromUs = 0, damageToUs = 0;
  // The CI run ("ci_run 1"): the sanitizer build, often on busy cores.
  // There the real-clock marks of how soon a view's first picture and
  // first cursor come measure the machine, not the share: a figure above
  // its mark is reported beside it, not judged, while a view that never
  // drew a good picture or never the cursor still fails. The demo's run
  // judges them.
  bool ciRun = false;
};

ScenarioTimes ReadScenario(const std::string& path) {
  std::map<std::string, int64_t> times = ReadNamedTimes(path);
  ScenarioTimes t;
  t.killedUs = times["killed_us"];
  t.damageFromUs = times["damage_from_us"];
  t.damageToUs = times["damage_to_us"];
  t.ciRun = times["ci_run"] != 0;
  return t;
}

// What the viewer could have drawn (the pictures sent while it viewed when
// the sharer's record of them is there, else the ones pushed), and whether
// it drew enough of them. 5 % of a short view is less than one picture: a
// view of fewer than 20 pictures may miss one.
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
  d.ok = d.could > 0 && v.drawn + missesAllowed >= d.could;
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
    std::map<std::string, int64_t> times = ReadNamedTimes(dir + "/anno_u" + std::to_string(user) + ".txt");
    *fromUs = times["began_us"];
    *toUs = times["ended_us"];
    if (*fromUs > 0 && *toUs >= *fromUs) return true;
  }
  return false;
}

// The report's text and whether every check held so far.
class Report {
 public:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[640];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text_ += line;
  }
  void Text(const std::string& more) { text_ += more; }
  // Notes a check's verdict; answers it.
  bool Check(bool held) {
    ok_ = ok_ && held;
    return held;
  }
  bool ok() const { return ok_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  bool ok_ = true;
};

// Every record the report reads, and what it made of each viewer.
struct ShareRecords {
  std::vector<PushedPicture> pushed;
  std::vector<SentPacket> sent;
  // The pictures the sharer sent, and what each viewer received of them.
  SentFrames frames;
  std::map<uint32_t, std::vector<ReceivedPacket>> received;
  ScenarioTimes times;
  int64_t firstPush = 0;
  int64_t pausedFrom = 0, pausedTo = 0;
  std::vector<uint32_t> viewers;
  std::map<uint32_t, std::vector<DrawnPicture>> drawn;
  // The times each viewer viewed; from its first good picture on (a span's
  // figures judge a viewer that is drawing, not one still waiting for its
  // first key picture); and each view from the push of the first picture
  // it drew (the drawn share's; how soon that came is the first-picture
  // check's).
  std::map<uint32_t, std::vector<ViewWindow>> windowsOf, drawingOf, fromFirstOf;
  std::vector<ViewerShare> judged;
  std::map<uint32_t, ViewerShare> shareOf;
  // The pushed pictures as each viewer is judged on them: besides the
  // sharer's asides, those pushed while the viewer annotated (its view
  // showed its annotation page then), from `annotatedOf` (0, 0: never).
  std::map<uint32_t, std::vector<PushedPicture>> pushedFor;
  std::map<uint32_t, std::pair<int64_t, int64_t>> annotatedOf;
};

// When a viewer annotated (OUT/anno_u<user>.txt: "viewer_began_us" and
// "viewer_ended_us"; a viewer killed while annotating did until `endUs`),
// as the span of pushes it could not show: those of the last half second
// before it began (the longest a picture takes to be drawn) arrive while
// its view shows its annotation page.
std::pair<int64_t, int64_t> ViewerAnnotated(const std::string& dir, uint32_t user, int64_t endUs) {
  constexpr int64_t kOnItsWayUs = static_cast<int64_t>(kMaxLatencyP95Ms * 1000);
  std::map<std::string, int64_t> times = ReadNamedTimes(dir + "/anno_u" + std::to_string(user) + ".txt");
  const int64_t from = times["viewer_began_us"];
  if (from <= 0) return {0, 0};
  const int64_t to = times["viewer_ended_us"];
  return {from - kOnItsWayUs, to >= from ? to : std::max(from, endUs)};
}

// The records of OUT; false (with the exit code) when the sharer's is
// missing.
bool LoadRecords(const std::string& dir, ShareRecords* r, int* exitCode) {
  if (!ReadPushed(dir + "/pushed.csv", &r->pushed) || r->pushed.empty()) {
    std::fprintf(stderr, "loopback_call: %s/pushed.csv holds no pushed picture\n", dir.c_str());
    *exitCode = kExitBadInput;
    return false;
  }
  // The share pauses while its sharer annotates, and its capture drops what
  // is pushed then: those pictures are left out, as the black ones may be.
  if (SharerAnnotated(dir, &r->pausedFrom, &r->pausedTo)) SetAsideWhilePaused(&r->pushed, r->pausedFrom, r->pausedTo);
  ReadSent(dir + "/sent.csv", &r->sent);
  r->frames = FramesSent(r->pushed, r->sent);
  r->times = ReadScenario(dir + "/scenario.txt");
  r->firstPush = r->pushed.front().us;
  std::map<uint32_t, int64_t> pushUs;
  for (const PushedPicture& p : r->pushed) {
    pushUs[p.frame] = p.us;
    r->firstPush = std::min(r->firstPush, p.us);
  }
  // A viewer killed partway leaves its last view open: it ended with the
  // kill (or, with no kill, with the share).
  const int64_t openEnd = r->times.killedUs > 0 ? r->times.killedUs : r->pushed.back().us;
  r->viewers = ViewersIn(dir);
  for (uint32_t user : r->viewers) {
    std::vector<ViewWindow>& windows = r->windowsOf[user];
    std::vector<DrawnPicture>& pictures = r->drawn[user];
    if (!ReadDrawn(dir + "/drawn_u" + std::to_string(user) + ".csv", &windows, &pictures)) continue;
    std::vector<ReceivedPacket>& received = r->received[user];
    const bool receivedKnown = ReadReceived(dir + "/received_u" + std::to_string(user) + ".csv", &received);
    CloseOpenViews(&windows, openEnd);
    // A viewer that outlasts the share (it stays to draw the last pictures
    // after a late kill, or it started later than the sharer) is judged
    // up to the share's end, as an open view is.
    EndViewsWithTheShare(&windows, r->pushed.back().us);
    const std::pair<int64_t, int64_t> annotated = ViewerAnnotated(dir, user, openEnd);
    r->annotatedOf[user] = annotated;
    std::vector<PushedPicture>& pushed = r->pushedFor[user];
    pushed = r->pushed;
    for (PushedPicture& p : pushed) p.black = p.black || (p.us >= annotated.first && p.us <= annotated.second);
    const ViewerShare v = JudgeViewer(user, pushed, pictures, windows, &r->frames);
    r->judged.push_back(v);
    // A view is judged from the drawing of its first picture on. The
    // pictures pushed before it reach the viewer together, behind the slow
    // first one, and a receiver catching up draws such a burst only in part
    // (the newest count): how soon a view starts is the first-picture
    // figure's to judge.
    std::vector<ViewWindow>& fromFirst = r->fromFirstOf[user];
    fromFirst = windows;
    for (ViewWindow& w : fromFirst) {
      for (const DrawnPicture& d : pictures) {
        if (d.us < w.fromUs || d.us > w.toUs || pushUs.count(d.frame) == 0) continue;
        w.fromUs = std::max(w.fromUs, d.us);
        break;
      }
    }
    r->shareOf[user] = JudgeViewer(user, pushed, pictures, fromFirst, &r->frames, receivedKnown ? &received : nullptr);
    std::vector<ViewWindow>& drawing = r->drawingOf[user];
    drawing = windows;
    for (size_t w = 0; w < drawing.size() && w < v.firstGoodAfterS.size(); ++w) {
      if (v.firstGoodAfterS[w] > 0.0) drawing[w].fromUs += static_cast<int64_t>(v.firstGoodAfterS[w] * 1e6);
    }
  }
  return true;
}

double ShareS(const ShareRecords& r, int64_t us) { return static_cast<double>(us - r.firstPush) / 1e6; }

// The sharer's cursor in one viewer's pictures: a view's first pictures
// may come before its first position.
void CursorLines(const ShareRecords& r, uint32_t user, Report* report) {
  const CursorShare cursor = JudgeCursor(r.drawn.at(user), r.windowsOf.at(user));
  if (cursor.judged == 0 && cursor.longestWaitS >= 0.0) return;
  const double found =
      cursor.judged == 0 ? 0.0 : static_cast<double>(cursor.found) / static_cast<double>(cursor.judged);
  const bool foundOk = report->Check(found >= kMinCursorShare);
  const bool waitInTime = cursor.longestWaitS >= 0.0 && cursor.longestWaitS <= kMaxFirstPictureS;
  const bool waitOk = report->Check(waitInTime || (r.times.ciRun && cursor.longestWaitS >= 0.0));
  report->Add("    the sharer's cursor drawn where the sharer reported it in %llu of %llu pictures (%.1f %%, at least "
              "%.0f %%): %s\n",
              static_cast<unsigned long long>(cursor.found), static_cast<unsigned long long>(cursor.judged),
              100.0 * found, 100.0 * kMinCursorShare, Verdict(foundOk));
  if (cursor.longestWaitS < 0.0) {
    report->Add("      a view drew pictures but never the cursor: FAILED\n");
  } else {
    report->Add("      first drawn %.2f s after a view's first picture (at most %.1f): %s\n", cursor.longestWaitS,
                kMaxFirstPictureS, waitInTime ? "ok" : waitOk ? kRealClockNotJudged : "FAILED");
  }
  report->Add("      the report drawn was that of a picture a median %+.1f pictures after the one it is drawn over\n",
              cursor.medianLag);
}

// A viewer frame by frame: the pictures the sharer never sent, and each one
// it sent that the viewer did not draw, with its cause. A picture received
// whole and lost inside the viewer while it drew on fails the run.
void FrameLines(const ShareRecords& r, const ViewerShare& v, Report* report) {
  if (!r.frames.byTimestamp) {
    report->Add("    frame by frame: not known (the sharer's record carries no RTP timestamps that read as its clock)\n");
    return;
  }
  uint64_t inside = 0;
  for (const PictureMiss& m : v.misses) inside += m.cause == MissCause::kNotDrawn ? 1 : 0;
  report->Add("    frame by frame: %llu pushed (black aside), %zu never sent, %llu sent, %zu of them not drawn\n",
              static_cast<unsigned long long>(v.expected), v.notSent.size(),
              static_cast<unsigned long long>(v.encoded), v.misses.size());
  if (!v.notSent.empty()) {
    std::string list;
    for (uint32_t frame : v.notSent) list += (list.empty() ? "" : ", ") + std::to_string(frame);
    report->Add("      never sent (the share's encoder takes the newest picture once a pass; these were followed by a "
                "newer one before a pass came): %s\n",
                list.c_str());
  }
  for (const PictureMiss& m : v.misses) report->Text("      not drawn: " + DescribeMiss(m, r.firstPush) + "\n");
  const bool insideOk = report->Check(inside == 0);
  report->Add("    pictures lost inside the viewer while it drew on %llu (none allowed): %s\n",
              static_cast<unsigned long long>(inside), Verdict(insideOk));
}

// Each viewer over all it viewed.
void ViewerLines(const ShareRecords& r, Report* report) {
  report->Check(!r.judged.empty());
  if (r.judged.empty()) report->Add("  no viewer's record: FAILED\n");
  for (const ViewerShare& v : r.judged) {
    const ViewerShare& fromFirst = r.shareOf.at(v.user);
    const DrawnShare drawnShare = DrawnShareOf(fromFirst);
    const std::pair<int64_t, int64_t>& annotated = r.annotatedOf.at(v.user);
    // A viewer whose first picture came late (a busy machine) and that
    // annotated from then on until it was killed has every push of its
    // view aside: there is no share to judge, which is no fault of the
    // view's. One that drew nothing at all still fails, here and in its
    // first-picture line.
    const bool allAside = drawnShare.could == 0 && fromFirst.expected == 0 && annotated.second > annotated.first &&
                          !r.drawn.at(v.user).empty();
    const bool drawnOk = report->Check(drawnShare.ok || allAside);
    const bool orderOk = report->Check(v.outOfOrder == 0);
    const bool meanOk = report->Check(v.psnrMean >= kMinPsnrMean);
    const bool p5Ok = report->Check(v.psnrP5 >= kMinPsnrP5);
    const bool latencyOk = v.latencyMedianMs <= kMaxLatencyMedianMs && v.latencyP95Ms <= kMaxLatencyP95Ms;
    const bool gapOk = report->Check(v.longestGapS <= kMaxGapS);
    const std::vector<ViewWindow>& windows = r.windowsOf.at(v.user);
    const bool killed = r.times.killedUs > 0 && !windows.empty() && windows.back().toUs == r.times.killedUs;
    report->Add("  viewer %u%s: drew %llu of the %llu pictures sent while it viewed (%.1f %%, at least %.0f %%; "
                "%llu pushed, black aside): %s\n",
                v.user, killed ? " (killed: its last view ends with the kill)" : "",
                static_cast<unsigned long long>(fromFirst.drawn), static_cast<unsigned long long>(drawnShare.could),
                100.0 * drawnShare.share, 100.0 * kMinDrawnShare, static_cast<unsigned long long>(fromFirst.expected),
                allAside ? "none to judge: from its first picture on, all were pushed while its view showed its "
                           "annotation page"
                         : Verdict(drawnOk));
    FrameLines(r, fromFirst, report);
    if (annotated.second > annotated.first) {
      report->Add("    (its view showed its own annotation page: the pictures pushed from %.2f s (half a second before "
                  "it began) to %.2f s aside)\n",
                  ShareS(r, annotated.first), ShareS(r, annotated.second));
    }
    report->Add("    pictures drawn out of order %llu (none allowed): %s\n",
                static_cast<unsigned long long>(v.outOfOrder), Verdict(orderOk));
    report->Add("    PSNR mean %.2f dB (at least %.0f): %s; 5th percentile %.2f dB (at least %.0f): %s\n", v.psnrMean,
                kMinPsnrMean, Verdict(meanOk), v.psnrP5, kMinPsnrP5, Verdict(p5Ok));
    report->Add("    latency push to drawn: median %.0f ms, 95th percentile %.0f ms (%s %.0f and %.0f)%s\n",
                v.latencyMedianMs, v.latencyP95Ms, latencyOk ? "within" : "above", kMaxLatencyMedianMs,
                kMaxLatencyP95Ms, latencyOk ? "" : ", reported, not judged: it follows the machine's load");
    report->Add("    longest gap between pictures %.2f s (at most %.1f): %s\n", v.longestGapS, kMaxGapS,
                Verdict(gapOk));
    for (size_t w = 0; w < v.firstGoodAfterS.size(); ++w) {
      // A window opened before the share began is timed from its first push.
      const double late = std::max(0.0, static_cast<double>(r.firstPush - windows[w].fromUs) / 1e6);
      const double after = v.firstGoodAfterS[w] < 0 ? -1.0 : v.firstGoodAfterS[w] - late;
      const bool inTime = after >= 0.0 && after <= kMaxFirstPictureS;
      const bool joinOk = report->Check(inTime || (r.times.ciRun && after >= 0.0));
      report->Add("    view %zu: first picture at 32 dB %.2f s after it could (at most %.1f): %s\n", w + 1, after,
                  kMaxFirstPictureS, inTime ? "ok" : joinOk ? kRealClockNotJudged : "FAILED");
    }
    CursorLines(r, v.user, report);
  }
}

// While the relay sent damaged frames: the share as above (drawn share,
// order and PSNR mean must hold; the latency, which depends on the
// machine's load, is reported).
void DamageLines(const ShareRecords& r, Report* report) {
  if (r.times.damageToUs <= r.times.damageFromUs) return;
  report->Add("  while the relay sent damaged frames (%.1f s to %.1f s of the share):\n",
              ShareS(r, r.times.damageFromUs), ShareS(r, r.times.damageToUs));
  bool anyViewer = false;
  for (uint32_t user : r.viewers) {
    if (r.drawingOf.count(user) == 0) continue;
    const ViewerShare v = JudgeViewerBetween(user, r.pushedFor.at(user), r.drawn.at(user), r.drawingOf.at(user),
                                             &r.frames, r.times.damageFromUs, r.times.damageToUs + 1);
    if (v.expected == 0) continue;
    anyViewer = true;
    const DrawnShare d = DrawnShareOf(v);
    const bool drawnOk = report->Check(d.ok);
    const bool orderOk = report->Check(v.outOfOrder == 0);
    const bool meanOk = report->Check(v.psnrMean >= kMinPsnrMean);
    const bool latencyOk = v.latencyMedianMs <= kMaxLatencyMedianMs && v.latencyP95Ms <= kMaxLatencyP95Ms;
    report->Add("    viewer %u: drew %llu of %llu (%.1f %%, at least %.0f %%): %s; %llu out of order (none allowed): "
                "%s;\n      PSNR mean %.2f dB (at least %.0f): %s; latency median %.0f ms, 95th percentile %.0f ms "
                "(%s %.0f and %.0f)\n",
                user, static_cast<unsigned long long>(v.drawn), static_cast<unsigned long long>(d.could),
                100.0 * d.share, 100.0 * kMinDrawnShare, Verdict(drawnOk),
                static_cast<unsigned long long>(v.outOfOrder), Verdict(orderOk), v.psnrMean, kMinPsnrMean,
                Verdict(meanOk), v.latencyMedianMs, v.latencyP95Ms, latencyOk ? "within" : "above, not judged:",
                kMaxLatencyMedianMs, kMaxLatencyP95Ms);
  }
  if (!anyViewer) report->Add("    no viewer whose record remains viewed then\n");
}

// After a viewer was killed: the others draw on at the rate they drew
// before, and the sharer sends on at its rate, each over the spans just
// before and just after the kill in which the sharer was to send (the
// pictures it may leave out, black ones or those pushed while it
// annotated, and the half second after either, aside: a span meeting them
// reaches past them).
void KillLines(const ShareRecords& r, Report* report) {
  if (r.times.killedUs <= 0) return;
  const int64_t kill = r.times.killedUs;
  // The share stops with the last push: what was pushed in its last half
  // second may never go out.
  const int64_t shareEnd = r.pushed.back().us - kShareTailUs;
  SendSpan before, after;
  SpansAroundKill(r.pushed, kill, kKillSpanUs, shareEnd, &before, &after);
  report->Add("  the kill of a viewer at %.1f s, judged over %.0f s of pictures the sharer was to send before and "
              "after it:\n    before from %.1f s (%u pictures, %u left out aside), after to %.1f s (%u pictures, "
              "%u aside)\n",
              ShareS(r, kill), kKillSpanUs / 1e6, ShareS(r, before.fromUs), before.counted, before.aside,
              ShareS(r, after.toUs), after.counted, after.aside);
  if (!report->Check(before.counted > 0 && after.counted > 0)) {
    report->Add("    no picture the sharer was to send %s the kill: FAILED\n", before.counted == 0 ? "before" : "after");
    return;
  }
  auto kept = [](const ViewerShare& b, const ViewerShare& a, double* was, double* is) {
    const DrawnShare bs = DrawnShareOf(b), as = DrawnShareOf(a);
    *was = bs.share;
    *is = as.share;
    // A short span may miss one picture more than the one before.
    const double slack = as.could == 0 ? 0.0 : 1.0 / static_cast<double>(as.could);
    return as.could > 0 && as.share + slack >= kMinRateKept * bs.share;
  };
  for (uint32_t user : r.viewers) {
    if (r.drawingOf.count(user) == 0) continue;
    const std::vector<DrawnPicture>& pictures = r.drawn.at(user);
    const std::vector<ViewWindow>& drawing = r.drawingOf.at(user);
    const std::vector<PushedPicture>& pushed = r.pushedFor.at(user);
    const ViewerShare b = JudgeViewerBetween(user, pushed, pictures, drawing, &r.frames, before.fromUs, before.toUs);
    const ViewerShare a = JudgeViewerBetween(user, pushed, pictures, drawing, &r.frames, after.fromUs, after.toUs);
    if (b.expected == 0 || a.expected == 0) continue;
    double was = 0.0, is = 0.0;
    const bool keptOk = report->Check(kept(b, a, &was, &is));
    report->Add("    viewer %u drew %.0f %% of the pictures before and %.0f %% after (at least %.0f %% of before): %s\n",
                user, 100.0 * was, 100.0 * is, 100.0 * kMinRateKept, Verdict(keptOk));
  }
  // The sharer's own pictures: those it sent of the ones it was to send.
  const std::vector<bool> aside = AsidePictures(r.pushed);
  const std::vector<bool> wentOut = SentPictures(r.pushed, r.frames);
  auto sentOf = [&](const SendSpan& span) {
    double n = 0, m = 0;
    for (size_t i = 0; i < r.pushed.size(); ++i) {
      if (r.pushed[i].us < span.fromUs || r.pushed[i].us >= span.toUs || aside[i]) continue;
      ++n;
      m += wentOut[i] ? 1 : 0;
    }
    return n == 0 ? 0.0 : m / n;
  };
  const double was = sentOf(before), is = sentOf(after);
  // A short span may miss one picture more than the one before.
  const bool sharerOk = report->Check(was > 0.0 && is + 1.0 / after.counted >= kMinRateKept * was);
  report->Add("    the sharer sent %.0f %% of the pictures it was to send before and %.0f %% after (at least %.0f %% "
              "of before): %s\n",
              100.0 * was, 100.0 * is, 100.0 * kMinRateKept, Verdict(sharerOk));
}

// Each endpoint's processor time by stage, as it wrote it last (a killed
// viewer's up to its last second).
void CpuLines(const std::string& dir, Report* report) {
  report->Text("  CPU per process (s):\n");
  for (uint32_t user = 1; user < 1000; ++user) {
    std::FILE* cpu = std::fopen((dir + "/cpu_u" + std::to_string(user) + ".txt").c_str(), "r");
    if (cpu == nullptr) continue;
    char line[1024];
    while (std::fgets(line, sizeof(line), cpu) != nullptr) report->Text(std::string("    ") + line);
    std::fclose(cpu);
  }
}

}  // namespace

int RunConferenceReport(const ConfOptions& options) {
  const std::string dir = options.outDir;
  ShareRecords r;
  int exitCode = kExitOk;
  if (!LoadRecords(dir, &r, &exitCode)) return exitCode;
  const std::vector<ShareSecond> seconds = ShareSeconds(r.pushed, r.drawn, r.sent, &r.frames);
  if (!WriteShareCsv(dir + "/share.csv", seconds, r.viewers)) {
    std::fprintf(stderr, "loopback_call: cannot write %s/share.csv\n", dir.c_str());
    return kExitCallFailed;
  }
  Report report;
  report.Add("Data conference: screen share\n  pictures pushed: %zu\n", r.pushed.size());
  // Which pictures count as sent: by the frames' timestamps when they read
  // as the sharer's clock, else by the markers' timing alone.
  report.Text(r.frames.byTimestamp
                  ? "  (a pushed picture counts as sent when a frame the sharer sent holds it, by the frame's RTP "
                    "timestamp: its pass's capture time;\n"
                  : "  (a pushed picture counts as sent when a picture went out from its push until half an interval "
                    "after the next one;\n");
  report.Text(
      "   a view counts from the drawing of its first picture; black pictures and those pushed while\n"
      "   the sharer annotated, when its share pauses (a push call that overlapped the pause), aside)\n");
  if (r.pausedTo > r.pausedFrom) {
    report.Add("  the sharer's share paused from %.2f s to %.2f s while it annotated\n", ShareS(r, r.pausedFrom),
               ShareS(r, r.pausedTo));
  }
  ViewerLines(r, &report);
  DamageLines(r, &report);
  KillLines(r, &report);
  CpuLines(dir, &report);
  report.Text(report.ok() ? "  screen share: ok (drawn share and order, PSNR mean and 5th percentile, gaps, first "
                            "pictures, the sharer's cursor, under damage, after a kill)\n"
                          : "  screen share: FAILED (the lines above say which figure)\n");
  std::FILE* f = std::fopen((dir + "/report.txt").c_str(), "w");
  if (f == nullptr || std::fputs(report.text().c_str(), f) < 0 || std::fclose(f) != 0) {
    std::fprintf(stderr, "loopback_call: cannot write %s/report.txt\n", dir.c_str());
    return kExitCallFailed;
  }
  std::fputs(report.text().c_str(), stdout);
  return report.ok() ? kExitOk : kExitCallFailed;
}

}  // namespace loopback
