// The decode channel's hooks and observers: the picture forms each hook
// receives, what a hook may change, the buffer source, the observer
// bridges, black-picture detection and its report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/pixel_buffer.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/trace.h"
#include "video_engine/system/trace_impl.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_coding/video_coding_impl.h"
#include "video_engine/video_engine/tests/vie_channel_test_support.h"
#include "video_engine/video_engine/vie_channel.h"

namespace vie_channel_hooks_test {

using namespace oxe_engine;
using vie_channel_support::FillI420;
using vie_channel_support::PictureDecoder;
using vie_channel_support::RecordingRenderer;
using vie_channel_support::VirtualEvent;

// A ViEChannel is driven by hand on a clock the tests set. Decoded pictures go in by FrameToRender
// and coded ones by InputData; they pass the registered hooks during that call, and raw and
// texture pictures then wait for DeliverFrameToRender before the renderer records them. The hook
// doubles note what they were offered and may alter the record, so a test can compare what the
// hook saw, what the channel accepted and what was rendered. Only the held-hook test starts
// threads of its own; the other recorders are read without locks.
constexpr uint8_t kPt = 96;

// A hook that records what it gets and can change the record.
class RecordingHook : public DataHook {
 public:
  struct Seen {
    int32_t type;
    int32_t width;
    int32_t height;
    uint32_t size;
    uint32_t length;
    // Borrowed from the channel or the buffer source. Tests compare the address, or read through
    // it before the next picture goes in.
    const uint8_t* data;
    uint8_t firstBytes[4];
  };
  // The record is noted first and changed afterwards, so seen holds what the channel offered and
  // not what the hook made of it.
  void OutputHookData(DataHookFrame& frame) override {
    Seen s{frame.type, frame.width, frame.height, frame.size, frame.length, frame.data, {}};
    // Texture records carry no data, so the bytes are copied only when at least four are there;
    // otherwise they stay zero.
    if (frame.data != nullptr && frame.length >= 4) std::memcpy(s.firstBytes, frame.data, 4);
    seen.push_back(s);
    if (setLength) frame.length = newLength;
    if (setSize) {
      frame.width = newWidth;
      frame.height = newHeight;
    }
  }
  std::vector<Seen> seen;
  bool setLength = false;
  uint32_t newLength = 0;
  bool setSize = false;
  int32_t newWidth = 0;
  int32_t newHeight = 0;
};

// Lends one buffer again and again. Asking for a larger size may move it, so a pointer from an
// earlier call is good only until the next one.
class BufferSource : public GetBufPtrCallback {
 public:
  void* GetBufPtr(uint32_t size) override {
    asked.push_back(size);
    // The request is noted even when it is refused, and the last buffer handed out stays as it
    // was.
    if (refuse) return nullptr;
    buffer.assign(size, 0);
    return buffer.data();
  }
  std::vector<uint32_t> asked;
  std::vector<uint8_t> buffer;
  bool refuse = false;
};

struct HookFixture {
  // The clock is built before the channel, which gets a pointer to it. With manual delivery
  // nothing is rendered until a test asks for it, so the order of hook and renderer calls is
  // fixed. The channel id 3 turns up again in the freeze and black-picture reports.
  HookFixture() : clock(2000000), decoder(64, 48) {
    ViEChannelOptions options;
    options.clock = &clock;
    options.deliverEvent = new VirtualEvent(&clock);
    options.manualDelivery = true;
    channel = new ViEChannel(3, 1, 1, nullptr, kViEChannelDecoder, 0, options);
    EXPECT_EQ(0, channel->Init());
    channel->RegisterFrameCallback(1, &renderer);
  }
  // The channel is deleted here, before the members are destroyed, because it still points at the
  // clock, the decoder and the renderer.
  ~HookFixture() {
    channel->DeregisterFrameCallback(&renderer);
    delete channel;
  }
  // One picture through FrameToRender and a delivery pass; the result of
  // FrameToRender.
  int32_t Picture(uint32_t width, uint32_t height, uint8_t y, uint8_t u, uint8_t v) {
    FillI420(frame, width, height, y, u, v);
    // Each picture gets a stamp of its own, so a test can tell whether the last one rendered is
    // the last one sent.
    frame.timeStamp = ++ts;
    // The result tells only whether the channel took the picture. It is also 0 when a hook or a
    // refusing buffer source keeps the picture from the renderer.
    const int32_t result = channel->FrameToRender(frame);
    channel->DeliverFrameToRender();
    return result;
  }
  // The test decoder is registered under payload type 96 before a codec with that type is set, so
  // the channel finds it when the first picture arrives. The start flag comes last, once there is
  // something to decode with.
  void UseDecoder() {
    channel->CodingModule()->RegisterExternalDecoder(&decoder, kPt, 0);
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = kVideoCodecH264;
    codec.plType = kPt;
    ASSERT_EQ(0, channel->SetReceiveCodec(codec));
    channel->SetDecodeStartFlag(1);
  }
  // Sends a key picture of 20 bytes or a delta picture of 8. The channel gets a fresh copy, so a
  // hook or decoder that changes the bytes cannot spoil the tables for later calls.
  int32_t Feed(bool key) {
    static const uint8_t kKey[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE,
                                   0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    static const uint8_t kDelta[] = {0, 0, 0, 1, 0x41, 0x9A, 0x21, 0x10};
    bytes.assign(key ? kKey : kDelta, key ? kKey + sizeof(kKey) : kDelta + sizeof(kDelta));
    DecoderInputRecord record;
    record.data = bytes.data();
    record.length = static_cast<int32_t>(bytes.size());
    // Moves on with every feed, so no two coded pictures share a time stamp.
    ts += 3000;
    record.timeStamp = ts;
    record.payloadType = kPt;
    record.frameType = key ? 0 : 1;
    return channel->InputData(record);
  }

  vcm_fakes::AtomicClock clock;
  PictureDecoder decoder;
  RecordingRenderer renderer;
  ViEChannel* channel = nullptr;
  VideoFrame frame;
  std::vector<uint8_t> bytes;
  uint32_t ts = 0;
};

// BT.601 studio-range red.
constexpr uint8_t kRedY = 81;
constexpr uint8_t kRedU = 90;
constexpr uint8_t kRedV = 240;

// Pure red shows the byte order: R = 1.164 * (81 - 16) + 1.596 * (240 - 128), about 254, while G
// and B come out near 0. With red and blue swapped, the high byte would stand at the other end.
TEST(ViEChannelHooks, RgbaAndBgraHooksGetWholePicturesInTheirByteOrder) {
  HookFixture f;
  RecordingHook rgba;
  RecordingHook bgra;
  f.channel->RegisterDecodedDataRgbaHook(&rgba);
  f.channel->RegisterDecodedDataBgraHook(&bgra);
  ASSERT_EQ(0, f.Picture(1280, 720, kRedY, kRedU, kRedV));
  ASSERT_EQ(1u, rgba.seen.size());
  ASSERT_EQ(1u, bgra.seen.size());
  for (const RecordingHook::Seen* s : {&rgba.seen[0], &bgra.seen[0]}) {
    // Four bytes a pixel: 1280 * 720 * 4 = 3686400.
    EXPECT_EQ(3686400u, s->size);
    EXPECT_EQ(3686400u, s->length);
    EXPECT_EQ(1280, s->width);
    EXPECT_EQ(720, s->height);
  }
  EXPECT_EQ(kHookTypeRgba, rgba.seen[0].type);
  EXPECT_EQ(kHookTypeBgra, bgra.seen[0].type);
  // R, G, B, A and B, G, R, A.
  EXPECT_GT(rgba.seen[0].firstBytes[0], 240);
  EXPECT_LT(rgba.seen[0].firstBytes[1], 16);
  EXPECT_LT(rgba.seen[0].firstBytes[2], 16);
  EXPECT_EQ(255, rgba.seen[0].firstBytes[3]);
  EXPECT_LT(bgra.seen[0].firstBytes[0], 16);
  EXPECT_LT(bgra.seen[0].firstBytes[1], 16);
  EXPECT_GT(bgra.seen[0].firstBytes[2], 240);
  EXPECT_EQ(255, bgra.seen[0].firstBytes[3]);
  // The picture still reaches the renderers.
  EXPECT_EQ(1u, f.renderer.pictures.size());
}

// Reads the hooked picture without keeping anything (no allocation).
class TouchingHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    // Reading the last byte touches the far end of the picture, so a length beyond the buffer
    // would show under a memory checker; adding it up keeps the read in use.
    sum += frame.data[frame.length - 1];
    lastLength = frame.length;
  }
  uint64_t sum = 0;
  uint32_t lastLength = 0;
};

