// Platform utilities, the settings file and the name tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_conf.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_names.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/docformat/mge_image.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "platform/os/device_profile.h"
#include "platform/os/documents_directory.h"
#include "support/testing/temp_dir.h"

namespace mc_system_test {

// Checks the platform helpers against small inputs built on the spot: settings read from an XML
// file, the black-frame check, directory and path handling, device and CPU queries, name tables, a
// checked copy and image creation. The settings tests share a fixture that points the process-wide
// base directory at a temporary folder, write a file there and then query it. Much of the state
// touched here belongs to the whole process (base and trace directories, device profile, stored
// CPU level, working directory), so tests put it back before they end. The segment size has to be
// reset after the settings change and before it is read again.
bool IsDirectory(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opening with "wb" replaces an earlier file, so one test can write several versions in turn. The
// ASSERT needs a function returning void and leaves only this helper; the calling test runs on
// after a failed open.
void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// The base directory points at a fresh folder for one test.
class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is set before the segment size is reset, so the next size is worked out from this
    // test's settings and not from those of an earlier test.
    SetBaseDirectory(dir_.path().c_str());
    mc_reset_max_segment_size();
  }
  void TearDown() override {
    // dir_ is destroyed after TearDown, so the base directory is moved off the folder while it
    // still exists.
    SetBaseDirectory(".");
    mc_reset_max_segment_size();
  }
  void WriteConf(const std::string& xml) {
    const std::string path = dir_.File(MC_CONF_FILE_NAME);
    WriteFile(path, xml);
    // Every fixture is well-formed XML to an independent parser.
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << xml;
  }
  rtc_testing::TempDir dir_{"mc_conf"};
};

TEST_F(SettingsFixture, MtuAndSegmentSizeFromTheSettingsFile) {
  // GetConfUInt returns the number as written, while the segment size is that number held between
  // 576 and 1500, less 60. So 9000 reads back as 9000 but gives 1500 - 60 = 1440, and 100 gives
  // 576 - 60 = 516. An empty element counts as 0 and not as missing, hence 516 and not 1140. The
  // root element has a different name in nearly every row because the lookup does not depend on
  // it.
  struct Case {
    const char* name;
    const char* xml;  // null: no file
    uint32_t mtu;
    uint16_t segment;
  } cases[] = {
      {"no file", nullptr, 1200, 1140},
      {"1400", "<conf><ms><mtu>1400</mtu></ms></conf>", 1400, 1340},
      {"9000 clamps to 1500", "<?xml version='1.0'?><x><ms><mtu>9000</mtu></ms></x>", 9000, 1440},
      {"100 clamps to 576", "<root><ms><mtu>100</mtu></ms></root>", 100, 516},
      {"empty element reads 0", "<any><ms><mtu/></ms></any>", 0, 516},
      {"missing key", "<any><ms><other>5</other></ms></any>", 1200, 1140},
      {"external entity not loaded",
       "<?xml version='1.0'?><!DOCTYPE c [<!ENTITY e SYSTEM 'file:///etc/hostname'>]>"
       "<c><ms><mtu>1300</mtu></ms></c>", 1300, 1240},
  };
  for (const Case& c : cases) {
    // The file of the previous row must go, or a row with null xml would read it instead of
    // finding no file.
    remove(dir_.File(MC_CONF_FILE_NAME).c_str());
    if (c.xml != nullptr) WriteConf(c.xml);
    mc_reset_max_segment_size();
    EXPECT_EQ(GetConfUInt("ms", "mtu", MC_MTU_DEFAULT), c.mtu) << c.name;
    EXPECT_EQ(get_max_segment_size(), c.segment) << c.name;
  }
  // The last row's file is still there with an mtu of 1300, so 77 shows that a null section gives
  // the caller's default and not a value from the file.
  EXPECT_EQ(GetConfUInt(nullptr, "mtu", 77), 77u);
}

