#include "dataconf/mcs/mc_session.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_names.h"

namespace {

// A name from a record, bounded by its field even when the sender left it
// unterminated.
std::string bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

MC_Session::MC_Session(MC_Conference* conference) : MC_Timer(mc_registry_engine()), m_conference(conference) {
  char key[MC_OBJECT_KEY_SIZE];
  (void)snprintf(key, sizeof(key), "Sess_%u", conference != nullptr ? conference->get_conf_id() : 0u);
  set_obj_key(key);
}

MC_Session::~MC_Session() {
  cleanup();
  m_conference = nullptr;
  m_startup = nullptr;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]delete...";
  m_component_map.clear();
}

// ---- derived sessions' calls: nothing here ----

void MC_Session::on_session_create_cfm(uint32_t) {}
void MC_Session::on_session_join_cfm(uint32_t) {}
void MC_Session::on_session_terminate_ind(uint32_t) {}
void MC_Session::on_session_terminate_notify() {}
void MC_Session::handle_msg(uint32_t, const void*) {}
void MC_Session::on_session_reserved1() {}
void MC_Session::on_session_reserved2() {}
void MC_Session::on_session_attached() {}

// ---- join and attach ----

int MC_Session::attach(bool by_type, uint8_t sess_id, uint8_t sess_type, uint8_t sess_flag, uint8_t sess_info_len,
                       const uint8_t* sess_info, uint8_t use_queue) {
  const char* step = by_type ? "attach_session" : "join_request";
  char key[MC_OBJECT_KEY_SIZE];
  if (snprintf(key, sizeof(key), "%s_%hhu", get_obj_key(), sess_id) < 0) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]snprintf_s failed.";
  } else {
    set_obj_key(key);
  }
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]" << step << ". sess_type=" << static_cast<uint32_t>(sess_type)
                      << ", sess_id=" << static_cast<uint32_t>(sess_id)
                      << ", sess_flag=" << static_cast<uint32_t>(sess_flag)
                      << ", sess_info_len=" << static_cast<uint32_t>(sess_info_len)
                      << ", sess_use_queue=" << (use_queue != 0 ? "true" : "false");
  MC_ASSERT(!m_user_h);
  MC_ASSERT(sess_type > 0);
  if (m_conference == nullptr) {
    // Nothing to attach to; a join without a conference is refused too
    // rather than reaching through a null conference.
    return MC_SESS_NO_CONFERENCE;
  }
  m_sess_type = sess_type;
  m_sess_id = sess_id;
  m_sess_flag = sess_flag;
  m_sess_info_len = sess_info_len;
  delete[] m_sess_info;
  m_sess_info = nullptr;
  if (sess_info_len != 0) {
    m_sess_info = new (std::nothrow) uint8_t[sess_info_len]();
    if (m_sess_info != nullptr && sess_info != nullptr) memcpy(m_sess_info, sess_info, sess_info_len);
  }
  int err = m_conference->session_attach_request(this);
  if (err != 0) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]" << step << " session_attach_request err=" << err;
    return err;
  }
  m_attached = true;
  m_use_queue = use_queue;
  err = imcc_user_attach_request(m_conference->get_domain_handle(), by_type ? sess_type : sess_id, this,
                                 &MC_Session::imcc_user_callback, use_queue, &m_user_h);
  if (err != 0) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]" << step << " imcc_user_attach_request err=" << err;
  }
  return err;
}

int MC_Session::join_request(uint8_t sess_id, uint8_t sess_type, uint8_t sess_flag, uint8_t sess_info_len,
                             const uint8_t* sess_info, uint8_t use_queue) {
  return attach(false, sess_id, sess_type, sess_flag, sess_info_len, sess_info, use_queue);
}

int MC_Session::attach_session(uint8_t sess_id, uint8_t sess_type, uint8_t sess_flag, uint8_t sess_info_len,
                               const uint8_t* sess_info, uint8_t use_queue) {
  return attach(true, sess_id, sess_type, sess_flag, sess_info_len, sess_info, use_queue);
}

// ---- the user's callbacks ----

