// Test support for the screen-share annotation layer: a recording CSsAnnoCB,
// a model that counts the calls the layer's session makes, a layer over
// that model, and a fixture with the model's clock and engine.
#ifndef DATACONF_SCREENSHARE_TESTING_SS_ANNO_FIXTURE_H
#define DATACONF_SCREENSHARE_TESTING_SS_ANNO_FIXTURE_H

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/testing/ds_format_test_util.h"
#include "dataconf/mcs/mc_registry.h"
#include "dataconf/screenshare/ss_annotation.h"

namespace ss_testing {

// Records what a screen-share annotation layer sends out and what it asks of its drawing model,
// while the real layer and model code still run. A test calls MakeLayer and then Begin; the layer
// reports to the recording callback, and CreateFormat gives it a counting subclass of the model
// that notes a call and normally forwards it. Tests read the counters and lists afterwards, and
// can set result fields beforehand to force an answer. The fixture owns the layer and deletes it
// in TearDown.
struct SentEdit {
  uint64_t sharer;
  uint32_t pageId;
  uint32_t annotId;
  std::vector<uint8_t> bytes;
  uint32_t begin;
  uint32_t end;
};

class RecordingAnnoCB : public CSsAnnoCB {
 public:
  void OnAnnoSurfaceUpdate() override { ++surface_updates; }
  MC_Reg_Edit* CreateAnnotEdit(uint64_t, uint32_t pageId, uint32_t annotId) override {
    created.push_back({pageId, annotId});
    // Every creation gets this same pointer, null unless the test set it, so two annotations
    // created in a row share one edit object.
    return edit;
  }
  uint32_t DeleteAnnotEdit(uint64_t, uint32_t pageId, uint32_t annotId) override {
    deleted.push_back({pageId, annotId});
    return delete_result;
  }
  void SendEditData(uint64_t sharer, uint32_t pageId, uint32_t annotId, const uint8_t* data,
                    uint32_t size, uint32_t begin, uint32_t end) override {
    std::lock_guard<std::mutex> hold(lock);
    // The bytes are copied into the entry, so a test can compare them after the sender has reused
    // or freed its buffer.
    sent.push_back({sharer, pageId, annotId, std::vector<uint8_t>(data, data + size), begin, end});
  }
  uint32_t OnAnnoGetUserName(void*, void*) override { return 0; }
  uint32_t OnAnnoAddAnnotNameDisPlay(SsAnnoNameRecord* info) override {
    if (info != nullptr) name_components.push_back(info->componentId);
    return 0;
  }
  std::vector<SentEdit> Sent() {
    // The copy is made under the lock, so a test can walk it while further sends are appended.
    std::lock_guard<std::mutex> hold(lock);
    return sent;
  }

