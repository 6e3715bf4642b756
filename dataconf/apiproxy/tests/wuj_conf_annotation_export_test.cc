// The annotation exports and the annotation message over the process's
// controller and its real "MAIN", with the recording conference logic and
// recording components: the tests that come before the frame, each export
// reaching its component operation with its values (flags as booleans,
// points and pens by value), and the message's choice of component.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dataconf/apiproxy/testing/fake_export_conference.h"
#include "dataconf/apiproxy/testing/kept_log_capture.h"
#include "dataconf/apiproxy/testing/posted_args.h"
#include "dataconf/apiproxy/wuj_conf_api.h"

namespace wuj_conf_annotation_export_test {

using dc_testing::ComponentCall;
using dc_testing::FakeExportConference;

// No test creates a conference under this handle, so a call that carries it shows how far an
// export gets before it looks the handle up.
constexpr uint64_t kNoConference = 999999;
// The expected operations below spell these ids as numbers: kWb appears as "512:" and kAs as "2:".
constexpr int32_t kWb = IID_COMPONENT_WB;
constexpr int32_t kAs = IID_COMPONENT_AS;
constexpr uint64_t kUser = 0x1122334455ull;

// The recording components keep their arguments as 64-bit integers, so a pointer is compared by
// its address. This proves which buffer was handed on, not what it held.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
// Packs two 32-bit fields the way a small struct passed by value is recorded, first field in the
// low half. The casts through uint32_t stop a negative low half from spreading its sign into the
// high half: Pair(-1, 2) is 0x00000002FFFFFFFF.
uint64_t Pair(int32_t low, int32_t high) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
}

// ---- before the frame --------------------------------------------------------------------