void MC_Session::imcc_user_callback(void* context, uint32_t type, const void* record) {
  if (context == nullptr) return;
  MC_Session* session = static_cast<MC_Session*>(context);
  switch (type) {
    case IMCC_CB_USER_ATTACH_CONFIRM:
      session->on_user_attach_cfm(static_cast<const IMCC_Attach_Confirm*>(record));
      break;
    case IMCC_CB_USER_DETACH_INDICATION:
      session->on_user_detach_ind(static_cast<const IMCC_Detach_Indication*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_CONFIRM:
      session->on_session_key_reg_cfm(static_cast<const IMCC_Key_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_INDICATION:
      session->on_session_key_reg_ind(static_cast<const IMCC_Key_Indication*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_CONFIRM:
      session->on_session_obj_reg_cfm(static_cast<const IMCC_Obj_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_INDICATION:
      session->on_session_obj_reg_ind(static_cast<const IMCC_Obj_Indication*>(record));
      break;
    default:
      session->handle_msg(type, record);
      break;
  }
}

void MC_Session::on_user_attach_cfm(const IMCC_Attach_Confirm*) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received user_attach_cfm...sess_id="
                      << static_cast<uint32_t>(m_sess_id);
}

void MC_Session::on_user_detach_ind(const IMCC_Detach_Indication*) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received user_detach_ind...";
  // The user is gone already: no detach request.
  m_user_h = nullptr;
}

bool MC_Session::is_own_key(const char* key_name) const {
  char own[32];
  (void)snprintf(own, sizeof(own), "/SESS%u", static_cast<unsigned>(m_sess_id));
  return strcasecmp(bounded(key_name, MC_KEY_NAME_CAPACITY).c_str(), own) == 0;
}

void MC_Session::on_session_key_reg_cfm(const IMCC_Key_Confirm* record) {
  if (record == nullptr) return;
  const std::string name = bounded(record->key_name, sizeof(record->key_name));
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received key_reg_cfm. key_name=" << name.c_str()
                      << ", key_id = " << record->key_id << ",m_sess_id=" << static_cast<uint32_t>(m_sess_id)
                      << ", result = " << record->result;
  if (m_conference == nullptr) return;
  if (!is_own_key(name.c_str())) {
    MC_Reg_Key* key = m_conference->get_key(name.c_str());
    if (key == nullptr) return;
    if (record->result == 0 && key->get_key_id() == 0) key->set_key_id(record->key_id);
    handle_msg(IMCC_CB_REGISTER_KEY_CONFIRM, record);
    return;
  }
  if (m_startup != nullptr) m_startup->set_key_id(record->key_id);
  if ((m_sess_flag & MC_SESS_FLAG_WAIT_ROSTER) == 0) on_session_join_cfm(0);
}

void MC_Session::on_session_key_reg_ind(const IMCC_Key_Indication* record) {
  if (record == nullptr) return;
  const std::string name = bounded(record->key_name, sizeof(record->key_name));
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received key_reg_ind. key_name=" << name.c_str()
                      << ", key_id=" << record->key_id;
  if (m_conference == nullptr) return;
  if (!is_own_key(name.c_str()) || m_startup != nullptr) {
    MC_Reg_Key* key = m_conference->get_key(name.c_str());
    if (key != nullptr && key->get_key_id() == 0) key->set_key_id(record->key_id);
    handle_msg(IMCC_CB_REGISTER_KEY_INDICATION, record);
    return;
  }
  m_startup = m_conference->create_key(name.c_str(), record->key_id);
  if (m_startup == nullptr) return;
  m_startup->set_permission(record->permission);
  m_startup->set_monitor_channel(static_cast<uint8_t>(record->monitor_channel));
  m_startup->set_owner(record->owner_node_id);
  if ((m_sess_flag & MC_SESS_FLAG_WAIT_ROSTER) == 0) on_session_join_cfm(0);
}

void MC_Session::log_obj_entry(const char* lead, uint32_t type, const char* name, uint32_t obj_id, uint32_t result) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]" << lead << " obj_type=" << type << ", obj_name=" << name
                      << ", obj_id=" << obj_id << ", result=" << result;
}

