// The screen-share settings: property table, configuration, capability
// lists and rate decisions, per-user view tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_util.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace ss_setting_test {

// Checks CSsSetting from its numbered property table up to the rate, codec and per-user view
// decisions built on it. Most tests build their own record on the stack, write through SetProp or
// a setter and read back through GetProp or a getter. The configuration items, custom CPU level,
// codec list source and probe cache live outside the record, so the fixture puts them back after
// each test. The CPU level has to be set before a record is built, because the local capability
// lists follow the level at construction. Two tests work on the process-wide instance instead, and
// the last one runs a reader thread against a writer.
uint32_t GetU32(CSsSetting& s, uint32_t id, uint32_t* value) {
  return s.GetProp(id, value, sizeof(*value));
}
// Passes the address of its own by-value parameter, which is valid just for the call. The length
// is 4 here; tests of other lengths call SetProp directly.
uint32_t SetU32(CSsSetting& s, uint32_t id, uint32_t value) { return s.SetProp(id, &value, sizeof(value)); }

class SsSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These items outlive a record, so a value left behind would leak into the next test:
    // SS_CFG_CLEAR_AND_SMOOTH at 1, for example, forces share strategy 2. The downsample item is
    // not in this list, and its test resets it itself.
    for (uint32_t item : {SS_CFG_CLEAR_AND_SMOOTH, SS_CFG_AUX_MAX_BWE, SS_CFG_ENCODER_SWITCH}) {
      WujSetGlobalInt32Cfg(item, 0);
    }
  }
  void TearDown() override {
    SetCustomCpuLevel(MC_CPU_LEVEL_NONE);
    SsSetCodecListSource(nullptr);
    // Removing the codec source is not enough, since an answer already taken from it stays cached
    // until the probes are marked stale.
    CSsUtil::InvalidateProbes();
    // Reuses SetUp to zero the items, so that a test outside this fixture also starts from them.
    SetUp();
  }
};

TEST_F(SsSettingTest, FreshRecordReadsItsDefaults) {
  CSsSetting s;
  uint32_t v = 0;
  struct Case {
    uint32_t id;
    uint32_t expected;
  };
  for (const Case c : {Case{AS_PROP_MAX_BITRATE, 1920}, Case{AS_PROP_FILTER_KEY_FRAME_REQ, 1},
                       Case{AS_PROP_INCREASE_FRAMERATE_CAP, 1}, Case{AS_PROP_DISPLAY_ANNOT_NAME_CAP, 1},
                       Case{AS_PROP_DYNAMIC_BG, 1}, Case{AS_PROP_CODEC_TYPE, 4}}) {
    // Reset for each property, because several defaults are 1 and a leftover from the previous
    // round could pass as a successful read.
    v = 0;
    EXPECT_EQ(GetU32(s, c.id, &v), SS_OK) << "property " << c.id;
    EXPECT_EQ(v, c.expected) << "property " << c.id;
  }
  // The mobile rate is a write-only property, so its default is read through the getter.
  EXPECT_EQ(s.GetMobileMaxFrameRate(), 30u);
  EXPECT_EQ(s.GetSvcLevel(), 3u);
  SsRenderSize size = {};
  EXPECT_EQ(s.GetProp(AS_PROP_ANDROID_RENDER_SIZE, &size, sizeof(size)), SS_OK);
  EXPECT_EQ(size.x, 1280);
  EXPECT_EQ(size.y, 800);
  int32_t max_res[2] = {};
  // The stored maximum is 2880 x 1620, while GetMaxShareResolution on a fresh record answers 3840
  // x 2160; the two are not interchangeable.
  s.GetStoredMaxShareResolution(&max_res[0], &max_res[1]);
  EXPECT_EQ(max_res[0], 2880);
  EXPECT_EQ(max_res[1], 1620);
}

TEST_F(SsSettingTest, IdsOutsideTheTableOrDirectionAreUnknown) {
  CSsSetting s;
  uint8_t buffer[48] = {};
  // Both directions for ids not in the table; one direction for ids that
  // are only read or only written.
  for (uint32_t id : {50u, 69u, 0u, 1000u}) {
    EXPECT_EQ(s.SetProp(id, buffer, 4), SS_PROP_ERR_UNKNOWN) << id;
    EXPECT_EQ(s.GetProp(id, buffer, 4), SS_PROP_ERR_UNKNOWN) << id;
  }
  // These ids can be read but not set; the next line has those that can be set but not read. A
  // valid id in the wrong direction gets the same code as an unknown one.
  for (uint32_t id : {10u, 35u, 37u, 66u}) EXPECT_EQ(s.SetProp(id, buffer, 4), SS_PROP_ERR_UNKNOWN) << id;
  for (uint32_t id : {40u, 41u, 65u, 67u, 68u}) EXPECT_EQ(s.GetProp(id, buffer, 4), SS_PROP_ERR_UNKNOWN) << id;
  uint32_t v = 0;
  // Spot check that the refused calls above left the record as it was.
  EXPECT_EQ(GetU32(s, AS_PROP_MAX_BITRATE, &v), SS_OK);
  EXPECT_EQ(v, 1920u);
}

