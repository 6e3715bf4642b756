// End to end through the engine's send and receive coding paths: 720p
// Y4M frames (a generated moving pattern) -> encoder object -> coding
// module -> software H.264 -> encoded pictures -> a lossy frame channel ->
// receive coding module -> I420 Y4M. Checks picture quality without loss,
// and with loss that every broken reference is followed by a key-frame
// request and recovery at the next key frame, with the freeze list naming
// each gap; the same loop runs through the hardware H.264 wrappers over the
// platform's codec sessions, and to a hardware H.264 receive codec whose
// sessions fail, which gives way to the software decoder. Virtual time;
// the encoder's worker thread is awaited with a bounded wait per frame. The 10 s bit-rate run is a disabled test (run it
// in a build without sanitizers:
//   video_engine_tests --gtest_also_run_disabled_tests
//       --gtest_filter='*DISABLED_TenSecondsAtTarget*').
#include <condition_variable>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "platform/codec/hw_fake_codec.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/codecs/hard_codec_software_backend.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/video_coding_impl.h"
#include "video_engine/video_coding/video_coding_module.h"
#include "video_engine/video_engine/vie_encoder.h"

#include <unistd.h>

namespace encode_decode_loop_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;

constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;
constexpr uint8_t kPt = 122;
constexpr int64_t kFrameMs = 33;
// Frames a key-frame request takes to reach the sender (about 230 ms).
constexpr int kRoundTripFrames = 7;

// A moving pattern: a drifting triangle-wave gradient, a soft sine texture and a box
// that moves across; deterministic per frame index.
void MakePattern(int index, std::vector<uint8_t>* out) {
  out->resize(kFrameBytes);
  std::vector<double> columnWave(kWidth);
  std::vector<double> rowWave(kHeight);
  for (uint32_t c = 0; c < kWidth; ++c) columnWave[c] = 12.0 * std::sin((c + 3.0 * index) * 0.05);
  for (uint32_t r = 0; r < kHeight; ++r) rowWave[r] = std::cos(r * 0.04);
  uint8_t* y = out->data();
  const uint32_t boxX = (40 + 12 * static_cast<uint32_t>(index)) % (kWidth - 200);
  for (uint32_t r = 0; r < kHeight; ++r) {
    for (uint32_t c = 0; c < kWidth; ++c) {
      const uint32_t ramp = (c + r + 4 * static_cast<uint32_t>(index)) % 256;
      const uint32_t triangle = ramp < 128 ? ramp : 255 - ramp;  // no hard edge
      int v = static_cast<int>(60 + triangle + columnWave[c] * rowWave[r]);
      if (c >= boxX && c < boxX + 160 && r >= 200 && r < 360) v = 230 - static_cast<int>(c - boxX);
      y[r * kWidth + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  uint8_t* u = y + kWidth * kHeight;
  uint8_t* v = u + kWidth * kHeight / 4;
  for (uint32_t r = 0; r < kHeight / 2; ++r) {
    for (uint32_t c = 0; c < kWidth / 2; ++c) {
      u[r * kWidth / 2 + c] = static_cast<uint8_t>(100 + (c + index) % 60);
      v[r * kWidth / 2 + c] = static_cast<uint8_t>(140 - (r + index) % 50);
    }
  }
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  std::string path = dir != nullptr ? dir : "/tmp";
  path += "/";
  path += name;
  path += "_" + std::to_string(static_cast<long long>(::getpid()));
  return path;
}

void WriteY4mHeader(FILE* file) {
  std::fprintf(file, "YUV4MPEG2 W%u H%u F30:1 Ip A1:1 C420jpeg\n", kWidth, kHeight);
}

void WriteY4mFrame(FILE* file, const uint8_t* data) {
  std::fputs("FRAME\n", file);
  std::fwrite(data, 1, kFrameBytes, file);
}

// Reads the frames of a Y4M file written by WriteY4mHeader / WriteY4mFrame.
bool ReadY4m(const std::string& path, std::vector<std::vector<uint8_t>>* frames) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char line[128];
  if (std::fgets(line, sizeof(line), file) == nullptr ||
      std::strncmp(line, "YUV4MPEG2 ", 10) != 0) {
    std::fclose(file);
    return false;
  }
  while (std::fgets(line, sizeof(line), file) != nullptr && std::strncmp(line, "FRAME", 5) == 0) {
    std::vector<uint8_t> frame(kFrameBytes);
    if (std::fread(frame.data(), 1, kFrameBytes, file) != kFrameBytes) break;
    frames->push_back(std::move(frame));
  }
  std::fclose(file);
  return true;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / sum);
}

struct EncodedFrame {
  std::vector<uint8_t> bytes;
  uint32_t timeStamp = 0;
  int32_t frameType = 0;
};

// The media layer's side of the encoder object: copies every encoded frame
// and lets the test wait for it.
class Outbox {
 public:
  static void OnFrame(void* user, EncodedDataCallbackRecord* record) {
    auto* self = static_cast<Outbox*>(user);
    EncodedFrame frame;
    frame.bytes.assign(record->data, record->data + record->length);
    frame.timeStamp = record->timeStamp;
    frame.frameType = record->frameType;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->frames_.push_back(std::move(frame));
    self->bytes_ += record->length;
    self->ready_.notify_all();
  }
  bool Take(EncodedFrame* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!ready_.wait_for(lock, std::chrono::seconds(30), [this] { return !frames_.empty(); })) {
      return false;
    }
    *out = std::move(frames_.front());
    frames_.pop_front();
    return true;
  }
  uint64_t Bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<EncodedFrame> frames_;
  uint64_t bytes_ = 0;
};

