// Pieces shared by the hardware codec wrappers (the H.264 encoder and
// decoder, the H.265 encoder) and the software backend of the codec
// stand-in: a pool of small per-frame records, bounded writes of start codes
// and NAL units, and a walker over the units of an Annex B access unit.
//
// The walker and the writers take untrusted bytes: every read and write is
// bounded by the lengths they are given.
#ifndef VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_CODEC_COMMON_H
#define VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_CODEC_COMMON_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include "video_engine/video_coding/video_codec.h"

namespace oxe_engine {

// Session creations that may fail in a row before a hardware encoder
// gives up.
constexpr int32_t kHardSessionCreateLimit = 4;
// Codes the hardware encoders hand to HardEncoderError.
constexpr int32_t kHardEncoderErrorH265 = 1;
constexpr int32_t kHardEncoderErrorH264 = 2;
// Tag of their operations reports.
constexpr char kHardCodecOpsTag[] = "ENC_IOS_HDCODEC_FAILED_TAG";

// Records handed out per frame and given back by the output path. Records
// are allocated only when none is free and all are freed with the pool, so
// a steady stream allocates nothing and a record never given back (its
// frame lost inside an abandoned session) still goes with the pool.
// `T` has the members `T* poolNext` and `T* poolAll`. Thread-safe.
template <typename T>
class RecordPool {
 public:
  RecordPool() = default;
  ~RecordPool() {
    while (all_ != nullptr) {
      T* next = all_->poolAll;
      delete all_;
      all_ = next;
    }
  }
  RecordPool(const RecordPool&) = delete;
  RecordPool& operator=(const RecordPool&) = delete;

  // A record (its fields as the last user left them), or null.
  T* Take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (free_ != nullptr) {
        T* record = free_;
        free_ = record->poolNext;
        return record;
      }
    }
    T* record = new (std::nothrow) T;
    if (record != nullptr) {
      std::lock_guard<std::mutex> lock(mutex_);
      record->poolAll = all_;
      all_ = record;
    }
    return record;
  }
  void Give(T* record) {
    if (record == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    record->poolNext = free_;
    free_ = record;
  }

 private:
  std::mutex mutex_;
  T* free_ = nullptr;
  T* all_ = nullptr;
};

// The settings checks both layers of both hardware encoders run (settings
// present, maximum frame rate 1 to 60, start rate not above a non-zero
// maximum, a size, a core): 0, or OXE_VIDEO_CODEC_ERR_PARAMETER after the
// trace line naming the failed check.
int32_t CheckHardEncoderSettings(const VideoCodec* settings, int32_t numberOfCores);

// Appends `n` bytes at *position of a buffer of `capacity` bytes: false
// (nothing written) when they do not fit.
bool AppendBounded(uint8_t* buffer, uint32_t capacity, uint32_t* position, const uint8_t* bytes,
                   uint32_t n);
// Appends the 4-byte start code 00 00 00 01 (or the 3-byte 00 00 01).
bool AppendStartCode(uint8_t* buffer, uint32_t capacity, uint32_t* position, bool longCode);
// Appends `value` as 4 bytes, most significant first.
bool AppendLength32(uint8_t* buffer, uint32_t capacity, uint32_t* position, uint32_t value);
// Reads 4 bytes, most significant first.
inline uint32_t ReadLength32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Calls unit(context, data, length) for every NAL unit of an Annex B access
// unit, in order: each unit runs from behind a start code (00 00 01, with or
// without a leading 00) to the next start code or the end. Bytes before the
// first start code are skipped. Answers the number of units.
int32_t ForEachAnnexBUnit(const uint8_t* data, uint32_t length,
                          void (*unit)(void* context, const uint8_t* nal, uint32_t size),
                          void* context);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CODING_CODECS_HARD_CODEC_COMMON_H
