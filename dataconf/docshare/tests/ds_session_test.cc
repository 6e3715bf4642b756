// The document-share session: key names, registry objects, view PDUs,
// whiteboard registration and the registry indications.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dataconf/docshare/ds_key_name.h"
#include "dataconf/docshare/ds_pdu.h"
#include "dataconf/docshare/ds_read_archive.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/docshare/testing/ds_session_fakes.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/muf_archive.h"
#include "support/testing/temp_dir.h"

namespace ds_session_test {

using ds_testing::FakeModel;
using ds_testing::RecordingComponent;
using ds_testing::WatchedSession;

// A name is taken whole or not at all. "/SESS4/Documents/Document_1234_7/Page" has a good document
// part, yet both outputs stay at 99 because the page part has no number. A document key without a
// page part sets only the document id, so a caller must give the page output a value of its own
// beforehand. 4294967295 is the largest id accepted; one more is refused rather than wrapped to 0.
TEST(DsKeyNameTest, ParsesOnlyWellFormedNames) {
  struct Case {
    const char* name;
    uint32_t doc;
    uint32_t page;
  };
  // Outputs start at 99 so an untouched output shows.
  const Case cases[] = {
      {"/SESS4/Documents/Document_1234_7/Page2", 7, 2},
      {"/SESS4/Documents/Document_1234_7", 7, 99},
      {"/SESS4/Documents", 99, 99},
      {"/SESS4/Documents/Document_1234_7/Page", 99, 99},
      {"/SESS4/Documents/Document_1234_7/Page2x", 99, 99},           // trailing text
      {"/SESS4/Documents/Document_1234_4294967296", 99, 99},          // document id overflows u32
      {"/SESS4/Documents/Document_99999999999999999999_7", 99, 99},   // sharer overflows u64
      {"/SESS4/Documents/Document_-1_7", 99, 99},                     // sign
      {"/SESS4/Documents/Document_ 12_7", 99, 99},                    // blank
      {"/SESS4/Documents/Document_1234_4294967295/Page4294967295", 4294967295u, 4294967295u},
      {"", 99, 99},
  };
  for (const Case& c : cases) {
    uint32_t doc = 99;
    uint32_t page = 99;
    ParseKeyName(c.name, &doc, &page);
    EXPECT_EQ(doc, c.doc) << c.name;
    EXPECT_EQ(page, c.page) << c.name;
  }
}

// The two numbers in an annotation name use different bases: the id is decimal and the author is
// hexadecimal. 4660 is 0x1234, hence "Annot5_1234", and "4D2" reads back as 4*256 + 13*16 + 2 =
// 1234. Building gives a capital "Annot", while reading accepts either letter case in the prefix
// and in the digits. An author needs at least one digit, and 16 hex digits are the most that 64
// bits can hold.
TEST(DsKeyNameTest, BuildsAndReadsAnnotationAndElementNames) {
  char name[DS_OBJ_NAME_SIZE];
  DsBuildAnnotName(name, 5, 4660);
  EXPECT_STREQ(name, "Annot5_1234");
  uint32_t id = 0;
  uint64_t author = 0;
  ASSERT_TRUE(DsParseAnnotName("annot12_4D2", &id, &author));
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(author, 1234u);
  EXPECT_FALSE(DsParseAnnotName("Annot12_", &id, &author));
  EXPECT_FALSE(DsParseAnnotName("Annot12_4d2z", &id, &author));
  EXPECT_FALSE(DsParseAnnotName("Annot12_11112222333344445", &id, &author));  // 17 hex digits
  ASSERT_TRUE(DsParseIdAfterPrefix("pagede12", "PageDe", '\0', &id));
  EXPECT_EQ(id, 12u);
  // A bare prefix is a failure, not id 0.
  EXPECT_FALSE(DsParseIdAfterPrefix("PageDe", "PageDe", '\0', &id));
}

// A cut name could equal the key of another document or page, so a builder that runs out of room
// returns false and leaves an empty string instead of a partial name.
TEST(DsKeyNameTest, RefusesNamesOverLimitInsteadOfCutting) {
  const std::string parent(500, 'K');
  char out[DS_KEY_NAME_SIZE];
  EXPECT_FALSE(DsBuildDocKeyName(out, parent.c_str(), 1234, 7));
  EXPECT_STREQ(out, "");
  // The longest parent that still works: it, the six characters of "/Page2" and the terminator
  // fill the buffer exactly. This pins the limit from the accepting side.
  const std::string fits(DS_KEY_NAME_SIZE - 1 - strlen("/Page2"), 'K');
  EXPECT_TRUE(DsBuildPageKeyName(out, fits.c_str(), 2));
  EXPECT_EQ(strlen(out), DS_KEY_NAME_SIZE - 1);
}

// Fixture that puts a session between two recorders. Tests push indications in through handle_msg,
// as the conference core would, and then look at three logs: session_->core for requests the
// session sent out, component_.calls for what the component was told, and model_.calls for changes
// to the document model.
class DsSessionTest : public ::testing::Test {
 protected:
  // The local user is 1234 throughout. The number shows up in decimal in document keys
  // (Document_1234_7) and in hex in annotation names (Annot5_4d2), so changing it here breaks the
  // expected strings in many tests.
  void SetUp() override {
    conf_ = new MC_Conference(0, 0);
    conf_->set_my_user_No(1234);
    session_ = new WatchedSession(&component_, conf_);
    session_->update_session_user_No(1234);
    session_->register_key_request(4);
    session_->AttachModel(&model_);
  }
  // The session goes before the conference it was built on. The model and component are members of
  // the fixture, so they still exist while ExitSession runs; they are destroyed only after
  // TearDown returns.
  void TearDown() override {
    model_.ReleaseSlots();
    session_->ExitSession();
    session_->release_reference();
    conf_->release_reference();
  }

