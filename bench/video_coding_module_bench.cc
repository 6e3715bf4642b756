// The coding module's own cost per frame at 720p, against the codec's:
// - send side: frame input, drop decision, generic encoder, encoded-frame
//   callback, media optimisation and transport, with an encoder that hands
//   a fixed frame back at once (the module's overhead alone);
// - receive side: frame buffer, decoder choice, generic decoder, ring,
//   decode timing, statistics and delivery of a 720p picture, with a
//   decoder that delivers at once;
// - the same frames through the software H.264 codec (encode through the
//   encoder object and its worker thread; decode through the receive
//   module), for the codec's share;
// - a key frame's parameter-set tracing, with the trace on and off.
// Allocations per frame are counted after warm-up.
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/audio_bench_malloc.h"
#include "platform/os/step_clock.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/frame_buffer.h"
#include "video_engine/video_coding/generic_decoder.h"
#include "video_engine/video_coding/timing.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/vie_encoder.h"

namespace {

using namespace oxe_engine;

// Stub codecs with constant output isolate the coding module's cost, and the real software codec
// is then run through the same kinds of path for comparison. Each benchmark drives a manual clock
// by 33 ms per frame, so timers and statistics follow virtual time, not the speed of the machine.
// Sink ends both directions by adding up lengths. EncodeStream serves twice, as the timed encode
// loop and as the untimed producer of the stream that the decode benchmark plays. The last
// benchmark leaves the module out and calls the generic decoder directly.
constexpr uint32_t kW = 1280;
constexpr uint32_t kH = 720;
// One I420 picture: 921600 luma bytes plus half as many for chroma, 1382400 in all.
constexpr uint32_t kBytes = kW * kH * 3 / 2;
// The codec settings, the external codec registrations and the received images all use this one
// payload type, which is how they are matched; change it only here.
constexpr uint8_t kPt = 122;

// Answers inside Encode on the caller's thread, so the module benchmarks need no waiting. The
// payload is filled once in the constructor and never touched again, which keeps the stub's own
// cost per frame close to nothing.
class LeanEncoder : public VideoEncoder {
 public:
  LeanEncoder() { std::memset(bytes_, 0x55, sizeof(bytes_)); }
  int32_t InitEncode(const VideoCodec*, int32_t, uint32_t) override { return 0; }
  int32_t Encode(const RawImage& image, const CodecSpecificInfo*, int32_t* frameType,
                 uint32_t) override {
    // 6000 bytes are in use out of a buffer of 8192; size and time stamp are echoed from the input
    // picture.
    EncodedImage out(bytes_, 6000, sizeof(bytes_));
    out._frameType = *frameType == kCodecFrameKey ? kCodecFrameKey : kCodecFrameDelta;
    out._encodedWidth = image._outputWidth;
    out._encodedHeight = image._outputHeight;
    out._timeStamp = image._timeStamp;
    if (callback_ != nullptr) callback_->Encoded(out, nullptr, nullptr);
    return 0;
  }
  // The pointer is kept but not owned, so the callback must outlive its use here. A later call
  // replaces it, and null turns delivery off.
  int32_t RegisterEncodeCompleteCallback(EncodedImageCallback* cb) override {
    callback_ = cb;
    return 0;
  }
  int32_t GetEncoderStatistics(VideoEncoderStatistics*) override { return 0; }
  int32_t Release() override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t SetRates(uint32_t, uint32_t) override { return 0; }

 private:
  EncodedImageCallback* callback_ = nullptr;
  uint8_t bytes_[8192];
};

// Never looks at the encoded bytes: each call delivers the same uniform 720p picture,
// synchronously and with the input's time stamp.
class LeanDecoder : public VideoDecoder {
 public:
  LeanDecoder() : picture_(kBytes, 0x80) {}
  int32_t InitDecode(const VideoCodec*, int32_t) override { return 0; }
  int32_t Decode(const EncodedImage& image, DecodedPictureSize* size, bool,
                 const CodecSpecificInfo*, int64_t, int32_t) override {
    size->width = kW;
    size->height = kH;
    DecodedImage out;
    out.width = kW;
    out.height = kH;
    out._timeStamp = image._timeStamp;
    // Points into the decoder's own storage, with no copy, so the picture is valid only while this
    // decoder lives.
    out.buffer = picture_.data();
    out.length = kBytes;
    out.size = kBytes;
    if (callback_ != nullptr) callback_->Decoded(out, image._frameType);
    return 0;
  }
  int32_t RegisterDecodeCompleteCallback(DecodedImageCallback* cb) override {
    callback_ = cb;
    return 0;
  }
  int32_t Release() override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t GetDecoderStatistics(VideoDecoderStatistics*) override { return 0; }
  int32_t SetDecodeTimeThreshold(const int32_t*) override { return 0; }
  DecodedImage* GetDecodedImage() override { return nullptr; }

