// The document-share exports over the process's controller and its real
// "MAIN", with the recording conference logic and recording components: the
// component-id test before everything, the frame, each export reaching its
// component operation from an application thread, the joined test that
// posts nothing, the queries and records, and the surface lock that keeps
// the controller lock for its own thread only.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/apiproxy/conf_export_frame.h"
#include "dataconf/apiproxy/testing/fake_export_conference.h"
#include "dataconf/apiproxy/testing/kept_log_capture.h"
#include "dataconf/apiproxy/testing/posted_args.h"
#include "dataconf/apiproxy/wuj_conf_api.h"
#include "support/testing/wait_until.h"

namespace wuj_conf_ds_export_test {

using dc_testing::ComponentCall;
using dc_testing::FakeExportConference;

// No conference ever carries this handle, so any answer to it comes from the id test or the frame
// and never from a component. The same value gives WUJ_CONF_ERR_NOT_INIT before initialisation and
// WUJ_CONF_ERR_NULL after it.
constexpr uint64_t kNoConference = 999999;
// The recording conference reports component ids as numbers, so the expected operation strings
// below start with "512:" for the whiteboard and "2:" for the shared screen.
constexpr int32_t kWb = IID_COMPONENT_WB;
constexpr int32_t kAs = IID_COMPONENT_AS;
// Wider than 32 bits on purpose: an export that cut the user id on its way would post 0x22334455,
// and the argument check of the shared screen's delete_page would fail.
constexpr uint64_t kUser = 0x1122334455ull;

// Posted arguments are recorded as 64-bit words, so pointers are turned into the same form before
// they are compared.
uint64_t Address(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }
// The one word in which a pair of 32-bit values passed by value is recorded, first member in the
// low half. Both halves go through uint32_t first, or a negative low half would sign-extend over
// the high one: Pair(-5, 6) is 0x00000006FFFFFFFB, Pair(800, 600) is 0x0000025800000320.
uint64_t Pair(int32_t low, int32_t high) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | static_cast<uint32_t>(low);
}

// Whether another thread can take the controller lock right now.
bool LockIsFree() {
  bool free = false;
  // The probe needs a thread of its own. A try_lock by the thread that already holds the lock
  // would succeed on a recursive mutex and is undefined on a plain one, so it could not tell
  // whether others are shut out.
  std::thread other([&] {
    free = ConfExportLock().try_lock();
    // Given back at once, so that asking never changes what the next check or export meets.
    if (free) ConfExportLock().unlock();
  });
  // The join orders the write to the plain bool before the read below. The answer is a snapshot,
  // reliable only while no other thread is inside an export.
  other.join();
  return free;
}

using Export = std::function<uint32_t(uint64_t handle, int32_t ciid)>;

// Every export that takes a component id, with the id it refuses.
struct CiidExport {
  // More than a label: the tests compare it with "get_surfacebmp" to expect 0 (null) where the
  // other rows expect an error code. Renaming that row means changing those comparisons too.
  const char* name;
  Export call;
  // Chosen per export, because they do not all refuse the same ids. The new, delete and
  // current-page exports that accept a shared screen cannot use kAs here and take 1024 instead.
  int32_t refused;
};

