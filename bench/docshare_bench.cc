// Document-share costs. The session: registering a 50-page whiteboard,
// applying 1000 peer annotation edits, and object lookups by name (linear,
// case-insensitive) against the number of objects under a key. The
// component: a 50-page whiteboard made through IComponentDS with the real
// document model, and 1000 peer annotation edits carried from the session
// through the component's handler to the model.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "dataconf/docshare/testing/ds_component_fakes.h"
#include "dataconf/docshare/testing/ds_session_fakes.h"

namespace {

// Holds a session wired directly to a recording component and a fake model, with no real component
// between them. The session is given the addresses of both members, and it is let go in the
// destructor body, which runs before the members are destroyed.
struct Fixture {
  Fixture() {
    conf = new MC_Conference(0, 0);
    conf->set_my_user_No(1234);
    session = new ds_testing::WatchedSession(&component, conf);
    session->update_session_user_No(1234);
    session->register_key_request(4);
    session->AttachModel(&model);
  }
  ~Fixture() {
    model.ReleaseSlots();
    session->ExitSession();
    // The session was built on the conference, so its reference is dropped first and the
    // conference's last.
    session->release_reference();
    conf->release_reference();
  }
  ds_testing::RecordingComponent component;
  ds_testing::FakeModel model;
  MC_Conference* conf;
  ds_testing::WatchedSession* session;
};

void BM_RegisterWhiteboard50Pages(benchmark::State& state) {
  for (auto _ : state) {
    // Built inside the timed loop, so each iteration starts with an empty session and the figure
    // includes fixture setup and teardown.
    Fixture f;
    std::vector<uint32_t> pages;
    for (uint32_t p = 1; p <= 50; ++p) pages.push_back(p);
    f.model.docs = {{7, pages}};
    f.session->CreateWhiteboardPageNetObject(7, 0);
    // With the page 0 call above this makes 51 calls per iteration, for page 0 and then pages 1 to
    // 50 of document 7.
    for (uint32_t p = 1; p <= 50; ++p) f.session->CreateWhiteboardPageNetObject(7, p);
    benchmark::DoNotOptimize(f.session->core.size());
  }
}
BENCHMARK(BM_RegisterWhiteboard50Pages);

void BM_Apply1000PeerAnnotationEdits(benchmark::State& state) {
  Fixture f;
  IMCC_Key_Indication key = {};
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4/Documents/Document_77_3");
  key.key_id = 30;
  f.session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &key);
  // The same struct is reused for the page key. The document key is announced first as id 30, then
  // the page beneath it as id 31, the id the object indication below names.
  snprintf(key.key_name, sizeof(key.key_name), "/SESS4/Documents/Document_77_3/Page1");
  key.key_id = 31;
  f.session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &key);
  MC_Reg_Obj_Record record;
  record.type = MC_REG_TYPE_EDIT;
  snprintf(record.name, sizeof(record.name), "Annot1_4d");
  record.obj_id = 0x001F0001;
  MC_Reg_Obj_Record* records[1] = {&record};
  IMCC_Obj_Indication ind = {};
  ind.key_id = 31;
  ind.number_of_objects = 1;
  ind.objects = records;
  f.session->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
  std::vector<uint8_t> stroke(400, 7);
  IMCC_Edit_Update edit = {};
  // Must equal the obj_id announced above, since the update carries no key or name to find its
  // object by.
  edit.edit_id = 0x001F0001;
  // Points into stroke without owning it, so the vector has to outlive the loop.
  edit.edit_data = stroke.data();
  edit.edit_data_length = static_cast<uint32_t>(stroke.size());
  for (auto _ : state) {
    // Drops the previous batch's records, so the log does not grow with the iteration count.
    f.component.calls.clear();
    for (int i = 0; i < 1000; ++i) f.session->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &edit);
    benchmark::DoNotOptimize(f.component.calls.size());
  }
}
BENCHMARK(BM_Apply1000PeerAnnotationEdits);

