/*
 * Takes a conference from entry to removal. join_request and init_conference share enter, which
 * checks the arguments, names the conference, creates its domain, builds the list of named items
 * and registers with the manager. Requests that send data then need m_state to be joined and go
 * through m_user_h, while received packets and session links are passed on to m_domain_h.
 * leave_request and destroy_conference both end a joined conference through cleanup, which drops
 * the timer, the user, the domain and the items.
 */
#include "dataconf/mcs/mc_conference.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_node_controller.h"
#include "support/securec/securec.h"

namespace {

const char kAddressDelimiters[] = " ;,|";

// Cuts text that is too long instead of failing: strnlen limits the count to capacity - 1, which
// leaves room for the terminator. A null source gives an empty text; capacity must be at least 1
// because to[0] is written first.
void copy_conf_text(char* to, uint32_t capacity, const char* from) {
  to[0] = '\0';
  if (from == nullptr) return;
  const errno_t ret = strncpy_s(to, capacity, from, strnlen(from, capacity - 1));
  if (ret != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << ret;
}

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

bool has_text(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

MC_Conference::MC_Conference(uint32_t site_id, uint32_t conf_id) : m_site_id(site_id), m_conf_id(conf_id) {
  set_obj_key("Conf_");
  MC_Node_Controller* nc = MC_Node_Controller::instance();
  if (nc != nullptr) {
    m_device_type = static_cast<uint8_t>(nc->device_type());
    m_os_type = static_cast<uint8_t>(nc->os_type());
    m_net_link_type = static_cast<uint8_t>(nc->net_link_type());
  }
  MC_Conference_Mgr* mgr = MC_Conference_Mgr::instance();
  if (site_id != 0 && conf_id != 0 && mgr != nullptr) mgr->add_conference(this);
}

MC_Conference::~MC_Conference() {
  delete[] m_ui.user_info;
  m_ui.user_info = nullptr;
  free_items();
  m_user_h = nullptr;
  m_domain_h = nullptr;
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]MC_Conference delete...";
}

// ---- indications: nothing here; the conference logic overrides them ----

void MC_Conference::on_conf_ms_version_ind(uint32_t) {}
void MC_Conference::on_imcc_message(uint32_t, const void*) {}
void MC_Conference::on_conf_track_ind(uint32_t, const char*) {}
void MC_Conference::on_conf_track_type_ind(uint32_t, const char*) {}
void MC_Conference::on_restart_share(uint64_t) {}
void MC_Conference::on_conf_value_ind(uint32_t) {}
void MC_Conference::on_conf_reserved_ind(uint32_t) {}
int MC_Conference::on_conf_msg_aux_data_send_ind(void*) { return 0; }
int MC_Conference::on_conf_msg_data_recv_decrypt_ind(void*) { return 0; }

// ---- join and initialisation ----

int MC_Conference::join_request(const MC_Join_Args& args) { return enter(args, true); }

int MC_Conference::init_conference(const MC_Join_Args& args) { return enter(args, false); }

// Runs after the time stamp is written and before add_join_items cuts the server list, so the
// record shows the list as the caller gave it. The URI, user name and local address pass through
// the masking helpers.
void MC_Conference::log_join_record(const MC_Join_Args& args, bool is_join) {
  MC_LOG(MC_LOG_INFO) << "[T120]-[CONF][" << get_obj_key() << "]"
                      << (is_join ? "join_conf_request" : "init_conference") << ", svr_addr=" << or_empty(args.svr_addr)
                      << ", sbc_addr=" << or_empty(args.sbc_addr) << ", conf_id=" << args.conf_id << ", userMT=["
                      << static_cast<uint32_t>(args.userM) << ", " << static_cast<uint32_t>(args.userT) << "]"
                      << ", user_log_id=" << args.user_log_id
                      << ", user_log_uri=" << mc_mask_text{or_empty(args.user_log_uri), 3, 3}
                      << ", user_name=" << mc_mask_utf8{or_empty(args.user_name), 1}
                      << ", be_public=" << static_cast<uint32_t>(args.be_public) << ", capability=" << args.capability
                      << ", site_url=" << or_empty(args.site_url) << ", user_info_len=" << args.user_info_len
                      << ", time_stamp=" << m_time_stamp
                      << ", local_ip=" << mc_mask_addr{or_empty(args.local_ip), MC_CONF_ADDR_SIZE};
}

void MC_Conference::store_user_info(const MC_Join_Args& args) {
  delete[] m_ui.user_info;
  m_ui = MC_User_Info();
  copy_conf_text(m_ui.user_name, sizeof(m_ui.user_name), args.user_name);
  copy_conf_text(m_ui.user_log_uri, sizeof(m_ui.user_log_uri), args.user_log_uri);
  m_ui.user_log_id = args.user_log_id;
  m_ui.capability = args.capability;
  m_ui.be_public = args.be_public != 0 ? 1 : 0;
  if (args.user_info_len == 0) return;
  // Zero-filled, so a length given without data yields that many zero bytes. user_info_len is set
  // only at the end, after the allocation has succeeded.
  m_ui.user_info = new (std::nothrow) uint8_t[args.user_info_len]();
  if (m_ui.user_info == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[T120]-[CONF][" << get_obj_key() << "]m_ui.user_info is null.";
    return;
  }
  if (args.user_info != nullptr) memcpy(m_ui.user_info, args.user_info, args.user_info_len);
  m_ui.user_info_len = args.user_info_len;
}

// Stores a private copy, so the caller's value may go away afterwards. The length is kept in 16
// bits: 65536 becomes 0 and the item is dropped. A full list or a failed allocation also drops it
// without a report, and m_item_count grows only when the slot is complete.
void MC_Conference::add_item(const char* name, const void* value, uint32_t length) {
  if (value == nullptr || static_cast<uint16_t>(length) == 0 || m_item_count >= MC_CONF_ITEM_COUNT) return;
  const uint16_t kept = static_cast<uint16_t>(length);
  uint8_t* bytes = new (std::nothrow) uint8_t[kept];
  if (bytes == nullptr) return;
  memcpy(bytes, value, kept);
  MC_Conf_Item& item = m_items[m_item_count];
  copy_conf_text(item.name, sizeof(item.name), name);
  item.length = kept;
  item.bytes = bytes;
  ++m_item_count;
}

// Needs m_time_stamp filled, and refills the list from slot 0, so a repeated call leaves no old
// items. Texts are stored with their terminating zero, except userLoginId, whose length is strlen
// alone.
void MC_Conference::add_join_items(const MC_Join_Args& args) {
  free_items();
  const uint8_t one = 1;
  if (has_text(args.htfg)) add_item("htfg", &one, 1);
  if (has_text(args.user_log_uri)) add_item("#$URI", args.user_log_uri, strlen(args.user_log_uri) + 1);
  if (has_text(m_time_stamp)) add_item("ctime", m_time_stamp, strlen(m_time_stamp) + 1);
  copy_conf_text(m_local_ip, sizeof(m_local_ip), args.local_ip);
  copy_conf_text(m_sbc_addr, sizeof(m_sbc_addr), args.sbc_addr);
  // The caller's list is cut in place at its first delimiter; a missing
  // list reads as empty.
  m_server_addr[0] = '\0';
  if (args.svr_addr != nullptr) {
    char* save = nullptr;
    // strtok_r skips leading delimiters and writes a zero over the one that ends the token: "
    // hostA;hostB" yields "hostA", and the caller's text now ends there. A list of delimiters
    // alone yields null, which copies as an empty text.
    const char* first = strtok_r(args.svr_addr, kAddressDelimiters, &save);
    copy_conf_text(m_server_addr, sizeof(m_server_addr), first);
  }
  if (has_text(m_server_addr)) add_item("svr_addr", m_server_addr, strlen(m_server_addr) + 1);
  add_item("userM", &args.userM, 1);
  add_item("userT", &args.userT, 1);
  if (has_text(args.user_login_id)) add_item("userLoginId", args.user_login_id, strlen(args.user_login_id));
  if (has_text(args.user_name)) add_item("user_name", args.user_name, strlen(args.user_name) + 1);
}

// Builds the text in two passes. The first inserts step and the value's format and turns %%u and
// %%s into %u and %s; the second fills in the id, the addresses and the value. With conference 7,
// server hostA, no m_sbc_addr and value 3, "leave_request" gives
// ["-","leave_request","7","-","hostA","3","0"]. step becomes part of a format, so it must hold no
// percent sign.
void MC_Conference::track(const char* step, uint32_t value, bool as_signed) {
  char text[MC_CONF_TRACK_TEXT_SIZE];
  int written = 0;
  const char* value_format = as_signed ? "%d" : "%u";
  char format[96];
  if (has_text(m_sbc_addr)) {
    (void)snprintf(format, sizeof(format), "[\"-\",\"%s\",\"%%u\",\"%%s\",\"%%s\",\"%s\",\"0\"]", step, value_format);
    written = snprintf(text, sizeof(text), format, m_conf_id, m_sbc_addr, m_server_addr, value);
  } else {
    (void)snprintf(format, sizeof(format), "[\"-\",\"%s\",\"%%u\",\"-\",\"%%s\",\"%s\",\"0\"]", step, value_format);
    written = snprintf(text, sizeof(text), format, m_conf_id, m_server_addr, value);
  }
  if (written < 0 || static_cast<size_t>(written) >= sizeof(text)) {
    (void)snprintf(text, sizeof(text), "snprintf_s failed.");
  }
  on_conf_track_ind(MC_CONF_TRACK_EVENT, text);
}

int MC_Conference::enter(const MC_Join_Args& args, bool is_join) {
  const char* step = is_join ? "join_conf_request" : "init_conference";
  MC_ASSERT(m_state == _STATE_IDLE);
  MC_ASSERT_TEXT(args.site_url != nullptr, "site_url");
  MC_ASSERT(args.conf_id > 0);
  MC_ASSERT_TEXT(args.conf_title != nullptr, "conf_title");
  MC_ASSERT_TEXT(args.user_name != nullptr, "user_name");
  MC_ASSERT_TEXT(args.user_log_uri != nullptr, "user_log_uri");
  MC_ASSERT_TEXT(args.svr_addr != nullptr, "svr_addr");
  MC_ASSERT(args.user_info_len < MC_MAX_CONF_USER_INFO_LENGTH);
  if (is_join && !has_text(args.svr_addr)) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]join_request failed svr_addr=" << or_empty(args.svr_addr);
    return IMCC_ERROR_INVALID_PARAM;
  }
  char site[8] = {};
  if (unpack_site_id(args.site_id, site) == 0) {
    MC_LOG(MC_LOG_ERROR) << "[T120]-[CONF][" << get_obj_key() << "]" << step << " ERROR: invalid site ID "
                         << args.site_id << ":" << site;
    return IMCC_ERROR_INVALID_PARAM;
  }
  // Of the two ways in, only init_conference sets the joined state; a join leaves m_state
  // unchanged here.
  if (!is_join) m_state = MC_CONF_STATE_JOINED;
  char key[MC_OBJECT_KEY_SIZE];
  (void)snprintf(key, sizeof(key), "Conf_%s_%u", site, args.conf_id);
  set_obj_key(key);
  m_site_id = args.site_id;
  copy_conf_text(m_site_url, sizeof(m_site_url), args.site_url);
  copy_conf_text(m_conf_title, sizeof(m_conf_title), args.conf_title);
  m_conf_id = args.conf_id;

