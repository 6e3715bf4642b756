// The figures of a screen share between endpoint processes. Each endpoint
// writes its own record in the output folder while it runs: the sharer one
// line per pushed picture (its stamp, the monotonic time of the push,
// whether it is black), each viewer one line per drawn picture (the stamp
// read back, the monotonic time it was drawn, its luma PSNR against the
// pushed picture outside the cursor). All processes run on one host, so the
// monotonic clocks agree. The report step reads them back and gives the
// per-second table (share.csv) and the checks of report.txt.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_REPORT_H
#define EXAMPLES_LOOPBACK_CALL_CONF_REPORT_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace loopback {

struct PushedPicture {
  uint32_t frame = 0;
  int64_t us = 0;
  bool black = false;
  // The push call: the picture reached the share between these two times
  // (0: the record does not say).
  int64_t callUs = 0, returnUs = 0;
};

// One RTP packet of the share the sharer sent: its size, whether it ends a
// picture (the marker bit), and its sequence number and timestamp (the RTP
// header stays in the clear under SRTP).
struct SentPacket {
  int64_t us = 0;
  uint32_t bytes = 0;
  bool marker = false;
  uint16_t seq = 0;
  uint32_t ts = 0;
  bool hasHeader = false;  // seq and ts recorded
};

// One RTP packet of the share as a viewer received it from the relay.
struct ReceivedPacket {
  int64_t us = 0;
  uint16_t seq = 0;
  uint32_t ts = 0;
  bool marker = false;
};

// The sharer's cursor in a drawn picture: how many pictures later (earlier
// when negative) than the drawn one the sharer reported the position it is
// drawn at, or one of these.
constexpr int32_t kCursorNotJudged = 1000000;  // a record without the cursor's field
constexpr int32_t kCursorNotFound = -1000000;  // not at any position reported near that picture

// A drawn picture's PSNR when only its stamp was read (its viewer's judge
// was too far behind to keep the picture): drawn, not measured.
constexpr double kPsnrNotJudged = -1.0;

struct DrawnPicture {
  uint32_t frame = 0;
  int64_t us = 0;
  double psnr = 0.0;  // outside the cursor when it was found; kPsnrNotJudged
  int32_t cursorLag = kCursorNotJudged;
};

// A time a viewer viewed (monotonic microseconds).
struct ViewWindow {
  int64_t fromUs = 0, toUs = 0;
};

// One picture the sharer sent: the RTP packets of one timestamp, and the
// pushed picture it holds.
struct SentFrame {
  uint32_t ts = 0;
  int64_t firstUs = 0, lastUs = 0;  // when its first and its last packet left
  uint16_t firstSeq = 0;
  uint32_t packets = 0;  // sequence numbers firstSeq onwards, sent in order
  // The pushed pictures (frame numbers) it may hold, oldest to newest, and
  // the one it most likely holds (-1: not known); how long before the
  // frame's timestamp that one reached the share.
  int64_t oldest = -1, newest = -1, likely = -1;
  int64_t likelyLeadUs = 0;
};

// The engine stamps a pass's capture time a moment after the pass copied
// its picture (more under load): a picture that reached the share less
// than this before a frame's timestamp may have come too late for the
// pass, which then took the picture before it again.
constexpr int64_t kCloseCallUs = 3000;
// How long that can take on a loaded machine (17 ms seen, and once 54 ms
// with the pass held up): a picture not drawn whose frame was stamped
// sooner than this after it landed is named a possible repeat, not a loss.
constexpr int64_t kMayRepeatUs = 20000;

// The share's RTP clock: ticks a millisecond.
constexpr int64_t kRtpTicksPerMs = 90;

// The sharer's sent pictures in the order they left. The share's encoder
// takes the newest picture pushed once a pass, and the engine stamps the
// pass's capture time (the monotonic clock in ms) as the RTP timestamp, at
// the 90 kHz the H.264 and H.265 payload formats clock it (the low 32 bits
// of the ticks): a frame holds a picture that had reached the share by its
// timestamp and was still the newest after the timestamp of the frame
// before (a pass copies its picture after the one before fed its own).
// Most likely it holds the newest picture whose push call had returned by
// its timestamp; a pass held up between its copy and its feed took an
// older one. `byTimestamp` is false when the record has no RTP header
// fields or its timestamps do not read as that clock (each frame's a few
// seconds at most before its first packet left): then each picture counts
// as sent when a picture went out from its push until half an interval
// after the next (SentPictures), and the frames carry no packets.
struct SentFrames {
  std::vector<SentFrame> frames;
  bool byTimestamp = false;
};
SentFrames FramesSent(const std::vector<PushedPicture>& pushed, const std::vector<SentPacket>& sent);

