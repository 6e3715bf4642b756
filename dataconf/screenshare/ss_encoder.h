// The screen encoder: CSsEncoder is the sharer's abstract encoder and
// CSsEncoderQel its implementation over the engine adapter. Init opens an
// engine capture, an encoder channel connected to it, an RTCP-only decoder
// channel (for the engine's messages) and the adaptive-rate control, and
// starts capture and encoder; EncodeFrame hands each frame-ring slot to the
// capture as planar YUV 4:2:0, and the engine encodes on its own threads.
// The encoder channel's handle is published in the settings, from where the
// auxiliary up stream takes the encoded frames.
//
// Threads: EncodeFrame on the sharer's ENCODE task, the packet counts on
// the engine's output thread, the rest on the role's threads. The counters
// are atomic words: each is written on one of those threads and read for
// the role's reports on another (its DECODE task, the component's thread).
#ifndef DATACONF_SCREENSHARE_SS_ENCODER_H
#define DATACONF_SCREENSHARE_SS_ENCODER_H

#include <atomic>
#include <cstdint>

#include "dataconf/screenshare/ss_codec_capability.h"
#include "dataconf/screenshare/ss_qel_adapter.h"

class CSsFrameData;
class CSsDispatcher;
struct SsFrameSlot;

// Results of the encoder.
constexpr uint32_t SS_ENC_ERR_INVALID = 2;
constexpr uint32_t SS_ENC_ERR_NO_CODEC = 6;
constexpr uint32_t SS_ENC_ERR_ENGINE = 8;
constexpr uint32_t SS_ENC_ERR_START = 24;
constexpr uint32_t SS_ENC_MIN_MAX_BANDWIDTH = 2048;
constexpr uint32_t SS_ENC_MAX_INIT_FRAME_RATE = 30;

// The capture description: the capture parameter words and the capture
// source, and a capture handle the owner supplies (null: the adapter makes
// one).
struct SsEncoderCaptureDesc {
  uint32_t width;
  uint32_t height;
  uint32_t frameRate;
  uint32_t rotation;
  uint32_t captureSource;
  OXE_V_HANDLE externalCapture;
};

// Bit rates in kbit/s and the encode size.
struct SsEncoderRateInfo {
  uint32_t bitRate;
  uint32_t width;
  uint32_t height;
  uint32_t reserved[2];
  uint32_t maxBitRate;
  uint32_t minBitRate;
};

struct SsEncoderInitParam {
  const SsCodecCapability* codecDesc;  // eType 1, 2 H.264; 3, 4 H.265
  const SsEncoderRateInfo* rateInfo;
  uint32_t transformSkip;
  uint32_t shareStrategy;
  uint32_t bEnableHardEncoder;
  uint32_t frameRate;  // 0 counts as 1
  uint32_t bEnableBandWidthRiseCtrl;
  uint32_t uiEnableRedundant;
  int32_t region[4];
  uint32_t shareType;
};

typedef int32_t (*SsEncoderMsgCallback)(uint64_t user, uint32_t msg, void* payload);

