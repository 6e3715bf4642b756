/*
 * Checks the small helpers of the media layer: masking of sensitive words, appending quoted
 * fields, byte order, the global switches and the references to platform objects. The first three
 * are plain functions of their input. The switches and the installed reference functions are state
 * of the whole process, so their tests put it back afterwards.
 */
#include "media/common/media_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/api/rtc_media_api.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace {

struct MaskCase {
  const char* name;
  const char* source;
  const char* masked;
};

TEST(MediaFilterSensitiveWordTest, MasksByLength) {
  // The rows sit at the points where the pattern changes: up to 3 characters nothing stays, at 4
  // and 5 the first, from 6 to 13 the first and last, from 14 the first two and last three.
  // Fourteen gives 2 + 9 + 3, so the masked text keeps the source's length.
  const MaskCase cases[] = {
      {"one", "a", "*"},
      {"three", "abc", "***"},
      {"four", "abcd", "a***"},
      {"five", "abcde", "a****"},
      {"six", "abcdef", "a****f"},
      {"thirteen", "abcdefghijklm", "a***********m"},
      {"fourteen", "abcdefghijklmn", "ab*********lmn"},
      {"twenty", "abcdefghijklmnopqrst", "ab***************rst"},
  };
  for (const MaskCase& c : cases) {
    char target[64];
    memset(target, 'X', sizeof(target));
    ASSERT_EQ(Media_FilterSensitiveWord(c.source, target, sizeof(target)), 0) << c.name;
    EXPECT_STREQ(target, c.masked) << c.name;
    const size_t length = strlen(c.source);
    // The terminator is at index length, so the next byte must still hold the fill value.
    EXPECT_EQ(target[length + 1], 'X') << c.name << ": wrote beyond the terminator";
  }
}

TEST(MediaFilterSensitiveWordTest, RefusesWithoutWriting) {
  char target[6];
  memset(target, 'X', sizeof(target));
  EXPECT_EQ(Media_FilterSensitiveWord("abcdef", target, 6), 1) << "source as long as the target";
  EXPECT_EQ(Media_FilterSensitiveWord("", target, 6), 1) << "empty source";
  EXPECT_EQ(Media_FilterSensitiveWord(nullptr, target, 6), 1);
  EXPECT_EQ(Media_FilterSensitiveWord("abc", nullptr, 6), 1);
  // Compared over all six bytes, because a refusal leaves the target without even a terminator;
  // callers cannot print it after a result of 1.
  EXPECT_EQ(std::string(target, sizeof(target)), "XXXXXX");
  EXPECT_EQ(Media_FilterSensitiveWord("abcde", target, 6), 0) << "one shorter than the target fits";
  EXPECT_STREQ(target, "a****");
}

TEST(MediaStrAppendTest, AppendsQuotedFields) {
  std::string text = "x";
  Media_StrAppendInt(text, 18446744073709551615ull);
  Media_StrAppendDouble(text, 3.14159);
  // Empty and null text both come out as "-", so a field is never left blank and the column count
  // stays the same.
  Media_StrAppendString(text, "");
  Media_StrAppendString(text, nullptr);
  Media_StrAppendString(text, "ok");
  EXPECT_EQ(text, "x,\"18446744073709551615\",\"3.14\",\"-\",\"ok\"");
}

TEST(MediaByteOrderTest, ReversesBytes) {
  EXPECT_EQ(Media_Htonl(0x11223344u), 0x44332211u);
  EXPECT_EQ(Media_Ntohl(Media_Htonl(0xA1B2C3D4u)), 0xA1B2C3D4u);
}

// Clears both the switches and the configuration store around each test, since an item left in the
// store could change what a later forcing call selects.
class MediaSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Media_ResetSwitchesForTesting();
    WujGlobalCfgReset();
  }
  void TearDown() override {
    Media_ResetSwitchesForTesting();
    WujGlobalCfgReset();
  }
};

TEST_F(MediaSwitchTest, DefaultsAtLoad) {
  EXPECT_EQ(Media_IsEncodedStreamEnabled(), 0u);
  EXPECT_EQ(Media_IsHardEncoderForced(), 0u);
  EXPECT_EQ(Media_IsHardDecoderForced(), 0u);
  EXPECT_EQ(Media_IsH265Disabled(), 0u);
  EXPECT_EQ(Media_IsDefaultResolutionMode(), 1u);
  EXPECT_EQ(Media_GetKeyFrameInterval(), 3600u);
  EXPECT_EQ(Media_GetSupportMaxStream(), 1u);
  EXPECT_EQ(Media_GetKorvixCodeTableType(), 0u);
}