// Why a viewer did not draw a picture the sharer sent while it viewed.
enum class MissCause {
  kUnknown,        // no record of what the viewer received
  kLostOnTheWay,   // some of its packets never reached the viewer
  kHeldUp,         // received whole; the viewer drew nothing more for a while, then a newer picture
  // Received whole while the view was still drawing older pictures, and
  // enough newer frames followed it before the view drew a newer picture
  // for the viewer's frame ring (it keeps the newest) to have replaced it.
  kBehind,
  kViewEnded,      // received whole; the view drew nothing after it
  // Received whole and not drawn, or never sent: its frame was stamped
  // soon after it reached the share, and its pass may have taken the
  // picture before it (drawn) again.
  kMaybeRepeat,
  kNotDrawn,       // received whole and the view drew on: lost inside the viewer
};

struct PictureMiss {
  uint32_t frame = 0;
  int64_t pushUs = 0;
  MissCause cause = MissCause::kUnknown;
  uint32_t packetsSent = 0, packetsReceived = 0;
  int64_t arrivedUs = 0;    // its last packet reached the viewer
  int64_t nextDrawnUs = 0;  // the next picture the view drew after that (0: none)
  uint32_t nextDrawn = 0;   // which
  // When the next picture drawn was an older one: the first newer one the
  // view drew after it arrived (0: none), and how many frames sent after
  // its own had reached the viewer whole by then.
  int64_t caughtUpUs = 0;
  uint32_t caughtUpWith = 0;
  uint32_t framesBefore = 0;
  int64_t leadUs = 0;       // how long before its frame's stamp it reached the share
};

// A viewer drawing nothing for this long after a picture arrived was held
// up (it draws a new picture some 50 ms after it arrives, and shows what it
// has again at least every 200 ms).
constexpr int64_t kHeldUpUs = 250000;
// The viewer's frame ring has three slots and keeps the newest: one picture
// being drawn and two waiting. A waiting picture is replaced only when a
// frame is decoded while every slot is taken and it is the oldest waiting:
// at least this many frames sent after it must have been decoded (and so
// received) before the view took a picture again.
constexpr uint32_t kRingReplacesAfter = 2;

// One line of a miss: its cause and the figures behind it, times from
// `firstPushUs`.
std::string DescribeMiss(const PictureMiss& miss, int64_t firstPushUs);

// One viewer's share as the report judges it.
struct ViewerShare {
  uint32_t user = 0;
  uint64_t expected = 0;      // non-black pictures pushed while it viewed
  uint64_t encoded = 0;       // pushed pictures the sharer sent while it viewed (black ones aside)
  uint64_t drawn = 0;         // of those, drawn
  // Frame by frame, over the pictures pushed while it viewed (black ones
  // aside), when the sharer's record gives its frames: those never sent
  // (the share's encoder took a newer one), and those sent and not drawn,
  // each with its cause.
  std::vector<uint32_t> notSent;
  std::vector<PictureMiss> misses;
  uint64_t outOfOrder = 0;    // drawn pictures older than one drawn before
  double psnrMean = 0.0, psnrP5 = 0.0;
  double latencyMedianMs = 0.0, latencyP95Ms = 0.0;
  // Between two pictures drawn in one window, not counting a run of black
  // pictures the sharer may leave out.
  double longestGapS = 0.0;
  // Per window: from its start to the first picture at 32 dB (-1: none).
  std::vector<double> firstGoodAfterS;
};

// One second of the share, counted from the first push.
struct ShareSecond {
  int64_t second = 0;
  uint64_t pushed = 0;
  uint64_t encoded = 0;                // pushed pictures sent (SentPictures, from the frames when given)
  double sendKbps = 0.0;
  std::map<uint32_t, uint64_t> drawn;  // per viewer
  double latencyMedianMs = 0.0, latencyP95Ms = 0.0;
  double psnrMean = 0.0, psnrMin = 0.0;
};

// Which pushed pictures the sharer sent: picture i counts as sent when a
// picture went out (an RTP packet with the marker bit) from its push until
// half an interval after the next push (a sharer capturing faster than the
// pictures come codes one picture several times; it counts once). `pushed`
// in push order.
std::vector<bool> SentPictures(const std::vector<PushedPicture>& pushed, const std::vector<SentPacket>& sent);
// The same from the frames: the pictures they likely hold.
std::vector<bool> SentPictures(const std::vector<PushedPicture>& pushed, const SentFrames& sent);