// The receive side's sinks: decoded pictures (checked and written to the
// output Y4M) and key-frame requests (carried back to the encoder object).
class Receiver : public VCMReceiveCallback, public VCMFrameTypeCallback {
 public:
  Receiver(ViEEncoder* encoder, FILE* output) : encoder_(encoder), output_(output) {}
  int32_t FrameToRender(VideoFrame& frame) override {
    if (frame.width == kWidth && frame.height == kHeight && frame.Length() >= kFrameBytes) {
      decoded.push_back(frame.timeStamp);
      auto it = sources.find(frame.timeStamp);
      if (it != sources.end()) {
        psnr.push_back(Psnr(frame.Buffer(), it->second->data(), kWidth * kHeight));
      }
      if (output_ != nullptr) WriteY4mFrame(output_, frame.Buffer());
    }
    return 0;
  }
  // The request travels back to the sender: it reaches the encoder object
  // kRoundTripFrames frames later (ForwardDueRequests).
  int32_t RequestKeyFrame(int32_t frameType) override {
    keyRequests.push_back(lastFedTimeStamp);
    (void)frameType;
    if (pendingDue_ < 0) pendingDue_ = frameIndex + kRoundTripFrames;
    return 0;
  }
  void ForwardDueRequests() {
    if (pendingDue_ >= 0 && frameIndex >= pendingDue_) {
      pendingDue_ = -1;
      encoder_->SendKeyFrame();
    }
  }
  int frameIndex = 0;
  std::map<uint32_t, const std::vector<uint8_t>*> sources;
  std::vector<uint32_t> decoded;
  std::vector<double> psnr;
  std::vector<uint32_t> keyRequests;
  uint32_t lastFedTimeStamp = 0;

 private:
  ViEEncoder* encoder_;
  FILE* output_;
  int pendingDue_ = -1;
};

struct LoopResult {
  std::vector<uint32_t> lost;             // time stamps dropped by the channel
  std::vector<uint32_t> keyFrames;        // time stamps of key frames sent
  std::vector<uint32_t> decoded;
  std::vector<uint32_t> keyRequests;      // time stamp being fed when asked
  std::vector<double> psnr;
  std::string freezeList;
  uint64_t bytes = 0;
  int frames = 0;
  int32_t sendCodecType = -1;
  int32_t receiveCodecType = -1;
};

// Runs `count` frames through the loop; `dropEvery` > 0 drops every
// dropEvery-th delta frame (from the 14th frame on), 0 drops none. With
// a drop every 20th delta frame the first loss is frame 32: after the
// decoder statistics' once-a-second check of frame 31 (which restarts an
// ongoing freeze) and more than a second after the first key frame (so the
// request is not held back by the one-key-frame-a-second rule).
// The codecs the loop runs: the software H.264 encoder and decoder, or the
// hardware H.264 send and receive codecs, whose wrappers drive the
// platform's codec sessions (served here by the project's own coders).
// kHardwareDecoderFailing: the software encoder sends to the hardware
// H.264 receive codec, whose platform sessions fail: none can be made ("no
// hardware", this machine's default), or the fake backend's decoding fails.
enum class CodecPath { kSoftware, kHardware, kHardwareDecoderWithoutSessions,
                       kHardwareDecoderFailingDecodes };

