// The viewer role: start and stop of viewing over the real engine adapter,
// the decoder's and the render's messages, the RENDER pass on a virtual
// clock (called directly, no task thread), and the fit of the shared
// screen into the view.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_decoder.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "dataconf/screenshare/testing/ss_render_fakes.h"

namespace ss_viewer_test {

using ss_testing::QelEngineProbe;

// Drives a CSsRoleViewer and checks it through its return values, the engine's log lines and the
// notices it sends to Sink, which are copied into g_calls and filtered with Calls. ViewerTest
// empties that log, gives the settings a decoder entry, adds the sharer to the state store and
// only then calls Init. ViewerRenderPass builds the ring, render and window by hand, without
// RecvStart, so one RenderFrame call is one pass at a known tick. ViewerGeometry writes sizes into
// the CSsSetting singleton and reads the computed fit back. What these two fixtures change in the
// singleton is put back in their TearDown, before the base one runs.
constexpr uint64_t kSharer = 9001;
constexpr uint64_t kLocal = 12;

struct SinkCall {
  uint32_t channel;
  uint64_t msg, p1, p2;
  std::vector<uint8_t> data;
};
// Guards g_calls in Sink, Calls and SetUp alike, so that a notice arriving on a task's thread
// cannot change the vector while a test copies from it.
std::mutex g_lock;
std::vector<SinkCall> g_calls;

uint32_t Sink(uint32_t channel, uint64_t msg, uint64_t p1, uint64_t p2, void* data, uint64_t length) {
  // Left out before anything is recorded, so a test that asks Calls for this channel gets an empty
  // list.
  if (channel == SS_CB_EVENT_TRACK) return 0;
  SinkCall call{channel, msg, p1, p2, {}};
  // The bytes are copied, since a test reads them long after the callback has returned. `length`
  // counts only with a non-null pointer; an empty `data` can therefore mean a null pointer or a
  // zero length.
  if (data != nullptr) call.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls.push_back(call);
  return 0;
}

// Returns copies in order of arrival, so index 0 is the earliest call. The result is a snapshot:
// later notices need a new call, and counts run from the start of the test, not from the last
// look.
std::vector<SinkCall> Calls(uint32_t channel, uint64_t msg) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<SinkCall> found;
  for (const SinkCall& c : g_calls) {
    if (c.channel == channel && c.msg == msg) found.push_back(c);
  }
  return found;
}

uint64_t U64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  // Copied rather than cast, because a field inside a byte vector need not be aligned. The caller
  // must know that at + 8 bytes exist: the index is not checked.
  memcpy(&v, &b[at], 8);
  return v;
}

class ViewerTest : public ss_testing::QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    {
      // The log is a global and outlives each fixture; without this the exact counts in the tests
      // would include the calls of the test before.
      std::lock_guard<std::mutex> hold(g_lock);
      g_calls.clear();
    }
    SsCodecCapability entry{};
    entry.eType = 4;
    entry.ucPT = 125;
    SsDecodersInfo info{};
    info.wSize = 32;
    // The count has to match what pDcodeInfo points at, here the single `entry` above.
    info.ucInfoCount = 1;
    info.pDcodeInfo = &entry;
    info.wMaxBitRate = 2048;
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&info);
    // The sharer gets its record in the state store here; the annotation test later reads the
    // record's dwPPI back.
    ASSERT_EQ(state_.AddUser(kSharer), 0u);
    ASSERT_EQ(viewer_.Init(&Sink, 0x10002, &network_, &state_, kLocal), 0u);
  }
  void TearDown() override {
    // The result is ignored on purpose: after a test that has already stopped, or never started,
    // Stop only answers with an error code. It runs before the base TearDown, so the view ends
    // first.
    viewer_.Stop(0, 0);
    QelFixture::TearDown();
  }
  // The 7 is an arbitrary marker that the start test looks for in the receive notice.
  SsRecvStartInfo Start(uint32_t w, uint32_t h) { return SsRecvStartInfo{w, h, kSharer, 7}; }

  // network_ and state_ stand before viewer_, which gets their addresses in Init. Members are
  // destroyed in reverse order, so the viewer goes while both still exist.
  ss_testing::RecordingNetwork network_;
  CSsState state_;
  ss_testing::RecordingDisplay display_;
  CSsRoleViewer viewer_;
};