TEST(ViEChannelHooks, RgbaAndBgraHooksAllocateOnlyWhenThePictureSizeChanges) {
  HookFixture f;
  TouchingHook rgba;
  TouchingHook bgra;
  f.channel->RegisterDecodedDataRgbaHook(&rgba);
  f.channel->RegisterDecodedDataBgraHook(&bgra);
  FillI420(f.frame, 1280, 720, kRedY, kRedU, kRedV);
  // The renderer's own list would otherwise grow while allocations are counted and be blamed on
  // the channel.
  f.renderer.pictures.reserve(64);
  struct Step {
    uint32_t width;
    uint32_t height;
    bool mayAllocate;
  };
  // Warm-up fills the three rotating buffers; a new size may allocate once.
  const Step steps[] = {{1280, 720, true},  {1280, 720, true},  {1280, 720, true},
                        {1280, 720, false}, {1280, 720, false}, {640, 480, true},
                        {640, 480, true},   {640, 480, true},   {640, 480, false},
                        {640, 480, false}};
  for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
    const Step& step = steps[i];
    // The input frame is resized outside the counted part. 640 x 480 needs 460800 bytes and the
    // buffer already holds 1382400, so only the channel's own buffers are in question.
    ASSERT_EQ(0, f.frame.VerifyAndAllocate(step.width * step.height * 3 / 2));
    f.frame.SetLength(step.width * step.height * 3 / 2);
    f.frame.width = step.width;
    f.frame.height = step.height;
    size_t allocations = 0;
    int32_t handed = -1;
    {
      // Only the two channel calls lie inside the scope, and the count is read before it closes;
      // the checks follow later because they may allocate.
      rtc_testing::AllocScope scope;
      handed = f.channel->FrameToRender(f.frame);
      f.channel->DeliverFrameToRender();
      allocations = scope.Count();
    }
    ASSERT_EQ(0, handed);
    EXPECT_EQ(step.width * step.height * 4, rgba.lastLength);
    EXPECT_EQ(step.width * step.height * 4, bgra.lastLength);
    // Pictures 3, 4, 8 and 9 must be free of allocations, the two after each run of three warm-up
    // pictures.
    if (!step.mayAllocate) {
      EXPECT_EQ(0u, allocations) << "picture " << i;
    }
  }
}

