// A screen-share source for tests: what the screen-share component does for
// the local share, over the video engine's flat interface. On the start of
// a share it creates an encoder channel (the screen-content encoder, or the
// software H.264 encoder where the engine refuses that), starts it, and
// reports message 2176 to the component's sink with the share record that
// names the channel; the test then hands it generated screen pictures.
//
// Plug it into the screen-share fake (FakeComponentScript::share_source) to
// have SH_Start_Share and SH_Stop drive it, or call Start and Stop
// directly. The engine must be initialised (OXE_V_Engine_Init). One thread
// at a time.
#ifndef DATACONF_TESTING_SCREEN_SHARE_SOURCE_H
#define DATACONF_TESTING_SCREEN_SHARE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/component_contract.h"
#include "dataconf/testing/fake_components.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"

namespace dc_testing {

// The record of message 2176 (40 bytes): the share as the conference
// announces it to the media layer.
struct ShareStartRecord {
  int32_t codecWord;       // 0 screen-content H.265, 1 H.264
  uint8_t payloadType;
  uint8_t pad5[3];
  uint64_t encoderHandle;  // the encoder channel
  uint8_t reserved16[12];
  uint32_t ssrc;           // the media layer uses its own
  uint64_t userValue;
};
static_assert(sizeof(ShareStartRecord) == 40, "the share record is 40 bytes");
static_assert(offsetof(ShareStartRecord, encoderHandle) == 8, "encoder handle at 8");

constexpr uint32_t kShareMsgStartAux = 2176;
constexpr int32_t kShareCodecWordScc = 0;
constexpr int32_t kShareCodecWordH264 = 1;

class ScreenShareSource : public IShareSource {
 public:
  struct Settings {
    uint32_t width = 1280;
    uint32_t height = 720;
    uint32_t frameRate = 15;
    uint32_t bitrateKbps = 1500;
    uint8_t payloadType = 106;
    uint64_t userValue = 0x5155;
    // Skip the screen-content encoder (the H.264 fall-back on its own).
    bool h264Only = false;
  };

  ScreenShareSource() = default;
  explicit ScreenShareSource(const Settings& settings) : m_settings(settings) {}
  ~ScreenShareSource() override { Stop(); }
  ScreenShareSource(const ScreenShareSource&) = delete;
  ScreenShareSource& operator=(const ScreenShareSource&) = delete;

  // Creates and starts the channel: 0, or the engine's code of the last
  // attempt.
  int32_t Start() {
    Stop();
    int32_t ret = -1;
    if (!m_settings.h264Only) {
      ret = Open(OXE_V_ENCODER_H265_SCC_SW);
    }
    if (ret != 0) {
      ret = Open(OXE_V_ENCODER_H264_SW);
    }
    return ret;
  }
  void Stop() {
    if (m_encoder == nullptr) return;
    OXE_V_Encoder_Stop(m_encoder);
    OXE_V_Encoder_Delete(m_encoder);
    m_encoder = nullptr;
    m_codecType = 0;
  }

  // The start message the component reports to its sink.
  ShareStartRecord Record() const {
    ShareStartRecord record{};
    record.codecWord = m_codecType == OXE_V_ENCODER_H265_SCC_SW ? kShareCodecWordScc : kShareCodecWordH264;
    record.payloadType = m_settings.payloadType;
    record.encoderHandle = reinterpret_cast<uintptr_t>(m_encoder);
    record.userValue = m_settings.userValue;
    return record;
  }
  void ReportStart(IComponentASSink* sink) const {
    if (sink == nullptr || m_encoder == nullptr) return;
    const ShareStartRecord record = Record();
    sink->onAsStateUpdate(kShareMsgStartAux, 0, 0, &record, sizeof(record));
  }

  // IShareSource: the fake's SH_Start_Share and SH_Stop.
  void OnStartShare(IComponentASSink* sink) override {
    if (Start() == 0) ReportStart(sink);
  }
  void OnStopShare() override { Stop(); }

  // Generates screen picture `n` (I420) and hands it to the channel: the
  // engine's result.
  int32_t Feed(uint32_t n) {
    if (m_encoder == nullptr) return -1;
    Draw(n);
    OXE_V_ENC_INPUT_FRAME frame{kRawI420, m_settings.width, m_settings.height, m_picture.data(),
                                static_cast<uint32_t>(m_picture.size())};
    return OXE_V_Encoder_InputData(m_encoder, &frame);
  }