TEST_F(ViewerTest, StartSizesTheRingOpensTheDecoderAndAnnouncesTheChannel) {
  const SsRecvStartInfo info = Start(1920, 1080);
  ASSERT_EQ(viewer_.RecvStart(&info), 0u);
  EXPECT_EQ(viewer_.GetMajorState(), 1u);
  SsFrameSlot tmpl{};
  viewer_.GetFrameData()->CopyFrameBufferInfo(&tmpl);
  // Four bytes a pixel: 1920 * 4 = 7680 bytes a line, and 7680 * 1080 = 8294400 bytes a frame.
  EXPECT_EQ(tmpl.dwLineSize, 7680u);
  EXPECT_EQ(tmpl.dwSize, 8294400u);
  EXPECT_FALSE(log_.Matching("=== CSsRoleViewer::InitFramePduBuffNew dwFrameSize = 8294400").empty());
  ASSERT_NE(viewer_.GetDecoder(), nullptr);
  ASSERT_NE(viewer_.GetRender(), nullptr);
  const std::vector<SinkCall> aux = Calls(SS_CB_AUX, COMPT_MSG_AS_ON_RECV_AUX);
  ASSERT_EQ(aux.size(), 1u);
  // Checked with ASSERT because the reads below index without bounds. They use the decoder channel
  // at 16, the 16-bit width and height at 24 and 26, the start's parameter at 28 and the sharer's
  // number at 32, whose 8 bytes end the 40.
  ASSERT_EQ(aux[0].data.size(), 40u);
  EXPECT_EQ(U64(aux[0].data, 16), CSsSetting::GetInstance()->GetDecChannel());
  EXPECT_NE(U64(aux[0].data, 16), 0u) << "the decoder channel the engine opened";
  uint16_t wh[2];
  memcpy(wh, &aux[0].data[24], 4);
  EXPECT_EQ(wh[0], 1920);
  EXPECT_EQ(wh[1], 1080);
  EXPECT_EQ(aux[0].data[28], 7) << "recvParam passed on";
  EXPECT_EQ(U64(aux[0].data, 32), kSharer);
  EXPECT_EQ(Calls(SS_CB_VIEW, SS_VIEW_MSG_SIZE).size(), 1u) << "the remote screen size";

  // A second start while viewing starts nothing.
  EXPECT_EQ(viewer_.RecvStart(&info), 0u);
  EXPECT_EQ(Calls(SS_CB_AUX, COMPT_MSG_AS_ON_RECV_AUX).size(), 1u);

  EXPECT_EQ(viewer_.Stop(0, 0), 0u);
  EXPECT_EQ(viewer_.GetMajorState(), 0u);
  EXPECT_EQ(viewer_.GetDecoder(), nullptr);
  // The line of step 13 of 13 shows that the stop ran to its end and did not leave early.
  EXPECT_FALSE(log_.Matching("[Viewer][Stop][Step][13/13][stop view end]").empty());
}

TEST_F(ViewerTest, FailingDecoderUninitialisesTheRenderAndRaisesNoReceiveNotice) {
  // Armed before RecvStart, since the decoder is set up inside that call.
  QelEngineProbe::Get().Fail("Decoder_SetParams", OXE_V_ERR_BAD_PARAM);
  const SsRecvStartInfo info = Start(1280, 720);
  const uint32_t ret = viewer_.RecvStart(&info);
  EXPECT_NE(ret, 0u);
  const std::vector<SinkCall> fail = Calls(SS_CB_STATE, SHCBK_STATE_SHARE_INIT_FAIL);
  ASSERT_EQ(fail.size(), 1u);
  EXPECT_EQ(fail[0].p1, SS_INIT_FAIL_STAGE_DECODER);
  // The notice carries the same code that RecvStart returns, so the application and the caller see
  // one error.
  EXPECT_EQ(fail[0].p2, ret);
  EXPECT_TRUE(Calls(SS_CB_AUX, COMPT_MSG_AS_ON_RECV_AUX).empty());
  // The start breaks off at step 5 of 12, after the render was set up. The uninit line shows that
  // the half-built view was taken down again.
  EXPECT_FALSE(log_.Matching("==< CSsRenderInternalQel::UninitRender").empty());
  EXPECT_FALSE(log_.Matching("[Viewer][Start][Step][5/12][init decoder][Ret:").empty());
}