void BM_ObjectLookupByName(benchmark::State& state) {
  Fixture f;
  f.session->CreateRootKey();
  MC_Reg_Key* key = f.session->DocumentsKey();
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof(name), "Annot%d_4d2", i);
    CDs_Reg_Edit* edit = f.session->CreateEditObj(key, name, 0);
    // Gives up the reference CreateEditObj handed to the caller; a null result leaves nothing to
    // release.
    if (edit != nullptr) edit->release_reference();
  }
  char last[32];
  // Spells the last created name in capitals, so only a case-insensitive compare can match: with a
  // count of 10, ANNOT9_4D2 has to find Annot9_4d2.
  snprintf(last, sizeof(last), "ANNOT%d_4D2", count - 1);
  for (auto _ : state) benchmark::DoNotOptimize(key->get_object(last));
}
BENCHMARK(BM_ObjectLookupByName)->Arg(10)->Arg(100)->Arg(1000);

// The component with the real model and a session whose requests are
// recorded.
class BenchComponent : public CDsComponent {
 public:
  BenchComponent() : CDsComponent(nullptr) {}
  // Borrowed pointer, null until MakeSession runs; the benchmark reads it before UnInitialize.
  ds_testing::WatchedSession* session = nullptr;

 protected:
  // Prepares the session as Fixture does, with the same user number, 1234, that the benchmark sets
  // on the conference.
  CDsSession* MakeSession(MC_Conference* conference) override {
    session = new ds_testing::WatchedSession(this, conference);
    session->update_session_user_No(1234);
    session->register_key_request(4);
    return session;
  }
};

// Everything from creating the conference to releasing it is timed, so the figure covers joining
// and teardown as well as the 50 pages.
void BM_ComponentWhiteboard50Pages(benchmark::State& state) {
  for (auto _ : state) {
    MC_Conference* conf = new MC_Conference(0, 0);
    conf->set_my_user_No(1234);
    BenchComponent* component = new BenchComponent();
    (void)component->Initialize(nullptr);
    component->AttachSessionInfo(conf, 4, 0, 0, nullptr);
    component->OnSessionJoin();
    uint32_t doc = 0;
    (void)component->CreateWhiteboard(&doc);
    for (int p = 0; p < 50; ++p) {
      uint32_t page = 0;
      (void)component->CreateWhiteboardPage(doc, &page, 1280, 720);
    }
    benchmark::DoNotOptimize(component->session->core.size());
    (void)component->UnInitialize();
    component->Release();
    conf->release_reference();
  }
}
BENCHMARK(BM_ComponentWhiteboard50Pages)->Unit(benchmark::kMillisecond);

void BM_ComponentApply1000PeerAnnotationEdits(benchmark::State& state) {
  // Declared before the component that receives its address and released after it, so the model
  // outlives its user. All setup stays outside the timed loop.
  ds_testing::FakeComponentModel model;
  model.docs = {{3, {1}}};
  MC_Conference* conf = new MC_Conference(0, 0);
  conf->set_my_user_No(1234);
  ds_testing::TestDsComponent* component = new ds_testing::TestDsComponent(&model);
  (void)component->Initialize(nullptr);
  component->AttachAndJoin(conf);
  CDsSession* session = component->Session();
  ds_testing::AnnouncePeerPage(session);
  ds_testing::AnnounceObject(session, 31, MC_REG_TYPE_EDIT, "Annot1_4d", 0x001F0001);
  const std::vector<uint8_t> stroke(400, 7);
  for (auto _ : state) {
    model.calls.clear();
    for (int i = 0; i < 1000; ++i) {
      // Addresses the object by the id announced above; a different id would not refer to that
      // annotation.
      ds_testing::UpdateEdit(session, 0x001F0001, stroke.data(), static_cast<uint32_t>(stroke.size()));
    }
    benchmark::DoNotOptimize(model.calls.size());
  }
  (void)component->UnInitialize();
  component->Release();
  model.ReleaseSlots();
  conf->release_reference();
}
BENCHMARK(BM_ComponentApply1000PeerAnnotationEdits);

}  // namespace
