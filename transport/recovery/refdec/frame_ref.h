// Frame reference analysis: can a received frame be decoded, i.e. is the
// frame it predicts from known and decodable; and, on the send side, which
// earlier frame does an encoded frame reference.
//
// Two ways of answering:
// - by picture order count: the frame's headers are parsed with a
//   header-only decoder (H.264: iqz264d_ref.h; H.265: hevc_ref_decoder.h)
//   and the analyser keeps a table of the frames it has seen, keyed by POC
//   and by RTP timestamp, with a decodable mark per frame;
// - by timestamp (the frame-reference header extension): the sender names
//   the referenced frame's timestamp and the receiver checks only that this
//   frame arrived complete. The only way for end-to-end encrypted payloads.
//
// The depacketiser owns one analyser per receive stream (created with
// FrameRefBase::Create and given its TroxPacketId); the send-side frame
// analysis owns one per send stream. The tables are guarded by a recursive
// lock; the header decoder and the per-variant POC state are used by the
// owner's one thread.
#ifndef TRANSPORT_RECOVERY_REFDEC_FRAME_REF_H
#define TRANSPORT_RECOVERY_REFDEC_FRAME_REF_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "transport/recovery/refdec/hevc_ref_decoder.h"
#include "transport/recovery/refdec/node_pool.h"
#include "transport/trox/critical_section.h"
#include "platform/os/step_clock.h"
#include "transport/trox/trox_types.h"

struct IQZ264DRef_Handle;

// Result of the send-side analysis of one encoded frame. The caller zeroes
// it first.
#ifndef TROX_FRAME_ANALYSIS_RESULT_DEFINED
#define TROX_FRAME_ANALYSIS_RESULT_DEFINED
struct TroxFrameAnalysisResult {
  int32_t selfPoc;   // POC of the analysed frame
  int32_t refPoc;    // POC of its first reference
  uint32_t refTs;    // RTP timestamp of the referenced frame (own for POC 0)
  uint8_t layerId;   // layer id of the frame's first NAL unit
};
#endif

namespace trox {

// One frame handed to the analyser, filled by the caller.
struct RefFrameInfo {
  // Annex B bytes, start codes included. The header decoders remove
  // emulation-prevention bytes in place: pass a scratch copy.
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint32_t timestamp = 0;     // the frame's RTP timestamp
  uint32_t refFrameTs = 0;    // referenced frame's timestamp from the extension; 0 unknown
  bool isComplete = false;    // every packet of the frame is present
  bool keyFrame = false;
  uint32_t nri = 0;           // layer id (0..3) of the frame's first packet
  int32_t sccFlag = 0;        // written by the H.265 analyser: -1 no SPS, else 0/1
  uint16_t seqNum = 0;        // sequence number of the first packet; 0 unknown
};

// One analysed frame; shared between the POC and the timestamp tables.
struct PocState {
  uint32_t timestamp = 0;
  uint32_t refFrameTs = 0;
  bool complete = false;
  int32_t selfPoc = 0;
  int32_t refPoc = 0;
  bool decodable = false;
  int64_t createTimeMs = 0;   // 0 for key frames and on the send side
};

// The analysis counters as the jitter buffer's statistics carry them, in
// this order. refFrameErrorCnt (all failures) reaches the receive
// statistics of the stream.
struct RefAnalysisStatistics {
  uint32_t refFrameErrorCnt = 0;
  uint32_t invalidPocCnt = 0;
  uint32_t lostKeyFrameCnt = 0;
  uint32_t largePocDiffCnt = 0;
  uint32_t refNotExistCnt = 0;
  uint32_t otherErrorCnt = 0;
};

// Failure codes of the analysis. A header decoder's own nonzero result is
// passed through as well.
constexpr int32_t kRefInvalidPoc = static_cast<int32_t>(0xF0000001u);
constexpr int32_t kRefLostKeyFrame = static_cast<int32_t>(0xF0000002u);
constexpr int32_t kRefLargePocDiff = static_cast<int32_t>(0xF0000003u);
constexpr int32_t kRefNotExist = static_cast<int32_t>(0xF0000004u);
constexpr int32_t kRefInfoExistRefNotExist = static_cast<int32_t>(0xF0000005u);

// RefedFrameExistByCache answers.
constexpr int32_t kRefCacheUnknown = 0;
constexpr int32_t kRefCacheDecodable = 1;
constexpr int32_t kRefCacheNotDecodable = 2;

class FrameRefBase {
 public:
  // An analyser for `codecType` (H.264 or H.265), or for end-to-end
  // encrypted payloads whatever the codec when `enableE2EE`; null for any
  // other codec or when memory is short. `clock` (steady ms) stamps the
  // receive-side entries; null means the process's steady clock.
  static std::unique_ptr<FrameRefBase> Create(bool enableE2EE, TroxCodecType codecType,
                                              platform::os::Clock* clock = nullptr);