// The hook's length is taken when it stays inside the buffer and ignored when it does not. For
// 4608 bytes, 4508 is delivered as asked, 4608 is unchanged and 70144 falls back to 4608.
TEST(ViEChannelHooks, DecodedDataHookMayShortenButNotLengthenThePicture) {
  struct Case {
    uint32_t newLength;
    bool beyondBuffer;
  };
  const uint32_t bytes = 64 * 48 * 3 / 2;
  const Case cases[] = {{bytes - 100, false}, {bytes, false}, {bytes + 4096 * 16, true}};
  for (const Case& c : cases) {
    // A new channel for each case, so no buffer grown by an earlier picture can make room for a
    // later one.
    HookFixture f;
    RecordingHook hook;
    hook.setLength = true;
    hook.newLength = c.newLength;
    f.channel->RegisterDecodedDataHook(&hook);
    ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
    ASSERT_EQ(1u, hook.seen.size());
    EXPECT_EQ(kHookTypeI420, hook.seen[0].type);
    ASSERT_EQ(1u, f.renderer.pictures.size());
    // The picture is still delivered after a refused length; only the hook's change is dropped.
    EXPECT_EQ(c.beyondBuffer ? bytes : c.newLength, f.renderer.pictures[0].length)
        << "length " << c.newLength;
  }
}

// 32 x 24 needs 1152 of the buffer's 4608 bytes and is taken. 4096 x 4096 would need 25165824, so
// the picture keeps its own 64 x 48.
TEST(ViEChannelHooks, DecodedDataHookSizeIsTakenOnlyWhenThePictureFits) {
  struct Case {
    int32_t width;
    int32_t height;
    uint32_t deliveredWidth;
  };
  // 32x24 fits the 64x48 buffer; 4096x4096 would make every later reader
  // run past it.
  const Case cases[] = {{32, 24, 32}, {4096, 4096, 64}};
  for (const Case& c : cases) {
    HookFixture f;
    RecordingHook decoded;
    RecordingHook rgba;
    decoded.setSize = true;
    decoded.newWidth = c.width;
    decoded.newHeight = c.height;
    f.channel->RegisterDecodedDataHook(&decoded);
    f.channel->RegisterDecodedDataRgbaHook(&rgba);
    ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
    ASSERT_EQ(1u, f.renderer.pictures.size());
    EXPECT_EQ(c.deliveredWidth, f.renderer.pictures[0].width);
    ASSERT_EQ(1u, rgba.seen.size());
    // The RGBA hook comes after the decoded one and works from the size that was accepted, so a
    // refused size must not reach it either.
    EXPECT_EQ(static_cast<int32_t>(c.deliveredWidth), rgba.seen[0].width);
  }
}

