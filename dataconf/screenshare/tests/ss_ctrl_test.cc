// The screen-share component front over recording role doubles: start-up,
// the sink, properties, share and view control, the role callback's sink
// calls, session-data routing with remote control, the registry
// annotation paths and the codec capability exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/mcs/mc_system.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/ss_signal.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_util.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"
#include "support/testing/wait_until.h"

namespace {

using ss_testing::FakeRoleOps;
using ss_testing::RecordingAsSink;

// The three participants of the tests: this end's own user and two remote peers. The numbers are
// distinct and none is 0, because the controller getters answer 0 when no control is granted.
constexpr uint64_t kOwn = 100;
constexpr uint64_t kPeerA = 200;
constexpr uint64_t kPeerB = 300;

// The engine as the component sees it: initialisation succeeds and the
// message registrations are counted, without starting the video engine.
std::atomic<uint32_t> g_msg_registrations{0};
// Kept apart from the registrations, since the same engine call serves both: a null callback
// counts here. Both counters are global and outlive a fixture, so SetUp must zero them before the
// component is made.
std::atomic<uint32_t> g_msg_unregistrations{0};
int32_t StubEngineInit(OXE_V_INIT_PARAMS*) { return 0; }
int32_t StubSetMsgCallback(uint64_t, uint32_t msg, OXE_V_HANDLE, OXE_V_MSG_CALLBACK fn) {
  // Other message ids are accepted with 0 but not counted, so a test can expect exactly one
  // registration however many other messages the component hooks up.
  if (msg == OXE_V_MSG_SUPPORT_HARD_CODEC) (fn != nullptr ? g_msg_registrations : g_msg_unregistrations)++;
  return 0;
}

// Turns a signal into the bytes that Send passes on. The stream starts without a buffer and grows
// by SS_STREAM_GROW_STEP; its content is copied into the vector because the stream ends with this
// function. The check is an EXPECT since gtest's ASSERT macros can't be used in a function that
// returns a value.
std::vector<uint8_t> CtrlWire(CSsSessionSignal* signal) {
  CSsStream stream(nullptr, 0, SS_STREAM_GROW_STEP);
  EXPECT_EQ(CSsSessionSignal::HandleSerialize(signal, &stream), SS_OK);
  return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetLength());
}

// The user number written inside the signal is independent of the sender given to Send. Tests set
// the two apart to show that naming the controller in the payload doesn't make another sender the
// controller.
std::vector<uint8_t> MouseInput(uint64_t prefix_user) {
  CSsCoreMouseEventPDUSignal mouse;
  // The second field packs two 16-bit halves: 50 in the upper and 100 in the lower, which gives 50
  // * 65536 + 100 = 3276900.
  SsMouseEventEntry entry = {1, (50u << 16) | 100u, 0, 1, 0, 0};
  mouse.Create(1, &entry, true);
  mouse.SetPrefixUserNo(prefix_user);
  return CtrlWire(&mouse);
}

// Unlike MouseInput, no user number is put into the signal, so whether key input is accepted shows
// up here through the sender passed to Send alone.
std::vector<uint8_t> KeyInput() {
  CSsCoreKeyEventPDUSignal key;
  SsKeyEventEntry entry = {65, 0, 1, 0};
  key.Create(1, &entry, true);
  return CtrlWire(&key);
}

class SsCtrlTest : public ::testing::Test {
 protected:
  // Copies the real engine table and swaps just the two entries the tests need to control. The
  // table goes in before the component is built, and api_ is a fixture member so that the address
  // handed over stays valid until TearDown replaces it with null.
  void SetUp() override {
    api_ = SsQelApi();
    api_.Engine_Init = &StubEngineInit;
    api_.Engine_SetMsgCallback = &StubSetMsgCallback;
    SsSetQelEngineApi(&api_);
    g_msg_registrations = 0;
    g_msg_unregistrations = 0;
    ctrl_ = new CSsCtrl(&ops_);
  }
  // The component goes first, while the stubbed engine table is still in place for whatever its
  // release calls. The CPU level and the render method belong to the process rather than to the
  // component, so they're put back or the next test would start with this one's values.
  void TearDown() override {
    ctrl_->Release();
    SsSetQelEngineApi(nullptr);
    SetCustomCpuLevel(MC_CPU_LEVEL_NONE);
    CSsSetting::GetInstance()->SetKorvixRenderMethod(0);
  }

  // Everything not set below is zero. The user_id of 77 differs from kOwn on purpose of the
  // checks: a role that later answers kOwn as its user got it from InitMyNodeId and not from this
  // record.
  ComInitParam Record(uint32_t custom_level = 0, uint32_t dev_type = 0, uint32_t annot_method = 0) {
    ComInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.os_type = 0x12345;
    init.dev_type = dev_type;
    init.user_id = 77;
    init.korvix_annotation_method = annot_method;
    init.custom_cpu_level = custom_level;
    return init;
  }
  // Initialised, attached under node 7 and user kOwn, with the sink.
  void Ready(uint32_t dev_type = 0, uint32_t annot_method = 0) {
    const ComInitParam init = Record(0, dev_type, annot_method);
    // The order matters: Initialize makes the sharer, and only with a sharer does InitMyNodeId add
    // the own user and RegSink have someone to hand the values 1 and 2 to. A failing ASSERT here
    // leaves just this helper; the calling test goes on.
    ASSERT_EQ(ctrl_->Initialize(&init), SS_OK);
    ctrl_->InitMyNodeId(7, kOwn);
    ASSERT_EQ(ctrl_->RegSink(&sink_, 1, 2), SS_OK);
  }
  // Builds the raw start record by hand: the user number sits in bytes 8 to 15 and the rest is
  // zero. memcpy writes it without assuming that the byte array is aligned for a 64-bit value.
  uint32_t RecvStart(uint64_t user_no) {
    uint8_t record[64] = {};
    std::memcpy(record + 8, &user_no, sizeof(user_no));
    return ctrl_->SH_Recv_Start(record);
  }
  // kOwn shares, kPeerA and kPeerB are viewed.
  void ShareAndView() {
    Ready();
    ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
    // The order of the two starts decides who gets which viewer. kPeerA takes the one Initialize
    // made, kPeerB gets an extra one made on demand. Tests about destroying a viewer rely on this,
    // since only the extra one is destroyed when its user leaves.
    ASSERT_EQ(RecvStart(kPeerA), SS_OK);
    ASSERT_EQ(RecvStart(kPeerB), SS_OK);
  }
  // The sender and the packet type travel beside the payload, as the session layer would supply
  // them, so a test can combine a payload with a sender it doesn't name. The result is the
  // component's routing answer, which may be the role's own.
  uint32_t Send(uint64_t sender, const std::vector<uint8_t>& wire, uint8_t packet_type) {
    return ctrl_->OnHandleSessionData(sender, 0, wire.data(), static_cast<uint32_t>(wire.size()), 0, packet_type);
  }

  SsQelEngineApi api_;
  // The doubles are members, so they're destroyed after TearDown has released the component that
  // holds pointers to them. A test that takes a further reference on ctrl_ has to give it back
  // itself.
  FakeRoleOps ops_;
  RecordingAsSink sink_;
  CSsCtrl* ctrl_ = nullptr;
};

// ---------------------------------------------------------------------------
// Front.

TEST_F(SsCtrlTest, CustomCpuLevelMapsOneAndTwoAndDefaultsTheRest) {
  // One component is initialised four times in this order, so the third case has to bring the
  // level down from 12 to 10. A level that was merely left alone for unlisted values would still
  // read 12 there.
  const struct {
    uint32_t custom;
    int32_t level;
  } cases[] = {{1, 11}, {2, 12}, {0, 10}, {3, 10}};
  for (const auto& c : cases) {
    const ComInitParam init = Record(c.custom);
    ASSERT_EQ(ctrl_->Initialize(&init), SS_OK);
    EXPECT_EQ(GetCpuLevel(), c.level) << "custom level " << c.custom;
  }
  EXPECT_EQ(SsCustomCpuLevel(7), MC_CPU_LEVEL_NONE);
}