// Builds one uniform call per export, with every argument but the handle and the component id
// fixed to something valid. A refusal can then only be due to those two or to the state of the
// conference. A new export with a component id belongs here, which puts it under the frame test
// and the joined test at once.
std::vector<CiidExport> CiidExports() {
  // Static because the returned functions outlive this call and capture nothing; ordinary locals
  // would be gone by the time a test runs a row.
  static uint32_t out;
  static int32_t size;
  static WujDsSyncInfo sync;
  static WujDsPageInfo page_info;
  static WujDsDocInfo doc_info;
  static const WujDsPicOptions options = {};
  return {
      {"new_doc", [](uint64_t h, int32_t c) { return wuj_conf_ds_new_doc(h, c, &out); }, kAs},
      {"new_doc_page_size", [](uint64_t h, int32_t c) { return wuj_conf_ds_new_doc_page_size(h, c, 1, 640, 480); },
       kAs},
      {"new_page", [](uint64_t h, int32_t c) { return wuj_conf_ds_new_page(h, kUser, c, 1, 640, 480, &out); }, 1024},
      {"delete_doc", [](uint64_t h, int32_t c) { return wuj_conf_ds_delete_doc(h, c, 1); }, kAs},
      {"delete_page", [](uint64_t h, int32_t c) { return wuj_conf_ds_delete_page(h, kUser, c, 1, 2); }, 1024},
      {"set_current_page", [](uint64_t h, int32_t c) { return wuj_conf_ds_set_current_page(h, kUser, c, 1, 2, 1); },
       0},
      {"get_current_page", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_current_page(h, kUser, c, 1, &out); },
       1024},
      {"set_canvas_size", [](uint64_t h, int32_t c) { return wuj_conf_ds_set_canvas_size(h, c, {800, 600}, 1); }, kAs},
      {"set_record_surface", [](uint64_t h, int32_t c) { return wuj_conf_ds_set_record_surface(h, c, 1, 0, 0); },
       kAs},
      {"set_page_origin", [](uint64_t h, int32_t c) { return wuj_conf_ds_set_page_origin(h, c, 1, 2, {3, 4}, 1, 1); },
       kAs},
      {"set_zoom", [](uint64_t h, int32_t c) { return wuj_conf_ds_set_zoom(h, c, 1, 2, 100, 1, 0); }, kAs},
      {"get_syncinfo", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_syncinfo(h, c, &sync); }, kAs},
      {"get_doc_count", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_doc_count(h, c, &out); }, kAs},
      {"get_docid_byindex", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_docid_byindex(h, c, 0, &out); }, kAs},
      {"get_docindex_byid", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_docindex_byid(h, c, 1, &out); }, kAs},
      {"get_page_count", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_page_count(h, c, 1, &out); }, kAs},
      {"get_pageno_byid", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_pageno_byid(h, c, 1, 2, &out); }, kAs},
      {"get_pageid_byno", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_pageid_byno(h, c, 1, 0, &out); }, kAs},
      {"get_pageinfo", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_pageinfo(h, c, 1, 2, &page_info); }, kAs},
      {"get_docinfo", [](uint64_t h, int32_t c) { return wuj_conf_ds_get_docinfo(h, c, 1, &doc_info); }, kAs},
      {"saveas_picture", [](uint64_t h, int32_t c) { return wuj_conf_ds_saveas_picture(h, c, 1, 2, "page.png"); },
       kAs},
      {"saveas_pictureex",
       [](uint64_t h, int32_t c) { return wuj_conf_ds_saveas_pictureex(h, c, 1, 2, "page.png", &options); }, kAs},
      {"flush_current_page", [](uint64_t h, int32_t c) { return wuj_conf_ds_flush_current_page(h, c); }, kAs},
      // Without a result: a surface pointer of 0 stands for null.
      {"get_surfacebmp",
       [](uint64_t h, int32_t c) {
         // Cutting the address to 32 bits does no harm to the check for null, which stays 0. This
         // row is only called where a refusal is expected.
         return static_cast<uint32_t>(Address(wuj_conf_ds_get_surfacebmp(h, c, &size, &size)));
       },
       kAs},
  };
}

// ---- the component id and the frame ------------------------------------------------------

