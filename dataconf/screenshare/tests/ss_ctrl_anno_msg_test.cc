// The screen-share component's annotation operations, the owner's
// annotation messages by id, and the engine and media messages, over
// recording role doubles.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dataconf/screenshare/ss_anno_step.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/testing/ss_ctrl_fakes.h"
#include "video_engine/engine/oxe_video_engine.h"

namespace ctrl_anno_msg_test {

using ss_testing::RecordingAsSink;

// Runs a CSsCtrl over AnnoOps, a role double that logs the calls reaching a role and answers from
// maps the test fills. The fixture installs a stubbed engine table and creates the controller;
// Ready then initialises it, and SH_Start_Share and RecvStart add the own role and the viewers.
// After that a test calls the controller and compares the log, the return value, or the message
// bytes changed in place. The user numbers rise from own to kPeerB, which fixes the key order that
// several tests rely on. The hard-codec and step-line tests need no controller.
constexpr uint64_t kOwn = 100;
constexpr uint64_t kPeerA = 200;
constexpr uint64_t kPeerB = 300;
// Many different outcomes of SH_ProcessAnnotMsgById give this same answer, such as an unknown id,
// a short message or a rewritten one. The tests therefore also look at the bytes or the header map
// where the difference matters.
constexpr uint32_t kPass = 440000002;

// One logged call. Arguments are widened to 64 bits so that user numbers, stream ids and small
// values fit the same list.
struct OpCall {
  std::string op;
  CSsRole* role;
  std::vector<uint64_t> args;
};

// The front's doubles plus what this file's operations ask of a role.
class AnnoOps : public ss_testing::FakeRoleOps {
 public:
  // These are read with operator[], so a role the test has not set answers 0, which is also a
  // success result.
  std::map<CSsRole*, uint32_t> anno_result;
  std::map<CSsRole*, uint32_t> doc_id;
  std::map<CSsRole*, uint32_t> sub_state;
  std::vector<OpCall> ops;

  // Returns copies in call order, so the result stays usable after ops is cleared.
  std::vector<OpCall> Of(const std::string& name) const {
    std::vector<OpCall> found;
    for (const OpCall& call : ops) {
      if (call.op == name) found.push_back(call);
    }
    return found;
  }
  // Annotation operations arrive through this one call and are told apart by the number in the
  // logged name. The arguments are copied out, so the log does not depend on the caller's array.
  uint32_t AnnoCall(CSsRole* role, const SsAnnoCall& call) override {
    ops.push_back({"anno" + std::to_string(static_cast<uint32_t>(call.op)), role,
                   std::vector<uint64_t>(call.arg, call.arg + call.count)});
    return anno_result[role];
  }
  uint32_t GetAnnoDocId(CSsRole* role) override { return doc_id[role]; }
  uint32_t GetSubState(CSsRole* role) override { return sub_state[role]; }
  void ForceKeyFrame(CSsRole* role, uint32_t type) override { Add("ForceKeyFrame", role, {type}); }
  void SetSenderTmmbr(CSsRole* role, uint32_t value) override { Add("SetSenderTmmbr", role, {value}); }
  void SetDotDataStreamId(CSsRole* role, uint64_t id) override { Add("SetDotDataStreamId", role, {id}); }
  void SetMaxRecvBandwidth(CSsRole* role, uint32_t limit) override { Add("SetMaxRecvBandwidth", role, {limit}); }
  uint32_t UpdateMaxRecvBandwidth(CSsRole* role, uint32_t a, uint32_t b) override {
    Add("UpdateMaxRecvBandwidth", role, {a, b});
    // A fixed value other than 0, so that a test can see the role's result come back through the
    // controller.
    return 7;
  }
  // Of the five values just the cursor is logged, so args[0] is the cursor.
  void UpdateMouseInfo(CSsRole* role, int32_t, int32_t, int32_t, int32_t, int32_t cursor) override {
    Add("UpdateMouseInfo", role, {static_cast<uint64_t>(cursor)});
  }
  void UpdateJBFrameBufferUsedLevel(CSsRole* role, uint32_t level) override {
    Add("UpdateJBFrameBufferUsedLevel", role, {level});
  }

