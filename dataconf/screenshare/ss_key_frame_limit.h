// Turns key-frame requests into key frames without letting them come faster
// than a set interval. Requests arrive from several sides (a viewer's
// request, a key frame forced by the media layer); the ENCODE task asks once
// per picture which frame type to encode. A key frame is produced at the
// first picture after the request is due, never sooner than the request's
// delay after the previous key frame. Ticks are get_tick_count
// milliseconds; differences wrap at 32 bits.
//
// Threads: SetKeyFrameReq on the component's thread and the engine's
// message thread, GetNextFrameType and KeyFrameNotMade on the thread that
// feeds the encoder; each is one step with respect to the others (a small
// lock).
#ifndef DATACONF_SCREENSHARE_SS_KEY_FRAME_LIMIT_H
#define DATACONF_SCREENSHARE_SS_KEY_FRAME_LIMIT_H

#include <cstdint>
#include <mutex>

constexpr uint32_t SS_FRAME_TYPE_P = 0;
constexpr uint32_t SS_FRAME_TYPE_KEY = 2;
constexpr uint32_t SS_KEY_FRAME_DEFAULT_DELAY = 1000;

class CSsKeyFrameLimit {
 public:
  CSsKeyFrameLimit() = default;
  virtual ~CSsKeyFrameLimit() = default;
  CSsKeyFrameLimit(const CSsKeyFrameLimit&) = delete;
  CSsKeyFrameLimit& operator=(const CSsKeyFrameLimit&) = delete;

  // Back to idle; the last key frame is forgotten.
  void ResetKeyFrameLimit();
  // Registers a request due `delayMs` after the last key frame (or now,
  // when that is longer ago). A pending request is only ever made earlier.
  void SetKeyFrameReq(uint32_t delayMs);
  // SS_FRAME_TYPE_KEY once a pending request is due, else SS_FRAME_TYPE_P.
  uint32_t GetNextFrameType();
  // The key frame GetNextFrameType handed out last reached no encoder (no
  // picture, or the encoder refused it): the request it served is pending
  // again, due at once, and the last key frame is the one before. A request
  // made in between collapses into it.
  void KeyFrameNotMade();

 private:
  std::mutex m_mutex;
  // Ticks carry no "unset" value: the conference's clock starts at 0 and
  // wraps, so whether a request is pending or a key frame was made is kept
  // apart from the ticks.
  bool m_pending = false;
  bool m_haveLastKeyFrame = false;
  uint32_t m_lastKeyFrame = 0;
  uint32_t m_dwNextKeyFrame = 0;  // the pending request's reference tick
  uint32_t m_keyFrameDelay = SS_KEY_FRAME_DEFAULT_DELAY;
  // What the last handed-out key frame served, for KeyFrameNotMade.
  bool m_served = false;
  bool m_servedHaveLastKeyFrame = false;
  uint32_t m_servedLastKeyFrame = 0;
  uint32_t m_servedNextKeyFrame = 0;
  uint32_t m_servedDelay = SS_KEY_FRAME_DEFAULT_DELAY;
};

#endif  // DATACONF_SCREENSHARE_SS_KEY_FRAME_LIMIT_H
