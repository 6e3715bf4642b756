// Frame merging: the decoded pictures of several decode channels drawn into
// one process-wide I420 picture (the splice frame), each scaled with its
// aspect ratio kept into its own rectangle, and handed every 50 ms by the
// process-wide thread "DeliverMergeFrameToRender" to the one renderer
// registered for merging: a gallery of remote videos in one view.
//
// A decode channel with its merge switch on derives from ViEFrameMergeBase
// and calls DeliverFrameEx for every decoded picture with the position the
// application gave (window coordinates). Positions and window sizes are
// checked before any scaling: a rectangle outside the window is refused
// ("ePostion exceeds the range of m_spliceYuvFrame!") and nothing is ever
// written outside the splice frame's planes. Blank areas are luma 0,
// chroma 127.
//
// Locks: the merge lock (reader/writer) guards the splice frame, the merged
// size, the output frame and the merge callback; channels copy their own
// rectangle under it shared and blank under it exclusive; the merge thread
// copies the splice frame under it exclusive and hands the copy to the
// renderer with no lock held (the renderer reaches the application, which
// may call back), marked on a call gate that a deregistration waits on. A
// stop of the merge thread parks it (it is ended with the last merging
// channel), so no stream's removal waits for it. The merge-count lock guards the number of merging
// channels. The provider-gone notice to a deregistered renderer runs with
// no merge lock held.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_MERGE_BASE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_MERGE_BASE_H

#include <cstddef>
#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

class ViEFrameCallback;

// The application's rectangle of one stream, in window coordinates.
struct MergePosition {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Where a scaled picture sits inside its rectangle (splice coordinates).
struct MergeFittedPosition {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

constexpr uint32_t kMergeDefaultWidth = 1920;
constexpr uint32_t kMergeDefaultHeight = 1080;
constexpr int kMergeDeliverIntervalMs = 50;
constexpr uint8_t kMergeBlankLuma = 0;
constexpr uint8_t kMergeBlankChroma = 127;

class ViEFrameMergeBase {
 public:
  ViEFrameMergeBase(uint32_t channelId, uint32_t mergeSwitch);
  virtual ~ViEFrameMergeBase();
  ViEFrameMergeBase(const ViEFrameMergeBase&) = delete;
  ViEFrameMergeBase& operator=(const ViEFrameMergeBase&) = delete;

  virtual int32_t UpdatePosition() { return 0; }
  // The stream leaves the merged picture: its rectangle is blanked and
  // forgotten. Called under the same lock as DeliverFrameEx (the owning
  // channel's deliver lock), whose rectangle it changes.
  virtual void RemoveStream();

  // Draws one decoded I420 picture into this channel's rectangle.
  // `decodeSizeChanged` 1 blanks the rectangle first.
  void DeliverFrameEx(const VideoFrame* frame, const MergePosition* position,
                      int32_t decodeSizeChanged);

  // Process-wide geometry: the window the positions refer to and the merged
  // picture's size (a new merged size re-creates the splice frame blank).
  static void SetWindowResolution(uint32_t windowWidth, uint32_t windowHeight,
                                  uint32_t mergedWidth, uint32_t mergedHeight);
  // Creates the splice and output frames when missing; 0.
  static int32_t MergeSetUp();
  // 0; -1 for a null renderer. A later registration replaces the earlier.
  static int32_t RegisterFrameCallbackEx(int32_t streamId, ViEFrameCallback* renderer);
  // Tells the registered renderer its provider is gone and forgets it, and
  // parks the merge thread; 0 (nothing done for a renderer not registered);
  // -1 for null.
  static int32_t DeregisterFrameCallbackEx(ViEFrameCallback* renderer);
  static int32_t StartMergeThread();
  static int32_t StopMergeThread();

  // Fits pw x ph into w x h at (left, top), aspect kept, sizes even.
  // "Postion": spelled as the interface has it.
  static void UpdateRenderPostion(MergeFittedPosition* fitted, uint32_t pw, uint32_t ph,
                                  uint32_t w, uint32_t h, uint32_t left, uint32_t top);

  // Test controls: a copy of the splice frame (-1 when none), the number
  // of merging channels, whether the thread object exists.
  static int32_t CopySpliceFrame(VideoFrame* out);
  static uint32_t MergeUsers();
  static bool MergeThreadExists();
  static void WindowSize(uint32_t* width, uint32_t* height);
  const MergeFittedPosition& Fitted() const { return fitted_; }

 private:
  bool MapPosition(const MergePosition& position, uint32_t* left, uint32_t* top,
                   uint32_t* width, uint32_t* height) const;
  void MoveRectangle(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
  void CopyScaledIntoSplice();

  uint32_t channel_id_;
  uint32_t merge_switch_;
  uint8_t* scaled_ = nullptr;
  size_t scaled_capacity_ = 0;
  uint32_t scaled_width_ = 0;
  uint32_t scaled_height_ = 0;
  uint32_t left_ = 0;
  uint32_t top_ = 0;
  MergeFittedPosition fitted_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_MERGE_BASE_H