  virtual ~FrameRefBase();
  FrameRefBase(const FrameRefBase&) = delete;
  FrameRefBase& operator=(const FrameRefBase&) = delete;

  // Receive side: is the frame decodable. Key frames restart the tables;
  // other frames are parsed and checked against their reference's entry.
  // `info.data` is modified (emulation prevention removed).
  virtual bool RefedFrameExist(RefFrameInfo& info);
  // Layer id of the frame's first NAL unit; 0 when there is none.
  virtual uint8_t AnalysisLayerId(const uint8_t* data, uint32_t length) = 0;
  // Largest picture the stream may carry (used by the H.265 analyser only,
  // until its decoder is created).
  virtual void SetParams(int32_t maxWidth, int32_t maxHeight);
  // Parses the frame's headers: 0 with both POCs set, else a failure code
  // with the outputs untouched.
  virtual int32_t AnalysisPoc(RefFrameInfo& info, int32_t& selfPoc, int32_t& refPoc) = 0;
  // Keeps m_pocDiff, the usual POC step between consecutive frames.
  virtual void UpdatePocDiff(int32_t selfPoc, int32_t refPoc);

  // Identity of the log lines.
  void SetPacketId(const TroxPacketId& id);
  // Empties the tables; keeps counters, settings and decoder state.
  void Reset();
  // Empties the POC and timestamp tables.
  void ClearAnalysisFrameInfo();
  // Reference-extension check: the frame is complete and its named
  // reference arrived complete (the chain back to the last key frame).
  bool RefedFrameComplete(const RefFrameInfo& info);
  // Answer from an earlier analysis of the same frame: kRefCacheUnknown,
  // kRefCacheDecodable or kRefCacheNotDecodable.
  int32_t RefedFrameExistByCache(const RefFrameInfo& info);
  // Send side: 0 with `result` (selfPoc, refPoc, refTs) filled, -1 on failure.
  int32_t FrameRefAnalysis(RefFrameInfo& info, TroxFrameAnalysisResult& result);
  // A large POC distance is only logged, not refused.
  void SetRefCheckParam(bool isHardTernimalNoCheck);
  void SetIsZero(bool isZero);
  // Last sequence number the jitter buffer consumed (0 unknown).
  void SetLastSeqNum(uint16_t seq);
  void SetLossRate(uint32_t lossRate);
  void GetStatistics(RefAnalysisStatistics& stats);

  // For tests and statistics.
  uint32_t PocDiff() const { return m_pocDiff; }
  size_t PocTableSize();
  size_t TsTableSize();

 protected:
  explicit FrameRefBase(platform::os::Clock* clock);

  bool RefedFrameExistForKey(RefFrameInfo& info);
  bool FrameRefAnalysis(RefFrameInfo& info);
  void Log4AnalysisError(const RefFrameInfo& info, int32_t code, int32_t selfPoc, int32_t refPoc);
  void TrimAnalysisFrameInfo();

  const TroxPacketId& PacketId() const { return m_packetId; }

