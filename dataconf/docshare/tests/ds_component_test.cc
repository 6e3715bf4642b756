// The document-share component: its joined checks and options, the current
// document and page, the record thread, what it does with the session's
// reports and its whiteboard operations. The session records its core
// requests and the model is a recording one.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/docshare/testing/ds_component_fakes.h"
#include "dataconf/mcs/mc_conference.h"
#include "platform/os/device_profile.h"
#include "support/testing/wait_until.h"

namespace ds_component_test {

using ds_testing::FakeComponentModel;
using ds_testing::RecordingDsSink;
using ds_testing::TestDsComponent;

// Both ids differ from the conference's user number 1234, so an expectation shows which identity
// was used: registry names carry 1234, while reports to the sink carry 555.
constexpr uint32_t kUserId = 555;
constexpr uint32_t kConfId = 9001;

// Gives each test an initialized component on a recording model, with a sink but not yet joined.
// Tests that need the session call Join themselves, which lets others check the state before it.
class DsComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conf_ = new MC_Conference(0, 0);
    conf_->set_my_user_No(1234);
    component_ = new TestDsComponent(&model_);
    ASSERT_EQ(component_->Initialize(nullptr), 0u);
    component_->RegSink(&sink_);
  }
  // The component goes first because it may still use the model and the conference. ReleaseSlots
  // then gives back the references left in the model, and the conference's own reference goes
  // last. The null check matters when SetUp stopped early, since TearDown still runs.
  void TearDown() override {
    if (component_ != nullptr) component_->Release();
    model_.ReleaseSlots();
    conf_->release_reference();
  }
  void Join() {
    component_->AttachAndJoin(conf_);
    component_->SetIds(kUserId, kConfId);
    // Joining reports "ready 0"; clearing it here lets each test compare the sink's lines from an
    // empty start.
    sink_.lines.clear();
  }
  ds_testing::WatchedSession* session() { return component_->session; }
  // A whiteboard of `pages` pages made through the component.
  uint32_t NewWhiteboard(int pages) {
    // Checked with EXPECT because ASSERT returns without a value and does not compile in a
    // function that returns one. After a failure the id may therefore be 0.
    uint32_t doc = 0;
    EXPECT_EQ(component_->CreateWhiteboard(&doc), 0u);
    for (int i = 0; i < pages; ++i) {
      uint32_t page = 0;
      EXPECT_EQ(component_->CreateWhiteboardPage(doc, &page, 800, 600), 0u);
    }
    return doc;
  }

  FakeComponentModel model_;
  RecordingDsSink sink_;
  MC_Conference* conf_ = nullptr;
  TestDsComponent* component_ = nullptr;
};

// ---- joined checks, life and options ----

TEST_F(DsComponentTest, ChangingOperationsNeedTheJoinedSession) {
  const uint32_t ids[1] = {1};
  // The same checks run before the join and after UnInitialize, so the label tells which state
  // failed. The arguments name a document the model does not hold: the joined check has to answer
  // before any lookup.
  auto check_all = [&](const char* when) {
    uint32_t out = 0;
    EXPECT_EQ(component_->CloseDocument(7, true), DS_TC_NOT_JOINED) << when;
    EXPECT_EQ(component_->CreateWhiteboard(&out), DS_TC_NOT_JOINED) << when;
    EXPECT_EQ(component_->CreateWhiteboardPage(7, &out, 10, 10), DS_TC_NOT_JOINED) << when;
    EXPECT_EQ(component_->RemoveWhiteboardPage(7, 1), DS_TC_NOT_JOINED) << when;
    EXPECT_EQ(component_->DeleteAllAnnots(7, 1), DS_TC_NOT_JOINED) << when;
    EXPECT_EQ(component_->DeleteAnnots(7, 1, ids, 1), DS_TC_NOT_JOINED) << when;
    EXPECT_EQ(component_->LaserPointerStart({10, 10}, true, 0, 0, nullptr, 0, 0, 0, {0, 0}), DS_TC_NOT_JOINED)
        << when;
    EXPECT_EQ(component_->SetCurrentPage(7, 0, true), DS_TC_NOT_JOINED) << when;
  };
  check_all("before joining");
  // Without a model the local forms answer "missing"; nothing is called.
  EXPECT_EQ(component_->GetDocInfo(7, nullptr), DS_TC_MISSING);
  EXPECT_EQ(component_->SetPageOrg(7, 1, {3, 4}, false, true), DS_TC_MISSING);
  Join();
  // The model made by the join outlives the leave, so GetDocInfo now answers "not joined" where it
  // answered "missing" before.
  component_->OnSessionLeave(DS_SESSION_LEAVE_REASON);
  WujDsDocInfo info{};
  EXPECT_EQ(component_->GetDocInfo(7, &info), DS_TC_NOT_JOINED);
  Join();
  ASSERT_TRUE(component_->Joined());
  EXPECT_EQ(component_->UnInitialize(), 0u);
  EXPECT_EQ(component_->Session(), nullptr);
  check_all("after UnInitialize");
  EXPECT_EQ(component_->UnInitialize(), 0u) << "a second UnInitialize is harmless";
  // The local forms still work: the model survives.
  model_.docs = {{7, {1}}};
  // These calls succeed although the session is gone: the last argument but one is false, and they
  // reach just the local model.
  EXPECT_EQ(component_->SetPageOrg(7, 1, {3, 4}, false, true), 0u);
  EXPECT_EQ(component_->SetZoom(7, 2, 150, false, false), 0u);
  EXPECT_EQ(model_.Calls("SetDispOrg"), std::vector<std::string>{"SetDispOrg 7 1 3 4"});
  EXPECT_EQ(model_.Calls("SetZoom"), std::vector<std::string>{"SetZoom 7 2 150"});
}

