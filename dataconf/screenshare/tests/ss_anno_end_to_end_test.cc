// Annotation end to end in one process: a sharer annotating its running
// share and a viewer annotating what it decoded, each with its own state
// store and session. The session is a registry stand-in: the viewer's edit
// objects are registered at once, the registry's copy of each object is
// patched with every range the viewer sends, and each change reaches the
// sharer's role as its receiving session would hand it. The viewer's
// annotations are put on its page as the editor leaves them; the model's
// own report of them starts the exchange. Both annotated pictures are saved
// as BMP files and compared with ImageMagick over the stroke.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_session.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_view_settings.h"
#include "dataconf/screenshare/ss_viewer.h"
#include "dataconf/screenshare/testing/ss_anno_fixture.h"
#include "dataconf/screenshare/testing/ss_recording_network.h"
#include "dataconf/screenshare/testing/ss_sharer_fakes.h"
#include "support/testing/temp_dir.h"

namespace ss_anno_end_to_end_test {

constexpr uint64_t kSharer = 26;
constexpr uint64_t kViewer = 27;
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 360;

uint32_t Sink(uint32_t, uint64_t, uint64_t, uint64_t, void*, uint64_t) { return 0; }

// A model whose pages the test can draw on as the editor would.
class DrawableFormat : public CDsFormat {
 public:
  DrawableFormat(IDsFormatCB* callback, uint32_t userId)
      : CDsFormat(callback, userId, SS_ANNO_MODEL_COLOR, SS_ANNO_REDRAW_MS, false, true, false) {}
  // A stroke through `points` (page coordinates); its annotation id.
  uint32_t Stroke(uint32_t doc, uint32_t page, const std::vector<DsPoint>& points) {
    CDsPage* p = FindDoc(doc)->GetPageById(page);
    CDsAnnotDrawing* stroke = new CDsAnnotDrawing(p->m_pDoc, p);
    // A light pen: the sharer's background is empty (its frames are I420).
    CDsDrawingPen pen;
    pen.SetDrawingPreset();
    pen.m_Color = 0xFF40C0FF;
    pen.m_Width = 6;
    pen.m_iWidthPixel = 6;
    stroke->Create(1, {points[0].x, points[0].y, points[0].x, points[0].y}, &pen, nullptr);
    for (size_t i = 1; i < points.size(); ++i) stroke->CreateAnnotMouseMove(points[i], 0);
    stroke->CreateDone(false, 0);
    p->AddAnnot(stroke, false);
    return stroke->GetDeID();
  }
  uint32_t Text(uint32_t doc, uint32_t page, DsRect rect, const char* text) {
    CDsPage* p = FindDoc(doc)->GetPageById(page);
    CDsAnnotationText* annot = new CDsAnnotationText(p->m_pDoc, p);
    const AnnotTextInfo info = {&rect, text, "sans", 0xFF2020FF, 24};
    EXPECT_EQ(annot->Create(&info), 1);
    p->AddAnnot(annot, false);
    return annot->GetDeID();
  }
  void Remove(uint32_t doc, uint32_t page, uint32_t id) {
    CDsPage* p = FindDoc(doc)->GetPageById(page);
    uint32_t code = 0;
    CDsDe* element = GetDeById(doc, page, id, &code);
    ASSERT_NE(element, nullptr);
    p->RemoveAnnot(static_cast<CDsAnnotation*>(element));  // the page frees it
  }
  uint32_t Count(uint32_t doc, uint32_t page) {
    CDsDoc* d = FindDoc(doc);
    CDsPage* p = d != nullptr ? d->GetPageById(page) : nullptr;
    return p != nullptr ? p->m_AnnotDets.GetDeCount() : 0;
  }
};

class DrawableAnnotation : public CSsAnnotation {
 public:
  explicit DrawableAnnotation(CSsAnnoCB* callback) : CSsAnnotation(callback) {}
  DrawableFormat* Model() const { return static_cast<DrawableFormat*>(GetFormat()); }

