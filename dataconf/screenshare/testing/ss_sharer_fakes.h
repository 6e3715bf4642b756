// Stand-ins around the sharer for tests, fuzz targets and benchmarks: a
// capture that inserts generated pictures into the ring (or fails as
// told), an encoder that records what it was handed, a sharer that makes
// those two, a sink that records every call, and remote-control players and
// a simulator that record what reached them.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_SHARER_FAKES_H
#define DATACONF_SCREENSHARE_TESTING_SS_SHARER_FAKES_H

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace ss_testing {

// The process-wide settings a share over the stand-ins starts with: the
// H.265 screen-content encoder, no pending reset, the default strategy.
inline void UseScreenCodecSettings() {
  WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, 0);
  CSsSetting* setting = CSsSetting::GetInstance();
  setting->SetResetShare(0);
  setting->SetResetCodecType(SS_CODEC_H265_SCC);
  setting->SetEncodeCodecType(SS_CODEC_H265_SCC);
  setting->SetPropShareStrategy(0);
}

inline SsCodecCapability CodecEntry(uint32_t type, uint32_t mfs, uint32_t mmbps, uint8_t pt) {
  SsCodecCapability e{};
  e.wSize = sizeof(SsCodecCapability);
  e.eType = type;
  e.dwMFS = mfs;
  e.dwMMBPS = mmbps;
  e.ucPT = pt;
  return e;
}

// Peers that decode H.265 screen content (at `h265Mmbps`) and software
// H.264; the settings' answer (the list is process-wide).
inline uint32_t NegotiateScreenCodecs(uint32_t h265Mmbps = 0xFFFFFFF) {
  static SsCodecCapability entries[2];
  entries[0] = CodecEntry(SS_CODEC_H265_SCC, 0xFFFFFFF, h265Mmbps, 125);
  entries[1] = CodecEntry(SS_CODEC_H264_SOFT, 0xFFFFFFF, 0xFFFFFFF, 107);
  SsDecodersInfo peer{};
  peer.wSize = 32;
  peer.ucInfoCount = 2;
  peer.pDcodeInfo = entries;
  peer.wMaxBitRate = 2048;
  return CSsSetting::GetInstance()->SetDecoderInfoRemote(&peer);
}

// One sink call.
struct SinkCall {
  uint32_t channel;
  uint64_t msg;
  uint64_t v1;
  uint64_t v2;
  std::vector<uint8_t> data;
};

// The sink callback has no context: one process-wide record.
class SinkRecorder {
 public:
  static SinkRecorder& Get() {
    static SinkRecorder recorder;
    return recorder;
  }
  static uint32_t Callback(uint32_t channel, uint64_t msg, uint64_t v1, uint64_t v2, void* data, uint64_t length) {
    SinkCall call{channel, msg, v1, v2, {}};
    if (data != nullptr && length > 0 && length <= 4096) {
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      call.data.assign(bytes, bytes + length);
    }
    std::lock_guard<std::mutex> hold(Get().mutex_);
    Get().calls_.push_back(call);
    return 0;
  }
  std::vector<SinkCall> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }
  // Calls on `channel` with message `msg`.
  std::vector<SinkCall> Of(uint32_t channel, uint64_t msg) {
    std::vector<SinkCall> found;
    for (const SinkCall& c : Calls()) {
      if (c.channel == channel && c.msg == msg) found.push_back(c);
    }
    return found;
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<SinkCall> calls_;
};