// Every 4-byte property that reads back: a value round-trips, a wrong length
// or a null pointer answers the property's own code and keeps the value.
TEST_F(SsSettingTest, FourByteProperiesRoundTripAndRejectBadLengths) {
  // Set and get have separate codes because a property may answer differently in each direction:
  // AS_PROP_DATA_RENDERING gives SS_ERR_NULL_ARG on a bad set and SS_PROP_ERR_INVALID on a bad
  // get.
  struct Case {
    uint32_t id;
    uint32_t set_code;
    uint32_t get_code;
  };
  const Case cases[] = {
      {AS_PROP_MAX_BITRATE, SS_PROP_ERR_INVALID, SS_PROP_ERR_INVALID},
      {AS_PROP_CAPTURE_TYPE, SS_PROP_ERR_INVALID, SS_PROP_ERR_INVALID},
      {AS_PROP_CUSTOM_VERSION, SS_PROP_ERR_INVALID, SS_PROP_ERR_INVALID},
      {AS_PROP_DATA_RENDERING, SS_ERR_NULL_ARG, SS_PROP_ERR_INVALID},
      {AS_PROP_VIEW_UPDATE_METHOD, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_EXTERNAL_CAMERA_TYPE, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_KORVIX_RENDER_METHOD, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_KORVIX_SURFACE_VIEW_HANDLE, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_SCREEN_SHARE_METHOD, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_CONTENT_AUTO_DETECT, SS_ERR_NULL_ARG, SS_PROP_ERR_INVALID},
      {AS_PROP_FILTER_KEY_FRAME_REQ, SS_ERR_NULL_ARG, SS_PROP_ERR_INVALID},
      {AS_PROP_ANNOT_FOLLOW_PPT_CAP, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_EXTERNAL_CAMERA_ID, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_INCREASE_FRAMERATE_CAP, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_DISPLAY_ANNOT_NAME_CAP, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
      {AS_PROP_PAUSE_ANNOT_CURSOR_CAPTURE, SS_ERR_NULL_ARG, SS_ERR_NULL_ARG},
  };
  CSsSetting s;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(SetU32(s, c.id, 7), SS_OK);
    // Holds 9 rather than 7, so a wrongly accepted 8-byte write would show in the read at the end
    // of the round.
    const uint64_t wide = 9;
    EXPECT_EQ(s.SetProp(c.id, &wide, sizeof(wide)), c.set_code);
    EXPECT_EQ(s.SetProp(c.id, nullptr, 4), c.set_code);
    uint64_t big = 0;
    EXPECT_EQ(s.GetProp(c.id, &big, sizeof(big)), c.get_code);
    EXPECT_EQ(big, 0u) << "a rejected read wrote the buffer";
    uint32_t v = 0;
    EXPECT_EQ(GetU32(s, c.id, &v), SS_OK);
    EXPECT_EQ(v, 7u);
  }
  // Write-only properties store into what their readers use.
  EXPECT_EQ(SetU32(s, AS_PROP_MOBILE_MAX_FRAMERATE, 0), SS_OK);
  // A rate of 0 is accepted when set, but the getter answers at least 1.
  EXPECT_EQ(s.GetMobileMaxFrameRate(), 1u);
  EXPECT_EQ(s.SetProp(AS_PROP_MOBILE_MAX_FRAMERATE, nullptr, 4), SS_ERR_NULL_ARG);
  for (uint32_t id : {AS_PROP_INITIAL_FRAMERATE, AS_PROP_RENDER_FRAME_MODE, AS_PROP_CONF_RUNNING_MODE}) {
    EXPECT_EQ(SetU32(s, id, 12), SS_OK);
    // The buffer is large enough, so the refusal is due to the length of 2 alone. The getters
    // below confirm that 12 was kept.
    EXPECT_EQ(s.SetProp(id, &id, 2), SS_ERR_NULL_ARG);
  }
  EXPECT_EQ(s.GetInitialFrameRate(), 12u);
  EXPECT_EQ(s.GetShareRenderFrameMode(), 12u);
  EXPECT_EQ(s.GetConfRunningMode(), 12u);
}

TEST_F(SsSettingTest, OddPropertiesKeepTheirQuirks) {
  CSsSetting s;
  // 38: any set is accepted and ignored.
  EXPECT_EQ(s.SetProp(AS_PROP_DYNAMIC_BG, nullptr, 0), SS_OK);
  uint32_t zero = 0;
  EXPECT_EQ(s.SetProp(AS_PROP_DYNAMIC_BG, &zero, 4), SS_OK);
  uint32_t v = 0;
  EXPECT_EQ(GetU32(s, AS_PROP_DYNAMIC_BG, &v), SS_OK);
  EXPECT_EQ(v, 1u);
  // 32: result 0 whatever the length; written only with length 4.
  uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  // The read reports success for a wrong length, whereas a set of the same property with a wrong
  // length is refused.
  EXPECT_EQ(s.GetProp(AS_PROP_CODEC_TYPE, buffer, 3), SS_OK);
  // The untouched 0xAA at both ends of the 3-byte range is what shows that nothing was written, as
  // the result code does not tell.
  EXPECT_EQ(buffer[0], 0xAA);
  EXPECT_EQ(buffer[2], 0xAA);
  // 9: zero is read back but does not clear the capture type.
  EXPECT_EQ(SetU32(s, AS_PROP_CAPTURE_TYPE, 5), SS_OK);
  EXPECT_EQ(SetU32(s, AS_PROP_CAPTURE_TYPE, 0), SS_OK);
  // From here the getter and the property disagree: GetCaptureType keeps the last non-zero value,
  // 5, while the property reads back 0.
  EXPECT_EQ(s.GetCaptureType(), 5u);
  EXPECT_EQ(GetU32(s, AS_PROP_CAPTURE_TYPE, &v), SS_OK);
  EXPECT_EQ(v, 0u);
  // 26 and 33 answer 1202 for a wrong length; 35 hands out a zero block.
  SsRenderSize size = {640, 480};
  EXPECT_EQ(s.SetProp(AS_PROP_ANDROID_RENDER_SIZE, &size, 4), SS_ERR_NULL_ARG);
  EXPECT_EQ(s.SetProp(AS_PROP_ANDROID_RENDER_SIZE, &size, sizeof(size)), SS_OK);
  SsRenderSize read = {};
  s.GetAndroidRenderSize(&read);
  EXPECT_EQ(read.x, 640);
  SsDataCapInfo cap = {};
  EXPECT_EQ(s.SetProp(AS_PROP_MAX_DATA_CAP_INFO, &cap, 20), SS_ERR_NULL_ARG);
  EXPECT_EQ(s.GetProp(AS_PROP_MAX_DATA_CAP_INFO, &cap, 20), SS_ERR_NULL_ARG);
  uint8_t block[48];
  // Filled with 0xFF so that the zeros checked below can come from the read alone.
  memset(block, 0xFF, sizeof(block));
  EXPECT_EQ(s.GetProp(AS_PROP_CODEC_PROP_INFO, block, 47), SS_PROP_ERR_INVALID);
  EXPECT_EQ(s.GetProp(AS_PROP_CODEC_PROP_INFO, block, 48), SS_OK);
  for (uint8_t b : block) EXPECT_EQ(b, 0);
}

