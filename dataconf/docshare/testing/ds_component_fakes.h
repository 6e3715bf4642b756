// Test doubles for the document-share component: a recording document
// model (documents, pages, slots, the shown page), a recording proxy sink
// and a component whose session records its core requests and whose model
// is the recording one.
#ifndef DATACONF_DOCSHARE_TESTING_DS_COMPONENT_FAKES_H
#define DATACONF_DOCSHARE_TESTING_DS_COMPONENT_FAKES_H

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "dataconf/conflogic/conf_core.h"
#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/ds_read_archive.h"
#include "dataconf/docshare/testing/ds_session_fakes.h"

namespace ds_testing {

class FakeComponentModel : public FakeModelT<IDsComponentModel> {
 public:
  uint32_t next_doc = 7;
  uint32_t next_page = 1;
  uint32_t shown_doc = 0;
  uint32_t shown_page = 0;
  // Results the next received pieces get.
  uint32_t recv_doc_header = 0;
  uint32_t recv_page_header = 0;
  uint32_t recv_annot = 0;
  std::map<uint32_t, uint32_t> owners;
  std::map<std::tuple<uint32_t, uint32_t, int32_t>, std::vector<uint8_t>> page_props;
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, int32_t>, void*> de_slots;
  AnnotSize frame{0, 0};
  bool record_status = false;

  void Note(const std::string& text) { calls.push_back(text); }
  static std::string N(uint32_t v) { return std::to_string(v); }
  std::vector<uint32_t>* Pages(uint32_t doc_id) {
    for (auto& d : docs) {
      if (d.first == doc_id) return &d.second;
    }
    return nullptr;
  }
  // Calls whose text starts with `head`.
  std::vector<std::string> Calls(const std::string& head) const {
    std::vector<std::string> out;
    for (const std::string& c : calls) {
      if (c.compare(0, head.size(), head) == 0) out.push_back(c);
    }
    return out;
  }