  std::atomic<uint32_t> surface_updates{0};
  // This class does not delete it; whoever sets it keeps the ownership.
  MC_Reg_Edit* edit = nullptr;
  uint32_t delete_result = 0;
  std::vector<std::pair<uint32_t, uint32_t>> created;
  std::vector<std::pair<uint32_t, uint32_t>> deleted;
  std::vector<uint32_t> name_components;
  std::mutex lock;
  std::vector<SentEdit> sent;
};

// The layer's model with counters on what the session asks of it.
class CountingFormat : public CDsFormat {
 public:
  explicit CountingFormat(IDsFormatCB* callback, uint32_t userId)
      : CDsFormat(callback, userId, SS_ANNO_MODEL_COLOR, SS_ANNO_REDRAW_MS, false, true, false) {}
  uint32_t SetPen(int32_t type, uint64_t styleColor, uint64_t widthLevel, DsPenInfo* old) override {
    ++pens;
    return CDsFormat::SetPen(type, styleColor, widthLevel, old);
  }
  uint32_t DeleteAllAnnots(uint32_t doc, uint32_t page) override {
    ++delete_alls;
    return CDsFormat::DeleteAllAnnots(doc, page);
  }
  uint32_t LaserPointerStop() override {
    ++laser_stops;
    return CDsFormat::LaserPointerStop();
  }
  uint32_t AnnotTextCreate(uint32_t doc, uint32_t page, const AnnotTextInfo* info,
                           uint32_t* id) override {
    ++text_creates;
    // A non-zero text_result is answered without reaching the model, so no text annotation is made
    // and *id is not written, yet the attempt is counted.
    return text_result != 0 ? text_result : CDsFormat::AnnotTextCreate(doc, page, info, id);
  }
  uint32_t SetAnnoNameDisplayCtrl(bool display) override {
    // Shares text_result with AnnotTextCreate, so setting the field forces the answer of both
    // calls.
    return text_result != 0 ? text_result : CDsFormat::SetAnnoNameDisplayCtrl(display);
  }
  // The id a finished creation answers when set (0: the model's own).
  uint32_t CreateAnnotDone(bool cancel) override {
    // The model finishes or cancels first and only the answer is replaced: with done_id 9 and a
    // model id of 4 the caller gets 9.
    const uint32_t id = CDsFormat::CreateAnnotDone(cancel);
    return done_id != 0 ? done_id : id;
  }
  // The points the model receives.
  uint32_t CreateAnnotStart(uint32_t doc, uint32_t page, int32_t type, int32_t sub,
                            DsPoint point) override {
    points.push_back(point);
    return CDsFormat::CreateAnnotStart(doc, page, type, sub, point);
  }
  uint32_t CreateAnnotUpdateData(const void* record) override {
    // The record is read as one DsPoint and must start with one; null adds no point but is still
    // passed on.
    if (record != nullptr) points.push_back(*static_cast<const DsPoint*>(record));
    return CDsFormat::CreateAnnotUpdateData(record);
  }
  uint32_t EditAnnotUpdate(DsPoint point) override {
    points.push_back(point);
    return CDsFormat::EditAnnotUpdate(point);
  }
  uint32_t LaserPointerMove(DsPoint point) override {
    points.push_back(point);
    return CDsFormat::LaserPointerMove(point);
  }
  uint32_t HitTestLine(uint32_t doc, uint32_t page, DsPoint start, DsPoint end, int32_t mode,
                       uint64_t user, const uint32_t** ids, uint32_t* count) override {
    // One call adds two entries, start then end, so positions in points stop matching call numbers
    // once a line test has run.
    points.push_back(start);
    points.push_back(end);
    return CDsFormat::HitTestLine(doc, page, start, end, mode, user, ids, count);
  }
  void RefreshDocId(uint32_t docId) override {
    refreshed.push_back(docId);
    CDsFormat::RefreshDocId(docId);
  }
  // A page's annotation count.
  uint32_t AnnotCount(uint32_t doc, uint32_t page) {
    CDsDoc* d = FindDoc(doc);
    CDsPage* p = d != nullptr ? d->GetPageById(page) : nullptr;
    // An unknown document or page answers 0, the same as an empty page.
    return p != nullptr ? p->m_AnnotDets.GetDeCount() : 0;
  }
  // A stroke of `points` points on the page; its annotation id.
  uint32_t AddStroke(uint32_t doc, uint32_t page, int points) {
    // The document and the page must already exist, since both lookups are used directly.
    CDsPage* p = FindDoc(doc)->GetPageById(page);
    CDsAnnotDrawing* stroke = new CDsAnnotDrawing(p->m_pDoc, p);
    stroke->Create(1, {100, 100, 100, 100}, nullptr, nullptr);
    // Create was given the first point, (100, 100), so the loop supplies points - 1 more. Point 1
    // is (107, 113); at point 70, 910 % 900 leaves 10, giving (590, 110). So y stays within
    // 100..999 while x grows by 7 a point.
    for (int i = 1; i < points; ++i)
      stroke->CreateAnnotMouseMove({100 + i * 7, 100 + (i * 13) % 900}, 0);
    stroke->CreateDone(false, 0);
    // The page is handed the raw pointer and nothing is deleted here.
    p->AddAnnot(stroke, false);
    return stroke->GetDeID();
  }

