// Two participants' document-share components, each with a real document
// model, share a whiteboard through a registry that behaves like the
// conference server: a registration is confirmed to its owner and
// announced to everybody, parameter and edit updates reach the others,
// deletions everybody. A whiteboard made at A must appear at B page by
// page, show the same pictures there, and a page B turns with sync must
// become A's current page; a stroke drawn through A's component must reach
// B's model, and its deletion must remove it there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/testing/ds_component_fakes.h"
#include "dataconf/docshare/testing/ds_pair_registry.h"
#include "dataconf/mcs/mc_conference.h"

namespace ds_component_pair_test {

using ds_testing::PairRegistry;
using ds_testing::Participant;

class DsComponentPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      confs_[i] = new MC_Conference(0, 0);
      confs_[i]->set_my_user_No(1001 + i);
      parts_[i] = new Participant(&registry_, 1001 + i);
      ASSERT_EQ(parts_[i]->Initialize(nullptr), 0u);
      parts_[i]->RegSink(&sinks_[i]);
      parts_[i]->AttachSessionInfo(confs_[i], 4, 0, 0, nullptr);
      parts_[i]->OnSessionJoin();
      ASSERT_NE(parts_[i]->Model(), nullptr);
      EXPECT_EQ(parts_[i]->SetDispSize(AnnotSize{320, 240}, true), 0u);
    }
    registry_.Pump();
  }
  void TearDown() override {
    registry_.Pump();
    registry_.sessions.clear();
    for (int i = 0; i < 2; ++i) (void)parts_[i]->UnInitialize();
    registry_.Drop();
    for (int i = 0; i < 2; ++i) {
      parts_[i]->Release();
      confs_[i]->release_reference();
    }
  }
  // The shown page's surface (a BMP file) after showing (doc, page)
  // locally.
  std::vector<uint8_t> Picture(int who, uint32_t doc, uint32_t page) {
    EXPECT_EQ(parts_[who]->SetCurrentPage(doc, page, false), 0u) << "participant " << who;
    parts_[who]->FlushCurrentPage();
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* bits = static_cast<const uint8_t*>(parts_[who]->GetSurfaceBmp(&width, &height));
    if (bits == nullptr || width <= 0 || height <= 0 || bits[0] != 'B' || bits[1] != 'M') return {};
    uint32_t file_size = 0;
    memcpy(&file_size, bits + 2, sizeof(file_size));
    return std::vector<uint8_t>(bits, bits + file_size);
  }

  PairRegistry registry_;
  MC_Conference* confs_[2] = {};
  Participant* parts_[2] = {};
  ds_testing::RecordingDsSink sinks_[2];
};

TEST_F(DsComponentPairTest, WhiteboardAppearsPageByPageAndPageTurnsFollow) {
  Participant& a = *parts_[0];
  Participant& b = *parts_[1];
  uint32_t doc = 0;
  ASSERT_EQ(a.CreateWhiteboard(&doc), 0u);
  ASSERT_NE(doc, 0u);
  std::vector<uint32_t> pages;
  for (int i = 0; i < 3; ++i) {
    uint32_t page = 0;
    ASSERT_EQ(a.CreateWhiteboardPage(doc, &page, 1280, 720), 0u);
    pages.push_back(page);
    registry_.Pump();
  }
  // B's model holds the document and its pages in A's order, each ready.
  ASSERT_EQ(b.GetDocCount(), 1u);
  EXPECT_EQ(b.GetDocIdByIndex(0), doc);
  ASSERT_EQ(b.GetPageCount(doc), 3);
  for (uint32_t no = 0; no < 3; ++no) {
    EXPECT_EQ(b.GetPageIdByNo(doc, no), pages[no]) << "page number " << no;
    EXPECT_TRUE(b.IsPageReady(doc, pages[no])) << "page " << pages[no];
  }
  EXPECT_EQ(sinks_[1].lines.front(), "ready 0");
  std::vector<std::string> expected{"ready 0", "docchange 1 " + std::to_string(doc) + " 0"};
  for (uint32_t page : pages) expected.push_back("2803 " + std::to_string(doc) + " " + std::to_string(page));
  std::vector<std::string> seen;
  for (const std::string& line : sinks_[1].lines) {
    if (line.rfind("ready", 0) == 0 || line.rfind("docchange", 0) == 0 || line.rfind("2803", 0) == 0) {
      seen.push_back(line);
    }
  }
  EXPECT_EQ(seen, expected);
  // The same picture at both ends for every page.
  for (uint32_t page : pages) {
    const std::vector<uint8_t> at_a = Picture(0, doc, page);
    const std::vector<uint8_t> at_b = Picture(1, doc, page);
    ASSERT_FALSE(at_a.empty()) << "page " << page;
    EXPECT_TRUE(at_a == at_b) << "page " << page << " differs";
  }
  // B turns to the second page for everybody; A follows.
  sinks_[0].lines.clear();
  ASSERT_EQ(b.SetCurrentPage(doc, pages[1], true), 0u);
  registry_.Pump();
  EXPECT_EQ(a.CurrentDocId(), doc);
  EXPECT_EQ(a.CurrentPageId(), pages[1]);
  EXPECT_EQ(sinks_[0].lines,
            std::vector<std::string>{"2805 " + std::to_string(doc) + " " + std::to_string(pages[1])});
}