TEST_F(MediaSwitchTest, ExportsStoreTheirValues) {
  EXPECT_EQ(MEDIA_SetEnableEncodedStream(1), 0);
  EXPECT_EQ(Media_IsEncodedStreamEnabled(), 1u);
  EXPECT_EQ(MEDIA_SetH265Disabled(1), 0);
  EXPECT_EQ(Media_IsH265Disabled(), 1u);
  EXPECT_EQ(MEDIA_SetKeyFrameInterval(7), 0);
  EXPECT_EQ(Media_GetKeyFrameInterval(), 7u) << "stored unchanged";
  Media_SetSupportMaxStream(0);
  // 0 is kept as given and does not fall back to the default of 1.
  EXPECT_EQ(Media_GetSupportMaxStream(), 0u);
  // Ends on 0 again to show that the default mode can be restored after another one was set.
  for (uint32_t mode : {0u, 1u, 2u, 0u}) {
    EXPECT_EQ(MEDIA_SetVideoResolutionMode(mode), 0);
    EXPECT_EQ(Media_IsDefaultResolutionMode(), mode == 0 ? 1u : 0u) << "mode " << mode;
  }
  EXPECT_EQ(MEDIA_SetSupportHdSvc(1), 0);
  EXPECT_EQ(MEDIA_SetEnableFHD(1), 0);
  // The call answers 0 even for a value it ignores, so only the getter tells whether anything
  // changed.
  EXPECT_EQ(MEDIA_SetKorvixCodeTableType(6), 0) << "an unknown table type is ignored";
  EXPECT_EQ(MEDIA_SetKorvixCodeTableType(3), 0);
  EXPECT_EQ(Media_GetKorvixCodeTableType(), 0u) << "only the default table exists here";
}

TEST_F(MediaSwitchTest, ItemFortyEightSelectsWhatForcingForces) {
  struct Case {
    int32_t item;  // -1: absent
    uint32_t forced;
    uint32_t encoder;
    uint32_t decoder;
  };
  // Columns are item, forced, encoder, decoder. Item 0 or no item forces both, 1 the encoder only,
  // 2 the decoder only and 3 neither; with forced 0 both stay off whatever the item says.
  const Case cases[] = {
      {-1, 1, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {2, 1, 0, 1},
      {3, 1, 0, 0},  {0, 0, 0, 0}, {1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Needed in every round: the first row relies on the item being absent, and the others must
    // not see the item of the row before.
    WujGlobalCfgReset();
    if (c.item >= 0) {
      WujSetGlobalInt32Cfg(kCfgHardCodecForcedScope, c.item);
    }
    MEDIA_SetHardCodecForced(c.forced);
    EXPECT_EQ(Media_IsHardEncoderForced(), c.encoder) << "item " << c.item << " forced " << c.forced;
    EXPECT_EQ(Media_IsHardDecoderForced(), c.decoder) << "item " << c.item << " forced " << c.forced;
  }
}

TEST_F(MediaSwitchTest, NoSmartRoomDeviceOnThisPlatform) {
  EXPECT_EQ(Media_IsAndroidSmartRooms(), 0u);
  EXPECT_EQ(Media_IsAndroidSmartRoomsEnc(), 0u);
  EXPECT_EQ(Media_IsAndroidSmartRoomsSvc(), 0u);
}

// Globals, because the lambdas installed below capture nothing and have no other place to record
// into.
std::vector<void*> g_retained;
std::vector<void*> g_released;

TEST(MediaPlatformObjectTest, ReferencesGoThroughInstalledFunctions) {
  g_retained.clear();
  g_released.clear();
  int view = 0;
  Media_RetainPlatformObject(&view);  // nothing installed: no effect
  Media_SetPlatformRefFuncs([](void* o) { g_retained.push_back(o); },
                            [](void* o) { g_released.push_back(o); });
  Media_RetainPlatformObject(&view);
  Media_RetainPlatformObject(nullptr);
  Media_ReleasePlatformObject(&view);
  // Uninstalls the functions so that later tests do not record here. The single entry in each list
  // then shows that neither the call before installing nor the null object reached them.
  Media_SetPlatformRefFuncs(nullptr, nullptr);
  EXPECT_EQ(g_retained, std::vector<void*>{&view});
  EXPECT_EQ(g_released, std::vector<void*>{&view});
}

}  // namespace