  // A whiteboard document 7 with pages 1 and 2, registered by this node.
  void RegisterWhiteboard() {
    // Page number 0 registers the document itself, so it has to come before pages 1 and 2, whose
    // keys lie beneath the document's key. A failed ASSERT leaves only this helper; the calling
    // test carries on.
    model_.docs = {{7, {1, 2}}};
    ASSERT_EQ(session_->CreateWhiteboardPageNetObject(7, 0), 1u);
    ASSERT_EQ(session_->CreateWhiteboardPageNetObject(7, 1), 1u);
    ASSERT_EQ(session_->CreateWhiteboardPageNetObject(7, 2), 1u);
  }

  // Plays the core telling the session that a key now exists under key_id. Later object
  // announcements refer to the key by this number alone.
  void AnnounceKey(const char* name, uint16_t key_id) {
    IMCC_Key_Indication ind = {};
    snprintf(ind.key_name, sizeof(ind.key_name), "%s", name);
    ind.key_id = key_id;
    session_->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
  }
  // Announces a single object under a key known by its id. With the default empty value the record
  // carries no data, which is how tests hand an id to an object the session already made. The
  // object ids passed in this file hold the key id in their upper 16 bits: 31 is 0x1F, giving
  // 0x001F0001. The record is on the stack, so its pointer is good only until handle_msg returns.
  void AnnounceObject(uint16_t key_id, uint8_t type, const char* name, uint32_t obj_id,
                      const std::vector<uint8_t>& value = {}) {
    MC_Reg_Obj_Record record;
    record.type = type;
    snprintf(record.name, sizeof(record.name), "%s", name);
    record.obj_id = obj_id;
    if (!value.empty()) {
      record.data = new uint8_t[value.size()];
      memcpy(record.data, value.data(), value.size());
      record.data_length = static_cast<uint32_t>(value.size());
    }
    MC_Reg_Obj_Record* records[1] = {&record};
    IMCC_Obj_Indication ind = {};
    ind.key_id = key_id;
    ind.number_of_objects = 1;
    ind.objects = records;
    session_->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  }
  // Unlike AnnounceObject, this addresses the object by key name and object name, with no ids. The
  // lengths exclude the terminator, and the data pointer refers to the caller's vector, valid only
  // for the duration of the call.
  void UpdateParameter(const char* key, const char* name, const std::vector<uint8_t>& value) {
    IMCC_Parameter_Update update = {};
    update.key_name = reinterpret_cast<const uint8_t*>(key);
    update.key_name_length = static_cast<uint16_t>(strlen(key));
    update.obj_name = reinterpret_cast<const uint8_t*>(name);
    update.obj_name_length = static_cast<uint16_t>(strlen(name));
    update.data = value.data();
    update.data_length = static_cast<uint32_t>(value.size());
    session_->handle_msg(IMCC_CB_PARAMETER_UPDATE_INDICATION, &update);
  }
  // A peer's document 3 of user 77 with page 1 under key ids 30 and 31.
  void AnnouncePeerPage() {
    // The parent is announced before the child, so the document key is already known when its page
    // arrives.
    AnnounceKey("/SESS4/Documents/Document_77_3", 30);
    AnnounceKey("/SESS4/Documents/Document_77_3/Page1", 31);
  }
  // Counts exact matches of the whole logged string, arguments included; a call with other
  // arguments does not count.
  size_t CountCalls(const std::string& call) const {
    size_t n = 0;
    for (const std::string& c : component_.calls) n += c == call;
    return n;
  }