TEST(WujConfDsFrame, AWrongComponentIdIsRefusedBeforeAnythingElse) {
  // Runs before any conference exists, so the two refusals can be told apart. With the wrong id
  // the answer is already WUJ_CONF_ERR_INVALID; with the right id and nothing else changed the
  // call gets as far as the frame and reports the missing initialisation.
  for (const CiidExport& e : CiidExports()) {
    const uint32_t expected = std::string(e.name) == "get_surfacebmp" ? 0 : WUJ_CONF_ERR_INVALID;
    EXPECT_EQ(e.call(kNoConference, e.refused), expected) << e.name << " before wuj_conf_init";
    EXPECT_EQ(e.call(kNoConference, kWb), std::string(e.name) == "get_surfacebmp" ? 0 : WUJ_CONF_ERR_NOT_INIT)
        << e.name << ": then the frame";
  }
  // The path and options pointers are tested ahead of the frame as well: the handle is unknown and
  // nothing is initialised, yet the answer is the one for an invalid argument.
  EXPECT_EQ(wuj_conf_ds_saveas_picture(kNoConference, kWb, 1, 2, nullptr), WUJ_CONF_ERR_INVALID) << "no path";
  EXPECT_EQ(wuj_conf_ds_saveas_pictureex(kNoConference, kWb, 1, 2, nullptr, nullptr), WUJ_CONF_ERR_INVALID);
  EXPECT_EQ(wuj_conf_ds_saveas_pictureex(kNoConference, kWb, 1, 2, "page.png", nullptr), WUJ_CONF_ERR_INVALID)
      << "no options";
  // The frame comes before the operation's own null test.
  EXPECT_EQ(wuj_conf_ds_get_doc_count(kNoConference, kWb, nullptr), WUJ_CONF_ERR_NOT_INIT);

  // From here on the controller runs, and the unknown handle that gave WUJ_CONF_ERR_NOT_INIT above
  // gives WUJ_CONF_ERR_NULL.
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  for (const CiidExport& e : CiidExports()) {
    const uint32_t expected = std::string(e.name) == "get_surfacebmp" ? 0 : WUJ_CONF_ERR_NULL;
    EXPECT_EQ(e.call(kNoConference, kWb), expected) << e.name << " for an unknown handle";
    // A handle that would pass the frame does not rescue a wrong component id.
    EXPECT_EQ(e.call(conference.handle(), e.refused), std::string(e.name) == "get_surfacebmp" ? 0 : WUJ_CONF_ERR_INVALID)
        << e.name << " with a known handle";
  }
  EXPECT_EQ(wuj_conf_ds_get_doc_count(conference.handle(), kWb, nullptr), WUJ_CONF_ERR_NULL)
      << "the operation's own null test, after the frame";
  EXPECT_EQ(wuj_conf_ds_watch_start(kNoConference), WUJ_CONF_ERR_NULL);
  // Covers every call since the conference was made, including those with its real handle.
  EXPECT_TRUE(conference.TakeOps().empty()) << "nothing reached the component";
}

// ---- each export's operation -------------------------------------------------------------