 private:
  void Add(const char* name, CSsRole* role, std::vector<uint64_t> args) { ops.push_back({name, role, args}); }
};

// Must build the same text as AnnoCall does, or Of would find no calls.
std::string AnnoName(SsAnnoOp op) { return "anno" + std::to_string(static_cast<uint32_t>(op)); }

// The two stubs answer 0, so the controller's start-up gets success from these engine calls
// without a real engine.
int32_t StubEngineInit(OXE_V_INIT_PARAMS*) { return 0; }
int32_t StubSetMsgCallback(uint64_t, uint32_t, OXE_V_HANDLE, OXE_V_MSG_CALLBACK) { return 0; }

// An annotation message: `lead` bytes (messages 17 to 19), the header, then
// `tail` bytes.
std::vector<uint8_t> AnnotMessage(uint32_t lead, uint32_t type, uint32_t doc, uint32_t page, uint32_t id,
                                  uint32_t tail = 0) {
  // Bytes outside the header hold 0xEE. With lead 4 and tail 8 the message is 28 bytes long: type
  // at offset 4, document at 8, page at 12, id at 16.
  std::vector<uint8_t> bytes(lead + 16 + tail, 0xEE);
  const uint32_t header[4] = {type, doc, page, id};
  std::memcpy(bytes.data() + lead, header, sizeof(header));
  return bytes;
}
// Copies the value because the offset need not be aligned. The caller must keep offset + 4 within
// the message, as nothing is checked here.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

class SsCtrlAnnoMsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table starts from what SsQelApi() gives, and the two entries replaced below are the ones
    // the tests stub. It is installed before the controller is created, so the controller never
    // starts without the stubs.
    api_ = SsQelApi();
    api_.Engine_Init = &StubEngineInit;
    api_.Engine_SetMsgCallback = &StubSetMsgCallback;
    SsSetQelEngineApi(&api_);
    ctrl_ = new CSsCtrl(&ops_);
  }
  // The controller goes first, while the ops, sink and table it was given still exist as members.
  // The table is then reset so that no later test is left with the address of this fixture's copy.
  void TearDown() override {
    ctrl_->Release();
    SsSetQelEngineApi(nullptr);
  }
  // Follows the start order the tests use: initialise, attach the session, set the own user
  // number, register the sink. With session false the attach step is left out, which is the state
  // HitTestsWithoutTheSession needs.
  void Ready(uint32_t dev_type = 0, uint32_t annot_method = 0, bool session = true) {
    ComInitParam init;
    std::memset(&init, 0, sizeof(init));
    init.dev_type = dev_type;
    init.korvix_annotation_method = annot_method;
    ASSERT_EQ(ctrl_->Initialize(&init), SS_OK);
    if (session) ctrl_->AttachNodeInfo(nullptr, 7);
    ctrl_->InitMyNodeId(7, kOwn);
    ASSERT_EQ(ctrl_->RegSink(&sink_, 1, 2), SS_OK);
  }
  uint32_t RecvStart(uint64_t user_no) {
    uint8_t record[64] = {};
    // The user number is placed at byte 8 of the start record; the other bytes stay zero.
    std::memcpy(record + 8, &user_no, sizeof(user_no));
    return ctrl_->SH_Recv_Start(record);
  }
  // kOwn shares, kPeerA and kPeerB are viewed: three roles in key order.
  void ThreeRoles(bool session = true) {
    Ready(0, 0, session);
    ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
    ASSERT_EQ(RecvStart(kPeerA), SS_OK);
    ASSERT_EQ(RecvStart(kPeerB), SS_OK);
    // Drops what was logged while the roles were set up, so that tests count just their own calls.
    ops_.ops.clear();
  }
  // Takes the vector by non-const reference because the controller writes document and page ids
  // into the message itself.
  uint32_t Msg(uint32_t id, std::vector<uint8_t>& bytes) {
    return ctrl_->SH_ProcessAnnotMsgById(id, bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  SsQelEngineApi api_;
  AnnoOps ops_;
  RecordingAsSink sink_;
  CSsCtrl* ctrl_ = nullptr;
};

TEST_F(SsCtrlAnnoMsgTest, EveryRoleCallsAnswerTheLastRoleInKeyOrder) {
  Ready();
  WujAnnotPen pen = {};
  EXPECT_EQ(ctrl_->SH_SetPen(1, &pen, nullptr), SS_OK) << "no role: 0";
  ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
  // kPeerB joins before kPeerA, so join order and key order differ. Roles are visited as 100, 200,
  // 300, and the answer is the 33 of kPeerB; in join order it would be 22.
  ASSERT_EQ(RecvStart(kPeerB), SS_OK);
  ASSERT_EQ(RecvStart(kPeerA), SS_OK);
  ops_.anno_result[ctrl_->FindRole(kOwn)] = 11;
  ops_.anno_result[ctrl_->FindRole(kPeerA)] = 22;
  ops_.anno_result[ctrl_->FindRole(kPeerB)] = 33;
  ops_.ops.clear();
  EXPECT_EQ(ctrl_->SH_SetPen(1, &pen, nullptr), 33u);
  const std::vector<OpCall> calls = ops_.Of(AnnoName(SsAnnoOp::kSetPen));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].role, ctrl_->FindRole(kOwn));
  EXPECT_EQ(calls[1].role, ctrl_->FindRole(kPeerA));
  EXPECT_EQ(calls[2].role, ctrl_->FindRole(kPeerB));
  EXPECT_EQ(ctrl_->SH_UpdateAnnoOwnerWnd(nullptr), SS_OK) << "owner window answers 0 whatever the roles say";
}