  RecordingComponent component_;
  FakeModel model_;
  // Both objects are reference counted. Each pointer holds the reference from its creation, which
  // TearDown gives back, so tests must not release these two themselves.
  MC_Conference* conf_ = nullptr;
  WatchedSession* session_ = nullptr;
};

// ---- layout and registration ----

TEST_F(DsSessionTest, NewWhiteboardRegistersDocumentThenPageObjects) {
  // The call with page 0 asks for the document key alone. "CurrentDocument" belongs to the shared
  // Documents key above it, while "CurrentPage" is kept for each document.
  model_.docs = {{7, {1}}};
  ASSERT_EQ(session_->CreateWhiteboardPageNetObject(7, 0), 1u);
  EXPECT_EQ(session_->Names("register_key"),
            std::vector<std::string>{"/SESS4/Documents/Document_1234_7"});
  EXPECT_EQ(session_->Names("register_obj"),
            (std::vector<std::string>{"CurrentDocument", "DocumentHeader", "CurrentPage", "DocPageSize"}));
  // Empties the request log so that the checks below see only what the page call adds.
  session_->core.clear();
  ASSERT_EQ(session_->CreateWhiteboardPageNetObject(7, 1), 1u);
  EXPECT_EQ(session_->Names("register_key"),
            std::vector<std::string>{"/SESS4/Documents/Document_1234_7/Page1"});
  EXPECT_EQ(session_->Names("register_obj"), (std::vector<std::string>{"PageHeader", "PageBackColor"}));
  // Creating a whiteboard makes the local user the sharer.
  EXPECT_EQ(session_->get_sess_sharer_user_No(), 1234u);
}

TEST_F(DsSessionTest, CreateDocKeyForKnownKeyAddsReferenceWithoutRegistration) {
  ASSERT_TRUE(session_->CreateRootKey());
  // The sharer and the local user are both 1234 here, matching the number in the key name made
  // below.
  session_->update_session_sharer_user_No(1234);
  // Making the key directly on the conference bypasses the session, so the key is known without
  // any register_key request in the log.
  MC_Reg_Key* made = conf_->create_key("/SESS4/Documents/Document_1234_7", 0);
  ASSERT_NE(made, nullptr);
  const int before = made->get_ref_cnt();
  MC_Reg_Key* again = session_->CreateDocKey(7);
  EXPECT_EQ(again, made);
  EXPECT_EQ(made->get_ref_cnt(), before + 1);
  EXPECT_TRUE(session_->Names("register_key").empty());
  // Two references to the same key are held by now, one from create_key and one from CreateDocKey,
  // and each needs its own release.
  again->release_reference();
  made->release_reference();
}

// Deletion works from the leaves up: the objects of a page, then its key, page by page in
// ascending order, and last the document's objects and key. "CurrentDocument" is not in the list
// because it sits on the Documents key, which outlives a single document.
TEST_F(DsSessionTest, DeleteDocRegObjectsDeletesPagesThenDocument) {
  RegisterWhiteboard();
  session_->core.clear();
  session_->DeleteDocRegObjects(7);
  const std::vector<std::string> expected = {
      "delete_obj PageBackColor",    "delete_obj PageHeader",
      "delete_key /SESS4/Documents/Document_1234_7/Page1",
      "delete_obj PageBackColor",    "delete_obj PageHeader",
      "delete_key /SESS4/Documents/Document_1234_7/Page2",
      "delete_obj DocumentHeader",   "delete_obj CurrentPage",
      "delete_key /SESS4/Documents/Document_1234_7"};
  std::vector<std::string> got;
  // A key deletion is logged without an object name, so the key path is shown in its place.
  for (const ds_testing::CoreCall& c : session_->core) got.push_back(c.op + " " + (c.name.empty() ? c.key : c.name));
  EXPECT_EQ(got, expected);
  // The key leaves the local registry at once, without waiting for an answer from the core.
  EXPECT_EQ(conf_->get_key("/SESS4/Documents/Document_1234_7"), nullptr);
}

TEST_F(DsSessionTest, DeletionOrderIncludesRotateAndPpiWhenPresent) {
  RegisterWhiteboard();
  // GetPageKey and GetDocKey lend their pointer: nothing here releases it. CreateParameterObj
  // below does hand over a reference.
  MC_Reg_Key* page1 = session_->GetPageKey(7, 1);
  ASSERT_NE(page1, nullptr);
  // Only page 1 gets a rotation, so its deletion list has three names while page 2 keeps two. The
  // place of the optional objects is fixed: "PageRotate" falls between the back colour and the
  // header, and "CurrentConferencePPI" comes last.
  CDs_Reg_Parameter* rotate = session_->CreateParameterObj(page1, "PageRotate", 0, nullptr, 0);
  CDs_Reg_Parameter* ppi = session_->CreateParameterObj(session_->GetDocKey(7), "CurrentConferencePPI", 0, nullptr, 0);
  ASSERT_NE(rotate, nullptr);
  ASSERT_NE(ppi, nullptr);
  // The keys hold them; the creation references are not needed.
  rotate->release_reference();
  ppi->release_reference();
  session_->core.clear();
  session_->DeleteDocRegObjects(7);
  EXPECT_EQ(session_->Names("delete_obj"),
            (std::vector<std::string>{"PageBackColor", "PageRotate", "PageHeader", "PageBackColor", "PageHeader",
                                      "DocumentHeader", "CurrentPage", "CurrentConferencePPI"}));
}

// ---- registry objects ----

TEST_F(DsSessionTest, EditQueuedBeforeIdIsSentOnceAfterAnnouncement) {
  // An object can be written to before the core has given it an id. Such writes wait in the
  // object's own queue; the announcement is matched by key id and name, sets the id and empties
  // the queue.
  RegisterWhiteboard();
  CDs_Reg_Edit* edit = session_->CreateAnnotationEdit(7, 1, 5);
  ASSERT_NE(edit, nullptr);
  EXPECT_STREQ(edit->get_obj_name(), "Annot5_4d2");
  const uint8_t bytes[3] = {9, 8, 7};
  // Written with another user's number in the header (an annotation on a
  // document someone else shares): the receivers find the document's key
  // by that number.
  constexpr uint64_t kSharer = 5678;
  // Accepted but only queued, as the edit has no id yet. The producer 555 does not survive the
  // queue: the update sent later shows 0, whereas sender, range 10 to 13 and bytes are kept.
  ASSERT_TRUE(edit->SendEditData(kSharer, bytes, 3, 555, 10, 13));
  EXPECT_TRUE(session_->Names("edit_update").empty());
  MC_Reg_Key* key = session_->GetPageKey(7, 1);
  // The page key was registered locally and no confirm has been played, so it is given its id by
  // hand. The announcement carries only the number 31 and could not find this key otherwise.
  key->set_key_id(31);
  AnnounceObject(31, MC_REG_TYPE_EDIT, "Annot5_4d2", 0x001F0003);
  ASSERT_EQ(session_->Names("edit_update").size(), 1u);
  const ds_testing::CoreCall& sent = session_->core.back();
  EXPECT_EQ(sent.id, 0x001F0003u);
  EXPECT_EQ(sent.begin, 10u);
  EXPECT_EQ(sent.end, 13u);
  EXPECT_EQ(sent.producer, 0u) << "a flushed edit carries no producer";
  EXPECT_EQ(sent.sender, kSharer) << "a flushed edit keeps the sender it was written with";
  EXPECT_EQ(sent.data, (std::vector<uint8_t>{9, 8, 7}));
  AnnounceObject(31, MC_REG_TYPE_EDIT, "Annot5_4d2", 0x001F0003);
  EXPECT_EQ(session_->Names("edit_update").size(), 1u) << "a second announcement sends nothing again";
  ASSERT_TRUE(edit->SendEditData(1234, bytes, 3, 0, 0, 3));
  EXPECT_EQ(session_->Names("edit_update").size(), 2u) << "with an id an edit goes out at once";
  edit->release_reference();
}

TEST_F(DsSessionTest, TwoValuesBeforeIdAreBothSentInOrder) {
  RegisterWhiteboard();
  // Lent by the session, so unlike the edits made by CreateAnnotationEdit it is not released at
  // the end.
  CDs_Reg_Parameter* param = session_->CurrentDocumentParam();
  ASSERT_NE(param, nullptr);
  const uint8_t first[4] = {1, 0, 0, 0};
  const uint8_t second[4] = {2, 0, 0, 0};
  // The second value does not replace the first in the queue. Receivers see both, in the order
  // they were set.
  param->SetParameter(first, 4);
  param->SetParameter(second, 4);
  EXPECT_TRUE(session_->Names("param_update").empty());
  session_->DocumentsKey()->set_key_id(20);
  AnnounceObject(20, MC_REG_TYPE_PARAMETER, "CurrentDocument", 0x00140001);
  std::vector<std::vector<uint8_t>> sent;
  for (const ds_testing::CoreCall& c : session_->core) {
    if (c.op == "param_update") sent.push_back(c.data);
  }
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], 1);
  EXPECT_EQ(sent[1][0], 2);
  // The local copy holds the latest value, 2. Neither sending the older queued value nor the
  // announcement, which came without data, puts it back or clears it.
  ASSERT_EQ(param->m_dwDataSize, 4u);
  EXPECT_EQ(param->m_pData[0], 2);
}

