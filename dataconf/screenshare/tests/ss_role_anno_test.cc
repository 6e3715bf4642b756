// The role's annotation operations: the share-running gate, the raising of
// the layer's codes, the creation steps, the hit test, the answers to the
// layer's callbacks and the annotation root key.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "dataconf/screenshare/ss_result_codes.h"
#include "dataconf/screenshare/testing/ss_anno_fixture.h"
#include "dataconf/screenshare/testing/ss_fake_role.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"

namespace ss_role_anno_test {

using ss_testing::CountingAnnotation;
using ss_testing::CountingFormat;
using ss_testing::FakeRole;
using ss_testing::RecordingNetwork;

constexpr uint64_t kUser = 4242;

struct Sink {
  uint32_t category;
  uint64_t event, sub, value;
  void* data;
  uint64_t length;
};
std::mutex g_sink_lock;
std::vector<Sink> g_sink;

uint32_t SinkCallback(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                      uint64_t length) {
  std::lock_guard<std::mutex> hold(g_sink_lock);
  g_sink.push_back({category, event, sub, value, data, length});
  return 9;
}

// A role whose layer sits over a counting model.
class AnnoRole : public FakeRole {
 public:
  AnnoRole() {
    delete m_pAnno;
    m_pAnno = new CountingAnnotation(this);
  }
  CountingFormat* Model() const { return static_cast<CountingAnnotation*>(m_pAnno)->Model(); }
  void DropLayer() {
    delete m_pAnno;
    m_pAnno = nullptr;
  }
};

class SsRoleAnnoTest : public ss_testing::AnnoLayerTest {
 protected:
  void SetUp() override {
    AnnoLayerTest::SetUp();
    {
      std::lock_guard<std::mutex> hold(g_sink_lock);
      g_sink.clear();
    }
    role_ = new AnnoRole();
    ASSERT_EQ(state_.AddUser(kUser), SS_OK);
    ASSERT_EQ(role_->Init(&SinkCallback, 1, &network_, &state_, 1, kUser), SS_OK);
    role_->SetUserNo(kUser);
  }
  void TearDown() override {
    delete role_;
    role_ = nullptr;
    AnnoLayerTest::TearDown();
  }
  RecordingNetwork network_;
  CSsState state_;
  AnnoRole* role_ = nullptr;
};

TEST_F(SsRoleAnnoTest, GatedOperationsWaitForTheShareAndRaiseTheLayersCodes) {
  CountingFormat* model = role_->Model();
  uint32_t id = 0;
  EXPECT_EQ(role_->AnnotTextCreate(nullptr, &id), SS_ERR_INVALIDSTATE) << "major state 0";
  EXPECT_EQ(model->text_creates.load(), 0u) << "the layer is not reached";

  ASSERT_EQ(role_->SetMajorState(1), SS_OK);
  struct Case {
    uint32_t layer, role;
  } cases[] = {{1101, 1251}, {1150, 1300}, {1200, 1350},
               {1100, 1100}, {1201, 1201}, {440000002, 440000002}};
  for (const Case& c : cases) {
    model->text_result = c.layer;
    EXPECT_EQ(role_->AnnotTextCreate(nullptr, &id), c.role) << "layer " << c.layer;
    EXPECT_EQ(role_->SetAnnoNameDisplayCtrl(true), c.layer) << "raw: " << c.layer;
  }
  EXPECT_EQ(model->text_creates.load(), 6u);

  role_->SetUserNo(kUser + 1);
  EXPECT_EQ(role_->AnnotTextCreate(nullptr, &id), SS_ERR_INVALIDSTATE) << "an unknown role user";
}

TEST_F(SsRoleAnnoTest, PensAndBrushesAreNotGated) {
  SsAnnoPen pen{0, 1, 0, 3};
  const uint32_t before = role_->Model()->pens.load();
  role_->SetPen(SS_ANNO_PEN_DRAW, &pen, nullptr);
  EXPECT_EQ(role_->Model()->pens.load(), before + 1) << "reaches the layer with the share stopped";
  EXPECT_EQ(role_->GetAnnotation()->GetPen(SS_ANNO_PEN_DRAW).widthLevel, 3);
}

TEST_F(SsRoleAnnoTest, CreationDoneReportsAMissingAnnotation) {
  uint32_t id = 99;
  EXPECT_EQ(role_->CreateAnnotDone(0, &id), SS_ERR_INVALIDSTATE) << "share not running";
  ASSERT_EQ(role_->SetMajorState(1), SS_OK);
  EXPECT_EQ(role_->CreateAnnotDone(0, nullptr), SS_ERR_INVALIDSTATE) << "no place for the id";
  // The model makes no annotation here: not cancelled is a failure,
  // cancelled is not.
  EXPECT_EQ(role_->CreateAnnotDone(0, &id), 1250u);
  EXPECT_EQ(id, 0u);
  id = 99;
  EXPECT_EQ(role_->CreateAnnotDone(1, &id), SS_OK);
  EXPECT_EQ(id, 0u);
  role_->Model()->done_id = 31;
  EXPECT_EQ(role_->CreateAnnotDone(0, &id), SS_OK);
  EXPECT_EQ(id, 31u);
  EXPECT_EQ(role_->GetAnnotation()->GetAnnoType(), 0u) << "the creation is over";
}

TEST_F(SsRoleAnnoTest, HitTestAnswersZeroAndItsHitWithoutALayer) {
  int32_t code = 5;
  uint16_t type = 6;
  uint32_t hit = 7;
  EXPECT_EQ(role_->HitTest({1, 1}, 0, 0, code, type, hit), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(hit, 0u);
  ASSERT_EQ(role_->SetMajorState(1), SS_OK);
  hit = 7;
  EXPECT_EQ(role_->HitTest({1, 1}, 0, 0, code, type, hit), SS_OK);
  int32_t direct_code = 5;
  uint16_t direct_type = 6;
  EXPECT_EQ(hit, role_->GetAnnotation()->HitTest({1, 1}, 0, 0, &direct_code, &direct_type))
      << "the layer's answer";
  EXPECT_EQ(code, direct_code);
  EXPECT_EQ(role_->HitTestRect(nullptr, 0, 0, nullptr, nullptr), SS_ERR_NULL_ARG);
  EXPECT_EQ(role_->HitTestRectByUserNo(nullptr, 0, 0, nullptr, nullptr), SS_ERR_NULL_ARG);

  role_->DropLayer();
  hit = 7;
  EXPECT_EQ(role_->HitTest({1, 1}, 0, 0, code, type, hit), SS_OK);
  EXPECT_EQ(hit, 0u);
  uint32_t id = 0;
  EXPECT_EQ(role_->AnnotTextCreate(nullptr, &id), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(role_->DeleteAllAnoots(), SS_ERR_INVALIDSTATE);
  EXPECT_EQ(role_->HandleAnnoUpdate("Annot1_1", nullptr, 0, 0), SS_OK);
  EXPECT_EQ(role_->CreatAnnoRootKey(kUser), SS_ERR_NULL_ARG);
}

TEST_F(SsRoleAnnoTest, TheLayersCallbacksReachDispatcherAndApplication) {
  EXPECT_EQ(role_->CreateAnnotEdit(kUser, 1, 2), nullptr) << "the session hands out nothing here";
  role_->SendEditData(kUser, 1, 2, reinterpret_cast<const uint8_t*>("abcd"), 4, 0,
                      SS_ANNO_EDIT_END_ALL);
  EXPECT_EQ(network_.edit_data_calls, 1u);

  SsAnnoNameRecord record{};
  int first = 0;
  EXPECT_EQ(role_->OnAnnoGetUserName(&first, nullptr), 9u);
  EXPECT_EQ(role_->OnAnnoAddAnnotNameDisPlay(&record), 9u);
  std::vector<Sink> sink;
  {
    std::lock_guard<std::mutex> hold(g_sink_lock);
    sink = g_sink;
  }
  ASSERT_GE(sink.size(), 2u);
  const Sink& name = sink[sink.size() - 2];
  EXPECT_EQ(name.category, 30u);
  EXPECT_EQ(name.event, 3u);
  EXPECT_EQ(name.value, reinterpret_cast<uintptr_t>(&first));
  const Sink& label = sink.back();
  EXPECT_EQ(label.event, 5u);
  EXPECT_EQ(label.length, 288u);
  EXPECT_EQ(label.data, &record);

  // The root key carries the layer's document id, whatever the session says.
  network_.result = 1202;
  EXPECT_EQ(role_->CreatAnnoRootKey(kUser), SS_OK);
  ASSERT_EQ(network_.root_keys.size(), 1u);
  EXPECT_EQ(network_.root_keys[0].doc_id, role_->GetAnnoDocId());
  EXPECT_NE(role_->GetAnnoDocId(), 0u);
}

TEST_F(SsRoleAnnoTest, TheDrawnLayerWakesTheRolesDrawingLoop) {
  role_->ClearAnnoChanged();
  role_->ResetAnnoUpdateEvent();
  static_cast<CSsAnnoCB*>(role_)->OnAnnoSurfaceUpdate();
  EXPECT_EQ(role_->IsAnnoChanged(), 1u);
  EXPECT_EQ(role_->WaitForAnnoUpdateEvent(0), 1u);
}

}  // namespace ss_role_anno_test
