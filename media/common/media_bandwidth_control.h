// The TMMBR controller of one video or auxiliary send path.
//
// The send bit rate moves between three marks: the base (the limit the remote
// receiver last asked for in a TMMBR, at least 100), the floor of 512 that
// ordinary drops never pass, and the emergency value 160. A received TMMBR
// sets the base and says whether the application must apply it now;
// adjustment requests, which the application makes from what it sees on its
// sockets (send failures, bytes left unsent), raise the current value by 26
// percent up to the base or lower it by 30 or 50 percent with landing points
// at 512 and 1024. All values are in kbit/s.
//
// No lock: the owner calls it from the API thread and its RTCP receive path;
// the three fields are single words.
#ifndef MEDIA_COMMON_MEDIA_BANDWIDTH_CONTROL_H
#define MEDIA_COMMON_MEDIA_BANDWIDTH_CONTROL_H

#include <cstdint>
#include <mutex>

// Adjustment directions and types of a request.
constexpr uint32_t kTmmbrAdjustUp = 0;
constexpr uint32_t kTmmbrAdjustDown = 1;
constexpr uint32_t kTmmbrAdjustSendFail = 0;       // up: failures low; down: failures high
constexpr uint32_t kTmmbrAdjustUnsentBuf = 1;      // up: buffer low; down: buffer high
constexpr uint32_t kTmmbrAdjustCheckBase = 2;      // up only: periodic check against the base
constexpr uint32_t kTmmbrAdjustUnsentBufHigh = 3;  // down only: drop to 160

// Adjust status reported with each change.
constexpr uint32_t kTmmbrStatusAtFloor = 1;
constexpr uint32_t kTmmbrStatusRaised = 2;
constexpr uint32_t kTmmbrStatusAtBase = 3;
constexpr uint32_t kTmmbrStatusLowered = 4;
constexpr uint32_t kTmmbrStatusBelowBase = 5;

// Results of JudgeRemoteTmmbrEffect and of the adjustments.
constexpr int32_t kTmmbrNoChange = 0;
constexpr int32_t kTmmbrChanged = 1;

constexpr uint32_t kTmmbrMinRemote = 100;
constexpr uint32_t kTmmbrFloor = 512;
constexpr uint32_t kTmmbrLanding = 1024;
constexpr uint32_t kTmmbrEmergency = 160;

// What the application passes with MEDIA_AdjustTmmbr.
struct MediaTmmbrAdjustRequest {
  uint32_t MediaType;   // 1 video, 2 auxiliary
  uint32_t AdjustType;  // kTmmbrAdjust*
  uint32_t AdjustDir;   // kTmmbrAdjustUp or kTmmbrAdjustDown
};

class MediaBandWidthControl {
 public:
  MediaBandWidthControl() = default;

  // Back to no value (a video stream opened again).
  void Reset();

  // 1 when `remote` must be applied now: always while the current value is
  // below 512 or the remote value lies below it; else 0.
  int32_t JudgeRemoteTmmbrEffect(uint32_t remote) const;
  // A received TMMBR becomes the base; the current value follows it down
  // at once, and up only as far as 512.
  void SetBaseTmmbr(uint32_t remote);
  // 1 when the current value changed (also written to `newTmmbr`), else 0.
  // A null request or an unknown direction is logged and answers 0.
  int32_t AdjustTmmbr(const MediaTmmbrAdjustRequest* request, uint32_t* newTmmbr,
                       uint32_t* adjustStatus);
  int32_t IncreaseTmmbr(uint32_t adjustType, uint32_t* newTmmbr, uint32_t* adjustStatus);
  int32_t DecreaseTmmbr(uint32_t adjustType, uint32_t* newTmmbr, uint32_t* adjustStatus);

  uint32_t CurrentTmmbr() const;
  uint32_t BaseTmmbr() const;
  uint32_t AdjustStatus() const;

 private:
  // The steps above with the lock held.
  int32_t IncreaseLocked(uint32_t adjustType, uint32_t* newTmmbr, uint32_t* adjustStatus);
  int32_t DecreaseLocked(uint32_t adjustType, uint32_t* newTmmbr, uint32_t* adjustStatus);
  // Status of a lowered value n (above 512) from c, the previous one.
  uint32_t LoweredStatus(uint32_t n, uint32_t c) const;
  int32_t Apply(uint32_t n, uint32_t status, uint32_t* newTmmbr, uint32_t* adjustStatus);

  // The application adjusts the value on its thread while the stream's
  // open resets it and received TMMBRs set its base on the layer's own.
  mutable std::mutex m_lock;
  uint32_t m_curTmmbr = 0;
  uint32_t m_baseTmmbr = 0;
  uint32_t m_adjustStatus = 0;
};

#endif  // MEDIA_COMMON_MEDIA_BANDWIDTH_CONTROL_H
