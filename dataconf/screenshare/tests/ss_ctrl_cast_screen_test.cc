// The meeting-room device's cast-screen view reached through the
// screen-share component, over the library's real sharer and the real
// video engine: the share's preparation makes the view, the application's
// switch (property 42) turns it on and off, the pictures the application
// pushes come back from the screen-data query as a viewer would show them,
// its pointer is drawn in them, and the share's stop ends the view.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/screenshare/ss_cast_render.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/testing/ss_cast_picture.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "support/testing/wait_until.h"

namespace ss_ctrl_cast_screen_test {

// Each test drives one real component through a whole share of its own user: the fixture builds
// the monitor, the codecs and the component, `Push` feeds one fixed picture in, and `ScreenData`
// reads the view back for a pixel comparison. The view fills in its own time, so the tests poll
// the query instead of expecting a picture right after a push. The rendering switch and the
// decoder record go through a settings singleton that outlives the component, so the teardown has
// to reset them.
constexpr uint64_t kOwn = 100;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;
constexpr int kConversionTolerance = 4;
// Far above the conversion tolerance, so that small colour errors drop out and just the pointer's
// pixels count as different.
constexpr int kCursorDiffers = 60;

class SsCtrlCastScreenTest : public ss_testing::QelFixture {
 protected:
  // Also runs when a test stopped halfway through its setup, hence the null check. With `ctrl_`
  // cleared, `SetRendering(0)` below goes straight to the settings singleton.
  void TearDown() override {
    if (ctrl_ != nullptr) {
      ctrl_->UnInitialize();
      ctrl_->Release();
      ctrl_ = nullptr;
    }
    SetRendering(0);
    // Put back to 0 so that no later test starts as a meeting-room device.
    if (CSsQELAdapter* adapter = CSsQELAdapter::PeekInstance()) adapter->devType.store(0);
    CapMgr_DestroyMonitor();
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
    QelFixture::TearDown();
  }
  // The component of a device of `deviceType` with its own share running,
  // prepared and started as the proxy does it.
  void StartOwnShare(uint32_t deviceType) {
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(kWidth, kHeight, 32);
    ss_testing::UseScreenCodecSettings();
    ASSERT_EQ(ss_testing::NegotiateScreenCodecs(), SS_OK);
    ctrl_ = new CSsCtrl();
    ComInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.user_id = static_cast<uint32_t>(kOwn);
    // Has to be in the record before `Initialize`: the device type decides whether the preparation
    // below makes a cast view.
    init.dev_type = deviceType;
    ASSERT_EQ(ctrl_->Initialize(&init), SS_OK);
    ctrl_->AttachNodeInfo(nullptr, 7);
    ctrl_->InitMyNodeId(7, kOwn);
    ASSERT_EQ(ctrl_->RegSink(&sink_, 1, 2), SS_OK);
    ctrl_->share_type_word.store(0);
    AuxStreamInfo info{};
    ASSERT_EQ(ctrl_->SH_Prepare_Share(&info), SS_OK);
    ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
    sharer_ = dynamic_cast<CSsRoleSharer*>(ctrl_->FindRole(kOwn));
    ASSERT_NE(sharer_, nullptr);
  }
  uint32_t SetRendering(uint32_t on) {
    return ctrl_ != nullptr ? ctrl_->SH_SetProp(AS_PROP_DATA_RENDERING, &on, sizeof(on))
                            : CSsSetting::GetInstance()->SetProp(AS_PROP_DATA_RENDERING, &on, sizeof(on));
  }
  void Push() {
    ctrl_->SH_ViewCaptureUpdateData(kWidth, kHeight, 32, picture_.data(), static_cast<uint32_t>(picture_.size()),
                                    kWidth * 4);
  }
  // The component's screen-data query for the own user into `shown`.
  uint32_t ScreenData(std::vector<uint8_t>* shown, SsScreenDataRecord* record) {
    // Zeroed on each query, so a picture left from an earlier one can't pass the comparison. The
    // record carries the raw address of this buffer (640 * 360 * 4 = 921600 bytes), so the vector
    // must not be resized before the query returns.
    shown->assign(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    *record = SsScreenDataRecord{reinterpret_cast<uintptr_t>(shown->data()), shown->size(), 0, 0, kOwn};
    return ctrl_->SH_GetScreenData(record);
  }

  ss_testing::RecordingAsSink sink_;
  CSsCtrl* ctrl_ = nullptr;
  // Borrowed from the component, which the teardown releases; the tests don't use it after
  // `SH_Stop`.
  CSsRoleSharer* sharer_ = nullptr;
  const std::vector<uint8_t> picture_ = ss_testing::CastTestPicture(kWidth, kHeight, 3);
  // Computed from `picture_`, which therefore has to be declared first.
  const std::vector<uint8_t> expected_ = ss_testing::ExpectedBgra(picture_, kWidth, kHeight);
};

TEST_F(SsCtrlCastScreenTest, TheMeetingRoomDevicesViewShowsWhatItSharesThroughTheComponent) {
  StartOwnShare(SS_DEVICE_TYPE_MEETING_ROOM);
  ASSERT_NE(sharer_->GetCastFrameData(), nullptr) << "the preparation made the view's ring";
  ASSERT_NE(sharer_->GetCastScreenRender(), nullptr);
  ASSERT_NE(sharer_->GetCastCursorPlayer(), nullptr);
  // Kept in a local because the same task is asked again after the stop whether it still runs.
  CSsTask* task = sharer_->GetCastScreenTask();
  ASSERT_NE(task, nullptr) << "the start started the view's task";
  // The only push of this test: the picture handed over while the view is off is the one that must
  // show once it is switched on.
  Push();
  std::vector<uint8_t> shown;
  SsScreenDataRecord record;
  EXPECT_EQ(ScreenData(&shown, &record), SS_ERR_NO_SCREEN_DATA) << "the view is off until the application says";

  ASSERT_EQ(SetRendering(1), SS_OK);
  EXPECT_TRUE(sharer_->GetCSRendering());
  ss_testing::PictureDifference d;
  // A failed query just means another try. `d` lives outside the lambda so that the failure
  // message can report the last comparison.
  const bool matched = rtc_testing::WaitUntil([&] {
    if (ScreenData(&shown, &record) != SS_OK) return false;
    d = ss_testing::ComparePictures(shown, expected_, kWidth, kConversionTolerance);
    return d.beyond == 0;
  });
  EXPECT_TRUE(matched) << d.beyond << " pixels off by more than " << kConversionTolerance << ", at most "
                       << d.maxError;
  EXPECT_EQ(record.width, kWidth);
  EXPECT_EQ(record.height, kHeight);

  // The application's pointer, in a picture twice the pushed size.
  ctrl_->SH_OnMouseInfoUpdate(2 * 300, 2 * 150, 2 * kWidth, 2 * kHeight, 0);
  // The pointer at (600, 300) in a 1280 x 720 picture must land at (300, 150) in the 640 x 360
  // view. At least 40 pixels have to change, all within columns 300 to 311 and rows 150 to 170,
  // which rules out both a missing pointer and an unscaled one.
  const bool pointed = rtc_testing::WaitUntil([&] {
    if (ScreenData(&shown, &record) != SS_OK) return false;
    d = ss_testing::ComparePictures(shown, expected_, kWidth, kCursorDiffers);
    return d.beyond >= 40 && d.left >= 300 && d.right <= 311 && d.top >= 150 && d.bottom <= 170;
  });
  EXPECT_TRUE(pointed) << d.beyond << " pixels differ over (" << d.left << ", " << d.top << ")-(" << d.right << ", "
                       << d.bottom << ")";

  // Switched off while the share still runs, because the flag is read from the sharer and that has
  // to happen before the stop.
  ASSERT_EQ(SetRendering(0), SS_OK);
  EXPECT_FALSE(sharer_->GetCSRendering()) << "switched off";
  EXPECT_EQ(ctrl_->SH_Stop(), SS_OK);
  EXPECT_FALSE(task->IsRunning()) << "the stop ended the view's task";
  EXPECT_EQ(ScreenData(&shown, &record), SS_ERR_MISSING) << "no share, no screen data";
}

TEST_F(SsCtrlCastScreenTest, OtherDevicesHaveNoCastView) {
  StartOwnShare(3);
  EXPECT_EQ(sharer_->GetCastFrameData(), nullptr);
  EXPECT_EQ(sharer_->GetCastScreenTask(), nullptr);
  // The switch is accepted even without a cast view; the difference shows only in the query, which
  // fails and leaves the record's width at the 0 it was given.
  ASSERT_EQ(SetRendering(1), SS_OK);
  std::vector<uint8_t> shown;
  SsScreenDataRecord record;
  EXPECT_EQ(ScreenData(&shown, &record), SS_ERR_NULL_ARG) << "no annotation render to ask either";
  EXPECT_EQ(record.width, 0u);
}

}  // namespace ss_ctrl_cast_screen_test