  struct tm now_tm = {};
  // The caller's time wins; without one the current local time is taken. tm_year counts from 1900
  // and tm_mon from 0, so 100 and 0 print as 2000 and 01.
  const struct tm* when = args.local_time;
  if (when == nullptr) {
    const time_t now = time(nullptr);
    when = localtime_r(&now, &now_tm);
  }
  const int stamped = when != nullptr ? snprintf(m_time_stamp, sizeof(m_time_stamp), "%04d-%02d-%02d %02d:%02d:%02d",
                                                 when->tm_year + 1900, when->tm_mon + 1, when->tm_mday, when->tm_hour,
                                                 when->tm_min, when->tm_sec)
                                          : -1;
  if (stamped < 0) {
    m_time_stamp[0] = '\0';
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]snprintf_s failed.";
  }
  log_join_record(args, is_join);
  store_user_info(args);

  const int err = imcc_domain_create(args.site_id, 0, args.site_url, args.conf_id, args.conf_title, this, &m_domain_h);
  if (err != IMCC_ERROR_SUCCESS) {
    MC_LOG(MC_LOG_ERROR) << "[T120]-[CONF][" << get_obj_key() << "]" << step
                         << " failed at imcc_domain_create. err=" << err;
    return err;
  }
  // Comes before track, which reads the m_sbc_addr and m_server_addr set in here. It also shortens
  // args.svr_addr, so a failed domain creation, which returns above, leaves the caller's list
  // whole.
  add_join_items(args);
  if (is_join) {
    // Packs both values into one number: userM 5 and userT 20 give 5 * 1000 + 20 + 1000000 =
    // 1005020.
    const int32_t code = static_cast<int32_t>(args.userM) * 1000 + args.userT + 1000000;
    track("join_conf_request", static_cast<uint32_t>(code), true);
  }
  m_join_tick = get_tick_count();
  MC_Conference_Mgr* mgr = MC_Conference_Mgr::instance();
  if (mgr != nullptr) mgr->add_conference(this);
  return IMCC_ERROR_SUCCESS;
}