TEST_F(SsCtrlAnnoMsgTest, UserCallsReachOnlyThatUsersRoleWithTheOwnUserNumberPutIn) {
  ThreeRoles();
  ops_.anno_result[ctrl_->FindRole(kPeerA)] = 1206;
  // For these annotation calls an unknown user is not an error: the answer is SS_OK and nothing is
  // logged.
  EXPECT_EQ(ctrl_->SH_DeleteAnnots(555, nullptr, 0), SS_OK);
  EXPECT_TRUE(ops_.ops.empty()) << "an unknown user reaches no role";
  EXPECT_EQ(ctrl_->SH_DeleteAnnots(kPeerA, nullptr, 2), 1206u);

  AnnotPoint point = {3, 4};
  ctrl_->SH_HitTest(kPeerA, &point, 1, /*ignored*/ 999, nullptr, nullptr, nullptr);
  const std::vector<OpCall> hits = ops_.Of(AnnoName(SsAnnoOp::kHitTest));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].role, ctrl_->FindRole(kPeerA));
  EXPECT_EQ(hits[0].args[2], kOwn) << "the caller's user argument is replaced by the own user number";

  uint32_t id = 0;
  ctrl_->SH_CreateAnnotDone(kPeerA, false, &id);
  // The id pointer is optional: the call without one still reaches the role, which makes two
  // logged calls.
  ctrl_->SH_CreateAnnotDone(kPeerA, true, nullptr);
  EXPECT_EQ(ops_.Of(AnnoName(SsAnnoOp::kCreateAnnotDone)).size(), 2u);
}

// The two hit tests differ when no session is attached: the point test answers SS_OK, the line
// test an invalid state. Neither gets as far as the role.
TEST_F(SsCtrlAnnoMsgTest, HitTestsWithoutTheSession) {
  ThreeRoles(/*session=*/false);
  AnnotPoint a = {0, 0};
  EXPECT_EQ(ctrl_->SH_HitTest(kPeerA, &a, 0, 0, nullptr, nullptr, nullptr), SS_OK);
  EXPECT_EQ(ctrl_->SH_HitTestLine(kPeerA, a, a, 0, 0, nullptr, nullptr), SS_ERR_INVALIDSTATE);
  EXPECT_TRUE(ops_.ops.empty());
}

