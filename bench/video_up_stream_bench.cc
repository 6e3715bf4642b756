// The media layer's share of the encoded-frame hand-over: an engine frame
// record enters the video up stream, becomes the library's frame record and
// reaches the up stream's library stream through the transport glue (weak
// reference locked per frame). The library stream here accepts and drops
// the frame, so the figure is the media layer's cost alone; the library's
// own send road has its benchmark in lumora_stream_bench. The path
// allocates nothing once warm (rtc_video_up_stream_test.cc proves it).
// Also the application's frames on their way to the encoder fed without
// capture.
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "media/video/rtc_video_trox_up_stream.h"
#include "media/video/rtc_video_up_stream.h"
#include "media/video/tests/video_encoder_fake_engine.h"

namespace {

class DroppingUpStream : public Lumora::LmrTroxUpStream {
 public:
  int32_t SetBandwidth(uint32_t, uint32_t) override { return 0; }
  int32_t Start() override { return 0; }
  int32_t Stop() override { return 0; }
  void RegisterEventCallback(const Lumora::LmrUpStreamEventEnabled&,
                             Lumora::LmrUpStreamEventCallback*) override {}
  void RegisterPayloadEncrypt(Lumora::LmrPayloadEncrypt*) override {}
  int32_t CarryInfoInSendingPackets(uint32_t, uint32_t, uint64_t) override { return 0; }
  int32_t SetBweBandwidthParams(uint32_t, uint32_t) override { return 0; }
  void SetTotalTmmbr(uint32_t) override {}
  int32_t InputFrame(const Lumora::LmrFrameInfo& frame) override {
    bytes += frame.length;
    return 0;
  }
  int32_t UpdateFecEncParams(const Lumora::LmrUpRtpParam&) override { return 0; }
  int32_t SetRtpParam(Lumora::LmrUpRtpParam&) override { return 0; }
  Lumora::LmrUpStreamStatistics GetStatistics() override { return {}; }
  uint64_t bytes = 0;
};

std::shared_ptr<DroppingUpStream>& Stream() {
  static std::shared_ptr<DroppingUpStream> stream;
  return stream;
}
std::shared_ptr<Lumora::LmrTroxUpStream> CreateStream(CRTCTroxSendConnection*, uint32_t& id) {
  id = 1;
  Stream() = std::make_shared<DroppingUpStream>();
  return Stream();
}
int32_t DeleteStream(CRTCTroxSendConnection*, uint32_t) {
  Stream().reset();
  return 0;
}

void IgnoreFrame(uint64_t, const EncodedDataCallbackRecord*) {}
// The stand-in connection is bytes only: nothing may call through it.
void IgnorePacket(CRTCTroxSendConnection*, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t) {}
int32_t IgnoreSrRr(CRTCTroxSendConnection*, int32_t, int32_t, int32_t, int32_t) { return 0; }
uint32_t FixedConnectionId(CRTCTroxSendConnection*) { return 1; }

// Per encoded 720p frame of about 8 KB.
void BM_EncodedFrameToLibraryStream(benchmark::State& state) {
  OxeVideoSetEngineForTesting(video_encoder_fake::Table());
  RtcVideoUpStreamEnv env = *RtcVideoUpStreamEnvironment();
  env.createStream = CreateStream;
  env.deleteStream = DeleteStream;
  env.inputPacket = IgnorePacket;
  env.updateSrRr = IgnoreSrRr;
  env.connectionId = FixedConnectionId;
  RtcVideoSetUpStreamEnvForTesting(&env);
  static uint8_t connection[8];
  CRTCVideoCapture capture;
  {
    CRTCVideoUpStream up;
    VideoUpStreamOpenParams params = {};
    params.uiPayloadType = 109;
    params.pSendConnection = reinterpret_cast<CRTCTroxSendConnection*>(connection);
    params.pCapture = &capture;
    params.stResSet = video_encoder_fake::MakeResSet(3);
    params.pfnEncodedFrame = IgnoreFrame;
    if (up.OpenUpStream(params) != 0) {
      state.SkipWithError("the up stream did not open");
    } else {
      std::vector<uint8_t> frame(8000, 0x5A);
      EncodedDataCallbackRecord record = {};
      record.pData = frame.data();
      record.uiLength = static_cast<uint32_t>(frame.size());
      record.iPayloadType = 109;
      record.uiFrameType = 1;
      record.uiWidth = 1280;
      record.uiHeight = 720;
      for (auto _ : state) {
        record.uiRtpTimeStamp += 3000;
        benchmark::DoNotOptimize(up.InputEncodedFrame(&record));
      }
      state.SetItemsProcessed(state.iterations());
    }
  }
  RtcVideoSetUpStreamEnvForTesting(nullptr);
  OxeVideoSetEngineForTesting(nullptr);
}

int32_t TakeFrame(OXE_V_HANDLE, OXE_V_ENC_INPUT_FRAME* frame) {
  benchmark::DoNotOptimize(frame->pcData);
  return 0;
}

// Per 640x360 application frame handed to the encoder without capture
// (MEDIA_EncoderInput): the media layer's checks and its hold of the
// encoder against a close on "rtc_m_v"; the engine here takes the frame
// and does nothing with it.
void BM_ApplicationFrameToEncoder(benchmark::State& state) {
  OxeVideoEngineApi engine = *video_encoder_fake::Table();
  engine.Encoder_InputData = TakeFrame;
  OxeVideoSetEngineForTesting(&engine);
  {
    CRTCVideoUpStream up;
    up.SetNoCaptureResolution(640, 360, 800, 15);
    if (up.OpenUpStreamWithoutSSRCNoCapture(nullptr, IgnoreFrame) != 0) {
      state.SkipWithError("the encoder did not open");
    } else {
      std::vector<uint8_t> pixels(640 * 360 * 3 / 2, 0x80);
      OXE_V_ENC_INPUT_FRAME frame = {100, 640, 360, pixels.data(),
                                     static_cast<uint32_t>(pixels.size())};
      for (auto _ : state) {
        benchmark::DoNotOptimize(up.InputExternData(&frame));
      }
      state.SetItemsProcessed(state.iterations());
    }
  }
  OxeVideoSetEngineForTesting(nullptr);
}

}  // namespace

BENCHMARK(BM_EncodedFrameToLibraryStream);
BENCHMARK(BM_ApplicationFrameToEncoder);
