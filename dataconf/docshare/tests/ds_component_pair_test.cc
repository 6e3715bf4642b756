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
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/testing/ds_component_fakes.h"
#include "dataconf/mcs/mc_conference.h"

namespace ds_component_pair_test {

class PairRegistry;

// A session whose core requests go to the shared registry.
class RelayedSession : public CDsSession {
 public:
  RelayedSession(CDsSessionComponent* component, MC_Conference* conference, PairRegistry* registry)
      : CDsSession(component, conference), m_registry(registry) {}
  int RequestRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) override;
  int RequestDeleteKey(const char* key_name, uint16_t) override;
  int RequestRegisterObject(const char* key_name, uint16_t, MC_Reg_Obj_Record* record) override;
  int RequestDeleteObject(const char* key_name, uint16_t, const char* obj_name, uint32_t obj_id) override;
  int RequestEditUpdate(uint32_t, uint32_t edit_id, uint32_t begin, uint32_t end, const uint8_t* data,
                        uint32_t length, uint64_t, uint64_t) override;
  int RequestParameterUpdate(uint32_t, const char* key_name, uint16_t, uint8_t obj_type, const char* obj_name,
                             uint32_t length, const uint8_t* data) override;
  int RequestLeave() override { return 0; }
  bool HasAttachment() override { return true; }

 protected:
  ~RelayedSession() override = default;

 private:
  PairRegistry* m_registry;
};

// The server's registry: ids for keys and objects, and the deliveries,
// queued and handed out by Pump so no session is re-entered.
class PairRegistry {
 public:
  std::vector<CDsSession*> sessions;

  void Post(std::function<void()> delivery) { m_queue.push_back(std::move(delivery)); }
  void Pump() {
    while (!m_queue.empty()) {
      std::function<void()> next = std::move(m_queue.front());
      m_queue.pop_front();
      next();
    }
  }
  // Forgets what is still queued (the sessions are going).
  void Drop() { m_queue.clear(); }
  uint16_t KeyId(const std::string& name) {
    uint16_t& id = m_keys[name];
    if (id == 0) id = static_cast<uint16_t>(m_keys.size() + 10);
    return id;
  }
  std::string KeyName(uint16_t id) const {
    for (const auto& entry : m_keys) {
      if (entry.second == id) return entry.first;
    }
    return "";
  }
  // As the server numbers them: the key's id in the high half, the
  // object's index within its key in the low half.
  uint32_t NextObjectId(uint16_t key_id) { return static_cast<uint32_t>(key_id) << 16 | ++m_lastIndex[key_id]; }

 private:
  std::deque<std::function<void()>> m_queue;
  std::map<std::string, uint16_t> m_keys;
  std::map<uint16_t, uint16_t> m_lastIndex;
};

int RelayedSession::RequestRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) {
  const std::string name = key_name;
  const uint16_t id = m_registry->KeyId(name);
  m_registry->Post([this, name, id] {
    IMCC_Key_Confirm cfm = {};
    snprintf(cfm.key_name, sizeof(cfm.key_name), "%s", name.c_str());
    cfm.key_id = id;
    handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, &cfm);
    for (CDsSession* s : m_registry->sessions) {
      IMCC_Key_Indication ind = {};
      snprintf(ind.key_name, sizeof(ind.key_name), "%s", name.c_str());
      ind.key_id = id;
      s->handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, &ind);
    }
  });
  return 0;
}

int RelayedSession::RequestDeleteKey(const char* key_name, uint16_t) {
  const std::string name = key_name;
  m_registry->Post([this, name] {
    for (CDsSession* s : m_registry->sessions) {
      IMCC_Key_Record rec = {};
      snprintf(rec.key_name, sizeof(rec.key_name), "%s", name.c_str());
      rec.key_id = m_registry->KeyId(name);
      s->handle_msg(IMCC_CB_DELETE_KEY_INDICATION, &rec);
    }
  });
  return 0;
}

