// The conference logic's user manager: keeps the local user's id, answers
// questions about the conference's users, sends small messages and user
// information to other users through the conference, and hands the
// share-token record and the server-time request through. The proxy reaches
// it as IConfVisitor, the components as IConfUserData. "MAIN" only.
//
// Nothing in this system enters users into the table: lookups miss and
// ComReadyNotify reports nobody until something does.
#ifndef DATACONF_CONFLOGIC_CONF_USER_MGR_H
#define DATACONF_CONFLOGIC_CONF_USER_MGR_H

#include <cstdint>
#include <map>

#include "dataconf/conflogic/conf_core.h"

class ICOM_Base;

constexpr uint32_t CONF_USER_NAME_BYTES = 64;
constexpr uint32_t CONF_USER_INFO_MAX = 256;
constexpr uint32_t CONF_USER_DATA_MAX = 16384;
constexpr uint32_t CONF_USER_DATA_MAX_TO_ALL = 8192;
constexpr uint32_t CONF_USER_ANY_FLAGGED = 0xFFFFFFFFu;
constexpr uint8_t CONF_USER_FLAG_SEARCHED = 0x10;
constexpr uint32_t CONF_USER_INFO_HEADER = 20;  // 16 header bytes and the u32 length

class IConfUserData {
 public:
  virtual ~IConfUserData() = default;
  virtual uint32_t get_my_user_id() = 0;
  virtual uint32_t get_conf_user_node(uint32_t user_id) = 0;
  virtual uint32_t get_user_id_by_node(uint32_t node_id) = 0;
  virtual char* get_conf_user_name(uint32_t user_id, char* buffer64) = 0;
  virtual int get_server_time() = 0;
  virtual IConfUserData* get_user_data() = 0;
  virtual uint32_t send_message_to_user(uint32_t node_id, uint32_t kind) = 0;
  virtual uint32_t send_data_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t update_user_info(uint32_t node_id, const uint8_t* data, uint32_t length) = 0;
  virtual void get_new_share_token_info(ShareTokenRecord** out, int need_wait) = 0;
  virtual void set_host_node_id(uint32_t node_id) = 0;
};

class IConfVisitor {
 public:
  virtual ~IConfVisitor() = default;
  virtual void set_host_node_id(uint32_t node_id) = 0;
  virtual IConfUserData* get_user_data() = 0;
  virtual uint32_t send_message_to_user(uint32_t node_id, uint32_t kind) = 0;
  virtual uint32_t send_data_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data, uint32_t length) = 0;
  virtual uint32_t update_user_info(uint32_t node_id, const uint8_t* data, uint32_t length) = 0;
  virtual void get_new_share_token_info(ShareTokenRecord** out, int need_wait) = 0;
};

// One user of the conference as the manager keeps it.
struct ConfUserRecord {
  uint32_t node_id = 0;
  uint8_t flags = 0;
  char user_name[CONF_USER_NAME_BYTES] = {};
  uint8_t* user_info = nullptr;  // 16 header bytes, u32 length, the bytes
  uint16_t user_info_len = 0;
  uint8_t* conf_user_info = nullptr;
  uint16_t conf_user_info_len = 0;
  uint32_t ready_values[4] = {};
  uint8_t ready_bytes[2] = {};
};

class CConfUserMgr : public IConfUserData, public IConfVisitor {
 public:
  explicit CConfUserMgr(IConfCore* conference);
  ~CConfUserMgr() override;
  CConfUserMgr(const CConfUserMgr&) = delete;
  CConfUserMgr& operator=(const CConfUserMgr&) = delete;

  uint32_t get_my_user_id() override;
  uint32_t get_conf_user_node(uint32_t user_id) override;
  uint32_t get_user_id_by_node(uint32_t node_id) override;
  char* get_conf_user_name(uint32_t user_id, char* buffer64) override;
  int get_server_time() override;
  IConfUserData* get_user_data() override { return this; }
  uint32_t send_message_to_user(uint32_t node_id, uint32_t kind) override;
  uint32_t send_data_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data, uint32_t length) override;
  uint32_t update_user_info(uint32_t node_id, const uint8_t* data, uint32_t length) override;
  void get_new_share_token_info(ShareTokenRecord** out, int need_wait) override;
  void set_host_node_id(uint32_t node_id) override;

  void set_user_id(uint32_t user_id) { m_my_user_id = user_id; }
  void ComReadyNotify(ICOM_Base* component);
  // Test and future-roster seam: takes the record (its buffers become the
  // manager's).
  void add_user(uint32_t user_id, const ConfUserRecord& record);
  const ConfUserRecord* user(uint32_t user_id) const;

 private:
  void update_myuser_info(const uint8_t* data, uint32_t length);
  static void FreeRecord(ConfUserRecord* record);

  IConfCore* m_pConf;
  uint32_t m_my_user_id = 0;
  std::map<uint32_t, ConfUserRecord> m_users;
};

#endif  // DATACONF_CONFLOGIC_CONF_USER_MGR_H