// One channel goes through four states: no source, a source that lends, a source that refuses, and
// the RGB hook in place of the decoded one. The order matters, because later checks count on the
// earlier pictures.
TEST(ViEChannelHooks, BufferSourceFeedsTheDecodedHookAndTheRgbHook) {
  HookFixture f;
  BufferSource source;
  RecordingHook decoded;
  f.channel->RegisterDecodedDataHook(&decoded);
  // Without a source the hook sees the picture's own buffer.
  ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
  ASSERT_EQ(1u, decoded.seen.size());
  EXPECT_NE(source.buffer.data(), decoded.seen[0].data);
  f.channel->RegisterGetBufPtrCallback(&source);
  ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
  ASSERT_EQ(2u, decoded.seen.size());
  EXPECT_EQ(source.buffer.data(), decoded.seen[1].data);
  EXPECT_EQ(64u * 48 * 3 / 2, decoded.seen[1].size);
  // The luma value shows that the picture had been copied into the lent buffer before the hook was
  // called.
  EXPECT_EQ(100, decoded.seen[1].firstBytes[0]);
  // A source that has no buffer costs the picture its delivery.
  source.refuse = true;
  // Still 0: a refused buffer is not reported as an error to whoever sent the picture.
  ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
  // The last picture rendered carries an older stamp, so the new one was dropped and not shown
  // without its hook.
  EXPECT_NE(f.ts, f.renderer.pictures.back().timeStamp);
  source.refuse = false;
  // With the decoded hook gone, the source now serves the RGB hook alone.
  f.channel->DeregisterDecodedDataHook();
  RecordingHook rgb;
  f.channel->RegisterDecodedRGBDataHook(&rgb);
  ASSERT_EQ(0, f.Picture(64, 48, kRedY, kRedU, kRedV));
  ASSERT_EQ(1u, rgb.seen.size());
  EXPECT_EQ(kHookTypeRgb, rgb.seen[0].type);
  EXPECT_EQ(64u * 48 * 4, rgb.seen[0].length);
  EXPECT_GT(rgb.seen[0].firstBytes[2], 240);  // B, G, R, A
  EXPECT_NE(f.ts, f.renderer.pictures.back().timeStamp);  // the RGB hook takes the picture
}

// Once either hook is registered, the picture no longer goes to the renderers, even when the hook
// itself could not be called.
TEST(ViEChannelHooks, RgbAndYuy2HooksTakeThePictureFromTheRenderers) {
  struct Case {
    bool rgb;
    bool source;
    size_t hookCalls;
  };
  // The RGB hook needs the buffer source to write into and stays silent without one; the YUY2 hook
  // is called without it.
  const Case cases[] = {{true, false, 0}, {true, true, 1}, {false, false, 1}};
  for (const Case& c : cases) {
    HookFixture f;
    BufferSource source;
    RecordingHook hook;
    if (c.source) f.channel->RegisterGetBufPtrCallback(&source);
    if (c.rgb) {
      f.channel->RegisterDecodedRGBDataHook(&hook);
    } else {
      f.channel->RegisterDecodedYUY2DataHook(&hook);
    }
    ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
    EXPECT_EQ(c.hookCalls, hook.seen.size());
    EXPECT_EQ(0u, f.renderer.pictures.size());
    if (!c.rgb) {
      EXPECT_EQ(kHookTypeYUY2, hook.seen[0].type);
      // YUY2 packs two pixels into four bytes, so 64 x 48 gives 6144.
      EXPECT_EQ(64u * 48 * 2, hook.seen[0].length);
      EXPECT_EQ(100, hook.seen[0].firstBytes[0]);  // Y0 U Y1 V
      EXPECT_EQ(128, hook.seen[0].firstBytes[1]);
    }
  }
}

// SetDecOutPreRecord and RegisterDecodedDataHook fill the same slot, so the later call displaces
// the earlier hook. The I420 hook has its own slot and is called alongside.
TEST(ViEChannelHooks, OneSlotForDecodedHookAndPreRecordAndDeregistrationStopsCalls) {
  HookFixture f;
  RecordingHook first;
  RecordingHook second;
  RecordingHook i420;
  f.channel->RegisterDecodedDataHook(&first);
  f.channel->SetDecOutPreRecord(&second);
  f.channel->RegisterDecodedDataI420Hook(&i420);
  f.Picture(64, 48, 100, 128, 128);
  EXPECT_EQ(0u, first.seen.size());
  EXPECT_EQ(1u, second.seen.size());
  EXPECT_EQ(1u, i420.seen.size());
  // Empties the shared slot although it was filled by SetDecOutPreRecord; ending one use therefore
  // ends the other.
  f.channel->DeregisterDecodedDataHook();
  f.channel->DeregisterDecodedDataI420Hook();
  f.Picture(64, 48, 100, 128, 128);
  EXPECT_EQ(1u, second.seen.size());
  EXPECT_EQ(1u, i420.seen.size());
}

