// A stroke drawn on the sharer's annotation layer reaches a viewer's layer
// through the roles, their dispatchers, two screen-share sessions and the
// real multipoint core (the linked pair of ss_linked_sessions.h, the test
// playing the registry server): the edit object is registered, its data
// waits for the server's announcement, and the viewer's model draws the
// stroke on its own page under its own document id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/testing/ss_fake_role.h"
#include "dataconf/screenshare/testing/ss_linked_sessions.h"

namespace ss_annotation_end_to_end_test {

using ss_testing::FakeRole;

// The component's routing of annotation events to the sharing user's role.
class RoleRouting : public CSsSessionComponent {
 public:
  explicit RoleRouting(CSsRole* role) : role_(role) {}
  uint32_t SH_UpdateDocId(uint64_t, uint32_t) override { return 0; }
  uint32_t OnHandleSessionData(uint64_t, uint32_t, const uint8_t*, uint32_t, uint32_t,
                               uint8_t) override {
    return 0;
  }
  uint32_t HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t id, const void* archive,
                         uint32_t laser) override {
    return role_->HandleAnnoAdd(sharer, edit, id, archive, laser);
  }
  uint32_t HandleAnnoUpdate(uint64_t, const char* name, const uint8_t* data, uint32_t length,
                            uint32_t reload, uint32_t) override {
    return role_->HandleAnnoUpdate(name, data, length, reload);
  }
  uint32_t HandleAnnoDelete(uint64_t, uint32_t id, uint32_t laser) override {
    return role_->HandleAnnoDelete(id, laser);
  }

 private:
  CSsRole* role_;
};

uint32_t QuietCallback(uint32_t, uint64_t, uint64_t, uint64_t, void*, uint64_t) { return 0; }

uint32_t PageAnnots(CSsAnnotation* layer) {
  CDsFormat* model = static_cast<CDsFormat*>(layer->GetFormat());
  CDsDoc* doc = model->FindDoc(layer->GetDocId());
  CDsPage* page = doc != nullptr ? doc->GetPageById(layer->GetPageId()) : nullptr;
  return page != nullptr ? page->m_AnnotDets.GetDeCount() : 0;
}

class SsAnnoEndToEnd : public ss_testing::SsLinkedSessionsTest {
 protected:
  void SetUp() override {
    SsLinkedSessionsTest::SetUp();
    ASSERT_EQ(state_a_.AddUser(kUserA), SS_OK);
    ASSERT_EQ(state_b_.AddUser(kUserA), SS_OK);
    ASSERT_EQ(sharer_.Init(&QuietCallback, 1, session_a_, &state_a_, 1, kUserA), SS_OK);
    sharer_.SetUserNo(kUserA);
    ASSERT_EQ(viewer_.Init(&QuietCallback, 2, session_b_, &state_b_, 0, kUserB), SS_OK);
    viewer_.SetUserNo(kUserA);  // a viewer's role user is the sharing user
    component_a_.forward = &route_a_;
    component_b_.forward = &route_b_;
    picture_.assign(640 * 360 * 4, 0xFF);
  }
  void TearDown() override {
    component_a_.forward = nullptr;
    component_b_.forward = nullptr;
    SsLinkedSessionsTest::TearDown();
  }
  void Begin(CSsAnnotation* layer, uint32_t sharer) {
    SsFrameSlot slot{};
    slot.dwWidth = 640;
    slot.dwHeight = 360;
    slot.dwBitCount = 32;
    slot.dwLineSize = 640 * 4;
    slot.dwSize = static_cast<uint32_t>(picture_.size());
    slot.pBuffer = picture_.data();
    DsSize render{640, 360};
    layer->BeginAnno(&slot, 0, {1280, 720}, &render, sharer, nullptr, 0, false, 0, 0, nullptr,
                     nullptr, nullptr);
  }

  CSsState state_a_;
  CSsState state_b_;
  FakeRole sharer_;
  FakeRole viewer_;
  RoleRouting route_a_{&sharer_};
  RoleRouting route_b_{&viewer_};
  std::vector<uint8_t> picture_;
};

TEST_F(SsAnnoEndToEnd, AStrokeOfTheSharerIsDrawnOnTheViewersPage) {
  CSsAnnotation* a = sharer_.GetAnnotation();
  CSsAnnotation* b = viewer_.GetAnnotation();
  Begin(a, 1);
  Begin(b, 0);
  b->GetFormat()->NewDoc(0, false, true);  // the viewer's ids need not match

  // The sharer's annotation document gets its registry key.
  ASSERT_EQ(sharer_.CreatAnnoRootKey(kUserA), SS_OK);
  ASSERT_EQ(session_a_->registered_keys.size(), 1u);
  const std::string key = session_a_->registered_keys[0];
  ServeKey(key, 40);
  ASSERT_TRUE(host_.Pump([&] { return session_b_->HasRootKey(kUserA); }));
  session_b_->AddAnnoUser(kUserA);

  // A stroke made in the sharer's model, reported as the model does.
  CDsFormat* model = static_cast<CDsFormat*>(a->GetFormat());
  CDsPage* page = model->FindDoc(a->GetDocId())->GetPageById(a->GetPageId());
  CDsAnnotDrawing* stroke = new CDsAnnotDrawing(page->m_pDoc, page);
  stroke->Create(1, {100, 100, 100, 100}, nullptr, nullptr);
  for (int i = 1; i < 40; ++i) stroke->CreateAnnotMouseMove({100 + i * 50, 100 + i * 20}, 0);
  stroke->CreateDone(false, 0);
  page->AddAnnot(stroke, false);
  const uint32_t ids[] = {stroke->GetDeID()};
  a->OnNewAnnot(kUserA, a->GetDocId(), a->GetPageId(), ids, 1);
  ASSERT_EQ(session_a_->registered_objects.size(), 1u);
  const std::string name = session_a_->registered_objects[0];
  EXPECT_EQ(name, CSsSession::AnnotEditName(ids[0], kUserA));
  EXPECT_EQ(component_b_.Count("update"), 0u)
      << "nothing is sent before the registration is announced";

  // The server announces the object, to the viewer first as a server's
  // relay would: then the sharer's layer sends the stroke.
  AnnounceObjectToB(key, 40, name, (40u << 16) | 1u);
  ASSERT_TRUE(host_.Pump([&] { return session_b_->GetAnnoList(kUserA).size() == 1; }));
  ConfirmObjectToA(key, 40, name, (40u << 16) | 1u);
  ASSERT_EQ(component_a_.Count("add"), 1u);
  ASSERT_TRUE(host_.Pump([&] { return component_b_.Count("update") >= 1; }));
  EXPECT_EQ(component_b_.Calls().back().name, name);
  EXPECT_EQ(PageAnnots(b), 1u) << "the viewer's model holds the stroke";
  EXPECT_NE(b->GetDocId(), a->GetDocId());

  // A change of the stroke follows as an update of the same object.
  a->OnAnnotsEdit(kUserA, a->GetDocId(), a->GetPageId(), ids, 1, 0);
  ASSERT_TRUE(host_.Pump([&] { return component_b_.Count("update") >= 2; }));
  EXPECT_EQ(PageAnnots(b), 1u) << "updated in place, not added again";
}

}  // namespace ss_annotation_end_to_end_test
