// The depacketiser's view of the frame reference analysis.
//
// The depacketiser asks one question per frame about to be built: is the
// frame it predicts from present and decodable. The analysis itself
// (transport/recovery/refdec/frame_ref.h, FrameRefBase) parses headers and
// keeps tables; this interface is the narrow part of it the depacketiser
// calls, so the depacketiser can be built and tested on its own and tests
// can script the answers.
//
// Create answers what the depacketiser uses by default: for now a stand-in
// that reports every reference present (reference checks then rest on the
// continuity checks alone). CreateAnalysis answers the real analysis
// (FrameRefBase) behind this interface; making it the default is a
// one-line change in frame_ref_check.cc once streams that carry valid
// headers are what the depacketiser's callers test with.
//
// Thread: the jitter buffer's, under its packet-list lock, like the
// depacketiser.
#ifndef TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_REF_CHECK_H
#define TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_REF_CHECK_H

#include <cstdint>
#include <memory>

#include "transport/recovery/refdec/frame_ref.h"
#include "transport/trox/trox_types.h"

namespace trox {

class FrameRefCheck {
 public:
  // The analysis for end-to-end encrypted payloads (whatever the codec) or
  // for H.264 / H.265; null for any other codec or when memory is short.
  static std::unique_ptr<FrameRefCheck> Create(bool enableE2EE, TroxCodecType codecType);
  // The header-parsing analysis of refdec/frame_ref.h, same contract.
  static std::unique_ptr<FrameRefCheck> CreateAnalysis(bool enableE2EE, TroxCodecType codecType);

  virtual ~FrameRefCheck() = default;

  // Is the frame decodable; `info.data` holds its first Annex B bytes (a
  // scratch copy: the analysis may rewrite it). May set `info.sccFlag`.
  virtual bool RefedFrameExist(RefFrameInfo& info) = 0;
  // Reference-extension check: did the frame named by info.refFrameTs
  // arrive complete.
  virtual bool RefedFrameComplete(const RefFrameInfo& info) = 0;
  // kRefCacheUnknown, kRefCacheDecodable or kRefCacheNotDecodable.
  virtual int32_t RefedFrameExistByCache(const RefFrameInfo& info) = 0;

  virtual void SetPacketId(const TroxPacketId& id) = 0;
  virtual void SetParams(int32_t maxWidth, int32_t maxHeight) = 0;
  virtual void Reset() = 0;
  virtual void SetRefCheckParam(bool isHardTernimalNoCheck) = 0;
  virtual void SetIsZero(bool isZero) = 0;
  virtual void SetLossRate(uint32_t lossRate) = 0;
  virtual void SetLastSeqNum(uint16_t seq) = 0;
  virtual void GetStatistics(RefAnalysisStatistics& stats) = 0;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_DEPACKETIZER_FRAME_REF_CHECK_H