// A capture of `width` x `height` (I420) whose monitor is `monitorWidth` x
// `monitorHeight`; CapFrame inserts a picture made by `paint` (or black).
class FakeCapture : public CSsCapture {
 public:
  FakeCapture(uint32_t width, uint32_t height) : width_(width), height_(height) {
    monitorWidth = width;
    monitorHeight = height;
  }
  void Init(uint32_t monitorIndex, uint32_t, SsFrameSlot* tmpl, uint32_t shareType, uint32_t strategy,
            uint32_t) override {
    m_monitorIndex = monitorIndex;
    m_dwShareType = shareType;
    m_dwShareStrategy = strategy;
    m_dwCapPicWidth = width_;
    m_dwCapPicHeight = height_;
    m_dwOriginMonitorWidth = monitorWidth;
    m_dwOriginMonitorHeight = monitorHeight;
    m_dwCaptureType = SS_CAPTURE_TYPE_EXTERNAL;
    if (tmpl != nullptr) {
      tmpl->dwSize = width_ * height_ * 3 / 2;
      tmpl->dwBitCount = 12;
      tmpl->dwWidth = width_;
      tmpl->dwHeight = height_;
      tmpl->dwLineSize = width_;
      tmpl->dwFormat = SS_FRAME_FORMAT_I420;
    }
  }
  uint32_t StartCap(CSsFrameData* ring, uint32_t) override {
    m_pFrameData = ring;
    return startResult;
  }
  uint32_t StopCap() override {
    ++stops;
    return SS_OK;
  }
  uint32_t GetMaxFrameRate() override { return maxRate; }
  uint32_t GetCurFrameRate() override { return curRate; }
  bool UpdateFrameRate(uint32_t rate) override {
    ++rateUpdates;
    curRate = rate;
    return true;
  }
  uint32_t CapFrame() override {
    if (capResult != SS_OK) return capResult;
    if (m_pFrameData == nullptr) return SS_ERR_NULL_ARG;
    SsFrameSlot* slot = m_pFrameData->GetFrameToInsert();
    if (slot == nullptr) return SS_ERR_NULL_ARG;
    const uint32_t luma = width_ * height_;
    if (black) {
      memset(slot->pBuffer, 0, luma);
      memset(slot->pBuffer + luma, 128, luma / 2);
    } else if (paint) {
      paint(slot->pBuffer, captured.load());
    } else {
      memset(slot->pBuffer, static_cast<int>(40 + captured.load() % 100), luma * 3 / 2);
    }
    slot->dwWidth = width_;
    slot->dwHeight = height_;
    slot->dwLineSize = width_;
    slot->dwFormat = SS_FRAME_FORMAT_I420;
    m_pFrameData->SetFrameInserted(slot);
    m_dataUpdated.store(1);
    ++captured;
    return SS_OK;
  }

  uint32_t monitorWidth;
  uint32_t monitorHeight;
  uint32_t maxRate = 15;
  std::atomic<uint32_t> curRate{15};
  std::atomic<uint32_t> capResult{SS_OK};
  uint32_t startResult = SS_OK;
  std::atomic<bool> black{false};
  std::function<void(uint8_t*, uint32_t)> paint;
  std::atomic<uint32_t> captured{0};
  std::atomic<uint32_t> rateUpdates{0};
  std::atomic<uint32_t> stops{0};

 private:
  uint32_t width_;
  uint32_t height_;
};

// One picture the encoder was handed.
struct EncodedCall {
  uint32_t frameType;
  uint8_t firstByte;
};