  // The tables' nodes and the shared states come from one pool: analysing
  // a frame allocates nothing once the tables have reached the size their
  // trimming keeps. Declared first, so it outlives the tables.
  NodePool m_nodes;
  template <typename K, typename V>
  using PooledMap = std::unordered_map<K, V, std::hash<K>, std::equal_to<K>,
                                       PoolAllocator<std::pair<const K, V>>>;
  std::shared_ptr<PocState> NewState(const PocState& value);
  void TrimHistory(uint32_t newestTs);
  PooledMap<int32_t, std::shared_ptr<PocState>> m_pocFrameInfo;
  PooledMap<uint32_t, std::shared_ptr<PocState>> m_tsFrameInfo;
  PooledMap<uint32_t, PocState> m_historyFrameInfo;
  PooledMap<uint32_t, int32_t> m_analysisFailedFrames;
  uint32_t m_pocDiff = 0;
  uint32_t m_invalidPocCnt = 0;
  uint32_t m_lostKeyFrameCnt = 0;
  uint32_t m_largePocDiffCnt = 0;
  uint32_t m_refNotExistCnt = 0;
  uint32_t m_otherErrorCnt = 0;
  uint32_t m_allErrorCnt = 0;
  TroxPacketId m_packetId{};
  CriticalSection m_lock;
  int64_t m_trimMarkMs = 0;
  bool m_hardTerminalNoCheck = false;
  uint32_t m_normalDiffTs = 0;
  uint16_t m_lastSeq = 0;
  bool m_isZero = false;
  uint32_t m_lossRate = 0;
  platform::os::Clock* m_clock;
};

// H.264: POCs from the header-only decoder of iqz264d_ref.h.
class AvcFrameRef : public FrameRefBase {
 public:
  explicit AvcFrameRef(platform::os::Clock* clock = nullptr);
  ~AvcFrameRef() override;

  uint8_t AnalysisLayerId(const uint8_t* data, uint32_t length) override;
  // Decodes every unit of a key frame, only the first unit of other frames.
  int32_t AnalysisPoc(RefFrameInfo& info, int32_t& selfPoc, int32_t& refPoc) override;
  void UpdatePocDiff(int32_t selfPoc, int32_t refPoc) override;

 private:
  IQZ264DRef_Handle* m_decoder = nullptr;
  int32_t m_lastPoc = -1;
  int32_t m_lastFrameNum = -1;
  bool m_decoderCreated = false;
};

// H.265: POCs from an H.265 header decoder behind HevcRefDecoder.
class HevcFrameRef : public FrameRefBase {
 public:
  explicit HevcFrameRef(platform::os::Clock* clock = nullptr);
  ~HevcFrameRef() override;

  uint8_t AnalysisLayerId(const uint8_t* data, uint32_t length) override;
  void SetParams(int32_t maxWidth, int32_t maxHeight) override;
  int32_t AnalysisPoc(RefFrameInfo& info, int32_t& selfPoc, int32_t& refPoc) override;

  int32_t MaxWidth() const { return maxWidth; }
  int32_t MaxHeight() const { return maxHeight; }

 private:
  std::unique_ptr<HevcRefDecoder> m_decoder;
  bool m_decoderCreated = false;
  int32_t maxWidth = 4096;
  int32_t maxHeight = 2160;
};

// End-to-end encrypted payloads: nothing can be parsed; only the
// reference-extension check (RefedFrameComplete) can report a frame
// decodable.
class EncryptFrameRef : public FrameRefBase {
 public:
  explicit EncryptFrameRef(platform::os::Clock* clock = nullptr) : FrameRefBase(clock) {}
  bool RefedFrameExist(RefFrameInfo& info) override;
  uint8_t AnalysisLayerId(const uint8_t* data, uint32_t length) override;
  int32_t AnalysisPoc(RefFrameInfo& info, int32_t& selfPoc, int32_t& refPoc) override;
};

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_REFDEC_FRAME_REF_H
