// A screen-share source for tests: what the screen-share component does for
// the local share, over the video engine's flat interface. On the start of
// a share it creates an encoder channel (the screen-content encoder, or the
// software H.264 encoder where the engine refuses that), starts it, and
// reports message 2176 to the component's sink with the share record that
// names the channel; the test then hands it generated screen pictures. It
// serves key-frame requests as the component does (ForceKeyFrame, or the
// media layer's message 101 through the fake's QELMediaMessageFun).
//
// On a viewer it is the decoder side too: on the start of receiving it
// creates a decoder channel for the share's codec, starts it, and reports
// message 2175 to the sink with the receive record that names the channel
// and the sharer; with Settings::keepPictures it keeps that many decoded
// pictures for the test to compare with the generated ones.
//
// Plug it into the screen-share fake (FakeComponentScript::share_source) to
// have SH_Start_Share, SH_Stop, SH_Recv_Start and SH_Stop_Recv drive it
// (and SH_GetNegotiateData answer with its codec and payload type), or
// call Start, Stop, StartViewing and StopViewing directly. The engine must
// be initialised (OXE_V_Engine_Init). One thread at a time, except that the
// decoder's thread hands over the pictures it keeps.
#ifndef DATACONF_TESTING_SCREEN_SHARE_SOURCE_H
#define DATACONF_TESTING_SCREEN_SHARE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "dataconf/component_contract.h"
#include "dataconf/testing/fake_components.h"
#include "media/dataconf/conf_negotiate_record.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_engine.h"
#include "video_engine/engine/oxe_video_records.h"
#include "video_engine/video_engine/data_hook_impl.h"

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

// The record of message 2175 (40 bytes): a remote share the viewer's
// decoder channel is ready for.
struct ShareRecvRecord {
  uint64_t reserved0;
  uint64_t reserved8;
  uint64_t decoderHandle;  // the decoder channel
  uint16_t decWidth;
  uint16_t decHeight;
  uint8_t reserved28[4];
  uint64_t userNo;  // the sharer
};
static_assert(sizeof(ShareRecvRecord) == 40, "the receive record is 40 bytes");
static_assert(offsetof(ShareRecvRecord, decoderHandle) == 16, "decoder handle at 16");

