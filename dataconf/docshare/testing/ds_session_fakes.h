// Test doubles for the document-share session: a recording document model
// with real slot maps, a recording component and a session whose core
// requests are recorded instead of sent.
#ifndef DATACONF_DOCSHARE_TESTING_DS_SESSION_FAKES_H
#define DATACONF_DOCSHARE_TESTING_DS_SESSION_FAKES_H

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dataconf/docshare/ds_session.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/muf_archive.h"

namespace ds_testing {

// The model with real slot maps; `Base` is the model interface it serves
// (the session's, or the component's, which extends it).
template <class Base>
class FakeModelT : public Base {
 public:
  // Documents in order, each with its pages in order.
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> docs;
  // Both slot maps keep raw pointers and take no reference of their own: a stored key or object
  // carries the reference its caller added, and ReleaseSlots gives it back. The slot number is the
  // last part of the map key.
  std::map<std::pair<uint32_t, int32_t>, void*> doc_slots;
  std::map<std::tuple<uint32_t, uint32_t, int32_t>, void*> page_slots;
  // One line per recorded call, the method's name and then its arguments with single spaces
  // between. Tests compare whole lines, so a changed format breaks them. Slot accesses and the
  // Serialize methods leave no line.
  std::vector<std::string> calls;
  // The bytes the three Serialize methods write, the same for every document and page. A test may
  // replace them before it triggers a header or an annotation.
  std::vector<uint8_t> doc_header{0xD0, 0xC1};
  std::vector<uint8_t> page_header{0xA0, 0x9E};
  std::vector<uint8_t> annot{1, 2, 3, 4, 5};
  // The key slots refuse stores (a model that lost the document meanwhile).
  bool refuse_key_slots = false;

  // Drops the references the slots hold (keys in slot 0, objects in the
  // others; marks hold none).
  void ReleaseSlots() {
    for (auto& e : doc_slots) Release(e.first.second, e.second, DS_DOC_SLOT_HEADER_APPLIED, DS_DOC_SLOT_REGISTERED);
    for (auto& e : page_slots) Release(std::get<2>(e.first), e.second, DS_PAGE_SLOT_HEADER_APPLIED, DS_PAGE_SLOT_CONTENT);
    // Emptied after releasing, so a second call finds nothing and gives no reference back twice.
    doc_slots.clear();
    page_slots.clear();
  }
  // The stored pointer carries no type, so the slot number alone decides the cast: slot 0 must
  // hold an MC_Reg_Key, another slot an MC_Reg_Object. Marks are plain markers without a count and
  // have to be skipped before the cast.
  static void Release(int32_t slot, void* value, int32_t mark_a, int32_t mark_b) {
    if (value == nullptr || slot == mark_a || slot == mark_b || slot == DS_DOC_SLOT_MARK6) return;
    if (slot == 0) {
      static_cast<MC_Reg_Key*>(value)->release_reference();
    } else {
      static_cast<MC_Reg_Object*>(value)->release_reference();
    }
  }

