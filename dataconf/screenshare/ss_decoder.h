// The screen decoder: CSsDecoder is the viewer's abstract decoder and
// CSsDecoderQel its implementation over the engine adapter. Init turns the
// codec list into the engine's decoder entries and opens a decoder channel
// (and an engine render when the settings choose it). For each picture the
// engine asks the adapter for a frame-ring slot, decodes straight into it
// and calls DecoderOutputDataCallbackQel, which describes the picture in the
// slot, checks it for a black screen at most once a second across all
// decoders, and commits it to the ring for the RENDER task.
//
// Threads: Init, Uninit and statistics on the role's threads, DecodeFrame
// on the DECODE task, the output callback on the engine's decoding thread.
// Each counter is written by one thread.
#ifndef DATACONF_SCREENSHARE_SS_DECODER_H
#define DATACONF_SCREENSHARE_SS_DECODER_H

#include <atomic>
#include <cstdint>

#include "dataconf/screenshare/ss_codec_capability.h"
#include "dataconf/screenshare/ss_qel_adapter.h"

class CSsFrameData;
class CSsDispatcher;
struct SsFrameSlot;

// The engine's colour formats of decoded pictures.
constexpr uint32_t SS_DEC_COLOR_I420 = 100;
constexpr uint32_t SS_DEC_COLOR_BGRA = 200;
constexpr uint32_t SS_DEC_COLOR_ARGB = 206;
constexpr uint32_t SS_DEC_BLACK_CHECK_MS = 1000;
constexpr uint32_t SS_DEC_BLACK_UNCHECKED = 0;
constexpr uint32_t SS_DEC_BLACK_NO = 1;
constexpr uint32_t SS_DEC_BLACK_YES = 2;

// Bit-rate words of the init record: [0] the remote maximum, [5] the
// maximum, [6] the minimum (kbit/s).
constexpr uint32_t SS_DEC_RATE_WORDS = 8;

struct SsDecoderInitParams {
  uint32_t width;   // largest picture to decode
  uint32_t height;
  uint32_t reserved;
  uint8_t codecCount;
  const SsCodecCapability* codecs;  // wSize unread; eType 1, 2 H.264; 3, 4 H.265
  const uint32_t* rates;            // SS_DEC_RATE_WORDS words
  uint32_t dering;
  uint32_t bCooperateDetect;
  uint32_t renderMethod;  // 1: the engine draws the pictures itself
  uint32_t surfaceViewHandle;
  const char* surfaceId;
  uint32_t uiEnableRedundant;
};

typedef int32_t (*SsDecoderMsgCallback)(uint64_t user, uint32_t msg, void* payload);

class CSsDecoder {
 public:
  virtual ~CSsDecoder() = default;
  virtual uint32_t Init(const SsDecoderInitParams* params, CSsFrameData* frameData,
                        CSsDispatcher* dispatcher) = 0;
  virtual uint32_t Uninit() = 0;
  // One received PDU: its bytes and its type (3 to 6; even types are
  // control data).
  virtual uint32_t DecodeFrame(const uint8_t* pdu, uint32_t size, uint32_t type) = 0;
  void SetCallback(uint64_t user, SsDecoderMsgCallback callback) {
    m_user = user;
    m_callback = callback;
  }
  virtual uint32_t UpdateMaxRecvBandwidth(uint32_t kbps) = 0;
  virtual uint32_t SetHookEnable(uint32_t enable) = 0;
  virtual int32_t RenderGetSnapshot(void* argument) = 0;
  virtual QELPARAM* GetQelParam() = 0;

  // Counted on the decode task (input) and on the decoder's output thread
  // (frames, black state); the viewer's statistics and stop log read them
  // on its own threads.
  std::atomic<uint32_t> dwRtpInputCount{0};
  std::atomic<uint32_t> dwRtpInputFailCount{0};
  std::atomic<uint32_t> dwRtcpInputCount{0};
  std::atomic<uint32_t> dwRtcpInputFailCount{0};
  std::atomic<uint32_t> dwFrameOutputCount{0};
  std::atomic<uint32_t> dwFrameOutputFailCount{0};
  std::atomic<uint32_t> dwBlackState{SS_DEC_BLACK_UNCHECKED};

 protected:
  uint64_t m_user = 0;
  SsDecoderMsgCallback m_callback = nullptr;
};

class CSsDecoderQel : public CSsDecoder {
 public:
  CSsDecoderQel();
  ~CSsDecoderQel() override;
  CSsDecoderQel(const CSsDecoderQel&) = delete;
  CSsDecoderQel& operator=(const CSsDecoderQel&) = delete;

  uint32_t Init(const SsDecoderInitParams* params, CSsFrameData* frameData, CSsDispatcher* dispatcher) override;
  uint32_t Uninit() override;
  uint32_t DecodeFrame(const uint8_t* pdu, uint32_t size, uint32_t type) override;
  uint32_t UpdateMaxRecvBandwidth(uint32_t kbps) override;
  uint32_t SetHookEnable(uint32_t enable) override;
  int32_t RenderGetSnapshot(void* argument) override;
  QELPARAM* GetQelParam() override { return &m_qelParam; }
  uint32_t GetCodecType() const { return m_dwCodecType; }

  // The engine's output hook: `user` is the QELPARAM, `data` the picture
  // description (SsQelPicture). Engine decoding thread.
  static int32_t DecoderOutputDataCallbackQel(uint64_t user, uint64_t pictureId, void* data);
  // Describes the picture in `slot` and commits it to `ring`.
  static uint32_t SetDecFrame(uint32_t width, uint32_t height, uint32_t formatIndex, SsFrameSlot* slot,
                              CSsFrameData* ring, CSsDecoder* decoder);
  // The decoder channel's own RTCP, handed to the dispatcher.
  static int32_t EncoderOutputDataCallbackQel(uint64_t user, uint32_t isRtcp, const uint8_t* data,
                                              uint32_t length, uint32_t keyFrame);
  // Tests: the process-wide black-check time stamp starts over.
  static void ResetBlackCheckForTesting();

 private:
  QELPARAM m_qelParam;
  uint32_t m_dwCodecType = 4;
};

#endif  // DATACONF_SCREENSHARE_SS_DECODER_H