TEST(WujConfAnnotationFrame, TheTestsBeforeTheFrame) {
  // Nothing is cleared here although a count of zero is expected below, so the pen's line must not
  // have been captured earlier. The first loop likewise needs wuj_conf_init not to be in effect
  // yet.
  mc_testing::LogCapture& log = dc_testing::KeptLogCapture();
  // Static, because the lambdas in the table capture nothing and may name only variables of static
  // storage.
  static uint32_t ids[2] = {1, 2};
  static uint32_t out[3];
  static int resources[2];
  // The result is the answer before initialisation. Where it is WUJ_CONF_ERR_INVALID, the export
  // looks at its arguments before it asks whether the library is initialised, so that answer stays
  // the same in both loops.
  const struct Case {
    const char* name;
    std::function<uint32_t()> call;
    uint32_t result;
  } cases[] = {
      {"setselect, count 0", [] { return wuj_conf_annotation_setselect(kNoConference, kUser, kWb, 1, 2, ids, 0, 1, 0, 0); },
       WUJ_CONF_ERR_INVALID},
      {"setselect, no ids",
       [] { return wuj_conf_annotation_setselect(kNoConference, kUser, kWb, 1, 2, nullptr, 2, 1, 0, 0); },
       WUJ_CONF_ERR_INVALID},
      {"hittest, no annotation id",
       [] {
         // Only the annotation id is null in this row, so the refusal can come from nothing else.
         // The next row leaves out the hit kind instead.
         return wuj_conf_annotation_hittest(kNoConference, kUser, kWb, 1, 2, {3, 4}, 0, 0, nullptr, out, out + 1);
       },
       WUJ_CONF_ERR_INVALID},
      {"hittest, no hit kind",
       [] { return wuj_conf_annotation_hittest(kNoConference, kUser, kWb, 1, 2, {3, 4}, 0, 0, out, nullptr, nullptr); },
       WUJ_CONF_ERR_INVALID},
      {"resources, count 0", [] { return wuj_conf_annotation_init_resource(kNoConference, kWb, resources, 0); },
       WUJ_CONF_ERR_NOT_INIT},
      {"custom types, no list", [] { return wuj_conf_annotation_reg_customer_type(kNoConference, kWb, nullptr, 0, 2); },
       WUJ_CONF_ERR_NOT_INIT},
      {"pen", [] { return wuj_conf_annotation_set_pen(kNoConference, kWb, 1, WujAnnotPen{1, 2, 3, 4}, nullptr); },
       WUJ_CONF_ERR_NOT_INIT},
      {"create start", [] { return wuj_conf_annotation_create_start(kNoConference, kUser, kWb, 1, 2, 3, 4, {5, 6}); },
       WUJ_CONF_ERR_NOT_INIT},
      {"message", [] { return wuj_conf_annot_msg(kNoConference, kUser, 7, nullptr, 0); }, WUJ_CONF_ERR_NOT_INIT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.result) << c.name << ", before wuj_conf_init";
  // The pen case has already run once in the loop above, so a count of zero shows that it returned
  // before logging.
  EXPECT_EQ(log.Count("[TCAP]Begin."), 0u) << "the pen's line follows the initialised test";

  // From here on the library is initialised, but the cases still pass kNoConference and not this
  // conference's handle.
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  for (const Case& c : cases) {
    // rfind(text, 0) == 0 is a prefix test on the case name. Argument refusals and the "resources"
    // and "custom" cases keep their first answer, and the others move from WUJ_CONF_ERR_NOT_INIT
    // to WUJ_CONF_ERR_NULL; "pen" is one that moves. Renaming a case can therefore change what is
    // expected of it.
    const uint32_t expected = c.result == WUJ_CONF_ERR_INVALID || std::string(c.name).rfind("resources", 0) == 0 ||
                                      std::string(c.name).rfind("custom", 0) == 0
                                  ? c.result
                                  : WUJ_CONF_ERR_NULL;
    EXPECT_EQ(c.call(), expected) << c.name << ", unknown handle";
  }
  // The capture spans both loops, so this single line comes from the second one. The pen export
  // logs it even though the handle is unknown.
  EXPECT_EQ(log.Count("[TCAP]Begin."), 1u) << "the pen's line, once initialised";
  EXPECT_TRUE(conference.TakeOps().empty());
}

// ---- each export's operation -------------------------------------------------------------

TEST(WujConfAnnotationExports, EachExportReachesItsComponentOperation) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  // The lambdas below capture by reference, which is sound because the rows are called only while
  // this test is running.
  const uint64_t h = conference.handle();
  // Zeroed and as large as any record the proxy copies (the laser picture
  // is 100 bytes here).
  static uint64_t record[64];
  static uint32_t ids[2] = {5, 6};
  static uint32_t out[4];
  static int window;
  static WujAnnotPen previous_pen;
  static WujAnnotBrush previous_brush;
  // The create_update row compares the address of this object, so the export must be given this
  // very object and not a copy.
  static const WujConfPoint point = {7, 8};
  // The op field joins the component's number and the operation's name with a colon. Rows with
  // check_args false have an empty args list and prove only the answer, the component and the
  // operation.
  struct Row {
    const char* name;
    std::function<uint32_t()> call;
    const char* op;
    std::vector<uint64_t> args;
    bool check_args;
  };
  // Some inputs stop in the proxy. For reg_customer_type the 99 is not passed on, only the list
  // and the 2. In the rows with checked arguments, the user id goes on to component 2, as in
  // laserpointer_stop and clear, but is not among the arguments for 512. Flags are normalised too:
  // the 9 of text_update and the 3 of edit_done both arrive as 1.
  const std::vector<Row> rows = {
      {"init_resource", [&] { return wuj_conf_annotation_init_resource(h, kWb, record, 3); }, "512:InitResources",
       {Address(record), 3}, true},
      {"reg_customer_type", [&] { return wuj_conf_annotation_reg_customer_type(h, kAs, record, 99, 2); },
       "2:SH_RegCustomerAnnot", {Address(record), 2}, true},
      {"create_start", [&] { return wuj_conf_annotation_create_start(h, kUser, kWb, 3, 4, 1, 2, {7, 8}); },
       "512:CreateAnnotStart", {3, 4, 1, 2, Pair(7, 8)}, true},
      {"create_update: the point by address",
       [&] { return wuj_conf_annotation_create_update(h, kUser, kWb, &point); }, "512:CreateAnnotUpdateData",
       {Address(&point)}, true},
      {"create_done: cancel 5 is true", [&] { return wuj_conf_annotation_create_done(h, kUser, kWb, 5, out); },
       "512:CreateAnnotDone", {}, false},
      {"select_start", [&] { return wuj_conf_annotation_select_start(h, kUser, kAs, 3, 4, {7, 8}); },
       "2:SH_SelectStart", {}, false},
      {"select_update", [&] { return wuj_conf_annotation_select_update(h, kUser, kWb, {7, 8}); }, "512:SelectUpdate",
       {}, false},
      {"select_done", [&] { return wuj_conf_annotation_select_done(h, kUser, kWb, {7, 8}, 1, 2, out, out + 1); },
       "512:SelectDone", {}, false},
      {"laserpointer_start: local 2 is false",
       [&] {
         // The local flag is true only when it is exactly 1, so the 2 here arrives as 0. Other
         // flags in this table, such as the cancel value of edit_done, are true for any nonzero
         // value tried.
         return wuj_conf_annotation_laserpointer_start(h, kUser, kWb, {640, 480}, 2, 3, 4, record, 100, 16, 32,
                                                       {-1, 2});
       },
       "512:LaserPointerStart", {Pair(640, 480), 0, 3, 4, Address(record), 100, 16, 32, Pair(-1, 2)}, true},
      {"laserpointer_start: local 1 is true",
       [&] {
         // The same call with local set to 1, so the second recorded argument is the only one that
         // differs from the row before.
         return wuj_conf_annotation_laserpointer_start(h, kUser, kWb, {640, 480}, 1, 3, 4, record, 100, 16, 32,
                                                       {-1, 2});
       },
       "512:LaserPointerStart", {Pair(640, 480), 1, 3, 4, Address(record), 100, 16, 32, Pair(-1, 2)}, true},
      {"laserpointer_moveto", [&] { return wuj_conf_annotation_laserpointer_moveto(h, kUser, kWb, {7, 8}); },
       "512:LaserPointerMove", {Pair(7, 8)}, true},
      {"laserpointer_stop", [&] { return wuj_conf_annotation_laserpointer_stop(h, kUser, kAs); },
       "2:SH_LaserPointerStop", {kUser}, true},
      {"text_create", [&] { return wuj_conf_annotation_text_create(h, kUser, kWb, 3, 4, record, out); },
       "512:AnnotTextCreate", {}, false},
      {"text_update", [&] { return wuj_conf_annotation_text_update(h, kUser, kWb, 3, 4, 12, record, 9); },
       "512:AnnotTextUpdate", {3, 4, 12, Address(record), 1}, true},
      {"text_getinfo", [&] { return wuj_conf_annotation_text_getinfo(h, kUser, kWb, 3, 4, 12, record); },
       "512:AnnotTextGetInfo", {3, 4, 12, Address(record)}, true},
      {"edit_start", [&] { return wuj_conf_annotation_edit_start(h, kUser, kWb, 3, 4, ids, 2, 5, 6, {7, 8}); },
       "512:EditAnnotStart", {3, 4, Address(ids), 2, 5, 6, Pair(7, 8)}, true},
      {"edit_update", [&] { return wuj_conf_annotation_edit_update(h, kUser, kWb, {7, 8}); }, "512:EditAnnotUpdate",
       {Pair(7, 8)}, true},
      {"edit_done", [&] { return wuj_conf_annotation_edit_done(h, kUser, kWb, 3); }, "512:EditAnnotDone", {1}, true},
      {"hittest_rect", [&] { return wuj_conf_annotation_hittest_rect(h, kUser, kWb, 3, 4, record, 7, 8, out, out + 1); },
       "512:AnnotHitTestRect", {3, 4, Address(record), 7, 8, Address(out), Address(out + 1)}, true},
      {"hittest_line",
       [&] { return wuj_conf_annotation_hittest_line(h, kUser, kWb, 3, 4, {7, 8}, {9, 10}, 1, 2, out, out + 1); },
       "512:AnnotHitTestLine", {3, 4, Pair(7, 8), Pair(9, 10), 1, 2, Address(out), Address(out + 1)}, true},
      {"setselect: the mode as it is",
       [&] { return wuj_conf_annotation_setselect(h, kUser, kWb, 3, 4, ids, 2, 3, 9, 4); }, "512:SelectAnnots",
       {3, 4, Address(ids), 2, 3, 9, 1}, true},
      {"setselect: mode 0 unselects",
       [&] { return wuj_conf_annotation_setselect(h, kUser, kWb, 3, 4, ids, 2, 0, 9, 0); }, "512:UnSelectAnnots",
       {3, 4, Address(ids), 2, 0}, true},
      {"delete", [&] { return wuj_conf_annotation_delete(h, kUser, kWb, 3, 4, ids, 2); }, "512:DeleteAnnots",
       {3, 4, Address(ids), 2}, true},
      {"clear", [&] { return wuj_conf_annotation_clear(h, kUser, kAs, 3, 4); }, "2:SH_DeleteAllAnnots", {kUser}, true},
      {"set_brush", [&] { return wuj_conf_annotation_set_brush(h, kWb, {3, 0x00FF00FFu}, &previous_brush); },
       "512:SetBrush", {Pair(3, 0x00FF00FF), Address(&previous_brush)}, true},
      {"get_annotinfo", [&] { return wuj_conf_annotation_get_annotinfo(h, kUser, kWb, 3, 4, 12, record); },
       "512:GetAnnotInfo", {3, 4, 12, Address(record)}, true},
      {"is_exist_anno_dets", [&] { bool e = false; return wuj_conf_annotation_is_exist_anno_dets(h, kUser, kAs, &e); },
       "2:SH_IsExistAnnoDets", {}, false},
      {"update_anno_owner_window", [&] { return wuj_conf_annotation_update_anno_owner_window(h, kAs, &window); },
       "2:SH_UpdateAnnoOwnerWnd", {Address(&window)}, true},
      {"add_annot_name", [&] { return wuj_conf_annotation_add_annot_name(h, kAs, record); },
       "2:SH_AddAnnotNameDisplay", {Address(record)}, true},
      {"set_annot_window_attribute", [&] { return wuj_conf_annotation_set_annot_window_attribute(h, kUser, kAs, 3); },
       "2:SH_SetAnnotWindowAttribute", {kUser, 3}, true},
  };
  // Each row must produce exactly one component call. An export that reaches two components or
  // none cannot be a row here.
  for (const Row& row : rows) {
    EXPECT_EQ(row.call(), WUJ_CONF_OK) << row.name;
    // Taking the calls also empties the record, so the next row sees only its own. The size is
    // asserted before calls[0] is read, because an empty vector would make that access undefined.
    const std::vector<ComponentCall> calls = conference.Take();
    ASSERT_EQ(calls.size(), 1u) << row.name;
    EXPECT_EQ(std::to_string(calls[0].com_id) + ":" + calls[0].op, row.op) << row.name;
    if (row.check_args) {
      dc_testing::ExpectPostedArgs(calls[0].args, row.args,
                                   {Address(record), Address(ids), Address(out), Address(out + 1), Address(&point),
                                    Address(&previous_brush)},
                                   row.name);
    }
  }
  // The display switch applies to both components.
  EXPECT_EQ(wuj_conf_annotation_set_annoname_display_ctrl(h, kWb, 1), WUJ_CONF_OK);
  // One export call yields two operations whichever component id is passed, and the comparison
  // also fixes their order: 512 first, then 2.
  EXPECT_EQ(conference.TakeOps(),
            (std::vector<std::string>{"512:SetAnnoNameDisplayCtrl", "2:SH_SetAnnoNameDisplayCtrl"}));
  (void)previous_pen;
}

