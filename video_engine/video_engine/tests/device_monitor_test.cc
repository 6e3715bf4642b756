// The device monitor: the first list is a baseline, later lists report the
// cameras removed and added (by unique id) in the camera-change payload, a
// camera read half-way is retried at the next run, the list is capped at
// 30, runs come once a second on the virtual clock, and the callback may
// deregister itself from inside its call (it then gets nothing more).
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "video_engine/video_capture/device_info_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"

namespace device_monitor_test {

using oxe_engine::CameraBasicInfo;
using oxe_engine::CameraChangePayload;
using oxe_engine::DeviceMonitorImpl;

struct Camera {
  std::string name;
  std::string id;
};

// A camera list the test sets; a camera with an empty name models one that
// is still appearing.
class FakeDeviceInfo : public oxe_engine::DeviceInfoImpl {
 public:
  FakeDeviceInfo() : DeviceInfoImpl(0) {}
  std::vector<Camera> cameras;
  uint32_t NumberOfDevices() override { return static_cast<uint32_t>(cameras.size()); }
  int32_t GetDeviceName(uint32_t index, CameraBasicInfo* info) override {
    if (index >= cameras.size()) return -1;
    snprintf(info->name, info->nameCapacity, "%s", cameras[index].name.c_str());
    snprintf(info->uniqueId, info->uniqueIdCapacity, "%s", cameras[index].id.c_str());
    return 0;
  }
  int32_t Init() override { return 0; }

 protected:
  int32_t CreateCapabilityMap(const char*) override { return -1; }
};

struct Change {
  std::string name;
  std::string id;
  int32_t state;
};

class Recorder : public oxe_engine::VideoCaptureDeviceChange {
 public:
  std::vector<Change> changes;
  DeviceMonitorImpl* deregister_from_call = nullptr;
  void OnCapDeviceChange() override {}
  void OnCapDeviceChangeHandle(void* data) override {
    const auto* payload = static_cast<const CameraChangePayload*>(data);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Only the name, the id and the state are written.
    for (size_t i = 256; i < 512; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
    int32_t state = 0;
    std::memcpy(&state, bytes + 1536, sizeof(state));
    changes.push_back({payload->acCaptureName, std::string(reinterpret_cast<const char*>(bytes + 512)),
                       state});
    if (deregister_from_call != nullptr) deregister_from_call->DeregisterDeviceChangeCallback();
  }
};

struct MonitorFixture : ::testing::Test {
  void SetUp() override {
    monitor.SetDeviceInfo(&info);
    monitor.RegisterDeviceChangeCallback(&recorder);
  }
  platform::os::ManualClock clock{1000000000};
  FakeDeviceInfo info;
  Recorder recorder;
  DeviceMonitorImpl monitor{1, &clock};
};

TEST_F(MonitorFixture, ReportsRemovedThenAddedCamerasAfterTheBaseline) {
  const Camera front{"Front", "cam-front"};
  const Camera back{"Back", "cam-back"};
  const Camera usb{"USB", "cam-usb"};
  const struct {
    const char* step;
    std::vector<Camera> cameras;
    std::vector<Change> expected;
  } steps[] = {
      {"baseline", {front, back}, {}},
      {"nothing changed", {back, front}, {}},  // order does not matter
      {"back unplugged", {front}, {{"Back", "cam-back", oxe_engine::kDeviceMonitorRemoved}}},
      {"swap", {usb}, {{"Front", "cam-front", 2}, {"USB", "cam-usb", 1}}},
      // A camera whose name reads empty: the run is dropped and retried.
      {"half-way", {usb, {"", "cam-new"}}, {}},
      {"retried", {usb, {"New", "cam-new"}}, {{"New", "cam-new", 1}}},
      {"all gone", {}, {{"USB", "cam-usb", 2}, {"New", "cam-new", 2}}},
  };
  for (const auto& step : steps) {
    info.cameras = step.cameras;
    recorder.changes.clear();
    EXPECT_EQ(monitor.Process(), 0);
    ASSERT_EQ(recorder.changes.size(), step.expected.size()) << step.step;
    for (size_t i = 0; i < step.expected.size(); ++i) {
      EXPECT_EQ(recorder.changes[i].name, step.expected[i].name) << step.step;
      EXPECT_EQ(recorder.changes[i].id, step.expected[i].id) << step.step;
      EXPECT_EQ(recorder.changes[i].state, step.expected[i].state) << step.step;
    }
  }
}

TEST_F(MonitorFixture, HalfReadListKeepsThePreviousOneForTheRetry) {
  vci_testing::TraceLines trace;
  info.cameras = {{"A", "a"}, {"B", "b"}};
  monitor.Process();
  // B disappears while a new camera is still half-way: the failed read
  // must not replace the list B is compared against.
  info.cameras = {{"A", "a"}, {"", "c"}};
  monitor.Process();
  EXPECT_TRUE(trace.Saw("device changing, need retry, num: 2, curName:, curGuid:c"));
  EXPECT_TRUE(recorder.changes.empty());
  info.cameras = {{"A", "a"}, {"C", "c"}};
  monitor.Process();
  ASSERT_EQ(recorder.changes.size(), 2u);
  EXPECT_EQ(recorder.changes[0].id, "b");
  EXPECT_EQ(recorder.changes[0].state, 2);
  EXPECT_EQ(recorder.changes[1].id, "c");
  EXPECT_EQ(recorder.changes[1].state, 1);
}

TEST_F(MonitorFixture, ThirtyOneCamerasAreReadAsThirty) {
  vci_testing::TraceLines trace;
  for (int i = 0; i < 31; ++i) {
    info.cameras.push_back({"cam" + std::to_string(i), "id" + std::to_string(i)});
  }
  monitor.Process();
  EXPECT_TRUE(trace.Saw("device number: 31"));
  // The 31st was never listed, so losing it reports nothing; losing the
  // 30th does.
  info.cameras.pop_back();
  monitor.Process();
  EXPECT_TRUE(recorder.changes.empty());
  info.cameras.erase(info.cameras.begin() + 29);
  monitor.Process();
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].id, "id29");
}

TEST_F(MonitorFixture, RunsOnceASecondAndOnlyWithCallbackAndDevices) {
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 1000);
  clock.AdvanceMs(400);
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 600);
  clock.AdvanceMs(5000);
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 0);
  monitor.Process();
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 1000);

  info.cameras = {{"A", "a"}};
  monitor.Process();  // the run above read the (empty) baseline
  ASSERT_EQ(recorder.changes.size(), 1u);
  recorder.changes.clear();
  monitor.DeregisterDeviceChangeCallback();
  info.cameras = {};
  monitor.Process();
  EXPECT_TRUE(recorder.changes.empty());
  // Without device information the counts stay 0.
  monitor.SetDeviceInfo(nullptr);
  int32_t added = -1;
  int32_t removed = -1;
  EXPECT_EQ(monitor.CheckDeviceStateChange(&added, &removed), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(removed, 0);
}

TEST_F(MonitorFixture, CallbackMayDeregisterItselfFromItsCall) {
  info.cameras = {{"A", "a"}, {"B", "b"}};
  monitor.Process();
  info.cameras = {};
  recorder.deregister_from_call = &monitor;
  // Would deadlock if the run held the registration lock while calling.
  monitor.Process();
  // Removed from inside the run's first delivery: the run's second record
  // is not delivered to it (its owner may have freed it), nor is anything
  // of the next run.
  EXPECT_EQ(recorder.changes.size(), 1u);
  info.cameras = {{"C", "c"}};
  monitor.Process();
  EXPECT_EQ(recorder.changes.size(), 1u);
}

}  // namespace device_monitor_test
