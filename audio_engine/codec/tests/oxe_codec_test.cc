/*
 * Exercises the codec layer at two levels: the codec manager's lookup and parameter checks, and
 * the Opus glue called directly through its operation table. The manager tests share one
 * registered codec table, so their fixture clears and refills it around each test. The glue tests
 * take a descriptor filled by the glue's own defaults, change a field or two, pass it to a control
 * call and compare the result code. Handles are created first and configured by a control call
 * before frames are encoded, packed or decoded. Packed payloads are parsed back by libopus, and
 * decoded audio is judged by frequency and level, because the codec is lossy.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "audio_engine/codec/oxe_codec_defs.h"
#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/oxe_codec_opus.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"

namespace oxe_codec_test {
namespace {

using namespace oxe_engine;

// Builds the parameters of a mono call. The packet size is in samples, so 320 at 16000 Hz is 20
// ms. The bit rate may be given in bits per second or as an index from 0 to 9 into the rate list,
// which the parameter check resolves.
OXE_CodecInst Opus(int32_t rate, int32_t packetSize, int32_t bitRate, int32_t pt = 112) {
  OXE_CodecInst params;
  // Zeroing also sets the FEC flag, loss and complexity to 0, values the checks accept, so a test
  // that edits one field sees the result of that field alone.
  memset(&params, 0, sizeof(params));
  strcpy(params.cCodecName, "opus");
  params.iPayloadType = pt;
  params.iSampleFreq = rate;
  params.iChannels = 1;
  params.iRate = bitRate;
  params.iPacketSize = packetSize;
  return params;
}

// The table is static, so the pointer can be kept without being released and compared by address
// with the one a codec object carries.
const OXE_CodecOps* OpusOps() {
  void* table = nullptr;
  Get_OPUS_Addr(&table);
  return static_cast<const OXE_CodecOps*>(table);
}

class OxeCodecTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing before registering makes the expected count of 1 independent of what ran earlier in
    // the process.
    OXE_Codec_Mgr_Clear();
    ASSERT_EQ(OXE_Codec_Mgr_CallBackRegCodec(), 0);
  }
  void TearDown() override { OXE_Codec_Mgr_Clear(); }
};

TEST_F(OxeCodecTableTest, RegistersOpusOnceAndClears) {
  // Starting from -1 shows that the call really writes the count; the later 0 likewise has to
  // replace the 1 read before it.
  int32_t count = -1;
  ASSERT_EQ(OXE_Codec_GetCount(&count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(OXE_Codec_GetCount(nullptr), OXE_CODEC_ERR_NULL);
  OXE_Codec_Mgr_Clear();
  ASSERT_EQ(OXE_Codec_GetCount(&count), 0);
  EXPECT_EQ(count, 0);
  // These parameters would pass with Opus registered, so the error below can only come from the
  // name lookup in the emptied table.
  OXE_CodecInst params = Opus(16000, 320, 30000);
  EXPECT_EQ(OXE_Codec_CheckEncParams(&params), OXE_CODEC_ERR_NOT_FOUND);
}

// iSampleFreq is both input and output here: the caller asks for a rate and reads back the one
// chosen. A rate without a stream descriptor falls back to 16 kHz, so 8000 comes back as 16000
// with 320 samples, although the glue itself has 8 kHz defaults.
TEST_F(OxeCodecTableTest, CodecInfoFollowsTheRequestedRate) {
  struct Case {
    int32_t askedRate;
    int32_t rate, packetSize, bitRate;
  } cases[] = {
      {16000, 16000, 320, 30000},
      {24000, 24000, 480, 31000},
      {48000, 48000, 960, 64000},
      {8000, 16000, 320, 30000},   // no 8 kHz stream descriptor
      {0, 16000, 320, 30000},
  };
  for (const Case& c : cases) {
    OXE_CodecInst params;
    memset(&params, 0, sizeof(params));
    params.iSampleFreq = c.askedRate;
    // Neither 7 is an expected answer, so the 0 and -1 checked below must have been written by the
    // call.
    OXE_EncoderMode mode = {7, 7};
    ASSERT_EQ(OXE_Codec_GetCodecInfo(0, &params, &mode), 0);
    EXPECT_STREQ(params.cCodecName, "opus");
    EXPECT_EQ(params.iSampleFreq, c.rate) << "asked " << c.askedRate;
    EXPECT_EQ(params.iPacketSize, c.packetSize) << "asked " << c.askedRate;
    EXPECT_EQ(params.iRate, c.bitRate) << "asked " << c.askedRate;
    EXPECT_EQ(params.iPayloadType, 112);
    EXPECT_EQ(params.iChannels, 1);
    EXPECT_EQ(mode.iDtx, 0);
    EXPECT_EQ(mode.iMode2, -1) << "a stored 255 reads as -1";
  }
  OXE_CodecInst params;
  memset(&params, 0, sizeof(params));
  // With one codec registered, 0 is the only valid index. The null mode pointer does not turn
  // these two results into a null error.
  EXPECT_EQ(OXE_Codec_GetCodecInfo(1, &params, nullptr), OXE_CODEC_ERR_INVALID);
  EXPECT_EQ(OXE_Codec_GetCodecInfo(-1, &params, nullptr), OXE_CODEC_ERR_INVALID);
  EXPECT_EQ(OXE_Codec_GetCodecInfo(0, nullptr, nullptr), OXE_CODEC_ERR_NULL);
}

// Checks the parameter rules and the rewriting of iRate. A rate index is replaced by its list
// entry, so 3 at 16 kHz becomes 15000, while refused parameters keep iRate as given, so 10 stays
// 10.
TEST_F(OxeCodecTableTest, CheckEncParamsFollowsTheRules) {
  struct Case {
    const char* what;
    OXE_CodecInst params;
    int32_t result;
    int32_t rateAfter;
  };
  // Takes the parameters by value, so base stays unchanged for the next case. The lambdas capture
  // nothing, which lets them convert to a plain function pointer.
  auto with = [](OXE_CodecInst p, void (*edit)(OXE_CodecInst&)) {
    edit(p);
    return p;
  };
  const OXE_CodecInst base = Opus(16000, 320, 30000);
  // Packets must be one, two or three 20 ms frames: 320, 640 or 960 samples at 16 kHz. Both 0 and
  // -320 divide evenly by 320, so a remainder test alone would let them through. FEC and loss
  // accept 255 besides their normal ranges. The name filled with 'o' has no terminator, so the
  // lookup must not read beyond the array.
  const Case cases[] = {
      {"16 kHz 20 ms", base, 0, 30000},
      {"16 kHz 40 ms, rate index 3", Opus(16000, 640, 3), 0, 15000},
      {"16 kHz 60 ms, rate index 0", Opus(16000, 960, 0), 0, 7000},
      {"rate index 9 is the last rate", Opus(16000, 320, 9), 0, 30000},
      {"24 kHz 20/40/60 ms", Opus(24000, 1440, 22000), 0, 22000},
      {"48 kHz 40 ms", Opus(48000, 1920, 64000), 0, 64000},
      {"48 kHz 60 ms", Opus(48000, 2880, 32000), 0, 32000},
      {"32 kHz is not a stream rate", Opus(32000, 640, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"8 kHz is not a stream rate", Opus(8000, 160, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"30 ms packets", Opus(16000, 480, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"10 ms packets", Opus(16000, 160, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"empty packet", Opus(16000, 0, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"negative packet", Opus(16000, -320, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"80 ms packets", Opus(16000, 1280, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"rate not listed", Opus(16000, 320, 29000), OXE_CODEC_ERR_INVALID, 29000},
      {"index 10 is no index", Opus(16000, 320, 10), OXE_CODEC_ERR_INVALID, 10},
      {"48 kHz rate from the 16 kHz list", Opus(48000, 960, 30000), OXE_CODEC_ERR_INVALID, 30000},
      {"payload type 95", Opus(16000, 320, 30000, 95), OXE_CODEC_ERR_INVALID, 30000},
      {"payload type 96", Opus(16000, 320, 30000, 96), 0, 30000},
      {"payload type 127", Opus(16000, 320, 30000, 127), 0, 30000},
      {"payload type 128", Opus(16000, 320, 30000, 128), OXE_CODEC_ERR_INVALID, 30000},
      {"two channels", with(base, [](OXE_CodecInst& p) { p.iChannels = 2; }),
       OXE_CODEC_ERR_INVALID, 30000},
      {"FEC 1", with(base, [](OXE_CodecInst& p) { p.ucFecFlag = 1; }), 0, 30000},
      {"FEC 255", with(base, [](OXE_CodecInst& p) { p.ucFecFlag = 255; }), 0, 30000},
      {"FEC 2", with(base, [](OXE_CodecInst& p) { p.ucFecFlag = 2; }), OXE_CODEC_ERR_INVALID,
       30000},
      {"loss 100", with(base, [](OXE_CodecInst& p) { p.ucLossPerc = 100; }), 0, 30000},
      {"loss 255", with(base, [](OXE_CodecInst& p) { p.ucLossPerc = 255; }), 0, 30000},
      {"loss 101", with(base, [](OXE_CodecInst& p) { p.ucLossPerc = 101; }),
       OXE_CODEC_ERR_INVALID, 30000},
      {"name differs in case", with(base, [](OXE_CodecInst& p) { strcpy(p.cCodecName, "OPUS"); }),
       OXE_CODEC_ERR_NOT_FOUND, 30000},
      {"name without terminator",
       with(base, [](OXE_CodecInst& p) { memset(p.cCodecName, 'o', sizeof(p.cCodecName)); }),
       OXE_CODEC_ERR_NOT_FOUND, 30000},
  };
  for (const Case& c : cases) {
    // The check may rewrite iRate, so it works on a copy of the constant case.
    OXE_CodecInst params = c.params;
    EXPECT_EQ(OXE_Codec_CheckEncParams(&params), c.result) << c.what;
    EXPECT_EQ(params.iRate, c.rateAfter) << c.what;
  }
  // The 24 kHz row in the table tries only 1440 samples; this loop also covers 480 and 960, which
  // are 20 and 40 ms.
  for (int32_t packet : {480, 960, 1440}) {
    OXE_CodecInst params = Opus(24000, packet, 31000);
    EXPECT_EQ(OXE_Codec_CheckEncParams(&params), 0) << "24 kHz packet " << packet;
  }
  EXPECT_EQ(OXE_Codec_CheckEncParams(nullptr), OXE_CODEC_ERR_NULL);
}

TEST_F(OxeCodecTableTest, BuildDescriptorAppliesParametersAndMode) {
  OXE_CodecInst params = Opus(48000, 960, 41000);
  params.iComplexity = 2;
  params.ucFecFlag = 1;
  params.ucLossPerc = 20;
  // Both values differ from the defaults of 0 and 255, so finding them in the descriptor proves
  // that the mode was applied.
  OXE_EncoderMode mode = {1, 0};
  OXE_CodecDesc desc;
  ASSERT_EQ(OXE_Codec_BuildDescriptor(&params, &mode, &desc), 0);
  EXPECT_EQ(desc.usSampleFreq, 48000);
  EXPECT_EQ(desc.iEncFrameSize, 960);
  EXPECT_EQ(desc.iEncRate, 41000);
  EXPECT_EQ(desc.iComplexity, 2);
  EXPECT_EQ(desc.ucFec, 1);
  EXPECT_EQ(desc.ucLossPerc, 20);
  EXPECT_EQ(desc.ucDtx, 1);
  EXPECT_EQ(desc.ucMode2, 0);
  EXPECT_EQ(desc.iState, 2);

  // The same descriptor is reused on purpose: DTX 1 and mode 0 from the first build would still be
  // there if the function did not start again from the defaults.
  ASSERT_EQ(OXE_Codec_BuildDescriptor(&params, nullptr, &desc), 0);
  EXPECT_EQ(desc.ucDtx, 0) << "without a mode the defaults stay";
  EXPECT_EQ(desc.ucMode2, 255);

  OXE_EncoderMode reported = {};
  ASSERT_EQ(OXE_Codec_GetDescriptorParams(&params, &reported), 0);
  EXPECT_EQ(reported.iMode2, -1);
  EXPECT_EQ(params.iPacketSize, 960);

  // The lookup by name hands back an object that holds the operation table but no encoder or
  // decoder handle. The caller gives it back with OXE_Codec_FreeObject.
  OXE_CodecObject* object = nullptr;
  ASSERT_EQ(OXE_Codec_GetCodecOps("opus", &object), 0);
  EXPECT_EQ(object->pHandle, nullptr);
  EXPECT_EQ(object->pstOps, OpusOps());
  OXE_Codec_FreeObject(object);
  EXPECT_EQ(OXE_Codec_GetCodecOps("speex", &object), OXE_CODEC_ERR_NOT_FOUND);
  EXPECT_EQ(OXE_Codec_GetCodecOps(nullptr, &object), OXE_CODEC_ERR_NULL);
}

// ---- the Opus glue through its operation table ----

// A control case: the named edit of the 16 kHz defaults and the result the
// control must give for it.
struct DescCase {
  const char* what;
  // Runs on a fresh copy of the defaults, so an edit cannot leak into the next case. It must be a
  // lambda without captures to fit this pointer type.
  void (*edit)(OXE_CodecDesc&);
  int32_t result;
};

// Calls the glue without the codec manager, so nothing has to be registered. The fixture owns at
// most one encoder and one decoder, and releases whatever a test leaves in the two members.
class OxeOpusGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ops_ = OpusOps();
    ASSERT_NE(ops_, nullptr);
  }
  void TearDown() override {
    // Some tests create one handle or none, hence the null tests. A test that destroys a handle
    // itself must set the member to null, or it would be destroyed twice.
    if (encoder_ != nullptr) {
      ops_->pfnDestroyEncoder(encoder_);
    }
    if (decoder_ != nullptr) {
      ops_->pfnDestroyDecoder(decoder_);
    }
  }
  static OXE_CodecDesc Defaults(int32_t rate) {
    OXE_CodecDesc desc;
    memset(&desc, 0, sizeof(desc));
    // The rate selects which defaults are filled in, so it must be set after the zeroing and
    // before the call. The largest rate used, 48000, still fits in 16 bits.
    desc.usSampleFreq = static_cast<uint16_t>(rate);
    OpusOps()->pfnSetDefaults(&desc);
    desc.iApplication = OXE_OPUS_APP_VOIP;
    desc.iSignal = OXE_OPUS_SIGNAL_AUTO;
    return desc;
  }
  // An encoder and a decoder both running at `rate`.
  void OpenPair(int32_t rate) {
    // Overwrites both members, so an earlier pair must be destroyed before this is called again.
    // Creation takes no sample rate; the REINIT control below brings both handles to the wanted
    // one.
    ASSERT_EQ(ops_->pfnCreateEncoder(&encoder_), 0);
    ASSERT_EQ(ops_->pfnCreateDecoder(&decoder_), 0);
    OXE_CodecDesc desc = Defaults(rate);
    ASSERT_EQ(ops_->pfnEncoderControl(encoder_, OXE_CODEC_CTL_REINIT, &desc), 0);
    ASSERT_EQ(ops_->pfnDecoderControl(decoder_, OXE_CODEC_CTL_REINIT, &desc), 0);
  }
  // Encodes the next stretch of the sine and returns just the payload bytes. The source is passed
  // by reference, so one object feeds successive frames. The frame length must suit the encoder's
  // rate, for example 320 samples for 20 ms at 16 kHz.
  std::vector<uint8_t> EncodeOne(oxe_test::SineSource& sine, int32_t samples) {
    std::vector<int16_t> pcm(samples);
    sine.Fill(pcm.data(), samples);
    std::vector<uint8_t> out(OXE_OPUS_MAX_PAYLOAD);
    OXE_CodecEncArgs args = {pcm.data(), samples, out.data(), static_cast<int32_t>(out.size()), 0};
    // The ASSERT macros return without a value, so they cannot be used in a function that returns
    // a vector; EXPECT records the failure and goes on.
    EXPECT_EQ(ops_->pfnEncode(encoder_, &args), 0);
    // The buffer starts at the full payload limit. Cutting it to the written length lets callers
    // use size() as the frame length when packing or decoding.
    out.resize(args.iOutLen);
    return out;
  }

  const OXE_CodecOps* ops_ = nullptr;
  void* encoder_ = nullptr;
  void* decoder_ = nullptr;
};

TEST_F(OxeOpusGlueTest, TableShapeConstantAndVersion) {
  // These two slots of the table are empty, so code that walks or wraps the table must not call
  // through them.
  EXPECT_EQ(ops_->pfnUnpack, nullptr);
  EXPECT_EQ(ops_->pfnReserved, nullptr);
  int32_t value = 0;
  EXPECT_EQ(ops_->pfnGetConstant(0, &value), OXE_OPUS_ERR_CONSTANT);

  // The text is spelled out rather than taken from OXE_OPUS_VERSION_TEXT, so changing the macro
  // alone makes this test fail.
  const std::string text =
      "OPUS 1.5.2 2026-05-12 upgrade to 1.5.2, Time: 14:10:27,  Date:Jul  3 2026 LLVM131";
  // Exactly enough room for the text and its terminator. The 'x' filling means that the
  // terminating zero has to come from the call; one byte less is refused below.
  std::vector<char> buffer(text.size() + 1, 'x');
  ASSERT_EQ(ops_->pfnGetVersion(buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
  EXPECT_EQ(std::string(buffer.data()), text);
  EXPECT_EQ(ops_->pfnGetVersion(buffer.data(), static_cast<uint32_t>(text.size())),
            OXE_OPUS_ERR_VERSION_BUF)
      << "no room for the terminator";
  EXPECT_EQ(ops_->pfnGetVersion(nullptr, 128), OXE_OPUS_ERR_NULL_ARG);
}

// Each default frame is 20 ms, so 24000 Hz gives 480 samples, and the default bit rate is the last
// of the ten list entries. An unsupported rate such as 44100 takes the complete 16 kHz
// configuration, and its rate field is rewritten to 16000.
TEST_F(OxeOpusGlueTest, DefaultsPerRate) {
  struct Case {
    int32_t rate, frame, bitRate, firstRate;
  } cases[] = {{8000, 160, 12000, 6000},   {12000, 240, 15000, 6000}, {16000, 320, 30000, 7000},
               {24000, 480, 31000, 22000}, {48000, 960, 64000, 32000}, {44100, 320, 30000, 7000}};
  for (const Case& c : cases) {
    OXE_CodecDesc desc = Defaults(c.rate);
    int32_t expectedRate = c.rate == 44100 ? 16000 : c.rate;
    EXPECT_EQ(desc.usSampleFreq, expectedRate);
    EXPECT_EQ(desc.iState, 2);
    EXPECT_STREQ(desc.acCodecName, "opus");
    EXPECT_EQ(desc.ucDefaultPt, 112);
    EXPECT_EQ(desc.ucFrameSizeNum, 1);
    EXPECT_EQ(desc.piFrameSizes[0], c.frame);
    EXPECT_EQ(desc.ucRateNum, 10);
    EXPECT_EQ(desc.piRates[0], c.firstRate);
    EXPECT_EQ(desc.piRates[9], c.bitRate);
    EXPECT_EQ(desc.iEncRate, c.bitRate);
    EXPECT_EQ(desc.iDecRate, c.bitRate);
    EXPECT_EQ(desc.iDecFrameSize, c.frame);
    EXPECT_EQ(desc.ucMode2, 255);
  }
}

TEST_F(OxeOpusGlueTest, EncoderControlChecksInOrder) {
  ASSERT_EQ(ops_->pfnCreateEncoder(&encoder_), 0);
  // The glue is looser than the manager's check. A bit rate needs only to lie within the list's
  // range, 7000 to 30000 at 16 kHz, so 29000 passes here, and so do 10 ms frames; the manager
  // refuses both.
  const DescCase cases[] = {
      {"valid", [](OXE_CodecDesc&) {}, 0},
      {"32 kHz", [](OXE_CodecDesc& d) { d.usSampleFreq = 32000; }, OXE_OPUS_ERR_SAMPLE_RATE},
      {"bit rate below the list", [](OXE_CodecDesc& d) { d.iEncRate = 6999; }, OXE_OPUS_ERR_BIT_RATE},
      {"bit rate above the list", [](OXE_CodecDesc& d) { d.iEncRate = 30001; }, OXE_OPUS_ERR_BIT_RATE},
      {"bit rate between entries", [](OXE_CodecDesc& d) { d.iEncRate = 29000; }, 0},
      {"10 ms frames", [](OXE_CodecDesc& d) { d.iEncFrameSize = 160; }, 0},
      {"30 ms frames", [](OXE_CodecDesc& d) { d.iEncFrameSize = 480; }, OXE_OPUS_ERR_FRAME_SIZE},
      {"DTX 2", [](OXE_CodecDesc& d) { d.ucDtx = 2; }, OXE_OPUS_ERR_DTX},
      {"DTX 255", [](OXE_CodecDesc& d) { d.ucDtx = 255; }, 0},
      {"complexity 3", [](OXE_CodecDesc& d) { d.iComplexity = 3; }, OXE_OPUS_ERR_COMPLEXITY},
      {"FEC 2", [](OXE_CodecDesc& d) { d.ucFec = 2; }, OXE_OPUS_ERR_FEC},
      {"loss 101", [](OXE_CodecDesc& d) { d.ucLossPerc = 101; }, OXE_OPUS_ERR_LOSS},
      {"loss 255", [](OXE_CodecDesc& d) { d.ucLossPerc = 255; }, 0},
      {"three channels", [](OXE_CodecDesc& d) { d.iChannels = 3; }, OXE_OPUS_ERR_CHANNELS},
      {"two channels on a mono encoder", [](OXE_CodecDesc& d) { d.iChannels = 2; },
       OXE_OPUS_ERR_CHANNELS},
  };
  for (const DescCase& c : cases) {
    // SET and REINIT must apply the same checks. One encoder serves all the cases, so a refused
    // descriptor must also leave it able to accept a later valid one.
    for (int32_t command : {OXE_CODEC_CTL_SET, OXE_CODEC_CTL_REINIT}) {
      OXE_CodecDesc desc = Defaults(16000);
      c.edit(desc);
      EXPECT_EQ(ops_->pfnEncoderControl(encoder_, command, &desc), c.result)
          << c.what << ", command " << command;
    }
  }
  OXE_CodecDesc desc = Defaults(16000);
  EXPECT_EQ(ops_->pfnEncoderControl(encoder_, 3, &desc), OXE_OPUS_ERR_COMMAND);
  EXPECT_EQ(ops_->pfnEncoderControl(encoder_, -1, &desc), OXE_OPUS_ERR_COMMAND);
  EXPECT_EQ(ops_->pfnEncoderControl(nullptr, 1, &desc), OXE_OPUS_ERR_NULL_HANDLE);
  EXPECT_EQ(ops_->pfnEncoderControl(encoder_, 1, nullptr), OXE_OPUS_ERR_NULL_ARG);

  // The channel count is fixed at creation and the descriptor has to agree with it: two channels
  // are refused on the mono encoder above but accepted on this one.
  void* stereo = nullptr;
  ASSERT_EQ(ops_->pfnCreateEncoderCh(&stereo, 2), 0);
  desc.iChannels = 2;
  EXPECT_EQ(ops_->pfnEncoderControl(stereo, OXE_CODEC_CTL_REINIT, &desc), 0);
  // This handle is not a fixture member, so TearDown would not release it.
  EXPECT_EQ(ops_->pfnDestroyEncoder(stereo), 0);
  EXPECT_EQ(ops_->pfnCreateEncoderCh(&stereo, 3), OXE_OPUS_ERR_CHANNELS);
  EXPECT_EQ(ops_->pfnCreateDecoderCh(&stereo, 0), OXE_OPUS_ERR_CHANNELS);
}

// Reconfigures one encoder to three rates in turn and reads the settings back. Complexity is the
// glue's own level from 0 to 2, not the 0 to 10 scale of libopus, and the query must answer with
// the same level that was set.
TEST_F(OxeOpusGlueTest, QueryReportsWhatWasApplied) {
  ASSERT_EQ(ops_->pfnCreateEncoder(&encoder_), 0);
  struct Case {
    int32_t rate, bitRate, level;
    uint8_t dtx, fec, loss;
  } cases[] = {{16000, 20000, 0, 0, 0, 0},
               {24000, 25000, 1, 1, 1, 10},
               {48000, 48000, 2, 0, 1, 30}};
  for (const Case& c : cases) {
    OXE_CodecDesc desc = Defaults(c.rate);
    desc.iEncRate = c.bitRate;
    desc.iComplexity = c.level;
    desc.ucDtx = c.dtx;
    desc.ucFec = c.fec;
    desc.ucLossPerc = c.loss;
    ASSERT_EQ(ops_->pfnEncoderControl(encoder_, OXE_CODEC_CTL_REINIT, &desc), 0);
    OXE_CodecDesc query;
    // Cleared so that the non-zero values checked below can only come from the query.
    memset(&query, 0, sizeof(query));
    ASSERT_EQ(ops_->pfnEncoderControl(encoder_, OXE_CODEC_CTL_QUERY, &query), 0);
    EXPECT_EQ(query.iState, 0);
    EXPECT_EQ(query.usSampleFreq, c.rate);
    EXPECT_EQ(query.iEncRate, c.bitRate);
    EXPECT_EQ(query.iEncFrameSize, c.rate / 50) << "the frame size stays the rate's default";
    EXPECT_EQ(query.iComplexity, c.level);
    EXPECT_EQ(query.ucDtx, c.dtx);
    EXPECT_EQ(query.ucFec, c.fec);
    EXPECT_EQ(query.ucLossPerc, c.loss);
    EXPECT_EQ(query.iApplication, OXE_OPUS_APP_VOIP);
    EXPECT_EQ(query.iSignal, OXE_OPUS_SIGNAL_AUTO);
  }
  // 255 leaves the library's current setting in place.
  OXE_CodecDesc desc = Defaults(48000);
  desc.iEncRate = 48000;
  desc.ucFec = 1;
  desc.ucLossPerc = 30;
  ASSERT_EQ(ops_->pfnEncoderControl(encoder_, OXE_CODEC_CTL_SET, &desc), 0);
  // The first SET stored FEC 1 and loss 30. This second one passes 255 for both along with a new
  // bit rate; reading back 1, 30 and 35000 shows that the call took effect and skipped just the
  // two 255 fields.
  desc.ucFec = 255;
  desc.ucLossPerc = 255;
  desc.iEncRate = 35000;
  ASSERT_EQ(ops_->pfnEncoderControl(encoder_, OXE_CODEC_CTL_SET, &desc), 0);
  OXE_CodecDesc query;
  ASSERT_EQ(ops_->pfnEncoderControl(encoder_, OXE_CODEC_CTL_QUERY, &query), 0);
  EXPECT_EQ(query.ucFec, 1);
  EXPECT_EQ(query.ucLossPerc, 30);
  EXPECT_EQ(query.iEncRate, 35000);
}

TEST_F(OxeOpusGlueTest, EncodeArgumentChecks) {
  OpenPair(16000);
  // Sized for the longest case, 60 ms at 16 kHz, since the encoder reads as many samples as the
  // record states.
  int16_t pcm[960] = {};
  uint8_t out[OXE_OPUS_MAX_PAYLOAD];
  // Two different refusals appear here. A count of 200 gives the frame size error, while 240,
  // which is 20 ms at 12 kHz but 15 ms at 16 kHz, gets as far as the encoding error.
  struct Case {
    const char* what;
    OXE_CodecEncArgs args;
    int32_t result;
  } cases[] = {
      {"200 samples", {pcm, 200, out, sizeof(out), 0}, OXE_OPUS_ERR_FRAME_SIZE},
      {"null input", {nullptr, 320, out, sizeof(out), 0}, OXE_OPUS_ERR_NULL_INPUT},
      {"null output", {pcm, 320, nullptr, sizeof(out), 0}, OXE_OPUS_ERR_NULL_OUTPUT},
      {"no output room", {pcm, 320, out, 0, 0}, OXE_OPUS_ERR_NULL_OUTPUT},
      {"160 samples is 10 ms", {pcm, 160, out, sizeof(out), 0}, 0},
      {"960 samples is 60 ms", {pcm, 960, out, sizeof(out), 0}, 0},
      {"240 samples is no 16 kHz duration", {pcm, 240, out, sizeof(out), 0},
       OXE_OPUS_ERR_ENCODE},
  };
  // The reference is not const because the encoder writes the payload length into the record.
  for (Case& c : cases) {
    EXPECT_EQ(ops_->pfnEncode(encoder_, &c.args), c.result) << c.what;
  }
  OXE_CodecEncArgs args = {pcm, 320, out, sizeof(out), 0};
  EXPECT_EQ(ops_->pfnEncode(nullptr, &args), OXE_OPUS_ERR_NULL_HANDLE);
  EXPECT_EQ(ops_->pfnEncode(encoder_, nullptr), OXE_OPUS_ERR_NULL_ARG);
}

TEST_F(OxeOpusGlueTest, PackJoinsFramesTheLibraryCanSplit) {
  OpenPair(16000);
  oxe_test::SineSource sine(440.0, 16000);
  // Owns the encoded bytes. The lists built below hold only pointers and lengths, so these vectors
  // must stay unchanged while a list is in use.
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 3; ++i) {
    frames.push_back(EncodeOne(sine, 320));
  }
  for (int32_t count = 1; count <= 3; ++count) {
    OXE_CodecFrame list[3];
    for (int32_t i = 0; i < count; ++i) {
      list[i] = {frames[i].data(), static_cast<int32_t>(frames[i].size())};
    }
    uint8_t out[OXE_OPUS_MAX_PAYLOAD];
    int32_t length = 0;
    ASSERT_EQ(ops_->pfnPack(encoder_, list, count, out, sizeof(out), &length), 0);
    // libopus reads the joined payload back: it must report as many frames as were packed, each
    // still 320 samples long, rather than one merged frame.
    EXPECT_EQ(opus_packet_get_nb_frames(out, length), count);
    EXPECT_EQ(opus_packet_get_samples_per_frame(out, 16000), 320);
  }
  OXE_CodecFrame list[4] = {};
  for (int i = 0; i < 3; ++i) {
    list[i] = {frames[i].data(), static_cast<int32_t>(frames[i].size())};
  }
  // Fills the fourth entry with a valid frame, so the count of 4 is refused for exceeding the
  // limit of three and not for a bad entry.
  list[3] = list[0];
  uint8_t out[OXE_OPUS_MAX_PAYLOAD];
  int32_t length = 0;
  EXPECT_EQ(ops_->pfnPack(encoder_, list, 0, out, sizeof(out), &length), OXE_OPUS_ERR_FRAME_COUNT);
  EXPECT_EQ(ops_->pfnPack(encoder_, list, 4, out, sizeof(out), &length), OXE_OPUS_ERR_FRAME_COUNT);
  EXPECT_EQ(ops_->pfnPack(encoder_, nullptr, 1, out, sizeof(out), &length),
            OXE_OPUS_ERR_NULL_FRAMES);
  EXPECT_EQ(ops_->pfnPack(encoder_, list, 1, nullptr, sizeof(out), &length),
            OXE_OPUS_ERR_NULL_PACK_OUT);
  EXPECT_EQ(ops_->pfnPack(encoder_, list, 1, out, sizeof(out), nullptr), OXE_OPUS_ERR_NULL_LEN_OUT);
  EXPECT_EQ(ops_->pfnPack(nullptr, list, 1, out, sizeof(out), &length), OXE_OPUS_ERR_NULL_HANDLE);
  EXPECT_EQ(ops_->pfnPack(encoder_, list, 3, out, 4, &length), OXE_OPUS_ERR_PACK)
      << "output larger than the room is a pack failure";

  // Frames of different durations carry different configurations: refused.
  std::vector<uint8_t> shortFrame = EncodeOne(sine, 160);
  OXE_CodecFrame mixed[2] = {{frames[0].data(), static_cast<int32_t>(frames[0].size())},
                             {shortFrame.data(), static_cast<int32_t>(shortFrame.size())}};
  EXPECT_EQ(ops_->pfnPack(encoder_, mixed, 2, out, sizeof(out), &length), OXE_OPUS_ERR_PACK);
  uint8_t garbage[3] = {0xFF, 0xFF, 0xFF};
  // The pointer is valid and the length is 0, so this reaches the pack error rather than the null
  // frames error, whatever the bytes contain.
  OXE_CodecFrame bad[1] = {{garbage, 0}};
  EXPECT_EQ(ops_->pfnPack(encoder_, bad, 1, out, sizeof(out), &length), OXE_OPUS_ERR_PACK);
}

// Sends 50 frames of 20 ms, one second of sound, through encoder and decoder at each rate, then
// asks for concealment. The concealment calls must come after real packets, because the length
// they produce follows the last packet decoded.
TEST_F(OxeOpusGlueTest, DecodeRestoresTheSineAndConceals) {
  struct Case {
    int32_t rate;
    double frequency;
  } cases[] = {{16000, 440.0}, {24000, 1000.0}, {48000, 1500.0}};
  for (const Case& c : cases) {
    OpenPair(c.rate);
    oxe_test::SineSource sine(c.frequency, c.rate);
    std::vector<int16_t> decoded;
    // Room for 120 ms at 48 kHz, the longest duration an Opus packet can have: 48000 * 0.12 = 5760
    // samples.
    int16_t out[5760];
    for (int i = 0; i < 50; ++i) {
      std::vector<uint8_t> payload = EncodeOne(sine, c.rate / 50);
      OXE_CodecDecArgs args = {payload.data(), static_cast<int32_t>(payload.size()), 0, out, 5760, 0};
      ASSERT_EQ(ops_->pfnDecode(decoder_, &args), 0);
      ASSERT_EQ(args.iOutSamples, c.rate / 50);
      // Leaves out the first 200 ms, where codec delay and start-up would disturb the measurement.
      // The remaining 40 frames give 12800 samples at 16 kHz.
      if (i >= 10) {
        decoded.insert(decoded.end(), out, out + args.iOutSamples);
      }
    }
    EXPECT_NEAR(oxe_test::PeakFrequency(decoded, c.rate), c.frequency, 10.0) << c.rate;
    EXPECT_GT(oxe_test::Rms(decoded), 2000.0) << c.rate;

    // A null payload of length 0 with the third field set to 1 asks for concealment; normal
    // decoding passes 0 there.
    OXE_CodecDecArgs lost = {nullptr, 0, 1, out, 5760, 0};
    ASSERT_EQ(ops_->pfnDecode(decoder_, &lost), 0);
    EXPECT_EQ(lost.iOutSamples, c.rate / 50) << "concealment covers the last packet's duration";
    // Room for 10 ms only, 160 samples at 16 kHz, so the decoder must shorten the 20 ms it would
    // otherwise produce.
    OXE_CodecDecArgs small = {nullptr, 0, 1, out, c.rate / 100, 0};
    ASSERT_EQ(ops_->pfnDecode(decoder_, &small), 0) << "capacity limits the request";
    EXPECT_EQ(small.iOutSamples, c.rate / 100);
    // The smallest step libopus can conceal is 2.5 ms, which is 40 samples at 16 kHz and 120 at 48
    // kHz; 7 samples cannot hold one at any of these rates.
    OXE_CodecDecArgs tiny = {nullptr, 0, 1, out, 7, 0};
    EXPECT_EQ(ops_->pfnDecode(decoder_, &tiny), OXE_OPUS_ERR_FRAME_SIZE)
        << "no room for a whole concealment step is a refusal, not an overrun";
    ops_->pfnDestroyEncoder(encoder_);
    ops_->pfnDestroyDecoder(decoder_);
    // Cleared so that TearDown does not destroy these handles again if the next pass stops before
    // creating new ones.
    encoder_ = nullptr;
    decoder_ = nullptr;
  }
}

TEST_F(OxeOpusGlueTest, DecoderControlAndDecodeErrors) {
  ASSERT_EQ(ops_->pfnCreateDecoder(&decoder_), 0);
  // The decoder checks its own bit rate and frame size fields. 64000 is the 48 kHz default but
  // lies above the 16 kHz list, and 640 samples is refused although the manager accepts 40 ms
  // packets for encoding.
  const DescCase cases[] = {
      {"valid", [](OXE_CodecDesc&) {}, 0},
      {"44.1 kHz", [](OXE_CodecDesc& d) { d.usSampleFreq = 44100; }, OXE_OPUS_ERR_SAMPLE_RATE},
      {"decoder bit rate", [](OXE_CodecDesc& d) { d.iDecRate = 64000; }, OXE_OPUS_ERR_BIT_RATE},
      {"decoder frame size", [](OXE_CodecDesc& d) { d.iDecFrameSize = 640; }, OXE_OPUS_ERR_FRAME_SIZE},
      {"complexity", [](OXE_CodecDesc& d) { d.iComplexity = 5; }, OXE_OPUS_ERR_COMPLEXITY},
      {"FEC", [](OXE_CodecDesc& d) { d.ucFec = 3; }, OXE_OPUS_ERR_FEC},
      {"loss", [](OXE_CodecDesc& d) { d.ucLossPerc = 200; }, OXE_OPUS_ERR_LOSS},
      {"PLC mode 2", [](OXE_CodecDesc& d) { d.ucPlcMode = 2; }, OXE_OPUS_ERR_PLC_MODE},
      {"PLC mode 255", [](OXE_CodecDesc& d) { d.ucPlcMode = 255; }, 0},
      {"channels", [](OXE_CodecDesc& d) { d.iChannels = 0; }, OXE_OPUS_ERR_CHANNELS},
  };
  for (const DescCase& c : cases) {
    OXE_CodecDesc desc = Defaults(16000);
    c.edit(desc);
    EXPECT_EQ(ops_->pfnDecoderControl(decoder_, OXE_CODEC_CTL_REINIT, &desc), c.result) << c.what;
  }
  OXE_CodecDesc desc = Defaults(16000);
  EXPECT_EQ(ops_->pfnDecoderControl(decoder_, 3, &desc), OXE_OPUS_ERR_COMMAND);
  desc.iChannels = 2;
  EXPECT_EQ(ops_->pfnDecoderControl(decoder_, OXE_CODEC_CTL_REINIT, &desc), OXE_OPUS_ERR_CHANNELS)
      << "a mono decoder cannot become stereo";

  int16_t out[960];
  uint8_t garbage[2] = {0x03, 0x00};  // a code-3 packet without its frame count
  // Passes a length of 1, so the second array byte is not part of the packet. The low two bits of
  // 0x03 are both set, which announces a frame count byte that is then absent.
  OXE_CodecDecArgs args = {garbage, 1, 0, out, 960, 0};
  EXPECT_EQ(ops_->pfnDecode(decoder_, &args), OXE_OPUS_ERR_FRAME_SIZE);
  OXE_CodecDecArgs noOut = {garbage, 2, 0, nullptr, 960, 0};
  EXPECT_EQ(ops_->pfnDecode(decoder_, &noOut), OXE_OPUS_ERR_NULL_OUTPUT);
  EXPECT_EQ(ops_->pfnDecode(nullptr, &args), OXE_OPUS_ERR_NULL_HANDLE);
  EXPECT_EQ(ops_->pfnDecode(decoder_, nullptr), OXE_OPUS_ERR_NULL_ARG);
  // The malformed packet above was refused, so it does not count as a last packet to take a
  // duration from. The length falls back to 16000 / 50 = 320 samples, although there is room for
  // 960.
  OXE_CodecDecArgs conceal = {nullptr, 0, 1, out, 960, 0};
  ASSERT_EQ(ops_->pfnDecode(decoder_, &conceal), 0);
  EXPECT_EQ(conceal.iOutSamples, 320) << "before any packet: one 20 ms frame";
}

}  // namespace
}  // namespace oxe_codec_test