TEST(WujConfAnnotationExports, ThePenReachesTheComponentFieldByField) {
  mc_testing::LogCapture& log = dc_testing::KeptLogCapture();
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  WujAnnotPen seen = {};
  // SH_SetPen receives the pen by address as its second argument. It is copied while the call is
  // running, because the pointer need not be valid once the export has returned.
  conference.components.on_call = [&seen](const ComponentCall& call) {
    if (call.op == "SH_SetPen") std::memcpy(&seen, reinterpret_cast<const void*>(call.args[1]), sizeof(seen));
  };
  // The four fields all differ, so two swapped fields would show up in the checks below.
  const WujAnnotPen pen = {2, 0xFF0000FFu, 5, 3};
  WujAnnotPen previous = {};
  // The capture outlives a single test, so lines left by an earlier one would spoil the exact
  // counts below.
  log.Clear();
  EXPECT_EQ(wuj_conf_annotation_set_pen(h, kWb, 1, pen, &previous), WUJ_CONF_OK);
  std::vector<ComponentCall> calls = conference.Take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].op, "SetPen");
  // For component 512 the pen travels by value as two words: style 2 and the colour make
  // 0xFF0000FF00000002, and width 5 with width level 3 makes 0x0000000300000005.
  dc_testing::ExpectPostedArgs(calls[0].args,
                               {1, Pair(2, static_cast<int32_t>(0xFF0000FFu)), Pair(5, 3), Address(&previous)},
                               {Address(&previous)}, "pen type, then style and colour, width and width level");
  EXPECT_EQ(log.Count("[TCAP]Begin."), 1u);
  // The colour is logged as a signed number: 0xFF0000FF is 4278190335, and less 2^32 that gives
  // -16776961. The text must match to the letter, including the missing space before "color".
  EXPECT_EQ(log.Count("CConfProxy::annotation_set_pen in thread, ciid: 512, penType: 1color: -16776961, "
                      "width_level : 3, width : 5"),
            1u);
  // A null previous pen is accepted. If the hook did not run for this call, seen would keep its
  // zeros and the four checks below would fail.
  EXPECT_EQ(wuj_conf_annotation_set_pen(h, kAs, 4, pen, nullptr), WUJ_CONF_OK);
  EXPECT_EQ(seen.style, 2);
  EXPECT_EQ(seen.color, 0xFF0000FFu);
  EXPECT_EQ(seen.width, 5);
  EXPECT_EQ(seen.width_level, 3);
}