  OXE_V_HANDLE Encoder() const { return m_encoder; }
  int32_t CodecType() const { return m_codecType; }
  const Settings& settings() const { return m_settings; }

 private:
  static constexpr uint32_t kRawI420 = 100;
  static constexpr uint32_t kRateControlVbr = 1;

  int32_t Open(int32_t codecType) {
    OXE_V_HANDLE encoder = nullptr;
    int32_t ret = OXE_V_Encoder_Create(&encoder);
    if (ret != 0) return ret;
    OXE_V_ENC_PARAMS params;
    std::memset(&params, 0, sizeof(params));
    params.bDataChannel = 1;
    params.eRCType = kRateControlVbr;  // the only one a data channel takes
    params.eCodecType = codecType;
    params.uiPayloadType = m_settings.payloadType;
    params.uiWidth = m_settings.width;
    params.uiHeight = m_settings.height;
    params.fFrameRate = static_cast<float>(m_settings.frameRate);
    params.uiBitRate = m_settings.bitrateKbps;
    params.uiMaxBitRate = m_settings.bitrateKbps;
    params.uiKeyInterval = 10 * m_settings.frameRate;
    ret = OXE_V_Encoder_SetParams(encoder, &params);
    if (ret == 0 && codecType == OXE_V_ENCODER_H265_SCC_SW) {
      // One temporal layer, no hierarchy: a plain screen stream.
      OXE_V_H265_PARAMS h265;
      std::memset(&h265, 0, sizeof(h265));
      h265.uiPeakRatio = 5;
      h265.uiWppThreadNum = 1;
      h265.eQualityLevel = 3;
      h265.iHierarchical = 0;
      h265.bSkipStaticFrameOn = 1;
      h265.iTemporallayerNum = 1;
      ret = OXE_V_Encoder_SetH265Params(encoder, &h265);
    }
    if (ret == 0) ret = OXE_V_Encoder_Start(encoder);
    if (ret != 0) {
      OXE_V_Encoder_Delete(encoder);
      return ret;
    }
    m_encoder = encoder;
    m_codecType = codecType;
    return 0;
  }

  // A desktop: a plain background with rows of text-like marks, a window
  // that moves right by 4 pixels a picture, and a blinking caret.
  void Draw(uint32_t n) {
    const uint32_t w = m_settings.width;
    const uint32_t h = m_settings.height;
    const size_t luma = static_cast<size_t>(w) * h;
    m_picture.assign(luma + luma / 2, 128);
    uint8_t* y = m_picture.data();
    std::memset(y, 220, luma);
    for (uint32_t row = 40; row + 8 < h; row += 24) {
      for (uint32_t col = 16; col + 6 < w / 2; col += 9) {
        if (((row / 24) * 7 + col / 9) % 5 == 0) continue;  // word gaps
        for (uint32_t dy = 0; dy < 8; ++dy) std::memset(y + (row + dy) * w + col, 40, 6);
      }
    }
    const uint32_t winW = w / 3;
    const uint32_t winH = h / 3;
    const uint32_t winX = (n * 4) % (w - winW);
    const uint32_t winY = h / 2;
    for (uint32_t r = 0; r < winH && winY + r < h; ++r) {
      std::memset(y + (winY + r) * w + winX, r < 20 ? 70 : 250, winW);
    }
    if ((n / 8) % 2 == 0) {
      for (uint32_t r = 0; r < 16; ++r) y[(200 + r) * w + w / 2 + 40] = 0;
    }
    // The window's title bar in colour.
    uint8_t* u = y + luma;
    uint8_t* v = u + luma / 4;
    for (uint32_t r = winY / 2; r < (winY + 20) / 2; ++r) {
      std::memset(u + r * (w / 2) + winX / 2, 90, winW / 2);
      std::memset(v + r * (w / 2) + winX / 2, 170, winW / 2);
    }
  }

  Settings m_settings;
  OXE_V_HANDLE m_encoder = nullptr;
  int32_t m_codecType = 0;
  std::vector<uint8_t> m_picture;
};

}  // namespace dc_testing

#endif  // DATACONF_TESTING_SCREEN_SHARE_SOURCE_H