// The two kinds of object overflow in opposite ways. A full edit queue returns false and keeps
// what it has, so the caller must handle the refusal. A full parameter queue accepts the new value
// and gives up the oldest, so the latest state still goes out.
TEST_F(DsSessionTest, SendQueuesAreCapped) {
  RegisterWhiteboard();
  CDs_Reg_Edit* edit = session_->CreateAnnotationEdit(7, 1, 6);
  CDs_Reg_Parameter* param = session_->CurrentDocumentParam();
  const uint8_t byte = 1;
  for (int32_t i = 0; i < DS_SEND_QUEUE_CAP; ++i) ASSERT_TRUE(edit->SendEditData(1, &byte, 1, 0, 0, 1));
  EXPECT_FALSE(edit->SendEditData(1, &byte, 1, 0, 0, 1)) << "a full edit queue refuses";
  EXPECT_EQ(edit->QueuedCount(), DS_SEND_QUEUE_CAP);
  // Runs five past the cap, so at the latest the last five calls find the queue full.
  for (int32_t i = 0; i < DS_SEND_QUEUE_CAP + 5; ++i) {
    const uint8_t value[4] = {static_cast<uint8_t>(i), 0, 0, 0};
    param->SetParameter(value, 4);
  }
  EXPECT_EQ(param->QueuedCount(), DS_SEND_QUEUE_CAP) << "a full parameter queue drops its oldest";
  edit->release_reference();
}

