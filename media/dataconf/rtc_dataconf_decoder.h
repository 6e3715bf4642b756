// The decoder side of the aux and data-conference down streams:
// CRTCDataConfDecoder wraps a video-engine decoder channel that someone else
// created (the screen-share component names it for a remote share, the
// application for the data conference). The network glue hands it every
// reassembled frame; the wrapper times each hand-over into a ring of the
// last 32, and reads the channel's statistics for the QoS loop.
//
// The wrapper never creates, starts, stops or deletes the channel.
//
// Threads: InputData runs on the network layer's frame thread of the owning
// stream; GetStatistics under the owning stream's stream lock. The counter
// and the ring are plain words written by the frame thread only: a reader
// on another thread may see the duration of the frame being handed over or
// miss it, which only moves an average by one frame.
#ifndef MEDIA_DATACONF_RTC_DATACONF_DECODER_H
#define MEDIA_DATACONF_RTC_DATACONF_DECODER_H

#include <atomic>
#include <cstdint>

#include "platform/os/step_clock.h"
#include "video_engine/engine/oxe_video_records.h"

// Frames whose hand-over time the average covers.
constexpr uint32_t kDataConfDecodeTimeRing = 32;

class CRTCDataConfDecoder {
 public:
  // A wrapper over `decoder`, or null when memory is short ("new
  // CRTCDataConfDecoder failed"). The sizes are only stored and compared.
  static CRTCDataConfDecoder* Create(OXE_V_HANDLE decoder, uint16_t decWidth, uint16_t decHeight);
  CRTCDataConfDecoder(OXE_V_HANDLE decoder, uint16_t decWidth, uint16_t decHeight);
  ~CRTCDataConfDecoder();
  CRTCDataConfDecoder(const CRTCDataConfDecoder&) = delete;
  CRTCDataConfDecoder& operator=(const CRTCDataConfDecoder&) = delete;

  // Hands one frame to the channel and records how long that took (also
  // when the engine refuses it). 0, or -1 with one error report.
  int32_t InputData(OXE_V_DEC_INPUT_FRAME* frame);
  // Mean hand-over time of the frames in the ring (all frames so far until
  // 32 were handed over). 0, or -1 with `ms` untouched before the first.
  int32_t GetDecodeFrameTimeTaken(uint32_t* ms) const;
  // Statistics type 0 into `record`: the engine's result (a failure is
  // reported once). A null record calls nothing and gives 0.
  int32_t GetStatistics(OxeDecChrStatistics* record);
  // 1 when any of the three differs from what the wrapper holds, else 0.
  int32_t Differs(OXE_V_HANDLE decoder, uint16_t decWidth, uint16_t decHeight) const;

  // Test control: the clock the hand-over is timed with, read in
  // milliseconds, process-wide (null: the date, Clock::Wall()).
  static void SetClockForTesting(platform::os::Clock* clock);

  OXE_V_HANDLE Handle() const { return m_decoder; }
  uint32_t FrameCount() const { return m_frameCount.load(std::memory_order_relaxed); }

 private:
  OXE_V_HANDLE const m_decoder;
  uint16_t const m_decWidth;
  uint16_t const m_decHeight;
  std::atomic<uint32_t> m_frameCount{0};
  std::atomic<uint32_t> m_inputTimes[kDataConfDecodeTimeRing];
};

#endif  // MEDIA_DATACONF_RTC_DATACONF_DECODER_H