 protected:
  IDsFormat* CreateFormat(uint32_t userId) override { return new DrawableFormat(this, userId); }
};

class E2ESharer : public ss_testing::TestSharer {
 public:
  E2ESharer() {
    delete m_pAnno;
    m_pAnno = new DrawableAnnotation(this);
  }
  DrawableAnnotation* Layer() const { return static_cast<DrawableAnnotation*>(m_pAnno); }
};

class E2EViewer : public CSsRoleViewer {
 public:
  E2EViewer() {
    delete m_pAnno;
    m_pAnno = new DrawableAnnotation(this);
  }
  DrawableAnnotation* Layer() const { return static_cast<DrawableAnnotation*>(m_pAnno); }
};

// The registry stand-in of one participant's session.
class RegistryRelay : public ss_testing::RecordingNetwork {
 public:
  explicit RegistryRelay(uint64_t me) : me_(me) {}
  ~RegistryRelay() override {
    for (MC_Reg_Edit* edit : edits_) edit->release_reference();
  }
  MC_Reg_Edit* CreateAnnotEdit(uint64_t, uint32_t, uint32_t annot) override {
    // Without the sharer's key the session queues the object and hands out
    // none (its registration and the server's confirmation come later).
    if (keyPending) return nullptr;
    const std::string name = CSsSession::AnnotEditName(annot, me_);
    MC_Reg_Edit* edit = ss_testing::MakeEdit(name.c_str(), nextObjId_++, true);
    edits_.push_back(edit);
    return edit;
  }
  void SendEditData(uint64_t, uint32_t, uint32_t annot, const uint8_t* data, uint32_t size, uint32_t begin,
                    uint32_t end) override {
    const std::string name = CSsSession::AnnotEditName(annot, me_);
    std::vector<uint8_t>& object = objects[name];
    // The registry keeps one copy per object; a range ending "at the end"
    // replaces everything from its start.
    if (end == SS_ANNO_EDIT_END_ALL) object.resize(begin);
    if (object.size() < static_cast<size_t>(begin) + size) object.resize(static_cast<size_t>(begin) + size);
    std::copy(data, data + size, object.begin() + begin);
    if (peer != nullptr) {
      updates.push_back(peer->HandleAnnoUpdate(name.c_str(), object.data(), static_cast<uint32_t>(object.size()), 0));
    }
  }
  uint32_t DeleteAnnotEdit(uint64_t, uint32_t, uint32_t annot) override {
    objects.erase(CSsSession::AnnotEditName(annot, me_));
    deleted.push_back(annot);
    if (peer != nullptr) deleteResults.push_back(peer->HandleAnnoDelete(annot, 0));
    return 0;
  }

  CSsRole* peer = nullptr;
  bool keyPending = false;
  std::map<std::string, std::vector<uint8_t>> objects;
  std::vector<uint32_t> updates;
  std::vector<uint32_t> deleted;
  std::vector<uint32_t> deleteResults;

