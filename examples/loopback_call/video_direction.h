// One direction's video as the report sees it, from three places: the
// sending side's camera (when each stamped picture was captured), the wire
// between the sides (VideoWire), and the receiving side's window (when each
// picture was shown, its stamp and PSNR). It gives the figures per second
// (live line, CSV, chart) and for the whole call (report, result line).
//
// Times are microseconds on one clock shared by both sides: the machine's
// monotonic clock, or the call's virtual clock. Not thread-safe: fed by the
// loop that moves the call's packets and messages.
#ifndef EXAMPLES_LOOPBACK_CALL_VIDEO_DIRECTION_H
#define EXAMPLES_LOOPBACK_CALL_VIDEO_DIRECTION_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "examples/loopback_call/video_quality.h"
#include "examples/loopback_call/video_wire.h"

namespace loopback {

// A per-picture event of a side, as the endpoint reports it. kShownUpTo
// carries no picture: every picture the side showed before `timeUs` has
// been reported before it.
struct VideoFrameEvent {
  enum Kind : uint8_t { kCaptured = 1, kShown = 2, kShownUpTo = 3 } kind = kCaptured;
  int64_t number = -1;
  int64_t timeUs = 0;    // capture or show time
  double psnrDb = 0.0;   // shown: NaN when not measured
  int32_t width = 0, height = 0;
};

// What the two sides' layers said about the direction (the sender's and
// the receiver's counters), for the report.
struct VideoLayerFigures {
  uint64_t captured = 0;         // by the sender's camera
  uint64_t decoded = 0;          // by the receiver's decoder (0: not reported)
  uint64_t shownByWindow = 0;    // pictures the receiver's window got
  uint64_t keyFramesAsked = 0;   // the sender's application asked its encoder
  uint64_t analysisDropped = 0;  // shown but not measured (the analysis was behind)
  uint32_t estimateKbps = 0;     // the receiver's latest bandwidth estimate
  uint32_t tmmbrAsked = 0;       // times the receiver passed it on as the TMMBR
  uint32_t appliedTmmbrKbps = 0; // the request in force at the sender
  uint32_t tmmbrRaised = 0;      // rises of it the sender's application asked for
  // The sender's answer to the receiver's watch request (event 1001): the
  // layer it offers, not what it sends at a given moment.
  uint16_t layerWidth = 0, layerHeight = 0, layerKbps = 0;
};

struct VideoSecond {
  double sendKbps = 0.0;     // video RTP and RTCP the sender put on the wire
  double arrivedKbps = 0.0;  // of that, what arrived
  int64_t frames = 0;        // shown
  double psnrDb = 0.0;       // mean of the second (NaN: none measured)
  int64_t freezes = 0;
  int64_t frozenMs = 0;
  int32_t width = 0, height = 0;  // of the last picture shown (0: none)
};

struct VideoDirectionReport {
  VideoQualitySummary quality;
  VideoWireTotals wire;
  uint64_t framesSentBeforeSettle = 0;  // sent while the call had time to show them
  int32_t smallestWidth = 0, smallestHeight = 0;  // of the pictures shown
  int32_t largestWidth = 0, largestHeight = 0;
  int32_t lastWidth = 0, lastHeight = 0;  // the last picture shown: what the sender sent at the end
  // The sizes shown in the order they came: the first, then each change
  // (at most kSizeChangesKept; sizeChanges counts them all).
  struct SizeChange {
    double atS = 0.0;  // into the call
    int32_t width = 0, height = 0;
  };
  static constexpr size_t kSizeChangesKept = 8;
  SizeChange sizes[kSizeChangesKept] = {};
  size_t sizesKept = 0;
  int64_t sizeChanges = 0;
};

class VideoDirection {
 public:
  // `srtpKey` of the sender (30 bytes), or null for clear RTP; the call's
  // start on the shared clock; the most pictures the call may show (0:
  // unknown), which sizes the figures' store once. False when libsrtp
  // refuses the key.
  bool Init(const uint8_t* srtpKey, uint8_t mediaPayloadType, int64_t callStartUs,
            size_t expectedPictures = 0);