// ---- leave, destroy, clean-up ----

int MC_Conference::leave_request() {
  MC_LOG(MC_LOG_INFO) << "[T120]-[CONF][" << get_obj_key() << "]leave_request...";
  track("leave_request", m_ui.user_No, false);
  // A joined conference is cleaned up but stays in the manager's list until destroy_conference
  // takes it off; one that is not joined is only taken off the list. The state changes first, so a
  // later destroy_conference finds it left and does not clean up again.
  if (m_state == MC_CONF_STATE_JOINED) {
    m_state = MC_CONF_STATE_LEFT;
    cleanup();
  } else {
    MC_Conference_Mgr* mgr = MC_Conference_Mgr::instance();
    if (mgr != nullptr) mgr->remove_conference(this);
  }
  return 0;
}

int MC_Conference::destroy_conference() {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]destroy_conference...";
  if (m_state == MC_CONF_STATE_JOINED) cleanup();
  m_state = MC_CONF_STATE_LEFT;
  // The caller's reference keeps the conference alive through its own
  // removal from the list.
  MC_Conference_Mgr* mgr = MC_Conference_Mgr::instance();
  if (mgr != nullptr) mgr->remove_conference(this);
  // Must stay the last statement that touches the object, since the release may delete it.
  return release_reference();
}