TEST_F(ViewerTest, StopWithoutAViewIsRefused) {
  EXPECT_EQ(viewer_.Stop(0, 0), SS_ERR_INVALIDSTATE);
  EXPECT_FALSE(log_.Matching("[O][Viewer][Stop][Step][99/13][stop failed, No View exist][Ret:1206").empty());
  // `bare` never went through Init, so it is refused for another reason, and with another code,
  // than the initialised but idle viewer above.
  CSsRoleViewer bare;
  EXPECT_EQ(bare.Stop(0, 0), SS_ERR_UNKNOWN_USER) << "no state store";
}

TEST_F(ViewerTest, DecodedKeyFrameAndSizeAreReportedAndUnlockScreenData) {
  const SsRecvStartInfo info = Start(1920, 1080);
  ASSERT_EQ(viewer_.RecvStart(&info), 0u);
  // Viewing alone is not enough for screen data: the same call answers 0 further down, once the
  // key frame and the size have been reported.
  EXPECT_EQ(viewer_.GetScreenData(), SS_ERR_NO_KEY_FRAME);
  uint32_t size[2] = {1920, 1080};
  // The decoder's callback takes its context as a 64-bit integer, so the viewer's address goes
  // through uintptr_t. The render's callback in the next test takes a plain pointer.
  const uint64_t self = reinterpret_cast<uintptr_t>(&viewer_);
  CSsRoleViewer::DecodeMsgCallBack(self, SS_DECODE_MSG_KEY_FRAME, size);
  CSsRoleViewer::DecodeMsgCallBack(self, SS_DECODE_MSG_SCREEN_SIZE, size);
  const std::vector<SinkCall> key = Calls(SS_CB_VIEW, SS_VIEW_MSG_KEY_FRAME);
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(U64(key[0].data, 0), kSharer);
  const std::vector<SinkCall> sizes = Calls(SS_CB_VIEW, SS_VIEW_MSG_SIZE);
  ASSERT_EQ(sizes.size(), 2u) << "the announced size at start, then the decoded one";
  // Two 32-bit values, width then height, make the 8 bytes copied into `got`.
  ASSERT_EQ(sizes[1].data.size(), 8u);
  uint32_t got[2];
  memcpy(got, sizes[1].data.data(), 8);
  EXPECT_EQ(got[0], 1920u);
  EXPECT_EQ(got[1], 1080u);
  EXPECT_EQ(viewer_.GetScreenData(), 0u);
  CSsRoleViewer::DecodeMsgCallBack(self, SS_DECODE_MSG_KEY_REQUEST, nullptr);
  EXPECT_EQ(Calls(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST).size(), 1u);
  // A zero context stands for no viewer. The call has to return without a notice, so the count
  // below stays at 1.
  CSsRoleViewer::DecodeMsgCallBack(0, SS_DECODE_MSG_KEY_REQUEST, nullptr);
  EXPECT_EQ(Calls(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST).size(), 1u);
}

TEST_F(ViewerTest, RenderMessagesReportFailuresAndDowngrade) {
  const SsRecvStartInfo info = Start(640, 480);
  ASSERT_EQ(viewer_.RecvStart(&info), 0u);
  uint32_t error = 5;
  CSsRoleViewer::RenderMsgCallBack(&viewer_, SS_RENDER_MSG_FAIL, &error);
  ASSERT_EQ(Calls(SS_CB_VIEW, SS_VIEW_MSG_RENDER_FAIL).size(), 1u);
  CSsRoleViewer::RenderMsgCallBack(&viewer_, SS_RENDER_MSG_DOWNGRADE, nullptr);
  // The downgrade has no notice to look for in this test; it shows in the render's own mode.
  EXPECT_EQ(viewer_.GetRender()->m_dwRenderMode, SS_RENDER_MODE_DOWNGRADED);
}

// ---- the RENDER pass on the virtual clock ----------------------------------