TEST_F(DsComponentTest, JoinMakesModelOnceAndReportsReady) {
  // Joins without the fixture's Join, which would clear the "ready 0" line this test looks for.
  component_->AttachAndJoin(conf_);
  EXPECT_TRUE(component_->Joined());
  EXPECT_EQ(component_->Model(), &model_);
  EXPECT_EQ(session()->GetModel(), &model_);
  EXPECT_EQ(sink_.lines, std::vector<std::string>{"ready 0"});
  // A second attach changes nothing.
  ds_testing::WatchedSession* first = session();
  // The session pointer is compared, not just the state: a replaced session would lose its
  // registrations and leave `first` dangling.
  component_->AttachSessionInfo(conf_, 4, 0, 0, nullptr);
  EXPECT_EQ(component_->Session(), first);
  CDsViewer* viewer = component_->Viewer();
  EXPECT_EQ(component_->Initialize(nullptr), 0u);
  EXPECT_EQ(component_->Viewer(), viewer) << "a second Initialize keeps the viewer";
  EXPECT_EQ(component_->GetComponentID(), IID_COMPONENT_WB);
}

TEST_F(DsComponentTest, ReferenceCountDestroysAtZeroOnly) {
  // The fixture holds one reference, so the count goes from 1 to 2 and back to 1, and the
  // component must survive this Release for TearDown to use it.
  component_->AddRef();
  EXPECT_EQ(component_->RefCount(), 2);
  component_->Release();
  EXPECT_EQ(component_->RefCount(), 1);
  // The last release is TearDown's (ASan reports a double free or leak).
}

TEST_F(DsComponentTest, SwitchOptionReachesModelAndViewer) {
  Join();
  const int32_t off = 0;
  const int32_t on = 5;
  component_->SetOption(DS_OPTION_SWITCH, &off, sizeof(off));
  EXPECT_EQ(component_->Viewer()->Switch(), 0);
  component_->SetOption(DS_OPTION_SWITCH, &on, sizeof(on));
  // The viewer reduces the value to 0 or 1, so 5 becomes 1, while the model receives the 5
  // unchanged, as the recorded lines at the end show.
  EXPECT_EQ(component_->Viewer()->Switch(), 1);
  component_->SetOption(7, &off, sizeof(off));
  EXPECT_EQ(component_->Viewer()->Switch(), 1) << "other options change nothing";
  EXPECT_EQ(model_.Calls("SetOption"), (std::vector<std::string>{"SetOption 404 0", "SetOption 404 5"}));
}

// ---- the current document and page ----

TEST_F(DsComponentTest, SetCurrentPageAnswersForMissingOrUnreadyTargets) {
  Join();
  // Each case fails one step later than the one before: document 0 is refused outright, 8 is not
  // in the model, page 9 is not in document 7, and page 3 exists but has neither its header mark
  // nor its content mark.
  model_.docs = {{7, {3, 4}}};
  model_.owners[7] = kUserId;
  struct Case {
    const char* name;
    uint32_t doc;
    uint32_t page;
    uint32_t expected;
  } cases[] = {
      {"no document", 0, 3, DS_TC_FAILED},
      {"unknown document", 8, 0, DS_TC_NO_DOC},
      {"unknown page", 7, 9, DS_TC_NO_PAGE},
      {"page without marks", 7, 3, DS_TC_PAGE_DATA_MISSING},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(component_->SetCurrentPage(c.doc, c.page, false), c.expected) << c.name;
  }
  EXPECT_TRUE(model_.Calls("SetCurrentPage").empty()) << "nothing is shown";
  // With both marks the page is shown.
  (void)model_.SetPageParam(7, 4, DS_PAGE_SLOT_HEADER_APPLIED, DsSlotMark());
  (void)model_.SetPageParam(7, 4, DS_PAGE_SLOT_CONTENT, DsSlotMark());
  EXPECT_EQ(component_->SetCurrentPage(7, 4, false), 0u);
  EXPECT_EQ(model_.Calls("SetCurrentPage"), std::vector<std::string>{"SetCurrentPage 7 4"});
  // The viewer has to follow the model, otherwise the two would disagree on the page shown.
  EXPECT_EQ(component_->Viewer()->PageId(), 4u);
}

