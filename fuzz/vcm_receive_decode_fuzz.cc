// The receive coding module's Decode over received frames: the generic
// decoder's gating and parameter-set repair, the H.265 multi-picture split
// and the software H.264 and H.265 decoders behind them. Byte 0: bit 0 the
// H.265 payload type (else H.264), bit 1 marks every frame incomplete, bit
// 2 marks every frame a key frame (else the first only). The rest is a
// sequence of frames, each a 16-bit big-endian length and that many bytes,
// decoded from an exact-size heap copy so that any read beyond a frame is
// caught; every delivered picture is read to its last byte. The module
// lives across inputs, as in a long call, and is recreated every 16 inputs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/os/step_clock.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/video_coding_module.h"

namespace {

using namespace oxe_engine;

constexpr uint8_t kPtH264 = 122;
constexpr uint8_t kPtH265 = 123;

class ReadingSink : public VCMReceiveCallback, public VCMFrameTypeCallback {
 public:
  int32_t FrameToRender(VideoFrame& frame) override {
    if (frame.Length() > frame.Size()) __builtin_trap();
    const uint8_t* p = frame.Buffer();
    for (uint32_t i = 0; i < frame.Length(); ++i) sum += p[i];
    return 0;
  }
  int32_t RequestKeyFrame(int32_t) override { return 0; }
  uint32_t sum = 0;
};

struct Receiver {
  Receiver() : clock(1000000000) {
    vcm = VideoCodingModule::Create(1, kVcmRoleReceive, &clock);
    vcm->InitializeReceiver();
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = kVideoCodecH264;
    codec.plType = kPtH264;
    vcm->RegisterReceiveCodec(&codec, 1, 1);
    codec.codecType = kVideoCodecH265SoftDecode;
    codec.plType = kPtH265;
    vcm->RegisterReceiveCodec(&codec, 1, 1);
    vcm->RegisterReceiveCallback(&sink);
    vcm->RegisterFrameTypeCallback(&sink);
    vcm->EnableCalculateFreezeTime(1);
  }
  ~Receiver() { VideoCodingModule::Destroy(vcm); }
  platform::os::ManualClock clock;
  ReadingSink sink;
  VideoCodingModule* vcm;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static std::unique_ptr<Receiver> receiver;
  static int inputs = 0;
  if (receiver == nullptr || ++inputs % 16 == 0) {
    receiver.reset();
    receiver.reset(new Receiver());
  }
  const uint8_t flags = data[0];
  size_t pos = 1;
  bool first = true;
  while (pos + 2 <= size) {
    const size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
    pos += 2;
    if (length == 0 || length > size - pos) break;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[length]);
    std::memcpy(copy.get(), data + pos, length);
    pos += length;
    EncodedImage image(copy.get(), static_cast<uint32_t>(length), static_cast<uint32_t>(length));
    image._payloadType = (flags & 1) != 0 ? kPtH265 : kPtH264;
    image._completeFrame = (flags & 2) == 0;
    image._frameType = (first || (flags & 4) != 0) ? kCodecFrameKey : kCodecFrameDelta;
    receiver->clock.AdvanceMs(33);
    image._timeStamp = static_cast<uint32_t>(receiver->clock.NowMs() * 90);
    int32_t failure = 0;
    receiver->vcm->Decode(1, &image, &failure);
    first = false;
  }
  return 0;
}
