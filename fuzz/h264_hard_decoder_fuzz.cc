// Received H.264 access units through the engine's hardware decoder channel
// (H264_Applehard_Decoder_Channel), over the codec stand-in's software
// backend: the Annex B rewrite, the format description made from a key
// frame's parameter sets, the session's decode loop and its picture pool,
// and both ways out (the I420 copy, and with a CPU-backed GPU device the
// pixel buffer with plane textures).
// Byte 0: bit 0 turns the GPU device on, bit 1 reports frames as missing
// before each delta frame, bits 2-4 give the frame after which the decoder
// is reset (7: never). Then frames: a flags byte (bit 0 key frame, bit 1
// drop after decode), a 16-bit big-endian length and the frame, each copied
// into a block of exactly its size. Every picture that comes out must be
// readable in full; pictures and textures go back to their pools.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/codec/hw_codec_backend.h"
#include "platform/graphics/gpu_device.h"
#include "platform/graphics/gpu_texture.h"
#include "platform/graphics/pixel_buffer.h"
#include "video_engine/system/metal_device.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"
#include "video_engine/video_coding/codecs/hard_codec_software_backend.h"

namespace {

namespace gfx = platform::graphics;

class ReadingSink : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage& image, int32_t) override {
    const uint64_t want = static_cast<uint64_t>(image.width) * image.height * 3 / 2;
    if (image.buffer == nullptr || image.length < want) __builtin_trap();
    sum_ += Touch(image.buffer, image.length);
    return 0;
  }
  int32_t DecodedPixelBufferFrame(oxe_engine::PixelBufferFrame& frame, int32_t) override {
    gfx::PixelBuffer* buffer = frame.m_pixelBuffer;
    if (buffer == nullptr || frame.PixelBufferRefLockAddress() != 0) return 0;
    for (size_t plane = 0; plane < gfx::PixelBufferGetPlaneCount(buffer); ++plane) {
      const uint8_t* base = gfx::PixelBufferGetBaseAddressOfPlane(buffer, plane);
      const int32_t rows = gfx::PixelBufferGetHeightOfPlane(buffer, plane);
      const size_t bytes =
          static_cast<size_t>(gfx::PixelBufferGetBytesPerRowOfPlane(buffer, plane)) * (rows > 0 ? rows : 0);
      if (base != nullptr) sum_ += Touch(base, bytes);
    }
    frame.PixelBufferRefUnlockAddress();
    return 0;
  }

 private:
  // Reads the first, every 97th and the last byte.
  static uint32_t Touch(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; i += 97) sum += bytes[i];
    return n > 0 ? sum + bytes[n - 1] : sum;
  }
  volatile uint32_t sum_ = 0;
};

bool InstallBackend() {
  oxe_engine::InstallHardCodecSoftwareBackend();
  return platform::codec::HwCodecSetBackend(platform::codec::kHwBackendSoftware) == platform::codec::kHwStatusOk;
}

void UseGpu(bool on) {
  static int current = -1;
  if (current == static_cast<int>(on)) return;
  gfx::GpuDeviceSetCpuBacked(on);
  gfx::GpuBundleSetShaderLibraryPresent(on);
  oxe_engine::MetalDevice::RebuildForTesting();
  current = on ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = InstallBackend();
  if (!installed) __builtin_trap();
  if (size < 1 || size > 1 << 18) return 0;
  UseGpu((data[0] & 1) != 0);
  const bool missing_before_delta = (data[0] & 2) != 0;
  const int reset_after = (data[0] >> 2) & 7;
  ReadingSink sink;
  oxe_engine::H264_Applehard_Decoder_Channel channel;
  channel.RegisterDecodeCompleteCallback(&sink);
  channel.InitDecode(nullptr, 1);
  size_t at = 1;
  uint32_t time_stamp = 90000;
  for (int frame = 0; frame < 24 && size - at >= 3; ++frame) {
    const uint8_t flags = data[at];
    size_t length = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    const bool key = (flags & 1) != 0;
    oxe_engine::EncodedImage image(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   static_cast<uint32_t>(bytes.size()));
    image._frameType = key ? oxe_engine::kCodecFrameKey : oxe_engine::kCodecFrameDelta;
    image._timeStamp = time_stamp;
    image._completeFrame = true;
    time_stamp += 3000;
    oxe_engine::DecodedPictureSize picture;
    channel.Decode(image, &picture, missing_before_delta && !key, nullptr, 0, (flags & 2) != 0 ? 1 : 0);
    if (frame == reset_after) channel.Reset();
  }
  channel.Release();
  return 0;
}