TEST_F(DsSessionTest, PeerValuesAreCheckedAndDispatchedByName) {
  AnnouncePeerPage();
  // Marks the headers of page 1 and document 3 as applied. Without the page mark the back colour
  // below would be ignored, as BackColourBeforePageHeaderIsDropped shows.
  model_.page_slots[{3, 1, DS_PAGE_SLOT_HEADER_APPLIED}] = DsSlotMark();
  model_.doc_slots[{3, DS_DOC_SLOT_HEADER_APPLIED}] = DsSlotMark();
  const std::vector<uint8_t> page5 = {5, 0, 0, 0};
  AnnounceObject(30, MC_REG_TYPE_PARAMETER, "currentpage", 0x001E0001, page5);
  EXPECT_EQ(CountCalls("OnCurrentPageUpdate 3 5 1"), 1u) << "lower-case name handled as CurrentPage";
  // A current page must be exactly four bytes; a longer value is not cut down to its first four.
  UpdateParameter("/SESS4/Documents/Document_77_3", "currentpage", {6, 0, 0});
  UpdateParameter("/SESS4/Documents/Document_77_3", "currentpage", {6, 0, 0, 0, 0});
  EXPECT_EQ(component_.calls.size(), 1u) << "3- and 5-byte current pages are refused";
  // Under a key without "Document_".
  AnnounceKey("/SESS4/Documents", 20);
  session_->DocumentsKey()->set_key_id(20);
  AnnounceObject(20, MC_REG_TYPE_PARAMETER, "CurrentPage", 0x00140001, page5);
  EXPECT_EQ(component_.calls.size(), 1u);

  // The value is little-endian: 44 33 22 11 reads as 0x11223344, that is alpha 11, red 22, green
  // 33, blue 44. Moving alpha to the end gives 22334411, the colour the model receives.
  AnnounceObject(31, MC_REG_TYPE_PARAMETER, "PageBackColor", 0x001F0001, {0x44, 0x33, 0x22, 0x11});
  AnnounceObject(31, MC_REG_TYPE_PARAMETER, "pagede12", 0x001F0002, {1});
  // Three little-endian 32-bit numbers: 3, 0, 0 is ignored for its empty size, while the later 3,
  // 100, 50 reaches the model.
  AnnounceObject(30, MC_REG_TYPE_PARAMETER, "DocPageSize", 0x001E0002, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  UpdateParameter("/SESS4/Documents/Document_77_3", "DocPageSize", {3, 0, 0, 0, 100, 0, 0, 0, 50, 0, 0, 0});
  UpdateParameter("/SESS4/Documents/Document_77_3/Page1", "PageBackColor", {1, 2});
  EXPECT_EQ(model_.calls, (std::vector<std::string>{"SetPageBgColor 3 1 22334411", "SetNewDocPageSize 3 100 50"}))
      << "0xAARRGGBB becomes 0xRRGGBBAA; a 0 x 0 size and a short colour change nothing";
  EXPECT_EQ(CountCalls("OnPageDeReady 3 1 12"), 1u);
}

TEST_F(DsSessionTest, BackColourBeforePageHeaderIsDropped) {
  // No header mark is set this time, which is the only relevant difference from the previous test.
  AnnouncePeerPage();
  AnnounceObject(31, MC_REG_TYPE_PARAMETER, "PageBackColor", 0x001F0001, {0x44, 0x33, 0x22, 0x11});
  EXPECT_TRUE(model_.calls.empty());
}

TEST_F(DsSessionTest, AnnotationEditsAndTheirSends) {
  RegisterWhiteboard();
  session_->core.clear();
  // Document and page must be both zero or both non-zero. Zero for both puts the edit directly on
  // the Documents key, as the laser edit below shows.
  EXPECT_EQ(session_->CreateAnnotationEdit(0, 3, 1), nullptr);
  EXPECT_EQ(session_->CreateAnnotationEdit(7, 0, 1), nullptr);
  EXPECT_TRUE(session_->core.empty()) << "a half-null address registers nothing";
  CDs_Reg_Edit* laser = session_->CreateAnnotationEdit(0, 0, 2);
  ASSERT_NE(laser, nullptr);
  EXPECT_EQ(laser->get_key(), session_->DocumentsKey());
  EXPECT_EQ(session_->GetAnnotationEdit(0, 0, 2), laser) << "unknown author: the local user's name";
  laser->release_reference();

  // Annotation 8 by a peer, 9 by this node; edits with ids send at once.
  MC_Reg_Key* page = session_->GetPageKey(7, 1);
  page->set_key_id(31);
  // Hex 63 is 99, so annotation 8 belongs to user 99. This announcement creates the edit, whereas
  // the one for annotation 9 only gives an id to the edit made locally.
  AnnounceObject(31, MC_REG_TYPE_EDIT, "Annot8_63", 0x001F0008);
  CDs_Reg_Edit* own = session_->CreateAnnotationEdit(7, 1, 9);
  AnnounceObject(31, MC_REG_TYPE_EDIT, "Annot9_4d2", 0x001F0009);
  // GetAnnotationEdit lends its result, so only own, which came from CreateAnnotationEdit, is
  // released at the end.
  CDs_Reg_Edit* peer = session_->GetAnnotationEdit(7, 1, 8);
  ASSERT_NE(peer, nullptr);
  ASSERT_EQ(session_->GetAnnotationEdit(7, 1, 9), own);
  // One send and what the core should see: whole selects the full annotation instead of a partial
  // send, and producer and end are the expected fields of the request.
  struct Case {
    CDs_Reg_Edit* edit;
    uint32_t annot;
    bool whole;
    uint64_t producer;
    uint32_t end;
  };
  // The producer names the author only when that is someone else: annotation 9 is the local user's
  // and gives 0, annotation 8 gives 99. A whole send ends at offset 5, while a partial one passes
  // 0xFFFFFFFF as its end.
  for (const Case& c : {Case{own, 9, true, 0, 5}, Case{peer, 8, true, 99, 5}, Case{own, 9, false, 0, 0xFFFFFFFFu}}) {
    session_->core.clear();
    session_->SendAnnotation(c.edit, 7, 1, c.annot, c.whole);
    ASSERT_EQ(session_->core.size(), 1u);
    EXPECT_EQ(session_->core[0].producer, c.producer) << "annotation " << c.annot;
    EXPECT_EQ(session_->core[0].end, c.end) << "annotation " << c.annot;
  }
  session_->core.clear();
  // Only the id 8 is given, yet the name deleted is "Annot8_63": the author comes from what the
  // session remembered, not from the local user. The borrowed peer pointer is not used after this.
  session_->DeleteAnnotationEdit(7, 1, 8);
  EXPECT_EQ(session_->Names("delete_obj"), std::vector<std::string>{"Annot8_63"});
  own->release_reference();
}

TEST_F(DsSessionTest, CurrentDocumentAndPageValues) {
  ASSERT_TRUE(session_->CreateRootKey());
  const uint8_t seven[4] = {7, 0, 0, 0};
  // The parameter does not exist yet, so this call creates it and the value travels inside the
  // registration request. A separate update would send it twice.
  session_->SetDocumentCurrentDoc(seven, 4);
  EXPECT_EQ(session_->Names("register_obj"), std::vector<std::string>{"CurrentDocument"});
  EXPECT_TRUE(session_->Names("param_update").empty()) << "a new parameter already carries the value";
  EXPECT_EQ(session_->core[0].data, (std::vector<uint8_t>{7, 0, 0, 0}));
  uint32_t doc = 0;
  ASSERT_TRUE(session_->GetDocumentCurrentDoc(&doc));
  EXPECT_EQ(doc, 7u);
  uint32_t page = 42;
  // Document 7 was named as current but has no key of its own, so there is no page to read. On
  // failure the output keeps its old value, 42.
  EXPECT_FALSE(session_->GetCurrentDocPage(7, &page));
  EXPECT_EQ(page, 42u);
}

// ---- view PDUs ----

std::vector<uint8_t> Serialized(CPsPDU* pdu) {
  // Starts without a buffer and grows as the PDU writes. The bytes belong to the archive, so they
  // are copied out before it goes away, and only up to the written length, not the full capacity.
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  pdu->Serialize(&ar);
  return std::vector<uint8_t>(ar.m_pData, ar.m_pData + ar.GetLength());
}

TEST(DsPduTest, WireFormsReadByIndependentReader) {
  // The fields not set here are checked too: the expected text holds their defaults, such as mode
  // 2 and zoom 100 for the view. The negative x shows that the sign survives the wire.
  CPsPageOrgPDU org;
  org.m_docId = 7;
  org.m_pageId = 2;
  org.m_x = -40;
  org.m_y = 300;
  CPsViewPDU view;
  view.m_docId = 7;
  const std::vector<uint8_t> org_bytes = Serialized(&org);
  const std::vector<uint8_t> view_bytes = Serialized(&view);
  // Four header bytes (type, flags, reserved, size) plus six 4-byte fields make 28. The view has
  // four fields: 4 + 16 = 20.
  ASSERT_EQ(org_bytes.size(), 28u);
  ASSERT_EQ(view_bytes.size(), 20u);
  // The bytes go to a separate Python reader, because a layout error shared by the C++ writer and
  // reader would pass a plain round trip.
  const std::string dir = rtc_testing::ProcessTempDir();
  const std::string org_path = dir + "/ds_page_org.bin";
  const std::string view_path = dir + "/ds_view.bin";
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before the script opens it.
  std::ofstream(org_path, std::ios::binary).write(reinterpret_cast<const char*>(org_bytes.data()), 28);
  std::ofstream(view_path, std::ios::binary).write(reinterpret_cast<const char*>(view_bytes.data()), 20);
  const char* root = getenv("RTC_SOURCE_DIR");
  ASSERT_NE(root, nullptr) << "RTC_SOURCE_DIR names the source tree";
  const std::string script = std::string(root) + "/dataconf/docshare/tests/ds_view_pdu_reader.py";
  const std::string command = "python3 " + script + " " + org_path + " " + view_path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  std::string out;
  while (fgets(line, sizeof(line), pipe) != nullptr) out += line;
  // All output is read before the pipe is closed, so the script can finish writing, and a non-zero
  // exit status shows what it printed.
  ASSERT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out,
            "page_org type=0x92 flags=0x04 reserved=0 size=28 doc=7 page=2 x=-40 y=300 r1=0 r2=0\n"
            "view type=0x91 flags=0x04 reserved=0 size=20 reserved0=0 mode=2 zoom=100 doc=7\n");
}

