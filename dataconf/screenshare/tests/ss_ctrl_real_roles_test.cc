// The screen-share component over the library's real sharer and viewer:
// each annotation call reaches the role's annotation layer and its model,
// the application's records are converted on the way, and the roles' gates
// answer through the component unchanged; window messages reach only the
// viewer, which turns them into remote-control input; what the application
// hands the sharer beside its pictures (cursor, YUV frames, textures, cast
// and screen sizes, rotation, the annotation window, the view method and
// the dynamic background) reaches the real sharer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/capture/capture_base.h"
#include "dataconf/capture/capture_manager.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/mge_pic_helpers.h"
#include "dataconf/docformat/testing/mge_test_util.h"
#include "dataconf/screenshare/ss_controller.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_view_settings.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"
#include "dataconf/screenshare/testing/ss_qel_fixture.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"

namespace ss_ctrl_real_roles_test {

constexpr uint64_t kOwn = 100;
constexpr uint64_t kPeer = 200;
constexpr uint64_t kStranger = 555;

class SsCtrlRealRolesTest : public ss_testing::QelFixture {
 protected:
  void SetUp() override {
    QelFixture::SetUp();
    CapMgr_DestroyMonitor();
    CapMgr_GenerateMonitor(640, 360, 32);
    ss_testing::UseScreenCodecSettings();
    ASSERT_EQ(ss_testing::NegotiateScreenCodecs(), SS_OK);
    ctrl_ = new CSsCtrl();  // the library's role operations
    ComInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.user_id = static_cast<uint32_t>(kOwn);
    ASSERT_EQ(ctrl_->Initialize(&init), SS_OK);
    ctrl_->AttachNodeInfo(nullptr, 7);
    ctrl_->InitMyNodeId(7, kOwn);
    ASSERT_EQ(ctrl_->RegSink(&sink_, 1, 2), SS_OK);
    // The own share runs: prepared and started as the proxy does it.
    ctrl_->share_type_word.store(0);
    AuxStreamInfo info{};
    ASSERT_EQ(ctrl_->SH_Prepare_Share(&info), SS_OK);
    ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
    sharer_ = dynamic_cast<CSsRoleSharer*>(ctrl_->FindRole(kOwn));
    ASSERT_NE(sharer_, nullptr);
    ASSERT_NE(sharer_->GetAnnotation(), nullptr);
    model_ = sharer_->GetAnnotation()->GetFormat();
    ASSERT_NE(model_, nullptr);
  }
  void TearDown() override {
    ctrl_->UnInitialize();
    ctrl_->Release();
    CapMgr_DestroyMonitor();
    SsDecodersInfo none{};
    CSsSetting::GetInstance()->SetDecoderInfoRemote(&none);
    QelFixture::TearDown();
  }
  // The owner starts annotating its own share: the layer's page becomes
  // the model's current one.
  void BeginOwn() {
    // The newest captured picture becomes the page's background.
    CSsFrameData* ring = sharer_->GetFrameData();
    ASSERT_NE(ring, nullptr);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      SsFrameSlot* slot = ring->GetFrameToHandle();
      if (slot == nullptr) return false;
      ring->SetFrameHandled(slot);
      return true;
    })) << "the share captures";
    WujConfAsAnnotInfo start{};
    start.shareNo = kOwn;
    ASSERT_EQ(ctrl_->SH_BeginAnno(&start), SS_OK);
  }
  void ShareRuns(bool runs) {
    ASSERT_EQ(ctrl_->GetState()->SetMajorState(kOwn, runs ? 1 : 0), SS_OK);
  }
  // A freehand stroke of the own share drawn through the component; its id.
  uint32_t Stroke(AnnotPoint from, AnnotPoint to) {
    EXPECT_EQ(ctrl_->SH_CreateAnnotStart(kOwn, DS_ANNOT_DRAWING, 1, &from), SS_OK);
    AnnotPoint mid{(from.x + to.x) / 2, (from.y + to.y) / 2};
    EXPECT_EQ(ctrl_->SH_CreateAnnotUpdateData(kOwn, &mid), SS_OK);
    EXPECT_EQ(ctrl_->SH_CreateAnnotUpdateData(kOwn, &to), SS_OK);
    uint32_t id = 0;
    EXPECT_EQ(ctrl_->SH_CreateAnnotDone(kOwn, false, &id), SS_OK);
    return id;
  }
  // A text in `box` on the share of `user` through the component.
  uint32_t Text(uint64_t user, DsRect box, const char* words, uint32_t* id) {
    AnnotTextInfo text = {&box, words, "sans", 0xFF2020FF, 24};
    return ctrl_->SH_AnnotTextCreate(user, &text, id);
  }
  bool AnyAnnotation() {
    bool exists = false;
    EXPECT_EQ(ctrl_->SH_IsExistAnnoDets(kOwn, &exists), SS_OK);
    return exists;
  }
  DsAnnotInfo Info(uint32_t id, uint32_t* result = nullptr) {
    DsAnnotInfo info{};
    const uint32_t got = ctrl_->SH_GetAnnotInfo(kOwn, id, &info);
    if (result != nullptr) *result = got;
    return info;
  }

  ss_testing::RecordingAsSink sink_;
  CSsCtrl* ctrl_ = nullptr;
  CSsRoleSharer* sharer_ = nullptr;
  IDsFormat* model_ = nullptr;
};