// ---- the component rule and the message --------------------------------------------------

TEST(WujConfAnnotationExports, IdsOtherThanTheComponentsAnswer440000002) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  // 1024 is neither 512 nor 2, so no component is chosen and the call ends there.
  EXPECT_EQ(wuj_conf_annotation_create_start(h, kUser, 1024, 1, 2, 3, 4, {5, 6}), WUJ_CONF_ERR_NOT_INIT);
  EXPECT_EQ(wuj_conf_annotation_set_annot_window_attribute(h, kUser, kWb, 1), WUJ_CONF_ERR_NOT_INIT)
      << "window attributes belong to shared screens";
  // The answer follows the id that was passed, while the switch itself does not depend on it.
  EXPECT_EQ(wuj_conf_annotation_set_annoname_display_ctrl(h, 1024, 0), WUJ_CONF_ERR_NOT_INIT);
  // The record has not been emptied since the test began, so a total of two also proves that the
  // two refused calls above reached no component.
  EXPECT_EQ(conference.TakeOps().size(), 2u) << "the display switch still reached both components";
  // Nothing hit: nothing written.
  uint32_t id = 11, kind = 12;
  // A miss has the same answer as an unknown component id, so the code alone cannot tell them
  // apart. The null last output is not refused, unlike a null hit kind.
  EXPECT_EQ(wuj_conf_annotation_hittest(h, kUser, kWb, 1, 2, {3, 4}, 0, 0, &id, &kind, nullptr),
            WUJ_CONF_ERR_NOT_INIT);
  EXPECT_EQ(id, 11u);
  EXPECT_EQ(kind, 12u);
}