class CSsEncoder {
 public:
  virtual ~CSsEncoder() = default;
  virtual uint32_t Init(const SsEncoderCaptureDesc* captureDesc, const SsEncoderInitParam* encodeParam,
                        CSsFrameData* frameData, CSsDispatcher* dispatcher, uint64_t streamId,
                        uint32_t threadLimit, uint32_t detectHigh, uint32_t customThreadType,
                        uint32_t pvc) = 0;
  virtual uint32_t Uninit() = 0;
  // `frameType` non-zero asks for a key frame; `skipStatic` is the
  // skip-static-frame switch, `dctSkip` only logged.
  virtual uint32_t EncodeFrame(const SsFrameSlot* frame, uint32_t frameType, uint32_t skipStatic,
                               uint32_t dctSkip) = 0;
  virtual uint32_t SetEncodeMaxFramerate(uint32_t rate) = 0;
  virtual uint32_t UpdateEncodeSize(uint32_t, uint32_t) { return 0; }
  uint32_t SetMsgCallback(uint64_t user, SsEncoderMsgCallback callback) {
    m_msgUser = user;
    m_msgCallback = callback;
    return 0;
  }
  virtual uint32_t InputContrlData(const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t EncodeStart() { return 0; }
  virtual uint32_t EncodeStop() { return 0; }
  virtual uint32_t EnableHardEncoder(uint32_t flag) = 0;
  virtual uint32_t SetHookEnable(uint32_t flag) = 0;
  virtual uint32_t SetTextureIdForEncodeFrame(void* texture, uint32_t textureId, uint32_t width,
                                              uint32_t height, uint32_t keyFrame) = 0;
  virtual uint32_t SetEncoderTargetMaxFrameRate(uint32_t rate, uint32_t setEncodeRate, uint32_t motionType,
                                                uint32_t width, uint32_t height) = 0;
  virtual uint32_t ChangeToSoftEncoder(uint32_t rate, uint32_t width, uint32_t height,
                                       uint32_t setEncodeRate, uint32_t errorCode) = 0;
  virtual uint32_t GetEncodeFrameCount() const = 0;
  virtual void EncoderForceKeyFrame() = 0;
  virtual void UpdateMotionType(uint32_t type) = 0;
  virtual uint32_t UpdateEncodeMaxBandwidth(uint32_t kbps) = 0;
  virtual QELPARAM* GetQELParam() = 0;

  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  uint32_t m_BitCount = 0;
  std::atomic<uint32_t> dwRtpSendCount{0};
  std::atomic<uint32_t> dwRtpSendFailCount{0};
  std::atomic<uint32_t> dwRtcpSendCount{0};
  std::atomic<uint32_t> dwRtcpSendFailCount{0};
  std::atomic<uint32_t> dwEncodeCount{0};
  std::atomic<uint32_t> dwEncodeFailCount{0};
  std::atomic<uint32_t> dwTextureFrameCount{0};

 protected:
  void ClearCounters();
  uint64_t m_msgUser = 0;
  SsEncoderMsgCallback m_msgCallback = nullptr;
};

class CSsEncoderQel : public CSsEncoder {
 public:
  CSsEncoderQel();
  ~CSsEncoderQel() override;
  CSsEncoderQel(const CSsEncoderQel&) = delete;
  CSsEncoderQel& operator=(const CSsEncoderQel&) = delete;

  uint32_t Init(const SsEncoderCaptureDesc* captureDesc, const SsEncoderInitParam* encodeParam,
                CSsFrameData* frameData, CSsDispatcher* dispatcher, uint64_t streamId, uint32_t threadLimit,
                uint32_t detectHigh, uint32_t customThreadType, uint32_t pvc) override;
  uint32_t Uninit() override;
  uint32_t EncodeFrame(const SsFrameSlot* frame, uint32_t frameType, uint32_t skipStatic,
                       uint32_t dctSkip) override;
  uint32_t SetEncodeMaxFramerate(uint32_t rate) override;
  uint32_t UpdateEncodeSize(uint32_t width, uint32_t height) override;
  uint32_t InputContrlData(const uint8_t* data, uint32_t length) override;
  uint32_t EncodeStart() override;
  uint32_t EncodeStop() override;
  uint32_t EnableHardEncoder(uint32_t flag) override;
  uint32_t SetHookEnable(uint32_t flag) override;
  uint32_t SetTextureIdForEncodeFrame(void* texture, uint32_t textureId, uint32_t width, uint32_t height,
                                      uint32_t keyFrame) override;
  uint32_t SetEncoderTargetMaxFrameRate(uint32_t rate, uint32_t setEncodeRate, uint32_t motionType,
                                        uint32_t width, uint32_t height) override;
  uint32_t ChangeToSoftEncoder(uint32_t rate, uint32_t width, uint32_t height, uint32_t setEncodeRate,
                               uint32_t errorCode) override;
  uint32_t GetEncodeFrameCount() const override { return m_framesFed.load(); }
  void EncoderForceKeyFrame() override;
  void UpdateMotionType(uint32_t type) override;
  uint32_t UpdateEncodeMaxBandwidth(uint32_t kbps) override;
  QELPARAM* GetQELParam() override { return &m_qelParam; }

  // The output procedure recorded in the QELPARAM: packets to the role's
  // dispatcher (the adapter does not hand it to the engine).
  static int32_t EncoderOutputProcCallbackQel(uint64_t user, uint32_t isRtcp, const uint8_t* data,
                                              uint32_t length, uint32_t keyFrame);

 private:
  void CloseAll(CSsQELAdapter* adapter, bool withDecoder);

  QELPARAM m_qelParam;
  uint32_t m_codecIndex = 0xFFFFFFFFu;
  std::atomic<uint32_t> m_framesFed{0};
  uint32_t m_motionType = 0;
};

#endif  // DATACONF_SCREENSHARE_SS_ENCODER_H