TEST(WujConfDsExports, EachExportReachesItsComponentOperation) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  static uint32_t out;
  static int32_t width, height;
  static WujDsSyncInfo sync;
  static WujDsPageInfo page_info;
  static WujDsDocInfo doc_info;
  static WujDsWbPageInfo wb_info;
  static const char kPath[] = "page.png";
  // Six different values, so swapped fields would show. The negative one must arrive
  // sign-extended, as 0xFFFFFFFFFFFFFFFE, which is why the expected row casts it through int64_t.
  static const WujDsPicOptions options = {1, -2, 3, 4, 5, 6};
  struct Row {
    const char* name;
    std::function<uint32_t()> call;
    // Component id and operation name joined as "id:name", the same form TakeOps gives.
    const char* op;
    std::vector<uint64_t> args;
    // False where only the operation itself is compared, as for new_doc or get_surfacebmp, whose
    // arguments are not listed. True with an empty list states that the operation is posted
    // without arguments.
    bool check_args;
  };
  // Several rows expect other values than they pass in. Flags are reduced to 0 or 1: the 5 of
  // set_current_page, the 7 of set_canvas_size and the 9 of set_page_origin all arrive as 1. The
  // zoom type and factor keep their low 16 bits: 65537 is 0x10001 and becomes 1, 0x10064 becomes
  // 0x64, which is 100. delete_doc adds a 1 the caller never gave, and set_record_surface picks
  // create for 2 and release for 0.
  const std::vector<Row> rows = {
      {"new_doc", [&] { return wuj_conf_ds_new_doc(h, kWb, &out); }, "512:CreateWhiteboard", {}, false},
      {"new_doc_page_size", [&] { return wuj_conf_ds_new_doc_page_size(h, kWb, 3, 640, 480); },
       "512:SetNewDocPageSize", {3, 640, 480}, true},
      {"new_page on the whiteboard", [&] { return wuj_conf_ds_new_page(h, kUser, kWb, 3, 640, 480, &out); },
       "512:CreateWhiteboardPage", {}, false},
      {"new_page on a shared screen", [&] { return wuj_conf_ds_new_page(h, kUser, kAs, 3, 640, 480, &out); },
       "2:SH_NewPage", {}, false},
      {"delete_doc", [&] { return wuj_conf_ds_delete_doc(h, kWb, 3); }, "512:CloseDocument", {3, 1}, true},
      {"delete_page", [&] { return wuj_conf_ds_delete_page(h, kUser, kWb, 3, 4); }, "512:RemoveWhiteboardPage",
       {3, 4}, true},
      {"delete_page on a shared screen", [&] { return wuj_conf_ds_delete_page(h, kUser, kAs, 3, 4); },
       "2:SH_DeletePage", {kUser, 3, 4}, true},
      {"set_current_page", [&] { return wuj_conf_ds_set_current_page(h, kUser, kWb, 3, 4, 5); },
       "512:SetCurrentPage", {3, 4, 1}, true},
      {"get_current_page on a shared screen", [&] { return wuj_conf_ds_get_current_page(h, kUser, kAs, 3, &out); },
       "2:SH_GetCurrentPageId", {}, false},
      {"set_canvas_size", [&] { return wuj_conf_ds_set_canvas_size(h, kWb, {800, 600}, 7); }, "512:SetDispSize",
       {Pair(800, 600), 1}, true},
      {"set_record_surface, create", [&] { return wuj_conf_ds_set_record_surface(h, kWb, 2, 5, 6); },
       "512:CreateWbRecordSurface", {5, 6}, true},
      {"set_record_surface, release", [&] { return wuj_conf_ds_set_record_surface(h, kWb, 0, 5, 6); },
       "512:ReleaseWbRecordSurface", {}, true},
      {"set_page_origin", [&] { return wuj_conf_ds_set_page_origin(h, kWb, 3, 4, {-5, 6}, 0, 9); },
       "512:SetPageOrg", {3, 4, Pair(-5, 6), 0, 1}, true},
      {"set_zoom: 16-bit type and factor", [&] { return wuj_conf_ds_set_zoom(h, kWb, 3, 65537, 0x10064, 1, 0); },
       "512:SetZoom", {3, 1, 100, 1, 0}, true},
      {"get_surfacebmp", [&] { return static_cast<uint32_t>(Address(wuj_conf_ds_get_surfacebmp(h, kWb, &width, &height))); },
       "512:GetSurfaceBmp", {}, false},
      {"set_bgcolor", [&] { wuj_conf_ds_set_bgcolor(h, kWb, 0x11223344u); return 0u; }, "512:SetBgColor",
       {0x11223344u}, true},
      {"set_page_bgcolor", [&] { wuj_conf_ds_set_page_bgcolor(h, kWb, 3, 4, 0x55667788u, 2); return 0u; },
       "512:SetPageBgColor", {3, 4, 0x55667788u, 1}, true},
      {"set_dispmode", [&] { wuj_conf_ds_set_dispmode(h, kWb, 3); return 0u; }, "512:SetDisplayOption", {3}, true},
      {"get_syncinfo", [&] { return wuj_conf_ds_get_syncinfo(h, kWb, &sync); }, "512:GetServerSyncInfo",
       {Address(&sync)}, true},
      {"get_doc_count", [&] { return wuj_conf_ds_get_doc_count(h, kWb, &out); }, "512:GetDocCount", {}, true},
      {"get_docid_byindex", [&] { return wuj_conf_ds_get_docid_byindex(h, kWb, 2, &out); }, "512:GetDocIdByIndex",
       {2}, true},
      {"get_docindex_byid", [&] { return wuj_conf_ds_get_docindex_byid(h, kWb, 3, &out); }, "512:GetDocIndexById",
       {3}, true},
      {"get_page_count", [&] { return wuj_conf_ds_get_page_count(h, kWb, 3, &out); }, "512:GetPageCount", {3}, true},
      {"get_pageno_byid", [&] { return wuj_conf_ds_get_pageno_byid(h, kWb, 3, 4, &out); }, "512:GetPageNoById",
       {3, 4}, true},
      {"get_pageid_byno", [&] { return wuj_conf_ds_get_pageid_byno(h, kWb, 3, 1, &out); }, "512:GetPageIdByNo",
       {3, 1}, true},
      {"get_pageinfo", [&] { return wuj_conf_ds_get_pageinfo(h, kWb, 3, 4, &page_info); }, "512:GetPageInfo",
       {3, 4, Address(&page_info)}, true},
      {"get_docinfo", [&] { return wuj_conf_ds_get_docinfo(h, kWb, 3, &doc_info); }, "512:GetDocInfo",
       {3, Address(&doc_info)}, true},
      {"saveas_picture: six zero options", [&] { return wuj_conf_ds_saveas_picture(h, kWb, 3, 4, kPath); },
       "512:SaveAsPic", {3, 4, Address(kPath), 0, 0, 0, 0, 0, 0}, true},
      {"saveas_pictureex", [&] { return wuj_conf_ds_saveas_pictureex(h, kWb, 3, 4, kPath, &options); },
       "512:SaveAsPic", {3, 4, Address(kPath), 1, static_cast<uint64_t>(int64_t{-2}), 3, 4, 5, 6}, true},
      {"flush_current_page", [&] { return wuj_conf_ds_flush_current_page(h, kWb); }, "512:FlushCurrentPage", {}, true},
      {"get_current_wb_page_info", [&] { return wuj_conf_ds_get_current_wb_page_info(h, &wb_info); },
       "512:GetCurrentPageInfo", {Address(&wb_info)}, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.call(), WUJ_CONF_OK) << row.name;
    // Taking the calls also empties the record, so each row sees its own call only. Exactly one is
    // required: a second posting is as wrong as none, and the lines below index the first.
    const std::vector<ComponentCall> calls = conference.Take();
    ASSERT_EQ(calls.size(), 1u) << row.name;
    EXPECT_EQ(std::to_string(calls[0].com_id) + ":" + calls[0].op, row.op) << row.name;
    if (row.check_args) {
      // For the picture path the address is compared and not the text, so the export has to hand
      // on the caller's own pointer.
      dc_testing::ExpectPostedArgs(calls[0].args, row.args,
                                   {Address(&page_info), Address(&doc_info), Address(&sync), Address(kPath),
                                    Address(&wb_info)},
                                   row.name);
    }
  }
}

