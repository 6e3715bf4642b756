// The message registrations of a decoder channel's events (decoded size
// change 400, IDR request 401) and of the engine-wide camera change (100)
// through OXE_V_Engine_SetMsgCallback: each event reaches the callback
// registered for it with its user value and record, a new registration
// replaces the old one, a removed callback is not called again, and a
// deleted channel takes its registrations with it.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_listed_cameras.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel.h"

namespace oxe_video_msg_channels_test {

using oxe_engine_testing::EngineFixture;

struct Seen {
  uint64_t user;
  uint32_t type;
  std::vector<uint8_t> record;
};

std::mutex g_seen_lock;
std::vector<Seen> g_seen;

std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> hold(g_seen_lock);
  std::vector<Seen> seen;
  seen.swap(g_seen);
  return seen;
}

// Keeps what each message carries: the three words of a size change, the
// handle of an IDR request, the whole camera-change record.
int32_t OnMessage(uint64_t user, uint32_t type, void* record) {
  size_t bytes = 0;
  if (type == OXE_V_MSG_DECODE_SIZE_CHANGED) bytes = 3 * sizeof(uint32_t);
  if (type == OXE_V_MSG_IDR_REQUEST) bytes = sizeof(void*);
  if (type == OXE_V_MSG_CAMERA_CHANGED) bytes = sizeof(oxe_engine::CameraChangePayload);
  if (type == OXE_V_MSG_IDR_REQUEST) {
    const uint8_t* handle = reinterpret_cast<const uint8_t*>(&record);
    std::lock_guard<std::mutex> hold(g_seen_lock);
    g_seen.push_back({user, type, std::vector<uint8_t>(handle, handle + bytes)});
    return 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(record);
  std::lock_guard<std::mutex> hold(g_seen_lock);
  g_seen.push_back({user, type, p != nullptr ? std::vector<uint8_t>(p, p + bytes) : std::vector<uint8_t>()});
  return 0;
}

std::vector<uint8_t> Words(std::vector<uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * sizeof(uint32_t));
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

std::vector<uint8_t> HandleBytes(OXE_V_HANDLE handle) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&handle);
  return std::vector<uint8_t>(p, p + sizeof(handle));
}

class MsgChannels : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
    TakeSeen();
  }
  // Raises both events on the decoder channel's receive side; the size
  // differs every time, so each raise is a change.
  void Raise(OXE_V_HANDLE dec) {
    ++raises_;
    oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
    oxe_engine::ViEChannel* channel = scoped.Channel(static_cast<oxe_engine::OxeDecoderChannel*>(dec)->channel_id);
    ASSERT_NE(channel, nullptr);
    channel->DecoderFrameChange(channel->ChannelId(), 640 + raises_ * 16, 360);
    channel->ForceIdrRequest();
  }
  uint32_t raises_ = 0;
};