// What B's model knows of an annotation: 0 and its record, or the error.
struct AnnotSeen {
  uint32_t code;
  DsAnnotInfo info;
};

AnnotSeen Seen(CDsComponent& who, uint32_t doc, uint32_t page, uint32_t id) {
  AnnotSeen seen = {};
  seen.code = who.GetAnnotInfo(doc, page, id, &seen.info);
  return seen;
}

TEST_F(DsComponentPairTest, StrokeDrawnAtOneEndReachesTheOtherAndItsDeletionToo) {
  Participant& a = *parts_[0];
  Participant& b = *parts_[1];
  uint32_t doc = 0;
  ASSERT_EQ(a.CreateWhiteboard(&doc), 0u);
  uint32_t page = 0;
  ASSERT_EQ(a.CreateWhiteboardPage(doc, &page, 1280, 720), 0u);
  registry_.Pump();
  ASSERT_EQ(b.IsPageReady(doc, page), true);
  ASSERT_EQ(a.SetCurrentPage(doc, page, false), 0u);

  // A freehand stroke through the component's editing operations.
  ASSERT_EQ(a.CreateAnnotStart(doc, page, DS_ANNOT_DRAWING, 1, AnnotPoint{1000, 1000}), 0u);
  const AnnotPoint through[] = {{3000, 2000}, {6000, 4000}};
  for (const AnnotPoint& point : through) ASSERT_EQ(a.CreateAnnotUpdateData(&point), 0u);
  uint32_t id = 0;
  ASSERT_EQ(a.CreateAnnotDone(false, &id), 0u);
  ASSERT_NE(id, 0u) << "no stroke was made";
  registry_.Pump();

  const AnnotSeen at_a = Seen(a, doc, page, id);
  const AnnotSeen at_b = Seen(b, doc, page, id);
  ASSERT_EQ(at_a.code, 0u);
  ASSERT_EQ(at_b.code, 0u) << "the stroke did not reach B's model";
  EXPECT_EQ(at_b.info.type, at_a.info.type);
  EXPECT_EQ(at_b.info.subType, at_a.info.subType);
  EXPECT_EQ(at_b.info.bounds.left, at_a.info.bounds.left);
  EXPECT_EQ(at_b.info.bounds.top, at_a.info.bounds.top);
  EXPECT_EQ(at_b.info.bounds.right, at_a.info.bounds.right);
  EXPECT_EQ(at_b.info.bounds.bottom, at_a.info.bounds.bottom);
  EXPECT_EQ(at_a.info.type, DS_ANNOT_DRAWING);
  // B's model finds it where A drew it, and names its type.
  uint32_t hit = 0;
  uint32_t type = 0xABCD0000u;
  EXPECT_EQ(b.HitTest(doc, page, through[0], 0, 0, &hit, &type), id);
  EXPECT_NE(hit, 0u);
  EXPECT_EQ(type, 0xABCD0000u | DS_ANNOT_DRAWING) << "only the low half carries the type";

  // Deleted at A through the component: gone at both ends.
  ASSERT_EQ(a.DeleteAnnots(doc, page, &id, 1), 0u);
  registry_.Pump();
  EXPECT_NE(Seen(a, doc, page, id).code, 0u);
  EXPECT_NE(Seen(b, doc, page, id).code, 0u) << "the deletion did not reach B's model";
}

// The component's pen and brush records reach the model in the halves it
// reads, and the previous values come back into the caller's records.
TEST_F(DsComponentPairTest, PenAndBrushReachTheModelAndThePreviousComeBack) {
  Participant& a = *parts_[0];
  constexpr uint32_t kHighlighter = 2;
  ASSERT_EQ(a.SetPen(kHighlighter, WujAnnotPen{1, 0x11223344u, 7, 0}, nullptr), 0u);
  WujAnnotPen previous = {0, 0, 0, 99};
  ASSERT_EQ(a.SetPen(kHighlighter, WujAnnotPen{0, 0x55667788u, 3, 0}, &previous), 0u);
  EXPECT_EQ(previous.style, 1);
  EXPECT_EQ(previous.color, 0x11223344u);
  EXPECT_EQ(previous.width, 7);
  EXPECT_EQ(previous.width_level, 99) << "the model reports no width level";
  EXPECT_NE(a.SetPen(9, WujAnnotPen{0, 0, 1, 1}, nullptr), 0u) << "an unknown pen type is refused";

  ASSERT_EQ(a.SetBrush(WujAnnotBrush{2, 0xAABBCCDDu}, nullptr), 0u);
  WujAnnotBrush brush = {};
  ASSERT_EQ(a.SetBrush(WujAnnotBrush{0, 0}, &brush), 0u);
  EXPECT_EQ(brush.style, 2);
  EXPECT_EQ(brush.color, 0xAABBCCDDu);
  EXPECT_NE(a.SetBrush(WujAnnotBrush{5, 0}, nullptr), 0u) << "a style above 4 is refused";
}

}  // namespace ds_component_pair_test