TEST_F(SsCtrlTest, SecondInitializeCreatesNothingAndRegistersOnce) {
  // The two records differ in device type, 5 and then 14, and in annotation method, so that the
  // test can tell settings that are applied again from objects that are made just once.
  const ComInitParam first = Record(0, 5, 1);
  ASSERT_EQ(ctrl_->Initialize(&first), SS_OK);
  ASSERT_EQ(ops_.created.size(), 2u);
  EXPECT_EQ(ctrl_->GetSharer()->GetDeviceType(), 5u);
  EXPECT_EQ(g_msg_registrations.load(), 1u);
  EXPECT_EQ(ctrl_->GetShareMsgRecord().context, ctrl_->GetSharer()) << "the sharer fills the message record";
  CSsState* state = ctrl_->GetState();
  const ComInitParam second = Record(0, 14, 0);
  ASSERT_EQ(ctrl_->Initialize(&second), SS_OK);
  EXPECT_EQ(ops_.created.size(), 2u);
  EXPECT_EQ(ctrl_->GetState(), state);
  EXPECT_EQ(g_msg_registrations.load(), 1u);
  EXPECT_EQ(ctrl_->GetDeviceType(), 14u) << "settings are re-applied";
  EXPECT_EQ(ctrl_->GetComponentID(), IID_COMPONENT_AS);
  // Taking the registration back is seen by the stub as a call with a null callback. TearDown
  // releases the component afterwards, so Release also has to work on one that was already
  // uninitialised.
  ctrl_->UnInitialize();
  EXPECT_EQ(g_msg_unregistrations.load(), 1u);
}

TEST_F(SsCtrlTest, InitializeFailsWhenARoleCannotBeMadeAndCompletesLater) {
  // The sharer survives a failed Initialize, and the retry makes only the missing viewer. The
  // total of two created roles at the end proves it: a sharer made anew would bring it to three.
  ops_.fail_new_viewer = true;
  const ComInitParam init = Record();
  EXPECT_EQ(ctrl_->Initialize(&init), SS_ERR_NULL_ARG);
  EXPECT_NE(ctrl_->GetSharer(), nullptr);
  EXPECT_EQ(ctrl_->GetViewer(), nullptr);
  ops_.fail_new_viewer = false;
  EXPECT_EQ(ctrl_->Initialize(&init), SS_OK);
  EXPECT_NE(ctrl_->GetViewer(), nullptr);
  EXPECT_EQ(ops_.created.size(), 2u);
}

TEST_F(SsCtrlTest, RegSinkNullKeepsTheSinkAndHandsValuesToTheSharer) {
  EXPECT_EQ(ctrl_->RegSink(&sink_, 1, 2), SS_OK) << "before Initialize: kept, no sharer to tell";
  EXPECT_EQ(ops_.Count("SetSinkContext"), 0u);
  Ready();
  // A null sink is refused as a whole: the values 3 and 4 that come with it don't reach the
  // sharer, so the single recorded context still holds 1 and 2 from Ready.
  EXPECT_EQ(ctrl_->RegSink(nullptr, 3, 4), SS_PROP_ERR_INVALID);
  ctrl_->HandleDisplayChange(1, 2, 3);
  EXPECT_EQ(sink_.Calls("onAsUpdateScreenSize").size(), 1u) << "the first sink stays";
  const auto contexts = ops_.Calls("SetSinkContext");
  ASSERT_EQ(contexts.size(), 1u);
  EXPECT_EQ(contexts[0].a, 1u);
  EXPECT_EQ(contexts[0].b, 2u);
}

TEST_F(SsCtrlTest, InitMyNodeIdAddsTheOwnUserOnlyWithASharer) {
  Ready();
  // AddUser serves as a probe for membership here and in later tests. It answers
  // SS_ERR_UNKNOWN_USER for a number that is already in the state and SS_OK for a new one, which
  // it then adds, so a successful probe changes the state.
  EXPECT_EQ(ctrl_->GetState()->AddUser(kOwn), SS_ERR_UNKNOWN_USER) << "already known";
  EXPECT_TRUE(ops_.init_as_sharer[ctrl_->GetSharer()]);
  EXPECT_FALSE(ops_.init_as_sharer[ctrl_->GetViewer()]);
  EXPECT_EQ(ops_.my_user_no[ctrl_->GetViewer()], kOwn);
  EXPECT_EQ(ctrl_->GetSharer()->GetUserNo(), kOwn);
}

TEST_F(SsCtrlTest, FactoryMakesTheComponentWithTheRealRoles) {
  ICOM_Base* base = CreateComponentSS();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetComponentID(), IID_COMPONENT_AS);
  // The cast goes down in two steps, through the interface, and isn't checked at run time; it
  // holds because this factory makes a CSsCtrl. The fixture's own component exists beside this one
  // for the whole test.
  CSsCtrl* real = static_cast<CSsCtrl*>(static_cast<IComponentAS*>(base));
  EXPECT_EQ(real->share_type_word.load(), SS_SHARE_TYPE_WORD_IDLE);
  const ComInitParam init = Record();
  EXPECT_EQ(real->Initialize(&init), SS_OK);
  EXPECT_NE(dynamic_cast<CSsRoleViewer*>(real->GetViewer()), nullptr);
  CSsRoleSharer* sharer = dynamic_cast<CSsRoleSharer*>(real->GetSharer());
  ASSERT_NE(sharer, nullptr);
  EXPECT_EQ(real->GetShareMsgRecord().handler, &CSsRoleSharer::ShareMsgCallBack);
  EXPECT_EQ(real->GetShareMsgRecord().context, sharer);
  EXPECT_EQ(real->RegSink(&sink_, 1, 2), SS_OK);
  real->InitMyNodeId(7, kOwn);
  EXPECT_EQ(sharer->GetUserNo(), kOwn);
  // A picture pushed through the component reaches the sharer (its cast
  // size is the picture's, capture or not).
  const std::vector<uint8_t> picture(64 * 36 * 4, 0x80);
  // The picture has 64 * 36 pixels of 32 bits, so 4 bytes each and 9216 bytes in total, matching
  // the size passed with it.
  real->SH_ViewCaptureUpdateData(64, 36, 32, picture.data(), static_cast<uint32_t>(picture.size()), 0);
  EXPECT_EQ(sharer->GetCastWidth(), 64u);
  real->UnInitialize();
  real->Release();
}

TEST_F(SsCtrlTest, ReleaseFromTwoKeepsTheComponent) {
  // The component starts with one reference, held by the fixture. With the second one added,
  // Release merely lowers the count, and the component remains the live one that role callbacks go
  // to.
  ctrl_->AddRef();
  ctrl_->Release();
  EXPECT_EQ(ctrl_->GetRefCount(), 1u);
  EXPECT_EQ(CSsCtrl::Live(), ctrl_);
}

TEST_F(SsCtrlTest, DynamicBackgroundPropertyIsTheComponentsOwn) {
  Ready();
  const uint32_t one = 1, zero = 0;
  ASSERT_EQ(ctrl_->SH_SetProp(AS_PROP_ANNOT_DYNAMIC_BG_CAP, &one, 4), SS_OK);
  EXPECT_EQ(ctrl_->GetSupportAnnoDynBG(), 1u);
  EXPECT_EQ(ctrl_->SH_SetProp(AS_PROP_ANNOT_DYNAMIC_BG_CAP, &zero, 4), SS_OK) << "the settings would refuse 50";
  EXPECT_EQ(ctrl_->GetSupportAnnoDynBG(), 0u);
  const uint64_t wide = 1;
  // The property takes exactly four bytes. The eight-byte value is 1 while the stored flag is 0,
  // so if the refused call had stored anything the last check of the flag would show it.
  EXPECT_EQ(ctrl_->SH_SetProp(AS_PROP_ANNOT_DYNAMIC_BG_CAP, &wide, 8), SS_CONF_ERR_PARAM);
  EXPECT_EQ(ctrl_->SH_SetProp(AS_PROP_ANNOT_DYNAMIC_BG_CAP, nullptr, 4), SS_CONF_ERR_PARAM);
  EXPECT_EQ(ctrl_->GetSupportAnnoDynBG(), 0u);
  EXPECT_EQ(ops_.Count("OnSharerProperty"), 0u);
}