int RelayedSession::RequestRegisterObject(const char* key_name, uint16_t, MC_Reg_Obj_Record* record) {
  const std::string key = key_name;
  const uint16_t key_id = m_registry->KeyId(key);
  const uint32_t obj_id = m_registry->NextObjectId(key_id);
  const std::string name = record->name;
  const uint8_t type = record->type;
  std::vector<uint8_t> value;
  if (record->data != nullptr) value.assign(record->data, record->data + record->data_length);
  delete[] record->data;
  record->data = nullptr;
  m_registry->Post([this, key, key_id, obj_id, name, type, value] {
    IMCC_Obj_Confirm_Entry entry = {};
    entry.obj_type = type;
    snprintf(entry.obj_name, sizeof(entry.obj_name), "%s", name.c_str());
    entry.obj_id = obj_id;
    IMCC_Obj_Confirm cfm = {};
    snprintf(cfm.key_name, sizeof(cfm.key_name), "%s", key.c_str());
    cfm.key_id = key_id;
    cfm.number_of_objects = 1;
    cfm.objects = &entry;
    handle_msg(IMCC_CB_REGISTER_OBJ_CONFIRM, &cfm);
    for (CDsSession* s : m_registry->sessions) {
      MC_Reg_Obj_Record announced;
      announced.type = type;
      snprintf(announced.name, sizeof(announced.name), "%s", name.c_str());
      announced.obj_id = obj_id;
      if (!value.empty()) {
        announced.data = new uint8_t[value.size()];
        memcpy(announced.data, value.data(), value.size());
        announced.data_length = static_cast<uint32_t>(value.size());
      }
      MC_Reg_Obj_Record* records[1] = {&announced};
      IMCC_Obj_Indication ind = {};
      snprintf(ind.key_name, sizeof(ind.key_name), "%s", key.c_str());
      ind.key_id = key_id;
      ind.number_of_objects = 1;
      ind.objects = records;
      s->handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, &ind);
    }
  });
  return 0;
}

int RelayedSession::RequestDeleteObject(const char* key_name, uint16_t, const char* obj_name, uint32_t obj_id) {
  const std::string key = key_name;
  const std::string name = obj_name;
  m_registry->Post([this, key, name, obj_id] {
    for (CDsSession* s : m_registry->sessions) {
      IMCC_Deleted_Object del = {};
      snprintf(del.key_name, sizeof(del.key_name), "%s", key.c_str());
      del.key_id = m_registry->KeyId(key);
      snprintf(del.obj_name, sizeof(del.obj_name), "%s", name.c_str());
      del.obj_id = obj_id;
      s->handle_msg(IMCC_CB_DELETE_OBJ_INDICATION, &del);
    }
  });
  return 0;
}

int RelayedSession::RequestEditUpdate(uint32_t, uint32_t edit_id, uint32_t begin, uint32_t end, const uint8_t* data,
                                      uint32_t length, uint64_t, uint64_t) {
  std::vector<uint8_t> bytes(data, data + length);
  m_registry->Post([this, edit_id, begin, end, bytes] {
    for (CDsSession* s : m_registry->sessions) {
      if (s == this) continue;
      IMCC_Edit_Update edit = {};
      edit.edit_id = edit_id;
      edit.begin_pos = begin;
      edit.end_pos = end;
      edit.edit_data = bytes.data();
      edit.edit_data_length = static_cast<uint32_t>(bytes.size());
      s->handle_msg(IMCC_CB_EDIT_UPDATE_INDICATION, &edit);
    }
  });
  return 0;
}

int RelayedSession::RequestParameterUpdate(uint32_t, const char* key_name, uint16_t, uint8_t obj_type,
                                           const char* obj_name, uint32_t length, const uint8_t* data) {
  const std::string key = key_name;
  const std::string name = obj_name;
  std::vector<uint8_t> bytes(data, data + length);
  m_registry->Post([this, key, name, obj_type, bytes] {
    for (CDsSession* s : m_registry->sessions) {
      if (s == this) continue;
      IMCC_Parameter_Update update = {};
      update.key_name = reinterpret_cast<const uint8_t*>(key.c_str());
      update.key_name_length = static_cast<uint16_t>(key.size());
      update.key_id = m_registry->KeyId(key);
      update.obj_type = obj_type;
      update.obj_name = reinterpret_cast<const uint8_t*>(name.c_str());
      update.obj_name_length = static_cast<uint16_t>(name.size());
      update.data = bytes.data();
      update.data_length = static_cast<uint32_t>(bytes.size());
      s->handle_msg(IMCC_CB_PARAMETER_UPDATE_INDICATION, &update);
    }
  });
  return 0;
}

// A participant: the real component and model, its session on the shared
// registry.
class Participant : public CDsComponent {
 public:
  Participant(PairRegistry* registry, uint32_t user_no) : CDsComponent(nullptr), m_registry(registry), m_userNo(user_no) {}

 protected:
  CDsSession* MakeSession(MC_Conference* conference) override {
    RelayedSession* session = new RelayedSession(this, conference, m_registry);
    session->update_session_user_No(m_userNo);
    session->register_key_request(4);
    m_registry->sessions.push_back(session);
    return session;
  }

 private:
  PairRegistry* m_registry;
  uint32_t m_userNo;
};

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
