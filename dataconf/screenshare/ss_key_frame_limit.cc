/*
 * Spaces key frames by keeping one pending request as a reference tick plus a delay.
 * SetKeyFrameReq creates or tightens that request, and GetNextFrameType answers it once the delay
 * has passed. Answering saves the state it replaces, so that KeyFrameNotMade can put it back when
 * no key frame came out.
 */
#include "dataconf/screenshare/ss_key_frame_limit.h"

#include <algorithm>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"

void CSsKeyFrameLimit::ResetKeyFrameLimit() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_pending = false;
  m_haveLastKeyFrame = false;
  m_lastKeyFrame = 0;
  m_dwNextKeyFrame = 0;
  m_keyFrameDelay = SS_KEY_FRAME_DEFAULT_DELAY;
  m_served = false;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== CSsKeyFrameLimit::ResetKeyFrameLimit  [Share].";
}

void CSsKeyFrameLimit::SetKeyFrameReq(uint32_t delayMs) {
  std::lock_guard<std::mutex> hold(m_mutex);
  const uint32_t now = get_tick_count();
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== CSsKeyFrameLimit::SetKeyFrameReq  [Share]. Delay:" << delayMs
                      << ", m_dwNextKeyFrame:" << m_dwNextKeyFrame << ", Time:" << now
                      << ", LastKeyFrame:" << m_lastKeyFrame;
  if (m_pending) {
    // Only the delay shrinks; the reference tick stays. With reference 5000 and delay 1000, a
    // second request of 200 moves the first due tick from 6001 to 5201.
    m_keyFrameDelay = std::min(m_keyFrameDelay, delayMs);
    return;
  }
  // Due `delayMs` after the reference tick; differences wrap, so a
  // reference before tick 0 is as good as any other.
  if (!m_haveLastKeyFrame || now - m_lastKeyFrame > delayMs) {
    // Backdating the reference makes the request due from the next tick on.
    m_dwNextKeyFrame = now - delayMs;
  } else {
    m_dwNextKeyFrame = m_lastKeyFrame;
  }
  m_pending = true;
  m_keyFrameDelay = delayMs;
}

uint32_t CSsKeyFrameLimit::GetNextFrameType() {
  std::lock_guard<std::mutex> hold(m_mutex);
  const uint32_t now = get_tick_count();
  // The comparison is strict: reference 5000 with delay 1000 still yields P at tick 6000.
  if (!m_pending || now - m_dwNextKeyFrame <= m_keyFrameDelay) return SS_FRAME_TYPE_P;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "=== CSsKeyFrameLimit::GetNextFrameType  [Share]. Get Key Frame! Time:" << now
                      << ", LastKeyFrame:" << m_lastKeyFrame << ", NextKeyFrame:" << m_dwNextKeyFrame;
  m_served = true;
  // These copies must be taken before the lines below overwrite the last key frame.
  m_servedHaveLastKeyFrame = m_haveLastKeyFrame;
  m_servedLastKeyFrame = m_lastKeyFrame;
  m_servedNextKeyFrame = m_dwNextKeyFrame;
  m_servedDelay = m_keyFrameDelay;
  m_haveLastKeyFrame = true;
  m_lastKeyFrame = now;
  m_pending = false;
  return SS_FRAME_TYPE_KEY;
}

void CSsKeyFrameLimit::KeyFrameNotMade() {
  std::lock_guard<std::mutex> hold(m_mutex);
  // One answer can be undone once; a repeated call, or one after a reset, changes nothing.
  if (!m_served) return;
  MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "=== CSsKeyFrameLimit::KeyFrameNotMade  [Share]. Request again, NextKeyFrame:"
                         << m_servedNextKeyFrame << ", LastKeyFrame:" << m_servedLastKeyFrame;
  // The served request was due already: its reference tick and delay keep
  // it due; a newer one can only be served by the same key frame.
  m_keyFrameDelay = m_pending ? std::min(m_keyFrameDelay, m_servedDelay) : m_servedDelay;
  m_pending = true;
  m_dwNextKeyFrame = m_servedNextKeyFrame;
  // Later requests then measure their delay from the key frame before the failed one.
  m_haveLastKeyFrame = m_servedHaveLastKeyFrame;
  m_lastKeyFrame = m_servedLastKeyFrame;
  m_served = false;
}