TEST(DsPduTest, ReaderHonoursSizeFieldForms) {
  // Flags bit 2 clear: a four-byte size, fields 3 bytes later.
  std::vector<uint8_t> wide = {0x92, 0x00, 0x00, 31, 0, 0, 0};
  for (uint32_t v : {7u, 2u, 5u, 6u, 0u, 0u}) {
    for (int i = 0; i < 4; ++i) wide.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  DsReadArchive in(wide.data(), static_cast<uint32_t>(wide.size()));
  std::unique_ptr<CPsPDU> pdu(CPsPDU::Create(&in.ar));
  ASSERT_NE(pdu, nullptr);
  // The cast relies on Create choosing the class from the type byte, 0x92 here.
  CPsPageOrgPDU* org = static_cast<CPsPageOrgPDU*>(pdu.get());
  EXPECT_EQ(org->m_docId, 7u);
  EXPECT_EQ(org->m_x, 5);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Each entry fails for a single reason. The view bytes are well formed, but Create does not
  // accept that kind. The second claims 0x40 = 64 bytes and has 5. The third has all 28 bytes but
  // claims 5, so the size field counts, not just the buffer. The last ends before its size byte.
  const Case refused[] = {
      {"view as user data", {0x91, 0x04, 0x00, 0x14, 0, 0, 0, 0, 2, 0, 0, 0, 100, 0, 0, 0, 7, 0, 0, 0}},
      {"size beyond the bytes", {0x90, 0x04, 0x00, 0x40, 1}},
      {"size below the fields", {0x92, 0x04, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 20, 21, 22, 23, 24}},
      {"truncated", {0x92, 0x04}},
  };
  for (const Case& c : refused) {
    DsReadArchive ar(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    std::unique_ptr<CPsPDU> got(CPsPDU::Create(&ar.ar));
    EXPECT_EQ(got, nullptr) << c.what;
  }
}

// A registry value read as the PDU its name gives: bytes whose type names
// another kind are refused, so the value is never handled as that kind
// (a view read into a page-origin object, or the other way round).
TEST(DsPduTest, BytesOfAnotherKindAreRefused) {
  CPsPageOrgPDU org;
  org.m_docId = 7;
  org.m_pageId = 2;
  CPsViewPDU view;
  view.m_docId = 7;
  const std::vector<uint8_t> org_bytes = Serialized(&org);
  const std::vector<uint8_t> view_bytes = Serialized(&view);
  CPsViewPDU as_view;
  DsReadArchive org_in(org_bytes.data(), static_cast<uint32_t>(org_bytes.size()));
  EXPECT_FALSE(as_view.Deserialize(&org_in.ar)) << "page-origin bytes under the view's name";
  // A refused read leaves the object with its own type rather than the one found in the bytes.
  EXPECT_EQ(as_view.type(), DS_PDU_VIEW);
  CPsPageOrgPDU as_org;
  DsReadArchive view_in(view_bytes.data(), static_cast<uint32_t>(view_bytes.size()));
  EXPECT_FALSE(as_org.Deserialize(&view_in.ar)) << "view bytes under the page origin's name";
  EXPECT_EQ(as_org.type(), DS_PDU_PAGE_ORG);
  // The same view bytes succeed in an object of their own kind, so the refusals above come from
  // the type and not from damaged data.
  CPsViewPDU same;
  DsReadArchive same_in(view_bytes.data(), static_cast<uint32_t>(view_bytes.size()));
  EXPECT_TRUE(same.Deserialize(&same_in.ar));
}

TEST_F(DsSessionTest, SecondPageOrgSendUpdatesTheParameter) {
  ASSERT_TRUE(session_->CreateWhiteboardRootNetObject());
  // Puts the Documents key under id 20, which the two announcements in this test refer to.
  session_->DocumentsKey()->set_key_id(20);
  AnnounceObject(20, MC_REG_TYPE_PARAMETER, "CurrentDocument", 0x00140001);
  session_->core.clear();
  CPsPageOrgPDU org;
  org.m_docId = 7;
  // The first send finds no "PageOrg" parameter and registers one with the 28 bytes as its
  // starting value, so no update follows.
  ASSERT_TRUE(org.Send(session_));
  EXPECT_EQ(session_->Names("register_obj"), std::vector<std::string>{"PageOrg"});
  ASSERT_EQ(session_->core.back().data.size(), 28u) << "the new parameter carries the bytes";
  // Without this id the second send would wait in the parameter's queue and no param_update would
  // appear.
  AnnounceObject(20, MC_REG_TYPE_PARAMETER, "PageOrg", 0x00140002);
  org.m_x = 9;
  ASSERT_TRUE(org.Send(session_));
  EXPECT_EQ(session_->Names("param_update"), std::vector<std::string>{"PageOrg"});
  EXPECT_EQ(session_->Names("register_obj").size(), 1u);
}

// ---- indications ----

TEST_F(DsSessionTest, PeerKeysAreTakenOverAndOthersRefused) {
  AnnouncePeerPage();
  MC_Reg_Key* doc = conf_->get_key("/SESS4/Documents/Document_77_3");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->get_key_id(), 30u);
  EXPECT_NE(conf_->get_key("/SESS4/Documents/Document_77_3/Page1"), nullptr);
  // The sharer is learned from the number in the announced document key, 77.
  EXPECT_EQ(session_->get_sess_sharer_user_No(), 77u);
  // Only keys at or below the Documents path are of interest; a sibling path creates nothing.
  AnnounceKey("/SESS4/Other", 40);
  EXPECT_EQ(conf_->get_key("/SESS4/Other"), nullptr);
  AnnounceKey("/SESS4/Documents/Document_77_3", 50);
  EXPECT_EQ(doc->get_key_id(), 30u) << "a known key keeps its id";
}

TEST_F(DsSessionTest, PageKeyConfirmReadyOrRefused) {
  RegisterWhiteboard();
  // Marks the document as registered so that the refusal at the end can be seen to clear the mark.
  model_.doc_slots[{7, DS_DOC_SLOT_REGISTERED}] = DsSlotMark();
  IMCC_Key_Confirm cfm = {};
  snprintf(cfm.key_name, sizeof(cfm.key_name), "/SESS4/Documents/Document_1234_7/Page1");
  cfm.key_id = 31;
  // An already existing key counts as success: the page is reported ready just as if this node had
  // registered it.
  cfm.result = DS_REG_KEY_ALREADY_EXIST;
  session_->handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  EXPECT_EQ(model_.calls, std::vector<std::string>{"PageKeyReady 7 1"});
  snprintf(cfm.key_name, sizeof(cfm.key_name), "/SESS4/Documents/Document_1234_7/Page2");
  // Any result that is neither success nor "already exists" is a refusal. It drops the local key
  // of page 2 and also clears the registered mark of the whole document 7.
  cfm.result = 19;
  session_->handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
  EXPECT_EQ(conf_->get_key("/SESS4/Documents/Document_1234_7/Page2"), nullptr);
  EXPECT_EQ(model_.DocSlot(7, DS_DOC_SLOT_REGISTERED), nullptr);
}

TEST_F(DsSessionTest, AnnotationOwnersKeepFirstAuthor) {
  AnnouncePeerPage();
  // Two edits claim annotation 12, first from 0x4d2 = 1234 and then from 0x99 = 153. The first
  // stays the owner.
  AnnounceObject(31, MC_REG_TYPE_EDIT, "Annot12_4d2", 0x001F0001);
  AnnounceObject(31, MC_REG_TYPE_EDIT, "Annot12_99", 0x001F0002);
  EXPECT_EQ(session_->GetAnnotationOwner(12), 1234u);
  AnnounceObject(31, 4, "Odd", 0x001F0003);
  EXPECT_EQ(conf_->get_object_by_name(31, "Odd"), nullptr) << "unknown types are skipped";
  IMCC_Deleted_Object del = {};
  // A deletion names only the object id. The session has to find the object's name and key from it
  // to arrive at document 3, page 1, annotation 12.
  del.obj_id = 0x001F0001;
  session_->handle_msg(IMCC_CB_DELETE_OBJ_INDICATION, &del);
  EXPECT_EQ(model_.calls, std::vector<std::string>{"DeleteAnnot 3 1 12"});
}

TEST_F(DsSessionTest, KeyDeletionsRemovePagesDocumentsOrAll) {
  // The keys are removed from the narrowest to the widest. Deleting a document key is reported as
  // page 0, which stands for the whole document, and deleting the Documents key is one report for
  // everything.
  AnnouncePeerPage();
  IMCC_Key_Record rec = {};
  snprintf(rec.key_name, sizeof(rec.key_name), "/SESS4/Documents/Document_77_3/Page1");
  session_->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &rec);
  snprintf(rec.key_name, sizeof(rec.key_name), "/SESS4/Documents/Document_77_3");
  session_->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &rec);
  snprintf(rec.key_name, sizeof(rec.key_name), "/SESS4/Documents");
  session_->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &rec);
  EXPECT_EQ(component_.calls,
            (std::vector<std::string>{"OnRemoveDocPage 3 1", "OnRemoveDocPage 3 0", "OnRemoveAllDocs"}));
  EXPECT_EQ(session_->DocumentsKey(), nullptr);
}