class ViewerRenderPass : public ViewerTest {
 protected:
  // The order matters: the clock is replaced before the view is built, the ring and the render
  // exist before the window is attached, and the major state is set by hand last of these, because
  // RenderFrame returns 0 without drawing while it is 0.
  void SetUp() override {
    ViewerTest::SetUp();
    clock_use_.use(&clock_);
    clock_.SetMs(100000);
    viewer_.SetUserNo(kSharer);
    // Large enough for the black check (sides above 100 pixels).
    const SsRecvStartInfo info = Start(128, 112);
    ASSERT_EQ(viewer_.InitFramePduBuffNew(&info), 0u);
    ASSERT_EQ(viewer_.InitRender(), 0u);
    ASSERT_EQ(viewer_.AttachWnd(&wnd_, 0), 0u);
    viewer_.SetMajorState(1);
    viewer_.GetCursorPlayer()->Start(&viewer_, &CSsRole::RenderUpdateCallback, 0);
  }
  // Render method and frame mode live in the singleton and would carry over to the next test. The
  // major state was set by hand, so it is also cleared by hand.
  void TearDown() override {
    CSsSetting::GetInstance()->SetKorvixRenderMethod(0);
    SetFrameMode(0);
    viewer_.SetMajorState(0);
    ViewerTest::TearDown();
  }
  void SetFrameMode(uint32_t mode) { CSsSetting::GetInstance()->SetProp(AS_PROP_RENDER_FRAME_MODE, &mode, 4); }
  // A decoded picture as the engine would commit it.
  void Decoded(uint8_t fill) {
    SsFrameSlot* slot = viewer_.GetFrameData()->GetFrameToInsert();
    // An ASSERT in a helper leaves only the helper. The test goes on, and its count of drawn
    // pictures then fails.
    ASSERT_NE(slot, nullptr);
    // The whole slot gets one value, so pictures with different fills are easy to tell apart and a
    // fill of 0 is black to the black check.
    memset(slot->pBuffer, fill, slot->dwSize);
    slot->dwTime = get_tick_count();
    viewer_.GetFrameData()->SetFrameInserted(slot);
  }
  // The total since the display was made, not the number drawn by the last pass; the tests compare
  // it before and after.
  size_t Drawn() { return display_.ImageCount(); }
  int wnd_ = 0;
};

TEST_F(ViewerRenderPass, FrameModeOneDrawsOnlyAfter200Ms) {
  SetFrameMode(1);
  Decoded(0x40);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 1u);
  Decoded(0x41);
  // The first draw was at tick 100000. At 100200 exactly 200 ms have passed, which is not yet more
  // than 200; at 100201 the waiting picture is drawn. The second picture is in the ring all along,
  // so only the time holds it back.
  clock_.AdvanceMs(200);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 1u) << "200 ms is not yet due";
  clock_.AdvanceMs(1);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 2u);
}

TEST_F(ViewerRenderPass, FrameModeZeroDrawsOnTheFrameEvent) {
  Decoded(0x40);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 1u);
  clock_.AdvanceMs(5);
  Decoded(0x50);  // the ring's callback sets the frame-update event
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 2u) << "5 ms after the last draw";
  // The pass stores the tick of its draw: 100005, the clock's present value.
  EXPECT_EQ(viewer_.GetLastDrawTick(), get_tick_count());
}

TEST_F(ViewerRenderPass, ABurstOfDecodedPicturesIsDrawnPictureByPicture) {
  // Three pictures decoded together (in one millisecond), as behind a
  // large picture: each is drawn once, on consecutive passes without a new
  // event.
  for (uint8_t fill : {0x40, 0x50, 0x60}) Decoded(fill);
  // The clock stands still, so all three passes run at tick 100000 and only the pictures left in
  // the ring can make the second and third pass draw.
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(viewer_.RenderFrame(), 0u);
  const std::vector<std::vector<uint8_t>> images = display_.Images();
  ASSERT_EQ(images.size(), 3u);
  // Neighbours have to differ: a pass that redrew the picture before it would still bring the
  // count to 3, but with two equal images.
  EXPECT_NE(images[0], images[1]);
  EXPECT_NE(images[1], images[2]);
}

TEST_F(ViewerRenderPass, APictureTheDisplayWouldDropWaitsForIt) {
  display_.wait_ms = 20;
  Decoded(0x40);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 0u) << "the display's frame-rate limit would drop it";
  clock_.AdvanceMs(5);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 0u);
  display_.wait_ms = 0;
  // The wait is lifted and the clock reaches 100020, 5 + 15 ms after the picture came. Decoded is
  // not called again, so this draw can only come from the picture held back earlier.
  clock_.AdvanceMs(15);
  EXPECT_EQ(viewer_.RenderFrame(), 0u) << "no new picture event: the waiting picture is still due";
  EXPECT_EQ(Drawn(), 1u);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 1u) << "drawn once";
}