TEST_F(SsCtrlRealRolesTest, DrawingEditingAndDeletingReachTheSharersModel) {
  BeginOwn();
  EXPECT_FALSE(AnyAnnotation());
  const uint32_t id = Stroke({100, 100}, {300, 200});
  ASSERT_NE(id, 0u) << "the model made the stroke";
  EXPECT_TRUE(AnyAnnotation());
  uint32_t result = 1;
  const DsAnnotInfo before = Info(id, &result);
  EXPECT_EQ(result, SS_OK);
  EXPECT_EQ(before.type, DS_ANNOT_DRAWING);
  EXPECT_EQ(before.ownerUserNo, static_cast<uint32_t>(kOwn));

  // The hit test answers the stroke's id in its third result word, with
  // the own user number put in for the caller's.
  AnnotPoint on{200, 150};
  uint32_t code = 0, type = 0xABCD0000u, hit = 0;
  EXPECT_EQ(ctrl_->SH_HitTest(kOwn, &on, 0, /*ignored*/ 999, &code, &type, &hit), SS_OK);
  EXPECT_EQ(hit, id);
  EXPECT_NE(code, 0u);
  EXPECT_EQ(type & 0xFFFF0000u, 0xABCD0000u) << "only the low half carries the type";

  // Selecting and moving the stroke moves its bounds.
  EXPECT_EQ(ctrl_->SH_SelectAnnots(kOwn, &id, 1, 1, 0, false), SS_OK);
  EXPECT_EQ(ctrl_->SH_UnSelectAnnots(kOwn, &id, 1, false), SS_OK);
  AnnotPoint grab{200, 150};
  AnnotPoint drop{260, 190};
  ASSERT_EQ(ctrl_->SH_EditAnnotStart(kOwn, &id, 1, id, 1, &grab), SS_OK);
  EXPECT_EQ(ctrl_->SH_EditAnnotUpdate(kOwn, &drop), SS_OK);
  EXPECT_EQ(ctrl_->SH_EditAnnotDone(kOwn, false), SS_OK);
  const DsAnnotInfo after = Info(id);
  EXPECT_NE(after.bounds.left, before.bounds.left) << "the edit moved the stroke";

  EXPECT_EQ(ctrl_->SH_DeleteAnnots(kOwn, &id, 1), SS_OK);
  EXPECT_FALSE(AnyAnnotation());
  Info(id, &result);
  EXPECT_NE(result, SS_OK) << "the stroke is gone from the model";

  Stroke({10, 10}, {50, 50});
  Stroke({60, 60}, {90, 90});
  EXPECT_EQ(ctrl_->SH_DeleteAllAnnots(kOwn), SS_OK);
  EXPECT_FALSE(AnyAnnotation());
}

TEST_F(SsCtrlRealRolesTest, TextsAndTheLaserPointerReachTheModel) {
  BeginOwn();
  DsRect box{100, 100, 400, 160};
  uint32_t id = 0;
  ASSERT_EQ(Text(kOwn, box, "hello", &id), SS_OK);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(Info(id).type, DS_ANNOT_TEXT);
  AnnotTextInfo update = {&box, "changed", "sans", 0xFF2020FF, 24};
  EXPECT_EQ(ctrl_->SH_AnnotTextUpdate(kOwn, id, &update, false), SS_OK);
  AnnotTextInfo read = {};
  EXPECT_EQ(ctrl_->SH_AnnotTextGetInfo(kOwn, id, &read), SS_OK);
  ASSERT_NE(read.pText, nullptr);
  EXPECT_STREQ(read.pText, "changed") << "the model's own text";

  AnnotSize display{300, 300};
  AnnotPoint offset{0, 0};
  const std::vector<uint8_t> png = mge_testing::SolidPng(8, 8, 0, 0, 255);
  EXPECT_EQ(ctrl_->SH_LaserPointerStart(kOwn, &display, false, 0, kPicFormatKept, png.data(),
                                        static_cast<uint32_t>(png.size()), 8, 8, &offset),
            SS_OK);
  AnnotPoint spot{640, 360};
  EXPECT_EQ(ctrl_->SH_LaserPointerMove(kOwn, &spot), SS_OK);
  EXPECT_EQ(ctrl_->SH_LaserPointerStop(kOwn), SS_OK);
}

TEST_F(SsCtrlRealRolesTest, PensAndBrushesConvertBothWays) {
  BeginOwn();
  WujAnnotPen pen{0, 0x112233FF, 0, 3};
  EXPECT_EQ(ctrl_->SH_SetPen(SS_ANNO_PEN_DRAW, &pen, nullptr), SS_OK);
  EXPECT_EQ(sharer_->GetAnnotation()->GetPen(SS_ANNO_PEN_DRAW).widthLevel, 3);
  EXPECT_EQ(sharer_->GetAnnotation()->GetPen(SS_ANNO_PEN_DRAW).color, 0x112233FFu);
  WujAnnotPen second{0, 0x445566FF, 4, 0};
  WujAnnotPen previous{-1, 0, -1, 77};
  EXPECT_EQ(ctrl_->SH_SetPen(SS_ANNO_PEN_DRAW, &second, &previous), SS_OK);
  EXPECT_EQ(previous.color, 0x112233FFu) << "the previous pen comes back";
  EXPECT_EQ(previous.width_level, 77) << "the model keeps no width level";
  EXPECT_EQ(ctrl_->SH_SetPen(SS_ANNO_PEN_DRAW, nullptr, nullptr), SS_ERR_NULL_ARG);

  WujAnnotBrush brush{1, 0x778899FF};
  WujAnnotBrush old{-1, 0};
  EXPECT_EQ(ctrl_->SH_SetBrush(&brush, nullptr), SS_OK);
  WujAnnotBrush next{2, 0x010203FF};
  EXPECT_EQ(ctrl_->SH_SetBrush(&next, &old), SS_OK);
  EXPECT_EQ(old.color, 0x778899FFu);
  EXPECT_EQ(old.style, 1);
}