 private:
  uint64_t me_;
  uint32_t nextObjId_ = (40u << 16) | 1u;
  std::vector<MC_Reg_Edit*> edits_;
};

// A decoded or captured I420 picture in a ring: grey with a lighter band.
void InsertPicture(CSsFrameData* ring) {
  SsFrameSlot* slot = ring->GetFrameToInsert();
  ASSERT_NE(slot, nullptr);
  memset(slot->pBuffer, 120, kWidth * kHeight);
  memset(slot->pBuffer + kWidth * 100, 200, kWidth * 40);
  memset(slot->pBuffer + kWidth * kHeight, 128, kWidth * kHeight / 2);
  slot->dwWidth = kWidth;
  slot->dwHeight = kHeight;
  slot->dwLineSize = kWidth;
  slot->dwFormat = SS_FRAME_FORMAT_I420;
  ring->SetFrameInserted(slot);
}

SsFrameSlot I420Template() {
  SsFrameSlot tmpl{};
  tmpl.dwSize = kWidth * kHeight * 3 / 2;
  tmpl.dwBitCount = 12;
  tmpl.dwWidth = kWidth;
  tmpl.dwHeight = kHeight;
  tmpl.dwLineSize = kWidth;
  tmpl.dwFormat = SS_FRAME_FORMAT_I420;
  return tmpl;
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// Pixels of `a` and `b` that differ by more than 10 % inside `box`
// ("WxH+X+Y"), as ImageMagick counts them; -1 when it could not.
long DifferentPixels(const std::string& a, const std::string& b, const std::string& box) {
  const std::string out =
      Run("compare -metric AE -fuzz 10% '" + a + "[" + box + "]' '" + b + "[" + box + "]' null: 2>&1");
  char* end = nullptr;
  const double value = strtod(out.c_str(), &end);
  return end == out.c_str() ? -1 : static_cast<long>(value);
}

// The box ("WxH+X+Y", with a 2-pixel margin) around the pixels in which
// two 32-bit BMP files of one size differ; empty when none do.
std::string DifferenceBox(const std::string& a, const std::string& b) {
  const auto read = [](const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
  };
  const std::vector<uint8_t> x = read(a), y = read(b);
  if (x.size() != y.size() || x.size() < 54) return "";
  int32_t width = 0, height = 0;
  memcpy(&width, &x[18], 4);
  memcpy(&height, &x[22], 4);
  // Rows may run either way: the box is found in file order and mapped.
  const bool bottomUp = height > 0;
  height = height < 0 ? -height : height;
  int left = width, top = height, right = -1, bottom = -1;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const size_t at = 54 + (static_cast<size_t>(row) * width + col) * 4;
      if (memcmp(&x[at], &y[at], 3) == 0) continue;
      left = std::min(left, col);
      right = std::max(right, col);
      const int y = bottomUp ? height - 1 - row : row;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return "";
  left = std::max(0, left - 2);
  top = std::max(0, top - 2);
  right = std::min(width - 1, right + 2);
  bottom = std::min(height - 1, bottom + 2);
  return std::to_string(right - left + 1) + "x" + std::to_string(bottom - top + 1) + "+" + std::to_string(left) +
         "+" + std::to_string(top);
}

long BoxPixels(const std::string& box) {
  long w = 0, h = 0;
  return sscanf(box.c_str(), "%ldx%ld", &w, &h) == 2 ? w * h : 0;
}

class AnnoEndToEnd : public ds_testing::FormatTest {
 protected:
  void SetUp() override {
    FormatTest::SetUp();
    sharer_.reset(new E2ESharer());
    viewer_.reset(new E2EViewer());
    // The sharer: a running share paused for annotation over its newest
    // captured picture.
    ASSERT_EQ(sharerState_.AddUser(kSharer), SS_OK);
    sharer_->SetUserNo(kSharer);
    ASSERT_EQ(sharer_->Init(&Sink, 1, &sharerNet_, &sharerState_, kSharer), SS_OK);
    sharer_->makeRender = [] { return new NullRender(); };
    ASSERT_EQ(sharerRing_.InitBuffer(nullptr, nullptr, I420Template(), true), SS_OK);
    InsertPicture(&sharerRing_);
    sharer_->SetFrameDataForTest(&sharerRing_);
    ASSERT_EQ(sharer_->SetMajorState(SS_MAJOR_STATE_RUNNING), SS_OK);
    sharer_->SetTaskState(SS_TASK_STATE_RUNNING);
    // The viewer: watching the sharer, one decoded picture in its ring.
    ASSERT_EQ(viewerState_.AddUser(kSharer), SS_OK);
    ASSERT_EQ(viewer_->Init(&Sink, 2, &viewerNet_, &viewerState_, kViewer), SS_OK);
    viewer_->SetUserNo(kSharer);
    ASSERT_EQ(viewer_->SetMajorState(SS_MAJOR_STATE_RUNNING), SS_OK);
    ASSERT_EQ(viewer_->InitFrameData(I420Template(), 0, 0), SS_OK);
    InsertPicture(viewer_->GetFrameData());
    viewerNet_.peer = sharer_.get();
  }
  void TearDown() override {
    viewer_->EndAnnoNew();
    sharer_->EndAnnoNew(0);
    sharer_->SetTaskState(SS_TASK_STATE_NULL);
    sharer_->SetFrameDataForTest(nullptr);
    // The models' timers live on the engine the fixture deletes.
    viewer_.reset();
    sharer_.reset();
    FormatTest::TearDown();
  }
  // Lets both models draw at their timers' next ticks.
  void Draw() {
    for (int i = 0; i < 3; ++i) Beat(SS_ANNO_REDRAW_MS);
  }
  std::string Path(const char* name) { return rtc_testing::ProcessTempDir() + "anno_e2e_" + name + ".bmp"; }

  class NullRender : public CSsRender {
   public:
    uint32_t Init(SsComponentCallback, uint32_t, CSsEventTrack*, uint64_t) override { return 0; }
    uint32_t Uninit(uint32_t) override { return 0; }
    uint32_t IsInternalRender() override { return 1; }
  };

  RegistryRelay sharerNet_{kSharer};
  RegistryRelay viewerNet_{kViewer};
  CSsState sharerState_;
  CSsState viewerState_;
  CSsFrameData sharerRing_;
  std::unique_ptr<E2ESharer> sharer_;
  std::unique_ptr<E2EViewer> viewer_;
};

TEST_F(AnnoEndToEnd, AViewersStrokeAppearsAtTheSamePlaceOnTheSharer) {
  ASSERT_EQ(sharer_->BeginAnno(), SS_OK);
  uint32_t ppiX = 0, ppiY = 0;
  CSsAnnotation::GetLocalPPI(&ppiX, &ppiY);
  ASSERT_EQ(viewer_->BeginAnno(SsViewerAnnoStart{static_cast<uint16_t>(ppiX), ppiY}), SS_OK);
  ASSERT_EQ(viewer_->GetAnnoBgUpdateTime(), 0u) << "the decoded picture is the background";
  DrawableAnnotation* viewerLayer = viewer_->Layer();
  DrawableAnnotation* sharerLayer = sharer_->Layer();
  ASSERT_EQ(viewerLayer->GetFactorX(), 1.0);
  Draw();
  const std::string before = Path("before"), viewerPic = Path("viewer"), sharerPic = Path("sharer");
  const std::string sharerAfter = Path("sharer_deleted");
  ASSERT_EQ(sharer_->OnSaveAsPic(before.c_str()), SS_OK);

  // The viewer draws a stroke; the model reports it.
  const uint32_t doc = viewerLayer->GetDocId(), page = viewerLayer->GetPageId();

  // A text goes first and is part of the picture the stroke is measured
  // against: the drawing layer places texts in the last box it drew, not
  // where the text says, so it may well fall on the stroke's place.
  const uint32_t text = viewerLayer->Model()->Text(doc, page, {3000, 2000, 3600, 2300}, "hello");
  viewerLayer->OnNewAnnot(kSharer, doc, page, &text, 1);
  EXPECT_EQ(viewerNet_.objects.size(), 1u);
  EXPECT_EQ(sharerLayer->Model()->Count(sharerLayer->GetDocId(), sharerLayer->GetPageId()), 1u);
  viewerLayer->Model()->RefreshSurface();
  sharerLayer->Model()->RefreshSurface();
  Draw();
  ASSERT_EQ(sharer_->OnSaveAsPic(before.c_str()), SS_OK);
  std::vector<DsPoint> points;
  for (int i = 0; i <= 40; ++i) points.push_back({200 + i * 5, 150 + i * 2});
  const uint32_t stroke = viewerLayer->Model()->Stroke(doc, page, points);
  viewerLayer->OnNewAnnot(kSharer, doc, page, &stroke, 1);

  // Its edit object went through the registry and reached the sharer.
  ASSERT_EQ(viewerNet_.objects.count(CSsSession::AnnotEditName(stroke, kViewer)), 1u);
  ASSERT_EQ(viewerNet_.updates.size(), 2u);
  EXPECT_EQ(viewerNet_.updates[1], SS_OK);
  EXPECT_EQ(sharerLayer->Model()->Count(sharerLayer->GetDocId(), sharerLayer->GetPageId()), 2u);

  // Both layers draw; the stroke stands at the same shared-screen place.
  Draw();
  viewerLayer->Model()->RefreshSurface();
  Draw();
  ASSERT_EQ(viewerLayer->OnSaveAsPic(viewerPic.c_str()), SS_OK);
  ASSERT_EQ(sharer_->OnSaveAsPic(sharerPic.c_str()), SS_OK);
  const std::string box = DifferenceBox(before, viewerPic);
  ASSERT_FALSE(box.empty()) << "the viewer's picture shows the stroke";
  const long boxPixels = BoxPixels(box);
  const long drawn = DifferentPixels(before, sharerPic, box);
  ASSERT_GE(drawn, 0) << "ImageMagick's compare is needed";
  EXPECT_GT(drawn * 20, boxPixels) << "the sharer's picture shows the stroke in " << box;
  const long apart = DifferentPixels(viewerPic, sharerPic, box);
  EXPECT_GE(apart, 0);
  EXPECT_LE(apart * 100, boxPixels) << "the pictures differ in " << apart << " of " << boxPixels << " pixels of "
                                    << box;

  // Deleting the stroke on the viewer removes it at the sharer.
  viewerLayer->Model()->Remove(doc, page, stroke);
  viewerLayer->OnAnnotsDelete(kSharer, doc, page, &stroke, 1);
  ASSERT_EQ(viewerNet_.deleted.size(), 1u);
  EXPECT_EQ(viewerNet_.deleted[0], stroke);
  EXPECT_EQ(viewerNet_.objects.size(), 1u) << "the text stays";
  ASSERT_EQ(viewerNet_.deleteResults.size(), 1u);
  EXPECT_EQ(viewerNet_.deleteResults[0], SS_OK);
  EXPECT_EQ(sharerLayer->Model()->Count(sharerLayer->GetDocId(), sharerLayer->GetPageId()), 1u);
  sharerLayer->Model()->RefreshSurface();
  Draw();
  ASSERT_EQ(sharer_->OnSaveAsPic(sharerAfter.c_str()), SS_OK);
  EXPECT_LE(DifferentPixels(before, sharerAfter, box) * 100, boxPixels) << "the stroke is gone";
  if (getenv("KEEP_E2E") == nullptr) {
    for (const std::string& p : {before, viewerPic, sharerPic, sharerAfter}) remove(p.c_str());
  }
}

// A viewer draws while the sharer's annotation key is still on its way and
// stops annotating at once (its page goes): once the key came and the
// queued edit object is registered, the stroke still goes out whole and
// reaches the sharer. A stroke deleted while it waited sends nothing.
TEST_F(AnnoEndToEnd, AStrokeWaitingForTheSharersKeyTravelsAfterTheViewerStopsAnnotating) {
  ASSERT_EQ(sharer_->BeginAnno(), SS_OK);
  uint32_t ppiX = 0, ppiY = 0;
  CSsAnnotation::GetLocalPPI(&ppiX, &ppiY);
  ASSERT_EQ(viewer_->BeginAnno(SsViewerAnnoStart{static_cast<uint16_t>(ppiX), ppiY}), SS_OK);
  DrawableAnnotation* viewerLayer = viewer_->Layer();
  DrawableAnnotation* sharerLayer = sharer_->Layer();
  const uint32_t doc = viewerLayer->GetDocId(), page = viewerLayer->GetPageId();
  viewerNet_.keyPending = true;
  std::vector<DsPoint> points;
  for (int i = 0; i <= 40; ++i) points.push_back({200 + i * 5, 150 + i * 2});
  const uint32_t stroke = viewerLayer->Model()->Stroke(doc, page, points);
  viewerLayer->OnNewAnnot(kSharer, doc, page, &stroke, 1);
  const uint32_t dropped = viewerLayer->Model()->Stroke(doc, page, {{50, 50}, {90, 60}, {120, 80}});
  viewerLayer->OnNewAnnot(kSharer, doc, page, &dropped, 1);
  viewerLayer->Model()->Remove(doc, page, dropped);
  viewerLayer->OnAnnotsDelete(kSharer, doc, page, &dropped, 1);
  EXPECT_TRUE(viewerNet_.objects.empty()) << "nothing can travel before the sharer's key";
  ASSERT_EQ(viewer_->EndAnnoNew(), SS_OK);
  ASSERT_EQ(viewerLayer->GetPageId(), 0u) << "the viewer's page is gone";

  // The key arrived: the session registers the queued objects and, once
  // the server confirms each, hands it to the layer.
  viewerNet_.keyPending = false;
  for (uint32_t id : {stroke, dropped}) {
    MC_Reg_Edit* edit = viewerNet_.CreateAnnotEdit(kSharer, page, id);
    ASSERT_EQ(viewer_->HandleAnnoAdd(kSharer, edit, id, nullptr, 0), SS_OK);
  }
  const std::string name = CSsSession::AnnotEditName(stroke, kViewer);
  ASSERT_EQ(viewerNet_.objects.count(name), 1u);
  EXPECT_GT(viewerNet_.objects[name].size(), 16u) << "the stroke's element went out";
  EXPECT_EQ(viewerNet_.objects.count(CSsSession::AnnotEditName(dropped, kViewer)), 0u)
      << "the deleted stroke sends nothing";
  ASSERT_EQ(viewerNet_.updates.size(), 1u);
  EXPECT_EQ(viewerNet_.updates[0], SS_OK);
  EXPECT_EQ(sharerLayer->Model()->Count(sharerLayer->GetDocId(), sharerLayer->GetPageId()), 1u)
      << "the stroke is on the sharer's page";
}

// The density travels as the application carries it: from the sharer's
// share data to the viewer's annotation start, and the viewer keeps it for
// the sharer (what MEDIA_AUX_GetRemotePPIVal reads), so that the
// application converts its strokes' pixels into the sharer's page units.
// Where such a stroke lands is checked end to end by the data-conference
// demo's run (examples_conf_share).
TEST_F(AnnoEndToEnd, TheViewerKeepsTheSharersDensityFromItsShareData) {
  ShareDataInfo share{};
  ASSERT_EQ(sharer_->GetShareData(&share, 0), SS_OK);
  ASSERT_GT(share.ppiX, 0u) << "the share data carries the density";
  EXPECT_NE(share.ppiX, 96u) << "a density apart from the default, or the test shows nothing";
  SsUserPpi kept{};
  kept.user = kSharer;
  ASSERT_EQ(sharer_->BeginAnno(), SS_OK);
  ASSERT_EQ(viewer_->BeginAnno(SsViewerAnnoStart{static_cast<uint16_t>(share.ppiX), share.ppiY}), SS_OK);
  ASSERT_EQ(CSsSetting::GetInstance()->GetProp(AS_PROP_REMOTE_PPI, &kept, sizeof(kept)), SS_OK);
  EXPECT_EQ(kept.ppi, share.ppiX | (share.ppiY << 16)) << "the viewer keeps the sharer's density";
}

}  // namespace ss_anno_end_to_end_test