TEST_F(SsCtrlAnnoMsgTest, CreateMessageGetsTheDocumentIdOnlyWhenItHoldsAHeader) {
  Ready();
  ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
  ops_.doc_id[ctrl_->FindRole(kOwn)] = 0xD0C;
  std::vector<uint8_t> whole = AnnotMessage(0, 6, 1, 2, 3);
  EXPECT_EQ(Msg(6, whole), kPass);
  // The document id is the second header word, at byte 4, and changes from 1 to the role's 0xD0C.
  EXPECT_EQ(U32At(whole, 4), 0xD0Cu);

  std::vector<uint8_t> short_msg = AnnotMessage(0, 6, 1, 2, 3);
  // One byte less than the 16-byte header. The message must come back unchanged, since the answer
  // is the same as for a whole one.
  short_msg.resize(15);
  const std::vector<uint8_t> before = short_msg;
  EXPECT_EQ(Msg(6, short_msg), kPass);
  EXPECT_EQ(short_msg, before);

  // Messages 17 and 18 carry the header after 4 bytes.
  std::vector<uint8_t> added = AnnotMessage(4, 6, 1, 2, 3);
  EXPECT_EQ(Msg(17, added), kPass);
  // With 4 leading bytes the document id moves from offset 4 to 8.
  EXPECT_EQ(U32At(added, 8), 0xD0Cu);
  std::vector<uint8_t> unknown = AnnotMessage(0, 6, 1, 2, 3);
  EXPECT_EQ(Msg(99, unknown), kPass);
}

TEST_F(SsCtrlAnnoMsgTest, UpdateMessageHoldsBackAHeaderRightAfterDataAndAlwaysUsesPageOne) {
  Ready();
  ASSERT_EQ(ctrl_->SH_Start_Share(), SS_OK);
  struct Step {
    uint32_t type;
    // Marks the step expected to be held back: the type 7 that comes straight after a type 6. The
    // last 7 follows another 7 and goes on again.
    bool goes_on;
  } steps[] = {{7, true}, {6, true}, {7, false}, {7, true}};
  // The session's annotation-data operation answers 0, so a message that
  // goes on answers 440000002 too; what tells them apart is the map.
  for (const Step& step : steps) {
    std::vector<uint8_t> message = AnnotMessage(4, step.type, 5, /*page*/ 9, /*id*/ 42, 8);
    EXPECT_EQ(Msg(19, message), kPass);
    // Page 9 is rewritten to 1 in every step, including the held-back one. The offset is 4 leading
    // bytes plus two header words.
    EXPECT_EQ(U32At(message, 12), 1u) << "page id";
  }
  // The four messages share id 42, so they leave one entry and not four.
  EXPECT_EQ(ctrl_->AnnoHeaderMapSize(), 1u);

  std::vector<uint8_t> bad_type = AnnotMessage(4, 8, 5, 9, 43);
  EXPECT_EQ(Msg(19, bad_type), kPass);
  EXPECT_EQ(ctrl_->AnnoHeaderMapSize(), 1u) << "a wrong data type enters nothing";
  // One byte short of the 4 leading bytes plus the 16-byte header.
  std::vector<uint8_t> too_short(19, 0);
  EXPECT_EQ(Msg(19, too_short), kPass);
}

TEST_F(SsCtrlAnnoMsgTest, DeleteMessageRefusesACountBeyondItsIds) {
  Ready();
  // The fourth header word is a count here, and the ids follow the header at four bytes each. A
  // tail of 8 bytes holds two, so a count of 2 passes and a count of 3, needing 12 bytes, is
  // refused.
  std::vector<uint8_t> fits = AnnotMessage(0, 6, 1, 2, /*count*/ 2, 8);
  EXPECT_EQ(Msg(15, fits), SS_OK);
  std::vector<uint8_t> overlong = AnnotMessage(0, 6, 1, 2, /*count*/ 3, 8);
  EXPECT_EQ(Msg(15, overlong), kPass);
  // Guards against overflow in the size check. In 32 bits, 0xFFFFFFFF * 4 wraps to 0xFFFFFFFC, and
  // adding the 16-byte header wraps again to 12, which would seem to fit this 16-byte message.
  std::vector<uint8_t> huge = AnnotMessage(0, 6, 1, 2, 0xFFFFFFFFu);
  EXPECT_EQ(Msg(15, huge), kPass);
}

