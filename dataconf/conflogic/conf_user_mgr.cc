/*
 * Keeps the conference's users in a map from user id to record and answers lookups by id or by
 * node, with 0 standing for no match. Messages, data and user information for others go out
 * through the conference object, which is borrowed and may be null. Records hold raw buffers that
 * belong to the manager once entered, so replacing a record and destroying the manager both go
 * through FreeRecord. Information addressed to the local user's own number does not travel but
 * rewrites the local record, found through m_my_user_id.
 */
#include "dataconf/conflogic/conf_user_mgr.h"

#include <cstring>
#include <new>

#include "dataconf/component_contract.h"
#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// A fresh user information buffer: the old buffer's 16 header bytes, the
// length, the bytes. Null when memory is short.
uint8_t* RebuildInfo(const uint8_t* old_buffer, const uint8_t* data, uint32_t length) {
  // Data of 3 bytes gives a 23-byte buffer: 16 header bytes from the old one, 4 for the length in
  // host byte order, then the data from offset 20. The old buffer must hold at least 16 bytes and
  // stays the caller's to free.
  uint8_t* buffer = new (std::nothrow) uint8_t[length + CONF_USER_INFO_HEADER];
  if (buffer == nullptr) return nullptr;
  memcpy(buffer, old_buffer, 16);
  memcpy(buffer + 16, &length, 4);
  memcpy(buffer + CONF_USER_INFO_HEADER, data, length);
  return buffer;
}

}  // namespace

CConfUserMgr::CConfUserMgr(IConfCore* conference) : m_pConf(conference) {}

CConfUserMgr::~CConfUserMgr() {
  // The record has no destructor of its own, so clearing the map alone would leak both buffers of
  // each user.
  for (auto& entry : m_users) FreeRecord(&entry.second);
  m_users.clear();
}

// Nulls the pointers after freeing, so a second call on the same record does no harm. The length
// fields are left as they are.
void CConfUserMgr::FreeRecord(ConfUserRecord* record) {
  delete[] record->user_info;
  record->user_info = nullptr;
  delete[] record->conf_user_info;
  record->conf_user_info = nullptr;
}

// The record is copied with its pointers, not its buffers, so the caller must not free them
// afterwards. Buffers of an earlier record under the same id are freed first, so the new record
// must bring different ones.
void CConfUserMgr::add_user(uint32_t user_id, const ConfUserRecord& record) {
  auto found = m_users.find(user_id);
  if (found != m_users.end()) FreeRecord(&found->second);
  m_users[user_id] = record;
}

// The result points into the map: a later add_user for the same id overwrites what it points to,
// and the manager's end invalidates it.
const ConfUserRecord* CConfUserMgr::user(uint32_t user_id) const {
  auto found = m_users.find(user_id);
  return found != m_users.end() ? &found->second : nullptr;
}

uint32_t CConfUserMgr::get_my_user_id() {
  // An id without a record is only logged. The id is returned either way.
  if (m_users.find(m_my_user_id) == m_users.end()) {
    MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CConfUserMgr::get_my_user_id()... m_my_user_di no find !";
  }
  return m_my_user_id;
}

uint32_t CConfUserMgr::get_conf_user_node(uint32_t user_id) {
  uint32_t node_id = 0;
  if (user_id == CONF_USER_ANY_FLAGGED) {
    // The map is ordered by user id, so the flagged user with the lowest id wins. If nobody
    // carries the flag the answer stays 0, without the warning a missed id gets.
    for (const auto& entry : m_users) {
      if ((entry.second.flags & CONF_USER_FLAG_SEARCHED) != 0) {
        node_id = entry.second.node_id;
        break;
      }
    }
  } else {
    auto found = m_users.find(user_id);
    if (found != m_users.end()) {
      node_id = found->second.node_id;
    } else {
      MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CConfUserMgr::get_conf_user_node()... user_id = " << user_id
                             << " not find node_id.";
    }
  }
  MC_LOG(MC_LOG_DEBUG) << "[TCCL]" << "CConfUserMgr::get_conf_user_node()... node_id = " << node_id
                       << ", user_id = " << user_id;
  return node_id;
}

uint32_t CConfUserMgr::get_user_id_by_node(uint32_t node_id) {
  // A record's node id defaults to 0, so without this check node 0 would match the first user
  // whose node was not set.
  if (node_id == 0) return 0;
  for (const auto& entry : m_users) {
    if (entry.second.node_id == node_id) return entry.first;
  }
  return 0;
}

// The buffer must hold 64 bytes: up to 63 of the name and the terminator. An unknown user leaves
// it untouched and returns the same pointer, so a caller that must tell a miss should clear it
// first.
char* CConfUserMgr::get_conf_user_name(uint32_t user_id, char* buffer64) {
  if (buffer64 == nullptr) return buffer64;
  auto found = m_users.find(user_id);
  if (found == m_users.end()) return buffer64;
  size_t length = strnlen(found->second.user_name, CONF_USER_NAME_BYTES - 1);
  memcpy(buffer64, found->second.user_name, length);
  buffer64[length] = '\0';
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CConfUserMgr::get_conf_user_name() find :" << mc_mask_utf8{buffer64, 1};
  return buffer64;
}