 private:
  DecodedImageCallback* callback_ = nullptr;
  std::vector<uint8_t> picture_;
};

// Implements both callback interfaces so that either direction can end here. It reads only
// lengths, never the payload, and the two drop and motion hooks leave their arguments alone.
class Sink : public VCMPacketizationCallback, public VCMReceiveCallback {
 public:
  void AddMotionValue(int32_t) override {}
  void TakeDropRequest(int32_t*) override {}
  int32_t SendData(uint8_t*, uint32_t, EncodedFrameInfo* info) override {
    bytes += static_cast<uint64_t>(info->length);
    return 0;
  }
  int32_t FrameToRender(VideoFrame& frame) override {
    bytes += frame.Length();
    return 0;
  }
  uint64_t bytes = 0;
};

// Starts from entry 0 of the codec list, so a field not overridden below keeps that entry's value
// whatever codecType is passed. Start and maximum bit rate are set equal.
VideoCodec SendCodec(int32_t codecType, uint32_t kbit) {
  VideoCodec codec;
  VCMCodecList::Codec(0, &codec);
  codec.codecType = codecType;
  codec.plType = kPt;
  codec.width = kW;
  codec.height = kH;
  codec.startBitrate = kbit;
  codec.maxBitrate = kbit;
  codec.maxFramerate = 30;
  codec.keyInterval = 10;
  return codec;
}

// Writes a diagonal triangle wave into luma, between 60 and 187, that shifts by four pixels per
// index so successive pictures differ. At column 0, row 0, index 1 gives ramp 4 and value 64;
// ramps 127 and 128 both give 187, so the wave has no jump at its peak.
void Pattern(int index, std::vector<uint8_t>* out) {
  out->resize(kBytes);
  for (uint32_t r = 0; r < kH; ++r) {
    for (uint32_t c = 0; c < kW; ++c) {
      const uint32_t ramp = (c + r + 4 * static_cast<uint32_t>(index)) % 256;
      (*out)[r * kW + c] = static_cast<uint8_t>(60 + (ramp < 128 ? ramp : 255 - ramp));
    }
  }
  // Both chroma planes follow luma directly and get the neutral value, which makes the picture
  // grey.
  std::memset(out->data() + kW * kH, 0x80, kW * kH / 2);
}

void BM_SendSideModuleOverhead720p(benchmark::State& state) {
  platform::os::ManualClock clock(1000000000);
  LeanEncoder codec;
  Sink sink;
  VideoCodingModule* vcm = VideoCodingModule::Create(1, kVcmRoleSend, &clock);
  vcm->InitializeSender();
  vcm->RegisterTransportCallback(&sink);
  vcm->RegisterExternalEncoder(&codec, kPt, 0);
  VideoCodec settings = SendCodec(kVideoCodecH264, 1500);
  vcm->RegisterSendCodec(&settings, 1, 1200);
  vcm->SetSessionStarting(1);
  VideoFrame frame;
  // Allocated once and reused for every frame. The pixels are never filled in, since LeanEncoder
  // reads only the picture's size and time stamp.
  frame.VerifyAndAllocate(kBytes);
  frame.SetLength(kBytes);
  frame.width = kW;
  frame.height = kH;
  int i = 0;
  auto one = [&] {
    clock.AdvanceMs(33);
    frame.timeStamp = static_cast<uint32_t>(i * 2970);
    ++i;
    vcm->AddVideoFrame(frame, nullptr);
    // Periodic work runs on this thread whenever the virtual clock says it is due, so its cost is
    // part of the per-frame figure.
    if (vcm->TimeUntilNextProcess() <= 0) vcm->Process();
    return true;
  };
  // 200 frames cover 6.6 seconds of virtual time, enough for first-use allocations and early
  // periodic work to happen before counting starts. The lambda's counter carries on, so the timed
  // frames continue the same sequence.
  for (int w = 0; w < 200; ++w) one();
  audio_bench::RunPerPacket(state, "", one);
  // The module holds pointers to the clock, codec and sink, all locals of this function, so it is
  // destroyed before they go out of scope.
  VideoCodingModule::Destroy(vcm);
}
BENCHMARK(BM_SendSideModuleOverhead720p);

void BM_ReceiveSideModuleOverhead720p(benchmark::State& state) {
  platform::os::ManualClock clock(1000000000);
  LeanDecoder codec;
  Sink sink;
  VideoCodingModule* vcm = VideoCodingModule::Create(2, kVcmRoleReceive, &clock);
  vcm->InitializeReceiver();
  VideoCodec settings;
  ClearVideoCodec(&settings);
  settings.codecType = kVideoCodecH265Entry13;  // the lean decoder's bytes are no H.264
  settings.plType = kPt;
  vcm->RegisterExternalDecoder(&codec, kPt, 0);
  vcm->RegisterReceiveCodec(&settings, 1, 1);
  vcm->RegisterReceiveCallback(&sink);
  vcm->EnableCalculateFreezeTime(1);
  std::vector<uint8_t> bytes(6000, 0x55);
  int i = 0;
  auto one = [&] {
    clock.AdvanceMs(33);
    EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(bytes.size()));
    // Frame 0 is a key frame, so the stream opens with one during warm-up; the next follows after
    // 300 frames, about 9.9 virtual seconds.
    image._frameType = i % 300 == 0 ? kCodecFrameKey : kCodecFrameDelta;
    image._completeFrame = true;
    image._payloadType = kPt;
    image._timeStamp = static_cast<uint32_t>(i * 2970);
    ++i;
    int32_t failure = 0;
    vcm->Decode(1, &image, &failure);
    if (vcm->TimeUntilNextProcess() <= 0) vcm->Process();
    return true;
  };
  for (int w = 0; w < 200; ++w) one();
  audio_bench::RunPerPacket(state, "", one);
  VideoCodingModule::Destroy(vcm);
}
BENCHMARK(BM_ReceiveSideModuleOverhead720p);