// A component's result takes one of three ways back: returned as the export's own code, written
// through the caller's pointer while the export answers WUJ_CONF_OK, or dropped. The scripted
// values below cover all three.
TEST(WujConfDsExports, TheComponentsResultsAndAnswersComeBack) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  dc_testing::FakeComponentScript& fakes = conference.components;
  static int surface_bytes[4];
  // This code must come back unchanged from delete_doc. The 3 for GetDocCount is a value instead
  // and lands in the caller's variable, and the errors set for GetCurrentPageInfo and
  // FlushCurrentPage must not come out at all.
  fakes.SetResult(IID_COMPONENT_WB, "CloseDocument", 440001101);
  fakes.SetResult(IID_COMPONENT_WB, "GetDocCount", 3);
  fakes.SetResult(IID_COMPONENT_WB, "GetDocIndexById", 0xFFFFFFFFu);
  fakes.SetResult(IID_COMPONENT_WB, "GetSurfaceBmp", Address(surface_bytes));
  fakes.SetResult(IID_COMPONENT_WB, "GetCurrentPageInfo", 440001113);
  fakes.SetResult(IID_COMPONENT_WB, "FlushCurrentPage", 440000004);
  fakes.SetResult(IID_COMPONENT_WB, "GetDocInfo", 440001101);
  // Plays the component's side, writing through the posted addresses as the real operation would.
  // The caller's variables must therefore stay alive until the export has returned.
  fakes.on_call = [](const ComponentCall& call) {
    // The new document's id travels through the pointer in the first argument, apart from the
    // result: new_doc returns WUJ_CONF_OK and the variable holds 21.
    if (call.op == "CreateWhiteboard") *reinterpret_cast<uint32_t*>(call.args[0]) = 21;
    if (call.op == "GetSurfaceBmp") {
      *reinterpret_cast<int32_t*>(call.args[0]) = 1280;
      *reinterpret_cast<int32_t*>(call.args[1]) = 720;
    }
    // An unknown document: only the current page id is written.
    if (call.op == "GetDocInfo") reinterpret_cast<WujDsDocInfo*>(call.args[1])->current_page_id = 41;
  };
  EXPECT_EQ(wuj_conf_ds_delete_doc(h, kWb, 9), 440001101u);
  uint32_t value = 0;
  EXPECT_EQ(wuj_conf_ds_new_doc(h, kWb, &value), WUJ_CONF_OK);
  EXPECT_EQ(value, 21u);
  EXPECT_EQ(wuj_conf_ds_get_doc_count(h, kWb, &value), WUJ_CONF_OK);
  EXPECT_EQ(value, 3u);
  // An index of 0xFFFFFFFF is an answer and not a failure, so a caller has to look at the value
  // even when the export reports success.
  EXPECT_EQ(wuj_conf_ds_get_docindex_byid(h, kWb, 9, &value), WUJ_CONF_OK);
  EXPECT_EQ(value, 0xFFFFFFFFu) << "none";
  // Starting from -1 shows that both sizes were really written.
  int32_t width = -1, height = -1;
  EXPECT_EQ(wuj_conf_ds_get_surfacebmp(h, kWb, &width, &height), static_cast<void*>(surface_bytes));
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  // Distinct values in every field, so that an untouched record can be recognised: the component
  // reports an error and writes nothing, and doc_id keeps its 5.
  WujDsWbPageInfo wb_info = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(wuj_conf_ds_get_current_wb_page_info(h, &wb_info), WUJ_CONF_OK) << "0 though the component had not joined";
  EXPECT_EQ(wb_info.doc_id, 5u) << "left as it was";
  EXPECT_EQ(wuj_conf_ds_get_current_wb_page_info(h, nullptr), WUJ_CONF_OK) << "no record: 0";
  EXPECT_EQ(wuj_conf_ds_flush_current_page(h, kWb), WUJ_CONF_OK) << "0 whatever the component does";
  WujDsDocInfo doc_info;
  // A fill pattern makes unwritten fields visible. Any 32-bit field left alone reads 0xEEEEEEEE
  // afterwards.
  std::memset(&doc_info, 0xEE, sizeof(doc_info));
  // An error code does not mean the record is unchanged: the current page id is written even
  // though the document is unknown.
  EXPECT_EQ(wuj_conf_ds_get_docinfo(h, kWb, 9, &doc_info), 440001101u);
  EXPECT_EQ(doc_info.current_page_id, 41u);
  EXPECT_EQ(doc_info.page_width, 0xEEEEEEEEu) << "nothing else written";
  // The operations' own null tests: 440000004, nothing posted.
  EXPECT_EQ(wuj_conf_ds_get_pageinfo(h, kWb, 1, 2, nullptr), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_ds_get_docinfo(h, kWb, 1, nullptr), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_ds_get_syncinfo(h, kWb, nullptr), WUJ_CONF_ERR_NULL);
  EXPECT_EQ(wuj_conf_ds_get_pageid_byno(h, kWb, 1, 0, nullptr), WUJ_CONF_ERR_NULL);
  // Nine operations: delete_doc, new_doc, get_doc_count, get_docindex_byid, get_surfacebmp,
  // get_current_wb_page_info twice, flush_current_page and get_docinfo. The null record of the
  // second page-info call is passed on to the component, unlike the four null pointers just above,
  // which stop in the export.
  EXPECT_EQ(conference.TakeOps().size(), 9u) << "the null tests reached nothing";
  // The page exports on the whiteboard: the current page is not its to give.
  EXPECT_EQ(wuj_conf_ds_get_current_page(h, kUser, kWb, 1, &value), 440001213u);
  // A height of 480 is fine, so the zero width alone causes the refusal, before anything is
  // posted.
  EXPECT_EQ(wuj_conf_ds_new_page(h, kUser, kWb, 1, 0, 480, &value), WUJ_CONF_ERR_INVALID) << "width 0";
  EXPECT_EQ(wuj_conf_ds_delete_page(h, kUser, kWb, 1, 0), WUJ_CONF_ERR_INVALID) << "page 0";
  EXPECT_TRUE(conference.TakeOps().empty());
}