// With several roles and none annotating the answer is 0. Once two annotate, the lower user number
// wins, so kPeerA replaces kPeerB although it was set later.
TEST_F(SsCtrlAnnoMsgTest, TheAnnotatedShareIsTheOnlyRoleOrTheFirstAnnotatingOne) {
  ThreeRoles();
  EXPECT_EQ(ctrl_->GetAnnoSharerUserNo(), 0u);
  ops_.sub_state[ctrl_->FindRole(kPeerB)] = SS_SUB_STATE_ANNO;
  EXPECT_EQ(ctrl_->GetAnnoSharerUserNo(), kPeerB);
  ops_.sub_state[ctrl_->FindRole(kPeerA)] = SS_SUB_STATE_ANNO;
  EXPECT_EQ(ctrl_->GetAnnoSharerUserNo(), kPeerA);
}

TEST_F(SsCtrlAnnoMsgTest, ShareStartReportsOwnerIdsOnlyOnTheMeetingRoomHub) {
  Ready(SS_DEVICE_TYPE_KORVIX, SS_KORVIX_ANNOT_METHOD_HUB);
  // Called twice to show that the reported id moves on: the first report carries 100, the second
  // 101.
  ctrl_->SH_ShareStartNotify();
  ctrl_->SH_ShareStartNotify();
  const auto reports = sink_.Calls("onAsAnnotDataUpdate");
  ASSERT_EQ(reports.size(), 2u) << "no role: no screen size";
  for (uint32_t i = 0; i < 2; ++i) {
    // The report starts with two 32-bit words: its own length, 16, which the sink also gets as a
    // separate value, and the owner id.
    uint32_t words[2] = {};
    std::memcpy(words, reports[i].text.data(), sizeof(words));
    EXPECT_EQ(reports[i].b, 16u);
    EXPECT_EQ(words[0], 16u);
    EXPECT_EQ(words[1], kOwn + i);
  }
}

// The device type is the same as in the test before, so the annotation method alone turns the
// reports off.
TEST_F(SsCtrlAnnoMsgTest, ShareStartReportsNothingWithAnotherAnnotationMethod) {
  Ready(SS_DEVICE_TYPE_KORVIX, 0);
  ctrl_->SH_ShareStartNotify();
  EXPECT_TRUE(sink_.Calls("onAsAnnotDataUpdate").empty());
}

// The line gives the step and the number of steps in its table, as in 4/16, and an empty last
// argument adds nothing. A step with no entry, such as 6 of kCreateShort, gives an empty string.
TEST(SsAnnoStepTest, StepLinesNumberTheStepWithinItsTable) {
  EXPECT_EQ(SsAnnoStepLine(SsAnnoTrace::kCreateDetailed, 4, "[Ret:0]"),
            "[O][AnnoCreate][Step][4/16][create annotation start end][Ret:0]");
  EXPECT_EQ(SsAnnoStepLine(SsAnnoTrace::kReceiveShort, 3, ""), "[O][AnnoRecive][Step][3/3][notify to Format]");
  EXPECT_EQ(SsAnnoStepLine(SsAnnoTrace::kCreateShort, 6, ""), "");
}

// ---------------------------------------------------------------------------
// Engine and media messages.

std::vector<uint32_t> g_share_msgs;
// The callback is a plain function that ignores its context pointer, so it records into a global;
// tests must clear that before they count.
void RecordShareMsg(void*, uint32_t msg) { g_share_msgs.push_back(msg); }