// The software H.264 encoder behind the encoder object and its coding
// module, one frame at a time (the worker thread's output is awaited).
struct EncodedWaiter {
  static void OnFrame(void* user, EncodedDataCallbackRecord* record) {
    auto* self = static_cast<EncodedWaiter*>(user);
    std::lock_guard<std::mutex> lock(self->mutex);
    // The bytes are copied because they are used long after this callback has returned.
    self->frames.emplace_back(record->data, record->data + record->length);
    self->types.push_back(record->frameType);
    ++self->count;
    self->ready.notify_all();
  }
  // Compares a running total, so an output that arrives before the wait begins is not missed.
  // There is no time limit: the caller relies on one output for each picture it submits.
  void WaitFor(uint64_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    ready.wait(lock, [&] { return count >= n; });
  }
  std::mutex mutex;
  std::condition_variable ready;
  uint64_t count = 0;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int32_t> types;
};

// With a null state it encodes `frames` pictures untimed; otherwise `frames` is ignored and the
// benchmark loop decides how many to send. The waiter must be new, because the wait counts outputs
// from zero.
void EncodeStream(int frames, EncodedWaiter* waiter, benchmark::State* state) {
  platform::os::ManualClock clock(1000000000);
  ViEEncoder encoder(1, 0, 2, nullptr, &clock);
  encoder.SetDataCallBack(waiter, &EncodedWaiter::OnFrame);
  VideoCodec codec = SendCodec(kVideoCodecH264, 1500);
  codec.bExternalStreamCtrl = 1;
  encoder.SetEncoder(codec, 0);
  encoder.SetSessionStarting(1);
  std::vector<std::vector<uint8_t>> pictures(8);
  // All pictures are drawn before the loop, so the cost of Pattern stays out of the timing.
  for (int p = 0; p < 8; ++p) Pattern(p, &pictures[p]);
  VideoFrame frame;
  VideoFrame extra;
  uint64_t sent = 0;
  auto one = [&](int i) {
    clock.AdvanceMs(33);
    // This refill belongs to the timed part, so the encode figure includes it.
    frame.CopyBuffer(pictures[i % 8].data(), kBytes);
    frame.width = kW;
    frame.height = kH;
    frame.rawType = kRawTypeI420;
    frame.renderTimeMs = clock.NowMs();
    int32_t motion = 0;
    encoder.DeliverFrame(4097, frame, extra, 0, 0, &motion);
    // Holds back the next picture until this one's output has arrived, so only one is under way at
    // a time.
    waiter->WaitFor(++sent);
  };
  if (state == nullptr) {
    for (int i = 0; i < frames; ++i) one(i);
  } else {
    int i = 0;
    for (auto _ : *state) one(i++);
    state->SetItemsProcessed(state->iterations());
  }
  // Each submitted picture has been answered by now, so detaching the waiter loses no output.
  encoder.SetDataCallBack(nullptr, nullptr);
}