TEST_F(DsComponentTest, SharedDocumentWritesCurrentDocumentAndShowsNothing) {
  Join();
  model_.docs = {{7, {3}}};
  // Makes the registry objects a shared change writes to, among them "CurrentDocument". The
  // requests this records are cleared next, so that just the later value is counted.
  ASSERT_TRUE(session()->CreateWhiteboardRootNetObject());
  session()->core.clear();
  // Page 0 means the document as a whole. The component still settles on a page of its own, 3, the
  // first in the list.
  EXPECT_EQ(component_->SetCurrentPage(7, 0, true), 0u);
  EXPECT_EQ(component_->CurrentDocId(), 7u);
  EXPECT_EQ(component_->CurrentPageId(), 3u) << "the document's first page";
  EXPECT_TRUE(component_->SelfSet());
  EXPECT_TRUE(model_.Calls("SetCurrentPage").empty());
  // "CurrentDocument" waits for its id: announce it and see the value go.
  CDs_Reg_Parameter* current = session()->CurrentDocumentParam();
  ASSERT_NE(current, nullptr);
  // Without an object id from the server the value cannot be addressed, so it waits in the queue.
  // Setting an id and sending again plays the server's confirmation and empties the queue into
  // `core`.
  ASSERT_EQ(current->QueuedCount(), 1);
  current->set_obj_id(0x00050001);
  current->SendLegacyParameter();
  ASSERT_EQ(session()->core.size(), 1u);
  EXPECT_EQ(session()->core[0].name, "CurrentDocument");
  // The value is the document id in four bytes, lowest byte first: 7 becomes 7, 0, 0, 0.
  EXPECT_EQ(session()->core[0].data, (std::vector<uint8_t>{7, 0, 0, 0}));
}

// The root objects are not created here, so there is no parameter to write. The call still answers
// 0, and callers can't tell from the code that nothing was set.
TEST_F(DsComponentTest, SharedPageWithoutParameterDoesNothing) {
  Join();
  model_.docs = {{7, {3}}};
  EXPECT_EQ(component_->SetCurrentPage(7, 3, true), 0u);
  EXPECT_EQ(component_->CurrentDocId(), 0u);
  EXPECT_TRUE(session()->core.empty());
}

TEST_F(DsComponentTest, SetCurrentDocRecordsAndShowsOnlyWhenAsked) {
  Join();
  model_.docs = {{7, {3, 4}}};
  // DS_NO_DOC_ID must leave the current document alone in both setters; neither the changed flag
  // nor the id may move.
  EXPECT_EQ(component_->SetCurrentDocID(DS_NO_DOC_ID, true, false), 0u);
  EXPECT_FALSE(component_->CurrentDocChanged());
  component_->SetCurrentDocPage(DS_NO_DOC_ID, 3, true, false);
  EXPECT_EQ(component_->CurrentDocId(), 0u);
  (void)model_.SetPageParam(7, 4, DS_PAGE_SLOT_HEADER_APPLIED, DsSlotMark());
  (void)model_.SetPageParam(7, 4, DS_PAGE_SLOT_CONTENT, DsSlotMark());
  component_->SetCurrentDocPage(7, 4, true, true);
  EXPECT_TRUE(model_.Calls("SetCurrentPage").empty()) << "set by the local user: recorded only";
  // The same call with a false last argument, meaning not set by the local user, does show the
  // page. It needs both marks set above, as SetCurrentPage does.
  component_->SetCurrentDocPage(7, 4, true, false);
  EXPECT_EQ(model_.Calls("SetCurrentPage"), std::vector<std::string>{"SetCurrentPage 7 4"});
  EXPECT_TRUE(component_->CurrentDocChanged());
  EXPECT_EQ(component_->UpdateDocPageHeader(7, 4), 0u) << "no header edit object";
}

// ---- the record thread ----

// A clock that advances by each sleep and records the wake-up times. After
// `wanted` wake-ups it holds the sleeping thread until the test releases
// it, which the test does before it stops the thread; from then on sleeps
// return at once, still advancing the clock.
class VirtualRecordClock : public platform::os::Clock {
 public:
  // `wanted` is the number of sleeps that are recorded; the next sleep blocks until Release. That
  // bounds the recorded list however fast the thread runs.
  explicit VirtualRecordClock(size_t wanted) : wanted_(wanted) {}
  int64_t NowUs() const override {
    std::lock_guard<std::mutex> hold(mutex_);
    return now_us_;
  }
  // The mutex is held just to read and change the state, not during the wait below; otherwise the
  // test thread would block in Wakeups while this thread waits for the test.
  void SleepUs(int64_t us) override {
    bool counted = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (wakeups_.size() < wanted_) {
        now_us_ += us;
        // Time is kept in microseconds and recorded in milliseconds: a first sleep of 50000 us
        // from the start at 100000 ms is recorded as 100050.
        wakeups_.push_back(static_cast<uint32_t>(now_us_ / 1000));
        // The size equals `wanted_` for one sleep only, as nothing is added afterwards, so the
        // latch is counted down once.
        if (wakeups_.size() == wanted_) reached_.CountDown();
        counted = true;
      }
    }
    if (counted) return;
    // Bounded only so that a failed test does not hang here.
    (void)released_.Wait(rtc_testing::kPatienceMs);
    {
      std::lock_guard<std::mutex> hold(mutex_);
      now_us_ += us;
    }
    // Released sleeps take no real time, so the record loop would spin; yielding gives the thread
    // that wants to stop it a chance to run.
    std::this_thread::yield();
  }
  std::vector<uint32_t> Wakeups() {
    std::lock_guard<std::mutex> hold(mutex_);
    return wakeups_;
  }
  bool WaitReached() { return reached_.Wait(rtc_testing::kPatienceMs); }
  void Release() { released_.CountDown(); }

 private:
  // Mutable because NowUs is const but has to lock: the record thread and the test thread both use
  // this clock.
  mutable std::mutex mutex_;
  int64_t now_us_ = 100000 * 1000;
  std::vector<uint32_t> wakeups_;
  size_t wanted_;
  rtc_testing::Latch reached_{1};
  rtc_testing::Latch released_{1};
};

