// The screen share's picture paths around the codecs, at 1080p:
// - EncodeFrame: a frame-ring slot described and handed to the engine
//   capture (the engine call itself is a stub, so only the encoder's own
//   work is timed), with the allocations per frame counted;
// - a decoded picture written into a frame-ring slot: the buffer callback
//   hands out the slot's own memory (checked: no copy of the picture) and
//   the output callback describes and commits it;
// - the engine's codecs behind the screen share (the H.265 screen-content
//   encoder 1030 and H.264 1000, with their decoders) over a 1080p screen
//   sequence (text pages, a scroll, slide changes), per core count given
//   to the codec: pictures encoded or decoded per second. The codec
//   wrappers are driven directly: through the engine's encoder channel the
//   pace would be the channel's frame rate, not the codec's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_encoder.h"
#include "dataconf/screenshare/ss_frame_data.h"
#include "dataconf/screenshare/testing/ss_i420_slot.h"
#include "dataconf/screenshare/testing/ss_screen_scenes.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"
#include "video_engine/video_coding/codecs/h264/tests/h264_test_pictures.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"
#include "video_engine/video_coding/codecs/h265/h265_soft_encoder.h"
#include "video_engine/video_coding/codecs/h265/tests/h265_wrapper_test_support.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kI420Bytes = kWidth * kHeight * 3 / 2;

int32_t Ok1(OXE_V_HANDLE) { return 0; }
int32_t CreateHandle(OXE_V_HANDLE* handle) {
  static int anchor;
  *handle = &anchor;
  return 0;
}