TEST_F(SsCtrlTest, ViewSizePropertyReachesOnlyTheViewerOfItsUser) {
  ShareAndView();
  struct {
    int32_t cx, cy;
    uint64_t user;
  } record = {640, 480, kPeerB};
  // The component reads this record as raw bytes: two 4-byte sizes, then the user number at offset
  // 8. The return value is ignored because it's the settings' answer; what counts is which role is
  // told afterwards.
  ctrl_->SH_SetProp(AS_PROP_VIEW_SIZE, &record, sizeof(record));
  const auto calls = ops_.Calls("HandleViewSizeChanged");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].role, ctrl_->FindRole(kPeerB));
  record.user = kOwn;
  ctrl_->SH_SetProp(AS_PROP_VIEW_SIZE, &record, sizeof(record));
  EXPECT_EQ(ops_.Count("HandleViewSizeChanged"), 1u) << "the sharer is never told";
  // Short data: the settings answer, the follow-up reads nothing.
  record.user = kPeerB;
  // Eight bytes end right before the user number, so a follow-up that didn't look at the length
  // would read past the data it was given and find kPeerB's viewer.
  ctrl_->SH_SetProp(AS_PROP_VIEW_SIZE, &record, 8);
  EXPECT_EQ(ops_.Count("HandleViewSizeChanged"), 1u);
  ctrl_->SH_SetProp(AS_PROP_ANDROID_RENDER_SIZE, &record, 4);
  EXPECT_EQ(ops_.Count("SetDisplaySizeChanged"), 0u);
}

TEST_F(SsCtrlTest, SharerPropertyStepsFollowTheSettings) {
  // The settings are the process's: the rate other tests expect comes back.
  const uint32_t before = CSsSetting::GetInstance()->GetMobileMaxFrameRate();
  // The destructor puts the rate back even when an ASSERT leaves the test early, which a plain
  // call at the end of the test would miss.
  struct Restore {
    uint32_t rate;
    ~Restore() { CSsSetting::GetInstance()->SetProp(AS_PROP_MOBILE_MAX_FRAMERATE, &rate, sizeof(rate)); }
  } restore{before};
  const uint32_t rate = 15;
  // Set once before any sharer exists and once after. Both calls must give the same answer, since
  // it comes from the settings; the sharer is an additional listener and hears of the second call
  // alone.
  const uint32_t without = ctrl_->SH_SetProp(AS_PROP_MOBILE_MAX_FRAMERATE, &rate, 4);
  Ready();
  EXPECT_EQ(ctrl_->SH_SetProp(AS_PROP_MOBILE_MAX_FRAMERATE, &rate, 4), without);
  const auto calls = ops_.Calls("OnSharerProperty");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, AS_PROP_MOBILE_MAX_FRAMERATE);
}

// ---------------------------------------------------------------------------
// Share and view control.

TEST_F(SsCtrlTest, PrepareShareRefusesWhileTheTypeWordIsIdle) {
  Ready();
  EXPECT_EQ(ctrl_->SH_Prepare_Share(nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ops_.Count("PrepareAuxShare"), 0u);
  // The share type is written straight into the public atomic, which is enough to leave the idle
  // state. The scripted 42 then comes back unchanged, so the result is the role's own answer, and
  // the old-type flag is handed over once across both calls.
  ctrl_->share_type_word = 2;
  ops_.results["PrepareAuxShare"] = 42;
  EXPECT_EQ(ctrl_->SH_Prepare_Share(nullptr), 42u);
  EXPECT_EQ(ops_.Count("SetHaveOldTypeUser"), 1u);
}

TEST_F(SsCtrlTest, StartShareEntersTheSharerOnlyOnSuccess) {
  Ready();
  // A refused start hands back the role's code and leaves the role map empty. This matters because
  // an entry under kOwn would make the sharer reachable for session data although it isn't
  // sharing.
  ops_.results["StartAuxShare"] = 1208;
  EXPECT_EQ(ctrl_->SH_Start_Share(), 1208u);
  EXPECT_EQ(ctrl_->RoleCount(), 0u);
  ops_.results["StartAuxShare"] = SS_OK;
  EXPECT_EQ(ctrl_->SH_Start_Share(), SS_OK);
  EXPECT_EQ(ctrl_->FindRole(kOwn), ctrl_->GetSharer());
  EXPECT_EQ(ctrl_->SH_Stop(), SS_OK);
  EXPECT_EQ(ctrl_->FindRole(kOwn), nullptr);
  const auto stops = ops_.Calls("StopRole");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].a, 1u);
  EXPECT_EQ(stops[0].b, 1u);
  EXPECT_EQ(CSsSetting::GetInstance()->GetResetCodecType(), 4u);
}

TEST_F(SsCtrlTest, SecondRemoteSharerGetsAViewerLikeTheFirst) {
  // Device type 9 and annotation method 1 are given at Initialize, but the second viewer is made
  // much later, in the second RecvStart. It must still get both settings and the own user number,
  // or the two peers would be treated differently.
  ComInitParam init = Record(0, 9, 1);
  ASSERT_EQ(ctrl_->Initialize(&init), SS_OK);
  ctrl_->InitMyNodeId(7, kOwn);
  ASSERT_EQ(RecvStart(kPeerA), SS_OK);
  EXPECT_TRUE(ctrl_->IsViewerInUse());
  EXPECT_EQ(ctrl_->FindRole(kPeerA), ctrl_->GetViewer());
  ASSERT_EQ(RecvStart(kPeerB), SS_OK);
  CSsRole* second = ctrl_->FindRole(kPeerB);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, ctrl_->GetViewer());
  EXPECT_EQ(second->GetDeviceType(), ctrl_->GetViewer()->GetDeviceType());
  EXPECT_EQ(ops_.annot_method[second], 1u);
  EXPECT_EQ(ops_.my_user_no[second], kOwn);
  EXPECT_EQ(ctrl_->GetState()->AddUser(kPeerB), SS_ERR_UNKNOWN_USER);
}

TEST_F(SsCtrlTest, FailedRecvStartLeavesMapAndStateAsTheyWere) {
  Ready();
  ASSERT_EQ(RecvStart(kPeerA), SS_OK);
  // kPeerA already uses the first viewer, so this start has to make an extra one before the role
  // can refuse. All three effects are undone: the viewer is destroyed, the map keeps one entry and
  // the user leaves the state.
  ops_.results["RecvStart"] = 1208;
  EXPECT_EQ(RecvStart(kPeerB), 1208u);
  EXPECT_EQ(ctrl_->RoleCount(), 1u);
  EXPECT_EQ(ops_.deleted.size(), 1u) << "the extra viewer is destroyed";
  EXPECT_EQ(ctrl_->GetState()->AddUser(kPeerB), SS_OK) << "the user left the state";
  EXPECT_EQ(ctrl_->SH_Recv_Start(nullptr), SS_ERR_NULL_ARG);
}

TEST_F(SsCtrlTest, RecvStartForAViewedUserReusesItsViewer) {
  ShareAndView();
  // A repeated start still passes through to the role, on the viewer the user already has. A new
  // viewer would take over the map entry and leave the old one with no number to reach it by.
  const size_t created = ops_.created.size();
  CSsRole* viewer = ctrl_->FindRole(kPeerB);
  EXPECT_EQ(RecvStart(kPeerB), SS_OK);
  EXPECT_EQ(ops_.created.size(), created) << "no unreachable second viewer";
  EXPECT_EQ(ctrl_->FindRole(kPeerB), viewer);
  EXPECT_EQ(ops_.Calls("RecvStart").back().role, viewer);
}