TEST_F(DsSessionTest, ShareTokenRedeliveredOnceAfterJoin) {
  struct Case {
    uint8_t token_type;
    uint8_t user_type;
    size_t delivered;
  };
  // The same token is tried with two user types: type 0 is delivered once, type 1 not at all.
  for (const Case& c : {Case{2, 0, 1}, Case{2, 1, 0}}) {
    // Each case needs a fresh session, because a session redelivers the token only on its first
    // join.
    WatchedSession* session = new WatchedSession(&component_, conf_);
    component_.calls.clear();
    component_.token_bytes = {1, c.token_type, c.user_type, 0, 0, 0, 9, 0, 0, 0, 0, 0};
    // The token points into token_bytes, so it is set after the assignment above, which may move
    // the vector's storage.
    component_.token.data = component_.token_bytes.data();
    component_.token.length = 12;
    component_.has_token = true;
    session->on_session_join_cfm(0);
    // The second join still reports OnSessionJoin but must not deliver the token again.
    session->on_session_join_cfm(0);
    EXPECT_TRUE(session->HasSynced());
    EXPECT_EQ(CountCalls("OnShareTokenMsg 12"), c.delivered) << "user type " << int(c.user_type);
    EXPECT_EQ(CountCalls("OnSessionJoin"), 2u);
    session->release_reference();
  }
  // Only 8 of the 12 bytes are offered: the user id lies within them, the extended length does
  // not.
  const DsShareTokenHeader h = DsReadShareTokenHeader(component_.token_bytes.data(), 8);
  EXPECT_EQ(h.ulUserId, 9u);
  EXPECT_EQ(h.ulExtendDataLen, 0u) << "fields beyond the data read as 0";
}

