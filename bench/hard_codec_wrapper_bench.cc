// What the hardware codec wrappers add per 720p frame on the codec
// stand-in's software backend, beside the codec's own time: the whole
// hardware H.264 encode path (staging copy, session hand-off, Annex B to
// length-prefixed packing in the backend, the conversion back to Annex B on
// the callback queue) against the software encoder called directly; the
// whole hardware decode path (length-prefixed rewrite, session, I420 to
// NV12 and back) against the software decoder wrapper; and the pieces on
// their own: the rewrite, the output conversion, the NV12 conversions and
// a serial-queue hand-off.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <libyuv/convert.h>
#include <libyuv/convert_from.h>

#include "codecs/h264_encoder/interface/iqz264e.h"
#include "platform/codec/hw_compression_session.h"
#include "platform/os/serial_queue.h"
#include "video_engine/system/codec_memory.h"
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_encoder.h"
#include "video_engine/video_coding/codecs/hard_codec_software_backend.h"

namespace {

namespace hw = platform::codec;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kPictures = 8;
// More frames than source pictures: the pictures repeat, so frame 29 is made from picture 29 % 8 =
// 5.
constexpr int kStreamFrames = 30;

// Builds an I420 picture of 1280 * 720 * 3 / 2 = 1382400 bytes. The fill value 128 stays in both
// chroma planes, which makes them neutral grey; the loops write luma only, between 60 and 180. The
// index shifts the phase by 0.2 per picture, so neighbouring pictures differ a little everywhere
// and the encoder has motion to code.
std::vector<uint8_t> Picture(int index) {
  std::vector<uint8_t> p(kWidth * kHeight * 3 / 2, 128);
  const double t = index * 0.2;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      p[y * kWidth + x] =
          static_cast<uint8_t>(120 + 60 * std::sin(x / 80.0 + t) * std::cos(y / 60.0 - t));
    }
  }
  return p;
}

// Built on first use and then shared, so a benchmark that calls this before its loop keeps the
// sine work out of the timing.
const std::vector<std::vector<uint8_t>>& Pictures() {
  static const std::vector<std::vector<uint8_t>> pictures = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int i = 0; i < kPictures; ++i) all.push_back(Picture(i));
    return all;
  }();
  return pictures;
}

// The structure is cleared before any field is set, since clearing later would wipe them. The
// software decoder benchmark takes the same settings and changes just the codec type.
oxe_engine::VideoCodec Settings() {
  oxe_engine::VideoCodec s;
  oxe_engine::ClearVideoCodec(&s);
  s.codecType = oxe_engine::kVideoCodecH264Hard;
  s.width = kWidth;
  s.height = kHeight;
  s.startBitrate = 1500;
  s.maxFramerate = 30;
  s.codecSpecific.H264.eProfile = oxe_engine::kH264ProfileHigh;
  s.codecSpecific.H264.bCabac = 1;
  return s;
}

// The image points into the vector and copies no pixels, so the vector must stay alive and must
// not be resized while the image is in use. The non-const reference is why callers copy the shared
// pictures first.
oxe_engine::RawImage Raw(std::vector<uint8_t>& picture, uint32_t timeStamp) {
  oxe_engine::RawImage image;
  image._width = kWidth;
  image._height = kHeight;
  image._timeStamp = timeStamp;
  image._buffer = picture.data();
  image._length = static_cast<uint32_t>(picture.size());
  image._size = image._length;
  image._outputWidth = kWidth;
  image._outputHeight = kHeight;
  return image;
}

// The software backend is installed before it is selected. A later HwCodecReset ends the
// selection, so each benchmark that needs it calls this again.
void UseSoftwareBackend() {
  oxe_engine::InstallHardCodecSoftwareBackend();
  hw::HwCodecSetBackend(hw::kHwBackendSoftware);
}