TEST_F(SsCtrlTest, StopRecvKeepsTheFirstViewerAndDestroysOthers) {
  ShareAndView();
  CSsRole* second = ctrl_->FindRole(kPeerB);
  // The viewer made by Initialize is only marked as not in use, so it can serve the next remote
  // sharer. The one made on demand for kPeerB is destroyed below.
  EXPECT_EQ(ctrl_->SH_Stop_Recv(kPeerA, true), SS_OK);
  EXPECT_FALSE(ctrl_->IsViewerInUse());
  EXPECT_TRUE(ops_.deleted.empty());
  EXPECT_EQ(ctrl_->FindRole(kPeerA), nullptr);
  EXPECT_EQ(ctrl_->SH_Stop_Recv(kPeerB, false), SS_OK);
  ASSERT_EQ(ops_.deleted.size(), 1u);
  EXPECT_EQ(ops_.deleted[0], second);
  // An unknown user: its per-user settings still go.
  SsRemoteSize size = {800, 600};
  // User 555 has no role, only stored settings. Stopping it succeeds and still clears them. The
  // check just asks that 800 is gone, without fixing what a read gives for a user with no stored
  // size.
  CSsSetting::GetInstance()->SetRemoteSize(555, &size);
  EXPECT_EQ(ctrl_->SH_Stop_Recv(555, false), SS_OK);
  SsRemoteSize read = {};
  CSsSetting::GetInstance()->GetRemoteSize(555, &read);
  EXPECT_NE(read.cx, 800);
}

TEST_F(SsCtrlTest, StopRecvWithTheOwnNumberIsRefused) {
  ShareAndView();
  // The sharer is in the role map under kOwn, so a lookup by number alone would find it and take
  // it for a viewer to be stopped. The call has to be refused before that: no role is stopped and
  // the map entry stays.
  EXPECT_EQ(ctrl_->SH_Stop_Recv(kOwn, false), SS_ERR_NULL_ARG);
  EXPECT_EQ(ctrl_->FindRole(kOwn), ctrl_->GetSharer());
  EXPECT_TRUE(ops_.deleted.empty());
  EXPECT_EQ(ops_.Count("StopRole"), 0u);
}

TEST_F(SsCtrlTest, RemoteControlPrivilegeActions) {
  ShareAndView();
  // Of the actions tried here, 1 grants control and 0 takes it back; the others are refused before
  // anything is stored. The arguments are the controller, then the controlled user, then the
  // action.
  for (uint64_t action : {2u, 3u, 5u}) {
    EXPECT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, action), SS_ERR_NULL_ARG) << action;
  }
  EXPECT_EQ(ctrl_->GetControllerUserNo(), 0u);
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 1), SS_OK);
  EXPECT_EQ(ctrl_->GetControllerUserNo(), kPeerA);
  EXPECT_EQ(ctrl_->GetControlledUserNo(), kOwn);
  // A release by a user the roles do not know as controller fails there;
  // the stored numbers stay.
  EXPECT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerB, kOwn, 0), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(ctrl_->GetControllerUserNo(), kPeerA);
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 0), SS_OK);
  EXPECT_EQ(ctrl_->GetControllerUserNo(), 0u);
  EXPECT_EQ(ctrl_->GetControlledUserNo(), 0u);
}

TEST_F(SsCtrlTest, WindowTypesOfAttachAndDetach) {
  ShareAndView();
  int window = 0;
  // Attaching accepts types 6 and 4 and refuses 3, while detaching accepts 5 and refuses 6. The
  // window is an int because only a non-null address is needed. The screen is flushed after a
  // successful attach, so the failing one at the end leaves the count at 1.
  EXPECT_EQ(ctrl_->SH_Attach(kPeerA, 6, &window, 0), SS_OK);
  EXPECT_EQ(ops_.Count("FlushScreenData"), 1u);
  EXPECT_EQ(ctrl_->SH_Attach(kPeerA, 3, &window, 0), SS_ERR_NULL_ARG);
  EXPECT_EQ(ctrl_->SH_Attach(kPeerA, 4, nullptr, 0), SS_ERR_NULL_ARG);
  EXPECT_EQ(ctrl_->SH_Detach(kPeerA, 6, false), SS_ERR_NULL_ARG);
  EXPECT_EQ(ctrl_->SH_Detach(kPeerA, 5, true), SS_OK);
  // A user without a role has nothing to detach, which is a success. The single DetachWnd comes
  // from the call with type 5; neither the refused type nor the unknown user reaches a role.
  EXPECT_EQ(ctrl_->SH_Detach(999, 4, true), SS_OK);
  EXPECT_EQ(ops_.Count("DetachWnd"), 1u);
  ops_.results["AttachWnd"] = 77;
  EXPECT_EQ(ctrl_->SH_Attach(kPeerA, 4, &window, 0), 77u);
  EXPECT_EQ(ops_.Count("FlushScreenData"), 1u);
}

