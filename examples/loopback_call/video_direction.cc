/*
 * Joins three streams about one direction of a call's video: packets with their fate on the wire,
 * the sender's capture events and the receiver's shown events. Capture times go into a ring, a
 * shown picture waits until its capture is known, and Show then passes both times to the meter and
 * tracks the picture sizes. Init comes first, TakeSecond takes the figures since its last call,
 * and EndCall fixes the end that Report measures to. The formatters further down turn a finished
 * report into text and keep no state.
 */
#include "examples/loopback_call/video_direction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "examples/loopback_call/call_options.h"

namespace loopback {

namespace {

// Kilobits in a byte count, which reads as a rate only when the count spans one second: 125000
// bytes give 1000.0.
double Kbps(uint64_t bytes) { return static_cast<double>(bytes) * 8.0 / 1000.0; }

}  // namespace

// The meter and the start time are set before the key is tried, so the result speaks for the wire
// alone.
bool VideoDirection::Init(const uint8_t* srtpKey, uint8_t mediaPayloadType, int64_t callStartUs,
                          size_t expectedPictures) {
  meter_.Start(callStartUs, expectedPictures);
  callStartUs_ = callStartUs;
  return wire_.Init(srtpKey, mediaPayloadType);
}

void VideoDirection::OnPacket(const uint8_t* data, size_t len, bool isRtcp, int64_t sendUs,
                              bool delivered, int64_t arriveUs) {
  // RTCP counts here as well as media. A packet that was not delivered raises only bytesSent_, so
  // the two totals drift apart by what was lost.
  bytesSent_ += len;
  if (delivered) bytesArrived_ += len;
  wire_.OnPacket(data, len, isRtcp, sendUs, delivered, arriveUs);
}

void VideoDirection::OnSenderEvent(const VideoFrameEvent& e) {
  // A negative number must not reach the ring: -1 cast to a 64-bit size_t, modulo 8192, would
  // overwrite slot 8191.
  if (e.kind != VideoFrameEvent::kCaptured || e.number < 0) return;
  // Stored before the waiting pictures are released, since Show looks the time up here. Picture
  // 8200 takes slot 8 over from picture 8.
  captures_[static_cast<size_t>(e.number) % kCaptureRing] = {e.number, e.timeUs};
  highestCaptured_ = std::max(highestCaptured_, e.number);
  // Pictures shown before their capture's event came can be counted now.
  while (!waiting_.empty() && waiting_.front().number <= highestCaptured_) {
    // Only the front is tested, so an event whose capture is already known still stays behind an
    // earlier one that waits.
    Deliver(waiting_.front());
    waiting_.pop_front();
  }
}

void VideoDirection::OnReceiverEvent(const VideoFrameEvent& e) {
  const bool picture = e.kind == VideoFrameEvent::kShown;
  // endUs_ is -1 until EndCall, so no event is too late before that. Afterwards an event timed at
  // or before the end is still accepted, however late it arrives.
  if ((!picture && e.kind != VideoFrameEvent::kShownUpTo) || (endUs_ >= 0 && e.timeUs > endUs_)) {
    return;
  }
  // Events of one side come in order: a picture waits behind those before
  // it, so the meter sees the pictures in the order they were shown (and
  // learns how far they are known only once it has them).
  if (waiting_.empty() && (!picture || e.number < 0 || e.number <= highestCaptured_)) {
    Deliver(e);
  } else {
    // With 41 the highest capture, shown picture 42 waits here, and a kShownUpTo that follows it
    // waits too. The capture event of 42 then releases both, in order.
    waiting_.push_back(e);
  }
}

void VideoDirection::Deliver(const VideoFrameEvent& e) {
  if (e.kind == VideoFrameEvent::kShownUpTo) {
    meter_.ShownUpTo(e.timeUs);
  } else {
    Show(e, true);
  }
}

void VideoDirection::Show(const VideoFrameEvent& e, bool captureKnown) {
  int64_t captureUs = -1;
  if (captureKnown && e.number >= 0) {
    const Capture& c = captures_[static_cast<size_t>(e.number) % kCaptureRing];
    // The slot may already belong to a picture 8192 numbers later, or be unfilled. Comparing the
    // numbers keeps a foreign capture time out; the picture is still metered, with -1 for its
    // capture.
    if (c.number == e.number) captureUs = c.timeUs;
  }
  meter_.OnShown(e.timeUs, e.number, e.psnrDb, captureUs);
  // A return to an earlier size is a new entry: 640x360, 320x180, 640x360 keeps three sizes and
  // counts two changes. Once the array is full, changes are only counted.
  if (e.width > 0 && (e.width != lastWidth_ || e.height != lastHeight_)) {
    if (sizesKept_ < VideoDirectionReport::kSizeChangesKept) {
      sizes_[sizesKept_++] = {static_cast<double>(e.timeUs - callStartUs_) / 1e6, e.width,
                              e.height};
    }
    // The first picture sets a size but changes none, so it is not counted.
    if (lastWidth_ > 0) sizeChanges_++;
  }
  lastWidth_ = e.width;
  lastHeight_ = e.height;
  // Smallest and largest go by area, and width and height are kept as a pair from one picture:
  // 320x180 (57600) replaces 640x360 (230400).
  if (minW_ == 0 || e.width * e.height < minW_ * minH_) {
    minW_ = e.width;
    minH_ = e.height;
  }
  if (e.width * e.height > maxW_ * maxH_) {
    maxW_ = e.width;
    maxH_ = e.height;
  }
}

void VideoDirection::EndCall(int64_t endUs) {
  endUs_ = endUs;
  while (!waiting_.empty()) {
    // A picture whose capture never came finds no match in the ring and goes to the meter without
    // a delay. One that only stood behind it still gets its capture time.
    if (waiting_.front().timeUs <= endUs) Deliver(waiting_.front());
    waiting_.pop_front();
  }
}

// Each call moves the starting point for the next, so a second reader of the same direction would
// take bytes away from the first.
VideoSecond VideoDirection::TakeSecond(int64_t nowUs) {
  VideoSecond s;
  s.sendKbps = Kbps(bytesSent_ - bytesSentBefore_);
  s.arrivedKbps = Kbps(bytesArrived_ - bytesArrivedBefore_);
  bytesSentBefore_ = bytesSent_;
  bytesArrivedBefore_ = bytesArrived_;
  const VideoQualityMeter::Second m = meter_.TakeSecond(nowUs);
  s.frames = m.frames;
  s.psnrDb = m.psnrMeanDb;
  s.freezes = m.freezes;
  s.frozenMs = m.frozenMs;
  // The size is that of the last picture shown at all, so a second without pictures repeats it.
  s.width = lastWidth_;
  s.height = lastHeight_;
  return s;
}

VideoDirectionReport VideoDirection::Report(int64_t settleUs) {
  VideoDirectionReport r;
  // EndCall has to come before this, or the summary is taken up to time 0.
  const int64_t end = endUs_ >= 0 ? endUs_ : 0;
  r.quality = meter_.Summary(end);
  r.wire = wire_.Totals();
  // With the end at 60000000 and settleUs at 500000, the cutoff passed is 59500000.
  r.framesSentBeforeSettle = wire_.FramesSentBefore(end - settleUs);
  r.smallestWidth = minW_;
  r.smallestHeight = minH_;
  r.largestWidth = maxW_;
  r.largestHeight = maxH_;
  r.lastWidth = lastWidth_;
  r.lastHeight = lastHeight_;
  std::copy(sizes_, sizes_ + sizesKept_, r.sizes);
  r.sizesKept = sizesKept_;
  r.sizeChanges = sizeChanges_;
  return r;
}

// Rounds up so that a fraction of a second still gets room. Zero or negative seconds give 0, which
// Init takes as unknown.
size_t MostPicturesShown(double seconds) {
  constexpr double kMostShownPerSecond = 2.0 * kMaxCameraFps;
  return seconds > 0 ? static_cast<size_t>(std::ceil(seconds * kMostShownPerSecond)) : 0;
}

std::string FormatShownSizes(const VideoDirectionReport& r) {
  // In the order shown: a direction that stepped down and stayed reads so.
  std::string text = "    pictures shown: ";
  char buf[64];
  for (size_t i = 0; i < r.sizesKept; ++i) {
    const VideoDirectionReport::SizeChange& c = r.sizes[i];
    // The first size is printed without its time; only changes carry one.
    if (i == 0) {
      std::snprintf(buf, sizeof(buf), "%dx%d", c.width, c.height);
    } else {
      std::snprintf(buf, sizeof(buf), ", from %.1f s %dx%d", c.atS, c.width, c.height);
    }
    text += buf;
  }
  // Sizes shown are the changes plus the first one. Ten changes make 11 sizes; with 8 kept, 3 are
  // left to mention.
  const int64_t untold = r.sizeChanges + 1 - static_cast<int64_t>(r.sizesKept);
  if (untold > 0) {
    std::snprintf(buf, sizeof(buf), ", %lld changes more, the last %dx%d",
                  static_cast<long long>(untold), r.lastWidth, r.lastHeight);
    text += buf;
  }
  return text + "\n";
}

std::string FormatVideoDirection(const std::string& direction, const VideoDirectionReport& r,
                                 const VideoLayerFigures& layer, int64_t keyRequests,
                                 double callSeconds) {
  std::string text = FormatVideoSummary(direction, r.quality, callSeconds);
  char buf[512];
  const VideoWireTotals& w = r.wire;
  // The string behind the decoded count is a temporary, which lives until this whole call ends, so
  // its pointer stays valid while snprintf reads it.
  std::snprintf(buf, sizeof(buf),
                "    frames: %llu captured, %llu sent, %llu reached the far side, %s decoded, "
                "%lld shown (%lld of them a picture shown again)\n",
                static_cast<unsigned long long>(layer.captured),
                static_cast<unsigned long long>(w.framesSent),
                static_cast<unsigned long long>(w.framesReached),
                layer.decoded > 0 ? std::to_string(layer.decoded).c_str() : "n/a",
                static_cast<long long>(r.quality.shown), static_cast<long long>(r.quality.repeats));
  text += buf;
  std::snprintf(buf, sizeof(buf),
                "    packets: %llu media, %llu parity, %llu resent; %llu media lost on the wire, "
                "repaired %llu by FEC and %llu by retransmission, %llu still lost\n",
                static_cast<unsigned long long>(w.mediaSent),
                static_cast<unsigned long long>(w.paritySent),
                static_cast<unsigned long long>(w.resent),
                static_cast<unsigned long long>(w.mediaLost),
                static_cast<unsigned long long>(w.repairedByFec),
                static_cast<unsigned long long>(w.repairedByRetransmission),
                static_cast<unsigned long long>(w.stillLost));
  text += buf;
  std::snprintf(buf, sizeof(buf),
                "    key frames: %lld requested by the receiver (PLI/FIR), %llu asked by the "
                "sender's application; %u NACKs\n",
                static_cast<long long>(keyRequests),
                static_cast<unsigned long long>(layer.keyFramesAsked), w.feedback.nacks);
  text += buf;
  // A request in force is worth the line even when no picture was shown; the size then reads "none
  // shown".
  if (r.lastWidth > 0 || layer.appliedTmmbrKbps > 0) {
    const std::string last = r.lastWidth > 0 ? std::to_string(r.lastWidth) + "x" +
                                                   std::to_string(r.lastHeight)
                                             : std::string("none shown");
    // The request in force beside the receiver's estimate it came from, and
    // how often the sender's application raised it towards that estimate.
    const std::string tmmbr =
        layer.appliedTmmbrKbps > 0
            ? ", TMMBR in force " + std::to_string(layer.appliedTmmbrKbps) +
                  " kbit/s (the receiver's estimate " + std::to_string(layer.estimateKbps) +
                  " kbit/s; raised " + std::to_string(layer.tmmbrRaised) +
                  " times by the sender's application)"
            : std::string();
    std::snprintf(buf, sizeof(buf), "    sender's layer at the end (the last picture shown): %s%s\n",
                  last.c_str(), tmmbr.c_str());
    text += buf;
  }
  // Without a kept size the formatter would still count one untold change, so it is not called
  // then.
  if (r.sizesKept > 0) text += FormatShownSizes(r);
  if (layer.layerWidth > 0) {
    std::snprintf(buf, sizeof(buf),
                  "    the sender's answer to the watch request: %ux%u, up to %u kbit/s\n",
                  layer.layerWidth, layer.layerHeight, layer.layerKbps);
    text += buf;
  }
  if (layer.analysisDropped > 0) {
    std::snprintf(buf, sizeof(buf),
                  "    %llu pictures shown while the measurement was behind: counted, not "
                  "measured\n",
                  static_cast<unsigned long long>(layer.analysisDropped));
    text += buf;
  }
  return text;
}

std::string VideoResultLine(const std::string& direction, const VideoDirectionReport& r,
                            const VideoLayerFigures& layer, int64_t keyRequests) {
  const VideoQualitySummary& q = r.quality;
  const VideoWireTotals& w = r.wire;
  char buf[768];
  // A decoded count that was not reported appears as a plain 0 here, not as "n/a". frozenShare is
  // a fraction, 0.05 printing as 5.00, and min_height is the height of the picture with the
  // smallest area.
  std::snprintf(
      buf, sizeof(buf),
      "video_result: dir=%s captured=%llu frames_sent=%llu frames_settled=%llu "
      "frames_reached=%llu decoded=%llu shown=%lld matched=%lld repeats=%lld out_of_order=%lld "
      "psnr_mean=%.2f psnr_p5=%.2f psnr_min=%.2f freezes=%lld longest_freeze_ms=%lld "
      "frozen_pct=%.2f first_frame_ms=%lld watched_ms=%lld delay_mean_ms=%.1f delay_p95_ms=%.1f "
      "key_requests=%lld media_lost=%llu fec_repaired=%llu rtx_repaired=%llu still_lost=%llu "
      "resent=%llu malformed=%llu min_height=%d",
      direction.c_str(), static_cast<unsigned long long>(layer.captured),
      static_cast<unsigned long long>(w.framesSent),
      static_cast<unsigned long long>(r.framesSentBeforeSettle),
      static_cast<unsigned long long>(w.framesReached),
      static_cast<unsigned long long>(layer.decoded), static_cast<long long>(q.shown),
      static_cast<long long>(q.matched), static_cast<long long>(q.repeats),
      static_cast<long long>(q.outOfOrder), q.psnrMeanDb, q.psnrP5Db, q.psnrMinDb,
      static_cast<long long>(q.freezes.count), static_cast<long long>(q.freezes.longestMs),
      q.frozenShare * 100.0, static_cast<long long>(q.firstFrameMs),
      static_cast<long long>(q.watchedMs), q.delayMeanMs,
      q.delayP95Ms, static_cast<long long>(keyRequests),
      static_cast<unsigned long long>(w.mediaLost),
      static_cast<unsigned long long>(w.repairedByFec),
      static_cast<unsigned long long>(w.repairedByRetransmission),
      static_cast<unsigned long long>(w.stillLost), static_cast<unsigned long long>(w.resent),
      static_cast<unsigned long long>(w.malformed), r.smallestHeight);
  return buf;
}

}  // namespace loopback