TEST_F(SsCtrlRealRolesTest, GatesAndResultsComeBackThroughTheComponent) {
  AnnotPoint point{10, 10};
  uint32_t id = 7;
  DsRect box{0, 0, 10, 10};
  AnnotTextInfo text = {&box, nullptr, nullptr, 0, 0};
  struct Case {
    const char* name;
    uint32_t (*call)(CSsCtrl*, AnnotPoint*, uint32_t*, AnnotTextInfo*);
    uint32_t stopped;   // share not running
    uint32_t stranger;  // a user the component has no role for
  } cases[] = {
      {"create start",
       [](CSsCtrl* c, AnnotPoint* p, uint32_t*, AnnotTextInfo*) {
         return c->SH_CreateAnnotStart(kOwn, DS_ANNOT_DRAWING, 1, p);
       },
       SS_ERR_INVALIDSTATE, SS_OK},
      {"text create",
       [](CSsCtrl* c, AnnotPoint*, uint32_t* i, AnnotTextInfo* t) {
         return c->SH_AnnotTextCreate(kOwn, t, i);
       },
       SS_ERR_INVALIDSTATE, SS_OK},
      {"select start",
       [](CSsCtrl* c, AnnotPoint* p, uint32_t*, AnnotTextInfo*) {
         return c->SH_SelectStart(kOwn, p);
       },
       SS_ERR_INVALIDSTATE, SS_OK},
      {"laser move",
       [](CSsCtrl* c, AnnotPoint* p, uint32_t*, AnnotTextInfo*) {
         return c->SH_LaserPointerMove(kOwn, p);
       },
       SS_ERR_INVALIDSTATE, SS_OK},
      {"delete",
       [](CSsCtrl* c, AnnotPoint*, uint32_t* i, AnnotTextInfo*) {
         return c->SH_DeleteAnnots(kOwn, i, 1);
       },
       SS_ERR_INVALIDSTATE, SS_OK},
      {"create done",
       [](CSsCtrl* c, AnnotPoint*, uint32_t* i, AnnotTextInfo*) {
         return c->SH_CreateAnnotDone(kOwn, false, i);
       },
       SS_ERR_INVALIDSTATE, SS_OK},
  };
  BeginOwn();
  ShareRuns(false);
  for (const Case& c : cases) EXPECT_EQ(c.call(ctrl_, &point, &id, &text), c.stopped) << c.name;
  EXPECT_FALSE(AnyAnnotation()) << "nothing reached the model";

  // The own user number is the sharer's key: the same calls for a user
  // without a role answer 0 and touch nothing.
  ShareRuns(true);
  EXPECT_EQ(ctrl_->SH_CreateAnnotStart(kStranger, DS_ANNOT_DRAWING, 1, &point), SS_OK);
  EXPECT_EQ(ctrl_->SH_DeleteAllAnnots(kStranger), SS_OK);
  EXPECT_EQ(ctrl_->SH_SelectStart(kStranger, &point), SS_OK);

  // Done without a place for the id: the role refuses; a creation that made
  // nothing answers 1250.
  EXPECT_EQ(ctrl_->SH_CreateAnnotDone(kOwn, false, nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ctrl_->SH_CreateAnnotDone(kOwn, false, &id), 1250u);

  // A shared screen has one page; the sharer has no annotation window to
  // set; the background colour is the sharer's own.
  uint32_t page = 0;
  EXPECT_EQ(ctrl_->SH_NewPage(kOwn, 1, &page, 100, 100), SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(ctrl_->SH_DeletePage(kOwn, 1, 1), SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(ctrl_->SH_SetCurrentPage(kOwn, 1, 1, false), SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(ctrl_->SH_GetCurrentPageId(kOwn, 1, &page), SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(ctrl_->SH_SetAnnotWindowAttribute(kOwn, 1), SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(ctrl_->SH_SetBgColor(kOwn, 0xFFFFFFFFu), SS_OK);

  // The layer's own failures come back raised into the role's range.
  DsRect null_rect{};
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(ctrl_->SH_HitTestRect(kOwn, nullptr, 0, 0, &ids, &count), SS_ERR_NULL_ARG)
      << "no rectangle";
  EXPECT_EQ(ctrl_->SH_HitTestRect(kOwn, &null_rect, 0, 0, &ids, &count), SS_OK);
}

TEST_F(SsCtrlRealRolesTest, HitTestsLeaveTheCallersRectangleAlone) {
  BeginOwn();
  const uint32_t id = Stroke({100, 100}, {300, 200});
  ASSERT_NE(id, 0u);
  // With the view smaller than the shared screen the layer scales the
  // rectangle; the application's copy must not change under it.
  sharer_->GetAnnotation()->SetScaleFactor(0.5, 0.5);
  DsRect rect{50, 50, 400, 300};
  const DsRect kept = rect;
  const uint32_t* ids = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(ctrl_->SH_HitTestRect(kOwn, &rect, 0, 0, &ids, &count), SS_OK);
  EXPECT_EQ(std::memcmp(&rect, &kept, sizeof(rect)), 0);

  count = 0;
  EXPECT_EQ(ctrl_->SH_HitTestLine(kOwn, AnnotPoint{0, 0}, AnnotPoint{400, 300}, 0, 0, &ids, &count),
            SS_OK);
}

TEST_F(SsCtrlRealRolesTest, RemoteDeletionsReachTheLayerFromTheSession) {
  BeginOwn();
  const uint32_t id = Stroke({100, 100}, {300, 200});
  ASSERT_NE(id, 0u);
  EXPECT_EQ(ctrl_->HandleAnnoDelete(kOwn, id, 0), SS_OK);
  EXPECT_FALSE(AnyAnnotation()) << "a deletion announced by the registry removes the stroke";
  EXPECT_EQ(ctrl_->HandleAnnoUpdate(kOwn, "Annot", nullptr, 0, 0, 0), SS_ERR_NULL_ARG)
      << "a name without an id never reaches the model";
}

TEST_F(SsCtrlRealRolesTest, OwnerNamesFindTheSharingUsersRole) {
  // The record the layer reported comes back: the sharing user is in its
  // last field, not after the owner's number. The model answers for a
  // document it does not know: the call reached it.
  AnnotNameInfo record{};
  record.creatorUserNo = kPeer;
  std::memset(record.name, 'x', sizeof(record.name));  // unterminated
  record.docId = 0xDEAD;
  record.sharerUserNo = kStranger;
  EXPECT_EQ(ctrl_->SH_AddAnnotNameDisplay(&record), SS_OK) << "no role for that sharer";
  record.sharerUserNo = kOwn;
  const AnnotNameInfo sent = record;
  EXPECT_EQ(ctrl_->SH_AddAnnotNameDisplay(&record), DS_ERR_NO_DOC);
  EXPECT_EQ(std::memcmp(&record, &sent, sizeof(record)), 0)
      << "the caller's record stays as it was";
}

TEST_F(SsCtrlRealRolesTest, ViewerAnnotationStartsWithTheSharersDensities) {
  SsRecvStartInfo recv{640, 360, kPeer, 7};
  ASSERT_EQ(ctrl_->SH_Recv_Start(&recv), SS_OK);
  CSsRoleViewer* viewer = dynamic_cast<CSsRoleViewer*>(ctrl_->FindRole(kPeer));
  ASSERT_NE(viewer, nullptr);
  // What MEDIA_AUX_GetRemotePPIVal reads for the sharing user: the default
  // until the annotation starts with the sharer's densities.
  const auto keptPpi = [] {
    SsUserPpi kept{};
    kept.user = kPeer;
    EXPECT_EQ(CSsSetting::GetInstance()->GetProp(AS_PROP_REMOTE_PPI, &kept, sizeof(kept)), SS_OK);
    return kept.ppi;
  };
  CSsSetting::GetInstance()->RemoveUser(kPeer, false);
  EXPECT_EQ(keptPpi(), 0x00600060u);

  WujConfAsAnnotInfo start{};
  start.width = 1920;
  start.height = 1080;
  start.ppix = 120;
  start.ppiy = 0x10090;  // the low 16 bits count
  start.shareNo = kPeer;
  ASSERT_EQ(ctrl_->SH_BeginAnno(&start), SS_OK);
  SsShareState state{};
  ASSERT_EQ(ctrl_->GetState()->GetState(kPeer, state), SS_OK);
  EXPECT_EQ(state.dwSubState, SS_SUB_STATE_ANNO);
  EXPECT_EQ(state.dwPPI, 120u | (0x90u << 16));
  EXPECT_EQ(keptPpi(), 120u | (0x90u << 16));

  EXPECT_EQ(ctrl_->SH_SetAnnotWindowAttribute(kPeer, 1), SS_OK) << "a viewer has nothing to set";
  EXPECT_EQ(ctrl_->SH_SetBgColor(kPeer, 0x000000FFu), SS_OK);
  uint32_t id = 0;
  EXPECT_EQ(Text(kPeer, DsRect{10, 10, 200, 60}, "seen", &id), SS_OK);
  EXPECT_NE(id, 0u);
  bool exists = false;
  EXPECT_EQ(ctrl_->SH_IsExistAnnoDets(kPeer, &exists), SS_OK);
  EXPECT_TRUE(exists);
  EXPECT_EQ(ctrl_->SH_EndAnno(kPeer, false), SS_OK);
  ASSERT_EQ(ctrl_->GetState()->GetState(kPeer, state), SS_OK);
  EXPECT_EQ(state.dwSubState, 0u);
}

// Both roles save their annotated pictures through the component (the
// application's wuj_conf_as_save while annotating): the sharer its layer
// over its share, a viewer its layer over the newest decoded picture.
TEST_F(SsCtrlRealRolesTest, AnnotatedPicturesAreSavedThroughTheComponent) {
  const auto savedBytes = [](const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return 0L;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fclose(f);
    return size;
  };
  BeginOwn();
  Stroke({100, 100}, {300, 200});
  const std::string own = rtc_testing::ProcessTempDir() + "ss_ctrl_sharer_annotated.bmp";
  remove(own.c_str());
  EXPECT_EQ(ctrl_->SH_SaveAsPicture(kOwn, own.c_str()), SS_OK);
  EXPECT_GT(savedBytes(own), 54L) << "the sharer's annotated page";

  SsRecvStartInfo recv{640, 360, kPeer, 7};
  ASSERT_EQ(ctrl_->SH_Recv_Start(&recv), SS_OK);
  CSsRoleViewer* viewer = dynamic_cast<CSsRoleViewer*>(ctrl_->FindRole(kPeer));
  ASSERT_NE(viewer, nullptr);
  CSsFrameData* ring = viewer->GetFrameData();
  ASSERT_NE(ring, nullptr);
  SsFrameSlot* slot = ring->GetFrameToInsert();
  ASSERT_NE(slot, nullptr);
  memset(slot->pBuffer, 120, 640 * 360);
  memset(slot->pBuffer + 640 * 360, 128, 640 * 360 / 2);
  slot->dwWidth = 640;
  slot->dwHeight = 360;
  slot->dwLineSize = 640;
  slot->dwBitCount = 12;
  slot->dwFormat = SS_FRAME_FORMAT_I420;
  ring->SetFrameInserted(slot);
  WujConfAsAnnotInfo start{};
  start.shareNo = kPeer;
  ASSERT_EQ(ctrl_->SH_BeginAnno(&start), SS_OK);
  const std::string theirs = rtc_testing::ProcessTempDir() + "ss_ctrl_viewer_annotated.bmp";
  remove(theirs.c_str());
  EXPECT_EQ(ctrl_->SH_SaveAsPicture(kPeer, theirs.c_str()), SS_OK);
  EXPECT_GT(savedBytes(theirs), 54L) << "the viewer's annotated page";
  EXPECT_EQ(ctrl_->SH_EndAnno(kPeer, false), SS_OK);
}

// The application's window-message record.
struct WindowMsg {
  uint64_t user;
  uint32_t msg;
  uint64_t p1, p2, p3;
  uint32_t p4;
};

TEST_F(SsCtrlRealRolesTest, WindowMessagesBecomeInputOnlyAtTheViewer) {
  SsRecvStartInfo recv{640, 360, kPeer, 7};
  ASSERT_EQ(ctrl_->SH_Recv_Start(&recv), SS_OK);
  CSsRoleViewer* viewer = dynamic_cast<CSsRoleViewer*>(ctrl_->FindRole(kPeer));
  ASSERT_NE(viewer, nullptr);
  auto move = [&](uint64_t user, uint16_t x, uint16_t y) {
    WindowMsg record{user, SS_INPUT_MOVE, 0, (static_cast<uint64_t>(y) << 16) | x, 0, 0};
    return ctrl_->SH_InputWindowMsg(&record);
  };
  EXPECT_EQ(move(kOwn, 10, 10), SS_ERR_MISSING) << "the sharer's own view sends no input";
  EXPECT_EQ(move(kStranger, 10, 10), SS_OK) << "no role: nothing happens";

  // Granted control of the peer's screen: the viewer's controller turns
  // the move into a mouse signal; the same position again is no move.
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kOwn, kPeer, SS_RC_ACTION_GRANT), SS_OK);
  ASSERT_TRUE(viewer->IsRemoteControl());
  EXPECT_EQ(sharer_->GetControlUser(), kOwn) << "the sharer keeps the pair and returns";
  const uint32_t sent = move(kPeer, 20, 20);
  EXPECT_NE(sent, SS_ERR_INVALIDSTATE);
  EXPECT_NE(sent, SS_ERR_NOT_IMPLEMENTED);
  EXPECT_EQ(move(kPeer, 20, 20), SS_ERR_NO_MOVE);

  // While the viewer annotates nothing is sent.
  WujConfAsAnnotInfo start{};
  start.shareNo = kPeer;
  ASSERT_EQ(ctrl_->SH_BeginAnno(&start), SS_OK);
  EXPECT_EQ(move(kPeer, 30, 30), SS_ERR_INVALIDSTATE);
}

// The session's thread hands the registry's annotation changes to the roles
// while the component's thread begins, draws in and ends annotation: the
// layer's document and page ids are written on one and read on the other.
TEST_F(SsCtrlRealRolesTest, RegistryChangesArriveWhileTheOwnerAnnotates) {
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> changes{0};
  std::thread session([&] {
    std::vector<uint8_t> piece(64, 0);
    uint32_t doc = 7;
    while (!stop.load()) {
      ctrl_->SH_UpdateDocId(kOwn, doc++);
      ctrl_->HandleAnnoDelete(kOwn, 0x7FFF0000u, 0);
      ctrl_->HandleAnnoUpdate(kOwn, "Annot77_1a", piece.data(), static_cast<uint32_t>(piece.size()),
                              0, 0);
      changes.fetch_add(1);
    }
  });
  for (int round = 0; round < 2; ++round) {
    BeginOwn();
    const uint32_t seen = changes.load();
    Stroke({100, 100}, {300, 200});
    Stroke({120, 300}, {400, 320});
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return changes.load() > seen + 20; }))
        << "the session's changes overlap the drawing";
    EXPECT_EQ(ctrl_->SH_DeleteAllAnnots(kOwn), SS_OK);
    EXPECT_EQ(ctrl_->SH_EndAnno(kOwn, false), SS_OK);
  }
  stop.store(true);
  session.join();
}

std::vector<uint8_t> Wire(CSsSessionSignal* signal) {
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  EXPECT_EQ(CSsSessionSignal::HandleSerialize(signal, &stream), SS_OK);
  return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// One remote-control record as the application reads it: the fields after
// the event name and the token.
struct ControlRecord {
  uint64_t et_id;
  std::vector<std::string> fields;
};

std::vector<ControlRecord> ControlRecords(ss_testing::RecordingAsSink& sink) {
  std::vector<ControlRecord> records;
  for (const ss_testing::CtrlSinkCall& call : sink.Calls("onAsEventTrack")) {
    if (call.a != 23130 && call.a != 23154) continue;
    // ["-","name","token","f1",...]: the quoted fields in order.
    std::vector<std::string> quoted;
    for (size_t at = call.text.find('"'); at != std::string::npos;) {
      const size_t end = call.text.find('"', at + 1);
      if (end == std::string::npos) break;
      quoted.push_back(call.text.substr(at + 1, end - at - 1));
      at = call.text.find('"', end + 1);
    }
    records.push_back({call.a, std::vector<std::string>(quoted.begin() + std::min<size_t>(3, quoted.size()),
                                                        quoted.end())});
  }
  return records;
}

// Every remote-control input aimed at the own share shows in the records
// the application receives: refused ones in "control input" records with
// the running totals, taken ones in the sharer's "control data" records,
// and each change of control closes the period with a record of its own.
TEST_F(SsCtrlRealRolesTest, RemoteControlInputIsCountedInTheApplicationsRecords) {
  CSsCoreMouseEventPDUSignal mouse;
  SsMouseEventEntry entry = {1, (50u << 16) | 100u, 0, 1, 0, 0};
  ASSERT_EQ(mouse.Create(1, &entry, true), SS_OK);
  mouse.SetPrefixUserNo(kPeer);
  const std::vector<uint8_t> input = Wire(&mouse);
  auto send = [&] {
    return ctrl_->OnHandleSessionData(kPeer, 0, input.data(), static_cast<uint32_t>(input.size()), 0,
                                      SS_SIGNAL_MOUSE_EVENT);
  };
  using Fields = std::vector<std::string>;
  const std::string peer = std::to_string(kPeer);

  // Before the grant: each input refused, each refusal a record.
  sink_.Clear();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(send(), SS_ERR_NULL_ARG);
  std::vector<ControlRecord> records = ControlRecords(sink_);
  ASSERT_EQ(records.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].et_id, 23154u);
    EXPECT_EQ(records[i].fields, (Fields{"Recv", std::to_string(i + 1), "0", "0", peer})) << "refusal " << i;
  }

  // The grant closes the period; the taken input is counted (no injector
  // here) and the first taken one is reported at once.
  sink_.Clear();
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeer, kOwn, SS_RC_ACTION_GRANT), SS_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(send(), SS_ERR_NULL_ARG) << "counted, not injected";
  EXPECT_EQ(sharer_->GetMouseRecvCount(), 3u);
  records = ControlRecords(sink_);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records[0].et_id, 23154u);
  EXPECT_EQ(records[0].fields, (Fields{"Recv", "3", "0", "0", "0"})) << "the grant's record";
  EXPECT_EQ(records[1].et_id, 23130u);
  EXPECT_EQ(records[1].fields, (Fields{"Recv", "1", "0", "0", "1"})) << "the first taken input";
  for (size_t i = 2; i < records.size(); ++i) EXPECT_EQ(records[i].et_id, 23130u) << "nothing refused";

  // The revoke closes the granted period with what was taken; afterwards
  // input is refused again and nothing more is taken.
  sink_.Clear();
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeer, kOwn, SS_RC_ACTION_RELEASE), SS_OK);
  EXPECT_EQ(send(), SS_ERR_NULL_ARG);
  EXPECT_EQ(sharer_->GetMouseRecvCount(), 3u);
  records = ControlRecords(sink_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].fields, (Fields{"Recv", "3", "0", "3", "0"})) << "the revoke's record";
  EXPECT_EQ(records[1].fields, (Fields{"Recv", "4", "0", "3", peer})) << "refused after the revoke";
  EXPECT_EQ(ctrl_->GetRefusedControlInputs(), 4u);
}