TEST_F(SsCtrlTest, OperationsWithoutTheirRole) {
  // Ready isn't called, so there's neither sharer nor viewer. The codes differ between operations
  // and callers may tell them apart. The two stops succeed, because with no role there's nothing
  // left to stop.
  EXPECT_EQ(ctrl_->SH_Start_Share(), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(RecvStart(kPeerA), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ctrl_->SH_SetSharingType(1), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ctrl_->SH_GetDisplayCount(nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ctrl_->SH_ViewUpdatePageDe(), SS_ERR_NULL_ARG);
  EXPECT_EQ(ctrl_->HandleDisplayChange(1, 2, 3), SS_ERR_NULL_ARG);
  EXPECT_EQ(ctrl_->SH_BeginAnno(nullptr), SS_ERR_NO_ANNOT_SESSION);
  EXPECT_EQ(ctrl_->SH_InputWindowMsg(nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ctrl_->SH_SaveAsPicture(kPeerA, nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(ctrl_->SH_Stop(), SS_OK);
  EXPECT_EQ(ctrl_->SH_Stop_Recv(kPeerA, false), SS_OK);
  uint8_t screen[64] = {};
  EXPECT_EQ(ctrl_->SH_GetScreenData(screen), SS_ERR_MISSING);
}

TEST_F(SsCtrlTest, EncodeInfoFollowsTheChosenCodecAndTheBitRates) {
  // The settings are the process's: the ceiling other tests expect comes back.
  CSsSetting* setting = CSsSetting::GetInstance();
  struct Restore {
    uint32_t rate;
    ~Restore() { CSsSetting::GetInstance()->SetProp(AS_PROP_MAX_BITRATE, &rate, sizeof(rate)); }
  } restore{setting->GetMaxBitRate()};

  uint32_t untouched[5] = {1, 1, 1, 1, 1};
  // The record is filled with ones beforehand, so a zero written by the component would be noticed
  // as well as a real value.
  ctrl_->SH_GetEncodeInfo(0, untouched);
  EXPECT_EQ(untouched[0], 1u) << "no sharer yet: the record is left as it was";
  Ready();
  ctrl_->SH_GetEncodeInfo(0, nullptr);  // no record to fill: nothing happens

  // A peer whose decoders take more than any ceiling below, so that the
  // frame-rate limit follows this end's ceiling alone.
  SsNegotiateInfo peer = {};
  // The peer lists no decoders and sends only its bit rate. 60000 lies above all ceilings in the
  // table below, so the peer can't be what lowers the frame-rate limit.
  peer.ucInfoCount = SS_NEGOTIATE_COUNT_NONE;
  peer.wMaxBitRate = 60000;
  ASSERT_EQ(ctrl_->SH_SetNegotiateData(&peer), SS_OK);

  SsCodecCapability scc = {};
  scc.eType = SS_CODEC_H265_SCC;
  SsCodecCapability unset = {};
  // The two ceilings differ in most rows to show which one goes where: the sharer's is reported in
  // the record, while the share's property decides the frame-rate limit. 1800 gives 30, 600 gives
  // 15 and 300 gives 3. The frame rate depends on the codec alone: 10 for a null entry or one of
  // no type, 30 once a codec is chosen.
  const struct {
    const char* name;
    const SsCodecCapability* codec;
    uint32_t sharer_ceiling;   // what the sharer's encode parameters say
    uint32_t setting_ceiling;  // the share's bit-rate property
    uint32_t frame_rate;
    uint32_t frame_rate_limit;
  } cases[] = {
      {"no codec chosen yet", nullptr, 2048, 1800, 10, 30},
      {"a codec entry of no type", &unset, 2048, 1800, 10, 30},
      {"a codec chosen", &scc, 1500, 1800, 30, 30},
      {"a codec under a middle ceiling", &scc, 700, 600, 30, 15},
      {"a codec under a low ceiling", &scc, 300, 300, 30, 3},
  };
  for (const auto& c : cases) {
    ops_.encode_codec = c.codec;
    ops_.encode_max_bit_rate = c.sharer_ceiling;
    ASSERT_EQ(setting->SetProp(AS_PROP_MAX_BITRATE, &c.setting_ceiling, sizeof(c.setting_ceiling)), SS_OK);
    // The five words are the frame rate, the sharer's ceiling, the width, the height and the
    // frame-rate limit, in that order.
    uint32_t info[5] = {};
    ctrl_->SH_GetEncodeInfo(0, info);
    EXPECT_EQ(info[0], c.frame_rate) << c.name << ": frame rate";
    EXPECT_EQ(info[1], c.sharer_ceiling) << c.name << ": the sharer's ceiling";
    EXPECT_EQ(info[4], c.frame_rate_limit) << c.name << ": the frame-rate limit of the share's ceiling";
    // The announced size is the largest screen the share encodes, whatever
    // the codec and the rates.
    EXPECT_EQ(info[2], 1920u) << c.name;
    EXPECT_EQ(info[3], 1080u) << c.name;
  }
}

TEST_F(SsCtrlTest, WindowMessageGoesToTheRoleOfItsUser) {
  ShareAndView();
  // Passed as an untyped pointer, so the order and width of the fields must match what the
  // component reads. Finding 513 and 9 in the role's call proves that the message and the first
  // parameter are taken from the right places.
  struct {
    uint64_t user;
    uint32_t msg;
    uint64_t p1, p2, p3;
    uint32_t p4;
  } record = {kPeerB, 513, 9, 0, 0, 0};
  ops_.results["HandleWndMsg"] = 5;
  EXPECT_EQ(ctrl_->SH_InputWindowMsg(&record), 5u);
  const auto calls = ops_.Calls("HandleWndMsg");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].role, ctrl_->FindRole(kPeerB));
  EXPECT_EQ(calls[0].a, 513u);
  EXPECT_EQ(calls[0].b, 9u);
}

// ---------------------------------------------------------------------------
// Role callback and sink.

TEST_F(SsCtrlTest, EventTrackReportsAndTheirCodes) {
  Ready();
  char text[] = "et";
  // The callback is static and gets no component pointer, so the report has to find its way to the
  // sink through the live component. 23103 gives a report alone, whereas 23121 gives the same
  // report and a second call with the code 2.
  CSsCtrl::RoleCallback(SHCBK_EVENT_TRACK, 23103, 0, 0, text, sizeof(text));
  EXPECT_EQ(sink_.Calls("onAsEventTrack").size(), 1u);
  EXPECT_TRUE(sink_.Calls("onAsEventTrackCode").empty());
  CSsCtrl::RoleCallback(SHCBK_EVENT_TRACK, 23121, 0, 0, text, sizeof(text));
  const auto codes = sink_.Calls("onAsEventTrackCode");
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].a, 2u);
  EXPECT_EQ(SsEventTrackCode(23105), 5u);
  EXPECT_EQ(SsEventTrackCode(23137), 5u);
  EXPECT_EQ(SsEventTrackCode(23999), 0u);
}

TEST_F(SsCtrlTest, CategoriesBecomeTheirSinkCalls) {
  Ready();
  uint64_t bg = 0xABCD;
  // A row with a null op expects silence but still SS_OK. SHCBK_ANNOT_BG appears twice since it
  // depends on its data: with a value it's reported, without one it's dropped.
  const struct {
    uint32_t category;
    void* data;
    const char* op;  // null: no sink call
  } cases[] = {
      {SHCBK_STATE, nullptr, "onAsStateUpdate"},         {98, nullptr, "onAsStateUpdate"},
      {106, nullptr, "onAsStateUpdate"},                 {SHCBK_REPORT_WGC_ERROR_MESSAGE, nullptr, "onAsStateUpdate"},
      {SHCBK_USER_DEFINE, nullptr, "onAsUserDefineMsg"}, {SHCBK_ANNOTA, nullptr, "onAsAnnotMsgCallback"},
      {SHCBK_ANNOT_BG, &bg, "onAsAnnotationBGUpdate"},   {SHCBK_ANNOT_BG, nullptr, nullptr},
      {SHCBK_RESET_CAP_THREAD, nullptr, "onAsResetCapThread"},
      {SHCBK_REPORT_CAPTURE_STATE, nullptr, "onAsCaptureState"},
      {SHCBK_REPORT_CAP_OS_MODULE_RES, nullptr, "onAsCapOsModuleRes"},
      {SHCBK_REPORT_USER_SELECT_DISPLAY, nullptr, "onAsUserSelectDisplay"},
      {SHCBK_REPORT_USER_SELECTED, nullptr, "onAsUserSelected"},
      {SHCBK_REPORT_PRIVACY_PROTECT_STATE, nullptr, "onAsPrivacyProtectState"},
      {SHCBK_START_DISPLAY_CHANGE_TIMER, nullptr, nullptr},
      {SHCBK_SCREEN_DATA, nullptr, "onAsScreenDataUpdate"},
      {SHCBK_HUB_ANNOT_DATA, nullptr, nullptr},  // not the meeting-room device
      {4242, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    sink_.Clear();
    EXPECT_EQ(CSsCtrl::RoleCallback(c.category, 7, 8, 9, c.data, c.data != nullptr ? 8 : 0), SS_OK);
    const auto calls = sink_.Calls();
    if (c.op == nullptr) {
      EXPECT_TRUE(calls.empty()) << "category " << c.category;
      continue;
    }
    ASSERT_EQ(calls.size(), 1u) << "category " << c.category;
    EXPECT_EQ(calls[0].op, c.op) << "category " << c.category;
  }
  // The last row, 4242, makes no sink call, so the record must still be empty after the loop.
  EXPECT_EQ(sink_.Calls().size(), 0u);
  sink_.Clear();
  // The sink gets the value that the data points to, not the address.
  CSsCtrl::RoleCallback(SHCBK_ANNOT_BG, 0, 0, 0, &bg, 8);
  EXPECT_EQ(sink_.Calls("onAsAnnotationBGUpdate")[0].a, 0xABCDu);
}

TEST_F(SsCtrlTest, ReportsWithoutSinkAreDropped) {
  EXPECT_EQ(CSsCtrl::RoleCallback(SHCBK_STATE, 1, 2, 3, nullptr, 0), SS_OK);
  Ready();
  // The old component is released before the new one is made, and the new one never gets a sink.
  // The callback must go to the new one and drop the report; an entry in sink_ would mean that the
  // old registration lived on. TearDown releases the replacement.
  ctrl_->Release();
  ctrl_ = new CSsCtrl(&ops_);
  EXPECT_EQ(CSsCtrl::Live(), ctrl_);
  EXPECT_EQ(CSsCtrl::RoleCallback(SHCBK_STATE, 1, 2, 3, nullptr, 0), SS_OK);
  EXPECT_TRUE(sink_.Calls().empty());
}

TEST_F(SsCtrlTest, DynamicBackgroundReportsTheSupportedFlagToo) {
  Ready();
  ctrl_->SH_SetAnnoDynamicBG(true);
  // The argument is 0, yet the report carries 1 in its third value: that one is the supported flag
  // set just before, not the argument. The role was told of the flag as well.
  EXPECT_EQ(ctrl_->HandleDynamicBg(0), SS_OK);
  const auto calls = sink_.Calls("onAsAnnotMsgCallback");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].a, SS_ANNOT_MSG_DYNAMIC_BG);
  EXPECT_EQ(calls[0].c, 1u);
  EXPECT_EQ(ops_.Calls("SetUSGDynamicBg")[0].a, 1u);
}

// ---------------------------------------------------------------------------
// Session data.

