// The audio object's own packets (empty packets that keep the path open
// while no audio is sent, the STUN keep-alive) and the send-interval jitter
// figures of the send path.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_defs.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/common/media_call_out.h"
#include "media/common/media_log.h"
#include "media/common/media_utils.h"
#include "support/nettools/mediaSocket/stun_manager.h"

void RtcAudioDeviceResetForTesting();
void RtcAudioFileResetForTesting();

namespace rtc_audio_control {

constexpr uint8_t kEmptyPktFirstByte = 0x78;
constexpr uint8_t kEmptyPktSecondByte = 0x80;
constexpr uint8_t kEmptyPktMarkerExt = 0xFF;
constexpr uint32_t kEmptyRtpLength = 12;
constexpr uint32_t kEmptyRtcpLength = 8;
constexpr uint32_t kKeepaliveBuffer = 256;
constexpr uint32_t kKeepaliveKeySize = 48;
// One sixteenth, the gain RFC 3550 uses for its interarrival jitter estimate.
constexpr double kJitterGain = 0.0625;
// Marks "no reading yet"; real readings come from a monotonic millisecond clock and are not
// negative.
constexpr int64_t kNone = -1;

// Process-wide and shared by every session's send thread: each word is
// atomic, the figures as a whole are only as coherent as the sends allow.
std::atomic<int64_t> g_lastSendMs{kNone};
std::atomic<int64_t> g_lastIntervalMs{kNone};
std::atomic<uint32_t> g_maxDeviation{0};
std::atomic<double> g_smoothedDeviation{0.0};
std::atomic<bool> g_inspectReset{false};
std::atomic<bool> g_fullReset{true};

}  // namespace rtc_audio_control

// Called for each send, it compares the gap since the last send with the gap before it. Sends at
// 1000, 1020 and 1045 ms give gaps of 20 and 25, so the deviation is 5, the maximum 5 and the
// smoothed value 5 * 0.0625 = 0.3125. The first two sends after a full reset produce no figure.
void MeasureSendInterval(uint64_t nowMs) {
  using namespace rtc_audio_control;  // NOLINT: this file's own state
  // exchange takes the request and clears it in one step, so a single sending thread carries it
  // out. The last send time is kept here, so the next gap is measured at once and only the
  // comparison waits for one more send.
  if (g_inspectReset.exchange(false)) {
    g_maxDeviation.store(0);
    g_smoothedDeviation.store(0.0);
    g_lastIntervalMs.store(kNone);
  }
  if (g_fullReset.exchange(false)) {
    g_lastSendMs.store(kNone);
    g_lastIntervalMs.store(kNone);
    g_maxDeviation.store(0);
    g_smoothedDeviation.store(0.0);
  }
  const int64_t now = static_cast<int64_t>(nowMs);
  const int64_t previous = g_lastSendMs.exchange(now);
  if (previous == kNone) {
    return;
  }
  const int64_t interval = now - previous;
  const int64_t previousInterval = g_lastIntervalMs.exchange(interval);
  if (previousInterval == kNone) {
    return;
  }
  const int64_t deviation = std::llabs(interval - previousInterval);
  if (static_cast<uint64_t>(deviation) > g_maxDeviation.load()) {
    g_maxDeviation.store(static_cast<uint32_t>(deviation));
  }
  g_smoothedDeviation.store(static_cast<double>(deviation) * kJitterGain +
                            g_smoothedDeviation.load() * (1.0 - kJitterGain));
}

uint32_t GetSendIntervalJitterMax() { return rtc_audio_control::g_maxDeviation.load(); }

// Adding 0.5 before the cast rounds to the nearest millisecond: 0.3125 reads as 0 and 0.6 as 1.
uint32_t GetSendIntervalJitterAvg() {
  return static_cast<uint32_t>(rtc_audio_control::g_smoothedDeviation.load() + 0.5);
}

double GetSendIntervalJitterSmoothed() { return rtc_audio_control::g_smoothedDeviation.load(); }