class FakeEncoder : public CSsEncoder {
 public:
  uint32_t Init(const SsEncoderCaptureDesc* capture, const SsEncoderInitParam* param, CSsFrameData*,
                CSsDispatcher*, uint64_t streamId, uint32_t, uint32_t, uint32_t, uint32_t) override {
    lastStreamId = streamId;
    captureDesc = *capture;
    bitRate = param->rateInfo != nullptr ? param->rateInfo->bitRate : 0;
    return initResult;
  }
  uint32_t Uninit() override { return 0; }
  uint32_t EncodeFrame(const SsFrameSlot* frame, uint32_t type, uint32_t, uint32_t) override {
    std::lock_guard<std::mutex> hold(mutex);
    if (record) calls.push_back({type, frame->pBuffer != nullptr ? frame->pBuffer[0] : uint8_t{0}});
    if (onEncode) onEncode();
    ++framesFed;
    // Counted as the engine's encoder counts, for the sharer's report.
    ++(encodeResult == 0 ? dwEncodeCount : dwEncodeFailCount);
    return encodeResult;
  }
  uint32_t SetEncodeMaxFramerate(uint32_t rate) override {
    ++rateSets;
    lastRate = rate;
    return 0;
  }
  uint32_t InputContrlData(const uint8_t* data, uint32_t size) override {
    std::lock_guard<std::mutex> hold(mutex);
    controlData.emplace_back(data, data + size);
    return controlData.size() <= controlResults.size() ? controlResults[controlData.size() - 1] : 0;
  }
  uint32_t EnableHardEncoder(uint32_t flag) override {
    ++hardSwitches;
    lastHard = flag;
    return hardResult;
  }
  uint32_t SetHookEnable(uint32_t) override { return 0; }
  uint32_t SetTextureIdForEncodeFrame(void*, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t SetEncoderTargetMaxFrameRate(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t ChangeToSoftEncoder(uint32_t rate, uint32_t, uint32_t, uint32_t rateChanged, uint32_t errorCode) override {
    ++softSwitches;
    softRate = rate;
    softRateChanged = rateChanged;
    softError = errorCode;
    return 0;
  }
  uint32_t GetEncodeFrameCount() const override { return framesFed.load(); }
  void EncoderForceKeyFrame() override { ++forcedKeyFrames; }
  void UpdateMotionType(uint32_t) override {}
  uint32_t UpdateEncodeMaxBandwidth(uint32_t) override { return 0; }
  QELPARAM* GetQELParam() override { return nullptr; }
  std::vector<EncodedCall> Calls() {
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
  }
  // The message callback the sharer registered, with its user value.
  int32_t SendMessage(uint32_t msg, void* data) { return m_msgCallback(m_msgUser, msg, data); }

  std::mutex mutex;
  std::vector<EncodedCall> calls;
  std::function<void()> onEncode;
  std::vector<std::vector<uint8_t>> controlData;
  std::vector<uint32_t> controlResults;  // per control PDU, 0 beyond
  bool record = true;  // off: takes frames without keeping anything (benchmarks)
  uint32_t initResult = 0;
  uint32_t encodeResult = 0;
  uint32_t hardResult = 0;
  uint64_t lastStreamId = 0;
  SsEncoderCaptureDesc captureDesc{};
  uint32_t bitRate = 0;
  std::atomic<uint32_t> framesFed{0};
  std::atomic<uint32_t> rateSets{0};
  std::atomic<uint32_t> lastRate{0};
  uint32_t hardSwitches = 0;
  uint32_t lastHard = 0;
  uint32_t softSwitches = 0;
  uint32_t softRate = 0;
  uint32_t softRateChanged = 0;
  uint32_t softError = 0;
  uint32_t forcedKeyFrames = 0;
};

// A sharer over a FakeCapture and a FakeEncoder made by the sharer (and
// freed by it); the pointers stay observable until the sharer frees them.
class TestSharer : public CSsRoleSharer {
 public:
  std::function<FakeCapture*()> makeCapture = [] { return new FakeCapture(640, 360); };
  std::function<FakeEncoder*()> makeEncoder = [] { return new FakeEncoder(); };
  FakeCapture* capture() const { return static_cast<FakeCapture*>(m_pCap); }
  FakeEncoder* encoder() const { return static_cast<FakeEncoder*>(m_pEncoder); }
  // Puts a capture and an encoder in place without a preparation.
  void Install(FakeCapture* capture, FakeEncoder* encoder) {
    m_pCap = capture;
    std::lock_guard<std::mutex> hold(encoderLock);
    m_pEncoder = encoder;
  }
  // A ring the test owns (reset to null before the sharer goes).
  void SetFrameDataForTest(CSsFrameData* ring) { m_pFrameData = ring; }
  // The role without its annotation layer.
  void DropAnnotationForTest() {
    delete m_pAnno;
    m_pAnno = nullptr;
  }
  // Renders come from `makeRender` when set (owned by the sharer).
  std::function<CSsRender*()> makeRender;
  // The capture manager's answers for the stall detector.
  std::atomic<bool> captureRunning{true};
  std::atomic<uint32_t> captureFrames{0};

 protected:
  CSsCapture* NewCapture() override { return makeCapture ? makeCapture() : nullptr; }
  CSsEncoder* NewEncoder() override { return makeEncoder ? makeEncoder() : nullptr; }
  CSsRender* NewSharerRender(uint32_t type) override {
    return makeRender ? makeRender() : CSsRoleSharer::NewSharerRender(type);
  }
  bool CaptureRunning(uint32_t) override { return captureRunning.load(); }
  uint32_t CaptureFrameCount(uint32_t) override { return captureFrames.load(); }
};

// Remote-control players that hand each record straight back to the
// sharer, and a simulator that records what it was asked to inject.
class EchoPlayer : public CSsControlPlayer {
 public:
  explicit EchoPlayer(CSsPlayerCallback* sharer) : sharer_(sharer) {}
  void Input(uint32_t kind, const void* record, uint32_t length) override {
    ++inputs;
    if (kind == SS_CTRL_RECORD_MOUSE && length == sizeof(ControlMouseRecord)) {
      ControlMouseRecord r;
      memcpy(&r, record, sizeof(r));
      sharer_->OnControlCursorPlay(r);
    } else if (kind == SS_CTRL_RECORD_KEY && length == sizeof(ControlKeyRecord)) {
      ControlKeyRecord r;
      memcpy(&r, record, sizeof(r));
      sharer_->OnControlKeyPlay(r);
    }
  }
  uint32_t inputs = 0;

 private:
  CSsPlayerCallback* sharer_;
};

struct InjectedMouse {
  uint32_t flag;
  int32_t x;
  int32_t y;
  uint32_t data;
};

class RecordingSimulator : public CSsInputSimulator {
 public:
  int32_t MouseAction(uint32_t flag, int32_t x, int32_t y, uint32_t data, uint32_t) override {
    mouse.push_back({flag, x, y, data});
    return 0;
  }
  int32_t KeyAction(uint32_t flag, uint8_t keyCode) override {
    keys.push_back({flag, keyCode});
    return 0;
  }
  std::vector<InjectedMouse> mouse;
  std::vector<std::pair<uint32_t, uint8_t>> keys;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_SHARER_FAKES_H