TEST_F(ViewerRenderPass, NoDecodedFrameIsLoggedAtMostEvery5Seconds) {
  const std::string line = "Call GetFrameToHandle failed! Time:";
  clock_.AdvanceMs(1000);
  // Passes run at 101000, 101300 and 106300. The first logs, the second is 300 ms later and
  // silent, the third is 5300 ms after the first line and logs again. The error code is returned
  // all three times; only the log is limited.
  EXPECT_EQ(viewer_.RenderFrame(), SS_ERR_INVALIDSTATE);
  clock_.AdvanceMs(300);
  EXPECT_EQ(viewer_.RenderFrame(), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(log_.Matching(line).size(), 1u);
  clock_.AdvanceMs(5000);
  EXPECT_EQ(viewer_.RenderFrame(), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(log_.Matching(line).size(), 2u);
  EXPECT_EQ(Drawn(), 0u);
}

// No RENDER task runs here (the view is set up without its tasks): the
// decoded frame stays in the ring for the annotation start, where a
// running task could take it first and leave the start without a frame.
TEST_F(ViewerRenderPass, AnnotationStartsOverTheNewestDecodedFrame) {
  Decoded(90);
  ASSERT_EQ(viewer_.BeginAnno(SsViewerAnnoStart{96, 96}), 0u);
  // With a decoded frame at hand no key frame is requested, and the update time of 0 says that no
  // background is awaited.
  EXPECT_TRUE(Calls(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST).empty());
  EXPECT_EQ(viewer_.GetAnnoBgUpdateTime(), 0u);
  EXPECT_EQ(viewer_.GetAnnotation()->GetBgBuffer().dwWidth, 128u) << "the layer took the decoded frame";
  // The view's stop ends the annotation first.
  EXPECT_EQ(viewer_.Stop(0, 0), 0u);
  EXPECT_EQ(viewer_.GetSubState(), SS_SUB_STATE_NONE);
  // Step 4 of the view's 13 ends the annotation. The test never stops it itself, so the sub state
  // above can only have been cleared by Stop.
  EXPECT_FALSE(log_.Matching("[O][Viewer][Stop][Step][4/13][stop view annotation][Ret:0]").empty());
}

TEST_F(ViewerRenderPass, RenderMethodOneSkipsDrawsUnderAnUnchangedCursor) {
  CSsSetting::GetInstance()->SetKorvixRenderMethod(1);
  Decoded(0x40);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 1u);
  const uint32_t tick = viewer_.GetLastDrawTick();
  clock_.AdvanceMs(300);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 1u) << "nothing changed";
  // A skipped pass leaves the last-draw tick alone, so that tick tells when something was really
  // drawn.
  EXPECT_EQ(viewer_.GetLastDrawTick(), tick);
  // The only change between the two passes: no picture is decoded, so the next draw comes from the
  // cursor alone.
  viewer_.GetCursorPlayer()->InputPosition(2, 5, 6, 1, 500, false, true);
  clock_.AdvanceMs(300);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(Drawn(), 2u) << "the cursor moved";
  EXPECT_EQ(viewer_.GetRenderLastBlack(), SS_RENDER_LAST_BLACK_NONE) << "no black check in render method 1";
}

TEST_F(ViewerRenderPass, BlackFramesAreDetectedOnceASecond) {
  Decoded(0);
  EXPECT_EQ(viewer_.RenderFrame(), 0u);
  EXPECT_EQ(viewer_.GetRenderLastBlack(), SS_RENDER_LAST_BLACK_YES);
  EXPECT_EQ(log_.Matching("=== CSsRoleViewer::RenderFrame, Black Detected! 128*112, Format:0").size(), 1u);
  Decoded(0x80);
  // The check ran at 100000. This pass at 100500 gets a bright picture but keeps the old verdict;
  // the one at 101000 is a full second after the check and looks again.
  clock_.AdvanceMs(500);
  viewer_.RenderFrame();
  EXPECT_EQ(viewer_.GetRenderLastBlack(), SS_RENDER_LAST_BLACK_YES) << "checked at most once a second";
  Decoded(0x80);
  clock_.AdvanceMs(500);
  viewer_.RenderFrame();
  EXPECT_EQ(viewer_.GetRenderLastBlack(), SS_RENDER_LAST_BLACK_NO);
}