TEST_F(SsCtrlRealRolesTest, TheSharersCursorReachesTheViewersPlayer) {
  SsRecvStartInfo recv{640, 360, kPeer, 7};
  ASSERT_EQ(ctrl_->SH_Recv_Start(&recv), SS_OK);
  CSsRoleViewer* viewer = dynamic_cast<CSsRoleViewer*>(ctrl_->FindRole(kPeer));
  ASSERT_NE(viewer, nullptr);
  CSsCursorPlayer* player = viewer->GetCursorPlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->GetBitmap(), nullptr);
  auto send = [&](uint64_t sender, const std::vector<uint8_t>& wire, uint8_t type) {
    return ctrl_->OnHandleSessionData(sender, 0, wire.data(), static_cast<uint32_t>(wire.size()), 0,
                                      type);
  };

  // A move with its two earlier positions: the current one is drawn.
  SsCursorPos history[3] = {
      {300, 200, 1, 12, 1300}, {290, 190, 1, 11, 1280}, {280, 180, 1, 10, 1260}};
  CSsSharerCursorMovePDUSignal move;
  ASSERT_EQ(move.Create(2, history), SS_OK);
  EXPECT_EQ(send(kPeer, Wire(&move), SS_SIGNAL_CURSOR_MOVE), SS_OK);
  EXPECT_EQ(player->GetPositionWord(), (200u << 16) | 300u);
  EXPECT_EQ(viewer->GetMouseMoveCount(), 1u);
  EXPECT_EQ(send(kOwn, Wire(&move), SS_SIGNAL_CURSOR_MOVE), SS_OK)
      << "the sharer takes it and draws nothing";
  EXPECT_EQ(viewer->GetMouseMoveCount(), 1u);

  // A monochrome 8 x 8 shape becomes the player's custom cursor.
  uint8_t mask[16];
  for (uint8_t i = 0; i < sizeof(mask); ++i) mask[i] = i;
  CSsSharerCursorBitmapPDUSignal shape;
  ASSERT_EQ(shape.SetShape(8, 8, 3, 4, 1, mask, sizeof(mask), 0, nullptr, 0), SS_OK);
  EXPECT_EQ(send(kPeer, Wire(&shape), SS_SIGNAL_CURSOR_BITMAP), SS_OK);
  CSsCursorBitmap* bitmap = player->GetBitmap();
  EXPECT_EQ(bitmap->GetShapeId(), SS_CURSOR_SHAPE_CUSTOM);
  EXPECT_EQ(bitmap->width, 8u);
  EXPECT_EQ(bitmap->hotY, 4u);
  EXPECT_EQ(bitmap->maskSize, sizeof(mask));
  EXPECT_EQ(std::memcmp(bitmap->maskBuffer, mask, sizeof(mask)), 0);

  // A peer announcing a 4096-byte mask: refused when read, the shape kept.
  std::vector<uint8_t> big = {
      0, 0, 0, 0, SS_SIGNAL_CURSOR_BITMAP, 0, 0, 0, 0, 0, 64, 64, 0, 0, 0, 0x00, 0x10, 32};
  big.resize(big.size() + 4096, 0xEE);
  const uint32_t size = static_cast<uint32_t>(big.size() - 4);
  std::memcpy(&big[6], &size, sizeof(size));
  EXPECT_EQ(send(kPeer, big, SS_SIGNAL_CURSOR_BITMAP), SS_OK);
  EXPECT_EQ(bitmap->width, 8u) << "the earlier shape stays";
  EXPECT_EQ(bitmap->maskSize, sizeof(mask));
}