// The hook sees the coded picture before the decoder does. 12 shortens it, 20 leaves it alone, and
// 4000 is more than the 20 bytes present, so the decoder still gets 20.
TEST(ViEChannelHooks, DecodingDataHookCanOnlyShortenWhatIsDecoded) {
  struct Case {
    uint32_t newLength;
    uint32_t decoded;
  };
  // The key frame holds 20 bytes.
  const Case cases[] = {{12, 12}, {20, 20}, {4000, 20}};
  for (const Case& c : cases) {
    HookFixture f;
    f.UseDecoder();
    RecordingHook hook;
    hook.setLength = true;
    hook.newLength = c.newLength;
    ASSERT_EQ(0, f.channel->RegisterDecodingDataHook(&hook));
    f.Feed(true);
    ASSERT_EQ(1u, hook.seen.size());
    EXPECT_EQ(kHookTypeEncoded, hook.seen[0].type);
    // The hook is offered the full length each time, since the double notes it before making its
    // change.
    EXPECT_EQ(20u, hook.seen[0].length);
    EXPECT_EQ(c.decoded, f.decoder.lastLength) << "length " << c.newLength;
    f.channel->DeregisterDecodingDataHook();
    // After removal the picture is still fed, but the hook's count must stay at 1.
    f.Feed(true);
    EXPECT_EQ(1u, hook.seen.size());
  }
}

// A hardware decoder's NV12 picture of one colour, rows padded past the
// width so that a conversion ignoring the strides shows.
struct Nv12Picture {
  // Fills the planes by hand so that each byte is known. For a width of 64 each row is 80 bytes
  // long, 64 of samples and 16 of padding.
  Nv12Picture(int32_t width, int32_t height, uint8_t y, uint8_t u, uint8_t v) {
    platform::graphics::PixelBufferLayout layout;
    layout.bytes_per_row[0] = static_cast<uint32_t>(width) + 16;
    layout.bytes_per_row[1] = static_cast<uint32_t>(width) + 16;
    buffer = platform::graphics::PixelBufferCreate(platform::graphics::kPixelFormatNV12Video, width,
                                                   height, &layout);
    // The planes may be written by the CPU only between lock and unlock.
    platform::graphics::PixelBufferLockBaseAddress(buffer);
    for (size_t plane = 0; plane < 2; ++plane) {
      uint8_t* base = platform::graphics::PixelBufferGetBaseAddressOfPlane(buffer, plane);
      const uint32_t stride = platform::graphics::PixelBufferGetBytesPerRowOfPlane(buffer, plane);
      const int32_t rows = platform::graphics::PixelBufferGetHeightOfPlane(buffer, plane);
      for (int32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < stride; ++c) {
          // Padding holds a value no picture sample has.
          const bool pad = c >= static_cast<uint32_t>(width);
          // Plane 0 is luma. Plane 1 holds U and V in turn, U at even bytes and V at odd ones,
          // with as many bytes a row as the luma and half the rows.
          base[r * stride + c] = pad ? 7 : (plane == 0 ? y : (c % 2 == 0 ? u : v));
        }
      }
    }
    platform::graphics::PixelBufferUnlockBaseAddress(buffer);
    frame.SetPixelBuffer(buffer);
    frame.m_imageType = kRawTypeNV12;
    frame.m_width = width;
    frame.m_height = height;
  }
  // Gives up the reference taken at creation, so the picture has to outlive the call it is handed
  // to.
  ~Nv12Picture() { platform::graphics::PixelBufferRelease(buffer); }
  platform::graphics::PixelBuffer* buffer;
  PixelBufferFrame frame;
};

// A hardware picture is rendered inside FrameToRender without waiting for a delivery pass, and the
// hooks get converted copies of its planes.
TEST(ViEChannelHooks, HardwarePicturesAreHookedFromTheirPlanesAndDeliveredAtOnce) {
  HookFixture f;
  RecordingHook decoded;
  RecordingHook i420;
  RecordingHook rgba;
  f.channel->RegisterDecodedDataHook(&decoded);
  f.channel->RegisterDecodedDataI420Hook(&i420);
  f.channel->RegisterDecodedDataRgbaHook(&rgba);
  // A software picture first: it must not come back in a stall afterwards.
  ASSERT_EQ(0, f.Picture(64, 48, 100, 128, 128));
  ASSERT_EQ(1u, f.renderer.pictures.size());
  Nv12Picture picture(64, 48, kRedY, kRedU, kRedV);
  ASSERT_NE(nullptr, picture.buffer);
  ASSERT_EQ(0, f.channel->FrameToRender(picture.frame));
  // Counted before any delivery pass has been run for this picture.
  EXPECT_EQ(1, f.renderer.pixelBuffers);
  // The software picture was the first entry, so index 1 below is the hardware one.
  ASSERT_EQ(2u, decoded.seen.size());
  ASSERT_EQ(2u, i420.seen.size());
  ASSERT_EQ(2u, rgba.seen.size());
  EXPECT_EQ(64u * 48 * 3 / 2, decoded.seen[1].length);
  EXPECT_EQ(kRedY, decoded.seen[1].firstBytes[0]);
  // The I420 hook gets the converted picture: luma, then U and V planes.
  const uint8_t* planes = i420.seen[1].data;
  // Each plane is checked at its last sample: 3071 for luma, 3839 for U and 4607 for V. A
  // conversion that took the padding for samples would have drifted furthest there.
  EXPECT_EQ(kRedY, planes[64 * 47 + 63]);
  EXPECT_EQ(kRedU, planes[64 * 48 + 32 * 24 - 1]);
  EXPECT_EQ(kRedV, planes[64 * 48 + 32 * 24 * 2 - 1]);
  EXPECT_GT(rgba.seen[1].firstBytes[0], 240);
  EXPECT_EQ(255, rgba.seen[1].firstBytes[3]);
  // Nothing is waiting now. If the channel repeated its last raw picture, an older image would
  // follow the hardware one on screen.
  f.channel->DeliverFrameToRender();  // a stall: nothing older is shown
  EXPECT_EQ(1u, f.renderer.pictures.size());
}