void MC_Session::on_session_obj_reg_cfm(const IMCC_Obj_Confirm* record) {
  if (record == nullptr) return;
  const std::string key_name = bounded(record->key_name, sizeof(record->key_name));
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received obj_reg_cfm. key_name=" << key_name.c_str()
                      << ", key_id=" << record->key_id;
  if (m_startup == nullptr || m_conference == nullptr) return;
  const uint16_t count = record->objects != nullptr ? record->number_of_objects : 0;
  if (record->key_id == m_startup->get_key_id()) {
    if (count == 0) return;
    bool further = false;
    for (uint16_t i = 0; i < count; ++i) {
      const IMCC_Obj_Confirm_Entry& entry = record->objects[i];
      const std::string name = bounded(entry.obj_name, sizeof(entry.obj_name));
      log_obj_entry("obj_reg_cfm startup", entry.obj_type, name.c_str(), entry.obj_id, entry.result);
      if ((m_sess_flag & MC_SESS_FLAG_WAIT_ROSTER) != 0 && entry.obj_type == MC_SESS_ROSTER_TYPE &&
          strcasecmp(name.c_str(), MC_SESS_ROSTER_NAME) == 0 && m_roster_obj_id == 0) {
        m_roster_obj_id = entry.obj_id;
        on_session_join_cfm(0);
      } else {
        further = true;
      }
    }
    if (!further) return;
  }
  for (uint16_t i = 0; i < count; ++i) {
    const IMCC_Obj_Confirm_Entry& entry = record->objects[i];
    const std::string name = bounded(entry.obj_name, sizeof(entry.obj_name));
    if (record->key_id != m_startup->get_key_id()) {
      log_obj_entry("obj_reg_cfm startup", entry.obj_type, name.c_str(), entry.obj_id, entry.result);
    }
    MC_Reg_Object* object = m_conference->get_object_by_name(record->key_id, name.c_str());
    if (object != nullptr && entry.result == 0) object->set_obj_id(entry.obj_id);
  }
  handle_msg(IMCC_CB_REGISTER_OBJ_CONFIRM, record);
}

void MC_Session::on_session_obj_reg_ind(const IMCC_Obj_Indication* record) {
  if (record == nullptr) return;
  const std::string key_name = bounded(record->key_name, sizeof(record->key_name));
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received obj_reg_ind key_name=" << key_name.c_str()
                      << ", key_id=" << record->key_id;
  if (m_startup == nullptr) return;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received obj_reg_ind key_id=" << m_startup->get_key_id();
  if (record->key_id != m_startup->get_key_id()) {
    handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, record);
    return;
  }
  const uint16_t count = record->objects != nullptr ? record->number_of_objects : 0;
  if (count == 0) return;
  bool further = false;
  for (uint16_t i = 0; i < count; ++i) {
    const MC_Reg_Obj_Record* object = record->objects[i];
    if (object == nullptr) continue;
    const std::string name = bounded(object->name, sizeof(object->name));
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]session_obj_reg_ind obj_type="
                        << static_cast<uint32_t>(object->type) << ", obj_name=" << name.c_str()
                        << ", obj_id=" << object->obj_id;
    if (object->type == MC_SESS_ROSTER_TYPE && strcasecmp(name.c_str(), MC_SESS_ROSTER_NAME) == 0 &&
        m_roster_obj_id == 0) {
      m_roster_obj_id = object->obj_id;
      on_session_join_cfm(0);
    } else {
      further = true;
    }
  }
  if (further) handle_msg(IMCC_CB_REGISTER_OBJ_INDICATION, record);
}

int MC_Session::on_session_register_cfm(uint32_t result, uint8_t sess_id) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key()
                      << "]received session_register_cfm: result=" << GetImccResultName(static_cast<int32_t>(result))
                      << ", sess_id=" << static_cast<uint32_t>(sess_id);
  MC_ASSERT(!m_user_h);
  if (result != 0) {
    on_session_create_cfm(result);
    return static_cast<int>(result);
  }
  m_sess_id = sess_id;
  char key[MC_OBJECT_KEY_SIZE];
  if (snprintf(key, sizeof(key), "%s_%hhu", get_obj_key(), sess_id) >= 0) set_obj_key(key);
  if (m_conference == nullptr) return MC_SESS_NO_CONFERENCE;
  return imcc_user_attach_request(m_conference->get_domain_handle(), sess_id, this, &MC_Session::imcc_user_callback,
                                  m_use_queue, &m_user_h);
}