TEST_F(SettingsFixture, MalformedOrOversizedFilesGiveDefaults) {
  // The closing conf tag is left out. The mtu element itself is complete, so 1200 shows that a
  // file that fails to parse yields nothing, not even the part before the error.
  WriteFile(dir_.File(MC_CONF_FILE_NAME), "<conf><ms><mtu>1400</mtu></ms>");
  EXPECT_EQ(GetConfUInt("ms", "mtu", 1200), 1200u);
  std::string big = "<c><ms><mtu>1400</mtu></ms>";
  // The padding is plain white space inside the root, so the document stays well formed and its
  // size alone is the reason to refuse it.
  big += std::string(MC_CONF_MAX_FILE_BYTES, ' ');
  big += "</c>";
  WriteFile(dir_.File(MC_CONF_FILE_NAME), big);
  // Starting from 0 shows that the default is stored in the output even though the call reports
  // failure.
  uint32_t value = 0;
  EXPECT_EQ(GetConfValue(nullptr, "ms\\mtu", &value, 1200), MC_RESULT_FAILED);
  EXPECT_EQ(value, 1200u);
}

// A base directory so long that the settings file's path (1023 bytes at most)
// does not fit: cut short, the path would name the file "conf" beside it,
// which must not be read in its place.
TEST_F(SettingsFixture, SettingsPathTooLongGivesDefaults) {
  const std::string stem = std::string(MC_CONF_FILE_NAME).substr(0, 4);
  // One byte is for the slash and four for the stem, so the base is 1018 bytes long. Base, slash
  // and stem then make exactly 1023, and a path cut at that limit would end right after the stem.
  const size_t base_len = 1023 - 1 - stem.size();
  std::string base = dir_.path();
  ASSERT_LT(base.size() + 2, base_len);
  // Each "/." adds two bytes without changing which directory is named, so the gap has to be even.
  // A gap of 7 takes one extra slash and then three pairs.
  if ((base_len - base.size()) % 2 != 0) base += "/";
  while (base.size() < base_len) base += "/.";
  ASSERT_EQ(base.size(), base_len);
  // This decoy holds 1400, so reading it by mistake would show up as 1400 in place of the default
  // 1200.
  WriteFile(dir_.File(stem), "<conf><ms><mtu>1400</mtu></ms></conf>");
  FILE* cut = fopen((base + "/" + stem).c_str(), "rb");
  ASSERT_NE(cut, nullptr);  // the cut path does name that file
  fclose(cut);
  SetBaseDirectory(base.c_str());
  uint32_t value = 0;
  EXPECT_EQ(GetConfValue(nullptr, "ms\\mtu", &value, 1200), MC_RESULT_FAILED);
  EXPECT_EQ(value, 1200u);
}

