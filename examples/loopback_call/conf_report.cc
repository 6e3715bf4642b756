/*
 * Works out from the endpoints' timed records what each viewer could have drawn, what it drew and
 * why a picture is missing. FramesSent ties the sent RTP packets to pushed pictures; JudgeViewer
 * sets that against the drawn and received lists and gives every missing picture a cause, while
 * ShareSeconds spreads the same data over seconds. The readers and writers carry the lists through
 * text files, one record a line. Times are microseconds and are subtracted across records, so all
 * endpoints must stamp them from one clock. Pictures marked black are left out of the counts of
 * what a viewer should have drawn.
 */
#include "examples/loopback_call/conf_report.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>

namespace loopback {

namespace {

// The PSNR of a "correct" picture when a late viewer's first one is judged.
constexpr double kFirstGoodPsnr = 32.0;

// unique_ptr calls this only for a non-null file, so a failed fopen needs no test here. The result
// of fclose is dropped: a writer that must know of a failed write has to release the file and
// close it itself, as WriteShareCsv does.
struct RecordFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using RecordFile = std::unique_ptr<std::FILE, RecordFileCloser>;

double MeanOf(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

}  // namespace

// Estimates from the marker packets alone: a picture counts as sent when a marker left between its
// push and one and a half push intervals later. Neighbouring windows overlap, so one marker can
// count for two pictures.
std::vector<bool> SentPictures(const std::vector<PushedPicture>& pushed, const std::vector<SentPacket>& sent) {
  std::vector<int64_t> markers;
  for (const SentPacket& s : sent) {
    if (s.marker) markers.push_back(s.us);
  }
  std::sort(markers.begin(), markers.end());
  std::vector<bool> out(pushed.size(), false);
  for (size_t i = 0; i < pushed.size(); ++i) {
    const int64_t from = pushed[i].us;
    int64_t interval = 0;
    // The last picture has no successor and borrows the interval before it. A single picture gets
    // an interval of 0, hence an empty window, and counts as not sent.
    if (i + 1 < pushed.size()) {
      interval = pushed[i + 1].us - from;
    } else if (i > 0) {
      interval = from - pushed[i - 1].us;
    }
    // With pushes 100 ms apart, a picture pushed at 200 ms needs a marker from 200 ms up to, but
    // not including, 350 ms.
    const int64_t to = from + interval + interval / 2;
    auto first = std::lower_bound(markers.begin(), markers.end(), from);
    out[i] = first != markers.end() && *first < to;
  }
  return out;
}

// Counts a picture as sent when some frame most likely held it. A frame whose `likely` is -1
// matches none, as pushed frame numbers are unsigned.
std::vector<bool> SentPictures(const std::vector<PushedPicture>& pushed, const SentFrames& sent) {
  std::map<int64_t, size_t> index;
  for (size_t i = 0; i < pushed.size(); ++i) index[pushed[i].frame] = i;
  std::vector<bool> out(pushed.size(), false);
  for (const SentFrame& f : sent.frames) {
    auto it = index.find(f.likely);
    if (it != index.end()) out[it->second] = true;
  }
  return out;
}

namespace {

// A frame's timestamp reads as the capture clock when it lies at most this
// long before its first packet left.
constexpr int64_t kMaxCaptureToSendMs = 5000;
// Of the frames, the share whose timestamps must read so.
constexpr double kMinClockShare = 0.9;

// The packets of each timestamp in the order their first packet left (a
// packet sent again joins its frame).
std::vector<SentFrame> GroupFrames(const std::vector<SentPacket>& sent) {
  std::vector<SentFrame> frames;
  // Maps a timestamp to an index, not a pointer, because the vector may move its elements as it
  // grows.
  std::map<uint32_t, size_t> byTs;
  for (const SentPacket& p : sent) {
    auto [it, added] = byTs.emplace(p.ts, frames.size());
    if (added) {
      SentFrame f;
      f.ts = p.ts;
      f.firstUs = p.us;
      f.firstSeq = p.seq;
      frames.push_back(f);
    }
    SentFrame& f = frames[it->second];
    f.lastUs = std::max(f.lastUs, p.us);
    // The distance from the first packet is taken in 16 bits, so it survives the sequence number's
    // wrap: first 65534, this one 1, gives 3 and a span of 4.
    const uint32_t span = static_cast<uint16_t>(p.seq - f.firstSeq) + 1u;
    // `packets` is the widest span seen, not a count of records, so a packet sent again does not
    // raise it. A number just before the first one gives a span near 65536 and is ignored.
    if (span < 0x8000) f.packets = std::max(f.packets, span);
  }
  return frames;
}

// The capture time (us) of a frame's timestamp read as the monotonic clock
// in ms at 90 kHz (the low 32 bits of the ticks), or -1 when it does not
// read so (the report then falls back on the markers' timing, which counts
// a picture as sent whenever any frame left near it).
int64_t CaptureUsOf(const SentFrame& f) {
  // Example at 90 ticks a millisecond: sent at 10000 ms is tick 900000; a stamp of 898200 lies
  // 1800 ticks before, which gives a capture at 9980 ms. A remainder is rounded up, so 1801 ticks
  // give 9979 ms.
  const int64_t sendMs = f.firstUs / 1000;
  // Unsigned subtraction stays right when the 32-bit tick count wraps between capture and sending.
  // A stamp later than the sending becomes a huge distance, which the next test refuses.
  const uint32_t before = static_cast<uint32_t>(sendMs * kRtpTicksPerMs) - f.ts;
  if (before > static_cast<uint32_t>(kMaxCaptureToSendMs * kRtpTicksPerMs)) return -1;
  // Whole milliseconds of the stamp: a capture at or before it.
  return (sendMs - (before + kRtpTicksPerMs - 1) / kRtpTicksPerMs) * 1000;
}

// The last pushed picture (index) whose time `at` is at most `us`; -1 for
// none. `pushed` in push order.
template <typename At>
int64_t LastAtOrBefore(const std::vector<PushedPicture>& pushed, int64_t us, At at) {
  // partition_point searches by halves, so `at` must not decrease along `pushed`. With no picture
  // early enough the result is 0 - 1 = -1.
  const auto after = std::partition_point(pushed.begin(), pushed.end(), [&](const PushedPicture& p) { return at(p) <= us; });
  return static_cast<int64_t>(after - pushed.begin()) - 1;
}

// A picture is surely in the share once its push call returned, and may be there from the moment
// the call began. Records without these two times hold 0 and fall back on the push time.
int64_t LandedUs(const PushedPicture& p) { return p.returnUs > 0 ? p.returnUs : p.us; }
int64_t CalledUs(const PushedPicture& p) { return p.callUs > 0 ? p.callUs : p.us; }

}  // namespace

// Has two ways to the same result. With RTP headers whose timestamps read as the capture clock,
// each frame gets the range of pictures it may hold; otherwise each picture that the markers
// suggest was sent becomes a frame of its own, without packet data.
SentFrames FramesSent(const std::vector<PushedPicture>& pushed, const std::vector<SentPacket>& sent) {
  SentFrames out;
  // One packet without a header is enough to rule the timestamps out, since its frame could not be
  // grouped.
  bool headers = !sent.empty();
  for (const SentPacket& p : sent) headers = headers && p.hasHeader;
  if (headers) {
    out.frames = GroupFrames(sent);
    size_t readable = 0;
    for (const SentFrame& f : out.frames) readable += CaptureUsOf(f) >= 0 ? 1 : 0;
    // With ten frames, nine readable timestamps are enough and eight are not.
    out.byTimestamp = !out.frames.empty() &&
                      static_cast<double>(readable) >= kMinClockShare * static_cast<double>(out.frames.size());
  }
  if (!out.byTimestamp) {
    out.frames.clear();
    const std::vector<bool> wentOut = SentPictures(pushed, sent);
    for (size_t i = 0; i < pushed.size(); ++i) {
      if (!wentOut[i]) continue;
      SentFrame f;
      f.oldest = f.newest = f.likely = pushed[i].frame;
      out.frames.push_back(f);
    }
    return out;
  }
  // The latest capture so far. The picture current at that moment is the oldest that the next
  // frame can still hold.
  int64_t previousUs = -1;
  for (SentFrame& f : out.frames) {
    const int64_t captureUs = CaptureUsOf(f);
    // A frame with an unreadable stamp stays in the list without a picture range.
    if (captureUs < 0) continue;
    // Example: pictures 0 and 1 land at 100 and 200 ms, captures come at 133 and 233 ms. The
    // second frame most likely holds 1, and its oldest candidate is 0, which was current at the
    // capture before.
    const int64_t likely = LastAtOrBefore(pushed, captureUs, LandedUs);
    // The timestamp is whole milliseconds: the capture came within the next.
    const int64_t newest = LastAtOrBefore(pushed, captureUs + 999, CalledUs);
    const int64_t oldest = previousUs < 0 ? 0 : std::max<int64_t>(0, LastAtOrBefore(pushed, previousUs, LandedUs));
    // Updated before the test below, so that a frame captured ahead of the first push still counts
    // as the previous capture for the next one.
    previousUs = std::max(previousUs, captureUs);
    if (newest < 0) continue;
    f.likely = likely >= 0 ? pushed[static_cast<size_t>(likely)].frame : -1;
    // How long the likely picture had been in the share at the capture. A short lead means the
    // pass may have taken the picture before it.
    f.likelyLeadUs = likely >= 0 ? captureUs - LandedUs(pushed[static_cast<size_t>(likely)]) : 0;
    f.newest = pushed[static_cast<size_t>(newest)].frame;
    // previousUs is a maximum, so a frame captured earlier than its predecessor could get an
    // oldest candidate beyond its newest; min keeps the range in order.
    f.oldest = pushed[static_cast<size_t>(std::min(oldest, newest))].frame;
  }
  return out;
}

// Turns a miss into one line for the report, with the push time counted from the first push. Each
// case prints only figures that MissOf has filled by the time it picks that cause.
std::string DescribeMiss(const PictureMiss& miss, int64_t firstPushUs) {
  char line[480];
  const double at = static_cast<double>(miss.pushUs - firstPushUs) / 1e6;
  switch (miss.cause) {
    case MissCause::kLostOnTheWay:
      std::snprintf(line, sizeof(line),
                    "picture %u (pushed at %.2f s): lost on the way, %u of its %u packets reached the viewer", miss.frame,
                    at, miss.packetsReceived, miss.packetsSent);
      break;
    case MissCause::kHeldUp:
      std::snprintf(line, sizeof(line),
                    "picture %u (pushed at %.2f s): received whole, then the view drew nothing for %.0f ms and went "
                    "on with picture %u: replaced by newer ones in the viewer's frame ring (it keeps the newest) "
                    "while its drawing was held up",
                    miss.frame, at, static_cast<double>(miss.nextDrawnUs - miss.arrivedUs) / 1000.0, miss.nextDrawn);
      break;
    case MissCause::kBehind:
      std::snprintf(line, sizeof(line),
                    "picture %u (pushed at %.2f s): received whole while the view was behind (it drew picture %u "
                    "%.0f ms after it arrived, picture %u %.0f ms after, when %u frames sent after its own had come): "
                    "replaced by newer ones in the viewer's frame ring (it keeps the newest) as the view caught up",
                    miss.frame, at, miss.nextDrawn, static_cast<double>(miss.nextDrawnUs - miss.arrivedUs) / 1000.0,
                    miss.caughtUpWith, static_cast<double>(miss.caughtUpUs - miss.arrivedUs) / 1000.0,
                    miss.framesBefore);
      break;
    case MissCause::kMaybeRepeat:
      // MissOf gives this cause only for a frame number above 0, so the number before it does not
      // wrap.
      std::snprintf(line, sizeof(line),
                    "picture %u (pushed at %.2f s): received whole and not drawn, or never sent: its frame was "
                    "stamped %.1f ms after it reached the share, and its pass may have taken picture %u (drawn) "
                    "again",
                    miss.frame, at, static_cast<double>(miss.leadUs) / 1000.0, miss.frame - 1);
      break;
    case MissCause::kViewEnded:
      std::snprintf(line, sizeof(line), "picture %u (pushed at %.2f s): received whole as the view ended", miss.frame,
                    at);
      break;
    case MissCause::kNotDrawn:
      std::snprintf(line, sizeof(line),
                    "picture %u (pushed at %.2f s): received whole, not drawn while the view drew on (picture %u "
                    "%.0f ms after it arrived): lost inside the viewer",
                    miss.frame, at, miss.nextDrawn, static_cast<double>(miss.nextDrawnUs - miss.arrivedUs) / 1000.0);
      break;
    case MissCause::kUnknown:
    // Shares the unknown case so that `line` is filled for a value not listed as well.
    default:
      std::snprintf(line, sizeof(line), "picture %u (pushed at %.2f s): not drawn (no record of what the viewer received)",
                    miss.frame, at);
      break;
  }
  return line;
}

// Nearest-rank percentile, so the result is one of the values and not a blend. For ten values, q =
// 0.5 gives the 5th smallest and q = 0.95 the 10th. The list is taken by value because it gets
// sorted; an empty one gives 0.
double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const double rank = std::ceil(q * static_cast<double>(values.size()));
  const size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
  return values[std::min(index, values.size() - 1)];
}

namespace {

// The picture each sent frame held as a viewer's drawing shows it (see
// JudgeViewer): picture -> the frame.
std::map<int64_t, const SentFrame*> HeldPictures(const SentFrames& sent, const std::set<int64_t>& drawnFrames) {
  // Pictures that some frame most likely held. A drawn picture outside this set still needs a
  // frame to explain it, so a frame whose own likely picture was not drawn may be given it.
  std::set<int64_t> likely;
  for (const SentFrame& f : sent.frames) likely.insert(f.likely);
  std::map<int64_t, const SentFrame*> held;
  for (const SentFrame& f : sent.frames) {
    int64_t picture = f.likely;
    if (drawnFrames.count(picture) == 0) {
      const bool closeCall = f.likely >= 0 && f.likelyLeadUs < kCloseCallUs;
      // Newest first. Example: a frame may hold 6 to 8, most likely 7, which was not drawn; 8 was
      // drawn and is no frame's likely picture, so the frame is filed under 8.
      for (int64_t c = f.newest; c >= f.oldest && c >= 0; --c) {
        if (drawnFrames.count(c) != 0 && (likely.count(c) == 0 || (closeCall && c == f.likely - 1))) {
          picture = c;
          break;
        }
      }
    }
    // emplace keeps the first frame filed under a picture; later frames that repeat it change
    // nothing.
    if (picture >= 0) held.emplace(picture, &f);
  }
  return held;
}

// The packets a viewer received, by timestamp: (sequence number, when).
using ReceivedByTs = std::map<uint32_t, std::vector<std::pair<uint16_t, int64_t>>>;

// Of `frame`'s packets, how many reached the viewer and when the last did.
uint32_t Arrived(const SentFrame& frame, const ReceivedByTs& received, int64_t* lastUs) {
  // A set, so that a packet received twice counts once and the result can be compared with the
  // frame's packet count.
  std::set<uint16_t> got;
  *lastUs = 0;
  auto it = received.find(frame.ts);
  if (it == received.end()) return 0;
  for (const auto& [seq, us] : it->second) {
    // Skips numbers outside the frame's span. The 16-bit distance handles the wrap and turns a
    // number before the first into a large one, which is skipped too.
    if (static_cast<uint16_t>(seq - frame.firstSeq) >= frame.packets) continue;
    got.insert(seq);
    *lastUs = std::max(*lastUs, us);
  }
  return static_cast<uint32_t>(got.size());
}

// The same from what the viewer received as well: a frame that reached it
// whole held the picture it may hold that the viewer drew first after the
// frame arrived (a frame is drawn some tens of milliseconds after it
// arrives; a picture drawn later came with a later frame) and no frame
// before it held; failing that, at a close call, the picture before again
// when the viewer drew that one; failing that, the likely one (not drawn).
std::map<int64_t, const SentFrame*> HeldPicturesAsReceived(const SentFrames& sent, const ReceivedByTs& received,
                                                           const std::map<int64_t, int64_t>& firstDrawn) {
  std::map<int64_t, const SentFrame*> held;
  // A picture already given to an earlier frame is not offered to a later one, so each drawn
  // picture explains one frame even when the sharer coded it repeatedly.
  std::set<int64_t> claimed;
  for (const SentFrame& f : sent.frames) {
    int64_t picture = -1;
    int64_t arrivedUs = 0;
    if (f.newest >= 0 && f.packets > 0 && Arrived(f, received, &arrivedUs) == f.packets) {
      int64_t drawnUs = 0;
      for (int64_t c = f.newest; c >= f.oldest && c >= 0; --c) {
        auto it = firstDrawn.find(c);
        // A picture first drawn before this frame arrived cannot have come from it. Example: the
        // frame arrives at 500 ms and may hold 4 or 5; 4 was first drawn at 450 ms, 5 at 530 ms,
        // so it held 5.
        if (it == firstDrawn.end() || it->second < arrivedUs || claimed.count(c) != 0) continue;
        if (picture < 0 || it->second < drawnUs) {
          picture = c;
          drawnUs = it->second;
        }
      }
      const bool closeCall = f.likely >= 0 && f.likelyLeadUs < kCloseCallUs;
      if (picture < 0 && closeCall && firstDrawn.count(f.likely - 1) != 0) picture = f.likely - 1;
    }
    // Frames that did not arrive whole come here as well; filing them under their likely picture
    // lets MissOf report the loss.
    if (picture < 0) picture = f.likely;
    if (picture < 0) continue;
    held.emplace(picture, &f);
    claimed.insert(picture);
  }
  return held;
}

// Whether the view was behind when `miss` arrived and may have had it
// replaced in its frame ring: the next picture it drew was an older one,
// it went on to a newer one later, and by then at least kRingReplacesAfter
// frames sent after the last frame that may hold the picture had reached
// the viewer whole. Fills the miss's catch-up figures.
bool ReplacedWhileBehind(PictureMiss* miss, const SentFrames& sent, const SentFrame& frame,
                         const ReceivedByTs& received, const std::vector<DrawnPicture>& drawn) {
  // Needs nextDrawn and nextDrawnUs filled in by the caller. `frame` must be an element of
  // sent.frames, because its index is worked out from its address.
  if (miss->nextDrawnUs == 0 || miss->nextDrawn >= miss->frame) return false;
  // Finds the earliest drawing of a newer picture after the arrival by comparing times, so the
  // order of `drawn` does not matter.
  for (const DrawnPicture& d : drawn) {
    if (d.us < miss->arrivedUs || d.frame <= miss->frame) continue;
    if (miss->caughtUpUs == 0 || d.us < miss->caughtUpUs) {
      miss->caughtUpUs = d.us;
      miss->caughtUpWith = d.frame;
    }
  }
  if (miss->caughtUpUs == 0) return false;
  // The frames that may hold the picture: the one it was found in and
  // those that most likely hold it (the sharer codes a picture again on
  // every pass until a newer one comes).
  size_t last = static_cast<size_t>(&frame - sent.frames.data());
  for (size_t i = 0; i < sent.frames.size(); ++i) {
    if (sent.frames[i].likely == static_cast<int64_t>(miss->frame)) last = std::max(last, i);
  }
  for (size_t i = last + 1; i < sent.frames.size(); ++i) {
    int64_t arrivedUs = 0;
    const SentFrame& f = sent.frames[i];
    // Only frames that were complete before the view caught up can have pushed the picture out of
    // the ring.
    if (f.packets > 0 && Arrived(f, received, &arrivedUs) == f.packets && arrivedUs < miss->caughtUpUs) {
      ++miss->framesBefore;
    }
  }
  return miss->framesBefore >= kRingReplacesAfter;
}

// Why the viewer did not draw `p`, which `frame` (one of `sent`) held.
PictureMiss MissOf(const PushedPicture& p, const SentFrames& sent, const SentFrame& frame,
                   const ReceivedByTs* received, const std::vector<DrawnPicture>& drawn,
                   const std::set<int64_t>& drawnFrames) {
  // The causes are tried in a fixed order, and later tests rely on earlier ones: everything after
  // the loss test may assume that the frame arrived whole.
  PictureMiss miss;
  miss.frame = p.frame;
  miss.pushUs = p.us;
  // Without received packets, or with a frame built from the markers alone, nothing can be told,
  // and the cause stays at the value a PictureMiss starts with.
  if (received == nullptr || frame.packets == 0) return miss;
  miss.packetsSent = frame.packets;
  miss.packetsReceived = Arrived(frame, *received, &miss.arrivedUs);
  if (miss.packetsReceived < miss.packetsSent) {
    miss.cause = MissCause::kLostOnTheWay;
    return miss;
  }
  for (const DrawnPicture& d : drawn) {
    if (d.us < miss.arrivedUs) continue;
    if (miss.nextDrawnUs == 0 || d.us < miss.nextDrawnUs) {
      miss.nextDrawnUs = d.us;
      miss.nextDrawn = d.frame;
    }
  }
  miss.leadUs = frame.likelyLeadUs;
  // No drawing after the arrival means the view ended. A long pause followed by a newer picture is
  // a hold-up; an older picture next points to a backlog. The possible repeat is tested after
  // those, as it rests on timing at the sharer only.
  if (miss.nextDrawnUs == 0) {
    miss.cause = MissCause::kViewEnded;
  } else if (miss.nextDrawnUs - miss.arrivedUs > kHeldUpUs && miss.nextDrawn > p.frame) {
    miss.cause = MissCause::kHeldUp;
  } else if (ReplacedWhileBehind(&miss, sent, frame, *received, drawn)) {
    miss.cause = MissCause::kBehind;
  } else if (frame.likely == p.frame && frame.likelyLeadUs < kMayRepeatUs && p.frame > 0 &&
             drawnFrames.count(p.frame - 1) != 0) {
    miss.cause = MissCause::kMaybeRepeat;
  } else {
    miss.cause = MissCause::kNotDrawn;
  }
  return miss;
}

}  // namespace

// `sent` and `received` may be null: without `sent` the sent, missing and unsent pictures are not
// worked out, and without `received` the misses carry no cause. The windows must be closed first,
// because one whose end is still 0 contains no time at all.
ViewerShare JudgeViewer(uint32_t user, const std::vector<PushedPicture>& pushed,
                        const std::vector<DrawnPicture>& drawn, const std::vector<ViewWindow>& windows,
                        const SentFrames* sent, const std::vector<ReceivedPacket>* received) {
  ViewerShare v;
  v.user = user;
  // Pictures pushed in a window's last half second may still be on their
  // way when the viewer leaves.
  auto windowOf = [&](int64_t us, int64_t tailUs) -> int {
    // Example for a window from 10 to 20 s with a tail of half a second: a push at 19.4 s is
    // inside, one at 19.6 s is not.
    for (size_t w = 0; w < windows.size(); ++w) {
      if (us >= windows[w].fromUs && us + tailUs <= windows[w].toUs) return static_cast<int>(w);
    }
    return -1;
  };
  std::map<uint32_t, const PushedPicture*> byFrame;
  for (const PushedPicture& p : pushed) {
    byFrame[p.frame] = &p;
    if (!p.black && windowOf(p.us, 500000) >= 0) ++v.expected;
  }
  // How long the sharer itself had stopped pushing by each push: the sum of
  // what each push came later than its usual step after the one before (a
  // push loop held up while the sharer saved its annotated picture, or on
  // a busy core). A viewer cannot draw what was not pushed yet: a wait over
  // such a stall is the sharer's, and the gap check leaves it out.
  std::map<uint32_t, int64_t> stalledUpTo;
  if (!pushed.empty()) {
    // Example: steps of 100, 100, 350 and 100 ms have a median of 100, so the total is 0 up to the
    // third push and 250 ms from the fourth on. The median keeps one long stall from changing the
    // usual step.
    std::vector<double> steps;
    for (size_t i = 1; i < pushed.size(); ++i) steps.push_back(static_cast<double>(pushed[i].us - pushed[i - 1].us));
    const int64_t step = steps.empty() ? 0 : static_cast<int64_t>(Percentile(steps, 0.5));
    int64_t stalled = 0;
    stalledUpTo[pushed[0].frame] = 0;
    for (size_t i = 1; i < pushed.size(); ++i) {
      // A push that came early adds 0 and does not pay back an earlier stall.
      stalled += std::max<int64_t>(0, pushed[i].us - pushed[i - 1].us - step);
      stalledUpTo[pushed[i].frame] = stalled;
    }
  }
  auto stalledBetween = [&](int64_t fromFrame, uint32_t toFrame) -> int64_t {
    auto from = stalledUpTo.find(static_cast<uint32_t>(fromFrame));
    auto to = stalledUpTo.find(toFrame);
    // A stall is known only between two pushed pictures; before the first drawing lastFrame is -1,
    // and nothing is deducted.
    if (fromFrame < 0 || from == stalledUpTo.end() || to == stalledUpTo.end()) return 0;
    return std::max<int64_t>(0, to->second - from->second);
  };
  // The pushed pictures sent in a window, black ones aside: what the viewer
  // could have drawn. Each one not drawn has its cause.
  if (sent != nullptr) {
    std::set<int64_t> drawnFrames;
    std::map<int64_t, int64_t> firstDrawn;
    for (const DrawnPicture& d : drawn) {
      drawnFrames.insert(d.frame);
      // Keeps the earliest drawing of a picture that was drawn several times.
      auto [it, added] = firstDrawn.emplace(d.frame, d.us);
      if (!added) it->second = std::min(it->second, d.us);
    }
    ReceivedByTs byTs;
    if (received != nullptr) {
      for (const ReceivedPacket& r : *received) byTs[r.ts].emplace_back(r.seq, r.us);
    }
    // Received packets can be matched only by timestamp, which frames estimated from the markers
    // do not have.
    const bool asReceived = sent->byTimestamp && received != nullptr;
    const std::map<int64_t, const SentFrame*> held =
        asReceived ? HeldPicturesAsReceived(*sent, byTs, firstDrawn) : HeldPictures(*sent, drawnFrames);
    for (const PushedPicture& p : pushed) {
      if (p.black || windowOf(p.us, 500000) < 0) continue;
      const bool wasDrawn = drawnFrames.count(p.frame) != 0;
      auto it = held.find(p.frame);
      // Neither drawn nor held by a frame: the sharer left it out, so it is not held against the
      // viewer. A drawn picture counts as encoded even when no frame was matched to it.
      if (!wasDrawn && it == held.end()) {
        v.notSent.push_back(p.frame);
        continue;
      }
      ++v.encoded;
      if (wasDrawn) continue;
      // `it` is valid here: a picture that was not drawn gets this far only when a frame held it.
      v.misses.push_back(MissOf(p, *sent, *it->second, asReceived ? &byTs : nullptr, drawn, drawnFrames));
    }
  }
  v.firstGoodAfterS.assign(windows.size(), -1.0);
  std::vector<double> psnr, latency;
  int64_t lastFrame = -1;
  int lastWindow = -1;
  int64_t lastUs = 0;
  std::map<uint32_t, bool> counted;
  for (const DrawnPicture& d : drawn) {
    auto it = byFrame.find(d.frame);
    if (it == byFrame.end()) continue;
    const PushedPicture& p = *it->second;
    const int window = windowOf(d.us, 0);
    // Compared with the highest number drawn so far; drawing the same picture again is not out of
    // order.
    if (static_cast<int64_t>(d.frame) < lastFrame) ++v.outOfOrder;
    // A gap is measured between two drawings in the same window, so the time between leaving and
    // rejoining does not count.
    if (window >= 0 && window == lastWindow) {
      // A span over black pictures (which the sharer may leave out) is not
      // a gap, nor is the wait for a picture that was itself aside: one
      // pushed while this viewer's view showed its annotation page is
      // drawn only when the page goes, a second or so later.
      bool black = p.black;
      for (int64_t f = lastFrame + 1; f < static_cast<int64_t>(d.frame) && !black; ++f) {
        auto between = byFrame.find(static_cast<uint32_t>(f));
        black = between != byFrame.end() && between->second->black;
      }
      if (!black) {
        // Example: 900 ms between two drawings, during which the sharer's pushes fell 600 ms
        // behind, counts as a gap of 300 ms.
        const int64_t gapUs = d.us - lastUs - stalledBetween(lastFrame, d.frame);
        v.longestGapS = std::max(v.longestGapS, static_cast<double>(gapUs) / 1e6);
      }
    }
    lastFrame = std::max<int64_t>(lastFrame, d.frame);
    lastWindow = window;
    lastUs = d.us;
    // Uses the same test on the push time as `expected`, and counts a picture once however often
    // it was drawn, so the two numbers can be compared.
    if (!p.black && windowOf(p.us, 500000) >= 0 && !counted[d.frame]) {
      counted[d.frame] = true;
      ++v.drawn;
    }
    if (d.psnr != kPsnrNotJudged) psnr.push_back(d.psnr);
    latency.push_back(static_cast<double>(d.us - p.us) / 1000.0);
    if (window >= 0 && v.firstGoodAfterS[static_cast<size_t>(window)] < 0.0 && d.psnr >= kFirstGoodPsnr) {
      v.firstGoodAfterS[static_cast<size_t>(window)] = static_cast<double>(d.us - windows[static_cast<size_t>(window)].fromUs) / 1e6;
    }
  }
  v.psnrMean = MeanOf(psnr);
  v.psnrP5 = Percentile(psnr, 0.05);
  v.latencyMedianMs = Percentile(latency, 0.5);
  v.latencyP95Ms = Percentile(latency, 0.95);
  return v;
}

// Judges only pictures pushed from fromUs up to, but not including, toUs, so adjoining spans share
// none. Received packets are not passed on, so this judgement gives numbers and not causes.
ViewerShare JudgeViewerBetween(uint32_t user, const std::vector<PushedPicture>& pushed,
                               const std::vector<DrawnPicture>& drawn, const std::vector<ViewWindow>& windows,
                               const SentFrames* sent, int64_t fromUs, int64_t toUs) {
  // The pictures pushed in the span; a window that goes on past it keeps
  // the half second in which the span's last pictures arrive.
  std::vector<PushedPicture> pushedIn;
  std::map<uint32_t, bool> inSpan;
  for (const PushedPicture& p : pushed) {
    if (p.us < fromUs || p.us >= toUs) continue;
    pushedIn.push_back(p);
    inSpan[p.frame] = true;
  }
  std::vector<DrawnPicture> drawnIn;
  for (const DrawnPicture& d : drawn) {
    // Chosen by picture, not by drawing time: a picture pushed at the end of the span is kept
    // although it is drawn after it.
    if (inSpan.count(d.frame) != 0) drawnIn.push_back(d);
  }
  std::vector<ViewWindow> cut;
  for (const ViewWindow& w : windows) {
    // For a span ending at 20 s, a window that runs to 30 s is cut at 20.5 s, and one that ends at
    // 15 s stays as it is.
    const ViewWindow c{std::max(w.fromUs, fromUs), std::min(w.toUs, toUs + 500000)};
    if (c.fromUs < c.toUs) cut.push_back(c);
  }
  if (cut.empty()) {
    ViewerShare none;
    none.user = user;
    return none;
  }
  return JudgeViewer(user, pushedIn, drawnIn, cut, sent);
}

// Second 0 starts at the earliest push and the last second is that of the latest push; packets and
// drawings after it are dropped. With a start at 5.0 s, a drawing at 7.3 s falls in second 2.
std::vector<ShareSecond> ShareSeconds(const std::vector<PushedPicture>& pushed,
                                      const std::map<uint32_t, std::vector<DrawnPicture>>& drawn,
                                      const std::vector<SentPacket>& sent, const SentFrames* frames) {
  std::vector<ShareSecond> seconds;
  if (pushed.empty()) return seconds;
  int64_t start = pushed.front().us;
  for (const PushedPicture& p : pushed) start = std::min(start, p.us);
  std::map<uint32_t, int64_t> pushUs;
  int64_t last = 0;
  for (const PushedPicture& p : pushed) {
    pushUs[p.frame] = p.us;
    last = std::max(last, (p.us - start) / 1000000);
  }
  seconds.resize(static_cast<size_t>(last + 1));
  for (size_t s = 0; s < seconds.size(); ++s) seconds[s].second = static_cast<int64_t>(s);
  for (const PushedPicture& p : pushed) ++seconds[static_cast<size_t>((p.us - start) / 1000000)].pushed;
  for (const SentPacket& p : sent) {
    const int64_t s = (p.us - start) / 1000000;
    if (s < 0 || s >= static_cast<int64_t>(seconds.size())) continue;
    // Kilobits summed over one second are already kbit/s: a packet of 1250 bytes adds 10.
    seconds[static_cast<size_t>(s)].sendKbps += p.bytes * 8.0 / 1000.0;
  }
  // The frames are preferred to the markers when given. A picture counts in the second it was
  // pushed, not the one it was sent in, so pushed and encoded can be compared line by line.
  if (!sent.empty() || frames != nullptr) {
    const std::vector<bool> wentOut = frames != nullptr ? SentPictures(pushed, *frames) : SentPictures(pushed, sent);
    for (size_t i = 0; i < pushed.size(); ++i) {
      seconds[static_cast<size_t>((pushed[i].us - start) / 1000000)].encoded += wentOut[i] ? 1 : 0;
    }
  }
  std::vector<std::vector<double>> latency(seconds.size()), psnr(seconds.size());
  for (const auto& [user, pictures] : drawn) {
    // Gives the viewer an entry in each second, so one in which it drew nothing holds 0.
    for (ShareSecond& s : seconds) s.drawn[user] = 0;
    for (const DrawnPicture& d : pictures) {
      const int64_t s = (d.us - start) / 1000000;
      if (s < 0 || s >= static_cast<int64_t>(seconds.size())) continue;
      // Counts drawings by the time they were made, repeats included.
      ++seconds[static_cast<size_t>(s)].drawn[user];
      auto it = pushUs.find(d.frame);
      if (it != pushUs.end()) latency[static_cast<size_t>(s)].push_back(static_cast<double>(d.us - it->second) / 1000.0);
      if (d.psnr != kPsnrNotJudged) psnr[static_cast<size_t>(s)].push_back(d.psnr);
    }
  }
  for (size_t s = 0; s < seconds.size(); ++s) {
    seconds[s].latencyMedianMs = Percentile(latency[s], 0.5);
    seconds[s].latencyP95Ms = Percentile(latency[s], 0.95);
    seconds[s].psnrMean = MeanOf(psnr[s]);
    seconds[s].psnrMin = psnr[s].empty() ? 0.0 : *std::min_element(psnr[s].begin(), psnr[s].end());
  }
  return seconds;
}

// The column order here, in AddSent and in AddReceived must match the sscanf formats of the
// readers below.
void AddPushed(LineRecord* record, const PushedPicture& p) {
  record->Add("%u,%" PRId64 ",%d,%" PRId64 ",%" PRId64 "\n", p.frame, p.us, p.black ? 1 : 0, p.callUs, p.returnUs);
}

void AddSent(LineRecord* record, const SentPacket& p) {
  record->Add("%" PRId64 ",%u,%d,%u,%u\n", p.us, p.bytes, p.marker ? 1 : 0, static_cast<unsigned>(p.seq), p.ts);
}

void AddReceived(LineRecord* record, const ReceivedPacket& p) {
  record->Add("%" PRId64 ",%u,%u,%d\n", p.us, static_cast<unsigned>(p.seq), p.ts, p.marker ? 1 : 0);
}

bool WritePushed(const std::string& path, const std::vector<PushedPicture>& pushed) {
  LineRecord record;
  if (!record.Open(path, kPushedHeader)) return false;
  for (const PushedPicture& p : pushed) AddPushed(&record, p);
  return record.Close();
}

// False means no file or no header line. Reading stops at the first line that does not parse and
// keeps the ones before it, so a partial last line of a record still being written does no harm.
bool ReadPushed(const std::string& path, std::vector<PushedPicture>* pushed) {
  pushed->clear();
  RecordFile f(std::fopen(path.c_str(), "r"));
  if (!f) return false;
  char line[160];
  if (std::fgets(line, sizeof(line), f.get()) == nullptr) return false;
  while (std::fgets(line, sizeof(line), f.get()) != nullptr) {
    PushedPicture p;
    int black = 0;
    const int fields = std::sscanf(line, "%u,%" SCNd64 ",%d,%" SCNd64 ",%" SCNd64, &p.frame, &p.us, &black, &p.callUs,
                                   &p.returnUs);
    if (fields < 3) break;
    // A line without both call times gets zeros, which make LandedUs and CalledUs use the push
    // time.
    if (fields < 5) p.callUs = p.returnUs = 0;
    p.black = black != 0;
    pushed->push_back(p);
  }
  return true;
}

bool WriteDrawn(const std::string& path, const std::vector<ViewWindow>& windows,
                const std::vector<DrawnPicture>& drawn) {
  LineRecord record;
  if (!record.Open(path, nullptr)) return false;
  for (const ViewWindow& w : windows) record.Add("view,%" PRId64 ",%" PRId64 "\n", w.fromUs, w.toUs);
  for (const DrawnPicture& d : drawn) record.Add("%u,%" PRId64 ",%.3f,%d\n", d.frame, d.us, d.psnr, d.cursorLag);
  return record.Close();
}

// Window and picture lines may come in any mixture, as DrawnRecord writes them during a run. A
// record without a single window counts as unusable.
bool ReadDrawn(const std::string& path, std::vector<ViewWindow>* windows, std::vector<DrawnPicture>* drawn) {
  windows->clear();
  drawn->clear();
  RecordFile f(std::fopen(path.c_str(), "r"));
  if (!f) return false;
  char line[128];
  while (std::fgets(line, sizeof(line), f.get()) != nullptr) {
    ViewWindow w;
    DrawnPicture d;
    if (std::sscanf(line, "view,%" SCNd64 ",%" SCNd64, &w.fromUs, &w.toUs) == 2) {
      // A view's closing line follows its opening one.
      auto same = std::find_if(windows->begin(), windows->end(),
                               [&](const ViewWindow& v) { return v.fromUs == w.fromUs; });
      // DrawnRecord writes a view twice, first with an end of 0 and then with the real one; the
      // equal start joins them. A viewer that was killed leaves the 0, which CloseOpenViews fills.
      if (same != windows->end()) {
        same->toUs = w.toUs;
      } else {
        windows->push_back(w);
      }
    } else if (std::sscanf(line, "%u,%" SCNd64 ",%lf,%d", &d.frame, &d.us, &d.psnr, &d.cursorLag) >= 3) {
      drawn->push_back(d);
    }
  }
  return !windows->empty();
}

// Closes the file but cannot report a failed write; call Close yourself when that matters.
LineRecord::~LineRecord() { Close(); }

bool LineRecord::Open(const std::string& path, const char* header) {
  Close();
  f_ = std::fopen(path.c_str(), "w");
  ok_ = f_ != nullptr;
  if (f_ != nullptr && header != nullptr) Add("%s\n", header);
  return ok_;
}

// Does nothing without an open file. A failure stays in ok_ until the next Open, so a caller may
// add many lines and look once at the end.
void LineRecord::Add(const char* format, ...) {
  if (f_ == nullptr) return;
  va_list args;
  va_start(args, format);
  if (std::vfprintf(f_, format, args) < 0) ok_ = false;
  va_end(args);
}

// Hands the buffered lines to the system, so they outlast a killed process and other processes can
// read them.
bool LineRecord::Flush() {
  if (f_ != nullptr && (std::ferror(f_) != 0 || std::fflush(f_) != 0)) ok_ = false;
  return ok_;
}

bool LineRecord::Close() {
  // A second Close returns true whatever the first one found, so the result of the first is the
  // one to check.
  if (f_ == nullptr) return true;  // never opened, or closed already
  Flush();
  if (std::fclose(f_) != 0) ok_ = false;
  f_ = nullptr;
  return ok_;
}

void DrawnRecord::ViewOpened(int64_t fromUs) { ViewClosed(fromUs, 0); }

void DrawnRecord::ViewClosed(int64_t fromUs, int64_t toUs) {
  file_.Add("view,%" PRId64 ",%" PRId64 "\n", fromUs, toUs);
  file_.Flush();
}

void DrawnRecord::Add(const DrawnPicture& d) {
  file_.Add("%u,%" PRId64 ",%.3f,%d\n", d.frame, d.us, d.psnr, d.cursorLag);
  // Flushed after every picture, so that a viewer killed partway leaves its record up to the last
  // one.
  file_.Flush();
}

void CloseOpenViews(std::vector<ViewWindow>* windows, int64_t endUs) {
  for (ViewWindow& w : *windows) {
    if (w.toUs == 0) w.toUs = std::max(w.fromUs, endUs);
  }
}

// A view opened after the share ended becomes an empty window at its own start rather than one
// that runs backwards.
void EndViewsWithTheShare(std::vector<ViewWindow>* windows, int64_t shareEndUs) {
  for (ViewWindow& w : *windows) w.toUs = std::max(w.fromUs, std::min(w.toUs, shareEndUs));
}

std::map<std::string, int64_t> ReadNamedTimes(const std::string& path) {
  std::map<std::string, int64_t> times;
  RecordFile f(std::fopen(path.c_str(), "r"));
  if (!f) return times;
  char line[256];
  while (std::fgets(line, sizeof(line), f.get()) != nullptr) {
    char name[64];
    long long value = 0;
    // The first value of a repeated name wins. The width of 63 leaves room for the terminator in
    // name[64].
    if (std::sscanf(line, "%63s %lld", name, &value) == 2) times.emplace(name, value);
  }
  return times;
}

std::vector<bool> AsidePictures(const std::vector<PushedPicture>& pushed) {
  constexpr int64_t kTakeUpUs = 500000;
  std::vector<bool> aside(pushed.size(), false);
  int64_t lastBlackUs = INT64_MIN;
  for (size_t i = 0; i < pushed.size(); ++i) {
    if (pushed[i].black) lastBlackUs = pushed[i].us;
    // A black picture sets aside itself and what follows for half a second: after the last black
    // one at 13.0 s, pictures up to 13.5 s are aside.
    aside[i] = pushed[i].black || (lastBlackUs != INT64_MIN && pushed[i].us <= lastBlackUs + kTakeUpUs);
  }
  return aside;
}

// Sets aside each picture whose push call overlapped the pause at all: called at 9.95 s and landed
// at 10.02 s, it is aside for a pause that began at 10.0 s. It reuses the black mark, which the
// counts already leave out.
void SetAsideWhilePaused(std::vector<PushedPicture>* pushed, int64_t fromUs, int64_t toUs) {
  for (PushedPicture& p : *pushed) {
    const int64_t called = CalledUs(p), landed = LandedUs(p);
    if (landed >= fromUs && called <= toUs) p.black = true;
  }
}

// Walks outwards from the kill until each side holds the wanted number of pictures that are not
// aside. Those aside lengthen the span without counting, and a side that runs out of pictures ends
// with `counted` below `wanted`. `pushed` must be in time order.
void SpansAroundKill(const std::vector<PushedPicture>& pushed, int64_t killUs, int64_t spanUs, int64_t endUs,
                     SendSpan* before, SendSpan* after) {
  *before = SendSpan{killUs, killUs, 0, 0};
  *after = SendSpan{killUs, killUs, 0, 0};
  if (pushed.size() < 2) return;
  std::vector<double> steps;
  for (size_t i = 1; i < pushed.size(); ++i) steps.push_back(static_cast<double>(pushed[i].us - pushed[i - 1].us));
  const int64_t interval = std::max<int64_t>(1, static_cast<int64_t>(Percentile(steps, 0.5)));
  // Rounded to the nearest whole picture: a span of 1 s at steps of 300 ms wants (1000 + 150) /
  // 300 = 3.
  const uint32_t wanted = static_cast<uint32_t>(std::max<int64_t>(1, (spanUs + interval / 2) / interval));
  before->wanted = after->wanted = wanted;
  const std::vector<bool> aside = AsidePictures(pushed);
  size_t first = std::lower_bound(pushed.begin(), pushed.end(), killUs,
                                  [](const PushedPicture& p, int64_t us) { return p.us < us; }) -
                 pushed.begin();
  for (size_t i = first; i-- > 0 && before->counted < wanted;) {
    before->fromUs = pushed[i].us;
    if (aside[i]) {
      ++before->aside;
    } else {
      ++before->counted;
    }
  }
  for (size_t i = first; i < pushed.size() && pushed[i].us < endUs && after->counted < wanted; ++i) {
    // The last picture's own step belongs to the span, but not beyond endUs.
    after->toUs = std::min(endUs, pushed[i].us + interval);
    if (aside[i]) {
      ++after->aside;
    } else {
      ++after->counted;
    }
  }
}

bool SpanAfterKillFull(const std::string& dir, uint32_t sharerUser) {
  // A missing file or name reads as 0, which means that no kill has been noted yet.
  const int64_t killUs = ReadNamedTimes(dir + "/scenario.txt")["killed_us"];
  if (killUs <= 0) return false;
  std::map<std::string, int64_t> anno = ReadNamedTimes(dir + "/anno_u" + std::to_string(sharerUser) + ".txt");
  const int64_t pausedFrom = anno["began_us"], pausedTo = anno["ended_us"];
  if (pausedFrom > 0 && pausedTo < pausedFrom) return false;  // annotating now
  std::vector<PushedPicture> pushed;
  if (!ReadPushed(dir + "/pushed.csv", &pushed) || pushed.empty()) return false;
  if (pausedFrom > 0) SetAsideWhilePaused(&pushed, pausedFrom, pausedTo);
  SendSpan before, after;
  // The end lies kShareTailUs before the latest push, so the newest pictures do not count yet.
  SpansAroundKill(pushed, killUs, kKillSpanUs, pushed.back().us - kShareTailUs, &before, &after);
  // With fewer than two usable pushes `wanted` stays 0, and 0 >= 0 would pass for a full span.
  return after.wanted > 0 && after.counted >= after.wanted;
}

// Pictures drawn before the cursor first appears in a window count as waiting time, not as misses;
// from then on every judged picture counts. First judged picture at 2.0 s and cursor first found
// at 2.4 s gives a wait of 0.4 s.
CursorShare JudgeCursor(const std::vector<DrawnPicture>& drawn, const std::vector<ViewWindow>& windows) {
  CursorShare c;
  std::vector<double> lags;
  for (const ViewWindow& w : windows) {
    const int64_t to = w.toUs > 0 ? w.toUs : INT64_MAX;
    int64_t firstDrawnUs = -1;
    bool seen = false;
    for (const DrawnPicture& d : drawn) {
      if (d.us < w.fromUs || d.us > to || d.cursorLag == kCursorNotJudged) continue;
      if (firstDrawnUs < 0) firstDrawnUs = d.us;
      const bool found = d.cursorLag != kCursorNotFound;
      if (!seen && !found) continue;
      if (!seen) c.longestWaitS = std::max(c.longestWaitS, static_cast<double>(d.us - firstDrawnUs) / 1e6);
      seen = true;
      ++c.judged;
      if (!found) continue;
      ++c.found;
      lags.push_back(d.cursorLag);
    }
    // -1 says that a window had judged pictures but no cursor in any. The loop must stop there, or
    // a later window's max would overwrite it.
    if (firstDrawnUs >= 0 && !seen) c.longestWaitS = -1.0;
    if (c.longestWaitS < 0.0) break;
  }
  c.medianLag = Percentile(lags, 0.5);
  return c;
}

bool WriteSent(const std::string& path, const std::vector<SentPacket>& sent) {
  LineRecord record;
  if (!record.Open(path, kSentHeader)) return false;
  for (const SentPacket& p : sent) AddSent(&record, p);
  return record.Close();
}

bool ReadSent(const std::string& path, std::vector<SentPacket>* sent) {
  sent->clear();
  RecordFile f(std::fopen(path.c_str(), "r"));
  if (!f) return false;
  char line[160];
  if (std::fgets(line, sizeof(line), f.get()) == nullptr) return false;
  while (std::fgets(line, sizeof(line), f.get()) != nullptr) {
    SentPacket p;
    int marker = 0;
    unsigned seq = 0;
    const int fields = std::sscanf(line, "%" SCNd64 ",%u,%d,%u,%u", &p.us, &p.bytes, &marker, &seq, &p.ts);
    if (fields < 3) break;
    p.marker = marker != 0;
    // A line of three columns is still accepted, but a single one makes FramesSent fall back on
    // the markers for the whole record.
    p.hasHeader = fields == 5;
    p.seq = static_cast<uint16_t>(seq);
    if (!p.hasHeader) p.ts = 0;
    sent->push_back(p);
  }
  return true;
}

bool ReadReceived(const std::string& path, std::vector<ReceivedPacket>* received) {
  received->clear();
  RecordFile f(std::fopen(path.c_str(), "r"));
  if (!f) return false;
  char line[160];
  if (std::fgets(line, sizeof(line), f.get()) == nullptr) return false;
  while (std::fgets(line, sizeof(line), f.get()) != nullptr) {
    ReceivedPacket p;
    unsigned seq = 0;
    int marker = 0;
    // All four columns are required here, unlike in the other readers; a shorter line ends the
    // reading.
    if (std::sscanf(line, "%" SCNd64 ",%u,%u,%d", &p.us, &seq, &p.ts, &marker) != 4) break;
    p.seq = static_cast<uint16_t>(seq);
    p.marker = marker != 0;
    received->push_back(p);
  }
  return true;
}

bool WriteShareCsv(const std::string& path, const std::vector<ShareSecond>& seconds,
                   const std::vector<uint32_t>& viewers) {
  RecordFile f(std::fopen(path.c_str(), "w"));
  if (!f) return false;
  std::fprintf(f.get(), "second,pushed_fps,encoded_fps,send_kbps");
  for (uint32_t v : viewers) std::fprintf(f.get(), ",drawn_fps_user%u", v);
  std::fprintf(f.get(), ",latency_median_ms,latency_p95_ms,psnr_mean_db,psnr_min_db\n");
  for (const ShareSecond& s : seconds) {
    std::fprintf(f.get(), "%" PRId64 ",%" PRIu64 ",%" PRIu64 ",%.0f", s.second, s.pushed, s.encoded, s.sendKbps);
    for (uint32_t v : viewers) {
      // The viewer columns follow the order of `viewers`, in the header and in each row; a viewer
      // without an entry gets 0 so that the columns stay aligned.
      auto it = s.drawn.find(v);
      std::fprintf(f.get(), ",%" PRIu64, it == s.drawn.end() ? 0 : it->second);
    }
    std::fprintf(f.get(), ",%.1f,%.1f,%.2f,%.2f\n", s.latencyMedianMs, s.latencyP95Ms, s.psnrMean, s.psnrMin);
  }
  // Released first, so that the deleter does not close the file again. The result matters because
  // buffered rows may fail to reach the disk only now.
  return std::fclose(f.release()) == 0;
}

}  // namespace loopback