TEST_F(ViewerRenderPass, FlushWakesTheRenderOnlyWhileViewing) {
  EXPECT_EQ(viewer_.FlushScreenData(), 0u);
  // A timeout of 0 only polls. The 1 means that the event was set, here by FlushScreenData.
  EXPECT_EQ(viewer_.WaitForFrameUpdateEvent(0), 1u);
  viewer_.SetMajorState(0);
  EXPECT_EQ(viewer_.FlushScreenData(), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(viewer_.RenderFrame(), 0u) << "nothing to draw when not viewing";
}

// ---- window and view geometry -----------------------------------------------

class ViewerGeometry : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    viewer_.SetUserNo(kSharer);
  }
  void TearDown() override {
    SetAspect(0);
    // Sizes and aspect are kept in the singleton under kSharer. The removal comes last, so that
    // SetAspect does not address a user just removed.
    CSsSetting::GetInstance()->RemoveUser(kSharer, false);
    ViewerTest::TearDown();
  }
  void Sizes(int32_t rw, int32_t rh, int32_t vw, int32_t vh) {
    const SsRemoteSize remote = {rw, rh};
    // The remote size has a setter of its own, while the view size goes in as a property with the
    // user's number inside the record. The fit needs both.
    CSsSetting::GetInstance()->SetRemoteSize(kSharer, &remote);
    SsViewSize view = {vw, vh, kSharer};
    ASSERT_EQ(CSsSetting::GetInstance()->SetProp(AS_PROP_VIEW_SIZE, &view, sizeof(view)), 0u);
  }
  void SetAspect(uint32_t type) {
    SsAspectRatio r = {type, {}, kSharer};
    CSsSetting::GetInstance()->SetProp(AS_PROP_VIEW_ASPECT_RATIO, &r, sizeof(r));
  }
  SsPaintInfo Paint() {
    SsPaintInfo p = {};
    // The record is both question and answer: `user` must be filled in before GetProp, which then
    // writes the rest. Fit works the same way.
    p.user = kSharer;
    CSsSetting::GetInstance()->GetProp(AS_PROP_PAINT, &p, sizeof(p));
    return p;
  }
  SsRenderScaleOffset Fit() {
    SsRenderScaleOffsetProp p = {};
    p.user = kSharer;
    CSsSetting::GetInstance()->GetProp(AS_PROP_RENDER_SCALE_OFFSET, &p, sizeof(p));
    return p.value;
  }
};

TEST_F(ViewerGeometry, ScreenIsFittedIntoTheView) {
  // For 1920x1080 in 1000x1000 the smaller ratio wins: 1000 / 1920 = 0.5208. The picture is then
  // 562.5 high, and half of the remaining 437.5 is 218.75, cut to 218. The tall screen mirrors
  // this. Stretching takes each axis by itself, 1000 / 1080 = 0.9259 vertically, and leaves no
  // border. A full view changes only the paint values, to scale 1 without offset; the render's fit
  // stays.
  struct Case {
    const char* name;
    int32_t rw, rh;
    uint32_t aspect, full;
    float scaleX, scaleY;
    int16_t fitX, fitY;
    float paintScale;
    int16_t paintX, paintY;
  } cases[] = {
      {"wide screen, square view", 1920, 1080, 0, 0, 0.5208f, 0.5208f, 0, 218, 0.5208f, 0, 218},
      {"tall screen, square view", 1080, 1920, 0, 0, 0.5208f, 0.5208f, 218, 0, 0.5208f, 218, 0},
      {"stretched", 1920, 1080, 1, 0, 0.5208f, 0.9259f, 0, 0, 0.5208f, 0, 0},
      {"full view", 1920, 1080, 0, 1, 0.5208f, 0.5208f, 0, 218, 1.0f, 0, 0},
  };
  for (const Case& c : cases) {
    // One viewer runs through all cases, so size, aspect and the full flag are set again each time
    // and nothing carries over.
    Sizes(c.rw, c.rh, 1000, 1000);
    SetAspect(c.aspect);
    viewer_.HandleViewSizeChanged(c.full);
    const SsRenderScaleOffset fit = Fit();
    // The table holds four digits, while the true ratio is 0.520833, so the comparison needs the
    // tolerance of 0.0001.
    EXPECT_NEAR(fit.fScaleX, c.scaleX, 1e-4) << c.name;
    EXPECT_NEAR(fit.fScaleY, c.scaleY, 1e-4) << c.name;
    EXPECT_EQ(fit.sOffsetX, c.fitX) << c.name;
    EXPECT_EQ(fit.sOffsetY, c.fitY) << c.name;
    const SsPaintInfo paint = Paint();
    EXPECT_NEAR(paint.fScale, c.paintScale, 1e-4) << c.name;
    EXPECT_EQ(paint.sOffsetX, c.paintX) << c.name;
    EXPECT_EQ(paint.sOffsetY, c.paintY) << c.name;
  }
}