TEST_F(MsgChannels, DecoderEventsReachTheirCallbacksUntilRemoved) {
  OXE_V_HANDLE dec = nullptr;
  ASSERT_EQ(OXE_V_Decoder_Create(&dec), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(4, OXE_V_MSG_DECODE_SIZE_CHANGED, dec, &OnMessage), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(5, OXE_V_MSG_IDR_REQUEST, dec, &OnMessage), 0);
  Raise(dec);
  std::vector<Seen> seen = TakeSeen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].user, 4u);
  EXPECT_EQ(seen[0].type, OXE_V_MSG_DECODE_SIZE_CHANGED);
  EXPECT_EQ(seen[0].record, Words({0, 656, 360})) << "width and height in the second and third words";
  EXPECT_EQ(seen[1].user, 5u);
  EXPECT_EQ(seen[1].type, OXE_V_MSG_IDR_REQUEST);
  EXPECT_EQ(seen[1].record, HandleBytes(dec)) << "an IDR request names its channel";

  // Registering again replaces the user value and function; removing one
  // leaves the other.
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(9, OXE_V_MSG_IDR_REQUEST, dec, &OnMessage), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(4, OXE_V_MSG_DECODE_SIZE_CHANGED, dec, nullptr), 0);
  Raise(dec);
  seen = TakeSeen();
  ASSERT_EQ(seen.size(), 1u) << "the removed size-change callback is not called";
  EXPECT_EQ(seen[0].user, 9u);
  EXPECT_EQ(seen[0].type, OXE_V_MSG_IDR_REQUEST);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(9, OXE_V_MSG_IDR_REQUEST, dec, nullptr), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(9, OXE_V_MSG_IDR_REQUEST, dec, nullptr), 0) << "removing twice";
  Raise(dec);
  EXPECT_TRUE(TakeSeen().empty());

  // Deleting a channel with both registered removes them (no leak, no
  // late call); the handle is then refused.
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(4, OXE_V_MSG_DECODE_SIZE_CHANGED, dec, &OnMessage), 0);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(5, OXE_V_MSG_IDR_REQUEST, dec, &OnMessage), 0);
  ASSERT_EQ(OXE_V_Decoder_Delete(dec), 0);
  EXPECT_EQ(OXE_V_Engine_SetMsgCallback(5, OXE_V_MSG_IDR_REQUEST, dec, &OnMessage), OXE_V_ERR_BAD_HANDLE);
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(MsgChannels, DecoderEventsNeedADecoderHandle) {
  OXE_V_HANDLE enc = nullptr;
  ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
  for (uint32_t type : {OXE_V_MSG_DECODE_SIZE_CHANGED, OXE_V_MSG_IDR_REQUEST}) {
    EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, type, enc, &OnMessage), OXE_V_ERR_BAD_HANDLE) << type;
    EXPECT_EQ(OXE_V_Engine_SetMsgCallback(1, type, nullptr, &OnMessage), OXE_V_ERR_BAD_HANDLE) << type;
  }
  ASSERT_EQ(OXE_V_Encoder_Delete(enc), 0);
}

using oxe_engine_testing::ListedCameras;

// What a camera-change record says: the id and the state (1 added,
// 2 removed), read where the application's camera record has them.
struct CameraChange {
  std::string id;
  int32_t state;
  bool operator==(const CameraChange& o) const { return id == o.id && state == o.state; }
};

std::vector<CameraChange> CameraChanges(const std::vector<Seen>& seen, uint64_t user) {
  std::vector<CameraChange> changes;
  for (const Seen& s : seen) {
    EXPECT_EQ(s.type, OXE_V_MSG_CAMERA_CHANGED);
    EXPECT_EQ(s.user, user);
    if (s.record.size() != sizeof(OXE_V_CAMERA_INFO)) continue;
    OXE_V_CAMERA_INFO camera{};
    std::memcpy(&camera, s.record.data(), s.record.size());
    changes.push_back({std::string(camera.szCameraID), camera.iReserved});
  }
  return changes;
}

TEST_F(MsgChannels, CameraChangesReachTheEngineWideCallback) {
  // Lives as long as the process: the engine's process thread may be in a
  // run with it while the test ends.
  static ListedCameras* cameras = new ListedCameras();
  oxe_engine::DeviceMonitorImpl* monitor = oxe_engine::OxeEngineObject()->device_monitor();
  ASSERT_NE(monitor, nullptr);
  cameras->Set({"front"});
  monitor->SetDeviceInfo(cameras);
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(3, OXE_V_MSG_CAMERA_CHANGED, nullptr, &OnMessage), 0);
  // Two runs: whatever list the monitor had before, "front" is now known.
  monitor->Process();
  monitor->Process();
  TakeSeen();
  // A run (this one or the process thread's, which the list lock orders)
  // delivers each change once.
  cameras->Set({"back"});
  monitor->Process();
  EXPECT_EQ(CameraChanges(TakeSeen(), 3), (std::vector<CameraChange>{{"front", 2}, {"back", 1}}));
  // A second registration replaces the first.
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(8, OXE_V_MSG_CAMERA_CHANGED, nullptr, &OnMessage), 0);
  cameras->Set({});
  monitor->Process();
  EXPECT_EQ(CameraChanges(TakeSeen(), 8), (std::vector<CameraChange>{{"back", 2}}));
  ASSERT_EQ(OXE_V_Engine_SetMsgCallback(8, OXE_V_MSG_CAMERA_CHANGED, nullptr, nullptr), 0);
  cameras->Set({"usb"});
  monitor->Process();
  EXPECT_TRUE(TakeSeen().empty()) << "the removed callback is not called";
  monitor->SetDeviceInfo(nullptr);
}

}  // namespace oxe_video_msg_channels_test
