/*
 * Forwards frames and statistics queries to a video-engine decoder channel through the handle
 * given at construction, turning engine failures into error reports. Each hand-over is bracketed
 * by two clock readings, and the difference goes into a ring that the averaging method reads. The
 * frame counter links the two: it picks the slot to write and tells the reader how many slots hold
 * real values.
 */
#include "media/dataconf/rtc_dataconf_decoder.h"

#include <cstdint>
#include <new>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_dataconf_codes.h"
#include "media/session/oxe_video_table.h"
#include "platform/os/step_clock.h"

namespace dataconf_decoder {

// Kinds of the engine-error store: a failed hand-over counts as a data-path
// error (its own counter in the video ring), statistics as a video one.
constexpr int32_t kDataKind = 2;
constexpr int32_t kVideoKind = 1;
constexpr int32_t kInputDataLine = 48;
constexpr int32_t kStatisticsLine = 81;

// Null: the date, which the hand-over has always been timed with.
std::atomic<platform::os::Clock*> g_clock{nullptr};

// The pointer is loaded afresh on each call, so a newly set clock counts from the next reading; it
// is borrowed, and must outlive its use here.
uint64_t NowMs() {
  platform::os::Clock* clock = g_clock.load();
  if (clock == nullptr) clock = platform::os::Clock::Wall();
  return static_cast<uint64_t>(clock->NowMs());
}

// For log text only: handle 0x12345678 gives 0x5678, printed as 22136, so different handles can
// log alike.
uint32_t HandleLow(OXE_V_HANDLE handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle) & 0xFFFFu);
}

}  // namespace dataconf_decoder

void CRTCDataConfDecoder::SetClockForTesting(platform::os::Clock* clock) {
  dataconf_decoder::g_clock.store(clock);
}

CRTCDataConfDecoder* CRTCDataConfDecoder::Create(OXE_V_HANDLE decoder, uint16_t decWidth, uint16_t decHeight) {
  CRTCDataConfDecoder* wrapper = new (std::nothrow) CRTCDataConfDecoder(decoder, decWidth, decHeight);
  if (wrapper == nullptr) {
    MEDIA_LOG(kLogError, "new CRTCDataConfDecoder failed");
  }
  return wrapper;
}

CRTCDataConfDecoder::CRTCDataConfDecoder(OXE_V_HANDLE decoder, uint16_t decWidth, uint16_t decHeight)
    : m_decoder(decoder), m_decWidth(decWidth), m_decHeight(decHeight) {
  // Before C++20 a default-constructed atomic holds no defined value, so each slot is set here.
  for (std::atomic<uint32_t>& slot : m_inputTimes) {
    slot.store(0, std::memory_order_relaxed);
  }
  MEDIA_LOG(kLogInfo, "dataconf decoder: %u", dataconf_decoder::HandleLow(decoder));
}

CRTCDataConfDecoder::~CRTCDataConfDecoder() { MEDIA_LOG_FUNC("~CRTCDataConfDecoder", kLogInfo, "Destructor"); }

int32_t CRTCDataConfDecoder::InputData(OXE_V_DEC_INPUT_FRAME* frame) {
  const uint64_t t0 = dataconf_decoder::NowMs();
  const int32_t result = OxeVideoEngine()->Decoder_InputData(m_decoder, frame);
  const uint64_t t1 = dataconf_decoder::NowMs();
  // Load and later store instead of an atomic increment: this relies on a single thread handing
  // over frames.
  const uint32_t count = m_frameCount.load(std::memory_order_relaxed);
  m_inputTimes[count % kDataConfDecodeTimeRing].store(static_cast<uint32_t>(t1 - t0), std::memory_order_relaxed);
  // Published after the slot is written; the release pairs with the acquire in
  // GetDecodeFrameTimeTaken, so a reader that sees the new count also sees that slot filled.
  m_frameCount.store(count + 1, std::memory_order_release);
  if (result != 0) {
    RTCReportOxeInterfaceError(dataconf_decoder::kDataKind, "err>OXE_V_Decoder_InputData error(ret:%d)", result,
                               "InputData", dataconf_decoder::kInputDataLine);
    return kDataConfErr;
  }
  return kDataConfOk;
}

int32_t CRTCDataConfDecoder::GetDecodeFrameTimeTaken(uint32_t* ms) const {
  const uint32_t count = m_frameCount.load(std::memory_order_acquire);
  // After 3 frames taking 4, 6 and 11 ms, n is 3 and the result 21 / 3 = 7; after 40 frames n
  // stays 32, and fractions are dropped.
  const uint32_t n = count < kDataConfDecodeTimeRing ? count : kDataConfDecodeTimeRing;
  if (n == 0 || ms == nullptr) {
    return kDataConfErr;
  }
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += m_inputTimes[i].load(std::memory_order_relaxed);
  }
  *ms = sum / n;
  return kDataConfOk;
}

int32_t CRTCDataConfDecoder::GetStatistics(OxeDecChrStatistics* record) {
  if (record == nullptr) {
    return kDataConfOk;
  }
  const int32_t result = OxeVideoEngine()->Decoder_GetStatistics(m_decoder, 0, record);
  if (result != 0) {
    RTCReportOxeInterfaceError(dataconf_decoder::kVideoKind, "err>OXE_V_Decoder_GetChrStatistics:ret(%d)", result,
                               "GetRecvStatisticInfos", dataconf_decoder::kStatisticsLine);
  }
  // Unlike InputData, this passes the engine's own code through, so failures are not limited to
  // -1.
  return result;
}

int32_t CRTCDataConfDecoder::Differs(OXE_V_HANDLE decoder, uint16_t decWidth, uint16_t decHeight) const {
  return (decoder != m_decoder || decWidth != m_decWidth || decHeight != m_decHeight) ? 1 : 0;
}
