// Annotation over the shared screen in the data-conference mode, through the
// screen share's annotation exports of the conference the media layer
// joined. The sharer announces its share (size and pixel density, as
// MEDIA_AUX_GetStartShareParams gives them) the way a client's signalling
// would; here the announcement is OUT/share_u<user>.txt. At the annotation
// time a viewer starts annotating the sharer's screen with the announced
// density and draws one stroke over it (a diagonal across the middle, in
// the page units of that density, as MEDIA_AUX_GetRemotePPIVal gives them
// back for the sharer once the annotation runs); the sharer starts annotating
// its own share a moment later (its annotation key is what lets the
// viewer's stroke travel), waits until the stroke is on its layer (1.5 s at
// most), saves its annotated picture and ends annotating (the share is
// paused while the sharer annotates, so that span is kept short: the
// picture files and the record are written after it). The viewer saves its
// own annotated picture at once: the sharer's end of annotating clears
// every stroke of its share, the viewer's included. The viewer ends
// annotating 0.6 s after the stroke (its remote-control input is refused
// while it annotates: keep the two apart), whether or not its stroke went
// out by then: the layer sends it once the sharer's key let it.
//
// Each saved picture goes to OUT/anno_u<user>.png, with beside it the
// pushed picture of the frame its stamp names (_pushed.png) and the stroke
// as the pixels where the two differ (_stroke.png: white on black), for the
// report's check of the stroke's place. What happened and when (monotonic
// microseconds) goes to OUT/anno_u<user>.txt: the sharer's "began_us" and
// "ended_us" (its share paused), a viewer's "viewer_began_us" and
// "viewer_ended_us" (its view showed its annotation page, not the share).
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_ANNO_H
#define EXAMPLES_LOOPBACK_CALL_CONF_SCREEN_ANNO_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "examples/loopback_call/conf_options.h"
#include "examples/loopback_call/conf_screen.h"

namespace loopback {

// The stroke's ends in screen pixels, as fractions of the screen's sides.
constexpr double kScreenStrokeFrom[2] = {0.30, 0.40};
constexpr double kScreenStrokeTo[2] = {0.70, 0.60};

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
