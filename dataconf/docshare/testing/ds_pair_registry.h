// The server's registry for document-share components in one process:
// each participant is the real component with its real document model,
// whose session sends its registry requests here instead of to the core.
// A registration is confirmed to its owner and announced to everybody, an
// object gets the server's id (key id high, index low), parameter and edit
// updates reach the others, deletions everybody. Deliveries are queued and
// handed out by Pump, so no session is re-entered from its own request.
//
// Requests may come from any thread (a conference's component makes them on
// "MAIN" while a test thread pumps): the queue and the numbering are under
// the registry's lock, which a delivery never holds. A session delivered to
// off its own thread posts the indication to its home thread.
#ifndef DATACONF_DOCSHARE_TESTING_DS_PAIR_REGISTRY_H
#define DATACONF_DOCSHARE_TESTING_DS_PAIR_REGISTRY_H

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/mcs/mc_conference.h"

namespace ds_testing {

class PairRegistry;

// A session whose core requests go to the shared registry.
class RelayedSession : public CDsSession {
 public:
  RelayedSession(CDsSessionComponent* component, MC_Conference* conference, PairRegistry* registry)
      : CDsSession(component, conference), m_registry(registry) {}
  int RequestRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) override;
  int RequestDeleteKey(const char* key_name, uint16_t) override;
  int RequestRegisterObject(const char* key_name, uint16_t, MC_Reg_Obj_Record* record) override;
  int RequestDeleteObject(const char* key_name, uint16_t, const char* obj_name,
                          uint32_t obj_id) override;
  int RequestEditUpdate(uint32_t, uint32_t edit_id, uint32_t begin, uint32_t end,
                        const uint8_t* data, uint32_t length, uint64_t, uint64_t) override;
  int RequestParameterUpdate(uint32_t, const char* key_name, uint16_t, uint8_t obj_type,
                             const char* obj_name, uint32_t length, const uint8_t* data) override;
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
  // Every participant's session, set up before requests flow.
  std::vector<CDsSession*> sessions;

  void Post(std::function<void()> delivery) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.push_back(std::move(delivery));
  }
  // Hands out the deliveries queued so far and those they queue, in order.
  void Pump() {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_queue.empty()) return;
        next = std::move(m_queue.front());
        m_queue.pop_front();
      }
      next();
    }
  }
  // Deliveries queued and not handed out yet.
  size_t Queued() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_queue.size();
  }
  // Forgets what is still queued (the sessions are going).
  void Drop() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_queue.clear();
  }
  uint16_t KeyId(const std::string& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    uint16_t& id = m_keys[name];
    if (id == 0) id = static_cast<uint16_t>(m_keys.size() + 10);
    return id;
  }
  std::string KeyName(uint16_t id) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& entry : m_keys) {
      if (entry.second == id) return entry.first;
    }
    return "";
  }
  // As the server numbers them: the key's id in the high half, the
  // object's index within its key in the low half.
  uint32_t NextObjectId(uint16_t key_id) {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<uint32_t>(key_id) << 16 | ++m_lastIndex[key_id];
  }

 private:
  mutable std::mutex m_lock;
  std::deque<std::function<void()>> m_queue;
  std::map<std::string, uint16_t> m_keys;
  std::map<uint16_t, uint16_t> m_lastIndex;
};

inline int RelayedSession::RequestRegisterKey(const char* key_name, uint32_t, uint32_t, uint32_t) {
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

inline int RelayedSession::RequestDeleteKey(const char* key_name, uint16_t) {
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

inline int RelayedSession::RequestRegisterObject(const char* key_name, uint16_t,
                                                 MC_Reg_Obj_Record* record) {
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

inline int RelayedSession::RequestDeleteObject(const char* key_name, uint16_t, const char* obj_name,
                                               uint32_t obj_id) {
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

inline int RelayedSession::RequestEditUpdate(uint32_t, uint32_t edit_id, uint32_t begin,
                                             uint32_t end, const uint8_t* data, uint32_t length,
                                             uint64_t, uint64_t) {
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

inline int RelayedSession::RequestParameterUpdate(uint32_t, const char* key_name, uint16_t,
                                                  uint8_t obj_type, const char* obj_name,
                                                  uint32_t length, const uint8_t* data) {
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
  Participant(PairRegistry* registry, uint32_t user_no)
      : CDsComponent(nullptr), m_registry(registry), m_userNo(user_no) {}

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

}  // namespace ds_testing

#endif  // DATACONF_DOCSHARE_TESTING_DS_PAIR_REGISTRY_H