// With keep off it just sums sizes; with keep on it also copies each frame, because the buffer
// belongs to the caller of the callback. frames and types grow together, so the same index
// describes one picture in both. There is no lock: readers drain the callback queue before they
// look at the members.
class Counting : public oxe_engine::EncodedImageCallback {
 public:
  int32_t Encoded(const oxe_engine::EncodedImage& image, const oxe_engine::CodecSpecificInfo*,
                  const oxe_engine::RTPFragmentationHeader*) override {
    if (keep) {
      frames.emplace_back(image._buffer, image._buffer + image._length);
      types.push_back(image._frameType);
    }
    bytes += image._length;
    return 0;
  }
  int32_t OnRawFrameEncoded(const oxe_engine::RawImage&, uint32_t, uint32_t) override { return 0; }
  bool IsKeyFrameNeeded() override { return false; }
  bool keep = false;
  uint64_t bytes = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int32_t> types;
};

void BM_HardH264EncodePath720p(benchmark::State& state) {
  UseSoftwareBackend();
  std::vector<std::vector<uint8_t>> pictures = Pictures();
  Counting sink;
  oxe_engine::H264_Applehard_Encoder_Channel encoder;
  encoder.RegisterEncodeCompleteCallback(&sink);
  const oxe_engine::VideoCodec settings = Settings();
  if (encoder.InitEncode(&settings, 1, 1200) != 0) {
    state.SkipWithError("init");
    return;
  }
  // This is the queue on which converted frames reach the sink; draining it is how the loop waits
  // for a picture to finish.
  platform::SerialQueue* queue = encoder.DriverForTesting()->CallbackQueueForTesting();
  uint32_t n = 0;
  for (auto _ : state) {
    // A step of 3000 is one picture at 30 per second on the 90 kHz video clock: 90000 / 30.
    oxe_engine::RawImage image = Raw(pictures[n % kPictures], n * 3000);
    int32_t frameType = oxe_engine::kCodecFrameDelta;
    if (encoder.Encode(image, nullptr, &frameType, 0) != 0) {
      state.SkipWithError("encode");
      break;
    }
    platform::SerialQueueDrain(queue);  // the conversion is part of the path
    ++n;
  }
  // The last drain has already run, so the byte total is complete. For example, 750000 bytes over
  // 120 pictures give 6000 kbit / 120 = 50. The fallback divisor 1 covers a loop that stopped
  // before its first picture was counted.
  state.counters["kbit_per_frame"] = benchmark::Counter(sink.bytes * 8.0 / 1000 / (n > 0 ? n : 1));
  hw::HwCodecReset();
}
BENCHMARK(BM_HardH264EncodePath720p)->Unit(benchmark::kMillisecond);

void NoLog(uint64_t, int32_t, const char*, ...) {}
void* EncMalloc(uint64_t, uint32_t size) { return oxe_engine::CodecMalloc(size); }
void EncFree(uint64_t, void* block) { oxe_engine::CodecFree(block); }
// Turns the integer user value back into the address of the caller's byte counter and adds the
// NAL's length; the coded data itself is dropped.
void Discard(uint64_t user, int32_t, QZ264E_NalOut* nal) {
  *reinterpret_cast<uint64_t*>(static_cast<uintptr_t>(user)) += static_cast<uint64_t>(nal->iLength);
}

