// Turns a target bit rate into a send size, a frame rate and a capped bit
// rate. The application describes up to 11 allowed send sizes, smallest
// first, each with a frame-rate range and a bit-rate range (the scope table).
// For every new target the selector picks the row to use: it steps down at
// once when the current row cannot sustain its minimum frame rate at that
// rate, and steps up only after the next row has looked sustainable for a
// while (or when the caller allows it at once).
//
// Without the table's linear rule (scope flag 0) a row's frame rate comes
// from a size model: the bit rate a size class needs at 30 frames per second,
// and a per-frame cost that grows as the rate falls.
//
// A member of the encoder object, called on the thread that sets the bit
// rate; it has no lock of its own. Allocates nothing.
#ifndef VIDEO_ENGINE_VIDEO_CODING_SELECT_RESOLUTION_H
#define VIDEO_ENGINE_VIDEO_CODING_SELECT_RESOLUTION_H

#include <cstdint>

namespace platform {
namespace os {
class Clock;
}  // namespace os
}  // namespace platform

namespace oxe_engine {

// The application's allowed send sizes, row 0 the smallest. Bit rates in
// kbit/s.
struct VideoScopeTable {
  static constexpr uint32_t kMaxRows = 11;
  uint32_t rows = 0;
  uint32_t width[kMaxRows] = {};
  uint32_t height[kMaxRows] = {};
  uint32_t minFrameRate[kMaxRows] = {};
  uint32_t maxFrameRate[kMaxRows] = {};
  uint32_t minBitRate[kMaxRows] = {};
  uint32_t maxBitRate[kMaxRows] = {};
};

class SelectResolution {
 public:
  // Codec classes: the bit rates a size needs differ by codec.
  static constexpr int32_t kCodecClassH264 = 0;
  static constexpr int32_t kCodecClassH265 = 1;
  // A repeated, unchanged target is examined for a step up at most this often.
  static constexpr int64_t kStepUpHoldMs = 6000;
  // Consecutive sustainable looks at the next row before stepping up.
  static constexpr uint32_t kStepUpCount = 6;

  // `clock` may be null (the process clock); it must outlive the selector.
  explicit SelectResolution(platform::os::Clock* clock = nullptr);

  // Class 1 for the H.265 send codecs, 0 otherwise. The motion mode is stored
  // but not used: the encoder object always passes 0.
  void SetCodecClass(int32_t codecClass, int32_t motionMode);
  // The capture size; while unset (0) a new table starts at row 0.
  void SetMaxResolution(uint32_t width, uint32_t height);
  // Copies the table (a row count beyond 11 is cut to 11) and the scope flag
  // (1: rows use the table's linear rule). The next call re-evaluates the row
  // from the bottom.
  void SetScopeTable(const VideoScopeTable& table, int32_t scopeFlag);
  void AddMotionValue(int32_t motionLevel);

  // Picks the row for `*bitRate` and answers its size and frame rate (clamped
  // to the row's range); `*bitRate` is capped to the row's maximum. Answers
  // the frame rate before clamping. `allowStepUp` lets a sustainable next row
  // be taken without waiting. Null outputs answer 0 and change nothing.
  // The level of one size without stepping (no state changes): the row
  // whose size is width x height in either orientation, else the largest
  // row. `bitRate` is capped to its maximum (a maximum of 0 caps nothing)
  // and `frameRate` receives the row's frame rate at the capped rate,
  // within its range. False when there is no row.
  bool LevelAtSize(uint32_t width, uint32_t height, uint32_t* bitRate, uint32_t* frameRate) const;
  uint32_t GetResolution(uint32_t* bitRate, uint32_t* width, uint32_t* height, uint32_t* frameRate,
                         int32_t allowStepUp);
  // Moves the current row for target `bitRate`; answers the row index.
  uint32_t updateCurListNO(uint32_t bitRate);

  uint32_t CurrentRow() const { return curListNO_; }
  uint32_t UpCounter() const { return upCount_; }

  // The size model alone: frame rate a size sustains at `bitRate`.
  uint32_t FrameRateForBitrate(uint32_t width, uint32_t height, double bitRate) const;
  // The table's linear rule alone: frame rate of `row` at `bitRate` (0 for a
  // row beyond the table's 11).
  uint32_t FrameRateFromRow(uint32_t row, double bitRate) const;

 private:
  uint32_t RowFrameRate(uint32_t row, double bitRate) const;
  void ResetListNO(uint32_t bitRate);

  platform::os::Clock* clock_;
  VideoScopeTable table_;
  uint32_t curListNO_ = 0;
  uint32_t upCount_ = 0;
  uint32_t maxWidth_ = 0;
  uint32_t maxHeight_ = 0;
  int32_t motionSum_ = 0;
  int32_t motionCount_ = 0;
  int32_t motionMode_ = 0;
  int32_t scopeFlag_ = 0;
  uint32_t lastWidth_ = 0;
  uint32_t lastHeight_ = 0;
  uint32_t lastFrameRate_ = 0;
  int32_t codecClass_ = kCodecClassH264;
  int32_t allowStepUp_ = 0;
  int64_t lastStepUpCheckMs_ = 0;
  uint32_t lastStepUpCheckBitRate_ = 0;
  int64_t lastCallMs_ = 0;
  uint32_t lastCallBitRate_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_SELECT_RESOLUTION_H