void MC_Session::on_session_unregister_ind() {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]received session_unregister_ind..., ref_cnt = "
                      << get_ref_cnt();
  add_reference();  // the release below must not end the session mid-way
  on_session_terminate_notify();
  if (m_user_h != nullptr) {
    imcc_user_detach_request(m_user_h);
    m_user_h = nullptr;
  }
  on_session_terminate_ind(0);
  if (m_conference != nullptr) {
    if (m_startup != nullptr) {
      m_conference->delete_sub_key(m_startup);
      m_startup->release_reference();
      m_startup = nullptr;
    }
    m_conference = nullptr;
  }
  release_reference();
}

// ---- local requests ----

void MC_Session::register_key_request(uint8_t sess_id) {
  if (m_conference == nullptr) return;
  if (m_startup != nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]MC_Session::register_key_request m_startup has existed";
    return;
  }
  char name[32];
  (void)snprintf(name, sizeof(name), "/SESS%u", static_cast<unsigned>(sess_id));
  m_startup = m_conference->create_key(name, 0);
  if (m_startup == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]MC_Session::register_key_request m_startup null";
    return;
  }
  m_startup->set_permission(MC_SESS_KEY_PERMISSION);
  m_startup->set_monitor_channel(m_sess_id);
  m_startup->set_owner(m_conference->get_my_user_No());
}

int MC_Session::leave_request() {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]leave_request...";
  add_reference();
  if (m_user_h != nullptr) {
    imcc_user_detach_request(m_user_h);
    m_user_h = nullptr;
  }
  if (m_conference != nullptr && m_attached) m_conference->session_detach_request(this);
  m_attached = false;
  cleanup();
  release_reference();
  return 0;
}

void MC_Session::cleanup() {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]cleanup...";
  if (m_user_h != nullptr) {
    imcc_user_detach_request(m_user_h);
    m_user_h = nullptr;
  }
  delete[] m_sess_info;
  m_sess_info = nullptr;
  if (m_startup != nullptr) {
    if (m_conference != nullptr) m_conference->delete_sub_key(m_startup);
    m_startup->release_reference();
    m_startup = nullptr;
  }
}

void MC_Session::update_session_user_No(uint64_t user_No) {
  m_sess_user_No = user_No;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Session::update_session_user_No, sess_user_No = " << user_No;
}

void MC_Session::update_session_sharer_user_No(uint64_t user_No) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key()
                      << "]MC_Session::update_session_sharer_user_No, sess_sharer_user_No = " << user_No;
  m_sess_sharer_user_No = user_No;
}

void MC_Session::update_obj_base_id(uint32_t key_id) {
  const uint32_t low = static_cast<uint32_t>(m_sess_user_No) + static_cast<uint32_t>(time(nullptr));
  m_obj_id_base = (key_id << 16) | (low % 65536u);
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Session::update_obj_base_id, key_id = " << key_id
                      << " m_obj_id_base = " << m_obj_id_base;
}

std::vector<std::string> split_key_name(const char* text, const char* separator) {
  std::vector<std::string> pieces;
  if (text == nullptr) return pieces;
  const std::string whole(text);
  const std::string sep(separator != nullptr ? separator : "");
  if (sep.empty()) {
    if (!whole.empty()) pieces.push_back(whole);
    return pieces;
  }
  size_t from = 0;
  for (;;) {
    const size_t at = whole.find(sep, from);
    const std::string piece = whole.substr(from, at == std::string::npos ? std::string::npos : at - from);
    if (!piece.empty()) pieces.push_back(piece);
    if (at == std::string::npos) break;
    from = at + sep.size();
  }
  return pieces;
}