TEST(SsCtrlEngineMsgTest, HardCodecSupportReachesTheSharerOnlyForItsCodecAndFlag) {
  SsShareMsgRecord record = {&RecordShareMsg, nullptr};
  // The callback's user value is the address of the record as an integer, so the record must
  // outlive the calls made with it.
  const uint64_t user = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&record));
  struct Case {
    uint32_t msg;
    uint32_t codec;
    uint32_t flag;
    // One row gets through; each of the others changes a single condition: the codec, the flag or
    // the message id. What reaches the sharer is share message 1, not the engine's own id.
    bool called;
  } cases[] = {{OXE_V_MSG_SUPPORT_HARD_CODEC, 1031, 1, true},
               {OXE_V_MSG_SUPPORT_HARD_CODEC, 1032, 1, false},
               {OXE_V_MSG_SUPPORT_HARD_CODEC, 1031, 0, false},
               {OXE_V_MSG_SUPPORT_HARD_CODEC + 1, 1031, 1, false}};
  for (const Case& c : cases) {
    g_share_msgs.clear();
    uint32_t payload[2] = {c.codec, c.flag};
    CSsCtrl::QELShareMessageCallbackFun(user, c.msg, payload);
    EXPECT_EQ(g_share_msgs.size(), c.called ? 1u : 0u) << c.codec << "/" << c.flag;
    if (c.called) {
      EXPECT_EQ(g_share_msgs[0], 1u);
    }
  }
  g_share_msgs.clear();
  // A zero user value and a null payload must each be ignored and not followed as pointers.
  CSsCtrl::QELShareMessageCallbackFun(0, OXE_V_MSG_SUPPORT_HARD_CODEC, nullptr);
  CSsCtrl::QELShareMessageCallbackFun(user, OXE_V_MSG_SUPPORT_HARD_CODEC, nullptr);
  EXPECT_TRUE(g_share_msgs.empty());
}

// The first argument tells the direction: 1 is the send stream and goes to the sharer, 0 a receive
// stream and goes to the role of the user number. Message 204 shows both, setting the sender limit
// in one case and the viewer's receive limit in the other.
TEST_F(SsCtrlAnnoMsgTest, MediaMessagesReachTheSharerOrTheReportingViewer) {
  ThreeRoles();
  CSsRole* sharer = ctrl_->GetSharer();
  CSsRole* viewer = ctrl_->FindRole(kPeerA);
  const uint32_t key_type = 2;
  const uint32_t report[2] = {1, 800};
  // Needs more than 32 bits, so a stream id cut to 32 bits on the way would fail the comparison
  // below.
  const uint64_t stream = 0x123456789ull;
  ctrl_->QELMediaMessageFun(0, kPeerA, 101, &key_type);  // a receive stream: only logged
  ctrl_->QELMediaMessageFun(1, 0, 101, &key_type);
  ctrl_->QELMediaMessageFun(0, kPeerA, 202, report);
  ctrl_->QELMediaMessageFun(0, kPeerA, 201, &stream);
  ctrl_->QELMediaMessageFun(1, 0, 204, &report[1]);
  ctrl_->QELMediaMessageFun(0, kPeerA, 204, &report[1]);
  ctrl_->QELMediaMessageFun(0, 555, 204, &report[1]);  // no role: only logged
  // Repeats the ids with null data. None may reach a role, or the exact call counts below would be
  // too high.
  for (uint16_t id : {101, 102, 201, 202, 203, 204, 999}) ctrl_->QELMediaMessageFun(1, 0, id, nullptr);

  const std::vector<OpCall> key = ops_.Of("ForceKeyFrame");
  ASSERT_EQ(key.size(), 1u);
  EXPECT_EQ(key[0].role, sharer);
  EXPECT_EQ(key[0].args[0], 2u);
  const std::vector<OpCall> limits = ops_.Of("SetMaxRecvBandwidth");
  ASSERT_EQ(limits.size(), 2u);
  EXPECT_EQ(limits[0].role, viewer);
  EXPECT_EQ(limits[0].args[0], 800u) << "message 202 uses its record's second value";
  EXPECT_EQ(limits[1].role, viewer);
  ASSERT_EQ(ops_.Of("SetSenderTmmbr").size(), 1u);
  EXPECT_EQ(ops_.Of("SetSenderTmmbr")[0].role, sharer);
  ASSERT_EQ(ops_.Of("SetDotDataStreamId").size(), 1u);
  EXPECT_EQ(ops_.Of("SetDotDataStreamId")[0].args[0], stream);
}

