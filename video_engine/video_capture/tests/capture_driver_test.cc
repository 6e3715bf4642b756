// The capture driver's creation and device operations, the device
// information of the platform (enumeration, capabilities, orientation, the
// process-wide enumeration cache) and the base best-match search over a
// capability map.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/os/device_profile.h"
#include "platform/os/serial_queue.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_ios.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_capture/device_driver/video_capture_device_info_ios.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace capture_driver_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;

// There may be no session queue to retain, for example when no session was made, and then there is
// nothing to wait for.
void DrainSessionQueue() {
  platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
  if (queue == nullptr) return;
  platform::SerialQueueDrain(queue);
  platform::SerialQueueRelease(queue);
}

class CaptureDriverTest : public ::testing::Test {
 protected:
  // The camera list, the enumeration cache and the device profile are shared by the whole process.
  // The first two are reset so that a test does not see what an earlier one left, and the profile
  // is kept to be put back.
  void SetUp() override {
    camera::CameraResetDevices();
    VideoCaptureIOSDeviceInfoObjC::ResetCacheForTesting();
    saved_ = platform::CurrentDeviceProfile();
  }
  void TearDown() override {
    // Drained first, so that work still queued runs with the cameras and profile of this test and
    // not with the restored ones.
    DrainSessionQueue();
    platform::SetDeviceProfile(saved_);
    camera::CameraResetDevices();
  }
  // Also called with null, after a creation that was refused. The drain finishes the queued work
  // before the next case changes the cameras or the profile.
  static void Destroy(VideoCaptureModule* module) {
    VideoCaptureImpl::Destroy(module);
    DrainSessionQueue();
  }

  vci_testing::TraceLines trace_;
  platform::DeviceProfile saved_;
};

TEST_F(CaptureDriverTest, CreateChecksTheUniqueId) {
  struct Case {
    const char* name;
    std::string id;
    int32_t inputError;
    bool created;
    // error starts at 77, so 77 here means that Create left it alone. Only the refused input
    // writes a code; an overlong or unknown id fails without one.
    int32_t errorCode;
  };
  const Case cases[] = {
      {"1025 bytes", std::string(1025, 'a'), 0, false, 77},
      {"empty: no camera selected", "", 0, true, 77},
      {"unknown camera", "camera.nowhere", 0, false, 77},
      {"input refused", "camera.back.0", camera::kCameraErrorDeviceInUseByAnotherApplication, false,
       kCaptureInputUnavailable},
      {"back camera", "camera.back.0", 0, true, 77},
  };
  for (const Case& c : cases) {
    // Clears the input error set by an earlier case. Without it the last row, which uses the same
    // back camera, would be refused too.
    camera::CameraResetDevices();
    int32_t error = 77;
    // The front camera's input is made; the back one's is refused, at
    // creation and again when the back camera is selected.
    if (c.inputError != 0) camera::CameraSetInputError(c.id, c.inputError);
    VideoCaptureModule* module = VideoCaptureImpl::Create(1, c.id.c_str(), &error, 0, nullptr, nullptr);
    EXPECT_EQ(module != nullptr, c.created) << c.name;
    EXPECT_EQ(error, c.errorCode) << c.name;
    Destroy(module);
  }
}

