// The sharer's cast picture size and, on a meeting-room device, its local
// cast-screen view, over a stand-in capture and encoder.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"

namespace ss_sharer_cast_test {

using ss_testing::RecordingNetwork;
using ss_testing::SinkRecorder;
using ss_testing::TestSharer;

constexpr uint64_t kUser = 91;
constexpr uint32_t kNode = 0x00460013;

class SharerCastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SinkRecorder::Get().Clear();
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(640, 360, 32);
    ss_testing::UseScreenCodecSettings();
    ASSERT_EQ(ss_testing::NegotiateScreenCodecs(), SS_OK);
    ASSERT_EQ(state_.AddUser(kUser), SS_OK);
    sharer_.SetUserNo(kUser);
    ASSERT_EQ(sharer_.Init(&SinkRecorder::Callback, kNode, &network_, &state_, kUser), SS_OK);
  }
  void TearDown() override {
    sharer_.Stop(0);
    CapMgr_DestroyMonitor();
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
  }

  RecordingNetwork network_;
  CSsState state_;
  TestSharer sharer_;
};

// ---- the cast size ----------------------------------------------------------

// Counts the positions it is handed that do not belong to one of the two
// sizes the writer alternates between.
class PairCheckingCursor : public CSsCursorSender {
 public:
  void SetDisplayOrigin(int32_t, int32_t) override {}
  uint32_t Start(uint32_t) override { return 0; }
  uint32_t OnPicture() override { return 0; }
  void SetScaleFactor(double, double) override {}
  uint32_t SendPosition(uint32_t, int16_t x, int16_t y) override {
    ++sent;
    const bool landscape = x == 1920 && y == 1080;
    const bool portrait = x == 1080 && y == 1920;
    if (!landscape && !portrait && torn.fetch_add(1) == 0) {
      firstX.store(x);
      firstY.store(y);
    }
    return 0;
  }
  std::atomic<uint32_t> sent{0};
  std::atomic<uint32_t> torn{0};
  std::atomic<int32_t> firstX{0};
  std::atomic<int32_t> firstY{0};
};

// The application turns its device while it reports its pointer: one
// thread sets the cast size to landscape and portrait in turn, the other
// reports the pointer at the far corner of its picture, so each report
// scales to the cast size it saw. Every one must be one whole size, never
// the width of one and the height of the other.
TEST_F(SharerCastTest, PointerReportsNeverPairTheWidthOfOneCastSizeWithTheHeightOfAnother) {
  PairCheckingCursor cursor;
  sharer_.SetCursorSender(&cursor);
  sharer_.UpdateCastResolution(1920, 1080);
  constexpr uint32_t kReports = 20000;
  std::atomic<bool> done{false};
  std::thread rotator([&] {
    for (uint32_t turn = 0; !done.load(); ++turn) {
      if (turn % 2 == 0) {
        sharer_.UpdateCastResolution(1080, 1920);
      } else {
        sharer_.UpdateCastResolution(1920, 1080);
      }
    }
  });
  for (uint32_t i = 0; i < kReports && cursor.torn.load() == 0; ++i) sharer_.UpdateMouseInfo(500, 500, 500, 500, 0);
  done.store(true);
  rotator.join();
  sharer_.SetCursorSender(nullptr);
  EXPECT_EQ(cursor.torn.load(), 0u) << "a report scaled to " << cursor.firstX.load() << " x " << cursor.firstY.load()
                                    << " after " << cursor.sent.load() << " reports";
  EXPECT_GT(cursor.sent.load(), 0u);
}

}  // namespace ss_sharer_cast_test