// The value at fraction `q` (0..1) of the sorted values (nearest rank); 0
// for none.
double Percentile(std::vector<double> values, double q);

// Judges one viewer's drawn pictures (each frame once, when first drawn)
// against the pushed ones over the windows it viewed: against the pictures
// the sharer sent when `sent` is given, frame by frame with the causes of
// the misses when it was attributed by timestamp (from what the viewer
// received, when `received` is given). A picture the viewer drew was sent,
// whatever the attribution said. With what the viewer received, a frame
// that reached it whole held the picture it may hold that the viewer drew
// first after the frame arrived (and no frame before held),
// or at a close call the picture before it again, when that one was drawn;
// without it, when a frame's likely picture was not drawn but another it
// may hold was, and no other frame likely holds that one (or the likely
// picture was a close call and that one is the picture before it).
ViewerShare JudgeViewer(uint32_t user, const std::vector<PushedPicture>& pushed,
                        const std::vector<DrawnPicture>& drawn, const std::vector<ViewWindow>& windows,
                        const SentFrames* sent = nullptr, const std::vector<ReceivedPacket>* received = nullptr);

// The same over the span [fromUs, toUs) only: the viewer's windows cut to
// it and the pictures pushed in it (what a viewer drew while the relay sent
// damage, or before and after another viewer was killed). A span the
// viewer did not view gives nothing expected.
ViewerShare JudgeViewerBetween(uint32_t user, const std::vector<PushedPicture>& pushed,
                               const std::vector<DrawnPicture>& drawn, const std::vector<ViewWindow>& windows,
                               const SentFrames* sent, int64_t fromUs, int64_t toUs);

// Where one viewer drew the sharer's cursor. Each view counts from the
// first picture that shows it (a view's first pictures may come before the
// first position reaches it): of the pictures judged from there, those
// showing it at a position the sharer reported, and the median lag of
// those (pictures); and the longest a view drew pictures before its first
// one with the cursor (s; -1 when a view drew pictures but never the
// cursor).
struct CursorShare {
  uint64_t judged = 0;
  uint64_t found = 0;
  double medianLag = 0.0;
  double longestWaitS = 0.0;
};
CursorShare JudgeCursor(const std::vector<DrawnPicture>& drawn, const std::vector<ViewWindow>& windows);

// The per-second table of all viewers.
std::vector<ShareSecond> ShareSeconds(const std::vector<PushedPicture>& pushed,
                                      const std::map<uint32_t, std::vector<DrawnPicture>>& drawn,
                                      const std::vector<SentPacket>& sent = {}, const SentFrames* frames = nullptr);

// Which pushed pictures the sharer may leave out: the black ones (and
// those the report marked so, pushed while the sharer annotated) and those
// pushed in the half second after one, while its share takes up again.
// `pushed` in push order.
std::vector<bool> AsidePictures(const std::vector<PushedPicture>& pushed);

// The sharer's share was paused from `fromUs` to `toUs` (while the sharer
// annotated), and its capture drops a picture pushed then. Marks black
// (aside) every picture whose push call overlapped that time: one whose
// call began before the pause may have landed after it began. A record
// without the call's times goes by the push time.
void SetAsideWhilePaused(std::vector<PushedPicture>* pushed, int64_t fromUs, int64_t toUs);

// A span of the share around a viewer's kill over which the sharer was
// expected to send: [fromUs, toUs), the pictures in it it was to send
// (`counted`) and those it could leave out (`aside`).
struct SendSpan {
  int64_t fromUs = 0, toUs = 0;
  uint32_t counted = 0, aside = 0;
  uint32_t wanted = 0;  // the pictures `spanUs` holds at the pushing rate
};
// The spans just before and just after `killUs`, each reaching as far as
// it takes to hold `spanUs` worth of pictures (at the pushing rate) the
// sharer was to send: a span that meets pictures left out (a pause while
// the sharer annotated, a black run) reaches past them. The span after
// ends at `endUs` at the latest (the share's end). Either may count no
// picture: the kill came at the share's start or end.
void SpansAroundKill(const std::vector<PushedPicture>& pushed, int64_t killUs, int64_t spanUs, int64_t endUs,
                     SendSpan* before, SendSpan* after);

// How long the spans around a kill reach on each side, and the share's
// last stretch they leave out: what was pushed in the share's last half
// second may never go out.
constexpr int64_t kKillSpanUs = 3000000;
constexpr int64_t kShareTailUs = 500000;