// Two callbacks that do nothing; the test needs just two different addresses to register one after
// the other.
void RecordF(uint32_t, void*) {}
void RecordG(uint32_t, void*) {}

TEST(DsRecordThreadTest, RegisterStopRestartWithSameThread) {
  // Model and clock are declared before the component and outlive it, because the record thread
  // uses the clock until the component's last release.
  FakeComponentModel model;
  VirtualRecordClock clock(12);
  TestDsComponent* component = new TestDsComponent(&model, &clock);
  component->OnSessionJoin();
  component->RegRecordCallback(&RecordF);
  CDsRecordCallback* task = component->RecordTask();
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->Running());
  ASSERT_TRUE(clock.WaitReached());
  // Wake-ups: a first short sleep, then one every 50 ms.
  const std::vector<uint32_t> wakeups = clock.Wakeups();
  // Starts at 2, so the gap next to the first short sleep is left out. Twelve wake-ups give ten
  // compared gaps, for indexes 2 to 11.
  for (size_t i = 2; i < wakeups.size(); ++i) {
    EXPECT_EQ(wakeups[i] - wakeups[i - 1], DS_RECORD_PERIOD_MS) << "wake-up " << i;
  }
  component->RegRecordCallback(&RecordG);
  EXPECT_EQ(component->RecordTask(), task) << "a running thread is not restarted";
  // Must come before the stop: after twelve wake-ups the thread is held inside the clock, and the
  // stop could not end it until the bounded wait ran out.
  clock.Release();
  component->RegRecordCallback(nullptr);
  EXPECT_FALSE(task->Running()) << "the stop ended the thread";
  component->RegRecordCallback(&RecordF);
  EXPECT_EQ(component->RecordTask(), task) << "the same thread object starts again";
  EXPECT_TRUE(task->Running());
  // One line for each of the four registrations: RecordF and RecordG both report 1, even though
  // the second starts no thread, null reports 0, and RecordF again 1.
  EXPECT_EQ(model.Calls("UpdateRecordStatus"),
            (std::vector<std::string>{"UpdateRecordStatus 1", "UpdateRecordStatus 1", "UpdateRecordStatus 0",
                                      "UpdateRecordStatus 1"}));
  component->Release();  // stops the running thread
}

// Globals because the callback is a plain function and has no argument through which a test could
// pass its own state. The test resets them before it starts the thread.
std::vector<uint32_t> g_seen_ids;
std::vector<void*> g_seen_blocks;
rtc_testing::Latch* g_delivered = nullptr;

void RecordSeen(uint32_t com_id, void* block) {
  g_seen_ids.push_back(com_id);
  g_seen_blocks.push_back(block);
  // Counted down last, so both lists are filled before the waiting test goes on.
  g_delivered->CountDown();
}

TEST(DsRecordThreadTest, PendingBlockIsDeliveredOnTheThread) {
  rtc_testing::Latch delivered(1);
  g_delivered = &delivered;
  g_seen_ids.clear();
  g_seen_blocks.clear();
  CDsRecordCallback task;
  task.SetCallback(&RecordSeen);
  // Marked before the start, so the thread finds the block waiting and the test does not depend on
  // timing.
  task.MarkPending();
  ASSERT_EQ(task.StartTask(), 0u);
  ASSERT_TRUE(delivered.Wait(rtc_testing::kPatienceMs));
  // The thread must have ended before the lists are compared and before the local latch that
  // `g_delivered` points to goes out of scope.
  EXPECT_EQ(task.StopTask(DS_RECORD_STOP_MS), 1u);
  EXPECT_EQ(g_seen_ids, std::vector<uint32_t>{IID_COMPONENT_WB});
  // Compares addresses: the callback gets the task's own block, not a copy, so the block is valid
  // only while the task exists.
  EXPECT_EQ(g_seen_blocks, std::vector<void*>{task.Block()});
}

// ---- the session's reports ----

TEST_F(DsComponentTest, RemovingDocumentsRootRemovesEveryDocumentOnce) {
  Join();
  // Three documents with one, no and two pages catch a loop that counts upward while it deletes:
  // once 7 is gone, index 1 is document 9 and 8 would be skipped. The sink gets one line for all,
  // with document id 0.
  model_.docs = {{7, {1}}, {8, {}}, {9, {2, 3}}};
  component_->OnRemoveAllDocs();
  EXPECT_EQ(model_.GetDocCount(), 0u);
  EXPECT_EQ(sink_.lines, std::vector<std::string>{"docchange 0 0 0"});
}