// The cursor sender the sharer sends the application's positions with.
class RecordingCursor : public CSsCursorSender {
 public:
  struct Sent {
    uint32_t shape;
    int16_t x, y;
  };
  void SetDisplayOrigin(int32_t, int32_t) override {}
  uint32_t Start(uint32_t) override { return SS_OK; }
  uint32_t OnPicture() override { return SS_OK; }
  void SetScaleFactor(double, double) override {}
  uint32_t SendPosition(uint32_t shape, int16_t x, int16_t y) override {
    sent.push_back({shape, x, y});
    return SS_OK;
  }
  std::vector<Sent> sent;
};

TEST_F(SsCtrlRealRolesTest, TheApplicationsCursorReachesTheSharerScaledToTheCastPicture) {
  RecordingCursor cursor;
  sharer_->SetCursorSender(&cursor);
  // The pushed pictures are 640 x 360 (the cast picture); the application
  // reports in its own 1280 x 720 coordinates.
  std::vector<uint8_t> screen(640 * 360 * 4, 0x40);
  ctrl_->SH_ViewCaptureUpdateData(640, 360, 32, screen.data(), static_cast<uint32_t>(screen.size()), 640 * 4);
  struct Case {
    const char* name;
    int32_t x, y, cursor;
    uint32_t shape;
    int16_t castX, castY;
  } const cases[] = {
      {"the arrow", 640, 360, 0, 0, 320, 180},
      {"a built-in shape", 100, 50, 6, 6, 50, 25},
      {"the last built-in shape", 1278, 718, 14, 14, 639, 359},
      {"an unknown id travels as the arrow", 10, 10, 15, 0, 5, 5},
      {"a negative id travels as the arrow", 20, 20, -1, 0, 10, 10},
  };
  for (const Case& c : cases) {
    cursor.sent.clear();
    ctrl_->SH_OnMouseInfoUpdate(c.x, c.y, 1280, 720, c.cursor);
    ASSERT_EQ(cursor.sent.size(), 1u) << c.name;
    EXPECT_EQ(cursor.sent[0].shape, c.shape) << c.name;
    EXPECT_EQ(cursor.sent[0].x, c.castX) << c.name;
    EXPECT_EQ(cursor.sent[0].y, c.castY) << c.name;
  }
  // The cast size the application sets scales the next positions.
  cursor.sent.clear();
  ctrl_->UpdateCastResolution(1920, 1080);
  EXPECT_EQ(sharer_->GetCastWidth(), 1920u);
  ctrl_->SH_OnMouseInfoUpdate(640, 360, 1280, 720, 3);
  ASSERT_EQ(cursor.sent.size(), 1u);
  EXPECT_EQ(cursor.sent[0].x, 960);
  EXPECT_EQ(cursor.sent[0].y, 540);
  // While the share does not run nothing is sent.
  cursor.sent.clear();
  ShareRuns(false);
  ctrl_->SH_OnMouseInfoUpdate(640, 360, 1280, 720, 3);
  EXPECT_TRUE(cursor.sent.empty()) << "not sharing";
  ShareRuns(true);
  sharer_->SetCursorSender(nullptr);
}