// Where the sharing user's number sits in the view record of a receive start.
constexpr size_t kViewRecordSharerAt = 8;
constexpr uint32_t kShareMsgRecvAux = 2175;
constexpr uint32_t kShareMsgStartAux = 2176;
// The media layer's key-frame request to the sharer (the up stream's
// message 101, relayed by the conference).
constexpr uint16_t kShareMsgKeyFrameRequest = 101;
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
    // Skip the screen-content encoder (the H.264 fall-back on its own);
    // a viewer then decodes H.264, otherwise H.265.
    bool h264Only = false;
    // The sharer a viewer reports when its receive record names none.
    uint64_t sharerUserNo = 0;
    // Decoded pictures a viewer keeps (0: none).
    uint32_t keepPictures = 0;
  };

  ScreenShareSource() = default;
  explicit ScreenShareSource(const Settings& settings) : m_settings(settings) {}
  ~ScreenShareSource() override {
    Stop();
    StopViewing();
  }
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
  // IShareSource: the fake's SH_Recv_Start and SH_Stop_Recv.
  // The record is the conference's view record (24 bytes): width, height,
  // then the sharing user's number.
  void OnRecvStart(IComponentASSink* sink, const void* recvRecord) override {
    uint64_t sharer = m_settings.sharerUserNo;
    if (recvRecord != nullptr) {
      std::memcpy(&sharer, static_cast<const uint8_t*>(recvRecord) + kViewRecordSharerAt, sizeof(sharer));
    }
    if (StartViewing() == 0) ReportRecv(sink, sharer);
  }
  void OnStopRecv() override { StopViewing(); }
  // IShareSource: the fake's QELMediaMessageFun. A sharer serves a key-frame
  // request (message 101) as the screen-share component does: the next
  // picture is encoded as a key frame. Without that a stream the viewer
  // could not repair stays broken until the encoder's key interval.
  void OnMediaMessage(uint32_t isSharer, uint16_t msgId, const void*) override {
    if (isSharer != 0 && msgId == kShareMsgKeyFrameRequest) ForceKeyFrame();
  }
  // IShareSource: the fake's SH_GetNegotiateData. The one codec this side
  // encodes and decodes, under the share's payload type, in both arrays
  // (the record is the conference's negotiation record).
  void OnGetNegotiateData(SsNegotiateInfo* info) override {
    ConfNegotiateRecord* record = reinterpret_cast<ConfNegotiateRecord*>(info);
    if (record == nullptr) return;
    ConfNegotiateCodec codec;
    std::memset(&codec, 0, sizeof(codec));
    codec.codec = m_settings.h264Only ? kShareCodecWordH264 : kShareCodecWordScc;
    codec.payload_type = m_settings.payloadType;
    codec.frame_size = (m_settings.width / 16) * (m_settings.height / 16);
    codec.mb_rate = codec.frame_size * m_settings.frameRate;
    const uint8_t room = record->dec_count;
    record->dec_count = 0;
    if (record->dec_codecs != nullptr && room > 0) {
      record->dec_codecs[0] = codec;
      record->dec_count = 1;
    }
    record->enc_count = 0;
    if (record->enc_codecs != nullptr) {
      record->enc_codecs[0] = codec;
      record->enc_count = 1;
    }
  }

  // ---- viewer ----
  // Creates and starts the decoder channel: 0 or the engine's code.
  int32_t StartViewing() {
    StopViewing();
    OXE_V_HANDLE decoder = nullptr;
    int32_t ret = OXE_V_Decoder_Create(&decoder);
    if (ret != 0) return ret;
    OXE_V_DEC_PARAMS params;
    std::memset(&params, 0, sizeof(params));
    params.bDataChannel = 1;
    params.eCodecType = m_settings.h264Only ? OXE_V_DECODER_H264_SW : OXE_V_DECODER_H265_SW;
    params.uiPayloadType = m_settings.payloadType;
    params.uiMaxWidth = m_settings.width;
    params.uiMaxHeight = m_settings.height;
    ret = OXE_V_Decoder_SetParams(decoder, &params);
    if (ret == 0 && m_settings.keepPictures != 0) {
      ret = OXE_V_DFX_SetHookCallback(decoder, reinterpret_cast<uintptr_t>(this), OXE_V_HOOK_DECODER_OUTPUT,
                                      &KeepPicture);
    }
    if (ret == 0) ret = OXE_V_Decoder_Start(decoder);
    if (ret != 0) {
      OXE_V_Decoder_Delete(decoder);
      return ret;
    }
    m_decoder = decoder;
    return 0;
  }
  void StopViewing() {
    if (m_decoder == nullptr) return;
    OXE_V_Decoder_Stop(m_decoder);
    OXE_V_Decoder_Delete(m_decoder);
    m_decoder = nullptr;
  }
  ShareRecvRecord RecvRecord(uint64_t sharer) const {
    ShareRecvRecord record{};
    record.decoderHandle = reinterpret_cast<uintptr_t>(m_decoder);
    record.decWidth = static_cast<uint16_t>(m_settings.width);
    record.decHeight = static_cast<uint16_t>(m_settings.height);
    record.userNo = sharer;
    return record;
  }
  void ReportRecv(IComponentASSink* sink, uint64_t sharer) const {
    if (sink == nullptr || m_decoder == nullptr) return;
    const ShareRecvRecord record = RecvRecord(sharer);
    sink->onAsStateUpdate(kShareMsgRecvAux, 0, 0, &record, sizeof(record));
  }
  OXE_V_HANDLE Decoder() const { return m_decoder; }
  // Copies of the decoded pictures kept so far (I420 at the share's size),
  // in decoding order.
  std::vector<std::vector<uint8_t>> DecodedPictures() {
    std::lock_guard<std::mutex> hold(m_pictureLock);
    std::vector<std::vector<uint8_t>> copies;
    for (const auto& picture : m_pictures) copies.push_back(*picture);
    return copies;
  }
  size_t DecodedCount() {
    std::lock_guard<std::mutex> hold(m_pictureLock);
    return m_pictures.size();
  }

  // Screen picture `n` as Feed draws it (I420).
  std::vector<uint8_t> Picture(uint32_t n) {
    Draw(n);
    return m_picture;
  }
  // The luma PSNR (dB) of `decoded` against generated picture `n`; 99 for
  // identical pictures.
  double LumaPsnr(const std::vector<uint8_t>& decoded, uint32_t n) {
    Draw(n);
    const size_t luma = static_cast<size_t>(m_settings.width) * m_settings.height;
    if (decoded.size() < luma) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < luma; ++i) {
      const double d = static_cast<double>(decoded[i]) - m_picture[i];
      sum += d * d;
    }
    if (sum == 0.0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(luma) / sum);
  }

  // Generates screen picture `n` (I420) and hands it to the channel: the
  // engine's result.
  int32_t Feed(uint32_t n) {
    if (m_encoder == nullptr) return -1;
    Draw(n);
    OXE_V_ENC_INPUT_FRAME frame{kRawI420, m_settings.width, m_settings.height, m_picture.data(),
                                static_cast<uint32_t>(m_picture.size())};
    return OXE_V_Encoder_InputData(m_encoder, &frame);
  }

  // Asks the encoder channel for a key frame at the next picture: the
  // engine's result, -1 before Start. Any thread while the channel runs.
  int32_t ForceKeyFrame() {
    OXE_V_HANDLE encoder = m_encoder;
    if (encoder == nullptr) return -1;
    m_keyFrameRequests.fetch_add(1);
    return OXE_V_Encoder_SetKeyFrame(encoder);
  }
  uint32_t KeyFrameRequests() const { return m_keyFrameRequests.load(); }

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

  // The decoder's picture hook (its thread): a copy of each decoded
  // picture while fewer than keepPictures are kept.
  static int32_t KeepPicture(uint64_t user, uint64_t, void* data) {
    ScreenShareSource* self = reinterpret_cast<ScreenShareSource*>(static_cast<uintptr_t>(user));
    const oxe_engine::ViEHookRecord* record = static_cast<const oxe_engine::ViEHookRecord*>(data);
    if (record == nullptr || record->data == nullptr || record->format != oxe_engine::kHookFormatI420) return 0;
    const size_t luma = static_cast<size_t>(self->m_settings.width) * self->m_settings.height;
    const size_t bytes = std::min<size_t>(record->length, luma + luma / 2);
    std::lock_guard<std::mutex> hold(self->m_pictureLock);
    if (self->m_pictures.size() < self->m_settings.keepPictures) {
      self->m_pictures.push_back(std::make_unique<std::vector<uint8_t>>(record->data, record->data + bytes));
    }
    return 0;
  }

  Settings m_settings;
  OXE_V_HANDLE m_decoder = nullptr;
  std::mutex m_pictureLock;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> m_pictures;  // under m_pictureLock
  OXE_V_HANDLE m_encoder = nullptr;
  std::atomic<uint32_t> m_keyFrameRequests{0};
  int32_t m_codecType = 0;
  std::vector<uint8_t> m_picture;
};

}  // namespace dc_testing

#endif  // DATACONF_TESTING_SCREEN_SHARE_SOURCE_H
