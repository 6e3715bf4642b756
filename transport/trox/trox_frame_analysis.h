// The send side's question before a frame goes out: which earlier frame
// does it reference? The up stream asks TroxFrameAnalysis for every frame
// whose reference timestamp should travel in the frame-reference header
// extension; the answer comes from the frame reference analysis
// (transport/recovery/refdec/frame_ref.h) on the frame's first 1500 bytes,
// where its parameter sets and first slice header lie.
#ifndef TRANSPORT_TROX_TROX_FRAME_ANALYSIS_H
#define TRANSPORT_TROX_TROX_FRAME_ANALYSIS_H

#include <cstdint>

#include "transport/recovery/refdec/frame_ref.h"
#include "transport/trox/trox_stream.h"
#include "transport/trox/trox_types.h"

class TroxFrameAnalysis {
 public:
  // A new analysis for `type`, or null when memory is short. For a codec
  // without an analyser every Analysis fails.
  static TroxFrameAnalysis* Create(TroxCodecType type);
  virtual ~TroxFrameAnalysis() = default;
  // Reads data, length, timestamp, refFrameTs and frameType of `frame`. 0
  // with `result` filled (the caller zeroes it first), or -1.
  virtual int32_t Analysis(const TroxFrameInfo& frame, TroxFrameAnalysisResult& result) = 0;
};

namespace trox {

class TroxFrameAnalysisImpl : public TroxFrameAnalysis {
 public:
  explicit TroxFrameAnalysisImpl(TroxCodecType type);
  ~TroxFrameAnalysisImpl() override;
  int32_t Analysis(const TroxFrameInfo& frame, TroxFrameAnalysisResult& result) override;

  static constexpr uint32_t kAnalysedBytes = 1500;

 private:
  std::unique_ptr<FrameRefBase> m_frameRef;
  // The copy the header decoders may rewrite; reused, so analysing a frame
  // allocates nothing.
  uint8_t copy_[kAnalysedBytes] = {};
};

}  // namespace trox

#endif  // TRANSPORT_TROX_TROX_FRAME_ANALYSIS_H