// An engine that accepts everything and codes nothing.
SsQelEngineApi StubEngine() {
  SsQelEngineApi api = SsQelRealEngineApi();
  api.Engine_SetMsgCallback = [](uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) -> int32_t { return 0; };
  api.DFX_SetHookCallback = [](OXE_V_HANDLE, uint64_t, uint32_t, OXE_V_DATA_HOOK_CALLBACK) -> int32_t { return 0; };
  api.Capture_Create = [](OXE_V_HANDLE* h, OXE_V_CAMERA_INFO*, OXE_V_CAMERA_TYPE) { return CreateHandle(h); };
  api.Capture_Delete = Ok1;
  api.Capture_Start = Ok1;
  api.Capture_Stop = Ok1;
  api.Capture_Connect = [](OXE_V_HANDLE, OXE_V_HANDLE) -> int32_t { return 0; };
  api.Capture_Disconnect = [](OXE_V_HANDLE, OXE_V_HANDLE) -> int32_t { return 0; };
  api.Capture_InputData = [](OXE_V_HANDLE, OXE_V_EXTERNAL_FRAME* f) -> int32_t {
    benchmark::DoNotOptimize(f->pData);
    return 0;
  };
  api.Encoder_Create = CreateHandle;
  api.Encoder_Delete = Ok1;
  api.Encoder_Start = Ok1;
  api.Encoder_Stop = Ok1;
  api.Encoder_SetParams = [](OXE_V_HANDLE, OXE_V_ENC_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetQulityModeParams = [](OXE_V_HANDLE, tBOOL, OXE_V_QM_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetChrParams = [](OXE_V_HANDLE, OXE_V_ENC_CHR_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetH264Params = [](OXE_V_HANDLE, OXE_V_H264_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetH265Params = [](OXE_V_HANDLE, OXE_V_H265_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetPreProcessParams = [](OXE_V_HANDLE, OXE_V_PRE_PROCESS_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetArsParams = [](OXE_V_HANDLE, tBOOL, OXE_V_ARS_PARAMS*) -> int32_t { return 0; };
  api.Encoder_GetArsParams = [](OXE_V_HANDLE, tBOOL*, OXE_V_ARS_PARAMS*) -> int32_t { return 0; };
  api.Encoder_SetKeyFrame = Ok1;
  api.Decoder_Create = CreateHandle;
  api.Decoder_Delete = Ok1;
  api.Decoder_Start = Ok1;
  api.Decoder_Stop = Ok1;
  api.Decoder_SetParams = [](OXE_V_HANDLE, OXE_V_DEC_PARAMS*) -> int32_t { return 0; };
  api.Decoder_SetPostProcessParams = [](OXE_V_HANDLE, OXE_V_POST_PROCESS_PARAMS*) -> int32_t { return 0; };
  api.Decoder_SetBufPtrCallback = [](OXE_V_HANDLE, uint64_t, OXE_V_GET_BUF_PTR_CALLBACK) -> int32_t { return 0; };
  return api;
}

void BM_EncodeFrameOverhead1080p(benchmark::State& state) {
  static const SsQelEngineApi api = StubEngine();
  SsSetQelEngineApi(&api);
  CSsFrameData ring;
  const SsFrameSlot tmpl = ss_testing::I420Slot(kWidth, kHeight, kI420Bytes);
  ring.InitBuffer(nullptr, nullptr, tmpl, true);
  CSsDispatcher dispatcher(nullptr);
  SsCodecCapability codec{};
  codec.eType = 4;
  codec.ucPT = 125;
  SsEncoderRateInfo rate{2000, kWidth, kHeight, {0, 0}, 4096, 64};
  SsEncoderInitParam param{};
  param.codecDesc = &codec;
  param.rateInfo = &rate;
  param.frameRate = 15;
  SsEncoderCaptureDesc capture{kWidth, kHeight, 15, 0, 0, nullptr};
  CSsEncoderQel encoder;
  if (encoder.Init(&capture, &param, &ring, &dispatcher, 1, 0, 0, 0, 0) != 0) {
    state.SkipWithError("Init failed");
    SsSetQelEngineApi(nullptr);
    return;
  }
  std::vector<uint8_t> pixels(kI420Bytes, 0x80);
  SsFrameSlot frame = tmpl;
  frame.pBuffer = pixels.data();
  encoder.EncodeFrame(&frame, 0, 0, 0);  // warm-up
  size_t allocations = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    benchmark::DoNotOptimize(encoder.EncodeFrame(&frame, 0, 0, 0));
    allocations += scope.Count();
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  encoder.Uninit();
  SsSetQelEngineApi(nullptr);
}
BENCHMARK(BM_EncodeFrameOverhead1080p);

void BM_DecodedPictureIntoRingSlot1080p(benchmark::State& state) {
  CSsFrameData ring;
  const SsFrameSlot tmpl = ss_testing::I420Slot(kWidth, kHeight, kI420Bytes);
  ring.InitBuffer(nullptr, nullptr, tmpl, false);
  CSsDecoderQel decoder;
  QELPARAM* param = decoder.GetQelParam();
  param->pFrameData = &ring;
  param->pDecoder = &decoder;
  param->decMaxWidth = kWidth;
  param->decMaxHeight = kHeight;
  const uint64_t user = reinterpret_cast<uintptr_t>(param);
  size_t allocations = 0;
  size_t copies = 0;
  for (auto _ : state) {
    rtc_testing::AllocScope scope;
    uint32_t size = kI420Bytes;
    uint8_t* buffer = static_cast<uint8_t*>(GetPtrCallbackQel(user, &size));
    // The engine writes here: the slot's own memory, not a staging copy.
    copies += (buffer == nullptr || buffer != param->currentFrameSlot->pBuffer) ? 1 : 0;
    SsQelPicture picture{};
    picture.eVideoFormat = SS_DEC_COLOR_I420;
    picture.uiWidth = kWidth;
    picture.uiHeight = kHeight;
    picture.pData = buffer;
    picture.uiDataLen = kI420Bytes;
    CSsDecoderQel::DecoderOutputDataCallbackQel(user, 1, &picture);
    SsFrameSlot* shown = ring.GetFrameToHandle();
    if (shown != nullptr) ring.SetFrameHandled(shown);
    allocations += scope.Count();
  }
  state.counters["allocs_per_picture"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.counters["picture_copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_DecodedPictureIntoRingSlot1080p);

// ---- codec rates ---------------------------------------------------------

using oxe_engine::OXE_VIDEO_CODEC_OK;

constexpr uint16_t kShareW = 1920;
constexpr uint16_t kShareH = 1080;
constexpr uint32_t kSequenceLength = 15;  // 5 text pictures, 5 scroll steps, 5 slides
constexpr int64_t kScreenContent = 0;     // range(0): 0 the 1030 encoder, 1 the 1000 encoder

// The 1080p screen sequence: text pages (each held for two pictures), the
// document scrolled by 8 rows a picture, then slide changes.
const std::vector<std::vector<uint8_t>>& ScreenSequence() {
  static const std::vector<std::vector<uint8_t>> sequence = [] {
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t i = 0; i < kSequenceLength; ++i) {
      const ss_testing::Scene scene = i < 5 ? ss_testing::kTextPage : (i < 10 ? ss_testing::kScroll : ss_testing::kSlide);
      const uint32_t step = scene == ss_testing::kTextPage ? i / 2 : i % 5;
      pictures.push_back(ss_testing::SceneI420(kShareW, kShareH, scene, step, 8));
    }
    return pictures;
  }();
  return sequence;
}

// Keeps the coded frames and lets the caller wait for the n-th one.
class CodedSink : public oxe_engine::EncodedImageCallback {
 public:
  struct Frame {
    std::vector<uint8_t> bytes;
    int32_t type;
  };
  int32_t Encoded(const oxe_engine::EncodedImage& image, const oxe_engine::CodecSpecificInfo*,
                  const oxe_engine::RTPFragmentationHeader*) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (keep_) frames_.push_back({std::vector<uint8_t>(image._buffer, image._buffer + image._length), image._frameType});
    ++count_;
    done_.notify_all();
    return 0;
  }
  int32_t OnRawFrameEncoded(const oxe_engine::RawImage&, uint32_t, uint32_t) override { return 0; }
  bool IsKeyFrameNeeded() override { return false; }
  bool WaitFor(uint64_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return done_.wait_for(hold, std::chrono::seconds(60), [&] { return count_ >= count; });
  }
  void Keep() { keep_ = true; }
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }

 private:
  std::mutex lock_;
  std::condition_variable done_;
  uint64_t count_ = 0;
  bool keep_ = false;
  std::vector<Frame> frames_;
};

// An encoder wrapper of the codec set up as the share sets it, on `cores`.
std::unique_ptr<oxe_engine::VideoEncoder> ShareEncoder(int64_t codec, int32_t cores, CodedSink* sink) {
  std::unique_ptr<oxe_engine::VideoEncoder> encoder;
  oxe_engine::VideoCodec settings;
  if (codec == kScreenContent) {
    settings = h265_wrapper_testing::ScreenEncoderSettings(kShareW, kShareH, 3);
    settings.codecSpecific.H265.uiWppThreadNum = static_cast<uint32_t>(cores);
    encoder = std::make_unique<oxe_engine::H265SoftEncoder>(1);
  } else {
    settings = h264_wrapper_test::H264Settings(kShareW, kShareH, 3000);
    encoder = std::make_unique<oxe_engine::H264Encoder>(1);
  }
  if (encoder->InitEncode(&settings, cores, 1200) != OXE_VIDEO_CODEC_OK) return nullptr;
  encoder->RegisterEncodeCompleteCallback(sink);
  return encoder;
}

// Encodes picture `n` of the sequence and waits for its frame.
bool EncodeNext(oxe_engine::VideoEncoder* encoder, CodedSink* sink, uint64_t* sent) {
  std::vector<uint8_t>& picture = const_cast<std::vector<uint8_t>&>(ScreenSequence()[*sent % kSequenceLength]);
  oxe_engine::RawImage raw = h265_wrapper_testing::RawOf(picture, kShareW, kShareH, static_cast<uint32_t>((*sent + 1) * 6000));
  int32_t type = *sent == 0 ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
  if (encoder->Encode(raw, nullptr, &type, 0) != OXE_VIDEO_CODEC_OK) return false;
  ++*sent;
  return sink->WaitFor(*sent);
}

void BM_ScreenSequenceEncode1080p(benchmark::State& state) {
  CodedSink sink;
  std::unique_ptr<oxe_engine::VideoEncoder> encoder = ShareEncoder(state.range(0), static_cast<int32_t>(state.range(1)), &sink);
  if (encoder == nullptr) {
    state.SkipWithError("InitEncode failed");
    return;
  }
  uint64_t sent = 0;
  for (auto _ : state) {
    if (!EncodeNext(encoder.get(), &sink, &sent)) {
      state.SkipWithError("Encode failed");
      break;
    }
  }
  state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  encoder->Release();
}
BENCHMARK(BM_ScreenSequenceEncode1080p)
    ->ArgNames({"h265scc0_h264_1", "cores"})
    ->ArgsProduct({{0, 1}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class PictureCounter : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage&, int32_t) override {
    ++pictures;
    return 0;
  }
  uint64_t pictures = 0;
};

// The sequence coded once per codec, starting with its key frame.
const std::vector<CodedSink::Frame>& CodedSequence(int64_t codec) {
  static std::vector<CodedSink::Frame> sequences[2];
  std::vector<CodedSink::Frame>& coded = sequences[codec == kScreenContent ? 0 : 1];
  if (!coded.empty()) return coded;
  CodedSink sink;
  sink.Keep();
  std::unique_ptr<oxe_engine::VideoEncoder> encoder = ShareEncoder(codec, 2, &sink);
  if (encoder == nullptr) return coded;
  uint64_t sent = 0;
  for (uint32_t i = 0; i < kSequenceLength; ++i) {
    if (!EncodeNext(encoder.get(), &sink, &sent)) break;
  }
  encoder->Release();
  coded = sink.Frames();
  return coded;
}

void BM_ScreenSequenceDecode1080p(benchmark::State& state) {
  const int64_t codec = state.range(0);
  const int32_t cores = static_cast<int32_t>(state.range(1));
  const std::vector<CodedSink::Frame>& coded = CodedSequence(codec);
  if (coded.size() != kSequenceLength) {
    state.SkipWithError("the sequence did not encode");
    return;
  }
  std::unique_ptr<oxe_engine::VideoDecoder> decoder;
  oxe_engine::VideoCodec settings = h265_wrapper_testing::DecoderSettings(kShareW, kShareH, 1);
  if (codec == kScreenContent) {
    decoder = std::make_unique<oxe_engine::H265SoftDecoder>(1);
  } else {
    settings.codecType = oxe_engine::kVideoCodecH264;
    decoder = std::make_unique<oxe_engine::H264Decoder>(1);
  }
  PictureCounter counter;
  if (decoder->InitDecode(&settings, cores) != OXE_VIDEO_CODEC_OK) {
    state.SkipWithError("InitDecode failed");
    return;
  }
  decoder->RegisterDecodeCompleteCallback(&counter);
  std::vector<uint8_t> copy;
  uint64_t n = 0;
  for (auto _ : state) {
    const CodedSink::Frame& frame = coded[n % coded.size()];
    // Each pass through the sequence starts again at its key frame.
    copy = frame.bytes;  // the decoder may rewrite its input
    oxe_engine::EncodedImage image = h265_wrapper_testing::ImageOf(copy, n % coded.size() == 0 ? oxe_engine::kCodecFrameKey : frame.type,
                                                                   static_cast<uint32_t>((n + 1) * 6000));
    oxe_engine::DecodedPictureSize size{};
    if (decoder->Decode(image, &size, false, nullptr, 0, 0) < 0) {
      state.SkipWithError("Decode failed");
      break;
    }
    ++n;
  }
  state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(counter.pictures), benchmark::Counter::kIsRate);
  decoder->Release();
}
BENCHMARK(BM_ScreenSequenceDecode1080p)
    ->ArgNames({"h265scc0_h264_1", "cores"})
    ->ArgsProduct({{0, 1}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