// 32: the application picks the codec the sharer starts from, one of the
// two software encoders; anything else is refused and changes nothing.
TEST_F(SsSettingTest, CodecTypeTakesOnlyTheSoftwareEncoders) {
  CSsSetting s;
  uint32_t v = 0;
  EXPECT_EQ(SetU32(s, AS_PROP_CODEC_TYPE, SS_CODEC_H264_SOFT), SS_OK);
  EXPECT_EQ(GetU32(s, AS_PROP_CODEC_TYPE, &v), SS_OK);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(s.GetCodecType(), 2u);
  // 1, 3 and 5 surround the two accepted values 2 and 4; 0 and the largest 32-bit number cover the
  // ends.
  for (uint32_t refused : {0u, 1u, 3u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(SetU32(s, AS_PROP_CODEC_TYPE, refused), SS_PROP_ERR_INVALID) << refused;
  }
  // Carries an accepted value in an 8-byte variable, so the refusal comes from the length and not
  // from the value.
  uint64_t wide = SS_CODEC_H265_SCC;
  EXPECT_EQ(s.SetProp(AS_PROP_CODEC_TYPE, &wide, sizeof(wide)), SS_PROP_ERR_INVALID);
  EXPECT_EQ(s.SetProp(AS_PROP_CODEC_TYPE, nullptr, 4), SS_PROP_ERR_INVALID);
  EXPECT_EQ(s.GetCodecType(), 2u) << "a refused value keeps the choice";
  EXPECT_EQ(SetU32(s, AS_PROP_CODEC_TYPE, SS_CODEC_H265_SCC), SS_OK);
  EXPECT_EQ(s.GetCodecType(), 4u);
}

TEST_F(SsSettingTest, RemotePpiDefaultsTo96AndRejectsNull) {
  CSsSetting s;
  // A stored PPI of 0 is accepted but reads back as the default, just as for a user with no entry.
  SsUserPpi ppi = {26, 0, {}};
  EXPECT_EQ(s.SetProp(AS_PROP_REMOTE_PPI, &ppi, sizeof(ppi)), SS_OK);
  // The user field selects the entry and ppi is the output. It starts at 1 so that the default
  // cannot be a leftover.
  SsUserPpi read = {26, 1, {}};
  EXPECT_EQ(s.GetProp(AS_PROP_REMOTE_PPI, &read, sizeof(read)), SS_OK);
  EXPECT_EQ(read.ppi, SS_DEFAULT_PPI);
  ppi.ppi = 144;
  EXPECT_EQ(s.SetProp(AS_PROP_REMOTE_PPI, &ppi, 16), SS_OK);
  EXPECT_EQ(s.GetProp(AS_PROP_REMOTE_PPI, &read, sizeof(read)), SS_OK);
  EXPECT_EQ(read.ppi, 144u);
  // User 27 was not set, so the 144 stored for user 26 must not show through; the 5 is overwritten
  // by the default.
  SsUserPpi other = {27, 5, {}};
  EXPECT_EQ(s.GetProp(AS_PROP_REMOTE_PPI, &other, sizeof(other)), SS_OK);
  EXPECT_EQ(other.ppi, SS_DEFAULT_PPI);
  // A null pointer with the right length gives SS_ERR_MISSING, while a wrong length gives
  // SS_PROP_ERR_INVALID.
  EXPECT_EQ(s.SetProp(AS_PROP_REMOTE_PPI, nullptr, 16), SS_ERR_MISSING);
  EXPECT_EQ(s.GetProp(AS_PROP_REMOTE_PPI, &other, 8), SS_PROP_ERR_INVALID);
}

// The application hands every property a buffer and its length: whatever
// the length, nothing is read or written outside the buffer (each one is a
// heap block of exactly that size, so the sanitizer sees a byte past it),
// and a record property takes only a whole record.
TEST_F(SsSettingTest, EveryPropertyStaysInsideTheBufferItIsGiven) {
  CSsSetting s;
  // Covers ids on both sides of the table's ends, among them 0, 50 and 69, which are unknown.
  // Lengths run up to 48, the size AS_PROP_CODEC_PROP_INFO takes.
  for (uint32_t id = 0; id < 70; ++id) {
    for (uint32_t length = 0; length <= 48; ++length) {
      // A vector of exactly this length puts the end of the heap block right behind the last byte
      // the property may touch. The results are ignored, as memory access is what is being
      // checked.
      std::vector<uint8_t> set_buffer(length, 0x01);
      std::vector<uint8_t> get_buffer(length, 0xA5);
      (void)s.SetProp(id, length != 0 ? set_buffer.data() : nullptr, length);
      (void)s.GetProp(id, length != 0 ? get_buffer.data() : nullptr, length);
    }
  }
  SsUserPpi ppi = {26, 144, {}};
  // 15 is one byte short of the 16 that are accepted as a record.
  for (uint32_t short_length : {0u, 8u, 12u, 15u}) {
    EXPECT_EQ(s.SetProp(AS_PROP_REMOTE_PPI, &ppi, short_length), SS_PROP_ERR_INVALID)
        << "a remote PPI of " << short_length << " bytes is not a record";
  }
}

TEST_F(SsSettingTest, ColoursGoByRegionType) {
  CSsSetting s;
  const SsColorInfo shadow = {0, 3, 0x112233};
  const SsColorInfo clip = {1, 4, 0x445566};
  // Region types 0 and 1 each have a place of their own. Type 2 has none, yet setting it still
  // answers SS_OK.
  const SsColorInfo other = {2, 5, 0x778899};
  EXPECT_EQ(s.SetProp(AS_PROP_SHADOW_COLOR, &shadow, sizeof(shadow)), SS_OK);
  EXPECT_EQ(s.SetProp(AS_PROP_SHADOW_COLOR, &clip, sizeof(clip)), SS_OK);
  EXPECT_EQ(s.SetProp(AS_PROP_SHADOW_COLOR, &other, sizeof(other)), SS_OK);
  EXPECT_EQ(s.SetProp(AS_PROP_SHADOW_COLOR, &other, 8), SS_PROP_ERR_INVALID);
  for (const SsColorInfo& want : {shadow, clip}) {
    // The region type goes in as the selector, with the other two fields zeroed so that the read
    // has to fill them.
    SsColorInfo read = {want.dwRgnType, 0, 0};
    EXPECT_EQ(s.GetProp(AS_PROP_SHADOW_COLOR, &read, sizeof(read)), SS_OK);
    EXPECT_EQ(read.dwBrushType, want.dwBrushType);
    EXPECT_EQ(read.dwClrref, want.dwClrref);
  }
  // The nines stay in place: for an unknown region type the read succeeds and leaves the buffer
  // alone.
  SsColorInfo read = {2, 9, 9};
  EXPECT_EQ(s.GetProp(AS_PROP_SHADOW_COLOR, &read, sizeof(read)), SS_OK);
  EXPECT_EQ(read.dwBrushType, 9u) << "region type 2 copies nothing";
}

// The store reports a change by item only; the settings act on a 4-byte
// value of item 154 and nothing else.
TEST_F(SsSettingTest, DownsampleItemFollowsOnlyFourByteChanges) {
  // Uses the shared instance, because changes in the store are delivered to that one and not to a
  // record on the stack.
  CSsSetting* s = CSsSetting::GetInstance();
  ASSERT_TRUE(CSsSetting::HasInstance());
  WujSetGlobalInt32Cfg(SS_CFG_SMOOTH_DOWNSAMPLE, 1);
  EXPECT_EQ(s->GetSmoothnessSdkDownsample(), 1u);
  // Zero would turn the setting off if it were accepted, so the 1 that remains shows that the
  // 2-byte change was ignored.
  const uint16_t two_bytes = 0;
  WujSetGlobalCfg(SS_CFG_SMOOTH_DOWNSAMPLE, &two_bytes, sizeof(two_bytes));
  EXPECT_EQ(s->GetSmoothnessSdkDownsample(), 1u);
  const uint64_t eight_bytes = 0;
  WujSetGlobalCfg(SS_CFG_SMOOTH_DOWNSAMPLE, &eight_bytes, sizeof(eight_bytes));
  EXPECT_EQ(s->GetSmoothnessSdkDownsample(), 1u);
  const uint32_t zero = 0;
  // The next two calls each get one thing wrong, first the item and then the length. The third
  // call has both right and changes the value.
  SsSettingCfgChanged(153, &zero, 4);
  SsSettingCfgChanged(SS_CFG_SMOOTH_DOWNSAMPLE, &zero, 2);
  EXPECT_EQ(s->GetSmoothnessSdkDownsample(), 1u);
  SsSettingCfgChanged(SS_CFG_SMOOTH_DOWNSAMPLE, &zero, 4);
  EXPECT_EQ(s->GetSmoothnessSdkDownsample(), 0u);
  // Returns the item and the shared instance to 0, since later tests in this process see the same
  // ones.
  WujSetGlobalInt32Cfg(SS_CFG_SMOOTH_DOWNSAMPLE, 0);
}

// The instance is process-wide, so its creation is watched in a fresh one.
TEST(SsSettingInstanceTest, AFourByteChangeCreatesTheInstance) {
  // The threadsafe style runs the test binary again for the child, so the child starts without an
  // instance that earlier tests may have created here.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which step failed: 2 if the 2-byte change already created the instance, 3
  // if the 4-byte change did not, 4 if the instance exists but did not take the value, and 0 for
  // success.
  EXPECT_EXIT(
      {
        const uint32_t one = 1;
        SsSettingCfgChanged(SS_CFG_SMOOTH_DOWNSAMPLE, &one, 2);
        if (CSsSetting::HasInstance()) std::_Exit(2);
        SsSettingCfgChanged(SS_CFG_SMOOTH_DOWNSAMPLE, &one, 4);
        if (!CSsSetting::HasInstance()) std::_Exit(3);
        std::_Exit(CSsSetting::GetInstance()->GetSmoothnessSdkDownsample() == 1 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------------------
// Rate decisions.

TEST_F(SsSettingTest, MaxFrameRateByCpuLevelAndSize) {
  struct Case {
    int32_t level;
    uint32_t type, w, h;
    bool nego, scale;
    uint32_t expected;
  };
  // For ordinary sizes at levels 11 to 13 with negotiation, the results match 30 x 1920 x 1080
  // divided by the picture's pixels, rounded and held to 30: 2560 x 1440 gives 16.875, so 17; 3840
  // x 2160 gives 7.5, so 8; 1280 x 720 gives 67.5, so 30. A zero side gives 3. The product 65536 x
  // 65536 does not fit in 32 bits and is expected to give 8.
  const Case cases[] = {
      {12, 3, 0, 1080, true, false, 3},      {12, 3, 1920, 0, true, false, 3},
      {10, 3, 3840, 2160, true, false, 1},   {10, 2, 1920, 1080, true, false, 3},
      {10, 2, 1920, 1080, true, true, 1},    {11, 3, 3840, 2160, false, false, 2},
      {11, 3, 1920, 1080, false, false, 5},  {11, 3, 1920, 1080, true, false, 30},
      {11, 3, 3840, 2160, true, false, 8},   {12, 3, 3840, 2160, true, false, 8},
      {12, 3, 2560, 1440, true, false, 17},  {12, 3, 1280, 720, true, false, 30},
      {13, 4, 3840, 2160, true, false, 8},   {12, 3, 65536, 65536, true, false, 8},
  };
  for (const Case& c : cases) {
    // Set before the record is built, and a new record is built for each row, so that no row works
    // with the level of the one before.
    SetCustomCpuLevel(c.level);
    CSsSetting s;
    EXPECT_EQ(s.GetMaxFrameRate(c.type, c.w, c.h, c.nego, c.scale), c.expected)
        << "level " << c.level << " type " << c.type << " " << c.w << "x" << c.h << " nego " << c.nego;
  }
}

TEST_F(SsSettingTest, LocalListsFollowTheCpuLevelAtConstruction) {
  struct Case {
    int32_t level;
    uint32_t enc_h265, enc_h264, dec_h265, dec_h264;
  };
  // The numbers are frame rates. Each appears in the lists multiplied by the codec's frame size,
  // as checked below.
  for (const Case c : {Case{10, 1, 3, 15, 20}, Case{12, 8, 30, 30, 30}}) {
    SetCustomCpuLevel(c.level);
    CSsSetting s;
    SsCodecCapability enc[4], dec[4];
    SsEncodersInfo enc_info = {};
    SsDecodersInfo dec_info = {};
    ASSERT_EQ(s.CopyEncoderInfoLocal(&enc_info, enc, 4), SS_OK);
    ASSERT_EQ(s.CopyDecoderInfoLocal(&dec_info, dec, 4), SS_OK);
    ASSERT_EQ(enc_info.ucInfoCount, 4);
    ASSERT_EQ(dec_info.ucInfoCount, 4);
    EXPECT_EQ(dec_info.wSize, 32);
    EXPECT_EQ(dec_info.wMaxBitRate, 1920);
    EXPECT_EQ(dec_info.ucEncrypt, 1);
    // Looks at bit 0 alone and leaves the other bits of the field open.
    EXPECT_EQ(dec_info.ucKeyReq & 1, 1);
    // Both lists have the same fixed order of types. The index checks below rely on it: entry 0 is
    // type 3, entry 2 is type 1 and entry 3 is type 2.
    const uint32_t types[4] = {3, 4, 1, 2};
    const uint8_t pts[4] = {124, 125, 109, 107};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(enc[i].eType, types[i]);
      EXPECT_EQ(dec[i].ucPT, pts[i]);
      EXPECT_EQ(dec[i].wSize, 24);
    }
    // At level 12 the H.265 rate is 8, so the entry holds 8 x 8355840 = 66846720. The H.264 entry
    // below holds 30 x 8100 = 243000.
    EXPECT_EQ(enc[0].dwMMBPS, c.enc_h265 * 8355840u) << "level " << c.level;
    EXPECT_EQ(enc[3].dwMMBPS, c.enc_h264 * 8100u) << "level " << c.level;
    EXPECT_EQ(dec[0].dwMMBPS, c.dec_h265 * 8355840u) << "level " << c.level;
    EXPECT_EQ(dec[2].dwMMBPS, c.dec_h264 * 8100u) << "level " << c.level;
    // The list has four entries, but the room for one limits both what is copied and the count
    // reported.
    SsCodecCapability one[1];
    ASSERT_EQ(s.CopyDecoderInfoLocal(&dec_info, one, 1), SS_OK);
    EXPECT_EQ(dec_info.ucInfoCount, 1) << "a copy never exceeds the caller's capacity";
  }
}

TEST_F(SsSettingTest, FrameRateForBitRate) {
  struct Case {
    uint32_t bit_rate;
    uint32_t expected;
  };
  // The values sit on both sides of each step: 1536 and up give 30, 769 to 1535 give 20, 513 to
  // 768 give 15, 301 to 512 give 10, and 1 to 300 give 3. Zero gives 30 and not the lowest rate,
  // so it has to be told apart from the small values.
  for (const Case c : {Case{1536, 30}, Case{0, 30}, Case{1535, 20}, Case{769, 20}, Case{768, 15},
                       Case{513, 15}, Case{512, 10}, Case{301, 10}, Case{300, 3}, Case{1, 3}}) {
    CSsSetting s;
    SetU32(s, AS_PROP_MAX_BITRATE, c.bit_rate);
    EXPECT_EQ(s.GetFrameRateForBitRate(), c.expected) << c.bit_rate;
  }
}

SsDecodersInfo PeerRecord(SsCodecCapability* entries, uint8_t count, uint16_t max_bit_rate) {
  SsDecodersInfo peer = {};
  peer.wSize = 32;
  peer.ucInfoCount = count;
  // The record points at the caller's array and does not copy it, so the array has to live as long
  // as the record is used. An empty list is null with count 0.
  peer.pDcodeInfo = entries;
  peer.wMaxBitRate = max_bit_rate;
  return peer;
}

// The network flag defaults to 15, all four low bits set, which a mask with 15 leaves unchanged.
SsCodecCapability Entry(uint32_t type, uint32_t mfs, uint32_t mmbps, uint8_t network_flag = 15) {
  SsCodecCapability e = {};
  e.wSize = 24;
  e.eType = type;
  e.dwMFS = mfs;
  e.dwMMBPS = mmbps;
  e.ucNetworkFlag = network_flag;
  return e;
}

TEST_F(SsSettingTest, NegotiatedListBoundsRatesAndEncodeParams) {
  SetCustomCpuLevel(13);
  CSsSetting s;
  SsEncodeParam param;
  EXPECT_EQ(s.GetEncodeParams(3, &param, 0), SS_ERR_INVALIDSTATE) << "no peer list yet";
  // No peer list has arrived here either, so SS_ERR_MISSING shows that the null pointer is checked
  // before the missing list.
  EXPECT_EQ(s.GetEncodeParams(3, nullptr, 0), SS_ERR_MISSING);
  EXPECT_EQ(s.SetDecoderInfoRemote(nullptr), SS_ERR_MISSING);
  // Each value is chosen to hit a limit: the frame size 99999 exceeds the local 8100, the flag
  // 0x33 has bits above the low four, and type 3 allows just 5 full-size frames a second.
  SsCodecCapability entries[2] = {Entry(2, 99999, 30 * 8100, 0x33), Entry(3, 8355840, 5 * 8355840)};
  SsDecodersInfo peer = PeerRecord(entries, 2, 4000);
  ASSERT_EQ(s.SetDecoderInfoRemote(&peer), SS_OK);
  EXPECT_EQ(s.GetRemoteMaxBitRate(), 1920u) << "bounded by the local ceiling";
  SsCodecCapability negotiated[4];
  SsDecodersInfo info = {};
  ASSERT_EQ(s.CopyDecoderInfoRemote(&info, negotiated, 4), SS_OK);
  ASSERT_EQ(info.ucInfoCount, 2);
  EXPECT_EQ(negotiated[0].dwMFS, 8100u) << "entry limited by the local H.264 entry";
  // 0x33 & 15 is 3, so the upper bits sent by the peer are dropped.
  EXPECT_EQ(negotiated[0].ucNetworkFlag, 0x33 & 15);
  // 3840 x 2160 of type 3: 7.5 rounds to 8, the peer allows 5; type 4 has
  // no peer entry and no bound.
  EXPECT_EQ(s.ConvertStandRateToAdapterRate(30, 3840, 2160, 3, true), 5u);
  EXPECT_EQ(s.ConvertStandRateToAdapterRate(30, 3840, 2160, 4, true), 8u);
  // An H.264 picture under one macroblock makes the bound 0.
  EXPECT_EQ(s.ConvertStandRateToAdapterRate(30, 8, 8, 2, true), 0u);
  // The peer sent entries for types 2 and 3. Type 4 therefore has nothing to encode with, although
  // the rate conversion above treats the same gap as having no limit.
  EXPECT_EQ(s.GetEncodeParams(4, &param, 0), SS_ERR_INVALIDSTATE);
  // A failed call leaves no entry in param, so a caller that reuses the structure does not go on
  // with an earlier one.
  EXPECT_EQ(param.pEncoderInfo, nullptr);
  ASSERT_EQ(s.GetEncodeParams(3, &param, 0), SS_OK);
  ASSERT_NE(param.pEncoderInfo, nullptr);
  EXPECT_EQ(param.pEncoderInfo->eType, 3u);
  // The peer offered 4000, but both rates come out at the local ceiling of 1920.
  EXPECT_EQ(param.dwMaxBitRate, 1920u);
  EXPECT_EQ(param.dwRemoteMaxBitRate, 1920u);
  ASSERT_EQ(s.GetEncodeParams(2, &param, 1), SS_OK);
  EXPECT_EQ(param.pEncoderInfo->dwMFS, 99999u) << "flag bit 0 reads the list as received";
  // Clear-and-smooth mode forces share strategy 2.
  WujSetGlobalInt32Cfg(SS_CFG_CLEAR_AND_SMOOTH, 1);
  // The item was set long after the record was built, so the mode is read at the time of the call.
  ASSERT_EQ(s.GetEncodeParams(3, &param, 0), SS_OK);
  EXPECT_EQ(param.dwShareStrategy, 2u);
  // The data-hook rate: first call for a type works the rate out.
  s.ProcessDecoderDataHookFrameRate(3, 3840, 2160);
  EXPECT_EQ(s.GetDataHookFrameRate(), 5u);
  // 0 and 31 lie just outside the range of 1 to 30 and are ignored without an error, so the rate
  // stays 5.
  s.SetDataHookFrameRate(0);
  s.SetDataHookFrameRate(31);
  EXPECT_EQ(s.GetDataHookFrameRate(), 5u);
  // This picture has a ninth of the pixels of the first, so a rate worked out again would not stay
  // at 5.
  s.ProcessDecoderDataHookFrameRate(3, 1280, 720);
  EXPECT_EQ(s.GetDataHookFrameRate(), 5u) << "same codec type: nothing worked out";
  // A later negotiation replaces both lists.
  SsDecodersInfo empty = PeerRecord(nullptr, 0, 0);
  ASSERT_EQ(s.SetDecoderInfoRemote(&empty), SS_OK);
  // Flag 1 reads the list as received, so this shows that an empty negotiation clears that one as
  // well.
  EXPECT_EQ(s.GetEncodeParams(3, &param, 1), SS_ERR_INVALIDSTATE);
}

TEST_F(SsSettingTest, DataCapabilityDerivesDetectHighRates) {
  CSsSetting s;
  // The second field is the maximum bit rate and the fourth switches the detect-high rates on.
  SsDataCapInfo cap = {0, 20000, 0, 1, 0, 0};
  ASSERT_EQ(s.SetProp(AS_PROP_MAX_DATA_CAP_INFO, &cap, sizeof(cap)), SS_OK);
  SsDecodersInfo local = {};
  // A null array with capacity 0 is allowed when just the header fields are wanted.
  ASSERT_EQ(s.CopyDecoderInfoLocal(&local, nullptr, 0), SS_OK);
  EXPECT_EQ(local.wDetectHighEncodeBiteRate, 10240);
  EXPECT_EQ(local.wMaxBitRate, 20000);
  EXPECT_EQ(s.GetMaxBitRate(), 20000u);
  SsDataCapInfo read = {};
  ASSERT_EQ(s.GetProp(AS_PROP_MAX_DATA_CAP_INFO, &read, sizeof(read)), SS_OK);
  EXPECT_EQ(read.ulMaxBitRate, 20000u);
  // Switching the flag off has to take back the rates derived by the first set, for encoding and
  // decoding alike.
  cap.ulEnableDetectHigh = 0;
  ASSERT_EQ(s.SetProp(AS_PROP_MAX_DATA_CAP_INFO, &cap, sizeof(cap)), SS_OK);
  ASSERT_EQ(s.CopyDecoderInfoLocal(&local, nullptr, 0), SS_OK);
  EXPECT_EQ(local.wDetectHighEncodeBiteRate, 0);
  EXPECT_EQ(local.wDetectHighDecodeBiteRate, 0);
  // Items 61 and 62 together raise the encode detect-high rate.
  WujSetGlobalInt32Cfg(SS_CFG_CLEAR_AND_SMOOTH, 1);
  WujSetGlobalInt32Cfg(SS_CFG_AUX_MAX_BWE, 3000);
  // The capability still has detect-high switched off, so the 3000 comes from the two
  // configuration items, read at the time of the call.
  EXPECT_EQ(s.GetEncodeDetectHighBitRate(), 3000u);
}

TEST_F(SsSettingTest, MaxShareResolutionAndSvcState) {
  CSsSetting s;
  int32_t out[2] = {};
  EXPECT_EQ(s.GetMaxShareResolution(out, sizeof(out)), SS_OK);
  EXPECT_EQ(out[0], 3840);
  EXPECT_EQ(out[1], 2160);
  // One pixel over the widest accepted value; 3840 x 2160 itself is taken further down.
  const int32_t too_wide[2] = {3841, 2160};
  EXPECT_EQ(s.SetMaxShareResolution(too_wide, sizeof(too_wide)), SS_PROP_ERR_INVALID);
  const int32_t zero_high[2] = {1920, 0};
  EXPECT_EQ(s.SetMaxShareResolution(zero_high, sizeof(zero_high)), SS_PROP_ERR_INVALID);
  EXPECT_EQ(s.SetMaxShareResolution(nullptr, 8), SS_PROP_ERR_INVALID);
  int32_t cx = 0, cy = 0;
  // After three refused sets the stored size is still the default width of 2880.
  s.GetStoredMaxShareResolution(&cx, &cy);
  EXPECT_EQ(cx, 2880);
  const int32_t uhd[2] = {3840, 2160};
  EXPECT_EQ(s.SetMaxShareResolution(uhd, sizeof(uhd)), SS_OK);
  // Four bytes hold half of the pair, so the read is refused instead of being filled in part.
  EXPECT_EQ(s.GetMaxShareResolution(out, 4), SS_PROP_ERR_INVALID);
  s.SetSvcLevel(2);
  s.SetMapSvcLevel(1031, 4);
  EXPECT_EQ(s.GetMapSvcLevel().at(1031), 4);
  // Resets the level to its default of 3 and empties the map as well, so no per-key level
  // survives.
  s.ResetSvcLevel();
  EXPECT_EQ(s.GetSvcLevel(), 3u);
  EXPECT_TRUE(s.GetMapSvcLevel().empty());
}

// The engine's codec list as the hardware question reads it.
std::vector<uint32_t> g_codecs;
int32_t CodecCount(uint32_t* count) {
  *count = static_cast<uint32_t>(g_codecs.size());
  return 0;
}
// at() throws for an index past the end, so a caller that runs beyond the reported count fails the
// test instead of reading stray memory.
int32_t CodecAt(uint32_t index, OXE_V_CODEC_CAPABILITY* codec) {
  codec->eCodecType = g_codecs.at(index);
  codec->uiMaxHierarchicalLayer = 1;
  return 0;
}
// Has static storage because its address is handed to SsSetCodecListSource. The functions read
// g_codecs at each call, so a test can change the list without installing the source again.
const SsCodecListSource kCodecs = {.getCodecCount = &CodecCount, .enumCodec = &CodecAt};

TEST_F(SsSettingTest, H264DecisionOrder) {
  CSsSetting s;
  SsSetCodecListSource(&kCodecs);
  g_codecs = {SS_ENGINE_CODEC_H264_HARD};
  // An answer cached before g_codecs was filled would hide the list set here.
  CSsUtil::InvalidateProbes();
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 0u) << "not asked about hardware without share method 1";
  // Share method 1 asks the engine's codec list whether it has the
  // hardware H.264 encoder.
  SetU32(s, AS_PROP_SCREEN_SHARE_METHOD, 1);
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 1u) << "the list holds the hardware encoder";
  // The hardware encoder is gone from the list, but the answer stays 1 until the probes are marked
  // stale.
  g_codecs = {2, 3, 4};
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 1u) << "answered from the cache until it is marked stale";
  CSsUtil::InvalidateProbes();
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 0u) << "software encoders only";
  g_codecs = {};
  CSsUtil::InvalidateProbes();
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 0u) << "an empty list";
  // Switches the hardware question off again, so that the 1 expected below can come from the reset
  // alone.
  SetU32(s, AS_PROP_SCREEN_SHARE_METHOD, 0);
  // A reset to H.264 with the switch enabled answers 1 without the query.
  WujSetGlobalInt32Cfg(SS_CFG_ENCODER_SWITCH, 1);
  s.SetResetShare(1);
  s.SetResetCodecType(2);
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 1u);
  // The switch and the reset flag are unchanged. The codec type alone turns the answer from 1 to
  // 0, which is also what is remembered as the last decision.
  s.SetResetCodecType(4);
  EXPECT_EQ(s.GetEncoderShouldUseH264(), 0u);
  EXPECT_EQ(s.GetLastH264Decision(), 0u);
}