// Operations that answer a fixed value on this platform and change
// nothing: the surface settings (no surface here), the device binding, and
// the device list's text query.
TEST_F(CaptureDriverTest, FixedAnswersChangeNothing) {
  int32_t error = 0;
  VideoCaptureModule* module = VideoCaptureImpl::Create(1, "camera.back.0", &error, 0, nullptr, nullptr);
  ASSERT_NE(module, nullptr);
  SurfaceSettingCallBack* surface = module;
  VideoCaptureIOSDeviceInfoObjC devices;
  char text[16] = "untouched";
  struct Case {
    const char* name;
    int32_t answer;
    int32_t expected;
  };
  // The calls are made while this table is built, in the order of the rows. By the time the loop
  // compares the answers, each operation has run, so the two checks after it cover the effects of
  // all of them.
  const Case cases[] = {
      {"first surface setting", surface->SurfaceSettingOperation1(), -1},
      {"second surface setting", surface->SurfaceSettingOperation2(), -1},
      {"bind another device id", module->BindDeviceId("camera.front.1"), 0},
      {"bind no device id", module->BindDeviceId(nullptr), 0},
      {"device text by index", devices.getCaptureDeviceWithIndex(0, text, sizeof(text)), 0},
      {"device text past the list", devices.getCaptureDeviceWithIndex(9, nullptr, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.name;
  // Binding another id, or none, answers 0 but leaves the driver on the camera it was created
  // with.
  EXPECT_STREQ(module->CurrentDeviceId(), "camera.back.0");
  EXPECT_STREQ(text, "untouched");
  Destroy(module);
}

TEST_F(CaptureDriverTest, OrientationAndTheSwappedCapability) {
  struct Case {
    const char* name;
    const char* machine;
    uint32_t width;
    int32_t rotationCode;
    uint32_t capWidth;
    uint32_t capHeight;
  };
  // Width 480 selects Medium, 480x360, and a quarter turn reports it as 360x480, while a half turn
  // keeps it. 352x288 is swapped only on the iPhone8,1, so the model matters for that size but not
  // for Medium.
  const Case cases[] = {
      {"Medium on any model turns at 90", "iPhone16,1", 480, kCameraRotation90, 360, 480},
      {"Medium at 180 stays", "iPhone16,1", 480, kCameraRotation180, 480, 360},
      {"352x288 on an iPhone8,1 turns at 270", "iPhone8,1", 352, kCameraRotation270, 288, 352},
      {"352x288 elsewhere stays", "iPhone16,1", 352, kCameraRotation270, 352, 288},
  };
  for (const Case& c : cases) {
    // Starts from the saved profile and changes only the machine name, so the cases differ in
    // nothing else.
    platform::DeviceProfile profile = saved_;
    profile.machine = c.machine;
    platform::SetDeviceProfile(profile);
    int32_t error = 0;
    // Create returns the general module type. The cast is not checked at run time and relies on
    // Create making this driver class on this platform.
    auto* driver = static_cast<VideoCaptureIOSDeviceDriver*>(
        VideoCaptureImpl::Create(1, "camera.back.0", &error, 0, nullptr, nullptr));
    ASSERT_NE(driver, nullptr) << c.name;
    // Set before the start, because the capability read back after StartCapture must already
    // reflect the turn.
    driver->SetCaptureOrientation(c.rotationCode, 0);
    VideoCaptureCapability requested;
    requested.width = c.width;
    requested.maxFPS = 30;
    ASSERT_EQ(driver->StartCapture(requested), 0) << c.name;
    const VideoCaptureCapability* cap = driver->CurrentDeviceCfgCap();
    EXPECT_EQ(cap->width, c.capWidth) << c.name;
    EXPECT_EQ(cap->height, c.capHeight) << c.name;
    EXPECT_EQ(driver->CaptureStarted(), 1) << c.name;
    Destroy(driver);
  }
  int32_t error = 0;
  auto* driver = static_cast<VideoCaptureIOSDeviceDriver*>(
      VideoCaptureImpl::Create(1, "camera.back.0", &error, 0, nullptr, nullptr));
  ASSERT_NE(driver, nullptr);
  // A turn of 270 is reported as -90, and a code that is no known rotation, such as 7, falls back
  // to 0.
  driver->SetCaptureOrientation(kCameraRotation270, 0);
  EXPECT_EQ(driver->Rotation(), -90);
  driver->SetCaptureOrientation(7, 0);
  EXPECT_EQ(driver->Rotation(), 0);
  Destroy(driver);

  // Copies the first camera of the default list, which is the back camera opened below, and leaves
  // it only the Low preset. The search for a width of 200 then finds nothing.
  std::vector<camera::CameraDeviceDescription> lowOnly = {camera::CameraDevices()[0]};
  for (bool& p : lowOnly[0].presets) p = false;
  lowOnly[0].presets[camera::kCameraPresetLow] = true;
  camera::CameraSetDevices(lowOnly);
  driver = static_cast<VideoCaptureIOSDeviceDriver*>(
      VideoCaptureImpl::Create(1, "camera.back.0", &error, 0, nullptr, nullptr));
  ASSERT_NE(driver, nullptr);
  VideoCaptureCapability tiny;
  tiny.width = 200;
  // A caller cannot detect a missing preset from this answer; it shows only when the capture is
  // started.
  EXPECT_EQ(driver->SetCaptureSessionPreset(tiny), 0) << "answers 0 even without a preset";
  EXPECT_EQ(driver->StartCapture(tiny), -1) << "but no capture starts without one";
  Destroy(driver);
}

TEST_F(CaptureDriverTest, DeviceInfoListsPresetsAsCapabilities) {
  std::unique_ptr<DeviceInfoImpl> info(CreateDeviceInfo(0xffff));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->NumberOfDevices(), 2u);
  char name[256] = {};
  char unique[1024] = {};
  CameraBasicInfo basic;
  basic.name = name;
  // The caller owns the two text buffers and passes their capacities along with them.
  basic.nameCapacity = sizeof(name);
  basic.uniqueId = unique;
  basic.uniqueIdCapacity = sizeof(unique);
  ASSERT_EQ(info->GetDeviceName(1, &basic), 0);
  EXPECT_STREQ(unique, "camera.front.1");
  EXPECT_STREQ(name, "Front Camera");
  // Two devices are listed, so index 2 is the first one past the end.
  EXPECT_EQ(info->GetDeviceName(2, &basic), -1);

  ASSERT_EQ(info->NumberOfCapabilities("camera.back.0"), 6);
  // Expected in rising order of size. The index passed to GetCapability is the position in this
  // list, so 6 is the first one refused.
  const uint32_t sizes[6][2] = {{192, 144}, {352, 288}, {480, 360},
                                {640, 480}, {1280, 720}, {1920, 1080}};
  for (uint32_t i = 0; i < 6; ++i) {
    VideoCaptureCapability cap;
    ASSERT_EQ(info->GetCapability("camera.back.0", i, cap), 0);
    EXPECT_EQ(cap.width, sizes[i][0]);
    EXPECT_EQ(cap.height, sizes[i][1]);
    EXPECT_EQ(cap.maxFPS, 30u);
    EXPECT_EQ(cap.rawType, 11);
  }
  // The width of 5 is a marker: a refused query must leave the caller's capability as it was.
  VideoCaptureCapability untouched;
  untouched.width = 5;
  EXPECT_EQ(info->GetCapability("camera.back.0", 6, untouched), -1);
  EXPECT_TRUE(trace_.Saw("deviceCapabilityNumber=6 >= numberOfCapabities=6!"));
  EXPECT_EQ(untouched.width, 5u);
  // An unknown camera gives -1 and not 0, so it can be told from a camera without capabilities.
  EXPECT_EQ(info->NumberOfCapabilities("camera.nowhere"), -1);
  EXPECT_EQ(info->GetCapability("camera.nowhere", 0, untouched), -1);
  int32_t orientation = 0;
  // The id is not looked up: a name that matches no camera still gets the fixed orientation.
  EXPECT_EQ(info->GetOrientation("anything", &orientation), 0);
  EXPECT_EQ(orientation, 15);
  VideoCaptureCapability best;
  EXPECT_EQ(info->GetBestMatchedCapabilityWithCodec("camera.back.0", untouched, best), -1)
      << "no capability map on this platform";
  EXPECT_EQ(info->GetBestMatchedCapability("camera.back.0", untouched, best), -1);

  // Sampled after the first object has listed the cameras. The second object must answer with the
  // same count of probes, which shows that the cache was used.
  const int32_t probes = VideoCaptureIOSDeviceInfoObjC::ProbeCountForTesting();
  std::unique_ptr<DeviceInfoImpl> second(CreateDeviceInfo(0xffff));
  EXPECT_EQ(second->NumberOfCapabilities("camera.front.1"), 6);
  EXPECT_EQ(VideoCaptureIOSDeviceInfoObjC::ProbeCountForTesting(), probes)
      << "a second object copies the first enumeration";
}

// A platform class that loads a capability map, to run the base search.
class MapDeviceInfo : public DeviceInfoImpl {
 public:
  explicit MapDeviceInfo(std::vector<VideoCaptureCapability> caps)
      : DeviceInfoImpl(1), caps_(std::move(caps)) {}
  uint32_t NumberOfDevices() override { return 1; }
  int32_t GetDeviceName(uint32_t, CameraBasicInfo*) override { return 0; }
  int32_t Init() override { return 0; }

 protected:
  // The map owns its entries through plain pointers, so they are deleted before it is cleared. The
  // key is the position in caps_, which is why the search results in the test below can be read as
  // indexes.
  int32_t CreateCapabilityMap(const char* uniqueId) override {
    for (auto& entry : captureCapabilities_) delete entry.second;
    captureCapabilities_.clear();
    for (size_t i = 0; i < caps_.size(); ++i) {
      captureCapabilities_[static_cast<int32_t>(i)] = new VideoCaptureCapability(caps_[i]);
    }
    // strdup allocates with malloc, so the previous name is released with free and not with
    // delete; a null name is fine here.
    free(lastUsedDeviceName_);
    lastUsedDeviceName_ = strdup(uniqueId);
    lastUsedDeviceNameLength_ = static_cast<uint32_t>(strlen(uniqueId));
    return static_cast<int32_t>(captureCapabilities_.size());
  }

 private:
  std::vector<VideoCaptureCapability> caps_;
};

VideoCaptureCapability Cap(uint32_t w, uint32_t h, int32_t rawType = 0) {
  VideoCaptureCapability cap;
  cap.width = w;
  cap.height = h;
  cap.maxFPS = 30;
  cap.rawType = rawType;
  return cap;
}

TEST(DeviceInfoBestMatchTest, SearchesTheCapabilityMap) {
  struct Case {
    const char* name;
    std::vector<VideoCaptureCapability> caps;
    VideoCaptureCapability request;
    // The index in caps of the entry that must be chosen; all three rows expect 1.
    int32_t expected;
  };
  // In the second row 1366x770 is the largest, but neither side divides by 16, so 1280x720 (80 by
  // 45 blocks) wins. In the third row the request names raw type 11 and entry 0 matches it
  // exactly, yet entry 1 with type 10 is preferred.
  const Case cases[] = {
      {"640x480 among three", {Cap(352, 288), Cap(640, 480), Cap(1280, 720)}, Cap(640, 480), 1},
      {"larger than all: the largest of whole blocks",
       {Cap(352, 288), Cap(1280, 720), Cap(1366, 770)}, Cap(4000, 3000), 1},
      {"1080p prefers raw type 10",
       {Cap(1920, 1080, 11), Cap(1920, 1080, 10), Cap(1920, 1080, 12)}, Cap(1920, 1080, 11), 1},
  };
  for (const Case& c : cases) {
    // A new object for each case, so the map of one case is not searched in the next.
    MapDeviceInfo info(c.caps);
    VideoCaptureCapability result;
    EXPECT_EQ(info.GetBestMatchedCapabilityWithCodec("cam", c.request, result), c.expected)
        << c.name;
    EXPECT_EQ(info.NumberOfCapabilities("cam"), static_cast<int32_t>(c.caps.size())) << c.name;
  }
}

}  // namespace
}  // namespace capture_driver_test