// Visits the whole array, not just m_item_count slots. Pointers are nulled, so a second call, as
// when the destructor follows cleanup, deletes nothing.
void MC_Conference::free_items() {
  for (uint32_t i = 0; i < MC_CONF_ITEM_COUNT; ++i) {
    delete[] m_items[i].bytes;
    m_items[i].bytes = nullptr;
    m_items[i].length = 0;
  }
  m_item_count = 0;
}

// The timer id and both handles are tested and then cleared, so a second call finds nothing to do.
// The user is detached while the domain still exists, and the domain goes after it.
void MC_Conference::cleanup() {
  if (m_session_timer_id != 0) {
    MC_Node_Controller* nc = MC_Node_Controller::instance();
    if (nc != nullptr) nc->cancel_timer(m_session_timer_id);
    m_session_timer_id = 0;
  }
  if (m_user_h != nullptr) {
    imcc_user_detach_request(m_user_h);
    m_user_h = nullptr;
  }
  if (m_domain_h != nullptr) {
    imcc_domain_delete(m_domain_h);
    m_domain_h = nullptr;
  }
  free_items();
}

// ---- requests of the joined conference ----

int MC_Conference::server_time_request() {
  if (m_state != MC_CONF_STATE_JOINED) return MC_CONF_NOT_JOINED;
  const time_t now = time(nullptr);
  const int64_t value = static_cast<int64_t>(now);
  uint8_t bytes[8];
  // Copies the 64-bit time as it lies in memory, so the payload has the host's byte order and not
  // the big-endian order of MC_Byte_Stream.
  memcpy(bytes, &value, sizeof(bytes));
  char when[32] = {};
  if (ctime_r(&now, when) == nullptr) when[0] = '\0';
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]server_time_request request_time:" << when;
  return imcc_send_data_request(m_user_h, m_server_time_dest, 1, 1, 1, 1, 1, MC_CONF_SERVER_TIME_TYPE, 0, 0, nullptr,
                                bytes, sizeof(bytes));
}

int MC_Conference::user_message_send_request(uint32_t dest_node_id, uint8_t msg_type, uint32_t length,
                                             const uint8_t* data) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]user_message_send_request msg_type="
                      << static_cast<uint32_t>(msg_type) << ", dest_node_id=" << dest_node_id
                      << ", msg_data_length=" << length;
  if (m_state != MC_CONF_STATE_JOINED) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]user_message_send_request failed. INVALIDE CONF STATE";
    return MC_CONF_NOT_JOINED;
  }
  const uint8_t type = static_cast<uint8_t>(msg_type + MC_CONF_USER_MSG_BASE);
  return imcc_send_data_request(m_user_h, dest_node_id, 1, 1, 1, 1, 1, type, 0, 0, nullptr, data, length);
}