// ---------------------------------------------------------------------------
// View tables.

TEST_F(SsSettingTest, ViewFactorFollowsTheRemoteSize) {
  CSsSetting s;
  const uint64_t user = 26;
  const SsRemoteSize remote = {1920, 1080};
  ASSERT_EQ(s.SetRemoteSize(user, &remote), SS_OK);
  EXPECT_EQ(s.SetRemoteSize(user, nullptr), SS_ERR_MISSING);
  struct Case {
    int32_t cx, cy;
    float factor;
  };
  // The factor is the smaller of the two ratios of view to remote size: 1280 x 1080 against 1920 x
  // 1080 gives 0.6667 and 1, so 0.6667.
  for (const Case c : {Case{960, 540, 0.5f}, Case{1920, 1080, 1.0f}, Case{1280, 1080, 0.6667f}}) {
    SsViewSize view = {c.cx, c.cy, user};
    ASSERT_EQ(s.SetProp(AS_PROP_VIEW_SIZE, &view, sizeof(view)), SS_OK);
    SsViewFactor factor = {user, 0.0f, {}};
    ASSERT_EQ(s.GetProp(AS_PROP_VIEW_FACTOR, &factor, sizeof(factor)), SS_OK);
    EXPECT_NEAR(factor.factor, c.factor, 1e-4) << c.cx << "x" << c.cy;
  }
  // Rejected sizes keep the last size and factor.
  for (const SsViewSize bad : {SsViewSize{7681, 1080, user}, SsViewSize{0, 1080, user}, SsViewSize{960, -1, user}}) {
    EXPECT_EQ(s.SetProp(AS_PROP_VIEW_SIZE, &bad, sizeof(bad)), SS_PROP_ERR_INVALID);
  }
  SsViewSize read = {0, 0, user};
  ASSERT_EQ(s.GetProp(AS_PROP_VIEW_SIZE, &read, sizeof(read)), SS_OK);
  // 1280 x 1080 was the last accepted size of the loop above, so none of the refused ones replaced
  // it.
  EXPECT_EQ(read.cx, 1280);
  EXPECT_EQ(read.cy, 1080);
  // A user without a remote size or without a view.
  SsViewSize other = {800, 600, 27};
  ASSERT_EQ(s.SetProp(AS_PROP_VIEW_SIZE, &other, sizeof(other)), SS_OK);
  SsViewFactor factor = {27, 0.0f, {}};
  ASSERT_EQ(s.GetProp(AS_PROP_VIEW_FACTOR, &factor, sizeof(factor)), SS_OK);
  // User 27 has a view but no remote size to compare it with, so the factor falls back to 1. User
  // 99 below has neither and gets the same.
  EXPECT_EQ(factor.factor, 1.0f);
  factor = {99, 0.0f, {}};
  ASSERT_EQ(s.GetProp(AS_PROP_VIEW_FACTOR, &factor, sizeof(factor)), SS_OK);
  EXPECT_EQ(factor.factor, 1.0f);
  // The fives are overwritten with zeros: reading the view of an unknown user succeeds and clears
  // the size, unlike a colour read for an unknown region type.
  SsViewSize none = {5, 5, 99};
  ASSERT_EQ(s.GetProp(AS_PROP_VIEW_SIZE, &none, sizeof(none)), SS_OK);
  EXPECT_EQ(none.cx, 0);
  EXPECT_EQ(none.cy, 0);
}

