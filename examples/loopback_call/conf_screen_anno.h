// Annotation over the shared screen in the data-conference mode, through the
// screen share's annotation exports of the conference the media layer
// joined. The sharer announces its share (size and pixel density, as
// MEDIA_AUX_GetStartShareParams gives them) the way a client's signalling
// would; here the announcement is OUT/share_u<user>.txt. At the annotation
// time a viewer starts annotating the sharer's screen with the announced
// density and draws one stroke over it (a diagonal across the middle, in
// the page units of that density, as MEDIA_AUX_GetRemotePPIVal gives them
// back for the sharer once the annotation runs); the sharer starts annotating
// its own share a moment later, once the viewer's stroke is made (its
// annotation key is what lets the viewer's stroke travel), waits until the
// stroke is on its layer (1.5 s at most), saves its annotated picture and
// ends annotating (the share is paused while the sharer annotates, so that
// span is kept short: the picture files and the record are written after
// it). The viewer saves its own annotated picture at once: the sharer's
// end of annotating clears every stroke of its share, the viewer's
// included. The viewer ends annotating 0.6 s after its stroke was done
// (its remote-control input is refused while it annotates: keep the two
// apart), whether or not its stroke went out by then: the layer sends it
// once the sharer's key let it.
//
// Each saved picture goes to OUT/anno_u<user>.png, with beside it the
// pushed picture of the frame its stamp names (_pushed.png) and the stroke
// as the pixels where the two differ (_stroke.png: white on black), for the
// report's check of the stroke's place. What happened and when (monotonic
// microseconds) goes to OUT/anno_u<user>.txt: the sharer's "began_us" and
// "ended_us" (its share paused), a viewer's "viewer_draws_at_us" (written
// at its start: the sharer waits for its stroke), "viewer_began_us" and
// "viewer_ended_us" (its view showed its annotation page, not the share),
// "stroke_us" and "stroke_done_us" (when its stroke began and was done).
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_ANNO_H
#define EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_ANNO_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "examples/loopback_call/conf_options.h"
#include "examples/loopback_call/conf_screen.h"

namespace loopback {

// The stroke's ends in screen pixels, as fractions of the screen's sides.
constexpr double kScreenStrokeFrom[2] = {0.30, 0.40};
constexpr double kScreenStrokeTo[2] = {0.70, 0.60};

// What a viewer's record says of its annotation, as the sharer reads it
// while the viewer runs: whether it is still to make its stroke (it said
// it draws and has neither done so nor given up) or to save its annotated
// picture (it began annotating and has neither saved nor given up). An
// "error" line is a viewer that gave up.
struct ViewerAnnoProgress {
  enum Step { kDraw, kSave };
  bool draws = false;
  bool drew = false;
  bool began = false;
  bool saved = false;

  bool StillTo(Step step) const { return step == kDraw ? draws && !drew : began && !saved; }

  static ViewerAnnoProgress Of(const std::string& record) {
    ViewerAnnoProgress p;
    size_t at = 0;
    while (at < record.size()) {
      size_t end = record.find('\n', at);
      if (end == std::string::npos) end = record.size();
      const std::string line = record.substr(at, end - at);
      at = end + 1;
      auto is = [&line](const char* key) { return line.compare(0, std::strlen(key), key) == 0; };
      const bool gaveUp = is("error ");
      p.draws = p.draws || is("viewer_draws_at_us ");
      p.drew = p.drew || gaveUp || is("stroke_done_us ");
      p.began = p.began || is("viewer_began_us ");
      p.saved = p.saved || gaveUp || is("viewer_saved_us ") || is("viewer_not_saved_us ");
    }
    return p;
  }
};

class ConfScreenAnnotation {
 public:
  // The pushed picture of a frame (the sharer's, which both sides can make).
  using PushedPicture = std::function<void(uint32_t frame, ScreenPicture* out)>;
  ConfScreenAnnotation(const ConfOptions& options, int64_t startUs, PushedPicture pushed)
      : o_(options), startUs_(startUs), pushed_(std::move(pushed)) {}
  ~ConfScreenAnnotation() { Stop(); }
  // Runs the script on a thread of its own when an annotation time was
  // given.
  void Start(uint64_t confHandle);
  void Stop();

 private:
  void Run();
  bool Announce();
  bool ReadAnnouncement(uint32_t* ppiX, uint32_t* ppiY);
  bool WaitUntil(int64_t untilUs, const std::function<bool()>& done);
  bool Draw();
  bool HoldsStroke(uint64_t owner);
  bool NoViewerStillTo(ViewerAnnoProgress::Step step) const;
  bool ViewersDrew() const;
  bool ViewersSaved() const;
  void Annotate();
  std::string Base() const;
  bool SaveBmp();
  bool Keep();
  void Note(const std::string& line);
  void WriteRecord();

  ConfOptions o_;
  int64_t startUs_;
  PushedPicture pushed_;
  uint64_t handle_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // Page units (twips, 1440 an inch) per screen pixel at the sharer's density.
  double twipsX_ = 15.0;
  double twipsY_ = 15.0;
  std::string record_;
  // The record's lines wait in `record_` (the sharer's share is paused).
  bool holdNotes_ = false;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_ANNO_H