TEST_F(SsCtrlTest, RemoteControlInputOnlyFromTheStoredController) {
  ShareAndView();
  const std::vector<uint8_t> mouse = MouseInput(kPeerA);
  // kPeerA has a role (it is viewed) but is not the controller yet.
  EXPECT_EQ(Send(kPeerA, mouse, SS_SIGNAL_MOUSE_EVENT), SS_ERR_NULL_ARG);
  EXPECT_EQ(ops_.input_calls(), 0u);
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 1), SS_OK);
  EXPECT_EQ(Send(kPeerA, mouse, SS_SIGNAL_MOUSE_EVENT), SS_OK);
  EXPECT_EQ(Send(kPeerA, KeyInput(), SS_SIGNAL_KEY_EVENT), SS_OK);
  ASSERT_EQ(ops_.input_calls(), 2u);
  EXPECT_EQ(ops_.Calls("OnReceiveMouseInputPDU")[0].role, ctrl_->GetSharer()) << "applied to the controlled user";
  // Another participant naming the controller inside its input is refused.
  EXPECT_EQ(Send(kPeerB, MouseInput(kPeerA), SS_SIGNAL_MOUSE_EVENT), SS_ERR_NULL_ARG);
  // The scripted answer equals the code for a refusal, so the code alone can't tell them apart.
  // The counters do: this input raises the routed calls to 3 and isn't among the 4 refused, which
  // are the one before the grant, kPeerB's and the two after the release.
  ops_.results["OnReceiveMouseInputPDU"] = SS_ERR_NULL_ARG;
  EXPECT_EQ(Send(kPeerA, mouse, SS_SIGNAL_MOUSE_EVENT), SS_ERR_NULL_ARG) << "the role's answer comes back";
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 0), SS_OK);
  EXPECT_EQ(Send(kPeerA, mouse, SS_SIGNAL_MOUSE_EVENT), SS_ERR_NULL_ARG);
  // After the release the stored controller is 0, so a bare comparison of sender and controller
  // would let sender 0 through. An empty controller has to be ruled out on its own.
  EXPECT_EQ(Send(0, mouse, SS_SIGNAL_MOUSE_EVENT), SS_ERR_NULL_ARG) << "no controller stored: sender 0 too";
  EXPECT_EQ(ops_.input_calls(), 3u);
  EXPECT_EQ(ctrl_->GetRefusedControlInputs(), 4u);
}

TEST_F(SsCtrlTest, ControllerWithoutARoleStillReachesTheControlledSharer) {
  Ready();
  ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
  // kPeerA isn't viewed and has no entry in the role map, but can still be given control. The
  // input is routed by the controlled user's number, so a missing role for the sender must not
  // stop it.
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 1), SS_OK);
  EXPECT_EQ(Send(kPeerA, MouseInput(kPeerA), SS_SIGNAL_MOUSE_EVENT), SS_OK);
  EXPECT_EQ(ops_.input_calls(), 1u);
}

// A role that, while it handles routed session data, reaches the component
// again (here from another thread, as a role's report handed to a worker
// would): the component is not held by the routing meanwhile.
TEST_F(SsCtrlTest, RoutedRolesRunWithTheRoleMapUnlocked) {
  ShareAndView();
  std::vector<std::string> held;
  std::vector<std::string> seen;
  // Joined once the routing returned: a thread held up by the routing's
  // lock can only finish then.
  std::vector<std::thread> others;
  // The double calls this from inside a role's handling. The thread started here needs the role
  // lock, so if the routing held it, the thread couldn't finish, the wait would run out and the
  // operation would be noted in held.
  ops_.on_routed = [&](const char* op) {
    seen.push_back(op);
    // Shared with the thread because the wait can run out first. This function would then return
    // while the thread still has to count the latch down.
    auto done = std::make_shared<rtc_testing::Latch>(1);
    others.emplace_back([this, done] {
      ctrl_->SH_UpdateDocId(kPeerB, 5);  // takes the role lock
      done->CountDown();
    });
    if (!done->Wait(rtc_testing::kPatienceMs)) held.push_back(op);
  };
  // kPeerB's input is refused (kPeerA controls): the own sharer hears of it.
  EXPECT_EQ(Send(kPeerB, MouseInput(kPeerB), SS_SIGNAL_MOUSE_EVENT), SS_ERR_NULL_ARG);
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 1), SS_OK);
  EXPECT_EQ(Send(kPeerA, MouseInput(kPeerA), SS_SIGNAL_MOUSE_EVENT), SS_OK);
  EXPECT_EQ(Send(kPeerA, KeyInput(), SS_SIGNAL_KEY_EVENT), SS_OK);
  CSsCoreKeyFramePDUSignal key_frame;
  EXPECT_EQ(Send(kPeerA, CtrlWire(&key_frame), SS_SIGNAL_KEY_FRAME), SS_OK);
  CSsCoreCmdPDUSignal cmd;
  cmd.Set(1, 4, 9, 0, 0);
  EXPECT_EQ(Send(kPeerB, CtrlWire(&cmd), SS_SIGNAL_CORE_CMD), SS_OK);
  SsCursorPos history[3] = {{1, 2, 0, 1, 0}, {3, 4, 0, 2, 0}, {5, 6, 0, 3, 0}};
  CSsSharerCursorMovePDUSignal move;
  move.Create(2, history);
  EXPECT_EQ(Send(kPeerA, CtrlWire(&move), SS_SIGNAL_CURSOR_MOVE), SS_OK);
  const uint8_t edit[4] = {1, 2, 3, 4};
  EXPECT_EQ(ctrl_->HandleAnnoAdd(kPeerA, nullptr, 5, nullptr, 0), SS_OK);
  EXPECT_EQ(ctrl_->HandleAnnoUpdate(kPeerA, "Annot5", edit, sizeof(edit), 0, 0), SS_OK);
  EXPECT_EQ(ctrl_->HandleAnnoDelete(kPeerA, 5, 0), SS_OK);
  // The hook refers to local variables of this test, so it must be gone before they are; TearDown
  // still releases the component and its roles later.
  ops_.on_routed = nullptr;
  for (std::thread& other : others) other.join();
  // The second record is the change of control's, made by the component.
  EXPECT_EQ(seen, (std::vector<std::string>{"TrackControlInput", "TrackControlInput", "OnReceiveMouseInputPDU",
                                            "OnReceiveKeyInputPDU", "OnReceiveKeyFramePDU", "OnCoreCmd",
                                            "OnReceiveMouseMovePDU", "HandleAnnoAdd", "HandleAnnoUpdate",
                                            "HandleAnnoDelete"}));
  EXPECT_EQ(held, std::vector<std::string>{}) << "routed under the role lock";
}

// A viewer leaving while the session thread is inside it: the component
// destroys it only once that call has returned.
TEST_F(SsCtrlTest, ViewerLeavingIsDestroyedAfterTheCallInsideIt) {
  ShareAndView();
  // kPeerB is named as the controlled user, so kPeerA's input is routed into kPeerB's viewer.
  // That's the viewer made on demand, the kind that is destroyed when its user leaves.
  ASSERT_EQ(ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kPeerB, 1), SS_OK);
  CSsRole* viewer = ctrl_->FindRole(kPeerB);
  ASSERT_NE(viewer, nullptr);
  rtc_testing::Latch inside(1);
  rtc_testing::Latch release(1);
  std::atomic<bool> destroyed_while_inside{false};
  // Holds the session thread inside the viewer: the first latch reports that it got there, the
  // second keeps it there until the stop is under way. The list of destroyed roles is read before
  // the call returns, and the viewer's address is only compared, never followed.
  ops_.on_routed = [&](const char*) {
    inside.CountDown();
    (void)release.Wait(rtc_testing::kPatienceMs);
    destroyed_while_inside = std::find(ops_.deleted.begin(), ops_.deleted.end(), viewer) != ops_.deleted.end();
  };
  std::thread rqmx([&] { Send(kPeerA, MouseInput(kPeerA), SS_SIGNAL_MOUSE_EVENT); });
  EXPECT_TRUE(inside.Wait(rtc_testing::kPatienceMs));
  std::thread main_thread([&] { ctrl_->SH_Stop_Recv(kPeerB, false); });
  // The stop has begun (the role is stopped before it leaves the map).
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return ops_.Count("StopRole") == 1; }));
  release.CountDown();
  rqmx.join();
  main_thread.join();
  ops_.on_routed = nullptr;
  EXPECT_FALSE(destroyed_while_inside.load()) << "the viewer was destroyed under the call";
  EXPECT_EQ(ctrl_->FindRole(kPeerB), nullptr);
}

