// CSsExpectFrameRate: the viewer's expected-frame-rate feedback. The viewer
// tells the sharer how many frames a second it can actually show, so the
// sharer does not encode frames the viewer would drop. The rate follows
// from how long decoding and drawing take; what is reported is that rate
// times a factor that drops to 0.5 at once when the receive jitter buffer
// is full and climbs back (0.7 after 10 s, 0.9 after 30 s at the lowest
// fill level) at the following 10-second decisions.
//
// The viewer owns one and hands it the time (milliseconds of the tick
// clock, so tests drive it on virtual time), the configuration switch and
// the render cost; reports leave through the callback given at
// construction (the viewer raises COMPT_MSG_AS_UPDATE_EXPECT_FRAME_RATE).
// Threads: Process runs on the RENDER task, the setters on the component
// thread; every member is atomic, so a report may use a factor changed a
// moment earlier, which is harmless.
#ifndef DATACONF_SCREENSHARE_SS_VIEWER_FRAME_RATE_H
#define DATACONF_SCREENSHARE_SS_VIEWER_FRAME_RATE_H

#include <atomic>
#include <cstdint>

// The configuration item that switches the feedback on.
constexpr uint32_t SS_CFG_EXPECT_FRAME_RATE = 63;
// Sink channel and message of the report.
constexpr uint32_t SS_CB_EXPECT_FRAME_RATE = 106;
constexpr uint64_t COMPT_MSG_AS_UPDATE_EXPECT_FRAME_RATE = 2180;
// Jitter-buffer fill levels the receive stream reports.
constexpr uint32_t SS_JB_LEVEL_LOW = 1;
constexpr uint32_t SS_JB_LEVEL_FULL = 3;
// The rate a view that keeps up shows.
constexpr uint32_t SS_EXPECT_FRAME_RATE_MAX = 30;

class CSsExpectFrameRate {
 public:
  // `report(context, rate, reported)`: `reported` goes to the sharer (0
  // switches the feedback off there); `rate` is the unscaled rate.
  using ReportFn = void (*)(void* context, uint32_t rate, uint32_t reported);
  CSsExpectFrameRate(ReportFn report, void* context) : m_report(report), m_context(context) {}

  // The 10-second decision: `enable` is configuration item 63,
  // `render_average` the mean draw time (ms), `now` the tick clock (ms).
  void Process(uint32_t enable, uint32_t render_average, uint32_t now);
  // Frames a second the view can show: 30 when decode and draw together
  // take less than 34 ms, else 1000 / their sum.
  uint32_t GetExpectFrameRate(uint32_t render_average) const;
  // Reports `rate` scaled by the factor (at least 1), unless the view has
  // kept up from the start (rate 30 or more before any report).
  void UpdateExpectFrameRate(uint32_t rate);
  void DisableExpectFrameRate();
  void SetDecodeAverageTime(uint32_t ms) { m_dwDecodeAverageTime.store(ms); }
  void UpdateJBFrameBufferUsedLevel(uint32_t level, uint32_t now);

  float GetFactor() const { return m_reportFrameRateFactor.load(); }
  uint32_t GetLastExpectFrame() const { return m_dwLastExpectFrame.load(); }
  bool IsRecovering() const { return m_bJbRecovering.load() != 0; }

 private:
  ReportFn m_report;
  void* m_context;
  std::atomic<uint32_t> m_dwExpectFrameRateEnable{0};
  std::atomic<uint32_t> m_dwLastExpectFrame{0};
  std::atomic<uint32_t> m_dwJbUsedLevel{0};
  std::atomic<uint32_t> m_dwDecodeAverageTime{0};
  std::atomic<float> m_reportFrameRateFactor{0.9f};
  std::atomic<uint32_t> m_dwJbLevelOneTime{0};
  std::atomic<uint32_t> m_bJbRecovering{0};
};

#endif  // DATACONF_SCREENSHARE_SS_VIEWER_FRAME_RATE_H