void BM_SoftwareH264EncodePath720p(benchmark::State& state) {
  EncodedWaiter waiter;
  EncodeStream(0, &waiter, &state);
}
// The benchmark thread sleeps while the worker encodes, so its CPU time would leave out most of
// the work.
BENCHMARK(BM_SoftwareH264EncodePath720p)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoftwareH264DecodePath720p(benchmark::State& state) {
  EncodedWaiter waiter;
  EncodeStream(60, &waiter, nullptr);
  platform::os::ManualClock clock(1000000000);
  Sink sink;
  VideoCodingModule* vcm = VideoCodingModule::Create(2, kVcmRoleReceive, &clock);
  vcm->InitializeReceiver();
  VideoCodec settings;
  ClearVideoCodec(&settings);
  settings.codecType = kVideoCodecH264;
  settings.plType = kPt;
  vcm->RegisterReceiveCodec(&settings, 1, 1);
  vcm->RegisterReceiveCallback(&sink);
  size_t i = 0;
  uint32_t ts = 0;
  for (auto _ : state) {
    // The stream starts over at its key frame.
    std::vector<uint8_t>& bytes = waiter.frames[i];
    clock.AdvanceMs(33);
    EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(bytes.size()));
    // The recorded type is translated to the codec's constants: 0 becomes a key frame, anything
    // else a delta frame.
    image._frameType = waiter.types[i] == 0 ? kCodecFrameKey : kCodecFrameDelta;
    image._completeFrame = true;
    image._payloadType = kPt;
    // Counts on across the restart of the stream, so the module sees one continuous sequence.
    // Stamps taken from the index would fall back from 175230 to 0 after the 60th frame. 2970
    // ticks per 33 ms keeps the stamps in step with the clock.
    ts += 2970;
    image._timeStamp = ts;
    int32_t failure = 0;
    vcm->Decode(1, &image, &failure);
    i = (i + 1) % waiter.frames.size();
  }
  state.SetItemsProcessed(state.iterations());
  VideoCodingModule::Destroy(vcm);
}
BENCHMARK(BM_SoftwareH264DecodePath720p)->Unit(benchmark::kMillisecond);

// A key frame sent without parameter sets: the repair puts the remembered
// pair in front, and the per-byte parameter-set trace runs (arg 1) or is
// filtered out by the trace level (arg 0).
void BM_KeyFrameParameterSetRepairAndTrace(benchmark::State& state) {
  platform::os::ManualClock clock(1000000000);
  Trace::CreateTrace();
  Trace::SetLevel(state.range(0) != 0 ? 4 : 0);
  VCMDecodeTiming timing(1, 1, nullptr, &clock);
  VCMDecodedFrameCallback callback(&timing, 1, &clock);
  LeanDecoder codec;
  VCMGenericDecoder decoder(&codec, 1, 0, &clock);
  VideoCodec settings;
  ClearVideoCodec(&settings);
  // Selects the H.264 handling in the generic decoder although LeanDecoder beneath it ignores the
  // bytes, so the figure has no real decoding in it.
  settings.codecType = kVideoCodecH264;
  decoder.InitDecode(&settings, 1, 1);
  decoder.RegisterDecodeCompleteCallback(&callback);
  std::vector<uint8_t> sps = {0, 0, 0, 1, 0x67, 0x42, 0x00, 0x1F, 0xDA, 0x01, 0x40, 0x16, 0xE8};
  std::vector<uint8_t> pps = {0, 0, 0, 1, 0x68, 0xCE, 0x3C, 0x80};
  std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00, 0x33};
  // Pads the key frame to 4000 bytes; with the 13 and 8 bytes put before it, the first access unit
  // has 4021.
  idr.resize(4000, 0x5A);
  std::vector<uint8_t> first = sps;
  first.insert(first.end(), pps.begin(), pps.end());
  first.insert(first.end(), idr.begin(), idr.end());
  uint32_t ts = 0;
  // Builds the image and its frame buffer anew on each call, so that construction is part of the
  // timed work.
  auto decodeKey = [&](std::vector<uint8_t>& bytes) {
    EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                       static_cast<uint32_t>(bytes.size()));
    image._frameType = kCodecFrameKey;
    image._completeFrame = true;
    ts += 2970;
    image._timeStamp = ts;
    VCMFrameBuffer frame(image);
    DecodedPictureSize size;
    decoder.Decode(frame, &size, 0);
  };
  // Decoded once, untimed, to give the decoder the pair it must remember. Without this call the
  // bare key frames in the loop would have nothing to be repaired with.
  decodeKey(first);
  for (auto _ : state) {
    clock.AdvanceMs(33);
    decodeKey(idr);
  }
  state.SetItemsProcessed(state.iterations());
  // The trace level is shared by the whole process, so it is put back to 0 to keep later
  // benchmarks from running with tracing on.
  Trace::SetLevel(0);
}
BENCHMARK(BM_KeyFrameParameterSetRepairAndTrace)->Arg(0)->Arg(1);

}  // namespace