  uint32_t GetDocCount() override { return static_cast<uint32_t>(docs.size()); }
  // An index past the end answers 0, which therefore cannot serve as the id of a real document.
  uint32_t GetDocIdByIndex(uint32_t index) override { return index < docs.size() ? docs[index].first : 0; }
  uint32_t GetPageCount(uint32_t doc_id) override {
    for (auto& d : docs) {
      if (d.first == doc_id) return static_cast<uint32_t>(d.second.size());
    }
    // An unknown document differs from one without pages, which answers 0; read as a signed number
    // this value is -1.
    return 0xFFFFFFFFu;
  }
  // Page numbers count from zero: with docs {{7, {3, 4}}}, number 1 of document 7 is page 4, and
  // number 2 answers 0, as an unknown document does.
  uint32_t GetPageIdByNo(uint32_t doc_id, uint32_t no) override {
    for (auto& d : docs) {
      if (d.first == doc_id) return no < d.second.size() ? d.second[no] : 0;
    }
    return 0;
  }
  uint32_t SetDocParam(uint32_t doc_id, int32_t key, void* value) override {
    // The refusal comes before the map is touched, so the caller still owns the reference it meant
    // to hand over. Slots other than the key slot keep accepting values.
    if (refuse_key_slots && key == DS_DOC_SLOT_KEY) return 1;
    // An earlier value is overwritten without being released; whoever replaces a reference has to
    // release the old one first.
    doc_slots[{doc_id, key}] = value;
    return 0;
  }
  // A slot that was not set is no error: the answer is 0 and the output null, just as for a slot
  // set to null. Callers must test the pointer, not the return code.
  uint32_t GetDocParam(uint32_t doc_id, int32_t key, void** value) override {
    auto it = doc_slots.find({doc_id, key});
    *value = it != doc_slots.end() ? it->second : nullptr;
    return 0;
  }
  uint32_t SetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void* value) override {
    // Works as in SetDocParam, but compares with the page's key slot, so the one flag refuses both
    // kinds of key.
    if (refuse_key_slots && key == DS_PAGE_SLOT_KEY) return 1;
    page_slots[{doc_id, page_id, key}] = value;
    return 0;
  }
  uint32_t GetPageParam(uint32_t doc_id, uint32_t page_id, int32_t key, void** value) override {
    auto it = page_slots.find({doc_id, page_id, key});
    *value = it != page_slots.end() ? it->second : nullptr;
    return 0;
  }
  uint32_t SerializeDocHeader(uint32_t, CMufArchive* ar) override {
    ar->Write(doc_header.data(), static_cast<uint32_t>(doc_header.size()));
    return 0;
  }
  uint32_t SerializePageHeader(uint32_t, uint32_t, CMufArchive* ar) override {
    ar->Write(page_header.data(), static_cast<uint32_t>(page_header.size()));
    return 0;
  }
  uint32_t SerializePageAnnot(uint32_t, uint32_t, uint32_t, CMufArchive* ar, bool, uint32_t) override {
    ar->Write(annot.data(), static_cast<uint32_t>(annot.size()));
    return 0;
  }
  void PageKeyReady(uint32_t doc_id, uint32_t page_id) override {
    calls.push_back("PageKeyReady " + std::to_string(doc_id) + " " + std::to_string(page_id));
  }
  uint32_t DeleteAnnot(uint32_t doc_id, uint32_t page_id, uint32_t annot_id) override {
    calls.push_back("DeleteAnnot " + std::to_string(doc_id) + " " + std::to_string(page_id) + " " +
                    std::to_string(annot_id));
    return 0;
  }
  void SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour, uint32_t, uint32_t) override {
    char text[64];
    // The colour is written as eight hex digits and the last two arguments are dropped. The
    // longest line takes 15 + 10 + 1 + 10 + 1 + 8 = 45 characters, which fits the buffer with its
    // terminator.
    snprintf(text, sizeof(text), "SetPageBgColor %u %u %08X", doc_id, page_id, colour);
    calls.push_back(text);
  }
  void SetNewDocPageSize(uint32_t doc_id, int32_t w, int32_t h, uint32_t) override {
    calls.push_back("SetNewDocPageSize " + std::to_string(doc_id) + " " + std::to_string(w) + " " +
                    std::to_string(h));
  }
  uint32_t SetPagePPI(uint32_t doc_id, uint32_t page_id, int32_t x, int32_t y) override {
    calls.push_back("SetPagePPI " + std::to_string(doc_id) + " " + std::to_string(page_id) + " " +
                    std::to_string(x) + " " + std::to_string(y));
    return 0;
  }
};

using FakeModel = FakeModelT<IDsSessionModel>;

// Stands at the other end of a session: each report becomes a line in `calls`, with archives
// reduced to their length, while `has_token` and `keep_headers` decide what the session gets as an
// answer.
class RecordingComponent : public CDsSessionComponent {
 public:
  std::vector<std::string> calls;
  DsShareToken token;
  bool has_token = false;
  std::vector<uint8_t> token_bytes;
  // The answer to both header reports. It starts as false, so a test that wants headers accepted
  // has to set it first.
  bool keep_headers = false;