// The server deleting the documents' root takes every document's registry
// objects (key, header, values) along, as deleting one document does.
TEST_F(DsComponentTest, RemovingDocumentsRootReleasesEveryDocumentsRegistryObjects) {
  Join();
  const uint32_t doc = NewWhiteboard(2);
  // Makes sure the slot was filled; without this the null checks below would also pass if nothing
  // had ever been stored.
  ASSERT_NE(model_.DocSlot(doc, DS_DOC_SLOT_KEY), nullptr);
  component_->OnRemoveAllDocs();
  EXPECT_EQ(model_.GetDocCount(), 0u);
  for (int32_t slot : {DS_DOC_SLOT_KEY, DS_DOC_SLOT_HEADER, DS_DOC_SLOT_CURRENT_PAGE, DS_DOC_SLOT_PAGE_SIZE}) {
    EXPECT_EQ(model_.DocSlot(doc, slot), nullptr) << "document slot " << slot << " still held";
  }
  // The pages made by NewWhiteboard(2) have the ids 1 and 2. Each page holds references of its
  // own, so releasing the document's slots alone is not enough.
  for (uint32_t page : {1u, 2u}) {
    for (int32_t slot : {DS_PAGE_SLOT_KEY, DS_PAGE_SLOT_HEADER, DS_PAGE_SLOT_BACK_COLOR}) {
      EXPECT_EQ(model_.PageSlot(doc, page, slot), nullptr) << "page " << page << " slot " << slot << " still held";
    }
  }
}

// A header whose key the model does not take: no reference is added that
// no slot would ever release.
TEST_F(DsComponentTest, KeyTheModelRefusesKeepsItsReferenceCount) {
  Join();
  ds_testing::AnnouncePeerPage(session());
  MC_Reg_Key* doc_key = session()->GetDocKey(3);
  MC_Reg_Key* page_key = session()->GetPageKey(3, 1);
  ASSERT_NE(doc_key, nullptr);
  ASSERT_NE(page_key, nullptr);
  // The counts are taken before the refusal is switched on, so each comparison shows exactly what
  // the header call added or gave back.
  const int doc_refs = doc_key->get_ref_cnt();
  const int page_refs = page_key->get_ref_cnt();
  model_.refuse_key_slots = true;
  const uint8_t header[2] = {1, 2};
  DsReadArchive doc_in(header, 2);
  EXPECT_FALSE(component_->OnDocHeaderUpdate(3, 77, &doc_in.ar, nullptr)) << "the header is not applied";
  EXPECT_EQ(doc_key->get_ref_cnt(), doc_refs) << "a reference for a slot that holds nothing";
  // The refused document header did not count as applied, so the test puts document 3 into the
  // model itself. The page's header then has its document and meets the refused key slot.
  model_.docs = {{3, {}}};
  DsReadArchive page_in(header, 2);
  EXPECT_FALSE(component_->OnPageHeaderInfoUpdate(3, 1, &page_in.ar, nullptr));
  EXPECT_EQ(page_key->get_ref_cnt(), page_refs) << "a reference for a slot that holds nothing";
}

TEST_F(DsComponentTest, RemovedDocumentsCarryTrackOnlyForPeers) {
  Join();
  model_.docs = {{7, {1, 2}}, {8, {}}};
  // Document 7 belongs to user 77 and 8 to the local user 555, so the two removals below differ
  // only in who owns the document.
  model_.owners = {{7, 77}, {8, kUserId}};
  component_->OnRemoveDocPage(7, 2);
  EXPECT_EQ(sink_.removed_page.frame_width, 1002) << "the page's record, read before deletion";
  // The page number counts from zero: page 2 is at place 1 in {1, 2}. The record must be read
  // while the page still exists, as afterwards neither number could be looked up.
  EXPECT_EQ(sink_.removed_page.page_no, 1u);
  // Page 0 stands for the whole document, which is why these calls end in "docchange" lines rather
  // than "2804".
  component_->OnRemoveDocPage(7, 0);
  component_->OnRemoveDocPage(8, 0);
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{"2804 7 2", "docchange 0 7 0", "docchange 0 8 0"}));
  ASSERT_EQ(sink_.tracks.size(), 2u);
  // The track holds the conference id and a 1 for the peer's document. The page removal adds no
  // track, so there are two entries for three lines.
  EXPECT_EQ(sink_.tracks[0], (std::vector<uint32_t>{kConfId, 1}));
  EXPECT_TRUE(sink_.tracks[1].empty());
}

TEST_F(DsComponentTest, PageHeadersAppliedOnceAndCurrentPageFollows) {
  Join();
  ds_testing::AnnouncePeerPage(session());
  const uint8_t header[2] = {1, 2};
  DsReadArchive doc_in(header, 2);
  EXPECT_TRUE(component_->OnDocHeaderUpdate(3, 77, &doc_in.ar, nullptr));
  // The page is named as current before its header has arrived, so it cannot be shown yet. The
  // choice is kept, and the "2805" line follows "2803" as soon as the page is ready.
  component_->SetCurrentDocPage(3, 1, false, false);
  DsReadArchive page_in(header, 2);
  EXPECT_TRUE(component_->OnPageHeaderInfoUpdate(3, 1, &page_in.ar, nullptr));
  EXPECT_TRUE(component_->IsPageReady(3, 1));
  DsReadArchive again(header, 2);
  // The repeated header must answer false and report nothing; the line list below would otherwise
  // hold a second "2803".
  EXPECT_FALSE(component_->OnPageHeaderInfoUpdate(3, 1, &again.ar, nullptr)) << "page already exist";
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{"docchange 1 3 77", "2803 3 1", "2805 3 1"}));
}