  void InitResources(const void*, int32_t count) override { Note("InitResources " + N(count)); }
  uint32_t RegCustomerAnnot(const void*, int32_t) override { return 0; }
  void SetOption(int32_t option, const void* value, uint32_t) override {
    int32_t v = 0;
    if (value != nullptr) memcpy(&v, value, sizeof(v));
    Note("SetOption " + N(option) + " " + std::to_string(v));
  }
  void UpdateRecordStatus(bool status) override { Note(std::string("UpdateRecordStatus ") + (status ? "1" : "0")); }
  uint32_t SetMyUserNo(uint64_t no) override {
    Note("SetMyUserNo " + std::to_string(no));
    return 0;
  }
  uint32_t NewDoc(uint32_t, bool, bool) override {
    const uint32_t id = next_doc;
    if (id != 0) docs.push_back({id, {}});
    Note("NewDoc " + N(id));
    return id;
  }
  uint32_t DeleteDoc(uint32_t doc_id) override {
    Note("DeleteDoc " + N(doc_id));
    for (auto it = docs.begin(); it != docs.end(); ++it) {
      if (it->first == doc_id) {
        docs.erase(it);
        return 0;
      }
    }
    return DS_TC_NO_DOC;
  }
  void SetDocProperty(uint32_t doc_id, int32_t key, const uint8_t*, uint32_t length) override {
    Note("SetDocProperty " + N(doc_id) + " " + N(key) + " " + N(length));
  }
  uint32_t NewPage(uint32_t doc_id, int32_t, int32_t) override {
    std::vector<uint32_t>* pages = Pages(doc_id);
    if (pages == nullptr) return 0;
    pages->push_back(next_page);
    return next_page++;
  }
  uint32_t DeletePage(uint32_t doc_id, uint32_t page_id) override {
    Note("DeletePage " + N(doc_id) + " " + N(page_id));
    std::vector<uint32_t>* pages = Pages(doc_id);
    if (pages == nullptr) return DS_TC_NO_DOC;
    auto it = std::find(pages->begin(), pages->end(), page_id);
    if (it == pages->end()) return DS_TC_NO_PAGE;
    pages->erase(it);
    return 0;
  }
  uint32_t SetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, const uint8_t* data,
                           uint32_t length) override {
    page_props[{doc_id, page_id, key}].assign(data, data + length);
    return 0;
  }
  const uint8_t* GetPageProperty(uint32_t doc_id, uint32_t page_id, int32_t key, uint32_t* size) override {
    auto it = page_props.find({doc_id, page_id, key});
    if (it == page_props.end()) return nullptr;
    *size = static_cast<uint32_t>(it->second.size());
    return it->second.data();
  }
  uint32_t IsDocExist(uint32_t doc_id) override { return Pages(doc_id) != nullptr ? 0 : DS_TC_NO_DOC; }
  uint32_t IsPageExist(uint32_t doc_id, uint32_t page_id) override { return GetPageNo(doc_id, page_id) >= 0 ? 0 : DS_TC_NO_PAGE; }
  int32_t GetDocIndex(uint32_t doc_id) override {
    for (size_t i = 0; i < docs.size(); ++i) {
      if (docs[i].first == doc_id) return static_cast<int32_t>(i);
    }
    return -1;
  }
  int32_t GetPageNo(uint32_t doc_id, uint32_t page_id) override {
    std::vector<uint32_t>* pages = Pages(doc_id);
    if (pages == nullptr) return -1;
    auto it = std::find(pages->begin(), pages->end(), page_id);
    return it != pages->end() ? static_cast<int32_t>(it - pages->begin()) : -1;
  }
  uint32_t GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) override {
    const int32_t no = GetPageNo(doc_id, page_id);
    if (no < 0) return DS_TC_NO_PAGE;
    info->frame_width = 1000 + static_cast<int32_t>(page_id);
    info->frame_height = 2000;
    info->page_no = static_cast<uint32_t>(no);
    info->zoom_percent = 1.5f;
    info->flag_a = 1;
    return 0;
  }
  uint32_t GetDocInfo(uint32_t doc_id, WujDsDocInfo* info) override {
    if (Pages(doc_id) == nullptr) return DS_TC_NO_DOC;
    info->zoom_type = 2;
    info->zoom_percent = 100;
    return 0;
  }
  uint32_t GetCurrentPageInfo(WujDsWbPageInfo*) override { return 0; }
  uint32_t GetDocOwner(uint32_t doc_id, uint32_t* owner) override {
    auto it = owners.find(doc_id);
    *owner = it != owners.end() ? it->second : 0;
    return Pages(doc_id) != nullptr ? 0 : DS_TC_NO_DOC;
  }
  uint32_t IsAlwaysFullDisp(uint32_t) override { return 0; }
  uint32_t SaveAsPic(uint32_t, uint32_t, const char*) override { return 0; }
  uint32_t SetCurrentPage(uint32_t doc_id, uint32_t page_id) override {
    Note("SetCurrentPage " + N(doc_id) + " " + N(page_id));
    shown_doc = doc_id;
    shown_page = page_id;
    return 0;
  }
  void GetCurrentPage(uint32_t* doc_id, uint32_t* page_id) override {
    *doc_id = shown_doc;
    *page_id = shown_page;
  }
  uint32_t SetDispSize(AnnotSize, bool) override { return 0; }
  uint32_t SetDispOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool, bool) override {
    Note("SetDispOrg " + N(doc_id) + " " + N(page_id) + " " + std::to_string(origin.x) + " " +
         std::to_string(origin.y));
    return 0;
  }
  uint32_t SetZoom(uint32_t doc_id, uint16_t type, uint32_t factor, bool, bool) override {
    Note("SetZoom " + N(doc_id) + " " + N(type) + " " + N(factor));
    return 0;
  }
  void SetBgColor(uint32_t) override {}
  void SetDisplayOption(int32_t) override {}
  void FlushCurrentPage() override {}
  AnnotSize GetPageFrameSize() override { return frame; }
  uint32_t CreateRecordSurface(AnnotSize twips) override {
    Note("CreateRecordSurface " + std::to_string(twips.cx) + " " + std::to_string(twips.cy));
    return 0;
  }
  uint32_t ReleaseRecordSurface() override { return 0; }
  uint8_t* GetSurfaceBmpData(int32_t*, int32_t*) override { return nullptr; }
  uint8_t* LockSurfaceBuffer(int32_t*, int32_t*) override { return nullptr; }
  void UnlockSurfaceBuffer() override {}
  void SetOutputFormat(int32_t) override {}
  uint32_t OnRecvDocHeaderData(CMufArchive*, uint32_t doc_id) override {
    Note("OnRecvDocHeaderData " + N(doc_id));
    if (recv_doc_header == 0 && Pages(doc_id) == nullptr) docs.push_back({doc_id, {}});
    return recv_doc_header;
  }
  uint32_t OnRecvPageHeaderData(CMufArchive*, uint32_t doc_id, uint32_t page_id) override {
    Note("OnRecvPageHeaderData " + N(doc_id) + " " + N(page_id));
    if (recv_page_header != 0) return recv_page_header;
    std::vector<uint32_t>* pages = Pages(doc_id);
    if (pages == nullptr) return DS_TC_NO_DOC;
    if (std::find(pages->begin(), pages->end(), page_id) != pages->end()) return DS_TC_PAGE_EXISTS;
    pages->push_back(page_id);
    return 0;
  }
  uint32_t OnRecvPageAnnotData(CMufArchive*, uint32_t doc_id, uint32_t page_id, uint32_t annot_id) override {
    Note("OnRecvPageAnnotData " + N(doc_id) + " " + N(page_id) + " " + N(annot_id));
    return recv_annot;
  }
  uint32_t OnRecvPageDeData(CMufArchive*, uint32_t, uint32_t, uint32_t) override { return 0; }
  uint32_t SetDeParam(uint32_t doc_id, uint32_t page_id, uint32_t de_id, int32_t key, void* value) override {
    de_slots[{doc_id, page_id, de_id, key}] = value;
    return 0;
  }
  uint32_t CreateAnnotStart(uint32_t doc_id, uint32_t page_id, int32_t type, int32_t subtype,
                            AnnotPoint) override {
    Note("CreateAnnotStart " + N(doc_id) + " " + N(page_id) + " " + std::to_string(type) + " " +
         std::to_string(subtype));
    return 0;
  }
  uint32_t CreateAnnotUpdateData(const void*) override { return 0; }
  uint32_t CreateAnnotDone(bool) override { return 0; }
  uint32_t SelectStart(uint32_t, uint32_t, AnnotPoint) override { return 0; }
  uint32_t SelectUpdate(AnnotPoint) override { return 0; }
  uint32_t SelectDone() override { return 0; }
  uint32_t EditAnnotStart(uint32_t, uint32_t, const uint32_t*, int32_t, uint32_t, uint32_t, AnnotPoint) override {
    return 0;
  }
  uint32_t EditAnnotUpdate(AnnotPoint) override { return 0; }
  uint32_t EditAnnotDone(bool) override { return 0; }
  uint32_t LaserPointerCreate(AnnotSize, bool, uint16_t, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                              AnnotPoint) override {
    return 0;
  }
  uint32_t LaserPointerMove(AnnotPoint) override { return 0; }
  uint32_t LaserPointerStop() override { return 0; }
  void RemoveLaserPointerByUser(uint32_t user_id) override { Note("RemoveLaserPointerByUser " + N(user_id)); }
  uint32_t AnnotTextCreate(uint32_t, uint32_t, const void*, uint32_t*) override { return 0; }
  uint32_t AnnotTextUpdate(uint32_t, uint32_t, uint32_t, const void*, bool) override { return 0; }
  uint32_t AnnotTextGetInfo(uint32_t, uint32_t, uint32_t, void*) override { return 0; }
  uint32_t HitTest(uint32_t, uint32_t, AnnotPoint, int32_t, uint32_t, uint32_t*, uint32_t*) override { return 0; }
  uint32_t HitTestRect(uint32_t, uint32_t, const void*, int32_t, uint64_t user_no, void*, void*) override {
    Note("HitTestRect " + std::to_string(user_no));
    return 0;
  }
  uint32_t HitTestLine(uint32_t, uint32_t, AnnotPoint, AnnotPoint, int32_t, uint64_t user_no, void*,
                       void*) override {
    Note("HitTestLine " + std::to_string(user_no));
    return 0;
  }
  uint32_t SelectAnnots(uint32_t, uint32_t, const uint32_t*, int32_t, int32_t, uint32_t, bool) override { return 0; }
  uint32_t UnSelectAnnots(uint32_t, uint32_t, const uint32_t*, int32_t, bool) override { return 0; }
  uint32_t DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t*, int32_t count) override {
    Note("DeleteAnnots " + N(doc_id) + " " + N(page_id) + " " + std::to_string(count));
    return 0;
  }
  uint32_t DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) override {
    Note("DeleteAllAnnots " + N(doc_id) + " " + N(page_id));
    return 0;
  }
  uint32_t SetPen(uint32_t, WujAnnotPen, WujAnnotPen*) override { return 0; }
  uint32_t SetBrush(WujAnnotBrush, WujAnnotBrush*) override { return 0; }
  uint32_t GetAnnotInfo(uint32_t, uint32_t, uint32_t, void*) override { return 0; }
  uint32_t SetAnnoNameDisplayCtrl(bool) override { return 0; }
  uint32_t IsExistAnnoDets(bool*) override { return 0; }
  uint32_t AddAnnotNameDisplay(const void*) override { return 0; }
};