  void OnSessionJoin() override { calls.push_back("OnSessionJoin"); }
  void OnSessionLeave(uint32_t reason) override { calls.push_back("OnSessionLeave " + std::to_string(reason)); }
  void OnReceivePDU(CPsPDU* pdu) override { calls.push_back("OnReceivePDU " + std::to_string(pdu->type())); }
  void OnRemoveDocPage(uint32_t doc_id, uint32_t page_id) override {
    calls.push_back("OnRemoveDocPage " + std::to_string(doc_id) + " " + std::to_string(page_id));
  }
  void OnRemoveAllDocs() override { calls.push_back("OnRemoveAllDocs"); }
  // The pointer leads into this object, so it must not be used after the component is gone.
  const DsShareToken* GetShareToken() override { return has_token ? &token : nullptr; }
  void OnShareTokenMsg(const uint8_t*, uint32_t length) override {
    calls.push_back("OnShareTokenMsg " + std::to_string(length));
  }
  bool OnDocHeaderUpdate(uint32_t doc_id, uint32_t, CMufArchive* ar, MC_Reg_Object*) override {
    calls.push_back("OnDocHeaderUpdate " + std::to_string(doc_id) + " " + std::to_string(ar->GetLength()));
    return keep_headers;
  }
  bool OnPageHeaderInfoUpdate(uint32_t doc_id, uint32_t page_id, CMufArchive* ar, MC_Reg_Object*) override {
    calls.push_back("OnPageHeaderInfoUpdate " + std::to_string(doc_id) + " " + std::to_string(page_id) + " " +
                    std::to_string(ar->GetLength()));
    return keep_headers;
  }
  void OnAnnotDataReady(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* ar,
                        MC_Reg_Object*) override {
    calls.push_back("OnAnnotDataReady " + std::to_string(doc_id) + " " + std::to_string(page_id) + " " +
                    std::to_string(annot_id) + " " + std::to_string(ar->GetLength()));
  }
  void OnPageDeReady(uint32_t doc_id, uint32_t page_id, uint32_t de_id, CMufArchive*, MC_Reg_Object*) override {
    calls.push_back("OnPageDeReady " + std::to_string(doc_id) + " " + std::to_string(page_id) + " " +
                    std::to_string(de_id));
  }
  void OnCurrentPageUpdate(uint32_t doc_id, uint32_t page_id, bool bReg) override {
    calls.push_back("OnCurrentPageUpdate " + std::to_string(doc_id) + " " + std::to_string(page_id) + " " +
                    (bReg ? "1" : "0"));
  }
  void OnCurrentDocUpdate(uint32_t doc_id) override { calls.push_back("OnCurrentDocUpdate " + std::to_string(doc_id)); }
};

// One recorded request. `op` tells the kind, and fields which that kind does not use keep their
// zero or empty value. `sender` and `data` are not constructor arguments and are filled in
// afterwards.
struct CoreCall {
  CoreCall(std::string o, std::string k, std::string n = "", uint32_t i = 0, uint32_t b = 0, uint32_t e = 0,
           uint64_t p = 0)
      : op(std::move(o)), key(std::move(k)), name(std::move(n)), id(i), begin(b), end(e), producer(p) {}
  std::string op;
  std::string key;
  std::string name;
  uint32_t id = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
  uint64_t producer = 0;
  uint64_t sender = 0;
  std::vector<uint8_t> data;
};

// The session with its core requests recorded. A user handle stands in
// for the attachment (never used: no request reaches the core).
class WatchedSession : public CDsSession {
 public:
  WatchedSession(CDsSessionComponent* component, MC_Conference* conference) : CDsSession(component, conference) {}
  std::vector<CoreCall> core;
  // What the recorded requests return. The call is recorded before the return, so with a nonzero
  // value a test sees both the attempt and how the session takes the failure.
  int result = 0;

  int RequestRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) override {
    core.push_back({"register_key", key_name});
    return result;
  }
  int RequestDeleteKey(const char* key_name, uint16_t) override {
    core.push_back({"delete_key", key_name});
    return result;
  }
  int RequestRegisterObject(const char* key_name, uint16_t, MC_Reg_Obj_Record* record) override {
    CoreCall c{"register_obj", key_name, record->name, record->obj_id};
    // The bytes are copied because the record belongs to the caller and may be gone when the test
    // looks. An object without initial data leaves `data` empty.
    if (record->data != nullptr) c.data.assign(record->data, record->data + record->data_length);
    core.push_back(c);
    return result;
  }
  int RequestDeleteObject(const char* key_name, uint16_t, const char* obj_name, uint32_t obj_id) override {
    core.push_back({"delete_obj", key_name, obj_name, obj_id});
    return result;
  }
  int RequestEditUpdate(uint32_t, uint32_t edit_id, uint32_t begin, uint32_t end, const uint8_t* data,
                        uint32_t length, uint64_t sender, uint64_t producer) override {
    // An edit update is addressed by its edit id, so key and name stay empty and
    // Names("edit_update") gives empty strings; tests must look at `core` itself.
    CoreCall c{"edit_update", "", "", edit_id, begin, end, producer};
    c.sender = sender;
    c.data.assign(data, data + length);
    core.push_back(c);
    return result;
  }
  int RequestParameterUpdate(uint32_t, const char* key_name, uint16_t, uint8_t, const char* obj_name,
                             uint32_t length, const uint8_t* data) override {
    CoreCall c{"param_update", key_name, obj_name};
    c.data.assign(data, data + length);
    core.push_back(c);
    return result;
  }
  // Neither recorded nor governed by `result`, so leaving succeeds even in a test that makes other
  // requests fail.
  int RequestLeave() override { return 0; }
  // Answers true with no attachment behind it, so code that asks first still goes on to the
  // request methods above.
  bool HasAttachment() override { return true; }

  // The names of the calls of one kind, in order.
  std::vector<std::string> Names(const std::string& op) const {
    std::vector<std::string> out;
    for (const CoreCall& c : core) {
      // Key requests have no object name and are listed by key, such as
      // "/SESS4/Documents/Document_1234_7"; object requests are listed by name, such as
      // "Annot5_4d2".
      if (c.op == op) out.push_back(c.name.empty() ? c.key : c.name);
    }
    return out;
  }

 protected:
  // Protected, so a test can neither put the session on the stack nor delete it directly.
  ~WatchedSession() override = default;
};