// A texture travels as a handle, so the hook gets its size but no bytes. Unlike a hardware picture
// it waits for the delivery pass.
TEST(ViEChannelHooks, TexturePicturesGoToTheTextureHookAndTheRenderers) {
  HookFixture f;
  RecordingHook texture;
  f.channel->RegisterDecodedGLESTextureHook(&texture);
  VCMTextureFrameRecord record;
  record.textureHandle = 0x1234;
  record.textureId = 5;
  record.width = 320;
  record.height = 180;
  ASSERT_EQ(0, f.channel->FrameToRender(record));
  ASSERT_EQ(1u, texture.seen.size());
  EXPECT_EQ(kHookTypeTexture, texture.seen[0].type);
  EXPECT_EQ(320, texture.seen[0].width);
  EXPECT_EQ(nullptr, texture.seen[0].data);
  f.channel->DeliverFrameToRender();
  ASSERT_EQ(1u, f.renderer.textures.size());
  EXPECT_EQ(0x1234u, f.renderer.textures[0].nativeHandle);
  EXPECT_EQ(180, f.renderer.textures[0].height);
  // Taken once: the next pass has no texture to give.
  f.channel->DeliverFrameToRender();
  EXPECT_EQ(1u, f.renderer.textures.size());
}

// A hook held inside its call on the decoding thread, for each kind of
// picture the channel takes: its removal on another thread returns only
// once the held call ended (the call is marked as the slots are read), and
// the hook is not called again.
TEST(ViEChannelHooks, AHookRemovedWhileItRunsIsWaitedForAndNotCalledAgain) {
  class HeldHook : public DataHook {
   public:
    void OutputHookData(DataHookFrame&) override {
      // Counted before the latch opens, so the call is already in the count when the test learns
      // of it.
      ++calls;
      entered.Open();
      // The latch stays open after the test releases it, so a wrong later call would return and be
      // counted instead of hanging.
      release.Wait();
    }
    std::atomic<int> calls{0};
    engine_test_waits::Latch entered;
    engine_test_waits::Latch release;
  };
  enum class Kind { kRaw, kTexture, kPixelBuffer };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {"a decoded picture", Kind::kRaw},
      {"a texture", Kind::kTexture},
      {"a hardware picture", Kind::kPixelBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookFixture f;
    HeldHook hook;
    Nv12Picture nv12(64, 48, kRedY, kRedU, kRedV);
    ASSERT_NE(nullptr, nv12.buffer);
    VCMTextureFrameRecord texture;
    texture.width = 64;
    texture.height = 48;
    FillI420(f.frame, 64, 48, 100, 128, 128);
    auto picture = [&] {
      if (c.kind == Kind::kRaw) f.channel->FrameToRender(f.frame);
      if (c.kind == Kind::kTexture) f.channel->FrameToRender(texture);
      if (c.kind == Kind::kPixelBuffer) f.channel->FrameToRender(nv12.frame);
    };
    // A texture has its own hook slot; decoded and hardware pictures share the decoded-data one.
    auto remove = [&] {
      if (c.kind == Kind::kTexture) {
        f.channel->DeregisterDecodedGLESTextureHook();
      } else {
        f.channel->DeregisterDecodedDataHook();
      }
    };
    if (c.kind == Kind::kTexture) {
      f.channel->RegisterDecodedGLESTextureHook(&hook);
    } else {
      f.channel->RegisterDecodedDataHook(&hook);
    }
    std::thread decoding(picture);
    // The removal may start only once the hook is inside its call, or it would find nothing to
    // wait for.
    ASSERT_TRUE(hook.entered.Wait()) << "the hook was never called";
    std::atomic<bool> removed{false};
    std::thread remover([&] {
      remove();
      removed.store(true);
    });
    // Ends as soon as either thing happens: the removal returned, which is wrong at this point, or
    // one thread is counted as waiting to change a hook. No fixed sleep is needed to tell the two
    // apart.
    const bool waited = engine_test_waits::WaitUntil(
        [&] { return removed.load() || f.channel->HookSettersWaitingForTesting() == 1; });
    // Read before the hook is released, because afterwards the removal returns quite properly.
    const bool early = removed.load();
    hook.release.Open();
    remover.join();
    decoding.join();
    EXPECT_TRUE(waited && !early) << "the removal returned while the removed hook still ran";
    // Sent on the test's own thread after both joins, so a call to the removed hook would
    // certainly be in the count checked next.
    picture();
    EXPECT_EQ(hook.calls.load(), 1) << "a removed hook was called";
  }
}

