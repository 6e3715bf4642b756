// The viewer's expected-frame-rate feedback.
#include "dataconf/screenshare/ss_viewer_frame_rate.h"

#include "dataconf/mcs/mc_log.h"

// Turns decode and draw times into a frame rate and passes it, scaled by a factor, to a callback.
// Process makes the periodic decision: it follows the switch, lets the factor climb after a full
// buffer, and reports a rate that moved enough. UpdateJBFrameBufferUsedLevel acts between those
// decisions, cutting the factor and reporting at once. Both paths share the factor, the recovery
// flag and the last rate.
#define SS_EFR_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

constexpr float kFactorNormal = 0.9f;
constexpr float kFactorFull = 0.5f;
constexpr float kFactorRecovering = 0.7f;
// Time at the lowest fill level after which the factor climbs.
constexpr uint32_t kRecoverFirstMs = 10001;
constexpr uint32_t kRecoverDoneMs = 30001;
// Rate changes of this much or less are not worth a report.
constexpr uint32_t kReportStep = 2;
// Decode and draw faster than this keep up with the sharer.
constexpr uint32_t kKeepUpMs = 34;

}  // namespace

void CSsExpectFrameRate::Process(uint32_t enable, uint32_t render_average, uint32_t now) {
  // Compares with the stored switch before the next line overwrites it, so leaving the value 1
  // sends the 0 report once and not on each later pass.
  if (enable != 1 && m_dwExpectFrameRateEnable.load() == 1) DisableExpectFrameRate();
  m_dwExpectFrameRateEnable.store(enable);
  if (enable == 0) return;
  bool force = false;
  if (m_dwJbUsedLevel.load() == SS_JB_LEVEL_LOW && m_bJbRecovering.load() != 0) {
    const uint32_t since = now - m_dwJbLevelOneTime.load();
    if (since >= kRecoverDoneMs) {
      m_reportFrameRateFactor.store(kFactorNormal);
      m_bJbRecovering.store(0);
      force = true;
    } else if (since >= kRecoverFirstMs) {
      m_reportFrameRateFactor.store(kFactorRecovering);
      force = true;
    }
  }
  const uint32_t rate = GetExpectFrameRate(render_average);
  const uint32_t last = m_dwLastExpectFrame.load();
  SS_EFR_LOG(MC_LOG_INFO) << "== expectFrameRate: " << rate << " m_dwLastExpectFrame: " << last;
  const uint32_t change = rate > last ? rate - last : last - rate;
  if (change > kReportStep || force) {
    // Must run before the store below: UpdateExpectFrameRate reads a last rate of 0 as "nothing
    // decided yet" and then holds back a first rate of 30.
    UpdateExpectFrameRate(rate);
    m_dwLastExpectFrame.store(rate);
  }
}

uint32_t CSsExpectFrameRate::GetExpectFrameRate(uint32_t render_average) const {
  uint64_t total = static_cast<uint64_t>(render_average) + m_dwDecodeAverageTime.load();
  if (total == 0) total = 1;
  SS_EFR_LOG(MC_LOG_INFO) << "==> CSsRoleViewer::GetExpectFrameRate Begin. renderAverageTime: " << render_average
                          << ", decodeAverageTime: " << m_dwDecodeAverageTime.load()
                          << ", expectFrameRate: " << 1000 / total;
  if (total < kKeepUpMs) return SS_EXPECT_FRAME_RATE_MAX;
  return static_cast<uint32_t>(1000 / total);
}

void CSsExpectFrameRate::UpdateExpectFrameRate(uint32_t rate) {
  if (rate >= SS_EXPECT_FRAME_RATE_MAX && m_dwLastExpectFrame.load() == 0) return;
  const float factor = m_reportFrameRateFactor.load();
  uint32_t reported = static_cast<uint32_t>(factor * static_cast<float>(rate));
  // The cast truncates, so 25 at factor 0.5 gives 12. A result of 0 is raised to 1 because 0 tells
  // the sharer to switch the feedback off.
  if (reported < 1) reported = 1;
  SS_EFR_LOG(MC_LOG_INFO) << "expectFrameRate: " << rate << " reportFrameRate: " << reported
                          << " m_reportFrameRateFactor: " << factor;
  if (m_report != nullptr) m_report(m_context, rate, reported);
}

void CSsExpectFrameRate::DisableExpectFrameRate() {
  SS_EFR_LOG(MC_LOG_INFO) << "disable function";
  if (m_report != nullptr) m_report(m_context, 0, 0);
}

void CSsExpectFrameRate::UpdateJBFrameBufferUsedLevel(uint32_t level, uint32_t now) {
  SS_EFR_LOG(MC_LOG_INFO) << "JBBufferUsedLevel: " << level;
  m_dwJbUsedLevel.store(level);
  if (level == SS_JB_LEVEL_FULL) {
    m_reportFrameRateFactor.store(kFactorFull);
    UpdateExpectFrameRate(m_dwLastExpectFrame.load());
    m_bJbRecovering.store(1);
  } else if (level == SS_JB_LEVEL_LOW) {
    // Each report of the lowest level restarts the recovery clock that Process measures against.
    m_dwJbLevelOneTime.store(now);
  }
}