// Only leaves a request. The figures are cleared by the next MeasureSendInterval, so until another
// packet is sent the getters still return the old values.
void ResetSendIntervalJitter() { rtc_audio_control::g_inspectReset.store(true); }

void RequestSendIntervalFullReset() { rtc_audio_control::g_fullReset.store(true); }

// Builds a bare RTP packet and a bare RTCP packet with the session's local SSRC and delivers them
// in that order. Nothing is sent while no send callback is set.
void CRTCAudio::SendEmptyPacket(uint32_t extension) {
  using namespace rtc_audio_control;  // NOLINT: this file's own constants
  const MEDIA_SEND_PACKET_FUNC send = m_pSendPktCallback.load();
  if (send == nullptr) {
    return;
  }
  const uint32_t ssrc = Media_Htonl(m_uiLocalSsrc.load());
  const uint8_t marker =
      (m_bEmptyPktExtFlag.load() != 0 || extension != 0) ? kEmptyPktMarkerExt : 0x00;
  uint8_t rtp[kEmptyRtpLength] = {kEmptyPktFirstByte, kEmptyPktSecondByte, marker, 0x00};
  // RTP keeps the SSRC at byte 8 of its header and RTCP at byte 4, hence the different offsets. It
  // was already put in network byte order above.
  memcpy(rtp + 8, &ssrc, sizeof(ssrc));
  uint8_t rtcp[kEmptyRtcpLength] = {kEmptyPktFirstByte, kEmptyPktSecondByte, 0x00, 0x00};
  memcpy(rtcp + 4, &ssrc, sizeof(ssrc));
  // Sent in the clear: the far end drops them before its SRTP step.
  IRTCAudioDeliveryHolder* holder = m_deliveryHolder.load();
  RtcAudioDeliverHeldOr(0L, m_streamDeliveries, holder, send, m_uiSessionId,
                        static_cast<uint32_t>(RTC_AUDIO_PKT_RTP), rtp, kEmptyRtpLength);
  RtcAudioDeliverHeldOr(0L, m_streamDeliveries, holder, send, m_uiSessionId,
                        static_cast<uint32_t>(RTC_AUDIO_PKT_RTCP), rtcp, kEmptyRtcpLength);
}

void CRTCAudio::AudioInspect() {
  if (m_pAudioStatistcs != nullptr) {
    m_pAudioStatistcs->AudioInspectProcess();
  }
}

void CRTCAudio::SendKeepalivePacket() {
  using namespace rtc_audio_control;  // NOLINT: this file's own constants
  const MEDIA_SEND_PACKET_FUNC send = m_pSendPktCallback.load();
  if (send == nullptr) {
    return;
  }
  uint8_t buffer[kKeepaliveBuffer];
  memset(buffer, 0, sizeof(buffer));
  char key[kKeepaliveKeySize];
  // The key carries the session id, so each session has its own. With a ten-digit id it takes 21
  // characters and a terminator, well inside the 48 bytes.
  snprintf(key, sizeof(key), "stun_audio_%u", m_uiSessionId);
  // Passed by address: it goes in as the buffer's capacity, and the value it holds after the build
  // is the length delivered.
  uint32_t length = kKeepaliveBuffer;
  const int32_t ret = StunMgrBuildStunPacket(key, buffer, &length);
  if (ret != 0) {
    MEDIA_LOG(kLogDebug, "build stun packet error! ret: %d", ret);
    return;
  }
  RtcAudioDeliverHeldOr(0L, m_streamDeliveries, m_deliveryHolder.load(), send, m_uiSessionId,
                        static_cast<uint32_t>(MEDIA_PACKET_AUDIO_KEEPALIVE), buffer, length);
}

void RtcAudioControlResetForTesting() {
  RtcAudioDeviceResetForTesting();
  RtcAudioFileResetForTesting();
  RTCAudioClearFirstDecodedKeys();
  rtc_audio_control::g_inspectReset.store(false);
  // True is the value at load. The jitter figures themselves are not cleared here; the next
  // measured send does that.
  rtc_audio_control::g_fullReset.store(true);
  RtcAudioSetControlOps(nullptr);
}