class IdrObserver : public ViEDecoderIDRRequest {
 public:
  void DecoderIDRRequest() override { ++requests; }
  int requests = 0;
};

class FreezeObserver : public ViEDecoderFreeze {
 public:
  void DecoderFreeze(int32_t id, uint32_t gap) override { freezes.push_back({id, gap}); }
  std::vector<std::pair<int32_t, uint32_t>> freezes;
};

// Deregistration leaves later requests without a listener. Registering the same observer again
// must connect it anew, which takes the count from 1 to 2.
TEST(ViEChannelObservers, IdrRequestBridgeIsRebuiltAfterDeregistration) {
  HookFixture f;
  IdrObserver observer;
  ASSERT_EQ(0, f.channel->RegisterDecoderIDRReq(&observer));
  f.channel->ForceIdrRequest();
  EXPECT_EQ(1, observer.requests);
  EXPECT_EQ(0, f.channel->DeregisterDecoderIDRReq());
  f.channel->ForceIdrRequest();
  EXPECT_EQ(1, observer.requests);
  ASSERT_EQ(0, f.channel->RegisterDecoderIDRReq(&observer));
  f.channel->ForceIdrRequest();
  EXPECT_EQ(2, observer.requests);
}

// The key picture sets the time that the gap is measured from. The delta picture comes 300 ms
// later, so the observer hears of a 300 ms gap on channel 3.
TEST(ViEChannelObservers, FreezeObserverHearsGapsUntilDeregistered) {
  HookFixture f;
  f.UseDecoder();
  FreezeObserver observer;
  f.channel->RegisterDecoderFreeze(&observer);
  f.Feed(true);
  f.clock.AdvanceMs(300);
  f.Feed(false);
  ASSERT_EQ(1u, observer.freezes.size());
  EXPECT_EQ(3, observer.freezes[0].first);
  EXPECT_EQ(300u, observer.freezes[0].second);
  f.channel->DeregisterDecoderFreeze();
  // The same gap as before, so only the removal can explain the silence.
  f.clock.AdvanceMs(300);
  f.Feed(false);
  EXPECT_EQ(1u, observer.freezes.size());
}

class HardErrorObserver : public ViEHardDecodeErrorNotify {
 public:
  void HardDecodeErrorNotify() override { ++errors; }
  int errors = 0;
};

TEST(ViEChannelObservers, HardDecodeErrorsReachTheObserverUntilDeregistered) {
  HookFixture f;
  HardErrorObserver observer;
  // The implementation type is needed to call HardDecodeError directly, in place of a decoder that
  // fails.
  auto* module = static_cast<VideoCodingModuleImpl*>(f.channel->CodingModule());
  ASSERT_EQ(0, f.channel->RegisterHardDecodeErrorNotify(&observer));
  EXPECT_EQ(0, module->HardDecodeError(-12911));
  EXPECT_EQ(1, observer.errors);
  ASSERT_EQ(0, f.channel->DeregisterHardDecodeErrorNotify());
  // With no observer left the module answers -1, so the caller can tell that nobody was told.
  EXPECT_EQ(-1, module->HardDecodeError(-12911));
  EXPECT_EQ(1, observer.errors);
}