TEST_F(SsCtrlRealRolesTest, FramesTexturesAndSizesReachTheSharer) {
  // A YUV frame of the application's image reader (planar 4:2:0).
  const uint32_t w = 320, h = 180;
  std::vector<uint8_t> y(w * h, 90), u(w * h / 4, 128), v(w * h / 4, 128);
  CapYuvPlanes planes{};
  planes.planes[0] = y.data();
  planes.planes[1] = u.data();
  planes.planes[2] = v.data();
  planes.lengths[0] = static_cast<uint32_t>(y.size());
  planes.lengths[1] = planes.lengths[2] = static_cast<uint32_t>(u.size());
  planes.rowStrides[0] = w;
  planes.rowStrides[1] = planes.rowStrides[2] = w / 2;
  planes.pixelStrides[0] = planes.pixelStrides[1] = planes.pixelStrides[2] = 1;
  planes.planeCount = 3;
  ctrl_->SH_ViewUpdateYuvData(static_cast<int32_t>(w), static_cast<int32_t>(h), &planes, sizeof(planes));
  EXPECT_EQ(sharer_->GetCastWidth(), w) << "the frame reached the sharer";
  EXPECT_EQ(sharer_->GetCastHeight(), h);
  // A record shorter than the plane record is not read.
  ctrl_->SH_ViewUpdateYuvData(640, 360, &planes, sizeof(planes) - 1);
  ctrl_->SH_ViewUpdateYuvData(640, 360, nullptr, sizeof(planes));
  EXPECT_EQ(sharer_->GetCastWidth(), w) << "short or missing records are dropped";

  // Textures: the sharer's own checks answer (no context: 1202); while
  // the share does not run the component answers 1206.
  EXPECT_EQ(ctrl_->SH_ViewUpdateTextureId(nullptr, 7, 640, 360), SS_ERR_NULL_ARG);
  ShareRuns(false);
  int context = 0;
  EXPECT_EQ(ctrl_->SH_ViewUpdateTextureId(&context, 7, 640, 360), SS_ERR_INVALIDSTATE);
  ShareRuns(true);

  // The annotation window, the rotation and the view method.
  EXPECT_EQ(ctrl_->SH_SetAnnoWndState(true), SS_OK);
  EXPECT_EQ(ctrl_->SH_CapRotationChanged(), SS_OK);
  ctrl_->SH_SetEncoderMethod(2);
  ASSERT_NE(CSsQELAdapter::PeekInstance(), nullptr);
  EXPECT_EQ(CSsQELAdapter::PeekInstance()->viewUpdateMethod.load(), 2u);
  ctrl_->SH_SetEncoderMethod(0);

  // The dynamic background the application asks for.
  sharer_->SetDynamicBg(0);
  EXPECT_EQ(ctrl_->SH_SetAnnoDynamicBG(true), SS_OK);
  EXPECT_EQ(sharer_->GetDynamicBg(), 1u);
  EXPECT_EQ(ctrl_->SH_SetAnnoDynamicBG(false), SS_OK);
}