  // A video packet the sender handed out, and its fate on the wire.
  void OnPacket(const uint8_t* data, size_t len, bool isRtcp, int64_t sendUs, bool delivered,
                int64_t arriveUs);
  const std::vector<uint8_t>& last_clear() const { return wire_.last_clear(); }

  // The sender's camera captured picture `number` (its captures come with
  // the sender's events) and the receiver showed one.
  void OnSenderEvent(const VideoFrameEvent& e);
  void OnReceiverEvent(const VideoFrameEvent& e);
  // The call is over at `endUs`: later pictures do not count, and those
  // still waiting for their capture time are counted without it.
  void EndCall(int64_t endUs);

  VideoSecond TakeSecond(int64_t nowUs);
  // The figures of the call. Frames sent count when sent at least
  // `settleUs` before the end (the last ones are still on their way).
  VideoDirectionReport Report(int64_t settleUs);
  // The last TMMBR the receiver's RTCP asked for (-1: none): the direction
  // of the receiver's RTCP is the other one, so the caller asks the probe
  // of the receiver's packets.
  int64_t lastTmmbrKbps() const { return wire_.lastTmmbrKbps(); }
  // Frames the sender sent so far.
  uint64_t FramesSent() const { return wire_.FramesSentBefore(INT64_MAX); }
  // The feedback of the sender's RTCP so far (its requests about the
  // other direction).
  const RtcpFeedback& Feedback() const { return wire_.feedback(); }

 private:
  void Show(const VideoFrameEvent& e, bool captureKnown);
  // A receiver's event whose turn came: a picture, or how far they are known.
  void Deliver(const VideoFrameEvent& e);

  // The capture times of the sender's recent pictures, by number modulo
  // the ring's size: a picture is shown within seconds of its capture, and
  // one shown later than this many pictures after it has no delay.
  static constexpr size_t kCaptureRing = 8192;
  struct Capture {
    int64_t number = -1;
    int64_t timeUs = 0;
  };

  VideoWire wire_;
  VideoQualityMeter meter_;
  std::vector<Capture> captures_ = std::vector<Capture>(kCaptureRing);
  int64_t highestCaptured_ = -1;
  std::deque<VideoFrameEvent> waiting_;  // shown before their capture came
  int64_t endUs_ = -1;
  uint64_t bytesSent_ = 0, bytesArrived_ = 0;
  uint64_t bytesSentBefore_ = 0, bytesArrivedBefore_ = 0;
  int32_t lastWidth_ = 0, lastHeight_ = 0;
  int32_t minW_ = 0, minH_ = 0, maxW_ = 0, maxH_ = 0;
  int64_t callStartUs_ = 0;
  VideoDirectionReport::SizeChange sizes_[VideoDirectionReport::kSizeChangesKept] = {};
  size_t sizesKept_ = 0;
  int64_t sizeChanges_ = 0;
};

// The most pictures a call of `seconds` may show one way: the camera's
// highest rate, twice over for pictures a window shows again.
size_t MostPicturesShown(double seconds);

// The report section of one direction ("video A -> B: ..."), several lines.
std::string FormatVideoDirection(const std::string& direction, const VideoDirectionReport& r,
                                 const VideoLayerFigures& layer, int64_t keyRequests,
                                 double callSeconds);
// "    pictures shown: 640x360, from 12.3 s 320x180\n": the sizes in the
// order they were shown.
std::string FormatShownSizes(const VideoDirectionReport& r);
// "video_result: dir=AB frames_sent=... shown=... psnr_mean=... ..."
std::string VideoResultLine(const std::string& direction, const VideoDirectionReport& r,
                            const VideoLayerFigures& layer, int64_t keyRequests);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_VIDEO_DIRECTION_H