// The proxy's sink, recording each report as a line.
class RecordingDsSink : public IComponentDSSink {
 public:
  std::vector<std::string> lines;
  std::vector<std::vector<uint32_t>> tracks;
  WujDsPageInfo removed_page{};
  ShareTokenRecord* token = nullptr;

  static std::string N(uint32_t v) { return std::to_string(v); }
  void onDsComponentReady(uint32_t value) override { lines.push_back("ready " + N(value)); }
  void onDsMsg2814(uint32_t doc, uint32_t page) override { lines.push_back("2814 " + N(doc) + " " + N(page)); }
  void onDsCurrentPageInd(uint32_t doc, uint32_t page) override {
    lines.push_back("2805 " + N(doc) + " " + N(page));
  }
  void onDsCurrentPage(uint32_t doc, uint32_t page) override { lines.push_back("2806 " + N(doc) + " " + N(page)); }
  void onDsMsg2804(uint32_t doc, uint32_t page, const void* record) override {
    memcpy(&removed_page, record, sizeof(removed_page));
    lines.push_back("2804 " + N(doc) + " " + N(page));
  }
  void onDsReciveDocPage(uint32_t doc, uint32_t page) override { lines.push_back("2803 " + N(doc) + " " + N(page)); }
  void onDsDocChange(uint32_t flag, uint32_t doc, uint32_t value, uint32_t, const uint32_t* track) override {
    lines.push_back("docchange " + N(flag) + " " + N(doc) + " " + N(value));
    tracks.push_back(track != nullptr ? std::vector<uint32_t>{track[0], track[1]} : std::vector<uint32_t>{});
  }
  void* onDsGetShareTokenInfo(void** out, int) override {
    *out = token;
    return token;
  }
  void onDsTokenMsg(const uint8_t*, uint32_t length) override { lines.push_back("token " + N(length)); }
  void onDsDocDataNotify(uint32_t doc, uint32_t page) override { lines.push_back("2808 " + N(doc) + " " + N(page)); }
  void onDsDocPageSize(uint32_t doc, const void*) override { lines.push_back("2831 " + N(doc)); }
  uint32_t OnAnnoGetUserName(uint32_t, char*) override { return 0; }
  void OnAnnoAddAnnotNameDisPlay(void*) override { lines.push_back("2908"); }
};

