// Process-wide services of the codec database: the default codec settings
// of each codec-list id, whether the platform's hardware H.264 or H.265
// encoder may be used (a one-time probe per codec, overruled by two device
// blacklists that the engine's external configuration fills), and the
// notification of registered listeners when a blacklist changes. The coding
// module's static operations reach them here.
//
// Locks: the blacklist lock guards both lists and the probe state; the
// update lock guards the listener table. Listeners are called with neither
// lock held (a listener may ask the list again, register or deregister from
// its callback), and a registration returns once no notification on another
// thread is still calling the listener it replaced or removed.
//
// The probe runs on a system queue (another thread) and the asking thread
// waits at most two seconds for it; a probe that finishes later stores its
// result for the next question. On this machine the platform stand-in has
// no hardware encoder, so the probe answers "not usable" unless a test
// scripts the stand-in.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODEC_LIST_H
#define VIDEO_ENGINE_VIDEO_CODING_CODEC_LIST_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/step_clock.h"
#include "video_engine/video_coding/video_codec.h"

namespace oxe_engine {

// Highest valid list id plus one (34 exists but is refused).
constexpr int32_t kCodecListFailedId = 34;
// Hardware kinds of IsSupportHardCodecApple.
constexpr int32_t kHardCodecKindH264 = 0;
constexpr int32_t kHardCodecKindH265 = 1;
// Answer for a usable hardware encoder.
constexpr int32_t kHardCodecUsable = 256;
// Message id and notice codes of the blacklist-change notification.
constexpr uint32_t kHardCodecUpdateMessage = 304;
constexpr uint32_t kHardCodecNoticeH265Hard = 1031;
constexpr uint32_t kHardCodecNoticeH265Scc = 1030;
constexpr uint32_t kHardCodecNoticeOther = 1001;
// How long a question waits for the probe.
constexpr int32_t kHardCodecProbeWaitMs = 2000;
// Operations-report scenes of the two probes.
constexpr int32_t kHardCodecProbeSceneH264 = 53;
constexpr int32_t kHardCodecProbeSceneH265 = 54;

// The record a listener receives with message 304.
struct HardCodecUpdateRecord {
  uint32_t noticeCode;
  uint32_t value;
};

// A listener of blacklist changes: (user id, message id, record).
typedef void (*HardCodecUpdateCallback)(uint64_t userId, uint32_t messageId,
                                        void* record);

// Where a probe runs: the system's default-priority queue in the product.
class HardCodecProbeQueue {
 public:
  virtual ~HardCodecProbeQueue() = default;
  // Runs task(context) once, later, on another thread (or at once on this
  // one if no thread can be had).
  virtual void Submit(void (*task)(void*), void* context) = 0;
};

class VCMCodecList {
 public:
  // Fills `codec` with the defaults of `listId`: 0, or -4 for an id above
  // 34 or a null record (record untouched), or -4 after clearing it for 34.
  static int32_t Codec(int32_t listId, VideoCodec* codec);

  // kHardCodecUsable when the hardware encoder of `kind` may be used, else 0
  // (also for any kind other than H.264 and H.265).
  static int32_t IsSupportHardCodecApple(int32_t kind);
  static int32_t IsSupportHardCodec(int32_t kind) { return IsSupportHardCodecApple(kind); }
  // Adds the entries not yet held ("<device model>-<OS version %f>"); a
  // change after a probe forgets the probe and notifies listeners. Entries
  // are never removed.
  static void SetH264HardCodecBlacklist(const std::vector<std::string>& list);
  static void SetH265HardCodecBlacklist(const std::vector<std::string>& list);
  // True when this device is listed: in the H.265 list for any kind, and
  // also in the H.264 list for kind 0.
  static bool IsInHardCodecAppleBlackList(int32_t kind);
  static void HardCodecUpdateNotifyEx(int32_t codecType, uint32_t value);
  // Stores (or with null removes) the user's listener; always answers -1
  // (the interface reports the operation as unsupported). Waits for
  // notifications in flight on other threads, so the caller must not hold a
  // lock its listener takes (inside a DeferredGateWaits scope of its thread
  // the scope waits, once the caller released its locks).
  static int32_t RegisterHardCodecUpdateCB(uint64_t userId, HardCodecUpdateCallback callback);
  // Threads waiting for a notification in flight (tests sequence on it).
  static int UpdateWaitersForTesting();
  static int32_t IsSupportH265Scc() { return 1; }
  static void SetCodecContext(void* context) { (void)context; }

  // The probed H.265 layer count (0 before a successful probe).
  static uint32_t ProbedH265Layers();

  // Waits for every probe thread of the system queue (a probe may outlast
  // the question's wait) and joins it: the owner's stop, so no probe thread
  // outlives the engine. The caller holds no lock of the codec list.
  static void JoinProbeThreads();

  // Test controls: the queue that runs probes (null restores the system
  // one), the clock probe durations are measured on (null: the process
  // clock), the probe wait, and a full reset of lists, probes and listeners
  // (after joining the probe threads).
  static void SetProbeQueueForTesting(HardCodecProbeQueue* queue);
  static void SetClockForTesting(platform::os::Clock* clock);
  static void SetProbeWaitMsForTesting(int32_t waitMs);
  static void ResetForTesting();
};

// Appends to `target` every string of `add` it does not hold yet; true when
// something was added.
bool AddBackList(std::vector<std::string>* target, const std::vector<std::string>& add);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODEC_LIST_H