// The software encoder alone, with the settings the backend gives it.
void BM_SoftwareH264EncodeOnly720p(benchmark::State& state) {
  // The encoder reaches this counter through pUserData, so it must outlive the handle, which is
  // deleted before the function returns.
  uint64_t bytes = 0;
  QZ264E_InitParam init{};
  init.pUserData = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bytes));
  init.iMaxWidth = kWidth;
  init.iMaxHeight = kHeight;
  init.iRefNum = 1;
  init.MallocFxn = EncMalloc;
  init.FreeFxn = EncFree;
  init.LogFxn = NoLog;
  init.StreamFxn = Discard;
  init.iThreadNum = 1;
  init.iShortTermRefFrmCnt = 1;
  IQZ264E_HANDLE encoder = nullptr;
  if (IQZ264E_Create(&encoder, &init) != QZ264E_OK) {
    state.SkipWithError("create");
    return;
  }
  QZ264E_CtrlParam c{};
  c.iQuality = 1;
  c.iImgWidth = kWidth;
  c.iImgHeight = kHeight;
  c.iImgStride = kWidth;
  c.iBitRate = 1500;
  c.iMaxBitRate = 1500;
  c.fFrameRate = 30;
  c.eProfile = oxe_engine::kH264ProfileHigh;
  c.bCabac = 1;
  c.bDct8x8 = 1;
  c.fPeakRatio = 3.0f;
  c.iFmeThresh = 20;
  IQZ264E_Control(encoder, QZ264E_CTRL_SET, &c);
  const auto& pictures = Pictures();
  uint32_t n = 0;
  for (auto _ : state) {
    const std::vector<uint8_t>& p = pictures[n++ % kPictures];
    QZ264E_InArgs in{};
    in.pucY = p.data();
    // The planes lie back to back: U starts at 1280 * 720 = 921600 and V a quarter of that further
    // on, at 1152000.
    in.pucU = p.data() + kWidth * kHeight;
    in.pucV = in.pucU + kWidth * kHeight / 4;
    in.iLTRFIdxArray[0] = -1;
    QZ264E_OutArgs out{};
    IQZ264E_Encode(encoder, &in, &out);
  }
  IQZ264E_Delete(encoder);
}
BENCHMARK(BM_SoftwareH264EncodeOnly720p)->Unit(benchmark::kMillisecond);

// A 720p stream of the hardware encoder path, made once.
const Counting& Stream() {
  // The lambda runs once, on the first call, and its object is never freed, so references to the
  // stream stay valid until the process ends.
  static Counting* stream = [] {
    auto* sink = new Counting;
    sink->keep = true;
    UseSoftwareBackend();
    oxe_engine::H264_Applehard_Encoder_Channel encoder;
    encoder.RegisterEncodeCompleteCallback(sink);
    const oxe_engine::VideoCodec settings = Settings();
    encoder.InitEncode(&settings, 1, 1200);
    std::vector<std::vector<uint8_t>> pictures = Pictures();
    for (int i = 0; i < kStreamFrames; ++i) {
      oxe_engine::RawImage image = Raw(pictures[i % kPictures], i * 3000);
      int32_t frameType = oxe_engine::kCodecFrameDelta;
      encoder.Encode(image, nullptr, &frameType, 0);
    }
    // Frames still on the callback queue must reach the sink before the encoder is destroyed at
    // the end of this lambda and before anyone reads the stream.
    platform::SerialQueueDrain(encoder.DriverForTesting()->CallbackQueueForTesting());
    hw::HwCodecReset();
    return sink;
  }();
  return *stream;
}

class NullDecoded : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage&, int32_t) override {
    ++count;
    return 0;
  }
  int count = 0;
};

// Both decoder benchmarks share this loop, so their figures differ by the decoder alone. The
// caller does any set-up the decoder needs beforehand; the callback is registered here and points
// to a local sink, so the decoder must not deliver pictures after this returns.
template <typename Decoder>
void DecodeStream(benchmark::State& state, Decoder& decoder) {
  const Counting& stream = Stream();
  // EncodedImage takes a writable pointer, so the loop works on a private copy and the shared
  // stream stays const.
  std::vector<std::vector<uint8_t>> frames = stream.frames;
  NullDecoded sink;
  decoder.RegisterDecodeCompleteCallback(&sink);
  size_t n = 0;
  for (auto _ : state) {
    // After frame 29 the stream starts over at frame 0, the first output of a fresh encoder, which
    // depends on no earlier picture.
    const size_t i = n++ % frames.size();
    oxe_engine::EncodedImage image(frames[i].data(), static_cast<uint32_t>(frames[i].size()),
                                   static_cast<uint32_t>(frames[i].size()));
    image._frameType = stream.types[i];
    image._completeFrame = true;
    oxe_engine::DecodedPictureSize size;
    if (decoder.Decode(image, &size, false, nullptr, 0, 0) != 0) {
      state.SkipWithError("decode");
      break;
    }
  }
  // Counts callbacks rather than Decode calls, so comparing it with the iteration count shows
  // whether a picture came out for each input.
  state.counters["pictures"] = sink.count;
}