TEST(McSystemTest, BlackFrameTest) {
  const int w = 1280, h = 720;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * 4 * h, 0);
  // Clears the frame, then sets `count` pixels to 200 on every fourth row from row 20. The offset
  // counts bytes, 4 to a pixel, and stops at 1240, which gives 310 pixels a row: 961 pixels fill
  // three rows and put 31 on a fourth.
  auto bright = [&](int count) {
    std::fill(rgb.begin(), rgb.end(), 0);
    int placed = 0;
    for (int r = 20; r < h - 20 && placed < count; r += 4) {
      for (int off = 0; off < w - 40 && placed < count; off += 4, ++placed) {
        uint8_t* px = &rgb[static_cast<size_t>(r) * w * 4 + off];
        px[0] = px[1] = px[2] = 200;
      }
    }
  };
  std::vector<uint8_t> yuv(static_cast<size_t>(w) * h * 3 / 2, 0);
  // In I420 the luma plane of w * h bytes comes first and the two chroma planes follow. Chroma of
  // 128 is neutral, so luma 0 with chroma 128 is true black.
  std::fill(yuv.begin() + static_cast<long>(w) * h, yuv.end(), 128);
  std::vector<uint8_t> yuv_u = yuv;
  yuv_u[static_cast<size_t>(w) * h + 5] = 127;

  bright(961);
  EXPECT_EQ(IsBlackFrame(rgb.data(), MC_FRAME_BGRA, w, h, w * 4), 1) << "961 bright pixels";
  // One pixel more than the case above turns the answer, which pins the limit exactly.
  bright(962);
  EXPECT_EQ(IsBlackFrame(rgb.data(), MC_FRAME_BGRA, w, h, w * 4), 0) << "962 bright pixels";
  EXPECT_EQ(IsBlackFrame(yuv.data(), MC_FRAME_I420, w, h, w), 1);
  EXPECT_EQ(IsBlackFrame(yuv_u.data(), MC_FRAME_I420, w, h, w), 0) << "one U sample 127";
  // The buffer still holds the 962 bright pixels that were just reported as not black for BGRA,
  // yet this format value answers 1.
  EXPECT_EQ(IsBlackFrame(rgb.data(), 2, w, h, w * 4), 1) << "format 2";
  EXPECT_EQ(IsBlackFrame(nullptr, MC_FRAME_BGRA, 100, 600, 400), 0) << "too narrow";
  // Address 1 cannot be read, so getting an answer at all proves that the size is checked before
  // the pixels are touched.
  EXPECT_EQ(IsBlackFrame(reinterpret_cast<const uint8_t*>(1), MC_FRAME_BGRA, 100, 600, 400), 0)
      << "100 x 600 is answered without reading";
  // The length-checked form refuses geometry the buffer cannot hold.
  EXPECT_EQ(IsBlackFrameInBuffer(yuv.data(), yuv.size(), MC_FRAME_I420, w, h, w), 1);
  // The frame needs 1280 * 720 * 3 / 2 = 1382400 bytes, so a buffer one byte short is answered
  // with 0 although its content is black.
  EXPECT_EQ(IsBlackFrameInBuffer(yuv.data(), yuv.size() - 1, MC_FRAME_I420, w, h, w), 0);
  EXPECT_EQ(IsBlackFrameInBuffer(rgb.data(), rgb.size(), MC_FRAME_BGRA, w, h, w * 2), 0)
      << "width wider than the stride";
  // Clears the bright pixels left from the 962 case, which would otherwise still be in the buffer
  // for the ARGB check.
  bright(0);
  EXPECT_EQ(IsBlackFrameInBuffer(rgb.data(), rgb.size(), MC_FRAME_ARGB, w, h, w * 4), 1);
}

TEST(McSystemTest, DirectoriesAndPaths) {
  rtc_testing::TempDir dir("mc_dirs");
  // Both kinds of slash separate levels, so this makes ab, c and d, each inside the one before.
  EXPECT_EQ(CreateDirectories((dir.path() + "/ab/c\\d").c_str()), MC_RESULT_OK);
  EXPECT_TRUE(IsDirectory(dir.path() + "/ab/c/d"));
  // A relative a/b: the separator at index 1 ends no prefix.
  EXPECT_EQ(CreateDirectories((dir.path() + "/a/b").c_str()), MC_RESULT_OK);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
  // The working directory is shared by the whole process. The check made inside the folder is an
  // EXPECT, so its failure cannot skip the change back.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  EXPECT_EQ(CreateDirectories("q/b"), MC_RESULT_FAILED);
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(CreateDirectories(""), MC_RESULT_FAILED);

  struct PathCase { const char* path; int valid; } cases[] = {
      {"dir:x/file.txt", 0}, {"logs/trace", 1}, {"x", 0}, {"/x", 0}, {"a?b", 0}, {"ab", 1}};
  for (const PathCase& c : cases) EXPECT_EQ(IsValidPath(c.path), c.valid) << c.path;

  SetTraceDirectory((dir.path() + "/tr/ace").c_str());
  EXPECT_EQ(std::string(GetTraceDirectory()), dir.path() + "/tr/ace");
  EXPECT_TRUE(IsDirectory(dir.path() + "/tr/ace"));
  SetBaseDirectory(dir.path().c_str());
  // A path with a refused character is not kept: the trace directory falls back to "trace" under
  // the base directory, which therefore has to be set first. The fallback folder is created as
  // well.
  SetTraceDirectory("bad|dir/x");
  EXPECT_EQ(std::string(GetTraceDirectory()), dir.path() + "/trace");
  EXPECT_TRUE(IsDirectory(dir.path() + "/trace"));
  SetBaseDirectory(".");
  SetTraceDirectory(nullptr);

  platform::SetDocumentsDirectory(dir.path() + "/docs/");
  char buffer[1024];
  ASSERT_NE(GetDocumentDirectory(buffer, sizeof(buffer)), nullptr);
  EXPECT_EQ(std::string(buffer), dir.path() + "/docs");
  // Four bytes cannot hold the path, and the answer is null instead of a shortened path.
  EXPECT_EQ(GetDocumentDirectory(buffer, 4), nullptr);
  platform::SetDocumentsDirectory("");
}