// Chooses the platform's codec sessions for one loop and puts the "no
// hardware" default back after it.
struct PlatformSessions {
  explicit PlatformSessions(CodecPath path) {
    platform::codec::HwCodecReset();
    if (path == CodecPath::kHardware) {
      InstallHardCodecSoftwareBackend();
      EXPECT_EQ(platform::codec::kHwStatusOk,
                platform::codec::HwCodecSetBackend(platform::codec::kHwBackendSoftware));
    } else if (path == CodecPath::kHardwareDecoderFailingDecodes) {
      EXPECT_EQ(platform::codec::kHwStatusOk,
                platform::codec::HwCodecSetBackend(platform::codec::kHwBackendFake));
      platform::codec::HwFakeScript script;
      script.decode_status = platform::codec::kHwStatusScriptedFailure;
      platform::codec::HwCodecSetFakeScript(script);
    }
  }
  ~PlatformSessions() { platform::codec::HwCodecReset(); }
};

LoopResult RunLoop(int count, uint32_t bitRateKbit, int dropEvery,
                   CodecPath path = CodecPath::kSoftware) {
  LoopResult result;
  PlatformSessions sessions(path);
  AtomicClock clock(10000000);
  const std::string inPath = TempPath("loop_in.y4m");
  const std::string outPath = TempPath("loop_out.y4m");
  {
    FILE* in = std::fopen(inPath.c_str(), "wb");
    EXPECT_NE(nullptr, in);
    if (in == nullptr) return result;
    WriteY4mHeader(in);
    std::vector<uint8_t> picture;
    for (int i = 0; i < count; ++i) {
      MakePattern(i, &picture);
      WriteY4mFrame(in, picture.data());
    }
    std::fclose(in);
  }
  std::vector<std::vector<uint8_t>> pictures;
  EXPECT_TRUE(ReadY4m(inPath, &pictures));
  EXPECT_EQ(static_cast<size_t>(count), pictures.size());
  FILE* out = std::fopen(outPath.c_str(), "wb");
  if (out != nullptr) WriteY4mHeader(out);

  Outbox outbox;
  ViEEncoder encoder(1, 0, 2, nullptr, &clock);
  VideoCodec codec;
  VCMCodecList::Codec(path == CodecPath::kHardware ? 2 : 0, &codec);
  if (path == CodecPath::kHardware) {
    codec.codecSpecific.H264.eProfile = kH264ProfileHigh;
    codec.codecSpecific.H264.bCabac = 1;
  }
  codec.width = kWidth;
  codec.height = kHeight;
  codec.startBitrate = bitRateKbit;
  codec.maxBitrate = bitRateKbit;
  codec.maxFramerate = 30;
  codec.plType = kPt;
  codec.keyInterval = 3600;
  codec.bExternalStreamCtrl = 1;  // the frame channel here never asks for drops
  encoder.SetDataCallBack(&outbox, &Outbox::OnFrame);
  EXPECT_EQ(0, encoder.SetEncoder(codec, 0));
  EXPECT_EQ(0, encoder.SetSessionStarting(1));

  VideoCodingModule* receiver = VideoCodingModule::Create(2, kVcmRoleReceive, &clock);
  Receiver sink(&encoder, out);
  VideoCodec receive;
  ClearVideoCodec(&receive);
  const bool hardReceive = path != CodecPath::kSoftware;
  receive.codecType = hardReceive ? kVideoCodecH264HardDecode : kVideoCodecH264;
  receive.bHardware = hardReceive ? 1 : 0;
  receive.plType = kPt;
  receive.width = kWidth;
  receive.height = kHeight;
  receiver->InitializeReceiver();
  receiver->RegisterReceiveCodec(&receive, 1, 1);
  receiver->RegisterReceiveCallback(&sink);
  receiver->RegisterFrameTypeCallback(&sink);
  receiver->EnableCalculateFreezeTime(1);

  VideoFrame frame;
  VideoFrame extra;
  int deltaIndex = 0;
  bool lossPending = false;
  for (int i = 0; i < count; ++i) {
    clock.AdvanceMs(kFrameMs);
    sink.frameIndex = i;
    sink.ForwardDueRequests();
    frame.CopyBuffer(pictures[i].data(), kFrameBytes);
    frame.width = kWidth;
    frame.height = kHeight;
    frame.rawType = kRawTypeI420;
    frame.renderTimeMs = clock.TimeInMilliseconds();
    frame.captureTimeMs = static_cast<uint64_t>(clock.TimeInMilliseconds());
    const uint32_t ts = static_cast<uint32_t>(frame.renderTimeMs * 90);
    sink.sources[ts] = &pictures[i];
    int32_t motion = 0;
    encoder.DeliverFrame(4097, frame, extra, 0, 0, &motion);
    EncodedFrame encoded;
    if (!outbox.Take(&encoded)) {
      ADD_FAILURE() << "no encoded frame within 30 s for frame " << i;
      break;
    }
    ++result.frames;
    if (encoded.frameType == 0) result.keyFrames.push_back(encoded.timeStamp);
    const bool drop = dropEvery > 0 && encoded.frameType != 0 && i >= 13 &&
                      (++deltaIndex % dropEvery) == 0;
    if (drop) {
      result.lost.push_back(encoded.timeStamp);
      lossPending = true;
      continue;
    }
    EncodedImage image(encoded.bytes.data(), static_cast<uint32_t>(encoded.bytes.size()),
                       static_cast<uint32_t>(encoded.bytes.size()));
    image._timeStamp = encoded.timeStamp;
    image._frameType = encoded.frameType == 0 ? kCodecFrameKey : kCodecFrameDelta;
    image._payloadType = kPt;
    // The channel knows when a frame went missing before this one: it marks
    // the frame as not complete (its references are broken).
    image._completeFrame = !lossPending;
    lossPending = false;
    sink.lastFedTimeStamp = encoded.timeStamp;
    int32_t failure = 0;
    receiver->Decode(1, &image, &failure);
  }
  VCMReceiveStatistics statistics;
  receiver->GetDecoderStatistics(&statistics);
  result.receiveCodecType = receiver->ReceiveCodecType();
  VideoCodec sent;
  ClearVideoCodec(&sent);
  encoder.GetEncoder(&sent);
  result.sendCodecType = sent.codecType;
  result.freezeList = statistics.freezeFrameList;
  result.decoded = sink.decoded;
  result.keyRequests = sink.keyRequests;
  result.psnr = sink.psnr;
  result.bytes = outbox.Bytes();
  VideoCodingModule::Destroy(receiver);
  encoder.SetDataCallBack(nullptr, nullptr);
  if (out != nullptr) std::fclose(out);
  std::vector<std::vector<uint8_t>> written;
  EXPECT_TRUE(ReadY4m(outPath, &written));
  EXPECT_EQ(result.decoded.size(), written.size()) << "every decoded picture is in the output Y4M";
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  return result;
}

