// The codec database: send-codec validation and defaults, encoder reuse and
// replacement, the H.264 size limit, and the decoders per payload type with
// the hardware-to-software fallback (a contract fake of the hardware
// wrappers that can be made to fail, and the real wrappers over the
// platform's codec sessions).
#include "video_engine/video_coding/codec_database.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/codec/hw_compression_session.h"
#include "video_engine/video_coding/codecs/h264/h264_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_decoder.h"
#include "video_engine/video_coding/codecs/h264/h264_hard_encoder.h"
#include "video_engine/video_coding/codecs/h265/h265_hard_encoder.h"
#include "video_engine/video_coding/codecs/hard_codec_software_backend.h"
#include "video_engine/video_coding/hardware_codec_factory.h"
#include "video_engine/video_coding/picture_encoder.h"
#include "video_engine/video_coding/tests/fake_codecs.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_coding/timing.h"
#include "video_engine/video_coding/video_coding_errors.h"
#include "video_engine/video_coding/video_coding_module.h"

namespace codec_database_test {

using namespace oxe_engine;
using vcm_fakes::AtomicClock;
using vcm_fakes::FakeEncoder;
using vcm_fakes::HardwareFakes;

// Starts from list entry 0 and overrides what the tests depend on. maxBitrate is set to 0 so that
// registration has to fill it in. The helper returns a value, so it can only use EXPECT: if the
// lookup fails, that is reported but the codec is still returned and the calling test goes on.
VideoCodec SoftwareH264(uint16_t width, uint16_t height) {
  VideoCodec codec;
  EXPECT_EQ(0, VideoCodingModule::Codec(0, &codec));
  codec.width = width;
  codec.height = height;
  codec.startBitrate = 500;
  codec.maxBitrate = 0;
  codec.maxFramerate = 30;
  return codec;
}

// 640 x 360 x 30 is 6,912,000, so dividing by 1000 leaves no remainder, and the check says nothing
// about how other sizes are rounded.
TEST(CodecDataBaseTest, SendCodecValidationAndDefaultMaximumRate) {
  AtomicClock clock(1000);
  VCMCodecDataBase db(1, &clock);
  VideoCodec codec = SoftwareH264(640, 360);
  ASSERT_EQ(0, db.RegisterSendCodec(&codec, 1, 0));
  EXPECT_EQ(6912u, db.GetSendCodec().maxBitrate) << "640 x 360 x 30 / 1000";
  // One way to make a valid codec invalid. The lambdas capture nothing, so they convert to the
  // plain function pointer in spoil.
  struct Bad {
    const char* name;
    void (*spoil)(VideoCodec*);
    int32_t expected;
  };
  const Bad bad[] = {
      {"payload type 0", [](VideoCodec* c) { c->plType = 0; }, VCM_PARAMETER_ERROR},
      {"start rate above 1000000", [](VideoCodec* c) { c->startBitrate = 1000001; },
       VCM_PARAMETER_ERROR},
      {"unknown codec", [](VideoCodec* c) { c->codecType = kVideoCodecUnknown; },
       VCM_PARAMETER_ERROR},
  };
  for (const Bad& b : bad) {
    // Each row starts from a fresh valid codec, so a refusal can only come from the one field that
    // row spoils.
    VideoCodec spoilt = SoftwareH264(640, 360);
    b.spoil(&spoilt);
    EXPECT_EQ(b.expected, db.RegisterSendCodec(&spoilt, 1, 0)) << b.name;
  }
  // A missing codec gives a different code from a codec with a bad field, so callers can tell the
  // two apart.
  EXPECT_EQ(VCM_UNINITIALIZED, db.RegisterSendCodec(nullptr, 1, 0));
}

// Calls SetEncoder three times on one database: first use, a changed start rate, then a changed
// key interval. The rate change must return the same object; the key interval must cause a
// replacement.
TEST(CodecDataBaseTest, EncoderIsReusedOrRebuiltByWhatChanged) {
  AtomicClock clock(1000);
  FakeEncoder external;  // outlives the database that uses it
  VCMEncodedFrameCallback callback(1);
  VCMCodecDataBase db(1, &clock);
  // The external encoder stands in for a codec of any type here.
  db.RegisterExternalEncoder(&external, 99, 0);
  int32_t error = 0;
  VideoCodec codec = SoftwareH264(320, 180);
  // Must equal the payload type the external encoder was registered for, otherwise the fake would
  // not be the one initialised and counted below.
  codec.plType = 99;
  codec.codecType = kVideoCodecH264Alt;
  VCMGenericEncoder* first = db.SetEncoder(&codec, &callback, nullptr, nullptr, &error);
  ASSERT_NE(nullptr, first);
  codec.startBitrate = 900;
  EXPECT_EQ(first, db.SetEncoder(&codec, &callback, nullptr, nullptr, &error))
      << "a rate change keeps the encoder";
  codec.keyInterval = 7;
  // Created only now, so the line looked for below must come from the third call and not from the
  // two before it.
  vci_testing::TraceLines trace;
  VCMGenericEncoder* second = db.SetEncoder(&codec, &callback, nullptr, nullptr, &error);
  // The new pointer is not compared with the first one: a rebuilt object may be given the address
  // just freed, so the trace line serves as the evidence of the replacement.
  ASSERT_NE(nullptr, second);
  EXPECT_TRUE(trace.Saw("not same encoder")) << "type 3 compares its settings";
  // One for each SetEncoder call. The rate change counts too: it keeps the generic encoder but
  // configures the codec below it again.
  EXPECT_EQ(3, external.inits) << "every configuration initialises the encoder";
}

TEST(CodecDataBaseTest, StoredPictureDataTypeReplacesTheEncoder) {
  AtomicClock clock(1000);
  VCMEncodedFrameCallback callback(1);
  VCMCodecDataBase db(1, &clock);
  int32_t error = 0;
  VideoCodec codec = SoftwareH264(320, 180);
  ASSERT_EQ(0, db.RegisterSendCodec(&codec, 1, 0));
  ASSERT_NE(nullptr, db.SetEncoder(&codec, &callback, nullptr, nullptr, &error)) << error;
  // dynamic_cast gives null for another encoder class. Checking this first shows that the picture
  // encoder found below came from the changed data type.
  EXPECT_EQ(nullptr, dynamic_cast<PictureEncoder*>(db.CurrentEncoder()->Encoder()));
  codec.dataType = kVideoDataTypeStoredPicture;
  ASSERT_NE(nullptr, db.SetEncoder(&codec, &callback, nullptr, nullptr, &error));
  EXPECT_NE(nullptr, dynamic_cast<PictureEncoder*>(db.CurrentEncoder()->Encoder()));
}

// Registration accepts the large size, and the caller's own record comes back reduced. The sides
// are not scaled together: 3840 x 2160 at a width of 1920 would be 1080 high, but the expected
// height is the limit 1088.
TEST(CodecDataBaseTest, SoftwareH264SizeIsCappedAndTheCallerSeesIt) {
  AtomicClock clock(1000);
  VCMEncodedFrameCallback callback(1);
  VCMCodecDataBase db(1, &clock);
  VideoCodec codec = SoftwareH264(3840, 2160);
  // Limits above the picture size, so the codec's own maximum is not what cuts the picture down.
  // They are expected to be lowered together with the size.
  codec.codecSpecific.H264.usMaxWidth = 4096;
  codec.codecSpecific.H264.usMaxHeight = 2176;
  ASSERT_EQ(0, db.RegisterSendCodec(&codec, 1, 0));
  int32_t error = 0;
  ASSERT_NE(nullptr, db.SetEncoder(&codec, &callback, nullptr, nullptr, &error)) << error;
  EXPECT_EQ(1920, codec.width);
  EXPECT_EQ(1088, codec.height);
  EXPECT_EQ(1920, codec.codecSpecific.H264.usMaxWidth);
  EXPECT_EQ(1088, codec.codecSpecific.H264.usMaxHeight);
}

// Routes H.264 hardware creation to the fakes for as long as it lives. The factory is registered
// by address, so the scope has to outlive every database that may still create a codec through it.
struct HardwareFactoryScope {
  HardwareFactoryScope() {
    factory.createH264Decoder = &vcm_fakes::MakeHardwareFakeDecoder;
    factory.createH264Encoder = &vcm_fakes::MakeHardwareFakeEncoder;
    SetHardwareCodecFactory(&factory);
    // The counter is static and keeps its value from one test to the next.
    HardwareFakes::DecodersMade() = 0;
  }
  // The body runs before the member is destroyed, so the global pointer is cleared while the
  // factory still exists. Init failure is switched off so that later tests do not inherit it.
  ~HardwareFactoryScope() {
    SetHardwareCodecFactory(nullptr);
    HardwareFakes::FailInit() = false;
  }
  HardwareCodecFactory factory;
};

TEST(CodecDataBaseTest, FailingHardwareDecoderIsReplacedBySoftware) {
  HardwareFactoryScope scope;
  AtomicClock clock(1000);
  VCMDecodeTiming timing(1, 1, nullptr, &clock);
  VCMDecodedFrameCallback callback(&timing, 1, &clock);
  for (bool fail : {false, true}) {
    // A new database for each round, so the failing round cannot find the decoder that the working
    // round left behind.
    VCMCodecDataBase db(1, &clock);
    // Must be set before SetDecoder, which creates and starts the decoder.
    HardwareFakes::FailInit() = fail;
    HardwareFakes::DecodersMade() = 0;
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = kVideoCodecH264HardDecode;
    codec.plType = 122;
    codec.bHardware = 1;
    ASSERT_EQ(0, db.RegisterReceiveCodec(&codec, 1, 1));
    VCMGenericDecoder* decoder = db.SetDecoder(122, &callback, 0, nullptr);
    ASSERT_NE(nullptr, decoder);
    // One in both rounds: the hardware decoder is tried even when it is going to fail, and the
    // software replacement does not come from the counted maker.
    EXPECT_EQ(1, HardwareFakes::DecodersMade().load());
    const bool software = dynamic_cast<H264Decoder*>(decoder->Decoder()) != nullptr;
    EXPECT_EQ(fail, software) << (fail ? "a failing hardware decoder must be replaced"
                                       : "a working hardware decoder is kept");
    // The fallback also clears the flag in the registration, so the entry describes the decoder
    // that is really in use.
    EXPECT_EQ(fail ? 0 : 1, db.ReceiveItem(122)->settings.bHardware);
    EXPECT_EQ(decoder, db.SetDecoder(122, &callback, 0, nullptr))
        << "the current payload type keeps its decoder";
  }
}

// A working hardware decoder that the coding module gives up on: the
// software decoder takes its place once, and the registration keeps it.
// Software and external decoders are not switched.
TEST(CodecDataBaseTest, HardwareDecoderSwitchesToSoftwareOnce) {
  HardwareFactoryScope scope;
  AtomicClock clock(1000);
  VCMDecodeTiming timing(1, 1, nullptr, &clock);
  VCMDecodedFrameCallback callback(&timing, 1, &clock);
  // Created before the database, so the count near the end covers the three switch attempts made
  // on it.
  vci_testing::TraceLines trace;
  VCMCodecDataBase db(1, &clock);
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = kVideoCodecH264HardDecode;
  codec.plType = 122;
  codec.bHardware = 1;
  ASSERT_EQ(0, db.RegisterReceiveCodec(&codec, 1, 1));
  EXPECT_EQ(nullptr, db.SwitchToSoftwareDecoder(&callback, 0)) << "no decoder yet";
  VCMGenericDecoder* hardware = db.SetDecoder(122, &callback, 0, nullptr);
  ASSERT_NE(nullptr, hardware);
  EXPECT_TRUE(db.DecoderIsHardwareH264());
  // The hardware pointer is not used after this call, because the switch replaces the object it
  // refers to.
  VCMGenericDecoder* software = db.SwitchToSoftwareDecoder(&callback, 0);
  ASSERT_NE(nullptr, software);
  EXPECT_EQ(software, db.CurrentDecoder());
  EXPECT_NE(nullptr, dynamic_cast<H264Decoder*>(software->Decoder()));
  EXPECT_FALSE(db.DecoderIsHardwareH264());
  EXPECT_EQ(0, db.ReceiveItem(122)->settings.bHardware);
  EXPECT_EQ(kVideoCodecH264HardDecode, db.ReceiveCodecType()) << "the registered type stays";
  EXPECT_EQ(nullptr, db.SwitchToSoftwareDecoder(&callback, 0)) << "only once";
  EXPECT_EQ(software, db.CurrentDecoder());
  // Only the successful switch writes the line; the attempt without a decoder and the repeated
  // attempt leave no trace of it.
  EXPECT_EQ(1, trace.Count("now switch to software decoder"));
  EXPECT_EQ(1, HardwareFakes::DecodersMade().load());

  // An application's own decoder for the hardware type is not switched.
  vcm_fakes::FakeDecoder own;
  VCMCodecDataBase external(1, &clock);
  // The record still says hardware type and bHardware 1, so what rules out the switch is the
  // external decoder registered for this payload type.
  codec.plType = 123;
  ASSERT_EQ(0, external.RegisterReceiveCodec(&codec, 1, 1));
  ASSERT_EQ(0, external.RegisterExternalDecoder(&own, 123, 0));
  ASSERT_NE(nullptr, external.SetDecoder(123, &callback, 0, nullptr));
  EXPECT_FALSE(external.DecoderIsHardwareH264());
  EXPECT_EQ(nullptr, external.SwitchToSoftwareDecoder(&callback, 0));
}

// The platform's codec sessions are chosen per process: each case puts the
// stand-in back to "no hardware" when it ends.
struct PlatformCodecScope {
  // The reset comes first so that a backend chosen by an earlier case does not stay. For software
  // sessions the backend is installed before it is selected, and the selection is checked here so
  // that a failure shows up before the codecs are tried.
  explicit PlatformCodecScope(bool softwareSessions) {
    platform::codec::HwCodecReset();
    if (softwareSessions) {
      InstallHardCodecSoftwareBackend();
      EXPECT_EQ(platform::codec::kHwStatusOk,
                platform::codec::HwCodecSetBackend(platform::codec::kHwBackendSoftware));
    }
  }
  ~PlatformCodecScope() { platform::codec::HwCodecReset(); }
};

// Serves both encoder types: the H.264 settings are written for H.265 as well. 320 x 192 is a
// whole number of 16 x 16 blocks (20 x 12), so neither side needs padding or cropping.
VideoCodec HardwareSendCodec(int32_t codecType) {
  VideoCodec codec;
  ClearVideoCodec(&codec);
  codec.codecType = codecType;
  codec.plType = 122;
  codec.width = 320;
  codec.height = 192;
  codec.startBitrate = 400;
  codec.maxFramerate = 30;
  codec.codecSpecific.H264.eProfile = kH264ProfileHigh;
  codec.codecSpecific.H264.bCabac = 1;
  return codec;
}

// No codec factory is set here, so the database uses its own creators. Each runs once without
// platform sessions and once with the software-backed ones.
TEST(CodecDataBaseTest, BuiltInCreatorsMakeTheHardwareChannels) {
  AtomicClock clock(1000);
  VCMDecodeTiming timing(1, 1, nullptr, &clock);
  VCMDecodedFrameCallback decoded(&timing, 1, &clock);
  VCMEncodedFrameCallback sent(1);
  for (bool sessions : {false, true}) {
    PlatformCodecScope scope(sessions);
    // The encoders start a session in InitEncode: without one they are
    // not kept (the coding module then encodes H.264 in software).
    for (int32_t type : {kVideoCodecH264Hard, kVideoCodecH265Hard}) {
      VCMCodecDataBase db(1, &clock);
      VideoCodec codec = HardwareSendCodec(type);
      // Registration succeeds with and without sessions; a missing session only shows when
      // SetEncoder starts the encoder.
      ASSERT_EQ(0, db.RegisterSendCodec(&codec, 1, 1200));
      int32_t error = 0;
      VCMGenericEncoder* encoder = db.SetEncoder(&codec, &sent, nullptr, nullptr, &error);
      if (!sessions) {
        EXPECT_EQ(nullptr, encoder) << "type " << type << ": no platform session, no encoder";
        EXPECT_LT(error, 0);
        continue;
      }
      ASSERT_NE(nullptr, encoder) << "type " << type << " error " << error;
      const bool hardware =
          type == kVideoCodecH264Hard
              ? dynamic_cast<H264_Applehard_Encoder_Channel*>(encoder->Encoder()) != nullptr
              : dynamic_cast<H265_Applehard_Encoder_Channel*>(encoder->Encoder()) != nullptr;
      EXPECT_TRUE(hardware) << "type " << type << " must be the hardware wrapper";
    }
    // The decoder builds its session at the first key frame: it is made
    // and started either way.
    VCMCodecDataBase db(1, &clock);
    VideoCodec codec;
    ClearVideoCodec(&codec);
    codec.codecType = kVideoCodecH264HardDecode;
    codec.plType = 122;
    codec.bHardware = 1;
    ASSERT_EQ(0, db.RegisterReceiveCodec(&codec, 1, 1));
    VCMGenericDecoder* decoder = db.SetDecoder(122, &decoded, 0, nullptr);
    ASSERT_NE(nullptr, decoder);
    EXPECT_NE(nullptr, dynamic_cast<H264_Applehard_Decoder_Channel*>(decoder->Decoder()));
    // Stays 1 even without sessions: starting the decoder did not fail, so the software fallback
    // was not taken.
    EXPECT_EQ(1, db.ReceiveItem(122)->settings.bHardware);
    EXPECT_EQ(decoder, db.SetDecoder(77, &decoded, 0, nullptr))
        << "an unregistered payload type keeps the current decoder";
  }
}

}  // namespace codec_database_test