TEST_F(SsCtrlAnnoMsgTest, MaxRecvBandwidthRaisesBothLimitsForEveryViewer) {
  ThreeRoles();
  // The setting is a process-wide instance, so what is put in here outlasts this test's
  // controller; the decoder values are zeroed again at the end.
  CSsSetting* setting = CSsSetting::GetInstance();
  SsDecodersInfo remote = {};
  remote.wSize = 32;
  remote.wMaxBitRate = 1500;
  remote.wDetectHighDecodeBiteRate = 3000;
  ASSERT_EQ(setting->SetDecoderInfoRemote(&remote), SS_OK);
  // Read before the update, so that the expected second limit comes from the decoder values and
  // not from the new bandwidth.
  const uint32_t decode_max = setting->GetDecodeMaxBitRate();

  EXPECT_EQ(ctrl_->SH_UpdateMaxRecvBandwidth(2000), 7u) << "the last role's result";
  const std::vector<OpCall> calls = ops_.Of("UpdateMaxRecvBandwidth");
  ASSERT_EQ(calls.size(), 2u) << "the own sharer is skipped";
  for (const OpCall& call : calls) {
    EXPECT_NE(call.role, ctrl_->GetSharer());
    EXPECT_EQ(call.args[0], 2000u);
    // The second limit is the larger of the two: with a decode maximum of 3000 it would stay 3000,
    // with 1500 it would become 2000.
    EXPECT_EQ(call.args[1], std::max<uint32_t>(decode_max, 2000u));
  }
  EXPECT_EQ(setting->GetMaxRecvBandwidth(), 2000u);
  SsDecodersInfo cleared = {};
  cleared.wSize = 32;
  setting->SetDecoderInfoRemote(&cleared);
}

TEST_F(SsCtrlAnnoMsgTest, RoutedValuesNeedTheUsersRole) {
  ThreeRoles();
  // Unlike the annotation calls, which answer SS_OK for an unknown user, these report the missing
  // role.
  EXPECT_EQ(ctrl_->SH_EnableSuperResolution(555, 1), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(ctrl_->SH_UpdateJBBufferUsedLevel(555, 3), SS_ERR_UNKNOWN_USER);
  EXPECT_EQ(ctrl_->SH_UpdateJBBufferUsedLevel(kPeerA, 3), SS_OK);
  ASSERT_EQ(ops_.Of("UpdateJBFrameBufferUsedLevel").size(), 1u);
  EXPECT_EQ(ctrl_->SH_ResetToH265(), SS_ERR_NOT_IMPLEMENTED) << "the double is no library sharer";

  ctrl_->GetState()->SetMajorState(kOwn, SS_MAJOR_STATE_RUNNING);
  // Cursor 15 reaches the role as 0, while 14 is passed on unchanged.
  ctrl_->SH_OnMouseInfoUpdate(1, 2, 3, 4, 15);
  ctrl_->SH_OnMouseInfoUpdate(1, 2, 3, 4, 14);
  const std::vector<OpCall> mouse = ops_.Of("UpdateMouseInfo");
  ASSERT_EQ(mouse.size(), 2u);
  EXPECT_EQ(mouse[0].args[0], 0u);
  EXPECT_EQ(mouse[1].args[0], 14u);
}

// The controller is neither initialised nor given a role, yet the call must return an error code
// and not go through a missing sharer. The ops object is declared first so that it outlives the
// controller, which is given up through Release.
TEST(SsCtrlBareTest, ResetToH265WithoutASharer) {
  ss_testing::FakeRoleOps ops;
  CSsCtrl* ctrl = new CSsCtrl(&ops);
  EXPECT_EQ(ctrl->SH_ResetToH265(), 440000003u);
  EXPECT_EQ(ctrl->GetComponentID(), 2u);
  ctrl->Release();
}

}  // namespace ctrl_anno_msg_test