TEST(EncodeDecodeLoopTest, CleanChannelKeepsPictureQuality) {
  const LoopResult r = RunLoop(12, 1500, 0);
  ASSERT_EQ(12, r.frames);
  EXPECT_EQ(12u, r.decoded.size()) << "every frame decodes without loss";
  ASSERT_FALSE(r.psnr.empty());
  double minPsnr = 99.0;
  for (double p : r.psnr) minPsnr = p < minPsnr ? p : minPsnr;
  EXPECT_GE(minPsnr, 34.0) << "luma PSNR of the worst frame at 1.5 Mbit/s";
  EXPECT_TRUE(r.keyRequests.empty());
}

TEST(EncodeDecodeLoopTest, HardwareCodecsCarryTheLoopOverThePlatformSessions) {
  vci_testing::TraceLines trace;
  const LoopResult r = RunLoop(12, 1500, 0, CodecPath::kHardware);
  ASSERT_EQ(12, r.frames);
  EXPECT_FALSE(trace.Saw("hardware encoder create failed"))
      << "the hardware H.264 encoder must have been kept";
  EXPECT_FALSE(trace.Saw("hardware decoder create failed"));
  EXPECT_EQ(kVideoCodecH264Hard, r.sendCodecType);
  EXPECT_EQ(kVideoCodecH264HardDecode, r.receiveCodecType);
  ASSERT_EQ(12u, r.decoded.size()) << "every frame decodes through the hardware decoder";
  for (size_t i = 1; i < r.decoded.size(); ++i) {
    EXPECT_LT(r.decoded[i - 1], r.decoded[i]) << "pictures left out of order";
  }
  double minPsnr = 99.0;
  for (double p : r.psnr) minPsnr = p < minPsnr ? p : minPsnr;
  EXPECT_GE(minPsnr, 34.0) << "luma PSNR of the worst frame at 1.5 Mbit/s";
}