int CConfUserMgr::get_server_time() {
  if (m_pConf == nullptr) return static_cast<int>(TC_ERROR_NULL_POINTER);
  // The value is the outcome of sending the request, with 0 for success, and not a time.
  int result = m_pConf->server_time_request();
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CConfUserMgr::get_server_time... m_pConf->server_time_request failed! ";
  }
  return result;
}

uint32_t CConfUserMgr::send_message_to_user(uint32_t node_id, uint32_t kind) {
  if (m_pConf == nullptr) return TC_ERROR_NULL_POINTER;
  return m_pConf->send_message_to_user(node_id, kind);
}

uint32_t CConfUserMgr::send_data_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data, uint32_t length) {
  // Node 0 gets the smaller limit for data to everyone: 8193 bytes are refused for node 0 but pass
  // for node 5. The length is checked before the conference, so oversized data gets the length
  // error even when there is none.
  uint32_t limit = node_id == 0 ? CONF_USER_DATA_MAX_TO_ALL : CONF_USER_DATA_MAX;
  if (length > limit) return TC_CONF_ERROR_DATA_TOO_LONG;
  if (m_pConf == nullptr) return TC_ERROR_NULL_POINTER;
  return m_pConf->send_message_to_user(node_id, kind, data, length);
}

uint32_t CConfUserMgr::update_user_info(uint32_t node_id, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length == 0 || length > CONF_USER_INFO_MAX) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CConfUserMgr::update_user_info()... dest_node_id = " << node_id
                         << " Update data len = " << length;
    return TC_ERROR_INVALID_PARAM;
  }
  if (m_pConf == nullptr) return TC_ERROR_NULL_POINTER;
  // The local path answers TC_OK even when the local user has no record or memory runs short,
  // because update_myuser_info returns nothing and only logs.
  if (node_id == m_pConf->get_my_user_No()) {
    update_myuser_info(data, length);
    return TC_OK;
  }
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CConfUserMgr::update_user_info()... other user info.";
  return static_cast<uint32_t>(m_pConf->user_message_send_request(node_id, 4, length, data));
}

void CConfUserMgr::update_myuser_info(const uint8_t* data, uint32_t length) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CConfUserMgr::update_myuser_info()... nInfoLen = " << length;
  // The record is found by m_my_user_id, while the caller compared the conference's own user
  // number, so set_user_id must have supplied the matching id.
  auto found = m_users.find(m_my_user_id);
  if (found == m_users.end()) {
    MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CConfUserMgr::update_myuser_info()... m_my_user_id = " << m_my_user_id
                           << " The user is no find!";
    return;
  }
  ConfUserRecord& record = found->second;
  // Only a buffer that already exists is replaced, since its 16 header bytes are carried over. A
  // record without one does not gain one here.
  if (record.user_info != nullptr && record.user_info_len != 0) {
    uint8_t* rebuilt = RebuildInfo(record.user_info, data, length);
    delete[] record.user_info;
    record.user_info = rebuilt;
    // The cast loses nothing, because update_user_info admits at most 256 bytes. On failure the
    // length drops to 0 along with the null pointer, so the two stay in step.
    record.user_info_len = rebuilt != nullptr ? static_cast<uint16_t>(length) : 0;
    if (rebuilt == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "it->second.our.user_info is nullptr";
      return;
    }
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CConfUserMgr::update_myuser_info()... it->second.our.user_info == NULL.";
  }
  if (record.conf_user_info != nullptr && record.conf_user_info_len >= 1 && record.conf_user_info_len <= 32766) {
    uint8_t* rebuilt = RebuildInfo(record.conf_user_info, data, length);
    delete[] record.conf_user_info;
    record.conf_user_info = rebuilt;
    record.conf_user_info_len = rebuilt != nullptr ? static_cast<uint16_t>(length) : 0;
    if (rebuilt == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "it->second.our.conf_user_info->user_info is nullptr";
      delete[] record.user_info;
      record.user_info = nullptr;
      record.user_info_len = 0;
    }
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCCL]"
                        << "CConfUserMgr::update_myuser_info()... it->second.our.conf_user_info->user_info == NULL.";
  }
}

void CConfUserMgr::get_new_share_token_info(ShareTokenRecord** out, int need_wait) {
  if (m_pConf == nullptr) return;
  m_pConf->get_new_share_token_info(out, need_wait);
}

void CConfUserMgr::set_host_node_id(uint32_t node_id) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CConfUserMgr::set_host_node_id()... Host_id = " << node_id;
}

void CConfUserMgr::ComReadyNotify(ICOM_Base* component) {
  if (component == nullptr) return;
  for (const auto& entry : m_users) {
    const ConfUserRecord& record = entry.second;
    // The structure lives on the stack for one call and is built anew for each user, so its
    // address is good only until OnLocalUserInfo returns.
    ComLocalUserInfo info = {{record.ready_values[0], record.ready_values[1], record.ready_values[2],
                              record.ready_values[3], record.ready_bytes[0], record.ready_bytes[1]}};
    component->OnLocalUserInfo(&info);
  }
}
