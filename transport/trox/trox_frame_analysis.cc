/*
 * Runs the codec's reference analysis on a private copy of the frame's first bytes, so the
 * caller's frame is only read. Analysis fills the layer id first and then returns the result of
 * the reference analysis itself. The copy is a member, so one object can serve only one call at a
 * time.
 */
#include "transport/trox/trox_frame_analysis.h"

#include <algorithm>
#include <new>

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"

TroxFrameAnalysis* TroxFrameAnalysis::Create(TroxCodecType type) {
  return new (std::nothrow) trox::TroxFrameAnalysisImpl(type);
}

namespace trox {

TroxFrameAnalysisImpl::TroxFrameAnalysisImpl(TroxCodecType type)
    : m_frameRef(FrameRefBase::Create(false, type)) {
  TROX_LOG(kLogInfo, "enter");
}

TroxFrameAnalysisImpl::~TroxFrameAnalysisImpl() { TROX_LOG(kLogInfo, "enter"); }

int32_t TroxFrameAnalysisImpl::Analysis(const TroxFrameInfo& frame,
                                        TroxFrameAnalysisResult& result) {
  if (frame.data == nullptr || frame.length == 0) {
    TROX_LOG(kLogError, "frameInfo.data %u frameInfo.length %u",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frame.data) & 0xFFFF), frame.length);
    return -1;
  }
  if (m_frameRef == nullptr) {
    TROX_LOG(kLogError, "m_frameRef is null");
    return -1;
  }
  // A frame of 4000 bytes is analysed on its first 1500, one of 600 bytes on all 600, with the
  // rest of copy_ zeroed.
  const uint32_t n = std::min(frame.length, kAnalysedBytes);
  if (memset_s(copy_, sizeof(copy_), 0, sizeof(copy_)) != EOK ||
      memcpy_s(copy_, sizeof(copy_), frame.data, n) != EOK) {
    return -1;
  }
  result.layerId = m_frameRef->AnalysisLayerId(copy_, n);
  RefFrameInfo info;
  info.data = copy_;
  info.length = n;
  info.timestamp = frame.timestamp;
  info.refFrameTs = frame.refFrameTs;
  info.isComplete = true;
  info.keyFrame = frame.frameType == 1;
  return m_frameRef->FrameRefAnalysis(info, result);
}

}  // namespace trox