TEST(McSystemTest, DeviceCpuAndNames) {
  struct DpiCase { const char* machine; float dpi; } dpis[] = {
      {"iPad13,4", 132.0f}, {"iPhone16,1", 163.0f}, {"iPod touch", 163.0f}, {"x86_64", 160.0f}};
  const platform::DeviceProfile saved = platform::CurrentDeviceProfile();
  for (const DpiCase& c : dpis) {
    // Only the machine name differs from the saved profile, so the expected value depends on that
    // name alone. A name that is none of the Apple ones gets 160.
    platform::DeviceProfile profile = saved;
    profile.machine = c.machine;
    platform::SetDeviceProfile(profile);
    EXPECT_EQ(GetDeviceDpi(), c.dpi) << c.machine;
  }
  platform::SetDeviceProfile(saved);

  // nproc counts the processors this process may use, which can be fewer than the machine has, so
  // the reported count has to follow the same rule.
  FILE* nproc = popen("nproc", "r");
  ASSERT_NE(nproc, nullptr);
  unsigned count = 0;
  ASSERT_EQ(fscanf(nproc, "%u", &count), 1);
  pclose(nproc);
  EXPECT_EQ(GetCpuInfo()->logical_cpus, count);
  EXPECT_EQ(GetCpuInfo()->frequency, 0u);
  EXPECT_NE(GetCpuInfo()->machine[0], '\0');

  // An empty value reads as unset. The whole store is not reset: that would
  // also drop the change callbacks process-wide objects registered once.
  WujSetGlobalCfg(MC_CPU_LEVEL_CFG_ITEM, nullptr, 0);
  EXPECT_EQ(GetCpuLevel(), MC_CPU_LEVEL_NONE);
  WujSetGlobalInt32Cfg(MC_CPU_LEVEL_CFG_ITEM, 3);
  EXPECT_EQ(GetCpuLevel(), 3);
  // The custom level wins over the 3 still in the store, and setting it to MC_CPU_LEVEL_NONE takes
  // the override away again.
  SetCustomCpuLevel(5);
  EXPECT_EQ(GetCpuLevel(), 5);
  SetCustomCpuLevel(MC_CPU_LEVEL_NONE);
  WujSetGlobalCfg(MC_CPU_LEVEL_CFG_ITEM, nullptr, 0);

  // The values have gaps: 10 has no name here although 34 does, and below 9 is unknown while 10 is
  // named. The fallback text carries the number.
  EXPECT_STREQ(GetImccResultName(10), "Unknown IMCC_Result=10");
  EXPECT_STREQ(GetImccResultName(34), "IMCC_RESULT_TOO_MANY_CONFERENCE_USER");
  EXPECT_STREQ(GetImccOsTypeName(10), "IMCC_OS_MACOS");
  EXPECT_STREQ(GetImccOsTypeName(9), "Unknown IMCC_OS_Type=9");
  EXPECT_STREQ(GetImccDeviceTypeName(5), "IMCC_DEV_GATEWAY");
  EXPECT_STREQ(GetImccNetLinkTypeName(7), "Unknown IMCC_Net_Link_Type=7");

  uint8_t dst[4] = {};
  const uint8_t src[4] = {1, 2, 3, 4};
  EXPECT_EQ(MacroMemcpy(dst, 4, src, 4), dst);
  EXPECT_EQ(dst[3], 4);
  EXPECT_EQ(MacroMemcpy(dst, 3, src, 4), nullptr);
  // A count of 0 also returns null, so a null result does not always mean that the destination is
  // too small.
  EXPECT_EQ(MacroMemcpy(dst, 4, src, 0), nullptr);
  CMgeImage* image = nullptr;
  EXPECT_EQ(CreateMgeImage(&image), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 0) << "a new image is empty";
  // The caller holds a reference to the image it was given and has to release it.
  image->Release();
  EXPECT_EQ(CreateMgeImage(nullptr), MC_MGE_IMAGE_UNAVAILABLE);
}

}  // namespace mc_system_test