TEST_F(DsComponentTest, CurrentPageFromRegistrationNeedsCurrentDocument) {
  Join();
  model_.docs = {{3, {1}}};
  component_->OnCurrentPageUpdate(3, 1, true);
  EXPECT_EQ(component_->CurrentDocId(), 0u) << "ignored: the registry names no current document";
  // With false the update does not come from a registration and is taken at once, without asking
  // the registry for a current document.
  component_->OnCurrentPageUpdate(3, 1, false);
  EXPECT_EQ(component_->CurrentPageId(), 1u);
  component_->OnCurrentDocUpdate(3);
  // The second line ends in 0 because a document update names no page.
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{"2805 3 1", "2805 3 0"}));
}

TEST_F(DsComponentTest, ViewPdusNeedAppliedHeaders) {
  Join();
  CPsViewPDU view;
  view.m_docId = 3;
  view.m_zoomMode = 2;
  view.m_zoomValue = 150;
  component_->OnReceivePDU(&view);
  CPsPageOrgPDU org;
  org.m_docId = 3;
  org.m_pageId = 1;
  org.m_x = 10;
  org.m_y = 20;
  component_->OnReceivePDU(&org);
  CPsFullScreenPDU full;
  component_->OnReceivePDU(&full);
  EXPECT_TRUE(model_.Calls("Set").empty()) << "headers not applied yet";
  (void)model_.SetDocParam(3, DS_DOC_SLOT_HEADER_APPLIED, DsSlotMark());
  (void)model_.SetPageParam(3, 1, DS_PAGE_SLOT_HEADER_APPLIED, DsSlotMark());
  // The PDUs that came too early were dropped, not kept: they have to be received again, and the
  // single line for each shows that the first ones were not replayed.
  component_->OnReceivePDU(&view);
  component_->OnReceivePDU(&org);
  EXPECT_EQ(model_.Calls("SetZoom"), std::vector<std::string>{"SetZoom 3 2 150"});
  EXPECT_EQ(model_.Calls("SetDispOrg"), std::vector<std::string>{"SetDispOrg 3 1 10 20"});
}

TEST_F(DsComponentTest, AnnotationsReceivedAndSent) {
  Join();
  const uint8_t bytes[3] = {1, 2, 3};
  DsReadArchive in(bytes, 3);
  component_->OnAnnotDataReady(3, 1, 12, &in.ar, nullptr);
  EXPECT_EQ(model_.de_slots.size(), 1u);
  // Makes the model refuse the next piece. The count of edit slots then stays at 1, as a slot for
  // annotation 13 would belong to nothing in the model.
  model_.recv_annot = DS_TC_FAILED;
  component_->OnAnnotDataReady(3, 1, 13, &in.ar, nullptr);
  EXPECT_EQ(model_.de_slots.size(), 1u) << "a refused piece stores no edit object";
  // A new local annotation on a registered page gets its edit object.
  model_.docs = {{7, {1}}};
  // Page 0 registers the document itself and has to come before page 1, whose key lies below the
  // document's.
  ASSERT_EQ(session()->CreateWhiteboardPageNetObject(7, 0), 1u);
  ASSERT_EQ(session()->CreateWhiteboardPageNetObject(7, 1), 1u);
  session()->core.clear();
  const uint32_t ids[1] = {5};
  component_->OnNewAnnot(0, 7, 1, ids, 1);
  // The object's name joins the annotation id with the local user number in hex: 1234 is 4 * 256 +
  // 13 * 16 + 2, so 4d2.
  EXPECT_EQ(session()->Names("register_obj"), std::vector<std::string>{"Annot5_4d2"});
  EXPECT_NE(session()->GetAnnotationEdit(7, 1, 5), nullptr);
  component_->OnAnnotsDelete(0, 7, 1, ids, 1);
}

TEST_F(DsComponentTest, ShareTokenComesFromSinkAndGoesBack) {
  // Runs without joining: the token comes from the sink, so neither session nor model is needed. A
  // sink without a token gives null.
  EXPECT_EQ(component_->GetShareToken(), nullptr);
  uint8_t data[4] = {1, 2, 0, 0};
  // The record points to `data` and does not own it, so both locals must live until the token has
  // been read.
  ShareTokenRecord record{42, 4, data};
  sink_.token = &record;
  const DsShareToken* token = component_->GetShareToken();
  ASSERT_NE(token, nullptr);
  EXPECT_EQ(token->param_id, 42u);
  EXPECT_EQ(token->length, 4u);
  component_->OnShareTokenMsg(data, 4);
  EXPECT_EQ(sink_.lines, std::vector<std::string>{"token 4"});
}

// ---- whiteboard operations ----