TEST(EncodeDecodeLoopTest, LostFramesAreFollowedByAKeyFrameRequestAndRecovery) {
  const LoopResult r = RunLoop(44, 1500, 20);  // 5 % of the delta frames
  ASSERT_EQ(44, r.frames);
  ASSERT_FALSE(r.lost.empty());
  int recoveries = 0;
  for (uint32_t lost : r.lost) {
    // The frame after the loss fails and asks for a key frame.
    bool requested = false;
    for (uint32_t at : r.keyRequests) requested = requested || at > lost;
    EXPECT_TRUE(requested) << "no key-frame request after the frame lost at " << lost;
    // A key frame after the loss is sent and decoded, and decoding goes on.
    uint32_t recovery = 0;
    for (uint32_t key : r.keyFrames) {
      if (key > lost) {
        recovery = key;
        break;
      }
    }
    if (recovery == 0) continue;  // the run ended before the next key frame
    ++recoveries;
    bool decodedRecovery = false;
    for (uint32_t ts : r.decoded) decodedRecovery = decodedRecovery || ts == recovery;
    EXPECT_TRUE(decodedRecovery) << "the key frame at " << recovery << " must decode";
    for (uint32_t ts : r.decoded) {
      EXPECT_FALSE(ts > lost && ts < recovery) << "a broken frame " << ts << " was shown";
    }
    EXPECT_NE(std::string::npos, r.freezeList.find("-" + std::to_string(recovery) + ":"))
        << "the freeze list must name the gap ending at " << recovery << ": " << r.freezeList;
  }
  EXPECT_GE(recoveries, 1) << "the run must see at least one loss recovered";
}

// A hardware H.264 receive codec whose platform sessions fail at every key
// frame: after kHardwareKeyFrameFailuresBeforeSoftware of them the
// software decoder takes the stream from the key frame the hardware failed
// last, says so once in the log, and the key-frame requests stop.
TEST(EncodeDecodeLoopTest, FailingHardwareDecoderGivesWayToTheSoftwareDecoder) {
  for (CodecPath path :
       {CodecPath::kHardwareDecoderWithoutSessions, CodecPath::kHardwareDecoderFailingDecodes}) {
    SCOPED_TRACE(path == CodecPath::kHardwareDecoderWithoutSessions ? "no sessions"
                                                                     : "failing decodes");
    vci_testing::TraceLines trace;
    const LoopResult r = RunLoop(80, 1500, 0, path);
    ASSERT_EQ(80, r.frames);
    ASSERT_GE(r.keyFrames.size(), static_cast<size_t>(kHardwareKeyFrameFailuresBeforeSoftware))
        << "the sender answered the requests with key frames";
    const uint32_t switchKey = r.keyFrames[kHardwareKeyFrameFailuresBeforeSoftware - 1];
    EXPECT_EQ(1, trace.Count("now switch to software decoder"));
    ASSERT_FALSE(r.decoded.empty()) << "the software decoder shows the stream";
    EXPECT_EQ(switchKey, r.decoded.front())
        << "the key frame the hardware failed last is the first picture shown";
    EXPECT_EQ(r.keyFrames.size(), static_cast<size_t>(kHardwareKeyFrameFailuresBeforeSoftware))
        << "no key frame is asked for after the switch";
    for (uint32_t at : r.keyRequests) {
      EXPECT_LT(at, switchKey) << "a key frame was asked for after the switch";
    }
    EXPECT_GE(r.keyRequests.size(), static_cast<size_t>(kHardwareKeyFrameFailuresBeforeSoftware - 1));
    size_t fromSwitch = 0;
    for (uint32_t ts : r.decoded) fromSwitch += ts >= switchKey ? 1 : 0;
    EXPECT_EQ(r.decoded.size(), fromSwitch);
    double minPsnr = 99.0;
    for (double p : r.psnr) minPsnr = p < minPsnr ? p : minPsnr;
    EXPECT_GE(minPsnr, 34.0);
    EXPECT_EQ(kVideoCodecH264HardDecode, r.receiveCodecType) << "the registered type stays";
  }
}

TEST(EncodeDecodeLoopTest, DISABLED_TenSecondsAtTargetBitRate) {
  const uint32_t target = 1500;
  const LoopResult r = RunLoop(300, target, 0);
  ASSERT_EQ(300, r.frames);
  const double seconds = 300 * kFrameMs / 1000.0;
  const double kbit = static_cast<double>(r.bytes) * 8.0 / 1000.0 / seconds;
  EXPECT_NEAR(kbit, target, target * 0.10) << "measured " << kbit << " kbit/s";
  double sum = 0.0;
  for (double p : r.psnr) sum += p;
  std::printf("bit rate %.1f kbit/s (target %u), mean PSNR %.2f dB over %zu frames\n", kbit,
              target, r.psnr.empty() ? 0.0 : sum / r.psnr.size(), r.psnr.size());
}

}  // namespace encode_decode_loop_test