TEST_F(ViewerGeometry, SuperResolutionReportsOnlyWhenSwitchedOn) {
  // Switching off is silent both before and after InitRender. The counts of 1 and 2 below
  // therefore come from the two calls with 1: refused without a render, accepted with one.
  viewer_.EnableSuperResolution(0);
  viewer_.EnableSuperResolution(1);
  std::vector<SinkCall> sr = Calls(SS_CB_STATE, SS_STATE_MSG_SUPER_RESOLUTION);
  ASSERT_EQ(sr.size(), 1u) << "0 never reports";
  EXPECT_EQ(sr[0].p1, 0u) << "no render: refused";
  ASSERT_EQ(viewer_.InitRender(), 0u);
  viewer_.EnableSuperResolution(0);
  viewer_.EnableSuperResolution(1);
  sr = Calls(SS_CB_STATE, SS_STATE_MSG_SUPER_RESOLUTION);
  ASSERT_EQ(sr.size(), 2u);
  EXPECT_EQ(sr[1].p1, 1u);
  EXPECT_EQ(viewer_.GetScreenData(), SS_ERR_NO_KEY_FRAME);
  // No window was attached in this test, and detaching still answers 0.
  EXPECT_EQ(viewer_.DetachWnd(0), 0u);
}


// ---- annotation ---------------------------------------------------------------

// Puts a decoded I420 picture of the ring's size into the viewer's ring.
void InsertDecoded(CSsRoleViewer& viewer, uint8_t luma) {
  // Does what ViewerRenderPass::Decoded does, but for any viewer, and leaves the slot's dwTime as
  // it is. A slot counts as decoded only after SetFrameInserted hands it back.
  CSsFrameData* ring = viewer.GetFrameData();
  ASSERT_NE(ring, nullptr);
  SsFrameSlot* slot = ring->GetFrameToInsert();
  ASSERT_NE(slot, nullptr);
  memset(slot->pBuffer, luma, slot->dwSize);
  ring->SetFrameInserted(slot);
}