// The settings of a decoder that renders by itself: kept by the coding
// module until its decoder exists, then handed to it once; the channel
// keeps what it was given for reading back.
TEST(ViEChannelObservers, SelfRenderingDecoderSettingsReachTheDecoderOnce) {
  HookFixture f;
  // Only its address is used, as a handle to compare; nothing draws into it.
  int window = 0;
  // All settings are given before UseDecoder, so at this point there is no decoder that could take
  // them.
  EXPECT_EQ(0, f.channel->SetNativeWindow(&window, 1));
  EXPECT_EQ(0, f.channel->SetDisplayOrientation(90));
  EXPECT_EQ(0, f.channel->SetDisplayMode(2));
  EXPECT_EQ(0, f.channel->MirrorRenderStream(1, 0));
  EXPECT_EQ(0, f.channel->SetDevOrientation(1));
  EXPECT_EQ(0, f.channel->SetEnableSuperResolution(1, 3));
  const ViEChannelDisplaySettings kept = f.channel->DisplaySettings();
  EXPECT_EQ(&window, kept.window);
  EXPECT_EQ(1, kept.cropType);
  EXPECT_EQ(90, kept.orientation);
  EXPECT_EQ(2, kept.displayMode);
  EXPECT_EQ(1, kept.mirrorX);
  EXPECT_EQ(0, kept.mirrorY);
  EXPECT_EQ(1, kept.devOrientation);
  EXPECT_EQ(1, kept.superResolution);
  EXPECT_EQ(3, kept.superResolutionValue);
  f.UseDecoder();
  ASSERT_EQ(0, f.Feed(true));
  ASSERT_EQ(0, f.Feed(false));
  // Two pictures were fed but the window was handed over once, so the settings are not repeated
  // for each picture.
  ASSERT_EQ(1u, f.decoder.windows.size());
  EXPECT_EQ(&window, f.decoder.windows[0].window);
  EXPECT_EQ(1, f.decoder.windows[0].flag);
  EXPECT_EQ(1, f.decoder.hookB);
  EXPECT_EQ(1, f.decoder.hookC);
  EXPECT_EQ(1, f.decoder.hookD);
  EXPECT_EQ(-1, f.channel->GetSnapshot()) << "pictures are taken from the renderers";
  EXPECT_EQ(0, f.channel->SetScaleRate());
  EXPECT_EQ(0, f.channel->SetNativeWindow(nullptr, 0));
  EXPECT_EQ(nullptr, f.channel->DisplaySettings().window) << "a null window detaches it";
}

class DotRecorder : public TraceReportCallback {
 public:
  void OnOpsMsg(const char*, const char*) override {}
  void OnDotMsg(const char* id, const char* json) override {
    // Reports of other events arrive at the same callback and are left out, so the tests can rely
    // on the number of entries.
    if (std::string(id) == std::to_string(kOpsEventRecvBlack)) blackReports_.push_back(json);
  }
  // The black-state reports made so far (the trace queues them).
  const std::vector<std::string>& Black() {
    // Reports are queued when they are made, so they are delivered here first; reading the list
    // directly could miss the latest.
    EXPECT_TRUE(engine_test_waits::DeliverQueuedReports());
    return blackReports_;
  }

 private:
  std::vector<std::string> blackReports_;
};

// Black is reported when it begins and when it ends, not for each picture, and the report of the
// end carries how long it lasted.
TEST(ViEChannelDetection, BlackPicturesReportOnceAndTheEndCarriesThePhaseLength) {
  // The trace instance without its writer thread: other tests of this
  // program read the queued lines themselves.
  TraceImpl::Instance();
  SetOpsReportEnabled(true);
  DotRecorder dots;
  ASSERT_EQ(0, Trace::SetTraceReportCallback(&dots));
  {
    HookFixture f;
    f.channel->SetEnableVQA(1);
    // Forty-five black pictures must give a single report. The clock stands still meanwhile, so
    // the time in it is 0.
    for (int i = 0; i < 45; ++i) f.Picture(64, 48, 0, 128, 128);
    ASSERT_EQ(1u, dots.Black().size());
    const std::string& report = dots.Black()[0];
    EXPECT_NE(std::string::npos, report.find("\"blackstate\":1")) << report;
    EXPECT_NE(std::string::npos, report.find("\"time\":0")) << report;
    EXPECT_NE(std::string::npos, report.find("\"channelid\":3")) << report;
    // The next picture examined is the 61st: the black phase lasted 3 s.
    f.clock.AdvanceMs(3000);
    // Pictures 46 to 60 are bright, but none of them is examined, so the black state still stands
    // after them.
    for (int i = 45; i < 60; ++i) f.Picture(64, 48, 120, 128, 128);
    EXPECT_EQ(1u, dots.Black().size());
    f.Picture(64, 48, 120, 128, 128);
    ASSERT_EQ(2u, dots.Black().size());
    EXPECT_NE(std::string::npos, dots.Black()[1].find("\"blackstate\":0"));
    // The clock moved once, by 3000 ms, between the two reports, and that is the length reported.
    EXPECT_NE(std::string::npos, dots.Black()[1].find("\"time\":3000"));
  }
  // The recorder lives on this stack, so the trace must let go of it before the test returns. The
  // channel is gone by then, as its block has ended.
  Trace::SetTraceReportCallback(nullptr);
}

}  // namespace vie_channel_hooks_test