// The component with a watched session (user 1234 on session 4) and the
// recording model. The model is owned by the test (the component never
// destroys it); `session` is the component's, valid while attached.
class TestDsComponent : public CDsComponent {
 public:
  explicit TestDsComponent(FakeComponentModel* model, platform::os::Clock* clock = nullptr)
      : CDsComponent(nullptr), m_model(model), m_clock(clock) {}
  WatchedSession* session = nullptr;

  // Attaches a session to `conference` and reports the join as the
  // session's confirm would.
  void AttachAndJoin(MC_Conference* conference) {
    AttachSessionInfo(conference, 4, 0, 0, nullptr);
    OnSessionJoin();
  }
  void SetIds(uint32_t user_id, uint32_t conf_id) {
    m_nMyUserID = user_id;
    m_nConfID = conf_id;
  }

 protected:
  CDsSession* MakeSession(MC_Conference* conference) override {
    session = new WatchedSession(this, conference);
    session->update_session_user_No(1234);
    session->register_key_request(4);
    return session;
  }
  IDsComponentModel* MakeModel() override { return m_model; }
  platform::os::Clock* RecordClock() override { return m_clock; }

 private:
  FakeComponentModel* m_model;
  platform::os::Clock* m_clock;
};

}  // namespace ds_testing

#endif  // DATACONF_DOCSHARE_TESTING_DS_COMPONENT_FAKES_H
