// The session's callbacks delivered from a thread other than its own while
// its own thread drives it: every callback is handled on the session's
// thread (checked here and by ThreadSanitizer in its build).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dataconf/docshare/testing/ds_session_fakes.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_server_engine.h"

namespace ds_session_threads_test {

// A component that counts the calls it gets off its home thread.
class HomeComponent : public ds_testing::RecordingComponent {
 public:
  // Each counter is raised only after the base class has recorded the call, so a counted call has
  // also been recorded.
  void OnCurrentPageUpdate(uint32_t doc_id, uint32_t page_id, bool bReg) override {
    if (std::this_thread::get_id() != home) foreign.fetch_add(1);
    ds_testing::RecordingComponent::OnCurrentPageUpdate(doc_id, page_id, bReg);
    updates.fetch_add(1);
  }
  void OnAnnotDataReady(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* ar,
                        MC_Reg_Object* object) override {
    if (std::this_thread::get_id() != home) foreign.fetch_add(1);
    ds_testing::RecordingComponent::OnAnnotDataReady(doc_id, page_id, annot_id, ar, object);
    edits.fetch_add(1);
  }
  // Set when the component is constructed, so the constructing thread counts as home. The test
  // builds it in its own body, which makes the test thread home.
  std::thread::id home = std::this_thread::get_id();
  // Atomic because a callback that did arrive on the wrong thread would raise these counters while
  // the test thread reads them.
  std::atomic<int> foreign{0};
  std::atomic<int> updates{0};
  std::atomic<int> edits{0};
};

TEST(DsSessionThreadsTest, ForeignThreadIndicationsRunOnSessionThread) {
  MC_Attached_Server_Engine engine("DS_SESSION_HOME");
  engine.set_timeout(1, 0);
  MC_Server_Engine* previous = mc_registry_engine();
  // Installed before the conference and session are built. The engine is a local of this test, so
  // the previous one is put back at the end and the registry does not keep a pointer to a
  // destroyed object.
  mc_set_registry_engine(&engine);
  HomeComponent component;
  ds_testing::FakeModel model;
  model.docs = {{7, {1, 2, 3, 4, 5, 6, 7, 8}}};
  MC_Conference* conf = new MC_Conference(0, 0);
  ds_testing::WatchedSession* session = new ds_testing::WatchedSession(&component, conf);
  session->update_session_user_No(1234);
  session->register_key_request(4);
  session->AttachModel(&model);

  // A peer's document with one page and an annotation edit object.
  IMCC_Key_Indication key = {};
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4/Documents/Document_77_3");
  key.key_id = 30;
  session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &key);
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4/Documents/Document_77_3/Page1");
  key.key_id = 31;
  session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &key);
  // CurrentPage is announced under the document's key 30 and the edit object under the page's key
  // 31. The upper half of each object id repeats its key: 0x001E is 30 and 0x001F is 31.
  MC_Reg_Obj_Record records[2];
  records[0].type = MC_REG_TYPE_PARAMETER;
  snprintf(records[0].name, sizeof(records[0].name), "CurrentPage");
  records[0].obj_id = 0x001E0001;
  records[1].type = MC_REG_TYPE_EDIT;
  snprintf(records[1].name, sizeof(records[1].name), "Annot1_4d");
  records[1].obj_id = 0x001F0001;
  MC_Reg_Obj_Record* first[1] = {&records[0]};
  MC_Reg_Obj_Record* second[1] = {&records[1]};
  IMCC_Obj_Indication ind = {};
  ind.number_of_objects = 1;
  ind.key_id = 30;
  ind.objects = first;
  session->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  ind.key_id = 31;
  ind.objects = second;
  session->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);

  constexpr int kRounds = 200;
  std::atomic<bool> done{false};
  // Captures by reference, so the session and the flag must outlive this thread; the join below
  // ensures that. The objects it updates were announced before it starts.
  std::thread rqmx([&] {
    const char* key_name = "/SESS4/Documents/Document_77_3";
    for (int i = 0; i < kRounds; ++i) {
      // This array and the stroke below live for one round only, so work handled later on the home
      // thread cannot lean on them. With 200 rounds the counter fits in one byte.
      uint8_t value[4] = {static_cast<uint8_t>(i), 0, 0, 0};
      IMCC_Parameter_Update update = {};
      update.key_name = reinterpret_cast<const uint8_t*>(key_name);
      update.key_name_length = static_cast<uint16_t>(strlen(key_name));
      update.obj_name = reinterpret_cast<const uint8_t*>("CurrentPage");
      update.obj_name_length = 11;
      update.data = value;
      update.data_length = 4;
      session->handle_msg(IMCC_CB_PARAMETER_UPDATE_INDICATION, &update);
      const uint8_t stroke[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      IMCC_Edit_Update edit = {};
      edit.edit_id = 0x001F0001;
      edit.edit_data = stroke;
      edit.edit_data_length = 8;
      session->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &edit);
    }
    // Set after the last message has been handed over, so once it reads true no further posts can
    // come from this thread.
    done.store(true);
  });
  // Meanwhile this thread shares a whiteboard through the same session and
  // beats the engine the callbacks are posted to.
  ASSERT_EQ(session->CreateWhiteboardPageNetObject(7, 0), 1u);
  uint32_t page = 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The flag is read before the pending count. In the other order a post could slip in between,
  // and a count of zero would not be final. The deadline keeps a lost callback from hanging the
  // test.
  while ((!done.load() || session->PostedPending() != 0) && std::chrono::steady_clock::now() < deadline) {
    // Pages 1 to 8 are the ones the fake model holds for document 7.
    if (page <= 8) (void)session->CreateWhiteboardPageNetObject(7, page++);
    engine.heartbeat();
  }
  rqmx.join();
  while (session->PostedPending() != 0 && std::chrono::steady_clock::now() < deadline) engine.heartbeat();
  // Equality demands one callback per message sent: none dropped, merged or delivered twice.
  EXPECT_EQ(component.updates.load(), kRounds);
  EXPECT_EQ(component.edits.load(), kRounds);
  EXPECT_EQ(component.foreign.load(), 0) << "a callback ran off the session's thread";

  // The session was built on the conference, so it exits and drops its reference before the
  // conference's is released.
  model.ReleaseSlots();
  session->ExitSession();
  session->release_reference();
  conf->release_reference();
  mc_set_registry_engine(previous);
}

}  // namespace ds_session_threads_test
