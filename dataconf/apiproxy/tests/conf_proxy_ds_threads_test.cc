// The document-share component driven through the conference proxy from
// the application's thread while its session's indications arrive on
// another thread, as the core's provider thread delivers them: every
// indication reaches the component on the proxy's "MAIN" thread, which
// also serves the proxy's calls (checked here, and for data races by
// ThreadSanitizer in its build).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "dataconf/apiproxy/testing/fake_conf_logic.h"
#include "dataconf/apiproxy/testing/proxy_main_thread.h"
#include "dataconf/docshare/testing/ds_component_fakes.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "support/testing/wait_until.h"

namespace conf_proxy_ds_threads_test {

// The component, counting the session reports it gets off "MAIN".
class CountingComponent : public ds_testing::TestDsComponent {
 public:
  explicit CountingComponent(ds_testing::FakeComponentModel* model) : TestDsComponent(model) {}
  void OnCurrentPageUpdate(uint32_t doc_id, uint32_t page_id, bool bReg) override {
    Note();
    TestDsComponent::OnCurrentPageUpdate(doc_id, page_id, bReg);
    updates.fetch_add(1);
  }
  void OnAnnotDataReady(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* ar,
                        MC_Reg_Object* object) override {
    Note();
    TestDsComponent::OnAnnotDataReady(doc_id, page_id, annot_id, ar, object);
    edits.fetch_add(1);
  }
  void Note() {
    if (std::this_thread::get_id() != main_thread.load()) foreign.fetch_add(1);
  }
  std::atomic<std::thread::id> main_thread{};
  std::atomic<int> foreign{0};
  std::atomic<int> updates{0};
  std::atomic<int> edits{0};
};

TEST(ConfProxyDsThreads, IndicationsFromAnotherThreadWhileTheProxyDrivesTheComponent) {
  MC_Attached_Server_Engine engine("DS_PROXY_MAIN");
  engine.set_timeout(1, 0);
  MC_Server_Engine* previous = mc_registry_engine();
  mc_set_registry_engine(&engine);
  ds_testing::FakeComponentModel model;
  model.docs = {{3, {1}}};
  CountingComponent* component = new CountingComponent(&model);
  ds_testing::RecordingDsSink unused_sink;
  MC_Conference* conf = new MC_Conference(0, 0);
  conf->set_my_user_No(1234);
  dc_testing::FakeLogicScript script;
  {
    dc_testing::ProxyMainThread main(1001, [&](CConfProxy& proxy) {
      component->main_thread.store(std::this_thread::get_id());
      ASSERT_EQ(component->Initialize(nullptr), 0u);
      script.components[IID_COMPONENT_WB] = static_cast<IComponentDS*>(component);
      WujConfInfo info;
      std::memset(&info, 0, sizeof(info));
      info.conf_id = 77;
      proxy.InitConfProxy(nullptr, &info, 0);
      proxy.LoadComponents(COM_FLAG_WB);
      ConfSessionRecord session;
      std::memset(&session, 0, sizeof(session));
      session.channel_id = 4;
      proxy.Conf_Init_Session(&session);
      // The session is made and joined on "MAIN", its home thread.
      component->AttachAndJoin(conf);
    });
    main.SetIdle([&engine] { engine.heartbeat(); });
    CDsSession* session = component->Session();
    ASSERT_NE(session, nullptr);
    // A peer's document 3 with page 1: its current page and an annotation.
    ds_testing::AnnouncePeerPage(session);
    ds_testing::AnnounceObject(session, 30, MC_REG_TYPE_PARAMETER, "CurrentPage", 0x001E0001);
    ds_testing::AnnounceObject(session, 31, MC_REG_TYPE_EDIT, "Annot1_4d", 0x001F0001);

    constexpr int kRounds = 200;
    std::thread rqmx([&] {
      const uint8_t value[4] = {1, 0, 0, 0};
      const uint8_t stroke[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      for (int i = 0; i < kRounds; ++i) {
        ds_testing::UpdateParameter(session, ds_testing::kPeerDocKey, "CurrentPage", value, sizeof(value));
        ds_testing::UpdateEdit(session, 0x001F0001, stroke, sizeof(stroke));
      }
    });
    // Meanwhile the application shares a whiteboard through the proxy.
    uint32_t doc = 0;
    EXPECT_EQ(main.proxy().wb_new_doc(&doc), 0u);
    for (int i = 0; i < 8; ++i) {
      uint32_t page = 0;
      EXPECT_EQ(main.proxy().wb_new_page(doc, 800, 600, &page), 0u);
      EXPECT_EQ(main.proxy().wb_set_current_page(doc, page, true), 0u);
      EXPECT_EQ(main.proxy().wb_set_current_page(3, 1, false), DS_TC_PAGE_DATA_MISSING);
    }
    rqmx.join();
    EXPECT_TRUE(rtc_testing::WaitUntil([&] { return session->PostedPending() == 0; }))
        << "posted indications were handled";
    EXPECT_EQ(component->updates.load(), kRounds);
    EXPECT_EQ(component->edits.load(), kRounds);
    EXPECT_EQ(component->foreign.load(), 0) << "an indication reached the component off \"MAIN\"";
    main.SetIdle(nullptr);
    main.Run([&](CConfProxy&) {
      component->UnInitialize();
      model.ReleaseSlots();
    });
  }
  component->Release();
  conf->release_reference();
  mc_set_registry_engine(previous);
}

}  // namespace conf_proxy_ds_threads_test