TEST_F(SsCtrlTest, KeyFrameRequestsCoreCommandsAndCursorSignals) {
  ShareAndView();
  CSsCoreKeyFramePDUSignal key_frame;
  EXPECT_EQ(Send(kPeerA, CtrlWire(&key_frame), SS_SIGNAL_KEY_FRAME), SS_OK);
  const auto frames = ops_.Calls("OnReceiveKeyFramePDU");
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].b, SS_KEY_FRAME_REQUEST_BOUND);
  EXPECT_EQ(frames[0].role, ctrl_->FindRole(kPeerA));

  CSsCoreCmdPDUSignal cmd;
  cmd.Set(1, 4, 9, 0, 0);
  EXPECT_EQ(Send(kPeerB, CtrlWire(&cmd), SS_SIGNAL_CORE_CMD), SS_OK);
  // With 2 as its first value the command isn't handed to the role. The sender still gets SS_OK,
  // so the single recorded OnCoreCmd, with 4 and 9 from the first command, is the only sign of the
  // difference.
  cmd.Set(2, 4, 9, 0, 0);
  EXPECT_EQ(Send(kPeerB, CtrlWire(&cmd), SS_SIGNAL_CORE_CMD), SS_OK) << "a refused command is not an error here";
  const auto cmds = ops_.Calls("OnCoreCmd");
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].a, 4u);
  EXPECT_EQ(cmds[0].b, 9u);

  SsCursorPos history[3] = {{1, 2, 0, 1, 0}, {3, 4, 0, 2, 0}, {5, 6, 0, 3, 0}};
  CSsSharerCursorMovePDUSignal move;
  move.Create(2, history);
  EXPECT_EQ(Send(kPeerA, CtrlWire(&move), SS_SIGNAL_CURSOR_MOVE), SS_OK);
  EXPECT_EQ(ops_.Count("OnReceiveMouseMovePDU"), 1u);
  EXPECT_EQ(Send(999, CtrlWire(&move), SS_SIGNAL_CURSOR_MOVE), SS_ERR_NULL_ARG) << "sender without a role";
  EXPECT_EQ(ops_.Count("OnReceiveMouseMovePDU"), 1u);
  // A length without data is refused up front, before the packet type matters. A packet type the
  // component doesn't handle, as in the next call, is ignored with SS_OK instead.
  EXPECT_EQ(ctrl_->OnHandleSessionData(kPeerA, 0, nullptr, 4, 0, 0), SS_ERR_NULL_ARG);
  const uint8_t unknown[] = {0, 0, 0, 0, 99, 4, 1};
  EXPECT_EQ(ctrl_->OnHandleSessionData(kPeerA, 0, unknown, sizeof(unknown), 0, 99), SS_OK);
}

// ---------------------------------------------------------------------------
// Registry annotations.

TEST_F(SsCtrlTest, MeetingRoomAnnotationChangesGoToTheSink) {
  // This combination of device type and annotation method sends ordinary annotation changes to the
  // sink. Laser changes are the exception and still go to the role, recognised by the name for an
  // update and by the last argument for a deletion.
  Ready(SS_DEVICE_TYPE_KORVIX, SS_KORVIX_ANNOT_METHOD_HUB);
  ASSERT_EQ(RecvStart(kPeerA), SS_OK);
  const uint8_t edit[] = {1, 2, 3};
  EXPECT_EQ(ctrl_->HandleAnnoUpdate(kPeerA, "annot5_ab", edit, sizeof(edit), 1, 0), SS_OK);
  auto data = sink_.Calls("onAsAnnotDataUpdate");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].b, SS_ANNOT_DATA_REPLAY);
  // The text is a four-byte header followed by the three edit bytes. The length 7 has to be given,
  // since a string built from the literal alone would end at the first zero byte.
  EXPECT_EQ(data[0].text, std::string("\x12\0\0\0\x01\x02\x03", 7));
  EXPECT_EQ(ctrl_->HandleAnnoUpdate(kPeerA, "Laser3", edit, sizeof(edit), 0, 0), SS_OK);
  EXPECT_EQ(ops_.Count("HandleAnnoUpdate"), 1u);
  EXPECT_EQ(ctrl_->HandleAnnoDelete(kPeerA, 9, 1), SS_OK);
  EXPECT_EQ(ops_.Count("HandleAnnoDelete"), 1u) << "laser deletions go to the role";
  sink_.Clear();
  EXPECT_EQ(ctrl_->HandleAnnoDelete(kPeerA, 9, 0), SS_OK);
  data = sink_.Calls("onAsAnnotDataUpdate");
  ASSERT_EQ(data.size(), 1u);
  const uint32_t expected[4] = {15, 0, 0, 9};
  // Four 32-bit words, so 16 bytes, with the annotation's id 9 in the last. The comparison is made
  // on the raw memory, so it follows the byte order of the machine.
  EXPECT_EQ(data[0].text, std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));
}

TEST_F(SsCtrlTest, AnnotationChangesGoToTheRoleElsewhere) {
  Ready();
  ASSERT_EQ(RecvStart(kPeerA), SS_OK);
  const uint8_t edit[] = {1};
  ctrl_->HandleAnnoUpdate(kPeerA, "Annot5_ab", edit, 1, 0, 0);
  ctrl_->HandleAnnoDelete(kPeerA, 9, 0);
  ctrl_->HandleAnnoAdd(kPeerA, nullptr, 9, nullptr, 0);
  // kPeerB has no role here, so its annotation is dropped and the count of HandleAnnoAdd stays at
  // 1, from kPeerA.
  ctrl_->HandleAnnoAdd(kPeerB, nullptr, 9, nullptr, 0);
  EXPECT_EQ(ops_.Count("HandleAnnoUpdate"), 1u);
  EXPECT_EQ(ops_.Count("HandleAnnoDelete"), 1u);
  EXPECT_EQ(ops_.Count("HandleAnnoAdd"), 1u);
  EXPECT_TRUE(sink_.Calls("onAsAnnotDataUpdate").empty());
  ctrl_->HandleHubAnnotData(SS_HUB_ANNOT_DATA, nullptr, 0);
  EXPECT_TRUE(sink_.Calls().empty());
}

// ---------------------------------------------------------------------------
// Capability negotiation.

class SsCtrlNegotiateTest : public SsCtrlTest {
 protected:
  // Counts this machine's encoders by type from a copy of the local settings, so the expectations
  // follow what's really listed rather than fixed numbers. Each comparison adds 0 or 1. The return
  // value is the number of all entries, including types that aren't counted separately.
  uint32_t LocalEncoderCount(uint32_t* type1, uint32_t* type3, uint32_t* type4) {
    SsEncodersInfo local = {};
    SsCodecCapability entries[UINT8_MAX] = {};
    CSsSetting::GetInstance()->CopyEncoderInfoLocal(&local, entries, UINT8_MAX);
    *type1 = *type3 = *type4 = 0;
    for (uint32_t i = 0; i < local.ucInfoCount; ++i) {
      *type1 += entries[i].eType == SS_CODEC_H264_HARD;
      *type3 += entries[i].eType == SS_CODEC_H265;
      *type4 += entries[i].eType == SS_CODEC_H265_SCC;
    }
    return local.ucInfoCount;
  }
};