  std::atomic<uint32_t> pens{0};
  std::atomic<uint32_t> delete_alls{0};
  std::atomic<uint32_t> laser_stops{0};
  std::atomic<uint32_t> text_creates{0};
  uint32_t text_result = 0;
  uint32_t done_id = 0;
  std::vector<uint32_t> refreshed;
  std::vector<DsPoint> points;
};

class CountingAnnotation : public CSsAnnotation {
 public:
  explicit CountingAnnotation(CSsAnnoCB* callback) : CSsAnnotation(callback) {}
  // The cast relies on CreateFormat below building a CountingFormat.
  CountingFormat* Model() const { return static_cast<CountingFormat*>(GetFormat()); }

 protected:
  IDsFormat* CreateFormat(uint32_t userId) override { return new CountingFormat(this, userId); }
};

// An edit object as the session hands it out: registered (`objId` not 0)
// and confirmed or not.
inline MC_Reg_Edit* MakeEdit(const char* name, uint32_t objId, bool confirmed) {
  MC_Reg_Obj_Record record;
  // A name longer than the record's field is cut to fit and stays terminated.
  std::snprintf(record.name, sizeof(record.name), "%s", name);
  record.obj_id = objId;
  MC_Reg_Edit* edit = new MC_Reg_Edit(nullptr, &record);
  edit->obj_reg_cfmed.store(confirmed);
  return edit;
}

// A picture slot over `pixels` (may be null).
inline SsFrameSlot MakeSlot(uint32_t format, uint32_t width, uint32_t height, uint32_t size,
                            uint8_t* pixels, uint32_t bits = 32) {
  SsFrameSlot slot{};
  slot.dwFormat = format;
  slot.dwWidth = width;
  slot.dwHeight = height;
  slot.dwSize = size;
  slot.pBuffer = pixels;
  slot.dwBitCount = bits;
  // Bytes in a row without padding: 640 pixels at 32 bits give 640 * 32 / 8 = 2560.
  slot.dwLineSize = width * bits / 8;
  return slot;
}

class AnnoLayerTest : public ds_testing::FormatTest {
 protected:
  void TearDown() override {
    // The layer goes while cb_, picture_ and the base fixture's state still exist; a test that
    // made no layer deletes null, which does nothing.
    delete layer_;
    layer_ = nullptr;
    FormatTest::TearDown();
  }
  CountingAnnotation* MakeLayer(uint32_t userId = 7) {
    // Meant for one call per test: layer_ holds a single pointer, and that is the layer TearDown
    // deletes.
    layer_ = new CountingAnnotation(&cb_);
    // A failing Init marks the test as failed but does not stop it; the layer is returned either
    // way.
    EXPECT_EQ(layer_->Init(userId), 0u);
    return layer_;
  }
  // Begins a session over a 32-bit picture of w x h filled with `fill`.
  uint32_t Begin(uint32_t sharer, uint32_t w, uint32_t h, DsSize share, uint32_t ppi = 0,
                 uint8_t fill = 0x40) {
    // The pixels live in a member so that they outlast this call. A 4 x 2 picture takes 32 bytes;
    // another Begin refills the buffer and may move it.
    picture_.assign(static_cast<size_t>(w) * h * 4, fill);
    for (size_t i = 3; i < picture_.size(); i += 4) picture_[i] = 0xFF;  // opaque
    SsFrameSlot slot = MakeSlot(0, w, h, static_cast<uint32_t>(picture_.size()), picture_.data());
    DsSize render{static_cast<int32_t>(w), static_cast<int32_t>(h)};
    // MakeLayer must have run before this. The slot and the render size are locals and end with
    // the call.
    return layer_->BeginAnno(&slot, ppi, share, &render, sharer, nullptr, 0, false, 0, 0, nullptr,
                             nullptr, nullptr);
  }

  RecordingAnnoCB cb_;
  CountingAnnotation* layer_ = nullptr;
  std::vector<uint8_t> picture_;
};

}  // namespace ss_testing

#endif  // DATACONF_SCREENSHARE_TESTING_SS_ANNO_FIXTURE_H