TEST_F(DsComponentTest, CreateWhiteboardReportsCreatorWithTrack) {
  Join();
  // Set before the document is made, because the report looks up the owner: the 555 in the
  // "docchange" line comes from here.
  model_.owners[7] = kUserId;
  const uint32_t doc = NewWhiteboard(1);
  EXPECT_EQ(doc, 7u);
  EXPECT_EQ(sink_.lines, (std::vector<std::string>{"docchange 1 7 555", "2803 7 1"}));
  // For a created document the track's second value is 0, where the removal of a peer's document
  // has 1.
  EXPECT_EQ(sink_.tracks[0], (std::vector<uint32_t>{kConfId, 0}));
  EXPECT_NE(model_.DocSlot(7, DS_DOC_SLOT_HEADER_APPLIED), nullptr);
  EXPECT_TRUE(component_->IsPageReady(7, 1));
  // The document's key is registered before the page's key below it. Both carry the conference's
  // user number 1234 in decimal, not the 555 reported to the sink.
  EXPECT_EQ(session()->Names("register_key"), (std::vector<std::string>{"/SESS4/Documents/Document_1234_7",
                                                                        "/SESS4/Documents/Document_1234_7/Page1"}));
  // A refused NewDoc: id 0, 440000002, nothing registered or reported.
  model_.next_doc = 0;
  sink_.lines.clear();
  session()->core.clear();
  // Starts at 99 so that the 0 expected below proves the failed call wrote the output.
  uint32_t out = 99;
  EXPECT_EQ(component_->CreateWhiteboard(&out), DS_TC_FAILED);
  EXPECT_EQ(out, 0u);
  EXPECT_TRUE(sink_.lines.empty());
  EXPECT_TRUE(session()->core.empty());
}

TEST_F(DsComponentTest, LeavingTheSessionDropsTheModelsReferences) {
  Join();
  NewWhiteboard(2);
  // Confirms that references are held before leaving; the null checks after UnInitialize would
  // mean nothing otherwise.
  ASSERT_NE(model_.DocSlot(7, DS_DOC_SLOT_PAGE_SIZE), nullptr);
  ASSERT_NE(model_.PageSlot(7, 2, DS_PAGE_SLOT_BACK_COLOR), nullptr);
  // The slots refer to registry objects of the session being left, so they must be emptied and
  // released here, while the documents themselves stay in the model.
  EXPECT_EQ(component_->UnInitialize(), 0u);
  for (int32_t slot : {DS_DOC_SLOT_KEY, DS_DOC_SLOT_HEADER, DS_DOC_SLOT_CURRENT_PAGE, DS_DOC_SLOT_PAGE_SIZE}) {
    EXPECT_EQ(model_.DocSlot(7, slot), nullptr) << "document slot " << slot;
  }
  for (uint32_t page : {1u, 2u}) {
    for (int32_t slot : {DS_PAGE_SLOT_KEY, DS_PAGE_SLOT_HEADER, DS_PAGE_SLOT_BACK_COLOR}) {
      EXPECT_EQ(model_.PageSlot(7, page, slot), nullptr) << "page " << page << " slot " << slot;
    }
  }
  EXPECT_EQ(model_.GetDocCount(), 1u) << "the model keeps its documents";
}

TEST_F(DsComponentTest, CloseDocumentReportsAndSwitches) {
  Join();
  model_.next_doc = 7;
  NewWhiteboard(1);
  model_.next_doc = 8;
  NewWhiteboard(1);
  // The owner is changed after creation, so document 7 now counts as a peer's. When the local user
  // closes it, the report carries no track.
  model_.owners = {{7, 77}};
  sink_.lines.clear();
  session()->core.clear();
  // With true the close is shared: the registry key is deleted and the current document moves on
  // to 8, the one left.
  EXPECT_EQ(component_->CloseDocument(7, true), 0u);
  EXPECT_EQ(sink_.lines.front(), "docchange 0 7 0");
  EXPECT_TRUE(sink_.tracks.back().empty()) << "another user's document carries no track";
  EXPECT_EQ(component_->CurrentDocId(), 8u) << "the remaining document became current";
  EXPECT_FALSE(session()->Names("delete_key").empty());
  const size_t before = model_.calls.size();
  // With false the close stays local: the model is called, but 8 remains the current document id
  // although it is the one being closed.
  EXPECT_EQ(component_->CloseDocument(8, false), 0u);
  EXPECT_EQ(component_->CurrentDocId(), 8u);
  EXPECT_GT(model_.calls.size(), before);
}

TEST_F(DsComponentTest, RemovingShownLastPageMakesNeighbourCurrentFirst) {
  Join();
  const uint32_t doc = NewWhiteboard(3);
  ASSERT_EQ(model_.docs[0].second, (std::vector<uint32_t>{1, 2, 3}));
  (void)model_.SetCurrentPage(doc, 3);
  model_.calls.clear();
  sink_.lines.clear();
  EXPECT_EQ(component_->RemoveWhiteboardPage(doc, 3), 0u);
  // Page 3 is the last of {1, 2, 3} and has no successor, so its predecessor 2 takes over. This
  // has to happen before the deletion, or the current page would name one that no longer exists.
  EXPECT_EQ(component_->CurrentPageId(), 2u) << "the second page became current";
  ASSERT_EQ(model_.Calls("DeletePage"), std::vector<std::string>{"DeletePage 7 3"});
  EXPECT_EQ(sink_.lines, std::vector<std::string>{"2804 7 3"});
  // A page that is not shown changes nothing current.
  EXPECT_EQ(component_->RemoveWhiteboardPage(doc, 1), 0u);
  EXPECT_EQ(component_->CurrentPageId(), 2u);
  // A page without registry key: the model's answer, nothing removed.
  model_.docs[0].second.push_back(40);
  EXPECT_EQ(component_->RemoveWhiteboardPage(doc, 40), 0u);
  EXPECT_EQ(model_.docs[0].second, (std::vector<uint32_t>{2, 40}));
}