// ---- the joined test ---------------------------------------------------------------------

TEST(WujConfDsExports, BeforeTheJoinNothingIsPosted) {
  mc_testing::LogCapture& log = dc_testing::KeptLogCapture();
  // With false the conference exists and its handle is known but it has not joined, so the frame
  // lets the calls through and the joined test has to stop them.
  FakeExportConference conference(false);
  ASSERT_TRUE(conference.ready());
  // Making the conference logs lines of its own; without this the counts at the end would include
  // them.
  log.Clear();
  for (const CiidExport& e : CiidExports()) {
    // This export has no way to return 440000403, so null is all the caller learns.
    const bool surface = std::string(e.name) == "get_surfacebmp";
    EXPECT_EQ(e.call(conference.handle(), kWb), surface ? 0u : 440000403u) << e.name;
  }
  // Values other than 0 show that a refused call still clears both sizes, so a caller never works
  // with old ones.
  int32_t width = 5, height = 6;
  EXPECT_EQ(wuj_conf_ds_get_surfacebmp(conference.handle(), kWb, &width, &height), nullptr);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  // These two take no component id and are missing from the table above, so they are checked by
  // hand. The null record of the second does not matter, since the joined test answers first.
  EXPECT_EQ(wuj_conf_ds_watch_start(conference.handle()), 440000403u);
  EXPECT_EQ(wuj_conf_ds_get_current_wb_page_info(conference.handle(), nullptr), 440000403u);
  EXPECT_EQ(log.Count(" in thread"), 0u) << "nothing was posted";
  EXPECT_EQ(log.Count("CallAndWait"), 0u);
}