TEST_F(SsSettingTest, PaintAndRenderTablesAndRemoveUser) {
  CSsSetting s;
  const uint64_t user = 0x1a;
  // One property id serves two tables: a set stores an SsPaintProp, while a get returns an
  // SsPaintInfo that is filled through SetPaintInfo.
  const SsPaintProp prop = {2, 10, -4, user};
  ASSERT_EQ(s.SetProp(AS_PROP_PAINT, &prop, sizeof(prop)), SS_OK);
  EXPECT_EQ(s.GetPaintProp(user).Y, -4);
  SsPaintInfo info = {9.0f, 9, 9, user};
  ASSERT_EQ(s.GetProp(AS_PROP_PAINT, &info, sizeof(info)), SS_OK);
  EXPECT_EQ(info.fScale, 0.0f) << "the paint property is not read back as paint information";
  // The user field inside is 0, but the entry is filed under the user passed as argument, as the
  // read below shows.
  const SsPaintInfo stored = {0.5f, 3, 4, 0};
  EXPECT_EQ(s.SetPaintInfo(user, nullptr), SS_PROP_ERR_INVALID);
  ASSERT_EQ(s.SetPaintInfo(user, &stored), SS_OK);
  ASSERT_EQ(s.GetProp(AS_PROP_PAINT, &info, sizeof(info)), SS_OK);
  EXPECT_EQ(info.fScale, 0.5f);
  EXPECT_EQ(info.sOffsetY, 4);
  const SsRenderScaleOffset scale = {1.5f, 2.0f, -1, 7};
  EXPECT_EQ(s.SetShareRenderScaleOffset(user, nullptr), SS_PROP_ERR_INVALID);
  ASSERT_EQ(s.SetShareRenderScaleOffset(user, &scale), SS_OK);
  SsRenderScaleOffsetProp render = {};
  // Selects the entry to read; the value part is the output.
  render.user = user;
  ASSERT_EQ(s.GetProp(AS_PROP_RENDER_SCALE_OFFSET, &render, sizeof(render)), SS_OK);
  EXPECT_EQ(render.value.fScaleY, 2.0f);
  EXPECT_EQ(render.value.sOffsetY, 7);
  const SsAspectRatio aspect = {3, {}, user};
  ASSERT_EQ(s.SetProp(AS_PROP_VIEW_ASPECT_RATIO, &aspect, sizeof(aspect)), SS_OK);
  EXPECT_EQ(s.GetViewAspectRatioType(user), 3u);

  // With true the aspect ratio outlives the user while the paint and render entries go. The call
  // with false further down removes the aspect ratio too.
  s.RemoveUser(user, true);
  EXPECT_EQ(s.GetViewAspectRatioType(user), 3u) << "kept by the flag";
  EXPECT_EQ(s.GetPaintProp(user).dwType, 0u);
  // Overwrites the value read earlier, so the 0 checked below shows that the read cleared it for a
  // removed user.
  render.value.fScaleX = 5.0f;
  ASSERT_EQ(s.GetProp(AS_PROP_RENDER_SCALE_OFFSET, &render, sizeof(render)), SS_OK);
  EXPECT_EQ(render.value.fScaleX, 0.0f);
  s.RemoveUser(user, false);
  EXPECT_EQ(s.GetViewAspectRatioType(user), 0u);
}