TEST_F(DsComponentTest, RecordSurfaceInTwipsAtDeviceDpi) {
  // The device profile is shared by the whole process, so it is saved here and put back before the
  // test ends; other tests would otherwise compute with the phone's resolution.
  const platform::DeviceProfile saved = platform::CurrentDeviceProfile();
  platform::DeviceProfile phone = saved;
  phone.machine = "iPhone9,1";
  platform::SetDeviceProfile(phone);
  EXPECT_EQ(component_->CreateWbRecordSurface(0, 0), DS_TC_FAILED) << "no model yet";
  Join();
  model_.frame = {1281, 721};
  EXPECT_EQ(component_->CreateWbRecordSurface(0, 0), 0u);
  platform::SetDeviceProfile(saved);
  // The numbers match an even frame of 1280 by 720 at 163 dots per inch with 1440 twips to the
  // inch: 1280 * 1440 / 163 = 11307.98, rounded to 11308, and 720 * 1440 / 163 = 6360.7, rounded
  // to 6361. The odd width 1281 would have given 11317.
  EXPECT_EQ(model_.Calls("CreateRecordSurface"), std::vector<std::string>{"CreateRecordSurface 11308 6361"});
}

TEST_F(DsComponentTest, PagePropertyCopiesOnlyWhatFits) {
  uint32_t length = 4;
  EXPECT_EQ(component_->GetPageProperty(7, 1, 5, nullptr, &length), DS_TC_FAILED) << "no model";
  Join();
  const uint8_t value[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  model_.page_props[{7, 1, 5}].assign(value, value + 10);
  uint8_t small[4] = {};
  // `length` is the buffer's size going in and the value's size coming out. Four bytes are too few
  // for ten, so the call fails but reports the 10 the caller has to provide.
  EXPECT_EQ(component_->GetPageProperty(7, 1, 5, small, &length), DS_TC_BUFFER_SMALL);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(component_->GetPageProperty(7, 1, 5, small, nullptr), DS_TC_NULL_OUTPUT);
  length = 16;
  // A null buffer asks for the size alone: the call succeeds and lowers `length` from 16 to 10.
  EXPECT_EQ(component_->GetPageProperty(7, 1, 5, nullptr, &length), 0u);
  EXPECT_EQ(length, 10u);
  uint8_t big[16] = {};
  // Reset because the call before changed it to the value's size; left alone it would no longer
  // describe the 16-byte buffer.
  length = 16;
  EXPECT_EQ(component_->GetPageProperty(7, 1, 5, big, &length), 0u);
  EXPECT_EQ(memcmp(big, value, 10), 0);
  EXPECT_EQ(component_->GetPageProperty(7, 1, 6, big, &length), DS_TC_NO_PROPERTY);
  // Document properties are looked up apart from page properties, so the same three numbers find
  // nothing here.
  EXPECT_EQ(component_->GetDocProperty(7, 1, 5, big, &length), DS_TC_NO_PROPERTY);
}

TEST_F(DsComponentTest, DocInfoAndSyncInfo) {
  Join();
  model_.docs = {{7, {3, 4}}};
  WujDsDocInfo info{};
  EXPECT_EQ(component_->GetDocInfo(7, &info), 0u);
  // Page 3 is first in the model's list {3, 4}; the answer falls back to it because no current
  // page was registered.
  EXPECT_EQ(info.current_page_id, 3u) << "the first page when the registry holds none";
  EXPECT_EQ(component_->GetServerSyncInfo(nullptr), DS_TC_FAILED);
  WujDsSyncInfo sync;
  // Filled with a nonzero pattern, so the zeros checked below prove that the call clears the
  // record even when it fails.
  memset(&sync, 0xAB, sizeof(sync));
  EXPECT_EQ(component_->GetServerSyncInfo(&sync), DS_TC_FAILED) << "no current document in the registry";
  EXPECT_EQ(sync.doc_id, 0u);
  EXPECT_EQ(sync.frame_width, 0);
}

TEST_F(DsComponentTest, HitTestsUseLocalUserNumber) {
  Join();
  EXPECT_EQ(component_->AnnotHitTestRect(7, 1, nullptr, 1, 99, nullptr, nullptr), 0u);
  EXPECT_EQ(component_->AnnotHitTestLine(7, 1, {0, 0}, {1, 1}, 1, 99, nullptr, nullptr), 0u);
  // Both lines hold 1234, the conference's user number, and neither the 99 passed in nor the 555
  // given to SetIds.
  EXPECT_EQ(model_.Calls("HitTest"), (std::vector<std::string>{"HitTestRect 1234", "HitTestLine 1234"}));
}

}  // namespace ds_component_test