int MC_Conference::send_message_to_msp(uint8_t sess_id, uint8_t msg_type, uint32_t length, const uint8_t* data) {
  MC_LOG(MC_LOG_DEBUG) << "[T120][" << get_obj_key() << "]user_message_to_msp msg_type="
                       << static_cast<uint32_t>(msg_type) << ", msg_data_length=" << length;
  if (m_state != MC_CONF_STATE_JOINED) {
    MC_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]user_message_to_msp failed. INVALIDE CONF STATE";
    return MC_CONF_NOT_JOINED;
  }
  // Two leading bytes carry sess_id and msg_type, so a length of 10 gives a payload of 12. The
  // size stays below 65536: 65534 gives 0, and 65540 gives 6, of which 4 are data. The tests below
  // skip whatever the payload has no room for.
  const uint32_t size = (length + 2) % 65536;
  uint8_t* payload = new (std::nothrow) uint8_t[size == 0 ? 1 : size]();
  if (payload == nullptr) return IMCC_ERROR_NO_MEMORY;
  if (size > 0) payload[0] = sess_id;
  if (size > 1) payload[1] = msg_type;
  // A length that wrapped keeps only what the payload has room for.
  if (data != nullptr && size > 2) memcpy(payload + 2, data, size - 2 < length ? size - 2 : length);
  const int result = imcc_send_data_request(m_user_h, m_msp_dest, 1, 2, 0, 1, 1, MC_CONF_MSP_MSG_TYPE, 0, 0, nullptr,
                                            payload, size);
  delete[] payload;
  return result;
}

int MC_Conference::update_session_data(uint32_t channel_id, uint32_t sess_id, uint64_t user_No,
                                       const char* server_ip, const char* udp_port) {
  MC_LOG(MC_LOG_INFO) << "[T120]-[CONF][" << get_obj_key() << "]MC_Conference::update_session_data channelId="
                      << channel_id << ", sessionId:" << sess_id << ", userNo:" << user_No
                      << " serverIp: " << or_empty(server_ip) << " udpPort: " << or_empty(udp_port);
  m_sess_user_No = user_No;
  if (m_domain_h == nullptr) return 0;
  imcc_domain_set_option(m_domain_h, IMCC_DOMAIN_OPT_SET_AUX_PORT_ID, &channel_id, sizeof(channel_id));
  return imcc_domain_set_option(m_domain_h, IMCC_DOMAIN_OPT_SET_AUX_USER_NO, &user_No, sizeof(user_No));
}

MC_User_Info* MC_Conference::get_my_user_info(uint32_t user_No) {
  // Answers a pointer into this conference, not a copy: it dies with the conference, and a new
  // store_user_info changes what it shows.
  return m_state == MC_CONF_STATE_JOINED && user_No == m_ui.user_No ? &m_ui : nullptr;
}

uint32_t MC_Conference::start_session_timer(uint32_t tag) {
  MC_Node_Controller* nc = MC_Node_Controller::instance();
  if (nc == nullptr) return 0;
  // on_schedule recognises the session timer by this id, and cleanup cancels by it. One id is
  // kept, so both know only the latest start.
  m_session_timer_id = nc->schedule_timer(this, MC_CONF_SESSION_TIMER_MS, tag, 1);
  return m_session_timer_id;
}

void MC_Conference::on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) {
  // 0 stands for no timer and is excluded first; otherwise an id of 0 would match while no timer
  // runs. Other ids go to the base class.
  if (id != 0 && id == m_session_timer_id) {
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]restart share or view";
    // Cleared first: a handler that starts the timer again keeps its new id.
    m_session_timer_id = 0;
    on_restart_share(tag);
    return;
  }
  MC_Reg_Root::on_schedule(id, tag, cnt);
}

int MC_Conference::session_attach_request(MC_Session*) {
  if (m_state != MC_CONF_STATE_JOINED) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]session_attach_request failed. INVALIDE CONF STATE";
  }
  return 0;
}

int MC_Conference::session_detach_request(MC_Session*) {
  if (m_state != MC_CONF_STATE_JOINED && m_state != MC_CONF_STATE_ATTACHED) {
    MC_LOG(MC_LOG_WARNING) << "[T120][" << get_obj_key() << "]session_detach_request failed. INVALIDE CONF STATE";
  }
  return 0;
}

// ---- forwarding to the domain ----

int MC_Conference::init_aux_session_link(uint32_t session_id, void* first, void* second) {
  // No state check here or in the calls below: m_domain_h is passed as it stands, and after
  // cleanup it is null.
  return imcc_init_aux_session_link(m_domain_h, session_id, first, second);
}

int MC_Conference::uninit_aux_session_link(uint32_t session_id) {
  return imcc_uninit_aux_session_link(m_domain_h, session_id);
}

int MC_Conference::data_recv_package(const uint8_t* bytes, uint32_t length) {
  return imcc_data_recv_package(m_domain_h, bytes, length);
}

int MC_Conference::data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  return imcc_data_add_t120_header(m_domain_h, keep_alive, buffer, length, capacity);
}