// What a peer's registrations and updates look like to a session, as the
// core delivers them.
inline void AnnounceKey(CDsSession* session, const char* name, uint16_t key_id) {
  // Zeroed first, so fields not set below reach the session as 0. The struct lives on this stack
  // and is valid just for the duration of handle_msg.
  IMCC_Key_Indication ind = {};
  // A name longer than the field is cut off but still terminated.
  snprintf(ind.key_name, sizeof(ind.key_name), "%s", name);
  ind.key_id = key_id;
  session->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
}
// Announces a single object. The key id must be the one given to AnnounceKey for the parent key,
// since the indication carries no key name.
inline void AnnounceObject(CDsSession* session, uint16_t key_id, uint8_t type, const char* name, uint32_t obj_id) {
  MC_Reg_Obj_Record record;
  record.type = type;
  snprintf(record.name, sizeof(record.name), "%s", name);
  record.obj_id = obj_id;
  // The indication takes an array of record pointers, so even one record needs this array; both
  // stay alive until handle_msg returns.
  MC_Reg_Obj_Record* records[1] = {&record};
  IMCC_Obj_Indication ind = {};
  ind.key_id = key_id;
  ind.number_of_objects = 1;
  ind.objects = records;
  session->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
}
inline void UpdateParameter(CDsSession* session, const char* key, const char* name, const uint8_t* data,
                            uint32_t length) {
  IMCC_Parameter_Update update = {};
  update.key_name = reinterpret_cast<const uint8_t*>(key);
  // Names travel as pointer and length without the terminating null. The length has 16 bits, so a
  // name must stay below 65536 characters.
  update.key_name_length = static_cast<uint16_t>(strlen(key));
  update.obj_name = reinterpret_cast<const uint8_t*>(name);
  update.obj_name_length = static_cast<uint16_t>(strlen(name));
  update.data = data;
  update.data_length = length;
  session->handle_msg(IMCC_CB_PARAMETER_UPDATE_INDICATION, &update);
}
// The start position stays 0 from the initializer. The data is passed by pointer, not copied here,
// so the caller's buffer must outlive the call.
inline void UpdateEdit(CDsSession* session, uint32_t edit_id, const uint8_t* data, uint32_t length,
                       uint32_t end = 0) {
  IMCC_Edit_Update edit = {};
  edit.edit_id = edit_id;
  edit.end_pos = end;
  edit.edit_data = data;
  edit.edit_data_length = length;
  session->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &edit);
}
// A peer's document 3 of user 77 with page 1, under key ids 30 and 31.
constexpr const char* kPeerDocKey = "/SESS4/Documents/Document_77_3";
// The page's path is the document's path plus one part, so the two constants must change together.
constexpr const char* kPeerPageKey = "/SESS4/Documents/Document_77_3/Page1";
// The document goes first, as the parent in the path, then its page. Afterwards a test can look
// the keys up with GetDocKey(3) and GetPageKey(3, 1).
inline void AnnouncePeerPage(CDsSession* session) {
  AnnounceKey(session, kPeerDocKey, 30);
  AnnounceKey(session, kPeerPageKey, 31);
}

}  // namespace ds_testing

#endif  // DATACONF_DOCSHARE_TESTING_DS_SESSION_FAKES_H