// The main thread replaces the negotiated list and the view tables while a
// task thread decides rates and reads factors.
TEST_F(SsSettingTest, ListsAndTablesTolerateConcurrentUse) {
  SetCustomCpuLevel(12);
  CSsSetting s;
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> reads{0};
  // Uses locals by reference, so it is joined before they go out of scope. Its results are
  // ignored: the point is that reading during the replacements does no harm.
  std::thread reader([&] {
    while (!stop.load()) {
      SsEncodeParam param;
      s.GetEncodeParams(3, &param, 0);
      s.ConvertStandRateToAdapterRate(30, 1920, 1080, 3, true);
      SsViewFactor factor = {5, 0.0f, {}};
      s.GetProp(AS_PROP_VIEW_FACTOR, &factor, sizeof(factor));
      s.GetPaintProp(5);
      reads.fetch_add(1);
    }
  });
  SsCodecCapability entries[1] = {Entry(3, 8355840, 8 * 8355840)};
  for (int i = 0; i < 200; ++i) {
    // The count alternates between 0 and 1, so the reader meets both an empty list and one with an
    // entry for type 3.
    SsDecodersInfo peer = PeerRecord(entries, static_cast<uint8_t>(i % 2), 1000);
    s.SetDecoderInfoRemote(&peer);
    SsViewSize view = {100 + i, 100, 5};
    s.SetProp(AS_PROP_VIEW_SIZE, &view, sizeof(view));
    // Removes the view that was just set, so user 5 keeps appearing and disappearing while the
    // reader asks for its factor.
    s.RemoveUser(5, false);
  }
  // Let the reader make progress before it is stopped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reads.load() < 10 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  reader.join();
  // Shows that the reader really ran. Without the wait above, the 200 rounds could be over before
  // its first pass.
  EXPECT_GE(reads.load(), 10u);
}

}  // namespace ss_setting_test