TEST_F(SsCtrlRealRolesTest, ANewScreenSizeRemakesTheMonitorAndRestartsTheShare) {
  EXPECT_EQ(ctrl_->SH_Resolution_changed(0, 600, 32), SS_ERR_NULL_ARG) << "no size";
  MonitorInfoRecord before{};
  ASSERT_TRUE(CapMgr_GetMonitorInfo(0, &before));
  EXPECT_EQ(before.rect.right - before.rect.left, 640) << "the size refused changed nothing";
  EXPECT_EQ(ctrl_->SH_Resolution_changed(800, 600, 32), SS_OK);
  MonitorInfoRecord after{};
  ASSERT_TRUE(CapMgr_GetMonitorInfo(0, &after));
  EXPECT_EQ(after.rect.right - after.rect.left, 800);
  EXPECT_EQ(after.rect.bottom - after.rect.top, 600);
  EXPECT_TRUE(sharer_->IsMajorStateSet()) << "the share runs on at the new size";
}

// The running share's encode task calls the cursor sender once a picture.
// An application's (or test's) sender replaced, then freed: the replacement
// returns only once the encode task is out of the old one.
class HeldCursor : public CSsCursorSender {
 public:
  void SetDisplayOrigin(int32_t, int32_t) override {}
  uint32_t Start(uint32_t) override { return SS_OK; }
  uint32_t OnPicture() override {
    if (!held_.exchange(true)) {
      entered.CountDown();
      release.Wait(rtc_thread::kWaitForever);
      left.store(true);
    }
    return SS_OK;
  }
  void SetScaleFactor(double, double) override {}
  rtc_thread::Latch entered;
  rtc_thread::Latch release;
  std::atomic<bool> left{false};

 private:
  std::atomic<bool> held_{false};
};

TEST_F(SsCtrlRealRolesTest, AReplacedCursorSenderIsInNoUseOnceTheReplacementReturned) {
  HeldCursor cursor;
  sharer_->SetCursorSender(&cursor);
  std::vector<uint8_t> screen(640 * 360 * 4, 0x40);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    ctrl_->SH_ViewCaptureUpdateData(640, 360, 32, screen.data(), static_cast<uint32_t>(screen.size()), 640 * 4);
    return cursor.entered.Wait(50);
  })) << "the encode task never reached the cursor";
  std::atomic<bool> replaced{false};
  std::thread replace([&] {
    sharer_->SetCursorSender(nullptr);
    replaced.store(true);
  });
  // The replacement may not return while the old sender runs; give it the
  // chance to, then let the encode task out.
  EXPECT_FALSE(rtc_testing::WaitUntil([&] { return replaced.load(); }, 300))
      << "the replacement returned with the old sender in use";
  cursor.release.CountDown();
  replace.join();
  EXPECT_TRUE(cursor.left.load()) << "the replacement returned before the encode task left the old sender";
}

}  // namespace ss_ctrl_real_roles_test