TEST_F(SsCtrlNegotiateTest, SmallCapacityKeepsDecodersAndStillFillsEncoders) {
  Ready();
  // Three local decoders against room for two. The render method is set after Ready and stays in
  // the process's settings until TearDown puts it back to 0.
  CSsSetting::GetInstance()->SetKorvixRenderMethod(1);  // three local decoders
  mc_testing::LogCapture log;
  SsCodecCapability decoders[2] = {};
  // A marker: it survives only if the component leaves the whole decoder array alone when the room
  // is too small, instead of copying as many as fit.
  decoders[0].eType = 99;
  SsCodecCapability encoders[SS_NEGOTIATE_MAX_ENCODERS] = {};
  SsNegotiateInfo info = {};
  info.ucInfoCount = 2;
  info.pDcodeInfo = decoders;
  info.pEncodeInfo = encoders;
  ASSERT_EQ(ctrl_->SH_GetNegotiateData(&info), SS_OK);
  EXPECT_EQ(info.ucInfoCount, 2u);
  EXPECT_EQ(decoders[0].eType, 99u) << "decoders not copied";
  EXPECT_EQ(info.wSize, SS_NEGOTIATE_RECORD_SIZE);
  uint32_t type1 = 0, type3 = 0, type4 = 0;
  const uint32_t total = LocalEncoderCount(&type1, &type3, &type4);
  ASSERT_GT(type1, 0u);
  EXPECT_EQ(CSsUtil::GetH264HardEncoderSupport(0), 0) << "no hardware H.264 encoder on this machine";
  // H.265 entries are left out only when the machine has no hardware encoder for them, so the test
  // asks the same question. As an example, 6 local entries with one of each of the three types
  // leave 3 without that hardware and 4 with it.
  const uint32_t h265_skipped = CSsUtil::GetH265HardEncoderSupport(0) == 0 ? type3 : 0;
  EXPECT_EQ(info.ucEncodeCount, total - type1 - h265_skipped - type4);
  EXPECT_GE(log.Count("not support h264 hard"), 1u);
  EXPECT_EQ(log.Count("not support h265-scc"), type4);
  // The count was checked with an EXPECT, which doesn't end the test on a failure. The second
  // condition keeps the loop within the array even then.
  for (uint32_t i = 0; i < info.ucEncodeCount && i < SS_NEGOTIATE_MAX_ENCODERS; ++i) {
    EXPECT_NE(encoders[i].eType, static_cast<uint32_t>(SS_CODEC_H264_HARD));
    EXPECT_NE(encoders[i].eType, static_cast<uint32_t>(SS_CODEC_H265_SCC));
  }
  EXPECT_EQ(sink_.Calls("onAsAnnotMsgCallback").size(), 1u) << "the dynamic background is reported on";
}

TEST_F(SsCtrlNegotiateTest, EnoughCapacityCopiesTheDecoders) {
  Ready();
  SsCodecCapability decoders[8] = {};
  SsNegotiateInfo info = {};
  // The count works both ways: going in it's the room in the array, coming back it's the number of
  // decoders, so 8 becomes 4. No encoder array is given here, and the call still succeeds.
  info.ucInfoCount = 8;
  info.pDcodeInfo = decoders;
  ASSERT_EQ(ctrl_->SH_GetNegotiateData(&info), SS_OK);
  ASSERT_EQ(info.ucInfoCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(decoders[i].wSize, SS_NEGOTIATE_ENTRY_SIZE);
  EXPECT_EQ(ctrl_->SH_GetNegotiateData(nullptr), SS_ERR_NULL_ARG);
}

TEST_F(SsCtrlNegotiateTest, PeerRecordBecomesTheRemoteDecoders) {
  Ready();
  CSsSetting* setting = CSsSetting::GetInstance();
  SsCodecCapability peer[2] = {};
  peer[0].eType = SS_CODEC_H264_SOFT;
  // A marker again: the remote entry must not show this 1, while the payload type 106 from the
  // same record is taken over.
  peer[0].dwMFS = 1;  // the peer's own limits are not taken
  peer[0].ucPT = 106;
  peer[1].eType = 77;  // a codec this end does not list
  peer[1].ucPT = 107;
  SsNegotiateInfo info = {};
  info.ucInfoCount = 2;
  info.pDcodeInfo = peer;
  info.wMaxBitRate = 60000;
  ASSERT_EQ(ctrl_->SH_SetNegotiateData(&info), SS_OK);
  EXPECT_EQ(info.wMaxBitRate, setting->GetDecodeMaxBitRate()) << "the owner sees the limit that applies";
  SsDecodersInfo remote = {};
  SsCodecCapability entries[8] = {};
  setting->CopyDecoderInfoRemote(&remote, entries, 8);
  ASSERT_EQ(remote.ucInfoCount, 2u);
  EXPECT_NE(entries[0].dwMFS, 1u);
  EXPECT_EQ(entries[0].ucPT, 106u);
  // The unlisted codec keeps its place in the list, but there are no local limits to fill in, so
  // they're zero.
  EXPECT_EQ(entries[1].dwMFS, 0u);
  EXPECT_EQ(entries[1].dwMMBPS, 0u);

  info.ucInfoCount = SS_NEGOTIATE_COUNT_NONE;
  EXPECT_EQ(ctrl_->SH_SetNegotiateData(&info), SS_OK);
  setting->CopyDecoderInfoRemote(&remote, entries, 8);
  EXPECT_EQ(remote.ucInfoCount, 0u) << "255 means none";
  // The count promises three entries that don't exist. Going by the count alone would read through
  // the null pointer.
  info.ucInfoCount = 3;
  info.pDcodeInfo = nullptr;
  EXPECT_EQ(ctrl_->SH_SetNegotiateData(&info), SS_OK) << "a count without entries is taken as none";
  EXPECT_EQ(ctrl_->SH_SetNegotiateData(nullptr), SS_ERR_NULL_ARG);
}

TEST_F(SsCtrlNegotiateTest, SummaryLineShowsZerosWithoutTheCodecs) {
  mc_testing::LogCapture log;
  SsDecodersInfo info = {};
  // Only the bit rate is set, so the line must show 512 and a zero in each of the six codec
  // columns.
  info.wMaxBitRate = 512;
  CSsCtrl::PrintCapNego(&info, true);
  EXPECT_EQ(log.Count("EventTrack, EtID:1, Log:\"-\",\"Negotiate Cfm\",\"512\",\"0\",\"0\",\"0\",\"0\",\"0\",\"0\""),
            1u);
  // Nothing is checked afterwards: the call just has to come back when there's no record.
  CSsCtrl::PrintCapNego(nullptr, false);
}

// ---------------------------------------------------------------------------
// Threads.

// The session thread routes input while the component thread grants and
// revokes control and starts and stops viewing: the role map and the
// controller numbers are shared under the component's lock, and a role is
// never used after it was destroyed.
TEST_F(SsCtrlTest, SessionThreadRoutesWhileTheComponentThreadChangesRoles) {
  Ready();
  ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
  ASSERT_EQ(RecvStart(kPeerA), SS_OK);
  // The packets are built before the thread starts, so its loop does nothing but route and the two
  // threads meet in the component as often as possible.
  const std::vector<uint8_t> mouse = MouseInput(kPeerA);
  CSsCoreKeyFramePDUSignal key_frame_signal;
  const std::vector<uint8_t> key_frame = CtrlWire(&key_frame_signal);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> rounds{0};
  std::thread rqmx([&] {
    while (!stop.load()) {
      // The answers are ignored because they depend on the moment: control may be granted or not,
      // and kPeerB may have no viewer just then. The test is about the calls getting through, not
      // about their result.
      Send(kPeerA, mouse, SS_SIGNAL_MOUSE_EVENT);
      Send(kPeerB, key_frame, SS_SIGNAL_KEY_FRAME);
      ctrl_->SH_UpdateDocId(kPeerB, 3);
      rounds.fetch_add(1);
    }
  });
  // The changes begin once the session thread has finished a round, so that both really run side
  // by side. The deadline keeps a stuck thread from holding the test in these waits for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (rounds.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  for (int i = 0; i < 200; ++i) {
    ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 1);
    // kPeerA holds the first viewer all along, so each pass makes a new viewer for kPeerB and
    // destroys it again, while the other thread may be routing a key-frame request to it.
    RecvStart(kPeerB);
    ctrl_->SH_SetUserRmoteControlPrivilege(kPeerA, kOwn, 0);
    ctrl_->SH_Stop_Recv(kPeerB, false);
  }
  // Two more rounds are needed, not one: the round under way at this moment may have begun before
  // the last change. If 40 are done, the 41st may be such a round, but the 42nd runs wholly after
  // the changes.
  const uint32_t seen = rounds.load();
  while (rounds.load() < seen + 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  rqmx.join();
  EXPECT_GT(rounds.load(), 0u);
  EXPECT_EQ(ctrl_->FindRole(kPeerB), nullptr);
}

}  // namespace
