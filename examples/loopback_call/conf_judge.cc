#include "examples/loopback_call/conf_judge.h"

#include <utility>

namespace loopback {

DrawnJudge::DrawnJudge(int32_t fps, PushedFn pushed) : fps_(fps), pushedFn_(std::move(pushed)) {}

const ScreenPicture& DrawnJudge::PushedPicture(uint32_t frame) {
  // A display draws a picture again when it refreshes: the same frame is
  // judged several times in a row and drawn once.
  if (pushedFrame_ != static_cast<int64_t>(frame)) {
    pushedFrame_ = -1;
    pushedFn_(frame, &pushed_);
    pushedFrame_ = frame;
  }
  return pushed_;
}

bool DrawnJudge::Judge(const ScreenPicture& drawn, int64_t pushedSoFar, DrawnVerdict* out) {
  const int32_t w = drawn.width, h = drawn.height;
  ScreenLuma(drawn, &drawnLuma_);
  uint16_t stamp = 0;
  if (!ReadStampLuma(drawnLuma_.data(), w, w, h, &stamp)) return false;
  // The 16-bit stamp and the pictures pushed so far give the frame.
  uint32_t frame = stamp;
  while (static_cast<int64_t>(frame) + 65536 <= pushedSoFar) frame += 65536;
  const ScreenPicture& pushed = PushedPicture(frame);
  DrawnVerdict verdict;
  verdict.frame = frame;
  if (pushed.width == w && pushed.height == h) {
    if (pushedLumaFrame_ != static_cast<int64_t>(frame)) {
      ScreenLuma(pushed, &pushedLuma_);
      pushedLumaFrame_ = frame;
    }
    // The cursor drawn over the picture is the newest the sharer reported
    // when the picture was drawn: its report travels apart from the
    // picture, so it may belong to a picture pushed a little before or
    // after. The nearest report it matches counts; the PSNR leaves the
    // cursor out.
    ScreenRect skip;
    const int32_t reach = kCursorReachS * fps_;
    for (int32_t step = 0; step <= 2 * reach && verdict.cursorLag == kCursorNotFound; ++step) {
      const int32_t lag = (step % 2 == 0 ? 1 : -1) * ((step + 1) / 2);
      if (static_cast<int64_t>(frame) + lag < 0) continue;
      const ScreenCursor cursor = CursorAt(frame + lag, w, h, fps_);
      if (!CursorShown(pushedLuma_, drawnLuma_.data(), w, h, cursor)) continue;
      verdict.cursorLag = lag;
      const ScreenRect box = CursorBox(cursor);
      skip = ScreenRect{box.x - 1, box.y - 1, box.w + 2, box.h + 2};
    }
    verdict.psnr = LumaPsnrPlane(pushedLuma_, w, h, drawnLuma_.data(), w, skip);
  }
  *out = verdict;
  return true;
}

}  // namespace loopback
