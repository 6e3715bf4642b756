// MediaDotData: the latest codec statistics of one screen-share role in one
// record. The role's "MediaDot" task hands the encoder's (sharer) or the
// decoder's (viewer) statistics records to it once a second; it keeps a
// copy of the plain fields and, over windows of five samples, the mean and
// the maximum of the frame-rate-like values and the mean increase per
// sample of the codec's running counter. Nothing reads the record back yet:
// it is what a statistics report would be built from.
//
// The window state is process-wide (one encoder window, one decoder
// window), so two roles sampling at the same time feed the same windows;
// a small lock keeps each sample whole.
//
// Threads: the Process* calls on the role's "MediaDot" task, the setters on
// the component's thread.
#ifndef DATACONF_SCREENSHARE_SS_MEDIA_DOT_DATA_H
#define DATACONF_SCREENSHARE_SS_MEDIA_DOT_DATA_H

#include <atomic>
#include <cstdint>

class CSsEventTrack;

constexpr uint32_t SS_DOT_WINDOW = 5;
constexpr uint32_t SS_DOT_TEXT_SIZE = 512;

// The encoder's characteristic statistics record.
struct SsEncChrInfo {
  uint8_t leadingBlock[208];  // its nineteenth 8-byte unit is the running counter
  uint64_t value1;
  uint8_t value2[8];
  uint32_t word1;
  uint64_t value3;
  uint16_t short1;
  uint8_t block[16];
  uint16_t short2;
  uint16_t short3;
  uint32_t word2;
  char texts[3][SS_DOT_TEXT_SIZE];
};

// The encoder's extended statistics record.
struct SsEncExtendInfo {
  float firstFloat;
  uint32_t word1;
  uint32_t word2;
  uint32_t word3;
  uint32_t word4;
  uint16_t shortValue;
  uint32_t testedWords[2];  // both non-zero: the record holds a sample
  uint8_t block[16];
  uint8_t value[8];
  float secondFloat;
  uint32_t word5;
  uint32_t word6;
};

// The decoder's characteristic statistics record.
struct SsDecChrInfo {
  uint32_t wordPair[2];
  uint32_t decodedWidth;
  uint32_t decodedHeight;
  uint8_t firstBlock[32];  // its first 8 bytes are the running counter
  uint8_t blocks[2][16];
  uint32_t word3;
  char text1[SS_DOT_TEXT_SIZE];
  uint32_t word4;
  char text2[SS_DOT_TEXT_SIZE];
  uint8_t thirdBlock[16];
  uint32_t closingWords[9];
};

// The decoder's receive statistics record.
struct SsDecRecvInfo {
  uint32_t word1;
  float float1;
  float float2;
  uint32_t value;
  float float3;
  float float4;
  uint32_t word2;
  uint32_t word3;
  uint32_t codec;
};

// What one window computed.
struct SsDotWindowResult {
  float floatMean;
  uint32_t wordMeans[2];
  uint64_t counterMeanIncrease;
};

class MediaDotData {
 public:
  explicit MediaDotData(CSsEventTrack* track);
  virtual ~MediaDotData();
  MediaDotData(const MediaDotData&) = delete;
  MediaDotData& operator=(const MediaDotData&) = delete;

  // One sample each; null records are ignored.
  void ProcessDecoderDotdataStatisticsInfo(const SsDecChrInfo* chr, const SsDecRecvInfo* recv);
  void ProcessEncoderDotdataStatisticsInfo(const SsEncExtendInfo* pEncExtendInfo, const SsEncChrInfo* pEncChrInfo);
  // Copies a non-empty, terminated text (at most `size` - 1 characters);
  // an empty or null source leaves the destination as it was.
  static void ProcessStringCopyDotDataStatisticsInfo(char* dest, uint32_t size, const char* src);
  // A new window (a "MediaDot" task starts).
  static void ResetDecoderWindow();
  static void ResetEncoderWindow();

  void SetShareStreamId(uint64_t id) { m_shareStreamId.store(id); }
  uint64_t GetShareStreamId() const { return m_shareStreamId.load(); }
  void SetStreamId(uint64_t id) { m_streamId.store(id); }
  void SetMaxRecvBandwidth(uint32_t kbps) { m_maxRecvBandwidth.store(kbps); }

  // The copies and window results (the "MediaDot" task's thread, or after
  // it stopped).
  const SsDotWindowResult& EncoderWindow() const { return m_enc.window; }
  const SsDotWindowResult& DecoderWindow() const { return m_dec.window; }
  float EncoderFloatMax() const { return m_enc.floatMax; }
  float DecoderFloatMax() const { return m_dec.floatMax; }
  const uint32_t* EncoderWordMax() const { return m_enc.wordMax; }
  const SsEncChrInfo& EncoderChr() const { return m_enc.chr; }
  const SsEncExtendInfo& EncoderExt() const { return m_enc.ext; }
  const SsDecChrInfo& DecoderChr() const { return m_dec.chr; }

 private:
  struct EncoderSection {
    SsEncChrInfo chr;
    SsEncExtendInfo ext;
    float floatMax;
    uint32_t wordMax[2];
    SsDotWindowResult window;
  };
  struct DecoderSection {
    SsDecChrInfo chr;
    SsDecRecvInfo recv;
    float floatMax;
    uint32_t wordMax[2];
    SsDotWindowResult window;
  };
  void Clear();

  EncoderSection m_enc;
  DecoderSection m_dec;
  CSsEventTrack* m_pTrack;
  std::atomic<uint64_t> m_shareStreamId{0};
  std::atomic<uint64_t> m_streamId{0};
  std::atomic<uint32_t> m_maxRecvBandwidth{0};
};

#endif  // DATACONF_SCREENSHARE_SS_MEDIA_DOT_DATA_H