void BM_HardH264DecodePath720p(benchmark::State& state) {
  // Encode results are not looked at while the stream is made; a picture that failed or was
  // dropped shows up here as a count other than 30.
  if (Stream().frames.size() != kStreamFrames) {
    state.SkipWithError("stream");
    return;
  }
  // This has to follow the Stream() call above: making the stream ends with HwCodecReset, which
  // would undo a selection made earlier.
  UseSoftwareBackend();
  oxe_engine::H264_Applehard_Decoder_Channel decoder;
  DecodeStream(state, decoder);
  hw::HwCodecReset();
}
BENCHMARK(BM_HardH264DecodePath720p)->Unit(benchmark::kMillisecond);

void BM_SoftwareH264DecoderWrapper720p(benchmark::State& state) {
  if (Stream().frames.size() != kStreamFrames) {
    state.SkipWithError("stream");
    return;
  }
  oxe_engine::H264Decoder decoder(1);
  oxe_engine::VideoCodec settings = Settings();
  settings.codecType = oxe_engine::kVideoCodecH264;
  decoder.InitDecode(&settings, 1);
  DecodeStream(state, decoder);
}
BENCHMARK(BM_SoftwareH264DecoderWrapper720p)->Unit(benchmark::kMillisecond);

void BM_AnnexBToLengthPrefixed720p(benchmark::State& state) {
  const Counting& stream = Stream();
  // Takes the second frame, which was requested as a delta frame. at() throws if the stream has
  // fewer than two frames.
  const std::vector<uint8_t>& frame = stream.frames.at(1);
  // The output can be longer than the input: a three-byte start code becomes a four-byte length,
  // one byte more per NAL unit. The extra bytes leave room for that growth.
  std::vector<uint8_t> out(frame.size() + oxe_engine::kH264AvccExtraBytes);
  for (auto _ : state) {
    oxe_engine::H264AvccConversion conversion;
    oxe_engine::H264AnnexBToAvcc(frame.data(), static_cast<uint32_t>(frame.size()), false, out.data(),
                                 static_cast<uint32_t>(out.size()), &conversion);
    benchmark::DoNotOptimize(conversion.converted);
  }
  state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_AnnexBToLengthPrefixed720p);

void BM_I420ToNV12_720p(benchmark::State& state) {
  const std::vector<uint8_t>& p = Pictures()[0];
  std::vector<uint8_t> nv12(p.size());
  const uint8_t* u = p.data() + kWidth * kHeight;
  for (auto _ : state) {
    // The NV12 chroma stride is the full width, since each row holds 640 U and V pairs, 1280
    // bytes, while the two source planes have rows of 640.
    libyuv::I420ToNV12(p.data(), kWidth, u, kWidth / 2, u + kWidth * kHeight / 4, kWidth / 2,
                       nv12.data(), kWidth, nv12.data() + kWidth * kHeight, kWidth, kWidth,
                       kHeight);
    benchmark::DoNotOptimize(nv12.data());
  }
  state.SetBytesProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_I420ToNV12_720p);

void BM_QueueHandOff(benchmark::State& state) {
  platform::SerialQueue* queue = platform::SerialQueueCreate("bench hand-off");
  for (auto _ : state) {
    platform::SerialQueueAsync(queue, [](void*) {}, nullptr);
    // Waiting for the empty task makes each iteration a full round trip to the queue and back.
    // Without it the loop would time submission alone and tasks could pile up.
    platform::SerialQueueDrain(queue);
  }
  platform::SerialQueueRelease(queue);
}
BENCHMARK(BM_QueueHandOff);

}  // namespace