// The handle is known and joined here, so WUJ_CONF_ERR_NULL does not come from the frame. Both
// ways into the operation are tried because a caller on MAIN cannot post to MAIN and wait for
// itself.
TEST(WujConfDsExports, WatchingNeedsTheAnnotationComponentOnAndOffMain) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  EXPECT_EQ(wuj_conf_ds_watch_start(conference.handle()), WUJ_CONF_ERR_NULL) << "from an application thread";
  // Starts as a value the check below would reject, so a call that never ran cannot pass.
  uint32_t on_main = 0;
  ASSERT_TRUE(conference.OnMain([&] { on_main = wuj_conf_ds_watch_start(conference.handle()); }));
  EXPECT_EQ(on_main, WUJ_CONF_ERR_NULL) << "on MAIN";
}

// ---- the surface lock --------------------------------------------------------------------

TEST(WujConfDsSurfaceLock, TheLockIsHeldFromLockToUnlockOnTheLockingThreadOnly) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  static int bitmap[4];
  // The component hands over a recognisable address, which the export must return as it is.
  conference.components.SetResult(IID_COMPONENT_WB, "LockSurfaceBmp", Address(bitmap));
  int32_t width = 0, height = 0;

  // Refused: the lock stays free.
  EXPECT_EQ(wuj_conf_ds_lock_surfacebmp(kNoConference, kWb, &width, &height), nullptr);
  EXPECT_TRUE(LockIsFree()) << "unknown handle";
  EXPECT_EQ(wuj_conf_ds_lock_surfacebmp(h, kAs, &width, &height), nullptr);
  EXPECT_TRUE(LockIsFree()) << "wrong component id";

  // An unlock without a lock neither releases nor reaches the component.
  wuj_conf_ds_unlock_surfacebmp(h, kWb);
  EXPECT_TRUE(conference.TakeOps().empty());

  // The first accepted lock. From here this thread owns the controller lock across several
  // statements, so each check until the unlock runs with it held.
  EXPECT_EQ(wuj_conf_ds_lock_surfacebmp(h, kWb, &width, &height), static_cast<void*>(bitmap));
  EXPECT_FALSE(LockIsFree()) << "held after the lock";
  // Another thread's unlock, even of the same conference, releases nothing.
  std::thread stranger([h] { wuj_conf_ds_unlock_surfacebmp(h, kWb); });
  stranger.join();
  EXPECT_FALSE(LockIsFree()) << "still held after a stranger's unlock";
  // Nor does this thread's unlock of another conference.
  wuj_conf_ds_unlock_surfacebmp(kNoConference, kWb);
  EXPECT_FALSE(LockIsFree());
  // Another thread's export waits meanwhile and runs once the lock goes.
  std::atomic<bool> counted{false};
  // Written by the export on the reader thread, which is why it must live until the join below.
  uint32_t count = 0;
  // It does not matter whether this thread gets to the lock before or after the unlock: its export
  // cannot run until the lock is given up, so its operation is always recorded last.
  std::thread reader([&] {
    EXPECT_EQ(wuj_conf_ds_get_doc_count(h, kWb, &count), WUJ_CONF_OK);
    counted.store(true);
  });
  wuj_conf_ds_unlock_surfacebmp(h, kWb);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return counted.load(); }));
  // Joined before the lock is probed, because the reader may still hold it for a moment inside its
  // own export.
  reader.join();
  EXPECT_TRUE(LockIsFree()) << "released by the unlock";
  const std::vector<std::string> ops = conference.TakeOps();
  // The unlock before the lock, the stranger's unlock and the one for another conference leave no
  // trace here: only the matching one reached the component. GetDocCount after UnlockSurfaceBmp
  // proves the waiting.
  EXPECT_EQ(ops, (std::vector<std::string>{"512:LockSurfaceBmp", "512:UnlockSurfaceBmp", "512:GetDocCount"}));

  // A lock without a bitmap still holds until its unlock.
  conference.components.SetResult(IID_COMPONENT_WB, "LockSurfaceBmp", 0);
  // Null alone does not tell a caller whether the lock is held: a refused call leaves it free,
  // while this accepted one keeps it. Since an unlock without a lock does nothing, calling unlock
  // after either is correct.
  EXPECT_EQ(wuj_conf_ds_lock_surfacebmp(h, kWb, &width, &height), nullptr);
  EXPECT_FALSE(LockIsFree());
  wuj_conf_ds_unlock_surfacebmp(h, kWb);
  EXPECT_TRUE(LockIsFree());
}

// Another thread may hold the controller lock while it waits for MAIN to do its work. If MAIN then
// waited for that lock, neither could go on, so on MAIN the lock and unlock exports leave it
// alone.
TEST(WujConfDsSurfaceLock, MainTakesNoLock) {
  FakeExportConference conference;
  ASSERT_TRUE(conference.ready());
  const uint64_t h = conference.handle();
  bool free_while_locked = false;
  ASSERT_TRUE(conference.OnMain([&] {
    int32_t width = 0, height = 0;
    wuj_conf_ds_lock_surfacebmp(h, kWb, &width, &height);
    // Read between the two calls, while the surface counts as locked; afterwards the lock would be
    // free in any case.
    free_while_locked = LockIsFree();
    wuj_conf_ds_unlock_surfacebmp(h, kWb);
  }));
  EXPECT_TRUE(free_while_locked);
  EXPECT_TRUE(LockIsFree());
  // Only the controller lock is skipped. The component still gets its own lock and unlock, in that
  // order.
  EXPECT_EQ(conference.TakeOps(), (std::vector<std::string>{"512:LockSurfaceBmp", "512:UnlockSurfaceBmp"}));
}

}  // namespace wuj_conf_ds_export_test