TEST(WujConfAnnotationExports, AMessageGoesToTheViewerOfItsUserElse440000002) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  static const uint8_t data[5] = {1, 2, 3, 4, 5};
  // The message export takes no component id. It first asks component 2 whether the user is active
  // and, on a zero answer, sends the message nowhere.
  EXPECT_EQ(wuj_conf_annot_msg(h, kUser, 7, data, sizeof(data)), WUJ_CONF_ERR_NOT_INIT)
      << "no viewer for the user, no annotation component";
  EXPECT_EQ(conference.TakeOps(), std::vector<std::string>{"2:SH_IsUserActive"});
  conference.components.SetResult(IID_COMPONENT_AS, "SH_IsUserActive", 1);
  conference.components.SetResult(IID_COMPONENT_AS, "SH_ProcessAnnotMsgById", 1206);
  // The component's own result comes back unchanged, without being turned into one of the
  // 440000000 codes.
  EXPECT_EQ(wuj_conf_annot_msg(h, kUser, 7, data, sizeof(data)), 1206u) << "the viewer's answer";
  const std::vector<ComponentCall> calls = conference.Take();
  ASSERT_EQ(calls.size(), 2u);
  // The user id serves only the question. The message operation that follows gets the 7, the data
  // and its length.
  EXPECT_EQ(calls[0].args, std::vector<uint64_t>{kUser});
  EXPECT_EQ(calls[1].op, "SH_ProcessAnnotMsgById");
  dc_testing::ExpectPostedArgs(calls[1].args, {7, Address(data), sizeof(data)}, {Address(data)}, "the message");
}

TEST(WujConfAnnotationExports, BeforeTheJoinOnlyTheSelectionStepsRun) {
  // With false the conference exists but has not been joined, which is the state the next answers
  // depend on.
  FakeExportConference conference(false);
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  EXPECT_EQ(wuj_conf_annotation_create_start(h, kUser, kWb, 1, 2, 3, 4, {5, 6}), 440000403u);
  // The null data and zero length play no part here: the missing join decides the answer.
  EXPECT_EQ(wuj_conf_annot_msg(h, kUser, 7, nullptr, 0), 440000403u);
  // Nothing is loaded before the join: the selection reaches the rule.
  EXPECT_EQ(wuj_conf_annotation_select_start(h, kUser, kWb, 1, 2, {5, 6}), WUJ_CONF_ERR_NOT_INIT);
}

}  // namespace wuj_conf_annotation_export_test