// Whether the share recorded in `dir` (the sharer's pushed.csv and its
// annotation record anno_u<sharer>.txt) holds, after a viewer's kill
// (the killed_us line of dir/scenario.txt), the span the report judges it
// over, whole: until then the sharer and the other viewers stay past their
// planned end. A kill near the share's planned end, or in its black
// second, would otherwise leave the report nothing to judge after it.
// False while there is no kill on record, and while the sharer annotates
// (the pictures it pushes then are left out once it is done).
bool SpanAfterKillFull(const std::string& dir, uint32_t sharerUser);

// Ends every view at the share's end (`shareEndUs`, its last push) at the
// latest: the share stops with its last push, and what was pushed in its
// last half second may never go out, so a viewer that stays to draw the
// share's last pictures is not judged on those.
void EndViewsWithTheShare(std::vector<ViewWindow>* windows, int64_t shareEndUs);

// The "name number" lines of a record (monotonic microseconds; a line may
// carry more fields after its first number): each name's first number. An
// unreadable file gives none.
std::map<std::string, int64_t> ReadNamedTimes(const std::string& path);

// A record file written as things happen, line by line: nothing of it stays
// in the process's memory, so an endpoint that runs for an hour does not
// grow with its records, and one killed partway leaves what it wrote up to
// its last Flush. Lines may be added from any thread (the C library's
// stream lock keeps each whole); Flush from any thread too.
class LineRecord {
 public:
  LineRecord() = default;
  LineRecord(const LineRecord&) = delete;
  LineRecord& operator=(const LineRecord&) = delete;
  ~LineRecord();
  // Starts the file afresh with `header` (a line, or null for none); false
  // when it cannot be written.
  bool Open(const std::string& path, const char* header);
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes out what was added; false once a write failed.
  bool Flush();
  // Flushes and closes; false when a write failed (true for a record not
  // open).
  bool Close();
  bool ok() const { return ok_.load(); }

 private:
  std::FILE* f_ = nullptr;
  std::atomic<bool> ok_{false};
};

// The typed lines of the record files (the formats WritePushed, WriteSent
// and WriteReceived use, read back by ReadPushed, ReadSent and
// ReadReceived).
constexpr const char* kPushedHeader = "frame,us,black,call_us,return_us";
constexpr const char* kSentHeader = "us,bytes,marker,seq,ts";
constexpr const char* kReceivedHeader = "us,seq,ts,marker";
void AddPushed(LineRecord* record, const PushedPicture& p);
void AddSent(LineRecord* record, const SentPacket& p);
void AddReceived(LineRecord* record, const ReceivedPacket& p);

// A viewer's drawn record written as it goes, each line flushed: a viewer
// killed partway leaves every picture it judged and its views, the open
// one with its end 0 ("view,from,0" when a view opens, "view,from,to" when
// it closes). ReadDrawn reads it back.
class DrawnRecord {
 public:
  // Starts the file afresh; false when it cannot be written.
  bool Open(const std::string& path) { return file_.Open(path, nullptr); }
  void ViewOpened(int64_t fromUs);
  void ViewClosed(int64_t fromUs, int64_t toUs);
  void Add(const DrawnPicture& d);
  // False once a write failed.
  bool ok() const { return file_.ok(); }

 private:
  LineRecord file_;
};

// A view whose end the record does not give (its viewer was killed, or
// its record cut) ends at `endUs`.
void CloseOpenViews(std::vector<ViewWindow>* windows, int64_t endUs);

// Record files: the pushed pictures' lines after a header (an older record's
// "frame,us,black" lines read with the push call's times 0), the drawn
// pictures' "frame,us,psnr,cursor lag" lines (the lag may be missing: not
// judged). A drawn record's view lines: a later line with the same start
// gives the view's end (0: still open). The sent and received packets'
// lines after a header (an older sent record's "us,bytes,marker" lines read
// without seq and ts).
bool WritePushed(const std::string& path, const std::vector<PushedPicture>& pushed);
bool ReadPushed(const std::string& path, std::vector<PushedPicture>* pushed);
bool WriteDrawn(const std::string& path, const std::vector<ViewWindow>& windows,
                const std::vector<DrawnPicture>& drawn);
bool ReadDrawn(const std::string& path, std::vector<ViewWindow>* windows, std::vector<DrawnPicture>* drawn);

bool WriteSent(const std::string& path, const std::vector<SentPacket>& sent);
bool ReadSent(const std::string& path, std::vector<SentPacket>* sent);
bool ReadReceived(const std::string& path, std::vector<ReceivedPacket>* received);

// share.csv of the seconds.

bool WriteShareCsv(const std::string& path, const std::vector<ShareSecond>& seconds,
                   const std::vector<uint32_t>& viewers);

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_REPORT_H
