// A data-conference viewer's judgement of each picture its view draws:
// which pushed picture it shows (the stamp in its corner), how closely
// (luma PSNR outside the cursor) and where the sharer's cursor drawn over it
// was reported. The judge keeps the planes it works on (the drawn picture's
// luma, the pushed picture and its luma) from one picture to the next: a
// viewer judges every picture drawn, and a fresh set of picture-sized
// blocks each time would make its resident memory follow how many are in
// flight. Used on one thread.
#ifndef EXAMPLES_LOOPBACK_CALL_CONF_JUDGE_H
#define EXAMPLES_LOOPBACK_CALL_CONF_JUDGE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "examples/loopback_call/conf_report.h"
#include "examples/loopback_call/conf_screen.h"

namespace loopback {

// How far (s) from a drawn picture the sharer's report of the cursor drawn
// over it may lie.
constexpr int32_t kCursorReachS = 2;

struct DrawnVerdict {
  uint32_t frame = 0;  // the pushed picture shown
  double psnr = 0.0;   // outside the cursor when it was found; 0 for another size
  int32_t cursorLag = kCursorNotFound;
};

class DrawnJudge {
 public:
  // Draws the pushed picture of a frame number (the sharer's sequence or
  // its slides, stamped); called again for the same frame it must draw
  // the same picture.
  using PushedFn = std::function<void(uint32_t frame, ScreenPicture* out)>;

  DrawnJudge(int32_t fps, PushedFn pushed);

  // Judges `drawn` (drawn when at most `pushedSoFar` pictures can have
  // been pushed: the 16-bit stamp is read as the latest frame up to
  // there). False when the stamp is unreadable.
  bool Judge(const ScreenPicture& drawn, int64_t pushedSoFar, DrawnVerdict* out);
  // The pushed picture of `frame`, valid until the next call of either.
  const ScreenPicture& PushedPicture(uint32_t frame);

 private:
  int32_t fps_;
  PushedFn pushedFn_;
  std::vector<uint8_t> drawnLuma_;
  ScreenPicture pushed_;
  std::vector<uint8_t> pushedLuma_;
  int64_t pushedFrame_ = -1;       // the frame pushed_ holds
  int64_t pushedLumaFrame_ = -1;   // the frame pushedLuma_ was made from
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_CONF_JUDGE_H