TEST_F(DsSessionTest, ServerSyncNeedsCurrentDocumentAndPage) {
  RegisterWhiteboard();
  DsServerSyncInfo info;
  const uint8_t doc[4] = {7, 0, 0, 0};
  session_->CurrentDocumentParam()->StoreValue(doc, 4);
  CDs_Reg_Parameter* page = session_->GetCurrentDocPageParam(7);
  ASSERT_NE(page, nullptr);
  // Clears the page value so that the document is known and the page is not. The document id is
  // filled in even though the result is 0, so a caller must test the return value before using the
  // struct.
  page->StoreValue(nullptr, 0);
  EXPECT_EQ(session_->GetServerSyncInfo(&info), 0u);
  EXPECT_EQ(info.docId, 7u);
  const uint8_t two[4] = {2, 0, 0, 0};
  page->StoreValue(two, 4);
  EXPECT_EQ(session_->GetServerSyncInfo(&info), 1u);
  EXPECT_EQ(info.pageId, 2u);
}

TEST_F(DsSessionTest, UserDataPduReachesComponent) {
  // A full-screen PDU takes the user data path from raw bytes to the component. The logged 144 is
  // 0x90, next to 0x91 for the view, which this path refuses, and 0x92 for the page origin.
  CPsFullScreenPDU full;
  const std::vector<uint8_t> bytes = Serialized(&full);
  IMCC_Data_Indication data = {};
  data.user_data = bytes.data();
  data.user_data_length = static_cast<uint32_t>(bytes.size());
  session_->handle_msg(IMCC_CB_DATA_INDICATION, &data);
  EXPECT_EQ(component_.calls, std::vector<std::string>{"OnReceivePDU 144"});
}

}  // namespace ds_session_test