TEST_F(ViewerTest, AnnotationWithoutADecodedFrameWaitsForAKeyFrame) {
  const SsRecvStartInfo info = Start(640, 360);
  ASSERT_EQ(viewer_.RecvStart(&info), 0u);
  ASSERT_EQ(viewer_.BeginAnno(SsViewerAnnoStart{120, 0x10078}), 0u);
  EXPECT_EQ(viewer_.GetSubState(), SS_SUB_STATE_ANNO);
  const std::vector<SinkCall> idr = Calls(SS_CB_IDR, COMPT_MSG_AS_IDR_REQUEST);
  ASSERT_EQ(idr.size(), 1u) << "the sharer is asked for a key frame";
  ASSERT_EQ(idr[0].data.size(), 8u);
  EXPECT_EQ(U64(idr[0].data, 0), kSharer);
  EXPECT_NE(viewer_.GetAnnoBgUpdateTime(), 0u) << "a background is awaited";
  EXPECT_EQ(Calls(SS_CB_ANNO_HUB, 0).size(), 1u);
  EXPECT_EQ(Calls(SS_CB_ANNO_HUB, 0)[0].p1, 16u);
  EXPECT_FALSE(log_.Matching("[O][Viewer][AnnoStart][Step][4/8][get background][Ret:0, BGW:640, BGH:360]").empty())
      << "a blank background of the ring's size";
  SsShareState record{};
  ASSERT_EQ(state_.GetState(kSharer, record), 0u);
  // 0x10078 is cut to 0x78 = 120 before it moves to the upper half, so both halves hold 120.
  // Without the cut its higher bit would be lost or spill over.
  EXPECT_EQ(record.dwPPI, 120u | (0x78u << 16)) << "the vertical density's low 16 bits";

  InsertDecoded(viewer_, 90);
  EXPECT_EQ(viewer_.UpdateAnnotBG(), 0u);
  EXPECT_EQ(viewer_.GetAnnoBgUpdateTime(), 0u) << "the decoded frame became the background";
  // During annotation the missing name is what is refused. After the stop the state is refused
  // instead, even with a proper name.
  EXPECT_EQ(viewer_.OnSaveAnnoChannelPic(nullptr), SS_ERR_NULL_ARG);

  // A stop from the view's own stop: no second state callback.
  const size_t states = Calls(SS_CB_STATE, SS_STATE_MSG_CURRENT).size();
  // The 0 marks a stop made by the view itself, so the extra callback to the application is
  // skipped and the count grows by one.
  EXPECT_EQ(viewer_.OnRecvStopAnno(0), 0u);
  EXPECT_EQ(viewer_.GetSubState(), SS_SUB_STATE_NONE);
  EXPECT_EQ(Calls(SS_CB_STATE, SS_STATE_MSG_CURRENT).size(), states + 1) << "only the stop's own callback";
  EXPECT_FALSE(log_.Matching("[O][Viewer][AnnoStop][Step][6/7][skip callback to app for annotation state][NULL]").empty());
  EXPECT_EQ(viewer_.OnRecvStopAnno(1), SS_ERR_INVALIDSTATE) << "nothing to stop";
  EXPECT_EQ(viewer_.UpdateAnnotBG(), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(viewer_.OnSaveAnnoChannelPic("x.bmp"), SS_ERR_INVALIDSTATE);
}


TEST_F(ViewerTest, AnnotationBeforeTheShareStartsNoLayer) {
  viewer_.SetUserNo(kSharer);
  // The answer is 0 although nothing was started. Whether annotation runs has to be read from the
  // sub state.
  ASSERT_EQ(viewer_.BeginAnno(SsViewerAnnoStart{96, 96}), 0u);
  EXPECT_FALSE(log_.Matching("not in share").empty());
  // The state store keeps annotation inside a share.
  EXPECT_EQ(viewer_.GetSubState(), SS_SUB_STATE_NONE);
  EXPECT_EQ(viewer_.EndAnnoNew(), 0u);
  EXPECT_EQ(viewer_.GetSubState(), SS_SUB_STATE_NONE);
}

TEST_F(ViewerTest, PageDataNeedsTheMeetingRoomDevice) {
  EXPECT_EQ(viewer_.UpdatePageDe(), SS_ERR_NOT_IMPLEMENTED);
  // Puts 14 above the low 16 bits, which opens the first of four gates. Device, view, annotation
  // and background are then met one at a time, and each has its own error code until the call
  // succeeds.
  viewer_.SetDeviceDescriptor(14u << 16);
  EXPECT_EQ(viewer_.UpdatePageDe(), SS_ERR_NULL_ARG) << "no view yet";
  const SsRecvStartInfo info = Start(640, 360);
  ASSERT_EQ(viewer_.RecvStart(&info), 0u);
  EXPECT_EQ(viewer_.UpdatePageDe(), SS_ERR_INVALIDSTATE) << "outside annotation";
  ASSERT_EQ(viewer_.BeginAnno(SsViewerAnnoStart{96, 96}), 0u);
  EXPECT_EQ(viewer_.UpdatePageDe(), SS_ERR_NO_ANNO_BACKGROUND) << "no decoded frame";
  InsertDecoded(viewer_, 90);
  EXPECT_EQ(viewer_.UpdatePageDe(), 0u);
  const std::vector<SinkCall> hub = Calls(SS_CB_ANNO_HUB, 0);
  // The first entry comes from starting the annotation, the second is the page itself.
  ASSERT_EQ(hub.size(), 2u);
  EXPECT_EQ(hub[1].p1, 5u);
  EXPECT_FALSE(hub[1].data.empty()) << "the serialised page";
  viewer_.SetDeviceDescriptor(0);
}

}  // namespace ss_viewer_test
